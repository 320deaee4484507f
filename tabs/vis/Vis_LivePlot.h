#pragma once
// The live plot of a running step in the Vis tab. The run hands every
// finalised result of the step selected in the explorer to `offer`; a plot
// is drawn when the previous one ended at least `deltaTimePlot` ago. After
// the step is stored, `finish` drops the live data and makes the tab read the
// stored minimum images and the mean result again.

#include "core/Value.h"
#include "tabs/vis/Vis_Controls.h"
#include "tabs/vis/Vis_Tab_tools.h"

#include <QString>

#include <functional>
#include <vector>

class Vis_Tab;

class Vis_LivePlot {
public:
    using Clock = std::function<double()>; // seconds, steady
    static constexpr double deltaTimePlot = 0.75;

    struct LiveData {
        int i = -1;                   // pair (from 0) or iteration just finished; -1 after the store
        ResultMap field;              // PIV, stereo PIV, disparity: the newest field by stored name
        std::vector<NdArray> minima;  // minimum step: running minimum, (cam - 1) * 2 + frame - 1
        QString imageName;            // minimum step: the name shown with the live image
    };

    // Without a clock the steady clock of the machine counts.
    explicit Vis_LivePlot(Vis_Tab* tab, Clock clock = {});

    // Live data of the running step at `ind`; true when drawn.
    bool offer(const Value& ind, LiveData data);
    // The final state of the step at `ind` once it is stored.
    void finish(const Value& ind);
    // Writes the data into the step's Vis record and the tab, and shows the
    // step when it is the one in the tab; no pace.
    void plotCurrent(const Value& ind, LiveData data);

    // The next plot switches the view to the step's main variable and resets
    // levels and limits (set when a run starts).
    bool FlagResetPlot = true;
    int plotCount() const { return plots_; }

private:
    Vis_Tab* tab_;
    Clock clock_;
    VisNum::LivePlotPace pace_;
    int plots_ = 0;
};
