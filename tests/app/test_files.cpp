// Workspace and project files through the real window: save, reopen, broken
// files, the last-workspace file and its lock, New and Close, the title.

#include "WindowFixture.h"

#include "ModalTools.h"
#include "WrittenFiles.h"
#include "app/ExplorerSync.h"
#include "app/LastWorkspaceLock.h"
#include "app/ReleaseAndRelaunch.h"
#include "core/PrintCapture.h"
#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "explorer/ProcessButtons.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "explorer/TreeCommands.h"
#include "ui_gFluxa.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Answers the modal boxes that open, in order, by the text of the button to
// press ("" closes the box); keeps their titles and texts.
class BoxAnswers {
public:
    explicit BoxAnswers(QStringList answers) : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    ~BoxAnswers() { timer_.stop(); }
    QStringList titles, texts;
    int unanswered = 0;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        titles << box->windowTitle();
        texts << box->text();
        const QString answer = answers_.isEmpty() ? QString() : answers_.takeFirst();
        if (answers_.isEmpty() && answer.isEmpty()) ++unanswered;
        QAbstractButton* b = answer.isEmpty() ? nullptr : buttonWithText(box, answer);
        if (b) b->click();
        else box->done(0);
    }
    QStringList answers_;
    QTimer timer_;
};

// The file's JSON without the save dates.
QJsonValue withoutSavedDates(const QJsonValue& v) {
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& e : v.toArray())
            out.append(withoutSavedDates(e));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() != QLatin1String("savedDate")) out.insert(it.key(), withoutSavedDates(it.value()));
        return out;
    }
    return v;
}

QJsonValue fileJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument d = QJsonDocument::fromJson(f.readAll());
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The files of `folder` by name, with their bytes.
QMap<QString, QByteArray> folderBytes(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        out.insert(name, fileBytes(QDir(folder).filePath(name)));
    return out;
}

// Copies the files of `from` into the new folder `to`, as a user copies a
// folder to another disk.
void copyFolder(const QString& from, const QString& to) {
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) << name.toStdString();
}

// The store a workspace or project file holds (a project file is a store of
// one project).
Value& storeIn(Value& list, const QString& file) { return file.endsWith(outExt::wksp) ? list[2] : list; }

// The processes of project `p` in the workspace or project file `file`.
int processesIn(const QString& file, int p) {
    LoadedList loaded = loadList(file);
    if (!loaded.list) return -1;
    return ProcessView(storeIn(*loaded.list, file), p, 0).count();
}

// The mend an earlier release's window size is told with.
const QString kWindowMended = QStringLiteral(
    "The value 70000 of \"Vect\" is out of the range 4 to 65536 that the Process tab allows: it was set to 65536.");

// The file as an earlier release wrote it: the PIV step of the first process
// of project 0 with a window of 70000, which this one mends (kWindowMended).
void storeAnEarlierWindowSize(const QString& file) {
    LoadedList loaded = loadList(file);
    ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
    ProcessView view(storeIn(*loaded.list, file), 0, 0);
    constexpr std::size_t pivSlot = 2; // the process row, the minimum step, the PIV step
    Value& history = view.tabLevel(int(tabWidgetNames().indexOf(QStringLiteral("Process"))))[0][pivSlot - 1];
    history.list().back().record()[QStringLiteral("Vect")][0][0] = 70000;
    const writtenFiles::Unchecked earlier;
    saveList(*loaded.list, file);
}

// The share of the file read that a line of the "Loading" box tells; -1 for
// any other line.
int percentRead(const QString& line) {
    static const QRegularExpression reading(QStringLiteral("^Reading the file: (\\d+) %$"));
    const QRegularExpressionMatch m = reading.match(line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The line of the "Loading" box that tells how far a load is: each text as
// it was painted (once each, in order), and a picture of the box as the
// line passed half the file.
class LoadingLinePaints : public QObject {
public:
    QStringList painted;
    QImage halfway;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* line = qobject_cast<QLabel*>(watched);
        if (event->type() == QEvent::Paint && line &&
            line->objectName() == QLatin1String("qt_msgbox_informativelabel") &&
            line->window()->windowTitle() == QLatin1String("Loading") && painted.value(painted.size() - 1) != line->text()) {
            painted << line->text();
            if (halfway.isNull() && percentRead(line->text()) >= 50) halfway = line->window()->grab().toImage();
        }
        return QObject::eventFilter(watched, event);
    }
};

class FilesTest : public WindowTest {
protected:
    gFluxa& makeWithDialogs() {
        gFluxa& w = make();
        w.files().fileDialogs().openFile = [this](QWidget*, const QString& title, const QString&, const QString& filter) {
            asked << title + QStringLiteral(" | ") + filter;
            return openAnswer;
        };
        w.files().fileDialogs().saveFile = [this](QWidget*, const QString& title, const QString& proposal, const QString& filter) {
            asked << title + QStringLiteral(" | ") + filter;
            proposals << proposal;
            return saveAnswer;
        };
        return w;
    }
    // A project with a PIV process, made through the explorer.
    void addProjectWithProcess(gFluxa& w) {
        w.form().Explorer->projectActionBar->button("new")->click();
        QApplication::processEvents();
        w.form().Explorer->addProcess(ProcessTypes::piv);
        QApplication::processEvents();
    }
    // The window's explorer with its first process selected, as a click on
    // its row leaves it.
    static Fluxa_Explorer& firstProcessSelected(gFluxa& w) {
        Fluxa_Explorer& explorer = *w.form().Explorer;
        ProcessTree* tree = explorer.processTree;
        tree->setCurrentItem(tree->topLevelItem(0));
        explorer.processTree_item_selection(tree);
        return explorer;
    }
    // A double click on the PIV button of the process bar: a process in the
    // selected project.
    static void addPivProcess(gFluxa& w) {
        QTest::mouseDClick(w.form().Explorer->processButtonBar->buttons.value(ProcessTypes::piv), Qt::LeftButton);
        QApplication::processEvents();
    }
    // The folder a/ with the workspace w and, in it, the project p with one
    // process, saved there with the window's Save as; the workspace's first
    // project (before p) is saved in `elsewhere` when it is not empty.
    void saveInFolderA(gFluxa& w, const QString& elsewhere = {}) {
        if (!elsewhere.isEmpty()) {
            addProjectWithProcess(w);
            saveAnswer = elsewhere;
            w.form().Explorer->projectActionBar->button("saveas")->click();
        }
        addProjectWithProcess(w);
        saveAnswer = file(QStringLiteral("a/p"));
        w.form().Explorer->projectActionBar->button("saveas")->click();
        saveAnswer = file(QStringLiteral("a/w"));
        w.form().actionSaveas->trigger();
        for (const char* name : {"a/w.fluxa_wksp", "a/p.fluxa_proj"})
            ASSERT_TRUE(QFile::exists(file(QLatin1String(name)))) << name;
    }
    // Opens the workspace or project file `path` as a user does: File > Open
    // or the project bar's Open. The boxes shown (a workspace left unsaved is
    // not saved).
    QStringList openAsUser(gFluxa& w, const QString& path) {
        openAnswer = path;
        return boxesAnswered(
            [&] {
                if (path.endsWith(outExt::wksp))
                    w.form().actionOpen->trigger();
                else
                    w.form().Explorer->projectActionBar->button("open")->click();
                QApplication::processEvents();
            },
            [](const QString& text) {
                return text.startsWith(QStringLiteral("The current workspace is unsaved")) ? QStringLiteral("No")
                                                                                           : QStringLiteral("Yes");
            });
    }
    // Saves the workspace or project of `path` as a user does: File > Save or
    // the project bar's Save. The boxes shown.
    static QStringList saveAsUser(gFluxa& w, const QString& path) {
        return boxesDuring([&] {
            if (path.endsWith(outExt::wksp))
                w.form().actionSave->trigger();
            else
                w.form().Explorer->projectActionBar->button("save")->click();
            QApplication::processEvents();
        });
    }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString title(const gFluxa&, const QString& suffix = {}) const {
        return QStringLiteral("Fluxa (v%1)").arg(currentVersion()) + suffix;
    }

    QTemporaryDir dir_;
    QString openAnswer, saveAnswer;
    QStringList asked, proposals;
};

} // namespace

