#include "core/PROpar.h"

#include "core/recordHelpers.h"

#include <stdexcept>

int PROpar::mode = PROpar::mode_init;

int cont_fields(const QStringList& names) {
    int n = 0;
    for (const QString& name : names)
        if (!name.contains(QLatin1String("fields")) && !name.startsWith(QLatin1Char('_'))) ++n;
    return n;
}

namespace {
void checkWindows(const std::vector<int>& WSize, const std::vector<int>& WSpac) {
    if (WSize.empty() || WSize.size() != WSpac.size())
        throw std::invalid_argument(
            QStringLiteral("The interrogation windows need one grid spacing per window size and at least one "
                           "window: %1 window sizes and %2 spacings were given.")
                .arg(WSize.size())
                .arg(WSpac.size())
                .toStdString());
}

std::vector<int> windowList(const Value& Vect, std::size_t k, const char* what) {
    if (!Vect.isList() || Vect.size() <= k || !Vect[k].isList())
        throw std::invalid_argument(
            QStringLiteral("The record holds no list of %1 in its interrogation windows.").arg(QLatin1String(what))
                .toStdString());
    for (const Value& v : Vect[k].list())
        if (!v.isNumber())
            throw std::invalid_argument(
                QStringLiteral("The %1 of the interrogation windows must be whole numbers.").arg(QLatin1String(what))
                    .toStdString());
    return Vect[k].toIntList();
}
} // namespace

PROpar::PROpar(ProcStep ps) : PROpar(top_init, WSize_init, WSpac_init, std::move(ps)) {}

PROpar::PROpar(int top, const std::vector<int>& WSize, const std::vector<int>& WSpac, ProcStep ps)
    : TABpar(DeferSetup{}) {
    checkWindows(WSize, WSpac);
    const int Nit = static_cast<int>(WSize.size());

    // A group is the run of fields created since the previous boundary.
    int mark = 0;
    auto closeGroup = [this, &mark] {
        const QStringList names = attrNames();
        const QStringList group = names.mid(mark);
        mark = cont_fields(names);
        return group;
    };

    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("FlagCustom", false);
    addField("FlagFinIt_reset", false);
    addField("FlagInterp_reset", false);
    addField("FlagValidation_reset", false);
    addField("FlagWindowing_reset", false);
    addField("mode", 0);
    addField("top", top);
    addField("prev_top", top);
    addField("custom_top_name", "");
    const QStringList base_fields = closeGroup();

    addField("Nit", Nit);
    addField("Vect", Value::listOf({intList(WSize), intList(WSpac), intList(WSize), intList(WSpac)}));
    addField("VectFlag", Value::listOf({true, true, true, true}));
    addField("flag_rect_wind", false);
    addField("FlagBordo", 1);
    const QStringList IW_fields = closeGroup();

    addField("FlagDirectCorr", 1);
    addField("NIterazioni", 0);
    const QStringList FinalIt_fields = closeGroup();

    addField("IntIniz", 1);
    addField("IntIniz_ind_list", Value::listOf({3, 1, 2}));
    addField("IntFin", 1);
    addField("IntFin_ind_list", Value::listOf({3, 1, 2}));
    addField("FlagInt", 0);
    addField("IntCorr", 0);
    addField("IntVel", 1);
    const QStringList Int_fields = closeGroup();

    addField("FlagMedTest", 1);
    addField("TypeMed", 1);
    addField("KernMed", 1);
    addField("SogliaMed", 2.0);
    addField("ErroreMed", 0.5);
    addField("JumpMed", 1);
    addField("FlagSNTest", 0);
    addField("SogliaSN", 1.5);
    addField("FlagCPTest", 0);
    addField("SogliaCP", 0.2);
    addField("FlagNogTest", 0);
    addField("SogliaMedia", 0.25);
    addField("SogliaNumVet", 0.1);
    addField("SogliaNoise", 2.0);
    addField("SogliaStd", 3.0);
    addField("FlagCorrezioneVel", 1);
    addField("FlagSecMax", 1);
    addField("FlagCorrHart", 0);
    const QStringList Validation_fields = closeGroup();

    const auto rows = static_cast<std::size_t>(Nit);
    addField("vFlagCalcVel", repeated(rows, 0));
    addField("vFlagWindowing", repeated(rows, 0));
    addField("vSemiDimCalcVel", repeated(rows, 0));
    addField("vMaxDisp", repeated(rows, -4));
    Value vDC = repeated(rows, 0);
    if (Nit > 1) vDC[rows - 1] = (*this)["FlagDirectCorr"];
    addField("vDC", std::move(vDC));
    addField("FlagAdaptative", 0);
    addField("NItAdaptative", 2);
    addField("MinC", 0.4);
    addField("MaxC", 0.75);
    addField("LarMin", 1);
    addField("LarMax", 16);
    addField("FlagSommaProd", 0);
    const QStringList Wind_fields = closeGroup();

    addField("row", 0);
    addField("col", 0);

    applyPreset(top);

    const auto row = static_cast<std::size_t>((*this)["row"].toInt());
    addField("FlagCalcVel", (*this)["vFlagCalcVel"][row]);
    addField("FlagWindowing", (*this)["vFlagWindowing"][row]);
    addField("SemiDimCalcVel", (*this)["vSemiDimCalcVel"][row]);
    addField("MaxDisp", (*this)["vMaxDisp"][row]);
    addField("FlagDC_it", (*this)["vDC"][row]);

    addField("base_fields", Value(base_fields));
    addField("IW_fields", Value(IW_fields));
    addField("FinalIt_fields", Value(FinalIt_fields));
    addField("Int_fields", Value(Int_fields));
    addField("Validation_fields", Value(Validation_fields));
    addField("Wind_fields", Value(Wind_fields));

    setup("PROpar", "Process");
    appendUnchecked({"prev_top", "mode", "FlagFinIt_reset", "FlagInterp_reset", "FlagValidation_reset",
                     "FlagWindowing_reset", "FlagCustom", "IntIniz_ind_list", "IntFin_ind_list", "VectFlag",
                     "flag_rect_wind", "row", "col", "FlagCalcVel", "FlagWindowing", "SemiDimCalcVel", "MaxDisp",
                     "FlagDC_it"});
}

