#include "explorer/WorkspaceFile.h"

#include "core/ItemAddress.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/TabTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace {

bool isRecordOf(const Value& v, QLatin1String parClass) { return v.isRecord() && v.record().parClass() == parClass; }

QString nameOf(const Value& record) {
    if (!record.isRecord()) return {};
    const Value* name = record.record().find(TABpar::F::name);
    return name && name->isText() ? name->toText() : QString();
}

const ITEpar* itemOf(const Value& v) { return v.isRecord() ? dynamic_cast<const ITEpar*>(&v.record()) : nullptr; }

// The step item a link or a dependency names among a project's processes
// ([process list, bin]): a step (not a process row) of a process of the
// list, in the same project as `from`; null when there is none.
const ITEpar* linkedStep(const Value& lists, const Value& from, const Value& address) {
    using A = ItemAddress;
    if (A::part(address, A::Project) != A::part(from, A::Project) || A::part(address, A::Tree) != 0) return nullptr;
    const int process = A::part(address, A::Process), step = A::part(address, A::Step);
    const Value& list = lists[0];
    if (!list.isList() || process < 0 || std::size_t(process) >= list.size() || step < 0) return nullptr;
    const Value& items = list[std::size_t(process)];
    if (!items.isList() || std::size_t(step) + 1 >= items.size()) return nullptr;
    return itemOf(items[std::size_t(step) + 1]);
}

QString itemName(const ITEpar& item) {
    const Value* name = item.find(TABpar::F::name);
    return name && name->isText() ? name->toText() : QString();
}

// The process row `p` of tree `t` (0 the list, 1 the bin), or null.
const ITEpar* processRow(const Value& lists, int t, int p) {
    if (t != 0 && t != 1) return nullptr;
    const Value& list = lists[std::size_t(t)];
    if (!list.isList() || p < 0 || std::size_t(p) >= list.size()) return nullptr;
    const Value& items = list[std::size_t(p)];
    return items.isList() && items.size() > 0 ? itemOf(items[0]) : nullptr;
}

// The process "PIV process 1", as the explorer names it; with its row
// number when another row of its tree has the same name (a pasted copy
// keeps it), so that two rows are told apart.
QString processText(const Value& lists, int t, int p) {
    const ITEpar* row = processRow(lists, t, p);
    const QString name = row ? itemName(*row) : QString();
    const QString text = QStringLiteral("the process \"%1\"").arg(name);
    const Value& list = lists[std::size_t(t == 1 ? 1 : 0)];
    for (std::size_t other = 0; row && other < list.size(); ++other) {
        const ITEpar* twin = int(other) == p ? nullptr : processRow(lists, t, int(other));
        if (twin && itemName(*twin) == name) return text + QStringLiteral(" (row %1)").arg(p + 1);
    }
    return text;
}

// The step "PIV" of the process "PIV process 1".
QString stepText(const Value& lists, const ITEpar& step) {
    using A = ItemAddress;
    const Value& ind = step.get(TABpar::F::ind);
    return QStringLiteral("The step \"%1\" of %2")
        .arg(itemName(step), processText(lists, A::part(ind, A::Tree), A::part(ind, A::Process)));
}

bool linked(const ITEpar& item) {
    const Value& link = item.get(TABpar::F::link);
    return link.isList() && link.size() > 0;
}

// The master of a linked item, found as linkedStep finds it.
const ITEpar* masterOf(const Value& lists, const ITEpar& item) {
    return linked(item) ? linkedStep(lists, item.get(TABpar::F::ind), item.get(TABpar::F::link)) : nullptr;
}

