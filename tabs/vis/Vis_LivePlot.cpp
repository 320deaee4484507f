/*
 * Turns results of a running step into pictures in the Vis tab, at a limited pace. A result passes
 * from offer through the pace check into plotCurrent, which writes it into the step's stored
 * record and the tab's current data before asking the tab to draw. The closing call, finish, takes
 * the same path with empty data and skips the pace check. FlagResetPlot is shared state: the first
 * plot that handles a supported step uses it to select the main variable and then clears it.
 */
#include "tabs/vis/Vis_LivePlot.h"

#include "core/PrintQZ.h"
#include "core/procTools.h"
#include "core/testSeams.h"
#include "gui/gFluxaServices.h"
#include "tabs/vis/Vis_Tab.h"

#include <chrono>
#include <utility>

namespace {

using Vis = VISpar::F;
using Names = NamesPIV::F;

// A clock set through the test seam takes precedence, so tests can control the pace without
// waiting.
double steadySeconds() {
    if (testSeams::livePlotClock) return testSeams::livePlotClock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// pace_ reads clock_ while it is being built, so clock_ must stay declared before it. The interval
// starts at construction: built at 10.0 s, the first plot is due at 10.75 s.
Vis_LivePlot::Vis_LivePlot(Vis_Tab* tab, Clock clock)
    : tab_(tab), clock_(clock ? std::move(clock) : Clock(steadySeconds)), pace_(clock_(), deltaTimePlot) {}

bool Vis_LivePlot::offer(const Value& ind, LiveData data) {
    if (data.i < 0 || !pace_.due(clock_())) return false;
    plotCurrent(ind, std::move(data));
    // The clock is read again after drawing, so a slow plot doesn't use up its own pause.
    pace_.plotted(clock_());
    return true;
}

void Vis_LivePlot::finish(const Value& ind) {
    plotCurrent(ind, LiveData{});
}

void Vis_LivePlot::plotCurrent(const Value& ind, LiveData data) {
    try {
        TABpar* stored = tab_->TABpar_at(ind);
        if (!stored) return;
        TABpar& VIS = *stored;
        // Kept in a copy because the branches below clear FlagResetPlot before the final check
        // needs it.
        const bool reset = FlagResetPlot;
        const TypeCode step = VIS[Vis::Step].toCode();
        const Value& comboDict = tab_->namesPIV[Names::combo_dict];
        if (step == StepTypes::min) {
            if (data.i >= 0) {
                VIS.set(Vis::image_file_Current, data.imageName);
                tab_->image_Current_raw = std::move(data.minima);
            } else {
                VIS.set(Vis::FlagMIN, true);
                VIS.set(Vis::image_file_Current, QString());
                tab_->image_Current_raw.clear();
            }
            if (FlagResetPlot) {
                VIS.set(Vis::img, 0);
                VIS.set(Vis::type, 0);
                VIS.set(Vis::variable, comboDict.map().at("img").toText());
                VIS.set(Vis::variableKey, QStringLiteral("img"));
                tab_->FlagResetLevels = tab_->FlagResetSizes = true;
                FlagResetPlot = false;
            }
        } else if (isIn(step, {StepTypes::piv, StepTypes::spiv, StepTypes::disp})) {
            auto* vis = dynamic_cast<VISpar*>(&VIS);
            if (data.i >= 0) {
                if (step == StepTypes::disp) {
                    // For disparity i counts iterations from 0, so i = 2 selects "it3" and sets
                    // both Nit and it to 3. The other steps count pairs and pass the number 3
                    // itself.
                    VIS.set(Vis::result_file_Current,
                            vis ? vis->resF(Value(QStringLiteral("it%1").arg(data.i + 1))) : QString());
                    VIS.set(Vis::Nit, data.i + 1);
                    VIS.set(Vis::it, data.i + 1);
                } else {
                    VIS.set(Vis::result_file_Current, vis ? vis->resF(Value(data.i + 1)) : QString());
                }
                // Both calculations work on data.field in place and so must come before it is
                // moved into the tab.
                calcMagnitude(data.field);
                calcZVorticity(data.field);
                tab_->result_Current = std::move(data.field);
            } else {
                VIS.set(Vis::result_file_Current, QString());
                tab_->result_Current = ResultMap();
            }
            if (FlagResetPlot) {
                const QString key = step == StepTypes::disp ? QStringLiteral("z") : QStringLiteral("Mod");
                VIS.set(Vis::img, 0);
                VIS.set(Vis::type, 1);
                VIS.set(Vis::variable, comboDict.map().at(key).toText());
                VIS.set(Vis::variableKey, key);
                tab_->FlagResetLevels = tab_->FlagResetSizes = true;
                FlagResetPlot = false;
            }
        } else {
            pri.Info.white(QStringLiteral("Current process type (%1) has no plot function available!")
                               .arg(step ? QString::number(*step) : QStringLiteral("None")));
            return;
        }
        // The view moved to the step's global data: a later show of the step
        // starts there too.
        if (reset)
            if (StepRecordServices* services = stepRecordServices(tab_->gui())) services->visSelectionToInput(ind);
        ++tab_->liveSerial;
        tab_->drawLive(ind, data.i >= 0);
        // Counts completed draws only; the early returns and an exception bypass it.
        ++plots_;
    } catch (const std::exception& e) {
        // Exceptions end here as a log entry, so a failed plot doesn't throw into the caller.
        pri.Error.red(QStringLiteral("Error Plotting in progress_proc\n%1").arg(QString::fromUtf8(e.what())));
    }
}
