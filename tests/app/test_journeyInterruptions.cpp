// Whole jobs that a user breaks off: a run paused, the window quit and
// started again; a wrong folder taken back by undo; workspace files that
// cannot be read. Nothing done before is lost or done twice, and the results
// are those of a job never interrupted.

#include "JourneyFixture.h"

#include "app/QuitSignals.h"
#include "core/PrintCapture.h"
#include "core/testSeams.h"
#include "gui/gPalette.h"
#include "processing/earlierPairs.h"
#include "explorer/TreeCommands.h"
#include "processing/stepRunner.h"
#include "tabs/log/Log_Tab.h"
#include "ui_Log_Tab.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <mutex>

#include <sys/types.h>
#include <unistd.h>

namespace {

// Set in a child process started by a test: the home of the test that started it.
const char* const kCrashHome = "FLUXA_CRASH_HOME";
// Set with it when the child ends by a signal to end: the instant it is sent at.
const char* const kSignalAt = "FLUXA_SIGNAL_AT";
// Set with it when the child is killed after a run's store: the instant it is killed at.
const char* const kKillAt = "FLUXA_KILL_AT";
const QString kWaitBox = QStringLiteral("Please, wait while stopping the running processes!");

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the files of a folder (one level, as a run's output folder holds
// them) into another, made when missing.
bool copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        if (!QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()))) return false;
    return true;
}

// The run-state codes a process file holds for its step c: item, run
// record, and the newest record of every tab that keeps one.
QList<int> codesInFile(const Value& list, std::size_t c) {
    const auto& step = dynamic_cast<const ITEpar&>(list[0][0][c + 1].record());
    QList<int> codes{step["flagRun"].toInt(), step.procdata()["flagRun"].toInt()};
    for (std::size_t level = 1; level < list.size(); ++level) {
        const Value& versions = list[level][0][c];
        if (versions.isList() && versions.size() > 0 && versions[versions.size() - 1].isRecord())
            if (const Value* code = versions[versions.size() - 1].record().find("flagRun")) codes << code->toInt();
    }
    return codes;
}

