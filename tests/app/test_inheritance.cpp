/*
 * Checks how the settings and results of one process step reach the later steps of the same
 * process. Each test builds an in-memory store with a single process, edits the source step's
 * records in place, calls one of three functions with that step and reads the target step's
 * records back. inheritance passes derived fields, IOVinheritance seeds input and output data, and
 * passDisparityResults hands on a fitted plane. Assigning a field passes nothing by itself, so
 * every change to a source has to be followed by another call before the target is read.
 */
#include "app/Inheritance.h"
#include "core/ItemAddress.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A store with one project holding one process of `type`.
struct Store {
    // The project gets one entry in every level of the store, so that the item level and the tab
    // levels stay parallel. This has to happen before createProcess, which works on project 0.
    explicit Store(int type) : store(newWorkspaceStore(int(tabWidgetNames().size()))) {
        const Value entries = projectEntries(TREpar(), int(store.size()));
        for (std::size_t l = 0; l < store.size(); ++l)
            store.list()[l].append(entries[l]);
        ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(type, 0);
    }
    // The fourth position of an address is the step and the fifth the version.
    Value ind(int step, int version = 0) const { return ItemAddress::of(0, 0, 0, step, version); }
    ITEpar& item(int step) { return *itemAt(store, ind(step)); }
    // The address passed on is that of version 0; the version wanted is picked by indexing the
    // list of versions. Nothing is checked for null, so the step must exist and the tab must hold
    // a record for it.
    TABpar& rec(const QString& tab, int step, int version = 0) {
        return (*tabVersions(store, tab, ind(step)))[std::size_t(version)].record();
    }
    // A second version of every tab of a step.
    void addVersion(int step) {
        // Tabs without a record for the step are skipped. The copy is taken from version 0 and
        // appended, so on a new step it becomes version 1, the newest.
        for (const QString& tab : tabWidgetNames())
            if (Value* v = tabVersions(store, tab, ind(step)); v && v->size() > 0 && (*v)[0].isRecord())
                v->append(Value((*v)[0].record().duplicate()));
    }
    Value store;
};

// Flattens the list by camera, then by frame, so two cameras with frames a and b give cam1 a, cam1
// b, cam2 a, cam2 b.
QStringList names(const Value& imListMin) {
    QStringList out;
    for (const Value& cam : imListMin.list())
        for (const Value& f : cam.list())
            out << f.toText();
    return out;
}

} // namespace

TEST(Inheritance, PreProcessingOffWithdrawsAndOnFillsEveryVersionOfThePivStep) {
    Store s(ProcessTypes::piv);
    // Added before the first call, so that both versions are there to be filled or cleared.
    s.addVersion(1);
    s.rec("Input", 0)["path"] = "/img/";
    s.rec("Input", 0)["ncam"] = 2;
    // Nested as camera, frame, image: two cameras with two frames of one image each. The first
    // image, a0.tif, is the one expected later in imageFileMin, behind the input path.
    s.rec("Input", 0)["imList"] = Value::listOf({Value::listOf({Value::listOf({"a0.tif"}), Value::listOf({"b0.tif"})}),
                                                 Value::listOf({Value::listOf({"c0.tif"}), Value::listOf({"d0.tif"})})});
    s.rec("Output", 0)["path"] = "/res/";
    s.rec("Output", 0)["subfold"] = "";
    s.rec("Output", 0)["root"] = "bg";
    s.rec("Process_Min", 0)["FlagTR"] = true;

    s.item(0)["active"] = false;
    // The result is true even with the step off: withdrawing what was passed counts as passing.
    ASSERT_TRUE(inheritance(s.store, s.ind(0)));
    for (int v : {0, 1}) {
        EXPECT_FALSE(s.rec("Input", 1, v)["FlagMIN"].toBool());
        EXPECT_EQ(s.rec("Input", 1, v)["imListMin"].size(), 0u);
        EXPECT_TRUE(s.rec("Output", 1, v)["imageFileMin"].isNull());
    }

    s.item(0)["active"] = true;
    inheritance(s.store, s.ind(0));
    // One name for each camera and frame, built from the source's output path and root: "/res/"
    // and "bg" with camera 1 and frame a give "/res/bg_cam1_a_min.png".
    const QStringList expected{"/res/bg_cam1_a_min.png", "/res/bg_cam1_b_min.png", "/res/bg_cam2_a_min.png",
                               "/res/bg_cam2_b_min.png"};
    for (int v : {0, 1}) {
        EXPECT_TRUE(s.rec("Input", 1, v)["FlagMIN"].toBool()) << v;
        EXPECT_TRUE(s.rec("Input", 1, v)["FlagTR"].toBool()) << v;
        EXPECT_EQ(names(s.rec("Input", 1, v)["imListMin"]), expected) << v;
        EXPECT_EQ(names(s.rec("Vis", 1, v)["imListMin"]), expected) << v;
        EXPECT_EQ(s.rec("Output", 1, v)["imageFileMin"].toText(), "/img/a0.tif") << v;
        // Minimum images exist to be shown only once the step has run.
        EXPECT_FALSE(s.rec("Vis", 1, v)["FlagMIN"].toBool()) << v;
    }
    // The run state is read from the step's run record, and only the next call carries it to the
    // Vis tab.
    s.item(0).procdata()["flagRun"] = RunState::finalized;
    inheritance(s.store, s.ind(0));
    EXPECT_TRUE(s.rec("Vis", 1)["FlagMIN"].toBool());
}

