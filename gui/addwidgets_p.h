#pragma once
// Kit-internal: running hook maps from event handlers.

#include "core/PrintQZ.h"
#include "gui/HookMap.h"

#include <exception>

namespace kit {

void reportHookFailure(const char* event, const QString& what);

// A failure inside an event handler is reported on the console and never
// reaches the event loop; the entries after a failing one are skipped.
template <class F> void guarded(const char* event, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        reportHookFailure(event, QString::fromUtf8(e.what()));
    } catch (...) {
        reportHookFailure(event, QStringLiteral("unknown error"));
    }
}

template <class Map, class... Args> void callHooks(const Map& hooks, const char* event, Args... args) {
    guarded(event, [&] { hooks.run(args...); });
}

// Arrow-key maps: entries run until one returns false.
template <class Map, class... Args>
void callHooksWhileTrue(const Map& hooks, const char* event, Args... args) {
    guarded(event, [&] { hooks.runWhileTrue(args...); });
}

} // namespace kit
