// The folder loop through the window: one copy per folder appended to the
// list, copied, linked and changed-folder steps, and the changed steps
// starting never run.

#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "app/Inheritance.h"
#include "explorer/FolderLoop.h"
#include "explorer/ProcessFile.h"
#include "explorer/ProcessStore.h"
#include "ui_gFluxa.h"

#include <QFile>

namespace {

// Steps count from 0 here, so `c` = 1 is the step that `ProcessView` returns as item 2, because
// item 0 of a view holds the process's own name. The result is dereferenced unchecked, so the
// process and step must already exist.
ITEpar& item(gFluxa& w, int process, int c) { return *itemAt(w.itemList(), ItemAddress::of(0, 0, process, c, 0)); }

// Takes the last entry of the tab's version list. A missing tab, an empty list or a last entry
// that is not a record all give nullptr, which is why callers assert on the pointer before reading
// through it. The pointer refers into the item list itself, so writing through it changes the
// project.
TABpar* newest(gFluxa& w, const QString& tab, int process, int c) {
    Value* versions = tabVersions(w.itemList(), tab, ItemAddress::of(0, 0, process, c, 0));
    return versions && versions->size() > 0 && (*versions)[versions->size() - 1].isRecord()
               ? &(*versions)[versions->size() - 1].record()
               : nullptr;
}

// Makes a step look run without running it. The run code is kept in the item, in its process data
// and in the tab versions, so all three are set to agree. The name "master run" is a marker:
// finding it in a copy would show that the master's process data came along.
void markRun(gFluxa& w, int process, int c, int code) {
    ITEpar& it = item(w, process, c);
    it["flagRun"] = code;
    it.procdata()["flagRun"] = code;
    it.procdata()["name_proc"] = QStringLiteral("master run");
    // Versions without a `flagRun` entry are left without one, so the fixture does not add fields
    // to tabs that carry no results.
    for (const QString& tab : tabWidgetNames())
        if (Value* versions = tabVersions(w.itemList(), tab, ItemAddress::of(0, 0, process, c, 0)))
            for (Value& v : versions->list())
                if (v.isRecord() && v.record().find("flagRun")) v.record()["flagRun"] = code;
}

// Runs the loop over `folders` with the step codes set by `codes`
// (defaults when empty), without dialogs.
void runLoop(gFluxa& w, const QStringList& folders, const QList<int>& codes = {}, int master = 0) {
    auto* ex = w.form().Explorer;
    // The master is whichever process is selected in the tree, and the selection handler is then
    // called directly so that the explorer has taken it up before the button is clicked.
    ex->processTree->setCurrentItem(ex->processTree->topLevelItem(master));
    ex->processTree_item_selection(ex->processTree);
    ProcessLoop::chooseDirectories = [folders](QWidget*) { return folders; };
    // `codes` is captured by reference, so this hook must not outlive the call; both hooks are
    // cleared after the click for that reason and so that later tests do not inherit them.
    ProcessLoop::runDialog = [&codes](FolderLoopDialog& d) {
        // Only the leading steps named in `codes` are set; with two codes, any third or later step
        // keeps the dialog's default.
        for (int j = 0; j < codes.size(); ++j)
            d.setOption(j, codes[j]);
        d.show();
        d.proceed();
        // Waits for the dialog to close, so the copies can be checked as soon as `runLoop`
        // returns.
        waitFor([&] { return !d.isVisible(); });
    };
    ex->processActionBar->button("process_loop")->click();
    ProcessLoop::chooseDirectories = nullptr;
    ProcessLoop::runDialog = nullptr;
}

} // namespace

using FolderLoopWindowTest = WindowTest;

