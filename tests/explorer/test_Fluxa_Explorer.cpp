// The explorer panel: projects (names, close questions, moves, renames),
// selections restored per project, the step bar per process type, the
// bars' shortcuts and menus, the accessors the tabs use, and the status of
// a step over every state.

#include "ExplorerFixture.h"
#include "core/ItemAddress.h"
#include "ModalTools.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ModernSwitch.h"
#include "explorer/StepItemWidget.h"
#include "gui/addwidgets_ps.h"

#include <QDateTime>
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// An explorer inside a fake main window, set up for driving by tree rows, buttons and keys. The
// helpers read state back from the store or the current project, so tests compare what was
// recorded and not just what is drawn.
struct Panel {
    FakeMain main;
    Fluxa_Explorer* explorer = nullptr;
    Panel() {
        explorer = new Fluxa_Explorer(&main);
        explorer->setGui(&main);
        // One level per tab of the store; the highest index used in these tests is 11. Done before
        // a project is made, as the projects' records are kept in these levels.
        explorer->projectTree->setupLevels(12);
        main.resize(520, 1000);
        explorer->resize(520, 1000);
        main.show();
        // Lets the window be laid out before tests ask for row rectangles or send mouse positions.
        QApplication::processEvents();
    }
    ProjectTree* projects() { return explorer->projectTree; }
    void newProject() { explorer->projectActionBar->button("new")->click(); }
    QStringList projectNames() {
        QStringList out;
        for (int p = 0; p < projects()->projectCount(); ++p)
            out << (*projects()->storedProject(p))["name"].toText();
        return out;
    }
    // Gives -1 when no project is selected, in which case the entry does not hold a number.
    int current() { return explorer->TRE()["project"].isNumber() ? explorer->TRE()["project"].toInt() : -1; }
    // Goes through the tree's current item, so that the explorer reacts as it does to a user's
    // selection.
    void selectProject(int p) { projects()->setCurrentItem(projects()->topLevelItem(p)); }
    // Answers the next questions in turn; their texts go to `asked`.
    void answer(const QStringList& buttons) { answerInTurn(buttons, &asked); }
    // The question texts are written here through a pointer, so the Panel must outlive the
    // questions it was told to answer.
    QStringList asked;
};

QStringList menuTexts(QMenu* menu) {
    QStringList out;
    // A null menu gives an empty list, so a test can compare the result without checking the
    // pointer first.
    if (!menu) return out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral(";") : a->text());
    return out;
}

// ---------------------------------------------------------------- projects

TEST(Explorer, WithoutProjectsTheProcessAreaIsOffAndEmpty) {
    Panel w;
    EXPECT_FALSE(w.explorer->processWidget->isEnabled());
    EXPECT_EQ(w.explorer->processTree->topLevelItemCount(), 0);
    for (const char* key : {"info", "rename", "save", "saveas", "close"})
        EXPECT_FALSE(w.explorer->projectActionBar->button(key)->isEnabled()) << key;
}

TEST(Explorer, ProjectsTakeTheFirstFreeNumber) {
    Panel w;
    for (int k = 0; k < 3; ++k)
        w.newProject();
    EXPECT_EQ(w.projectNames(), QStringList({"Project 1", "Project 2", "Project 3"}));
    // A new project becomes the current one, so after three of them row 2 is selected.
    EXPECT_EQ(w.current(), 2);
    EXPECT_TRUE(w.explorer->processWidget->isEnabled());
    w.selectProject(1);
    // Unsaved: do not save, then remove without saving.
    w.answer({"No", "Yes"});
    EXPECT_TRUE(w.projects()->closeProject());
    // The second question is read next, so a wrong count must stop the test here.
    ASSERT_EQ(w.asked.size(), 2);
    EXPECT_EQ(w.asked[1], "Are you sure you want to remove the selected project without saving?");
    EXPECT_EQ(w.projectNames(), QStringList({"Project 1", "Project 3"}));
    // Closing selects no neighbour: the explorer is left without a current project although two
    // remain.
    EXPECT_EQ(w.current(), -1);
    w.newProject();
    // The number fills the gap left by the closed project, while the row itself is appended at the
    // end.
    EXPECT_EQ(w.projectNames().last(), "Project 2");
}

TEST(Explorer, ClosingAfterASuccessfulSaveAsksNoMore) {
    Panel w;
    w.newProject();
    int saves = 0;
    // Stands in for the real save. It has to set FlagSaved as a real one would, and returning true
    // reports success.
    w.projects()->button_save_action = [&] {
        ++saves;
        (*w.projects()->storedProject(0))["FlagSaved"] = true;
        return true;
    };
    w.answer({"Yes"});
    EXPECT_TRUE(w.projects()->closeProject());
    EXPECT_EQ(saves, 1);
    // Comparing the whole list shows that the second question, about removing without saving, was
    // not asked.
    EXPECT_EQ(w.asked, QStringList({"The current project is unsaved. Do you want to save it before closing?"}));
    EXPECT_EQ(w.projects()->projectCount(), 0);
}

