// The window while the queue runs, through its own widgets: what a run has
// taken stays with it (queue switches and row drags locked, Delete and Close
// asked first, a restore going to the end of the list), the queued, running
// and done marks of the explorer's rows, the results that feed the live view
// and the time to the end, the worker count each step takes as it starts and
// the pause button that waits for the worker, and a pause that reaches every
// worker.

#include "RunQueueFixture.h"

#include "app/ExplorerSync.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "explorer/StepItemWidget.h"
#include "gui/addwidgets_ps.h"
#include "processing/preProcParFor.h"
#include "tabs/process/Process_Tab.h"
#include "tabs/vis/Vis_LivePlot.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_Process_Tab.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

namespace {

const QString kQueued = QStringLiteral("Process step in the queue for execution.");
const QString kRunning = QStringLiteral("Process step currently running.");
const QString kDone = QStringLiteral("Process step correctly completed!");

QString pauseQuestionFor(const QString& task) {
    return QStringLiteral("Fluxa is currently executing the processes in the current workspace. Do you want to pause "
                          "them before %1?")
        .arg(task);
}

class RunWindowTest : public RunQueueTest {
protected:
    void TearDown() override {
        // No pair waits any longer for a test that has ended.
        gate.release(kGateMax);
        testSeams::livePlotClock = {};
        ended.reset();
        RunQueueTest::TearDown();
    }

    // Presses Run with pair 0 of every step waiting at its start until the
    // test lets it go.
    void runHeld() {
        testSeams::pairTaskStart = [this](int i, const testSeams::WaitForExit&) {
            if (i != 0) return;
            ++held;
            (void)gate.try_acquire_for(std::chrono::seconds(60));
        };
        ended.emplace(window->runQueue(), &RunQueue::runFinished);
        window->form().button_Run->click();
    }
    // The n-th step has reached its first pair.
    void waitForHeld(int n) {
        ASSERT_TRUE(waitFor([&] { return held.load() >= n; }, 30000)) << "step " << n << " never reached its pair";
        QApplication::processEvents();
    }
    void letGo() { gate.release(); }

    // The workspace on show, as when its file opens.
    void showWorkspace() {
        window->show();
        window->TREpar()["project"] = 0;
        window->explorerPanel()->refreshFromStore();
        window->sync().adjustProjectSelection();
        window->setButtonRunVisible();
        QApplication::processEvents();
    }

