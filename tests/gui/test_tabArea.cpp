// Tab area: the strip of fixed-width panes, the buttons that open them and
// the layout kept per step.

#include "TestTab.h"
#include "core/ItemAddress.h"

#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "gui/tabSplitter.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- handle drags

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons) {
    // The position is given in both local and global coordinates because a splitter handle works
    // from the global one. The buttons are passed separately since they describe the state after
    // the event: left while pressing and moving, none on release.
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Drags a handle by dx pixels in steps, as a user would.
void dragHandle(QSplitterHandle* handle, int dx, const std::function<void()>& whileMoving = {}) {
    // Starts in the middle of the handle. With dx = 300 the moves lie at 75, 150, 225 and 300; the
    // division may round the earlier ones, but the fourth is exactly dx, the point of the release.
    // The callback runs while the button is still down, so it sees the state in mid-drag.
    const QPoint start(handle->width() / 2, 10);
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int k = 1; k <= 4; ++k) {
        sendMouse(handle, QEvent::MouseMove, start + QPoint(dx * k / 4, 0), Qt::LeftButton);
        if (whileMoving) whileMoving();
    }
    sendMouse(handle, QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
}

// Panes of 600 to 1100 pixels in a scroll area whose viewport is `viewport`
// pixels wide.
struct Strip : ::testing::Test {
    QList<QWidget*> tabs;
    Fluxa_QScrollArea* area = nullptr;
    // Called by each test rather than from SetUp(), because the number of panes and the viewport
    // width decide what the filler gets.
    void make(int panes, int viewport) {
        for (int i = 0; i < panes; ++i) {
            auto* t = new QWidget;
            t->setObjectName(QStringLiteral("Tab%1").arg(i));
            t->setMinimumWidth(600);
            t->setMaximumWidth(1100);
            tabs << t;
        }
        area = new Fluxa_QScrollArea(tabs);
        // Without a frame or a vertical scroll bar the viewport is as wide as the area itself, so
        // the expected sizes can be worked out from `viewport` directly.
        area->setFrameShape(QFrame::NoFrame);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->resize(viewport, 700);
        area->show();
        for (int i = 0; i < panes; ++i)
            area->frames.at(i)->show();
        // The filler follows the panes as the last frame, so the loop above does not reach it.
        area->frames.last()->show();
        relayout();
        QApplication::processEvents(); // the container lays the strip out
    }
    void TearDown() override { delete area; }
    void relayout() { area->splitter->splitterResize(); }
    Fluxa_QSplitter& s() { return *area->splitter; }
};

} // namespace

TEST_F(Strip, TheFillerTakesTheFreeWidthOfTheViewport) {
    make(2, 1500);
    ASSERT_EQ(area->viewport()->width(), 1500);
    // Each pane takes 600 plus a 20 pixel handle, and 20 more are set aside: 1500 - 2 * 620 - 20
    // leaves 240 for the filler. The strip is then 20 wider than the viewport. At 1000 pixels the
    // panes alone are too wide, so the filler gets 0 and the strip measures 2 * 620 + 20 = 1260.
    EXPECT_EQ(s().splitterSizes, QList<int>({600, 600, 240}));
    EXPECT_EQ(s().width(), 1520);
    area->resize(1000, 700);
    relayout();
    EXPECT_EQ(s().splitterSizes, QList<int>({600, 600, 0}));
    EXPECT_EQ(s().width(), 1260);
}

TEST_F(Strip, PanesAreNamedAndStartFixedAtTheirMinimum) {
    make(2, 1500);
    EXPECT_EQ(area->frames.at(0)->objectName(), "Tab0_frame");
    EXPECT_EQ(area->frames.last()->objectName(), "empty_frame");
    EXPECT_EQ(area->frames.last()->name, "Empty frame");
    EXPECT_EQ(s().objectName(), "tabArea_splitter");
    EXPECT_EQ(s().maximumSizes.at(0), 1110); // plus half the handle width
    EXPECT_EQ(s().minimumSizes.at(0), 600);
    // Two limits are kept apart: the frame's own maximum equals its current width, which fixes the
    // pane, while maximumSizes remembers how far a drag may widen it.
    EXPECT_EQ(area->frames.at(0)->maximumWidth(), 600);
    EXPECT_EQ(s().handleWidth(), 20);
}

