// The workspace store: processes created from the catalogue, their names,
// and the renumbering that keeps addresses and links right after every edit.

#include "StoreCheck.h"
#include "core/ItemAddress.h"

#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A store with one project (or more) and the twelve tabs.
struct Workspace {
    // The store is a list of levels: 0 holds the project records, 1 the process items, and 2 to 13
    // the twelve tabs. Below a tab level the indices are project, tree, process, step and version,
    // the same order as in ItemAddress::of. Tree 0 is the process list and tree 1 the bin.
    Value store = newWorkspaceStore(12);
    StoreTabs tabs = defaultStoreTabs();

    explicit Workspace(int projects = 1) {
        for (int p = 0; p < projects; ++p) {
            TREpar project;
            // The project gets one entry in each level, so that a project number means the same
            // project throughout the store.
            const Value entries = projectEntries(project, int(store.size()));
            for (std::size_t level = 0; level < store.size(); ++level)
                store.list()[level].append(entries.list()[level]);
        }
    }
    // A view works on the store itself and not on a copy, so several views, such as list and bin,
    // see each other's edits.
    ProcessView view(int tree = 0, int project = 0) { return ProcessView(store, project, tree, tabs); }
    // The returned function captures this, so it may be used only while the Workspace exists. It
    // hands its five arguments on to setLinks unchanged.
    SetLinks linker() {
        return [this](const Value& s, const Value& m, bool unlink, const Value& sn, const Value& mn) {
            setLinks(store, s, m, unlink, sn, mn);
        };
    }
    // Links step `stepS` of process `slave` to the same step of `master`.
    void link(int slave, int master, int step) {
        // Item 0 of a row is the process itself, so step 0 is item 1. The addresses are read from
        // the items, which means they must be up to date before linking.
        ProcessView v = view();
        setLinks(store, v.item(slave, step + 1)["ind"], v.item(master, step + 1)["ind"]);
    }
    Value linkOf(int row, int step) { return view().item(row, step + 1)["link"]; }
    QStringList names(int tree = 0) { return processNames(view(tree)); }
    // renumber takes one flag per row. True means the row's stored address is still the one that
    // links refer to; false marks a row just created, pasted or binned, whose address may also
    // belong to another row.
    std::vector<bool> trusted(int n, bool value = true) { return std::vector<bool>(std::size_t(n), value); }
};

// ---------------------------------------------------------------- shape

struct ShapeCase {
    int type;
    std::vector<int> steps;        // step types in row order
    std::vector<bool> active;      // at creation
};

class ProcessShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ProcessShape, EveryStepHasAnItemAndARecordInEveryTabItShows) {
    const ShapeCase& c = GetParam();
    Workspace w;
    ProcessView v = w.view();
    // Row -1 appends, while a row number inserts there.
    v.createProcess(ProcessTypes::piv, -1); // a neighbour, so that the new one is not alone
    const int row = v.createProcess(c.type, 1);
    ASSERT_EQ(row, 1);
    Value& its = v.items(row);
    // One item for the process, then one per step.
    ASSERT_EQ(its.size(), c.steps.size() + 1);
    EXPECT_EQ(v.item(row, 0)["Process"].toInt(), c.type);
    EXPECT_TRUE(v.item(row, 0)["Step"].isNull());
    // The process item carries step index 0, so it has the same address as its first step. An
    // address alone does not tell the two apart.
    EXPECT_EQ(v.item(row, 0)["ind"], ItemAddress::of(0, 0, 1, 0, 0));
    const QStringList& tabNames = tabWidgetNames();
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const ITEpar& step = v.item(row, int(k) + 1);
        SCOPED_TRACE(step["name"].toText().toStdString());
        EXPECT_EQ(step["Step"].toInt(), c.steps[k]);
        EXPECT_EQ(step["active"].toBool(), c.active[k]);
        EXPECT_EQ(step["ind"], ItemAddress::of(0, 0, 1, int(k), 0));
        // The step's processing data holds its own copy of the address, which has to change
        // together with the item's.
        EXPECT_EQ(step.procdata()["ind"], step["ind"]);
        const QStringList shown = step["tabs"].toTextList();
        for (int t = 0; t < v.tabCount(); ++t) {
            const Value& stepSlots = v.tabLevel(t).list().at(1);
            // A process has one slot more than it has steps in a tab; the spare one at the end is
            // empty.
            ASSERT_EQ(stepSlots.size(), c.steps.size() + 1) << tabNames[t].toStdString();
            EXPECT_EQ(stepSlots.list().back().size(), 0u) << "the last slot stays empty";
            const Value& versions = stepSlots.list()[k];
            ASSERT_EQ(versions.size(), 1u);
            // TabArea gets a record for each step even when the step does not list that tab.
            const bool uses = shown.contains(tabNames[t]) || tabNames[t] == QStringLiteral("TabArea");
            // A tab the step does not show still gets a version entry, but without a record. This
            // keeps step indices equal in all the tabs.
            ASSERT_EQ(versions.list()[0].isRecord(), uses) << tabNames[t].toStdString();
            if (uses) {
                EXPECT_EQ(versions.list()[0].record()["ind"], step["ind"]);
            }
        }
    }
    EXPECT_EQ(v.item(0, 0)["ind"], ItemAddress::of(0, 0, 0, 0, 0)) << "the neighbour above is not moved";
}

