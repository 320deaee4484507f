// Workspace and project files: the File menu, the project and process bars'
// file commands, the modified marks and the last-workspace file.

#include "app/WorkspaceFiles.h"
#include "app/StartedRuns.h"
#include "app/ReleaseCheck.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/Saving_tools.h"
#include "core/listLib.h"
#include "core/procTools.h"
#include "core/recordPrint.h"
#include "core/testSeams.h"
#include "explorer/MovedExperiment.h"
#include "explorer/ProcessStore.h"
#include "explorer/WorkspaceFile.h"
#include "gui/addwidgets_ps.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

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

// Longest wait for a box to reach the screen before the work it stands for.
constexpr int kBoxOnScreenMs = 1000;

// Pending events are processed until `box` is on the screen, and so drawn
// (its first exposure paints it), or kBoxOnScreenMs have passed: a box
// shown just before a long read that holds the GUI thread would otherwise
// stand there with its body never drawn.
void showDrawn(const QPointer<QMessageBox>& box) {
    const QDeadlineTimer deadline(kBoxOnScreenMs);
    do {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } while (box && box->isVisible() && !(box->windowHandle() && box->windowHandle()->isExposed()) &&
             !deadline.hasExpired());
}

// The line of the "Loading" box that tells how far a load is (its
// informative text). The load holds the window's thread: each change is
// painted at once, the line alone, with no event let in; at most one a
// percent.
class LoadingLine {
public:
    explicit LoadingLine(QMessageBox* box)
        : line_(box ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")) : nullptr) {}
    static QString readingText(int percent) { return QStringLiteral("Reading the file: %1 %").arg(percent); }
    static QString checkingText() { return QStringLiteral("Checking the workspace..."); }

    void reading(double done) {
        const int percent = std::clamp(int(done * 100), 0, 100);
        if (percent <= percent_) return;
        percent_ = percent;
        show(readingText(percent));
    }
    void checking() { show(checkingText()); }

private:
    void show(const QString& text) {
        if (!line_ || !line_->isVisible()) return;
        line_->setText(text);
        line_->repaint();
    }

    QPointer<QLabel> line_;
    int percent_ = 0;
};

// The warning of a save that failed, then which file the disk refused (the
// list file, its side file or an accumulator file) and why.
QString saveFailedWarning(const QString& filename, const QString& why) {
    return saveFailedText(QStringLiteral("Error while saving the file %1!\nPlease, retry.").arg(filename), why);
}


} // namespace

WorkspaceFiles::WorkspaceFiles(Host host) : host_(std::move(host)) { installHooks(); }

WorkspaceFiles::~WorkspaceFiles() = default;

// ================================================================ state

QString WorkspaceFiles::workspaceFile() const {
    const QString out = record().get(Gfl::outName);
    return isLastWorkspaceFile(out) ? QString() : out;
}

