/*
 * Runs single tasks of the PIV and minimum-image families directly, without a worker pool, and
 * checks the status, index and text they return as well as the sums kept in their context.
 * TaskTest holds the record, the stop event and the context: first() calls the init function,
 * which builds the context and handles one item, and next() handles further items with that
 * context. A test therefore changes the record before first() if set-up has to see it, and calls
 * first() before next(). The two fixtures write real images to a temporary folder, and the
 * free-standing tests cover background subtraction, index arithmetic and the progress callback.
 */
#include "processing/pivParFor.h"
#include "processing/preProcParFor.h"

#include "PipelineFixture.h"
#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "processing/resultWriters.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pipeline_test;

namespace {

// A single row of equal values; n can be changed to build an array that does not fit another.
NdArray filled(NdArray::DType t, double v, std::int64_t n = 4) {
    NdArray a(t, {1, n});
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, v);
    return a;
}

// Plain unsigned subtraction would wrap round: 100 - 110 gives 65526 in 16 bits and 246 in 8 bits,
// turning dark pixels into bright ones. Float images do not wrap but are cut at 0 too.
TEST(SubtractBackground, SaturatesAtZero) {
    struct Case {
        const char* what;
        NdArray::DType type;
        double pixel, background, expected;
    };
    // 60000 does not fit a signed 16-bit number, so that case would also expose signed arithmetic.
    const Case cases[] = {
        {"16 bits, darker than the background", NdArray::DType::UInt16, 100, 110, 0},
        {"8 bits, darker than the background", NdArray::DType::UInt8, 100, 110, 0},
        {"16 bits, brighter", NdArray::DType::UInt16, 60000, 110, 59890},
        {"8 bits, brighter", NdArray::DType::UInt8, 200, 50, 150},
        {"equal", NdArray::DType::UInt16, 7, 7, 0},
        {"float images", NdArray::DType::Float32, 3.5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NdArray img = filled(c.type, c.pixel);
        subtractBackground(img, filled(c.type, c.background));
        EXPECT_EQ(img, filled(c.type, c.expected));
    }
    NdArray img = filled(NdArray::DType::UInt16, 1);
    // Four pixels against five background values: differing shapes are refused with an exception.
    EXPECT_THROW(subtractBackground(img, filled(NdArray::DType::UInt16, 1, 5)), std::invalid_argument);
}

// In a time-resolved series neighbouring pairs share an image, so frame a of pair 3 is frame b of
// pair 2 and needs that frame's background, slot 1. Without time resolution the slot is just the
// frame number.
TEST(BackgroundSlot, TimeResolvedOddPairsSwapTheFrames) {
    EXPECT_EQ(backgroundSlot(2, 0, true), 0);
    EXPECT_EQ(backgroundSlot(2, 1, true), 1);
    EXPECT_EQ(backgroundSlot(3, 0, true), 1);
    EXPECT_EQ(backgroundSlot(3, 1, true), 0);
    EXPECT_EQ(backgroundSlot(3, 0, false), 0);
}

// ---------------------------------------------------------------- PIV pairs

// One pool task of a pair-task family, driven by hand.
template <class Context> class TaskTest : public ::testing::Test {
protected:
    using Init = std::tuple<int, Value, std::shared_ptr<Context>> (*)(ParForEvent&, int, int,
                                                                      const dataTreePar&, int);
    using Proc = std::pair<int, Value> (*)(int, int, Context&, const dataTreePar&, int);
    // Takes the two functions of a family as plain pointers, so the same helpers serve both PIV
    // and minimum tasks.
    TaskTest(ProcStep ps, Init init, Proc proc) : data(ps), init_(init), proc_(proc) {}

    // Item i as the first item of a task, then further items of it.
    PairTaskResult first(int i, int procId = 0, int numProcs = 1) {
        auto [flag, var, P] = init_(ev, i, procId, data, numProcs);
        // Kept because next() dereferences it; if the init function throws, ctx stays unset.
        ctx = P;
        return PairTaskResult::fromFlagVar(flag, var);
    }
    PairTaskResult next(int i, int procId = 0, int numProcs = 1) {
        auto [flag, var] = proc_(i, procId, *ctx, data, numProcs);
        return PairTaskResult::fromFlagVar(flag, var);
    }
    // Imitates the status left by an earlier run, which tasks consult to decide whether to skip an
    // item or to stay quiet about a repeated failure.
    void setStored(int i, int pim) { data["list_pim"][static_cast<std::size_t>(i)] = pim; }

    // Members are destroyed in reverse order, so the context goes first and the folder last.
    QTemporaryDir tmp;
    dataTreePar data;
    ParForEvent ev;
    std::shared_ptr<Context> ctx;

private:
    Init init_;
    Proc proc_;
};

class PivPairTask : public TaskTest<PivTaskContext> {
protected:
    PivPairTask() : TaskTest(kPiv, initPIV, procPIV) {}
    void SetUp() override {
        writePairs(imgFolder(), 3);
        makeRecord();
    }
    QString imgFolder() const { return tmp.filePath("img"); }
    // Rebuilds the record from nothing and leaves the images alone; a test calls it again before
    // first() to mark files as missing.
    void makeRecord(const QStringList& missing = {}) {
        data = dataTreePar(kPiv);
        INPpar inp = inputRecord(kPiv, imgFolder(), 3, missing);
        OUTpar out = outputRecord(kPiv, tmp.path());
        PROpar pro = processRecord();
        data.setProc(&inp, &out, &pro);
        data["numPivOmpCores"] = 1;
        // SetUp has created only the image folder so far, so the output folder must be made before
        // a task saves into it.
        QDir().mkpath(data["outPath"].toText());
    }
};

TEST_F(PivPairTask, DonePairIsWrittenSummedAndTabulated) {
    const PairTaskResult r = first(0);
    // 65550 is 65536 + 14; a later visit to a pair stored with this status returns just the 14, as
    // the next test shows.
    EXPECT_EQ(r.status, 65550);
    EXPECT_EQ(r.index, 0);
    EXPECT_TRUE(r.text.startsWith("img_0a.tif-img_0b.tif\nIt    IW")) << r.text.toStdString();
    // Result files count from 1, so pair 0 is saved as run_1.mat.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("out/run_1.mat")));
    EXPECT_EQ(ctx->Media.cont(), 1);
    ASSERT_EQ(r.fieldData.size(), 7u); // task 0 sends its field for the live display
    const auto mat = readMat(tmp.filePath("out/run_1.mat"));
    // Must hold before the optional is dereferenced below.
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->names, (QStringList{"x", "y", "U", "V", "CC", "Info", "SN"}));
    // Entry 2 of the fields is U, the third variable in the file, so the fields follow the file's
    // order.
    EXPECT_EQ(r.fieldData[2].array().shape(), (*mat)["U"].shape);

    // The same context now plays task 1 of 2: the pair is still summed, but no arrays travel back.
    const PairTaskResult other = next(1, 1, 2);
    EXPECT_EQ(other.status, 65550);
    EXPECT_EQ(other.fieldData.size(), 0u); // only task 0 sends fields
    EXPECT_EQ(ctx->Media.cont(), 2);
}