// Why the link of `item` (a step of the process list) is none the window
// makes: a link names a step of the same type in another process of the
// list, in the same project, and the links from it never come back to it.
// Empty when it is one.
QString linkProblem(const Value& lists, const ITEpar& item) {
    using A = ItemAddress;
    const Value& ind = item.get(TABpar::F::ind);
    const Value& link = item.get(TABpar::F::link);
    if (A::sameStep(link, ind)) return QStringLiteral("%1 is linked to itself.").arg(stepText(lists, item));
    const ITEpar* master = linkedStep(lists, ind, link);
    if (!master || A::part(link, A::Process) == A::part(ind, A::Process))
        return QStringLiteral("%1 is linked to %2, which is no step of another process of its project.")
            .arg(stepText(lists, item), link.str());
    // Named only for a link that is refused: each name looks through the tree.
    const auto masterText = [&] { return stepText(lists, *master).replace(0, 1, QLatin1Char('t')); };
    if (!(master->get(ITEpar::F::Step) == item.get(ITEpar::F::Step)))
        return QStringLiteral("%1 is linked to %2, which is a step of another type.")
            .arg(stepText(lists, item), masterText());
    if (followsLinksTo(*master, item, [&lists](const ITEpar& step) { return masterOf(lists, step); }))
        return QStringLiteral("%1 is linked to %2, which is linked itself: the links go round in a loop.")
            .arg(stepText(lists, item), masterText());
    return {};
}

// The items of each process of a tree of a project's processes whose place
// in their process lies in [from, to): the process row at 0, its steps after.
std::vector<ITEpar*> itemsAt(Value& tree, std::size_t from, std::size_t to) {
    std::vector<ITEpar*> out;
    if (!tree.isList()) return out;
    for (Value& items : tree.list()) {
        if (!items.isList()) continue;
        for (std::size_t k = from; k < std::min(to, items.size()); ++k)
            if (items[k].isRecord())
                if (auto* item = dynamic_cast<ITEpar*>(&items[k].record())) out.push_back(item);
    }
    return out;
}
// A row's address names its first step too: rows and steps are kept apart.
std::vector<ITEpar*> rowsOf(Value& tree) { return itemsAt(tree, 0, 1); }
std::vector<ITEpar*> stepsOf(Value& tree) { return itemsAt(tree, 1, std::numeric_limits<std::size_t>::max()); }

// The linked steps `master` lists, as the links of the list's steps say:
// each step linked to it once, at the newest version the master listed it
// with (or at its own address when it did not list it), nothing else.
Value dependenciesByLinks(const std::vector<ITEpar*>& steps, const ITEpar& master) {
    using A = ItemAddress;
    const Value& listed = master.get(ITEpar::F::dependencies);
    Value deps(Value::List{});
    for (const ITEpar* slave : steps) {
        const Value& link = slave->get(TABpar::F::link);
        if (!linked(*slave) || !A::sameStep(link, master.get(TABpar::F::ind))) continue;
        const Value& ind = slave->get(TABpar::F::ind);
        Value entry = ind;
        bool found = false;
        if (listed.isList())
            for (const Value& d : listed.list())
                if (A::sameStep(d, ind) && (!found || A::part(d, A::Version) > A::part(entry, A::Version))) {
                    entry = d;
                    found = true;
                }
        deps.append(entry);
    }
    return deps;
}

// The same addresses, in any order.
bool sameEntries(const Value& a, const Value& b) {
    if (!a.isList() || !b.isList() || a.size() != b.size()) return false;
    for (const Value& e : a.list())
        if (std::count(a.list().begin(), a.list().end(), e) != std::count(b.list().begin(), b.list().end(), e))
            return false;
    return true;
}

// "the step "PIV" of the process "P1"", or the address where it names none.
QString stepNamed(const Value& lists, const ITEpar& from, const Value& address) {
    const ITEpar* step = linkedStep(lists, from.get(TABpar::F::ind), address);
    return step ? stepText(lists, *step).replace(0, 1, QLatin1Char('t')) : address.str();
}

// What changed between the linked steps `master` listed and `deps`, one
// line each.
QStringList dependenciesMended(const Value& lists, const ITEpar& master, const Value& deps) {
    using A = ItemAddress;
    QStringList out;
    const Value& listed = master.get(ITEpar::F::dependencies);
    const QString who = stepText(lists, master);
    auto named = [](const Value& l, const Value& a) {
        return int(std::count_if(l.list().begin(), l.list().end(), [&](const Value& d) { return A::sameStep(d, a); }));
    };
    Value seen(Value::List{});
    if (listed.isList())
        for (const Value& d : listed.list()) {
            if (named(seen, d) > 0) continue;
            seen.append(d);
            const int times = named(listed, d);
            if (named(deps, d) == 0)
                out << QStringLiteral("%1 listed %2 among its linked steps, which is not linked to it: the entry was "
                                      "dropped.")
                           .arg(who, stepNamed(lists, master, d));
            else if (times > 1)
                out << QStringLiteral("%1 listed %2 %3 times among its linked steps: it lists it once.")
                           .arg(who, stepNamed(lists, master, d))
                           .arg(times);
        }
    for (const Value& d : deps.list())
        if (named(seen, d) == 0)
            out << QStringLiteral("%1 did not list %2, which is linked to it, among its linked steps: it lists it now.")
                       .arg(who, stepNamed(lists, master, d));
    return out;
}