TEST_F(FolderLoopWindowTest, TheLoopAppendsOneCopyPerFolderWithItsOwnInputFolder) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv});
    QTemporaryDir dir;
    // Besides a plain name, one folder starts with two dots and one contains a backslash; both
    // must appear unaltered in the copy's name.
    const QStringList folders{dir.filePath("run_07"), dir.filePath("..x"), dir.filePath("we\\ird")};
    for (const QString& f : folders)
        ASSERT_TRUE(QDir().mkpath(f));
    // An empty file is enough, since only its presence matters. It exists in the first folder
    // alone, and a2.png exists in none, which gives each copy a different expected `imEx`.
    QFile image(folders[0] + "/a1.png");
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();

    // The master: PIV step run, with an image list of two frames.
    TABpar* INP = newest(w, "Input", 0, 1);
    ASSERT_TRUE(INP);
    (*INP)["path"] = QStringLiteral("/master/");
    (*INP)["imList"] = Value::listOf({Value::listOf({Value::listOf({"a1.png"}), Value::listOf({"a2.png"})})});
    (*INP)["imEx"] = Value::listOf({Value::listOf({Value::listOf({true}), Value::listOf({true})})});
    markRun(w, 0, 0, RunState::finalized);
    markRun(w, 0, 1, RunState::finalized);

    runLoop(w, folders);
    ProcessView v(w.itemList(), 0, 0);
    // The master at index 0 plus one copy for each of the three folders, so copy `p` belongs to
    // `folders[p - 1]`.
    ASSERT_EQ(v.count(), 4);
    EXPECT_EQ(v.item(1, 0)["name"].toText(), "PIV process 1 (.../run_07/)");
    EXPECT_EQ(v.item(2, 0)["name"].toText(), "PIV process 1 (.../..x/)");
    EXPECT_EQ(v.item(3, 0)["name"].toText(), "PIV process 1 (.../we\\ird/)");
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        // Pre-processing copied: inactive, hidden, and not run for the
        // copy's images.
        EXPECT_FALSE(v.item(p, 1)["active"].toBool());
        EXPECT_TRUE(w.form().Explorer->processTree->topLevelItem(p)->child(0)->isHidden());
        EXPECT_EQ(v.item(p, 1)["flagRun"].toInt(), RunState::notRun);
        // The PIV step reads the new folder under the master's names and
        // has not run there.
        const TABpar* in = newest(w, "Input", p, 1);
        ASSERT_TRUE(in);
        EXPECT_EQ((*in)["path"].toText(), myStandardPath(folders[p - 1]));
        EXPECT_EQ((*in)["imList"], (*INP)["imList"]);
        const ITEpar& piv = v.item(p, 2);
        EXPECT_EQ(piv["flagRun"].toInt(), RunState::notRun) << "never claims the master's results";
        EXPECT_EQ(piv.procdata()["flagRun"].toInt(), RunState::notRun);
        EXPECT_NE(piv.procdata()["name_proc"].toText(), "master run");
        // Result tabs must drop the run code as well, or a copy would show the master's results as
        // its own; versions without the flag are skipped.
        for (const QString& tab : tabWidgetNames()) {
            const TABpar* r = newest(w, tab, p, 1);
            if (r && r->find("flagRun")) { EXPECT_EQ((*r)["flagRun"].toInt(), 0) << tab.toStdString(); }
        }
        // What Save as proposes for the copy stays a file name.
        EXPECT_FALSE(processFileStem(v.item(p, 0)["name"].toText()).contains('/'));
    }
    // The image list is the master's, but existence is looked up again in the new folder: a1.png
    // is found in run_07 and a2.png is not, hence true, false.
    EXPECT_EQ((*newest(w, "Input", 1, 1))["imEx"],
              Value::listOf({Value::listOf({Value::listOf({true}), Value::listOf({false})})}));
    EXPECT_EQ((*newest(w, "Input", 2, 1))["imEx"],
              Value::listOf({Value::listOf({Value::listOf({false}), Value::listOf({false})})}));
    // The master is untouched.
    EXPECT_EQ(v.item(0, 2)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ((*INP)["path"].toText(), "/master/");
}

// The codes ask for copy, changed folder and copy before the final link, yet all four steps are
// expected to be links: the link at the last step overrides the choices before it.
TEST_F(FolderLoopWindowTest, ALinkAtTheLastStepLinksEveryStepOfEachCopy) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::spiv});
    QTemporaryDir dir;
    runLoop(w, {dir.filePath("a"), dir.filePath("b")}, {folderLoop::copy, folderLoop::changeFolder, folderLoop::copy,
                                                         folderLoop::link});
    ProcessView v(w.itemList(), 0, 0);
    ASSERT_EQ(v.count(), 3);
    for (int p = 1; p <= 2; ++p)
        for (int c = 1; c <= 4; ++c) {
            // Entry 2 of the link is the process and entry 3 the step, counted from 0, while the
            // view counts steps from 1. Item 4 of either copy therefore links to process 0, step
            // 3.
            const Value& link = v.item(p, c)["link"];
            ASSERT_TRUE(link.isList() && link.size() == 5) << p << "/" << c;
            EXPECT_EQ(link[2].toInt(), 0);
            EXPECT_EQ(link[3].toInt(), c - 1);
        }
    // One dependency for each of the two copies linked to the master's last step.
    EXPECT_EQ(v.item(0, 4)["dependencies"].size(), 2u);
    EXPECT_EQ(v.item(1, 1)["flagRun"].toInt(), RunState::notRun);
}