TEST_F(PivPairTask, FinalisedPairOpensNothing) {
    first(0);
    setStored(1, 65550);
    // The record still says that the image exists, so an attempt to read it would end in an error
    // status instead of 14.
    QFile::remove(QDir(imgFolder()).filePath("img_1a.tif"));
    const PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 14);
    // -1 tells the caller that there is nothing to record for this item.
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(r.text, "img_1a.tif-img_1b.tif");
}

TEST_F(PivPairTask, MissingFrameB) {
    // The file stays on disk and only the record calls it missing, so the error has to come from
    // the record's flag.
    makeRecord({"img_1b.tif"});
    first(0);
    PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(
        r.text,
        "img_1a.tif-img_1b.tif\n!!!!!!!!!! Error while reading the image img_1b.tif:\nThe image file is "
        "missing!\n");
    setStored(1, 1); // the same failure again is not logged again
    r = next(1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.index, -1);
}

// The file exists and passes the missing-file check, so the failure comes from decoding it; the
// status is 1 as for a missing frame, and the text gives the cause.
TEST_F(PivPairTask, UnreadableFrameA) {
    QFile f(QDir(imgFolder()).filePath("img_1a.tif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not an image");
    // Flushes the text, so that the task meets the damaged contents.
    f.close();
    first(0);
    const PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.index, 1);
    EXPECT_TRUE(
        r.text.startsWith("img_1a.tif-img_1b.tif\n!!!!!!!!!! Error while reading the image img_1a.tif:\n"))
        << r.text.toStdString();
    // Only pair 0 counts; the unreadable pair must not enter the averages.
    EXPECT_EQ(ctx->Media.cont(), 1);
}

