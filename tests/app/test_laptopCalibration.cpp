// The calibration tool on the 1280 x 800 laptop screen (twoScreens.json), the
// window at its default size: the tool's Vis tab is wider than the tab area
// there. With FLUXA_GRAB_DIR set, the window is left there as a picture.

#include "CalibrationWindow.h"

#include "gui/TabAreaWidget.h"
#include "tests/waitFor.h"
#include "ui_Vis_Tab_Mivra.h"

#include <QScrollArea>

namespace {

// How much of the width of `w` the tab area's visible part shows.
int shownWidth(QWidget* w, TabAreaWidget& area) {
    const int left = w->mapTo(area.scrollArea->viewport(), QPoint(0, 0)).x();
    return std::min(left + w->width(), area.scrollArea->viewport()->width()) - std::max(left, 0);
}

} // namespace

// A Run shows the command panel (Find all, Calibrate, the log that says what
// to pick): it comes wholly into view, beside a part of the target view.
TEST_F(CalibrationWindowTest, OnALaptopScreenARunBringsTheCommandPanelIntoView) {
    window->show();
    ASSERT_TRUE(waitForPool());
    ASSERT_LE(window->frameGeometry().right(), 1280);
    clickStepRow(0, step[3].toInt());
    vis().buttonTab()->click();
    TabAreaWidget& area = *window->form().tabAreaWidget;
    ASSERT_TRUE(waitFor([&] { return !area.FlagAnimationRunning; }));
    ASSERT_GT(vis().width(), area.scrollArea->viewport()->width()) << "the tab is wider than the area here";

    window->form().button_Run_Mivra->click();
    ASSERT_TRUE(running());
    QWidget* panel = vis().ui().w_Commands;
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && vis().calibView->workerAlive(); }));
    EXPECT_TRUE(waitFor([&] { return shownWidth(panel, area) == panel->width(); }, 3000))
        << "shown: " << shownWidth(panel, area) << " of " << panel->width() << " px";
    EXPECT_GE(shownWidth(vis().scrollArea, area), 150) << "a part of the target view beside it";
    if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
        window->grab().save(qEnvironmentVariable("FLUXA_GRAB_DIR") + QStringLiteral("/calibration_laptop.png"));
    window->form().button_Abort_Mivra->click();
    QApplication::processEvents();
}
