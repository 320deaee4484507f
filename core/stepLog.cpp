// Step log text of the run record and the log lookup.

#include "core/stepLog.h"

#include "core/LOGpar.h"
#include "core/PrintQZ.h"
#include "core/RecordSchema.h"
#include "core/plainFile.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cmath>
#include <stdexcept>

namespace {
const QString kCriticalError = QStringLiteral("CRITICAL ERROR");
const QString kIndent = QStringLiteral("\n   ");

QString joinLines(const QStringList& lines, qsizetype from, qsizetype to) {
    from = std::max<qsizetype>(0, from);
    to = std::min(to, lines.size());
    return to > from ? lines.mid(from, to - from).join(kIndent) : QString();
}

// Entry i of a text list of the record; empty when a hand-edited file left it out.
QString entryText(const Value& texts, std::size_t i) {
    return texts.isList() && i < texts.size() && texts[i].isText() ? texts[i].toText() : QString();
}

QString percent(double p) { return QString::number(p, 'f', 2); }
QString timeText(const Value& seconds) { return deltaTime2String(seconds.toDouble(), true); }
} // namespace

QString dataTreePar::createLogHeader() const {
    if (!Step()) return logHeader(QStringLiteral("Welcome to Fluxa!\nEnjoy it!\n\n"));
    // A stored step was last modified by its store: a log composed again
    // later (the step shown with a new issue) keeps that date.
    const Value* stored = find(F::storeTime);
    const double seconds = stored && stored->isNumber() ? stored->toDouble() : 0.0;
    const QDateTime when = seconds > 0 && std::isfinite(seconds)
                               ? QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)))
                               : QDateTime::currentDateTime();
    return logHeader((*this)["itemname"].toText() + QStringLiteral(" (") + (*this)["filename_proc"].toText() +
                     QStringLiteral(")\n") + (*this)["name_proc"].toText() + QStringLiteral("\nLast modified date: ") +
                     when.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" at ") +
                     when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("\n") +
                     (savesResults() ? QString() : resultsNotSavedLine()) + QStringLiteral("\n\n"));
}

namespace {
void appendHeaderSection(QString& to, const QString& nameSection, const QString& Log, const QString& c = QStringLiteral("-"),
                         int n = 36) {
    if (Log.isEmpty()) return;
    const int s = std::max(0, (n - static_cast<int>(nameSection.size())) / 2);
    const QString rule = c.repeated(n) + QLatin1Char('\n');
    const QString pad(s, QLatin1Char(' '));
    to += rule + pad + nameSection + pad + QLatin1Char('\n') + rule;
    to += Log;
    to += QLatin1Char('\n');
}
} // namespace

QString dataTreePar::headerSection(const QString& nameSection, const QString& Log, const QString& c, int n) {
    QString section;
    appendHeaderSection(section, nameSection, Log, c, n);
    return section;
}

QString dataTreePar::resultsNotSavedLine() {
    return QStringLiteral("Results not saved to the disk (\"Save results\" is off in the Output tab)\n");
}

QString dataTreePar::nullLogProc() { return QStringLiteral("No output produced!\n\n"); }

void dataTreePar::setCompleteLog() {
    const QString warn =
        headerSection(QStringLiteral("WARNINGS"), entryText((*this)["warnings"], 1), QStringLiteral("!"));
    if ((*this)["flagRun"].toInt() == RunState::notRun) {
        (*this)["Log"] = createLogHeader() + warn;
        return;
    }
    createLogProc();
    const Value& procLog = (*this)["procLog"];
    const QString further = entryText((*this)["warnings"], 0);
    // Appended in place: a long run's log is copied once, not once a section.
    QString log = createLogHeader();
    const QString sections[] = {QStringLiteral("OUTPUT"), QStringLiteral("PROGRESS status"), QStringLiteral("ERROR report")};
    qsizetype size = log.size() + further.size() + warn.size() + 64;
    for (std::size_t k = 0; k < 3; ++k) size += procLog[k].toText().size() + 3 * 40;
    log.reserve(size);
    for (std::size_t k = 0; k < 3; ++k) appendHeaderSection(log, sections[k], procLog[k].toText());
    if (!further.isEmpty()) log += QStringLiteral("*Further information:\n") + further + "\n";
    log += warn;
    (*this)["Log"] = std::move(log);
}

