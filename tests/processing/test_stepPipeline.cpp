// The main road without a user interface: run records built from tab
// records go through the run control, its step workers, the pool and the
// real engine to result files, minimum images and logs.

#include "processing/earlierPairs.h"
#include "processing/stepRunner.h"

#include "FileSizeLimit.h"
#include "PipelineFixture.h"
#include "readText.h"
#include "core/Fluxa_pypacks.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/plt_util.h"
#include "core/testSeams.h"
#include "processing/pivParFor.h"
#include "processing/resultWriters.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace pipeline_test;

namespace {

constexpr int kPairs = 6;

// Resolution, time delay and result type of the Output tab.
struct OutputUnits {
    double xres = 1, pixAR = 1, dt = 1000;
    int outType = 0;
};

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        pairs = writePairs(imgFolder(), kPairs);
        runner = std::make_unique<StepRunner>();
        runner->numMaxProcs = 2;
        QSignalSpy started(runner.get(), &StepRunner::parPoolInit);
        runner->launchParPool(2);
        ASSERT_TRUE(started.wait(10000));
        QObject::connect(runner.get(), &StepRunner::itemHandled, runner.get(),
                         [this](int step, int index, int status, const Value&) {
                             if (status & FLAG_PROC[0]) ++processed[{step, index}];
                         });
    }
    void TearDown() override {
        testSeams::pairTaskStart = {};
        FlagStopWorkers.store(0);
    }

    QString imgFolder() const { return tmp.filePath("img"); }
    QString root(const QString& out) const { return tmp.filePath(out + "/out/run"); }

    // The output path must exist; the run creates the subfolder.
    std::unique_ptr<dataTreePar> pivStep(const QString& out, bool withMin = false,
                                         const QStringList& missing = {}, OutputUnits units = {}) {
        QDir().mkpath(tmp.filePath(out));
        auto d = std::make_unique<dataTreePar>(kPiv);
        INPpar inp = inputRecord(kPiv, imgFolder(), kPairs, missing);
        if (withMin) {
            inp["FlagMIN"] = true;
            inp["imListMin"] = Value::listOf(
                {Value::listOf({minImageFileName(root(out), 0, 0), minImageFileName(root(out), 0, 1)})});
        }
        OUTpar outRec = outputRecord(kPiv, tmp.filePath(out), 128, units.outType);
        outRec["xres"] = units.xres;
        outRec["pixAR"] = units.pixAR;
        outRec["dt"] = units.dt;
        const PROpar pro = processRecord();
        prepareRunRecord(*d, &inp, &outRec, &pro);
        return d;
    }
    std::unique_ptr<dataTreePar> minStep(const QString& out, double sogliaNoise = 5) {
        QDir().mkpath(tmp.filePath(out));
        auto d = std::make_unique<dataTreePar>(kMin);
        const INPpar inp = inputRecord(kMin, imgFolder(), kPairs);
        const OUTpar outRec = outputRecord(kMin, tmp.filePath(out));
        PROpar_Min pro(kMin);
        pro["SogliaNoise"] = sogliaNoise;
        prepareRunRecord(*d, &inp, &outRec, nullptr, &pro);
        return d;
    }

    // Runs the queue to its end.
    void runQueue(const QList<dataTreePar*>& queue) {
        QSignalSpy ended(runner.get(), &StepRunner::runEnded);
        ASSERT_TRUE(runner->run(queue));
        // A queue whose every step is refused at its start has ended already.
        ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
        EXPECT_EQ(runner->FlagRun(), RunControl::idle);
    }

    QTemporaryDir tmp;
    std::vector<synthpiv::Pair> pairs;
    std::unique_ptr<StepRunner> runner;
    std::map<std::pair<int, int>, int> processed; // (queue position, item) -> times it was processed
};

// Element-wise mean of one variable over pair files.
std::vector<double> averageOf(const std::vector<MatFile>& files, const QString& name) {
    std::vector<double> sum(files.front()[name].data.size(), 0.0);
    for (const MatFile& f : files)
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += f[name].data[k];
    for (double& s : sum)
        s /= static_cast<double>(files.size());
    return sum;
}

void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tol, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_NEAR(a[k], b[k], tol) << what << " element " << k;
}

// Every variable of MAT-file b equals a's within tol.
void expectSameMat(const QString& a, const QString& b, double tol) {
    const auto fa = readMat(a), fb = readMat(b);
    ASSERT_TRUE(fa && fb) << a.toStdString() << " " << b.toStdString();
    EXPECT_EQ(fb->names, fa->names);
    for (const QString& name : fa->names)
        expectNear((*fb)[name].data, (*fa)[name].data, tol, qPrintable(b + ": " + name));
}

std::vector<MatFile> pairFiles(const QString& root, const std::vector<int>& numbers) {
    std::vector<MatFile> out;
    for (int n : numbers) {
        auto f = readMat(root + QStringLiteral("_%1.mat").arg(n));
        EXPECT_TRUE(f) << n;
        if (f) out.push_back(std::move(*f));
    }
    return out;
}

