// Stereo PIV pair task, the stereo and disparity set-ups from the run record,
// and the disparity-correction runner, on synthetic two-camera scenes.

#include "processing/Fluxa_PIV.h"
#include "processing/commonZone.h"
#include "processing/parForWorkers.h"
#include "processing/stereoDisparity.h"
#include "processing/stereoParFor.h"
#include "processing/stepRunner.h"

#include "PipelineFixture.h"
#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/readcfg.h"
#include "tools/synthstereo/SynthStereo.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace pipeline_test;

namespace {

const ProcStep kSpiv{ProcessTypes::spiv, StepTypes::spiv};
const ProcStep kDisp{ProcessTypes::spiv, StepTypes::disp};

// Displacement in millimetres, linear in x and y, with the third coordinate ignored. The
// out-of-plane part is the constant 0.15, so the mean of a whole W map can be held against a
// single number; at x = 10 the second component is -0.2 + 0.03 = -0.17.
std::array<double, 3> field3(double x, double y, double) { return {0.3 + 0.004 * y, -0.2 + 0.003 * x, 0.15}; }

// The plane is z constant, x slope and y slope, in the order output() stores them as zconst, xterm
// and yterm. The three values differ and none is zero, so a swapped or dropped term shows up in
// the tests that compare them.
synthstereo::Params sceneParams() {
    synthstereo::Params p;
    p.width = p.height = 320;
    p.plane = {0.4, 0.03, -0.02};
    p.sheetThickness = 0.4;
    return p;
}

// A two-camera image folder: names[c] gives camera c's file name of (pair, frame).
struct StereoFolder {
    QString folder;
    synthstereo::Params p = sceneParams();
    int n = 2;
    // k counts pairs from 0 while the file name counts from 1 in four digits: camera 0, pair 0,
    // frame 0 gives run_cam0_0001a.tif. A test may replace this function, and both write() and
    // input() then follow the new names.
    std::function<QString(int c, int k, int f)> name = [](int c, int k, int f) {
        return QStringLiteral("run_cam%1_%2%3.tif").arg(c).arg(k + 1, 4, 10, QLatin1Char('0')).arg(f ? 'b' : 'a');
    };

    // Puts both frames of every pair for both cameras, and one calibration file per camera, into
    // the folder. It uses the current p, n and name, so a test has to change those before calling
    // it, and input() must see the same values afterwards.
    void write() {
        QDir().mkpath(folder);
        for (int k = 0; k < n; ++k) {
            const auto s = synthstereo::generate(p, field3, k);
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < 2; ++f)
                    synthstereo::writeImage(s.images[c][f], QDir(folder).filePath(name(c, k, f)).toStdString());
        }
        for (int c = 0; c < 2; ++c) synthstereo::writeCal(p, c, calFile(c).toStdString());
    }
    QString calFile(int c) const { return QDir(folder).filePath(QStringLiteral("cam%1.cal").arg(c)); }

    // Builds the input record from names alone, without looking at the disk. The existence flags
    // come from the missing list, so a file that write() did create can still be declared absent.
    INPpar input(ProcStep ps, const QStringList& missing = {}) const {
        INPpar inp(ps);
        inp["path"] = QDir(folder).absolutePath() + QLatin1Char('/');
        Value cams = Value(Value::List{}), exist = Value(Value::List{});
        for (int c = 0; c < 2; ++c) {
            // Both lists are nested as camera, then frame, then pair: imList[1][0][k] is the first
            // frame of camera 1 for pair k. imEx has the same shape with a flag in place of each
            // name, so the two must be filled in step.
            Value frames = Value::listOf({Value(Value::List{}), Value(Value::List{})});
            Value ex = frames;
            for (int f = 0; f < 2; ++f)
                for (int k = 0; k < n; ++k) {
                    frames[f].append(name(c, k, f));
                    ex[f].append(!missing.contains(name(c, k, f)));
                }
            cams.append(frames);
            exist.append(ex);
        }
        inp["imList"] = cams;
        inp["imEx"] = exist;
        inp["nimg"] = n;
        inp["ncam"] = 2;
        inp["calList"] = Value::listOf({calFile(0), calFile(1)});
        inp["calEx"] = Value::listOf({true, true});
        return inp;
    }

    // The region is computed from the scene and the plane is the true one, so a stereo step on
    // this record starts from a correct geometry. The disparity tests overwrite the three plane
    // terms through startOutput().
    OUTpar output(ProcStep ps, const QString& path) const {
        OUTpar out = outputRecord(ps, path, p.width);
        const auto reg = synthstereo::commonRegion(p, 1.0);
        out["x_min"] = reg[0];
        out["x_max"] = reg[1];
        out["y_min"] = reg[2];
        out["y_max"] = reg[3];
        out["unit"] = true;
        out["zconst"] = p.plane[0];
        out["xterm"] = p.plane[1];
        out["yterm"] = p.plane[2];
        return out;
    }
};

dataTreePar stereoRecord(const StereoFolder& sf, const QString& outPath, const QStringList& missing = {}) {
    dataTreePar data(kSpiv);
    INPpar inp = sf.input(kSpiv, missing);
    OUTpar out = sf.output(kSpiv, outPath);
    PROpar pro(3, {64, 32}, {32, 16}, kSpiv);
    data.setProc(&inp, &out, &pro);
    // The names object and the output folder are set up here by hand because the tests call the
    // pair task directly, without the run control. The folder is made after setProc, since its
    // path is read back from the record.
    data["namesPIV"] = Value(std::make_unique<NamesPIV>(kSpiv));
    data["numPivOmpCores"] = 2;
    QDir().mkpath(data["outPath"].toText());
    return data;
}

