/*
 * Moves whole table rows by drag and drop and applies the same re-ordering to the nested list that
 * mirrors them. A drag passes through beginRowDrag, which widens the selection to full rows, then
 * dropRows, which moves the cells, then the lists, and finally emits the signals; endDrag clears
 * the drag state on every way out. Cut, copy and paste of the lists go through a clipboard shared
 * per class. Handlers that may run foreign callbacks are wrapped in guardedHandler. The image
 * table adds three columns and an information label that follows the current row.
 */
#include "calibration/FluxaTable.h"

#include "core/Fluxa_pypacks.h"
#include "core/listLib.h"
#include "gui/gFluxa_Tab_p.h"
#include "gui/oneLineNameEdit.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

const QString kScrollBarStyle = QStringLiteral(
    "QScrollBar:vertical { width: 15px; margin: 0px 3px 0px 3px; background: transparent; "
    "border: 1px solid transparent; border-radius: 4px; }"
    "QScrollBar::handle:vertical { background: rgba(180, 180, 180, 180); border-radius: 4px; min-height: 30px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; background: none; height: 0px; }");

} // namespace

FluxaTable::FluxaTable(QWidget* parent, int listDim_, int listDepth_)
    : QTableWidget(parent), listDim(listDim_), listDepth(listDepth_) {
    itemList = create_empty_list_of_dimension(listDim);
    tableSignals = new ImageTable_signals(this);
    verticalScrollBarVal = verticalScrollBar()->value();
    cursor_pos = QCursor::pos();
    pen = QPen(QColor(127, 227, 255), 3, Qt::SolidLine);
    verticalScrollBar()->setStyleSheet(kScrollBarStyle);
    setItemDelegate(new WholeCharactersDelegate(this));
    setupRowBehaviour();
}

// Tables of the same class share one clipboard, so entries copied in one can be pasted in another.
// The first access for a class creates an empty one.
FluxaTable::Clipboard& FluxaTable::clipboard() const {
    static QHash<QByteArray, Clipboard> byClass;
    return byClass[QByteArray(metaObject()->className())];
}

void FluxaTable::setupRowBehaviour() {
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    // With overwriting off, a drop goes between rows instead of replacing the cells under the
    // pointer.
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    setSortingEnabled(false);
    setAutoScroll(true);
}

// ================================================================ geometry

QRect FluxaTable::visualRowRect(int row) const {
    QRect rect;
    for (int c = 0; c < columnCount(); ++c) {
        const QTableWidgetItem* cell = item(row, c);
        if (!cell) continue;
        QRect r = visualItemRect(cell);
        if (c == 0) r.setLeft(r.left() + margin_rect);
        rect = rect.isNull() ? r : rect.united(r);
    }
    return rect;
}

QRect FluxaTable::visualRowRect(const QTableWidgetItem* cell) const {
    return cell && cell->tableWidget() == this ? visualRowRect(cell->row()) : QRect();
}

QAbstractItemView::DropIndicatorPosition FluxaTable::dropPositionAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return QAbstractItemView::OnViewport;
    const QRect rect = visualRect(index);
    // The band the view itself gives to "above" and "below".
    const int margin = std::clamp(qRound(rect.height() / 5.5), 2, 12);
    if (pos.y() - rect.top() < margin) return QAbstractItemView::AboveItem;
    if (rect.bottom() - pos.y() < margin) return QAbstractItemView::BelowItem;
    return QAbstractItemView::OnItem;
}

void FluxaTable::drawDropIndicatorLine(int y, int x, int /*height*/, int width, int sign) {
    QPainter p(viewport());
    p.setPen(pen);
    p.drawLine(0, y, viewport()->width(), y);
    // The sign turns the two arrows. With -1 the tip lies 5 pixels below the line and the shaft
    // runs further down, so the arrow points up at a line on the row's top edge; with 1 all is
    // mirrored for the bottom edge. Either way the arrows are drawn on the hovered row's side of
    // the line.
    const int s = 5 * sign;
    const int tipY = y - 5 * sign;
    for (const int a : {x, x + width - 2 * std::abs(s)}) {
        p.drawLine(a, tipY, a, tipY - 3 * s);
        p.drawLine(a, tipY, a - s, tipY - s);
        p.drawLine(a, tipY, a + s, tipY - s);
    }
}

