// Camera-model fits of the calibration object on rendered targets: known
// cameras recovered by every procedure, error statistics, the stop from the
// progress callback and the files written after a fit.

#include "CalFitTestUtil.h"

#include "engine/MappingFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <unistd.h>

using namespace Fluxa_lib;
using namespace caltest;

namespace {

constexpr double rad = 180 / std::numbers::pi;

double angleDiffDeg(double a, double b) { return std::remainder(a - b, 2 * std::numbers::pi) * rad; }

std::string tempDir(const std::string& name) {
    const auto d = std::filesystem::temp_directory_path() / ("fluxa_calfit_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string() + "/";
}

// The main rig: one camera turned 25 degrees with barrel distortion, three
// parallel planes 15 mm apart (6 % of the camera distance), a megapixel.
Rig pinholeRig() {
    Rig rig;
    rig.cams.push_back({1, 12, viewCamera(25, 6, 3, -2)});
    rig.planes = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -15}, {0, 0, 0, 0, 0, -30}};
    rig.noise = 0.002;
    rig.dotMm = 1.5;
    return rig;
}

class CalFitPinhole : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rig = new Rig(pinholeRig());
        renders = new std::vector<calibtarget::Rendering>(renderRig(*rig));
    }
    static void TearDownTestSuite() {
        delete rig;
        delete renders;
    }
    void setUp(Cal& cal, const Job& job) { setUpFit(cal, *rig, job, *renders); }

    static Rig* rig;
    static std::vector<calibtarget::Rendering>* renders;
};
Rig* CalFitPinhole::rig = nullptr;
std::vector<calibtarget::Rendering>* CalFitPinhole::renders = nullptr;

// Collects the progress the fit reports and can stop it at a given call.
struct Progress {
    std::vector<std::pair<int, std::string>> calls;
    int stopAt = -1;
    FunOutCalibHandle handle() {
        return FunOutCalibHandle([this](int flag, const std::string& s) {
            calls.emplace_back(flag, s);
            return static_cast<int>(calls.size()) - 1 == stopAt ? -1 : 0;
        });
    }
    std::string text() const {
        std::string t;
        for (const auto& c : calls) t += c.second;
        return t;
    }
};

} // namespace

// The headline case: detection alone within 0.03 px, then focal length within
// 0.1 %, principal point within 0.5 px and angles within 0.02 degrees (or the
// truth within 4 sigma where the geometry cannot separate them), RMS < 0.05 px.
TEST_F(CalFitPinhole, RecoversTheCameraFromThreeParallelPlanes) {
    Cal cal;
    setUp(cal, Job{});
    int dots = 0;
    for (int p = 0; p < 3; ++p) {
        const Outcome o = compare(cal, p, (*renders)[static_cast<size_t>(p)], 0);
        EXPECT_LT(o.rms, 0.03) << "detection, plane " << p;
        EXPECT_EQ(o.wrong, 0);
        dots += o.correct;
    }
    EXPECT_GT(dots, 3 * 400);

    Progress progress;
    int workingDuringFit = -1;
    const auto handle = progress.handle();
    cal.flagWorking = 1; // as the driver's task sets it
    ASSERT_TRUE(cal.calibrate(FunOutCalibHandle([&](int flag, const std::string& s) {
        workingDuringFit = cal.flagWorking;
        return handle(flag, s);
    })));
    EXPECT_EQ(workingDuringFit, 2);
    EXPECT_EQ(cal.flagWorking, 1);
    cal.flagWorking = 0;
    EXPECT_NO_THROW(cal.checkCalibration());
    EXPECT_TRUE(cal.flagCalibrated);
    EXPECT_EQ(cal.flagWorking, 0);
    EXPECT_GE(cal.data.Npti, dots); // and the dots the image border cuts
    EXPECT_LT(cal.data.Errrms, 0.05);

    const auto& k = cal.vect.cost[0];
    const auto& t = rig->cams[0].k;
    const auto sigma = cal.costSigma();
    ASSERT_EQ(sigma.size(), 1u);
    auto within = [&](int i, double tol, double diff) {
        SCOPED_TRACE("constant " + std::to_string(i) + " sigma " + std::to_string(sigma[0][static_cast<size_t>(i)]));
        EXPECT_TRUE(std::abs(diff) < tol || std::abs(diff) < 4 * sigma[0][static_cast<size_t>(i)] * (i >= 2 && i <= 4 ? rad : 1))
            << "off by " << diff;
    };
    EXPECT_NEAR(k[8], t[8], 0.001 * t[8]);
    within(9, 0.5, k[9] - t[9]);
    within(10, 0.5, k[10] - t[10]);
    for (int i = 2; i <= 4; ++i) within(i, 0.02, angleDiffDeg(k[static_cast<size_t>(i)], t[static_cast<size_t>(i)]));
    EXPECT_NEAR(k[13], t[13], 0.02 * std::abs(t[13]));
    EXPECT_GT(k[1], 0);

    // progress: a new block naming the fit, then one line per iteration
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls[0].first, 0);
    EXPECT_NE(progress.calls[0].second.find("pinhole model 12"), std::string::npos) << progress.calls[0].second;
    EXPECT_NE(progress.text().find("iteration"), std::string::npos);
}

