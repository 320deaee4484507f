#include "core/imageIO.h"

#include "core/atomicWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using DType = NdArray::DType;

// Largest image we agree to hold (bytes of pixels): far above any camera.
constexpr std::int64_t kMaxImageBytes = std::int64_t(1) << 31;
// What a TIFF may make us or libtiff allocate whatever its size: above
// this, sizes must be backed by the bytes the file holds.
constexpr std::int64_t kSmallAllocation = std::int64_t(64) << 20;
// Most pixel bytes one stored byte can give: 1 for uncompressed data, 64
// for PackBits; beyond any LZW or deflate stream of real images otherwise.
std::int64_t maxExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    default:
        return 4096;
    }
}

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path, reason).toStdString());
}

void failBeyondLargestSide(const QString& path, std::int64_t width, std::int64_t height) {
    if (width > kMaxImageSide || height > kMaxImageSide)
        fail(path, QStringLiteral("the image (%1 x %2) is larger than %3 pixels on a side")
                       .arg(width)
                       .arg(height)
                       .arg(kMaxImageSide));
}

// ---------------------------------------------------------------- TIFF

// The first libtiff message of one file; warnings (unknown tags and the
// like) are dropped.
struct TiffMessages {
    std::string error;
};

int tiffError(TIFF*, void* user, const char* /*module*/, const char* fmt, va_list ap) {
    auto* m = static_cast<TiffMessages*>(user);
    if (m->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        m->error = buf;
    }
    return 1; // handled: nothing goes to the global handler (standard error)
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

void invert(NdArray& img, std::uint32_t maxValue) {
    const std::size_t n = img.size();
    if (img.dtype() == DType::UInt8) {
        auto* p = img.mutableData<std::uint8_t>();
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<std::uint8_t>(maxValue - p[i]);
    } else {
        auto* p = img.mutableData<std::uint16_t>();
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<std::uint16_t>(maxValue - p[i]);
    }
}

// Samples of 9 to 15 bits are packed from the highest bit; every row starts
// on a byte. n samples of `bits` bits into 16-bit words.
void unpackRow(const std::byte* in, std::uint16_t* out, std::uint32_t n, int bits) {
    std::uint32_t acc = 0;
    int have = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        while (have < bits) {
            acc = (acc << 8) | std::to_integer<std::uint32_t>(*in++);
            have += 8;
        }
        have -= bits;
        out[i] = static_cast<std::uint16_t>(acc >> have);
        acc &= (1u << have) - 1;
    }
}

// Row r of the image from `cols` samples stored at `in` from column x0.
void putRow(NdArray& img, int bits, std::size_t r, std::uint32_t x0, std::uint32_t cols,
            const std::byte* in) {
    const auto width = static_cast<std::size_t>(img.shape()[1]);
    if (bits == 8 || bits == 16)
        std::memcpy(img.mutableBytes() + (r * width + x0) * img.itemSize(), in, cols * img.itemSize());
    else
        unpackRow(in, img.mutableData<std::uint16_t>() + r * width + x0, cols, bits);
}

void readTiffStrips(TIFF* tif, NdArray& img, int bits, const QString& path, const TiffMessages& m) {
    const auto height = static_cast<std::size_t>(img.shape()[0]);
    const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize64(tif));
    // Whole bytes per sample are decoded straight into the image.
    const bool packed = bits != 8 && bits != 16;
    if (rowBytes < (img.shape()[1] * std::size_t(bits) + 7) / 8)
        fail(path, QStringLiteral("the row size is inconsistent"));
    std::vector<std::byte> data(packed ? rowBytes * height : 0);
    std::byte* out = packed ? data.data() : img.mutableBytes();
    const auto total = static_cast<tmsize_t>(packed ? data.size() : img.byteSize());
    tmsize_t done = 0;
    const tstrip_t strips = TIFFNumberOfStrips(tif);
    for (tstrip_t s = 0; s < strips && done < total; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, out + done, total - done);
        if (got < 0)
            fail(path, QString::fromStdString(m.error.empty() ? "a strip cannot be decoded" : m.error));
        done += got;
    }
    if (done < total) fail(path, QStringLiteral("the file holds fewer pixels than its size says"));
    const auto width = static_cast<std::uint32_t>(img.shape()[1]);
    for (std::size_t r = 0; packed && r < height; ++r)
        putRow(img, bits, r, 0, width, data.data() + r * rowBytes);
}

