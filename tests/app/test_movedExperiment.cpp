// An experiment folder (images, a done minimum step, a PIV step paused
// half way, its workspace, project and process files beside the images)
// copied, moved or renamed, then opened where it lies now on each of the
// window's open paths: its steps work there and nothing is written into
// the place it came from.

#include "WindowCommands.h"

#include "core/dataTreePar.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace {

// Every file under `folder` by its path inside it, with its bytes.
QMap<QString, QByteArray> treeBytes(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(folder).relativeFilePath(file), f.readAll());
    }
    return out;
}

// The files of `from` copied into the new folder `to`, subfolders with them,
// as a user copies a folder to another disk.
void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
    }
}

// Each file that differs between two pictures of a folder, as a line.
QStringList changedFiles(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after) {
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) out << QStringLiteral("deleted ") + it.key();
        else if (after[it.key()] != it.value()) out << QStringLiteral("written ") + it.key();
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key())) out << QStringLiteral("made ") + it.key();
    return out;
}

// Whether the record file names `folder` or a place under it in one of its texts.
bool namesFolder(const QString& file, const QString& folder) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QRegularExpression quoted(QLatin1Char('"') + QRegularExpression::escape(folder) + QStringLiteral("(/[^\"]*)?\""));
    return quoted.match(QString::fromUtf8(f.readAll())).hasMatch();
}

const QString kMovedBox = QStringLiteral("was saved in another folder than the one it lies in now");

} // namespace

class MovedExperimentTest : public WindowCommandsTest {
protected:
    // The experiment at lab/exp: its images, the minimum step done, the PIV
    // step paused after 2 of its pairs, the results under out_Fluxa, and
    // w.fluxa_wksp, p.fluxa_proj and proc.fluxa_piv beside the images.
    void makeExperiment() {
        writeNamedPairs(experiment());
        ASSERT_FALSE(HasFatalFailure());
        window.reset();
        QFile::remove(lastcfgname());
        make();
        newPivProcess();
        ASSERT_FALSE(HasFatalFailure());
        typeImageFolder(experiment() + QLatin1Char('/'));
        chooseOutput(experiment() + QLatin1Char('/'), QStringLiteral("out"));
        showStep(StepTypes::piv);
        choosePreset(QStringLiteral("preview"));
        runPausedAfterPivPairs(2);
        ASSERT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        ASSERT_TRUE(QFileInfo::exists(experiment() + QStringLiteral("/out_Fluxa/out.fluxa_piv")));
        window->files().fileDialogs().saveFile = answer(experiment() + QStringLiteral("/w"));
        form().actionSaveas->trigger();
        window->files().fileDialogs().saveFile = answer(experiment() + QStringLiteral("/p"));
        explorer().projectActionBar->button("saveas")->click();
        ASSERT_TRUE(clickProcess(list(), 0));
        ProcessTreeCommands::saveFileDialog = answer(experiment() + QStringLiteral("/proc.fluxa_piv"));
        explorer().processActionBar->button("saveas")->click();
        QApplication::processEvents();
        for (const char* name : {"w.fluxa_wksp", "p.fluxa_proj", "proc.fluxa_piv"})
            ASSERT_TRUE(QFileInfo::exists(experiment() + QLatin1Char('/') + QLatin1String(name))) << name;
        window.reset();
        QFile::remove(lastcfgname());
    }
    QString lab() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/lab"); }
    QString experiment() const { return lab() + QStringLiteral("/exp"); }