TEST(Explorer, CleanAsksOnceWithTheUnsavedSentence) {
    Panel w;
    w.newProject();
    w.newProject();
    (*w.projects()->storedProject(0))["FlagSaved"] = true;
    // One of the two projects is saved, the other is not; that is enough for the sentence about
    // unsaved projects. A single answer is supplied because a single question is expected.
    w.answer({"Yes"});
    w.projects()->cleanProjects();
    EXPECT_EQ(w.asked.value(0), "There are some unsaved projects in the current workspace. Are you sure you want to remove the "
                     "selected projects?");
    EXPECT_EQ(w.projects()->projectCount(), 0);
}

TEST(Explorer, ABlankNameIsRefusedAndARenameMarksTheProjectUnsaved) {
    Panel w;
    w.newProject();
    (*w.projects()->storedProject(0))["FlagSaved"] = true;
    // The blank name comes first and the markup second, so editing must still be possible after a
    // refusal.
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral("<b>Jet</b>")}) {
        w.projects()->startEditing(w.projects()->topLevelItem(0));
        CustomLineEdit* edit = w.projects()->editor();
        // The editor exists only while a name is being edited; the lines below would otherwise use
        // a null pointer.
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The name is stored as typed. Escaping it here would change what the user reads in the editor
    // and in saved data.
    EXPECT_EQ(w.projectNames(), QStringList({"<b>Jet</b>"}));
    EXPECT_FALSE((*w.projects()->storedProject(0))["FlagSaved"].toBool());
    EXPECT_EQ(w.explorer->TRE()["name"].toText(), "<b>Jet</b>");
    auto* title = w.projects()->itemWidget(w.projects()->topLevelItem(0), 1)->findChild<ResizingLabel*>("title_project");
    // The label takes rich text, so the name is escaped for display; unescaped, "<b>Jet</b>" would
    // show up as a bold Jet. Only the start is compared because the label may hold more than the
    // name.
    EXPECT_TRUE(title->complete_text.startsWith("&lt;b&gt;Jet&lt;/b&gt;"));
}

