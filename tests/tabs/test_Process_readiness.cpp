// Readiness of a Process record against the engine's set-up check.

#include "tabs/process/Process_readiness.h"

#include "tabs/process/Process_Tab.h"
#include "tests/tabs/ProcessLimitRange.h"

#include "core/OUTpar.h"
#include "core/RecordSchema.h"
#include "core/PROpar.h"
#include "core/procTools.h"

#include "ui_Process_Tab.h"
#include "ui_Process_Tab_Disp.h"
#include "ui_Process_Tab_Min.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The unnamed namespace keeps this constant local, so another test source can define one of the
// same name.
const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

// Makes an output record for a W x H image whose processed region is the whole image. Both a size
// and an image name are filled in, so imageSizeKnown() holds and the set-up is really judged.
OUTpar output(int W, int H) {
    OUTpar out(kPiv);
    out["W"] = W;
    out["H"] = H;
    out["w"] = W;
    out["h"] = H;
    out["imageFile"] = QStringLiteral("a0001.png"); // the size read from it
    return out;
}

} // namespace

TEST(ProcessReadiness, TheEngineDecides) {
    const struct {
        const char* what;
        // A function and not a finished record, so that a case can change fields after the preset
        // has filled them.
        std::function<PROpar()> make;
        int W, H;
        bool ready;
    } cases[] = {
        {"standard", [] { return PROpar(3, {128, 64, 32}, {64, 16, 8}, kPiv); }, 1024, 1024, true},
        {"adaptive", [] { return PROpar(6, {64, 32}, {32, 16}, kPiv); }, 512, 512, true},
        {"windows larger than the image", [] { return PROpar(3, {128, 64}, {64, 32}, kPiv); }, 100, 100, false},
        {"adaptive predictor that cannot shrink to LarMin",
         [] {
             PROpar p(6, {64, 32}, {32, 16}, kPiv);
             // One code for each row, the two regular levels and the adaptive one.
             p["vFlagCalcVel"] = Value::listOf({7, 7, 7});
             return p;
         },
         512, 512, false},
        {"LarMax beyond the image",
         [] {
             PROpar p(6, {32, 16}, {16, 8}, kPiv);
             p["LarMax"] = 400;
             // The adaptive row's half-width repeats LarMax, so the last entry is changed along
             // with it. 400 cannot fit on a 64-pixel image.
             p["vSemiDimCalcVel"] = Value::listOf({3, 3, 400});
             return p;
         },
         64, 64, false},
    };
    for (const auto& c : cases) {
        // An empty text means the engine accepts the set-up, and any other text is its reason for
        // refusing.
        const QString problem = processSetupProblem(c.make(), output(c.W, c.H));
        EXPECT_EQ(problem.isEmpty(), c.ready) << c.what << ": " << problem.toStdString();
        if (!c.ready) {
            // The tab puts the reason directly after "The PIV engine refuses these settings: ", so
            // it must not begin with a line break.
            EXPECT_FALSE(problem.startsWith("\n")) << c.what;
        }
    }
}

TEST(ProcessReadiness, TheTabMarksTheStepBlocking) {
    Process_Tab tab(nullptr, true);
    OUTpar out = output(100, 100);
    // The tab gets the address of out, so the larger size assigned further down is seen without
    // setting the hook again. The record must outlive every check that uses it.
    tab.outputRecordAt = [&](const Value&) { return &out; };
    const Value ind = tab.pro()["ind"];
    tab.hooks().checkTABpar(ind);
    EXPECT_EQ(tab.pro()["OptionDone"].toInt(), 0); // 128-pixel windows on 100-pixel images
    EXPECT_TRUE(tab.pro()["warningMessage"].toText().startsWith("The PIV engine refuses these settings: "));
    // The verdict has to reach the record stored under ind too, not only the copy the tab
    // displays.
    EXPECT_EQ((*tab.TABpar_at(ind))["OptionDone"].toInt(), 0);
    // The same settings on a large enough image must clear both the mark and the message left by
    // the first check.
    out = output(1024, 1024);
    tab.hooks().checkTABpar(ind);
    EXPECT_EQ(tab.pro()["OptionDone"].toInt(), 1);
    EXPECT_EQ(tab.pro()["warningMessage"].toText(), "");
}

