// Vis tab: the incremental redraw of pictures, maps, vectors and
// streamlines, and the overlays over images (interrogation-window scheme,
// common region, world axes) with the cursor read-out.

#include "tabs/vis/Vis_Tab.h"

#include "ui_Vis_Tab.h"

#include "core/PrintQZ.h"
#include "core/procTools.h"
#include "engine/MappingFunction.h"
#include "gui/gFluxa_Tab_p.h"
#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotNavigationBar.h"
#include "tabs/vis/Vis_Controls.h"
#include "tabs/vis/Vis_MapMaker.h"
#include "tabs/vis/Vis_Numerics.h"
#include "tabs/vis/Vis_Tab_menus.h"
#include "tabs/vis/VisFields.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontInfo>
#include <QMetaObject>

#include <cmath>

using namespace VisTabTables;
using namespace VisFields;

namespace {

// Works on a converted copy, so the result's own arrays keep their units; the loop is skipped for
// a factor of 1.
VisNum::Array2D scaled(const NdArray& a, double f) {
    VisNum::Array2D out = toArray2D(a);
    if (f != 1.0)
        for (double& x : out.v) x *= f;
    return out;
}

// Colour of a scheme letter, as plots usually draw them.
QColor letterColor(char c) {
    switch (c) {
    case 'r': return QColor::fromRgbF(1, 0, 0);
    case 'g': return QColor::fromRgbF(0, 0.5, 0);
    case 'b': return QColor::fromRgbF(0, 0, 1);
    case 'y': return QColor::fromRgbF(0.75, 0.75, 0);
    case 'm': return QColor::fromRgbF(0.75, 0, 0.75);
    // Any letter not listed above is drawn in this cyan.
    default: return QColor::fromRgbF(0, 0.75, 0.75);
    }
}

QColor vectorQColor(const QString& name) {
    const RGB c = vectorColor(name);
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
}

} // namespace

// ================================================================ helpers

NdArray Vis_Tab::shownPicture() const {
    // The minimum is subtracted when the option is on, both pictures exist and the image number is
    // positive. A file loaded by hand has number -1 and is therefore shown as it is.
    const ::TABpar& v = TABpar();
    if (isPicture(image) && v.get(Vis::img) > 0 && v.get(Vis::FlagSubMIN) && isPicture(image_Min))
        return subtractMinimum(image, image_Min);
    return image;
}

// Gives the corners in shown units, as x from, x to, y from, y to. Without a given size the
// default of the shown type is taken. A size of 0, 100, 0, 50 with both factors 2 gives 0, 200, 0,
// 100.
std::array<double, 4> Vis_Tab::imgExtent(const std::optional<std::array<double, 4>>& size) const {
    std::array<double, 4> s{};
    if (size) {
        s = *size;
    } else {
        const Value& d = TABpar()[Vis::size_default][std::size_t(shownType(TABpar()))];
        for (std::size_t k = 0; k < 4; ++k) s[k] = d[k].toDouble();
    }
    return {s[0] * xres, s[1] * xres, s[2] * yres, s[3] * yres};
}

void Vis_Tab::setAxisLim() {
    const ::TABpar& v = TABpar();
    PlotAxes* axes = visUi().plot->axes;
    axes->setXLim(v.get(Vis::xmin), v.get(Vis::xmax));
    const double y0 = v.get(Vis::ymin), y1 = v.get(Vis::ymax);
    // Sorted first, so the direction of the axis depends on FlagYInvert alone and not on the order
    // of the record's limits: 0 and 100 are set as 100, 0 when inverted and as 0, 100 otherwise.
    const double lo = std::min(y0, y1), hi = std::max(y0, y1);
    if (v[Vis::FlagYInvert][std::size_t(shownType(v))].toBool())
        axes->setYLim(hi, lo);
    else
        axes->setYLim(lo, hi);
    axes->setAspectEqual(true);
}

void Vis_Tab::setTitleLabels() {
    const ::TABpar& v = TABpar();
    PlotAxes* axes = visUi().plot->axes;
    const QString key = v.get(Vis::variableKey);
    // A variable without an entry gets an empty title, which also wipes the one of the variable
    // shown before.
    const Value* title = namesPIV[Names::titles_dict].map().find(key);
    axes->setTitle(title ? title->toText() : QString());
    // There may be no colour bar yet; showImg and showMap therefore call this after they have made
    // one.
    if (PlotColorBar* cb = axes->colorBar()) {
        const Value* t = namesPIV[Names::titles_cb_dict].map().find(key);
        cb->setTitle(t ? t->toText() : QString());
    }
    const bool results = shownType(v) == 1;
    axes->setXLabel(results ? QStringLiteral("x") : QString());
    axes->setYLabel(results ? QStringLiteral("y") : QString());
}

// Levels and colours of a result map: nclev levels from min to max, and as
// many colours from the named map.
namespace {
std::vector<double> resultLevels(const TABpar& v) {
    // At least two levels, since a single one bounds no colour band.
    const int n = std::max(2, v.get(Vis::nclev));
    double lo = v.get(Vis::min), hi = v.get(Vis::max);
    // Equal or reversed limits would give no rising levels: min 5 and max 5 become 4 and 5. The
    // negated test also catches a limit that is not a number.
    if (!(lo < hi)) lo = hi - 1;
    return VisNum::mylinspace(lo, hi, std::size_t(n));
}
ColorLookup lookupOf(const TABpar& v, bool results) {
    const QString name = v.get(Vis::colorMap);
    // A name that is not among the known maps falls back to gray.
    const QString map = ColorMaps::contains(name) ? name : QStringLiteral("gray");
    // Maps get a table cut into nclev colours, pictures the full table of the colour map.
    return results ? ColorLookup::fromMap(map, std::max(2, v.get(Vis::nclev))) : ColorLookup::fromMap(map);
}
} // namespace

