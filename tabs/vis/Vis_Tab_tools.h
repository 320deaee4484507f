#pragma once
// What the Vis tab reads and computes before it draws: image and result
// files as arrays, magnitude and z-vorticity of a field, default levels,
// level limits and view sizes of the shown data in the Vis record, and the
// scale factors between stored and shown units. No widgets.

#include "core/Value.h"
#include "tabs/vis/Vis_Numerics.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TABpar;

// Stored names that a result map may hold; every other name is dropped.
const QStringList& visResultNames();

// Map from stored variable name to a 2-D array of reals (float64), all of
// one shape: rows along y (first row the smallest y), columns along x, NaN
// where a vector is missing. Insertion-ordered.
class ResultMap {
public:
    using Entry = std::pair<QString, NdArray>;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(const QString& name) const { return find(name) != nullptr; }
    const NdArray* find(const QString& name) const;
    // Replaces an entry in place or appends it; the array becomes float64.
    void insert(const QString& name, const NdArray& values);
    bool remove(const QString& name);
    QStringList names() const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// A 2-D array with at least one element (a default array holds none).
inline bool isPicture(const NdArray& a) {
    return a.ndim() == 2 && a.size() > 0;
}

// Conversions between arrays and the numerics' 2-D arrays; toArray2D throws
// std::invalid_argument for an array that is not 2-D.
VisNum::Array2D toArray2D(const NdArray& a);
NdArray fromArray2D(const VisNum::Array2D& a);

// ---------------------------------------------------------------- readers

// The first picture of an image file in the file's own pixel type, and the
// bit length of its largest pixel in nbits. An empty name or a missing file
// gives an empty array silently; a file that cannot be read, or a colour or
// floating-point image, gives an empty array (no dimensions) and an error report, and
// leaves nbits as it was. `shownSoFar` names the image shown until now.
NdArray readImageFile(const QString& fileName, const QString& shownSoFar, int& nbits);

// The result map of a ".mat" or ".plt" file: the stored names only, with
// "Mod" and "ZVort" added when "U" and "V" are present. Empty (silently) for
// an empty name or a missing file; empty with an error report for any other
// extension, a file that cannot be read, variables that are not 2-D arrays
// of numbers or that differ in shape. A file whose reader is a module of the
// program that cannot be loaded is reported too, and then handed to
// `moduleUnavailable` with the module's file name and the loader's account.
using ModuleUnavailable = std::function<void(const QString& module, const QString& reason)>;
ResultMap readResultFile(const QString& fileName, const QString& shownSoFar,
                         const ModuleUnavailable& moduleUnavailable = {});
// The same, throwing std::runtime_error instead of reporting.
ResultMap loadResultFile(const QString& fileName);

// "Mod" = |(U, V[, W])| when "U" and "V" are present.
void calcMagnitude(ResultMap& result);
// "ZVort" = dV/dx - dU/dy over the coordinates of "x" (first row) and "y"
// (first column) as stored, when "x", "y", "U" and "V" are present; a field
// on which it cannot be computed keeps the rest and gets an error report.
void calcZVorticity(ResultMap& result);

// The picture minus the minimum background, pixel by pixel in signed
// arithmetic, negative values cut to 0, in the picture's type; the picture
// itself when the two differ in shape or type.
NdArray subtractMinimum(const NdArray& image, const NdArray& minimum);

// ---------------------------------------------------------------- statistics

// Defaults, limit, colour map and vector colour of the record's current
// variable key from the picture, and the picture view size. For the key
// "dispMap" the picture (16-bit) is first turned into reals in [-1, 1].
void getImageInfo(NdArray& image, TABpar& vis);
// Defaults and limits of every variable of the result (the defaults of the
// variables of earlier results go), and the result view size.
void getResultInfo(const ResultMap& result, TABpar& vis);

void setLevels(TABpar& vis);
void resetLevels(TABpar& vis);
void resetAllLevels(TABpar& vis);
void checkResVariables(TABpar& vis);
void resetXYLims(TABpar& vis);
void resetAllXYLims(TABpar& vis);

// Factors (fx, fy) for data type t (-1: the record's type): pixels to
// millimetres for images (0), result coordinates to pixels for results (1),
// on planar PIV steps with an Output copy; (1, 1) otherwise, and also when
// the resolution or the pixel aspect ratio is not a positive number.
std::pair<double, double> getXYRes(const TABpar& vis, int t = -1);
