// The calibration driver on rendered targets: set-up from the records, the
// tasks run on a worker and answered by a scripted view, the fit and its
// files, stops, retries and errors.

#include "CalibRunTools.h"

#include "calibration/CalibFiles.h"

#include <QFile>

using namespace calrun;
using Fluxa_lib::Punto;

namespace {

// Renders the targets into images, builds the three records that the engine is set up from and
// loads those images, so a test starts with a calibration ready to run. Tests then hand calib and
// targets to a ScriptedView, which plays the user while a task runs on a worker thread, and read
// the outcome from its log and from the flags in calib. The setup object works on calib by
// reference, so calib has to stay declared before it.
struct Rig {
    TargetSet targets;
    Calib calib;
    CalibSetup setup{calib};
    INPpar_Mivra INP;
    PROpar_Mivra PRO;
    VISpar_Mivra VIS;

    explicit Rig(const std::vector<double>& z = {-10, 0, 10}, int procedure = 0) {
        renderTargets(targets, z);
        INP = inputRecord(targets, procedure);
        PRO = processRecord(procedure);
        init();
    }
    // Records go in first and images second, since the image step relies on what the record step
    // set up. Calling this again on the same Rig starts a new run. The result lists the indices of
    // rejected images.
    QList<int> init() {
        setup.initDataFromGui(INP, PRO, VIS);
        return setup.setImgFromGui(VIS);
    }
};

} // namespace

TEST(CalibDriver, FindAllAsksInOrderThenCalibrateWritesFiles) {
    Rig rig;
    ASSERT_EQ(rig.calib.nPlanes, 3);
    ASSERT_EQ(rig.calib.imgs.size(), 3u);
    ScriptedView view(rig.calib, rig.targets);
    ASSERT_TRUE(view.run(CalibTasks::findAllPlanes));
    EXPECT_FALSE(view.error) << view.log.join("\n").toStdString();
    // The questions get fewer from plane to plane: three picks on the first, one on the second,
    // and none on the third, whose origin is found automatically. The order is compared exactly,
    // so a new message in the driver has to be added here too.
    const QStringList expected = {
        "text:Select the origin  point", "pick:0", "text:Select the right (along x) point", "pick:0",
        "text:Select the upper (along y) point", "pick:0", "ask:Press Yes to continue No to repeat",
        "text:Select the origin  point", "pick:1", "ask:Press Yes to continue No to repeat",
        "text:Automatic selection of the origin", "ask:Press Yes to continue No for manual search"};
    EXPECT_EQ(view.log, expected) << view.log.join("\n").toStdString();
    // A plane state of 0 means found, and the working flag has to be back at 0 before another task
    // can be expected to start.
    for (int s : rig.calib.cal.vect.flagPlane) EXPECT_EQ(s, 0);
    EXPECT_FALSE(rig.calib.flagFindAllPlanes);
    EXPECT_EQ(rig.calib.cal.flagWorking, 0);

    view.log.clear();
    ASSERT_TRUE(view.run(CalibTasks::calibrate));
    EXPECT_FALSE(view.error) << view.log.join("\n").toStdString();
    EXPECT_TRUE(rig.calib.FlagCalibration);
    EXPECT_TRUE(rig.calib.cal.flagCalibrated);
    EXPECT_TRUE(QFile::exists(rig.targets.path() + "run1.cal"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(rig.calib.cfgName)));
    ASSERT_FALSE(view.log.isEmpty());
    EXPECT_TRUE(view.log.first().startsWith("text:calibrating"));
    EXPECT_TRUE(view.log.last().startsWith("text:#Points = ")) << view.log.last().toStdString();
    EXPECT_TRUE(view.log.last().contains("Cameras  ***************"));
    EXPECT_EQ(rig.calib.plane, 0);

    // A second fit of the same run replaces the files it wrote without asking.
    QFile::remove(QString::fromStdString(rig.calib.cfgName));
    view.log.clear();
    ASSERT_TRUE(view.run(CalibTasks::calibrate));
    EXPECT_TRUE(view.log.filter("ask:").isEmpty()) << view.log.join("\n").toStdString();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(rig.calib.cfgName)));
    EXPECT_TRUE(rig.calib.FlagCalibration);

    // The next run asks before it replaces them; No keeps them and leaves
    // the fit unsaved.
    const QByteArray before = [&] {
        QFile f(rig.targets.path() + "run1.cal");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The configuration file is removed first, so that finding it absent later proves the refused
    // fit did not write it.
    QFile::remove(QString::fromStdString(rig.calib.cfgName));
    // Setting up again is what makes this a new run; without it the fit would replace run1.cal
    // silently, as it did just above.
    rig.init();
    ASSERT_TRUE(view.run(CalibTasks::findAllPlanes));
    view.log.clear();
    // Scripted answers are used up in order, with 0 for No and 1 for Yes. With no answers given,
    // the view says Yes, which is how the earlier runs got through their questions.
    view.answers = {0};
    ASSERT_TRUE(view.run(CalibTasks::calibrate));
    EXPECT_TRUE(view.log.filter("ask:").size() == 1 && view.log.filter("ask:")[0].contains("run1.cal"))
        << view.log.join("\n").toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(rig.calib.cfgName)));
    EXPECT_FALSE(rig.calib.FlagCalibration);
    EXPECT_TRUE(view.log.last().startsWith("text:" + kCalibrationNotSaved)) << view.log.last().toStdString();
    QFile f(rig.targets.path() + "run1.cal");
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST(CalibDriver, StopAtTheSecondPointEndsQuietly) {
    Rig rig;
    ScriptedView view(rig.calib, rig.targets);
    // The index counts from zero, so 1 stops at the second of the three picks on the first plane.
    view.stopAtPick = 1;
    ASSERT_TRUE(view.run(CalibTasks::findAllPlanes));
    EXPECT_FALSE(view.error);
    EXPECT_EQ(view.log.last(), "text:stopped by user");
    EXPECT_EQ(view.log.filter("Calibration error").size(), 0);
    EXPECT_FALSE(rig.calib.flagFindAllPlanes);
    EXPECT_EQ(rig.calib.cal.flagWorking, 0);
    // The driver acted on the stop: the flag is down again.
    EXPECT_FALSE(rig.calib.flagExitFromView);
}

