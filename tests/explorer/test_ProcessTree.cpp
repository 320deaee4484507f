// The process list and the bin: rows built from the store, creation by a
// dropped process type, the bin's drop rules, renumbering, the modified
// mark, escaped names, and a seeded run of random edits that must keep the
// rows, the store and every link consistent.

#include "ExplorerFixture.h"

#include "core/procTools.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessButtons.h"
#include "explorer/StepItemWidget.h"
#include "gui/addwidgets_ps.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

namespace {

// The expected rows of one process type. `visible` has one flag per step row, in row order, and
// must hold `steps` entries, because the test indexes it by child number without a bounds check.
struct RowShape {
    int type;
    int steps;
    std::vector<bool> visible;
};

class ProcessRows : public ::testing::TestWithParam<RowShape> {};

TEST_P(ProcessRows, ARowPerProcessAndAHiddenRowPerInactiveStep) {
    TreesFixture w;
    QTreeWidgetItem* row = w.list->createProcessItem(GetParam().type);
    ASSERT_NE(row, nullptr);
    // This stops the test on a wrong count, since the loop below would otherwise read past the end
    // of `visible`.
    ASSERT_EQ(row->childCount(), GetParam().steps);
    for (int c = 0; c < row->childCount(); ++c) {
        EXPECT_EQ(!row->child(c)->isHidden(), GetParam().visible[std::size_t(c)]) << "step " << c;
        // Rows of inactive steps get their widget when first shown.
        EXPECT_EQ(qobject_cast<StepItemWidget*>(w.list->itemWidget(row->child(c), 1)) != nullptr,
                  GetParam().visible[std::size_t(c)]);
        // Never run, one version: the unedited mark.
        EXPECT_FALSE(row->child(c)->icon(0).isNull());
    }
    EXPECT_TRUE(row->isExpanded());
    EXPECT_EQ(row->text(0), "1");
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
}

// For piv the two flags {false, true} mean that the first step row exists but is hidden and the
// second one shows. For spiv only the second of four is hidden.
INSTANTIATE_TEST_SUITE_P(EveryType, ProcessRows,
                         ::testing::Values(RowShape{ProcessTypes::min, 1, {true}},
                                           RowShape{ProcessTypes::piv, 2, {false, true}},
                                           RowShape{ProcessTypes::cal, 1, {true}},
                                           RowShape{ProcessTypes::spiv, 4, {true, false, true, true}}));

TEST(ProcessTree, TheQueueSwitchShowsOnlyForRunnableListedProcesses) {
    TreesFixture w;
    // Finds the switch inside the widget of column 1. Callers dereference the result unchecked, so
    // a process row needs a switch even when that switch is hidden.
    auto switchOf = [](ProcessTree* t, int row) {
        return t->itemWidget(t->topLevelItem(row), 1)->findChild<ModernSwitch*>();
    };
    w.list->createProcessItem(ProcessTypes::piv);
    w.list->createProcessItem(ProcessTypes::cal);
    // isVisibleTo() asks whether the switch would show if the tree were shown, so the answer does
    // not depend on a window being on screen.
    EXPECT_TRUE(switchOf(w.list, 0)->isVisibleTo(w.list));
    EXPECT_FALSE(switchOf(w.list, 1)->isVisibleTo(w.list)) << "calibration processes are not queued";
    // The piv process that showed its switch in the list becomes row 0 of the bin, where the same
    // kind of row must hide it.
    w.list->deleteProcesses({0});
    EXPECT_FALSE(switchOf(w.bin, 0)->isVisibleTo(w.bin)) << "nothing in the bin runs";
}

TEST(ProcessTree, ADroppedTypeGoesRightBelowTheRowUnderTheCursor) {
    TreesFixture w;
    for (int k = 0; k < 3; ++k)
        w.list->createProcessItem(ProcessTypes::min);
    std::unique_ptr<QMimeData> mime(processTypeMimeData(ProcessTypes::piv, "PIV process"));
    ASSERT_TRUE(dragTo(*w.list, mime.get(), centreOfRow(*w.list, 1)));
    // With the cursor on row index 1 the new process takes index 2 and pushes "Pre-process 3" to
    // index 3. The number in a name counts within the type, while the labels count positions, so
    // the new row is "PIV process 1" with label 3.
    EXPECT_EQ(w.names(), QStringList({"Pre-process 1", "Pre-process 2", "PIV process 1", "Pre-process 3"}));
    EXPECT_EQ(TreesFixture::labels(*w.list), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(w.list->currentItem(), w.list->topLevelItem(2));
    EXPECT_TRUE(w.list->topLevelItem(2)->isSelected());
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
}

TEST(ProcessTree, ADroppedTypeGoesToTheEndBelowTheRowsOrDuringARun) {
    TreesFixture w;
    for (int k = 0; k < 3; ++k)
        w.list->createProcessItem(ProcessTypes::min);
    // The test keeps ownership of the drag data and passes a raw pointer, which lets one object
    // serve both drops below.
    std::unique_ptr<QMimeData> mime(processTypeMimeData(ProcessTypes::cal, "Calibration"));
    ASSERT_TRUE(dragTo(*w.list, mime.get(), belowTheRows(*w.list)));
    EXPECT_EQ(w.names().last(), "Calibration 1");
    // During a run the row under the cursor must be ignored. The second drop aims at row 0 and
    // still lands last, giving 3 + 1 + 1 = 5 rows.
    w.main.run = RunControl::running;
    ASSERT_TRUE(dragTo(*w.list, mime.get(), centreOfRow(*w.list, 0)));
    EXPECT_EQ(w.names().last(), "Calibration 2");
    EXPECT_EQ(TreesFixture::labels(*w.list).last(), "5");
}

TEST(ProcessTree, TheDragDataOfATypeIsItsCodeAsJsonAndItsName) {
    std::unique_ptr<QMimeData> mime(processTypeMimeData(ProcessTypes::cal, "Calibration"));
    EXPECT_EQ(mime->data(processTypeMime), QByteArray("10"));
    EXPECT_EQ(mime->text(), "Calibration");
    EXPECT_EQ(processTypeFromMime(mime.get()), std::optional<int>(10));
    QMimeData junk;
    // This payload is valid JSON but a string, so parsing alone is not enough: the reader must
    // also check that the value is a number.
    junk.setData(processTypeMime, "\"PIV\"");
    EXPECT_EQ(processTypeFromMime(&junk), std::nullopt);
    EXPECT_EQ(processTypeFromMime(nullptr), std::nullopt);
}

TEST(ProcessTree, TheBinRefusesAProcessTypeButTakesRowsOfTheList) {
    TreesFixture w;
    for (int k = 0; k < 3; ++k)
        w.list->createProcessItem(ProcessTypes::piv);
    std::unique_ptr<QMimeData> type(processTypeMimeData(ProcessTypes::piv, "PIV process"));
    // The refusal has to show in the return value of the drop and in the bin staying empty.
    EXPECT_FALSE(dragTo(*w.bin, type.get(), QPoint(100, 100)));
    EXPECT_EQ(w.bin->topLevelItemCount(), 0);

    // The drag data does not say which rows move: the same `rows` object is used for both
    // directions below. The selection and the static `eventSender` decide it, so both must be set
    // before the drop.
    w.list->setSelectedQuickly({w.list->topLevelItem(1)}, true);
    ProcessTree::eventSender = w.list;
    std::unique_ptr<QMimeData> rows(rowsMime());
    EXPECT_TRUE(dragTo(*w.bin, rows.get(), QPoint(100, 100)));
    // Names travel with their process while labels follow the position. The list keeps "PIV
    // process 1" and "PIV process 3", but their labels become 1 and 2.
    EXPECT_EQ(w.names(0), QStringList({"PIV process 1", "PIV process 3"}));
    EXPECT_EQ(w.names(1), QStringList({"PIV process 2"}));
    EXPECT_EQ(TreesFixture::labels(*w.list), QStringList({"1", "2"}));
    EXPECT_EQ(TreesFixture::labels(*w.bin), QStringList({"1"}));
    EXPECT_FALSE(TABpar::FlagSettingPar) << "tabs take edits again after the drop";
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());

    // And back: rows of the bin dropped on the list are restored at its end.
    w.bin->setSelectedQuickly({w.bin->topLevelItem(0)}, true);
    // The source must be switched to the bin before the drop back. The cursor is over row 0, yet
    // the restored process has to go to the end.
    ProcessTree::eventSender = w.bin;
    EXPECT_TRUE(dragTo(*w.list, rows.get(), centreOfRow(*w.list, 0)));
    EXPECT_EQ(w.names(0), QStringList({"PIV process 1", "PIV process 3", "PIV process 2"}));
    EXPECT_EQ(w.bin->topLevelItemCount(), 0);
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
}

TEST(ProcessTree, ADeletedMasterLeavesItsSlavesUnlinked) {
    TreesFixture w;
    for (int k = 0; k < 3; ++k)
        w.list->createProcessItem(ProcessTypes::piv);
    ProcessView v = w.view();
    // The slave comes first and the master second. Item 0 of a process is the process itself, so
    // item 2 is its second step, shown as child row 1.
    setLinks(w.store, v.item(1, 2)["ind"], v.item(0, 2)["ind"]);
    setLinks(w.store, v.item(2, 2)["ind"], v.item(0, 2)["ind"]);
    w.list->deleteProcesses({0});
    // The deletion moves the former rows 1 and 2 up to 0 and 1, so a new view is taken and the
    // items are read at their new positions. An unlinked step holds an empty list as its link.
    ProcessView after = w.view();
    EXPECT_EQ(after.item(0, 2)["link"], Value(Value::List{}));
    EXPECT_EQ(after.item(1, 2)["link"], Value(Value::List{}));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
}

TEST(ProcessTree, ASlaveMovedAboveItsMasterStaysLinked) {
    TreesFixture w;
    for (int k = 0; k < 3; ++k)
        w.list->createProcessItem(ProcessTypes::piv);
    ProcessView v = w.view();
    setLinks(w.store, v.item(2, 2)["ind"], v.item(0, 2)["ind"]);
    // Drag row 2 above row 0.
    w.list->setSelectedQuickly({w.list->topLevelItem(2)}, true);
    std::unique_ptr<QMimeData> rows(rowsMime());
    // One pixel inside the top edge of row 0 aims at the gap above it, so the dragged row is
    // inserted before it and not after.
    const QRect r = w.list->visualItemRect(w.list->topLevelItem(0));
    ASSERT_TRUE(dragTo(*w.list, rows.get(), QPoint(r.center().x(), r.top() + 1)));
    EXPECT_EQ(w.names(), QStringList({"PIV process 3", "PIV process 1", "PIV process 2"}));
    ProcessView after = w.view();
    // A link holds the position of the master. The master moved from row 0 to row 1, so the link
    // in the slave must be rewritten to the new `ind`.
    EXPECT_EQ(after.item(0, 2)["link"], after.item(1, 2)["ind"]);
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
    // Moved rows get their widgets back.
    EXPECT_NE(w.list->itemWidget(w.list->topLevelItem(0), 1), nullptr);
    EXPECT_NE(w.list->itemWidget(w.list->topLevelItem(0)->child(1), 1), nullptr);
    EXPECT_TRUE(w.list->topLevelItem(0)->child(0)->icon(0).isNull() == false);
}

TEST(ProcessTree, EveryStructuralChangeMarksTheProjectModified) {
    TreesFixture w;
    // The edits run in this order and each builds on the one before. Starting from one row, create
    // gives two, delete leaves one and fills the bin, restore gives two again, and move needs that
    // second row.
    const QList<std::pair<const char*, std::function<void()>>> edits{
        {"create", [&] { w.list->createProcessItem(ProcessTypes::piv); }},
        {"delete", [&] { w.list->deleteProcesses({0}); }},
        {"restore", [&] { w.bin->restoreProcesses({0}); }},
        {"move",
         [&] {
             w.list->setSelectedQuickly({w.list->topLevelItem(1)}, true);
             std::unique_ptr<QMimeData> rows(rowsMime());
             const QRect r = w.list->visualItemRect(w.list->topLevelItem(0));
             dragTo(*w.list, rows.get(), QPoint(r.center().x(), r.top() + 1));
         }},
    };
    w.list->createProcessItem(ProcessTypes::min);
    for (const auto& [name, edit] : edits) {
        // The flag is kept in the project record and in `TRE`. Both are set before each edit, so
        // an edit that clears just one of them is caught.
        w.projectRecord()["FlagSaved"] = true;
        w.TRE["FlagSaved"] = true;
        // A new spy for each edit starts counting at zero, so signals of an earlier edit cannot
        // satisfy the check.
        QSignalSpy listSignal(w.list->treeSignals, &ImageTree_signals::updateLists);
        edit();
        EXPECT_FALSE(w.projectRecord()["FlagSaved"].toBool()) << name;
        EXPECT_FALSE(w.TRE["FlagSaved"].toBool()) << name;
        EXPECT_GE(listSignal.count(), 1) << name;
    }
}

TEST(ProcessTree, NamesAreShownAsTheyAreWritten) {
    TreesFixture w;
    // A label that detects its own format would take this name for markup and drop the tag from
    // view.
    QTreeWidgetItem* row = w.list->createProcessItem(ProcessTypes::piv, std::nullopt, true, "<b>x");
    auto* title = w.list->itemWidget(row, 1)->findChild<ResizingLabel*>("title_process");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->complete_text, "<b>x");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // Qt tooltips detect rich text by themselves, so the name has to be escaped there although the
    // label is plain text.
    EXPECT_TRUE(title->toolTip().contains("&lt;b&gt;x")) << title->toolTip().toStdString();
}

