// The image-list panel: control rules, the key table with the focus inside
// and outside the tree, the context menu, editing mode with confirm and
// discard, and list files.

#include "Input_TreeTestTools.h"

#include "../ModalTools.h"
#include "core/RecordSchema.h"
#include "core/TabTools.h"
#include "gui/addwidgets_ps.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tabs/input/Input_Tab_tools_listfile.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A panel whose file dialogs answer with prepared names.
class Panel : public ImageTreeWidget {
public:
    // The window is shown and activated at once: isVisible() of a button is false while its window
    // is hidden, and key clicks and focus changes need an active window to reach the tree.
    Panel() {
        resize(640, 420);
        ShowActive();
    }
    // The qualified QWidget::show() is needed, since the show() with lists declared below hides
    // the inherited one in this class. A window that does not become active is recorded as a
    // failure, but the test goes on.
    void ShowActive() {
        QWidget::show();
        activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }
    // Hands the lists to the panel and waits until the pair list has finished its batches, so that
    // the caller can read rows and button states at once. The ASSERT leaves just this helper:
    // after a timeout the calling test still runs on, with a failure recorded.
    void show(const Value& imList, const Value& imEx, const QString& path = QString()) {
        setLists(path, imList, imEx);
        ASSERT_TRUE(waitIdle(*pairList()));
    }
    // Two cameras of three pairs shown, and one column (camera, frame)
    // opened for editing.
    void editColumnOfTwoCameras(const QString& path, int cam, int frame) {
        // The spins are set before the click because editing opens the column they point to. The
        // columns count through the frames of one camera and then the next, so camera 2, frame 1
        // is column 2 * (2 - 1) + 1 = 3.
        show(nameLists(2, 3), flagLists(2, 3), path);
        spin_cam->setValue(cam);
        spin_frame->setValue(frame);
        button("edit_list")->click();
        waitShown();
    }
    // imTree is the tree on show: the pair list normally, and the single column while editing. A
    // test that enters editing mode must therefore call this again before it sends keys.
    void focusTree() {
        imTree->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    bool visible(const char* key) const { return button(QString::fromLatin1(key))->isVisible(); }
    bool enabled(const char* key) const { return button(QString::fromLatin1(key))->isEnabled(); }
    // Waits for the tree on show, which in editing mode is not the one that show() waits for.
    void waitShown() { ASSERT_TRUE(waitIdle(*imTree)); }

    QString openFile;
    QString saveFile;
    QStringList openFiles;

protected:
    // The panel gets its file names through these virtual methods. Answering from a member keeps a
    // real dialog from opening and blocking the test; a member left unset answers with an empty
    // name or list.
    QString askOpenFile(const QString&, const QString&) override { return openFile; }
    QString askSaveFile(const QString&, const QString&, const QString&) override { return saveFile; }
    QStringList askOpenFiles(const QString&, const QString&, const QString&) override { return openFiles; }
};

// Closes the next warning box and keeps its text; with FLUXA_GRAB_DIR set,
// and a `grab` name, its picture is saved there as grab.png.
QString* catchWarning(const QString& grab = {}) {
    // The text lives on the heap because the callback fills it after this function has returned.
    // Call this before the action that opens the box, as the box blocks that action until it is
    // closed. The caller owns the string; it stays empty if no message box came.
    auto* text = new QString;
    whenModal([text, grab](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box)) *text = message->text();
        if (!grab.isEmpty() && qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
            box->grab().save(qEnvironmentVariable("FLUXA_GRAB_DIR") + "/" + grab + ".png");
        // Ending the dialog here leaves its event loop, which lets the action under test return.
        if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->done(0);
    });
    return text;
}

} // namespace

// ================================================================ control rules

