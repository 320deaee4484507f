/*
 * Keeps a tree widget's top-level rows in step with a nested list, itemList. An edit has two
 * halves: the widget side inserts or moves rows, and the list side (dropLists, cutLists,
 * pasteLists) makes the same change at depth listDepth, then renumbers. Renumbering reads the rows
 * the widget holds at that moment, so the widget side goes first. Cut, copied and deleted entries
 * wait in a clipboard shared by the trees of one class. A drag runs from dragEnterEvent, which
 * records the rows and their old indexes, through dropEvent to endDrag; a completed move is
 * announced with updateLists.
 */
#include "gui/FluxaTree.h"

#include "core/Fluxa_pypacks.h"
#include "core/TabTools.h"
#include "core/listLib.h"
#include "core/recordHelpers.h"
#include "gui/gFluxa_Tab_p.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <QCoreApplication>

#include <algorithm>
#include <map>

namespace {

const QString kTreeStyle = QStringLiteral(
    "QTreeWidget::item:selected:!active { background: rgba(0, 116, 255, 0.4); }"
    "QTreeWidget::item:selected:active { background: rgba(0, 116, 255, 0.8); }"
    "QScrollBar:vertical { width: 15px; margin: 0px 3px 0px 3px; background: transparent; "
    "border: 1px solid transparent; border-radius: 4px; }"
    "QScrollBar::handle:vertical { background: rgba(180, 180, 180, 180); border-radius: 4px; min-height: 30px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; background: none; }");

// The clipboards of the tree classes, by class name. They hold rows for the
// whole session and are freed with the application, while its GUI is still
// there for the rows' icons.
std::map<QByteArray, FluxaTree::Clipboard>& clipboards() {
    static std::map<QByteArray, FluxaTree::Clipboard> byClass;
    // The initialiser of a static local runs once, so the routine is registered at the first call
    // however often the clipboards are asked for. Clearing the map destroys each Clipboard, whose
    // destructor deletes the rows it still owns.
    [[maybe_unused]] static const bool freedAtExit = [] {
        qAddPostRoutine([] { clipboards().clear(); });
        return true;
    }();
    return byClass;
}

} // namespace

FluxaTree::Clipboard::~Clipboard() { clear(); }

// Ownership rule: a listed row is deleted just when it stands in no tree and under no parent. A
// row that was put back into a tree belongs to that tree, and deleting it here would pull it out
// of the view.
void FluxaTree::Clipboard::releaseRows(QList<QTreeWidgetItem*>& rows) {
    for (QTreeWidgetItem* row : std::as_const(rows))
        if (row && !row->treeWidget() && !row->parent()) delete row;
    rows.clear();
}

void FluxaTree::Clipboard::clear() {
    releaseRows(cutted_items);
    releaseRows(deleted_items);
    items_expanded.clear();
    cutted_itemList = Value(Value::List{});
    deleted_itemList = Value(Value::List{});
}

FluxaTree::FluxaTree(QWidget* parent, int listDim_, int listDepth_)
    : QTreeWidget(parent), listDim(listDim_), listDepth(listDepth_) {
    // listDim is the nesting of the empty list; listDepth is the level inside it at which the list
    // methods below take and insert the rows' entries.
    itemList = create_empty_list_of_dimension(listDim);
    gui = tabDetail::resolveGui(parent, this);
    treeSignals = new ImageTree_signals(this);
    connect(treeSignals, &ImageTree_signals::createdItems, this,
            [this](int i, const QList<QTreeWidgetItem*>& items, bool FlagSelect, const QVariantList& selection) {
                // Rows announced through createdItems enter the tree here, with FlagSignal left at
                // its default.
                insertItems2List(i, items, FlagSelect, selection);
            });
    verticalScrollBarVal = verticalScrollBar()->value();
    cursor_pos = QCursor::pos();
    pen = QPen(QColor(127, 227, 255), 3, Qt::SolidLine);
    icon_warning = QIcon(icons_path() + QStringLiteral("warning.png"));

    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    header()->setSectionsMovable(false);
    setDropIndicatorShown(true);
    setAutoScroll(true);
    setAlternatingRowColors(true);
    setStyleSheet(kTreeStyle);
    hide();
}

// metaObject() gives the class of the actual object, so trees of one derived class share a
// clipboard and another class gets its own. The entry is created at the first use, and references
// to it stay valid while other classes add theirs.
FluxaTree::Clipboard& FluxaTree::clipboard() const { return clipboards()[QByteArray(metaObject()->className())]; }

