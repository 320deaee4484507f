// Workspace and project files: the File menu, the project and process bars'
// file commands, the modified marks and the last-workspace file.

#include "app/LastWorkspaceLock.h"
#include "app/gFluxa.h"
#include "app/ReleaseCheck.h"
#include "app/RunQueue.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "core/listLib.h"
#include "core/procTools.h"
#include "explorer/ProcessStore.h"
#include "explorer/WorkspaceFile.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <memory>

// The window opens its file dialogs through these two functions, so they can be replaced as a
// pair. Both return an empty string when the user cancels, and the callers test for that.
FileDialogs FileDialogs::standard() {
    FileDialogs d;
    d.openFile = [](QWidget* parent, const QString& title, const QString& proposal, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, proposal, filter, nullptr, optionNativeDialog());
    };
    d.saveFile = [](QWidget* parent, const QString& title, const QString& proposal, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, proposal, filter, nullptr, optionNativeDialog());
    };
    return d;
}

namespace {

using Gfl = GFLpar::F;
using Tre = TREpar::F;

// The warning of a save that failed; it says which file the disk refused
// (the list file, its side file or an accumulator file) and why.
QString saveFailedWarning(const QString& filename, const QString& why) {
    return QStringLiteral("Error while saving the file %1!\n%2\nPlease, retry.").arg(filename, why);
}

} // namespace

// ================================================================ state

QString gFluxa::workspaceFile() const {
    // Empty means that the workspace has no file of its own. The last-workspace file counts as
    // none, so a plain save then asks for a name instead of writing there.
    const QString out = GFLpar_.get(Gfl::outName);
    return isLastWorkspaceFile(out) ? QString() : out;
}

bool gFluxa::isLastWorkspaceFile(const QString& filename) {
    // Absolute paths are compared, so a relative and a full spelling of the same path match. An
    // empty name is ruled out first.
    return !filename.isEmpty() && QFileInfo(filename).absoluteFilePath() == QFileInfo(lastcfgname()).absoluteFilePath();
}

// Changes the record only; the header shows the new state once adjustWorkspaceHeader runs.
void gFluxa::modifyWorkspace() {
    const QString date = currentTimeString();
    GFLpar_.set(Gfl::modifiedDate, date);
    GFLpar_.set(Gfl::date, QStringLiteral("Modified : ") + date);
    GFLpar_.set(Gfl::FlagSaved, false);
}

void gFluxa::updateWorkspaceTitle() {
    const QString text = ui->title_workspace->label->text();
    // The label may carry markup and the bullet of an unsaved workspace. Both are taken off before
    // the text is compared with the stored name, or the bullet would become part of it.
    const QString plain = toPlainText(text).remove(toPlainText(GFLpar_.saveBullet())).trimmed();
    // An emptied title keeps the name it had.
    if (!plain.isEmpty() && plain != GFLpar_.get(Gfl::name)) {
        GFLpar_.set(Gfl::name, plain);
        GFLpar_.set(Gfl::FlagSaved, false);
    }
    // Runs in either case, so a title that was emptied is drawn again from the stored name.
    adjustWorkspaceHeader();
}

void gFluxa::resetWorkspaceRecord() {
    // A new identity and dates; the window's own state stays.
    const ::GFLpar fresh;
    // The second argument lists the fields that copyfrom leaves as they are.
    GFLpar_.copyfrom(&fresh, GFLpar_[Gfl::stateFields].toTextList());
}

// ================================================================ hooks

