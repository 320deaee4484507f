// Files the program wrote, in this version and in earlier ones, open again
// through each reader of their kind: a workspace with File > Open and as the
// last workspace at a start, a project with the project bar's Open, a
// process with Import. The files are in tests/corpus/, one folder per
// writer (its README says which); a change of the file format that the
// reader no longer takes fails here instead of refusing a user's file.
//
// The files are made by the window itself: CorpusTest.WritesTheFiles, a test
// run on demand (see tests/corpus/README.md), drives a fresh window through
// the commands a user gives and saves what it made under kWrittenIn.

#include "WindowCommands.h"

#include "core/Saving_tools.h"
#include "explorer/ProcessStore.h"

#include <QDirIterator>

#include <iostream>

namespace {

// The folder the writer saved in: the files name it, and the test moves
// them to a folder of its own.
const QString kWrittenIn = QStringLiteral("/tmp/fluxa-corpus-root/");

QString corpusFolder() { return QStringLiteral(FLUXA_CORPUS_DIR "/"); }

// Each file of the corpus that a reader opens, as "writer/file".
QStringList corpusFiles() {
    QStringList out;
    QDirIterator it(corpusFolder(), {QStringLiteral("*.fluxa_wksp"), QStringLiteral("*.fluxa_proj"),
                                     QStringLiteral("*.fluxa_min"), QStringLiteral("*.fluxa_piv"),
                                     QStringLiteral("*.fluxa_spiv"), QStringLiteral("*.fluxa_cal")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(corpusFolder()).relativeFilePath(it.next());
        // A results folder holds the steps' sums files, read with their workspace.
        if (!file.contains(QStringLiteral("/results/"))) out << file;
    }
    out.sort();
    return out;
}

class CorpusTest : public WindowCommandsTest {
protected:
    // ------------------------------------------------------------ writing

    void saveWorkspace(const QString& stem) {
        window->files().fileDialogs().saveFile = answer(stem);
        form().actionSaveas->trigger();
        QApplication::processEvents();
    }
    void saveProject(const QString& stem) {
        window->files().fileDialogs().saveFile = answer(stem);
        explorer().projectActionBar->button("saveas")->click();
        QApplication::processEvents();
    }
    void saveProcess(int row, const QString& stem) {
        ASSERT_TRUE(clickProcess(list(), row));
        const TABpar& item = ProcessView(window->itemList(), 0, 0).item(row, 0);
        ProcessTreeCommands::saveFileDialog = answer(stem + processExt(item["Process"].toCode()));
        explorer().processActionBar->button("saveas")->click();
        QApplication::processEvents();
    }
    // `n` PIV processes, each with its pre-processing step switched on.
    void pivProcessesWithTheirMinimum(int n) {
        for (int row = 0; row < n; ++row) {
            did(addProcess(ProcessTypes::piv));
            did(toggleStep(row, 0));
        }
    }

    // `processes` PIV processes; process 1's pre-processing step linked to
    // the one of the process `choice` picks in the link menu, process 1's
    // PIV step copied from that process, then process `deleted` deleted.
    void linkCopyDelete(int processes, int choice, int deleted, const QString& name) {
        startIn(kWrittenIn);
        pivProcessesWithTheirMinimum(processes);
        did(linkOrCopy(0, 0, true, choice));
        did(linkOrCopy(0, 1, false, choice));
        did(deleteProcess(deleted));
        saveWorkspace(kWrittenIn + name);
    }

    // ------------------------------------------------------------ reading

    void freshWindow(bool withProject) {
        window.reset();
        QFile::remove(lastcfgname());
        make();
        window->show();
        ASSERT_TRUE(waitForPool());
        if (!withProject) return;
        explorer().projectActionBar->button("new")->click();
        QApplication::processEvents();
    }

    // The corpus file `file` ("writer/name") with its writer's folder, moved
    // to a folder of the test: the folder it names becomes that folder.
    QString moved(const QString& file) {
        const QString writer = file.section(QLatin1Char('/'), 0, 0);
        const QString to = tmp.filePath(QStringLiteral("corpus/")) + writer + QLatin1Char('/');
        if (!QFileInfo::exists(to)) {
            QDirIterator it(corpusFolder() + writer, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString from = it.next();
                const QString target = to + QDir(corpusFolder() + writer).relativeFilePath(from);
                QDir().mkpath(QFileInfo(target).path());
                QFile in(from);
                EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << from.toStdString();
                QByteArray bytes = in.readAll();
                if (QFileInfo(from).suffix().startsWith(QLatin1String("fluxa")))
                    bytes.replace(kWrittenIn.toUtf8(), to.toUtf8());
                QFile out(target);
                EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) << target.toStdString();
            }
        }
        return to + file.section(QLatin1Char('/'), 1);
    }
    // The boxes shown while `file` opens through the reader of its kind.
    QStringList openWith(const QString& reader, const QString& file) {
        const int from = boxes.size();
        if (reader == QLatin1String("last workspace")) {
            window.reset();
            QFile::remove(lastcfgname());
            EXPECT_TRUE(QFile::copy(file, lastcfgname()));
            make();
            window->show();
            EXPECT_TRUE(waitForPool());
        } else if (reader == QLatin1String("File > Open")) {
            window->files().fileDialogs().openFile = answer(file);
            form().actionOpen->trigger();
        } else if (reader == QLatin1String("project Open")) {
            window->files().fileDialogs().openFile = answer(file);
            explorer().projectActionBar->button("open")->click();
        } else {
            ProcessTreeCommands::openFileDialog = answer(file);
            explorer().processActionBar->button("import")->click();
        }
        QApplication::processEvents();
        return boxes.mid(from);
    }
    // The processes the file holds, as its own list says.
    static int processesIn(const QString& file) {
        const LoadedList loaded = loadList(file);
        if (!loaded.list) return -1;
        const Value& l = *loaded.list;
        if (file.endsWith(QLatin1String(".fluxa_wksp"))) {
            int n = 0;
            for (const Value& lists : l[2][std::size_t(storeLevel::processes)].list()) n += int(lists[0].size());
            return n;
        }
        if (file.endsWith(QLatin1String(".fluxa_proj"))) return int(l[1][0][0].size());
        return 1;
    }
    // Whether the file names the sums file of the corpus' run.
    static bool namesTheRunsSums(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("first_data.fluxa_piv");
    }
    // The sums read from files, over the whole list.
    static int filledSums(const Value& v) {
        if (v.isAccumulator()) return v.accumulator().isEmpty() ? 0 : 1;
        int n = 0;
        if (v.isList())
            for (const Value& e : v.list()) n += filledSums(e);
        else if (v.isRecord())
            for (const QString& name : v.record().fieldNames()) n += filledSums(v.record()[name]);
        return n;
    }
    int processesShown() {
        int n = 0;
        for (const Value& lists : window->itemList()[std::size_t(storeLevel::processes)].list())
            n += int(lists[0].size());
        return n;
    }
};

} // namespace

