/*
 * Checks readImage and writePngImage on files that the tests make themselves in temporary folders.
 * For the exact comparisons a known pixel pattern is written with libtiff or writePngImage, and
 * the array read back must equal it. Colour handling is tested with images saved by QImage, and
 * one of those tests starts this same program twice more to compare the grey levels read by fresh
 * processes. Error tests look at the exception type and its text. The last part builds TIFF files
 * byte by byte whose headers claim more than the file holds, and reads them in a forked child with
 * limited address space, whose exit code carries the result.
 */
#include "core/imageIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Pixel values that a lossy reader would change: high bits, odd values,
// the extremes.
template <class T> NdArray pattern(std::int64_t rows, std::int64_t cols) {
    NdArray a(NdArray::dtypeOf<T>(), {rows, cols});
    T* p = a.mutableData<T>();
    // The element size picks the range, so T is expected to be an unsigned type of one or two
    // bytes; top + 1 is the modulus below.
    const double top = sizeof(T) == 1 ? 255 : 65535;
    // 7919 is odd and so shares no factor with 256 or 65536: the sequence runs through all values
    // of the range before it repeats. With 8 bits, element 2 is (15838 + 3) % 256 = 225 and
    // element 3 is 208, so neighbours differ and a shifted or swapped pixel shows.
    for (std::size_t i = 0; i < a.size(); ++i)
        p[i] = static_cast<T>(static_cast<std::uint64_t>(i * 7919 + 3) % static_cast<std::uint64_t>(top + 1));
    // The first two elements are set to the extremes whatever the formula gave, so the array needs
    // at least two pixels.
    p[0] = 0;
    p[1] = static_cast<T>(top);
    return a;
}

// One way of storing the same pixels in a TIFF; writeTiffAs turns it into tags and a write loop.
struct TiffLayout {
    // Used as the trace message and also as the file name in the temporary folder.
    const char* what;
    int bits;
    const char* mode; // "w" little-endian, "wb" big-endian
    int rowsPerStrip; // 0: tiled 16 x 16
    bool minIsWhite;
};

// Samples as a TIFF stores them: 8 and 16 bits in whole native words,
// other depths packed from the highest bit, each row starting on a byte.
std::vector<std::byte> packed(const std::vector<std::uint32_t>& samples, int bits) {
    // Whole samples stay in the machine's byte order even for a big-endian file, because libtiff
    // swaps the bytes itself as it writes.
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
    // Rounded up to whole bytes: 45 samples of 12 bits are 540 bits and take 68 bytes, with 4
    // spare bits at the end. The buffer starts as zeros, so the loop only has to set the one bits.
    std::vector<std::byte> out((samples.size() * bits + 7) / 8);
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (int b = 0; b < bits; ++b)
            if (samples[i] & (1u << (bits - 1 - b))) {
                // Counts bits from the start of the row, highest bit of a byte first. The top bit
                // of the second 12-bit sample is bit 12, which is mask 0x08 in byte 1.
                const std::size_t bit = i * bits + b;
                out[bit / 8] |= static_cast<std::byte>(0x80 >> (bit % 8));
            }
    return out;
}