void gFluxa::defineFileActions() {
    // The lock is taken once, here. Saving the last workspace, the quit and the handling of a
    // faulty file ask later whether this window holds it.
    lastWorkspaceLock = std::make_unique<LastWorkspaceLock>(lastcfgname());
    if (!lastWorkspaceLock->held())
        pri.Info.yellow(QStringLiteral("Another Fluxa window keeps the last workspace: this one will not write it."));

    ExplorerSlot* ex = ui->Explorer;
    ProjectTree* projects = ex->projectTree;
    // The project tree knows nothing of files or of the workspace record; these hooks lead its
    // buttons back to the window.
    projects->modifyWorkspace = [this] { modifyWorkspace(); };
    projects->button_open_action = [this] { open_project(); };
    projects->button_save_action = [this] { return save_project(); };
    projects->button_saveas_action = [this] { return saveas_project(); };
    // The tree's own close and clean run once the pause question allows.
    auto ownClose = projects->button_close_action;
    // The tree's own handlers are copied before the members are replaced. Reading the member
    // inside the new handler would make it call itself without end.
    auto ownClean = projects->button_clean_action;
    projects->button_close_action = [this, ownClose] {
        pauseQuestion(QStringLiteral("closing the selected project"), ownClose, false);
    };
    projects->button_clean_action = [this, ownClean] {
        pauseQuestion(QStringLiteral("closing all the projects"), ownClean, false);
    };
    ProcessTree* list = ex->processTree;
    // Only the handlers the list offers are wrapped: a command without its
    // own action stays without a button action.
    for (const auto& [key, task] : {std::pair{QStringLiteral("delete"), QStringLiteral("deleting the selected process")},
                                    std::pair{QStringLiteral("clean"), QStringLiteral("cleaning the whole process list")}}) {
        auto it = list->actionHandlers.find(key);
        if (it == list->actionHandlers.end() || !it->second) continue;
        // Copied for the same reason: `it->second` is overwritten on the next line.
        auto own = it->second;
        it->second = [this, ex, list, own, task] {
            // The commands act only while the process list is the current tree. Otherwise they
            // would ask about, and then delete, something the user isn't working on.
            if (ex->currentTree != list) return;
            pauseQuestion(task, own, false);
        };
    }
    ui->title_workspace->updateLabel = [this] { updateWorkspaceTitle(); };
}

// These four go through the handlers set in defineFileActions, not through the trees' own actions,
// so the pause question applies to them as well.
void gFluxa::close_project() { ui->Explorer->projectTree->button_close_action(); }
void gFluxa::clean_projects() { ui->Explorer->projectTree->button_clean_action(); }
void gFluxa::delete_process() { ui->Explorer->processTree->runHandler(QStringLiteral("delete")); }
void gFluxa::clean_processes() { ui->Explorer->processTree->runHandler(QStringLiteral("clean")); }

// ================================================================ File menu

bool gFluxa::offerToSave(const QString& task) {
    // False covers both a workspace already saved and a refused offer; for the caller the two mean
    // the same, that no save comes first.
    if (GFLpar_.get(Gfl::FlagSaved)) return false;
    return questionDialog(this,
                          QStringLiteral("The current workspace is unsaved. Do you want to save it before %1?").arg(task));
}

// True only when a file was written: a cancelled dialog and a failed write both give false, and
// callers use that to stop what would discard the workspace.
bool gFluxa::saveWorkspaceNow() {
    const QString file = workspaceFile();
    return file.isEmpty() ? saveas_current_workspace() : save_current_workspace(file);
}

void gFluxa::runAfterOfferToSave(const QString& task, const std::function<void()>& operation) {
    const bool save = offerToSave(task);
    // The calibration run is not part of the queue's state and is asked for separately.
    const bool running = FlagRun() != RunControl::idle || (runQueue_ && runQueue_->mivraRunning());
    if (save && !running) {
        // Idle: the save asked for happens now, whatever the next answer; a
        // save that did not happen stops the operation.
        if (saveWorkspaceNow()) pauseQuestion(task, operation, true);
        return;
    }
    // While a run goes on, one pause question for both: the save runs
    // first, once the run has stopped, then the operation. A save asked for
    // that did not happen (dialog cancelled, write failed) stops the
    // operation, so that the unsaved workspace is not thrown away.
    pauseQuestion(task, [this, save, operation] {
        if (save && !saveWorkspaceNow()) return;
        operation();
    }, true);
}

void gFluxa::menu_new_action() {
    runAfterOfferToSave(QStringLiteral("creating a new workspace"), [this] { new_workspace(); });
}

void gFluxa::menu_open_action() {
    runAfterOfferToSave(QStringLiteral("loading a previous workspace"), [this] { open_workspace(); });
}

// The result is false on both paths, also through menu_saveas_action, and doesn't tell whether a
// file was written: the save may still be waiting for a run to stop.
bool gFluxa::menu_save_action() {
    const QString file = workspaceFile();
    if (file.isEmpty()) return menu_saveas_action();
    // The file name is captured by value because the task may run after this method has returned.
    pauseQuestion(QStringLiteral("saving the current workspace"), [this, file] { save_current_workspace(file); }, false);
    return false;
}

bool gFluxa::menu_saveas_action() {
    pauseQuestion(QStringLiteral("saving the current workspace"), [this] { saveas_current_workspace(); }, false);
    return false;
}

