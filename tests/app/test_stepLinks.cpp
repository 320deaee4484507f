// Reset, copy and link of steps through the window: the reset cascade and
// its accumulator file, copies paired by step type, the camera check, links
// that carry every master edit to the slaves and refuse edits of a slave,
// unlinking, the Vis settings copy and the candidates of the popups.

#include "WindowFixture.h"
#include "app/StepCopyLink.h"
#include "core/ItemAddress.h"
#include "ModalTools.h"

#include "app/Inheritance.h"
#include "app/StepLinks.h"
#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "ui_gFluxa.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>

namespace {

// An address is a list of five numbers: two zeros here, then the process at index 2, the step at 3
// and the version at 4. Both process and step count from 0, so step(1, 0) is the first step of the
// second process. The tests read those indices straight from "ind" and "link".
Value step(int process, int c, int version = 0) { return ItemAddress::of(0, 0, process, c, version); }
// Dereferences without a check, so the process and step must exist. The version does not select
// the item: after a copy has raised a step to version 1, step(process, c) with version 0 still
// finds it.
ITEpar& item(gFluxa& w, int process, int c) { return *itemAt(w.itemList(), step(process, c)); }
int runState(gFluxa& w, int process, int c) { return item(w, process, c)["flagRun"].toInt(); }

// Marks a step as run: the item, its run record and every version of every tab.
void markRun(gFluxa& w, int process, int c, int code) {
    ITEpar& it = item(w, process, c);
    it["flagRun"] = code;
    it.procdata()["flagRun"] = code;
    // Records without a "flagRun" key are skipped, since writing to them would add a key the tab
    // does not have.
    for (const QString& tab : tabWidgetNames())
        if (Value* versions = tabVersions(w.itemList(), tab, step(process, c)))
            for (Value& v : versions->list())
                if (v.isRecord() && v.record().find("flagRun")) v.record()["flagRun"] = code;
}

// Gives the last version in the tab's list, or null when the address has no versions or the last
// entry is not a record. The pointer leads into the workspace itself, so a write through it is
// what a later copy or link reads.
TABpar* newest(gFluxa& w, const QString& tab, const Value& ind) {
    Value* versions = tabVersions(w.itemList(), tab, ind);
    return versions && versions->size() > 0 && (*versions)[versions->size() - 1].isRecord()
               ? &(*versions)[versions->size() - 1].record()
               : nullptr;
}

} // namespace

// ---------------------------------------------------------------- reset

using StepLinksTest = WindowTest;

// A reset covers the chosen step, the steps after it, and the inactive steps directly before it.
// In the first case the walk from step 2 passes the inactive step 1, whose state goes from -1 to
// 0, and stops at step 0, which keeps its 2. In the second case only step 1's active flag differs,
// and that is enough to keep its -1.
TEST_F(StepLinksTest, ResetWalksBackOverNeverRunStepsAndSetsBackTheRest) {
    struct Case {
        const char* name;
        int type;
        QList<int> before;  // run state per step
        QList<bool> active; // per step
        int reset;
        // A 0 here marks a step that must have been reset and gets the full set of checks; for
        // other values only the run state is compared.
        QList<int> after;
    };
    const QList<Case> cases{
        {"stereo, from the disparity step", ProcessTypes::spiv, {2, -1, 2, 2}, {true, false, true, true}, 2, {2, 0, 0, 0}},
        {"stereo, an active earlier step stops the walk", ProcessTypes::spiv, {2, -1, 2, 2}, {true, true, true, true}, 2,
         {2, -1, 0, 0}},
        {"PIV, from the first step", ProcessTypes::piv, {2, 2}, {true, true}, 0, {0, 0}},
        {"PIV, from the PIV step", ProcessTypes::piv, {2, 2}, {true, true}, 1, {2, 0}},
    };
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::spiv, ProcessTypes::piv});
    // The cases share one window, so each has to write the state, active flag and run name of its
    // steps before it resets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Follows the order given to makeProcesses: stereo is process 0, PIV is process 1.
        const int process = c.type == ProcessTypes::spiv ? 0 : 1;
        for (int k = 0; k < c.before.size(); ++k) {
            markRun(w, process, k, c.before[k]);
            item(w, process, k)["active"] = c.active[k];
            // A mark on the old run record: if it is gone after the reset, the record was replaced
            // and not merely given a new flag.
            item(w, process, k).procdata()["name_proc"] = QStringLiteral("old run");
        }
        w.reset_step(step(process, c.reset));
        for (int k = 0; k < c.after.size(); ++k) {
            EXPECT_EQ(runState(w, process, k), c.after[k]) << "step " << k;
            if (c.after[k] != 0) continue;
            const dataTreePar& data = item(w, process, k).procdata();
            EXPECT_NE(data["name_proc"].toText(), "old run") << "a new empty run record at step " << k;
            // The fresh record must carry its item's address, or the two would no longer name the
            // same step.
            EXPECT_EQ(data["ind"], item(w, process, k)["ind"]);
            EXPECT_EQ(item(w, process, k)["progress"].toInt(), 0);
            for (const QString& tab : tabWidgetNames())
                if (Value* versions = tabVersions(w.itemList(), tab, step(process, k)))
                    for (const Value& v : versions->list())
                        if (v.isRecord() && v.record().find("flagRun")) {
                            EXPECT_EQ(v.record()["flagRun"].toInt(), 0) << tab.toStdString();
                        }
        }
    }
}

