// The checks of a loaded workspace or project file, case by case: what the
// window takes, and the reason it gives for what it refuses.

#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"
#include "explorer/WorkspaceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Builds sound workspace and project lists in memory, spoils one thing at a time and compares the
// exact text that the checking functions return. A second group creates a store with linked
// process steps, damages the links and runs mendLinks on it, looking at both the lines told and
// the store left behind. Both groups are tables of cases, each starting from freshly built data,
// so one case's damage can't reach the next. The last test reads names out of good and unsuitable
// lists. No file is read or written.
constexpr int kTabs = 12;
// Comes to 14, the count the expected messages spell out, so firstTab is 2: level 0 holds the
// project records, level 1 the process lists with their bins, and levels 2 to 13 the tabs.
// Changing kTabs means changing those messages too.
constexpr std::size_t kLevels = storeLevel::firstTab + kTabs;

TREpar namedProject(const QString& name) {
    TREpar p;
    p["name"] = name;
    return p;
}

// A workspace file's list: the workspace, the selection and a store of two projects.
Value goodWorkspace() {
    // Must be a GFLpar: the cases below put a TREpar in this place and expect the list to be
    // refused as no workspace.
    GFLpar workspace;
    workspace["name"] = QStringLiteral("Bench");
    Value store = newWorkspaceStore(kTabs);
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        const Value entries = projectEntries(namedProject(name), int(kLevels));
        // projectEntries gives one entry per level, and each is appended to the list of its own
        // level. Position within a level therefore stands for the project: after both rounds
        // store[0] is the records of A and B, and store[0][1] is B's record.
        for (std::size_t level = 0; level < kLevels; ++level)
            store.list()[level].append(entries[level]);
    }
    // The order is fixed: element 0 is the workspace record, 1 the selection, 2 the store. The
    // cases below spoil elements by these positions.
    return Value::listOf({Value(workspace), Value(TREpar()), store});
}

// A project file's list: one one-element list per store level.
Value goodProject() {
    // Has the shape of a store with a single project, without the workspace record and selection
    // around it. So l[0][0] is the project's record, and l[1][0] is the pair of process list and
    // bin.
    const Value entries = projectEntries(namedProject(QStringLiteral("Wake")), int(kLevels));
    Value l(Value::List{});
    for (const Value& entry : entries.list())
        l.append(Value::listOf({entry}));
    return l;
}

// One row of a table test: the edit changes a fresh good list in place, and the check must then
// return exactly the text in problem.
struct FileCase {
    const char* what;
    std::function<void(Value&)> edit; // spoils the good list
    const char* problem;              // empty: taken
};

TEST(WorkspaceFile, TakesAWholeWorkspaceAndNamesWhatIsWrongWithAnyOther) {
    // Each edit leaves the rest of the list good, so the message can come only from the spoiled
    // part. For example, l[2][5].pop_back() leaves one tab entry for two projects, which is
    // reported as level 5. A text in place of the store counts as 0 levels. A store without
    // projects is taken, since each level then holds zero entries for zero projects.
    const FileCase cases[] = {
        {"good", [](Value&) {}, ""},
        {"no list", [](Value& l) { l = Value(3); }, "The file holds no Fluxa workspace."},
        {"a project file", [](Value& l) { l = goodProject(); }, "The file holds no Fluxa workspace."},
        {"short", [](Value& l) { l.list().pop_back(); }, "The file holds no Fluxa workspace."},
        {"another record first", [](Value& l) { l[0] = Value(TREpar()); }, "The file holds no Fluxa workspace."},
        {"no selection", [](Value& l) { l[1] = Value(GFLpar()); }, "The file holds no project selection."},
        {"store no list", [](Value& l) { l[2] = Value(QStringLiteral("x")); },
         "The workspace has 0 levels instead of 14."},
        {"a level missing", [](Value& l) { l[2].list().pop_back(); }, "The workspace has 13 levels instead of 14."},
        {"a tab short of a project", [](Value& l) { l[2][5].list().pop_back(); },
         "The workspace's level 5 does not hold one entry per project."},
        {"processes no list", [](Value& l) { l[2][1] = Value(); },
         "The workspace's level 1 does not hold one entry per project."},
        {"a project without record", [](Value& l) { l[2][0][1] = Value(QStringLiteral("B")); },
         "The workspace holds a project without its record."},
        {"no projects", [](Value& l) { l[2] = newWorkspaceStore(kTabs); }, ""},
    };
    for (const FileCase& c : cases) {
        Value l = goodWorkspace();
        c.edit(l);
        // toStdString() makes this a comparison of contents; gtest would otherwise face a QString
        // and a char pointer. The whole message must match, not just a part of it.
        EXPECT_EQ(workspaceFileProblem(l, kLevels).toStdString(), c.problem) << c.what;
    }
    // Another window's level count refuses a file of this one.
    EXPECT_EQ(workspaceFileProblem(goodWorkspace(), kLevels + 1), QStringLiteral("The workspace has 14 levels instead of 15."));
}

