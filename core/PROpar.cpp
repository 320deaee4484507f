/*
 * Builds processing records and switches them between presets. The PROpar constructor checks the
 * windows, adds default fields group by group, lets applyPreset overwrite some of them, and only
 * then copies the values of the current row and stores the group name lists. To switch presets,
 * change_top builds a second record from the new preset and the old windows, then copies its
 * fields back except those of the window group. PROpar_Min and PROpar_Disp have no presets and
 * just add their defaults.
 */
#include "core/PROpar.h"

#include "core/recordHelpers.h"

#include <stdexcept>

int PROpar::mode = PROpar::mode_init;

// Of {top, _x, base_fields} only top counts, giving 1. closeGroup uses the result as a start index
// into the full name list, so skipped names must not precede a group boundary.
int cont_fields(const QStringList& names) {
    int n = 0;
    for (const QString& name : names)
        if (!name.contains(QLatin1String("fields")) && !name.startsWith(QLatin1Char('_'))) ++n;
    return n;
}

namespace {
// Guarantees at least one row, which the constructor needs to read row 0 and applyPreset needs to
// take the last entry of a list.
void checkWindows(const std::vector<int>& WSize, const std::vector<int>& WSpac) {
    if (WSize.empty() || WSize.size() != WSpac.size())
        throw std::invalid_argument(
            QStringLiteral("The interrogation windows need one grid spacing per window size and at least one "
                           "window: %1 window sizes and %2 spacings were given.")
                .arg(WSize.size())
                .arg(WSpac.size())
                .toStdString());
}

// Checks the nesting and the element types before converting, so a malformed Vect ends in an
// exception with a readable message. An empty inner list passes here and is rejected later by
// checkWindows.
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

// Standard preset with windows 128, 64, 32 and spacings 64, 16, 8.
PROpar::PROpar(ProcStep ps) : PROpar(top_init, WSize_init, WSpac_init, std::move(ps)) {}

PROpar::PROpar(int top, const std::vector<int>& WSize, const std::vector<int>& WSpac, ProcStep ps)
    : TABpar(DeferSetup{}) {
    checkWindows(WSize, WSpac);
    const int Nit = static_cast<int>(WSize.size());

    // A group is the run of fields created since the previous boundary.
    int mark = 0;
    // Returns the names added since the last call, then moves the mark. The first call starts at 0
    // and takes in all names present by then. Moving an addField across a closeGroup therefore
    // changes the group lists.
    auto closeGroup = [this, &mark] {
        const QStringList names = attrNames();
        const QStringList group = names.mid(mark);
        mark = cont_fields(names);
        return group;
    };

    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::FlagCustom, false);
    addField(F::FlagFinIt_reset, false);
    addField(F::FlagInterp_reset, false);
    addField(F::FlagValidation_reset, false);
    addField(F::FlagWindowing_reset, false);
    addField(F::mode, 0);
    addField(F::top, top);
    addField(F::prev_top, top);
    addField(F::custom_top_name, "");
    const QStringList base_fields = closeGroup();

    addField(F::Nit, Nit);
    // Sizes and spacings are stored twice, as lists 0 and 1 and again as lists 2 and 3, so both
    // pairs start out equal.
    addField(F::Vect, Value::listOf({intList(WSize), intList(WSpac), intList(WSize), intList(WSpac)}));
    addField(F::VectFlag, Value::listOf({true, true, true, true}));
    addField(F::flag_rect_wind, false);
    addField(F::FlagBordo, 1);
    const QStringList IW_fields = closeGroup();

    addField(F::FlagDirectCorr, 1);
    addField(F::NIterazioni, 0);
    const QStringList FinalIt_fields = closeGroup();

    addField(F::IntIniz, 1);
    addField(F::IntIniz_ind_list, Value::listOf({3, 1, 2}));
    addField(F::IntFin, 1);
    addField(F::IntFin_ind_list, Value::listOf({3, 1, 2}));
    addField(F::FlagInt, 0);
    addField(F::IntCorr, 0);
    addField(F::IntVel, 1);
    const QStringList Int_fields = closeGroup();

