// Nothing is reported as done that is not on disk, and nothing is opened
// that the window could not use: a disk that fills up at a step's end or
// under a save, the last workspace at quit, files holding values no field
// can take, a minimum background made of one image.

#include "JourneyFixture.h"

#include "FileSizeLimit.h"
#include "SmallDisk.h"
#include "core/Accumulators.h"
#include "core/atomicWrite.h"
#include "explorer/TreeCommands.h"
#include "processing/stepRunner.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Custom_Top.h"
#include "tabs/process_min/Process_Tab_Min.h"
#include "ui_Custom_Top.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <csignal>
#include <optional>

namespace {

qint64 bytesOf(const QString& path) { return QFileInfo(path).size(); }

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Room on the output disk: more than a process or workspace file of these
// jobs, less than the minimum step's sums (two 256 x 256 images in full).
constexpr rlim_t kRoom = rlim_t(1) << 20;

class OnDiskTest : public JourneyTest {
protected:
    QString minimumSums() const { return resultRoot() + QStringLiteral("_data.fluxa_min"); }
    QString processFile() const { return resultRoot() + QStringLiteral(".fluxa_piv"); }
    StepRunner& runner() { return window->runQueue()->runner(); }
    // The disk fills up, leaving `room` bytes to each file, as the first
    // step of `stepType` is stored, and is freed once it has been.
    void fillTheDiskAsStored(int stepType, rlim_t room) {
        const auto save = runner().saveProcessFile;
        runner().saveProcessFile = [this, save, stepType, room](const dataTreePar& data) {
            if (data.Step() == stepType && !diskFilled) {
                diskFilled = true;
                diskFull.emplace(room);
            }
            return save(data);
        };
        QObject::connect(&runner(), &StepRunner::stepStored, window.get(), [this](int) { diskFull.reset(); });
    }
    std::optional<FileSizeLimit> diskFull;
    bool diskFilled = false;
};

} // namespace

// ---------------------------------------------------------------- a step's end

TEST_F(OnDiskTest, AStepWhoseSumsCannotBeWrittenIsNotDoneAndRunAgainWritesThem) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    fillTheDiskAsStored(StepTypes::min, kRoom);
    pressRun();
    ASSERT_TRUE(diskFilled);
    // The run's end says so, naming the file.
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(minimumSums())) << boxes[0].toStdString();

    // Not done: stored as a pause leaves it, and its log names the file.
    EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::stopped);
    const QString log = item(0).procdata()["Log"].toText();
    EXPECT_TRUE(log.contains(minimumSums())) << log.toStdString();
    EXPECT_FALSE(log.contains("There were no errors in the current process!")) << log.toStdString();
    // The queue went on.
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    expectTheImagesMean();

    // Run again with room: the step ends done, its sums on disk.
    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_TRUE(item(0).procdata()["Log"].toText().contains("There were no errors in the current process!"));
    const LoadedList loaded = loadList(processFile());
    ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
    EXPECT_EQ(loaded.error, "");
    const auto& stored = dynamic_cast<const ITEpar&>((*loaded.list)[0][0][1].record());
    const CompMin& sums = stored.procdata().compMin();
    ASSERT_EQ(sums.nslots(), 2);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(sums.contab(k), kPairs) << k;
    for (int k = 0; k < 2; ++k) {
        const NdArray& disk = sums.med(k);
        const NdArray& kept = item(0).procdata().compMin().med(k);
        ASSERT_EQ(disk.size(), kept.size());
        for (std::size_t j = 0; j < disk.size(); ++j) ASSERT_EQ(disk.at(j), kept.at(j)) << k << " " << j;
    }
    expectTheImagesMean();
    // The disk of the first run had room for the process file, not for the sums.
    EXPECT_LT(bytesOf(processFile()), qint64(kRoom));
    EXPECT_GT(bytesOf(minimumSums()), qint64(kRoom));
}

// The disk fills up once the PIV step's process file is in place: neither
// its logs nor its configuration file can be written. The step is not done,
// the run's end says so naming the file, and Run with room again writes
// them, the step then done.
TEST_F(OnDiskTest, AStepWhoseLogsCannotBeWrittenAfterItsProcessFileIsNotDoneAndRunAgainWritesThem) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    std::atomic<int> written = 0;
    testSeams::recordFileWritten = [this, &written](const QString& file) {
        // The second store of the process file is the PIV step's.
        if (file == processFile() && ++written == 2) diskFull.emplace(256);
    };
    QObject::connect(&runner(), &StepRunner::stepStored, window.get(), [this](int) { diskFull.reset(); });
    pressRun();
    testSeams::recordFileWritten = {};
    ASSERT_EQ(written, 2);
    // The log history is the first of them.
    const QString history = resultRoot() + ".log", stepLog = item(1).procdata().stepOutName() + ".log";
    const QString cfg = resultRoot() + ".cfg";
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(history)) << boxes[0].toStdString();
    EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    const QString log = item(1).procdata()["Log"].toText();
    EXPECT_TRUE(log.contains("The results of this step are not all on disk: the file " + history)) << log.toStdString();
    EXPECT_FALSE(log.contains("There were no errors in the current process!")) << log.toStdString();

    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const QString done = item(1).procdata()["Log"].toText();
    EXPECT_TRUE(done.contains("There were no errors in the current process!")) << done.toStdString();
    EXPECT_EQ(QString::fromUtf8(fileBytes(stepLog)), done);
    EXPECT_TRUE(QString::fromUtf8(fileBytes(history)).endsWith(done));
    EXPECT_GT(bytesOf(cfg), 0);
    expectTheImagesMean();
}

