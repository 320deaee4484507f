/*
 * Tests the logic under the output settings: turn and mirror lists, speed labels, folder and
 * file-name probes, the readiness verdict, region size limits and the laser-plane file. Most tests
 * are tables of cases run through one loop, with a label or the inputs added to many of the
 * failure messages. The disk tests share a fixture that builds a small results tree and records
 * its listing, so a probe that leaves something behind shows up as a difference. Probe codes are
 * computed in a chain, path first, then subfolder, then root; the readiness test starts from such
 * codes stored in a record and derives a verdict and a warning text from them.
 */
#include "tabs/output/Output_Tab_tools.h"

#include "core/OUTpar.h"
#include "core/procTools.h"
#include "core/transfTools.h"
#include "processing/stereoDisparity.h"
#include "tests/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using Ops = std::vector<int>;

// ---------------------------------------------------------------- turns and mirrors

TEST(OutputOps, CasesOfTheTurnAndMirrorButtons) {
    // Op codes as the cases use them: 1 is a counterclockwise quarter turn, -1 a clockwise one, 2
    // a left-right mirror, 3 an up-down mirror and 0 no change. The velocity op of a press goes
    // into aimop and the image op into bimop.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> presses; // [velocity op, image op]
        Ops bimop, aimop, vecop;
    };
    // The expected vecop is bimop followed by aimop, reduced to a canonical list. In the case
    // "image mirrored, results turned", bimop is {2} and aimop is {1}; the sequence 2, 1 equals a
    // turn followed by the other mirror, hence {1, 3}. Swapping the two lists would give {1, 2},
    // so this case also pins the order.
    const Case cases[] = {
        {"four counterclockwise turns", {{0, 1}, {0, 1}, {0, 1}, {0, 1}}, {0}, {0}, {0}},
        {"counterclockwise then clockwise", {{0, 1}, {0, -1}}, {0}, {0}, {0}},
        {"the same mirror twice", {{0, 2}, {0, 2}}, {0}, {0}, {0}},
        {"mirror up-down then left-right is a half turn", {{0, 3}, {0, 2}}, {1, 1}, {0}, {1, 1}},
        {"image turned one way, results back", {{0, 1}, {-1, 0}}, {1}, {-1}, {0}},
        {"image mirrored, results turned", {{0, 2}, {1, 0}}, {2}, {1}, {1, 3}},
        {"one quarter turn", {{0, -1}}, {-1}, {0}, {-1}},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, because presses accumulate in its lists.
        OUTpar OUT(ProcStep{ProcessTypes::piv, StepTypes::piv});
        for (const auto& [v, i] : c.presses)
            RotMirror(OUT, {v, i});
        EXPECT_EQ(opsOf(OUT["bimop"]), c.bimop) << c.what;
        EXPECT_EQ(opsOf(OUT["aimop"]), c.aimop) << c.what;
        EXPECT_EQ(opsOf(OUT["vecop"]), c.vecop) << c.what;
    }
    OUTpar OUT;
    RotMirror(OUT, {1, 2, 3}); // a longer list: the rest is ignored
    EXPECT_EQ(opsOf(OUT["aimop"]), Ops{1});
    EXPECT_EQ(opsOf(OUT["bimop"]), Ops{2});
    resetRotFlip(OUT);
    for (const char* f : {"aimop", "bimop", "vecop"})
        EXPECT_EQ(opsOf(OUT[f]), Ops{0}) << f;
}

TEST(OutputOps, EveryListReducesToOneOfEightCanonicalLists) {
    // A rectangle's quarter turns and mirrors form a group of eight elements: four turns, each
    // with or without a mirror. Each of these lists must come back unchanged, otherwise reducing a
    // list twice could give a different answer than reducing it once.
    const std::vector<Ops> canonical{{0}, {1}, {1, 1}, {-1}, {3}, {2}, {1, 2}, {1, 3}};
    for (const Ops& c : canonical)
        EXPECT_EQ(canonicalOps(c), c);
    // Eight distinct matrices.
    std::set<std::vector<int>> matrices;
    // If two canonical lists meant the same transformation, the set would hold fewer than eight
    // matrices and one transformation would have two spellings.
    for (const Ops& c : canonical) {
        const OpMatrix M = imTransf_op2I(identityOp, c);
        matrices.insert({M[0][0], M[0][1], M[1][0], M[1][1]});
    }
    EXPECT_EQ(matrices.size(), 8u);
    // Unknown codes change nothing.
    EXPECT_EQ(canonicalOps({7, 1, -5}), Ops{1});
    // The third argument asks for the inverse: a counterclockwise turn inverted must equal a
    // clockwise turn.
    EXPECT_EQ(imTransf_op2I(identityOp, {1}, true), imTransf_op2I(identityOp, {-1}));
}