TEST(CalibDriver, NoToContinueRepeatsTheWholePlane) {
    Rig rig;
    ScriptedView view(rig.calib, rig.targets);
    // Two refusals and one acceptance make three passes over the plane. Each pass takes three
    // picks, hence the nine expected below.
    view.answers = {0, 0, 1};
    ASSERT_TRUE(view.run(CalibTasks::findCurrentPlane));
    EXPECT_FALSE(view.error);
    EXPECT_EQ(view.log.filter("pick:").size(), 9);
    EXPECT_EQ(rig.calib.cal.vect.flagPlane[0], 0);
}

TEST(CalibDriver, PickFarFromAnyDotAsksAndRetries) {
    Rig rig;
    ScriptedView view(rig.calib, rig.targets);
    // Between dots: nothing within the search radius of a blank corner.
    view.extraPicks = {Punto{2, 2}};
    ASSERT_TRUE(view.run(CalibTasks::findCurrentPlane));
    EXPECT_FALSE(view.error) << view.log.join("\n").toStdString();
    EXPECT_EQ(view.log.filter("ask:Point not found Yes to repeat No to stop").size(), 1)
        << view.log.join("\n").toStdString();
    // One pick that misses plus the three good ones gives four; only the missed point is asked for
    // again, not the whole plane.
    EXPECT_EQ(view.log.filter("pick:").size(), 4);

    // No to the same question ends the task quietly.
    view.log.clear();
    // The first run used up its extra pick, so it has to be supplied again for the miss to recur.
    view.extraPicks = {Punto{2, 2}};
    view.answers = {0};
    ASSERT_TRUE(view.run(CalibTasks::findCurrentPlane));
    EXPECT_FALSE(view.error);
    EXPECT_EQ(view.log.filter("pick:").size(), 1);
}

TEST(CalibDriver, StopDuringAQuestionEndsTheTask) {
    Rig rig;
    ScriptedView view(rig.calib, rig.targets);
    // Lives in the test's thread and serves as context for the connections, so signals emitted by
    // the worker are queued and their handlers run inside the event loop below.
    QObject guard;
    // The answer never comes; a stop request ends the wait.
    view.answers = {};
    bool stopped = false;
    Calib& calib = rig.calib;
    auto* worker = new CalibWorker;
    worker->setTask(&calib, CalibTasks::findCurrentPlane);
    QEventLoop loop;
    QObject::connect(worker->workerSignals.get(), &SignalsCalibWorker::flagGetPointFromCalib, &guard, [&](int flag) {
        if (flag) {
            // The point is stored before the ready flag goes up, because the worker waits on that
            // flag and may read the point as soon as it sees it.
            calib.setPoint(view.truth());
            calib.flagPointReady = true;
        }
    });
    QObject::connect(worker->workerSignals.get(), &SignalsCalibWorker::askFromCalib, &guard,
                     [&](const QString&) { calib.flagExitFromView = true; });
    QObject::connect(worker->workerSignals.get(), &SignalsCalibWorker::finished, &guard, [&](bool err) {
        // A stop by the user counts as a normal end, so finished has to report no error. If the
        // signal is not delivered before the timer ends the loop, stopped stays false and the test
        // fails.
        stopped = !err;
        loop.quit();
    });
    QThreadPool::globalInstance()->start(worker);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // The finished signal can arrive before the worker has fully returned. It holds a pointer to
    // calib, so the pool has to drain before the flags are read and the Rig goes out of scope.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(calib.cal.flagWorking, 0);
}

TEST(CalibDriver, ResumeTaskWithoutOriginsEndsWithCodedError) {
    Rig rig;
    ScriptedView view(rig.calib, rig.targets);
    // This task starts from origins stored by an earlier search. A fresh Rig has none, so the
    // search fails with code -101, and the working flag must still drop to 0 on that path.
    ASSERT_TRUE(view.run(CalibTasks::findPlanesFromOrigin));
    EXPECT_TRUE(view.error);
    ASSERT_FALSE(view.log.isEmpty());
    EXPECT_EQ(view.log.last(), "text:Calibration error:\n('Plane not found in findPlane', -101)");
    EXPECT_EQ(rig.calib.cal.flagWorking, 0);
}

