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
    // Output geometry of the step, saved under the class name "OUT".
    class OUT : public TABpar {
        FLUXA_RECORD(OUT)
    public:
        OUT();
    };
    // Window sizes and spacings of the step, saved under "PRO".
    class PRO : public TABpar {
        FLUXA_RECORD(PRO)
    public:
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