TEST(WorkspaceFile, TakesAWholeProjectAndNamesWhatIsWrongWithAnyOther) {
    // Here each level must hold exactly one entry, so both an appended second entry and a level
    // that is no list are refused. A second entry at level 0 gives the general message, while one
    // at level 7 gives the message naming that level. Removing the last element of l[1][0] takes
    // away the bin and leaves the process list alone.
    const FileCase cases[] = {
        {"good", [](Value&) {}, ""},
        {"no list", [](Value& l) { l = Value(3); }, "The file holds no Fluxa project."},
        {"empty", [](Value& l) { l = Value(Value::List{}); }, "The file holds no Fluxa project."},
        {"a workspace file", [](Value& l) { l = goodWorkspace(); }, "The file holds no Fluxa project."},
        {"two projects", [](Value& l) { l[0].append(Value(TREpar())); }, "The file holds no Fluxa project."},
        {"another record", [](Value& l) { l[0][0] = Value(GFLpar()); }, "The file holds no Fluxa project."},
        {"a level missing", [](Value& l) { l.list().pop_back(); }, "The project has 13 levels instead of 14."},
        {"a tab with two entries", [](Value& l) { l[7].append(Value()); },
         "The project's level 7 does not hold one entry."},
        {"a tab no list", [](Value& l) { l[3] = Value(); }, "The project's level 3 does not hold one entry."},
        {"no bin", [](Value& l) { l[1][0].list().pop_back(); }, "The project has no process list and bin."},
        {"processes no list", [](Value& l) { l[1][0] = Value(1); }, "The project has no process list and bin."},
    };
    for (const FileCase& c : cases) {
        // Built anew for each case, because the edit changes the list in place.
        Value l = goodProject();
        c.edit(l);
        EXPECT_EQ(projectFileProblem(l, kLevels).toStdString(), c.problem) << c.what;
    }
}

// One project whose list holds PIV processes 1 to 3 and a stereo process
// 4, its steps linked by `links` (slave, master) as the window records a
// link: the slave names its master, the master lists the slave.
Value linkedStore(const std::vector<std::pair<Value, Value>>& links) {
    Value store = newWorkspaceStore(kTabs);
    const Value entries = projectEntries(namedProject(QStringLiteral("Wake")), int(kLevels));
    for (std::size_t level = 0; level < kLevels; ++level) store.list()[level].append(entries[level]);
    // The view is on project 0 and its process list; the second 0 would be 1 for the bin, as in
    // the bin case below. Rows 0 to 2 become PIV and row 3 stereo, and the link cases rely on this
    // order: step(3, 3) exists only in the stereo row.
    ProcessView view(store, 0, 0, defaultStoreTabs());
    for (int type : {ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::piv, ProcessTypes::spiv})
        view.createProcess(type, -1);
    // Applied in the order given, after all the processes exist, since both ends of a link must be
    // there to be written.
    for (const auto& [slave, master] : links) setLinks(store, slave, master);
    return store;
}