TEST_F(Pipeline, MinimumThenPivEndToEnd) {
    auto minRec = minStep("run");
    auto pivRec = pivStep("run", true);
    runQueue({minRec.get(), pivRec.get()});
    const QString r = root("run");

    // Minimum step: the pixel-wise minimum of every image (both frames
    // pooled for a single laser), at 16 bits.
    EXPECT_EQ((*minRec)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ((*minRec)["numFinalized"].toInt(), kPairs);
    EXPECT_TRUE(minRec->compMin().FlagMean());
    for (int f = 0; f < 2; ++f) {
        const NdArray m = readImage(minImageFileName(r, 0, f));
        ASSERT_EQ(m.dtype(), NdArray::DType::UInt16);
        for (std::size_t px = 0; px < m.size(); px += 97) {
            double expected = 1e9;
            for (const auto& p : pairs)
                expected = std::min({expected, double(p.a.data[px]), double(p.b.data[px])});
            ASSERT_EQ(m.at(px), expected) << px;
        }
    }

    // PIV step: every pair finalised, files named and shaped as the schema says.
    EXPECT_EQ((*pivRec)["flagRun"].toInt(), RunState::finalized);
    EXPECT_TRUE((*pivRec)["FlagFinished"].toBool());
    EXPECT_EQ((*pivRec)["numFinalized"].toInt(), kPairs);
    for (int i = 0; i < kPairs; ++i)
        EXPECT_EQ((*pivRec)["list_pim"][i].toInt(), 65550) << i;
    const std::vector<MatFile> files = pairFiles(r, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].names, (QStringList{"x", "y", "U", "V", "CC", "Info", "SN"}));
    const auto mean = readMat(r + ".mat");
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->names, (QStringList{"x", "y", "U", "V", "uu", "vv", "uv", "CC", "Info", "SN"}));
    const auto shape = files[0]["U"].shape;
    EXPECT_GT(shape[0], 2);
    EXPECT_GT(shape[1], 2);
    for (const QString& n : mean->names)
        EXPECT_EQ((*mean)[n].shape, shape) << n.toStdString();
    // Rows along y: x grows along a row, y down a column.
    EXPECT_LT(files[0]["x"].at(0, 0), files[0]["x"].at(0, 1));
    EXPECT_EQ(files[0]["x"].at(0, 0), files[0]["x"].at(1, 0));
    EXPECT_NE(files[0]["y"].at(0, 0), files[0]["y"].at(1, 0));

    // The mean is the average of the pair fields, its stresses their variance.
    const std::vector<double> U = averageOf(files, "U"), V = averageOf(files, "V");
    expectNear((*mean)["U"].data, U, 1e-9, "U");
    expectNear((*mean)["V"].data, V, 1e-9, "V");
    std::vector<double> uu(U.size(), 0.0);
    for (const MatFile& f : files)
        for (std::size_t k = 0; k < uu.size(); ++k)
            uu[k] += f["U"].data[k] * f["U"].data[k] / files.size();
    for (std::size_t k = 0; k < uu.size(); ++k)
        uu[k] -= U[k] * U[k];
    expectNear((*mean)["uu"].data, uu, 1e-9, "uu");

    // The measured displacement is the true one.
    std::vector<double> u = U, v = V;
    std::nth_element(u.begin(), u.begin() + u.size() / 2, u.end());
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    EXPECT_NEAR(u[u.size() / 2], kU, 0.05);
    EXPECT_NEAR(v[v.size() / 2], kV, 0.05);

    // Logs and configuration file.
    const QString pivLog = readText(r + ".fluxa_piv.log");
    EXPECT_TRUE(pivLog.contains((*pivRec)["name_proc"].toText()));
    EXPECT_TRUE(pivLog.contains("img_5a.tif-img_5b.tif"));
    EXPECT_TRUE(readText(r + ".fluxa_min.log").contains((*minRec)["name_proc"].toText()));
    const QString history = readText(r + ".log");
    EXPECT_TRUE(history.contains((*minRec)["name_proc"].toText()) &&
                history.contains((*pivRec)["name_proc"].toText()));
    EXPECT_TRUE(QFileInfo::exists(r + ".cfg"));
    EXPECT_EQ(processed.size(), 2u * kPairs);
    for (const auto& [item, times] : processed)
        EXPECT_EQ(times, 1) << item.first << " " << item.second;
}

// A result file of either type as its variables, each row by row.
std::map<QString, std::vector<double>> readFields(const QString& file) {
    std::map<QString, std::vector<double>> out;
    if (file.endsWith(".mat")) {
        const auto m = readMat(file);
        EXPECT_TRUE(m) << file.toStdString();
        if (m)
            for (const QString& n : m->names) out[n] = (*m)[n].data;
        return out;
    }
    const PltField f = readPlt(file);
    const std::size_t cells = std::size_t(f.data.shape()[0] * f.data.shape()[1]), n = std::size_t(f.varNames.size());
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t c = 0; c < cells; ++c) out[f.varNames[qsizetype(k)]].push_back(f.data.at(c * n + k));
    return out;
}

TEST_F(Pipeline, PlanarResultsInTheUnitsOfTheOutputTab) {
    struct Case {
        const char* out;
        double xres, pixAR, dt;
        bool pixels; // xres 0: results stay in pixels
    };
    const Case cases[] = {
        {"res1", 1, 1, 1000, false}, {"res20", 20, 1, 100, false}, {"res10ar2", 10, 2, 50, false}, {"res0", 0, 1, 1000, true}};
    const char* exts[] = {".mat", ".plt"};
    std::vector<std::unique_ptr<dataTreePar>> steps;
    QList<dataTreePar*> queue;
    for (const Case& c : cases)
        for (int t = 0; t < 2; ++t) {
            steps.push_back(pivStep(c.out + QString(exts[t]).mid(1), false, {}, {c.xres, c.pixAR, c.dt, t}));
            queue << steps.back().get();
        }
    // What the live plot is handed, per step and pair.
    std::map<std::pair<int, int>, Value> live;
    QObject::connect(runner.get(), &StepRunner::itemHandled, runner.get(),
                     [&](int step, int index, int status, const Value& fieldData) {
                         if ((status & FLAG_FINALIZED[0]) && fieldData.isList() && fieldData.size() > 0)
                             live[{step, index}] = fieldData;
                     });
    runQueue(queue);

    // The engine gives the same pixels whatever the units: the step in
    // pixels per pair (a scale of 1) is the reference.
    const QString pixelRoot = root("res0mat");
    const auto pixelPair = readFields(pixelRoot + "_1.mat"), pixelMean = readFields(pixelRoot + ".mat");
    const QStringList pairNames{"x", "y", "U", "V", "CC", "Info", "SN"};
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Case& c = cases[s / 2];
        const QString ext = exts[s % 2], r = root(c.out + ext.mid(1));
        SCOPED_TRACE(r.toStdString());
        // Tecplot files hold single precision.
        const double tol = s % 2 ? 1e-6 : 1e-9;
        ASSERT_EQ((*steps[s])["flagRun"].toInt(), RunState::finalized);
        const double sx = c.pixels ? 1 : 1 / c.xres, sy = c.pixels ? 1 : 1 / (c.xres * c.pixAR);
        const double su = c.pixels ? 1 : 1000 / (c.xres * c.dt), sv = c.pixels ? 1 : su / c.pixAR;
        const std::map<QString, double> scale{{"x", sx},       {"y", sy},       {"U", su},      {"V", sv},
                                              {"uu", su * su}, {"vv", sv * sv}, {"uv", su * sv}};
        const auto expectScaled = [&](const std::map<QString, std::vector<double>>& got,
                                      const std::map<QString, std::vector<double>>& px, const char* what) {
            for (const auto& [name, values] : px) {
                ASSERT_TRUE(got.count(name)) << what << " " << name.toStdString();
                const double f = scale.count(name) ? scale.at(name) : 1.0;
                const std::vector<double>& g = got.at(name);
                ASSERT_EQ(g.size(), values.size()) << what << " " << name.toStdString();
                for (std::size_t k = 0; k < g.size(); ++k)
                    ASSERT_NEAR(g[k], values[k] * f, tol * (1 + std::abs(values[k] * f)))
                        << what << " " << name.toStdString() << " element " << k;
            }
        };
        expectScaled(readFields(r + "_1" + ext), pixelPair, "pair 1");
        const auto mean = readFields(r + ext);
        expectScaled(mean, pixelMean, "mean");

        // The known displacement in the units of the tab.
        std::vector<double> u = mean.at("U"), v = mean.at("V");
        std::nth_element(u.begin(), u.begin() + u.size() / 2, u.end());
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        EXPECT_NEAR(u[u.size() / 2], kU * su, 0.05 * su);
        EXPECT_NEAR(v[v.size() / 2], kV * sv, 0.05 * sv);

        // The live plot shows the numbers of the pair's file.
        const auto shown = std::find_if(live.begin(), live.end(), [&](const auto& e) { return e.first.first == int(s); });
        ASSERT_NE(shown, live.end());
        const auto file = readFields(r + QStringLiteral("_%1").arg(shown->first.second + 1) + ext);
        for (qsizetype k = 0; k < pairNames.size(); ++k) {
            const NdArray& a = shown->second[std::size_t(k)].array();
            const std::vector<double>& f = file.at(pairNames[k]);
            ASSERT_EQ(a.size(), f.size());
            for (std::size_t e = 0; e < f.size(); ++e)
                ASSERT_NEAR(a.at(e), f[e], tol * (1 + std::abs(f[e]))) << pairNames[k].toStdString() << " " << e;
        }

        // A step left in pixels says so, once.
        const QString log = readText(r + ".fluxa_piv.log");
        EXPECT_EQ(log.count("results are written in pixels"), c.pixels ? 1 : 0);
    }
}

