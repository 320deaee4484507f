// The folder loop walked as a user walks it: a process run on one folder,
// Ctrl+L onto another folder, Proceed with the codes the dialog offers, Run.
// The copy works in its own folder and the master's results stay as they
// were.

#include "JourneyFixture.h"
#include "StereoJourney.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>

namespace {

// Every file under `folder`: its name, the hash of its bytes and the time it
// was last written.
QStringList fileStates(const QString& folder) {
    QStringList states;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            states << path + QStringLiteral(" unreadable");
            continue;
        }
        states << QStringLiteral("%1 %2 %3")
                      .arg(QDir(folder).relativeFilePath(path),
                           QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()),
                           QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
    }
    states.sort();
    return states;
}

// The folder of every file a step's Output record makes: path, subfolder
// and the folders of its root.
QString outputFolderOf(const TABpar& OUT) {
    const QString stem = myStandardRoot(OUT["path"].toText() + OUT["subfold"].toText() + OUT["root"].toText());
    return stem.left(stem.lastIndexOf(QLatin1Char('/')) + 1);
}

TABpar& newestOf(gFluxa& w, const QString& tab, const Value& ind) {
    Value& versions = *tabVersions(w.itemList(), tab, ind);
    return versions[versions.size() - 1].record();
}

} // namespace

class FolderLoopJourneyTest : public JourneyTest {
protected:
    QString folderB() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/imgB/"); }
    // Folder B holds the frames of the image folder, a and b swapped: the
    // same pairs moving the other way.
    void writeSwappedFrames() {
        ASSERT_TRUE(QDir().mkpath(folderB()));
        for (const QString& name : QDir(imgFolder()).entryList({QStringLiteral("img*_?.tif")}, QDir::Files)) {
            QString swapped = name;
            swapped[swapped.size() - 5] = name[name.size() - 5] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
            ASSERT_TRUE(QFile::copy(imgFolder() + name, folderB() + swapped)) << name.toStdString();
        }
    }
    ITEpar& copyItem(int step) { return *itemAt(window->itemList(), ItemAddress::of(0, 0, 1, step, 0)); }
};

TEST_F(FolderLoopJourneyTest, ACopyForAnotherFolderWritesThereAndLeavesTheMastersResultsAlone) {
    make();
    newPivProcess();
    ASSERT_FALSE(HasFatalFailure());
    typeImageFolder(imgFolder());
    showStep(StepTypes::piv);
    choosePreset(QStringLiteral("preview"));
    ASSERT_TRUE(output().TABpar()["FlagSame_as_input"].toBool()) << "the Output tab as it starts";
    pressRun();
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const QString masterOut = imgFolder() + QStringLiteral("out_Fluxa/");
    const auto masterMean = readMat(masterOut + QStringLiteral("out.mat"));
    ASSERT_TRUE(masterMean);
    EXPECT_NEAR(meanOf((*masterMean)["U"]), kU, 0.05);
    const QStringList before = fileStates(masterOut);
    ASSERT_GT(before.size(), 2);

    writeSwappedFrames();
    ASSERT_FALSE(HasFatalFailure());
    copyForProcessLoop(0, {folderB()});
    ASSERT_EQ(explorer().processTree->topLevelItemCount(), 2);
    // A second later a rewrite of the master's files shows in their times.
    QTest::qWait(1100);
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    for (int s : {0, 1}) EXPECT_EQ(copyItem(s)["flagRun"].toInt(), RunState::finalized) << s;

    EXPECT_EQ(fileStates(masterOut), before) << "the master's results untouched";
    const auto copyMean = readMat(folderB() + QStringLiteral("out_Fluxa/out.mat"));
    ASSERT_TRUE(copyMean) << "the copy's results in its own folder";
    EXPECT_NEAR(meanOf((*copyMean)["U"]), -kU, 0.05);
    EXPECT_TRUE(QFileInfo::exists(folderB() + QStringLiteral("out_Fluxa/out_cam1_a_min.png")))
        << "the copy's background made from its own images";

    // FLUXA_JOURNEY_SHOTS=<folder> keeps a picture of the window showing the
    // copy's PIV step.
    const QByteArray shots = qgetenv("FLUXA_JOURNEY_SHOTS");
    if (shots.isEmpty()) return;
    window->resize(1600, 1000);
    clickStepRow(1, 1);
    waitFor([] { return false; }, 300);
    window->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/folder_loop_copy.png"));
}