class InterruptedJourneyTest : public JourneyTest {
protected:
    QString resultFolder() const { return outFolder() + QStringLiteral("out_Fluxa"); }
    QString pairFile(int n) const { return resultRoot() + QStringLiteral("_%1.mat").arg(n); }
    // Another start of the program on this test's home, as a child process
    // running this test: what it printed. Killed, or, given `signalAt`,
    // ended by a signal to end as a program that quits.
    QString runChildOnThisHome(const QString& signalAt = {}, const QString& killAt = {}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCrashHome), QString::fromUtf8(qgetenv("HOME")));
        if (!signalAt.isEmpty()) env.insert(QString::fromLatin1(kSignalAt), signalAt);
        if (!killAt.isEmpty()) env.insert(QString::fromLatin1(kKillAt), killAt);
        // Its own temporary folders inside this test's, which a kill leaves behind.
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2")
                         .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
        const bool ended = child.waitForFinished(120000);
        if (!ended) child.kill(), child.waitForFinished();
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(ended && (signalAt.isEmpty() ? child.exitStatus() == QProcess::CrashExit
                                                 : child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0))
            << out.right(3000).toStdString();
        return out;
    }
    // The first PIV step paused after k pairs, and the window quit.
    void pausedAfterPairsAndQuit(int k) {
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        runPausedAfterPivPairs(k);
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        quitAskedOnce();
        window.reset();
    }
    // The first PIV step paused after k pairs, and the workspace saved as
    // `saved` through File > Save as.
    void pausedAfterPairsAndSavedAs(int k, const QString& saved) {
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        runPausedAfterPivPairs(k);
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        ASSERT_EQ(item(1).procdata()["numFinalized"].toInt(), k);
        window->files().fileDialogs().saveFile = [saved](QWidget*, const QString&, const QString&, const QString&) {
            return saved;
        };
        form().actionSaveas->trigger();
        ASSERT_TRUE(QFileInfo::exists(saved + ".fluxa_wksp"));
    }
    // The workspace saved as `saved` opened through File > Open, its first
    // PIV step paused after k pairs.
    void openThePausedWorkspace(const QString& saved, int k) {
        window->files().fileDialogs().openFile = [saved](QWidget*, const QString&, const QString&, const QString&) {
            return saved + ".fluxa_wksp";
        };
        form().actionOpen->trigger();
        QApplication::processEvents();
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        ASSERT_EQ(item(1).procdata()["numFinalized"].toInt(), k);
    }
    // The index of each pair the window's runner computes, into `processed`.
    void collectComputedPairs(QList<int>& processed) {
        QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                         [&processed](int, int index, int status, const Value&) {
                             if (status & FLAG_PROC[0]) processed << index;
                         });
    }
    // The next start from the last workspace, its boxes collected: false
    // when the pool did not come up.
    bool startFromTheLastWorkspace() {
        boxes.clear();
        collecting = false;
        QObject startBoxes;
        collectBoxes(BoxAnswer::defaultButton, &startBoxes);
        make();
        const bool pool = waitForPool();
        QApplication::processEvents();
        collecting = false;
        return pool;
    }
    // In the child: the window started from the last workspace, Run, and the
    // program killed when `seam` meets the file of the resumed step whose
    // name ends with `suffix` (its process file unless told).
    void resumeAndKillAt(std::function<void(const QString& file)>& seam,
                         const QString& suffix = QStringLiteral(".fluxa_piv")) {
        qputenv("HOME", qgetenv(kCrashHome));
        make();
        ASSERT_TRUE(waitForPool());
        seam = [suffix](const QString& file) {
            if (file.endsWith(suffix)) ::raise(SIGKILL);
        };
        pressRun();
        ADD_FAILURE() << "the run ended without writing its " << suffix.toStdString();
    }
    // In the child: the window started from the last workspace, Run, and the
    // program killed as the PIV step starts (the minimum step stored), as
    // its process file or its history section is written, as the run ends,
    // or once the window is idle after it.
    void runAndKillAt(const QByteArray& at) {
        qputenv("HOME", qgetenv(kCrashHome));
        make();
        ASSERT_TRUE(waitForPool());
        RunQueue* queue = window->runQueue();
        if (at == "next step")
            QObject::connect(&queue->runner(), &StepRunner::indProcChanged, window.get(), [](int pos) {
                if (pos == 1) ::raise(SIGKILL);
            });
        else if (at == "run end")
            QObject::connect(queue, &RunQueue::runFinished, window.get(), [] { ::raise(SIGKILL); });
        else if (at == "piv process file") {
            // The process's file, once the PIV step has started: the
            // minimum step's store writes it too.
            static std::atomic<bool> pivStarted = false;
            QObject::connect(&queue->runner(), &StepRunner::indProcChanged, window.get(),
                             [](int pos) { pivStarted = pos == 1; });
            testSeams::recordFileWritten = [](const QString& file) {
                if (pivStarted && file.endsWith(QStringLiteral(".fluxa_piv"))) ::raise(SIGKILL);
            };
        }
        else if (at == "piv history") // the minimum step's section comes first
            testSeams::logFileWritten = [appended = 0](const QString&) mutable {
                if (++appended == 2) ::raise(SIGKILL);
            };
        pressRun();
        QApplication::processEvents();
        if (at == "idle") ::raise(SIGKILL);
        ADD_FAILURE() << "not killed at " << at.toStdString();
    }
    // The step's mean file holds the means of `reference`, up to the last
    // bits that the order of the pairs' sums leaves to the threads.
    void expectTheMeanOf(const MatFile& reference) {
        const auto mean = readMat(resultRoot() + ".mat");
        ASSERT_TRUE(mean);
        EXPECT_EQ(mean->names, reference.names);
        for (const QString& name : reference.names) {
            const auto& x = reference[name].data;
            const auto& y = (*mean)[name].data;
            ASSERT_EQ(x.size(), y.size()) << name.toStdString();
            for (std::size_t j = 0; j < x.size(); ++j)
                ASSERT_NEAR(x[j], y[j], 1e-9 * (1 + std::abs(x[j]))) << name.toStdString() << " " << j;
        }
    }
    // In the child: the window started from the last workspace, the signals
    // to end caught as the program catches them, and Run. SIGTERM goes to
    // the program as the step's first pair starts (every pair then waits
    // for the pause) or as its store's process file is written (the write
    // held until the window has taken the signal); the program must end
    // through the quit. The boxes it met are printed for the test.
    void resumeAndEndBySignal() {
        qputenv("HOME", qgetenv(kCrashHome));
        make();
        ASSERT_TRUE(waitForPool());
        std::mutex mutex;
        std::condition_variable taken;
        bool quitAsked = false;
        const QuitSignals signalsToEnd([&](int signal) {
            window->quitOnSignal(signal);
            {
                const std::lock_guard lock(mutex);
                quitAsked = true;
            }
            taken.notify_all();
        });
        std::atomic<bool> sent = false;
        const auto endNow = [&] {
            if (sent.exchange(true)) return;
            ::kill(::getpid(), SIGTERM);
            std::unique_lock lock(mutex);
            taken.wait_for(lock, std::chrono::seconds(60), [&] { return quitAsked; });
        };
        if (qgetenv(kSignalAt) == "store")
            testSeams::saveListBeforeListCommit = [&](const QString& file) {
                if (file.endsWith(QStringLiteral(".fluxa_piv"))) endNow();
            };
        else
            testSeams::pairTaskStart = [&](int, const testSeams::WaitForExit& waitForExit) {
                endNow();
                waitForExit(60);
            };
        collectBoxes();
        form().button_Run->click();
        const bool closed = waitFor([this] { return window->FlagClosing(); }, 100000);
        testSeams::saveListBeforeListCommit = nullptr;
        ASSERT_TRUE(closed) << "the signal did not quit";
        std::printf("Boxes seen: [%s]\n", qPrintable(boxes.join(QLatin1Char('|'))));
    }
    // In the child: the window started from the last workspace, the signals
    // to end caught as the program catches them, Run, and the signal named
    // by the test sent while the box at the run's end is shown; the program
    // must end through the quit, the box closed. The boxes it met are
    // printed for the test.
    void endBySignalInTheRunsEndBox() {
        qputenv("HOME", qgetenv(kCrashHome));
        make();
        ASSERT_TRUE(waitForPool());
        const int signal = qgetenv(kSignalAt) == "SIGHUP" ? SIGHUP : SIGTERM;
        const QuitSignals signalsToEnd([&](int s) { window->quitOnSignal(s); });
        QStringList seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || (!seen.isEmpty() && seen.last() == box->text())) return;
            seen << box->text();
            if (box->text().contains(QStringLiteral("could not write all"))) ::kill(::getpid(), signal);
            else if (QAbstractButton* b = box->defaultButton()) b->click();
        });
        poll.start(5);
        form().button_Run->click();
        const bool closed = waitFor([this] { return window->FlagClosing(); }, 100000);
        ASSERT_TRUE(closed) << "the signal did not quit";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box at the run's end was closed";
        std::printf("Boxes seen: [%s]\n", qPrintable(seen.join(QLatin1Char('|'))));
    }
    // The first PIV step set up, never run, and the window quit.
    void setUpAndQuit() {
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        collectBoxes();
        quitAskedOnce();
        window.reset();
    }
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
    runPausedAfterPivPairs(k);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    ASSERT_EQ(item(1).procdata()["numFinalized"].toInt(), k);
    for (int n = 1; n <= kPairs; ++n) EXPECT_EQ(QFileInfo::exists(pairFile(n)), n <= k) << n;

    // Saved, quit as a user quits, started again from the last workspace.
    const QString saved = tmp.filePath("paused");
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return saved; };
    form().actionSaveas->trigger();
    ASSERT_TRUE(QFileInfo::exists(saved + ".fluxa_wksp"));
    window->close();
    QApplication::processEvents();
    ASSERT_TRUE(window->FlagClosing());
    window.reset();
    boxes.clear();
    collecting = false;
    make();
    ASSERT_TRUE(waitForPool());
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), k);

    QList<int> processed;
    collectComputedPairs(processed);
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
    expectTheMeanOf(*referenceMean);
}

