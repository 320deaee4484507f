// Renders the plot primitives on a synthetic field for a reviewer to look
// at: a particle image, filled contours with contour lines and a hole of
// missing vectors, arrows, and streamlines, each with its colour bar.
//
//   plot_demo --field vortex --png FILE [--width PX] [--widget FILE]
//
// --widget also grabs a canvas with its navigation bar and a copy window.

#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotNavigationBar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

// Grid and fields share one layout: row i lies at y[i], column j at x[j], and node (i, j) is
// element i * n + j of each n x n array.
struct Vortex {
    int n = 41;
    std::vector<double> x, y;
    NdArray U, V, Mod, Vort;
};

// Lamb-Oseen vortex on [-1, 1]^2 with a few missing vectors at its lower
// right, where a PIV correlation might have failed.
Vortex makeVortex() {
    Vortex f;
    const int n = f.n;
    const double rc = 0.35, gamma = 2.0;
    // Both ends are included: 41 nodes give a step of 0.05, and node 20 falls exactly on 0.
    for (int k = 0; k < n; ++k) f.x.push_back(-1 + 2.0 * k / (n - 1));
    f.y = f.x;
    f.U = NdArray(NdArray::DType::Float64, {n, n});
    f.V = f.U;
    f.Mod = f.U;
    f.Vort = f.U;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = f.x[j], y = f.y[i], r2 = x * x + y * y;
            // This is the tangential speed divided by the radius, so multiplying by -y and x gives
            // the components. The middle node has r2 = 0, where the formula would yield NaN; 0 is
            // used there instead.
            const double ut = r2 > 0 ? gamma / (2 * std::numbers::pi * r2) * (1 - std::exp(-r2 / (rc * rc))) : 0;
            double u = -ut * y, v = ut * x;
            // The peak at the centre is 2 / (pi * 0.35 * 0.35), about 5.2.
            double w = gamma / (std::numbers::pi * rc * rc) * std::exp(-r2 / (rc * rc));
            // NaN marks a missing vector; the hole has radius 0.15 around (0.6, -0.55). The
            // magnitude becomes NaN too, as it is computed from u and v below.
            if (std::hypot(x - 0.6, y + 0.55) < 0.15) u = v = w = NAN;
            const std::size_t k = static_cast<std::size_t>(i) * n + j;
            f.U.set(k, u);
            f.V.set(k, v);
            f.Mod.set(k, std::hypot(u, v));
            f.Vort.set(k, w);
        }
    return f;
}

// A 16-bit particle image: Gaussian spots on a dark background.
NdArray particleImage(int size) {
    NdArray img(NdArray::DType::UInt16, {size, size});
    // Spots are summed in double because they may overlap; the background level is 800.
    std::vector<double> acc(static_cast<std::size_t>(size) * size, 800.0);
    // The fixed seed repeats the same picture on each run. Changing the order or number of draws
    // per particle changes the whole image.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, size), bright(8000, 40000);
    // One particle per 60 pixels: a size of 512 gives 4369 spots.
    for (int p = 0; p < size * size / 60; ++p) {
        // Each spot fills at most 7 x 7 pixels, clipped at the image border. Three pixels from the
        // centre the Gaussian has dropped to about 1 % of its peak, so the cut hardly shows.
        const double cx = pos(rng), cy = pos(rng), a = bright(rng);
        for (int i = std::max(0, int(cy) - 3); i < std::min(size, int(cy) + 4); ++i)
            for (int j = std::max(0, int(cx) - 3); j < std::min(size, int(cx) + 4); ++j)
                acc[static_cast<std::size_t>(i) * size + j] += a * std::exp(-((j - cx) * (j - cx) + (i - cy) * (i - cy)) / 2.0);
    }
    auto* d = img.mutableData<std::uint16_t>();
    // Two overlapping spots can add up to more than 65535, so the sum is capped before the cast,
    // which is undefined for values out of range.
    for (std::size_t k = 0; k < acc.size(); ++k) d[k] = static_cast<std::uint16_t>(std::min(acc[k], 65535.0));
    return img;
}

// Evenly spaced values with both ends included: (0, 5, 11) gives steps of 0.5. n must be at least
// 2, since n - 1 is the divisor.
std::vector<double> levels(double lo, double hi, int n) {
    std::vector<double> out;
    for (int k = 0; k < n; ++k) out.push_back(lo + (hi - lo) * k / (n - 1));
    return out;
}

void filledContours(MplCanvas& c, const Vortex& f, const NdArray& V, const QString& map, double lo, double hi,
                    int nclev, const QString& title) {
    // The same bounds go to the contours and to their colours, so the two must stay in step; nclev
    // bounds enclose nclev - 1 bands. The colour bar is derived from the finished contour object.
    const auto lv = levels(lo, hi, nclev);
    auto* cf = c.axes->contourf(FieldGrid::fromAxes(f.x, f.y, V), lv,
                                contourBandColors(lv, ColorLookup::fromMap(map, nclev)));
    c.axes->colorbar(ColorBarScale::forContour(*cf), title);
}

QImage render(MplCanvas& c) {
    // The panels only fill their axes and leave the replot to this function, so it has to come
    // before the rendering.
    c.replot();
    return c.renderFigure();
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this must come first. It
    // lets the tool run without a display, while a value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"field", "Synthetic field (vortex).", "name", "vortex"});
    cli.addOption({"png", "Output picture.", "file"});
    cli.addOption({"width", "Width of one panel in pixels.", "px", "520"});
    cli.addOption({"widget", "Also grab the canvas with its navigation bar.", "file"});
    cli.process(app);
    if (cli.value("field") != "vortex" || cli.value("png").isEmpty()) {
        std::fprintf(stderr, "usage: plot_demo --field vortex --png FILE [--width PX]\n");
        return 2;
    }
    // toInt() gives 0 for text that is not a number, so such input ends up at the minimum of 200
    // as well.
    const int w = std::max(200, cli.value("width").toInt());
    const Vortex f = makeVortex();
    // The resolution follows the width, so w / dpi is 5.2 for any panel: 520 px gives 100 dpi,
    // 1040 px gives 200.
    const double dpi = 100.0 * w / 520;
    std::vector<QImage> panels;
    auto canvas = [&] {
        // The canvas has no parent, so each caller takes ownership in a unique_ptr.
        auto* c = new MplCanvas(nullptr, w / dpi, w / dpi, dpi);
        c->axes->setAspectEqual(true);
        return c;
    };

    { // 1: a 16-bit image with a colour map
        std::unique_ptr<MplCanvas> c(canvas());
        const NdArray img = particleImage(512);
        auto* im = c->axes->imshow(img, 0, 512, 0, 512, 0, 30000, ColorLookup::fromMap("gray"));
        c->axes->colorbar(ColorBarScale::forImage(*im), "Intensity");
        // The y limits are reversed to put row 0 at the top.
        c->axes->setLimits(0, 512, 512, 0);
        c->axes->setTitle("Particle image (y down)");
        panels.push_back(render(*c));
    }
    { // 2: filled contours, contour lines, missing vectors left empty
        std::unique_ptr<MplCanvas> c(canvas());
        filledContours(*c, f, f.Vort, "RdBu", 0, 5, 11, "ZVort");
        // The lines at 0.5, 1.5 up to 4.5 fall on every second bound of the filled contours, whose
        // step is 0.5.
        c->axes->contour(FieldGrid::fromAxes(f.x, f.y, f.Vort), levels(0.5, 4.5, 5), {QColor(Qt::black)}, 1.0);
        c->axes->setLimits(-1, 1, -1, 1);
        c->axes->setTitle("Vorticity: filled contours");
        c->axes->setXLabel("x");
        c->axes->setYLabel("y");
        panels.push_back(render(*c));
    }
    { // 3: arrows of equal length over the magnitude
        std::unique_ptr<MplCanvas> c(canvas());
        filledContours(*c, f, f.Mod, "jet", 0, 0.8, 16, "Mod");
        std::vector<double> x, y, u, v;
        // Every second node gets an arrow, so arrows stand 0.1 apart; L is 90 % of that, 0.09,
        // which keeps neighbours from touching.
        const double L = 2.0 / (f.n - 1) * 2 * 0.9;
        for (int i = 0; i < f.n; i += 2)
            for (int j = 0; j < f.n; j += 2) {
                const std::size_t k = static_cast<std::size_t>(i) * f.n + j;
                const double U = f.U.at(k), V = f.V.at(k), M = std::hypot(U, V);
                x.push_back(f.x[j]), y.push_back(f.y[i]);
                // Dividing by M leaves only the direction. The middle node is among those sampled
                // and has M = 0, hence the test; in the hole M is NaN, so the components stay NaN.
                u.push_back(M == 0 ? 0 : U / M * L), v.push_back(M == 0 ? 0 : V / M * L);
            }
        ArrowStyle st;
        // With L = 0.09 the second term is the smaller one, and the width is 0.002 * 4 = 0.008.
        st.width = std::min(0.15 * L, 0.001 * 2) * 4;
        st.headWidth = 4, st.headLength = 5, st.headAxisLength = 3;
        c->axes->quiver(x, y, u, v, st, Qt::black);
        c->axes->setLimits(-1, 1, -1, 1);
        c->axes->setTitle("Velocity: vectors");
        panels.push_back(render(*c));
    }
    { // 4: streamlines over the magnitude as a picture
        std::unique_ptr<MplCanvas> c(canvas());
        // Half a grid step, 0.025. Widening the picture by it on each side puts the pixel centres
        // on the grid nodes, in line with the streamlines; the limits below trim the overhang.
        const double h = 1.0 / (f.n - 1);
        auto* im = c->axes->imshow(f.Mod, -1 - h, 1 + h, -1 - h, 1 + h, 0, 0.8, ColorLookup::fromMap("viridis"));
        c->axes->colorbar(ColorBarScale::forImage(*im), "Mod");
        c->axes->streamplot(FieldGrid::fromAxes(f.x, f.y, f.U), FieldGrid::fromAxes(f.x, f.y, f.V), 1.0, Qt::white);
        c->axes->setLimits(-1, 1, -1, 1);
        c->axes->setTitle("Velocity: streamlines");
        panels.push_back(render(*c));
    }

    QImage sheet(2 * w, 2 * w, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Panels fill the sheet row by row: 0 and 1 on top, 2 and 3 below.
    for (int k = 0; k < 4; ++k) p.drawImage((k % 2) * w, (k / 2) * w, panels[k]);
    // The painter must let go of the sheet before it is saved.
    p.end();
    if (!sheet.save(cli.value("png"))) {
        std::fprintf(stderr, "plot_demo: cannot write %s\n", qPrintable(cli.value("png")));
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(cli.value("png")));
    if (cli.isSet("widget")) {
        QWidget panel;
        auto* lay = new QVBoxLayout(&panel);
        auto* c = new MplCanvas(nullptr, 5, 4, 100);
        c->axes->setAspectEqual(true);
        filledContours(*c, f, f.Mod, "jet", 0, 0.8, 16, "Mod");
        c->axes->setLimits(-1, 1, -1, 1);
        c->axes->setTitle("Velocity magnitude");
        auto* bar = new PlotNavigationBar(c, &panel);
        // The layout hands the canvas to panel as its child, so it is deleted with panel at the
        // end of this block.
        lay->addWidget(c);
        lay->addWidget(bar);
        panel.resize(560, 520);
        // The panel is shown and replotted at its final size first, because the pixel position of
        // the mouse event is computed from the current axes.
        panel.show();
        c->replot();
        QMouseEvent move(QEvent::MouseMove, QPointF(c->axes->xAxis()->coordToPixel(0.25), c->axes->yAxis()->coordToPixel(0.5)),
                         QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the event may live on the stack and its effect is in
        // place before the grab.
        QCoreApplication::sendEvent(c, &move);
        CopyWindow* w = c->copy2newfig("Velocity magnitude");
        w->resizeFig2(0.9);
        const QPixmap a = panel.grab(), b = w->grab();
        // The two grabs stand side by side with a 10 px gap; the taller one sets the height, and
        // grey fills the rest.
        QImage out(a.width() + b.width() + 10, std::max(a.height(), b.height()), QImage::Format_ARGB32);
        out.fill(Qt::lightGray);
        QPainter q(&out);
        q.drawPixmap(0, 0, a);
        q.drawPixmap(a.width() + 10, 0, b);
        q.end();
        out.save(cli.value("widget"));
        c->closeAll();
        std::printf("wrote %s\n", qPrintable(cli.value("widget")));
    }
    return 0;
}