// A paused PIV step resumed while a directory stands where its
// configuration file goes: the file cannot be written. The process file on
// disk keeps the step paused, as the window does, and the log history takes
// this store once; Run with the way clear writes the file and the step is
// done.
TEST_F(OnDiskTest, AConfigurationFileThatCannotBeWrittenLeavesTheProcessFilePausedAndTheHistoryOnce) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runPausedAfterPivPairs(2);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    const QString cfg = resultRoot() + ".cfg", history = resultRoot() + ".log";
    // Each store of the step names its run once in the history.
    const QString run = item(1).procdata()["name_proc"].toText();
    ASSERT_FALSE(run.isEmpty());
    const auto storesInHistory = [&] { return QString::fromUtf8(fileBytes(history)).count(run); };
    const int paused = storesInHistory();
    ASSERT_GT(paused, 0);
    ASSERT_TRUE(QFile::remove(cfg));
    ASSERT_TRUE(QDir().mkpath(cfg));

    boxes.clear();
    pressRun();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(cfg)) << boxes[0].toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    const auto storedOnDisk = [this]() -> int {
        const LoadedList loaded = loadList(processFile());
        EXPECT_TRUE(loaded.list) << loaded.error.toStdString();
        if (!loaded.list) return RunState::notRun;
        return dynamic_cast<const ITEpar&>((*loaded.list)[0][0][2].record())["flagRun"].toInt();
    };
    EXPECT_EQ(storedOnDisk(), RunState::stopped) << "the process file says what the window says";
    EXPECT_EQ(storesInHistory(), paused + 1) << fileBytes(history).toStdString();
    EXPECT_TRUE(QString::fromUtf8(fileBytes(history)).endsWith(item(1).procdata()["Log"].toText()));
    EXPECT_TRUE(item(1).procdata()["Log"].toText().contains("the file " + cfg + " could not be written"));

    ASSERT_TRUE(QDir(cfg).removeRecursively());
    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(storedOnDisk(), RunState::finalized);
    EXPECT_GT(bytesOf(cfg), 0);
    EXPECT_EQ(storesInHistory(), paused + 2);
    expectTheImagesMean();
}

// Only the step log is refused (its name taken by a folder): the history
// takes the store's section once, and Run once the log can be written adds
// the next store's section only.
TEST_F(OnDiskTest, AStepLogThatCannotBeWrittenLeavesTheHistoryWithTheStoreOnce) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runPausedAfterPivPairs(2);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    const QString history = resultRoot() + ".log", stepLog = item(1).procdata().stepOutName() + ".log";
    const QString run = item(1).procdata()["name_proc"].toText();
    ASSERT_FALSE(run.isEmpty());
    const auto storesInHistory = [&] { return QString::fromUtf8(fileBytes(history)).count(run); };
    const int paused = storesInHistory();
    ASSERT_GT(paused, 0);
    ASSERT_TRUE(QFile::remove(stepLog));
    ASSERT_TRUE(QDir().mkpath(stepLog));

    boxes.clear();
    pressRun();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(stepLog)) << boxes[0].toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_EQ(storesInHistory(), paused + 1) << fileBytes(history).toStdString();

    ASSERT_TRUE(QDir(stepLog).removeRecursively());
    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(storesInHistory(), paused + 2);
    EXPECT_TRUE(QString::fromUtf8(fileBytes(history)).endsWith(item(1).procdata()["Log"].toText()));
}

// The PIV step's process file is held on its way to the disk: the step's
// row goes on showing it running, its process row too; it turns done once
// the file is written, and never when the write fails.
TEST_F(OnDiskTest, AStepRowTurnsDoneOnlyOnceItsFilesAreWritten) {
    const QString running = QStringLiteral("Process step currently running.");
    const struct {
        const char* name;
        bool fails;
        int code;
        const char* mark;
    } cases[] = {
        {"written", false, RunState::finalized, "Process step correctly completed! \U0001F4AA\U0001F3FB"},
        {"refused", true, RunState::stopped, "Some errors occured in this process step! See Log for more information."},
    };
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name != std::string("written")) window->reset_step(item(1)["ind"]);
        QSemaphore release;
        std::atomic<bool> held = false;
        const auto save = runner().saveProcessFile;
        runner().saveProcessFile = [&, save](const dataTreePar& data) -> StepRunner::FileWrite {
            StepRunner::FileWrite write = save(data);
            if (data.Step() != StepTypes::piv) return write;
            return [&, write, fails = c.fails] {
                held = true;
                release.acquire();
                if (fails) throw FileWriteError(processFile(), QStringLiteral("held by the test"), 0);
                write();
            };
        };
        // Never left waiting, whatever fails below.
        const auto letGo = qScopeGuard([&] {
            release.release();
            waitFor([this] { return window->FlagRun() == RunControl::idle; });
            runner().saveProcessFile = save;
        });
        if (!collecting) collectBoxes();
        boxes.clear();
        form().button_Run->click();
        ASSERT_TRUE(waitFor([&] { return held.load(); }));
        QApplication::processEvents();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::running);
        EXPECT_EQ(stepMark(0, 1), running);
        EXPECT_EQ(itemAt(window->itemList(), ItemAddress::of(0, 0, 0, -1, 0))->intOr(ITEpar::F::flagRun, 0),
                  RunState::running);
        if (!grabs.isEmpty()) explorer().grab().save(grabs + QStringLiteral("/store_%1_held.png").arg(c.name));

        release.release();
        ASSERT_TRUE(waitFor([this] { return window->FlagRun() == RunControl::idle; }));
        EXPECT_EQ(item(1)["flagRun"].toInt(), c.code);
        EXPECT_EQ(stepMark(0, 1), QString::fromUtf8(c.mark));
        EXPECT_EQ(boxes.size(), c.fails ? 1 : 0) << boxes.join("\n").toStdString();
        if (!grabs.isEmpty()) explorer().grab().save(grabs + QStringLiteral("/store_%1_after.png").arg(c.name));
    }
}

