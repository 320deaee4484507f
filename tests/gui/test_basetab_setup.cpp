// Base tab helpers: widget set-up, fonts with shrink-to-fit, image window.

#include "TestTab.h"
#include "core/ItemAddress.h"

#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Covers the helpers that prepare a tab's widgets and the fields that choose a window of the
// image. The set-up tests build small widget trees, run setupWid() and read back tips, cursors and
// font sizes. The fitting tests give a label a fixed width and let adjustFont() pick the size. The
// image window tests change the record or the spin boxes and follow the limits, the stored values
// and the resize button, for an image of 1000x800.
TEST(SetupWid, ShortcutJoinsTheTooltipOnce) {
    QWidget w;
    auto* save = new QPushButton("Save", &w);
    save->setShortcut(QKeySequence("Ctrl+S"));
    save->setToolTip("<b>Save</b> the workspace");
    auto* plain = new QLabel("x", &w);
    plain->setToolTip("Plain");
    setupWid(&w);
    const QString expected = "Save the workspace (" + save->shortcut().toString(QKeySequence::NativeText) + ")";
    EXPECT_EQ(save->toolTip(), expected);
    EXPECT_EQ(save->statusTip(), expected);
    EXPECT_EQ(plain->statusTip(), "Plain");
    EXPECT_EQ(save->cursor().shape(), Qt::PointingHandCursor);
    // A second run has to leave the shortcut already in the tip alone instead of adding it again.
    setupWid(&w);
    EXPECT_EQ(save->toolTip(), expected);
}

TEST(SetupWid, FontsFollowTheWidgetKind) {
    QWidget w;
    auto* label = new QLabel("label", &w);
    auto* button = new QPushButton("button", &w);
    auto* rich = new RichTextPushButton("<b>Run</b>", &w);
    setupWid(&w);
    EXPECT_EQ(w.font().pixelSize(), fontPixelSize);
    EXPECT_EQ(w.font().family(), fontName);
    EXPECT_EQ(label->font().pixelSize(), fontPixelSize - 1);
    EXPECT_EQ(button->font().pixelSize(), fontPixelSize + 1);
    // The text of this button is drawn by its inner label, so the size has to be set there.
    EXPECT_EQ(rich->lbl->font().pixelSize(), fontPixelSize + 3);
}

TEST(SetupWid, TabTitleIsLargeAndSpinTipsAreRemembered) {
    TestTab tab;
    EXPECT_EQ(tab.f().name_tab->font().pixelSize(), 30);
    tab.f().spin_x->setToolTip("First column");
    tab.setupWid();
    // The plain tip is kept under the object name, and setMinMaxSpinxywh() then shows it with the
    // image size added.
    EXPECT_EQ(tab.spinTips().value("spin_x"), "First column");
    tab.setMinMaxSpinxywh();
    EXPECT_EQ(tab.f().spin_x->toolTip(), "First column. Image size: 1000x800");
    // Positions count from 0, so x ends at 999 for a width of 1000, while w and h are sizes and
    // run from 1 up to the full image.
    EXPECT_EQ(tab.f().spin_x->maximum(), 999);
    EXPECT_EQ(tab.f().spin_y->maximum(), 799);
    EXPECT_EQ(tab.f().spin_w->minimum(), 1);
    EXPECT_EQ(tab.f().spin_h->maximum(), 800);
}

TEST(FontSizeText, MentionsTakeTheSizesInOrderThenTheFirst) {
    QLabel label(R"(<span style="font-size:10pt">a</span> <span style="font-size:11px">b</span> )"
                 R"(<span style="font-size:9pt">c</span>)");
    // The first mention takes the second size, 20, and the next takes 16. The list is then used
    // up, so the third falls back to the first size, 12, which is also the font of the label.
    // Mentions in pt become px as well.
    setFontSizeText(&label, {12, 20, 16});
    EXPECT_EQ(label.text(), R"(<span style="font-size:20px">a</span> <span style="font-size:16px">b</span> )"
                            R"(<span style="font-size:12px">c</span>)");
    EXPECT_EQ(label.font().pixelSize(), 12);
}

