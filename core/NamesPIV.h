#pragma once
// Result-variable schema: the attribute name under which the engine and the
// accumulators hold each quantity of a field, its stored name in result
// files, its labels in the Vis tab, and the variables of per-pair and mean
// fields of each step type (chosen by the step alone).

#include "core/TabTools.h"

class NamesPIV : public TABpar {
    FLUXA_RECORD(NamesPIV)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<ValueMap> allFields{"allFields"};
        static constexpr RecordField<ValueMap> combo_dict{"combo_dict"};
        static constexpr RecordField<ValueMap> combo_dict_keys{"combo_dict_keys"};
        static constexpr RecordField<ValueMap> titles_dict{"titles_dict"};
        static constexpr RecordField<ValueMap> titles_cb_dict{"titles_cb_dict"};
        static constexpr RecordField<Value::List> instVel{"instVel"};
        static constexpr RecordField<Value::List> instVelFields{"instVelFields"};
        static constexpr RecordField<Value::List> avgVel{"avgVel"};
        static constexpr RecordField<Value::List> avgVelFields{"avgVelFields"};
    };
    explicit NamesPIV(ProcStep ps = {});
};