TEST_F(PivPairTask, StopBeforeReading) {
    first(0);
    // Set after first(), so that the context and pair 0 are complete and only pair 1 meets the
    // stop.
    ev.set();
    const PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.index, -1);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out/run_2.mat")));
}

TEST_F(PivPairTask, StopDuringTheEngineRun) {
    first(0);
    ParForEvent engineStop; // what the engine polls, set; the stage checks see none
    engineStop.set();
    // Redirects just the engine's pointer; ev stays clear, so the task gets past its own checks
    // and into the engine. engineStop must outlive the call.
    ctx->WraOut.eventExit = &engineStop;
    const PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 2);
    // The status is 2, as for an engine error, but the index of -1 keeps the interrupted pair from
    // being recorded as failed.
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(ctx->WraOut.flagFerma, -1);
    EXPECT_EQ(ctx->Media.cont(), 1);
}

TEST_F(PivPairTask, EngineErrorShowsOnlyTheReason) {
    first(0);
    // The images are 128 pixels high, so pair 1 is turned down although pair 0 ran with the same
    // context.
    ctx->piv->Inp.ImgH = 50; // the engine refuses images of another size
    PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.index, 1);
    EXPECT_TRUE(
        r.text.startsWith("img_1a.tif-img_1b.tif\n!!!!!!!!!! Error while processing data:\nThe images are "))
        << r.text.toStdString();
    // The engine's own location details are cut from the message that the user sees.
    EXPECT_FALSE(r.text.contains("Module:"));
    setStored(1, 2);
    // With status 2 already stored, the same failure again is not reported a second time.
    EXPECT_EQ(next(1).index, -1);
}

TEST_F(PivPairTask, UnwritableResultStaysOutOfTheSums) {
    // Pair 1 is saved as run_2.mat, and a folder of that name makes opening the file fail while
    // pair 0 can still be written.
    QDir().mkpath(tmp.filePath("out/run_2.mat")); // a folder where the file should go
    first(0);
    const PairTaskResult r = next(1);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.index, 1);
    EXPECT_TRUE(r.text.contains("\n!!!!!!!!!! Error while saving the results:\n")) << r.text.toStdString();
    EXPECT_EQ(ctx->Media.cont(), 1); // only pair 0: a resumed run adds pair 1 once
}

// A background that cannot be loaded concerns every pair, so the init function throws instead of
// returning a status for one item.
TEST_F(PivPairTask, UnreadableBackgroundEndsTheTaskSetUp) {
    data["FlagMIN"] = true;
    data["Imin"] =
        Value::listOf({Value::listOf({tmp.filePath("nothing_a.png"), tmp.filePath("nothing_b.png")})});
    try {
        first(0);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Both files are absent; the message names the first one, frame a.
        EXPECT_EQ(std::string(e.what()),
                  ("Error while opening historical minimum background image file: " +
                   tmp.filePath("nothing_a.png") + ". PIV process will not be executed!")
                      .toStdString());
    }
}

TEST_F(PivPairTask, BackgroundIsSubtractedBeforeTheEngine) {
    // A background brighter than every pixel leaves black images: the
    // engine then finds no valid vector, while the plain pair is fine.
    const QString a = tmp.filePath("bg_a.png"), b = tmp.filePath("bg_b.png");
    NdArray full(NdArray::DType::UInt16, {128, 128});
    // 65535 is the largest 16-bit value, so with subtraction cut at 0 no pixel can stay above
    // black.
    for (std::size_t i = 0; i < full.size(); ++i)
        full.set(i, 65535);
    writePngImage(a, full);
    writePngImage(b, full);
    data["FlagMIN"] = true;
    data["Imin"] = Value::listOf({Value::listOf({a, b})});
    const PairTaskResult r = first(0);
    // The pair still counts as processed: finding no valid vector is a result, not an error.
    ASSERT_TRUE(r.status & FLAG_PROC[0]) << r.text.toStdString();
    // Entry 5 is Info, the sixth variable in the result file's order.
    const NdArray& info = r.fieldData[5].array();
    double valid = 0;
    for (std::size_t i = 0; i < info.size(); ++i)
        valid += info.at(i);
    EXPECT_EQ(valid, 0);
}

