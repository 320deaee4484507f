// The Input tab's widget-free rules over generated folders: frames chosen
// from partner links, pair ranges for every kind of sequence, the recent
// list, the existence test and the readiness texts.

#include "tabs/input/Input_Tab_import.h"

#include "ImageFolder.h"

#include "core/ImageSet.h"
#include "core/RecordSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

using inputImport::Frames;

namespace {

// Every name of every camera and frame of the first `n` pairs exists.
bool allExist(const Value& imEx) {
    for (const Value& cam : imEx.list())
        for (const Value& frame : cam.list())
            for (const Value& flag : frame.list())
                if (!flag.toBool()) return false;
    return true;
}

QString nameAt(const Value& imList, int cam, int frame, int pair) {
    return imList[std::size_t(cam)][std::size_t(frame)][std::size_t(pair)].toText();
}

} // namespace

TEST(InputImport, StereoFolderPairsLettersPerCamera) {
    ImageFolder folder(stereoNames());
    ImageSet s(folder.path());
    ASSERT_GE(s.count(), 4);
    const QStringList patterns = s["pattern"].toTextList();
    EXPECT_EQ(patterns.mid(0, 4),
              (QStringList{"cam1_a*{4}.png", "cam1_b*{4}.png", "cam2_a*{4}.png", "cam2_b*{4}.png"}));

    const Frames f = inputImport::automaticFrames(s, {{0, -1}, {-1, -1}}, 1, 2);
    EXPECT_EQ(f.frame_1, (std::vector<int>{0, 2}));
    EXPECT_EQ(f.frame_2, (std::vector<int>{2, 4}));
    const auto r = inputImport::pairRange(s, f, false, 1, 1);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 10);
    EXPECT_EQ(r.pairs, 10);
    EXPECT_EQ(r.maximum, 10);

    const auto lists = s.genListsFromFrame(f.frame_1, f.frame_2, r.first, r.pairs, 1, false);
    EXPECT_EQ(nameAt(lists.imList, 0, 0, 3), "cam1_a0004.png");
    EXPECT_EQ(nameAt(lists.imList, 0, 1, 3), "cam1_b0004.png");
    EXPECT_EQ(nameAt(lists.imList, 1, 0, 9), "cam2_a0010.png");
    EXPECT_EQ(nameAt(lists.imList, 1, 1, 9), "cam2_b0010.png");
    EXPECT_TRUE(allExist(lists.imEx));

    // Camera 2 current with cam2_a chosen: it keeps its own letter partner.
    const Frames g = inputImport::automaticFrames(s, {{0, 2}, {2, 4}}, 2, 2);
    EXPECT_EQ(g.frame_1[1], 2);
    EXPECT_EQ(g.frame_2[1], 4);
    EXPECT_EQ(g.frame_1[0], 0);
    EXPECT_EQ(g.frame_2[0], 2);
}

TEST(InputImport, CamerasWithoutLettersPairWithEachOther) {
    ImageFolder folder(sequence("cam1_", 1, 6, 4, ".tif") + sequence("cam2_", 1, 6, 4, ".tif"));
    ImageSet s(folder.path());
    const Frames f = inputImport::automaticFrames(s, {{0, -1}, {-1, -1}}, 1, 2);
    EXPECT_EQ(f.frame_1, (std::vector<int>{0, -1}));
    EXPECT_EQ(f.frame_2, (std::vector<int>{2, -1}));
}

TEST(InputImport, NoPatternLeavesTheFramesAlone) {
    ImageFolder folder({"readme.txt"});
    ImageSet s(folder.path());
    EXPECT_EQ(s.count(), 0);
    const Frames f = inputImport::automaticFrames(s, {{3}, {1}}, 1, 1);
    EXPECT_EQ(f.frame_1, std::vector<int>{3});
    const auto r = inputImport::pairRange(s, {{-1}, {-1}}, true, 0, 1);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 0);
    EXPECT_EQ(r.pairs, 0);
    EXPECT_EQ(r.maximum, 0);
}

// Pair ranges: the count the import offers, and whether every listed file
// exists when that many pairs are imported.
struct RangeCase {
    const char* name;
    QStringList files;
    Frames frames;
    bool TR;
    qint64 ind_in;
    qint64 step;
    int pairs;   // with step 1 from the first number
    int maximum; // with the case's first number and step
    QString lastFrame1, lastFrame2;
};

class InputPairRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(InputPairRange, CountsOnlyPairsOfExistingFiles) {
    const RangeCase& c = GetParam();
    ImageFolder folder(c.files);
    ImageSet s(folder.path());
    const auto r = inputImport::pairRange(s, c.frames, c.TR, c.ind_in, c.step);
    EXPECT_EQ(r.pairs, c.pairs);
    EXPECT_EQ(r.maximum, c.maximum);
    // A list of a far-apart folder misses most of its files: only its count is checked.
    if (r.maximum == 0 || c.lastFrame1.isEmpty()) return;
    const auto lists =
        s.genListsFromFrame(c.frames.frame_1, c.frames.frame_2, std::max(c.ind_in, r.first), r.maximum, c.step, c.TR);
    EXPECT_TRUE(allExist(lists.imEx));
    EXPECT_EQ(nameAt(lists.imList, 0, 0, r.maximum - 1), c.lastFrame1);
    EXPECT_EQ(nameAt(lists.imList, 0, 1, r.maximum - 1), c.lastFrame2);
}

const QStringList img100 = sequence("img", 1, 100, 4, ".tif");
// Numbers far apart (frames kept from a long recording) give more pairs
// than a run holds: the import offers at most that many, from any first
// number and step.
const QStringList abFar{"a0000001.png", "b0000001.png", "a1100000.png", "b1100000.png"};
const QStringList imgFar{"img0000001.tif", "img3000000.tif"};
constexpr int kMax = recordSchema::kMaxPairs;
const QStringList ab5 = sequence("a", 1, 5, 4, ".png") + sequence("b", 1, 5, 4, ".png");
const QStringList ab6 = sequence("a", 1, 6, 4, ".png") + sequence("b", 1, 6, 4, ".png");

INSTANTIATE_TEST_SUITE_P(
    Sequences, InputPairRange,
    ::testing::Values(RangeCase{"dash", img100, {{0}, {0}}, false, 1, 1, 50, 50, "img0099.tif", "img0100.tif"},
                      RangeCase{"dashStep2", img100, {{0}, {0}}, false, 1, 2, 50, 25, "img0097.tif", "img0099.tif"},
                      RangeCase{"dashStep3", img100, {{0}, {0}}, false, 1, 3, 50, 17, "img0097.tif", "img0100.tif"},
                      RangeCase{"dashFrom51", img100, {{0}, {0}}, false, 51, 1, 50, 25, "img0099.tif", "img0100.tif"},
                      RangeCase{"dashTR", img100, {{0}, {0}}, true, 1, 1, 99, 99, "img0099.tif", "img0100.tif"},
                      RangeCase{"dashTRStep2", img100, {{0}, {0}}, true, 1, 2, 99, 49, "img0097.tif", "img0099.tif"},
                      RangeCase{"abEven", ab6, {{0}, {2}}, false, 1, 1, 6, 6, "a0006.png", "b0006.png"},
                      RangeCase{"abEvenTR", ab6, {{0}, {2}}, true, 1, 1, 11, 11, "a0006.png", "b0006.png"},
                      // An odd count never reaches for a frame-1 image after the last.
                      RangeCase{"abOddTR", ab5, {{0}, {2}}, true, 1, 1, 9, 9, "a0005.png", "b0005.png"},
                      RangeCase{"abStep2", ab5, {{0}, {2}}, false, 1, 2, 5, 3, "a0005.png", "b0005.png"},
                      RangeCase{"abStep2TR", ab5, {{0}, {2}}, true, 1, 2, 9, 5, "a0005.png", "b0005.png"},
                      RangeCase{"oneImage", {"img0001.tif"}, {{0}, {0}}, false, 1, 1, 0, 0, "", ""},
                      RangeCase{"oneImageTR", {"img0001.tif"}, {{0}, {0}}, true, 1, 1, 0, 0, "", ""},
                      RangeCase{"farAb", abFar, {{0}, {2}}, false, 1, 1, 1100000, kMax, "", ""},
                      RangeCase{"farAbTR", abFar, {{0}, {2}}, true, 1, 1, 2199999, kMax, "", ""},
                      RangeCase{"farAbFrom100001", abFar, {{0}, {2}}, false, 100001, 1, 1100000, 1000000, "", ""},
                      RangeCase{"farAbStep2", abFar, {{0}, {2}}, false, 1, 2, 1100000, 550000, "", ""},
                      RangeCase{"farAbStepToTheLast", abFar, {{0}, {2}}, false, 1, 1099999, 1100000, 2, "a1100000.png",
                                "b1100000.png"},
                      RangeCase{"farDash", imgFar, {{0}, {0}}, false, 1, 1, 1500000, kMax, "", ""},
                      RangeCase{"farDashStep2", imgFar, {{0}, {0}}, false, 1, 2, 1500000, 750000, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputImport, RecentFoldersKeepTenNewestFirst) {
    Value recent(Value::List{});
    for (int k = 1; k <= 11; ++k) inputImport::pushRecent(recent, QStringLiteral("/data/run%1/").arg(k));
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent[0].toText(), "/data/run11/");
    EXPECT_EQ(recent[9].toText(), "/data/run2/"); // run1, the oldest, dropped
    inputImport::pushRecent(recent, QStringLiteral("/data/run5/"));
    EXPECT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent[0].toText(), "/data/run5/");
    EXPECT_EQ(recent[1].toText(), "/data/run11/");
}

