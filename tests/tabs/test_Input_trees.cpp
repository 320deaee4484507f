// Image trees built and restructured in batches: batch boundaries, stale
// batches of a restarted build, copy, cut, paste, the number column and
// the step button; the pair list's rows and marks; the single column's
// sort and import.

#include "Input_TreeTestTools.h"

#include "core/TabTools.h"
#include "core/listLib.h"
#include "tabs/input/Input_Tab_tools_trees.h"

#include <QProgressBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A pair list that records the row ranges of its batches.
class RecordingTree : public GlobalImageTree {
public:
    using GlobalImageTree::GlobalImageTree;
    // First and last row of each batch, both included.
    QList<std::pair<int, int>> batches;
    // Notes the range and leaves the work to the real method, so the rows are the ones users see.
    QList<QTreeWidgetItem*> createItems(int kin, int kfin) override {
        batches << std::pair{kin, kfin};
        return GlobalImageTree::createItems(kin, kfin);
    }
};

struct PairTree {
    // Puts the lists into the tree but builds no rows yet, so a test can still change the path,
    // the lists or the callbacks, or start the build itself.
    explicit PairTree(int ncam, int n, QWidget* parent = nullptr) : tree(parent) {
        numbers.resize(60, 400);
        tree.progressBar = &progress;
        tree.setNumTree(&numbers);
        tree.setImListEx(nameLists(ncam, n), flagLists(ncam, n));
    }
    // Builds the rows and waits for the last batch. Tests that look at a build under way call
    // setLists() directly instead.
    void build(const QVariantList& selection = {}) {
        tree.setLists(selection);
        ASSERT_TRUE(waitIdle(tree));
    }
    // The tree keeps pointers to the bar and the number column. Members are destroyed in reverse
    // order, so the tree, declared last, goes before the two that it points to.
    QProgressBar progress;
    ImageNumberTree numbers;
    RecordingTree tree;
};

// Keeps the order of the indexes given, so a test can pass rows in the order in which they were
// clicked.
QList<QTreeWidgetItem*> rowsAt(const QTreeWidget& tree, const QList<int>& indexes) {
    QList<QTreeWidgetItem*> rows;
    for (int k : indexes)
        rows << tree.topLevelItem(k);
    return rows;
}

// Camera 1, frame 1 name of each row as shown.
QStringList shownFirstNames(const QTreeWidget& tree) { return columnTexts(tree, 1); }

// Trees of one kind share a clipboard that outlives each of them, so a test could otherwise find
// rows of an earlier one. Any tree of the kind reaches it, which is why two temporary trees are
// enough.
void clearClipboards() {
    GlobalImageTree g;
    g.clipboard().clear();
    SingleImageTree s;
    s.clipboard().clear();
}

} // namespace

// ================================================================ batches

struct BatchCase {
    int rows;
    QList<std::pair<int, int>> batches;
};

class BatchBoundaries : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchBoundaries, RowsComeInBatchesOfTwoHundred) {
    const BatchCase& c = GetParam();
    PairTree t(1, c.rows);
    t.build();
    // Both ends are included, so 200 rows are one batch from 0 to 199, and row 201 opens a second
    // batch that runs from 200 to 200.
    EXPECT_EQ(t.tree.batches, c.batches);
    EXPECT_EQ(t.tree.topLevelItemCount(), c.rows);
    EXPECT_EQ(t.numbers.topLevelItemCount(), c.rows);
    EXPECT_EQ(t.progress.minimum(), 0);
    // The bar counts row indexes and not rows: it ends at 199 for 200 rows, and for a single row
    // its whole range is 0.
    EXPECT_EQ(t.progress.maximum(), c.rows - 1);
    EXPECT_EQ(t.progress.value(), c.rows - 1);
    // With no selection given the first row is current.
    EXPECT_EQ(t.tree.indexSelection()[0], 1);
}

INSTANTIATE_TEST_SUITE_P(Input, BatchBoundaries,
                         ::testing::Values(BatchCase{1, {{0, 0}}}, BatchCase{200, {{0, 199}}},
                                           BatchCase{201, {{0, 199}, {200, 200}}}));

