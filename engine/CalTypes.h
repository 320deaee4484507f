#pragma once
// Vocabulary of the target calibration: flags, the image point, the error
// kinds, the calibration type word, the import of calibration-constant files
// and the progress callback of a fit. Pure C++, no Qt.

#include "engine/Fluxa_lib.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Fluxa_lib {

namespace CalFlags {
// Fields of the calibration type word (TipoCal).
inline constexpr int MASK = 15;
inline constexpr int SHIFT = 0;     // procedure
inline constexpr int SHIFT_CYL = 4; // set of cylinder parameters to optimise
inline constexpr int SHIFT_PH = 8;  // pinhole parameter (reserved)
inline constexpr int SHIFT_PAR = 12;
// Procedures.
inline constexpr int NORMALE = 0;   // parallel planes at known z
inline constexpr int PER_PIANI = 1; // plane poses unknown
inline constexpr int SOLOPIANO = 2; // cameras known, plane equation fitted
inline constexpr int CYL = 3;       // through a cylinder wall
inline constexpr int SELFCAL = 10;  // self-calibration (defined, never set up)
// Optimisation flags.
inline constexpr int Flag_PINHOLE = 1 << SHIFT_PAR;
inline constexpr int Flag_PIANI = 2 << SHIFT_PAR;
inline constexpr int Flag_LIN_VI = 4 << SHIFT_PAR;
// Point states (Cal::vect.flag).
inline constexpr int P_NOT_FOUND = 0;
inline constexpr int P_FOUND = 1;
inline constexpr int P_REMOVED = 4;
inline constexpr int P_REMOVED_BULK = 8;
// Plane state bits (Cal::vect.flagPlane); 0 means the plane's spots are found.
inline constexpr int PLANE_NOT_FOUND = 1;
inline constexpr int PLANE_ORIGIN_NOT_FOUND = 2;
inline constexpr int PLANE_NOT_INIT_TROVA_PUNTO = 4;
} // namespace CalFlags

// A point of a cropped target image, in pixels: x the column, y the row, pixel
// (row r, column c) covering [c, c+1) x [r, r+1).
struct Punto {
    double x = 0;
    double y = 0;
};

// A calibration call refused for its arguments or its input: no spot near a
// picked point, points that do not span a grid, values out of range. Engine
// runtime failures (a plane not found, a failed fit) are plain EngineError.
class CalValueError : public EngineError {
public:
    CalValueError(const std::string& function, const std::string& reason);
};

// The calibration type word: procedure (bits 0-3), cylinder set (4-7), pinhole
// parameter (8-11) and the pinhole, plane and line-of-sight flags (12, 13, 14).
struct TipoCalFields {
    int type = 0;
    int F_Ph = 0; // 0 or Flag_PINHOLE
    int F_Pl = 0; // 0 or Flag_PIANI
    int F_Sa = 0; // 0 or Flag_LIN_VI
    int P_Cyl = 0;
    int P_Ph = 0;
};

// Packs the word. The fields must fit their bits (0..15) and the flags be 0 or 1;
// otherwise CalValueError names the field, so one bad value never spills into another.
int toTipoCal(int type, int F_Ph, int F_Pl, int F_Sa, int P_Cyl, int P_Ph);
// Unpacks it; the flags come back as their bit values. CalValueError for a
// negative word or bits above the line-of-sight flag.
TipoCalFields fromTipoCal(int word);

// Imports a calibration-constant file into one camera's constant row. count:
// the number of constants to read (absent: the file's own); expectedModel: the
// model code the row is for (0: no check). The file's model family must equal
// the expected one, except that a pinhole file fills a pinhole + cylinder row
// (positions 0-16 and 26-27). The row grows when shorter than the values it
// receives. Throws EngineError with the messages of the calibration tool;
// values read before a failure stay in the row.
void readCalFile(const std::string& path, std::vector<double>& row, std::optional<int> count = std::nullopt,
                 int expectedModel = 0);

// The number of a camera in the names and texts of its files: |camera id|
// (the id -1 of one camera without a name pattern is camera 1).
long long calCameraNumber(int camId);

// The calibration-constant file of a camera: folder + root + its number +
// ".cal". The one name the writer and every reader use.
std::string calFileName(const std::string& folder, const std::string& root, int camId);

// Progress of a fit. funOutCalib(flag, text): flag 0 starts a new block of
// text, 1 continues it; returning -1 asks the fit to stop.
class PyFunOutCalib {
public:
    virtual ~PyFunOutCalib() = default;
    virtual int funOutCalib(int flag, const std::string& text) = 0;
};

// Callable handle given to Cal::calibrate. Empty: never stops, reports nothing.
class FunOutCalibHandle {
public:
    using Function = std::function<int(int, const std::string&)>;
    FunOutCalibHandle() = default;
    explicit FunOutCalibHandle(Function f) : m_fun(std::move(f)) {}
    int operator()(int flag, const std::string& text) const { return m_fun ? m_fun(flag, text) : 0; }
    explicit operator bool() const { return static_cast<bool>(m_fun); }

private:
    Function m_fun;
};

// The handle for a callback object; the object must outlive the handle's use.
FunOutCalibHandle getPyFunCalib(PyFunOutCalib& object);

} // namespace Fluxa_lib