TEST_F(Pipeline, PauseAndResumeGiveTheFilesOfAnUninterruptedRun) {
    auto reference = pivStep("ref");
    runQueue({reference.get()});
    processed.clear();

    // Pairs from 3 on wait for the stop, so the pause always comes after
    // exactly three pairs.
    testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
        if (i >= 3) waitForExit(20);
    };
    auto rec = pivStep("paused");
    int finalised = 0;
    QObject::connect(runner.get(), &StepRunner::itemHandled, runner.get(),
                     [&](int, int, int status, const Value&) {
                         if ((status & FLAG_FINALIZED[0]) && ++finalised == 3)
                             runner->button_run_pause_action();
                     });
    runQueue({rec.get()});
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::stopped);
    EXPECT_FALSE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["numFinalized"].toInt(), 3);
    EXPECT_EQ(rec->mediaPIV().cont(), 3);
    // The mean written at the pause is the mean of the three pairs done.
    const auto early = readMat(root("paused") + ".mat");
    ASSERT_TRUE(early);
    expectNear((*early)["U"].data, averageOf(pairFiles(root("paused"), {1, 2, 3}), "U"), 1e-9,
               "mean at the pause");
    EXPECT_FALSE(QFileInfo::exists(root("paused") + "_4.mat"));

    testSeams::pairTaskStart = {};
    runQueue({rec.get()});
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::finalized);
    EXPECT_TRUE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["numFinalized"].toInt(), kPairs);
    for (int i = 0; i < kPairs; ++i)
        EXPECT_EQ((processed[{0, i}]), 1) << "pair " << i;

    for (int n = 1; n <= kPairs; ++n)
        expectSameMat(root("ref") + QStringLiteral("_%1.mat").arg(n),
                      root("paused") + QStringLiteral("_%1.mat").arg(n), 0);
    expectSameMat(root("ref") + ".mat", root("paused") + ".mat", 1e-9);
}

