// Contract of the PIV engine: parameters, errors, configuration files, stop, threads.

#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fluxa_lib;
using enginetest::setPair;
using enginetest::setRows;

namespace {

// Splits on newlines and drops them. A closing newline adds no empty last entry, and empty text
// gives an empty vector, so callers check the size or use at() before they index.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

// Runs and returns the fourth line of the error text, or "" when nothing was raised.
template <class F> std::string reasonOf(F&& f) {
    try {
        f();
    } catch (const EngineError& e) {
        const auto l = lines(e.what());
        // EXPECT_GE records the failure but does not leave the function, so the return below
        // checks the size again before it takes l[3]. Exceptions of other types are not caught
        // here and reach the calling test. An empty result makes the callers' find() return npos,
        // so a missing error fails their EXPECT_NE.
        EXPECT_GE(l.size(), 4u) << e.what();
        return l.size() >= 4 ? l[3] : std::string();
    }
    return {};
}

// Every result array finite, of one shape, Info only InfoSi or InfoNo; returns the measured vectors.
int expectSaneResult(const PIV& piv, const std::string& what) {
    // The size of u is the reference for the other arrays. A zero size is reported first, because
    // the checks on all elements would hold trivially for empty arrays.
    const auto n = piv.u.size();
    EXPECT_GT(n, 0) << what;
    for (const Field2D* f : {&piv.x, &piv.y, &piv.u, &piv.v, &piv.FCl, &piv.sn}) {
        EXPECT_EQ(f->size(), n) << what;
        EXPECT_TRUE(f->allFinite()) << what;
    }
    EXPECT_EQ(piv.Info.size(), n) << what;
    // The two markers are read from piv.Inp, not taken as 1 and 0, so the check also holds for a
    // run that sets its own values. Since each element is one of the two, size minus the returned
    // count is the number of replaced vectors.
    EXPECT_TRUE(((piv.Info == piv.Inp.InfoSi) || (piv.Info == piv.Inp.InfoNo)).all()) << what;
    return static_cast<int>((piv.Info == piv.Inp.InfoSi).count());
}

// Square images with a fixed seed, so two calls of the same size describe the same particles.
// Tests that need a different pattern or shape change seed, width or height on the returned copy.
synthpiv::Params smallImages(int size = 128) {
    synthpiv::Params p;
    p.width = p.height = size;
    p.seed = 3;
    return p;
}

// A run long enough for the callback to be asked in the middle of the work.
void setLongRun(PIV& piv, int finalIterations, int threads) {
    // A spacing of 4 on 384-pixel images gives close to 90 positions per direction, thousands of
    // windows per iteration. That is what makes the run long enough for the tests on stopping and
    // on throwing callbacks; smaller images or a wider spacing would weaken them.
    setRows(piv, {64, 32}, {16, 4});
    piv.Inp.NIterazioni = finalIterations;
    piv.Inp.FlagNumThreads = threads;
    setPair(piv, smallImages(384), synthpiv::Field::uniform(1.5, 0.5));
}

} // namespace

TEST(PivApi, DefaultsAndVectorsRoundTrip) {
    PIV piv;
    EXPECT_EQ(SizeOfReal(), 4);
    // rfind with start position 0 can match only at the very beginning, so this is a test for a
    // prefix: a result of 0 means that the first line starts with the name.
    EXPECT_EQ(lines(Version(MOD_PIV)).at(0).rfind("Fluxa_lib", 0), 0u);
    EXPECT_EQ(piv.GetVect().size(), 4u);
    EXPECT_EQ(piv.GetWindowingVect().size(), 5u);
    // An entry of -1 in the third or fourth vector takes the value at the same index of the first
    // or second. Here {48, -1} beside {64, 32} reads back as {48, 32}, and {-1, 8} beside {32, 16}
    // as {32, 8}.
    piv.SetVect({64, 32}, {32, 16}, {48, -1}, {-1, 8});
    const auto v = piv.GetVect();
    EXPECT_EQ(v[2], (IntVector{48, 32}));
    EXPECT_EQ(v[3], (IntVector{32, 8}));
    piv.SetWindowingVect({-4, 6}, {0, 2}, {2, 2}, {0, 3}, {0, 1});
    EXPECT_EQ(piv.GetWindowingVect()[3], (IntVector{0, 3}));
    piv.Inp.IntIniz = 1;
    // The result is compared with a newly constructed PIV_Input, so a changed default needs no
    // change here. The vectors set earlier in this test must go back as well, to three window
    // sizes instead of two.
    piv.DefaultValues();
    EXPECT_EQ(piv.Inp.IntIniz, PIV_Input{}.IntIniz);
    EXPECT_EQ(piv.GetVect()[0], (IntVector{128, 64, 32}));
}