struct StereoSteps : ::testing::Test {
    QTemporaryDir tmp;
    StereoFolder sf;
    // Only names the image folder. Writing the images is left to the tests and derived fixtures,
    // so that they can alter the scene, the pair count or the file names first.
    void SetUp() override { sf.folder = tmp.filePath("img"); }
};

} // namespace

// Runs pair 0 through the initialising call, which hands back the task object P together with the
// flag and text, then offers the same pair to procStereoPIV on that same P. Media.cont() counts
// the pairs summed so far and has to stay at 1.
TEST_F(StereoSteps, PairIsWrittenSummedAndTabulatedForBothCameras) {
    sf.write();
    dataTreePar data = stereoRecord(sf, tmp.path());
    ParForEvent ev;
    auto [flag, var, P] = initStereoPIV(ev, 0, 0, data, 1);
    const PairTaskResult r = PairTaskResult::fromFlagVar(flag, var);
    EXPECT_EQ(r.status, 65550) << r.text.toStdString();
    EXPECT_EQ(r.index, 0);
    EXPECT_TRUE(r.text.startsWith("run_cam0_0001a.tif-run_cam0_0001b.tif\nIt    IW")) << r.text.toStdString();
    EXPECT_EQ(r.text.count(QStringLiteral("It    IW")), 2);
    EXPECT_EQ(P->Media.cont(), 1);
    const auto mat = readMat(tmp.filePath("out/run_1.mat"));
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->names, (QStringList{"x", "y", "z", "U", "V", "W", "CC", "Info", "SN"}));
    // pixel units: the out-of-plane component is the field's 0.15 mm in dewarped pixels
    const double res = P->piv->dataProc.RisxRadd;
    const MatVar& W = (*mat)["W"];
    double mean = 0;
    for (double w : W.data) mean += w;
    mean /= static_cast<double>(W.data.size());
    // RisxRadd is in millimetres per pixel, so dividing the 0.15 mm by it gives pixels. At 0.1 mm
    // per pixel, for example, the expected mean would be 1.5 pixels.
    EXPECT_NEAR(mean, 0.15 / res, 0.05);
    // once stored as finalised, a resume skips the pair: it never enters the sums twice
    data["list_pim"][0] = r.status;
    // The stored status is 65550, which is 65536 + 14, and the skipped pair comes back as 14
    // alone. Index -1 marks a result that belongs to no newly processed item.
    auto [flag2, var2] = procStereoPIV(0, 0, *P, data, 1);
    const PairTaskResult again = PairTaskResult::fromFlagVar(flag2, var2);
    EXPECT_EQ(again.status, 14);
    EXPECT_EQ(again.index, -1);
    EXPECT_EQ(P->Media.cont(), 1);
}

TEST_F(StereoSteps, CameraOneNamesComeFromItsOwnListBlock) {
    // names without any "_cam0" text: the second camera must not read the first one's file
    sf.n = 1;
    // With k = 0 the names are left_0a.tif, left_0b.tif, right_0a.tif and right_0b.tif. Nothing in
    // them can be rewritten from one camera to the other, so the name has to be looked up.
    sf.name = [](int c, int k, int f) {
        return QStringLiteral("%1_%2%3.tif").arg(c ? "right" : "left").arg(k).arg(f ? 'b' : 'a');
    };
    sf.write();
    dataTreePar data = stereoRecord(sf, tmp.path());
    // Checks the lookup by itself before the run: the second frame of camera 1 for the only pair
    // must be found in that camera's part of the list.
    EXPECT_EQ(data["list_Image_Files"][stereoImageEntry(1, 1, 0, 1)].toText(), QStringLiteral("right_0b.tif"));
    ParForEvent ev;
    auto [flag, var, P] = initStereoPIV(ev, 0, 0, data, 1);
    EXPECT_EQ(flag, 65550);
    const auto mat = readMat(tmp.filePath("out/run_1.mat"));
    ASSERT_TRUE(mat);
    // with camera 0's images twice, w would come out near 0 instead of the field's value
    double mean = 0;
    for (double w : (*mat)["W"].data) mean += w;
    mean /= static_cast<double>((*mat)["W"].data.size());
    // Half the expected value is a wide enough margin to tell the true W from the near-zero result
    // of identical cameras, without making this test depend on the accuracy of the correlation.
    EXPECT_GT(mean, 0.5 * 0.15 / P->piv->dataProc.RisxRadd);
}

TEST_F(StereoSteps, MissingCameraOneFileIsAReadError) {
    sf.write();
    // The image is on disk, because write() has just created it; only its flag in the record says
    // it is missing. The error must therefore come from the record, and pair index 1 matches the
    // 0002 in the name.
    const dataTreePar data = stereoRecord(sf, tmp.path(), {QStringLiteral("run_cam1_0002a.tif")});
    ParForEvent ev;
    auto [flag, var, P] = initStereoPIV(ev, 1, 0, data, 1);
    const PairTaskResult r = PairTaskResult::fromFlagVar(flag, var);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.text.contains("Error while reading the image run_cam1_0002a.tif:\nThe image file is missing!"))
        << r.text.toStdString();
    // The task object is still returned after a read error, but the failed pair must not have
    // entered the sums.
    EXPECT_EQ(P->Media.cont(), 0);
}