// Brings the picture on the axes up to date with as little work as the change from the old record
// to the new one allows: a new item, new data in the same item, or just new colours. The fields
// given are those whose change calls for new data. The result tells the caller whether a redraw is
// needed.
bool Vis_Tab::showImg(const QStringList& fields, const std::optional<std::array<double, 4>>& extent,
                      const NdArray& picture) {
    const ::TABpar& v = TABpar();
    const ::TABpar& old = TABpar_old();
    PlotAxes* axes = visUi().plot->axes;
    if (!isPicture(picture)) {
        // With no picture to show the axes are emptied, and true is returned so that the empty
        // plot gets drawn.
        cleanAxes(false);
        return true;
    }
    const bool results = shownType(v) == 1;
    const bool New = v.isDifferentFrom(old, {}, fields);
    const bool outChanged = v.isDifferentFrom(old, {}, {Vis::Out});
    // These fields touch the view alone; a change in them moves the axes without replacing the
    // picture.
    bool limits =
        v.isDifferentFrom(old, {}, {Vis::xmin, Vis::xmax, Vis::ymin, Vis::ymax, Vis::unit, Vis::FlagYInvert, Vis::Out});
    const bool table = v.isDifferentFrom(old, {}, {Vis::colorMap, Vis::nclev});
    // For maps the number of levels and the colour map count too, because their lookup is cut into
    // nclev colours.
    const bool clim = results ? v.isDifferentFrom(old, {}, {Vis::min, Vis::max, Vis::nclev, Vis::colorMap})
                              : v.isDifferentFrom(old, {}, {Vis::min, Vis::max});
    const double vmin = v.get(Vis::min), vmax = v.get(Vis::max);
    // Has to be worked out before contourMode_ is overwritten further down. For pictures the
    // contour option has no effect.
    const bool modeChanged = contourMode_ != v.get(Vis::FlagContourf) && results;
    if (New || !imgshow) {
        const std::array<double, 4> e = imgExtent(extent);
        // A picture of the other data type is made anew, with its own
        // colour table and colour bar.
        const bool typeChanged = v[Vis::type] != old[Vis::type];
        // The item cannot be reused when there is none, when contours are on the axes, or when the
        // mode, the output geometry or the data type has changed.
        if (!imgshow || modeChanged || outChanged || contour || typeChanged) {
            cleanAxes(true);
            imgshow = axes->imshow(picture, e[0], e[1], e[2], e[3], vmin, vmax, lookupOf(v, results));
            // The read-out under the cursor uses the same number format as custom_format_coord.
            imgshow->setCursorFormatter([](double value) { return custom_format_cursor_data(value); });
            axes->colorbar(ColorBarScale::forImage(*imgshow));
            setTitleLabels();
            // Clearing the axes may have lost the limits, so they are set again even if the
            // record's did not change.
            limits = true;
        } else {
            // The item stays in place, so overlays and vectors on the axes survive and the vector
            // layer need not be drawn again because of a clearing.
            imgshow->setData(picture);
            imgshow->setExtent(e[0], e[1], e[2], e[3]);
            if (table) imgshow->setLookup(lookupOf(v, results));
            if (clim) imgshow->setColorLimits(vmin, vmax);
            if (table || clim) axes->colorbar(ColorBarScale::forImage(*imgshow));
            // A colour bar made anew needs its title again.
            if (table || clim || v.isDifferentFrom(old, {}, {Vis::variable})) setTitleLabels();
        }
    } else {
        // The data is unchanged here, so new colours or limits are applied to the item and the
        // picture is not sent again.
        if (table) imgshow->setLookup(lookupOf(v, results));
        if (clim) imgshow->setColorLimits(vmin, vmax);
        if (table || clim) {
            axes->colorbar(ColorBarScale::forImage(*imgshow));
            setTitleLabels();
        }
    }
    contourMode_ = v.get(Vis::FlagContourf);
    if (limits) setAxisLim();
    // The recorded views may belong to what was shown before, so stepping back must not lead to
    // them.
    if (Ptoolbar) Ptoolbar->clearViewHistory();
    return New || outChanged || limits || table || clim;
}