// Degrees 3, 3 and 2 of the polynomial, rational and tri-polynomial models, on
// a view a cubic can follow (20 degrees, 1 % barrel distortion at the corners).
TEST(CalFit, PolynomialModelsFitThreeParallelPlanes) {
    Rig rig;
    rig.width = rig.height = 768;
    rig.cams.push_back({1, 12, viewCamera(20, 6, 3, -0.5, 768)});
    rig.planes = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -15}, {0, 0, 0, 0, 0, -30}};
    rig.noise = 0.002;
    rig.targetHalf = 30;
    const auto renders = renderRig(rig);
    for (int model : {1, 2, 3}) {
        SCOPED_TRACE(model);
        Cal cal;
        Job job;
        job.model = model;
        job.params = {3, 3, 2};
        setUpFit(cal, rig, job, renders);
        ASSERT_TRUE(cal.calibrate());
        EXPECT_NO_THROW(cal.checkCalibration());
        EXPECT_LT(cal.data.Errrms, 0.05);
        EXPECT_EQ(cal.vect.cost[0][1], 3);
    }
}

// A point moved by 3 px is the maximum-error point; removing it changes the
// statistics only.
TEST_F(CalFitPinhole, AnOutlierIsTheMaximumErrorPointAndItsRemovalLeavesTheModel) {
    Cal cal;
    setUp(cal, Job{});
    const int p = 1, q = cal.indFromCoord(2, 3, p);
    ASSERT_GE(q, 0);
    cal.vect.X[p][static_cast<size_t>(q)] += 3;
    ASSERT_TRUE(cal.calibrate());
    EXPECT_EQ(cal.data.kMax, p);
    EXPECT_EQ(cal.data.jMax, q);
    EXPECT_GT(cal.data.ErrMax, 2);
    const Eigen::Vector3d w = cal.worldPoint(p, q);
    EXPECT_DOUBLE_EQ(cal.data.xMax, w.x());
    EXPECT_DOUBLE_EQ(cal.data.zMax, -15);
    EXPECT_DOUBLE_EQ(cal.data.XMax, cal.vect.X[p][static_cast<size_t>(q)]);

    const auto cost = cal.vect.cost;
    const int n = cal.data.Npti;
    const double rms = cal.data.Errrms;
    cal.vect.flag[p][static_cast<size_t>(q)] = CalFlags::P_REMOVED; // as the tool does before the call
    cal.removeMaxErrPoint();
    EXPECT_EQ(cal.data.Npti, n - 1);
    EXPECT_LT(cal.data.ErrMax, 0.5);
    EXPECT_LT(cal.data.Errrms, rms);
    EXPECT_EQ(cal.vect.cost, cost);
    EXPECT_EQ(cal.vect.flag[p][static_cast<size_t>(q)], CalFlags::P_REMOVED);

    // the check measures the RMS error against the dot spacing in the images
    EXPECT_NO_THROW(cal.checkCalibration());
    cal.data.PercErrMax = 1e-5;
    try {
        cal.checkCalibration();
        ADD_FAILURE() << "passed";
    } catch (const EngineError& e) {
        EXPECT_NE(e.reason().find("RMS error"), std::string::npos) << e.reason();
    }
}

