#pragma once
// Records of a calibration step: the calibration-file list (CALpar) and the
// three tabs of the interactive calibration tool (Mivra).

#include "core/TabTools.h"

class CALpar : public TABpar {
    FLUXA_RECORD(CALpar)
public:
    explicit CALpar(ProcStep ps = {});
};

class INPpar_Mivra : public TABpar {
    FLUXA_RECORD(INPpar_Mivra)
public:
    explicit INPpar_Mivra(ProcStep ps = {});
};

class PROpar_Mivra : public TABpar {
    FLUXA_RECORD(PROpar_Mivra)
public:
    explicit PROpar_Mivra(ProcStep ps = {});
};

class VISpar_Mivra : public TABpar {
    FLUXA_RECORD(VISpar_Mivra)
public:
    explicit VISpar_Mivra(ProcStep ps = {});
};
