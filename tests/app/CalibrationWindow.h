#pragma once
// A window holding one calibration process whose step lists rendered
// target images, shown as a user shows it; its Run starts the calibration
// tool on them.

#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "calibration/Vis_Tab_Mivra.h"
#include "calibration/calibView.h"
#include "tests/calibration/CalibRunTools.h"
#include "ui_gFluxa.h"

class CalibrationWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        calrun::renderTargets(targets, {-10, 0, 10});
        gFluxa& w = make();
        makeProcesses(w, {ProcessTypes::cal});
        for (int c = 0; const ITEpar* item = itemAt(w.itemList(), ItemAddress::of(0, 0, 0, c, 0)); ++c)
            if ((*item)["Step"] == Value(StepTypes::cal)) step = ItemAddress::of(0, 0, 0, c, 0);
        ASSERT_FALSE(step.isNull());
        w.bridges().setTABpars_at(step);
        copyInto(*w.w_Input_Mivra(), calrun::inputRecord(targets));
        copyInto(*w.w_Process_Mivra(), calrun::processRecord());
        vis().calibView->questionBox = [](const QString&) { return 1; };
    }

    // The fields of `from` into the tab's shown and stored record.
    static void copyInto(gFluxa_Tab& tab, const ::TABpar& from) {
        for (const QString& n : from.fieldNames())
            if (n != "ind" && n != "name" && n != "surname" && n != "parentTab" && tab.TABpar().has(n))
                tab.TABpar()[n] = from[n];
        tab.adjustTABparInd();
    }

    Vis_Tab_Mivra& vis() { return *static_cast<Vis_Tab_Mivra*>(window->w_Vis_Mivra()); }
    bool running() { return vis().VISpar()["FlagRunning"].toBool(); }

    calrun::TargetSet targets;
    Value step;
};
