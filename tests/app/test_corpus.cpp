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

#include "calibration/FluxaTable.h"
#include "calibration/Input_Tab_Mivra.h"
#include "core/Saving_tools.h"
#include "explorer/ProcessStore.h"
#include "tabs/process/Custom_library.h"
#include "ui_Input_Tab_Mivra.h"

#include <QDirIterator>
#include <QToolButton>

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
    // A line edit given `text` and Enter, as a paste and Enter give it.
    static void enter(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->returnPressed();
        QApplication::processEvents();
    }
    // The fixture's images copied to `to`.
    void copyImages(const QString& to) {
        QDir().mkpath(to);
        for (const QString& image : QDir(imgFolder()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(imgFolder() + image, to + image));
    }
    // Process 1, a PIV process reading the images of kWrittenIn and writing
    // under root `root`, its PIV step shown with `sizes` typed as its window
    // sizes; Run paused once two of the four pairs are finalised. The
    // workspace, the project and the process saved as `name`.
    void pausedWithWindows(const QString& name, const QString& root, const QString& sizes) {
        startIn(kWrittenIn);
        did(addProcess(ProcessTypes::piv));
        ASSERT_TRUE(clickStep(0, 1));
        typeImageFolder(kWrittenIn + QStringLiteral("img/"));
        QDir().mkpath(kWrittenIn + QStringLiteral("results/"));
        chooseOutput(kWrittenIn + QStringLiteral("results/"), root);
        choosePreset(QStringLiteral("preview"));
        QLineEdit* field = process().ui().line_edit_size;
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, sizes);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(process().TABpar()["Nit"].toInt(), int(sizes.split(QLatin1Char(',')).size()));
        did(QStringLiteral("window sizes %1 typed").arg(sizes));
        // The pairs after the second wait for the pause.
        testSeams::pairTaskStart = [](int i, const testSeams::WaitForExit& waitForExit) {
            if (i >= 2) waitForExit(20);
        };
        int finalised = 0;
        const auto pauseAtTwo = QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                                                 [&](int, int, int status) {
                                                     if ((status & FLAG_FINALIZED[0]) && ++finalised == 2)
                                                         form().button_pause->click();
                                                 });
        pressRun();
        testSeams::pairTaskStart = {};
        QObject::disconnect(pauseAtTwo);
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
        did(QStringLiteral("run paused after %1 pairs").arg(finalised));
        saveWorkspace(kWrittenIn + name);
        saveProject(kWrittenIn + name);
        saveProcess(0, kWrittenIn + name + QStringLiteral("_1"));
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