// A kill while the step log was being replaced left its temporary file
// beside it: the step's next store removes it, and only it.
TEST_F(OnDiskTest, TheTemporaryFileOfAStepLogCutOffByAKillIsRemovedAtItsNextWrite) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    const QString stepLog = item(1).procdata()["outPathRoot"].toText().isEmpty()
                                ? QString()
                                : item(1).procdata().stepOutName() + ".log";
    ASSERT_TRUE(QFileInfo::exists(stepLog)) << stepLog.toStdString();
    const QString leftover = stepLog + ".a1B2c3", fresh = stepLog + ".d4E5f6", users = stepLog + ".mine";
    for (const QString& f : {leftover, fresh, users}) writeBytes(f, "part of a log");
    // Written before this program started, as by the one killed.
    QFile old(leftover);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    old.close();

    window->reset_step(item(1)["ind"]);
    runToTheImagesMean();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(fresh)) << "a write of this program may be under way";
    EXPECT_TRUE(QFileInfo::exists(users));
}

// A kill while a store's files were being replaced left their temporary
// files beside them (the mean, the configuration file, the sums, the
// process file): the step's next store removes them.
TEST_F(OnDiskTest, TheTemporaryFilesOfAStoreCutOffByAKillAreRemovedAtItsNextStore) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    QStringList leftovers;
    for (const char* file : {".mat", ".cfg", "_data.fluxa_piv", ".fluxa_piv"}) {
        const QString leftover = resultRoot() + QString::fromLatin1(file) + QStringLiteral(".a1B2c3");
        writeBytes(leftover, "part of a file");
        // Written before this program started, as by the one killed.
        QFile old(leftover);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        leftovers << leftover;
    }
    window->reset_step(item(1)["ind"]);
    runToTheImagesMean();
    for (const QString& leftover : leftovers) EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
}

// The disk fills up during the PIV step's pairs: it has no room for any
// result file, or room for the pair files and not for the mean. The log says
// the disk is full, naming the files, as something the user mends, not as a
// fault to report; with room again the step runs to its end.
TEST_F(OnDiskTest, ADiskThatFillsDuringThePairsIsToldAsFullNamingTheFiles) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    const QString mean = resultRoot() + ".mat";
    const QString firstPair = resultRoot() + "_1.mat";
    const qint64 pairBytes = bytesOf(firstPair), meanBytes = bytesOf(mean);
    ASSERT_GT(meanBytes, pairBytes);
    const Value piv = item(1)["ind"];

    std::optional<FileSizeLimit> full;
    rlim_t room = 0;
    QObject::connect(&runner(), &StepRunner::indProcChanged, window.get(), [&](int) { full.emplace(room); });
    QObject::connect(&runner(), &StepRunner::stepStored, window.get(), [&full](int) { full.reset(); });
    const struct {
        const char* name;
        rlim_t room;
        QStringList refused;
        // The first file of the step's store refused.
        QString store;
    } cases[] = {
        {"no room for a result file", 256, {firstPair, resultRoot() + "_4.mat"}, resultRoot() + ".cfg"},
        {"room for the pair files only", rlim_t(pairBytes + meanBytes) / 2, {mean}, processFile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->reset_step(piv);
        room = c.room;
        boxes.clear();
        pressRun();
        // The run's end names the first file of the store the full disk
        // refused too (the configuration file goes before the process file,
        // which never says done without it).
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].contains(c.store)) << boxes[0].toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        const QString log = item(1).procdata()["Log"].toText();
        for (const QString& file : c.refused)
            EXPECT_TRUE(log.contains("The file " + file + " cannot be written: the disk is full")) << log.toStdString();
        EXPECT_TRUE(log.contains("CRITICAL ERROR")) << log.toStdString();
        EXPECT_FALSE(log.contains("Please send this report")) << log.toStdString();
        EXPECT_FALSE(log.contains("There were no errors in the current process!")) << log.toStdString();
    }

    room = RLIM_INFINITY;
    runToTheImagesMean();
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
}

