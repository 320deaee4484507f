// Base tab: the version store, undo, redo and the history menu.

#include "TestTab.h"
#include "core/ItemAddress.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Exercises the list of versions that a tab keeps for each step, and the position of the shown
// version in it. Versions are made either directly through fill() or through the edit path with
// commitNit(), then undo, redo and the menus move the position and the live record, the widgets
// and the stored list are compared. New versions go to the end of the list, even when an older one
// is shown. The last group runs several tabs of one step together, where the lists have to stay
// equally long so that one position means the same moment in each tab.
struct History : ::testing::Test {
    TestTab tab;
    void SetUp() override {
        tab.openStep();
    }
    int versions(gFluxa_Tab& t) { return int(t.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size()); }
    int versions() { return versions(tab); }
    int shown(gFluxa_Tab& t) { return t.TABpar()["ind"][4].toInt(); }
    int shown() { return shown(tab); }
    ::TABpar& stored(int k) { return *tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, k)); }
    // Versions 1 to n-1 with Nit = k, labelled "edit k".
    void fill(int n) {
        // Version 0 comes from openStep(), so fill(8) leaves 8 versions, 0 to 7, with the last one
        // shown and its Nit at 7.
        for (int k = 1; k < n; ++k) {
            tab.TABpar()["Nit"] = k;
            tab.add_TABpar(QStringLiteral("edit %1").arg(k));
        }
    }
    void commitNit(TestTab& t, int value) {
        t.f().spin_Nit->setValue(value);
        t.f().spin_Nit->addfuncreturn.run();
    }
    // Each version carries its own position at index 4 of its address, which has to be rewritten
    // whenever versions shift in the list.
    bool numbered() {
        const Value* list = tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0));
        for (std::size_t k = 0; k < list->size(); ++k)
            if ((*list)[k].record()["ind"][4].toInt() != int(k)) return false;
        return true;
    }
};

} // namespace

TEST_F(History, StoreGrowsForNewProcessesAndSteps) {
    TestTab t;
    // A new process slot (no version), then a step slot with version 0.
    t.gen_TABpar(Value::listOf({0, 0, 1, -1, 0}), true, false, 2);
    t.gen_TABpar(Value::listOf({0, 0, 1, 0, 0}), false, false, 3, 1, 1);
    t.gen_TABpar(Value::listOf({0, 0, 1, 1, 0}), false, true, 3); // a step without this tab
    const ::TABpar* r = t.TABpar_at(Value::listOf({0, 0, 1, 0, 0}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)["Process"], Value(1));
    EXPECT_EQ((*r)["ind"], Value::listOf({0, 0, 1, 0, 0}));
    EXPECT_EQ(t.TABpar_at(Value::listOf({0, 0, 1, 1, 0})), nullptr); // an empty entry
    EXPECT_EQ(t.TABpar_prev_at(Value::listOf({0, 0, 1, 1, 0}))->size(), 1u);
    // Negative indexes count from the end; indexes beyond give nothing.
    EXPECT_EQ(t.TABpar_prev_at(Value::listOf({0, 0, 1, 2, 0})), nullptr); // no stray step slot
    // With two processes and one version, {-1, 0, -1} resolves to process 1, step 0, version 0,
    // the very record found above.
    EXPECT_EQ(t.TABpar_at(Value::listOf({0, 0, -1, 0, -1})), r);
    // Counting back two gives process 0, for which no step was made. Two lines down, version -2
    // lies before the single version.
    EXPECT_EQ(t.TABpar_at(Value::listOf({0, 0, -2, 0, -1})), nullptr);
    EXPECT_EQ(t.TABpar_at(Value::listOf({0, 0, 1, 0, 1})), nullptr);
    EXPECT_EQ(t.TABpar_at(Value::listOf({0, 0, 1, 0, -2})), nullptr);
    EXPECT_EQ(t.TABpar_prev_at(Value::listOf({0, 0, 5, 0, 0})), nullptr);
    EXPECT_EQ(t.TABpar_prev_at(Value::listOf({1, 0, 0, 0, 0})), nullptr);
}