// ================================================================ moving rows

std::pair<QList<QTableWidgetItem*>, int> FluxaTable::move_rows_to(QList<int> rows, int target) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The texts are saved first because removeRow deletes the items. Only texts are carried over,
    // and pointers to the old cells are invalid afterwards.
    QList<QStringList> texts;
    for (const int r : rows) {
        QStringList row;
        for (int c = 0; c < columnCount(); ++c) row << (item(r, c) ? item(r, c)->text() : QString());
        texts << row;
    }
    int removedAbove = 0;
    // Removing from the bottom up keeps the remaining row numbers valid.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it < target) ++removedAbove;
        removeRow(*it);
    }
    // Each removed row above the target moves it up by one. Moving rows 1 and 3 to target 5 in a
    // table of six gives 5 - 2 = 3, so A B C D E F becomes A C E B D F.
    target = std::clamp(target - removedAbove, 0, rowCount());
    QList<QTableWidgetItem*> cells;
    for (int k = 0; k < texts.size(); ++k) {
        insertRow(target + k);
        for (int c = 0; c < columnCount(); ++c) {
            auto* cell = new QTableWidgetItem(texts[k].value(c));
            setItem(target + k, c, cell);
            cells << cell;
        }
    }
    return {cells, target};
}

void FluxaTable::setSelectedQuickly(const QList<int>& rows, bool select) {
    clearSelection();
    if (!select) return;
    // The rows are gathered into one selection and applied in a single call, so the selection
    // model changes once rather than per cell. Rows outside the table are skipped.
    QItemSelection selection;
    const int last = std::max(0, columnCount() - 1);
    for (const int r : rows)
        if (r >= 0 && r < rowCount())
            selection.merge(QItemSelection(model()->index(r, 0), model()->index(r, last)), QItemSelectionModel::Select);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// ================================================================ list side

void FluxaTable::dropLists(const QList<QTableWidgetItem*>& items, const QList<int>& indexes) {
    if (itemList.size() == 0 || indexes.isEmpty() || items.isEmpty()) return;
    std::vector<int> old(indexes.begin(), indexes.end());
    std::sort(old.begin(), old.end());
    old.erase(std::unique(old.begin(), old.end()), old.end());
    // The new cells already stand at their final place, so their first row is the insertion index
    // for lists from which the old entries have been taken. This is why the rows have to be moved
    // first.
    const int first = items.first()->row();
    // Indexes beyond a list are skipped for that list.
    Value moved = pop_at_depth(itemList, listDepth, old);
    insert_at_depth(itemList, listDepth, Value(first), moved);
}

// The indexes must be distinct, since nimg is lowered by their number. Deleted entries go to a
// store of their own, so a deletion leaves the entries of an earlier cut or copy untouched.
void FluxaTable::cutLists(const QList<int>& indexes, bool deleted) {
    if (indexes.isEmpty()) return;
    Clipboard& c = clipboard();
    Value taken = pop_at_depth(itemList, listDepth, std::vector<int>(indexes.begin(), indexes.end()));
    if (deleted) {
        c.deleted_itemList = std::move(taken);
    } else {
        c.cutted_itemList = std::move(taken);
        FlagCutted = true;
    }
    nimg -= int(indexes.size());
}

void FluxaTable::deleteLists(const QList<int>& indexes) { cutLists(indexes, true); }

void FluxaTable::copyLists(const QList<int>& indexes) {
    Value::List idx;
    for (const int i : indexes) idx.emplace_back(i);
    clipboard().cutted_itemList = copy_at_depth(itemList, listDepth, Value(std::move(idx)));
    // Tells pasteLists to keep the store filled, so that copied entries can be pasted repeatedly.
    FlagCutted = false;
}

void FluxaTable::pasteLists(int index, bool deleted) {
    Clipboard& c = clipboard();
    Value& store = deleted ? c.deleted_itemList : c.cutted_itemList;
    insert_at_depth(itemList, listDepth, Value(index), store);
    // The number of entries is measured before the store is emptied below.
    nimg += measure_depth_length(store, listDepth);
    // Cut entries can be pasted only once: the store and the row list are emptied and the flag is
    // dropped.
    if (FlagCutted) {
        c.cutted_itemList = Value(Value::List{});
        c.cutted_items.clear();
        FlagCutted = false;
    } else {
        // The next paste inserts fresh copies.
        store = deep_duplicate(store);
    }
}

void FluxaTable::cleanLists() { itemList = create_empty_list_of_dimension(listDim); }

// ================================================================ mouse and drag

void FluxaTable::mousePressEvent(QMouseEvent* event) {
    TABpar::FlagSettingPar = true;
    // Taken before the base class handles the press, which may already change the current item;
    // mouseReleaseEvent compares against it.
    itemUponPressing = currentItem();
    cursor_pos = QCursor::pos();
    QTableWidget::mousePressEvent(event);
}

void FluxaTable::mouseReleaseEvent(QMouseEvent* event) {
    TABpar::FlagSettingPar = false;
    // The base class has already emitted this signal during the press, while FlagSettingPar was
    // set. It is repeated here with the flag cleared; both arguments are the new item, so slots
    // cannot learn the previous one from it.
    if (QTableWidgetItem* current = currentItem(); current != itemUponPressing)
        emit currentItemChanged(current, current);
    QTableWidget::mouseReleaseEvent(event);
}

void FluxaTable::beginRowDrag() {
    TABpar::FlagSettingPar = true;
    // Single cells can be selected, so the rows they touch are collected and selected in full
    // before the dragged items are recorded.
    QList<int> rows;
    for (const QTableWidgetItem* cell : selectedItems())
        if (!rows.contains(cell->row())) rows << cell->row();
    setSelectedQuickly(rows, true);
    dragged_items = selectedItems();
    dragged_indexes = selectedIndexes();
    // Kept so that a refused drop can undo the scrolling done during the drag.
    verticalScrollBarVal = verticalScrollBar()->value();
}

void FluxaTable::dragEnterEvent(QDragEnterEvent* event) {
    beginRowDrag();
    QTableWidget::dragEnterEvent(event);
}

void FluxaTable::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    hovered_item = itemAt(pos);
    drop_indicator_pos = dropPositionAt(pos);
    QTableWidget::dragMoveEvent(event);
    // The indicator line is painted by paintEvent, so the viewport has to be redrawn as the
    // pointer moves.
    viewport()->update();
}