// ================================================================ save and reopen

// A save writes the store itself, not a copy of it: afterwards the lists
// that the tabs and the explorer are bound to are still the store's own.
TEST_F(FilesTest, ASaveKeepsTheStoresOwnLists) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    std::vector<const Value*> bound;
    for (const Value& level : w.itemList().list()) bound.push_back(&level[0]);
    ASSERT_TRUE(w.files().save_current_workspace(file(QStringLiteral("kept.fluxa_wksp"))));
    ASSERT_EQ(w.itemList().size(), bound.size());
    for (std::size_t k = 0; k < bound.size(); ++k)
        EXPECT_EQ(&w.itemList()[k][0], bound[k]) << "level " << k << " of the store is another list after the save";
}

TEST_F(FilesTest, SavedReopenedAndSavedAgainTheWorkspaceIsTheSame) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    saveAnswer = file(QStringLiteral("my run"));
    EXPECT_TRUE(w.files().saveas_current_workspace());
    const QString saved = file(QStringLiteral("my run.fluxa_wksp"));
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_EQ(w.GFLpar()["name"].toText(), "my run") << "a never-saved workspace takes the file's name";
    EXPECT_EQ(w.GFLpar()["outName"].toText(), saved);
    EXPECT_TRUE(w.GFLpar()["FlagSaved"].toBool());
    EXPECT_EQ(w.windowTitle(), title(w, QStringLiteral(": ") + saved));
    EXPECT_EQ(asked.value(0), "Select location and name of the workspace file to save | *.fluxa_wksp");
    EXPECT_EQ(proposals.value(0), "Workspace");

    const std::unique_ptr<TABpar> workspace = w.GFLpar().duplicate();
    const Value store = w.itemList();
    const std::unique_ptr<TABpar> selection = w.TREpar().duplicate();
    w.files().close_workspace();
    ASSERT_TRUE(w.itemList().list()[0].list().empty());

    // Opened from another working folder: the records name the same files.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home_.path());
    const bool opened = w.files().open_workspace(saved);
    QDir::setCurrent(cwd);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(w.GFLpar().isEqualTo(*workspace, {}, {}, true)) << w.GFLpar().printDifferences(*workspace, {}, {}, true).join('\n').toStdString();
    EXPECT_TRUE(w.TREpar().isEqualTo(*selection, {}, {}, true));
    EXPECT_TRUE(w.itemList() == store);
    EXPECT_EQ(w.form().Explorer->projectTree->topLevelItemCount(), 1);

    ASSERT_TRUE(w.files().save_current_workspace(saved));
    const QJsonValue first = withoutSavedDates(fileJson(saved));
    EXPECT_FALSE(first.isUndefined());
    w.files().close_workspace();
    ASSERT_TRUE(w.files().open_workspace(saved));
    ASSERT_TRUE(w.files().save_current_workspace(saved));
    EXPECT_EQ(withoutSavedDates(fileJson(saved)), first);
}

TEST_F(FilesTest, TheFileNameEndsWithOneExtension) {
    gFluxa& w = makeWithDialogs();
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"a", "a.fluxa_wksp"},
        {"b.fluxa_wksp", "b.fluxa_wksp"},
        {"c.fluxa_wksp.fluxa_wksp", "c.fluxa_wksp.fluxa_wksp"},
        {"sub//d ", "sub/d.fluxa_wksp"},
    };
    for (const auto& c : cases) {
        saveAnswer = dir_.path() + QLatin1Char('/') + QString::fromLatin1(c.typed);
        const QString got = w.files().saveas_current_structure(QStringLiteral("workspace"), outExt::wksp, {}, w.GFLpar(), false);
        EXPECT_EQ(got, dir_.path() + QLatin1Char('/') + QString::fromLatin1(c.expected)) << c.typed;
    }
    saveAnswer.clear();
    EXPECT_TRUE(w.files().saveas_current_structure(QStringLiteral("workspace"), outExt::wksp, {}, w.GFLpar()).isEmpty());
}

