#include "explorer/WorkspaceFile.h"

#include "core/ItemAddress.h"
#include "core/TabTools.h"
#include "core/workspaceRecords.h"

#include <QSet>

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

// The step "PIV" of the process "PIV process 1", as the explorer names them.
QString stepText(const Value& lists, const ITEpar& step) {
    using A = ItemAddress;
    const Value& ind = step.get(TABpar::F::ind);
    const int t = A::part(ind, A::Tree), p = A::part(ind, A::Process);
    QString process;
    if (t == 0 || t == 1)
        if (const Value& list = lists[std::size_t(t)]; list.isList() && p >= 0 && std::size_t(p) < list.size())
            if (const Value& items = list[std::size_t(p)]; items.isList() && items.size() > 0)
                if (const ITEpar* row = itemOf(items[0])) process = itemName(*row);
    return QStringLiteral("The step \"%1\" of the process \"%2\"").arg(itemName(step), process);
}

bool linked(const ITEpar& item) {
    const Value& link = item.get(TABpar::F::link);
    return link.isList() && link.size() > 0;
}

// The master of a linked item, found as linkedStep finds it.
const ITEpar* masterOf(const Value& lists, const ITEpar& item) {
    return linked(item) ? linkedStep(lists, item.get(TABpar::F::ind), item.get(TABpar::F::link)) : nullptr;
}

// Following the links from `master` (the master of `item`) comes back to a
// step already met. Chains are how the Link button leaves steps (a step
// linked to a master that is linked itself); a loop would have no step to
// follow.
bool closesLoop(const Value& lists, const ITEpar& item, const ITEpar& master) {
    QSet<const ITEpar*> met{&item};
    for (const ITEpar* step = &master; step; step = masterOf(lists, *step)) {
        if (met.contains(step)) return true;
        met.insert(step);
    }
    return false;
}

// A link names a step of the same type in another process of the list, in
// the same project (the window links steps of one type across processes);
// its master lists it once among its linked steps, and the links never go
// round in a loop.
QString linkProblem(const Value& lists, const ITEpar& item, bool inList) {
    using A = ItemAddress;
    if (!linked(item)) return {};
    const Value& ind = item.get(TABpar::F::ind);
    const Value& link = item.get(TABpar::F::link);
    if (A::sameStep(link, ind)) return QStringLiteral("%1 is linked to itself.").arg(stepText(lists, item));
    const ITEpar* master = inList ? linkedStep(lists, ind, link) : nullptr;
    if (!master || A::part(link, A::Process) == A::part(ind, A::Process))
        return QStringLiteral("%1 is linked to %2, which is no step of another process of its project.")
            .arg(stepText(lists, item), link.str());
    const QString masterText = stepText(lists, *master).replace(0, 1, QLatin1Char('t'));
    if (!(master->get(ITEpar::F::Step) == item.get(ITEpar::F::Step)))
        return QStringLiteral("%1 is linked to %2, which is a step of another type.")
            .arg(stepText(lists, item), masterText);
    if (closesLoop(lists, item, *master))
        return QStringLiteral("%1 is linked to %2, which is linked itself: the links go round in a loop.")
            .arg(stepText(lists, item), masterText);
    int listed = 0;
    if (const Value& deps = master->get(ITEpar::F::dependencies); deps.isList())
        for (const Value& d : deps.list())
            if (A::sameStep(d, ind)) ++listed;
    if (listed != 1)
        return QStringLiteral("%1 is linked to %2, which lists it %3 times among its linked steps.")
            .arg(stepText(lists, item), masterText)
            .arg(listed);
    return {};
}

// A dependency names a step whose link names this one.
QString dependencyProblem(const Value& lists, const ITEpar& item, bool inList) {
    const Value& ind = item.get(TABpar::F::ind);
    const Value& deps = item.get(ITEpar::F::dependencies);
    if (!deps.isList()) return {};
    for (const Value& d : deps.list()) {
        const ITEpar* slave = inList ? linkedStep(lists, ind, d) : nullptr;
        if (!slave || slave == &item || masterOf(lists, *slave) != &item)
            return QStringLiteral("%1 lists %2 among its linked steps, which is no step linked to it.")
                .arg(stepText(lists, item), d.str());
    }
    return {};
}

// The same for every item of a project's processes ([process list, bin]).
QString projectLinkProblem(const Value& lists) {
    if (!lists.isList() || lists.size() != 2) return {};
    for (std::size_t t = 0; t < 2; ++t) {
        if (!lists[t].isList()) continue;
        for (const Value& items : lists[t].list()) {
            if (!items.isList()) continue;
            for (const Value& v : items.list())
                if (const ITEpar* item = itemOf(v))
                    for (auto problem : {linkProblem, dependencyProblem})
                        if (QString why = problem(lists, *item, t == 0); !why.isEmpty()) return why;
        }
    }
    return {};
}

} // namespace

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
    for (const Value& lists : store[1].list())
        if (QString why = projectLinkProblem(lists); !why.isEmpty()) return why;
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
    return projectLinkProblem(l[1][0]);
}

QString workspaceFileName(const Value& l) { return l.isList() && l.size() > 0 ? nameOf(l[0]) : QString(); }

QString projectFileName(const Value& l) {
    return l.isList() && l.size() > 0 && l[0].isList() && l[0].size() == 1 ? nameOf(l[0][0]) : QString();
}
