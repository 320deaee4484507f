// A list file opened from another folder than the one it was saved in.

#include "explorer/MovedExperiment.h"

#include "core/Fluxa_dialogs.h"
#include "core/PlaceMove.h"
#include "core/PrintQZ.h"
#include "core/dataTreePar.h"
#include "core/workspaceRecords.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString folderOfFile(const Value& record) {
    const QString file = record.isRecord() ? record.record().textOr(QStringLiteral("outName")) : QString();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

// The result points into `entry` itself, so it is valid only as long as that list is.
const Value* single(const Value& entry) { return entry.isList() && entry.size() == 1 ? &entry.list()[0] : nullptr; }

QString clean(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

} // namespace

QString savedFolderOfWorkspace(const Value& list) {
    return list.isList() && list.size() > 0 ? folderOfFile(list[0]) : QString();
}

QString savedFolderOfProject(const Value& list) {
    const Value* project = list.isList() && list.size() > 0 ? single(list[0]) : nullptr;
    return project ? folderOfFile(*project) : QString();
}

// `now` must point to a string. The first step that names both an absolute output path and a
// results root decides; when none does, `now` keeps the value it had.
QString savedFolderOfProcess(const Value& list, const QString& openedAt, QString* now) {
    const Value* items = list.isList() && list.size() > 0 ? single(list[0]) : nullptr;
    if (!items || !items->isList()) return {};
    for (const Value& v : items->list()) {
        const auto* step = v.isRecord() ? dynamic_cast<const ITEpar*>(&v.record()) : nullptr;
        // A record whose Step is missing or negative is no step and is passed over.
        if (!step || step->intOr(QStringLiteral("Step"), -1) < 0) continue;
        const dataTreePar& data = step->procdata();
        const Value& outputRecord = data["OUT_dict"];
        const Value* path = outputRecord.isMap() ? outputRecord.map().find(QStringLiteral("path")) : nullptr;
        const QString output = path && path->isText() ? path->toText() : QString();
        const QString root = data.textOr(QStringLiteral("outPathRoot"));
        if (!QDir::isAbsolutePath(output) || root.isEmpty()) continue;
        // The results folder's place under the Output folder ("out_Fluxa").
        const QString results = QDir(clean(output)).relativeFilePath(clean(QFileInfo(root).absolutePath()));
        const QString opened = clean(openedAt);
        // With output /a/exp and root /a/exp/out_Fluxa/r1, `results` is "out_Fluxa". A file opened
        // in /b/exp/out_Fluxa then gives /b/exp, the name and its slash (9 + 1 characters) cut
        // off; one opened in /b/exp gives that folder as it is. Nothing is cut when the results
        // folder is the output folder itself (".") or lies outside it ("..").
        const bool inResults = results != QLatin1String(".") && !results.startsWith(QLatin1String("..")) &&
                               opened.endsWith(QLatin1Char('/') + results);
        *now = inResults ? opened.left(opened.size() - results.size() - 1) : opened;
        return clean(output);
    }
    return {};
}

QString repointMovedList(LoadedList& loaded, const QString& filename, const QString& savedAt, const QString& openedAt,
                         QStringList* mendedNames, QStringList* mendedValues) {
    if (!loaded.list || savedAt.isEmpty()) return {};
    PlaceMove move(savedAt, openedAt);
    if (!move.decide(*loaded.list)) return {};
    QStringList names, values;
    // The move is decided on the list already read, and only when it applies is the file read a
    // second time, now with `repointed` handed in for its texts.
    LoadedList again =
        loadList(filename, &names, &values, {}, [&move](const QString& text) { return move.repointed(text); });
    // A failed second read returns before `loaded` is replaced, so the caller keeps the first one.
    if (!again.list) return {};
    loaded = std::move(again);
    if (mendedNames) *mendedNames = names;
    if (mendedValues) *mendedValues = values;
    return move.toldText(filename, *loaded.list);
}

void tellMovedList(QWidget* parent, const QString& text) {
    // An empty text means nothing was moved, so the result of repointMovedList can be passed on as
    // it is.
    if (text.isEmpty()) return;
    pri.Info.blue(text);
    warningDialog(parent, text);
}
