// Times of the Vis tab's redraw, offscreen, canvas rendered each time:
// a 200 x 200 field with filled contours and vectors (target < 150 ms),
// with streamlines (< 300 ms), and stepping through the pairs of a
// 5-megapixel 16-bit sequence with a 200 x 200 result (< 200 ms per step).

#include "core/VISpar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "gui/plot/MplCanvas.h"
#include "processing/resultWriters.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_Vis_Tab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// Fills the array row by row: f(i, j) lands at i * cols + j, with i the row and j the column.
NdArray grid(int rows, int cols, const std::function<double(int, int)>& f) {
    NdArray a(NdArray::DType::Float64, {rows, cols});
    auto* p = a.mutableData<double>();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) p[i * cols + j] = f(i, j);
    return a;
}

// Writes x, y, U and V in the order of the names given at the end. Coordinates start at one step,
// so 200 points 12 apart run from 12 to 2400.
void writeField(const QString& file, int n, double step, bool hole, double phase) {
    writeMat(file,
             {grid(n, n, [step](int, int j) { return step * (j + 1); }),
              grid(n, n, [step](int i, int) { return step * (i + 1); }),
              grid(n, n, [=](int i, int j) {
                  // For n = 200 the hole is rows 67 to 69 and columns 101 to 103, nine points of
                  // U; V stays finite there.
                  if (hole && i > n / 3 && i < n / 3 + 4 && j > n / 2 && j < n / 2 + 4)
                      return std::numeric_limits<double>::quiet_NaN();
                  return std::sin(0.05 * i + phase) * std::cos(0.03 * j);
              }),
              grid(n, n, [=](int i, int j) { return std::cos(0.04 * i) * std::sin(0.05 * j + phase); })},
             {"x", "y", "U", "V"});
}

// Writes the fields into the tab's record, refreshes the tab from it and paints at once. A queued
// replot would leave the painting outside the measured time.
void set(Vis_Tab& tab, std::initializer_list<std::pair<const char*, Value>> fields) {
    for (const auto& [name, value] : fields) tab.vis()[QLatin1String(name)] = value;
    tab.setTABpar(true, false);
    tab.visUi().plot->replot(QCustomPlot::rpImmediateRefresh);
}

// Returns the mean time of a run in milliseconds. The run's index goes to f so that each run can
// ask for something different from the one before.
double timeIt(const std::function<void(int)>& f, int runs) {
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < runs; ++k) f(k);
    return double(t.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    // Both folders end in a slash because file names are appended to them directly.
    const QString out = tmp.filePath("out/"), in = tmp.filePath("in/");
    QDir().mkpath(out);
    QDir().mkpath(in);
    const int W = 2560, H = 2048, pairs = 4;
    Value names = Value(Value::List{});
    for (int k = 1; k <= pairs; ++k) {
        NdArray img(NdArray::DType::UInt16, {H, W});
        auto* p = img.mutableData<std::uint16_t>();
        // Repeatable noise from 0 to 4095 in 16-bit pixels, shifted by 97 per image so that the
        // four pictures differ.
        for (std::size_t q = 0; q < img.size(); ++q) p[q] = std::uint16_t((q * 2654435761u + k * 97) % 4096);
        const QString name = QStringLiteral("im%1a.png").arg(k);
        writePngImage(in + name, img);
        names.append(name);
        // The number is padded to four digits, as in res_0001.mat, to agree with the prefix, digit
        // count and ending put into fres below.
        writeField(out + QStringLiteral("res_%1.mat").arg(k, 4, 10, QLatin1Char('0')), 200, 12.0, false, 0.1 * k);
    }
    writeField(out + "res.mat", 200, 12.0, false, 0);
    writeField(out + "holes.mat", 200, 12.0, true, 0);

    Vis_Tab tab;
    tab.resize(900, 900);
    tab.show();
    VISpar rec(ProcStep{.Process = ProcessTypes::piv, .Step = StepTypes::piv});
    rec["ind"] = Value::listOf({0, 0, 0, 1, 0});
    rec["path"] = in;
    // One camera whose two frames use the same list of names, so four files serve as four pairs.
    rec["imList"] = Value::listOf({Value::listOf({names, names})});
    rec["fres"] = Value::listOf({out + "res_", 4, ".mat"});
    tab.gen_TABpar(rec["ind"]);
    tab.TABpar().copyfrom(&rec);
    tab.stepResultsPresent = [](const Value&) { return true; };
    tab.initialize();

    // Result map drawn anew: the variable alternates, so the map is rebuilt.
    set(tab, {{"img", 0}, {"variable", QStringLiteral("magnitude")}, {"field_rep", 1}});
    const char* vars[] = {"U", "magnitude"};
    // The record was left on magnitude and run 0 asks for U, so even the first run changes the
    // variable.
    const double smooth = timeIt([&](int k) { set(tab, {{"variable", QString(vars[k % 2])}}); }, 6);
    std::printf("200 x 200 smooth map + vectors, full redraw: %.1f ms (target < 150)\n", smooth);
    // Stands in for the file dialog, so that load_Res_callback takes the field with the hole
    // without waiting for a user.
    tab.askOpenFile = [&](const QString&, const QString&) { return out + "holes.mat"; };
    tab.load_Res_callback();
    set(tab, {{"field_rep", 1}});
    const double contours = timeIt([&](int k) { set(tab, {{"variable", QString(vars[k % 2])}}); }, 6);
    std::printf("200 x 200 filled contours (holes) + vectors, full redraw: %.1f ms (target < 150)\n", contours);
    set(tab, {{"field_rep", 2}});
    const double streams = timeIt([&](int k) { set(tab, {{"variable", QString(vars[k % 2])}}); }, 4);
    std::printf("200 x 200 filled contours + streamlines, full redraw: %.1f ms (target < 300)\n", streams);

    set(tab, {{"img", 1}, {"variable", QStringLiteral("image intesity")}, {"field_rep", 1}});
    // Starting from image 1, the runs ask for 2, 3, 4, 1 and then the same again, so each one
    // moves to another pair.
    const double stepping = timeIt([&](int k) { set(tab, {{"img", 1 + (k + 1) % pairs}}); }, 8);
    std::printf("stepping through 5 MP 16-bit images with a 200 x 200 result: %.1f ms per step (target < 200)\n",
                stepping);
    return 0;
}