// A step paused by an earlier version, whose pair files hold pixels, is
// continued by Run: while those files are converted, the header's bar and
// the step's Log tab count the files converted of the files to convert,
// read whole; the pairs after them are counted as before.
TEST_F(InterruptedJourneyTest, TheConversionOfAnEarlierVersionsPairFilesCountsItsFilesInTheBars) {
    constexpr int k = 3;
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runPausedAfterPivPairs(k);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    // The step as that version kept it: the Output tab's resolution and
    // time delay, and no word of the units of its pair files.
    dataTreePar& data = item(1).procdata();
    ValueMap& outDict = data["OUT_dict"].map();
    outDict.insert(QStringLiteral("xres"), 20);
    outDict.insert(QStringLiteral("pixAR"), 2);
    outDict.insert(QStringLiteral("dt"), 100);
    data["pairsInResultUnits"] = false;
    ASSERT_TRUE(convertsEarlierPairs(data));

    // The conversion waits after its second file until the bars were seen.
    std::promise<void> seen;
    testSeams::earlierPairConverted = [held = seen.get_future().share()](int done, int) {
        if (done == 2) held.wait_for(std::chrono::seconds(30));
    };
    QProgressBar* header = form().progress_Proc;
    const int headerWidth = header->minimumWidth();
    QProgressBar* logBar = dynamic_cast<Log_Tab*>(window->w_Log())->logUi().progress_Proc;
    QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
    form().button_Run->click();
    EXPECT_TRUE(waitFor([&] { return header->text() == "Converting pair files: 2 of 3"; }))
        << "the header's bar shows \"" << header->text().toStdString() << "\"";
    EXPECT_TRUE(header->isVisible());
    EXPECT_LT(header->fontMetrics().horizontalAdvance(header->text()), header->contentsRect().width())
        << "the count does not fit its bar";
    EXPECT_TRUE(logBar->isVisible());
    EXPECT_EQ(logBar->text(), "2 of 3");
    // With FLUXA_GRAB_DIR set, the window as the user sees it then, in the
    // light and the dark palette (conversion_light.png, conversion_dark.png).
    if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
        for (const auto& [mode, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
            setAppGuiPalette(*window, palette);
            window->grab().save(QStringLiteral("%1/conversion_%2.png").arg(grabs, mode));
        }
    seen.set_value();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(50000));

    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_TRUE(item(1).procdata()["pairsInResultUnits"].toBool());
    // The pairs' percent again, in the header's own width (the header's bar
    // is reset as the run ends); the Log tab's bar at the step's end.
    EXPECT_EQ(header->format(), "%p%");
    EXPECT_EQ(header->minimumWidth(), headerWidth);
    EXPECT_EQ(logBar->value(), logBar->maximum());
    EXPECT_EQ(logBar->text(), "100%");
}

// A workspace saved at a pause, opened again after the same run went on to
// the end: the sums file on disk now holds every pair, the record only those
// of the pause. Run takes the step as the run's end stored it; it never adds
// the later pairs a second time.
TEST_F(InterruptedJourneyTest, AWorkspaceSavedAtAPauseAndOpenedAfterItsRunEndedNeverCountsAPairTwice) {
    constexpr int k = 2;
    const QString saved = tmp.filePath("paused");
    pausedAfterPairsAndSavedAs(k, saved);
    ASSERT_FALSE(HasFatalFailure());

    // The same run goes on to the end.
    pressRun();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const QByteArray doneMean = fileBytes(resultRoot() + ".mat");
    ASSERT_FALSE(doneMean.isEmpty());

    // The workspace of the pause opened again, and Run: the step is taken
    // as its process file stored it at the run's end, and told. The finished
    // run left the workspace unsaved: No to saving it first.
    answerNo << QStringLiteral("The current workspace is unsaved.");
    const auto openThePause = [&] {
        boxes.clear();
        openThePausedWorkspace(saved, k);
        boxes.clear();
    };
    openThePause();
    ASSERT_FALSE(HasFatalFailure());
    const QString processFile = resultRoot() + QStringLiteral(".fluxa_piv");
    pressRun();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(processFile)) << boxes[0].toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
    EXPECT_TRUE(fileBytes(resultRoot() + ".mat") == doneMean);

    // Without that file the sums alone are there: Run never counts the
    // later pairs twice.
    ASSERT_TRUE(QFile::remove(processFile));
    openThePause();
    ASSERT_FALSE(HasFatalFailure());
    pressRun();
    const QString log = item(1).procdata()["Log"].toText();
    const auto mean = readMat(resultRoot() + ".mat");
    ASSERT_TRUE(mean);
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped)
        << "done with the mean U " << meanOf((*mean)["U"]) << ", counted from " << item(1).procdata().mediaPIV().cont()
        << " sums of " << kPairs << " pairs";
    EXPECT_TRUE(
        log.contains(QStringLiteral("hold %1 pairs, more than the %2 it finalised before this run").arg(kPairs).arg(k)))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Reset the step and run it again.")) << log.toStdString();
    EXPECT_TRUE(fileBytes(resultRoot() + ".mat") == doneMean) << "the finished run's mean was made anew";
}

// ---------------------------------------------------------------- sums that do not fit

