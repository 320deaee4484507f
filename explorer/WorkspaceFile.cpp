#include "explorer/WorkspaceFile.h"

#include "core/ItemAddress.h"
#include "core/TabTools.h"
#include "core/workspaceRecords.h"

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

// A link names a step of another process of the list, which is not linked
// itself (so that no chain, and no loop, can form); a dependency names a step
// linked to this one. Anything else would make the steps follow each other
// for ever.
QString itemLinkProblem(const Value& lists, const ITEpar& item, bool inList) {
    using A = ItemAddress;
    const Value& ind = item.get(TABpar::F::ind);
    const Value& link = item.get(TABpar::F::link);
    if (link.isList() && link.size() > 0) {
        const ITEpar* master = inList ? linkedStep(lists, ind, link) : nullptr;
        if (!master || A::part(link, A::Process) == A::part(ind, A::Process))
            return QStringLiteral("%1 is linked to %2, which is no step of another process of its project.")
                .arg(stepText(lists, item), link.str());
        const Value& masterLink = master->get(TABpar::F::link);
        if (masterLink.isList() && masterLink.size() > 0)
            return QStringLiteral("%1 is linked to %2, which is linked itself.")
                .arg(stepText(lists, item), stepText(lists, *master).replace(0, 1, QLatin1Char('t')));
    }
    const Value& deps = item.get(ITEpar::F::dependencies);
    if (!deps.isList()) return {};
    for (const Value& d : deps.list()) {
        const ITEpar* slave = inList ? linkedStep(lists, ind, d) : nullptr;
        if (!slave || A::sameStep(d, ind) || !A::sameStep(slave->get(TABpar::F::link), ind))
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
                    if (QString why = itemLinkProblem(lists, *item, t == 0); !why.isEmpty()) return why;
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
