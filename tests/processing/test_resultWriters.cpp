/*
 * Writes small generated fields and images through saveResults and saveMin into a temporary
 * folder, then reads the files back to check names, contents and types. pivRecord supplies a run
 * record whose output folder exists, and ramp, instNames and instField supply data in which each
 * variable has its own values. The tests also cover rewriting, writing from several threads at
 * once, and what is left on disk after an error.
 */
#include "processing/resultWriters.h"

#include "PipelineFixture.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/plt_util.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace pipeline_test;

namespace {

// A PIV run record for nimg pairs writing under dir/out/run with outType.
dataTreePar pivRecord(const QString& dir, int nimg, int outType = 0) {
    dataTreePar d(kPiv);
    INPpar inp = inputRecord(kPiv, dir, nimg);
    OUTpar out = outputRecord(kPiv, dir, 128, outType);
    d.setProc(&inp, &out);
    // The writer does not create this folder: the last check of the Failures test expects an error
    // when it is missing. The path can be read only after setProc has filled the record.
    QDir().mkpath(d["outPath"].toText());
    return d;
}

// Element i, counted row by row, is i * scale: 2 x 3 with scale 3 gives 0, 3, 6, 9, 12, 15.
NdArray ramp(NdArray::DType t, std::int64_t rows, std::int64_t cols, double scale = 1.0) {
    NdArray a(t, {rows, cols});
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, static_cast<double>(i) * scale);
    return a;
}

// Must stay in step with instField: same count, same order, with the integer "Info" at index 5.
QStringList instNames() {
    return {"x", "y", "U", "V", "CC", "Info", "SN"};
}
std::vector<NdArray> instField(std::int64_t rows, std::int64_t cols) {
    std::vector<NdArray> v;
    // Each variable has a different scale, k + 1, so two variables written in the wrong order
    // would not compare equal.
    for (int k = 0; k < 7; ++k)
        v.push_back(ramp(k == 5 ? NdArray::DType::Int32 : NdArray::DType::Float64, rows, cols, k + 1));
    return v;
}

TEST(SaveResults, FileNamesFollowThePairCount) {
    QTemporaryDir tmp;
    struct Case {
        int nimg;
        Value key;
        const char* name;
    };
    // The number is padded to as many digits as the pair count has: pair 1 is "1" of 9, "01" of 10
    // and "001" of 250. Key -1 gives the name without a suffix, and a text key is used as it is.
    // All names differ, so no case can pass on another's file.
    const Case cases[] = {
        {9, Value(1), "run_1.mat"},        {9, Value(9), "run_9.mat"},     {10, Value(1), "run_01.mat"},
        {10, Value(10), "run_10.mat"},     {250, Value(1), "run_001.mat"}, {10, Value(-1), "run.mat"},
        {10, Value("it3"), "run_it3.mat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dataTreePar d = pivRecord(tmp.path(), c.nimg);
        saveResults(d, c.key, instField(2, 3), instNames());
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("out/") + c.name)));
    }
}