// A stop from the callback: calibrate says so, nothing changed, no check, no files.
TEST_F(CalFitPinhole, AStopFromTheCallbackChangesNothing) {
    const std::string dir = tempDir("stop");
    Cal cal;
    Job job;
    job.outDir = dir;
    setUp(cal, job);
    const auto cost = cal.vect.cost;
    const auto data = cal.data;
    for (int stopAt : {0, 3}) {
        SCOPED_TRACE(stopAt);
        Progress progress;
        progress.stopAt = stopAt;
        EXPECT_FALSE(cal.calibrate(progress.handle()));
        EXPECT_EQ(static_cast<int>(progress.calls.size()), stopAt + 1); // no call after the stop
        EXPECT_EQ(cal.vect.cost, cost);
        EXPECT_EQ(cal.data.Errrms, data.Errrms);
        EXPECT_EQ(cal.data.Npti, data.Npti);
        EXPECT_TRUE(cal.vect.Xc[0].empty() || cal.vect.Xc[0][0] == 0);
        EXPECT_FALSE(cal.flagCalibrated);
        EXPECT_EQ(cal.flagWorking, 0);
        EXPECT_THROW(cal.checkCalibration(), EngineError);
        EXPECT_THROW(cal.saveConst(), EngineError);
    }
    EXPECT_FALSE(std::filesystem::exists(calFileName(dir, "fit", 1)));
    // a stop after a good fit keeps that fit
    ASSERT_TRUE(cal.calibrate());
    const auto fitted = cal.vect.cost;
    Progress progress;
    progress.stopAt = 2;
    EXPECT_FALSE(cal.calibrate(progress.handle()));
    EXPECT_EQ(cal.vect.cost, fitted);
    EXPECT_NO_THROW(cal.checkCalibration());
    std::filesystem::remove_all(dir);
}

// saveConst -> readCalFile -> MappingFunction projects the points where the fit put them.
TEST_F(CalFitPinhole, ConstantsFileRoundTripsThroughTheMapping) {
    const std::string dir = tempDir("roundtrip");
    Cal cal;
    Job job;
    job.outDir = dir;
    job.root = "run_";
    setUp(cal, job);
    cal.vect.cam[0] = -1; // one camera without a name pattern
    ASSERT_TRUE(cal.calibrate());
    cal.checkCalibration();
    ASSERT_EQ(cal.constFileNames(), std::vector<std::string>{dir + "run_1.cal"});
    cal.saveConst();
    cal.saveCfg(0, dir + "run_.cfg");
    cal.saveCfg(1, dir + "run_.cfg");
    cal.savePoints();

    std::vector<double> row;
    readCalFile(dir + "run_1.cal", row, std::nullopt, 12);
    EXPECT_EQ(row, cal.vect.cost[0]);
    MappingFunction mf;
    mf.readCal({dir + "run_1.cal"});
    for (int p = 0; p < 3; ++p) {
        const auto P = static_cast<size_t>(p);
        WorldPoints w(static_cast<Eigen::Index>(cal.vect.flag[P].size()), 3);
        for (size_t q = 0; q < cal.vect.flag[P].size(); ++q) w.row(static_cast<Eigen::Index>(q)) = cal.worldPoint(p, static_cast<int>(q)).transpose();
        const ImagePoints img = mf.worldToImg(w, 0);
        for (size_t q = 0; q < cal.vect.flag[P].size(); ++q) {
            EXPECT_NEAR(img(static_cast<Eigen::Index>(q), 0), cal.vect.Xc[P][q], 1e-9);
            EXPECT_NEAR(img(static_cast<Eigen::Index>(q), 1), cal.vect.Yc[P][q], 1e-9);
        }
    }
    std::ifstream cfg(dir + "run_.cfg");
    std::stringstream text;
    text << cfg.rdbuf();
    EXPECT_NE(text.str().find("PlaneConst 2:"), std::string::npos);
    EXPECT_NE(text.str().find("CameraModel: 12"), std::string::npos);
    std::ifstream pts(dir + "run_1_points.txt");
    std::string line;
    int lines = 0;
    while (std::getline(pts, line))
        if (!line.empty() && line[0] != '%') ++lines;
    EXPECT_EQ(lines, cal.data.Npti);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find("writing~"), std::string::npos) << e.path();
    std::filesystem::remove_all(dir);
}