// One engine goes through all the rejected calls, so the order matters: the run without images has
// to come before setPair gives it some. In the last case the images are 96 pixels wide and the
// first window 128, so the window cannot fit.
TEST(PivApi, BadInputRaisesWithAReason) {
    PIV piv;
    EXPECT_NE(reasonOf([&] { piv.SetVect({64, 32}, {32}, {64, 32}, {32, 16}); }).find("different lengths"), std::string::npos);
    EXPECT_NE(reasonOf([&] { piv.SetVect({64, 0}, {32, 16}, {64, 32}, {32, 16}); }).find("sizes must be positive"), std::string::npos);
    EXPECT_NE(reasonOf([&] { piv.SetVect({64, 32}, {32, 0}, {64, 32}, {32, 16}); }).find("spacings must be positive"), std::string::npos);
    EXPECT_NE(reasonOf([&] { piv.SetWindowingVect({-4}, {0, 0}, {0}, {0}, {0}); }).find("different lengths"), std::string::npos);
    EXPECT_NE(reasonOf([&] { piv.PIV_Run(); }).find("No images"), std::string::npos);

    ImageF a = ImageF::Zero(64, 64), b = ImageF::Zero(64, 48);
    EXPECT_NE(reasonOf([&] { piv.SetImg(a, b); }).find("different sizes"), std::string::npos);

    setRows(piv, {128, 64}, {64, 32});
    setPair(piv, smallImages(96), synthpiv::Field::uniform(1, 1));
    EXPECT_NE(reasonOf([&] { piv.PIV_Run(); }).find("smaller than the interrogation window"), std::string::npos);
}

TEST(PivApi, UnknownCodesRaiseBeforeAnyWork) {
    struct Case {
        const char* what;
        std::function<void(PIV&)> set;
        const char* reason;
    };
    // Each setter is applied to a valid setup and spoils one thing, so the reason found must come
    // from that parameter. Codes 11 and 51 lie in gaps of the numbering: the accuracy test uses 10
    // and 23, and 50 and 52, on either side of them.
    const std::vector<Case> cases = {
        {"image interpolation", [](PIV& p) { p.Inp.IntIniz = 11; }, "Image interpolation code 11"},
        {"final interpolation", [](PIV& p) { p.Inp.FlagInt = 1; p.Inp.IntFin = 51; }, "Image interpolation code 51"},
        {"velocity interpolation", [](PIV& p) { p.Inp.IntVel = 6; }, "Velocity interpolation code 6"},
        {"peak fit", [](PIV& p) { p.Inp.IntCorr = 0; }, "Correlation peak interpolation code 0"},
        {"correlation window", [](PIV& p) { setRows(p, {64, 32}, {32, 16}, 15, 0); }, "weighting window code 15"},
        {"median code", [](PIV& p) { p.Inp.FlagValid = 3; }, "FlagValid 3"},
        {"Hart", [](PIV& p) { p.Inp.FlagCorrHart = 1; }, "Hart"},
        {"additional filter", [](PIV& p) { p.Inp.FlagFilt = 1; }, "additional filter"},
        {"noise removal", [](PIV& p) { p.Inp.FlagRemNoise = 2; }, "Noise removal"},
        {"capping", [](PIV& p) { p.Inp.PercCap = 1.05; }, "capping"},
        {"degenerate window", [](PIV& p) { setRows(p, {64, 32}, {32, 16}, 0, 4, 1); }, "edged top-hat"},
        {"image size", [](PIV& p) { p.Inp.ImgH = 100; }, "ImgH x ImgW"},
        {"iteration count", [](PIV& p) { p.Inp.NIterazioni = std::numeric_limits<int>::max(); }, "final iterations"},
        {"filter half-width", [](PIV& p) { setRows(p, {64, 32}, {32, 16}, 0, 0, std::numeric_limits<int>::max()); },
         "half-width of the filtering window"},
        {"adaptive half-width",
         [](PIV& p) {
             p.Inp.flagAdaptive = 1;
             p.Inp.LarMax = std::numeric_limits<int>::max();
         },
         "LarMax"},
    };
    for (const Case& c : cases) {
        // A new engine per case keeps the wrong value of one case from hiding the error expected
        // in the next.
        PIV piv;
        setRows(piv, {64, 32}, {32, 16});
        setPair(piv, smallImages(), synthpiv::Field::uniform(1, 1));
        c.set(piv);
        // The callback counts its calls and returns 0, which lets the run go on. A count still at
        // 0 afterwards shows that the code was refused before the first report of progress, not
        // after part of the work.
        int calls = 0;
        const std::string reason = reasonOf([&] {
            piv.PIV_Run(FunOutHandle([&](int, int, const PIV_Output*) { return ++calls, 0; }));
        });
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(calls, 0) << c.what;
    }
}

TEST(PivApi, StatisticsPerIterationAndInfoValues) {
    PIV piv;
    setRows(piv, {64, 32}, {32, 16});
    piv.Inp.NIterazioni = 2;
    // Two values other than the 1 and 0 of the configuration file, so an engine that wrote fixed
    // markers into Info would fail the checks below.
    piv.Inp.InfoSi = 7;
    piv.Inp.InfoNo = 3;
    synthpiv::Params p = smallImages();
    const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::uniform(2.3, -1.2));
    ImageF a = enginetest::toImage(pair.a), b = enginetest::toImage(pair.b);
    a.block(0, 0, 40, 40).setZero(); // dark corner: unreliable windows get replaced
    b.block(0, 0, 40, 40).setZero();
    piv.SetImg(a, b);
    ASSERT_EQ(piv.PIV_Run(), 0);
    // Two window sizes and two final iterations give four entries. The sizes 64 and 32 count as -1
    // and 0, and the final iterations 1 and 2 repeat the last size, hence 64, 32, 32, 32 in
    // WCella.
    EXPECT_EQ(piv.PD.It, (std::vector<int>{-1, 0, 1, 2}));
    EXPECT_EQ(piv.PD.WCella, (std::vector<int>{64, 32, 32, 32}));
    EXPECT_EQ(piv.PD.W.back(), static_cast<int>(piv.u.cols()));
    int replaced = 0;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            EXPECT_TRUE(std::isfinite(piv.u(i, j)) && std::isfinite(piv.v(i, j)));
            EXPECT_TRUE(std::isfinite(piv.FCl(i, j)) && std::isfinite(piv.sn(i, j)));
            EXPECT_TRUE(piv.Info(i, j) == 7 || piv.Info(i, j) == 3);
            replaced += piv.Info(i, j) == 3;
        }
    EXPECT_GT(replaced, 0);
    // The statistics count measured vectors only: the last entry is the grid size less the vectors
    // marked with InfoNo, here 3.
    EXPECT_EQ(piv.PD.NVect.back(), piv.u.size() - replaced);
    EXPECT_NEAR(piv.u(0, 0), 2.3, 0.1); // replaced from the neighbours
}