// The pre-processing step starts inactive when other steps come after it, as in piv and spiv, and
// active when it is the whole process.
INSTANTIATE_TEST_SUITE_P(
    EveryType, ProcessShape,
    ::testing::Values(ShapeCase{ProcessTypes::min, {StepTypes::min}, {true}},
                      ShapeCase{ProcessTypes::piv, {StepTypes::min, StepTypes::piv}, {false, true}},
                      ShapeCase{ProcessTypes::cal, {StepTypes::cal}, {true}},
                      ShapeCase{ProcessTypes::spiv,
                                {StepTypes::cal, StepTypes::min, StepTypes::disp, StepTypes::spiv},
                                {true, false, true, true}}));

TEST(ProcessStore, APivProcessUsesNoCalibrationRecordAndATabAreaRecordPerStep) {
    Workspace w;
    ProcessView v = w.view();
    v.createProcess(ProcessTypes::piv, -1);
    const Value& calibration = v.tabLevel(0).list().at(0);
    const Value& area = v.tabLevel(11).list().at(0);
    // Unused slots hold a null value instead of being left out, so both steps can still be indexed
    // here.
    EXPECT_TRUE(calibration.list()[0].list()[0].isNull());
    EXPECT_TRUE(calibration.list()[1].list()[0].isNull());
    EXPECT_EQ(area.list()[0].list()[0].record().parClass(), QStringLiteral("SPLpar"));
    EXPECT_EQ(area.list()[1].list()[0].record().parClass(), QStringLiteral("SPLpar"));
    EXPECT_EQ(v.tabLevel(1).list().at(0).list()[1].list()[0].record().parClass(), QStringLiteral("INPpar"));
}

TEST(ProcessStore, MissingProjectAndTreeEntriesAreGrown) {
    Value store = newWorkspaceStore(12);
    // The store has no project yet, and the view asks for project 2, tree 1. Creating a process
    // has to add projects 0 to 2 and both trees on the item level and the tab levels, down to the
    // last one, level 13.
    ProcessView bin(store, 2, 1, defaultStoreTabs());
    bin.createProcess(ProcessTypes::min, 0);
    EXPECT_EQ(store.list()[1].size(), 3u);
    EXPECT_EQ(store.list()[13].list()[2].size(), 2u);
    EXPECT_EQ(bin.item(0, 0)["ind"], ItemAddress::of(2, 1, 0, 0, 0));
}

TEST(ProcessStore, AStepMissingFromAStoredProcessIsCreated) {
    Workspace w;
    ProcessView v = w.view();
    v.createProcess(ProcessTypes::spiv, -1);
    // As read from an older file: the last step is gone.
    v.items(0).list().pop_back();
    // The slot at index 3 belongs to the fourth step. The empty slot behind it is kept, so the
    // tabs look as if the process had been stored with three steps.
    for (int t = 0; t < v.tabCount(); ++t)
        v.tabLevel(t).list()[0].list().erase(v.tabLevel(t).list()[0].list().begin() + 3);
    v.createMissingSteps(0);
    // Five items are the process and four steps; the five tab slots below are four steps and the
    // empty one.
    EXPECT_EQ(v.items(0).size(), 5u);
    EXPECT_EQ(v.item(0, 4)["Step"].toInt(), StepTypes::spiv);
    EXPECT_EQ(v.tabLevel(1).list()[0].size(), 5u);
    // faults gives a list of messages for the project in its second argument; an empty list means
    // that its addresses and links agree.
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
}

