#pragma once
// Log record: the text the Log tab shows and the progress of the step.

#include "core/TabTools.h"

// The console and log header followed directly by message.
QString logHeader(const QString& message);

class LOGpar : public TABpar {
    FLUXA_RECORD(LOGpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<QString> text{"text"};
        static constexpr RecordField<int> progress{"progress"};
        static constexpr RecordField<int> nimg{"nimg"};
    };
    explicit LOGpar(ProcStep ps = {});
};
