#pragma once
// Helpers shared by the parts of the base tab (and the widgets built on it).

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/TabTools.h"
#include "core/procTools.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <optional>
#include <type_traits>

namespace tabDetail {

// The step of the record is linked to a master step of another process.
inline bool isLinked(const TABpar& r) {
    const Value* link = r.find(QStringLiteral("link"));
    return link && link->isList() && link->size() > 0;
}

// Run state of a record (never run when it has none).
inline int runState(const TABpar& r) {
    const Value* f = r.find(QStringLiteral("flagRun"));
    return f && f->isNumber() ? f->toInt() : RunState::notRun;
}

// The main window a widget talks to: its parent's `gui` when the parent has
// one, else the parent's top-level window, else the widget's own.
inline QWidget* resolveGui(QWidget* parent, QWidget* self) {
    if (parent) {
        const QVariant g = parent->property("gui");
        if (auto* w = g.value<QWidget*>()) return w;
        return parent->window();
    }
    return self->window();
}

// The text of an exception: its message, or a note for other kinds.
inline QString exceptionText(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
    return {};
}

// Prints `head`, a new line and the exception text on the Error channel,
// then the exception report.
inline void reportError(const QString& head, std::exception_ptr p) {
    pri.Error.red(head + QLatin1Char('\n') + exceptionText(p));
    const QString report = printException({}, std::nullopt, p);
    if (!report.isEmpty()) pri.Error.red(report);
}

// Runs f; a failure is framed by rows of "!" on the Error channel and the
// result is then empty.
template <class F> auto guardedCall(const QString& message, F&& f) {
    using R = std::invoke_result_t<F>;
    const auto report = [&](std::exception_ptr p) {
        const QString rule(100, QLatin1Char('!'));
        pri.Error.red(rule + QLatin1Char('\n') + message + QStringLiteral(":\n") + exceptionText(p) + QLatin1Char('\n') +
                      rule);
        const QString text = printException({}, std::nullopt, p);
        if (!text.isEmpty()) pri.Error.red(text);
    };
    if constexpr (std::is_void_v<R>) {
        try {
            f();
        } catch (...) {
            report(std::current_exception());
        }
    } else {
        try {
            return R(f());
        } catch (...) {
            report(std::current_exception());
        }
        return R{};
    }
}

// For slots and event handlers of a widget: a failure is reported, never
// passed on to the event loop.
template <class F> void guardedHandler(const QWidget* widget, const char* what, F&& f) {
    try {
        f();
    } catch (...) {
        reportError(QStringLiteral("Error in %1 of %2:").arg(QString::fromLatin1(what), widget->objectName()),
                    std::current_exception());
    }
}

// For the handler of a button or menu entry the user pressed: a failure is
// reported as in guardedHandler and told in a "Warning!" box.
void tellFailedAction(QWidget* widget, const char* what, std::exception_ptr p);
template <class F> void guardedAction(QWidget* widget, const char* what, F&& f) {
    try {
        f();
    } catch (...) {
        tellFailedAction(widget, what, std::current_exception());
    }
}

} // namespace tabDetail
