/*
 * Converts the pair files of a paused step from pixels to the step's result units, pair by pair,
 * and can be broken off and taken up again. Before a file is replaced, its pair number and content
 * hash go into a record on disk; on a later pass, a file whose hash differs from the recorded one
 * counts as converted and is left alone.
 */
#include "processing/earlierPairs.h"

#include "core/Fluxa_pypacks.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/testSeams.h"
#include "processing/resultUnits.h"
#include "processing/resultWriters.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Gives indices from 0. The count is capped at the length of list_pim, so a larger nimg reads
// nothing past its end.
std::vector<int> finalisedPairs(const dataTreePar& data) {
    std::vector<int> out;
    const Value& pim = data["list_pim"];
    const int nimg = std::min(data["nimg"].toInt(), int(pim.size()));
    for (int i = 0; i < nimg; ++i)
        if (pim[std::size_t(i)].toInt() & FLAG_FINALIZED[0]) out.push_back(i);
    return out;
}

// Throws rather than give an empty hash, so that an unreadable file is listed as failed and never
// recorded.
QByteArray contentHash(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) throw std::runtime_error("the file cannot be read");
    return hash.result().toHex();
}

// The record of a conversion: its run's name on the first line, then, for
// each file about to be replaced, its pair number and the hash of what it
// held. A record of another run says nothing of this one's files.
class ConversionRecord {
public:
    explicit ConversionRecord(const dataTreePar& data)
        : file_(conversionRecordName(data)), run_(data["name_proc"].toText()) {
        QFile f(file_);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QList<QByteArray> lines = f.readAll().split('\n');
        if (lines.isEmpty() || QString::fromUtf8(lines.front()) != run_) return;
        started_ = true;
        // The final newline leaves an empty last piece, which has one part and is skipped like a
        // line whose pair is no number.
        for (qsizetype k = 1; k < lines.size(); ++k) {
            const QList<QByteArray> parts = lines[k].split(' ');
            bool number = false;
            const int pair = parts.size() == 2 ? parts[0].toInt(&number) : 0;
            if (number) held_.insert(pair, parts[1]);
        }
    }
    // Whether the file of `pair`, holding `hash`, was replaced already.
    bool replaced(int pair, const QByteArray& hash) const {
        // No entry means not yet touched; an equal hash means recorded but not replaced, so the
        // file is still to be converted.
        const auto it = held_.constFind(pair);
        return it != held_.constEnd() && *it != hash;
    }
    // Kept before the file of `pair`, holding `hash`, is replaced; throws
    // when it cannot be (the file is then left as it is).
    void keep(int pair, const QByteArray& hash) {
        // The first call writes the file anew with this run's name, dropping another run's record;
        // later calls append.
        if (!started_) {
            writeFileAtomically(file_, run_.toUtf8() + '\n');
            started_ = true;
        }
        appendToFile(file_, QByteArray::number(pair) + ' ' + hash + '\n');
        held_.insert(pair, hash);
    }

private:
    QString file_, run_;
    bool started_ = false;
    QHash<int, QByteArray> held_;
};

} // namespace

bool convertsEarlierPairs(const dataTreePar& data) {
    if (data["pairsInResultUnits"].toBool() || !data.savesResults() || data["numFinalized"].toInt() <= 0)
        return false;
    // With an identity scale, pixels already are the result units and no file needs rewriting.
    return !resultScale(data).identity();
}

QString earlierPairsNote(int pairs) {
    return QStringLiteral("The %1 pair files of this step written before its pause by an earlier version hold pixels "
                          "and pixels per pair: they are converted to mm and m/s before the run goes on, so that "
                          "every result file of the step holds the same units.")
        .arg(pairs);
}

bool conversionProgressTold(int done, int total) {
    if (total <= 0) return false;
    // Integer division in 64 bits, as n * 100 can overflow an int. Of 1000 files, the 10th is told
    // (1 against 0) and the 11th is not (1 against 1).
    const auto hundredths = [total](int n) { return std::int64_t(n) * 100 / total; };
    return done == 1 || done == total || hundredths(done) != hundredths(done - 1);
}

QString conversionRecordName(const dataTreePar& data) {
    return data["outPathRoot"].toText() + QStringLiteral("_units.fluxa_conv");
}

void forgetConversionRecord(const dataTreePar& data) {
    const QString file = conversionRecordName(data);
    if (QFileInfo::exists(file) && !QFile::remove(file))
        pri.IOError.yellow(QStringLiteral("The record %1 of a finished conversion could not be removed").arg(file));
}

EarlierPairsConversion convertEarlierPairs(const dataTreePar& data,
                                           const std::function<void(int done, int total)>& progress,
                                           const std::function<bool()>& stop) {
    EarlierPairsConversion out;
    const std::vector<int> pairs = finalisedPairs(data);
    const int total = int(pairs.size());
    int done = 0;
    ConversionRecord record(data);
    for (int i : pairs) {
        if (stop && stop()) {
            out.complete = false;
            break;
        }
        // File names and the record count pairs from 1, list_pim from 0.
        const Value number(i + 1);
        const QString file = data.resF(number);
        try {
            if (QFileInfo::exists(file)) {
                const QByteArray hash = contentHash(file);
                if (!record.replaced(i + 1, hash)) {
                    QStringList names;
                    const std::vector<NdArray> field = readResults(data, file, names);
                    // After the read, so a file that cannot be read leaves no entry, and before
                    // the write: the other way round, a break between the two would leave a
                    // converted file that the next pass scales again.
                    record.keep(i + 1, hash);
                    // Written as the step writes a pair: converted on the way.
                    saveResults(data, number, field, names);
                }
            }
        } catch (...) {
            // A failed file does not end the loop: it still counts as done for the progress, and
            // complete stays true.
            out.failed << QStringLiteral("%1 stays in pixels: %2").arg(file, exceptionMessage());
        }
        if (progress) progress(++done, total);
        if (testSeams::earlierPairConverted) testSeams::earlierPairConverted(done, total);
    }
    return out;
}