namespace {

// A label inside a parent of fixed width, as a layout would hold it.
struct Fitting : ::testing::Test {
    QWidget parent;
    QLabel* label = new QLabel(&parent);
    void SetUp() override {
        parent.setFixedSize(120, 40);
        label->setGeometry(0, 0, 120, 30);
        label->setMaximumWidth(120);
        QFont f = label->font();
        f.setPixelSize(14);
        label->setFont(f);
        parent.show();
    }
};

} // namespace

TEST_F(Fitting, AFittingTextKeepsItsFont) {
    label->setText("short");
    adjustFont(label);
    EXPECT_EQ(label->font().pixelSize(), 14);
}

TEST_F(Fitting, ATooWideTextShrinksToTheLargestSizeThatFits) {
    label->setText("a somewhat longer text");
    adjustFont(label);
    const int size = label->font().pixelSize();
    EXPECT_LT(size, 14);
    // The result must lie above the lower limit, or the check that one pixel more would be too
    // wide could fail to hold.
    EXPECT_GT(size, 8);
    QFont f = label->font();
    EXPECT_LE(QFontMetrics(f).horizontalAdvance(label->text()), 120);
    f.setPixelSize(size + 1);
    EXPECT_GT(QFontMetrics(f).horizontalAdvance(label->text()), 120);
}

TEST_F(Fitting, NoTextShrinksBelowEightPixels) {
    label->setText(QString(200, 'W'));
    adjustFont(label);
    EXPECT_EQ(label->font().pixelSize(), fontPixelSize_lim[0]);
}

// ---------------------------------------------------------------- image window

namespace {

struct ImageWindow : ::testing::Test {
    TestTab tab;
    void SetUp() override {
        // Set before openStep(), so that version 0 is stored with this width.
        tab.TABpar()["w"] = 600;
        tab.openStep();
    }
};

} // namespace

// With x at 700, an image 1000 wide leaves 300, so the width of 600 is cut while typing. The
// record takes both values at the commit.
TEST_F(ImageWindow, TypingXLimitsTheWidthAndCommittingStoresBoth) {
    tab.f().spin_x->setValue(700);
    EXPECT_EQ(tab.f().spin_w->maximum(), 300);
    EXPECT_EQ(tab.f().spin_w->value(), 300);
    tab.f().spin_x->addfuncreturn.run();
    EXPECT_EQ(tab.TABpar()["x"], Value(700));
    EXPECT_EQ(tab.TABpar()["w"], Value(300));
}

// The size decides, not the position: the second case is shifted to 50, 60 but has the full size,
// so the button stays hidden.
TEST_F(ImageWindow, ResizeButtonShowsExactlyWhenTheWindowIsSmallerThanTheImage) {
    const struct {
        int x, y, w, h;
        bool shown;
    } cases[] = {{0, 0, 1000, 800, false}, {50, 60, 1000, 800, false}, {0, 0, 999, 800, true}, {0, 0, 1000, 10, true}};
    for (const auto& c : cases) {
        for (const auto& [field, value] : {std::pair{"x", c.x}, {"y", c.y}, {"w", c.w}, {"h", c.h}})
            tab.TABpar()[field] = value;
        tab.check_resize();
        EXPECT_EQ(!tab.f().button_resize->isHidden(), c.shown) << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
}

// Starts from x 30 and width 600. The whole image then fills the window, so the button hides
// itself again.
TEST_F(ImageWindow, ResizeButtonTakesTheWholeImageAsANewVersion) {
    tab.TABpar()["x"] = 30;
    tab.f().button_resize->click();
    EXPECT_EQ(tab.TABpar()["x"], Value(0));
    EXPECT_EQ(tab.TABpar()["w"], Value(1000));
    EXPECT_EQ(tab.TABpar()["h"], Value(800));
    EXPECT_EQ(tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size(), 2u);
    EXPECT_EQ(tab.f().spin_w->value(), 1000);
    EXPECT_TRUE(tab.f().button_resize->isHidden());
}

TEST(WarnLabel, ShowsTheReadinessAndItsMessage) {
    TestTab tab;
    tab.TABpar()["OptionDone"] = 0;
    tab.TABpar()["warningMessage"] = "No images found!";
    tab.setTABWarnLabel();
    EXPECT_EQ(tab.f().label_done->toolTip(), "No images found!");
    EXPECT_EQ(tab.f().name_tab->width(), tab.f().name_tab->sizeHint().width());
}