TEST(Inheritance, EmptyImageListsPassTheFolderAlone) {
    Store s(ProcessTypes::piv);
    s.item(0)["active"] = true;
    s.rec("Input", 0)["path"] = "/img/";
    inheritance(s.store, s.ind(0));
    // With no first image to add, the path stands by itself, where the test above got
    // "/img/a0.tif".
    EXPECT_EQ(s.rec("Output", 1)["imageFileMin"].toText(), "/img/");
}

TEST(Inheritance, StereoCalibrationReachesTheThreeLaterStepsAndDisparityTheStereoStep) {
    Store s(ProcessTypes::spiv);
    s.item(0)["active"] = true;
    s.rec("Calibration", 0)["calList"] = Value::listOf({"cam1.cal", "cam2.cal"});
    s.rec("Calibration", 0)["calEx"] = Value::listOf({true, true});
    inheritance(s.store, s.ind(0));
    for (int step : {1, 2, 3}) {
        // A step without an Input record is skipped here, because rec would dereference a missing
        // list.
        if (!tabVersions(s.store, "Input", s.ind(step)) || !(*tabVersions(s.store, "Input", s.ind(step)))[0].isRecord())
            continue;
        // The calibration files are passed before the run, but FlagCAL waits until the calibration
        // step is finalized.
        EXPECT_FALSE(s.rec("Input", step)["FlagCAL"].toBool()) << "not run yet";
        EXPECT_EQ(s.rec("Input", step)["calList"].size(), 2u) << step;
        EXPECT_EQ(s.rec("Vis", step)["calList"].size(), 2u) << step;
    }
    s.item(0).procdata()["flagRun"] = RunState::finalized;
    inheritance(s.store, s.ind(0));
    EXPECT_TRUE(s.rec("Input", 3)["FlagCAL"].toBool());

    // Unlike FlagCAL, FlagDISP follows the active switch alone: the disparity step has not run
    // here.
    s.item(2)["active"] = true;
    inheritance(s.store, s.ind(2));
    EXPECT_TRUE(s.rec("Output", 3)["FlagDISP"].toBool());
    s.item(2)["active"] = false;
    inheritance(s.store, s.ind(2));
    EXPECT_FALSE(s.rec("Output", 3)["FlagDISP"].toBool());
}

TEST(Inheritance, PreProcessAndCalibrationProcessesPassNothing) {
    for (int type : {int(ProcessTypes::min), int(ProcessTypes::cal)}) {
        Store s(type);
        // Switched on, so that a false result comes from the kind of process and not from an
        // inactive step.
        s.item(0)["active"] = true;
        EXPECT_FALSE(inheritance(s.store, s.ind(0))) << type;
    }
    Store piv(ProcessTypes::piv);
    EXPECT_FALSE(inheritance(piv.store, piv.ind(1))) << "the PIV step passes nothing";
}