// A double-plane target: the second level's points sit dz behind the first
// with their origin dot at (dx, dy); two images give four planes.
TEST(CalFit, DoublePlaneTargetGivesFourPlanesOfTwoImages) {
    Rig rig;
    rig.width = rig.height = 512;
    rig.cams.push_back({1, 12, viewCamera(20, 5, 0, -1, 512)});
    rig.planes = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -15}};
    rig.twoLevels = true;
    rig.dotMm = 0.8;
    rig.targetHalf = 12;
    const auto renders = renderRig(rig);
    Cal cal;
    setUpFit(cal, rig, Job{}, renders);
    EXPECT_EQ(cal.data.Numpiani, 4);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(compare(cal, p, renders[static_cast<size_t>(p / 2)], p % 2).wrong, 0) << p;
    const int q = cal.indFromCoord(1, 2, 3);
    ASSERT_GE(q, 0);
    EXPECT_TRUE(cal.worldPoint(3, q).isApprox(Eigen::Vector3d(2 * 5 + 2.5, 5 + 2.5, -15 + 2.5)));
    ASSERT_TRUE(cal.calibrate());
    EXPECT_LT(cal.data.Errrms, 0.05);
    EXPECT_NEAR(cal.vect.cost[0][8], 50, 0.5);
}

TEST(CalFit, FileNamesComeFromOneRule) {
    EXPECT_EQ(calFileName("out/", "cal_", -1), "out/cal_1.cal");
    EXPECT_EQ(calFileName("out/", "cal_", 3), "out/cal_3.cal");
    EXPECT_EQ(calFileName("./", "r", 0), "./r0.cal");
}

// A world whose z is reversed for the camera: negative handedness and a warning.
TEST(CalFit, AMirroredSetUpGivesANegativeHandednessAndAWarning) {
    Rig rig;
    rig.width = rig.height = 512;
    auto k = viewCamera(20, 0, 0, 0, 512);
    k[1] = -1;
    rig.cams.push_back({1, 10, k});
    rig.planes = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 15}, {0, 0, 0, 0, 0, 30}};
    rig.targetHalf = 15;
    const auto renders = renderRig(rig);
    Cal cal;
    Job job;
    job.model = 10;
    setUpFit(cal, rig, job, renders);
    Progress progress;
    ASSERT_TRUE(cal.calibrate(progress.handle()));
    EXPECT_LT(cal.vect.cost[0][1], 0);
    EXPECT_LT(cal.data.Errrms, 0.05);
    EXPECT_NE(progress.text().find("not right-handed"), std::string::npos);
}