// Draws the result as filled contours on its own grid. The value tells whether a redraw is needed;
// an empty optional means that the contours could not be made, and setMapVar then shows a plain
// picture instead.
std::optional<bool> Vis_Tab::showMap(const QStringList& fields) {
    const ::TABpar& v = TABpar();
    const ::TABpar& old = TABpar_old();
    PlotAxes* axes = visUi().plot->axes;
    if (result.empty()) {
        cleanAxes(false);
        return true;
    }
    const bool New = v.isDifferentFrom(old, {}, fields);
    bool limits =
        v.isDifferentFrom(old, {}, {Vis::xmin, Vis::xmax, Vis::ymin, Vis::ymax, Vis::unit, Vis::FlagYInvert, Vis::Out});
    const bool table = v.isDifferentFrom(old, {}, {Vis::colorMap});
    const bool clim = v.isDifferentFrom(old, {}, {Vis::min, Vis::max});
    const bool rebuild =
        New || !contour || contourMode_ != v.get(Vis::FlagContourf) || v.isDifferentFrom(old, {}, {Vis::nclev});
    // Contours are not recoloured in place: a change of colours or limits also clears the axes and
    // builds them anew. A change of the view alone skips this block.
    if (rebuild || table || clim) {
        cleanAxes(true);
        try {
            // With physical units chosen the coordinates are used as stored; otherwise they are
            // multiplied by the factors from getXYRes.
            const double fx = v[Vis::unit][1].toBool() ? 1.0 : getXYRes(1).first;
            const double fy = v[Vis::unit][1].toBool() ? 1.0 : getXYRes(1).second;
            // Results may name their coordinates in small or capital letters; the small ones win
            // if both are there.
            const NdArray* xs = result.find("x") ? result.find("x") : result.find("X");
            const NdArray* ys = result.find("y") ? result.find("y") : result.find("Y");
            const NdArray* V = result.find(v.get(Vis::variableKey));
            // Thrown inside the try, so a missing array takes the same way out as a failing
            // contour call.
            if (!xs || !ys || !V) throw std::runtime_error("the result has no grid coordinates");
            const VisNum::Array2D X = scaled(*xs, fx), Y = scaled(*ys, fy), Vals = toArray2D(*V);
            // One row of X and one column of Y stand for the whole grid, which presumes a
            // rectangular mesh: x the same in each row, y the same in each column.
            std::vector<double> gx(X.cols), gy(Y.rows);
            for (std::size_t j = 0; j < X.cols; ++j) gx[j] = X(0, j);
            for (std::size_t i = 0; i < Y.rows; ++i) gy[i] = Y(i, 0);
            // The copy for the cursor read-out keeps the stored order of rows and columns. Just
            // the grid for drawing is turned below, so the two must not be exchanged.
            map = ContourMap{gx, gy, Vals.v};
            FieldGrid grid;
            grid.x = gx;
            grid.y = gy;
            grid.v = Vals.v;
            // Grids stored from the top row down are turned so y increases.
            if (grid.y.size() > 1 && grid.y.front() > grid.y.back()) {
                std::reverse(grid.y.begin(), grid.y.end());
                // Swaps row i with its mirror row, so that the values follow the reversed y: of
                // five rows, 0 and 4 then 1 and 3 change places and row 2 stays.
                for (std::size_t i = 0; i < Vals.rows / 2; ++i)
                    std::swap_ranges(grid.v.begin() + i * Vals.cols, grid.v.begin() + (i + 1) * Vals.cols,
                                     grid.v.begin() + (Vals.rows - 1 - i) * Vals.cols);
            }
            if (grid.x.size() > 1 && grid.x.front() > grid.x.back()) {
                std::reverse(grid.x.begin(), grid.x.end());
                // The x coordinates were reversed, so the values within each row are reversed too.
                for (std::size_t i = 0; i < Vals.rows; ++i)
                    std::reverse(grid.v.begin() + i * Vals.cols, grid.v.begin() + (i + 1) * Vals.cols);
            }
            grid.validate();
            const std::vector<double> levels = resultLevels(v);
            const ColorLookup lookup = lookupOf(v, true);
            contour = axes->contourf(std::move(grid), levels, contourBandColors(levels, lookup, true, true));
        } catch (const std::exception& e) {
            pri.Error.red(QStringLiteral("Error while generating contour lines:\n%1\n").arg(QString::fromUtf8(e.what())));
            // Both are dropped together, because custom_format_coord reads values from the map as
            // long as the contours exist.
            contour = nullptr;
            map.reset();
            // Recorded on failure as well, so that the showImg called next does not take this for
            // a change of mode.
            contourMode_ = v.get(Vis::FlagContourf);
            return std::nullopt;
        }
        axes->colorbar(ColorBarScale::forContour(*contour));
        setTitleLabels();
        limits = true;
    }
    contourMode_ = v.get(Vis::FlagContourf);
    if (limits) setAxisLim();
    if (Ptoolbar) Ptoolbar->clearViewHistory();
    return New || limits || table || clim || rebuild;
}

// ================================================================ the pass

// A live plot redraws the map for every shown result on the GUI thread: it
// gets as many points as device pixels the field covers in the view the pass
// sets (the record's limits; the axes may still hold the view of what was
// shown before). Other draws stay until the user zooms or resizes, so they
// keep kMapPoints a side, as does a plot not on screen (its box is not laid out).
std::pair<std::size_t, std::size_t> Vis_Tab::mapTargetSize(const std::array<double, 4>& extent) {
    constexpr std::size_t kMapPoints = 1000;
    MplCanvas* canvas = visUi().plot;
    const QRect box = canvas->axes->rect()->rect();
    // Outside live plotting, or without a laid-out box, the fixed size is used.
    if (!liveDraw || !canvas->isVisible() || box.width() <= 0 || box.height() <= 0) return {kMapPoints, kMapPoints};
    const ::TABpar& v = TABpar();
    const double dpr = canvas->devicePixelRatioF();
    // The field never takes fewer pixels than the box once its limits are
    // set; zoomed in, it takes more.
    auto points = [&](double pixels, double fieldSpan, double shown) {
        shown = std::abs(shown);
        // Zoomed in, the field covers more pixels than the box: a span of 200 with 50 shown gives
        // a zoom of 4. Zoomed out the factor stays at 1, as it does for an empty or undefined
        // view.
        const double zoom = shown > 0 && std::isfinite(fieldSpan) ? std::max(1.0, std::abs(fieldSpan) / shown) : 1.0;
        // A box of 300 pixels at ratio 1 and zoom 2 gives 600 points; at zoom 4 the 1200 are
        // capped at 1000. The lower bound of 2 keeps a grid with an extent.
        const double n = std::ceil(pixels * dpr * zoom);
        return n >= double(kMapPoints) ? kMapPoints : std::max<std::size_t>(2, std::size_t(n));
    };
    // The record's limits are in shown units, the extent in the field's.
    return {points(box.width(), (extent[1] - extent[0]) * xres, v.get(Vis::xmax) - v.get(Vis::xmin)),
            points(box.height(), (extent[3] - extent[2]) * yres, v.get(Vis::ymax) - v.get(Vis::ymin))};
}

