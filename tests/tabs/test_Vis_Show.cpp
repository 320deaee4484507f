// The Vis tab on a small step on disk: what it shows for each setting of
// the controls, the layout that follows, the coupled levels, the pages, the
// context menu, loading of files and the live plot of a running step.

#include "tabs/vis/Vis_LivePlot.h"
#include "tabs/vis/Vis_MapMaker.h"
#include "tabs/vis/Vis_Tab.h"

#include "ui_Vis_Tab.h"

#include "core/VISpar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "engine/CameraModel.h"
#include "engine/MappingFunction.h"
#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotAxes.h"
#include "gui/plot/PlotContours.h"
#include "gui/plot/PlotImage.h"
#include "gui/plot/PlotQuiver.h"
#include "gui/plot/PlotStreamlines.h"
#include "qcustomplot.h"
#include "processing/resultWriters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

NdArray constantImage(int value, int rows = 16, int cols = 24) {
    NdArray a(NdArray::DType::UInt16, {rows, cols});
    auto* p = a.mutableData<std::uint16_t>();
    for (std::size_t k = 0; k < a.size(); ++k) p[k] = std::uint16_t(value + (k % 7));
    return a;
}

NdArray grid(int rows, int cols, const std::function<double(int, int)>& f) {
    NdArray a(NdArray::DType::Float64, {rows, cols});
    auto* p = a.mutableData<double>();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) p[i * cols + j] = f(i, j);
    return a;
}

// A field whose U tells which file it came from.
void writeField(const QString& file, double tag, bool withW = false) {
    std::vector<NdArray> arrays{grid(6, 8, [](int, int j) { return 4.0 * j; }),
                                grid(6, 8, [](int i, int) { return 4.0 * i; }),
                                grid(6, 8, [tag](int, int) { return tag; }),
                                grid(6, 8, [](int i, int j) { return 0.1 * (i - j); })};
    QStringList names{"x", "y", "U", "V"};
    if (withW) {
        arrays.push_back(grid(6, 8, [](int, int) { return 0.0; }));
        names << "W";
    }
    writeMat(file, arrays, names);
}

// A live field of a running step whose U is `u`.
Vis_LivePlot::LiveData liveField(int i, double u) {
    Vis_LivePlot::LiveData d;
    d.i = i;
    d.field.insert("x", grid(6, 8, [](int, int j) { return 4.0 * j; }));
    d.field.insert("y", grid(6, 8, [](int i, int) { return 4.0 * i; }));
    d.field.insert("U", grid(6, 8, [u](int, int) { return u; }));
    d.field.insert("V", grid(6, 8, [](int i, int j) { return 0.1 * (i - j); }));
    return d;
}

// Two cameras, three pairs, minimum images, mean and pair results of a PIV
// step whose process has run a minimum step.
class VisStep : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString in, out;
    bool ownResults = true, minimumResults = true;
    std::unique_ptr<Vis_Tab> tab;

    static int imageCode(int c, int f, int k) { return 1000 * c + 100 * f + 10 * k; }
    static int minimumCode(int c, int f) { return 50 * c + 5 * f; }
    QString meanFile() const { return out + "res.mat"; }
    QString pairFile(int k) const { return out + QStringLiteral("res_%1.mat").arg(k, 4, 10, QLatin1Char('0')); }

    void SetUp() override {
        in = tmp.filePath("in/");
        out = tmp.filePath("out/");
        QDir().mkpath(in);
        QDir().mkpath(out);
        for (int c = 1; c <= 2; ++c)
            for (int f = 1; f <= 2; ++f) {
                for (int k = 1; k <= 3; ++k)
                    writePngImage(in + QStringLiteral("c%1_%2%3.png").arg(c).arg(k).arg(f == 1 ? "a" : "b"),
                                  constantImage(imageCode(c, f, k)));
                writePngImage(out + QStringLiteral("res_cam%1_%2_min.png").arg(c).arg(f == 1 ? "a" : "b"),
                              constantImage(minimumCode(c, f)));
            }
        writeField(meanFile(), 0.5);
        for (int k = 1; k <= 3; ++k) writeField(pairFile(k), k);
        tab = std::make_unique<Vis_Tab>();
        tab->resize(700, 800);
        tab->stepResultsPresent = [this](const Value& ind) {
            return ind[3].toInt() == 0 ? minimumResults : ownResults;
        };
    }

    Value imList() const {
        Value cams = Value(Value::List{});
        for (int c = 1; c <= 2; ++c) {
            Value frames = Value(Value::List{});
            for (int f = 1; f <= 2; ++f) {
                Value names = Value(Value::List{});
                for (int k = 1; k <= 3; ++k)
                    names.append(QStringLiteral("c%1_%2%3.png").arg(c).arg(k).arg(f == 1 ? "a" : "b"));
                frames.append(names);
            }
            cams.append(frames);
        }
        return cams;
    }

    // The step's Vis record shown in the tab, with `fields` set; `step` 1 is
    // the PIV step of a PIV process (its minimum step is step 0).
    using Fields = std::initializer_list<std::pair<const char*, Value>>;
    void show(TypeCode stepType, int stepIndex = 1, bool withImages = true, Fields fields = {}) {
        VISpar rec(ProcStep{.Process = ProcessTypes::piv, .Step = stepType});
        rec["ind"] = Value::listOf({0, 0, 0, stepIndex, 0});
        rec["path"] = in;
        rec["imList"] = withImages ? imList() : Value(Value::List{});
        rec["outPathRoot"] = out + "res";
        rec["fres"] = Value::listOf({out + "res_", 4, ".mat"});
        Value mins = Value(Value::List{});
        for (int c = 1; c <= 2; ++c)
            mins.append(Value::listOf({out + QStringLiteral("res_cam%1_a_min.png").arg(c),
                                       out + QStringLiteral("res_cam%1_b_min.png").arg(c)}));
        rec["imListMin"] = mins;
        rec["FlagMIN"] = true;
        for (const auto& [name, value] : fields) rec[QLatin1String(name)] = value;
        tab->gen_TABpar(rec["ind"]);
        tab->TABpar().copyfrom(&rec);
        tab->initialize();
    }

    void set(Fields fields) {
        for (const auto& [name, value] : fields) tab->vis()[QLatin1String(name)] = value;
        tab->setTABpar(true, false);
    }

    // The PIV step shown at pair 2 while it runs; its stored record.
    TABpar* runningPivStep() {
        show(StepTypes::piv);
        set({{"img", 2}});
        TABpar* stored = tab->TABpar_at(tab->vis()["ind"]);
        if (stored) (*stored)["flagRun"] = -2;
        return stored;
    }
    int shownCode() const { return isPicture(tab->image) ? int(tab->image.at(0)) : -1; }
    double shownU() const {
        const NdArray* u = tab->result.find("U");
        return u ? u->at(0) : -1;
    }
    QStringList comboTexts() const {
        QStringList out;
        for (int k = 0; k < tab->visUi().combo_map_var->count(); ++k) out << tab->visUi().combo_map_var->itemText(k);
        return out;
    }
};

} // namespace

