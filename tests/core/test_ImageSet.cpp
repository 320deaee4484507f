/*
 * Checks how a folder of numbered image files is grouped into patterns, and how file name lists
 * are generated back from those patterns. The fixture tests create empty files in a temporary
 * folder, then scan it into an ImageSet and compare its parallel lists, where one index stands for
 * the same pattern in all of them. Files must therefore exist before the scan, since a set holds
 * what was found when it was built. Later tests feed pattern indices into the list builders for
 * single images and image pairs. The last test covers the cached folder listing, which it watches
 * through a global hook that has to be cleared again.
 */
#include "PrintCapture.h"

#include "core/ImageSet.h"
#include "core/testSeams.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

namespace {

// A temporary folder of empty files.
class ImageSetTest : public ::testing::Test {
protected:
    QString folder() const { return dir_.path() + "/"; }
    // Creates the files empty, as the scans here go by name alone. Calls add up within a test.
    // ASSERT_TRUE needs a void function and leaves only this helper on failure, so the calling
    // test still runs on.
    void make(const QStringList& names) {
        for (const QString& n : names) {
            QFile f(folder() + n);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << n.toStdString();
        }
    }
    // Both ends are included and n is the minimum digit count, padded with zeros: numbered("img",
    // 4, ".png", 1, 10) runs from img0001.png to img0010.png.
    static QStringList numbered(const QString& before, int n, const QString& after, int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << before + QString("%1").arg(i, n, 10, QChar('0')) + after;
        return out;
    }
    // Reads the folder anew into a fresh set, so a test can add files and scan again.
    ImageSet scan() { return ImageSet(folder()); }

    QTemporaryDir dir_;
};

// Builds the nested value expected in "link": one inner list per pattern, holding pattern indices.
Value links(std::initializer_list<std::initializer_list<int>> l) {
    Value::List out;
    for (const auto& e : l) {
        Value::List inner;
        for (int k : e)
            inner.emplace_back(k);
        out.emplace_back(std::move(inner));
    }
    return Value(std::move(out));
}

QStringList texts(const Value& v) {
    return v.toTextList();
}

} // namespace

TEST_F(ImageSetTest, RecordFieldsAndDefaults) {
    ImageSet s;
    const QStringList own{"path", "count",  "pattern", "pa",  "fname", "fnumb", "ndig",
                          "nimg", "ind_in", "ind_fin", "ext", "link",  "lists", "supported_exts"};
    // Only the leading fields are compared, so fields that follow the set's own ones do not
    // matter, but the order of these does.
    EXPECT_EQ(s.fieldNames().mid(0, own.size()), own);
    EXPECT_EQ(s["name"].toText(), "ImageSet");
    EXPECT_EQ(s["surname"].toText(), "Input");
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(texts(s["lists"]), ImageSet::listFields());
    EXPECT_EQ(texts(s["supported_exts"]), supported_exts());
    EXPECT_EQ(s.uncheckedFields().mid(s.uncheckedFields().size() - 3),
              QStringList({"signals", "fname", "fnumb"}));
    EXPECT_EQ(s["OptionDone"].toInt(), 1);
    auto made = TABpar::create("ImageSet");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parClass(), "ImageSet");
}

TEST_F(ImageSetTest, OneSequence) {
    make(numbered("img", 4, ".png", 1, 10));
    const ImageSet s = scan();
    EXPECT_EQ(s["path"].toText(), folder());
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(texts(s["pattern"]), QStringList{"img*{4}.png"});
    EXPECT_EQ(s["fname"], Value::listOf({Value::listOf({"img", 4, ".png"})}));
    // The pair is the offset of the digits and their count. In img0042.png the four characters
    // from offset 3 are "0042", which numbF turns into 42; img.png has no number there, so the
    // result is nullopt instead of 0.
    EXPECT_EQ(s["fnumb"], Value::listOf({Value::listOf({3, 4})}));
    EXPECT_EQ(s["ndig"], Value::listOf({4}));
    EXPECT_EQ(s["nimg"], Value::listOf({10}));
    EXPECT_EQ(s["ind_in"], Value::listOf({1}));
    EXPECT_EQ(s["ind_fin"], Value::listOf({10}));
    EXPECT_EQ(texts(s["ext"]), QStringList{".png"});
    // A pattern's link row ends with its own index, so a pattern without partners links to itself
    // alone.
    EXPECT_EQ(s["link"], links({{0}}));
    // The stored expression is anchored here, because the whole name has to fit: exactly four
    // digits are accepted, so img042.png fails.
    const QRegularExpression pa("^" + s["pa"][0].toText() + "$");
    EXPECT_TRUE(pa.match("img0042.png").hasMatch());
    EXPECT_FALSE(pa.match("img042.png").hasMatch());
    EXPECT_FALSE(pa.match("imgX0042Xpng").hasMatch());
    EXPECT_TRUE(s.checkMatch("img9999.png", 0));
    EXPECT_FALSE(s.checkMatch("img99999.png", 0));
    EXPECT_FALSE(s.checkMatch("img99a9.png", 0));
    EXPECT_EQ(ImageSet::numbF(s["fnumb"][0], "img0042.png"), 42);
    EXPECT_EQ(ImageSet::numbF(s["fnumb"][0], "img.png"), std::nullopt);
}