TEST_F(StereoSteps, StereoSetUpTakesRowsAsYAndColumnsAsX) {
    sf.write();
    dataTreePar data = stereoRecord(sf, tmp.path());
    // The two values differ so that an exchange of row and column is caught: y = 3 must arrive in
    // RigaPart and x = 7 in ColPart, here and again in the disparity set-up below.
    data["OUT_dict"].map().insert(QStringLiteral("x"), Value(7));
    data["OUT_dict"].map().insert(QStringLiteral("y"), Value(3));
    data["OUT_dict"].map().insert(QStringLiteral("dt"), Value(1000.0));
    const auto st = data2StereoPIV(data);
    EXPECT_EQ(st->SPIVIn.RigaPart, 3);
    EXPECT_EQ(st->SPIVIn.ColPart, 7);
    EXPECT_EQ(st->SPIVIn.dt, 1000.0);
    // The one dt of the record reaches two places with different scales: 1000 stays 1000 in SPIVIn
    // and becomes 10000 in Inp. Code that reads either field has to keep that factor of ten in
    // mind.
    EXPECT_EQ(st->Inp.dt, 10000.0);
    EXPECT_EQ(st->SPIVIn.FlagRis, 1);
    EXPECT_EQ(st->dataProc.FlagInt, st->Inp.IntFin);
    EXPECT_EQ(st->dataProc.FlagCal, 14);
    EXPECT_EQ(st->dataProc.NumCostCalib, 19);
    EXPECT_FLOAT_EQ(st->vect.PianoLaser[1], 0.03f);
    // The record is built inside a lambda that is called on the spot, which keeps its input,
    // output and processing parts out of the test's scope. Width 300 and height 310 differ so that
    // a swap would be noticed.
    const auto d = data2Disp([&] {
        dataTreePar disp(kDisp);
        INPpar inp = sf.input(kDisp);
        OUTpar out = sf.output(kDisp, tmp.path());
        out["x"] = 7;
        out["y"] = 3;
        out["w"] = 300;
        out["h"] = 310;
        PROpar_Disp pd(kDisp);
        disp.setProc(&inp, &out, nullptr, nullptr, &pd);
        return disp;
    }());
    EXPECT_EQ(d->SPIVIn.RigaPart, 3);
    EXPECT_EQ(d->SPIVIn.ColPart, 7);
    EXPECT_EQ(d->dataProc.ImgH, 310);
    EXPECT_EQ(d->dataProc.ImgW, 300);
    EXPECT_EQ(d->dataProc.FlagInt, 57);
    // The checks from here to Niter pin the defaults of PROpar_Disp, as no processing value was
    // set above. Windows of 256 on a grid of 128 and 5 iterations are what the DefaultDisparity
    // tests rely on.
    EXPECT_EQ(d->dispAvCo.HCella, 256);
    EXPECT_EQ(d->dispAvCo.HGrid, 128);
    EXPECT_EQ(d->dispAvCo.N_NormEpi, 40);
    EXPECT_EQ(d->SPIVIn.Niter, 5);
    // The record holds a plane constant of 0.4, yet the disparity set-up starts at 0, unlike the
    // stereo set-up above, which takes its plane from the record.
    EXPECT_EQ(d->vect.PianoLaser[0], 0.f);
}

TEST_F(StereoSteps, CommonZoneGivesTheResolutionOrTheStageThatFailed) {
    sf.write();
    auto dispRecord = [&] {
        dataTreePar disp(kDisp);
        INPpar inp = sf.input(kDisp);
        OUTpar out = sf.output(kDisp, tmp.path());
        PROpar_Disp pd(kDisp);
        disp.setProc(&inp, &out, nullptr, nullptr, &pd);
        return disp;
    };
    // Returns a reference into the record, not a copy as the name might suggest. The inserts and
    // removals made through it have to reach the record that commonZoneOf() then checks.
    auto outCopy = [](dataTreePar& d) -> ValueMap& { return d["OUT_dict"].map(); };
    struct Case {
        const char* what;
        bool isDisp;
        std::function<void(dataTreePar&)> edit;
        CommonZoneResult::Stage stage;
    };
    // Each failing case spoils one input, so the stage reported can be tied to it: a second
    // calibration path with an x appended, which write() never creates, a record without zconst,
    // and a region out of view.
    const Case cases[] = {
        {"stereo", false, [](dataTreePar&) {}, CommonZoneResult::ok},
        {"disparity", true, [](dataTreePar&) {}, CommonZoneResult::ok},
        {"a calibration file missing", false,
         [&](dataTreePar& d) { d["calList"] = Value::listOf({sf.calFile(0), sf.calFile(0) + "x"}); },
         CommonZoneResult::calibration},
        {"no laser plane", true, [&](dataTreePar& d) { outCopy(d).remove(QStringLiteral("zconst")); },
         CommonZoneResult::plane},
        {"a region far off the cameras", false,
         [&](dataTreePar& d) {
             // The region keeps a positive width of 10, so it fails for being out of the cameras'
             // view and not for being empty.
             outCopy(d).insert(QStringLiteral("x_min"), 1e5);
             outCopy(d).insert(QStringLiteral("x_max"), 1e5 + 10);
         },
         CommonZoneResult::region},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dataTreePar data = c.isDisp ? dispRecord() : stereoRecord(sf, tmp.path());
        c.edit(data);
        const CommonZoneResult r = commonZoneOf(data, c.isDisp);
        EXPECT_EQ(r.stage, c.stage) << r.failure.toStdString();
        // The failure text must be empty exactly when the stage is ok, so callers may test either
        // one.
        EXPECT_EQ(r.failure.isEmpty(), c.stage == CommonZoneResult::ok) << r.failure.toStdString();
        if (c.stage == CommonZoneResult::ok) {
            EXPECT_GT(r.RisxRadd, 0.0);
            EXPECT_TRUE(std::isfinite(r.RisxRadd));
        }
    }
    // The disparity engine starts on the plane z = 0; the region is judged on
    // the plane of the record under check.
    dataTreePar data = dispRecord();
    // The resolution on the true plane is the reference. After the three terms are set to zero the
    // result must differ; if the check used the engine's starting plane z = 0, both calls would
    // give the same number.
    const double onPlane = commonZoneOf(data, true).RisxRadd;
    outCopy(data).insert(QStringLiteral("zconst"), 0.0);
    outCopy(data).insert(QStringLiteral("xterm"), 0.0);
    outCopy(data).insert(QStringLiteral("yterm"), 0.0);
    EXPECT_NE(commonZoneOf(data, true).RisxRadd, onPlane);
}

