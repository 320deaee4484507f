/*
 * Keeps the state of the release check in the window's GFLpar and shows it through the download
 * button and warnings, and starts further instances of the program. A check runs through
 * ReleaseChecker and ends in applyRelease, which stores the result and emits printOutDated; that
 * signal redraws the button. A relaunch puts an instFluxa on the global thread pool, where it
 * blocks until its child ends. The shared isRunning flag is what the counts of open children read,
 * also after the watchers are handed to the application object.
 */
#include "app/ReleaseAndRelaunch.h"

#include "app/ReleaseCheck.h"
#include "app/gFluxa.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "gui/gFluxa_Tab_p.h"

#include "ui_gFluxa.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThreadPool>

#include <cstdio>

namespace {
using G = GFLpar::F;
} // namespace

// ================================================================ watcher

instFluxa::instFluxa(QString p, QStringList a, QString w)
    : program(std::move(p)), arguments(std::move(a)), workingDir(std::move(w)) {
    // Shared pointers own the watcher, so a pool must not delete it.
    setAutoDelete(false);
}

// Occupies its pool thread for as long as the child lives. isRunning is true from construction and
// is cleared on each way out, exceptions included; otherwise the child would be counted as open
// for good.
void instFluxa::run() {
    try {
        pri.Info.white(QStringLiteral("Launching: ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        QProcess child;
        child.setProgram(program);
        child.setArguments(arguments);
        child.setWorkingDirectory(workingDir);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start();
        // -1 waits without a time limit.
        if (!child.waitForStarted(-1)) {
            pri.Error.red(QStringLiteral("The new instance could not be started: ") + child.errorString());
            // Cleared before the signal, so that whoever answers it no longer counts this child.
            isRunning.store(false);
            emit signals_->errorSignal();
            return;
        }
        // Leaving the scope earlier would destroy the QProcess, which kills a child still running.
        child.waitForFinished(-1);
    } catch (...) {
        pri.Error.red(QStringLiteral("The new instance failed: ") + exceptionMessage());
    }
    isRunning.store(false);
}

// ================================================================ set-up

ReleaseAndRelaunch::ReleaseAndRelaunch(gFluxa* gui) : QObject(gui), gui_(gui) {
    // These three functions are the way to the user's screen for the rest of the class. The
    // address is copied into the button's action, because the action runs after this function may
    // have returned.
    showWarning = [this](const QString& message, const QString& picture, bool stayOnTop, int ms) {
        WarningOptions w;
        w.pixmap = icons_path() + picture;
        w.FlagStayOnTop = stayOnTop;
        w.time_milliseconds = ms;
        w.flagScreenCenter = true;
        const QString url = EXEurl();
        w.addButton.push_back({QStringLiteral("Go to the download page!"), [this, url] { openAddress(gui_, url); }});
        warningDialog(gui_, message, w);
    };
    askQuestion = [this](const QString& q) { return questionDialog(gui_, q); };
    tell = [this](const QString& message, int ms) { warningDialog(gui_, message, WarningOptions{.time_milliseconds = ms}); };

    auto& ui = gui_->form();
    ui.button_Fluxa_download->setCursor(Qt::PointingHandCursor);
    connect(ui.button_Fluxa_download, &QAbstractButton::clicked, this,
            [this] { tabDetail::guardedAction(gui_, "download button", [&] { button_download_Fluxa_action(); }); });
    // A change of FlagOutDated reaches the button only through this signal, so code that sets a
    // state with another look must emit it too.
    connect(gui_->windowSignals(), &gFluxa_signals::printOutDated, this, [this] { setButtonDownload(); });
    setButtonDownload();
    connectMenu();
}

// The option is captured by value, since the loop's pairs are gone when an action is triggered.
void ReleaseAndRelaunch::connectMenu() {
    auto& ui = gui_->form();
    ui.actionDownload->setVisible(false);
    for (const auto& [action, option] :
         {std::pair{ui.actionFluxa_Run, QString()}, std::pair{ui.actionFluxa_Clean_run, QStringLiteral("-c")},
          std::pair{ui.actionFluxa_Debug_run, QStringLiteral("-d")}})
        connect(action, &QAction::triggered, this,
                [this, option] { tabDetail::guardedAction(gui_, "Fluxa menu", [&] { runFluxa(option); }); });
}

// ================================================================ release

void ReleaseAndRelaunch::setButtonDownload() {
    const DownloadFace face = downloadButtonFace(gui_->GFLpar().get(G::FlagOutDated));
    QAbstractButton* b = gui_->form().button_Fluxa_download;
    b->setVisible(face.visible);
    b->setIcon(QIcon(icons_path() + face.icon));
    b->setToolTip(face.tip);
    b->setStatusTip(face.tip);
}

// The return value is false on both paths and says nothing about the release: the answer comes
// later, in applyRelease.
bool ReleaseAndRelaunch::checkLatestVersion(int flagWarning) {
    ::GFLpar& g = gui_->GFLpar();
    const int state = g.get(G::FlagOutDated);
    // A state not yet told is marked as told here, so the next call does not repeat the warning.
    // This happens with flagWarning 0 as well: the download button has just shown the message
    // itself.
    if (state == outDated::newer || state == outDated::beta) {
        warningLatestVersion(0, flagWarning, 0, true);
        g.set(G::FlagOutDated, state == outDated::newer ? outDated::newerTold : outDated::betaTold);
    }
    if (!releaseCheckEnabled()) {
        // Without a check, a failure of an earlier one tells nothing more.
        if (g.get(G::FlagOutDated) == outDated::failed) {
            // upToDate hides the button, which would otherwise keep showing the old failure.
            g.set(G::FlagOutDated, outDated::upToDate);
            emit gui_->windowSignals()->printOutDated();
        }
        return false;
    }
    // One checker per check: two may overlap, applied in arrival order.
    auto* checker = new ReleaseChecker(this);
    // The checker is still emitting this signal, so it may only be deleted later, from the event
    // loop.
    connect(checker, &ReleaseChecker::finished, this, [this, checker](int outcome, const QString& c, const QString& l) {
        applyRelease(outcome, c, l);
        checker->deleteLater();
    });
    checker->start(releaseJsonUrl(), programVersion(), 10000, releaseCaFile());
    return false;
}

// The versions and the state are stored before the signal goes out, so its receivers read the new
// values. The log line uses the raw outcome, while the stored state may be a "told" one.
void ReleaseAndRelaunch::applyRelease(int outcome, const QString& current, const QString& latest) {
    ::GFLpar& g = gui_->GFLpar();
    g.set(G::currentVersion, current);
    g.set(G::latestVersion, latest);
    const int state = nextOutDatedState(outcome, g.get(G::FlagOutDated));
    g.set(G::FlagOutDated, state);
    pri.Info.cyan(QStringLiteral("[%1] ").arg(state) + outDatedSentence(outcome, current, latest));
    emit gui_->windowSignals()->printOutDated();
}

// The two flags are independent: flagExit prints the message to standard output between two rows
// of 100 asterisks, flagWarning opens a box. With both 0 nothing is shown.
void ReleaseAndRelaunch::warningLatestVersion(int flagExit, int flagWarning, int ms, bool stayOnTop) {
    const ::GFLpar& g = gui_->GFLpar();
    const int state = g.get(G::FlagOutDated);
    const QString message =
        outDatedMessage(state, g.get(G::currentVersion), g.get(G::latestVersion), EXEurl(), releaseIndexUrl());
    if (flagExit) {
        const QByteArray rule(100, '*');
        std::fprintf(stdout, "\n%s\n%s\n%s\n\n", rule.constData(), message.toUtf8().constData(), rule.constData());
        std::fflush(stdout);
    }
    if (flagWarning && showWarning) showWarning(message, outDatedIcon(state), stayOnTop, ms);
}

// Shows what is known now, then starts a fresh check whose result changes the button.
void ReleaseAndRelaunch::button_download_Fluxa_action() {
    warningLatestVersion(0, 1);
    checkLatestVersion(0);
}

// ================================================================ relaunch

namespace {
// The flags are atomic because the pool threads clear them while this thread counts.
int runningAmong(const QList<std::shared_ptr<instFluxa>>& watchers) {
    int n = 0;
    for (const auto& w : watchers) n += w->isRunning.load() ? 1 : 0;
    return n;
}

// The watchers kept by the application object after the window has gone.
class HandedOverThreads : public QObject {
public:
    using QObject::QObject;
    QList<std::shared_ptr<instFluxa>> watchers;
};
} // namespace

int ReleaseAndRelaunch::runningChildren() const {
    return runningAmong(SecondaryThreads);
}

// The holder is a child of `app` and is deleted with it. The list is copied but the watchers are
// shared, so their flags stay current. Call this once: each call adds a holder, and
// runningChildrenOf sums over all of them.
void ReleaseAndRelaunch::handOverSecondaryThreads(QObject* app) {
    if (!app || SecondaryThreads.isEmpty()) return;
    auto* kept = new HandedOverThreads(app);
    kept->watchers = SecondaryThreads;
}

// HandedOverThreads has no Q_OBJECT, so dynamic_cast picks it out instead of qobject_cast. A null
// `app` counts as 0.
int runningChildrenOf(const QObject* app) {
    int n = 0;
    if (app)
        for (const QObject* child : app->children())
            if (auto* kept = dynamic_cast<const HandedOverThreads*>(child)) n += runningAmong(kept->watchers);
    return n;
}

// True means the watcher was handed to the pool; a start that fails is reported later, through
// errorSignal. False means the user declined or too many instances are open.
bool ReleaseAndRelaunch::runFluxa(const QString& command, bool flagQuestion) {
    const QString name = command == QLatin1String("-c")   ? QStringLiteral("Fluxa (clean mode)")
                         : command == QLatin1String("-d") ? QStringLiteral("Fluxa (debug mode)")
                                                          : QStringLiteral("Fluxa");
    if (flagQuestion && !askQuestion(QStringLiteral("Are you sure to launch a new istance of %1?").arg(name)))
        return false;
    QThreadPool* pool = QThreadPool::globalInstance();
    // Each open child holds a pool thread; beyond that a request would wait
    // unseen in the queue, so the user is told instead.
    if (runningChildren() >= pool->maxThreadCount()) {
        // With a pool of 8 threads and 8 open children, the ninth request ends here.
        tell(QStringLiteral("Too many instances of Fluxa are open (%1). Close one and try again.").arg(runningChildren()), 0);
        return false;
    }
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    // An empty command must give an empty list: a list with one empty string would pass the child
    // an empty argument.
    auto watcher = std::make_shared<instFluxa>(program, command.isEmpty() ? QStringList{} : QStringList{command},
                                               QDir::currentPath());
    // The signal is emitted on a pool thread, and the queued connection brings the message box to
    // this object's thread. It is connected before the start, so that an early failure is not
    // missed.
    connect(watcher->signals_.get(), &SignalsinstFluxa::errorSignal, this, [this] {
        tell(QStringLiteral("It was not possible to launch the module from the present application!\n"
                            "Please, retry from another installation of Fluxa."),
             0);
    }, Qt::QueuedConnection);
    // Watchers stay in the list after their child has ended; the counts skip them by isRunning. A
    // new one counts from here on, even before its thread runs.
    SecondaryThreads.append(watcher);
    // The pool task keeps the watcher alive until its child has ended.
    pool->start([watcher] { watcher->run(); });
    return true;
}
