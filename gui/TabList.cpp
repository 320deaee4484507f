/*
 * Keeps the tabs in a state shared by copies and by first() views, and builds a tab when
 * operator[] first asks for it. Building stores the tab and then runs the hooks that onEachTab has
 * left. The lists in the state run parallel, so each append adds one entry to every one of them
 * except the hooks.
 */
#include "gui/TabList.h"

#include "gui/gFluxa_Tab.h"

#include <algorithm>
#include <utility>

TabList::TabList() : s_(std::make_shared<State>()) {}

TabList::TabList(const QList<gFluxa_Tab*>& tabs) : TabList() {
    for (gFluxa_Tab* tab : tabs)
        append(tab);
}

void TabList::append(const QString& TABname, Make make) {
    s_->tabs << nullptr;
    s_->shells << nullptr;
    s_->makes << std::move(make);
    s_->names << TABname;
}

void TabList::append(gFluxa_Tab* shell, Make make) {
    append(shell->TABname(), std::move(make));
    s_->shells.last() = shell;
}

void TabList::append(gFluxa_Tab* tab) {
    s_->tabs << tab;
    s_->shells << nullptr;
    s_->makes << Make();
    s_->names << (tab ? tab->TABname() : QString());
    const int k = int(s_->tabs.size()) - 1;
    for (const Each& each : QList<Each>(s_->hooks))
        each(k, tab);
}

gFluxa_Tab* TabList::operator[](int k) const {
    if (k < 0 || k >= size()) return nullptr;
    if (!s_->tabs.at(k) && s_->makes.at(k)) {
        // The maker is taken out before it runs, so it runs once: asking for the same tab during
        // the build gives null instead of a second build.
        const Make make = std::exchange(s_->makes[k], Make());
        gFluxa_Tab* tab = make();
        // Stored before the hooks run, because a hook may look the tab up with built(k). The hooks
        // are copied, as one may add another.
        s_->tabs[k] = tab;
        for (const Each& each : QList<Each>(s_->hooks))
            each(k, tab);
    }
    return s_->tabs.at(k);
}

int TabList::indexOf(const QString& TABname) const {
    const int k = int(s_->names.indexOf(TABname));
    return k < size() ? k : -1;
}

int TabList::indexOf(const gFluxa_Tab* tab) const {
    for (int k = 0; k < size(); ++k)
        if (tab && (s_->tabs.at(k) == tab || s_->shells.at(k) == tab)) return k;
    return -1;
}

gFluxa_Tab* TabList::made(int k) const {
    if (k < 0 || k >= size()) return nullptr;
    return s_->tabs.at(k) ? s_->tabs.at(k) : s_->shells.at(k);
}

QList<gFluxa_Tab*> TabList::builtTabs() const {
    QList<gFluxa_Tab*> out;
    for (int k = 0; k < size(); ++k)
        if (s_->tabs.at(k)) out << s_->tabs.at(k);
    return out;
}

bool TabList::allBuilt() const {
    for (int k = 0; k < size(); ++k)
        if (!s_->tabs.at(k)) return false;
    return true;
}

QList<gFluxa_Tab*> TabList::all() const {
    for (int k = 0; k < size(); ++k)
        (*this)[k];
    return s_->tabs.mid(0, size());
}

TabList TabList::first(int n) const {
    TabList view = *this;
    // Never negative, since a negative count means the whole list: of three entries, first(5)
    // gives three and first(-1) none.
    view.count_ = std::clamp(n, 0, size());
    return view;
}

void TabList::onEachTab(const Each& each) const {
    // Hooks belong to the shared state, so even one added through a view gets positions beyond
    // that view and has to check k itself.
    s_->hooks << each;
    for (int k = 0; k < int(s_->tabs.size()); ++k)
        if (s_->tabs.at(k)) each(k, s_->tabs.at(k));
}

TabList::Weak TabList::weak() const {
    Weak handle;
    handle.s_ = s_;
    handle.count_ = count_;
    return handle;
}

std::optional<TabList> TabList::Weak::lock() const {
    std::shared_ptr<State> state = s_.lock();
    if (!state) return std::nullopt;
    TabList list;
    list.s_ = std::move(state);
    list.count_ = count_;
    return list;
}

QList<gFluxa_Tab*>::const_iterator TabList::begin() const {
    all();
    return s_->tabs.cbegin();
}

QList<gFluxa_Tab*>::const_iterator TabList::end() const {
    all();
    return s_->tabs.cbegin() + size();
}
