#include "core/OUTpar.h"

#include "core/procTools.h"

#include <cmath>
#include <stdexcept>

bool OUTpar::FlagAutoReshape = true;

const std::vector<std::pair<QString, QString>>& outType_dict() {
    static const std::vector<std::pair<QString, QString>> t{
        {QStringLiteral(".mat"), QStringLiteral("binary (.mat)")},
        {QStringLiteral(".plt"), QStringLiteral("tecplot (.plt)")}};
    return t;
}

const QStringList& outType_items() {
    static const QStringList items = [] {
        QStringList l;
        for (const auto& e : outType_dict()) l << e.second;
        return l;
    }();
    return items;
}

QString outTypeExt(const Value& outType) {
    const auto& types = outType_dict();
    const bool whole = outType.isInt() || (outType.isReal() && outType.toDouble() == std::floor(outType.toDouble()));
    if (whole) {
        const double k = outType.toDouble();
        if (k >= 0 && k < static_cast<double>(types.size())) return types[static_cast<std::size_t>(k)].first;
    }
    QStringList choices;
    for (std::size_t k = 0; k < types.size(); ++k) choices << QStringLiteral("%1 (%2)").arg(k).arg(types[k].first);
    throw std::invalid_argument(QStringLiteral("Unknown result-file type %1: the type must be %2.")
                                    .arg(outType.repr(), choices.join(QLatin1String(" or ")))
                                    .toStdString());
}

OUTpar::OUTpar(ProcStep ps) : TABpar(DeferSetup{}) {
    const TypeCode process = ps.Process.toCode();
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("FlagProc", process != ProcessTypes::min);
    addField("FlagCalib", process != ProcessTypes::piv);
    addField("FlagSave", true);
    addField("root", "out");
    addField("OptionValidRoot", 1);
    addField("outType", 0);
    addField("FlagSame_as_input", true);
    addField("path", "./");
    addField("inputPath", "./");
    addField("OptionValidPath", 1);
    addField("FlagSubfold", true);
    addField("subfold", "out_Fluxa/");
    addField("userSubfold", (*this)["subfold"]);
    addField("OptionValidSubFold", 1);
    addField("imageFile", Value());
    addField("imageFileMin", Value());
    addField("OptionValidMin", 1);
    addField("x", 0);
    addField("y", 0);
    addField("w", 1);
    addField("h", 1);
    addField("W", 1);
    addField("H", 1);
    addField("aimop", Value::listOf({0}));
    addField("bimop", Value::listOf({0}));
    addField("vecop", Value::listOf({0}));
    addField("xres", 1.0);
    addField("pixAR", 1.0);
    addField("dt", 1000.0);
    addField("unit", false);
    addField("res", 0.0);
    addField("def_reg", Value::listOf({-20.0, 20.0, -20.0, 20.0}));
    addField("x_min", -50.0);
    addField("x_max", 50.0);
    addField("y_min", -50.0);
    addField("y_max", 50.0);
    addField("FlagWarnCR", false);
    addField("warnCR", "");
    addField("zconst", 0.0);
    addField("xterm", 0.0);
    addField("yterm", 0.0);
    addField("FlagDISP", ps.Step.toCode() == StepTypes::disp);
    setup("OUTpar", "Output");
    (*this)["OptionDone"] = 0;
    appendUnchecked({"FlagAutoReshape", "OptionValidPath", "OptionValidSubFold", "OptionValidRoot"});
}