void readTiffTiles(TIFF* tif, NdArray& img, int bits, const QString& path, const TiffMessages& m) {
    const auto height = static_cast<std::uint32_t>(img.shape()[0]),
               width = static_cast<std::uint32_t>(img.shape()[1]);
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0) fail(path, QStringLiteral("the tile size is missing"));
    const auto rowBytes = static_cast<std::size_t>(TIFFTileRowSize64(tif));
    const auto tileBytes = static_cast<std::size_t>(TIFFTileSize64(tif));
    // A tile may reach past the image, but never by more than the image.
    if (tileBytes > std::max<std::size_t>(kSmallAllocation, img.byteSize()))
        fail(path, QStringLiteral("the tiles (%1 x %2) are larger than the image").arg(tw).arg(th));
    if (rowBytes < (std::size_t(tw) * bits + 7) / 8 || tileBytes < std::size_t(th) * rowBytes)
        fail(path, QStringLiteral("the tile size is inconsistent"));
    std::vector<std::byte> tile(tileBytes);
    for (std::uint32_t y0 = 0; y0 < height; y0 += th)
        for (std::uint32_t x0 = 0; x0 < width; x0 += tw) {
            if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0)
                fail(path, QString::fromStdString(m.error.empty() ? "a tile cannot be decoded" : m.error));
            const std::uint32_t rows = std::min(th, height - y0), cols = std::min(tw, width - x0);
            for (std::uint32_t r = 0; r < rows; ++r)
                putRow(img, bits, std::size_t(y0) + r, x0, cols, tile.data() + std::size_t(r) * rowBytes);
        }
}

