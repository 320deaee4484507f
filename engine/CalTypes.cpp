/*
 * Packs and unpacks the calibration type word, imports constant files into a camera's row, names
 * those files and wraps a progress callback object. Both directions of the word check their input
 * against limits derived from CalFlags. The import reads the model code and count through
 * CalConstReader, settles whether the model suits the row, and only then writes constants, so a
 * model mismatch leaves the row untouched.
 */
#include "engine/CalTypes.h"

#include "engine/CalConstReader.h"
#include "engine/CameraModel.h"

namespace Fluxa_lib {

CalValueError::CalValueError(const std::string& function, const std::string& reason)
    : EngineError("calibration", function, reason) {}

namespace {

constexpr int fieldMax = CalFlags::MASK;
// All bits up to the highest flag: (16384 << 1) - 1 = 32767.
constexpr int wordMax = (CalFlags::Flag_LIN_VI << 1) - 1;

void checkField(const char* name, int value, int max) {
    if (value < 0 || value > max)
        throw CalValueError("toTipoCal", std::string("The calibration type field ") + name + " must be 0 to " +
                                             std::to_string(max) + ", not " + std::to_string(value) + ".");
}

} // namespace

int toTipoCal(int type, int F_Ph, int F_Pl, int F_Sa, int P_Cyl, int P_Ph) {
    checkField("type", type, fieldMax);
    checkField("F_Ph", F_Ph, 1);
    checkField("F_Pl", F_Pl, 1);
    checkField("F_Sa", F_Sa, 1);
    checkField("P_Cyl", P_Cyl, fieldMax);
    checkField("P_Ph", P_Ph, fieldMax);
    // Addition works as a bitwise or because the checks above keep the fields from overlapping:
    // type 3, P_Cyl 2 and F_Ph 1 give 3 + 32 + 4096 = 4131.
    return (type << CalFlags::SHIFT) + (P_Cyl << CalFlags::SHIFT_CYL) + (P_Ph << CalFlags::SHIFT_PH) +
           F_Ph * CalFlags::Flag_PINHOLE + F_Pl * CalFlags::Flag_PIANI + F_Sa * CalFlags::Flag_LIN_VI;
}

TipoCalFields fromTipoCal(int word) {
    if (word < 0 || word > wordMax)
        throw CalValueError("fromTipoCal", "The calibration type word " + std::to_string(word) + " is not 0 to " +
                                               std::to_string(wordMax) + ".");
    TipoCalFields f;
    f.type = (word >> CalFlags::SHIFT) & CalFlags::MASK;
    f.P_Cyl = (word >> CalFlags::SHIFT_CYL) & CalFlags::MASK;
    f.P_Ph = (word >> CalFlags::SHIFT_PH) & CalFlags::MASK;
    // Stays in place as 0 or 4096, unlike the 0 or 1 that toTipoCal accepts, so the flags must be
    // reduced to 0 or 1 before packing again.
    f.F_Ph = word & CalFlags::Flag_PINHOLE;
    f.F_Pl = word & CalFlags::Flag_PIANI;
    f.F_Sa = word & CalFlags::Flag_LIN_VI;
    return f;
}

void readCalFile(const std::string& path, std::vector<double>& row, std::optional<int> count, int expectedModel) {
    const char* fn = "readCalFile";
    CalConstReader reader(path, fn);
    const int model = reader.readInt();
    // Read even when the caller gives its own count, because the constants start after it.
    const int fileCount = reader.readInt();
    const int famFile = cameraModelFamily(model);
    if (famFile == 0)
        throw EngineError(fn, "Unknown camera model code " + std::to_string(model) + " in file: " + path);
    // Without an expected model the two families stay equal, which selects the plain import below.
    int famExpected = famFile;
    if (expectedModel != 0) {
        famExpected = cameraModelFamily(expectedModel);
        if (famExpected == 0)
            throw EngineError(fn, "Unknown camera model code " + std::to_string(expectedModel) +
                                      " expected for file: " + path);
        if (famFile != famExpected && !(famFile == 10 && famExpected == 30))
            throw EngineError(fn, "Wrong type of camera calibration model in file: " + path + ". Found " +
                                      cameraModelFamilyName(model) + ", expected " +
                                      cameraModelFamilyName(expectedModel) + " camera model.");
    }
    auto put = [&row](size_t at, double v) {
        // Only grows the row: existing values beyond those imported survive, and gaps are filled
        // with 0.
        if (row.size() <= at) row.resize(at + 1, 0.0);
        row[at] = v;
    };
    if (famFile != famExpected) {
        // A pinhole file for the pinhole + cylinder model: the shared camera constants,
        // then the pixel aspect ratio and pitch after the cylinder's parameters.
        for (size_t i = 0; i < 17; ++i) put(i, reader.readReal());
        // The file's 18th and 19th constants go to 26 and 27; positions 17 to 25 keep what the row
        // held. The count plays no part in this branch.
        put(26, reader.readReal());
        put(27, reader.readReal());
        return;
    }
    const int n = count.value_or(fileCount);
    // Bounds how far a damaged count could grow the row. Zero is accepted and imports nothing.
    if (n < 0 || n > 100000)
        throw EngineError(fn, "Wrong number of constants (" + std::to_string(n) + ") for file: " + path);
    for (int i = 0; i < n; ++i) put(static_cast<size_t>(i), reader.readReal());
}

// Widened before negation, since the lowest int has no positive counterpart in int. Ids 3 and -3
// give the same number, hence the same file name.
long long calCameraNumber(int camId) { return camId < 0 ? -static_cast<long long>(camId) : camId; }

// No separator is inserted, so folder must end with its own: "data/", "cam" and -2 give
// "data/cam2.cal".
std::string calFileName(const std::string& folder, const std::string& root, int camId) {
    return folder + root + std::to_string(calCameraNumber(camId)) + ".cal";
}

FunOutCalibHandle getPyFunCalib(PyFunOutCalib& object) {
    // Holds a reference, so copies of the handle all call the same object.
    return FunOutCalibHandle([&object](int flag, const std::string& text) { return object.funOutCalib(flag, text); });
}

} // namespace Fluxa_lib
