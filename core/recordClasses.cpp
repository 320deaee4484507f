/*
 * Fills the record registry with factories keyed by the name each class reports, so that a record
 * can later be built from the class name found in a file.
 */
#include "core/recordClasses.h"

#include "core/CALpar.h"
#include "core/INPpar.h"
#include "core/ImageSet.h"
#include "core/LOGpar.h"
#include "core/NamesPIV.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/workspaceRecords.h"

#include <mutex>

namespace {
// By name: registering builds no record, so that it never reaches what a
// record's defaults depend on.
template <class T> void add() {
    TABpar::registerClass(T::className(), [] { return std::make_unique<T>(); });
}
} // namespace

void registerRecordClasses() {
    // call_once makes concurrent first callers wait until the table is complete. Should a
    // registration throw, the flag stays unset and the next call tries again from the top.
    static std::once_flag once;
    std::call_once(once, [] {
        add<INPpar>();
        add<ImportPar>();
        add<ImageSet>();
        add<OUTpar>();
        add<LOGpar>();
        add<PROpar>();
        add<PROpar_Min>();
        add<PROpar_Disp>();
        add<CALpar>();
        add<INPpar_Mivra>();
        add<PROpar_Mivra>();
        add<VISpar_Mivra>();
        add<VISpar>();
        add<VISpar::OUT>();
        add<VISpar::PRO>();
        add<NamesPIV>();
        add<dataTreePar>();
        add<GFLpar>();
        add<TREpar>();
        add<ITEpar>();
        add<SPLpar>();
    });
}
