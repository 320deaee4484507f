/*
 * Runs edits, undo, restore, inheritance and validation through a real main window, and reads the
 * outcome from both the shown records and the stored versions. pivStep fills the store directly; a
 * test then shows a step with setTABpars_at, since editInput works on whatever step is shown.
 * TABpar() is the shown record and TABpar_at a stored version. The last three parts of an address
 * are the process, the step (-1 for the process itself) and the version.
 */
#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

namespace {

// One project with one PIV process; returns the PIV step's address.
Value pivStep(gFluxa& w) {
    // Expects a store without projects, because the view and the returned address both use project
    // 0. Each level of the store gets its own entry, which keeps the levels equally long. The
    // explorer is not refreshed.
    Value& store = w.itemList();
    TREpar project;
    const Value entries = projectEntries(project, int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l)
        store.list()[l].append(entries[l]);
    ProcessView view(store, 0, 0, defaultStoreTabs());
    view.createProcess(ProcessTypes::piv, 0);
    // Step 1 is the PIV step of the process; step 0 is its pre-processing step.
    return ItemAddress::of(0, 0, 0, 1, 0);
}

// Gives -1 when the tab has no history at that address, which keeps a missing history apart from
// an empty one.
int versionsOf(gFluxa_Tab* tab, const Value& ind) {
    const Value* v = tab->TABpar_prev_at(ind);
    return v ? int(v->size()) : -1;
}

// An edit of the Input tab as its edit path makes it: set with the bridge
// (as a callback), then one new version.
void editInput(gFluxa& w, const QString& path) {
    // The shown record is changed in place first. The bridge has to run before add_TABpar, so that
    // the versions stored for the other tabs already contain the new path.
    w.w_Input()->TABpar()["path"] = path;
    w.w_Input()->setTABpar(true, true, true);
    w.w_Input()->add_TABpar(QStringLiteral("Input folder"));
}

} // namespace

using WindowBridgesTest = WindowTest;

TEST_F(WindowBridgesTest, AnEditBecomesOneVersionInEveryHistoryAndReachesTheOtherTabs) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    w.bridges().setTABpars_at(ind);
    ASSERT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), "./");
    for (gFluxa_Tab* tab : w.tabWidgets())
        ASSERT_EQ(versionsOf(tab, ind), 1) << tab->TABname().toStdString();

    editInput(w, "/data/run1/");
    EXPECT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), "/data/run1/");
    EXPECT_EQ(w.w_Vis()->TABpar()["path"].toText(), "/data/run1/");
    for (gFluxa_Tab* tab : w.tabWidgets()) {
        // Tabs the edit did not touch get a version too. Equal lengths let one version number
        // stand for the same moment in every tab, which undo and redo rely on.
        EXPECT_EQ(versionsOf(tab, ind), 2) << tab->TABname().toStdString();
        if (const ::TABpar* v = tab->TABpar_at(ItemAddress::of(0, 0, 0, 1, 1))) {
            EXPECT_EQ(v->find("tip") ? (*v)["tip"].toText() : QString(), "Input folder") << tab->TABname().toStdString();
        }
    }
    // The stored Output version holds the copy too.
    EXPECT_EQ((*w.w_Output()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 1)))["inputPath"].toText(), "/data/run1/");
    // The process, its project and the workspace are modified and unsaved.
    const ITEpar* process = itemAt(w.itemList(), ItemAddress::of(0, 0, 0, -1, 0));
    // Addressed with step -1: editing a step also marks the process that owns it.
    ASSERT_TRUE(process);
    EXPECT_TRUE((*process)["date"].toText().startsWith("Modified: "));
    EXPECT_FALSE(w.itemList().list()[0].list()[0].record()["FlagSaved"].toBool());
    EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    EXPECT_EQ(w.GFLpar()["date"].toText(), (*process)["date"].toText());
}

TEST_F(WindowBridgesTest, UndoAndRedoMoveTheWholeStepAndTheHistoryIsNeverCut) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    w.bridges().setTABpars_at(ind);
    editInput(w, "/a/");
    editInput(w, "/b/");
    ASSERT_EQ(versionsOf(w.w_Output(), ind), 3);

    // The argument is an offset from the shown version, not a version number. Versions 0, 1 and 2
    // hold "./", "/a/" and "/b/", so -1 from 2 shows "/a/" and the later -2 returns to "./".
    w.bridges().button_back_forward_action(-1);
    for (gFluxa_Tab* tab : w.tabWidgets())
        EXPECT_EQ(tab->TABpar()["ind"][4].toInt(), 1) << tab->TABname().toStdString();
    EXPECT_EQ(w.w_Input()->TABpar()["path"].toText(), "/a/");
    EXPECT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), "/a/");
    w.bridges().button_back_forward_action(+1);
    EXPECT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), "/b/");

    // An edit made at version 0 goes after the newest; 1 and 2 stay.
    w.bridges().button_back_forward_action(-2);
    EXPECT_EQ(w.w_Input()->TABpar()["path"].toText(), "./");
    editInput(w, "/c/");
    EXPECT_EQ(versionsOf(w.w_Input(), ind), 4);
    EXPECT_EQ(w.w_Input()->TABpar()["ind"][4].toInt(), 3);
    EXPECT_EQ((*w.w_Input()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 1)))["path"].toText(), "/a/");
    EXPECT_EQ((*w.w_Input()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 2)))["path"].toText(), "/b/");
    EXPECT_EQ((*w.w_Output()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 3)))["inputPath"].toText(), "/c/");
}