// Planar steps paused and continued at units other than the defaults, by
// this version or an earlier one.
class EarlierVersion : public Pipeline {
protected:
    // A planar step of `units` run until three pairs are finalised, then paused.
    std::unique_ptr<dataTreePar> pausedAfterThreePairs(const QString& out, const OutputUnits& units) {
        testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
            if (i >= 3) waitForExit(20);
        };
        auto paused = pivStep(out, false, {}, units);
        int finalised = 0;
        const auto pause = QObject::connect(runner.get(), &StepRunner::itemHandled, runner.get(),
                                            [&](int, int, int status, const Value&) {
                                                if ((status & FLAG_FINALIZED[0]) && ++finalised == 3)
                                                    runner->button_run_pause_action();
                                            });
        runQueue({paused.get()});
        QObject::disconnect(pause);
        testSeams::pairTaskStart = {};
        EXPECT_EQ((*paused)["numFinalized"].toInt(), 3);
        return paused;
    }
    // A planar step of `units` paused after three pairs by an earlier
    // version, which wrote its pair files in pixels and pixels per pair
    // whatever the Output tab said, as this version reads its process file
    // back. Its reference run, uninterrupted, writes at `ref`.
    std::unique_ptr<dataTreePar> pausedByAnEarlierVersion(const QString& ref, const QString& out,
                                                          const OutputUnits& units) {
        auto reference = pivStep(ref, false, {}, units);
        runQueue({reference.get()});
        EXPECT_EQ((*reference)["flagRun"].toInt(), RunState::finalized);

        auto paused = pausedAfterThreePairs(out, {1, 1, 1000, units.outType});
        // Its record as that version kept it: the Output tab's resolution
        // and time delay, and no word of the units of its pair files.
        ValueMap& outDict = (*paused)["OUT_dict"].map();
        outDict.insert(QStringLiteral("xres"), units.xres);
        outDict.insert(QStringLiteral("pixAR"), units.pixAR);
        outDict.insert(QStringLiteral("dt"), units.dt);
        const QString file = tmp.filePath(out + ".fluxa_piv_proc");
        saveList(Value::listOf({Value(paused->duplicate())}), file);
        {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(f.readAll());
            f.close();
            text.remove(QRegularExpression(QStringLiteral(",\\s*\"pairsInResultUnits\"(\\s*:\\s*\\w+)?")));
            EXPECT_FALSE(text.contains("pairsInResultUnits"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        const LoadedList loaded = loadList(file);
        EXPECT_TRUE(loaded.list && loaded.error.isEmpty()) << loaded.error.toStdString();
        if (!loaded.list) return nullptr;
        std::unique_ptr<TABpar> read = (*loaded.list)[0].record().duplicate();
        if (!dynamic_cast<dataTreePar*>(read.get())) return nullptr;
        return std::unique_ptr<dataTreePar>(static_cast<dataTreePar*>(read.release()));
    }
    // Every pair file and the mean at `out` are those of the run at `ref`.
    void expectTheFilesOf(const QString& ref, const QString& out, const QString& ext) {
        // Tecplot files hold single precision.
        const double tol = ext == QLatin1String(".plt") ? 1e-6 : 0;
        for (int n = 1; n <= kPairs; ++n) {
            SCOPED_TRACE("pair " + std::to_string(n));
            const auto want = readFields(root(ref) + QStringLiteral("_%1").arg(n) + ext);
            const auto got = readFields(root(out) + QStringLiteral("_%1").arg(n) + ext);
            ASSERT_EQ(got.size(), want.size());
            for (const auto& [name, values] : want)
                for (std::size_t k = 0; k < values.size(); ++k)
                    ASSERT_NEAR(got.at(name)[k], values[k], tol * (1 + std::abs(values[k])))
                        << name.toStdString() << " element " << k;
        }
        const auto want = readFields(root(ref) + ext), got = readFields(root(out) + ext);
        for (const auto& [name, values] : want)
            for (std::size_t k = 0; k < values.size(); ++k)
                ASSERT_NEAR(got.at(name)[k], values[k], 1e-6 * (1 + std::abs(values[k])))
                    << "mean " << name.toStdString() << " element " << k;
    }
};

// Continued now, every pair file of the step ends in the units of its mean
// (mm and m/s), as an uninterrupted run writes them, and the step's log
// says so once.
TEST_F(EarlierVersion, APausedRunContinuesInTheUnitsOfItsMean) {
    const char* exts[] = {".mat", ".plt"};
    // `crashed`: the program converted the pair files and was killed before
    // the step's store, so the record still asks for the conversion.
    for (int t = 0; t < 2; ++t)
    for (bool crashed : {false, true}) {
        const QString ext = exts[t];
        SCOPED_TRACE(ext.toStdString() + (crashed ? " after a crash" : ""));
        const QString out = (crashed ? "crashed" : "old") + ext.mid(1);
        auto earlier = pausedByAnEarlierVersion("ref" + ext.mid(1), out, {20, 2, 100, t});
        ASSERT_TRUE(earlier);

        if (crashed) {
            ASSERT_TRUE(convertEarlierPairs(*earlier, {}).failed.isEmpty());
        }

        runQueue({earlier.get()});
        ASSERT_EQ((*earlier)["flagRun"].toInt(), RunState::finalized) << (*earlier)["Log"].toText().toStdString();
        expectTheFilesOf("ref" + ext.mid(1), out, ext);
        const QString log = readText(root(out) + ".fluxa_piv.log");
        EXPECT_EQ(log.count("by an earlier version"), 1) << log.toStdString();
    }
}

// Whatever the times of the pair files and of the store say, each earlier
// pair file is converted once: a copy of the folder that gave the files new
// times, a store time ahead of the clock, a program killed after some files.
TEST_F(EarlierVersion, EachEarlierPairFileIsConvertedOnceWhateverItsTime) {
    const struct {
        const char* what;
        double filesAfterTheStore; // seconds; 0: the times the run left
        double storeAhead;         // seconds the store time is ahead of the clock
        int killedAfter;           // files converted before a kill; -1: none
    } cases[] = {
        {"copied without its times", 3600, 0, -1},
        {"store time ahead of the clock, killed after two files", 0, 86400, 2},
        {"copied without its times, killed after one file", 3600, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = QStringLiteral("case%1").arg(++n);
        auto earlier = pausedByAnEarlierVersion("ref" + out, out, {20, 2, 100, 0});
        ASSERT_TRUE(earlier);
        const double storedAt = (*earlier)["storeTime"].toDouble();
        if (c.storeAhead > 0) (*earlier)["storeTime"] = storedAt + c.storeAhead;
        if (c.filesAfterTheStore > 0)
            for (int k = 1; k <= 3; ++k) {
                QFile f(root(out) + QStringLiteral("_%1.mat").arg(k));
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.setFileTime(
                    QDateTime::fromMSecsSinceEpoch(qint64((storedAt + c.filesAfterTheStore) * 1000)),
                    QFileDevice::FileModificationTime));
            }
        if (c.killedAfter >= 0) {
            // The program killed between two files: those before are
            // converted, the record is still the one read.
            dataTreePar killed(kPiv);
            killed.copyfrom(earlier.get());
            Value& pims = killed["list_pim"];
            for (std::size_t k = std::size_t(c.killedAfter); k < pims.size(); ++k) pims[k] = 0;
            killed["numFinalized"] = c.killedAfter;
            ASSERT_TRUE(convertEarlierPairs(killed, {}).failed.isEmpty());
        }
        runQueue({earlier.get()});
        ASSERT_EQ((*earlier)["flagRun"].toInt(), RunState::finalized) << (*earlier)["Log"].toText().toStdString();
        expectTheFilesOf("ref" + out, out, ".mat");
    }
}

// A pause is taken between two files of the conversion: pressed as the
// step starts, the conversion ends at the next file, no pair is computed and
// the step stays as it was; Run goes on and converts each file once.
// Stopped after some files, a conversion goes on with the others.
TEST_F(EarlierVersion, APauseDuringTheConversionIsTakenBetweenTwoFiles) {
    auto earlier = pausedByAnEarlierVersion("ref", "old", {20, 2, 100, 0});
    ASSERT_TRUE(earlier);
    const auto pairBytes = [this](int n) {
        QFile f(root("old") + QStringLiteral("_%1.mat").arg(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    std::map<int, QByteArray> before;
    for (int n = 1; n <= 3; ++n) before[n] = pairBytes(n);
    processed.clear();
    QSignalSpy ended(runner.get(), &StepRunner::runEnded);
    ASSERT_TRUE(runner->run({earlier.get()}));
    runner->button_run_pause_action();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    EXPECT_TRUE(processed.empty()) << processed.size() << " pairs computed";
    EXPECT_EQ((*earlier)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ((*earlier)["numFinalized"].toInt(), 3);
    EXPECT_FALSE((*earlier)["pairsInResultUnits"].toBool());
    EXPECT_TRUE((*earlier)["Log"].toText().contains("The run was paused while the pair files of an earlier version"))
        << (*earlier)["Log"].toText().toStdString();
    // The pause reaches the worker within its first file at most.
    EXPECT_TRUE(pairBytes(2) == before[2] && pairBytes(3) == before[3]) << "the conversion went on after the pause";

    // Stopped after one file, then taken again: the others only.
    int asked = 0;
    std::vector<std::pair<int, int>> told;
    const EarlierPairsConversion first =
        convertEarlierPairs(*earlier, [&](int done, int total) { told.emplace_back(done, total); },
                            [&] { return ++asked > 1; });
    EXPECT_FALSE(first.complete);
    EXPECT_TRUE(first.failed.isEmpty());
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 3}}));

    runQueue({earlier.get()});
    ASSERT_EQ((*earlier)["flagRun"].toInt(), RunState::finalized) << (*earlier)["Log"].toText().toStdString();
    EXPECT_TRUE((*earlier)["pairsInResultUnits"].toBool());
    expectTheFilesOf("ref", "old", ".mat");
}

// A conversion tells the window of its first file, of each further
// hundredth of its files and of its last: some hundred words at most,
// however many files, so that the window's events are never flooded.
TEST(EarlierPairsProgress, TheWindowHearsOfTheFirstFileEachHundredthAndTheLast) {
    const struct {
        int total, told;
    } cases[] = {{1, 1}, {3, 3}, {100, 100}, {250, 101}, {100000, 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " files");
        std::vector<int> told;
        for (int done = 1; done <= c.total; ++done)
            if (conversionProgressTold(done, c.total)) told.push_back(done);
        ASSERT_EQ(int(told.size()), c.told);
        EXPECT_EQ(told.front(), 1);
        EXPECT_EQ(told.back(), c.total);
    }
}

// A step of this version paused at units other than the defaults, its
// record written and read back as a store leaves it, and resumed: each pair
// file is scaled once, as an uninterrupted run writes it.
TEST_F(EarlierVersion, APauseAndResumeAtOtherUnitsScalesEachPairOnce) {
    const OutputUnits units{20, 2, 100, 0};
    auto reference = pivStep("ref", false, {}, units);
    runQueue({reference.get()});
    ASSERT_EQ((*reference)["flagRun"].toInt(), RunState::finalized);

    auto paused = pausedAfterThreePairs("paused", units);
    ASSERT_EQ((*paused)["numFinalized"].toInt(), 3);
    const QString file = tmp.filePath("paused.fluxa_piv_proc");
    saveList(Value::listOf({Value(paused->duplicate())}), file);
    const LoadedList loaded = loadList(file);
    ASSERT_TRUE(loaded.list && loaded.error.isEmpty()) << loaded.error.toStdString();
    std::unique_ptr<TABpar> read = (*loaded.list)[0].record().duplicate();
    auto* resumed = dynamic_cast<dataTreePar*>(read.get());
    ASSERT_TRUE(resumed);
    runQueue({resumed});
    ASSERT_EQ((*resumed)["flagRun"].toInt(), RunState::finalized) << (*resumed)["Log"].toText().toStdString();
    expectTheFilesOf("ref", "paused", ".mat");
}

TEST_F(Pipeline, TimeStatisticsStartAtTheFirstRunAndGrowOnResume) {
    auto rec = pivStep("run");
    (*rec)["procTime"] = 1000.0; // what a record copied from a finished step may carry
    (*rec)["eta"] = 50.0;
    runQueue({rec.get()});
    ASSERT_EQ((*rec)["flagRun"].toInt(), 2);
    EXPECT_GE((*rec)["procTime"].toDouble(), 0.0);
    EXPECT_LT((*rec)["procTime"].toDouble(), 1000.0) << "reset at the first start";
    EXPECT_EQ((*rec)["eta"].toDouble(), 0.0);

    (*rec)["procTime"] = 500.0; // earlier running periods
    runQueue({rec.get()});
    EXPECT_GE((*rec)["procTime"].toDouble(), 500.0) << "a resumed step keeps its earlier time";
}

TEST_F(Pipeline, PausePressedAsTheStepStartsIsKept) {
    // Every pair waits for the stop: only a kept pause ends the step soon.
    testSeams::pairTaskStart = [](int, const testSeams::WaitForExit& waitForExit) { waitForExit(20); };
    auto rec = pivStep("run");
    QSignalSpy ended(runner.get(), &StepRunner::runEnded);
    ASSERT_TRUE(runner->run({rec.get()}));
    runner->button_run_pause_action();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ((*rec)["numFinalized"].toInt(), 0);
    EXPECT_FALSE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::stopped);
    EXPECT_TRUE(processed.empty());
}

TEST_F(Pipeline, MissingAndUnreadableImagesFailAloneOthersSucceed) {
    QFile f(QDir(imgFolder()).filePath("img_2a.tif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("this is no TIFF");
    f.close();
    auto rec = pivStep("run", false, {"img_1b.tif"});
    runQueue({rec.get()});
    const int expected[] = {65550, 1, 1, 65550, 65550, 65550};
    for (int i = 0; i < kPairs; ++i)
        EXPECT_EQ((*rec)["list_pim"][i].toInt(), expected[i]) << i;
    EXPECT_TRUE((*rec)["list_print"][1].toText().contains("img_1b.tif:\nThe image file is missing!"));
    EXPECT_TRUE((*rec)["list_print"][2].toText().contains("Error while reading the image img_2a.tif:\n"));
    EXPECT_TRUE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::stopped); // not every pair counted
    EXPECT_EQ((*rec)["numFinalized"].toInt(), 4);
    EXPECT_EQ(rec->mediaPIV().cont(), 4);
    EXPECT_TRUE((*rec)["Log"].toText().contains("The image file is missing!"));
    const auto mean = readMat(root("run") + ".mat");
    ASSERT_TRUE(mean);
    expectNear((*mean)["U"].data, averageOf(pairFiles(root("run"), {1, 4, 5, 6}), "U"), 1e-9,
               "mean of the good pairs");
}

// A pair whose log entry would overrun its share of the log (a missing
// image named at great length: its name twice and the error) keeps of its
// long lines their start and their end, in its text and in the run's log,
// and says how much is left out: the error's cause stays; the other pairs
// keep theirs whole.
TEST_F(Pipeline, ALongLogEntryOfAPairIsKeptWithinItsShareOfTheLog) {
    const QString longName = QString(1200, QLatin1Char('n')) + QStringLiteral("b.tif");
    QDir().mkpath(tmp.filePath("run"));
    dataTreePar rec(kPiv);
    INPpar inp = inputRecord(kPiv, imgFolder(), kPairs, {frameName(1, 1)});
    inp["imList"][0][1][1] = longName;
    const OUTpar out = outputRecord(kPiv, tmp.filePath("run"));
    const PROpar pro = processRecord();
    prepareRunRecord(rec, &inp, &out, &pro);
    runQueue({&rec});
    const QString entry = rec["list_print"][1].toText();
    EXPECT_TRUE(entry.startsWith(frameName(1, 0) + "-" + longName.left(100))) << entry.left(100).toStdString();
    EXPECT_EQ(entry.count(QStringLiteral(" characters not kept) ... ")), 2) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith("nnnnb.tif:\nThe image file is missing!\n")) << entry.right(100).toStdString();
    EXPECT_LE(writtenTextBytes(entry + "\n"), recordSchema::kMaxItemLogBytes);
    // The error report indents the entry's lines.
    EXPECT_TRUE(rec["Log"].toText().contains(entry.chopped(1).replace("\n", "\n   ")));
    EXPECT_FALSE(rec["Log"].toText().contains("the image " + longName));
    EXPECT_EQ(rec["list_pim"][1].toInt(), FLAG_READ_ERR[0]);
    for (int i : {0, 2}) {
        EXPECT_TRUE(rec["list_print"][i].toText().contains("\nIt    IW")) << i;
        EXPECT_FALSE(rec["list_print"][i].toText().contains("not kept")) << i;
    }
}

// The run record keeps a text per pair for as long as the step lives: each
// is held at its own length, never with the room the worker grew it in nor
// in the worker's buffer, which goes with the worker's result.
TEST_F(Pipeline, EachPairsTextIsKeptAtItsOwnLength) {
    auto rec = pivStep("run");
    runQueue({rec.get()});
    const Value& prints = (*rec)["list_print"];
    ASSERT_EQ(prints.size(), std::size_t(kPairs));
    for (std::size_t i = 0; i < prints.size(); ++i) {
        const QString& text = prints[i].toText();
        EXPECT_TRUE(text.contains("\nIt    IW")) << i;
        EXPECT_EQ(text.capacity(), text.size()) << "pair " << i;
    }
}

// A step at `process`, `step` of project 0 (the run tells processes apart by address).
void placeAt(dataTreePar& d, int process, int step) { d["ind"] = Value::listOf({0, 0, process, step, 0}); }

TEST_F(Pipeline, OutputFolderThatCannotBeMadeSkipsTheStepAndTheRestOfItsProcess) {
    auto minRec = minStep("blocked");
    auto pivRec = pivStep("blocked", true);
    auto other = pivStep("other");
    placeAt(*minRec, 0, 0);
    placeAt(*pivRec, 0, 1);
    placeAt(*other, 1, 0);
    QDir(tmp.filePath("blocked")).removeRecursively();
    QFile blocker(tmp.filePath("blocked")); // the output folder blocked/out/ lies under a plain file
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QList<std::tuple<int, int, QString>> skipped;
    QObject::connect(runner.get(), &StepRunner::stepSkipped, runner.get(),
                     [&](int pos, int code, const QString& why) { skipped << std::tuple{pos, code, why}; });
    runQueue({minRec.get(), pivRec.get(), other.get()});
    // Never run: no pair touched, the error in its log, back to "not run".
    const QString warnings = (*minRec)["warnings"][0].toText();
    EXPECT_TRUE(warnings.contains("CRITICAL ERROR"));
    EXPECT_TRUE(warnings.contains("It was not possible to make the directory")) << warnings.toStdString();
    EXPECT_TRUE((*minRec)["Log"].toText().contains("It was not possible to make the directory"));
    EXPECT_EQ((*minRec)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ((*minRec)["numFinalized"].toInt(), 0);
    // The PIV step would have used the missing minimum: not run, with the reason.
    EXPECT_EQ((*pivRec)["flagRun"].toInt(), RunState::notRun);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(std::get<0>(skipped[0]), 1);
    EXPECT_EQ(std::get<1>(skipped[0]), RunState::notRun);
    EXPECT_TRUE(std::get<2>(skipped[0]).contains("critical error"));
    // Another process goes on.
    EXPECT_EQ((*other)["flagRun"].toInt(), RunState::finalized);
    for (const auto& [item, times] : processed) EXPECT_EQ(item.first, 2);
}

TEST_F(Pipeline, ACriticalErrorStopsTheLaterStepsOfItsProcessOnly) {
    auto bad = pivStep("bad", true); // no minimum images: the step ends with an error
    auto later = pivStep("later");
    auto other = pivStep("other");
    placeAt(*bad, 3, 1);
    placeAt(*later, 3, 2);
    placeAt(*other, 4, 1);
    (*later)["flagRun"] = RunState::stopped; // paused in an earlier run
    runQueue({bad.get(), later.get(), other.get()});
    EXPECT_TRUE((*bad)["warnings"][0].toText().contains("CRITICAL ERROR"));
    EXPECT_EQ((*later)["flagRun"].toInt(), RunState::stopped) << "back to its state before the run";
    EXPECT_EQ((*later)["numFinalized"].toInt(), 0);
    EXPECT_EQ((*other)["flagRun"].toInt(), RunState::finalized);
}

TEST_F(Pipeline, AClosedPoolEndsTheStepWithAnErrorAndTheRunEnds) {
    auto [pool, mul] = initParForAsync(2);
    std::shared_ptr<ParForPool> closed = std::move(pool);
    closed->closeParPool();
    runner->usePool(closed, std::shared_ptr<ParForMul>(std::move(mul)));
    auto rec = pivStep("run");
    runQueue({rec.get()});
    EXPECT_TRUE((*rec)["warnings"][0].toText().contains("CRITICAL ERROR"));
    EXPECT_TRUE((*rec)["warnings"][0].toText().contains("The worker pool is not running"))
        << (*rec)["warnings"][0].toText().toStdString();
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::stopped);
}

TEST_F(Pipeline, AWorkerThatDoesNotAnswerThePauseIsGivenUp) {
    // Pair 2 ignores the stop until the test lets it go.
    std::atomic<bool> release{false};
    testSeams::pairTaskStart = [&](int i, const testSeams::WaitForExit& waitForExit) {
        if (i == 2)
            while (!release) QThread::msleep(5);
        else if (i > 2)
            waitForExit(20);
    };
    runner->stopLimit = 0.3;
    runner->numMaxProcs = 1;
    auto rec = pivStep("run");
    auto other = pivStep("other");
    placeAt(*rec, 0, 0);
    placeAt(*other, 1, 0);
    int finalised = 0;
    QObject::connect(runner.get(), &StepRunner::itemHandled, runner.get(), [&](int, int, int status, const Value&) {
        if ((status & FLAG_FINALIZED[0]) && ++finalised == 2) runner->button_run_pause_action();
    });
    QSignalSpy ended(runner.get(), &StepRunner::runEnded);
    ASSERT_TRUE(runner->run({rec.get(), other.get()}));
    ASSERT_TRUE(ended.wait(10000));
    const QString warnings = (*rec)["warnings"][0].toText();
    EXPECT_TRUE(warnings.contains("did not stop within")) << warnings.toStdString();
    // Its sums went with the worker: the pairs it finalised are redone.
    EXPECT_EQ((*rec)["numFinalized"].toInt(), 0);
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ((*other)["flagRun"].toInt(), RunState::queued) << "the run ended as paused";
    release = true;
    // The worker given up on reports nothing more.
    QTest::qWait(300);
    EXPECT_EQ((*rec)["numFinalized"].toInt(), 0);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The result files of a step at root, by name, byte for byte.
std::map<QString, QByteArray> resultFiles(const QString& root) {
    std::map<QString, QByteArray> out;
    const QFileInfo r(root);
    for (const QFileInfo& f : QDir(r.path()).entryInfoList({r.fileName() + "*.mat"}, QDir::Files))
        out[f.fileName()] = bytesOf(f.filePath());
    return out;
}

// A disk that fills up: no pair whose file is short counts as done, no
// earlier file is touched, and a step whose mean is missing is not
// complete until a later run writes it.
TEST_F(Pipeline, FullDiskLosesNothingAndNeverReportsSuccess) {
    auto first = pivStep("run");
    runQueue({first.get()});
    ASSERT_EQ((*first)["flagRun"].toInt(), 2);
    const auto before = resultFiles(root("run"));
    ASSERT_EQ(before.size(), std::size_t(kPairs + 1));
    const auto pairBytes = before.at("run_1.mat").size(), meanBytes = before.at("run.mat").size();
    ASSERT_LT(pairBytes, meanBytes);

    // No room for any result file.
    auto full = pivStep("run");
    {
        FileSizeLimit disk(512);
        ASSERT_TRUE(disk.active());
        runQueue({full.get()});
    }
    for (int i = 0; i < kPairs; ++i) {
        EXPECT_EQ((*full)["list_pim"][i].toInt(), 6) << i;
        EXPECT_TRUE((*full)["list_print"][i].toText().contains("Error while saving the results")) << i;
    }
    EXPECT_EQ((*full)["numFinalized"].toInt(), 0);
    EXPECT_EQ((*full)["flagRun"].toInt(), -1);
    EXPECT_EQ(resultFiles(root("run")), before);

    // Room for the pair files, not for the mean.
    auto noMean = pivStep("run");
    {
        FileSizeLimit disk(static_cast<rlim_t>((pairBytes + meanBytes) / 2));
        runQueue({noMean.get()});
    }
    EXPECT_EQ((*noMean)["numFinalized"].toInt(), kPairs);
    EXPECT_FALSE((*noMean)["FlagFinished"].toBool());
    EXPECT_EQ((*noMean)["flagRun"].toInt(), -1);
    EXPECT_TRUE((*noMean)["warnings"][0].toText().contains("CRITICAL ERROR"));
    EXPECT_EQ(bytesOf(root("run") + ".mat"), before.at("run.mat"));

    // Run again with room: every pair is done already, the mean is written.
    processed.clear();
    runQueue({noMean.get()});
    EXPECT_TRUE(processed.empty());
    EXPECT_EQ((*noMean)["flagRun"].toInt(), 2);
    const QString firstMean = tmp.filePath("first.mat");
    QFile f(firstMean);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before.at("run.mat"));
    f.close();
    expectSameMat(firstMean, root("run") + ".mat", 1e-9);
}

TEST_F(Pipeline, MinimumImagesThatCannotBeWrittenLeaveTheStepIncomplete) {
    auto rec = minStep("run");
    {
        FileSizeLimit disk(512);
        ASSERT_TRUE(disk.active());
        runQueue({rec.get()});
    }
    EXPECT_FALSE(QFileInfo::exists(minImageFileName(root("run"), 0, 0)));
    EXPECT_EQ((*rec)["numFinalized"].toInt(), kPairs);
    EXPECT_FALSE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["flagRun"].toInt(), -1);
    EXPECT_TRUE((*rec)["warnings"][0].toText().contains("CRITICAL ERROR"));

    runQueue({rec.get()});
    EXPECT_EQ((*rec)["flagRun"].toInt(), 2);
    EXPECT_TRUE(QFileInfo::exists(minImageFileName(root("run"), 0, 0)));
    EXPECT_TRUE(QFileInfo::exists(minImageFileName(root("run"), 0, 1)));
}

