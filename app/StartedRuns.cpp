/*
 * Keeps a journal of starts, one JSON object per line. Starts are appended by note, read turns the
 * file back into a list in the same order, and find searches that list from its end; forget
 * deletes the file. Failures are printed as errors, and the caller gets no return value that tells
 * of them.
 */
#include "app/StartedRuns.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/plainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace startedRuns {

namespace {
// A line per step started since the last write: far below this.
constexpr qint64 kMaxBytes = 4 << 20;

// A part that is no number is stored as -1, the same value addressValue falls back on; an address
// that is no list becomes an empty array.
QJsonArray addressJson(const Value& ind) {
    QJsonArray a;
    if (ind.isList())
        for (const Value& part : ind.list()) a.append(part.isNumber() ? part.toInt() : -1);
    return a;
}

Value addressValue(const QJsonArray& a) {
    Value::List parts;
    for (const QJsonValue& part : a) parts.emplace_back(part.toInt(-1));
    return Value(std::move(parts));
}
} // namespace

QString fileName() { return lastcfgname() + QStringLiteral(".started"); }

void note(const StartedRun& started) {
    const QJsonObject line{{QStringLiteral("ind"), addressJson(started.ind)},
                           {QStringLiteral("run"), started.run},
                           {QStringLiteral("file"), started.processFile}};
    const auto tell = [&](const QString& why) {
        pri.Error.red(
            QStringLiteral("The start of the step %1 could not be noted in %2: %3").arg(started.processFile, fileName(), why));
    };
    // Opening a FIFO for writing would wait for a reader for ever.
    if (QFileInfo::exists(fileName()))
        if (const QString why = notPlainFileReason(fileName()); !why.isEmpty()) return tell(why);
    QFile f(fileName());
    // Compact JSON escapes line breaks inside strings, so the one added here is the line's only
    // one and read can split on it.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // Without the flush the bytes could still sit in QFile's buffer, and a failed write to the
    // disk would go unreported.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size() || !f.flush())
        tell(f.errorString());
}

QList<StartedRun> read() {
    QList<StartedRun> runs;
    if (!QFile::exists(fileName())) return runs;
    try {
        for (const QByteArray& text : readPlainFile(fileName(), kMaxBytes).split('\n')) {
            // The empty piece after the last line break, or a line cut short, parses to an empty
            // object and is dropped by the check below.
            const QJsonObject line = QJsonDocument::fromJson(text).object();
            const QString run = line.value(QStringLiteral("run")).toString();
            const QString file = line.value(QStringLiteral("file")).toString();
            if (run.isEmpty() || file.isEmpty() || !line.value(QStringLiteral("ind")).isArray()) continue;
            runs.append({addressValue(line.value(QStringLiteral("ind")).toArray()), run, file});
        }
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("%1 was not read: %2").arg(fileName(), QString::fromStdString(e.what())));
    }
    return runs;
}

void forget() {
    if (QFile::exists(fileName()) && !QFile::remove(fileName()))
        pri.Error.red(QStringLiteral("%1 could not be removed").arg(fileName()));
}

// The result points into runs, so it holds only while that list lives unchanged.
const StartedRun* find(const QList<StartedRun>& runs, const Value& ind) {
    // The last start of a step is the one its process file can hold.
    for (auto it = runs.crbegin(); it != runs.crend(); ++it)
        if (it->ind == ind) return &*it;
    return nullptr;
}

} // namespace startedRuns
