/*
 * Checks the records that describe a run of Fluxa and the text built from them: how a dataTreePar
 * is set up, names its result files, keeps time and composes its log, how a log is matched back to
 * its record, and how the workspace records carry addresses, names and defaults. Small builders
 * make Input and Output records, which setProc turns into item lists and file names; the log tests
 * instead write flags and texts straight into the record and call setCompleteLog or resetLog. The
 * configuration writer, the warning hook and the SPLpar default sizes are static, so a test that
 * sets one puts it back before it ends.
 */
#include "PrintCapture.h"
#include "RecordCheck.h"

#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/stepLog.h"
#include "core/workspaceRecords.h"

#include <QFile>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// A log header carries the time of its composition, which may tick over
// between two compositions in one test.
QString withoutDate(QString log) {
    // The pattern stops at the line feed, so the line itself stays, only emptied. Both sides of a
    // comparison have to pass through here, or the removed text would count as a difference.
    static const QRegularExpression dateLine("Last modified date: [^\n]*");
    return log.remove(dateLine);
}


ProcStep ps(TypeCode process, TypeCode step) { return ProcStep{Value(process), Value(step)}; }

// An Input record with ncam cameras of npairs pairs named c{cam}_{pair}{a|b}.
INPpar inputWith(TypeCode process, TypeCode step, int ncam, int npairs) {
    // The nesting is camera, then frame, then pair, so imList[1][0][3] is "c1_3a.png" when there
    // are at least two cameras and four pairs. Frame a comes before frame b, and imEx has the same
    // shape.
    INPpar in(ps(process, step));
    Value::List cams, exists;
    for (int c = 0; c < ncam; ++c) {
        Value::List frames, frameEx;
        for (const char* f : {"a", "b"}) {
            QStringList names;
            Value::List ex;
            for (int k = 0; k < npairs; ++k) {
                names << QStringLiteral("c%1_%2%3.png").arg(c).arg(k).arg(QLatin1String(f));
                // Pairs 2, 5, 8 and so on are flagged false, so a test can tell the flags from a
                // list filled with one value.
                ex.emplace_back(k % 3 != 2);
            }
            frames.emplace_back(names);
            frameEx.emplace_back(std::move(ex));
        }
        cams.emplace_back(std::move(frames));
        exists.emplace_back(std::move(frameEx));
    }
    in["imList"] = Value(std::move(cams));
    in["imEx"] = Value(std::move(exists));
    in["ncam"] = ncam;
    // Has to agree with the number of names listed per frame: setProc throws when nimg asks for
    // more pairs than there are, which the disparity test provokes.
    in["nimg"] = npairs;
    in["path"] = "D:/exp/images/";
    return in;
}

// The three texts are joined as they stand, so path has to bring its own final slash: "D:/exp/"
// and "run1" give the root "D:/exp/out_Fluxa/run1". Type 0 leads to .mat results and type 1 to
// .plt.
OUTpar outputAt(const QString& path, const QString& root, int outType = 0) {
    OUTpar out;
    out["path"] = path;
    out["subfold"] = "out_Fluxa/";
    out["root"] = root;
    out["outType"] = outType;
    return out;
}

// ---------------------------------------------------------------- record

TEST(dataTreePar, NewRecord) {
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    EXPECT_EQ(d["name"].toText(), "dataTreePar");
    EXPECT_EQ(d["surname"].toText(), "itemTreePar.gFluxa");
    EXPECT_TRUE(d.uncopiedFields().contains("ind"));
    EXPECT_EQ(d["itemname"].toText(), "PIV analysis");
    EXPECT_EQ(d["filename_proc"].toText(), ".fluxa_piv");
    EXPECT_TRUE(d["name_proc"].toText().startsWith("Fluxa-v"));
    EXPECT_EQ(d.mediaPIV().stepType(), StepTypes::piv);
    EXPECT_EQ(d.fieldNames().first(), "Process");
    // These three checks pin neighbours in the field order. A name that is missing gives -1 + 1 =
    // 0, which is "Process", so the check fails instead of reading at a negative index.
    EXPECT_EQ(d.fieldNames()[d.fieldNames().indexOf("timePerImage") + 1], "storeTime");
    EXPECT_EQ(d.fieldNames()[d.fieldNames().indexOf("storeTime") + 1], "pairsInResultUnits");
    EXPECT_EQ(d.fieldNames()[d.fieldNames().indexOf("pairsInResultUnits") + 1], "uiFields");
    EXPECT_EQ(d["storeTime"].toDouble(), 0.0) << "never stored";
    // Read from a record of an earlier version, which lacks it: its pair
    // files hold pixels.
    EXPECT_FALSE(d["pairsInResultUnits"].toBool());
    // A never-run step without warnings: the header alone, with the identity line.
    EXPECT_EQ(withoutDate(d["Log"].toText()), withoutDate(d.createLogHeader()));
    EXPECT_TRUE(d["Log"].toText().contains("\n" + d["name_proc"].toText() + "\n"));

    dataTreePar other(ps(ProcessTypes::piv, StepTypes::piv));
    // Two records of the same step must differ here, since this text is the identity line by which
    // a log on disk is matched to its record.
    EXPECT_NE(other["name_proc"], d["name_proc"]);
    // A duplicate keeps the identity but never the address.
    d["ind"] = Value::listOf({1, 0, 2, 1, -1});
    const auto dup = d.duplicate();
    EXPECT_EQ((*dup)["name_proc"], d["name_proc"]);
    // A duplicate of the bare run record starts at the zero address, which is why "ind" is left
    // out of the comparison below. An item's duplicate behaves differently: its run record takes
    // the item's address.
    EXPECT_EQ((*dup)["ind"], Value::listOf({0, 0, 0, 0, 0}));
    EXPECT_TRUE(dup->isEqualTo(d, {"ind", "tip"}, {}, true));

    dataTreePar none;
    EXPECT_EQ(none["itemname"].toText(), "");
    EXPECT_TRUE(none["Log"].toText().endsWith("Welcome to Fluxa!\nEnjoy it!\n\n"));
}