TEST_F(StereoSteps, CalibrationFilesOfDifferentModelsOrCountsAreNotCompatible) {
    sf.write();
    dataTreePar data = stereoRecord(sf, tmp.path());
    struct Case {
        int model;
        std::vector<double> k;
    };
    auto k12 = synthstereo::cameraConstants(sf.p, 1);
    // Camera 0 keeps its file of model 14 with 19 constants. The first case changes only the model
    // number of camera 1 and keeps its constants; the second is a file of model 1 with that
    // model's own initial constants.
    const Case cases[] = {{12, k12}, {1, Fluxa_lib::initialCameraConstants(1, {1, 1, 1})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Fluxa_lib::writeCalFile(sf.calFile(1).toStdString(), c.model, c.k);
        try {
            data2StereoPIV(data);
            // The message is compared only in the catch block, so without this line a set-up that
            // accepted the files would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "error the two calibration file are not compatible");
        }
    }
    // a file with fewer constants than its count says is the reader's error, not a read past the end
    QFile f(sf.calFile(1));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // After the header the file gives the model, the count and then the constants. It announces 19
    // constants and holds 2, so a reader trusting the count would run past the data.
    f.write("%SP00015\n14\n19\n1\n2\n");
    f.close();
    EXPECT_THROW(data2StereoPIV(data), std::runtime_error);
}

TEST_F(StereoSteps, CalFilesReadBackBitForBitByTheApplicationReader) {
    // write() is not called in this test, so the folder has to be made before the calibration file
    // can be saved.
    QDir().mkpath(sf.folder);
    auto k = synthstereo::cameraConstants(sf.p, 0);
    // 0.1 + 0.2 is 0.30000000000000004 in double precision, and it needs 17 significant digits to
    // survive a trip through text. The small negative value below tries the exponent form in the
    // same way.
    k[3] = 0.1 + 0.2;
    k[13] = -1.2345678901234567e-7;
    Fluxa_lib::writeCalFile(sf.calFile(0).toStdString(), 14, k);
    const CalConstants c = readCalFile(sf.calFile(0));
    EXPECT_EQ(c.model, 14);
    ASSERT_EQ(c.n, 19);
    ASSERT_EQ(c.constants.size(), k.size());
    // Compares the bytes, not the values within a tolerance, so a difference in the last bit of
    // any constant fails the test.
    EXPECT_EQ(std::memcmp(c.constants.data(), k.data(), k.size() * sizeof(double)), 0);
}

// ---------------------------------------------------------------- disparity

namespace {

// Collects what one run of the worker reports. data goes in as the prepared record and is replaced
// by the worker's final one when the finished signal arrives.
struct DispRun {
    dataTreePar data{kDisp};
    std::vector<std::tuple<int, int, QString>> items; // index, status, text
    QString errorText;
    bool finished = false;
};

// Runs the worker directly on the calling thread. The lambdas are connected without a context
// object, so Qt calls them at once as the signals are emitted, and run is complete when this
// function returns, with no event loop needed.
void runDisparityStep(DispRun& run, bool killFirst = false) {
    StereoDisparity_ParFor_Worker w(0, 0, 1, nullptr, nullptr);
    w.setData(run.data);
    QObject::connect(w.workerSignals(), &WorkerSignals::progress,
                     [&](int, int index, int status, const Value&, const QString& text) {
                         run.items.emplace_back(index, status, text);
                     });
    QObject::connect(w.workerSignals(), &WorkerSignals::finished, [&](RunRecordPtr rec, const QString& e) {
        run.data = *rec;
        run.errorText = e;
        run.finished = true;
    });
    // The stop is requested before the work begins, so the worker must notice it ahead of its
    // first iteration.
    if (killFirst) w.killOrReset(true);
    w.runDisparity();
}

} // namespace

struct DisparitySteps : StereoSteps {
    void SetUp() override {
        StereoSteps::SetUp();
        qputenv("FLUXA_DISPARITYPAUSE", "0");
        sf.write();
    }
    // The environment belongs to the whole test process, so the variable is removed again to keep
    // it from reaching later tests. DefaultDisparity inherits this clean-up.
    void TearDown() override { qunsetenv("FLUXA_DISPARITYPAUSE"); }
    void makeRecord(DispRun& run, int nit) {
        PROpar_Disp pd(kDisp);
        pd["Nit"] = nit;
        // The windows are far smaller than the default of 256 because the scene is only 320 pixels
        // wide. Even 384 pixels hold just one default window, as a test below shows, and one
        // window cannot give the slopes.
        pd["Vect"] = Value::listOf({64, 32, 64, 32});
        pd["SemiWidth_Epipolar"] = 8;
        pd["Filter_SemiWidth"] = 2;
        pd["Threshold"] = 0.1;
        pd["IntIniz"] = 53;
        makeRecord(run, pd, startOutput(tmp.path()));
    }
    // The disparity step of the scene with the given disparity record.
    void makeRecord(DispRun& run, const PROpar_Disp& pd, const OUTpar& out) {
        INPpar inp = sf.input(kDisp);
        run.data.setProc(&inp, &out, nullptr, nullptr, &pd);
        run.data["namesPIV"] = Value(std::make_unique<NamesPIV>(kDisp));
        run.data["numPivOmpCores"] = 2;
        QDir().mkpath(run.data["outPath"].toText());
    }
    // The plane started one millimetre off the true one, and one degree
    // turned about y when tilted (else level).
    OUTpar startOutput(const QString& path, bool tilted = false) const {
        OUTpar out = sf.output(kDisp, path);
        out["zconst"] = sf.p.plane[0] + 1.0;
        // The tilted start has an x slope of 0.03 + tan(1 degree), about 0.0475. The level start
        // has both slopes at 0, so the run must recover 0.03 and -0.02 besides the millimetre in
        // z.
        out["xterm"] = tilted ? sf.p.plane[1] + std::tan(M_PI / 180) : 0.0;
        out["yterm"] = tilted ? sf.p.plane[2] : 0.0;
        return out;
    }
    void expectPlaneFound(const dataTreePar& data) const {
        const ValueMap& out = data["OUT_dict"].map();
        // The tolerances are far below the starting errors of 1 mm in z and, from a level start,
        // 0.03 and 0.02 in the slopes, so a plane that was never moved cannot pass.
        EXPECT_NEAR(out.at(QStringLiteral("zconst")).toDouble(), sf.p.plane[0], 0.05);
        EXPECT_NEAR(out.at(QStringLiteral("xterm")).toDouble(), sf.p.plane[1], 1e-3);
        EXPECT_NEAR(out.at(QStringLiteral("yterm")).toDouble(), sf.p.plane[2], 1e-3);
    }
    // The run record of the stereo step of the scene, writing under `path`.
    void prepareStereo(dataTreePar& data, const QString& path) {
        INPpar inp = sf.input(kSpiv);
        OUTpar out = sf.output(kSpiv, path);
        PROpar pro(3, {64, 32}, {32, 16}, kSpiv);
        QDir().mkpath(path);
        prepareRunRecord(data, &inp, &out, &pro);
    }
};

// The disparity tab's default record (256 x 128 windows, threshold 0.5) on
// 512 x 512 images: the default settings must find sheets of 0.2 to 1 mm.
struct DefaultDisparity : DisparitySteps {
    void SetUp() override {
        // Calls the set-up of StereoSteps and passes over that of DisparitySteps, which would
        // write the 320 pixel scene. Here each test calls sf.write() itself, after it has chosen
        // its sheet thickness and image size.
        StereoSteps::SetUp();
        qputenv("FLUXA_DISPARITYPAUSE", "0");
        sf.p.width = sf.p.height = 512;
    }
    // The run record of the disparity step on `pd`, the plane started 1 mm and
    // 1 degree off, writing under `path`.
    void prepareDisparity(dataTreePar& data, const QString& path, const PROpar_Disp& pd) {
        INPpar inp = sf.input(kDisp);
        const OUTpar out = startOutput(path, true);
        QDir().mkpath(path);
        prepareRunRecord(data, &inp, &out, nullptr, nullptr, QString(), &pd);
    }
};

TEST_F(DisparitySteps, IterationsFindThePlaneAndWriteTheirFiles) {
    DispRun run;
    makeRecord(run, 3);
    runDisparityStep(run);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.errorText.isEmpty()) << run.errorText.toStdString();
    EXPECT_TRUE(run.data["FlagFinished"].toBool());
    ASSERT_EQ(run.items.size(), 3u);
    for (int it = 0; it < 3; ++it) {
        const auto& [index, status, text] = run.items[it];
        EXPECT_EQ(index, it);
        EXPECT_EQ(status, FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Iteration %1\n   Laser plane eq. :  z (mm) = ").arg(it + 1)))
            << text.toStdString();
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("out/run_it%1.mat").arg(it + 1))));
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("out/dispMap_rot_run_it%1.png").arg(it + 1))));
    }
    // only the GUI side writes the items' states
    EXPECT_EQ(run.data["list_pim"][0].toInt(), 0);
    const ValueMap& out = run.data["OUT_dict"].map();
    expectPlaneFound(run.data);
    // The plane is kept twice in the record, as laserConst and in OUT_dict, and the two copies
    // have to agree after the last iteration.
    EXPECT_NEAR(run.data["laserConst"][0].toDouble(), out.at(QStringLiteral("zconst")).toDouble(), 1e-6);
    EXPECT_GT(run.data["res"].toDouble(), 1.0);
    // the constants file as the Output tab reads it: lines 4 to 6, blanks and the comma cut
    QFile clz(tmp.filePath("out/run.clz"));
    ASSERT_TRUE(clz.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(clz.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("%SP00007"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("% Used resolution=")) && lines[1].endsWith(QStringLiteral("pix/mm")));
    EXPECT_EQ(lines[2], QStringLiteral("% Laser plane constants"));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(lines[3 + k].trimmed().chopped(1).toDouble(), run.data["laserConst"][k].toDouble(), 1e-13);
    const NdArray map = readImage(tmp.filePath("out/dispMap_rot_run_it1.png"));
    EXPECT_EQ(map.dtype(), NdArray::DType::UInt16);
    // The map is built of tiles stacked in rows, each 2 * 8 + 1 = 17 pixels high for the epipolar
    // half width of 8 set in makeRecord().
    EXPECT_EQ(map.shape()[0] % (2 * 8 + 1), 0);
}