// Two processes hold the same run, so the accumulator file may go only when the last of them is
// reset.
TEST_F(StepLinksTest, ResetRemovesTheAccumulatorFileOfItsRunOnly) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv});
    QTemporaryDir dir;
    const QString root = dir.filePath("out");
    const QString accumulator = root + "_data.fluxa_piv";
    for (int process : {0, 1}) {
        // Both run records get the same state, root and output name, so nothing but the order of
        // the resets can decide when the file goes.
        markRun(w, process, 1, RunState::stopped);
        dataTreePar& data = item(w, process, 1).procdata();
        data["outPathRoot"] = root;
        data.mediaPIV().setOutName(accumulator);
    }
    // The run name must match in both records: it is what makes process 1 a second holder of the
    // run.
    item(w, 0, 1).procdata()["name_proc"] = QStringLiteral("run A");
    item(w, 1, 1).procdata()["name_proc"] = QStringLiteral("run A"); // a copy of the same run
    QFile f(accumulator);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sums");
    f.close();

    // The order matters. Resetting process 1 gives it an empty run record while process 0 still
    // names run A, so the file stays; resetting process 0 then leaves no holder and the file is
    // removed.
    w.reset_step(step(1, 1));
    EXPECT_TRUE(QFile::exists(accumulator)) << "process 1 still holds run A";
    w.reset_step(step(0, 1));
    EXPECT_FALSE(QFile::exists(accumulator)) << "a later run must not resume from the old sums";
}

TEST_F(StepLinksTest, TheResetButtonAsksFirst) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv});
    markRun(w, 0, 1, RunState::finalized);
    // The button's command takes its step from the Explorer's ITE, so the item is copied there by
    // hand in place of a selection in the tree.
    w.form().Explorer->ITE.copyfrom(&item(w, 0, 1));
    // The first answer must leave the finalized state alone; the same command is then repeated
    // with "Yes" to show that the answer alone made the difference.
    QStringList asked = boxesDuring([&] { w.stepCopyLink().button_reset_step_action(); }, {"No"});
    EXPECT_EQ(runState(w, 0, 1), RunState::finalized);
    boxesDuring([&] { w.stepCopyLink().button_reset_step_action(); }, {"Yes"});
    EXPECT_EQ(runState(w, 0, 1), RunState::notRun);
    // value(0) yields an empty string if no box came up, so the test then fails here instead of
    // reading past the end of the list.
    EXPECT_EQ(asked.value(0), "Are you sure you want to reset the current process step? This operation will affect all "
                              "the subsequent steps in the process and it is irreversible!");
}

// ---------------------------------------------------------------- copy