TEST(InputImport, ExistenceFromOneListingWithEmptyNamesMissing) {
    ImageFolder folder({"a1.png", "b1.png", "a2.png"});
    const Value imList =
        Value::listOf({Value::listOf({Value(QStringList{"a1.png", "a2.png"}), Value(QStringList{"b1.png", "b2.png"})}),
                       Value::listOf({Value(QStringList{"", "a1.png"}), Value(QStringList{"b1.png", ""})})});
    const Value ex = inputImport::existenceFlags(folder.path(), imList, 2);
    EXPECT_TRUE(ex[0][0][0].toBool());
    EXPECT_TRUE(ex[0][0][1].toBool());
    EXPECT_TRUE(ex[0][1][0].toBool());
    EXPECT_FALSE(ex[0][1][1].toBool());
    EXPECT_FALSE(ex[1][0][0].toBool());
    EXPECT_FALSE(ex[1][1][1].toBool());
    folder.touch("b2.png");
    EXPECT_TRUE(inputImport::existenceFlags(folder.path(), imList, 2)[0][1][1].toBool());
}

// The tab checks a step's images at each adjust, and the last check is kept
// while its folder is unchanged: another list, a shorter check, a removed
// image and an image below a subfolder (whose folder keeps its stamp when it
// goes) are each seen, in a folder written hours ago.
TEST(InputImport, ACheckOfAnUnchangedFolderSeesWhatChangedSinceTheLast) {
    ImageFolder folder({"a1.png", "b1.png", "a2.png", "b2.png"});
    ASSERT_TRUE(QDir(folder.path()).mkpath("sub"));
    folder.touch("sub/a3.png");
    const auto stampHoursAgo = [&folder](int hours) {
        const std::time_t then = std::time(nullptr) - 3600 * hours;
        const struct utimbuf times{then, then};
        ASSERT_EQ(::utime(QFile::encodeName(folder.path()).constData(), &times), 0);
    };
    stampHoursAgo(2);
    const auto pairs = [](const QStringList& a, const QStringList& b) {
        return Value::listOf({Value::listOf({Value(a), Value(b)})});
    };
    const auto check = [&](const Value& imList, int nimg) {
        const Value ex = inputImport::existenceFlags(folder.path(), imList, nimg);
        QString flags;
        for (const Value& frame : ex[0].list())
            for (const Value& flag : frame.list()) flags += flag.toBool() ? '1' : '0';
        return flags;
    };
    const Value both = pairs({"a1.png", "a2.png"}, {"b1.png", "b2.png"});
    EXPECT_EQ(check(both, 2), "1111");
    EXPECT_EQ(check(Value(both), 2), "1111");
    EXPECT_EQ(check(pairs({"a1.png", "a9.png"}, {"b1.png", "b2.png"}), 2), "1011");
    EXPECT_EQ(check(both, 1), "11");
    const Value below = pairs({"a1.png", "sub/a3.png"}, {"b1.png", "b2.png"});
    EXPECT_EQ(check(below, 2), "1111");
    folder.remove("sub/a3.png");
    EXPECT_EQ(check(below, 2), "1011");
    folder.remove("b2.png");
    stampHoursAgo(1);
    EXPECT_EQ(check(both, 2), "1110");
}

