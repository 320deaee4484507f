#pragma once
// Table whose whole rows the user reorders by drag and drop, keeping one
// level (`listDepth`) of a nested list (`itemList`) in step with the rows, so
// that parallel lists (names, parameters, flags) move with them. The table
// draws its own drop indicator and refuses drops onto a cell; its class keeps
// clipboards of list entries shared by its instances.
//
// ImageTable is the target-image table of the calibration tool's input tab:
// file name, plane parameters and info columns, and an info label showing the
// tooltip of the current cell.

#include "core/TabTools.h"
#include "core/Value.h"
#include "gui/HookMap.h"

#include <QList>
#include <QModelIndexList>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>

class QLabel;

class ImageTable_signals : public QObject {
    Q_OBJECT
public:
    explicit ImageTable_signals(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void updateLists(); // an accepted drop reordered the rows and the lists
    // Declared for owners that pace row creation; the table never emits them.
    void updateTree();
    void createdItems(int i, const QList<QTableWidgetItem*>& items, bool FlagSelect, const QVariantList& selection);
};

class FluxaTable : public QTableWidget {
    Q_OBJECT
public:
    // The clipboards of one table class, shared by its instances.
    struct Clipboard {
        Value cutted_itemList{Value::List{}};
        Value deleted_itemList{Value::List{}};
        QList<QTableWidgetItem*> cutted_items;
        QList<QTableWidgetItem*> deleted_items;
    };
    static inline int margin_rect = 10;

    explicit FluxaTable(QWidget* parent = nullptr, int listDim = 1, int listDepth = 0);

    int listDim;
    int listDepth;
    Value itemList;
    int nimg = 0;
    bool FlagCutted = false;
    ImageTable_signals* tableSignals = nullptr; // the signal object ("signals" is a Qt keyword)
    HookMap<void()> addfuncreturn;
    QList<QTableWidgetItem*> dragged_items;
    QModelIndexList dragged_indexes;
    QTableWidgetItem* hovered_item = nullptr;
    QAbstractItemView::DropIndicatorPosition drop_indicator_pos = QAbstractItemView::OnViewport;
    int verticalScrollBarVal = 0;
    QPoint cursor_pos;
    QTableWidgetItem* itemUponPressing = nullptr;
    QPen pen;
    // The owner's context menu; the table has none of its own.
    std::function<void(FluxaTable* table, QContextMenuEvent* event)> contextMenuHandler;

    Clipboard& clipboard() const;

    void setupRowBehaviour();
    // Union of the row's cells; column 0 narrowed by margin_rect at its left.
    QRect visualRowRect(int row) const;
    QRect visualRowRect(const QTableWidgetItem* item) const;
    void drawDropIndicatorLine(int y, int x, int height, int width, int sign);
    // Where a drop at `pos` (viewport coordinates) would go.
    QAbstractItemView::DropIndicatorPosition dropPositionAt(const QPoint& pos) const;
    // Moves whole rows (plain texts only) so that they start at `target`;
    // returns the new cells and the new first row.
    std::pair<QList<QTableWidgetItem*>, int> move_rows_to(QList<int> rows, int target);
    void setSelectedQuickly(const QList<int>& rows, bool select);
    // The two halves of a row drag that the drag events run: the dragged
    // rows selected whole, and the drop at `pos` (viewport coordinates),
    // refused onto a cell or the empty area. True when rows moved.
    void beginRowDrag();
    bool dropRows(const QPoint& pos);

    // List side of the edits, at listDepth of every branch of itemList.
    void dropLists(const QList<QTableWidgetItem*>& items, const QList<int>& indexes);
    void cutLists(const QList<int>& indexes, bool deleted = false);
    void deleteLists(const QList<int>& indexes);
    void copyLists(const QList<int>& indexes);
    void pasteLists(int index, bool deleted = false);
    void cleanLists();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Forgets the drag and lowers the process-wide setting guard.
    void endDrag();
};

class ImageTable : public FluxaTable {
    Q_OBJECT
public:
    explicit ImageTable(QWidget* parent = nullptr, int listDim = 2, int listDepth = 1);

    QPointer<QLabel> InfoLabel;
    QPointer<QWidget> DeleteButton;
    QStringList RowInfo;
    QList<QPointer<QWidget>> addwid;
    HookMap<void()> addfuncout;

    void resizeInfoLabel();
    // The label text for a tooltip, an extra text and a label width.
    static QString infoText(const QString& tip, const QString& extra, const QFontMetrics& fm, int width);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
