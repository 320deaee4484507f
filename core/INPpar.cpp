/*
 * Builds the default state of the Input record and of the import snapshot nested in it. Both
 * constructors defer the base setup, add their fields with start values, and call setup last, once
 * the fields exist. INPpar derives its camera count from the process type, sizes the pair lists
 * and the snapshot with it, then copies its own settings into the snapshot.
 */
#include "core/INPpar.h"

#include "core/ImageSet.h"
#include "core/procTools.h"
#include "core/recordHelpers.h"

#include <algorithm>

bool INPpar::FlagAutoList = true;
bool INPpar::FlagAutoFrame = true;
bool INPpar::FlagExample = true;

ImportPar::ImportPar(int ncam) : TABpar(DeferSetup{}) {
    // A negative count would wrap to a huge size in the cast, so it becomes 0 and leaves both
    // frame lists empty. With ncam 3 each list holds -1, -1, -1.
    const auto n = static_cast<std::size_t>(ncam > 0 ? ncam : 0);
    addField(F::frame_1, repeated(n, -1));
    addField(F::frame_2, repeated(n, -1));
    addField(F::inp_ncam, ncam);
    addField(F::inp_cam, 1);
    addField(F::ind_in, 0);
    addField(F::npairs, 0);
    addField(F::step, 0);
    addField(F::FlagTR_Import, false);
    addField(F::FlagImport, true);
    addField(F::OptionDone, 0); // keeps this place; the base part sets it to 1
    setup("INPpar", "Input");
}

int INPpar::minimumCameras(TypeCode process) {
    if (process == ProcessTypes::tpiv) return 3;
    if (process == ProcessTypes::spiv) return 2;
    return 1;
}

// For a type in threeCameras with a minimum of 3, asking for 5 gives 5 and asking for 2 gives 3;
// other types ignore the asked count.
int INPpar::cameras(TypeCode process, int asked) {
    const int least = minimumCameras(process);
    return isIn(process, ProcessTypes::threeCameras) ? std::max(asked, least) : least;
}

INPpar::INPpar(ProcStep ps) : TABpar(DeferSetup{}) {
    const TypeCode process = ps.Process.toCode();
    const int ncam = minimumCameras(process);
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::FlagCam, false);
    addField(F::path, "./");
    addField(F::OptionValidPath, 1);
    addField(F::imSet, Value(std::make_unique<ImageSet>()));
    addField(F::frame_1, Value::listOf({-1}));
    addField(F::frame_2, Value::listOf({-1}));
    addField(F::inp_ncam, ncam);
    addField(F::inp_cam, 1);
    addField(F::ind_in, -1);
    addField(F::npairs, 0);
    addField(F::step, 1);
    addField(F::FlagTR_Import, false);
    addField(F::nExImTree, 3);
    addField(F::exImTreeExp, Value::listOf({false, false, false}));
    // The example lists are built for one camera whatever ncam is, unlike imList and imEx below.
    addField(F::exImList, cameraFrameLists(1));
    addField(F::exImEx, cameraFrameLists(1));
    addField(F::FlagImport, false);
    addField(F::importPar, Value(std::make_unique<ImportPar>(ncam)));
    addField(F::ncam, ncam);
    addField(F::imList, cameraFrameLists(ncam));
    addField(F::imEx, cameraFrameLists(ncam));
    addField(F::nimg, 0);
    addField(F::selection, Value::listOf({0, 0, 0}));
    addField(F::FlagMIN, ps.Step.toCode() == StepTypes::min);
    addField(F::FlagTR, false);
    addField(F::LaserType, 0);
    addField(F::imListMin, cameraFrameLists(ncam));
    addField(F::FlagCAL, isIn(process, ProcessTypes::threeCameras));
    addField(F::calList, Value(Value::List{}));
    addField(F::calEx, Value(Value::List{}));
    addField(F::pathCompleter, Value(Value::List{}));
    setup("INPpar", "Input");

    // The snapshot starts as this record's own import settings.
    rec(QStringLiteral("importPar")).copyfrom(this, QStringList{QStringLiteral("name"), QStringLiteral("surname")});
    // FlagAutoList, FlagAutoFrame and FlagExample are static switches shared by all records, not
    // fields added above.
    appendUnchecked({"FlagCam", "OptionValidPath", "FlagAutoList", "FlagAutoFrame", "FlagExample", "inp_cam",
                     "nExImTree", "exImTreeExp", "FlagImport", "importPar", "selection", "FlagDone",
                     "pathCompleter"});
}
