// Tree base: rows that mirror one level of a nested list through every
// structural edit.

#include "KitTestTools.h"

#include "core/TabTools.h"
#include "gui/FluxaTree.h"

#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

// Two parallel lists behind the rows: records and their names.
class ListTree : public FluxaTree {
    Q_OBJECT
public:
    // A drag as the viewport receives it (the application routes the
    // events of a drag to the widget that accepted its entry).
    using FluxaTree::dragEnterEvent;
    using FluxaTree::dragLeaveEvent;
    using FluxaTree::dragMoveEvent;
    using FluxaTree::dropEvent;

    explicit ListTree(QWidget* parent = nullptr) : FluxaTree(parent, 2, 1) {
        setColumnCount(2);
        // The tree gets a fixed size and is shown because the drags take their drop points from
        // visualItemRect() and itemAt(), which depend on a laid-out viewport.
        resize(420, 620);
        show();
    }

    // n rows named r0, r1, ...; each row has one child row.
    void fill(int n) {
        // Both branches start empty again, so a second fill() in one test leaves nothing of the
        // first. Branch 0 takes the records and branch 1 the names; entry i of each belongs to row
        // i.
        itemList = Value::listOf({Value(Value::List{}), Value(Value::List{})});
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("r%1").arg(i);
            itemList[0].append(Value(TABpar(id, QStringLiteral("Tree"))));
            itemList[1].append(id);
            rows << makeRow(id);
        }
        // Set by hand, since the rows come from neither a paste nor a cut; the tests later compare
        // it with the number of rows.
        nimg = n;
        // With this flag the insertion replaces the rows present instead of adding to them, and it
        // lowers the flag again afterwards.
        FlagReset = true;
        insertItems2List(-1, rows);
        resetImNumber();
    }
    // Column 0 stays empty for the number written by resetImNumber(); column 1 holds the id that
    // ids() reads. The flag in the user data is true for a sound row; a false one puts the row in
    // `warns`. The child belongs to the row through its constructor.
    static QTreeWidgetItem* makeRow(const QString& id) {
        auto* row = new QTreeWidgetItem({QString(), id});
        row->setData(0, Qt::UserRole, QVariantList{true});
        new QTreeWidgetItem(row, {QString(), id + QStringLiteral(".child")});
        return row;
    }

    // The widget side of the edits, as the explorer's trees do them.
    QList<int> take(const QList<int>& rows, QList<QTreeWidgetItem*>& into) {
        // Ascending order keeps the held rows in step with the indices handed to the lists: {4, 1}
        // takes rows 1 and 4 and returns {1, 4}.
        QList<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        Clipboard::releaseRows(into);
        // All pointers are collected before the first row is removed, because each removal shifts
        // the rows below it: with row 1 gone, the old row 4 is found at index 3. The second loop
        // therefore looks up the index of each item afresh.
        for (int r : sorted)
            into << topLevelItem(r);
        for (auto* item : into)
            takeTopLevelItem(indexOfTopLevelItem(item));
        return sorted;
    }
    // The argument is evaluated first, so the rows have left the widget and lie in the clipboard
    // before cutLists() edits the parallel lists.
    void cutRows(const QList<int>& rows) { cutLists(take(rows, clipboard().cutted_items)); }
    void deleteRows(const QList<int>& rows) { deleteLists(take(rows, clipboard().deleted_items)); }
    void copyRows(QList<int> rows) {
        std::sort(rows.begin(), rows.end());
        Clipboard& c = clipboard();
        // A copy uses the same clipboard slot as a cut, so it displaces the rows held from the
        // last one. The tree keeps its own rows; the clipboard gets duplicates.
        Clipboard::releaseRows(c.cutted_items);
        for (int r : rows)
            c.cutted_items << duplicateItem(topLevelItem(r));
        copyLists(rows);
    }
    void pasteRows(int at, bool deleted = false) {
        QList<QTreeWidgetItem*>& held = deleted ? clipboard().deleted_items : clipboard().cutted_items;
        QList<QTreeWidgetItem*> rows;
        // After a cut in this tree the held items themselves go back in, since an item can sit in
        // one place only. In the other case duplicates are inserted and the held rows stay for a
        // further paste. The flag belongs to the tree and not to the clipboard, so a sibling tree
        // takes the second way.
        if (FlagCutted) rows = held;
        else
            for (auto* item : held)
                rows << duplicateItem(item);
        insertItems2List(at, rows);
        pasteLists(at, deleted);
    }

    QStringList ids() const {
        QStringList out;
        for (int i = 0; i < topLevelItemCount(); ++i)
            out << topLevelItem(i)->text(1);
        return out;
    }
    // An entry is either a record, read by its name, or a plain string, so one function serves
    // both branches and their results compare directly with ids().
    QStringList listIds(int branch) const {
        QStringList out;
        for (const Value& v : itemList[std::size_t(branch)].list())
            out << (v.isRecord() ? v.record().nameText() : v.str());
        return out;
    }
};

