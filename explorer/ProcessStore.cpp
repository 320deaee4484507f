/*
 * Keeps a workspace as one nested list and edits the processes of one project and tree inside it
 * in place. Free functions turn addresses into records and keep both ends of a link in agreement,
 * while ProcessView works on rows and makes a structural change on the process level and the tab
 * levels alike, so that row i means the same process on all of them. Creating, popping or
 * inserting rows leaves the addresses of shifted rows as they were; renumber rewrites them and
 * re-points links through a SetLinks callback whose signature setLinks matches. deleteDependencies
 * works by stored addresses, so it belongs before such a change.
 */
#include "explorer/ProcessStore.h"

#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/listLib.h"
#include "core/procTools.h"
#include "core/tabRegistry.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

using Ite = ITEpar::F;
using Tab = TABpar::F;

bool printing(const ColorPrint& channel) { return int(channel.prio()) >= int(PrintQZ::threshold()); }

Value emptyList() { return Value(Value::List{}); }
Value emptyPair() { return Value::listOf({emptyList(), emptyList()}); }

// The list at `i` of `list`, or null.
Value* childAt(Value* list, long long i) {
    // A null or non-list parent gives null, so lookups can be chained level by level without a
    // test in between.
    if (!list || !list->isList()) return nullptr;
    auto& l = list->list();
    // Negative indexes count from the end: with 4 entries, -1 becomes 3 and -5 becomes -1, which
    // the next check rejects.
    if (i < 0) i += static_cast<long long>(l.size());
    if (i < 0 || i >= static_cast<long long>(l.size())) return nullptr;
    return &l[std::size_t(i)];
}

// Identity of a process by the first three parts of an address.
using ProcessKey = std::tuple<int, int, int>;
// Missing parts read as 0. Step and version are left out, so all items of one process share a key.
ProcessKey keyOf(const Value& ind) { return {ItemAddress::part(ind, ItemAddress::Project, 0), ItemAddress::part(ind, ItemAddress::Tree, 0), ItemAddress::part(ind, ItemAddress::Process, 0)}; }

// Three parts are enough to name a process; the empty list that stands for "no link" fails the
// test.
bool isAddress(const Value& v) { return v.isList() && v.size() >= 3; }

// Writes the slave's half of a link, and clears it when `link` is the empty list. The master's
// dependencies are not touched here.
void setLinkOfSlave(Value& store, const Value& slave, const Value& link) {
    // Starts at the first tab level because the levels below hold project records and items. Only
    // the version named in `slave` is changed on a tab, not the step's whole history.
    for (int level = storeLevel::firstTab; level < int(store.size()); ++level)
        if (TABpar* r = tabRecordAt(store, level, slave)) r->set(Tab::link, link);
    // The link is kept twice, in the item and in its run record, and both have to change together.
    if (ITEpar* item = itemAt(store, slave)) {
        item->set(Ite::link, link);
        item->procdata().set(dataTreePar::F::link, link);
    }
}

// Drops from a master's dependencies every entry naming the step at
// `slave`, whatever version it names: a linked step takes newer versions
// (a copy onto the steps after it), while its master keeps the address it
// was linked with.
void removeStep(Value& dependencies, const Value& slave) {
    if (!dependencies.isList()) return;
    auto& l = dependencies.list();
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Value& d) { return ItemAddress::sameStep(d, slave); }),
            l.end());
}

} // namespace

// ================================================================ tabs

const QStringList& tabWidgetNames() { return tabRegistryNames(); }

// The position in the registry becomes the tab's index k and so its store level firstTab + k;
// reordering the registry would shift the levels of existing stores.
StoreTabs defaultStoreTabs() {
    StoreTabs out;
    for (const TabKind& t : tabRegistry())
        out.append({t.name, t.parClass, t.newRecord});
    return out;
}

// ================================================================ store

Value newWorkspaceStore(int tabCount) {
    // The levels start without any project; ProcessView::ensure adds the project pairs when they
    // are first needed. A negative count is taken as 0.
    return Value(Value::List(std::size_t(storeLevel::firstTab + std::max(0, tabCount)), emptyList()));
}