    // A fresh window, as a new start gives it (no last workspace).
    void freshWindow() {
        window.reset();
        QFile::remove(lastcfgname());
        make();
        window->show();
        ASSERT_TRUE(waitForPool());
        window->files().fileDialogs().saveFile = answer(tmp.filePath(QStringLiteral("unused")));
    }
    // Opens `file` as the user does on `path`; the boxes shown on the way.
    QStringList openAs(const QString& path, const QString& file) {
        const int from = boxes.size();
        if (path == QLatin1String("File > Open")) {
            window->files().fileDialogs().openFile = answer(file);
            form().actionOpen->trigger();
        } else if (path == QLatin1String("project Open")) {
            window->files().fileDialogs().openFile = answer(file);
            explorer().projectActionBar->button("open")->click();
        } else {
            explorer().projectActionBar->button("new")->click();
            QApplication::processEvents();
            ProcessTreeCommands::openFileDialog = answer(file);
            explorer().processActionBar->button("import")->click();
        }
        QApplication::processEvents();
        return boxes.mid(from);
    }
    // The file `path` opens of the experiment at `exp`.
    static QString fileFor(const QString& path, const QString& exp) {
        if (path == QLatin1String("File > Open")) return exp + QStringLiteral("/w.fluxa_wksp");
        if (path == QLatin1String("project Open")) return exp + QStringLiteral("/p.fluxa_proj");
        if (path == QLatin1String("process Import")) return exp + QStringLiteral("/proc.fluxa_piv");
        return exp + QStringLiteral("/out_Fluxa/out.fluxa_piv");
    }
    // The last version of tab `tab`'s record of step `step`.
    const TABpar& tabRecord(const char* tab, int step) {
        const Value& versions = *tabVersions(window->itemList(), tab, ItemAddress::of(0, 0, 0, step, 0));
        return versions[versions.size() - 1].record();
    }
    // The experiment opened from `exp` works there: the steps name its
    // folders and keep their state, Run goes on from the paused pairs into
    // its results, and a Save as writes a workspace that names none of
    // `old`'s folders.
    void expectItWorksAt(const QString& exp, const QString& old) {
        const QString folder = exp + QLatin1Char('/');
        for (int step : {0, 1}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(tabRecord("Input", step)["path"].toText(), folder);
            EXPECT_EQ(tabRecord("Output", step)["path"].toText(), folder);
            const dataTreePar& data = item(step).procdata();
            EXPECT_EQ(data["inpPath"].toText(), folder);
            EXPECT_EQ(data["outPath"].toText(), folder + QStringLiteral("out_Fluxa/"));
            EXPECT_TRUE(data["outPathRoot"].toText().startsWith(folder)) << data["outPathRoot"].toText().toStdString();
        }
        EXPECT_EQ(item(0)["flagRun"].toInt(), RunState::finalized) << "the minimum step stays done";
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::stopped) << "the PIV step stays paused";

        boxes.clear();
        pressRun();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized) << item(1)["warningMessage"].toText().toStdString();
        const auto mean = readMat(exp + QStringLiteral("/out_Fluxa/out.mat"));
        ASSERT_TRUE(mean) << "the mean in the results where the experiment lies";
        EXPECT_NEAR(meanOf((*mean)["U"]), kU, 0.05);

        const QString saved = exp + QStringLiteral("/again");
        window->files().fileDialogs().saveFile = answer(saved);
        form().actionSaveas->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(QFileInfo::exists(saved + outExt::wksp));
        EXPECT_FALSE(namesFolder(saved + outExt::wksp, old)) << "the saved workspace names the folder it came from";
        EXPECT_TRUE(namesFolder(saved + outExt::wksp, exp));
    }
};