TEST_F(WindowBridgesTest, RestoreAppendsTheShownVersionAsTheNewest) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    w.bridges().setTABpars_at(ind);
    for (const char* p : {"/1/", "/2/", "/3/", "/4/"})
        editInput(w, p);
    ASSERT_EQ(versionsOf(w.w_Input(), ind), 5);
    // Five versions are numbered 0 to 4 and the last is shown, so -3 lands on version 1, the one
    // with "/1/".
    w.bridges().button_back_forward_action(-3);
    ASSERT_EQ(w.w_Input()->TABpar()["path"].toText(), "/1/");
    w.bridges().restoreCurrentSettings();
    // The restored version may not be there yet when the call returns, so the test waits up to
    // three seconds for the sixth before looking it up.
    ASSERT_TRUE(waitFor([&] { return versionsOf(w.w_Input(), ind) == 6; }, 3000));
    const ::TABpar* newest = w.w_Input()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 5));
    ASSERT_TRUE(newest);
    EXPECT_EQ((*newest)["path"].toText(), "/1/");
    EXPECT_EQ((*newest)["tip"].toText(), "Restored configuration");
    // The shown version moves on to the new one, in Output as well as in Input.
    EXPECT_EQ(w.w_Input()->TABpar()["ind"][4].toInt(), 5);
    EXPECT_EQ(w.w_Output()->TABpar()["ind"][4].toInt(), 5);
}

TEST_F(WindowBridgesTest, ThePreProcessingStepSeedsTheUntouchedPivStepAndPassesItsBackground) {
    gFluxa& w = make();
    pivStep(w);
    ITEpar* pre = itemAt(w.itemList(), ItemAddress::of(0, 0, 0, 0, 0));
    ASSERT_TRUE(pre);
    (*pre)["active"] = true;
    // Makes the pre-processing step the shown one, so that the edit below goes to it and not to
    // the PIV step.
    w.bridges().setTABpars_at(ItemAddress::of(0, 0, 0, 0, 0));
    editInput(w, "/img/");
    // The PIV step was never edited: it takes the folder, and the minimum
    // background of the pre-processing step, in its stored records.
    const ::TABpar* pivInput = w.w_Input()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 0));
    // Still version 0: the inherited values are written into the existing record of the PIV step
    // instead of being added as a new version.
    ASSERT_TRUE(pivInput);
    EXPECT_EQ((*pivInput)["path"].toText(), "/img/");
    EXPECT_TRUE((*pivInput)["FlagMIN"].toBool());
    // One entry per camera, hence a single one here.
    EXPECT_EQ((*pivInput)["imListMin"].size(), 1u);
    EXPECT_TRUE((*w.w_Output()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 0)))["imageFileMin"].toText().startsWith("/img/"));

    // Switched off, the pre-processing step withdraws what it passed.
    (*pre)["active"] = false;
    // The flag was changed directly in the store, so inheritance has to be called by hand for the
    // PIV step to lose its background.
    w.bridges().inheritance(ItemAddress::of(0, 0, 0, 0, -1));
    EXPECT_FALSE((*w.w_Input()->TABpar_at(ItemAddress::of(0, 0, 0, 1, 0)))["FlagMIN"].toBool());
}

TEST_F(WindowBridgesTest, CheckProcessesValidatesStoredStepsAndRefusesMissingOnes) {
    gFluxa& w = make();
    pivStep(w);
    const Value ind = ItemAddress::of(0, 0, 0, 1, 0);
    // The result tells whether the step was found, not whether it can run: it is true here
    // although OptionDone turns out to be 0 below.
    EXPECT_TRUE(w.bridges().checkProcesses(true, ind));
    ::TABpar* input = w.w_Input()->TABpar_at(ind);
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->FlagInit);
    // The Input tab judges the stored record: a new step has no images yet.
    EXPECT_EQ((*input)["OptionDone"].toInt(), 0);
    EXPECT_EQ((*input)["warningMessage"].toText(), "Image set empty!");
    EXPECT_TRUE(itemAt(w.itemList(), ind)->FlagInit);

    // Without an address the call covers the stored steps at large: it clears FlagInit on the PIV
    // step's Input record and on the process item.
    EXPECT_TRUE(w.bridges().checkProcesses(false));
    EXPECT_FALSE(input->FlagInit);
    EXPECT_FALSE(itemAt(w.itemList(), ItemAddress::of(0, 0, 0, -1, 0))->FlagInit);

    EXPECT_FALSE(w.bridges().checkProcesses(true, ItemAddress::of(0, 0, 5, 1, 0))) << "past the last process";
}