TEST_F(ImageSetTest, FramePartners) {
    make(numbered("B", 5, "a.tif", 1, 5) + numbered("B", 5, "b.tif", 1, 5));
    const ImageSet s = scan();
    ASSERT_EQ(s.count(), 2);
    // The digits are the varying part and the letter after them is fixed, so the a and b frames
    // form two patterns. Each row of "link" names the other frame first and then the pattern
    // itself.
    EXPECT_EQ(texts(s["pattern"]), QStringList({"B*{5}a.tif", "B*{5}b.tif"}));
    EXPECT_EQ(s["nimg"], Value::listOf({5, 5}));
    EXPECT_EQ(s["ind_in"], Value::listOf({1, 1}));
    EXPECT_EQ(s["ind_fin"], Value::listOf({5, 5}));
    EXPECT_EQ(s["link"], links({{1, 0}, {0, 1}}));
}

// The camera digit makes patterns too; the earlier names of a new pattern
// are counted for its last run only.
TEST_F(ImageSetTest, CameraPartnersAndTheRecountOfEarlierNames) {
    make(numbered("cam1_", 4, ".png", 1, 10) + numbered("cam2_", 4, ".png", 1, 10));
    const ImageSet s = scan();
    EXPECT_EQ(texts(s["pattern"]),
              QStringList({"cam1_*{4}.png", "cam2_*{4}.png", "cam*{1}_0001.png", "cam*{1}_0002.png"}));
    // cam*{1}_0001.png counts both cameras and spans 1 to 2. For cam*{1}_0002.png only the camera
    // 2 name is counted, which gives one image and a range of 2 to 2.
    EXPECT_EQ(s["nimg"], Value::listOf({10, 10, 2, 1}));
    EXPECT_EQ(s["ind_in"], Value::listOf({1, 1, 1, 2}));
    EXPECT_EQ(s["ind_fin"], Value::listOf({10, 10, 2, 2}));
    EXPECT_EQ(s["link"], links({{1, 0}, {0, 1}, {3, 2}, {2, 3}}));
}

TEST_F(ImageSetTest, TwoCamerasWithTwoFrames) {
    QStringList names;
    for (const char* cam : {"cam1_", "cam2_"})
        for (const char* frame : {"a.png", "b.png"})
            names += numbered(cam, 4, frame, 1, 5);
    make(names);
    const ImageSet s = scan();
    // Only the first four patterns are compared, since the camera digit can produce further ones
    // behind them.
    EXPECT_EQ(texts(s["pattern"]).mid(0, 4),
              QStringList({"cam1_*{4}a.png", "cam1_*{4}b.png", "cam2_*{4}a.png", "cam2_*{4}b.png"}));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s["nimg"][k].toInt(), 5);
    // The order in a row is the frame partner, then the other camera, then the pattern itself.
    // Pattern 0 (camera 1, a) gives 1, 2, 0, and pattern 3 (camera 2, b) gives 2, 1, 3.
    EXPECT_EQ(s["link"][0], Value::listOf({1, 2, 0}));
    EXPECT_EQ(s["link"][3], Value::listOf({2, 1, 3}));
}