TEST_F(FilesTest, AFailedWriteKeepsTheWorkspaceUnsavedAndSaysRetry) {
    gFluxa& w = makeWithDialogs();
    // A folder where the file should be: the write cannot happen.
    const QString blocked = file(QStringLiteral("blocked.fluxa_wksp"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    const Value nameBefore = w.GFLpar()["name"];
    BoxAnswers boxes({QStringLiteral("OK")});
    EXPECT_FALSE(w.files().save_current_workspace(blocked));
    EXPECT_EQ(w.GFLpar()["name"], nameBefore);
    EXPECT_EQ(w.GFLpar()["outName"].toText(), QString());
    EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    ASSERT_EQ(boxes.texts.size(), 1);
    // The file and the advice, then why it failed.
    EXPECT_TRUE(boxes.texts[0].startsWith("Error while saving the file " + blocked + "!\nPlease, retry.\n\n"))
        << boxes.texts[0].toStdString();
    EXPECT_GE(boxes.texts[0].count('\n'), 3) << boxes.texts[0].toStdString();
}

// Every save the user asks for that fails says its warning whole, the reason
// after it, and the same reason on the console's Error channel.
TEST_F(FilesTest, AFailedSaveSaysItsWarningWholeAndTheReasonAfterIt) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    Fluxa_Explorer& explorer = firstProcessSelected(w);
    QString processFile;
    ProcessTreeCommands::saveFileDialog = [&](QWidget*, const QString&, const QString&, const QString&) {
        return processFile;
    };
    const struct {
        const char* what;
        const char* file;
        const char* warning; // %1: the file
        std::function<void()> save;
    } cases[] = {
        {"workspace", "w.fluxa_wksp", "Error while saving the file %1!\nPlease, retry.",
         [&] { w.form().actionSaveas->trigger(); }},
        {"project", "p.fluxa_proj", "Error while saving the file %1!\nPlease, retry.",
         [&] { explorer.projectActionBar->button("saveas")->click(); }},
        {"process", "q.fluxa_piv", "Error while saving the configuration file %1!\nPlease, retry.",
         [&] {
             processFile = saveAnswer;
             explorer.processActionBar->button("saveas")->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder where the file should be: the write cannot happen.
        const QString blocked = file(QString::fromLatin1(c.file));
        ASSERT_TRUE(QDir().mkpath(blocked));
        saveAnswer = blocked;
        const QString warning = QString::fromLatin1(c.warning).arg(blocked);
        PrintCapture console;
        BoxAnswers boxes({QStringLiteral("OK")});
        c.save();
        QApplication::processEvents();
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("\n").toStdString();
        const QString& text = boxes.texts[0];
        ASSERT_TRUE(text.startsWith(warning + QStringLiteral("\n\n"))) << text.toStdString();
        const QString why = text.mid(warning.size() + 2);
        EXPECT_FALSE(why.trimmed().isEmpty()) << text.toStdString();
        const QString firstLine = warning.left(warning.indexOf(QLatin1Char('\n')) + 1);
        EXPECT_TRUE(console.contains((firstLine + why).toStdString())) << console.all();
    }
    ProcessTreeCommands::saveFileDialog = nullptr;
}

// A handler of a menu entry or button that fails is told in a "Warning!"
// box naming the entry or button bar and why, and the window goes on: the
// same commands write their files once the dialog answers.
TEST_F(FilesTest, AFailingMenuOrButtonHandlerIsToldInAWarningBox) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    Fluxa_Explorer& explorer = firstProcessSelected(w);
    bool failing = true;
    const FileDialogs::Ask ask = [&](QWidget*, const QString&, const QString&, const QString&) {
        if (failing) throw std::runtime_error("the file dialog cannot open");
        return saveAnswer;
    };
    w.files().fileDialogs().saveFile = ask;
    ProcessTreeCommands::saveFileDialog = ask;
    const auto reset = qScopeGuard([] { ProcessTreeCommands::saveFileDialog = nullptr; });
    const struct {
        const char* what;
        QWidget* owner;
        const char* file;
        std::function<void()> press;
    } cases[] = {
        {"File menu", &w, "w.fluxa_wksp", [&] { w.form().actionSaveas->trigger(); }},
        {"button", explorer.projectActionBar, "p.fluxa_proj",
         [&] { explorer.projectActionBar->button("saveas")->click(); }},
        {"button", explorer.processActionBar, "q.fluxa_piv",
         [&] { explorer.processActionBar->button("saveas")->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        failing = true;
        {
            BoxAnswers boxes({QStringLiteral("OK")});
            c.press();
            QApplication::processEvents();
            ASSERT_EQ(boxes.texts.size(), 1) << "no box told the failure";
            EXPECT_EQ(boxes.titles[0], QStringLiteral("Warning!"));
            const QString head =
                QStringLiteral("Error in %1 of %2:\n").arg(QLatin1String(c.what), c.owner->objectName());
            EXPECT_TRUE(boxes.texts[0].startsWith(head)) << boxes.texts[0].toStdString();
            EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("the file dialog cannot open")))
                << boxes.texts[0].toStdString();
        }
        failing = false;
        saveAnswer = file(QString::fromLatin1(c.file));
        BoxAnswers boxes({});
        c.press();
        QApplication::processEvents();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
        EXPECT_TRUE(QFileInfo::exists(saveAnswer));
    }
}

// ================================================================ files that cannot be opened

TEST_F(FilesTest, AFileThatCannotBeOpenedLeavesTheWorkspaceAndSaysWhy) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    const QString good = file(QStringLiteral("good.fluxa_wksp"));
    ASSERT_TRUE(w.files().save_current_workspace(good));
    saveAnswer = file(QStringLiteral("proj"));
    ASSERT_TRUE(w.files().saveas_project());
    const QByteArray bytes = fileBytes(good);
    // A second project so that the workspace differs from the file.
    w.form().Explorer->projectActionBar->button("new")->click();
    QApplication::processEvents();

    const struct {
        const char* name;
        QByteArray content;
        const char* why;
    } cases[] = {
        {"truncated.fluxa_wksp", bytes.left(bytes.size() / 2), "Error with loading the file"},
        {"empty.fluxa_wksp", QByteArray(), "Error with loading the file"},
        {"project.fluxa_wksp", fileBytes(file(QStringLiteral("proj.fluxa_proj"))), "holds no Fluxa workspace"},
        {"list.fluxa_wksp", QByteArray("[1, 2, 3]"), "Error with loading the file"},
    };
    for (const auto& c : cases) {
        const QString path = file(QString::fromLatin1(c.name));
        writeBytes(path, c.content);
        const Value store = w.itemList();
        const std::unique_ptr<TABpar> workspace = w.GFLpar().duplicate();
        BoxAnswers boxes({QStringLiteral("OK"), QStringLiteral("OK")});
        EXPECT_FALSE(w.files().open_workspace(path)) << c.name;
        EXPECT_TRUE(w.itemList() == store) << c.name;
        EXPECT_TRUE(w.GFLpar().isEqualTo(*workspace, {}, {}, true)) << c.name;
        EXPECT_EQ(w.form().Explorer->projectTree->topLevelItemCount(), 2) << c.name;
        ASSERT_EQ(boxes.texts.size(), 1) << c.name << ": one box says it";
        EXPECT_TRUE(boxes.texts[0].contains(path)) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromLatin1(c.why))) << c.name << ": " << boxes.texts[0].toStdString();
        EXPECT_TRUE(QFile::exists(path)) << "a file the user chose is never removed";
    }
}