// Writes `img` with libtiff in the given layout.
void writeTiffAs(const QString& path, const NdArray& img, const TiffLayout& l) {
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), l.mode);
    // Returns from this helper only; the calling test carries on and then fails at reading the
    // file.
    ASSERT_TRUE(t);
    const auto rows = static_cast<std::uint32_t>(img.shape()[0]),
               cols = static_cast<std::uint32_t>(img.shape()[1]);
    // All tags, including the strip or tile sizes set further down, must be in place before the
    // first pixel is written, because libtiff lays out the file from them.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, cols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Only the tag differs. The samples are written unchanged, so a reader that honours the tag
    // gives the inverted image, which is what the layout test expects.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Row r from column c0, n samples (zeros beyond the image).
    const auto samples = [&](std::uint32_t r, std::uint32_t c0, std::uint32_t n) {
        // Starts as zeros so that tiles reaching over the edge are padded. With 45 columns, the
        // tile row from column 32 gets 13 real samples and 3 zeros; with 37 rows, a request for
        // row 37 or beyond gives zeros only.
        std::vector<std::uint32_t> out(n, 0);
        for (std::uint32_t c = c0; c < std::min(cols, c0 + n) && r < rows; ++c)
            out[c - c0] = static_cast<std::uint32_t>(img.at(std::size_t(r) * cols + c));
        return out;
    };
    if (l.rowsPerStrip > 0) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        // Packing row by row makes each one start on a byte, as the format requires; packing the
        // whole image at once would run 12-bit rows into each other.
        for (std::uint32_t r = 0; r < rows; ++r)
            ASSERT_GE(TIFFWriteScanline(t, packed(samples(r, 0, cols), l.bits).data(), r, 0), 0);
    } else {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // Bytes in one tile row: 16 samples take 24 bytes at 12 bits and 32 bytes at 16 bits.
        const std::size_t rowBytes = (16 * l.bits + 7) / 8;
        std::vector<std::byte> tile(16 * rowBytes);
        for (std::uint32_t y0 = 0; y0 < rows; y0 += 16)
            for (std::uint32_t x0 = 0; x0 < cols; x0 += 16) {
                // All 16 rows are filled, those below the image with zeros, so nothing of the
                // previous tile stays in the reused buffer.
                for (std::uint32_t r = 0; r < 16; ++r) {
                    const std::vector<std::byte> row = packed(samples(y0 + r, x0, 16), l.bits);
                    std::memcpy(tile.data() + r * rowBytes, row.data(), rowBytes);
                }
                ASSERT_GE(TIFFWriteTile(t, tile.data(), x0, y0, 0, 0), 0);
            }
    }
    // Closing writes the directory; before this the file cannot be read.
    TIFFClose(t);
}

// What a reader should give for a file tagged white-is-zero. With 12 bits top is 4095, so 0
// becomes 4095 and 4095 becomes 0.
NdArray inverted(NdArray a, double top) {
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, top - a.at(i));
    return a;
}

// The pattern within `bits` bits.
NdArray masked(NdArray a, int bits) {
    // Keeps the low bits only, since higher ones would not fit the file's samples. For 12 bits the
    // mask is 4095, which turns the extreme 65535 into 4095, the highest value of that depth. For
    // 16 bits nothing changes.
    for (std::size_t i = 0; i < a.size(); ++i)
        a.set(i, static_cast<std::uint32_t>(a.at(i)) & ((1u << bits) - 1));
    return a;
}

TEST(ReadImage, TiffLayoutsAreReadExactly) {
    // The images are 37 rows by 45 columns, which fits none of these layouts evenly: strips of 2
    // to 7 rows end in a shorter one, tiles overhang on both sides, and 12-bit rows end inside a
    // byte. With 1000 rows per strip the whole image is one strip.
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
        // Depths of 10 and 12 bits are held in 16-bit elements and are expected back with their
        // values unscaled.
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
        // Both depths use the same name, so the second write also has to replace an existing file.
        const QString path = dir.filePath("img.png");
        writePngImage(path, img);
        EXPECT_EQ(readImage(path), img);
    }
}

