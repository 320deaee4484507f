// The explorer's small pieces: the queue switch, the process-type and step
// bars, the starting pages and the step row widget.

#include "ExplorerFixture.h"
#include "core/ItemAddress.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessButtons.h"
#include "explorer/StartingPage.h"
#include "explorer/StepItemWidget.h"
#include "explorer/TreeIcons.h"

#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- switch

TEST(ModernSwitch, AToggleFlipsTheRecordAndSignalsOnceThenSlides) {
    // An ITEpar with an empty step value stands for the process itself, not for one of its steps.
    ITEpar process(ProcStep{ProcessTypes::piv, Value()});
    ModernSwitch sw(nullptr, "Process", &process);
    EXPECT_TRUE(sw._checked);
    EXPECT_EQ(sw.toolTip(), "Process added to run queue.");
    // 34 is the handle's resting place when on; when off it rests at handleMargin.
    EXPECT_EQ(sw._handle_position, 34);
    QSignalSpy toggled(&sw, &ModernSwitch::toggled);
    // A press without a release is enough to toggle. State, record and signal have changed by the
    // time it returns, while the handle is still sliding.
    QTest::mousePress(&sw, Qt::LeftButton);
    EXPECT_FALSE(sw._checked);
    EXPECT_FALSE(process["FlagQueue"].toBool());
    // Stops the test here on a wrong count, because the next line reads the first recorded signal.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(sw.FlagAnimation);
    // A press during the slide changes nothing.
    QTest::mousePress(&sw, Qt::LeftButton);
    EXPECT_FALSE(sw._checked);
    EXPECT_EQ(toggled.count(), 1);
    // After the slide: the off look, and the next press toggles again.
    QTRY_VERIFY_WITH_TIMEOUT(!sw.FlagAnimation, 2000);
    EXPECT_EQ(sw.toolTip(), "Process excluded from run queue.");
    EXPECT_EQ(sw._handle_position, ModernSwitch::handleMargin);
    EXPECT_EQ(sw._bg_color, QColor(175, 175, 175, 128));
    QTest::mousePress(&sw, Qt::LeftButton);
    EXPECT_TRUE(sw._checked);
    EXPECT_EQ(toggled.count(), 2);
}

TEST(ModernSwitch, TheWordFitsTheTrackAtEveryFontSizeAndKeepsTheDefaultOne) {
    // No record is bound, as the word and its font depend on the state and the size alone.
    ModernSwitch sw(nullptr, "Process", nullptr);
    for (const bool on : {true, false}) {
        // Both states are tried because the word and the room for it may differ between on and
        // off.
        sw.setSwitch(on);
        for (int size = fontPixelSize_lim[0]; size <= fontPixelSize_lim[1]; ++size) {
            setFontPixelSize(&sw, size);
            const QFontMetrics m(sw.wordFont());
            // The word is trimmed before it is measured, so blanks around it do not count as text
            // that has to fit.
            EXPECT_LE(m.horizontalAdvance(sw.word().trimmed()), sw.wordRoom()) << sw.word().toStdString() << size;
            EXPECT_LE(m.height(), sw.height()) << size;
            // Up to the default size the word is drawn in the switch's own font.
            if (size <= fontPixelSize) {
                EXPECT_EQ(sw.wordFont().pixelSize(), size) << sw.word().toStdString();
            }
        }
    }
}

TEST(ModernSwitch, SetSwitchJumpsWithoutSignalAndLeavesTheRecord) {
    // A project record works as well as a process record; with an empty name the tooltip falls
    // back to "Item".
    TREpar project;
    ModernSwitch sw(nullptr, "", &project);
    EXPECT_EQ(sw.toolTip(), "Item added to run queue.");
    QSignalSpy toggled(&sw, &ModernSwitch::toggled);
    sw.setSwitch(true);
    // The handle is at its end position right after the call, with no waiting, which is what
    // separates setSwitch() from a press.
    EXPECT_EQ(sw._handle_position, 34);
    sw.setSwitch(false);
    EXPECT_FALSE(sw._checked);
    EXPECT_FALSE(sw.FlagAnimation);
    EXPECT_EQ(sw._handle_position, 3);
    EXPECT_EQ(sw.toolTip(), "Item excluded from run queue.");
    EXPECT_TRUE(project["FlagQueue"].toBool()) << "the record is the caller's";
    EXPECT_EQ(toggled.count(), 0);
}

