/*
 * Does the arithmetic behind the Vis tab's controls and plots on plain numbers, with no widget
 * involved: level limits, settings pages, view rectangles, vector spacing, the window scheme,
 * arrows and cursor texts. The functions share no state; coupleLevels takes the bounds levelBounds
 * makes, and cursorValueText wraps valueText. A view is four numbers, the two x limits and then
 * the two y limits.
 */
#include "tabs/vis/Vis_Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace VisNum {

// The smallest span is two steps, so min stops two steps short of lim and mean one. With lim 10
// and 10 steps, unsigned, min runs 0 to 8, max 2 to 10, mean 1 to 9 and range 2 to 10; signed, min
// starts at -10 and range reaches 20.
LevelBounds levelBounds(double lim, bool signedScale, int nSteps) {
    LevelBounds b;
    b.step = lim / nSteps;
    const double s = b.step;
    b.minLo = signedScale ? -lim : 0.0;
    b.minHi = lim - 2 * s;
    b.maxLo = signedScale ? -lim + 2 * s : 2 * s;
    b.maxHi = lim;
    b.meanLo = signedScale ? -lim + s : s;
    b.meanHi = lim - s;
    b.rangeLo = 2 * s;
    b.rangeHi = signedScale ? 2 * lim : lim;
    return b;
}

Levels coupleLevels(const Levels& shown, LevelEdit edited, const LevelBounds& b) {
    Levels l = shown;
    const double span = b.rangeLo;
    switch (edited) {
    case LevelEdit::min:
    case LevelEdit::max:
        // An edited min that reaches max pushes max up by the smallest span, and the reverse for
        // max. A min within minHi therefore leaves max within maxHi.
        if (edited == LevelEdit::min && l.min >= l.max) l.max = l.min + span;
        if (edited == LevelEdit::max && l.max <= l.min) l.min = l.max - span;
        l.mean = (l.min + l.max) / 2;
        l.range = l.max - l.min;
        return l;
    case LevelEdit::mean:
    case LevelEdit::range:
        break;
    }
    const bool meanEdited = edited == LevelEdit::mean;
    const double m = l.mean, r = l.range;
    // At a limit, an edited mean shrinks the range, while an edited range shifts the mean. With
    // limits 0 to 10, mean 2 and range 6, editing the mean gives min 0, max 4, range 4; editing
    // the range gives min 0, max 6, mean 3.
    if (m - r / 2 < b.minLo) {
        l.min = b.minLo;
        if (meanEdited) {
            l.range = 2 * (m - l.min);
            l.max = m + l.range / 2;
        } else {
            l.max = l.min + r;
            l.mean = (l.min + l.max) / 2;
        }
    } else if (m + r / 2 > b.maxHi) {
        l.max = b.maxHi;
        if (meanEdited) {
            l.range = 2 * (l.max - m);
            l.min = m - l.range / 2;
        } else {
            l.min = l.max - r;
            l.mean = (l.min + l.max) / 2;
        }
    } else {
        l.max = m + r / 2;
        l.min = m - r / 2;
        if (meanEdited)
            l.range = l.max - l.min;
        else
            l.mean = (l.min + l.max) / 2;
    }
    return l;
}

int lastSettingsPage(bool vectorsPossible, int type, int fieldRep) {
    return (!vectorsPossible || (type == 0 && fieldRep == 0)) ? 1 : 2;
}

int shownSettingsPage(int setPage, int last) {
    return (setPage < 0 || setPage > last) ? 0 : setPage;
}

int pageAfterArrow(int shownPage, int step, int last) {
    int i = shownPage + step;
    // Wraps round at both ends: with last 1, a step forward from page 1 gives 2 and so page 0.
    if (i < 0) i = last;
    if (i > last) i = 0;
    return i;
}

