/*
 * Declares four records derived from TABpar whose fields are reached through typed handles. Each
 * nested F ties a C++ name to a text key and a value type, and the constructor passes the same
 * handles to addField, so the handle list and the constructor have to be changed together. Each
 * record fills its own Process and Step from the ProcStep it is given. The plane limit leaves
 * little room: 1e6 to the 25th power is 1e150 and its square 1e300, below the double maximum of
 * about 1.8e308, whereas degree 26 would give 1e312.
 */
#pragma once
// Records of a calibration step: the calibration-file list (CALpar) and the
// three tabs of the interactive calibration tool (Mivra).

#include "core/TabTools.h"

// The constructor sets ncam and FlagCam from a single test for stereo PIV, so the two defaults
// agree; code that changes one later has to keep the other in step.
class CALpar : public TABpar {
    FLUXA_RECORD(CALpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        // A handle of type Value ties the field to no single C++ type; the constructor compares
        // ps.Process through toCode() and then stores it as it came.
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<bool> FlagMivra{"FlagMivra"};
        static constexpr RecordField<int> ncam{"ncam"};
        static constexpr RecordField<bool> FlagCam{"FlagCam"};
        static constexpr RecordField<Value::List> calList{"calList"};
        static constexpr RecordField<Value::List> calEx{"calEx"};
        // Is -1 after construction, which is no position in a list, so it has to be tested before
        // it is used as an index.
        static constexpr RecordField<int> row{"row"};
    };
    // The default argument makes the record default constructible, with a value-initialised
    // ProcStep; explicit keeps a ProcStep from turning into a record unasked.
    explicit CALpar(ProcStep ps = {});
};

// The largest magnitude of a target plane's parameter (z, x and y in mm,
// the angles in degrees). The fits run in double precision (16 digits) on
// positions the tool keeps to 0.001 mm: within 1e6 mm they take 9 digits,
// and the fits' powers of z (the polynomial's z^k, squared in its column
// norms) stay finite up to a degree of 25 along z. A larger value, however
// finite, leaves a camera constant that is not.
inline constexpr double kMaxPlaneParameter = 1e6;

// Seven of these fields are also named in the constructor's appendUnchecked call. They are passed
// there as plain text, so the compiler does not notice a key that is renamed only here.
class INPpar_Mivra : public TABpar {
    FLUXA_RECORD(INPpar_Mivra)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<QString> path{"path"};
        // An int that starts at 1, not a bool, so a test for true or false may lose a distinction;
        // the same goes for OptionValidPathOut and OptionValidRootOut.
        static constexpr RecordField<int> OptionValidPath{"OptionValidPath"};
        static constexpr RecordField<QString> ext{"ext"};
        static constexpr RecordField<bool> FlagCam{"FlagCam"};
        static constexpr RecordField<Value::List> cams{"cams"};
        static constexpr RecordField<Value::List> filenames{"filenames"};
        static constexpr RecordField<Value::List> FlagImages{"FlagImages"};
        static constexpr RecordField<Value::List> plapar{"plapar"};
        // The type is left open, unlike that of the QString fields: it starts as a default-built
        // Value, so a reader has to check what it holds.
        static constexpr RecordField<Value> imageFile{"imageFile"};
        static constexpr RecordField<int> x{"x"};
        static constexpr RecordField<int> y{"y"};
        static constexpr RecordField<int> w{"w"};
        static constexpr RecordField<int> h{"h"};
        // W and H are fields of their own beside w and h, and only the case of the key tells them
        // apart. All four start at 1, not 0.
        static constexpr RecordField<int> W{"W"};
        static constexpr RecordField<int> H{"H"};
        static constexpr RecordField<int> row{"row"};
        static constexpr RecordField<int> col{"col"};
        static constexpr RecordField<Value::List> rows{"rows"};
        static constexpr RecordField<Value::List> cols{"cols"};
        static constexpr RecordField<Value::List> imList{"imList"};
        static constexpr RecordField<Value::List> imEx{"imEx"};
        static constexpr RecordField<bool> FlagOptPlane{"FlagOptPlane"};
        // PROpar_Mivra has a field with the same key but another default: 1 here, 0 there. Setting
        // one does not set the other.
        static constexpr RecordField<int> CalibProcType{"CalibProcType"};
        // Starts as true, in line with path and path_out, which both start as "./".
        static constexpr RecordField<bool> FlagSame_as_input{"FlagSame_as_input"};
        static constexpr RecordField<QString> path_out{"path_out"};
        static constexpr RecordField<int> OptionValidPathOut{"OptionValidPathOut"};
        static constexpr RecordField<QString> root_out{"root_out"};
        static constexpr RecordField<int> OptionValidRootOut{"OptionValidRootOut"};
        static constexpr RecordField<QString> errorMessage{"errorMessage"};
        static constexpr RecordField<bool> FlagReadCalib{"FlagReadCalib"};
        static constexpr RecordField<Value::List> pathCompleter{"pathCompleter"};
    };
    explicit INPpar_Mivra(ProcStep ps = {});
};