// Why a process of the store's process level (per project the pair
// [process list, bin]) holds its steps where no window puts them, the
// process named; empty when none does.
QString stepPlacesProblem(const Value& processLevel) {
    if (!processLevel.isList()) return {};
    for (const Value& lists : processLevel.list())
        for (std::size_t t = 0; lists.isList() && t < lists.size(); ++t) {
            if (!lists[t].isList()) continue;
            for (const Value& items : lists[t].list())
                if (const QString why = stepPlaceProblem(items, false); !why.isEmpty())
                    return QStringLiteral("The process \"%1\" holds its steps where no window puts them: %2")
                        .arg(items.isList() && items.size() > 0 ? nameOf(items[0]) : QString(), why);
        }
    return {};
}

} // namespace

QStringList mendLinks(Value& store, int project) {
    QStringList told;
    if (!store.isList() || store.size() <= std::size_t(storeLevel::processes)) return told;
    Value& projects = store[std::size_t(storeLevel::processes)];
    if (!projects.isList() || project < 0 || std::size_t(project) >= projects.size()) return told;
    Value& lists = projects[std::size_t(project)];
    if (!lists.isList() || lists.size() != 2) return told;
    // The addresses inside may still name the project's row in its own
    // file: the store is reached at `project`.
    const auto here = [project](Value address) {
        if (address.isList() && address.size() > std::size_t(ItemAddress::Project))
            address[std::size_t(ItemAddress::Project)] = project;
        return address;
    };
    const auto unlink = [&](const ITEpar& step) {
        setLinks(store, here(step.get(TABpar::F::ind)), here(step.get(TABpar::F::link)), true);
    };
    // A process row is never linked: its steps are.
    for (std::size_t t = 0; t < 2; ++t)
        for (ITEpar* row : rowsOf(lists[t])) {
            if (!linked(*row) && row->get(ITEpar::F::dependencies).size() == 0) continue;
            const int p = ItemAddress::part(row->get(TABpar::F::ind), ItemAddress::Process);
            told << processText(lists, int(t), p).replace(0, 1, QLatin1Char('T')) +
                        QStringLiteral(" holds links of its own: they were dropped.");
            row->set(TABpar::F::link, Value(Value::List{}));
            row->set(ITEpar::F::dependencies, Value(Value::List{}));
        }
    // A process in the bin is neither linked nor followed.
    for (ITEpar* step : stepsOf(lists[1])) {
        if (linked(*step)) {
            told << QStringLiteral("%1, in the bin, is linked to %2: the link was dropped.")
                        .arg(stepText(lists, *step), step->get(TABpar::F::link).str());
            unlink(*step);
        }
        if (step->get(ITEpar::F::dependencies).size() > 0) {
            told << QStringLiteral("%1, in the bin, lists linked steps: they were dropped.").arg(stepText(lists, *step));
            step->set(ITEpar::F::dependencies, Value(Value::List{}));
        }
    }
    // A link the window never makes is dropped, the step kept; one by one,
    // so that a loop loses one link only.
    const std::vector<ITEpar*> steps = stepsOf(lists[0]);
    for (ITEpar* step : steps)
        if (linked(*step))
            if (const QString why = linkProblem(lists, *step); !why.isEmpty()) {
                told << why + QStringLiteral(" The link was dropped.");
                unlink(*step);
            }
    // Each master lists the steps linked to it, once each.
    for (ITEpar* master : steps) {
        const Value deps = dependenciesByLinks(steps, *master);
        const Value& listed = master->get(ITEpar::F::dependencies);
        if (sameEntries(deps, listed)) continue;
        told << dependenciesMended(lists, *master, deps);
        master->set(ITEpar::F::dependencies, deps);
    }
    return told;
}

