#pragma once
// Output record of minimum, PIV, disparity and stereo-PIV steps, and the
// table of result-file types its `outType` indexes.

#include "core/TabTools.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Result-file types in index order: extension and the text of the type choice.
const std::vector<std::pair<QString, QString>>& outType_dict();
// The texts of outType_dict in the same order.
const QStringList& outType_items();
// Extension of a result-file type code. Throws std::invalid_argument with a
// clear message when the code is not a whole number indexing outType_dict
// (a record read from a file may hold anything).
QString outTypeExt(const Value& outType);

class OUTpar : public TABpar {
    FLUXA_RECORD(OUTpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<bool> FlagProc{"FlagProc"};
        static constexpr RecordField<bool> FlagCalib{"FlagCalib"};
        static constexpr RecordField<bool> FlagSave{"FlagSave"};
        static constexpr RecordField<QString> root{"root"};
        static constexpr RecordField<int> OptionValidRoot{"OptionValidRoot"};
        static constexpr RecordField<int> outType{"outType"};
        static constexpr RecordField<bool> FlagSame_as_input{"FlagSame_as_input"};
        static constexpr RecordField<QString> path{"path"};
        static constexpr RecordField<QString> inputPath{"inputPath"};
        static constexpr RecordField<int> OptionValidPath{"OptionValidPath"};
        static constexpr RecordField<bool> FlagSubfold{"FlagSubfold"};
        static constexpr RecordField<QString> subfold{"subfold"};
        static constexpr RecordField<QString> userSubfold{"userSubfold"};
        static constexpr RecordField<int> OptionValidSubFold{"OptionValidSubFold"};
        static constexpr RecordField<Value> imageFile{"imageFile"};
        static constexpr RecordField<Value> imageFileMin{"imageFileMin"};
        static constexpr RecordField<int> OptionValidMin{"OptionValidMin"};
        static constexpr RecordField<int> x{"x"};
        static constexpr RecordField<int> y{"y"};
        static constexpr RecordField<int> w{"w"};
        static constexpr RecordField<int> h{"h"};
        static constexpr RecordField<int> W{"W"};
        static constexpr RecordField<int> H{"H"};
        static constexpr RecordField<Value::List> aimop{"aimop"};
        static constexpr RecordField<Value::List> bimop{"bimop"};
        static constexpr RecordField<Value::List> vecop{"vecop"};
        static constexpr RecordField<double> xres{"xres"};
        static constexpr RecordField<double> pixAR{"pixAR"};
        static constexpr RecordField<double> dt{"dt"};
        static constexpr RecordField<bool> unit{"unit"};
        static constexpr RecordField<double> res{"res"};
        static constexpr RecordField<Value::List> def_reg{"def_reg"};
        static constexpr RecordField<double> x_min{"x_min"};
        static constexpr RecordField<double> x_max{"x_max"};
        static constexpr RecordField<double> y_min{"y_min"};
        static constexpr RecordField<double> y_max{"y_max"};
        static constexpr RecordField<bool> FlagWarnCR{"FlagWarnCR"};
        static constexpr RecordField<QString> warnCR{"warnCR"};
        static constexpr RecordField<double> zconst{"zconst"};
        static constexpr RecordField<double> xterm{"xterm"};
        static constexpr RecordField<double> yterm{"yterm"};
        static constexpr RecordField<bool> FlagDISP{"FlagDISP"};
    };
    // When the image size or the input folder changes, the Output tab resets
    // the region and the rotations: one value for the whole program, not a
    // field, never saved.
    static bool FlagAutoReshape;

    explicit OUTpar(ProcStep ps = {});
};
