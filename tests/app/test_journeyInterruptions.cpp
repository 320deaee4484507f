// Whole jobs that a user breaks off: a run paused, the window quit and
// started again. Nothing done before the interruption is lost or done twice,
// and the results are those of a job never interrupted.

#include "JourneyFixture.h"

#include "processing/stepRunner.h"

#include <QMap>

#include <algorithm>
#include <atomic>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InterruptedJourneyTest : public JourneyTest {
protected:
    void TearDown() override {
        testSeams::pairTaskStart = {};
        JourneyTest::TearDown();
    }
    QString resultFolder() const { return outFolder() + QStringLiteral("out_Fluxa"); }
    QString pairFile(int n) const { return resultRoot() + QStringLiteral("_%1.mat").arg(n); }
    // The window is gone for good: the next one starts empty.
    void forgetWindow() {
        window.reset();
        QFile::remove(lastcfgname());
        boxes.clear();
        collecting = false;
    }
};

} // namespace

TEST_F(InterruptedJourneyTest, PausedQuitAndRunAgainGivesTheFilesOfAnUninterruptedRun) {
    // The run never interrupted, for reference.
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    pressRun();
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    QMap<QString, QByteArray> reference;
    for (int n = 1; n <= kPairs; ++n) reference.insert(pairFile(n), fileBytes(pairFile(n)));
    const auto referenceMean = readMat(resultRoot() + ".mat");
    ASSERT_TRUE(referenceMean);
    forgetWindow();
    ASSERT_TRUE(QDir(resultFolder()).removeRecursively());

    // The same job, paused once the PIV step has finished k pairs.
    constexpr int k = 2;
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    std::atomic<bool> pivStarted = false;
    QObject::connect(&window->runQueue->runner(), &StepRunner::indProcChanged, window.get(),
                     [&](int pos) { pivStarted = pos == 1; });
    // PIV pairs from k on wait for the pause.
    testSeams::pairTaskStart = [&pivStarted](int i, const testSeams::WaitForExit& waitForExit) {
        if (pivStarted && i >= k) waitForExit(20);
    };
    int finalised = 0;
    QObject::connect(&window->runQueue->runner(), &StepRunner::itemHandled, window.get(),
                     [&](int pos, int, int status, const Value&) {
                         if (pos == 1 && (status & FLAG_FINALIZED[0]) && ++finalised == k)
                             form().button_pause->click();
                     });
    pressRun();
    testSeams::pairTaskStart = {};
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    ASSERT_EQ(item(1).procdata()["numFinalized"].toInt(), k);
    for (int n = 1; n <= kPairs; ++n) EXPECT_EQ(QFileInfo::exists(pairFile(n)), n <= k) << n;

    // Saved, quit as a user quits, started again from the last workspace.
    const QString saved = tmp.filePath("paused");
    window->fileDialogs.saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return saved; };
    form().actionSaveas->trigger();
    ASSERT_TRUE(QFileInfo::exists(saved + ".fluxa_wksp"));
    window->close();
    QApplication::processEvents();
    ASSERT_TRUE(window->FlagClosing);
    window.reset();
    boxes.clear();
    collecting = false;
    make();
    ASSERT_TRUE(waitForPool());
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), k);

    QList<int> processed;
    QObject::connect(&window->runQueue->runner(), &StepRunner::itemHandled, window.get(),
                     [&](int, int index, int status, const Value&) {
                         if (status & FLAG_PROC[0]) processed << index;
                     });
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1)["progress"].toInt(), kPairs);
    // Only the pairs left at the pause were done, and every pair file is the
    // one of the uninterrupted run, byte for byte.
    std::sort(processed.begin(), processed.end());
    QList<int> left;
    for (int i = k; i < kPairs; ++i) left << i;
    EXPECT_EQ(processed, left);
    for (int n = 1; n <= kPairs; ++n) EXPECT_TRUE(fileBytes(pairFile(n)) == reference.value(pairFile(n))) << "pair " << n;
    const auto mean = readMat(resultRoot() + ".mat");
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->names, referenceMean->names);
    for (const QString& name : referenceMean->names) {
        const auto& x = (*referenceMean)[name].data;
        const auto& y = (*mean)[name].data;
        ASSERT_EQ(x.size(), y.size()) << name.toStdString();
        for (std::size_t j = 0; j < x.size(); ++j)
            ASSERT_NEAR(x[j], y[j], 1e-9 * (1 + std::abs(x[j]))) << name.toStdString() << " " << j;
    }
}

