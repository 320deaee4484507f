// Tecplot field files and the configuration/calibration readers.

#include "TestFiles.h"

#include "core/plt_util.h"
#include "core/readcfg.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes out, as an offset into a byte array need not be aligned for an integer. The
// caller must make sure that four bytes follow the offset.
std::int32_t int32At(const QByteArray& b, qsizetype offset) {
    std::int32_t v;
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}

float float32At(const QByteArray& b, qsizetype offset) {
    float v;
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}

// A 2 x 3 field of the variables x, y, U, V: value 1000 * variable + 10 * row + column.
std::vector<NdArray> field() {
    std::vector<NdArray> mat;
    for (int k = 0; k < 4; ++k) {
        NdArray a(NdArray::DType::Float64, {2, 3});
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) a.set(std::size_t(j * 3 + i), 1000.0 * k + 10 * j + i + 0.1);
        mat.push_back(a);
    }
    return mat;
}

// Header length of a file whose title and variable names are ASCII.
qsizetype headerBytes(const QString& title, const QStringList& names, const QString& zone) {
    // Texts take four bytes per character code plus four for the closing zero. With title "t",
    // four one-letter names and zone "z" this part gives 8 + 4 + 8 + 4 = 24 and the names add 32,
    // making 56.
    qsizetype n = 8 + 4 + 4 * (title.size() + 1) + 4;
    for (const QString& v : names) n += 4 * (v.toUtf8().size() + 1);
    // Continues the example: 56 + 4 + 8 for the zone name, 20 for five integers, 12 for three more
    // and 16 for the formats make 116 bytes, where the data begins.
    return n + 4 + 4 * (zone.toUtf8().size() + 1) + 4 * 5 + 4 + 4 + 4 + 4 * names.size();
}

struct Tecplot : ::testing::Test {
    // Declared before file, whose initial value is built from it; members are initialised in the
    // order of declaration.
    QTemporaryDir dir;
    QString file = dir.filePath("f.plt");
    const QStringList names{"x", "y", "U", "V"};
};

