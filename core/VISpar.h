#pragma once
// Vis record: which file of a step is shown and how, with the copies of the
// Output geometry (Out) and of the interrogation windows (Pro) that the
// display needs.

#include "core/TabTools.h"

// Name of the disparity-map image of item i (for instance "it2") of a step
// with output root outPathRoot: in the root's folder, "dispMap_rot_", the
// root's name without extension with "_" added unless it ends in "_", the
// item and ".png", as a normal-form root.
QString dispMapFileName(const QString& outPathRoot, const QString& i);

class VISpar : public TABpar {
    FLUXA_RECORD(VISpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<bool> FlagView{"FlagView"};
        static constexpr RecordField<int> img{"img"};
        static constexpr RecordField<int> nimg{"nimg"};
        static constexpr RecordField<int> frame{"frame"};
        static constexpr RecordField<int> it{"it"};
        static constexpr RecordField<int> cam{"cam"};
        static constexpr RecordField<int> ncam{"ncam"};
        static constexpr RecordField<QString> path{"path"};
        static constexpr RecordField<Value::List> imList{"imList"};
        static constexpr RecordField<QString> image_file{"image_file"};
        static constexpr RecordField<Value::List> fres{"fres"};
        static constexpr RecordField<QString> outPathRoot{"outPathRoot"};
        static constexpr RecordField<QString> name_proc{"name_proc"};
        static constexpr RecordField<QString> result_file{"result_file"};
        static constexpr RecordField<bool> FlagResult{"FlagResult"};
        static constexpr RecordField<int> type{"type"};
        static constexpr RecordField<bool> FlagMIN{"FlagMIN"};
        static constexpr RecordField<bool> FlagTR{"FlagTR"};
        static constexpr RecordField<int> LaserType{"LaserType"};
        static constexpr RecordField<int> Nit{"Nit"};
        static constexpr RecordField<Value::List> imListMin{"imListMin"};
        static constexpr RecordField<QString> image_file_Min{"image_file_Min"};
        static constexpr RecordField<QString> image_file_Disp{"image_file_Disp"};
        static constexpr RecordField<QString> result_file_Mean{"result_file_Mean"};
        static constexpr RecordField<QString> image_file_Current{"image_file_Current"};
        static constexpr RecordField<QString> result_file_Current{"result_file_Current"};
        static constexpr RecordField<bool> FlagShowIW{"FlagShowIW"};
        static constexpr RecordField<bool> FlagShowCR{"FlagShowCR"};
        static constexpr RecordField<bool> FlagSubMIN{"FlagSubMIN"};
        static constexpr RecordField<QString> variable{"variable"};
        static constexpr RecordField<QString> variableKey{"variableKey"};
        static constexpr RecordField<int> field_rep{"field_rep"};
        static constexpr RecordField<Value::List> FlagYInvert{"FlagYInvert"};
        static constexpr RecordField<bool> FlagResetLevels{"FlagResetLevels"};
        static constexpr RecordField<bool> FlagResetSizes{"FlagResetSizes"};
        static constexpr RecordField<int> setPage{"setPage"};
        static constexpr RecordField<ValueMap> vcolorMap{"vcolorMap"};
        static constexpr RecordField<QString> colorMap{"colorMap"};
        static constexpr RecordField<ValueMap> vvectorColor{"vvectorColor"};
        static constexpr RecordField<QString> vectorColor{"vectorColor"};
        static constexpr RecordField<ValueMap> vLim{"vLim"};
        static constexpr RecordField<ValueMap> vmin_default{"vmin_default"};
        static constexpr RecordField<ValueMap> vmax_default{"vmax_default"};
        static constexpr RecordField<ValueMap> vmean_default{"vmean_default"};
        static constexpr RecordField<ValueMap> vrange_default{"vrange_default"};
        static constexpr RecordField<ValueMap> vmin{"vmin"};
        static constexpr RecordField<ValueMap> vmax{"vmax"};
        static constexpr RecordField<ValueMap> vmean{"vmean"};
        static constexpr RecordField<ValueMap> vrange{"vrange"};
        static constexpr RecordField<double> min{"min"};
        static constexpr RecordField<double> max{"max"};
        static constexpr RecordField<double> mean{"mean"};
        static constexpr RecordField<double> range{"range"};
        static constexpr RecordField<Value::List> unit{"unit"};
        static constexpr RecordField<Value::List> size_default{"size_default"};
        static constexpr RecordField<Value::List> size{"size"};
        static constexpr RecordField<double> xmin{"xmin"};
        static constexpr RecordField<double> xmax{"xmax"};
        static constexpr RecordField<double> ymin{"ymin"};
        static constexpr RecordField<double> ymax{"ymax"};
        static constexpr RecordField<int> nclev{"nclev"};
        static constexpr RecordField<double> vecsize{"vecsize"};
        static constexpr RecordField<double> vecwid{"vecwid"};
        static constexpr RecordField<int> vecspac{"vecspac"};
        static constexpr RecordField<double> streamdens{"streamdens"};
        static constexpr RecordField<bool> FlagContourf{"FlagContourf"};
        static constexpr RecordField<Value::List> graphics_fields{"graphics_fields"};
        static constexpr RecordField<TABpar> Out{"Out"};
        static constexpr RecordField<TABpar> Pro{"Pro"};
        static constexpr RecordField<bool> FlagCAL{"FlagCAL"};
        static constexpr RecordField<Value::List> calList{"calList"};
        static constexpr RecordField<Value::List> calEx{"calEx"};
    };
    // Output geometry of the step, saved under the class name "OUT".
    class OUT : public TABpar {
        FLUXA_RECORD(OUT)
    public:
        // Field handles, in the order the fields are added.
        struct F : TABpar::F {
            static constexpr RecordField<int> x{"x"};
            static constexpr RecordField<int> y{"y"};
            static constexpr RecordField<Value::List> vecop{"vecop"};
            static constexpr RecordField<double> x_min{"x_min"};
            static constexpr RecordField<double> x_max{"x_max"};
            static constexpr RecordField<double> y_min{"y_min"};
            static constexpr RecordField<double> y_max{"y_max"};
            static constexpr RecordField<double> xres{"xres"};
            static constexpr RecordField<double> pixAR{"pixAR"};
            static constexpr RecordField<double> zconst{"zconst"};
            static constexpr RecordField<double> xterm{"xterm"};
            static constexpr RecordField<double> yterm{"yterm"};
        };
        OUT();
    };
    // Window sizes and spacings of the step, saved under "PRO".
    class PRO : public TABpar {
        FLUXA_RECORD(PRO)
    public:
        // Field handles, in the order the fields are added.
        struct F : TABpar::F {
            static constexpr RecordField<Value::List> Vect{"Vect"};
            static constexpr RecordField<bool> FlagBordo{"FlagBordo"};
        };
        PRO();
    };

    // Switches of the Vis tab for the whole program: not fields, never saved.
    static bool FlagVis;        // live plotting of a running step allowed
    static bool FlagAutoLevels; // automatic levels
    static bool FlagAutoSizes;  // automatic axis limits

    explicit VISpar(ProcStep ps = {});

    // Result-file name of item i (a pair number, or a text such as "it4")
    // from `fres`; with string "dispMap" the disparity-map image of the item.
    // Empty when `fres` is empty or i is neither a whole number nor a text.
    QString resF(const Value& i, const QString& string = {}) const;
};
