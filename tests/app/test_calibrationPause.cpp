// A calibration run in the window meets an operation that must wait for it
// (quitting, closing or opening a workspace): the pause question says that
// its unsaved results are lost; No leaves the run going, Yes aborts it and
// the operation follows once the run has stopped.

#include "CalibrationWindow.h"

#include "ModalTools.h"
#include "app/RunQueue.h"

namespace {

const QString kMivraQuestion = QStringLiteral("Mivra is currently running. The calibration results not yet saved "
                                              "will be lost. Do you want to pause them before %1?");

// The texts of the message boxes opened while `act` runs; the pause
// question gets `pauseAnswer`, the offers to save "No", the rest "Yes".
QStringList answerDuring(const std::function<void()>& act, const QString& pauseAnswer) {
    return boxesAnswered(act, [&](const QString& text) {
        if (text.startsWith(QStringLiteral("Mivra"))) return pauseAnswer;
        return text.contains(QStringLiteral("save it before")) ? QStringLiteral("No") : QStringLiteral("Yes");
    });
}

class CalibrationPauseTest : public CalibrationWindowTest {
protected:
    QString resumeFile() const { return targets.path() + "run.mivra"; }

    // Run: the first task starts and waits for the first pick.
    void startCalibration() {
        window->form().button_Run_Mivra->click();
        ASSERT_TRUE(running());
        ASSERT_TRUE(waitFor([this] { return vis().calibView->flagGetPoint != 0 && vis().calibView->workerAlive(); }));
        EXPECT_FALSE(window->form().button_Abort_Mivra->isHidden());
    }
};

struct Operation {
    const char* name;
    QString description;
    std::function<void(gFluxa&)> act;
    std::function<bool(gFluxa&)> done; // the operation has taken place
};

const Operation operations[] = {
    {"quit", "quitting", [](gFluxa& w) { w.close(); }, [](gFluxa& w) { return w.FlagClosing() && !w.isVisible(); }},
    {"closeWorkspace", "closing the current workspace", [](gFluxa& w) { w.files().menu_close_action(); },
     [](gFluxa& w) { return w.itemList().list()[0].list().empty(); }},
    {"openWorkspace", "loading a previous workspace", [](gFluxa& w) { w.files().menu_open_action(); },
     [](gFluxa& w) { return w.property("asked").toBool(); }},
};

class CalibrationPauseOperations : public CalibrationPauseTest, public ::testing::WithParamInterface<Operation> {};

} // namespace

TEST_P(CalibrationPauseOperations, NoLeavesTheRunYesAbortsItThenTheOperationFollows) {
    const Operation& op = GetParam();
    gFluxa& w = *window;
    window->files().fileDialogs().openFile = [&w](QWidget*, const QString&, const QString&, const QString&) {
        w.setProperty("asked", true);
        return QString();
    };
    window->show();
    startCalibration();
    const QString question = kMivraQuestion.arg(op.description);

    QStringList texts = answerDuring([&] { op.act(w); }, "No");
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), question);
    QApplication::processEvents();
    EXPECT_TRUE(running()) << "No leaves the calibration going";
    EXPECT_TRUE(vis().calibView->workerAlive());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.runQueue()->taskPending());
    EXPECT_FALSE(op.done(w));

    texts = answerDuring([&] { op.act(w); }, "Yes");
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), question);
    EXPECT_FALSE(op.done(w)) << "not before the calibration has stopped";
    ASSERT_TRUE(waitFor([&] { return op.done(w); }));
    EXPECT_FALSE(running());
    EXPECT_FALSE(vis().calibView->workerAlive());
    EXPECT_FALSE(QFile::exists(resumeFile())) << "an aborted calibration writes nothing";
    EXPECT_FALSE(w.runQueue() && w.runQueue()->waitingDialog);
    EXPECT_TRUE(w.form().label_updating_pairs->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Operations, CalibrationPauseOperations, ::testing::ValuesIn(operations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationPauseTest, TheWindowWaitsBehindTheBoxWhileTheTaskEnds) {
    window->show();
    startCalibration();
    int ran = 0;
    answerDuring([&] { window->pauseQuestion("saving the current workspace", [&] { ++ran; }, false); }, "Yes");
    // The task stops at its next poll; until then the window waits.
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(window->isEnabled());
    ASSERT_TRUE(window->runQueue()->waitingDialog);
    EXPECT_EQ(window->runQueue()->waitingDialog->text(), "Please, wait while stopping the running processes!");
    ASSERT_TRUE(waitFor([&] { return ran > 0; }));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(running());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->runQueue()->waitingDialog);
    EXPECT_FALSE(window->form().button_Run_Mivra->isHidden());
    EXPECT_TRUE(window->form().button_Abort_Mivra->isHidden());
    // Idle again: the next task runs at once.
    EXPECT_TRUE(window->pauseQuestion("saving the current workspace", [&] { ++ran; }, false));
    EXPECT_EQ(ran, 2);
}
