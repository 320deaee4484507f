#include "core/imageIO.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace {

// Pixel values that a lossy reader would change: high bits, odd values,
// the extremes.
template <class T> NdArray pattern(std::int64_t rows, std::int64_t cols) {
    NdArray a(NdArray::dtypeOf<T>(), {rows, cols});
    T* p = a.mutableData<T>();
    const double top = sizeof(T) == 1 ? 255 : 65535;
    for (std::size_t i = 0; i < a.size(); ++i)
        p[i] = static_cast<T>(static_cast<std::uint64_t>(i * 7919 + 3) % static_cast<std::uint64_t>(top + 1));
    p[0] = 0;
    p[1] = static_cast<T>(top);
    return a;
}

struct TiffLayout {
    const char* what;
    int bits;
    const char* mode; // "w" little-endian, "wb" big-endian
    int rowsPerStrip; // 0: tiled 16 x 16
    bool minIsWhite;
};

// Samples as a TIFF stores them: 8 and 16 bits in whole native words,
// other depths packed from the highest bit, each row starting on a byte.
std::vector<std::byte> packed(const std::vector<std::uint32_t>& samples, int bits) {
    if (bits == 8 || bits == 16) {
        std::vector<std::byte> out(samples.size() * (bits / 8));
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (bits == 8)
                out[i] = static_cast<std::byte>(samples[i]);
            else {
                const auto v = static_cast<std::uint16_t>(samples[i]);
                std::memcpy(out.data() + 2 * i, &v, 2);
            }
        return out;
    }
    std::vector<std::byte> out((samples.size() * bits + 7) / 8);
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (int b = 0; b < bits; ++b)
            if (samples[i] & (1u << (bits - 1 - b))) {
                const std::size_t bit = i * bits + b;
                out[bit / 8] |= static_cast<std::byte>(0x80 >> (bit % 8));
            }
    return out;
}

// Writes `img` with libtiff in the given layout.
void writeTiffAs(const QString& path, const NdArray& img, const TiffLayout& l) {
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), l.mode);
    ASSERT_TRUE(t);
    const auto rows = static_cast<std::uint32_t>(img.shape()[0]),
               cols = static_cast<std::uint32_t>(img.shape()[1]);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, cols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Row r from column c0, n samples (zeros beyond the image).
    const auto samples = [&](std::uint32_t r, std::uint32_t c0, std::uint32_t n) {
        std::vector<std::uint32_t> out(n, 0);
        for (std::uint32_t c = c0; c < std::min(cols, c0 + n) && r < rows; ++c)
            out[c - c0] = static_cast<std::uint32_t>(img.at(std::size_t(r) * cols + c));
        return out;
    };
    if (l.rowsPerStrip > 0) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        for (std::uint32_t r = 0; r < rows; ++r)
            ASSERT_GE(TIFFWriteScanline(t, packed(samples(r, 0, cols), l.bits).data(), r, 0), 0);
    } else {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        const std::size_t rowBytes = (16 * l.bits + 7) / 8;
        std::vector<std::byte> tile(16 * rowBytes);
        for (std::uint32_t y0 = 0; y0 < rows; y0 += 16)
            for (std::uint32_t x0 = 0; x0 < cols; x0 += 16) {
                for (std::uint32_t r = 0; r < 16; ++r) {
                    const std::vector<std::byte> row = packed(samples(y0 + r, x0, 16), l.bits);
                    std::memcpy(tile.data() + r * rowBytes, row.data(), rowBytes);
                }
                ASSERT_GE(TIFFWriteTile(t, tile.data(), x0, y0, 0, 0), 0);
            }
    }
    TIFFClose(t);
}

NdArray inverted(NdArray a, double top) {
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, top - a.at(i));
    return a;
}

// The pattern within `bits` bits.
NdArray masked(NdArray a, int bits) {
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, static_cast<std::uint32_t>(a.at(i)) & ((1u << bits) - 1));
    return a;
}