// ================================================================ selection

std::pair<QList<QTreeWidgetItem*>, QList<int>> FluxaTree::selectedTopLevel() const {
    // Reads the selection without changing it: selected child items are skipped. Both lists run in
    // parallel, in the order of the selection, which need not be the order of the rows.
    QList<QTreeWidgetItem*> items;
    QList<int> rows;
    for (QTreeWidgetItem* item : selectedItems())
        if (!item->parent()) {
            items << item;
            rows << indexOfTopLevelItem(item);
        }
    return {items, rows};
}

// Unlike selectedTopLevel, climbs from a selected child to its top-level row and makes those whole
// rows the new selection.
std::pair<QList<QTreeWidgetItem*>, QList<int>> FluxaTree::selectTopLevel() {
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItem* item : selectedItems()) {
        QTreeWidgetItem* top = item;
        while (top->parent())
            top = top->parent();
        // Two selected children of one row must give that row once, or its index would be moved or
        // cut twice.
        if (!items.contains(top)) items << top;
    }
    const QList<int> rows = setSelectedQuickly(items, true);
    return {items, rows};
}

// Returns the rows in the order of the items. Null items and items of another tree are skipped, so
// the result can be shorter than the input. For a child item the number is its place under its
// parent, not a top-level row. With flag false the items are ignored and the selection is emptied.
QList<int> FluxaTree::setSelectedQuickly(const QList<QTreeWidgetItem*>& items, bool flag) {
    QList<int> rows;
    if (!flag) {
        clearSelection();
        return rows;
    }
    // One merged selection of whole rows, applied in one step.
    QItemSelection selection;
    const int lastColumn = std::max(0, columnCount() - 1);
    for (QTreeWidgetItem* item : items) {
        if (!item || item->treeWidget() != this) continue;
        const QModelIndex first = indexFromItem(item, 0);
        if (!first.isValid()) continue;
        selection.merge(QItemSelection(first, indexFromItem(item, lastColumn)), QItemSelectionModel::Select);
        rows << (item->parent() ? item->parent()->indexOfChild(item) : indexOfTopLevelItem(item));
    }
    // A single call replaces the old selection, so listeners get one selection change instead of
    // one per item.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return rows;
}

// Copies texts, alignments, icons and the user data of column 0, then the children recursively;
// data under other roles or columns is not carried over. Without a parent, the caller owns the
// copy.
QTreeWidgetItem* FluxaTree::duplicateItem(const QTreeWidgetItem* item, QTreeWidgetItem* parent) const {
    auto* copy = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
    for (int c = 0; c < item->columnCount(); ++c) {
        copy->setText(c, item->text(c));
        copy->setTextAlignment(c, Qt::Alignment(item->textAlignment(c)));
        copy->setIcon(c, item->icon(c));
    }
    copy->setData(0, Qt::UserRole, item->data(0, Qt::UserRole));
    for (int k = 0; k < item->childCount(); ++k)
        duplicateItem(item->child(k), copy);
    // Expansion is kept by the view, so a copy made outside a tree has none to keep; whoever
    // inserts it must expand it again.
    if (parent) copy->setExpanded(item->isExpanded());
    return copy;
}

// ================================================================ numbering

void FluxaTree::resetImNumber(std::optional<int> kin, std::optional<int> kfin) {
    const int n = topLevelItemCount();
    const int first = kin.value_or(0);
    // A kfin of 0 counts as not given and means up to the last row. With 5 rows, resetImNumber(2)
    // rewrites rows 2 to 4 as "3" to "5".
    const int last = kfin && *kfin != 0 ? *kfin : n - 1;
    setUpdatesEnabled(false);
    // The range limits just the numbering: warns is rebuilt from all rows, since an insertion or
    // removal shifts the indexes it holds.
    warns.clear();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (i >= first && i <= last) {
            const QString number = QString::number(i + 1);
            // Setting a text announces an item change, so numbers that are already right are left
            // alone.
            if (item->text(0) != number) item->setText(0, number);
        }
        const QVariant data = item->data(0, Qt::UserRole);
        if (data.canConvert<QVariantList>()) {
            // A row goes into warns when its user data is a list that starts with a boolean false;
            // an empty list or another first type does not count.
            const QVariantList list = data.toList();
            if (!list.isEmpty() && list.first().typeId() == QMetaType::Bool && !list.first().toBool()) warns << i;
        }
    }
    std::sort(warns.begin(), warns.end());
    setUpdatesEnabled(true);
}

