// Calibration list tab: readiness text, camera count, import, rescan, copy,
// cut, paste, clean, context menu, and the file list itself.

#include "calibration/Calibration_Tab.h"
#include "calibration/CalibrationTree.h"

#include "core/procTools.h"
#include "tests/calibration/CalibrationTestTools.h"
#include "tests/gui/TabBindingAudit.h"

#include <QAccessible>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

#include <gmock/gmock.h>

namespace {

QStringList paths(const Value& list) { return list.toTextList(); }

// Opens version 0 of a calibration step in a real tab and drives it the way a user would: a test
// sets a widget or a row selection, then runs the callback registered under the widget's name.
// Results are read in two places, the step's record (calList, calEx, OptionDone, warningMessage)
// and the rows of the tree, because the two have to stay in step after each edit.
class CalibrationTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before the step is opened, because the paste buttons are enabled according to
        // the clipboard. Contents left in it would change the button states that tests expect at
        // the start.
        clearClipboard();
        openStep(tab, 0, ProcessTypes::cal, StepTypes::cal);
    }
    void TearDown() override { clearClipboard(); }
    void clearClipboard() { tab.calTree()->clipboard().clear(); }
    void setCameras(int n) {
        // This only puts the number in the widget; the callback run by the next call carries it
        // into the record and adjusts the list.
        child<QSpinBox>(tab, "spin_ncam")->setValue(n);
        edit(tab, "spin_ncam");
    }
    void importFiles(const QStringList& files) {
        // Replaces the file dialog with a fixed answer, so no modal window opens. The list is
        // captured by value, since the tab keeps the function after this method returns.
        tab.askCalibrationFiles = [files] { return files; };
        edit(tab, "button_import");
    }
    bool enabled(const char* name) { return child<QToolButton>(tab, name)->isEnabled(); }
    // Reads the full path from the second element of the data stored on column 0. The visible text
    // is a label of name and folder, so it cannot be compared with the record directly.
    QStringList rowsShown() {
        QStringList out;
        for (int r = 0; r < tab.calTree()->topLevelItemCount(); ++r)
            out << tab.calTree()->topLevelItem(r)->data(0, Qt::UserRole).toList().value(1).toString();
        return out;
    }
    // Rows count from zero here, while the number shown in the first column starts at one.
    void selectRows(const QList<int>& rows) {
        QList<QTreeWidgetItem*> items;
        for (int r : rows)
            items << tab.calTree()->topLevelItem(r);
        tab.calTree()->setSelectedQuickly(items, true);
    }

    Calibration_Tab tab;
    CalFiles files;
};

TEST_F(CalibrationTabTest, FormAndBinding) {
    EXPECT_EQ(tab.TABname(), "Calibration");
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
    EXPECT_EQ(child<QSpinBox>(tab, "spin_ncam")->maximum(), 99);
    EXPECT_EQ(tab.calTree()->headerItem()->text(0), "#");
    EXPECT_EQ(tab.calTree()->headerItem()->text(1), "filename");
}

TEST_F(CalibrationTabTest, NewCalibrationStepIsNotReadyAndOnlyImports) {
    EXPECT_EQ(tab.cal()["OptionDone"].toInt(), 0);
    EXPECT_EQ(tab.cal()["warningMessage"].toText(),
              "Number of calibration files (0) lower than number of cameras specified (1)!");
    EXPECT_TRUE(enabled("button_import"));
    for (const char* b : {"button_scan_list", "button_clean", "button_copy", "button_cut", "button_paste_below",
                          "button_paste_above"})
        EXPECT_FALSE(enabled(b)) << b;
    EXPECT_TRUE(child<QSpinBox>(tab, "spin_ncam")->isEnabled());
}

TEST(CalibrationReadiness, TextByListAndCameras) {
    struct Case {
        int ncam;
        QList<bool> present;
        int done;
        QString text;
    };
    // With two problems, each line of the text gets a "*" bullet; a single problem is shown plain.
    // In the first case one file is listed for two cameras, and "1 out of 2" counts against the
    // cameras, not the length of the list. In the last case, with more files than cameras, the
    // step is not ready but has no text.
    const std::vector<Case> cases = {
        {2, {false}, 0,
         "*  Number of calibration files (1) lower than number of cameras specified (2)!\n*  1 out of 2 calibration "
         "files missing!"},
        {2, {true, true}, 1, "Calibration files correctly identified!"},
        {2, {true, false}, 0, "1 out of 2 calibration files missing!"},
        {3, {true}, 0, "Number of calibration files (1) lower than number of cameras specified (3)!"},
        {1, {true, true}, 0, ""},
    };
    for (const Case& c : cases) {
        CALpar rec(ProcStep{ProcessTypes::cal, StepTypes::cal});
        rec["ncam"] = c.ncam;
        Value::List names, flags;
        for (bool p : c.present) {
            // The same path is used for present and missing entries, so the outcome can only come
            // from the flags in calEx and not from a look at the disk.
            names.push_back(QStringLiteral("/x/a.cal"));
            flags.push_back(p);
        }
        rec["calList"] = Value(names);
        rec["calEx"] = Value(flags);
        Calibration_Tab tab;
        tab.TABpar().copyfrom(&rec);
        tab.checkCALpar();
        tab.setCALwarn();
        EXPECT_EQ(tab.cal()["OptionDone"].toInt(), c.done) << c.text.toStdString();
        EXPECT_EQ(tab.cal()["warningMessage"].toText(), c.text);
    }
}