// Copied to another disk, moved, or its parent folder renamed, and opened
// on each open path: one box names the two places, the steps work where
// the experiment lies, and the place it came from (kept by a copy) is left
// as it was.
TEST_F(MovedExperimentTest, ACopiedMovedOrRenamedExperimentWorksWhereItLiesNow) {
    makeExperiment();
    ASSERT_FALSE(HasFatalFailure());
    const QMap<QString, QByteArray> original = treeBytes(experiment());
    const char* paths[] = {"File > Open", "project Open", "process Import", "Import of out_Fluxa"};
    enum class How { copied, moved, parentRenamed };
    int k = 0;
    for (const How how : {How::copied, How::moved, How::parentRenamed})
        for (const char* path : paths) {
            const QString place = QStringLiteral("%1/case%2").arg(QDir(tmp.path()).canonicalPath()).arg(++k);
            const QString backup = place + QStringLiteral("-backup");
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(int(how)).arg(QLatin1String(path)).toStdString());
            QString exp;
            if (how == How::copied) {
                exp = place + QStringLiteral("/exp");
                copyTree(experiment(), exp);
            } else {
                copyTree(experiment(), backup); // the experiment as it was, for the next cases
                if (how == How::moved) {
                    exp = place + QStringLiteral("/exp");
                    ASSERT_TRUE(QDir().mkpath(place));
                    ASSERT_TRUE(QDir().rename(experiment(), exp));
                } else {
                    exp = place + QStringLiteral("/exp");
                    ASSERT_TRUE(QDir().rename(lab(), place));
                }
            }
            freshWindow();
            const QStringList told = openAs(QLatin1String(path), fileFor(QLatin1String(path), exp));
            const QStringList movedBoxes = told.filter(kMovedBox);
            EXPECT_EQ(movedBoxes.size(), 1) << told.join("\n").toStdString();
            EXPECT_TRUE(movedBoxes.size() == 1 && movedBoxes[0].contains(experiment()) && movedBoxes[0].contains(exp))
                << told.join("\n").toStdString();
            expectItWorksAt(exp, experiment());
            if (how == How::copied) {
                EXPECT_EQ(changedFiles(original, treeBytes(experiment())), QStringList())
                    << "the folder copied is left as it was";
            } else {
                EXPECT_FALSE(QFileInfo::exists(experiment())) << "nothing is written where the experiment was";
                ASSERT_TRUE(QDir().mkpath(lab()));
                ASSERT_TRUE(QDir().rename(backup, experiment()));
            }
            if (HasFatalFailure()) return;
        }
}

// A copy made at the pause, the original run on to its end afterwards: the
// copy's paused step goes on from its own sums, not from the original's
// later store.
TEST_F(MovedExperimentTest, ACopyGoesOnFromItsOwnPauseWhateverTheOriginalDidLater) {
    makeExperiment();
    ASSERT_FALSE(HasFatalFailure());
    const QString exp = QDir(tmp.path()).canonicalPath() + QStringLiteral("/copy/exp");
    copyTree(experiment(), exp);
    freshWindow();
    openAs(QStringLiteral("File > Open"), experiment() + QStringLiteral("/w.fluxa_wksp"));
    pressRun();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const QMap<QString, QByteArray> original = treeBytes(experiment());

    freshWindow();
    openAs(QStringLiteral("File > Open"), exp + QStringLiteral("/w.fluxa_wksp"));
    expectItWorksAt(exp, experiment());
    EXPECT_EQ(changedFiles(original, treeBytes(experiment())), QStringList());
}

// Reset of the copy's paused step, from its own page: the copy's sums go,
// the original's stay.
TEST_F(MovedExperimentTest, ResetInACopyDeletesTheCopysSumsOnly) {
    makeExperiment();
    ASSERT_FALSE(HasFatalFailure());
    const QString exp = QDir(tmp.path()).canonicalPath() + QStringLiteral("/copy/exp");
    copyTree(experiment(), exp);
    const QMap<QString, QByteArray> original = treeBytes(experiment());
    freshWindow();
    openAs(QStringLiteral("File > Open"), exp + QStringLiteral("/w.fluxa_wksp"));
    clickStepRow(0, 1);
    ASSERT_EQ(shownStep()[3].toInt(), 1);
    boxes.clear();
    form().button_reset_step->click();
    QApplication::processEvents();
    EXPECT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::notRun);
    EXPECT_EQ(changedFiles(original, treeBytes(experiment())), QStringList()) << "the original is left as it was";
    EXPECT_FALSE(QFileInfo::exists(exp + QStringLiteral("/out_Fluxa/out_data.fluxa_piv")));
}