TEST_F(FilesTest, ABrokenLastWorkspaceFileIsKeptAsideWithAWarning) {
    QDir().mkpath(userDataFolder());
    writeBytes(lastcfgname(), "[not a workspace");
    BoxAnswers boxes({QStringLiteral("OK"), QStringLiteral("OK")});
    gFluxa& w = make();
    EXPECT_TRUE(w.itemList().list()[0].list().empty());
    EXPECT_FALSE(QFile::exists(lastcfgname()));
    EXPECT_EQ(fileBytes(lastcfgname() + QStringLiteral(".bak")), "[not a workspace");
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_TRUE(boxes.texts.last().contains(QStringLiteral("Error with loading the last configuration file.")));
    EXPECT_TRUE(boxes.texts.last().contains(lastcfgname() + QStringLiteral(".bak")));
    // The next broken one does not replace it.
    window.reset();
    writeBytes(lastcfgname(), "[]");
    BoxAnswers more({QStringLiteral("OK"), QStringLiteral("OK")});
    make();
    EXPECT_EQ(fileBytes(lastcfgname() + QStringLiteral(".bak")), "[not a workspace");
    EXPECT_EQ(fileBytes(lastcfgname() + QStringLiteral(".1.bak")), "[]");
}

// A last workspace the program wrote at its quit, then changed in one
// place: whichever rule refuses it (the reader, or the window while it shows
// the workspace: a process without its records), the start tells it with
// the last-workspace warning and the reason, keeps the file aside as it was,
// and begins empty; the next quit leaves the kept file alone.
TEST_F(FilesTest, ALastWorkspaceThatCannotBeReadOrShownIsKeptAsideAndTheStartBeginsEmpty) {
    const struct {
        const char* what;
        std::function<void(Value& list)> edit;
    } cases[] = {
        {"the selected process 1e308",
         [](Value& l) {
             l[1].record()["process"] = 1e308;
             l[2][storeLevel::projects][0].record()["process"] = 1e308;
         }},
        {"a process without its records",
         [](Value& l) { l[2][storeLevel::processes][0][0][0] = Value(Value::List{}); }},
        {"a step linked to a list of texts",
         [](Value& l) {
             l[2][storeLevel::processes][0][0][0][2].record()["link"] = Value(Value::List(3, Value(QStringLiteral("x"))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            gFluxa& w = make();
            addProjectWithProcess(w);
            boxesDuring([&w] { w.close(); }, {"Yes"});
            ASSERT_TRUE(w.FlagClosing());
            window.reset();
        }
        LoadedList last = loadList(lastcfgname());
        ASSERT_TRUE(last.list && last.error.isEmpty()) << last.error.toStdString();
        c.edit(*last.list);
        {
            const writtenFiles::Unchecked hostile;
            saveList(*last.list, lastcfgname());
        }
        const QByteArray changed = fileBytes(lastcfgname());

        QStringList shown;
        {
            BoxAnswers boxes({QStringLiteral("OK"), QStringLiteral("OK")});
            make();
            QApplication::processEvents();
            shown = boxes.texts;
        }
        ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
        const QString bak = lastcfgname() + QStringLiteral(".bak");
        const QString box = shown[0];
        EXPECT_TRUE(box.startsWith(QStringLiteral("Error with loading the last configuration file.\n")))
            << box.toStdString();
        EXPECT_TRUE(box.endsWith(QStringLiteral("\nThe file was kept as %1.").arg(bak))) << box.toStdString();
        EXPECT_GE(box.count(QLatin1Char('\n')), 2) << "the reason between them: " << box.toStdString();
        EXPECT_TRUE(fileBytes(bak) == changed) << "kept as it was";
        EXPECT_EQ(window->itemList()[storeLevel::projects].size(), 0u) << "the start begins empty";

        boxesDuring([this] { window->close(); }, {"Yes"});
        window.reset();
        EXPECT_TRUE(fileBytes(bak) == changed) << "the quit leaves the kept file alone";
        const LoadedList after = loadList(lastcfgname());
        ASSERT_TRUE(after.list);
        EXPECT_EQ((*after.list)[2][storeLevel::projects].size(), 0u);
        QFile::remove(bak);
    }
}

// ================================================================ last-workspace file

TEST_F(FilesTest, WritingTheLastWorkspaceFileDoesNotMarkTheWorkspaceSaved) {
    gFluxa& w = make();
    addProjectWithProcess(w);
    ASSERT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    const Value savedDate = w.GFLpar()["savedDate"];
    ASSERT_TRUE(w.files().save_last_workspace());
    EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    EXPECT_EQ(w.GFLpar()["savedDate"], savedDate);
    EXPECT_TRUE(w.windowTitle().endsWith('*'));
    const LoadedList loaded = loadList(lastcfgname());
    ASSERT_TRUE(loaded.list);
    EXPECT_FALSE(loaded.list->list()[0].record()["FlagSaved"].toBool());
    // Reopened at the next start it is still unsaved, and the title names
    // no file.
    window.reset();
    gFluxa& again = make();
    EXPECT_EQ(again.itemList().list()[0].size(), 1u);
    EXPECT_FALSE(again.GFLpar()["FlagSaved"].toBool());
    EXPECT_EQ(again.windowTitle(), title(again, QStringLiteral("*")));
}

TEST_F(FilesTest, OnlyTheWindowHoldingTheLockWritesTheLastWorkspaceFile) {
    gFluxa& first = make();
    ASSERT_TRUE(first.files().lastWorkspaceLock()->held());
    first.GFLpar()["name"] = QStringLiteral("first");
    ASSERT_TRUE(first.files().save_last_workspace());
    const QByteArray written = fileBytes(lastcfgname());

    // A second running window reads the file but never writes or removes it.
    gFluxa second(false, qApp, captureSystemPalette());
    EXPECT_FALSE(second.files().lastWorkspaceLock()->held());
    EXPECT_EQ(second.GFLpar()["name"].toText(), "first");
    second.GFLpar()["name"] = QStringLiteral("second");
    EXPECT_FALSE(second.files().save_last_workspace());
    EXPECT_FALSE(second.files().lastWorkspaceLock()->removeFile());
    LastWorkspaceLock clean(lastcfgname());
    EXPECT_FALSE(clean.removeFile()) << "a clean start beside a running window keeps its file";
    EXPECT_EQ(fileBytes(lastcfgname()), written);

    // At quit it offers to save its unsaved workspace; No quits.
    {
        BoxAnswers boxes({QStringLiteral("No")});
        EXPECT_TRUE(second.files().offerToSaveBeforeQuit());
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Another Fluxa window keeps the last workspace")));
    }
    {
        BoxAnswers none({});
        EXPECT_TRUE(first.files().offerToSaveBeforeQuit());
        EXPECT_TRUE(none.texts.isEmpty()) << "the holder keeps its workspace in the file";
    }
    // Once the holder is gone the lock is free again.
    window.reset();
    LastWorkspaceLock next(lastcfgname());
    EXPECT_TRUE(next.held());
    EXPECT_TRUE(next.removeFile());
    EXPECT_FALSE(QFile::exists(lastcfgname()));
}

// ================================================================ New and Close

TEST_F(FilesTest, NewWithTheDialogCancelledGivesAnEmptyUnnamedWorkspace) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    w.GFLpar()["paletteType"] = 1;
    w.GFLpar()["fontPixelSize"] = 15;
    const Value created = w.GFLpar()["name_work"];
    // Unsaved: the offer to save (No), then the first question (Yes).
    BoxAnswers boxes({QStringLiteral("No"), QStringLiteral("Yes")});
    w.form().actionNew->trigger();
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], "The current workspace is unsaved. Do you want to save it before creating a new workspace?");
    EXPECT_EQ(boxes.texts[1], "Are you sure you want to proceed with creating a new workspace?");
    EXPECT_TRUE(w.itemList().list()[0].list().empty());
    EXPECT_EQ(w.GFLpar()["name"].toText(), "Workspace");
    EXPECT_EQ(w.GFLpar()["outName"].toText(), QString());
    EXPECT_NE(w.GFLpar()["name_work"], created) << "a new identity";
    EXPECT_TRUE(w.GFLpar()["date"].toText().startsWith(QStringLiteral("Modified : ")));
    EXPECT_EQ(w.GFLpar()["paletteType"].toInt(), 1) << "the window's state stays";
    EXPECT_EQ(w.GFLpar()["fontPixelSize"].toInt(), 15);
    EXPECT_FALSE(w.form().actionClose->isEnabled());
    EXPECT_TRUE(w.form().actionSave->isEnabled());
}

