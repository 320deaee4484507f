#pragma once
// A main window over a workspace of synthetic planar pairs, for the tests of
// the run queue: PIV processes written into the store as a workspace holds
// them, Run pressed through the window's own button, and the window's parts
// that a run drives.

#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "ModalTools.h"
#include "readText.h"
#include "app/Inheritance.h"
#include "app/RunQueue.h"
#include "app/WorkerPool.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "explorer/ProcessStore.h"
#include "tests/processing/PipelineFixture.h"
#include "ui_gFluxa.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>

#include <map>

class RunQueueTest : public WindowTest {
protected:
    static constexpr int kPairs = 6;

    void SetUp() override {
        WindowTest::SetUp();
        pipeline_test::writePairs(imgFolder(), kPairs);
        gFluxa& w = make();
        ASSERT_TRUE(waitForPool());
        ASSERT_TRUE(w.workerPool().FlagParPoolInit());
        Value& store = w.itemList();
        const Value entries = projectEntries(TREpar(), int(store.size()));
        for (std::size_t l = 0; l < store.size(); ++l)
            store.list()[l].append(entries[l]);
        QObject::connect(&w.runQueue()->runner(), &StepRunner::itemHandled, &w.runQueue()->runner(),
                         [this](int step, int index, int status, const Value&) {
                             if (status & FLAG_PROC[0]) ++processed[{step, index}];
                         });
    }
    void TearDown() override {
        testSeams::pairTaskStart = {};
        WindowTest::TearDown();
    }

    // A second project, empty.
    void addProject() {
        Value& s = store();
        const Value entries = projectEntries(TREpar(), int(s.size()));
        for (std::size_t l = 0; l < s.size(); ++l)
            s.list()[l].append(entries[l]);
    }
    // A critical issue in the Input tab of a step: its folder is gone (Run
    // checks a critical step again).
    void makeCritical(int process, int step, int project = 0) {
        TABpar& in = (*tabVersions(store(), "Input", ItemAddress::of(project, 0, process, step, 0)))[0].record();
        in["path"] = tmp.filePath("gone") + QLatin1Char('/');
        in["OptionDone"] = 0;
        in["warningMessage"] = QStringLiteral("No image files found!");
    }
    // Shows the step in the tab area, as selecting it in the explorer does.
    void show(const Value& at) { window->form().tabAreaWidget->TABpar()["ind"] = at; }
    // The text of the next message box, answered with `button`.
    void answerNextBox(QString& text, const QString& button) {
        whenModal([&text, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            text = box->text();
            QAbstractButton* b = buttonWithText(box, button);
            if (b) b->click();
            else box->done(0);
        });
    }

    Value& store() { return window->itemList(); }
    QString imgFolder() const { return tmp.filePath("img"); }
    QString root(const QString& out) const { return tmp.filePath(out + "/out/run"); }
    Value ind(int process, int step, int project = 0) const { return ItemAddress::of(project, 0, process, step, 0); }
    ITEpar& item(int process, int step, int project = 0) { return *itemAt(store(), ind(process, step, project)); }
    ITEpar& processItem(int process, int project = 0) { return *itemAt(store(), ItemAddress::of(project, 0, process, -1, 0)); }

    // Puts `rec` in place of the stored version of a tab, keeping its address.
    void put(const QString& tab, const Value& at, const TABpar& rec) {
        Value& slot = (*tabVersions(store(), tab, at))[0];
        const Value keep = slot.record()["ind"];
        slot = Value(rec.duplicate());
        slot.record()["ind"] = keep;
    }

    // The step writes in its own folder, not the images' one.
    OUTpar ownOutput(ProcStep ps, const QString& out) {
        OUTpar o = pipeline_test::outputRecord(ps, tmp.filePath(out));
        o["FlagSame_as_input"] = false;
        return o;
    }
    // A planar PIV process at `row` writing under <out>/out/run; the
    // minimum step is active when asked.
    void addPivProcess(int row, const QString& out, bool withMin, int project = 0) {
        ProcessView(store(), project, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, row);
        QDir().mkpath(tmp.filePath(out));
        put("Input", ind(row, 0, project), pipeline_test::inputRecord(pipeline_test::kMin, imgFolder(), kPairs));
        put("Output", ind(row, 0, project), ownOutput(pipeline_test::kMin, out));
        PROpar_Min pm(pipeline_test::kMin);
        pm["SogliaNoise"] = 5;
        put("Process_Min", ind(row, 0, project), pm);
        put("Input", ind(row, 1, project), pipeline_test::inputRecord(pipeline_test::kPiv, imgFolder(), kPairs));
        put("Output", ind(row, 1, project), ownOutput(pipeline_test::kPiv, out));
        put("Process", ind(row, 1, project), pipeline_test::processRecord());
        item(row, 0, project)["active"] = withMin;
        item(row, 1, project)["active"] = true;
        inheritance(store(), ind(row, 0, project));
        // Validated by the tabs, as a workspace is when it opens.
        for (int s : {0, 1}) window->bridges().checkProcesses(true, ind(row, s, project));
    }

    // Presses Run and waits for the run to end.
    void runAll() {
        QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
        window->form().button_Run->click();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
        EXPECT_EQ(window->FlagRun(), RunControl::idle);
    }

    QTemporaryDir tmp;
    std::map<std::pair<int, int>, int> processed; // (queue position, pair) -> times processed
};
