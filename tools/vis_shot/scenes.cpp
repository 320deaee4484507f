/*
 * Renders the Vis tab in a set of scenes, once in each of two palettes, and saves every rendering
 * as a PNG. The synthetic inputs are written once into a temporary folder, then read back through
 * the tab's own load callbacks, with the file dialog replaced by a function that returns the path.
 * Each scene is a name plus a function that drives a newly built tab, so no setting carries over
 * from one picture to the next. The palette is set before the tab exists, and events run before
 * the grab. The first picture that cannot be saved ends the run with 1.
 */
#include "tools/vis_shot/scenes.h"

#include "core/VISpar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "gui/gPalette.h"
#include "processing/resultWriters.h"
#include "tabs/vis/Vis_Tab.h"
#include "tools/synthpiv/SynthPiv.h"
#include "ui_Vis_Tab.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// `f` takes (row, column), and the values are stored row by row.
NdArray grid(int rows, int cols, const std::function<double(int, int)>& f) {
    NdArray a(NdArray::DType::Float64, {rows, cols});
    auto* p = a.mutableData<double>();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) p[i * cols + j] = f(i, j);
    return a;
}

// A Lamb-Oseen vortex in a uniform stream over the image, on a 16-pixel
// grid; with holes, a few vectors are missing as after validation.
void writeVortex(const QString& file, bool holes) {
    // The nodes span x = 16 to 624 and y = 16 to 496, inside the 640 x 512 particle image.
    const int rows = 31, cols = 39;
    // writeParticles passes the same four numbers to its vortex; change both together, or the
    // vectors no longer match the image beneath them.
    const double xc = 300, yc = 250, rc = 60, gamma = 4000;
    auto vel = [&](int i, int j, bool uComp) {
        const double x = 16.0 + 16 * j, y = 16.0 + 16 * i;
        // The 1e-9 prevents a division by zero should a node fall on the centre.
        const double dx = x - xc, dy = y - yc, r2 = dx * dx + dy * dy + 1e-9;
        // Tangential speed already divided by the radius, so multiplying by dx or dy gives a
        // component directly. Near the centre it tends to gamma / (2 pi rc^2), about 0.177.
        const double ut = gamma / (2 * M_PI * r2) * (1 - std::exp(-r2 / (rc * rc)));
        // Blanks 13 nodes around row 8, column 26 and three in row 20 (columns 6 to 8). The test
        // ignores `uComp`, so U and V are missing at the same nodes.
        if (holes && ((i - 8) * (i - 8) + (j - 26) * (j - 26) < 5 || (i == 20 && j > 5 && j < 9)))
            return std::numeric_limits<double>::quiet_NaN();
        return uComp ? 2.0 - ut * dy : ut * dx;
    };
    writeMat(file,
             {grid(rows, cols, [](int, int j) { return 16.0 + 16 * j; }),
              grid(rows, cols, [](int i, int) { return 16.0 + 16 * i; }),
              grid(rows, cols, [&](int i, int j) { return vel(i, j, true); }),
              grid(rows, cols, [&](int i, int j) { return vel(i, j, false); })},
             {"x", "y", "U", "V"});
}

void writeParticles(const QString& file) {
    synthpiv::Params p;
    p.width = 640;
    p.height = 512;
    p.bits = 16;
    p.density = 0.03;
    p.diameter = 3;
    p.noise = 0.01;
    p.background = 0.03;
    const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::vortex(4000, 60, 300, 250));
    NdArray img(NdArray::DType::UInt16, {p.height, p.width});
    std::copy(pair.a.data.begin(), pair.a.data.end(), img.mutableData<std::uint16_t>());
    writePngImage(file, img);
}

struct Scene {
    const char* name;
    std::function<void(Vis_Tab&)> setup;
};

// With an empty list this only runs setTABpar, as the scenes do after choosing a colour or a map.
void set(Vis_Tab& tab, std::initializer_list<std::pair<const char*, Value>> fields) {
    for (const auto& [name, value] : fields) tab.vis()[QLatin1String(name)] = value;
    tab.setTABpar(true, false);
}

} // namespace

// `folder` must already exist, since saving a pixmap does not create directories.
int writeScenes(const QString& folder, const std::function<void(const QPalette&)>& setPalette) {
    // Deleted with its files on return, so it has to outlive every tab that loads from it.
    QTemporaryDir tmp;
    const QString image = tmp.filePath("particles.png"), smooth = tmp.filePath("vortex.mat"),
                  holes = tmp.filePath("vortex_holes.mat");
    writeParticles(image);
    writeVortex(smooth, false);
    writeVortex(holes, true);

    auto fresh = [](Vis_Tab& tab) {
        VISpar rec(ProcStep{.Process = ProcessTypes::piv, .Step = StepTypes::piv});
        rec["ind"] = Value::listOf({0, 0, 0, 1, 0});
        tab.gen_TABpar(rec["ind"]);
        tab.TABpar().copyfrom(&rec);
        tab.stepResultsPresent = [](const Value&) { return false; };
        tab.initialize();
    };
    // The path is captured by value because the tab keeps this function after `load` returns; a
    // second load replaces it.
    auto load = [](Vis_Tab& tab, bool isImage, const QString& file) {
        tab.askOpenFile = [file](const QString&, const QString&) { return file; };
        (isImage ? tab.load_Img_callback : tab.load_Res_callback)();
    };
    const Scene scenes[] = {
        {"image", [&](Vis_Tab& t) {
             load(t, true, image);
             set(t, {{"FlagYInvert", Value::listOf({true, false})}});
         }},
        {"scheme", [&](Vis_Tab& t) {
             load(t, true, image);
             set(t, {{"FlagYInvert", Value::listOf({true, false})}, {"FlagShowIW", true}});
         }},
        {"image_vectors", [&](Vis_Tab& t) {
             load(t, true, image);
             load(t, false, smooth);
             set(t, {{"variable", QStringLiteral("image intesity")}, {"field_rep", 1}});
             t.chooseVectorColor("yellow");
             set(t, {});
         }},
        {"contour_vectors", [&](Vis_Tab& t) {
             load(t, false, smooth);
             set(t, {{"field_rep", 1}});
         }},
        {"contour_holes_vectors", [&](Vis_Tab& t) {
             load(t, false, holes);
             set(t, {{"field_rep", 1}});
             t.chooseColorMap("viridis");
             t.chooseVectorColor("white");
             set(t, {});
         }},
        {"vector_settings", [&](Vis_Tab& t) {
             load(t, false, smooth);
             set(t, {{"field_rep", 1}, {"setPage", 2}});
         }},
        {"streamlines", [&](Vis_Tab& t) {
             load(t, false, smooth);
             set(t, {{"field_rep", 2}, {"variable", QStringLiteral("z-vorticity")}});
             t.chooseColorMap("seismic");
             set(t, {});
         }},
    };
    const std::pair<const char*, QPalette> modes[] = {{"light", lightPalette()}, {"dark", darkPalette()}};
    for (const auto& [mode, palette] : modes) {
        setPalette(palette);
        for (const Scene& s : scenes) {
            // Built after setPalette, so its widgets start out in the palette of this pass.
            Vis_Tab tab;
            tab.resize(900, 900);
            tab.show();
            fresh(tab);
            s.setup(tab);
            // Lets pending resize and layout events finish, so that the replot uses the final
            // canvas size.
            QApplication::processEvents();
            tab.visUi().plot->replot();
            const QString file = QDir(folder).filePath(QStringLiteral("vis_%1_%2.png").arg(s.name, mode));
            if (!tab.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            // The settings page also at the tab's narrowest width.
            if (QLatin1String(s.name) == QLatin1String("vector_settings")) {
                // Reuses the tab just grabbed, which gives an eighth picture for each palette.
                tab.resize(550, 900);
                QApplication::processEvents();
                const QString narrow = QDir(folder).filePath(QStringLiteral("vis_%1_narrow_%2.png").arg(s.name, mode));
                if (!tab.grab().save(narrow)) return 1;
                std::printf("%s\n", qPrintable(narrow));
            }
        }
    }
    return 0;
}