TEST(CalibrationStereo, TwoCamerasFixed) {
    Calibration_Tab tab;
    openStep(tab, 0, ProcessTypes::spiv, StepTypes::cal);
    // Three cameras and the camera flag are put in on purpose: loading the step must bring them
    // back to two and off, and the tree has to receive the same count.
    tab.cal()["ncam"] = 3;
    tab.cal()["FlagCam"] = true;
    tab.setTABpar(true, false);
    EXPECT_EQ(tab.cal()["ncam"].toInt(), 2);
    EXPECT_FALSE(tab.cal()["FlagCam"].toBool());
    EXPECT_FALSE(child<QSpinBox>(tab, "spin_ncam")->isEnabled());
    EXPECT_EQ(tab.calTree()->ncam, 2);
}

TEST_F(CalibrationTabTest, TwoExistingFilesMakeTheStepReady) {
    setCameras(2);
    importFiles({files.make("a.cal"), files.make("b.cal")});
    EXPECT_EQ(tab.cal()["OptionDone"].toInt(), 1);
    EXPECT_EQ(tab.cal()["warningMessage"].toText(), "Calibration files correctly identified!");
    // Import is disabled once the list holds as many files as there are cameras, while re-scan and
    // clean need only a list that is not empty.
    EXPECT_FALSE(enabled("button_import"));
    EXPECT_TRUE(enabled("button_scan_list"));
    EXPECT_TRUE(enabled("button_clean"));
    EXPECT_FALSE(enabled("button_paste_below"));
}

TEST_F(CalibrationTabTest, ImportBeyondTheCameraCountKeepsTheFirstInDialogOrder) {
    setCameras(2);
    // The names are out of alphabetical order, so keeping c and a shows that the list is cut in
    // the order the dialog gave, without sorting.
    const QStringList three = {files.make("c.cal"), files.make("a.cal"), files.make("b.cal")};
    tab.askCalibrationFiles = [three] { return three; };
    const QString warning = editExpectingWarning(tab, "button_import");
    EXPECT_EQ(warning, "A number of files exceeding the specified number of cameras has been selected!\n"
                       "Only the first 2 files will be retained in the list.");
    EXPECT_EQ(paths(tab.cal()["calList"]), three.mid(0, 2));
    EXPECT_EQ(rowsShown(), three.mid(0, 2));
}

TEST_F(CalibrationTabTest, LoweringTheCameraCountDropsTheLastFile) {
    setCameras(2);
    importFiles({files.make("a.cal"), files.make("b.cal")});
    // The value is set directly and not through setCameras, because the callback now raises a
    // modal warning that has to be caught and closed while it runs.
    child<QSpinBox>(tab, "spin_ncam")->setValue(1);
    EXPECT_EQ(editExpectingWarning(tab, "spin_ncam"),
              "A number of files exceeding the specified number of cameras has been selected!\n"
              "Only the first 1 files will be retained in the list.");
    EXPECT_EQ(paths(tab.cal()["calList"]), QStringList{files.path() + "/a.cal"});
    EXPECT_EQ(tab.calTree()->topLevelItemCount(), 1);
    // One file is left for one camera, so the step is ready again after the cut.
    EXPECT_EQ(tab.cal()["OptionDone"].toInt(), 1);
}

TEST_F(CalibrationTabTest, MissingFileAndRescan) {
    setCameras(2);
    const QString gone = files.missing("gone.cal");
    importFiles({files.make("a.cal"), gone});
    // A missing file is still listed, with false at its position: calEx runs parallel to calList,
    // and both have to be changed together.
    EXPECT_EQ(tab.cal()["calEx"], Value::listOf({true, false}));
    QTreeWidgetItem* row = tab.calTree()->topLevelItem(1);
    EXPECT_EQ(row->toolTip(0), "File missing");
    EXPECT_FALSE(row->icon(0).isNull());
    EXPECT_EQ(tab.cal()["warningMessage"].toText(), "1 out of 2 calibration files missing!");
    // the file appears: the list says so only after a re-scan
    files.make("gone.cal");
    EXPECT_EQ(tab.cal()["OptionDone"].toInt(), 0);
    edit(tab, "button_scan_list");
    EXPECT_EQ(tab.cal()["calEx"], Value::listOf({true, true}));
    EXPECT_EQ(tab.cal()["OptionDone"].toInt(), 1);
}