TEST(ReadImage, ColourImagesBecomeGrey) {
    QTemporaryDir dir;
    QImage q(4, 3, QImage::Format_RGB32);
    // With three equal components, any grey weighting that sums to one gives 200, so the test does
    // not depend on the weights.
    q.fill(QColor(200, 200, 200));
    const QString path = dir.filePath("colour.png");
    ASSERT_TRUE(q.save(path));
    const NdArray img = readImage(path);
    EXPECT_EQ(img.dtype(), NdArray::DType::UInt8);
    // QImage takes width then height, the array has rows then columns: 4 by 3 becomes {3, 4}.
    // Element 5 is then row 1, column 1.
    EXPECT_EQ(img.shape(), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(img.at(5), 200);
}

TEST(ReadImage, ColourImagesAreRefusedOnRequest) {
    QTemporaryDir dir;
    QImage rgb(4, 3, QImage::Format_RGB32);
    // The components differ, so there is no doubt that this is a colour image. The same file type
    // is accepted in the test above, where the second argument is left out.
    rgb.fill(QColor(200, 20, 20));
    ASSERT_TRUE(rgb.save(dir.filePath("colour.png")));
    EXPECT_THROW(readImage(dir.filePath("colour.png"), ImageColours::Refuse), std::runtime_error);
    // A palette of grey levels is an image of grey levels.
    QImage indexed(4, 3, QImage::Format_Indexed8);
    QList<QRgb> greys;
    // Entry k is the grey level k, so the index 77 must come back as the value 77.
    for (int k = 0; k < 256; ++k) greys << qRgb(k, k, k);
    indexed.setColorTable(greys);
    indexed.fill(77);
    ASSERT_TRUE(indexed.save(dir.filePath("indexed.bmp")));
    const NdArray img = readImage(dir.filePath("indexed.bmp"), ImageColours::Refuse);
    EXPECT_EQ(img.dtype(), NdArray::DType::UInt8);
    EXPECT_EQ(img.at(5), 77);
}

// The grey levels of a colour image never depend on what was read before:
// two fresh processes read a palette image, one after a deep colour image.
TEST(ReadImage, GreyOfPaletteAndColourImagesIsDeterministic) {
    // The test plays two parts. Run normally it makes the images and starts itself again; with
    // this variable set it is the child, which reads the images from the named folder, prints one
    // line and ends.
    const QByteArray childDir = qgetenv("FLUXA_GREY_CHILD");
    if (!childDir.isEmpty()) {
        const QDir d(QString::fromLocal8Bit(childDir));
        if (qEnvironmentVariableIsSet("FLUXA_GREY_DEEP_FIRST")) readImage(d.filePath("deep.png"));
        const NdArray first = readImage(d.filePath("palette.png"));
        // The two colour images are read in between to disturb whatever state the reading might
        // keep; the palette image must then give the same array again.
        readImage(d.filePath("deep.png"));
        readImage(d.filePath("colour.png"));
        const NdArray again = readImage(d.filePath("palette.png"));
        // The line holds the pixel bytes in hex, then 1 if the second read agreed and 0 if not.
        // The hex lets the parent compare two processes as plain text.
        std::printf("GREY %s %d\n",
                    QByteArray(reinterpret_cast<const char*>(first.bytes()), qsizetype(first.byteSize()))
                        .toHex()
                        .constData(),
                    again == first ? 1 : 0);
        // _Exit does not flush stdio buffers, so without this the parent would find no line.
        std::fflush(stdout);
        std::_Exit(0);
    }
    QTemporaryDir dir;
    QImage palette(13, 7, QImage::Format_Indexed8);
    QList<QRgb> table;
    // 91 entries for 13 x 7 pixels, so each entry is used by exactly one pixel. The first five are
    // the greys 0, 60, 120, 180 and 240; the others are mixed colours, for example (229, 26, 246)
    // for entry 5.
    for (int k = 0; k < 91; ++k)
        table << (k < 5 ? qRgb(k * 60, k * 60, k * 60)
                        : qRgb((k * 97) % 256, (k * 53 + 17) % 256, (k * 29 + 101) % 256));
    palette.setColorTable(table);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 13; ++c)
            palette.setPixel(c, r, uint((r * 13 + c) % 91));
    ASSERT_TRUE(palette.save(dir.filePath("palette.png")));
    QImage deep(20, 20, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgba64(51234, 1234, 40000));
    ASSERT_TRUE(deep.save(dir.filePath("deep.png")));
    QImage colour(20, 20, QImage::Format_RGB32);
    colour.fill(QColor(10, 200, 90));
    ASSERT_TRUE(colour.save(dir.filePath("colour.png")));

    const NdArray grey = readImage(dir.filePath("palette.png"));
    ASSERT_EQ(grey.dtype(), NdArray::DType::UInt8);
    // Pixels 0 to 4 of the first row use the five grey entries, so their values are known without
    // knowing the weights used for colours.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(grey.at(std::size_t(k)), k * 60) << "grey entries stay as they are";
    EXPECT_EQ(readImage(dir.filePath("deep.png")).dtype(), NdArray::DType::UInt16);

    QStringList lines;
    // One child starts with the palette image, the other reads the deep image first. They differ
    // in nothing else.
    for (bool deepFirst : {false, true}) {
        QProcess child;
        // A copy of the parent's environment, made anew in each round, so the second variable is
        // added for the second child only.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FLUXA_GREY_CHILD", dir.path());
        if (deepFirst) env.insert("FLUXA_GREY_DEEP_FIRST", "1");
        child.setProcessEnvironment(env);
        // The filter must match the name of this test. If the test is renamed and the filter is
        // not, the child prints no GREY line and the search below fails.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ReadImage.GreyOfPaletteAndColourImagesIsDeterministic"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        // The child's output also holds the test framework's own lines, so the result is found by
        // its tag and cut at the end of its line.
        const qsizetype at = out.indexOf("GREY ");
        ASSERT_GE(at, 0) << out.toStdString();
        lines << out.mid(at, out.indexOf('\n', at) - at);
    }
    EXPECT_TRUE(lines[0].endsWith(" 1")) << "a second read in the same process differs";
    EXPECT_EQ(lines[0], lines[1]) << "the grey levels depend on the image read before";
}