TEST(ProcessReadiness, NoJudgementBeforeTheImageSizeIsKnown) {
    Process_Tab tab(nullptr, true);
    const struct {
        const char* what;
        Value imageFile;
        int W, H;
    } cases[] = {
        {"no image yet (a new step)", Value(), 1, 1},
        {"an empty image name", Value(QString()), 1, 1},
        {"an image that cannot be read", Value(QStringLiteral("broken.png")), 0, 0},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop only, so the hook is set again in each pass before the
        // check runs.
        OUTpar out(kPiv);
        out["imageFile"] = c.imageFile;
        out["W"] = out["w"] = c.W;
        out["H"] = out["h"] = c.H;
        EXPECT_FALSE(imageSizeKnown(out)) << c.what;
        tab.outputRecordAt = [&](const Value&) { return &out; };
        tab.hooks().checkTABpar(tab.pro()["ind"]);
        // The tab starts with 128-pixel windows, which an image of 1 x 1 or 0 x 0 could not hold.
        // A ready step thus shows that no judgement was made.
        EXPECT_EQ(tab.pro()["OptionDone"].toInt(), 1) << c.what;
        EXPECT_EQ(tab.pro()["warningMessage"].toText(), "") << c.what;
    }
    // The counterpart: with a name and a real size the same function says yes.
    EXPECT_TRUE(imageSizeKnown(output(100, 100)));
}

// The limits a configuration file is checked against are those of the
// Process tab's own spin boxes, as its form sets them (the widest range of
// the two spin boxes of a field that takes the values of both).
TEST(ProcessLimits, AreThoseOfTheTabsSpinBoxes) {
    // The form needs a widget to be built on. A bare one will do, since only the ranges set by the
    // form are read and no tab logic runs.
    QWidget host;
    Ui_ProcessTab form;
    form.setupUi(&host);
    for (const ProcessLimit& l : processLimits()) {
        SCOPED_TRACE(l.field);
        const auto range = spinRange(host, l);
        // Stops before the range is dereferenced when no spin box was found for the limit.
        ASSERT_TRUE(range);
        EXPECT_DOUBLE_EQ(range->first, l.lo);
        EXPECT_DOUBLE_EQ(range->second, l.hi);
    }
    // Every preset, with or without the adaptive process, keeps to them.
    for (int top = 0; top < PROpar::top_items.size(); ++top) {
        PROpar preset(top, PROpar::WSize_init, PROpar::WSpac_init, ProcStep{ProcessTypes::piv, StepTypes::piv});
        EXPECT_EQ(recordSchema::recordProblem(preset), "") << PROpar::top_items[top].toStdString();
    }
    // A record within them passes; one value beyond is named.
    PROpar pro(3, {64}, {32}, ProcStep{ProcessTypes::piv, StepTypes::piv});
    EXPECT_EQ(recordSchema::recordProblem(pro), "");
    pro["NIterazioni"] = 1000000000;
    EXPECT_EQ(recordSchema::recordProblem(pro),
              "The value 1000000000 of \"NIterazioni\" is out of the range 0 to 99 that the Process tab allows.");
    // Back to the upper bound, which is allowed, so that SogliaCP is the only field left to
    // complain about.
    pro["NIterazioni"] = 99;
    pro["SogliaCP"] = 1.5;
    EXPECT_TRUE(recordSchema::recordProblem(pro).contains("\"SogliaCP\""));
}

