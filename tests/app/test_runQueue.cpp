// Run, pause and resume through the window's own buttons, over a workspace of
// synthetic planar pairs: results, logs and run records on disk, progress in
// the header and the explorer's rows, the queue's dialogs.

#include "WindowFixture.h"

#include "ModalTools.h"
#include "app/Inheritance.h"
#include "app/RunQueue.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "explorer/ProcessStore.h"
#include "processing/resultWriters.h"
#include "tests/processing/PipelineFixture.h"
#include "ui_gFluxa.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>

using namespace pipeline_test;

namespace {

constexpr int kPairs = 6;

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class RunQueueTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writePairs(imgFolder(), kPairs);
        gFluxa& w = make();
        ASSERT_TRUE(waitForPool());
        ASSERT_TRUE(w.FlagParPoolInit);
        Value& store = w.itemList();
        const Value entries = projectEntries(TREpar(), int(store.size()));
        for (std::size_t l = 0; l < store.size(); ++l)
            store.list()[l].append(entries[l]);
        QObject::connect(&w.runQueue->runner(), &StepRunner::itemHandled, &w.runQueue->runner(),
                         [this](int step, int index, int status, const Value&) {
                             if (status & FLAG_PROC[0]) ++processed[{step, index}];
                         });
    }
    void TearDown() override {
        testSeams::pairTaskStart = {};
        WindowTest::TearDown();
    }

    Value& store() { return window->itemList(); }
    QString imgFolder() const { return tmp.filePath("img"); }
    QString root(const QString& out) const { return tmp.filePath(out + "/out/run"); }
    Value ind(int process, int step) const { return address(0, 0, process, step, 0); }
    ITEpar& item(int process, int step) { return *itemAt(store(), ind(process, step)); }
    ITEpar& processItem(int process) { return *itemAt(store(), address(0, 0, process, -1, 0)); }

    // Puts `rec` in place of the stored version of a tab, keeping its address.
    void put(const QString& tab, const Value& at, const TABpar& rec) {
        Value& slot = (*tabVersions(store(), tab, at))[0];
        const Value keep = slot.record()["ind"];
        slot = Value(rec.duplicate());
        slot.record()["ind"] = keep;
    }

    // A planar PIV process at `row` writing under <out>/out/run; the
    // minimum step is active when asked.
    void addPivProcess(int row, const QString& out, bool withMin) {
        ProcessView(store(), 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, row);
        QDir().mkpath(tmp.filePath(out));
        put("Input", ind(row, 0), inputRecord(kMin, imgFolder(), kPairs));
        put("Output", ind(row, 0), outputRecord(kMin, tmp.filePath(out)));
        PROpar_Min pm(kMin);
        pm["SogliaNoise"] = 5;
        put("Process_Min", ind(row, 0), pm);
        put("Input", ind(row, 1), inputRecord(kPiv, imgFolder(), kPairs));
        put("Output", ind(row, 1), outputRecord(kPiv, tmp.filePath(out)));
        put("Process", ind(row, 1), processRecord());
        item(row, 0)["active"] = withMin;
        item(row, 1)["active"] = true;
        for (int s : {0, 1}) item(row, s)["OptionDone"] = 1;
        inheritance(store(), ind(row, 0));
    }

    // Presses Run and waits for the run to end.
    void runAll() {
        QSignalSpy ended(window->runQueue, &RunQueue::runFinished);
        window->form().button_Run->click();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
        EXPECT_EQ(window->FlagRun(), RunControl::idle);
    }

    QTemporaryDir tmp;
    std::map<std::pair<int, int>, int> processed; // (queue position, pair) -> times processed
};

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
    auto c = QObject::connect(&window->runQueue->runner(), &StepRunner::itemHandled, window.get(),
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