// The result has one entry per level, so entry i is meant to be appended to level i. With
// levelCount 4 it is the record followed by three pairs.
Value projectEntries(const TREpar& TRE, int levelCount) {
    Value::List entries;
    entries.emplace_back(TRE);
    for (int level = 1; level < levelCount; ++level)
        entries.push_back(emptyPair());
    return Value(std::move(entries));
}

// Descends project, tree, process, step, version, one list per part, and stops with null at the
// first part that leads nowhere. Slots of tabs a step does not use hold a null value, which is no
// record and gives null too.
TABpar* tabRecordAt(Value& store, int level, const Value& ind) {
    Value* v = childAt(&store, level);
    for (std::size_t k = 0; k < 5 && v; ++k) v = childAt(v, ItemAddress::part(ind, k, ItemAddress::Project));
    return v && v->isRecord() ? &v->record() : nullptr;
}

// The pointer leads into the store, so it must not be kept across edits that remove or replace the
// item.
ITEpar* itemAt(Value& store, const Value& ind) {
    if (!isAddress(ind)) return nullptr;
    Value* v = childAt(&store, storeLevel::processes);
    for (std::size_t k = 0; k < 3 && v; ++k)
        v = childAt(v, ItemAddress::part(ind, k, ItemAddress::Project));
    // Items are shifted by one against the steps because the process item comes first: step -1
    // gives index 0, step 2 gives index 3.
    v = childAt(v, ItemAddress::part(ind, ItemAddress::Step, 0) + 1);
    return v && v->isRecord() ? dynamic_cast<ITEpar*>(&v->record()) : nullptr;
}

// Steps are compared by pointer, so masterOf has to return the same object for the same step each
// time. `from` itself counts as reached only when its links lead back to it.
bool followsLinksTo(const ITEpar& from, const ITEpar& to, const MasterOf& masterOf) {
    std::vector<const ITEpar*> met{&from};
    for (const ITEpar* step = masterOf(from); step; step = masterOf(*step)) {
        if (step == &to) return true;
        // Ends the walk in a loop that misses `to`. With A to B, B to C and C to B, the walk from
        // A meets B a second time and returns false instead of running on.
        if (std::find(met.begin(), met.end(), step) != met.end()) return false;
        met.push_back(step);
    }
    return false;
}

// False when either address names no item. An empty or non-list link ends the chain, as does a
// link whose master is no longer in the store.
bool followsLinksTo(Value& store, const Value& from, const Value& to) {
    const ITEpar* start = itemAt(store, from);
    const ITEpar* end = itemAt(store, to);
    return start && end && followsLinksTo(*start, *end, [&store](const ITEpar& step) -> const ITEpar* {
               const Value* link = step.find(Tab::link);
               return link && link->isList() && link->size() > 0 ? itemAt(store, *link) : nullptr;
           });
}

void setLinks(Value& store, const Value& ind_slave, const Value& ind_master, bool FlagUnlink,
              const Value& ind_slave_new, const Value& ind_master_new) {
    const Value& slaveNew = ind_slave_new.isNull() ? ind_slave : ind_slave_new;
    const Value& masterNew = ind_master_new.isNull() ? ind_master : ind_master_new;
    if (FlagUnlink) {
        // The item is looked up where it is now, but its list still names the slave by the old
        // address. This lets renumber move the items first and repair the links afterwards.
        if (ITEpar* master = itemAt(store, masterNew)) removeStep((*master)[Ite::dependencies], ind_slave);
        setLinkOfSlave(store, slaveNew, emptyList());
        return;
    }
    if (ITEpar* master = itemAt(store, ind_master)) {
        Value& deps = (*master)[Ite::dependencies];
        if (!deps.isList()) deps = emptyList();
        // A master lists each slave step once, at the address it was last
        // linked with (a renumbering may link a slave again from either end).
        auto& l = deps.list();
        // The version is ignored in the comparison, so linking version 3 of a step already listed
        // at version 0 overwrites that entry in its place and adds no second one.
        const auto listed =
            std::find_if(l.begin(), l.end(), [&](const Value& d) { return ItemAddress::sameStep(d, ind_slave); });
        if (listed == l.end())
            deps.append(ind_slave);
        else
            *listed = ind_slave;
    }
    setLinkOfSlave(store, ind_slave, ind_master);
}