TEST_F(DisparitySteps, AStopBeforeTheFirstIterationLeavesEverythingAsItWas) {
    DispRun run;
    makeRecord(run, 2);
    runDisparityStep(run, true);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.items.empty());
    // A stopped run still sends its finished signal and reports no error. FlagFinished is what
    // tells it from a completed one.
    EXPECT_FALSE(run.data["FlagFinished"].toBool());
    EXPECT_TRUE(run.errorText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out/run.clz")));
}

TEST_F(DisparitySteps, AResumedStepSkipsTheFinalisedIterations) {
    DispRun run;
    makeRecord(run, 2);
    // Gives the first iteration the status of a completed one. The worker then reports it with
    // index -1 and writes no file for it, while the second iteration keeps its own index 1 and its
    // own file names.
    run.data["list_pim"][0] = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
    runDisparityStep(run);
    ASSERT_EQ(run.items.size(), 2u);
    EXPECT_EQ(std::get<0>(run.items[0]), -1);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out/run_it1.mat")));
    EXPECT_EQ(std::get<0>(run.items[1]), 1);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("out/run_it2.mat")));
}

TEST_F(DisparitySteps, ASetUpErrorGoesToTheFirstIterationOnly) {
    DispRun run;
    makeRecord(run, 3);
    // Setting x_max equal to x_min leaves a region of zero width, which makes the set-up fail
    // before any iteration can run.
    run.data["OUT_dict"].map().insert(QStringLiteral("x_max"), Value(run.data["OUT_dict"].map().at(QStringLiteral("x_min"))));
    runDisparityStep(run);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.errorText.contains("Error while evaluating common region")) << run.errorText.toStdString();
    // All three items are still reported. The first carries the read error and the second has
    // index -1, and the step counts as finished, in contrast to a run that was stopped.
    ASSERT_EQ(run.items.size(), 3u);
    EXPECT_EQ(std::get<0>(run.items[0]), 0);
    EXPECT_EQ(std::get<1>(run.items[0]), FLAG_READ_ERR[0]);
    EXPECT_EQ(std::get<0>(run.items[1]), -1);
    EXPECT_TRUE(run.data["FlagFinished"].toBool());
}