TEST_F(VisStep, ControlSettingsChooseFileAndVariable) {
    show(StepTypes::piv);
    struct Case {
        const char* what;
        int img, cam, frame;
        const char* variable;
        bool own, view;
        int image;         // code of the picture shown, -1 none
        double u;          // U of the result held, -1 none
        const char* shown; // variable shown afterwards
    };
    const Case cases[] = {
        {"pair 3, camera 2, frame a", 3, 2, 1, "image intesity", true, false, imageCode(2, 1, 3), 3, "image intesity"},
        {"pair 1, camera 1, frame b", 1, 1, 2, "image intesity", true, false, imageCode(1, 2, 1), 1, "image intesity"},
        {"global view: minimum and mean", 0, 2, 1, "image intesity", true, false, minimumCode(2, 1), 0.5,
         "image intesity"},
        {"global view, frame b", 0, 2, 2, "magnitude", true, false, minimumCode(2, 2), 0.5, "magnitude"},
        {"pair 2 magnitude", 2, 1, 1, "magnitude", true, false, imageCode(1, 1, 2), 2, "magnitude"},
        {"results of another run", 2, 1, 1, "magnitude", false, false, imageCode(1, 1, 2), -1, "image intesity"},
        {"inspect pre-existing results", 2, 1, 1, "magnitude", false, true, imageCode(1, 1, 2), 2, "magnitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ownResults = c.own;
        set({{"img", c.img}, {"cam", c.cam}, {"frame", c.frame}, {"variable", QString(c.variable)},
             {"FlagView", c.view}});
        EXPECT_EQ(shownCode(), c.image);
        EXPECT_DOUBLE_EQ(shownU(), c.u);
        EXPECT_EQ(tab->vis()["variable"].toText(), c.shown);
        EXPECT_EQ(tab->vis()["type"].toInt(), QString(c.shown) == "image intesity" ? 0 : 1);
    }
    ownResults = true;
    set({{"img", 0}, {"FlagView", false}});
    EXPECT_EQ(comboTexts(), (QStringList{"image intesity", "magnitude", "U", "V", "z-vorticity"}));
    EXPECT_EQ(tab->result_file, meanFile());
    set({{"img", 2}});
    EXPECT_EQ(tab->result_file, pairFile(2));
    EXPECT_EQ(tab->image_file, in + "c1_2a.png");
}

TEST_F(VisStep, MinimumStepShowsImagesOnlyAndNothingBeforeItsRun) {
    minimumResults = false;
    show(StepTypes::min, 0);
    set({{"img", 0}, {"FlagMIN", false}});
    EXPECT_EQ(shownCode(), -1);
    EXPECT_EQ(comboTexts(), QStringList{"image intesity"});
    EXPECT_TRUE(tab->result.empty());
    EXPECT_EQ(tab->visUi().name_var->text(), "Input file not available!");
    set({{"img", 2}, {"cam", 2}, {"frame", 2}});
    EXPECT_EQ(shownCode(), imageCode(2, 2, 2));
    EXPECT_EQ(comboTexts(), QStringList{"image intesity"});
    EXPECT_EQ(tab->visUi().name_var->text(), "Input file: c2_2b.png");
    // The subtract button shows for a pair once the minimum step has run.
    EXPECT_TRUE(tab->visUi().button_SubMIN->isHidden());
    minimumResults = true;
    set({{"FlagMIN", true}});
    EXPECT_FALSE(tab->visUi().button_SubMIN->isHidden());
    EXPECT_TRUE(tab->visUi().button_ShowIW->isHidden());
    EXPECT_TRUE(tab->visUi().button_Contourf->isHidden());
}

TEST_F(VisStep, WithoutImagesTheViewFallsBackToStoredResultsOrLoadedFiles) {
    ownResults = false;
    minimumResults = false;
    show(StepTypes::piv, 1, false);
    EXPECT_EQ(tab->vis()["img"].toInt(), -1);
    EXPECT_EQ(tab->visUi().spin_img->minimum(), -1);
    EXPECT_EQ(tab->visUi().spin_img->maximum(), -1);
    // With the mean held from the last import the view goes to 0.
    ownResults = true;
    minimumResults = true;
    show(StepTypes::piv, 1, true);
    set({{"img", 0}});
    set({{"imList", Value(Value::List{})}, {"img", 2}});
    EXPECT_EQ(tab->vis()["img"].toInt(), 0);
    EXPECT_EQ(tab->visUi().spin_img->maximum(), 0);
}

TEST_F(VisStep, LayoutFollowsTheData) {
    show(StepTypes::piv);
    Ui_VisTab& ui = tab->visUi();
    set({{"img", 1}, {"variable", QString("image intesity")}, {"setPage", 2}});
    EXPECT_EQ(ui.spin_img->maximum(), 3);
    EXPECT_EQ(ui.spin_cam->maximum(), 2);
    EXPECT_TRUE(ui.spin_cam->isEnabled());
    EXPECT_FALSE(ui.button_ShowIW->isHidden());
    EXPECT_EQ(ui.button_ShowIW->toolTip(), "Show Interrogation Window scheme");
    // A stored third page is out of reach without vectors over the image.
    EXPECT_EQ(ui.image_levels->currentIndex(), 0);
    EXPECT_EQ(ui.label_title->text(), "Settings (1/2)");
    EXPECT_EQ(tab->vis()["setPage"].toInt(), 2);
    set({{"field_rep", 1}});
    EXPECT_EQ(ui.image_levels->currentIndex(), 2);
    EXPECT_EQ(ui.label_title->text(), "Settings (3/3)");
    EXPECT_FALSE(ui.spin_vecspac->isHidden());
    EXPECT_TRUE(ui.spin_streamdens->isHidden());
    // Unsigned image levels, signed result levels, decimals as the step needs.
    const double lim = tab->vis()["vLim"].map().at("img").toDouble();
    EXPECT_DOUBLE_EQ(ui.spin_min->minimum(), 0);
    EXPECT_NEAR(ui.spin_range->maximum(), lim, 1e-6);
    set({{"variable", QString("V")}});
    EXPECT_LT(ui.spin_min->minimum(), 0);
    EXPECT_GE(ui.spin_min->decimals(), VisNum::decimalsForStep(tab->vis()["vLim"].map().at("V").toDouble() / 1e5));
    EXPECT_TRUE(ui.label_frame->isHidden());
    EXPECT_EQ(ui.name_var->text(), "Output file: res_0001.mat");
    EXPECT_EQ(ui.name_var->toolTip(), "Output file: " + pairFile(1));
    // The arrows step over the pages that the layout offers, and only those.
    set({{"field_rep", 0}, {"variable", QString("image intesity")}, {"setPage", 0}});
    ui.button_left->click();
    EXPECT_EQ(tab->vis()["setPage"].toInt(), 1);
    EXPECT_EQ(ui.image_levels->currentIndex(), 1);
    ui.button_right->click();
    EXPECT_EQ(tab->vis()["setPage"].toInt(), 0);
}

TEST_F(VisStep, ReadinessOfAStepThatHasRun) {
    show(StepTypes::piv);
    set({{"flagRun", 2}});
    EXPECT_EQ(tab->vis()["OptionDone"].toInt(), 1);
    EXPECT_EQ(tab->vis()["warningMessage"].toText(), "Result files correctly identified!");
    ownResults = false;
    set({{"flagRun", 1}});
    EXPECT_EQ(tab->vis()["OptionDone"].toInt(), 0);
    EXPECT_EQ(tab->vis()["warningMessage"].toText(),
              "Result files corresponding to the current step appear to be missing from the specified output path.");
    set({{"flagRun", 0}});
    EXPECT_EQ(tab->vis()["OptionDone"].toInt(), 1);
}

TEST_F(VisStep, CoupledLevelSpinsStoreTheLevelsOfTheVariable) {
    show(StepTypes::piv);
    set({{"img", 1}, {"variable", QString("image intesity")}});
    Ui_VisTab& ui = tab->visUi();
    ui.spin_range->setValue(100);
    tab->callbackOf("spin_range")();
    ui.spin_mean->setValue(200);
    tab->callbackOf("spin_mean")();
    const ::VISpar& v = tab->vis();
    EXPECT_NEAR(v["min"].toDouble(), 150, 0.011);
    EXPECT_NEAR(v["max"].toDouble(), 250, 0.011);
    EXPECT_DOUBLE_EQ(v["vmin"].map().at("img").toDouble(), v["min"].toDouble());
    EXPECT_DOUBLE_EQ(ui.spin_max->value(), v["max"].toDouble());
    // A minimum typed onto the maximum keeps the smallest span.
    ui.spin_min->setValue(v["max"].toDouble());
    tab->callbackOf("spin_min")();
    EXPECT_NEAR(v["range"].toDouble(), ui.spin_range->minimum(), 1e-9);
    EXPECT_DOUBLE_EQ(v["vrange"].map().at("img").toDouble(), v["range"].toDouble());
    // The slider placed from the level, and the level from a dragged slider.
    tab->sliderOf("max")->setValue(100000);
    EXPECT_DOUBLE_EQ(v["max"].toDouble(), ui.spin_max->maximum());
    EXPECT_NEAR(v["mean"].toDouble(), (v["min"].toDouble() + v["max"].toDouble()) / 2, 1e-6);
}

TEST_F(VisStep, MapVariableComboAndViewControls) {
    show(StepTypes::piv);
    set({{"img", 1}});
    Ui_VisTab& ui = tab->visUi();
    ui.combo_map_var->setCurrentIndex(ui.combo_map_var->findText("U"));
    tab->callbackOf("combo_map_var")();
    EXPECT_EQ(tab->vis()["variableKey"].toText(), "U");
    EXPECT_EQ(tab->vis()["type"].toInt(), 1);
    // Pan by the extent shown, then back to the default view.
    const Value before = tab->vis()["size"][1];
    const double w = before[1].toDouble() - before[0].toDouble();
    ui.button_dx_right->click();
    EXPECT_DOUBLE_EQ(tab->vis()["size"][1][0].toDouble(), before[0].toDouble() + w);
    ui.button_resize->click();
    EXPECT_EQ(tab->vis()["size"][1], before);
    // A limit typed in a spin is stored in the data's units.
    ui.spin_xmax->setValue(10);
    tab->callbackOf("spin_xmax")();
    EXPECT_DOUBLE_EQ(tab->vis()["size"][1][1].toDouble(), 10);
    EXPECT_DOUBLE_EQ(tab->vis()["xmax"].toDouble(), 10);
}

TEST_F(VisStep, DrawingFollowsTheRecord) {
    show(StepTypes::piv);
    set({{"img", 1}, {"variable", QString("image intesity")}, {"vecsize", 3.0}, {"vecwid", 2.0}});
    set({{"field_rep", 1}});
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_NE(tab->qui, nullptr); // vectors over the image of a planar PIV step
    // Switching vectors on chooses their look: one spacing long, thin.
    EXPECT_DOUBLE_EQ(tab->vis()["vecsize"].toDouble(), 1);
    EXPECT_DOUBLE_EQ(tab->vis()["vecwid"].toDouble(), 1);
    EXPECT_GE(tab->vis()["vecspac"].toInt(), 1);
    PlotImage* picture = tab->imgshow;
    tab->chooseColorMap("jet");
    set({});
    EXPECT_EQ(tab->imgshow, picture); // colour table replaced in place
    EXPECT_EQ(tab->imgshow->lookup(), ColorLookup::fromMap("jet"));
    // Levels of a result shown as a picture: the colour bar keeps its title.
    set({{"variable", QString("U")}, {"FlagContourf", false}});
    picture = tab->imgshow;
    tab->visUi().spin_max->setValue(tab->vis()["max"].toDouble() + 1);
    tab->callbackOf("spin_max")();
    EXPECT_EQ(tab->imgshow, picture);
    ASSERT_NE(tab->visUi().plot->axes->colorBar(), nullptr);
    EXPECT_EQ(tab->visUi().plot->axes->colorBar()->title(), "U");
    set({{"variable", QString("image intesity")}, {"FlagContourf", true}});
    // A result map: smooth picture without holes, filled contours with them.
    set({{"variable", QString("U")}});
    EXPECT_EQ(tab->contour, nullptr);
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(tab->imgshow->rows(), 1000); // outside a run the map stays fine for zooming
    EXPECT_NE(tab->qui, nullptr);
    set({{"FlagContourf", false}});
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(tab->imgshow->rows(), 6);
    set({{"field_rep", 2}});
    EXPECT_EQ(tab->qui, nullptr);
    EXPECT_NE(tab->stream, nullptr);
    // Pair without a result file: the vector layer goes.
    QFile::remove(pairFile(2));
    set({{"img", 2}, {"variable", QString("image intesity")}});
    EXPECT_EQ(tab->qui, nullptr);
    EXPECT_EQ(tab->stream, nullptr);
}

// Choosing vectors on a plot on screen sets their look for that plot. A
// record that holds them already keeps the spacing, size and width it was
// saved with when it is the first record the tab shows (the last workspace
// at a start, its window not shown yet), and its spacing when the plot is
// not on screen to be measured (a step shown while the tab is closed).
TEST_F(VisStep, VectorsKeepTheirLookUnlessChosenOnAPlotOnScreen) {
    struct Case {
        const char* what;
        bool onScreen, firstRecord;
        int spacing;
        double size;
    };
    const Case cases[] = {
        {"the first record, off screen", false, true, 3, 2},
        {"the first record, on screen", true, true, 3, 2},
        {"another record, off screen", false, false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tab = std::make_unique<Vis_Tab>();
        tab->resize(700, 800);
        tab->stepResultsPresent = [](const Value&) { return true; };
        if (c.onScreen) tab->show();
        const Fields vectors{{"img", 0}, {"variable", QString("U")}, {"field_rep", 1}, {"vecspac", 3},
                             {"vecsize", 2.0}, {"vecwid", 2.0}};
        if (c.firstRecord) {
            show(StepTypes::piv, 1, true, vectors);
        } else {
            show(StepTypes::piv);
            set(vectors);
        }
        EXPECT_EQ(tab->vis()["vecspac"].toInt(), c.spacing);
        EXPECT_DOUBLE_EQ(tab->vis()["vecsize"].toDouble(), c.size);
        EXPECT_DOUBLE_EQ(tab->vis()["vecwid"].toDouble(), c.size);
        ASSERT_NE(tab->qui, nullptr);
        EXPECT_EQ(tab->qui->arrowCount(), 2 * 3) << "every third row and column of the 6 x 8 field";
    }
    // Chosen on screen: a spacing that keeps arrows apart on this plot.
    tab->show();
    set({{"field_rep", 0}});
    set({{"field_rep", 1}});
    EXPECT_EQ(tab->vis()["vecspac"].toInt(), 1);
    EXPECT_DOUBLE_EQ(tab->vis()["vecsize"].toDouble(), 1);
}

TEST_F(VisStep, FineMapsAreMadeOffTheGuiThreadAndStaleOnesDropped) {
    tab->asyncMaps = true;
    show(StepTypes::piv);
    Vis_MapMaker* maker = tab->mapMaker();
    QSignalSpy ready(maker, &Vis_MapMaker::ready);
    auto settle = [&] {
        QDeadlineTimer deadline(30000);
        while (maker->busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    };
    // The field's own points stand in until the fine map is ready.
    set({{"img", 1}, {"variable", QString("U")}});
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(tab->imgshow->rows(), 6);
    EXPECT_TRUE(maker->busy());
    settle();
    EXPECT_EQ(ready.count(), 1);
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(tab->imgshow->rows(), 1000);
    const NdArray fine = tab->imgshow->data();
    const QRectF fineExtent = tab->imgshow->extent();
    // Asked again before V's map is ready: V's map is dropped, U's kept one shown.
    set({{"variable", QString("V")}});
    EXPECT_TRUE(maker->busy());
    set({{"variable", QString("U")}});
    EXPECT_FALSE(maker->busy());
    settle();
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(tab->imgshow->data() == fine);
    // V's map overtaken by another pair's: only the newest is drawn.
    set({{"variable", QString("V")}});
    set({{"img", 2}, {"variable", QString("U")}});
    settle();
    EXPECT_EQ(ready.count(), 2);
    ASSERT_EQ(tab->imgshow->rows(), 1000);
    EXPECT_NEAR(tab->imgshow->data().at(0), 2, 1e-9); // pair 2's U, not pair 1's V
    // The map made off the GUI thread is the one drawn at once.
    tab->asyncMaps = false;
    set({{"img", 1}, {"variable", QString("V")}});
    set({{"variable", QString("U")}});
    ASSERT_EQ(tab->imgshow->rows(), 1000);
    EXPECT_TRUE(tab->imgshow->data() == fine);
    EXPECT_EQ(tab->imgshow->extent(), fineExtent);
}

TEST_F(VisStep, ContoursWithHolesAndTheReadout) {
    std::vector<NdArray> arrays{grid(6, 8, [](int, int j) { return 4.0 * j; }),
                                grid(6, 8, [](int i, int) { return 4.0 * i; }),
                                grid(6, 8, [](int i, int j) { return i == 2 && j == 3 ? std::nan("") : i + j; }),
                                grid(6, 8, [](int, int) { return 1.0; })};
    writeMat(pairFile(1), arrays, {"x", "y", "U", "V"});
    show(StepTypes::piv);
    set({{"img", 1}, {"variable", QString("U")}});
    ASSERT_NE(tab->contour, nullptr);
    EXPECT_EQ(tab->custom_format_coord(0, 4), "(x, y)=(0.00, 4.00)");
    EXPECT_EQ(tab->custom_format_coord(6, 6), "(x, y)=(6.00, 6.00)\n[2]");
    EXPECT_EQ(Vis_Tab::custom_format_cursor_data(3.0), "[3]");
}

TEST_F(VisStep, SchemeOverlayAndFocus) {
    show(StepTypes::piv);
    set({{"img", 1}, {"variable", QString("image intesity")}, {"FlagShowIW", true}});
    EXPECT_EQ(tab->orect.size(), 3 * 9 * 3 + 3); // per window two rectangles and a marker, a label per scheme
    // Switching the scheme on widened the view to hold it.
    EXPECT_GE(tab->vis()["xmax"].toDouble(), 192);
    set({{"FlagShowIW", false}});
    EXPECT_TRUE(tab->orect.isEmpty());
    tab->button_FocusIW_action();
    const Value s = tab->vis()["size"][0];
    EXPECT_DOUBLE_EQ(s[1].toDouble() - s[0].toDouble(), 32);
    EXPECT_DOUBLE_EQ(s[3].toDouble() - s[2].toDouble(), 32);
}

TEST_F(VisStep, ContextMenuAndLoadingFiles) {
    show(StepTypes::piv);
    QMenu menu;
    QStringList texts;
    for (QAction* a : tab->contextMenuActions(&menu)) texts << a->text();
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts[0].startsWith("Copy to clipboard ("));
    EXPECT_TRUE(texts[1].startsWith("Open in new figure ("));
    EXPECT_EQ(texts.mid(2), (QStringList{"", "Load image", "Load result"}));
    for (const char* caption : {"one", "two", "three"}) tab->visUi().plot->copy2newfig(caption);
    QMenu menu2;
    texts.clear();
    const QList<QAction*> actions = tab->contextMenuActions(&menu2);
    for (QAction* a : actions) texts << a->text();
    EXPECT_EQ(texts.mid(2), (QStringList{"", "Show all", "Align all", "Close all", "", "Load image", "Load result"}));
    actions[5]->trigger(); // "Close all": the three copy windows
    EXPECT_TRUE(tab->visUi().plot->fig2.isEmpty());
    QMenu menu3;
    EXPECT_EQ(tab->contextMenuActions(&menu3).size(), 5);

    // Cancelled dialogs change nothing.
    tab->askOpenFile = [](const QString&, const QString&) { return QString(); };
    const Value before = tab->vis()["img"];
    tab->load_Img_callback();
    tab->load_Res_callback();
    EXPECT_EQ(tab->vis()["img"], before);

    tab->askOpenFile = [this](const QString&, const QString&) { return in + "c2_3b.png"; };
    tab->load_Img_callback();
    EXPECT_EQ(tab->vis()["img"].toInt(), -1);
    EXPECT_EQ(shownCode(), imageCode(2, 2, 3));
    tab->askOpenFile = [this](const QString&, const QString&) { return pairFile(3); };
    tab->load_Res_callback();
    EXPECT_EQ(tab->vis()["variable"].toText(), "magnitude");
    EXPECT_DOUBLE_EQ(shownU(), 3);
    EXPECT_EQ(comboTexts().front(), "image intesity"); // the loaded image stays
    EXPECT_EQ(shownCode(), imageCode(2, 2, 3));
}

TEST_F(VisStep, LivePlotOfARunningStep) {
    tab->show();
    TABpar* stored = runningPivStep();
    ASSERT_NE(stored, nullptr);
    double now = 0;
    Vis_LivePlot live(tab.get(), [&now] { return now; });
    int draws = 0;
    for (int k = 0; k < 200; ++k) {
        now = 0.05 * k;
        Vis_LivePlot::LiveData d = liveField(k % 3, 100.0 + k);
        if (live.offer(tab->vis()["ind"], std::move(d))) {
            ++draws;
            EXPECT_EQ(tab->vis()["img"].toInt(), 0);
            EXPECT_EQ(tab->vis()["variable"].toText(), "magnitude");
            EXPECT_DOUBLE_EQ(shownU(), 100 + k); // the live field, not a file
            EXPECT_TRUE(tab->result.contains("Mod"));
            // A live map on screen has no more points than device pixels
            // the field spans in the view of the pass (also the first one,
            // made while the axes still held the picture's view).
            ASSERT_NE(tab->imgshow, nullptr);
            PlotAxes* axes = tab->visUi().plot->axes;
            const QRect box = axes->rect()->rect();
            const double dpr = tab->visUi().plot->devicePixelRatioF();
            const QRectF field = tab->imgshow->dataBounds();
            const auto [x0, x1] = axes->xLim();
            const auto [y0, y1] = axes->yLim();
            EXPECT_LE(tab->imgshow->cols(), std::ceil(box.width() * dpr * field.width() / std::abs(x1 - x0)) + 1);
            EXPECT_LE(tab->imgshow->rows(), std::ceil(box.height() * dpr * field.height() / std::abs(y1 - y0)) + 1);
            EXPECT_LT(tab->imgshow->rows(), 1000);
        }
    }
    EXPECT_LE(draws, 14);
    EXPECT_GE(draws, 12);
    // The step is stored; the mean written at its end is read.
    writeField(meanFile(), 7.25);
    (*stored)["flagRun"] = 2;
    live.finish(tab->vis()["ind"]);
    EXPECT_DOUBLE_EQ(shownU(), 7.25);
    EXPECT_EQ(tab->result_file, meanFile());
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(tab->imgshow->rows(), 1000); // the stored result keeps the fine map
}

TEST_F(VisStep, LivePlotWithTheControlsInViewIsDrawnAtOnce) {
    // The canvas out of view but the controls in view: an edit of a control
    // must start from the run's newest state, so nothing is held back.
    TABpar* stored = runningPivStep();
    ASSERT_NE(stored, nullptr);
    const Value ind = tab->vis()["ind"];
    Vis_LivePlot live(tab.get(), [] { return 100.0; });
    tab->show();
    tab->visUi().plot->hide();
    QCoreApplication::processEvents();
    live.plotCurrent(ind, liveField(0, 101));
    EXPECT_FALSE(tab->liveDrawPending());
    EXPECT_DOUBLE_EQ(shownU(), 101);
}

TEST_F(VisStep, LivePlotOffScreenIsDrawnOnceItComesIntoView) {
    TABpar* stored = runningPivStep();
    ASSERT_NE(stored, nullptr);
    const Value ind = tab->vis()["ind"];
    Vis_LivePlot live(tab.get(), [] { return 100.0; });
    auto settle = [this] {
        for (int k = 0; k < 5 && tab->liveDrawPending(); ++k) QCoreApplication::processEvents();
    };
    // Off screen: the live results are kept in the record, not drawn.
    for (int k = 1; k <= 3; ++k) live.plotCurrent(ind, liveField(k - 1, 100.0 + k));
    EXPECT_DOUBLE_EQ(shownU(), 2); // still the pair file shown before
    EXPECT_TRUE(tab->liveDrawPending());
    EXPECT_EQ(live.plotCount(), 3);
    // Shown: the newest one is drawn, once.
    tab->show();
    settle();
    EXPECT_FALSE(tab->liveDrawPending());
    EXPECT_DOUBLE_EQ(shownU(), 103);
    EXPECT_EQ(tab->vis()["variable"].toText(), "magnitude");
    // On screen again every live result is drawn at once.
    live.plotCurrent(ind, liveField(3, 104));
    EXPECT_FALSE(tab->liveDrawPending());
    EXPECT_DOUBLE_EQ(shownU(), 104);
    // Hidden, then another step selected before it comes back: the held
    // back draw is dropped, the other step's view is left alone.
    tab->hide();
    live.plotCurrent(ind, liveField(4, 105));
    EXPECT_TRUE(tab->liveDrawPending());
    Value other = ind;
    other.list()[2] = 7;
    tab->vis()["ind"] = other;
    tab->show();
    settle();
    EXPECT_FALSE(tab->liveDrawPending());
    EXPECT_DOUBLE_EQ(shownU(), 104);
    // The stored result held back off screen reads the files again when shown.
    tab->vis()["ind"] = ind;
    tab->hide();
    writeField(meanFile(), 7.25);
    (*stored)["flagRun"] = 2;
    live.finish(ind);
    EXPECT_DOUBLE_EQ(shownU(), 104);
    tab->show();
    settle();
    EXPECT_DOUBLE_EQ(shownU(), 7.25);
}

TEST_F(VisStep, LiveRunningMinimumPerCameraAndFrame) {
    minimumResults = false;
    tab->show(); // a plot off screen waits until it is seen
    show(StepTypes::min, 0);
    TABpar* stored = tab->TABpar_at(tab->vis()["ind"]);
    (*stored)["flagRun"] = -2;
    (*stored)["cam"] = 2;
    (*stored)["frame"] = 2;
    Vis_LivePlot live(tab.get(), [] { return 100.0; });
    Vis_LivePlot::LiveData d;
    d.i = 4;
    for (int e = 0; e < 4; ++e) d.minima.push_back(constantImage(7000 + e));
    d.imageName = in + "c1_3a.png";
    live.plotCurrent(tab->vis()["ind"], std::move(d));
    EXPECT_EQ(shownCode(), 7003);
    // After the store the stored minimum of camera 2, frame b shows.
    minimumResults = true;
    (*stored)["flagRun"] = 2;
    live.finish(tab->vis()["ind"]);
    EXPECT_EQ(shownCode(), minimumCode(2, 2));
}

TEST_F(VisStep, PlotInteractionStoresTheViewShown) {
    show(StepTypes::piv);
    set({{"img", 1}, {"variable", QString("image intesity")}, {"FlagYInvert", Value::listOf({true, false})}});
    PlotAxes* axes = tab->visUi().plot->axes;
    // A zoom on the inverted axis: the axes report the larger y first.
    axes->setXLim(2, 10);
    axes->setYLim(12, 4);
    tab->visUi().plot->addfuncrelease.run();
    const Value s = tab->vis()["size"][0];
    EXPECT_DOUBLE_EQ(s[0].toDouble(), 2);
    EXPECT_DOUBLE_EQ(s[1].toDouble(), 10);
    EXPECT_DOUBLE_EQ(s[2].toDouble(), 12);
    EXPECT_DOUBLE_EQ(s[3].toDouble(), 4);
    EXPECT_DOUBLE_EQ(tab->vis()["ymin"].toDouble(), 12);
    // The drawing orders them by the invert switch.
    const auto [y0, y1] = axes->yLim();
    EXPECT_GT(y0, y1);
    // The read-out over the image.
    EXPECT_EQ(axes->formatCoord(12.5, 6.25), "(x, y)=(12.50, 6.25)");
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(tab->imgshow->cursorText(2.5), "[2.5]");
}

TEST_F(VisStep, DisparityStepOffersItsMapAndTheResultOfTheIteration) {
    writePngImage(out + "dispMap_rot_res_it2.png", constantImage(40000));
    writeField(out + "res_it2.mat", 22, true);
    show(StepTypes::disp);
    set({{"img", 0}, {"Nit", 3}, {"it", 2}, {"variable", QString("disparity maps")}});
    EXPECT_EQ(comboTexts().mid(0, 3), (QStringList{"image intesity", "disparity maps", "magnitude"}));
    EXPECT_EQ(tab->vis()["type"].toInt(), 0);
    EXPECT_EQ(tab->image_file, out + "dispMap_rot_res_it2.png");
    // The map in [-1, 1], its levels on the signed scale.
    EXPECT_NEAR(tab->image.at(0), 40000 / 65535.0 * 2 - 1, 1e-9);
    EXPECT_LT(tab->visUi().spin_min->minimum(), 0);
    EXPECT_DOUBLE_EQ(shownU(), 22);
    Ui_VisTab& ui = tab->visUi();
    EXPECT_FALSE(ui.spin_it->isHidden());
    EXPECT_EQ(ui.spin_it->maximum(), 3);
    EXPECT_TRUE(ui.spin_cam->isHidden()); // frame and camera hidden over the map
    // Focus on the map: the window itself is the grid step, H from the band
    // (a tab without a window takes the disparity record's default 40).
    tab->vis()["Pro"].record()["Vect"] = Value::listOf({128, 64, 256, 64});
    tab->button_FocusIW_action();
    const Value s = tab->vis()["size"][0];
    EXPECT_DOUBLE_EQ(s[1].toDouble() - s[0].toDouble(), 256);
    EXPECT_DOUBLE_EQ(s[3].toDouble() - s[2].toDouble(), 81);
    // Another iteration without a map offers no map.
    set({{"it", 3}});
    EXPECT_FALSE(comboTexts().contains("disparity maps"));
    EXPECT_EQ(tab->vis()["variable"].toText(), "image intesity");
    // A pair view shows the input image and no result.
    set({{"img", 2}, {"cam", 1}, {"frame", 1}});
    EXPECT_EQ(shownCode(), imageCode(1, 1, 2));
    EXPECT_TRUE(tab->result.empty());
}

TEST_F(VisStep, CommonRegionFailureIsReportedAndLeavesTheImage) {
    show(StepTypes::spiv);
    set({{"img", 1}, {"variable", QString("image intesity")}});
    EXPECT_FALSE(tab->visUi().button_ShowCR->isHidden());
    set({{"calList", Value::listOf({QString(out + "missing_cam1.cal"), QString(out + "missing_cam2.cal")})},
         {"FlagShowCR", true}});
    EXPECT_EQ(tab->CR, nullptr);
    EXPECT_TRUE(tab->RF.isEmpty());
    ASSERT_NE(tab->imgshow, nullptr);
    // Switched off, nothing of it stays.
    set({{"FlagShowCR", false}});
    EXPECT_EQ(tab->CR, nullptr);
    EXPECT_NE(tab->imgshow, nullptr);
}

TEST_F(VisStep, CommonRegionAndWorldAxesThroughTheCameraModels) {
    const std::string c1 = (out + "cam1.cal").toStdString(), c2 = (out + "cam2.cal").toStdString();
    const std::vector<double> k = Fluxa_lib::initialCameraConstants(10, {1.0, 0.01});
    Fluxa_lib::writeCalFile(c1, 10, k);
    Fluxa_lib::writeCalFile(c2, 10, k);
    show(StepTypes::spiv);
    ::TABpar& o = tab->vis()["Out"].record();
    o["x_min"] = -5.0;
    o["x_max"] = 5.0;
    o["y_min"] = -4.0;
    o["y_max"] = 4.0;
    o["zconst"] = 0.5;
    set({{"img", 1}, {"variable", QString("image intesity")}, {"cam", 2},
         {"calList", Value::listOf({QString::fromStdString(c1), QString::fromStdString(c2)})}, {"FlagShowCR", true}});
    ASSERT_NE(tab->CR, nullptr);
    Fluxa_lib::MappingFunction mf;
    mf.readCal({c1, c2});
    Fluxa_lib::WorldPoints corners(4, 3);
    corners << -5, -4, 0.5, 5, -4, 0.5, 5, 4, 0.5, -5, 4, 0.5;
    const Fluxa_lib::ImagePoints expected = mf.worldToImg(corners, 1);
    auto data = tab->CR->data();
    ASSERT_EQ(data->size(), 5); // closed
    for (int q = 0; q < 4; ++q) {
        EXPECT_NEAR(data->at(q)->key, expected(q, 0), 1e-9);
        EXPECT_NEAR(data->at(q)->value, expected(q, 1), 1e-9);
    }
    EXPECT_EQ(tab->RF.size(), 5); // origin, two arrows and their labels
    // A redraw that changes nothing of the region draws the same from the cache.
    set({{"colorMap", QString("jet")}});
    ASSERT_NE(tab->CR, nullptr);
    EXPECT_NEAR(tab->CR->data()->at(2)->key, expected(2, 0), 1e-9);
}

// A planar PIV step at 20 pixels/mm and a pixel aspect ratio of 2 holds its
// results in mm and its images in pixels; "Set pixel units" and "Set
// physical units" show either at the same pixels: the extents, a known
// point under the cursor and the interrogation-window scheme.
TEST_F(VisStep, ResultsAndImagesInPhysicalAndPixelUnits) {
    constexpr double xres = 20, pixAR = 2, yres = xres * pixAR;
    // x 0 to 28 mm, y 0 to 20 mm; U tells the grid point.
    writeMat(pairFile(1),
             {grid(6, 8, [](int, int j) { return 4.0 * j; }), grid(6, 8, [](int i, int) { return 4.0 * i; }),
              grid(6, 8, [](int i, int j) { return 10.0 * i + j; }), grid(6, 8, [](int, int) { return 1.0; })},
             {"x", "y", "U", "V"});
    show(StepTypes::piv);
    ::TABpar& o = tab->vis()["Out"].record();
    o["xres"] = xres;
    o["pixAR"] = pixAR;
    Ui_VisTab& ui = tab->visUi();
    const auto limits = [&] {
        const ::TABpar& v = tab->vis();
        return std::array<double, 4>{v["xmin"].toDouble(), v["xmax"].toDouble(), v["ymin"].toDouble(),
                                     v["ymax"].toDouble()};
    };
    const auto pressUnit = [&] {
        ASSERT_FALSE(ui.button_unit->isHidden());
        ui.button_unit->click();
    };

    // A result drawn as a picture of its grid: in mm, then in pixels; the
    // grid point of row 2 and column 3 lies at 12 mm, 8 mm.
    set({{"img", 1}, {"variable", QString("U")}, {"FlagContourf", false}});
    ASSERT_TRUE(tab->vis()["unit"][1].toBool());
    ASSERT_NE(tab->imgshow, nullptr);
    EXPECT_EQ(limits(), (std::array<double, 4>{0, 28, 0, 20}));
    EXPECT_EQ(tab->imgshow->valueAt(12, 8), 23);
    pressUnit();
    EXPECT_FALSE(tab->vis()["unit"][1].toBool());
    EXPECT_EQ(limits(), (std::array<double, 4>{0, 28 * xres, 0, 20 * yres}));
    EXPECT_EQ(tab->imgshow->valueAt(12 * xres, 8 * yres), 23);

    // An image of 24 x 16 pixels: in pixels, then in mm; pixel (column 10, row 5).
    set({{"variable", QString("image intesity")}});
    ASSERT_NE(tab->imgshow, nullptr);
    ASSERT_FALSE(tab->vis()["unit"][0].toBool());
    EXPECT_EQ(limits(), (std::array<double, 4>{0, 24, 0, 16}));
    const std::optional<double> pixel = tab->imgshow->valueAt(10.5, 5.5);
    ASSERT_TRUE(pixel);
    EXPECT_EQ(*pixel, tab->image.at(5 * 24 + 10));
    // The scheme of three iterations, its windows as pixels.
    const auto scheme = [&](double fx, double fy) {
        std::vector<std::array<double, 4>> windows;
        for (QCPLayerable* item : tab->orect)
            if (auto* r = qobject_cast<QCPItemRect*>(item)) {
                const QPointF a = r->topLeft->coords(), b = r->bottomRight->coords();
                windows.push_back({a.x() * fx, a.y() * fy, b.x() * fx, b.y() * fy});
            }
        return windows;
    };
    set({{"FlagShowIW", true}});
    const auto inPixels = scheme(1, 1);
    ASSERT_EQ(inPixels.size(), 2u * 9 * 3);
    set({{"FlagShowIW", false}});
    pressUnit();
    ASSERT_TRUE(tab->vis()["unit"][0].toBool());
    const std::array<double, 4> mm = limits(), expectedMm{0, 24 / xres, 0, 16 / yres};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(mm[k], expectedMm[k]) << k;
    set({{"FlagShowIW", true}});
    const QRectF box = tab->imgshow->dataBounds();
    EXPECT_DOUBLE_EQ(box.width(), 24 / xres);
    EXPECT_DOUBLE_EQ(box.height(), 16 / yres);
    EXPECT_EQ(tab->imgshow->valueAt(10.5 / xres, 5.5 / yres), pixel);
    const auto inMm = scheme(xres, yres);
    ASSERT_EQ(inMm.size(), inPixels.size());
    for (std::size_t k = 0; k < inMm.size(); ++k)
        for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(inMm[k][c], inPixels[k][c], 1e-9) << k << " " << c;
}
