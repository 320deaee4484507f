// What a crash, a full disk or a hand edit leaves in the program's own
// folders (its data and settings): every start still comes up, tells once
// what it could not take, and leaves the rest of the work as it was. Each
// home is started twice with the program's own start, in a new process,
// the second start on what the first one left.

#include "LaunchTools.h"

#include "core/PROpar.h"
#include "core/PrintQZ.h"
#include "app/HelpAndNews.h"
#include "core/procTools.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProjectTree.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab.h"
#include "ui_Process_Tab.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProjectsMark = QStringLiteral("\n<projects>");
const QString kNewsMark = QStringLiteral("\n<news>");
const QString kPeakMark = QStringLiteral("\n<peak KiB>");

// A number the child printed after `mark`: the projects the window shows,
// whether What's new is shown.
int shownIn(const QString& out, const QString& mark) {
    const qsizetype at = out.lastIndexOf(mark);
    return at < 0 ? -1 : out.mid(at + mark.size()).section(QLatin1Char('<'), 0, 0).toInt();
}

// A home of the program: its data folder and its settings file.
class Home {
public:
    Home() { qputenv("HOME", dir.path().toUtf8()); }
    QString data() const { return userDataFolder(); }
    QString settings() const {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Fluxa/Fluxa.ini");
    }
    QString path() const { return dir.path(); }

    static QString fifo(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
        return path;
    }
    // A file of `bytes` that takes no room on disk (a hole).
    static QString sparse(const QString& path, qint64 bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(bytes));
        return path;
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

private:
    QTemporaryDir dir;
};

class HomeStatesTest : public ::testing::Test {
protected:
    // Starts the program in `home`; fails the test unless it came up and
    // quit by itself.
    ChildStart start(const Home& home) {
        ChildStart child = startInChild(home.path(), 60000);
        EXPECT_TRUE(child.ended) << "still running after a minute\n" << child.out.right(3000).toStdString();
        EXPECT_TRUE(child.ended && child.code == 0) << child.out.right(3000).toStdString();
        EXPECT_TRUE(child.out.contains(QStringLiteral("Fluxa closed."))) << child.out.right(3000).toStdString();
        return child;
    }
    // The child's start: `act` runs as the user would once the window is
    // shown; the projects it shows are printed for the parent.
    // The console channel prints from then on, as in debug mode.
    static void startHere(const std::function<void(gFluxa&)>& act = {}) {
        startAsChild([act](gFluxa& w) {
            QMainWindow* news = w.help()->whatsnewWindow();
            std::printf("%s%d<\n", qPrintable(kNewsMark), news && news->isVisible() ? 1 : 0);
            PrintQZ::setThreshold(PrintQZPriority::medium);
            if (act) act(w);
            std::printf("%s%d<\n", qPrintable(kProjectsMark), w.form().Explorer->projectTree->topLevelItemCount());
            rusage use{};
            ::getrusage(RUSAGE_SELF, &use);
            std::printf("%s%ld<\n", qPrintable(kPeakMark), use.ru_maxrss);
            std::fflush(stdout);
        });
    }
};

} // namespace

namespace {
// What the user does first in the window: a PIV process, whose Process tab
// offers the custom types.
void addPivProcess(gFluxa& w) {
    Fluxa_Explorer& explorer = *w.form().Explorer;
    if (explorer.projectTree->topLevelItemCount() == 0) explorer.projectActionBar->button("new")->click();
    QApplication::processEvents();
    explorer.addProcess(ProcessTypes::piv);
    QApplication::processEvents();
}
} // namespace