TEST(SaveResults, MatFileHoldsEveryVariableInOrderWithRowsAlongY) {
    QTemporaryDir tmp;
    const dataTreePar d = pivRecord(tmp.path(), 3);
    const std::vector<NdArray> field = instField(2, 3);
    saveResults(d, Value(2), field, instNames());
    const auto mat = readMat(tmp.filePath("out/run_2.mat"));
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->names, instNames());
    const MatVar& U = (*mat)["U"];
    EXPECT_EQ(U.shape, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(U.cls, MAT_C_DOUBLE);
    // The source counts row by row, so row 1, column 2 is element 1 * 3 + 2 = 5, which in U (scale
    // 3) is 15. A transposed file would fail here.
    for (std::int64_t r = 0; r < 2; ++r)
        for (std::int64_t c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(U.at(r, c), field[2].at(static_cast<std::size_t>(r * 3 + c)));
    EXPECT_EQ((*mat)["Info"].cls, MAT_C_INT32);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(QDir(tmp.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"run_2.mat"});
}

TEST(SaveResults, RewritingReplacesTheFile) {
    QTemporaryDir tmp;
    const dataTreePar d = pivRecord(tmp.path(), 3);
    saveResults(d, Value(-1), instField(2, 3), instNames());
    // The other shape tells the new content from the old.
    saveResults(d, Value(-1), instField(4, 5), instNames());
    const auto mat = readMat(tmp.filePath("out/run.mat"));
    ASSERT_TRUE(mat);
    EXPECT_EQ((*mat)["x"].shape, (std::vector<std::int64_t>{4, 5}));
}

// The pool tasks write their pair files at the same time (shows under the
// thread-sanitizer build).
TEST(SaveResults, PairFilesWrittenAtOnceFromSeveralTasks) {
    QTemporaryDir tmp;
    const dataTreePar d = pivRecord(tmp.path(), 40);
    std::vector<std::thread> tasks;
    // Thread t writes pairs t * 10 + 1 to t * 10 + 10, so the four together cover 1 to 40 without
    // sharing a file. They do share the one record, which is only read.
    for (int t = 0; t < 4; ++t)
        tasks.emplace_back([&d, t] {
            for (int k = 0; k < 10; ++k)
                saveResults(d, Value(t * 10 + k + 1), instField(2, 3), instNames());
        });
    for (auto& t : tasks)
        t.join();
    for (int n = 1; n <= 40; ++n) {
        const auto f =
            readMat(tmp.filePath(QStringLiteral("out/run_%1.mat").arg(n, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f) << n;
        EXPECT_EQ(f->names, instNames());
    }
}

TEST(SaveResults, TecplotFileCarriesTheTitleAndTheVariables) {
    QTemporaryDir tmp;
    const dataTreePar d = pivRecord(tmp.path(), 3, 1);
    saveResults(d, Value(1), instField(2, 3), instNames());
    const QString name = tmp.filePath("out/run_1.plt");
    const PltField f = readPlt(name);
    EXPECT_EQ(f.varNames, instNames());
    // The variables run along the last axis, so the seven values of a point lie together.
    EXPECT_EQ(f.data.shape(), (std::vector<std::int64_t>{2, 3, 7}));
    const QByteArray bytes = [&] {
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_TRUE(bytes.startsWith("#!TDV71 "));
}

// A call that cannot be right, such as an unknown extension or a wrong number of names, gives
// invalid_argument. Trouble with the file system gives runtime_error.
TEST(SaveResults, Failures) {
    QTemporaryDir tmp;
    dataTreePar d = pivRecord(tmp.path(), 3);
    d["outExt"] = ".xyz";
    EXPECT_THROW(saveResults(d, Value(1), instField(2, 3), instNames()), std::invalid_argument);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out/run_1.xyz")));

    d["outExt"] = ".mat";
    EXPECT_THROW(saveResults(d, Value(1), instField(2, 3), {"x"}), std::invalid_argument);

    // A folder in the way of the file: an error, and no temporary file left.
    QDir().mkpath(tmp.filePath("out/run_2.mat"));
    EXPECT_THROW(saveResults(d, Value(2), instField(2, 3), instNames()), std::runtime_error);
    // The blocking folder itself is not listed, because only files are asked for; hidden ones are
    // included so that a leftover temporary file would show.
    EXPECT_EQ(QDir(tmp.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{});

    d["outPathRoot"] = tmp.filePath("missing/run");
    EXPECT_THROW(saveResults(d, Value(1), instField(2, 3), instNames()), std::runtime_error);
}

TEST(SaveMin, OneImagePerCameraAndFrameAtTheImagesDepth) {
    QTemporaryDir tmp;
    dataTreePar d(kMin);
    d["outPathRoot"] = tmp.filePath("run");
    d["ncam"] = 2;
    // The order is camera 1 a, b, then camera 2 a, b. The first image reaches 11 * 5000 = 55000,
    // which fits 16 bits but would be lost in 8.
    std::vector<NdArray> images{ramp(NdArray::DType::UInt16, 3, 4, 5000),
                                ramp(NdArray::DType::UInt16, 3, 4, 7), ramp(NdArray::DType::UInt8, 3, 4, 2),
                                ramp(NdArray::DType::UInt8, 3, 4, 3)};
    saveMin(d, images);
    const char* names[] = {"run_cam1_a_min.png", "run_cam1_b_min.png", "run_cam2_a_min.png",
                           "run_cam2_b_min.png"};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(names[j]);
        // j / 2 is the camera and j % 2 the frame, both from 0, while the file name counts cameras
        // from 1: j = 2 gives "cam2_a".
        EXPECT_EQ(minImageFileName(tmp.filePath("run"), j / 2, j % 2), tmp.filePath(names[j]));
        EXPECT_EQ(readImage(tmp.filePath(names[j])), images[static_cast<std::size_t>(j)]);
    }
    // The names the bridges hand to the steps are the files written, per camera [a, b].
    const Value listed = minImageFileNames(tmp.filePath("run"), 2);
    ASSERT_EQ(listed.size(), 2u);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(listed[std::size_t(j / 2)][std::size_t(j % 2)].toText(), tmp.filePath(names[j])) << names[j];
    EXPECT_EQ(minImageFileNames(tmp.filePath("run"), 0).size(), 0u);
}

// The empty second image cannot be written. Images go out in order, so the first file stays on
// disk and those after the failure are not attempted.
TEST(SaveMin, StopsAtTheFailingSlot) {
    QTemporaryDir tmp;
    dataTreePar d(kMin);
    d["outPathRoot"] = tmp.filePath("run");
    d["ncam"] = 2;
    std::vector<NdArray> images{ramp(NdArray::DType::UInt8, 3, 4), NdArray(NdArray::DType::Float64, {0}),
                                ramp(NdArray::DType::UInt8, 3, 4)};
    EXPECT_THROW(saveMin(d, images), std::invalid_argument);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("run_cam1_a_min.png")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("run_cam2_a_min.png")));
}

} // namespace