TEST_F(Strip, AReleasedDragResizesThePaneAndFixesIt) {
    make(2, 1500);
    bool guarded = false;
    // The flag must be up while the handle moves and down again after the release. `guarded` keeps
    // the value seen after the last of the four moves.
    dragHandle(s().handle(1), 300, [&] { guarded = TABpar::FlagSettingPar; });
    EXPECT_TRUE(guarded);
    EXPECT_FALSE(TABpar::FlagSettingPar);
    EXPECT_EQ(s().splitterSizes.at(0), 900);
    EXPECT_EQ(area->frames.at(0)->width(), 900);
    EXPECT_EQ(area->frames.at(0)->minimumWidth(), 900);
    EXPECT_EQ(area->frames.at(0)->maximumWidth(), 900);
    // The tab inside the frame is fixed at the new width too, in place of its original maximum of
    // 1100.
    EXPECT_EQ(tabs.at(0)->maximumWidth(), 900);
    // The filler takes what is left of the viewport.
    EXPECT_EQ(s().splitterSizes.at(2), 0);
    // 900 + 20 for the first pane, 600 + 20 for the second, no filler and the closing 20.
    EXPECT_EQ(s().width(), 1560);
}

TEST_F(Strip, ADragBeyondTheMaximumStopsThere) {
    make(3, 1500); // with two panes the filler's own maximum would stop the way back
    // 600 + 900 would be 1500, so the pane stops at 1110. The way back asks for 1110 - 2000 and
    // stops at 600, which also shows that fixing the pane after the first drag did not overwrite
    // its drag limits.
    dragHandle(s().handle(1), 900);
    EXPECT_EQ(s().splitterSizes.at(0), 1110);
    dragHandle(s().handle(1), -2000);
    EXPECT_EQ(s().splitterSizes.at(0), 600);
}

TEST_F(Strip, APaneAtItsMinimumDoesNotScrollTheStripButTakesTheWidth) {
    make(3, 1000);
    // Three panes need 3 * 620 + 20 = 1880 pixels, so a 1000 pixel viewport has room to scroll and
    // 100 is a valid position. It is read after each move, since a scroll during the drag could be
    // gone again by the release.
    area->horizontalScrollBar()->setValue(100);
    QList<int> values;
    dragHandle(s().handle(2), 250, [&] { values << area->horizontalScrollBar()->value(); });
    EXPECT_EQ(values, QList<int>({100, 100, 100, 100}));
    EXPECT_EQ(s().splitterSizes.at(1), 850);
}

TEST_F(Strip, AHiddenPaneTakesNoWidth) {
    make(3, 1000);
    area->frames.at(1)->hide();
    QApplication::processEvents();
    relayout();
    EXPECT_EQ(s().width(), 2 * (600 + 20) + 20);
    EXPECT_TRUE(s().handle(1)->isHidden()); // the hidden pane's handle goes with it
    // In a QSplitter, handle 2 lies left of widget 2 and would normally resize widget 1. As that
    // one is hidden, the drag must pass to the nearest visible pane, 600 + 100 = 700, and the
    // hidden pane keeps its stored 600.
    dragHandle(s().handle(2), 100); // the handle left of pane 2 resizes pane 0
    EXPECT_EQ(s().splitterSizes.at(0), 700);
    EXPECT_EQ(s().splitterSizes.at(1), 600);
}

// ---------------------------------------------------------------- the tab area