TEST_F(FilesTest, ANewWorkspaceWithAFileKeepsItsNameWhenSaved) {
    gFluxa& w = makeWithDialogs();
    w.GFLpar()["FlagSaved"] = true;
    saveAnswer = file(QStringLiteral("chosen"));
    BoxAnswers boxes({QStringLiteral("Yes")});
    w.files().menu_new_action();
    EXPECT_EQ(boxes.texts.size(), 1) << "a saved workspace is not offered to be saved";
    EXPECT_EQ(w.GFLpar()["outName"].toText(), file(QStringLiteral("chosen.fluxa_wksp")));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("chosen.fluxa_wksp")))) << "New writes nothing";
    EXPECT_TRUE(w.form().actionClose->isEnabled());
    ASSERT_TRUE(w.files().save_current_workspace(file(QStringLiteral("other.fluxa_wksp"))));
    EXPECT_EQ(w.GFLpar()["name"].toText(), "Workspace");
}

TEST_F(FilesTest, SaveAndCloseOfTheFileMenuWriteTheWorkspacesFileAndCloseIt) {
    gFluxa& w = makeWithDialogs();
    const QString path = file(QStringLiteral("menu.fluxa_wksp"));
    ASSERT_TRUE(w.files().save_current_workspace(path));
    addProjectWithProcess(w);
    ASSERT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    {
        BoxAnswers boxes({});
        w.form().actionSave->trigger();
        EXPECT_TRUE(boxes.texts.isEmpty()) << "idle: saved without a question";
    }
    EXPECT_TRUE(asked.isEmpty()) << "the workspace's own file, no dialog";
    EXPECT_TRUE(w.GFLpar()["FlagSaved"].toBool());
    const LoadedList saved = loadList(path);
    ASSERT_TRUE(saved.list);
    EXPECT_EQ(saved.list->list()[2].list()[0].size(), 1u);
    {
        BoxAnswers boxes({QStringLiteral("Yes")});
        w.form().actionClose->trigger();
        EXPECT_EQ(boxes.texts, (QStringList{"Are you sure you want to proceed with closing the current workspace?"}));
    }
    EXPECT_TRUE(w.itemList().list()[0].list().empty());
    EXPECT_EQ(w.GFLpar()["outName"].toText(), QString());
}

