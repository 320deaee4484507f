// Disparity tab: its form, the window text, the epipolar cap, the borrowed
// image-interpolation handlers and the plain bindings.

#include "tabs/process_disp/Process_Tab_Disp.h"

#include "tests/gui/TabBindingAudit.h"

#include <QStackedWidget>
#include <QToolTip>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A widget of the tab's form by its object name (the tests need not compile the form).
template <class T> T* formWidget(QWidget& tab, const char* name) {
    // findChild searches the whole widget tree below the tab, not just its direct children. EXPECT
    // is used because ASSERT can only return from a void function, so a wrong name is reported
    // here and the null pointer still goes back to the caller.
    T* w = tab.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Loads a record the way opening one would: its values go into the tab's own record, then
// setTABpar brings the form in line. Callers rely on limits having been applied by the time this
// returns.
void show(Process_Tab_Disp& tab, const TABpar& record) {
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
}

// Stands in for the user finishing an edit by running the callback registered under the widget's
// name. The callback takes no arguments, so the widget must hold its new value first. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void edit(gFluxa_Tab& tab, const char* objectName) {
    const auto callback = tab.callbackOf(QString::fromLatin1(objectName));
    ASSERT_TRUE(callback) << objectName;
    callback();
}

void typeIW(Process_Tab_Disp& tab, const QString& text) {
    formWidget<QLineEdit>(tab, "line_edit_IW")->setText(text);
    edit(tab, "line_edit_IW");
}

// Flattens Vect in stored order, which differs from the typed order: height, vertical spacing,
// width, horizontal spacing.
std::vector<int> vect(Process_Tab_Disp& tab) {
    std::vector<int> out;
    const Value& v = tab.pro()["Vect"];
    for (std::size_t k = 0; k < v.size(); ++k) out.push_back(v[k].toInt());
    return out;
}

} // namespace

TEST(DisparityTabForm, TextsRangesAndBinding) {
    Process_Tab_Disp tab(nullptr, true);
    EXPECT_EQ(tab.TABname(), "Process_Disp");
    EXPECT_EQ(tab.objectName(), "ProcessTab_Disp");
    EXPECT_EQ(formWidget<QLabel>(tab, "name_tab")->text(), " Process");
    EXPECT_EQ(formWidget<QToolButton>(tab, "tool_CollapBox_Interp_2")->text(), "Windowing and correlation");
    const QStringList families{"none", "moving window", "linear revitalized", "bilinear/biquadratic/bicubic",
                               "simplex", "shift theorem", "sinc (Whittaker-Shannon)", "B-spline"};
    // The count has to match before the loop, which then checks each entry at its own position,
    // since the combo index identifies the family.
    ASSERT_EQ(formWidget<QComboBox>(tab, "combo_ImInt")->count(), families.size());
    for (int k = 0; k < families.size(); ++k) EXPECT_EQ(formWidget<QComboBox>(tab, "combo_ImInt")->itemText(k), families[k]);
    EXPECT_EQ(formWidget<QStackedWidget>(tab, "w_ImInt_par")->count(), 4);
    EXPECT_EQ(formWidget<QDoubleSpinBox>(tab, "spin_Threshold")->maximum(), 1.0);
    EXPECT_EQ(formWidget<QDoubleSpinBox>(tab, "spin_Std_Threshold")->maximum(), 1000.0);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_SemiWidth_Epipolar")->minimum(), 1);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_Nit")->minimum(), 0);
    EXPECT_EQ(formWidget<QLineEdit>(tab, "line_edit_IW")->text(), "256, 256, 128, 128");
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
}