TEST(Explorer, AShortcutTypedIntoTheRenameEditorIsText) {
    Panel w;
    w.newProject();
    w.projects()->startEditing(w.projects()->topLevelItem(0));
    CustomLineEdit* edit = w.projects()->editor();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    // The editor must take Ctrl+N for itself. If the key reached the tree, a second project would
    // appear in the middle of a rename.
    EXPECT_EQ(w.projects()->projectCount(), 1);
    // With the focus on the tree the same key makes a project.
    QTest::keyClick(edit, Qt::Key_Return);
    // Lets the editor close before the focus moves to the tree.
    QApplication::processEvents();
    w.projects()->setFocus();
    QTest::keyClick(w.projects(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(w.projects()->projectCount(), 2);
}

TEST(Explorer, ShortcutsMatchTheirKeysExactly) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessTree* list = w.explorer->processTree;
    list->setFocus();
    // Ctrl+Alt+N and Shift+F2 contain a valid shortcut plus one more modifier, and must do
    // nothing: no project is made and no editor opens.
    QTest::keyClick(w.projects(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(w.projects(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(w.projects()->projectCount(), 1);
    EXPECT_FALSE(w.projects()->isEditing());
    list->setCurrentItem(list->topLevelItem(1));
    // Backspace and Delete are tried one after the other on the last remaining row, as both are
    // bound to the same command.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // Deleting from the list moves processes, it does not destroy them: both are found in the bin.
    EXPECT_EQ(w.explorer->binTree->topLevelItemCount(), 2);
    // Restore belongs to the bin: Ctrl+R in the list does nothing.
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // A replaced handler is the one that runs.
    int replaced = 0;
    w.projects()->button_new_action = [&] { ++replaced; };
    QTest::keyClick(w.projects(), Qt::Key_N, Qt::ControlModifier);
    w.explorer->projectActionBar->button("new")->click();
    // One call from the key and one from the button: both look the handler up when used, so
    // replacing it after the panel was built reaches both.
    EXPECT_EQ(replaced, 2);
}

TEST(Explorer, TheEmptySpaceMenusOfferTheGlobalEntries) {
    Panel w;
    // The point lies below the rows, so the menu is the one for empty space, without entries for a
    // row.
    EXPECT_EQ(menuTexts(w.explorer->projectActionBar->buildContextMenu(QPoint(50, 200))),
              QStringList({"Create a new project (Ctrl+N)", "Open a previous project (Ctrl+B)"}));
    w.newProject();
    // The menu is handed over to the caller, who has to delete it; the smart pointer does so at
    // the end of the test.
    std::unique_ptr<QMenu> projectMenu(w.explorer->projectActionBar->buildContextMenu(QPoint(50, 300)));
    EXPECT_EQ(menuTexts(projectMenu.get()).last(), "Clean the whole project list (Ctrl+Shift+X)");
    std::unique_ptr<QMenu> listMenu(w.explorer->processActionBar->buildContextMenu(QPoint(50, 300)));
    // Import is always at hand, also on an empty list.
    EXPECT_EQ(menuTexts(listMenu.get()), QStringList({"Add pre-process", "Add PIV process", "Add calibration",
                                                      "Add stereo-PIV process", ";",
                                                      "Import processes from disk (Ctrl+B)"}));
    // Choosing an entry adds the process.
    listMenu->actions().at(1)->trigger();
    EXPECT_EQ(w.explorer->processTree->topLevelItemCount(), 1);
}

TEST(Explorer, TheMenuOfAProcessRowOffersItsStepsAndCommands) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessTree* list = w.explorer->processTree;
    // The middle of the row is used so that the menu is built for this process and not for the
    // empty space.
    const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
    std::unique_ptr<QMenu> menu(w.explorer->processActionBar->buildContextMenu(row));
    const QStringList texts = menuTexts(menu.get());
    // The optional step of the PIV process comes first, worded as an activation because it is off
    // by default.
    EXPECT_EQ(texts.first(), "Activate image pre-processing");
    EXPECT_TRUE(texts.contains("Add PIV process"));
    EXPECT_TRUE(texts.contains("Delete the current process (Del or Backspace)"));
    // Restoring is a command of the bin, so it must be missing from the menu of a row in the list.
    EXPECT_FALSE(texts.contains("Restore the current process (Ctrl+R)"));
}

// ---------------------------------------------------------------- selection

TEST(Explorer, EachProjectGetsItsSelectionBack) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    w.explorer->addProcess(ProcessTypes::spiv);
    ProcessTree* list = w.explorer->processTree;
    // Child 2 of a process row is step 3 in the selection, because step 0 there means the process
    // row itself.
    list->setCurrentItem(list->topLevelItem(1)->child(2));
    EXPECT_EQ(w.explorer->TRE()["process"], Value(1));
    EXPECT_EQ(w.explorer->TRE()["step"], Value(3));
    w.newProject();
    EXPECT_EQ(w.current(), 1);
    // The second project has no processes. The rows of the first must be gone from the tree,
    // though its data stays in the store.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    w.selectProject(0);
    EXPECT_EQ(w.current(), 0);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // The tree is filled anew on the way back, so the same place is looked up again and not
    // compared with an item kept from before.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1)->child(2));
    EXPECT_EQ(w.explorer->TRE()["step"], Value(3));
    EXPECT_EQ(w.explorer->ITE["name"].toText(), "Disparity correction");
}

TEST(Explorer, TheBinSelectionHidesTheListBarAndIsRemembered) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::min);
    w.explorer->addProcess(ProcessTypes::min);
    // Moves the first process to the bin, which leaves one in the list and gives the bin something
    // to select.
    w.explorer->processTree->deleteProcesses({0});
    w.explorer->binButton->click();
    // While the bin is open, process types cannot be added through the bar.
    EXPECT_FALSE(w.explorer->processButtonBar->buttons[ProcessTypes::piv]->isEnabled());
    ProcessTree* bin = w.explorer->binTree;
    bin->setCurrentItem(bin->topLevelItem(0));
    // Tree 1 is the bin and tree 0 the list, the same numbers that item addresses use.
    EXPECT_EQ(w.explorer->TRE()["tree"], Value(1));
    EXPECT_TRUE(w.explorer->processActionBar->isHidden());
    EXPECT_FALSE(w.explorer->binActionBar->isHidden());
    // A process added meanwhile goes to the list, which opens again.
    w.explorer->processPageActions.at(1).second();
    EXPECT_EQ(w.explorer->processTree->topLevelItemCount(), 2);
    // The first part of the splitter is the list; a size of 0 would mean that it is still
    // collapsed.
    EXPECT_GT(w.explorer->Explorer_tree_splitter->sizes().value(0), 0);
    EXPECT_EQ(w.explorer->TRE()["tree"], Value(0));
    // One process was left in the list at row 0, so the added one is selected at row 1.
    EXPECT_EQ(w.explorer->TRE()["process"], Value(1));
}

TEST(Explorer, StepButtonsFollowTheProcessType) {
    struct Case {
        int type;
        QList<int> buttons;
        QList<int> labels;
    };
    // Steps that can be switched have a button, mandatory ones a label. The same step can be
    // either: pre-processing is a label in its own process and a button in a PIV process.
    const QList<Case> cases{{ProcessTypes::min, {}, {StepTypes::min}},
                            {ProcessTypes::piv, {StepTypes::min}, {StepTypes::piv}},
                            {ProcessTypes::cal, {}, {StepTypes::cal}},
                            {ProcessTypes::spiv, {StepTypes::min, StepTypes::disp, StepTypes::spiv}, {StepTypes::cal}}};
    Panel w;
    w.newProject();
    StepButtonBar* bar = w.explorer->stepButtonBar;
    // The bar is shared by all cases and goes from type to type, so widgets left over from the
    // previous process are noticed as well.
    for (const Case& c : cases) {
        w.explorer->addProcess(c.type);
        for (int type : bar->order) {
            // isHidden() tells what was asked of the widget itself, whereas isVisible() would also
            // depend on its parents.
            EXPECT_EQ(!bar->buttons[type]->isHidden(), c.buttons.contains(type)) << c.type << " " << type;
            EXPECT_EQ(!bar->labels[type]->isHidden(), c.labels.contains(type)) << c.type << " " << type;
        }
    }
    // The stereo process was added last and is current here: its pre-processing starts off, its
    // disparity step on.
    EXPECT_FALSE(bar->buttons[StepTypes::min]->isChecked());
    EXPECT_TRUE(bar->buttons[StepTypes::disp]->isChecked());
}

TEST(Explorer, ARunLocksTheEarlierStepsButtons) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessTree* list = w.explorer->processTree;
    StepButton* pre = w.explorer->stepButtonBar->buttons[StepTypes::min];
    // Entry 0 is the process and entry 1 the optional pre-processing, so entry 2 is the PIV step.
    // The reference points into the store, so changes made through it are seen by the explorer.
    ITEpar& piv = list->view().item(0, 2);
    // A step that has been run fixes the steps before it: switching pre-processing now would
    // change the input of a result that already exists.
    piv["flagRun"] = 1;
    // Setting the flag by hand tells no widget, so the buttons are arranged again explicitly, here
    // and after the reset.
    w.explorer->arrangeCurrentProcess(list);
    EXPECT_FALSE(pre->isEnabled());
    piv["flagRun"] = 0;
    w.explorer->arrangeCurrentProcess(list);
    EXPECT_TRUE(pre->isEnabled());
    // Switching the optional step on shows its row and selects it.
    pre->click();
    EXPECT_TRUE(list->view().item(0, 1)["active"].toBool());
    // Tree rows count without the process entry: child 0 shows item entry 1.
    EXPECT_FALSE(list->topLevelItem(0)->child(0)->isHidden());
    EXPECT_NE(list->itemWidget(list->topLevelItem(0)->child(0), 1), nullptr);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0)->child(0));
}