TEST(InputTrees, EmptyListsEndAtOnceWithoutWorker) {
    PairTree t(1, 0);
    QSignalSpy lists(t.tree.treeSignals, &ImageTree_signals::updateLists);
    t.tree.setLists();
    // Checked without a wait: with no rows to make, setLists() itself announces the lists and is
    // done when it returns.
    EXPECT_FALSE(t.tree.itemWorker);
    EXPECT_EQ(lists.count(), 1);
    EXPECT_TRUE(t.tree.batches.isEmpty());
    EXPECT_EQ(t.tree.topLevelItemCount(), 0);
}

TEST(InputTrees, SpinSelectionAppliesInItsBatch) {
    struct Case {
        QVariantList selection;
        std::array<int, 3> current;
    };
    // Pair 201 has index 200 and is the first row of the second batch, and pair 250 is the last
    // row of all. Pair 0 asks for no selection, which differs from giving none, where the first
    // row becomes current.
    for (const Case& c : {Case{{201, 2, 1}, {201, 2, 1}}, Case{{250, 1, 2}, {250, 1, 2}}, Case{{0, 1, 1}, {0, 0, 0}}}) {
        PairTree t(2, 250);
        t.build(c.selection);
        EXPECT_EQ(t.tree.indexSelection(), c.current) << c.selection.value(0).toInt();
        if (c.current[0] == 0) {
            EXPECT_TRUE(t.tree.selectedItems().isEmpty());
        }
    }
}

TEST(InputTrees, RestartedBuildNeverReceivesAStaleBatch) {
    // A thousand rows make five batches. The restart below comes after at least two of them, so
    // the first build can still have some on the way.
    PairTree t(1, 1000);
    t.tree.setLists();
    // Let the first build make some of its batches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.tree.topLevelItemCount() >= 400; }, 10000));
    // Each name shown in the first column gets a prefix, so a row from the first build would stand
    // out in the comparison of names.
    Value other = nameLists(1, 300);
    for (Value& name : other[0][0].list())
        name = QStringLiteral("other_") + name.toText();
    t.tree.setImListEx(other, flagLists(1, 300));
    // No events run between here and the restart inside build(), so what is recorded from now on
    // belongs to the second build.
    t.tree.batches.clear();
    t.build();
    EXPECT_EQ(t.tree.batches, (QList<std::pair<int, int>>{{0, 199}, {200, 299}}));
    ASSERT_EQ(t.tree.topLevelItemCount(), 300);
    EXPECT_EQ(shownFirstNames(t.tree), frameNames(other, 0, 0));
    EXPECT_EQ(t.numbers.topLevelItemCount(), 300);
    // Nothing of the first build arrives later.
    QTest::qWait(0);
    // The wait has run the event loop once more; a batch still queued there would have raised the
    // count.
    EXPECT_EQ(t.tree.topLevelItemCount(), 300);
}

TEST(InputTrees, StepButtonIsLockedWhileBusyAndGivenBack) {
    // The button has to come back as it was, so one that was disabled before the build must not
    // end up enabled.
    for (const bool enabled : {true, false}) {
        StepButtonWindow window;
        window.stepButton.setEnabled(enabled);
        // The tree is a child of the window, yet a member of t. As t is declared later, it is
        // destroyed first and the window does not try to delete it.
        PairTree t(1, 500, &window);
        t.tree.setLists();
        // Locked within setLists() itself, before the event loop can handle a click.
        EXPECT_FALSE(window.stepButton.isEnabled());
        ASSERT_TRUE(waitIdle(t.tree));
        EXPECT_EQ(window.stepButton.isEnabled(), enabled);
    }
}

TEST(InputTrees, BusyStateFramesEveryOperation) {
    PairTree t(2, 10);
    t.build();
    QList<bool> calls;
    // Set after the build, so that just the operations below are recorded.
    t.tree.disableButtons = [&](bool flag) { calls << flag; };
    const auto [rows, indexes] = std::pair{rowsAt(t.tree, {1, 2}), QList<int>{1, 2}};
    // The last argument is false to expand the rows and true to collapse them.
    t.tree.wrapUnWrapItems(rows, indexes, false);
    ASSERT_TRUE(waitIdle(t.tree));
    EXPECT_EQ(calls, (QList<bool>{true, false}));
    EXPECT_TRUE(t.tree.topLevelItem(1)->isExpanded());
    // The number rows follow the expansion at the end.
    EXPECT_TRUE(t.numbers.topLevelItem(1)->isExpanded());
    t.tree.wrapUnWrapItems(rows, indexes, true);
    ASSERT_TRUE(waitIdle(t.tree));
    EXPECT_FALSE(t.numbers.topLevelItem(1)->isExpanded());
    // An operation without rows frees the owner at once.
    calls.clear();
    t.tree.copyCutItems({}, {}, false);
    EXPECT_FALSE(t.tree.itemWorker);
    // With nothing to do no worker would report an end, so the call itself must free the owner.
    EXPECT_EQ(calls.last(), false);
}

