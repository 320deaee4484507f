// The window around the explorer follows the store and the selection:
// pages, headers, File menu, modified marks, queue switches and Run.

#include "WindowFixture.h"

#include "app/ExplorerSync.h"
#include "app/RunQueue.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "ui_gFluxa.h"

#include <QAction>
#include <QToolButton>

namespace {

// Expected right after a project or workspace name while its FlagSaved is false. The checks
// compare it as part of complete_text, markup included, so a change of colour or entity in the
// window's own mark has to be repeated here.
const QString kBullet = QStringLiteral("<span style='color: #7A8B8B;'><sup>&#9679;</sup></span>");

// The window shown, with projects made through the explorer.
class SyncTest : public WindowTest {
protected:
    // The window is really shown because isVisible() is false for any child of a hidden window,
    // which would make the checks for hidden controls pass for nothing. Tests call this first: the
    // helpers below go through `window`.
    gFluxa& shown() {
        gFluxa& w = make();
        w.show();
        QApplication::processEvents();
        return w;
    }
    ExplorerSlot* ex() { return window->form().Explorer; }
    // Clicks the explorer's own button rather than writing a project into the store, so the
    // signals a user would set off run too. The event loop then turns once, so that queued updates
    // are done before the caller checks anything.
    void newProject() {
        ex()->projectActionBar->button("new")->click();
        QApplication::processEvents();
    }
    void selectProject(int p) {
        ex()->projectTree->setCurrentItem(ex()->projectTree->topLevelItem(p));
        QApplication::processEvents();
    }
    // Row `row` of the list, or its step row `step` (1 the first step).
    void select(int row, int step = 0) {
        // topLevelItem() gives null for a row out of range. The ASSERT then leaves only this
        // helper, not the test that called it, so the test goes on with the old selection and its
        // failure marked.
        QTreeWidgetItem* item = ex()->processTree->topLevelItem(row);
        ASSERT_TRUE(item);
        // Steps count from 1 but tree children from 0: select(0, 2) takes child(1) of the first
        // row. Step 0 stays on the process row itself.
        if (step > 0) item = item->child(step - 1);
        ASSERT_TRUE(item);
        ex()->processTree->setCurrentItem(item);
        QApplication::processEvents();
    }
    ModernSwitch* projectSwitch(int p) { return ex()->projectTree->projectSwitch(p); }
    ModernSwitch* processSwitch(int row) { return ex()->processTree->processSwitch(row); }
    // Position 0 is the process's own record, and 1 onwards are its steps. The result is a
    // reference into the store: a test that writes through it changes the record without any click
    // or signal, and therefore has to call the matching adjust or refresh method itself.
    ITEpar& item(int row, int k = 0) { return ProcessView(window->itemList(), 0, 0).item(row, k); }
    ::TABpar& project(int p = 0) { return window->itemList().list()[0].list()[std::size_t(p)].record(); }
    // The step row position of `stepType` in process `row` (1 the first).
    int stepOf(int row, int stepType) {
        Value& items = ProcessView(window->itemList(), 0, 0).items(row);
        // Starts at 1 because entry 0 is the process's own record, not a step. The position found
        // therefore fits both item(row, k) and select(row, step).
        for (std::size_t k = 1; k < items.size(); ++k)
            if (items[k].record()["Step"] == Value(stepType)) return int(k);
        // 0 means that no such step exists, but it is also the position of the process record.
        // Passed on unchecked, it would quietly select or edit the process, which is why several
        // tests assert a result above 0 first.
        return 0;
    }
};

// Labels are looked at as well as buttons, so a caption left behind without its button also counts
// as visible.
bool anyStepControlVisible(ExplorerSlot* ex) {
    for (StepButton* b : ex->stepButtonBar->buttons)
        if (b->isVisible()) return true;
    for (QLabel* l : ex->stepButtonBar->labels)
        if (l->isVisible()) return true;
    return false;
}

} // namespace