TEST_F(History, ABoundStoreIsSharedWithItsOwner) {
    Value shared(Value::List{});
    TestTab t;
    // Bound before the first version is generated, so that it lands in the shared list. The list
    // is declared before the tab and therefore outlives it.
    t.bindStore(&shared);
    t.gen_TABpar(ItemAddress::of(0, 0, 0, 0, 0));
    EXPECT_EQ(shared.size(), 1u);
    EXPECT_EQ(&t.TABpar_prev(), &shared);
}

// fill(101) makes versions 0 to 100. The edit made on version 40 goes to the end as a 102nd, so
// the oldest is dropped and the others move down by one: the former version 1, labelled "edit 1",
// becomes version 0, and the new one gets number 100.
TEST_F(History, AHundredAndOneVersionsAtMost) {
    fill(101);
    ASSERT_EQ(versions(), 101);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 40));
    commitNit(tab, 500);
    EXPECT_EQ(versions(), 101);
    EXPECT_EQ(shown(), 100);
    EXPECT_EQ(stored(100)["Nit"], Value(500));
    EXPECT_EQ(stored(0)["Nit"], Value(1)); // version 0 was dropped
    EXPECT_EQ(stored(0)["tip"], Value("edit 1"));
    EXPECT_TRUE(numbered());
}

// From version 5, two undos lead to version 3. The edit becomes version 8, and versions 4 to 7 are
// not cut off.
TEST_F(History, AnEditAfterUndoGoesAfterTheNewestVersion) {
    fill(8);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 5));
    tab.button_back_action();
    tab.button_back_action();
    ASSERT_EQ(shown(), 3);
    EXPECT_EQ(tab.f().spin_Nit->value(), 3);
    commitNit(tab, 300);
    EXPECT_EQ(versions(), 9);
    EXPECT_EQ(shown(), 8);
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(stored(k)["Nit"], Value(k));
    EXPECT_EQ(stored(8)["Nit"], Value(300));
}

// Setting Nit to 7 on version 3 gives the same fields as version 7, so the tab moves there and
// adds nothing. The labels "edit 3" and "edit 7" differ but do not count as a change.
TEST_F(History, AnEditOnAnOlderVersionThatEqualsTheNewestMovesThere) {
    fill(8);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 3));
    commitNit(tab, 7);
    EXPECT_EQ(versions(), 8);
    EXPECT_EQ(shown(), 7);
    EXPECT_EQ(stored(3)["Nit"], Value(3)); // the older version is kept as it was
    EXPECT_FALSE(tab.button_forward()->isEnabled());
}

TEST_F(History, BackAndForwardLoadTheVersions) {
    fill(3);
    tab.log.clear();
    tab.button_back()->click();
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(tab.f().spin_Nit->value(), 1);
    EXPECT_FALSE(tab.log.contains("adjust"));
    tab.button_back()->click();
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(tab.log.contains("adjust")); // only version 0 is adjusted
    // Called directly, because the button is disabled at version 0 and click() on a disabled
    // button does nothing. The forward action below is called for the same reason.
    tab.button_back_action(); // nothing before version 0
    EXPECT_EQ(shown(), 0);
    tab.button_forward()->click();
    tab.button_forward()->click();
    tab.button_forward_action(); // nothing after the newest
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(tab.f().spin_Nit->value(), 2);
}

TEST_F(History, UndoControlsFollowThePosition) {
    // isHidden() tells whether the button itself was hidden, which also holds when the tab is not
    // on screen; isVisible() would depend on the parents.
    EXPECT_TRUE(tab.button_back()->isHidden()); // one version: nothing to undo
    fill(3);
    EXPECT_FALSE(tab.button_back()->isHidden());
    EXPECT_TRUE(tab.button_back()->isEnabled());
    EXPECT_FALSE(tab.button_forward()->isEnabled());
    EXPECT_FALSE(tab.button_restore_undo()->isEnabled());
    tab.moveToVersion(0);
    EXPECT_FALSE(tab.button_back()->isEnabled());
    EXPECT_TRUE(tab.button_forward()->isEnabled());
    EXPECT_TRUE(tab.button_restore_undo()->isEnabled());
    // A run step shows no undo bar.
    tab.TABpar()["flagRun"] = 1;
    tab.display_controls();
    EXPECT_TRUE(tab.button_back()->isHidden());
    EXPECT_TRUE(tab.button_restore_undo()->isHidden());
}