TEST(ReadImage, FailuresNameTheFileAndTheReason) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("definitely not an image");
    junk.close();
    // The same bytes under another extension, so that failing on content is tested for PNG as well
    // as TIFF.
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
            // An exception of a type other than runtime_error is not caught here and fails the
            // test, so the error type is part of what is checked.
            readImage(dir.filePath(c.file));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(dir.filePath(c.file))) << e.what();
            EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << e.what();
        }
    }
}

// No image read has a side longer than the largest the program takes (the
// bound of window sizes and spacings): one pixel more is refused, naming it.
TEST(ReadImage, ASideBeyondTheLargestIsRefused) {
    QTemporaryDir dir;
    // One row per strip, so the tall image also has one strip for each of its rows.
    const TiffLayout strips{"8 bits", 8, "w", 1, false};
    // One image is too wide and one too tall, each a single pixel across. They hold only about 64
    // KB, so a limit on the number of pixels alone would not refuse them.
    for (const auto& [rows, cols] : {std::pair{1, kMaxImageSide + 1}, std::pair{kMaxImageSide + 1, 1}})
        for (const char* ext : {"tif", "png"}) {
            SCOPED_TRACE(::testing::Message() << rows << " x " << cols << " " << ext);
            const QString path = dir.filePath(QStringLiteral("long.%1").arg(QLatin1String(ext)));
            const NdArray img = pattern<std::uint8_t>(rows, cols);
            if (QLatin1String(ext) == QLatin1String("tif"))
                writeTiffAs(path, img, strips);
            else
                writePngImage(path, img);
            try {
                readImage(path);
                ADD_FAILURE() << "read";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("larger than 65536 pixels on a side")))
                    << e.what();
            }
            // std::min shortens only the side that was one too long, giving 1 x 65536 or 65536 x
            // 1. Reading this back shows that the bound itself is still allowed. It overwrites the
            // refused file.
            const NdArray largest = pattern<std::uint8_t>(std::min(rows, kMaxImageSide), std::min(cols, kMaxImageSide));
            if (QLatin1String(ext) == QLatin1String("tif"))
                writeTiffAs(path, largest, strips);
            else
                writePngImage(path, largest);
            EXPECT_EQ(readImage(path), largest);
        }
}

