/*
 * Exercises bridgeStep and logBridgeText on bare parameter records, without building a window. A
 * test fills the records of one step, names the record that changed, then reads what reached the
 * sibling records and which effects the call returned. The records know each other only through
 * the titles in the StepRecords table. Ordinary steps get that table from the Step fixture, while
 * the calibration cases build their own with the Mivra records.
 */
#include "app/TabBridge.h"
#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/LOGpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"

#include <gtest/gtest.h>

namespace {

// The records of one step of the given types.
struct Step {
    explicit Step(int process, int step)
        : ps{process, step}, item(ps), INP(ps), OUT(ps), PRO(ps), MIN(ps), DISP(ps), LOG(ps), VIS(ps) {}
    // Has to stay the first member: members are initialised in declaration order, and the item and
    // every record below are constructed from it.
    ProcStep ps;
    ITEpar item;
    INPpar INP;
    OUTpar OUT;
    PROpar PRO;
    PROpar_Min MIN;
    PROpar_Disp DISP;
    LOGpar LOG;
    VISpar VIS;
    // The table holds pointers to this object's own members, so a bridge call writes straight into
    // them and the table must not outlive the Step.
    StepRecords records() {
        return {{"Input", &INP}, {"Output", &OUT}, {"Process", &PRO}, {"Process_Min", &MIN},
                {"Process_Disp", &DISP}, {"Log", &LOG}, {"Vis", &VIS}};
    }
    // `changed` is one of the titles in records(). The item goes along because some results depend
    // on its procdata, such as numFinalized for the disparity iterations.
    BridgeEffects bridge(const QString& changed) { return bridgeStep(changed, records(), item); }
};

// imList and imEx of a camera/frame/pair table of (name, exists).
void setImages(INPpar& INP, const std::vector<std::vector<std::vector<std::pair<QString, bool>>>>& cams) {
    // Both lists are nested as camera, frame, pair and filled in the same pass, so one set of
    // indices finds a name in imList and its flag in imEx.
    Value::List names, ex;
    for (const auto& cam : cams) {
        Value::List cn, ce;
        for (const auto& frame : cam) {
            Value::List fn, fe;
            for (const auto& [name, exists] : frame) {
                fn.emplace_back(name);
                fe.emplace_back(exists);
            }
            cn.emplace_back(std::move(fn));
            ce.emplace_back(std::move(fe));
        }
        names.emplace_back(std::move(cn));
        ex.emplace_back(std::move(ce));
    }
    INP["imList"] = Value(std::move(names));
    INP["imEx"] = Value(std::move(ex));
    INP["ncam"] = int(cams.size());
    // The pair count comes from frame a of the first camera alone, so a table should give its
    // frames equal lengths. No camera, or a camera without frames, counts as 0 pairs.
    INP["nimg"] = cams.empty() || cams[0].empty() ? 0 : int(cams[0][0].size());
}

} // namespace

// The search goes through all pairs of frame a before it turns to frame b, and through camera 1
// before camera 2. In "first pair missing" a0 is absent while a1 and b0 exist, and a1 is the one
// expected.
TEST(TabBridge, OutputImageFileIsTheFirstExistingImage) {
    struct Case {
        const char* label;
        std::vector<std::vector<std::vector<std::pair<QString, bool>>>> cams;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"no pair", {{{}, {}}}, std::nullopt},
        {"all missing", {{{{"a0.tif", false}, {"a1.tif", false}}, {{"b0.tif", false}, {"b1.tif", false}}}}, std::nullopt},
        {"first pair missing", {{{{"a0.tif", false}, {"a1.tif", true}}, {{"b0.tif", true}, {"b1.tif", true}}}}, "a1.tif"},
        {"frame b when every a is missing", {{{{"a0.tif", false}}, {{"b0.tif", true}}}}, "b0.tif"},
        {"camera 1 first with two cameras",
         {{{{"c1a0.tif", false}, {"c1a1.tif", true}}, {{"c1b0.tif", true}, {"c1b1.tif", true}}},
          {{{"c2a0.tif", true}, {"c2a1.tif", true}}, {{"c2b0.tif", true}, {"c2b1.tif", true}}}},
         "c1a1.tif"},
    };
    for (const Case& c : cases) {
        Step s(ProcessTypes::piv, StepTypes::piv);
        setImages(s.INP, c.cams);
        s.INP["path"] = "/data/run1/";
        // A leftover name makes the empty cases meaningful: with no existing image the bridge must
        // reset imageFile to null, not merely leave it alone.
        s.OUT["imageFile"] = "stale.tif";
        s.bridge("Input");
        EXPECT_EQ(s.OUT["inputPath"].toText(), "/data/run1/") << c.label;
        if (c.expected) EXPECT_EQ(s.OUT["imageFile"].toText(), *c.expected) << c.label;
        else EXPECT_TRUE(s.OUT["imageFile"].isNull()) << c.label;
    }
}

