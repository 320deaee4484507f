// Values at the limits of the calibration tool's controls reach the engine
// within what its fields hold.

#include "CalibrationWindow.h"

#include "calibration/Calibration_Tab.h"
#include "calibration/Process_Tab_Mivra.h"
#include "ui_Calibration_Tab.h"
#include "ui_Process_Tab_Mivra.h"

#include <QSpinBox>
#include <QTest>

namespace {

class CalibrationLimitsTest : public CalibrationWindowTest {};

} // namespace

// The dot diameter typed at its spin's maximum: the spin keeps it, the
// engine searches within the targets (a dot no larger than the image).
TEST_F(CalibrationLimitsTest, TheLargestDotDiameterGivesASearchRadiusWithinTheImage) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    clickStepRow(0, step[3].toInt());
    auto& calibration = *static_cast<Calibration_Tab*>(window->w_Calibration());
    if (!calibration.ui().button_Mivra->isChecked()) calibration.ui().button_Mivra->click();
    QApplication::processEvents();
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
