/*
 * Builds the four records with their default values. Every constructor runs the same sequence: the
 * base is built with DeferSetup, addField enters Process and Step from the given ProcStep and then
 * the defaults, and setup is called once the fields are in. All but VISpar_Mivra finish with
 * appendUnchecked. Only CALpar lets the process type change its defaults; the others store the two
 * values and choose nothing by them.
 */
#include "core/CALpar.h"

#include "core/procTools.h"

namespace {
// Names Value::List so that the Value holds a list without items; a bare Value(), as imageFile
// gets below, is built without naming a type.
Value emptyList() { return Value(Value::List{}); }
} // namespace

CALpar::CALpar(ProcStep ps) : TABpar(DeferSetup{}) {
    // With ProcessTypes::spiv, ncam becomes 2 and FlagCam false; any other code gives ncam 1 and
    // FlagCam true.
    const bool stereo = ps.Process.toCode() == ProcessTypes::spiv;
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::FlagMivra, false);
    addField(F::ncam, stereo ? 2 : 1);
    addField(F::FlagCam, !stereo);
    addField(F::calList, emptyList());
    addField(F::calEx, emptyList());
    addField(F::row, -1);
    // DeferSetup leaves this call to the constructor, so a new field has to be added above it.
    setup("CALpar", "Calibration");
    (*this)["OptionDone"] = 0;
    appendUnchecked({"row", "calEx"});
}

INPpar_Mivra::INPpar_Mivra(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::path, "./");
    addField(F::OptionValidPath, 1);
    addField(F::ext, "");
    addField(F::FlagCam, false);
    addField(F::cams, emptyList());
    addField(F::filenames, emptyList());
    addField(F::FlagImages, emptyList());
    addField(F::plapar, emptyList());
    addField(F::imageFile, Value());
    addField(F::x, 0);
    addField(F::y, 0);
    addField(F::w, 1);
    addField(F::h, 1);
    addField(F::W, 1);
    addField(F::H, 1);
    addField(F::row, -1);
    addField(F::col, -1);
    addField(F::rows, emptyList());
    addField(F::cols, emptyList());
    // One item that is itself an empty list, so the outer length is 1, not 0. The fields of the
    // same names in VISpar_Mivra start with length 0.
    addField(F::imList, Value::listOf({emptyList()}));
    addField(F::imEx, Value::listOf({emptyList()}));
    addField(F::FlagOptPlane, false);
    addField(F::CalibProcType, 1);
    addField(F::FlagSame_as_input, true);
    addField(F::path_out, "./");
    addField(F::OptionValidPathOut, 1);
    addField(F::root_out, "zeZiz");
    addField(F::OptionValidRootOut, 1);
    addField(F::errorMessage, "");
    addField(F::FlagReadCalib, false);
    addField(F::pathCompleter, emptyList());
    setup("INPpar_Mivra", "Input_Mivra");
    appendUnchecked({"OptionValidPath", "OptionValidPathOut", "OptionValidRootOut", "row", "col", "rows", "cols"});
}

PROpar_Mivra::PROpar_Mivra(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::DotColor, 0);
    addField(F::DotTypeSearch, 0);
    addField(F::DotThresh, 0.5);
    addField(F::DotDiam, 10);
    addField(F::TargetType, 0);
    addField(F::DotDx, 5);
    addField(F::DotDy, 5);
    // 2.5 is half of the 5 given to DotDx and DotDy, but it is written out as a number: changing
    // those defaults leaves the three shifts as they are.
    addField(F::OriginXShift, 2.5);
    addField(F::OriginYShift, 2.5);
    addField(F::OriginZShift, 2.5);
    addField(F::CalibProcType, 0);
    addField(F::FlagPlane, 0);
    addField(F::FlagPinhole, 1);
    addField(F::CamMod, 3);
    addField(F::XDeg, 2);
    addField(F::YDeg, 2);
    addField(F::ZDeg, 2);
    addField(F::PixAR, 1);
    addField(F::PixPitch, 0.0065);
    addField(F::CorrMod, 2);
    addField(F::CylRad, 30);
    addField(F::CylThick, 2);
    addField(F::CylNRatio, 1);
    addField(F::CorrMod_Cyl, 0);
    addField(F::FlagSaveLOS, 0);
    setup("PROpar_Mivra", "Process_Mivra");
    appendUnchecked({"FlagTarget_reset", "FlagCalib_reset"});
}

VISpar_Mivra::VISpar_Mivra(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::cfgName, "");
    addField(F::FlagRunning, false);
    addField(F::nPlane, 0);
    // plane and cam start at 1 while nPlane and nCam start at 0, so in a new record each is
    // greater than its counterpart.
    addField(F::plane, 1);
    addField(F::nCam, 0);
    addField(F::cam, 1);
    addField(F::defaultScaleFactor, 1.0);
    addField(F::scaleFactor, 1.0);
    addField(F::scrollBarValues, Value::listOf({0, 0}));
    addField(F::LLim, 0);
    addField(F::LMin, 0);
    addField(F::LMax, 1);
    addField(F::MaskType, 0);
    addField(F::DotDiam, 0);
    addField(F::FlagShowMask, true);
    addField(F::FlagPlotMask, false);
    addField(F::orPosAndShift, emptyList());
    addField(F::angAndMask, emptyList());
    addField(F::spotDistAndRemoval, emptyList());
    addField(F::imList, emptyList());
    addField(F::imEx, emptyList());
    addField(F::splitterSizes, emptyList());
    addField(F::FlagResetLevels, true);
    addField(F::FlagResetZoom, true);
    addField(F::errorMessage, "");
    setup("VISpar_Mivra", "Vis_Mivra");
}