TEST_F(SyncTest, ThePageAndTheTitleHeaderFollowTheSelection) {
    gFluxa& w = shown();
    Ui_gFluxa& f = w.form();
    struct Page {
        const char* what;
        std::function<void()> select;
        QWidget* page;
        QString title;
        bool icon;
    };
    // The order matters, since each entry builds on the state the one before it left: the second
    // makes the project, the third adds a process to it, the fourth selects a step of that
    // process. The actions are lambdas so that stepOf() runs only once the process exists.
    const Page pages[] = {
        {"no project", [] {}, f.projectPage, "Welcome to Fluxa", false},
        {"a project without processes", [&] { newProject(); }, f.processPage, "Project 1" + kBullet, true},
        {"a process row",
         [&] {
             ex()->addProcess(ProcessTypes::piv);
             QApplication::processEvents();
             select(0);
         },
         f.stepPage, "Project 1" + kBullet + ": PIV process 1", true},
        {"a step row", [&] { select(0, stepOf(0, StepTypes::piv)); }, f.tabAreaWidget,
         "Project 1" + kBullet + ": PIV process 1", true},
    };
    for (const Page& p : pages) {
        p.select();
        // All four pages are checked for every state, so the test fails both when the expected
        // page is hidden and when another one stays visible beside it.
        for (QWidget* page : {static_cast<QWidget*>(f.projectPage), static_cast<QWidget*>(f.processPage),
                              static_cast<QWidget*>(f.stepPage), static_cast<QWidget*>(f.tabAreaWidget)})
            EXPECT_EQ(page->isVisible(), page == p.page) << p.what << " " << page->objectName().toStdString();
        EXPECT_EQ(f.title->complete_text, p.title) << p.what;
        EXPECT_EQ(f.title_icon->isVisible(), p.icon) << p.what;
        if (p.page != f.tabAreaWidget) {
            EXPECT_FALSE(w.w_RCL()->isVisible()) << p.what;
        }
        // Without a project there is nothing to describe: currITEpar() is null here, while the
        // later states have a record that can be read through it.
        if (p.page == f.projectPage) {
            EXPECT_FALSE(anyStepControlVisible(ex())) << p.what;
            EXPECT_FALSE(w.sync().currITEpar());
            EXPECT_TRUE(f.title->toolTip().isEmpty());
        }
    }
    // The header describes the selected step: its item, its information.
    ASSERT_TRUE(w.sync().currITEpar());
    // The step's own record is the reference for the header: the ids must agree, and the status
    // tip must be that record's InfoMessage().
    const ITEpar& piv = item(0, stepOf(0, StepTypes::piv));
    EXPECT_EQ((*w.sync().currITEpar())["ind"], piv["ind"]);
    EXPECT_EQ(f.title->statusTip(), piv.InfoMessage());
    // Back on the process row: the process item; on the project: the selection.
    select(0);
    EXPECT_EQ((*w.sync().currITEpar())["ind"], item(0)["ind"]);
    selectProject(0);
    // In Qt the current item and the selection are separate things, so both are cleared. With no
    // process row left, the window falls back to the process page and the current record is one of
    // class TREpar.
    ex()->processTree->setCurrentItem(nullptr);
    ex()->processTree->clearSelection();
    QApplication::processEvents();
    EXPECT_TRUE(f.processPage->isVisible());
    EXPECT_EQ(w.sync().currITEpar()->parClass(), "TREpar");
}