namespace {
// The sums file rewritten: `arrays` changes each of its arrays, `fields`
// its fields as text (the count kept as the file writes it).
void rewriteSums(const QString& path, const std::function<void(QJsonObject& ndarray)>& arrays,
                 const std::function<void(QByteArray& text)>& fields = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject file = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    ASSERT_TRUE(file.contains("__fields__"));
    QJsonObject sums = file["__fields__"].toObject();
    if (arrays)
        for (const QString& name : sums.keys()) {
            QJsonObject wrap = sums[name].toObject();
            if (!wrap.contains("__ndarray__")) continue;
            QJsonObject a = wrap["__ndarray__"].toObject();
            arrays(a);
            wrap["__ndarray__"] = a;
            sums[name] = wrap;
        }
    file["__fields__"] = sums;
    QByteArray text = QJsonDocument(file).toJson(QJsonDocument::Compact);
    if (fields) fields(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Only the first `rows` rows of a two-dimensional float64 array, or only its
// first element (rows 0).
void keepRows(QJsonObject& a, int rows) {
    const QJsonArray shape = a["shape"].toArray();
    const QByteArray data = QByteArray::fromBase64(a["data"].toString().toLatin1());
    if (rows == 0) {
        a["shape"] = QJsonArray{1};
        a["data"] = QString::fromLatin1(data.left(8).toBase64());
    } else if (shape.size() == 2) {
        a["shape"] = QJsonArray{rows, shape[1]};
        a["data"] = QString::fromLatin1(data.left(8 * rows * shape[1].toInt()).toBase64());
    }
}

void setCount(QByteArray& text, const QByteArray& count) {
    static const QRegularExpression cont(QStringLiteral("\"cont\":\\s*\\d+"));
    QString s = QString::fromUtf8(text);
    ASSERT_TRUE(s.contains(cont));
    s.replace(cont, QStringLiteral("\"cont\":") + QString::fromLatin1(count));
    text = s.toUtf8();
}
} // namespace

// A paused step's sums file that cannot go on from the pairs the step
// finalised (one element spread over the grid, another grid, cut, deleted, a
// count that is not the pairs'): Run refuses the step as it starts, before
// any pair, its log naming the file, and the step stays as the pause left it.
TEST_F(InterruptedJourneyTest, SumsThatCannotGoOnFromThePausedPairsAreRefusedBeforeAnyPair) {
    constexpr int k = 2;
    const QString saved = tmp.filePath("paused");
    pausedAfterPairsAndSavedAs(k, saved);
    ASSERT_FALSE(HasFatalFailure());
    const QString sums = resultRoot() + QStringLiteral("_data.fluxa_piv");
    const QByteArray stored = fileBytes(sums);
    ASSERT_FALSE(stored.isEmpty());
    const QByteArray pausedMean = fileBytes(resultRoot() + ".mat");

    const auto count = [](QByteArray value) { return [value](QByteArray& text) { setCount(text, value); }; };
    const struct {
        const char* form;
        std::function<void()> make;
    } cases[] = {
        {"arrays of one element", [&] { rewriteSums(sums, [](QJsonObject& a) { keepRows(a, 0); }); }},
        {"another grid", [&] { rewriteSums(sums, [](QJsonObject& a) { keepRows(a, 3); }); }},
        {"cut", [&] {
             QFile f(sums);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(stored.left(stored.size() / 2));
         }},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(sums)); }},
        {"count 0", [&] { rewriteSums(sums, {}, count("0")); }},
        {"count -1", [&] { rewriteSums(sums, {}, count("-1")); }},
        {"count as text", [&] { rewriteSums(sums, {}, count("\"two\"")); }},
        {"count 2^63-1", [&] { rewriteSums(sums, {}, count("9223372036854775807")); }},
    };
    answerNo << QStringLiteral("The current workspace is unsaved.");
    QList<int> processed;
    bool connected = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        QFile::remove(sums);
        {
            QFile f(sums);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(stored);
        }
        c.make();
        ASSERT_FALSE(HasFatalFailure());
        openThePausedWorkspace(saved, k);
        ASSERT_FALSE(HasFatalFailure());
        if (!connected) collectComputedPairs(processed), connected = true;
        processed.clear();
        boxes.clear();
        pressRun();
        EXPECT_TRUE(processed.isEmpty()) << "pairs computed: " << processed.size();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), k);
        const QString log = item(1).procdata()["Log"].toText();
        EXPECT_TRUE(log.contains(QStringLiteral("The sums of this step (%1)").arg(sums))) << log.toStdString();
        EXPECT_TRUE(log.contains("Reset the step and run it again.")) << log.toStdString();
        EXPECT_TRUE(fileBytes(resultRoot() + ".mat") == pausedMean) << "the mean was made anew";
    }
}

// ---------------------------------------------------------------- a crash

// The process killed during the PIV step: its output folder holds what the
// minimum step's end wrote. Restarted, a process added and the run's
// process file imported, Run computes the PIV step from its images, whatever
// states the file caught its steps in; a minimum step switched off keeps the
// code a later step's start gave it.
TEST_F(InterruptedJourneyTest, TheProcessFileLeftByACrashImportsAndRunsTheStepsNotDone) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    const QString crashed = tmp.filePath("crashed");
    bool copied = false;
    QObject::connect(&window->runQueue()->runner(), &StepRunner::indProcChanged, window.get(),
                     [&](int pos) { copied = copied || (pos == 1 && copyFolder(resultFolder(), crashed)); });
    pressRun();
    ASSERT_TRUE(copied);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const QString processFile = resultRoot() + QStringLiteral(".fluxa_piv");
    const LoadedList written = loadList(QDir(crashed).filePath(QFileInfo(processFile).fileName()));
    ASSERT_TRUE(written.list) << written.error.toStdString();
    forgetWindow();

    // The file as the run wrote it, and as a file could catch the steps:
    // running, queued, or paused before their run record was set up, the
    // minimum step on or off.
    auto at = [](Value list, std::size_t c, int code, bool freshRecord) {
        auto& step = dynamic_cast<ITEpar&>(list[0][0][c + 1].record());
        step["flagRun"] = code;
        if (freshRecord) step["procdata"] = Value(std::make_unique<dataTreePar>(ProcStep{step["Process"], step["Step"]}));
        step.procdata()["flagRun"] = code;
        for (std::size_t level = 1; level < list.size(); ++level)
            if (Value& versions = list[level][0][c]; versions.isList())
                for (Value& v : versions.list())
                    if (v.isRecord() && v.record().find("flagRun")) v.record()["flagRun"] = code;
        return list;
    };
    auto off = [](Value list, std::size_t c) {
        dynamic_cast<ITEpar&>(list[0][0][c + 1].record())["active"] = false;
        return list;
    };
    const Value pivNotSetUp = at(*written.list, 1, RunState::stopped, true);
    const struct {
        const char* name;
        Value list;
        int pivAfterImport;
        int minAfterImport, minAfterRun;
    } cases[] = {
        {"as the run wrote it", *written.list, RunState::notRun, RunState::finalized, RunState::finalized},
        {"running and queued", at(at(*written.list, 0, RunState::running, false), 1, RunState::queued, true),
         RunState::notRun, RunState::stopped, RunState::finalized},
        {"paused before its set-up", pivNotSetUp, RunState::notRun, RunState::finalized, RunState::finalized},
        {"the minimum step off and paused before its set-up, the PIV step too",
         off(at(pivNotSetUp, 0, RunState::stopped, true), 0), RunState::notRun, RunState::stopped, RunState::stopped},
    };
    // Written at the minimum step's end: that step done, the PIV step not run.
    for (int code : codesInFile(cases[0].list, 0)) EXPECT_EQ(code, RunState::finalized);
    for (int code : codesInFile(cases[0].list, 1)) EXPECT_EQ(code, RunState::notRun);

    // A step run on a run record never set up would write at an empty
    // output root, into the working folder.
    const auto workingFolderFiles = [] { return QDir::current().entryList(QDir::Files | QDir::Hidden); };
    const QStringList workingFolder = workingFolderFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(resultFolder()).removeRecursively());
        ASSERT_TRUE(copyFolder(crashed, resultFolder()));
        const QString file = tmp.filePath("imported.fluxa_piv");
        saveList(c.list, file);
        make();
        newProcess(ProcessTypes::piv);
        ASSERT_FALSE(HasFatalFailure());
        ProcessTreeCommands::openFileDialog = [file](QWidget*, const QString&, const QString&, const QString&) {
            return file;
        };
        explorer().processActionBar->button("import")->click();
        QApplication::processEvents();
        ProcessTreeCommands::openFileDialog = nullptr;
        auto imported = [this](int s) -> ITEpar& { return *itemAt(window->itemList(), ItemAddress::of(0, 0, 1, s, 0)); };
        ASSERT_TRUE(itemAt(window->itemList(), ItemAddress::of(0, 0, 1, 1, 0))) << boxes.join("\n").toStdString();
        EXPECT_EQ(imported(1)["flagRun"].toInt(), c.pivAfterImport);
        EXPECT_EQ(imported(1).procdata()["flagRun"].toInt(), c.pivAfterImport);
        EXPECT_EQ(imported(0)["flagRun"].toInt(), c.minAfterImport);

        // The process added first has no images: its step is left out.
        pressRun();
        EXPECT_EQ(workingFolderFiles(), workingFolder) << "nothing written outside the test's folder";
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].startsWith("1 process step presents critical issues!")) << boxes[0].toStdString();
        EXPECT_EQ(imported(0)["flagRun"].toInt(), c.minAfterRun);
        EXPECT_EQ(imported(1)["flagRun"].toInt(), RunState::finalized);
        const QString log = imported(1).procdata()["Log"].toText();
        EXPECT_EQ(imported(1).procdata()["numFinalized"].toInt(), kPairs);
        EXPECT_FALSE(log.contains("No output produced!")) << log.toStdString();
        const auto mean = readMat(resultRoot() + ".mat");
        ASSERT_TRUE(mean);
        EXPECT_NEAR(meanOf((*mean)["U"]), kU, 0.05);
        forgetWindow();
    }
}