TEST_F(FilesTest, TheOfferToSaveSavesBeforeTheOperationAndACancelledSaveStopsIt) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    // Yes to save, but the save dialog is cancelled: nothing is closed.
    {
        BoxAnswers boxes({QStringLiteral("Yes"), QStringLiteral("Yes")});
        w.files().menu_close_action();
        EXPECT_EQ(w.itemList().list()[0].size(), 1u);
    }
    saveAnswer = file(QStringLiteral("kept"));
    {
        BoxAnswers boxes({QStringLiteral("Yes"), QStringLiteral("Yes")});
        w.files().menu_close_action();
        EXPECT_EQ(boxes.texts.value(1), "Are you sure you want to proceed with closing the current workspace?");
    }
    EXPECT_TRUE(w.itemList().list()[0].list().empty());
    EXPECT_EQ(w.GFLpar()["outName"].toText(), QString());
    // The save happened first: the file holds the project.
    const LoadedList kept = loadList(file(QStringLiteral("kept.fluxa_wksp")));
    ASSERT_TRUE(kept.list);
    EXPECT_EQ(kept.list->list()[2].list()[0].size(), 1u);
    EXPECT_TRUE(kept.list->list()[0].record()["FlagSaved"].toBool());
}

TEST_F(FilesTest, LoadFromTheMenuBringsBackTheReleaseStateAndKeepsTheWindowsOwnLook) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    const QString path = file(QStringLiteral("look.fluxa_wksp"));
    w.GFLpar()["paletteType"] = 1;
    w.GFLpar()["FlagOutDated"] = 2;
    w.GFLpar()["latestVersion"] = "9.9.9";
    ASSERT_TRUE(w.files().save_current_workspace(path));
    w.GFLpar()["paletteType"] = 0;
    w.GFLpar()["FlagOutDated"] = 0;
    w.GFLpar()["latestVersion"] = "";
    w.release()->setButtonDownload();
    ASSERT_FALSE(w.form().button_Fluxa_download->isVisibleTo(&w));
    openAnswer = path;
    BoxAnswers boxes({QStringLiteral("Yes")});
    w.form().actionOpen->trigger();
    EXPECT_EQ(asked.value(0), "Select a Fluxa workspace file | *.fluxa_wksp");
    EXPECT_EQ(w.GFLpar()["outName"].toText(), path);
    EXPECT_EQ(w.GFLpar()["paletteType"].toInt(), 0);
    EXPECT_EQ(w.itemList().list()[0].size(), 1u);
    // The file's release state, shown on the header's button.
    EXPECT_EQ(w.GFLpar()["FlagOutDated"].toInt(), 2);
    EXPECT_EQ(w.GFLpar()["latestVersion"].toText(), "9.9.9");
    EXPECT_TRUE(w.form().button_Fluxa_download->isVisibleTo(&w));
}

// A load holds the window's thread: the "Loading" box tells how far it is,
// the share of the file read growing as its records are built, painted as
// it grows, then the check of what the window took. So at File > Open and
// at a start with the file as the last workspace.
TEST_F(FilesTest, TheLoadingBoxTellsHowFarTheLoadIs) {
    const QString path = file(QStringLiteral("far.fluxa_wksp"));
    {
        gFluxa& w = makeWithDialogs();
        addProjectWithProcess(w);
        for (int k = 0; k < 2; ++k) w.form().Explorer->addProcess(ProcessTypes::piv);
        ASSERT_TRUE(w.files().save_current_workspace(path));
    }
    const struct {
        const char* what;
        std::function<void()> load;
    } paths[] = {
        {"File > Open",
         [&] {
             openAnswer = path;
             BoxAnswers boxes({QStringLiteral("Yes")});
             window->form().actionOpen->trigger();
         }},
        {"start",
         [&] {
             window.reset();
             QFile::remove(lastcfgname());
             ASSERT_TRUE(QFile::copy(path, lastcfgname()));
             make();
         }},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.what);
        LoadingLinePaints paints;
        qApp->installEventFilter(&paints);
        p.load();
        qApp->removeEventFilter(&paints);
        ASSERT_EQ(window->itemList()[storeLevel::processes][0][0].size(), 3u) << "the workspace was taken";
        const QStringList& shown = paints.painted;
        ASSERT_GE(shown.size(), 5) << shown.join(" | ").toStdString();
        EXPECT_EQ(shown.first(), "Reading the file: 0 %");
        EXPECT_EQ(shown.last(), "Checking the workspace...");
        int before = -1;
        for (const QString& text : shown.mid(0, shown.size() - 1)) {
            EXPECT_GT(percentRead(text), before) << shown.join(" | ").toStdString();
            before = percentRead(text);
        }
        EXPECT_EQ(before, 100);
        ASSERT_FALSE(paints.halfway.isNull());
        if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
            paints.halfway.save(qEnvironmentVariable("FLUXA_GRAB_DIR") + QStringLiteral("/loading_progress.png"));
    }
}

