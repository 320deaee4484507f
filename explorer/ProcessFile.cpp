/*
 * Carries one process between a project's store and a file of its own. The list it writes and
 * reads has the process's items first and then one history per tab, each wrapped in a list of
 * exactly one element. On saving, run codes of queued or running steps are settled before the list
 * is written; on insertion the list is checked, settled on a copy, appended as the last row and
 * given addresses of its new place. A second group of functions looks into a process file for a
 * run record stored later than the one in memory and hands back a duplicate of it.
 */
#include "explorer/ProcessFile.h"

#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"

#include <QDateTime>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace {

using Ite = ITEpar::F;
using Tab = TABpar::F;

Value emptyList() { return Value(Value::List{}); }

// The single element of a one-element list, or null.
const Value* single(const Value& entry) {
    return entry.isList() && entry.size() == 1 ? &entry.list()[0] : nullptr;
}
Value* single(Value& entry) { return entry.isList() && entry.size() == 1 ? &entry.list()[0] : nullptr; }

const ITEpar* itemOf(const Value& v) { return v.isRecord() ? dynamic_cast<const ITEpar*>(&v.record()) : nullptr; }

// A view without tabs of its own falls back on the default ones, so histories can be checked
// before the view is set up.
StoreTabs tabsOf(ProcessView& view) { return view.tabs().isEmpty() ? defaultStoreTabs() : view.tabs(); }

// A code that is not a number counts as neither queued nor running and is left alone.
bool transientRunState(const Value& code) {
    const std::optional<int> c = code.isNumber() ? std::optional<int>(code.toInt()) : std::nullopt;
    return c == RunState::queued || c == RunState::running;
}

bool stoppedRunState(const Value& code) { return code.isNumber() && code.toInt() == RunState::stopped; }

using CodeTest = bool (*)(const Value& code);

// Each copy of the code is tested on its own: a run record or tab record that is already at rest
// keeps its code even when its item's code changes.
void settleField(TABpar& record, const QString& field, CodeTest settles, int code) {
    if (Value* v = record.find(field); v && settles(*v)) *v = code;
}

// A record set up for a run holds its pairs.
bool runRecordSetUp(const ITEpar& step) {
    const Value* pairs = step.procdata().find(dataTreePar::F::nsteps);
    return pairs && pairs->isNumber() && pairs->toInt() > 0;
}

// Every step whose code `settles` takes the code `restingCode` gives it
// (none: it keeps its own), in its item, its run record and its tab records.
void settleSteps(Value& list, CodeTest settles, const std::function<std::optional<int>(const ITEpar&)>& restingCode) {
    if (!list.isList() || list.size() == 0) return;
    Value* items = single(list.list()[0]);
    if (!items || !items->isList()) return;
    // Entry 0 is the process itself, so steps start at 1, while the histories count steps from 0:
    // the versions of items[2] lie in slot 1 of every tab.
    for (std::size_t c = 1; c < items->size(); ++c) {
        auto* step = (*items)[c].isRecord() ? dynamic_cast<ITEpar*>(&(*items)[c].record()) : nullptr;
        if (!step || !settles(step->get(Ite::flagRun))) continue;
        // Asked before anything is written, since the answer may depend on the step's present
        // codes and run record.
        const std::optional<int> code = restingCode(*step);
        if (!code) continue;
        step->set(Ite::flagRun, *code);
        settleField(step->procdata(), dataTreePar::F::flagRun, settles, *code);
        for (std::size_t level = 1; level < list.size(); ++level) {
            Value* history = single(list.list()[level]);
            if (!history || !history->isList() || c - 1 >= history->size() || !(*history)[c - 1].isList()) continue;
            for (Value& version : (*history)[c - 1].list())
                if (version.isRecord()) settleField(version.record(), Tab::flagRun, settles, *code);
        }
    }
}

} // namespace

// A step with 500 pairs in its run record rests as stopped and can go on; with 0 pairs, or none
// recorded, it rests as never run.
int restingRunState(const ITEpar& step) { return runRecordSetUp(step) ? RunState::stopped : RunState::notRun; }

void settleRunStates(Value& list, const RestingCode& restingCode) {
    settleSteps(list, transientRunState, [&](const ITEpar& step) { return std::optional<int>(restingCode(step)); });
}