// Step c of process row `process` (PIV: 0 pre-processing, 1 PIV; stereo:
// 0 calibration, 1 pre-processing, 2 disparity, 3 stereo PIV).
Value step(int process, int c, int version = 0) { return ItemAddress::of(0, 0, process, c, version); }
// Returns the item inside the store, not a copy, so that assigning to its fields damages the store
// itself. The pointer from itemAt is dereferenced directly, so ind must name an item that exists.
ITEpar& itemOf(Value& store, const Value& ind) { return *itemAt(store, ind); }

// Links the window makes are kept as they are; any other form, as an
// earlier version could write, is mended (the link dropped, the step kept;
// each master listing its linked steps once) and told; a mended store has
// nothing more to mend.
TEST(WorkspaceFile, KeepsTheLinksTheWindowMakesAndMendsAnyOther) {
    struct LinkCase {
        const char* what;
        // Pairs of slave and master, written through setLinks, so that both ends are recorded.
        std::vector<std::pair<Value, Value>> links;
        // Writes fields directly, which is how a case gets a one-sided link or a target that
        // setLinks could not record at both ends, such as step(9, 1) in a store of four processes.
        std::function<void(Value& store)> edit; // after the links
        const char* told;                       // the end of the first line told; empty: kept as it is
    };
    // Addresses read as project, list or bin, process row, step, version. So step(1, 1, 3) is the
    // PIV step of the second process at version 3, and ItemAddress::of(1, 0, 1, 1, 0) points into
    // a second project, which this store lacks. The first four cases must pass untouched; among
    // them a chain is accepted as long as it ends, and a differing version in the master's list
    // doesn't count as damage.
    const LinkCase cases[] = {
        {"no link", {}, [](Value&) {}, ""},
        {"two slaves of one master", {{step(1, 1), step(0, 1)}, {step(2, 1), step(0, 1)}}, [](Value&) {}, ""},
        // Process 2 linked to 1, then 1 (not linked itself) to 3, with the
        // steps before.
        {"a chain",
         {{step(1, 0), step(0, 0)}, {step(1, 1), step(0, 1)}, {step(0, 0), step(2, 0)}, {step(0, 1), step(2, 1)}},
         [](Value&) {},
         ""},
        {"a master listing its slave at another version",
         {{step(1, 1), step(0, 1)}},
         [](Value& s) { itemOf(s, step(0, 1))["dependencies"] = Value::listOf({step(1, 1, 3)}); },
         ""},
        {"a step linked to itself",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["link"] = step(0, 1); },
         "\"PIV process 1\" is linked to itself. The link was dropped."},
        {"two steps linked to each other",
         {{step(0, 1), step(1, 1)}, {step(1, 1), step(0, 1)}},
         [](Value&) {},
         "which is linked itself: the links go round in a loop. The link was dropped."},
        {"three steps in a loop",
         {{step(0, 1), step(1, 1)}, {step(1, 1), step(2, 1)}, {step(2, 1), step(0, 1)}},
         [](Value&) {},
         "which is linked itself: the links go round in a loop. The link was dropped."},
        {"a chain into a loop",
         {{step(0, 1), step(1, 1)}, {step(1, 1), step(2, 1)}, {step(2, 1), step(1, 1)}},
         [](Value&) {},
         "which is linked itself: the links go round in a loop. The link was dropped."},
        {"a link to a missing process",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["link"] = step(9, 1); },
         "which is no step of another process of its project. The link was dropped."},
        {"a link to a missing step",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["link"] = step(1, 5); },
         "which is no step of another process of its project. The link was dropped."},
        {"a link to a process row",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["link"] = step(1, -1); },
         "which is no step of another process of its project. The link was dropped."},
        {"a link within its process",
         {{step(0, 1), step(0, 0)}},
         [](Value&) {},
         "which is no step of another process of its project. The link was dropped."},
        {"a link into another project",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["link"] = ItemAddress::of(1, 0, 1, 1, 0); },
         "which is no step of another process of its project. The link was dropped."},
        {"a link into the bin",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["link"] = ItemAddress::of(0, 1, 0, 1, 0); },
         "which is no step of another process of its project. The link was dropped."},
        {"a link to a step of another type",
         {{step(0, 1), step(3, 3)}},
         [](Value&) {},
         "which is a step of another type. The link was dropped."},
        {"a master that does not list its slave",
         {},
         [](Value& s) { itemOf(s, step(1, 1))["link"] = step(0, 1); },
         "which is linked to it, among its linked steps: it lists it now."},
        {"a master that lists its slave twice",
         {{step(1, 1), step(0, 1)}},
         [](Value& s) { itemOf(s, step(0, 1))["dependencies"].append(step(1, 1, 2)); },
         "2 times among its linked steps: it lists it once."},
        {"a dependency not linked back",
         {},
         [](Value& s) { itemOf(s, step(0, 1))["dependencies"] = Value::listOf({step(1, 1)}); },
         "among its linked steps, which is not linked to it: the entry was dropped."},
        {"a dependency linked to another master",
         {{step(1, 1), step(2, 1)}},
         [](Value& s) { itemOf(s, step(0, 1))["dependencies"] = Value::listOf({step(1, 1)}); },
         "among its linked steps, which is not linked to it: the entry was dropped."},
        {"a dependency listed by a process row",
         {{step(1, 0), step(0, 0)}},
         [](Value& s) { ProcessView(s, 0, 0).item(0, 0)["dependencies"] = Value::listOf({step(1, 0)}); },
         "\"PIV process 1\" holds links of its own: they were dropped."},
        // A pasted copy keeps its name: the rows are told apart by number.
        {"two steps of rows named alike linked to each other",
         {{step(0, 1), step(1, 1)}, {step(1, 1), step(0, 1)}},
         [](Value& s) { ProcessView(s, 0, 0).item(1, 0)["name"] = QStringLiteral("PIV process 1"); },
         "The step \"PIV analysis\" of the process \"PIV process 1\" (row 1) is linked to the step \"PIV analysis\" of "
         "the process \"PIV process 1\" (row 2), which is linked itself: the links go round in a loop. The link was "
         "dropped."},
        {"a process row holding links, named as another",
         {},
         [](Value& s) {
             // Column 0 of the view is the process row itself, not its first step; steps are
             // reached through itemOf here.
             ProcessView view(s, 0, 0);
             // Gives row 2 the name that row 0 already has. With two rows named alike the message
             // must add the row number, counted from one: index 2 is told as "(row 3)".
             view.item(2, 0)["name"] = QStringLiteral("PIV process 1");
             view.item(2, 0)["dependencies"] = Value::listOf({step(1, 0)});
         },
         "The process \"PIV process 1\" (row 3) holds links of its own: they were dropped."},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Value store = linkedStore(c.links);
        c.edit(store);
        // Taken after the edit and before mending, so that a change made without telling would
        // still show up in the comparison below.
        const Value before = store.duplicated();
        const QStringList told = mendLinks(store, 0);
        // An empty text marks a case that must be left alone: nothing told and the store equal to
        // its copy.
        if (*c.told == 0) {
            EXPECT_EQ(told, QStringList());
            EXPECT_TRUE(store == before) << "kept as it is";
            continue;
        }
        // Guards told[0] below. Being an ASSERT, it ends the whole test, so the cases after a
        // silent one are not run.
        ASSERT_FALSE(told.isEmpty());
        // Only the first line is compared, and only its end, so a case need not spell out the
        // names of the steps. Further lines are not checked, but they are printed when this fails.
        EXPECT_TRUE(told[0].endsWith(QString::fromUtf8(c.told))) << told.join("\n").toStdString();
        EXPECT_EQ(ProcessView(store, 0, 0).count(), 4) << "every process kept";
        // A second run must find nothing. This also catches a repair of one end only: a link
        // dropped from the slave but still listed by its master would be told now as an entry not
        // linked back.
        EXPECT_EQ(mendLinks(store, 0), QStringList()) << "nothing more to mend";
    }
}