TEST_F(SyncTest, WorkspaceHeaderFileMenuAndTitleFollowTheWorkspaceRecord) {
    gFluxa& w = shown();
    Ui_gFluxa& f = w.form();
    const QString named = home_.filePath("run.fluxa_wksp");
    struct Case {
        QString outName;
        bool saved;
        bool header;
        bool save;
        bool close;
        QString suffix;
    };
    // An empty outName and lastcfgname() give the same results: no header and no Close, whether
    // saved or not. Save follows the saved flag alone. For the named file left unsaved, the header
    // shows, Save and Close are enabled and the window title ends in ": ", the path and "*".
    const Case cases[] = {
        {"", false, false, true, false, "*"},
        {"", true, false, false, false, ""},
        {lastcfgname(), false, false, true, false, "*"},
        {lastcfgname(), true, false, false, false, ""},
        {named, false, true, true, true, ": " + named + "*"},
        {named, true, true, false, true, ": " + named},
    };
    for (const Case& c : cases) {
        const std::string what = (c.outName + (c.saved ? " saved" : " unsaved")).toStdString();
        // These writes go straight into the record and tell nobody, so the header, the menu and
        // the title are brought up to date only by the adjustWorkspaceHeader() call below.
        w.GFLpar()["outName"] = c.outName;
        w.GFLpar()["FlagSaved"] = c.saved;
        w.GFLpar()["name"] = "run";
        w.sync().adjustWorkspaceHeader();
        EXPECT_EQ(f.title_workspace->isVisible(), c.header) << what;
        EXPECT_EQ(f.subtitle_workspace->isVisible(), c.header) << what;
        EXPECT_EQ(f.workspace_icon->isVisible(), c.header) << what;
        EXPECT_EQ(f.actionSave->isEnabled(), c.save) << what;
        EXPECT_EQ(f.actionClose->isEnabled(), c.close) << what;
        EXPECT_EQ(w.windowTitle(), "Fluxa (v" + currentVersion() + ")" + c.suffix) << what;
        // The tooltip must be filled in every case, also while the header itself is hidden.
        EXPECT_EQ(f.title_workspace->toolTip().isEmpty(), false) << what;
        // The header marks unsaved work with the bullet, the window title with "*". The label's
        // text is compared only where the header is visible.
        if (c.header) {
            EXPECT_EQ(f.title_workspace->label->complete_text, "run" + QString(c.saved ? "" : kBullet)) << what;
        }
    }
}

TEST_F(SyncTest, ProcessListChangesMarkTheProjectAndTheWorkspaceButTheBinDoesNot) {
    gFluxa& w = shown();
    newProject();
    ex()->addProcess(ProcessTypes::piv);
    ex()->addProcess(ProcessTypes::piv);
    QApplication::processEvents();
    // Has to run before each change. Otherwise the marks left by "create" would let "delete" pass
    // without doing anything. The date "Created: then" cannot be mistaken for a new one, which
    // begins with "Modified: ".
    auto markSaved = [&] {
        project()["FlagSaved"] = true;
        project()["date"] = "Created: then";
        w.TREpar()["FlagSaved"] = true;
        w.GFLpar()["FlagSaved"] = true;
        w.GFLpar()["date"] = "Created: then";
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"create", [&] { ex()->addProcess(ProcessTypes::min); }},
        {"delete", [&] { ex()->processTree->deleteProcesses({0}); }},
    };
    for (const auto& [what, change] : changes) {
        markSaved();
        change();
        QApplication::processEvents();
        EXPECT_FALSE(project()["FlagSaved"].toBool()) << what;
        EXPECT_FALSE(w.TREpar()["FlagSaved"].toBool()) << what;
        EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool()) << what;
        EXPECT_TRUE(project()["date"].toText().startsWith("Modified: ")) << what;
        // Project and workspace must carry the very same stamp, text and modifiedDate alike, and
        // not two taken one after the other.
        EXPECT_EQ(project()["date"], w.GFLpar()["date"]) << what;
        EXPECT_EQ(project()["modifiedDate"], w.GFLpar()["modifiedDate"]) << what;
        EXPECT_TRUE(w.form().actionSave->isEnabled()) << what;
        // The project row shows the unsaved mark and the new date.
        auto* title = ex()->projectTree->itemWidget(ex()->projectTree->topLevelItem(0), 1)->findChild<ResizingLabel*>("title_project");
        auto* subtitle = ex()->projectTree->itemWidget(ex()->projectTree->topLevelItem(0), 1)->findChild<ResizingLabel*>("subtitle_project");
        EXPECT_EQ(title->complete_text, "Project 1" + kBullet) << what;
        EXPECT_EQ(subtitle->complete_text, project()["date"].toText()) << what;
    }
    // Two processes in the bin now... one; a second deletion gives two, then
    // reordering them in the bin leaves everything saved.
    ex()->processTree->deleteProcesses({0});
    // The last argument of ProcessView picks the list (0) or the bin (1). The "delete" change put
    // one process in the bin and the call above a second, and two are needed for a reordering.
    ASSERT_EQ(ProcessView(w.itemList(), 0, 1).count(), 2);
    // The deletion just made marks everything modified again, so the marks are reset here to leave
    // the reordering as the only possible cause of a change.
    markSaved();
    // Moves the second row of the bin to position 0. The updateLists() signal that follows is
    // emitted by hand, as the rows are moved by a direct call.
    ex()->binTree->dropLists({ex()->binTree->topLevelItem(1)}, {0});
    ex()->binTree->treeSignals->updateLists();
    QApplication::processEvents();
    EXPECT_TRUE(project()["FlagSaved"].toBool());
    EXPECT_TRUE(w.GFLpar()["FlagSaved"].toBool());
    EXPECT_EQ(w.GFLpar()["date"].toText(), "Created: then");
}