// One drawing pass, from the background up: picture or map first, then its overlays, then the
// vectors. Each layer compares the current record with the old one, and d gathers whether anything
// has to be drawn. An exception ends the pass with a message and leaves the rest of the layers
// undrawn.
void Vis_Tab::setMapVar() {
    pri.PlotTime.white(QString(25, QLatin1Char('/')) + QStringLiteral(" Plotting image - start"));
    brushCursor();
    MplCanvas* canvas = visUi().plot;
    const ::TABpar& v = TABpar();
    const ::TABpar& old = TABpar_old();
    try {
        const int type = shownType(v);
        bool d = false;
        bool mapAsked = false;
        // cleanAxes counts its calls. Comparing the count later shows whether the vectors were
        // wiped along with the picture, even if no field of theirs has changed.
        const int clearsBefore = axesClears_;
        if (type == 0) {
            // The levels are not in this list because showImg handles them as a change of colour
            // limits, without new data.
            static const QStringList P{Vis::image_file, Vis::variable, Vis::unit,
                                       Vis::FlagSubMIN, Vis::Out,      Vis::colorMap};
            d = showImg(P, std::nullopt, shownPicture());
            const bool iwChanged = v.isDifferentFrom(old, {}, {Vis::FlagShowIW, Vis::Pro});
            // A redrawn picture may have taken the windows with it, so they are drawn again also
            // when their own fields are unchanged.
            if (iwChanged || d) showRect();
            d = d || iwChanged;
            if (isPicture(image) && v.get(Vis::FlagShowCR) && v.get(Vis::variableKey) != QLatin1String("dispMap")) {
                showCommonRegion();
                // CR stays null when the projection failed, and then there is nothing more to
                // draw.
                d = d || CR != nullptr;
            } else {
                cleanCommonRegion();
            }
        } else {
            // The window scheme and the common region lie over pictures and are taken off before a
            // map is shown.
            cleanRect();
            cleanCommonRegion();
            static const QStringList R{Vis::result_file, Vis::variable, Vis::unit,         Vis::min,
                                       Vis::max,         Vis::nclev,    Vis::FlagContourf, Vis::colorMap};
            const NdArray* V = result.find(v.get(Vis::variableKey));
            if (!V) throw std::runtime_error("Variable not found in result structure!");
            const VisNum::Array2D values = toArray2D(*V);
            const NdArray* xs = result.find("x") ? result.find("x") : result.find("X");
            const NdArray* ys = result.find("y") ? result.find("y") : result.find("Y");
            VisNum::Array2D X, Y;
            if (xs && ys) {
                X = toArray2D(*xs);
                Y = toArray2D(*ys);
            }
            // Coordinates are passed on if both have the shape of the values. Without them X and Y
            // are empty here, the test fails, and the map is made from the values alone.
            const bool withGrid = X.sameShape(values) && Y.sameShape(values);
            auto extentOf = [](const VisNum::MapGrid& g) {
                return std::array<double, 4>{g.extent[0], g.extent[1], g.extent[2], g.extent[3]};
            };
            if (!v.get(Vis::FlagContourf)) {
                // Asked for at the field's own number of columns and rows, so there is one cell
                // per point and no finer picture.
                const VisNum::MapGrid g = VisNum::calcMap(values, withGrid ? &X : nullptr, withGrid ? &Y : nullptr,
                                                          values.cols, values.rows);
                d = showImg(R, extentOf(g), fromArray2D(g.values));
            } else {
                // The field's own points and extent (no resampling).
                const VisNum::MapGrid field =
                    VisNum::calcMap(values, withGrid ? &X : nullptr, withGrid ? &Y : nullptr, 0, 0);
                const auto [cols, rows] = mapTargetSize(field.extent);
                // A finer picture is worth making when the field is smooth and has fewer points
                // than the target in at least one direction: 60 by 40 points for a target of 500
                // by 300 are resampled, 1200 by 1100 points are not.
                const bool resampled = field.smooth && (values.cols < cols || values.rows < rows);
                if (asyncMaps && resampled) {
                    Vis_MapMaker::Request request{values, withGrid ? X : VisNum::Array2D(),
                                                  withGrid ? Y : VisNum::Array2D(), cols, rows};
                    if (const Vis_MapMaker::Map* ready = maps_->find(request); ready && ready->smooth) {
                        d = showImg(R, extentOf(field), ready->picture);
                    } else {
                        // Names what is shown by variable, index and extent. While this text stays
                        // the same, a fine picture of the same view can stand in for the next one.
                        const QString view = v.get(Vis::variableKey) + QLatin1Char('|') + v[Vis::ind].str() +
                                             QStringLiteral("|%1,%2,%3,%4")
                                                 .arg(field.extent[0])
                                                 .arg(field.extent[1])
                                                 .arg(field.extent[2])
                                                 .arg(field.extent[3]);
                        // Decided before showImg, which may clear the axes and with them the
                        // picture and asyncView_. If the old picture cannot be kept, the field's
                        // own coarse points stand in.
                        const bool keep = imgshow && contourMode_ && view == asyncView_ && isPicture(imgshow->data());
                        d = showImg(R, extentOf(field), keep ? imgshow->data() : fromArray2D(field.values));
                        // Set after showImg, because a clearing in there empties it.
                        asyncView_ = view;
                        maps_->request(std::move(request)); // after showImg: a rebuild drops what is in the making
                        mapAsked = true;
                    }
                } else {
                    // Without background work, or with no need to resample, the map is computed
                    // within this pass.
                    const VisNum::MapGrid g =
                        VisNum::calcMap(values, withGrid ? &X : nullptr, withGrid ? &Y : nullptr, cols, rows);
                    if (!g.error.empty())
                        pri.Error.red(
                            QStringLiteral("Error while interpolating map variable field for contour representation:\n%1\n")
                                .arg(QString::fromStdString(g.error)));
                    // A map that did not come out smooth is left to showMap, which draws contours
                    // on the original grid.
                    if (g.smooth) {
                        d = showImg(R, extentOf(g), fromArray2D(g.values));
                    } else {
                        const std::optional<bool> shown = showMap(R);
                        d = shown.value_or(false);
                        // If the contours failed too, the values are shown as a plain picture, so
                        // the plot does not stay empty.
                        if (!contour) d = showImg(R, extentOf(g), fromArray2D(g.values));
                    }
                }
            }
        }
        // The vector layer.
        QStringList F{Vis::result_file, Vis::variable, Vis::FlagContourf, Vis::field_rep, Vis::unit, Vis::vectorColor};
        const int rep = v.get(Vis::field_rep);
        // The arrow settings matter for arrows and the density for streamlines; a change to the
        // settings of the kind not shown causes no redraw.
        if (rep == 1) F << QStringList{Vis::vecsize, Vis::vecwid, Vis::vecspac};
        if (rep == 2) F << Vis::streamdens;
        // Steps other than PIV have vectors over maps but not over pictures, so for them a change
        // of type has to run the vector layer again.
        if (v[Vis::Step].toCode() != StepTypes::piv) F << Vis::type;
        const bool cleared = axesClears_ != clearsBefore;
        if (v.isDifferentFrom(old, {}, F) || cleared) {
            d = true;
            // Without a result the old arrows would stay on the axes, so they are taken off.
            if (!result.empty())
                showVecField();
            else
                cleanVecField();
        }
        // A fine map still in the making no longer fits what is shown.
        if (!mapAsked) maps_->drop();
        if (d) canvas->draw_idle();
    } catch (const std::exception& e) {
        // What is being made in the background belongs to a pass that failed and must not appear
        // later.
        maps_->drop();
        pri.Error.red(QStringLiteral("Error while generating plot:\n%1\n").arg(QString::fromUtf8(e.what())));
    }
    pri.PlotTime.white(QString(25, QLatin1Char('%')) + QStringLiteral(" Plotting image - end"));
}