TEST_F(FolderLoopWindowTest, ACopyNeverSubtractsTheMastersMinimumBackgroundFromItsNewImages) {
    gFluxa& w = make();
    makeProcesses(w, {ProcessTypes::piv, ProcessTypes::spiv});
    // The masters: every step run, the pre-processing steps switched on.
    for (int c = 0; c < 2; ++c) {
        item(w, 0, c)["active"] = true;
        markRun(w, 0, c, RunState::finalized);
    }
    for (int c = 0; c < 4; ++c) {
        item(w, 1, c)["active"] = true;
        markRun(w, 1, c, RunState::finalized);
    }
    QTemporaryDir dir;
    // `neverRun` has one entry per step, so its size also tells which step is last. In the
    // disparity case the folder changes at step 2, yet step 1 must go back to not run too, because
    // its background has to come from the new images; step 0 stays finalized.
    const struct {
        const char* what;
        int master;
        QList<int> codes;
        QList<bool> neverRun;      // per step of the copy
        bool preProcessingNewFolder; // the background is made from the new images
    } cases[] = {
        {"PIV, default codes", 0, {}, {true, true}, true},
        {"PIV, pre-processing linked to the master's", 0, {folderLoop::link, folderLoop::changeFolder}, {false, true}, false},
        {"PIV, no folder changed", 0, {folderLoop::copy, folderLoop::copy}, {false, false}, false},
        {"stereo, default codes", 1, {}, {false, true, true, true}, true},
        {"stereo, folder changed at the disparity step", 1,
         {folderLoop::copy, folderLoop::copy, folderLoop::changeFolder, folderLoop::copy}, {false, true, true, true}, true},
    };
    // The two masters occupy indices 0 and 1, so the first copy lands at 2. `n` serves as the
    // copy's index and as its folder name, and grows by one per case.
    int n = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runLoop(w, {dir.filePath(QString::number(n))}, c.codes, c.master);
        ProcessView v(w.itemList(), 0, 0);
        ASSERT_EQ(v.count(), n + 1);
        const QString newFolder = myStandardPath(dir.filePath(QString::number(n)));
        for (int s = 0; s < c.neverRun.size(); ++s) {
            const ITEpar& step = v.item(n, s + 1);
            const int want = c.neverRun[s] ? RunState::notRun : RunState::finalized;
            EXPECT_EQ(step["flagRun"].toInt(), want) << "step " << s;
            EXPECT_EQ(step.procdata()["flagRun"].toInt(), want) << "step " << s;
            // What runs again reads the folder its background is made from.
            if (c.neverRun[s]) {
                const TABpar* in = newest(w, "Input", n, s);
                ASSERT_TRUE(in);
                EXPECT_EQ((*in)["path"].toText(), newFolder) << "step " << s;
            }
        }
        // No minimum images to show in the last step before the copy has its own.
        const int pre = c.master == 0 ? 0 : 1;
        const TABpar* preInput = newest(w, "Input", n, pre);
        ASSERT_TRUE(preInput);
        // Compares two truth values, so it also fails when a linked or plainly copied
        // pre-processing step has moved to the new folder.
        EXPECT_EQ((*preInput)["path"].toText() == newFolder, c.preProcessingNewFolder) << (*preInput)["path"].toText().toStdString();
        const TABpar* vis = newest(w, "Vis", n, int(c.neverRun.size()) - 1);
        ASSERT_TRUE(vis);
        // Checked only where pre-processing was reset; a copy that keeps the finalized background
        // may still show it.
        if (c.neverRun[pre]) {
            EXPECT_FALSE((*vis)["FlagMIN"].toBool());
        }
        ++n;
    }
}