TEST(PivApi, MedianTestOffKeepsOutliers) {
    synthpiv::Params p = smallImages();
    const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::uniform(2, 1));
    // The seed is changed between the two calls of generate, so the second pair shows other
    // particles as well as another displacement. With the same seed the inserted block would share
    // its pattern with the surroundings.
    p.seed = 99;
    const synthpiv::Pair other = synthpiv::generate(p, synthpiv::Field::uniform(-5, 4));
    ImageF a = enginetest::toImage(pair.a), b = enginetest::toImage(pair.b);
    // one region moves differently: a local outlier for a median test
    a.block(32, 32, 32, 32) = enginetest::toImage(other.a).block(32, 32, 32, 32);
    b.block(32, 32, 32, 32) = enginetest::toImage(other.b).block(32, 32, 32, 32);
    // Runs one pass over windows of 32 pixels that do not overlap and returns how many vectors
    // were replaced. The foreign block covers rows and columns 32 to 63, the size of one window,
    // so it can stand out as a single vector among neighbours that agree.
    auto replacedWith = [&](int flagValid) {
        PIV piv;
        piv.SetVect({32}, {32}, {32}, {32});
        // A negative maximum displacement is a fraction of the window: -2 allows 32 / 2 = 16
        // pixels. The foreign motion of -5 and 4 pixels stays inside that range, so it is found as
        // a clear peak and left for the median test to judge.
        piv.SetWindowingVect({-2}, {0}, {0}, {0}, {0});
        // No final iterations and no correction from the second peak: either could mend the
        // outlier by another route and blur what the median test does.
        piv.Inp.NIterazioni = 0;
        piv.Inp.FlagSecMax = 0;
        piv.Inp.FlagBordo = 0;
        piv.Inp.FlagValid = flagValid;
        piv.SetImg(a, b);
        EXPECT_EQ(piv.PIV_Run(), 0);
        return static_cast<int>((piv.Info == piv.Inp.InfoNo).count());
    };
    EXPECT_GT(replacedWith(2), 0);
    EXPECT_GT(replacedWith(1), 0);
    // Exactly zero shows that the replacements counted above come from the median test, since the
    // rest of the setup is the same.
    EXPECT_EQ(replacedWith(0), 0);
}

TEST(PivApi, MedianTestKeepsASmoothFieldOnTwoRowGrids) {
    // 48-pixel strips give two rows (or columns) of 32-pixel windows; the field differs by
    // 0.48 px from one row to the other, which no median test may call an outlier.
    synthpiv::Params p = smallImages();
    // Along the short side (48 - 32) / 16 + 1 = 2 windows fit, with centres near 16 and 32. The
    // shear about 24 then gives displacements near -0.24 and 0.24, so each row has only one
    // neighbouring row, and that one differs by the full 0.48.
    p.height = 48;
    p.width = 128;
    const synthpiv::Field shear = synthpiv::Field::shearFlow(0.03, 24);
    const synthpiv::Pair pair = synthpiv::generate(p, shear);
    const ImageF a = enginetest::toImage(pair.a), b = enginetest::toImage(pair.b);
    for (const bool columns : {false, true}) {
        for (const int flagValid : {1, 2}) {
            PIV piv;
            piv.SetVect({32}, {16}, {32}, {16});
            piv.SetWindowingVect({-4}, {0}, {0}, {0}, {0});
            piv.Inp.NIterazioni = 1;
            piv.Inp.FlagBordo = 0;
            piv.Inp.FlagValid = flagValid;
            // Transposing both frames turns the two rows into two columns and exchanges the roles
            // of u and v and of x and y. The checks below therefore read v against x in this case.
            if (columns) piv.SetImg(ImageF(a.transpose()), ImageF(b.transpose()));
            else piv.SetImg(a, b);
            ASSERT_EQ(piv.PIV_Run(), 0);
            const std::string what =
                std::string(columns ? "columns" : "rows") + ", FlagValid " + std::to_string(flagValid);
            ASSERT_EQ(columns ? piv.u.cols() : piv.u.rows(), 2) << what;
            // The count of measured vectors must equal the grid size, so not one was replaced. The
            // tolerance of 0.15 further down backs this up: a vector copied from the other row
            // would be off by about 0.48.
            EXPECT_EQ(expectSaneResult(piv, what), piv.u.size()) << what;
            for (int i = 0; i < piv.u.rows(); ++i)
                for (int j = 0; j < piv.u.cols(); ++j) {
                    const double along = columns ? piv.v(i, j) : piv.u(i, j);
                    const double at = columns ? piv.x(i, j) : piv.y(i, j);
                    EXPECT_NEAR(along, 0.03 * (at - 24), 0.15) << what; // every window touches a border
                }
        }
    }
}