// ---------------------------------------------------------------- minimum items

TEST(MinImageIndex, EntriesOfCamerasItemsAndFrames) {
    struct Case {
        const char* what;
        int ncam, pairs;
        bool tr;
        int cam, item, frame, expected;
    };
    const Case cases[] = {
        {"one camera", 1, 5, false, 0, 2, 0, 4},
        {"one camera, frame b", 1, 5, false, 0, 2, 1, 5},
        {"one camera, time-resolved item 3", 1, 7, true, 0, 3, 0, 12},
        {"two cameras, time-resolved, camera 0", 2, 6, true, 0, 1, 0, 4},
        {"two cameras, time-resolved, camera 1", 2, 6, true, 1, 1, 1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dataTreePar d(kMin);
        d["ncam"] = c.ncam;
        d["FlagTR"] = c.tr;
        // Only the length matters here: two cameras with 6 pairs make 24 entries.
        d["list_Image_Files"] = Value(QStringList(2 * c.ncam * c.pairs, QString()));
        EXPECT_EQ(minImageIndex(d, c.cam, c.item, c.frame), c.expected);
    }
}

class MinItemTask : public TaskTest<MinTaskContext> {
protected:
    MinItemTask() : TaskTest(kMin, initMIN, procMIN) {}
    void SetUp() override {
        writePairs(tmp.filePath("img"), 2);
        makeRecord();
    }
    // sogliaNoise is the gray level threshold below which an image is rejected; the default of 5
    // lets the synthetic images through.
    void makeRecord(const QStringList& missing = {}, double sogliaNoise = 5) {
        data = dataTreePar(kMin);
        INPpar inp = inputRecord(kMin, tmp.filePath("img"), 2, missing);
        OUTpar out = outputRecord(kMin, tmp.path());
        PROpar_Min pro(kMin);
        pro["SogliaNoise"] = sogliaNoise;
        // The minimum settings go in the fourth place and the PIV settings are left null.
        data.setProc(&inp, &out, nullptr, &pro);
    }
};

TEST_F(MinItemTask, BothFramesAccepted) {
    const PairTaskResult r = first(1);
    // 69134 is 65536 + 14 + 3584, where 3584 is 14 * 256: frame b uses the same bits as frame a,
    // moved up by eight.
    EXPECT_EQ(r.status, 69134);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.text, "img_1a.tif\nimg_1b.tif\n");
    EXPECT_EQ(ctx->compMin.contab(0), 1);
    EXPECT_EQ(ctx->compMin.contab(1), 1);
    EXPECT_EQ(r.fieldData.size(), 2u);
}

// Each camera has two slots, a and b, so two cameras fill slots 0 to 3, and the text lists the
// frames camera by camera.
TEST_F(MinItemTask, EveryCameraOfTheItemEntersItsOwnSlots) {
    INPpar inp = inputRecord(kMin, tmp.filePath("img"), 2);
    inp["imList"] = Value::listOf({inp["imList"][0], inp["imList"][0]}); // camera 2 sees the same files
    inp["imEx"] = Value::listOf({inp["imEx"][0], inp["imEx"][0]});
    inp["ncam"] = 2;
    data = dataTreePar(kMin);
    const OUTpar out = outputRecord(kMin, tmp.path());
    const PROpar_Min pro(kMin);
    data.setProc(&inp, &out, nullptr, &pro);
    const PairTaskResult r = first(1);
    EXPECT_EQ(r.status, 69134);
    EXPECT_EQ(r.text, "img_1a.tif\nimg_1b.tif\nimg_1a.tif\nimg_1b.tif\n");
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(ctx->compMin.contab(slot), 1) << slot;
    // Slot 2 is frame a of the second camera; it saw the same file as slot 0, so the minima must
    // be equal.
    EXPECT_EQ(ctx->compMin.Imin(2), ctx->compMin.Imin(0));
}