TEST(Inheritance, SeedingFillsOnlyUntouchedStepsAndNeverFromCalibration) {
    Store s(ProcessTypes::piv);
    s.item(0)["active"] = true;
    s.rec("Input", 0)["path"] = "/img/";
    s.rec("Output", 0)["root"] = "first";
    // Returns the indices of the steps it filled; the check below asks only that the PIV step is
    // among them.
    const std::vector<int> seeded = IOVinheritance(s.store, s.ind(0));
    EXPECT_NE(std::find(seeded.begin(), seeded.end(), 1), seeded.end());
    EXPECT_EQ(s.rec("Input", 1)["path"].toText(), "/img/");
    EXPECT_EQ(s.rec("Output", 1)["root"].toText(), "first");
    EXPECT_EQ(s.rec("Input", 1)["Step"].toCode(), StepTypes::piv) << "the types stay the target's";

    // Once edited, the PIV step keeps its own folder.
    s.addVersion(1);
    // The added version is an identical copy, so it is the number of versions, not their content,
    // that marks the step as edited. The new folder would show up in the PIV step if seeding still
    // took place.
    s.rec("Input", 0)["path"] = "/other/";
    IOVinheritance(s.store, s.ind(0));
    EXPECT_EQ(s.rec("Input", 1)["path"].toText(), "/img/");

    // An inactive step seeds nothing.
    Store t(ProcessTypes::piv);
    t.item(0)["active"] = false;
    t.rec("Input", 0)["path"] = "/img/";
    EXPECT_TRUE(IOVinheritance(t.store, t.ind(0)).empty());
    // "./" is the path the step was created with.
    EXPECT_EQ(t.rec("Input", 1)["path"].toText(), "./");

    Store cal(ProcessTypes::spiv);
    cal.item(0)["active"] = true;
    // Step 0 of this process is the calibration; it is active, so its kind is what stops the
    // seeding.
    EXPECT_TRUE(IOVinheritance(cal.store, cal.ind(0)).empty());
}

TEST(Inheritance, TheDisparityPlaneReachesTheStereoStepItRunsBefore) {
    Store s(ProcessTypes::spiv);
    s.addVersion(3);
    s.rec("Output", 3, 1)["unit"] = true; // pixel units: xres stays 1
    s.rec("Output", 3, 1)["xres"] = 1.0;
    dataTreePar& disp = s.item(2).procdata();
    // The function receives only the store and this run record, so the record itself has to say
    // which step it belongs to.
    disp["ind"] = s.ind(2);
    disp["res"] = 0.065;
    disp["laserConst"] = Value::listOf({0.4, 0.03, -0.02});
    // The same plane as in laserConst, by name: the Output records are checked against these
    // values, the next run record against both forms.
    disp["OUT_dict"] = Value(ValueMap{{"zconst", Value(0.4)}, {"xterm", Value(0.03)}, {"yterm", Value(-0.02)}});
    ASSERT_TRUE(passDisparityResults(s.store, disp));

    const TABpar& own = s.rec("Output", 2);
    // Kept as a reference and read again after the second call, which works because results are
    // written into the existing version and no new one is appended.
    const TABpar& stereo = s.rec("Output", 3, 1);
    for (const TABpar* r : {&own, &stereo}) {
        EXPECT_DOUBLE_EQ((*r)["zconst"].toDouble(), 0.4);
        EXPECT_DOUBLE_EQ((*r)["xterm"].toDouble(), 0.03);
        EXPECT_DOUBLE_EQ((*r)["yterm"].toDouble(), -0.02);
        EXPECT_DOUBLE_EQ((*r)["res"].toDouble(), 0.065);
    }
    // The disparity step's own xres takes the resolution, 0.065, while the stereo version set to
    // pixel units keeps 1.0.
    EXPECT_DOUBLE_EQ(own["xres"].toDouble(), 0.065);
    EXPECT_DOUBLE_EQ(stereo["xres"].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(s.rec("Output", 3, 0)["zconst"].toDouble(), 0.0) << "only the newest version of the next step";
    const dataTreePar& next = s.item(3).procdata();
    EXPECT_DOUBLE_EQ(next["res"].toDouble(), 0.065);
    EXPECT_EQ(next["laserConst"], disp["laserConst"]);
    EXPECT_DOUBLE_EQ(next["OUT_dict"].map().at("yterm").toDouble(), -0.02);

    // A run record without a plane passes the resolution alone; other steps pass nothing.
    disp["OUT_dict"] = Value(ValueMap{});
    disp["res"] = 0.07;
    ASSERT_TRUE(passDisparityResults(s.store, disp));
    EXPECT_DOUBLE_EQ(stereo["res"].toDouble(), 0.07);
    EXPECT_DOUBLE_EQ(stereo["zconst"].toDouble(), 0.4);
    EXPECT_FALSE(passDisparityResults(s.store, s.item(3).procdata()));
}