// The windows the Process tab refuses are refused where a record enters,
// with their bound: a window smaller than the correlation takes, a spacing
// of 0, more rows than a process needs; the bounds themselves pass.
TEST(ProcessLimits, WindowsTheTabRefusesAreRefusedWhereARecordEnters) {
    // Builds n sizes falling by 4 from the first. 21 rows from 200 end at 120 and from 100 at 20,
    // well inside the range of 4 to 65536, so only the number of rows can be refused.
    const auto rows = [](int first, int n) {
        std::vector<int> v;
        for (int k = 0; k < n; ++k) v.push_back(first - 4 * k);
        return v;
    };
    const struct {
        const char* what;
        std::vector<int> sizes, spacings;
        // An empty text marks a case that must pass. Otherwise it is a part of the message that
        // must appear.
        const char* refusal;
    } cases[] = {
        {"a window of 3", {64, 3}, {32, 8},
         "The value 3 of \"Vect\" is out of the range 4 to 65536 that the Process tab allows."},
        {"a window of 1", {1}, {1}, "The value 1 of \"Vect\" is out of the range 4 to 65536 that the Process tab allows."},
        {"a window of 4, a spacing of 1", {64, 4}, {32, 1}, ""},
        {"a spacing of 0", {64, 4}, {32, 0},
         "The value 0 of \"Vect\" is out of the range 1 to 65536 that the Process tab allows."},
        {"21 rows", rows(200, 21), rows(100, 21), "more than such a list can have (20)"},
        {"20 rows", rows(200, 20), rows(100, 20), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing corrects the record here: it goes to the check just as the constructor built it,
        // without passing through a tab.
        const PROpar pro(3, c.sizes, c.spacings, ProcStep{ProcessTypes::piv, StepTypes::piv});
        const QString problem = recordSchema::recordProblem(pro);
        if (*c.refusal == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.refusal))) << problem.toStdString();
    }
}

// The pre-processing and disparity tabs' limits are the ranges of their spin
// and combo boxes as their forms build them, and the records the tabs start
// with keep to them; one value beyond is named with its tab.
TEST(ProcessLimits, OfThePreProcessingAndDisparityTabsAreThoseOfTheirWidgets) {
    const BuiltForm<Ui_ProcessTab_Min> minForm;
    const BuiltForm<Ui_ProcessTab_Disp> dispForm;
    const ProcStep minStep{ProcessTypes::piv, StepTypes::min}, dispStep{ProcessTypes::spiv, StepTypes::disp};
    const PROpar_Min minRecord(minStep);
    const PROpar_Disp dispRecord(dispStep);
    // The entries hold references, so the forms and records are named objects declared before the
    // table and outlive the loop.
    const struct {
        const TabLimits& limits;
        const QWidget& form;
        const TABpar& start;
    } tabs[] = {{processMinTabLimits(), minForm.host, minRecord}, {processDispTabLimits(), dispForm.host, dispRecord}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.limits.tab);
        // Ties the limits to the right record class. Limits paired with another tab's record would
        // fail here before any range is compared.
        EXPECT_EQ(t.start.parClass(), QLatin1String(t.limits.parClass));
        for (const ProcessLimit& l : t.limits.limits) {
            SCOPED_TRACE(l.field);
            const auto range = spinRange(t.form, l);
            ASSERT_TRUE(range);
            EXPECT_DOUBLE_EQ(range->first, l.lo);
            EXPECT_DOUBLE_EQ(range->second, l.hi);
        }
        EXPECT_EQ(recordSchema::recordProblem(t.start), "");
    }
    // Records built without a step must keep to the limits as well.
    EXPECT_EQ(recordSchema::recordProblem(PROpar_Min()), "");
    EXPECT_EQ(recordSchema::recordProblem(PROpar_Disp()), "");
    PROpar_Disp disp(dispStep);
    // One above the upper bound of 2.
    disp["frames"] = 3;
    EXPECT_EQ(recordSchema::recordProblem(disp),
              "The value 3 of \"frames\" is out of the range 0 to 2 that the Process_Disp tab allows.");
    PROpar_Min min(minStep);
    // Just above 99.99. The message writes the value as 100.0, so the expected text depends on how
    // a floating-point value is printed.
    min["SogliaStd"] = 100.0;
    EXPECT_EQ(recordSchema::recordProblem(min),
              "The value 100.0 of \"SogliaStd\" is out of the range 0 to 99.99 that the Process_Min tab allows.");
}