void FluxaTable::dragLeaveEvent(QDragLeaveEvent* event) {
    hovered_item = nullptr;
    QTableWidget::dragLeaveEvent(event);
    viewport()->update();
}

void FluxaTable::endDrag() {
    // The stored pointers must not outlive the drag, because move_rows_to deletes the cells they
    // point to.
    dragged_items.clear();
    dragged_indexes.clear();
    hovered_item = nullptr;
    TABpar::FlagSettingPar = false;
    viewport()->update();
}

void FluxaTable::startDrag(Qt::DropActions supportedActions) {
    // The base call returns only when the drag has ended, so the clean-up below also follows a
    // drop that dropRows has already finished; running it twice does no harm.
    QTableWidget::startDrag(supportedActions);
    // Also when the drag was dropped elsewhere or cancelled.
    endDrag();
}

bool FluxaTable::dropRows(const QPoint& pos) {
    bool moved = false;
    tabDetail::guardedHandler(this, "drop", [&] {
        QTableWidgetItem* hovered = itemAt(pos);
        const QAbstractItemView::DropIndicatorPosition position = dropPositionAt(pos);
        // Only a drop between rows moves anything. On the middle of a row or on empty space, the
        // scroll position and the pointer go back to where they were.
        if (position == QAbstractItemView::OnItem || !hovered || dragged_items.isEmpty()) {
            verticalScrollBar()->setValue(verticalScrollBarVal);
            QCursor::setPos(cursor_pos);
            return;
        }
        // Below row 4 and above row 5 both give target 5.
        const int target = hovered->row() + (position == QAbstractItemView::BelowItem ? 1 : 0);
        QList<int> sources;
        for (const QTableWidgetItem* cell : std::as_const(dragged_items))
            if (!sources.contains(cell->row())) sources << cell->row();
        const auto [cells, first] = move_rows_to(sources, target);
        // Must follow move_rows_to and use the old row numbers: the lists still have the old
        // order, while the cells give the new position.
        dropLists(cells, sources);
        QItemSelection selection;
        for (int r = first; r < first + int(sources.size()); ++r)
            for (int c = columnCount() - 1; c >= 0; --c) selection.select(model()->index(r, c), model()->index(r, c));
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        moved = true;
    });
    endDrag();
    // Emitted after endDrag, so slots run with FlagSettingPar cleared. updateLists comes last and
    // only after a real move, when the rows and itemList agree again.
    emit itemSelectionChanged();
    if (moved) emit tableSignals->updateLists();
    return moved;
}

