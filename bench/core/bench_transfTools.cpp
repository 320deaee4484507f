// Crop, turns and mirrors of the per-pair pipeline: one 16-bit camera image
// before processing, and the vector field after it.
#include "core/OUTpar.h"
#include "core/transfTools.h"

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

NdArray image(std::int64_t side) {
    NdArray a(NdArray::DType::UInt16, {side, side});
    auto* p = a.mutableData<std::uint16_t>();
    std::iota(p, p + a.size(), std::uint16_t(0));
    return a;
}

Value opList(int code) {
    if (code == 13) return Value::listOf({1, 3});
    return Value::listOf({code});
}

// Argument: the operation (0, 1 quarter turn, 2 mirror, 13 turn and mirror).
void BM_transfIm_2048x2048_uint16(benchmark::State& state) {
    const NdArray source = image(2048);
    OUTpar o;
    o["x"] = 64, o["y"] = 64, o["w"] = 1920, o["h"] = 1920;
    o["bimop"] = opList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<NdArray> images{source};
        transfIm(o, 0, images);
        benchmark::DoNotOptimize(images[0].bytes());
    }
    state.SetBytesProcessed(state.iterations() * 1920 * 1920 * 2);
}
BENCHMARK(BM_transfIm_2048x2048_uint16)->Arg(0)->Arg(1)->Arg(2)->Arg(13)->Unit(benchmark::kMillisecond);

// A field of 127 x 127 vectors (2048 px images, windows 32 at 50 % overlap).
void BM_transfVect_16129(benchmark::State& state) {
    const std::int64_t n = 127;
    NdArray x(NdArray::DType::Float64, {n, n});
    auto* p = x.mutableData<double>();
    for (std::size_t k = 0; k < x.size(); ++k) p[k] = double(k % n) * 16 + 16;
    OUTpar o;
    o["w"] = 2048, o["h"] = 2048;
    o["aimop"] = opList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto out = transfVect(o, x, x, x, x);
        benchmark::DoNotOptimize(out[0].bytes());
    }
}
BENCHMARK(BM_transfVect_16129)->Arg(1)->Arg(13)->Unit(benchmark::kMicrosecond);

} // namespace