// Does nothing here, so with this body a non-empty selection handed to insertItems2List leaves the
// selected rows as they are.
void FluxaTree::spinSelection(const QVariantList&) {}

// ================================================================ inserting rows

void FluxaTree::insertItems2List(int i, const QList<QTreeWidgetItem*>& items, bool FlagSelect,
                                 const QVariantList& selection, bool FlagSignal) {
    // A one-shot request: the first insertion after FlagReset is set replaces all rows, and later
    // ones add to them. clear() deletes the widget's rows and does not touch itemList.
    if (FlagReset) {
        clear();
        FlagReset = false;
    }
    // -1 means append, and so does an index past the end, which insertTopLevelItems would not
    // accept.
    if (i == -1 || i > topLevelItemCount()) addTopLevelItems(items);
    else insertTopLevelItems(i, items);

    if (selection.isEmpty()) {
        if (FlagSelect) setSelectedQuickly(items, true);
        else if (!items.isEmpty()) setSelectedQuickly({items.first()}, true);
        else setSelectedQuickly({}, false);
    } else {
        spinSelection(selection);
    }
    if (!items.isEmpty()) {
        // The order matters: the second scroll has the last word, so the first new row ends up
        // visible even when the block is taller than the view.
        scrollToItem(items.last());
        scrollToItem(items.first());
    }
    emit treeSignals->updateTree();
    disableTab(false);
    if (FlagSignal && !treeSignals->signalsBlocked()) emit treeSignals->updateLists();
}

// ================================================================ list side

void FluxaTree::dropLists(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes) {
    // Call it after moveRows, with the indexes from before the move. Of rows A to E, B and D (1
    // and 3) dropped below E leave A C E; the tree then shows B at row 3, so newFirst is 3 and the
    // list becomes A C E B D.
    if (indexes.isEmpty()) return;
    std::vector<int> old(indexes.begin(), indexes.end());
    // Ascending order matches the order in which dropEvent inserts the rows, so entries and rows
    // stay paired.
    std::sort(old.begin(), old.end());
    const Value moved = pop_at_depth(itemList, listDepth, old);
    int newFirst = topLevelItemCount();
    for (QTreeWidgetItem* item : items)
        newFirst = std::min(newFirst, indexOfTopLevelItem(item));
    insert_at_depth(itemList, listDepth, Value(newFirst), moved);
    // Rows above both the old and the new place keep their numbers; in the example min(1, 3) - 1 =
    // 0 is the start.
    resetImNumber(std::max(0, std::min(old.front(), newFirst) - 1));
}

// Takes the entries out of itemList into the clipboard. Deleted entries have a slot of their own,
// so deleting does not overwrite what was cut or copied, and FlagCutted is left as it was.
void FluxaTree::cutLists(const QList<int>& indexes, bool FlagDeleted) {
    if (indexes.isEmpty()) return;
    Clipboard& c = clipboard();
    const Value taken = pop_at_depth(itemList, listDepth, std::vector<int>(indexes.begin(), indexes.end()));
    if (FlagDeleted) {
        c.deleted_itemList = taken;
    } else {
        c.cutted_itemList = taken;
        FlagCutted = true;
    }
    nimg -= int(indexes.size());
    // Rows above the smallest index keep their place: cutting 4 and 2 renumbers from 2.
    resetImNumber(*std::min_element(indexes.begin(), indexes.end()));
}

void FluxaTree::deleteLists(const QList<int>& indexes) { cutLists(indexes, true); }

// Copied entries share the slot of the cut ones; clearing FlagCutted makes pasteLists keep them
// for further pastes.
void FluxaTree::copyLists(const QList<int>& indexes) {
    clipboard().cutted_itemList = copy_at_depth(itemList, listDepth, intList(std::vector<int>(indexes.begin(), indexes.end())));
    FlagCutted = false;
}

