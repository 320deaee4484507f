/*
 * Holds the Vis tab's catalogues and turns them into pictures and menus. The tables are
 * function-local statics, built on the first call and handed out by reference. A menu builder
 * walks its table in order and asks for an icon by name; the icon comes from a picture file if
 * there is one, else from a drawing routine. A click passes the table's name, not the menu text,
 * to the caller's callback. The toolbar replacement at the end shares no state with the rest.
 */
#include "tabs/vis/Vis_Tab_menus.h"

#include "core/Fluxa_pypacks.h"
#include "gui/plot/ColorMaps.h"
#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotNavigationBar.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace VisTabTables {

// The keys are widget names and must match them exactly, including case. The reference stays valid
// for the rest of the program, so callers need no copy.
const QHash<QString, QString>& spin_tips() {
    static const QHash<QString, QString> t{
        {"min", "Minimum level"},
        {"mean", "Mean level"},
        {"max", "Maximum level"},
        {"range", "Level range"},
        {"xmin", "Minimum x coordinate"},
        {"xmax", "Maximum x coordinate"},
        {"ymin", "Minimum y coordinate"},
        {"ymax", "Maximum y coordinate"},
        {"nclev", "Number of color levels"},
        {"vecsize", "Size of velocity vectors"},
        {"vecwid", "Width of velocity vectors"},
        {"vecspac", "Spacing of velocity vectors"},
        {"streamdens", "Density of streamlines"},
        {"img", "Image number"},
        {"frame", "Frame number"},
        {"cam", "Camera number"},
        {"it", "Iteration number"},
    };
    return t;
}

// Several widgets may share one label, as the two collapse-box keys and the left/right pair do;
// each still needs its own key.
const QHash<QString, QString>& button_tips() {
    static const QHash<QString, QString> t{
        {"tool_CollapBox_PlotTools", "Open/close plot tools box"},
        {"CollapBox_PlotTools", "Open/close plot tools box"},
        {"ShowIW", "Show/hide interrogation windows"},
        {"SubMIN", "Subtract minimum"},
        {"Contourf", "Contour plot mode"},
        {"cmap", "Colormap"},
        {"automatic_levels", "Automatic levels"},
        {"automatic_sizes", "Automatic sizes"},
        {"restore", "Restore levels"},
        {"resize", "Resize"},
        {"invert_y", "Invert y axis"},
        {"left", "Change page setting"},
        {"right", "Change page setting"},
        {"qt_toolbar_ext_button", "Plot interaction"},
        {"unit", "Type of unit"},
        {"cvec", "Color of vectors/streamlines"},
        {"view", "Inspect pre-existing results"},
        {"ShowCR", "Show common region"},
        {"dx_left", "View zone moved to left"},
        {"dx_right", "View zone moved to right"},
        {"dy_down", "View zone moved down"},
        {"dy_up", "View zone moved up"},
        {"FocusIW", "Resize to interrogation window size"},
    };
    return t;
}

const QHash<QString, QString>& combo_tips() {
    static const QHash<QString, QString> t{{"map_var", "Map variable"}, {"field_rep", "Field representation"}};
    return t;
}

// Position matters here: buildColorMapMenu puts whichever group stands first directly into the
// menu, whatever its name. A new group placed in front would push "main" into a submenu.
const std::vector<ColorMapGroup>& VIS_ColorMaps() {
    static const std::vector<ColorMapGroup> groups{
        {"main", {"gray", "jet", "viridis", "cividis", "inferno", "hsv", "brg"}},
        {"Miscellaneous",
         {"magma", "plasma", "terrain", "ocean", "twilight", "rainbow", "cubehelix", "prism", "flag"}},
        {"Sequential",
         {"binary", "bone", "pink", "spring", "summer", "autumn", "winter", "cool", "Wistia", "hot", "afmhot",
          "gist_heat", "copper"}},
        {"Diverging",
         {"PiYG", "PRGn", "BrBG", "PuOr", "RdGy", "RdBu", "RdYlBu", "RdYlGn", "Spectral", "coolwarm", "bwr",
          "seismic"}},
        {"Qualitative",
         {"Pastel1", "Pastel2", "Paired", "Accent", "Dark2", "Set1", "Set2", "Set3", "tab10", "tab20", "tab20b",
          "tab20c"}},
    };
    return groups;
}

// The names serve three purposes: menu text, the stem of the picture file and the key for
// vectorColor. Renaming one therefore changes all three.
const std::vector<std::pair<QString, RGB>>& VIS_VectorColors() {
    static const std::vector<std::pair<QString, RGB>> colors{
        {"black", {0, 0, 0}}, {"red", {1, 0, 0}},     {"green", {0, 1, 0}},  {"blue", {0, 0, 1}},
        {"cyan", {0, 1, 1}},  {"magenta", {1, 0, 1}}, {"yellow", {1, 1, 0}}, {"white", {1, 1, 1}},
    };
    return colors;
}

// A plain scan with a case-sensitive comparison, so "Red" does not match "red" and falls through
// to black.
RGB vectorColor(const QString& name) {
    for (const auto& [n, rgb] : VIS_VectorColors())
        if (n == name) return rgb;
    return {0, 0, 0};
}

} // namespace VisTabTables