// ================================================================ the view

ProcessView::ProcessView(Value& store, int project, int tree, StoreTabs tabs)
    : store_(store), project_(project), tree_(tree), tabs_(std::move(tabs)) {
    // The size comes from the member tabs_, since the parameter has already been moved from. A
    // store that is a list is kept as it is, even with fewer levels than tabs.
    if (!store_.isList()) store_ = newWorkspaceStore(int(tabs_.size()));
}

// Counts the levels in the store, not the entries of tabs_, and the two can differ. Code that
// indexes tabs_ with k therefore checks the bound first.
int ProcessView::tabCount() const { return std::max(0, int(store_.size()) - storeLevel::firstTab); }

// Only reads: the const_cast serves childAt, which takes a mutable pointer. Use this rather than
// entry where looking must not make the store grow.
const Value* ProcessView::entryIfAny(int level) const {
    Value* v = childAt(const_cast<Value*>(&store_), level);
    v = childAt(v, project_);
    v = childAt(v, tree_);
    return v && v->isList() ? v : nullptr;
}

// Grows the store on the first access to a missing entry. The reference points into nested lists,
// so take it afresh after inserting or removing around it.
Value& ProcessView::entry(int level) {
    if (Value* v = const_cast<Value*>(entryIfAny(level))) return *v;
    ensure();
    return *const_cast<Value*>(entryIfAny(level));
}

void ProcessView::ensure() {
    // Checked before anything is changed, so a refused call leaves the store as it was.
    if (project_ < 0 || tree_ < 0 || tree_ > 1) throw std::out_of_range("No such project or tree in the store");
    while (int(store_.size()) < storeLevel::firstTab + int(tabs_.size()))
        store_.append(emptyList());
    // Level 0 is left out: a project record cannot be made up here, only the empty containers.
    // Values of the wrong kind are replaced by empty lists, while existing lists keep their
    // content.
    for (int level = storeLevel::processes; level < int(store_.size()); ++level) {
        Value& projects = store_.list()[std::size_t(level)];
        if (!projects.isList()) projects = emptyList();
        // Projects before this one are filled in as well, since the index is the project's row:
        // for project 2 in a level with one entry, two pairs are appended.
        while (int(projects.size()) <= project_)
            projects.append(emptyPair());
        Value& pair = projects.list()[std::size_t(project_)];
        if (!pair.isList()) pair = emptyPair();
        while (pair.size() < 2)
            pair.append(emptyList());
        for (Value& t : pair.list())
            if (!t.isList()) t = emptyList();
    }
}

// Gives 0 without creating the entry, unlike processes().size().
int ProcessView::count() const {
    const Value* v = entryIfAny(storeLevel::processes);
    return v ? int(v->size()) : 0;
}

Value& ProcessView::processes() { return entry(storeLevel::processes); }
Value& ProcessView::tabLevel(int k) { return entry(storeLevel::firstTab + k); }

// The index goes through childAt, so row -1 is the last process; a row outside the list throws.
Value& ProcessView::items(int row) {
    Value* v = childAt(&processes(), row);
    if (!v || !v->isList()) throw std::out_of_range(QStringLiteral("No process at row %1").arg(row).toStdString());
    return *v;
}

ITEpar& ProcessView::item(int row, int k) {
    Value* v = childAt(&items(row), k);
    ITEpar* item = v && v->isRecord() ? dynamic_cast<ITEpar*>(&v->record()) : nullptr;
    if (!item) throw std::out_of_range(QStringLiteral("No item %1 at row %2").arg(k).arg(row).toStdString());
    return *item;
}

// ================================================================ creation