namespace {
// An entry's share of a log in a file: its written bytes and three more per
// line feed, which the error report indents; the log adds at most two line
// ends of its own (kLineEnds).
constexpr std::size_t kLineEnds = 4;
std::size_t logShare(QStringView text) {
    return writtenTextBytes(text) + 3 * std::size_t(text.count(QLatin1Char('\n')));
}

// A line whose share is above kLongLine keeps its start and its end, each
// within kLinePiece (a long path in an error keeps its file and the cause
// after it); kLongLine leaves room for the first and the last lines of an
// entry together in each half of its share.
constexpr std::size_t kLongLine = 480;
constexpr std::size_t kLinePiece = 200;

QString notKept(qsizetype n, const char* what) {
    return QStringLiteral("... (%1 %2 not kept) ...").arg(n).arg(QLatin1String(what));
}

// Never half a character: a cut at `at` in the middle of a pair moves
// towards the text's start, or its end.
qsizetype wholeCharacters(QStringView text, qsizetype at, bool towardsStart) {
    if (at <= 0 || at >= text.size() || !text[at].isLowSurrogate() || !text[at - 1].isHighSurrogate()) return at;
    return towardsStart ? at - 1 : at + 1;
}

// The longest start of `text` within `budget` of share, and the longest end.
qsizetype headWithin(QStringView text, std::size_t budget) {
    qsizetype end = 0;
    std::size_t used = 0;
    while (end < text.size()) {
        const qsizetype next = wholeCharacters(text, end + 1, false);
        used += logShare(text.sliced(end, next - end));
        if (used > budget) break;
        end = next;
    }
    return end;
}
qsizetype tailWithin(QStringView text, std::size_t budget) {
    qsizetype from = text.size();
    std::size_t used = 0;
    while (from > 0) {
        const qsizetype next = wholeCharacters(text, from - 1, true);
        used += logShare(text.sliced(next, from - next));
        if (used > budget) break;
        from = next;
    }
    return from;
}

// A long line as its start, a note of what is left out, and its end.
QString shortenedLine(QStringView line) {
    const bool feed = line.endsWith(QLatin1Char('\n'));
    const QStringView body = feed ? line.chopped(1) : line;
    const qsizetype head = headWithin(body, kLinePiece);
    const qsizetype tail = std::max(head, tailWithin(body, kLinePiece));
    QString out = body.first(head).toString();
    out += QLatin1Char(' ') + notKept(tail - head, "characters") + QLatin1Char(' ');
    out += body.sliced(tail);
    if (feed) out += QLatin1Char('\n');
    return out;
}

} // namespace

