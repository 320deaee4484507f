#pragma once
// The window rows of a Process record: the lists that hold one entry per
// row, which every edit of the rows and the reader keep in step.

#include "core/PROpar.h"

#include <array>

// A list with one entry per window row (one more with the adaptive row),
// and the field that copies the entry of the selected row.
struct RowList {
    RecordField<Value::List> list;
    RecordField<int> selected;
};
inline constexpr std::array<RowList, 5> kRowLists{{{PROpar::F::vFlagCalcVel, PROpar::F::FlagCalcVel},
                                                   {PROpar::F::vFlagWindowing, PROpar::F::FlagWindowing},
                                                   {PROpar::F::vSemiDimCalcVel, PROpar::F::SemiDimCalcVel},
                                                   {PROpar::F::vDC, PROpar::F::FlagDC_it},
                                                   {PROpar::F::vMaxDisp, PROpar::F::MaxDisp}}};
