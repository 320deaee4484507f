#pragma once
// Tree whose top-level rows mirror one level (`listDepth`) of a nested list
// (`itemList`) that the tree owns. Every structural edit (drag and drop,
// cut, copy, paste, delete) is applied to the rows and to that level of
// every branch of the list, so that parallel lists (records and the
// histories of every tab, image names and their existence flags per camera
// and frame) move together with the rows.
//
// The base moves rows itself only for drag and drop. For cut, copy, paste
// and delete a subclass takes out, duplicates and inserts the rows and
// calls the list operations (cutLists with the old row numbers; a paste
// inserts the clipboard rows through insertItems2List and then calls
// pasteLists). Rows in the clipboard that no tree holds are the clipboard's.

#include "core/TabTools.h"
#include "core/Value.h"
#include "gui/HookMap.h"

#include <QIcon>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QTreeWidget>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>

class ImageTree_signals : public QObject {
    Q_OBJECT
public:
    explicit ImageTree_signals(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void updateTree();   // rows were inserted
    void updateLists();  // the lists changed: the owner stores them
    void createdItems(int i, const QList<QTreeWidgetItem*>& items, bool FlagSelect, const QVariantList& selection);
    // Never emitted by the base: they pace the batch work of image trees.
    void copyCutItems();
    void pastedItems();
    void endOfTask();
    void stopWorker();
    void keep_on();
};

class FluxaTree : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(QWidget* gui MEMBER gui)
public:
    static constexpr int default_row_height = 20;
    // The marker a subclass sets while something from outside is dragged over.
    static inline const QString externalItem = QStringLiteral("externalItem");

    // The clipboard of one tree class, shared by its instances for the
    // session. The rows it lists are its own while no tree holds them (a
    // paste hands them over and empties the list): it frees them when they
    // are released, when it is cleared and when the application ends.
    struct Clipboard {
        Value cutted_itemList{Value::List{}};
        QList<QTreeWidgetItem*> cutted_items;
        QList<bool> items_expanded;
        Value deleted_itemList{Value::List{}};
        QList<QTreeWidgetItem*> deleted_items;

        Clipboard() = default;
        Clipboard(const Clipboard&) = delete;
        Clipboard& operator=(const Clipboard&) = delete;
        ~Clipboard();
        // Frees the rows of `rows` that no tree holds and empties it.
        static void releaseRows(QList<QTreeWidgetItem*>& rows);
        // Frees its rows and empties every list.
        void clear();
    };

    explicit FluxaTree(QWidget* parent = nullptr, int listDim = 1, int listDepth = 0);

    int listDim;
    int listDepth;
    Value itemList;
    int nimg = 0;
    QList<int> warns;
    QWidget* gui = nullptr;
    ImageTree_signals* treeSignals = nullptr;
    bool FlagReset = false;
    bool FlagCutted = false;
    bool FlagSetting = false;
    bool FlagSettingPar = false;
    QList<QTreeWidgetItem*> dragged_items;
    QString dragged_marker; // externalItem while something outside the tree is dragged over it
    QList<int> dragged_indexes;
    QTreeWidgetItem* hovered_item = nullptr;
    QList<QTreeWidgetItem*> expandedItems;
    int verticalScrollBarVal = 0;
    QPoint cursor_pos;
    QPen pen;
    QIcon icon_warning;
    HookMap<void()> addfuncreturn;
    std::function<void(bool)> disableTab = [](bool) {};

    // The clipboard of this tree's class (by its meta-object class name).
    Clipboard& clipboard() const;

    std::pair<QList<QTreeWidgetItem*>, QList<int>> selectedTopLevel() const;
    std::pair<QList<QTreeWidgetItem*>, QList<int>> selectTopLevel();
    QList<int> setSelectedQuickly(const QList<QTreeWidgetItem*>& items, bool flag);
    QTreeWidgetItem* duplicateItem(const QTreeWidgetItem* item, QTreeWidgetItem* parent = nullptr) const;
    virtual void resetImNumber(std::optional<int> kin = std::nullopt, std::optional<int> kfin = std::nullopt);
    virtual void spinSelection(const QVariantList& selection);

    // List side of the structural edits, at listDepth of every branch.
    virtual void dropLists(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes);
    void cutLists(const QList<int>& indexes, bool FlagDeleted = false);
    void deleteLists(const QList<int>& indexes);
    void copyLists(const QList<int>& indexes);
    void pasteLists(int ind, bool FlagDeleted = false);
    void cleanLists();

    // Where a drop at `pos` (viewport coordinates) would put the rows.
    QAbstractItemView::DropIndicatorPosition dropPositionAt(const QPoint& pos) const;

public slots:
    void insertItems2List(int i = -1, const QList<QTreeWidgetItem*>& items = {}, bool FlagSelect = false,
                          const QVariantList& selection = {}, bool FlagSignal = true);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Ends a drag: the process-wide edit guard gets this tree's own value.
    void endDrag();

private:
    // Moves the top-level rows `items` (ascending old rows) as one block so
    // that it starts before the row `before` (null: at the end).
    void moveRows(const QList<QTreeWidgetItem*>& items, QTreeWidgetItem* before);
    QTreeWidgetItem* topLevelAt(const QPoint& pos) const;
    QAbstractItemView::DropIndicatorPosition hoveredPosition_ = QAbstractItemView::OnViewport;
    // Held from drag enter to the end of the drag.
    std::optional<FlagSettingParGuard> dragGuard_;
};