TEST(InputTrees, TenOperationsInARowLeaveNoWorkerBehind) {
    PairTree t(1, 30);
    t.build();
    // There is no wait between the calls, so an operation can start while the one before it is
    // still running. The copies and collapses leave all rows in place, which keeps the indexes
    // valid throughout.
    for (int k = 0; k < 10; ++k) {
        if (k % 2) t.tree.copyCutItems(rowsAt(t.tree, {0, 1}), {0, 1}, false);
        else t.tree.wrapUnWrapItems(rowsAt(t.tree, {0}), {0}, true);
    }
    ASSERT_TRUE(waitIdle(t.tree));
    // The idle tree says nothing about its threads, so the pool is asked as well.
    EXPECT_TRUE(t.tree.ThreadPool.waitForDone(5000));
    EXPECT_EQ(t.tree.ThreadPool.activeThreadCount(), 0);
}

// ================================================================ copy, cut and paste

TEST(InputTrees, CopyFillsTheClipboardInRowOrderAndLeavesTheLists) {
    clearClipboards();
    PairTree t(1, 10);
    t.build();
    const Value before = t.tree.itemList;
    QStringList order;
    QObject::connect(t.tree.treeSignals, &ImageTree_signals::copyCutItems, [&] { order << "copyCutItems"; });
    QObject::connect(t.tree.treeSignals, &ImageTree_signals::updateLists, [&] { order << "updateLists"; });
    // Selected with Ctrl+click in the order 5, 2.
    t.tree.copyCutItems(rowsAt(t.tree, {5, 2, 7}), {5, 2, 7}, false);
    ASSERT_TRUE(waitIdle(t.tree));
    // The clipboard is announced before the lists.
    EXPECT_EQ(order, (QStringList{"copyCutItems", "updateLists"}));
    EXPECT_EQ(t.tree.itemList, before);
    const FluxaTree::Clipboard& clip = t.tree.clipboard();
    ASSERT_EQ(clip.cutted_items.size(), 3);
    // The rows were handed over as 5, 2, 7 and lie in the clipboard as 2, 5, 7, so a paste gives
    // them in list order whatever the order of the clicks.
    EXPECT_EQ(clip.cutted_items[0]->text(1), imageName(0, 0, 2));
    EXPECT_EQ(clip.cutted_items[2]->text(1), imageName(0, 0, 7));
    // The clipboard holds list entries besides the rows, and both have to be in the same order for
    // a paste to match them.
    EXPECT_EQ(clip.cutted_itemList[0][0][0].toTextList(),
              (QStringList{imageName(0, 0, 2), imageName(0, 0, 5), imageName(0, 0, 7)}));
}