// Apart from Process and Step, the fields declared here are plain int or double numbers, switches
// included.
class PROpar_Mivra : public TABpar {
    FLUXA_RECORD(PROpar_Mivra)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<int> DotColor{"DotColor"};
        static constexpr RecordField<int> DotTypeSearch{"DotTypeSearch"};
        static constexpr RecordField<double> DotThresh{"DotThresh"};
        static constexpr RecordField<double> DotDiam{"DotDiam"};
        static constexpr RecordField<int> TargetType{"TargetType"};
        static constexpr RecordField<double> DotDx{"DotDx"};
        static constexpr RecordField<double> DotDy{"DotDy"};
        static constexpr RecordField<double> OriginXShift{"OriginXShift"};
        static constexpr RecordField<double> OriginYShift{"OriginYShift"};
        static constexpr RecordField<double> OriginZShift{"OriginZShift"};
        static constexpr RecordField<int> CalibProcType{"CalibProcType"};
        // FlagPlane, FlagPinhole and FlagSaveLOS are int handles with defaults 0, 1 and 0, unlike
        // the bool FlagCam of the records above, so they need the int type when read or set
        // through a handle.
        static constexpr RecordField<int> FlagPlane{"FlagPlane"};
        static constexpr RecordField<int> FlagPinhole{"FlagPinhole"};
        static constexpr RecordField<int> CamMod{"CamMod"};
        // XDeg, YDeg and ZDeg are double although their defaults are the whole number 2, so the
        // type alone does not keep a fraction out.
        static constexpr RecordField<double> XDeg{"XDeg"};
        static constexpr RecordField<double> YDeg{"YDeg"};
        static constexpr RecordField<double> ZDeg{"ZDeg"};
        static constexpr RecordField<double> PixAR{"PixAR"};
        static constexpr RecordField<double> PixPitch{"PixPitch"};
        static constexpr RecordField<int> CorrMod{"CorrMod"};
        static constexpr RecordField<double> CylRad{"CylRad"};
        static constexpr RecordField<double> CylThick{"CylThick"};
        static constexpr RecordField<double> CylNRatio{"CylNRatio"};
        static constexpr RecordField<int> CorrMod_Cyl{"CorrMod_Cyl"};
        static constexpr RecordField<int> FlagSaveLOS{"FlagSaveLOS"};
    };
    explicit PROpar_Mivra(ProcStep ps = {});
};

class VISpar_Mivra : public TABpar {
    FLUXA_RECORD(VISpar_Mivra)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<QString> cfgName{"cfgName"};
        static constexpr RecordField<bool> FlagRunning{"FlagRunning"};
        static constexpr RecordField<int> nPlane{"nPlane"};
        static constexpr RecordField<int> plane{"plane"};
        static constexpr RecordField<int> nCam{"nCam"};
        static constexpr RecordField<int> cam{"cam"};
        static constexpr RecordField<double> defaultScaleFactor{"defaultScaleFactor"};
        // Starts equal to defaultScaleFactor, at 1.0, but is stored separately, so it can change
        // while the default stays available.
        static constexpr RecordField<double> scaleFactor{"scaleFactor"};
        // Starts as two zeros, so positions 0 and 1 can be read at once; splitterSizes starts
        // empty and has no position to read yet.
        static constexpr RecordField<Value::List> scrollBarValues{"scrollBarValues"};
        static constexpr RecordField<int> LLim{"LLim"};
        static constexpr RecordField<int> LMin{"LMin"};
        // Starts at 1 against 0 for LMin, so the difference of the two is 1 in a new record and
        // not zero.
        static constexpr RecordField<int> LMax{"LMax"};
        static constexpr RecordField<int> MaskType{"MaskType"};
        // Separate from the DotDiam of PROpar_Mivra despite the shared key: it starts at 0 here
        // and at 10 there.
        static constexpr RecordField<double> DotDiam{"DotDiam"};
        static constexpr RecordField<bool> FlagShowMask{"FlagShowMask"};
        static constexpr RecordField<bool> FlagPlotMask{"FlagPlotMask"};
        static constexpr RecordField<Value::List> orPosAndShift{"orPosAndShift"};
        static constexpr RecordField<Value::List> angAndMask{"angAndMask"};
        static constexpr RecordField<Value::List> spotDistAndRemoval{"spotDistAndRemoval"};
        static constexpr RecordField<Value::List> imList{"imList"};
        static constexpr RecordField<Value::List> imEx{"imEx"};
        static constexpr RecordField<Value::List> splitterSizes{"splitterSizes"};
        static constexpr RecordField<bool> FlagResetLevels{"FlagResetLevels"};
        static constexpr RecordField<bool> FlagResetZoom{"FlagResetZoom"};
        static constexpr RecordField<QString> errorMessage{"errorMessage"};
    };
    // Takes only Process and Step from ps; the other defaults written by the constructor are the
    // same for every process.
    explicit VISpar_Mivra(ProcStep ps = {});
};
