// The calibration type word and the import of calibration-constant files.

#include "engine/CalTypes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Fluxa_lib;

// Checks both directions with one table: the fields pack into the expected word, and unpacking
// that word must give the same fields back, so a shift changed on one side alone fails.
TEST(TipoCal, PacksAndUnpacksTheFields) {
    struct Case {
        int type, F_Ph, F_Pl, F_Sa, P_Cyl, P_Ph;
        int word;
    };
    // The words are spelled out as sums so that the layout is tested independently of the CalFlags
    // constants: type in bits 0 to 3, P_Cyl times 16, P_Ph times 256, then one bit each at 4096,
    // 8192 and 16384. The first row gives 3 + 80 + 4096 + 16384 = 20563.
    const Case cases[] = {
        {3, 1, 0, 1, 5, 0, 3 + 5 * 16 + 4096 + 16384},
        {0, 0, 1, 0, 0, 0, 8192},
        {2, 1, 1, 1, 15, 15, 2 + 15 * 16 + 15 * 256 + 4096 + 8192 + 16384},
        {10, 0, 0, 0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(toTipoCal(c.type, c.F_Ph, c.F_Pl, c.F_Sa, c.P_Cyl, c.P_Ph), c.word);
        const TipoCalFields f = fromTipoCal(c.word);
        EXPECT_EQ(f.type, c.type);
        // The two set numbers come back shifted down to 0..15, so the first row gives 5 and not
        // 80.
        EXPECT_EQ(f.P_Cyl, c.P_Cyl);
        EXPECT_EQ(f.P_Ph, c.P_Ph);
        // flags come back as their bits
        EXPECT_EQ(f.F_Ph, c.F_Ph * CalFlags::Flag_PINHOLE);
        EXPECT_EQ(f.F_Pl, c.F_Pl * CalFlags::Flag_PIANI);
        EXPECT_EQ(f.F_Sa, c.F_Sa * CalFlags::Flag_LIN_VI);
    }
}

// A field out of its bits never runs into the next one: the call is refused and names the field.
TEST(TipoCal, RefusesFieldsBeyondTheirBits) {
    struct Case {
        const char* field;
        int type, F_Ph, F_Pl, F_Sa, P_Cyl, P_Ph;
    };
    // Each row breaks a single field, just past its range or far from it: 16 needs a fifth bit,
    // and a flag takes 0 or 1, so even the bit value 4096 is refused.
    const Case cases[] = {
        {"type", 16, 0, 0, 0, 0, 0}, {"type", -1, 0, 0, 0, 0, 0}, {"F_Ph", 0, 2, 0, 0, 0, 0},
        {"F_Pl", 0, 0, -1, 0, 0, 0}, {"F_Sa", 0, 0, 0, 4096, 0, 0}, {"P_Cyl", 0, 0, 0, 0, 16, 0},
        {"P_Ph", 0, 0, 0, 0, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            toTipoCal(c.type, c.F_Ph, c.F_Pl, c.F_Sa, c.P_Cyl, c.P_Ph);
            ADD_FAILURE() << "accepted";
        } catch (const CalValueError& e) {
            // The spaces on both sides make the field name match as a whole word in the message.
            EXPECT_NE(e.reason().find(std::string(" ") + c.field + " "), std::string::npos) << e.reason();
        }
    }
    // A valid word lies in 0..32767; the largest has all 15 bits set, hence type 15.
    EXPECT_THROW(fromTipoCal(-1), CalValueError);
    EXPECT_THROW(fromTipoCal(1 << 15), CalValueError);
    EXPECT_EQ(fromTipoCal((1 << 15) - 1).type, 15);
}

namespace {

struct CalFileFixture : ::testing::Test {
    // The process id keeps test programs running at the same time from sharing a file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("fluxa_calimport_" + std::to_string(::getpid()) + ".cal")).string();
    // Removing a file that is already gone is no error, so a test may delete it itself.
    void TearDown() override { std::filesystem::remove(path); }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // read; binary mode keeps the line ends as written.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A file of the model code with n constants 1, 2, ... n.
    void writeModel(int code, int n, const std::string& tagLine = "%SP00015") {
        std::string t = tagLine + "\n% a comment\n" + std::to_string(code) + ", model\n" + std::to_string(n) + ", count\n";
        // Constant i is written as i.5, so index k of a row, counted from 0, should hold k + 1.5.
        for (int i = 1; i <= n; ++i) t += std::to_string(i) + ".5, constant\n";
        write(t);
    }
    // Gives the error text, or "accepted" when the read succeeds. The row is passed by reference
    // so that the caller can inspect what a failed read left in it.
    std::string failure(std::vector<double>& row, std::optional<int> count, int expected) {
        try {
            readCalFile(path, row, count, expected);
        } catch (const EngineError& e) {
            return e.reason();
        }
        return "accepted";
    }
};

} // namespace

TEST_F(CalFileFixture, ReadsTheConstantsOfTheSameFamily) {
    writeModel(12, 19, "%SP00015 calibration constants written elsewhere");
    std::vector<double> row(19, -1.0);
    readCalFile(path, row, 19, 14); // pinhole read for a pinhole of another correction
    for (int i = 0; i < 19; ++i) EXPECT_EQ(row[static_cast<size_t>(i)], i + 1.5);
    // without a count the file's own; without a model no check; a short row grows
    std::vector<double> empty;
    readCalFile(path, empty);
    EXPECT_EQ(empty.size(), 19u);
    // a given count rules over the file's count
    std::vector<double> few(30, -1.0);
    // Only indices 0 to 3 are written although the file holds 19 constants; the -1 at index 4
    // shows where reading stopped.
    readCalFile(path, few, 4, 10);
    EXPECT_EQ(few[3], 4.5);
    EXPECT_EQ(few[4], -1.0);
}

// The 19 pinhole constants are split over the 28 places: the first 17 go to indices 0 to 16, nine
// places stay untouched, and the last two go to 26 and 27.
TEST_F(CalFileFixture, APinholeFileFillsTheCylinderModelsCameraPart) {
    writeModel(12, 19);
    std::vector<double> row(28, -1.0);
    readCalFile(path, row, 28, 34);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(row[static_cast<size_t>(i)], i + 1.5);
    for (int i = 17; i < 26; ++i) EXPECT_EQ(row[static_cast<size_t>(i)], -1.0) << i; // the cylinder's own
    EXPECT_EQ(row[26], 18.5);
    EXPECT_EQ(row[27], 19.5);
}

TEST_F(CalFileFixture, RefusesOtherFamiliesAndBrokenFiles) {
    struct Case {
        const char* name;
        std::string text;
        int expected;
        std::string message;
    };
    auto model = [](int code, int n, const std::string& values) {
        return "%SP00015\n" + std::to_string(code) + "\n" + std::to_string(n) + "\n" + values;
    };
    const std::vector<Case> cases = {
        {"cylinder file for a pinhole", model(34, 2, "1\n2\n"), 10,
         "Wrong type of camera calibration model in file: FILE. Found pinhole + cylinder, expected pinhole camera model."},
        {"polynomial file for a rational", model(1, 2, "1\n2\n"), 2,
         "Wrong type of camera calibration model in file: FILE. Found polynomial, expected rational camera model."},
        {"unknown model in the file", model(20, 2, "1\n2\n"), 0, "Unknown camera model code 20 in file: FILE"},
        {"unknown model expected", model(10, 2, "1\n2\n"), 5, "Unknown camera model code 5 expected for file: FILE"},
        {"fewer constants than asked", model(10, 3, "1\n2\n3\n"), 10, "Error reading array in line:7 of file: FILE"},
        {"a blank line among the values", model(10, 3, "1\n\n3\n"), 10, "Error reading line:5 of file: FILE"},
        {"a real for the model", "%SP00015\n10.0\n3\n", 10, "Error reading line:2 of file: FILE"},
        {"wrong tag", "%SP00016\n10\n0\n", 10, "Wrong tag in file: FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        std::vector<double> row(5, 0.0);
        std::string expect = c.message;
        expect.replace(expect.find("FILE"), 4, path);
        EXPECT_EQ(failure(row, 5, c.expected), expect);
    }
    std::filesystem::remove(path);
    std::vector<double> row;
    EXPECT_EQ(failure(row, std::nullopt, 10), "Error opening the calibration constants file: " + path);
}

TEST_F(CalFileFixture, ValuesReadBeforeAFailureStay) {
    write("%SP00015\n10\n4\n1\n2\nthree\n4\n");
    std::vector<double> row(4, 0.0);
    EXPECT_EQ(failure(row, 4, 10), "Error reading line:6 of file: " + path);
    EXPECT_EQ(row, (std::vector<double>{1, 2, 0, 0}));
}

TEST(CalProgress, TheHandleCallsTheObject) {
    // Returns a different value for flag 1, so the test sees that the result passes back through
    // the handle as well as the arguments going in.
    struct Sink : PyFunOutCalib {
        std::string text;
        int funOutCalib(int flag, const std::string& s) override {
            text += std::to_string(flag) + s;
            return flag == 1 ? -1 : 0;
        }
    } sink;
    const FunOutCalibHandle h = getPyFunCalib(sink);
    EXPECT_EQ(h(0, "a"), 0);
    EXPECT_EQ(h(1, "b"), -1);
    // The text gathered in sink itself shows that the handle reached this object and not a copy.
    EXPECT_EQ(sink.text, "0a1b");
    // A handle made without an object can still be called and returns 0.
    EXPECT_EQ(FunOutCalibHandle()(0, "x"), 0);
}