// Made by hand when the format changes: writes this version's files into
// kWrittenIn (see tests/corpus/README.md).
TEST_F(CorpusTest, DISABLED_WritesTheFiles) {
    QDir(kWrittenIn).removeRecursively();
    // Every kind of process; a PIV process run on the fixture's pairs, one
    // linked to it.
    startIn(kWrittenIn);
    // The fixture's images, named as a camera names them.
    QDir().mkpath(kWrittenIn + QStringLiteral("img/"));
    for (const QString& image : QDir(imgFolder()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(imgFolder() + image, kWrittenIn + QStringLiteral("img/") + image));
    pivProcessesWithTheirMinimum(1);
    ASSERT_TRUE(clickStep(0, 0));
    typeImageFolder(kWrittenIn + QStringLiteral("img/"));
    QDir().mkpath(kWrittenIn + QStringLiteral("results/"));
    chooseOutput(kWrittenIn + QStringLiteral("results/"), QStringLiteral("first"));
    ASSERT_TRUE(clickStep(0, 1));
    choosePreset(QStringLiteral("preview"));
    did(run());
    did(addProcess(ProcessTypes::piv));
    did(linkOrCopy(1, 1, true, 0));
    for (int type : {ProcessTypes::spiv, ProcessTypes::min, ProcessTypes::cal}) did(addProcess(type));
    saveWorkspace(kWrittenIn + QStringLiteral("every_kind"));
    saveProject(kWrittenIn + QStringLiteral("every_kind"));
    for (int row : {0, 2, 3, 4}) saveProcess(row, kWrittenIn + QStringLiteral("process_%1").arg(row + 1));

    // A pre-processing step linked, the PIV step after it copied from the
    // master's process (the linked step takes a newer version), the process
    // between them deleted.
    linkCopyDelete(3, 1, 1, QStringLiteral("linked_then_copied"));
    // The same, its slave deleted instead.
    linkCopyDelete(2, 0, 0, QStringLiteral("slave_deleted"));

    // Process 2 linked to 1, its PIV step unlinked again, then process 1's
    // PIV step linked to process 2's.
    startIn(kWrittenIn);
    for (int k = 0; k < 2; ++k) did(addProcess(ProcessTypes::piv));
    did(linkOrCopy(1, 1, true, 0));
    did(unlink(1, 1));
    did(linkOrCopy(0, 1, true, 0));
    saveWorkspace(kWrittenIn + QStringLiteral("linked_back"));

    boxesDuring([this] { window->close(); }, {"Yes"});
    std::cout << "wrote in " << kWrittenIn.toStdString() << ":\n  " << done.join("\n  ").toStdString() << "\n";
}

// Every file of the corpus through each reader of its kind: no error, every
// process there; links an earlier writer left in a form the window no longer
// makes are mended and told once, and the files saved again open with
// nothing to mend.
TEST_F(CorpusTest, EveryFileTheProgramWroteOpensThroughEachReader) {
    const QStringList files = corpusFiles();
    ASSERT_GE(files.size(), 7) << corpusFolder().toStdString();
    // A fresh window's empty workspace is not kept.
    answerNo << QStringLiteral("The current workspace is unsaved");
    int opened = 0, mended = 0;
    for (const QString& entry : files) {
        const QString file = moved(entry);
        const QString suffix = QFileInfo(file).suffix();
        const QStringList readers = suffix == QLatin1String("fluxa_wksp")
                                        ? QStringList{QStringLiteral("File > Open"), QStringLiteral("last workspace")}
                                    : suffix == QLatin1String("fluxa_proj") ? QStringList{QStringLiteral("project Open")}
                                                                            : QStringList{QStringLiteral("Import")};
        const int processes = processesIn(file);
        // The side and sums files it names read too (a run's sums file of an
        // earlier version carries no store time).
        const LoadedList read = loadList(file);
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        if (read.list && namesTheRunsSums(file)) {
            EXPECT_GT(filledSums(*read.list), 0);
        }
        for (const QString& reader : readers) {
            SCOPED_TRACE((entry + QStringLiteral(" / ") + reader).toStdString());
            // A window with nothing to save first; an imported process goes
            // into a project of its own.
            freshWindow(reader == QLatin1String("Import"));
            const int before = processesShown();
            const QStringList shown = openWith(reader, file);
            EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
            EXPECT_LE(shown.filter(QStringLiteral("were mended")).size(), 1) << shown.join("\n").toStdString();
            const int expected = reader == QLatin1String("File > Open") || reader == QLatin1String("last workspace")
                                     ? processes
                                     : before + processes;
            EXPECT_EQ(processesShown(), expected);
            ++opened;
            if (shown.filter(QStringLiteral("were mended")).isEmpty()) continue;
            ++mended;
            // Saved again by this window: nothing more to mend.
            const QString again = tmp.filePath(QStringLiteral("again"));
            window->files().fileDialogs().saveFile = answer(again);
            form().actionSaveas->trigger();
            QApplication::processEvents();
            const QStringList later = openWith(QStringLiteral("File > Open"), again + QStringLiteral(".fluxa_wksp"));
            EXPECT_TRUE(later.filter(QStringLiteral("were mended")).isEmpty()) << later.join("\n").toStdString();
            EXPECT_TRUE(later.filter(QStringLiteral("rror")).isEmpty()) << later.join("\n").toStdString();
        }
    }
    std::cout << "corpus files opened: " << opened << " (" << files.size() << " files), " << mended
              << " with their links mended\n";
}