TEST_F(SyncTest, ANewProjectMarksTheWorkspaceModified) {
    gFluxa& w = shown();
    w.GFLpar()["FlagSaved"] = true;
    // Brings the menu in line with the flag written above, so that Save is known to be disabled
    // before the project is made and its enabling can be put down to newProject().
    w.sync().adjustWorkspaceHeader();
    EXPECT_FALSE(w.form().actionSave->isEnabled());
    newProject();
    EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    // The project tree's modifyWorkspace writes last ("Modified : ").
    EXPECT_TRUE(w.GFLpar()["date"].toText().startsWith("Modified"));
    EXPECT_TRUE(w.form().actionSave->isEnabled());
}

TEST_F(SyncTest, RunnableProjectsQueueSwitchesAndRun) {
    gFluxa& w = shown();
    Ui_gFluxa& f = w.form();
    newProject();
    // Projects without processes show no switch and no Run.
    EXPECT_FALSE(projectSwitch(0)->isVisible());
    EXPECT_FALSE(f.button_Run->isVisible());
    struct Case {
        const char* what;
        QList<int> types;        // process types of the list
        QList<int> flagRun;      // their run states
        bool runnable;
    };
    // A project is runnable when at least one process is not a calibration and has flagRun of 0 or
    // below. With {2, -1} the second PIV process qualifies; with {2, 0} the 0 belongs to a
    // calibration, so nothing does.
    const Case cases[] = {
        {"only calibration", {ProcessTypes::cal}, {0}, false},
        {"only finished", {ProcessTypes::piv, ProcessTypes::piv}, {1, 2}, false},
        {"finished and calibration", {ProcessTypes::piv, ProcessTypes::cal}, {2, 0}, false},
        {"a stopped one", {ProcessTypes::piv, ProcessTypes::piv}, {2, -1}, true},
        {"a new one", {ProcessTypes::min}, {0}, true},
    };
    for (const Case& c : cases) {
        // A fresh list of the case's processes.
        while (ProcessView(w.itemList(), 0, 0).count() > 0)
            ex()->processTree->deleteProcesses({0});
        for (int type : c.types)
            ex()->addProcess(type);
        for (int row = 0; row < c.types.size(); ++row)
            item(row)["flagRun"] = c.flagRun[row];
        // The run states were written directly into the records, so the switches and Run still
        // show what held when the processes were added until this call.
        w.sync().adjustSwitches();
        QApplication::processEvents();
        const bool expectRunnable = c.runnable;
        EXPECT_EQ(project()["FlagRunnable"].toBool(), expectRunnable) << c.what;
        EXPECT_EQ(projectSwitch(0)->isVisible(), expectRunnable) << c.what;
        // Not being runnable hides the project's switch but does not take the project out of the
        // queue: FlagQueue and the checked state stay true in every case.
        EXPECT_TRUE(project()["FlagQueue"].toBool()) << c.what;
        EXPECT_TRUE(projectSwitch(0)->isChecked()) << c.what;
        EXPECT_EQ(f.button_Run->isVisible(), expectRunnable) << c.what;
        for (int row = 0; row < c.types.size(); ++row)
            EXPECT_EQ(processSwitch(row)->isVisible(), c.types[row] != ProcessTypes::cal && c.flagRun[row] <= 0)
                << c.what << " row " << row;
    }
}

