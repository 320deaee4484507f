/*
 * Turns numbers into colours in two stages: a named table is sampled into a ColorLookup, which
 * then colours single values or whole 2-D arrays. fromMap goes through ColorMaps::table, so the
 * lookup owns its colours and no longer depends on the map name. colorizeArray checks the shape,
 * prepares the image and picks a loop by dtype; both loops rely on colorOf, which normalises by
 * the limits and hands over to colorOfNormalized. Unknown names, empty tables and arrays that are
 * not 2-D end in exceptions.
 */
#include "gui/plot/ColorMaps.h"

#include "gui/plot/ColorMapData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Exact, case-sensitive match on the UTF-8 bytes, null for an unknown name. names() decodes the
// same entries as Latin-1, so a name survives the round trip only if it is plain ASCII.
const ColorMapData::Entry* findEntry(const QString& name) {
    const QByteArray key = name.toUtf8();
    for (int i = 0; i < ColorMapData::count; ++i)
        if (std::strcmp(ColorMapData::entries[i].name, key.constData()) == 0) return &ColorMapData::entries[i];
    return nullptr;
}

const ColorMapData::Entry& entryOf(const QString& name) {
    const auto* e = findEntry(name);
    if (!e) throw std::invalid_argument("Unknown colour map: " + name.toStdString());
    return *e;
}

// i must lie in 0 to tableSize - 1, which tableIndex ensures for its callers. The colour is
// opaque, as qRgb sets alpha to 255.
QRgb entryColor(const ColorMapData::Entry& e, int i) {
    const std::uint8_t* c = e.rgb + 3 * i;
    return qRgb(c[0], c[1], c[2]);
}

// Cuts [0, 1] into n equal bins: with n = 256, 0.5 gives 128 and 0.999 gives 255. NaN and
// infinities return before the cast to int, which is undefined for them.
int tableIndex(double pos, int n) {
    if (!(pos > 0)) return 0; // also NaN
    if (pos >= 1) return n - 1;
    return std::min(static_cast<int>(pos * n), n - 1);
}

} // namespace

namespace ColorMaps {

QStringList names() {
    QStringList out;
    for (int i = 0; i < ColorMapData::count; ++i) out << QString::fromLatin1(ColorMapData::entries[i].name);
    return out;
}

bool contains(const QString& name) { return findEntry(name) != nullptr; }

QRgb colorAt(const QString& name, double pos) {
    return entryColor(entryOf(name), tableIndex(pos, ColorMapData::tableSize));
}

std::vector<QRgb> table(const QString& name, int n) {
    const auto& e = entryOf(name);
    if (n < 1) throw std::invalid_argument("A colour table needs at least one colour");
    std::vector<QRgb> out(n);
    for (int k = 0; k < n; ++k) {
        // A single colour would divide by zero. For n = 5 the positions 0, 0.25, 0.5, 0.75 and 1
        // pick entries 0, 64, 128, 192 and 255; n = 256 picks each entry once, in order.
        const double pos = n == 1 ? 0.0 : static_cast<double>(k) / (n - 1);
        out[k] = entryColor(e, tableIndex(pos, ColorMapData::tableSize));
    }
    return out;
}

} // namespace ColorMaps

ColorLookup::ColorLookup(std::vector<QRgb> colors) : colors_(std::move(colors)) {
    if (colors_.empty()) throw std::invalid_argument("A colour table needs at least one colour");
    // Read from colors_, since the parameter has been moved from. Values outside the limits look
    // like the nearest end until setUnder or setOver changes that.
    under_ = colors_.front();
    over_ = colors_.back();
}

ColorLookup ColorLookup::fromMap(const QString& name, int n) { return ColorLookup(ColorMaps::table(name, n)); }

QRgb ColorLookup::colorOfNormalized(double x) const {
    // A default-constructed lookup has no colours and answers bad for every value. NaN must leave
    // here, because both range tests below are false for it.
    if (colors_.empty() || std::isnan(x)) return bad_;
    const int n = size();
    if (x < 0) return under_;
    if (x > 1) return over_;
    // With four colours, 0.25 gives index 1, and 1.0 gives 4, which the min brings back to 3.
    return colors_[std::min(static_cast<int>(x * n), n - 1)];
}

