/*
 * Builds a Vis_Tab in each test and drives it the way a user would: actions are triggered, sliders
 * moved and handlers called by name. The outcome is then read from the form (visUi) or from the
 * record that vis() returns by reference, so a test can also write to the record first and watch
 * the widgets follow. The two menu helpers split a menu into its plain entries and its submenus. A
 * small palette host lets the tab go through a palette switch without a main window.
 */
#include "tabs/vis/Vis_Tab.h"

#include "ui_Vis_Tab.h"

#include "gui/gPalette.h"
#include "gui/plot/ColorMaps.h"
#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotNavigationBar.h"
#include "tabs/vis/Vis_Tab_menus.h"
#include "tests/gui/TabBindingAudit.h"

#include <QAction>
#include <QMenu>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// An action that opens a submenu is left out, so the result holds just the entries that can be
// chosen directly, in menu order.
QStringList texts(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions)
        if (!a->menu()) out << a->text();
    return out;
}

// The counterpart of texts(): it keeps the actions that carry a submenu and returns those menus in
// menu order, which lets tests index them.
QList<QMenu*> submenus(const QMenu* menu) {
    QList<QMenu*> out;
    for (QAction* a : menu->actions())
        if (a->menu()) out << a->menu();
    return out;
}

// The palette switch of the main window, reaching only the Vis tab.
class VisPaletteHost : public PaletteWindow {
public:
    // The tab is held by reference and not owned, so it has to outlive the host. Declaring the tab
    // first in a test ensures this, because locals are destroyed in reverse order.
    explicit VisPaletteHost(Vis_Tab& tab) : tab_(tab) {}
    QWidget* mainWindow() override { return &tab_; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return nullptr; }
    // Hands the toolbar request on to the tab, whose own method must replace the bar it already
    // has rather than add another.
    void addPlotToolBar() override { tab_.addPlotToolBar(); }

private:
    Vis_Tab& tab_;
};

} // namespace

TEST(VisTabForm, BuildsTheFormWithItsPlaceholdersAndRanges) {
    Vis_Tab tab;
    Ui_VisTab& ui = tab.visUi();
    EXPECT_EQ(tab.objectName(), "VisTab");
    EXPECT_EQ(tab.TABname(), "Vis");
    EXPECT_EQ(ui.combo_map_var->count(), 7);
    EXPECT_EQ(ui.combo_map_var->itemText(0), "intensity (frame 0)");
    EXPECT_EQ(ui.combo_field_rep->itemText(2), "streamlines");
    EXPECT_EQ(ui.image_levels->count(), 3);
    EXPECT_EQ(ui.image_levels->currentIndex(), 0);
    for (const QString& n : Vis_Tab::levelNames()) {
        EXPECT_EQ(tab.sliderOf(n)->maximum(), VisTabTables::nStepsSlider) << n.toStdString();
        EXPECT_EQ(tab.sliderOf(n)->singleStep(), 1000);
    }
    // These sliders have the 100 positions 0 to 99, unlike the level sliders above; the arithmetic
    // in the slider test at the end relies on 99 as the last position.
    for (const QString& n : Vis_Tab::fieldRepNames()) EXPECT_EQ(tab.sliderOf(n)->maximum(), 99) << n.toStdString();
    EXPECT_EQ(ui.spin_nclev->minimum(), 3);
    EXPECT_EQ(ui.spin_nclev->maximum(), 128);
    EXPECT_EQ(ui.spin_xmin->decimals(), 4);
    EXPECT_EQ(ui.button_left->arrowType(), Qt::LeftArrow);
    EXPECT_FALSE(tab.FlagAddPrev());
}