TEST(ReadImage, TiffLayoutsAreReadExactly) {
    const TiffLayout layouts[] = {
        {"16 bits, one strip", 16, "w", 1000, false},
        {"16 bits, strips of 3 rows", 16, "w", 3, false},
        {"16 bits, big-endian", 16, "wb", 4, false},
        {"16 bits, tiled", 16, "w", 0, false},
        {"8 bits", 8, "w", 5, false},
        {"8 bits, tiled", 8, "w", 0, false},
        {"8 bits, white is zero", 8, "w", 7, true},
        {"12 bits, strips of 2 rows", 12, "w", 2, false},
        {"12 bits, tiled", 12, "w", 0, false},
        {"12 bits, white is zero", 12, "wb", 5, true},
        {"10 bits", 10, "w", 4, false},
    };
    QTemporaryDir dir;
    for (const TiffLayout& l : layouts) {
        SCOPED_TRACE(l.what);
        const NdArray img =
            l.bits == 8 ? pattern<std::uint8_t>(37, 45) : masked(pattern<std::uint16_t>(37, 45), l.bits);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(l.what));
        writeTiffAs(path, img, l);
        const NdArray back = readImage(path);
        EXPECT_EQ(back, l.minIsWhite ? inverted(img, (1 << l.bits) - 1) : img);
    }
}

TEST(ReadImage, PngRoundTripKeepsTheDepth) {
    QTemporaryDir dir;
    const NdArray images[] = {pattern<std::uint8_t>(20, 31), pattern<std::uint16_t>(20, 31)};
    for (const NdArray& img : images) {
        const QString path = dir.filePath("img.png");
        writePngImage(path, img);
        EXPECT_EQ(readImage(path), img);
    }
}

TEST(ReadImage, ColourImagesBecomeGrey) {
    QTemporaryDir dir;
    QImage q(4, 3, QImage::Format_RGB32);
    q.fill(QColor(200, 200, 200));
    const QString path = dir.filePath("colour.png");
    ASSERT_TRUE(q.save(path));
    const NdArray img = readImage(path);
    EXPECT_EQ(img.dtype(), NdArray::DType::UInt8);
    EXPECT_EQ(img.shape(), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(img.at(5), 200);
}

TEST(ReadImage, ColourImagesAreRefusedOnRequest) {
    QTemporaryDir dir;
    QImage rgb(4, 3, QImage::Format_RGB32);
    rgb.fill(QColor(200, 20, 20));
    ASSERT_TRUE(rgb.save(dir.filePath("colour.png")));
    EXPECT_THROW(readImage(dir.filePath("colour.png"), ImageColours::Refuse), std::runtime_error);
    // A palette of grey levels is an image of grey levels.
    QImage indexed(4, 3, QImage::Format_Indexed8);
    QList<QRgb> greys;
    for (int k = 0; k < 256; ++k) greys << qRgb(k, k, k);
    indexed.setColorTable(greys);
    indexed.fill(77);
    ASSERT_TRUE(indexed.save(dir.filePath("indexed.bmp")));
    const NdArray img = readImage(dir.filePath("indexed.bmp"), ImageColours::Refuse);
    EXPECT_EQ(img.dtype(), NdArray::DType::UInt8);
    EXPECT_EQ(img.at(5), 77);
}

TEST(ReadImage, FailuresNameTheFileAndTheReason) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("definitely not an image");
    junk.close();
    QFile::copy(dir.filePath("junk.tif"), dir.filePath("junk.png"));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.tif", "does not exist"},
        {"missing.png", "does not exist"},
        {"junk.tif", "Not a TIFF"},
        {"junk.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readImage(dir.filePath(c.file));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(dir.filePath(c.file))) << e.what();
            EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << e.what();
        }
    }
}

TEST(WritePngImage, RefusesWhatPngCannotHoldAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.png");
    EXPECT_THROW(writePngImage(path, NdArray(NdArray::DType::Float64, {2, 2})), std::invalid_argument);
    EXPECT_THROW(writePngImage(path, NdArray(NdArray::DType::UInt8, {2, 2, 3})), std::invalid_argument);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(writePngImage(dir.filePath("no/such/folder.png"), pattern<std::uint8_t>(2, 2)),
                 std::runtime_error);
}

} // namespace
