/*
 * Builds the names of the files a step writes and uses them to tell whether two steps would write
 * the same file and how long a root may be. stepOutputsOf takes from the run record what the names
 * depend on, and stepFiles turns that into plain names plus numbered families held as ranges. The
 * length limit runs the same stepFiles on a made-up widest step, so a name added there counts for
 * both uses. Measured lengths are kept between calls, behind a mutex.
 */
#include "core/stepFiles.h"

#include "core/OUTpar.h"
#include "core/Process_limits.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/Fluxa_pypacks.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPair>

#include <algorithm>
#include <climits>

QString historyLogFileName(const QString& outPathRoot) { return outPathRoot + QStringLiteral(".log"); }
QString cfgFileName(const QString& outPathRoot) { return outPathRoot + QStringLiteral(".cfg"); }
QString sumsFileName(const QString& outPathRoot, TypeCode step) {
    return outPathRoot + QStringLiteral("_data") + stepExt(step);
}
QString clzFileName(const QString& outPathRoot) { return outPathRoot + QStringLiteral(".clz"); }

QString minImageFileName(const QString& outPathRoot, int cam, int frame) {
    return outPathRoot + QStringLiteral("_cam%1_%2_min.png").arg(cam + 1).arg(QLatin1Char(frame == 0 ? 'a' : 'b'));
}

QString resultFileName(const QString& outPathRoot, const QString& key, const QString& ext) {
    return outPathRoot + QLatin1Char('_') + key + ext;
}

QString pairKey(qint64 pair, int digits) { return QStringLiteral("%1").arg(pair, digits, 10, QLatin1Char('0')); }
QString iterationKey(int iteration) { return QStringLiteral("it%1").arg(iteration); }

bool NumberedNames::holds(const QString& file) const {
    // The exact length keeps head and tail from overlapping and leaves just `digits` characters
    // between them.
    if (file.size() != head.size() + digits + tail.size() || !file.startsWith(head) || !file.endsWith(tail))
        return false;
    bool ok = false;
    const QStringView number = QStringView(file).mid(head.size(), digits);
    // toLongLong alone would also take a sign, and isDigit accepts digits of other scripts, so
    // both tests are needed before the conversion.
    for (QChar c : number)
        if (!c.isDigit() || c.unicode() > 127) return false;
    const qint64 n = number.toLongLong(&ok);
    return ok && n >= 1 && n <= count;
}

bool StepFiles::holds(const QString& file) const {
    return names.contains(file) || std::any_of(numbered.begin(), numbered.end(),
                                                [&file](const NumberedNames& n) { return n.holds(file); });
}

QString StepFiles::sharedWith(const StepFiles& other) const {
    for (const QString& f : names)
        if (other.holds(f)) return f;
    // Both directions are needed: a plain name of one step may fall within a numbered family of
    // the other.
    for (const QString& f : other.names)
        if (holds(f)) return f;
    // Two families of one form share their first name.
    for (const NumberedNames& a : numbered)
        for (const NumberedNames& b : other.numbered)
            if (a.head == b.head && a.tail == b.tail && a.digits == b.digits && a.count > 0 && b.count > 0)
                return a.head + pairKey(1, a.digits) + a.tail;
    return {};
}

StepOutputs stepOutputsOf(const dataTreePar& data) {
    StepOutputs s;
    s.Process = data.Process();
    s.Step = data.Step();
    s.root = data["outPathRoot"].toText();
    s.resultExt = data["outExt"].toText();
    s.pairs = data.intOr(dataTreePar::F::nimg, 0);
    s.digits = data.intOr(dataTreePar::F::ndig, 0);
    s.cameras = data.intOr(dataTreePar::F::ncam, 0);
    s.iterations = data.intOr(dataTreePar::F::Nit, 0);
    s.saves = data.savesResults();
    return s;
}