TEST(DisparityTab, WindowText) {
    struct Case {
        const char* text;
        std::vector<int> vect; // empty: refused, the record keeps its windows
    };
    // Text is read as height, width, vertical spacing, horizontal spacing, split at commas or
    // blanks, while the expected vector is in stored order. "64,48,32,16,8" therefore gives {64,
    // 32, 48, 16}: the middle two swap places and the fifth number is ignored.
    const Case cases[] = {
        {"64", {64, 64, 64, 64}},
        {"64, 32", {64, 32, 32, 32}},     // height, width; the spacings repeat the last
        {"64 48 32", {64, 32, 48, 32}},   // height, width, vertical spacing
        {"64,48,32,16,8", {64, 32, 48, 16}},
        {"064, 032", {64, 32, 32, 32}},   // a leading 0 is only a digit
        {"0, 64, 32, 32", {}},
        {"64, 64, 0, 16", {}},
        {"3, 64, 2, 2", {}},              // a window under 4 px leaves no epipolar search
        {"abc", {}},
        {"99999999999", {}},
        {"65537, 64", {}},                // beyond the largest image the engine reads
        {"64, 64, 2147483647", {}},
        {"65536, 64", {65536, 64, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh tab for each row keeps windows accepted in one case from becoming the starting
        // point of the next.
        Process_Tab_Disp tab(nullptr, true);
        show(tab, PROpar_Disp());
        const std::vector<int> before = vect(tab);
        // The tooltip belongs to the application, not to the tab, so a refusal message from an
        // earlier row is dismissed first. Doing this after typing would dismiss the very message
        // being checked.
        QToolTip::hideText();
        typeIW(tab, QString::fromLatin1(c.text));
        if (c.vect.empty()) {
            EXPECT_EQ(vect(tab), before);
            EXPECT_EQ(QToolTip::text(), Process_Tab_Disp::IWRefused);
            // The field shows the windows kept, not the entry refused.
            EXPECT_EQ(formWidget<QLineEdit>(tab, "line_edit_IW")->text(), "256, 256, 128, 128");
            tab.setTABpar(true, false);
            EXPECT_EQ(formWidget<QLineEdit>(tab, "line_edit_IW")->text(), "256, 256, 128, 128"); // the record's values come back
        } else {
            EXPECT_EQ(vect(tab), c.vect);
            // Indices 0, 2, 1, 3 turn the stored order back into the typed one. An accepted entry
            // is rewritten in full, so "64 48 32" reads back as "64, 48, 32, 32".
            EXPECT_EQ(formWidget<QLineEdit>(tab, "line_edit_IW")->text(), QStringLiteral("%1, %2, %3, %4")
                                                         .arg(c.vect[0]).arg(c.vect[2]).arg(c.vect[1]).arg(c.vect[3]));
        }
    }
}

TEST(DisparityTab, EpipolarAndFilterCappedByTheWindow) {
    Process_Tab_Disp tab(nullptr, true);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_SemiWidth_Epipolar")->maximum(), 64); // 256 x 256
    // The cap is a quarter of the window, rounded down: 30 / 4 gives 7, and the width of 100 does
    // not raise it. Half-widths above the new cap are lowered in the record as well as in the spin
    // boxes.
    typeIW(tab, "30, 100");
    EXPECT_EQ(tab.pro()["SemiWidth_Epipolar"].toInt(), 7);
    EXPECT_EQ(tab.pro()["Filter_SemiWidth"].toInt(), 7);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_SemiWidth_Epipolar")->maximum(), 7);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_Filter_SemiWidth")->maximum(), 7);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_SemiWidth_Epipolar")->value(), 7);
    // The smallest window the field accepts: 4 / 4 leaves exactly 1 for both half-widths.
    typeIW(tab, "4");
    EXPECT_EQ(tab.pro()["SemiWidth_Epipolar"].toInt(), 1);
    EXPECT_EQ(tab.pro()["Filter_SemiWidth"].toInt(), 1);
    // a record from elsewhere with a tiny window keeps the epipolar half-width at its minimum
    PROpar_Disp tiny;
    // Loading through the record bypasses the text check, which would refuse a 2 px window. The
    // quarter is then 2 / 4 = 0, which the filter half-width may take but the epipolar one may
    // not, as its minimum is 1.
    tiny["Vect"] = Value::listOf({2, 2, 2, 2});
    show(tab, tiny);
    EXPECT_EQ(tab.pro()["SemiWidth_Epipolar"].toInt(), 1);
    EXPECT_EQ(tab.pro()["Filter_SemiWidth"].toInt(), 0);
}

TEST(DisparityTab, OutlierThresholdShownWhileTheTestRuns) {
    Process_Tab_Disp tab(nullptr, true);
    // isVisible is true only when the ancestors are shown too, so without this call the visibility
    // checks below would fail whatever the tab does.
    tab.show();
    EXPECT_TRUE(formWidget<QWidget>(tab, "w_Std_Threshold")->isVisible());
    formWidget<QSpinBox>(tab, "spin_Nit_OutDet")->setValue(0);
    edit(tab, "spin_Nit_OutDet");
    EXPECT_EQ(tab.pro()["Nit_OutDet"].toInt(), 0);
    EXPECT_FALSE(formWidget<QWidget>(tab, "w_Std_Threshold")->isVisible());
    formWidget<QSpinBox>(tab, "spin_Nit_OutDet")->setValue(2);
    edit(tab, "spin_Nit_OutDet");
    EXPECT_TRUE(formWidget<QWidget>(tab, "w_Std_Threshold")->isVisible());
}

