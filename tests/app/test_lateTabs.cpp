// Tabs built the first time they are needed: a fresh window builds only a
// few, and a tab built later is bound, placed, dressed and filled as one
// built with the window.

#include "WindowFixture.h"
#include "app/WindowLook.h"
#include "core/ItemAddress.h"

#include "gui/TabAreaWidget.h"
#include "gui/tabSplitter.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

#include <QSpinBox>
#include <QTest>

namespace {

const QStringList lateTabs{"Calibration", "Process", "Process_Min", "Process_Disp", "Process_Mivra", "Vis"};

int pixelSizeOf(const QWidget* w) { return w ? w->font().pixelSize() : -1; }

// The PIV step of a new PIV process in the first project.
Value pivStep(gFluxa& w) {
    makeProcesses(w, {ProcessTypes::piv});
    for (int c = 0; const ITEpar* item = itemAt(w.itemList(), ItemAddress::of(0, 0, 0, c, 0)); ++c)
        if ((*item)["Step"] == Value(StepTypes::piv)) return ItemAddress::of(0, 0, 0, c, 0);
    return {};
}

} // namespace

using LateTabsTest = WindowTest;

TEST_F(LateTabsTest, AFreshWindowLeavesTheStepTabsUnbuiltUntilAskedFor) {
    gFluxa& w = make();
    for (const QString& name : lateTabs)
        EXPECT_FALSE(w.tabWidgets().built(w.tabWidgets().indexOf(name))) << name.toStdString();
    // The Process tab is there from the start, without its form.
    ASSERT_TRUE(w.w_Process());
    EXPECT_FALSE(w.w_Process()->formBuilt());
    EXPECT_FALSE(w.w_Process()->findChild<QSpinBox*>());
    // Asked for by name: built, placed in its pane, named on its button.
    gFluxa_Tab* process = w.tab("Process");
    ASSERT_TRUE(process);
    EXPECT_EQ(static_cast<gFluxa_Tab*>(w.w_Process()), process);
    EXPECT_TRUE(process->formBuilt());
    EXPECT_TRUE(process->findChild<QSpinBox*>(QStringLiteral("spin_JumpMed")));
    auto* pane = qobject_cast<TabPaneFrame*>(process->parentWidget());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->widget, process);
    EXPECT_EQ(process->buttonTab(), w.form().tabAreaWidget->buttons[4]);
    EXPECT_EQ(process->buttonTab()->toolTip(), "Process");
    EXPECT_FALSE(process->FlagDisplayControls());
    EXPECT_EQ(&process->TABpar_prev(), &w.itemList().list()[2 + 4]);
}

// A layout record alone builds no tab (a file's reader makes them by the
// hundred, and a tab's set-up reads files in turn); the window builds the
// tabs a new step's layout needs before it makes the step's record.
TEST_F(LateTabsTest, ANewStepsLayoutRecordHasEveryPaneAndBoxOfTheTabsNotYetBuilt) {
    gFluxa& w = make();
    ASSERT_FALSE(w.w_Vis()->formBuilt());
    {
        const SPLpar bare;
        EXPECT_FALSE(w.tabWidgets().built(w.tabWidgets().indexOf("Calibration")));
        EXPECT_FALSE(w.w_Vis()->formBuilt());
    }
    // A new project, then a PIV process, as the user adds them.
    Fluxa_Explorer& explorer = *w.form().Explorer;
    explorer.projectActionBar->button("new")->click();
    QTest::mouseDClick(explorer.processButtonBar->buttons.value(ProcessTypes::piv), Qt::LeftButton);
    QApplication::processEvents();
    Value ind;
    for (int c = 0; const ITEpar* item = itemAt(w.itemList(), ItemAddress::of(0, 0, 0, c, 0)); ++c)
        if ((*item)["Step"] == Value(StepTypes::piv)) ind = (*item)["ind"];
    ASSERT_FALSE(ind.isNull());
    Value* versions = tabVersions(w.itemList(), "TabArea", ind);
    ASSERT_TRUE(versions && versions->size() > 0);
    const TABpar& layout = versions->list().front().record();
    EXPECT_EQ(layout["sizes"].size(), 12u);
    EXPECT_TRUE(layout["verticalBarValues"].map().find("scroll_area_Process"));
    EXPECT_TRUE(layout["verticalBarValues"].map().find("scroll_area_Calibration"));
    EXPECT_GT(layout["FlagCollapsibleBoxes"].map().size(), 0u);
    EXPECT_TRUE(w.tabWidgets().allBuilt());
    // The layout a step starts from is the one of a window whose tabs were
    // all built with it.
    const int process = w.tabWidgets().indexOf("Process");
    EXPECT_EQ(layout["sizes"][std::size_t(process)].toInt(), w.w_Process()->width());
}

