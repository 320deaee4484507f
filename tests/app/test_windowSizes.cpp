// Window sizes and spacings typed into the Process tab: an entry beyond the
// largest image side the program reads, a window too small for the
// correlation and more rows than a process needs are refused as the list
// check refuses its other errors, and the largest one accepted is taken at once.

#include "JourneyFixture.h"

#include "core/imageIO.h"
#include "tabs/process/Process_Tab_tools.h"

#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace {

// The refusal of a size below the smallest window or beyond the largest image.
const QString kSmallWindowRefusal =
    QStringLiteral("Items must be whole numbers from 4 to 65536; correlation needs 4 pixels a side!");

class WindowSizesTest : public JourneyTest {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        make();
        newProcess(ProcessTypes::piv);
        showStep(StepTypes::piv);
    }
    // Types `text` into the field with real keys; Enter when `enter`.
    void type(QLineEdit* field, const QString& text, bool enter) {
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        if (enter) QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::vector<int> stored(int i) { return process().TABpar()["Vect"][std::size_t(i)].toIntList(); }
    // Pastes `text` over what the field holds with its context menu's
    // Paste (a number field swallows Ctrl+V).
    static void paste(QLineEdit* field, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QAction* pasteAction = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Paste"))) pasteAction = a;
        ASSERT_TRUE(pasteAction && pasteAction->isEnabled());
        pasteAction->trigger();
        QApplication::processEvents();
    }
    // Sizes from `first` down, one step of 4 each, `n` of them.
    static QString countDown(int first, int n) {
        QStringList sizes;
        for (int k = 0; k < n; ++k) sizes << QString::number(first - 4 * k);
        return sizes.join(QLatin1Char(' '));
    }
    // Selects row `row` of the iteration table with a click.
    void clickRow(int row) {
        QTableWidget* table = process().ui().table_iter;
        table->scrollToItem(table->item(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 1)).center());
        QApplication::processEvents();
        ASSERT_EQ(process().TABpar()["row"].toInt(), row);
    }
    // The tab as a user sees it with the mouse on `mark`: its tooltip drawn
    // under the mark, within the tab.
    static QImage withTip(QWidget& tab, QWidget* mark) {
        QToolTip::showText(mark->mapToGlobal(mark->rect().bottomLeft()), mark->toolTip(), mark);
        QApplication::processEvents();
        QImage picture = tab.grab().toImage();
        for (QWidget* tip : QApplication::topLevelWidgets())
            if (tip->inherits("QTipLabel") && tip->isVisible()) {
                QPainter painter(&picture);
                const QPoint under = mark->mapTo(&tab, mark->rect().bottomLeft()) + QPoint(0, 4);
                painter.drawPixmap(QPoint(std::clamp(under.x(), 0, std::max(0, picture.width() - tip->width())), under.y()),
                                   tip->grab());
            }
        QToolTip::hideText();
        return picture;
    }
};

} // namespace

