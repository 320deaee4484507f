// Window sizes and spacings typed into the Process tab: an entry beyond the
// largest image side the program reads is refused as the list check refuses
// its other errors, and the largest one accepted is taken at once.

#include "JourneyFixture.h"

#include "core/imageIO.h"
#include "tabs/process/Process_Tab_tools.h"

#include <QPainter>
#include <QToolTip>

namespace {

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
    const QString refusal = QStringLiteral("Items must be whole numbers from 1 to 65536, the largest side of an image!");
    ASSERT_EQ(kMaxImageSide, 65536);
    const struct {
        QLineEdit* field;
        ClickableEditLabel* mark;
        int list;
        const char* text;
    } cases[] = {{u.line_edit_size, u.check_edit_size, 0, "100000"},
                 {u.line_edit_size, u.check_edit_size, 0, "65537, 64"},
                 {u.line_edit_spacing, u.check_edit_spacing, 1, "70000, 16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<int> before = stored(c.list);
        const QString shown = c.field->text();
        // While typed: the mark says why.
        type(c.field, QString::fromLatin1(c.text), false);
        EXPECT_EQ(c.mark->toolTip(), refusal);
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
    EXPECT_EQ(QToolTip::text(), ProcessTools::kOutOfRange);
    EXPECT_EQ(u.line_edit_IW->text(), shown) << "the field shows the row kept";
    // Smaller than the next row's: refused as inconsistent, the row shown again.
    type(u.line_edit_IW, QStringLiteral("1, 1, 1, 1"), true);
    EXPECT_EQ(process().TABpar()["Vect"], before);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("IW sizes or spacings were assigned inconsistently! Please, retry!"));
    EXPECT_EQ(u.line_edit_IW->text(), shown);
    // The bound itself is taken.
    type(u.line_edit_IW, QStringLiteral("65536, 65536, 64, 64"), true);
    EXPECT_EQ(stored(0)[0], 65536);
    EXPECT_EQ(stored(2)[0], 65536);
}