TEST_F(LateTabsTest, ATabBuiltAfterAWorkspaceOpenShowsTheStoredRecord) {
    const QString file = home_.filePath("late.fluxa_wksp");
    int stored = 0;
    {
        gFluxa& first = make();
        const Value ind = pivStep(first);
        ASSERT_FALSE(ind.isNull());
        Value* versions = tabVersions(first.itemList(), "Process", ind);
        ASSERT_TRUE(versions && versions->size() > 0);
        TABpar& newest = versions->list().back().record();
        stored = newest["JumpMed"].toInt() + 3;
        newest["JumpMed"] = stored;
        ASSERT_TRUE(first.files().save_current_workspace(file));
        window.reset();
    }
    gFluxa& w = make();
    ASSERT_FALSE(w.w_Process()->formBuilt());
    ASSERT_TRUE(w.files().open_workspace(file));
    Value ind;
    for (int c = 0; const ITEpar* item = itemAt(w.itemList(), ItemAddress::of(0, 0, 0, c, 0)); ++c)
        if ((*item)["Step"] == Value(StepTypes::piv)) ind = (*item)["ind"];
    ASSERT_FALSE(ind.isNull());
    w.bridges().setTABpars_at(ind);
    ASSERT_TRUE(w.w_Process()->formBuilt());
    EXPECT_EQ(w.w_Process()->TABpar()["JumpMed"].toInt(), stored);
    auto* jump = w.w_Process()->findChild<QSpinBox*>(QStringLiteral("spin_JumpMed"));
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->value(), stored);
}

TEST_F(LateTabsTest, ATabBuiltLateTakesTheWindowsFontSizes) {
    gFluxa& w = make();
    w.GFLpar()["fontPixelSize"] = 18;
    w.look().setFontPixelSize();
    ASSERT_FALSE(w.w_Vis()->formBuilt());
    for (const char* name : {"Output", "Vis"}) {
        gFluxa_Tab* tab = w.tab(QString::fromLatin1(name));
        SCOPED_TRACE(name);
        QWidget* title = tab->findChild<QWidget*>(QStringLiteral("name_tab"));
        ASSERT_TRUE(title);
        EXPECT_EQ(pixelSizeOf(title), 30);
        EXPECT_EQ(pixelSizeOf(tab->findChild<QSpinBox*>()), 18);
    }
    QFont f = QApplication::font();
    f.setPixelSize(::fontPixelSize);
    QApplication::setFont(f);
}

TEST_F(LateTabsTest, AButtonOfATabNotYetBuiltBuildsAndOpensIt) {
    gFluxa& w = make();
    TabAreaWidget* area = w.form().tabAreaWidget;
    const int vis = w.tabWidgets().indexOf("Vis");
    ASSERT_FALSE(w.w_Vis()->formBuilt());
    area->TABpar()["FlagVisible"][std::size_t(vis)] = false;
    area->buttons[vis]->click();
    ASSERT_TRUE(w.w_Vis()->formBuilt());
    EXPECT_TRUE(area->TABpar()["FlagVisible"][std::size_t(vis)].toBool());
    EXPECT_EQ(qobject_cast<TabPaneFrame*>(w.w_Vis()->parentWidget()), area->scrollArea->frames[vis]);
}

TEST_F(LateTabsTest, ATabMadeWithoutItsFormStaysOffTheWindowUntilItsPaneShowsIt) {
    gFluxa& w = make();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TabAreaWidget* area = w.form().tabAreaWidget;
    const int vis = w.tabWidgets().indexOf("Vis");
    ASSERT_FALSE(w.w_Vis()->formBuilt());
    EXPECT_TRUE(w.w_Vis()->isHidden());
    EXPECT_FALSE(w.w_Vis()->isVisible());
    area->TABpar()["FlagVisible"][std::size_t(vis)] = false;
    area->buttons[vis]->click();
    ASSERT_TRUE(w.w_Vis()->formBuilt());
    // In its pane, shown with it.
    TabPaneFrame* pane = area->scrollArea->frames[vis];
    EXPECT_EQ(w.w_Vis()->parentWidget(), pane);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(w.w_Vis()->isVisibleTo(pane));
    EXPECT_TRUE(w.w_Vis()->isVisibleTo(area));
}

TEST_F(LateTabsTest, ATabBuiltWhileTheImageListIsEditedWaitsWithTheOthers) {
    gFluxa& w = make();
    w.show();
    auto* input = dynamic_cast<Input_Tab*>(w.w_Input());
    ASSERT_TRUE(input);
    ImageTreeWidget* tree = input->imTreeWidget();
    ASSERT_FALSE(w.tabWidgets().built(w.tabWidgets().indexOf("Calibration")));
    ASSERT_FALSE(w.w_Vis()->formBuilt());

    tree->disableTab(true);
    // Neither one was built by the lock.
    EXPECT_FALSE(w.tabWidgets().built(w.tabWidgets().indexOf("Calibration")));
    EXPECT_FALSE(w.w_Vis()->formBuilt());
    // One made whole while the lock holds, one set up from its shell.
    for (const char* name : {"Calibration", "Vis"}) {
        gFluxa_Tab* tab = w.tab(QString::fromLatin1(name));
        ASSERT_TRUE(tab) << name;
        EXPECT_FALSE(tab->isEnabled()) << name;
    }

    tree->disableTab(false);
    for (const char* name : {"Calibration", "Vis"})
        EXPECT_TRUE(w.tab(QString::fromLatin1(name))->isEnabled()) << name;
}
