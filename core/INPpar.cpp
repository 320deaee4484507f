#include "core/INPpar.h"

#include "core/ImageSet.h"
#include "core/procTools.h"
#include "core/recordHelpers.h"

bool INPpar::FlagAutoList = true;
bool INPpar::FlagAutoFrame = true;
bool INPpar::FlagExample = true;

ImportPar::ImportPar(int ncam) : TABpar(DeferSetup{}) {
    const auto n = static_cast<std::size_t>(ncam > 0 ? ncam : 0);
    addField("frame_1", repeated(n, -1));
    addField("frame_2", repeated(n, -1));
    addField("inp_ncam", ncam);
    addField("inp_cam", 1);
    addField("ind_in", 0);
    addField("npairs", 0);
    addField("step", 0);
    addField("FlagTR_Import", false);
    addField("FlagImport", true);
    addField("OptionDone", 0); // keeps this place; the base part sets it to 1
    setup("INPpar", "Input");
}

namespace {
int camerasOf(TypeCode process) {
    if (process == ProcessTypes::tpiv) return 3;
    if (process == ProcessTypes::spiv) return 2;
    return 1;
}
} // namespace

INPpar::INPpar(ProcStep ps) : TABpar(DeferSetup{}) {
    const TypeCode process = ps.Process.toCode();
    const int ncam = camerasOf(process);
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("FlagCam", false);
    addField("path", "./");
    addField("OptionValidPath", 1);
    addField("imSet", Value(std::make_unique<ImageSet>()));
    addField("frame_1", Value::listOf({-1}));
    addField("frame_2", Value::listOf({-1}));
    addField("inp_ncam", ncam);
    addField("inp_cam", 1);
    addField("ind_in", -1);
    addField("npairs", 0);
    addField("step", 1);
    addField("FlagTR_Import", false);
    addField("nExImTree", 3);
    addField("exImTreeExp", Value::listOf({false, false, false}));
    addField("exImList", cameraFrameLists(1));
    addField("exImEx", cameraFrameLists(1));
    addField("FlagImport", false);
    addField("importPar", Value(std::make_unique<ImportPar>(ncam)));
    addField("ncam", ncam);
    addField("imList", cameraFrameLists(ncam));
    addField("imEx", cameraFrameLists(ncam));
    addField("nimg", 0);
    addField("selection", Value::listOf({0, 0, 0}));
    addField("FlagMIN", ps.Step.toCode() == StepTypes::min);
    addField("FlagTR", false);
    addField("LaserType", 0);
    addField("imListMin", cameraFrameLists(ncam));
    addField("FlagCAL", isIn(process, ProcessTypes::threeCameras));
    addField("calList", Value(Value::List{}));
    addField("calEx", Value(Value::List{}));
    addField("pathCompleter", Value(Value::List{}));
    setup("INPpar", "Input");

    // The snapshot starts as this record's own import settings.
    rec(QStringLiteral("importPar")).copyfrom(this, QStringList{QStringLiteral("name"), QStringLiteral("surname")});
    appendUnchecked({"FlagCam", "OptionValidPath", "FlagAutoList", "FlagAutoFrame", "FlagExample", "inp_cam",
                     "nExImTree", "exImTreeExp", "FlagImport", "importPar", "selection", "FlagDone",
                     "pathCompleter"});
}
