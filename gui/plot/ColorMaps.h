#pragma once
// Named colour maps as 256-entry tables, and the colour lookups that turn
// values into colours the usual way: a value normalised by the colour limits
// picks entry floor(x * N) (the last for x == 1); values below and above the
// limits take the under and over colours, missing values the bad colour.

#include "core/Value.h"

#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <vector>

namespace ColorMaps {

QStringList names(); // every known map, in table order
bool contains(const QString& name);

// The colour of map `name` at position pos in [0, 1] (clipped). Throws
// std::invalid_argument for an unknown name.
QRgb colorAt(const QString& name, double pos);

// n colours of map `name` at n evenly spaced positions from its start to its
// end, both included (one colour, the start, for n == 1).
std::vector<QRgb> table(const QString& name, int n = 256);

} // namespace ColorMaps

// A colour table with its under, over and bad colours.
class ColorLookup {
public:
    ColorLookup() = default;
    explicit ColorLookup(std::vector<QRgb> colors);
    // A continuous map (n = 256) or a discrete one of n colours.
    static ColorLookup fromMap(const QString& name, int n = 256);

    const std::vector<QRgb>& colors() const { return colors_; }
    int size() const { return static_cast<int>(colors_.size()); }
    QRgb under() const { return under_; }
    QRgb over() const { return over_; }
    QRgb bad() const { return bad_; }
    void setUnder(QRgb c) { under_ = c; }
    void setOver(QRgb c) { over_ = c; }
    void setBad(QRgb c) { bad_ = c; }

    // Colour of a value already normalised to [0, 1] by the colour limits.
    QRgb colorOfNormalized(double x) const;
    // Colour of a value for the limits [vmin, vmax]; equal limits map to the
    // first colour.
    QRgb colorOf(double value, double vmin, double vmax) const;

    bool operator==(const ColorLookup&) const = default;

private:
    std::vector<QRgb> colors_;
    QRgb under_ = 0;
    QRgb over_ = 0;
    QRgb bad_ = 0; // fully transparent
};

// Colours a 2-D array (rows x columns, any numeric dtype) for the limits
// [vmin, vmax]; image row r is array row r. 8- and 16-bit arrays go through
// a table indexed by the raw value. Throws std::invalid_argument for an array
// that is not 2-D.
QImage colorizeArray(const NdArray& array, double vmin, double vmax, const ColorLookup& lookup);
// The same into `image`, whose pixels are reused when it already has the
// array's size and is not shared (a redraw of a same-sized picture then
// allocates nothing).
void colorizeArray(const NdArray& array, double vmin, double vmax, const ColorLookup& lookup, QImage& image);
