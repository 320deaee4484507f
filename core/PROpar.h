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

class PROpar : public TABpar {
    FLUXA_RECORD(PROpar)
public:
    // Option tables of the Process tab; the record's codes index them.
    static inline const QStringList mode_items{"simple", "advanced", "expert"};
    static constexpr int mode_init = 0;
    static inline const QStringList top_items{"custom",   "preview",         "fast", "standard",
                                              "advanced", "high resolution", "adaptative resolution"};
    static constexpr int top_init = 3;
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
    static inline const std::vector<int> ImInt_order{0, 1, 2, 3, 4, 5, 6, 7};
    static inline const QStringList VelInt_items{"bilinear",      "linear revitalized",           "simplex",
                                                 "shift theorem", "shift theorem (extrapolation)", "B-spline"};
    static inline const std::vector<int> VelInt_order{0, 1, 2, 3, 4, 5};
    static inline const QStringList Wind_items{"top-hat",    "Nogueira", "Blackman", "Blackman-Harris",
                                               "triangular", "Hann",     "Gaussian"};
    static inline const QStringList Wind_abbrev{"TH", "NG", "BL", "BH", "TR", "HN", "GS"};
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
    PROpar(int top, const std::vector<int>& WSize = WSize_init, const std::vector<int>& WSpac = WSpac_init,
           ProcStep ps = {});

    // Switches to preset top_new in place, keeping the interrogation windows
    // (IW_fields) and the record's identity. Throws std::invalid_argument,
    // leaving the record unchanged, when its window lists are unusable.
    void change_top(int top_new);

private:
    void applyPreset(int top);
};

class PROpar_Min : public TABpar {
    FLUXA_RECORD(PROpar_Min)
public:
    explicit PROpar_Min(ProcStep ps = {});
};

class PROpar_Disp : public TABpar {
    FLUXA_RECORD(PROpar_Disp)
public:
    explicit PROpar_Disp(ProcStep ps = {});
};