TEST_F(WindowSizesTest, AnEntryBeyondTheLargestImageIsRefusedWithItsBound) {
    Ui_ProcessTab& u = process().ui();
    const QString spacingRefusal =
        QStringLiteral("Items must be whole numbers from 1 to 65536, the largest side of an image!");
    ASSERT_EQ(kMaxImageSide, 65536);
    const struct {
        QLineEdit* field;
        ClickableEditLabel* mark;
        int list;
        const char* text;
        const QString& refusal;
    } cases[] = {{u.line_edit_size, u.check_edit_size, 0, "100000", kSmallWindowRefusal},
                 {u.line_edit_size, u.check_edit_size, 0, "65537, 64", kSmallWindowRefusal},
                 {u.line_edit_spacing, u.check_edit_spacing, 1, "70000, 16", spacingRefusal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<int> before = stored(c.list);
        const QString shown = c.field->text();
        // While typed: the mark says why.
        type(c.field, QString::fromLatin1(c.text), false);
        EXPECT_EQ(c.mark->toolTip(), c.refusal);
        EXPECT_FALSE(process().TABpar()["VectFlag"][std::size_t(c.list)].toBool());
        if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
            withTip(process(), c.mark).save(qEnvironmentVariable("FLUXA_GRAB_DIR") +
                                             QStringLiteral("/process_refusal_%1.png").arg(c.list));
        // Entered: dropped, the field shows the stored list again.
        QTest::keyClick(c.field, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(stored(c.list), before);
        EXPECT_EQ(c.field->text(), shown);
    }
    // The largest accepted size is taken, with the rows' verdicts.
    type(u.line_edit_size, QStringLiteral("65536"), true);
    EXPECT_EQ(stored(0), (std::vector<int>{65536, 65536, 65536}));
    EXPECT_EQ(u.table_iter->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const QString verdict = u.table_iter->item(row, 5)->text();
        EXPECT_TRUE(verdict.startsWith(QStringLiteral("stable")) || verdict.startsWith(QStringLiteral("⚠ unstable")))
            << verdict.toStdString();
    }
}

// The Windowing box's editor of the selected row takes no size or spacing
// beyond the bound either, and says so.
TEST_F(WindowSizesTest, TheRowEditorRefusesAnEntryBeyondTheLargestImage) {
    Ui_ProcessTab& u = process().ui();
    choose(u.combo_top, QStringLiteral("advanced"));
    QTableWidget* table = u.table_iter;
    table->scrollToItem(table->item(0, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 1)).center());
    QApplication::processEvents();
    ASSERT_EQ(process().TABpar()["row"].toInt(), 0);
    const Value before = process().TABpar()["Vect"];
    const QString shown = u.line_edit_IW->text();
    type(u.line_edit_IW, QStringLiteral("100000, 100000, 64, 64"), true);
    EXPECT_EQ(process().TABpar()["Vect"], before);
    EXPECT_EQ(QToolTip::text(), kSmallWindowRefusal);
    EXPECT_EQ(u.line_edit_IW->text(), shown) << "the field shows the row kept";
    // Smaller than the next row's: refused as inconsistent, the row shown again.
    type(u.line_edit_IW, QStringLiteral("4, 4, 4, 4"), true);
    EXPECT_EQ(process().TABpar()["Vect"], before);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("IW sizes or spacings were assigned inconsistently! Please, retry!"));
    EXPECT_EQ(u.line_edit_IW->text(), shown);
    // The bound itself is taken.
    type(u.line_edit_IW, QStringLiteral("65536, 65536, 64, 64"), true);
    EXPECT_EQ(stored(0)[0], 65536);
    EXPECT_EQ(stored(2)[0], 65536);
}

