#pragma once
// Hook map: named functions that other code installs into a widget and that
// the widget runs, in insertion order, when one event occurs. Installing
// under a key that is already there replaces that entry's function and keeps
// its place, so a tab can re-install its "callback" without reordering.

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

template <class Signature> class HookMap;

template <class R, class... Args> class HookMap<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    void insert(const QString& key, Function function) {
        for (auto& entry : entries_) {
            if (entry.first == key) {
                entry.second = std::move(function);
                return;
            }
        }
        entries_.emplace_back(key, std::move(function));
    }
    void remove(const QString& key) {
        std::erase_if(entries_, [&key](const auto& entry) { return entry.first == key; });
    }
    bool contains(const QString& key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return true;
        return false;
    }
    QStringList keys() const {
        QStringList k;
        for (const auto& entry : entries_)
            k << entry.first;
        return k;
    }
    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }

    // Runs every entry in order. An entry may install further entries while
    // it runs; they take part from the next event on.
    void run(Args... args) const {
        const auto snapshot = entries_;
        for (const auto& entry : snapshot)
            if (entry.second) entry.second(args...);
    }
    void operator()(Args... args) const { run(args...); }

    // For truth-valued maps: runs the entries in order until one returns false;
    // the later ones are skipped. Returns false when one did.
    bool runWhileTrue(Args... args) const requires std::is_convertible_v<R, bool> {
        const auto snapshot = entries_;
        for (const auto& entry : snapshot)
            if (entry.second && !entry.second(args...)) return false;
        return true;
    }

private:
    std::vector<std::pair<QString, Function>> entries_;
};