namespace {

// A tab built in code: title, close button, a named scroll area with a tall
// content and a collapsible box.
class PaneTab : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit PaneTab(const QString& name) : gFluxa_Tab(nullptr, nullptr, std::make_unique<TestPar>()) {
        setTABname(name);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(name + QStringLiteral(" tab"));
        title->setObjectName(QStringLiteral("name_tab"));
        auto* close = new QPushButton(QStringLiteral("x"));
        close->setObjectName(QStringLiteral("button_close_tab"));
        box = new CollapsibleBox;
        box->setObjectName(QStringLiteral("CollapBox_") + name);
        box->setMinimumHeight(80);
        auto* boxLayout = new QVBoxLayout(box);
        auto* toggle = new QToolButton;
        toggle->setText(QStringLiteral("Options"));
        toggle->setMinimumHeight(20);
        boxLayout->addWidget(toggle);
        auto* content = new QGroupBox;
        (new QVBoxLayout(content))->addWidget(new QLabel(QStringLiteral("content")));
        boxLayout->addWidget(content);
        scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("scrollArea"));
        auto* tall = new QWidget;
        tall->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        // Far taller than the 900 pixel window, so the vertical scroll bar has a range and the
        // position 100 used below is not clamped to 0.
        tall->setMinimumSize(200, 3000);
        scroll->setWidget(tall);
        for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(close),
                           static_cast<QWidget*>(box), static_cast<QWidget*>(scroll)}) {
            layout->addWidget(w);
            addFormWidget(w);
        }
        // Comes after the loop, when the four widgets have been registered with addFormWidget().
        bindForm();
    }
    CollapsibleBox* box;
    QScrollArea* scroll;

    // An edit of this tab that makes a version.
    void edit(int nit) {
        // The value has to be in the record before the callback is told which entry changed.
        TABpar()["Nit"] = nit;
        fullCallback(QStringLiteral("Nit"));
    }
};


struct Area : ::testing::Test {
    QWidget window;
    QList<PaneTab*> tabs{new PaneTab("Input"), new PaneTab("Process"), new PaneTab("Output")};
    TabAreaWidget* area = nullptr;
    // Declared last and therefore destroyed first, while the tabs and the area it was given still
    // exist; those go later with `window`.
    std::unique_ptr<StepTabs> group;

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new TabAreaWidget(&window, {tabs.begin(), tabs.end()}, {"input_logo", "process_logo", "output_logo"});
        layout->addWidget(area);
        // Three panes of at least 550 pixels do not fit into 1100, so the strip can scroll
        // sideways.
        window.resize(1100, 900);
        window.show();
        area->setFlagPrevPropagation(true);
        // The area joins the group as a fourth tab, so its layout record is stored per step and
        // version alongside the parameters of the three others.
        group = std::make_unique<StepTabs>(QList<gFluxa_Tab*>{tabs.at(0), tabs.at(1), tabs.at(2), area});
        group->createStep(ItemAddress::of(0, 0, 0, 0, 0));
        for (RichTextPushButton* b : area->buttons)
            b->show();
        QApplication::processEvents();
    }
    Fluxa_QSplitter& s() { return *area->scrollArea->splitter; }
    QScrollBar* hbar() { return area->scrollArea->horizontalScrollBar(); }
    int versions() { return int(area->TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size()); }
    QList<int> recordSizes() {
        // Reads the widths from the area's record, not from the splitter, so a test can tell
        // whether a drag was stored as well as shown.
        QList<int> out;
        for (const Value& v : area->splPar()["sizes"].list())
            out << v.toInt();
        return out;
    }
    bool waitForScroll() {
        // Call this after the click that starts the scroll: an animation that has not started
        // counts as stopped and returns true at once. False means it was still running after two
        // seconds.
        return QTest::qWaitFor([&] { return area->animation->state() == QAbstractAnimation::Stopped; }, 2000);
    }
};

} // namespace