void settleImportedRunStates(Value& list) {
    settleRunStates(list);
    // An active step stopped before its run record was set up (a crash
    // before the set-up) has nothing to resume: it comes in never run, so
    // that Run computes it. Inactive steps keep the code a later step's
    // start gave them.
    settleSteps(list, stoppedRunState, [](const ITEpar& step) {
        return step.get(Ite::active) && !runRecordSetUp(step) ? std::optional<int>(RunState::notRun) : std::nullopt;
    });
}

// With three tabs the result has four entries. A row outside the view throws, so callers must pass
// an existing one.
Value processFileList(ProcessView& view, int row) {
    if (row < 0 || row >= view.count()) throw std::out_of_range("No process at this row");
    Value::List out;
    out.push_back(Value::listOf({view.items(row)}));
    for (int k = 0; k < view.tabCount(); ++k) {
        const Value& level = view.tabLevel(k);
        // A tab level too short for this row still adds an entry, so that the tabs after it keep
        // their index.
        out.push_back(Value::listOf({std::size_t(row) < level.size() ? level.list()[std::size_t(row)] : emptyList()}));
    }
    return Value(std::move(out));
}

Value settledProcessFileList(ProcessView& view, int row, const RestingCode& restingCode) {
    Value list = processFileList(view, row);
    settleRunStates(list, restingCode);
    return list;
}

void saveProcessFile(ProcessView& view, int row, const QString& filename, const RestingCode& restingCode) {
    saveList(settledProcessFileList(view, row, restingCode), filename);
}

// Reads the name without the full check of processFileProblem, so it tests each level itself and
// gives an empty name for a list of another shape.
QString processFileName(const Value& list) {
    if (!list.isList() || list.size() == 0) return {};
    const Value* items = single(list.list()[0]);
    if (!items || !items->isList() || items->size() == 0) return {};
    const ITEpar* process = itemOf(items->list()[0]);
    return process ? process->get(Ite::name) : QString();
}

// Returns the first problem as the tail of a sentence, or an empty text when the list fits this
// view. The order of the tests matters: later steps dereference `single` and `itemOf` without
// asking again, relying on the tests before them.
QString processFileProblem(ProcessView& view, const Value& list) {
    const int levels = 1 + view.tabCount();
    if (!list.isList()) return QStringLiteral("it holds no list of records");
    // Only too few entries are refused; entries past the view's tabs are not looked at.
    if (int(list.size()) < levels)
        return QStringLiteral("it holds %1 of the %2 entries of a process file").arg(list.size()).arg(levels);
    for (int level = 0; level < levels; ++level)
        if (!single(list.list()[std::size_t(level)]))
            return QStringLiteral("its entry %1 does not hold exactly one process").arg(level);

    const Value& items = *single(list.list()[0]);
    if (!items.isList() || items.size() == 0 || !itemOf(items.list()[0]))
        return QStringLiteral("it holds no process item record");
    const ITEpar& process = *itemOf(items.list()[0]);
    if (const QString misplaced = stepPlaceProblem(items, true); !misplaced.isEmpty()) return misplaced;
    const Value& children = process.get(Ite::children);
    // A process without a children map counts as having no steps, and each history must then hold
    // exactly one slot.
    const int steps = children.isMap() ? int(children.map().size()) : 0;

    const StoreTabs tabs = tabsOf(view);
    for (int k = 0; k < view.tabCount(); ++k) {
        const Value& stepSlots = *single(list.list()[std::size_t(k + 1)]);
        const QString tabName = k < tabs.size() ? tabs[k].name : QString::number(k);
        // There is one slot more than there are steps: 4 children call for 5 slots.
        if (!stepSlots.isList() || int(stepSlots.size()) != steps + 1)
            return QStringLiteral("its %1 history does not have one slot per step").arg(tabName);
        // A tab the store does not describe is named by its number, and the class of its records
        // is not compared.
        const QString expected = k < tabs.size() ? tabs[k].parClass : QString();
        for (const Value& slot : stepSlots.list()) {
            // Null slots and null versions are allowed; they stand for places with no record.
            if (slot.isNull()) continue;
            if (!slot.isList()) return QStringLiteral("its %1 history holds something else than versions").arg(tabName);
            for (const Value& version : slot.list()) {
                if (version.isNull()) continue;
                if (!version.isRecord())
                    return QStringLiteral("its %1 history holds something else than records").arg(tabName);
                if (!expected.isEmpty() && version.record().parClass() != expected)
                    return QStringLiteral("its %1 history holds %2 records where %3 records belong")
                        .arg(tabName, version.record().parClass(), expected);
            }
        }
    }
    return {};
}