TEST(InputPanel, ControlRulesForZeroAndOnePairAndOneCamera) {
    // One panel goes through zero, one and 1500 pairs, so each step also checks that the rules of
    // the lists before it are taken back.
    Panel p;
    p.show(nameLists(1, 0), flagLists(1, 0));
    EXPECT_FALSE(p.visible("up"));
    EXPECT_FALSE(p.visible("down"));
    EXPECT_FALSE(p.enabled("write_list"));
    EXPECT_FALSE(p.enabled("clean"));
    EXPECT_EQ(p.spin_img->maximum(), 0);
    EXPECT_FALSE(p.spin_img->isEnabled());
    // Without pairs the label is blank rather than "/0", and the spin's range shrinks to a maximum
    // of 0.
    EXPECT_EQ(p.label_max_img->text(), QString());
    EXPECT_FALSE(p.spin_frame->isEnabled());
    EXPECT_FALSE(p.spin_cam->isEnabled());

    p.show(nameLists(1, 1), flagLists(1, 1));
    EXPECT_TRUE(p.visible("up"));
    // A single pair leaves the spin nothing to step to, so it stays disabled although the list is
    // no longer empty.
    EXPECT_FALSE(p.spin_img->isEnabled());
    // With one camera a pair has no camera rows beneath it, so there is nothing to expand or
    // collapse and the separator of that group goes too.
    EXPECT_FALSE(p.visible("wrap_items"));
    EXPECT_FALSE(p.visible("unwrap_items"));
    EXPECT_FALSE(p.separator("wrap")->isVisible());
    EXPECT_FALSE(p.visible("warning"));

    // The last argument marks every file as missing, which brings up the two warning buttons. Two
    // cameras bring up the expand button and enable the camera spin.
    p.show(nameLists(2, 1500), flagLists(2, 1500, false));
    EXPECT_EQ(p.spin_img->maximum(), 1500);
    EXPECT_EQ(p.label_max_img->text(), "/1,500");
    EXPECT_EQ(p.spin_img->toolTip(), "Current image. Number of images: 1,500");
    EXPECT_TRUE(p.visible("wrap_items"));
    EXPECT_TRUE(p.visible("warning"));
    EXPECT_TRUE(p.visible("cut_warnings"));
    EXPECT_TRUE(p.spin_cam->isEnabled());
    // Confirm and read belong to editing mode, so they stay hidden however long the list is.
    EXPECT_FALSE(p.visible("confirm_changes"));
    EXPECT_FALSE(p.visible("read"));
}

TEST(InputPanel, ShortcutsShowInTheTooltips) {
    Panel p;
    EXPECT_EQ(p.button("copy")->toolTip(), "Copy selected items from the list (Ctrl+C)");
    // This button has no key, so its tooltip carries no key in parentheses.
    EXPECT_EQ(p.button("clean")->toolTip(), "Clean the whole list");
    // The count is pinned: adding or removing a shortcut means changing this number as well.
    EXPECT_EQ(p.bShortCuts.size(), 19);
}

// ================================================================ keys