// A grey TIFF of 8 to 16 bits, read exactly; nothing when the layout is one
// that libtiff's plain reading does not give as grey levels (colour,
// palette, 1-bit, floats), which the generic reader then handles.
std::optional<NdArray> readTiff(const QString& path) {
    TiffMessages m;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, nullptr);
    // libtiff's own arrays (strip and tile tables, raw strips) never need
    // more than the file holds.
    const std::int64_t fileBytes = QFileInfo(path).size();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kSmallAllocation + 2 * fileBytes));
    TIFF* raw = TIFFOpenExt(QFile::encodeName(path).constData(), "r", opts);
    TIFFOpenOptionsFree(opts);
    if (!raw) {
        if (!QFileInfo::exists(path)) fail(path, QStringLiteral("the file does not exist"));
        fail(path, QString::fromStdString(m.error.empty() ? "not a TIFF file" : m.error));
    }
    std::unique_ptr<TIFF, TiffCloser> tif(raw);

    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    TIFFGetField(raw, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(raw, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(raw, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(raw, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(raw, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(raw, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(raw, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(raw, TIFFTAG_COMPRESSION, &compression);
    if (width == 0 || height == 0) fail(path, QStringLiteral("the image has no pixels"));
    failBeyondLargestSide(path, width, height);

    const bool grey = spp == 1 && bps >= 8 && bps <= 16 && format == SAMPLEFORMAT_UINT &&
                      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    if (!grey) return std::nullopt;
    const int pixelBytes = bps == 8 ? 1 : 2;
    const std::int64_t imageBytes = std::int64_t(width) * height * pixelBytes;
    if (imageBytes > kMaxImageBytes)
        fail(path, QStringLiteral("the image is too large (%1 x %2)").arg(width).arg(height));
    const std::int64_t storedBytes = std::int64_t(width) * height * bps / 8;
    if (storedBytes > kSmallAllocation && storedBytes > fileBytes * maxExpansion(compression))
        fail(path, QStringLiteral("the file (%1 bytes) is too short for an image of %2 x %3 pixels")
                       .arg(fileBytes)
                       .arg(width)
                       .arg(height));

    // Every pixel is written below, or the reading fails.
    NdArray img(bps == 8 ? DType::UInt8 : DType::UInt16, {std::int64_t(height), std::int64_t(width)},
                NdArray::Uninitialized{});
    if (TIFFIsTiled(raw))
        readTiffTiles(raw, img, bps, path, m);
    else
        readTiffStrips(raw, img, bps, path, m);
    if (photometric == PHOTOMETRIC_MINISWHITE) invert(img, (1u << bps) - 1);
    return img;
}

// ---------------------------------------------------------------- others

NdArray fromGreyImage(const QImage& q) {
    const bool deep = q.format() == QImage::Format_Grayscale16;
    NdArray img(deep ? DType::UInt16 : DType::UInt8, {q.height(), q.width()});
    const std::size_t rowBytes = std::size_t(q.width()) * img.itemSize();
    std::byte* out = img.mutableBytes();
    for (int r = 0; r < q.height(); ++r)
        std::memcpy(out + std::size_t(r) * rowBytes, q.constScanLine(r), rowBytes);
    return img;
}

// Grey level of an sRGB colour with channels in [0, top]: the luminance
// (Rec. 709 weights) in linear light, encoded back with the sRGB curve.
// Computed here rather than by Qt's colour transforms, whose cached tables
// make the result depend on the images converted before.
double srgbToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double linearToSrgb(double y) {
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
}

double greyOf(double r, double g, double b, double top) {
    if (r == g && g == b) return r;
    const double y =
        0.2126 * srgbToLinear(r / top) + 0.7152 * srgbToLinear(g / top) + 0.0722 * srgbToLinear(b / top);
    return std::clamp(std::round(linearToSrgb(y) * top), 0.0, top);
}

// Palette images: one grey level per palette entry.
NdArray greyFromPalette(const QImage& indexed) {
    const QList<QRgb> table = indexed.colorTable();
    std::vector<std::uint8_t> grey(256, 0); // entries the palette lacks read as black
    for (qsizetype k = 0; k < table.size() && k < 256; ++k)
        grey[std::size_t(k)] =
            static_cast<std::uint8_t>(greyOf(qRed(table[k]), qGreen(table[k]), qBlue(table[k]), 255));
    NdArray img(DType::UInt8, {indexed.height(), indexed.width()}, NdArray::Uninitialized{});
    auto* out = img.mutableData<std::uint8_t>();
    for (int r = 0; r < indexed.height(); ++r) {
        const uchar* in = indexed.constScanLine(r);
        for (int c = 0; c < indexed.width(); ++c)
            *out++ = grey[in[c]];
    }
    return img;
}

// Colour images: 8-bit grey from 8-bit channels, 16-bit grey from deeper ones.
NdArray greyFromColour(const QImage& q) {
    const bool deep = q.depth() > 32;
    const QImage rgb = q.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    NdArray img(deep ? DType::UInt16 : DType::UInt8, {rgb.height(), rgb.width()}, NdArray::Uninitialized{});
    if (deep) {
        auto* out = img.mutableData<std::uint16_t>();
        for (int r = 0; r < rgb.height(); ++r) {
            const auto* in = reinterpret_cast<const QRgba64*>(rgb.constScanLine(r));
            for (int c = 0; c < rgb.width(); ++c)
                *out++ = static_cast<std::uint16_t>(greyOf(in[c].red(), in[c].green(), in[c].blue(), 65535));
        }
    } else {
        auto* out = img.mutableData<std::uint8_t>();
        for (int r = 0; r < rgb.height(); ++r) {
            const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(r));
            for (int c = 0; c < rgb.width(); ++c)
                *out++ = static_cast<std::uint8_t>(greyOf(qRed(in[c]), qGreen(in[c]), qBlue(in[c]), 255));
        }
    }
    return img;
}

NdArray readWithQt(const QString& path, ImageColours colours) {
    QImageReader reader(path);
    if (const QSize size = reader.size(); size.isValid()) failBeyondLargestSide(path, size.width(), size.height());
    QImage q = reader.read();
    if (q.isNull()) {
        if (!QFileInfo::exists(path)) fail(path, QStringLiteral("the file does not exist"));
        fail(path, reader.errorString());
    }
    failBeyondLargestSide(path, q.width(), q.height());
    if (q.format() == QImage::Format_Grayscale8 || q.format() == QImage::Format_Grayscale16)
        return fromGreyImage(q);
    const bool greyPalette = q.colorCount() > 0 && q.isGrayscale();
    if (colours == ImageColours::Refuse && !greyPalette)
        fail(path, QStringLiteral("it is a colour or floating-point image, not one of grey levels"));
    // Colour and palette images become grey levels of their own depth.
    if (q.format() == QImage::Format_Mono || q.format() == QImage::Format_MonoLSB)
        q = q.convertToFormat(QImage::Format_Indexed8); // the same palette, one byte per pixel
    return q.format() == QImage::Format_Indexed8 ? greyFromPalette(q) : greyFromColour(q);
}

bool isTiffName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

} // namespace

NdArray readImage(const QString& path, ImageColours colours) {
    if (isTiffName(path))
        if (std::optional<NdArray> img = readTiff(path)) return std::move(*img);
    return readWithQt(path, colours);
}

void writePngImage(const QString& path, const NdArray& image) {
    if (image.ndim() != 2 || (image.dtype() != DType::UInt8 && image.dtype() != DType::UInt16))
        throw std::invalid_argument(
            QStringLiteral("Only 2-D arrays of 8- or 16-bit grey levels can be written as "
                           "PNG (%1 has %2 dimensions of type %3)")
                .arg(path)
                .arg(image.ndim())
                .arg(NdArray::dtypeName(image.dtype()))
                .toStdString());
    const auto rows = static_cast<int>(image.shape()[0]);
    const auto cols = static_cast<int>(image.shape()[1]);
    if (rows <= 0 || cols <= 0)
        throw std::invalid_argument(
            QStringLiteral("An image without pixels cannot be written to %1").arg(path).toStdString());
    const bool deep = image.dtype() == DType::UInt16;
    QImage q(cols, rows, deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    const std::size_t rowBytes = std::size_t(cols) * image.itemSize();
    for (int r = 0; r < rows; ++r)
        std::memcpy(q.scanLine(r), image.bytes() + std::size_t(r) * rowBytes, rowBytes);

    const auto cannotWrite = [&](const QString& reason) {
        return std::runtime_error(
            QStringLiteral("The file %1 cannot be written: %2").arg(path, reason).toStdString());
    };
    // Encoded in memory first: libpng jumps out of a write the device refuses and
    // leaks its buffers, so it never meets the disk.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(q)) throw cannotWrite(writer.errorString());
    // A write the disk refuses is caught, with its reason, by the commit.
    writeFileAtomically(path, encoded);
}