TEST_F(Area, SetUpRecordsTheLayoutAndItsDefaults) {
    EXPECT_EQ(area->TABname(), "TabArea");
    EXPECT_EQ(area->minimumWidth(), 590);
    EXPECT_EQ(area->tabAreaHeight, 830);
    EXPECT_EQ(area->buttons.at(0)->toolTip(), "Inputtab");
    EXPECT_EQ(tabs.at(0)->buttonTab(), area->buttons.at(0));
    EXPECT_EQ(s().minimumSizes.at(0), 550);
    EXPECT_EQ(s().maximumSizes.at(0), 1110); // a tab without maximum gets the common one
    // The tabs all call their scroll area "scrollArea". Set-up renames it after its tab, since the
    // scroll positions are stored in one map keyed by these names.
    EXPECT_EQ(tabs.at(0)->scroll->objectName(), "scroll_area_Input");
    const ::TABpar& r = area->splPar();
    // Four flags for three tabs: the filler frame has one too.
    EXPECT_EQ(r["FlagVisible"], Value::listOf({true, true, true, true}));
    EXPECT_TRUE(r["verticalBarValues"].map().contains("scroll_area_Input"));
    EXPECT_TRUE(r["horizontalBarValues"].map().contains("scroll_area_tabArea"));
    EXPECT_EQ(*r["FlagCollapsibleBoxes"].map().find("CollapBox_Output"), Value(true));
    EXPECT_EQ(SPLpar::FlagVisible_default, Value::listOf({true, true, true, true}));
    EXPECT_EQ(*SPLpar::verticalBarValues_default.map().find("scroll_area_Process"), Value(0));
}

TEST_F(Area, ClosingAPaneAddsNoVersionAndUndoKeepsItClosed) {
    tabs.at(0)->edit(20);
    tabs.at(1)->edit(30);
    // One version from createStep() and one from each of the two edits.
    ASSERT_EQ(versions(), 3);
    const int before = s().width();
    const int paneWidth = s().splitterSizes.at(1);
    static_cast<QPushButton*>(tabs.at(1)->formWidget("button_close_tab"))->click();
    EXPECT_TRUE(area->scrollArea->frames.at(1)->isHidden());
    EXPECT_TRUE(area->buttons.at(1)->lbl->text().contains("&#128274;"));
    EXPECT_TRUE(area->buttons.at(0)->lbl->text().isEmpty());
    EXPECT_EQ(versions(), 3);
    // Closing removes the pane and its 20 pixel handle. The strip shrinks by exactly that much
    // only if the rest still fills the viewport; otherwise the filler grows and the width is the
    // viewport plus 20.
    if (before - paneWidth - 20 >= area->scrollArea->viewport()->width()) {
        EXPECT_EQ(s().width(), before - paneWidth - 20);
    } else {
        EXPECT_EQ(s().width(), area->scrollArea->viewport()->width() + 20); // the filler takes the rest
    }
    // Every version of the step has the pane closed: undo leaves it closed.
    group->button_back_forward_action(-2);
    // Going back two versions reaches the first one, from before both edits, which is why Nit is
    // 10 again. The pane was closed later than that, yet it must not reopen.
    EXPECT_TRUE(area->scrollArea->frames.at(1)->isHidden());
    EXPECT_EQ(tabs.at(0)->TABpar()["Nit"], Value(10));
}

TEST_F(Area, AButtonOpensItsPaneAndScrollsToIt) {
    static_cast<QPushButton*>(tabs.at(2)->formWidget("button_close_tab"))->click();
    ASSERT_TRUE(area->scrollArea->frames.at(2)->isHidden());
    area->buttons.at(2)->click();
    EXPECT_FALSE(area->scrollArea->frames.at(2)->isHidden());
    ASSERT_TRUE(waitForScroll());
    // The two panes before it with their handles, less a margin of 10: with 550 pixel panes, 570 +
    // 570 - 10 = 1130. The scroll bar may end before that, hence the min().
    const int target = -10 + s().splitterSizes.at(0) + 20 + s().splitterSizes.at(1) + 20;
    EXPECT_EQ(hbar()->value(), std::min(target, hbar()->maximum()));
    // The pane's left edge lies 10 pixels right of the viewport's.
    if (target <= hbar()->maximum()) {
        EXPECT_EQ(area->scrollArea->frames.at(2)->mapTo(area->scrollArea->viewport(), QPoint(0, 0)).x(), 10);
    }
    EXPECT_EQ(*area->splPar()["horizontalBarValues"].map().find("scroll_area_tabArea"), Value(hbar()->value()));
    // Opening a pane and scrolling change the current record in place and add no version, so undo
    // does not step through them.
    EXPECT_EQ(versions(), 1);

    area->buttons.at(0)->click(); // the first tab: -10, clamped to 0
    ASSERT_TRUE(waitForScroll());
    EXPECT_EQ(hbar()->value(), 0);
}