TEST(dataTreePar, ResultNamesOfAPivStep) {
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    const INPpar in = inputWith(ProcessTypes::piv, StepTypes::piv, 1, 250);
    const OUTpar out = outputAt("D:/exp/", "run1");
    PROpar pro;
    // The last three arguments are the parameter records of the PIV, minimum and disparity steps;
    // a step passes null for those it does not use.
    d.setProc(&in, &out, &pro, nullptr, nullptr);
    // The padding follows the pair count: 250 has three digits, so pair 1 becomes "001". It is a
    // minimum width, so 1234 is written out in full and not cut.
    EXPECT_EQ(d["ndig"], 3);
    EXPECT_EQ(d["outPathRoot"].toText(), "D:/exp/out_Fluxa/run1");
    EXPECT_EQ(d["outPath"].toText(), "D:/exp/out_Fluxa/");
    EXPECT_EQ(d.resF(1), "D:/exp/out_Fluxa/run1_001.mat");
    EXPECT_EQ(d.resF(250), "D:/exp/out_Fluxa/run1_250.mat");
    EXPECT_EQ(d.resF(1234), "D:/exp/out_Fluxa/run1_1234.mat");
    // A text argument takes the place of the number, as in a file pattern; removing "_*" then
    // leaves the bare name with its extension.
    EXPECT_EQ(d.resF("*").remove("_*"), "D:/exp/out_Fluxa/run1.mat");
    // A number that is not whole names no pair, so the result is an empty name and not a rounded
    // one.
    EXPECT_EQ(d.resF(2.5), "");
    EXPECT_EQ(d.mediaPIV().outName(), "D:/exp/out_Fluxa/run1_data.fluxa_piv");
    EXPECT_EQ(d["nsteps"], 250);
    EXPECT_EQ(d["list_pim"].size(), 250u);
    // One camera times two frames times 250 pairs. The item list above has one entry per pair, the
    // file list one per image.
    EXPECT_EQ(d["list_Image_Files"].size(), 500u);
    EXPECT_EQ(d["PRO_dict"].map().at("Nit"), pro["Nit"]);
    EXPECT_EQ(d["OUT_dict"].size(), static_cast<std::size_t>(out.fieldNames().size()));
    EXPECT_EQ(d["OUT_dict"].map().at("root"), "run1");

    // Both sides of the step from one digit to two: with 9 pairs the first file ends in "_1.plt",
    // with 10 pairs in "_01.plt".
    for (auto [pairs, last] : {std::pair{9, "_9.plt"}, std::pair{10, "_10.plt"}}) {
        dataTreePar t(ps(ProcessTypes::piv, StepTypes::piv));
        const INPpar inT = inputWith(ProcessTypes::piv, StepTypes::piv, 1, pairs);
        const OUTpar outT = outputAt("D:/exp/", "run1", 1);
        t.setProc(&inT, &outT);
        EXPECT_EQ(t["ndig"], pairs == 9 ? 1 : 2);
        EXPECT_TRUE(t.resF(pairs).endsWith(last));
        EXPECT_TRUE(t.resF(1).endsWith(pairs == 9 ? "_1.plt" : "_01.plt"));
    }
}

TEST(dataTreePar, MinimumStepListsAndCounts) {
    // FlagTR changes the number of images but not the file list: 7 pairs give nimg 4 with it and 7
    // without, while 2 cameras x 2 frames x 7 pairs stay 28 files both times.
    for (bool tr : {false, true}) {
        dataTreePar d(ps(ProcessTypes::min, StepTypes::min));
        INPpar in = inputWith(ProcessTypes::min, StepTypes::min, 2, 7);
        in["FlagTR"] = tr;
        in["LaserType"] = 1;
        const OUTpar out = outputAt("/data/", "m");
        PROpar_Min pm;
        d.setProc(&in, &out, nullptr, &pm, nullptr);
        const Value& files = d["list_Image_Files"];
        // An assertion that ends the test, because the checks after it index into the list and
        // must not run on a shorter one.
        ASSERT_EQ(files.size(), 28u);
        // camera c, pair k, frame f at 2*N*c + 2*k + f
        EXPECT_EQ(files[2 * 7 * 1 + 2 * 3 + 1].toText(), "c1_3b.png");
        // Index 4 is camera 0, pair 2, frame a. Pair 2 is one that inputWith flags as absent, so
        // the flags are shown to be flattened in the same order as the names.
        EXPECT_EQ(d["list_eim"][2 * 7 * 0 + 2 * 2 + 0], false);
        EXPECT_EQ(d["nimg"], tr ? 4 : 7);
        // With -1 digits there are no result files per pair, so resF gives an empty name; the
        // step's result is the single data file checked next.
        EXPECT_EQ(d["ndig"], -1);
        EXPECT_EQ(d.resF(1), "");
        EXPECT_EQ(d.compMin().outName(), "/data/out_Fluxa/m_data.fluxa_min");
        EXPECT_EQ(d.compMin().ncam(), 2);
        EXPECT_EQ(d.compMin().LaserType(), 1);
        EXPECT_EQ(d["SogliaNoise_Min"], 5.0);
        EXPECT_EQ(d["SogliaStd_Min"], 1.5);
    }
}