// An entry leads to one version but carries the label of the edit it undoes, which is that of the
// version after it. From version 15 the first entry is "-1: edit 15" and leads to version 14. The
// ninth leads to version 6 and ends in "(...)" because versions 5 to 1 are skipped before the
// first.
TEST_F(History, BackMenuListsNineStepsThenTheFirst) {
    fill(20);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 15));
    const auto entries = tab.historyMenuEntries(-1);
    ASSERT_EQ(entries.size(), 10);
    for (int e = 0; e < 9; ++e) {
        EXPECT_EQ(entries[e].version, 14 - e);
        EXPECT_TRUE(entries[e].text.startsWith(QStringLiteral("-%1: edit %2").arg(e + 1).arg(15 - e)))
            << entries[e].text.toStdString();
        EXPECT_FALSE(entries[e].separatorBefore);
    }
    EXPECT_TRUE(entries[8].text.endsWith(" (...)"));
    EXPECT_EQ(entries[9].text, "-15: edit 1 (first)");
    EXPECT_TRUE(entries[9].separatorBefore);

    // Three versions lie before this one and all fit, so there is no gap to mark and no separator.
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 3));
    const auto few = tab.historyMenuEntries(-1);
    ASSERT_EQ(few.size(), 3);
    EXPECT_EQ(few[0].text, "-1: edit 3");
    EXPECT_EQ(few[1].text, "-2: edit 2");
    EXPECT_EQ(few[2].text, "-3: edit 1 (first)");
    EXPECT_FALSE(few[2].separatorBefore);
}

// Going forward, an entry carries the label of the version it leads to: from version 1, "+1: edit
// 2" leads to version 2.
TEST_F(History, ForwardMenuAtTheNewestHoldsTheCurrentVersion) {
    fill(5);
    const auto entries = tab.historyMenuEntries(+1);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, "+0: edit 4 (current)");
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 1));
    const auto more = tab.historyMenuEntries(+1);
    ASSERT_EQ(more.size(), 3);
    EXPECT_EQ(more[0].text, "+1: edit 2");
    EXPECT_EQ(more[2].text, "+3: edit 4 (current)");
}

TEST_F(History, PropagationMirrorsTheCurrentVersionIntoEveryVersion) {
    fill(4);
    tab.setFlagAddPrev(false);
    tab.setFlagPrevPropagation(true);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 0, 1));
    tab.TABpar()["dt"] = 2.5;
    // Version 1 is shown, so its Nit of 1 and the new dt go into all four versions. Address and
    // label stay those of each version, or the list would lose its numbering and its history
    // texts.
    tab.nullCallback("Close Test tab");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(stored(k)["dt"], Value(2.5)) << k;
        EXPECT_EQ(stored(k)["Nit"], Value(1)) << k;
        EXPECT_EQ(stored(k)["ind"][4], Value(k)) << k;
    }
    EXPECT_EQ(stored(2)["tip"], Value("edit 2"));
    EXPECT_EQ(versions(), 4);
}