TEST(TabBridge, InputReachesVisWithTheOutputGeometry) {
    Step s(ProcessTypes::piv, StepTypes::piv);
    setImages(s.INP, {{{{"a0.tif", true}, {"a1.tif", true}}, {{"b0.tif", true}, {"b1.tif", true}}}});
    // The parts are image, camera and frame in that order, so Vis should get img 1 and frame 1.
    s.INP["selection"] = Value::listOf({1, 0, 1});
    // Set on the Output record, yet only "Input" is bridged below: that call has to carry the
    // output geometry into Vis as well.
    s.OUT["w"] = 640;
    s.bridge("Input");
    EXPECT_EQ(s.VIS["img"].toInt(), 1);
    EXPECT_EQ(s.VIS["frame"].toInt(), 1);
    EXPECT_EQ(s.VIS["nimg"].toInt(), 2);
    EXPECT_TRUE(s.VIS["imList"] == s.INP["imList"]);
    EXPECT_EQ(s.VIS.rec("Out")["w"].toInt(), 640);
}

TEST(TabBridge, ResultNamesFollowThePairCount) {
    // Pairs of image count and expected number width, which is the count's decimal digits: 99
    // needs 2 and 100 needs 3. The values sit on both sides of each step, and 0 still takes one
    // digit.
    const std::pair<int, int> digits[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {1000, 4}, {20000, 5}};
    for (const auto& [nimg, n] : digits) {
        Step s(ProcessTypes::piv, StepTypes::piv);
        s.VIS["nimg"] = nimg;
        s.OUT["path"] = "/res/";
        s.OUT["subfold"] = "out_Fluxa/";
        s.OUT["root"] = "out";
        // Odd counts (9 and 99) select .plt and even ones .mat, so the one table covers both.
        s.OUT["outType"] = nimg % 2; // both extensions
        s.bridge("Output");
        // Holds the three parts of a result name: the prefix with its trailing underscore, the
        // digit count and the extension. outPathRoot is the same prefix without the underscore.
        const Value& fres = s.VIS["fres"];
        ASSERT_EQ(fres.size(), 3u);
        EXPECT_EQ(fres[0].toText(), "/res/out_Fluxa/out_");
        EXPECT_EQ(fres[1].toInt(), n) << nimg;
        EXPECT_EQ(fres[2].toText(), nimg % 2 ? ".plt" : ".mat");
        EXPECT_EQ(s.VIS["outPathRoot"].toText(), "/res/out_Fluxa/out");
        EXPECT_EQ(s.VIS["name_proc"].toText(), s.item.procdata()["name_proc"].toText());
    }
}

// A step with "Save results" off writes no pair, iteration or mean file and
// no disparity map: its Vis record names none of them.
TEST(TabBridge, ResultNamesOnlyWhileResultsAreSaved) {
    const std::pair<int, int> steps[] = {{ProcessTypes::piv, StepTypes::piv},
                                         {ProcessTypes::spiv, StepTypes::spiv},
                                         {ProcessTypes::spiv, StepTypes::disp}};
    for (const auto& [process, step] : steps) {
        for (const bool save : {true, false}) {
            // A new Step for each setting, so names made with saving on cannot linger in the Vis
            // record when saving is off.
            Step s(process, step);
            s.VIS["nimg"] = 10;
            s.OUT["FlagSave"] = save;
            s.bridge("Output");
            // Asks in turn for pair 1, the first iteration, the mean and the disparity map. All
            // four must be empty or all filled, whatever the step type.
            const QStringList names{s.VIS.resF(Value(1)), s.VIS.resF(Value(QStringLiteral("it1"))),
                                    s.VIS.resF(Value(QStringLiteral("*"))),
                                    s.VIS.resF(Value(QStringLiteral("it1")), QStringLiteral("dispMap"))};
            for (const QString& name : names) EXPECT_EQ(name.isEmpty(), !save) << step << " " << name.toStdString();
        }
    }
}

TEST(TabBridge, OutputGeometryResetsTheVisViewOnlyWhenItChanged) {
    Step s(ProcessTypes::piv, StepTypes::piv);
    s.OUT["x"] = 16;
    EXPECT_TRUE(s.bridge("Output").resetVisSizes);
    EXPECT_EQ(s.VIS.rec("Out")["x"].toInt(), 16);
    // Nothing was edited since the first call, which left x = 16 in Vis's own "Out" record, so the
    // second finds the geometry equal and must not ask for a reset.
    EXPECT_FALSE(s.bridge("Output").resetVisSizes);
}