// ---------------------------------------------------------------- names

TEST(ProcessStore, NamesTakeTheFirstNumberNoProcessOfTheProjectHas) {
    Workspace w(2);
    ProcessView list = w.view(0), bin = w.view(1);
    list.createProcess(ProcessTypes::piv, -1);
    list.createProcess(ProcessTypes::piv, -1);
    list.createProcess(ProcessTypes::min, -1);
    EXPECT_EQ(w.names(), (QStringList{"PIV process 1", "PIV process 2", "Pre-process 1"}));

    // The bin counts; step names and other projects do not.
    bin.insertRows(0, list.popRows({0}));
    // Taking out row 0 moved the others up, so both trees are renumbered before the next process
    // is created.
    list.renumber(w.trusted(list.count()));
    bin.renumber(w.trusted(bin.count(), false));
    // The list now holds number 2 and the bin number 1, so the first free number is 3.
    list.createProcess(ProcessTypes::piv, -1);
    EXPECT_EQ(w.names().last(), QStringLiteral("PIV process 3"));
    ProcessView other = w.view(0, 1);
    other.createProcess(ProcessTypes::piv, -1);
    EXPECT_EQ(other.item(0, 0)["name"].toText(), QStringLiteral("PIV process 1"));

    // Once the bin no longer holds it, the number is free again.
    bin.popRows({0});
    // The list holds 2 and 3, so the search from 1 finds 1 free at once; it does not continue from
    // the highest number.
    list.createProcess(ProcessTypes::piv, -1);
    EXPECT_EQ(w.names().last(), QStringLiteral("PIV process 1"));
    // Four rows are in the list by now, so the appended one is row 4. A given name is used as it
    // is, without a number.
    EXPECT_EQ(list.createProcess(ProcessTypes::cal, -1, QStringLiteral("Mine")), 4);
    EXPECT_EQ(w.names().last(), QStringLiteral("Mine"));
}

TEST(ProcessStore, AnUnknownTypeCreatesNothing) {
    Workspace w;
    ProcessView v = w.view();
    // The type has to be refused before anything is written: a partly created process would leave
    // the items and the tabs with different counts.
    EXPECT_THROW(v.createProcess(7, 0), std::invalid_argument);
    EXPECT_EQ(v.count(), 0);
    EXPECT_EQ(v.tabLevel(3).size(), 0u);
}

// ---------------------------------------------------------------- links

// Process 0 is the master of processes 1 and 2 (their PIV steps).
struct LinkedWorkspace : Workspace {
    LinkedWorkspace() {
        ProcessView v = view();
        for (int k = 0; k < 3; ++k)
            v.createProcess(ProcessTypes::piv, -1);
        link(1, 0, 1);
        link(2, 0, 1);
        // The fixture checks itself, so a fault made here is not blamed on the edit under test. It
        // uses EXPECT because the fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(storecheck::faults(store, 0).isEmpty());
    }
};

TEST(ProcessStore, ANewProcessAboveMasterAndSlavesKeepsTheirLinks) {
    LinkedWorkspace w;
    ProcessView v = w.view();
    v.createProcess(ProcessTypes::min, 0);
    std::vector<bool> trusted = w.trusted(4);
    // The new process at row 0 has the address that the master, now at row 1, carries until it is
    // renumbered. Trusting both would leave it open which of them the slaves' links mean.
    trusted[0] = false;
    v.renumber(trusted, 0, std::nullopt, w.linker());
    EXPECT_EQ(w.linkOf(2, 1), ItemAddress::of(0, 0, 1, 1, 0));
    EXPECT_EQ(w.linkOf(3, 1), ItemAddress::of(0, 0, 1, 1, 0));
    // The master moved from 0 to 1 and its slaves from 1 and 2 to 2 and 3, so its dependencies
    // have to be rewritten as well as their links.
    EXPECT_EQ(v.item(1, 2)["dependencies"],
              Value::listOf({ItemAddress::of(0, 0, 2, 1, 0), ItemAddress::of(0, 0, 3, 1, 0)}));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty()) << storecheck::faults(w.store, 0).join("\n").toStdString();
}

