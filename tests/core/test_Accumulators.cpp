/*
 * Checks the arithmetic and the state changes of two running accumulators: MediaPIV for the means
 * and stresses of velocity fields, CompMin for the minimum and mean of images. Both follow the
 * same cycle: add samples, turn the sums into means, and turn the means back into sums before
 * adding more. Small constant arrays allow results worked by hand, and seeded random fields allow
 * a paused run to be compared with an uninterrupted one. Further tests merge worker accumulators,
 * rebuild an accumulator from its named fields, and check that refused input leaves it unchanged.
 */
#include "core/Accumulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

NdArray filled(double v, std::int64_t rows = 2, std::int64_t cols = 3) {
    NdArray a(NdArray::DType::Float64, {rows, cols});
    for (std::size_t i = 0; i < a.size(); ++i) a.set(i, v);
    return a;
}

// T sets the array's dtype as well as the values: std::uint16_t gives a UInt16 image.
template <class T> NdArray image(std::initializer_list<T> values, std::int64_t rows, std::int64_t cols) {
    return NdArray::fromVector<T>({rows, cols}, std::span<const T>(values.begin(), values.size()));
}

// A planar field: x, y, U, V, CC, Info, SN, each constant.
std::vector<NdArray> planar(double U, double V, double CC = 0.5, double Info = 1, double SN = 2) {
    return {filled(1), filled(2), filled(U), filled(V), filled(CC), filled(Info), filled(SN)};
}

// A field with different values at every point, from a seeded generator.
std::vector<NdArray> randomField(std::mt19937& gen, bool stereo) {
    std::uniform_real_distribution<double> d(-3, 3);
    const int n = stereo ? 9 : 7;
    std::vector<NdArray> out;
    for (int k = 0; k < n; ++k) {
        NdArray a(NdArray::DType::Float32, {4, 5});
        // The two coordinate arrays get the point's index, so they are the same in each field;
        // only the measured values are random.
        for (std::size_t i = 0; i < a.size(); ++i) a.set(i, k < 2 ? double(i) : d(gen));
        out.push_back(a);
    }
    out[stereo ? 7 : 5] = filled(1, 4, 5); // Info
    return out;
}

// Compares the sample count exactly and the arrays within a tolerance, because sums added in a
// different order round differently. Fields that are not arrays are skipped.
void expectNear(const MediaPIV& a, const MediaPIV& b, double tol = 1e-10) {
    ASSERT_EQ(a.fieldNames(), b.fieldNames());
    EXPECT_EQ(a.cont(), b.cont());
    for (const QString& n : a.fieldNames()) {
        const Value va = a.field(n);
        if (!va.isArray()) continue;
        const NdArray& x = va.array();
        const NdArray& y = b.arr(n);
        ASSERT_EQ(x.shape(), y.shape()) << n.toStdString();
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x.at(i), y.at(i), tol) << n.toStdString() << "[" << i << "]";
    }
}

