// Nothing is reported as done that is not on disk: a disk that fills up at
// a step's end or under a save, the last workspace at quit.

#include "JourneyFixture.h"

#include "FileSizeLimit.h"
#include "core/Accumulators.h"
#include "processing/stepRunner.h"

#include <optional>

namespace {

qint64 bytesOf(const QString& path) { return QFileInfo(path).size(); }

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Room on the output disk: more than a process or workspace file of these
// jobs, less than the minimum step's sums (two 256 x 256 images in full).
constexpr rlim_t kRoom = rlim_t(1) << 20;

class OnDiskTest : public JourneyTest {
protected:
    QString minimumSums() const { return resultRoot() + QStringLiteral("_data.fluxa_min"); }
    QString processFile() const { return resultRoot() + QStringLiteral(".fluxa_piv"); }
    StepRunner& runner() { return window->runQueue->runner(); }
};

} // namespace

// ---------------------------------------------------------------- a step's end

TEST_F(OnDiskTest, AStepWhoseSumsCannotBeWrittenIsNotDoneAndRunAgainWritesThem) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    // The disk fills up as the minimum step is stored, and is freed once it
    // has been.
    std::optional<FileSizeLimit> full;
    bool filled = false;
    const auto save = runner().saveProcessFile;
    runner().saveProcessFile = [&](const dataTreePar& data) {
        if (data.Step() == StepTypes::min && !filled) {
            filled = true;
            full.emplace(kRoom);
        }
        save(data);
    };
    QObject::connect(&runner(), &StepRunner::stepStored, window.get(), [&full](int) { full.reset(); });
    pressRun();
    ASSERT_TRUE(filled);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    // Not done: stored as a pause leaves it, and its log names the file.
    EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::stopped);
    const QString log = item(0).procdata()["Log"].toText();
    EXPECT_TRUE(log.contains(minimumSums())) << log.toStdString();
    EXPECT_FALSE(log.contains("There were no errors in the current process!")) << log.toStdString();
    // The queue went on.
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    expectTheImagesMean();

    // Run again with room: the step ends done, its sums on disk.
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

TEST_F(OnDiskTest, SaveAsWithTheOutputDiskFullNamesTheSumsAndLeavesTheWorkspaceUnsaved) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    const QString saved = tmp.filePath("job");
    window->fileDialogs.saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return saved; };
    boxes.clear();
    {
        FileSizeLimit full(kRoom);
        ASSERT_TRUE(full.active());
        form().actionSaveas->trigger();
        QApplication::processEvents();
    }
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Error while saving the file " + saved + ".fluxa_wksp!\n")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(minimumSums())) << boxes[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(saved + ".fluxa_wksp"));
    EXPECT_FALSE(window->GFLpar["FlagSaved"].toBool());
    EXPECT_EQ(window->workspaceFile(), QString());

    // With room it is saved.
    boxes.clear();
    form().actionSaveas->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(window->GFLpar["FlagSaved"].toBool());
    EXPECT_LT(bytesOf(saved + ".fluxa_wksp"), qint64(kRoom));
}

// ---------------------------------------------------------------- the last workspace at quit

TEST_F(OnDiskTest, AQuitThatCannotWriteTheLastWorkspaceSaysSoAndTheUserMayStay) {
    make();
    newProcess(ProcessTypes::piv);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(window->save_last_workspace());
    const QByteArray before = fileBytes(lastcfgname());
    ASSERT_FALSE(before.isEmpty());
    window->GFLpar["name"] = QStringLiteral("changed since");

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
    EXPECT_FALSE(window->FlagClosing);
    EXPECT_TRUE(window->FlagParPoolInit && window->pfPool);
    EXPECT_EQ(fileBytes(lastcfgname()), before);

    // Going on quits and leaves the old file as it was.
    texts = quitWith(QStringLiteral("OK"));
    ASSERT_EQ(texts.size(), 2) << texts.join("\n").toStdString();
    EXPECT_TRUE(window->FlagClosing);
    EXPECT_EQ(fileBytes(lastcfgname()), before);
}
