// A stereo PIV job through the window, as a user does it: a stereo process,
// the calibration files of its two cameras in the calibration step (imported,
// or made there by the calibration tool from target images, one camera after
// the other, with the reference dots clicked on the view), the disparity step
// started one millimetre off the laser plane, the stereo step, Run. The plane
// the disparity step finds must reach the stereo step, and the
// three-component field must match the one the images were made with.
// FLUXA_JOURNEY_SHOTS=<folder> keeps pictures of the window at the end.

#include "StereoJourney.h"

using namespace stereojourney;

TEST_F(StereoJourneyTest, DisparityThenStereoStepsOnTheCalibrationFilesOfTheCalibrationStep) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparity();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());

    pressRun(120000);
    EXPECT_EQ(item(kCal)["flagRun"].toInt(), RunState::finalized) << "a ready calibration step counts as done";
    expectStereoResults();
    grabVis(QStringLiteral("stereo_files"));
}

TEST_F(StereoJourneyTest, CalibrationToolOnRenderedTargetsThenDisparityAndStereoSteps) {
    writeImages();
    make();
    collectBoxes();
    QDir().mkpath(targetFolder());
    renderTargets();
    newProcess(ProcessTypes::spiv);
    ASSERT_FALSE(HasFatalFailure());
    setUpCalibrationTool();
    ASSERT_FALSE(HasFatalFailure());
    calibrateCamera(1);
    ASSERT_FALSE(HasFatalFailure());
    calibrateCamera(2);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList cal = calibration().TABpar()["calList"].toTextList();
    ASSERT_EQ(cal.size(), 2);
    for (const QString& f : cal) EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_EQ(cal, (QStringList{targetFolder() + "cal1.cal", targetFolder() + "cal2.cal"}));
    EXPECT_EQ(item(kCal)["OptionDone"].toInt(), 1) << item(kCal)["warningMessage"].toText().toStdString();
    // The only boxes were the tool's questions on the dots it found, answered Yes.
    for (const QString& b : boxes) EXPECT_TRUE(b.startsWith("Press Yes to continue No ")) << b.toStdString();
    boxes.clear();

    setUpDisparity();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());
    pressRun(120000);
    EXPECT_EQ(item(kCal)["flagRun"].toInt(), RunState::finalized);
    const Value calVersions = *tabVersions(window->itemList(), "Calibration", ItemAddress::of(0, 0, 0, kCal, 0));
    EXPECT_FALSE(calVersions[calVersions.size() - 1].record()["FlagMivra"].toBool())
        << "the tool closes once the step counts as done";
    expectStereoResults();
    grabVis(QStringLiteral("stereo_calibrated"));
}

TEST_F(StereoJourneyTest, ACalibrationStepShownAtRunShowsItsToolClosedOnceDone) {
    make();
    newProcess(ProcessTypes::spiv);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList cal = writeCalibrationFiles();
    importCalibrationFiles(cal);
    ASSERT_FALSE(HasFatalFailure());
    switchCalibrationToolOn();
    ASSERT_FALSE(HasFatalFailure());
    QAbstractButton* tool = calibration().findChild<QAbstractButton*>(QStringLiteral("button_Mivra"));
    ASSERT_EQ(item(kCal)["OptionDone"].toInt(), 1) << item(kCal)["warningMessage"].toText().toStdString();

    // Run with the calibration step on show: nothing else is set up to run.
    pressRun();
    EXPECT_EQ(item(kCal)["flagRun"].toInt(), RunState::finalized);
    ASSERT_EQ(shownStep()[3].toInt(), kCal);
    EXPECT_FALSE(calibration().TABpar()["FlagMivra"].toBool());
    EXPECT_FALSE(tool->isChecked());
    EXPECT_FALSE(form().button_Run_Mivra->isVisible());
    EXPECT_EQ(calibration().TABpar()["calList"].toTextList(), cal) << "the files stay";
}