QString WorkspaceFiles::placeOf(int p) const {
    const Value& projects = itemList()[std::size_t(storeLevel::projects)];
    QString file;
    if (p >= 0 && p < int(projects.size()) && projects[std::size_t(p)].isRecord())
        file = projects[std::size_t(p)].record().get(Tre::outName);
    if (file.isEmpty()) file = workspaceFile();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

bool WorkspaceFiles::isLastWorkspaceFile(const QString& filename) {
    return !filename.isEmpty() && QFileInfo(filename).absoluteFilePath() == QFileInfo(lastcfgname()).absoluteFilePath();
}

void WorkspaceFiles::modifyWorkspace() {
    const QString date = currentTimeString();
    record().set(Gfl::modifiedDate, date);
    record().set(Gfl::date, QStringLiteral("Modified : ") + date);
    record().set(Gfl::FlagSaved, false);
}

void WorkspaceFiles::updateWorkspaceTitle() {
    // The whole title as the user typed it: the label shows it shortened to its width.
    const QString plain = host_.title->text().trimmed();
    // An emptied title keeps the name it had.
    if (!plain.isEmpty() && plain != record().get(Gfl::name)) {
        record().set(Gfl::name, plain);
        record().set(Gfl::FlagSaved, false);
    }
    host_.adjustWorkspaceHeader();
}

void WorkspaceFiles::resetWorkspaceRecord() {
    // A new identity and dates; the window's own state stays.
    const ::GFLpar fresh;
    record().copyfrom(&fresh, record()[Gfl::stateFields].toTextList());
}

// ================================================================ hooks

void WorkspaceFiles::installHooks() {
    lastWorkspaceLock_ = std::make_unique<LastWorkspaceLock>(lastcfgname());
    if (!lastWorkspaceLock_->held())
        pri.Info.yellow(QStringLiteral("Another Fluxa window keeps the last workspace: this one will not write it."));

    ExplorerSlot* ex = host_.explorer;
    ProjectTree* projects = ex->projectTree;
    projects->modifyWorkspace = [this] { modifyWorkspace(); };
    projects->button_open_action = [this] { open_project(); };
    projects->button_save_action = [this] { return save_project(); };
    projects->button_saveas_action = [this] { return saveas_project(); };
    // The tree's own close and clean run once the pause question allows.
    auto ownClose = projects->button_close_action;
    auto ownClean = projects->button_clean_action;
    projects->button_close_action = [this, ownClose] {
        host_.pauseQuestion(QStringLiteral("closing the selected project"), ownClose, false);
    };
    projects->button_clean_action = [this, ownClean] {
        host_.pauseQuestion(QStringLiteral("closing all the projects"), ownClean, false);
    };
    ProcessTree* list = ex->processTree;
    // Only the handlers the list offers are wrapped: a command without its
    // own action stays without a button action.
    for (const auto& [key, task] : {std::pair{QStringLiteral("delete"), QStringLiteral("deleting the selected process")},
                                    std::pair{QStringLiteral("clean"), QStringLiteral("cleaning the whole process list")}}) {
        auto it = list->actionHandlers.find(key);
        if (it == list->actionHandlers.end() || !it->second) continue;
        auto own = it->second;
        it->second = [this, ex, list, own, task] {
            if (ex->currentTree != list) return;
            host_.pauseQuestion(task, own, false);
        };
    }
    host_.title->updateLabel = [this] { updateWorkspaceTitle(); };
}

void WorkspaceFiles::close_project() { host_.explorer->projectTree->button_close_action(); }
void WorkspaceFiles::clean_projects() { host_.explorer->projectTree->button_clean_action(); }
void WorkspaceFiles::delete_process() { host_.explorer->processTree->runHandler(QStringLiteral("delete")); }
void WorkspaceFiles::clean_processes() { host_.explorer->processTree->runHandler(QStringLiteral("clean")); }

// ================================================================ File menu

bool WorkspaceFiles::offerToSave(const QString& task) {
    if (record().get(Gfl::FlagSaved)) return false;
    return questionDialog(host_.window,
                          QStringLiteral("The current workspace is unsaved. Do you want to save it before %1?").arg(task));
}

bool WorkspaceFiles::saveWorkspaceNow() {
    const QString file = workspaceFile();
    return file.isEmpty() ? saveas_current_workspace() : save_current_workspace(file);
}

void WorkspaceFiles::runAfterOfferToSave(const QString& task, const std::function<void()>& operation) {
    const bool save = offerToSave(task);
    const bool running = host_.queueRunning() || host_.mivraRunning();
    if (save && !running) {
        // Idle: the save asked for happens now, whatever the next answer; a
        // save that did not happen stops the operation.
        if (saveWorkspaceNow()) host_.pauseQuestion(task, operation, true);
        return;
    }
    // While a run goes on, one pause question for both: the save runs
    // first, once the run has stopped, then the operation. A save asked for
    // that did not happen (dialog cancelled, write failed) stops the
    // operation, so that the unsaved workspace is not thrown away.
    host_.pauseQuestion(task, [this, save, operation] {
        if (save && !saveWorkspaceNow()) return;
        operation();
    }, true);
}

void WorkspaceFiles::menu_new_action() {
    runAfterOfferToSave(QStringLiteral("creating a new workspace"), [this] { new_workspace(); });
}

void WorkspaceFiles::menu_open_action() {
    runAfterOfferToSave(QStringLiteral("loading a previous workspace"), [this] { open_workspace(); });
}

bool WorkspaceFiles::menu_save_action() {
    const QString file = workspaceFile();
    if (file.isEmpty()) return menu_saveas_action();
    host_.pauseQuestion(QStringLiteral("saving the current workspace"), [this, file] { save_current_workspace(file); }, false);
    return false;
}

bool WorkspaceFiles::menu_saveas_action() {
    host_.pauseQuestion(QStringLiteral("saving the current workspace"), [this] { saveas_current_workspace(); }, false);
    return false;
}

void WorkspaceFiles::menu_close_action() {
    runAfterOfferToSave(QStringLiteral("closing the current workspace"), [this] { close_workspace(); });
}

// ================================================================ new and close

void WorkspaceFiles::new_workspace() {
    const QString file = saveas_current_structure(QStringLiteral("workspace"), outExt::wksp, {}, record(), false);
    resetWorkspaceRecord();
    record().set(Gfl::outName, file);
    const QString date = currentTimeString();
    record().set(Gfl::createdDate, date);
    record().set(Gfl::modifiedDate, date);
    record().set(Gfl::date, QStringLiteral("Modified : ") + date);
    host_.explorer->projectTree->clean_workspace();
    host_.adjustProjectSelection();
    host_.setButtonRunVisible();
}

void WorkspaceFiles::close_workspace() {
    resetWorkspaceRecord();
    host_.explorer->projectTree->clean_workspace();
    host_.adjustWorkspaceHeader();
    host_.setButtonRunVisible();
}

void WorkspaceFiles::new_workspace_debug() {
    close_workspace();
    host_.adjustProjectSelection();
}

// ================================================================ open

bool WorkspaceFiles::open_workspace(const QString& filenameIn, bool FlagSetGeometry) {
    QString filename = filenameIn;
    if (filename.isEmpty()) {
        filename = fileDialogs_.openFile(host_.window, QStringLiteral("Select a Fluxa workspace file"), QString(),
                                        QStringLiteral("*") + outExt::wksp);
        if (filename.isEmpty()) return false;
    }
    const bool isLast = isLastWorkspaceFile(filename);

    WarningOptions waitOptions;
    waitOptions.flagNoButtons = true;
    waitOptions.flagScreenCenter = true;
    waitOptions.pixmap = icons_path() + QStringLiteral("sandglass.png");
    waitOptions.title = QStringLiteral("Loading");
    waitOptions.informativeText = LoadingLine::readingText(0);
    QPointer<QMessageBox> wait = warningDialog(
        host_.window, QStringLiteral("Please, wait while retrieving previous workspace!\n(If this action takes too much time, "
                             "please consider to close the workspace before quitting Fluxa next time.)"),
        waitOptions);
    showDrawn(wait);
    const auto closeWait = qScopeGuard([&wait] {
        if (wait) wait->done(0);
    });

    LoadingLine line(wait);
    QStringList mendedNames, mendedValues;
    // Noted before the read: a file another window writes meanwhile counts
    // as newer than what this window holds.
    if (isLast && lastWorkspaceLock_) lastWorkspaceLock_->noteSeen();
    LoadedList loaded =
        loadList(filename, &mendedNames, &mendedValues, [&line](double done) { line.reading(done); });
    // The last workspace restores the session where it was; a file of a
    // copied or moved experiment names the folders where it lies now.
    const QString moved = loaded.list && !isLast ? repointMovedList(loaded, filename, savedFolderOfWorkspace(*loaded.list),
                                                                    QFileInfo(filename).absolutePath(), &mendedNames,
                                                                    &mendedValues)
                                                 : QString();
    const QString fault = loaded.list ? workspaceFileProblem(*loaded.list, itemList().size()) : loaded.error;
    if (!loaded.error.isEmpty()) {
        pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        // A last-workspace file that cannot be used gets one box below.
        if (!(isLast && !fault.isEmpty())) {
            if (wait) wait->done(0);
            warningDialog(host_.window, QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        }
    }
    if (!fault.isEmpty()) {
        if (wait) wait->done(0);
        tellRetrievalFailed(filename, loaded.list ? &*loaded.list : nullptr, fault);
        return false;
    }

    line.checking();
    // What the reader took: the check below reads again only what the
    // window changes of it.
    const ReadRecords read(*loaded.list);
    Value::List& entries = loaded.list->list();
    Value& store = itemList();
    // Level by level (the tabs stay bound to the store's own lists), the
    // loaded levels take the store's place, without a copy of a long run's
    // lists; the former ones come back if the retrieval fails.
    for (std::size_t k = 0; k < store.size(); ++k) std::swap(store.list()[k], entries[2].list()[k]);
    Snapshot before(*this, std::move(entries[2]));
    // Opened from the menu the window keeps its own look, fonts, cores and
    // print switches, and the record keeps telling them; the release state
    // is the file's.
    QStringList keep;
    if (!FlagSetGeometry)
        for (const QString& f : record()[Gfl::stateFields].toTextList())
            if (!releaseStateFields().contains(f)) keep << f;
    QStringList mended;
    try {
        QList<int> mendedProjects;
        for (int p = 0; p < int(store[std::size_t(storeLevel::projects)].size()); ++p) {
            const QStringList own = mendProject(store, p);
            if (!own.isEmpty()) mendedProjects << p;
            mended << own;
        }
        host_.explorer->ITE.FlagInit = false;
        host_.checkProcesses();
        record().copyfrom(&entries[0].record(), keep);
        // The mended links and names are saved with the next save.
        if (!mended.isEmpty() || !mendedNames.isEmpty() || !mendedValues.isEmpty() || !moved.isEmpty())
            modifyWorkspace();
        selection().copyfrom(&entries[1].record());
        // The last workspace restores the session: it names the user's file.
        if (!isLast) saveWhereOpened(filename);
        if (mendedProjects.contains(selection().intOr(Tre::project, -1))) markUnsaved(selection(), currentTimeString());
        host_.explorer->refreshFromStore();
        if (FlagSetGeometry) host_.setGFLlayout();
        host_.printOutDated();
        // Showing it is part of the retrieval: a value the window cannot
        // show gives the former workspace back too.
        host_.adjustProjectSelection();
        host_.setButtonRunVisible();
        // Taken only if the quit's file opens again at the next start.
        QString again;
        const std::size_t levels = store.size(); // the store is lent to the list meanwhile
        withWorkspaceList([&](const Value& l) { again = workspaceRereadProblem(l, levels, &read); });
        if (!again.isEmpty()) throw std::invalid_argument(again.toStdString());
    } catch (...) {
        const QString error = exceptionMessage();
        before.putBack(*this);
        if (wait) wait->done(0);
        tellRetrievalFailed(filename, &*loaded.list, error);
        return false;
    }
    if (wait) wait->done(0);
    tellMovedList(host_.window, moved);
    tellLinksMended(filename, mended);
    tellNamesMended(host_.window, filename, mendedNames);
    tellValuesMended(host_.window, filename, mendedValues);
    // Only the last workspace lags behind its steps' files by a crash (it is
    // written at the quit and at each store); a file saved by name is what
    // the user chose, and Run takes what its steps stored later.
    if (isLast && host_.takeLaterStores) host_.takeLaterStores();
    return true;
}

void WorkspaceFiles::saveWhereOpened(const QString& opened) {
    const QString saved = record().get(Gfl::outName);
    record().set(Gfl::outName, opened);
    if (saved.isEmpty() || QFileInfo(saved).absoluteFilePath() == QFileInfo(opened).absoluteFilePath()) return;
    const auto move = [&](::TABpar& project) {
        project.set(Tre::outName, besideOpenedWorkspace(project.get(Tre::outName), saved, opened));
    };
    for (Value& project : itemList()[std::size_t(storeLevel::projects)].list())
        if (project.isRecord()) move(project.record());
    move(selection());
}

QStringList WorkspaceFiles::mendProject(Value& store, int p, bool namesMended) {
    const QStringList mended = mendLinks(store, p);
    if (mended.isEmpty() && !namesMended) return mended;
    Value& projects = store[std::size_t(storeLevel::projects)];
    if (p < int(projects.size()) && projects[std::size_t(p)].isRecord()) markUnsaved(projects[std::size_t(p)].record(), currentTimeString());
    return mended;
}

void WorkspaceFiles::tellLinksMended(const QString& filename, const QStringList& mended) {
    if (mended.isEmpty()) return;
    pri.Info.blue(QStringLiteral("Links mended in %1:\n%2").arg(filename, mended.join(QLatin1Char('\n'))));
    warningDialog(host_.window, QStringLiteral("The file %1 holds links between steps in a form that an earlier "
                                               "version of Fluxa wrote and that this version no longer makes. They "
                                               "were mended, every step kept; the next save keeps them so:\n%2")
                                    .arg(filename, boxItems(mended)));
}

WorkspaceFiles::Snapshot::Snapshot(const WorkspaceFiles& files) : Snapshot(files, files.itemList()) {}

WorkspaceFiles::Snapshot::Snapshot(const WorkspaceFiles& files, Value store)
    : store_(std::move(store)), workspace_(files.record().duplicate()), selection_(files.selection().duplicate()) {}

void WorkspaceFiles::Snapshot::putBack(WorkspaceFiles& files) {
    Value& store = files.itemList();
    // Level by level: the tabs stay bound to the store's own lists.
    for (std::size_t k = 0; k < store.size(); ++k) store.list()[k] = std::move(store_.list()[k]);
    files.record().copyfrom(workspace_.get());
    files.selection().copyfrom(selection_.get());
    try {
        files.host_.explorer->refreshFromStore();
        files.host_.adjustProjectSelection();
        files.host_.setButtonRunVisible();
        files.host_.adjustWorkspaceHeader();
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while showing the workspace again: ") + exceptionMessage());
    }
}

void WorkspaceFiles::tellRetrievalFailed(const QString& filename, const Value* list, const QString& why) {
    pri.Error.red(QStringLiteral("Error while retrieving the workspace from the file: %1\n%2").arg(filename, why));
    if (isLastWorkspaceFile(filename)) {
        // Kept for the user, never deleted nor written over at the quit:
        // whatever refused it, the work it holds is still there.
        const QString bak = keepsLastWorkspace() ? lastWorkspaceLock_->setAside() : QString();
        const QString kept = bak.isEmpty() ? QStringLiteral("The file was left where it is.")
                                           : QStringLiteral("The file was kept as %1.").arg(bak);
        warningDialog(host_.window,
                      QStringLiteral("Error with loading the last configuration file.\n%1\n%2").arg(why, kept));
        return;
    }
    // A file that gave no list was told by the loading warning.
    if (!list) return;
    const QString name = workspaceFileName(*list);
    warningDialog(host_.window, QStringLiteral("Error while retrieving the workspace %1from the file: %2\n%3")
                                    .arg(name.isEmpty() ? QString() : QLatin1Char('"') + name + QStringLiteral("\" "),
                                         filename, why));
}

// ================================================================ save

bool WorkspaceFiles::keepsLastWorkspace() const { return lastWorkspaceLock_ && lastWorkspaceLock_->held(); }

bool WorkspaceFiles::takeLastWorkspace(bool FlagPrint) {
    const bool heldBefore = keepsLastWorkspace();
    const bool keeps = lastWorkspaceLock_ && lastWorkspaceLock_->tryTake();
    if (keeps && !heldBefore)
        pri.Info.white(QStringLiteral("The Fluxa window that kept the last workspace has quit: this one keeps it now."));
    if (!FlagPrint) return keeps;
    if (keeps)
        pri.Info.white(QStringLiteral("    >>>>> Saving last ui configuration to file:\t") + lastcfgname());
    else
        pri.Info.white(QStringLiteral("    >>>>> Last ui configuration not saved: another Fluxa window keeps it"));
    return keeps;
}

bool WorkspaceFiles::save_last_workspace() {
    return takeLastWorkspace(true) && save_current_workspace(lastcfgname(), false);
}

bool WorkspaceFiles::keepsNewerLastWorkspace() {
    if (!takeLastWorkspace() || !lastWorkspaceLock_->changedSinceSeen()) return false;
    printPlainLine(newerLastWorkspaceText() + QStringLiteral(": this window does not write its older state over it."));
    return true;
}

QString WorkspaceFiles::newerLastWorkspaceText() {
    return QStringLiteral("Another Fluxa window wrote the last workspace after this one read it");
}

bool WorkspaceFiles::saveLastWorkspaceBeforeQuit() {
    if (keepsNewerLastWorkspace() || !takeLastWorkspace(true)) return true;
    std::vector<UnwrittenSums> unwritten;
    const QString why = writeWorkspace(lastcfgname(), &unwritten);
    if (why.isEmpty()) return quitDespiteUnwrittenSums(unwritten);
    if (quiet_) return true; // the failure is printed
    // Told, not only printed: the workspace would not come back at the next
    // start. The user may stay, free some room and quit again; going on
    // leaves the previous file as it was.
    bool stay = false;
    WarningOptions options;
    options.addButton = {{QStringLiteral("Cancel"), [&stay] { stay = true; }}};
    options.flagEscapeExtra = true;
    warningDialog(host_.window,
                  saveFailedWarning(lastcfgname(), why) +
                      QStringLiteral("\n\nOk quits without it: the current workspace will not be reopened at the next "
                                     "start.\nCancel keeps Fluxa open."),
                  options);
    return !stay;
}

bool WorkspaceFiles::save_current_workspace(const QString& filename, bool FlagAdjustHeader) {
    const QString why = writeWorkspace(filename);
    if (!why.isEmpty()) {
        warningDialog(host_.window, saveFailedWarning(filename, why));
        return false;
    }
    if (FlagAdjustHeader) host_.adjustWorkspaceHeader();
    return true;
}

QString WorkspaceFiles::writeWorkspace(const QString& filename, std::vector<UnwrittenSums>* untold) {
    host_.updateGFLparGeometry();
    const bool isLast = isLastWorkspaceFile(filename);
    std::vector<UnwrittenSums> unwritten;
    const Value oldName = record()[Gfl::name], oldOut = record()[Gfl::outName], oldSaved = record()[Gfl::savedDate],
                oldFlag = record()[Gfl::FlagSaved];
    // The last-workspace file keeps the workspace as it is, saved or not:
    // writing it does not make the workspace saved.
    if (!isLast) {
        if (workspaceFile().isEmpty()) record()[Gfl::name] = QFileInfo(filename).completeBaseName();
        record()[Gfl::outName] = filename;
        record()[Gfl::savedDate] = currentTimeString();
        record()[Gfl::FlagSaved] = true;
    }
    try {
        QDir().mkpath(QFileInfo(filename).absolutePath());
        withWorkspaceList([&](const Value& written) { saveList(written, filename, {&unwritten, true}); });
    } catch (...) {
        const QString why = saveFailureReason();
        record()[Gfl::name] = oldName;
        record()[Gfl::outName] = oldOut;
        record()[Gfl::savedDate] = oldSaved;
        record()[Gfl::FlagSaved] = oldFlag;
        pri.Error.red(QStringLiteral("Error while saving the file %1!\n%2").arg(filename, why));
        return why.isEmpty() ? QStringLiteral("unknown error") : why;
    }
    if (isLast && lastWorkspaceLock_) {
        lastWorkspaceLock_->noteSeen();
        // The file holds every step started so far as it stands.
        startedRuns::forget();
    }
    if (untold) *untold = std::move(unwritten);
    else tellUnwrittenSums(QStringLiteral("workspace"), unwritten);
    return {};
}

void WorkspaceFiles::withWorkspaceList(const std::function<void(const Value&)>& use) {
    // The store goes into the list and back, without a copy of a long
    // run's lists; its levels stay where the tabs hold them.
    Value& store = itemList();
    Value written(Value::List{});
    written.list().reserve(3);
    written.append(Value(record().duplicate()));
    written.append(Value(selection().duplicate()));
    written.append(std::move(store)); // moved, as no list built from braces would
    const auto giveBack = qScopeGuard([&store, &written] { store = std::move(written.list()[2]); });
    use(written);
}

void WorkspaceFiles::tellUnwrittenSums(const QString& what, const std::vector<UnwrittenSums>& unwritten) {
    const QString text = unwrittenSumsText(what, unwritten);
    if (!text.isEmpty() && !quiet_) warningDialog(host_.window, text);
}

QString WorkspaceFiles::unwrittenSumsText(const QString& what, const std::vector<UnwrittenSums>& unwritten) {
    QStringList printed, told;
    for (const UnwrittenSums& u : unwritten) {
        const QString line = QStringLiteral("\"%1\" in the folder %2 (%3)")
                                 .arg(u.step, QFileInfo(u.file).absolutePath(), u.error);
        if (printed.contains(line)) continue; // one line per step and folder
        printed << line;
        if (!toldSums_.contains(u.file)) told << line;
    }
    for (const UnwrittenSums& u : unwritten)
        toldSums_.insert(u.file);
    if (printed.isEmpty()) return {};
    const QString head = QStringLiteral("The %1 was saved, but the sums of these steps could not be written into their "
                                        "results folders:\n")
                             .arg(what);
    const QString tail = QStringLiteral(
                             "\nThe steps keep their results and state, and their sums are kept beside the %1 file: "
                             "once the folders can be written (made writable, or some room freed), a save or Run "
                             "writes them there.")
                             .arg(what);
    pri.Error.red(head + printed.join(QLatin1Char('\n')));
    return told.isEmpty() ? QString() : head + told.join(QLatin1Char('\n')) + tail;
}

bool WorkspaceFiles::quitDespiteUnwrittenSums(const std::vector<UnwrittenSums>& unwritten) {
    const QString text = unwrittenSumsText(QStringLiteral("workspace"), unwritten);
    if (text.isEmpty() || quiet_) return true;
    // The default keeps the window, and the sums in it: the user may free
    // the room and quit again.
    bool quit = false;
    WarningOptions options;
    options.addButton = {{QStringLiteral("Quit anyway"), [&quit] { quit = true; }}};
    warningDialog(host_.window,
                  text + QStringLiteral("\n\nOK keeps Fluxa open: make the folders writable (or free some room), "
                                        "then quit again. Quit anyway quits now."),
                  options);
    return quit;
}

bool WorkspaceFiles::saveas_current_workspace() {
    return !saveas_current_structure(
                QStringLiteral("workspace"), outExt::wksp,
                [this](const QString& f) { return save_current_workspace(f); }, record())
                .isEmpty();
}

QString WorkspaceFiles::saveas_current_structure(const QString& name, const QString& ext,
                                         const std::function<bool(const QString&)>& save, const ::TABpar& record,
                                         bool FlagSave) {
    QString proposal = record.get(Gfl::name);
    proposal.replace(QLatin1Char(' '), QLatin1Char('_'));
    // A workspace or a project: both keep their file in outName.
    const Value* out = record.find(Gfl::outName);
    if (out && out->isText() && !out->toText().isEmpty() && !isLastWorkspaceFile(out->toText()))
        proposal = QFileInfo(out->toText()).absolutePath() + QLatin1Char('/') + proposal;
    QString file = fileDialogs_.saveFile(host_.window, QStringLiteral("Select location and name of the %1 file to save").arg(name),
                                        proposal, QStringLiteral("*") + ext);
    if (file.isEmpty()) return {};
    file = myStandardRoot(file);
    if (file.endsWith(ext)) file.chop(ext.size());
    file += ext;
    if (FlagSave && save && !save(file)) return {};
    return file;
}

bool WorkspaceFiles::offerToSaveBeforeRun() {
    if (takeLastWorkspace() || !workspaceFile().isEmpty()) return true;
    // The run's results would live only in this window.
    if (!questionDialog(host_.window,
                        QStringLiteral("Another Fluxa window keeps the last workspace, so the results of this run will "
                                       "not be restored at the next start unless the workspace is saved to a file of "
                                       "its own. Do you want to save it before running?")))
        return true;
    return saveas_current_workspace();
}

void WorkspaceFiles::markStepStored(const Value& ind) {
    const QString now = currentTimeString();
    Value::List& projects = itemList().list().at(storeLevel::projects).list();
    const int p = ItemAddress::part(ind, ItemAddress::Project);
    if (p >= 0 && p < int(projects.size()) && projects[std::size_t(p)].isRecord())
        markUnsaved(projects[std::size_t(p)].record(), now);
    if (selection().intOr(Tre::project, -1) == p) markUnsaved(selection(), now);
    markUnsaved(record(), now);
    host_.adjustWorkspaceHeader();
    host_.adjustItemWidgets();
}

void WorkspaceFiles::keepLastWorkspaceState() {
    std::vector<UnwrittenSums> printedOnly;
    // Newer work of a window that quit after this one read the file stays:
    // the quit asks before replacing it.
    if (takeLastWorkspace() && !keepsNewerLastWorkspace()) writeWorkspace(lastcfgname(), &printedOnly);
}

void WorkspaceFiles::noteStartedRun(const StartedRun& started) {
    if (takeLastWorkspace() && !lastWorkspaceLock_->changedSinceSeen()) startedRuns::note(started);
}

bool WorkspaceFiles::offerToSaveBeforeQuit() {
    if (!takeLastWorkspace()) return offerToSaveUnkept(QStringLiteral("Another Fluxa window keeps the last workspace"));
    if (!lastWorkspaceLock_->changedSinceSeen() || askToReplaceNewerLastWorkspace()) return true;
    return offerToSaveUnkept(QStringLiteral("The last workspace keeps another window's work"));
}

bool WorkspaceFiles::askToReplaceNewerLastWorkspace() {
    bool replace = false;
    WarningOptions options;
    options.addButton = {{QStringLiteral("Replace"), [&replace] { replace = true; }}};
    // Enter and Escape keep the newer file.
    warningDialog(host_.window,
                  newerLastWorkspaceText() +
                      QStringLiteral(": the file holds work newer than this window's.\n\nOk keeps that file: this "
                                     "window's workspace will not be reopened at the next start.\nReplace writes this "
                                     "window's workspace over it."),
                  options);
    // The file as it is now is the one the user chose to replace.
    if (replace) lastWorkspaceLock_->noteSeen();
    return replace;
}

bool WorkspaceFiles::offerToSaveUnkept(const QString& why) {
    if (record().get(Gfl::FlagSaved)) return true;
    // Nothing keeps this workspace once the window is gone.
    if (!questionDialog(host_.window, why + QStringLiteral(", so the current workspace will not be restored at the "
                                                          "next start and it is unsaved. Do you want to save it "
                                                          "before quitting?")))
        return true;
    return saveWorkspaceNow();
}

// ================================================================ projects

bool WorkspaceFiles::save_current_project(const QString& filename) {
    ProjectTree* tree = host_.explorer->projectTree;
    const Value& current = selection().get(Tre::project);
    const int p = current.isNumber() ? current.toInt() : -1;
    ::TREpar* project = tree->storedProject(p);
    if (!project) return false;
    const Value oldOut = (*project)[Tre::outName], oldSaved = (*project)[Tre::savedDate], oldFlag = (*project)[Tre::FlagSaved];
    std::vector<UnwrittenSums> unwritten;
    (*project)[Tre::outName] = filename;
    (*project)[Tre::savedDate] = currentTimeString();
    (*project)[Tre::FlagSaved] = true;
    try {
        QDir().mkpath(QFileInfo(filename).absolutePath());
        saveList(projectFileList(itemList(), p), filename, {&unwritten, true});
    } catch (...) {
        const QString why = saveFailureReason();
        (*project)[Tre::outName] = oldOut;
        (*project)[Tre::savedDate] = oldSaved;
        (*project)[Tre::FlagSaved] = oldFlag;
        pri.Error.red(QStringLiteral("Error while saving the file %1!\n%2").arg(filename, why));
        warningDialog(host_.window, saveFailedWarning(filename, why));
        return false;
    }
    tellUnwrittenSums(QStringLiteral("project"), unwritten);
    selection().copyfrom(project);
    if (QTreeWidgetItem* row = tree->topLevelItem(p)) tree->setProjectItemWidget(row, *project);
    tree->setButtonLayout();
    host_.adjustItemWidgets();
    return true;
}

bool WorkspaceFiles::save_project() {
    const ::TREpar& sel = selection();
    if (!sel.get(Tre::project).isNumber()) return false;
    const QString out = sel.get(Tre::outName);
    if (out.isEmpty()) return saveas_project();
    if (sel.get(Tre::FlagRunnable) && sel.get(Tre::FlagQueue)) {
        auto saved = std::make_shared<bool>(false);
        host_.pauseQuestion(QStringLiteral("saving the selected project"),
                      [this, out, saved] { *saved = save_current_project(out); }, host_.queueRunning());
        return *saved;
    }
    return save_current_project(out);
}

bool WorkspaceFiles::saveas_project() {
    if (!selection().get(Tre::project).isNumber()) return false;
    auto saved = std::make_shared<bool>(false);
    auto task = [this, saved] {
        *saved = !saveas_current_structure(
                      QStringLiteral("project"), outExt::proj,
                      [this](const QString& f) { return save_current_project(f); }, selection())
                      .isEmpty();
    };
    const ::TREpar& sel = selection();
    if (sel.get(Tre::FlagRunnable) && sel.get(Tre::FlagQueue))
        host_.pauseQuestion(QStringLiteral("saving the selected project"), task, false);
    else task();
    return *saved;
}

void WorkspaceFiles::open_project() {
    const QString filename = fileDialogs_.openFile(host_.window, QStringLiteral("Select a Fluxa project file"), QString(),
                                                  QStringLiteral("*") + outExt::proj);
    if (filename.isEmpty()) return;
    QStringList mendedNames, mendedValues;
    LoadedList loaded = loadList(filename, &mendedNames, &mendedValues);
    const QString moved = loaded.list ? repointMovedList(loaded, filename, savedFolderOfProject(*loaded.list),
                                                         QFileInfo(filename).absolutePath(), &mendedNames,
                                                         &mendedValues)
                                      : QString();
    if (!loaded.error.isEmpty()) {
        pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        warningDialog(host_.window, QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
    }
    if (!loaded.list) return;
    Value& store = itemList();
    const QString fault = projectFileProblem(*loaded.list, store.size());
    if (!fault.isEmpty()) {
        const QString name = projectFileName(*loaded.list);
        pri.Error.red(QStringLiteral("Error while retrieving the project from the file: %1\n%2").arg(filename, fault));
        warningDialog(host_.window, QStringLiteral("Error while retrieving the project %1from the file: %2\n%3")
                                .arg(name.isEmpty() ? QString() : QLatin1Char('"') + name + QStringLiteral("\" "),
                                     filename, fault));
        return;
    }
    ProjectTree* tree = host_.explorer->projectTree;
    Snapshot before(*this);
    const int n = tree->projectCount();
    QStringList mended;
    try {
        Value values(Value::List{});
        for (const Value& entry : loaded.list->list())
            values.append(entry);
        insert_at_depth(store, 1, Value(n), values);
        tree->storedProject(n)->set(Tre::project, n);
        // Saved where it was opened, whatever file it names.
        tree->storedProject(n)->set(Tre::outName, filename);
        // Before the readdressing, which links again what the steps list.
        mended = mendProject(store, n, !mendedNames.isEmpty() || !mendedValues.isEmpty() || !moved.isEmpty());
        // Every address inside names the new row.
        tree->readdressProjects(n);
        host_.checkProcesses();
        modifyWorkspace();
        QTreeWidgetItem* item = tree->createProjectItem(n, false);
        {
            const QSignalBlocker block(tree);
            tree->setCurrentItem(item);
        }
        tree->tree_item_selection();
        if (testSeams::projectTaken) testSeams::projectTaken();
        host_.adjustItemWidgets();
        // Taken only if the project, as the window saves it, opens again.
        if (const QString again = projectRereadProblem(store, n); !again.isEmpty())
            throw std::invalid_argument(again.toStdString());
    } catch (...) {
        const QString error = exceptionMessage();
        before.putBack(*this);
        pri.Error.red(QStringLiteral("Error while retrieving the project from the file: %1\n%2").arg(filename, error));
        warningDialog(host_.window, QStringLiteral("Error while retrieving the project \"%1\" from the file: %2\n%3")
                                .arg(projectFileName(*loaded.list), filename, error));
        return;
    }
    host_.adjustWorkspaceHeader();
    host_.setButtonRunVisible();
    tellMovedList(host_.window, moved);
    tellLinksMended(filename, mended);
    tellNamesMended(host_.window, filename, mendedNames);
    tellValuesMended(host_.window, filename, mendedValues);
}
