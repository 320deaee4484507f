#pragma once
// The one place where the main window meets the project explorer: the form
// builds `ExplorerSlot` (the panel on the left) and `StartingPageSlot` (the
// three pages of the work area), and the window reaches the workspace store
// and the selection record through WindowExplorer only.
//
// Until the explorer panel is in the build, a plain stand-in shows the two
// trees' frames and holds the store; the pages list their entries.

#include "core/TabTools.h"
#include "core/workspaceRecords.h"

#include <QMap>
#include <QWidget>

#include <functional>

class QLabel;
class QTreeWidget;
class QVBoxLayout;

// What the window needs of whatever explorer the form holds.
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

class ExplorerPlaceholder : public QWidget, public WindowExplorer {
    Q_OBJECT
public:
    explicit ExplorerPlaceholder(QWidget* parent = nullptr);

    Value& workspaceStore() override { return itemList; }
    TREpar& selection() override { return TREpar_; }
    void refreshFromStore() override;

    Value itemList;
    QTreeWidget* projectTree = nullptr;
    QTreeWidget* processTree = nullptr;

private:
    TREpar TREpar_;
};

using ExplorerSlot = ExplorerPlaceholder;

// A starting page: a bold title over a rounded frame with one row per entry
// (icon button, bold name, caption). A click on a row's icon runs the
// action of its key, looked up at the click.
class StartingPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString key, name, caption, icon;
    };
    static constexpr int ICON_SIZE = 65;
    static constexpr int LAYOUT_SPACING = 20;
    static constexpr int NAME_LABEL_HEIGHT = 32;
    int ITEM_HEIGHT = 100;

    explicit StartingPagePlaceholder(QWidget* parent = nullptr);

    QLabel* title = nullptr;
    QMap<QString, QWidget*> items;
    QMap<QString, std::function<void()>> actions;

    void setupPage(const QList<Entry>& table);
    void setFontPixelSize(int size);

private:
    QVBoxLayout* main_layout = nullptr;
};

using StartingPageSlot = StartingPagePlaceholder;