// X linked to Y, Y to Z and Z back to Y: the loop of Y and Z loses the
// link of the first of them in row order, and X, leading into the loop
// without being on it, keeps its link, whatever the order of the rows.
TEST(WorkspaceFile, ALoopLosesOneOfItsOwnLinksAndAStepLeadingIntoItKeepsItsLink) {
    // Zero-based process rows for the three steps, named as in the comment above.
    struct Rows {
        int x, y, z;
    };
    // All six orders of three rows. Row 3 is left out because it is the stereo process, whose step
    // 1 is of another type than a PIV process's step 1.
    const Rows orders[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& [x, y, z] : orders) {
        SCOPED_TRACE(testing::Message() << "X, Y, Z in rows " << x + 1 << ", " << y + 1 << ", " << z + 1);
        // Y ends up with two slaves, X and Z, but only Z's link belongs to the loop. A walk that
        // starts at X also comes round to Y again, which is why X must not be taken for a member.
        Value store = linkedStore({{step(x, 1), step(y, 1)}, {step(y, 1), step(z, 1)}, {step(z, 1), step(y, 1)}});
        const QStringList told = mendLinks(store, 0);
        // The member in the lower row loses its link. With rows {0, 2, 1}, Y is in row 2 and Z in
        // row 1, so first is 1 and other is 2: Z's link to Y goes, and the line says "PIV process
        // 2" is linked to "PIV process 3".
        const int first = std::min(y, z), other = std::max(y, z);
        const QString loop =
            QStringLiteral("The step \"PIV analysis\" of the process \"PIV process %1\" is linked to the "
                           "step \"PIV analysis\" of the process \"PIV process %2\", which is linked "
                           "itself: the links go round in a loop. The link was dropped.");
        // The whole list is compared, so exactly one line may be told. Taking the slave off its
        // old master's list must therefore happen without a line of its own.
        EXPECT_EQ(told, QStringList{loop.arg(first + 1).arg(other + 1)});
        EXPECT_TRUE(ItemAddress::sameStep(itemOf(store, step(x, 1))["link"], step(y, 1))) << "X keeps its link";
        // A dropped link is an empty value, while a kept one has the five numbers of an address:
        // project, list, process, step and version.
        EXPECT_EQ(itemOf(store, step(first, 1))["link"].size(), 0u);
        EXPECT_EQ(itemOf(store, step(other, 1))["link"].size(), 5u) << "one link of the loop dropped";
        EXPECT_EQ(mendLinks(store, 0), QStringList()) << "nothing more to mend";
    }
}