StepFiles stepFiles(const StepOutputs& s) {
    StepFiles files;
    const QString& root = s.root;
    const QString processFile = root + processExt(s.Process);
    files.names << processFile << sideFileName(processFile) << historyLogFileName(root)
                << root + stepExt(s.Step) + QStringLiteral(".log");
    const TypeCode step = s.Step;
    if (step == StepTypes::min) {
        files.names << sumsFileName(root, step);
        for (int c = 0; c < s.cameras; ++c)
            for (int f : {0, 1}) files.names << minImageFileName(root, c, f);
    } else if (step == StepTypes::piv || step == StepTypes::spiv) {
        files.names << cfgFileName(root) << sumsFileName(root, step) << root + s.resultExt;
        // One entry stands for all pairs, however long the run: root r, extension .mat, 4 digits
        // and 300 pairs cover r_0001.mat to r_0300.mat.
        if (s.saves && s.pairs > 0)
            files.numbered.push_back({root + QLatin1Char('_'), s.resultExt, s.digits, s.pairs});
    } else if (step == StepTypes::disp) {
        files.names << clzFileName(root);
        // With saves off the loop never starts, which leaves the plane file and the names common
        // to all steps.
        for (int it = 1; s.saves && it <= s.iterations; ++it)
            files.names << resultFileName(root, iterationKey(it), s.resultExt)
                        << dispMapFileName(root, iterationKey(it));
    }
    return files;
}

namespace {
// Gives 0 for a field the table lacks; the loops over cameras or iterations in stepFiles then add
// no names.
int largestOf(const TabLimits& tab, const char* field) {
    for (const ProcessLimit& l : tab.limits)
        if (qstrcmp(l.field, field) == 0) return int(l.hi);
    return 0;
}

// Without a slash lastIndexOf gives -1, so the whole text is measured. The size is taken after
// encoding because NAME_MAX counts bytes, and one character may take several.
qsizetype nameBytes(const QString& file) {
    return QFile::encodeName(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1)).size();
}
} // namespace

qsizetype nameBytesBeyondRoot(TypeCode process, TypeCode step) {
    // A root's name part of one byte, at the most of everything a run
    // takes: the names grow with the root's and with nothing else.
    StepOutputs widest;
    widest.Process = process;
    widest.Step = step;
    widest.root = QStringLiteral("r");
    for (const auto& [ext, text] : outType_dict()) {
        Q_UNUSED(text);
        if (ext.size() > widest.resultExt.size()) widest.resultExt = ext;
    }
    widest.pairs = qint64(recordSchema::kMaxRunItems);
    // The width comes from the largest pair number, so smaller numbers are padded to it and none
    // is longer.
    widest.digits = int(QString::number(widest.pairs).size());
    widest.cameras = largestOf(inputTabLimits(), "inp_ncam");
    widest.iterations = largestOf(processDispTabLimits(), "Nit");
    const StepFiles files = stepFiles(widest);
    qsizetype longest = 0;
    for (const QString& f : files.names) longest = std::max(longest, nameBytes(f));
    // Names of one family differ only in a number of fixed width, so measuring the last one is
    // enough.
    for (const NumberedNames& n : files.numbered)
        longest = std::max(longest, nameBytes(n.head + pairKey(n.count, n.digits) + n.tail));
    // The one-byte root is taken off again and the temporary ending added: were r_0001.mat the
    // longest name, this would give 10 - 1 + 7 = 16.
    return longest - nameBytes(widest.root) + kTemporaryNameBytes;
}

qsizetype rootNameBytesAllowed(TypeCode process, TypeCode step) {
    // Asked for every Output record a file holds: each pair of types is
    // measured once.
    static QMutex mutex;
    static QHash<QPair<int, int>, qsizetype> measured;
    // An absent type is stored as -1, so it has its own entry in the table.
    const QPair<int, int> key{process.value_or(-1), step.value_or(-1)};
    // Held through the measuring as well, so two threads never fill the table at once. The mutex
    // is not recursive: nameBytesBeyondRoot must not call back into this function.
    const QMutexLocker lock(&mutex);
    const auto it = measured.constFind(key);
    if (it != measured.constEnd()) return *it;
    return measured[key] = NAME_MAX - nameBytesBeyondRoot(process, step);
}

// The root goes through myStandardRoot first, so the count is of that form and may differ from the
// text as typed.
qsizetype rootNameBytes(const QString& root) { return nameBytes(myStandardRoot(root)); }

QString rootNameProblem(const QString& root, qsizetype allowed) {
    const qsizetype bytes = rootNameBytes(root);
    if (bytes <= allowed) return {};
    // The last number, NAME_MAX - allowed, equals nameBytesBeyondRoot only if `allowed` came from
    // rootNameBytesAllowed; with NAME_MAX 255 and 239 allowed it reads 16.
    return QStringLiteral("The root's name part (after its last \"/\") is %1 bytes long, more than the names of the "
                          "output files leave for it (%2): a file name holds at most %3 bytes, and the longest "
                          "name this step writes, under the temporary name a save gives it first, adds %4 to the "
                          "root's.")
        .arg(bytes)
        .arg(allowed)
        .arg(NAME_MAX)
        .arg(NAME_MAX - allowed);
}