TEST(DisparityFiles, LaserPlaneConstantsAndReport) {
    QTemporaryDir tmp;
    const QString f = tmp.filePath("a.clz");
    // The function returns an error text, empty on success. The file holds the inverse of the last
    // argument, 1 / 0.08 = 12.5 pix/mm, and each constant ends in a comma that readers must cut
    // off.
    EXPECT_TRUE(writeLaserPlaneConst(f, {0.5, -0.0123, 2e-5}, 0.08).isEmpty());
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()),
              QStringLiteral("%SP00007\n% Used resolution=12.5pix/mm\n% Laser plane constants\n"
                             "5.00000000000000e-01,\n-1.23000000000000e-02,\n2.00000000000000e-05,\n"));
    file.close();
    // A resolution of 0 has no inverse, so it is reported as an error, as is a target folder that
    // does not exist.
    EXPECT_TRUE(writeLaserPlaneConst(f, {1, 2, 3}, 0).startsWith("\n!!!!!!!!!! Error while saving the results:\n"));
    EXPECT_TRUE(writeLaserPlaneConst(tmp.filePath("none/a.clz"), {1, 2, 3}, 0.1).contains("Error while saving"));

    Fluxa_lib::StereoDisp d;
    d.dataProc.RisxRadd = 0.1;
    d.dispAvCo.DeltaZ = 5;
    d.dispAvCo.ta0Mean = d.dispAvCo.ta1Mean = 0.3;
    const QString same = disparityReport(d);
    EXPECT_TRUE(same.contains("thickness in mm not available")) << same.toStdString();
    EXPECT_FALSE(same.contains("inf") || same.contains("nan"));
    // The thickness in millimetres depends on the difference of the two mean angles terms: 5
    // pixels * 0.1 / (0.3 + 0.2) = 1 mm. With equal terms, as above, that divisor is 0, so the
    // report must say the value is not available.
    d.dispAvCo.ta1Mean = -0.2;
    EXPECT_TRUE(disparityReport(d).contains("= 5 pixels (approx. 1 mm)")) << disparityReport(d).toStdString();
}

