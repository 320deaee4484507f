/*
 * Handles what surrounds the main window's work: header logo and download button, help and news
 * windows, debug mode, release check and launching further instances. The constructor wires these
 * to the form and stores the dialogs as callables, which the other methods use. The release state
 * lives in the FlagOutDated entry of the window's GFLpar: applyRelease writes it, then a signal
 * makes the button redraw from it. A launched instance is watched by an instFluxa that occupies a
 * thread of the global pool until the child ends. Those watchers can be handed to the application
 * object so that they outlast the window.
 */
#include "app/WindowEdges.h"

#include "app/NewsText.h"
#include "app/ReleaseCheck.h"
#include "app/WindowPlacement.h"
#include "app/gFluxa.h"
#include "app/infoFluxa.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "tabs/Log_Tab.h"

#include "ui_Whatsnew.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {
const QString packageName = QStringLiteral("Fluxa_Tesvi");

// Runs `f` when the watched label is clicked.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
    // Returning true consumes the press, so the label itself does not receive it; other events
    // pass through unchanged.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            f_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> f_;
};

QString versionString() {
    return runningVersion(currentVersion(), QStringLiteral("0"));
}
} // namespace

// ================================================================ watcher

instFluxa::instFluxa(QString p, QStringList a, QString w)
    : program(std::move(p)), arguments(std::move(a)), workingDir(std::move(w)) {
    // Lifetime belongs to the shared pointers in the window's list and in the pool task; a pool
    // that deleted the object as well would free it twice.
    setAutoDelete(false);
}