// A window smaller than the correlation takes (its peak and the peak fit's
// neighbours need a map of 4 pixels a side) is refused as typed, with the
// bound; spacings keep their bound of 1.
TEST_F(WindowSizesTest, AWindowTooSmallForTheCorrelationIsRefusedWithItsBound) {
    Ui_ProcessTab& u = process().ui();
    const QString refusal = kSmallWindowRefusal;
    for (const char* text : {"2", "1", "3", "64, 32, 3", "64, 2, 16"}) {
        SCOPED_TRACE(text);
        const std::vector<int> before = stored(0);
        const QString shown = u.line_edit_size->text();
        type(u.line_edit_size, QString::fromLatin1(text), false);
        EXPECT_EQ(u.check_edit_size->toolTip(), refusal);
        if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR") && QByteArray(text) == "2")
            withTip(process(), u.check_edit_size)
                .save(qEnvironmentVariable("FLUXA_GRAB_DIR") + QStringLiteral("/process_small_window.png"));
        QTest::keyClick(u.line_edit_size, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(stored(0), before);
        EXPECT_EQ(stored(2), before);
        EXPECT_EQ(u.line_edit_size->text(), shown);
    }
    // The smallest window and the smallest spacing are taken.
    type(u.line_edit_size, QStringLiteral("4"), true);
    EXPECT_EQ(stored(0), (std::vector<int>{4, 4, 4}));
    type(u.line_edit_spacing, QStringLiteral("1"), true);
    EXPECT_EQ(stored(1), (std::vector<int>{1, 1, 1}));
}

// The row editor of the finest row refuses a window too small for the
// correlation, saying the bound, and takes the bound itself.
TEST_F(WindowSizesTest, TheRowEditorRefusesAWindowTooSmallForTheCorrelation) {
    Ui_ProcessTab& u = process().ui();
    choose(u.combo_top, QStringLiteral("advanced"));
    const int last = process().TABpar()["Nit"].toInt() - 1;
    clickRow(last);
    const Value before = process().TABpar()["Vect"];
    type(u.line_edit_IW, QStringLiteral("2, 2, 1, 1"), true);
    EXPECT_EQ(process().TABpar()["Vect"], before);
    EXPECT_EQ(QToolTip::text(), kSmallWindowRefusal);
    type(u.line_edit_IW, QStringLiteral("4, 4, 1, 1"), true);
    EXPECT_EQ(stored(0)[std::size_t(last)], 4);
    EXPECT_EQ(stored(2)[std::size_t(last)], 4);
    EXPECT_EQ(stored(1)[std::size_t(last)], 1);
}

// Thousands of sizes pasted (the field's context menu) are refused with the bound of rows, the list
// kept; the bound itself is taken, and the row editor then adds no row.
TEST_F(WindowSizesTest, MoreRowsThanAProcessNeedsAreRefusedWithTheBound) {
    Ui_ProcessTab& u = process().ui();
    // The mode that shows the iteration table and its row editor.
    choose(u.combo_mode, QStringLiteral("advanced"));
    const QString refusal = QStringLiteral("At most 20 iterations of windows: no process needs more!");
    const struct {
        QLineEdit* field;
        ClickableEditLabel* mark;
        int list;
        int rows;
    } cases[] = {{u.line_edit_size, u.check_edit_size, 0, 1250},
                 {u.line_edit_size, u.check_edit_size, 0, 21},
                 {u.line_edit_spacing, u.check_edit_spacing, 1, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::vector<int> before = stored(c.list);
        const QString shown = c.field->text();
        paste(c.field, countDown(5000, c.rows));
        EXPECT_EQ(c.mark->toolTip(), refusal);
        QTest::keyClick(c.field, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(stored(c.list), before);
        EXPECT_EQ(c.field->text(), shown);
        EXPECT_EQ(u.table_iter->rowCount(), int(before.size()));
    }
    paste(u.line_edit_size, countDown(200, 20));
    QTest::keyClick(u.line_edit_size, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(stored(0).size(), 20u);
    EXPECT_EQ(u.table_iter->rowCount(), 20);
    // The row editor's add button says why it adds no row.
    clickRow(3);
    EXPECT_FALSE(u.button_add->isEnabled());
    EXPECT_EQ(u.button_add->toolTip(), refusal);
    if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
        withTip(process(), u.button_add).save(qEnvironmentVariable("FLUXA_GRAB_DIR") + QStringLiteral("/process_rows.png"));
    // With a row fewer it adds one again.
    clickRow(19);
    u.button_delete->click();
    QApplication::processEvents();
    ASSERT_EQ(stored(0).size(), 19u);
    clickRow(3);
    EXPECT_TRUE(u.button_add->isEnabled());
    u.button_add->click();
    QApplication::processEvents();
    EXPECT_EQ(stored(0).size(), 20u);
}

namespace {
class WindowRunTest : public JourneyTest {};
} // namespace

// A window too small for the correlation typed and entered before Run: the
// run keeps the windows the tab holds and ends with the images' displacement.
TEST_F(WindowRunTest, ASizeTooSmallTypedBeforeRunIsNotRun) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    Ui_ProcessTab& u = process().ui();
    const Value before = process().TABpar()["Vect"];
    u.line_edit_size->setFocus(Qt::MouseFocusReason);
    u.line_edit_size->selectAll();
    QTest::keyClicks(u.line_edit_size, QStringLiteral("2"));
    QTest::keyClick(u.line_edit_size, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(process().TABpar()["Vect"], before);
    runToTheImagesMean();
}