// A 3 x 5 array of distinct values: every turn and mirror gives another one.
NdArray sample() {
    // The unequal sides make a quarter turn visible in the shape too: 3 x 5 becomes 5 x 3.
    NdArray a(NdArray::DType::Int32, {3, 5});
    auto* p = a.mutableData<std::int32_t>();
    for (int k = 0; k < 15; ++k)
        p[k] = k;
    return a;
}

// Applies a whole op list in one call. transfIm works in place on the vector, so the result is
// read back from the same element.
NdArray transformed(const Ops& ops) {
    OUTpar OUT;
    OUT["aimop"] = opsValue(ops);
    std::vector<NdArray> images{sample()};
    transfIm(OUT, 1, images);
    return images.front();
}

bool sameArray(const NdArray& a, const NdArray& b) {
    // The size comparison has to come before std::equal, which reads as many bytes from b as a
    // holds.
    return a.shape() == b.shape() && a.byteSize() == b.byteSize() &&
           std::equal(a.bytes(), a.bytes() + a.byteSize(), b.bytes());
}

TEST(OutputOps, CanonicalListActsLikeTheSequenceOnImages) {
    const Ops codes{0, 1, -1, 2, 3};
    int checked = 0;
    // Depth-first walk over the op sequences of length 0 to 4. It is a std::function because a
    // lambda stored with auto cannot call itself by name.
    std::function<void(Ops&)> every = [&](Ops& seq) {
        // The reference result: ops are applied one at a time, each as a list of its own, so it
        // does not depend on how longer lists are reduced.
        const NdArray bySequence = [&] {
            std::vector<NdArray> images{sample()};
            OUTpar OUT;
            for (int op : seq) {
                OUT["aimop"] = opsValue({op});
                transfIm(OUT, 1, images);
            }
            return images.front();
        }();
        const Ops canon = canonicalOps(seq);
        EXPECT_TRUE(sameArray(transformed(canon), bySequence)) << "sequence of " << seq.size() << " ops";
        // The record's lists stay canonical whatever the presses.
        OUTpar OUT;
        // The same op is pressed for velocity and image, so both lists must end at the same
        // canonical form.
        for (int op : seq)
            RotMirror(OUT, {op, op});
        EXPECT_EQ(opsOf(OUT["aimop"]), canon);
        EXPECT_EQ(opsOf(OUT["bimop"]), canon);
        ++checked;
        // Stops at four ops; without this limit the recursion would not end.
        if (seq.size() == 4) return;
        for (int op : codes) {
            // One sequence is shared by the whole recursion, so each push needs its matching pop
            // before the next code is tried.
            seq.push_back(op);
            every(seq);
            seq.pop_back();
        }
    };
    Ops seq;
    every(seq);
    // Five codes per position give 5^n sequences of length n, 781 in total. The count guards
    // against a walk that ends early and passes without checking much.
    EXPECT_EQ(checked, 1 + 5 + 25 + 125 + 625);
}

TEST(OutputOps, DamagedListsReadAsTheirWholeNumbers) {
    // The text and 2.5 are dropped, while 3.0 counts as the whole number 3, which leaves {1, 3}.
    Value l(Value::List{Value(1), Value("x"), Value(3.0), Value(2.5)});
    EXPECT_EQ(opsOf(l), (Ops{1, 3}));
    EXPECT_TRUE(opsOf(Value("no list")).empty());
}

// ---------------------------------------------------------------- resolution