TEST_F(Tecplot, LayoutAndRoundTrip) {
    writePlt(file, field(), "Fluxa - 2D PIV", names, "zone");
    const QByteArray b = readAll(file);
    EXPECT_EQ(b.left(8), "#!TDV71 ");
    EXPECT_EQ(int32At(b, 8), 1);
    // The title as 14 character codes and a 0.
    EXPECT_EQ(int32At(b, 12), 'F');
    EXPECT_EQ(int32At(b, 12 + 4 * 13), 'V');
    EXPECT_EQ(int32At(b, 12 + 4 * 14), 0);
    const qsizetype header = headerBytes("Fluxa - 2D PIV", names, "zone");
    // 2 x 3 points with four variables are 24 values of four bytes, although the arrays passed in
    // hold doubles. The test stops here on a mismatch, because the offsets below count from
    // header.
    ASSERT_EQ(b.size(), header + 24 * 4);
    // Counted back from the data: four formats, three single integers, then the three sizes. That
    // is header - 40.
    const qsizetype sizes = header - 4 * 4 - 4 - 4 - 4 - 4 * 3;
    EXPECT_EQ(int32At(b, sizes), 3);     // I = W
    EXPECT_EQ(int32At(b, sizes + 4), 2); // J = H
    EXPECT_EQ(int32At(b, sizes + 8), 1); // K
    // One format per variable, in the last 16 bytes before the data. 1 stands for 4-byte reals and
    // 2 for 8-byte ones, as the double precision test shows.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(int32At(b, header - 16 + 4 * k), 1);
    // Point order: x, y, U, V at row 0, column 0, then at row 0, column 1.
    EXPECT_FLOAT_EQ(float32At(b, header), 0.1f);
    // One point takes 16 bytes, so V, the fourth variable, lies 12 bytes in and x of the next
    // point 16 bytes in.
    EXPECT_FLOAT_EQ(float32At(b, header + 12), 3000.1f);
    EXPECT_FLOAT_EQ(float32At(b, header + 16), 1.1f);

    const PltField back = readPlt(file);
    EXPECT_EQ(back.varNames, names);
    EXPECT_EQ(back.data.dtype(), NdArray::DType::Float32);
    EXPECT_EQ(back.data.shape(), (std::vector<std::int64_t>{2, 3, 4}));
    const auto mat = field();
    // The variable is the last axis of the array read back, so variable k of point p is at p * 4 +
    // k. Both sides are narrowed to float, since the file kept no more than that.
    for (std::size_t p = 0; p < 6; ++p)
        for (std::size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(float(back.data.at(p * 4 + k)), float(mat[k].at(p)));
}

TEST_F(Tecplot, NonAsciiNamesComeBack) {
    const QStringList accented{"\u00e9x", "y", "U", "V"};
    writePlt(file, field(), "t", accented, "z\u00fcne");
    const QByteArray b = readAll(file);
    // The first name starts at byte 24: 12 bytes in front of the title, 8 for "t" and its zero, 4
    // for the variable count. 0xC3 is the first of the letter's two UTF-8 bytes.
    EXPECT_EQ(int32At(b, 12 + 8 + 4), 0xC3); // first name: two codes for the accented letter
    EXPECT_EQ(readPlt(file).varNames, accented);
}

TEST_F(Tecplot, DoublePrecisionData) {
    writePlt(file, field(), "t", names, "z");
    QByteArray b = readAll(file);
    const qsizetype header = headerBytes("t", names, "z");
    // writePlt gives 4-byte reals, so a double precision file is made by hand: the header is kept,
    // its formats are set to 2 and each value is widened to eight bytes.
    QByteArray out = b.left(header);
    for (int k = 0; k < 4; ++k) {
        const std::int32_t two = 2;
        std::memcpy(out.data() + header - 16 + 4 * k, &two, 4);
    }
    for (qsizetype p = header; p < b.size(); p += 4) {
        const double d = float32At(b, p);
        out.append(reinterpret_cast<const char*>(&d), 8);
    }
    writeAll(file, out);
    const PltField back = readPlt(file);
    EXPECT_EQ(back.data.dtype(), NdArray::DType::Float64);
    EXPECT_FLOAT_EQ(float(back.data.at(4)), 0.1f + 1); // x at row 0, column 1
}

TEST_F(Tecplot, BadArguments) {
    EXPECT_THROW(writePlt(file, {}, "t", {}, "z"), std::invalid_argument);
    EXPECT_THROW(writePlt(file, field(), "t", {"x"}, "z"), std::invalid_argument);
    auto mixed = field();
    // Also six elements, so a check on the number of elements alone would let the wrong shape
    // through.
    mixed[2] = NdArray(NdArray::DType::Float64, {3, 2});
    EXPECT_THROW(writePlt(file, mixed, "t", names, "z"), std::invalid_argument);
    EXPECT_THROW(readPlt(dir.filePath("missing.plt")), std::runtime_error);
}

// Damaged files: truncated, flipped, markers, sizes and formats.
TEST_F(Tecplot, DamagedFilesTable) {
    writePlt(file, field(), "t", names, "z");
    const QByteArray good = readAll(file);
    const qsizetype header = headerBytes("t", names, "z");
    const qsizetype sizes = header - 4 * 4 - 4 - 4 - 4 - 4 * 3;
    // Patches a copy, so good stays intact for the next case.
    auto withInt = [&](qsizetype at, std::int32_t v) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    QByteArray longString;
    // The length is given because the text contains zero bytes. Each group is one character code
    // for A and no zero code follows, so a reader looking for the end of the title runs out of
    // file.
    for (int k = 0; k < 5000; ++k) longString += QByteArray::fromRawData("A\0\0\0", 4);
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    // The title "t" ends at byte 20, which is where the variable count stands. 0x01000000 is the
    // integer 1 with its bytes reversed. "mixed formats" changes the third of the four formats and
    // leaves the others at 1.
    std::vector<Case> cases{
        {"empty", QByteArray()},
        {"wrong magic", QByteArray("#!TDV72 ") + good.mid(8)},
        {"wrong byte order", withInt(8, 0x01000000)},
        {"huge variable count", withInt(20, 0x7fffffff)},
        {"negative variable count", withInt(20, -3)},
        {"unterminated title", good.left(12) + longString},
        {"character code above 255", withInt(12, 0x1234)},
        {"huge size claim", withInt(sizes, 1 << 30)},
        {"sizes whose product wraps to zero", [&] {
             // 2^30 * 2^30 points * 4 variables * 4 bytes is 2^64, which wraps to 0 in 64 bits.
             // Compared with the file's length after that, the claim would seem to fit.
             QByteArray b = withInt(sizes, 1 << 30);
             const std::int32_t h = 1 << 30;
             std::memcpy(b.data() + sizes + 4, &h, 4);
             return b;
         }()},
        {"K not 1", withInt(sizes + 8, 2)},
        {"end-of-header marker", withInt(sizes + 12, 0)},
        {"mixed formats", withInt(header - 8, 2)},
        {"unknown format", withInt(header - 16, 3)},
    };
    // Cuts inside the magic, the first integer, the names, the last format and the data, and one
    // just before the final byte.
    for (qsizetype n : {qsizetype(4), qsizetype(9), qsizetype(30), header - 2, header + 10, good.size() - 1})
        cases.push_back({"truncated", good.left(n)});
    for (const Case& c : cases) {
        writeAll(file, c.bytes);
        EXPECT_THROW(readPlt(file), std::runtime_error) << c.label << " (" << c.bytes.size() << " bytes)";
    }
    // A flipped byte need not make the file invalid: the one at header + 40 only alters a data
    // value. So the reader may refuse or succeed, but may not return more than the 24 values
    // present.
    for (qsizetype at : {qsizetype(3), qsizetype(25), header - 30, header + 40}) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0xA5);
        writeAll(file, flipped);
        try {
            const PltField f = readPlt(file);
            EXPECT_LE(f.data.size(), 24u) << "flipped at " << at;
        } catch (const std::runtime_error&) {
        }
    }
}

