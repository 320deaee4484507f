// What a run writes at its output root: never the files of another step,
// and never a name longer than a file name holds.

#include "RunQueueFixture.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

class SharedOutputs;
struct SharedCase {
    const char* name;
    // Leaves the store ready for the Run that must be refused; returns the
    // steps the refusal names, as (process row, step) pairs.
    std::function<void(SharedOutputs&)> setup;
    std::pair<int, int> first, second;
};

class SharedOutputs : public RunQueueTest, public ::testing::WithParamInterface<SharedCase> {
public:
    using RunQueueTest::addPivProcess;
    using RunQueueTest::item;
    using RunQueueTest::processItem;
    using RunQueueTest::runAll;
    using RunQueueTest::window;

    // Every file under the output folder `out`, with its last change.
    std::map<QString, QDateTime> filesUnder(const QString& out) const {
        std::map<QString, QDateTime> files;
        QDirIterator it(tmp.filePath(out), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            files[f] = QFileInfo(f).lastModified();
        }
        return files;
    }
};

TEST_P(SharedOutputs, RunIsRefusedBeforeAnyPairNamingBothSteps) {
    const SharedCase& c = GetParam();
    c.setup(*this);
    const auto before = filesUnder("same");
    const auto flags = [this](std::pair<int, int> s) { return item(s.first, s.second)["flagRun"].toInt(); };
    const int firstFlag = flags(c.first), secondFlag = flags(c.second);
    processed.clear();
    // FLUXA_GRAB_DIR=<folder> keeps a picture of the refusal.
    const QStringList boxes = boxesHandled([this] { runAll(); }, [&c](QMessageBox* box) {
        if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
            box->grab().save(QStringLiteral("%1/shared_files_%2.png").arg(grabs, QLatin1String(c.name)));
        box->done(0);
    });
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    const QString& text = boxes[0];
    const auto named = [&](std::pair<int, int> s) {
        return text.contains(processItem(s.first).get(ITEpar::F::name) + ": " + item(s.first, s.second).get(ITEpar::F::name));
    };
    EXPECT_TRUE(text.contains("write the same files")) << text.toStdString();
    EXPECT_TRUE(named(c.first)) << text.toStdString();
    EXPECT_TRUE(named(c.second)) << text.toStdString();
    EXPECT_TRUE(text.contains(root("same"))) << "the file both write: " << text.toStdString();
    EXPECT_TRUE(processed.empty()) << "no pair was computed";
    EXPECT_EQ(filesUnder("same"), before) << "no file was written";
    EXPECT_EQ(flags(c.first), firstFlag);
    EXPECT_EQ(flags(c.second), secondFlag);
}

INSTANTIATE_TEST_SUITE_P(
    RunQueue, SharedOutputs,
    ::testing::Values(
        // A pasted copy given other images, on an empty folder.
        SharedCase{"twoQueuedProcesses",
                   [](SharedOutputs& t) {
                       t.addPivProcess(0, "same", false);
                       t.addPivProcess(1, "same", false);
                   },
                   {0, 1}, {1, 1}},
        // The copy's minimum step writes what the first's does.
        SharedCase{"twoMinimumSteps",
                   [](SharedOutputs& t) {
                       t.addPivProcess(0, "same", true);
                       t.addPivProcess(1, "other", false);
                       t.addPivProcess(2, "same", true);
                       t.item(2, 1)["active"] = false;
                   },
                   {0, 0}, {2, 0}},
        // The first ran before: its results are on disk.
        SharedCase{"againstADoneStep",
                   [](SharedOutputs& t) {
                       t.addPivProcess(0, "same", false);
                       t.runAll();
                       ASSERT_EQ(t.item(0, 1)["flagRun"].toInt(), RunState::finalized);
                       t.addPivProcess(1, "same", false);
                   },
                   {0, 1}, {1, 1}},
        // The first was paused and left out of the queue.
        SharedCase{"againstAPausedStepOutOfTheQueue",
                   [](SharedOutputs& t) {
                       t.addPivProcess(0, "same", false);
                       int finalised = 0;
                       auto c = QObject::connect(&t.window->runQueue()->runner(), &StepRunner::itemHandled,
                                                 t.window.get(), [&](int, int, int status, const Value&) {
                                                     if ((status & FLAG_FINALIZED[0]) && ++finalised == 2)
                                                         t.window->form().button_pause->click();
                                                 });
                       testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
                           if (i >= 2) waitForExit(20);
                       };
                       t.runAll();
                       QObject::disconnect(c);
                       testSeams::pairTaskStart = {};
                       ASSERT_EQ(t.item(0, 1)["flagRun"].toInt(), RunState::stopped);
                       t.processItem(0)["FlagQueue"] = false;
                       t.addPivProcess(1, "same", false);
                   },
                   {0, 1}, {1, 1}}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

// Every root the Output tab admits runs to its end, every file written; a
// longer one is not admitted and Run leaves its step out. An earlier check
// admitted roots up to 237 bytes, whose sums could not be written under
// their temporary name at the run's end.
TEST_F(RunQueueTest, EveryAdmittedRootRunsToItsEnd) {
    constexpr int kLongest = 227; // the process file's side file, ".fluxa_piv.fluxa_data", under a temporary name
    const int lengths[] = {kLongest, kLongest + 1, 234, 237};
    for (int row = 0; row < 4; ++row) {
        const QString out = QStringLiteral("long%1").arg(row);
        addPivProcess(row, out, false);
        OUTpar o = ownOutput(pipeline_test::kPiv, out);
        o["root"] = QString(lengths[row], QLatin1Char('r'));
        put("Output", ind(row, 1), o);
        window->bridges().checkProcesses(true, ind(row, 1));
    }
    const QStringList boxes = boxesDuring([this] { runAll(); }, {"Yes"});
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(lengths[row]);
        const bool admitted =
            (*tabVersions(store(), "Output", ind(row, 1)))[0].record()["OptionValidRoot"].toInt() == 1;
        EXPECT_EQ(admitted, lengths[row] <= kLongest);
        const QString log = item(row, 1).procdata()["Log"].toText();
        EXPECT_FALSE(log.contains("cannot be written")) << log.right(600).toStdString();
        if (admitted) {
            EXPECT_EQ(item(row, 1)["flagRun"].toInt(), RunState::finalized);
        }
    }
    EXPECT_EQ(boxes, QStringList{"3 process steps present critical issues!\nThey will not be executed. Do you want to "
                                 "proceed with processing?"});
    const QString r = tmp.filePath("long0/out/") + QString(kLongest, QLatin1Char('r'));
    for (const QString& f : {r + ".mat", r + "_1.mat", r + "_data.fluxa_piv", r + ".cfg", r + ".fluxa_piv.log"})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
}

} // namespace