// A master writing into an Output folder chosen by hand, copied over two
// image folders of the same own name: each copy writes its own results
// beside the master's, under a root of its own, and no run writes over
// another's files.
TEST_F(FolderLoopJourneyTest, CopiesOfAMasterWritingIntoAChosenFolderKeepTheirResultsApart) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    ASSERT_FALSE(HasFatalFailure());
    const QString results = outFolder() + QStringLiteral("out_Fluxa/");
    // Dated back, so that a rewrite shows in the times without a wait.
    const QDateTime old(QDate(2001, 1, 1), QTime(12, 0));
    for (const QString& name : QDir(results).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(results + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime))
            << name.toStdString();
    }
    const QStringList master = fileStates(results);
    ASSERT_GE(master.size(), 10) << master.join("\n").toStdString();

    // Two folders named "run": the first holds the images, the second the
    // same pairs moving the other way.
    const QString runA = QDir(tmp.path()).canonicalPath() + QStringLiteral("/A/run/");
    const QString runB = folderB() + QStringLiteral("run/");
    writeSwappedFrames();
    ASSERT_FALSE(HasFatalFailure());
    for (const QString& folder : {runA, runB}) ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : QDir(imgFolder()).entryList({QStringLiteral("img*_?.tif")}, QDir::Files)) {
        ASSERT_TRUE(QFile::copy(imgFolder() + name, runA + name));
        ASSERT_TRUE(QFile::rename(folderB() + name, runB + name));
    }
    copyForProcessLoop(0, {runA, runB});
    ASSERT_EQ(explorer().processTree->topLevelItemCount(), 3);
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    QStringList masterNow = fileStates(results);
    masterNow.removeIf([](const QString& state) { return state.startsWith(QStringLiteral("first_run")); });
    EXPECT_EQ(masterNow, master) << "the master's results untouched";
    const struct {
        int process;
        const char* root;
        double U;
    } copies[] = {{1, "first_run", kU}, {2, "first_run-2", -kU}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.root);
        for (int s : {0, 1}) {
            const ITEpar& step = *itemAt(window->itemList(), ItemAddress::of(0, 0, c.process, s, 0));
            EXPECT_EQ(step["flagRun"].toInt(), RunState::finalized) << s;
            EXPECT_EQ(outputRootOf(newestOf(*window, "Output", step["ind"])), results + c.root) << s;
        }
        const QString root = results + QString::fromLatin1(c.root);
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("_cam1_a_min.png"))) << "its own background";
        // Its mean and every pair: the displacement of its own images.
        QStringList files{root + QStringLiteral(".mat")};
        for (int n = 1; n <= kPairs; ++n) files << root + QStringLiteral("_%1.mat").arg(n);
        for (const QString& file : files) {
            const auto field = readMat(file);
            ASSERT_TRUE(field) << file.toStdString();
            EXPECT_NEAR(meanOf((*field)["U"]), c.U, 0.05) << file.toStdString();
        }
    }
}