TEST(PivApi, StopReturnsPromptly) {
    PIV piv;
    setLongRun(piv, 30, 2);
    // A callback in the form of a class. It lets the run start, asks it to stop once the first
    // argument reaches 1, and notes when it first asked. A time_point still at its default value
    // means not asked yet, so later calls do not move the start of the measured latency.
    struct Stopper : PyFunOutPIV {
        std::chrono::steady_clock::time_point asked{};
        int FunOut(int a, int, const PIV_Output*) override {
            if (a >= 1 && asked == std::chrono::steady_clock::time_point{}) asked = std::chrono::steady_clock::now();
            return a >= 1 ? -1 : 0;
        }
    } stopper;
    const int rc = piv.PIV_Run(GetPyFunction(stopper));
    const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopper.asked).count();
    EXPECT_EQ(rc, PIV_STOPPED);
    EXPECT_LT(latency, 0.3);
    // stop in the middle of the correlation of an iteration, with one thread
    piv.Inp.FlagNumThreads = 1;
    // The fourth call asks for the stop, this time with 1 where the class above returned -1; both
    // must end in PIV_STOPPED. The limit of one second covers the whole run up to the stop, not
    // only the time after the request.
    std::atomic<int> calls{0};
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(piv.PIV_Run(FunOutHandle([&](int, int, const PIV_Output*) { return ++calls > 3 ? 1 : 0; })), PIV_STOPPED);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
}

TEST(PivApi, ExtremeGeometriesGiveFiniteResults) {
    constexpr int big = std::numeric_limits<int>::max();
    struct Case {
        const char* what;
        std::vector<IntVector> vect;      // H, dy, W, dx
        std::vector<IntVector> windowing; // max displacement, velocity window, correlation window, half-width, dc
        int flagBordo;
    };
    // The int limits are there for the arithmetic: a position plus a spacing of 2147483647 no
    // longer fits an int, and the smallest int has no positive counterpart, so it cannot simply be
    // negated to get the divisor of the window size.
    const std::vector<Case> cases = {
        {"one-pixel windows", {{1}, {4}, {1}, {4}}, {{3}, {0}, {0}, {0}, {0}}, 0},
        {"one-pixel-high windows", {{1}, {8}, {16}, {8}}, {{-4}, {0}, {0}, {0}, {1}}, 0},
        {"two-pixel windows", {{16, 2}, {8, 4}, {16, 2}, {8, 4}}, {{-4, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 1}}, 1},
        {"spacing at the int limit", {{16}, {big}, {16}, {big}}, {{-4}, {0}, {0}, {0}, {0}}, 0},
        {"spacing at the int limit, border placement", {{16}, {big}, {16}, {big}}, {{-4}, {0}, {0}, {0}, {0}}, 1},
        {"maximum displacement at the int limit", {{16}, {8}, {16}, {8}},
         {{std::numeric_limits<int>::min()}, {0}, {0}, {0}, {0}}, 0},
    };
    synthpiv::Params p = smallImages(48);
    for (const Case& c : cases) {
        PIV piv;
        piv.SetVect(c.vect);
        piv.SetWindowingVect(c.windowing);
        piv.Inp.NIterazioni = 1;
        piv.Inp.FlagBordo = c.flagBordo;
        // A one-pixel window has a standard deviation of 0 by definition, so the threshold is put
        // at 0 for these cases.
        piv.Inp.SogliaStd = 0;
        setPair(piv, p, synthpiv::Field::uniform(0.4, -0.3));
        ASSERT_EQ(piv.PIV_Run(), 0) << c.what;
        // The returned count is ignored on purpose: such grids need not give measured vectors,
        // only finite results of one shape with valid markers.
        expectSaneResult(piv, c.what);
    }
}

TEST(PivApi, NonFinitePixelsSpoilOnlyTheirOwnWindows) {
    const synthpiv::Field f = synthpiv::Field::uniform(1.3, -0.6);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (const int code : {53, 5, 45}) {
            PIV piv;
            setRows(piv, {32, 16}, {16, 8});
            // The same code for the first and the final interpolation, so one kernel handles the
            // bad pixels through the whole run.
            piv.Inp.IntIniz = piv.Inp.IntFin = code;
            synthpiv::Params p = smallImages(96);
            const synthpiv::Pair pair = synthpiv::generate(p, f);
            ImageF a = enginetest::toImage(pair.a), b = enginetest::toImage(pair.b);
            // The bad pixels lie in different frames and far apart. With 16-pixel windows every 8
            // pixels, one pixel falls in about 2 x 2 windows, so the two touch around 8 of the 11
            // x 11 = 121. The limit of 0.8 leaves room for 24, for the reach of the kernels and
            // the coarser first pass.
            a(50, 40) = bad;
            b(20, 70) = bad;
            piv.SetImg(a, b);
            ASSERT_EQ(piv.PIV_Run(), 0);
            const std::string what = "code " + std::to_string(code) + (std::isnan(bad) ? " NaN" : " Inf");
            const int measured = expectSaneResult(piv, what);
            // a dead pixel costs the few windows that hold it, not the field
            EXPECT_GT(measured, 0.8 * piv.u.size()) << what;
            const enginetest::ErrorStats e = enginetest::errors(piv, f, 96, 96, 12);
            // A NaN in the error would fail this too, since every comparison with NaN by < is
            // false.
            EXPECT_LT(e.rms, 0.1) << what;
        }
    }
}