TEST(DisparityFiles, MosaicOfTheCorrelationMaps) {
    Fluxa_lib::Array4F cc;
    cc.resize(2, 3, 5, 4);
    // The values cycle through seven steps from -0.5 to 6/7 - 0.5, about 0.357. The 120 elements
    // cover the cycle many times, so both extremes are known for the check of the frame value.
    for (std::size_t i = 0; i < cc.data.size(); ++i) cc.data[i] = static_cast<float>(i % 7) / 7.0f - 0.5f;
    const NdArray m = create_CC_image(cc, 2);
    // Two rows of three tiles, each 2 * 2 + 1 = 5 high and 4 wide, make 10 by 12 pixels. With a
    // half width of 3 the tiles count as 7 high, which gives 14 rows.
    ASSERT_EQ(m.shape(), (std::vector<std::int64_t>{10, 12}));
    const auto* p = m.data<std::uint16_t>();
    const double lo = -0.5, hi = 6 / 7.0 - 0.5;
    // Correlation values from -1 to 1 map onto 0 to 65535. The midpoint of the data is about
    // -0.071, which becomes 30426 after the cast drops the fraction.
    const auto mid = static_cast<std::uint16_t>(((lo + hi) / 2 + 1) / 2 * 65535);
    EXPECT_EQ(p[0], mid);                       // frame
    EXPECT_EQ(p[1 * 12 + 1], static_cast<std::uint16_t>((cc(0, 0, 1, 1) + 1.0) / 2 * 65535)); // inside
    // tiles shorter than shown: reported, the mosaic returned as far as filled
    EXPECT_EQ(create_CC_image(cc, 3).shape(), (std::vector<std::int64_t>{14, 12}));
}

// ---------------------------------------------------------------- through the run control

namespace {

// The two steps of a stereo process through the run control: the disparity
// step, then the stereo step on the plane it found.
struct DisparityAndStereoRun {
    StepRunner runner;
    std::unique_ptr<dataTreePar> disp = std::make_unique<dataTreePar>(kDisp);
    std::unique_ptr<dataTreePar> spiv = std::make_unique<dataTreePar>(kSpiv);
    DisparityAndStereoRun() { runner.numMaxProcs = 2; }
    bool startPool() {
        QSignalSpy started(&runner, &StepRunner::parPoolInit);
        runner.launchParPool(2);
        // The wait runs an event loop, so signals from other threads can be delivered, and gives
        // false after 10 seconds without the signal.
        return started.wait(10000);
    }
    bool run(const QList<dataTreePar*>& steps) {
        QSignalSpy ended(&runner, &StepRunner::runEnded);
        // If the runner refuses the steps, the wait is skipped and the call fails at once;
        // otherwise it allows up to three minutes for the run to end.
        return runner.run(steps) && ended.wait(180000);
    }
};

} // namespace

TEST_F(DisparitySteps, DisparityThenStereoStepThroughTheRunControl) {
    DisparityAndStereoRun r;
    ASSERT_TRUE(r.startPool());
    dataTreePar* disp = r.disp.get();
    {
        INPpar inp = sf.input(kDisp);
        const OUTpar out = startOutput(tmp.filePath("d"));
        PROpar_Disp pd(kDisp);
        pd["Nit"] = 2;
        pd["Vect"] = Value::listOf({64, 32, 64, 32});
        pd["SemiWidth_Epipolar"] = 8;
        pd["Threshold"] = 0.1;
        QDir().mkpath(tmp.filePath("d"));
        disp->setProc(&inp, &out, nullptr, nullptr, &pd);
        disp->assignDataName();
        (*disp)["namesPIV"] = Value(std::make_unique<NamesPIV>(kDisp));
    }
    dataTreePar* spiv = r.spiv.get();
    prepareStereo(*spiv, tmp.filePath("s"));
    ASSERT_TRUE(r.run({disp, spiv}));

    EXPECT_EQ((*disp)["flagRun"].toInt(), RunState::finalized) << (*disp)["Log"].toText().toStdString();
    // Through the run control the state of each iteration is stored in the record, unlike in the
    // direct worker runs, where list_pim stays 0. Entry 1 is the second and last iteration.
    EXPECT_EQ((*disp)["list_pim"][1].toInt() & FLAG_FINALIZED[0], FLAG_FINALIZED[0]);
    EXPECT_NEAR((*disp)["OUT_dict"].map().at(QStringLiteral("zconst")).toDouble(), sf.p.plane[0], 0.05);
    EXPECT_NEAR((*disp)["laserConst"][1].toDouble(), sf.p.plane[1], 1e-3);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("d/out/run.clz")));

    EXPECT_EQ((*spiv)["flagRun"].toInt(), RunState::finalized) << (*spiv)["Log"].toText().toStdString();
    EXPECT_EQ((*spiv)["numFinalized"].toInt(), 2);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("s/out/run_1.mat")));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("s/out/run_2.mat")));
    const auto mean = readMat(tmp.filePath("s/out/run.mat"));
    ASSERT_TRUE(mean);
    EXPECT_TRUE(mean->names.contains("W"));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("s/out/run.cfg")));
}

