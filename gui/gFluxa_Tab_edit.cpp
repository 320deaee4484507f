// Base tab: the edit path. Quick handlers run on the GUI thread; a slow part
// runs on the shared pool on a copy of the record while the tab is disabled;
// callback2_end applies the record, refuses edits of locked steps and adds
// the version.

#include "gui/gFluxa_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "gui/gFluxaServices.h"
#include "gui/gFluxa_Tab_p.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

bool FlagAsyncCallbacks = true;

QThreadPool* globExecutor() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(10);
        // Slow parts run methods of their tabs, which the window destroys
        // after the event loop has ended; the ones still running finish
        // first. The pool itself is never destroyed, so nothing waits at
        // exit for parts that never started.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        return p;
    }();
    return pool;
}

namespace {

const QStringList kEndComparisonSkips{QStringLiteral("name"), QStringLiteral("surname"), QStringLiteral("parentTab"),
                                      QStringLiteral("tip")};

using tabDetail::isLinked;
using tabDetail::runState;

// Two addresses name the same step (project, tree, process and step).
bool sameStep(const Value& a, const Value& b) {
    if (!a.isList() || !b.isList() || a.size() < 4 || b.size() < 4) return a == b;
    for (std::size_t k = 0; k < 4; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

} // namespace

// ================================================================ wrapped callback

gFluxa_Tab::Function gFluxa_Tab::wrappedCallback(const QString& tip, FirstPart first, SlowPart slow) {
    return [this, tip, first = std::move(first), slow = std::move(slow)] {
        if (FlagSettingPar_ || ::TABpar::FlagSettingPar) return;
        FlagSettingPar_ = true;
        try {
            std::optional<bool> keepOut;
            if (first)
                keepOut = tabDetail::guardedCall(QStringLiteral("Error callback1 (%1): ").arg(tip), first);
            if (slow) {
                FlagAsyncCallEvaluation_ = true;
                hooks_.disableTab(true);
                launchSlowPart(tip, keepOut.value_or(false), slow);
                return;
            }
            callback2_end(tip, false, keepOut.value_or(false));
        } catch (...) {
            tabDetail::reportError(QStringLiteral("Error in wrapped callback (%1):").arg(tip), std::current_exception());
            FlagSettingPar_ = false;
        }
    };
}

void gFluxa_Tab::launchSlowPart(const QString& tip, bool keepOut, SlowPart slow) {
    // The slow part gets a copy: the live record belongs to the GUI thread.
    auto job = std::make_shared<SlowJob>();
    job->before = TABpar_->clone();
    job->work = TABpar_->clone();
    slowJob_ = job;
    if (!FlagAsyncCallbacks) {
        tabDetail::guardedCall(QStringLiteral("Error callback2 (%1): ").arg(tip), [&] { slow(*job->work); });
        callback2_end(tip, false, keepOut);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    slowDone_ = done->get_future();
    Tab_Signals* signalObject = tabSignals_;
    globExecutor()->start([job, slow = std::move(slow), tip, keepOut, signalObject, done] {
        if (flagDebug() && time_callback2_async > 0)
            QThread::msleep(static_cast<unsigned long>(time_callback2_async * 1000));
        tabDetail::guardedCall(QStringLiteral("Asyncronus function error callback2 (%1): ").arg(tip),
                               [&] { slow(*job->work); });
        // Queued to the GUI thread; the tab waits for `done` before it dies.
        emit signalObject->callback2_end(tip, false, keepOut);
        done->set_value();
    });
}

void gFluxa_Tab::waitForSlowPart() {
    if (slowDone_.valid()) slowDone_.wait();
}

void gFluxa_Tab::mergeSlowPart() {
    const std::shared_ptr<SlowJob> job = std::move(slowJob_);
    if (!job) return;
    if (slowDone_.valid()) slowDone_.get();
    // The tab may show another step by now (the explorer's selection does
    // not wait for the pool): the result then belongs to the version it
    // started from, not to the step on screen.
    const Value& started = (*job->before)[QStringLiteral("ind")];
    ::TABpar* target = sameStep(started, (*TABpar_)[QStringLiteral("ind")]) ? TABpar_.get() : TABpar_at(started);
    if (!target) {
        pri.Error.red(QStringLiteral("[%1] The step of a slow edit is gone: its result is dropped.").arg(TABname_));
        return;
    }
    // Only what the slow part changed: the GUI thread may have set other
    // fields of the live record meanwhile (bridges of other tabs).
    for (const QString& f : job->work->fieldNames()) {
        const Value* after = job->work->find(f);
        const Value* before = job->before->find(f);
        if (after && before && *after != *before && target->has(f)) (*target)[f] = *after;
    }
}

void gFluxa_Tab::nullCallback(const QString& tip) {
    wrappedCallback(tip, [] { return std::optional<bool>(true); }, {})();
}

void gFluxa_Tab::fullCallback(const QString& tip) {
    wrappedCallback(tip, [] { return std::optional<bool>(); }, {})();
}

// ================================================================ end of an edit

void gFluxa_Tab::callback2_end(const QString& tip, bool guard, bool keepOut) {
    pri.Coding.green(QString(50, QLatin1Char('*')) + QStringLiteral("\nCallback <%1>: %2").arg(TABname_, tip));
    bool closing = true;
    try {
        if (FlagAsyncCallEvaluation_) {
            FlagAsyncCallEvaluation_ = false;
            mergeSlowPart();
            hooks_.disableTab(false);
        }
        bool applied = false;
        bool FlagNewPar = false;
        try {
            const Value ind = (*TABpar_)[QStringLiteral("ind")];
            ::TABpar* stored = TABpar_at(ind);
            // The run state belongs to the run, never to an edit: the record
            // on show may still hold the state it had when it was shown (a
            // run went on meanwhile), which must not count as a change.
            if (stored) adoptRunState(*stored);
            if (stored && !TABpar_->isDifferentFrom(*stored, kEndComparisonSkips, {}, true)) {
                closing = false; // nothing changed
            } else {
                FlagNewPar = isNewPar();
                const int flagRun = stored ? runState(*stored) : RunState::notRun;
                if (FlagNewPar && (flagRun != RunState::notRun || isLinked(*TABpar_)) && stored) {
                    refuseLockedEdit(flagRun);
                } else {
                    setTABpar(true, FlagBridge_, true);
                }
                applied = true;
            }
        } catch (...) {
            tabDetail::reportError(QStringLiteral("Error in callback2_end (%1):\n        |-> Error in setting the parameters")
                                       .arg(tip),
                                   std::current_exception());
        }
        if (applied) {
            try {
                const bool flag = FlagNewPar && !keepOut && runState(*TABpar_) == RunState::notRun && !isLinked(*TABpar_);
                add_TABpar(tip, flag);
            } catch (...) {
                tabDetail::reportError(
                    QStringLiteral("Error in callback2_end (%1):\n        |-> Error in adding parameters to redos/undos %1")
                        .arg(tip),
                    std::current_exception());
            }
        }
    } catch (...) {
        tabDetail::reportError(QStringLiteral("Error in callback2_end (%1):").arg(tip), std::current_exception());
    }
    FlagSettingPar_ = guard;
    if (closing)
        pri.Coding.green(QStringLiteral("Callback <%1>: %2\n").arg(TABname_, tip) + QString(50, QLatin1Char('*')) +
                         QLatin1Char('\n'));
}

void gFluxa_Tab::adoptRunState(const ::TABpar& stored) {
    static const QString kFlagRun = QStringLiteral("flagRun");
    if (const Value* run = stored.find(kFlagRun); run && TABpar_->has(kFlagRun)) (*TABpar_)[kFlagRun] = *run;
}

void gFluxa_Tab::refuseLockedEdit(int flagRun) {
    MainWindowServices* main = mainWindowServices(gui_);
    const Value ind = (*TABpar_)[QStringLiteral("ind")];
    WarningOptions options;
    QString message;
    // The extra buttons keep the edit: it goes into the stored version first.
    auto keepEdit = [this, ind] {
        if (::TABpar* stored = TABpar_at(ind)) stored->copyfrom(TABpar_.get());
    };

    if (isLinked(*TABpar_)) {
        const Value link = (*TABpar_)[QStringLiteral("link")];
        ExplorerServices* explorer = explorerServices(gui_);
        const QList<const ::TABpar*> items = explorer ? explorer->ITEsfromInd(link) : QList<const ::TABpar*>();
        const ::TABpar* master = items.isEmpty() ? nullptr : items.first();
        const int position = master ? (*master)[QStringLiteral("ind")][2].toInt() + 1 : link[2].toInt() + 1;
        const QString name = master ? master->nameText() : QString();
        const bool reset = flagRun != RunState::notRun || (master && runState(*master) != RunState::notRun);
        message = QStringLiteral("This process step is linked to process %1: %2. To modify it, you need to unlink the "
                                 "process step.")
                      .arg(position)
                      .arg(name);
        if (reset) message += QStringLiteral(" After unlinking the process will be reset!");
        options.addButton.push_back({QStringLiteral("Unlink step!"), [keepEdit, main, ind, reset] {
                                         keepEdit();
                                         if (!main) return;
                                         main->unlink_pars(ind);
                                         if (reset) main->reset_step(ind);
                                     }});
    } else if (flagRun == RunState::queued) {
        message = QStringLiteral("This process step is in the queue for process execution. To modify it, you need to "
                                 "stop processing and then reset it and all the subsequent steps.");
    } else if (flagRun == RunState::running) {
        message = QStringLiteral("This process step is currently in execution. To modify it, you need to stop "
                                 "processing and then reset it and all the subsequent steps.");
    } else if (main && main->FlagRun() != RunControl::idle) {
        message = QStringLiteral("This process step has already been executed. To modify it, you need to stop "
                                 "processing and then reset it and all the subsequent steps.");
    } else {
        message = QStringLiteral("This process step has already been executed. To modify it, you need to reset the "
                                 "current step and all the subsequent ones.");
        options.addButton.push_back({QStringLiteral("Reset step!"), [keepEdit, main, ind] {
                                         keepEdit();
                                         if (main) main->reset_step(ind);
                                     }});
    }
    warningDialog(gui_, message, options);

    // The stored version comes back (with the edit when a button kept it).
    if (::TABpar* back = TABpar_at(ind)) TABpar_->copyfrom(back);
    flashWindow();
}

void gFluxa_Tab::flashWindow() {
    QPointer<QWidget> window = gui_;
    const QString previous = window ? window->styleSheet() : QString();
    if (window)
        window->setStyleSheet(QStringLiteral("background: %1 ;").arg(palette().color(QPalette::Text).name()));
    repaint();
    auto restore = [window, previous] {
        if (window) window->setStyleSheet(previous);
    };
    try {
        setTABpar(false, false, false);
    } catch (...) {
        QTimer::singleShot(10, restore);
        throw;
    }
    QTimer::singleShot(10, restore);
}

void tabDetail::tellFailedAction(QWidget* widget, const char* what, std::exception_ptr p) {
    const QString head = QStringLiteral("Error in %1 of %2:").arg(QString::fromLatin1(what), widget->objectName());
    reportError(head, p);
    try {
        warningDialog(widget->window(), head + QLatin1Char('\n') + exceptionText(p));
    } catch (...) {
        pri.Error.red(QStringLiteral("The warning could not be shown: ") + exceptionMessage());
    }
}