namespace {

// The fields a widget of a processing tab writes where its name does not
// say them (spin_X and combo_X write X).
const std::map<QString, QStringList> kFieldsOf{
    {"spin_final_iter", {"NIterazioni"}},
    {"spin_Wind_halfwidth", {"SemiDimCalcVel", "vSemiDimCalcVel"}},
};

// A widget in the map gives its listed fields. Otherwise only the part up to the first underscore
// is cut off, so spin_LarMin gives LarMin and a name with more underscores keeps the rest. A
// widget whose field cannot be derived this way needs an entry in the map.
QStringList fieldsOf(const QString& widget) {
    if (const auto it = kFieldsOf.find(widget); it != kFieldsOf.end()) return it->second;
    return {widget.section(QLatin1Char('_'), 1)};
}

// The spin and combo boxes of the processing tabs whose fields the limit
// table leaves out, each with the reason.
const std::map<QString, const char*> kUncheckedProcess{
    {"combo_mode", "the tab's display mode: the tab class keeps it, a file's value is not used"},
    {"combo_top", "a preset index: an unknown one gives the plain preset (PROpar::applyPreset)"},
    {"combo_custom_top", "the name of a custom type, looked up among the custom types"},
    {"combo_ImInt", "an image-interpolation code: the engine's set-up refuses an unknown one (ImageInterp::fromCode)"},
    {"combo_par_imshift", "part of the image-interpolation code (combo_ImInt)"},
    {"combo_par_pol", "part of the image-interpolation code (combo_ImInt)"},
    {"spin_order", "part of the image-interpolation code (combo_ImInt)"},
    {"combo_ImInt_2", "the final iterations' interpolation code: refused by the engine's set-up when unknown"},
    {"combo_par_imshift_2", "part of the final interpolation code (combo_ImInt_2)"},
    {"combo_par_pol_2", "part of the final interpolation code (combo_ImInt_2)"},
    {"spin_order_2", "part of the final interpolation code (combo_ImInt_2)"},
    {"spin_final_it", "the iterations with the final interpolation: the engine's set-up refuses a negative count"},
    {"combo_correlation", "a peak-fit code: the engine's set-up refuses an unknown one (checkPeakFitCode)"},
    {"combo_int_vel", "a velocity-interpolation code: the engine's set-up refuses an unknown one"},
    {"spin_VelInt_order", "part of the velocity-interpolation code (combo_int_vel)"},
    {"combo_TypeMed", "0 is the median test, any other value the normalised one"},
    {"combo_Wind_Corr_type", "a weighting-window code per row: the engine's set-up refuses an unknown one"},
    {"combo_par_tophat_2", "part of the correlation window code (combo_Wind_Corr_type)"},
    {"combo_par_Nog_2", "part of the correlation window code (combo_Wind_Corr_type)"},
    {"combo_par_Bla_2", "part of the correlation window code (combo_Wind_Corr_type)"},
    {"combo_par_Har_2", "part of the correlation window code (combo_Wind_Corr_type)"},
    {"spin_par_Gauss_2", "part of the correlation window code (combo_Wind_Corr_type)"},
    {"combo_Wind_Vel_type", "a weighting-window code per row: the engine's set-up refuses an unknown one"},
    {"combo_par_tophat", "part of the predictor window code (combo_Wind_Vel_type)"},
    {"combo_par_Nog", "part of the predictor window code (combo_Wind_Vel_type)"},
    {"combo_par_Bla", "part of the predictor window code (combo_Wind_Vel_type)"},
    {"combo_par_Har", "part of the predictor window code (combo_Wind_Vel_type)"},
    {"spin_par_Gauss", "part of the predictor window code (combo_Wind_Vel_type)"},
    {"combo_MaxDisp_type", "the maximum displacement per row: the engine's set-up refuses 0, any other value "
                           "only bounds the peak search within the window"},
    {"combo_MaxDisp_relative", "part of the maximum displacement (combo_MaxDisp_type)"},
    {"spin_MaxDisp_absolute", "part of the maximum displacement (combo_MaxDisp_type)"},
};
// Kept apart from the Process tab's map because the forms share widget names such as combo_ImInt,
// and an exception for one tab must not excuse the other. The keys must match the object names
// exactly.
const std::map<QString, const char*> kUncheckedDisp{
    {"combo_ImInt", "an image-interpolation code: the disparity set-up refuses an unknown one (ImageInterp::fromCode)"},
    {"combo_par_imshift", "part of the image-interpolation code (combo_ImInt)"},
    {"combo_par_pol", "part of the image-interpolation code (combo_ImInt)"},
    {"spin_order", "part of the image-interpolation code (combo_ImInt)"},
    {"spin_SemiWidth_Epipolar", "the tab's adjustment clamps it to the windows, so no fixed range holds it"},
    {"spin_Filter_SemiWidth", "the tab's adjustment clamps it to the windows, so no fixed range holds it"},
};

} // namespace