TEST(WorkspaceFile, NamesTheRecordItCarriesOrNothing) {
    // The name comes from the first element's record in a workspace list, and from the record
    // inside the first level in a project list.
    EXPECT_EQ(workspaceFileName(goodWorkspace()), QStringLiteral("Bench"));
    EXPECT_EQ(projectFileName(goodProject()), QStringLiteral("Wake"));
    // The other kind of file, or no record where the name belongs.
    EXPECT_EQ(workspaceFileName(goodProject()), QString());
    // Element 0 of a workspace list is a record and not a one-element list, so no project record
    // is found there.
    EXPECT_EQ(projectFileName(goodWorkspace()), QString());
    // Three degrees of unsuitable input: no list at all, a list without a first element, and a
    // first element that is a text instead of a record or level. Both functions must answer with
    // an empty name for each.
    for (const Value& l : {Value(), Value(Value::List{}), Value::listOf({QStringLiteral("x")})}) {
        EXPECT_EQ(workspaceFileName(l), QString());
        EXPECT_EQ(projectFileName(l), QString());
    }
    Value unnamed = goodWorkspace();
    // The record is of the right kind but its name is a number. It must give an empty name, not
    // the text "5".
    unnamed[0].record()["name"] = 5;
    EXPECT_EQ(workspaceFileName(unnamed), QString());
}

} // namespace
