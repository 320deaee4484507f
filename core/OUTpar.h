#pragma once
// Output record of minimum, PIV, disparity and stereo-PIV steps, and the
// table of result-file types its `outType` indexes.

#include "core/TabTools.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Result-file types in index order: extension and the text of the type choice.
const std::vector<std::pair<QString, QString>>& outType_dict();
// The texts of outType_dict in the same order.
const QStringList& outType_items();
// Extension of a result-file type code. Throws std::invalid_argument with a
// clear message when the code is not a whole number indexing outType_dict
// (a record read from a file may hold anything).
QString outTypeExt(const Value& outType);

class OUTpar : public TABpar {
    FLUXA_RECORD(OUTpar)
public:
    // When the image size or the input folder changes, the Output tab resets
    // the region and the rotations: one value for the whole program, not a
    // field, never saved.
    static bool FlagAutoReshape;

    explicit OUTpar(ProcStep ps = {});
};
