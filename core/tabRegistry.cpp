/*
 * Builds the fixed table that ties a tab's name to its record class and to the function making a
 * default record, and derives the name list from it so that both share one order.
 */
#include "core/tabRegistry.h"

#include "core/CALpar.h"
#include "core/INPpar.h"
#include "core/LOGpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/workspaceRecords.h"

#include <array>

namespace {

template <class T> TabKind tab(const char* name) {
    return {QString::fromLatin1(name), T::className(), &makeRecordOf<T>};
}

} // namespace

std::span<const TabKind> tabRegistry() {
    // Position matters: Input is entry 1 and so uses level 3, and an entry inserted earlier shifts
    // it.
    static const std::array<TabKind, 12> tabs{
        tab<CALpar>("Calibration"),   tab<INPpar>("Input"),         tab<INPpar_Mivra>("Input_Mivra"),
        tab<OUTpar>("Output"),        tab<PROpar>("Process"),       tab<PROpar_Min>("Process_Min"),
        tab<PROpar_Disp>("Process_Disp"), tab<PROpar_Mivra>("Process_Mivra"), tab<LOGpar>("Log"),
        tab<VISpar>("Vis"),           tab<VISpar_Mivra>("Vis_Mivra"), tab<SPLpar>("TabArea")};
    return tabs;
}

const QStringList& tabRegistryNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const TabKind& t : tabRegistry())
            out << t.name;
        return out;
    }();
    return names;
}