TEST(PivApi, ACallbackThatThrowsLeavesTheEngineUsable) {
    PIV piv;
    // The run must ask the callback at least five times: in the last round of the loop the fifth
    // call is the one that throws, and EXPECT_THROW fails if that call never comes.
    setLongRun(piv, 3, 4);
    // the callback is asked at every iteration and, between them, in the middle of the work:
    // from the second call on it mostly throws while the workers are busy
    for (int throwFrom = 2; throwFrom <= 5; ++throwFrom) {
        int calls = 0;
        // The exception has to reach the caller of PIV_Run with its own type. One that escaped
        // from a worker thread's function would end the program through std::terminate, so it must
        // be carried over to the calling thread.
        EXPECT_THROW(piv.PIV_Run(FunOutHandle([&](int, int, const PIV_Output*) -> int {
                         if (++calls >= throwFrom) throw std::runtime_error("caller gone");
                         return 0;
                     })),
                     std::runtime_error)
            << throwFrom;
    }
    // The engine is neither reset nor given its images again. A full run now shows that the broken
    // runs left no worker, stop request or half-changed frame behind.
    ASSERT_EQ(piv.PIV_Run(), 0);
    expectSaneResult(piv, "run after the exceptions");
}

TEST(PivApi, ThreadCountDoesNotChangeTheField) {
    synthpiv::Params p = smallImages(192);
    const synthpiv::Field f = synthpiv::Field::vortex(400, 20, 96, 96);
    auto runWith = [&](int threads) {
        auto piv = std::make_unique<PIV>();
        setRows(*piv, {64, 32}, {32, 8}, 2, 2, 3, 1);
        piv->Inp.NIterazioni = 2;
        piv->Inp.IntIniz = piv->Inp.IntFin = 57;
        piv->Inp.FlagNumThreads = threads;
        setPair(*piv, p, f);
        EXPECT_EQ(piv->PIV_Run(), 0);
        return piv;
    };
    const auto one = runWith(1), eight = runWith(8); // every sum is split alike: equal to the bit
    // The shapes are asserted first because the element by element differences below are only
    // defined for arrays of equal size.
    ASSERT_EQ(one->u.rows(), eight->u.rows());
    ASSERT_EQ(one->u.cols(), eight->u.cols());
    EXPECT_EQ((one->u - eight->u).abs().maxCoeff(), 0.0);
    EXPECT_EQ((one->v - eight->v).abs().maxCoeff(), 0.0);
    EXPECT_TRUE((one->Info == eight->Info).all());
}

TEST(PivApi, AnEngineReusedForAnotherPairGivesAFreshEnginesField) {
    // the engine keeps its buffers from pair to pair, and the caller's frames are
    // exchanged with the engine's: nothing of the first pair may reach the second
    auto engine = [] {
        // Both engines are built here with the same settings, so a difference between their fields
        // can only come from what the reused one did before.
        auto piv = std::make_unique<PIV>();
        setRows(*piv, {64, 32}, {32, 16}, 0, 0, 0, 1);
        piv->Inp.NIterazioni = 2;
        return piv;
    };
    synthpiv::Params p = smallImages(160);
    const synthpiv::Pair first = synthpiv::generate(p, synthpiv::Field::vortex(600, 30, 80, 80));
    p.seed = 77;
    const synthpiv::Pair second = synthpiv::generate(p, synthpiv::Field::uniform(-2.4, 1.7));

    auto reused = engine();
    ImageF a = enginetest::toImage(first.a), b = enginetest::toImage(first.b);
    // SwapImg exchanges the frames, so after the call a and b hold what the engine had: empty
    // images the first time, the first pair the second time. Code that still needs its frames
    // after the call must keep a copy or use SetImg, as the fresh engine does below.
    reused->SwapImg(a, b);
    EXPECT_EQ(a.size(), 0) << "the engine held no frames before";
    ASSERT_EQ(reused->PIV_Run(), 0);
    a = enginetest::toImage(second.a);
    b = enginetest::toImage(second.b);
    // Taken before the swap, because afterwards a refers to other storage. The last check of the
    // test compares against this pointer, so neither the swaps nor the run in between may
    // reallocate or copy that frame.
    const float* storage = a.data();
    reused->SwapImg(a, b);
    EXPECT_EQ(a.rows(), 160) << "the first pair's frames come back";
    // A refused swap must change neither side. The caller's image keeps its 96 columns, and the
    // run that follows still works on the second pair, which the comparison with the fresh engine
    // confirms.
    ImageF wrong = ImageF::Zero(160, 96);
    EXPECT_NE(reasonOf([&] { reused->SwapImg(a, wrong); }).find("different sizes"), std::string::npos);
    EXPECT_EQ(wrong.cols(), 96);
    ASSERT_EQ(reused->PIV_Run(), 0);

    auto fresh = engine();
    fresh->SetImg(enginetest::toImage(second.a), enginetest::toImage(second.b));
    ASSERT_EQ(fresh->PIV_Run(), 0);
    ASSERT_EQ(fresh->u.rows(), reused->u.rows());
    EXPECT_EQ((fresh->u - reused->u).abs().maxCoeff(), 0.0);
    EXPECT_EQ((fresh->v - reused->v).abs().maxCoeff(), 0.0);
    EXPECT_TRUE((fresh->Info == reused->Info).all());
    EXPECT_EQ(fresh->PD.NVect, reused->PD.NVect);
    reused->SwapImg(a, b);
    EXPECT_EQ(a.data(), storage) << "the storage handed over is handed back";
}