// A disparity step of 0 iterations has no item to finalise: through the run
// control it is done once its set-up has ended cleanly, and stays incomplete
// when the set-up failed.
TEST_F(DisparitySteps, NoIterationIsDoneOnlyAfterACleanSetUp) {
    DisparityAndStereoRun r;
    ASSERT_TRUE(r.startPool());
    const struct {
        const char* name;
        bool emptyRegion;
        int code;
        const char* inLog;
    } cases[] = {
        {"clean set-up", false, RunState::finalized, "There were no errors in the current process!"},
        {"empty common region", true, RunState::stopped, "Error while evaluating common region"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DispRun made;
        makeRecord(made, 0);
        ValueMap& region = made.data["OUT_dict"].map();
        if (c.emptyRegion) region.insert(QStringLiteral("x_max"), Value(region.at(QStringLiteral("x_min"))));
        dataTreePar& disp = *r.disp;
        // The prepared record is copied into the one the runner works on, so both cases use the
        // same pool and the second starts from a fresh record.
        disp = made.data;
        disp.assignDataName();
        ASSERT_EQ(disp["nsteps"].toInt(), 0);
        ASSERT_TRUE(r.run({&disp}));
        const QString log = disp["Log"].toText();
        EXPECT_EQ(disp["flagRun"].toInt(), c.code) << log.toStdString();
        EXPECT_TRUE(log.contains(c.inLog)) << log.toStdString();
        // No iteration ran, so the plane must still be the starting one, 0.4 + 1.0 = 1.4, in both
        // cases.
        EXPECT_DOUBLE_EQ(disp["OUT_dict"].map().at(QStringLiteral("zconst")).toDouble(), sf.p.plane[0] + 1.0);
    }
}

// ---------------------------------------------------------------- on the tab's defaults

TEST_F(DefaultDisparity, SheetsOfAFifthToOneMillimetreAreFound) {
    // The plane found is where the particles' light lies: within 1e-3 of the
    // true slopes once some thousands of particles are seen in each window.
    sf.n = 6;
    for (double thickness : {0.2, 0.4, 0.6, 0.8, 1.0}) {
        SCOPED_TRACE(thickness);
        sf.p.sheetThickness = thickness;
        sf.write();
        const QString out = tmp.filePath(QStringLiteral("t%1").arg(thickness));
        DispRun run;
        makeRecord(run, PROpar_Disp(kDisp), startOutput(out, true));
        runDisparityStep(run);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.errorText.isEmpty()) << run.errorText.toStdString();
        // One item for each of the five default iterations; the text of the last one shows whether
        // the slopes were still being fitted at the end.
        ASSERT_EQ(run.items.size(), 5u);
        const QString& last = std::get<2>(run.items.back());
        EXPECT_FALSE(last.contains("Slopes not fitted")) << last.toStdString();
        expectPlaneFound(run.data);
        EXPECT_TRUE(QFileInfo::exists(out + "/out/run.clz"));
        EXPECT_TRUE(run.data["warnings"][1].toText().isEmpty()) << run.data["warnings"][1].toText().toStdString();
    }
}

TEST_F(DefaultDisparity, StereoStepRunsOnThePlaneOfTheDefaultDisparityStep) {
    sf.p.sheetThickness = 0.6;
    sf.write();
    DisparityAndStereoRun r;
    ASSERT_TRUE(r.startPool());
    prepareDisparity(*r.disp, tmp.filePath("d"), PROpar_Disp(kDisp));
    prepareStereo(*r.spiv, tmp.filePath("s"));
    ASSERT_TRUE(r.run({r.disp.get(), r.spiv.get()}));
    const dataTreePar& disp = *r.disp;
    EXPECT_EQ(disp["flagRun"].toInt(), RunState::finalized) << disp["Log"].toText().toStdString();
    expectPlaneFound(disp);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("d/out/run.clz")));
    EXPECT_FALSE(disp["Log"].toText().contains("Slopes not fitted"));
    EXPECT_EQ((*r.spiv)["flagRun"].toInt(), RunState::finalized) << (*r.spiv)["Log"].toText().toStdString();
    EXPECT_EQ((*r.spiv)["numFinalized"].toInt(), 2);
}

// 384 x 384 images hold one 256 x 256 window: the plane moves along z only,
// and the iteration's text and the step log's warnings say so.
TEST_F(DefaultDisparity, OneWindowLeavesTheSlopesUnfittedAndTheLogSaysSo) {
    sf.p.width = sf.p.height = 384;
    sf.p.sheetThickness = 0.6;
    sf.write();
    DisparityAndStereoRun r;
    ASSERT_TRUE(r.startPool());
    PROpar_Disp pd(kDisp);
    pd["Nit"] = 2;
    prepareDisparity(*r.disp, tmp.filePath("d"), pd);
    ASSERT_TRUE(r.run({r.disp.get()}));
    const dataTreePar& disp = *r.disp;
    const QString log = disp["Log"].toText();
    EXPECT_EQ(disp["flagRun"].toInt(), RunState::finalized) << log.toStdString();
    const QString warning = QStringLiteral(
        "Slopes not fitted: 1 valid window of 1, the slopes need 3 not on one line; the plane was moved along z only.");
    // in each iteration's report, and once per iteration among the warnings
    EXPECT_EQ(log.count(QStringLiteral("   ") + warning + QLatin1Char('\n')), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("WARNINGS"))) << log.toStdString();
    for (int it : {1, 2})
        EXPECT_TRUE(log.contains(QStringLiteral("Iteration %1: ").arg(it) + warning)) << log.toStdString();
    // the slopes stay where they started, the plane moved along z
    const ValueMap& o = disp["OUT_dict"].map();
    // A plane has three unknowns and one window gives one equation, so the x slope must stay at
    // its start of about 0.0475.
    EXPECT_NEAR(o.at(QStringLiteral("xterm")).toDouble(), sf.p.plane[1] + std::tan(M_PI / 180), 1e-6);
    // The tolerance is wider than in expectPlaneFound() because the slope stays about 0.0175 too
    // large: each millimetre between the window's centre and x = 0 shifts the fitted constant by
    // 0.0175 mm.
    EXPECT_NEAR(o.at(QStringLiteral("zconst")).toDouble(), sf.p.plane[0], 0.1);
}
