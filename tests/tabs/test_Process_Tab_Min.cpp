// Pre-processing tab: time-resolved switch, laser set-up and its picture,
// thresholds.

#include "tabs/Process_Tab_Min.h"

#include "ui_Process_Tab_Min.h"

#include "core/Fluxa_pypacks.h"
#include "tests/gui/TabBindingAudit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

void edit(gFluxa_Tab& tab, const char* objectName) {
    const auto callback = tab.callbackOf(QString::fromLatin1(objectName));
    ASSERT_TRUE(callback) << objectName;
    callback();
}

} // namespace

TEST(PreprocessingTabForm, TextsRangesAndBinding) {
    Process_Tab_Min tab(nullptr, true);
    Ui_ProcessTab_Min& u = tab.ui();
    EXPECT_EQ(tab.TABname(), "Process_Min");
    EXPECT_EQ(u.radio_TR->text(), "Time resolved sequence");
    EXPECT_EQ(u.combo_LaserType->itemText(0), "single laser");
    EXPECT_EQ(u.combo_LaserType->itemText(1), "double laser");
    EXPECT_EQ(u.spin_SogliaNoise->maximum(), 4294967296.0);
    EXPECT_EQ(u.spin_SogliaStd->maximum(), 99.99);
    EXPECT_EQ(u.spin_SogliaStd->decimals(), 2);
    EXPECT_EQ(u.example_label->size(), QSize(400, 180));
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
}

TEST(PreprocessingTab, TimeResolvedAndLaser) {
    Process_Tab_Min tab(nullptr, true);
    Ui_ProcessTab_Min& u = tab.ui();
    auto picture = [&] { return u.example_label->pixmap().toImage(); };
    const QImage ntr = QPixmap(icons_path() + "laser_NTR.png").toImage();
    const QImage single = QPixmap(icons_path() + "laser_TR_single.png").toImage();
    const QImage twin = QPixmap(icons_path() + "laser_TR_double.png").toImage();
    ASSERT_FALSE(ntr.isNull());
    ASSERT_NE(ntr, single);
    ASSERT_NE(single, twin);

    // a new record shows double laser, the laser row off and the picture of separate pairs
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 1);
    EXPECT_EQ(u.combo_LaserType->currentIndex(), 1);
    EXPECT_FALSE(u.w_LaserType->isEnabled());
    EXPECT_EQ(picture(), ntr);

    u.radio_TR->setChecked(true);
    edit(tab, "radio_TR");
    EXPECT_TRUE(tab.pro()["FlagTR"].toBool());
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 1);
    EXPECT_TRUE(u.w_LaserType->isEnabled());
    EXPECT_EQ(picture(), twin);

    u.combo_LaserType->setCurrentIndex(0);
    edit(tab, "combo_LaserType");
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 0);
    EXPECT_EQ(picture(), single);

    // switching off forces double laser, so that switching on again starts from it
    u.radio_TR->setChecked(false);
    edit(tab, "radio_TR");
    EXPECT_EQ(tab.pro()["LaserType"].toInt(), 1);
    EXPECT_EQ(picture(), ntr);
    u.radio_TR->setChecked(true);
    edit(tab, "radio_TR");
    EXPECT_EQ(u.combo_LaserType->currentIndex(), 1);
    EXPECT_EQ(picture(), twin);
}

TEST(PreprocessingTab, Thresholds) {
    Process_Tab_Min tab(nullptr, true);
    Ui_ProcessTab_Min& u = tab.ui();
    u.spin_SogliaNoise->setValue(70000.25);
    edit(tab, "spin_SogliaNoise");
    EXPECT_DOUBLE_EQ(tab.pro()["SogliaNoise"].toDouble(), 70000.25);
    u.spin_SogliaStd->setValue(250);
    edit(tab, "spin_SogliaStd");
    EXPECT_DOUBLE_EQ(tab.pro()["SogliaStd"].toDouble(), 99.99);
}