// A step paused and quit, resumed in another start of the program that is
// killed once the step's process file is in place: the last workspace still
// holds the pause, the Output folder the finished step. The next start takes
// the step from its files, says so once, and Run computes nothing again.
TEST_F(InterruptedJourneyTest, AKillAfterAResumedStepIsStoredCostsNoPair) {
    // Killed as soon as the process file is in place, before anything else is written.
    if (qEnvironmentVariableIsSet(kCrashHome)) return resumeAndKillAt(testSeams::recordFileWritten);
    constexpr int k = 2;
    ASSERT_NO_FATAL_FAILURE(pausedAfterPairsAndQuit(k));

    const QString processFile = resultRoot() + QStringLiteral(".fluxa_piv");
    const QString out = runChildOnThisHome();
    const LoadedList written = loadList(processFile);
    ASSERT_TRUE(written.list) << written.error.toStdString() << out.right(3000).toStdString();
    const auto& stored = dynamic_cast<const ITEpar&>((*written.list)[0][0][2].record());
    ASSERT_EQ(stored["flagRun"].toInt(), RunState::finalized) << "the killed start stored the step";
    const QByteArray doneMean = fileBytes(resultRoot() + ".mat");
    ASSERT_FALSE(doneMean.isEmpty());

    // The next start reads the pause of the last quit and takes the stored
    // step from its files, told in one box.
    ASSERT_TRUE(startFromTheLastWorkspace());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(processFile)) << boxes[0].toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized) << item(1).procdata()["Log"].toText().toStdString();
    EXPECT_EQ(item(1)["progress"].toInt(), kPairs);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
    EXPECT_EQ(stepMark(0, 1), stepMark(0, 0)) << "the row shows the step done";
    if (const QString dir = qEnvironmentVariable("FLUXA_GRAB_DIR"); !dir.isEmpty())
        window->grab().save(dir + QStringLiteral("/store_takenStep.png"));

    // Told once: Run finds everything done and computes nothing again.
    QList<int> processed;
    collectComputedPairs(processed);
    boxes.clear();
    pressRun();
    EXPECT_EQ(boxes, QStringList{"All the processes found in the present projects have been already executed!"});
    EXPECT_EQ(processed, QList<int>()) << "no pair computed again";
    EXPECT_TRUE(fileBytes(resultRoot() + ".mat") == doneMean);
}

// A resumed step killed once its process file is in place, before its logs,
// or once its history holds the store, before its step log: the next start
// takes the stored step and writes what is missing of that store's logs,
// the step log whole and its section of the history once; Run writes
// nothing more.
TEST_F(InterruptedJourneyTest, AKillBeforeAStoresLogsHasThemWrittenAtTheNextStart) {
    const QString historySuffix = QStringLiteral("/first.log");
    if (qEnvironmentVariableIsSet(kCrashHome))
        return qgetenv(kKillAt) == "history" ? resumeAndKillAt(testSeams::logFileWritten, historySuffix)
                                             : resumeAndKillAt(testSeams::recordFileWritten);
    for (const char* at : {"process file", "history"}) {
        SCOPED_TRACE(at);
        QDir(resultFolder()).removeRecursively();
        constexpr int k = 2;
        ASSERT_NO_FATAL_FAILURE(pausedAfterPairsAndQuit(k));
        const QString history = resultRoot() + QStringLiteral(".log");
        ASSERT_TRUE(history.endsWith(historySuffix));
        const QByteArray pausedHistory = fileBytes(history);
        ASSERT_FALSE(pausedHistory.isEmpty());
        const QString out = runChildOnThisHome({}, QString::fromLatin1(at));

        ASSERT_TRUE(startFromTheLastWorkspace());
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized) << out.right(3000).toStdString();
        const QByteArray log = item(1).procdata()["Log"].toText().toUtf8();
        const QString stepLog = item(1).procdata().stepOutName() + QStringLiteral(".log");
        EXPECT_EQ(fileBytes(stepLog).toStdString(), log.toStdString());
        EXPECT_EQ(fileBytes(history).toStdString(), (pausedHistory + log).toStdString());

        boxes.clear();
        pressRun();
        EXPECT_EQ(boxes, QStringList{"All the processes found in the present projects have been already executed!"});
        EXPECT_EQ(fileBytes(history).toStdString(), (pausedHistory + log).toStdString());
        forgetWindow();
    }
}

