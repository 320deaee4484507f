#pragma once
// Rules of the Vis tab's controls that need no widgets: level bounds and the
// coupling of the four levels, the settings pages, pans and the fit of the
// view to one interrogation window, the automatic vector spacing, the
// interrogation-window scheme, the arrows of a field, the cursor read-out
// texts and the pace of live plots.

#include "tabs/vis/Vis_Numerics.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace VisNum {

// ---------------------------------------------------------------- levels

// Bounds of the four level spins for a level limit `lim`; signed levels for
// result variables and disparity maps.
struct LevelBounds {
    double step = 0;
    double minLo = 0, minHi = 0;
    double maxLo = 0, maxHi = 0;
    double meanLo = 0, meanHi = 0;
    double rangeLo = 0, rangeHi = 0;
};
LevelBounds levelBounds(double lim, bool signedScale, int nSteps = 100000);

struct Levels {
    double min = 0, max = 1, mean = 0.5, range = 1;
};
enum class LevelEdit { min, max, mean, range };

// The four levels after one of them was edited (`shown` holds the new value
// of the edited one and the others as shown): max - min = range,
// mean = (min + max) / 2, span at least the range spin's minimum, and a
// mean or range that would cross a bound pins that bound.
Levels coupleLevels(const Levels& shown, LevelEdit edited, const LevelBounds& b);

// ---------------------------------------------------------------- pages

// Index of the last settings page (0 levels, 1 limits, 2 contours and
// vectors): the third page only when vectors are possible and there is
// something for it (a result variable, or vectors over an image).
int lastSettingsPage(bool vectorsPossible, int type, int fieldRep);
// The page shown for a chosen page: the first when it lies beyond the last.
int shownSettingsPage(int setPage, int last);
// The page an arrow (-1 or +1) leads to from the page shown, wrapping.
int pageAfterArrow(int shownPage, int step, int last);

// ---------------------------------------------------------------- view

using View = std::array<double, 5>; // x min, x max, y min, y max, vector-spacing bound

// The view fitted to one window W x H, or, when it already has that size
// (within one unit), moved onto the nearest window of the grid (steps dW,
// dH) at or below its lower-left corner. With `border` the first window
// centre lies one step from the border, else the first corner on it.
View focusWindow(View s, double W, double H, double dW, double dH, bool border);

// Pans by the whole extent shown: direction -1 or +1 along x or y.
View panView(View s, double dx, double dy, int xDir, int yDir);

// Vector spacing that keeps arrows at least `pixelsPerVector` apart on
// screen: grid-cell diagonal `cellDiagonal` over data extents `wx`, `wy`
// drawn over plot sizes `plotPxX`, `plotPxY` pixels. At least 1.
int autoVectorSpacing(double cellDiagonal, double wx, double wy, double plotPxX, double plotPxY,
                      int pixelsPerVector = 10);

// ---------------------------------------------------------------- scheme

// One iteration's windows: height, vertical spacing, width, horizontal
// spacing, already in the units shown.
struct IWLevel {
    double H = 0, dy = 0, W = 0, dx = 0;
};

struct SchemeWindow {
    int iteration = 0; // from 0; its colour is "rgbymc"[iteration % 6]
    int n = 0;         // i + 3 j: row i, column j; odd ones dotted
    double x = 0, y = 0, W = 0, H = 0; // lower-left corner and size
};

struct Scheme {
    std::vector<SchemeWindow> windows;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // smallest corners, largest right and top edges
};

// 3 x 3 windows per iteration, each iteration's block above the previous
// one while the next still fits below `viewTop`, else in a new column right
// of everything drawn so far.
Scheme iwScheme(const std::vector<IWLevel>& levels, bool border, double viewTop);

// Colour letter of an iteration.
char schemeColor(int iteration);

// ---------------------------------------------------------------- arrows

// Arrows of equal length over a grid (rows x columns of equal shape): every
// `spacing`-th row and column from the first, length
// cell diagonal x size x spacing in data units, widths and head sizes as the
// vector controls ask. Missing components draw no arrow (they are left out).
struct Arrows {
    std::vector<double> x, y, u, v;
    double length = 0;
    double width = 0;          // shaft, data units
    double headWidth = 0;      // shaft widths
    double headLength = 0;     // shaft widths
    double headAxisLength = 0; // shaft widths
};
Arrows equalLengthArrows(const Array2D& X, const Array2D& Y, const Array2D& U, const Array2D& V, int spacing,
                         double size, double widthFactor);

// ---------------------------------------------------------------- read-out

// Four decimals, trailing zeros and then a trailing point removed.
std::string valueText(double v);
// "[" value text "]".
std::string cursorValueText(double v);
// "(x, y)=(x.xx, y.yy)".
std::string coordText(double x, double y);
// Row and column of the cell of a map grid under (x, y): the count of grid
// values below the position minus 1 along each axis; false outside.
bool mapCell(const std::vector<double>& gx, const std::vector<double>& gy, double x, double y, std::size_t& row,
             std::size_t& col);

// ---------------------------------------------------------------- live plots

// At most one live plot every `interval` seconds, measured from the end of
// the previous plot.
class LivePlotPace {
public:
    explicit LivePlotPace(double start = 0, double interval = 0.75) : previous_(start), interval_(interval) {}
    bool due(double now) const { return now >= previous_ + interval_; }
    void plotted(double at) { previous_ = at; }
    double previousPlotTime() const { return previous_; }

private:
    double previous_;
    double interval_;
};

} // namespace VisNum
