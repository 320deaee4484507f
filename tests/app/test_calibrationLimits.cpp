// Values at the limits of the calibration tool's controls reach the engine
// within what its fields hold.

#include "CalibrationWindow.h"

#include "calibration/Calibration_Tab.h"
#include "calibration/FluxaTable.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Input_Tab_Mivra_tools.h"
#include "calibration/Process_Tab_Mivra.h"
#include "ui_Calibration_Tab.h"
#include "ui_Process_Tab_Mivra.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>

namespace {

class CalibrationLimitsTest : public CalibrationWindowTest {
protected:
    // The window active, the calibration step shown with its tool on.
    void showTheTool() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        clickStepRow(0, step[3].toInt());
        auto& calibration = *static_cast<Calibration_Tab*>(window->w_Calibration());
        if (!calibration.ui().button_Mivra->isChecked()) calibration.ui().button_Mivra->click();
        QApplication::processEvents();
    }
    Input_Tab_Mivra& inputTool() { return *static_cast<Input_Tab_Mivra*>(window->w_Input_Mivra()); }

    // A click on the cell, F2, the text key by key (every character, also one
    // no key of the keyboard's Latin layout gives) and Enter.
    void typeIntoCell(int row, int col, const QString& text) {
        ImageTable* table = inputTool().table();
        table->scrollToItem(table->item(row, col));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, col)).center());
        QTest::keyClick(table->viewport(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << "the cell's editor is open";
        editor->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
};

} // namespace

// The dot diameter typed at its spin's maximum: the spin keeps it, the
// engine searches within the targets (a dot no larger than the image).
TEST_F(CalibrationLimitsTest, TheLargestDotDiameterGivesASearchRadiusWithinTheImage) {
    showTheTool();
    ASSERT_FALSE(HasFatalFailure());
    auto& tool = *static_cast<Process_Tab_Mivra*>(window->w_Process_Mivra());
    QSpinBox* diameter = tool.ui().spin_DotDiam;
    ASSERT_TRUE(diameter->isVisible());
    diameter->setFocus(Qt::MouseFocusReason);
    diameter->selectAll();
    QTest::keyClicks(diameter, QString::number(diameter->maximum()));
    QTest::keyClick(diameter, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(tool.TABpar()["DotDiam"].toInt(), 999999999);
    const int radius = vis().calibView->calib->cal.data.raggioInizialeRicerca;
    EXPECT_GT(radius, 0);
    EXPECT_LE(radius, 2.5 * targets.size);
    EXPECT_EQ(vis().VISpar()["DotDiam"].toInt(), radius) << "the radius the Vis tab shows";
}

// A plane's z typed into its cell: what is not a number within the bound
// (not a finite number, one whose camera constants would not be, a decimal
// comma, a full-width digit, blanks) is refused in the cell, which says so
// and shows the z the plane keeps; the bound itself is taken.
TEST_F(CalibrationLimitsTest, ThePlaneCellRefusesWhatIsNotANumberWithinTheBound) {
    showTheTool();
    ImageTable* table = inputTool().table();
    ASSERT_GE(table->rowCount(), 2);
    ASSERT_FALSE(inputTool().TABpar()["FlagOptPlane"].toBool());
    const Value held = inputTool().TABpar()["plapar"][1];
    const QString shown = table->item(1, 1)->text();
    ASSERT_EQ(shown, mivra::planeText(held));
    const QString refusal = QStringLiteral("The plane's z must be a number from -1000000 to 1000000 (mm)!");
    for (const QString& text : {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf"),
                                QStringLiteral("1e308"), QStringLiteral("1e400"), QStringLiteral("-1000001"),
                                QStringLiteral("1,5"), QString(QChar(0xFF15)), QStringLiteral("   ")}) {
        SCOPED_TRACE(text.toStdString());
        QToolTip::hideText();
        typeIntoCell(1, 1, text);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(inputTool().TABpar()["plapar"][1], held);
        EXPECT_EQ(table->item(1, 1)->text(), shown);
        EXPECT_EQ(QToolTip::text(), refusal);
    }
    for (const auto& [text, z] : {std::pair{QStringLiteral("1000000"), 1e6}, {QStringLiteral(" -2.5e1 "), -25.0}}) {
        SCOPED_TRACE(text.toStdString());
        typeIntoCell(1, 1, text);
        EXPECT_EQ(inputTool().TABpar()["plapar"][1], Value::listOf({z}));
        EXPECT_EQ(table->item(1, 1)->text(), mivra::planeText(Value::listOf({z})));
    }
}