// Every spin and combo box of the processing tabs' forms is in the limit
// table with each field it writes, or named above with the reason it is
// not: a row taken out of the table, or a new widget, is seen here.
TEST(ProcessLimits, CoverEverySpinAndComboBoxOfTheProcessingTabs) {
    const BuiltForm<Ui_ProcessTab> proForm;
    const BuiltForm<Ui_ProcessTab_Min> minForm;
    const BuiltForm<Ui_ProcessTab_Disp> dispForm;
    // Default records are enough, as they are only asked whether a field exists.
    const PROpar pro;
    const PROpar_Min min;
    const PROpar_Disp disp;
    // The pre-processing tab has no exceptions, so each of its boxes must have a limit.
    const std::map<QString, const char*> none;
    const struct {
        const TabLimits& limits;
        const QWidget& form;
        const TABpar& record;
        const std::map<QString, const char*>& unchecked;
    } tabs[] = {{processTabLimits(), proForm.host, pro, kUncheckedProcess},
                {processMinTabLimits(), minForm.host, min, none},
                {processDispTabLimits(), dispForm.host, disp, kUncheckedDisp}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.limits.tab);
        QStringList widgets;
        // The search goes through all nested children. Names starting with "qt_" belong to parts
        // Qt creates inside its own widgets, not to fields of the form.
        for (const QWidget* w : t.form.findChildren<QWidget*>())
            if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w))
                if (!w->objectName().startsWith(QLatin1String("qt_"))) widgets << w->objectName();
        // With no widgets found, the loops below would check nothing and the test would pass.
        ASSERT_FALSE(widgets.isEmpty());
        for (const QString& widget : widgets) {
            SCOPED_TRACE(widget.toStdString());
            if (t.unchecked.count(widget)) continue;
            // Each field needs its own limit: spin_Wind_halfwidth writes both SemiDimCalcVel and
            // vSemiDimCalcVel, so two rows of the table must name it.
            for (const QString& field : fieldsOf(widget)) {
                EXPECT_TRUE(t.record.find(field)) << field.toStdString() << " is no field of " << t.limits.parClass;
                const bool limited =
                    std::any_of(t.limits.limits.begin(), t.limits.limits.end(), [&](const ProcessLimit& l) {
                        // Field and widget have to match in the same row, so a limit that reaches
                        // the field through a different box does not count. The second spin box is
                        // optional and is tested for null before its name is compared.
                        return field == QLatin1String(l.field) &&
                               (widget == QLatin1String(l.spin) ||
                                (l.otherSpin && widget == QLatin1String(l.otherSpin)));
                    });
                EXPECT_TRUE(limited) << "no limit for \"" << field.toStdString() << "\": a row of the table, or the "
                                     << "widget named as unchecked with its reason";
            }
        }
        // The check in the other direction: an exception whose widget was renamed or removed fails
        // here, so the maps cannot keep outdated entries.
        for (const auto& [widget, reason] : t.unchecked) {
            EXPECT_TRUE(widgets.contains(widget)) << widget.toStdString() << " is no widget of the form";
            // An exception without a stated reason is not accepted.
            EXPECT_TRUE(reason && *reason) << widget.toStdString();
        }
    }
}