QString dataTreePar::keptItemText(const QString& text) {
    const std::size_t budget = recordSchema::kMaxItemLogBytes - kLineEnds;
    // Every character takes at least a byte: a longer text needs no count.
    if (std::size_t(text.size()) <= budget && logShare(text) <= budget) return text;
    // Its lines, each with its line feed; long ones shortened.
    struct Line {
        QStringView text;
        QString shortened; // in place of the text when not empty
        std::size_t share = 0;
        QStringView kept() const { return shortened.isEmpty() ? text : QStringView(shortened); }
    };
    std::vector<Line> lines;
    std::size_t total = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), at);
        const qsizetype to = lf < 0 ? text.size() : lf + 1;
        Line& line = lines.emplace_back();
        line.text = QStringView(text).sliced(at, to - at);
        line.share = logShare(line.text);
        if (line.share > kLongLine) {
            line.shortened = shortenedLine(line.text);
            line.share = logShare(line.shortened);
        }
        total += line.share;
        at = to;
    }
    const auto joined = [&lines](std::size_t from, std::size_t to, QString out = {}) {
        for (std::size_t k = from; k < to; ++k) out += lines[k].kept();
        return out;
    };
    if (total <= budget) return joined(0, lines.size());

    // Its first lines and its last ones, around a note of the lines between:
    // what went wrong ends an entry, as its final result does.
    const auto note = [](std::size_t n) { return notKept(qsizetype(n), "lines") + QLatin1Char('\n'); };
    const std::size_t room = budget - logShare(note(lines.size()));
    std::size_t head = 0, tail = lines.size(), used = 0;
    while (tail > 0 && used + lines[tail - 1].share <= room / 2) used += lines[--tail].share;
    while (head < tail && used + lines[head].share <= room) used += lines[head++].share;
    while (tail > head && used + lines[tail - 1].share <= room) used += lines[--tail].share;
    return joined(tail, lines.size(), joined(0, head) + note(tail - head));
}

void dataTreePar::createLogProc() {
    const TypeCode step = Step();
    const bool isMin = step == StepTypes::min;
    const bool isDisp = step == StepTypes::disp;
    const Value& pims = (*this)["list_pim"];
    const Value& prints = (*this)["list_print"];
    const int total = static_cast<int>(pims.size()) * (isMin ? 2 : 1);
    int processed = 0, errors = 0;
    QString outText, errText;

    // A long run's output is most of its log: its room is taken once.
    qsizetype outSize = 0;
    for (std::size_t i = 0; i < pims.size() && i < prints.size(); ++i)
        if (prints[i].isText()) outSize += prints[i].toText().size() + 1;
    outText.reserve(outSize);

    for (std::size_t i = 0; i < pims.size(); ++i) {
        const int pim = pims[i].toInt();
        const QString text = i < prints.size() ? prints[i].toText() : QString();
        if (pim == 0 || text.isEmpty()) continue;
        if (!isMin && (pim & FLAG_FINALIZED[0])) {
            processed += 1;
            outText += text;
            outText += QLatin1Char('\n');
            continue;
        }
        const QStringList lines = text.split(QLatin1Char('\n'));
        const qsizetype last = lines.size() - 1; // the empty part after the final newline
        if (!isMin) {
            processed += 1;
            errors += 1;
            const QString e = joinLines(lines, 0, last);
            if (!e.isEmpty()) errText += e + QLatin1Char('\n');
            continue;
        }
        processed += 2;
        const bool a = pim & FLAG_FINALIZED[0];
        const bool b = pim & FLAG_FINALIZED[1];
        if (a && b) {
            outText += text + QLatin1Char('\n');
        } else if (a) {
            outText += lines[0] + QLatin1Char('\n');
            if (!(pim & FLAG_READ[1]) && (pim & FLAG_READ_ERR[1])) {
                errText += joinLines(lines, 1, last) + QLatin1Char('\n');
                errors += 1;
            } else {
                processed -= 1; // frame b rejected or never read
            }
            outText += QLatin1Char('\n');
        } else if (b) {
            outText += (last >= 1 ? lines[last - 1] : QString()) + QLatin1Char('\n');
            errText += joinLines(lines, 0, last - 1) + QLatin1Char('\n');
            errors += 1;
        } else {
            const qsizetype m = lines.size() / 2;
            errText += joinLines(lines, 0, m) + QLatin1Char('\n') + joinLines(lines, m, last) + QLatin1Char('\n');
            errors += 2;
        }
    }
    if (outText.isEmpty()) outText = nullLogProc();

    const QString further = entryText((*this)["warnings"], 0);
    const bool critical = further.contains(kCriticalError);
    const bool flagErr = !errText.isEmpty() || critical;
    (*this)["FlagErr"] = flagErr;
    QString errReport;
    if (flagErr) {
        // A critical error alone (a file of the step's end that could not be
        // written) is no error of the pairs: no count of 0 beside it, as the
        // percentage of pairs with errors says 0.
        const bool pairErrors = errors > 0;
        const QString count = (step == StepTypes::piv || step == StepTypes::spiv) && pairErrors
                                  ? QStringLiteral(" (%1/%2 images)").arg(errors).arg(total)
                                  : QString();
        const QString notice =
            critical ? QStringLiteral("!!! Critical errors occured! Please, see further information reported below.\n\n")
                     : QString();
        errReport = QStringLiteral("There were errors in the current process") + count + QStringLiteral(":\n\n") +
                    notice + errText;
    } else {
        errReport = QStringLiteral("There were no errors in the current process!\n\n");
    }

    const double p = total > 0 ? processed * 100.0 / total : 100.0;
    const double e = processed > 0 ? errors * 100.0 / processed : 0.0;
    const QString item = isDisp ? QStringLiteral("iteration") : QStringLiteral("pair");
    QString progress = QStringLiteral("Percentage of ") + item + QStringLiteral("s\n") +
                       QStringLiteral("          processed:   ") + percent(p) + QStringLiteral("%\n") +
                       QStringLiteral("          remaining:   ") + percent(100.0 - p) + QStringLiteral("%\n") +
                       QStringLiteral("     without errors:   ") + percent(100.0 - e) + QStringLiteral("%\n") +
                       QStringLiteral("        with errors:   ") + percent(e) + QStringLiteral("%\n\n") +
                       QStringLiteral("Time\n") + QStringLiteral("     of the process:   ") +
                       timeText((*this)["procTime"]) + QLatin1Char('\n') + QStringLiteral("    ") +
                       QString(isDisp ? 1 : 6, QLatin1Char(' ')) + QStringLiteral(" per ") + item +
                       QStringLiteral(":   ") + timeText((*this)["timePerImage"]) + QLatin1Char('\n') +
                       QStringLiteral("         to the end:   ") + timeText((*this)["eta"]) + QStringLiteral("\n\n") +
                       QStringLiteral("Multi processing\n");
    if (!isMin) progress += QStringLiteral("          PIV cores:   ") + (*this)["numPivOmpCores"].str() + QLatin1Char('\n');
    progress += QStringLiteral("   processing units:   ") +
                QString::number(static_cast<long long>(std::floor((*this)["numUsedProcs"].toDouble()))) +
                QLatin1Char('\n');

    (*this)["procLog"] = Value(QStringList{outText, progress, errReport});
}