// The fine map asked for by the latest pass, in place of the picture that
// stood in for it; the pass's view, levels and colours stay.
void Vis_Tab::showReadyMap() {
    const Vis_MapMaker::Map* m = maps_->latest();
    // The axes may have been emptied since the request; then there is no picture to put the data
    // into.
    if (!m || !imgshow) return;
    if (!m->error.empty())
        pri.Error.red(QStringLiteral("Error while interpolating map variable field for contour representation:\n%1\n")
                          .arg(QString::fromStdString(m->error)));
    if (!m->smooth) return; // the field's own points are shown already
    // Just data and extent are replaced, in the existing item. Lookup, colour limits, axes and
    // overlays stay as the pass left them.
    imgshow->setData(m->picture);
    // The map's extent is free of the factors xres and yres; imgExtent applies them again.
    const std::array<double, 4> e = imgExtent(m->extent);
    imgshow->setExtent(e[0], e[1], e[2], e[3]);
    visUi().plot->draw_idle();
}

// ================================================================ vectors

void Vis_Tab::cleanVecField() {
    PlotAxes* axes = visUi().plot->axes;
    axes->remove(qui);
    axes->remove(stream);
    qui = nullptr;
    stream = nullptr;
}

// Starts by removing the old vectors, so every early return below leaves the plot without any.
// Field representation 1 draws arrows and 2 streamlines; other values draw nothing.
void Vis_Tab::showVecField() {
    cleanVecField();
    const ::TABpar& v = TABpar();
    const int rep = v.get(Vis::field_rep);
    if (rep != 1 && rep != 2) return;
    // Over a picture, vectors are drawn in PIV steps alone.
    if (shownType(v) != 1 && v[Vis::Step].toCode() != StepTypes::piv) return;
    const NdArray* xs = result.find("x") ? result.find("x") : result.find("X");
    const NdArray* ys = result.find("y") ? result.find("y") : result.find("Y");
    const NdArray* U = result.find("U");
    const NdArray* V = result.find("V");
    if (!xs || !ys || !U || !V) return;
    const bool physical = v[Vis::unit][std::size_t(shownType(v))].toBool();
    // Like in showMap: physical units use the coordinates as stored, otherwise positions and
    // velocities are both scaled by the map factors.
    const auto [fx, fy] = physical ? std::pair{1.0, 1.0} : getXYRes(1);
    // In pixels the velocity is drawn as pixels moved (up to the time delay,
    // one factor for the whole field): a pixel aspect ratio other than 1
    // turns it from its direction in m/s.
    const VisNum::Array2D X = scaled(*xs, fx), Y = scaled(*ys, fy), u = scaled(*U, fx), w = scaled(*V, fy);
    PlotAxes* axes = visUi().plot->axes;
    const QColor color = vectorQColor(v.get(Vis::vectorColor));
    if (rep == 1) {
        const VisNum::Arrows a =
            VisNum::equalLengthArrows(X, Y, u, w, v.get(Vis::vecspac), v.get(Vis::vecsize), v.get(Vis::vecwid));
        ArrowStyle style;
        const double wid = v.get(Vis::vecwid);
        style.width = shaftWidth(a.width, wid);
        // Keeps the width before the pixel minimum, the factor and the final width, so that
        // redrawArrowsIfResized can work out whether a new view needs another shaft.
        arrowSizing_ = {a.width, wid, style.width};
        style.headWidth = a.headWidth;
        style.headLength = a.headLength;
        style.headAxisLength = a.headAxisLength;
        qui = axes->quiver(a.x, a.y, a.u, a.v, style, color);
    } else {
        // An even grid cannot be laid through fewer than two rows or columns.
        if (X.rows < 2 || X.cols < 2) return;
        const auto [xlo, xhi] = std::minmax_element(X.v.begin(), X.v.end());
        const auto [ylo, yhi] = std::minmax_element(Y.v.begin(), Y.v.end());
        // An even grid from the extremes, rows from the smallest y.
        const bool yDown = Y(0, 0) > Y(Y.rows - 1, 0);
        const bool xDown = X(0, 0) > X(0, X.cols - 1);
        // The coordinates handed over increase, so values stored the other way round are turned to
        // match. With three rows stored from the top down, row 0 of the output takes row 2 of the
        // input; the columns follow xDown in the same way.
        auto reorder = [&](const VisNum::Array2D& a) {
            std::vector<double> out(a.v.size());
            for (std::size_t i = 0; i < a.rows; ++i)
                for (std::size_t j = 0; j < a.cols; ++j)
                    out[i * a.cols + j] = a(yDown ? a.rows - 1 - i : i, xDown ? a.cols - 1 - j : j);
            return out;
        };
        FieldGrid gu, gv;
        // Just the smallest and largest x are taken from the field; the points between are spread
        // evenly whatever their stored spacing.
        gu.x = gv.x = VisNum::mylinspace(*xlo, *xhi, X.cols);
        gu.y = gv.y = VisNum::mylinspace(*ylo, *yhi, X.rows);
        gu.v = reorder(u);
        gv.v = reorder(w);
        stream = axes->streamplot(std::move(gu), std::move(gv), v.get(Vis::streamdens), color);
    }
}