TEST_F(StepLinksTest, CopyingAStepCopiesItsPredecessorsPairedByStepType) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::spiv, ProcessTypes::min});
    // Master: process 0, pre-processing active and run, a marked Output.
    item(w, 0, 0)["active"] = true;
    // Both master steps are marked as run, so a copied run state can be told from the notRun that
    // the target steps start with.
    markRun(w, 0, 0, RunState::finalized);
    markRun(w, 0, 1, RunState::finalized);
    // The tip is a marker that exists only in the master's Output record; finding it in process 1
    // shows that the tab's contents were copied.
    newest(w, "Output", step(0, 1))->setAttr("tip", QStringLiteral("master output"));

    std::optional<Value> last;
    // The target comes first and the source second. The returned address is the target's new one,
    // and no value comes back when the copy is refused.
    EXPECT_TRUE(boxesDuring([&] { last = w.stepCopyLink().copy_pars_proc(step(1, 1), step(0, 1), true); }).isEmpty());
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[4].toInt(), 1) << "a new version";
    EXPECT_TRUE(item(w, 1, 0)["active"].toBool()) << "the pre-processing step comes along, active flag included";
    EXPECT_EQ(runState(w, 1, 0), RunState::finalized);
    EXPECT_EQ(runState(w, 1, 1), RunState::finalized) << "a copied completed step carries the master's run";
    EXPECT_EQ((*newest(w, "Output", step(1, 1)))["tip"].toText(), "master output");
    // The copied record holds the target's address, not the one it had in the master.
    EXPECT_EQ((*newest(w, "Output", step(1, 1)))["ind"], *last);
    EXPECT_EQ(item(w, 1, 1)["ind"], *last);

    // Stereo pre-processing (position 1) from the pre-processing of a
    // two-camera pre-process (position 0): the calibration step is left alone.
    (*newest(w, "Input", step(3, 0)))["ncam"] = (*newest(w, "Input", step(2, 1)))["ncam"];
    markRun(w, 3, 0, RunState::finalized);
    // Kept to show that the copy gives the calibration step no new version: pairing by position
    // would have written the source's step 0 onto it.
    const Value calBefore = item(w, 2, 0)["ind"];
    std::optional<Value> stereo;
    EXPECT_TRUE(boxesDuring([&] { stereo = w.stepCopyLink().copy_pars_proc(step(2, 1), step(3, 0), true); }).isEmpty());
    ASSERT_TRUE(stereo);
    EXPECT_EQ((*stereo)[3].toInt(), 1);
    EXPECT_EQ(item(w, 2, 0)["ind"], calBefore);
    EXPECT_EQ(runState(w, 2, 0), RunState::notRun);
    EXPECT_EQ(runState(w, 2, 1), RunState::finalized);

    // One step type is never written onto another.
    QString why;
    // Called below the window's command, so the refusal arrives as false plus a reason in why,
    // with no box to answer.
    EXPECT_FALSE(stepLinks::copyPars(w.itemList(), step(2, 0), step(0, 0), true, &why));
    EXPECT_TRUE(why.contains("cannot be copied")) << why.toStdString();
}

// The target has one camera and the source is set to two, so the copy must stop with a message and
// leave the target as it was.
TEST_F(StepLinksTest, DifferentCameraCountsRefuseTheCopy) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::min});
    (*newest(w, "Input", step(1, 0)))["ncam"] = 2;
    // Counted before the attempt: a refusal that came after a version had been appended would show
    // as one more.
    const int versions = int(tabVersions(w.itemList(), "Output", step(0, 0))->size());
    std::optional<Value> copied;
    const QStringList texts =
        boxesDuring([&] { copied = w.stepCopyLink().copy_pars_proc(step(0, 0), step(1, 0), true); });
    EXPECT_FALSE(copied);
    EXPECT_EQ(texts, QStringList({stepLinks::cameraMessage(1, 2)}));
    EXPECT_TRUE(texts.value(0).startsWith("The number of cameras in the current step (=1) is different from that in "
                                          "the selected step (=2)."));
    EXPECT_EQ(int(tabVersions(w.itemList(), "Output", step(0, 0))->size()), versions);
}

// ---------------------------------------------------------------- link