void dataTreePar::resetLog() {
    const QString out = entryText((*this)["procLog"], 0);
    (*this)["Log"] = createLogHeader() + (out == nullLogProc() ? QString() : out);
}

// ---------------------------------------------------------------- lookup

std::optional<QString> findIDFromLog(const QString& file_path) {
    QFile file(file_path);
    if (!file.exists()) {
        pri.Error.red(QStringLiteral("File not found: ") + file_path);
        return std::nullopt;
    }
    QString why;
    if (!openPlainFile(file, QIODevice::ReadOnly | QIODevice::Text, &why))
        throw std::runtime_error(QStringLiteral("Cannot read the file %1: %2").arg(file_path, why).toStdString());
    for (int n = 0; n < 50 && !file.atEnd(); ++n) {
        const QString line = QString::fromUtf8(file.readLine());
        if (line.startsWith(QStringLiteral("Fluxa-v"))) return line.trimmed();
    }
    return std::nullopt;
}

bool logNamesItsRun(const dataTreePar& data) {
    const QString file = data.stepOutName() + QStringLiteral(".log");
    if (!QFileInfo::exists(file)) return false;
    const auto id = findIDFromLog(file);
    return id && *id == data["name_proc"].toText();
}

bool resultCheck(const ExplorerItems& explorer, const TABpar& par, const std::optional<Value>& ind) {
    const ITEpar* item = explorer.ITEfromInd(ind ? *ind : par["ind"]);
    return item && logNamesItsRun(item->procdata());
}