TEST_F(MinItemTask, ImagesTooDarkAreLeftOut) {
    // No gray level of a 16-bit image reaches this threshold, so both frames are rejected.
    makeRecord({}, 1e9);
    const PairTaskResult r = first(0);
    // Compared with the 69134 of an accepted item, 8 for frame a and 2048 for frame b are missing;
    // the item is still complete.
    EXPECT_EQ(r.status, 2 + 4 + 512 + 1024 + 65536);
    EXPECT_TRUE(r.text.contains("The gray levels in img_0a.tif are too small!"));
    EXPECT_EQ(ctx->compMin.contab(0), 0);
}

TEST_F(MinItemTask, StoredItemIsSkippedUnread) {
    setStored(1, 69134);
    // Would cause an error if the task tried to read the stored item again.
    QFile::remove(tmp.filePath("img/img_1a.tif"));
    first(0);
    const PairTaskResult r = next(1);
    // 3598 is the stored 69134 without its 65536.
    EXPECT_EQ(r.status, 3598);
    EXPECT_EQ(r.index, -1);
}

// Frames are judged one by one: a missing b neither removes a from the minimum nor keeps the item
// from being finalised.
TEST_F(MinItemTask, MissingFrameBLeavesFrameAInTheMinimum) {
    makeRecord({"img_0b.tif"});
    const PairTaskResult r = first(0);
    // 256 is the value 1 moved up by eight bits, the missing-image mark for frame b.
    EXPECT_TRUE(r.status & 256);
    EXPECT_TRUE(r.status & FLAG_FINALIZED[0]);
    EXPECT_EQ(r.index, 0);
    EXPECT_TRUE(r.text.endsWith("img_0b.tif\n!!!!!!!!!! The file img_0b.tif is missing!\n"))
        << r.text.toStdString();
    EXPECT_EQ(ctx->compMin.contab(0), 1);
    EXPECT_EQ(ctx->compMin.contab(1), 0);
}

TEST_F(MinItemTask, StopBeforeTheItem) {
    // Set before first(), so the init function itself has to notice the stop while still returning
    // a usable context.
    ev.set();
    const PairTaskResult r = first(0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(ctx->compMin.contab(0), 0);
}

// The callback passes the result on to the signal, then empties the array entry of var so that the
// fields are not kept, and returns whether a stop was asked for.
TEST(CallBackPIV, ForwardsDropsTheArraysAndAnswersTheStopFlag) {
    int seen = 0;
    Value got;
    const ProgressSignal signal = [&](int procId, int index, int status, const Value& fields,
                                      const QString& text) {
        ++seen;
        EXPECT_EQ(procId, 3);
        EXPECT_EQ(index, 7);
        EXPECT_EQ(status, 65550);
        EXPECT_EQ(text, "t");
        got = fields;
    };
    PairTaskResult r;
    r.status = 65550;
    r.index = 7;
    r.text = "t";
    r.fieldData = Value::listOf({NdArray(NdArray::DType::Float64, {2, 2})});
    Value var = r.var();
    // The flag is global, so the test sets it itself instead of relying on what ran before.
    FlagStopWorkers.store(0);
    EXPECT_FALSE(callBackPIV(true, 0.5, 3, r.status, Value(7), var, signal));
    EXPECT_EQ(seen, 1);
    // The signal received the fields, so the emptying checked on the next line happens only after
    // forwarding.
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(var[2].size(), 0u);
    FlagStopWorkers.store(1);
    Value none;
    // With the first argument false nothing is forwarded, and seen stays at 1, but the stop flag
    // is still answered.
    EXPECT_TRUE(callBackPIV(false, 0, -1, 0, Value(), none, signal));
    EXPECT_EQ(seen, 1);
    // Put back to 0 so that later tests in the same process do not start with a stop request.
    FlagStopWorkers.store(0);
}

} // namespace