TEST(PivApi, RunsAreBitIdenticalAcrossProcesses) {
    // Each process plans its own transforms: the plans, and with them the last bits of
    // every vector, must not depend on the moment they are made. The child plans first
    // here (under ctest this test has its process to itself), the parent after it.
    auto field = [] {
        // The engine is local to the call, so a process creates its plans when it gets here. A
        // failed run returns an empty vector, which the parent rejects before it compares
        // anything.
        PIV piv;
        setRows(piv, {64, 32, 16}, {32, 16, 8}, 0, 0, 0, 1);
        piv.Inp.FlagNumThreads = 2;
        setPair(piv, smallImages(256), synthpiv::Field::vortex(600, 30, 128, 128));
        if (piv.PIV_Run() != 0) return std::vector<double>{};
        std::vector<double> out(piv.u.data(), piv.u.data() + piv.u.size());
        out.insert(out.end(), piv.v.data(), piv.v.data() + piv.v.size());
        return out;
    };
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    // The fork comes before this test runs an engine in the parent. A child inherits only the
    // thread that called fork, so worker threads started earlier would be missing in it, and plans
    // made earlier would be shared instead of made anew.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fd[0]);
        // Stays 1 until the count has been written, so an exception in the run or a failed write
        // reaches the parent as a failed exit status.
        int status = 1;
        try {
            const std::vector<double> f = field();
            const size_t n = f.size();
            const char* p = reinterpret_cast<const char*>(f.data());
            size_t left = n * sizeof(double);
            status = write(fd[1], &n, sizeof n) == sizeof n ? 0 : 1;
            // The count goes first, then the raw doubles. write may accept only part of the data,
            // so the loop advances by what was taken and treats 0 or an error as failure.
            while (status == 0 && left > 0) {
                const ssize_t w = write(fd[1], p, left);
                if (w <= 0) status = 1;
                else {
                    p += w;
                    left -= static_cast<size_t>(w);
                }
            }
        } catch (...) {
        }
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, and keeps the child from returning into the test runner, which would carry on
        // with the tests a second time.
        _exit(status);
    }
    // The parent has to close its own copy of the write end. Otherwise read would wait forever if
    // the child died early, because end of file comes only when no writer is left.
    close(fd[1]);
    size_t n = 0;
    std::vector<double> child;
    // The count is checked before the resize, so a wrong value cannot ask for a huge allocation.
    // The data is read before waitpid: a child blocked on a full pipe would never exit, and the
    // parent would wait for it in vain.
    if (read(fd[0], &n, sizeof n) == sizeof n && n < 10'000'000) {
        child.resize(n);
        char* p = reinterpret_cast<char*>(child.data());
        size_t left = n * sizeof(double);
        while (left > 0) {
            const ssize_t r = read(fd[0], p, left);
            if (r <= 0) break;
            p += r;
            left -= static_cast<size_t>(r);
        }
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<double> mine = field();
    ASSERT_FALSE(mine.empty());
    ASSERT_EQ(child.size(), mine.size());
    // Compares the bytes, which is stricter than ==: 0.0 and -0.0 count as different.
    EXPECT_EQ(std::memcmp(child.data(), mine.data(), mine.size() * sizeof(double)), 0);
}

