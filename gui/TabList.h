#pragma once
// The window's tabs in tab-area order, each built the first time it is
// needed: an empty workspace shows none of them. Copies share the tabs.
// Asking for tab k builds it; a loop over the list builds every tab (the
// loops are over a step's tabs, which a shown step needs whole); built()
// and builtTabs() build nothing. A tab may be made ahead as a shell, an
// object without its form: made() gives it, and building it sets up its form.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>

class gFluxa_Tab;

class TabList {
public:
    using Make = std::function<gFluxa_Tab*()>;
    using Each = std::function<void(int k, gFluxa_Tab* tab)>;

    TabList();
    TabList(const QList<gFluxa_Tab*>& tabs); // already built
    TabList(std::initializer_list<gFluxa_Tab*> tabs) : TabList(QList<gFluxa_Tab*>(tabs)) {}
    template <std::input_iterator It> TabList(It first, It last) : TabList(QList<gFluxa_Tab*>(first, last)) {}

    void append(const QString& TABname, Make make);
    // A tab made ahead: `shell` until `make` builds it.
    void append(gFluxa_Tab* shell, Make make);
    void append(gFluxa_Tab* tab);

    int size() const { return count_ < 0 ? int(s_->tabs.size()) : count_; }
    bool isEmpty() const { return size() == 0; }
    gFluxa_Tab* operator[](int k) const;
    gFluxa_Tab* at(int k) const { return (*this)[k]; }
    gFluxa_Tab* last() const { return (*this)[size() - 1]; }
    QString name(int k) const { return s_->names.value(k); }
    int indexOf(const QString& TABname) const;
    int indexOf(const gFluxa_Tab* tab) const;
    gFluxa_Tab* built(int k) const { return k >= 0 && k < size() ? s_->tabs.at(k) : nullptr; }
    QList<gFluxa_Tab*> builtTabs() const;
    // The tab as built so far, or its shell; null when neither is made.
    gFluxa_Tab* made(int k) const;
    bool allBuilt() const;
    // Every tab, built now.
    QList<gFluxa_Tab*> all() const;
    // The first n entries, sharing the tabs.
    TabList first(int n) const;
    // Runs on every tab built so far and on each tab built later.
    void onEachTab(const Each& each) const;

    QList<gFluxa_Tab*>::const_iterator begin() const;
    QList<gFluxa_Tab*>::const_iterator end() const;

private:
    struct State;

public:
    // The list without keeping its tabs: a hook the list keeps must not
    // keep the list, or neither is ever freed.
    class Weak {
    public:
        // The list, or nothing once its last owner is gone.
        std::optional<TabList> lock() const;

    private:
        friend class TabList;
        std::weak_ptr<State> s_;
        int count_ = -1;
    };
    Weak weak() const;

private:
    struct State {
        QList<gFluxa_Tab*> tabs;
        QList<gFluxa_Tab*> shells;
        QList<Make> makes;
        QStringList names;
        QList<Each> hooks;
    };
    std::shared_ptr<State> s_;
    int count_ = -1;
};