// The samples are u = 1, 3, 2 and v = 0, 2, 1. The stress is the mean of the squares less the
// square of the mean, 14/3 - 4, and the mixed one is the mean product less the product of the
// means, 8/3 - 2. The second sample has Info 0 and still counts in the velocity means; Info itself
// becomes the share 2/3.
TEST(MediaPIV, MeanStressAndInfo) {
    MediaPIV m;
    m.sum(planar(1, 0, 0.5, 1));
    m.sum(planar(3, 2, 0.7, 0));
    m.sum(planar(2, 1, 0.9, 1));
    m.calcMedia();
    EXPECT_DOUBLE_EQ(m.arr("u").at(0), 2.0);
    EXPECT_DOUBLE_EQ(m.arr("up").at(0), (1.0 + 9 + 4) / 3 - 4);
    EXPECT_DOUBLE_EQ(m.arr("uvp").at(0), (0.0 + 6 + 2) / 3 - 2 * 1);
    EXPECT_DOUBLE_EQ(m.arr("Info").at(5), 2.0 / 3);
    EXPECT_DOUBLE_EQ(m.arr("FCl").at(0), 0.7);
    // Coordinates are taken, not added.
    EXPECT_DOUBLE_EQ(m.arr("x").at(0), 1.0);
    EXPECT_EQ(m.arr("u").shape(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(m.arr("u").dtype(), NdArray::DType::Float64);
}

TEST(MediaPIV, TwoFieldsExample) {
    MediaPIV m;
    m.sum(planar(1, 0));
    m.sum(planar(3, 0));
    m.calcMedia();
    EXPECT_DOUBLE_EQ(m.arr("u").at(0), 2.0);
    EXPECT_DOUBLE_EQ(m.arr("up").at(0), 1.0);
}

TEST(MediaPIV, RestoreGivesSumsBackAndIsIdempotent) {
    MediaPIV sums;
    sums.sum(planar(1, 2, 0.25));
    sums.sum(planar(3, -1, 0.75, 0));
    MediaPIV m(sums);
    m.calcMedia();
    m.calcMedia(); // a second turn into means changes nothing
    EXPECT_TRUE(m.FlagMean());
    // Undoes the stresses as well as the means. For u = 1 and 3 the mean is 2 and the stress 1, so
    // the sum of squares comes back as (1 + 4) * 2 = 10, which is 1 + 9.
    m.restoreSum();
    expectNear(m, sums, 1e-12);
    m.restoreSum(); // restoring twice (a failed run started again) must not multiply again
    expectNear(m, sums, 1e-12);

    m.sum(planar(2, 0, 0.5));
    m.calcMedia();
    // The third sample only gives the right mean if the first two were sums again: (1 + 3 + 2) / 3
    // = 2.
    EXPECT_DOUBLE_EQ(m.arr("u").at(0), 2.0);
    EXPECT_DOUBLE_EQ(m.arr("FCl").at(0), 0.5);
    EXPECT_DOUBLE_EQ(m.arr("up").at(0), (1.0 + 9 + 4) / 3 - 4);
}

TEST(MediaPIV, ResumeAfterPauseMatchesUninterruptedRun) {
    for (bool stereo : {false, true}) {
        const TypeCode step = stereo ? StepTypes::spiv : StepTypes::piv;
        // The fixed seed makes the fields the same on each run, so a failure can be repeated.
        std::mt19937 gen(7);
        std::vector<std::vector<NdArray>> fields;
        for (int k = 0; k < 10; ++k) fields.push_back(randomField(gen, stereo));

        MediaPIV whole(step);
        for (const auto& f : fields) whole.sum(f);
        whole.calcMedia();

        // Two worker accumulators merged per run; a pause after 4 pairs,
        // then a failed start that restored without adding, then the rest.
        MediaPIV record(step);
        auto runOver = [&](int from, int to) {
            // The record is left as means at the end of each run, so it has to become sums before
            // anything is merged. On the first run it is still empty and this must do no harm.
            record.restoreSum();
            MediaPIV w0(step), w1(step);
            for (int k = from; k < to; ++k) (k % 2 ? w1 : w0).sum(fields[k]);
            // w0 holds the first field of the run. Merging it first gives the record the same z as
            // the uninterrupted run, since only the first z is kept.
            record.sumMedia(w0);
            record.sumMedia(w1);
            record.calcMedia();
        };
        runOver(0, 4);
        record.restoreSum(); // failed start
        runOver(4, 10);
        expectNear(record, whole);
    }
}

// Stereo fields carry z between the coordinates and the velocities, so u is at index 3. z stays at
// the first value, 5, while w, fed with the same numbers, averages to 6. u is constant, so its
// mixed stress with w is zero up to rounding.
TEST(MediaPIV, StereoKeepsFirstZAndAddsW) {
    MediaPIV m(StepTypes::spiv);
    EXPECT_EQ(m.indu(), 3);
    for (double z : {5.0, 6.0, 7.0}) {
        std::vector<NdArray> f{filled(1), filled(2), filled(z), filled(1), filled(2), filled(z), filled(0.5),
                               filled(1),  filled(3)};
        m.sum(f);
    }
    m.calcMedia();
    EXPECT_DOUBLE_EQ(m.arr("z").at(0), 5.0);
    EXPECT_DOUBLE_EQ(m.arr("w").at(0), 6.0);
    EXPECT_NEAR(m.arr("wp").at(0), (25.0 + 36 + 49) / 3 - 36, 1e-12);
    EXPECT_NEAR(m.arr("uwp").at(0), 0.0, 1e-12);
}

TEST(MediaPIV, MergingAnEmptyAccumulatorChangesNothing) {
    MediaPIV m;
    m.sum(planar(1, 2));
    const MediaPIV before(m);
    m.sumMedia(MediaPIV());
    EXPECT_TRUE(m.equals(before));
}

// The checks must come before the first addition. If a field were refused halfway, some sums would
// already hold it, and the final comparison would show that.
TEST(MediaPIV, BadFieldsChangeNothing) {
    MediaPIV m;
    m.sum(planar(1, 2));
    const MediaPIV before(m);
    auto shortField = planar(1, 2);
    shortField.pop_back();
    EXPECT_THROW(m.sum(shortField), std::invalid_argument);
    auto otherSize = planar(1, 2);
    for (auto& a : otherSize) a = filled(1, 3, 3);
    EXPECT_THROW(m.sum(otherSize), std::invalid_argument);
    EXPECT_THROW(m.sumMedia(MediaPIV(StepTypes::spiv)), std::invalid_argument);
    EXPECT_TRUE(m.equals(before));
}

TEST(MediaPIV, FieldTableRestoresTheAccumulator) {
    MediaPIV m(StepTypes::spiv);
    m.setOutName("out_data.fluxa_spiv");
    std::mt19937 gen(3);
    m.sum(randomField(gen, true));
    m.calcMedia();
    MediaPIV copy(StepTypes::spiv);
    EXPECT_FALSE(copy.equals(m));
    // Setting the listed fields one after the other must be enough to rebuild the accumulator,
    // including whether it holds sums or means.
    for (const QString& n : m.fieldNames()) copy.setField(n, m.field(n));
    EXPECT_TRUE(copy.equals(m));
    EXPECT_TRUE(copy.FlagMean());

    EXPECT_THROW(copy.setField("u", Value("text")), std::invalid_argument);
    // The step type fixes which fields exist, so a stereo accumulator refuses to become a planar
    // one.
    EXPECT_THROW(copy.setField("stepType", StepTypes::piv), std::invalid_argument);
    EXPECT_THROW(copy.setField("cont", -1), std::invalid_argument);
    EXPECT_THROW(copy.setField("nothing", 1), std::invalid_argument);
    // An unknown name is an out_of_range when read, but an invalid_argument when set.
    EXPECT_THROW(copy.field("nothing"), std::out_of_range);
}

// ---------------------------------------------------------------- CompMin

TEST(CompMin, CheckImgUsesTheSquaredThreshold) {
    // Values 100 - d and 100 + d in equal numbers: mean 100, deviation d.
    auto img = [](double d) {
        NdArray a(NdArray::DType::UInt16, {2, 2});
        for (std::size_t i = 0; i < 4; ++i) a.set(i, i % 2 ? 100 + d : 100 - d);
        return a;
    };
    // The limit on the deviation is 1.5 * 1.5 = 2.25, so a deviation of 2 fails and 3 passes.
    // Against a plain 1.5 both would pass.
    EXPECT_FALSE(CompMin::checkImg(img(2), 5.0, 1.5));
    EXPECT_TRUE(CompMin::checkImg(img(3), 5.0, 1.5));
    EXPECT_FALSE(CompMin::checkImg(img(3), 100.0, 1.5)); // mean not above the threshold
    // An image without pixels is refused even with thresholds that hardly any image would fail.
    EXPECT_FALSE(CompMin::checkImg(NdArray(NdArray::DType::UInt8, {0}), -1, 0));
}

// One camera with two frames; laser type 0 makes the two frames share one minimum and one mean.
struct SingleLaser : ::testing::Test {
    CompMin c{1, 2};
    void SetUp() override { c.setLaserType(0); }
};

// The first pixel takes 10, 20, 30, 40 and 50 over both frames, which gives minimum 10 and mean
// 30. Both slots must report this pooled result and the pooled count of 5; the empty image adds
// nothing to it.
TEST_F(SingleLaser, FramesArePooled) {
    c.minSum(image<std::uint16_t>({10, 50, 30, 40}, 2, 2), 0);
    c.minSum(image<std::uint16_t>({20, 20, 30, 40}, 2, 2), 0);
    c.minSum(image<std::uint16_t>({30, 60, 5, 40}, 2, 2), 0);
    c.minSum(image<std::uint16_t>({40, 30, 30, 40}, 2, 2), 1);
    c.minSum(image<std::uint16_t>({50, 40, 30, 1}, 2, 2), 1);
    c.minSum(NdArray(NdArray::DType::UInt16, {0}), 1); // no rows: ignored
    c.calcMed();
    for (int k : {0, 1}) {
        EXPECT_EQ(c.contab(k), 5);
        EXPECT_EQ(c.Imin(k).dtype(), NdArray::DType::UInt16);
        EXPECT_EQ(c.Imin(k), image<std::uint16_t>({10, 20, 5, 1}, 2, 2));
        EXPECT_DOUBLE_EQ(c.med(k).at(0), 30.0);
        EXPECT_DOUBLE_EQ(c.med(k).at(1), 40.0);
    }
}

// Slot 0 never receives an image, so pooling must cope with an empty slot and still fill it with
// the result of slot 1.
TEST_F(SingleLaser, OnlyFrameBImages) {
    c.minSum(image<std::uint8_t>({4, 8}, 1, 2), 1);
    c.minSum(image<std::uint8_t>({6, 2}, 1, 2), 1);
    c.calcMed();
    for (int k : {0, 1}) {
        EXPECT_EQ(c.contab(k), 2);
        EXPECT_EQ(c.Imin(k), image<std::uint8_t>({4, 2}, 1, 2));
        EXPECT_DOUBLE_EQ(c.med(k).at(0), 5.0);
    }
}

// After calcMed both slots hold the pooled data of five images. Restoring must not leave that data
// in both, or the next pooling would count it twice and give 12 images instead of 7. The mean of 1
// to 7 is 4.
TEST_F(SingleLaser, ResumeCountsEarlierImagesOnce) {
    for (double v : {1.0, 2.0, 3.0}) c.minSum(filled(v, 1, 1), 0);
    for (double v : {4.0, 5.0}) c.minSum(filled(v, 1, 1), 1);
    c.calcMed();
    c.restoreMin();
    c.restoreMin(); // idempotent
    c.minSum(filled(6, 1, 1), 0);
    c.minSum(filled(7, 1, 1), 0);
    c.calcMed();
    c.calcMed(); // idempotent
    for (int k : {0, 1}) {
        EXPECT_EQ(c.contab(k), 7);
        EXPECT_DOUBLE_EQ(c.med(k).at(0), 4.0);
        EXPECT_DOUBLE_EQ(c.Imin(k).at(0), 1.0);
    }
}

// Laser type 1 does no pooling: two cameras with two frames make four independent slots. Slot 2
// gets no image and must come through calcMed with count 0 and an empty minimum.
TEST(CompMin, DoubleLaserKeepsSlotsApart) {
    CompMin c(2, 2);
    c.setLaserType(1);
    c.minSum(filled(2, 1, 2), 0);
    c.minSum(filled(4, 1, 2), 0);
    c.minSum(filled(9, 1, 2), 1);
    c.minSum(filled(7, 1, 2), 3);
    c.calcMed();
    EXPECT_DOUBLE_EQ(c.med(0).at(0), 3.0);
    EXPECT_DOUBLE_EQ(c.Imin(0).at(0), 2.0);
    EXPECT_DOUBLE_EQ(c.med(1).at(0), 9.0);
    EXPECT_EQ(c.contab(2), 0);
    EXPECT_EQ(c.Imin(2).size(), 0u);
    EXPECT_DOUBLE_EQ(c.med(3).at(1), 7.0);
}

// Slot 0 has data on both sides and is combined, while slot 1 has data only in b and is taken
// over. The result must equal feeding the three images to one accumulator.
TEST(CompMin, MergeOfWorkerAccumulators) {
    CompMin a(1, 2), b(1, 2), whole(1, 2);
    for (auto* acc : {&a, &b, &whole}) acc->setLaserType(1);
    const NdArray i1 = image<std::uint16_t>({3, 9}, 1, 2), i2 = image<std::uint16_t>({5, 1}, 1, 2);
    a.minSum(i1, 0);
    b.minSum(i2, 0);
    b.minSum(i2, 1);
    whole.minSum(i1, 0);
    whole.minSum(i2, 0);
    whole.minSum(i2, 1);
    a.calcMin(b);
    EXPECT_TRUE(a.equals(whole));
    // A different camera count, another image size and slot 2 of two slots (0 and 1) are each
    // refused, and the last line checks that nothing changed.
    EXPECT_THROW(a.calcMin(CompMin(2, 2)), std::invalid_argument);
    EXPECT_THROW(a.minSum(filled(1, 3, 3), 0), std::invalid_argument);
    EXPECT_THROW(a.minSum(i1, 2), std::invalid_argument);
    EXPECT_TRUE(a.equals(whole));
}

TEST(CompMin, FieldTableAndInconsistentSlots) {
    CompMin c(1, 2);
    c.setLaserType(0);
    c.minSum(image<std::uint16_t>({3, 9}, 1, 2), 0);
    c.calcMed();
    CompMin copy;
    for (const QString& n : c.fieldNames()) copy.setField(n, c.field(n));
    EXPECT_TRUE(copy.equals(c));
    EXPECT_EQ(copy.Imin(0).dtype(), NdArray::DType::UInt16);
    EXPECT_FALSE(copy.isEmpty());
    EXPECT_TRUE(CompMin().isEmpty());

    copy.setField("ncam", 3); // lists no longer fit: operations refuse instead of reading past them
    EXPECT_THROW(copy.minSum(filled(1, 1, 2), 0), std::runtime_error);
    EXPECT_THROW(copy.restoreMin(), std::runtime_error);
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the slot count has to be worked out
    // in a wider type before it is compared with the lists.
    copy.setField("ncam", 65536); // a slot count beyond int
    copy.setField("nframe", 65536);
    EXPECT_THROW(copy.restoreMin(), std::runtime_error);
    EXPECT_THROW(copy.setField("ncam", Value(std::int64_t(1) << 33)), std::invalid_argument);
}

// Accumulators read from a file may hold no slot at all.
TEST(CompMin, NoFramesOrNoCameras) {
    for (const auto& [ncam, nframe] : {std::pair{1, 0}, std::pair{0, 2}, std::pair{0, 0}})
        for (int laserType : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("%1 cameras, %2 frames, laser type %3")
                             .arg(ncam)
                             .arg(nframe)
                             .arg(laserType)
                             .toStdString());
            CompMin c;
            // Empty lists agree with a slot count of 0, so this is a consistent accumulator and
            // must not be refused. Laser type 0 is the risky case, because pooling would otherwise
            // reach for a first slot that does not exist.
            for (const char* f : {"Imin", "med", "contab"})
                c.setField(f, Value(Value::List{}));
            c.setField("ncam", ncam);
            c.setField("nframe", nframe);
            c.setField("LaserType", laserType);
            EXPECT_NO_THROW(c.calcMed());
            // The state still has to change to means, even with nothing to divide.
            EXPECT_TRUE(c.FlagMean());
            EXPECT_NO_THROW(c.restoreMin());
            EXPECT_TRUE(c.isEmpty());
        }
}

} // namespace
