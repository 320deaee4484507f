#include "explorer/WorkspaceFile.h"

#include "core/TabTools.h"

namespace {

bool isRecordOf(const Value& v, QLatin1String parClass) { return v.isRecord() && v.record().parClass() == parClass; }

QString nameOf(const Value& record) {
    if (!record.isRecord()) return {};
    const Value* name = record.record().find(TABpar::F::name);
    return name && name->isText() ? name->toText() : QString();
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
    return {};
}

QString workspaceFileName(const Value& l) { return l.isList() && l.size() > 0 ? nameOf(l[0]) : QString(); }

QString projectFileName(const Value& l) {
    return l.isList() && l.size() > 0 && l[0].isList() && l[0].size() == 1 ? nameOf(l[0][0]) : QString();
}
