// Row-moving table: drops keep every parallel list in step, refused drops
// change nothing, the clipboards and the info label.

#include "calibration/FluxaTable.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Cell texts, names and numbers all derive from the row number, so a move that leaves one list
// behind shows up as a mismatch. The table must be shown and filled before a drop point is worked
// out, because edgeOf and middleOf read the rectangles of the rows as they are laid out at that
// moment.
class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        table.resize(500, 300);
        table.show();
        fill(5);
        // The flag is shared by the whole process, not kept per table, so it is lowered before and
        // after each test.
        TABpar::FlagSettingPar = false;
    }
    void TearDown() override {
        FluxaTable::Clipboard& c = table.clipboard();
        c.cutted_itemList = Value(Value::List{});
        c.deleted_itemList = Value(Value::List{});
        TABpar::FlagSettingPar = false;
    }
    // Rows "r0".."rN" and three parallel lists at depth 1: names, numbers and
    // a list per row.
    void fill(int n) {
        table.setRowCount(n);
        Value::List names, numbers, nested;
        for (int r = 0; r < n; ++r) {
            // setItem hands the cell to the table, which deletes the one it replaces, so a test
            // may call fill again on the same table.
            for (int c = 0; c < 3; ++c)
                table.setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
            names.emplace_back(QStringLiteral("r%1").arg(r));
            numbers.emplace_back(r * 10);
            nested.emplace_back(Value::listOf({r, r}));
        }
        // Entry r of each inner list belongs to row r: [0] holds names, [1] numbers and [2] the
        // pair {r, r}.
        table.itemList = Value::listOf({Value(names), Value(numbers), Value(nested)});
        // Kept by hand next to the lists, since cutLists and pasteLists are checked to count it
        // down and up.
        table.nimg = n;
    }
    QStringList rowOrder() const {
        QStringList out;
        // The text "r3c0" is cut at the "c" to give "r3", so the result compares directly with
        // names().
        for (int r = 0; r < table.rowCount(); ++r) out << table.item(r, 0)->text().section(QLatin1Char('c'), 0, 0);
        return out;
    }
    QStringList names() const { return table.itemList[0].toTextList(); }
    std::vector<int> numbers() const { return table.itemList[1].toIntList(); }

    // A drag of the selected cells dropped at `pos`. The drag events only
    // reach a table that a real drag of its own entered, so the test runs
    // the two halves that they call.
    bool drag(const QPoint& pos) {
        bool updated = false;
        QObject::connect(table.tableSignals, &ImageTable_signals::updateLists, [&updated] { updated = true; });
        table.beginRowDrag();
        EXPECT_TRUE(TABpar::FlagSettingPar);
        // The return value and the updateLists signal must agree: both for a move, neither for a
        // refused drop. The flag raised by beginRowDrag has to be down again in both cases.
        EXPECT_EQ(table.dropRows(pos), updated);
        EXPECT_FALSE(TABpar::FlagSettingPar);
        return updated;
    }
    QPoint edgeOf(int row, bool below) const {
        // The point lies one pixel inside the row's own rectangle. With top 30 and bottom 59 it is
        // y 31 for the upper edge and y 58 for the lower one.
        const QRect r = table.visualRect(table.model()->index(row, 1));
        return below ? QPoint(r.center().x(), r.bottom() - 1) : QPoint(r.center().x(), r.top() + 1);
    }
    QPoint middleOf(int row) const { return table.visualRect(table.model()->index(row, 1)).center(); }
    void selectCells(const QList<std::pair<int, int>>& cells) {
        table.clearSelection();
        for (const auto& [r, c] : cells) table.item(r, c)->setSelected(true);
    }

    ImageTable table;
};

// Half a character (a surrogate without its pair) pasted into a text cell's
// editor (F2) is dropped as it is pasted: the cell holds whole characters.
TEST_F(TableFixture, AHalfCharacterPastedIntoATextCellIsDropped) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.setCurrentCell(1, 1);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The high surrogate stands between two digits, so it has no partner on either side and only
    // "12" may be left.
    QGuiApplication::clipboard()->setText(QStringLiteral("1") + QChar(0xd800) + QStringLiteral("2"));
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's delegate commits the editor's text through a queued call after Return, so the cell is
    // read only once the events have run.
    QApplication::processEvents();
    EXPECT_EQ(table.item(1, 1)->text(), "12");
}

