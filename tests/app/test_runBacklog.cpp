// A run whose workers are ahead of the window: the results of many pairs
// wait for the window at once, as they do in a long run of small pairs. The
// window keeps answering between them, and the header's "Time to the end"
// is drawn as the run goes on. Then a run whose pairs end one at a time:
// the time to the end counts down with each.

#include "LongRunStep.h"
#include "RunQueueFixture.h"
#include "core/runStats.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <set>

namespace {

// Calls `painted` at each paint of the widgets it filters.
struct PaintSpy : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted();
        return false;
    }
};

// A PIV process over `pairs` pairs, each the same small pair.
class ManyPairsTest : public RunQueueTest {
protected:
    void TearDown() override {
        testSeams::runClock = {};
        RunQueueTest::TearDown();
    }

    // A PIV process over `pairs` pairs at row 0, shown in the window on screen.
    void addManyPairs(int pairs) {
        const QString images = tmp.filePath("many");
        ASSERT_TRUE(longRun::linkImages(images, pairs));
        ProcessView(store(), 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
        QDir().mkpath(tmp.filePath("out"));
        put("Input", ind(0, 1), pipeline_test::inputRecord(pipeline_test::kPiv, images, pairs));
        put("Output", ind(0, 1), ownOutput(pipeline_test::kPiv, "out"));
        put("Process", ind(0, 1), pipeline_test::processRecord());
        item(0, 0)["active"] = false;
        item(0, 1)["active"] = true;
        window->bridges().checkProcesses(true, ind(0, 1));
        window->resize(1400, 800);
        window->show();
        show(ind(0, 1));
    }
};

class RunBacklogTest : public ManyPairsTest {
protected:
    static constexpr int kMany = 300;

    void SetUp() override {
        ManyPairsTest::SetUp();
        testSeams::pairResultSent = [this](int) { ++sent; };
        QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, &window->runQueue()->runner(),
                         [this] {
                             if (++handled == 1) holdUntilEveryResultIsSent();
                         });
    }
    void TearDown() override {
        testSeams::pairResultSent = {};
        ManyPairsTest::TearDown();
    }

    // The window is held at the first result until the workers have sent
    // every other one: they all wait for it at once.
    void holdUntilEveryResultIsSent() {
        const QDeadlineTimer deadline(60000);
        while (sent.load() < kMany && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        ASSERT_EQ(sent.load(), kMany);
        onHeld();
    }

    std::atomic<int> sent{0};
    std::atomic<int> handled{0};
    std::function<void()> onHeld = [] {};
};

TEST_F(RunBacklogTest, TheWindowAnswersBetweenResultsThatWaitForIt) {
    addManyPairs(kMany);
    // Something for the window to do, asked once every result is waiting:
    // it comes before the last of them is handled.
    int handledWhenAnswered = -1;
    onHeld = [&] {
        QMetaObject::invokeMethod(window.get(), [&] { handledWhenAnswered = handled.load(); }, Qt::QueuedConnection);
    };
    runAll();
    EXPECT_EQ(handled.load(), kMany);
    EXPECT_EQ(item(0, 1).procdata()["numFinalized"].toInt(), kMany);
    EXPECT_GE(handledWhenAnswered, 1);
    EXPECT_LT(handledWhenAnswered, kMany) << "the window answered only once every waiting result was handled";
}

TEST_F(RunBacklogTest, TheHeaderDrawsTheTimeToTheEndAsTheResultsAreHandled) {
    addManyPairs(kMany);
    // A second of the run's clock per result handled: a pair takes 1 s.
    testSeams::runClock = [this] { return 1000.0 + handled.load(); };
    QLabel* label = window->form().time_stamp;
    std::set<QString> drawn; // estimates on screen while results were left
    PaintSpy spy;
    spy.painted = [&] {
        if (handled.load() < kMany && label->text().startsWith("Time to the end: ")) drawn.insert(label->text());
    };
    label->installEventFilter(&spy);
    runAll();
    label->removeEventFilter(&spy);
    ASSERT_EQ(handled.load(), kMany);
    QStringList shown(drawn.begin(), drawn.end());
    EXPECT_GE(drawn.size(), 3u) << "estimates drawn during the run: " << shown.join(", ").toStdString();
    // One second a pair: the estimate is the seconds of the pairs left.
    for (const QString& text : shown) EXPECT_NE(text, "Time to the end: 0:00:00") << text.toStdString();
}

} // namespace

