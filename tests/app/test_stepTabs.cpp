// The real tabs in the window: which tabs a selected step shows, the
// services the tabs' checks read the step's other records through, and the
// store binding after an edit, undo and redo.

#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "calibration/Vis_Tab_Mivra.h"
#include "calibration/Calibration_Tab.h"
#include "explorer/ProcessStore.h"
#include "gui/addwidgets_ps.h"
#include "tabs/output/Output_Tab.h"
#include "tabs/output/Output_Tab_tools.h"
#include "tabs/process/Process_Tab.h"
#include "tabs/process_disp/Process_Tab_Disp.h"
#include "tabs/process_min/Process_Tab_Min.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_Output_Tab.h"

#include <functional>

namespace {

// A project with one process of `type`; the addresses of its steps.
QList<Value> processSteps(gFluxa& w, int type) {
    Value& store = w.itemList();
    const Value entries = projectEntries(TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l)
        store.list()[l].append(entries[l]);
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(type, 0);
    QList<Value> steps;
    for (int c = 0; itemAt(store, ItemAddress::of(0, 0, 0, c, 0)); ++c)
        steps << ItemAddress::of(0, 0, 0, c, 0);
    return steps;
}

Value pivStep(gFluxa& w) {
    for (const Value& ind : processSteps(w, ProcessTypes::piv))
        if ((*itemAt(w.itemList(), ind))["Step"] == Value(StepTypes::piv)) return ind;
    return {};
}

// The tabs that have a form of their own, by name.
const std::map<QString, std::function<bool(gFluxa_Tab*)>>& realTabs() {
    static const std::map<QString, std::function<bool(gFluxa_Tab*)>> tabs{
        {"Output", [](gFluxa_Tab* t) { return dynamic_cast<Output_Tab*>(t) != nullptr; }},
        {"Process", [](gFluxa_Tab* t) { return dynamic_cast<Process_Tab*>(t) != nullptr; }},
        {"Process_Min", [](gFluxa_Tab* t) { return dynamic_cast<Process_Tab_Min*>(t) != nullptr; }},
        {"Process_Disp", [](gFluxa_Tab* t) { return dynamic_cast<Process_Tab_Disp*>(t) != nullptr; }},
        {"Vis", [](gFluxa_Tab* t) { return dynamic_cast<Vis_Tab*>(t) != nullptr; }},
        {"Calibration", [](gFluxa_Tab* t) { return dynamic_cast<Calibration_Tab*>(t) != nullptr; }},
        {"Vis_Mivra", [](gFluxa_Tab* t) { return dynamic_cast<Vis_Tab_Mivra*>(t) != nullptr; }},
    };
    return tabs;
}

} // namespace

using StepTabsTest = WindowTest;

TEST_F(StepTabsTest, EveryStepTypeShowsItsRealTabs) {
    gFluxa& w = make();
    for (gFluxa_Tab* tab : w.tabWidgets()) {
        const auto real = realTabs().find(tab->TABname());
        if (real == realTabs().end()) continue;
        EXPECT_TRUE(real->second(tab)) << tab->TABname().toStdString();
    }

    // Each process type in a project of its own; every step of it selected.
    QSet<QString> seen;
    int project = 0;
    for (int type : {ProcessTypes::min, ProcessTypes::piv, ProcessTypes::spiv, ProcessTypes::cal}) {
        Value& store = w.itemList();
        const Value entries = projectEntries(TREpar(), int(store.size()));
        for (std::size_t l = 0; l < store.size(); ++l)
            store.list()[l].append(entries[l]);
        ProcessView(store, project, 0, defaultStoreTabs()).createProcess(type, 0);
        for (int c = 0; const ITEpar* item = itemAt(store, ItemAddress::of(project, 0, 0, c, 0)); ++c) {
            const Value ind = ItemAddress::of(project, 0, 0, c, 0);
            const QStringList shown = (*item)["tabs"].toTextList();
            w.bridges().setTABpars_at(ind);
            const std::string where = QStringLiteral("process %1, step %2").arg(type).arg(c).toStdString();
            for (gFluxa_Tab* tab : w.tabWidgets()) {
                if (tab->TABname() == QLatin1String("TabArea")) continue;
                const bool expected = shown.contains(tab->TABname());
                EXPECT_EQ(tab->TABpar_at(ind) != nullptr, expected) << where << " " << tab->TABname().toStdString();
                if (!expected) continue;
                EXPECT_EQ(tab->TABpar()["ind"], ind) << where << " " << tab->TABname().toStdString();
                if (realTabs().count(tab->TABname())) seen << tab->TABname();
            }
        }
        ++project;
    }
    // Between them the steps showed every real tab.
    for (const auto& [name, isReal] : realTabs())
        EXPECT_TRUE(seen.contains(name)) << name.toStdString();
}