void FluxaTable::dropEvent(QDropEvent* event) {
    if (dropRows(event->position().toPoint())) {
        // The rows have moved here: the drag source must not remove them.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ================================================================ painting and keys

void FluxaTable::paintEvent(QPaintEvent* event) {
    // The cells are painted first, so that the indicator lies on top of them.
    QTableWidget::paintEvent(event);
    if (!hovered_item || dragged_items.isEmpty()) return;
    const QRect rect = visualRowRect(hovered_item);
    if (rect.isNull()) return;
    if (drop_indicator_pos == QAbstractItemView::AboveItem)
        drawDropIndicatorLine(rect.top(), rect.left(), rect.height(), rect.width(), -1);
    else if (drop_indicator_pos == QAbstractItemView::BelowItem)
        drawDropIndicatorLine(rect.bottom(), rect.left(), rect.height(), rect.width(), 1);
}

void FluxaTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        tabDetail::guardedHandler(this, "Return", [&] { addfuncreturn.run(); });
    QTableWidget::keyPressEvent(event);
    QTableWidgetItem* current = currentItem();
    // Takes the focus back to the table unless the current cell has a persistent editor open,
    // which would otherwise lose it while typing.
    if (!current || !isPersistentEditorOpen(current)) setFocus();
}

void FluxaTable::contextMenuEvent(QContextMenuEvent* event) {
    if (!contextMenuHandler) {
        // The right-button press has set this flag; with no menu to open it is cleared here.
        TABpar::FlagSettingPar = false;
        return;
    }
    tabDetail::guardedHandler(this, "context menu", [&] { contextMenuHandler(this, event); });
}

// ================================================================ image table

ImageTable::ImageTable(QWidget* parent, int listDim_, int listDepth_) : FluxaTable(parent, listDim_, listDepth_) {
    setColumnCount(3);
    setHorizontalHeaderLabels(
        {QStringLiteral("Image filename"), QStringLiteral("Plane parameters"), QStringLiteral("Info")});
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    show();
}

// Breaks a tip that is too wide into two lines and puts extra on a line of its own. At 10 pixels
// per character and width 50, k stops at 5: the first line takes 4 characters and the second at
// most k + 1 = 6. A tip that already has a break is left as it is.
QString ImageTable::infoText(const QString& tip, const QString& extra, const QFontMetrics& fm, int width) {
    QString text = tip;
    if (!tip.contains(QStringLiteral("<br>")) && fm.horizontalAdvance(tip) > width) {
        int k = 0;
        while (k < tip.size() && fm.horizontalAdvance(tip.left(k)) < width) ++k;
        text = tip.left(std::max(0, k - 1)) + QStringLiteral("<br>") + tip.mid(std::max(0, k - 1), k + 1);
    }
    if (!extra.isEmpty()) text += QStringLiteral("<br>") + extra;
    return text;
}

void ImageTable::resizeInfoLabel() {
    if (!InfoLabel) return;
    // While the first added widget has the focus, the label is left alone.
    if (!addwid.isEmpty() && addwid.first() && addwid.first()->hasFocus()) return;
    QTableWidgetItem* current = currentItem();
    if (!current) {
        InfoLabel->hide();
        InfoLabel->setText(QString());
        return;
    }
    InfoLabel->show();
    // value gives an empty text for a row without an entry, and infoText then adds no extra line.
    const QString extra = RowInfo.isEmpty() ? QString() : RowInfo.value(current->row());
    InfoLabel->setText(infoText(current->toolTip(), extra, InfoLabel->fontMetrics(), InfoLabel->width()));
}

void ImageTable::focusOutEvent(QFocusEvent* event) {
    FluxaTable::focusOutEvent(event);
    tabDetail::guardedHandler(this, "focus out", [&] { addfuncout.run(); });
}

void ImageTable::resizeEvent(QResizeEvent* event) {
    FluxaTable::resizeEvent(event);
    // The line break depends on the label's width, so the text is worked out again after a resize.
    resizeInfoLabel();
}