TEST(dataTreePar, DisparityStepAndSecondSetUp) {
    dataTreePar d(ps(ProcessTypes::spiv, StepTypes::disp));
    INPpar in = inputWith(ProcessTypes::spiv, StepTypes::disp, 2, 3);
    in["calList"] = Value(QStringList{"a.cal", "b.cal"});
    in["calEx"] = Value::listOf({true, false});
    const OUTpar out = outputAt("/e/", "run1");
    PROpar_Disp pd;
    d.setProc(&in, &out, nullptr, nullptr, &pd);
    // Five items although the input lists three pairs: this step is not counted in pairs, and its
    // log speaks of iterations.
    EXPECT_EQ(d["nsteps"], 5);
    EXPECT_EQ(d["list_pim"], Value::listOf({0, 0, 0, 0, 0}));
    // Unlike the minimum step, which flattens the names, this step keeps the nested list of the
    // Input record as it is.
    EXPECT_EQ(d["list_Image_Files"], in["imList"]);
    EXPECT_EQ(d["calList"], in["calList"]);
    EXPECT_EQ(d.mediaPIV().outName(), ""); // the disparity step has no accumulator file
    EXPECT_EQ(d.resF("it2", "dispMap"), "/e/out_Fluxa/dispMap_rot_run1_it2.png");

    // Marks the first item as done, so that the zero expected after the next call can come only
    // from the set-up.
    d["list_pim"][0] = FLAG_FINALIZED[0];
    d.setProc(&in, &out, nullptr, nullptr, &pd); // a second set-up drops the per-item state
    EXPECT_EQ(d["list_pim"][0], 0);

    const Value before = d["outPathRoot"];
    // The Input record may be null. Called with the same Output record, the set-up leaves the
    // result root as it was.
    d.setProc(nullptr, &out);
    EXPECT_EQ(d["outPathRoot"], before);

    INPpar broken = in;
    // Only three pairs are listed. Accepting nine would leave places in the flattened list without
    // a name, so the set-up has to throw.
    broken["nimg"] = 9; // more pairs than listed
    dataTreePar s(ps(ProcessTypes::spiv, StepTypes::spiv));
    EXPECT_THROW(s.setProc(&broken, &out), std::invalid_argument);
    OUTpar badType = out;
    // An output type with no known file extension is refused with an exception; it does not fall
    // back to .mat.
    badType["outType"] = 7;
    EXPECT_THROW(s.setProc(&in, &badType), std::invalid_argument);
}

TEST(dataTreePar, FileNamesOfAStereoProcess) {
    const OUTpar out = outputAt("", "", 0);
    OUTpar rooted = out;
    // With path and subfolder empty the root is the bare name "out", so the names below show
    // exactly what each function appends.
    rooted["subfold"] = "";
    rooted["root"] = "out";
    const INPpar in = inputWith(ProcessTypes::spiv, StepTypes::spiv, 2, 2);
    dataTreePar disp(ps(ProcessTypes::spiv, StepTypes::disp)), spiv(ps(ProcessTypes::spiv, StepTypes::spiv));
    disp.setProc(&in, &rooted);
    spiv.setProc(&in, &rooted);
    EXPECT_EQ(spiv.procOutName(), "out.fluxa_spiv");
    // Both steps of the process share one root, and the extension alone keeps their logs apart.
    EXPECT_EQ(disp.stepOutName() + ".log", "out.fluxa_disp.log");
    EXPECT_EQ(spiv.stepOutName() + ".log", "out.fluxa_spiv.log");
    EXPECT_EQ(spiv.mediaPIV().outName(), "out_data.fluxa_spiv");

    QString written;
    bool stereo = false;
    // The writer is static and its lambda holds references to the locals of this test. It
    // therefore has to be cleared before they go out of scope, or a later write would reach dead
    // variables.
    dataTreePar::setCfgWriter([&](const dataTreePar&, const QString& name, bool st) {
        written = name;
        stereo = st;
    });
    // Without an argument the name is built from the result root, and the stereo flag comes from
    // the record's process type.
    spiv.writeCfgProcPiv();
    EXPECT_EQ(written, "out.cfg");
    EXPECT_TRUE(stereo);
    dataTreePar::setCfgWriter({});
}