TEST(ProcessStore, ASlaveMovedAboveItsMasterStaysLinked) {
    LinkedWorkspace w;
    ProcessView v = w.view();
    v.insertRows(0, v.popRows({2})); // the second slave goes first
    // The rows now carry the old process numbers 2, 0 and 1. All differ, so all can be trusted,
    // and renumber can map each old address to its new row.
    v.renumber(w.trusted(3), 0, std::nullopt, w.linker());
    EXPECT_EQ(w.linkOf(0, 1), ItemAddress::of(0, 0, 1, 1, 0));
    EXPECT_EQ(w.linkOf(2, 1), ItemAddress::of(0, 0, 1, 1, 0));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty()) << storecheck::faults(w.store, 0).join("\n").toStdString();
}

TEST(ProcessStore, DeletingTheMasterUnlinksItsSlaves) {
    LinkedWorkspace w;
    ProcessView list = w.view(0), bin = w.view(1);
    // This has to come before popRows: the slaves are found through the master's dependencies, and
    // row 0 must still be the master.
    list.deleteDependencies({0}, w.linker());
    bin.insertRows(0, list.popRows({0}));
    list.renumber(w.trusted(2), 0, std::nullopt, w.linker());
    // The binned row still has its address from the list, which another process there now uses, so
    // it is not trusted.
    bin.renumber(w.trusted(1, false), 0, std::nullopt, w.linker());
    EXPECT_EQ(w.linkOf(0, 1).size(), 0u);
    EXPECT_EQ(w.linkOf(1, 1).size(), 0u);
    EXPECT_EQ(bin.item(0, 2)["dependencies"].size(), 0u);
    EXPECT_EQ(bin.item(0, 2)["ind"], ItemAddress::of(0, 1, 0, 1, 0));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty()) << storecheck::faults(w.store, 0).join("\n").toStdString();
}

TEST(ProcessStore, RenumberingInTheBinRemovesLinks) {
    LinkedWorkspace w;
    ProcessView list = w.view(0), bin = w.view(1);
    // Without unlinking first (a bin filled from a file that kept links).
    bin.insertRows(0, list.popRows({0, 1, 2}));
    // The rows are trusted and master and slaves are all present, yet the links go: a process in
    // the bin keeps none.
    bin.renumber(w.trusted(3, true), 0, std::nullopt, w.linker());
    EXPECT_EQ(bin.item(1, 2)["link"].size(), 0u);
    EXPECT_EQ(bin.item(2, 2)["link"].size(), 0u);
    EXPECT_EQ(bin.item(0, 2)["dependencies"].size(), 0u);
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty()) << storecheck::faults(w.store, 0).join("\n").toStdString();
}

TEST(ProcessStore, WithoutTheLinkServiceAddressesChangeAndLinksStay) {
    LinkedWorkspace w;
    ProcessView v = w.view();
    // Two rows remain after the pop, so position 3 lies past the end and the master becomes the
    // last row, 2.
    v.insertRows(3, v.popRows({0}));
    v.renumber(w.trusted(3));
    EXPECT_EQ(v.item(2, 0)["ind"], ItemAddress::of(0, 0, 2, 0, 0));
    // The slave still names process 0, although its master is now at row 2. Links follow a move
    // only when renumber is given a link function.
    EXPECT_EQ(w.linkOf(0, 1), ItemAddress::of(0, 0, 0, 1, 0)) << "the old address is kept";
}

TEST(ProcessStore, PastedCopiesKeepTheLinksAmongThemselvesAndLeaveTheOriginalsAlone) {
    LinkedWorkspace w;
    ProcessView v = w.view();
    // Copy master and first slave, paste them below everything.
    const Value copies = v.copyRows({0, 1});
    v.insertRows(3, copies);
    // The two copies carry the same addresses as rows 0 and 1. Marking them as not trusted makes
    // the old addresses mean the originals.
    std::vector<bool> trusted{true, true, true, false, false};
    v.renumber(trusted, 3, std::nullopt, w.linker());
    // The original master still lists just its two slaves; the copied slave is not added to it.
    EXPECT_EQ(v.item(0, 2)["dependencies"], Value::listOf({ItemAddress::of(0, 0, 1, 1, 0), ItemAddress::of(0, 0, 2, 1, 0)}));
    EXPECT_EQ(w.linkOf(1, 1), ItemAddress::of(0, 0, 0, 1, 0));
    EXPECT_EQ(w.linkOf(4, 1), ItemAddress::of(0, 0, 3, 1, 0)) << "the copied slave follows the copied master";
    // The copied master arrived with two dependencies, processes 1 and 2. Process 2 was not
    // copied, so one entry is left, pointing at the copied slave in row 4.
    EXPECT_EQ(v.item(3, 2)["dependencies"], Value::listOf({ItemAddress::of(0, 0, 4, 1, 0)}));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty()) << storecheck::faults(w.store, 0).join("\n").toStdString();
}