TEST(InputImport, WarningTexts) {
    const Value allThere = Value::listOf({Value::listOf({Value::listOf({true}), Value::listOf({true})})});
    const Value oneMissing = Value::listOf({Value::listOf({Value::listOf({true}), Value::listOf({false})})});
    const struct {
        int done;
        bool valid;
        int nimg;
        Value ex;
        const char* text;
    } cases[] = {
        {1, true, 1, allThere, "Input image files correctly identified!"},
        {0, false, 1, allThere, "Invalid input path!"},
        {0, false, 0, Value(), "Invalid input path!"},
        {0, true, 0, Value(), "Image set empty!"},
        {0, true, 1, oneMissing, "Some image files missing!"},
        {0, true, 1, allThere, "Issues with identifying input image files!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inputImport::warningText(c.done, c.valid, c.nimg, c.ex), QString::fromLatin1(c.text)) << c.text;
}

// The scan's choice for a stereo folder: camera c's lists hold camera c's
// own frames, also when the pair count ties with the camera count.
struct CameraCase {
    const char* name;
    QString camera; // text before the camera number
    int ncam;
    int npairs;
    int withFiles; // cameras 1..withFiles have files
};

class InputScanCameras : public ::testing::TestWithParam<CameraCase> {};

TEST_P(InputScanCameras, EachCameraListsItsOwnFrames) {
    const CameraCase& c = GetParam();
    QStringList files;
    for (int cam = 1; cam <= c.withFiles; ++cam)
        for (const char* frame : {"_a", "_b"})
            files += sequence(c.camera + QString::number(cam) + frame, 1, c.npairs, 4, ".tif");
    ImageFolder folder(files);
    ImageSet s(folder.path());

    // As the Input tab's scan does it.
    Frames seed{std::vector<int>(std::size_t(c.ncam), -1), std::vector<int>(std::size_t(c.ncam), -1)};
    seed.frame_1[0] = inputImport::firstFramePattern(s);
    const Frames f = inputImport::automaticFrames(s, seed, 1, c.ncam);
    const auto r = inputImport::pairRange(s, f, false, std::numeric_limits<qint64>::min(), 1);
    ASSERT_EQ(r.pairs, c.npairs);
    const auto lists = s.genListsFromFrame(f.frame_1, f.frame_2, r.first, r.pairs, 1, false);

    const bool complete = c.withFiles == c.ncam;
    for (int cam = 0; cam < c.withFiles; ++cam)
        for (int pair = 0; pair < c.npairs; ++pair) {
            const QString number = QString::number(pair + 1).rightJustified(4, QLatin1Char('0'));
            const QString own = c.camera + QString::number(cam + 1);
            EXPECT_EQ(nameAt(lists.imList, cam, 0, pair), own + "_a" + number + ".tif");
            EXPECT_EQ(nameAt(lists.imList, cam, 1, pair), own + "_b" + number + ".tif");
        }
    if (complete) {
        EXPECT_TRUE(allExist(lists.imEx));
        return;
    }
    // A camera the scan found no sequence for stays empty, never borrows another camera's images.
    for (int cam = c.withFiles; cam < c.ncam; ++cam)
        for (int frame = 0; frame < 2; ++frame)
            for (int pair = 0; pair < c.npairs; ++pair)
                EXPECT_EQ(nameAt(lists.imList, cam, frame, pair), QString());
}

INSTANTIATE_TEST_SUITE_P(Stereo, InputScanCameras,
                         ::testing::Values(CameraCase{"twoPairsTwoCameras", "cam", 2, 2, 2},
                                           CameraCase{"fourPairsTwoCameras", "cam", 2, 4, 2},
                                           CameraCase{"threePairsThreeCameras", "cam", 3, 3, 3},
                                           CameraCase{"twoPairsTwoCamerasNamedCamera", "Camera_", 2, 2, 2},
                                           CameraCase{"twoPairsTwoCamerasNamedC", "C", 2, 2, 2},
                                           // Camera 2's names fit the pattern run over the
                                           // camera number before they make one of their own.
                                           CameraCase{"onePairTwoCameras", "cam", 2, 1, 2},
                                           CameraCase{"twoPairsThreeCameras", "cam", 3, 2, 3},
                                           CameraCase{"onePairThreeCamerasNamedCamera", "Camera_", 3, 1, 3},
                                           // Camera 2 without files stays empty, never borrows
                                           // camera 1's images.
                                           CameraCase{"onePairSecondCameraWithoutFiles", "cam", 2, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });
