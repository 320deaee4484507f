// The Vis tab for reviewers.
//
//   vis_shot            the tab in a window, a synthetic picture on its canvas
//   vis_shot --shot DIR writes DIR/vis_{light,dark}.png (the tab at its
//                       smallest width in the tab area), vis_wide_{light,
//                       dark}.png (at its largest) and vis_menus_{light,
//                       dark}.png (its two menus and a submenu)
//   vis_shot --scenes DIR  drawings of synthetic data, light and dark

#include "gui/plot/ColorMaps.h"
#include "gui/plot/MplCanvas.h"
#include "tabs/vis/Vis_Tab.h"
#include "tools/toolShots.h"
#include "tools/vis_shot/scenes.h"
#include "ui_Vis_Tab.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace {

// A particle-like picture, so that the canvas shows what it is for.
void showPicture(Vis_Tab& tab) {
    const int w = 320, h = 240;
    NdArray img(NdArray::DType::UInt16, {h, w});
    auto* p = img.mutableData<std::uint16_t>();
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const double v = 800 + 600 * std::sin(0.05 * j) * std::cos(0.07 * i) +
                             ((unsigned(i) * 73856093u ^ unsigned(j) * 19349663u) % 61u == 0 ? 3000 : 0);
            p[i * w + j] = static_cast<std::uint16_t>(std::max(0.0, v));
        }
    PlotAxes* axes = tab.visUi().plot->axes;
    axes->imshow(img, 0, w, 0, h, 0, 2500, ColorLookup::fromMap("gray"));
    axes->setAspectEqual(true);
    axes->setLimits(0, w, 0, h);
    tab.visUi().plot->replot();
}

QImage menusPicture(Vis_Tab& tab) {
    QMenu* menus[] = {tab.colorMapMenu, tab.vectorColorMenu};
    QList<QPixmap> shots;
    for (QMenu* m : menus) {
        m->popup(QPoint(0, 0));
        shots << m->grab();
        m->hide();
    }
    // The first submenu beside the main menu.
    QMenu* sub = nullptr;
    for (QAction* a : tab.colorMapMenu->actions())
        if (a->menu()) {
            sub = a->menu();
            break;
        }
    if (sub) {
        sub->popup(QPoint(0, 0));
        shots << sub->grab();
        sub->hide();
    }
    int width = 0, height = 0;
    for (const QPixmap& s : shots) {
        width += s.width() + 10;
        height = std::max(height, s.height());
    }
    QImage out(width, height, QImage::Format_ARGB32);
    out.fill(QApplication::palette().window().color());
    QPainter painter(&out);
    int x = 0;
    for (const QPixmap& s : shots) {
        painter.drawPixmap(x, 0, s);
        x += s.width() + 10;
    }
    return out;
}

} // namespace

constexpr const char* kHelp =
    "usage: vis_shot [--shot DIR | --scenes DIR]\n"
    "  (no option)  the tab in a window, a synthetic picture on its canvas\n"
    "  --shot DIR   writes DIR/vis_{light,dark}.png (the tab at its smallest width), vis_wide_*.png\n"
    "               (at its largest) and vis_menus_*.png (its two menus and a submenu)\n"
    "  --scenes DIR drawings of synthetic data, light and dark\n"
    "  --help       this text\n";

int main(int argc, char** argv) {
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool shot = argc == 3 && first == QLatin1String("--shot");
    const bool scenes = argc == 3 && first == QLatin1String("--scenes");
    if (argc > 1 && !shot && !scenes) {
        const bool help = first == QLatin1String("--help") || first == QLatin1String("-h");
        std::fputs(kHelp, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    QApplication app(argc, argv);
    if (!shot && !scenes && !canShowWindows("vis_shot", "--shot DIR")) return 2;
    useFluxaLookAndFont();
    if (scenes)
        return writeScenes(QString::fromLocal8Bit(argv[2]), [](const QPalette& p) { QApplication::setPalette(p); });
    Vis_Tab tab;
    tab.resize(600, 760);
    showPicture(tab);
    // A picture is shown: no contour switch, as the tab's layout decides.
    tab.visUi().button_Contourf->hide();
    tab.visUi().line_Contourf->hide();
    ShotHost host({&tab}, nullptr, [&tab] { tab.addPlotToolBar(); });
    if (shot) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        const bool ok = inLightAndDark(host, [&](const QString& mode) {
            tab.show();
            QApplication::processEvents();
            const std::pair<QString, QImage> shots[] = {
                {QStringLiteral("vis_%1.png").arg(mode), (tab.resize(550, 760), tab.grab().toImage())},
                {QStringLiteral("vis_wide_%1.png").arg(mode), (tab.resize(1000, 760), tab.grab().toImage())},
                {QStringLiteral("vis_menus_%1.png").arg(mode), menusPicture(tab)},
            };
            bool written = true;
            for (const auto& [file, picture] : shots)
                written = saveShot(picture, dir.filePath(file)) && written;
            return written;
        });
        return ok ? 0 : 1;
    }
    tab.show();
    return app.exec();
}