TEST_F(Pipeline, MinimumWithoutAcceptedImagesWritesNoImage) {
    auto rec = minStep("run", 1e9);
    runQueue({rec.get()});
    EXPECT_FALSE(QFileInfo::exists(minImageFileName(root("run"), 0, 0)));
    EXPECT_FALSE(rec->compMin().FlagMean()); // left as sums
    EXPECT_TRUE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["numFinalized"].toInt(), 0);
    EXPECT_TRUE((*rec)["list_print"][0].toText().contains("The gray levels in img_0a.tif are too small!"));
}

TEST_F(Pipeline, ResumingAFinishedStepRewritesTheSameMean) {
    auto rec = pivStep("run");
    runQueue({rec.get()});
    QFile::rename(root("run") + ".mat", root("run") + "_first.mat");
    processed.clear();
    runQueue({rec.get()});
    EXPECT_TRUE(processed.empty());
    EXPECT_TRUE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["numFinalized"].toInt(), kPairs);
    EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::finalized);
    expectSameMat(root("run") + "_first.mat", root("run") + ".mat", 1e-9);
}

// A step continued with sums that lack the pairs it finalised before (read
// back empty: its sums file held another run's) makes no result from them
// and is not done; its log names the sums and says to reset the step.
TEST_F(Pipeline, AContinuedStepWhoseSumsLackItsPairsIsNeverDone) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<dataTreePar>()> make;
        const char* field;
        QString result;
    } cases[] = {
        {"minimum", [this] { return minStep("min"); }, "compMin", minImageFileName(root("min"), 0, 0)},
        {"PIV", [this] { return pivStep("piv"); }, "mediaPIV", root("piv") + ".mat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = c.make();
        runQueue({rec.get()});
        ASSERT_EQ((*rec)["flagRun"].toInt(), RunState::finalized);
        Value& sums = (*rec)[c.field];
        const QString sumsFile = sums.accumulator().field("outName").toText();
        auto empty = sums.accumulator().clone();
        if (auto* m = dynamic_cast<MediaPIV*>(empty.get())) *m = MediaPIV(StepTypes::piv);
        if (auto* m = dynamic_cast<CompMin*>(empty.get())) m->setup(1, 2);
        empty->setField("outName", sumsFile);
        ASSERT_TRUE(empty->isEmpty());
        sums = Value(std::move(empty));
        (*rec)["flagRun"] = RunState::stopped;
        ASSERT_TRUE(QFile::remove(c.result));

        runQueue({rec.get()});
        const QString log = (*rec)["Log"].toText();
        EXPECT_EQ((*rec)["flagRun"].toInt(), RunState::stopped) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.result));
        EXPECT_TRUE(log.contains("The sums of this step (" + sumsFile + ") hold 0 of the 6 pairs it finalised"))
            << log.toStdString();
        EXPECT_TRUE(log.contains("Reset the step and run it again.")) << log.toStdString();
    }
}