TEST_F(CalibrationTabTest, CopyPastesAgainAndAgainCutOnce) {
    // Five cameras leave room for the pastes; a list that reached the camera count would be cut
    // short.
    setCameras(5);
    const QString a = files.make("a.cal"), b = files.make("b.cal");
    importFiles({a, b});
    selectRows({0});
    edit(tab, "button_copy");
    EXPECT_TRUE(enabled("button_paste_below"));
    selectRows({1});
    edit(tab, "button_paste_below");
    selectRows({2});
    // The clipboard survives pasting a copy. From a, b the first paste below row 1 gives a, b, a,
    // and the second below row 2 gives a, b, a, a.
    edit(tab, "button_paste_below");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{a, b, a, a}));
    EXPECT_EQ(rowsShown(), (QStringList{a, b, a, a}));
    EXPECT_EQ(tab.calTree()->topLevelItem(3)->text(0), "4");

    selectRows({1});
    edit(tab, "button_cut");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{a, a, a}));
    selectRows({0});
    // Cutting row 1 took b out and left a, a, a, so pasting above row 0 puts b in front.
    edit(tab, "button_paste_above");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{b, a, a, a}));
    EXPECT_EQ(rowsShown(), (QStringList{b, a, a, a}));
    EXPECT_FALSE(enabled("button_paste_above")) << "a pasted cut empties the clipboard";
    EXPECT_EQ(tab.cal()["calEx"], Value::listOf({true, true, true, true}));
}

TEST_F(CalibrationTabTest, PastePositionsBySelection) {
    setCameras(9);
    const QString a = files.make("a.cal"), b = files.make("b.cal"), c = files.make("c.cal"), d = files.make("d.cal"),
                  x = files.make("x.cal");
    importFiles({x});
    selectRows({0});
    // Cutting the only row loads the clipboard with x and empties the list, so the next import
    // starts from nothing.
    edit(tab, "button_cut");
    importFiles({a, b, c, d});
    ASSERT_EQ(paths(tab.cal()["calList"]), (QStringList{a, b, c, d}));
    // paste below rows 1 and 2 goes after row 2 (rows 2 and 3 in the list's numbering)
    selectRows({1, 2});
    edit(tab, "button_paste_below");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{a, b, c, x, d}));
    // a copy pasted above rows 1 and 2 goes before row 1
    selectRows({3});
    edit(tab, "button_copy");
    selectRows({1, 2});
    edit(tab, "button_paste_above");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{a, x, b, c, x, d}));
    // without a selection: at the end below, at the top above
    tab.calTree()->clearSelection();
    edit(tab, "button_paste_below");
    // Cleared a second time so that a selection left by the previous paste cannot decide where
    // this one goes.
    tab.calTree()->clearSelection();
    edit(tab, "button_paste_above");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{x, a, x, b, c, x, d, x}));
    EXPECT_EQ(rowsShown(), paths(tab.cal()["calList"]));
}

TEST_F(CalibrationTabTest, PasteIntoAnEmptyListAndClean) {
    setCameras(3);
    const QString a = files.make("a.cal"), b = files.make("b.cal");
    importFiles({a, b});
    selectRows({0, 1});
    edit(tab, "button_copy");
    // Copying two rows and then emptying the list leaves the clipboard as the only source, so the
    // paste below shows that both rows come back in their order.
    edit(tab, "button_clean");
    EXPECT_EQ(tab.calTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(tab.cal()["calList"].list().empty());
    EXPECT_TRUE(enabled("button_paste_above")) << "clean leaves the clipboard";
    edit(tab, "button_paste_above");
    EXPECT_EQ(paths(tab.cal()["calList"]), (QStringList{a, b}));
}

TEST_F(CalibrationTabTest, UndoRebuildsTheListFromTheVersion) {
    setCameras(2);
    const QString a = files.make("a.cal"), b = files.make("b.cal");
    importFiles({a});
    importFiles({b});
    ASSERT_EQ(rowsShown(), (QStringList{a, b}));
    // Each import made its own version of the step, so one step back removes just b. The tree is
    // rebuilt from the restored record, and its first row is selected.
    tab.button_back_action();
    EXPECT_EQ(rowsShown(), QStringList{a});
    EXPECT_EQ(paths(tab.cal()["calList"]), QStringList{a});
    EXPECT_TRUE(tab.calTree()->topLevelItem(0)->isSelected());
}

TEST_F(CalibrationTabTest, MivraButtonFollowsTheFlagAndHidesAfterARun) {
    auto* button = child<QToolButton>(tab, "button_Mivra");
    button->setChecked(true);
    edit(tab, "button_Mivra");
    EXPECT_TRUE(tab.cal()["FlagMivra"].toBool());
    // The tab is not shown here, so isVisible would be false in any case; isHidden tells whether
    // the button itself was hidden.
    EXPECT_FALSE(button->isHidden());
    // The record is changed directly, so the tab has to be loaded again before the button reacts.
    tab.cal()["flagRun"] = 1;
    tab.setTABpar(true, false);
    EXPECT_TRUE(button->isHidden());
}

TEST_F(CalibrationTabTest, MivraButtonTellsAScreenReaderWhatItDoes) {
    auto* button = child<QToolButton>(tab, "button_Mivra");
    ASSERT_TRUE(button->text().isEmpty()) << "a logo without text";
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a);
    // The button has an icon and no text, so its accessible name must be supplied separately for a
    // screen reader to announce it.
    EXPECT_EQ(a->text(QAccessible::Name), "Open/Close Mivra, the calibration tool");
    EXPECT_TRUE(a->state().checkable);
}