int insertProcessFile(ProcessView& view, const Value& list) {
    // Checked before the view is touched, so a refused list throws and leaves the project as it
    // was.
    const QString problem = processFileProblem(view, list);
    if (!problem.isEmpty()) throw std::invalid_argument(problem.toStdString());
    // A file written in the middle of a run (or by a run that crashed) may
    // hold steps caught queued or running: they come in as they were before.
    Value settled = list;
    settleImportedRunStates(settled);
    view.ensure();
    // Counted after ensure() and before the insertion, which makes it the index the new process
    // will have.
    const int row = view.count();
    view.insertRows(row, settled);

    const int p = view.project();
    const int t = view.tree();
    for (Value& v : view.items(row).list()) {
        auto* item = v.isRecord() ? dynamic_cast<ITEpar*>(&v.record()) : nullptr;
        if (!item) continue;
        // The items still carry the addresses they had when saved; each is moved to this project,
        // tree and row. Links and dependencies are emptied, since they were made in the place the
        // process came from.
        item->setInd(ItemAddress::moved(item->get(Ite::ind), p, t, row));
        item->set(Ite::link, emptyList());
        item->set(Ite::dependencies, emptyList());
        item->procdata().set(dataTreePar::F::link, emptyList());
    }
    for (int k = 0; k < view.tabCount(); ++k) {
        // Relies on insertRows having added this row to every tab level.
        Value& stepSlots = view.tabLevel(k).list()[std::size_t(row)];
        int c = 0;
        for (Value& slot : stepSlots.list()) {
            if (slot.isList())
                for (Value& version : slot.list()) {
                    if (!version.isRecord()) continue;
                    TABpar& r = version.record();
                    // As every move of the store leaves it: a record that
                    // stands for no step keeps its address.
                    if (r.get(Tab::FlagNone)) continue;
                    const Value old = r.get(Tab::ind);
                    // An address with fewer than five parts cannot be moved and is built anew: in
                    // the third slot (c = 2) of row 4 it becomes project, tree, 4, 2, 0.
                    r.set(Tab::ind, old.isList() && old.size() >= 5 ? ItemAddress::moved(old, p, t, row)
                                                                   : ItemAddress::of(p, t, row, c, 0));
                    if (r.has(Tab::link)) r.set(Tab::link, emptyList());
                }
            // Counts slots that hold no list as well, so that `c` stays the slot's index.
            ++c;
        }
    }
    return row;
}

// Replaces characters one for one, so "a b/c" becomes "a_b_c" and the length is kept. Two
// different names can give the same stem, "a b" and "a/b" for example, so the result is not a
// unique key.
QString processFileStem(const QString& processName) {
    QString out;
    out.reserve(processName.size());
    for (const QChar ch : processName) {
        const bool unsafe = ch.isSpace() || ch.unicode() < 32 || ch == QLatin1Char('/') || ch == QLatin1Char('\\') ||
                            ch == QLatin1Char(':') || ch == QLatin1Char('*') || ch == QLatin1Char('?') ||
                            ch == QLatin1Char('"') || ch == QLatin1Char('<') || ch == QLatin1Char('>') ||
                            ch == QLatin1Char('|');
        out += unsafe ? QLatin1Char('_') : ch;
    }
    bool dotsOnly = true;
    for (const QChar ch : out)
        if (ch != QLatin1Char('.')) dotsOnly = false;
    // A name of dots only, such as "..", would point at a folder rather than name a file.
    if (out.isEmpty() || dotsOnly) out = QStringLiteral("_");
    return out;
}

QString processFileTarget(const QString& name, const QString& ext) {
    QString root = name;
    // The extension is taken off first so that it is not doubled: the name "p.ext" with ".ext"
    // goes on as "p". The comparison is case-sensitive.
    if (!ext.isEmpty() && root.endsWith(ext)) root.chop(ext.size());
    return myStandardRoot(root) + ext;
}