// Layouts the writer never makes: each refused with the byte it lies at.
TEST_F(Tecplot, RefusedLayoutsNameTheirByte) {
    writePlt(file, field(), "t", names, "z");
    const QByteArray good = readAll(file);
    const qsizetype header = headerBytes("t", names, "z");
    // Eight bytes before the sizes, at the first of the zone's five integers. With these names
    // header is 116, so this is byte 68, K is byte 84 and repeated is byte 96.
    const qsizetype zoneFormat = header - 4 * 4 - 4 - 4 - 4 - 4 * 3 - 8;
    const qsizetype repeated = header - 4 * 4 - 4;
    auto withInt = [&](qsizetype at, std::int32_t v) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const struct {
        const char* label;
        QByteArray bytes;
        qsizetype at;
    } cases[] = {
        {"block order", withInt(zoneFormat, 2), zoneFormat},
        {"shared variables", withInt(repeated, 1), repeated},
        {"bytes after the data", good + QByteArray(4, '\0'), good.size()},
        {"K not 1", withInt(zoneFormat + 16, 2), zoneFormat + 16},
    };
    for (const auto& c : cases) {
        writeAll(file, c.bytes);
        try {
            readPlt(file);
            // Reached only when readPlt accepted the layout.
            ADD_FAILURE() << c.label << ": read";
        } catch (const std::runtime_error& e) {
            // The position must be that of the offending integer itself; for surplus data it is
            // the first byte past the expected end.
            EXPECT_TRUE(std::string(e.what()).find(QStringLiteral("(at byte %1)").arg(c.at).toStdString()) !=
                        std::string::npos)
                << c.label << ": " << e.what();
        }
    }
}

// ---------------------------------------------------------------- readers

struct CalFile : ::testing::Test {
    QTemporaryDir dir;
    QString write(const QByteArray& text) {
        // Each call overwrites the same file, so a test can hold only one calibration text at a
        // time.
        const QString path = dir.filePath("c.cal");
        writeAll(path, text);
        return path;
    }
    static std::string nestedWhat(const std::exception& e) {
        try {
            // Throws the inner exception if e carries one and does nothing otherwise, so an empty
            // result means that there is no cause.
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            return inner.what();
        }
        return {};
    }
    // The message of readCalFile's failure, with whether it carries a cause.
    std::pair<std::string, bool> failure(const QByteArray& text) {
        const QString path = write(text);
        try {
            readCalFile(path);
        } catch (const std::exception& e) {
            std::string what = e.what();
            const std::string p = path.toStdString();
            // The temporary folder has another name in each run; putting FILE in its place lets
            // the tables hold fixed messages.
            if (auto at = what.find(p); at != std::string::npos) what.replace(at, p.size(), "FILE");
            return {what, !nestedWhat(e).empty()};
        }
        // Returned as a message, so that a file read by mistake shows up as a readable mismatch.
        return {"no failure", false};
    }
};

