// Base tab: the edit path (guards, slow parts on the pool, locked steps).

#include "ModalTools.h"
#include "core/ItemAddress.h"
#include "TestTab.h"
#include "core/PrintCapture.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Drives a tab's edits through its widgets, then compares the live record, the stored versions,
// the widgets and the tab's log. An edit passes the guards, runs its callback, may hand a slow
// part to the pool, and ends in the store with or without a new version. The slow cases hold the
// pool on a promise, so the state in between can be examined before the gate opens and
// waitForEnd() lets the edit finish. The locked cases must arm the answer to the message box
// before the edit, because the box blocks the commit.
struct EditTab : ::testing::Test {
    FakeMain main;
    TestTab* tab = new TestTab(&main);
    void SetUp() override {
        tab->openStep();
    }
    int versions() { return int(tab->TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size()); }
    ::TABpar& stored(int k) { return *tab->TABpar_at(ItemAddress::of(0, 0, 0, 0, k)); }
    // Fills the field, then runs its return callback by hand. The callback runs even when the
    // value has not changed, which the comparison test needs.
    void commitNit(int value) {
        tab->f().spin_Nit->setValue(value);
        tab->f().spin_Nit->addfuncreturn.run();
    }
    // qWaitFor() keeps processing events while it polls, so work handed back to the GUI thread can
    // still run; a plain sleep would hold it up. After 5 seconds it returns false.
    bool waitForEnd() {
        return QTest::qWaitFor([&] { return !tab->FlagAsyncCallEvaluation(); }, 5000);
    }
};

} // namespace

TEST_F(EditTab, AnEditThatChangesNothingEndsAtTheComparison) {
    commitNit(30);
    ASSERT_EQ(versions(), 2); // version 1 carries the label "Number of iterations"
    tab->log.clear();
    commitNit(30);
    EXPECT_EQ(versions(), 2);
    EXPECT_FALSE(tab->log.contains("layout")); // nothing applied
    EXPECT_FALSE(tab->FlagSettingPar());
}

TEST_F(EditTab, AnEditThatChangesAFieldAddsOneLabelledVersion) {
    commitNit(30);
    ASSERT_EQ(versions(), 2);
    EXPECT_EQ(stored(1)["Nit"], Value(30));
    EXPECT_EQ(stored(1)["tip"], Value("Number of iterations"));
    EXPECT_EQ(tab->TABpar()["ind"], ItemAddress::of(0, 0, 0, 0, 1));
    EXPECT_EQ(stored(0)["Nit"], Value(10)); // the earlier version stays as it was
    EXPECT_TRUE(tab->log.contains("layout"));
}

// 13 is the value that takes this path; the 30 of the test above adds a version instead.
TEST_F(EditTab, AnActionReturningTrueIsAppliedWithoutAVersion) {
    commitNit(13);
    EXPECT_EQ(versions(), 1);
    EXPECT_TRUE(tab->log.contains("layout"));
    EXPECT_EQ(stored(0)["Nit"], Value(13)); // written into the shown version
}

TEST_F(EditTab, AnUncheckedFieldIsStoredWithoutAVersion) {
    tab->f().line_edit_note->setText("check later");
    emit tab->f().line_edit_note->returnPressed();
    EXPECT_EQ(versions(), 1);
    EXPECT_EQ(stored(0)["note"], Value("check later"));
}

