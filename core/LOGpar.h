#pragma once
// Log record: the text the Log tab shows and the progress of the step.

#include "core/TabTools.h"

// The console and log header followed directly by message.
QString logHeader(const QString& message);

class LOGpar : public TABpar {
    FLUXA_RECORD(LOGpar)
public:
    explicit LOGpar(ProcStep ps = {});
};