TEST(ProcessTree, TurningTheLastQueuedProcessOffTurnsTheProjectOff) {
    TreesFixture w;
    w.list->createProcessItem(ProcessTypes::piv);
    w.list->createProcessItem(ProcessTypes::piv);
    ModernSwitch projectSwitch(nullptr, "Project", &w.projectRecord());
    // The hook returns the address of a local switch and captures locals by reference, so it may
    // be called only while this test runs.
    w.list->projectSwitch = [&](int) { return &projectSwitch; };
    int adjusted = 0;
    w.list->adjustSwitches = [&] { ++adjusted; };
    auto sw = [&](int row) { return w.list->itemWidget(w.list->topLevelItem(row), 1)->findChild<ModernSwitch*>(); };
    // Both processes start queued. Switching the first off leaves one and the project stays on;
    // switching the second off leaves none and turns it off; switching the first back on turns it
    // on again. `adjusted` counts one call per toggle, hence 3.
    sw(0)->toggle();
    EXPECT_TRUE(projectSwitch._checked) << "process 2 is still queued";
    sw(1)->toggle();
    EXPECT_FALSE(projectSwitch._checked);
    EXPECT_FALSE(w.projectRecord()["FlagQueue"].toBool());
    EXPECT_FALSE(w.TRE["FlagQueue"].toBool());
    sw(0)->toggle();
    EXPECT_TRUE(projectSwitch._checked);
    EXPECT_TRUE(w.TRE["FlagQueue"].toBool());
    EXPECT_EQ(adjusted, 3);
}