    Fluxa_Explorer& explorer() { return *window->form().Explorer; }
    ProcessTree& list() { return *explorer().processTree; }
    ProcessTree& bin() { return *explorer().binTree; }
    ProjectTree& projects() { return *explorer().projectTree; }
    ModernSwitch* processSwitch(int row) { return list().processSwitch(row); }
    // A click on the number column of a row.
    void clickRow(QTreeWidget& tree, QTreeWidgetItem* item) {
        ASSERT_TRUE(item);
        tree.scrollToItem(item);
        const QRect r = tree.visualItemRect(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
        QApplication::processEvents();
    }
    QStringList answeredNo(const std::function<void()>& act) {
        return boxesAnswered(act, [](const QString&) { return QStringLiteral("No"); });
    }
    void waitForTheEnd() {
        ASSERT_TRUE(ended) << "no run was started";
        ASSERT_TRUE(ended->count() > 0 || ended->wait(60000));
        ASSERT_TRUE(waitFor([this] { return window->FlagRun() == RunControl::idle; }));
    }
    // The newest stored version of a tab's record of a step; null when none.
    TABpar* newest(const char* tab, const Value& at) {
        Value* v = tabVersions(store(), tab, at);
        return v && v->size() > 0 && (*v)[v->size() - 1].isRecord() ? &(*v)[v->size() - 1].record() : nullptr;
    }
    QString resultFile(const QString& out, int pair) const { return root(out) + QStringLiteral("_%1.mat").arg(pair); }

    static constexpr int kGateMax = 64;
    std::counting_semaphore<kGateMax> gate{0};
    std::atomic<int> held{0};
    std::optional<QSignalSpy> ended; // the run's end, once Run is pressed
};

} // namespace

// Two PIV processes, the first queued and the second switched off; a
// deleted one waits in the bin. While the first runs, held at its first pair:
TEST_F(RunWindowTest, WhatARunHasTakenStaysWithItWhateverTheUserClicks) {
    addPivProcess(0, "first", false);
    addPivProcess(1, "second", false);
    processItem(1)["FlagQueue"] = false;
    ProcessView(store(), 0, 1, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
    showWorkspace();
    ASSERT_EQ(list().topLevelItemCount(), 2);
    ASSERT_EQ(bin().topLevelItemCount(), 1);
    ASSERT_TRUE(processSwitch(0) && processSwitch(1) && projects().projectSwitch(0));
    ASSERT_TRUE(processSwitch(0)->isChecked());
    ASSERT_FALSE(processSwitch(1)->isChecked());
    runHeld();
    waitForHeld(1);
    ASSERT_EQ(item(0, 1)["flagRun"].toInt(), RunState::running);

    // Every queue switch is off limits; a click on it changes nothing.
    for (ModernSwitch* sw : {projects().projectSwitch(0), processSwitch(0), processSwitch(1)}) {
        ASSERT_TRUE(sw);
        EXPECT_FALSE(sw->isEnabled()) << sw->name.toStdString();
        const bool before = sw->isChecked();
        QTest::mouseClick(sw, Qt::LeftButton);
        EXPECT_EQ(sw->isChecked(), before) << sw->name.toStdString();
    }
    EXPECT_TRUE(processItem(0)["FlagQueue"].toBool());
    EXPECT_FALSE(processItem(1)["FlagQueue"].toBool());
    EXPECT_TRUE(window->form().button_pause->isVisible()) << "the run can still be paused";
    // No row of the list or of the project tree can be dragged away; the
    // bin's rows can (a restore goes to the end of the list).
    EXPECT_FALSE(list().dragEnabled());
    EXPECT_FALSE(projects().dragEnabled());
    EXPECT_TRUE(bin().dragEnabled());

    // Whatever would take a process or project away asks to pause first;
    // No leaves everything as it is.
    clickRow(projects(), projects().topLevelItem(0));
    EXPECT_EQ(answeredNo([&] { explorer().projectActionBar->button("close")->click(); }),
              QStringList{pauseQuestionFor("closing the selected project")});
    EXPECT_EQ(answeredNo([&] { explorer().projectActionBar->button("clean")->click(); }),
              QStringList{pauseQuestionFor("closing all the projects")});
    clickRow(list(), list().topLevelItem(0));
    ASSERT_EQ(list().currentItem(), list().topLevelItem(0));
    EXPECT_EQ(answeredNo([&] { QTest::keyClick(&list(), Qt::Key_Delete); }),
              QStringList{pauseQuestionFor("deleting the selected process")});
    EXPECT_EQ(answeredNo([&] { QTest::keyClick(&list(), Qt::Key_Delete, Qt::ShiftModifier); }),
              QStringList{pauseQuestionFor("cleaning the whole process list")});
    EXPECT_EQ(projects().topLevelItemCount(), 1);
    ASSERT_EQ(list().topLevelItemCount(), 2);
    // Switches built again during the run (the project was selected again)
    // are locked too.
    for (int row : {0, 1}) {
        ASSERT_TRUE(processSwitch(row)) << row;
        EXPECT_FALSE(processSwitch(row)->isEnabled()) << row;
    }

    // A process restored from the bin goes to the end of the list.
    explorer().binButton->click();
    QApplication::processEvents();
    ASSERT_TRUE(bin().isVisible());
    clickRow(bin(), bin().topLevelItem(0));
    QTest::keyClick(&bin(), Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(list().topLevelItemCount(), 3);
    EXPECT_EQ(bin().topLevelItemCount(), 0);
    EXPECT_EQ(item(0, 1)["ind"][2].toInt(), 0);
    EXPECT_EQ(window->FlagRun(), RunControl::running);

    letGo();
    waitForTheEnd();

    // Each process's results are in its own folder; the one switched off
    // has not run.
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(processItem(0)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1, 1)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ(processItem(1)["flagRun"].toInt(), RunState::notRun);
    for (int n = 1; n <= kPairs; ++n) {
        EXPECT_TRUE(QFileInfo::exists(resultFile("first", n))) << n;
        EXPECT_FALSE(QFileInfo::exists(resultFile("second", n))) << n;
    }
    EXPECT_EQ(stepMark(0, 1).left(kDone.size()), kDone);
    EXPECT_NE(stepMark(1, 1), kDone);
    // The locks are gone with the run.
    EXPECT_TRUE(list().dragEnabled());
    EXPECT_TRUE(projects().dragEnabled());
    EXPECT_TRUE(projects().projectSwitch(0)->isEnabled());
    for (int row : {1, 2}) {
        ASSERT_TRUE(processSwitch(row)) << row;
        EXPECT_TRUE(processSwitch(row)->isEnabled()) << row;
    }

    // Saved and opened again: the same states.
    const QString file = tmp.filePath("states.fluxa_wksp");
    ASSERT_TRUE(window->files().save_current_workspace(file));
    ASSERT_TRUE(window->files().open_workspace(file));
    QApplication::processEvents();
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(processItem(0)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1, 1)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ(processItem(1)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ(stepMark(0, 1).left(kDone.size()), kDone);
    EXPECT_NE(stepMark(1, 1), kDone);
    EXPECT_EQ(processItem(0)["name"].toText(), "PIV process 1");
    EXPECT_EQ(item(0, 1).procdata()["outPathRoot"].toText(), root("first"));
}

// Three queued steps (a minimum and a PIV step, then the PIV step of a
// second process), each held at its first pair in turn.
TEST_F(RunWindowTest, QueuedRunningAndDoneMarksFollowTheRunInTheExplorerRows) {
    addPivProcess(0, "a", true);
    addPivProcess(1, "b", false);
    showWorkspace();
    runHeld();

    waitForHeld(1);
    EXPECT_EQ(stepMark(0, 0), kRunning);
    EXPECT_EQ(stepMark(0, 1), kQueued);
    EXPECT_EQ(stepMark(1, 1), kQueued);
    // The queued step's tab records carry the mark: shown, its tabs refuse
    // an edit.
    clickRow(list(), list().topLevelItem(1)->child(1));
    ASSERT_EQ(window->form().tabAreaWidget->TABpar()["ind"][2].toInt(), 1);
    EXPECT_EQ(window->w_Process()->TABpar()["flagRun"].toInt(), RunState::queued);
    QComboBox* preset = dynamic_cast<Process_Tab*>(window->w_Process())->ui().combo_top;
    const int other = (preset->currentIndex() + 1) % preset->count();
    const QStringList refused = boxesAnswered(
        [&] {
            preset->setCurrentIndex(other);
            emit preset->activated(other);
        },
        [](const QString&) { return QStringLiteral("OK"); });
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith("This process step is in the queue for process execution."))
        << refused[0].toStdString();
    EXPECT_EQ((*tabVersions(store(), "Process", ind(1, 1))).size(), 1u) << "no version added";
    letGo();

    waitForHeld(2);
    EXPECT_EQ(stepMark(0, 0).left(kDone.size()), kDone);
    EXPECT_EQ(stepMark(0, 1), kRunning);
    EXPECT_EQ(stepMark(1, 1), kQueued);
    // The row of a process not on show follows its steps.
    EXPECT_EQ(processItem(0)["flagRun"].toInt(), RunState::running);
    letGo();

    waitForHeld(3);
    EXPECT_EQ(stepMark(0, 0).left(kDone.size()), kDone);
    EXPECT_EQ(stepMark(0, 1).left(kDone.size()), kDone);
    EXPECT_EQ(stepMark(1, 1), kRunning);
    EXPECT_EQ(processItem(0)["flagRun"].toInt(), RunState::finalized);
    letGo();

    waitForTheEnd();
    for (auto [p, s] : {std::pair{0, 0}, {0, 1}, {1, 1}}) {
        EXPECT_EQ(stepMark(p, s).left(kDone.size()), kDone) << p << " " << s;
        EXPECT_EQ((*newest("Output", ind(p, s)))["flagRun"].toInt(), RunState::finalized) << p << " " << s;
    }
}

// A pause during the first of two steps: the second leaves the queue with
// its former code and no mark.
TEST_F(RunWindowTest, APauseGivesTheQueuedStepsBackTheirFormerCodes) {
    addPivProcess(0, "a", true);
    showWorkspace();
    runHeld();
    waitForHeld(1);
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::queued);
    ASSERT_TRUE(waitFor([this] { return window->form().button_pause->isEnabled(); }));
    window->form().button_pause->click();
    letGo();
    waitForTheEnd();
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ((*newest("Output", ind(0, 1)))["flagRun"].toInt(), RunState::notRun);
    EXPECT_NE(stepMark(0, 1), kQueued);
}

// ---------------------------------------------------------------- live view feed

struct FeedCase {
    const char* name;
    int step;   // 0 minimum, 1 PIV, 2 disparity
    int procId; // pool task (-1: the disparity worker's own)
    int status;
    bool shown = true;
    bool idle = false;
    bool parForReturned = false;
    bool drawn;
};

constexpr int kPivDone = FLAG_CALLBACK_INTERNAL | FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0];
constexpr int kMinDone = kPivDone | FLAG_READ[1] | FLAG_PROC[1] | FLAG_FINALIZED[1];

class LiveFeed : public RunWindowTest, public ::testing::WithParamInterface<FeedCase> {};

// Three pool tasks in use: only results of task 0 (a multiple of 3) feed
// the view, every result of a disparity step does.
TEST_P(LiveFeed, TakesTheResultsOfTaskZeroAndEveryDisparityResult) {
    const FeedCase& c = GetParam();
    addPivProcess(0, "feed", true);
    ProcessView(store(), 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::spiv, 1);
    const Value at[] = {ind(0, 0), ind(0, 1), ind(1, 2)};
    dataTreePar& data = item(at[c.step][2].toInt(), at[c.step][3].toInt()).procdata();
    prepareRunRecord(data, newest("Input", at[c.step]), newest("Output", at[c.step]), newest("Process", at[c.step]),
                     newest("Process_Min", at[c.step]), {}, newest("Process_Disp", at[c.step]));
    data["ind"] = at[c.step];
    data["numUsedProcs"] = 3;
    data["numCallBackTotOk"] = 1;
    data["flagParForCompleted"] = c.parForReturned;
    RunQueue& q = *window->runQueue();
    q.dataQueue = {&data};
    q.queueInds = {at[c.step]};
    window->runQueue()->setRunControl(c.idle ? RunControl::idle : RunControl::running);
    show(c.shown ? at[c.step] : ind(0, c.step == 0 ? 1 : 0));
    double now = 1e9;
    testSeams::livePlotClock = [&now] { return now += 10; };

    // The newest field (or the running minimum images) of pair 2.
    Value::List field;
    const int arrays = c.step == 0 ? 2 : int(data["namesPIV"].record()["instVel"].toTextList().size());
    for (int k = 0; k < arrays; ++k) field.push_back(Value(NdArray(NdArray::DType::Float64, {4, 5})));
    const int before = q.livePlot().plotCount();
    emit q.runner().itemHandled(0, 2, c.status, Value(std::move(field)), c.procId);

    EXPECT_EQ(q.livePlot().plotCount() - before, c.drawn ? 1 : 0);
    if (c.drawn && c.step == 0) {
        // The running minimum is shown with the name of the pair's first image.
        const QString expected =
            data["inpPath"].toText() + data["list_Image_Files"][std::size_t(minImageIndex(data, 0, 2, 0))].toText();
        EXPECT_EQ(window->w_Vis()->TABpar_at(at[0])->operator[]("image_file_Current").toText(), expected);
        EXPECT_FALSE(expected.isEmpty());
    }
    if (c.drawn && c.step == 2) {
        EXPECT_EQ((*window->w_Vis()->TABpar_at(at[2]))["it"].toInt(), 3);
    }
    window->runQueue()->setRunControl(RunControl::idle);
    q.dataQueue.clear();
    q.queueInds.clear();
}

INSTANTIATE_TEST_SUITE_P(
    RunWindow, LiveFeed,
    ::testing::Values(FeedCase{"pivTask0", 1, 0, kPivDone, true, false, false, true},
                      FeedCase{"pivTask1", 1, 1, kPivDone, true, false, false, false},
                      FeedCase{"pivTask2", 1, 2, kPivDone, true, false, false, false},
                      FeedCase{"pivTask3", 1, 3, kPivDone, true, false, false, true},
                      FeedCase{"pivCountedNotFinalised", 1, 0, FLAG_CALLBACK_INTERNAL | FLAG_PROC[0], true, false,
                               false, false},
                      FeedCase{"pivNotCounted", 1, 0, FLAG_FINALIZED[0] | FLAG_PROC[0], true, false, false, false},
                      FeedCase{"pivStepNotShown", 1, 0, kPivDone, false, false, false, false},
                      FeedCase{"pivAfterTheParallelForReturned", 1, 0, kPivDone, true, false, true, false},
                      FeedCase{"pivWindowIdle", 1, 0, kPivDone, true, true, false, false},
                      FeedCase{"minTask0", 0, 0, kMinDone, true, false, false, true},
                      FeedCase{"minFrameAOnly", 0, 0, kPivDone, true, false, false, false},
                      FeedCase{"minTask1", 0, 1, kMinDone, true, false, false, false},
                      FeedCase{"disparityTask1", 2, 1, kPivDone, true, false, false, true},
                      FeedCase{"disparityOwnWorker", 2, -1, kPivDone, true, false, false, true}),
    [](const ::testing::TestParamInfo<FeedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- worker count and pause

TEST_F(RunWindowTest, AWorkerCountLoweredDuringAStepReachesTheNextStep) {
    QSpinBox* spin = window->form().spin_nworkers;
    if (spin->maximum() < 2) GTEST_SKIP() << "one logical processor";
    addPivProcess(0, "count", true);
    showWorkspace();
    std::map<int, std::set<int>> tasks; // queue position -> pool tasks seen
    QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                     [&tasks](int step, int, int, const Value&, int procId) { tasks[step].insert(procId); });
    spin->setValue(spin->maximum());
    const int atStart = spin->value();
    runHeld();
    waitForHeld(1);
    ASSERT_TRUE(spin->isEnabled());
    spin->setValue(1);
    letGo();
    waitForHeld(2);
    letGo();
    waitForTheEnd();
    ASSERT_EQ(item(0, 1)["flagRun"].toInt(), RunState::finalized);
    // The running step kept its count; the next one took the new one.
    EXPECT_EQ(item(0, 0).procdata()["numUsedProcs"].toInt(), atStart);
    EXPECT_EQ(item(0, 1).procdata()["numUsedProcs"].toInt(), 1);
    EXPECT_EQ(item(0, 1).procdata()["numPivOmpCores"].toInt(), 1);
    EXPECT_EQ(tasks[1], std::set<int>{0});
}

// A minimum step, then a PIV step on three pool tasks, each of them holding
// a pair when Pause is pressed: the pause reaches both step workers of the
// run and every task, which gives up the pair in hand before reading it and
// reads no other. The step keeps the pairs done before and the pause's code.
TEST_F(RunWindowTest, APauseReachesEveryWorkerAndEachStopsAtAPairBoundary) {
    QSpinBox* spin = window->form().spin_nworkers;
    if (spin->maximum() < 3) GTEST_SKIP() << "fewer than three logical processors";
    addPivProcess(0, "pause", true);
    showWorkspace();
    spin->setValue(3);

    struct Start {
        std::thread::id task;
        int pair;
        bool afterStop; // the stop was already set as the pair began
        bool held, exitSeen;
    };
    struct Seen {
        std::atomic<bool> pivStep{false};
        std::atomic<int> holding{0};
        std::mutex m;
        std::vector<Start> starts;
    };
    // Shared with the pool threads, which may outlive a failed test body.
    const auto seen = std::make_shared<Seen>();
    // The minimum step runs through; in the PIV step pairs 2 on wait for the stop.
    testSeams::pairTaskStart = [seen](int i, const testSeams::WaitForExit& waitForExit) {
        if (!seen->pivStep) return;
        const bool afterStop = waitForExit(0);
        const bool hold = i >= 2 && !afterStop;
        bool exitSeen = false;
        if (hold) {
            ++seen->holding;
            exitSeen = waitForExit(30);
        }
        std::lock_guard lock(seen->m);
        seen->starts.push_back({std::this_thread::get_id(), i, afterStop, hold, exitSeen});
    };
    StepRunner& runner = window->runQueue()->runner();
    std::vector<StepRunner::WorkerState> atStore;
    QObject::connect(&runner, &StepRunner::stepStored, window.get(), [&](int pos) {
        // Stored before the next worker is made.
        if (pos == 0) seen->pivStep = true;
        if (pos == 1) atStore = runner.workerStates();
    });
    ended.emplace(window->runQueue(), &RunQueue::runFinished);
    window->form().button_Run->click();
    ASSERT_TRUE(waitFor([&] { return seen->holding.load() == 3; }, 30000)) << "the three tasks never held a pair";
    QToolButton* pause = window->form().button_pause;
    ASSERT_TRUE(waitFor([pause] { return pause->isEnabled(); }));
    pause->click();
    waitForTheEnd();

    // Every step worker of the run was told to stop.
    ASSERT_EQ(atStore.size(), 2u);
    for (std::size_t k = 0; k < atStore.size(); ++k) {
        EXPECT_EQ(atStore[k].position, int(k));
        EXPECT_TRUE(atStore[k].stopTold) << "worker " << k;
    }
    // Three tasks held a pair each and saw the stop; the pairs the tasks
    // still took from the queue found it set as they began.
    std::lock_guard lock(seen->m);
    std::set<std::thread::id> holders;
    std::set<int> started, afterStop;
    for (const Start& s : seen->starts) {
        (s.afterStop ? afterStop : started).insert(s.pair);
        if (!s.held) continue;
        holders.insert(s.task);
        EXPECT_TRUE(s.exitSeen) << "pair " << s.pair;
    }
    EXPECT_EQ(holders.size(), 3u);
    EXPECT_EQ(started, (std::set<int>{0, 1, 2, 3, 4}));
    for (int pair : afterStop) EXPECT_EQ(pair, 5);
    // The pairs done before stay; the held ones left nothing behind.
    EXPECT_EQ(item(0, 0)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::stopped);
    const dataTreePar& piv = item(0, 1).procdata();
    EXPECT_EQ(piv["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ(piv["numFinalized"].toInt(), 2);
    EXPECT_FALSE(piv["FlagFinished"].toBool());
    for (int i = 0; i < kPairs; ++i) {
        EXPECT_EQ(piv["list_pim"][i].toInt() != 0, i < 2) << "pair " << i;
        EXPECT_EQ(QFileInfo::exists(resultFile("pause", i + 1)), i < 2) << "pair " << i;
    }
}

TEST_F(RunWindowTest, PauseIsEnabledOnceTheWorkerHasBegun) {
    addPivProcess(0, "pause", false);
    showWorkspace();
    QToolButton* pause = window->form().button_pause;
    runHeld();
    // The worker's word has not been heard yet.
    EXPECT_TRUE(pause->isVisible());
    EXPECT_FALSE(pause->isEnabled());
    waitForHeld(1);
    EXPECT_TRUE(waitFor([pause] { return pause->isEnabled(); }));
    letGo();
    waitForTheEnd();
    EXPECT_TRUE(pause->isEnabled());
}