QString ProcessView::newProcessName(const QString& basename) {
    // Both trees are searched so that a process restored from the bin does not meet another of its
    // name.
    QStringList taken;
    for (int t = 0; t < 2; ++t) {
        ProcessView other(store_, project_, t);
        // Without this test processes() would create the missing entries just for a lookup.
        if (!other.entryIfAny(storeLevel::processes)) continue;
        for (const Value& process : other.processes().list())
            if (process.isList() && process.size() > 0 && process.list()[0].isRecord())
                taken << process.list()[0].record().get(Tab::name);
    }
    // Takes the first gap, not the highest number plus one: with "Run 1" and "Run 3" taken, "Run"
    // gives "Run 2".
    for (int n = 1;; ++n) {
        const QString name = basename + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(name)) return name;
    }
}

// Rows behind the new one are pushed down but keep their old addresses until the caller runs
// renumber.
int ProcessView::createProcess(int type, int row, const QString& name, bool FlagQueue) {
    ensure();
    const int n = count();
    // A row outside 0..n means append.
    row = (row < 0 || row > n) ? n : row;
    // Tested before the first insert, so an unknown type cannot leave the levels with different
    // row counts.
    if (!processData().contains(type))
        throw std::invalid_argument(QStringLiteral("Unknown process type %1").arg(type).toStdString());
    auto process = std::make_unique<ITEpar>(ProcStep{type, Value()});
    process->set(Ite::FlagQueue, FlagQueue);
    process->setInd(ItemAddress::of(project_, tree_, row, 0, 0));
    process->set(Ite::name, name.isEmpty() ? newProcessName(process->get(Ite::basename)) : name);
    // An entry with one empty step slot on every tab level, then the items.
    for (int k = 0; k < tabCount(); ++k) {
        auto& l = tabLevel(k).list();
        // The position is capped because a tab level may hold fewer rows than the process list.
        l.insert(l.begin() + std::min<std::size_t>(std::size_t(row), l.size()), Value::listOf({emptyList()}));
    }
    auto& processList = processes().list();
    processList.insert(processList.begin() + row, Value::listOf({Value(std::move(process))}));
    // The new entry holds only the process item, so this makes all its steps and their tab slots.
    createMissingSteps(row);
    return row;
}