TEST(InputTrees, CutTakesRowsOutOrRebuildsFromTheLists) {
    struct Case {
        int rows;
        QList<int> cut;
        bool rebuilt;
    };
    // A cut either takes single rows out or builds the remaining ones anew. Six of ten rows leave
    // four and rebuild; six of eleven leave five and do not, so these two cases lie on either side
    // of the change.
    for (const Case& c : {Case{10, {5, 2, 3}, false}, Case{10, {0, 1, 2, 3, 4, 9}, true},
                          Case{11, {0, 1, 2, 3, 4, 10}, false}}) {
        clearClipboards();
        PairTree t(2, c.rows);
        t.build();
        // The first build is forgotten, so any batch recorded from here on means that the cut
        // rebuilt the rows.
        t.tree.batches.clear();
        t.tree.copyCutItems(rowsAt(t.tree, c.cut), c.cut, true);
        ASSERT_TRUE(waitIdle(t.tree));
        const int left = c.rows - int(c.cut.size());
        EXPECT_EQ(t.tree.nimg, left);
        EXPECT_EQ(t.tree.topLevelItemCount(), left);
        EXPECT_EQ(t.numbers.topLevelItemCount(), left);
        EXPECT_EQ(t.tree.batches.isEmpty(), !c.rebuilt) << c.rows;
        QStringList expected;
        for (int k = 0; k < c.rows; ++k)
            if (!c.cut.contains(k)) expected << imageName(0, 0, k);
        EXPECT_EQ(frameNames(t.tree.imList(), 0, 0), expected);
        // The last column of the second camera must have lost as many entries as the first one.
        EXPECT_EQ(frameNames(t.tree.imList(), 1, 1).size(), left);
        EXPECT_EQ(shownFirstNames(t.tree), expected);
        // The first row is selected after a cut.
        EXPECT_EQ(t.tree.indexSelection()[0], 1);
        QList<int> sorted = c.cut;
        std::sort(sorted.begin(), sorted.end());
        QStringList clip;
        for (int k : sorted)
            clip << imageName(0, 0, k);
        EXPECT_EQ(t.tree.clipboard().cutted_itemList[0][0][0].toTextList(), clip);
    }
}

TEST(InputTrees, LargeCopyPastesMatchingRowsAndEntriesOnce) {
    for (const bool cut : {false, true}) {
        clearClipboards();
        PairTree t(2, 500);
        t.build();
        QList<int> picked;
        // Rows 20 to 469 are 450 rows, more than two batches of 200, so the copy and the paste
        // both have to work across batch borders.
        for (int k = 20; k < 470; ++k)
            picked << k;
        t.tree.copyCutItems(rowsAt(t.tree, picked), picked, cut);
        ASSERT_TRUE(waitIdle(t.tree));
        // A copy of the list is needed, since pasting empties the clipboard it came from.
        const QList<QTreeWidgetItem*> clip = t.tree.clipboard().cutted_items;
        ASSERT_EQ(clip.size(), picked.size());
        QSignalSpy pasted(t.tree.treeSignals, &ImageTree_signals::pastedItems);
        t.tree.pasteItems(clip, 3, false);
        ASSERT_TRUE(waitIdle(t.tree));
        // The signal comes once for the whole paste, not once per batch.
        EXPECT_EQ(pasted.count(), 1);
        // After a cut 50 rows are left and 450 come back, which gives 500; after a copy the 450
        // join the full 500.
        const int total = cut ? 500 : 950;
        EXPECT_EQ(t.tree.nimg, total);
        EXPECT_EQ(t.tree.topLevelItemCount(), total);
        // Rows and list entries in the same order.
        EXPECT_EQ(shownFirstNames(t.tree), frameNames(t.tree.imList(), 0, 0));
        EXPECT_EQ(t.tree.topLevelItem(3)->text(1), imageName(0, 0, 20));
        // The camera row came along with its pair: child 0 is camera 2, and column 2 shows its
        // frame 2.
        EXPECT_EQ(t.tree.topLevelItem(3)->child(0)->text(2), imageName(1, 1, 20));
        EXPECT_EQ(t.tree.selectedTopLevel().first.size(), picked.size());
        // Pasted once: the clipboard is empty, whether copied or cut.
        EXPECT_TRUE(t.tree.clipboard().cutted_items.isEmpty());
        EXPECT_EQ(measure_depth_length(t.tree.clipboard().cutted_itemList, 3), 0);
    }
}

TEST(InputTrees, PasteFromAnotherCameraCountKeepsEveryCameraOneLength) {
    clearClipboards();
    PairTree three(3, 4);
    three.build();
    // Two pairs with three cameras each go into the clipboard, which the two-camera list below
    // then reads as its own.
    three.tree.copyCutItems(rowsAt(three.tree, {1, 2}), {1, 2}, false);
    ASSERT_TRUE(waitIdle(three.tree));
    PairTree two(2, 3);
    two.build();
    two.tree.pasteItems(two.tree.clipboard().cutted_items, 0, true);
    ASSERT_TRUE(waitIdle(two.tree));
    ASSERT_EQ(two.tree.imList().size(), 2u);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f)
            EXPECT_EQ(two.tree.imList()[c][f].size(), 5u);
    // The pasted row has lost its row for camera 3 and matches the rows that were there before.
    EXPECT_EQ(two.tree.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(two.tree.topLevelItem(0)->text(1), imageName(0, 0, 1));
}

