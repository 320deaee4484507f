#pragma once
// Short names of the Vis tab's field handles, shared by its drawing and its
// controls, and which of the record's two views is shown.

#include "core/NamesPIV.h"
#include "core/VISpar.h"

namespace VisFields {

using Vis = VISpar::F;
using VisOut = VISpar::OUT::F;
using VisPro = VISpar::PRO::F;
using Names = NamesPIV::F;

// 0: the images, 1: the results.
inline int shownType(const TABpar& v) { return v.get(Vis::type) == 1 ? 1 : 0; }

} // namespace VisFields