TEST_F(Pipeline, SequentialFormGivesTheSameOutputs) {
    auto pooled = pivStep("pool");
    runQueue({pooled.get()});
    runner->flagSimpleFor = true;
    auto sequential = pivStep("seq");
    runQueue({sequential.get()});
    EXPECT_EQ((*sequential)["flagRun"].toInt(), RunState::finalized);
    expectSameMat(root("pool") + ".mat", root("seq") + ".mat", 1e-9);
}

TEST_F(Pipeline, BackgroundThatCannotBeReadIsTheStepsErrorAndTheQueueGoesOn) {
    auto bad = pivStep("bad", true); // no minimum step has written its images
    auto good = pivStep("good");
    placeAt(*bad, 0, 1);
    placeAt(*good, 1, 1);
    runQueue({bad.get(), good.get()});
    const QString warnings = (*bad)["warnings"][0].toText();
    EXPECT_TRUE(warnings.contains("CRITICAL ERROR"));
    EXPECT_TRUE(warnings.contains("Error while opening historical minimum background image file"))
        << warnings.toStdString();
    EXPECT_TRUE(
        (*bad)["Log"].toText().contains("Error while opening historical minimum background image file"));
    EXPECT_FALSE((*bad)["FlagFinished"].toBool());
    EXPECT_FALSE(QFileInfo::exists(root("bad") + ".mat"));
    EXPECT_EQ((*good)["flagRun"].toInt(), RunState::finalized);
}

