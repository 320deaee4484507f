/*
 * Declares the processing records as named fields on a common base, with typed handles in each
 * nested F and the option texts that integer codes refer to. In PROpar the constructor creates the
 * fields and applies a preset once; change_top later swaps the preset while the windows stay. Its
 * fields include lists with one entry per window row, single values copied from the row that the
 * field row selects, and lists of field names by group. The static mode is shared by the whole
 * program, apart from the field of that name.
 */
#pragma once
// Processing records: PROpar (Process tab of PIV and stereo-PIV steps) with
// its presets, field groups and option tables; PROpar_Min (pre-processing);
// PROpar_Disp (disparity).

#include "core/TabTools.h"

#include <QStringList>

#include <vector>

// Number of entries whose name neither contains "fields" nor begins with
// "_": the field count that marks the group boundaries of PROpar.
int cont_fields(const QStringList& names);

// The per-row lists must keep equal lengths: one entry per window size, plus one more under preset
// 6.
class PROpar : public TABpar {
    FLUXA_RECORD(PROpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        // Process and Step are passed on when change_top rebuilds the record, so a preset switch
        // does not alter them.
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<bool> FlagCustom{"FlagCustom"};
        static constexpr RecordField<bool> FlagFinIt_reset{"FlagFinIt_reset"};
        static constexpr RecordField<bool> FlagInterp_reset{"FlagInterp_reset"};
        static constexpr RecordField<bool> FlagValidation_reset{"FlagValidation_reset"};
        static constexpr RecordField<bool> FlagWindowing_reset{"FlagWindowing_reset"};
        static constexpr RecordField<int> mode{"mode"};
        // Kept as given, even when it lies outside the preset table and the fallback values apply.
        static constexpr RecordField<int> top{"top"};
        // Starts equal to top.
        static constexpr RecordField<int> prev_top{"prev_top"};
        static constexpr RecordField<QString> custom_top_name{"custom_top_name"};
        // Number of window sizes. Preset 6 leaves it alone, so the per-row lists are then one
        // entry longer than this.
        static constexpr RecordField<int> Nit{"Nit"};
        // Four inner lists: sizes, spacings, sizes, spacings. change_top reads just the first two
        // and leaves the whole field in place.
        static constexpr RecordField<Value::List> Vect{"Vect"};
        // Four flags, as many as Vect has lists, all true at first.
        static constexpr RecordField<Value::List> VectFlag{"VectFlag"};
        static constexpr RecordField<bool> flag_rect_wind{"flag_rect_wind"};
        static constexpr RecordField<int> FlagBordo{"FlagBordo"};
        // Read once during construction, as the last entry of vDC when there is more than one
        // window.
        static constexpr RecordField<int> FlagDirectCorr{"FlagDirectCorr"};
        // Set by the preset: 0 for preview, 1 for fast, 2 for custom, standard and advanced, 10
        // for high resolution and 20 for adaptative.
        static constexpr RecordField<int> NIterazioni{"NIterazioni"};
        // The default of 1 is replaced by the preset, which gives IntFin the same value: 53 for
        // standard, 57 from advanced on.
        static constexpr RecordField<int> IntIniz{"IntIniz"};
        static constexpr RecordField<Value::List> IntIniz_ind_list{"IntIniz_ind_list"};
        static constexpr RecordField<int> IntFin{"IntFin"};
        static constexpr RecordField<Value::List> IntFin_ind_list{"IntFin_ind_list"};
        static constexpr RecordField<int> FlagInt{"FlagInt"};
        static constexpr RecordField<int> IntCorr{"IntCorr"};
        // Set by the preset to 52 for custom and standard, 53 from advanced on, and 1 otherwise.
        static constexpr RecordField<int> IntVel{"IntVel"};
        static constexpr RecordField<int> FlagMedTest{"FlagMedTest"};
        static constexpr RecordField<int> TypeMed{"TypeMed"};
        static constexpr RecordField<int> KernMed{"KernMed"};
        static constexpr RecordField<double> SogliaMed{"SogliaMed"};
        static constexpr RecordField<double> ErroreMed{"ErroreMed"};
        static constexpr RecordField<int> JumpMed{"JumpMed"};
        static constexpr RecordField<int> FlagSNTest{"FlagSNTest"};
        static constexpr RecordField<double> SogliaSN{"SogliaSN"};
        static constexpr RecordField<int> FlagCPTest{"FlagCPTest"};
        static constexpr RecordField<double> SogliaCP{"SogliaCP"};
        static constexpr RecordField<int> FlagNogTest{"FlagNogTest"};
        static constexpr RecordField<double> SogliaMedia{"SogliaMedia"};
        static constexpr RecordField<double> SogliaNumVet{"SogliaNumVet"};
        static constexpr RecordField<double> SogliaNoise{"SogliaNoise"};
        static constexpr RecordField<double> SogliaStd{"SogliaStd"};
        static constexpr RecordField<int> FlagCorrezioneVel{"FlagCorrezioneVel"};
        static constexpr RecordField<int> FlagSecMax{"FlagSecMax"};
        static constexpr RecordField<int> FlagCorrHart{"FlagCorrHart"};
        // One entry per row, equal to those of vFlagWindowing when built: 2 for presets 4 to 6,
        // otherwise 0.
        static constexpr RecordField<Value::List> vFlagCalcVel{"vFlagCalcVel"};
        static constexpr RecordField<Value::List> vFlagWindowing{"vFlagWindowing"};
        // Entries are 3 for presets 5 and 6 and 0 for the others, except that the extra row of
        // preset 6 holds LarMax.
        static constexpr RecordField<Value::List> vSemiDimCalcVel{"vSemiDimCalcVel"};
        // Its length is what applyPreset takes as the number of rows, so it must already have one
        // entry per window.
        static constexpr RecordField<Value::List> vMaxDisp{"vMaxDisp"};
        static constexpr RecordField<Value::List> vDC{"vDC"};
        // Set to 1 by preset 6, together with the extra row in the five per-row lists.
        static constexpr RecordField<int> FlagAdaptative{"FlagAdaptative"};
        static constexpr RecordField<int> NItAdaptative{"NItAdaptative"};
        static constexpr RecordField<double> MinC{"MinC"};
        static constexpr RecordField<double> MaxC{"MaxC"};
        static constexpr RecordField<int> LarMin{"LarMin"};
        // Must be added before the preset is applied, since preset 6 copies it into the extra row.
        static constexpr RecordField<int> LarMax{"LarMax"};
        static constexpr RecordField<int> FlagSommaProd{"FlagSommaProd"};
        // Index into the per-row lists. It has to stay below their length, as the constructor uses
        // it without a check.
        static constexpr RecordField<int> row{"row"};
        static constexpr RecordField<int> col{"col"};
        // This field and the next four hold the values of the selected row, read at construction
        // after the preset is applied. Changing row or a list later does not update them by
        // itself.
        static constexpr RecordField<int> FlagCalcVel{"FlagCalcVel"};
        static constexpr RecordField<int> FlagWindowing{"FlagWindowing"};
        static constexpr RecordField<int> SemiDimCalcVel{"SemiDimCalcVel"};
        static constexpr RecordField<int> MaxDisp{"MaxDisp"};
        static constexpr RecordField<int> FlagDC_it{"FlagDC_it"};
        // This and the next five list field names by group. The names row and col and the five
        // values of the selected row belong to no group.
        static constexpr RecordField<Value::List> base_fields{"base_fields"};
        // Doubles as the list of fields change_top must not touch: Nit, Vect, VectFlag,
        // flag_rect_wind and FlagBordo.
        static constexpr RecordField<Value::List> IW_fields{"IW_fields"};
        static constexpr RecordField<Value::List> FinalIt_fields{"FinalIt_fields"};
        static constexpr RecordField<Value::List> Int_fields{"Int_fields"};
        static constexpr RecordField<Value::List> Validation_fields{"Validation_fields"};
        static constexpr RecordField<Value::List> Wind_fields{"Wind_fields"};
    };
    // Option tables of the Process tab; the record's codes index them.
    static inline const QStringList mode_items{"simple", "advanced", "expert"};
    static constexpr int mode_init = 0;
    // The order is tied to the table in applyPreset, which also tests for index 6 directly, so a
    // new or moved entry must be matched there.
    static inline const QStringList top_items{"custom",   "preview",         "fast", "standard",
                                              "advanced", "high resolution", "adaptative resolution"};
    // Index 3, the standard preset.
    static constexpr int top_init = 3;
    // Paired by index with WSpac_init: window 128 has spacing 64, 64 has 16 and 32 has 8. A change
    // of length in one needs the same in the other.
    static inline const std::vector<int> WSize_init{128, 64, 32};
    static inline const std::vector<int> WSpac_init{64, 16, 8};
    static inline const QStringList ImInt_items{"none",
                                                "moving window",
                                                "linear revitalized",
                                                "bilinear/biquadratic/bicubic",
                                                "simplex",
                                                "shift theorem",
                                                "sinc (Whittaker-Shannon)",
                                                "B-spline"};
    // Holds each index of ImInt_items once, here in plain order; a new item needs its index added.
    static inline const std::vector<int> ImInt_order{0, 1, 2, 3, 4, 5, 6, 7};
    static inline const QStringList VelInt_items{"bilinear",      "linear revitalized",           "simplex",
                                                 "shift theorem", "shift theorem (extrapolation)", "B-spline"};
    static inline const std::vector<int> VelInt_order{0, 1, 2, 3, 4, 5};
    static inline const QStringList Wind_items{"top-hat",    "Nogueira", "Blackman", "Blackman-Harris",
                                               "triangular", "Hann",     "Gaussian"};
    // Runs parallel to Wind_items, so BH at index 3 stands for Blackman-Harris.
    static inline const QStringList Wind_abbrev{"TH", "NG", "BL", "BH", "TR", "HN", "GS"};
    // A permutation of 0 to 6 that covers each entry of Wind_items once, not in table order.
    static inline const std::vector<int> Wind_order{0, 2, 6, 3, 5, 1, 4};
    static constexpr int minNIterAdaptative = 5;
    static constexpr bool Flag_type_of_DCs = false;
    static constexpr bool Flag_Hart_corr = false;
    static constexpr bool Flag_Nogueira = false;