TEST(ProcessTree, ShowingTheProjectAgainKeepsEverySlaveOfAMaster) {
    TreesFixture w;
    for (int k = 0; k < 4; ++k)
        w.list->createProcessItem(ProcessTypes::piv);
    ProcessView v = w.view();
    // Process 1 is the master of one slave above it and two below it, so restoring links in row
    // order meets a slave both before and after its master.
    for (int slave : {0, 2, 3})
        setLinks(w.store, v.item(slave, 2)["ind"], v.item(1, 2)["ind"]);
    w.list->showProcesses();
    // Four rows, not eight: showing the processes again replaces the rows.
    EXPECT_EQ(w.list->topLevelItemCount(), 4);
    EXPECT_EQ(w.view().item(1, 2)["dependencies"].size(), 3u);
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
    // A linked step shows the linked mark.
    EXPECT_FALSE(w.list->topLevelItem(0)->child(1)->icon(0).isNull());
}

// ---------------------------------------------------------------- random edits

TEST(ProcessTree, RandomCreationsMovesDeletionsAndLinksStayConsistent) {
    TreesFixture w;
    // The fixed seed repeats the same edits on each run with a given standard library, so the
    // round named in a failure can be reached again.
    std::mt19937 rng(20261214);
    // Gives 0 to n - 1. `n` must be at least 1, since the distribution is undefined for an empty
    // range.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::vector<int> types{ProcessTypes::min, ProcessTypes::piv, ProcessTypes::cal, ProcessTypes::spiv};
    std::unique_ptr<QMimeData> rows(rowsMime());

    for (int round = 0; round < 120; ++round) {
        const int n = w.list->topLevelItemCount();
        // With fewer than two rows the round creates one, so move, delete and link can count on
        // two. Values 4 and 5, and 3 while the bin is empty, end in the link branch.
        const int op = n < 2 ? 0 : pick(6);
        std::string what;
        if (op == 0) {
            what = "create";
            std::unique_ptr<QMimeData> type(processTypeMimeData(types[std::size_t(pick(4))], "type"));
            // `n == 0` is tested first, so pick(n) is not reached for an empty list.
            const QPoint at = n == 0 || pick(3) == 0 ? QPoint(100, 860) : centreOfRow(*w.list, pick(n));
            dragTo(*w.list, type.get(), at);
        } else if (op == 1) {
            what = "move";
            QList<QTreeWidgetItem*> moved;
            const int first = pick(n);
            // The bound draws a new number at each check. The first row is taken in any case, the
            // second if it exists and the draw gives 1, and a third never.
            for (int r = first; r < std::min(n, first + 1 + pick(2)); ++r)
                moved << w.list->topLevelItem(r);
            w.list->setSelectedQuickly(moved, true);
            const QRect r = w.list->visualItemRect(w.list->topLevelItem(pick(n)));
            // Aims just inside the top or bottom edge of the target, which may itself be one of
            // the moved rows.
            dragTo(*w.list, rows.get(), QPoint(r.center().x(), pick(2) ? r.top() + 1 : r.bottom() - 1));
        } else if (op == 2) {
            what = "delete";
            // Both draws can give the same row, for example {2, 2}, so duplicates in the argument
            // are exercised too.
            w.list->deleteProcesses({pick(n), pick(n)});
        } else if (op == 3 && w.bin->topLevelItemCount() > 0) {
            what = "restore";
            w.bin->restoreProcesses({pick(w.bin->topLevelItemCount())});
        } else {
            what = "link";
            // A step of one process linked to the same step type of another.
            ProcessView v = w.view();
            const int a = pick(n), b = pick(n);
            if (a == b) continue;
            // Counting starts at 1 to skip the process item. At most one link is made per round.
            for (std::size_t k = 1; k < v.items(a).size(); ++k)
                for (std::size_t j = 1; j < v.items(b).size(); ++j) {
                    ITEpar& slave = v.item(a, int(k));
                    ITEpar& master = v.item(b, int(j));
                    // The slave must be free of links and dependents, and the master must not be a
                    // slave, so no chains arise. A master that already has slaves is accepted.
                    if (slave["Step"] != master["Step"] || slave["link"].size() > 0 || master["link"].size() > 0 ||
                        slave["dependencies"].size() > 0)
                        continue;
                    setLinks(w.store, slave["ind"], master["ind"]);
                    // `break` leaves only the inner loop; moving `k` to the end stops the outer
                    // one.
                    k = v.items(a).size();
                    break;
                }
        }
        const QStringList faults = storecheck::faults(w.store, 0);
        // Stops at the first bad round, as later faults would only follow from it.
        ASSERT_TRUE(faults.isEmpty()) << "round " << round << " after " << what << ": "
                                      << faults.join("; ").toStdString();
        for (ProcessTree* t : {static_cast<ProcessTree*>(w.list), static_cast<ProcessTree*>(w.bin)}) {
            ProcessView v = w.view(t->treeIndex());
            ASSERT_EQ(t->topLevelItemCount(), v.count()) << "round " << round << " after " << what;
            for (int i = 0; i < v.count(); ++i) {
                QTreeWidgetItem* item = t->topLevelItem(i);
                ASSERT_EQ(item->text(0), QString::number(i + 1)) << "round " << round << " after " << what;
                auto* title = t->itemWidget(item, 1)->findChild<ResizingLabel*>("title_process");
                ASSERT_NE(title, nullptr);
                ASSERT_EQ(title->complete_text, v.item(i, 0)["name"].toText()) << "round " << round;
                // The store counts the process item as well as the steps, hence one more than the
                // child rows.
                ASSERT_EQ(item->childCount() + 1, int(v.items(i).size()));
            }
        }
    }
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

} // namespace