// A copy's root made of the master's and a long image folder's own name is
// cut to what the names of its files leave for it: the copy runs to its end
// and writes every file.
TEST_F(FolderLoopJourneyTest, ACopysRootFromALongFolderNameLeavesRoomForItsFileNames) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    ASSERT_FALSE(HasFatalFailure());
    // "first_" and this name: 231 bytes, within a file name, and beyond
    // what the process file's side file leaves (227).
    const QString longName = QString(225, QLatin1Char('n'));
    const QString folder = QDir(tmp.path()).canonicalPath() + QLatin1Char('/') + longName + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : QDir(imgFolder()).entryList({QStringLiteral("img*_?.tif")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(imgFolder() + name, folder + name));
    copyForProcessLoop(0, {folder});
    ASSERT_EQ(explorer().processTree->topLevelItemCount(), 2);
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    const QString results = outFolder() + QStringLiteral("out_Fluxa/");
    for (int s : {0, 1}) {
        SCOPED_TRACE(s);
        const ITEpar& step = copyItem(s);
        EXPECT_EQ(step["flagRun"].toInt(), RunState::finalized);
        const QString root = outputRootOf(newestOf(*window, "Output", step["ind"]));
        EXPECT_TRUE(root.startsWith(results + QStringLiteral("first_nnn"))) << root.toStdString();
        EXPECT_EQ(root.size() - results.size(), 227) << root.toStdString();
    }
}

// ---------------------------------------------------------------- stereo

using StereoLoopJourneyTest = stereojourney::StereoJourneyTest;

TEST_F(StereoLoopJourneyTest, EveryStepACopyRunsAgainReadsTheFolderItsBackgroundIsMadeFrom) {
    writeImages();
    make();
    newProcess(ProcessTypes::spiv);
    ASSERT_FALSE(HasFatalFailure());
    explorer().stepButtonBar->buttons.value(StepTypes::min)->click();
    QApplication::processEvents();
    ASSERT_TRUE(item(1)["active"].toBool());
    showStepRow(1);
    ASSERT_FALSE(HasFatalFailure());
    typeImageFolder(imgFolder());
    // The later steps took the pre-processing step's images and output.
    for (int s : {1, kDisp, kStereo}) {
        EXPECT_EQ(newestOf(*window, "Input", item(s)["ind"])["path"].toText(), imgFolder()) << s;
        EXPECT_EQ(outputFolderOf(newestOf(*window, "Output", item(s)["ind"])), imgFolder() + "out_Fluxa/") << s;
    }
    // As a run leaves them.
    for (int s = 0; s < 4; ++s) markFinished(*window, item(s));

    const QString other = folder() + QStringLiteral("imgB/");
    ASSERT_TRUE(QDir().mkpath(other));
    copyForProcessLoop(0, {other});
    ASSERT_EQ(explorer().processTree->topLevelItemCount(), 2);
    auto copy = [&](int s) -> ITEpar& { return *itemAt(window->itemList(), ItemAddress::of(0, 0, 1, s, 0)); };
    // The background is made again from the new folder, into the copy's output.
    const TABpar& minInput = newestOf(*window, "Input", copy(1)["ind"]);
    EXPECT_EQ(minInput["path"].toText(), other);
    EXPECT_EQ(copy(1)["flagRun"].toInt(), RunState::notRun);
    for (int s = 1; s < 4; ++s) {
        SCOPED_TRACE(s);
        if (copy(s)["flagRun"].toInt() != RunState::notRun) continue; // not run again
        EXPECT_EQ(newestOf(*window, "Input", copy(s)["ind"])["path"].toText(), minInput["path"].toText())
            << "reads the images of its background";
        EXPECT_EQ(outputFolderOf(newestOf(*window, "Output", copy(s)["ind"])), other + "out_Fluxa/")
            << "writes into the copy's own folder";
    }
    for (int s : {kDisp, kStereo}) {
        const Value& names = newestOf(*window, "Input", copy(s)["ind"])["imListMin"];
        ASSERT_TRUE(names.isList() && names.size() > 0) << s;
        EXPECT_TRUE(names[0][0].toText().startsWith(other + "out_Fluxa/")) << names.repr().toStdString();
    }
    // The master's own records still name its folder.
    for (int s = 1; s < 4; ++s)
        EXPECT_EQ(outputFolderOf(newestOf(*window, "Output", item(s)["ind"])), imgFolder() + "out_Fluxa/") << s;
}
