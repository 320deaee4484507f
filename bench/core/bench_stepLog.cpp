// What a run keeps of each pair's log entry (dataTreePar::keptItemText),
// once per pair on the window's thread: an entry within its share, one of
// 30 final iterations and one of an image that cannot be read in a folder
// of a long path. Then the complete log a step's store builds on the
// window's thread from every pair's entry (dataTreePar::setCompleteLog),
// for runs of growing length, one pair in a hundred failed.
#include "core/dataTreePar.h"
#include "core/procTools.h"

#include <benchmark/benchmark.h>

namespace {

QString entry(int kind) {
    QString text = QStringLiteral("img0001_a.tif-img0001_b.tif\n");
    if (kind == 2) {
        QString folder = QStringLiteral("/tmp");
        while (folder.size() < 2250) folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        return text + QStringLiteral("\n!!!!!!!!!! Error while reading the image img0001_b.tif:\nCannot read ") +
               folder + QStringLiteral("/img0001_b.tif: Can not read TIFF directory count\n");
    }
    text += QStringLiteral("It    IW      #IW        #Vect/#Tot      %       CC       CC(avg)   DC%\n");
    for (int it = -2; it <= (kind == 0 ? 2 : 30); ++it)
        text += QStringLiteral("%1  32x32    31x31       961/961     100.0  0.8420783  0.8388796   0.0\n").arg(it, 3);
    return text;
}

// Argument: 0 within the share, 1 thirty final iterations, 2 a damaged image.
void BM_keptItemText(benchmark::State& state) {
    const QString text = entry(int(state.range(0)));
    for (auto _ : state) {
        QString kept = dataTreePar::keptItemText(text);
        benchmark::DoNotOptimize(kept.constData());
    }
    state.SetLabel(QStringLiteral("%1 characters").arg(text.size()).toStdString());
}
BENCHMARK(BM_keptItemText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Argument: the pairs of the run.
void BM_completeLog(benchmark::State& state) {
    const int pairs = int(state.range(0));
    dataTreePar d(ProcStep{ProcessTypes::piv, StepTypes::piv});
    const int ok = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
    const int failed = FLAG_READ_ERR[0] | FLAG_CALLBACK_INTERNAL;
    Value::List pims, prints;
    for (int i = 0; i < pairs; ++i) {
        pims.emplace_back(i % 100 == 99 ? failed : ok);
        prints.emplace_back(dataTreePar::keptItemText(entry(i % 100 == 99 ? 2 : 0)));
    }
    d["list_pim"] = Value(std::move(pims));
    d["list_print"] = Value(std::move(prints));
    d["flagRun"] = RunState::finalized;
    for (auto _ : state) {
        d.setCompleteLog();
        benchmark::DoNotOptimize(d["Log"].toText().constData());
    }
    state.SetLabel(QStringLiteral("%1 characters").arg(d["Log"].toText().size()).toStdString());
}
BENCHMARK(BM_completeLog)->Arg(2000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
