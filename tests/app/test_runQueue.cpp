// Run, pause and resume through the window's own buttons, over a workspace of
// synthetic planar pairs: results, logs and run records on disk, progress in
// the header and the explorer's rows, the queue's dialogs.

#include "RunQueueFixture.h"

#include "ModalTools.h"
#include "app/Inheritance.h"
#include "app/RunQueue.h"
#include "app/WorkerPool.h"
#include "tabs/vis/Vis_LivePlot.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "explorer/ProcessStore.h"
#include "processing/resultWriters.h"
#include "tests/processing/PipelineFixture.h"
#include "ui_gFluxa.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>

using namespace pipeline_test;

namespace {

void expectSameMean(const QString& a, const QString& b) {
    const auto fa = readMat(a), fb = readMat(b);
    ASSERT_TRUE(fa && fb) << a.toStdString() << " " << b.toStdString();
    EXPECT_EQ(fb->names, fa->names);
    for (const QString& name : fa->names) {
        const auto& x = (*fa)[name].data;
        const auto& y = (*fb)[name].data;
        ASSERT_EQ(x.size(), y.size()) << name.toStdString();
        for (std::size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR(x[k], y[k], 1e-9) << name.toStdString() << " " << k;
    }
}

} // namespace

TEST_F(RunQueueTest, RunProcessesTheMinimumAndPivStepsAndStoresEverything) {
    addPivProcess(0, "run", true);
    runAll();
    const QString r = root("run");
    for (int s : {0, 1}) {
        EXPECT_EQ(item(0, s)["flagRun"].toInt(), RunState::finalized) << s;
        EXPECT_EQ(item(0, s).procdata()["flagRun"].toInt(), RunState::finalized) << s;
        EXPECT_EQ(item(0, s)["progress"].toInt(), kPairs) << s;
    }
    EXPECT_TRUE(item(0, 1).procdata()["FlagFinished"].toBool());
    // The PIV step took the minimum images of the step before it.
    EXPECT_TRUE(item(0, 1).procdata()["FlagMIN"].toBool());
    EXPECT_TRUE(QFileInfo::exists(minImageFileName(r, 0, 0)));
    for (int n = 1; n <= kPairs; ++n)
        EXPECT_TRUE(QFileInfo::exists(r + QStringLiteral("_%1.mat").arg(n))) << n;
    const auto mean = readMat(r + ".mat");
    ASSERT_TRUE(mean);
    EXPECT_NEAR((*mean)["U"].data[(*mean)["U"].data.size() / 2], kU, 0.1);
    EXPECT_TRUE(readText(r + ".log").contains(item(0, 1).procdata()["name_proc"].toText()));
    EXPECT_TRUE(readText(r + ".fluxa_piv.log").contains("img_5a.tif-img_5b.tif"));
    EXPECT_TRUE(QFileInfo::exists(r + ".cfg"));
    const QString procFile = item(0, 1).procdata().procOutName();
    ASSERT_TRUE(QFileInfo::exists(procFile)) << procFile.toStdString();
    EXPECT_TRUE(loadList(procFile).list);
    // The header's bar reached the end; the Log record holds the step's log.
    EXPECT_EQ(window->form().progress_Proc->value(), window->form().progress_Proc->maximum());
    const TABpar& log = (*tabVersions(store(), "Log", ind(0, 1)))[0].record();
    EXPECT_TRUE(log["text"].toText().contains(item(0, 1).procdata()["name_proc"].toText()));
    // A finished step's log is its run's, without the ready message it started with.
    for (int s : {0, 1}) {
        const QString runLog = item(0, s).procdata()["Log"].toText();
        EXPECT_TRUE(runLog.contains("There were no errors in the current process!")) << s;
        EXPECT_FALSE(runLog.contains("ready for running")) << runLog.toStdString();
        EXPECT_FALSE(runLog.contains("Further information")) << runLog.toStdString();
    }
    EXPECT_FALSE(log["text"].toText().contains("ready for running"));
    EXPECT_EQ(processed.size(), 2u * kPairs);
    for (const auto& [pair, times] : processed) EXPECT_EQ(times, 1) << pair.first << " " << pair.second;
}

TEST_F(RunQueueTest, PauseThenRunGivesTheMeanOfAnUninterruptedRun) {
    addPivProcess(0, "ref", false);
    addPivProcess(1, "paused", false);
    processItem(1)["FlagQueue"] = false;
    runAll();
    ASSERT_EQ(item(0, 1)["flagRun"].toInt(), RunState::finalized);
    processed.clear();

    processItem(0)["FlagQueue"] = false;
    processItem(1)["FlagQueue"] = true;
    // Pairs from 3 on wait for the stop: the pause comes after three pairs.
    testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
        if (i >= 3) waitForExit(20);
    };
    int finalised = 0;
    auto c = QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                              [&](int, int, int status, const Value&) {
                                  if ((status & FLAG_FINALIZED[0]) && ++finalised == 3)
                                      window->form().button_pause->click();
                              });
    runAll();
    QObject::disconnect(c);
    EXPECT_EQ(item(1, 1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ(item(1, 1).procdata()["numFinalized"].toInt(), 3);
    EXPECT_LT(window->form().progress_Proc->value(), kPairs);

    testSeams::pairTaskStart = {};
    runAll();
    EXPECT_EQ(item(1, 1)["flagRun"].toInt(), RunState::finalized);
    for (int i = 0; i < kPairs; ++i) EXPECT_EQ((processed[{0, i}]), 1) << "pair " << i;
    expectSameMean(root("ref") + ".mat", root("paused") + ".mat");
    // Two stores: two complete logs in the history, one in the step log.
    const QString name = item(1, 1).procdata()["name_proc"].toText();
    const int once = int(readText(root("paused") + ".fluxa_piv.log").count(name));
    EXPECT_GT(once, 0);
    EXPECT_EQ(readText(root("paused") + ".log").count(name), 2 * once);
}

// ---------------------------------------------------------------- queue building

class QueueDialogs;
struct QueueCase {
    const char* name;
    std::function<void(QueueDialogs&)> setup;
    QString text;      // the box shown
    QString answer;    // the button pressed
    bool runs;         // initializeWorkers goes on
    int queued;
};

class QueueDialogs : public RunQueueTest, public ::testing::WithParamInterface<QueueCase> {
public:
    using RunQueueTest::addPivProcess;
    using RunQueueTest::item;
    using RunQueueTest::makeCritical;
};

TEST_P(QueueDialogs, TextsPluralsAndAnswers) {
    const QueueCase& c = GetParam();
    c.setup(*this);
    QString text;
    answerNextBox(text, c.answer);
    const bool runs = window->runQueue()->initializeWorkers();
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(window->runQueue()->dataQueue.size(), c.queued);
    // Nothing is marked queued by building the queue.
    for (const Value& at : window->runQueue()->queueInds)
        EXPECT_NE((*itemAt(window->itemList(), at))["flagRun"].toInt(), RunState::queued);
}

const QString kLine1 = QStringLiteral("1 process step presents critical issues!");
const QString kLine3 = QStringLiteral("3 process steps present critical issues!");

INSTANTIATE_TEST_SUITE_P(
    RunQueue, QueueDialogs,
    ::testing::Values(
        QueueCase{"empty", [](QueueDialogs&) {},
                  "No valid process found in the present projects!\nPlease, check for critical issues related to "
                  "each step of the defined processes.",
                  "OK", false, 0},
        QueueCase{"oneCriticalTheRestDone",
                  [](QueueDialogs& t) {
                      t.addPivProcess(0, "a", false);
                      t.makeCritical(0, 1);
                      t.addPivProcess(1, "b", false);
                      t.item(1, 1)["flagRun"] = RunState::finalized;
                      t.item(1, 1).procdata()["flagRun"] = RunState::finalized;
                  },
                  kLine1 + "\nNo further valid process found in the present projects.\nPlease, check before running again.",
                  "OK", false, 0},
        QueueCase{"threeCriticalTwoReadyNo",
                  [](QueueDialogs& t) {
                      for (int p : {0, 1, 2, 3}) t.addPivProcess(p, "a", p == 1); // two ready in 1
                      for (int p : {0, 2, 3}) t.makeCritical(p, 1);
                  },
                  kLine3 + "\nThey will not be executed. Do you want to proceed with processing?", "No", false, 0},
        QueueCase{"oneCriticalOneReadyYes",
                  [](QueueDialogs& t) {
                      t.addPivProcess(0, "a", false);
                      t.makeCritical(0, 1);
                      t.addPivProcess(1, "b", false);
                  },
                  kLine1 + "\nIt will not be executed. Do you want to proceed with processing?", "Yes", true, 1},
        QueueCase{"allDone",
                  [](QueueDialogs& t) {
                      t.addPivProcess(0, "a", false);
                      t.item(0, 1)["flagRun"] = RunState::finalized;
                      t.item(0, 1).procdata()["flagRun"] = RunState::finalized;
                  },
                  "All the processes found in the present projects have been already executed!", "OK", false, 0}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

TEST_F(RunQueueTest, QueueTakesProjectProcessStepOrderAndLeavesOutTheRest) {
    addPivProcess(0, "a", true);          // both steps
    addPivProcess(1, "off", false);       // switch off
    processItem(1)["FlagQueue"] = false;
    addPivProcess(2, "linked", false);    // a linked step is never queued
    item(2, 1)["link"] = Value::listOf({0, 0, 0, 1, 0});
    addPivProcess(3, "inactive", false);  // inactive minimum step left out
    addProject();
    addPivProcess(0, "second", false, 1); // second project after the first
    ASSERT_TRUE(window->runQueue()->initializeWorkers());
    const QList<Value> expected{ind(0, 0), ind(0, 1), ind(3, 1), ind(0, 1, 1)};
    ASSERT_EQ(window->runQueue()->queueInds.size(), expected.size());
    for (int k = 0; k < expected.size(); ++k)
        for (std::size_t p = 0; p < 4; ++p)
            EXPECT_EQ(window->runQueue()->queueInds[k][p].toInt(), expected[k][p].toInt()) << k << " " << p;
}

TEST_F(RunQueueTest, ACriticalErrorStopsTheRestOfItsProcessButNotAnother) {
    addPivProcess(0, "failing", true);
    addPivProcess(1, "fine", false);
    // The minimum images of the first process cannot be written (a folder
    // stands in their place): its minimum step ends with an error.
    for (int f : {0, 1}) ASSERT_TRUE(QDir().mkpath(minImageFileName(root("failing"), 0, f)));
    runAll();
    EXPECT_TRUE(item(0, 0).procdata()["Log"].toText().contains("CRITICAL ERROR"));
    EXPECT_EQ(item(0, 0)["flagRun"].toInt(), RunState::stopped);
    // Its PIV step would use the missing images: left as it was, and told why.
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::notRun);
    const TABpar& pivLog = (*tabVersions(store(), "Log", ind(0, 1)))[0].record();
    EXPECT_TRUE(pivLog["text"].toText().contains("ended with a critical error")) << pivLog["text"].toText().toStdString();
    EXPECT_EQ(item(1, 1)["flagRun"].toInt(), RunState::finalized);
    for (const auto& [pair, times] : processed) EXPECT_NE(pair.first, 1) << "the failed process's PIV step never ran";
}

TEST_F(RunQueueTest, LivePlotOfTheShownStepIsPacedAndTheLogTabOpened) {
    addPivProcess(0, "live", false);
    window->workerPool().setNumMaxProcs(1);
    show(ind(0, 1));
    // A result every 0.2 s: drawn without a pace, six plots in 1.2 s.
    testSeams::pairTaskStart = [](int, const testSeams::WaitForExit& waitForExit) { waitForExit(0.2); };
    const int before = window->runQueue()->livePlot().plotCount();
    QElapsedTimer clock;
    clock.start();
    runAll();
    const double seconds = clock.elapsed() / 1000.0;
    ASSERT_EQ(item(0, 1)["flagRun"].toInt(), RunState::finalized);
    const int live = window->runQueue()->livePlot().plotCount() - before - 1; // the last one is the final state
    EXPECT_GE(live, 1);
    EXPECT_LE(live, 1 + int(seconds / Vis_LivePlot::deltaTimePlot));
    EXPECT_LT(live, kPairs);
    // The inactive minimum step before it, never run, took part in the run.
    EXPECT_EQ(item(0, 0)["flagRun"].toInt(), RunState::stopped);
    // The shown step's log is in the Log tab.
    EXPECT_TRUE(window->w_Log()->TABpar()["text"].toText().contains(item(0, 1).procdata()["name_proc"].toText()));
}

TEST_F(RunQueueTest, PauseQuestionStopsTheRunFirstAndThenRunsTheTaskOnce) {
    addPivProcess(0, "asked", false);
    // Pairs from 2 on wait for the stop: the run lasts until the pause.
    testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
        if (i >= 2) waitForExit(20);
    };
    QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
    window->form().button_Run->click();
    ASSERT_TRUE(waitFor([this] { return item(0, 1).procdata()["numFinalized"].toInt() >= 2; }));
    const QString expected = "Fluxa is currently executing the processes in the current workspace. Do you want to "
                             "pause them before closing the current workspace?";
    int ran = 0;
    QString text;
    answerNextBox(text, "No");
    EXPECT_FALSE(window->pauseQuestion("closing the current workspace", [&] { ++ran; }, false));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(window->FlagRun(), RunControl::running) << "No leaves the run going";

    answerNextBox(text, "Yes");
    EXPECT_TRUE(window->pauseQuestion("closing the current workspace", [&] { ++ran; }, false));
    EXPECT_EQ(ran, 0) << "not before the stop has taken effect";
    EXPECT_FALSE(window->isEnabled());
    ASSERT_TRUE(window->runQueue()->waitingDialog);
    EXPECT_EQ(window->runQueue()->waitingDialog->text(), "Please, wait while stopping the running processes!");
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    ASSERT_TRUE(waitFor([&] { return ran > 0; }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->runQueue()->waitingDialog);
    EXPECT_FALSE(window->runQueue()->taskPending());
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::stopped);
    // Idle: the task runs at once, without a question.
    EXPECT_TRUE(window->pauseQuestion("saving the current workspace", [&] { ++ran; }, false));
    EXPECT_EQ(ran, 2);
}

TEST_F(RunQueueTest, CloseWhileRunningSavesFirstThenClosesAfterOnePause) {
    addPivProcess(0, "kept", false);
    testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
        if (i >= 2) waitForExit(20);
    };
    const QString file = tmp.filePath("kept.fluxa_wksp");
    window->files().fileDialogs().saveFile = [&file](QWidget*, const QString&, const QString&, const QString&) { return file; };
    QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
    window->form().button_Run->click();
    ASSERT_TRUE(waitFor([this] { return item(0, 1).procdata()["numFinalized"].toInt() >= 2; }));
    // The offer to save, the first question, the pause question: Yes to all.
    QStringList texts;
    std::function<void(int)> answer = [&texts, &answer](int left) {
        whenModal([&texts, &answer, left](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            texts << box->text();
            if (left > 1) answer(left - 1);
            buttonWithText(box, "Yes")->click();
        });
    };
    answer(3);
    window->files().menu_close_action();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("The current workspace is unsaved."));
    EXPECT_TRUE(texts[2].startsWith("Fluxa is currently executing"));
    EXPECT_FALSE(QFile::exists(file)) << "nothing is written while the run goes on";
    ASSERT_TRUE(window->runQueue()->waitingDialog);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    // The window's record is reset by the close (the fixture's project has
    // no tree row for the close to remove).
    ASSERT_TRUE(waitFor([this] { return !window->runQueue()->taskPending() && window->GFLpar()["outName"].toText().isEmpty() &&
                                        window->GFLpar()["savedDate"].toText().isEmpty(); }));
    // Saved after the stop, before the close: the file holds the stopped run.
    const LoadedList kept = loadList(file);
    ASSERT_TRUE(kept.list) << kept.error.toStdString();
    const Value& savedProcess = kept.list->list()[2].list()[1].list()[0].list()[0].list()[0];
    EXPECT_EQ(savedProcess.list()[2].record()["flagRun"].toInt(), RunState::stopped);
    EXPECT_FALSE(window->runQueue()->waitingDialog);
    EXPECT_TRUE(window->isEnabled());
}