// Pair files of the PIV step gone from the Output folder before the step's
// end (some of them, or all): the step is not done, its log and the run's
// end say how many and which, and Run computes only those pairs again,
// writing each file as a clean run writes it, their fields not summed twice:
// the mean stays the clean run's to the bit. One core, so that every run
// sums its pairs in one order.
TEST_F(OnDiskTest, PairFilesGoneBeforeTheStepsEndLeaveItNotDoneAndRunWritesExactlyThem) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    window->workerPool().setNumCores(1);
    runToTheImagesMean();
    QStringList pairs;
    for (int k = 1; k <= kPairs; ++k) pairs << resultRoot() + QStringLiteral("_%1.mat").arg(k);
    const auto bytesOfPairs = [&pairs] {
        QList<QByteArray> bytes;
        for (const QString& f : pairs) bytes << fileBytes(f);
        return bytes;
    };
    const QList<QByteArray> clean = bytesOfPairs();
    for (const QByteArray& b : clean) ASSERT_FALSE(b.isEmpty());
    const QString mean = resultRoot() + QStringLiteral(".mat");
    const QByteArray cleanMean = fileBytes(mean);
    const Value piv = item(1)["ind"];

    const struct {
        const char* name;
        QStringList lost;
    } cases[] = {
        {"two of the four", {pairs[0], pairs[2]}},
        {"every one", pairs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->reset_step(piv);
        // Gone as the last pair's result is sent, before the step's end.
        std::atomic<int> sent = 0;
        testSeams::pairResultSent = [&](int) {
            if (++sent == kPairs)
                for (const QString& f : c.lost) QFile::remove(f);
        };
        boxes.clear();
        pressRun();
        testSeams::pairResultSent = {};
        ASSERT_EQ(sent, kPairs);
        const QString missing =
            QStringLiteral("%1 of its %2 pair files: %3").arg(c.lost.size()).arg(kPairs).arg(c.lost.join(", "));
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].contains(item(1)["name"].toText() + QStringLiteral(": ") + missing + " (not on disk)"))
            << boxes[0].toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        const QString log = item(1).procdata()["Log"].toText();
        EXPECT_TRUE(log.contains("The results of this step are not all on disk: missing " + missing + ". Run the step"))
            << log.toStdString();
        EXPECT_FALSE(log.contains("There were no errors in the current process!")) << log.toStdString();
        EXPECT_TRUE(fileBytes(mean) == cleanMean);

        boxes.clear();
        pressRun();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
        EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
        EXPECT_EQ(item(1).procdata().mediaPIV().cont(), kPairs);
        EXPECT_TRUE(item(1).procdata()["Log"].toText().contains("There were no errors in the current process!"));
        EXPECT_TRUE(bytesOfPairs() == clean);
        EXPECT_TRUE(fileBytes(mean) == cleanMean);
    }
}

// A pair file of a paused PIV step deleted before Run resumes it: the
// resumed run finds it missing at its end and leaves the step not done. A
// Run on a full disk cannot write it: the pair stays in the sums and
// missing. Run with room writes it again as it was, the mean as the resumed
// run wrote it, the pair never summed twice.
TEST_F(OnDiskTest, APairFileOfAPausedStepDeletedIsFoundAtTheResumedEndAndWrittenByTheNextRun) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runPausedAfterPivPairs(2);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    ASSERT_EQ(item(1).procdata()["numFinalized"].toInt(), 2);
    const QString deleted = resultRoot() + QStringLiteral("_1.mat");
    const QByteArray written = fileBytes(deleted);
    ASSERT_FALSE(written.isEmpty());
    ASSERT_TRUE(QFile::remove(deleted));

    boxes.clear();
    pressRun();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("1 of its 4 pair files: ") + deleted)) << boxes[0].toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_FALSE(QFileInfo::exists(deleted));
    const QString meanFile = resultRoot() + QStringLiteral(".mat");
    const QByteArray mean = fileBytes(meanFile);

    {
        std::optional<FileSizeLimit> full;
        const auto fill = QObject::connect(&runner(), &StepRunner::indProcChanged, window.get(),
                                           [&full](int) { full.emplace(256); });
        const auto free = QObject::connect(&runner(), &StepRunner::stepStored, window.get(),
                                           [&full](int) { full.reset(); });
        boxes.clear();
        pressRun();
        QObject::disconnect(fill);
        QObject::disconnect(free);
    }
    EXPECT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    EXPECT_FALSE(QFileInfo::exists(deleted));
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
    EXPECT_EQ(item(1).procdata()["list_pim"][0].toInt() & (FLAG_FINALIZED[0] | FLAG_FILE_MISSING),
              FLAG_FINALIZED[0] | FLAG_FILE_MISSING);

    runToTheImagesMean();
    EXPECT_TRUE(fileBytes(deleted) == written);
    EXPECT_TRUE(fileBytes(meanFile) == mean);
    EXPECT_EQ(item(1).procdata().mediaPIV().cont(), kPairs);
}