namespace {

// A configuration file in the layout the application writes.
std::string cfgText(const std::string& widths, const std::string& xSpacing, const std::string& adaptive,
                    const std::string& wvel, const std::string& halfWidths) {
    // The arguments go between the brackets of their lines and bring their own spaces. The tests
    // below find values by their exact text, such as "[ 128 64  32 ]" or "53,", and replace them,
    // so a change in spacing or order here makes find return npos and replace throw, or changes
    // another line.
    std::ostringstream s;
    s << "%QZ000N5 Do not modify the previous string - It indicates the file version\n"
      << "% PIV process configuration file - A % symbol on the first column indicates a comment\n"
      << "% Windows dimensions position and iterations *******************************\n"
      << "[ 128 64  32 ],      Height of the windows - sequence separated by a space            (1)\n"
      << "[" << widths << "],      Width of the IW if equal to -1 then square IW are used           (1)\n"
      << "[ 64  16  8  ],      Grid distance along the height direction (y)                     (2)\n"
      << "[" << xSpacing << "],      Grid distance along x if equal to -1 then a square grid is used  (2)\n"
      << "0,                   Pos flag: 0 normal 1 1st vector is placed par#2 from the border  (3)\n"
      << "7,                   Number of final iterations                                       (4)\n"
      << "% Process parameters - Interpolation ***********************************\n"
      << "[ 57  1   53 ],      Image Interpolation: [intial; #iter; final]                      (5)\n"
      << "4,                   Correlation peak IS (3=gauss; 4=gauss reviewed; 5=Simplex)       (6)\n"
      << "53,                  Dense predictor IS (1=bilinear; 2=Simplex...)                    (7)\n"
      << "% Process parameters - Validation ******************************************\n"
      << "[ 2 1 2 0.5],       Median test: [0=no; 1=med; 2=univ; kernel dim=1; thr=2; eps=0.1]  (8)\n"
      << "[ 3 1.5 0.2],       sn/CC test: [0=no; 1=sn; 2=CC; 3=both;sn thr=1.5; cc thr=0.3]     (9)\n"
      << "[ 0 0.25 0.1],      Nog test:[0 no; 1 active; par1; par2]                             (10)\n"
      << "[ 2 3],             Minimum threshold: [mean=2; std=3]                                (11)\n"
      << "0,                  Hart correction 4 IW of  W=W-W/Par are used o correct outliers    (12)\n"
      << "1,                  Flag second maximum correction; 0 no 1 active                     (13)\n"
      << "2,                  Flag vectors correction: 0=average on correct vectors; 1=weighted average with the distance; 2=iterative average  (14)\n"
      << "[ 1 0],             Output values (info): [value for good=1; value for corrected=0]   (15)\n"
      << "% Windowing parameters ***************************\n"
      << "[" << wvel << "],             WW for predictor  (0=TopHat; 2=Blackman;...)                     (16)\n"
      << "[ 2   2   2   2  ],             WW for the correlation map (0=TopHat;2=Blackman 3=top hat at 50%)(17)\n"
      << "[" << halfWidths << "],             Half-width of the filtering window (0=window dimension)           (18)\n"
      << "[ 0   0   1   1  ],     Flag direct correlation (0=no 1=yes )                             (19)\n"
      << "[ -4  -4  -4  -4 ],         Max displacement if <0  fraction of wa i.e. -4-> Wa/4             (20)\n"
      << "0,                  Double CC operation (0 Product 1 sum)                             (21)\n"
      << "[" << adaptive << "], Adaptive process [0=no;#of it; par1; par2; par3; par4]            (22)\n"
      << "0,                  Flag for restarting from a previous process (0 no; prev iter)     (23)\n"
      << "% Filter parameters  *******************************************************\n"
      << "[ 0 0 0 0 0],   Additional AD filter [0 no; 1 Pred; 2 disp; cutoff H;Rate H;W;W]  (24)\n"
      << "[ 0 0.01],          Noise reduction removal of particles [0 no; it=2; perc=0.01]      (25)\n"
      << "[0 1.05],           Noise reduction capping [0 no; val=1.05]    (26)\n"
      << "\n";
    return s.str();
}

std::string writeFile(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a test reads it. An existing file of the same name is overwritten, which the loops
    // below rely on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(PivApi, ReadCfgProcAdaptiveWithSquareEntries) {
    QTemporaryDir dir;
    const std::string path = writeFile(dir, "adaptive.cfg",
                                       cfgText(" -1 ", " -1 ", " 5 0.75 0.4 1 16", " 2   2   2   2  ", " 3   3   1   16 "));
    PIV piv;
    // The thread count has no line in the file. It is set before reading so that the check further
    // down can show that readCfgProc leaves it alone.
    piv.Inp.FlagNumThreads = 3;
    piv.readCfgProc(path);
    const auto v = piv.GetVect();
    EXPECT_EQ(v[0], (IntVector{128, 64, 32}));
    EXPECT_EQ(v[2], v[0]);
    EXPECT_EQ(v[3], v[1]);
    EXPECT_EQ(piv.Inp.NIterazioni, 7);
    EXPECT_EQ(piv.Inp.flagAdaptive, 5);
    // The adaptive line starts with 5, which comes back as 5 in flagAdaptive and as -5 here. In
    // the second file that value is 0, and SemiDimCalcVel is then 3, the last of the half-widths.
    EXPECT_EQ(piv.Inp.SemiDimCalcVel, -5);
    EXPECT_EQ(piv.Inp.numInitIt, 4);
    EXPECT_EQ(piv.Inp.IntIniz, 57);
    EXPECT_EQ(piv.Inp.FlagInt, 1);
    EXPECT_EQ(piv.Inp.IntFin, 53);
    EXPECT_EQ(piv.Inp.IntCorr, 4);
    EXPECT_EQ(piv.Inp.FlagValid, 2);
    EXPECT_DOUBLE_EQ(piv.Inp.ErroreMed, 0.5);
    EXPECT_EQ(piv.Inp.FlagAttivaValSN, 3);
    EXPECT_DOUBLE_EQ(piv.Inp.SogliaFcl, 0.2);
    EXPECT_EQ(piv.Inp.FlagCorrezioneVel, 2);
    // The line "[0 1.05]" means off, and the sign carries that: the value is kept but made
    // negative.
    EXPECT_DOUBLE_EQ(piv.Inp.PercCap, -1.05);
    EXPECT_EQ(piv.Inp.FlagNumThreads, 3);
    EXPECT_EQ(piv.GetWindowingVect()[3], (IntVector{3, 3, 1, 16}));
    EXPECT_EQ(piv.GetWindowingVect()[4], (IntVector{0, 0, 1, 1}));

    // the same file with explicit widths and no adaptive process
    const std::string plain = writeFile(dir, "plain.cfg",
                                        cfgText(" 96  48  24 ", " 32  8   4  ", " 0 0.75 0.4 1 16", " 0 ", " 0   0   3 "));
    // Read into the same engine, so the adaptive settings of the first file must not survive.
    // Short lists are filled up to four entries with their last value: "0" becomes {0, 0, 0, 0}
    // and "0 0 3" becomes {0, 0, 3, 3}.
    piv.readCfgProc(plain);
    EXPECT_EQ(piv.GetVect()[2], (IntVector{96, 48, 24}));
    EXPECT_EQ(piv.Inp.flagAdaptive, 0);
    EXPECT_EQ(piv.Inp.SemiDimCalcVel, 3);
    EXPECT_EQ(piv.GetWindowingVect()[1], (IntVector{0, 0, 0, 0}));
    EXPECT_EQ(piv.GetWindowingVect()[3], (IntVector{0, 0, 3, 3}));
}

// "[0 x]" is capping off for every x, 0 included: never -0.0, which reads as on.
TEST(PivApi, ReadCfgProcCappingOff) {
    QTemporaryDir dir;
    const std::string good = cfgText(" -1 ", " -1 ", " 0 0.75 0.4 1 16", " 0 ", " 0 ");
    for (const char* line : {"[0 1.05]", "[0 0]", "[0 -0]", "[0 -2.5]"}) {
        std::string text = good;
        text.replace(text.find("[0 1.05]"), 8, line);
        PIV piv;
        piv.readCfgProc(writeFile(dir, "cap.cfg", text));
        // Negative zero is not less than zero, so turning the sign of a plain 0 would fail here.
        EXPECT_LT(piv.Inp.PercCap, 0) << line;
        EXPECT_FALSE(piv.Inp.PercCap == 0) << line;
    }
}

TEST(PivApi, ReadCfgProcRejectsBadFilesUnchanged) {
    QTemporaryDir dir;
    const std::string good = cfgText(" -1 ", " -1 ", " 0 0.75 0.4 1 16", " 0 ", " 0 ");
    PIV piv;
    const auto before = piv.GetVect();
    struct Case {
        std::string text;
        const char* reason;
    };
    std::string noTag = good;
    noTag[1] = 'X';
    std::string truncated = good.substr(0, good.find("[ 0 0 0 0 0]"));
    std::string badNumber = good;
    // The first "53," is the dense predictor line. The interpolation line above it also holds a
    // 53, but followed by a space, so it is not touched.
    badNumber.replace(badNumber.find("53,"), 3, "xx,");
    std::string zeroSize = good;
    zeroSize.replace(zeroSize.find("[ 128 64  32 ]"), 14, "[ 128 0   32 ]");
    std::string wrapsToValidSize = good; // 2^32 + 32 must not be read as 32
    wrapsToValidSize.replace(wrapsToValidSize.find("[ 128 64  32 ]"), 14, "[ 128 64 4294967328 ]");
    std::string notFinite = good;
    notFinite.replace(notFinite.find("[ 2 3]"), 6, "[ nan 3]");
    std::string infinite = good;
    infinite.replace(infinite.find("7,"), 2, "inf,");
    std::string fractionalSize = good; // never rounded to 65
    fractionalSize.replace(fractionalSize.find("[ 128 64  32 ]"), 14, "[ 128 64.5 32 ]");
    std::string fractionalCode = good;
    fractionalCode.replace(fractionalCode.find("53,"), 3, "52.5,");
    for (const Case& c :
         {Case{noTag, "version tag"}, Case{truncated, "value lines"}, Case{badNumber, "no valid value"},
          Case{zeroSize, "sizes must be positive"}, Case{wrapsToValidSize, "out of range"},
          Case{notFinite, "no valid value"}, Case{infinite, "no valid value"},
          Case{fractionalSize, "line 4 holds a fractional value"},
          Case{fractionalCode, "holds a fractional value"}}) {
        const std::string path = writeFile(dir, "bad.cfg", c.text);
        EXPECT_NE(reasonOf([&] { piv.readCfgProc(path); }).find(c.reason), std::string::npos) << c.reason;
        // One engine reads all the bad files, and several of them fail well after the lines with
        // the window sizes. The vectors must still be the old ones, so nothing may be applied
        // before the whole file has been accepted.
        EXPECT_EQ(piv.GetVect(), before);
    }
    EXPECT_NE(reasonOf([&] { piv.readCfgProc(dir.filePath("missing.cfg").toStdString()); }).find("cannot be opened"),
              std::string::npos);
}

// Threads the system refuses give an engine error, never the end of the
// program. The address space of a child process is capped so that thread
// stacks cannot be mapped; the cap binds root as well.
TEST(PivApi, RefusedThreadsRaiseAnEngineError) {
    PIV piv;
    // The images are made before the fork, so the child already has them when its memory is capped
    // and needs new memory only for the run and its threads.
    setLongRun(piv, 0, 1);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0, unused = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &unused) != 2) pages = 0;
            std::fclose(f);
        }
        // The first number in statm is the size of the process in pages. The cap is that size plus
        // 64 MiB: with stacks of 8 MiB, a common default on Linux, eight threads would use it up,
        // far fewer than the 256 asked for.
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
        const rlimit limit{cap, cap};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        piv.Inp.FlagNumThreads = 256;
        try {
            piv.PIV_Run();
            // The exit status tells the parent what happened: 0 for the expected error, 2 if the
            // threads were granted, 3 if the cap could not be set, 4 for an engine error with
            // another reason and 5 for an exception of another type.
            _exit(2); // the threads were granted after all
        } catch (const EngineError& e) {
            _exit(std::string(e.what()).find("engine threads") != std::string::npos ? 0 : 4);
        } catch (...) {
            _exit(5);
        }
    }
    int status = 0;
    pid_t done = 0;
    // Polls without blocking for up to 2000 x 10 ms, about 20 seconds; waitpid returns 0 while the
    // child still runs.
    for (int t = 0; t < 2000 && done == 0; ++t) { // a broken team can hang its process
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The second waitpid reaps the killed child. Its result is not stored, so done stays 0 and the
    // next line reports the hang.
    if (done == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    ASSERT_NE(done, 0) << "the child hung";
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot limit the address space here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