TEST(OutputSpeed, LabelsOfOnePixelPerTimeDelay) {
    struct Case {
        double xres, pixAR, dt;
        bool planar;
        const char *x, *y;
    };
    // The expected X value is 1000 / (xres * dt), and Y is that divided by pixAR. With xres 1,
    // pixAR 2 and dt 1000 this gives X 1 and Y 0.5; with xres 3 it gives 0.333333. A resolution of
    // zero or below yields a dash instead of a number, and the non-planar form uses the X text
    // alone.
    const Case cases[] = {
        {1, 1, 1000, true, "X: 1 m/s", "Y: 1 m/s"},
        {0, 1, 1000, true, "X: -", "Y: -"},
        {-2, 1, 1000, true, "X: -", "Y: -"},
        {1, 2, 1000, true, "X: 1 m/s", "Y: 0.5 m/s"},
        {3, 1, 1000, true, "X: 0.333333 m/s", "Y: 0.333333 m/s"},
        {1, 1, 0.0004, true, "X: 2.5e+06 m/s", "Y: 2.5e+06 m/s"},
        {1, 1, 1000, false, "   1 m/s", ""},
        {0, 1, 1000, false, "   -", ""},
    };
    for (const Case& c : cases) {
        const SpeedTexts t = speedTexts(c.xres, c.pixAR, c.dt, c.planar);
        EXPECT_EQ(t.x, QString::fromUtf8(c.x)) << c.xres << " " << c.dt;
        EXPECT_EQ(t.y, QString::fromUtf8(c.y)) << c.xres << " " << c.dt;
    }
}

// ---------------------------------------------------------------- disk probes

QStringList listing(const QString& folder) {
    // Returns the names below a folder as relative paths, with a folder listed before its content.
    // Only names are recorded, so a file whose content changed still compares equal.
    QStringList out;
    QDir d(folder);
    // Hidden entries are included because a result without a file-name part would start with a dot
    // and otherwise go unnoticed.
    for (const QFileInfo& fi :
         d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        out << fi.fileName();
        if (fi.isDir())
            for (const QString& s : listing(fi.filePath()))
                out << fi.fileName() + "/" + s;
    }
    return out;
}

// Creates the file or replaces its content. A failed ASSERT leaves only this helper, and the
// calling test carries on.
void touch(const QString& file, const QByteArray& content = {}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Values the cases expect: path is 1 when the folder exists and 0 when not; sub is 1 for a
// subfolder that can be made, -1 for an existing one and 0 for a refused one; root is 1 when free,
// -2 when matching results exist and 0 when refused. The readiness cases add root -1, for a folder
// that could not be created.
struct Codes {
    int path, sub, root;
};

// Runs the three checks in their required order: the path code is an input to the subfolder check,
// and both codes are inputs to the root check.
Codes probe(const QString& path, const QString& subfold, const QString& root, const QString& ext,
            int flagRun = 0) {
    Codes c;
    c.path = validPathCode(path);
    c.sub = validSubFoldCode(path, subfold, c.path, flagRun);
    constexpr qsizetype kNameBytes = 200; // far beyond these roots: their length is judged elsewhere
    c.root = validRootCode(path, subfold, root, ext, kNameBytes, c.path, c.sub);
    return c;
}

class OutputProbes : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no probe works on an
        // invalid folder.
        ASSERT_TRUE(tmp.isValid());
        base = tmp.path() + "/";
        QDir(base).mkpath("results/done");
        touch(base + "results/done/out0001.mat");
        touch(base + "results/done/run_cam1_a_min.png");
        touch(base + "results/done/x*1.mat");
        // Taken after the last file is made; the tests compare against this state.
        before = listing(base);
    }
    QTemporaryDir tmp;
    QString base;
    QStringList before;
};