TEST_F(History, AFailingHookLeavesNoGuardRaised) {
    tab.hooks().setTABlayout = [] { throw std::runtime_error("layout failed"); };
    // The exception has to pass through to the caller with both flags lowered on the way; a flag
    // left up would drop the edits that follow.
    EXPECT_THROW(tab.setTABpar(), std::runtime_error);
    EXPECT_FALSE(tab.FlagSettingPar());
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

TEST_F(History, APlaceholderWithoutStoredVersionIsNotApplied) {
    TestTab t;
    t.TABpar()["FlagNone"] = true;
    // The address points to process 3, for which this tab has stored nothing, so there is no
    // version to load from.
    t.TABpar()["ind"] = Value::listOf({0, 0, 3, 0, 0});
    t.log.clear();
    t.setTABpar();
    EXPECT_TRUE(t.log.isEmpty());
}

// ---------------------------------------------------------------- tabs of one step

namespace {

struct StepGroup : History {
    TestTab second{nullptr, QStringLiteral("Second")};
    // Declared after the tabs it works on, so it is destroyed before them.
    std::unique_ptr<StepTabs> group;
    // Replaces the SetUp() of History without calling it: createStep() opens the step for both
    // tabs at once, so openStep() is not used here.
    void SetUp() override {
        group = std::make_unique<StepTabs>(QList<gFluxa_Tab*>{&tab, &second});
        group->createStep(ItemAddress::of(0, 0, 0, 0, 0));
    }
};

} // namespace

// After the first edit the Nit lists are 10, 20 in tab and 10, 10 in second; after the second edit
// they are 10, 20, 20 and 10, 10, 30. The tab that was not edited repeats its current record.
TEST_F(StepGroup, EveryAcceptedEditAddsOneVersionToEveryTab) {
    commitNit(tab, 20);
    commitNit(second, 30);
    EXPECT_EQ(versions(tab), 3);
    EXPECT_EQ(versions(second), 3);
    EXPECT_EQ(shown(tab), 2);
    EXPECT_EQ(shown(second), 2);
    // Position k of both lists is the same moment of the step.
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["Nit"], Value(20));
    EXPECT_EQ((*second.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["Nit"], Value(10));
    EXPECT_EQ((*second.TABpar_at(ItemAddress::of(0, 0, 0, 0, 2)))["Nit"], Value(30));
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 2)))["Nit"], Value(20));
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["tip"], Value("Number of iterations"));
    EXPECT_EQ((*second.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["tip"], Value("Number of iterations"));
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["parentTab"], Value("Test"));

    group->button_back_forward_action(-2);
    EXPECT_EQ(tab.f().spin_Nit->value(), 10);
    EXPECT_EQ(second.f().spin_Nit->value(), 10);
    group->button_back_forward_action(+1);
    EXPECT_EQ(tab.f().spin_Nit->value(), 20);
    EXPECT_EQ(second.f().spin_Nit->value(), 10);
    EXPECT_EQ(shown(second), 1);
}

TEST_F(StepGroup, AnEditEqualToTheNewestMovesEveryTabThere) {
    commitNit(tab, 20);
    commitNit(tab, 30);
    group->button_back_forward_action(-1);
    commitNit(tab, 30);
    EXPECT_EQ(versions(tab), 3);
    EXPECT_EQ(shown(tab), 2);
    EXPECT_EQ(shown(second), 2);
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["Nit"], Value(20));
}

// Before the last commit, tab holds 10, 10, 30 and second holds 10, 50, 50, both shown at version
// 0. The commit equals the newest record of tab, but moving there would turn second from 10 to 50
// without an edit. So version 3 is added, with 30 in tab and 10 in second.
TEST_F(StepGroup, AnEditEqualToTheNewestWhileOthersShowOlderRecordsIsANewVersion) {
    commitNit(second, 50);
    commitNit(tab, 30);
    group->button_back_forward_action(-2); // second back at 10
    commitNit(tab, 30);
    EXPECT_EQ(versions(tab), 4);
    EXPECT_EQ(versions(second), 4);
    EXPECT_EQ((*second.TABpar_at(ItemAddress::of(0, 0, 0, 0, 3)))["Nit"], Value(10));
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["Nit"], Value(10)); // nothing older was overwritten
}

TEST_F(StepGroup, UndoAndRedoWorkWhenATabDoesNotUseTheStep) {
    TestTab unused{nullptr, QStringLiteral("Unused")};
    unused.gen_TABpar(ItemAddress::of(0, 0, 0, 0, 0), false, /*FlagNone=*/true);
    unused.TABpar()["FlagNone"] = true;
    unused.TABpar()["ind"] = ItemAddress::of(0, 0, 0, 0, 0);
    // Groups the same two tabs again, now with the unused one. The Nit list of tab grows to 10,
    // 20, 30, as the edit made after the undo goes behind the 20.
    StepTabs all({&tab, &second, &unused});
    commitNit(tab, 20);
    ASSERT_EQ(versions(unused), 2); // empty entries, as many as the others
    all.button_back_forward_action(-1);
    EXPECT_EQ(tab.f().spin_Nit->value(), 10);
    commitNit(tab, 30);
    all.button_back_forward_action(-1);
    EXPECT_EQ(tab.f().spin_Nit->value(), 20);
    all.button_back_forward_action(+1);
    EXPECT_EQ(tab.f().spin_Nit->value(), 30);
    EXPECT_EQ(shown(tab), 2);
    EXPECT_EQ(shown(unused), 2);
}