    addField(F::FlagMedTest, 1);
    addField(F::TypeMed, 1);
    addField(F::KernMed, 1);
    addField(F::SogliaMed, 2.0);
    addField(F::ErroreMed, 0.5);
    addField(F::JumpMed, 1);
    addField(F::FlagSNTest, 0);
    addField(F::SogliaSN, 1.5);
    addField(F::FlagCPTest, 0);
    addField(F::SogliaCP, 0.2);
    addField(F::FlagNogTest, 0);
    addField(F::SogliaMedia, 0.25);
    addField(F::SogliaNumVet, 0.1);
    addField(F::SogliaNoise, 2.0);
    addField(F::SogliaStd, 3.0);
    addField(F::FlagCorrezioneVel, 1);
    addField(F::FlagSecMax, 1);
    addField(F::FlagCorrHart, 0);
    const QStringList Validation_fields = closeGroup();

    const auto rows = static_cast<std::size_t>(Nit);
    addField(F::vFlagCalcVel, repeated(rows, 0));
    addField(F::vFlagWindowing, repeated(rows, 0));
    addField(F::vSemiDimCalcVel, repeated(rows, 0));
    addField(F::vMaxDisp, repeated(rows, -4));
    Value vDC = repeated(rows, 0);
    // Three windows give {0, 0, 1}; a single window keeps {0}.
    if (Nit > 1) vDC[rows - 1] = (*this)["FlagDirectCorr"];
    addField(F::vDC, std::move(vDC));
    addField(F::FlagAdaptative, 0);
    addField(F::NItAdaptative, 2);
    addField(F::MinC, 0.4);
    addField(F::MaxC, 0.75);
    addField(F::LarMin, 1);
    addField(F::LarMax, 16);
    addField(F::FlagSommaProd, 0);
    const QStringList Wind_fields = closeGroup();

    addField(F::row, 0);
    addField(F::col, 0);

    // Has to run after every field it reads or overwrites exists, and before the row values below
    // are copied, or those would still show the defaults.
    applyPreset(top);

    // The row is 0 here, so the next five fields mirror the first row: with preset 4, FlagCalcVel
    // and FlagWindowing are 2 and MaxDisp is -4.
    const auto row = static_cast<std::size_t>((*this)["row"].toInt());
    addField(F::FlagCalcVel, (*this)["vFlagCalcVel"][row]);
    addField(F::FlagWindowing, (*this)["vFlagWindowing"][row]);
    addField(F::SemiDimCalcVel, (*this)["vSemiDimCalcVel"][row]);
    addField(F::MaxDisp, (*this)["vMaxDisp"][row]);
    addField(F::FlagDC_it, (*this)["vDC"][row]);

    // Added after the last closeGroup because their names contain "fields": cont_fields skips
    // them, so the mark would fall behind the real position.
    addField(F::base_fields, Value(base_fields));
    addField(F::IW_fields, Value(IW_fields));
    addField(F::FinalIt_fields, Value(FinalIt_fields));
    addField(F::Int_fields, Value(Int_fields));
    addField(F::Validation_fields, Value(Validation_fields));
    addField(F::Wind_fields, Value(Wind_fields));

    setup("PROpar", "Process");
    appendUnchecked({"prev_top", "mode", "FlagFinIt_reset", "FlagInterp_reset", "FlagValidation_reset",
                     "FlagWindowing_reset", "FlagCustom", "IntIniz_ind_list", "IntFin_ind_list", "VectFlag",
                     "flag_rect_wind", "row", "col", "FlagCalcVel", "FlagWindowing", "SemiDimCalcVel", "MaxDisp",
                     "FlagDC_it"});
}

