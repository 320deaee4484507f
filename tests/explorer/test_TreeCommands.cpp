// The commands of the process list and the bin: copy, paste, delete,
// restore, clean and rename through the bars and keys, the buttons they
// enable, the process file written and imported, and the file names that
// Save as proposes.

#include "ExplorerFixture.h"
#include "ModalTools.h"

#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessFile.h"
#include "explorer/TreeCommands.h"
#include "gui/addwidgets_ps.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives the explorer through its own bars and keys. The helpers work on project 0 and fetch the
// view or record anew at each call, so they see the store as it is after the last edit.
struct Panel {
    FakeMain main;
    Fluxa_Explorer* explorer = nullptr;
    explicit Panel(int processes = 0, int type = ProcessTypes::piv) {
        explorer = new Fluxa_Explorer(&main);
        explorer->setGui(&main);
        explorer->projectTree->setupLevels(12);
        main.resize(520, 1000);
        explorer->resize(520, 1000);
        main.show();
        // Creates the project that project() and view() reach as entry 0, so it has to come before
        // the first addProcess().
        explorer->projectActionBar->button("new")->click();
        for (int k = 0; k < processes; ++k)
            explorer->addProcess(type);
        // Starts the test from a saved project, so that modified() reports what the test itself
        // did and not this setup.
        saved(true);
        QApplication::processEvents();
    }
    ProcessTree* list() { return explorer->processTree; }
    ProcessTree* bin() { return explorer->binTree; }
    ActionButtonBar* bar(ProcessTree* t) { return t == bin() ? explorer->binActionBar : explorer->processActionBar; }
    ProcessView view(int tree = 0) { return ProcessView(explorer->store(), 0, tree); }
    QStringList names(int tree = 0) { return processNames(view(tree)); }
    // Returns a reference into the store, so writing through it changes the project itself.
    TABpar& project() { return explorer->store()[0][0].record(); }
    void saved(bool flag) { project()["FlagSaved"] = flag; }
    bool modified() { return !project()["FlagSaved"].toBool(); }
    void select(ProcessTree* t, const QList<int>& rows) {
        // The button toggles the bin, so it is clicked only while unchecked; a second click would
        // close the bin again.
        if (t == bin() && !explorer->binButton->isChecked()) explorer->binButton->click();
        t->clearSelection();
        QList<QTreeWidgetItem*> items;
        for (int r : rows)
            items << t->topLevelItem(r);
        // In Qt setting the current item also changes the selection, so this must come before the
        // full selection is set. With no rows the current item is not touched here.
        if (!items.isEmpty()) t->setCurrentItem(items.last());
        t->setSelectedQuickly(items, true);
        // The handler is called directly so that the current tree and the buttons match the new
        // selection before the next click.
        explorer->processTree_item_selection(t);
    }
    void click(ProcessTree* t, const char* key) { bar(t)->button(key)->click(); }
    QStringList faults() { return storecheck::faults(explorer->store(), 0); }
};

// Boxes left without an answer are confirmed with OK.
QStringList okBoxesDuring(const std::function<void()>& act, QStringList answers = {}) {
    return boxesDuring(act, std::move(answers), QStringLiteral("OK"));
}

// ---------------------------------------------------------------- commands

struct CommandCase {
    // One command with its start and its expected end. The name goes into the failure trace,
    // because the cases share the same expectations.
    const char* name;
    QList<int> selectList;
    QList<int> selectBin;
    // Runs in a new panel of three PIV processes after the rows of `selectList` are selected.
    std::function<void(Panel&)> act;
    QStringList answers;
    // Expected names from top to bottom after the command, for the list and then for the bin;
    // `asked` holds the texts of the boxes that must have appeared.
    QStringList list;
    QStringList bin;
    QStringList asked;
};

