/*
 * Decides whether the sums restored for a paused step still match the pairs that the step has
 * finalised. storedSumsFault picks the sums by step type: a minimum step has only its pair count
 * compared, while the two PIV steps have the count compared first and then the shape of their
 * arrays. Each check returns a text for the user, and an empty text means that the run may go on.
 * Other step types give an empty text at once.
 */
#include "processing/storedSums.h"

#include "core/Accumulators.h"
#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "processing/resultWriters.h"

#include <QFileInfo>

#include <optional>

namespace {
using Shape = std::vector<std::int64_t>;

QString shapeText(const Shape& s) {
    QStringList parts;
    for (auto d : s) parts << QString::number(d);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString resetAdvice() { return QStringLiteral("\nReset the step and run it again."); }

// The grid of the step's pairs: the shape of the first finalised pair's
// file that is on disk and can be read, with its name.
struct PairGrid {
    QString file;
    Shape shape;
};
// Tries the pairs in order and stops at the first file that yields a field, so normally one file
// is read. The loop is bounded by the shorter of nimg and list_pim, so a stored list with fewer
// entries than nimg is never overrun.
std::optional<PairGrid> pairGrid(const dataTreePar& data) {
    if (!data.savesResults()) return std::nullopt;
    const Value& pim = data["list_pim"];
    const int nimg = std::min(data["nimg"].toInt(), int(pim.size()));
    for (int i = 0; i < nimg; ++i) {
        if (!(pim[std::size_t(i)].toInt() & FLAG_FINALIZED[0])) continue;
        // The list counts pairs from 0 and the result files from 1: entry 0 belongs to file number
        // 1.
        const QString file = data.resF(Value(i + 1));
        if (!QFileInfo::exists(file)) continue;
        try {
            QStringList names;
            const std::vector<NdArray> field = readResults(data, file, names);
            if (!field.empty()) return PairGrid{file, field.front().shape()};
        } catch (...) {
            // another pair's file may tell
        }
    }
    return std::nullopt;
}

// Without a pair file the array u is the reference, so the other arrays are then compared with u,
// and u itself fails only when it is not two-dimensional.
QString gridFault(const dataTreePar& data, const MediaPIV& sums) {
    if (sums.cont() <= 0) return {};
    const std::optional<PairGrid> grid = pairGrid(data);
    const Shape want = grid ? grid->shape : sums.arr(QStringLiteral("u")).shape();
    const QString where = want.size() != 2 ? QStringLiteral("a grid of rows and columns")
                          : grid ? QStringLiteral("the grid %1 of the pair file %2").arg(shapeText(want), grid->file)
                                 : QStringLiteral("the grid %1 of its array u").arg(shapeText(want));
    // Every array a PIV step's pairs fill: sums and the grid's coordinates.
    for (const QString& name : sums.fieldNames()) {
        const Value field = sums.field(name);
        if (!field.isArray()) continue;
        const Shape& s = field.array().shape();
        // The test for two dimensions is needed beside the comparison, because the reference may
        // itself have another rank. With a reference of (40, 60), an array of (60, 40) is refused
        // although it holds as many values.
        if (s.size() == 2 && s == want) continue;
        return QStringLiteral("The sums of this step (%1) do not lie on the grid of its pairs: their array %2 is "
                              "%3, not %4. Its mean cannot be made from them.")
                   .arg(sums.outName(), name, shapeText(s), where) +
               resetAdvice();
    }
    return {};
}
} // namespace

// With 10 pairs finalised, 8 summed always gives a text, 10 never does, and 12 gives one only when
// countedTwiceMatters is set.
QString unmatchedSumsText(std::int64_t summed, int finalised, const QString& file, const QString& result,
                          bool countedTwiceMatters) {
    if (summed == finalised || (summed > finalised && !countedTwiceMatters)) return {};
    const QString held = summed < finalised ? QStringLiteral("hold %1 of the %2 pairs it finalised before this run")
                                            : QStringLiteral("hold %1 pairs, more than the %2 it finalised before "
                                                             "this run");
    return QStringLiteral("The sums of this step (%1) %2: its %3 cannot be made from them.")
               .arg(file, held.arg(summed).arg(finalised), result) +
           resetAdvice();
}

QString storedSumsFault(const dataTreePar& data) {
    try {
        const int finalised = data["numFinalized"].toInt();
        if (data.Step() == StepTypes::min) {
            const CompMin& sums = data.compMin();
            return unmatchedSumsText(sums.fewestPairs(), finalised, sums.outName(),
                                     QStringLiteral("minimum background"), false);
        }
        if (data.Step() != StepTypes::piv && data.Step() != StepTypes::spiv) return {};
        const MediaPIV& sums = data.mediaPIV();
        // The count goes first because it needs no file, whereas gridFault may have to read a
        // pair's results from disk.
        if (QString text = unmatchedSumsText(sums.cont(), finalised, sums.outName(), QStringLiteral("mean"), true);
            !text.isEmpty())
            return text;
        return gridFault(data, sums);
    } catch (...) {
        // Sums that cannot be reached or read count as a fault too, so the caller gets a text in
        // place of an exception.
        return QStringLiteral("The sums of this step cannot be read: %1").arg(exceptionMessage()) + resetAdvice();
    }
}