namespace {

// The stored step's process file written while the window is watched: the
// write is held until the window has answered (or a deadline), as a long
// run's file keeps the disk busy.
class RunEndTest : public ManyPairsTest {
protected:
    void SetUp() override {
        ManyPairsTest::SetUp();
        check = testSeams::recordFileWritten;
        testSeams::recordFileWritten = [this](const QString& file) {
            if (check) check(file);
            if (!file.endsWith(outExt::piv)) return;
            writing = true;
            const QDeadlineTimer deadline(10000);
            while (!released && !deadline.hasExpired()) QThread::msleep(5);
            writing = false;
        };
        QObject::connect(&tick, &QTimer::timeout, [this] {
            if (writing) onWriting();
        });
        tick.start(10);
    }
    void TearDown() override {
        tick.stop();
        testSeams::recordFileWritten = check;
        ManyPairsTest::TearDown();
    }
    QString processFile() const { return tmp.filePath("out/out/run") + outExt::piv; }
    // The step as its process file holds it.
    int storedCode() {
        const LoadedList loaded = loadList(processFile());
        if (!loaded.list) return -100;
        return dynamic_cast<const ITEpar&>((*loaded.list)[0][0][2].record())["flagRun"].toInt(); // the PIV step
    }

    std::function<void(const QString&)> check;
    std::atomic<bool> writing{false}, released{false};
    QTimer tick;
    std::function<void()> onWriting = [this] { released = true; };
};

TEST_F(RunEndTest, TheWindowAnswersWhileTheStoredStepsFileIsWritten) {
    addManyPairs(8);
    int answered = 0;
    onWriting = [&] {
        if (++answered == 3) released = true;
    };
    runAll();
    EXPECT_GE(answered, 3) << "the window did not answer while the step's process file was written";
    EXPECT_EQ(item(0, 1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(storedCode(), RunState::finalized);
}

// A quit asked while the file is written waits for it: the window closes
// once the step is stored, its file whole, and the last workspace keeps it.
TEST_F(RunEndTest, AQuitWhileTheStoredStepsFileIsWrittenWaitsForIt) {
    addManyPairs(8);
    bool closeAsked = false;
    onWriting = [&] {
        if (closeAsked) return;
        closeAsked = true;
        window->close();
        released = true;
    };
    const QStringList texts = boxesAnswered(
        [&] {
            window->form().button_Run->click();
            const QDeadlineTimer deadline(60000);
            while (!window->FlagClosing() && !deadline.hasExpired() && (closeAsked || window->FlagRun() != RunControl::idle))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        },
        [](const QString&) { return QStringLiteral("Yes"); });
    ASSERT_TRUE(closeAsked) << "the window did not answer while the step's process file was written";
    EXPECT_EQ(texts.value(0), "Are you sure you want to proceed with quitting?");
    ASSERT_TRUE(window->FlagClosing());
    EXPECT_EQ(storedCode(), RunState::finalized);
    const LoadedList last = loadList(lastcfgname());
    ASSERT_TRUE(last.list) << last.error.toStdString();
    const auto& kept = dynamic_cast<const ITEpar&>((*last.list)[2][storeLevel::processes][0][0][0][2].record());
    EXPECT_EQ(kept["flagRun"].toInt(), RunState::finalized);
}

} // namespace

namespace {

// Pairs that end one at a time, each once the window has counted the one
// before and had the time to show it: the results come as a long run's do,
// from whichever worker took the pair.
class RunPaceTest : public ManyPairsTest {
protected:
    static constexpr int kPairs = 16;

    void SetUp() override {
        ManyPairsTest::SetUp();
        QObject::connect(&window->runQueue()->runner(), &StepRunner::progress, &window->runQueue()->runner(),
                         [this](int ok) { counted.store(ok); });
        testSeams::pairTaskStart = [this](int index, const testSeams::WaitForExit& waitForExit) {
            const QDeadlineTimer deadline(20000);
            while (counted.load() < index && !deadline.hasExpired() && !waitForExit(0.005)) {
            }
            waitForExit(0.15);
        };
        // A second of the run's clock per pair counted.
        testSeams::runClock = [this] { return 1000.0 + counted.load(); };
    }

    std::atomic<int> counted{0};
};

// The header's "Time to the end" counts down with the pairs done, whichever
// worker sent the last result: at a second a pair, every estimate from the
// seconds of the pairs left after the first down to one second is drawn, in
// turn.
TEST_F(RunPaceTest, TheTimeToTheEndCountsDownWithThePairsDone) {
    const int workers = std::min(4, NUMTHREADS_MAX());
    if (workers < 2) GTEST_SKIP() << "one worker sends every result";
    window->form().spin_nworkers->setValue(workers);
    addManyPairs(kPairs);
    QLabel* label = window->form().time_stamp;
    QStringList drawn; // the estimates drawn during the run, each once
    PaintSpy spy;
    spy.painted = [&] {
        if (window->FlagRun() != RunControl::idle && label->text().startsWith("Time to the end: ") &&
            (drawn.isEmpty() || drawn.back() != label->text()))
            drawn << label->text();
    };
    label->installEventFilter(&spy);
    runAll();
    label->removeEventFilter(&spy);
    ASSERT_EQ(item(0, 1).procdata()["numFinalized"].toInt(), kPairs);
    QStringList countdown;
    for (int left = kPairs - 1; left > 0; --left)
        countdown << QStringLiteral("Time to the end: ") + deltaTime2String(left);
    drawn.removeAll(QStringLiteral("Time to the end: ") + deltaTime2String(0));
    EXPECT_EQ(drawn, countdown);
}

} // namespace