TEST(TreeCommands, EveryCommandDoesItsEditAndMarksTheProjectModified) {
    const QStringList three{"PIV process 1", "PIV process 2", "PIV process 3"};
    const QList<CommandCase> cases{
        {"copy, paste below", {0}, {}, [](Panel& w) {
             // Copies keep the name of their source, so two pastes of row 0 give "PIV process 1"
             // three times in a row.
             w.click(w.list(), "copy");
             w.click(w.list(), "paste_below");
             w.click(w.list(), "paste_below");
         }, {}, {"PIV process 1", "PIV process 1", "PIV process 1", "PIV process 2", "PIV process 3"}, {}, {}},
        {"copy two, paste above", {1, 2}, {}, [](Panel& w) {
             // The copied rows must outlast the change of selection. They go above row 0 in their
             // own order, which gives 2, 3, 1, 2, 3.
             w.click(w.list(), "copy");
             w.select(w.list(), {0});
             w.click(w.list(), "paste_above");
         }, {}, {"PIV process 2", "PIV process 3", "PIV process 1", "PIV process 2", "PIV process 3"}, {}, {}},
        {"copy in the list, paste in the bin", {2}, {}, [](Panel& w) {
             w.click(w.list(), "copy");
             // An empty selection still opens the bin and makes it the current tree, so a paste
             // works there without a target row.
             w.select(w.bin(), {});
             w.bin()->setFocus();
             QTest::keyClick(w.bin(), Qt::Key_V, Qt::ControlModifier);
         }, {}, three, {"PIV process 3"}, {}},
        {"delete by key", {0, 2}, {}, [](Panel& w) {
             // Deleting from the list moves rows to the bin and asks nothing, unlike deleting in
             // the bin, which is final.
             w.list()->setFocus();
             QTest::keyClick(w.list(), Qt::Key_Delete);
         }, {}, {"PIV process 2"}, {"PIV process 1", "PIV process 3"}, {}},
        {"clean the list", {}, {}, [](Panel& w) { w.click(w.list(), "clean"); }, {}, {}, three, {}},
        {"restore", {0, 1, 2}, {}, [](Panel& w) {
             // All three go to the bin first. Restoring its rows 0 and 2 must leave the middle one
             // behind and keep the order of the other two.
             w.click(w.list(), "delete");
             w.select(w.bin(), {0, 2});
             w.click(w.bin(), "restore");
         }, {}, {"PIV process 1", "PIV process 3"}, {"PIV process 2"}, {}},
        {"remove from the bin: yes", {0, 1}, {}, [](Panel& w) {
             w.click(w.list(), "delete");
             // The first delete has already marked the project, so the flag is set again; the
             // check after the case then depends on the removal from the bin alone.
             w.saved(true);
             w.select(w.bin(), {1});
             w.click(w.bin(), "delete");
         }, {"Yes"}, {"PIV process 3"}, {"PIV process 1"},
         {"Are you sure you want to remove the selected process? This operation is irreversible!"}},
        {"clean the bin: yes", {0, 1}, {}, [](Panel& w) {
             w.click(w.list(), "delete");
             w.saved(true);
             // Cleaning needs no selected row. The bin holds two processes here, so the question
             // uses the plural, whereas the case above removes one and uses the singular.
             w.select(w.bin(), {});
             w.click(w.bin(), "clean");
         }, {"Yes"}, {"PIV process 3"}, {},
         {"Are you sure you want to remove the selected processes? This operation is irreversible!"}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own panel, so no rows or marks carry over from the case before.
        Panel w(3);
        w.select(w.list(), c.selectList);
        const QStringList asked = okBoxesDuring([&] { c.act(w); }, c.answers);
        EXPECT_EQ(w.names(0), c.list);
        EXPECT_EQ(w.names(1), c.bin);
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(w.modified());
        EXPECT_TRUE(w.faults().isEmpty()) << w.faults().join("\n").toStdString();
        // The names come from the store, so comparing their number with the rows shows that the
        // tree was updated along with it.
        EXPECT_EQ(w.list()->topLevelItemCount(), w.names(0).size());
        EXPECT_EQ(w.bin()->topLevelItemCount(), w.names(1).size());
    }
}

TEST(TreeCommands, AnsweringNoInTheBinRemovesNothing) {
    Panel w(2);
    w.select(w.list(), {0, 1});
    w.click(w.list(), "delete");
    // Set after the delete, so the last check can tell that answering No leaves the project
    // unmarked.
    w.saved(true);
    w.select(w.bin(), {0, 1});
    const QStringList asked = okBoxesDuring([&] { w.click(w.bin(), "delete"); }, {"No"});
    EXPECT_EQ(asked, QStringList({"Are you sure you want to remove the selected processes? This operation is irreversible!"}));
    EXPECT_EQ(w.names(1), QStringList({"PIV process 1", "PIV process 2"}));
    EXPECT_FALSE(w.modified());
}

TEST(TreeCommands, DeletedGoToTheTopOfTheBinAndRestoredToTheEndOfTheList) {
    Panel w(5);
    // Rows 1, 2 and 4 leave "PIV process 1" and "PIV process 4" in the list. Restoring appends the
    // three in bin order, so the list ends as 1, 4, 2, 3, 5.
    w.select(w.list(), {1, 2, 4});
    w.click(w.list(), "delete");
    EXPECT_EQ(w.names(1), QStringList({"PIV process 2", "PIV process 3", "PIV process 5"}));
    EXPECT_TRUE(w.list()->selectedItems().isEmpty());
    EXPECT_EQ(w.list()->currentItem(), nullptr);
    w.select(w.bin(), {0, 1, 2});
    w.click(w.bin(), "restore");
    EXPECT_EQ(w.names(0), QStringList({"PIV process 1", "PIV process 4", "PIV process 2", "PIV process 3", "PIV process 5"}));
    // The last restored process becomes current at index 4, and the list becomes the current tree
    // although the command was given in the bin.
    EXPECT_EQ(w.list()->currentItem(), w.list()->topLevelItem(4));
    EXPECT_EQ(w.explorer->currentTree, w.list());
}

TEST(TreeCommands, PastedCopiesAreIndependentRecords) {
    Panel w(1);
    w.select(w.list(), {0});
    w.click(w.list(), "copy");
    w.click(w.list(), "paste_below");
    // Pasting twice from one copy is the point: if both rows shared the copied records, the rename
    // below would show in both.
    w.click(w.list(), "paste_below");
    ProcessView v = w.view();
    ASSERT_EQ(v.count(), 3);
    v.item(1, 0)["name"] = QStringLiteral("changed");
    EXPECT_EQ(v.item(2, 0)["name"].toText(), "PIV process 1");
    EXPECT_NE(&v.item(1, 2), &v.item(2, 2));
    EXPECT_TRUE(w.faults().isEmpty());
}

TEST(TreeCommands, ButtonsFollowTheTreeTheClipboardAndTheRun) {
    Panel w(2);
    w.select(w.list(), {0});
    ActionButtonBar* bar = w.bar(w.list());
    EXPECT_FALSE(bar->button("paste_below")->isEnabled()) << "nothing copied yet";
    EXPECT_TRUE(bar->button("process_loop")->isEnabled());
    // isHidden() reads the button's own state, whatever its parents do. Restore is hidden for the
    // list and shown for the bin.
    EXPECT_TRUE(bar->button("restore")->isHidden());
    w.click(w.list(), "copy");
    EXPECT_TRUE(bar->button("paste_below")->isEnabled());
    EXPECT_TRUE(bar->button("paste_above")->isEnabled());
    // The run state changes without a signal here; the selection that follows makes the buttons
    // read it again.
    w.main.run = RunControl::running;
    w.select(w.list(), {1});
    EXPECT_FALSE(bar->button("paste_below")->isEnabled()) << "no paste during a run";
    // Calls the command itself, past the disabled button. It must refuse on its own, returning no
    // rows and leaving two processes in the store.
    EXPECT_TRUE(w.list()->findChild<ProcessTreeCommands*>()->paste_above_below_action(false).isEmpty());
    EXPECT_EQ(w.view().count(), 2);
    w.main.run = RunControl::idle;
    w.click(w.list(), "delete");
    w.select(w.bin(), {0});
    ActionButtonBar* binBar = w.bar(w.bin());
    EXPECT_FALSE(binBar->button("restore")->isHidden());
    EXPECT_TRUE(binBar->button("restore")->isEnabled());
    EXPECT_FALSE(binBar->button("process_loop")->isEnabled());
    // The process was copied in the list, and the bin offers to paste it: both trees use the same
    // clipboard.
    EXPECT_TRUE(binBar->button("paste_below")->isEnabled());
    // A step row offers no process command.
    w.list()->setCurrentItem(w.list()->topLevelItem(0)->child(1));
    // setCurrentItem() is used instead of select(), which takes process rows only, so the handler
    // has to be called by hand. Import stays enabled because it needs no selected process.
    w.explorer->processTree_item_selection(w.list());
    EXPECT_FALSE(bar->button("copy")->isEnabled());
    EXPECT_TRUE(bar->button("import")->isEnabled());
}

TEST(TreeCommands, RenameKeepsTheTypedTextAlsoAfterEscape) {
    Panel w(2);
    w.select(w.list(), {1});
    w.saved(true);
    w.list()->setFocus();
    // The editor takes the place of the row's widget and starts with the whole name selected, so
    // typing replaces it.
    QTest::keyClick(w.list(), Qt::Key_F2);
    auto* edit = w.list()->findChild<CustomLineEdit*>("edit_process_name");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "PIV process 2");
    EXPECT_EQ(edit->selectedText(), "PIV process 2");
    edit->setText("run 07");
    // Escape closes the editor but does not discard the text, so the store must hold "run 07" and
    // the project counts as modified.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(w.names(), QStringList({"PIV process 1", "run 07"}));
    EXPECT_TRUE(w.modified());
    EXPECT_EQ(qobject_cast<CustomLineEdit*>(w.list()->itemWidget(w.list()->topLevelItem(1), 1)), nullptr);
    // A step row is not renamed.
    QTest::keyClick(w.list(), Qt::Key_Escape);
    w.list()->setCurrentItem(w.list()->topLevelItem(0)->child(1));
    w.explorer->processTree_item_selection(w.list());
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_F2);
    // Both rows are checked, since F2 on a step could wrongly open the editor of its parent or of
    // the row renamed before.
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(qobject_cast<CustomLineEdit*>(w.list()->itemWidget(w.list()->topLevelItem(r), 1)), nullptr);
}

