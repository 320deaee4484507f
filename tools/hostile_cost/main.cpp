// The record reader's cost on hostile files, for reviewers: from a good
// workspace written by the window (tools/workspace_roundtrip --make FILE),
// files changed in one place up to 100 MB, each read in a child process of
// its own; per file the outcome, the time and the child's peak memory.
//
//   hostile_cost GOOD.fluxa_wksp DIR

#include "core/Saving_tools.h"
#include "core/TabTools.h"
#include "tools/toolWindows.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Measures what reading a workspace file costs when one place in it is made huge or odd. main
// loads GOOD once, then per case edits the list, saves it, swaps a marker in the saved text for
// raw text where the case needs it, and passes the file to readInChild. That starts this same
// program again with --read, so the load happens in a fresh process. The child answers by its exit
// code and writes its peak memory to stderr, which goes to a small file beside the case. A missing
// file is read first, and its peak is subtracted from that of each later row.
const char* const kUsage = "usage: hostile_cost GOOD.fluxa_wksp DIR\n"
                           "  writes files changed in one place from GOOD into DIR and reads each in a child\n"
                           "  process: outcome, seconds and peak memory per file\n";

// Put into a field as an ordinary string, then found again in the saved file with its quotes. The
// replacement hits every occurrence, so the text must not appear elsewhere in GOOD.
const char* const kMark = "@@hostile@@";

struct Case {
    // Printed as the row's label, but main also looks for "unknown fields" in it to pick the raw
    // text, so that wording has to stay.
    const char* what;
    std::function<void(Value& workspace)> edit; // on the loaded list
    QByteArray raw;                             // replaces the text kMark, when not empty
};

// The first record of `cls` in the list, depth first.
TABpar* firstRecord(Value& v, const QString& cls) {
    if (v.isList()) {
        for (Value& e : v.list())
            if (TABpar* r = firstRecord(e, cls)) return r;
    } else if (v.isRecord()) {
        // The record itself is tested before its fields. Below it only fields that are records are
        // entered: a record inside a list held by a field is not found.
        if (v.record().parClass() == cls) return &v.record();
        for (const QString& f : v.record().fieldNames())
            if (Value* e = v.record().find(f); e && e->isRecord())
                if (TABpar* r = firstRecord(*e, cls)) return r;
    }
    return nullptr;
}

// The returned edit keeps the two pointers, not copies of the names, so cls and field must outlive
// it, as string literals do. A list without a record of cls is left as it was.
std::function<void(Value&)> set(const char* cls, const char* field, Value value) {
    return [cls, field, value](Value& w) {
        if (TABpar* r = firstRecord(w, QLatin1String(cls))) (*r)[QLatin1String(field)] = value;
    };
}

QByteArray compactZeros(std::size_t n) {
    QByteArray b;
    // n zeros take 2n + 1 bytes, for example "[0,0,0]" is 7 for n = 3, so the reserve covers the
    // whole text and the buffer is not regrown on the way to 100 MB.
    b.reserve(qsizetype(2 * n + 2));
    b += '[';
    for (std::size_t k = 0; k < n; ++k) b += k ? ",0" : "0";
    b += ']';
    return b;
}

struct Outcome {
    const char* result;
    double seconds;
    long peakMiB;
};

// Reads `file` in a child process.
Outcome readInChild(const char* self, const QString& file) {
    QElapsedTimer clock;
    clock.start();
    // fork copies unwritten stdout text into the child, where freopen would flush it and print the
    // rows a second time.
    std::fflush(stdout);
    const QByteArray peakFile = (file + QStringLiteral(".peak")).toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        // A fresh program of its own, which tells each refusal on the
        // console: not here.
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(peakFile.constData(), "w", stderr)) _exit(2);
        const QByteArray path = file.toLocal8Bit();
        execl(self, self, "--read", path.constData(), static_cast<char*>(nullptr));
        // Reached only when execl fails, since on success it does not return. _exit skips the exit
        // handlers and buffers inherited from the parent.
        _exit(3);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal did not exit normally and counts as a crash; a normal exit is
    // opened for 0 and refused for any other code.
    const char* result = !WIFEXITED(status) ? "crash" : WEXITSTATUS(status) == 0 ? "opened" : "refused";
    QFile peak(QString::fromLocal8Bit(peakFile));
    // The child writes a line such as "123456 kB"; the part before the space gives 123456, and
    // 123456 / 1024 is shown as 120 MiB. Without a readable number the peak is 0.
    const long kB = peak.open(QIODevice::ReadOnly) ? peak.readAll().split(' ').value(0).trimmed().toLong() : 0;
    peak.remove();
    return {result, double(clock.elapsed()) / 1000.0, kB / 1024};
}

} // namespace