// Procedure 1 with two cameras at +-25 degrees and planes tilted by up to 5
// degrees; then procedure 2 from the true constants files finds the planes.
TEST(CalFit, UnknownPlanesOfTwoCamerasAndThePlaneFromKnownCameras) {
    Rig rig;
    rig.width = rig.height = 768;
    rig.cams.push_back({1, 12, viewCamera(25, 0, 0, -1, 768)});
    rig.cams.push_back({2, 12, viewCamera(-25, 0, 2, -1, 768)});
    rig.planes = {{0, 0, 0, 0, 0, 0}, {3, -2, 1, 2, -1, -12}, {-4, 3, -1, -1, 2, -25}};
    rig.targetHalf = 30;
    const auto renders = renderRig(rig);

    Cal cal;
    Job job;
    job.procedure = 1;
    job.fPl = 1;
    job.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -10}, {0, 0, 0, 0, 0, -20}}; // the user's rough values
    setUpFit(cal, rig, job, renders);
    ASSERT_TRUE(cal.calibrate());
    EXPECT_NO_THROW(cal.checkCalibration());
    EXPECT_LT(cal.data.Errrms, 0.05);
    for (size_t q = 0; q < 3; ++q)
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE("plane " + std::to_string(q) + " value " + std::to_string(i));
            EXPECT_NEAR(cal.vect.costPlanes[q][i], rig.planes[q][i], i < 3 ? 0.05 : 0.02);
        }
    for (size_t c = 0; c < 2; ++c) EXPECT_NEAR(cal.vect.cost[c][8], 50, 0.05);

    // procedure 2: the cameras from their true files, every plane fitted
    const std::string dir = tempDir("plane");
    Job job2;
    job2.procedure = 2;
    job2.fPh = 0;
    job2.fPl = 1;
    job2.rows = job.rows;
    for (size_t c = 0; c < 2; ++c) {
        const std::string f = calFileName(dir, "true_", rig.cams[c].id);
        writeCalFile(f, 12, rig.cams[c].k);
        std::vector<double> row;
        readCalFile(f, row, 19, 12);
        job2.knownCams.push_back(row);
    }
    Cal cal2;
    setUpFit(cal2, rig, job2, renders);
    ASSERT_TRUE(cal2.calibrate());
    EXPECT_LT(cal2.data.Errrms, 0.05);
    for (size_t c = 0; c < 2; ++c) EXPECT_EQ(cal2.vect.cost[c], rig.cams[c].k); // held
    for (size_t q = 0; q < 3; ++q)
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE("plane " + std::to_string(q) + " value " + std::to_string(i));
            EXPECT_NEAR(cal2.vect.costPlanes[q][i], rig.planes[q][i], i < 3 ? 0.05 : 0.02);
        }
    std::filesystem::remove_all(dir);
}

