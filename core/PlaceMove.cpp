// A list file read from another folder than the one it was saved in.

#include "core/PlaceMove.h"

#include "core/TabTools.h"
#include "core/procTools.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

QString cleanFolder(const QString& folder) {
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// A text that names a file or a folder: absolute, on one line.
bool pathLike(const QString& text) {
    return !text.isEmpty() && QDir::isAbsolutePath(text) && !text.contains(QLatin1Char('\n'));
}

// The files the workspace and the project name of themselves: their own
// Save puts them where they were opened.
bool listFileName(const QString& text) { return text.endsWith(outExt::wksp) || text.endsWith(outExt::proj); }

// Every text of `v`, in records, lists, maps and accumulators.
void eachText(const Value& v, const std::function<void(const QString&)>& use) {
    switch (v.type()) {
    case Value::Type::Text: use(v.toText()); break;
    case Value::Type::List:
        for (const Value& e : v.list()) eachText(e, use);
        break;
    case Value::Type::Map:
        for (const auto& e : v.map()) eachText(e.second, use);
        break;
    case Value::Type::Record:
        for (const QString& name : v.record().attrNames()) eachText(v.record()[name], use);
        break;
    case Value::Type::Accumulator:
        for (const QString& name : v.accumulator().fieldNames()) eachText(v.accumulator().field(name), use);
        break;
    default: break;
    }
}

// The place a path stands for on disk: itself when it is there, else its
// folder (an output root names no file of its own).
QString standingPlace(const QString& path) {
    return QFileInfo::exists(path) ? path : QFileInfo(path).absolutePath();
}

} // namespace

PlaceMove::PlaceMove(const QString& savedAt, const QString& openedAt)
    : from_(cleanFolder(savedAt)), to_(cleanFolder(openedAt)) {}

bool PlaceMove::under(const QString& path) const {
    const QString p = QDir::cleanPath(path);
    return p == from_ || p.startsWith(from_ + QLatin1Char('/'));
}

bool PlaceMove::decide(const Value& list) {
    holds_ = false;
    if (from_.isEmpty() || to_.isEmpty() || from_ == to_) return false;
    bool named = false, held = true;
    eachText(list, [&](const QString& text) {
        if (!held || !pathLike(text) || listFileName(text) || !under(text)) return;
        named = true;
        const QString place = standingPlace(QDir::cleanPath(text));
        const QString there = to_ + place.mid(from_.size());
        if (QFileInfo::exists(place) && !QFileInfo::exists(there)) held = false;
    });
    holds_ = named && held;
    return holds_;
}

QString PlaceMove::repointed(const QString& text) const {
    if (!holds_ || !pathLike(text) || !under(text)) return text;
    const QString p = QDir::cleanPath(text);
    QString out = to_ + p.mid(from_.size());
    // A folder keeps the closing separator the tabs give it.
    if (text.endsWith(QLatin1Char('/')) && !out.endsWith(QLatin1Char('/'))) out += QLatin1Char('/');
    return out;
}

QStringList PlaceMove::foldersOutside(const Value& list) const {
    QStringList out;
    const QString mine = to_ + QLatin1Char('/');
    eachText(list, [&](const QString& text) {
        if (!pathLike(text) || listFileName(text)) return;
        const QString p = QDir::cleanPath(text);
        if (p == to_ || p.startsWith(mine)) return;
        const QString folder = QFileInfo(p).isDir() || text.endsWith(QLatin1Char('/')) ? p : QFileInfo(p).absolutePath();
        if (!out.contains(folder)) out << folder;
    });
    return out;
}

QString PlaceMove::toldText(const QString& file, const Value& repointedList) const {
    QString text = QStringLiteral("The file %1 was saved in another folder than the one it lies in now:\n"
                                  "    saved in %2\n    now in %3\n"
                                  "Its steps take the folders they named under the first (images, results, lists, "
                                  "calibration files) at the same places under the second and keep their state; "
                                  "nothing more is written into the first.")
                       .arg(file, from_, to_);
    const QStringList outside = foldersOutside(repointedList);
    if (!outside.isEmpty())
        text += QStringLiteral("\n\nThese folders lie outside %1 and are kept as they were:\n%2")
                    .arg(to_, outside.join(QLatin1Char('\n')));
    return text;
}