// A kill after a store (the next step starting, the run's end, the window
// idle after the run) costs no step stored before it: the next start shows
// every stored step as the run left it, with no box, and Run computes only
// what was not stored. A kill once the first run of a step has its process
// file or its history in place, before the last workspace holds it, costs
// no pair either: the start takes the step from its files, told in one box,
// and writes what is missing of its logs, the history holding the step once.
TEST_F(InterruptedJourneyTest, AKillAfterAStoreCostsNoStoredStep) {
    if (qEnvironmentVariableIsSet(kCrashHome)) return runAndKillAt(qgetenv(kKillAt));
    const struct {
        const char* at;
        int pivFlagRun;
        bool toldTaken;
        // The note of the step's start names a copy of its results folder,
        // as a note of another window's step there would: not this step's.
        bool notedElsewhere = false;
    } cases[] = {
        {"next step", RunState::notRun, false},
        {"run end", RunState::finalized, false},
        {"idle", RunState::finalized, false},
        {"piv process file", RunState::finalized, true},
        {"piv history", RunState::finalized, true},
        {"piv process file", RunState::notRun, false, true},
    };
    const QString copied = outFolder() + QStringLiteral("copied_Fluxa");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.at) + (c.notedElsewhere ? ", noted elsewhere" : ""));
        QDir(resultFolder()).removeRecursively();
        QDir(copied).removeRecursively();
        // Set up, quit: the last workspace holds both steps never run.
        ASSERT_NO_FATAL_FAILURE(setUpAndQuit());

        const QString out = runChildOnThisHome({}, QString::fromLatin1(c.at));
        ASSERT_FALSE(out.contains("not killed at")) << out.right(3000).toStdString();
        if (c.notedElsewhere) {
            ASSERT_TRUE(copyFolder(resultFolder(), copied));
            const QString note = lastcfgname() + QStringLiteral(".started");
            QByteArray noted = fileBytes(note);
            ASSERT_TRUE(noted.contains(resultFolder().toUtf8())) << noted.toStdString();
            noted.replace(resultFolder().toUtf8(), copied.toUtf8());
            QFile f(note);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(noted) == noted.size());
        }

        ASSERT_TRUE(startFromTheLastWorkspace());
        EXPECT_EQ(boxes.size(), c.toldTaken ? 1 : 0) << boxes.join("\n").toStdString();
        if (c.toldTaken && !boxes.isEmpty())
            EXPECT_TRUE(boxes[0].contains(resultRoot() + ".fluxa_piv")) << boxes[0].toStdString();
        EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized) << "the minimum step stored before the kill";
        EXPECT_EQ(item(1)["flagRun"].toInt(), c.pivFlagRun);
        QList<int> processed;
        collectComputedPairs(processed);
        boxes.clear();
        pressRun();
        if (c.pivFlagRun == RunState::finalized) {
            EXPECT_EQ(boxes, QStringList{"All the processes found in the present projects have been already executed!"});
            EXPECT_EQ(processed, QList<int>()) << "no pair computed again";
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
            EXPECT_EQ(processed.size(), kPairs);
        }
        EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
        expectTheImagesMean();
        const QString history = QString::fromUtf8(fileBytes(resultRoot() + QStringLiteral(".log")));
        EXPECT_EQ(history.count(QStringLiteral("PIV analysis (")), 1) << history.toStdString();
        EXPECT_EQ(fileBytes(item(1).procdata().stepOutName() + QStringLiteral(".log")).toStdString(),
                  item(1).procdata()["Log"].toText().toStdString());
        forgetWindow();
    }
}