// ================================================================ rows of the pair list

TEST(InputTrees, PairRowsMarkMissingFilesAndRescanClearsThem) {
    ImageFolder folder;
    Value names = nameLists(2, 3);
    names[0][1][2] = QString(); // no frame-2 name for pair 3
    // The flags are taken as given, so all three pairs are marked at first without a look at the
    // disk.
    Value flags = flagLists(2, 3, false);
    PairTree t(2, 3);
    t.tree.path = folder.path();
    t.tree.setImListEx(names, flags);
    t.build();
    QTreeWidgetItem* top = t.tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), "1");
    EXPECT_EQ(top->child(0)->text(0), "2");
    EXPECT_EQ(top->child(0)->text(1), imageName(1, 0, 0) + " (!)");
    EXPECT_EQ(top->toolTip(0), "Files (!) missing");
    // The missing icon counts as a failure just where the warning icon itself could be loaded.
    EXPECT_FALSE(top->icon(0).isNull() && !t.tree.icon_warning.isNull());
    // An empty name is shown as the mark alone, without the blank that parts it from a name.
    EXPECT_EQ(t.tree.topLevelItem(2)->text(2), "(!)");
    EXPECT_EQ(t.tree.warns, (QList<int>{0, 1, 2}));
    EXPECT_FALSE(t.tree.isColumnHidden(0));

    folder.touchAll(names);
    // The rescan changes the rows in place, so the pointer in top stays valid and shows the new
    // state.
    t.tree.scanLists(true);
    EXPECT_EQ(top->child(0)->text(1), imageName(1, 0, 0));
    EXPECT_EQ(top->toolTip(0), QString());
    EXPECT_EQ(t.tree.warns, (QList<int>{2})); // the empty name stays missing
    EXPECT_EQ(t.tree.topLevelItem(2)->text(2), "(!)");
}

TEST(InputTrees, OneCameraHidesTheCameraColumnUnlessFilesAreMissing) {
    PairTree t(1, 2);
    t.build();
    EXPECT_EQ(t.tree.headerItem()->text(0), QString());
    EXPECT_EQ(t.tree.topLevelItem(0)->text(0), QString());
    EXPECT_TRUE(t.tree.isColumnHidden(0));
    t.tree.setImListEx(nameLists(1, 2), flagLists(1, 2, false));
    t.build();
    // Column 0 also carries the warning icon and its tooltip, so one camera is no reason to hide
    // it while a file is missing.
    EXPECT_FALSE(t.tree.isColumnHidden(0));
}