// With height 50, row 0 takes the colour at 50/50 = 1 and row 49 the one at 1/50 = 0.02. Position
// 0 itself is not sampled in either direction.
QImage create_colormap_image(const QString& colormap, int width, int height, bool FlagVerticalColormap) {
    QImage img(width, height, QImage::Format_RGB888);
    const int steps = FlagVerticalColormap ? height : width;
    // The colour is looked up once per step and then spread across the other dimension, which
    // spares a lookup per pixel.
    for (int k = 0; k < steps; ++k) {
        // Vertical: row k from the top at (height - k) / height; horizontal:
        // column k at (k + 1) / width, so both end at the map's end.
        const double pos = FlagVerticalColormap ? double(height - k) / height : double(k + 1) / width;
        const QRgb c = ColorMaps::colorAt(colormap, pos);
        if (FlagVerticalColormap)
            for (int x = 0; x < width; ++x) img.setPixel(x, k, c);
        else
            for (int y = 0; y < height; ++y) img.setPixel(k, y, c);
    }
    return img;
}

// For a 50 x 50 frame the shaft is 0.002 * 2500 = 5 wide, the head 25 wide and long, and the notch
// 15 behind the tip. The arrow runs from x = 6.25 to 43.75 at y = 25. Since the shaft grows with
// the square of the width, doubling the width makes shaft and head four times as large, while the
// length only doubles.
QImage create_arrow_image(const VisTabTables::RGB& rgb, int width, int height) {
    const double shaft = 0.002 * width * width;
    const double headWidth = 5 * shaft, headLength = 5 * shaft, headAxis = 3 * shaft;
    const double x0 = width / 8.0, tip = x0 + 0.75 * width, y = height / 2.0;
    const QPolygonF arrow{{x0, y - shaft / 2},
                          {tip - headAxis, y - shaft / 2},
                          {tip - headLength, y - headWidth / 2},
                          {tip, y},
                          {tip - headLength, y + headWidth / 2},
                          {tip - headAxis, y + shaft / 2},
                          {x0, y + shaft / 2}};
    // Cropped to what is drawn.
    const QRect box = arrow.boundingRect().adjusted(-1, -1, 1, 1).toAlignedRect();
    // The box is widened by one pixel per side to leave room for the rim and smoothing, then
    // rounded outwards. The 50 x 50 frame gives an image of 40 x 28, so the result is smaller than
    // the size asked for.
    QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this fill the area around the arrow would
    // show random content.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the box's corner to the image's origin, so the polygon can keep its frame coordinates.
    p.translate(-box.topLeft());
    // A thin grey rim keeps white and black arrows visible on any menu.
    p.setPen(QPen(QColor(128, 128, 128, 170), 1.0));
    p.setBrush(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])));
    p.drawPolygon(arrow);
    p.end();
    return img;
}

namespace {
// Runs `draw` only when the file is missing, and before returning, which is why callers may
// capture by reference. The folder is joined without a separator, so icons_path() has to end in
// one.
QIcon resourceOr(const QString& file, const std::function<QImage()>& draw) {
    const QString path = icons_path() + QStringLiteral("colormaps/") + file;
    if (QFileInfo::exists(path)) return QIcon(path);
    return QIcon(QPixmap::fromImage(draw()));
}
} // namespace

QIcon colormapIcon(const QString& name) {
    return resourceOr(name + QStringLiteral(".png"), [&] { return create_colormap_image(name, 25, 50, true); });
}

// "red" looks for "redVector.png". An unknown name without a file gives a black arrow, through
// vectorColor.
QIcon vectorColorIcon(const QString& name) {
    return resourceOr(name + QStringLiteral("Vector.png"),
                      [&] { return create_arrow_image(VisTabTables::vectorColor(name), 50, 50); });
}

// Submenus and actions hang below the returned menu, which belongs to `parent` when one is given.
// Deleting the menu also ends the connections, as it is their context object.
QMenu* buildColorMapMenu(QWidget* parent, const std::function<void(const QString&)>& chosen) {
    auto* menu = new QMenu(parent);
    bool first = true;
    for (const VisTabTables::ColorMapGroup& g : VisTabTables::VIS_ColorMaps()) {
        QMenu* target = first ? menu : menu->addMenu(g.name);
        first = false;
        for (const QString& name : g.maps) {
            QAction* a = target->addAction(colormapIcon(name), QStringLiteral(" ") + name);
            // The callback and the name are captured by value, because a click comes long after
            // this function and its arguments are gone. The name is kept apart from the action's
            // text, which has a leading space.
            QObject::connect(a, &QAction::triggered, menu, [chosen, name] { chosen(name); });
        }
    }
    return menu;
}

QMenu* buildVectorColorMenu(QWidget* parent, const std::function<void(const QString&)>& chosen) {
    auto* menu = new QMenu(parent);
    for (const auto& [name, rgb] : VisTabTables::VIS_VectorColors()) {
        QAction* a = menu->addAction(vectorColorIcon(name), QStringLiteral(" ") + name.toLower());
        // Only the shown text is lower-cased; the callback gets the name as the table spells it,
        // ready for vectorColor.
        QObject::connect(a, &QAction::triggered, menu, [chosen, n = name] { chosen(n); });
    }
    return menu;
}

// The old bar is deleted at once, so pointers to it or its actions are invalid afterwards and the
// caller must keep the returned one. The new bar goes to the end of the layout, wherever the old
// one stood.
PlotNavigationBar* replacePlotToolBar(PlotNavigationBar* old, MplCanvas* canvas, QBoxLayout* layout,
                                      QWidget* parent) {
    if (old) {
        layout->removeWidget(old);
        old->setParent(nullptr);
        delete old;
    }
    auto* bar = new PlotNavigationBar(canvas, parent);
    // The loop runs over a copy of the action list, so removing entries from the bar meanwhile
    // does not disturb it. Actions are matched by their exact text.
    for (QAction* a : bar->actions())
        if (QStringList{"Home", "Back", "Forward", "Customize"}.contains(a->text())) bar->removeAction(a);
    layout->addWidget(bar);
    return bar;
}