// One image per camera: cam2_a0001 fits the camera run's pattern made by
// cam1_a0001, so camera 2's sequence comes from camera 1's by its number;
// a camera number without files gives none.
TEST_F(ImageSetTest, OneImagePerCameraGivesEachCameraItsSequence) {
    make({"cam1_a0001.png", "cam1_b0001.png", "cam2_a0001.png", "cam2_b0001.png", "cam4_a0001.png"});
    const ImageSet s = scan();
    EXPECT_EQ(texts(s["pattern"]),
              QStringList({"cam*{1}_a0001.png", "cam*{1}_b0001.png", "cam1_a*{4}.png", "cam1_b*{4}.png",
                           "cam2_a*{4}.png", "cam4_a*{4}.png", "cam2_b*{4}.png"}));
    // The first pattern has three images because cameras 1, 2 and 4 have an a-frame; the second
    // has two, as camera 4 has no b-frame. The per-camera sequences hold one image each, so their
    // first and last numbers are both 1.
    EXPECT_EQ(s["nimg"], Value::listOf({3, 2, 1, 1, 1, 1, 1}));
    EXPECT_EQ(s["ind_in"][4].toInt(), 1);
    EXPECT_EQ(s["ind_fin"][4].toInt(), 1);
    // camera 1's a-frames: its b-frames, then the other cameras' a-frames
    EXPECT_EQ(s["link"][2], Value::listOf({3, 4, 5, 2}));
    EXPECT_TRUE(s.checkMatch("cam2_b0001.png", 6));
}

TEST_F(ImageSetTest, NamesThatAreNotImagesOrHaveNoDigits) {
    // Each extra name fails for its own reason: no digits, an extension that is not an image's, an
    // extension in the wrong case, a leading dot, or no extension at all. A last number of 3 shows
    // that none of the higher numbers slipped in.
    make(numbered("img", 4, ".png", 1, 3) +
         QStringList{"readme.png", "notes1.txt", "data2.csv", "img0004.TIF", ".img0005.png", "img0006"});
    const ImageSet s = scan();
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s["nimg"], Value::listOf({3}));
    EXPECT_EQ(s["ind_fin"], Value::listOf({3}));
}

TEST_F(ImageSetTest, UpperCaseExtensionsNeedTheirOwnEntry) {
    make(numbered("img", 4, ".TIF", 1, 3));
    EXPECT_EQ(scan().count(), 0);
    // Extensions are compared with their case, so the default list finds nothing here and the list
    // passed in has to name .TIF itself.
    const ImageSet s(folder(), {".tif", ".TIF"});
    EXPECT_EQ(s.count(), 1);
}

TEST_F(ImageSetTest, EmptyMissingAndNonImageFolders) {
    // The existing folder has to stay empty during this loop, which is why files are made only
    // after it. The capture is created per path, so a message printed for one path cannot satisfy
    // the check for the next.
    for (const QString& path : {folder(), folder() + "missing/", QString("/proc/self/no such folder")}) {
        PrintCapture cap;
        ImageSet s(path);
        EXPECT_EQ(s.count(), 0);
        for (const QString& f : ImageSet::listFields())
            EXPECT_EQ(s[f].size(), 0u) << f.toStdString();
        // Index 0 is already out of range when there are no sets: the result is an empty list and
        // a printed message, not a failure.
        EXPECT_TRUE(s.genList(0, 1, 3, 1).isEmpty());
        EXPECT_TRUE(
            cap.contains("Trying to access a non-existing index position (0) in the image set structure "
                         "(0 sets identified)"));
        if (path != folder()) {
            EXPECT_TRUE(cap.contains("does not exist")) << path.toStdString();
        }
    }
    make({"a1.txt", "b2.csv", "c3"});
    EXPECT_EQ(scan().count(), 0);
}

TEST_F(ImageSetTest, UnreadableFolder) {
    make({"img1.png"});
    testSeams::imageSetFolderReadable = [](const QString&) { return false; }; // root lists every folder
    PrintCapture cap;
    const ImageSet s = scan();
    // The hook is global and would affect later scans, so it is cleared before the final one,
    // which then finds the single image.
    testSeams::imageSetFolderReadable = {};
    EXPECT_EQ(s.count(), 0);
    EXPECT_TRUE(cap.contains("cannot be read"));
    EXPECT_EQ(scan().count(), 1);
}

