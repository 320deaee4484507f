// What a planar PIV pair task does with its field once the engine is done:
// the result file (MAT-file), the step's sums and the field handed to the
// live plot, in result units (Output resolution and time delay off their
// defaults, so the fields are scaled). Grids of n x n vectors; with
// "/save:0" the step writes no result files and only the sums and the live
// plot's field remain.
#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/dataTreePar.h"
#include "processing/pairTask.h"
#include "processing/stepRunner.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

dataTreePar runRecord(const QString& outDir, bool save) {
    INPpar inp(kPiv);
    OUTpar out(kPiv);
    out["path"] = outDir + QLatin1Char('/');
    out["subfold"] = "out/";
    out["root"] = "bench";
    out["xres"] = 12.5;
    out["pixAR"] = 1.25;
    out["dt"] = 250.0;
    out["FlagSave"] = save;
    const PROpar pro(3, {64, 32}, {32, 16}, kPiv);
    dataTreePar d(kPiv);
    prepareRunRecord(d, &inp, &out, &pro);
    return d;
}

// The values of a field's variables, n x n each.
std::vector<std::vector<double>> fieldValues(const dataTreePar& d, std::int64_t n) {
    const auto count = std::size_t(d["namesPIV"].record()["instVel"].toTextList().size());
    std::vector<std::vector<double>> values(count, std::vector<double>(std::size_t(n * n)));
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t j = 0; j < values[k].size(); ++j) values[k][j] = double(j % 97) * 0.25 + double(k);
    return values;
}

// A field of arrays of its own, as the engine's output gives it.
std::vector<NdArray> pixelField(const std::vector<std::vector<double>>& values, std::int64_t n) {
    std::vector<NdArray> field;
    for (const std::vector<double>& v : values)
        field.push_back(NdArray::fromVector<double>({n, n}, std::span<const double>(v)));
    return field;
}

void BM_PairHandOff(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    QTemporaryDir out;
    dataTreePar d = runRecord(out.path(), state.range(1) != 0);
    QDir().mkpath(d["outPath"].toText());
    const std::vector<std::vector<double>> values = fieldValues(d, n);
    MediaPIV sums(StepTypes::piv);
    for (auto _ : state) {
        std::vector<NdArray> field;
        const PairStage s = saveAndSumStage(
            d, 0, &sums, [&] { return pixelField(values, n); }, [] { return QString(); }, field);
        if (s.next != PairStage::Next::goOn) state.SkipWithError(s.text.toStdString().c_str());
        benchmark::DoNotOptimize(liveField(field));
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

} // namespace

BENCHMARK(BM_PairHandOff)->ArgNames({"n", "save"})->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);