TEST(Explorer, AccessorsReadTheStoredItems) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessView v = w.explorer->processTree->view();
    // Addresses are compared as pointers because the accessor must give the stored item itself; a
    // copy would lose what the tabs write to it.
    EXPECT_EQ(&w.explorer->ITEfromInd(ItemAddress::of(0, 0, 0, 0, 0)), &v.item(0, 1)) << "step 0 is the first step";
    TREpar T;
    T["project"] = 0;
    T["process"] = 0;
    // In a selection, step 0 is the process row, while in an address it is the first step. The two
    // accessors therefore differ by one for the same number.
    T["step"] = 0;
    EXPECT_EQ(&w.explorer->ITEfromTRE(T), &v.item(0, 0));
    // The address names a step, but the answer covers its whole process: the process entry first,
    // then its two steps.
    const QList<const TABpar*> items = w.explorer->ITEsfromInd(ItemAddress::of(0, 0, 0, 1, 0));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.first(), &v.item(0, 0));
    // Row 5 does not exist; the result is an empty list, not an error.
    EXPECT_TRUE(w.explorer->ITEsfromInd(ItemAddress::of(0, 0, 5, 0, 0)).isEmpty());
}

TEST(Explorer, MovingAProjectRewritesTheAddressesOfEveryProjectAtOnce) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessView v = w.explorer->processTree->view();
    // A link between two processes puts addresses into further places, the link and the
    // dependencies, which must be rewritten together with the items' own.
    setLinks(w.explorer->store(), v.item(1, 2)["ind"], v.item(0, 2)["ind"]);
    w.newProject();
    w.selectProject(0);
    // Close the first project: the second becomes row 0 at once.
    (*w.projects()->storedProject(0))["FlagSaved"] = true;
    // The project was marked as saved, so one question is enough to close it.
    w.answer({"Yes"});
    ASSERT_TRUE(w.projects()->closeProject());
    EXPECT_EQ(w.projects()->projectCount(), 1);
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessView second = w.explorer->processTree->view();
    // Linked the other way round than in the first project, so the two projects do not hold the
    // same pattern of links.
    setLinks(w.explorer->store(), second.item(0, 2)["ind"], second.item(1, 2)["ind"]);
    // A project inserted above by a move: drag project 2 above project 1.
    w.projects()->setCurrentItem(w.projects()->topLevelItem(1));
    w.projects()->setSelectedQuickly({w.projects()->topLevelItem(1)}, true);
    // Called directly with target row 0, without drag events, to check the rewriting of addresses
    // by itself.
    w.projects()->readdressProjects(0);
    // Every project is checked, not just the moved one, since a move also shifts the rows it
    // passes.
    for (int p = 0; p < w.projects()->projectCount(); ++p)
        EXPECT_TRUE(storecheck::faults(w.explorer->store(), p).isEmpty()) << p;
}