// Only the sums file of the PIV step cannot be written: the step's error
// report and its percentage of pairs with errors agree that the pairs had
// none.
TEST_F(OnDiskTest, ASumsFileThatCannotBeWrittenIsAnErrorOfTheStepNotOfItsPairs) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    const QString sums = resultRoot() + QStringLiteral("_data.fluxa_piv");
    ASSERT_TRUE(QDir().mkpath(sums)); // a folder where the file belongs
    pressRun();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(sums)) << boxes[0].toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    const QString log = item(1).procdata()["Log"].toText();
    EXPECT_TRUE(log.contains(sums)) << log.toStdString();
    EXPECT_TRUE(log.contains("        with errors:   0.00%\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("There were errors in the current process:\n\n!!! Critical errors occured!"))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QRegularExpression("There were errors in the current process \\(0/")))
        << log.toStdString();
}

// Two processes write under one output folder and root. The second one's
// PIV step is stored on a disk that fills up: its sums and process file are
// refused and it stays incomplete, while the sums file at the root still
// holds the first process's. A workspace saved afterwards (as the quit saves
// it) keeps the second step's sums, in the results folder when it has room
// for them, else beside the workspace file, so Run writes the mean the full
// disk refused from them. Opening the workspace tells another run's sums as
// later only where they are.
struct RefusedSumsCase {
    const char* name;
    bool lockedAtTheSave;
};

class RefusedSumsTest : public OnDiskTest, public ::testing::WithParamInterface<RefusedSumsCase> {};

INSTANTIATE_TEST_SUITE_P(AtTheSave, RefusedSumsTest,
                         ::testing::Values(RefusedSumsCase{"RoomAgain", false},
                                           RefusedSumsCase{"ResultsFolderLocked", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RefusedSumsTest, AStepWhoseSumsTheDiskRefusedKeepsThemAtTheNextSaveOrIsNeverDoneWithoutThem) {
    const bool lockedAtTheSave = GetParam().lockedAtTheSave;
    const QString results = outFolder() + QStringLiteral("out_Fluxa");
    const QString pivSums = resultRoot() + QStringLiteral("_data.fluxa_piv");
    const QString mean = resultRoot() + QStringLiteral(".mat");
    const QString laterRun = QStringLiteral("A later run");
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    const QString firstRun = item(1).procdata()["name_proc"].toText();
    setUpSecondPivAtTheFirstRoot();
    ASSERT_FALSE(HasFatalFailure());

    fillTheDiskAsStored(StepTypes::piv, 4096);
    boxes.clear();
    pressRun();
    ASSERT_TRUE(diskFilled);
    ASSERT_EQ(secondItem(1)["flagRun"].toInt(), RunState::stopped);
    const QString secondRun = secondItem(1).procdata()["name_proc"].toText();

    // The workspace saved with room again, or with the results folder locked.
    const QString workspace = tmp.filePath(QStringLiteral("job"));
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return workspace;
    };
    {
        std::optional<ReadOnlyFolder> locked;
        if (lockedAtTheSave) {
            locked.emplace(results);
            ASSERT_TRUE(locked->locked()) << "this system cannot lock a folder";
        }
        form().actionSaveas->trigger();
        QApplication::processEvents();
    }
    ASSERT_TRUE(QFileInfo::exists(workspace + ".fluxa_wksp"));
    // The mean the full disk refused.
    QFile::remove(mean);

    window.reset();
    // The stores kept the last workspace: the next window opens the saved one.
    QFile::remove(lastcfgname());
    answered.clear();
    collecting = false;
    make();
    boxes.clear();
    collectBoxes();
    window->files().fileDialogs().openFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return workspace + ".fluxa_wksp";
    };
    window->files().open_workspace();
    QApplication::processEvents();
    const QString opened = boxes.join("\n");
    // What the box says of the PIV sums file (one step is told of it).
    const QString told = opened.section(QStringLiteral("The accumulator file ") + pivSums, 1, 1)
                             .section(QStringLiteral("The accumulator file "), 0, 0);
    const MediaPIV& sums = secondItem(1).procdata().mediaPIV();
    if (lockedAtTheSave) {
        // The sums the results folder refused were kept beside the saved
        // workspace: they are taken, and the folder's older file is not.
        EXPECT_FALSE(told.contains("another run (" + firstRun + ")")) << opened.toStdString();
    } else {
        // The first step is told, truly: the second run came later.
        EXPECT_TRUE(told.contains("another run (" + secondRun + ")")) << opened.toStdString();
        EXPECT_TRUE(told.contains(laterRun)) << opened.toStdString();
        EXPECT_FALSE(opened.contains("another run (" + firstRun + ")")) << opened.toStdString();
    }
    EXPECT_EQ(sums.cont(), kPairs);

    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    const QString log = secondItem(1).procdata()["Log"].toText();
    EXPECT_EQ(secondItem(1)["flagRun"].toInt(), RunState::finalized) << log.toStdString();
    expectTheImagesMean();
    EXPECT_TRUE(log.contains("There were no errors in the current process!")) << log.toStdString();
}

// A results folder that is gone, locked or full costs its step's sums file,
// never the save: File > Save as, project Save as and the quit all keep the
// user's work, the failure is told once naming the step and its folder, and
// the steps stay done.
TEST_F(OnDiskTest, AResultsFolderThatCannotBeWrittenCostsOnlyItsSumsFileNeverTheSave) {
    const QString results = outFolder() + QStringLiteral("out_Fluxa");
    const struct {
        const char* what;
        // Breaks the folder for the life of the returned object.
        std::function<std::shared_ptr<void>()> breakFolder;
    } cases[] = {
        {"deleted", [&] { EXPECT_TRUE(QDir(results).removeRecursively()); return std::shared_ptr<void>(); }},
        {"read-only",
         [&] {
             auto lock = std::make_shared<ReadOnlyFolder>(results);
             EXPECT_TRUE(lock->locked()) << "this system cannot lock a folder";
             return std::shared_ptr<void>(lock);
         }},
        {"disk full",
         [&] {
             auto full = std::make_shared<FileSizeLimit>(kRoom);
             EXPECT_TRUE(full->active());
             return std::shared_ptr<void>(full);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window on the same images, without the last case's workspace.
        window.reset();
        QFile::remove(lastcfgname());
        answered.clear();
        collecting = false;
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        runToTheImagesMean();
        const QByteArray sumsBefore = fileBytes(minimumSums());
        // A save leaves a sums file that holds its step's own store as it
        // is: gone, the sums need the folder.
        for (const QString& sums : {minimumSums(), resultRoot() + QStringLiteral("_data.fluxa_piv")})
            ASSERT_TRUE(QFile::remove(sums));
        const std::shared_ptr<void> broken = c.breakFolder();

        const QString workspace = tmp.filePath("job");
        window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
            return workspace;
        };
        boxes.clear();
        form().actionSaveas->trigger();
        QApplication::processEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].startsWith("The workspace was saved, but the sums of these steps could not be written"))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("in the folder " + results + " (")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("\"" + item(0).procdata()["itemname"].toText() + "\""))
            << boxes[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(workspace + ".fluxa_wksp"));
        EXPECT_TRUE(window->GFLpar()["FlagSaved"].toBool());
        EXPECT_EQ(window->files().workspaceFile(), workspace + ".fluxa_wksp");
        for (int k : {0, 1}) EXPECT_EQ(item(k)["flagRun"].toInt(), RunState::finalized) << k;

        // Told once: the project's Save as says nothing more, and saves.
        const QString project = tmp.filePath("job_project");
        window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
            return project;
        };
        boxes.clear();
        explorer().projectActionBar->button("saveas")->click();
        QApplication::processEvents();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_TRUE(QFileInfo::exists(project + ".fluxa_proj"));
        EXPECT_TRUE(window->TREpar()["FlagSaved"].toBool());

        // And the quit keeps the workspace for the next start.
        QFile::remove(lastcfgname());
        quitAskedOnce();
        EXPECT_TRUE(QFileInfo::exists(lastcfgname()));
        // A folder that is still there keeps the sums the run wrote.
        if (QFileInfo::exists(minimumSums())) {
            EXPECT_EQ(fileBytes(minimumSums()), sumsBefore);
        }
    }
}

