#pragma once
// Input record of minimum, PIV, disparity and stereo-PIV steps: the input
// folder and its scan, the import-tool settings, the pair lists of every
// camera and what the bridges copy in from earlier steps.

#include "core/TabTools.h"
#include "core/procTools.h"

// Snapshot of the import-tool settings at the last import, nested in INPpar.
class ImportPar : public TABpar {
    FLUXA_RECORD(ImportPar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value::List> frame_1{"frame_1"};
        static constexpr RecordField<Value::List> frame_2{"frame_2"};
        static constexpr RecordField<int> inp_ncam{"inp_ncam"};
        static constexpr RecordField<int> inp_cam{"inp_cam"};
        static constexpr RecordField<int> ind_in{"ind_in"};
        static constexpr RecordField<int> npairs{"npairs"};
        static constexpr RecordField<int> step{"step"};
        static constexpr RecordField<bool> FlagTR_Import{"FlagTR_Import"};
        static constexpr RecordField<bool> FlagImport{"FlagImport"};
    };
    explicit ImportPar(int ncam = 1);
};

class INPpar : public TABpar {
    FLUXA_RECORD(INPpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<bool> FlagCam{"FlagCam"};
        static constexpr RecordField<QString> path{"path"};
        static constexpr RecordField<int> OptionValidPath{"OptionValidPath"};
        static constexpr RecordField<TABpar> imSet{"imSet"};
        static constexpr RecordField<Value::List> frame_1{"frame_1"};
        static constexpr RecordField<Value::List> frame_2{"frame_2"};
        static constexpr RecordField<int> inp_ncam{"inp_ncam"};
        static constexpr RecordField<int> inp_cam{"inp_cam"};
        static constexpr RecordField<int> ind_in{"ind_in"};
        static constexpr RecordField<int> npairs{"npairs"};
        static constexpr RecordField<int> step{"step"};
        static constexpr RecordField<bool> FlagTR_Import{"FlagTR_Import"};
        static constexpr RecordField<int> nExImTree{"nExImTree"};
        static constexpr RecordField<Value::List> exImTreeExp{"exImTreeExp"};
        static constexpr RecordField<Value::List> exImList{"exImList"};
        static constexpr RecordField<Value::List> exImEx{"exImEx"};
        static constexpr RecordField<bool> FlagImport{"FlagImport"};
        static constexpr RecordField<TABpar> importPar{"importPar"};
        static constexpr RecordField<int> ncam{"ncam"};
        static constexpr RecordField<Value::List> imList{"imList"};
        static constexpr RecordField<Value::List> imEx{"imEx"};
        static constexpr RecordField<int> nimg{"nimg"};
        static constexpr RecordField<Value::List> selection{"selection"};
        static constexpr RecordField<bool> FlagMIN{"FlagMIN"};
        static constexpr RecordField<bool> FlagTR{"FlagTR"};
        static constexpr RecordField<int> LaserType{"LaserType"};
        static constexpr RecordField<Value::List> imListMin{"imListMin"};
        static constexpr RecordField<bool> FlagCAL{"FlagCAL"};
        static constexpr RecordField<Value::List> calList{"calList"};
        static constexpr RecordField<Value::List> calEx{"calEx"};
        static constexpr RecordField<Value::List> pathCompleter{"pathCompleter"};
    };
    // Switches of the Input tab for the whole program: not fields, never
    // saved or copied.
    static bool FlagAutoList;  // a folder scan rebuilds the pair lists at once
    static bool FlagAutoFrame; // frame choices follow the scan's partner links
    static bool FlagExample;   // the import tool shows its example list

    explicit INPpar(ProcStep ps = {});

    // The fewest cameras of a step of process type `process`; a type whose
    // cameras the user chooses (ProcessTypes::threeCameras) takes more.
    static int minimumCameras(TypeCode process);
    // The cameras an Input record of `process` holds when the user asked
    // for `asked` (inp_ncam): the minimum, or more where the type takes more.
    static int cameras(TypeCode process, int asked);
};
