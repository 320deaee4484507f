#pragma once
// The workspace store and the processes of one project in one tree.
//
// The store is one nested list of levels; every level holds one entry per
// project, in project row order:
//   level 0      the project record (TREpar);
//   level 1      the pair [process list, bin]; a process is the list
//                [process item (ITEpar), one step item per child step];
//   level 2 + k  the pair of tab k's histories: per process one slot per
//                step (slot c: the versions of step c in tab k, a record or
//                null where the step does not use the tab), then one empty
//                slot.
// Tab k's version store is level 2 + k itself, so tabs, trees and the main
// window all edit the same lists. A ProcessView works on the lists of one
// project and one tree (0 the process list, 1 the bin) in place.

#include "core/TabTools.h"
#include "core/workspaceRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The names of the tab registry (core/tabRegistry.h): the tabs of the main
// window in the order of their store levels.
const QStringList& tabWidgetNames();

// One tab level of the store: the tab's name and how it makes a record for
// a step of a process type.
struct StoreTab {
    QString name;
    QString parClass;
    std::function<std::unique_ptr<TABpar>(const Value& Process, const Value& Step)> newRecord;
};
using StoreTabs = QList<StoreTab>;

// The tab registry as store levels, for a store without widgets.
StoreTabs defaultStoreTabs();

namespace storeLevel {
inline constexpr int projects = 0;
inline constexpr int processes = 1;
inline constexpr int firstTab = 2;
} // namespace storeLevel

// An empty store with levels for `tabCount` tabs.
Value newWorkspaceStore(int tabCount);
// The entries of a new project, one per store level: the record, then the
// pair [[], []] on every further level.
Value projectEntries(const TREpar& TRE, int levelCount);

// The link bookkeeping of two steps (`setLinks` of the main window).
// Linking: the master item at `ind_master` lists `ind_slave` once (an entry
// naming that step at another version is replaced by it); the item
// at `ind_slave`, its run record and its records in every tab at that
// address name the master. Unlinking: the master item found at
// `ind_master_new` drops the step at `ind_slave` (at any version); the
// slave's item, run record and tab records at `ind_slave_new` lose their
// link. The new addresses default to the old ones. Addresses that name
// nothing are skipped.
void setLinks(Value& store, const Value& ind_slave, const Value& ind_master, bool FlagUnlink = false,
              const Value& ind_slave_new = {}, const Value& ind_master_new = {});
using SetLinks = std::function<void(const Value& ind_slave, const Value& ind_master, bool FlagUnlink,
                                    const Value& ind_slave_new, const Value& ind_master_new)>;

// The stored item at a five-part address (step part -1: the process item);
// null when the store has none there.
ITEpar* itemAt(Value& store, const Value& ind);

// The master a linked step follows, as the caller reads a link; null when
// the step follows none.
using MasterOf = std::function<const ITEpar*(const ITEpar& step)>;
// Whether following the links from `from` (its master, its master's master,
// ...) reaches `to`: a link of `to` to `from` goes round in a loop. A loop
// that does not pass `to` never reaches it, so a step only leading into a
// loop of others is free of it.
bool followsLinksTo(const ITEpar& from, const ITEpar& to, const MasterOf& masterOf);
// The same for the steps at two addresses of the store, each link read as
// itemAt reads it.
bool followsLinksTo(Value& store, const Value& from, const Value& to);

// Why the items of a process ([process item, step items...]) are not where
// a window puts them: step item c + 1 is of the c-th step type of the
// process item's children, and its address names step c (the tree reaches
// a step by its place, the tabs by its address: a step elsewhere is shown
// with another's records, and a click copies one item over the other).
// `every`: one item per step type (a process file); a store may lack the
// last steps, which the tree makes. A fragment ("its step 2 is ..."),
// empty when every item is in its place.
QString stepPlaceProblem(const Value& items, bool every);

// The record of store level `level` (a tab's: storeLevel::firstTab and the
// tab's index) at a five-part address, its version part naming one version
// (negative counts from the newest); null when the store has none there.
TABpar* tabRecordAt(Value& store, int level, const Value& ind);

class ProcessView {
public:
    ProcessView(Value& store, int project, int tree, StoreTabs tabs = {});

    int project() const { return project_; }
    int tree() const { return tree_; }
    Value& store() { return store_; }
    const StoreTabs& tabs() const { return tabs_; }

    // The tab levels present in the store.
    int tabCount() const;
    // Processes of this tree (0 while the store has no entry for it).
    int count() const;
    // The process list or bin: one entry per process.
    Value& processes();
    // Tab k's histories of this tree: one entry per process.
    Value& tabLevel(int k);
    // [process item, step items...] of the process at `row`.
    Value& items(int row);
    ITEpar& item(int row, int k);
    // Grows missing project and tree entries on every level.
    void ensure();

    // `basename` N with the smallest N from 1 that no process of the
    // project, in the list or the bin, is named.
    QString newProcessName(const QString& basename);

    // A new process of `type` at `row` (its entries on every level, one
    // step slot per step and the trailing empty one); returns the row.
    int createProcess(int type, int row, const QString& name = {}, bool FlagQueue = true);
    // Step items and tab records for the steps the process at `row` lacks.
    void createMissingSteps(int row);

    // The entries of the rows on every level: a list with one entry per
    // level of the view (processes, then the tab levels), each the rows'
    // entries in row order.
    Value popRows(const std::vector<int>& rows);
    Value copyRows(const std::vector<int>& rows) const;
    // Entries handed over with std::move are moved into the store.
    void insertRows(int at, Value entries);

    // Rewrites the addresses after a structural edit and re-points links.
    //   trusted[i]  the records of row i carry the address the row had at
    //               the last renumbering (rows that stayed, moved or were
    //               shown again from the store); other rows (pasted,
    //               restored, new) are told apart by their whole old
    //               address among themselves only.
    // Every item record gets its row; tab records only in rows kin..kfin
    // (missing or 0: the first or last row). Links and dependencies between
    // rows are kept, re-pointed to the new rows; a link of a pasted row to a
    // process outside the pasted rows is dropped, since the address it
    // carries may name another process by now. Only the process list keeps
    // links: in the bin they end up removed. Without `link` the links stay.
    void renumber(const std::vector<bool>& trusted, std::optional<int> kin = std::nullopt,
                  std::optional<int> kfin = std::nullopt, const SetLinks& link = {});

    // Removes every link into and out of the processes at `rows`.
    void deleteDependencies(const std::vector<int>& rows, const SetLinks& link);

private:
    Value& entry(int level);
    const Value* entryIfAny(int level) const;
    void createStep(int row, int c, const Value& stepType, bool active);

    Value& store_;
    int project_;
    int tree_;
    StoreTabs tabs_;
};