// Shafts at least one pixel wide, so that arrows and heads stay visible on
// large fields.
double Vis_Tab::shaftWidth(double fieldWidth, double widthFactor) {
    PlotAxes* axes = visUi().plot->axes;
    const QRect box = axes->rect()->rect();
    const auto [x0, x1] = axes->xLim();
    // Axis units per screen pixel: limits 0 to 1000 on a box 500 pixels wide give 2. A box without
    // width gives 0, and the field's own width is then used.
    const double pixel = box.width() > 0 ? std::abs(x1 - x0) / box.width() : 0.0;
    // The minimum grows with the square of the factor. At 2 units per pixel, factor 1 asks for 2
    // and factor 2 for 8; against a field width of 5 the results are 5 and 8.
    return std::max(fieldWidth, pixel * widthFactor * widthFactor);
}

// Compares the width the present view asks for with the one last drawn. Both come from the same
// formula, so an exact comparison does, and an unchanged view queues nothing. The queued flag
// keeps several drawings in a row from asking more than once.
void Vis_Tab::redrawArrowsIfResized() {
    if (!qui || arrowsRedrawQueued_ ||
        shaftWidth(arrowSizing_.fieldWidth, arrowSizing_.widthFactor) == arrowSizing_.width)
        return;
    // Not within the plot's own drawing: once it has ended.
    arrowsRedrawQueued_ = true;
    // With this tab as the context object, a call still waiting is dropped if the tab is
    // destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the drawing starts, so that an error in it cannot block later
            // redraws.
            arrowsRedrawQueued_ = false;
            tabDetail::guardedHandler(this, "vector drawing", [this] {
                // The arrows may have been removed between the request and now.
                if (!qui) return;
                showVecField();
                visUi().plot->draw_idle();
            });
        },
        Qt::QueuedConnection);
}

// ================================================================ overlays

void Vis_Tab::cleanAxes(bool FlagAxis) {
    maps_->drop(); // its picture has gone
    asyncView_.clear();
    PlotAxes* axes = visUi().plot->axes;
    // Everything on the axes goes in one step, so the members below are just reset and not removed
    // one by one. A new pointer to a drawn item has to be reset here as well, or it would outlive
    // its item.
    axes->clear(FlagAxis);
    // Tells setMapVar that the vector layer has to be drawn again.
    ++axesClears_;
    imgshow = nullptr;
    contour = nullptr;
    map.reset();
    CR = nullptr;
    RF.clear();
    orect.clear();
    qui = nullptr;
    stream = nullptr;
}