TEST_F(FilesTest, WhenIdleYesToTheOfferSavesAtOnceWhateverTheNextAnswer) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    saveAnswer = file(QStringLiteral("kept"));
    struct Case {
        const char* name;
        std::function<void()> operation;
        QString task;
    };
    const Case cases[] = {{"close", [&w] { w.files().menu_close_action(); }, "closing the current workspace"},
                          {"new", [&w] { w.files().menu_new_action(); }, "creating a new workspace"},
                          {"load", [&w] { w.files().menu_open_action(); }, "loading a previous workspace"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file(QStringLiteral("kept.fluxa_wksp")));
        w.GFLpar()["FlagSaved"] = false;
        w.GFLpar()["outName"] = "";
        BoxAnswers boxes({QStringLiteral("Yes"), QStringLiteral("No")});
        c.operation();
        EXPECT_EQ(boxes.texts, (QStringList{"The current workspace is unsaved. Do you want to save it before " + c.task + "?",
                                            "Are you sure you want to proceed with " + c.task + "?"}));
        // No to the operation: the workspace stays, saved to the file.
        EXPECT_EQ(w.itemList().list()[0].size(), 1u);
        EXPECT_TRUE(w.GFLpar()["FlagSaved"].toBool());
        const LoadedList kept = loadList(file(QStringLiteral("kept.fluxa_wksp")));
        ASSERT_TRUE(kept.list);
        EXPECT_EQ(kept.list->list()[2].list()[0].size(), 1u);
    }
}

TEST_F(FilesTest, TheProjectInformationShowsTheNameAsTyped) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    const QString name = QStringLiteral("<b>Run</b> & <i>wake</i>");
    w.itemList().list()[0].list()[0].record()["name"] = name;
    w.TREpar()["name"] = name;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    std::function<void(QWidget*)> read = [&](QWidget* box) {
        auto* b = qobject_cast<QMessageBox*>(box);
        text = b->text();
        format = b->textFormat();
        b->done(0);
    };
    whenModal(read);
    QAbstractButton* info = w.form().Explorer->projectActionBar->button("info");
    ASSERT_TRUE(info->isEnabled());
    info->click();
    EXPECT_TRUE(text.startsWith(name)) << text.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
}

// ================================================================ projects

TEST_F(FilesTest, AProjectSavedAndOpenedTwiceIsAppendedTwiceWithItsAddresses) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    saveAnswer = file(QStringLiteral("Project one"));
    w.form().Explorer->projectActionBar->button("saveas")->click();
    const QString path = file(QStringLiteral("Project one.fluxa_proj"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(proposals.value(0), "Project_1");
    TREpar* stored = w.form().Explorer->projectTree->storedProject(0);
    ASSERT_TRUE(stored);
    EXPECT_TRUE((*stored)["FlagSaved"].toBool());
    EXPECT_EQ((*stored)["outName"].toText(), path);

    openAnswer = path;
    w.GFLpar()["FlagSaved"] = true;
    w.form().Explorer->projectActionBar->button("open")->click();
    w.form().Explorer->projectActionBar->button("open")->click();
    EXPECT_EQ(asked.last(), "Select a Fluxa project file | *.fluxa_proj");
    ASSERT_EQ(w.itemList().list()[0].size(), 3u);
    EXPECT_EQ(w.form().Explorer->projectTree->topLevelItemCount(), 3);
    EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool());
    for (int p = 1; p < 3; ++p) {
        EXPECT_EQ((*w.form().Explorer->projectTree->storedProject(p))["project"].toInt(), p);
        const Value& process = w.itemList().list()[1].list()[std::size_t(p)].list()[0].list()[0];
        ASSERT_TRUE(process.list()[0].isRecord());
        EXPECT_EQ(process.list()[0].record()["ind"].list()[0].toInt(), p) << "the process names its new row";
    }
    EXPECT_EQ(w.TREpar()["project"].toInt(), 2) << "the opened project is selected";
}

TEST_F(FilesTest, AProjectFileThatCannotBeUsedLeavesTheStore) {
    gFluxa& w = makeWithDialogs();
    addProjectWithProcess(w);
    const QString ws = file(QStringLiteral("ws.fluxa_wksp"));
    ASSERT_TRUE(w.files().save_current_workspace(ws));
    const Value store = w.itemList();
    for (const QString& path : {ws, file(QStringLiteral("missing.fluxa_proj"))}) {
        openAnswer = path;
        BoxAnswers boxes({QStringLiteral("OK")});
        w.files().open_project();
        EXPECT_TRUE(w.itemList() == store) << path.toStdString();
        EXPECT_EQ(boxes.texts.size(), 1) << path.toStdString();
    }
}

// ================================================================ title

TEST_F(FilesTest, TheTitleNamesTheFileAndMarksAnUnsavedWorkspace) {
    gFluxa& w = makeWithDialogs();
    EXPECT_EQ(w.windowTitle(), title(w, QStringLiteral("*")));
    const QString run = file(QStringLiteral("run.fluxa_wksp"));
    ASSERT_TRUE(w.files().save_current_workspace(run));
    EXPECT_EQ(w.windowTitle(), title(w, QStringLiteral(": ") + run));
    addProjectWithProcess(w);
    w.sync().adjustWorkspaceHeader();
    EXPECT_EQ(w.windowTitle(), title(w, QStringLiteral(": ") + run + QStringLiteral("*")));
    // A title edited in the header renames the workspace.
    w.form().title_workspace->setText(QStringLiteral("Renamed"));
    w.files().updateWorkspaceTitle();
    EXPECT_EQ(w.GFLpar()["name"].toText(), "Renamed");
}

