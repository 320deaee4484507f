// Hostile files through the window's own paths: File > Open, the project
// bar's Open, the process bar's Import, the custom-type import and the last
// workspace at start. Each file is one the program wrote, changed in one
// place; none may crash, stall or take the window's memory, each is refused
// with a box naming what is wrong, and the window goes on as it was.

#include "JourneyFixture.h"

#include "InlineArray.h"
#include "WrittenFiles.h"
#include "core/ImageSet.h"
#include "core/PrintCapture.h"
#include "core/ProcessRows.h"
#include "core/Process_limits.h"
#include "core/RecordSchema.h"
#include "core/VISpar.h"
#include "explorer/TreeCommands.h"
#include "gui/addwidgets_ps.h"
#include "gui/shownText.h"
#include "tabs/process/Custom_Top.h"
#include "tabs/process/Custom_library.h"
#include "tests/readText.h"
#include "tests/tabs/ProcessLimitRange.h"
#include "ui_Custom_Top.h"
#include "ui_Process_Tab.h"
#include "ui_Process_Tab_Disp.h"
#include "ui_Process_Tab_Min.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>
#include <QTextDocument>

#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>

namespace {

enum Path { workspaceOpen = 1, projectOpen = 2, processImport = 4, lastWorkspace = 8 };

// Where a file of each kind keeps the first project's processes: its items
// and its tab records.
class FileParts {
public:
    FileParts(Value& list, Path path) : list_(list), path_(path) {}
    // Item `slot` (0 the process row, k the step k - 1) of process `proc`.
    ITEpar& item(int proc, int slot) { return dynamic_cast<ITEpar&>(itemValue(proc, slot).record()); }
    Value& itemValue(int proc, int slot) {
        Value& items = path_ == processImport ? list_[0][0] : processes()[std::size_t(proc)];
        return items[std::size_t(slot)];
    }
    // The newest record of tab `tab` of the step at item slot `slot` (the
    // tab levels hold one history per step, from the first step).
    TABpar& newest(const QString& tab, int proc, int slot) { return newestValue(tab, proc, slot).record(); }
    Value& newestValue(const QString& tab, int proc, int slot) {
        const std::size_t k = std::size_t(tabWidgetNames().indexOf(tab));
        Value& history = path_ == processImport ? list_[1 + k][0]
                         : path_ == projectOpen ? list_[2 + k][0][0][std::size_t(proc)]
                                                : list_[2][2 + k][0][0][std::size_t(proc)];
        return history[std::size_t(slot - 1)].list().back();
    }
    // The item slot of the first step of type `stepType` in process `proc`.
    int slotOf(int proc, int stepType) {
        for (int slot = 1;; ++slot)
            if (item(proc, slot)["Step"] == Value(stepType)) return slot;
    }
    // The workspace record (workspace files only).
    TABpar* workspace() { return path_ == projectOpen || path_ == processImport ? nullptr : &list_[0].record(); }
    // The project record (not in process files).
    TABpar* project() {
        if (path_ == processImport) return nullptr;
        return &(path_ == projectOpen ? list_[0][0] : list_[2][0][0]).record();
    }

private:
    Value& processes() { return path_ == projectOpen ? list_[1][0][0] : list_[2][1][0][0]; }
    Value& list_;
    Path path_;
};

Value manyNumbers(std::size_t n) { return Value(Value::List(n, Value(7))); }

// The hostile cases: what is changed, on which paths, and the word the box
// must hold.
struct Hostile {
    const char* what;
    int paths;
    std::function<void(FileParts&)> edit;
    const char* named;
    bool stereoImport = false; // imports the stereo process's file rather than the first one's
    // A form our writer never makes, written in place of the text kMark
    // that `edit` set.
    QByteArray form = {};
};

const QString kMark = QStringLiteral("@@form@@");

// The Process record's windows as an inline array of `rows` rows of
// three (a file of the window holds 4).
QByteArray windowRowsArray(std::int64_t rows) {
    const std::vector<std::int64_t> v(std::size_t(rows * 3), 32);
    return inlineArray(NdArray::fromVector<std::int64_t>({rows, 3}, std::span<const std::int64_t>(v)));
}

const QByteArray kUnresolved = R"({"__file_ref__": "ref_999", "__save_id__": "none"})";

const int kStores = workspaceOpen | projectOpen | lastWorkspace;
const int kAll = kStores | processImport;
constexpr int kPivSlot = 2; // the PIV step's slot: the process row, the minimum step, the PIV step
constexpr int kMinSlot = 1;
constexpr int kStereoProcess = 2;

// The newest disparity record of the stereo process.
TABpar& disparity(FileParts& f) {
    return f.newest(QStringLiteral("Process_Disp"), kStereoProcess, f.slotOf(kStereoProcess, StepTypes::disp));
}

const std::vector<Hostile>& hostileCases() {
    static const std::vector<Hostile> cases = {
        {"a link of 1000 texts", kAll,
         [](FileParts& f) { f.item(0, kPivSlot)["link"] = Value(Value::List(1000, Value(QStringLiteral("x")))); },
         "\"link\""},
        {"stateFields 5", workspaceOpen | lastWorkspace, [](FileParts& f) { (*f.workspace())["stateFields"] = 5; },
         "\"stateFields\""},
        {"stateFields {}", workspaceOpen | lastWorkspace,
         [](FileParts& f) { (*f.workspace())["stateFields"] = ValueMap(); }, "\"stateFields\""},
        {"stateFields [5]", workspaceOpen | lastWorkspace,
         [](FileParts& f) { (*f.workspace())["stateFields"] = Value::listOf({5}); }, "\"stateFields\""},
        {"a project named by a list", kStores, [](FileParts& f) { (*f.project())["name"] = Value::listOf({1}); },
         "\"name\""},
        {"a step item in place of its run record", kAll,
         [](FileParts& f) { f.item(0, kPivSlot)["procdata"] = Value(f.item(0, kPivSlot).duplicate()); },
         "\"procdata\""},
        {"an address of a million parts", kAll, [](FileParts& f) { f.item(0, kPivSlot)["ind"] = manyNumbers(1000000); },
         "\"ind\""},
        {"an address of texts", kAll,
         [](FileParts& f) {
             f.item(0, kPivSlot)["ind"] = Value::listOf({QStringLiteral("a"), 0, 0, 0, 0});
         },
         "\"ind\""},
        {"a million dependencies", kAll,
         [](FileParts& f) {
             f.item(0, kPivSlot)["dependencies"] = Value(Value::List(1000000, f.item(1, kPivSlot)["ind"]));
         },
         "\"dependencies\""},
        {"a median threshold of -1", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["SogliaMed"] = -1.0; }, "\"SogliaMed\""},
        {"a filter half-width of a billion", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["vSemiDimCalcVel"][0] = 1000000000; },
         "\"vSemiDimCalcVel\""},
        {"a run record asking a NaN signal-to-noise ratio", kAll,
         [](FileParts& f) {
             f.item(0, kPivSlot).procdata()["PRO_dict"] = ValueMap{{QStringLiteral("SogliaSN"), std::nan("")}};
         },
         "\"SogliaSN\""},
        {"a minimum background s.t.d. threshold of -1", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process_Min"), 0, kMinSlot)["SogliaStd"] = -1.0; },
         "\"SogliaStd\""},
        {"a disparity threshold of 2", kAll, [](FileParts& f) { disparity(f)["Threshold"] = 2.0; }, "\"Threshold\"",
         true},
        {"a run record asking a NaN disparity threshold", kAll,
         [](FileParts& f) {
             f.item(kStereoProcess, f.slotOf(kStereoProcess, StepTypes::disp)).procdata()["PRO_Disp_dict"] =
                 ValueMap{{QStringLiteral("Threshold"), std::nan("")}};
         },
         "\"Threshold\"", true},
        // Every field by its kind, whatever its default: the selection of a
        // project is a whole number or null.
        {"a selected process of NaN", kStores, [](FileParts& f) { (*f.project())["process"] = std::nan(""); },
         "\"process\""},
        {"a selected process of Infinity", kStores,
         [](FileParts& f) { (*f.project())["process"] = std::numeric_limits<double>::infinity(); }, "\"process\""},
        {"a selected step of -Infinity", kStores,
         [](FileParts& f) { (*f.project())["step"] = -std::numeric_limits<double>::infinity(); }, "\"step\""},
        {"a selected project of 1e308", kStores, [](FileParts& f) { (*f.project())["project"] = 1e308; },
         "\"project\""},
        {"a selected process of 1.5", kStores, [](FileParts& f) { (*f.project())["process"] = 1.5; }, "\"process\""},
        {"a median threshold of null", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["SogliaMed"] = Value(); },
         "\"SogliaMed\""},
        {"final iterations of null", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["NIterazioni"] = Value(); },
         "\"NIterazioni\""},
        {"a run record's background level of NaN", kAll,
         [](FileParts& f) { f.item(0, kMinSlot).procdata()["SogliaNoise_Min"] = std::nan(""); }, "\"SogliaNoise_Min\""},
        {"a run record's background s.t.d. of Infinity", kAll,
         [](FileParts& f) {
             f.item(0, kMinSlot).procdata()["SogliaStd_Min"] = std::numeric_limits<double>::infinity();
         },
         "\"SogliaStd_Min\""},
        {"a step index of 1.5", kAll, [](FileParts& f) { f.item(0, kPivSlot)["ind"][3] = 1.5; }, "\"ind\""},
        {"two steps with one address", kAll,
         [](FileParts& f) { f.item(0, kPivSlot)["ind"] = f.item(0, kMinSlot)["ind"]; }, "same address"},
        {"an output folder of null", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Output"), 0, kPivSlot)["path"] = Value(); }, "\"path\""},
        // Texts longer than what they hold: a date, a warning or a variable
        // than the program writes (a longer path is mended: below).
        {"a project date of 300 bytes", kStores, [](FileParts& f) { (*f.project())["date"] = QString(300, 'd'); },
         "\"date\""},
        {"a warning of 70,000 bytes", kAll,
         [](FileParts& f) { f.item(0, kPivSlot)["warningMessage"] = QString(70000, 'w'); }, "\"warningMessage\""},
        {"a Vis variable of 300 bytes", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Vis"), 0, kPivSlot)["variable"] = QString(300, 'v'); },
         "\"variable\""},
        // Sizes by shape: each list as long as its record says, each element
        // of its kind.
        {"a million first frames", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Input"), 0, kPivSlot)["frame_1"] = manyNumbers(1000000); },
         "\"frame_1\""},
        {"a million cameras of images", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Input"), 0, kPivSlot)["imList"] = manyNumbers(1000000); },
         "\"imList\""},
        {"a pair list one pair longer than its count", kAll,
         [](FileParts& f) {
             f.newest(QStringLiteral("Input"), 0, kPivSlot)["imList"][0][1].append(QStringLiteral("x.tif"));
         },
         "\"imList\""},
        {"a number where an image name belongs", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Input"), 0, kPivSlot)["imList"][0][0][0] = 7; }, "\"imList\""},
        {"a million calibration files", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Input"), 0, kPivSlot)["calList"] = manyNumbers(1000000); },
         "\"calList\""},
        {"eleven recent folders", kAll,
         [](FileParts& f) {
             f.newest(QStringLiteral("Input"), 0, kPivSlot)["pathCompleter"] =
                 Value(Value::List(11, Value(QStringLiteral("/tmp/"))));
         },
         "\"pathCompleter\""},
        {"a project name of 100000 characters", kStores,
         [](FileParts& f) { (*f.project())["name"] = QString(100000, QLatin1Char('n')); }, "\"name\""},
        // A map's entries by the kind of its default's entries.
        {"a Vis level per variable of text", kAll,
         [](FileParts& f) {
             f.newest(QStringLiteral("Vis"), 0, kPivSlot)["vmax"].map().insert(QStringLiteral("img"), QStringLiteral("text"));
         },
         "\"vmax\""},
        {"a Vis level per variable of NaN", kAll,
         [](FileParts& f) {
             f.newest(QStringLiteral("Vis"), 0, kPivSlot)["vmin"].map().insert(QStringLiteral("img"), std::nan(""));
         },
         "\"vmin\""},
        // The other forms a value can take in a file: a record of another
        // class in a history, a reference no side file resolves, an inline
        // array, a name given twice.
        {"a TabArea history holding an import record", kAll,
         [](FileParts& f) { f.newestValue(QStringLiteral("TabArea"), 0, kPivSlot) = Value(ImportPar()); },
         "TabArea history"},
        {"an Output history holding a run record", kAll,
         [](FileParts& f) { f.newestValue(QStringLiteral("Output"), 0, kPivSlot) = Value(dataTreePar()); },
         "Output history"},
        {"a Vis history holding an OUT record", kAll,
         [](FileParts& f) { f.newestValue(QStringLiteral("Vis"), 0, kPivSlot) = Value(VISpar::OUT()); }, "Vis history"},
        {"a step that is an image set", kStores, [](FileParts& f) { f.itemValue(0, kPivSlot) = Value(ImageSet()); },
         "ImageSet record"},
        {"window rows referring to no side value", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["Vect"] = kMark; }, "\"Vect\"", false,
         kUnresolved},
        {"mandatory steps referring to no side value", kAll, [](FileParts& f) { f.item(0, 0)["mandatory"] = kMark; },
         "\"mandatory\"", false, kUnresolved},
        {"window rows as an array one row short", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["Vect"] = kMark; }, "\"Vect\"", false,
         windowRowsArray(3)},
        {"a switch as an array", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Output"), 0, kPivSlot)["FlagSave"] = kMark; }, "\"FlagSave\"",
         false, windowRowsArray(1)},
        {"iterations given twice", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Process"), 0, kPivSlot)["Nit"] = kMark; }, "\"Nit\"", false,
         "3, \"Nit\": 4"},
        {"a calibration view running NaN", kAll,
         [](FileParts& f) {
             f.newest(QStringLiteral("Vis_Mivra"), kStereoProcess, f.slotOf(kStereoProcess, StepTypes::cal))
                 ["FlagRunning"] = std::nan("");
         },
         "\"FlagRunning\"", true},
        {"sums naming no file", kAll, [](FileParts& f) { f.item(0, kPivSlot).procdata()["mediaPIV"] = kMark; },
         "\"mediaPIV\"", false, R"({"__file_ref__": 5, "varClass": "MediaPIV", "stepType": 3})"},
        // A step stands where its type belongs; an Input record holds the
        // cameras its process type makes.
        {"two step items swapped", kAll,
         [](FileParts& f) { std::swap(f.itemValue(0, kMinSlot), f.itemValue(0, kPivSlot)); },
         "its step 1 is of another step type than its process has there"},
        {"a stereo process row holding a minimum and a PIV step", kAll,
         [](FileParts& f) { f.item(0, 0)["Process"] = ProcessTypes::spiv; },
         "where its type \"Stereo-PIV process\" has \"Camera calibration\", \"Image pre-processing\", \"Disparity "
         "correction\", \"Stereoscopic PIV analysis\""},
        {"ncam 0", kAll, [](FileParts& f) { f.newest(QStringLiteral("Input"), 0, kPivSlot)["ncam"] = 0; }, "\"ncam\""},
        {"two cameras asked in a PIV process", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("Input"), 0, kPivSlot)["inp_ncam"] = 2; }, "\"inp_ncam\""},
        // A stereo Input record keeps its process type: its cameras follow it.
        {"a stereo Input record without its process type", kAll,
         [](FileParts& f) {
             f.newest(QStringLiteral("Input"), kStereoProcess, f.slotOf(kStereoProcess, StepTypes::spiv))["Process"] =
                 Value();
         },
         "\"Process\"", true},
    };
    return cases;
}