int main(int argc, char** argv) {
    if (answersHelp(argc, argv, kUsage)) return 0;
    // Tested before the normal arguments, because "--read FILE" also makes argc 3 and would
    // otherwise be taken for GOOD and DIR.
    if (argc == 3 && QByteArray(argv[1]) == "--read") {
        const LoadedList loaded = loadList(QString::fromLocal8Bit(argv[2]));
        // This program's own peak (the parent's pages are not counted).
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:")) std::fprintf(stderr, "%s\n", line.mid(6).trimmed().constData());
        // A list that comes with an error text still counts as refused.
        return loaded.list && loaded.error.isEmpty() ? 0 : 1;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString good = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    QDir().mkpath(dir);
    // Quiet: each refusal prints its reason on the console channel.
    std::fflush(stdout);
    const LoadedList base = loadList(good);
    if (!base.list) {
        std::fprintf(stderr, "%s does not open: %s\n", argv[1], qPrintable(base.error));
        return 1;
    }
    const Value million(Value::List(1000000, Value(0)));
    // A case with raw text needs an edit that places kMark, or there is nothing to replace. The
    // position in the table also numbers the case's file.
    const std::vector<Case> cases = {
        {"the good workspace", {}, {}},
        {"frame_1 of 10^6 zeros", set("INPpar", "frame_1", million), {}},
        {"imList of 10^6 zeros", set("INPpar", "imList", million), {}},
        {"calList of 10^6 zeros", set("INPpar", "calList", million), {}},
        {"pathCompleter of 10^6 zeros", set("INPpar", "pathCompleter", million), {}},
        {"list_pim of 10^6 zeros", set("dataTreePar", "list_pim", million), {}},
        {"a project name of 60 MB", set("TREpar", "name", QString(60 << 20, QLatin1Char('n'))), {}},
        {"a log of 90 MB", set("dataTreePar", "Log", QString(90 << 20, QLatin1Char('l'))), {}},
        {"a selected process of NaN", set("TREpar", "process", std::nan("")), {}},
        {"frame_1 of 5e7 zeros, compact (100 MB)", set("INPpar", "frame_1", kMark), compactZeros(50000000)},
        {"a record of 2e6 unknown fields, compact", set("INPpar", "path", kMark), {}},
        {"Vect of 5e7 zeros, compact", set("PROpar", "Vect", kMark), compactZeros(50000000)},
        {"lists nested 10^6 deep", set("INPpar", "imList", kMark), QByteArray(1000000, '[') + QByteArray(1000000, ']')},
    };
    // Made here rather than in the table: the parent stays small.
    QByteArray manyFields = "\"x\", ";
    // The text starts with a complete string, so it closes the marked field and carries on with
    // new ones in the same record: "x", "f0":0,"f1":0 and so on. The last comma is chopped because
    // the saved file goes on with its own text after the marker.
    for (int k = 0; k < 2000000; ++k) manyFields += "\"f" + QByteArray::number(k) + "\":0,";
    manyFields.chop(1);
    std::printf("%-42s %9s %9s %8s %9s %s\n", "case", "size MB", "result", "seconds", "peak MiB", "peak/size");
    const Outcome empty = readInChild(argv[0], dir + QStringLiteral("none"));
    std::printf("%-42s %9s %9s %8.2f %9ld\n", "(a missing file: the reader's base)", "-", empty.result, empty.seconds,
                empty.peakMiB);
    int crashes = 0, stalls = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        Value list = *base.list;
        if (c.edit) c.edit(list);
        const QString file = dir + QStringLiteral("case%1.fluxa_wksp").arg(k);
        saveList(list, file);
        const QByteArray raw = c.raw.isEmpty() && QByteArray(c.what).contains("unknown fields") ? manyFields : c.raw;
        if (!raw.isEmpty()) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) return 1;
            QByteArray text = f.readAll();
            f.close();
            text.replace(QByteArray("\"") + kMark + "\"", raw);
            // Opening for writing only truncates the file, so the whole text had to be in memory
            // and the first handle closed before this.
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return 1;
        }
        const double mb = double(QFileInfo(file).size()) / 1e6;
        const Outcome o = readInChild(argv[0], file);
        crashes += QByteArray(o.result) == "crash";
        stalls += o.seconds > 10;
        // The last column is memory above the base per byte of file, with MiB turned into MB: a
        // peak of 250 over a base of 50 for a 100 MB file gives 200 * 1.048576 / 100, about 2.1.
        // The lower bound on mb avoids a division by zero.
        std::printf("%-42s %9.1f %9s %8.2f %9ld %9.1f\n", c.what, mb, o.result, o.seconds, o.peakMiB,
                    double(o.peakMiB - empty.peakMiB) * 1.048576 / std::max(mb, 0.001));
        std::fflush(stdout);
        QFile::remove(file);
        QFile::remove(sideFileName(file));
    }
    std::printf("cases %zu, crashes %d, over 10 s %d\n", cases.size(), crashes, stalls);
    // Crashes and slow cases are only counted in the line above; they do not change the exit code.
    return 0;
}