// Made by hand on a build of an earlier release (see tests/corpus/README.md):
// values its window let the user store, which this version's window refuses
// as they are typed and its reader mends. Writes them into kWrittenIn.
TEST_F(CorpusTest, DISABLED_WritesTheEarlierReleasesForms) {
    QDir(kWrittenIn).removeRecursively();
    startIn(kWrittenIn);
    copyImages(kWrittenIn + QStringLiteral("img/"));
    // Folders and a root longer than a path holds, pasted into the fields
    // of the PIV step of a PIV process: its Input folder, its Output folder,
    // subfolder and root.
    const auto tooLong = [](QChar c) { return QString(4500, c); };
    pivProcessesWithTheirMinimum(1);
    ASSERT_TRUE(clickStep(0, 1));
    typeImageFolder(kWrittenIn + tooLong(QLatin1Char('i')) + QLatin1Char('/'));
    ASSERT_GT(input().TABpar()["path"].toText().size(), 4096);
    Ui_OutputTab& out = output().outUi();
    if (out.radio_Same_as_input->isChecked()) out.radio_Same_as_input->click();
    enter(out.line_edit_path, kWrittenIn + tooLong(QLatin1Char('o')) + QLatin1Char('/'));
    enter(out.line_edit_root, tooLong(QLatin1Char('r')));
    if (!out.radio_Subfold->isChecked()) out.radio_Subfold->click();
    QApplication::processEvents();
    enter(out.line_edit_subfold, tooLong(QLatin1Char('s')));
    for (const char* field : {"path", "root", "subfold"})
        ASSERT_GT(output().TABpar()[QLatin1String(field)].toText().size(), 4096) << field;
    did(QStringLiteral("Input folder, Output folder, subfolder and root of 4500 characters in process 1"));
    saveWorkspace(kWrittenIn + QStringLiteral("long_paths"));
    saveProject(kWrittenIn + QStringLiteral("long_paths"));
    saveProcess(0, kWrittenIn + QStringLiteral("long_paths_1"));

    // Target planes whose z is no number or beyond the bound, typed into
    // the calibration tool's table, and a root of its own too long.
    startIn(kWrittenIn);
    did(addProcess(ProcessTypes::cal));
    ASSERT_TRUE(clickStep(0, 0));
    QToolButton* tool = window->w_Calibration()->findChild<QToolButton*>(QStringLiteral("button_Mivra"));
    ASSERT_TRUE(tool);
    if (!tool->isChecked()) tool->click();
    QApplication::processEvents();
    auto& targets = *dynamic_cast<Input_Tab_Mivra*>(window->w_Input_Mivra());
    const QStringList images{QStringLiteral("img0001_a.tif"), QStringLiteral("img0001_b.tif"),
                             QStringLiteral("img0002_a.tif"), QStringLiteral("img0002_b.tif")};
    targets.askImageFiles = [&images](const QString&) {
        QStringList files;
        for (const QString& image : images) files << kWrittenIn + QStringLiteral("img/") + image;
        return files;
    };
    targets.ui().button_import->click();
    QApplication::processEvents();
    const QStringList z{QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf"), QStringLiteral("1e308")};
    ASSERT_EQ(targets.table()->rowCount(), z.size());
    for (int row = 0; row < z.size(); ++row) targets.table()->item(row, 1)->setText(z[row]);
    QApplication::processEvents();
    for (int row = 0; row < z.size(); ++row)
        ASSERT_EQ(targets.TABpar()["plapar"][std::size_t(row)][0].str(), Value(z[row].toDouble()).str()) << row;
    did(QStringLiteral("target planes at z = %1").arg(z.join(QStringLiteral(", "))));
    enter(targets.ui().line_edit_root_out, tooLong(QLatin1Char('c')));
    ASSERT_GT(targets.TABpar()["root_out"].toText().size(), 4096);
    did(QStringLiteral("calibration root of 4500 characters"));
    saveWorkspace(kWrittenIn + QStringLiteral("planes"));
    saveProject(kWrittenIn + QStringLiteral("planes"));
    saveProcess(0, kWrittenIn + QStringLiteral("planes_1"));

    // A step paused by Run with more window rows than this version's
    // Process tab takes, saved also as a custom type; one paused with a
    // window smaller than this version's smallest.
    QStringList rows;
    for (int k = 0; k < 25; ++k) rows << QString::number(4 * (25 - k) + 28);
    pausedWithWindows(QStringLiteral("paused_rows"), QStringLiteral("rows"), rows.join(QStringLiteral(", ")));
    process().askCustomName = [](QWidget*) { return std::pair{true, QStringLiteral("rows25")}; };
    process().ui().button_save_custom->click();
    QApplication::processEvents();
    ASSERT_TRUE(QFile::copy(CustomLibrary::typeFile(QStringLiteral("rows25")),
                            kWrittenIn + QStringLiteral("rows25") + outExt::pro));
    did(QStringLiteral("custom type rows25"));
    pausedWithWindows(QStringLiteral("paused_small"), QStringLiteral("small"), QStringLiteral("64, 32, 3"));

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
    std::cout << "corpus files opened: " << opened << " (" << files.size() << " files), " << mended << " mended\n";
}

namespace {

// The box of values mended on reading (tellValuesMended).
const QString kValuesMended = QStringLiteral("holds values that an earlier version of Fluxa let the user store");

// The UTF-8 bytes of a text field of `r`.
qsizetype bytesOf(const TABpar& r, const char* field) { return r[QLatin1String(field)].toText().toUtf8().size(); }

} // namespace

// The forms the previous release's window let the user store, in files it
// wrote (tests/corpus/10af6aa), on each reader of their kind: the file opens
// with every process, each form mended and told once, in one box, naming
// its process and field; the tabs show what is left to fix; the quit's file
// opens at the next start with nothing more to tell, the mends kept.
TEST_F(CorpusTest, AnEarlierReleasesFormsAreMendedAndToldOnce) {
    answerNo << QStringLiteral("The current workspace is unsaved");
    // Process `row` as the window holds it once the file is open: checked
    // before and after the next start.
    using Check = std::function<void(int row)>;
    const Check foldersTooLong = [this](int row) {
        ASSERT_TRUE(clickStep(row, 1));
        const TABpar& in = input().TABpar();
        const TABpar& out = output().TABpar();
        for (const auto& [r, field] : {std::pair{&in, "path"}, {&out, "path"}, {&out, "root"}, {&out, "subfold"}}) {
            EXPECT_LE(bytesOf(*r, field), 4096 + 1) << field;
            EXPECT_GT(bytesOf(*r, field), 4000) << field;
        }
        EXPECT_EQ(in["OptionValidPath"].toInt(), 0) << "the Input tab marks the folder";
        EXPECT_EQ(out["OptionValidPath"].toInt(), 0) << "the Output tab marks the folder";
        EXPECT_EQ(ProcessView(window->itemList(), 0, 0).item(row, 2)["OptionDone"].toInt(), 0) << "not ready";
    };
    const Check planesEmptied = [this](int row) {
        ASSERT_TRUE(clickStep(row, 0));
        const TABpar& targets = window->w_Input_Mivra()->TABpar();
        EXPECT_EQ(targets["plapar"], Value(Value::List(4, Value(Value::List{}))));
        EXPECT_TRUE(targets["errorMessage"].toText().contains(
            QStringLiteral("Define appropriately the plane parameters for the following images")))
            << targets["errorMessage"].toText().toStdString();
        EXPECT_LE(bytesOf(targets, "root_out"), 4096);
        // With FLUXA_GRAB_DIR set, the tool's Input tab as the user sees it.
        if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
            window->w_Input_Mivra()->grab().save(grabs + QStringLiteral("/planes_emptied.png"));
    };
    // The paused PIV step, set back to not run with its windows mended:
    // its tabs take edits again.
    const auto notRunWith = [this](const std::function<void(const TABpar& process)>& windows) {
        return [this, windows](int row) {
            const ITEpar& step = ProcessView(window->itemList(), 0, 0).item(row, 2);
            EXPECT_EQ(step["flagRun"].toInt(), RunState::notRun);
            EXPECT_EQ(step.procdata()["flagRun"].toInt(), RunState::notRun);
            EXPECT_EQ(step.procdata()["nsteps"].toInt(), 0) << "a fresh run record";
            ASSERT_TRUE(clickStep(row, 1));
            EXPECT_EQ(process().TABpar()["flagRun"].toInt(), RunState::notRun);
            EXPECT_EQ(output().TABpar()["flagRun"].toInt(), RunState::notRun);
            windows(process().TABpar());
        };
    };
    const Check twentyRows = notRunWith([](const TABpar& p) { EXPECT_EQ(p["Nit"].toInt(), 20); });
    const Check noWindowUnderFour = notRunWith([](const TABpar& p) {
        EXPECT_EQ(p["Vect"][0], Value::listOf({64, 32, 4}));
        EXPECT_EQ(p["Vect"][2], Value::listOf({64, 32, 4}));
    });
    const QString reset = QStringLiteral("The step \"PIV analysis\" was paused with settings mended above: it was set "
                                         "back to not run, and Run computes it "
                                         "again from its first pair with the mended settings.");
    const QString cut = QStringLiteral("more than a path holds (4096): it was cut to 4096 bytes");
    QStringList pathLines;
    for (const char* field :
         {"path\" of a INPpar", "path\" of a OUTpar", "root\" of a OUTpar", "subfold\" of a OUTpar"})
        pathLines << QStringLiteral("Process \"PIV process 1\": The field \"%1 record holds a text of")
                         .arg(QLatin1String(field));
    QStringList planeLines;
    for (const char* z : {"nan", "inf", "-inf", "1e+308"})
        planeLines << QStringLiteral(
                          "The value %1 of \"plapar\" is out of the range -1000000 to 1000000 that the Input "
                          "tab allows: the entry holding it was emptied")
                          .arg(QLatin1String(z));
    planeLines << QStringLiteral("The field \"root_out\" of a INPpar_Mivra record holds a text of 4500 bytes, ") + cut;
    const QStringList rowsLines{
        QStringLiteral("The 25 window rows of \"Vect\" are more than the 20 that the Process tab allows"), reset};
    const QStringList smallLines{
        QStringLiteral("The value 3 of \"Vect\" is out of the range 4 to 65536 that the Process tab allows: it was "
                       "set to 4."),
        reset};
    // Each form saved as a workspace, a project and its process (one).
    const struct {
        const char* stem;
        const char* processExt;
        QStringList told;
        Check process;
    } forms[] = {
        {"long_paths", ".fluxa_piv", pathLines, foldersTooLong},
        {"planes", ".fluxa_cal", planeLines, planesEmptied},
        {"paused_rows", ".fluxa_piv", rowsLines, twentyRows},
        {"paused_small", ".fluxa_piv", smallLines, noWindowUnderFour},
    };
    const std::pair<QString, QStringList> kinds[] = {
        {QStringLiteral(".fluxa_wksp"), {QStringLiteral("File > Open"), QStringLiteral("last workspace")}},
        {QStringLiteral(".fluxa_proj"), {QStringLiteral("project Open")}},
        {QStringLiteral("_1"), {QStringLiteral("Import")}},
    };
    for (const auto& form : forms)
        for (const auto& [ending, readers] : kinds)
            for (const QString& reader : readers) {
                const QString entry =
                    QStringLiteral("10af6aa/") + QLatin1String(form.stem) + ending +
                    (reader == QLatin1String("Import") ? QString::fromLatin1(form.processExt) : QString());
                SCOPED_TRACE((entry + QStringLiteral(" / ") + reader).toStdString());
                const QString file = moved(entry);
                freshWindow(reader == QLatin1String("Import"));
                const QStringList shown = openWith(reader, file);
                EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
                const QStringList told = shown.filter(kValuesMended);
                ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
                for (const QString& line : form.told)
                    EXPECT_EQ(told[0].count(line), 1) << line.toStdString() << "\n" << told[0].toStdString();
                ASSERT_EQ(processesShown(), 1);
                form.process(0);
                ASSERT_FALSE(HasFatalFailure());
                // The quit, and the next start.
                boxes.clear();
                window->close();
                QApplication::processEvents();
                ASSERT_TRUE(window->FlagClosing()) << boxes.join("\n").toStdString();
                window.reset();
                make();
                window->show();
                ASSERT_TRUE(waitForPool());
                QApplication::processEvents();
                EXPECT_TRUE(boxes.filter(kValuesMended).isEmpty()) << "told once: " << boxes.join("\n").toStdString();
                EXPECT_TRUE(boxes.filter(QStringLiteral("rror")).isEmpty()) << boxes.join("\n").toStdString();
                ASSERT_EQ(processesShown(), 1);
                form.process(0);
                ASSERT_FALSE(HasFailure());
            }
}

// A custom type the previous release saved with more window rows than the
// Process tab takes: the first start tells it once, as its Process tab
// shows, and writes the type back mended, so that the next start has
// nothing to tell.
TEST_F(CorpusTest, AnEarlierReleasesCustomTypeIsWrittenBackMendedOnce) {
    const QString type = CustomLibrary::typeFile(QStringLiteral("rows25"));
    QDir().mkpath(QFileInfo(type).path());
    QFile::remove(type);
    ASSERT_TRUE(QFile::copy(corpusFolder() + QStringLiteral("10af6aa/rows25") + outExt::pro, type));
    QFile::setPermissions(type, QFile::ReadOwner | QFile::WriteOwner);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
        // The window reads the types as the Process tab first shows, with
        // a PIV step.
        freshWindow(true);
        boxes.clear();
        did(addProcess(ProcessTypes::piv));
        ASSERT_TRUE(clickStep(0, 1));
        const QStringList told = boxes.filter(kValuesMended);
        if (start == 0) {
            ASSERT_EQ(told.size(), 1) << boxes.join("\n").toStdString();
            EXPECT_TRUE(told[0].contains(type)) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("The 25 window rows of \"Vect\""))) << told[0].toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << boxes.join("\n").toStdString();
        }
        EXPECT_TRUE(process().custom_top_items.contains(QStringLiteral("rows25")));
        QStringList mended;
        EXPECT_EQ((*CustomLibrary::readType(type, &mended))["Nit"].toInt(), 20);
        EXPECT_TRUE(mended.isEmpty()) << "the type file holds the mended type";
    }
}

