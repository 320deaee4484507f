#pragma once
// Input record of minimum, PIV, disparity and stereo-PIV steps: the input
// folder and its scan, the import-tool settings, the pair lists of every
// camera and what the bridges copy in from earlier steps.

#include "core/TabTools.h"

// Snapshot of the import-tool settings at the last import, nested in INPpar.
class ImportPar : public TABpar {
    FLUXA_RECORD(ImportPar)
public:
    explicit ImportPar(int ncam = 1);
};

class INPpar : public TABpar {
    FLUXA_RECORD(INPpar)
public:
    // Switches of the Input tab for the whole program: not fields, never
    // saved or copied.
    static bool FlagAutoList;  // a folder scan rebuilds the pair lists at once
    static bool FlagAutoFrame; // frame choices follow the scan's partner links
    static bool FlagExample;   // the import tool shows its example list

    explicit INPpar(ProcStep ps = {});
};