QString workspaceFileProblem(const Value& l, std::size_t levels) {
    if (!l.isList() || l.size() != 3 || !isRecordOf(l[0], QLatin1String("GFLpar")))
        return QStringLiteral("The file holds no Fluxa workspace.");
    if (!isRecordOf(l[1], QLatin1String("TREpar"))) return QStringLiteral("The file holds no project selection.");
    const Value& store = l[2];
    if (!store.isList() || store.size() != levels)
        return QStringLiteral("The workspace has %1 levels instead of %2.").arg(store.isList() ? int(store.size()) : 0).arg(levels);
    const std::size_t projects = store[0].isList() ? store[0].size() : 0;
    for (std::size_t k = 0; k < levels; ++k)
        if (!store[k].isList() || store[k].size() != projects)
            return QStringLiteral("The workspace's level %1 does not hold one entry per project.").arg(k);
    for (const Value& p : store[0].list())
        if (!isRecordOf(p, QLatin1String("TREpar"))) return QStringLiteral("The workspace holds a project without its record.");
    if (const QString swapped = recordSchema::storeClassProblem(store); !swapped.isEmpty()) return swapped + '.';
    if (const QString misplaced = stepPlacesProblem(store[std::size_t(storeLevel::processes)]); !misplaced.isEmpty())
        return misplaced + '.';
    return {};
}

QString projectFileProblem(const Value& l, std::size_t levels) {
    if (!l.isList() || l.size() == 0 || !l[0].isList() || l[0].size() != 1 || !isRecordOf(l[0][0], QLatin1String("TREpar")))
        return QStringLiteral("The file holds no Fluxa project.");
    if (l.size() != levels) return QStringLiteral("The project has %1 levels instead of %2.").arg(l.size()).arg(levels);
    for (std::size_t k = 0; k < levels; ++k)
        if (!l[k].isList() || l[k].size() != 1)
            return QStringLiteral("The project's level %1 does not hold one entry.").arg(k);
    if (!l[1][0].isList() || l[1][0].size() != 2) return QStringLiteral("The project has no process list and bin.");
    if (const QString swapped = recordSchema::storeClassProblem(l); !swapped.isEmpty()) return swapped + '.';
    if (const QString misplaced = stepPlacesProblem(l[std::size_t(storeLevel::processes)]); !misplaced.isEmpty())
        return misplaced + '.';
    return {};
}

Value projectFileList(const Value& store, int project) {
    Value l(Value::List{});
    for (const Value& level : store.list()) l.append(Value::listOf({level[std::size_t(project)]}));
    return l;
}

namespace {

// The refusal of a list that the window would write, once read again; with
// `read`, only its records that the reader did not take as they are now
// are read again, and the list is checked as it stands.
QString rereadProblem(const Value& list, const std::function<QString(const Value&)>& fileProblem,
                      const ReadRecords* read = nullptr) {
    QString why;
    if (read) {
        why = rereadRefusal(list, QStringLiteral("reread"), *read);
        if (why.isEmpty()) why = fileProblem(list);
    } else {
        const LoadedList again = rereadList(list, QStringLiteral("reread"));
        why = again.list ? fileProblem(*again.list) : again.error;
    }
    return why.isEmpty() ? why
                         : QStringLiteral("Saved as the window would save it, it could not be opened again: %1").arg(why);
}

} // namespace

QString workspaceRereadProblem(const Value& list, std::size_t levels, const ReadRecords* read) {
    return rereadProblem(
        list, [levels](const Value& l) { return workspaceFileProblem(l, levels); }, read);
}

QString projectRereadProblem(const Value& store, int project) {
    return rereadProblem(projectFileList(store, project),
                         [&store](const Value& l) { return projectFileProblem(l, store.size()); });
}

QString besideOpenedWorkspace(const QString& file, const QString& savedAt, const QString& openedAt) {
    const auto folder = [](const QString& f) { return QDir::cleanPath(QFileInfo(f).absolutePath()); };
    if (file.isEmpty() || savedAt.isEmpty() || folder(file) != folder(savedAt)) return file;
    return QDir(folder(openedAt)).filePath(QFileInfo(file).fileName());
}

QString workspaceFileName(const Value& l) { return l.isList() && l.size() > 0 ? nameOf(l[0]) : QString(); }

QString projectFileName(const Value& l) {
    return l.isList() && l.size() > 0 && l[0].isList() && l[0].size() == 1 ? nameOf(l[0][0]) : QString();
}