// A new user leaves the disparity tab as it opens: every field at its
// default (5 iterations, 256 x 128 windows, threshold 0.5) on images of a
// 0.6 mm sheet, the plane started 1 mm and 1 degree off. The images are
// 800 x 800: the Output tab wants room for 4 windows each way in the common
// region.
TEST_F(StereoJourneyTest, DisparityStepOnTheDefaultsOfItsTabThenTheStereoStep) {
    scene.width = scene.height = 800;
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparityStart(true);
    ASSERT_FALSE(HasFatalFailure());
    expectDisparityDefaults();
    expectDisparityReady();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());

    pressRun(300000);
    expectStereoResults(5);
    const QString log = item(kDisp).procdata()["Log"].toText();
    EXPECT_FALSE(log.contains("Slopes not fitted")) << log.toStdString();
}

// A pair file of the stereo step gone before the step's end: the step is
// not done and the run's end names it; Run writes the file again as it was,
// the mean kept to the bit, and the step is done.
TEST_F(StereoJourneyTest, AStereoPairFileGoneBeforeTheStepsEndIsWrittenAgainByRun) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparity();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString lost = resultRoot(QStringLiteral("stereo")) + QStringLiteral("_3.mat");
    const QString meanFile = resultRoot(QStringLiteral("stereo")) + QStringLiteral(".mat");
    std::atomic<bool> stereoRuns = false;
    std::atomic<int> sent = 0;
    QByteArray written;
    QObject::connect(&window->runQueue()->runner(), &StepRunner::indProcChanged, window.get(),
                     [&](int) { stereoRuns = item(kStereo).procdata()["flagRun"].toInt() == RunState::running; });
    testSeams::pairResultSent = [&](int) {
        if (stereoRuns && ++sent == kPairs) {
            written = bytesOf(lost);
            QFile::remove(lost);
        }
    };
    pressRun(120000);
    testSeams::pairResultSent = {};
    ASSERT_FALSE(written.isEmpty());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("1 of its 4 pair files: ") + lost)) << boxes[0].toStdString();
    EXPECT_EQ(item(kDisp)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(kStereo)["flagRun"].toInt(), RunState::stopped);
    const QByteArray mean = bytesOf(meanFile);
    ASSERT_FALSE(mean.isEmpty());

    boxes.clear();
    pressRun(120000);
    expectStereoResults();
    EXPECT_TRUE(bytesOf(lost) == written);
    EXPECT_TRUE(bytesOf(meanFile) == mean);
}

// The disparity iterations chain, so a file of one gone before the step's end
// makes the step not done, and Run does the whole step again.
TEST_F(StereoJourneyTest, ADisparityFileGoneBeforeTheStepsEndMakesRunDoTheStepAgain) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparity();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());
    expectDisparityFileGoneMakesRunDoTheStepAgain(resultRoot(QStringLiteral("disp")) + QStringLiteral("_it1.mat"));
}

// The same for the plane the step found, which the stereo step reads.
TEST_F(StereoJourneyTest, TheDisparityPlaneFileGoneBeforeTheStepsEndMakesRunDoTheStepAgain) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparity();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());
    expectDisparityFileGoneMakesRunDoTheStepAgain(resultRoot(QStringLiteral("disp")) + QStringLiteral(".clz"));
}