TEST(DisparityTab, PlainBindings) {
    Process_Tab_Disp tab(nullptr, true);
    const struct {
        int index;
        int frames;
    } frames[] = {{2, 2}, {0, 0}, {1, 1}};
    // The combo index is stored unchanged as the frames value. Going 2, 0, 1 makes each step after
    // the first a real change of selection.
    for (const auto& f : frames) {
        formWidget<QComboBox>(tab, "combo_frames")->setCurrentIndex(f.index);
        edit(tab, "combo_frames");
        EXPECT_EQ(tab.pro()["frames"].toInt(), f.frames);
    }
    // out-of-range entries are corrected to the nearest bound when editing ends
    formWidget<QDoubleSpinBox>(tab, "spin_Threshold")->setValue(1.5);
    // setValue already holds 1.5 to the spin box's maximum of 1.0, so that is the value the
    // callback finds and stores.
    edit(tab, "spin_Threshold");
    EXPECT_DOUBLE_EQ(tab.pro()["Threshold"].toDouble(), 1.0);
    formWidget<QDoubleSpinBox>(tab, "spin_Std_Threshold")->setValue(5000);
    edit(tab, "spin_Std_Threshold");
    EXPECT_DOUBLE_EQ(tab.pro()["Std_Threshold"].toDouble(), 1000.0);
    formWidget<QSpinBox>(tab, "spin_Nit")->setValue(7);
    edit(tab, "spin_Nit");
    EXPECT_EQ(tab.pro()["Nit"].toInt(), 7);
}

TEST(DisparityTab, ImageInterpolationAsOnTheProcessTab) {
    Process_Tab_Disp tab(nullptr, true);
    // the default 57 shows B-spline of order 7
    EXPECT_EQ(formWidget<QComboBox>(tab, "combo_ImInt")->currentText(), "B-spline");
    // The page of the parameter stack follows the family: 3 for B-spline here, 2 for the
    // polynomial entry chosen below.
    EXPECT_EQ(formWidget<QStackedWidget>(tab, "w_ImInt_par")->currentIndex(), 3);
    EXPECT_EQ(formWidget<QSpinBox>(tab, "spin_order")->value(), 7);
    formWidget<QComboBox>(tab, "combo_ImInt")->setCurrentIndex(formWidget<QComboBox>(tab, "combo_ImInt")->findText("bilinear/biquadratic/bicubic"));
    edit(tab, "combo_ImInt");
    // One combo entry covers four codes, so the test accepts any of them and prints the actual one
    // on failure.
    const int polynomial = tab.pro()["IntIniz"].toInt();
    EXPECT_TRUE(polynomial == 2 || polynomial == 5 || polynomial == 6 || polynomial == 7) << polynomial;
    EXPECT_EQ(formWidget<QStackedWidget>(tab, "w_ImInt_par")->currentIndex(), 2);
    // back to B-spline: the remembered order (7, from the record shown first)
    formWidget<QComboBox>(tab, "combo_ImInt")->setCurrentIndex(formWidget<QComboBox>(tab, "combo_ImInt")->findText("B-spline"));
    edit(tab, "combo_ImInt");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 57);
    // B-spline codes are 50 plus the order, so changing the order alone moves the record from 57
    // to 54.
    formWidget<QSpinBox>(tab, "spin_order")->setValue(4);
    edit(tab, "spin_order");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 54);
    // a record that never showed a B-spline code: 50 + the default remembered order
    PROpar_Disp fresh;
    // Code 5 belongs to the polynomial entry, so this record brings no B-spline order with it. The
    // order 4 set just before on the same tab must not carry over: the expected 52 is 50 + 2.
    fresh["IntIniz"] = 5;
    show(tab, fresh);
    formWidget<QComboBox>(tab, "combo_ImInt")->setCurrentIndex(formWidget<QComboBox>(tab, "combo_ImInt")->findText("B-spline"));
    edit(tab, "combo_ImInt");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 52);
}