TEST_F(CalFile, Example) {
    // Text after the tag and after a comma is ignored, and lines starting with % are skipped. The
    // first number is the model, the second says how many constants follow.
    const CalConstants c = readCalFile(write("%SP00015 calibration\n%comment\n10, model\n3\n1.5\n2e-3, x\n-7\n"));
    EXPECT_EQ(c.model, 10);
    EXPECT_EQ(c.n, 3);
    EXPECT_EQ(c.constants, (std::vector<double>{1.5, 0.002, -7.0}));
    // Windows line ends are accepted, and a negative count gives no constants.
    EXPECT_TRUE(readCalFile(write("%SP00015\r\n1\r\n-2\r\n")).constants.empty());
}

TEST_F(CalFile, Failures) {
    struct Case {
        const char* label;
        QByteArray text;
        const char* message;
        bool nested;
    };
    const Case cases[] = {
        {"wrong tag", "%SP00016\n10\n0\n", "Wrong tag in file: FILE", false},
        {"word for a number", "%SP00015\nten\n0\n", "Error reading line:2 of file: FILE", true},
        {"ends early", "%SP00015\n1\n3\n1.0\n2.0\n", "Error reading array in line:6 of file: FILE", true},
        {"comment then end", "%SP00015\n1\n3\n1.0\n%c\n%c\n", "Error reading array in line:5 of file: FILE", true},
        {"comments counted", "%SP00015\n1\n3\n1.0\n%c\n%c\nx\n", "Error reading line:5 of file: FILE", true},
        {"blank line", "%SP00015\n1\n\n", "Error reading line:3 of file: FILE", true},
        {"real for a count", "%SP00015\n1\n2.5\n", "Error reading line:3 of file: FILE", true},
        {"bad text on the tag line", "%SP\xff\xfe\n1\n0\n", "Error reading line:1 of file: FILE", true},
        {"bad text later", "%SP00015\n1\n1\n\xff\n", "Error reading line:4 of file: FILE", true},
        {"empty file", "", "Wrong tag in file: FILE", false},
    };
    for (const Case& c : cases) {
        const auto [what, nested] = failure(c.text);
        EXPECT_EQ(what, c.message) << c.label;
        EXPECT_EQ(nested, c.nested) << c.label;
    }
    try {
        readCalFile(dir.filePath("none.cal"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        // This check does not go through failure(), so the message holds the real path.
        EXPECT_EQ(std::string(e.what()), "Error opening the calibration constants file: " + dir.filePath("none.cal").toStdString());
    }
}

TEST(ReadNumCfg, SeparatorCommentAndConversions) {
    QBuffer b;
    b.setData("# note\n  +12 ; count\n1_000\n 0.5e1 \n");
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // The count starts at 4 and goes up by one for each line used, the comment included, so it is
    // 6 after the value. The next calls go on from where the buffer stands.
    const auto [ind, v] = readNumCfg(b, 4, cfgToInt, ";", "#");
    EXPECT_EQ(ind, 6);
    EXPECT_EQ(v, 12);
    // An underscore between digits is allowed, so 1_000 reads as 1000; a leading one, as in "_1",
    // is refused below.
    EXPECT_EQ(readNumCfg(b, ind, cfgToInt).second, 1000);
    EXPECT_EQ(readNumCfg(b, ind, cfgToReal).second, 5.0);
    // The end of the input has its own exception type, distinct from the invalid_argument given
    // for text that is no number.
    EXPECT_THROW(readNumCfg(b, ind, cfgToReal), std::out_of_range);
    // An integer must be written as one: "1e3" is refused though its value is whole, and
    // 99999999999 is beyond the 32-bit range.
    for (const char* bad : {"", "1.5", "1e3", "_1", "12a", "99999999999"}) EXPECT_THROW(cfgToInt(bad), std::invalid_argument) << bad;
    for (const char* bad : {"", "1,5", "x", "nan", "inf", "-inf", "NaN", "Infinity"})
        EXPECT_THROW(cfgToReal(bad), std::invalid_argument) << bad;
}

TEST_F(CalFile, NonFiniteConstantIsRefusedWithItsLine) {
    const auto [what, nested] = failure("%SP00015\n1\n2\n1.5\nnan, x\n");
    EXPECT_EQ(what, "Error reading line:5 of file: FILE");
    EXPECT_TRUE(nested);
}

} // namespace