// Peak resident memory of this process so far, in MiB.
long peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

class HostileFilesTest : public JourneyTest {
protected:
    // Two PIV processes in one project, on real images; the workspace, the
    // project and the first process saved through the window.
    void SetUp() override {
        JourneyTest::SetUp();
        make();
        setUpFirstPiv();
        explorer().addProcess(ProcessTypes::piv);
        explorer().addProcess(ProcessTypes::spiv);
        QApplication::processEvents();
        ASSERT_EQ(processes(), 3);
        dir = tmp.filePath(QStringLiteral("files/"));
        QDir().mkpath(dir);
        good[workspaceOpen] = dir + QStringLiteral("w.fluxa_wksp");
        good[projectOpen] = dir + QStringLiteral("p.fluxa_proj");
        good[processImport] = dir + QStringLiteral("q.fluxa_piv");
        stereoProcess = dir + QStringLiteral("s") + processExt(ProcessTypes::spiv);
        boxesDuring([&] {
            window->files().fileDialogs().saveFile = savedTo(good.at(workspaceOpen));
            form().actionSaveas->trigger();
            window->files().fileDialogs().saveFile = savedTo(good.at(projectOpen));
            explorer().projectActionBar->button("saveas")->click();
            ProcessTree* tree = explorer().processTree;
            tree->setCurrentItem(tree->topLevelItem(0));
            explorer().processTree_item_selection(tree);
            ProcessTreeCommands::saveFileDialog = savedTo(good.at(processImport));
            explorer().processActionBar->button("saveas")->click();
            tree->setCurrentItem(tree->topLevelItem(kStereoProcess));
            explorer().processTree_item_selection(tree);
            ProcessTreeCommands::saveFileDialog = savedTo(stereoProcess);
            explorer().processActionBar->button("saveas")->click();
        });
        for (Path p : {workspaceOpen, projectOpen, processImport}) ASSERT_TRUE(QFileInfo::exists(good.at(p)));
        ASSERT_TRUE(QFileInfo::exists(stereoProcess));
    }
    void TearDown() override {
        ProcessTreeCommands::saveFileDialog = nullptr;
        ProcessTreeCommands::openFileDialog = nullptr;
        JourneyTest::TearDown();
    }
    static FileDialogs::Ask savedTo(const QString& file) {
        return [file](QWidget*, const QString&, const QString&, const QString&) { return file; };
    }
    int projects() { return int(window->itemList().list()[0].size()); }
    int processes() { return int(window->itemList()[std::size_t(storeLevel::processes)][0][0].size()); }

    // The file of `path`'s kind with `edit` applied, written by the program's
    // own writer.
    QString hostileFile(Path path, const Hostile& c, const QString& name) const {
        const QString source = path == processImport && c.stereoImport ? stereoProcess
                               : good.at(path == lastWorkspace ? workspaceOpen : path);
        LoadedList loaded = loadList(source);
        EXPECT_TRUE(loaded.list && loaded.error.isEmpty()) << loaded.error.toStdString();
        if (!loaded.list) return {};
        FileParts parts(*loaded.list, path == lastWorkspace ? workspaceOpen : path);
        c.edit(parts);
        const QString file =
            path == lastWorkspace ? lastcfgname() : dir + name + QFileInfo(good.at(path)).suffix().prepend('.');
        const writtenFiles::Unchecked hostile;
        saveList(*loaded.list, file);
        if (!c.form.isEmpty()) {
            QFile in(file);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            QByteArray text = in.readAll();
            in.close();
            const QByteArray mark = '"' + kMark.toLatin1() + '"';
            EXPECT_EQ(text.count(mark), 1) << c.what;
            text.replace(mark, c.form);
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text);
        }
        return file;
    }

    // As open(); with FLUXA_GRAB_DIR set, the boxes of the project path are
    // saved there as pictures (<stem>0.png, <stem>1.png, ...).
    QStringList grabbedBoxes(Path path, const QString& file, const QString& stem) {
        const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR");
        if (grabs.isEmpty() || path != projectOpen) return open(path, file);
        int k = 0;
        return boxesHandled(
            [&] {
                window->files().fileDialogs().openFile = savedTo(file);
                explorer().projectActionBar->button("open")->click();
                QApplication::processEvents();
            },
            [&](QMessageBox* box) {
                box->grab().save(QStringLiteral("%1/%2%3.png").arg(grabs, stem).arg(k++));
                box->done(0);
            });
    }

    // Project `p` just mended on opening: it and the workspace are unsaved,
    // the project's Save button offers the save that keeps the mend.
    void expectMendUnsaved(int p) {
        const TABpar& project = window->itemList()[std::size_t(storeLevel::projects)][std::size_t(p)].record();
        EXPECT_FALSE(project["FlagSaved"].toBool()) << "the stored project";
        ASSERT_EQ(window->TREpar()["project"], Value(p));
        EXPECT_FALSE(window->TREpar()["FlagSaved"].toBool()) << "the selected project";
        EXPECT_TRUE(explorer().projectActionBar->button("save")->isEnabled());
        EXPECT_FALSE(window->GFLpar()["FlagSaved"].toBool()) << "the workspace";
        EXPECT_TRUE(form().actionSave->isEnabled());
    }

    // The newest record of `tab` for the step in `slot` of the process at
    // `row` of the last project.
    const TABpar& newestOpened(const QString& tab, int row, int slot) {
        ProcessView view(window->itemList(), projects() - 1, 0);
        EXPECT_LT(row, view.count());
        const Value& history = view.tabLevel(int(tabWidgetNames().indexOf(tab)))[std::size_t(row)];
        return history[std::size_t(slot)].list().back().record();
    }

    // A quit that saves, and the next start: no error, `line` not told again.
    void expectToldOnlyOnce(const QString& line) {
        boxesDuring([this] { window->close(); }, {"Yes"});
        window.reset();
        const QStringList later = open(lastWorkspace, QString());
        EXPECT_TRUE(later.filter(QStringLiteral("rror")).isEmpty()) << later.join("\n").toStdString();
        EXPECT_TRUE(later.filter(line).isEmpty()) << "told once: " << later.join("\n").toStdString();
    }

    // Opens `file` as a user does on `path`; the boxes shown.
    QStringList open(Path path, const QString& file) {
        return boxesAnswered(
            [&] {
                switch (path) {
                case workspaceOpen:
                    window->files().fileDialogs().openFile = savedTo(file);
                    form().actionOpen->trigger();
                    break;
                case projectOpen:
                    window->files().fileDialogs().openFile = savedTo(file);
                    explorer().projectActionBar->button("open")->click();
                    break;
                case processImport:
                    ProcessTreeCommands::openFileDialog = savedTo(file);
                    explorer().processActionBar->button("import")->click();
                    break;
                case lastWorkspace:
                    window.reset();
                    make();
                    window->show();
                    break;
                }
                QApplication::processEvents();
            },
            [](const QString& text) {
                if (text.startsWith(QStringLiteral("Are you sure"))) return QStringLiteral("Yes");
                if (text.startsWith(QStringLiteral("The current workspace is unsaved"))) return QStringLiteral("No");
                return QString();
            });
    }

    // Opens the hostile case on `path`: refused with a box naming `named`,
    // the window as it was (at start: an empty workspace). The boxes'
    // texts.
    QString expectRefused(Path path, const Hostile& c, const QString& named) {
        if (path == lastWorkspace) window.reset(); // a window going away leaves the file alone
        const QString file = hostileFile(path, c, QStringLiteral("bad"));
        const Value store = path == lastWorkspace ? Value() : window->itemList();
        const std::unique_ptr<TABpar> selection = path == lastWorkspace ? nullptr : window->TREpar().duplicate();
        QElapsedTimer clock;
        clock.start();
        QStringList shown = open(path, file);
        longestOpenMs = std::max(longestOpenMs, clock.elapsed());
        if (path == lastWorkspace) {
            EXPECT_EQ(projects(), 0);
        } else {
            EXPECT_TRUE(window->itemList() == store);
            EXPECT_TRUE(window->TREpar().isEqualTo(*selection, {QStringLiteral("tip")}, {}, true))
                << "the selection record stays as it was";
        }
        // Then the user clicks the first process's PIV step.
        if (projects() > 0 && processes() > 0) shown << boxesDuring([&] { clickStepRow(0, kPivSlot - 1); });
        const QString all = shown.join(QStringLiteral("\n"));
        EXPECT_TRUE(all.contains(named)) << all.toStdString();
        if (path == lastWorkspace) {
            EXPECT_TRUE(all.contains(QStringLiteral("Error with loading the last configuration file.")))
                << all.toStdString();
            // Set aside for the user, the start going on empty.
            EXPECT_TRUE(all.contains(QStringLiteral("The file was kept as"))) << all.toStdString();
        }
        ++opened;
        return all;
    }

    // Each value of each limited field of `t` beyond the range of its widgets
    // in `form` (and -1, 1e308, NaN, the infinities), set in the record
    // `record` finds: refused on every path, the field named, and the range
    // and the tab named unless the field, a whole number, says first that
    // it holds none.
    void expectBeyondLimitsRefused(const TabLimits& t, const QWidget& form, const TABpar& defaults,
                                   const std::function<TABpar&(FileParts&)>& record, bool stereoImport = false) {
        for (const ProcessLimit& l : t.limits) {
            const auto range = spinRange(form, l);
            ASSERT_TRUE(range) << l.field;
            const auto [lo, hi] = *range;
            const QString field = QString::fromLatin1(l.field);
            const Value& own = defaults[field];
            const bool whole = (own.isList() ? own[0] : own).isInt();
            for (double x : {lo - 1, hi + 1, -1.0, 1e308, std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
                const Hostile c{l.field, kAll,
                                [&](FileParts& f) {
                                    Value& v = record(f)[field];
                                    (v.isList() ? v[0] : v) = x;
                                },
                                "", stereoImport};
                const bool inRange = !whole || (std::isfinite(x) && std::abs(x) < 2147483647.0);
                for (Path path : {workspaceOpen, projectOpen, processImport}) {
                    SCOPED_TRACE(QStringLiteral("%1 = %2 / path %3").arg(field).arg(x).arg(path).toStdString());
                    const QString all = expectRefused(path, c, QLatin1Char('"') + field + QLatin1Char('"'));
                    if (inRange) {
                        EXPECT_TRUE(all.contains(QStringLiteral("that the %1 tab allows").arg(QLatin1String(t.tab))))
                            << all.toStdString();
                    }
                    ASSERT_FALSE(HasFailure());
                }
            }
        }
    }

    QString dir;
    std::map<Path, QString> good;
    QString stereoProcess;
    int opened = 0;
    qint64 longestOpenMs = 0;
};

} // namespace

