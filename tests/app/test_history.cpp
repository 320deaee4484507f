/*
 * Drives the undo and redo history of a step's tabs through a real window, checking what the back
 * and forward menus list and how many versions are kept. Each test first puts a PIV step into the
 * store and opens the tabs at its index, since the edits that follow go into the history of the
 * open step. Edits are made on the Input tab alone, while menus and moves go through the window's
 * bridges and cover the step as a whole.
 */
#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "ui_gFluxa.h"

namespace {

// Every list of the store gets its entry of a new project first, because the process is then
// created inside project 0. The index returned names step 1 of that process at version 0, the
// state before any edit.
Value pivStep(gFluxa& w) {
    Value& store = w.itemList();
    const Value entries = projectEntries(TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l)
        store.list()[l].append(entries[l]);
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
    return ItemAddress::of(0, 0, 0, 1, 0);
}

// `count` edits of the Input tab, labelled "edit 1" ... "edit count".
void edits(gFluxa& w, int count) {
    for (int k = 1; k <= count; ++k) {
        // A path of its own for each edit lets a test tell from the record which edit is current.
        w.w_Input()->TABpar()["path"] = QStringLiteral("/p%1/").arg(k);
        w.w_Input()->setTABpar(true, true, true);
        w.w_Input()->add_TABpar(QStringLiteral("edit %1").arg(k));
    }
}

QStringList texts(const QList<gFluxa_Tab::HistoryEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.text;
    return out;
}

} // namespace

using HistoryMenuTest = WindowTest;

TEST_F(HistoryMenuTest, HistoryMenusOfTheStepReadTheLabelsOfEveryTab) {
    gFluxa& w = make();
    w.bridges().setTABpars_at(pivStep(w));
    edits(w, 3);
    // At version 3: three entries, the oldest marked first.
    EXPECT_EQ(texts(w.bridges().historyMenuEntries(-1)), (QStringList{"-1: edit 3", "-2: edit 2", "-3: edit 1 (first)"}));
    w.bridges().button_back_forward_action(-3);
    // Three steps back from version 3 is version 0, so all three edits can be redone.
    const QStringList redo = texts(w.bridges().historyMenuEntries(+1));
    EXPECT_EQ(redo, (QStringList{"+1: edit 1", "+2: edit 2", "+3: edit 3 (current)"}));
}

TEST_F(HistoryMenuTest, LongHistoriesShowNineStepsASeparatorAndTheEnd) {
    gFluxa& w = make();
    w.bridges().setTABpars_at(pivStep(w));
    edits(w, 29);
    w.bridges().button_back_forward_action(-4); // version 25
    // An entry carries the label of the edit it would undo last: from version 25, -1 undoes edit
    // 25, -9 reaches back through edit 17 and -25 through edit 1.
    const auto back = w.bridges().historyMenuEntries(-1);
    ASSERT_EQ(back.size(), 10);
    EXPECT_EQ(back[0].text, "-1: edit 25");
    EXPECT_EQ(back[8].text, "-9: edit 17 (...)");
    EXPECT_TRUE(back[9].separatorBefore);
    EXPECT_EQ(back[9].text, "-25: edit 1 (first)");

    w.bridges().button_back_forward_action(-25); // version 0 of 30
    const auto forward = w.bridges().historyMenuEntries(+1);
    ASSERT_EQ(forward.size(), 10);
    EXPECT_EQ(forward[8].text, "+9: edit 9 (...)");
    EXPECT_EQ(forward[9].text, "+29: edit 29 (current)");
}

TEST_F(HistoryMenuTest, EveryTabKeepsTheSameBoundedHistory) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    w.bridges().setTABpars_at(ind);
    // With the starting version this makes 103, two more than are kept.
    edits(w, 102);
    // At most 101 versions, the same number in every tab of the step.
    for (gFluxa_Tab* tab : w.tabWidgets()) {
        const Value* v = tab->TABpar_prev_at(ind);
        ASSERT_TRUE(v) << tab->TABname().toStdString();
        EXPECT_EQ(int(v->size()), gFluxa_Tab::Num_Prevs_Max_default + 1) << tab->TABname().toStdString();
    }
    EXPECT_EQ(w.w_Input()->TABpar()["path"].toText(), "/p102/");
    // Output was never edited itself; its input path follows the Input tab.
    EXPECT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), "/p102/");
    // Versions count from 0, so the newest of 101 is 100, although 102 edits were made.
    EXPECT_EQ(w.w_Output()->TABpar()["ind"][4].toInt(), 100);
}
