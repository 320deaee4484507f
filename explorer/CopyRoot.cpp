/*
 * Picks an output root for a copied step so that its runs do not share file names with other work.
 * giveOwnRoot drives it: it reads the step's Output record, hands copyRoot a test built on
 * stemTaken, and stores the root that passes. stemTaken asks the Output records of the other
 * processes first and then the folder on disk, because a step can claim a root before it has
 * written any file.
 */
#include "explorer/CopyRoot.h"

#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/OUTpar.h"
#include "core/dataTreePar.h"
#include "core/stepFiles.h"
#include "explorer/ProcessStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace folderLoop {

namespace {

using Out = OUTpar::F;

// What a run writes after its root and "_" in its own file names.
bool runSuffix(const QString& tail) {
    // The anchors demand the whole tail: "12", "data" and "it3" match, "12_a" and "-2" do not.
    static const QRegularExpression suffix(QStringLiteral("^(\\d+|data|it\\d+)$"));
    return suffix.match(tail).hasMatch();
}

// The folder and the root of an output root.
std::pair<QString, QString> splitStem(const QString& stem) {
    // The folder keeps its slash: "a/b/run" gives "a/b/" and "run". Without a slash lastIndexOf
    // gives -1, so the cut is 0 and the whole stem is the root.
    const qsizetype cut = stem.lastIndexOf(QLatin1Char('/')) + 1;
    return {stem.left(cut), stem.mid(cut)};
}

// Makes spellings of one folder compare equal: "a/b/" and "a//b" both become "a/b". It works on
// the text alone, so links are not resolved.
QString folderKey(const QString& folder) { return QDir::cleanPath(QDir::fromNativeSeparators(folder)); }

// Gives -1 when there is no such tab; the callers test for that before they use it as an index.
int outputLevel() { return int(tabWidgetNames().indexOf(QStringLiteral("Output"))); }

// A record that stands for a missing one is none.
TABpar* realRecord(TABpar* r) { return r && !r->flagOr(QStringLiteral("FlagNone"), false) ? r : nullptr; }
TABpar* realRecord(Value& v) { return realRecord(v.isRecord() ? &v.record() : nullptr); }

// The Output record at the five-part address `ind`.
TABpar* outputAt(Value& store, const Value& ind) {
    return outputLevel() < 0 ? nullptr : realRecord(tabRecordAt(store, storeLevel::firstTab + outputLevel(), ind));
}

// The newest record of every step of every process of the project, in the
// list and the bin, but the process `skipTree`/`skipRow`, in the Output
// levels.
template <class F> void eachOtherOutput(Value& store, int project, int skipTree, int skipRow, F&& f) {
    const int level = outputLevel();
    if (level < 0) return;
    for (int tree : {0, 1}) {
        ProcessView view(store, project, tree);
        if (view.tabCount() <= level) return;
        Value& processes = view.tabLevel(level);
        for (int row = 0; row < int(processes.size()); ++row) {
            // Both tree and row must match: when the copy is row 3 of the list, row 3 of the bin
            // is still visited.
            if (tree == skipTree && row == skipRow) continue;
            Value& stepSlots = processes[std::size_t(row)];
            if (!stepSlots.isList()) continue;
            for (Value& versions : stepSlots.list())
                if (versions.isList() && versions.size() > 0)
                    if (TABpar* OUT = realRecord(versions.list().back())) f(*OUT);
        }
    }
}

bool fileBegins(const QString& folder, const QString& root) {
    // Root "run" is found in "run.txt" and "run_001.txt" but not in "run2.txt". Hidden and system
    // files must be asked for by name, or entryList leaves them out.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(root + QLatin1Char('.')) || name.startsWith(root + QLatin1Char('_'))) return true;
    return false;
}

} // namespace

// Trailing slashes go first, since the last section of "a/b/" would be empty. A lone "/" is kept
// and gives an empty name.
QString ownName(const QString& folder) {
    // A backslash is a separator only where the system says so.
    QString path = QDir::fromNativeSeparators(folder);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

// "run" clashes with "run_12" but not with "run_b". Two different roots of equal length cannot
// clash, as the longer one would have to hold the extra "_".
bool rootsClash(const QString& a, const QString& b) {
    if (a == b) return true;
    const QString& shorter = a.size() < b.size() ? a : b;
    const QString& longer = a.size() < b.size() ? b : a;
    const QString head = shorter + QLatin1Char('_');
    return longer.startsWith(head) && runSuffix(longer.mid(head.size()));
}

QString copyRoot(const QString& root, const QString& imageFolder, const std::function<bool(const QString&)>& taken,
                 qsizetype maxNameBytes) {
    const QString base = root + QLatin1Char('_') + ownName(imageFolder);
    const auto fitted = [&](const QString& added) {
        QString head = base;
        // The room is counted in encoded bytes, not characters. With root "run", folder "abcdef"
        // and 8 bytes allowed, the first try is "run_abcd" and the next "run_ab-2". The loop stops
        // at the root and its "_", so the root itself is not cut even when it exceeds the limit.
        const qsizetype room = maxNameBytes - QFile::encodeName(added).size();
        // Whole characters: a surrogate pair goes as one.
        while (head.size() > root.size() + 1 && rootNameBytes(head) > room) {
            head.chop(1);
            if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
        }
        return head + added;
    };
    QString candidate = fitted({});
    // Each number is fitted afresh from the full base, so the cut falls on the folder name and not
    // on the number. The search ends only when `taken` returns false.
    for (int k = 2; taken(candidate); ++k) candidate = fitted(QStringLiteral("-%1").arg(k));
    return candidate;
}

bool stemTaken(Value& store, const Value& copyInd, const QString& stem) {
    const auto [folder, root] = splitStem(stem);
    const QString key = folderKey(folder);
    bool taken = false;
    // The walk has no early exit, so the callback keeps the first hit by or-ing it in.
    eachOtherOutput(store, ItemAddress::part(copyInd, ItemAddress::Project, 0),
                    ItemAddress::part(copyInd, ItemAddress::Tree, 0),
                    ItemAddress::part(copyInd, ItemAddress::Process, 0), [&](const TABpar& OUT) {
                        const auto [otherFolder, otherRoot] = splitStem(outputRootOf(OUT));
                        taken = taken || (folderKey(otherFolder) == key && rootsClash(otherRoot, root));
                    });
    return taken || fileBegins(folder, root);
}

void giveOwnRoot(Value& store, const Value& ind, const QString& imageFolder) {
    TABpar* OUT = outputAt(store, ind);
    if (!OUT || OUT->flagOr(Out::FlagSame_as_input, false)) return;
    // The test needs the full stem, so path and subfolder go before each candidate, while only the
    // bare root is stored in the record.
    const QString head = OUT->get(Out::path) + OUT->get(Out::subfold);
    const qsizetype maxNameBytes = rootNameBytesAllowed((*OUT)[Out::Process].toCode(), (*OUT)[Out::Step].toCode());
    OUT->set(Out::root, copyRoot(
                            OUT->get(Out::root), imageFolder,
                            [&](const QString& root) { return stemTaken(store, ind, myStandardRoot(head + root)); },
                            maxNameBytes));
}

} // namespace folderLoop