TEST_F(HostileFilesTest, EveryHostileFileIsRefusedOnEveryPathAndTheWindowGoesOn) {
    for (const Hostile& c : hostileCases())
        for (Path path : {workspaceOpen, projectOpen, processImport}) {
            if (!(c.paths & path)) continue;
            SCOPED_TRACE(std::string(c.what) + " / path " + std::to_string(path));
            expectRefused(path, c, QString::fromUtf8(c.named));
        }
    // The File menu still opens a workspace, and the one it opens holds the
    // window's three processes.
    const QStringList shown = open(workspaceOpen, good.at(workspaceOpen));
    EXPECT_TRUE(shown.filter(QStringLiteral("Error")).isEmpty()) << shown.join("\n").toStdString();
    EXPECT_EQ(projects(), 1);
    EXPECT_EQ(processes(), 3);
    // As the last workspace: the window starts empty each time and says why.
    for (const Hostile& c : hostileCases()) {
        if (!(c.paths & lastWorkspace)) continue;
        SCOPED_TRACE(std::string(c.what) + " / last workspace");
        expectRefused(lastWorkspace, c, QString::fromUtf8(c.named));
    }
    std::cout << "hostile files opened: " << opened << ", longest open " << longestOpenMs << " ms, peak memory "
              << peakMiB() << " MiB\n";
}

// Links no window makes, such as an earlier version left (a step listed
// twice at two versions, a stale entry, a loop): the file opens with every
// step, the links mended and told once; saved and opened again, there is
// nothing more to mend.
TEST_F(HostileFilesTest, LinksNoWindowMakesAreMendedAndToldOnce) {
    using A = ItemAddress;
    struct Case {
        const char* what;
        std::function<void(FileParts&)> edit;
        const char* told;
        // The PIV steps of the first two processes once opened: linked to
        // what (empty: not linked), and the steps they list.
        const char* link0;
        const char* link1;
        std::size_t deps0, deps1;
        // Process 2's step lists its slave at the newest version the file
        // named, one past the slave's own.
        bool listsNewer = false;
    } cases[] = {
        {"a step linked to itself", [](FileParts& f) { f.item(0, kPivSlot)["link"] = f.item(0, kPivSlot)["ind"]; },
         "is linked to itself. The link was dropped.", "", "", 0, 0},
        {"two steps linked to each other",
         [](FileParts& f) {
             f.item(0, kPivSlot)["link"] = f.item(1, kPivSlot)["ind"];
             f.item(1, kPivSlot)["link"] = f.item(0, kPivSlot)["ind"];
         },
         "the links go round in a loop. The link was dropped.", "", "0", 1, 0},
        {"a link to a missing step",
         [](FileParts& f) { f.item(0, kPivSlot)["link"] = ItemAddress::of(0, 0, 99, 1, 0); },
         "no step of another process of its project. The link was dropped.", "", "", 0, 0},
        {"a link to a process row",
         [](FileParts& f) { f.item(0, kPivSlot)["link"] = ItemAddress::of(0, 0, 1, -1, 0); },
         "no step of another process of its project. The link was dropped.", "", "", 0, 0},
        {"a step depending on itself",
         [](FileParts& f) { f.item(0, kPivSlot)["dependencies"] = Value::listOf({f.item(0, kPivSlot)["ind"]}); },
         "which is not linked to it: the entry was dropped.", "", "", 0, 0},
        {"a dependency that is not linked",
         [](FileParts& f) { f.item(0, kPivSlot)["dependencies"] = Value::listOf({f.item(1, kPivSlot)["ind"]}); },
         "which is not linked to it: the entry was dropped.", "", "", 0, 0},
        {"a linked step listed twice, at two versions",
         [](FileParts& f) {
             const Value slave = f.item(0, kPivSlot)["ind"];
             Value newer = slave;
             newer[A::Version] = A::part(slave, A::Version) + 1;
             f.item(0, kPivSlot)["link"] = f.item(1, kPivSlot)["ind"];
             f.item(1, kPivSlot)["dependencies"] = Value::listOf({slave, newer});
         },
         "2 times among its linked steps: it lists it once.", "1", "", 0, 1, true},
        // A pasted copy keeps its name: the box tells the rows apart.
        {"two steps of rows named alike linked to each other",
         [](FileParts& f) {
             f.item(1, 0)["name"] = f.item(0, 0)["name"];
             f.item(0, kPivSlot)["link"] = f.item(1, kPivSlot)["ind"];
             f.item(1, kPivSlot)["link"] = f.item(0, kPivSlot)["ind"];
         },
         "The step \"PIV analysis\" of the process \"PIV process 1\" (row 1) is linked to the step \"PIV analysis\" of "
         "the process \"PIV process 1\" (row 2), which is linked itself: the links go round in a loop.",
         "", "0", 1, 0},
        {"a linked step its master does not list",
         [](FileParts& f) { f.item(0, kPivSlot)["link"] = f.item(1, kPivSlot)["ind"]; },
         "which is linked to it, among its linked steps: it lists it now.", "1", "", 0, 1},
    };
    for (const Case& c : cases)
        for (Path path : {workspaceOpen, projectOpen, lastWorkspace}) {
            SCOPED_TRACE(std::string(c.what) + " / path " + std::to_string(path));
            if (path == lastWorkspace) window.reset();
            // In a project the user had saved.
            const auto edit = [&c](FileParts& f) {
                c.edit(f);
                (*f.project())["FlagSaved"] = true;
            };
            const QString file = hostileFile(path, Hostile{c.what, kStores, edit, ""}, QStringLiteral("old"));
            const QStringList shown = open(path, file);
            const QStringList mended = shown.filter(QStringLiteral("were mended"));
            ASSERT_EQ(mended.size(), 1) << shown.join("\n").toStdString();
            EXPECT_TRUE(mended[0].contains(QLatin1String(c.told))) << mended[0].toStdString();
            EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
            // Every step kept, the links as the mend left them.
            const int p = projects() - 1;
            ASSERT_EQ(processes(), 3);
            const auto step = [&](int proc) -> const ITEpar& {
                return ProcessView(window->itemList(), p, 0).item(proc, kPivSlot);
            };
            for (const auto& [proc, link] : {std::pair{0, c.link0}, std::pair{1, c.link1}}) {
                const Value& l = step(proc)["link"];
                if (*link == '\0') {
                    EXPECT_EQ(l.size(), 0u) << proc << ": " << l.str().toStdString();
                } else {
                    EXPECT_EQ(A::part(l, A::Process), QByteArray(link).toInt()) << proc << ": " << l.str().toStdString();
                }
            }
            EXPECT_EQ(step(0)["dependencies"].size(), c.deps0) << step(0)["dependencies"].str().toStdString();
            EXPECT_EQ(step(1)["dependencies"].size(), c.deps1) << step(1)["dependencies"].str().toStdString();
            if (c.listsNewer && step(1)["dependencies"].size() == 1) {
                EXPECT_EQ(A::part(step(1)["dependencies"][0], A::Version), A::part(step(0)["ind"], A::Version) + 1)
                    << "the newest kept";
            }
            expectMendUnsaved(p);
            // Saved by the window and opened the same way: nothing to mend.
            const QString again = dir + QStringLiteral("mended");
            QStringList later;
            if (path == projectOpen) {
                window->files().fileDialogs().saveFile = savedTo(again);
                boxesDuring([&] { explorer().projectActionBar->button("saveas")->click(); });
                later = open(path, again + QStringLiteral(".fluxa_proj"));
            } else if (path == workspaceOpen) {
                window->files().fileDialogs().saveFile = savedTo(again);
                boxesDuring([&] { form().actionSaveas->trigger(); });
                later = open(path, again + QStringLiteral(".fluxa_wksp"));
            } else {
                boxesDuring([this] { window->close(); }, {"Yes"});
                window.reset();
                later = open(path, QString());
            }
            EXPECT_TRUE(later.filter(QStringLiteral("were mended")).isEmpty()) << later.join("\n").toStdString();
            EXPECT_TRUE(later.filter(QStringLiteral("rror")).isEmpty()) << later.join("\n").toStdString();
        }
}

