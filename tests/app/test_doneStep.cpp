// A finished step through the keyboard: a field typed before Run keeps the
// focus through the run, and leaving it unchanged afterwards must neither
// ask anything nor undo the run; a real edit is still refused. Every key is a
// real key press on the active window, every box answered as a user answers
// it: with Enter.

#include "JourneyFixture.h"

#include "processing/stepRunner.h"
#include "tabs/log/Log_Tab.h"
#include "ui_Log_Tab.h"

#include <QProgressBar>
#include <QTest>

namespace {

const QString kAllExecuted =
    QStringLiteral("All the processes found in the present projects have been already executed!");
const QString kExecutedResetForm = QStringLiteral(
    "This process step has already been executed. To modify it, you need to reset the current step and all the "
    "subsequent ones.");

class DoneStepTest : public JourneyTest {
protected:
    QLineEdit* rootField() { return output().outUi().line_edit_root; }
    // The first PIV set up in the active window, every box answered with
    // Enter, and the Output root "first" typed: the field keeps the focus.
    void firstPivWithTheRootTyped() {
        make();
        setUpFirstPiv();
        if (HasFatalFailure()) return;
        activate();
        collectBoxes(BoxAnswer::enterKey);
        typeRoot(QStringLiteral("first"));
        if (HasFatalFailure()) return;
        QApplication::processEvents();
        ASSERT_EQ(output().TABpar()["root"].toText(), QStringLiteral("first"));
        ASSERT_TRUE(rootField()->hasFocus());
    }
    // Ctrl+Return on the focused field, then the end of the queue.
    void ctrlReturnAndWaitForTheEnd() {
        QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window.get(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(50000));
        ASSERT_TRUE(waitFor([this] { return window->FlagRun() == RunControl::idle; }));
    }
    // A click on the explorer's process list, below its rows: the field
    // loses the focus and nothing else changes.
    void clickElsewhere() {
        QWidget* list = explorer().processTree->viewport();
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, list->height() - 5));
        ASSERT_TRUE(waitFor([&] { return !rootField()->hasFocus(); }));
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(DoneStepTest, AFieldLeftUnchangedAfterTheRunKeepsTheStepDone) {
    firstPivWithTheRootTyped();
    ASSERT_FALSE(HasFatalFailure());

    ctrlReturnAndWaitForTheEnd();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    QProgressBar* logBar = dynamic_cast<Log_Tab*>(window->w_Log())->logUi().progress_Proc;
    EXPECT_EQ(logBar->value(), logBar->maximum()) << "the run at 100 %";
    expectTheImagesMean();
    EXPECT_TRUE(rootField()->hasFocus()) << "Ctrl+Return leaves the focus where it was";

    clickElsewhere();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
    EXPECT_EQ(output().TABpar()["flagRun"].toInt(), RunState::finalized) << "the tab shows the step as stored";

    // Run again (the explorer has the focus now and keeps its keys: a click
    // on Run): nothing left to do, and nothing recomputed.
    boxes.clear();
    QSignalSpy started(&window->runQueue()->runner(), &StepRunner::indProcChanged);
    QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
    QTest::mouseClick(form().button_Run, Qt::LeftButton);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(50000));
    EXPECT_EQ(boxes, QStringList{kAllExecuted});
    EXPECT_EQ(started.count(), 0);
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
}

TEST_F(DoneStepTest, PauseAndResumeWithTheFocusInAFieldAskNothing) {
    firstPivWithTheRootTyped();
    ASSERT_FALSE(HasFatalFailure());

    // PIV pairs after the first wait until the pause stops them.
    holdPivPairsFrom(1);
    bool paused = false;
    QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                     [&](int pos, int, int status, const Value&) {
                         if (paused || pos != 1 || !(status & FLAG_FINALIZED[0])) return;
                         paused = true;
                         // Pause: Ctrl+Return, the field still focused.
                         QTest::keyClick(rootField(), Qt::Key_Return, Qt::ControlModifier);
                     });
    ctrlReturnAndWaitForTheEnd();
    testSeams::pairTaskStart = {};
    ASSERT_TRUE(paused);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    // Resume, the same way.
    ASSERT_TRUE(rootField()->hasFocus());
    ctrlReturnAndWaitForTheEnd();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    expectTheImagesMean();
    clickElsewhere();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
}

TEST_F(DoneStepTest, ARealEditAfterTheRunIsRefusedAndTheResultKept) {
    firstPivWithTheRootTyped();
    ASSERT_FALSE(HasFatalFailure());
    ctrlReturnAndWaitForTheEnd();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);

    // Another root typed after the run, committed by Enter: refused, and
    // Enter on the warning keeps the step as it is.
    QLineEdit* field = rootField();
    typeRoot(QStringLiteral("second"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty() && !QApplication::activeModalWidget(); }));
    QApplication::processEvents();
    EXPECT_EQ(boxes, QStringList{kExecutedResetForm});
    EXPECT_EQ(field->text(), QStringLiteral("first")) << "the field shows the stored root again";
    EXPECT_EQ(output().TABpar()["root"].toText(), QStringLiteral("first"));
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
    expectTheImagesMean();
}