TEST_F(StepLinksTest, MasterEditsReachEveryLinkedStepAndASlaveRefusesEdits) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::piv});
    for (int slave : {1, 2, 3})
        ASSERT_TRUE(w.stepCopyLink().link_pars(step(slave, 1), step(0, 1), false));
    // The master keeps the other end of each link: three slaves give three entries in its
    // "dependencies".
    const Value deps = item(w, 0, 1)["dependencies"];
    ASSERT_EQ(deps.size(), 3u);
    for (int slave : {1, 2, 3}) {
        // Index 2 of a link is the master's process, here 0. The link is held by the item and also
        // by its tab records, so both are checked.
        EXPECT_EQ(item(w, slave, 1)["link"][2].toInt(), 0);
        EXPECT_EQ(item(w, slave, 0)["link"][2].toInt(), 0) << "earlier steps are linked too";
        EXPECT_EQ((*newest(w, "Process", step(slave, 1)))["link"][2].toInt(), 0);
    }

    // An edit of the master through its widget.
    w.bridges().setTABpars_at(item(w, 0, 1)["ind"]);
    auto* jump = w.w_Process()->findChild<MyQSpin*>(QStringLiteral("spin_JumpMed"));
    ASSERT_TRUE(jump);
    // The edit must differ from the present value, so it is taken relative to it: the master goes
    // to jump0 + 1, and the slave is later offered jump0 + 5.
    const int jump0 = w.w_Process()->TABpar()["JumpMed"].toInt();
    jump->setValue(jump0 + 1);
    // Setting the value is followed by running the spin box's own callbacks by hand, since no key
    // is pressed in the test.
    jump->addfuncreturn.run();
    for (int slave : {1, 2, 3}) {
        const ITEpar& s = item(w, slave, 1);
        // Read from the store at the slave's current address, because the tab on screen still
        // shows the master.
        const TABpar* linked = w.w_Process()->TABpar_at(s["ind"]);
        ASSERT_TRUE(linked);
        EXPECT_EQ((*linked)["JumpMed"].toInt(), jump0 + 1) << "slave " << slave;
        // The whole address is compared, version included, so a link left at an older version of
        // the master would fail.
        EXPECT_EQ(s["link"], item(w, 0, 1)["ind"]) << "linked to the master's current version";
    }

    // The slave refuses an edit with the link message.
    w.bridges().setTABpars_at(item(w, 2, 1)["ind"]);
    const QStringList texts = boxesDuring([&] {
        jump->setValue(jump0 + 5);
        jump->addfuncreturn.run();
    });
    ASSERT_EQ(texts.size(), 1);
    // The message counts processes from 1, so the master at index 0 appears as process 1.
    EXPECT_TRUE(texts[0].startsWith("This process step is linked to process 1: PIV process 1. To modify it, you need "
                                    "to unlink the process step."))
        << texts[0].toStdString();
    // The refused jump0 + 5 must not reach the store: the slave keeps the jump0 + 1 it got from
    // the master.
    EXPECT_EQ((*w.w_Process()->TABpar_at(item(w, 2, 1)["ind"]))["JumpMed"].toInt(), jump0 + 1);
}

// Linking gives the slave the master's finalized state. Unlinking has to clear both ends of the
// link and yet leave that state in place.
TEST_F(StepLinksTest, UnlinkingKeepsTheRunStateAndLeavesNoDependency) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv});
    markRun(w, 0, 1, RunState::finalized);
    ASSERT_TRUE(w.stepCopyLink().link_pars(step(1, 1), step(0, 1), false));
    EXPECT_EQ(runState(w, 1, 1), RunState::finalized);
    // Uses the item's current address and not step(1, 1), because linking may have changed the
    // version.
    w.unlink_pars(item(w, 1, 1)["ind"]);
    // An empty list is the value for "not linked". The item and its run record each hold a copy,
    // and both must be cleared.
    EXPECT_EQ(item(w, 1, 1)["link"], Value(Value::List{}));
    EXPECT_EQ(item(w, 1, 1).procdata()["link"], Value(Value::List{}));
    EXPECT_EQ(runState(w, 1, 1), RunState::finalized);
    for (const Value& d : item(w, 0, 1)["dependencies"].list())
        EXPECT_NE(d[2].toInt(), 1);
}