TEST_F(CalibrationTabTest, ContextMenuOffersOnlyEnabledButtons) {
    tab.show();
    // The caller owns the menu that is built. It reflects the buttons at the time of the call, so
    // it has to be built anew after the state changes.
    std::unique_ptr<QMenu> menu(tab.buildContextMenu());
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    // A single entry also means that no separator is left over from groups whose buttons are all
    // disabled.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_THAT(texts.first().toStdString(), ::testing::StartsWith("Import calibration files"));

    setCameras(3);
    importFiles({files.make("a.cal")});
    selectRows({0});
    edit(tab, "button_copy");
    menu.reset(tab.buildContextMenu());
    texts.clear();
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->data().toString());
    // The entries are compared by the object name kept in each action's data. Separators divide
    // list, clipboard and clean actions, and import is still offered because one of three places
    // is filled.
    EXPECT_EQ(texts, (QStringList{"button_scan_list", "button_import", "|", "button_copy", "button_cut",
                                  "button_paste_below", "button_paste_above", "|", "button_clean"}));
}

// ---------------------------------------------------------------- the list

TEST(CalibrationTreeTest, ImportKeepsSelectionAndMarksMissing) {
    CalFiles files;
    CalibrationTree tree;
    const QString a = files.make("a.cal");
    tree.importLists({a});
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    tree.setSelectedQuickly({tree.topLevelItem(0)}, true);
    // Import appends: the path already listed gets a second row, and the row selected before stays
    // the only selected one of the two that share it.
    tree.importLists({a, files.missing("m.cal")});
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_TRUE(tree.topLevelItem(0)->isSelected());
    EXPECT_FALSE(tree.topLevelItem(1)->isSelected());
    EXPECT_EQ(tree.topLevelItem(1)->text(1), tree.topLevelItem(0)->text(1)) << "a repeated path is listed again";
    EXPECT_EQ(tree.topLevelItem(2)->toolTip(0), "File missing");
    EXPECT_EQ(tree.calEx(), Value::listOf({true, true, false}));
    EXPECT_EQ(tree.topLevelItem(0)->text(1), "a.cal (" + files.path() + ")");
    // A name without a folder keeps the brackets and leaves them empty.
    EXPECT_EQ(CalibrationTree::rowLabel("a.cal"), "a.cal ()");
}

TEST(CalibrationTreeTest, SetListsDropsTrailingEmptyPathsAndSelectsTheFirstRow) {
    CalFiles files;
    CalibrationTree tree;
    const QString a = files.make("a.cal");
    // The two empty paths at the end are dropped, but the one in the middle stays, since removing
    // it would move the next file to another camera. The flags go in as true throughout and are
    // worked out again, so the empty path turns false and its row is listed in warns.
    tree.bindLists(Value::listOf({a, "", a, "", ""}), Value::listOf({true, true, true, true, true}));
    tree.setLists();
    EXPECT_EQ(tree.calList(), Value::listOf({a, "", a}));
    EXPECT_EQ(tree.calEx(), Value::listOf({true, false, true}));
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.warns, QList<int>{1});
    EXPECT_EQ(tree.selectedItems().size(), 1);
    EXPECT_TRUE(tree.topLevelItem(0)->isSelected());

    // With no rows there is nothing to select, so picking the first row has to be skipped for an
    // empty list.
    tree.bindLists(Value(Value::List{}), Value(Value::List{}));
    tree.setLists();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.selectedItems().isEmpty());
}

} // namespace