// Forms the reader took while the file the window wrote from them was
// refused at the next start, so that the whole workspace was set aside:
// each is refused at the door, or taken so that the quit's file opens
// again at the next start, on every path.
TEST_F(HostileFilesTest, WhatTheDoorTakesOpensAgainAfterTheQuit) {
    const QByteArray dropped = "<left out>";
    struct Form {
        const char* what;
        std::function<void(FileParts&)> edit;
        // Written in place of the quoted mark the edit set; `dropped`
        // leaves its member out.
        QByteArray form = {};
    };
    const auto path = [](FileParts& f) -> Value& { return f.newest(QStringLiteral("Output"), 0, kPivSlot)["path"]; };
    const auto rows = [](FileParts& f) -> Value& { return f.newest(QStringLiteral("Process"), 0, kPivSlot)["Vect"]; };
    const auto input = [](FileParts& f) -> TABpar& { return f.newest(QStringLiteral("Input"), 0, kPivSlot); };
    const std::vector<Form> forms = {
        {"a record with a side value's marks in a text field", [&](FileParts& f) { path(f) = kMark; },
         R"({"parClass": "INPpar", "__file_ref__": "ref_0", "__save_id__": "x"})"},
        {"a record with an array's marks in the window rows", [&](FileParts& f) { rows(f) = kMark; },
         R"({"parClass": "INPpar", "__ndarray__": {"dtype": "int64", "shape": [0], "data": ""}})"},
        {"sums in a text field", [&](FileParts& f) { path(f) = kMark; },
         R"({"__file_ref__": "", "varClass": "CompMin"})"},
        {"sums in the window rows", [&](FileParts& f) { rows(f) = kMark; },
         R"({"__file_ref__": "", "varClass": "CompMin"})"},
        {"an Input record without its process type", [&](FileParts& f) { input(f)["Process"] = kMark; }, dropped},
        {"a bare record among a step's parents",
         [](FileParts& f) { f.item(0, kPivSlot)["parents"] = Value::listOf({Value(ImportPar())}); }},
        {"a bare record among a step's children",
         [](FileParts& f) {
             f.item(0, kPivSlot)["children"] = ValueMap{{QStringLiteral("x"), Value(ImportPar())}};
         }},
        {"a step at another's address written with reals",
         [](FileParts& f) {
             Value ind = f.item(0, kMinSlot)["ind"];
             for (Value& part : ind.list()) part = part.toDouble();
             f.item(0, kPivSlot)["ind"] = ind;
         }},
        {"two step items swapped", [](FileParts& f) { std::swap(f.itemValue(0, kMinSlot), f.itemValue(0, kPivSlot)); }},
        // The tabs close a folder with "/" as they show it.
        {"an Input folder as long as a path holds, without its closing slash",
         [&](FileParts& f) {
             input(f)["path"] = QLatin1Char('/') + QString(int(recordSchema::kMaxPathBytes) - 1, QLatin1Char('i'));
         }},
        {"an Output folder as long as a path holds, without its closing slash",
         [&](FileParts& f) {
             path(f) = QLatin1Char('/') + QString(int(recordSchema::kMaxPathBytes) - 1, QLatin1Char('o'));
         }},
        // The run record and the Vis record join them, with slashes and a
        // file name's ending.
        {"an Output folder, subfolder and root each as long as a path holds",
         [&](FileParts& f) {
             const int most = int(recordSchema::kMaxPathBytes);
             TABpar& out = f.newest(QStringLiteral("Output"), 0, kPivSlot);
             out["path"] = QLatin1Char('/') + QString(most - 1, QLatin1Char('o'));
             out["FlagSubfold"] = true;
             out["subfold"] = QString(most, QLatin1Char('s'));
             out["root"] = QString(most, QLatin1Char('r'));
         }},
        {"ncam 0 with empty lists",
         [&](FileParts& f) {
             TABpar& in = input(f);
             in["ncam"] = 0;
             in["nimg"] = 0;
             for (const char* list : {"imList", "imEx", "frame_1", "frame_2", "imListMin", "exImList", "exImEx"})
                 in[QLatin1String(list)] = Value(Value::List{});
         }},
    };
    for (const Form& c : forms)
        for (Path p : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
            SCOPED_TRACE(std::string(c.what) + " / path " + std::to_string(p));
            // A case that failed may leave the next start empty: the
            // window's three processes again.
            if (p != lastWorkspace && projects() == 0) open(workspaceOpen, good.at(workspaceOpen));
            if (p == lastWorkspace) window.reset();
            const QByteArray form = c.form == dropped ? QByteArray() : c.form;
            QString file = hostileFile(p, Hostile{c.what, kAll, c.edit, "", false, form}, QStringLiteral("door"));
            if (c.form == dropped) {
                QFile in(file);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                QString text = QString::fromUtf8(in.readAll());
                in.close();
                const QString mark = QLatin1Char('"') + kMark + QLatin1Char('"');
                text.remove(QRegularExpression(QStringLiteral("\\s*\"[^\"]+\": ") + QRegularExpression::escape(mark) +
                                               QStringLiteral(",")));
                ASSERT_FALSE(text.contains(kMark));
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(text.toUtf8());
            }
            // A handler's failure is told on the console only.
            std::optional<PrintCapture> console(std::in_place);
            QStringList shown = open(p, file);
            // The user clicks the first process's PIV step.
            if (projects() > 0 && processes() > 0) shown << boxesDuring([&] { clickStepRow(0, kPivSlot - 1); });
            const QString all = shown.join(QStringLiteral("\n")) + QString::fromStdString(console->all());
            console.reset();
            EXPECT_FALSE(all.contains(QStringLiteral("Value: expected"))) << all.toStdString();
            EXPECT_FALSE(all.contains(QStringLiteral("is outside a list"))) << all.toStdString();
            // The quit, then the next start.
            boxesDuring([this] { window->close(); }, {"Yes"});
            window.reset();
            const QString later = open(lastWorkspace, QString()).join(QStringLiteral("\n"));
            EXPECT_FALSE(later.contains(QStringLiteral("Error with loading the last configuration file")))
                << later.toStdString();
        }
}

namespace {

// Gives `process` `rows` window rows, from 4 rows + 28 pixels down to 32,
// each per-row list with an entry of its own per row (the adaptive row's
// last), the last row selected.
void giveRows(TABpar& process, int rows, bool adaptive) {
    Value::List heights, spacings;
    for (int k = 0; k < rows; ++k) {
        heights.push_back(Value(4 * (rows - k) + 28));
        spacings.push_back(Value(2 * (rows - k) + 14));
    }
    process["Nit"] = rows;
    process["Vect"] = Value::listOf({Value(heights), Value(spacings), Value(heights), Value(spacings)});
    process["FlagAdaptative"] = adaptive ? 1 : 0;
    for (const RowList& l : kRowLists) {
        const QString list = l.list;
        Value::List entries;
        for (int k = 0; k < rows + int(adaptive); ++k) {
            const int entry = list == QLatin1String("vDC")               ? int(k >= rows - 1)
                              : list == QLatin1String("vSemiDimCalcVel") ? k
                              : list == QLatin1String("vMaxDisp")        ? -1 - k
                                                                         : k % 2;
            entries.push_back(Value(entry));
        }
        process[l.list] = Value(std::move(entries));
        process[l.selected] = process[l.list][std::size_t(rows - 1)];
    }
    process["row"] = rows - 1;
}

// The first `head` and the last `tail` entries of `list`.
Value headAndTail(const Value& list, std::size_t head, std::size_t tail) {
    Value::List out(list.list().begin(), list.list().begin() + qsizetype(head));
    out.insert(out.end(), list.list().end() - qsizetype(tail), list.list().end());
    return Value(std::move(out));
}

} // namespace

// Layout values no window writes (a hand edit, a crash amid a write): a
// pane or splitter size beyond any screen or below 0, a geometry of
// another kind. On every path the file opens, the value set to its
// default, told once in one box.
TEST_F(HostileFilesTest, ALayoutValueNoWindowWritesIsSetToItsDefaultOnEveryPath) {
    const Hostile cases[] = {
        {"a splitter size of -2147483649", kAll,
         [](FileParts& f) {
             TABpar& area = f.newest(QStringLiteral("TabArea"), 0, kPivSlot);
             area["sizes"][0] = Value(static_cast<long long>(-2147483649LL));
         },
         "\"sizes\""},
        {"a splitter size of 2147483647", kAll,
         [](FileParts& f) { f.newest(QStringLiteral("TabArea"), 0, kPivSlot)["sizes"][0] = 2147483647; }, "\"sizes\""},
        {"a window splitter of -1", workspaceOpen | lastWorkspace,
         [](FileParts& f) {
             (*f.workspace())["SplitterSizes"] = ValueMap{{QStringLiteral("main_splitter"), Value::listOf({-1, 10})}};
         },
         "\"SplitterSizes\""},
        {"a window geometry of 7", workspaceOpen | lastWorkspace, [](FileParts& f) { (*f.workspace())["Geometry"] = 7; },
         "\"Geometry\""},
    };
    for (const Hostile& c : cases)
        for (Path path : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
            if (!(c.paths & path)) continue;
            SCOPED_TRACE(std::string(c.what) + " / path " + std::to_string(path));
            if (path == lastWorkspace) window.reset();
            const QStringList shown = open(path, hostileFile(path, c, QStringLiteral("layout")));
            const QStringList told = shown.filter(QString::fromUtf8(c.named));
            ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral(": it was set to its default."))) << told[0].toStdString();
            EXPECT_FALSE(told[0].contains(QStringLiteral("the  tab"))) << told[0].toStdString();
            EXPECT_TRUE(shown.filter(QStringLiteral("Error")).isEmpty()) << shown.join("\n").toStdString();
            if (path != processImport) {
                EXPECT_GE(projects(), 1);
            }
        }
}