TEST(TabBridge, PreProcessingNamesItsMinimumImagesPerCameraAndFrame) {
    Step s(ProcessTypes::min, StepTypes::min);
    s.INP["ncam"] = 2;
    s.OUT["path"] = "/res/";
    s.OUT["subfold"] = "";
    s.OUT["root"] = "bg";
    s.MIN["FlagTR"] = true;
    s.MIN["LaserType"] = 1;
    s.bridge("Output");
    const QStringList expected{"/res/bg_cam1_a_min.png", "/res/bg_cam1_b_min.png", "/res/bg_cam2_a_min.png",
                               "/res/bg_cam2_b_min.png"};
    QStringList names;
    // imListMin is nested by camera, then frame. Flattening it keeps that order, so the comparison
    // also fixes which slot each name sits in: two cameras with frames a and b give four names.
    for (const Value& cam : s.INP["imListMin"].list())
        for (const Value& f : cam.list())
            names << f.toText();
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(s.VIS["imListMin"] == s.INP["imListMin"]);
    EXPECT_TRUE(s.INP["FlagMIN"].toBool());
    // Input's flag follows the configuration at once, while the one in Vis stays off until the
    // step has run and the minimum images can be shown.
    EXPECT_FALSE(s.VIS["FlagMIN"].toBool()) << "not run yet";
    EXPECT_TRUE(s.INP["FlagTR"].toBool());
    EXPECT_EQ(s.VIS["LaserType"].toInt(), 1);
}

TEST(TabBridge, WindowsReachVisAndTheDisparityIterationsFollowARun) {
    Step s(ProcessTypes::spiv, StepTypes::disp);
    s.DISP["Nit"] = 7;
    s.bridge("Process_Disp");
    EXPECT_EQ(s.VIS["Nit"].toInt(), 7);
    // Before a run Vis shows the configured 7 iterations. Once its flagRun says running, the count
    // comes from numFinalized in the item's procdata, so 3 replaces 7 although DISP was not
    // edited.
    s.VIS["flagRun"] = RunState::running;
    s.item.procdata()["numFinalized"] = 3;
    s.bridge("Process_Disp");
    EXPECT_EQ(s.VIS["Nit"].toInt(), 3);

    Step p(ProcessTypes::piv, StepTypes::piv);
    p.PRO["FlagBordo"] = true;
    p.bridge("Process");
    EXPECT_TRUE(p.VIS.rec("Pro")["FlagBordo"].toBool());
    EXPECT_TRUE(p.VIS.rec("Pro")["Vect"] == p.PRO["Vect"]);
}

TEST(TabBridge, VisSelectionGoesBackToInput) {
    Step s(ProcessTypes::piv, StepTypes::piv);
    s.VIS["img"] = 4;
    s.VIS["cam"] = 1;
    s.VIS["frame"] = 2;
    EXPECT_TRUE(s.bridge("Vis").inputSelection);
    // Written back in the order image, camera, frame, the same order the Input bridge reads.
    EXPECT_TRUE(s.INP["selection"] == Value::listOf({4, 1, 2}));
}