// The shown step is a PIV step of process 0. Its own process is left out, and so is process 2,
// which is of another type. That leaves indices 1 and 3, listed as "2: ..." and "4: ..." because
// the keys count from 1.
TEST_F(StepLinksTest, CandidatesAreOtherProcessesStepsOfTheShownType) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::min, ProcessTypes::piv});
    (*itemAt(w.itemList(), ItemAddress::of(0, 0, 3, -1, 0)))["name"] = QStringLiteral("run 07");
    w.bridges().setTABpars_at(item(w, 0, 1)["ind"]);
    ValueMap all = w.linkableSteps(false);
    QStringList keys;
    for (const auto& k : all.keys())
        keys << k.text();
    EXPECT_EQ(keys, QStringList({"2: PIV process 2", "4: run 07"}));
    ASSERT_TRUE(w.stepCopyLink().link_pars(step(1, 1), step(3, 1), false));
    keys.clear();
    // With true, steps that are themselves linked drop out: process 1 has just become a slave of
    // process 3, while process 3, a master, remains.
    for (const auto& k : w.linkableSteps(true).keys())
        keys << k.text();
    EXPECT_EQ(keys, QStringList({"4: run 07"}));

    // The copy button's popup copies the chosen step.
    w.form().Explorer->ITE.copyfrom(&item(w, 0, 1));
    QString title;
    // Stands in for the popup. The returned text must be one of the candidates' keys, as the
    // command looks the chosen step up by it.
    w.stepCopyLink().chooseStep = [&](const QString& t, const QIcon&, const ValueMap&) -> std::optional<QString> {
        title = t;
        return QStringLiteral("4: run 07");
    };
    w.stepCopyLink().button_copy_step_action();
    EXPECT_EQ(title, "Copy step from...");
    // Version 1 in place of 0 shows that the chosen step was really copied onto this one.
    EXPECT_EQ(item(w, 0, 1)["ind"][4].toInt(), 1);
}

// Two settings of the master are changed, one graphical and one a path; only the first may arrive
// in the slave.
TEST_F(StepLinksTest, VisCopyTakesOnlyTheGraphicalSettings) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv});
    TABpar* master = newest(w, "Vis", step(0, 1));
    // Fetched before the copy and read after it, which works because copy_VIS writes into the
    // existing record and adds no version.
    TABpar* slave = newest(w, "Vis", step(1, 1));
    ASSERT_TRUE(master && slave);
    (*master)["nclev"] = 7;
    (*master)["path"] = QStringLiteral("/elsewhere/");
    const int versions = int(tabVersions(w.itemList(), "Vis", step(1, 1))->size());
    w.stepCopyLink().copy_VIS(step(1, 1), step(0, 1));
    EXPECT_EQ((*slave)["nclev"].toInt(), 7);
    EXPECT_NE((*slave)["path"].toText(), "/elsewhere/");
    EXPECT_EQ(int(tabVersions(w.itemList(), "Vis", step(1, 1))->size()), versions);
}

// Process 0 is the master of the other three. Once it is deleted they move up to indices 0 to 2,
// and no item or tab record among them may still point to it.
TEST_F(StepLinksTest, DeletingAMasterProcessUnlinksEverySlaveAndItsRecords) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::piv});
    for (int slave : {1, 2, 3})
        ASSERT_TRUE(w.stepCopyLink().link_pars(step(slave, 1), step(0, 1), false));
    ProcessTree* list = w.form().Explorer->processTree;
    list->setCurrentItem(list->topLevelItem(0));
    // The row is made current and selected, then the selection handler is called directly, all
    // before the click, so that the delete button acts on process 0.
    list->setSelectedQuickly({list->topLevelItem(0)}, true);
    w.form().Explorer->processTree_item_selection(list);
    w.form().Explorer->processActionBar->button("delete")->click();
    // Built after the deletion, so it counts and numbers the remaining processes. Its step index
    // is 1 and 2 for the steps that step() calls 0 and 1.
    ProcessView v(w.itemList(), 0, 0);
    ASSERT_EQ(v.count(), 3);
    for (int p = 0; p < 3; ++p)
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(v.item(p, c)["link"], Value(Value::List{})) << p << "/" << c;
            for (const QString& tab : tabWidgetNames())
                if (Value* versions = tabVersions(w.itemList(), tab, v.item(p, c)["ind"]))
                    for (const Value& r : versions->list())
                        if (r.isRecord() && r.record().find("link")) {
                            EXPECT_EQ(r.record()["link"], Value(Value::List{})) << tab.toStdString();
                        }
        }
    // The deleted master is still held, under 1 instead of 0 as the second index of the address,
    // and its list of slaves must be empty too.
    EXPECT_EQ(ProcessView(w.itemList(), 0, 1).item(0, 2)["dependencies"], Value(Value::List{}));
}

