#pragma once
// What keeps the window around the explorer in line with the workspace
// store and the selection: modified marks, the workspace and title headers,
// the File menu, the page of the work area, the queue switches and Run.

#include "core/Value.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class EditableLabel;
class ExplorerPanel;
class QAction;
class QPushButton;
class QWidget;
class ResizingLabel;
class TabAreaWidget;

class ExplorerSync : public QObject {
public:
    // What the synchronisation uses of the window it runs in.
    struct Host {
        // Named in the error report of a handler that failed.
        QWidget* window = nullptr;
        // The trees, the workspace store and the selection record.
        ExplorerPanel* explorer = nullptr;
        ::GFLpar* workspace = nullptr;
        // The workspace header.
        EditableLabel* workspaceTitle = nullptr;
        ResizingLabel* workspaceSubtitle = nullptr;
        QPushButton* workspaceIcon = nullptr;
        // The File menu entries that follow the saved state.
        QAction* actionSave = nullptr;
        QAction* actionClose = nullptr;
        // The title header.
        ResizingLabel* title = nullptr;
        ResizingLabel* subtitle = nullptr;
        QPushButton* titleIcon = nullptr;
        // The pages of the work area, one shown at a time.
        QWidget* projectPage = nullptr;
        QWidget* processPage = nullptr;
        QWidget* stepPage = nullptr;
        TabAreaWidget* tabArea = nullptr;
        // The step commands' popup; hidden with the tab area.
        std::function<QWidget*()> stepCommands;
        // The window title, Run's visibility and the run state.
        std::function<void()> setTitle;
        std::function<void()> setButtonRunVisible;
        std::function<RunControl()> runControl;
    };

    explicit ExplorerSync(Host host);
    ~ExplorerSync() override;

    // The explorer's hooks and the trees' change signals lead here.
    void installSync();

    // The record whose information the title icon shows: none, the
    // selection record or the selected process or step item (a copy).
    const ::TABpar* currITEpar() const { return currITEpar_.get(); }

    // The project tree's lists changed: the workspace is modified now.
    void updateWorkspace();
    // The process list changed: the current project and the workspace are.
    void updateProjectItemWidget();
    // Workspace header, File menu and window title.
    void adjustWorkspaceHeader();
    // "Save workspace" while unsaved, "Close workspace" while the workspace
    // has a file of its own.
    void adjustMenuFile();
    // Project and process row labels, title header, project Save button;
    // `ind` defaults to the selection.
    void adjustItemWidgets(const std::optional<Value>& ind = std::nullopt);
    void adjustTitleHeader();
    // Page of the work area, headers, switches, undone step.
    void adjustProcessSelection();
    void adjustProjectSelection();
    // Queue switches of the projects and processes, and Run.
    void adjustSwitches();

private:
    ::TREpar& TREpar();
    Value& itemList();

    Host host_;
    std::unique_ptr<::TABpar> currITEpar_;
};
