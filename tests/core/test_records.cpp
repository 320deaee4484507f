/*
 * Pins the parameter records: which fields each class has, in which order, with which defaults,
 * and which of them are left out of comparison or copying. A table of RecordCase entries drives
 * three tests that run on every class: field layout, duplication and creation by class name. The
 * tests after it cover what the table cannot show, such as values that depend on the process and
 * step given to the constructor, nested records, class-wide switches and file names. Switches are
 * static and outlive a test, so a test that changes one sets it back before it ends. The last
 * group checks the variable names and labels of NamesPIV.
 */
#include "RecordCheck.h"

#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/ImageSet.h"
#include "core/LOGpar.h"
#include "core/NamesPIV.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/procTools.h"
#include "core/recordClasses.h"

#include <functional>

namespace {

// A list without elements, which the tables keep apart from the null Value() used for fields that
// hold nothing yet.
Value empty() { return Value(Value::List{}); }
Value texts(const QStringList& l) { return Value(l); }
// [[[], []]]: one camera with two empty frame lists.
Value oneCameraFrames() { return Value::listOf({Value::listOf({empty(), empty()})}); }
// One value per kind of image variable, keyed "img" and "dispMap". For example, perVariable(1, 0)
// gives 1 for img and 0 for dispMap.
Value perVariable(const Value& img, const Value& dispMap) { return Value(ValueMap{{"img", img}, {"dispMap", dispMap}}); }

// What one record class must look like when it is built without arguments. To cover another class,
// add an entry in recordCases; the three RecordTable tests then run on it.
struct RecordCase {
    // Becomes part of the test name, so it must be unique and hold only letters, digits and
    // underscores. That is why the nested classes use VISpar_OUT and not a name with a dot.
    const char* label;
    // Builds a fresh record on each call, so no test sees changes made by another. The result is
    // held as the base class but keeps its real type, which parClass and duplicate rely on.
    std::function<std::unique_ptr<TABpar>()> make;
    // The text stored in the record's "name" field. It can differ from the class: ImportPar calls
    // itself INPpar.
    const char* name;
    const char* surname;
    // The fields the class adds, in order. The same list is expected in "uiFields", so moving a
    // field in the class breaks two checks.
    QStringList own;
    // Expected starting values. Nested records such as importPar, imSet, Out and Pro are not
    // listed here; the tests further down look into them.
    ValueMap defaults;
    // Names expected after the four that every record leaves out of comparison. Some are not
    // fields at all but static switches, such as FlagAutoList and FlagAutoReshape.
    QStringList addedUnchecked;
    // Names expected after "tip" in the list of fields that a duplicate does not take over.
    QStringList addedUncopied;
};

// The order matters beyond the layout check: the PROpar entry cuts its group lists out of this one
// by position. A field added, removed or moved here shifts every later slice, so the numbers
// passed to mid() must change with it.
const QStringList kPROparOwn{
    "Process", "Step", "FlagCustom", "FlagFinIt_reset", "FlagInterp_reset", "FlagValidation_reset",
    "FlagWindowing_reset", "mode", "top", "prev_top", "custom_top_name", "Nit", "Vect", "VectFlag",
    "flag_rect_wind", "FlagBordo", "FlagDirectCorr", "NIterazioni", "IntIniz", "IntIniz_ind_list", "IntFin",
    "IntFin_ind_list", "FlagInt", "IntCorr", "IntVel", "FlagMedTest", "TypeMed", "KernMed", "SogliaMed",
    "ErroreMed", "JumpMed", "FlagSNTest", "SogliaSN", "FlagCPTest", "SogliaCP", "FlagNogTest", "SogliaMedia",
    "SogliaNumVet", "SogliaNoise", "SogliaStd", "FlagCorrezioneVel", "FlagSecMax", "FlagCorrHart", "vFlagCalcVel",
    "vFlagWindowing", "vSemiDimCalcVel", "vMaxDisp", "vDC", "FlagAdaptative", "NItAdaptative", "MinC", "MaxC",
    "LarMin", "LarMax", "FlagSommaProd", "row", "col", "FlagCalcVel", "FlagWindowing", "SemiDimCalcVel",
    "MaxDisp", "FlagDC_it", "base_fields", "IW_fields", "FinalIt_fields", "Int_fields", "Validation_fields",
    "Wind_fields"};

// Used twice in the VISpar entry, as the middle part of its field order and as the expected value
// of "graphics_fields", so the two cannot drift apart.
const QStringList kVISparGraphics{
    "type", "FlagMIN", "FlagTR", "LaserType", "Nit", "imListMin", "image_file_Min", "image_file_Disp",
    "result_file_Mean", "image_file_Current", "result_file_Current", "FlagShowIW", "FlagShowCR", "FlagSubMIN",
    "variable", "variableKey", "field_rep", "FlagYInvert", "FlagResetLevels", "FlagResetSizes", "setPage",
    "vcolorMap", "colorMap", "vvectorColor", "vectorColor", "vLim", "vmin_default", "vmax_default",
    "vmean_default", "vrange_default", "vmin", "vmax", "vmean", "vrange", "min", "max", "mean", "range", "unit",
    "size_default", "size", "xmin", "xmax", "ymin", "ymax", "nclev", "vecsize", "vecwid", "vecspac",
    "streamdens", "FlagContourf"};


std::vector<RecordCase> recordCases() {
    std::vector<RecordCase> cases;
    const QStringList INPparOwn{"Process", "Step", "FlagCam", "path", "OptionValidPath", "imSet", "frame_1",
                                "frame_2", "inp_ncam", "inp_cam", "ind_in", "npairs", "step", "FlagTR_Import",
                                "nExImTree", "exImTreeExp", "exImList", "exImEx", "FlagImport", "importPar", "ncam",
                                "imList", "imEx", "nimg", "selection", "FlagMIN", "FlagTR", "LaserType", "imListMin",
                                "FlagCAL", "calList", "calEx", "pathCompleter"};
    // Built without a process or step, so one camera is expected and each image list has the shape
    // [[[], []]]. CamerasAndFlagsFollowProcessAndStep checks how the lists grow for other
    // processes.
    cases.push_back(
        {"INPpar",
         [] { return std::make_unique<INPpar>(); },
         "INPpar",
         "Input",
         INPparOwn,
         {{"Process", Value()}, {"Step", Value()}, {"FlagCam", false}, {"path", "./"}, {"OptionValidPath", 1},
          {"frame_1", Value::listOf({-1})}, {"frame_2", Value::listOf({-1})}, {"inp_ncam", 1}, {"inp_cam", 1},
          {"ind_in", -1}, {"npairs", 0}, {"step", 1}, {"FlagTR_Import", false}, {"nExImTree", 3},
          {"exImTreeExp", Value::listOf({false, false, false})}, {"exImList", oneCameraFrames()},
          {"exImEx", oneCameraFrames()}, {"FlagImport", false}, {"ncam", 1}, {"imList", oneCameraFrames()},
          {"imEx", oneCameraFrames()}, {"nimg", 0}, {"selection", Value::listOf({0, 0, 0})}, {"FlagMIN", false},
          {"FlagTR", false}, {"LaserType", 0}, {"imListMin", oneCameraFrames()}, {"FlagCAL", false},
          {"calList", empty()}, {"calEx", empty()}, {"pathCompleter", empty()}, {"OptionDone", 1}},
         {"FlagCam", "OptionValidPath", "FlagAutoList", "FlagAutoFrame", "FlagExample", "inp_cam", "nExImTree",
          "exImTreeExp", "FlagImport", "importPar", "selection", "FlagDone", "pathCompleter"},
         {}});
    // These are the values of an ImportPar built on its own: ind_in 0, step 0 and FlagImport true.
    // The one held by an INPpar starts with -1, 1 and false instead, see
    // SnapshotStartsAsTheRecordsOwnSettings. OptionDone is listed among its own fields, which puts
    // it right after FlagImport.
    cases.push_back({"ImportPar",
                     [] { return std::make_unique<ImportPar>(); },
                     "INPpar",
                     "Input",
                     {"frame_1", "frame_2", "inp_ncam", "inp_cam", "ind_in", "npairs", "step", "FlagTR_Import",
                      "FlagImport", "OptionDone"},
                     {{"frame_1", Value::listOf({-1})}, {"frame_2", Value::listOf({-1})}, {"inp_ncam", 1},
                      {"inp_cam", 1}, {"ind_in", 0}, {"npairs", 0}, {"step", 0}, {"FlagTR_Import", false},
                      {"FlagImport", true}, {"OptionDone", 1}},
                     {},
                     {}});
    // OptionDone starts at 0 here, whereas most of the other records start at 1. FlagProc,
    // FlagCalib and FlagDISP are those of a record without process and step;
    // FlagsFollowProcessAndStep covers the rest.
    cases.push_back(
        {"OUTpar",
         [] { return std::make_unique<OUTpar>(); },
         "OUTpar",
         "Output",
         {"Process", "Step", "FlagProc", "FlagCalib", "FlagSave", "root", "OptionValidRoot", "outType",
          "FlagSame_as_input", "path", "inputPath", "OptionValidPath", "FlagSubfold", "subfold", "userSubfold",
          "OptionValidSubFold", "imageFile", "imageFileMin", "OptionValidMin", "x", "y", "w", "h", "W", "H",
          "aimop", "bimop", "vecop", "xres", "pixAR", "dt", "unit", "res", "def_reg", "x_min", "x_max", "y_min",
          "y_max", "FlagWarnCR", "warnCR", "zconst", "xterm", "yterm", "FlagDISP"},
         {{"Process", Value()},  {"FlagProc", true},         {"FlagCalib", true},
          {"FlagSave", true},    {"root", "out"},            {"OptionValidRoot", 1},
          {"outType", 0},        {"FlagSame_as_input", true}, {"path", "./"},
          {"inputPath", "./"},   {"OptionValidPath", 1},     {"FlagSubfold", true},
          {"subfold", "out_Fluxa/"}, {"userSubfold", "out_Fluxa/"}, {"OptionValidSubFold", 1},
          {"imageFile", Value()}, {"imageFileMin", Value()}, {"OptionValidMin", 1},
          {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}, {"W", 1}, {"H", 1},
          {"aimop", Value::listOf({0})}, {"bimop", Value::listOf({0})}, {"vecop", Value::listOf({0})},
          {"xres", 1.0}, {"pixAR", 1.0}, {"dt", 1000.0}, {"unit", false}, {"res", 0.0},
          {"def_reg", Value::listOf({-20.0, 20.0, -20.0, 20.0})},
          {"x_min", -50.0}, {"x_max", 50.0}, {"y_min", -50.0}, {"y_max", 50.0},
          {"FlagWarnCR", false}, {"warnCR", ""}, {"zconst", 0.0}, {"xterm", 0.0}, {"yterm", 0.0},
          {"FlagDISP", false}, {"OptionDone", 0}, {"warningMessage", ""}},
         {"FlagAutoReshape", "OptionValidPath", "OptionValidSubFold", "OptionValidRoot"},
         {}});
    // The text field has no entry among the defaults because it starts with the long welcome
    // message, which HeaderAndWelcomeText compares.
    cases.push_back({"LOGpar",
                     [] { return std::make_unique<LOGpar>(); },
                     "LOGpar",
                     "Log",
                     {"Process", "Step", "text", "progress", "nimg"},
                     {{"progress", 0}, {"nimg", 0}, {"OptionDone", 1}},
                     {},
                     {}});
    // The group lists at the end are consecutive slices of kPROparOwn: mid(0, 11), mid(11, 5),
    // mid(16, 2), mid(18, 7), mid(25, 18) and mid(43, 12). Each starts where the one before ends,
    // so together they cover positions 0 to 54. The fields from row to FlagDC_it, at 55 to 61,
    // belong to no group and are left out of comparison. Each inner list of Vect and each of the
    // lists from vFlagCalcVel to vDC has three entries, equal to the default Nit.
    cases.push_back(
        {"PROpar",
         [] { return std::make_unique<PROpar>(); },
         "PROpar",
         "Process",
         kPROparOwn,
         {{"FlagCustom", false}, {"FlagFinIt_reset", false}, {"FlagInterp_reset", false},
          {"FlagValidation_reset", false}, {"FlagWindowing_reset", false}, {"mode", 0}, {"top", 3},
          {"prev_top", 3}, {"custom_top_name", ""}, {"Nit", 3},
          {"Vect", Value::listOf({Value::listOf({128, 64, 32}), Value::listOf({64, 16, 8}),
                                  Value::listOf({128, 64, 32}), Value::listOf({64, 16, 8})})},
          {"VectFlag", Value::listOf({true, true, true, true})}, {"flag_rect_wind", false}, {"FlagBordo", 1},
          {"FlagDirectCorr", 1}, {"NIterazioni", 2}, {"IntIniz", 53}, {"IntIniz_ind_list", Value::listOf({3, 1, 2})},
          {"IntFin", 53}, {"IntFin_ind_list", Value::listOf({3, 1, 2})}, {"FlagInt", 0}, {"IntCorr", 0},
          {"IntVel", 52}, {"FlagMedTest", 1}, {"TypeMed", 1}, {"KernMed", 1}, {"SogliaMed", 2.0},
          {"ErroreMed", 0.5}, {"JumpMed", 1}, {"FlagSNTest", 0}, {"SogliaSN", 1.5}, {"FlagCPTest", 0},
          {"SogliaCP", 0.2}, {"FlagNogTest", 0}, {"SogliaMedia", 0.25}, {"SogliaNumVet", 0.1},
          {"SogliaNoise", 2.0}, {"SogliaStd", 3.0}, {"FlagCorrezioneVel", 1}, {"FlagSecMax", 1},
          {"FlagCorrHart", 0}, {"vFlagCalcVel", Value::listOf({0, 0, 0})},
          {"vFlagWindowing", Value::listOf({0, 0, 0})}, {"vSemiDimCalcVel", Value::listOf({0, 0, 0})},
          {"vMaxDisp", Value::listOf({-4, -4, -4})}, {"vDC", Value::listOf({0, 0, 1})}, {"FlagAdaptative", 0},
          {"NItAdaptative", 2}, {"MinC", 0.4}, {"MaxC", 0.75}, {"LarMin", 1}, {"LarMax", 16},
          {"FlagSommaProd", 0}, {"row", 0}, {"col", 0}, {"FlagCalcVel", 0}, {"FlagWindowing", 0},
          {"SemiDimCalcVel", 0}, {"MaxDisp", -4}, {"FlagDC_it", 0},
          {"base_fields", texts(kPROparOwn.mid(0, 11))}, {"IW_fields", texts(kPROparOwn.mid(11, 5))},
          {"FinalIt_fields", texts(kPROparOwn.mid(16, 2))}, {"Int_fields", texts(kPROparOwn.mid(18, 7))},
          {"Validation_fields", texts(kPROparOwn.mid(25, 18))}, {"Wind_fields", texts(kPROparOwn.mid(43, 12))},
          {"OptionDone", 1}},
         {"prev_top", "mode", "FlagFinIt_reset", "FlagInterp_reset", "FlagValidation_reset", "FlagWindowing_reset",
          "FlagCustom", "IntIniz_ind_list", "IntFin_ind_list", "VectFlag", "flag_rect_wind", "row", "col",
          "FlagCalcVel", "FlagWindowing", "SemiDimCalcVel", "MaxDisp", "FlagDC_it"},
         {}});
    // SogliaNoise and SogliaStd also exist in PROpar but with other defaults: 5.0 and 1.5 here,
    // 2.0 and 3.0 there.
    cases.push_back({"PROpar_Min",
                     [] { return std::make_unique<PROpar_Min>(); },
                     "PROpar_Min",
                     "Process_Min",
                     {"Process", "Step", "FlagTR", "LaserType", "SogliaNoise", "SogliaStd"},
                     {{"FlagTR", false}, {"LaserType", 0}, {"SogliaNoise", 5.0}, {"SogliaStd", 1.5}, {"OptionDone", 1}},
                     {},
                     {}});
    // Vect is a flat list of four numbers here, not four lists as in PROpar, so code that reads
    // one cannot be reused for the other unchanged.
    cases.push_back({"PROpar_Disp",
                     [] { return std::make_unique<PROpar_Disp>(); },
                     "PROpar_Disp",
                     "PROCESS_Tab_Disp",
                     {"Process", "Step", "Nit", "frames", "IntIniz", "IntIniz_ind_list", "Vect", "SemiWidth_Epipolar",
                      "Filter_SemiWidth", "Threshold", "Nit_OutDet", "Std_Threshold"},
                     {{"Nit", 5}, {"frames", 1}, {"IntIniz", 57}, {"IntIniz_ind_list", Value::listOf({3, 1, 2})},
                      {"Vect", Value::listOf({256, 128, 256, 128})}, {"SemiWidth_Epipolar", 40},
                      {"Filter_SemiWidth", 10}, {"Threshold", 0.5}, {"Nit_OutDet", 5}, {"Std_Threshold", 3.0},
                      {"OptionDone", 1}},
                     {},
                     {}});
    // FlagCam is true and ncam is 1 because no process is given. With SPIV they become false and
    // 2, as CameraCountFollowsProcess shows.
    cases.push_back({"CALpar",
                     [] { return std::make_unique<CALpar>(); },
                     "CALpar",
                     "Calibration",
                     {"Process", "Step", "FlagMivra", "ncam", "FlagCam", "calList", "calEx", "row"},
                     {{"FlagMivra", false}, {"ncam", 1}, {"FlagCam", true}, {"calList", empty()}, {"calEx", empty()},
                      {"row", -1}, {"OptionDone", 0}},
                     {"row", "calEx"},
                     {}});
    // The image lists hold one empty list per camera, [[]], unlike the two per camera in INPpar.
    // CalibProcType starts at 1 here and at 0 in PROpar_Mivra, so the two records do not agree
    // until one is set from the other.
    cases.push_back(
        {"INPpar_Mivra",
         [] { return std::make_unique<INPpar_Mivra>(); },
         "INPpar_Mivra",
         "Input_Mivra",
         {"Process", "Step", "path", "OptionValidPath", "ext", "FlagCam", "cams", "filenames", "FlagImages", "plapar",
          "imageFile", "x", "y", "w", "h", "W", "H", "row", "col", "rows", "cols", "imList", "imEx", "FlagOptPlane",
          "CalibProcType", "FlagSame_as_input", "path_out", "OptionValidPathOut", "root_out", "OptionValidRootOut",
          "errorMessage", "FlagReadCalib", "pathCompleter"},
         {{"path", "./"}, {"OptionValidPath", 1}, {"ext", ""}, {"FlagCam", false}, {"cams", empty()},
          {"filenames", empty()}, {"FlagImages", empty()}, {"plapar", empty()}, {"imageFile", Value()}, {"x", 0},
          {"y", 0}, {"w", 1}, {"h", 1}, {"W", 1}, {"H", 1}, {"row", -1}, {"col", -1}, {"rows", empty()},
          {"cols", empty()}, {"imList", Value::listOf({empty()})}, {"imEx", Value::listOf({empty()})},
          {"FlagOptPlane", false}, {"CalibProcType", 1}, {"FlagSame_as_input", true}, {"path_out", "./"},
          {"OptionValidPathOut", 1}, {"root_out", "zeZiz"}, {"OptionValidRootOut", 1}, {"errorMessage", ""},
          {"FlagReadCalib", false}, {"pathCompleter", empty()}, {"OptionDone", 1}},
         {"OptionValidPath", "OptionValidPathOut", "OptionValidRootOut", "row", "col", "rows", "cols"},
         {}});
    // The two names added to the unchecked list are not among the record's own fields.
    cases.push_back(
        {"PROpar_Mivra",
         [] { return std::make_unique<PROpar_Mivra>(); },
         "PROpar_Mivra",
         "Process_Mivra",
         {"Process", "Step", "DotColor", "DotTypeSearch", "DotThresh", "DotDiam", "TargetType", "DotDx", "DotDy",
          "OriginXShift", "OriginYShift", "OriginZShift", "CalibProcType", "FlagPlane", "FlagPinhole", "CamMod", "XDeg",
          "YDeg", "ZDeg", "PixAR", "PixPitch", "CorrMod", "CylRad", "CylThick", "CylNRatio", "CorrMod_Cyl",
          "FlagSaveLOS"},
         {{"DotColor", 0}, {"DotTypeSearch", 0}, {"DotThresh", 0.5}, {"DotDiam", 10}, {"TargetType", 0},
          {"DotDx", 5}, {"DotDy", 5}, {"OriginXShift", 2.5}, {"OriginYShift", 2.5}, {"OriginZShift", 2.5},
          {"CalibProcType", 0}, {"FlagPlane", 0}, {"FlagPinhole", 1}, {"CamMod", 3}, {"XDeg", 2}, {"YDeg", 2},
          {"ZDeg", 2}, {"PixAR", 1}, {"PixPitch", 0.0065}, {"CorrMod", 2}, {"CylRad", 30}, {"CylThick", 2},
          {"CylNRatio", 1}, {"CorrMod_Cyl", 0}, {"FlagSaveLOS", 0}, {"OptionDone", 1}},
         {"FlagTarget_reset", "FlagCalib_reset"},
         {}});
    // The chosen plane and camera start at 1 while nPlane and nCam are still 0, so plane and cam
    // are not valid positions until the counts are filled in.
    cases.push_back(
        {"VISpar_Mivra",
         [] { return std::make_unique<VISpar_Mivra>(); },
         "VISpar_Mivra",
         "Vis_Mivra",
         {"Process", "Step", "cfgName", "FlagRunning", "nPlane", "plane", "nCam", "cam", "defaultScaleFactor",
          "scaleFactor", "scrollBarValues", "LLim", "LMin", "LMax", "MaskType", "DotDiam", "FlagShowMask",
          "FlagPlotMask", "orPosAndShift", "angAndMask", "spotDistAndRemoval", "imList", "imEx", "splitterSizes",
          "FlagResetLevels", "FlagResetZoom", "errorMessage"},
         {{"cfgName", ""}, {"FlagRunning", false}, {"nPlane", 0}, {"plane", 1}, {"nCam", 0}, {"cam", 1},
          {"defaultScaleFactor", 1.0}, {"scaleFactor", 1.0}, {"scrollBarValues", Value::listOf({0, 0})},
          {"LLim", 0}, {"LMin", 0}, {"LMax", 1}, {"MaskType", 0}, {"DotDiam", 0}, {"FlagShowMask", true},
          {"FlagPlotMask", false}, {"orPosAndShift", empty()}, {"angAndMask", empty()},
          {"spotDistAndRemoval", empty()}, {"imList", empty()}, {"imEx", empty()}, {"splitterSizes", empty()},
          {"FlagResetLevels", true}, {"FlagResetZoom", true}, {"errorMessage", ""}, {"OptionDone", 1}},
         {},
         {}});
    // The field order is put together from 17 leading names, the graphics fields and six trailing
    // names. Out and Pro among the trailing ones are nested records with entries of their own
    // below. vmax_default differs from vmax for dispMap: perVariable(1, 0) against perVariable(1,
    // 1). The last list is non-empty only for this class: graphics_fields is not taken over by a
    // duplicate.
    cases.push_back(
        {"VISpar",
         [] { return std::make_unique<VISpar>(); },
         "VISpar",
         "Vis",
         QStringList{"Process", "Step", "FlagView", "img", "nimg", "frame", "it", "cam", "ncam", "path", "imList",
                     "image_file", "fres", "outPathRoot", "name_proc", "result_file", "FlagResult"} +
             kVISparGraphics + QStringList{"graphics_fields", "Out", "Pro", "FlagCAL", "calList", "calEx"},
         {{"FlagView", false}, {"img", -1}, {"nimg", 0}, {"frame", 1}, {"it", 1}, {"cam", 0}, {"ncam", 0},
          {"path", ""}, {"imList", oneCameraFrames()}, {"image_file", ""}, {"fres", empty()}, {"outPathRoot", ""},
          {"name_proc", ""}, {"result_file", ""}, {"FlagResult", false}, {"type", 0}, {"FlagMIN", false},
          {"FlagTR", false}, {"LaserType", 0}, {"Nit", 1}, {"imListMin", oneCameraFrames()},
          {"image_file_Min", ""}, {"image_file_Disp", ""}, {"result_file_Mean", ""}, {"image_file_Current", ""},
          {"result_file_Current", ""}, {"FlagShowIW", false}, {"FlagShowCR", false}, {"FlagSubMIN", false},
          {"variable", ""}, {"variableKey", ""}, {"field_rep", 0}, {"FlagYInvert", Value::listOf({false, false})},
          {"FlagResetLevels", true}, {"FlagResetSizes", true}, {"setPage", 0},
          {"vcolorMap", perVariable("gray", "gray")}, {"colorMap", "gray"},
          {"vvectorColor", perVariable("green", "green")}, {"vectorColor", "green"}, {"vLim", perVariable(1, 1)},
          {"vmin_default", perVariable(0, 0)}, {"vmax_default", perVariable(1, 0)},
          {"vmean_default", perVariable(0.5, 0.5)}, {"vrange_default", perVariable(1, 1)},
          {"vmin", perVariable(0, 0)}, {"vmax", perVariable(1, 1)}, {"vmean", perVariable(0.5, 0.5)},
          {"vrange", perVariable(1, 1)}, {"min", 0}, {"max", 1}, {"mean", 0.5}, {"range", 1},
          {"unit", Value::listOf({false, true})},
          {"size_default", Value::listOf({Value::listOf({0, 1, 0, 1, 1}), Value::listOf({0, 1, 0, 1, 1})})},
          {"size", Value::listOf({Value::listOf({0, 1, 0, 1, 1}), Value::listOf({0, 1, 0, 1, 1})})}, {"xmin", 0},
          {"xmax", 1}, {"ymin", 0}, {"ymax", 1}, {"nclev", 30}, {"vecsize", 1}, {"vecwid", 1}, {"vecspac", 1},
          {"streamdens", 1}, {"FlagContourf", true}, {"graphics_fields", texts(kVISparGraphics)},
          {"FlagCAL", false}, {"calList", empty()}, {"calEx", empty()}, {"OptionDone", 1}},
         {"setPage"},
         {"graphics_fields"}});
    // A small set of output fields kept inside VISpar. It shares field names with OUTpar but not
    // the defaults: x_min is 0.0 here and -50.0 there, and vecop is empty instead of [0].
    cases.push_back({"VISpar_OUT",
                     [] { return std::make_unique<VISpar::OUT>(); },
                     "VISpar.Out",
                     "Vis",
                     {"x", "y", "vecop", "x_min", "x_max", "y_min", "y_max", "xres", "pixAR", "zconst", "xterm", "yterm"},
                     {{"x", 0}, {"y", 0}, {"vecop", empty()}, {"x_min", 0.0}, {"x_max", 0.0}, {"y_min", 0.0},
                      {"y_max", 0.0}, {"xres", 1}, {"pixAR", 1}, {"zconst", 0.0}, {"xterm", 0.0}, {"yterm", 0.0}},
                     {},
                     {}});
    // Its Vect differs from the PROpar default in the second and fourth lists, 32, 16, 8 against
    // 64, 16, 8, and FlagBordo is false instead of 1.
    cases.push_back({"VISpar_PRO",
                     [] { return std::make_unique<VISpar::PRO>(); },
                     "VISpar.Pro",
                     "Vis",
                     {"Vect", "FlagBordo"},
                     {{"Vect", Value::listOf({Value::listOf({128, 64, 32}), Value::listOf({32, 16, 8}),
                                              Value::listOf({128, 64, 32}), Value::listOf({32, 16, 8})})},
                      {"FlagBordo", false}},
                     {},
                     {}});
    return cases;
}

class RecordTable : public ::testing::TestWithParam<RecordCase> {};

// The lists are compared whole, so a wrong order fails as well as a missing name. Own fields are
// expected through withBaseFields in fieldNames but alone in uiFields, and the class's additions
// must follow the common names in the unchecked and uncopied lists.
TEST_P(RecordTable, FieldsInOrderWithDefaults) {
    const RecordCase& c = GetParam();
    const auto r = c.make();
    EXPECT_EQ(r->fieldNames(), withBaseFields(c.own));
    EXPECT_EQ((*r)["uiFields"].toTextList(), c.own);
    EXPECT_EQ((*r)["name"].toText(), c.name);
    EXPECT_EQ((*r)["surname"].toText(), c.surname);
    EXPECT_EQ((*r)["unchecked_fields"].toTextList(),
              QStringList({"name", "surname", "parentTab", "tip"}) + c.addedUnchecked);
    EXPECT_EQ((*r)["uncopied_fields"].toTextList(), QStringList{"tip"} + c.addedUncopied);
    expectDefaults(*r, c.defaults);
}

TEST_P(RecordTable, DuplicateDiffersOnlyInTip) {
    const auto r = GetParam().make();
    expectDuplicateDiffersOnlyInTip(*r);
}

TEST_P(RecordTable, RegisteredUnderItsClassName) {
    // Called in every case, so each test also works when run alone. Since the cases share one
    // process, registration has to stand being repeated.
    registerRecordClasses();
    const auto r = GetParam().make();
    const auto made = TABpar::create(r->parClass());
    // An unregistered class gives a null pointer. The assertion ends the test there, before the
    // pointer is used below.
    ASSERT_NE(made, nullptr) << r->parClass().toStdString();
    EXPECT_EQ(made->parClass(), r->parClass());
    // Matching class names are not enough: the record made by name must also start with the same
    // contents as one built directly.
    EXPECT_TRUE(made->isEqualTo(*r, {}, {}, true));
}

// Names each case after its label, so a failure reads as the class concerned and not as a number.
INSTANTIATE_TEST_SUITE_P(Records, RecordTable, ::testing::ValuesIn(recordCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- Input

TEST(INPpar, CamerasAndFlagsFollowProcessAndStep) {
    struct Case {
        TypeCode process, step;
        int ncam;
        bool FlagMIN, FlagCAL;
    };
    // The camera count depends on the process: 2 for SPIV, 3 for TPIV, otherwise 1. FlagMIN
    // follows the step and FlagCAL the process, which the last row separates: a minimum step
    // inside a PIV process sets FlagMIN but not FlagCAL.
    const Case cases[] = {{ProcessTypes::null, StepTypes::null, 1, false, false},
                          {ProcessTypes::spiv, StepTypes::spiv, 2, false, false},
                          {ProcessTypes::tpiv, StepTypes::null, 3, false, true},
                          {ProcessTypes::min, StepTypes::min, 1, true, true},
                          {ProcessTypes::piv, StepTypes::min, 1, true, false}};
    for (const Case& c : cases) {
        INPpar r({.Process = c.process, .Step = c.step});
        // Adds the process and step to any failure message, since the loop runs the same checks
        // for each row.
        SCOPED_TRACE(processTypeName(c.process).toStdString() + "/" + stepTypeName(c.step).toStdString());
        EXPECT_EQ(r["inp_ncam"].toInt(), c.ncam);
        EXPECT_EQ(r["ncam"].toInt(), c.ncam);
        // These lists get one entry per camera, each with two empty frame lists. The example list
        // exImList and frame_1 keep a single entry even with two or three cameras.
        for (const char* list : {"imList", "imEx", "imListMin"}) {
            EXPECT_EQ(r[list].size(), std::size_t(c.ncam)) << list;
            EXPECT_TRUE(sameDefault(r[list][0], Value::listOf({empty(), empty()}))) << list;
        }
        EXPECT_EQ(r["exImList"].size(), 1u);
        EXPECT_TRUE(sameDefault(r["frame_1"], Value::listOf({-1})));
        EXPECT_EQ(r["FlagMIN"].toBool(), c.FlagMIN);
        EXPECT_EQ(r["FlagCAL"].toBool(), c.FlagCAL);
        // The nested import settings must agree with the record on the number of cameras.
        EXPECT_EQ(r.rec("importPar")["inp_ncam"].toInt(), c.ncam);
        EXPECT_EQ(r.rec("imSet").parClass(), "ImageSet");
        EXPECT_EQ(r.rec("imSet")["count"].toInt(), 0);
    }
}

TEST(INPpar, SnapshotStartsAsTheRecordsOwnSettings) {
    INPpar r({.Process = ProcessTypes::spiv, .Step = StepTypes::spiv});
    // The snapshot is an ImportPar filled from the INPpar that holds it, so it shows that record's
    // values and not the defaults of a standalone ImportPar: ind_in is -1, not 0, and step is 1,
    // not 0.
    const TABpar& snap = r.rec("importPar");
    EXPECT_EQ(snap.parClass(), "ImportPar");
    EXPECT_TRUE(sameDefault(snap["frame_1"], Value::listOf({-1})));
    EXPECT_TRUE(sameDefault(snap["frame_2"], Value::listOf({-1})));
    EXPECT_EQ(snap["ind_in"].toInt(), -1);
    EXPECT_EQ(snap["step"].toInt(), 1);
    EXPECT_FALSE(snap["FlagImport"].toBool());
    EXPECT_EQ(snap["name"].toText(), "INPpar");
    // The list of interface fields comes from the outer record too, although the snapshot has far
    // fewer fields, as the check of fieldNames below shows. Code must not assume that each name in
    // uiFields exists in the snapshot.
    EXPECT_EQ(snap["uiFields"], r["uiFields"]);
    // The names that INPpar adds to its unchecked list are not passed on, so inp_cam and
    // FlagImport do count when two snapshots are compared.
    EXPECT_EQ(snap["unchecked_fields"].toTextList(), QStringList({"name", "surname", "parentTab", "tip"}));
    EXPECT_EQ(snap.fieldNames(), withBaseFields({"frame_1", "frame_2", "inp_ncam", "inp_cam", "ind_in", "npairs",
                                                 "step", "FlagTR_Import", "FlagImport", "OptionDone"}));
}

TEST(INPpar, ImportParCameraCount) {
    // The constructor argument is the number of cameras. frame_1 and frame_2 get one -1 for each,
    // so 3 gives [-1, -1, -1].
    ImportPar p(3);
    EXPECT_TRUE(sameDefault(p["frame_1"], Value::listOf({-1, -1, -1})));
    EXPECT_TRUE(sameDefault(p["frame_2"], Value::listOf({-1, -1, -1})));
    EXPECT_EQ(p["inp_ncam"].toInt(), 3);
    EXPECT_EQ(p["OptionDone"].toInt(), 1);
    // Nine own fields come first, at 0 to 8, so OptionDone lands at position 9.
    EXPECT_EQ(p.fieldNames().indexOf("OptionDone"), 9);
}

TEST(INPpar, SwitchesAreSharedAndNeverCopied) {
    INPpar a, b;
    // Changed through the class, not through a or b, since the switch belongs to neither record.
    INPpar::FlagAutoList = false;
    EXPECT_FALSE(INPpar::FlagAutoList);
    const auto d = a.duplicate();
    // Static members are not stored as fields, so neither a record nor its duplicate may know them
    // by name.
    for (const char* s : {"FlagAutoList", "FlagAutoFrame", "FlagExample"}) {
        EXPECT_FALSE(d->has(s)) << s;
        EXPECT_FALSE(a.fieldNames().contains(s)) << s;
    }
    // Put back to true because the switch would otherwise stay false for later tests in the same
    // run.
    INPpar::FlagAutoList = true;
}

TEST(INPpar, DuplicateCopiesTheNestedRecords) {
    INPpar r({.Process = ProcessTypes::piv, .Step = StepTypes::piv});
    // Values other than the defaults, so the checks below can tell a copied nested record from a
    // freshly built one.
    r.rec("importPar")["npairs"] = 12;
    r.rec("imSet")["count"] = 4;
    const auto d = r.duplicate();
    EXPECT_EQ((*d)["Process"].toInt(), ProcessTypes::piv);
    EXPECT_EQ(d->rec("importPar")["npairs"].toInt(), 12);
    EXPECT_EQ(d->rec("imSet")["count"].toInt(), 4);
    // Changes the source after duplication. The copy must still say 12, which fails if both
    // records share one nested importPar.
    r.rec("importPar")["npairs"] = 1;
    EXPECT_EQ(d->rec("importPar")["npairs"].toInt(), 12);
}

// ---------------------------------------------------------------- Output

TEST(OUTpar, FlagsFollowProcessAndStep) {
    struct Case {
        TypeCode process, step;
        bool FlagProc, FlagCalib, FlagDISP;
    };
    // Each flag is settled by a different condition: FlagProc is off only in the minimum row,
    // FlagCalib only in the PIV row, and FlagDISP is on only for the disparity step. The two SPIV
    // rows differ in the step alone, and the last row shows that a record without a process has
    // both FlagProc and FlagCalib on.
    const Case cases[] = {{ProcessTypes::piv, StepTypes::piv, true, false, false},
                          {ProcessTypes::spiv, StepTypes::spiv, true, true, false},
                          {ProcessTypes::spiv, StepTypes::disp, true, true, true},
                          {ProcessTypes::min, StepTypes::min, false, true, false},
                          {ProcessTypes::null, StepTypes::null, true, true, false}};
    for (const Case& c : cases) {
        OUTpar r({.Process = c.process, .Step = c.step});
        SCOPED_TRACE(processTypeName(c.process).toStdString() + "/" + stepTypeName(c.step).toStdString());
        EXPECT_EQ(r["FlagProc"].toBool(), c.FlagProc);
        EXPECT_EQ(r["FlagCalib"].toBool(), c.FlagCalib);
        EXPECT_EQ(r["FlagDISP"].toBool(), c.FlagDISP);
        EXPECT_EQ(r["OptionDone"].toInt(), 0);
        EXPECT_EQ(r["warningMessage"].toText(), "");
    }
}

TEST(OUTpar, ResultTypes) {
    ASSERT_EQ(outType_dict().size(), 2u);
    // The position in this table is the number stored in outType, so 0 means .mat and 1 means
    // .plt. Swapping the rows would change the meaning of stored records.
    EXPECT_EQ(outType_dict()[0], std::make_pair(QString(".mat"), QString("binary (.mat)")));
    EXPECT_EQ(outType_dict()[1], std::make_pair(QString(".plt"), QString("tecplot (.plt)")));
    EXPECT_EQ(outType_items(), QStringList({"binary (.mat)", "tecplot (.plt)"}));
    EXPECT_EQ(outTypeExt(0), ".mat");
    EXPECT_EQ(outTypeExt(1), ".plt");
    // A floating-point number is accepted if it is whole, so 1.0 counts as 1.
    EXPECT_EQ(outTypeExt(1.0), ".plt");
}

TEST(OUTpar, InvalidResultTypeIsRejectedWithAMessage) {
    // Covers numbers on both sides of the range, a fraction, a text, null and a boolean.
    // Value(true) must be refused too, not taken as 1.
    for (const Value& bad : {Value(2), Value(-1), Value(0.5), Value("1"), Value(), Value(true)}) {
        try {
            outTypeExt(bad);
            // Reached only if the call does not throw, so it reports the value that got through
            // and the loop goes on with the next one.
            ADD_FAILURE() << "accepted " << bad.repr().toStdString();
        } catch (const std::invalid_argument& e) {
            // The message has to name the allowed values, not just report a failure.
            EXPECT_TRUE(QString(e.what()).contains("0 (.mat) or 1 (.plt)")) << e.what();
        }
    }
}

TEST(OUTpar, AutoReshapeIsOneSwitchForAllRecords) {
    OUTpar a, b;
    EXPECT_TRUE(OUTpar::FlagAutoReshape);
    // Set once for the class. The checks below confirm that it appears neither among the fields of
    // a record nor in a duplicate, so it is not carried along with record data.
    OUTpar::FlagAutoReshape = false;
    EXPECT_FALSE(a.fieldNames().contains("FlagAutoReshape"));
    EXPECT_FALSE(a.duplicate()->has("FlagAutoReshape"));
    // Restores the value that the first check of this test expects, which matters if the tests are
    // repeated or shuffled in one run.
    OUTpar::FlagAutoReshape = true;
}

// ---------------------------------------------------------------- Log

TEST(LOGpar, HeaderAndWelcomeText) {
    // An empty text gives the bare header; other text is appended to it without a separator.
    EXPECT_EQ(logHeader(""), Fluxa_Header());
    EXPECT_EQ(logHeader("x"), Fluxa_Header() + "x");
    LOGpar r;
    // Compared here because the expected value depends on Fluxa_Header, and the table entry for
    // LOGpar leaves it out.
    EXPECT_EQ(r["text"].toText(), Fluxa_Header() + "Welcome to Fluxa!\nEnjoy it!\n\n");
}

// ---------------------------------------------------------------- calibration

TEST(CALpar, CameraCountFollowsProcess) {
    struct Case {
        TypeCode process;
        int ncam;
        bool FlagCam;
    };
    // FlagCam is true exactly in the rows with one camera. SPIV, with two, has it false.
    for (const Case& c : {Case{ProcessTypes::spiv, 2, false}, Case{ProcessTypes::piv, 1, true},
                          Case{ProcessTypes::null, 1, true}}) {
        CALpar r({.Process = c.process, .Step = StepTypes::cal});
        EXPECT_EQ(r["ncam"].toInt(), c.ncam);
        EXPECT_EQ(r["FlagCam"].toBool(), c.FlagCam);
        // Stays 0 for each process, unlike records that start as done with 1.
        EXPECT_EQ(r["OptionDone"].toInt(), 0);
    }
}

// ---------------------------------------------------------------- Vis

TEST(VISpar, CalibrationFlagAndClassSwitches) {
    // Matches INPpar: the minimum and TPIV processes set FlagCAL, PIV does not. The step is null
    // in the three calls, so only the process varies.
    EXPECT_TRUE(VISpar({.Process = ProcessTypes::min, .Step = StepTypes::null})["FlagCAL"].toBool());
    EXPECT_TRUE(VISpar({.Process = ProcessTypes::tpiv, .Step = StepTypes::null})["FlagCAL"].toBool());
    EXPECT_FALSE(VISpar({.Process = ProcessTypes::piv, .Step = StepTypes::null})["FlagCAL"].toBool());
    EXPECT_TRUE(VISpar::FlagVis && VISpar::FlagAutoLevels && VISpar::FlagAutoSizes);
    VISpar r;
    // These switches belong to the class and must not turn up as fields of a record.
    for (const char* s : {"FlagVis", "FlagAutoLevels", "FlagAutoSizes"}) EXPECT_FALSE(r.has(s)) << s;
    // The class name of a nested record is the short OUT or PRO, while its "name" field reads
    // VISpar.Out or VISpar.Pro.
    EXPECT_EQ(r.rec("Out").parClass(), "OUT");
    EXPECT_EQ(r.rec("Pro").parClass(), "PRO");
    // Out holds only some of the output fields; the size w of OUTpar is not one of them.
    EXPECT_FALSE(r.rec("Out").has("w"));
}

TEST(VISpar, PageIsUncheckedAndGraphicsListUncopied) {
    VISpar a;
    VISpar b;
    // The other record keeps 0, yet the two must still compare equal because setPage is an
    // unchecked field.
    b["setPage"] = 2;
    EXPECT_TRUE(a.isEqualTo(b));
    // Shortens the list in the source only. The duplicate must come out with the full list of its
    // own, not with this one.
    a["graphics_fields"] = texts({"type"});
    EXPECT_EQ(a.duplicate()->operator[]("graphics_fields"), texts(kVISparGraphics));
}

TEST(VISpar, ResultNames) {
    VISpar r;
    r["outPathRoot"] = "D:/exp/out_Fluxa/run1";
    // fres is still the empty default list, so there is no pattern to build a name from and the
    // result is empty, whatever the argument.
    EXPECT_EQ(r.resF(7), "");
    EXPECT_EQ(r.resF("it4"), "");
    // The pattern is a prefix, a number of digits and an extension. With 3 digits, 7 becomes 007,
    // while 1234 is longer and is kept whole rather than cut. A text such as it4 is inserted as it
    // is, and a fraction such as 2.5 gives an empty name.
    r["fres"] = Value::listOf({"D:/exp/out_Fluxa/run1_", 3, ".plt"});
    EXPECT_EQ(r.resF(7), "D:/exp/out_Fluxa/run1_007.plt");
    EXPECT_EQ(r.resF(1234), "D:/exp/out_Fluxa/run1_1234.plt");
    EXPECT_EQ(r.resF("it4"), "D:/exp/out_Fluxa/run1_it4.plt");
    EXPECT_EQ(r.resF(2.5), "");
    // For dispMap the digits and extension of fres play no part: the name is built in the style of
    // dispMapFileName and ends in .png.
    EXPECT_EQ(r.resF("it2", "dispMap"), "D:/exp/out_Fluxa/dispMap_rot_run1_it2.png");
}

TEST(VISpar, DispMapNames) {
    struct Case {
        const char* root;
        const char* expected;
    };
    // The prefix dispMap_rot_ goes in front of the last path part and the folder stays. A trailing
    // underscore in the root is not doubled, a suffix such as .v2 is dropped, and repeated slashes
    // become one. In .hidden the leading dot starts the name and is not taken as a suffix. A root
    // without a folder gives a name without one.
    const Case cases[] = {{"D:/exp/out_Fluxa/run1", "D:/exp/out_Fluxa/dispMap_rot_run1_it2.png"},
                          {"D:/exp/out_Fluxa/run1_", "D:/exp/out_Fluxa/dispMap_rot_run1_it2.png"},
                          {"out/run.v2", "out/dispMap_rot_run_it2.png"},
                          {"out//.hidden", "out/dispMap_rot_.hidden_it2.png"},
                          {"run1", "dispMap_rot_run1_it2.png"}};
    for (const Case& c : cases) EXPECT_EQ(dispMapFileName(c.root, "it2"), c.expected) << c.root;
}

// ---------------------------------------------------------------- result schema

TEST(NamesPIV, VariablesByStep) {
    struct Case {
        TypeCode step;
        // Names and fields are paired by position: the entry CC in instVel has FCl at the same
        // place in instVelFields. Adding a variable to one list means adding its partner to the
        // other.
        QStringList instVel, instVelFields, avgVel, avgVelFields;
    };
    // The averaged lists put the products of fluctuations between the velocities and CC: six for
    // the stereoscopic step, three for plain PIV. The disparity step has no such products, so both
    // of its sets are the same. A null step gives the same lists as PIV.
    const Case cases[] = {
        {StepTypes::spiv,
         {"x", "y", "z", "U", "V", "W", "CC", "Info", "SN"},
         {"x", "y", "z", "u", "v", "w", "FCl", "Info", "sn"},
         {"x", "y", "z", "U", "V", "W", "uu", "vv", "ww", "uv", "uw", "vw", "CC", "Info", "SN"},
         {"x", "y", "z", "u", "v", "w", "up", "vp", "wp", "uvp", "uwp", "vwp", "FCl", "Info", "sn"}},
        {StepTypes::disp,
         {"x", "y", "z", "dPar", "dOrt"},
         {"x", "y", "z", "dPar", "dOrt"},
         {"x", "y", "z", "dPar", "dOrt"},
         {"x", "y", "z", "dPar", "dOrt"}},
        {StepTypes::piv,
         {"x", "y", "U", "V", "CC", "Info", "SN"},
         {"x", "y", "u", "v", "FCl", "Info", "sn"},
         {"x", "y", "U", "V", "uu", "vv", "uv", "CC", "Info", "SN"},
         {"x", "y", "u", "v", "up", "vp", "uvp", "FCl", "Info", "sn"}},
        {StepTypes::null,
         {"x", "y", "U", "V", "CC", "Info", "SN"},
         {"x", "y", "u", "v", "FCl", "Info", "sn"},
         {"x", "y", "U", "V", "uu", "vv", "uv", "CC", "Info", "SN"},
         {"x", "y", "u", "v", "up", "vp", "uvp", "FCl", "Info", "sn"}}};
    for (const Case& c : cases) {
        // The process stays the same in all rows, so the differences come from the step alone.
        NamesPIV n({.Process = ProcessTypes::spiv, .Step = c.step});
        SCOPED_TRACE(stepTypeName(c.step).toStdString());
        EXPECT_EQ(n["instVel"].toTextList(), c.instVel);
        EXPECT_EQ(n["instVelFields"].toTextList(), c.instVelFields);
        EXPECT_EQ(n["avgVel"].toTextList(), c.avgVel);
        EXPECT_EQ(n["avgVelFields"].toTextList(), c.avgVelFields);
    }
}

TEST(NamesPIV, NamesAndLabels) {
    NamesPIV n;
    // A field name is looked up directly in the record and gives the variable name, here u to U
    // and FCl to CC.
    EXPECT_EQ(n["u"].toText(), "U");
    EXPECT_EQ(n["FCl"].toText(), "CC");
    EXPECT_EQ(n["up"].toText(), "uu");
    // The reverse direction, from the variable name back to the field: U gives u and uu gives up.
    const ValueMap& all = n["allFields"].map();
    EXPECT_EQ(all.size(), 24u);
    EXPECT_EQ(all.at("U").toText(), "u");
    EXPECT_EQ(all.at("CC").toText(), "FCl");
    EXPECT_EQ(all.at("uu").toText(), "up");

    const ValueMap& combo = n["combo_dict"].map();
    QStringList keys;
    // Read from the map in its own order, which is the order being tested; sorting the keys first
    // would hide a change.
    for (const auto& k : combo.keys()) keys << k.text();
    EXPECT_EQ(keys, QStringList({"img", "dispMap", "Mod", "z", "U", "V", "W", "uu", "vv", "ww", "uv", "uw", "vw",
                                 "ZVort", "dPar", "dOrt", "SN", "Info", "CC"}));
    // combo_dict_keys runs the other way, from the label to the key. Labels must therefore differ
    // from one another and match letter for letter, or the lookup fails.
    EXPECT_EQ(n["combo_dict_keys"].map().at("image intesity").toText(), "img");
    EXPECT_EQ(n["combo_dict_keys"].map().at("epipolar || disp.").toText(), "dPar");
    EXPECT_EQ(combo.at("dOrt").toText(), QString::fromUtf8("epipolar \u22A5 disp."));
    EXPECT_EQ(n["titles_dict"].map().at("CC").toText(), "Correlation coefficient");
    EXPECT_EQ(n["titles_cb_dict"].map().at("ZVort").toText(), QString::fromUtf8("\u03C9z"));
    // A plain image has an entry with an empty title, so at() finds it instead of failing.
    EXPECT_EQ(n["titles_cb_dict"].map().at("img").toText(), "");
}

} // namespace