void FluxaTree::pasteLists(int ind, bool FlagDeleted) {
    Clipboard& c = clipboard();
    Value& clip = FlagDeleted ? c.deleted_itemList : c.cutted_itemList;
    pri.Time.magenta(QStringLiteral("pasteLists: start"));
    insert_at_depth(itemList, listDepth, Value(ind), clip);
    // Counted before the clip is emptied below, or a pasted cut would add nothing to nimg.
    nimg += measure_depth_length(clip, listDepth);
    pri.Time.magenta(QStringLiteral("pasteLists: list end"));
    // Cut entries can be pasted once. The row lists are emptied with a plain clear(), not
    // releaseRows, so the row objects are not deleted here.
    if (FlagCutted) {
        clip = Value(Value::List{});
        (FlagDeleted ? c.deleted_items : c.cutted_items).clear();
        c.items_expanded.clear();
        FlagCutted = false;
    } else {
        // The next paste inserts new objects again.
        clip = deep_duplicate(clip);
    }
    resetImNumber(ind);
    pri.Time.magenta(QStringLiteral("pasteLists: end"));
}

// Empties the list side alone; the widget's rows, nimg and the clipboard are untouched.
void FluxaTree::cleanLists() { itemList = create_empty_list_of_dimension(listDim); }

// ================================================================ drag and drop

QTreeWidgetItem* FluxaTree::topLevelAt(const QPoint& pos) const {
    // Null over a child item as well as over empty space, which is why dropEvent refuses a drop
    // there.
    QTreeWidgetItem* item = itemAt(pos);
    return item && !item->parent() ? item : nullptr;
}

QAbstractItemView::DropIndicatorPosition FluxaTree::dropPositionAt(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) return QAbstractItemView::OnViewport;
    const QRect rect = visualItemRect(item);
    // The band at each edge that counts as above or below. A row 22 pixels high gets 22 / 5.5 = 4:
    // offsets 0 to 3 are above, 18 to 21 below, and 4 to 17 on the item. The limits keep it
    // between 2 and 12 pixels.
    const int margin = std::clamp(qRound(rect.height() / 5.5), 2, 12);
    if (pos.y() - rect.top() < margin) return QAbstractItemView::AboveItem;
    if (rect.bottom() - pos.y() < margin) return QAbstractItemView::BelowItem;
    return QAbstractItemView::OnItem;
}

void FluxaTree::mousePressEvent(QMouseEvent* event) {
    // Remembered so that a refused drop can put the mouse back where the press was.
    cursor_pos = QCursor::pos();
    QTreeWidget::mousePressEvent(event);
}

void FluxaTree::dragEnterEvent(QDragEnterEvent* event) {
    // Edits fired during the drag do nothing.
    dragGuard_.emplace();
    // Dragging a child drags its whole top-level row. The indexes are taken now because dropLists
    // needs the places from before the move.
    std::tie(dragged_items, dragged_indexes) = selectTopLevel();
    expandedItems.clear();
    // Taking a row out of the widget loses its expansion, so dropEvent restores it from this list.
    for (QTreeWidgetItem* item : dragged_items)
        if (item->isExpanded()) expandedItems << item;
    verticalScrollBarVal = verticalScrollBar()->value();
    QTreeWidget::dragEnterEvent(event);
}

void FluxaTree::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    hovered_item = topLevelAt(pos);
    hoveredPosition_ = dropPositionAt(pos);
    QTreeWidget::dragMoveEvent(event);
    viewport()->update();
}

void FluxaTree::dragLeaveEvent(QDragLeaveEvent* event) {
    // Without a hovered row paintEvent draws no marker; the dragged rows stay recorded and are
    // collected afresh when the drag enters again.
    hovered_item = nullptr;
    endDrag();
    QTreeWidget::dragLeaveEvent(event);
    viewport()->update();
}

void FluxaTree::endDrag() {
    // The guard goes to the tree's own flag: an owner that holds the tab
    // through a batch keeps it up.
    if (!dragGuard_) dragGuard_.emplace();
    dragGuard_->restoreTo(FlagSettingPar);
    dragGuard_.reset();
}