namespace {

// The step types of `children` (step code -> active flag), in their order.
std::vector<std::int64_t> stepCodes(const Value& children) {
    // Only the order and the codes matter to the caller, so the active flags are dropped. A key
    // that is no integer becomes -1.
    std::vector<std::int64_t> codes;
    if (children.isMap())
        for (const auto& [code, active] : children.map()) codes.push_back(code.isInt() ? code.toInt() : -1);
    return codes;
}

// "Image pre-processing", "PIV analysis": the names of step types.
QString stepNames(const std::vector<std::int64_t>& codes) {
    QStringList names;
    for (std::int64_t code : codes) {
        const Value* row = stepData().find(ValueKey(code));
        names << QLatin1Char('"') + (row ? row->map().find("name")->toText() : QString::number(code)) +
                     QLatin1Char('"');
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// Why the steps `process` lists are not those of its process type: the
// window makes a process's steps from its type alone, and runs each step
// by the type of its process.
QString processTypeProblem(const ITEpar& process) {
    // Compares codes in order: steps 1, 2 against 2, 1 are a mismatch, while differing active
    // flags are not.
    const Value& type = process.get(Ite::Process);
    const Value* row = type.isNumber() ? processData().find(ValueKey(type.toInt())) : nullptr;
    if (!row) return QStringLiteral("its process item has no known process type");
    const std::vector<std::int64_t> listed = stepCodes(process.get(Ite::children));
    const std::vector<std::int64_t> own = stepCodes(*row->map().find("children"));
    if (listed == own) return {};
    return QStringLiteral("its process lists the steps %1 where its type \"%2\" has %3")
        .arg(stepNames(listed), row->map().find("name")->toText(), stepNames(own));
}

} // namespace

// Returns the first problem found. The process type is checked before the steps, because the steps
// are then measured against the process item's children.
QString stepPlaceProblem(const Value& items, bool every) {
    const ITEpar* process = items.isList() && items.size() > 0 && items[0].isRecord()
                                ? dynamic_cast<const ITEpar*>(&items[0].record())
                                : nullptr;
    if (!process) return QStringLiteral("it holds no process item record");
    if (const QString why = processTypeProblem(*process); !why.isEmpty()) return why;
    const Value& children = process->get(Ite::children);
    const std::size_t steps = children.isMap() ? children.map().size() : 0;
    // With 3 step types, `every` asks for exactly 4 items; without it 1 to 4 pass, since missing
    // last steps can still be made.
    if (every ? items.size() != steps + 1 : items.size() > steps + 1)
        return QStringLiteral("its process has %1 step items where its type has %2").arg(items.size() - 1).arg(steps);
    int c = 0;
    for (const auto& [stepType, active] : children.map()) {
        if (std::size_t(c) + 1 >= items.size()) break;
        const Value& v = items[std::size_t(c) + 1];
        const ITEpar* step = v.isRecord() ? dynamic_cast<const ITEpar*>(&v.record()) : nullptr;
        if (!step) return QStringLiteral("its step %1 has no item record").arg(c + 1);
        const Value& code = step->get(Ite::Step);
        if (!code.isNumber() || code.toInt() != stepType.toInt())
            return QStringLiteral("its step %1 is of another step type than its process has there").arg(c + 1);
        // Only the step part has to fit. Project and row may be those of another workspace, as
        // renumber rewrites them after an insert.
        if (ItemAddress::part(step->get(Ite::ind), ItemAddress::Step) != c)
            return QStringLiteral("its step %1 holds the address %2 of another step").arg(c + 1).arg(step->get(Ite::ind).str());
        ++c;
    }
    return {};
}

// Goes by the number of items alone and fills up at the end. With 3 step types and 2 items, step 0
// is skipped and steps 1 and 2 are made; items already there are not compared with their types.
void ProcessView::createMissingSteps(int row) {
    const ITEpar& process = item(row, 0);
    const Value& children = process.get(Ite::children);
    if (!children.isMap()) return;
    int c = 0;
    for (const auto& [stepType, active] : children.map()) {
        if (int(items(row).size()) <= c + 1) createStep(row, c, Value(stepType.toInt()), active.toBool());
        ++c;
    }
}

void ProcessView::createStep(int row, int c, const Value& stepType, bool active) {
    const Value processType = item(row, 0).get(Ite::Process);
    auto step = std::make_unique<ITEpar>(ProcStep{processType, stepType});
    const Value ind = ItemAddress::of(project_, tree_, row, c, 0);
    step->setInd(ind);
    step->set(Ite::active, active);
    step->set(Ite::FlagQueue, item(row, 0).get(Ite::FlagQueue));
    // Read before the step is moved into the store on the next line, after which `step` is null.
    const QStringList shown = step->get(Ite::tabs).toTextList();
    items(row).append(Value(std::move(step)));

    // One slot at c in every tab level, before the trailing empty one.
    const QStringList& names = tabWidgetNames();
    for (int k = 0; k < tabCount(); ++k) {
        Value* processEntry = childAt(&tabLevel(k), row);
        if (!processEntry) continue;
        const QString name = k < tabs_.size() ? tabs_[k].name : names.value(k);
        // A tab the step does not use still gets a slot holding null, so that slot c belongs to
        // step c on each tab.
        Value slot = Value::listOf({Value()});
        if ((shown.contains(name) || name == QStringLiteral("TabArea")) && k < tabs_.size() && tabs_[k].newRecord) {
            std::unique_ptr<TABpar> record = tabs_[k].newRecord(processType, stepType);
            record->set(Tab::ind, ind);
            slot = Value::listOf({Value(std::move(record))});
        }
        auto& stepSlots = processEntry->list();
        // An entry [[]] becomes [[a], []] after step 0 and [[a], [b], []] after step 1.
        stepSlots.insert(stepSlots.begin() + std::min<std::size_t>(std::size_t(c), stepSlots.size()), std::move(slot));
    }
}

// ================================================================ rows

Value ProcessView::popRows(const std::vector<int>& rows) {
    // Entry 0 of the result is the process level and entry k + 1 is tab k, the layout insertRows
    // takes back.
    Value::List out;
    for (int level = storeLevel::processes; level < int(store_.size()); ++level)
        out.push_back(pop_at_depth(entry(level), 0, rows));
    return Value(std::move(out));
}

Value ProcessView::copyRows(const std::vector<int>& rows) const {
    Value::List out;
    Value indexes(Value::List(rows.begin(), rows.end()));
    for (int level = storeLevel::processes; level < int(store_.size()); ++level) {
        const Value* e = entryIfAny(level);
        // A level without an entry still adds an empty list; leaving it out would shift the later
        // tabs by one in insertRows.
        out.push_back(e ? copy_at_depth(*e, 0, indexes) : emptyList());
    }
    return Value(std::move(out));
}

// The rows come in with the addresses they had where they were taken from, so renumber has to
// follow with them marked as not trusted.
void ProcessView::insertRows(int at, Value entries) {
    if (!entries.isList()) return;
    for (int level = storeLevel::processes; level < int(store_.size()); ++level) {
        const std::size_t k = std::size_t(level - storeLevel::processes);
        if (k >= entries.size()) break;
        insert_at_depth(entry(level), 0, Value(at), std::move(entries.list()[k]));
    }
}

// ================================================================ renumbering

void ProcessView::renumber(const std::vector<bool>& trusted, std::optional<int> kin, std::optional<int> kfin,
                           const SetLinks& link) {
    // Works in three stages: remember each item's old address and links while giving it the new
    // one, rewrite the tab records in the chosen rows, then repair the links from what was
    // remembered.
    const int n = count();
    if (n == 0) return;
    const int first = kin.value_or(0);
    // A kfin of 0 counts as not given: with 5 rows it makes the last row 4.
    const int last = kfin && *kfin != 0 ? *kfin : n - 1;

    struct Remembered {
        Value oldInd;
        Value deps;
        Value link;
        int row;
        bool trusted;
    };
    std::vector<Remembered> remembered;
    // Old process address -> new row, separately for the rows whose old
    // addresses are their last rows and for the others.
    QHash<QString, int> known, foreign;
    // Uses the process part of an address only, so a link to any step or version of a process
    // finds that process's row.
    auto keyText = [](const Value& ind) {
        const auto [p, t, r] = keyOf(ind);
        return QStringLiteral("%1/%2/%3").arg(p).arg(t).arg(r);
    };

    for (int i = 0; i < n; ++i) {
        // Rows beyond the end of `trusted` count as not trusted.
        const bool isTrusted = i < int(trusted.size()) && trusted[std::size_t(i)];
        Value& its = items(i);
        for (std::size_t k = 0; k < its.size(); ++k) {
            if (!its.list()[k].isRecord()) continue;
            auto* r = dynamic_cast<ITEpar*>(&its.list()[k].record());
            if (!r) continue;
            // Has to come before setInd, since the old address is the only key by which other
            // rows' links can find this row.
            remembered.push_back({r->get(Ite::ind), r->get(Ite::dependencies), r->get(Ite::link), i, isTrusted});
            // A copy of row 1 pasted at row 2 carries the same old address as its source. Here
            // known maps it to 1 and foreign to 2, so links within the copy stay there. If two
            // foreign rows share an address, the later one wins.
            if (k == 0) (isTrusted ? known : foreign).insert(keyText(r->get(Ite::ind)), i);
            r->setInd(ItemAddress::moved(r->get(Ite::ind), project_, tree_, i));
        }
    }

    const bool coding = printing(pri.Coding);
    for (int k = 0; k < tabCount(); ++k) {
        Value& level = tabLevel(k);
        for (int i = std::max(0, first); i <= last && i < n; ++i) {
            Value* processEntry = childAt(&level, i);
            if (!processEntry || !processEntry->isList()) {
                // A missing entry is reported and passed over, so the other rows and tabs are
                // still renumbered.
                pri.Error.red(QStringLiteral("Renumbering: the tab level %1 has no entry for process %2")
                                  .arg(k < tabs_.size() ? tabs_[k].name : QString::number(k))
                                  .arg(i));
                continue;
            }
            for (Value& slot : processEntry->list()) {
                if (!slot.isList()) continue;
                for (Value& version : slot.list()) {
                    if (!version.isRecord()) continue;
                    TABpar& r = version.record();
                    // Such records keep the address they have.
                    if (r.get(Tab::FlagNone)) continue;
                    const Value old = r.get(Tab::ind);
                    r.set(Tab::ind, ItemAddress::moved(old, project_, tree_, i));
                    // The message is built only when it will be printed, as this runs for each
                    // version of each step.
                    if (coding)
                        pri.Coding.white(QStringLiteral("%1 %2: %3 --> %4")
                                             .arg(item(i, 0).get(Ite::name), r.get(Tab::surname), old.str(),
                                                  r.get(Tab::ind).str()));
                }
            }
        }
    }

    if (!link) return;
    struct Pair {
        Value slaveOld, masterOld, slaveNew, masterNew;
    };
    std::vector<Pair> pairs;
    std::vector<Value> droppedLinks;                     // new addresses of slaves losing an outside master
    std::vector<std::pair<Value, Value>> droppedDeps;    // (new master address, old slave address)
    for (const Remembered& r : remembered) {
        // A row looks up its links only among rows of its own kind, or a pasted link could land on
        // an unrelated process that now has that address.
        const QHash<QString, int>& map = r.trusted ? known : foreign;
        const Value ownNew = ItemAddress::moved(r.oldInd, project_, tree_, r.row);
        if (r.deps.isList())
            for (const Value& d : r.deps.list()) {
                if (!isAddress(d)) continue;
                const auto it = map.constFind(keyText(d));
                // Here the remembered item is the master and d its slave; in the link branch below
                // the roles are reversed. A link known at both ends thus gives two equal pairs,
                // which setLinks takes without listing the slave twice.
                if (it != map.constEnd()) pairs.push_back({d, r.oldInd, ItemAddress::moved(d, project_, tree_, *it), ownNew});
                else if (!r.trusted) droppedDeps.emplace_back(ownNew, d);
            }
        if (isAddress(r.link)) {
            const auto it = map.constFind(keyText(r.link));
            if (it != map.constEnd())
                pairs.push_back({r.oldInd, r.link, ownNew, ItemAddress::moved(r.link, project_, tree_, *it)});
            else if (!r.trusted)
                droppedLinks.push_back(ownNew);
        }
    }
    // All unlinking comes before any linking, because one slave's new address can be another's old
    // one. Say a master lists slaves in rows 0 and 1, which swap: done pair by pair, unlinking old
    // row 1 would also remove the entry just linked for new row 1.
    for (const Pair& p : pairs)
        link(p.slaveOld, p.masterOld, true, p.slaveNew, p.masterNew);
    for (const Value& slave : droppedLinks)
        setLinkOfSlave(store_, slave, emptyList());
    // Also before the linking, since the old address removed here may equal the new address of a
    // slave about to be listed.
    for (const auto& [master, slave] : droppedDeps)
        if (ITEpar* m = itemAt(store_, master)) removeStep((*m)[Ite::dependencies], slave);
    // New addresses lie in this view's tree, so in the bin no pair passes and its links stay
    // removed.
    for (const Pair& p : pairs)
        if (ItemAddress::part(p.slaveNew, ItemAddress::Tree, 0) == 0 && ItemAddress::part(p.masterNew, ItemAddress::Tree, 0) == 0)
            link(p.slaveNew, p.masterNew, false, Value(), Value());
}

// Each item is treated both as master and as slave, so partners in other rows lose their end too.
// Partners are found by stored addresses, which must still be current: call this before the rows
// are popped or moved.
void ProcessView::deleteDependencies(const std::vector<int>& rows, const SetLinks& link) {
    if (!link) return;
    for (int row : rows) {
        // Rows outside the list are skipped, including negative ones, which items would count from
        // the end.
        if (row < 0 || row >= count()) continue;
        for (Value& v : items(row).list()) {
            if (!v.isRecord()) continue;
            TABpar& r = v.record(); // an item
            // Unlinking edits these lists: walk copies.
            const Value own = r.get(Ite::ind);
            const Value deps = r.get(Ite::dependencies);
            if (deps.isList())
                for (const Value& slave : deps.list())
                    link(slave, own, true, Value(), Value());
            const Value master = r.get(Ite::link);
            if (isAddress(master)) link(own, master, true, Value(), Value());
        }
    }
}
