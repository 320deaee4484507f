#pragma once
// Catalogues of the Vis tab (edit labels, colour maps, vector colours), the
// pictures of its menus (colour-map swatches and coloured arrows), the two
// pop-up menus and the plot navigation bar under the canvas.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class MplCanvas;
class PlotNavigationBar;
class QBoxLayout;
class QMenu;
class QWidget;

namespace VisTabTables {

// Steps of the four level sliders, and the smallest on-screen distance in
// pixels between drawn vectors.
inline constexpr int nStepsSlider = 100000;
inline constexpr int nPixelsPerVector = 10;

// Edit labels by widget name, per widget type.
const QHash<QString, QString>& spin_tips();
const QHash<QString, QString>& button_tips();
const QHash<QString, QString>& combo_tips();

// The colour-map catalogue: groups in menu order; the first ("main") goes
// straight into the menu, each other one into a submenu of its name.
struct ColorMapGroup {
    QString name;
    QStringList maps;
};
const std::vector<ColorMapGroup>& VIS_ColorMaps();

// Colours of vectors and streamlines, components in 0..1, in menu order.
using RGB = std::array<double, 3>;
const std::vector<std::pair<QString, RGB>>& VIS_VectorColors();
// The colour of a name; black for an unknown one.
RGB vectorColor(const QString& name);

} // namespace VisTabTables

// A swatch of a colour map: height rows by width columns; vertical swatches
// show the map's end at the top, each row y (0 at the top) the colour at
// (height - y) / height; horizontal ones run left to right likewise.
QImage create_colormap_image(const QString& colormap, int width, int height, bool FlagVerticalColormap = true);
// One arrow pointing right in a colour, on a transparent background cropped
// to the arrow, drawn in a width x height frame from (width / 8, height / 2)
// over 3/4 of the width; shaft 0.002 width^2 pixels wide, head 5 shafts wide
// and long, notched back at 3 shafts.
QImage create_arrow_image(const VisTabTables::RGB& rgb_color, int width, int height);

// Menu pictures: the resource picture "colormaps/<name>.png" (or
// "<name>Vector.png") of the icon folder when it exists, else drawn in
// memory. Nothing is written.
QIcon colormapIcon(const QString& name);
QIcon vectorColorIcon(const QString& name);

// The colour-map menu and the vector-colour menu; a choice calls `chosen`
// with the name.
QMenu* buildColorMapMenu(QWidget* parent, const std::function<void(const QString&)>& chosen);
QMenu* buildVectorColorMenu(QWidget* parent, const std::function<void(const QString&)>& chosen);

// Replaces `old` (detached and deleted when given) by a new navigation bar
// of the canvas without "Home", "Back", "Forward" and "Customize", appended
// to the layout.
PlotNavigationBar* replacePlotToolBar(PlotNavigationBar* old, MplCanvas* canvas, QBoxLayout* layout,
                                      QWidget* parent);