TEST_F(SyncTest, SwitchingEveryProcessOffSkipsTheProjectAndOneBackOnRunsIt) {
    gFluxa& w = shown();
    Ui_gFluxa& f = w.form();
    newProject();
    ex()->addProcess(ProcessTypes::piv);
    ex()->addProcess(ProcessTypes::piv);
    QApplication::processEvents();
    ASSERT_TRUE(projectSwitch(0)->isVisible());
    ASSERT_TRUE(f.button_Run->isVisible());
    // Only one of the two processes goes off here, so the project stays in the queue. It leaves
    // when the second one goes off too, and Run disappears with it, this being the only project.
    processSwitch(0)->toggle();
    QApplication::processEvents();
    EXPECT_TRUE(projectSwitch(0)->isChecked());
    processSwitch(1)->toggle();
    QApplication::processEvents();
    EXPECT_FALSE(projectSwitch(0)->isChecked());
    EXPECT_FALSE(project()["FlagQueue"].toBool());
    EXPECT_FALSE(w.TREpar()["FlagQueue"].toBool());
    EXPECT_FALSE(f.button_Run->isVisible());
    processSwitch(1)->toggle();
    QApplication::processEvents();
    EXPECT_TRUE(projectSwitch(0)->isChecked());
    EXPECT_TRUE(f.button_Run->isVisible());
    // While a run is under way the project's switch stays where it is.
    w.runQueue()->setRunControl(RunControl::running);
    processSwitch(0)->toggle();
    processSwitch(1)->toggle();
    w.sync().adjustSwitches();
    EXPECT_TRUE(projectSwitch(0)->isChecked());
    w.runQueue()->setRunControl(RunControl::idle);
}

TEST_F(SyncTest, AProcessWhoseActiveStepsAreAllLinkedHasNoSwitch) {
    gFluxa& w = shown();
    newProject();
    ex()->addProcess(ProcessTypes::piv);
    ex()->addProcess(ProcessTypes::piv);
    QApplication::processEvents();
    const int piv = stepOf(1, StepTypes::piv);
    ASSERT_GT(piv, 0);
    // Ties the PIV step of the second process to that of the first. The expectations below show
    // the direction: the second process loses its switch and the first keeps its own.
    setLinks(w.itemList(), item(1, piv)["ind"], item(0, piv)["ind"]);
    // The pre-processing step is off here: the PIV step is the only active one.
    for (std::size_t k = 1; k <= 2; ++k)
        if (int(k) != piv) item(1, int(k))["active"] = false;
    w.sync().adjustSwitches();
    EXPECT_TRUE(processSwitch(0)->isVisible());
    EXPECT_FALSE(processSwitch(1)->isVisible());
    // An own active step brings the switch back.
    item(1, piv == 1 ? 2 : 1)["active"] = true;
    // A process keeps its switch as long as one active step is its own. Here the PIV step is still
    // linked, and the other step, active again, is enough.
    w.sync().adjustSwitches();
    EXPECT_TRUE(processSwitch(1)->isVisible());
}

