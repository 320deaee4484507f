#include "core/CALpar.h"

#include "core/procTools.h"

namespace {
Value emptyList() { return Value(Value::List{}); }
} // namespace

CALpar::CALpar(ProcStep ps) : TABpar(DeferSetup{}) {
    const bool stereo = ps.Process.toCode() == ProcessTypes::spiv;
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("FlagMivra", false);
    addField("ncam", stereo ? 2 : 1);
    addField("FlagCam", !stereo);
    addField("calList", emptyList());
    addField("calEx", emptyList());
    addField("row", -1);
    setup("CALpar", "Calibration");
    (*this)["OptionDone"] = 0;
    appendUnchecked({"row", "calEx"});
}

INPpar_Mivra::INPpar_Mivra(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("path", "./");
    addField("OptionValidPath", 1);
    addField("ext", "");
    addField("FlagCam", false);
    addField("cams", emptyList());
    addField("filenames", emptyList());
    addField("FlagImages", emptyList());
    addField("plapar", emptyList());
    addField("imageFile", Value());
    addField("x", 0);
    addField("y", 0);
    addField("w", 1);
    addField("h", 1);
    addField("W", 1);
    addField("H", 1);
    addField("row", -1);
    addField("col", -1);
    addField("rows", emptyList());
    addField("cols", emptyList());
    addField("imList", Value::listOf({emptyList()}));
    addField("imEx", Value::listOf({emptyList()}));
    addField("FlagOptPlane", false);
    addField("CalibProcType", 1);
    addField("FlagSame_as_input", true);
    addField("path_out", "./");
    addField("OptionValidPathOut", 1);
    addField("root_out", "zeZiz");
    addField("OptionValidRootOut", 1);
    addField("errorMessage", "");
    addField("FlagReadCalib", false);
    addField("pathCompleter", emptyList());
    setup("INPpar_Mivra", "Input_Mivra");
    appendUnchecked({"OptionValidPath", "OptionValidPathOut", "OptionValidRootOut", "row", "col", "rows", "cols"});
}

PROpar_Mivra::PROpar_Mivra(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("DotColor", 0);
    addField("DotTypeSearch", 0);
    addField("DotThresh", 0.5);
    addField("DotDiam", 10);
    addField("TargetType", 0);
    addField("DotDx", 5);
    addField("DotDy", 5);
    addField("OriginXShift", 2.5);
    addField("OriginYShift", 2.5);
    addField("OriginZShift", 2.5);
    addField("CalibProcType", 0);
    addField("FlagPlane", 0);
    addField("FlagPinhole", 1);
    addField("CamMod", 3);
    addField("XDeg", 2);
    addField("YDeg", 2);
    addField("ZDeg", 2);
    addField("PixAR", 1);
    addField("PixPitch", 0.0065);
    addField("CorrMod", 2);
    addField("CylRad", 30);
    addField("CylThick", 2);
    addField("CylNRatio", 1);
    addField("CorrMod_Cyl", 0);
    addField("FlagSaveLOS", 0);
    setup("PROpar_Mivra", "Process_Mivra");
    appendUnchecked({"FlagTarget_reset", "FlagCalib_reset"});
}

VISpar_Mivra::VISpar_Mivra(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("cfgName", "");
    addField("FlagRunning", false);
    addField("nPlane", 0);
    addField("plane", 1);
    addField("nCam", 0);
    addField("cam", 1);
    addField("defaultScaleFactor", 1.0);
    addField("scaleFactor", 1.0);
    addField("scrollBarValues", Value::listOf({0, 0}));
    addField("LLim", 0);
    addField("LMin", 0);
    addField("LMax", 1);
    addField("MaskType", 0);
    addField("DotDiam", 0);
    addField("FlagShowMask", true);
    addField("FlagPlotMask", false);
    addField("orPosAndShift", emptyList());
    addField("angAndMask", emptyList());
    addField("spotDistAndRemoval", emptyList());
    addField("imList", emptyList());
    addField("imEx", emptyList());
    addField("splitterSizes", emptyList());
    addField("FlagResetLevels", true);
    addField("FlagResetZoom", true);
    addField("errorMessage", "");
    setup("VISpar_Mivra", "Vis_Mivra");
}