View focusWindow(View s, double W, double H, double dW, double dH, bool border) {
    // A view already of the window's size, within 1, is moved onto the grid; another one is just
    // resized from its first corner.
    if (std::abs((s[1] - s[0]) - W) < 1 && std::abs((s[3] - s[2]) - H) < 1) {
        auto snap = [border](double lo, double size, double step) {
            // b is the centre of the first window. With border, size 32 and step 8, b is 8 and lo
            // 20 gives trunc((20 - 8 + 16) / 8) = 3, so the centre is 3 * 8 + 8 = 32 and the start
            // 16.
            const double b = border ? step : size / 2;
            if (lo > b && step > 0) return std::trunc((lo - b + size / 2) / step) * step + b - size / 2;
            return b - size / 2;
        };
        const double x0 = snap(s[0], W, dW);
        const double y0 = snap(s[2], H, dH);
        s[0] = x0;
        s[1] = x0 + W;
        s[2] = y0;
        s[3] = y0 + H;
    } else {
        s[1] = s[0] + W;
        s[3] = s[2] + H;
    }
    return s;
}

View panView(View s, double dx, double dy, int xDir, int yDir) {
    s[0] += xDir * dx;
    s[1] += xDir * dx;
    s[2] += yDir * dy;
    s[3] += yDir * dy;
    return s;
}

int autoVectorSpacing(double cellDiagonal, double wx, double wy, double plotPxX, double plotPxY, int pixelsPerVector) {
    double factor = 0;
    for (auto [w, px] : {std::pair{wx, plotPxX}, std::pair{wy, plotPxY}}) {
        if (!(w > 0)) continue;
        // A cell diagonal of 16 in a view 1600 wide on 800 pixels covers 8 pixels; 20 pixels per
        // vector then ask for 2.5. The axis with the larger factor wins.
        const double cellPx = cellDiagonal * px / w;
        if (cellPx > 0) factor = std::max(factor, pixelsPerVector / cellPx);
    }
    if (!std::isfinite(factor)) return 1;
    // The cap comes before the cast, as a double too large for int has no defined conversion.
    // Skipping both axes leaves 0, raised to 1 here.
    return std::max(1, int(std::trunc(std::min(factor, 1e6))));
}

Scheme iwScheme(const std::vector<IWLevel>& levels, bool border, double viewTop) {
    Scheme out;
    if (levels.empty()) return out;
    constexpr double inf = std::numeric_limits<double>::infinity();
    out.xMin = out.yMin = inf;
    out.xMax = out.yMax = -inf;
    double x0 = 0, y0 = 0, rightMost = -inf;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const IWLevel& L = levels[k];
        // The border shift puts the first window's centre at dx, and is left out for blocks that
        // do not start at 0.
        const double ox = (border && x0 == 0) ? -L.W / 2 + L.dx : 0.0;
        const double oy = (border && y0 == 0) ? -L.H / 2 + L.dy : 0.0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                SchemeWindow w{int(k), i + 3 * j, x0 + j * L.dx + ox, y0 + i * L.dy + oy, L.W, L.H};
                out.xMin = std::min(out.xMin, w.x);
                out.yMin = std::min(out.yMin, w.y);
                out.xMax = std::max(out.xMax, w.x + w.W);
                out.yMax = std::max(out.yMax, w.y + w.H);
                out.windows.push_back(w);
            }
        const double right = x0 + 2 * L.dx + ox + L.W;
        const double top = y0 + 2 * L.dy + oy + L.H;
        rightMost = std::max(rightMost, right);
        if (k + 1 < levels.size()) {
            const IWLevel& next = levels[k + 1];
            // The next block goes above this one if it ends below viewTop: with top 64, H 16 and
            // dy 8 it would reach 64 + 16 + 16 = 96. Otherwise it opens a new column, right of all
            // blocks so far.
            if (top + next.H + 2 * next.dy < viewTop) {
                y0 = top;
            } else {
                y0 = 0;
                x0 = rightMost;
            }
        }
    }
    return out;
}