void gFluxa::menu_close_action() {
    runAfterOfferToSave(QStringLiteral("closing the current workspace"), [this] { close_workspace(); });
}

// ================================================================ new and close

void gFluxa::new_workspace() {
    // The name is asked for first, while the old record can still propose one. The last argument,
    // false, means that nothing is written. A cancelled dialog gives an empty name, which
    // workspaceFile() later reads as no file of its own.
    const QString file = saveas_current_structure(QStringLiteral("workspace"), outExt::wksp, {}, GFLpar_, false);
    // The record is reset before the new file and dates go in, because the reset copies a fresh
    // record over them.
    resetWorkspaceRecord();
    GFLpar_.set(Gfl::outName, file);
    const QString date = currentTimeString();
    GFLpar_.set(Gfl::createdDate, date);
    GFLpar_.set(Gfl::modifiedDate, date);
    GFLpar_.set(Gfl::date, QStringLiteral("Modified : ") + date);
    ui->Explorer->projectTree->clean_workspace();
    adjustProjectSelection();
    setButtonRunVisible();
}

// Unlike new_workspace, this asks for no file and sets no dates; the record keeps just its state
// fields.
void gFluxa::close_workspace() {
    resetWorkspaceRecord();
    ui->Explorer->projectTree->clean_workspace();
    adjustWorkspaceHeader();
    setButtonRunVisible();
}

void gFluxa::new_workspace_debug() {
    close_workspace();
    adjustProjectSelection();
}

// ================================================================ open