// Another tree class: a clipboard of its own.
class OtherTree : public ListTree {
    Q_OBJECT
public:
    using ListTree::ListTree;
};

void emptyClipboard(FluxaTree& tree) { tree.clipboard().clear(); }

// The place in the target row where the pointer lets go; Nowhere is the empty space under the last
// row.
enum class At { Above, Below, On, Nowhere };

// A drag of the selected rows to a place in the tree, as the platform
// delivers it to the viewport.
void dragSelectedTo(ListTree& tree, int row, At at) {
    QPoint p;
    // `row` plays no part here: the point lies 40 pixels below the last row, so the list must be
    // short enough to leave that space free in the viewport.
    if (at == At::Nowhere) {
        const QRect last = tree.visualItemRect(tree.topLevelItem(tree.topLevelItemCount() - 1));
        p = QPoint(last.center().x(), last.bottom() + 40);
    } else {
        const QRect r = tree.visualItemRect(tree.topLevelItem(row));
        // One pixel inside the edge still hits the row but counts as above or below it; the centre
        // counts as on the row.
        p = at == At::Above ? QPoint(r.center().x(), r.top() + 1)
            : at == At::Below ? QPoint(r.center().x(), r.bottom() - 1)
                              : r.center();
    }
    // The data stay empty, because the tree takes the rows to move from its selection.
    QMimeData mime;
    // The enter event has to come first: it raises TABpar::FlagSettingPar and notes the scroll
    // position, and the drop puts both back.
    QDragEnterEvent enter(p, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    tree.dragEnterEvent(&enter);
    QDragMoveEvent move(p, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    tree.dragMoveEvent(&move);
    QDropEvent drop(QPointF(p), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    tree.dropEvent(&drop);
}

void selectRows(FluxaTree& tree, const QList<int>& rows) {
    QList<QTreeWidgetItem*> items;
    for (int r : rows)
        items << tree.topLevelItem(r);
    tree.setSelectedQuickly(items, true);
}

QStringList numbers(const FluxaTree& tree) {
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0);
    return out;
}

// The expected number column counts from 1 while row indices count from 0: oneTo(3) is "1", "2",
// "3".
QStringList oneTo(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QString::number(i);
    return out;
}

QStringList idsOf(std::initializer_list<int> order) {
    QStringList out;
    for (int i : order)
        out << QStringLiteral("r%1").arg(i);
    return out;
}

// Trees of one class share a clipboard that outlives each single tree, so it is emptied before and
// after every test; rows left by one test would otherwise be pasted in the next.
struct Tree : ::testing::Test {
    ListTree tree;
    void SetUp() override { emptyClipboard(tree); }
    void TearDown() override { emptyClipboard(tree); }
    // The invariant behind all edits: both lists hold the ids of the rows in the same order, and
    // the rows are numbered from 1 without gaps.
    void expectMirrored() {
        EXPECT_EQ(tree.listIds(0), tree.ids());
        EXPECT_EQ(tree.listIds(1), tree.ids());
        EXPECT_EQ(numbers(tree), oneTo(tree.topLevelItemCount()));
    }
};

} // namespace

TEST_F(Tree, DraggingTwoRowsBelowALaterRowMovesEveryParallelList) {
    tree.fill(10);
    QSignalSpy lists(tree.treeSignals, &ImageTree_signals::updateLists);
    selectRows(tree, {2, 3});
    // Once rows 2 and 3 are out, six rows (0, 1, 4, 5, 6, 7) stand before the drop point, so the
    // moved rows land at indices 6 and 7.
    dragSelectedTo(tree, 7, At::Below);
    EXPECT_EQ(tree.ids(), idsOf({0, 1, 4, 5, 6, 7, 2, 3, 8, 9}));
    expectMirrored();
    // One signal for the whole move, however many rows it takes along.
    EXPECT_EQ(lists.count(), 1);
    EXPECT_EQ(tree.currentItem()->text(1), "r3");
    EXPECT_EQ(tree.selectedTopLevel().second, QList<int>({6, 7}));
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

TEST_F(Tree, DraggingAChildRowMovesItsTopLevelRow) {
    tree.fill(5);
    tree.topLevelItem(1)->setExpanded(true);
    // Only the child may be selected, so whatever fill() left selected is cleared first.
    tree.setSelectedQuickly({}, false);
    tree.topLevelItem(1)->child(0)->setSelected(true);
    // Row 1 leaves a gap above the target, so a drop above row 3 puts it at index 2 and not 3.
    dragSelectedTo(tree, 3, At::Above);
    EXPECT_EQ(tree.ids(), idsOf({0, 2, 1, 3, 4}));
    expectMirrored();
    EXPECT_TRUE(tree.topLevelItem(2)->isExpanded()); // expanded rows stay expanded
    EXPECT_FALSE(tree.topLevelItem(2)->child(0)->isSelected());
}

TEST_F(Tree, DropsOnARowOrBelowTheLastRowAreRefused) {
    for (At at : {At::On, At::Nowhere}) {
        tree.fill(6);
        const Value before = tree.itemList;
        selectRows(tree, {1});
        // The spy is made after fill(), whose insertion sends updateLists itself and would spoil
        // the count of zero.
        QSignalSpy lists(tree.treeSignals, &ImageTree_signals::updateLists);
        dragSelectedTo(tree, 3, at);
        EXPECT_EQ(tree.ids(), idsOf({0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(tree.itemList, before);
        EXPECT_EQ(lists.count(), 0);
        // A refused drop must lower the guard too, or the tab would go on ignoring edits.
        EXPECT_FALSE(TABpar::FlagSettingPar);
    }
}

TEST_F(Tree, ARefusedDropRestoresTheScrollPosition) {
    // Sixty rows overfill the viewport, which gives the scroll bar a range to move in.
    tree.fill(60);
    tree.verticalScrollBar()->setValue(5);
    selectRows(tree, {tree.indexOfTopLevelItem(tree.itemAt(QPoint(10, 10)))});
    QMimeData mime;
    // The centre of a row is where a drop counts as on the row and is refused.
    const QPoint p = tree.visualItemRect(tree.itemAt(QPoint(10, 10))).center();
    QDragEnterEvent enter(p, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    tree.dragEnterEvent(&enter);
    tree.verticalScrollBar()->setValue(9); // auto-scroll during the drag
    QDropEvent drop(QPointF(p), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    tree.dropEvent(&drop);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 5);
}

TEST_F(Tree, ADragThatLeavesLowersTheGuardToTheTreesOwnFlag) {
    tree.fill(3);
    selectRows(tree, {0});
    QMimeData mime;
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    tree.dragEnterEvent(&enter);
    // Two flags share this name: the static one of TABpar, raised while a drag is over the tree,
    // and the member of the tree. Leaving copies the member into the static one, so a lock held by
    // the owner survives the drag.
    EXPECT_TRUE(TABpar::FlagSettingPar);
    QDragLeaveEvent leave;
    tree.dragLeaveEvent(&leave);
    EXPECT_FALSE(TABpar::FlagSettingPar);

    tree.FlagSettingPar = true; // the owner's batch task holds the tab
    tree.dragEnterEvent(&enter);
    tree.dragLeaveEvent(&leave);
    EXPECT_TRUE(TABpar::FlagSettingPar);
    // The static flag outlives the tree and would stay raised for the tests that follow.
    TABpar::FlagSettingPar = false;
}

TEST_F(Tree, CutTwoRowsAndPasteThemFirst) {
    tree.fill(6);
    tree.cutRows({1, 4});
    EXPECT_EQ(tree.nimg, 4);
    EXPECT_TRUE(tree.FlagCutted);
    tree.pasteRows(0);
    EXPECT_EQ(tree.nimg, 6);
    EXPECT_EQ(tree.ids(), idsOf({1, 4, 0, 2, 3, 5}));
    expectMirrored();
    // The paste of a cut hands its entries over and leaves one empty list, not a list of two empty
    // branches.
    EXPECT_EQ(tree.clipboard().cutted_itemList, Value(Value::List{}));
    EXPECT_TRUE(tree.clipboard().cutted_items.isEmpty());
    EXPECT_FALSE(tree.FlagCutted);
}

TEST_F(Tree, CopyThenPasteTwiceInsertsIndependentEntries) {
    tree.fill(3);
    // The second paste at 0 goes in front of the first, hence r2 twice at the top and the original
    // still last.
    tree.copyRows({2});
    tree.pasteRows(0);
    tree.pasteRows(0);
    EXPECT_EQ(tree.ids(), idsOf({2, 2, 0, 1, 2}));
    expectMirrored();
    TABpar& first = tree.itemList[0][0].record();
    TABpar& second = tree.itemList[0][1].record();
    // Different addresses alone would not rule out shared contents, so a write through the first
    // record must also stay invisible in the second.
    EXPECT_NE(&first, &second);
    first["tip"] = "changed";
    EXPECT_NE(second["tip"], Value("changed"));
    // The clipboard still holds a set for a further paste.
    EXPECT_EQ(tree.clipboard().cutted_itemList[0].size(), 1u);
}

TEST_F(Tree, ADeleteKeepsTheCutStateAndItsEntries) {
    tree.fill(6);
    tree.cutRows({0});
    tree.deleteRows({2}); // r3 (rows renumbered by the cut)
    EXPECT_TRUE(tree.FlagCutted);
    EXPECT_EQ(tree.nimg, 4);
    // The delete has its own slot and left FlagCutted raised, so this paste moves r0 back and five
    // rows stand again.
    tree.pasteRows(0); // paste of the cut: empties the cut clipboard
    EXPECT_EQ(tree.ids(), idsOf({0, 1, 2, 4, 5}));
    EXPECT_EQ(tree.clipboard().cutted_itemList, Value(Value::List{}));
    EXPECT_EQ(tree.clipboard().deleted_itemList[1].list(), Value::List{Value("r3")});
    // With five rows, position 5 is the end. FlagCutted is down by now, so each paste inserts a
    // duplicate and the count goes from 5 to 7.
    tree.pasteRows(5, true); // now after a paste: a duplicate stays for a further paste
    tree.pasteRows(5, true);
    EXPECT_EQ(tree.ids(), idsOf({0, 1, 2, 4, 5, 3, 3}));
    expectMirrored();
    EXPECT_EQ(tree.nimg, 7);
}

TEST_F(Tree, TheClipboardBelongsToTheTreeClass) {
    ListTree sibling;
    // Deriving from ListTree does not make it share the clipboard of ListTree.
    OtherTree other;
    emptyClipboard(other);
    tree.fill(4);
    sibling.fill(2);
    other.fill(2);
    tree.cutRows({3});
    EXPECT_EQ(&sibling.clipboard(), &tree.clipboard());
    EXPECT_NE(&other.clipboard(), &tree.clipboard());
    // In the sibling a cut made elsewhere pastes as a copy: it stays.
    sibling.pasteRows(0);
    // The cut raised FlagCutted in `tree` only, so the sibling inserts a duplicate and the entry
    // of r3 remains held.
    EXPECT_EQ(sibling.ids(), idsOf({3, 0, 1}));
    EXPECT_EQ(tree.clipboard().cutted_itemList[1].list(), Value::List{Value("r3")});
    // TearDown() empties the clipboard of ListTree only; this one has to be emptied by hand.
    emptyClipboard(other);
}

TEST_F(Tree, RenumberingAndWarnings) {
    tree.fill(6);
    // The marks show which rows a call has numbered.
    for (int i = 0; i < 6; ++i)
        tree.topLevelItem(i)->setText(0, "x");
    tree.topLevelItem(1)->setData(0, Qt::UserRole, QVariantList{false, "missing image"});
    tree.topLevelItem(4)->setData(0, Qt::UserRole, QVariantList{false});
    // Numbering starts at row 3 and runs to the end, so rows 0 to 2 keep their marks. The warnings
    // are gathered over all rows regardless, with or without a message in the data.
    tree.resetImNumber(3, 0);
    EXPECT_EQ(numbers(tree), QStringList({"x", "x", "x", "4", "5", "6"}));
    EXPECT_EQ(tree.warns, QList<int>({1, 4})); // whatever the range
    tree.resetImNumber(2, 2);
    EXPECT_EQ(numbers(tree), QStringList({"x", "x", "3", "4", "5", "6"}));
}

TEST_F(Tree, InsertingRows) {
    tree.fill(3);
    QSignalSpy updated(tree.treeSignals, &ImageTree_signals::updateTree);
    QSignalSpy lists(tree.treeSignals, &ImageTree_signals::updateLists);
    int unlocked = 0;
    // Counts only the calls with false, which unlock the tab.
    tree.disableTab = [&](bool flag) { unlocked += flag ? 0 : 1; };

    tree.FlagReset = true;
    // The first true selects all new rows instead of just the first; the closing false holds back
    // updateLists, while updateTree is still sent.
    tree.insertItems2List(-1, {ListTree::makeRow("a"), ListTree::makeRow("b")}, true, {}, false);
    EXPECT_EQ(tree.ids(), QStringList({"a", "b"}));
    EXPECT_EQ(tree.selectedTopLevel().second, QList<int>({0, 1}));
    EXPECT_FALSE(tree.FlagReset);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(lists.count(), 0);
    EXPECT_EQ(unlocked, 1);

    tree.insertItems2List(1, {ListTree::makeRow("c"), ListTree::makeRow("d")});
    EXPECT_EQ(tree.ids(), QStringList({"a", "c", "d", "b"}));
    EXPECT_EQ(tree.selectedTopLevel().second, QList<int>({1})); // only the first new row
    EXPECT_EQ(lists.count(), 1);

    // An empty insertion is no shortcut: it clears the selection and sends both signals again.
    tree.insertItems2List(-1, {});
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    EXPECT_EQ(updated.count(), 3);
    EXPECT_EQ(lists.count(), 2);
}

TEST_F(Tree, RowsMadeOnAnotherThreadArriveThroughTheSignal) {
    tree.fill(1);
    std::thread worker([&] {
        emit tree.treeSignals->createdItems(0, {ListTree::makeRow("new")}, false, {});
    });
    // Waiting for the worker first makes the next check meaningful: the signal has been sent by
    // then, yet the row appears only when the event loop delivers it.
    worker.join();
    EXPECT_EQ(tree.ids(), QStringList({"r0"})); // queued to the GUI thread
    QApplication::processEvents();
    EXPECT_EQ(tree.ids(), QStringList({"new", "r0"}));
}

TEST_F(Tree, SelectingTopLevelRows) {
    tree.fill(4);
    tree.topLevelItem(2)->setExpanded(true);
    tree.setSelectedQuickly({}, false);
    tree.topLevelItem(2)->child(0)->setSelected(true);
    tree.topLevelItem(0)->setSelected(true);
    const auto [items, rows] = tree.selectTopLevel();
    // Rows come in the order of selection, not sorted, and the selected child of row 2 stands for
    // its top-level row.
    EXPECT_EQ(rows, QList<int>({2, 0}));
    EXPECT_FALSE(tree.topLevelItem(2)->child(0)->isSelected());
    // Whole rows; items of other trees are skipped.
    QTreeWidgetItem stray({"x"});
    EXPECT_EQ(tree.setSelectedQuickly({tree.topLevelItem(3), &stray}, true), QList<int>({3}));
    // One row across two columns makes two indexes.
    EXPECT_EQ(tree.selectionModel()->selectedIndexes().size(), 2);
}

TEST_F(Tree, DuplicatesCarryTextsDataAndChildren) {
    tree.fill(1);
    QTreeWidgetItem* row = tree.topLevelItem(0);
    row->setTextAlignment(1, Qt::AlignRight);
    row->setExpanded(true);
    // The copy belongs to no tree, so the test has to delete it.
    QTreeWidgetItem* copy = tree.duplicateItem(row);
    EXPECT_EQ(copy->text(1), "r0");
    EXPECT_EQ(copy->textAlignment(1), int(Qt::AlignRight));
    EXPECT_EQ(copy->data(0, Qt::UserRole), row->data(0, Qt::UserRole));
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->child(0)->text(1), "r0.child");
    delete copy;
}

TEST_F(Tree, RandomEditsKeepRowsAndListsEqual) {
    // A fixed seed repeats the same steps, so a failing step can be found again by its number.
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto someRows = [&](int n) {
        QList<int> rows;
        // At most three rows and never more than exist, so the search for distinct indices ends.
        const int k = pick(1, std::min(3, n));
        while (rows.size() < k) {
            const int r = pick(0, n - 1);
            if (!rows.contains(r)) rows << r;
        }
        return rows;
    };
    tree.fill(8);
    for (int step = 0; step < 300; ++step) {
        const int n = tree.topLevelItemCount();
        const int op = pick(0, 5);
        std::string what;
        // The limits keep the tree usable: cuts and deletes need four rows and take at most three,
        // so one remains; pastes stop at 14 rows, so the count stays at 16 or below. A step whose
        // condition fails edits nothing but is checked all the same.
        if (op == 0 && n > 1) {
            const QList<int> rows = someRows(n);
            const int target = pick(0, n - 1);
            // On is among the choices so that refused drops mix with the edits.
            const At at = std::array{At::Above, At::Below, At::On}[std::size_t(pick(0, 2))];
            selectRows(tree, rows);
            dragSelectedTo(tree, target, at);
            what = "drag";
        } else if (op == 1 && n > 3) {
            tree.cutRows(someRows(n));
            what = "cut";
        } else if (op == 2 && n > 3) {
            tree.deleteRows(someRows(n));
            what = "delete";
        } else if (op == 3 && n > 0 && n < 14) {
            tree.copyRows(someRows(n));
            what = "copy";
        } else if (op == 4 && n < 14) {
            tree.pasteRows(pick(0, n));
            what = "paste";
        } else if (op == 5 && n < 14) {
            tree.pasteRows(pick(0, n), true);
            what = "paste deleted";
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        expectMirrored();
        EXPECT_EQ(tree.nimg, tree.topLevelItemCount());
        // A mismatch would carry over into all later steps, so the first failing one ends the
        // loop.
        if (HasFailure()) break;
    }
}

#include "test_FluxaTree.moc"