TEST(ModernSwitch, StateComesFromTheRecordAndRunsDisableIt) {
    FakeMain main;
    ITEpar process(ProcStep{ProcessTypes::piv, Value()});
    // Set before the switch is built, since the constructor takes its state from the record.
    process["FlagQueue"] = false;
    ModernSwitch idle(&main, "Process", &process);
    EXPECT_FALSE(idle._checked);
    EXPECT_TRUE(idle.isEnabled());
    // The run state changes before the second switch is built, so the constructor's own reading of
    // it is what gets checked.
    main.run = RunControl::running;
    ModernSwitch during(&main, "Process", &process);
    EXPECT_FALSE(during.isEnabled());
    // Without a record there is no flag to read, and the switch starts as on.
    ModernSwitch unbound(&main, "Process", nullptr);
    EXPECT_TRUE(unbound._checked);
}

// A switch locked by a run looks locked: not the picture of one that answers.
TEST(ModernSwitch, ALockedSwitchIsDrawnFaded) {
    FakeMain main;
    ITEpar process(ProcStep{ProcessTypes::piv, Value()});
    ModernSwitch idle(&main, "Process", &process);
    main.run = RunControl::running;
    ModernSwitch during(&main, "Process", &process);
    ASSERT_FALSE(during.isEnabled());
    const QImage open = idle.grab().toImage(), locked = during.grab().toImage();
    // The same pixel is compared in both pictures, which makes sense only if they have equal
    // sizes.
    ASSERT_EQ(open.size(), locked.size());
    const QPoint mid(open.width() / 4, open.height() / 2); // on the track, left of the handle
    // Less than half the saturation is asked for, so a barely visible fading would not pass.
    EXPECT_LT(locked.pixelColor(mid).hsvSaturation(), open.pixelColor(mid).hsvSaturation() / 2);
}

TEST(ModernSwitch, TheGearTurnsAtOnceForTheRunningProcessAndItsProject) {
    FakeMain main;
    QMovie gear(icons_path() + "gear.gif");
    main.gear = &gear;
    ITEpar step(ProcStep{ProcessTypes::piv, StepTypes::piv});
    // The address reads project 1, tree 0, row 4, step 1, version 0. The switches below are
    // compared with it by project and row.
    step.setInd(ItemAddress::of(1, 0, 4, 1, 0));
    // The window points at the run record of the step, not at the item, so the address has to be
    // found through procdata().
    main.running = &step.procdata();

    ITEpar same(ProcStep{ProcessTypes::piv, Value()});
    // Same project and row but step 0: the process switch must turn although the running step is
    // another one.
    same.setInd(ItemAddress::of(1, 0, 4, 0, 0));
    ITEpar other(ProcStep{ProcessTypes::piv, Value()});
    other.setInd(ItemAddress::of(1, 0, 3, 0, 0));
    TREpar project;
    project["project"] = 1;
    TREpar otherProject;
    otherProject["project"] = 0;

    // FlagRunning is read from a temporary right after construction, so the gear has to start
    // without a separate call to startTimer().
    EXPECT_TRUE(ModernSwitch(&main, "Process", &same).FlagRunning);
    EXPECT_FALSE(ModernSwitch(&main, "Process", &other).FlagRunning);
    EXPECT_TRUE(ModernSwitch(&main, "Project", &project).FlagRunning);
    EXPECT_FALSE(ModernSwitch(&main, "Project", &otherProject).FlagRunning);
    ModernSwitch sw(&main, "Process", &same);
    sw.stopTimer();
    EXPECT_FALSE(sw.FlagRunning);
    // The timer may not exist at all, so both a null pointer and a stopped timer count as stopped.
    EXPECT_TRUE(!sw.timer || !sw.timer->isActive());
    main.gear = nullptr;
    sw.startTimer();
    EXPECT_FALSE(sw.FlagRunning) << "no gear to turn without the window's movie";
}

// ---------------------------------------------------------------- bars

TEST(ProcessButtonBar, OneButtonPerTypeInCatalogueOrderWithItsTooltip) {
    ProcessButtonBar bar;
    // The order is compared as a whole list, so a missing, extra or swapped type fails as well.
    EXPECT_EQ(bar.order, QList<int>({ProcessTypes::min, ProcessTypes::piv, ProcessTypes::cal, ProcessTypes::spiv}));
    EXPECT_EQ(bar.buttons[ProcessTypes::piv]->toolTip(), "PIV process (drag to process tree or double click to add)");
    EXPECT_EQ(bar.buttons[ProcessTypes::piv]->size(), QSize(40, 40));
    EXPECT_EQ(bar.buttonLayout->spacing(), 20);
}

TEST(ProcessButtonBar, ADoubleClickAddsOnceAndAPlainClickNothing) {
    ProcessButtonBar bar;
    bar.show();
    int added = 0;
    DraggableButton* b = bar.buttons[ProcessTypes::cal];
    // The action is replaced by a counter, so the test needs no tree for the process to go into.
    b->buttonAction = [&] { ++added; };
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(added, 0);
    QTest::mouseDClick(b, Qt::LeftButton);
    // Exactly 1 is expected: the presses that make up the double click must not add processes of
    // their own.
    EXPECT_EQ(added, 1);
}