void PROpar::applyPreset(int top) {
    struct Preset {
        int IntIniz, IntFin, IntVel, NIterazioni, window, semiDim;
    };
    // custom, preview, fast, standard, advanced, high resolution, adaptative
    static constexpr Preset presets[] = {{53, 53, 52, 2, 0, 0}, {3, 3, 1, 0, 0, 0},    {1, 1, 1, 1, 0, 0},
                                         {53, 53, 52, 2, 0, 0}, {57, 57, 53, 2, 2, 0}, {57, 57, 53, 10, 2, 3},
                                         {57, 57, 53, 20, 2, 3}};
    const bool known = top >= 0 && top < static_cast<int>(std::size(presets));
    const Preset p = known ? presets[top] : Preset{1, 1, 1, 0, 0, 0};

    (*this)["IntIniz"] = p.IntIniz;
    (*this)["IntFin"] = p.IntFin;
    (*this)["IntVel"] = p.IntVel;
    (*this)["NIterazioni"] = p.NIterazioni;

    const std::size_t Nit = (*this)["vMaxDisp"].size();
    (*this)["vFlagCalcVel"] = repeated(Nit, p.window);
    (*this)["vFlagWindowing"] = repeated(Nit, p.window);
    (*this)["vSemiDimCalcVel"] = repeated(Nit, p.semiDim);

    if (top == 6) {
        // The adaptive iterations get one more row of their own.
        (*this)["FlagAdaptative"] = 1;
        (*this)["vFlagCalcVel"].append(p.window);
        (*this)["vFlagWindowing"].append(p.window);
        (*this)["vSemiDimCalcVel"].append((*this)["LarMax"]);
        for (const char* name : {"vMaxDisp", "vDC"}) {
            Value& list = (*this)[QLatin1String(name)];
            list.append(list.list().back());
        }
    }
}

void PROpar::change_top(int top_new) {
    const Value& Vect = (*this)["Vect"];
    const std::vector<int> WSize = windowList(Vect, 0, "window sizes");
    const std::vector<int> WSpac = windowList(Vect, 1, "grid spacings");

    PROpar fresh(top_new, WSize, WSpac, ProcStep{(*this)["Process"], (*this)["Step"]});
    fresh.copyfromfields(this, fresh["parFields"].toTextList(), QStringList{QStringLiteral("tip")});

    const QStringList IW = (*this)["IW_fields"].toTextList();
    for (const QString& f : fieldNames()) {
        if (IW.contains(f)) continue;
        if (const Value* v = fresh.find(f)) setAttr(f, *v);
    }
}

// ---------------------------------------------------------------- PROpar_Min

PROpar_Min::PROpar_Min(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("FlagTR", false);
    addField("LaserType", 0);
    addField("SogliaNoise", 5.0);
    addField("SogliaStd", 1.5);
    setup("PROpar_Min", "Process_Min");
}

// ---------------------------------------------------------------- PROpar_Disp

PROpar_Disp::PROpar_Disp(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("Nit", 5);
    addField("frames", 1);
    addField("IntIniz", 57);
    addField("IntIniz_ind_list", Value::listOf({3, 1, 2}));
    addField("Vect", Value::listOf({256, 128, 256, 128}));
    addField("SemiWidth_Epipolar", 40);
    addField("Filter_SemiWidth", 10);
    addField("Threshold", 0.5);
    addField("Nit_OutDet", 5);
    addField("Std_Threshold", 3.0);
    setup("PROpar_Disp", "PROCESS_Tab_Disp");
}