TEST_F(ImageSetTest, SpecialCharactersAreLiteral) {
    // These names contain characters with a meaning in regular expressions. If the dot of "x."
    // acted as a wildcard, xA0001.png would fit that pattern too; the counts of 2 and 1 below show
    // that the two stay apart.
    make({"run(1).png", "run(2).png", "x.0001.png", "x.0002.png", "xA0001.png", "a+b[0001].png",
          "a+b[0002].png"});
    const ImageSet s = scan();
    const QStringList p = texts(s["pattern"]);
    for (const char* expected : {"run(*{1}).png", "x.*{4}.png", "xA*{4}.png", "a+b[*{4}].png"})
        EXPECT_TRUE(p.contains(expected)) << expected;
    for (int k = 0; k < s.count(); ++k) {
        const QRegularExpression pa("^" + s["pa"][k].toText() + "$");
        ASSERT_TRUE(pa.isValid());
        // Round trip: the name rebuilt from the parts and the first number has to match the
        // expression of the same pattern.
        EXPECT_TRUE(pa.match(ImageSet::nameF(s["fname"][k], s["ind_in"][k].toInt64())).hasMatch());
    }
    EXPECT_EQ(s["nimg"][p.indexOf("run(*{1}).png")].toInt(), 2);
    EXPECT_EQ(s["nimg"][p.indexOf("x.*{4}.png")].toInt(), 2);
    EXPECT_EQ(s["nimg"][p.indexOf("xA*{4}.png")].toInt(), 1);
}

TEST_F(ImageSetTest, SeveralRunsNonAsciiAndHugeNumbers) {
    // The names cover several digit runs, letters outside ASCII, a 24-digit number too large for
    // 64 bits, and a digit that is not ASCII. Neither of the last two may yield a pattern
    // beginning with img.
    make(numbered("Kamera1_Lauf2_", 3, "_ü.png", 1, 4) + numbered("画像", 3, ".png", 7, 9) +
         QStringList{"img123456789012345678901234.png", "img٣.png", "999999999999999999.png"});
    const ImageSet s = scan();
    const QStringList p = texts(s["pattern"]);
    // The pattern over the last digit run comes first; the one over the camera digit is only
    // required to be somewhere in the list.
    EXPECT_EQ(p.mid(0, 2), QStringList({"Kamera1_Lauf2_*{3}_ü.png", "画像*{3}.png"}));
    EXPECT_EQ(s["nimg"][0].toInt(), 4);
    EXPECT_EQ(s["ind_in"][1].toInt(), 7);
    EXPECT_EQ(s["ind_fin"][1].toInt(), 9);
    EXPECT_TRUE(p.contains("Kamera*{1}_Lauf2_001_ü.png"));
    EXPECT_TRUE(p.contains("*{18}.png"));
    for (const QString& t : p)
        EXPECT_FALSE(t.contains("img*{")) << t.toStdString();
    // Eighteen nines still fit a signed 64-bit integer but not a 32-bit one, hence toInt64.
    EXPECT_EQ(s["ind_fin"][p.indexOf("*{18}.png")].toInt64(), 999999999999999999LL);
}

TEST_F(ImageSetTest, NameFromParts) {
    const Value f = Value::listOf({"img", 4, ".png"});
    // The digit count is a minimum width: 10000 keeps its five digits, and the sign of -1 uses one
    // of the four places. A text argument is inserted as it is, without padding.
    EXPECT_EQ(ImageSet::nameF(f, 10000), "img10000.png");
    EXPECT_EQ(ImageSet::nameF(f, 7), "img0007.png");
    EXPECT_EQ(ImageSet::nameF(f, -1), "img-001.png");
    EXPECT_EQ(ImageSet::nameF(f, QString("*")), "img*.png");
}

TEST_F(ImageSetTest, GenListStepsAndCounts) {
    make(numbered("img", 4, ".png", 1, 6));
    PrintCapture cap;
    const ImageSet s = scan();
    // The arguments are pattern, first number, count and step, so 2, 3, 2 gives the numbers 2, 4,
    // 6. A negative step counts down, while a zero step or count gives an empty list.
    EXPECT_EQ(s.genList(0, 2, 3, 2), QStringList({"img0002.png", "img0004.png", "img0006.png"}));
    EXPECT_EQ(s.genList(0, 6, 2, -1), QStringList({"img0006.png", "img0005.png"}));
    EXPECT_TRUE(s.genList(0, 1, 3, 0).isEmpty());
    EXPECT_TRUE(s.genList(0, 1, 0, 1).isEmpty());
    EXPECT_TRUE(s.genList(-1, 1, 0, 1).isEmpty());
    // Pattern -1 means no pattern: it yields the requested count of blank names and prints
    // nothing. The check for silence has to come before the call with index 1, whose message goes
    // into the same capture.
    EXPECT_EQ(s.genList(-1, 1, 2, 1), QStringList({"", ""}));
    EXPECT_FALSE(cap.contains("non-existing"));
    EXPECT_TRUE(s.genList(1, 1, 2, 1).isEmpty());
    EXPECT_TRUE(cap.contains("non-existing index position (1)"));
}

