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
    const std::size_t px = img.itemSize();
    if (l.rowsPerStrip > 0) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        std::vector<std::byte> row(cols * px);
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::memcpy(row.data(), img.bytes() + r * cols * px, cols * px);
            ASSERT_GE(TIFFWriteScanline(t, row.data(), r, 0), 0);
        }
    } else {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<std::byte> tile(16 * 16 * px);
        for (std::uint32_t y0 = 0; y0 < rows; y0 += 16)
            for (std::uint32_t x0 = 0; x0 < cols; x0 += 16) {
                std::fill(tile.begin(), tile.end(), std::byte{0});
                for (std::uint32_t r = y0; r < std::min(rows, y0 + 16); ++r)
                    for (std::uint32_t c = x0; c < std::min(cols, x0 + 16); ++c)
                        std::memcpy(tile.data() + ((r - y0) * 16 + (c - x0)) * px,
                                    img.bytes() + (r * cols + c) * px, px);
                ASSERT_GE(TIFFWriteTile(t, tile.data(), x0, y0, 0, 0), 0);
            }
    }
    TIFFClose(t);
}

NdArray inverted(NdArray a) {
    const double top = a.dtype() == NdArray::DType::UInt8 ? 255 : 65535;
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, top - a.at(i));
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
    };
    QTemporaryDir dir;
    for (const TiffLayout& l : layouts) {
        SCOPED_TRACE(l.what);
        const NdArray img = l.bits == 8 ? pattern<std::uint8_t>(37, 45) : pattern<std::uint16_t>(37, 45);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(l.what));
        writeTiffAs(path, img, l);
        const NdArray back = readImage(path);
        EXPECT_EQ(back, l.minIsWhite ? inverted(img) : img);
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
