// The files a calibration writes name the camera as its calibration file
// does, also without camera ids in the image names.

#include "StereoJourney.h"

#include <QFile>

using namespace stereojourney;

namespace {

QString firstLineWith(const QString& file, const QString& start) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("(no file %1)").arg(file);
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(start)) return line;
    return QStringLiteral("(no line %1)").arg(start);
}

} // namespace

// A calibration process, the tool on the targets of one camera listed
// without camera ids: Run with the picks, Calibrate, the points saved, Save.
// The points file and the configuration file say "camera 1", as the
// calibration file cal1.cal does.
TEST_F(StereoJourneyTest, TheCalibrationFilesNameTheCameraWithoutCameraIds) {
    make();
    collectBoxes();
    QDir().mkpath(targetFolder());
    renderTargets();
    newProcess(ProcessTypes::cal);
    ASSERT_FALSE(HasFatalFailure());
    setUpCalibrationTool();
    ASSERT_FALSE(HasFatalFailure());
    Ui_InputTab_Mivra& in = mivraInput().ui();
    in.radio_Cam->click(); // no camera ids in the names
    QApplication::processEvents();
    ASSERT_FALSE(mivraInput().TABpar()["FlagCam"].toBool());
    ASSERT_EQ(mivraInput().TABpar()["filenames"].size(), kTargetZ.size());

    findPlanesWithTool(1);
    ASSERT_FALSE(HasFatalFailure());
    mivraVis().ui().button_calibrate->click();
    ASSERT_TRUE(clickPicksUntilIdle(1));
    ASSERT_TRUE(view().calib->FlagCalibration.load()) << mivraVis().ui().log->toPlainText().toStdString();
    mivraVis().ui().button_saveCoord->click();
    ASSERT_TRUE(clickPicksUntilIdle(1));
    form().button_Run_Mivra->click(); // Save
    ASSERT_TRUE(waitFor([this] { return !mivraVis().VISpar()["FlagRunning"].toBool(); }));

    ASSERT_TRUE(QFileInfo::exists(targetFolder() + "cal1.cal"));
    EXPECT_EQ(firstLineWith(targetFolder() + "cal1_points.txt", "%Fluxa calibration points"),
              QStringLiteral("%Fluxa calibration points, camera 1"));
    EXPECT_EQ(firstLineWith(targetFolder() + "cal.cfg", "Cameras:"), QStringLiteral("Cameras: 1 (ids 1)"));
    EXPECT_TRUE(firstLineWith(targetFolder() + "cal.cfg", "Camera 1:").startsWith("Camera 1: "));
}
