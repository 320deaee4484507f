// What a reset deletes: the sums of the step's earlier run. A workspace
// opened from a copy of its folder still names the original's output
// folders; a reset there must not delete the original's files unasked,
// and keeps them unless told otherwise.

#include "JourneyFixture.h"

#include <QDirIterator>

namespace {

const QString kAreYouSure = QStringLiteral("Are you sure you want to reset the current process step?");
const QString kExecuted = QStringLiteral("This process step has already been executed.");
const QString kDeleteElsewhere = QStringLiteral("Resetting the step would delete these files of its earlier run");

class ResetFilesTest : public JourneyTest {
protected:
    // The sums files under the output folder, with what they hold.
    QMap<QString, QByteArray> sumsOnDisk() const {
        QMap<QString, QByteArray> out;
        QDirIterator it(outFolder(), {QStringLiteral("*_data.fluxa_*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) out.insert(f.fileName(), f.readAll());
        }
        return out;
    }
    static void writeBack(const QMap<QString, QByteArray>& files) {
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << it.key().toStdString();
            f.write(it.value());
        }
    }
    // File > Open of `file`, the unsaved workspace given up.
    void openWorkspace(const QString& file) {
        window->files().fileDialogs().openFile = [file](QWidget*, const QString&, const QString&, const QString&) {
            return file;
        };
        boxesAnswered([this] { form().actionOpen->trigger(); }, [](const QString& text) {
            return text.startsWith(QStringLiteral("The current workspace is unsaved.")) ? QStringLiteral("No")
                                                                                        : QStringLiteral("Yes");
        });
        QApplication::processEvents();
        ASSERT_EQ(window->GFLpar()["outName"].toText(), file);
    }
};

} // namespace

// A paused first PIV saved with its workspace, and the workspace file copied
// into another folder. Opened there, its steps name the original's output
// folder: a reset asks whether to keep the original's sums, Yes keeping them.
// Opened where it was saved, the reset deletes its own sums unasked.
TEST_F(ResetFilesTest, AResetAsksBeforeDeletingFilesOutsideTheFoldersOfItsWorkspace) {
    // Every box below is answered by the case itself.
    collecting = true;
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runPausedAfterPivPairs(2);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    const QString original = tmp.filePath(QStringLiteral("job"));
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return original;
    };
    form().actionSaveas->trigger();
    QApplication::processEvents();
    const QMap<QString, QByteArray> sums = sumsOnDisk();
    const QString pivSums = resultRoot() + QStringLiteral("_data.fluxa_piv");
    ASSERT_TRUE(sums.contains(pivSums)) << QStringList(sums.keys()).join(", ").toStdString();
    ASSERT_EQ(sums.size(), 2) << "the minimum step's sums and the PIV step's";

    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("job") + outExt::wksp);
    ASSERT_TRUE(QFile::copy(original + outExt::wksp, copy));
    const QString copiedImages = elsewhere.filePath(QStringLiteral("img"));
    ASSERT_TRUE(QDir().mkpath(copiedImages));
    for (const QString& name : QDir(imgFolder()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(imgFolder()).filePath(name), QDir(copiedImages).filePath(name)));

    enum class How { resetButton, minFolderTyped };
    const struct {
        const char* name;
        QString file;
        How how;
        QString answer; // to the question naming the files, whether to keep them; empty: not asked
        bool deleted;
    } cases[] = {
        {"copy, kept", copy, How::resetButton, "Yes", false},
        {"copy, the minimum step's folder typed, kept", copy, How::minFolderTyped, "Yes", false},
        {"copy, deleted", copy, How::resetButton, "No", true},
        {"where it was saved", original + outExt::wksp, How::resetButton, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBack(sums);
        openWorkspace(c.file);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        const auto answer = [&c](const QString& text) {
            if (text.startsWith(kExecuted)) return QStringLiteral("Reset step!");
            if (!text.startsWith(kDeleteElsewhere)) return QStringLiteral("Yes");
            if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
                QApplication::activeModalWidget()->grab().save(grabs + QStringLiteral("/reset_files_outside.png"));
            return c.answer;
        };
        // The files the reset takes back: those of the steps it resets.
        QStringList reset{pivSums};
        const QStringList asked = boxesAnswered(
            [&] {
                if (c.how == How::resetButton) {
                    clickStepRow(0, 1);
                    form().button_reset_step->click();
                } else {
                    showMinStep();
                    typeImageFolder(copiedImages);
                }
                QApplication::processEvents();
            },
            answer);
        if (c.how == How::minFolderTyped) reset = sums.keys();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked[0].startsWith(c.how == How::resetButton ? kAreYouSure : kExecuted)) << asked[0].toStdString();
        EXPECT_EQ(asked.size(), c.answer.isEmpty() ? 1 : 2) << asked.join("\n").toStdString();
        if (!c.answer.isEmpty() && asked.size() > 1) {
            EXPECT_TRUE(asked[1].startsWith(kDeleteElsewhere)) << asked[1].toStdString();
            for (const QString& f : reset) EXPECT_TRUE(asked[1].contains(f)) << asked[1].toStdString();
        }
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::notRun);
        for (const QString& f : sums.keys())
            EXPECT_EQ(QFileInfo::exists(f), !(c.deleted && reset.contains(f))) << f.toStdString();
    }
}
