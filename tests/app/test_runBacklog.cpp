// A run whose workers are ahead of the window: the results of many pairs
// wait for the window at once, as they do in a long run of small pairs. The
// window keeps answering between them, and the header's "Time to the end"
// is drawn as the run goes on.

#include "LongRunStep.h"
#include "RunQueueFixture.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>

#include <atomic>
#include <set>

namespace {

class RunBacklogTest : public RunQueueTest {
protected:
    static constexpr int kMany = 300;

    void SetUp() override {
        RunQueueTest::SetUp();
        testSeams::pairResultSent = [this](int) { ++sent; };
        QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, &window->runQueue()->runner(),
                         [this] {
                             if (++handled == 1) holdUntilEveryResultIsSent();
                         });
    }
    void TearDown() override {
        testSeams::pairResultSent = {};
        testSeams::runClock = {};
        RunQueueTest::TearDown();
    }

    // A PIV process over kMany pairs at row 0, shown in the window on screen.
    void addManyPairs() {
        const QString images = tmp.filePath("many");
        ASSERT_TRUE(longRun::linkImages(images, kMany));
        ProcessView(store(), 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
        QDir().mkpath(tmp.filePath("out"));
        put("Input", ind(0, 1), pipeline_test::inputRecord(pipeline_test::kPiv, images, kMany));
        put("Output", ind(0, 1), ownOutput(pipeline_test::kPiv, "out"));
        put("Process", ind(0, 1), pipeline_test::processRecord());
        item(0, 0)["active"] = false;
        item(0, 1)["active"] = true;
        window->bridges().checkProcesses(true, ind(0, 1));
        window->resize(1400, 800);
        window->show();
        show(ind(0, 1));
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
    addManyPairs();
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
    addManyPairs();
    // A second of the run's clock per result handled: a pair takes 1 s.
    testSeams::runClock = [this] { return 1000.0 + handled.load(); };
    QLabel* label = window->form().time_stamp;
    std::set<QString> drawn; // estimates on screen while results were left
    struct PaintSpy : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted();
            return false;
        }
    } spy;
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