TEST(StepButtonBar, ButtonsShowTheirOffIconWheneverTheyAreOff) {
    StepButtonBar bar;
    EXPECT_EQ(bar.order, QList<int>({StepTypes::cal, StepTypes::min, StepTypes::piv, StepTypes::disp, StepTypes::spiv}));
    EXPECT_EQ(bar.buttonLayout->contentsMargins(), QMargins(10, 29, 0, 10));
    EXPECT_EQ(bar.buttonLayout->spacing(), 16);
    StepButton* b = bar.buttons[StepTypes::min];
    EXPECT_FALSE(b->isChecked());
    // QIcon has no equality operator, so the cache keys tell whether the button shows the very
    // icon it stores for this state.
    EXPECT_EQ(b->icon().cacheKey(), b->iconOff.cacheKey());
    b->setChecked(true);
    // After setChecked() the icon is refreshed by hand, here through the bar and further down
    // through the button itself. The mouse click at the end needs no such call.
    StepButtonBar::setButtonIcon(b);
    EXPECT_EQ(b->icon().cacheKey(), b->iconOn.cacheKey());
    b->setChecked(false);
    b->setButtonIcon();
    EXPECT_EQ(b->icon().cacheKey(), b->iconOff.cacheKey());
    bar.show();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(b->icon().cacheKey(), b->iconOn.cacheKey());
    EXPECT_EQ(bar.labels[StepTypes::piv]->toolTip(), "PIV analysis (mandatory step)");
}

// ---------------------------------------------------------------- pages

ValueMap processPage() { return processData(); }

TEST(StartingPage, AnEmptyTableShowsOnlyTheTitleUntilSetupPage) {
    StartingPage page("Select a process");
    EXPECT_TRUE(page.items.empty());
    EXPECT_EQ(page.title->text(), "Select a process");
    // The page can be built first and filled later; the second argument lists the actions, here
    // none.
    page.setupPage(processPage(), {});
    // One row per process type. The assertion guards the access to the first row that follows.
    ASSERT_EQ(page.items.size(), 4u);
    EXPECT_EQ(page.items.front().second->findChild<QLabel*>("name_label")->text(), "Pre-process");
}

TEST(StartingPage, RowHeightsFollowTheItemHeight) {
    for (const int height : {100, 80}) {
        StartingPage page;
        // Has to be set before setupPage(), which builds the rows from it.
        page.ITEM_HEIGHT = height;
        page.setupPage(processPage(), {});
        QWidget* row = page.items.front().second;
        // The name line and the spacing take 33 pixels, so a row of 100 leaves 67 for the caption
        // and a row of 80 leaves 47.
        EXPECT_EQ(row->findChild<QTextEdit*>("caption_text_edit")->height(), height - 33) << height;
    }
}

TEST(StartingPage, FontSizesFollowTheApplicationSizeWithTheTitleCapped) {
    struct Case {
        int size, title, name, caption;
    };
    // The title is 11 above the application size but stops at 30: 14 gives 25, 8 gives 19, and 20
    // gives 30 instead of 31. The name is 2 and the caption 6 below the title, so the cap reaches
    // them too: 28 and 24 at size 20.
    for (const Case c : {Case{14, 25, 23, 19}, Case{20, 30, 28, 24}, Case{8, 19, 17, 13}}) {
        StartingPage page("Select a process", processPage());
        page.setFontPixelSize(c.size);
        QWidget* row = page.items.front().second;
        EXPECT_EQ(page.title->font().pixelSize(), c.title) << c.size;
        EXPECT_EQ(row->findChild<QLabel*>("name_label")->font().pixelSize(), c.name) << c.size;
        EXPECT_EQ(row->findChild<QTextEdit*>("caption_text_edit")->font().pixelSize(), c.caption) << c.size;
    }
}