TEST(CalFit, ProceduresRefuseModelsTheyCannotUse) {
    struct Case {
        int procedure;
        std::vector<double> par;
        const char* reason;
    };
    const Case cases[] = {
        {1, {1, 2, 2, 2}, "needs a pinhole camera model"},
        {2, {3, 2, 2, 2}, "needs a pinhole camera model"},
        {3, {12, 1, 0.01}, "needs the pinhole + cylinder camera model"},
        {0, {12, 1, 0.01}, "Plane 1 has not been found.\nShow plane 1, press \"Find curr.\"\nand pick its origin point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Cal cal;
        cal.data.Numpiani_PerCam = cal.data.Numpiani = 2;
        cal.data.ImgW = cal.data.ImgH = 64;
        cal.data.TipoCal = toTipoCal(c.procedure, 1, 1, 0, 0, 0);
        cal.allocAndinit(c.par, 0);
        cal.allocAndinit(c.par, 1);
        cal.allocAndinit(c.par, 2);
        try {
            cal.calibrate();
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
        EXPECT_EQ(cal.flagWorking, 0);
        EXPECT_FALSE(cal.flagCalibrated);
    }
}

// A plane left without its dots is named as the tool numbers planes and
// cameras, from 1 within each camera.
TEST(CalFit, APlaneNotFoundIsNamedAsTheToolNumbersIt) {
    struct Case {
        int cams, found; // planes found, in engine order
        const char* name;
    };
    for (const Case& c : {Case{1, 0, "Plane 1 has not been found.\nShow plane 1, "},
                          Case{1, 1, "Plane 2 has not been found.\nShow plane 2, "},
                          Case{2, 2, "Plane 1 of camera 2 has not been found.\nShow plane 1 of camera 2, "},
                          Case{2, 3, "Plane 2 of camera 2 has not been found.\nShow plane 2 of camera 2, "}}) {
        SCOPED_TRACE(c.name);
        Cal cal;
        cal.data.NCam = c.cams;
        cal.data.Numpiani_PerCam = 2;
        cal.data.Numpiani = 2 * c.cams;
        cal.data.ImgW = cal.data.ImgH = 64;
        cal.data.TipoCal = toTipoCal(0, 1, 1, 0, 0, 0);
        for (int stage = 0; stage < 3; ++stage) cal.allocAndinit({12, 1, 0.01}, stage);
        for (int p = 0; p < c.found; ++p) cal.vect.flagPlane[static_cast<size_t>(p)] = 0;
        try {
            cal.calibrate();
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.reason().rfind(c.name, 0), 0u) << e.reason();
            EXPECT_NE(e.reason().find("\"Find curr.\"\nand pick its origin point, then its right\n(along x) and its upper "
                                      "(along y) point."),
                      std::string::npos)
                << e.reason();
        }
    }
}

namespace {

// A camera 500 mm away looks through the wall of a water-filled acrylic pipe
// (inner radius 30 mm, wall 2 mm) whose axis runs along x, slightly off the
// origin and turned; two target planes inside the pipe.
Rig cylinderRig(std::vector<double>& truth) {
    Rig rig;
    rig.width = rig.height = 768;
    auto pin = viewCamera(8, 4, 2, -1, 768);
    truth = std::vector<double>(pin.begin(), pin.begin() + 17);
    truth.insert(truth.end(), {0.8, -0.5, 1.0, -0.7, 30, 2, 0.9, 0, 0, pin[17], pin[18]});
    rig.cams.push_back({1, 32, truth});
    rig.planes = {{0, 0, 0, 0, 0, 0}, {2, -1, 0, 0, 0, -8}};
    rig.targetHalf = 12;
    rig.targetRows = 4;
    rig.supersample = 4;
    rig.dotMm = 0.8;
    rig.blur = 1.0;
    rig.noise = 0.002;
    return rig;
}

} // namespace

// Procedure 3 from the camera's pinhole file: the cylinder's place and turn
// are found (its radius, wall and index held at their set-up values).
TEST(CalFit, CylinderPositionAndAnglesThroughTheWall) {
    std::vector<double> truth;
    const Rig rig = cylinderRig(truth);
    const auto renders = renderRig(rig);
    const std::string dir = tempDir("cyl");
    const std::string file = calFileName(dir, "pin_", 1);
    Job job;
    job.procedure = 3;
    job.model = 32;
    job.params = {1, 0.01, 30, 2, 0.9};
    job.fPh = 0;
    job.pCyl = 0;
    job.rows = rig.planes;
    std::vector<double> row = initialCameraConstants(32, job.params);
    {
        // the pinhole file fills the camera's constants, the set-up the cylinder's
        auto pinRow = rig.cams[0].k;
        std::vector<double> k(pinRow.begin(), pinRow.begin() + 17);
        k.push_back(pinRow[26]);
        k.push_back(pinRow[27]);
        writeCalFile(file, 12, k);
        readCalFile(file, row, 28, 32);
    }
    EXPECT_EQ(row[17], 0);
    EXPECT_EQ(row[8], truth[8]);
    job.knownCams = {row};
    Cal cal;
    setUpFit(cal, rig, job, renders);
    for (int p = 0; p < 2; ++p) {
        const Outcome o = compare(cal, p, renders[static_cast<size_t>(p)], 0);
        EXPECT_EQ(o.wrong, 0);
        EXPECT_LT(o.rms, 0.05) << "detection, plane " << p; // dots stretched by the wall
    }
    ASSERT_TRUE(cal.calibrate());
    EXPECT_NO_THROW(cal.checkCalibration());
    EXPECT_LT(cal.data.Errrms, 0.05);
    const auto& k = cal.vect.cost[0];
    EXPECT_NEAR(k[17], truth[17], 0.02);
    EXPECT_NEAR(k[18], truth[18], 0.05);
    EXPECT_NEAR(k[19], truth[19], 0.05);
    EXPECT_NEAR(k[20], truth[20], 0.05);
    for (int i : {8, 9, 21, 22, 23}) EXPECT_EQ(k[static_cast<size_t>(i)], truth[static_cast<size_t>(i)]) << i; // held

    // the radius too, from 2 % off, with the wall and the index held
    FitProblem pb;
    pb.model = 32;
    auto start = k;
    start[21] = 30.6;
    pb.cams = {start};
    std::vector<bool> free(28, false);
    for (int i = 17; i <= 21; ++i) free[static_cast<size_t>(i)] = true;
    pb.camFree = {free};
    pb.planes = rig.planes;
    pb.planeFree = {false, false};
    for (int p = 0; p < 2; ++p)
        for (size_t q = 0; q < cal.vect.flag[static_cast<size_t>(p)].size(); ++q) {
            if (cal.vect.flag[static_cast<size_t>(p)][q] != CalFlags::P_FOUND) continue;
            const auto ij = cal.coordFromInd(static_cast<int>(q), p);
            pb.obs.push_back({0, p, ij[1] * rig.pitchMm, ij[0] * rig.pitchMm, 0, cal.vect.X[static_cast<size_t>(p)][q],
                              cal.vect.Y[static_cast<size_t>(p)][q]});
        }
    const FitResult r = fitCameras(pb, {});
    EXPECT_LT(r.rms, 0.05);
    EXPECT_NEAR(r.cams[0][21], truth[21], 0.001 * truth[21]);
    EXPECT_NEAR(r.cams[0][17], truth[17], 0.02);
    std::filesystem::remove_all(dir);
}

// The cylinder model projects and inverts consistently, and its derivatives
// match finite differences.
TEST(CalFit, CylinderModelInvertsOntoAPlaneAndDifferentiates) {
    std::vector<double> truth;
    cylinderRig(truth);
    const auto m = makeCameraModel(34, truth);
    for (const Eigen::Vector3d& w : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(20, 15, -5), Eigen::Vector3d(-30, -20, 3)}) {
        const Eigen::Vector2d img = m->worldToImg(w);
        ASSERT_TRUE(img.allFinite());
        const Eigen::Vector3d back = m->imgToPlane(img, {w.z(), 0, 0});
        EXPECT_NEAR((back - w).norm(), 0, 1e-6);
        const Eigen::Matrix<double, 2, 3> J = m->worldJacobian(w);
        for (int j = 0; j < 3; ++j) {
            Eigen::Vector3d d = Eigen::Vector3d::Zero();
            d[j] = 1e-4;
            const Eigen::Vector2d fd = (m->worldToImg(w + d) - m->worldToImg(w - d)) / 2e-4;
            EXPECT_NEAR(J(0, j), fd.x(), 1e-4 * (1 + std::abs(fd.x())));
            EXPECT_NEAR(J(1, j), fd.y(), 1e-4 * (1 + std::abs(fd.y())));
        }
    }
    // no wall and a fluid of the air's index: the line of sight runs straight
    auto flat = truth;
    flat[22] = 0;
    flat[23] = 1 / 1.49;
    const auto straight = makeCameraModel(12, std::vector<double>{truth[0], truth[1], truth[2], truth[3], truth[4], truth[5], truth[6], truth[7], truth[8], truth[9], truth[10], truth[11], truth[12], truth[13], truth[14], truth[15], truth[16], truth[26], truth[27]});
    const auto through = makeCameraModel(32, flat);
    EXPECT_NEAR((through->worldToImg({10, 5, 0}) - straight->worldToImg({10, 5, 0})).norm(), 0, 1e-6);
}

// The standard procedure with the pinhole + cylinder model (code 36): camera
// and cylinder place and turn fitted together, from no camera at all.
TEST(CalFit, StandardProcedureFitsCameraAndCylinderTogether) {
    std::vector<double> truth;
    Rig rig = cylinderRig(truth);
    rig.planes = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -8}, {0, 0, 0, 0, 0, 6}};
    const auto renders = renderRig(rig);
    Job job;
    job.model = 36;
    job.params = {1, 0.01, 30, 2, 0.9};
    Cal cal;
    setUpFit(cal, rig, job, renders);
    ASSERT_TRUE(cal.calibrate());
    EXPECT_NO_THROW(cal.checkCalibration());
    EXPECT_LT(cal.data.Errrms, 0.05);
    const auto& k = cal.vect.cost[0];
    EXPECT_NEAR(k[8], truth[8], 0.005 * truth[8]);
    for (int i = 17; i <= 20; ++i) EXPECT_NEAR(k[static_cast<size_t>(i)], truth[static_cast<size_t>(i)], 0.05) << i;
    for (int i = 21; i <= 23; ++i) EXPECT_EQ(k[static_cast<size_t>(i)], truth[static_cast<size_t>(i)]) << i; // held by code 36
}