// One command serves both directions, and the button's checked state decides: on asks for a step
// and links to it, off unlinks.
TEST_F(StepLinksTest, TheLinkButtonLinksOnAChoiceAndUnlinksOtherwise) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv});
    w.bridges().setTABpars_at(item(w, 1, 1)["ind"]);
    w.form().Explorer->ITE.copyfrom(&item(w, 1, 1));
    QPushButton* button = w.form().button_link_step;
    // setChecked has no effect on a button that is not checkable, so this has to come first.
    button->setCheckable(true);
    w.stepCopyLink().chooseStep = [](const QString& title, const QIcon&, const ValueMap& c) -> std::optional<QString> {
        EXPECT_EQ(title, "Link step to...");
        // With two PIV processes the only candidate is process 0, so the first key is the wanted
        // one.
        return c.keys().front().text();
    };
    button->setChecked(true);
    w.stepCopyLink().button_link_step_action();
    EXPECT_EQ(item(w, 1, 1)["link"][2].toInt(), 0);
    // Turned off: the step is unlinked.
    w.form().Explorer->ITE.copyfrom(&item(w, 1, 1));
    // The Explorer's ITE was filled again just before this, because linking changed the item and
    // the earlier copy of it has no link.
    button->setChecked(false);
    w.stepCopyLink().button_link_step_action();
    EXPECT_EQ(item(w, 1, 1)["link"], Value(Value::List{}));
    // A dismissed popup links nothing and leaves the button off.
    w.stepCopyLink().chooseStep = [](const QString&, const QIcon&, const ValueMap&) -> std::optional<QString> {
        return std::nullopt;
    };
    button->setChecked(true);
    w.stepCopyLink().button_link_step_action();
    EXPECT_EQ(item(w, 1, 1)["link"], Value(Value::List{}));
    // The button must be turned off again, or it would show a link that does not exist.
    EXPECT_FALSE(button->isChecked());
}

// Real clicks test that each button is connected to its command. The answers are chosen so that
// nothing changes: the popup is dismissed and the question gets "No".
TEST_F(StepLinksTest, EachStepButtonReachesItsCommandByAClick) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::piv});
    // No earlier step to take input/output data from: the inherit command tells so.
    item(w, 1, 0)["active"] = false;
    w.bridges().setTABpars_at(item(w, 1, 1)["ind"]);
    w.show();
    Ui_gFluxa& f = w.form();
    struct Case {
        QPushButton* button;
        QString shown; // the popup's title, the question or the tip
    };
    const QList<Case> cases{
        {f.button_reset_step, "Are you sure you want to reset the current process step?"},
        {f.button_step_inherit, "No process step available!"},
        {f.button_copy_step, "Copy step from..."},
        {f.button_link_step, "Link step to..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        f.Explorer->ITE.copyfrom(&item(w, 1, 1));
        // A disabled button ignores mouse clicks, so the state left by the window must not decide
        // the result.
        c.button->setEnabled(true);
        if (c.button == f.button_link_step) {
            c.button->setCheckable(true);
            // The click itself toggles the button. Starting from off it turns on and asks for a
            // step; starting from on it would unlink and show no popup.
            c.button->setChecked(false);
        }
        QStringList shown;
        w.stepCopyLink().chooseStep = [&](const QString& title, const QIcon&,
                                          const ValueMap&) -> std::optional<QString> {
            shown << title;
            return std::nullopt;
        };
        // A tip still up from the case before would be counted as this button's text.
        QToolTip::hideText();
        shown << boxesDuring([&] { QTest::mouseClick(c.button, Qt::LeftButton); }, {"No"});
        if (QToolTip::isVisible()) shown << QToolTip::text();
        // Popup titles, boxes and tips all go into one list, so exactly one entry means that the
        // click reached one command and that it spoke once.
        ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.shown)) << shown[0].toStdString();
    }
    // Nothing was reset, copied or linked.
    EXPECT_EQ(item(w, 1, 1)["link"], Value(Value::List{}));
    // Still version 0: a copy would have raised it to 1.
    EXPECT_EQ(item(w, 1, 1)["ind"][4].toInt(), 0);
}