// The quit is the first save that meets the lost folder: told there once,
// the window stays by default, and the next quit closes it with its
// workspace kept.
TEST_F(OnDiskTest, AQuitThatCannotWriteASumsFileTellsItAndStillKeepsTheWorkspace) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    ASSERT_TRUE(QDir(outFolder() + QStringLiteral("out_Fluxa")).removeRecursively());
    boxes.clear();
    window->close();
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_EQ(boxes[0], "Are you sure you want to proceed with quitting?");
    EXPECT_TRUE(boxes[1].startsWith("The workspace was saved, but the sums")) << boxes[1].toStdString();
    // Its default keeps the window open; the next quit, told already, closes it.
    EXPECT_FALSE(window->FlagClosing());
    boxes.clear();
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(boxes, QStringList{"Are you sure you want to proceed with quitting?"});
    EXPECT_TRUE(window->FlagClosing());
    const LoadedList loaded = loadList(lastcfgname());
    ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
    const auto& stored = dynamic_cast<const ITEpar&>((*loaded.list)[2][storeLevel::processes][0][0][0][2].record());
    EXPECT_EQ(stored["flagRun"].toInt(), RunState::finalized);
}

// The results folder on a disk of its own that fills up as the PIV step is
// stored: its configuration file is refused, the run's end says so. Then a
// quit, by the window (whose box lets the user stay, and quits only when
// asked to) or by a signal to end. Once the disk has room again, the next
// start and Run write what is missing, as Run does within the session: no
// pair computed again, no step to reset.
TEST_F(OnDiskTest, AFullDiskAtAStoreThenAQuitCostsNoPairAndRunWritesWhatIsMissing) {
    const QString results = outFolder() + QStringLiteral("out_Fluxa");
    const QString cfg = resultRoot() + QStringLiteral(".cfg");
    const struct {
        const char* answer; // to the quit's box on the sums
        bool quits;         // at once
        bool signal;        // SIGTERM instead of the window's quit
    } cases[] = {{"OK", false, false}, {"Quit anyway", true, false}, {"", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal ? "signal" : c.answer);
        window.reset();
        QFile::remove(lastcfgname());
        answered.clear();
        SmallDisk disk(results, qint64(64) << 20);
        ASSERT_TRUE(disk.mounted()) << "this system cannot mount a small disk";
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        const auto save = runner().saveProcessFile;
        runner().saveProcessFile = [&disk, save](const dataTreePar& data) {
            if (data.Step() == StepTypes::piv) EXPECT_TRUE(disk.fill());
            return save(data);
        };
        std::optional<QObject> runBoxes(std::in_place);
        collectBoxes(BoxAnswer::defaultButton, &*runBoxes);
        pressRun();
        runBoxes.reset();
        collecting = false;
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].contains(cfg + " cannot be written: the disk is full")) << boxes[0].toStdString();
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        ASSERT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);

        const auto quitAnswering = [&](const QString& answer) {
            return boxesAnswered(
                [&] {
                    window->close();
                    QApplication::processEvents();
                },
                [&](const QString& text) { return text.startsWith("Are you sure") ? QStringLiteral("Yes") : answer; });
        };
        const QString quitQuestion = QStringLiteral("Are you sure you want to proceed with quitting?");
        if (c.signal) {
            window->quitOnSignal(SIGTERM);
            QApplication::processEvents();
        } else {
            QStringList texts = quitAnswering(QString::fromLatin1(c.answer));
            ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
            EXPECT_EQ(texts[0], quitQuestion);
            EXPECT_TRUE(texts[1].startsWith("The workspace was saved, but the sums")) << texts[1].toStdString();
            EXPECT_TRUE(texts[1].contains("Quit anyway")) << texts[1].toStdString();
            if (!c.quits) {
                // The window stays; the next quit, told already, closes it.
                EXPECT_FALSE(window->FlagClosing());
                EXPECT_TRUE(window->isVisible());
                texts = quitAnswering(QString());
                EXPECT_EQ(texts, QStringList{quitQuestion});
            }
        }
        ASSERT_TRUE(window->FlagClosing());
        window.reset();

        disk.free();
        boxes.clear();
        make();
        ASSERT_TRUE(waitForPool());
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kPairs);
        QList<int> processed;
        QObject::connect(&runner(), &StepRunner::itemHandled, window.get(),
                         [&processed](int, int index, int status, const Value&) {
                             if (status & FLAG_PROC[0]) processed << index;
                         });
        pressRun();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        const QString log = item(1).procdata()["Log"].toText();
        EXPECT_FALSE(log.contains("Reset the step")) << log.toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized) << log.toStdString();
        EXPECT_EQ(processed, QList<int>()) << "no pair computed again";
        EXPECT_GT(bytesOf(cfg), 0);
        expectTheImagesMean();
        window.reset();
        collecting = false;
    }
}