// Values an earlier release let the user store beyond the bounds the
// Process tab now keeps: a window size above the largest image or below
// what correlates, more window rows than the tab takes. On every path the
// file opens with the value set to the bound, told once in one box, in the
// history and in the run record's copy, and the quit's file opens at the
// next start; a custom type holding it stays in the type list.
TEST_F(HostileFilesTest, AWindowSizeAnEarlierReleaseStoredIsSetToTheBoundAndToldOnce) {
    const QString line = QStringLiteral(
        "The value 70000 of \"Vect\" is out of the range 4 to 65536 that the Process tab allows: it was set to 65536.");
    // A field of the mended record: the history's record, the run
    // record's copy or the custom type.
    using Field = std::function<const Value&(const QString&)>;
    const auto rowWindow = [](int value, bool lastRow) {
        return [value, lastRow](TABpar& process) {
            Value& heights = process["Vect"][0];
            heights[lastRow ? heights.size() - 1 : 0] = value;
        };
    };
    const auto windowIs = [](int bound, bool lastRow) {
        return [bound, lastRow](const Field& field) {
            const Value& heights = field(QStringLiteral("Vect"))[0];
            EXPECT_EQ(heights[lastRow ? heights.size() - 1 : 0], Value(bound));
        };
    };
    constexpr int kRows = 25;
    // The first rows and the finest kept: the result's grid stays.
    const auto rowsKept = [](bool adaptive) {
        return [adaptive](const Field& field) {
            PROpar original(3, {64}, {32}, ProcStep{ProcessTypes::piv, StepTypes::piv});
            giveRows(original, kRows, adaptive);
            const std::size_t head = std::size_t(kMaxWindowRows) - 1;
            EXPECT_EQ(field(QStringLiteral("Nit")), Value(kMaxWindowRows));
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(field(QStringLiteral("Vect"))[k], headAndTail(original["Vect"][k], head, 1)) << "Vect " << k;
            for (const RowList& l : kRowLists) {
                EXPECT_EQ(field(l.list), headAndTail(original[l.list], head, 1 + std::size_t(adaptive)))
                    << l.list.key().toStdString();
                EXPECT_EQ(field(l.selected), original[l.selected]) << l.selected.key().toStdString();
            }
            EXPECT_EQ(field(QStringLiteral("row")), Value(kMaxWindowRows - 1));
        };
    };
    const QString rowsLine =
        QStringLiteral("The 25 window rows of \"Vect\" are more than the 20 that the Process tab allows: the first 19 "
                       "and the last (the finest) were kept.");
    // Beyond the largest image and below what correlates: both sides an
    // earlier release took; more rows than the tab takes, with and
    // without the adaptive row.
    const struct {
        const char* what;
        std::function<void(TABpar&)> edit;
        QString told;
        std::function<void(const Field&)> expect;
    } cases[] = {
        {"a window of 70000", rowWindow(70000, false), line, windowIs(65536, false)},
        {"a window of 3", rowWindow(3, true),
         QStringLiteral("The value 3 of \"Vect\" is out of the range 4 to 65536 that the Process tab allows: it was set "
                        "to 4."),
         windowIs(4, true)},
        {"25 window rows", [](TABpar& p) { giveRows(p, kRows, false); }, rowsLine, rowsKept(false)},
        {"25 window rows and the adaptive row", [](TABpar& p) { giveRows(p, kRows, true); }, rowsLine,
         rowsKept(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the history and in the run record's copy.
        const auto edit = [&c](FileParts& f) {
            TABpar& process = f.newest(QStringLiteral("Process"), 0, kPivSlot);
            c.edit(process);
            ValueMap copy;
            for (const char* field : {"Nit", "Vect", "FlagAdaptative", "row"})
                copy.insert(field, process[QLatin1String(field)]);
            for (const RowList& l : kRowLists) {
                copy.insert(l.list.key(), process[l.list]);
                copy.insert(l.selected.key(), process[l.selected]);
            }
            f.item(0, kPivSlot).procdata()["PRO_dict"] = Value(std::move(copy));
        };
        for (Path p : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
            SCOPED_TRACE("path " + std::to_string(p));
            if (p == lastWorkspace) window.reset();
            const int before = p == lastWorkspace ? 0 : processes();
            const QString file = hostileFile(p, Hostile{c.what, kAll, edit, ""}, QStringLiteral("old"));
            const QStringList shown = open(p, file);
            const QStringList told = shown.filter(c.told);
            ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
            EXPECT_EQ(told[0].count(c.told), 1) << told[0].toStdString();
            EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
            const int project = projects() - 1;
            ProcessView view(window->itemList(), project, 0);
            const int row = p == processImport ? before : 0;
            ASSERT_LT(row, view.count());
            const ITEpar& step = view.item(row, kPivSlot);
            const ValueMap& copied = step.procdata()["PRO_dict"].map();
            {
                SCOPED_TRACE("the run record's copy");
                c.expect([&copied](const QString& f) -> const Value& { return copied.at(f); });
            }
            const Value& history =
                view.tabLevel(int(tabWidgetNames().indexOf(QStringLiteral("Process"))))[std::size_t(row)];
            const TABpar& kept = history[std::size_t(kPivSlot - 1)].list().back().record();
            {
                SCOPED_TRACE("the history");
                c.expect([&kept](const QString& f) -> const Value& { return kept[f]; });
            }
            boxesDuring([this] { window->close(); }, {"Yes"});
            window.reset();
            const QStringList later = open(lastWorkspace, QString());
            EXPECT_TRUE(later.filter(QStringLiteral("rror")).isEmpty()) << later.join("\n").toStdString();
            EXPECT_TRUE(later.filter(c.told).isEmpty()) << "told once: " << later.join("\n").toStdString();
            ASSERT_FALSE(HasFailure());
        }
        // A custom type saved with such a value stays in the type list, set
        // to the bound.
        PROpar old(3, {64}, {32}, ProcStep{ProcessTypes::piv, StepTypes::piv});
        c.edit(old);
        {
            const writtenFiles::Unchecked hostile;
            CustomLibrary::writeType(old, QStringLiteral("old type"));
        }
        std::vector<std::unique_ptr<PROpar>> read;
        CustomLibrary::Mended mended;
        const QStringList names = CustomLibrary::setCustomList(
            [&read](std::unique_ptr<PROpar> r, const QString&) { read.push_back(std::move(r)); }, &mended);
        const qsizetype at = names.indexOf(QStringLiteral("old type"));
        ASSERT_GE(at, 0) << names.join(", ").toStdString();
        {
            SCOPED_TRACE("the custom type");
            const PROpar& type = *read[std::size_t(at)];
            c.expect([&type](const QString& f) -> const Value& { return type[f]; });
        }
        ASSERT_EQ(mended.size(), 1u);
        EXPECT_EQ(mended[0].first, CustomLibrary::typeFile(QStringLiteral("old type")));
        EXPECT_EQ(mended[0].second, QStringList{c.told});
        QFile::remove(CustomLibrary::typeFile(QStringLiteral("old type")));
    }
}

// Folders and a root longer than a path holds, which an earlier release let
// the user type: on every path the file opens with the step, the text cut to
// the bound, told once naming the process and the field; the tab marks the
// folder to give again; the quit's file opens at the next start with nothing
// to tell.
TEST_F(HostileFilesTest, APathLongerThanAPathHoldsIsCutAndToldOnce) {
    const struct {
        const char* tab;
        const char* field;
        QChar letter;
    } cases[] = {{"Input", "path", QLatin1Char('p')},
                 {"Output", "root", QLatin1Char('r')},
                 {"Output", "subfold", QLatin1Char('s')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QLatin1String(c.field);
        const QString text = QLatin1Char('/') + QString(4999, c.letter);
        const auto edit = [&](FileParts& f) { f.newest(QLatin1String(c.tab), 0, kPivSlot)[field] = text; };
        for (Path p : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
            SCOPED_TRACE("path " + std::to_string(p));
            if (p == lastWorkspace) window.reset();
            const int before = p == lastWorkspace ? 0 : processes();
            const QString file = hostileFile(p, Hostile{c.field, kAll, edit, ""}, QStringLiteral("long"));
            const QStringList shown = grabbedBoxes(p, file, QStringLiteral("path_mended_box_%1_").arg(field));
            const QString line = QStringLiteral("Process \"%1\": The field \"%2\" of a %3 record holds a text of 5000 "
                                                "bytes, more than a path holds (4096): it was cut to 4096 bytes")
                                     .arg(QStringLiteral("PIV process 1"), field,
                                          QLatin1String(c.tab) == QLatin1String("Input") ? QStringLiteral("INPpar")
                                                                                         : QStringLiteral("OUTpar"));
            const QStringList told = shown.filter(line);
            ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
            EXPECT_EQ(told[0].count(line), 1) << told[0].toStdString();
            EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
            const int row = p == processImport ? before : 0;
            // Cut to the bound; a folder closed with "/" as its step was shown.
            const QString kept = newestOpened(QLatin1String(c.tab), row, kPivSlot - 1)[field].toText();
            EXPECT_TRUE(kept.startsWith(text.left(4096)) && kept.size() <= 4097) << kept.size();
            if (field == QLatin1String("path")) {
                clickStepRow(row, kPivSlot - 1);
                EXPECT_EQ(input().TABpar()["OptionValidPath"].toInt(), 0) << "the Input tab marks the folder";
            }
            expectToldOnlyOnce(line);
            ASSERT_FALSE(HasFailure());
        }
    }
}

// A root that an earlier release admitted, too long for the longest name its
// step writes (the process file's side file under its temporary name): on
// every path the file opens, told once why, and the root is shown as not
// admitted, to be given again; the quit's file opens with nothing to tell.
TEST_F(HostileFilesTest, ARootTooLongForTheStepsFileNamesIsNotAdmittedAndToldOnce) {
    const QString root = QString(228, QLatin1Char('r'));
    const auto edit = [&](FileParts& f) {
        TABpar& out = f.newest(QStringLiteral("Output"), 0, kPivSlot);
        out["root"] = root;
        out["OptionValidRoot"] = 1;
    };
    const QString line = QStringLiteral("Process \"PIV process 1\": The root's name part (after its last \"/\") is 228 "
                                        "bytes long, more than the names of the output files leave for it (227)");
    for (Path p : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
        SCOPED_TRACE("path " + std::to_string(p));
        if (p == lastWorkspace) window.reset();
        const int before = p == lastWorkspace ? 0 : processes();
        const QString file = hostileFile(p, Hostile{"root", kAll, edit, ""}, QStringLiteral("longRoot"));
        const QStringList shown = grabbedBoxes(p, file, QStringLiteral("root_mended_box_"));
        const QStringList told = shown.filter(line);
        ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
        EXPECT_EQ(told[0].count(line), 1) << told[0].toStdString();
        EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
        const TABpar& kept = newestOpened(QStringLiteral("Output"), p == processImport ? before : 0, kPivSlot - 1);
        EXPECT_EQ(kept["root"].toText(), root);
        EXPECT_EQ(kept["OptionValidRoot"].toInt(), 0);
        expectToldOnlyOnce(line);
        ASSERT_FALSE(HasFailure());
    }
}

// ---------------------------------------------------------------- names

namespace {

// Pastes `text` with Ctrl+V over what `edit` holds and presses Enter.
void pasteAndEnter(QLineEdit* edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
}

class NamesTest : public HostileFilesTest {
protected:
    QString projectName(int p) {
        return window->itemList()[std::size_t(storeLevel::projects)][std::size_t(p)].record()["name"].toText();
    }
    QString processName(int p, int row) { return ProcessView(window->itemList(), p, 0).item(row, 0)["name"].toText(); }
    // The rename editor of process row `row`, opened by the Rename button.
    QLineEdit* processEditor(int row) {
        ProcessTree* tree = explorer().processTree;
        tree->setCurrentItem(tree->topLevelItem(row));
        explorer().processTree_item_selection(tree);
        explorer().processActionBar->button("rename")->click();
        return tree->findChild<QLineEdit*>(QStringLiteral("edit_process_name"));
    }
    QLineEdit* projectEditor() {
        explorer().projectActionBar->button("rename")->click();
        return explorer().projectTree->editor();
    }
    // The header's title, edited by a double click as the user does.
    QLineEdit* titleEditor() {
        EditableLabel* title = form().title_workspace;
        QTest::mouseDClick(title->label, Qt::LeftButton);
        return title->isEditing() ? title->edit : nullptr;
    }
    // The editors of the first process's name, the project's name and (with
    // `title`) the header's title, each opened as the user opens it.
    std::vector<std::pair<const char*, std::function<QLineEdit*()>>> nameEditors(bool title = true) {
        std::vector<std::pair<const char*, std::function<QLineEdit*()>>> editors{
            {"process", [this] { return processEditor(0); }},
            {"project", [this] { return projectEditor(); }},
        };
        if (title) editors.push_back({"workspace title", [this] { return titleEditor(); }});
        return editors;
    }
    // Saves the workspace, the project and process row `row` with their
    // Save as buttons, to files named `stem` in the test's folder.
    std::map<Path, QString> saveAllAs(const QString& stem, int row) {
        std::map<Path, QString> files{{workspaceOpen, dir + stem + QStringLiteral(".fluxa_wksp")},
                                      {projectOpen, dir + stem + QStringLiteral(".fluxa_proj")},
                                      {processImport, dir + stem + QStringLiteral(".fluxa_piv")}};
        const QStringList shown = boxesDuring([&] {
            window->files().fileDialogs().saveFile = savedTo(files[workspaceOpen]);
            form().actionSaveas->trigger();
            window->files().fileDialogs().saveFile = savedTo(files[projectOpen]);
            explorer().projectActionBar->button("saveas")->click();
            ProcessTree* tree = explorer().processTree;
            tree->setCurrentItem(tree->topLevelItem(row));
            explorer().processTree_item_selection(tree);
            ProcessTreeCommands::saveFileDialog = savedTo(files[processImport]);
            explorer().processActionBar->button("saveas")->click();
        });
        EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
        for (const auto& [path, file] : files) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        return files;
    }
    // Opens each of `files` on its path, and the last workspace at a start:
    // nothing refused nor mended, and `check` finds the names as they were
    // (the project and process rows just opened).
    void reopenOnEveryPath(const std::map<Path, QString>& files,
                           const std::function<void(Path, int project, int row)>& check) {
        for (Path path : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
            SCOPED_TRACE("path " + std::to_string(path));
            if (path == lastWorkspace) boxesDuring([this] { window->close(); }, {"Yes"});
            const QStringList shown = open(path, path == lastWorkspace ? QString() : files.at(path));
            EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
            EXPECT_TRUE(shown.filter(QStringLiteral("mended")).isEmpty()) << shown.join("\n").toStdString();
            ASSERT_GT(projects(), 0);
            check(path, shownProject(), shownRow(path));
        }
    }
    // The project just opened, or the one a process was imported into.
    int shownProject() { return window->TREpar()["project"].toInt(); }
    // Its last process row after an import, else its first.
    int shownRow(Path path) {
        return path == processImport ? ProcessView(window->itemList(), shownProject(), 0).count() - 1 : 0;
    }
};

} // namespace

// A name copied from a text editor with its line break and pasted into
// each name editor (the process's Rename, the project's Rename, the
// header's title): the break becomes a blank, and the files written open on
// every path with the name as the editor left it.
TEST_F(NamesTest, ALineBreakPastedIntoANameBecomesABlankOnEveryPath) {
    const QString pasted = QStringLiteral("Run 3, camera B\n");
    const QString kept = QStringLiteral("Run 3, camera B ");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const auto& [what, editor] : nameEditors()) {
        SCOPED_TRACE(what);
        QLineEdit* edit = editor();
        ASSERT_NE(edit, nullptr);
        pasteAndEnter(edit, pasted);
    }
    EXPECT_EQ(processName(0, 0), kept);
    EXPECT_EQ(projectName(0), kept);
    // The header's title is trimmed, as it always was.
    EXPECT_EQ(window->GFLpar()["name"].toText(), kept.trimmed());
    EXPECT_EQ(window->TREpar()["name"].toText(), kept);
    const std::map<Path, QString> files = saveAllAs(QStringLiteral("pasted"), 0);
    reopenOnEveryPath(files, [&](Path path, int p, int row) {
        EXPECT_EQ(processName(p, row), kept);
        if (path == processImport) return;
        EXPECT_EQ(projectName(p), kept);
        if (path != projectOpen) {
            EXPECT_EQ(window->GFLpar()["name"].toText(), kept.trimmed());
        }
    });
}

// 20,000 emoji pasted as a name: the editor keeps as many whole ones as a
// name holds, never half of one, and the name reopens as it was.
TEST_F(NamesTest, ALongPasteIsCutBeforeAPairAndReopensUnchanged) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(emoji.size(), 2);
    const QString whole = emoji.repeated(int(recordSchema::kMaxNameLength / 2));
    for (const auto& [what, editor] : nameEditors(false)) {
        SCOPED_TRACE(what);
        QLineEdit* edit = editor();
        ASSERT_NE(edit, nullptr);
        pasteAndEnter(edit, emoji.repeated(20000));
    }
    EXPECT_EQ(processName(0, 0).size(), whole.size());
    EXPECT_TRUE(processName(0, 0) == whole);
    EXPECT_TRUE(projectName(0) == whole);
    const std::map<Path, QString> files = saveAllAs(QStringLiteral("emoji"), 0);
    reopenOnEveryPath(files, [&](Path path, int p, int row) {
        EXPECT_TRUE(processName(p, row) == whole);
        if (path != processImport) {
            EXPECT_TRUE(projectName(p) == whole);
        }
    });
}

// A name of "a" and 32,766 combining accents pasted into each name editor:
// stored whole, while each label of the window lays out only what a line
// shows of it, before and after the files are reopened on every path.
TEST_F(NamesTest, ANameOfCombiningMarksIsKeptWholeAndLaidOutOnlyAsFarAsALineShows) {
    const QString marks = QLatin1Char('a') + QString(qsizetype(recordSchema::kMaxNameLength) - 1, QChar(0x0301));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto expectLabelsBounded = [this] {
        for (const ResizingLabel* label : window->findChildren<ResizingLabel*>())
            EXPECT_LT(label->text().size(), 2 * kShownUnits + 100) << label->objectName().toStdString();
    };
    for (const auto& [what, editor] : nameEditors()) {
        SCOPED_TRACE(what);
        QLineEdit* edit = editor();
        ASSERT_NE(edit, nullptr);
        pasteAndEnter(edit, marks);
        expectLabelsBounded();
    }
    EXPECT_TRUE(processName(0, 0) == marks);
    EXPECT_TRUE(projectName(0) == marks);
    EXPECT_TRUE(window->GFLpar()["name"].toText() == marks);
    // With FLUXA_GRAB_DIR set, the window as the user sees it then.
    if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
        window->grab().save(grabs + QStringLiteral("/names_marks.png"));
    const std::map<Path, QString> files = saveAllAs(QStringLiteral("marks"), 0);
    reopenOnEveryPath(files, [&](Path path, int p, int row) {
        EXPECT_TRUE(processName(p, row) == marks);
        if (path != processImport) {
            EXPECT_TRUE(projectName(p) == marks);
        }
        expectLabelsBounded();
    });
}

// A name holding a line break or another control character, as files of
// this release may hold: it opens with each turned to a blank, told once;
// the file opened is unsaved, and once saved nothing more is mended.
TEST_F(NamesTest, ANameWithALineBreakInAFileOpensMendedAndToldOnce) {
    const QString broken = QStringLiteral("Run 3\r\ncamera B\tleft");
    const QString mended = QStringLiteral("Run 3  camera B left");
    for (Path path : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
        SCOPED_TRACE("path " + std::to_string(path));
        if (path == lastWorkspace) window.reset();
        const QString file = hostileFile(path,
                                         Hostile{"a name with a line break", kAll,
                                                 [&](FileParts& f) {
                                                     f.item(0, 0)["name"] = broken;
                                                     if (TABpar* project = f.project()) (*project)["name"] = broken;
                                                 },
                                                 ""},
                                         QStringLiteral("old"));
        const QStringList shown = grabbedBoxes(path, file, QStringLiteral("names_mended_box"));
        const QStringList told = shown.filter(QStringLiteral("turned to blanks"));
        ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
        EXPECT_TRUE(told[0].contains(mended)) << told[0].toStdString();
        EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
        const int p = shownProject(), row = shownRow(path);
        EXPECT_EQ(processName(p, row), mended);
        if (path != processImport) {
            EXPECT_EQ(projectName(p), mended);
        }
        // The document read is unsaved: the project opened, the workspace
        // opened, the project a process was imported into.
        if (path == projectOpen) expectMendUnsaved(p);
        if (path == processImport) {
            EXPECT_TRUE(explorer().projectActionBar->button("save")->isEnabled());
        }
        EXPECT_FALSE(window->GFLpar()["FlagSaved"].toBool());
        EXPECT_TRUE(form().actionSave->isEnabled());
        // Saved and opened the same way: nothing more to mend.
        QStringList later;
        if (path == lastWorkspace) {
            boxesDuring([this] { window->close(); }, {"Yes"});
            later = open(path, QString());
        } else {
            const std::map<Path, QString> files = saveAllAs(QStringLiteral("again"), row);
            later = open(path, files.at(path));
        }
        EXPECT_TRUE(later.filter(QStringLiteral("turned to blanks")).isEmpty()) << later.join("\n").toStdString();
        EXPECT_TRUE(later.filter(QStringLiteral("rror")).isEmpty()) << later.join("\n").toStdString();
    }
}

// Half a character (a surrogate without its pair, as a cut text leaves
// it) pasted into the Input folder, the Output subfolder and the Output
// root: dropped as it is pasted, and the files written open on every path
// with the texts as the fields left them.
TEST_F(NamesTest, AHalfCharacterPastedIntoAFolderOrRootIsDroppedOnEveryPath) {
    const QChar half(0xd800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    clickStepRow(0, kMinSlot - 1);
    pasteAndEnter(input().inpUi().line_edit_path, imgFolder().chopped(1) + half + QLatin1Char('/'));
    ASSERT_TRUE(
        waitFor([&] { return !input().FlagAsyncCallEvaluation() && !input().imTreeWidget()->imTree->itemWorker; }));
    clickStepRow(0, kPivSlot - 1);
    pasteAndEnter(output().outUi().line_edit_subfold, QStringLiteral("s") + half + QStringLiteral("f/"));
    pasteAndEnter(output().outUi().line_edit_root, QStringLiteral("r") + half + QStringLiteral("t"));
    const auto expectTexts = [&](int row) {
        clickStepRow(row, kMinSlot - 1);
        EXPECT_EQ(input().TABpar()["path"].toText(), imgFolder());
        clickStepRow(row, kPivSlot - 1);
        EXPECT_EQ(output().TABpar()["subfold"].toText(), "sf/");
        EXPECT_EQ(output().TABpar()["root"].toText(), "rt");
    };
    expectTexts(0);
    const std::map<Path, QString> files = saveAllAs(QStringLiteral("halves"), 0);
    reopenOnEveryPath(files, [&](Path, int, int row) { expectTexts(row); });
}

// A file holding half a character in a text, as a hand or another program
// writes it: it opens with the half dropped, told once.
TEST_F(NamesTest, AHalfCharacterInAFileOpensDroppedAndToldOnce) {
    const Hostile c{"a root with half a character", kAll,
                    [](FileParts& f) { f.newest(QStringLiteral("Output"), 0, kPivSlot)["root"] = kMark; }, "", false,
                    R"("r\ud800t")"};
    for (Path path : {workspaceOpen, projectOpen, processImport, lastWorkspace}) {
        SCOPED_TRACE("path " + std::to_string(path));
        if (path == lastWorkspace) window.reset();
        const QStringList shown = open(path, hostileFile(path, c, QStringLiteral("half")));
        const QStringList told = shown.filter(QStringLiteral("half character"));
        ASSERT_EQ(told.size(), 1) << shown.join("\n").toStdString();
        EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
        clickStepRow(shownRow(path), kPivSlot - 1);
        EXPECT_EQ(output().TABpar()["root"].toText(), "rt");
    }
}

// The header's title is plain text: what is typed is stored (its ends
// trimmed), shown, edited again as typed, and reopens so.
TEST_F(NamesTest, TheHeaderTitleIsStoredAsTypedAndShownAsPlainText) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EditableLabel* title = form().title_workspace;
    const auto shownTitle = [&title] {
        QTextDocument document;
        document.setHtml(title->label->complete_text);
        return document.toPlainText().remove(QChar(0x25CF)).replace(QChar(0x00A0), QLatin1Char(' '));
    };
    const QString typedTexts[] = {"Re < 1000, U > 2", "x<y", "<draft> run 3", "a    b", "a &amp; b", "  A & B "};
    for (const QString& typed : typedTexts) {
        SCOPED_TRACE(typed.toStdString());
        QLineEdit* edit = titleEditor();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(window->GFLpar()["name"].toText(), typed.trimmed());
        EXPECT_EQ(shownTitle(), typed.trimmed());
        // With FLUXA_GRAB_DIR set, the header as the user sees it (title_header*.png).
        if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
            title->parentWidget()->grab().save(
                QStringLiteral("%1/title_header%2.png").arg(grabs).arg(&typed - typedTexts));
        QLineEdit* again = titleEditor();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(), typed.trimmed());
        QTest::keyClick(again, Qt::Key_Escape);
    }
    const std::map<Path, QString> files = saveAllAs(QStringLiteral("title"), 0);
    for (Path path : {workspaceOpen, lastWorkspace}) {
        SCOPED_TRACE("path " + std::to_string(path));
        if (path == lastWorkspace) boxesDuring([this] { window->close(); }, {"Yes"});
        open(path, path == lastWorkspace ? QString() : files.at(path));
        title = form().title_workspace;
        EXPECT_EQ(window->GFLpar()["name"].toText(), "A & B");
        EXPECT_EQ(shownTitle(), "A & B");
        QLineEdit* edit = titleEditor();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "A & B");
        QTest::keyClick(edit, Qt::Key_Escape);
    }
}