// Runs on a pool thread and blocks there for the whole life of the child, so it must not be called
// from the GUI thread.
void instFluxa::run() {
    try {
        pri.Info.white(QStringLiteral("Launching: ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        QProcess child;
        child.setProgram(program);
        child.setArguments(arguments);
        child.setWorkingDirectory(workingDir);
        // The child's output goes straight to this process's own output, so no pipe has to be read
        // here.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start();
        // -1 means no time limit. On failure isRunning is cleared before the signal goes out, so a
        // receiver that counts running children no longer includes this one.
        if (!child.waitForStarted(-1)) {
            pri.Error.red(QStringLiteral("The new instance could not be started: ") + child.errorString());
            isRunning.store(false);
            emit signals_->errorSignal();
            return;
        }
        // The wait also protects the child: destroying a QProcess whose program still runs would
        // kill it.
        child.waitForFinished(-1);
    } catch (...) {
        pri.Error.red(QStringLiteral("The new instance failed: ") + exceptionMessage());
    }
    // Reached after a normal end and after an exception alike, so the slot counted by
    // runningChildren is released in both cases.
    isRunning.store(false);
}

// ================================================================ set-up

WindowEdges::WindowEdges(gFluxa* gui) : QObject(gui), gui_(gui) {
    // value() gives an empty string when the list is shorter than expected, where plain indexing
    // would fail.
    const QStringList news = fileWhatsNew();
    newsFile = news.value(0);
    newsRecordFile = news.value(1);
    changesFile = fileChanges();
    askPassword = [this] {
        InputOptions ask;
        ask.width = 300;
        ask.flagPassword = true;
        // While the main window is hidden there is nothing visible to centre on, so the dialog
        // goes to the centre of the screen.
        ask.flagScreenCenter = !gui_->isVisible();
        return inputDialog(gui_, QStringLiteral("Debug"), QStringLiteral("Insert password for debug mode:"), ask);
    };
    showWarning = [this](const QString& message, const QString& picture, bool stayOnTop, int ms) {
        WarningOptions w;
        w.pixmap = icons_path() + picture;
        w.FlagStayOnTop = stayOnTop;
        w.time_milliseconds = ms;
        w.flagScreenCenter = true;
        const QString url = EXEurl();
        // The address is captured by value because the button's callback runs after this scope's
        // local may have gone.
        w.addButton.push_back({QStringLiteral("Go to the download page!"), [this, url] { openAddress(gui_, url); }});
        warningDialog(gui_, message, w);
    };
    askQuestion = [this](const QString& q) { return questionDialog(gui_, q); };
    tell = [this](const QString& message, int ms) {
        WarningOptions w;
        w.time_milliseconds = ms;
        warningDialog(gui_, message, w);
    };

    auto& ui = gui_->form();
    ui.button_Fluxa_download->setCursor(Qt::PointingHandCursor);
    connect(ui.button_Fluxa_download, &QAbstractButton::clicked, this, [this] { button_download_Fluxa_action(); });
    // applyRelease announces a new state with this signal; redrawing here keeps the button in step
    // without the check knowing about it.
    connect(gui_->signals_, &gFluxa_signals::printOutDated, this, [this] { setButtonDownload(); });
    // The filter is a child of this object, and Qt drops an event filter when it is destroyed, so
    // no explicit removal is needed.
    ui.logo->installEventFilter(new ClickFilter(this, [this] { about(); }));
    ui.logo->setCursor(Qt::PointingHandCursor);
    setupLogo();
    setButtonDownload();
    connectMenus();
    installDebugKeys();
    addDebugMenu();
    // Comes last because it shows or hides the menu action that addDebugMenu has just created.
    setDebugMode(flagDebug());
}

// The news window is created without a parent, so no parent would delete it; deleting a null
// pointer is harmless for windows that were not opened.
WindowEdges::~WindowEdges() {
    delete about_;
    delete whatsnew_;
    delete changes_;
}

void WindowEdges::connectMenus() {
    auto& ui = gui_->form();
    ui.actionGuide->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    ui.actionAbout->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    connect(ui.actionGuide, &QAction::triggered, this, [this] { guide(); });
    connect(ui.actionAbout, &QAction::triggered, this, [this] { about(); });
    connect(ui.actionChanges, &QAction::triggered, this, [this] { showChanges(); });
    ui.actionDownload->setVisible(false);
    connect(ui.actionFluxa_Run, &QAction::triggered, this, [this] { runFluxa(); });
    // The switch is passed on as the child's command line argument, and runFluxa also picks the
    // name in its question from it.
    connect(ui.actionFluxa_Clean_run, &QAction::triggered, this, [this] { runFluxa(QStringLiteral("-c")); });
    connect(ui.actionFluxa_Debug_run, &QAction::triggered, this, [this] { runFluxa(QStringLiteral("-d")); });
}

// ================================================================ header

void WindowEdges::setButtonDownload() {
    const DownloadFace face = downloadButtonFace(gui_->GFLpar["FlagOutDated"].toInt());
    QAbstractButton* b = gui_->form().button_Fluxa_download;
    b->setVisible(face.visible);
    b->setIcon(QIcon(icons_path() + face.icon));
    b->setToolTip(face.tip);
    b->setStatusTip(face.tip);
}

// An empty greeting means an ordinary day: plain logo, hidden label and the form's own height.
void WindowEdges::setupLogo(const QDate& today) {
    auto& ui = gui_->form();
    const QString greeting = greetingOfDay(today);
    gui_->setProperty("FlagHappyLogo", !greeting.isEmpty());
    const QString picture = greeting.isEmpty() ? QStringLiteral("logo_Fluxa_rect.png") : QStringLiteral("logo_Fluxa_party_rect.png");
    ui.logo->setPixmap(QPixmap(icons_path() + picture));
    ui.lab_happy_days->setText(greeting);
    ui.lab_happy_days->setVisible(!greeting.isEmpty());
    // The form's fixed height holds the buttons' row and the spacing but not
    // the greeting as well, which was squeezed: the row grows while it shows.
    if (logoRunHeight_ == 0) logoRunHeight_ = ui.w_logo_run->maximumHeight();
    const int withGreeting = ui.w_Buttons_Run->maximumHeight() + ui.w_logo_run->layout()->spacing() +
                             ui.lab_happy_days->maximumHeight();
    // The row is not made lower than the form's height. With a form height of 50, buttons 40,
    // spacing 6 and greeting 20 it becomes 66; without a greeting it returns to 50.
    ui.w_logo_run->setFixedHeight(greeting.isEmpty() ? logoRunHeight_ : std::max(logoRunHeight_, withGreeting));
}

void WindowEdges::guide() {
    // The GUIDEurl setting takes precedence; the readme address is its default.
    openAddress(gui_, fluxaSetting(QStringLiteral("GUIDEurl"), readmeAddress()).toString());
}

void WindowEdges::about() {
    try {
        // The dialog is built and centred on the first request only. Later requests hide and show
        // the same object, so it keeps its place and contents.
        if (!about_) {
            about_ = new infoFluxa(gui_, gui_->GFLpar["fontPixelSize"].toInt(), packagesFile);
            windowPlacement::showCentredOver(about_, gui_);
            return;
        }
        about_->hide();
        about_->show();
    } catch (...) {
        pri.Error.red(QStringLiteral("The About window could not be built: ") + exceptionMessage());
    }
}

infoFluxa* WindowEdges::aboutDialog() const {
    return about_;
}

// ================================================================ news

QMainWindow* WindowEdges::whatsnewWindow() const {
    return whatsnew_;
}
QWidget* WindowEdges::logChanges() const {
    return changes_;
}

// FlagRequest true means the user asked, so text already shown is displayed again; false is the
// start-up case.
void WindowEdges::whatsNew(bool FlagRequest) {
    const bool shipped = QFile::exists(newsFile);
    // Without the shipped file the per-user record supplies the text. That path skips both the
    // already-shown test and the recording at the end.
    const QString source = shipped ? newsFile : newsRecordFile;
    if (!QFile::exists(source)) {
        pri.Info.white(QStringLiteral("No information about the updates of the current version is available!\n"));
        return;
    }
    QString text, error;
    if (!readUtf8File(source, &text, &error)) {
        pri.Error.red(QStringLiteral("There was a problem while reading the file %1:\n%2.").arg(source, error));
        return;
    }
    // The shipped file is read only: what was shown is remembered per user,
    // and only the start-up leaves out what was shown already.
    if (shipped && !FlagRequest && !newsNotYetShown(text, newsRecordFile)) return;
    try {
        const int B = gui_->GFLpar["fontPixelSize"].toInt();
        const QString message = whatsNewMessage(text, versionString(), B, icons_path());
        // One news window exists at a time; an earlier one, open or closed, is replaced.
        delete whatsnew_;
        auto* w = new QMainWindow(nullptr);
        Ui_Whatsnew form;
        form.setupUi(w);
        // Closing must only hide the window, since whatsnew_ keeps pointing to it and
        // whatsnewWindow() hands that pointer out.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setWindowTitle(QStringLiteral("Updates of version ") + versionString());
        form.icon_label->setPixmap(QPixmap(icons_path() + QStringLiteral("news.png")));
        QLabel* info = form.info;
        info->setText(message);
        openLinksThroughDesktop(info);
        QWidget* central = w->centralWidget();
        QPushButton* ok = form.button_Ok;
        QPushButton* more = form.button_changes;
        connect(ok, &QPushButton::clicked, w, &QWidget::close);
        // Capturing w is sound because the button belongs to that window: when the window is
        // deleted, the button and its connection go too.
        connect(more, &QPushButton::clicked, this, [this, w] {
            w->close();
            showChanges();
        });
        // Width from the title line measured at (B + 6) px.
        QFont f = gui_->font();
        f.setPixelSize(B);
        // The fonts are set before the height is measured, because heightForWidth depends on them.
        for (QWidget* c : central->findChildren<QWidget*>()) c->setFont(f);
        QFont tf = f;
        tf.setPixelSize(B + 6);
        const QString title = QStringLiteral("What's new in Fluxa-Tesvi ") + versionString();
        // Room for one and a half titles plus 94 px. A title 400 px wide gives 600 + 94 = 694; the
        // next step takes the same 94 off again, leaving 600 less the right margin for the text. A
        // change to one sum must be made in the other.
        const int W = int(1.5 * QFontMetrics(tf).horizontalAdvance(title)) + 64 + 10 + 10 + 10;
        // Height: what the text needs at that width, plus the buttons and margins.
        const int infoWidth = W - (64 + 10 + 10 + 10) - form.lay_Info->contentsMargins().right();
        const int H = info->heightForWidth(infoWidth) + 40 + 10 + 20 + 20 + w->menuBar()->sizeHint().height();
        w->setFixedSize(W, H);
        whatsnew_ = w;
        w->show();
        // Subtracting the centre of the window's own rectangle puts its middle, not its corner, on
        // the screen's centre. The size must therefore be fixed first.
        if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->geometry().center() - w->rect().center());
    } catch (...) {
        pri.Error.red(QStringLiteral("There was a problem while launching the What's new dialog box:\n") +
                      exceptionMessage());
    }
    // Recorded only for the shipped text; otherwise the text came from the record file itself.
    if (shipped) {
        QString werr;
        if (!recordNewsShown(text, newsRecordFile, &werr))
            pri.Error.red(QStringLiteral("There was a problem while renaming the file %1:\n%2").arg(newsFile, werr));
    }
}

void WindowEdges::showChanges() {
    // A visible window is shown again as it stands. One that was closed is deleted and rebuilt
    // below, so the changes file is read afresh.
    if (changes_ && changes_->isVisible()) {
        changes_->hide();
        changes_->show();
        return;
    }
    delete changes_;
    auto* w = new Log_Tab(gui_, true);
    // The callback passes true, so going from the changes back to the news works even when that
    // news was shown before.
    w->becomeChangesWindow(QStringLiteral(" Changes"), [this] { whatsNew(true); });
    w->resize(720, 720);
    w->setFontPixelSize(gui_->font(), gui_->GFLpar["fontPixelSize"].toInt());
    const QString fallback = QStringLiteral("No information about Fluxa-Tesvi updates available!\n\nSorry for this, try "
                                            "to reinstall Fluxa-Tesvi or alternatively contact the authors at %1.")
                                 .arg(contactAddress());
    // The fallback text is handed in for the window to use; a false result is reported here in
    // addition.
    if (!w->showChangesFile(changesFile, fallback))
        pri.Error.red(QStringLiteral("There was a problem while reading the file %1").arg(changesFile));
    changes_ = w;
    windowPlacement::showCentredOver(w, gui_);
}

// ================================================================ debug

void WindowEdges::installDebugKeys() {
    auto* user = new QShortcut(QKeySequence(QStringLiteral("Shift+Alt+D")), gui_);
    user->setObjectName(QStringLiteral("shortcut_userDebug"));
    connect(user, &QShortcut::activated, this, [this] { userDebugMode(); });
    // The debugKeys setting can replace the default. A QKeySequence holds up to four
    // comma-separated combinations, which are pressed one after the other.
    const QString keys =
        fluxaSetting(QStringLiteral("debugKeys"), QStringLiteral("Ctrl+Alt+F, Ctrl+Alt+L, Ctrl+Alt+X, Ctrl+Alt+D"))
            .toString();
    auto* dev = new QShortcut(QKeySequence(keys), gui_);
    dev->setObjectName(QStringLiteral("shortcut_developerDebug"));
    connect(dev, &QShortcut::activated, this, [this] { setDebugMode(true); });
}

// A toggle: leaving debug mode needs no password, entering goes through inputDebugMode.
void WindowEdges::userDebugMode() {
    if (flagDebug()) setDebugMode(false);
    else inputDebugMode();
}

void WindowEdges::inputDebugMode() {
    // The first value tells whether the dialog was confirmed, the second is the typed text. The
    // text is checked only when confirmed.
    const auto [ok, text] = askPassword();
    // Cancel keeps normal mode without a warning; a confirmed wrong text is told.
    if (ok && checkDebugPassword(text)) {
        setDebugMode(true);
        return;
    }
    if (ok) tell(QStringLiteral("Password for debug mode is wrong!\nFluxa will stay in normal mode."), 5000);
    setDebugMode(false);
}

void WindowEdges::setDebugMode(bool Flag) {
    // The flag is changed first, so the title and menu updates that follow run with the new mode
    // in force. The null test allows a call before the menu exists.
    activateFlagDebug(Flag);
    gui_->setGFluxaTitle();
    if (debugMenuAction_) debugMenuAction_->setVisible(Flag);
}

void WindowEdges::addDebugMenu() {
    // A second call would otherwise add another menu to the menu bar and connect the actions
    // again.
    if (debugMenu_) return;
    auto& ui = gui_->form();
    debugMenu_ = new QMenu(QStringLiteral("Debug"), gui_);
    debugMenu_->setObjectName(QStringLiteral("menuDebug"));
    debugMenu_->setFont(ui.menuFile->font());
    debugMenu_->addSeparator();
    QAction* aNew = debugMenu_->addAction(QStringLiteral("New"));
    connect(aNew, &QAction::triggered, this, [this] {
        // Looked up by name at run time, so the action does nothing when the window has no such
        // method, instead of provoking a Qt warning.
        if (gui_->metaObject()->indexOfMethod("new_workspace_debug()") >= 0)
            QMetaObject::invokeMethod(gui_, "new_workspace_debug");
    });
    debugMenu_->addSeparator();
    const QString ext = QStringLiteral(".fluxa_cfg");
    connect(debugMenu_->addAction(QStringLiteral("Save lastWorkspace") + ext), &QAction::triggered, this,
            [this] { gui_->save_last_workspace(); });
    connect(debugMenu_->addAction(QStringLiteral("Delete lastWorkspace") + ext), &QAction::triggered, this, [this] {
        const QString f = lastcfgname();
        if (QFile::exists(f)) {
            // Only the window that keeps the file removes it.
            if (!gui_->lastWorkspaceLock || !gui_->lastWorkspaceLock->removeFile()) {
                pri.Info.white(QStringLiteral("    xxxxx Last ui configuration file:\t") + f +
                               QStringLiteral("\t kept: another Fluxa window uses it"));
                return;
            }
            pri.Info.white(QStringLiteral("    xxxxx Deleting last ui configuration file:\t") + f);
        } else {
            pri.Info.white(QStringLiteral("    xxxxx Last ui configuration file:\t") + f + QStringLiteral("\t already deleted!"));
        }
    });
    connect(debugMenu_->addAction(QStringLiteral("Reload lastWorkspace") + ext), &QAction::triggered, this, [this, aNew] {
        // With no saved file there is nothing to reload, so the New action is triggered instead.
        if (QFile::exists(lastcfgname())) gui_->initialize();
        else aNew->trigger();
    });
    debugMenu_->addSeparator();
    QMenu* print = debugMenu_->addMenu(QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("menuPrint"));
    QList<QAction*> switches;
    // Copied: the switches write back into the record while we walk it.
    const ValueMap types = gui_->GFLpar["printTypes"].map();
    // Keeps the stored setting and the live channel together: on gives medium priority, off gives
    // never. Captured by value in the connections below, as this local ends with the method.
    const auto apply = [this](const QString& name, bool on) {
        gui_->GFLpar["printTypes"].map().insert(name, Value(on));
        if (ColorPrint* c = pri.channel(name)) c->setPrio(on ? PrintQZPriority::medium : PrintQZPriority::never);
    };
    for (const auto& [key, state] : types) {
        const QString name = key.text();
        ColorPrint* c = pri.channel(name);
        // Names without a channel and channels marked for full debug get no switch, so "All
        // printings" does not affect them either.
        if (!c || c->flagFullDebug()) continue;
        QAction* a = print->addAction(name);
        a->setCheckable(true);
        a->setChecked(state.toBool());
        // Applied by hand because the checked state was set before the signal was connected;
        // without this the channel would keep its previous priority until the first click.
        apply(name, a->isChecked());
        connect(a, &QAction::toggled, this, [apply, name](bool on) { apply(name, on); });
        switches.append(a);
    }
    print->addSeparator();
    QAction* all = print->addAction(QStringLiteral("All printings"));
    all->setCheckable(true);
    connect(all, &QAction::toggled, this, [switches](bool on) {
        // setChecked emits toggled only when the state changes, so switches already in the wanted
        // state do not run apply again.
        for (QAction* a : switches) a->setChecked(on);
    });
    debugMenu_->addSeparator();
    connect(debugMenu_->addAction(QStringLiteral("Exit debug mode")), &QAction::triggered, this,
            [this] { setDebugMode(false); });
    // The action returned here represents the whole menu in the bar; setDebugMode hides or shows
    // the menu through it.
    debugMenuAction_ = ui.menubar->addMenu(debugMenu_);
    debugMenuAction_->setVisible(flagDebug());
}

// ================================================================ release

bool WindowEdges::checkLatestVersion(int flagWarning) {
    ::GFLpar& g = gui_->GFLpar;
    // Deals first with what an earlier check found, since the check started below answers later.
    // If that answer is "newer", the message appears on the next call.
    const int state = g["FlagOutDated"].toInt();
    if (state == outDated::newer || state == outDated::beta) {
        warningLatestVersion(0, flagWarning, 0, true);
        // Moving to the told state keeps the same finding from being announced again by the next
        // call. This happens even when flagWarning is 0 and no dialog appears.
        g["FlagOutDated"] = state == outDated::newer ? outDated::newerTold : outDated::betaTold;
    }
    if (!releaseCheckEnabled()) {
        // Without a check, a failure of an earlier one tells nothing more.
        if (g["FlagOutDated"].toInt() == outDated::failed) {
            g["FlagOutDated"] = outDated::upToDate;
            emit gui_->signals_->printOutDated();
        }
        // The result is false on both paths: the outcome of a check is delivered through
        // applyRelease, not through this return value.
        return false;
    }
    // One checker per check: two may overlap, applied in arrival order.
    auto* checker = new ReleaseChecker(this);
    // The checker is still inside its own signal here, so it is released with deleteLater; a
    // direct delete would destroy it while its code is running.
    connect(checker, &ReleaseChecker::finished, this, [this, checker](int outcome, const QString& c, const QString& l) {
        applyRelease(outcome, c, l);
        checker->deleteLater();
    });
    checker->start(releaseJsonUrl(), versionString(), 10000, releaseCaFile());
    return false;
}

void WindowEdges::applyRelease(int outcome, const QString& current, const QString& latest) {
    ::GFLpar& g = gui_->GFLpar;
    // Both versions and the state are stored before the signal at the end, because its receivers
    // read them from GFLpar.
    g["currentVersion"] = current;
    g["latestVersion"] = latest;
    // The previous state goes in with the outcome, so the result can depend on both; it must be
    // read before being overwritten.
    const int state = nextOutDatedState(outcome, g["FlagOutDated"].toInt());
    g["FlagOutDated"] = state;
    pri.Info.cyan(QStringLiteral("[%1] ").arg(state) + outDatedSentence(outcome, current, latest));
    emit gui_->signals_->printOutDated();
}

void WindowEdges::warningLatestVersion(int flagExit, int flagWarning, int ms, bool stayOnTop) {
    const ::GFLpar& g = gui_->GFLpar;
    const int state = g["FlagOutDated"].toInt();
    const QString message =
        outDatedMessage(state, g["currentVersion"].toText(), g["latestVersion"].toText(), EXEurl(), releaseIndexUrl());
    // Console and dialog output are independent: either, both or neither can be asked for. The
    // flush makes the text appear even if the process ends right afterwards.
    if (flagExit) {
        const QByteArray rule(100, '*');
        std::fprintf(stdout, "\n%s\n%s\n%s\n\n", rule.constData(), message.toUtf8().constData(), rule.constData());
        std::fflush(stdout);
    }
    // showWarning is a replaceable callable and may be empty, in which case the dialog is skipped.
    if (flagWarning && showWarning) showWarning(message, outDatedIcon(state), stayOnTop, ms);
}

void WindowEdges::button_download_Fluxa_action() {
    // Shows the state already known, then starts a fresh check. The 0 keeps that second call from
    // opening a dialog of its own.
    warningLatestVersion(0, 1);
    checkLatestVersion(0);
}

// ================================================================ relaunch

namespace {
// Finished watchers stay in the list, so the number running is less than or equal to the list's
// size; the atomic flag is read because pool threads clear it.
int runningAmong(const QList<std::shared_ptr<instFluxa>>& watchers) {
    int n = 0;
    for (const auto& w : watchers) n += w->isRunning.load() ? 1 : 0;
    return n;
}

// The watchers kept by the application object after the window has gone.
class HandedOverThreads : public QObject {
public:
    using QObject::QObject;
    // Copies of the shared pointers: the watchers stay alive as long as this object does, even
    // after the window's list is gone.
    QList<std::shared_ptr<instFluxa>> watchers;
};
} // namespace

int WindowEdges::runningChildren() const {
    return runningAmong(SecondaryThreads);
}

// The holder is a child of the application object, which deletes it. Nothing is created for a null
// application or an empty list.
void WindowEdges::handOverSecondaryThreads(QObject* app) {
    if (!app || SecondaryThreads.isEmpty()) return;
    auto* kept = new HandedOverThreads(app);
    kept->watchers = SecondaryThreads;
}

int runningChildrenOf(const QObject* app) {
    int n = 0;
    if (app)
        for (const QObject* child : app->children())
            if (auto* kept = dynamic_cast<const HandedOverThreads*>(child)) n += runningAmong(kept->watchers);
    return n;
}

// True means the launch was handed to the pool, not that the child started; a failed start is
// reported later through errorSignal. False means the user declined or too many children are open.
bool WindowEdges::runFluxa(const QString& command, bool flagQuestion) {
    const QString name = command == QLatin1String("-c")   ? QStringLiteral("Fluxa (clean mode)")
                         : command == QLatin1String("-d") ? QStringLiteral("Fluxa (debug mode)")
                                                          : QStringLiteral("Fluxa");
    if (flagQuestion && !askQuestion(QStringLiteral("Are you sure to launch a new istance of %1?").arg(name)))
        return false;
    QThreadPool* pool = QThreadPool::globalInstance();
    // Each open child holds a pool thread; beyond that a request would wait
    // unseen in the queue, so the user is told instead.
    if (runningChildren() >= pool->maxThreadCount()) {
        tell(QStringLiteral("Too many instances of Fluxa are open (%1). Close one and try again.").arg(runningChildren()), 0);
        return false;
    }
    // A non-empty `executable` replaces the running program's own path.
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    // An empty command yields no argument at all, rather than one empty argument. The child starts
    // in the current directory of this process.
    auto watcher = std::make_shared<instFluxa>(program, command.isEmpty() ? QStringList{} : QStringList{command},
                                               QDir::currentPath());
    // The signal is emitted on a pool thread while tell opens a dialog, so the queued connection
    // moves the call to this object's thread. With `this` as context the connection ends when the
    // object is destroyed.
    connect(watcher->signals_.get(), &SignalsinstFluxa::errorSignal, this, [this] {
        tell(QStringLiteral("It was not possible to launch the module from the present application!\n"
                            "Please, retry from another installation of Fluxa."),
             0);
    }, Qt::QueuedConnection);
    // Listed before it is started, so the watcher is already in the list that runningChildren and
    // handOverSecondaryThreads read.
    SecondaryThreads.append(watcher);
    // The pool task keeps the watcher alive until its child has ended.
    pool->start([watcher] { watcher->run(); });
    return true;
}
