// What a user chose stays as chosen when another process is shown and this
// one again, after File > Open and after a restart: in the calibration tool
// only the user's own change of the procedure resets the flags it governs;
// the crop of the targets and the vectors of the Vis tab stay too.

#include "WindowCommands.h"

#include "calibration/Calibration_Tab.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Process_Tab_Mivra.h"
#include "tests/calibration/CalibRunTools.h"
#include "ui_Calibration_Tab.h"
#include "ui_Input_Tab_Mivra.h"
#include "ui_Process_Tab_Mivra.h"
#include "ui_Vis_Tab.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace {

class CalibrationChoicesTest : public WindowCommandsTest {
protected:
    Calibration_Tab& calibration() { return *static_cast<Calibration_Tab*>(window->w_Calibration()); }
    Process_Tab_Mivra& processTool() { return *static_cast<Process_Tab_Mivra*>(window->w_Process_Mivra()); }
    Input_Tab_Mivra& inputTool() { return *static_cast<Input_Tab_Mivra*>(window->w_Input_Mivra()); }

    // A fresh window with two calibration processes, the tool on in both.
    void twoCalibrations() {
        start(QStringLiteral("calibrations"));
        for (int k = 0; k < 2; ++k) {
            did(addProcess(ProcessTypes::cal));
            showCalibration(k);
            QAbstractButton* tool = calibration().ui().button_Mivra;
            ASSERT_FALSE(tool->isChecked());
            tool->click();
            QApplication::processEvents();
        }
    }
    void showCalibration(int row) {
        ASSERT_TRUE(clickStep(row, 0)) << "calibration step of process " << row + 1;
        ASSERT_EQ(shownStep()[2].toInt(), row);
    }
    void switchOn(QCheckBox* box) {
        ASSERT_TRUE(box->isVisible() && box->isEnabled()) << box->objectName().toStdString();
        ASSERT_FALSE(box->isChecked()) << box->objectName().toStdString();
        box->click();
        QApplication::processEvents();
    }
    // The newest stored Process_Mivra version of process `row`'s calibration step.
    const TABpar& storedProcessTool(int row) {
        const Value* versions =
            tabVersions(window->itemList(), QStringLiteral("Process_Mivra"), ItemAddress::of(0, 0, row, 0, 0));
        return versions->list().back().record();
    }
    // The choice and the boxes as the calibration step of process `row` shows them.
    void expectCylinderFlagsOn(int row, const char* when) {
        SCOPED_TRACE(when);
        showCalibration(row);
        const TABpar& shown = processTool().TABpar();
        EXPECT_EQ(shown["CalibProcType"].toInt(), 3);
        EXPECT_TRUE(shown["FlagPlane"].toBool());
        EXPECT_TRUE(shown["FlagPinhole"].toBool());
        EXPECT_TRUE(processTool().ui().check_Plane->isChecked());
        EXPECT_TRUE(processTool().ui().check_Pinhole->isChecked());
        EXPECT_TRUE(storedProcessTool(row)["FlagPlane"].toBool()) << "what the next save writes";
        EXPECT_TRUE(storedProcessTool(row)["FlagPinhole"].toBool()) << "what the next save writes";
    }
    void openSaved(const QString& file) {
        window->files().fileDialogs().openFile = answer(file);
        form().actionOpen->trigger();
        QApplication::processEvents();
    }
    void restart() {
        window->close();
        QApplication::processEvents();
        ASSERT_TRUE(window->FlagClosing());
        window.reset();
        make();
        window->show();
        ASSERT_TRUE(waitForPool());
        QApplication::processEvents();
    }
};

} // namespace

// "cylinder" with both optimisation flags ticked, then each way of coming
// back to the step, from a fresh window each: the flags and their boxes
// stay on.
TEST_F(CalibrationChoicesTest, TheCylinderFlagsStayAsTheUserTickedThem) {
    const QList<std::pair<const char*, std::function<void()>>> ways = {
        {"another calibration shown, then this one", [] {}},
        {"File > Open",
         [this] {
             const QString saved = folder + QStringLiteral("flags");
             window->files().fileDialogs().saveFile = answer(saved);
             form().actionSaveas->trigger();
             QApplication::processEvents();
             openSaved(saved + outExt::wksp);
         }},
        {"a restart", [this] { restart(); }},
    };
    for (const auto& [way, comeBack] : ways) {
        SCOPED_TRACE(way);
        twoCalibrations();
        showCalibration(0);
        Ui_ProcessTab_Mivra& u = processTool().ui();
        choose(u.combo_CalibProcType, QStringLiteral("cylinder"));
        ASSERT_EQ(processTool().TABpar()["CalibProcType"].toInt(), 3);
        ASSERT_FALSE(processTool().TABpar()["FlagPlane"].toBool()) << "false on entering the procedure";
        ASSERT_FALSE(processTool().TABpar()["FlagPinhole"].toBool()) << "false on entering the procedure";
        switchOn(u.check_Plane);
        switchOn(u.check_Pinhole);
        ASSERT_TRUE(processTool().TABpar()["FlagPlane"].toBool());
        ASSERT_TRUE(processTool().TABpar()["FlagPinhole"].toBool());
        // The other calibration process ("standard") is the last one shown.
        showCalibration(1);
        ASSERT_EQ(processTool().TABpar()["CalibProcType"].toInt(), 0);
        comeBack();
        expectCylinderFlagsOn(0, way);
        if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
            processTool().grab().save(qEnvironmentVariable("FLUXA_GRAB_DIR") +
                                      QStringLiteral("/calibration_process_%1.png").arg(QString::fromLatin1(way).left(4)));
    }
    // Only the user's change of the procedure resets them: the standard
    // procedure sets the plane flag ("true on entering"), the cylinder one
    // clears both again.
    choose(processTool().ui().combo_CalibProcType, QStringLiteral("standard"));
    EXPECT_TRUE(processTool().TABpar()["FlagPlane"].toBool());
    choose(processTool().ui().combo_CalibProcType, QStringLiteral("cylinder"));
    EXPECT_FALSE(processTool().TABpar()["FlagPlane"].toBool());
    EXPECT_FALSE(processTool().TABpar()["FlagPinhole"].toBool());
}

