/*
 * Fills the output record with its starting values and translates a result-file type code into an
 * extension. One table, outType_dict, feeds both the choice texts and outTypeExt, so a code is a
 * position in it. The constructor derives three flags from the process and step codes and runs
 * setup after the last addField.
 */
#include "core/OUTpar.h"

#include "core/procTools.h"

#include <cmath>
#include <stdexcept>

bool OUTpar::FlagAutoReshape = true;

// Built on the first call and then shared by reference. The position of an entry is the stored
// code, so reordering would change what existing records mean.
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

// 0 gives .mat and 1.0 gives .plt, while 0.5, -1, 2 and NaN all reach the throw, whose message
// lists the choices as "0 (.mat) or 1 (.plt)".
QString outTypeExt(const Value& outType) {
    const auto& types = outType_dict();
    const bool whole = outType.isInt() || (outType.isReal() && outType.toDouble() == std::floor(outType.toDouble()));
    if (whole) {
        const double k = outType.toDouble();
        // The range is tested on the double, since converting a negative or huge value to an index
        // first would be undefined.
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
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    // A min process gets FlagProc false and FlagCalib true, a piv process the reverse, and any
    // other process both true.
    addField(F::FlagProc, process != ProcessTypes::min);
    addField(F::FlagCalib, process != ProcessTypes::piv);
    addField(F::FlagSave, true);
    addField(F::root, "out");
    addField(F::OptionValidRoot, 1);
    addField(F::outType, 0);
    addField(F::FlagSame_as_input, true);
    addField(F::path, "./");
    addField(F::inputPath, "./");
    addField(F::OptionValidPath, 1);
    addField(F::FlagSubfold, true);
    addField(F::subfold, "out_Fluxa/");
    // Reads the field just added, so subfold has to come first.
    addField(F::userSubfold, (*this)["subfold"]);
    addField(F::OptionValidSubFold, 1);
    addField(F::imageFile, Value());
    addField(F::imageFileMin, Value());
    addField(F::OptionValidMin, 1);
    addField(F::x, 0);
    addField(F::y, 0);
    addField(F::w, 1);
    addField(F::h, 1);
    addField(F::W, 1);
    addField(F::H, 1);
    addField(F::aimop, Value::listOf({0}));
    addField(F::bimop, Value::listOf({0}));
    addField(F::vecop, Value::listOf({0}));
    addField(F::xres, 1.0);
    addField(F::pixAR, 1.0);
    addField(F::dt, 1000.0);
    addField(F::unit, false);
    addField(F::res, 0.0);
    addField(F::def_reg, Value::listOf({-20.0, 20.0, -20.0, 20.0}));
    addField(F::x_min, -50.0);
    addField(F::x_max, 50.0);
    addField(F::y_min, -50.0);
    addField(F::y_max, 50.0);
    addField(F::FlagWarnCR, false);
    addField(F::warnCR, "");
    addField(F::zconst, 0.0);
    addField(F::xterm, 0.0);
    addField(F::yterm, 0.0);
    addField(F::FlagDISP, ps.Step.toCode() == StepTypes::disp);
    setup("OUTpar", "Output");
    (*this)["OptionDone"] = 0;
    appendUnchecked({"FlagAutoReshape", "OptionValidPath", "OptionValidSubFold", "OptionValidRoot"});
}