TEST(ProcessStore, APastedSlaveWithoutItsMasterIsUnlinked) {
    LinkedWorkspace w;
    ProcessView v = w.view();
    // The copy is pasted at the top: its old address is now another row's.
    v.insertRows(0, v.copyRows({2}));
    std::vector<bool> trusted{false, true, true, true};
    v.renumber(trusted, 0, std::nullopt, w.linker());
    // The master was not copied along, so the link is emptied instead of tying the copy to the
    // original master.
    EXPECT_EQ(w.linkOf(0, 1).size(), 0u);
    EXPECT_EQ(v.item(1, 2)["dependencies"], Value::listOf({ItemAddress::of(0, 0, 2, 1, 0), ItemAddress::of(0, 0, 3, 1, 0)}));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty()) << storecheck::faults(w.store, 0).join("\n").toStdString();
}

TEST(ProcessStore, AProjectShownAtAnotherRowKeepsEveryDependency) {
    // A project was inserted above: the records still carry row 0.
    LinkedWorkspace w;
    Value& store = w.store;
    for (std::size_t level = 0; level < store.size(); ++level) {
        auto& projects = store.list()[level].list();
        // Level 0 takes a project record; the other levels take a project with two empty trees.
        // Leaving out a level would shift its projects against the rest.
        projects.insert(projects.begin(), level == 0 ? Value(TREpar())
                                                     : Value::listOf({Value(Value::List{}), Value(Value::List{})}));
    }
    // The view looks at project 1 while the records still say project 0, so renumber has to
    // recognise the old addresses by what the records carry and not by the view's own project.
    ProcessView moved(store, 1, 0, w.tabs);
    moved.renumber(w.trusted(3), 0, std::nullopt, [&](const Value& s, const Value& m, bool u, const Value& sn,
                                                     const Value& mn) { setLinks(store, s, m, u, sn, mn); });
    EXPECT_EQ(moved.item(0, 2)["dependencies"], Value::listOf({ItemAddress::of(1, 0, 1, 1, 0), ItemAddress::of(1, 0, 2, 1, 0)}));
    EXPECT_EQ(moved.item(2, 2)["link"], ItemAddress::of(1, 0, 0, 1, 0));
    EXPECT_TRUE(storecheck::faults(store, 1).isEmpty()) << storecheck::faults(store, 1).join("\n").toStdString();
}

TEST(ProcessStore, SetLinksNamesEachSlaveOnceAndUnlinksAtTheNewAddresses) {
    Workspace w;
    ProcessView v = w.view();
    v.createProcess(ProcessTypes::piv, -1);
    v.createProcess(ProcessTypes::piv, -1);
    const Value slave = v.item(1, 2)["ind"], master = v.item(0, 2)["ind"];
    setLinks(w.store, slave, master);
    // Linking the same pair again must not add a second entry to the master's dependencies.
    setLinks(w.store, slave, master);
    EXPECT_EQ(v.item(0, 2)["dependencies"].size(), 1u);
    // The link is stored in several places: the step's item, its processing data and its tab
    // records. Reading one of them is not enough to know that the others were updated.
    EXPECT_EQ(v.tabLevel(1).list()[1].list()[1].list()[0].record()["link"], master);
    EXPECT_EQ(v.item(1, 2).procdata()["link"], master);
    // Unlinking clears both ends, the slave's entry at the master and the link in the slave's
    // records.
    setLinks(w.store, slave, master, true);
    EXPECT_EQ(v.item(0, 2)["dependencies"].size(), 0u);
    EXPECT_EQ(v.tabLevel(4).list()[1].list()[1].list()[0].record()["link"].size(), 0u);
    // Addresses that name nothing are skipped.
    setLinks(w.store, ItemAddress::of(0, 0, 9, 1, 0), ItemAddress::of(0, 0, 8, 1, 0));
    EXPECT_TRUE(storecheck::faults(w.store, 0).isEmpty());
}

} // namespace