TEST(StartingPage, TitlesNamesAndCaptionsFitTheirRowsAtTheLargestFontSize) {
    StartingPage project;
    // The project page uses lower rows than the step page, which keeps its own default; the
    // expected caption height is therefore worked out per page.
    project.ITEM_HEIGHT = 80;
    project.setupPage(projectPageButtons(), {});
    StartingPage step("Set up each step of the process", stepData());
    const struct {
        int size, width;
        bool formHeights; // wide enough at the default size: the rows look as before
    } cases[] = {{fontPixelSize, 900, true}, {fontPixelSize, 560, false}, {fontPixelSize_lim[1], 560, false}};
    for (StartingPage* page : {&project, &step}) {
        const int captionHeight = page->ITEM_HEIGHT - StartingPage::NAME_LABEL_HEIGHT - StartingPage::TEXT_LAYOUT_SPACING;
        for (const auto& c : cases) {
            // As the main window does: the framework's pass, then the page's.
            setFontPixelSize(page, c.size);
            page->setFontPixelSize(c.size);
            page->resize(c.width, 700);
            page->show();
            // Lets the pending layout work run, as heights read earlier could still belong to the
            // previous size.
            QApplication::processEvents();
            const auto fits = [](QLabel* l) { return l->height() >= QFontMetrics(l->font()).height(); };
            EXPECT_TRUE(fits(page->title)) << c.size;
            for (const auto& [key, row] : page->items) {
                auto* name = row->findChild<QLabel*>("name_label");
                auto* caption = row->findChild<QTextEdit*>("caption_text_edit");
                EXPECT_TRUE(fits(name)) << name->text().toStdString() << c.size;
                // The laid-out text must not be taller than the visible area, or the end of the
                // caption would be hidden.
                EXPECT_LE(caption->document()->size().height(), caption->viewport()->height())
                    << name->text().toStdString() << " at " << c.size << " px, " << c.width << " wide";
                // Fixed heights are demanded only in the wide case at the default size; in the
                // narrow ones rows may grow to hold wrapped text.
                if (c.formHeights) {
                    EXPECT_EQ(caption->height(), captionHeight) << name->text().toStdString();
                    EXPECT_EQ(name->height(), StartingPage::NAME_LABEL_HEIGHT);
                }
            }
            if (c.formHeights) {
                EXPECT_EQ(page->title->height(), StartingPage::NAME_LABEL_HEIGHT);
            }
        }
    }
}

TEST(StartingPage, OnlyTheIconRunsTheRowsAction) {
    QList<int> ran;
    StartingPage::Actions actions;
    // Each action notes the type it was made for. The number is copied into the lambda because the
    // loop variable is gone by the time the action runs.
    for (const auto& [type, entry] : processData())
        actions.emplace_back(type, [&ran, t = int(type.toInt())] { ran << t; });
    StartingPage page("Select a process", processPage(), actions);
    page.resize(600, 700);
    page.show();
    QWidget* row = page.item(ProcessTypes::spiv);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->findChild<QLabel*>("name_label"), Qt::LeftButton);
    // A QTextEdit gets its mouse events through its viewport, so the click is sent there and not
    // to the edit itself.
    QTest::mouseClick(row->findChild<QTextEdit*>("caption_text_edit")->viewport(), Qt::LeftButton);
    EXPECT_TRUE(ran.isEmpty());
    QTest::mouseClick(StartingPage::iconButton(row), Qt::LeftButton);
    // The list holds the type once, which shows both that the right action ran and that the
    // earlier clicks added nothing.
    EXPECT_EQ(ran, QList<int>({ProcessTypes::spiv}));
}

// ---------------------------------------------------------------- step rows

TEST(StepItemWidget, TheBarFollowsTheStepKindAndTheStatusColour) {
    ITEpar cal(ProcStep{ProcessTypes::cal, StepTypes::cal});
    // The bar of a calibration step counts cameras: progress 2 of ncam 2 reads "2/2".
    cal["ncam"] = 2;
    cal["progress"] = 2;
    cal["label"] = "done";
    StepItemWidget calRow(cal);
    EXPECT_FALSE(calRow.progressBar->isHidden());
    EXPECT_EQ(calRow.progressBar->text(), "2/2");
    // The colour is matched as text, so the blank after the bracket belongs to the expected style.
    EXPECT_TRUE(calRow.progressBar->styleSheet().contains("rgb( 46,204,113)"));

    ITEpar piv(ProcStep{ProcessTypes::piv, StepTypes::piv});
    StepItemWidget pivRow(piv);
    // Having no bar and having a hidden one are both accepted; the pointer is checked first.
    EXPECT_TRUE(!pivRow.progressBar || pivRow.progressBar->isHidden()) << "no pairs, no bar";
    EXPECT_EQ(pivRow.stepName->text(), "PIV analysis");
    EXPECT_EQ(pivRow.minimumWidth(), 385);
}

TEST(StepItemWidget, OnlyTheStepThatRunsNowPlaysTheRunningMark) {
    FakeMain main;
    QMovie spinner(icons_path() + "running.gif");
    main.spinner = &spinner;
    ITEpar step(ProcStep{ProcessTypes::piv, StepTypes::piv});
    // The item says it is running, but that alone must not start the mark: the window has to name
    // this step's run record as well.
    step["flagRun"] = -2;
    step["label"] = "running";
    StepItemWidget row(step, &main);
    EXPECT_EQ(row.label->movie(), nullptr);
    main.running = &step.procdata();
    // The row does not watch the window, so it is filled again from the item after the running
    // record was set.
    row.setFromITE(step);
    // The label plays the window's own movie, not a copy, hence the comparison of pointers.
    EXPECT_EQ(row.label->movie(), &spinner);
    EXPECT_FALSE(row.label->moviePixmap.isNull());
}

} // namespace
