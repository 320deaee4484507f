#pragma once
// Result-variable schema: the attribute name under which the engine and the
// accumulators hold each quantity of a field, its stored name in result
// files, its labels in the Vis tab, and the variables of per-pair and mean
// fields of each step type (chosen by the step alone).

#include "core/TabTools.h"

class NamesPIV : public TABpar {
    FLUXA_RECORD(NamesPIV)
public:
    explicit NamesPIV(ProcStep ps = {});
};