// A name that begins with a byte order mark (U+FEFF, as some editors copy
// it) is kept as the editor took it, and reopens so on every path.
TEST_F(NamesTest, ANameBeginningWithAByteOrderMarkReopensAsTyped) {
    const QString typed = QChar(0xfeff) + QStringLiteral("Run 3");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const auto& [what, editor] : nameEditors(false)) {
        SCOPED_TRACE(what);
        QLineEdit* edit = editor();
        ASSERT_NE(edit, nullptr);
        pasteAndEnter(edit, typed);
    }
    EXPECT_TRUE(processName(0, 0) == typed);
    EXPECT_TRUE(projectName(0) == typed);
    const std::map<Path, QString> files = saveAllAs(QStringLiteral("bom"), 0);
    reopenOnEveryPath(files, [&](Path path, int p, int row) {
        EXPECT_TRUE(processName(p, row) == typed) << processName(p, row).size();
        if (path != processImport) {
            EXPECT_TRUE(projectName(p) == typed) << projectName(p).size();
        }
    });
}

// An Output root of blanks or none would name the results ".mat" and
// "_1.mat", hidden files: the root is not admitted and the step cannot run.
TEST_F(NamesTest, AnOutputRootOfBlanksIsNotAdmitted) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    clickStepRow(0, kPivSlot - 1);
    for (const QString& root : {QStringLiteral("   "), QString(), QStringLiteral("sub/")}) {
        SCOPED_TRACE(root.toStdString());
        pasteAndEnter(output().outUi().line_edit_root, QStringLiteral("first"));
        ASSERT_EQ(output().TABpar()["OptionValidRoot"].toInt(), 1);
        if (root.isEmpty()) {
            QLineEdit* field = output().outUi().line_edit_root;
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClick(field, Qt::Key_Return);
            QApplication::processEvents();
        } else {
            pasteAndEnter(output().outUi().line_edit_root, root);
        }
        EXPECT_EQ(output().TABpar()["OptionValidRoot"].toInt(), 0);
        EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 0);
        EXPECT_TRUE(output().TABpar()["warningMessage"].toText().contains(
            QStringLiteral("The root of the output filenames is not admitted!")))
            << output().TABpar()["warningMessage"].toText().toStdString();
    }
}

// The disparity windows keep to the bounds of the disparity tab's field: an
// earlier release stored any side from 1 on, so a side beyond the largest
// image, or a window below the smallest that correlates, is set to the bound
// on every path, the field named, told once.
TEST_F(HostileFilesTest, DisparityWindowsBeyondTheTabsBoundsAreSetToThemOnEveryPath) {
    const struct {
        Value vect;
        QString told;
    } cases[] = {
        {Value::listOf({64, 65537, 64, 32}),
         QStringLiteral("The value 65537 of \"Vect\" is out of the range 1 to 65536 that the Process_Disp tab allows: "
                        "it was set to 65536.")},
        {Value::listOf({64, 32, 64, 2147483647}),
         QStringLiteral("The value 2147483647 of \"Vect\" is out of the range 1 to 65536 that the Process_Disp tab "
                        "allows: it was set to 65536.")},
        {Value::listOf({64, 32, 3, 32}),
         QStringLiteral("The value 3 of \"Vect\" is out of the range 4 to 65536 that the Process_Disp tab allows: it "
                        "was set to 4.")},
        {Value::listOf({1, 32, 64, 32}),
         QStringLiteral("The value 1 of \"Vect\" is out of the range 4 to 65536 that the Process_Disp tab allows: it "
                        "was set to 4.")},
    };
    for (const auto& w : cases) {
        const Hostile c{"disparity windows beyond the tab's bounds", kAll,
                        [&w](FileParts& f) { disparity(f)["Vect"] = w.vect; }, "", true};
        for (Path path : {workspaceOpen, projectOpen, processImport}) {
            SCOPED_TRACE(QStringLiteral("%1 / path %2").arg(w.vect.repr()).arg(path).toStdString());
            const QStringList shown = open(path, hostileFile(path, c, QStringLiteral("old")));
            const QStringList mended = shown.filter(w.told);
            ASSERT_EQ(mended.size(), 1) << shown.join("\n").toStdString();
            EXPECT_EQ(mended[0].count(w.told), 1) << mended[0].toStdString();
            EXPECT_TRUE(shown.filter(QStringLiteral("rror")).isEmpty()) << shown.join("\n").toStdString();
        }
    }
}