void Vis_Tab::cleanRect() {
    PlotAxes* axes = visUi().plot->axes;
    for (QCPLayerable* item : orect) axes->remove(item);
    orect.clear();
}

void Vis_Tab::showRect() {
    const ::TABpar& v = TABpar();
    const Value& vect = v.get(Vis::Pro)[VisPro::Vect];
    if (vect.size() < 4) return;
    cleanRect();
    if (!v.get(Vis::FlagShowIW) || !imgshow) return;
    // Vect holds either plain numbers, meaning a single iteration, or one list per quantity with
    // an entry for each iteration.
    const bool flat = !vect[0].isList();
    const std::size_t n = flat ? 1 : vect[0].size();
    double fx = 1, fy = 1;
    if (v[Vis::unit][0].toBool()) std::tie(fx, fy) = getXYRes(0);
    std::vector<VisNum::IWLevel> levels;
    for (std::size_t k = 0; k < n; ++k) {
        // Picks quantity q of iteration k in either layout. The quantities come as height, y
        // spacing, width, x spacing, so the first two take the y factor and the last two the x
        // factor.
        auto at = [&](std::size_t q) { return flat ? vect[q].toDouble() : vect[q][k].toDouble(); };
        levels.push_back({at(0) * fy, at(1) * fy, at(2) * fx, at(3) * fx});
    }
    // In the units of the windows, so that the scheme stacks alike in every view.
    const double viewTop = v[Vis::size][std::size_t(shownType(v))][3].toDouble() * fy;
    const VisNum::Scheme scheme = VisNum::iwScheme(levels, v.get(Vis::Pro).get(VisPro::FlagBordo), viewTop);
    PlotAxes* axes = visUi().plot->axes;
    const bool yDown = v[Vis::FlagYInvert][0].toBool();
    QFont font = this->font();
    font.setBold(true);
    // Labels are a fifth larger than the tab's font: 10 pixels become 12.
    font.setPixelSize(int(std::lround(QFontInfo(font).pixelSize() * 1.2)));
    for (const VisNum::SchemeWindow& w : scheme.windows) {
        const QColor c = letterColor(VisNum::schemeColor(w.iteration));
        const QRectF r(w.x, w.y, w.W, w.H);
        QColor face = c;
        // The fill is mostly transparent, so that the picture and overlapping windows stay
        // visible.
        face.setAlphaF(0.25f);
        QPen edge(face, 1);
        orect << axes->addRectangle(r, edge, QBrush(face));
        // Odd windows of an iteration get a dotted outline, to tell neighbours apart where they
        // overlap.
        QPen outline(c, 1, (w.n % 2) ? Qt::DotLine : Qt::SolidLine);
        orect << axes->addRectangle(r, outline);
        orect << axes->addMarkers({r.center()}, c, 5);
    }
    // Labels above every window, as text lies above patches.
    for (const VisNum::SchemeWindow& w : scheme.windows)
        if (w.n == 0)
            orect << axes->addText(QPointF(w.x + 5 * fx, w.y + 5 * fy), QString::number(w.iteration), Qt::white, font,
                                   Qt::AlignLeft | (yDown ? Qt::AlignTop : Qt::AlignBottom));
    // Switching the scheme on widens the view to hold it.
    if (v[Vis::FlagShowIW] != TABpar_old()[Vis::FlagShowIW] && !scheme.windows.empty()) {
        auto [x0, x1] = axes->xLim();
        auto [y0, y1] = axes->yLim();
        x0 = std::min(x0, scheme.xMin);
        x1 = std::max(x1, scheme.xMax);
        // On an inverted axis y0 is the larger limit, so the roles of minimum and maximum change
        // places: a view of 100 to 0 and a scheme from -20 to 130 give 130 to -20.
        if (y0 > y1) {
            y0 = std::max(y0, scheme.yMax);
            y1 = std::min(y1, scheme.yMin);
        } else {
            y0 = std::min(y0, scheme.yMin);
            y1 = std::max(y1, scheme.yMax);
        }
        axes->setXLim(x0, x1);
        axes->setYLim(y0, y1);
        ::VISpar& rec = vis();
        // The record gets the widened limits too; otherwise the next setAxisLim would go back to
        // the narrower view.
        rec.set(Vis::xmin, x0);
        rec.set(Vis::xmax, x1);
        rec.set(Vis::ymin, y0);
        rec.set(Vis::ymax, y1);
    }
}