TEST_F(OutputProbes, CodesOfFoldersAndRootsLeaveTheDiskAsItWas) {
    struct Case {
        const char* what;
        QString path, subfold, root, ext;
        int flagRun;
        Codes want;
    };
    // Root code -2 needs both the root and the extension to match: "out" with ".mat" finds
    // out0001.mat, while the same root with ".plt" is free. With flagRun 1 a missing subfolder is
    // refused (0), where with flagRun 0 it would count as one to be made (1).
    const Case cases[] = {
        {"new subfolder", "results", "new/", "out", ".mat", 0, {1, 1, 1}},
        {"existing subfolder without results", "results", "", "out", ".mat", 0, {1, -1, 1}},
        {"existing results", "results", "done/", "out", ".mat", 0, {1, -1, -2}},
        {"existing results of another type", "results", "done/", "out", ".plt", 0, {1, -1, 1}},
        {"minimum images", "results", "done/", "run", "_min.png", 0, {1, -1, -2}},
        // No file-name part: the results would be hidden files (".mat", "_1.mat").
        {"an empty root is not admitted", "results", "done/", "", ".mat", 0, {1, -1, 0}},
        {"a root of blanks is not admitted", "results", "new/", "   ", ".mat", 0, {1, 1, 0}},
        {"a root that ends in a folder is not admitted", "results", "", "done/", ".mat", 0, {1, -1, 0}},
        {"two levels, first missing", "results", "a/b/", "out", ".mat", 0, {1, 0, 1}},
        {"subfolder of a step with results gone", "results", "gone/", "out", ".mat", 1, {1, 0, 1}},
        // Only the folder is reported: its subfolder and root are not judged.
        {"missing output folder", "nowhere", "new/", "out", ".mat", 0, {0, 1, 1}},
        {"missing output folder, no subfolder", "nowhere", "", "out", ".mat", 0, {0, 1, 1}},
        {"a wildcard matches only itself", "results", "done/", "o?t*", ".mat", 0, {1, -1, 1}},
        {"a literal star", "results", "done/", "x*", ".mat", 0, {1, -1, -2}},
        {"a bracket", "results", "done/", "[o]", ".mat", 0, {1, -1, 1}},
        {"root with a folder that is missing", "results", "done/", "deeper/out", ".mat", 0, {1, -1, 0}},
    };
    for (const Case& c : cases) {
        const Codes got = probe(base + c.path, c.subfold, c.root, c.ext, c.flagRun);
        EXPECT_EQ(got.path, c.want.path) << c.what;
        EXPECT_EQ(got.sub, c.want.sub) << c.what;
        EXPECT_EQ(got.root, c.want.root) << c.what;
        // Compared after every case, since the cases share one tree and a leftover would also
        // distort the ones that follow.
        EXPECT_EQ(listing(base), before) << c.what;
    }
}

TEST_F(OutputProbes, AMissingOutputFolderMakesNothingInTheWorkingFolder) {
    const QString cwd = QDir::currentPath();
    // The probe gets a relative path, so anything it wrongly created would land in the working
    // folder. Making that the fixture's folder lets the listing reveal it.
    ASSERT_TRUE(QDir::setCurrent(base));
    const Codes got = probe("missing/", "out_Fluxa/", "out", ".mat");
    // The working folder belongs to the whole process, so it is restored before the checks and
    // before the temporary folder is removed.
    QDir::setCurrent(cwd);
    EXPECT_EQ(got.path, 0);
    EXPECT_EQ(got.sub, 1);
    EXPECT_EQ(got.root, 1);
    EXPECT_EQ(listing(base), before);
}

TEST_F(OutputProbes, AFileNamedLikeTheProbeSurvives) {
    // The name starts with the root and contains the extension but does not end in it, so it must
    // not count as an existing result: the root code stays 1.
    touch(base + "results/outa0.mat.delmeplease", "keep me");
    const Codes got = probe(base + "results", "", "out", ".mat");
    EXPECT_EQ(got.root, 1);
    QFile kept(base + "results/outa0.mat.delmeplease");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    // With the planted file taken out, the listing must equal the earlier one, which shows that
    // the probe left no second file.
    QStringList now = listing(base);
    now.removeAll("results/outa0.mat.delmeplease");
    EXPECT_EQ(now, before);
}

TEST_F(OutputProbes, AnUnwritableFolderCannotTakeTheRoot) {
    QDir(base).mkpath("locked");
    ReadOnlyFolder lock(base + "locked");
    // Permission bits do not stop a privileged user, for example, so the test is skipped where the
    // lock has no effect.
    if (!lock.locked()) GTEST_SKIP() << "this system cannot lock a folder";
    const Codes inFolder = probe(base + "locked", "", "out", ".mat");
    EXPECT_EQ(inFolder.path, 1);
    EXPECT_EQ(inFolder.sub, -1);
    EXPECT_EQ(inFolder.root, 0);
    const Codes newSub = probe(base + "locked", "sub/", "out", ".mat");
    EXPECT_EQ(newSub.sub, 0);
    EXPECT_EQ(newSub.root, 0); // the probe then runs in the output folder itself
}

