/*
 * Switches the main window between normal and debug mode and builds the Debug menu that goes with
 * it. The constructor sets the two replaceable dialogs first, then the shortcuts, then the menu,
 * and last applies the flag the program already has. The user's key asks for the password only
 * when the mode is off, while the developer's keys go straight to setDebugMode. Each change of
 * mode made here ends in setDebugMode, which keeps the flag, the window title and the menu's
 * visibility together.
 */
#include "app/DebugMode.h"

#include "app/gFluxa.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "gui/gFluxa_Tab_p.h"

#include "ui_gFluxa.h"

#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

DebugMode::DebugMode(gFluxa* gui) : QObject(gui), gui_(gui) {
    askPassword = [this] {
        InputOptions ask;
        ask.width = 300;
        ask.flagPassword = true;
        // A hidden window gives the dialog no visible place to centre on, so the screen is used
        // instead.
        ask.flagScreenCenter = !gui_->isVisible();
        return inputDialog(gui_, QStringLiteral("Debug"), QStringLiteral("Insert password for debug mode:"), ask);
    };
    tell = [this](const QString& message, int ms) { warningDialog(gui_, message, WarningOptions{.time_milliseconds = ms}); };
    installDebugKeys();
    addDebugMenu();
    setDebugMode(flagDebug());
}

void DebugMode::installDebugKeys() {
    auto* user = new QShortcut(QKeySequence(QStringLiteral("Shift+Alt+D")), gui_);
    user->setObjectName(QStringLiteral("shortcut_userDebug"));
    connect(user, &QShortcut::activated, this, [this] { userDebugMode(); });
    // QKeySequence reads the commas as one sequence of up to four presses, so the four default
    // combinations are pressed one after the other; they are not alternatives.
    const QString keys =
        fluxaSetting(QStringLiteral("debugKeys"), QStringLiteral("Ctrl+Alt+F, Ctrl+Alt+L, Ctrl+Alt+X, Ctrl+Alt+D"))
            .toString();
    auto* dev = new QShortcut(QKeySequence(keys), gui_);
    dev->setObjectName(QStringLiteral("shortcut_developerDebug"));
    connect(dev, &QShortcut::activated, this, [this] { setDebugMode(true); });
}

void DebugMode::userDebugMode() {
    // Leaving debug mode needs no password; only entering it goes through the dialog.
    if (flagDebug()) setDebugMode(false);
    else inputDebugMode();
}

void DebugMode::inputDebugMode() {
    const auto [ok, text] = askPassword();
    // Cancel keeps normal mode without a warning; a confirmed wrong text is told.
    if (ok && checkDebugPassword(text)) {
        setDebugMode(true);
        return;
    }
    if (ok) tell(QStringLiteral("Password for debug mode is wrong!\nFluxa will stay in normal mode."), 5000);
    // Reached after Cancel too, and it ends debug mode even if the mode was on when this method
    // was called directly.
    setDebugMode(false);
}

void DebugMode::setDebugMode(bool Flag) {
    activateFlagDebug(Flag);
    gui_->setGFluxaTitle();
    if (debugMenuAction_) debugMenuAction_->setVisible(Flag);
}

void DebugMode::addDebugMenu() {
    if (debugMenu_) return;
    auto& ui = gui_->form();
    debugMenu_ = new QMenu(QStringLiteral("Debug"), gui_);
    debugMenu_->setObjectName(QStringLiteral("menuDebug"));
    debugMenu_->setFont(ui.menuFile->font());
    debugMenu_->addSeparator();
    QAction* aNew = debugMenu_->addAction(QStringLiteral("New"));
    connect(aNew, &QAction::triggered, this,
            [this] { tabDetail::guardedAction(gui_, "Debug menu", [&] { gui_->files().new_workspace_debug(); }); });
    debugMenu_->addSeparator();
    const QString ext = QStringLiteral(".fluxa_cfg");
    connect(debugMenu_->addAction(QStringLiteral("Save lastWorkspace") + ext), &QAction::triggered, this,
            [this] { tabDetail::guardedAction(gui_, "Debug menu", [&] { gui_->files().save_last_workspace(); }); });
    connect(debugMenu_->addAction(QStringLiteral("Delete lastWorkspace") + ext), &QAction::triggered, this, [this] {
        const QString f = lastcfgname();
        if (QFile::exists(f)) {
            // Only the window that keeps the file removes it.
            if (!gui_->files().lastWorkspaceLock() || !gui_->files().lastWorkspaceLock()->removeFile()) {
                // Reached when there is no lock object or removeFile returns false; the return
                // keeps the "Deleting" message for a removal that took place.
                pri.Info.white(QStringLiteral("    xxxxx Last ui configuration file:\t") + f +
                               QStringLiteral("\t kept: another Fluxa window uses it"));
                return;
            }
            pri.Info.white(QStringLiteral("    xxxxx Deleting last ui configuration file:\t") + f);
        } else {
            pri.Info.white(QStringLiteral("    xxxxx Last ui configuration file:\t") + f + QStringLiteral("\t already deleted!"));
        }
    });
    connect(debugMenu_->addAction(QStringLiteral("Reload lastWorkspace") + ext), &QAction::triggered, this,
            [this, aNew] {
                tabDetail::guardedAction(gui_, "Debug menu", [&] {
                    // With no file to reload this triggers the New action, so both entries share
                    // one handler.
                    if (QFile::exists(lastcfgname()))
                        gui_->initialize();
                    else
                        aNew->trigger();
                });
            });
    debugMenu_->addSeparator();
    QMenu* print = debugMenu_->addMenu(QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("menuPrint"));
    QList<QAction*> switches;
    // Copied: the switches write back into the record while we walk it.
    const ValueMap types = gui_->GFLpar().get(GFLpar::F::printTypes).map();
    // Takes the name by value and captures only this, because the toggled connections keep copies
    // of it after this method has returned.
    const auto apply = [this](const QString& name, bool on) {
        gui_->GFLpar()[GFLpar::F::printTypes].map().insert(name, Value(on));
        if (ColorPrint* c = pri.channel(name)) c->setPrio(on ? PrintQZPriority::medium : PrintQZPriority::never);
    };
    for (const auto& [key, state] : types) {
        const QString name = key.text();
        ColorPrint* c = pri.channel(name);
        // Names without a channel and full debug channels get no switch, and their entry in the
        // record stays as it is.
        if (!c || c->flagFullDebug()) continue;
        QAction* a = print->addAction(name);
        a->setCheckable(true);
        a->setChecked(state.toBool());
        // Called by hand because setChecked ran before toggled was connected; without it the
        // channel would ignore the stored state until the user's first click.
        apply(name, a->isChecked());
        connect(a, &QAction::toggled, this, [apply, name](bool on) { apply(name, on); });
        switches.append(a);
    }
    print->addSeparator();
    QAction* all = print->addAction(QStringLiteral("All printings"));
    all->setCheckable(true);
    // setChecked emits toggled only on a change: with switches on, off, on, ticking this runs
    // apply for the second one alone.
    connect(all, &QAction::toggled, this, [switches](bool on) {
        for (QAction* a : switches) a->setChecked(on);
    });
    debugMenu_->addSeparator();
    connect(debugMenu_->addAction(QStringLiteral("Exit debug mode")), &QAction::triggered, this,
            [this] { tabDetail::guardedAction(gui_, "Debug menu", [&] { setDebugMode(false); }); });
    debugMenuAction_ = ui.menubar->addMenu(debugMenu_);
    debugMenuAction_->setVisible(flagDebug());
}