TEST(TabBridge, CalibrationToolPlanesAndRows) {
    const ProcStep ps{ProcessTypes::cal, StepTypes::cal};
    ITEpar item(ps);
    CALpar CAL(ps);
    INPpar_Mivra INP(ps);
    PROpar_Mivra PRO(ps);
    VISpar_Mivra VIS(ps);
    const StepRecords r{{"Calibration", &CAL}, {"Input_Mivra", &INP}, {"Process_Mivra", &PRO}, {"Vis_Mivra", &VIS}};

    // Plane optimisation on and off.
    INP["plapar"] = Value::listOf({Value::listOf({12.5}), Value::listOf({1.0, 2.0, 3.0, 4.0, 5.0, 6.0})});
    // Turning plane optimisation on widens a one-value plane to six values with the old one last,
    // so 12.5 becomes 0, 0, 0, 0, 0, 12.5. A plane that already has six is kept.
    PRO["CalibProcType"] = 1;
    bridgeStep("Process_Mivra", r, item);
    EXPECT_TRUE(INP["FlagOptPlane"].toBool());
    EXPECT_TRUE(INP["plapar"][0] == Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 12.5}));
    EXPECT_TRUE(INP["plapar"][1] == Value::listOf({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
    // Turning it off keeps just the last value of each plane. The second plane shrinks to 6.0, and
    // its first five values are gone from the record.
    PRO["CalibProcType"] = 0;
    bridgeStep("Process_Mivra", r, item);
    EXPECT_TRUE(INP["plapar"][0] == Value::listOf({12.5}));
    EXPECT_TRUE(INP["plapar"][1] == Value::listOf({6.0}));
    EXPECT_FALSE(INP["FlagReadCalib"].toBool());

    // A double-plane target: row 3 shows plane 7; plane 8 is row 3 too.
    PRO["TargetType"] = 1;
    // Rows count from 0 and planes from 1, with two planes to a row: row 3 gives 2 * 3 + 1 = 7,
    // and plane 8 gives (8 - 1) / 2 = 3.
    INP["row"] = 3;
    bridgeStep("Input_Mivra", r, item);
    EXPECT_EQ(VIS["plane"].toInt(), 7);
    VIS["plane"] = 8;
    // Moved away from 3 first, so that the 3 expected below can only come from plane 8.
    INP["row"] = 0;
    bridgeStep("Vis_Mivra", r, item);
    EXPECT_EQ(INP["row"].toInt(), 3);
    EXPECT_TRUE(INP["rows"] == Value::listOf({3}));

    // The tool's logo and Run button follow the list record.
    CAL["FlagMivra"] = true;
    // Comparing with a filled optional also rejects an empty one, which would mean that the call
    // reported nothing about the tool.
    EXPECT_EQ(bridgeStep("Calibration", r, item).mivraShown, std::optional<bool>(true));
    // FlagMivra is still on here: a finalized calibration hides the tool regardless of it.
    CAL["flagRun"] = RunState::finalized;
    EXPECT_EQ(bridgeStep("Calibration", r, item).mivraShown, std::optional<bool>(false));
}

// The three panes of the calibration tool follow the list record when its
// flags change, and on the first layout of a calibration step's records.
TEST(TabBridge, CalibrationToolPanesOnAChangeOrAFirstLayout) {
    const ProcStep ps{ProcessTypes::cal, StepTypes::cal};
    const struct {
        const char* what;
        bool mivraBefore, inputLaidOut;
        // The expected effect: a value says whether the panes are shown, and nullopt means they
        // are left as they are.
        std::optional<bool> panes;
    } cases[] = {
        {"same flags, input never laid out", true, false, true},
        {"same flags, input laid out", true, true, std::nullopt},
        {"tool switched on", false, true, true},
    };
    for (const auto& c : cases) {
        ITEpar item(ps);
        // calOld plays the record before the change. CAL has the tool on in every case, so the
        // flags differ only where mivraBefore is false.
        CALpar CAL(ps), calOld(ps);
        INPpar_Mivra INP(ps);
        PROpar_Mivra PRO(ps);
        VISpar_Mivra VIS(ps);
        const StepRecords r{{"Calibration", &CAL}, {"Input_Mivra", &INP}, {"Process_Mivra", &PRO}, {"Vis_Mivra", &VIS}};
        CAL["FlagMivra"] = true;
        calOld["FlagMivra"] = c.mivraBefore;
        INP.FlagInit = c.inputLaidOut;
        EXPECT_EQ(bridgeStep("Calibration", r, item, &calOld).mivraPanes, c.panes) << c.what;
    }
}

TEST(TabBridge, LogTextOfAStepNotYetRun) {
    Step s(ProcessTypes::piv, StepTypes::piv);
    // OptionDone sorts the tabs: 0 is a critical issue, -1 a warning, and 1 puts no section in the
    // text.
    s.INP["OptionDone"] = 0;
    s.INP["warningMessage"] = "Image set empty!";
    s.OUT["OptionDone"] = -1;
    s.OUT["warningMessage"] = "";
    s.PRO["OptionDone"] = 1;
    // Names tabs for which this step has no record, such as "Calibration" and "TabArea";
    // logBridgeText has to pass over them.
    const QStringList order{"Calibration", "Input", "Output", "Process", "Log", "Vis", "TabArea"};
    const QString text = logBridgeText(s.records(), order, s.item);
    EXPECT_TRUE(text.startsWith(Fluxa_Header()));
    EXPECT_TRUE(text.contains("--- Output ---\n")) << "a warning without message keeps its title";
    EXPECT_TRUE(text.contains("--- Input ---\nImage set empty!"));
    EXPECT_FALSE(text.contains("--- Process ---"));
    // Warnings come first although Input, the critical one, precedes Output in `order`: severity
    // groups the text before tab order does.
    EXPECT_LT(text.indexOf("WARNINGS"), text.indexOf("CRITICAL ISSUES"));

    // With flagRun set to stopped in procdata, the stored log is returned word for word, without
    // the header or the warnings of the tabs.
    s.item.procdata()["flagRun"] = RunState::stopped;
    s.item.procdata()["Log"] = "the run's own log";
    EXPECT_EQ(logBridgeText(s.records(), order, s.item), "the run's own log");
}