TEST_F(Area, ADraggedWidthIsKeptByTheNextVersion) {
    const int handle = 1; // between the first and the second pane
    dragHandle(s().handle(handle), 120);
    const int dragged = s().splitterSizes.at(0);
    // The record holds the new width as soon as the drag is released. The edit that follows makes
    // a version, which has to carry this width along.
    EXPECT_EQ(recordSizes().at(0), dragged);
    tabs.at(1)->edit(44); // an edit of any tab of the step
    group->createStep(ItemAddress::of(0, 0, 0, 1, 0));
    EXPECT_NE(s().splitterSizes.at(0), dragged); // the new step has the set-up widths
    group->setTABpars_at(ItemAddress::of(0, 0, 0, 0, -1));
    EXPECT_EQ(s().splitterSizes.at(0), dragged);
    // The frame is checked as well, since the list of sizes could be restored without the pane
    // being resized.
    EXPECT_EQ(area->scrollArea->frames.at(0)->width(), dragged);
}

TEST_F(Area, BoxesAndScrollPositionsArePerStep) {
    tabs.at(0)->box->toggle_button->click(); // close the box
    ASSERT_FALSE(tabs.at(0)->box->isOpen());
    tabs.at(1)->scroll->verticalScrollBar()->setValue(100);
    group->createStep(ItemAddress::of(0, 0, 0, 1, 0));
    EXPECT_TRUE(tabs.at(0)->box->isOpen());
    EXPECT_EQ(tabs.at(1)->scroll->verticalScrollBar()->value(), 0);
    // Back in the first step, the closed box and the scroll position must return from its record,
    // though the widgets showed the second step's defaults in between.
    group->setTABpars_at(ItemAddress::of(0, 0, 0, 0, -1));
    EXPECT_FALSE(tabs.at(0)->box->isOpen());
    EXPECT_EQ(tabs.at(1)->scroll->verticalScrollBar()->value(), 100);
}

TEST_F(Area, ANewStepStartsFromTheSetUpLayout) {
    group->createStep(ItemAddress::of(0, 0, 0, 1, 0));
    const ::TABpar& r = area->splPar();
    EXPECT_EQ(r["FlagVisible"], SPLpar::FlagVisible_default);
    // These loops would also pass on an empty map. That the entries exist is checked in
    // SetUpRecordsTheLayoutAndItsDefaults.
    for (const auto& [name, value] : r["verticalBarValues"].map())
        EXPECT_EQ(value, Value(0)) << name.text().toStdString();
    for (const auto& [name, value] : r["FlagCollapsibleBoxes"].map())
        EXPECT_EQ(value, Value(true)) << name.text().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(area->scrollArea->frames.at(i)->isHidden());
}

// A tab area as the window makes it: tabs built when first asked for, given
// as a view of the window's list.
TEST(AreaLifetime, ADestroyedAreaFreesItsTabList) {
    const QStringList names{"Input", "Process", "Output"};
    // Runs from no tab built to all three, since a built tab might keep the list alive where an
    // unbuilt one does not.
    for (int built = 0; built <= int(names.size()); ++built) {
        SCOPED_TRACE(built);
        TabList::Weak weak;
        {
            QWidget window;
            // Destroyed before `window`, so at the end the area is the one still holding the list,
            // and the weak handle shows whether it lets go.
            TabList tabs;
            for (const QString& name : names)
                tabs.append(name, [name] { return new PaneTab(name); });
            auto* area = new TabAreaWidget(&window, tabs.first(tabs.size()), {"input_logo", "process_logo", "output_logo"});
            // Indexing builds the tab, after the area was made with its buttons. It must be linked
            // to its button at that moment.
            for (int k = 0; k < built; ++k)
                ASSERT_EQ(tabs[k]->buttonTab(), area->buttons.value(k)) << "a tab built later is placed";
            weak = tabs.weak();
        }
        EXPECT_FALSE(weak.lock()) << "the tab list outlives its area";
    }
}

#include "test_tabArea.moc"