// Meant to run once, on newly built lists. A second call with top 6 would append yet another row,
// and a call with a different preset would leave FlagAdaptative set; change_top avoids both by
// building a new record.
void PROpar::applyPreset(int top) {
    struct Preset {
        int IntIniz, IntFin, IntVel, NIterazioni, window, semiDim;
    };
    // custom, preview, fast, standard, advanced, high resolution, adaptative
    static constexpr Preset presets[] = {{53, 53, 52, 2, 0, 0}, {3, 3, 1, 0, 0, 0},    {1, 1, 1, 1, 0, 0},
                                         {53, 53, 52, 2, 0, 0}, {57, 57, 53, 2, 2, 0}, {57, 57, 53, 10, 2, 3},
                                         {57, 57, 53, 20, 2, 3}};
    const bool known = top >= 0 && top < static_cast<int>(std::size(presets));
    // An index outside 0 to 6, such as -1 or 7, takes a fallback equal to the defaults the
    // constructor has already set.
    const Preset p = known ? presets[top] : Preset{1, 1, 1, 0, 0, 0};

    (*this)["IntIniz"] = p.IntIniz;
    (*this)["IntFin"] = p.IntFin;
    (*this)["IntVel"] = p.IntVel;
    (*this)["NIterazioni"] = p.NIterazioni;

    // The row count comes from vMaxDisp, which has not been lengthened yet at this point.
    const std::size_t Nit = (*this)["vMaxDisp"].size();
    (*this)["vFlagCalcVel"] = repeated(Nit, p.window);
    (*this)["vFlagWindowing"] = repeated(Nit, p.window);
    (*this)["vSemiDimCalcVel"] = repeated(Nit, p.semiDim);

    // With three windows the lists grow to four rows: vSemiDimCalcVel becomes {3, 3, 3, 16}, its
    // last entry taken from LarMax, while the field Nit stays 3.
    if (top == 6) {
        // The adaptive iterations get one more row of their own.
        (*this)["FlagAdaptative"] = 1;
        (*this)["vFlagCalcVel"].append(p.window);
        (*this)["vFlagWindowing"].append(p.window);
        (*this)["vSemiDimCalcVel"].append((*this)["LarMax"]);
        // These two repeat their last entry, so {0, 0, 1} in vDC becomes {0, 0, 1, 1}.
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

    // Empty lists or lists of unequal length throw in this constructor, while the current record
    // is still untouched.
    PROpar fresh(top_new, WSize, WSpac, ProcStep{(*this)["Process"], (*this)["Step"]});
    // Carries the identity of this record over to the new one first; otherwise the loop below
    // would overwrite it with fresh values.
    fresh.copyfromfields(this, fresh["parFields"].toTextList(), QStringList{QStringLiteral("tip")});

    const QStringList IW = (*this)["IW_fields"].toTextList();
    for (const QString& f : fieldNames()) {
        // The new record was built from lists 0 and 1 only, so copying its Vect would lose lists 2
        // and 3 where they differ, and VectFlag and FlagBordo would fall back to their defaults.
        if (IW.contains(f)) continue;
        // A field the new record lacks keeps its present value.
        if (const Value* v = fresh.find(f)) setAttr(f, *v);
    }
}

// ---------------------------------------------------------------- PROpar_Min

PROpar_Min::PROpar_Min(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::FlagTR, false);
    addField(F::LaserType, 0);
    addField(F::SogliaNoise, 5.0);
    addField(F::SogliaStd, 1.5);
    setup("PROpar_Min", "Process_Min");
}

// ---------------------------------------------------------------- PROpar_Disp

PROpar_Disp::PROpar_Disp(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::Nit, 5);
    addField(F::frames, 1);
    addField(F::IntIniz, 57);
    addField(F::IntIniz_ind_list, Value::listOf({3, 1, 2}));
    // Four plain numbers, so windowList would reject this value: its entry 0 is not itself a list.
    addField(F::Vect, Value::listOf({256, 128, 256, 128}));
    addField(F::SemiWidth_Epipolar, 40);
    addField(F::Filter_SemiWidth, 10);
    addField(F::Threshold, 0.5);
    addField(F::Nit_OutDet, 5);
    addField(F::Std_Threshold, 3.0);
    setup("PROpar_Disp", "PROCESS_Tab_Disp");
}