void FluxaTree::dropEvent(QDropEvent* event) {
    bool moved = false;
    tabDetail::guardedHandler(this, "drop", [&] {
        const QPoint pos = event->position().toPoint();
        QTreeWidgetItem* hovered = topLevelAt(pos);
        const QAbstractItemView::DropIndicatorPosition position = dropPositionAt(pos);
        // A drop is taken just between top-level rows. Otherwise the scroll position and the mouse
        // return to where the drag began and the rows stay put.
        if (position == QAbstractItemView::OnItem || !hovered || dragged_items.isEmpty()) {
            verticalScrollBar()->setValue(verticalScrollBarVal);
            QCursor::setPos(cursor_pos);
            event->ignore();
        } else {
            // Rows in the order of their old places.
            QList<std::pair<int, QTreeWidgetItem*>> order;
            for (int k = 0; k < dragged_items.size(); ++k)
                order << std::pair{dragged_indexes.value(k), dragged_items.at(k)};
            std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            QList<QTreeWidgetItem*> rows;
            for (const auto& [row, item] : order)
                rows << item;
            // The target is held as an item, not an index, because removing the dragged rows
            // shifts indexes. Dragged rows are stepped over since they are about to leave: with B
            // and C dropped below B, the candidate C is skipped and D is used. Null means the end
            // of the tree.
            QTreeWidgetItem* before = hovered;
            if (position != QAbstractItemView::AboveItem) before = topLevelItem(indexOfTopLevelItem(hovered) + 1);
            while (before && rows.contains(before))
                before = topLevelItem(indexOfTopLevelItem(before) + 1);
            moveRows(rows, before);
            for (QTreeWidgetItem* item : expandedItems)
                item->setExpanded(true);
            // Must follow moveRows: the new position is read from the tree.
            dropLists(dragged_items, dragged_indexes);
            // The rows have moved here: the drag source must not remove them.
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            moved = true;
        }
    });
    if (!dragged_items.isEmpty()) {
        // NoUpdate moves the current item without touching the selection, which the next call
        // sets. Both also run after a refused drop.
        selectionModel()->setCurrentIndex(indexFromItem(dragged_items.last()), QItemSelectionModel::NoUpdate);
        setSelectedQuickly(dragged_items, true);
    }
    dragged_items.clear();
    dragged_indexes.clear();
    hovered_item = nullptr;
    viewport()->update();
    endDrag();
    // Sent last, once the drag's records are cleared and its guard has ended, so listeners find
    // rows and itemList in agreement.
    if (moved) emit treeSignals->updateLists();
}

// Inserts the rows as one block in the order given. `before` must not be among them; null appends.
void FluxaTree::moveRows(const QList<QTreeWidgetItem*>& items, QTreeWidgetItem* before) {
    for (QTreeWidgetItem* item : items)
        takeTopLevelItem(indexOfTopLevelItem(item));
    // Looked up after the removal, when the index is the one that insertion needs.
    const int at = before ? indexOfTopLevelItem(before) : topLevelItemCount();
    insertTopLevelItems(at, items);
}

// ================================================================ painting and keys

void FluxaTree::paintEvent(QPaintEvent* event) {
    // The rows are painted first so that the drop marker lies on top of them.
    QTreeWidget::paintEvent(event);
    // For a drag marked as external the line is drawn below the hovered row, whatever part of it
    // the mouse is over.
    const bool external = dragged_marker == externalItem;
    if (!hovered_item || (dragged_items.isEmpty() && !external)) return;
    QAbstractItemView::DropIndicatorPosition position = external ? QAbstractItemView::BelowItem : hoveredPosition_;
    if (position != QAbstractItemView::AboveItem && position != QAbstractItemView::BelowItem) return;
    const QRect rect = visualItemRect(hovered_item);
    const bool below = position == QAbstractItemView::BelowItem;
    const int y = below ? rect.bottom() : rect.top();
    const int s = below ? -1 : 1; // towards the inside of the row
    QPainter p(viewport());
    p.setPen(pen);
    p.drawLine(0, y, viewport()->width(), y);
    // An arrow near each end of the row points at the line from inside the row. For a drop below,
    // s is -1: the shaft runs from y - 20 to its tip at y - 5, and the barbs start at y - 10.
    for (const int x : {rect.left() + 10, rect.right() - 10}) {
        const QPoint tip(x, y + s * 5);
        p.drawLine(QPoint(x, y + s * 20), tip);
        p.drawLine(tip, QPoint(x - 5, y + s * 10));
        p.drawLine(tip, QPoint(x + 5, y + s * 10));
    }
}

void FluxaTree::keyPressEvent(QKeyEvent* event) {
    QTreeWidget::keyPressEvent(event);
    // Checked after the base class has handled the key, which may have moved the focus elsewhere.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && hasFocus())
        tabDetail::guardedHandler(this, "Return", [&] { addfuncreturn.run(); });
}