namespace {
// Lists are indexed by camera, then by frame of the pair (0 or 1), then by pair.
QStringList at(const Value& lists, int cam, int frame) {
    return lists[cam][frame].toTextList();
}
std::vector<bool> flags(const Value& ex, int cam, int frame) {
    std::vector<bool> out;
    for (const Value& v : ex[cam][frame].list())
        out.push_back(v.toBool());
    return out;
}
} // namespace

TEST_F(ImageSetTest, PairsFromTheNextImage) {
    make(numbered("img", 4, ".png", 1, 5));
    const ImageSet s = scan();
    // With partner 0 the second frame is the next image of the same pattern. Pairs that are not
    // time-resolved share no image, so step 1 moves on by two: 1-2, 3-4, 5-6. Image 6 is still
    // listed though it is not on disk, and only its flag is false.
    const auto [im, ex] = s.genListsFromFrame({0}, {0}, 1, 3, 1, false);
    EXPECT_EQ(at(im, 0, 0), QStringList({"img0001.png", "img0003.png", "img0005.png"}));
    EXPECT_EQ(at(im, 0, 1), QStringList({"img0002.png", "img0004.png", "img0006.png"}));
    EXPECT_EQ(flags(ex, 0, 0), std::vector<bool>({true, true, true}));
    EXPECT_EQ(flags(ex, 0, 1), std::vector<bool>({true, true, false}));
}

TEST_F(ImageSetTest, TimeResolvedPairsShareAnImage) {
    make(numbered("img", 4, ".png", 1, 10));
    const ImageSet s = scan();
    // Time-resolved pairs overlap, the second image of one being the first of the next: 1-2, 2-3,
    // 3-4. Counts of three and four cover an odd and an even number of pairs.
    const auto [im, ex] = s.genListsFromFrame({0}, {0}, 1, 3, 1, true);
    EXPECT_EQ(at(im, 0, 0), QStringList({"img0001.png", "img0002.png", "img0003.png"}));
    EXPECT_EQ(at(im, 0, 1), QStringList({"img0002.png", "img0003.png", "img0004.png"}));
    const auto four = s.genListsFromFrame({0}, {0}, 1, 4, 1, true);
    EXPECT_EQ(at(four.imList, 0, 0),
              QStringList({"img0001.png", "img0002.png", "img0003.png", "img0004.png"}));
    EXPECT_EQ(at(four.imList, 0, 1),
              QStringList({"img0002.png", "img0003.png", "img0004.png", "img0005.png"}));
}

TEST_F(ImageSetTest, PairsFromAPartnerPatternAndTwoCameras) {
    QStringList names;
    for (const char* cam : {"cam1_", "cam2_"})
        for (const char* frame : {"a.tif", "b.tif"})
            names += numbered(cam, 5, frame, 1, 5);
    make(names);
    const ImageSet s = scan();
    // camera 1: a then b (pattern 1), camera 2: a (2) then b (3)
    const auto [im, ex] = s.genListsFromFrame({0, 2}, {2, 4}, 1, 2, 1, false);
    EXPECT_EQ(at(im, 0, 0), QStringList({"cam1_00001a.tif", "cam1_00002a.tif"}));
    EXPECT_EQ(at(im, 0, 1), QStringList({"cam1_00001b.tif", "cam1_00002b.tif"}));
    EXPECT_EQ(at(im, 1, 0), QStringList({"cam2_00001a.tif", "cam2_00002a.tif"}));
    EXPECT_EQ(at(im, 1, 1), QStringList({"cam2_00001b.tif", "cam2_00002b.tif"}));
    EXPECT_EQ(flags(ex, 1, 1), std::vector<bool>({true, true}));
    // time-resolved across the partners: a1 b1, b1 a2, a2 b2
    const auto tr = s.genListsFromFrame({0}, {2}, 1, 3, 1, true);
    EXPECT_EQ(at(tr.imList, 0, 0), QStringList({"cam1_00001a.tif", "cam1_00001b.tif", "cam1_00002a.tif"}));
    EXPECT_EQ(at(tr.imList, 0, 1), QStringList({"cam1_00001b.tif", "cam1_00002a.tif", "cam1_00002b.tif"}));
}

