#pragma once
// Workspace and project files: the File menu, the project and process bars'
// file commands, the modified marks, the last-workspace file and its lock,
// and the save questions of the quit.

#include "app/ExplorerSlot.h"
#include "app/FileDialogs.h"
#include "app/LastWorkspaceLock.h"
#include "core/Saving_tools.h"
#include "core/workspaceRecords.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class EditableLabel;
class QWidget;
struct StartedRun;

class WorkspaceFiles : public QObject {
    Q_OBJECT
public:
    // What the file operations use of the window they serve.
    struct Host {
        // Parent of the dialogs and boxes.
        QWidget* window = nullptr;
        // The trees, the workspace store and the selection record.
        ExplorerSlot* explorer = nullptr;
        // The editable workspace title of the header.
        EditableLabel* title = nullptr;
        // The workspace record, written by the file operations.
        ::GFLpar* record = nullptr;
        // Asks before `task` runs and waits for a run to stop (see the
        // window's pauseQuestion); true when it ran or is pending.
        std::function<bool(const QString&, const std::function<void()>&, bool)> pauseQuestion;
        // The queue runs (or pauses); the calibration tool runs.
        std::function<bool()> queueRunning;
        std::function<bool()> mivraRunning;
        std::function<void()> adjustWorkspaceHeader;
        std::function<void()> adjustProjectSelection;
        std::function<void()> adjustItemWidgets;
        std::function<void()> setButtonRunVisible;
        // Marks the stored steps as adjusted or not, without validating them.
        std::function<void()> checkProcesses;
        // The window takes the record's geometry and look; the record takes
        // the window's geometry.
        std::function<void()> setGFLlayout;
        std::function<void()> updateGFLparGeometry;
        // The release state read from a workspace is told.
        std::function<void()> printOutDated;
        // Paused steps of the last workspace, as it is read, take what their
        // own files stored later (a crash before it was written).
        std::function<void()> takeLaterStores;
    };

    // Takes the last-workspace lock and installs the file commands of the
    // project tree, the process list and the workspace title.
    explicit WorkspaceFiles(Host host);
    ~WorkspaceFiles() override;

    // The File menu entries reach these by name (actionNew -> menu_new_action).
    Q_INVOKABLE void menu_new_action();
    Q_INVOKABLE void menu_open_action();
    Q_INVOKABLE bool menu_save_action();
    Q_INVOKABLE bool menu_saveas_action();
    Q_INVOKABLE void menu_close_action();
    Q_INVOKABLE void new_workspace_debug();
    void new_workspace();
    void close_workspace();
    bool save_last_workspace();
    // At quit: writes the last workspace; when that fails the user is told
    // and may stay (false: the quit is cancelled).
    bool saveLastWorkspaceBeforeQuit();
    bool save_current_workspace(const QString& filename, bool FlagAdjustHeader = true);
    bool saveas_current_workspace();
    // Reads a workspace file (asks for one when `filename` is empty); true
    // when it became the workspace. A file that cannot be used leaves the
    // workspace as it was.
    bool open_workspace(const QString& filename = {}, bool FlagSetGeometry = false);
    // Asks for a file name of the `name` kind ending in `ext`, then saves
    // through `save` unless !FlagSave. The name, or empty when cancelled or
    // when the save failed.
    QString saveas_current_structure(const QString& name, const QString& ext,
                                     const std::function<bool(const QString&)>& save, const ::TABpar& record,
                                     bool FlagSave = true);
    void open_project();
    bool save_project();
    bool saveas_project();
    bool save_current_project(const QString& filename);
    void close_project();
    void clean_projects();
    void delete_process();
    void clean_processes();
    void modifyWorkspace();
    void updateWorkspaceTitle();
    // The workspace's own file: empty when it has none or only the
    // last-workspace file.
    QString workspaceFile() const;
    static bool isLastWorkspaceFile(const QString& filename);
    // The folder of the file project `p` belongs to: its own project file,
    // else the workspace's; empty when it has neither.
    QString placeOf(int p) const;
    // Asked at quit by a window that does not keep the last workspace, or
    // whose last workspace another window wrote after this one read it
    // (Replace, or Ok to keep that file); false cancels the quit.
    bool offerToSaveBeforeQuit();
    // From a quit on a signal on: failures are printed, never asked about
    // or told in a box (nobody may be there to answer).
    void setQuiet() { quiet_ = true; }
    // Asked before a run by a window that does not keep the last workspace
    // and whose workspace has no file of its own; false: no run.
    bool offerToSaveBeforeRun();
    // A run stored the step at `ind` (finished or paused): its project and
    // the workspace are unsaved.
    void markStepStored(const Value& ind);
    // After a run's store: the last workspace written as the window holds
    // it, so that a crash before the quit costs no stored step. Failures are
    // printed only: the run tells the store's own, and the quit writes the
    // file again.
    void keepLastWorkspaceState();
    // Notes a step's first start beside the last workspace, while this
    // window keeps it (startedRuns); the next write of it forgets them.
    void noteStartedRun(const StartedRun& started);
    // Whether this window holds the last-workspace file now.
    bool keepsLastWorkspace() const;
    // Keeps the last-workspace file when it can: takes it once the window
    // that held it has quit (told on the console); with FlagPrint the
    // console says whether it is written. Whether this window keeps it.
    bool takeLastWorkspace(bool FlagPrint = false);
    // Writes the workspace file; the reason when it failed (no box), with
    // the workspace's name, file and saved state as before. Sums files it
    // could not write are told (tellUnwrittenSums), or only printed and
    // handed to `untold` when given, and the save holds.
    QString writeWorkspace(const QString& filename, std::vector<UnwrittenSums>* untold = nullptr);