TEST_F(SyncTest, AChangeUpstreamShowsInTheStateOfTheLaterSteps) {
    gFluxa& w = shown();
    newProject();
    ex()->addProcess(ProcessTypes::spiv);
    QApplication::processEvents();
    // All three positions are asserted before use, because a 0 would make the writes below land on
    // the process record instead of a step.
    const int cal = stepOf(0, StepTypes::cal), disp = stepOf(0, StepTypes::disp), spiv = stepOf(0, StepTypes::spiv);
    ASSERT_GT(cal, 0);
    ASSERT_GT(disp, 0);
    ASSERT_GT(spiv, 0);
    const QString needed = "The completion of the step \"Camera calibration\" is needed for";
    for (int k : {disp, spiv})
        item(0, k)["warningMessage"] = "stale";
    // Whatever the calibration step passes, the later steps are checked again
    // and show that they wait for it; their rows follow.
    w.bridges().inheritance(item(0, cal)["ind"]);
    // Both later steps started with the warning "stale", so finding the calibration message proves
    // that it was written anew. Only the common part of the text is compared.
    for (int k : {disp, spiv}) {
        EXPECT_TRUE(item(0, k)["warningMessage"].toText().contains(needed)) << k;
        EXPECT_EQ(item(0, k)["OptionDone"].toInt(), 0) << k;
    }
}

// Adding a process marks the project (a process came) but no other process:
// whatever row was selected before, finished or not, keeps its date.
TEST_F(SyncTest, AddingAProcessLeavesTheOtherRowsDatesUnchanged) {
    gFluxa& w = shown();
    newProject();
    ex()->addProcess(ProcessTypes::piv);
    ex()->addProcess(ProcessTypes::spiv);
    QApplication::processEvents();
    const int piv = stepOf(0, StepTypes::piv);
    const struct {
        const char* what;
        int row, step;
        bool finished;
    } cases[] = {
        {"a process row", 0, 0, false},
        {"a step", 1, stepOf(1, StepTypes::spiv), false},
        {"a finished step", 0, piv, true},
    };
    // The list grows by one with each case, from 2 rows to 3 and then 4, so the later cases also
    // check the processes added by the earlier ones.
    for (const auto& c : cases) {
        const int rows = ex()->processTree->topLevelItemCount();
        for (int r = 0; r < rows; ++r) item(r)["date"] = "Created: then";
        w.explorerPanel()->refreshFromStore(); // the rows show the dates
        // The step is marked finished before it is selected, so the selection already meets a
        // finished step when the new process arrives.
        if (c.finished) markFinished(w, item(c.row, c.step));
        select(c.row, c.step);
        ex()->addProcess(ProcessTypes::min);
        QApplication::processEvents();
        // Fatal on purpose: item(rows) below reads the new process at the end of the list, a
        // position that exists only if the row was really added.
        ASSERT_EQ(ex()->processTree->topLevelItemCount(), rows + 1) << c.what;
        for (int r = 0; r < rows; ++r) {
            // The date is checked twice, in the store and in the row's subtitle, since either
            // could change without the other.
            EXPECT_EQ(item(r)["date"].toText(), "Created: then") << c.what << ", row " << r;
            auto* subtitle = ex()->processTree->itemWidget(ex()->processTree->topLevelItem(r), 1)
                                 ->findChild<ResizingLabel*>("subtitle_process");
            ASSERT_TRUE(subtitle) << c.what;
            EXPECT_EQ(subtitle->complete_text, "Created: then") << c.what << ", row " << r;
        }
        EXPECT_TRUE(item(rows)["date"].toText().startsWith("Created: ")) << c.what;
        EXPECT_TRUE(project()["date"].toText().startsWith("Modified: ")) << c.what << ": the project changed";
    }
}
