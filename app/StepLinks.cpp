/*
 * Changes and searches the stored records of process steps for reset, copy and link, without
 * touching the display, which is left to the caller. Small helpers turn an address (project, tree,
 * process, step, version) into an item or a tab's record, and give null when it leads nowhere.
 * Steps of different processes are matched by their type, not by their position. A copy keeps the
 * version numbers equal across the tabs. The files a reset would delete must be asked for before
 * the run records are reset, because their names are read from those records.
 */
#include "app/StepLinks.h"

#include "app/Inheritance.h"
#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/ItemAddress.h"
#include "core/VISpar.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>

namespace stepLinks {

namespace {

using Tab = TABpar::F;
using Ite = ITEpar::F;
using Run = dataTreePar::F;
// Every record of a step names its process type alike.
constexpr auto kProcess = Run::Process;

// An empty list means not linked, just as a missing field does.
bool isLinked(const TABpar& r) {
    const Value* l = r.find(Tab::link);
    return l && l->isList() && l->size() > 0;
}

// The process entry [process item, step items...] at `ind`, or null.
Value* processEntry(Value& store, const Value& ind) {
    Value* v = &store.list().at(storeLevel::processes);
    for (std::size_t k = 0; k < 3; ++k) {
        const int i = ItemAddress::part(ind, k);
        // Project, tree and process index are followed in turn; one that is negative or past the
        // end gives null.
        if (!v->isList() || i < 0 || i >= int(v->size())) return nullptr;
        v = &(*v)[std::size_t(i)];
    }
    return v->isList() ? v : nullptr;
}

// `c` counts the steps from 0, whereas in the process entry step 0 stands at index 1, behind the
// process item.
ITEpar* stepItem(Value& store, const Value& ind, int c) { return itemAt(store, ItemAddress::ofStep(ind, c, 0)); }

int stepTypeOf(const ITEpar& item) {
    const Value& s = item.get(Ite::Step);
    return s.isNumber() ? s.toInt() : -1;
}

// The record of one tab at the address (version -1 the newest).
TABpar* recordAt(Value& store, const QString& tab, const Value& ind) {
    Value* versions = tabVersions(store, tab, ind);
    if (!versions || !versions->isList() || versions->size() == 0) return nullptr;
    int v = ItemAddress::part(ind, ItemAddress::Version);
    // Negative versions count from the end: with 3 versions, -1 becomes 2, while -4 becomes -1 and
    // gives null.
    if (v < 0) v += int(versions->size());
    if (v < 0 || v >= int(versions->size())) return nullptr;
    Value& r = (*versions)[std::size_t(v)];
    if (!r.isRecord()) return nullptr;
    // A record marked FlagNone counts as no record, so callers pass over that tab.
    const Value* none = r.record().find(Tab::FlagNone);
    return none && none->toBool() ? nullptr : &r.record();
}

// Every stored version of every tab of the step at `ind`.
void eachVersion(Value& store, const Value& ind, const std::function<void(TABpar&)>& f) {
    for (const QString& tab : tabWidgetNames()) {
        Value* versions = tabVersions(store, tab, ind);
        if (!versions || !versions->isList()) continue;
        for (Value& v : versions->list())
            if (v.isRecord()) f(v.record());
    }
}

// The accumulator files a run record names.
QStringList accumulatorFiles(const dataTreePar& data) {
    QStringList out;
    for (const QString& field : {QString(Run::mediaPIV), QString(Run::compMin)}) {
        const Value* acc = data.find(field);
        if (!acc || !acc->isAccumulator()) continue;
        const QString name = acc->accumulator().field(QStringLiteral("outName")).toText();
        if (!name.isEmpty()) out << name;
    }
    return out;
}

// An empty id stands for no run; both callers that delete or list files stop there.
QString runIdOf(const dataTreePar& data) {
    const Value* id = data.find(Run::name_proc);
    return id && id->isText() ? id->toText() : QString();
}

// Whether any step item of the store, but those of `apart`, holds a run
// record of the run `runId`.
bool runHeldElsewhere(Value& store, const QString& runId, const QSet<const ITEpar*>& apart = {}) {
    for (Value& project : store.list().at(storeLevel::processes).list())
        for (Value& tree : project.list())
            for (Value& process : tree.list())
                for (Value& v : process.list()) {
                    auto* item = v.isRecord() ? dynamic_cast<ITEpar*>(&v.record()) : nullptr;
                    // Items are told apart by their place in memory, so `apart` is valid only as
                    // long as the store is not rebuilt.
                    if (!item || apart.contains(item)) continue;
                    if (runIdOf(item->procdata()) == runId) return true;
                }
    return false;
}

} // namespace

int stepCount(Value& store, const Value& ind) {
    Value* entry = processEntry(store, ind);
    // The process item at the front is not a step, hence one less.
    return entry ? int(entry->size()) - 1 : 0;
}

// The first step of that type wins; -1 means that the process has none.
int positionOfType(Value& store, const Value& ind, int stepType) {
    const int n = stepCount(store, ind);
    for (int c = 0; c < n; ++c)
        if (ITEpar* item = stepItem(store, ind, c))
            if (stepTypeOf(*item) == stepType) return c;
    return -1;
}

// ================================================================ reset

void resetRunRecord(Value& store, const Value& ind, const std::function<bool(const QString&)>& mayRemove) {
    ITEpar* item = itemAt(store, ind);
    if (!item) return;
    // A copy, because the run id and the file names are still needed after resetRun().
    const dataTreePar old = item->procdata();
    item->resetRun();
    // All versions are marked, not just the current one, so going back to an older version does
    // not show the step as run. Tabs without the flag do not get one.
    eachVersion(store, ind, [](TABpar& r) {
        if (r.has(Tab::flagRun)) r.set(Tab::flagRun, RunState::notRun);
    });

    // The old sums must not come back into a later run of this step.
    const QString runId = runIdOf(old);
    // Checked after this item was reset, or it would find itself as a holder of the run. When
    // several steps of one reset share a run, the earlier ones leave the files and the last holder
    // removes them.
    if (runId.isEmpty() || runHeldElsewhere(store, runId)) return;
    // An empty `mayRemove` permits every file. A file that cannot be deleted is only logged; the
    // reset itself stands.
    for (const QString& file : accumulatorFiles(old))
        if (QFileInfo::exists(file) && (!mayRemove || mayRemove(file)) && !QFile::remove(file))
            pri.Error.red(QStringLiteral("The accumulator file %1 of the reset step could not be removed").arg(file));
}

QStringList sumsRemovedByReset(Value& store, const std::vector<Value>& steps) {
    // A run that a step outside the reset still holds keeps its sums.
    QSet<const ITEpar*> reset;
    // All steps of the reset are set apart together, since none of them has been reset yet. This
    // gives the state that resetRunRecord() meets at the last holder of a run.
    for (const Value& step : steps)
        if (const ITEpar* item = itemAt(store, step)) reset.insert(item);
    QStringList out;
    for (const ITEpar* item : reset) {
        const QString runId = runIdOf(item->procdata());
        if (runId.isEmpty() || runHeldElsewhere(store, runId, reset)) continue;
        for (const QString& file : accumulatorFiles(item->procdata()))
            if (QFileInfo::exists(file) && !out.contains(file)) out << file;
    }
    // A QSet has no fixed order, so the names are sorted to give the same list each time.
    out.sort();
    return out;
}

// Gives first the inactive steps just before `ind`, going backwards, then the steps from the last
// one back to `ind`. With five steps, `ind` at 3, and 2 and 1 inactive with a negative flagRun
// while 0 is active, the order is 2, 1, 4, 3.
std::vector<Value> resetOrder(Value& store, const Value& ind) {
    std::vector<Value> out;
    const int p = ItemAddress::part(ind, ItemAddress::Step, 0);
    for (int c = p - 1; c >= 0; --c) {
        ITEpar* item = stepItem(store, ind, c);
        if (!item) break;
        // The first active step, or one whose flagRun is 0 or more, ends the walk. A missing flag
        // reads as 0 and ends it too.
        if (item->get(Ite::active) || item->intOr(Ite::flagRun, 0) >= 0) break;
        out.push_back(item->get(Ite::ind));
    }
    for (int c = stepCount(store, ind) - 1; c >= p; --c)
        if (ITEpar* item = stepItem(store, ind, c)) out.push_back(item->get(Ite::ind));
    return out;
}

// ================================================================ cameras

std::optional<std::pair<int, int>> cameraMismatch(Value& store, const Value& slave, const Value& master) {
    const ITEpar* item = itemAt(store, slave);
    if (!item) return std::nullopt;
    QString tab, ncam;
    if (stepTypeOf(*item) == StepTypes::min) tab = QStringLiteral("Input"), ncam = INPpar::F::ncam;
    else if (stepTypeOf(*item) == StepTypes::cal) tab = QStringLiteral("Calibration"), ncam = CALpar::F::ncam;
    else return std::nullopt;
    const TABpar* a = recordAt(store, tab, slave);
    const TABpar* b = recordAt(store, tab, master);
    // Without both records there is nothing to compare, which callers take as compatible.
    if (!a || !b) return std::nullopt;
    const int na = a->intOr(ncam, 0), nb = b->intOr(ncam, 0);
    if (na == nb) return std::nullopt;
    // Slave first, then master, the order cameraMessage() expects.
    return std::pair<int, int>{na, nb};
}

QString cameraMessage(int ncamSlave, int ncamMaster) {
    return QStringLiteral("The number of cameras in the current step (=%1) is different from that in the selected "
                          "step (=%2). Please, select a different step or modify the number of cameras in the "
                          "selected step before proceeding!")
        .arg(ncamSlave)
        .arg(ncamMaster);
}

// ================================================================ copy

std::optional<Value> copyPars(Value& store, const Value& slave, const Value& master, bool FlagNew, QString* why) {
    ITEpar* slaveItem = itemAt(store, slave);
    ITEpar* masterItem = itemAt(store, master);
    if (!slaveItem || !masterItem) {
        if (why) *why = QStringLiteral("no step at %1 or %2").arg(slave.str(), master.str());
        return std::nullopt;
    }
    // The records of two step types do not correspond, so nothing is written before this check has
    // passed.
    if (stepTypeOf(*slaveItem) != stepTypeOf(*masterItem)) {
        if (why)
            *why = QStringLiteral("a %1 step cannot be copied onto a %2 step")
                       .arg(stepTypeName(stepTypeOf(*masterItem)), stepTypeName(stepTypeOf(*slaveItem)));
        return std::nullopt;
    }

    Value newInd = slave;
    if (FlagNew) {
        // A new version after the newest, the same in every tab.
        int versions = 0;
        for (const QString& tab : tabWidgetNames())
            if (Value* v = tabVersions(store, tab, slave)) versions = std::max(versions, int(v->size()));
        // The new index is the largest version count of all tabs: with 3, 3 and 2 versions it is
        // 3.
        newInd = ItemAddress::ofStep(slave, ItemAddress::part(slave, ItemAddress::Step), versions);
    }
    // These fields say which step a record belongs to and must stay the slave's own.
    const QStringList except{Tab::ind, Tab::link, kProcess};
    for (const QString& tab : tabWidgetNames()) {
        Value* versions = tabVersions(store, tab, slave);
        TABpar* from = recordAt(store, tab, master);
        TABpar* own = recordAt(store, tab, slave);
        // A tab that either step lacks is left as it is.
        if (!versions || !from || !own) continue;
        if (FlagNew) {
            // Starting from the slave's own record keeps the excepted fields when the master's
            // values are laid over it.
            std::unique_ptr<TABpar> created = own->duplicate();
            created->copyfrom(from, except);
            created->set(Tab::ind, newInd);
            // A tab with fewer versions is filled up with duplicates, so that the copy gets the
            // same index everywhere: from 2 versions, one duplicate goes to index 2 and the copy
            // to 3.
            while (int(versions->size()) < ItemAddress::part(newInd, ItemAddress::Version))
                versions->append(Value(own->duplicate()));
            versions->append(Value(std::move(created)));
        } else {
            own->copyfrom(from, except);
        }
    }
    // The run record is left out here because the next line copies it with its own exceptions. The
    // slave keeps its dependencies, so steps linked to it stay linked.
    slaveItem->copyfrom(masterItem, QStringList{Ite::procdata, Ite::ind, Ite::link, Ite::Process, Ite::dependencies});
    // The run id comes along, so two steps can name the same run; resetRunRecord() therefore looks
    // for other holders before it deletes files.
    slaveItem->procdata().copyfrom(&masterItem->procdata(), except);
    slaveItem->setInd(newInd);
    return newInd;
}

std::vector<std::pair<Value, Value>> pairsUpTo(Value& store, const Value& slave, const Value& master) {
    std::vector<std::pair<Value, Value>> out;
    const int p = ItemAddress::part(slave, ItemAddress::Step, 0);
    for (int c = 0; c <= p; ++c) {
        ITEpar* s = stepItem(store, slave, c);
        if (!s) continue;
        // Matched by type: if the slave's process has the types A, B, C and the master's A, C,
        // then position 2 yields the pairs 0-0 and 2-1, and B is left out.
        const int m = positionOfType(store, master, stepTypeOf(*s));
        ITEpar* mi = m >= 0 ? stepItem(store, master, m) : nullptr;
        if (mi) out.emplace_back(s->get(Ite::ind), mi->get(Ite::ind));
    }
    return out;
}

bool copyVIS(Value& store, const Value& slave, const Value& master) {
    TABpar* own = recordAt(store, QStringLiteral("Vis"), slave);
    TABpar* from = recordAt(store, QStringLiteral("Vis"), master);
    if (!own || !from) return false;
    const Value* fields = from->find(VISpar::F::graphics_fields);
    if (!fields || !fields->isList()) return false;
    // Only the fields that the master's record lists as graphics are taken, written into the
    // slave's present version without adding a new one.
    own->copyfromfields(from, fields->toTextList());
    return true;
}

ValueMap linkableSteps(Value& store, const Value& shown, bool FlagExcludeLinked) {
    ValueMap out;
    ITEpar* shownItem = itemAt(store, shown);
    if (!shownItem) return out;
    const int type = stepTypeOf(*shownItem);
    const int project = ItemAddress::part(shown, ItemAddress::Project);
    ProcessView list(store, project, 0);
    for (int row = 0; row < list.count(); ++row) {
        // The rows are those of tree 0, so the step's own process is skipped only if the step lies
        // in that tree; elsewhere the same row number means another process.
        if (ItemAddress::part(shown, ItemAddress::Tree) == 0 && row == ItemAddress::part(shown, ItemAddress::Process)) continue;
        Value& its = list.items(row);
        const ITEpar& process = list.item(row, 0);
        for (std::size_t k = 1; k < its.size(); ++k) {
            auto* step = its.list()[k].isRecord() ? dynamic_cast<ITEpar*>(&its.list()[k].record()) : nullptr;
            if (!step || stepTypeOf(*step) != type || !step->get(Ite::active)) continue;
            // When linking, a step that itself follows a master is not offered as one.
            if (FlagExcludeLinked && isLinked(*step)) continue;
            // The key is also the menu text and starts with the row counted from 1, so processes
            // of the same name stay distinct: row 2 gives "3: name".
            out.insert(QStringLiteral("%1: %2").arg(row + 1).arg(process.get(Ite::name)),
                       ValueMap{{"ind", step->get(Ite::ind)}, {"icon", process.get(Ite::icon)}});
        }
    }
    return out;
}

} // namespace stepLinks