bool gFluxa::open_workspace(const QString& filenameIn, bool FlagSetGeometry) {
    // An empty argument means that the user chooses the file. Cancelling returns before anything
    // is touched.
    QString filename = filenameIn;
    if (filename.isEmpty()) {
        filename = fileDialogs.openFile(this, QStringLiteral("Select a Fluxa workspace file"), QString(),
                                        QStringLiteral("*") + outExt::wksp);
        if (filename.isEmpty()) return false;
    }
    // A faulty last-workspace file is handled differently below: it can be set aside, and it is
    // told in one box.
    const bool isLast = isLastWorkspaceFile(filename);

    WarningOptions waitOptions;
    waitOptions.flagNoButtons = true;
    waitOptions.flagScreenCenter = true;
    waitOptions.pixmap = icons_path() + QStringLiteral("sandglass.png");
    waitOptions.title = QStringLiteral("Loading");
    QPointer<QMessageBox> wait = warningDialog(
        this, QStringLiteral("Please, wait while retrieving previous workspace!\n(If this action takes too much time, "
                             "please consider to close the workspace before quitting Fluxa next time.)"),
        waitOptions);
    // Lets the wait box be painted before the blocking load. User input is held back so that no
    // command starts in the middle of it.
    if (FlagGuiInit_) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Closes the wait box on every way out. The error paths also close it themselves, before their
    // message opens, so that the two don't stand on screen together. The QPointer covers a box
    // already deleted.
    const auto closeWait = qScopeGuard([&wait] {
        if (wait) wait->done(0);
    });

    const LoadedList loaded = loadList(filename);
    // A list is examined for its structure; without one the load error is the fault. Both may be
    // present: then the error is reported, but a list with a sound structure is still opened.
    const QString fault = loaded.list ? workspaceFileProblem(*loaded.list, itemList().size()) : loaded.error;
    if (!loaded.error.isEmpty()) {
        pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        // A last-workspace file that cannot be used gets one box below.
        if (!(isLast && !fault.isEmpty())) {
            if (wait) wait->done(0);
            warningDialog(this, QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        }
    }
    // Up to here the store and the records are untouched, so returning leaves the current
    // workspace as it was.
    if (!fault.isEmpty()) {
        if (wait) wait->done(0);
        pri.Error.red(QStringLiteral("Error while retrieving the workspace from the file: %1\n%2").arg(filename, fault));
        if (isLast) {
            // The file is kept for the user; the workspace stays as it is.
            const QString bak = lastWorkspaceLock && lastWorkspaceLock->held() ? lastWorkspaceLock->setAside() : QString();
            // Only the window that holds the lock sets the file aside. In any other window bak
            // stays empty and the message says that the file was left in place.
            const QString kept = bak.isEmpty() ? QStringLiteral("The file was left where it is.")
                                               : QStringLiteral("The file was kept as %1.").arg(bak);
            warningDialog(this, QStringLiteral("Error with loading the last configuration file.\n%1\n%2").arg(fault, kept));
        } else if (loaded.list) {
            // When there is no list at all, the load error has been shown above, so no second box
            // appears.
            const QString name = workspaceFileName(*loaded.list);
            warningDialog(this, QStringLiteral("Error while retrieving the workspace %1from the file: %2\n%3")
                                    .arg(name.isEmpty() ? QString() : QLatin1Char('"') + name + QStringLiteral("\" "),
                                         filename, fault));
        }
        return false;
    }

    // The file holds three entries in the order writeWorkspace gives them: the workspace record,
    // the selection and the store.
    const Value::List& entries = loaded.list->list();
    Value& store = itemList();
    // These three are what the catch block puts back if a later step throws.
    const Value storeBefore = store;
    const std::unique_ptr<::TABpar> workspaceBefore = GFLpar_.duplicate();
    const std::unique_ptr<::TABpar> selectionBefore = TREpar().duplicate();
    // Opened from the menu the window keeps its own look, fonts, cores and
    // print switches, and the record keeps telling them; the release state
    // is the file's.
    QStringList keep;
    // With FlagSetGeometry the list stays empty and the file's look is taken over too. Otherwise
    // the state fields are kept, except those of the release state.
    if (!FlagSetGeometry)
        for (const QString& f : GFLpar_[Gfl::stateFields].toTextList())
            if (!releaseStateFields().contains(f)) keep << f;
    try {
        // Level by level: the tabs stay bound to the store's own lists.
        for (std::size_t k = 0; k < store.size(); ++k)
            store.list()[k] = entries[2].list()[k];
        ui->Explorer->ITE.FlagInit = false;
        // Clears the marks of the items and records just taken over without checking them, so that
        // none counts as already checked.
        checkProcesses(false);
        GFLpar_.copyfrom(&entries[0].record(), keep);
        TREpar().copyfrom(&entries[1].record());
        // The explorer is rebuilt only after the store and the selection are both in place, since
        // it draws from them.
        explorer_->refreshFromStore();
        if (FlagSetGeometry) setGFLlayout();
        emit signals_->printOutDated();
        // Showing it is part of the retrieval: a value the window cannot
        // show gives the former workspace back too.
        adjustProjectSelection();
        setButtonRunVisible();
    } catch (...) {
        // Read before the former state is put back, because the inner handler below deals with
        // exceptions of its own.
        const QString error = exceptionMessage();
        for (std::size_t k = 0; k < store.size(); ++k)
            store.list()[k] = storeBefore.list()[k];
        // No keep list here: the whole former record returns, including the fields that the file
        // had changed.
        GFLpar_.copyfrom(workspaceBefore.get());
        TREpar().copyfrom(selectionBefore.get());
        try {
            explorer_->refreshFromStore();
            adjustProjectSelection();
            setButtonRunVisible();
        } catch (...) {
            // A failure while showing the former workspace is only printed, so the box about the
            // file still follows.
            pri.Error.red(QStringLiteral("Error while showing the workspace again: ") + exceptionMessage());
        }
        if (wait) wait->done(0);
        pri.Error.red(QStringLiteral("Error while retrieving the workspace from the file: %1\n%2").arg(filename, error));
        const QString name = workspaceFileName(*loaded.list);
        warningDialog(this, QStringLiteral("Error while retrieving the workspace %1from the file: %2\n%3")
                                .arg(name.isEmpty() ? QString() : QLatin1Char('"') + name + QStringLiteral("\" "),
                                     filename, error));
        return false;
    }
    return true;
}

// ================================================================ save

bool gFluxa::keepsLastWorkspace(bool FlagPrint) const {
    // One rule for every writer of the last-workspace file: only the window that holds the lock
    // writes it, so two windows don't overwrite each other. FlagPrint adds the console line and
    // doesn't change the answer.
    const bool keeps = lastWorkspaceLock && lastWorkspaceLock->held();
    if (!FlagPrint) return keeps;
    if (keeps)
        pri.Info.white(QStringLiteral("    >>>>> Saving last ui configuration to file:\t") + lastcfgname());
    else
        pri.Info.white(QStringLiteral("    >>>>> Last ui configuration not saved: another Fluxa window keeps it"));
    return keeps;
}

bool gFluxa::save_last_workspace() {
    // Without the lock nothing is written and the result is false. The header isn't redrawn,
    // because this save leaves the workspace's saved state alone.
    return keepsLastWorkspace(true) && save_current_workspace(lastcfgname(), false);
}

// True means that the quit may go on, not that a file was written: a window without the lock has
// nothing to write and returns true.
bool gFluxa::saveLastWorkspaceBeforeQuit() {
    if (!keepsLastWorkspace(true)) return true;
    // Called directly, not through save_current_workspace, whose warning offers no way to stay.
    const QString why = writeWorkspace(lastcfgname());
    if (why.isEmpty()) return true;
    // Told, not only printed: the workspace would not come back at the next
    // start. The user may stay, free some room and quit again; going on
    // leaves the previous file as it was.
    bool stay = false;
    // stay is captured by reference, so this relies on warningDialog returning only after the user
    // has answered.
    WarningOptions options;
    options.addButton = {{QStringLiteral("Cancel"), [&stay] { stay = true; }}};
    warningDialog(this,
                  saveFailedWarning(lastcfgname(), why) +
                      QStringLiteral("\n\nOk quits without it: the current workspace will not be reopened at the next "
                                     "start.\nCancel keeps Fluxa open."),
                  options);
    return !stay;
}

// The writing is left to writeWorkspace; this adds the warning and the header. The header is
// touched only after a successful write, when the record tells the new state.
bool gFluxa::save_current_workspace(const QString& filename, bool FlagAdjustHeader) {
    const QString why = writeWorkspace(filename);
    if (!why.isEmpty()) {
        warningDialog(this, saveFailedWarning(filename, why));
        return false;
    }
    if (FlagAdjustHeader) adjustWorkspaceHeader();
    return true;
}

// Returns an empty string on success and the reason otherwise. The record is stamped as saved
// before the write, so that the file itself carries the new name, date and flag; a failed write
// puts the four old values back.
QString gFluxa::writeWorkspace(const QString& filename) {
    // The window's geometry must be in the record before the record is duplicated into the file.
    updateGFLparGeometry();
    const bool isLast = isLastWorkspaceFile(filename);
    const Value oldName = GFLpar_[Gfl::name], oldOut = GFLpar_[Gfl::outName], oldSaved = GFLpar_[Gfl::savedDate],
                oldFlag = GFLpar_[Gfl::FlagSaved];
    // The last-workspace file keeps the workspace as it is, saved or not:
    // writing it does not make the workspace saved.
    if (!isLast) {
        // A workspace without its own file takes its title from the file name; one that has a file
        // keeps its title, even when saved under another name. This test must come before outName
        // is set, which would make workspaceFile() non-empty.
        if (workspaceFile().isEmpty()) GFLpar_[Gfl::name] = QFileInfo(filename).completeBaseName();
        GFLpar_[Gfl::outName] = filename;
        GFLpar_[Gfl::savedDate] = currentTimeString();
        GFLpar_[Gfl::FlagSaved] = true;
    }
    try {
        QDir().mkpath(QFileInfo(filename).absolutePath());
        // open_workspace reads these three entries by position, so their order is part of the file
        // format.
        saveList(Value(Value::List{Value(GFLpar_.duplicate()), Value(TREpar().duplicate()), itemList()}), filename);
    } catch (...) {
        const QString why = saveFailureReason();
        GFLpar_[Gfl::name] = oldName;
        GFLpar_[Gfl::outName] = oldOut;
        GFLpar_[Gfl::savedDate] = oldSaved;
        GFLpar_[Gfl::FlagSaved] = oldFlag;
        pri.Error.red(QStringLiteral("Error while saving the file %1!\n%2").arg(filename, why));
        // An empty result would read as success, so a failure without a message still gets a text.
        return why.isEmpty() ? QStringLiteral("unknown error") : why;
    }
    return {};
}

// The file name comes back non-empty only when a file was chosen and written, so it serves as the
// success flag.
bool gFluxa::saveas_current_workspace() {
    return !saveas_current_structure(
                QStringLiteral("workspace"), outExt::wksp,
                [this](const QString& f) { return save_current_workspace(f); }, GFLpar_)
                .isEmpty();
}

// Asks for a file name and, if FlagSave is set, saves under it. The result is empty when the
// dialog is cancelled or the save fails. With FlagSave off the name comes back and nothing is
// written.
QString gFluxa::saveas_current_structure(const QString& name, const QString& ext,
                                         const std::function<bool(const QString&)>& save, const ::TABpar& record,
                                         bool FlagSave) {
    QString proposal = record.get(Gfl::name);
    // Spaces become underscores in the proposal only: "My first run" is offered as "My_first_run",
    // and the record keeps its name.
    proposal.replace(QLatin1Char(' '), QLatin1Char('_'));
    // A workspace or a project: both keep their file in outName.
    const Value* out = record.find(Gfl::outName);
    // The folder of the former file is proposed again, except when that file is the last-workspace
    // file; then just the name is proposed.
    if (out && out->isText() && !out->toText().isEmpty() && !isLastWorkspaceFile(out->toText()))
        proposal = QFileInfo(out->toText()).absolutePath() + QLatin1Char('/') + proposal;
    QString file = fileDialogs.saveFile(this, QStringLiteral("Select location and name of the %1 file to save").arg(name),
                                        proposal, QStringLiteral("*") + ext);
    if (file.isEmpty()) return {};
    file = myStandardRoot(file);
    // Takes off a typed extension before adding it, so that the name ends with it exactly once,
    // whether the user typed it or not.
    if (file.endsWith(ext)) file.chop(ext.size());
    file += ext;
    if (FlagSave && save && !save(file)) return {};
    return file;
}

// True lets the quit go on. A window that holds the lock needs no question, as its workspace goes
// into the last-workspace file even when unsaved.
bool gFluxa::offerToSaveBeforeQuit() {
    if (keepsLastWorkspace() || GFLpar_.get(Gfl::FlagSaved)) return true;
    // Nothing keeps this workspace once the window is gone.
    if (!questionDialog(this, QStringLiteral("Another Fluxa window keeps the last workspace, so the current workspace "
                                             "will not be restored at the next start and it is unsaved. Do you want "
                                             "to save it before quitting?")))
        return true;
    // A cancelled dialog or a failed write gives false, so the quit doesn't go on with the
    // workspace the user wanted to keep.
    return saveWorkspaceNow();
}

// ================================================================ projects

bool gFluxa::save_current_project(const QString& filename) {
    ProjectTree* tree = ui->Explorer->projectTree;
    const Value& current = TREpar().get(Tre::project);
    // Without a selected project p is -1, and a project that isn't found ends the method before
    // anything changes.
    const int p = current.isNumber() ? current.toInt() : -1;
    ::TREpar* project = tree->storedProject(p);
    if (!project) return false;
    // The same pattern as in writeWorkspace: the project is stamped before the write, so that its
    // file carries the values, and a failure restores the three old ones.
    const Value oldOut = (*project)[Tre::outName], oldSaved = (*project)[Tre::savedDate], oldFlag = (*project)[Tre::FlagSaved];
    (*project)[Tre::outName] = filename;
    (*project)[Tre::savedDate] = currentTimeString();
    (*project)[Tre::FlagSaved] = true;
    try {
        // Every level of the store gives a list with one entry, that of project p. The file thus
        // has the shape of a store with a single project, with as many levels as the store itself.
        Value l(Value::List{});
        for (const Value& level : itemList().list())
            l.append(Value::listOf({level[std::size_t(p)]}));
        QDir().mkpath(QFileInfo(filename).absolutePath());
        saveList(l, filename);
    } catch (...) {
        const QString why = saveFailureReason();
        (*project)[Tre::outName] = oldOut;
        (*project)[Tre::savedDate] = oldSaved;
        (*project)[Tre::FlagSaved] = oldFlag;
        pri.Error.red(QStringLiteral("Error while saving the file %1!\n%2").arg(filename, why));
        warningDialog(this, saveFailedWarning(filename, why));
        return false;
    }
    // The selection is a copy and would still show the old file and flag, so it is refreshed from
    // the stored project before the row and the buttons are drawn.
    TREpar().copyfrom(project);
    if (QTreeWidgetItem* row = tree->topLevelItem(p)) tree->setProjectItemWidget(row, *project);
    tree->setButtonLayout();
    adjustItemWidgets();
    return true;
}

bool gFluxa::save_project() {
    const ::TREpar& sel = TREpar();
    // Without a selected project there is nothing to save. A project that has no file yet goes on
    // to the dialog.
    if (!sel.get(Tre::project).isNumber()) return false;
    const QString out = sel.get(Tre::outName);
    if (out.isEmpty()) return saveas_project();
    // Only a runnable project in the queue can be in use by a run, so only then is the pause
    // question needed; any other is saved directly.
    if (sel.get(Tre::FlagRunnable) && sel.get(Tre::FlagQueue)) {
        // Shared with the task, which may run after this method has returned; a local variable
        // captured by reference would be gone by then.
        auto saved = std::make_shared<bool>(false);
        pauseQuestion(QStringLiteral("saving the selected project"),
                      [this, out, saved] { *saved = save_current_project(out); }, FlagRun() != RunControl::idle);
        // True only if the task has already run and succeeded. A save still waiting for the run to
        // stop gives false.
        return *saved;
    }
    return save_current_project(out);
}

bool gFluxa::saveas_project() {
    if (!TREpar().get(Tre::project).isNumber()) return false;
    auto saved = std::make_shared<bool>(false);
    // The file dialog is inside the task, so it opens only once the pause question allows it, and
    // the selection is read at that moment.
    auto task = [this, saved] {
        *saved = !saveas_current_structure(
                      QStringLiteral("project"), outExt::proj,
                      [this](const QString& f) { return save_current_project(f); }, TREpar())
                      .isEmpty();
    };
    const ::TREpar& sel = TREpar();
    if (sel.get(Tre::FlagRunnable) && sel.get(Tre::FlagQueue))
        pauseQuestion(QStringLiteral("saving the selected project"), task, false);
    else task();
    // As in save_project, a task still pending is reported as false.
    return *saved;
}

void gFluxa::open_project() {
    const QString filename = fileDialogs.openFile(this, QStringLiteral("Select a Fluxa project file"), QString(),
                                                  QStringLiteral("*") + outExt::proj);
    if (filename.isEmpty()) return;
    const LoadedList loaded = loadList(filename);
    // A load error is told, but it ends the method only when no list came with it.
    if (!loaded.error.isEmpty()) {
        pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        warningDialog(this, QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
    }
    if (!loaded.list) return;
    Value& store = itemList();
    // The structure is checked against the number of store levels before the store is touched, so
    // a fault needs nothing undone.
    const QString fault = projectFileProblem(*loaded.list, store.size());
    if (!fault.isEmpty()) {
        const QString name = projectFileName(*loaded.list);
        pri.Error.red(QStringLiteral("Error while retrieving the project from the file: %1\n%2").arg(filename, fault));
        warningDialog(this, QStringLiteral("Error while retrieving the project %1from the file: %2\n%3")
                                .arg(name.isEmpty() ? QString() : QLatin1Char('"') + name + QStringLiteral("\" "),
                                     filename, fault));
        return;
    }
    ProjectTree* tree = ui->Explorer->projectTree;
    const Value storeBefore = store;
    // The new project goes behind the present ones: with 3 projects, at indices 0 to 2, n is 3.
    const int n = tree->projectCount();
    try {
        Value values(Value::List{});
        for (const Value& entry : loaded.list->list())
            values.append(entry);
        // Puts one entry of the file into each store level at index n, so the levels stay aligned
        // by project.
        insert_at_depth(store, 1, Value(n), values);
        tree->storedProject(n)->set(Tre::project, n);
        // Every address inside names the new row.
        tree->readdressProjects(n);
        // Clears the marks across the store, so that the inserted records don't count as checked
        // because of a flag saved in the file.
        checkProcesses(false);
        modifyWorkspace();
        QTreeWidgetItem* item = tree->createProjectItem(n, false);
        {
            // Making the row current would fire the tree's signals. They are blocked, and the
            // selection is handled once by the explicit call below, after the row is set.
            const QSignalBlocker block(tree);
            tree->setCurrentItem(item);
        }
        tree->tree_item_selection();
        adjustItemWidgets();
    } catch (...) {
        const QString error = exceptionMessage();
        for (std::size_t k = 0; k < store.size(); ++k)
            store.list()[k] = storeBefore.list()[k];
        // The explorer is rebuilt from the restored store, which also removes a row that was
        // already created for the new project.
        explorer_->refreshFromStore();
        pri.Error.red(QStringLiteral("Error while retrieving the project from the file: %1\n%2").arg(filename, error));
        warningDialog(this, QStringLiteral("Error while retrieving the project \"%1\" from the file: %2\n%3")
                                .arg(projectFileName(*loaded.list), filename, error));
        return;
    }
    // modifyWorkspace changed only the record, so the header is redrawn here, once the project is
    // in place.
    adjustWorkspaceHeader();
    setButtonRunVisible();
}