TEST_F(ImageSetTest, PairListsWithoutAFirstNumberStepOrPattern) {
    make(numbered("img", 4, ".png", 1, 5));
    const ImageSet s = scan();
    // A first number of -1 keeps the requested length but fills it with blank names marked as not
    // existing. A zero step or zero count gives empty lists instead.
    const auto none = s.genListsFromFrame({0, 0}, {0, 0}, -1, 3, 1, false);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(at(none.imList, c, f), QStringList({"", "", ""}));
            EXPECT_EQ(flags(none.imEx, c, f), std::vector<bool>(3, false));
        }
    const auto step0 = s.genListsFromFrame({0}, {0}, 1, 3, 0, true);
    EXPECT_TRUE(at(step0.imList, 0, 0).isEmpty());
    const auto zero = s.genListsFromFrame({0}, {0}, 1, 0, 1, false);
    EXPECT_TRUE(at(zero.imList, 0, 1).isEmpty());
    // second camera without a pattern: empty names, never existing
    const auto noCam = s.genListsFromFrame({0, -1}, {0, -1}, 1, 2, 1, false);
    EXPECT_EQ(at(noCam.imList, 1, 0), QStringList({"", ""}));
    EXPECT_EQ(flags(noCam.imEx, 1, 1), std::vector<bool>(2, false));
}

TEST_F(ImageSetTest, DuplicateKeepsTheScan) {
    make(numbered("B", 5, "a.tif", 1, 3) + numbered("B", 5, "b.tif", 1, 3));
    const ImageSet s = scan();
    auto d = s.duplicate();
    EXPECT_TRUE(d->isEqualTo(s));
    EXPECT_EQ((*d)["link"], links({{1, 0}, {0, 1}}));
    // Clearing the copy must leave the source's two patterns in place, so the lists may not be
    // shared between them.
    static_cast<ImageSet&>(*d).clearLists();
    EXPECT_EQ((*d)["pattern"].size(), 0u);
    EXPECT_EQ(s["pattern"].size(), 2u);
}

// A Run asks for the folder of its images several times: an unchanged folder
// is read once, and a name added or removed since is always seen.
TEST(FolderListingTest, AnUnchangedFolderIsReadOnceAndAChangedOneAgain) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    auto touch = [&folder](const QString& name) { QFile(folder + name).open(QIODevice::WriteOnly); };
    // Sets the folder's time stamp back so that it counts as settled. It has to run after the
    // files are made, since adding a name renews the stamp.
    auto stampAnHourAgo = [&dir] {
        const std::time_t then = std::time(nullptr) - 3600;
        const struct utimbuf times{then, then};
        ASSERT_EQ(::utime(QFile::encodeName(dir.path()).constData(), &times), 0);
    };
    int reads = 0;
    // The hook holds a reference to the local counter, so it must be reset before this test
    // returns.
    testSeams::folderRead = [&reads](const QString&) { ++reads; };
    touch("a.tif");
    touch("b.tif");
    stampAnHourAgo();
    QTemporaryDir other; // a step shown lists its own folder and a default one in turn
    EXPECT_TRUE(FolderListing(folder).contains("a.tif"));
    EXPECT_FALSE(FolderListing(other.path() + QLatin1Char('/')).contains("a.tif"));
    EXPECT_TRUE(FolderListing(folder).contains("b.tif"));
    // Three listings cost two reads: one per folder, with the third served from memory although
    // another folder was listed in between.
    EXPECT_EQ(reads, 2) << "an unchanged folder read again";

    QFile::remove(folder + "a.tif");
    touch("c.tif");
    // One listing answers both questions below, so it adds a single read and brings the count to
    // 3.
    const FolderListing changed(folder);
    EXPECT_FALSE(changed.contains("a.tif"));
    EXPECT_TRUE(changed.contains("c.tif"));
    EXPECT_EQ(reads, 3);
    // Changed just now: a change within the same time stamp could follow
    // unseen, so the folder is read at every listing until it has settled.
    touch("d.tif");
    EXPECT_TRUE(FolderListing(folder).contains("d.tif"));
    EXPECT_EQ(reads, 4);
    // Nothing changed since the previous listing, yet the folder is read again because its stamp
    // is still too recent to rely on.
    EXPECT_TRUE(FolderListing(folder).contains("d.tif"));
    EXPECT_EQ(reads, 5);
    testSeams::folderRead = nullptr;
}