// The standard procedure's "Show plane const." switched off by the user
// stays off when another calibration process (here a cylinder one) was shown
// in between.
TEST_F(CalibrationChoicesTest, TheStandardPlaneSwitchStaysOffAfterAnotherProcedureWasShown) {
    twoCalibrations();
    showCalibration(1);
    choose(processTool().ui().combo_CalibProcType, QStringLiteral("cylinder"));
    showCalibration(0);
    Ui_ProcessTab_Mivra& u = processTool().ui();
    // Entering the standard procedure from another one switches it on; the user switches it off.
    choose(u.combo_CalibProcType, QStringLiteral("unknown planes"));
    choose(u.combo_CalibProcType, QStringLiteral("standard"));
    ASSERT_TRUE(processTool().TABpar()["FlagPlane"].toBool());
    u.check_Plane->click();
    QApplication::processEvents();
    ASSERT_FALSE(processTool().TABpar()["FlagPlane"].toBool());

    showCalibration(1);
    showCalibration(0);
    EXPECT_FALSE(processTool().TABpar()["FlagPlane"].toBool());
    EXPECT_FALSE(u.check_Plane->isChecked());
    EXPECT_FALSE(storedProcessTool(0)["FlagPlane"].toBool());
}

// The crop the user typed for the target images stays when another
// calibration process without images was shown in between.
TEST_F(CalibrationChoicesTest, TheCropStaysWhenAnotherCalibrationWasShown) {
    calrun::TargetSet targets;
    calrun::renderTargets(targets, {-10, 0, 10});
    twoCalibrations();
    showCalibration(0);
    Ui_InputTab_Mivra& u = inputTool().ui();
    inputTool().askInputFolder = [&](const QString&) { return targets.path(); };
    u.button_path->click();
    QApplication::processEvents();
    QStringList files;
    for (const QString& n : targets.names) files << targets.path() + n;
    inputTool().askImageFiles = [&](const QString&) { return files; };
    u.button_import->click();
    QApplication::processEvents();
    ASSERT_EQ(inputTool().TABpar()["filenames"].size(), 3u);
    ASSERT_EQ(inputTool().TABpar()["w"].toInt(), targets.size);
    QSpinBox* width = u.spin_w;
    width->setFocus(Qt::MouseFocusReason);
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("200"));
    QTest::keyClick(width, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(inputTool().TABpar()["w"].toInt(), 200);

    showCalibration(1);
    ASSERT_EQ(inputTool().TABpar()["filenames"].size(), 0u);
    showCalibration(0);
    EXPECT_EQ(inputTool().TABpar()["w"].toInt(), 200);
    EXPECT_EQ(u.spin_w->value(), 200);
}

// Vectors of a chosen size in the Vis tab of one PIV process stay as they
// are when another PIV process, shown without vectors, was shown between.
TEST_F(CalibrationChoicesTest, TheVectorSizeStaysWhenAnotherProcessWasShown) {
    start(QStringLiteral("vectors"));
    runnablePiv();
    runnablePiv();
    typeRoot(QStringLiteral("second"));
    did(run());
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    auto& vis = *dynamic_cast<Vis_Tab*>(window->w_Vis());
    const auto showVis = [&] {
        QTest::mouseClick(vis.buttonTab(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.imgshow; }));
    };
    ASSERT_TRUE(clickStep(0, 1));
    showVis();
    choose(vis.visUi().combo_field_rep, QStringLiteral("vectors"));
    ASSERT_EQ(vis.vis()["field_rep"].toInt(), 1);
    QDoubleSpinBox* size = vis.visUi().spin_vecsize;
    size->setFocus(Qt::MouseFocusReason);
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("3"));
    QTest::keyClick(size, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(vis.vis()["vecsize"].toDouble(), 3);

    ASSERT_TRUE(clickStep(1, 1));
    showVis();
    ASSERT_EQ(vis.vis()["field_rep"].toInt(), 0);
    ASSERT_TRUE(clickStep(0, 1));
    showVis();
    EXPECT_EQ(vis.vis()["field_rep"].toInt(), 1);
    EXPECT_DOUBLE_EQ(vis.vis()["vecsize"].toDouble(), 3);
    EXPECT_DOUBLE_EQ(size->value(), 3);
}