// A title typed in the header wider than the header is kept whole: only
// the label shortens it, the file holds what the user typed.
TEST_F(FilesTest, ALongTitleTypedInTheHeaderIsSavedWhole) {
    gFluxa& w = makeWithDialogs();
    saveAnswer = file(QStringLiteral("long.fluxa_wksp"));
    w.form().actionSaveas->trigger();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EditableLabel* title = w.form().title_workspace;
    ASSERT_TRUE(title->label->isVisible());
    const QString typed = QStringLiteral("Channel flow at Re 12000, second campaign, camera B, 2026-12-17");
    QTest::mouseDClick(title->label, Qt::LeftButton);
    ASSERT_TRUE(title->isEditing());
    QTest::keyClicks(title->edit, typed);
    QTest::keyClick(title->edit, Qt::Key_Return);
    ASSERT_FALSE(title->isEditing());
    EXPECT_EQ(w.GFLpar()["name"].toText(), typed);
    {
        BoxAnswers boxes({});
        w.form().actionSave->trigger();
    }
    const LoadedList saved = loadList(saveAnswer);
    ASSERT_TRUE(saved.list) << saved.error.toStdString();
    EXPECT_EQ(saved.list->list()[0].record()["name"].toText(), typed);
    // The label shows it shortened to the header's width.
    EXPECT_NE(title->label->text(), typed);
    EXPECT_TRUE(title->label->text().contains(QChar(0x2026))) << title->label->text().toStdString();
}

// ================================================================ copies

// A workspace and its project saved in a/, the folder copied to another
// place, the copy opened there: the saves write the copy, whatever place its
// files name, and a/ stays as it was. Opened as a workspace, its projects
// saved beside it move with it; one saved elsewhere keeps its file.
TEST_F(FilesTest, ACopyOfAFolderIsSavedWhereItWasOpened) {
    gFluxa& w = makeWithDialogs();
    const QString elsewhere = file(QStringLiteral("elsewhere/q.fluxa_proj"));
    saveInFolderA(w, elsewhere);
    const QMap<QString, QByteArray> original = folderBytes(file(QStringLiteral("a")));
    const QByteArray elsewhereBytes = fileBytes(elsewhere);
    const struct {
        const char* what;
        const char* opened;
        QStringList saved; // in the order the user saves them
    } cases[] = {
        {"File > Open",
         "b/w.fluxa_wksp",
         {file(QStringLiteral("b/w.fluxa_wksp")), file(QStringLiteral("b/p.fluxa_proj"))}},
        {"project Open", "c/p.fluxa_proj", {file(QStringLiteral("c/p.fluxa_proj"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString opened = file(QLatin1String(c.opened));
        copyFolder(file(QStringLiteral("a")), QFileInfo(opened).path());
        openAsUser(w, opened);
        const QString project = QFileInfo(opened).path() + QStringLiteral("/p.fluxa_proj");
        EXPECT_EQ(w.TREpar()["outName"].toText(), project) << "the selected project";
        const int p = w.TREpar()["project"].toInt();
        EXPECT_EQ((*w.form().Explorer->projectTree->storedProject(p))["outName"].toText(), project);
        if (opened.endsWith(outExt::wksp)) {
            EXPECT_EQ(w.GFLpar()["outName"].toText(), opened);
            EXPECT_EQ(w.windowTitle(), title(w, QStringLiteral(": ") + opened));
            EXPECT_EQ((*w.form().Explorer->projectTree->storedProject(0))["outName"].toText(), elsewhere)
                << "a project saved elsewhere keeps its file";
        }

        addPivProcess(w);
        for (const QString& saved : c.saved) {
            EXPECT_EQ(saveAsUser(w, saved), QStringList()) << saved.toStdString();
            EXPECT_EQ(processesIn(saved, saved.endsWith(outExt::wksp) ? p : 0), 2) << saved.toStdString();
        }
        EXPECT_TRUE(folderBytes(file(QStringLiteral("a"))) == original) << "the folder copied is left as it was";
        EXPECT_TRUE(fileBytes(elsewhere) == elsewhereBytes);
    }
}

// A file an earlier release wrote, mended on opening (the box says the next
// save keeps the mend): opened from a copy of its folder and saved, it holds
// the mend and opens again with nothing to tell; the file copied is left as
// it was.
TEST_F(FilesTest, AFileMendedOnOpeningIsSavedIntoItselfAndOpensAgainWithNothingToMend) {
    gFluxa& w = makeWithDialogs();
    saveInFolderA(w);
    for (const char* name : {"a/w.fluxa_wksp", "a/p.fluxa_proj"}) storeAnEarlierWindowSize(file(QLatin1String(name)));
    copyFolder(file(QStringLiteral("a")), file(QStringLiteral("b")));
    const QMap<QString, QByteArray> original = folderBytes(file(QStringLiteral("a")));
    for (const char* name : {"b/w.fluxa_wksp", "b/p.fluxa_proj"}) {
        SCOPED_TRACE(name);
        const QString opened = file(QLatin1String(name));
        const QStringList told = openAsUser(w, opened);
        ASSERT_EQ(told.filter(kWindowMended).size(), 1) << told.join("\n").toStdString();
        EXPECT_EQ(saveAsUser(w, opened), QStringList());
        const QStringList again = openAsUser(w, opened);
        EXPECT_TRUE(again.filter(kWindowMended).isEmpty()) << again.join("\n").toStdString();
        EXPECT_TRUE(folderBytes(file(QStringLiteral("a"))) == original) << "the folder copied is left as it was";
    }
}

// The last workspace restores the session: reopened at the start it names
// the user's files, and the saves write them.
TEST_F(FilesTest, TheLastWorkspaceAtTheStartIsSavedIntoTheUsersFiles) {
    saveInFolderA(makeWithDialogs());
    boxesDuring([this] { window->close(); }, {"Yes"});
    window.reset();
    gFluxa& w = makeWithDialogs();
    const QString workspace = file(QStringLiteral("a/w.fluxa_wksp")), project = file(QStringLiteral("a/p.fluxa_proj"));
    EXPECT_EQ(w.GFLpar()["outName"].toText(), workspace);
    EXPECT_EQ(w.windowTitle(), title(w, QStringLiteral(": ") + workspace));
    addPivProcess(w);
    for (const QString& saved : {workspace, project}) {
        EXPECT_EQ(saveAsUser(w, saved), QStringList()) << saved.toStdString();
        EXPECT_EQ(processesIn(saved, 0), 2) << saved.toStdString();
    }
}
