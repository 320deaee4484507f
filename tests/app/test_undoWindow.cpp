// Undo and redo through the tab area's buttons, as a user presses them: the
// step's row in the explorer and the calibration tool's controls follow the
// version shown.

#include "JourneyFixture.h"

#include "calibration/Calibration_Tab.h"
#include "explorer/TreeIcons.h"
#include "gui/TabAreaWidget.h"

#include <QImage>

namespace {

class UndoWindowTest : public JourneyTest {
protected:
    // The Input tab's undo and redo, which the window moved into the tab
    // area's bar for the whole step.
    QAbstractButton* undo() { return window->w_Input()->button_back(); }
    QAbstractButton* redo() { return window->w_Input()->button_forward(); }
    QTreeWidgetItem* stepRow(int c) { return explorer().processTree->topLevelItem(0)->child(c); }
    void press(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        b->click();
        QApplication::processEvents();
    }
    // The row shows the undone mark of the process trees.
    static bool showsUndone(QTreeWidgetItem* row) {
        if (row->icon(0).isNull()) return false;
        const QImage mark = TreeIcons::pixmap(QStringLiteral("undo.png"))
                                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        return row->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) == mark;
    }
};

} // namespace

TEST_F(UndoWindowTest, TheStepRowShowsTheVersionUndoneAndRedone) {
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    typeImageFolder(imgFolder());
    ASSERT_EQ(item(1)["label"].toText(), "running") << item(1)["warningMessage"].toText().toStdString();
    EXPECT_FALSE(showsUndone(stepRow(1)));

    press(undo());
    EXPECT_TRUE(showsUndone(stepRow(1)));
    EXPECT_EQ(input().TABpar()["path"].toText(), "./");
    // The status is that of the version shown: no images there.
    EXPECT_NE(item(1)["label"].toText(), "running");
    EXPECT_EQ(item(1)["OptionDone"].toInt(), 0);

    press(redo());
    EXPECT_FALSE(showsUndone(stepRow(1)));
    EXPECT_EQ(item(1)["label"].toText(), "running");
    EXPECT_EQ(item(1)["OptionDone"].toInt(), 1);
}

TEST_F(UndoWindowTest, UndoInACalibrationStepHidesTheToolsRunButtonAgain) {
    make();
    newProcess(ProcessTypes::cal);
    ProcessTree* tree = explorer().processTree;
    tree->setCurrentItem(stepRow(0));
    explorer().processTree_item_selection(tree);
    QApplication::processEvents();
    ASSERT_EQ(shownStep()[3].toInt(), 0);
    auto& calibration = *dynamic_cast<Calibration_Tab*>(window->w_Calibration());
    QAbstractButton* tool = calibration.findChild<QAbstractButton*>(QStringLiteral("button_Mivra"));
    ASSERT_TRUE(tool);
    ASSERT_FALSE(tool->isChecked());
    EXPECT_FALSE(form().button_Run_Mivra->isVisible());
    tool->click();
    QApplication::processEvents();
    ASSERT_TRUE(form().button_Run_Mivra->isVisible());
    ASSERT_TRUE(form().logo_Mivra->isVisible());

    press(undo());
    EXPECT_FALSE(calibration.TABpar()["FlagMivra"].toBool());
    EXPECT_FALSE(tool->isChecked());
    EXPECT_FALSE(form().button_Run_Mivra->isVisible());
    EXPECT_FALSE(form().logo_Mivra->isVisible());

    press(redo());
    EXPECT_TRUE(tool->isChecked());
    EXPECT_TRUE(form().button_Run_Mivra->isVisible());
    EXPECT_TRUE(form().logo_Mivra->isVisible());
}