TEST(CalibDriver, FitStoppedByTheUserWritesNothing) {
    Rig rig;
    ScriptedView view(rig.calib, rig.targets);
    ASSERT_TRUE(view.run(CalibTasks::findAllPlanes));
    ASSERT_FALSE(view.error);
    // The stop request is seen by the first progress call of the fit.
    view.log.clear();
    auto* worker = new CalibWorker;
    worker->setTask(&rig.calib, CalibTasks::calibrate);
    // Starts as true so that a finished signal that does not arrive cannot pass for a clean stop.
    bool err = true;
    QEventLoop loop;
    QObject::connect(worker->workerSignals.get(), &SignalsCalibWorker::finished, [&](bool e) {
        err = e;
        loop.quit();
    });
    // Raised before the worker starts, so the task must not clear a pending stop request on entry,
    // or the fit would run to its end and write files.
    rig.calib.flagExitFromView = true;
    QThreadPool::globalInstance()->start(worker);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(err);
    EXPECT_FALSE(rig.calib.FlagCalibration);
    EXPECT_FALSE(rig.calib.cal.flagCalibrated);
    EXPECT_FALSE(QFile::exists(rig.targets.path() + "run1.cal"));
    EXPECT_EQ(rig.calib.cal.flagWorking, 0);
}

TEST(CalibDriver, ErrorAndConstantTexts) {
    Calib calib;
    auto& d = calib.cal.data;
    d.Npti = 120;
    // Errors are printed with three decimals, so 0.12345 gives 0.123 and 0.5678 gives 0.568, while
    // positions get two.
    d.Errrms = 0.12345;
    d.ErrMax = 0.5678;
    d.XMax = 10.5;
    d.YMax = 20.25;
    d.xMax = 1;
    d.yMax = -2;
    d.zMax = 3;
    EXPECT_EQ(calib.prettyPrintErrCalib(),
              "#Points = 120\nErrRms=0.123 ErrMax=0.568 \nImg (10.50, 20.25) Space(1.00, -2.00, 3.00)");
    d.FlagCal = 10;
    d.NCam = 2;
    d.NumCostCalib = 19;
    calib.cal.vect.cost = {std::vector<double>(19, 0.0), std::vector<double>(19, 0.0)};
    calib.cal.vect.cost[0][1] = 1;
    // The sign is opposite to that of camera 0, which is why just one of the two cameras is
    // reported as not right-handed.
    calib.cal.vect.cost[1][1] = -1;
    // Angles are stored in radians and printed in degrees: 0.5 rad is 28.65°.
    calib.cal.vect.cost[0][2] = 0.5;
    calib.cal.vect.cost[0][9] = 1.5;
    // Four significant digits are kept, so 123456 switches to exponent form as +1.235e+05.
    calib.cal.vect.cost[0][17] = 123456;
    const std::string s = calib.prettyPrintCalib();
    EXPECT_NE(s.find("Ang(°)=[+28.65,"), std::string::npos) << s;
    EXPECT_NE(s.find("T(Img) [  +1.5,"), std::string::npos) << s;
    EXPECT_NE(s.find("Pixel Ratio=+1.235e+05"), std::string::npos) << s;
    // The handedness warning precedes camera 1 only.
    const auto warn = s.find("not right-handed");
    ASSERT_NE(warn, std::string::npos);
    EXPECT_GT(warn, s.find("** c=0"));
    EXPECT_LT(warn, s.find("** c=1"));
    EXPECT_EQ(s.find("Planes"), std::string::npos);

    // Polynomial models: camera 0's constants from index 4, one line.
    d.FlagCal = 1;
    d.NumCostCalib = 6;
    calib.cal.vect.cost[0] = {0, 0, 0, 0, 1.5, -2};
    EXPECT_EQ(calib.prettyPrintCalib(), "+1.5  -2  ");
}

TEST(CalibDriver, IntensityLimits) {
    Calib calib;
    // Without images the last two values, maximum and minimum, come back as their starting limits,
    // 65535 and -65535, instead of failing on the missing index.
    EXPECT_EQ(calib.calcLMinMax(0, false), std::make_tuple(65535, 65535, -65535));
    Fluxa_lib::ImageU16 im(4, 4);
    im.setConstant(3);
    im(1, 1) = 900;
    calib.imgs = {im};
    EXPECT_EQ(calib.calcLMinMax(0, false), std::make_tuple(65535, 900, 3));
    Fluxa_lib::MaskImage m(2, 2);
    // Mask extremes are truncated toward zero: the maximum 1.7 becomes 1 and the minimum -0.5
    // becomes 0. Rounding up or flooring would give 2 and -1.
    m << -0.5, 0.2, 1.7, 0.1;
    calib.ccMask = {m};
    EXPECT_EQ(calib.calcLMinMax(0, true), std::make_tuple(65535, 1, 0));
}