    // Dialogs of the file operations (tests replace them).
    FileDialogs& fileDialogs() { return fileDialogs_; }
    // Held by one running window at a time: only it writes the last workspace.
    const LastWorkspaceLock* lastWorkspaceLock() const { return lastWorkspaceLock_.get(); }

private:
    void installHooks();
    // The list a workspace file holds (the workspace record, the selection
    // and the store), lent to `use`.
    void withWorkspaceList(const std::function<void(const Value&)>& use);
    bool offerToSave(const QString& task);
    // The quit keeps the last workspace that another window wrote after this
    // one read it (said on the console), unless the user chose to replace it.
    bool keepsNewerLastWorkspace();
    static QString newerLastWorkspaceText();
    // True when the user chose to write this window's workspace over it.
    bool askToReplaceNewerLastWorkspace();
    // An unsaved workspace that the last workspace will not keep (`why`) is
    // offered a save of its own; false cancels the quit.
    bool offerToSaveUnkept(const QString& why);
    bool saveWorkspaceNow();
    void runAfterOfferToSave(const QString& task, const std::function<void()>& operation);
    void resetWorkspaceRecord();
    // A workspace file that could not be read or shown: printed and told;
    // the last-workspace file is set aside. `list` is what the file gave
    // (null: nothing, which the loading warning has told).
    void tellRetrievalFailed(const QString& filename, const Value* list, const QString& why);
    // Mends project `p` of a store just read (mendLinks); a mended project
    // (its links, or names the reader mended) is unsaved, so that the next
    // save keeps the mend. The links' lines to tell.
    static QStringList mendProject(Value& store, int p, bool namesMended = false);
    // The workspace just read from `opened` is saved there, whatever file it
    // names; when it names another one (a copy of its folder was opened), its
    // projects saved beside that file are saved beside `opened`.
    void saveWhereOpened(const QString& opened);
    // Links of a file mended on reading (mendLinks): printed and told once.
    void tellLinksMended(const QString& filename, const QStringList& mended);
    // A saved `what` (workspace, project) whose steps' sums files could not
    // be written: printed, and told in one box naming the steps and folders
    // not told before in this session.
    void tellUnwrittenSums(const QString& what, const std::vector<UnwrittenSums>& unwritten);
    // What tellUnwrittenSums tells: printed whole; the box's text, empty
    // when every step and folder was told before in this session.
    QString unwrittenSumsText(const QString& what, const std::vector<UnwrittenSums>& unwritten);
    // The quit's box on them: OK (Enter, Escape) keeps the window open,
    // "Quit anyway" quits. True when the quit goes on.
    bool quitDespiteUnwrittenSums(const std::vector<UnwrittenSums>& unwritten);
    // The store, the workspace record and the selection record as they were
    // before a retrieval, put back when it fails.
    class Snapshot {
    public:
        // The store as it is now, or its levels as `store` holds them (a
        // retrieval that takes the store's place and keeps the former one).
        explicit Snapshot(const WorkspaceFiles& files);
        Snapshot(const WorkspaceFiles& files, Value store);
        // Puts them back and shows them again; a failure to show is only
        // printed, so that the caller's box still tells why it failed.
        void putBack(WorkspaceFiles& files);

    private:
        Value store_;
        std::unique_ptr<::TABpar> workspace_;
        std::unique_ptr<::TABpar> selection_;
    };
    ::GFLpar& record() const { return *host_.record; }
    Value& itemList() const { return host_.explorer->workspaceStore(); }
    ::TREpar& selection() const { return host_.explorer->selection(); }

    Host host_;
    FileDialogs fileDialogs_ = FileDialogs::standard();
    std::unique_ptr<LastWorkspaceLock> lastWorkspaceLock_;
    QSet<QString> toldSums_;
    bool quiet_ = false;
};
