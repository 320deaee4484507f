// Redraw times of the plot canvas on the Vis tab's heavy cases: a
// 2048 x 2048 16-bit image whose colour map changes (target < 50 ms), and a
// 200 x 200 vector field with filled contours and arrows (target < 100 ms).
// Each iteration changes what the tab changes and renders the whole figure.

#include "gui/plot/MplCanvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>

namespace {

std::unique_ptr<MplCanvas> makeCanvas() {
    auto c = std::make_unique<MplCanvas>(nullptr, 8, 8, 100);
    c->axes->setAspectEqual(true);
    return c;
}

// Alternates two colour maps and two upper limits on one image item, so each iteration differs
// from the one before; the image, canvas and colour bar are built once, outside the timed loop.
void ImageColormapRedraw(benchmark::State& state) {
    const int n = 2048;
    NdArray img(NdArray::DType::UInt16, {n, n});
    auto* d = img.mutableData<std::uint16_t>();
    // The sum reaches 2047 * 128 = 262016 and so wraps several times; values above 60000, such as
    // 63700 at i = 0, j = 700, lie over the upper colour limit.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) d[static_cast<std::size_t>(i) * n + j] = static_cast<std::uint16_t>((i * 37 + j * 91) % 65536);
    auto canvas = makeCanvas();
    const ColorLookup maps[2] = {ColorLookup::fromMap("jet"), ColorLookup::fromMap("viridis")};
    auto* im = canvas->axes->imshow(img, 0, n, 0, n, 0, 60000, maps[0]);
    canvas->axes->colorbar(ColorBarScale::forImage(*im), "Intensity");
    canvas->axes->setLimits(0, n, n, 0);
    int k = 0;
    for (auto _ : state) {
        im->setLookup(maps[++k % 2]);
        // The first pass has k = 1, giving viridis and 59999; the second has k = 2, giving jet and
        // 60000.
        im->setColorLimits(0, 60000 - k % 2);
        // Taken from the image after both changes, so the bar shows the new map and limits.
        canvas->axes->colorBar()->setScale(ColorBarScale::forImage(*im));
        benchmark::DoNotOptimize(canvas->renderFigure());
    }
}
BENCHMARK(ImageColormapRedraw)->Unit(benchmark::kMillisecond);

void VectorFieldRedraw(benchmark::State& state) {
    const int n = 200, nclev = 30;
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) x[k] = k;
    NdArray U(NdArray::DType::Float64, {n, n}), V = U, M = U;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The + 1 keeps r2 above zero at the centre (i = j = 100), where M is still about
            // 0.44, so the later division by m is defined.
            const double dx = j - 100.0, dy = i - 100.0, r2 = dx * dx + dy * dy + 1;
            const double ut = (1 - std::exp(-r2 / 900)) / r2 * 400;
            const std::size_t k = static_cast<std::size_t>(i) * n + j;
            U.set(k, -ut * dy), V.set(k, ut * dx), M.set(k, ut * std::sqrt(r2));
        }
    std::vector<double> px, py, pu, pv;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * n + j;
            const double m = M.at(k);
            // Dividing by the magnitude leaves direction only, with lengths just under 1: dx = 3,
            // dy = 4 gives 5 / sqrt(26) = 0.98. The centre arrow has zero length.
            px.push_back(j), py.push_back(i), pu.push_back(U.at(k) / m), pv.push_back(V.at(k) / m);
        }
    auto canvas = makeCanvas();
    canvas->axes->setLimits(0, n - 1, 0, n - 1);
    const FieldGrid field = FieldGrid::fromAxes(x, x, M);
    ArrowStyle st;
    st.width = 0.08;
    st.headWidth = 4, st.headLength = 5, st.headAxisLength = 3;
    int k = 0;
    for (auto _ : state) {
        // A new variable level: contours and arrows are made again.
        canvas->axes->clear();
        canvas->axes->setLimits(0, n - 1, 0, n - 1);
        std::vector<double> levels;
        // Alternates between 15 and 14, starting at 15, so the levels change every pass. Both lie
        // above the field's peak of about 8.5.
        const double top = 14 + (++k % 2);
        // Dividing by nclev - 1 puts the first level at 0 and the last exactly at top; for 15 the
        // step is 15 / 29, about 0.52.
        for (int l = 0; l < nclev; ++l) levels.push_back(top * l / (nclev - 1));
        auto* cf = canvas->axes->contourf(field, levels, contourBandColors(levels, ColorLookup::fromMap("jet", nclev)));
        canvas->axes->colorbar(ColorBarScale::forContour(*cf), "Mod");
        canvas->axes->quiver(px, py, pu, pv, st, Qt::black);
        benchmark::DoNotOptimize(canvas->renderFigure());
    }
    // One arrow per grid node, 200 * 200 = 40000.
    state.counters["arrows"] = static_cast<double>(px.size());
}
BENCHMARK(VectorFieldRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs after QApplication has removed the Qt options it recognises from argv, so the benchmark
    // library parses what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