// ---------------------------------------------------------------- status

struct StatusCase {
    const char* what;
    // Written to the item and to its run record alike; 0 means not run, and the other values are
    // named in the table below.
    int flagRun;
    int inputDone;          // OptionDone of the Input record
    const char* inputWarning;
    int outputDone;
    // Goes to the FlagErr entry of the run record. It separates a run that failed from a finished
    // one whose inputs changed later.
    bool runErrors;
    const char* label;
    // -9 is no status but a mark for "unchanged": the test then expects the value it had put there
    // itself.
    int optionDone; // -9: kept
};

class StepStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StepStatus, LabelMessageAndReadinessFollowTheTable) {
    const StatusCase c = GetParam();
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessView v = w.explorer->processTree->view();
    ITEpar& step = v.item(0, 2);
    // The state is kept in two places, the item and its run record, and both have to agree as they
    // do after a real run.
    step["flagRun"] = c.flagRun;
    step.procdata()["flagRun"] = c.flagRun;
    // 7 is a value that the expected results in the table do not contain, so finding it afterwards
    // proves that the step's readiness was left alone.
    step["OptionDone"] = 7;
    step.procdata()["FlagErr"] = c.runErrors;
    // Finds a tab's record by name: the name's position is the level, then row 0, step 1 and
    // version 0. Step 1 is the PIV step, which is item entry 2 because items count the process
    // too.
    auto recordOf = [&](const QString& tab) -> TABpar& {
        return v.tabLevel(int(tabWidgetNames().indexOf(tab)))[0][1][0].record();
    };
    recordOf("Input")["OptionDone"] = c.inputDone;
    recordOf("Input")["warningMessage"] = QString::fromUtf8(c.inputWarning);
    recordOf("Output")["OptionDone"] = c.outputDone;
    // The message is cleared for a ready output only, so that the ready cases have no text from
    // this tab.
    recordOf("Output")["warningMessage"] = c.outputDone == 1 ? "" : "Output folder missing";
    // The other tabs are set to ready, which leaves Input and Output to decide the result. Tabs
    // without a record for this step are skipped, since record() must not be asked of them.
    for (const char* tab : {"Process", "Vis", "Log", "TabArea", "Process_Min"})
        if (v.tabLevel(int(tabWidgetNames().indexOf(tab)))[0][1][0].isRecord()) recordOf(tab)["OptionDone"] = 1;
    // Works out label, readiness and message from the records set above and updates the row of the
    // step.
    w.explorer->setITElayout(&step);
    EXPECT_EQ(step["label"].toText(), c.label) << c.what;
    EXPECT_EQ(step["OptionDone"].toInt(), c.optionDone == -9 ? 7 : c.optionDone) << c.what;
    const QString message = step["warningMessage"].toText();
    if (QString(c.label) == "warning") {
        // The message is put together from the tabs, each part headed by the tab's name; Input
        // comes before the others.
        EXPECT_TRUE(message.startsWith("--- Input ---\nInput path missing")) << message.toStdString();
    }
    // Leaves out runs that failed on their own: the advice about being out of date and the log
    // entry belong to a finished step whose input is no longer ready.
    if (QString(c.label) == "error" && !c.runErrors) {
        EXPECT_TRUE(message.endsWith("Please, check if it is out-of-date!"));
        EXPECT_TRUE(step.procdata()["Log"].toText().contains("CRITICAL ERROR"));
    }
    auto* row = qobject_cast<StepItemWidget*>(
        w.explorer->processTree->itemWidget(w.explorer->processTree->topLevelItem(0)->child(1), 1));
    ASSERT_NE(row, nullptr);
    // A message that looks like rich text may be reshaped for the tooltip, so it is compared with
    // itself and passes; plain text must arrive unchanged.
    EXPECT_EQ(row->label->toolTip(), Qt::mightBeRichText(message) ? row->label->toolTip() : message);
}