// ---------------------------------------------------------------- the last workspace at quit

TEST_F(OnDiskTest, AQuitThatCannotWriteTheLastWorkspaceSaysSoAndTheUserMayStay) {
    make();
    newProcess(ProcessTypes::piv);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(window->files().save_last_workspace());
    const QByteArray before = fileBytes(lastcfgname());
    ASSERT_FALSE(before.isEmpty());
    window->GFLpar()["name"] = QStringLiteral("changed since");

    // A disk without room: Cancel keeps the window, and its pool, open.
    const QString failed = "Error while saving the file " + lastcfgname() + "!\n";
    auto quitWith = [&](const QString& answer) {
        FileSizeLimit full(256);
        return boxesAnswered(
            [&] {
                window->close();
                QApplication::processEvents();
            },
            [&](const QString& text) { return text.startsWith(failed) ? answer : QStringLiteral("Yes"); });
    };
    QStringList texts = quitWith(QStringLiteral("Cancel"));
    ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
    EXPECT_EQ(texts[0], "Are you sure you want to proceed with quitting?");
    EXPECT_TRUE(texts[1].startsWith(failed)) << texts[1].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->FlagClosing());
    EXPECT_TRUE(window->workerPool().FlagParPoolInit() && window->workerPool().pfPool());
    EXPECT_EQ(fileBytes(lastcfgname()), before);

    // Going on quits and leaves the old file as it was.
    texts = quitWith(QStringLiteral("OK"));
    ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
    EXPECT_TRUE(window->FlagClosing());
    EXPECT_EQ(fileBytes(lastcfgname()), before);
}

// Escape is the answer that keeps the work: it stays, as Cancel does; Enter
// answers the box's Ok and quits without the file. Real keys on the box, the
// quit question answered with Enter (its Yes).
TEST_F(OnDiskTest, EscapeOnAFailedLastWorkspaceKeepsFluxaOpenAndEnterQuits) {
    make();
    newProcess(ProcessTypes::piv);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(window->files().save_last_workspace());
    const QByteArray before = fileBytes(lastcfgname());
    window->GFLpar()["name"] = QStringLiteral("changed since");
    const QString failed = "Error while saving the file " + lastcfgname() + "!\n";

    const struct {
        const char* name;
        Qt::Key key;
        bool quits;
    } cases[] = {{"Escape", Qt::Key_Escape, false}, {"Enter", Qt::Key_Return, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList chosen;
        FileSizeLimit full(256);
        const QStringList texts = boxesHandled(
            [&] {
                window->close();
                QApplication::processEvents();
            },
            [&](QMessageBox* box) {
                QObject::connect(box, &QMessageBox::buttonClicked,
                                 [&](QAbstractButton* b) { chosen << b->text().remove('&'); });
                const Qt::Key key = box->text().startsWith(failed) ? c.key : Qt::Key_Return;
                // Pressed once the poll has returned, as boxesAnswered clicks.
                QMetaObject::invokeMethod(box, [box, key] { QTest::keyClick(box, key); }, Qt::QueuedConnection);
            });
        full.release();
        ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
        EXPECT_EQ(texts[0], "Are you sure you want to proceed with quitting?");
        EXPECT_TRUE(texts[1].startsWith(failed)) << texts[1].toStdString();
        EXPECT_EQ(chosen, QStringList({"Yes", c.quits ? "OK" : "Cancel"}));
        EXPECT_EQ(window->FlagClosing(), c.quits);
        EXPECT_EQ(window->isVisible(), !c.quits);
        EXPECT_EQ(fileBytes(lastcfgname()), before);
    }
}

// ---------------------------------------------------------------- values no field can take

TEST_F(OnDiskTest, FilesWithValuesNoFieldCanTakeAreRefusedNamingTheField) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    collectBoxes();
    Process_Tab& tab = process();
    const QString dir = tmp.filePath("files/");
    QDir().mkpath(dir);
    auto savedTo = [](const QString& file) {
        return [file](QWidget*, const QString&, const QString&, const QString&) { return file; };
    };
    auto projects = [this] { return int(window->itemList().list()[0].size()); };
    auto processes = [this] { return int(window->itemList()[std::size_t(storeLevel::processes)][0][0].size()); };
    auto customTypes = [] { return int(CustomLibrary::readCustomListFile().size()); };
    // Final iterations beyond every limit.
    const QRegularExpression stored(QStringLiteral("\"NIterazioni\": \\d+"));
    const QString huge = QStringLiteral("\"NIterazioni\": 1e308");
    const QRegularExpression cfgLine(QStringLiteral("(?m)^\\d+(?=,\\s+Number of final iterations)"));

    const struct {
        const char* what;
        QString file;
        std::function<void(const QString&)> save;
        QRegularExpression pattern;
        QString replacement;
        std::function<void(const QString&)> open;
        std::function<int()> count;
        const char* named;
    } cases[] = {
        {"workspace Open", dir + "w.fluxa_wksp",
         [&](const QString& f) {
             window->files().fileDialogs().saveFile = savedTo(f);
             form().actionSaveas->trigger();
         },
         stored, huge,
         [&](const QString& f) {
             window->files().fileDialogs().openFile = savedTo(f);
             form().actionOpen->trigger();
         },
         projects, "\"NIterazioni\" of a PROpar record holds 1e+308"},
        {"project Open", dir + "p.fluxa_proj",
         [&](const QString& f) {
             window->files().fileDialogs().saveFile = savedTo(f);
             explorer().projectActionBar->button("saveas")->click();
         },
         stored, huge,
         [&](const QString& f) {
             window->files().fileDialogs().openFile = savedTo(f);
             explorer().projectActionBar->button("open")->click();
         },
         projects, "\"NIterazioni\" of a PROpar record holds 1e+308"},
        {"process import", dir + "q.fluxa_piv",
         [&](const QString& f) {
             // The process row clicked first, as its bar acts on it.
             ProcessTree* tree = explorer().processTree;
             tree->setCurrentItem(tree->topLevelItem(0));
             explorer().processTree_item_selection(tree);
             ProcessTreeCommands::saveFileDialog = savedTo(f);
             explorer().processActionBar->button("saveas")->click();
         },
         stored, huge,
         [&](const QString& f) {
             ProcessTreeCommands::openFileDialog = savedTo(f);
             explorer().processActionBar->button("import")->click();
         },
         processes, "\"NIterazioni\" of a PROpar record holds 1e+308"},
        {".cfg import", dir + "c.cfg",
         [&](const QString& f) {
             tab.cfgFileDialog = [f](QWidget*) { return f; };
             tab.ui().button_save_cfg->click();
         },
         cfgLine, QStringLiteral("1000000000"),
         [&](const QString& f) {
             tab.runCustomDialog = [f](QWidget* parent) {
                 Custom_Top dialog(parent);
                 dialog.importFileDialog = [f](QWidget*) { return f; };
                 dialog.ui().button_import->click();
                 dialog.done(0);
             };
             tab.ui().button_edit_custom->click();
         },
         customTypes, "The value 1000000000 of \"NIterazioni\" is out of the range 0 to 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        c.save(c.file);
        QApplication::processEvents();
        ASSERT_TRUE(QFileInfo::exists(c.file)) << boxes.join("\n").toStdString();
        QString text = QString::fromUtf8(fileBytes(c.file));
        ASSERT_TRUE(text.contains(c.pattern));
        text.replace(c.pattern, c.replacement);
        const QString bad = c.file + QStringLiteral(".bad.") + QFileInfo(c.file).suffix();
        writeBytes(bad, text.toUtf8());
        const int before = c.count();
        boxes.clear();
        c.open(bad);
        QApplication::processEvents();
        const QString all = boxes.join("\n");
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.named))) << all.toStdString();
        EXPECT_EQ(c.count(), before);
    }
    ProcessTreeCommands::saveFileDialog = nullptr;
    ProcessTreeCommands::openFileDialog = nullptr;
    // The window still holds the process it had, which still runs.
    EXPECT_EQ(projects(), 1);
    runToTheImagesMean();
}