namespace {
// Seconds since the epoch, the unit the file time is converted to below. A record without a time
// counts as 0, older than any real store.
double storeTimeOf(const dataTreePar& data) {
    const Value* t = data.find(dataTreePar::F::storeTime);
    return t && t->isNumber() ? t->toDouble() : 0.0;
}
} // namespace

namespace {
// The run record of `step`'s place in the process file `path`, when that file
// stored the run `run` later than `after` and reads whole, sums included,
// with the step at rest.
std::unique_ptr<dataTreePar> storeOfRun(const ITEpar& step, const QString& path, const QString& run, double after) {
    // A file last written before the record was stored cannot hold a later store.
    const QFileInfo info(path);
    // Cheap tests come first, so that an unchanged file is never loaded.
    if (run.isEmpty() || !info.isFile() || double(info.lastModified().toMSecsSinceEpoch()) / 1000.0 <= after)
        return nullptr;
    const LoadedList loaded = loadList(path);
    // A list that came with an error is refused even though it could be read.
    if (!loaded.list || !loaded.error.isEmpty()) return nullptr;
    const Value& list = *loaded.list;
    const int c = ItemAddress::part(step.get(Ite::ind), ItemAddress::Step);
    if (c < 0 || !list.isList() || list.size() == 0) return nullptr;
    const Value* items = single(list.list()[0]);
    if (!items || !items->isList() || std::size_t(c) + 1 >= items->size()) return nullptr;
    // The address counts steps from 0 and the items have the process in front: c = 2 means
    // items[3]. The step number is compared as well, because the file may hold other steps in
    // these places.
    const ITEpar* stored = itemOf(items->list()[std::size_t(c) + 1]);
    if (!stored || stored->get(Ite::Step).toInt() != step.get(Ite::Step).toInt()) return nullptr;
    const dataTreePar& data = stored->procdata();
    const Value* storedRun = data.find(dataTreePar::F::name_proc);
    if (!storedRun || !storedRun->isText() || storedRun->toText() != run) return nullptr;
    // The file's date only shows that something was written later; this compares the time of the
    // store itself.
    if (storeTimeOf(data) <= after) return nullptr;
    // A file caught mid-run keeps its steps at rest: anything else is no store.
    const Value* code = data.find(dataTreePar::F::flagRun);
    if (!code || !code->isNumber() || transientRunState(*code) || code->toInt() == RunState::notRun) return nullptr;
    std::unique_ptr<TABpar> copy = data.duplicate();
    auto* taken = dynamic_cast<dataTreePar*>(copy.get());
    if (!taken) return nullptr;
    // Ownership passes over only once the cast has succeeded; on the early return `copy` still
    // frees the duplicate.
    copy.release();
    return std::unique_ptr<dataTreePar>(taken);
}
} // namespace

// Applies to stopped steps with a set-up run record. `file` may be null; otherwise it gets the
// path looked at even when nothing later is found there, but is left alone when the step does not
// qualify.
std::unique_ptr<dataTreePar> laterStoreOnDisk(const ITEpar& step, QString* file) {
    if (step.intOr(Ite::flagRun, 0) != RunState::stopped || !runRecordSetUp(step)) return nullptr;
    const dataTreePar& own = step.procdata();
    const QString path = own.procOutName();
    if (file) *file = path;
    const Value* ownRun = own.find(dataTreePar::F::name_proc);
    if (!ownRun || !ownRun->isText()) return nullptr;
    return storeOfRun(step, path, ownRun->toText(), storeTimeOf(own));
}

// The step has never run here, so it has no store of its own to compare with: the run's name comes
// from the caller, and any store time above 0 is late enough.
std::unique_ptr<dataTreePar> startedStoreOnDisk(const ITEpar& step, const QString& run, const QString& processFile) {
    if (step.intOr(Ite::flagRun, 0) != RunState::notRun) return nullptr;
    return storeOfRun(step, processFile, run, 0.0);
}

QString processFileOfDataFile(const QString& filename) {
    const QFileInfo info(filename);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return {};
    const QString ext = QLatin1Char('.') + suffix;
    QString root = filename.left(filename.size() - ext.size());
    if (!root.endsWith(QStringLiteral("_data"))) return {};
    // Cuts the 5 characters of "_data": "a_data.ext" gives "a.ext". A name without a suffix, or
    // without "_data" right before it, gives an empty result.
    root.chop(5);
    return root + ext;
}