// A paused step whose window rows were mended runs again from its first pair
// at the next Run: each of the four pairs is computed with the mended rows,
// none taken from the sums the earlier release made with its own.
TEST_F(CorpusTest, APausedStepWhoseSettingsWereMendedRunsAgainFromItsFirstPair) {
    answerNo << QStringLiteral("The current workspace is unsaved");
    freshWindow(false);
    const QString file = moved(QStringLiteral("10af6aa/paused_rows.fluxa_wksp"));
    // The images the writer read, as the fixture makes them.
    copyImages(QFileInfo(file).path() + QStringLiteral("/img/"));
    const QStringList shown = openWith(QStringLiteral("File > Open"), file);
    ASSERT_EQ(shown.filter(kValuesMended).size(), 1) << shown.join("\n").toStdString();
    int computed = 0;
    const auto count = QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                                        [&computed] { ++computed; });
    boxes.clear();
    pressRun();
    QObject::disconnect(count);
    EXPECT_TRUE(boxes.filter(QStringLiteral("rror")).isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(computed, 4) << boxes.join("\n").toStdString();
    const ITEpar& step = ProcessView(window->itemList(), 0, 0).item(0, 2);
    EXPECT_EQ(step["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(step.procdata()["PRO_dict"].map().at("Nit"), Value(20));
}
