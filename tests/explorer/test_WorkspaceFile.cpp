// The checks of a loaded workspace or project file, case by case: what the
// window takes, and the reason it gives for what it refuses.

#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"
#include "explorer/WorkspaceFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kTabs = 12;
constexpr std::size_t kLevels = storeLevel::firstTab + kTabs;

TREpar namedProject(const QString& name) {
    TREpar p;
    p["name"] = name;
    return p;
}

// A workspace file's list: the workspace, the selection and a store of two projects.
Value goodWorkspace() {
    GFLpar workspace;
    workspace["name"] = QStringLiteral("Bench");
    Value store = newWorkspaceStore(kTabs);
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        const Value entries = projectEntries(namedProject(name), int(kLevels));
        for (std::size_t level = 0; level < kLevels; ++level)
            store.list()[level].append(entries[level]);
    }
    return Value::listOf({Value(workspace), Value(TREpar()), store});
}

// A project file's list: one one-element list per store level.
Value goodProject() {
    const Value entries = projectEntries(namedProject(QStringLiteral("Wake")), int(kLevels));
    Value l(Value::List{});
    for (const Value& entry : entries.list())
        l.append(Value::listOf({entry}));
    return l;
}

struct FileCase {
    const char* what;
    std::function<void(Value&)> edit; // spoils the good list
    const char* problem;              // empty: taken
};

TEST(WorkspaceFile, TakesAWholeWorkspaceAndNamesWhatIsWrongWithAnyOther) {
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
        EXPECT_EQ(workspaceFileProblem(l, kLevels).toStdString(), c.problem) << c.what;
    }
    // Another window's level count refuses a file of this one.
    EXPECT_EQ(workspaceFileProblem(goodWorkspace(), kLevels + 1), QStringLiteral("The workspace has 14 levels instead of 15."));
}

TEST(WorkspaceFile, TakesAWholeProjectAndNamesWhatIsWrongWithAnyOther) {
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
        Value l = goodProject();
        c.edit(l);
        EXPECT_EQ(projectFileProblem(l, kLevels).toStdString(), c.problem) << c.what;
    }
}

TEST(WorkspaceFile, NamesTheRecordItCarriesOrNothing) {
    EXPECT_EQ(workspaceFileName(goodWorkspace()), QStringLiteral("Bench"));
    EXPECT_EQ(projectFileName(goodProject()), QStringLiteral("Wake"));
    // The other kind of file, or no record where the name belongs.
    EXPECT_EQ(workspaceFileName(goodProject()), QString());
    EXPECT_EQ(projectFileName(goodWorkspace()), QString());
    for (const Value& l : {Value(), Value(Value::List{}), Value::listOf({QStringLiteral("x")})}) {
        EXPECT_EQ(workspaceFileName(l), QString());
        EXPECT_EQ(projectFileName(l), QString());
    }
    Value unnamed = goodWorkspace();
    unnamed[0].record()["name"] = 5;
    EXPECT_EQ(workspaceFileName(unnamed), QString());
}

} // namespace