TEST(OutputProbeMessages, IconsTextsAndExtensions) {
    EXPECT_EQ(pathMessage(0), "The specified path of the output folder does not exist!");
    // A new and an existing subfolder are both acceptable and share one text.
    EXPECT_EQ(subFoldMessage(1), subFoldMessage(-1));
    EXPECT_EQ(rootMessage(-1), "It was not possible to create the specified output folder!");
    EXPECT_EQ(rootMessage(-2), "Files with the same root name already exist in the selected output folder!");
    OUTpar piv(ProcStep{ProcessTypes::piv, StepTypes::piv});
    EXPECT_EQ(probeExtension(piv), ".mat");
    piv["outType"] = 1;
    EXPECT_EQ(probeExtension(piv), ".plt");
    piv["outType"] = 9; // a damaged record still probes
    EXPECT_EQ(probeExtension(piv), ".mat");
    OUTpar min(ProcStep{ProcessTypes::piv, StepTypes::min});
    EXPECT_EQ(probeExtension(min), "_min.png");
}

// ---------------------------------------------------------------- readiness

TEST(OutputReadiness, CodesGiveReadinessAndWarningText) {
    struct Case {
        int path, sub, root, min;
        bool warnCR;
        int done;
        const char* message;
    };
    // Readiness is 1 when nothing objects, -1 when the only finding is existing files, and 0 when
    // something blocks, including a region warning with otherwise good codes. A single message
    // stands alone; two or more are joined by line breaks, each with a leading star.
    const Case cases[] = {
        {1, 1, 1, 1, false, 1, "Output paths correctly identified!"},
        {1, -1, 1, 1, false, 1, "Output paths correctly identified!"},
        {1, -1, -2, 1, false, -1,
         "Files with the same root name already exist in the selected output folder!"},
        {1, 1, -1, 1, false, 0, "It was not possible to create the specified output folder!"},
        {1, 1, 1, 0, false, 0,
         "Sizes of historical minimum background image incompatible with current image set!"},
        {0, 0, 0, 1, false, 0,
         "*  The specified path of the output folder does not exist!\n"
         "*  The specified path of the output subfolder is not admitted!\n"
         "*  The root of the output filenames is not admitted!"},
        {0, 1, 1, 1, true, 0, "*  The specified path of the output folder does not exist!\n*  region text"},
        {1, 1, 1, 1, true, 0, "region text"},
    };
    for (const Case& c : cases) {
        OUTpar OUT;
        OUT["OptionValidPath"] = c.path;
        OUT["OptionValidSubFold"] = c.sub;
        OUT["OptionValidRoot"] = c.root;
        OUT["OptionValidMin"] = c.min;
        OUT["FlagWarnCR"] = c.warnCR;
        // Set in every case, so the text may appear only when FlagWarnCR is on.
        OUT["warnCR"] = "region text";
        OUT["OptionDone"] = outputReadiness(OUT);
        EXPECT_EQ(OUT["OptionDone"].toInt(), c.done) << c.message;
        EXPECT_EQ(outputWarning(OUT), QString::fromUtf8(c.message));
    }
}

// ---------------------------------------------------------------- regions

TEST(OutputRegion, VectorCountOfAWindowGrid) {
    // Windows of 128 at a spacing of 64. Two vectors need one window plus one step, 128 + 64 =
    // 192, so 191 is just too small.
    const WindowGrid piv{128, 64, 128, 64};
    EXPECT_TRUE(tooFewVectors(191, 500, piv, false, 2));
    EXPECT_FALSE(tooFewVectors(192, 500, piv, false, 2));
    EXPECT_TRUE(tooFewVectors(191, 500, piv, true, 2));
    EXPECT_FALSE(tooFewVectors(192, 192, piv, true, 2));
    EXPECT_TRUE(tooFewVectors(500, 100, piv, false, 2)); // smaller than one window
    // A spacing of zero cannot place a second window and is reported as too few.
    EXPECT_TRUE(tooFewVectors(500, 500, WindowGrid{128, 0, 128, 64}, false, 2));
    // Four vectors need 256 + 3 * 128 = 640, so 639 fails and 640 passes.
    const WindowGrid disp = *windowGridOf(Value::listOf({256, 128, 256, 128}));
    EXPECT_TRUE(tooFewVectors(639, 1000, disp, false, 4));
    EXPECT_FALSE(tooFewVectors(640, 640, disp, false, 4));
    // With one inner list per quantity, the grid takes the first entry of each, here also the
    // largest.
    const auto perIteration = windowGridOf(Value::listOf({Value::listOf({64, 32}), Value::listOf({32, 16}),
                                                          Value::listOf({48, 32}), Value::listOf({24, 16})}));
    // Fatal on purpose: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(perIteration);
    EXPECT_EQ(perIteration->Hw, 64);
    EXPECT_EQ(perIteration->sy, 32);
    EXPECT_EQ(perIteration->Ww, 48);
    EXPECT_EQ(perIteration->sx, 24);
    EXPECT_FALSE(windowGridOf(Value::listOf({1, 2})));
    EXPECT_TRUE(processingRegionWarning(2).contains("at least 2 vectors"));
    EXPECT_TRUE(
        commonRegionTooSmall(3).startsWith("Common region is too small to contain at least 3 vectors"));
}