TEST_F(TableFixture, MoveRowsToGivesTheOrderAndTheNewFirstRow) {
    // The target counts rows before the moved ones are taken out, and the first row counts them
    // afterwards. Rows 1 and 2 dropped at 4 both lie above the target, so they start at 4 - 2 = 2.
    // Rows 4 and 0 dropped at 2 go in table order, not in the order given, and start at 2 - 1 = 1.
    struct Case {
        QList<int> rows;
        int target;
        QStringList order;
        int first;
    };
    const Case cases[] = {
        {{1, 2}, 4, {"r0", "r3", "r1", "r2", "r4"}, 2},
        {{4, 0}, 2, {"r1", "r0", "r4", "r2", "r3"}, 1},
        {{3}, 0, {"r3", "r0", "r1", "r2", "r4"}, 0},
        {{0, 2}, 5, {"r1", "r3", "r4", "r0", "r2"}, 3},
    };
    for (const Case& c : cases) {
        fill(5);
        const auto [cells, first] = table.move_rows_to(c.rows, c.target);
        EXPECT_EQ(rowOrder(), c.order);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(cells.size(), c.rows.size() * 3);
        // Plain cells: the text only.
        EXPECT_TRUE(cells.first()->toolTip().isEmpty());
    }
}

TEST_F(TableFixture, DropBelowARowMovesRowsAndEveryList) {
    // Cells of rows 3 and 0 (not adjacent, picked in that order) dropped at
    // the lower edge of row 1.
    selectCells({{3, 2}, {0, 1}});
    // The lower edge of row 1 means target 2. Row 0 leaves from above it, so r0 and r3 land in
    // rows 1 and 2.
    EXPECT_TRUE(drag(edgeOf(1, true)));
    const QStringList order = {"r1", "r0", "r3", "r2", "r4"};
    EXPECT_EQ(rowOrder(), order);
    EXPECT_EQ(names(), order);
    EXPECT_EQ(numbers(), (std::vector<int>{10, 0, 30, 20, 40}));
    EXPECT_EQ(table.itemList[2][2], Value::listOf({3, 3}));
    // The moved rows are selected whole at their new place.
    QList<int> selected;
    for (const QTableWidgetItem* cell : table.selectedItems()) selected << cell->row();
    // selectedItems promises no order, so the row numbers are sorted: three cells for each of the
    // two moved rows.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{1, 1, 1, 2, 2, 2}));
}

TEST_F(TableFixture, DropAboveTheFirstAndBelowTheLastRow) {
    selectCells({{2, 0}});
    EXPECT_TRUE(drag(edgeOf(0, false)));
    EXPECT_EQ(rowOrder(), (QStringList{"r2", "r0", "r1", "r3", "r4"}));
    // r2 now sits in row 0, so this second drag takes the same row from the top to the end.
    selectCells({{0, 0}});
    EXPECT_TRUE(drag(edgeOf(4, true)));
    EXPECT_EQ(rowOrder(), (QStringList{"r0", "r1", "r3", "r4", "r2"}));
    EXPECT_EQ(names(), rowOrder());
}

TEST_F(TableFixture, RefusedDropsChangeNothing) {
    const QStringList before = rowOrder();
    selectCells({{1, 0}});
    // Onto the middle of a cell.
    EXPECT_FALSE(drag(middleOf(3)));
    EXPECT_EQ(rowOrder(), before);
    EXPECT_EQ(names(), before);
    // Over the empty area below the last row.
    selectCells({{1, 0}});
    EXPECT_FALSE(drag(QPoint(50, table.viewport()->height() - 2)));
    EXPECT_EQ(rowOrder(), before);
    // A refused drop must also forget the dragged cells, or they would still be there at the next
    // drag.
    EXPECT_TRUE(table.dragged_items.isEmpty());
}

TEST_F(TableFixture, ListsShorterThanTheRowsSkipMissingEntries) {
    // The second list has entries for rows 0 and 1 only. Rows 1 and 4 move to the top: the first
    // list gives b, e, then the rest, while the second has only "y" to move and ends as y, x.
    table.itemList = Value::listOf({Value::listOf({"a", "b", "c", "d", "e"}), Value::listOf({"x", "y"})});
    selectCells({{4, 0}, {1, 0}});
    EXPECT_TRUE(drag(edgeOf(0, false)));
    EXPECT_EQ(table.itemList[0].toTextList(), (QStringList{"b", "e", "a", "c", "d"}));
    EXPECT_EQ(table.itemList[1].toTextList(), (QStringList{"y", "x"}));
}