TEST(TreeCommands, EscapeLeavesNothingSelectedAndReturnExpands) {
    Panel w(1);
    w.select(w.list(), {0});
    w.list()->setFocus();
    // Collapsing comes first because new rows start expanded; otherwise the plain Return would
    // have nothing to change.
    QTest::keyClick(w.list(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(w.list()->topLevelItem(0)->isExpanded());
    QTest::keyClick(w.list(), Qt::Key_Return);
    EXPECT_TRUE(w.list()->topLevelItem(0)->isExpanded());
    QTest::keyClick(w.list(), Qt::Key_Escape);
    EXPECT_EQ(w.list()->currentItem(), nullptr);
    EXPECT_TRUE(w.list()->selectedItems().isEmpty());
    // The explorer keeps the selected process in its own record too, and it must be null once
    // nothing is selected.
    EXPECT_TRUE(w.explorer->TRE()["process"].isNull());
}

TEST(TreeCommands, ThousandsOfDeletionsRebuildTheTreesFromTheStore) {
    Panel w;
    {
        // Writes the processes straight into the store and builds the rows with a single call,
        // which avoids 1001 separate additions through the explorer. The names m0 to m1000 let
        // both ends of the order be checked later.
        ProcessView v = w.view();
        for (int k = 0; k < 1001; ++k)
            v.createProcess(ProcessTypes::min, k, QStringLiteral("m%1").arg(k));
        w.list()->showProcesses();
        w.select(w.list(), {});
    }
    // The event loop runs between a user's clicks. Without it the events of
    // thousands of new row widgets pile up, and Qt scans that pile for every
    // widget it deletes: quadratic, and most of this test's time.
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    w.click(w.list(), "clean");
    // Read before the events are processed, so the time covers the click alone.
    const qint64 deleteMs = clock.elapsed();
    QApplication::processEvents();
    EXPECT_EQ(w.list()->topLevelItemCount(), 0);
    EXPECT_EQ(w.bin()->topLevelItemCount(), 1001);
    ASSERT_EQ(w.names(1).size(), 1001);
    EXPECT_EQ(w.names(1).first(), "m0");
    EXPECT_EQ(w.names(1).last(), "m1000");
    EXPECT_TRUE(w.faults().isEmpty());
    // Selecting one row through the helper opens the bin and makes it the current tree;
    // selectAll() then extends the selection to the other processes.
    w.select(w.bin(), {0});
    w.bin()->selectAll();
    w.click(w.bin(), "restore");
    QApplication::processEvents();
    EXPECT_EQ(w.list()->topLevelItemCount(), 1001);
    EXPECT_EQ(w.bin()->topLevelItemCount(), 0);
    EXPECT_TRUE(w.faults().isEmpty());
    // Not a timing test: a guard against the row-by-row path, which takes minutes.
    EXPECT_LT(deleteMs, 60000);
}

// ---------------------------------------------------------------- process files

TEST(ProcessFile, SaveThenImportGivesTheSameProcessUnlinkedAtTheEnd) {
    QTemporaryDir dir;
    Panel w(3);
    ProcessView v = w.view();
    // Output history of process 2, step 2, version 0.
    v.tabLevel(3)[1][1][0].record()["tip"] = QStringLiteral("marked");
    // The links form a chain: process 2 follows process 1, which follows process 0. The saved
    // process is thus both slave and master, and the import has to clear its link as well as its
    // dependencies.
    setLinks(w.explorer->store(), v.item(1, 2)["ind"], v.item(0, 2)["ind"]);
    setLinks(w.explorer->store(), v.item(2, 2)["ind"], v.item(1, 2)["ind"]);
    const QString file = dir.filePath("p.fluxa_piv");
    saveProcessFile(v, 1, file);

    w.select(w.bin(), {});
    // The hook is static and captures locals by reference. It replaces the real dialog, which
    // would block the test, and is reset at the end so that no later test calls into a finished
    // one.
    ProcessTreeCommands::openFileDialog = [&](QWidget*, const QString& title, const QString&, const QString& filter) {
        EXPECT_EQ(title, "Select a Fluxa process file");
        EXPECT_EQ(filter, "*.fluxa_min *.fluxa_piv *.fluxa_cal *.fluxa_spiv");
        return file;
    };
    w.saved(true);
    EXPECT_TRUE(okBoxesDuring([&] { w.click(w.bin(), "import"); }).isEmpty());
    ProcessView bin = w.view(1);
    ASSERT_EQ(bin.count(), 1);
    EXPECT_EQ(bin.item(0, 0)["name"].toText(), "PIV process 2");
    // The mark was written under process index 1 and is read under index 0, so the output history
    // must have moved with the process.
    EXPECT_EQ(bin.tabLevel(3)[0][1][0].record()["tip"].toText(), "marked");
    for (int k = 0; k < 3; ++k) {
        const ITEpar& item = bin.item(0, k);
        // `ind` must name the new place: tree 1, the bin, and process 0 in it, instead of the
        // position stored in the file.
        EXPECT_EQ(item["ind"].list()[1].toInt(), 1);
        EXPECT_EQ(item["ind"].list()[2].toInt(), 0);
        EXPECT_EQ(item["link"], Value(Value::List{}));
        EXPECT_EQ(item["dependencies"], Value(Value::List{}));
        EXPECT_EQ(item.procdata()["link"], Value(Value::List{}));
        // Equal to the saved step apart from what the import rewrites.
        EXPECT_TRUE(item.isEqualTo(v.item(1, k), {"ind", "link", "dependencies", "procdata", "label", "warningMessage",
                                                  "OptionDone", "ncam", "progress"}));
    }
    // Walks each tab level of the imported process by step and version. A version entry need not
    // be a record, and some records have no link, so both are tested before reading.
    for (int k = 0; k < bin.tabCount(); ++k)
        for (const Value& slot : bin.tabLevel(k)[0].list())
            for (const Value& version : slot.list())
                if (version.isRecord()) {
                    if (version.record().find("link")) { EXPECT_EQ(version.record()["link"], Value(Value::List{})); }
                    EXPECT_EQ(version.record()["ind"].list()[1].toInt(), 1);
                }
    EXPECT_EQ(w.bin()->currentItem(), w.bin()->topLevelItem(0));
    EXPECT_TRUE(w.faults().isEmpty()) << w.faults().join("\n").toStdString();
    ProcessTreeCommands::openFileDialog = nullptr;
}

TEST(ProcessFile, FilesThatAreNoProcessAreRefusedWithAMessage) {
    QTemporaryDir dir;
    Panel w(1);
    ProcessView v = w.view();
    // The broken lists start as copies of this valid one, so each refusal comes from the one thing
    // changed.
    const Value good = processFileList(v, 0);

    Value shortList = good;
    shortList.list().resize(5);
    Value wrongClass = good;
    // The list keeps its full length, so the import gets past the count and has to notice the
    // class of the records.
    wrongClass.list()[4] = wrongClass.list()[2]; // Output history where Input records belong
    Value project = Value::listOf({Value::listOf({Value(TREpar())})});
    const struct {
        const char* name;
        Value list;
        const char* message;
    } cases[]{
        {"short", shortList, "it holds 5 of the 13 entries of a process file"},
        {"wrong class", wrongClass, "records where OUTpar records belong"},
        {"no process item", project, "entries of a process file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name) + ".fluxa_piv");
        saveList(c.list, file);
        // An optional separates "nothing imported" from row 0, which is a valid result; the check
        // below passes only when it is empty.
        std::optional<int> row;
        const QStringList texts = okBoxesDuring([&] { row = w.list()->findChild<ProcessTreeCommands*>()->importProcessFile(file); });
        EXPECT_FALSE(row);
        // Stops before `texts[0]` is read if no box appeared.
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].contains(QString::fromLatin1(c.message))) << texts[0].toStdString();
        // A refused file must leave the list as it was, with the one process made by the panel.
        EXPECT_EQ(w.view().count(), 1);
    }
    const QString unreadable = dir.filePath("junk.fluxa_piv");
    QFile f(unreadable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not json");
    // Closing writes the buffered bytes out before the import opens the same file.
    f.close();
    const QStringList texts = okBoxesDuring([&] { w.list()->findChild<ProcessTreeCommands*>()->importProcessFile(unreadable); });
    ASSERT_EQ(texts.size(), 1);
    // The box says why.
    EXPECT_TRUE(texts[0].startsWith("Error with loading the file: " + unreadable + "\n")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("is not a record list")) << texts[0].toStdString();
}

TEST(ProcessFile, AnAccumulatorFileLeadsToTheProcessFileBesideIt) {
    QTemporaryDir dir;
    Panel w(1);
    ProcessView v = w.view();
    // The process file and its data file differ by "_data" before the extension, and that is how
    // one is found from the other.
    saveProcessFile(v, 0, dir.filePath("out_run.fluxa_piv"));
    const QString data = dir.filePath("out_run_data.fluxa_piv");
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This content is no process list, so the import can succeed only by loading the file beside
    // it.
    f.write("{}");
    f.close();
    auto* commands = w.list()->findChild<ProcessTreeCommands*>();
    ASSERT_NE(commands, nullptr);
    // The process is added below the existing one, so the returned row is 1, and no box appears.
    EXPECT_TRUE(okBoxesDuring([&] { EXPECT_EQ(commands->importProcessFile(data), 1); }).isEmpty());
    const QString orphan = dir.filePath("gone_data.fluxa_piv");
    // The copy is named "gone_data" and there is no "gone.fluxa_piv" next to it, so the user is
    // told and no row is returned.
    QFile::copy(data, orphan);
    const QStringList texts = okBoxesDuring([&] { EXPECT_FALSE(commands->importProcessFile(orphan)); });
    EXPECT_EQ(texts, QStringList({"It was not possible to determine which process the selected data file belongs "
                                  "to.\nPlease, try again by loading the process output file directly."}));
    // One process from the panel and one import; the failed attempt added nothing.
    EXPECT_EQ(w.view().count(), 2);
}

TEST(ProcessFile, ProposedNamesStayFileNames) {
    // Spaces, separators and characters that file systems reserve become one underscore each, so
    // the six in a row in the fourth name give six underscores. Dots and brackets stay, but an
    // empty name and ".." cannot name a file and become "_".
    const struct {
        const char* name;
        const char* stem;
    } cases[]{
        {"PIV process 1", "PIV_process_1"},
        {"PIV process 1 (.../run_07/)", "PIV_process_1_(..._run_07_)"},
        {"..", "_"},
        {"a\\b:c*?\"<>|d", "a_b_c______d"},
        {"", "_"},
        {"..x", "..x"},
    };
    for (const auto& c : cases) {
        const QString stem = processFileStem(QString::fromUtf8(c.name));
        EXPECT_EQ(stem, QString::fromUtf8(c.stem)) << c.name;
        EXPECT_FALSE(stem.contains('/'));
        // Joining the stem to a folder must give an entry directly in that folder. The folder need
        // not exist, as the path is worked out from the text.
        QDir folder(QStringLiteral("/tmp/chosen"));
        EXPECT_EQ(QFileInfo(folder.filePath(stem)).absolutePath(), folder.absolutePath()) << c.name;
    }
    // Repeated slashes are reduced to one, and the extension is added only if the name lacks it.
    EXPECT_EQ(processFileTarget("/a//b/run.fluxa_piv", ".fluxa_piv"), "/a/b/run.fluxa_piv");
    EXPECT_EQ(processFileTarget("/a/b/run", ".fluxa_piv"), "/a/b/run.fluxa_piv");
    EXPECT_EQ(processFileOfDataFile("/x/out_data.fluxa_piv"), "/x/out.fluxa_piv");
    // A name without "_data" gives an empty string, which tells the caller that this is no data
    // file.
    EXPECT_EQ(processFileOfDataFile("/x/out.fluxa_piv"), "");
}

TEST(ProcessFile, SaveAsProposesTheProcessNameInTheProjectFolder) {
    QTemporaryDir dir;
    Panel w(1);
    // The proposed folder is expected to be that of the project file, so the project needs an
    // output name before the command runs.
    w.project()["outName"] = dir.filePath("project.fluxa_proj");
    w.explorer->TRE()["outName"] = dir.filePath("project.fluxa_proj");
    ProcessView v = w.view();
    // The slashes in this name would be read as subfolders if it were used as a path unchanged.
    v.item(0, 0)["name"] = QStringLiteral("PIV process 1 (.../run_07/)");
    w.select(w.list(), {0});
    QString proposed;
    ProcessTreeCommands::saveFileDialog = [&](QWidget*, const QString& title, const QString& start, const QString& filter) {
        EXPECT_EQ(title, "Select location and name of the process file to save");
        EXPECT_EQ(filter, "*.fluxa_piv");
        proposed = start;
        // Returns a name that already has the extension, to show that saving does not add a second
        // one.
        return start + ".fluxa_piv";
    };
    // Cleared of earlier marks, the project lets the last check show that writing a process file
    // is no edit.
    w.saved(true);
    w.click(w.list(), "saveas");
    // The proposal carries no extension; that comes from the dialog or from the command.
    EXPECT_EQ(proposed, QDir(dir.path()).filePath("PIV_process_1_(..._run_07_)"));
    EXPECT_TRUE(QFileInfo::exists(proposed + ".fluxa_piv"));
    EXPECT_FALSE(QFileInfo::exists(proposed + ".fluxa_piv.fluxa_piv"));
    EXPECT_FALSE(w.modified()) << "saving a process changes no saved state";
    // The hook refers to the local `proposed`, so it must not outlive the test.
    ProcessTreeCommands::saveFileDialog = nullptr;
}

} // namespace
