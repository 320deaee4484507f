#pragma once
// The one place where the main window meets the project explorer: the form
// builds `ExplorerSlot` (the panel on the left) and `StartingPageSlot` (the
// three pages of the work area); the window reaches the workspace store and
// the selection record through WindowExplorer.

#include "core/workspaceRecords.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/StartingPage.h"

// What the window needs of the explorer beyond its own interface.
class WindowExplorer {
public:
    virtual ~WindowExplorer() = default;
    // The workspace store: level 0 projects, level 1 processes, then one
    // level per tab (see explorer/ProcessStore.h).
    virtual Value& workspaceStore() = 0;
    // The selection record shared by the trees and the window.
    virtual TREpar& selection() = 0;
    // Rebuilds the rows from the store (after a workspace is opened).
    virtual void refreshFromStore() = 0;
};

class ExplorerPanel : public Fluxa_Explorer, public WindowExplorer {
    Q_OBJECT
public:
    explicit ExplorerPanel(QWidget* parent = nullptr) : Fluxa_Explorer(parent) {}
    Value& workspaceStore() override { return store(); }
    TREpar& selection() override { return TRE(); }
    void refreshFromStore() override;
};
using ExplorerSlot = ExplorerPanel;

// The form builds its pages empty; the window fills them.
class StartingPageSlot : public StartingPage {
    Q_OBJECT
public:
    explicit StartingPageSlot(QWidget* parent = nullptr) : StartingPage({}, {}, {}, parent) {}
};