// The limits come from the tabs' spin and combo boxes as their forms build
// them: each value beyond them, NaN and the infinities are refused on every
// path with the field, its range and the tab named.
TEST_F(HostileFilesTest, ProcessValuesBeyondTheirSpinBoxesAreRefusedOnEveryPath) {
    QWidget host;
    Ui_ProcessTab form;
    form.setupUi(&host);
    expectBeyondLimitsRefused(processTabLimits(), host, PROpar(),
                              [](FileParts& f) -> TABpar& { return f.newest(QStringLiteral("Process"), 0, kPivSlot); });
    std::cout << "out-of-range values opened: " << opened << ", longest open " << longestOpenMs << " ms, peak memory "
              << peakMiB() << " MiB\n";
}

TEST_F(HostileFilesTest, PreProcessingAndDisparityValuesBeyondTheirWidgetsAreRefusedOnEveryPath) {
    const BuiltForm<Ui_ProcessTab_Min> minForm;
    const BuiltForm<Ui_ProcessTab_Disp> dispForm;
    struct Tab {
        const TabLimits& limits;
        const QWidget& form;
        std::unique_ptr<TABpar> defaults;
        std::function<TABpar&(FileParts&)> record;
        bool stereoImport;
    };
    Tab tabs[] = {
        {processMinTabLimits(), minForm.host, std::make_unique<PROpar_Min>(),
         [](FileParts& f) -> TABpar& { return f.newest(QStringLiteral("Process_Min"), 0, kMinSlot); }, false},
        {processDispTabLimits(), dispForm.host, std::make_unique<PROpar_Disp>(), &disparity, true},
    };
    for (const Tab& t : tabs) {
        SCOPED_TRACE(t.limits.tab);
        expectBeyondLimitsRefused(t.limits, t.form, *t.defaults, t.record, t.stereoImport);
    }
}

// What Run cannot take is refused where it enters, on every path: a
// mandatory step that is no whole number, and window rows or per-row lists
// that are not one whole number for each row of the Process record (one
// more with the adaptive row), in the record and in the run record's copy.
TEST_F(HostileFilesTest, ValuesRunCannotTakeAreRefusedOnEveryPath) {
    using Edit = std::function<void(Value&)>;
    const Edit nan = [](Value& v) { v[0] = std::nan(""); };
    const Edit huge = [](Value& v) { v[0] = 1e308; };
    const Edit empty = [](Value& v) { v = Value(Value::List{}); };
    const Edit longer = [](Value& v) { v.append(v[0]); };
    struct Case {
        QString field;
        QString change;
        std::function<Value&(FileParts&)> at; // the value the edit changes
        Edit edit;
    };
    auto process = [](const char* field) {
        return [field](FileParts& f) -> Value& {
            return f.newest(QStringLiteral("Process"), 0, kPivSlot)[QLatin1String(field)];
        };
    };
    auto heights = [](FileParts& f) -> Value& { return f.newest(QStringLiteral("Process"), 0, kPivSlot)["Vect"][0]; };
    auto mandatory = [](FileParts& f) -> Value& { return f.item(0, 0)["mandatory"]; };
    std::vector<Case> cases = {
        {"mandatory", "NaN", mandatory, nan},
        {"mandatory", "1e308", mandatory, huge},
        {"Vect", "[]", process("Vect"), empty},
        {"Vect", "three lists", process("Vect"), [](Value& v) { v.list().pop_back(); }},
        {"Vect", "no heights", heights, empty},
        {"Vect", "a height of NaN", heights, nan},
        {"Vect", "a height of 1e308", heights, huge},
        {"Vect", "a height of 0", heights, [](Value& v) { v[0] = 0; }},
        {"Vect", "one height more", heights, longer},
        {"vDC", "2", process("vDC"), [](Value& v) { v[0] = 2; }},
        {"Vect", "[] in the run record's copy",
         [](FileParts& f) -> Value& { return f.item(0, kPivSlot).procdata()["PRO_dict"]; },
         [](Value& v) {
             v = ValueMap{{QStringLiteral("Vect"), Value(Value::List{})}};
         }},
    };
    for (const char* field : {"vFlagCalcVel", "vFlagWindowing", "vSemiDimCalcVel", "vMaxDisp", "vDC"})
        for (const auto& [change, edit] :
             {std::pair{"NaN", nan}, {"1e308", huge}, {"[]", empty}, {"one entry more", longer}})
            cases.push_back({QLatin1String(field), QLatin1String(change), process(field), edit});
    // The last workspace at start comes last: it leaves the window empty.
    for (Path path : {workspaceOpen, projectOpen, processImport, lastWorkspace})
        for (const Case& c : cases) {
            const QByteArray what = (c.field + QStringLiteral(": ") + c.change).toUtf8();
            SCOPED_TRACE(what.toStdString() + " / path " + std::to_string(path));
            const Hostile h{what.constData(), kAll, [&c](FileParts& f) { c.edit(c.at(f)); }, ""};
            expectRefused(path, h, QLatin1Char('"') + c.field + QLatin1Char('"'));
            ASSERT_FALSE(HasFailure());
        }
    std::cout << "files Run cannot take opened: " << opened << ", longest open " << longestOpenMs << " ms\n";
}

// A configuration file whose filter half-width no spin box allows: refused
// at import, with the field and its range, so that no custom type is made
// whose stability check would fill the memory; a custom type file changed
// the same way is not offered.
TEST_F(HostileFilesTest, AConfigurationFileOrCustomTypeBeyondTheLimitsIsRefused) {
    Process_Tab& tab = process();
    const QString cfg = dir + QStringLiteral("c.cfg");
    tab.cfgFileDialog = [cfg](QWidget*) { return cfg; };
    boxesDuring([&] { tab.ui().button_save_cfg->click(); });
    QString text = readText(cfg);
    const QRegularExpression halfWidth(
        QStringLiteral("(?m)^\\[[^\\]\\n]*\\](?=,\\s+Half-width of the filtering window)"));
    ASSERT_TRUE(text.contains(halfWidth)) << text.toStdString();
    text.replace(halfWidth, QStringLiteral("[ 1e9 0 0 ]"));
    const QString bad = dir + QStringLiteral("wide.cfg");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    auto customTypes = [] { return CustomLibrary::readCustomListFile(); };
    const QStringList before = customTypes();
    const QStringList shown = boxesDuring([&] {
        tab.runCustomDialog = [bad](QWidget* parent) {
            Custom_Top dialog(parent);
            dialog.importFileDialog = [bad](QWidget*) { return bad; };
            dialog.ui().button_import->click();
            dialog.done(0);
        };
        tab.ui().button_edit_custom->click();
        QApplication::processEvents();
    });
    const QString all = shown.join(QStringLiteral("\n"));
    // The half-width of the selected row, named in its quotes (not the
    // list of the rows, checked after it).
    EXPECT_TRUE(all.contains(QStringLiteral(
        "The value 1000000000 of \"SemiDimCalcVel\" is out of the range 0 to 10000 that the Process tab allows.")))
        << all.toStdString();
    EXPECT_EQ(customTypes(), before);

    // The same value in a custom type's own file.
    PROpar wide(3, {64}, {32}, ProcStep{ProcessTypes::piv, StepTypes::piv});
    wide["vSemiDimCalcVel"][0] = 1000000000;
    {
        const writtenFiles::Unchecked hostile;
        CustomLibrary::writeType(wide, QStringLiteral("wide"));
    }
    EXPECT_FALSE(CustomLibrary::setCustomList([](std::unique_ptr<PROpar>, const QString&) {}).contains("wide"));
    QFile::remove(CustomLibrary::typeFile(QStringLiteral("wide")));
}

// A project file refused for one value leaves the window as it was, and the
// next project Open takes the good file.
TEST_F(HostileFilesTest, AfterARefusedProjectTheNextProjectOpens) {
    const Hostile nan{"a selected process of NaN", projectOpen,
                      [](FileParts& f) { (*f.project())["process"] = std::nan(""); }, "\"process\""};
    expectRefused(projectOpen, nan, QStringLiteral("\"process\""));
    const QStringList shown = open(projectOpen, good.at(projectOpen));
    EXPECT_TRUE(shown.filter(QStringLiteral("Error")).isEmpty()) << shown.join("\n").toStdString();
    EXPECT_EQ(projects(), 2);
    EXPECT_EQ(window->TREpar()["project"], Value(1));
}

// A project whose retrieval fails after it was taken in: the box says why,
// the store, the selection and the workspace record are as they were, and
// the same file opens next time.
TEST_F(HostileFilesTest, AProjectWhoseRetrievalFailsLeavesTheWindowAsItWas) {
    const Value store = window->itemList();
    const std::unique_ptr<TABpar> selection = window->TREpar().duplicate();
    const bool saved = window->GFLpar()["FlagSaved"].toBool();
    testSeams::projectTaken = [] { throw std::runtime_error("the project cannot be shown"); };
    const auto reset = qScopeGuard([] { testSeams::projectTaken = nullptr; });
    const QString all = open(projectOpen, good.at(projectOpen)).join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(QStringLiteral("the project cannot be shown"))) << all.toStdString();
    EXPECT_TRUE(window->itemList() == store);
    EXPECT_TRUE(window->TREpar().isEqualTo(*selection, {QStringLiteral("tip")}, {}, true));
    EXPECT_EQ(window->GFLpar()["FlagSaved"].toBool(), saved);
    EXPECT_EQ(explorer().projectTree->projectCount(), 1);
    testSeams::projectTaken = nullptr;
    const QStringList shown = open(projectOpen, good.at(projectOpen));
    EXPECT_TRUE(shown.filter(QStringLiteral("Error")).isEmpty()) << shown.join("\n").toStdString();
    EXPECT_EQ(projects(), 2);
}

// A file the reader takes whose form, as the window would save it once
// taken, would not open again: refused on File > Open and on the project
// bar's Open with a box saying so, the window as it was; the same file
// opens once its saved form reads back.
TEST_F(HostileFilesTest, AFileWhoseSavedFormWouldNotOpenAgainIsRefusedOnEachOpen) {
    const auto reset = qScopeGuard([] { testSeams::listReread = nullptr; });
    const struct {
        Path path;
        const char* label;
        int projectsAfter;
    } opens[] = {{workspaceOpen, "File > Open", 1}, {projectOpen, "the project bar's Open", 2}};
    for (const auto& o : opens) {
        SCOPED_TRACE(o.label);
        const Value store = window->itemList();
        const std::unique_ptr<TABpar> selection = window->TREpar().duplicate();
        testSeams::listReread = [] { throw std::runtime_error("the saved form reads back otherwise"); };
        const QString all = open(o.path, good.at(o.path)).join(QStringLiteral("\n"));
        EXPECT_TRUE(all.contains(QStringLiteral("Saved as the window would save it, it could not be opened again: "
                                                "the saved form reads back otherwise")))
            << all.toStdString();
        EXPECT_TRUE(window->itemList() == store);
        EXPECT_TRUE(window->TREpar().isEqualTo(*selection, {QStringLiteral("tip")}, {}, true));
        testSeams::listReread = nullptr;
        const QStringList shown = open(o.path, good.at(o.path));
        EXPECT_TRUE(shown.filter(QStringLiteral("Error")).isEmpty()) << shown.join("\n").toStdString();
        EXPECT_EQ(projects(), o.projectsAfter);
    }
}