char schemeColor(int iteration) {
    static constexpr char colors[] = "rgbymc";
    // The remainder keeps the sign of the iteration, so 6 is added: -1 gives index 5 and not one
    // before the array.
    return colors[((iteration % 6) + 6) % 6];
}

Arrows equalLengthArrows(const Array2D& X, const Array2D& Y, const Array2D& U, const Array2D& V, int spacing,
                         double size, double widthFactor) {
    Arrows a;
    if (X.empty() || !X.sameShape(Y) || !X.sameShape(U) || !X.sameShape(V)) return a;
    const std::size_t s = std::size_t(std::max(1, spacing));
    const double ddx = X.cols > 1 ? X(0, 1) - X(0, 0) : 0.0;
    const double ddy = X.rows > 1 ? Y(1, 0) - Y(0, 0) : 0.0;
    const double d = std::sqrt(ddx * ddx + ddy * ddy);
    a.length = d * size * double(s);
    const auto [xlo, xhi] = std::minmax_element(X.v.begin(), X.v.end());
    const auto [ylo, yhi] = std::minmax_element(Y.v.begin(), Y.v.end());
    a.width = std::min(0.15 * a.length, 0.001 * std::min(*xhi - *xlo, *yhi - *ylo)) * widthFactor * widthFactor;
    a.headWidth = std::max(4.0, size);
    a.headLength = 1.25 * a.headWidth;
    a.headAxisLength = 0.75 * a.headWidth;
    for (std::size_t i = 0; i < X.rows; i += s)
        for (std::size_t j = 0; j < X.cols; j += s) {
            const double u = U(i, j), v = V(i, j);
            // A NaN component drops the arrow, while a zero vector keeps its place with components
            // 0, which avoids 0 / 0.
            if (std::isnan(u) || std::isnan(v)) continue;
            const double m = std::sqrt(u * u + v * v);
            a.x.push_back(X(i, j));
            a.y.push_back(Y(i, j));
            a.u.push_back(m > 0 ? u / m * a.length : 0.0);
            a.v.push_back(m > 0 ? v / m * a.length : 0.0);
        }
    return a;
}

std::string valueText(double v) {
    if (std::isnan(v)) return "nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    // The point stops the stripping: 2.5000 becomes 2.5, but 100.0000 becomes 100 and not 1. Text
    // without a point, such as inf, is left alone.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string cursorValueText(double v) {
    // Appended, not "[" + temporary: GCC 12 warns falsely (-Wrestrict) on
    // the insert at the front that operator+ inlines.
    std::string s = "[";
    s += valueText(v);
    s += ']';
    return s;
}

std::string coordText(double x, double y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(x, y)=(%.2f, %.2f)", x, y);
    return buf;
}

bool mapCell(const std::vector<double>& gx, const std::vector<double>& gy, double x, double y, std::size_t& row,
             std::size_t& col) {
    if (gx.empty() || gy.empty()) return false;
    const auto [xlo, xhi] = std::minmax_element(gx.begin(), gx.end());
    const auto [ylo, yhi] = std::minmax_element(gy.begin(), gy.end());
    if (x < *xlo || x > *xhi || y < *ylo || y > *yhi) return false;
    // For ascending gx, the count of values below x, less 1, is the index: with 0, 10, 20 an x of
    // 12 gives 2 - 1 = 1. An x equal to a grid value falls in the cell before it, and on the
    // lowest value it gives -1 and is refused.
    const long c = long(std::count_if(gx.begin(), gx.end(), [x](double g) { return g < x; })) - 1;
    const long r = long(std::count_if(gy.begin(), gy.end(), [y](double g) { return g < y; })) - 1;
    if (c < 0 || r < 0 || c >= long(gx.size()) || r >= long(gy.size())) return false;
    row = std::size_t(r);
    col = std::size_t(c);
    return true;
}

} // namespace VisNum