TEST_F(StepTabsTest, TheWindowHandsTheTabsTheStepsOtherRecords) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    ASSERT_FALSE(ind.isNull());
    w.bridges().setTABpars_at(ind);
    StepRecordServices* services = stepRecordServices(&w);
    ASSERT_TRUE(services);
    EXPECT_EQ(services->stepTabRecord("Process", ind, true), &w.w_Process()->TABpar());
    EXPECT_EQ(services->stepTabRecord("Process", ind, false), w.w_Process()->TABpar_at(ind));
    EXPECT_EQ(services->stepTabRecord("Input", ind, false), w.w_Input()->TABpar_at(ind));
    EXPECT_EQ(services->stepTabRecord("Unknown", ind, true), nullptr);
    // A PIV step has no disparity record, shown or stored.
    EXPECT_EQ(services->stepTabRecord("Process_Disp", ind, true), nullptr);
    EXPECT_EQ(services->stepTabRecord("Process_Disp", ind, false), nullptr);
    EXPECT_EQ(services->stepRunRecord(ind), &itemAt(w.itemList(), ind)->procdata());
    EXPECT_EQ(services->stepRunRecord(ItemAddress::of(3, 0, 0, 1, 0)), nullptr);
}

TEST_F(StepTabsTest, TheOutputRegionCheckReadsTheStepsProcessWindows) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    w.bridges().setTABpars_at(ind);
    TABpar& out = *w.w_Output()->TABpar_at(ind);
    TABpar& pro = *w.w_Process()->TABpar_at(ind);
    const auto grid = windowGridOf(pro["Vect"]);
    ASSERT_TRUE(grid);

    const struct {
        const char* what;
        int size; // of the processing region, pixels
        bool warned;
    } cases[] = {
        {"many windows", 4000, false},
        {"one window", std::max(grid->Ww, grid->Hw), true},
    };
    for (const auto& c : cases) {
        out["w"] = out["W"] = c.size;
        out["h"] = out["H"] = c.size;
        w.w_Output()->hooks().checkTABpar(ind);
        EXPECT_EQ(out["FlagWarnCR"].toBool(), c.warned) << c.what;
        if (c.warned) {
            EXPECT_EQ(out["warnCR"].toText(), processingRegionWarning(2)) << c.what;
        }
    }

    // The Process tab's readiness reads the same Output record, once an
    // image has given it a size.
    out["imageFile"] = QStringLiteral("a0001.png");
    out["w"] = out["W"] = 8;
    out["h"] = out["H"] = 8;
    w.w_Process()->hooks().checkTABpar(ind);
    EXPECT_EQ(pro["OptionDone"].toInt(), 0);
    EXPECT_TRUE(pro["warningMessage"].toText().startsWith("The PIV engine refuses these settings: "));
    out["w"] = out["W"] = 1024;
    out["h"] = out["H"] = 1024;
    w.w_Process()->hooks().checkTABpar(ind);
    EXPECT_EQ(pro["OptionDone"].toInt(), 1);
}