namespace {

// What the header shows of the run controls: Run and Pause, seen and usable.
std::array<bool, 4> runButtons(Ui_gFluxa& form) {
    return {form.button_Run->isVisible(), form.button_Run->isEnabled(), form.button_pause->isVisible(),
            form.button_pause->isEnabled()};
}

} // namespace

// A Run whose start fails tells why in a box and leaves the run state and
// the Run and Pause buttons as they were; the next Run runs.
TEST_F(JourneyTest, AFailedRunPutsTheRunStateAndItsButtonsBack) {
    make();
    setUpFirstPiv();
    auto buttons = [this] { return runButtons(form()); };
    const auto before = buttons();
    ASSERT_TRUE(before[0] && before[1]);
    testSeams::runQueueStart = [] { throw std::runtime_error("the queue cannot start"); };
    const auto reset = qScopeGuard([] { testSeams::runQueueStart = nullptr; });
    const QStringList shown = boxesDuring([&] {
        form().button_Run->click();
        QApplication::processEvents();
    });
    EXPECT_TRUE(shown.join(QStringLiteral("\n")).contains(QStringLiteral("the queue cannot start")))
        << shown.join("\n").toStdString();
    EXPECT_EQ(window->FlagRun(), RunControl::idle);
    EXPECT_EQ(buttons(), before);
    testSeams::runQueueStart = nullptr;
    runToTheImagesMean();
}

// A start that fails once its steps are marked queued puts every step, the
// run state and the buttons back and tells why; then Save as writes without
// a pause question, Run runs, and a close event closes the window and keeps
// the workspace.
TEST_F(JourneyTest, AStartFailingOnceTheStepsAreQueuedPutsEverythingBack) {
    make();
    setUpFirstPiv();
    // Where the window keeps a step's run state: its item, its run record
    // and the shown tab's record.
    auto codes = [this] {
        return std::array{item(0)["flagRun"].toInt(), item(1)["flagRun"].toInt(), item(1).procdata()["flagRun"].toInt(),
                          process().TABpar()["flagRun"].toInt()};
    };
    const auto codesBefore = codes();
    const auto buttonsBefore = runButtons(form());
    ASSERT_EQ(codesBefore[1], RunState::notRun);
    bool queued = false;
    testSeams::runQueueStepsQueued = [&] {
        queued = item(1)["flagRun"].toInt() == RunState::queued;
        throw std::runtime_error("the queue cannot go on");
    };
    const auto reset = qScopeGuard([] { testSeams::runQueueStepsQueued = nullptr; });
    const QString shown = boxesDuring([&] {
                              form().button_Run->click();
                              QApplication::processEvents();
                          }).join(QStringLiteral("\n"));
    testSeams::runQueueStepsQueued = nullptr;
    EXPECT_TRUE(queued) << "the seam runs once the steps are marked queued";
    EXPECT_TRUE(shown.contains(QStringLiteral("Error while starting the process queue:\nthe queue cannot go on")))
        << shown.toStdString();
    EXPECT_EQ(codes(), codesBefore);
    EXPECT_EQ(runButtons(form()), buttonsBefore);
    ASSERT_EQ(window->FlagRun(), RunControl::idle);
    ASSERT_EQ(window->runQueue()->runner().FlagRun(), RunControl::idle);

    const QString saved = tmp.filePath(QStringLiteral("after"));
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return saved;
    };
    EXPECT_EQ(boxesDuring([&] { form().actionSaveas->trigger(); }), QStringList());
    EXPECT_TRUE(QFileInfo::exists(saved + QStringLiteral(".fluxa_wksp")));

    runToTheImagesMean();

    // The boxes are answered as Run's were, with their default buttons.
    QFile::remove(lastcfgname());
    quitAskedOnce();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(lastcfgname()));
}

namespace {

// `rows` (lists of whole numbers, all as long) as one array.
NdArray arrayOfRows(const Value& rows) {
    std::vector<std::int64_t> v;
    for (const Value& row : rows.list())
        for (const Value& x : row.list()) v.push_back(x.toInt64());
    const auto n = std::int64_t(rows.size());
    return NdArray::fromVector<std::int64_t>({n, n ? std::int64_t(v.size()) / n : 0}, std::span<const std::int64_t>(v));
}

// Calls `f` on the windows of every Process record in `v`; the number of
// records.
int forEachWindowRows(Value& v, const std::function<void(Value& rows)>& f) {
    int n = 0;
    if (v.isList())
        for (Value& e : v.list()) n += forEachWindowRows(e, f);
    if (v.isRecord() && v.record().parClass() == QLatin1String("PROpar")) {
        f(v.record()["Vect"]);
        ++n;
    }
    return n;
}

// The list file's side values written in place of their references, the
// side file removed.
void inlineSideValues(const QString& file) {
    QFile side(sideFileName(file));
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    const QJsonObject values = QJsonDocument::fromJson(side.readAll()).object();
    side.close();
    ASSERT_TRUE(side.remove());
    QFile list(file);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(list.readAll());
    list.close();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key() == QLatin1String("__save_id__")) continue;
        const QRegularExpression ref(QStringLiteral(R"re(\{\s*"__file_ref__":\s*"%1",\s*"__save_id__":\s*"[^"]*"\s*\})re")
                                         .arg(it.key()));
        ASSERT_TRUE(text.contains(ref)) << it.key().toStdString();
        text.replace(ref, QString::fromLatin1(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact)));
    }
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(text.toLatin1());
}

} // namespace

// Window rows stored as arrays, in the side file or inline in the
// workspace file, are taken as the rows they hold: the workspace opens
// without a box, and Run runs to the images' mean.
TEST_F(JourneyTest, WindowRowsStoredAsArraysAreTakenAsTheirRowsAndRunRuns) {
    make();
    setUpFirstPiv();
    const QString written = tmp.filePath(QStringLiteral("rows.fluxa_wksp"));
    const auto to = [](const QString& file) {
        return [file](QWidget*, const QString&, const QString&, const QString&) { return file; };
    };
    window->files().fileDialogs().saveFile = to(written);
    EXPECT_EQ(boxesDuring([&] { form().actionSaveas->trigger(); }), QStringList());
    for (const bool inlined : {false, true}) {
        SCOPED_TRACE(inlined ? "inline" : "in the side file");
        LoadedList loaded = loadList(written);
        ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
        ASSERT_GT(forEachWindowRows(*loaded.list, [](Value& rows) { rows = Value(arrayOfRows(rows)); }), 0);
        const QString file = tmp.filePath(inlined ? QStringLiteral("inline.fluxa_wksp") : QStringLiteral("side.fluxa_wksp"));
        saveList(*loaded.list, file);
        ASSERT_TRUE(QFileInfo::exists(sideFileName(file)));
        if (inlined) inlineSideValues(file);
        ASSERT_FALSE(HasFatalFailure());
        const QStringList shown = boxesAnswered(
            [&] {
                window->files().fileDialogs().openFile = to(file);
                form().actionOpen->trigger();
                QApplication::processEvents();
            },
            [](const QString& text) {
                if (text.startsWith(QStringLiteral("The current workspace is unsaved"))) return QStringLiteral("No");
                return text.startsWith(QStringLiteral("Are you sure")) ? QStringLiteral("Yes") : QString();
            });
        EXPECT_TRUE(shown.filter(QStringLiteral("Error")).isEmpty()) << shown.join("\n").toStdString();
        forEachWindowRows(window->itemList(), [](Value& rows) {
            EXPECT_TRUE(rows.isList() && rows[0].isList()) << rows.repr().toStdString();
        });
        showStep(StepTypes::piv);
        const Value& rows = process().TABpar()["Vect"];
        ASSERT_TRUE(rows.isList() && rows[0].isList()) << rows.repr().toStdString();
        runToTheImagesMean();
    }
}

namespace {

// The fields a file holds empty, by record class: what a reader must take
// from our writer.
QStringList emptyFields(const Value& v) {
    QStringList found;
    std::function<void(const Value&)> walk = [&](const Value& x) {
        if (x.isList()) {
            for (const Value& e : x.list()) walk(e);
        } else if (x.isRecord()) {
            const TABpar& r = x.record();
            for (const QString& f : r.fieldNames())
                if (const Value* own = r.find(f)) {
                    const QString line = r.parClass() + QLatin1Char('.') + f;
                    if (own->isNull() && !found.contains(line))
                        found << line;
                    else if (own->isRecord())
                        walk(*own);
                }
        }
    };
    walk(v);
    found.sort();
    return found;
}

} // namespace

// What the window writes, every reader takes back: processes of every kind
// (one of them run) saved with File > Save as, project Save as and process
// Save as, reopened with File > Open, project Open, process Import and as the
// last workspace at start, without a box.
TEST_F(JourneyTest, EveryKindOfProcessSavedByTheWindowReopensThroughEachReader) {
    make();
    setUpFirstPiv();
    runToTheImagesMean();
    const std::array kinds{ProcessTypes::piv, ProcessTypes::min, ProcessTypes::piv, ProcessTypes::spiv,
                           ProcessTypes::cal};
    for (std::size_t k = 1; k < kinds.size(); ++k) explorer().addProcess(kinds[k]);
    QApplication::processEvents();
    const QString dir = tmp.filePath(QStringLiteral("saved/"));
    QDir().mkpath(dir);
    auto to = [](const QString& file) {
        return [file](QWidget*, const QString&, const QString&, const QString&) { return file; };
    };
    const QString workspace = dir + QStringLiteral("w.fluxa_wksp"), project = dir + QStringLiteral("p.fluxa_proj");
    ProcessTree* tree = explorer().processTree;
    const int processes = tree->topLevelItemCount();
    ASSERT_EQ(processes, 5);
    QStringList processFiles;
    QStringList shown = boxesDuring([&] {
        window->files().fileDialogs().saveFile = to(workspace);
        form().actionSaveas->trigger();
        window->files().fileDialogs().saveFile = to(project);
        explorer().projectActionBar->button("saveas")->click();
        for (int row = 0; row < processes; ++row) {
            tree->setCurrentItem(tree->topLevelItem(row));
            explorer().processTree_item_selection(tree);
            processFiles << dir + QStringLiteral("process%1").arg(row) + processExt(kinds[std::size_t(row)]);
            ProcessTreeCommands::saveFileDialog = to(processFiles.back());
            explorer().processActionBar->button("saveas")->click();
        }
    });
    ProcessTreeCommands::saveFileDialog = nullptr;
    const LoadedList saved = loadList(workspace);
    ASSERT_TRUE(saved.list) << saved.error.toStdString();
    std::cout << "fields the window writes empty: " << emptyFields(*saved.list).join(", ").toStdString() << "\n";

    const auto answer = [](const QString& text) {
        return text.startsWith(QStringLiteral("The current workspace is unsaved")) ? QStringLiteral("No")
                                                                                   : QStringLiteral("Yes");
    };
    shown << boxesAnswered(
        [&] {
            window->files().fileDialogs().openFile = to(workspace);
            form().actionOpen->trigger();
            QApplication::processEvents();
        },
        answer);
    EXPECT_EQ(tree->topLevelItemCount(), processes);
    shown << boxesAnswered(
        [&] {
            window->files().fileDialogs().openFile = to(project);
            explorer().projectActionBar->button("open")->click();
            QApplication::processEvents();
        },
        answer);
    EXPECT_EQ(explorer().projectTree->projectCount(), 2);
    for (const QString& file : processFiles) {
        shown << boxesAnswered(
            [&] {
                ProcessTreeCommands::openFileDialog = to(file);
                explorer().processActionBar->button("import")->click();
                QApplication::processEvents();
            },
            answer);
    }
    ProcessTreeCommands::openFileDialog = nullptr;
    EXPECT_EQ(tree->topLevelItemCount(), 2 * processes);
    QFile::remove(lastcfgname());
    ASSERT_TRUE(QFile::copy(workspace, lastcfgname()));
    if (QFileInfo::exists(sideFileName(workspace))) QFile::copy(sideFileName(workspace), sideFileName(lastcfgname()));
    shown << boxesAnswered(
        [&] {
            window.reset();
            make();
            window->show();
            QApplication::processEvents();
        },
        answer);
    EXPECT_EQ(window->itemList().list()[0].size(), 1u);
    const QStringList errors = shown.filter(QStringLiteral("Error"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