// Steps not yet run take their readiness from the tabs: Input 1 with Output -1 gives -1 and
// "running_warn", Input 0 gives 0. Running, paused, queued and finished steps keep theirs, except
// a finished one whose input is no longer ready, which drops to 0 and "error". The label "running"
// serves both a ready step and one in progress.
INSTANTIATE_TEST_SUITE_P(
    EveryState, StepStatus,
    ::testing::Values(StatusCase{"ready with a warning", 0, 1, "", -1, false, "running_warn", -1},
                      StatusCase{"ready", 0, 1, "", 1, false, "running", 1},
                      StatusCase{"not ready with a message", 0, 0, "Input path missing", 1, false, "warning", 0},
                      StatusCase{"not ready, nothing said", 0, 0, "", 1, false, "uninitialized", 0},
                      StatusCase{"running", -2, 1, "", 1, false, "running", -9},
                      StatusCase{"run, then out of date", 2, 0, "Input path missing", 1, false, "error", 0},
                      StatusCase{"run with errors", 2, 1, "", 1, true, "error", -9},
                      StatusCase{"paused", -1, 1, "", 1, false, "paused", -9},
                      StatusCase{"queued", -10, 1, "", 1, false, "queue", -9},
                      StatusCase{"done", 2, 1, "", 1, false, "done", -9}));

// A stored step shown again with an issue found since: its log is composed
// again with the issue, and still says when the step was last modified.
TEST(Explorer, AStoredStepShownOutOfDateKeepsTheDateOfItsLog) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessView v = w.explorer->processTree->view();
    ITEpar& step = v.item(0, 2);
    step["flagRun"] = RunState::finalized;
    step.procdata()["flagRun"] = RunState::finalized;
    // A fixed local time far from the present, so a log that wrongly used the current time could
    // not match by chance.
    const QDateTime stored(QDate(2021, 3, 4), QTime(5, 6, 7));
    // The store keeps seconds with a fraction, while Qt counts milliseconds, hence the division by
    // 1000.0 and not by an integer.
    step.procdata()["storeTime"] = double(stored.toMSecsSinceEpoch()) / 1000.0;
    TABpar& input = v.tabLevel(int(tabWidgetNames().indexOf("Input")))[0][1][0].record();
    // A finished step whose input is not ready any more counts as out of date, which makes the
    // explorer compose the log again.
    input["OptionDone"] = 0;
    input["warningMessage"] = "Input path missing";
    w.explorer->setITElayout(&step);
    ASSERT_EQ(step["label"].toText(), "error");
    const QString log = step.procdata()["Log"].toText();
    EXPECT_TRUE(log.contains("Input path missing")) << log.toStdString();
    // The date must come from storeTime. Composing the log is not a change of the step, so it must
    // not move the date.
    EXPECT_TRUE(log.contains("Last modified date: 2021/03/04 at 05:06:07")) << log.toStdString();
}

TEST(Explorer, ADisparityStepWaitsForAnUnreadyActiveCalibration) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::spiv);
    ProcessView v = w.explorer->processTree->view();
    // Entry 1 is the calibration and entry 3 the disparity step. Only the calibration is made
    // unready, so the message must come from the dependency between the steps.
    v.item(0, 1)["OptionDone"] = 0;
    // Just the disparity step is arranged; it has to look at the earlier step by itself.
    w.explorer->setITElayout(&v.item(0, 3));
    EXPECT_TRUE(v.item(0, 3)["warningMessage"].toText().contains(
        "The completion of the step \"Camera calibration\" is needed for \"Disparity correction\""));
    // Waiting for another step counts as not ready, the same 0 that a missing input gives.
    EXPECT_EQ(v.item(0, 3)["OptionDone"].toInt(), 0);
}

} // namespace

// ---------------------------------------------------------------- tabs

#include "gui/gFluxa_Tab.h"

#include <QPushButton>