TEST_F(StepTabsTest, TheTabsAndTheStoreStayBoundAfterAnEditUndoAndRedo) {
    gFluxa& w = make();
    const Value ind = pivStep(w);
    w.bridges().setTABpars_at(ind);
    auto* output = dynamic_cast<Output_Tab*>(w.w_Output());
    ASSERT_TRUE(output);
    auto* jump = w.w_Process()->findChild<MyQSpin*>(QStringLiteral("spin_JumpMed"));
    ASSERT_TRUE(jump);
    MyQDoubleSpin* dt = output->outUi().spin_dt;
    const double dt0 = w.w_Output()->TABpar()["dt"].toDouble();
    const int jump0 = w.w_Process()->TABpar()["JumpMed"].toInt();

    // Two edits through the widgets, as the user makes them.
    dt->setValue(dt0 / 2);
    dt->addfuncreturn.run();
    jump->setValue(jump0 + 1);
    jump->addfuncreturn.run();

    Value newestInd = ind;
    newestInd[4] = 2;
    const auto newest = [&](gFluxa_Tab* tab) { return tab->TABpar_at(newestInd); };
    ASSERT_TRUE(newest(w.w_Output()));
    EXPECT_DOUBLE_EQ((*newest(w.w_Output()))["dt"].toDouble(), dt0 / 2);
    EXPECT_EQ((*newest(w.w_Process()))["JumpMed"].toInt(), jump0 + 1);
    EXPECT_EQ(w.w_Process()->TABpar()["JumpMed"].toInt(), jump0 + 1);

    // Undo twice: the records and the widgets are back at the first version.
    w.bridges().button_back_forward_action(-1);
    EXPECT_EQ(w.w_Process()->TABpar()["JumpMed"].toInt(), jump0);
    EXPECT_EQ(jump->value(), jump0);
    EXPECT_DOUBLE_EQ(w.w_Output()->TABpar()["dt"].toDouble(), dt0 / 2);
    w.bridges().button_back_forward_action(-1);
    EXPECT_DOUBLE_EQ(w.w_Output()->TABpar()["dt"].toDouble(), dt0);
    EXPECT_DOUBLE_EQ(dt->value(), dt0);
    // Every tab is at the first version, those the step leaves empty too.
    for (gFluxa_Tab* tab : w.tabWidgets())
        EXPECT_EQ(tab->TABpar()["ind"][4].toInt(), 0) << tab->TABname().toStdString();

    // Redo reaches the newest version in both tabs.
    w.bridges().button_back_forward_action(+1);
    w.bridges().button_back_forward_action(+1);
    EXPECT_DOUBLE_EQ(dt->value(), dt0 / 2);
    EXPECT_EQ(w.w_Process()->TABpar()["ind"][4].toInt(), 2);
    EXPECT_EQ(w.w_Process()->TABpar()["JumpMed"].toInt(), jump0 + 1);
    EXPECT_EQ(jump->value(), jump0 + 1);
    // The shown records and the stored newest version are equal.
    EXPECT_TRUE(w.w_Output()->TABpar().isEqualTo(*newest(w.w_Output())));
    EXPECT_TRUE(w.w_Process()->TABpar().isEqualTo(*newest(w.w_Process())));
}

TEST_F(StepTabsTest, ANewlySelectedStepIsCheckedWithItsOwnProcessWindows) {
    gFluxa& w = make();
    Value& store = w.itemList();
    const Value first = pivStep(w);
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 1);
    Value second = first;
    second[2] = 1;
    ASSERT_TRUE(itemAt(store, second));
    // Both steps have the same region; only the second one's windows cover it.
    for (const Value& ind : {first, second}) {
        TABpar& out = *w.w_Output()->TABpar_at(ind);
        out["w"] = out["W"] = 600;
        out["h"] = out["H"] = 600;
    }
    // Asked for by name, as the window asks: a tab not shown yet is built.
    (*w.tab("Process")->TABpar_at(second))["Vect"] =
        Value::listOf({Value::listOf({512}), Value::listOf({256}), Value::listOf({512}), Value::listOf({256})});

    w.bridges().setTABpars_at(first);
    EXPECT_FALSE(w.w_Output()->TABpar()["FlagWarnCR"].toBool());
    // The Output tab is set before the Process tab: its check must not read
    // the first step's windows still on show.
    w.bridges().setTABpars_at(second);
    EXPECT_TRUE(w.w_Output()->TABpar()["FlagWarnCR"].toBool());
    w.bridges().setTABpars_at(first);
    EXPECT_FALSE(w.w_Output()->TABpar()["FlagWarnCR"].toBool());
}