// The focus button over a disparity map: the view is one window wide and as
// high as the band the half-width set in the disparity tab's spin.
TEST_F(StereoJourneyTest, FocusOnADisparityWindowTakesTheHalfWidthOfTheDisparityTab) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparityStart();
    ASSERT_FALSE(HasFatalFailure());
    typeText(disparity(), "line_edit_IW", QStringLiteral("128, 128, 32, 32"));
    typeInto<QSpinBox>(disparity(), "spin_Nit", 2);
    typeInto<QSpinBox>(disparity(), "spin_SemiWidth_Epipolar", 25);
    ASSERT_EQ(disparity().TABpar()["SemiWidth_Epipolar"].toInt(), 25);
    expectDisparityReady();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());
    pressRun(300000);
    ASSERT_EQ(item(kDisp)["flagRun"].toInt(), RunState::finalized)
        << item(kDisp).procdata()["Log"].toText().toStdString();

    // The disparity map of the last iteration in the Vis tab, then the focus button.
    showStepRow(kDisp);
    showVisPane();
    ASSERT_FALSE(HasFatalFailure());
    Vis_Tab& vis = *dynamic_cast<Vis_Tab*>(window->w_Vis());
    ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending(); }));
    typeInto<QSpinBox>(vis, "spin_img", 0); // the results
    typeInto<QSpinBox>(vis, "spin_it", 2);
    {
        SCOPED_TRACE(vis.vis()["variable"].toText().toStdString());
        choose(vis.visUi().combo_map_var, QStringLiteral("disparity maps"));
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_EQ(vis.vis()["variableKey"].toText(), QStringLiteral("dispMap"));
    vis.visUi().button_FocusIW->click();
    QApplication::processEvents();
    const Value s = vis.vis()["size"][0];
    EXPECT_DOUBLE_EQ(s[1].toDouble() - s[0].toDouble(), 128);
    EXPECT_DOUBLE_EQ(s[3].toDouble() - s[2].toDouble(), 2 * 25 + 1);
    grabVis(QStringLiteral("disparity_focus"));
}

// "# of iterations" at 0, which the disparity tab allows: no iteration runs,
// the step is done, and the stereo step runs on the plane the disparity step
// started from, the one of its Output tab. A second Run finds everything done.
TEST_F(StereoJourneyTest, ADisparityStepOfNoIterationIsDoneAndTheStereoStepRunsOnItsStartingPlane) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    setUpDisparity();
    typeInto<QSpinBox>(disparity(), "spin_Nit", 0);
    ASSERT_EQ(disparity().TABpar()["Nit"].toInt(), 0);
    expectDisparityReady();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());
    const double startPlane = scene.plane[0] + 1.0;

    pressRun(120000);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    const QString log = item(kDisp).procdata()["Log"].toText();
    EXPECT_EQ(item(kDisp)["flagRun"].toInt(), RunState::finalized) << log.toStdString();
    EXPECT_TRUE(log.contains("There were no errors in the current process!")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(resultRoot("disp") + ".clz")) << "no iteration, no plane found";
    EXPECT_EQ(item(kStereo)["flagRun"].toInt(), RunState::finalized)
        << item(kStereo).procdata()["Log"].toText().toStdString();
    EXPECT_DOUBLE_EQ(item(kStereo).procdata()["OUT_dict"].map().at("zconst").toDouble(), startPlane);
    const Value outputs = *tabVersions(window->itemList(), "Output", ItemAddress::of(0, 0, 0, kStereo, 0));
    EXPECT_DOUBLE_EQ(outputs[outputs.size() - 1].record()["zconst"].toDouble(), startPlane);
    for (int n = 1; n <= kPairs; ++n)
        EXPECT_TRUE(QFileInfo::exists(resultRoot("stereo") + QStringLiteral("_%1.mat").arg(n))) << n;
    EXPECT_TRUE(QFileInfo::exists(resultRoot("stereo") + ".mat"));

    boxes.clear();
    pressRun();
    EXPECT_EQ(boxes, QStringList{"All the processes found in the present projects have been already executed!"});
    EXPECT_EQ(item(kDisp)["flagRun"].toInt(), RunState::finalized);
}

// The images typed into the disparity step reach the stereo step, which
// follows it: the stereo step's row shows at once what it would show once
// selected, with no word of an empty image set.
TEST_F(StereoJourneyTest, TheStereoStepsMarkFollowsTheDisparityStepWithoutBeingSelected) {
    newStereoProcessOnCalibrationFiles();
    ASSERT_FALSE(HasFatalFailure());
    showStepRow(kDisp);
    typeImageFolder(imgFolder(), true);
    ASSERT_EQ(input().TABpar()["ncam"].toInt(), 2);
    const QString unselected = stepMark(0, kStereo);
    ASSERT_NE(unselected, "(no row)");
    EXPECT_FALSE(unselected.contains("Image set empty!")) << unselected.toStdString();
    showStepRow(kStereo);
    EXPECT_EQ(stepMark(0, kStereo), unselected) << "the mark changed when the step was selected";
}
