// Pre-processing tab: time-resolved switch, laser set-up and its picture,
// thresholds.

#include "tabs/process_min/Process_Tab_Min.h"

#include "core/Fluxa_pypacks.h"
#include "tests/gui/TabBindingAudit.h"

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
    // The lookup also matches derived classes, so asking for a plain QWidget finds w_LaserType
    // whatever its concrete class.
    T* w = tab.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void edit(gFluxa_Tab& tab, const char* objectName) {
    // Runs the tab's reaction to a finished edit, so tests change the widget first and call this
    // second.
    const auto callback = tab.callbackOf(QString::fromLatin1(objectName));
    ASSERT_TRUE(callback) << objectName;
    callback();
}

} // namespace

TEST(PreprocessingTabForm, TextsRangesAndBinding) {
    Process_Tab_Min tab(nullptr, true);
    EXPECT_EQ(tab.TABname(), "Process_Min");
    EXPECT_EQ(formWidget<QRadioButton>(tab, "radio_TR")->text(), "Time resolved sequence");
    // The item order matters because the index is what LaserType stores: 0 for single, 1 for
    // double.
    EXPECT_EQ(formWidget<QComboBox>(tab, "combo_LaserType")->itemText(0), "single laser");
    EXPECT_EQ(formWidget<QComboBox>(tab, "combo_LaserType")->itemText(1), "double laser");
    EXPECT_EQ(formWidget<QDoubleSpinBox>(tab, "spin_SogliaNoise")->maximum(), 4294967296.0);
    EXPECT_EQ(formWidget<QDoubleSpinBox>(tab, "spin_SogliaStd")->maximum(), 99.99);
    // Two decimals are needed for the 99.99 maximum, since the spin box rounds to its decimals and
    // with one it would become 100.
    EXPECT_EQ(formWidget<QDoubleSpinBox>(tab, "spin_SogliaStd")->decimals(), 2);
    EXPECT_EQ(formWidget<QLabel>(tab, "example_label")->size(), QSize(400, 180));
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
}

TEST(PreprocessingTab, TimeResolvedAndLaser) {
    Process_Tab_Min tab(nullptr, true);
    // Fetches the label's pixmap anew at each call, so it follows every change. Converting to
    // QImage allows a comparison by pixel content.
    auto picture = [&] { return formWidget<QLabel>(tab, "example_label")->pixmap().toImage(); };
    const QImage ntr = QPixmap(icons_path() + "laser_NTR.png").toImage();
    const QImage single = QPixmap(icons_path() + "laser_TR_single.png").toImage();
    const QImage twin = QPixmap(icons_path() + "laser_TR_double.png").toImage();
    // A missing file loads as a null image, and two null images compare equal. Stopping here keeps
    // absent or identical pictures from making the later comparisons meaningless.
    ASSERT_FALSE(ntr.isNull());
    ASSERT_NE(ntr, single);
    ASSERT_NE(single, twin);

    // a new record shows double laser, the laser row off and the picture of separate pairs
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 1);
    EXPECT_EQ(formWidget<QComboBox>(tab, "combo_LaserType")->currentIndex(), 1);
    EXPECT_FALSE(formWidget<QWidget>(tab, "w_LaserType")->isEnabled());
    EXPECT_EQ(picture(), ntr);

    // The picture depends on both settings: with time-resolved off it is the separate-pairs one,
    // and with it on LaserType picks single or double. Switching on leaves LaserType at 1, hence
    // the double picture.
    formWidget<QRadioButton>(tab, "radio_TR")->setChecked(true);
    edit(tab, "radio_TR");
    EXPECT_TRUE(tab.pro()["FlagTR"].toBool());
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 1);
    EXPECT_TRUE(formWidget<QWidget>(tab, "w_LaserType")->isEnabled());
    EXPECT_EQ(picture(), twin);

    formWidget<QComboBox>(tab, "combo_LaserType")->setCurrentIndex(0);
    edit(tab, "combo_LaserType");
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 0);
    EXPECT_EQ(picture(), single);

    // switching off forces double laser, so that switching on again starts from it
    formWidget<QRadioButton>(tab, "radio_TR")->setChecked(false);
    edit(tab, "radio_TR");
    // The 0 chosen a moment ago is overwritten in the record itself, not merely hidden by the
    // disabled row.
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 1);
    EXPECT_EQ(picture(), ntr);
    formWidget<QRadioButton>(tab, "radio_TR")->setChecked(true);
    edit(tab, "radio_TR");
    EXPECT_EQ(formWidget<QComboBox>(tab, "combo_LaserType")->currentIndex(), 1);
    EXPECT_EQ(picture(), twin);
}

TEST(PreprocessingTab, Thresholds) {
    Process_Tab_Min tab(nullptr, true);
    // The fraction .25 survives only if the spin box keeps at least two decimals, so this checks
    // precision as well as range.
    formWidget<QDoubleSpinBox>(tab, "spin_SogliaNoise")->setValue(70000.25);
    edit(tab, "spin_SogliaNoise");
    EXPECT_DOUBLE_EQ(tab.pro()["SogliaNoise"].toDouble(), 70000.25);
    // 250 lies above the maximum, so setValue holds it to 99.99 before the callback reads it.
    formWidget<QDoubleSpinBox>(tab, "spin_SogliaStd")->setValue(250);
    edit(tab, "spin_SogliaStd");
    EXPECT_DOUBLE_EQ(tab.pro()["SogliaStd"].toDouble(), 99.99);
}