TEST(OutputRegion, EngineFailuresNameCamerasFromOne) {
    // The engine counts cameras from 0 and the user from 1, so each number is raised by one. The
    // stars are stripped and "Error" becomes a dash, one line per camera. A text without such
    // error lines is reduced to the heading alone.
    EXPECT_EQ(invalidCommonRegionText("**** Error: camera 0 does not see it ****\n"
                                      "** Error: camera 1 sees a corner only **"),
              "Invalid common region:\n-: camera 1 does not see it\n-: camera 2 sees a corner only");
    EXPECT_EQ(invalidCommonRegionText("the region is empty"), "Invalid common region");
}

TEST(OutputRegion, ImageSizesOrZero) {
    QTemporaryDir tmp;
    QImage img(40, 30, QImage::Format_Grayscale8);
    img.fill(7);
    ASSERT_TRUE(img.save(tmp.filePath("a.png")));
    // Width comes first. Unequal sides would expose a swapped pair.
    EXPECT_EQ(get_image_dimensions(tmp.filePath("a.png")), std::make_pair(40, 30));
    // An undecodable file and a missing one both give (0, 0), so callers can test for zero.
    touch(tmp.filePath("b.png"), "not an image");
    EXPECT_EQ(get_image_dimensions(tmp.filePath("b.png")), std::make_pair(0, 0));
    EXPECT_EQ(get_image_dimensions(tmp.filePath("none.png")), std::make_pair(0, 0));
}

// ---------------------------------------------------------------- laser-plane file

TEST(LaserPlaneFile, ReadsWhatTheDisparityStepWrites) {
    QTemporaryDir tmp;
    const QString f = tmp.filePath("plane.clz");
    // The writer returns an error text, and an empty one means success.
    ASSERT_TRUE(writeLaserPlaneConst(f, {0.5, -0.0123, 2e-5}, 0.08).isEmpty());
    const auto c = readLaserPlaneConst(f);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the file must keep nearly
    // full double precision for the values to survive the round trip.
    EXPECT_DOUBLE_EQ(c[0], 0.5);
    EXPECT_DOUBLE_EQ(c[1], -0.0123);
    EXPECT_DOUBLE_EQ(c[2], 2e-5);
}

TEST(LaserPlaneFile, DamagedFilesAreRefusedNotReadAsZeros) {
    QTemporaryDir tmp;
    struct Case {
        const char* what;
        QByteArray text;
        bool ok;
        double c0;
    };
    // Three header lines come first, then one constant per line. Trailing commas, blanks and
    // carriage returns are tolerated, but three finite numbers must be present; "inf" shows that
    // being readable as a double is not enough.
    const Case cases[] = {
        {"comma after a number", "%SP00007\n%\n%\n1.5e-01,\n2,\n3,\n", true, 0.15},
        {"Windows line ends and blanks", "%SP00007\r\n%\r\n%\r\n  4 , \r\n2,\r\n3\r\n", true, 4},
        {"five lines", "%SP00007\n%\n%\n1,\n2,\n", false, 0},
        {"a word on line 5", "%SP00007\n%\n%\n1,\nslope,\n3,\n", false, 0},
        {"an empty line", "%SP00007\n%\n%\n1,\n\n3,\n", false, 0},
        {"not finite", "%SP00007\n%\n%\n1,\ninf,\n3,\n", false, 0},
    };
    for (const Case& c : cases) {
        const QString f = tmp.filePath("p.clz");
        QFile::remove(f);
        touch(f, c.text);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(readLaserPlaneConst(f)[0], c.c0) << c.what;
        } else {
            EXPECT_THROW(readLaserPlaneConst(f), std::runtime_error) << c.what;
        }
    }
    // A missing file raises the same exception type as a damaged one, so one handler covers both.
    EXPECT_THROW(readLaserPlaneConst(tmp.filePath("missing.clz")), std::runtime_error);
}

} // namespace