TEST_F(Pipeline, TaskFailureKeepsTheSumsOfThePairsAlreadyDone) {
    // Task A finishes one pair; then task B fails on its first pair, and A
    // stops. The pair A finished is counted as done: its field must be in
    // the sums, or a resumed run (which skips it) leaves it out of the mean.
    std::mutex m;
    std::map<std::thread::id, int> calls;
    std::optional<std::thread::id> firstThread;
    std::atomic<bool> firstPairDone{false};
    testSeams::pairTaskStart = [&](int, const testSeams::WaitForExit& waitForExit) {
        int call;
        bool first;
        {
            std::lock_guard lock(m);
            const auto me = std::this_thread::get_id();
            if (!firstThread) firstThread = me;
            call = ++calls[me];
            first = *firstThread == me;
        }
        if (first) {
            if (call == 2) {
                firstPairDone = true;
                waitForExit(20);
            }
            return;
        }
        for (int t = 0; t < 20000 && !firstPairDone; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw std::runtime_error("task failed on purpose");
    };
    auto rec = pivStep("run");
    runQueue({rec.get()});
    EXPECT_TRUE((*rec)["warnings"][0].toText().contains("task failed on purpose"));
    ASSERT_EQ((*rec)["numFinalized"].toInt(), 1);
    EXPECT_EQ(rec->mediaPIV().cont(), 1);

    testSeams::pairTaskStart = {};
    runQueue({rec.get()});
    EXPECT_TRUE((*rec)["FlagFinished"].toBool());
    EXPECT_EQ((*rec)["numFinalized"].toInt(), kPairs);
    EXPECT_EQ(rec->mediaPIV().cont(), kPairs);
    const auto mean = readMat(root("run") + ".mat");
    ASSERT_TRUE(mean);
    expectNear((*mean)["U"].data, averageOf(pairFiles(root("run"), {1, 2, 3, 4, 5, 6}), "U"), 1e-9,
               "mean of every pair file");
}

// ---------------------------------------------------------------- worker handshake

struct SignalCounts {
    std::atomic<int> finished{0}, completed{0}, initialized{0};
    QString errorText;
    std::mutex m;
    void attach(ParForWorker& w) {
        WorkerSignals* s = w.workerSignals();
        QObject::connect(
            s, &WorkerSignals::finished, s,
            [this](RunRecordPtr, const QString& e) {
                std::lock_guard lock(m);
                errorText = e;
                ++finished;
            },
            Qt::DirectConnection);
        QObject::connect(
            s, &WorkerSignals::completed, s, [this] { ++completed; }, Qt::DirectConnection);
        QObject::connect(
            s, &WorkerSignals::initialized, s, [this] { ++initialized; }, Qt::DirectConnection);
    }
};

dataTreePar emptyStep(ProcStep ps) {
    dataTreePar d(ps);
    d["nimg"] = 0;
    return d;
}

TEST(ParForWorker, StoppedWhileWaitingForItsTurnOnlyCompletes) {
    ParForMul mul;
    PIV_ParFor_Worker w(1, 0, 1, nullptr, &mul);
    w.setData(emptyStep(kPiv));
    SignalCounts counts;
    counts.attach(w);
    std::thread t([&] { w.run(); });
    w.killOrReset(true);
    t.join();
    EXPECT_EQ(counts.completed, 1);
    EXPECT_EQ(counts.finished, 0);
    EXPECT_EQ(FlagStopWorkers.load(), 0) << "a worker never touches the process-wide stop";
}

TEST(ParForWorker, WithoutARunRecordOnlyCompletes) {
    ParForMul mul;
    PIV_ParFor_Worker w(0, 0, 1, nullptr, &mul);
    SignalCounts counts;
    counts.attach(w);
    w.run();
    EXPECT_EQ(counts.completed, 1);
    EXPECT_EQ(counts.finished, 0);
}

TEST(ParForWorker, BodyThatRaisesStillFinishesThenCompletesAfterTheStore) {
    ParForMul mul;
    // a disparity step without calibration files: its engine set-up raises
    StereoDisparity_ParFor_Worker w(0, 0, 1, nullptr, &mul);
    w.setData(emptyStep({ProcessTypes::spiv, StepTypes::disp}));
    SignalCounts counts;
    counts.attach(w);
    std::thread t([&] { w.run(); });
    for (int k = 0; k < 5000 && counts.finished == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(counts.finished, 1);
    EXPECT_EQ(counts.completed, 0); // waits for the store
    w.storeCompleted();
    t.join();
    EXPECT_EQ(counts.completed, 1);
    EXPECT_TRUE(counts.errorText.contains("ParForWorker"));
    EXPECT_TRUE(counts.errorText.contains("calibration-constant files of two cameras"));
}

TEST(ParForWorker, StoreAlreadyDoneCompletesRightAfterFinished) {
    ParForMul mul;
    PIV_ParFor_Worker w(0, 0, 1, nullptr, &mul);
    w.setData(emptyStep(kPiv));
    SignalCounts counts;
    counts.attach(w);
    w.storeCompleted();
    const auto start = std::chrono::steady_clock::now();
    w.run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(counts.initialized, 1);
    EXPECT_EQ(counts.finished, 1);
    EXPECT_EQ(counts.completed, 1);
    EXPECT_TRUE(counts.errorText.isEmpty());
}

} // namespace