namespace {

// A tab with no content of its own: a record of the right kind and the name are enough for the
// explorer to show, hide and fill it.
class BareTab : public gFluxa_Tab {
public:
    BareTab(QWidget* parent, const StoreTab& kind) : gFluxa_Tab(parent, nullptr, kind.newRecord(Value(), Value())) {
        setTABname(kind.name);
    }
};

// Twelve bare tabs on the store's record classes, each with its bar button.
struct Tabs {
    // Plain pointers, not deleted here: tabs and buttons are given the parent widget when they are
    // made.
    QList<gFluxa_Tab*> tabs;
    explicit Tabs(QWidget* parent) {
        const StoreTabs kinds = defaultStoreTabs();
        for (const StoreTab& kind : kinds) {
            auto* tab = new BareTab(parent, kind);
            tab->setButtonTab(new QPushButton(kind.name, parent));
            tabs << tab;
        }
    }
    // Looks tabs up by name, so tests do not depend on their order. An unknown name gives null,
    // which callers use unchecked.
    gFluxa_Tab* operator[](const QString& name) const {
        for (gFluxa_Tab* t : tabs)
            if (t->TABname() == name) return t;
        return nullptr;
    }
};

TEST(Explorer, SelectingAPivStepShowsItsTabsOnlyAndClosesTheOthersPanes) {
    Panel w;
    Tabs tabs(&w.main);
    // The tabs are handed over before a project exists, so that the later selection finds them.
    w.explorer->setWidgets(tabs.tabs);
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    // Every pane of the step's layout open before the selection.
    ProcessView v = w.explorer->processTree->view();
    // Level 11 holds the layout record of the step, whose FlagVisible has one entry for each of
    // the 11 other tabs. Being a reference into the store, it shows below what the explorer
    // changed.
    Value& layout = v.tabLevel(11)[0][1][0].record()["FlagVisible"];
    layout = Value(Value::List(11, Value(true)));
    ProcessTree* list = w.explorer->processTree;
    list->setCurrentItem(list->topLevelItem(0)->child(1));
    // Child 1 is the second step, and its number is 2 because 0 stands for the process row.
    EXPECT_EQ(w.explorer->selectedStep(), std::optional<int>(2));
    const QStringList shown{"Input", "Output", "Process", "Log", "Vis"};
    // Stops before index 11, the layout's own tab, which has no entry in FlagVisible.
    for (int k = 0; k < 11; ++k) {
        const QString name = tabWidgetNames()[k];
        EXPECT_EQ(!tabs[name]->buttonTab()->isHidden(), shown.contains(name)) << name.toStdString();
        // Every pane was open before, so a false here means that the explorer closed it for a tab
        // that does not belong to the step.
        EXPECT_EQ(layout[std::size_t(k)].toBool(), shown.contains(name)) << name.toStdString();
        // FlagNone marks a tab that has nothing to show for the selected step, the exact opposite
        // of a shown button.
        EXPECT_EQ(tabs[name]->TABpar()["FlagNone"].toBool(), !shown.contains(name)) << name.toStdString();
    }
    // The tab has been given the record of the selected step, which the matching address proves.
    EXPECT_EQ(tabs["Input"]->TABpar()["ind"], v.item(0, 2)["ind"]);
    EXPECT_EQ(w.explorer->ITE["name"].toText(), "PIV analysis");
    EXPECT_EQ(w.explorer->currentStepButton(), nullptr) << "PIV analysis has a label, not a button";
}

} // namespace