TEST(InputPanel, KeyTableActsOnlyWithTheFocusInTheTree) {
    Panel p;
    Value flags = flagLists(2, 6);
    // The indexes are camera, frame and pair, each from 0, so this marks frame 1 of camera 2 in
    // pair 4 as missing. Ctrl+W has to find it below, although camera 1 of that pair is complete.
    flags[1][0][3] = false;
    p.show(nameLists(2, 6), flags);
    p.focusTree();
    GlobalImageTree* tree = p.pairList();

    QTest::keyClick(tree, Qt::Key_Down, Qt::ControlModifier);
    // The first entry of indexSelection() counts pairs from 1, so the last of six is 6; a 0 there
    // means that no pair is selected.
    EXPECT_EQ(tree->indexSelection()[0], 6);
    QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(tree->indexSelection()[0], 1);
    // Plain arrows are the tree's own: they move through the pairs.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->indexSelection()[0], 2);
    QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
    // The message prints the focus and a button's state, which tells a lost focus from a panel
    // that is still busy when the key had no effect.
    ASSERT_EQ(tree->indexSelection()[0], 1) << tree->hasFocus() << p.button("unwrap_items")->isEnabled();

    // Space expands, Shift+Space collapses the selected pairs.
    QTest::keyClick(tree, Qt::Key_Space);
    // Expanding runs through a worker, so the row's state is read after the tree has become idle.
    ASSERT_TRUE(waitIdle(*tree));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    QTest::keyClick(tree, Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(waitIdle(*tree));
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

    // Ctrl+W goes to the pair with a missing file.
    QTest::keyClick(tree, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(tree->indexSelection()[0], 4);

    // Copy, then paste below (Ctrl+V) and above (Ctrl+Shift+V).
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle(*tree));
    // Pasting is enabled once the copy has filled the clipboard, which is why the wait comes
    // first.
    EXPECT_TRUE(p.enabled("paste_below"));
    QTest::keyClick(tree, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitIdle(*tree));
    EXPECT_EQ(tree->nimg, 7);
    // Pair 4, at index 3, was selected. Pasting above it puts the copy at index 3, pushes the
    // original down to 4 and selects the pasted row.
    EXPECT_EQ(tree->selectedTopLevel().second, (QList<int>{3}));
    // A paste empties the clipboard, so the button is disabled again.
    EXPECT_FALSE(p.enabled("paste_below"));

    // With the focus in a spin the panel's keys do nothing.
    p.spin_img->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // A selected pair gives Ctrl+X something to cut, so that the focus is what holds the key back
    // here and not an empty selection.
    tree->setSelectedQuickly({tree->topLevelItem(0)}, true);
    QTest::keyClick(p.spin_img, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(tree->nimg, 7);
    // Without a worker no cut is under way either, which the unchanged count alone would not show.
    EXPECT_EQ(tree->itemWorker, nullptr);
}

TEST(InputPanel, TreeFocusKeepsWindowShortcutsOff) {
    Panel p;
    int fired = 0;
    auto* action = new QAction(&p);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    // With this context Qt fires the action for a key pressed in any widget of the active window,
    // unless the focused widget claims the key first. The tree has to do that even for
    // Ctrl+Return.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [&] { ++fired; });
    p.addAction(action);
    p.show(nameLists(1, 3), flagLists(1, 3));
    p.focusTree();
    QTest::keyClick(p.pairList(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    // The second half is the control: the same key fires the action from the spin, so the zero
    // above comes from the tree and not from an action that does not work.
    p.spin_img->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QTest::keyClick(p.spin_img, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
}

TEST(InputPanel, KeysOfHiddenOrDisabledButtonsDoNothing) {
    Panel p;
    p.show(nameLists(1, 4), flagLists(1, 4));
    p.focusTree();
    GlobalImageTree* tree = p.pairList();
    // F2 would enter editing mode; Escape belongs to the hidden discard.
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(p.editing());
    // No selection: cut is disabled.
    tree->clearSelection();
    QTest::keyClick(tree, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(tree->nimg, 4);
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_TRUE(p.editing());
    p.waitShown();
    // Editing mode has put another tree on show, so the focus must move to it; the keys act just
    // for the tree that holds the focus.
    p.focusTree();
    // The edit button is hidden while editing, so a second F2 must neither leave the mode nor
    // enter it again.
    QTest::keyClick(p.imTree, Qt::Key_F2);
    EXPECT_TRUE(p.editing());
    // The discard button is visible now, so the Escape that did nothing at the start of the test
    // leaves editing mode.
    QTest::keyClick(p.imTree, Qt::Key_Escape);
    EXPECT_FALSE(p.editing());
}

// ================================================================ context menu

TEST(InputPanel, ContextMenuOffersTheAvailableEntries) {
    Panel p;
    p.show(nameLists(2, 3), flagLists(2, 3));
    GlobalImageTree* tree = p.pairList();
    // The menu is built for the current cell; without one the builder gives nullptr instead of an
    // empty menu.
    tree->selectionModel()->clearCurrentIndex();
    EXPECT_EQ(p.buildContextMenu(), nullptr);
    tree->setCurrentItem(tree->topLevelItem(1), 1);
    // The builder hands the menu over to its caller, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(p.buildContextMenu());
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    // The whole list is compared with its separators, so a missing, extra or reordered entry
    // fails, and so does a separator left over from a group that has no entries.
    EXPECT_EQ(texts, (QStringList{"Move to the top of the list (Ctrl+Up)", "Move to the bottom of the list (Ctrl+Down)",
                                  "|", "Read image list file from the current folder (Ctrl+T)",
                                  "Write current image list to folder (Ctrl+S)", "|",
                                  "Collapse selected items (Shift+Space)", "Expand selected items (Space)", "|",
                                  "Copy selected items from the list (Ctrl+C)",
                                  "Cut selected items from the list (Ctrl+X)", "|", "Clean the whole list"}));
    // An entry runs the action directly.
    menu->actions().at(1)->trigger();
    // Entry 1 is the move to the bottom, which makes the last of the three pairs current.
    EXPECT_EQ(tree->indexSelection()[0], 3);
    // While busy nothing is offered.
    p.disableButtons(true);
    EXPECT_EQ(p.buildContextMenu(), nullptr);
    p.disableButtons(false);
}

// ================================================================ editing mode

TEST(InputPanel, EditingShowsTheColumnOfTheSpinsAndLocks) {
    Panel p;
    p.show(nameLists(2, 3), flagLists(2, 3));
    // The triple is pair, camera and frame, each from 1. setButtonLayout() then brings the spins
    // in line with the selected cell, and the edit button reads its column from them.
    p.pairList()->spinSelection({2, 2, 1});
    p.setButtonLayout();
    ASSERT_EQ(p.spin_cam->value(), 2);
    // The flag is static and shared by all panels and tests, so its value is noted and compared
    // after the discard rather than taken to be false.
    const bool guardBefore = TABpar::FlagSettingPar;
    p.button("edit_list")->click();
    p.waitShown();
    EXPECT_TRUE(p.editing());
    EXPECT_EQ(p.indTree, 3);
    EXPECT_EQ(p.label->text(), "Image set (cam: 2, frame: 1)");
    EXPECT_TRUE(TABpar::FlagSettingPar);
    EXPECT_TRUE(p.visible("confirm_changes"));
    EXPECT_FALSE(p.visible("edit_list"));
    EXPECT_TRUE(p.visible("sort"));
    EXPECT_FALSE(p.spin_ncam->isEnabled());
    // The selected cell is carried over: pair 2 is still selected in the column of camera 2, frame
    // 1.
    EXPECT_EQ(p.imTree->indexSelection(), (std::array<int, 3>{2, 2, 1}));
    EXPECT_EQ(columnTexts(*p.imTree, 1), frameNames(nameLists(2, 3), 1, 0));
    p.button_discard_changes_action();
    EXPECT_FALSE(p.editing());
    EXPECT_EQ(TABpar::FlagSettingPar, guardBefore);
    // Leaving editing mode puts the pair list itself back on show, not a copy of it.
    EXPECT_EQ(p.imTree, p.pairList());
}

TEST(InputPanel, ConfirmPadsTheShorterColumns) {
    Panel p;
    p.show(nameLists(2, 3), flagLists(2, 3));
    p.spin_cam->setValue(1);
    p.spin_frame->setValue(2);
    p.button("edit_list")->click();
    p.waitShown();
    ASSERT_EQ(p.indTree, 2);
    // Cuts the first of three names, which makes this column shorter than the other three.
    p.imTree->copyCutItems({p.imTree->topLevelItem(0)}, {0}, true);
    p.waitShown();
    // Another column keeps its entries; the edits survive the switch.
    p.spin_cam->setValue(2);
    p.waitShown();
    EXPECT_EQ(p.indTree, 4);
    p.spin_cam->setValue(1);
    p.waitShown();
    // Still two rows after going to column 4 and back, so the cut was kept when the spin left the
    // column.
    EXPECT_EQ(p.imTree->topLevelItemCount(), 2);
    QSignalSpy lists(p.pairList()->treeSignals, &ImageTree_signals::updateLists);
    p.button_confirm_changes_action();
    ASSERT_TRUE(waitIdle(*p.pairList()));
    EXPECT_FALSE(p.editing());
    GlobalImageTree* pair = p.pairList();
    // The number of pairs follows the longest column, so the three names of the untouched columns
    // keep it at 3.
    EXPECT_EQ(pair->nimg, 3);
    // The remaining names move up and the gap is filled at the end: pair 1 now joins image 0 of
    // frame 1 with image 1 of frame 2, and pair 3 has an empty name in frame 2.
    EXPECT_EQ(frameNames(pair->imList(), 0, 1), (QStringList{imageName(0, 1, 1), imageName(0, 1, 2), QString()}));
    EXPECT_EQ(frameNames(pair->imList(), 1, 1), frameNames(nameLists(2, 3), 1, 1));
    EXPECT_EQ(pair->topLevelItem(2)->text(2), "(!)");
    EXPECT_EQ(pair->warns.size(), 3); // nothing exists in no folder
    // A lower bound is enough, as the test does not depend on how often the confirm announces the
    // lists.
    EXPECT_GE(lists.count(), 1);
}

TEST(InputPanel, ImportingIntoOneColumnGrowsThePairsAtConfirm) {
    ImageFolder folder;
    // Of the two files imported below just this one exists, so the flags of the two new entries
    // must differ.
    folder.touch("new1.tif");
    Panel p;
    p.editColumnOfTwoCameras(folder.path(), 2, 1);
    p.openFiles = {folder.path() + "new1.tif", folder.path() + "new2.tif"};
    p.button_read_action();
    p.waitShown();
    // The three names stay and the two imported ones follow them.
    EXPECT_EQ(p.imTree->topLevelItemCount(), 5);
    p.button_confirm_changes_action();
    ASSERT_TRUE(waitIdle(*p.pairList()));
    GlobalImageTree* pair = p.pairList();
    EXPECT_EQ(pair->nimg, 5);
    EXPECT_EQ(pair->topLevelItemCount(), 5);
    // mid(3) skips the names that were there before. The folder is cut off the imported names.
    EXPECT_EQ(frameNames(pair->imList(), 1, 0).mid(3), (QStringList{"new1.tif", "new2.tif"}));
    // The other columns are filled up with empty names, so that each column has five entries
    // again.
    EXPECT_EQ(frameNames(pair->imList(), 0, 0).mid(3), (QStringList{QString(), QString()}));
    EXPECT_TRUE(pair->imEx()[1][0][3].toBool());
    EXPECT_FALSE(pair->imEx()[1][0][4].toBool());
}

// Image files read into a list that would then hold more pairs than a run
// holds are refused whole, with the count and the limit; the list stays.
TEST(InputPanel, ReadingMoreImagesThanARunHoldsIsRefused) {
    ImageFolder folder;
    Panel p;
    p.editColumnOfTwoCameras(folder.path(), 2, 1);
    // The column holds three names, so kMaxPairs - 2 more make kMaxPairs + 1, the smallest total
    // that is too large. One repeated name is enough, as the refusal depends on the count.
    p.openFiles = QStringList(qsizetype(recordSchema::kMaxPairs) - 2, folder.path() + "new.tif");
    const std::unique_ptr<QString> warning(catchWarning());
    p.button_read_action();
    p.waitShown();
    const qsizetype limit = recordSchema::kMaxPairs;
    EXPECT_TRUE(warning->contains(QString::number(limit + 1))) << warning->toStdString();
    EXPECT_TRUE(warning->contains(QStringLiteral("a run holds at most %1 pairs").arg(limit))) << warning->toStdString();
    // Nothing was taken in, not even the names that would still have fitted.
    EXPECT_EQ(p.imTree->topLevelItemCount(), 3);
}

TEST(InputPanel, DiscardRestoresExactlyTheListsAtEntry) {
    ImageFolder folder;
    const Value names = nameLists(2, 4);
    folder.touchAll(names);
    Panel p;
    // The flags say that every file is missing although the files were just made, so the rescan at
    // entry visibly changes the lists.
    p.show(names, flagLists(2, 4, false), folder.path());
    p.button("edit_list")->click(); // rescans: every file exists
    p.waitShown();
    // Taken after the click on purpose: the rescan has set the flags by now, and the discard goes
    // back to this state, not to the flags handed in by show().
    const Value atEntry = p.pairList()->itemList;
    p.button_sort_reversed_action();
    p.waitShown();
    p.imTree->copyCutItems({p.imTree->topLevelItem(1)}, {1}, true);
    p.waitShown();
    // Changing the column stores the sorted and cut one first, so the discard has to undo edits in
    // a column that is no longer on show.
    p.spin_frame->setValue(2);
    p.waitShown();
    QSignalSpy lists(p.pairList()->treeSignals, &ImageTree_signals::updateLists);
    p.button_discard_changes_action();
    EXPECT_FALSE(p.editing());
    EXPECT_EQ(p.pairList()->itemList, atEntry);
    // The rows are checked besides the lists, since the pair list must also show what it holds.
    EXPECT_EQ(columnTexts(*p.pairList(), 1), frameNames(names, 0, 0));
}

TEST(InputPanel, NewListsDuringEditingBecomeTheDiscardState) {
    Panel p;
    p.show(nameLists(1, 3), flagLists(1, 3));
    p.button("edit_list")->click();
    p.waitShown();
    p.show(nameLists(1, 5), flagLists(1, 5));
    // show() has waited for the pair list, but the column on show is filled from the new lists by
    // a build of its own.
    p.waitShown();
    EXPECT_TRUE(p.editing());
    EXPECT_EQ(p.imTree->topLevelItemCount(), 5);
    EXPECT_TRUE(TABpar::FlagSettingPar);
    p.button_discard_changes_action();
    // The discard gives the five pairs that arrived during editing, not the three from before it.
    EXPECT_EQ(p.pairList()->nimg, 5);
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

TEST(InputPanel, NumberOfCamerasDropsOrAddsCameras) {
    Panel p;
    p.show(nameLists(3, 2), flagLists(3, 2));
    // The camera count goes from 3 to 2 and then to 4, so cameras 3 and 4 are both new in the
    // second step.
    p.spin_ncam->setValue(2);
    p.spin_ncam_action();
    ASSERT_TRUE(waitIdle(*p.pairList()));
    EXPECT_EQ(p.pairList()->imList().size(), 2u);
    p.spin_ncam->setValue(4);
    p.spin_ncam_action();
    ASSERT_TRUE(waitIdle(*p.pairList()));
    EXPECT_EQ(frameNames(p.pairList()->imList(), 3, 1), (QStringList{QString(), QString()}));
    // Camera 3 had its files marked as present before it was dropped. It comes back marked as
    // missing, so dropped entries are not kept for a later increase.
    EXPECT_FALSE(p.pairList()->imEx()[2][0][0].toBool());
    // The pair's own row stands for camera 1, and the other three cameras are rows beneath it.
    EXPECT_EQ(p.imageNumbTree->topLevelItem(0)->childCount(), 3);
}

// ================================================================ list files

TEST(InputPanel, ListFileMatchesTheGoldenTextAndReadsBackEqual) {
    ImageFolder folder;
    Value names = nameLists(2, 3);
    names[1][1][2] = QString();
    // One line per pair, a semicolon between cameras and a comma between the two frames. An empty
    // name keeps its comma and blank, as at the end of the third line, so that the line still
    // splits into two names when read back.
    const QByteArray golden = "c1f1_00000.tif, c1f2_00000.tif; c2f1_00000.tif, c2f2_00000.tif\n"
                              "c1f1_00001.tif, c1f2_00001.tif; c2f1_00001.tif, c2f2_00001.tif\n"
                              "c1f1_00002.tif, c1f2_00002.tif; c2f1_00002.tif, \n";
    EXPECT_EQ(imageListText(names), golden);
    folder.touchAll(names);
    Panel p;
    p.show(names, flagLists(2, 3), folder.path());
    const QString file = folder.path() + "list.txt";
    ASSERT_TRUE(p.write_imFile(file, names));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), golden);
    const auto [imList, imEx] = p.read_imFile(file);
    EXPECT_EQ(imList, names);
    // The flags are not in the file: they come from looking for each name on disk, and an empty
    // name counts as missing.
    EXPECT_FALSE(imEx[1][1][2].toBool());
    EXPECT_TRUE(imEx[1][1][1].toBool());
}

TEST(InputPanel, WriteAppendsTxtAndZeroPairsGiveAnEmptyFile) {
    QTemporaryDir dir;
    Panel p;
    p.show(nameLists(1, 0), flagLists(1, 0), dir.path() + "/");
    p.saveFile = dir.path() + "/list.TXT";
    p.button_write_list_action();
    // The check of the ending heeds case, so "list.TXT" does not count as ending in ".txt" and
    // gets the suffix added.
    QFile file(dir.path() + "/list.TXT.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 0);
    // Reading it back changes nothing, without a message.
    p.openFile = file.fileName();
    // No handler is waiting for a box here, as none is expected for an empty file.
    p.button_read_list_action();
    EXPECT_EQ(p.pairList()->nimg, 0);
}

// One text for the parser, the camera count it is read for, and what must come out. For a refusal
// cam1frame1 stays empty and error holds the reason; for a text without lines both are empty.
struct ReadCase {
    const char* name;
    // Kept as bytes rather than a QString, so that a case can hold a text that is not valid UTF-8.
    QByteArray text;
    int ncam;
    QStringList cam1frame1; // empty: no lists
    QString error;          // start of the reason
};

class ListFileReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ListFileReader, ReadsOrRefusesTheText) {
    const ReadCase& c = GetParam();
    const ImageListParse parsed = parseImageList(c.text, c.ncam, QStringLiteral("/nonexistent/"));
    EXPECT_TRUE(parsed.error.startsWith(c.error)) << parsed.error.toStdString();
    // A list with one empty string is not an empty list, so the case "empty name" goes on to the
    // comparison of names below.
    if (c.cam1frame1.isEmpty()) {
        EXPECT_TRUE(parsed.imList.isNull());
        return;
    }
    ASSERT_EQ(int(parsed.imList.size()), c.ncam);
    EXPECT_EQ(frameNames(parsed.imList, 0, 0), c.cam1frame1);
}

INSTANTIATE_TEST_SUITE_P(
    Input, ListFileReader,
    ::testing::Values(
        ReadCase{"extra camera part ignored", "a, b; c, d; e, f\n", 2, {"a"}, {}},
        ReadCase{"too few parts", "a, b; c, d; e, f\n", 4, {},
                 "Invalid format in line 1:\n\na, b; c, d; e, f\n\nEach line should contain at least 4 pairs"},
        ReadCase{"blank line", "a, b\n\nc, d\n", 1, {},
                 "Invalid format in line 2:\n\n\n\nEach pair should contain exactly two image filenames"},
        ReadCase{"blank line two cameras", "a, b; c, d\n  \n", 2, {}, "Invalid format in line 2"},
        ReadCase{"blanks around names", "  a.tif ,   b.tif  \n", 1, {"a.tif"}, {}},
        ReadCase{"empty name", ", b\n", 1, {""}, {}},
        ReadCase{"carriage returns", "a, b\r\nc, d\r\n", 1, {"a", "c"}, {}},
        ReadCase{"three names", "a, b, c\n", 1, {}, "Invalid format in line 1"},
        ReadCase{"no lines", "", 1, {}, {}},
        ReadCase{"not UTF-8", "a\xff, b\n", 1, {}, "The file is not UTF-8"}),
    [](const auto& info) {
        // GoogleTest takes just letters, digits and underscores in the name of a case, so "not
        // UTF-8" becomes "not_UTF_8". The cast is needed because isalnum() is undefined for
        // negative char values.
        std::string n = info.param.name;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(InputPanel, MissingOrFaultyFilesWarnAndKeepTheLists) {
    QTemporaryDir dir;
    Panel p;
    p.show(nameLists(1, 2), flagLists(1, 2), dir.path() + "/");
    const Value before = p.pairList()->itemList;
    struct Case {
        QString file;
        QByteArray content;
        QString message;
    };
    for (const Case& c : {Case{"missing.txt", {}, "File '" + dir.path() + "/missing.txt' not found at path '" + dir.path() + "/'."},
                          Case{"bad.txt", "a; b\n", "Error: Invalid format in line 1:"}}) {
        // A null content stands for a file that is not made at all, as in the first case. The
        // QFile closes at the end of this block, so the text is on disk before the panel reads it.
        if (!c.content.isNull()) {
            QFile f(dir.path() + "/" + c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        p.openFile = dir.path() + "/" + c.file;
        QString* shown = catchWarning();
        p.button_read_list_action();
        EXPECT_TRUE(shown->startsWith(c.message)) << shown->toStdString();
        delete shown;
        EXPECT_EQ(p.pairList()->itemList, before);
    }
}

// A list file whose one bad line is a megabyte long (names pasted without
// their separators, or a letter under half a million accents): the box
// quotes the line's start, whole characters, and an ellipsis says that more
// follows. Where one letter holds more accents than a quote takes, the
// letter is quoted with its first ones.
TEST(InputPanel, ALongBadLineIsQuotedByItsStart) {
    const QString accent(QChar(0x0301));
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case {
        const char* what;
        QString line;
        QString quoted;
    };
    // A quote takes at most 200 UTF-16 units. The second case fills them with a letter and 199
    // accents. In the last two each character takes two units after the leading "x": 99 of them
    // make 1 + 198 = 199, and the next would end at 201, so it is left out whole.
    const Case cases[] = {
        {"letters", QString(1 << 20, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        {"a letter under accents", "a" + accent.repeated(500000), "a" + accent.repeated(199)},
        {"letters each with its accent", "x" + ("e" + accent).repeated(500000), "x" + ("e" + accent).repeated(99)},
        {"faces", "x" + face.repeated(500000), "x" + face.repeated(99)},
    };
    QTemporaryDir dir;
    Panel p;
    p.show(nameLists(1, 2), flagLists(1, 2), dir.path() + "/");
    const Value before = p.pairList()->itemList;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.openFile = dir.filePath("long.txt");
        QFile file(p.openFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.line.toUtf8() + "\n");
        // Closed before the action, so that the whole line is on disk when the panel opens the
        // file.
        file.close();
        // The address difference is the index of the case, which gives each saved picture its own
        // name.
        QString* shown = catchWarning(QStringLiteral("longBadLine_") + QString::number(&c - cases));
        p.button_read_list_action();
        const QString message = *shown;
        delete shown;
        EXPECT_EQ(message, "Error: Invalid format in line 1:\n\n" + c.quoted + QChar(0x2026) +
                               "\n\nEach pair should contain exactly two image filenames separated by a comma.")
            << message.left(300).toStdString();
        EXPECT_EQ(p.pairList()->itemList, before);
    }
}

TEST(InputPanel, NamesWithSeparatorsAreRefusedAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/list.txt";
    {
        // The inner scope closes the file before the panel tries to write to the same name.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old, list\n");
    }
    Panel p;
    // These are the two separators of the format: a name that holds one would be split when the
    // list is read back.
    for (const QString& bad : {QStringLiteral("a,b.tif"), QStringLiteral("a;b.tif")}) {
        Value names = nameLists(1, 2);
        names[0][1][1] = bad;
        QString* shown = catchWarning();
        EXPECT_FALSE(p.write_imFile(file, names));
        EXPECT_TRUE(shown->contains(bad)) << shown->toStdString();
        delete shown;
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The names have to be checked before the file is opened for writing, since opening it
        // would already cut the old list off.
        EXPECT_EQ(kept.readAll(), "old, list\n");
    }
}

TEST(InputPanel, FailedWriteWarnsAndChangesNothing) {
    Panel p;
    QString* shown = catchWarning();
    // The folder does not exist, so the file cannot be opened for writing.
    EXPECT_FALSE(p.write_imFile(QStringLiteral("/nonexistent-folder/list.txt"), nameLists(1, 2)));
    EXPECT_TRUE(shown->startsWith("Error writing to file: ")) << shown->toStdString();
    delete shown;
}

TEST(InputPanel, ReadingAListRestoresTheGuardByScope) {
    ImageFolder folder;
    const QString file = folder.path() + "list.txt";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a, b\nc, d\n");
    f.close();
    for (const bool raised : {false, true}) {
        Panel p;
        p.show(nameLists(1, 1), flagLists(1, 1), folder.path());
        p.openFile = file;
        // Set after show(), directly before the action, so that the action meets exactly this
        // value.
        TABpar::FlagSettingPar = raised;
        p.button_read_list_action();
        // Checked before the wait: the guard must have its old value when the action returns, even
        // while the rows are still being built.
        EXPECT_EQ(TABpar::FlagSettingPar, raised);
        ASSERT_TRUE(waitIdle(*p.pairList()));
        EXPECT_EQ(p.pairList()->nimg, 2);
        // The flag is static, so it is lowered again for the tests that follow.
        TABpar::FlagSettingPar = false;
    }
}