TEST(WritePngImage, RefusesWhatPngCannotHoldAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.png");
    // An array of the wrong kind or shape is an invalid_argument, while a folder that does not
    // exist gives a runtime_error below. Callers can tell the two apart.
    EXPECT_THROW(writePngImage(path, NdArray(NdArray::DType::Float64, {2, 2})), std::invalid_argument);
    EXPECT_THROW(writePngImage(path, NdArray(NdArray::DType::UInt8, {2, 2, 3})), std::invalid_argument);
    // Checked after both refusals and before anything valid is written, so a file found here could
    // only come from a refused call.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(writePngImage(dir.filePath("no/such/folder.png"), pattern<std::uint8_t>(2, 2)),
                 std::runtime_error);
}

// ---------------------------------------------------------------- hostile files

// A little-endian TIFF of one directory with the given entries (sorted by
// tag); the bytes of `tail` follow the directory at dataOffset(n).
struct Entry {
    std::uint16_t tag, type;
    // The value itself where it fits into four bytes, otherwise the file offset of the table
    // holding the values.
    std::uint32_t count, value;
};
// The format's codes for 2-byte and 4-byte unsigned values.
constexpr std::uint16_t kShort = 3, kLong = 4;

// 8 bytes of header, 2 for the entry count, 12 for each entry and 4 for the offset of the next
// directory. Nine entries put the data at 122.
std::uint32_t dataOffset(std::size_t entries) {
    return static_cast<std::uint32_t>(8 + 2 + 12 * entries + 4);
}

QByteArray tiffBytes(const std::vector<Entry>& entries, const QByteArray& tail) {
    // The length is given because the literal contains a zero byte, at which a plain C string
    // would end.
    QByteArray b("II*\0", 4);
    // Appends the bytes as they lie in memory, so the result matches the little-endian mark only
    // on a little-endian machine. The type of the argument decides how many bytes are written,
    // hence the casts.
    const auto put = [&b](auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::uint32_t(8));
    put(static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        put(e.tag), put(e.type), put(e.count);
        // A single short sits in the first two bytes of the four-byte value field, and the other
        // two are filled to keep the entry 12 bytes long.
        if (e.type == kShort && e.count == 1)
            put(static_cast<std::uint16_t>(e.value)), put(std::uint16_t(0));
        else
            put(e.value);
    }
    // Zero says that no further directory follows.
    put(std::uint32_t(0));
    return b + tail;
}

// Grey image entries of width x height pixels of `bits` bits.
std::vector<Entry> greyHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                              std::uint16_t compression) {
    // Width, height, bits per sample, compression and photometric, where 1 means black is zero.
    // These tags are lower than the ones stripped and tiled append, which keeps the directory
    // sorted.
    return {{256, kLong, 1, width},
            {257, kLong, 1, height},
            {258, kShort, 1, bits},
            {259, kShort, 1, compression},
            {262, kShort, 1, 1}};
}

std::vector<Entry> stripped(std::vector<Entry> e, std::uint32_t rowsPerStrip, std::uint32_t strips,
                            std::uint32_t byteCount) {
    // Counts the four entries still to be added, because each moves the data 12 bytes further
    // back.
    const std::uint32_t data = dataOffset(e.size() + 4);
    e.push_back({273, kLong, strips, data});
    e.push_back({277, kShort, 1, 1});
    e.push_back({278, kLong, 1, rowsPerStrip});
    // With one strip the entry holds the byte count itself. With more, this entry and the one for
    // the offsets both point at the tail, and byteCount is not used.
    e.push_back({279, kLong, strips, strips == 1 ? byteCount : data});
    return e;
}

std::vector<Entry> tiled(std::vector<Entry> e, std::uint32_t tileSize) {
    const std::uint32_t data = dataOffset(e.size() + 5);
    e.push_back({277, kShort, 1, 1});
    e.push_back({322, kLong, 1, tileSize});
    e.push_back({323, kLong, 1, tileSize});
    e.push_back({324, kLong, 1, data});
    // A single tile of 16 bytes, whatever size its width and length claim.
    e.push_back({325, kLong, 1, 16});
    return e;
}