TEST(InputTrees, CameraCountChangeRebuildsTheNumberRows) {
    PairTree t(1, 3);
    t.build();
    EXPECT_EQ(t.numbers.topLevelItem(0)->childCount(), 0);
    // The number of pairs stays at 3, so the row count alone would not tell the number column that
    // it needs new rows.
    t.tree.setImListEx(nameLists(3, 3), flagLists(3, 3));
    t.build();
    EXPECT_EQ(t.numbers.topLevelItemCount(), 3);
    EXPECT_EQ(t.numbers.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(t.numbers.topLevelItem(2)->text(0), "3");
    // Expanding a number row expands the pair row at the same index.
    t.numbers.topLevelItem(1)->setExpanded(true);
    // The link works in both directions and at once: here the pair row follows its number row, and
    // below it is the other way round.
    EXPECT_TRUE(t.tree.topLevelItem(1)->isExpanded());
    t.tree.topLevelItem(2)->setExpanded(true);
    EXPECT_TRUE(t.numbers.topLevelItem(2)->isExpanded());
}

TEST(InputTrees, SpinSelectionOfACameraRowCell) {
    PairTree t(2, 4);
    t.build();
    t.tree.spinSelection({3, 2, 2});
    EXPECT_EQ(t.tree.indexSelection(), (std::array<int, 3>{3, 2, 2}));
    // The selected item is the row of camera 2 alone; its pair row is not selected with it.
    EXPECT_EQ(t.tree.selectedItems().size(), 1);
    SingleImageTree single;
    single.c = 0;
    single.f = 0;
    // A single column takes one flat list of names and one of flags, without the levels for camera
    // and frame.
    single.setImListEx(Value(frameNames(nameLists(1, 4), 0, 0)), Value(Value::List(4, Value(true))));
    single.setLists();
    ASSERT_TRUE(waitIdle(single));
    single.spinSelection({3, 2, 2});
    // The names are those of camera 1, frame 1, so a cell of camera 2, frame 2 is not in this
    // column, and nothing is selected even though a pair 3 exists.
    EXPECT_TRUE(single.selectedItems().isEmpty());
    EXPECT_EQ(single.indexSelection()[0], 0);
}

// ================================================================ single column

TEST(InputTrees, SingleColumnSortsByCodePointsStably) {
    SingleImageTree single;
    const QStringList names{"img_1.tif", "a9.tif", "IMG_2.tif", "a10.tif", "a9.tif"};
    Value flags(Value::List{});
    for (int k = 0; k < names.size(); ++k)
        flags.append(k == 1); // tells the two "a9.tif" apart
    single.setImListEx(Value(names), flags);
    single.sortLists(false);
    ASSERT_TRUE(waitIdle(single));
    // Capitals come before small letters, and "a10" comes before "a9" because 1 is less than 9:
    // names are compared character by character, not by the numbers in them.
    EXPECT_EQ(single.imList().toTextList(),
              (QStringList{"IMG_2.tif", "a10.tif", "a9.tif", "a9.tif", "img_1.tif"}));
    // The flag moved with its name, and the "a9.tif" that stood first in the input is still the
    // first of the two.
    EXPECT_EQ(single.imEx()[2].toBool(), true);
    EXPECT_EQ(single.imEx()[3].toBool(), false);
    EXPECT_EQ(columnTexts(single, 1), single.imList().toTextList());
    single.sortLists(true);
    ASSERT_TRUE(waitIdle(single));
    EXPECT_EQ(single.imList().toTextList(),
              (QStringList{"img_1.tif", "a9.tif", "a9.tif", "a10.tif", "IMG_2.tif"}));
    // Equal names keep their order in the reversed sort too. Turning the ascending result around
    // would have put the other "a9.tif" first.
    EXPECT_EQ(single.imEx()[1].toBool(), true);
}

TEST(InputTrees, ImportLooksForTheFilesInTheInputFolder) {
    ImageFolder input;
    ImageFolder elsewhere;
    input.touch("here.tif");
    elsewhere.touch("here.tif");
    elsewhere.touch("away.tif");
    SingleImageTree single;
    single.path = input.path();
    QSignalSpy pasted(single.treeSignals, &ImageTree_signals::pastedItems);
    // Both files are picked from the other folder. The names lose their folder, and the flags tell
    // whether a file of that name lies in the input folder, so "away.tif" is missing although the
    // picked file exists.
    single.importLists({elsewhere.path() + "here.tif", elsewhere.path() + "away.tif"});
    ASSERT_TRUE(waitIdle(single));
    // The import is announced as one paste, and the new rows end up selected like pasted ones.
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(single.imList().toTextList(), (QStringList{"here.tif", "away.tif"}));
    EXPECT_TRUE(single.imEx()[0].toBool());
    EXPECT_FALSE(single.imEx()[1].toBool());
    EXPECT_EQ(single.topLevelItem(1)->toolTip(0), "File missing");
    EXPECT_EQ(single.warns, (QList<int>{1}));
    EXPECT_EQ(single.selectedTopLevel().first.size(), 2);
}

TEST(InputTrees, DoubleClickAddsTheWholeRowToTheSelection) {
    PairTree t(2, 5);
    t.build();
    t.tree.setSelectedQuickly({t.tree.topLevelItem(1)}, true);
    // Called directly with a column, as the click would do; the pair selected before must stay
    // selected.
    t.tree.item_double_clicked(t.tree.topLevelItem(3), 2);
    const auto [rows, indexes] = t.tree.selectTopLevel();
    EXPECT_EQ(rows.size(), 2);
    // One selected item per pair: the camera rows beneath are not selected along with it.
    EXPECT_EQ(t.tree.selectedItems().size(), 2);
}