TEST(dataTreePar, ConfigurationWriteFailuresAreReported) {
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    QString shown;
    dataTreePar::setWarningHook([&](const QString& m) { shown = m; });
    // Stands in for a failing disk. writeCfgProcPiv has to catch the exception and turn its text
    // into a message, so a caller need not expect a throw.
    dataTreePar::setCfgWriter([](const dataTreePar&, const QString&, bool) { throw std::runtime_error("disk full"); });
    // Has to exist before the first write, because it is used to find what was printed in the
    // meantime.
    PrintCapture capture;
    EXPECT_NO_THROW(d.writeCfgProcPiv("/x/a.cfg"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(capture.contains("Error while writing PIV configuration file to location \"/x/a.cfg\":\ndisk full"));
    // The second argument decides whether the message also goes to the warning hook. In the call
    // before, which leaves it out, the message is printed and the hook stays silent.
    d.writeCfgProcPiv("/x/a.cfg", true);
    EXPECT_EQ(shown, "Error while writing PIV configuration file to location \"/x/a.cfg\":\ndisk full");
    dataTreePar::setCfgWriter({});
    dataTreePar::setWarningHook({});
}

TEST(dataTreePar, TimeStatistics) {
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    d["nsteps"] = 10;
    d["initProcTime"] = 100.0;
    // With no pair done there is no time per pair to extrapolate from, so both estimates stay zero
    // and no division by zero takes place.
    EXPECT_EQ(d.calcTimeStat(160.0, 0), "0:00:00");
    EXPECT_EQ(d["eta"], 0.0);
    EXPECT_EQ(d["timePerImage"], 0.0);
    d["procTime"] = 20.0; // an earlier running period
    // The clock went from 100 to 160, so this period adds 60 s to the 20 s already stored. 80 s
    // over 4 pairs is 20 s each, and the 6 pairs left need 120 s.
    EXPECT_EQ(d.calcTimeStat(160.0, 4), "0:02:00"); // (20 + 60) / 4 per pair, 6 left
    EXPECT_EQ(d["timePerImage"], 20.0);

    // Order matters: the reset drops the 20 s stored above, the start stamps the clock, and the
    // pause adds the time since that stamp. A procTime below one second at the end shows that the
    // old period is gone.
    d.resetTimeStat();
    d.onStartTimeStat();
    const double start = d["initProcTime"].toDouble();
    EXPECT_NEAR(start, dataTreePar::clockNow(), 1.0);
    d["numFinalized"] = 2;
    d.onPauseTimeStat();
    EXPECT_GE(d["procTime"].toDouble(), 0.0);
    EXPECT_LT(d["procTime"].toDouble(), 1.0);
}

// ---------------------------------------------------------------- log

TEST(StepLog, HeaderSection) {
    // The rule is 36 characters wide and the title is centred in it: (36 - 6) / 2 gives 15 blanks
    // on each side of "OUTPUT".
    EXPECT_EQ(dataTreePar::headerSection("OUTPUT", "abc"),
              QString(36, '-') + "\n" + QString(15, ' ') + "OUTPUT" + QString(15, ' ') + "\n" + QString(36, '-') +
                  "\nabc\n");
    // An empty text yields nothing at all, not even a heading, so a log can be joined from its
    // sections without testing each one first.
    EXPECT_EQ(dataTreePar::headerSection("WARNINGS", ""), "");
    // A title of 15 characters leaves 21, an odd number, and halving rounds down to 10 blanks on
    // the left.
    EXPECT_TRUE(dataTreePar::headerSection("CRITICAL ISSUES", "x", "X").startsWith(QString(36, 'X') + "\n" +
                                                                                     QString(10, ' ') + "CRITICAL"));
    // A title wider than the rule gets no blanks and is not cut; the padding must not become
    // negative.
    EXPECT_TRUE(dataTreePar::headerSection(QString(40, 'T'), "x").contains("\n" + QString(40, 'T') + "\n"));
}

// Four pairs in three states: two finalised, one whose first image could not be read, and one not
// yet processed. GoogleTest builds a new fixture for each test, so changes made to the record in
// one do not reach the next.
struct FourPairLog : ::testing::Test {
    dataTreePar d{ps(ProcessTypes::piv, StepTypes::piv)};
    void SetUp() override {
        const int ok = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
        d["list_pim"] = Value::listOf({ok, ok, FLAG_READ_ERR[0] | FLAG_CALLBACK_INTERNAL, 0});
        d["list_print"] = Value(QStringList{"a1, b1\n  it 1\n", "a2, b2\n  it 1\n",
                                            "a3, b3\n!!!!!!!!!! Error while reading a3\n", ""});
        d["flagRun"] = -1;
        d["numPivOmpCores"] = 2;
        d["numUsedProcs"] = 4;
        d["procTime"] = 12.5;
        d["timePerImage"] = 6.25;
        d["eta"] = 12.5;
    }
};

TEST_F(FourPairLog, SectionsAndPercentages) {
    d.setCompleteLog();
    EXPECT_TRUE(d["FlagErr"].toBool());
    const Value& procLog = d["procLog"];
    EXPECT_EQ(procLog[0].toText(), "a1, b1\n  it 1\n\na2, b2\n  it 1\n\n");
    // The two halves have different bases. 3 of the 4 pairs are processed, giving 75 %, while
    // errors are counted among the processed ones: 2 of 3 without and 1 of 3 with.
    EXPECT_EQ(procLog[1].toText(), "Percentage of pairs\n"
                                   "          processed:   75.00%\n"
                                   "          remaining:   25.00%\n"
                                   "     without errors:   66.67%\n"
                                   "        with errors:   33.33%\n\n"
                                   "Time\n"
                                   "     of the process:   0:00:12.500\n"
                                   "           per pair:   0:00:06.250\n"
                                   "         to the end:   0:00:12.500\n\n"
                                   "Multi processing\n"
                                   "          PIV cores:   2\n"
                                   "   processing units:   4\n");
    // The count in this heading is taken over all four pairs, not over the three processed. Error
    // lines are indented by three blanks under the names of their images.
    EXPECT_EQ(procLog[2].toText(), "There were errors in the current process (1/4 images):\n\n"
                                   "a3, b3\n   !!!!!!!!!! Error while reading a3\n");
    EXPECT_EQ(withoutDate(d["Log"].toText()),
              withoutDate(d.createLogHeader() + dataTreePar::headerSection("OUTPUT", procLog[0].toText()) +
                          dataTreePar::headerSection("PROGRESS status", procLog[1].toText()) +
                          dataTreePar::headerSection("ERROR report", procLog[2].toText())));

    d.resetLog();
    // The reset log keeps the header and the text of the finalised pairs, but drops the section
    // headings, the progress and the error report.
    EXPECT_EQ(withoutDate(d["Log"].toText()), withoutDate(d.createLogHeader() + procLog[0].toText()));
}

TEST_F(FourPairLog, CriticalErrorAndWarnings) {
    d["list_pim"] = Value::listOf({FLAG_FINALIZED[0], 0, 0, 0});
    // The two entries have different roles: the first goes into the error report as further
    // information, the second becomes the WARNINGS section that closes the log.
    d["warnings"] = Value(QStringList{"\n\n" + dataTreePar::headerSection("CRITICAL ERROR", "boom", "X"), "check it"});
    d.setCompleteLog();
    // The flag is raised by the critical text alone, since none of the four pairs carries an error
    // flag.
    EXPECT_TRUE(d["FlagErr"].toBool());
    // No pair failed: no count of 0 failed images beside the critical error.
    EXPECT_TRUE(d["procLog"][2].toText().startsWith(
        "There were errors in the current process:\n\n!!! Critical errors occured!"));
    const QString log = d["Log"].toText();
    EXPECT_TRUE(log.contains("*Further information:\n\n\n" + QString(36, 'X')));
    EXPECT_TRUE(log.endsWith(dataTreePar::headerSection("WARNINGS", "check it", "!")));
}

TEST_F(FourPairLog, NoOutput) {
    d["list_pim"] = Value::listOf({FLAG_READ_ERR[0], 0, 0, 0});
    d["list_print"] = Value(QStringList{"a1, b1\n", "", "", ""});
    d.setCompleteLog();
    EXPECT_EQ(d["procLog"][0].toText(), "No output produced!\n\n");
    // The placeholder "No output produced!" belongs to the complete log; after a reset the header
    // stands alone.
    d.resetLog();
    EXPECT_EQ(withoutDate(d["Log"].toText()), withoutDate(d.createLogHeader()));
}

// A record read from a hand-edited file may hold shorter lists.
TEST_F(FourPairLog, ShortTextListsReadAsEmpty) {
    // An empty list where two texts are expected: the absent entries read as empty, so no WARNINGS
    // section follows the error report.
    d["warnings"] = Value(Value::List{});
    d.setCompleteLog();
    EXPECT_TRUE(d["Log"].toText().endsWith(dataTreePar::headerSection("ERROR report", d["procLog"][2].toText())));
    // The same for the stored sections: a reset that finds none writes the header and does not
    // fail.
    d["procLog"] = Value(Value::List{});
    d.resetLog();
    EXPECT_EQ(withoutDate(d["Log"].toText()), withoutDate(d.createLogHeader()));
}

TEST(StepLog, MinimumStepCases) {
    // One item of the minimum step covers two images, and its flags and text hold both. Each case
    // gives such an item and where the two parts of its text should end up.
    struct Case {
        const char* label;
        int pim;
        const char* text;
        const char* out;
        const char* err;
        const char* progress; // processed and with-errors lines
    };
    // Index 0 of a flag pair belongs to the first image and index 1 to the second, so the two
    // states can be joined with | in a single number.
    const int A = FLAG_READ[0] | FLAG_FINALIZED[0], B = FLAG_READ[1] | FLAG_FINALIZED[1];
    // An image that was read but not finalised, as in "b rejected", is in neither the output nor
    // the error report and counts as unprocessed, hence 50 %. An unreadable one does count as
    // processed, hence 100 %.
    const Case cases[] = {
        {"both finalized", A | B, "ia\nib\n", "ia\nib\n\n", "", "100.00%"},
        {"b rejected", A | FLAG_READ[1], "ia\nib\n  too dark\n", "ia\n\n", "", "50.00%"},
        {"b unreadable", A | FLAG_READ_ERR[1], "ia\nib\n!!!!!!!!!! bad\n", "ia\n\n", "ib\n   !!!!!!!!!! bad\n",
         "100.00%"},
        {"a unreadable", B | FLAG_READ_ERR[0], "ia\n!!!!!!!!!! bad\nib\n", "ib\n", "ia\n   !!!!!!!!!! bad\n",
         "100.00%"},
        {"neither", FLAG_READ_ERR[0] | FLAG_READ_ERR[1], "ia\n! x\nib\n! y\n", "No output produced!\n\n",
         "ia\n   ! x\nib\n   ! y\n", "100.00%"},
    };
    for (const Case& c : cases) {
        dataTreePar d(ps(ProcessTypes::min, StepTypes::min));
        d["list_pim"] = Value::listOf({c.pim});
        d["list_print"] = Value(QStringList{c.text});
        d["flagRun"] = 1;
        d.setCompleteLog();
        EXPECT_EQ(d["procLog"][0].toText(), c.out) << c.label;
        const QString err = d["procLog"][2].toText();
        // An empty expected text means that no image failed, and the report then holds a fixed
        // sentence. Unlike the PIV case above, the heading carries no count of images.
        if (*c.err) EXPECT_EQ(err, QString("There were errors in the current process:\n\n") + c.err) << c.label;
        else EXPECT_EQ(err, "There were no errors in the current process!\n\n") << c.label;
        EXPECT_TRUE(d["procLog"][1].toText().contains(QString("processed:   ") + c.progress)) << c.label;
        EXPECT_FALSE(d["procLog"][1].toText().contains("PIV cores")) << c.label;
    }
}

// Where the pieces of a kept text come from: each piece between two notes
// is the text at that place, a note inside a line skips as many characters
// as it says, a note on a line of its own as many lines; the pieces reach
// the text's end. Empty when they do, else what went wrong.
std::string keptPiecesMismatch(const QString& text, const QString& kept) {
    // Group 1 is set for a note inside a line, group 2 for a note on a line of its own. The second
    // form includes its line feed, which is part of the note and not of the original text.
    static const QRegularExpression note(
        QStringLiteral(R"( \.\.\. \((\d+) characters not kept\) \.\.\. |\.\.\. \((\d+) lines not kept\) \.\.\.\n)"));
    // Two positions move together: at in the full text, from in the kept one. With "a\nb\nc\nd\n"
    // kept as "a\n", a note of 2 lines and "d\n", at goes 0, 2, 6, 8 and ends at the text's size.
    qsizetype at = 0, from = 0;
    const auto piece = [&](qsizetype to) {
        const QString p = kept.mid(from, to - from);
        if (text.mid(at, p.size()) != p) return false;
        at += p.size();
        return true;
    };
    for (auto it = note.globalMatch(kept); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!piece(m.capturedStart())) return "a piece before offset " + std::to_string(m.capturedStart()) + " differs";
        if (m.hasCaptured(1) && !m.captured(1).isEmpty()) {
            at += m.captured(1).toLongLong();
        } else {
            // Skips whole lines by their line feeds, so at lands on the start of the line after
            // the gap.
            for (qsizetype n = m.captured(2).toLongLong(); n > 0; --n) {
                const qsizetype lf = text.indexOf(QLatin1Char('\n'), at);
                if (lf < 0) return "fewer lines left out than said";
                at = lf + 1;
            }
        }
        from = m.capturedEnd();
    }
    if (!piece(kept.size())) return "the last piece differs";
    // Without this check a kept text that simply stopped early would pass, because every piece in
    // it would still match.
    if (at != text.size()) return "the text's end is not kept";
    // A high surrogate must be followed by a low one and a low one preceded by a high one; a cut
    // between the two would leave a character that cannot be written properly.
    for (qsizetype k = 0; k < kept.size(); ++k)
        if (kept[k].isHighSurrogate() != (k + 1 < kept.size() && kept[k + 1].isLowSurrogate()) ||
            (kept[k].isLowSurrogate() && (k == 0 || !kept[k - 1].isHighSurrogate())))
            return "half a character at " + std::to_string(k);
    return {};
}

// What a run keeps of an item's text stays within the item's share of a
// log (recordSchema::kMaxItemLogBytes), however long or strange the text:
// the composed log of a finalised or a failed item, in a file, grows by at
// most that share. A text within it is kept as it is; a longer one keeps
// its first and its last lines, and of a line too long its start and its
// end (never half a character), saying what it leaves out: an error and
// its cause, which end an entry, and a table's final row stay.
TEST(StepLog, AnItemKeepsAtMostItsShareOfTheLog) {
    const QString table = QStringLiteral("img_7a.tif-img_7b.tif\n"
                                         "It    IW      #IW        #Vect/#Tot      %       CC       CC(avg)   DC%\n"
                                         " -1  32x32     4x4         15/16       93.8  0.8123456  0.7987654   0.0\n"
                                         "  0  16x16     8x8         62/64       96.9  0.8123456  0.7987654   0.0\n");
    // Starts with the two heading lines and then gets 32 rows, from -2 to 29. The width of 3 in
    // arg keeps the columns aligned, which is why the last row begins with " 29".
    QString finals = table.first(table.indexOf(QStringLiteral(" -1")));
    for (int it = -2; it < 30; ++it)
        finals += QStringLiteral("%1  32x32    31x31       961/961     100.0  0.8420783  0.8388796   0.0\n").arg(it, 3);
    const QString lastRow = QStringLiteral(" 29  32x32    31x31       961/961     100.0  0.8420783  0.8388796   0.0\n");
    // Grows by 201 characters a turn and stops at 4 + 12 x 201 = 2416. All of it stands in one
    // line of the message, so leaving out whole lines is not enough and the line itself has to be
    // cut.
    QString folder = QStringLiteral("/tmp");
    while (folder.size() < 2265 - 16) folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    const QString damaged = QStringLiteral("img_00005_a.tif-img_00005_b.tif\n\n"
                                           "!!!!!!!!!! Error while reading the image img_00005_b.tif:\n"
                                           "Cannot read ") +
                            folder + QStringLiteral("/img_00005_b.tif: Can not read TIFF directory count\n");
    struct Case {
        const char* what;
        QString text;
        bool whole;
        QStringList keeps; // at least these, as they stand
    };
    // The cases differ in what makes them long: many lines, one line, empty lines, or characters
    // that take more bytes in the file than they count in the string. The last matter because the
    // limit is in bytes as written. The 72 characters taken from the repeated table are its final
    // row with the line feed.
    const Case cases[] = {
        {"a pair's table", table, true, {}},
        {"twenty tables", table.repeated(20), false, {table.first(table.indexOf('\n') + 1), table.right(72)}},
        {"thirty final iterations", finals, false, {finals.first(finals.indexOf(" -2")), lastRow}},
        {"a damaged image in a folder of a long path",
         damaged,
         false,
         {"img_00005_a.tif-img_00005_b.tif\n\n!!!!!!!!!! Error while reading the image img_00005_b.tif:\nCannot read "
          "/tmp/",
          "/img_00005_b.tif: Can not read TIFF directory count\n"}},
        {"one long line", QString(5000, QLatin1Char('x')) + "\n", false, {}},
        {"line feeds only", QString(2000, QLatin1Char('\n')), false, {}},
        {"accents, six bytes each in a file", QString(600, QChar(0xe9)) + "\n", false, {}},
        {"characters of two units", QStringLiteral("\U0001F4AA").repeated(400) + "\n", false, {}},
        {"an error of many short lines",
         QStringLiteral("!!!!!!!!!! Error\n") + QStringLiteral("  at x\n").repeated(400),
         false,
         {"!!!!!!!!!! Error\n"}},
    };
    const int ok = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
    const int failed = FLAG_READ_ERR[0] | FLAG_CALLBACK_INTERNAL;
    // The composed log's bytes in a file with the item's text.
    const auto logBytes = [](int pim, const QString& text) {
        // A new record with this one item, so that nothing but the item's text and its flags
        // changes the length from call to call.
        dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
        d["list_pim"] = Value::listOf({pim});
        d["list_print"] = Value(QStringList{text});
        d["flagRun"] = -1;
        d.setCompleteLog();
        return writtenTextBytes(withoutDate(d["Log"].toText()));
    };
    for (const Case& c : cases) {
        const QString kept = dataTreePar::keptItemText(c.text);
        if (c.whole) {
            EXPECT_EQ(kept, c.text) << c.what;
        } else {
            EXPECT_NE(kept, c.text) << c.what;
            EXPECT_EQ(keptPiecesMismatch(c.text, kept), "") << c.what << ":\n" << kept.toStdString();
        }
        for (const QString& part : c.keeps) EXPECT_TRUE(kept.contains(part)) << c.what << ": " << part.toStdString();
        // The same text is measured on both paths, because the error report indents error lines
        // and so can need more bytes than the output section.
        for (const int pim : {ok, failed}) {
            // Subtracting the log of a two-byte text cancels the header and the headings. The type
            // is unsigned, so a log shorter than that baseline would wrap to a huge number and
            // fail the check.
            const std::size_t share = logBytes(pim, kept) - logBytes(pim, QStringLiteral("x\n"));
            EXPECT_LE(share, recordSchema::kMaxItemLogBytes) << c.what << (pim == ok ? ", finalised" : ", failed");
        }
        // As the run appends it while it runs.
        EXPECT_LE(writtenTextBytes(kept + "\n"), recordSchema::kMaxItemLogBytes) << c.what;
    }
}

TEST(StepLog, DisparityWording) {
    // The record has not been through setProc, so no iterations are laid out; the progress still
    // has to read 100 % and a zero time instead of dividing by zero.
    dataTreePar d(ps(ProcessTypes::spiv, StepTypes::disp));
    d["flagRun"] = -1;
    d.setCompleteLog();
    const QString progress = d["procLog"][1].toText();
    EXPECT_TRUE(progress.startsWith("Percentage of iterations\n          processed:   100.00%"));
    EXPECT_TRUE(progress.contains("\n      per iteration:   0:00:00.000\n"));
}

// ---------------------------------------------------------------- lookup

QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one. The file is closed when f goes out of scope, so its text is on disk before
    // the caller reads it, and an existing file is replaced.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

TEST(FindIDFromLog, FirstIdentityLineWithinFifty) {
    QTemporaryDir dir;
    const QString id = "Fluxa-v0.2.6_Linux-u_2025/01/01-10:00:00_proc_1-2_x";
    // An indented line does not begin with the identity.
    EXPECT_EQ(findIDFromLog(writeFile(dir, "a.log", "head\n  " + id + "  \nFluxa-v2\n")), "Fluxa-v2");
    // Trailing blanks and the carriage return are stripped, and the first of two identity lines
    // wins.
    EXPECT_EQ(findIDFromLog(writeFile(dir, "b.log", "head\n" + id + "  \r\nFluxa-v2\n")), id);
    EXPECT_EQ(findIDFromLog(writeFile(dir, "c.log", QString("x\n").repeated(49) + id + "\n")), id);
    EXPECT_EQ(findIDFromLog(writeFile(dir, "d.log", QString("x\n").repeated(50) + id + "\n")), std::nullopt);
    PrintCapture capture;
    // A file that cannot be found gives the same empty result as a log without identity; the
    // printed message tells the two apart.
    EXPECT_EQ(findIDFromLog(dir.filePath("missing.log")), std::nullopt);
    EXPECT_TRUE(capture.contains("File not found: " + dir.filePath("missing.log").toStdString()));
}

struct OneItemExplorer : ExplorerItems {
    ITEpar item{ps(ProcessTypes::piv, StepTypes::piv)};
    // Knows a single address and answers null for any other, which lets the test ask for an item
    // that does not exist.
    const ITEpar* ITEfromInd(const Value& ind) const override { return ind == item["ind"] ? &item : nullptr; }
};

TEST(ResultCheck, IdentityOfTheStepLog) {
    QTemporaryDir dir;
    OneItemExplorer explorer;
    explorer.item.setInd(Value::listOf({0, 0, 1, 2, -1}));
    dataTreePar& data = explorer.item.procdata();
    // The log is looked for at this root plus the step's extension, so the files written below
    // have to be called "out.fluxa_piv.log".
    data["outPathRoot"] = dir.filePath("out");
    TABpar tabRecord;
    tabRecord["ind"] = Value::listOf({0, 0, 1, 2, -1});

    EXPECT_FALSE(resultCheck(explorer, tabRecord)); // no log yet
    // The log of a new record already contains its name_proc line, which is all that the
    // comparison needs.
    writeFile(dir, "out.fluxa_piv.log", data["Log"].toText());
    EXPECT_TRUE(resultCheck(explorer, tabRecord));
    // The optional address replaces the one in the tab record. No item is found there, so the
    // check fails although a matching log exists.
    EXPECT_FALSE(resultCheck(explorer, tabRecord, Value::listOf({0, 0, 1, 3, -1})));
    // Another step wrote to the same root.
    dataTreePar other(ps(ProcessTypes::piv, StepTypes::piv));
    // Overwrites the same file with the log of a record of the same kind but with another
    // identity, so the name and the step still fit and only the identity line differs.
    writeFile(dir, "out.fluxa_piv.log", other["Log"].toText());
    EXPECT_FALSE(resultCheck(explorer, tabRecord));
}

// ---------------------------------------------------------------- workspace records

TEST(ITEpar, StereoProcessRow) {
    ITEpar p(ps(ProcessTypes::spiv, StepTypes::null));
    EXPECT_EQ(p["name"].toText(), "Stereo-PIV process");
    EXPECT_EQ(p["icon"].toText(), "spiv_proc.png");
    EXPECT_EQ(p["basename"].toText(), "Stereo-PIV process");
    std::vector<std::int64_t> keys;
    for (const auto& k : p["children"].map().keys()) keys.push_back(k.toInt());
    // The keys are compared in order, and 10, 0, 11, 2 is not sorted: the map keeps the order in
    // which the steps were entered.
    EXPECT_EQ(keys, (std::vector<std::int64_t>{10, 0, 11, 2}));
    EXPECT_EQ(p["mandatory"], Value::listOf({10}));
    EXPECT_EQ(p["OptionDone"], 0);
    EXPECT_EQ(p["warningMessage"].toText(), "Process step not yet initialized!");
    EXPECT_EQ(p["surname"].toText(), "Fluxa_Explorer");
    EXPECT_EQ(p["name"].toText(), p.nameText());
    EXPECT_EQ(p.procdata().Step(), StepTypes::null);
    // An exact count, so adding or removing a data field means changing this number too.
    EXPECT_EQ(p["data_fields"].size(), 22u);
    EXPECT_FALSE(p.has("caption"));
}

TEST(ITEpar, StepRowsAndNullRow) {
    ITEpar d(ps(ProcessTypes::spiv, StepTypes::disp));
    EXPECT_EQ(d["name"].toText(), "Disparity correction");
    EXPECT_EQ(d["parents"], Value::listOf({10}));
    EXPECT_EQ(d["tabs"], Value(QStringList{"Input", "Output", "Process_Disp", "Log", "Vis"}));
    EXPECT_EQ(d.procdata()["itemname"].toText(), "Disparity correction");
    ITEpar none;
    EXPECT_EQ(none["name"].toText(), "");
    EXPECT_EQ(none["icon"].toText(), "");
}

TEST(ITEpar, RunRecordFollowsTheAddressInEveryOperation) {
    ITEpar item(ps(ProcessTypes::piv, StepTypes::piv));
    const Value a = Value::listOf({2, 0, 3, 1, -1});
    // Address and run record are stored apart, and setInd has to update both. The blocks below
    // check the same for each other way an item can receive an address.
    item.setInd(a);
    EXPECT_EQ(item.procdata()["ind"], a);

    ITEpar other(ps(ProcessTypes::piv, StepTypes::piv));
    other.copyfrom(&item);
    EXPECT_EQ(other["ind"], a);
    EXPECT_EQ(other.procdata()["ind"], a);

    const auto dup = item.duplicate();
    EXPECT_EQ((*dup)["ind"], a);
    // duplicate returns a base type. The cast to a reference throws std::bad_cast if the copy is
    // not an ITEpar, so a wrong type cannot pass unnoticed.
    EXPECT_EQ(dynamic_cast<ITEpar&>(*dup).procdata()["ind"], a);

    ITEpar third(ps(ProcessTypes::piv, StepTypes::piv));
    // A map with nothing but the address is enough: the run record follows even when it is not
    // mentioned itself.
    third.copyfromdiz(ValueMap{{"ind", Value::listOf({5, 0, 0, 0, 0})}});
    EXPECT_EQ(third.procdata()["ind"], Value::listOf({5, 0, 0, 0, 0}));

    // The copies are separate: changing the run record's address alone does
    // not move the item.
    item.procdata()["ind"] = Value::listOf({9, 9, 9, 9, 9});
    EXPECT_EQ(item["ind"], a);
    // Copies from the item to its run record, never back: the item's address is the one that
    // counts.
    item.syncInd();
    EXPECT_EQ(item.procdata()["ind"], a);
}

TEST(TREpar, InfoMessageAndBullet) {
    TREpar t;
    EXPECT_EQ(t["name"].toText(), "Project 1");
    EXPECT_EQ(t.nameText(), "Project 1");
    EXPECT_EQ(t["surname"].toText(), "Fluxa_Explorer");
    EXPECT_TRUE(t["name_proj"].toText().startsWith("Fluxa-v"));
    EXPECT_TRUE(t.InfoMessage().startsWith("Project 1 (never saved)\n\nCreated : "));
    EXPECT_FALSE(t.InfoMessage().contains("Saved"));
    EXPECT_TRUE(t.InfoMessage().endsWith("\nFluxa version: " + t["version"].toText()));
    EXPECT_TRUE(t.saveBullet().contains("&#9679;"));
    EXPECT_TRUE(t.saveBullet().contains("#7A8B8B"));

    // A project has three states. Without a file it is "never saved", with the flag set it shows
    // its location and date, and with the flag cleared again but a file known it is merely
    // "unsaved".
    t["FlagSaved"] = true;
    t["outName"] = "/p/a.fluxa_proj";
    t["savedDate"] = "Sep 06, 2025, 03:07:09 PM";
    EXPECT_TRUE(t.InfoMessage().startsWith("Project 1\nFile location: /p/a.fluxa_proj\n\nCreated : "));
    EXPECT_TRUE(t.InfoMessage().contains("\nSaved   : Sep 06, 2025, 03:07:09 PM\n\nUser: "));
    EXPECT_EQ(t.saveBullet(), "");
    t["FlagSaved"] = false;
    EXPECT_TRUE(t.InfoMessage().startsWith("Project 1 (unsaved)\n"));
}

TEST(GFLpar, FieldsAndReset) {
    GFLpar g;
    EXPECT_EQ(g["name"].toText(), "Workspace");
    EXPECT_EQ(g["surname"].toText(), "gFluxa");
    EXPECT_EQ(g["infoFields"].size(), 13u);
    EXPECT_EQ(g["stateFields"].size(), 14u);
    // First and last entry together with the count pin the ends of the list, whose fields are the
    // ones spared by the reset below.
    EXPECT_EQ(g["stateFields"][0].toText(), "infoFields");
    EXPECT_EQ(g["stateFields"][13].toText(), "NumCores");
    EXPECT_EQ(g["fontPixelSize"], 14);
    EXPECT_EQ(g["paletteType"], 2);

    g["fontPixelSize"] = 17;
    g["paletteType"] = 1;
    g["name"] = "mine";
    g["name_work"] = "old";
    g["createdDate"] = "long ago";
    GFLpar fresh;
    // The list names the fields to leave alone, not those to copy. The font size and palette keep
    // the user's values, while the name, identity and creation date come from the new record.
    g.copyfrom(&fresh, g["stateFields"].toTextList());
    EXPECT_EQ(g["fontPixelSize"], 17);
    EXPECT_EQ(g["paletteType"], 1);
    EXPECT_EQ(g["name"].toText(), "Workspace");
    EXPECT_EQ(g["name_work"], fresh["name_work"]);
    EXPECT_EQ(g["createdDate"], fresh["createdDate"]);
    EXPECT_TRUE(g.InfoMessage().startsWith("Workspace (never saved)"));
}

TEST(SPLpar, ClassDefaults) {
    SPLpar before;
    EXPECT_EQ(before["sizes"], Value(Value::List{}));
    EXPECT_EQ(before["horizontalBarValues"], Value(ValueMap{}));
    EXPECT_EQ(before["surname"].toText(), "TabAreaWidget");
    // The default is read when a record is built, so it reaches records made from now on.
    SPLpar::sizes_default = Value::listOf({300, 400, 10});
    SPLpar after;
    EXPECT_EQ(after["sizes"], Value::listOf({300, 400, 10}));
    // Writes into the record's own list; if it shared its storage with the static default, the
    // next check would read 1.
    after["sizes"][0] = 1;
    EXPECT_EQ(SPLpar::sizes_default[0], 300); // each record has its own copy
    // The static value outlives this test, and the first check here expects an empty list, so
    // running the test again in the same process would fail without this line.
    SPLpar::sizes_default = Value(Value::List{});
}

} // namespace