TEST_F(TableFixture, ClipboardsCutPasteAndCopyPaste) {
    table.cutLists({1, 3});
    EXPECT_TRUE(table.FlagCutted);
    EXPECT_EQ(table.nimg, 3);
    EXPECT_EQ(names(), (QStringList{"r0", "r2", "r4"}));
    table.pasteLists(0);
    EXPECT_EQ(names(), (QStringList{"r1", "r3", "r0", "r2", "r4"}));
    EXPECT_EQ(table.nimg, 5);
    // Cut entries can be pasted once: the paste lowers the flag and empties the clipboard. Copied
    // entries stay, as the two pastes below show.
    EXPECT_FALSE(table.FlagCutted);
    EXPECT_EQ(table.clipboard().cutted_itemList.size(), 0u);

    fill(5);
    table.copyLists({2});
    table.pasteLists(5);
    table.pasteLists(0);
    EXPECT_EQ(names(), (QStringList{"r2", "r0", "r1", "r2", "r3", "r4", "r2"}));
    // Two independent copies of the nested entry.
    table.itemList[2][0][0] = 99;
    EXPECT_EQ(table.itemList[2][6], Value::listOf({2, 2}));

    table.deleteLists({0});
    EXPECT_EQ(table.clipboard().deleted_itemList[0].toTextList(), QStringList{"r2"});
    table.cleanLists();
    // One empty inner list remains, not an empty outer one, so itemList[0] can still be read.
    EXPECT_EQ(table.itemList, Value::listOf({Value(Value::List{})}));
}

TEST_F(TableFixture, InfoLabelShowsTheCurrentTooltip) {
    QLabel label;
    label.resize(100, 40);
    table.InfoLabel = &label;
    const QFontMetrics fm = label.fontMetrics();
    QString longTip;
    while (fm.horizontalAdvance(longTip) < 300) longTip += QStringLiteral("abcdefghij ");
    const QString text = ImageTable::infoText(longTip, {}, fm, 100);
    const QStringList lines = text.split(QStringLiteral("<br>"));
    ASSERT_EQ(lines.size(), 2);
    // The two lines joined are the start of the tip, so the break drops no character; what does
    // not fit on the second line is cut.
    EXPECT_TRUE(longTip.startsWith(lines[0] + lines[1]));
    EXPECT_LT(fm.horizontalAdvance(lines[0]), 100);
    EXPECT_LT(text.size(), longTip.size());
    // A tip that brings its own line break is returned whole, however wide it is.
    EXPECT_EQ(ImageTable::infoText(QStringLiteral("a<br>") + longTip, {}, fm, 100), QStringLiteral("a<br>") + longTip);
    EXPECT_EQ(ImageTable::infoText(QStringLiteral("short"), QStringLiteral("more"), fm, 100),
              QStringLiteral("short<br>more"));

    table.item(2, 1)->setToolTip(QStringLiteral("tip"));
    table.RowInfo = QStringList{"0", "1", "extra", "3", "4"};
    table.setCurrentCell(2, 1);
    table.resizeInfoLabel();
    EXPECT_TRUE(label.isVisibleTo(&label) || !label.isHidden());
    // The cell's tooltip comes first, then the RowInfo entry with the index of the current row,
    // here 2.
    EXPECT_EQ(label.text(), "tip<br>extra");
    table.setCurrentItem(nullptr);
    table.resizeInfoLabel();
    EXPECT_TRUE(label.isHidden());
    EXPECT_TRUE(label.text().isEmpty());
}

TEST_F(TableFixture, ReturnRunsTheCallbacksInOrder) {
    QStringList ran;
    // Insertion order and key order are the same here, so the expected result fits either of them.
    table.addfuncreturn.insert(QStringLiteral("a"), [&ran] { ran << "a"; });
    table.addfuncreturn.insert(QStringLiteral("b"), [&ran] { ran << "b"; });
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so both callbacks have run by the next line
    // and the event can live on the stack.
    QApplication::sendEvent(&table, &key);
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
}

} // namespace