// ---------------------------------------------------------------- a minimum of one image

TEST_F(OnDiskTest, AMinimumOfOneImagePerFrameIsWarnedBeforeRunAndInTheLogOfTheStepThatSubtractsIt) {
    const QString one = QDir(tmp.path()).canonicalPath() + QStringLiteral("/one/");
    QDir().mkpath(one);
    for (const char* f : {"img0001_a.tif", "img0001_b.tif"}) ASSERT_TRUE(QFile::copy(imgFolder() + f, one + f));
    make();
    newPivProcess();
    ASSERT_FALSE(HasFatalFailure());
    typeImageFolder(one);
    chooseOutput(outFolder(), QStringLiteral("first"));

    // Before Run: the pre-processing tab and the step's row warn; with more
    // pairs they do not.
    auto expectWarned = [this](bool warned) {
        const TABpar& minimum = window->w_Process_Min()->TABpar();
        EXPECT_EQ(minimum["OptionDone"].toInt(), warned ? -1 : 1);
        EXPECT_EQ(minimum["warningMessage"].toText().contains("single image per frame"), warned);
        auto* done = window->w_Process_Min()->findChild<QLabel*>(QStringLiteral("label_done"));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->toolTip().contains("single image per frame"), warned);
        EXPECT_EQ(item(0)["label"].toText(), warned ? "running_warn" : "running");
        EXPECT_EQ(item(0)["warningMessage"].toText().contains("single image per frame"), warned);
    };
    {
        SCOPED_TRACE("one pair");
        expectWarned(true);
    }
    typeImageFolder(imgFolder());
    {
        SCOPED_TRACE("four pairs");
        expectWarned(false);
    }
    typeImageFolder(one);
    {
        SCOPED_TRACE("one pair again");
        expectWarned(true);
    }

    showStep(StepTypes::piv);
    choosePreset(QStringLiteral("preview"));
    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    // The pairs end as the pair task gives them, and the log of the step that
    // subtracts the minimum says what it rests on.
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    // Once, in the stored log and in the Log tab showing the step.
    for (const QString& log : {item(1).procdata()["Log"].toText(), window->w_Log()->TABpar()["text"].toText()})
        EXPECT_EQ(log.count("The minimum background subtracted by this step rests on a single image per frame"), 1)
            << log.toStdString();
    const auto mean = readMat(resultRoot() + ".mat");
    ASSERT_TRUE(mean);
    EXPECT_NEAR(meanOf((*mean)["U"]), 0.0, 1e-9) << "the pair minus itself is blank";
}