QRgb ColorLookup::colorOf(double value, double vmin, double vmax) const {
    if (std::isnan(value)) return bad_;
    // Equal limits give the first colour even to a value outside them. Reversed limits run the map
    // backwards: from 10 to 0, the value 2 becomes 0.8.
    const double x = vmax == vmin ? 0.0 : (value - vmin) / (vmax - vmin);
    return colorOfNormalized(x);
}

namespace {

// Computes the colour of each possible value once, 256 for 8 bits and 65536 for 16, so that a
// pixel costs one table read. T must be unsigned because the raw value is the index, so Int16 goes
// through colorizeEach.
template <class T>
void colorizeByTable(const T* src, std::size_t count, QRgb* dst, double vmin, double vmax, const ColorLookup& lut) {
    constexpr std::size_t span = std::size_t(1) << (8 * sizeof(T));
    std::vector<QRgb> byValue(span);
    for (std::size_t v = 0; v < span; ++v) byValue[v] = lut.colorOf(static_cast<double>(v), vmin, vmax);
    for (std::size_t i = 0; i < count; ++i) dst[i] = byValue[src[i]];
}

template <class T>
void colorizeEach(const T* src, std::size_t count, QRgb* dst, double vmin, double vmax, const ColorLookup& lut) {
    for (std::size_t i = 0; i < count; ++i) dst[i] = lut.colorOf(static_cast<double>(src[i]), vmin, vmax);
}

} // namespace

QImage colorizeArray(const NdArray& array, double vmin, double vmax, const ColorLookup& lookup) {
    QImage img;
    colorizeArray(array, vmin, vmax, lookup, img);
    return img;
}

void colorizeArray(const NdArray& array, double vmin, double vmax, const ColorLookup& lookup, QImage& img) {
    if (array.ndim() != 2) throw std::invalid_argument("Only 2-D arrays can be shown as images");
    const int rows = static_cast<int>(array.shape()[0]);
    const int cols = static_cast<int>(array.shape()[1]);
    // On a shared image bits() would first copy pixels that are about to be overwritten, hence the
    // isDetached() test.
    if (img.width() != cols || img.height() != rows || img.format() != QImage::Format_ARGB32 || !img.isDetached())
        img = QImage(cols, rows, QImage::Format_ARGB32);
    // An image without rows or columns is null too, so only a null image with a real size is an
    // error.
    if (img.isNull() && rows > 0 && cols > 0) throw std::runtime_error("Not enough memory for the image");
    if (rows == 0 || cols == 0) return;
    // QImage rows may be padded; ARGB32 rows are 4-byte aligned, so a
    // width-sized row is contiguous and the whole buffer is one block.
    auto* dst = reinterpret_cast<QRgb*>(img.bits());
    const std::size_t n = array.size();
    using D = NdArray::DType;
    switch (array.dtype()) {
    case D::UInt8: colorizeByTable(array.data<std::uint8_t>(), n, dst, vmin, vmax, lookup); break;
    case D::UInt16: colorizeByTable(array.data<std::uint16_t>(), n, dst, vmin, vmax, lookup); break;
    case D::Bool: colorizeEach(array.data<bool>(), n, dst, vmin, vmax, lookup); break;
    case D::Int16: colorizeEach(array.data<std::int16_t>(), n, dst, vmin, vmax, lookup); break;
    case D::Int32: colorizeEach(array.data<std::int32_t>(), n, dst, vmin, vmax, lookup); break;
    case D::Int64: colorizeEach(array.data<std::int64_t>(), n, dst, vmin, vmax, lookup); break;
    case D::Float32: colorizeEach(array.data<float>(), n, dst, vmin, vmax, lookup); break;
    case D::Float64: colorizeEach(array.data<double>(), n, dst, vmin, vmax, lookup); break;
    }
}