// Projects the plane region into the camera's picture and keeps the outcome for later passes. The
// key covers the camera, the calibration files with their modification times and the plane, so an
// edited file or a changed limit leads to a new calculation.
bool Vis_Tab::computeProjection() {
    const ::TABpar& v = TABpar();
    const ::TABpar& out = v.get(Vis::Out);
    QStringList files = v[Vis::calList].toTextList();
    QString key = QString::number(v.get(Vis::cam));
    for (const QString& f : files) key += QLatin1Char('|') + f + QLatin1Char('@') +
                                           QString::number(QFileInfo(f).lastModified().toMSecsSinceEpoch());
    // 17 significant digits tell any two different doubles apart, so even the smallest change of a
    // limit changes the key.
    for (const auto& f :
         {VisOut::x_min, VisOut::x_max, VisOut::y_min, VisOut::y_max, VisOut::zconst, VisOut::xterm, VisOut::yterm})
        key += QLatin1Char('|') + QString::number(out.get(f), 'g', 17);
    if (key == projection_.key) return projection_.error.isEmpty();
    // The key is stored before the work begins. A failure is therefore kept as well: the same
    // input returns false with the same message and the files are not read again.
    projection_ = ProjectionCache{key, {}, {}, {}};
    try {
        Fluxa_lib::MappingFunction mapFun;
        std::vector<std::string> names;
        for (const QString& f : files) names.push_back(f.toStdString());
        mapFun.readCal(names);
        const VisNum::PlaneRegion plane{out.get(VisOut::x_min), out.get(VisOut::x_max),  out.get(VisOut::y_min),
                                        out.get(VisOut::y_max), out.get(VisOut::zconst), out.get(VisOut::xterm),
                                        out.get(VisOut::yterm)};
        // The record counts cameras from 1, the projection from 0.
        VisNum::CameraProjection p = VisNum::projectPlaneRegion(mapFun, v.get(Vis::cam) - 1, plane);
        projection_.region = std::move(p.region);
        projection_.frame = std::move(p.frame);
        return true;
    } catch (const std::exception& e) {
        // Removes what may have been filled before the failure, so that no half result is drawn.
        projection_.region.clear();
        projection_.frame.clear();
        projection_.error = QString::fromUtf8(e.what());
        return false;
    }
}

// The axes of the reference frame are drawn with the region and are taken off with it.
void Vis_Tab::cleanCommonRegion() {
    PlotAxes* axes = visUi().plot->axes;
    axes->remove(CR);
    CR = nullptr;
    cleanReferenceFrame();
}

void Vis_Tab::cleanReferenceFrame() {
    PlotAxes* axes = visUi().plot->axes;
    for (QCPLayerable* item : RF) axes->remove(item);
    RF.clear();
}

void Vis_Tab::showCommonRegion() {
    // Done before the projection, so that a failure leaves no outline of an earlier setting.
    cleanCommonRegion();
    if (!computeProjection()) {
        pri.Error.red(QStringLiteral("[VIS] Error while plotting common zone!\n%1").arg(projection_.error));
        return;
    }
    std::vector<QPointF> pts;
    for (const auto& p : projection_.region) pts.emplace_back(p[0], p[1]);
    CR = visUi().plot->axes->addPolyline(pts, QPen(Qt::blue, 1.5), true, false);
    showReferenceFrame();
}

void Vis_Tab::showReferenceFrame() {
    cleanReferenceFrame();
    try {
        // Needs three points, the origin and one along each axis, and a two-dimensional picture to
        // take the arrow length from.
        if (projection_.frame.size() < 3 || image.ndim() != 2) return;
        PlotAxes* axes = visUi().plot->axes;
        const QColor dark(0, 0, 139);
        const QPointF O(projection_.frame[0][0], projection_.frame[0][1]);
        RF << axes->addMarkers({O}, dark, 7);
        // A quarter of the shorter side: 250 for a picture of 1000 by 1600.
        const double L = 0.25 * double(std::min(image.shape()[0], image.shape()[1]));
        const QPointF yv(projection_.frame[2][0] - O.x(), projection_.frame[2][1] - O.y());
        const double norm = std::hypot(yv.x(), yv.y());
        // The projected y axis is brought to length L, and the same factor serves for x, which
        // keeps their ratio as the camera sees it. A y vector 50 long with L 250 gives 5; one
        // without length gives 1.
        const double s = norm != 0 ? L / norm : 1.0;
        ArrowStyle style;
        style.width = L / 25;
        style.headWidth = 4;
        style.headLength = 5;
        style.headAxisLength = 3;
        QFont font = this->font();
        font.setPixelSize(14);
        const char* labels[] = {"x", "y"};
        for (int k = 1; k <= 2; ++k) {
            const QPointF vec((projection_.frame[std::size_t(k)][0] - O.x()) * s,
                              (projection_.frame[std::size_t(k)][1] - O.y()) * s);
            // A projection without a finite value skips that axis, and the other one is still
            // drawn.
            if (!std::isfinite(vec.x()) || !std::isfinite(vec.y())) continue;
            RF << axes->addArrow(O, vec, style, dark);
            // At 1.2 times the arrow's length the letter lies just beyond the head.
            RF << axes->addText(O + 1.2 * vec, QString::fromLatin1(labels[k - 1]), dark, font,
                                Qt::AlignHCenter | Qt::AlignVCenter);
        }
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("[VIS] Error while plotting reference frame!\n%1").arg(QString::fromUtf8(e.what())));
    }
}

// ================================================================ read-out

QString Vis_Tab::custom_format_cursor_data(double value) {
    return QString::fromStdString(VisNum::cursorValueText(value));
}

QString Vis_Tab::custom_format_coord(double x, double y) const {
    QString text = QString::fromStdString(VisNum::coordText(x, y));
    // The value is added for contours; a picture has a cursor formatter of its own, set in
    // showImg.
    if (contour && map) {
        std::size_t row = 0, col = 0;
        // Finds the cell under the cursor on the grid as stored. Values lie row after row, so with
        // 10 columns row 2 and column 3 is entry 23. Where no cell is found the text has the
        // coordinates alone.
        if (VisNum::mapCell(map->x, map->y, x, y, row, col))
            text += QLatin1Char('\n') + custom_format_cursor_data(map->v[row * map->x.size() + col]);
    }
    return text;
}