// A resumed step's store killed once its new sums are in place, before its
// process file is: the process file and the last workspace still hold the
// pause, the sums file the pairs of the killed run. The next start and Run
// go on from the pause, computing the killed run's pairs again, and end as
// the same pause resumed without a kill does, told once and with nothing of
// the killed store left.
TEST_F(InterruptedJourneyTest, AKillBetweenAResumedStepsSumsAndItsProcessFileCostsOnlyThatRunsPairs) {
    if (qEnvironmentVariableIsSet(kCrashHome)) return resumeAndKillAt(testSeams::saveListBeforeListCommit);
    constexpr int k = 2;
    ASSERT_NO_FATAL_FAILURE(pausedAfterPairsAndQuit(k));
    // The files of the pause, to start from twice.
    const QString pausedFolder = tmp.filePath(QStringLiteral("paused"));
    const QString pausedWorkspace = tmp.filePath(QStringLiteral("paused.fluxa_wksp"));
    ASSERT_TRUE(copyFolder(resultFolder(), pausedFolder));
    ASSERT_TRUE(QFile::copy(lastcfgname(), pausedWorkspace));
    const auto backToThePause = [&] {
        return QDir(resultFolder()).removeRecursively() && copyFolder(pausedFolder, resultFolder()) &&
               QFile::remove(lastcfgname()) && QFile::copy(pausedWorkspace, lastcfgname());
    };

    // The pause resumed without a kill, for reference.
    ASSERT_TRUE(startFromTheLastWorkspace());
    pressRun();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const auto referenceMean = readMat(resultRoot() + ".mat");
    ASSERT_TRUE(referenceMean);
    const QStringList referenceFiles = QDir(resultFolder()).entryList(QDir::Files | QDir::Hidden);
    window.reset();
    ASSERT_TRUE(backToThePause());

    const QString processFile = resultRoot() + QStringLiteral(".fluxa_piv");
    const QString sumsFile = resultRoot() + QStringLiteral("_data.fluxa_piv");
    const QByteArray pausedProcessFile = fileBytes(processFile);
    const QByteArray pausedSums = fileBytes(sumsFile);
    ASSERT_FALSE(pausedSums.isEmpty());
    const QString out = runChildOnThisHome();
    ASSERT_TRUE(fileBytes(processFile) == pausedProcessFile) << "killed before the process file\n"
                                                             << out.right(3000).toStdString();
    ASSERT_FALSE(fileBytes(sumsFile) == pausedSums) << "killed after the sums";

    // The next start: no later store to take, the step paused as it was.
    PrintCapture console;
    ASSERT_TRUE(startFromTheLastWorkspace());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), k);

    QList<int> processed;
    collectComputedPairs(processed);
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    const QString log = item(1).procdata()["Log"].toText();
    EXPECT_FALSE(log.contains("Reset the step")) << log.toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized) << log.toStdString();
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
    std::sort(processed.begin(), processed.end());
    QList<int> left;
    for (int i = k; i < kPairs; ++i) left << i;
    EXPECT_EQ(processed, left) << "the pairs after the pause, once";
    expectTheMeanOf(*referenceMean);
    const QString told = sumsFile + QStringLiteral(" holds a store of its step that never reached the step's process file");
    EXPECT_EQ(QString::fromStdString(console.all()).count(told), 1) << console.all();

    // Beside the files of the run resumed without a kill, at most the
    // temporary file of the killed write (QSaveFile's name.XXXXXX).
    for (const QString& name : QDir(resultFolder()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(referenceFiles.contains(name) ||
                    (name.startsWith(QFileInfo(processFile).fileName() + QLatin1Char('.')) &&
                     name.size() == QFileInfo(processFile).fileName().size() + 7))
            << name.toStdString();
}

// A signal to end (a desktop's logout) while a resumed step runs, or while
// its store's process file is being written: the program ends through the
// quit. The store is on disk (paused, or done), the last workspace saved,
// and the next start shows the step as its process file holds it, with no
// later store to take.
TEST_F(InterruptedJourneyTest, SigtermWhileAStepRunsOrStoresEndsThroughTheQuit) {
    if (qEnvironmentVariableIsSet(kCrashHome)) return resumeAndEndBySignal();
    constexpr int k = 2;
    const struct {
        const char* at;
        int flagRun;
        int finalised;
    } cases[] = {
        {"run", RunState::stopped, k},
        {"store", RunState::finalized, kPairs},
    };
    const QString processFile = resultRoot() + QStringLiteral(".fluxa_piv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        QDir(resultFolder()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(pausedAfterPairsAndQuit(k));
        const QByteArray pausedProcessFile = fileBytes(processFile);
        const QByteArray pausedWorkspace = fileBytes(lastcfgname());

        const QString out = runChildOnThisHome(QString::fromLatin1(c.at));
        const std::string said = out.right(3000).toStdString();
        EXPECT_TRUE(out.contains("Fluxa received the signal SIGTERM: saving and closing...")) << said;
        const qsizetype seen = out.indexOf(QStringLiteral("Boxes seen: ["));
        ASSERT_GE(seen, 0) << said;
        const QString seenBoxes = out.mid(seen + 13, out.indexOf(QLatin1Char(']'), seen) - seen - 13);
        for (const QString& box : seenBoxes.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            EXPECT_EQ(box, kWaitBox) << "no question on the way";
        EXPECT_FALSE(fileBytes(processFile) == pausedProcessFile) << "the store was written\n" << said;
        EXPECT_FALSE(fileBytes(lastcfgname()) == pausedWorkspace) << "the last workspace was saved\n" << said;
        const LoadedList written = loadList(processFile);
        ASSERT_TRUE(written.list) << written.error.toStdString();
        const auto& stored = dynamic_cast<const ITEpar&>((*written.list)[0][0][2].record());
        EXPECT_EQ(stored["flagRun"].toInt(), c.flagRun);
        EXPECT_EQ(stored.procdata()["numFinalized"].toInt(), c.finalised);

        // The next start: the step as stored, no box.
        ASSERT_TRUE(startFromTheLastWorkspace());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), c.flagRun);
        EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), c.finalised);
        pressRun();
        if (c.flagRun == RunState::finalized)
            EXPECT_EQ(boxes, QStringList{"All the processes found in the present projects have been already executed!"});
        else
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
        EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
        expectTheImagesMean();
        forgetWindow();
    }
}

// A signal to end while the box at the run's end is shown (a file of the
// step the disk refused): the program ends through the quit, normally, the
// last workspace written.
TEST_F(InterruptedJourneyTest, SigtermOrSighupWhileTheRunsEndBoxIsShownEndsThroughTheQuit) {
    if (qEnvironmentVariableIsSet(kCrashHome)) return endBySignalInTheRunsEndBox();
    ASSERT_NO_FATAL_FAILURE(setUpAndQuit());
    const QByteArray before = fileBytes(lastcfgname());
    for (const char* signal : {"SIGTERM", "SIGHUP"}) {
        SCOPED_TRACE(signal);
        // Each start from the same workspace, the PIV step's configuration
        // file not writable.
        QDir(resultFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(resultRoot() + QStringLiteral(".cfg")));
        QFile last(lastcfgname());
        ASSERT_TRUE(last.open(QIODevice::WriteOnly | QIODevice::Truncate) && last.write(before) == before.size());
        last.close();
        const QString out = runChildOnThisHome(QString::fromLatin1(signal));
        const std::string said = out.right(3000).toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Fluxa received the signal %1: saving and closing...")
                                     .arg(QString::fromLatin1(signal))))
            << said;
        EXPECT_TRUE(out.contains(QStringLiteral("could not write all"))) << said;
        EXPECT_TRUE(out.contains(resultRoot() + QStringLiteral(".cfg"))) << said;
        EXPECT_FALSE(fileBytes(lastcfgname()) == before) << "the last workspace was saved\n" << said;
    }
}

// A step reset as the run ends, while the Log tab still catches up with the
// run's log: nothing of the run holds the record the reset replaces, and the
// step runs again.
TEST_F(InterruptedJourneyTest, AStepResetAsTheRunEndsRunsAgain) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(shownStep()[3].toInt(), 1);
    const Value piv = item(1)["ind"];
    bool reset = false;
    QObject::connect(window->runQueue(), &RunQueue::runFinished, window.get(), [&] {
        if (reset) return;
        reset = true;
        window->reset_step(piv);
    });
    pressRun();
    ASSERT_TRUE(reset);
    QTest::qWait(4 * Log_Tab::kLogTextInterval);
    EXPECT_TRUE(window->runQueue()->dataQueue.isEmpty());
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), 0);
    runToTheImagesMean();
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
}