    // Process mode shown by the Process tab: one value for the whole
    // program, not a field, never saved (each record keeps its own `mode`).
    static int mode;

    // Builds a record of preset `top` (an index into top_items; any other
    // value gives plain defaults) with one interrogation-window row per
    // window size. Throws std::invalid_argument when WSize is empty or WSize
    // and WSpac differ in length.
    explicit PROpar(ProcStep ps = {});
    // Not explicit, so an int converts to a record of that preset with the default windows.
    PROpar(int top, const std::vector<int>& WSize = WSize_init, const std::vector<int>& WSpac = WSpac_init,
           ProcStep ps = {});

    // Switches to preset top_new in place, keeping the interrogation windows
    // (IW_fields) and the record's identity. Throws std::invalid_argument,
    // leaving the record unchanged, when its window lists are unusable.
    void change_top(int top_new);

private:
    // Expects the per-row lists with one entry per window and all fields it sets to exist.
    void applyPreset(int top);
};

// Has no presets or groups, so its constructor only adds defaults and runs setup.
class PROpar_Min : public TABpar {
    FLUXA_RECORD(PROpar_Min)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<bool> FlagTR{"FlagTR"};
        static constexpr RecordField<int> LaserType{"LaserType"};
        // Shares its name with a PROpar field but starts at 5.0 instead of 2.0; likewise SogliaStd
        // starts at 1.5 instead of 3.0.
        static constexpr RecordField<double> SogliaNoise{"SogliaNoise"};
        static constexpr RecordField<double> SogliaStd{"SogliaStd"};
    };
    explicit PROpar_Min(ProcStep ps = {});
};

// Reuses some PROpar names with a different content, so code written for one record does not fit
// the other.
class PROpar_Disp : public TABpar {
    FLUXA_RECORD(PROpar_Disp)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        // Starts at a fixed 5 and is not derived from the length of Vect.
        static constexpr RecordField<int> Nit{"Nit"};
        static constexpr RecordField<int> frames{"frames"};
        static constexpr RecordField<int> IntIniz{"IntIniz"};
        static constexpr RecordField<Value::List> IntIniz_ind_list{"IntIniz_ind_list"};
        // A flat list of numbers, unlike the nested lists of PROpar.
        static constexpr RecordField<Value::List> Vect{"Vect"};
        static constexpr RecordField<int> SemiWidth_Epipolar{"SemiWidth_Epipolar"};
        static constexpr RecordField<int> Filter_SemiWidth{"Filter_SemiWidth"};
        static constexpr RecordField<double> Threshold{"Threshold"};
        static constexpr RecordField<int> Nit_OutDet{"Nit_OutDet"};
        static constexpr RecordField<double> Std_Threshold{"Std_Threshold"};
    };
    explicit PROpar_Disp(ProcStep ps = {});
};