// Files the program reads as it starts and as the user adds a process that
// are no regular file, or far larger than it ever writes: the work goes on
// without them. The settings are the user's: told in the window at each
// start and left as they are. The record of the news shown and the type
// list are the program's: passed over, the news shown again, and written
// anew for the next start.
TEST_F(HomeStatesTest, FilesOfTheHomeThatAreNoRegularFileOrTooLargeArePassedOver) {
    if (inChildStart()) return startHere(addPivProcess);
    struct Case {
        const char* state;
        std::function<QString(const Home&)> make; // the file made
        const char* told;                         // in a box at each start, or nothing told
    };
    const qint64 GiB = qint64(1) << 30;
    // A start of an empty window with a process takes a few hundred MiB.
    constexpr int kPeakKiB = 600 << 10;
    const Case cases[] = {
        {"news record as a FIFO",
         [](const Home& h) { return Home::fifo(h.data() + "whatwasnew.txt"); }, nullptr},
        {"news record of 2 GB", [&](const Home& h) { return Home::sparse(h.data() + "whatwasnew.txt", 2 * GiB); },
         nullptr},
        {"settings as a FIFO", [](const Home& h) { return Home::fifo(h.settings()); }, "it is a FIFO"},
        {"settings of 200 MB", [](const Home& h) { return Home::sparse(h.settings(), qint64(200) << 20); },
         "it is larger than the 1 MiB"},
        {"type list of 300 MB",
         [](const Home& h) { return Home::sparse(h.data() + "pro/pro_list.txt", qint64(300) << 20); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const Home home;
        const QString file = c.make(home);
        const bool theUsers = file == home.settings();
        const QFileInfo before(file);
        for (int n : {1, 2}) {
            SCOPED_TRACE(n);
            const ChildStart child = start(home);
            const QStringList boxes = boxesShownIn(child.out);
            if (c.told) {
                EXPECT_EQ(boxes.size(), 1) << child.out.right(3000).toStdString();
                EXPECT_TRUE(boxes.value(0).contains(file)) << boxes.value(0).toStdString();
                EXPECT_TRUE(boxes.value(0).contains(QLatin1String(c.told))) << boxes.value(0).toStdString();
            } else {
                EXPECT_TRUE(boxes.isEmpty()) << child.out.right(3000).toStdString();
            }
            const QFileInfo now(file);
            if (theUsers) {
                EXPECT_EQ(now.isFile(), before.isFile());
                EXPECT_EQ(now.size(), before.size());
            } else {
                EXPECT_TRUE(now.isFile() && now.size() < 4096) << "written anew: " << now.size();
            }
            // The news of a new home, shown at its first start: its record,
            // written then, is read at the next.
            EXPECT_EQ(shownIn(child.out, kNewsMark), n == 1 ? 1 : 0);
            // Nothing of the file was read into memory.
            EXPECT_LT(shownIn(child.out, kPeakMark), kPeakKiB) << "KiB at the peak of the start";
        }
    }
}

// A custom type file that cannot be read, listed or not: told once as the
// user adds a PIV process, left out of the list and kept on disk; the other
// types offered.
TEST_F(HomeStatesTest, ACustomTypeThatCannotBeReadIsToldOnceAndLeftOut) {
    if (inChildStart()) return startHere(addPivProcess);
    struct Case {
        const char* state;
        bool listed;
        std::function<void(const QString& file, const QString& good)> make;
    };
    const Case cases[] = {
        {"empty, listed", true, [](const QString& f, const QString&) { Home::write(f, {}); }},
        {"cut, not listed", false,
         [](const QString& f, const QString& good) {
             QFile g(good);
             ASSERT_TRUE(g.open(QIODevice::ReadOnly));
             Home::write(f, g.readAll().chopped(100));
         }},
        {"a FIFO, listed", true, [](const QString& f, const QString&) { Home::fifo(f); }},
        {"a FIFO, not listed", false, [](const QString& f, const QString&) { Home::fifo(f); }},
        {"of another class, listed", true,
         [](const QString& f, const QString&) { Home::write(f, R"({"name": "x", "parClass": "ITEpar"})"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const Home home;
        ASSERT_NO_THROW(CustomLibrary::writeType(PROpar(), QStringLiteral("good")));
        const QString bad = CustomLibrary::typeFile(QStringLiteral("bad"));
        c.make(bad, CustomLibrary::typeFile(QStringLiteral("good")));
        Home::write(CustomLibrary::custom_list_file(), c.listed ? "bad\ngood\n" : "good\n");
        for (int n : {1, 2}) {
            SCOPED_TRACE(n);
            const ChildStart child = start(home);
            // The console shows it at the first start, where the user's
            // process reads the types; the next start reads them with its
            // last workspace, before the console is looked at.
            if (n == 1) {
                const QString told = QStringLiteral("Error while loading the custom process file ") + bad;
                EXPECT_EQ(child.out.count(told), 1) << child.out.right(3000).toStdString();
                EXPECT_EQ(child.out.count(QStringLiteral("custom process file")), 1)
                    << child.out.right(3000).toStdString();
            }
            EXPECT_TRUE(boxesShownIn(child.out).isEmpty()) << child.out.right(3000).toStdString();
            EXPECT_EQ(CustomLibrary::readCustomListFile(), QStringList{QStringLiteral("good")});
            EXPECT_TRUE(QFileInfo::exists(bad)) << "a type the program cannot read is never deleted";
        }
    }
}

namespace {
const QString kTypesMark = QStringLiteral("\n<types>");
} // namespace

// The folder of custom types taken by a file: told once in the window at
// each start, and the start goes on; a type the user saves is offered
// until the program ends.
TEST_F(HomeStatesTest, ATypeFolderThatIsAFileIsToldOnceInTheWindow) {
    if (inChildStart())
        return startHere([](gFluxa& w) {
            addPivProcess(w);
            auto* process = dynamic_cast<Process_Tab*>(w.w_Process());
            ASSERT_TRUE(process);
            process->askCustomName = [](QWidget*) { return std::pair{true, QStringLiteral("kept")}; };
            process->ui().button_save_custom->click();
            // The library as the custom types dialog reads it.
            const QStringList types = CustomLibrary::setCustomList([](std::unique_ptr<PROpar>, const QString&) {});
            std::printf("%s%s<\n", qPrintable(kTypesMark), qPrintable(types.join(QLatin1Char(','))));
            std::fflush(stdout);
        });
    const Home home;
    QString folder = pro_path();
    folder.chop(1);
    Home::write(folder, "not a folder");
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const ChildStart child = start(home);
        const QStringList boxes = boxesShownIn(child.out);
        ASSERT_EQ(boxes.size(), 1) << child.out.right(3000).toStdString();
        EXPECT_TRUE(boxes[0].contains(folder)) << boxes[0].toStdString();
        EXPECT_EQ(child.out.count(QStringLiteral("File exists")), 2) << "printed once, and once in the box\n"
                                                                     << child.out.right(3000).toStdString();
        EXPECT_EQ(child.out.section(kTypesMark, 1).section(QLatin1Char('<'), 0, 0), QStringLiteral("kept"))
            << child.out.right(3000).toStdString();
        QFile still(folder);
        ASSERT_TRUE(still.open(QIODevice::ReadOnly));
        EXPECT_EQ(still.readAll(), "not a folder");
    }
}

namespace {

// A home whose last workspace is the corpus's `linked_back` (two PIV
// processes in one project), moved with its folder; `edit` changes its text.
void lastWorkspaceFromCorpus(const Home& home, const std::function<QString(QString)>& edit) {
    const QString corpus = QStringLiteral(FLUXA_CORPUS_DIR "/f8ddecb/");
    const QString moved = home.path() + QStringLiteral("/corpus/");
    QDir().mkpath(moved);
    QFile in(corpus + QStringLiteral("linked_back.fluxa_wksp"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(in.readAll()).replace(QStringLiteral("/tmp/fluxa-corpus-root/"), moved);
    const QString edited = edit(text);
    ASSERT_NE(edited, text) << "the edit found its value";
    Home::write(lastcfgname(), edited.toUtf8());
}

QString replaceFirst(QString text, const QString& pattern, const QString& by) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? text.replace(m.capturedStart(), m.capturedLength(), by) : text;
}

} // namespace

// A window layout value no window writes (a hand edit, a crash in a write
// of an earlier version): set to its default, told once, the projects load.
TEST_F(HomeStatesTest, ALayoutValueOutOfRangeIsSetToItsDefaultAndTheProjectsLoad) {
    if (inChildStart()) return startHere();
    struct Case {
        const char* state;
        QString pattern, by, told;
    };
    const Case cases[] = {
        {"a negative splitter size", R"("main_splitter": \[\s*420)", R"("main_splitter": [ -999999999)",
         R"(The value -999999999 of "SplitterSizes" is out of the range 0 to 65536 that the window allows)"},
        {"a geometry given as a number", R"("Geometry": "[^"]*")", R"("Geometry": 12345)",
         R"(The field "Geometry" of a GFLpar record holds a number where a text is expected)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const Home home;
        lastWorkspaceFromCorpus(home, [&](const QString& t) { return replaceFirst(t, c.pattern, c.by); });
        for (int n : {1, 2}) {
            SCOPED_TRACE(n);
            const ChildStart child = start(home);
            const QStringList boxes = boxesShownIn(child.out);
            EXPECT_EQ(boxes.filter(c.told).size(), n == 1 ? 1 : 0) << child.out.right(3000).toStdString();
            EXPECT_EQ(boxes.filter(QStringLiteral("the  tab")).size(), 0) << child.out.right(3000).toStdString();
            EXPECT_EQ(shownIn(child.out, kProjectsMark), 1) << child.out.right(3000).toStdString();
            EXPECT_TRUE(QDir(QFileInfo(lastcfgname()).absolutePath())
                            .entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::System)
                            .isEmpty())
                << "the last workspace was set aside";
        }
    }
}