namespace {

// The drag handlers of the project tree, as the viewport receives them.
struct ProjectDrag : ProjectTree {
    using ProjectTree::dragEnterEvent;
    using ProjectTree::dragMoveEvent;
    using ProjectTree::dropEvent;
};

TEST(Explorer, AProjectDraggedAboveAnotherCarriesItsAddressesAlong) {
    Panel w;
    for (int p = 0; p < 2; ++p) {
        w.newProject();
        w.explorer->addProcess(ProcessTypes::piv);
        w.explorer->addProcess(ProcessTypes::piv);
        ProcessView v = w.explorer->processTree->view();
        // Each project gets a link between its own two processes, so the move has to correct both
        // ends in both projects.
        setLinks(w.explorer->store(), v.item(1, 2)["ind"], v.item(0, 2)["ind"]);
    }
    ProjectTree* tree = w.projects();
    // The drag moves the selected rows, so the second project is selected before the events are
    // sent.
    tree->setSelectedQuickly({tree->topLevelItem(1)}, true);
    const QRect first = tree->visualItemRect(tree->topLevelItem(0));
    // One pixel below the top edge of the first row, which makes the drop count as above it and
    // not as on it.
    const QPoint at(first.center().x(), first.top() + 1);
    // Left empty: what is moved comes from the selection in the tree, not from data carried by the
    // drag.
    QMimeData mime;
    // The events are sent in the order enter, move, drop, as Qt delivers them. The handlers are
    // protected; naming them through ProjectDrag gives pointers to members of ProjectTree, which
    // can be called on the real tree without a cast.
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    (tree->*(&ProjectDrag::dragEnterEvent))(&enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    (tree->*(&ProjectDrag::dragMoveEvent))(&move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    (tree->*(&ProjectDrag::dropEvent))(&drop);
    EXPECT_EQ(w.projectNames(), QStringList({"Project 2", "Project 1"}));
    // The dragged project stays selected and is now row 0, so the current number changes along
    // with its place.
    EXPECT_EQ(w.current(), 0);
    EXPECT_EQ(w.explorer->TRE()["name"].toText(), "Project 2");
    for (int p = 0; p < 2; ++p) {
        // The number stored in a project must equal its row, as addresses begin with it.
        EXPECT_EQ((*tree->storedProject(p))["project"], Value(p));
        const QStringList faults = storecheck::faults(w.explorer->store(), p);
        EXPECT_TRUE(faults.isEmpty()) << p << ": " << faults.join("; ").toStdString();
    }
    // This flag is shared by all TABpar records. Left at true after a drop, it would affect every
    // later change, so it must be down again.
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

} // namespace

namespace {

TEST(Explorer, ADoubleClickOnATypeButtonAddsOneProcessAtTheEndAndSelectsIt) {
    Panel w;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::min);
    DraggableButton* piv = w.explorer->processButtonBar->buttons[ProcessTypes::piv];
    // A single click comes first: it must leave the one existing process alone, so that the second
    // one can be put down to the double click.
    QTest::mouseClick(piv, Qt::LeftButton);
    EXPECT_EQ(w.explorer->processTree->topLevelItemCount(), 1);
    QTest::mouseDClick(piv, Qt::LeftButton);
    // Two rows, not three. The assertion also protects the checks on the new row.
    ASSERT_EQ(w.explorer->processTree->topLevelItemCount(), 2);
    // The new process went to the end, row 1, and took over the selection from the first.
    EXPECT_EQ(w.explorer->TRE()["process"], Value(1));
    EXPECT_EQ(w.explorer->ITE["name"].toText(), "PIV process 1");
    // Adding a process changes the project, so it has to count as unsaved.
    EXPECT_FALSE((*w.projects()->storedProject(0))["FlagSaved"].toBool());
}

} // namespace

namespace {

TEST(Explorer, TheCalibrationToolsTabsFollowTheStepsFlag) {
    Panel w;
    Tabs tabs(&w.main);
    w.explorer->setWidgets(tabs.tabs);
    QList<bool> controls;
    // Records each call, so that the number of calls can be checked as well as their values.
    w.explorer->showMivraControls = [&](bool shown) { controls << shown; };
    w.newProject();
    w.explorer->addProcess(ProcessTypes::cal);
    w.explorer->addProcess(ProcessTypes::cal);
    ProcessView v = w.explorer->processTree->view();
    // Sets the flag on the first process only, on level 0, row 0, step 0, version 0. It has to be
    // there before the step is selected, because the selection reads it.
    v.tabLevel(0)[0][0][0].record()["FlagMivra"] = true;
    ProcessTree* list = w.explorer->processTree;
    list->setCurrentItem(list->topLevelItem(0)->child(0));
    for (const char* name : {"Calibration", "Input_Mivra", "Process_Mivra", "Vis_Mivra"})
        EXPECT_FALSE(tabs[name]->buttonTab()->isHidden()) << name;
    // With the tools on, their own input tab takes the place of the plain one.
    EXPECT_TRUE(tabs["Input"]->buttonTab()->isHidden());
    // The second process has the flag off, so this selection must hide again what the first one
    // showed.
    list->setCurrentItem(list->topLevelItem(1)->child(0));
    for (const char* name : {"Input_Mivra", "Process_Mivra", "Vis_Mivra"})
        EXPECT_TRUE(tabs[name]->buttonTab()->isHidden()) << name;
    EXPECT_FALSE(tabs["Calibration"]->buttonTab()->isHidden());
    // One call per change: adding the two processes selected steps with the flag off, which
    // matched the state at the start and reported nothing.
    EXPECT_EQ(controls, QList<bool>({true, false}));
}

} // namespace

namespace {

TEST(Explorer, TheGearsOfTheRunningStepsProjectAndProcessStartAndStop) {
    Panel w;
    QMovie gear(icons_path() + "gear.gif");
    w.main.gear = &gear;
    w.newProject();
    w.explorer->addProcess(ProcessTypes::piv);
    w.explorer->addProcess(ProcessTypes::piv);
    ProcessTree* list = w.explorer->processTree;
    // Looks the switch up on every use instead of keeping a pointer, since the tree may replace
    // the widgets of its rows.
    auto processSwitch = [&](int row) { return list->itemWidget(list->topLevelItem(row), 1)->findChild<ModernSwitch*>(); };
    // The address of a step in the second process. Its project and row decide which switches turn,
    // so both levels can be found from this one value.
    const Value ind = list->view().item(1, 2)["ind"];
    w.explorer->updateSwitchMovies(ind, true);
    EXPECT_TRUE(w.projects()->projectSwitch(0)->FlagRunning);
    EXPECT_TRUE(processSwitch(1)->FlagRunning);
    // The first process lies in the same project but does not run, so its gear must stay still.
    EXPECT_FALSE(processSwitch(0)->FlagRunning);
    // The same address with false stops what it started, at the project and at the process.
    w.explorer->updateSwitchMovies(ind, false);
    EXPECT_FALSE(w.projects()->projectSwitch(0)->FlagRunning);
    EXPECT_FALSE(processSwitch(1)->FlagRunning);
}

} // namespace