TEST(VisTabForm, EveryBoundWidgetShowsAFieldAndEveryHandlerAWidget) {
    Vis_Tab tab;
    const QStringList problems = auditTabBinding(tab);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST(VisTabForm, FieldRepresentationIsTheIndexOfTheFormItem) {
    Vis_Tab tab;
    Ui_VisTab& ui = tab.visUi();
    // The order starts away from index 0 and changes the index at each step, so a handler that
    // leaves the field at a fixed value cannot pass.
    for (int k : {2, 0, 1}) {
        ui.combo_field_rep->setCurrentIndex(k);
        // The handler is called by its name, so the check does not depend on the combo box signal
        // having run it.
        tab.callbackOf("combo_field_rep")();
        EXPECT_EQ(tab.vis()["field_rep"].toInt(), k);
    }
}

TEST(VisTabMenus, ColourMapMenuHoldsTheCatalogueInItsGroups) {
    Vis_Tab tab;
    const QMenu* menu = tab.colorMapMenu;
    EXPECT_EQ(texts(menu->actions()),
              (QStringList{" gray", " jet", " viridis", " cividis", " inferno", " hsv", " brg"}));
    // The main maps stand above the four submenus.
    const QList<QAction*> all = menu->actions();
    // Seven maps plus four submenus. This must stop the test on failure, since the loop below
    // indexes the first seven entries.
    ASSERT_EQ(all.size(), 11);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(all[k]->menu(), nullptr);
    const QList<QMenu*> subs = submenus(menu);
    ASSERT_EQ(subs.size(), 4);
    QStringList titles;
    // Starts with the seven main maps; the submenus have to supply the other 46 for the total of
    // 53.
    int total = 7;
    for (const QMenu* m : subs) {
        titles << m->title();
        total += int(m->actions().size());
        for (QAction* a : m->actions()) {
            // Menu labels begin with a space, which mid(1) strips to get the catalogue name.
            EXPECT_TRUE(ColorMaps::contains(a->text().mid(1))) << a->text().toStdString();
            EXPECT_FALSE(a->icon().isNull());
        }
    }
    EXPECT_EQ(titles, (QStringList{"Miscellaneous", "Sequential", "Diverging", "Qualitative"}));
    EXPECT_EQ(total, 53);
    // Index 1 is "Sequential", as fixed by the title order checked above.
    EXPECT_EQ(texts(subs[1]->actions()).size(), 13);
}

TEST(VisTabMenus, VectorColourMenuAndChoicesPerVariable) {
    Vis_Tab tab;
    EXPECT_EQ(texts(tab.vectorColorMenu->actions()),
              (QStringList{" black", " red", " green", " blue", " cyan", " magenta", " yellow", " white"}));
    ::VISpar& v = tab.vis();
    // An entry for another variable is stored beforehand to show that choosing a map changes the
    // entry of the current variableKey and leaves "U" alone.
    v["vcolorMap"].map().insert("U", "viridis");
    v["variableKey"] = "img";
    for (QAction* a : tab.colorMapMenu->actions())
        if (a->text() == " jet") a->trigger();
    EXPECT_EQ(v["colorMap"].toText(), "jet");
    EXPECT_EQ(v["vcolorMap"].map().at("img").toText(), "jet");
    EXPECT_EQ(v["vcolorMap"].map().at("U").toText(), "viridis");
    // Position 3 is " blue" in the list checked at the top of this test.
    tab.vectorColorMenu->actions().at(3)->trigger();
    EXPECT_EQ(v["vectorColor"].toText(), "blue");
    EXPECT_EQ(v["vvectorColor"].map().at("img").toText(), "blue");
}

TEST(VisTabMenus, SwatchesAndArrowsAreDrawnInMemory) {
    const QImage swatch = create_colormap_image("gray", 25, 50, true);
    EXPECT_EQ(swatch.size(), QSize(25, 50));
    // The top row shows the upper end of the map. Row 49 of 50 corresponds to 1 - 49/50 = 0.02, so
    // the swatch does not reach 0.
    EXPECT_EQ(swatch.pixel(3, 0), ColorMaps::colorAt("gray", 1.0));
    EXPECT_EQ(swatch.pixel(3, 49), ColorMaps::colorAt("gray", 0.02));
    const QImage arrow = create_arrow_image({1, 0, 0}, 50, 50);
    // Cropped to the arrow and its rim: 3/4 of the width long, a 25-pixel head.
    EXPECT_NEAR(arrow.width(), 38, 3);
    EXPECT_NEAR(arrow.height(), 25, 3);
    // The corner lies outside the arrow and must be fully transparent, while the point at
    // mid-height near the left end lies on the shaft and has the requested colour.
    EXPECT_EQ(qAlpha(arrow.pixel(0, 0)), 0);
    EXPECT_EQ(arrow.pixelColor(5, arrow.height() / 2), QColor(255, 0, 0));
}

TEST(VisTabPlot, OneNavigationBarAfterPaletteSwitches) {
    Vis_Tab tab;
    VisPaletteHost host(tab);
    // Two switches in a row: a bar left behind by the earlier one would appear as a second child
    // of w_plot.
    setAppGuiPalette(host, darkPalette());
    setAppGuiPalette(host, lightPalette());
    Ui_VisTab& ui = tab.visUi();
    const QList<PlotNavigationBar*> bars = ui.w_plot->findChildren<PlotNavigationBar*>();
    ASSERT_EQ(bars.size(), 1);
    // Being the only bar is not enough; it must also sit directly after the plot in the layout, so
    // the rebuild has to insert at that position.
    EXPECT_EQ(ui.lay_w_Plot->indexOf(bars.front()), ui.lay_w_Plot->indexOf(ui.plot) + 1);
    for (QAction* a : bars.front()->actions())
        EXPECT_FALSE(QStringList({"Home", "Back", "Forward", "Customize"}).contains(a->text()))
            << a->text().toStdString();
    EXPECT_NE(bars.front()->action("Pan"), nullptr);
    // The application palette is shared by the whole process, so it is set again here to keep the
    // switches from affecting later tests.
    QApplication::setPalette(captureSystemPalette());
}

TEST(VisTabSliders, SlidersAndSpinsFollowEachOther) {
    Vis_Tab tab;
    ::VISpar& v = tab.vis();
    // Position 50 of 99 over 3 .. 128: 66.13, a whole number of levels.
    tab.sliderOf("nclev")->setValue(50);
    // Moving the slider must update both the record and the spin box, with the fraction dropped in
    // both.
    EXPECT_EQ(v["nclev"].toInt(), 66);
    EXPECT_EQ(tab.visUi().spin_nclev->value(), 66);
    // Value to slider, truncated toward zero.
    v["vecsize"] = 5.0;
    tab.slider_set("vecsize");
    EXPECT_EQ(tab.sliderOf("vecsize")->value(), 49);
    // Equal bounds put the slider at 0.
    tab.visUi().spin_vecspac->setRange(1, 1);
    v["vecspac"] = 1;
    // The span between the bounds is zero here, so scaling by (value - min) / (max - min) would
    // divide by zero without a special case.
    tab.slider_set("vecspac");
    EXPECT_EQ(tab.sliderOf("vecspac")->value(), 0);
}