TEST_F(EditTab, EditsAreDroppedWhileAGuardIsUp) {
    {
        FlagSettingParGuard guard;
        tab->f().check_Bordo->setChecked(true);
    }
    EXPECT_EQ(tab->TABpar()["FlagBordo"], Value(false));
    tab->setFlagSettingPar(true);
    // The box is still checked from the dropped edit above. Unchecking it first makes the next
    // setChecked(true) a real change; otherwise Qt would emit no toggle signal and the check would
    // prove nothing.
    tab->f().check_Bordo->setChecked(false);
    tab->f().check_Bordo->setChecked(true);
    EXPECT_EQ(tab->TABpar()["FlagBordo"], Value(false));
    tab->setFlagSettingPar(false);
    EXPECT_EQ(versions(), 1);

    // Widgets that setTABpar sets fire their signals into the guard.
    tab->TABpar()["FlagBordo"] = false;
    tab->TABpar()["Nit"] = 77;
    // The box is checked while the record says false, so loading the record toggles the box and
    // fires its signal. Past the guard, that signal would count as an edit.
    tab->setTABpar(false, false);
    EXPECT_FALSE(tab->f().check_Bordo->isChecked());
    EXPECT_EQ(versions(), 1);
    EXPECT_EQ(stored(0)["Nit"], Value(77)); // outside an edit: written into the store
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

TEST_F(EditTab, ASlowPartRunsOnThePoolOnACopyAndIsMergedAtTheEnd) {
    std::promise<void> gate;
    // A shared_future can be copied, which the slow body needs because std::function takes
    // copyable callables; a plain future can just be moved.
    std::shared_future<void> open = gate.get_future().share();
    tab->slowBody = [open](::TABpar& copy) {
        open.wait();
        // Nit is 10 in the opened step, so the copy gets 20 while the live record stays at 0 until
        // the merge.
        copy["result"] = copy["Nit"].toInt() * 2;
    };
    TestTab other(&main, "Other");
    other.openStep();

    tab->f().button_compute->click();
    EXPECT_TRUE(tab->FlagAsyncCallEvaluation());
    EXPECT_TRUE(tab->FlagSettingPar());
    EXPECT_FALSE(tab->isEnabled());
    EXPECT_EQ(tab->TABpar()["result"], Value(0)); // the live record is not the one written
    // A second edit of the same tab is dropped, another tab takes its own.
    tab->f().check_Bordo->setChecked(true);
    EXPECT_EQ(tab->TABpar()["FlagBordo"], Value(false));
    other.f().check_Bordo->setChecked(true);
    EXPECT_EQ(other.TABpar()["FlagBordo"], Value(true));
    // The GUI thread changes another field meanwhile (a bridge would).
    tab->TABpar()["dt"] = 0.9;

    // The copy was taken before dt became 0.9. The merge has to bring over result without writing
    // back the old dt, or the change made meanwhile would be lost.
    gate.set_value();
    ASSERT_TRUE(waitForEnd());
    EXPECT_NE(tab->slowThread, QThread::currentThread());
    EXPECT_EQ(tab->TABpar()["result"], Value(20));
    EXPECT_EQ(tab->TABpar()["dt"], Value(0.9));
    EXPECT_TRUE(tab->isEnabled());
    EXPECT_FALSE(tab->FlagSettingPar());
    EXPECT_EQ(versions(), 2);
    EXPECT_EQ(stored(1)["result"], Value(20));
    EXPECT_EQ(stored(1)["tip"], Value("Compute"));
    EXPECT_EQ(tab->log.filter("able"), QStringList({"disable", "enable"}));
}

// What else happens while a slow part waits on the pool.
struct DuringSlowPart {
    const char* what;
    std::function<void(TestTab&)> meanwhile;
};

void PrintTo(const DuringSlowPart& c, std::ostream* os) { *os << c.what; }

struct SlowPartMeanwhile : EditTab, ::testing::WithParamInterface<DuringSlowPart> {};

const DuringSlowPart kMeanwhile[] = {
    // An undo from a bar outside the disabled tab (the main window's).
    {"undo", [](TestTab& t) { t.button_back_action(); }},
    // The explorer shows another step of the tab.
    {"another step shown",
     [](TestTab& t) {
         const Value other = Value::listOf({0, 0, 0, 1, 0});
         t.gen_TABpar(other);
         t.setTABpar_at(other);
     }},
};

// Nit is 30 when the slow part starts, so its result is 60 whatever the tab shows at the end.
// After the undo the tab is still on the same step and gets the 60; after the switch it shows step
// 1, which must stay at 0.
TEST_P(SlowPartMeanwhile, TheGuardStaysUpAndTheResultLandsInTheStepItStartedOn) {
    commitNit(30); // version 1
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    tab->slowBody = [open](::TABpar& copy) {
        open.wait();
        copy["result"] = copy["Nit"].toInt() * 2;
    };
    tab->f().button_compute->click();
    const Value startedOn = tab->TABpar()["ind"];
    GetParam().meanwhile(*tab);
    EXPECT_TRUE(tab->FlagSettingPar()); // the slow part still owns the tab
    tab->f().check_Bordo->setChecked(true);
    EXPECT_EQ(tab->TABpar()["FlagBordo"], Value(false)); // a second edit is dropped

    gate.set_value();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(tab->FlagSettingPar());
    const Value shownStep = tab->TABpar()["ind"];
    // Index 3 of the address is the step. The version at index 4 is left out, because an undo
    // changes it within the same step.
    const bool sameStep = shownStep[3] == startedOn[3];
    if (sameStep) {
        EXPECT_EQ(tab->TABpar()["result"], Value(60));
    } else {
        // Nothing of the edit reaches the step now shown; its own step keeps it.
        EXPECT_EQ(tab->TABpar()["result"], Value(0));
        EXPECT_EQ(tab->TABpar_prev_at(shownStep)->size(), 1u);
        EXPECT_EQ(tab->TABpar_at(shownStep)->operator[]("result"), Value(0));
        // startedOn ends in version 1, so the result is expected in that stored version itself,
        // not in a later one.
        EXPECT_EQ(tab->TABpar_at(startedOn)->operator[]("result"), Value(60));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowPartMeanwhile, ::testing::ValuesIn(kMeanwhile),
                         [](const auto& info) { return QString::fromLatin1(info.param.what).replace(' ', '_').toStdString(); });

TEST_F(EditTab, QuittingWaitsForARunningSlowPart) {
    // The window destroys its tabs once the event loop has ended; a slow
    // part still running then would use a tab that is gone.
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    // Written on the pool thread and read on the GUI thread, hence atomic. The body holds it by
    // reference, so the slow part must be over before the test returns.
    std::atomic<bool> ended{false};
    tab->slowBody = [open, &ended](::TABpar& copy) {
        open.wait();
        QThread::msleep(50);
        copy["result"] = 1;
        ended = true;
    };
    tab->f().button_compute->click();
    std::thread opener([&gate] { gate.set_value(); });
    // Queued so that it takes effect inside exec(); a quit() before the loop has started would do
    // nothing.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    // Checked as soon as exec() returns, because the wait has to be part of quitting and not of
    // waitForEnd() below. A failure here does not leave the test, so join() is still reached;
    // destroying a joinable std::thread would end the program.
    EXPECT_TRUE(ended);
    opener.join();
    ASSERT_TRUE(waitForEnd());
}

TEST_F(EditTab, AFailingSlowPartLeavesTheTabEnabledAndTheGuardDown) {
    PrintCapture capture;
    tab->f().button_failslow->click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(tab->isEnabled());
    EXPECT_FALSE(tab->FlagSettingPar());
    EXPECT_TRUE(capture.contains("Asyncronus function error callback2 (button failslow): :\nslow part failed"));
    EXPECT_TRUE(capture.contains(std::string(100, '!')));
    // What the slow part had set before failing is kept.
    EXPECT_EQ(tab->TABpar()["result"], Value(-2));
}

// There is nothing to wait for, as the first part runs inside click(). Its failure does not cancel
// the edit, so the -1 it had set becomes part of version 1.
TEST_F(EditTab, AFailingFirstPartIsReportedAndTheEditGoesOn) {
    PrintCapture capture;
    tab->f().button_fail->click();
    EXPECT_TRUE(capture.contains("Error callback1 (button fail): :\nfirst part failed"));
    EXPECT_EQ(versions(), 2);
    EXPECT_EQ(stored(1)["result"], Value(-1));
    EXPECT_FALSE(tab->FlagSettingPar());
}

TEST_F(EditTab, WithoutAsyncCallbacksTheSlowPartRunsAtOnce) {
    // The switch is global, so it is set back right after the click for the tests that follow.
    // With it off, click() returns when the whole edit is over.
    FlagAsyncCallbacks = false;
    tab->f().button_compute->click();
    FlagAsyncCallbacks = true;
    EXPECT_EQ(tab->slowThread, QThread::currentThread());
    EXPECT_FALSE(tab->FlagAsyncCallEvaluation());
    EXPECT_EQ(tab->TABpar()["result"], Value(20));
    EXPECT_EQ(versions(), 2);
}

TEST_F(EditTab, NullAndFullCallbacksApplyTheRecord) {
    tab->TABpar()["Nit"] = 44;
    tab->nullCallback();
    EXPECT_EQ(versions(), 1);
    EXPECT_EQ(tab->f().spin_Nit->value(), 44);
    tab->TABpar()["Nit"] = 45;
    tab->fullCallback("Restored configuration");
    EXPECT_EQ(versions(), 2);
    EXPECT_EQ(stored(1)["tip"], Value("Restored configuration"));
}

// ---------------------------------------------------------------- locked steps

namespace {

struct LockCase {
    const char* what;
    int storedRun; // run state of the shown version
    RunControl windowRun;
    bool linked;
    // Run state of the step the link points to. In the linked rows a master that has run brings a
    // reset on top of the unlinking.
    int masterRun;
    const char* message;
    const char* extra; // extra button, or null
};

// Rows 3, 4 and 5 are the ones with an extra button and are picked by index further down, so new
// rows belong at the end unless those indexes are adjusted.
const LockCase kLockCases[] = {
    {"queued", RunState::queued, RunControl::running, false, RunState::notRun,
     "This process step is in the queue for process execution. To modify it, you need to stop processing and then "
     "reset it and all the subsequent steps.",
     nullptr},
    {"running", RunState::running, RunControl::running, false, RunState::notRun,
     "This process step is currently in execution. To modify it, you need to stop processing and then reset it and "
     "all the subsequent steps.",
     nullptr},
    {"executed while running", RunState::counted, RunControl::running, false, RunState::notRun,
     "This process step has already been executed. To modify it, you need to stop processing and then reset it and "
     "all the subsequent steps.",
     nullptr},
    {"executed", RunState::finalized, RunControl::idle, false, RunState::notRun,
     "This process step has already been executed. To modify it, you need to reset the current step and all the "
     "subsequent ones.",
     "Reset step!"},
    {"linked", RunState::notRun, RunControl::idle, true, RunState::notRun,
     "This process step is linked to process 3: Master PIV. To modify it, you need to unlink the process step.",
     "Unlink step!"},
    {"linked to a run master", RunState::notRun, RunControl::idle, true, RunState::counted,
     "This process step is linked to process 3: Master PIV. To modify it, you need to unlink the process step. After "
     "unlinking the process will be reset!",
     "Unlink step!"},
};

} // namespace

struct LockedStep : EditTab, ::testing::WithParamInterface<LockCase> {
    void lock(const LockCase& c) {
        main.flagRun = c.windowRun;
        (*main.master)["flagRun"] = c.masterRun;
        // The live record and its stored version get the same state; otherwise they would already
        // differ before the edit under test begins.
        for (::TABpar* r : {&tab->TABpar(), &stored(0)}) {
            (*r)["flagRun"] = c.storedRun;
            // Index 2 of the link is the process, counted from 0, which the message shows as
            // process 3.
            if (c.linked) (*r)["link"] = Value::listOf({0, 0, 2, 1, 0});
        }
        tab->setTABpar(false, false);
    }
};

TEST_P(LockedStep, OkRefusesTheEditWithItsReasonAndFlashes) {
    const LockCase& c = GetParam();
    lock(c);
    QString text;
    bool hasExtra = false;
    // Armed before the commit, because the box is modal and commitNit() does not return until a
    // button is pressed. The captured locals are filled during that call.
    whenModal([&](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        hasExtra = c.extra && buttonWithText(box, c.extra);
        buttonWithText(box, "OK")->click();
    });
    commitNit(50);
    EXPECT_EQ(text, c.message);
    EXPECT_EQ(hasExtra, c.extra != nullptr);
    EXPECT_EQ(tab->TABpar()["Nit"], Value(10));
    EXPECT_EQ(tab->f().spin_Nit->value(), 10);
    EXPECT_EQ(stored(0)["Nit"], Value(10));
    EXPECT_EQ(versions(), 1);
    // The flash is a style sheet on the main window, set by the time commitNit() returns and
    // cleared within a second while events are processed.
    EXPECT_TRUE(main.styleSheet().startsWith("background: #"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.styleSheet().isEmpty(); }, 1000));
    EXPECT_TRUE(main.unlinked.isEmpty());
    EXPECT_TRUE(main.resets.isEmpty());
    EXPECT_FALSE(tab->FlagSettingPar());
}

// A type of its own, so that it can be instantiated with fewer rows: where extra is null there is
// no button to press.
struct LockedStepWithButton : LockedStep {};

TEST_P(LockedStepWithButton, TheExtraButtonKeepsTheEdit) {
    const LockCase& c = GetParam();
    lock(c);
    whenModal([&](QWidget* box) { buttonWithText(box, c.extra)->click(); });
    commitNit(50);
    EXPECT_EQ(tab->TABpar()["Nit"], Value(50));
    EXPECT_EQ(tab->f().spin_Nit->value(), 50);
    EXPECT_EQ(stored(0)["Nit"], Value(50));
    EXPECT_EQ(versions(), 1);
    // A reset is due when the step itself or its master has run. The executed row expects one
    // reset and no unlink, the linked row one unlink and no reset, and the row with a run master
    // one of each.
    const bool reset = c.storedRun != 0 || c.masterRun != 0;
    EXPECT_EQ(main.unlinked.size(), c.linked ? 1 : 0);
    EXPECT_EQ(main.resets.size(), reset ? 1 : 0);
}

std::string lockName(const ::testing::TestParamInfo<LockCase>& info) {
    return QString::fromLatin1(info.param.what).replace(' ', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reasons, LockedStep, ::testing::ValuesIn(kLockCases), lockName);
INSTANTIATE_TEST_SUITE_P(Reasons, LockedStepWithButton,
                         ::testing::Values(kLockCases[3], kLockCases[4], kLockCases[5]), lockName);

TEST_F(EditTab, AnEditThatMakesNoVersionIsNotRefused) {
    // Only an edit that would make a version meets the lock.
    stored(0)["flagRun"] = 1;
    tab->TABpar()["flagRun"] = 1;
    tab->f().line_edit_note->setText("seen");
    emit tab->f().line_edit_note->returnPressed();
    EXPECT_EQ(stored(0)["note"], Value("seen"));
    EXPECT_EQ(versions(), 1);
}