// Runs `work` in a child process whose address space may grow by `room`
// bytes at most; its exit code, or -1 when the cap cannot be set here.
int inCappedChild(rlim_t room, const std::function<int()>& work) {
    // Writes out buffered output first, so that the child does not start with a copy of it.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The first number in statm is the size of the process's address space in pages. If it
        // cannot be read, pages stays 0 and the child reports that no cap could be set.
        long pages = 0, unused = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &unused) != 2) pages = 0;
            std::fclose(f);
        }
        // The limit counts what is already mapped, so the present size is added to the room. With
        // 50000 pages of 4096 bytes and 96 MiB of room the cap is 305463296 bytes.
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
        const rlimit limit{cap, cap};
        // 100 is reserved for this case and becomes -1 in the parent, so work must not return it.
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
        // The child has to end here: if it returned, it would run the rest of the test a second
        // time and remove the parent's temporary folder.
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code. Signal 11, for example, is reported as 211.
    if (!WIFEXITED(status)) return 200 + WTERMSIG(status);
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

TEST(ReadImage, HostileTiffsFailWithBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves a huge range of addresses for its own use, far beyond such a cap.
    GTEST_SKIP() << "the address-space cap does not work with the address sanitizer";
#endif
    // Most of these claim far more than the 96 MiB of room: 8 GiB for the one tile, 800 MB for the
    // deflated image, 256 MiB for each strip table. The last needs only 2 MB and would fit, so it
    // has to fail because its file holds just 4000 bytes of pixels.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"tiles of 65536 x 65536 pixels on a small image",
         tiffBytes(tiled(greyHeader(100, 100, 16, COMPRESSION_NONE), 65536), QByteArray(16, '\1'))},
        {"1.2 GB of pixels claimed by a file of a few bytes",
         tiffBytes(stripped(greyHeader(40000, 30000, 8, COMPRESSION_NONE), 30000, 1, 1200000000u),
                   QByteArray(16, '\1'))},
        {"12-bit pixels claimed by a file of a few bytes",
         tiffBytes(stripped(greyHeader(32768, 20000, 12, COMPRESSION_NONE), 20000, 1, 983040000u),
                   QByteArray(16, '\1'))},
        {"a deflated image far larger than its file could give",
         tiffBytes(stripped(greyHeader(20000, 20000, 16, COMPRESSION_ADOBE_DEFLATE), 20000, 1, 16),
                   QByteArray(16, '\1'))},
        {"strip tables far longer than the file",
         tiffBytes(stripped(greyHeader(100, 100, 16, COMPRESSION_NONE), 1, 1u << 26, 0),
                   QByteArray(64, '\1'))},
        {"pixel data cut short",
         tiffBytes(stripped(greyHeader(1000, 1000, 16, COMPRESSION_NONE), 1000, 1, 2000000),
                   QByteArray(4000, '\1'))},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("hostile.tif");
        QFile f(path);
        // The cases share one file name, so the remains of a longer one must be cut off.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // The lambda runs in the child, where a failed expectation would be lost to the parent. It
        // therefore turns each outcome into a number, and only a runtime_error counts as a pass;
        // running out of memory has its own code.
        const int code = inCappedChild(rlim_t(96) << 20, [&path] {
            try {
                readImage(path);
                return 1; // read as if it were an image
            } catch (const std::runtime_error&) {
                return 0;
            } catch (const std::bad_alloc&) {
                return 2;
            } catch (...) {
                return 3;
            }
        });
        // Ends the whole test, not just this case, since the cap would be missing for the others
        // too.
        if (code == -1) GTEST_SKIP() << "cannot cap the address space here";
        EXPECT_EQ(code, 0) << "1: no error, 2: out of memory, 3: another failure, 200+: signal";
    }
}

} // namespace