// ---------------------------------------------------------------- an edit taken back

TEST_F(InterruptedJourneyTest, AWrongFolderUndoneAndRestoredRunsAgain) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    showMinStep();
    typeImageFolder(QDir(tmp.path()).canonicalPath() + QStringLiteral("/nowhere/"));
    ASSERT_EQ(input().TABpar()["warningMessage"].toText(), "Invalid input path!");

    // Undo shows the version before; the step stays as last edited until
    // that version is restored, so Run refuses and shows the step as it is.
    QPushButton* undo = window->w_Input()->button_back();
    undo->click();
    QApplication::processEvents();
    EXPECT_EQ(input().TABpar()["path"].toText(), imgFolder());
    pressRun();
    EXPECT_EQ(boxes, QStringList{kNothingToRun});
    EXPECT_EQ(input().TABpar()["warningMessage"].toText(), "Invalid input path!");
    EXPECT_FALSE(form().button_restore_undo->isEnabled());

    // Undone and restored, it is the step's newest version, and the PIV
    // step after it is checked again against it.
    undo->click();
    QApplication::processEvents();
    EXPECT_EQ(input().TABpar()["path"].toText(), imgFolder());
    ASSERT_TRUE(form().button_restore_undo->isEnabled());
    form().button_restore_undo->click();
    QApplication::processEvents();
    EXPECT_EQ(input().TABpar()["path"].toText(), imgFolder());
    const TABpar& pivOutput = [&]() -> const TABpar& {
        const Value& v = *tabVersions(window->itemList(), "Output", item(1)["ind"]);
        return v[v.size() - 1].record();
    }();
    EXPECT_EQ(pivOutput["OptionDone"].toInt(), 1) << pivOutput["warningMessage"].toText().toStdString();
    runToTheImagesMean();
}

// ---------------------------------------------------------------- broken workspace files

TEST_F(InterruptedJourneyTest, ABrokenWorkspaceFileIsToldAndTheWindowKeepsItsWork) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    pressRun();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const QString good = tmp.filePath("good.fluxa_wksp");
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return good; };
    form().actionSaveas->trigger();
    const QByteArray bytes = fileBytes(good);
    ASSERT_FALSE(bytes.isEmpty());
    auto edited = [&bytes](const char* from, const char* to) {
        QByteArray b = bytes;
        return b.replace(from, to);
    };
    const struct {
        const char* name;
        QByteArray content;
        const char* why;
    } cases[] = {
        {"truncated", bytes.left(bytes.size() / 2), "Error with loading the file: "},
        {"an image", fileBytes(imgFolder() + "img0001_a.tif"), "Error with loading the file: "},
        {"a name that is a number", edited("\"name\": \"good\"", "\"name\": 5"),
         "The field \"name\" of a GFLpar record holds a number where a text is expected"},
        {"a step switch that is a text", edited("\"active\": true", "\"active\": \"yes\""),
         "holds a text where a number is expected"},
    };
    const QString askFirst = QStringLiteral("Are you sure you want to proceed with loading a previous workspace?");
    for (const auto& c : cases) {
        ASSERT_NE(c.content, bytes) << c.name;
        const QString path = tmp.filePath(QStringLiteral("broken.fluxa_wksp"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        boxes.clear();
        window->files().fileDialogs().openFile = [&](QWidget*, const QString&, const QString&, const QString&) { return path; };
        form().actionOpen->trigger();
        QApplication::processEvents();
        ASSERT_EQ(boxes.size(), 2) << c.name << ": " << boxes.join("\n").toStdString();
        EXPECT_EQ(boxes[0], askFirst);
        EXPECT_TRUE(boxes[1].contains(path) && boxes[1].contains(QString::fromUtf8(c.why)))
            << c.name << ": " << boxes[1].toStdString();
        EXPECT_TRUE(fileBytes(path) == c.content) << c.name << ": the file is left as it was";
        // The window keeps the workspace it had, saved as it was.
        EXPECT_EQ(window->GFLpar()["name"].toText(), "good") << c.name;
        EXPECT_EQ(window->GFLpar()["outName"].toText(), good) << c.name;
        EXPECT_TRUE(window->GFLpar()["FlagSaved"].toBool()) << c.name;
        ASSERT_EQ(window->itemList().list()[0].size(), 1u) << c.name;
        for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << c.name << " " << s;
        EXPECT_EQ(explorer().projectTree->topLevelItemCount(), 1) << c.name;
    }
    EXPECT_TRUE(fileBytes(good) == bytes);

    // A broken last workspace at the next start: said, kept aside as it
    // was, and the window starts empty and able to open the good one.
    window->correctClose();
    window.reset();
    const QByteArray broken = bytes.left(bytes.size() / 3);
    {
        QFile f(lastcfgname());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
    }
    QStringList atStart;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&atStart] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("seen").toBool()) return;
        box->setProperty("seen", true);
        atStart << box->text();
        box->done(0);
    });
    poll.start(5);
    make();
    ASSERT_TRUE(waitForPool());
    QApplication::processEvents();
    poll.stop();
    ASSERT_FALSE(atStart.isEmpty());
    EXPECT_TRUE(atStart.last().startsWith("Error with loading the last configuration file.")) << atStart.last().toStdString();
    EXPECT_TRUE(atStart.last().contains(lastcfgname() + ".bak")) << atStart.last().toStdString();
    EXPECT_TRUE(fileBytes(lastcfgname() + ".bak") == broken);
    EXPECT_EQ(window->itemList().list()[0].size(), 0u);
    boxes.clear();
    collecting = false;
    collectBoxes();
    collecting = true;
    window->files().fileDialogs().openFile = [&](QWidget*, const QString&, const QString&, const QString&) { return good; };
    // The empty workspace is offered a file first; it takes one.
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return tmp.filePath("empty");
    };
    form().actionOpen->trigger();
    QApplication::processEvents();
    ASSERT_EQ(window->itemList().list()[0].size(), 1u) << boxes.join("\n").toStdString();
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
}
