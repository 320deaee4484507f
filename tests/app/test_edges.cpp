/*
 * Exercises the services around the main window: release check, relaunch, debug mode, news,
 * changes, about box and the address of the guide. A test takes a service through the fixture,
 * which builds the window when there is none and replaces the message callbacks with recorders,
 * then drives the service and reads the recorded texts, the widgets and the window's GFLpar()
 * values. FlagOutDated in that map carries the release state from one call to the next, so tests
 * write it directly to start from a given state. Environment variables and file paths have to be
 * set before the call that reads them, and the variables are unset again so that they don't reach
 * later tests in the same process.
 */
#include "WindowFixture.h"

#include "LaunchTools.h"

#include "ModalTools.h"
#include "UrlRecorder.h"
#include "app/ReleaseCheck.h"
#include "app/DebugMode.h"
#include "app/HelpAndNews.h"
#include "app/ReleaseAndRelaunch.h"
#include "app/infoFluxa.h"
#include "calibration/Input_Tab_Mivra.h"
#include "tabs/log/Log_Tab.h"
#include "ui_Log_Tab.h"
#include "ui_About.h"
#include "ui_gFluxa.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLayout>
#include <QShortcut>
#include <QTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Each accessor runs edges() before handing out its service, so tell and showWarning are already
// recorders when a test first uses it. The relaunch question and the password prompt are not
// replaced here: a test that reaches them sets askQuestion or askPassword itself.
class EdgesTest : public WindowTest {
protected:
    // The window, its boxes recorded instead of shown.
    void edges() {
        // Building only when there is no window lets a test call several accessors and keep the
        // same window. A repeated call installs the same recorders again and leaves what they have
        // recorded.
        if (!window) make();
        // Both services append to the same list, so told keeps their messages in the order they
        // came, whichever service sent them.
        window->debugMode()->tell = [this](const QString& m, int ms) { told.append({m, ms}); };
        window->release()->tell = [this](const QString& m, int ms) { told.append({m, ms}); };
        window->release()->showWarning = [this](const QString& m, const QString&, bool, int) { warned.append(m); };
    }
    HelpAndNews& help() {
        edges();
        return *window->help();
    }
    DebugMode& debug() {
        edges();
        return *window->debugMode();
    }
    ReleaseAndRelaunch& release() {
        edges();
        return *window->release();
    }
    // Text and duration in milliseconds of each message. Nothing here clears the list between
    // steps, so the sizes a test expects are totals since its start.
    QList<std::pair<QString, int>> told;
    QStringList warned;
};

// Returns the path so that a call can stand where a file name is expected. Opening with WriteOnly
// truncates, so a second call on the same path replaces the text; the folder must already exist,
// as QFile doesn't create it.
QString writeFile(const QString& path, const QByteArray& body) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(body);
    return path;
}
} // namespace

TEST_F(EdgesTest, DownloadButtonFollowsCheckResults) {
    ReleaseAndRelaunch& e = release();
    QAbstractButton* b = window->form().button_Fluxa_download;
    struct Case {
        // outcome is the result handed to applyRelease, before the flag stored ahead of it, and
        // state the flag expected afterwards.
        int outcome, before, state;
        bool visible;
        const char* tip;
    };
    // The last row is the one where the stored flag matters: a newer release (1) found when the
    // flag is already 2 leaves it at 2, so a finding that was warned about does not become pending
    // again.
    const Case cases[] = {{0, 0, 0, false, ""},
                          {-1000, 0, -1000, true, "Issue with verifying the latest release!"},
                          {-1, 0, -1, true, "A beta version is currently used!"},
                          {1, 2, 2, true, "Download the latest version of Fluxa-Tesvi."}};
    for (const Case& c : cases) {
        window->GFLpar()["FlagOutDated"] = c.before;
        e.applyRelease(c.outcome, "0.2.6", "x");
        EXPECT_EQ(window->GFLpar()["FlagOutDated"].toInt(), c.state);
        // isVisibleTo tells whether the button would show if the window did, so the check holds
        // without showing the window.
        EXPECT_EQ(b->isVisibleTo(window.get()), c.visible) << c.outcome;
        if (c.visible) { EXPECT_EQ(b->toolTip(), c.tip); }
    }
    EXPECT_EQ(window->GFLpar()["latestVersion"].toText(), "x");
}

// The sign of the flag tells the kind of finding and its size whether it was dealt with: 1 becomes
// 2 and -1 becomes -2. Only the pending values 1 and -1 are changed by the calls here, which is
// why the second call warns no more.
TEST_F(EdgesTest, PendingFindingWarnedOnceThenMarked) {
    qputenv("FLUXA_VERSIONCHECK", "false");
    ReleaseAndRelaunch& e = release();
    window->GFLpar()["FlagOutDated"] = 1;
    e.checkLatestVersion();
    EXPECT_EQ(warned.size(), 1);
    EXPECT_EQ(window->GFLpar()["FlagOutDated"].toInt(), 2);
    e.checkLatestVersion();
    EXPECT_EQ(warned.size(), 1);
    // Marking does not depend on the box: with the argument 0 the flag still goes from -1 to -2
    // while the count of warnings stays at 1.
    window->GFLpar()["FlagOutDated"] = -1;
    e.checkLatestVersion(0); // from the button: no second box
    EXPECT_EQ(warned.size(), 1);
    EXPECT_EQ(window->GFLpar()["FlagOutDated"].toInt(), -2);
    qunsetenv("FLUXA_VERSIONCHECK");
}

TEST_F(EdgesTest, CheckAgainstLocalAnswerNeverBlocks) {
    QTemporaryDir dir;
    const QString json = writeFile(dir.filePath("r.json"), R"({"info":{"version":"9.0.0"}})");
    // A file address stands in for the network one, so the answer is fixed and the test needs no
    // connection. It is set before the window is built and the check started.
    qputenv("FLUXA_JSONURL", QUrl::fromLocalFile(json).toString().toUtf8());
    ReleaseAndRelaunch& e = release();
    e.checkLatestVersion();
    // The answer is taken in while the event loop runs, so the flag is awaited instead of read
    // right after the call. It becomes 1 because 9.0.0 is newer than the running program.
    EXPECT_TRUE(waitFor([&] { return window->GFLpar()["FlagOutDated"].toInt() == 1; }, 5000));
    EXPECT_EQ(window->GFLpar()["latestVersion"].toText(), "9.0.0");
    EXPECT_TRUE(window->form().button_Fluxa_download->isVisibleTo(window.get()));
    qunsetenv("FLUXA_JSONURL");
}

TEST_F(EdgesTest, LogoOfTheDay) {
    HelpAndNews& e = help();
    e.setupLogo(QDate(2026, 12, 25));
    EXPECT_TRUE(window->property("FlagHappyLogo").toBool());
    EXPECT_EQ(window->form().lab_happy_days->text(), QString::fromUtf8("Merry Christmas! 🎄✨"));
    EXPECT_TRUE(window->form().lab_happy_days->isVisibleTo(window.get()));
    // The greeting gets its whole height under the buttons' row.
    QWidget* row = window->form().w_logo_run;
    // Showing the greeting only marks the layout as out of date; activating it computes the
    // geometry now, so that the heights below are not those from before the greeting.
    row->layout()->activate();
    EXPECT_EQ(window->form().lab_happy_days->height(), window->form().lab_happy_days->maximumHeight());
    // QRect::bottom() is top + height - 1, so the last line inside the row is height - 1. In a row
    // 80 high, a label at 50 that is 30 high ends at 79 and just fits.
    EXPECT_LE(window->form().lab_happy_days->geometry().bottom(), row->height() - 1);
    EXPECT_EQ(window->form().w_Buttons_Run->height(), window->form().w_Buttons_Run->maximumHeight());
    // The same window is taken to the next day, so the greeting, the property and the taller row
    // all have to be undone, not merely left unset.
    e.setupLogo(QDate(2026, 12, 26));
    EXPECT_FALSE(window->property("FlagHappyLogo").toBool());
    EXPECT_FALSE(window->form().lab_happy_days->isVisibleTo(window.get()));
    EXPECT_EQ(row->height(), 80);
}

TEST_F(EdgesTest, DebugModeByPasswordKeysAndCancel) {
    DebugMode& e = debug();
    QAction* menu = e.debugMenu()->menuAction();
    // Whether the dialog was accepted, and the text typed. The callback captures it by reference,
    // so assigning a new value sets the reply to the next prompt.
    std::pair<bool, QString> answer{true, "wrong"};
    int asked = 0;
    e.askPassword = [&] {
        ++asked;
        return answer;
    };
    e.userDebugMode();
    EXPECT_FALSE(flagDebug());
    EXPECT_FALSE(menu->isVisible());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].second, 5000);
    answer = {false, "whatever"}; // Cancel: normal mode, nothing told
    e.userDebugMode();
    EXPECT_FALSE(flagDebug());
    EXPECT_EQ(told.size(), 1);
    // The right password: hash set for the test.
    const QString salt = "00";
    // The salt is decoded from hex before hashing: the digest covers its raw bytes followed by the
    // password. The variable then holds the salt in hex, a dollar sign and the digest in hex.
    const QString hash = QCryptographicHash::hash((QByteArray::fromHex(salt.toLatin1()) + "Secret1234567"),
                                                  QCryptographicHash::Sha256).toHex();
    qputenv("FLUXA_PWDDBG", (salt + "$" + hash).toUtf8());
    // Checked by itself first, so that a mismatch in the stored format shows here and not as a
    // failure of the mode switch.
    ASSERT_TRUE(checkDebugPassword("Secret1234567"));
    answer = {true, "Secret1234567"};
    e.userDebugMode();
    EXPECT_TRUE(flagDebug());
    EXPECT_TRUE(menu->isVisible());
    e.userDebugMode(); // leaves at once, no dialog
    EXPECT_FALSE(flagDebug());
    qunsetenv("FLUXA_PWDDBG");
    // Taken just before the shortcut, so the comparison below shows that this way in adds no
    // prompt.
    const int before = asked;
    // The developer key sequence needs no password.
    window->show();
    QApplication::setActiveWindow(window.get());
    auto* dev = window->findChild<QShortcut*>("shortcut_developerDebug");
    ASSERT_NE(dev, nullptr);
    // Emitting the signal runs what is connected to the shortcut without depending on key
    // delivery; the key combination itself is not tested.
    emit dev->activated();
    EXPECT_TRUE(flagDebug());
    EXPECT_EQ(asked, before);
    e.setDebugMode(false);
}

TEST_F(EdgesTest, TheDebugMenusNewEmptiesTheWorkspace) {
    DebugMode& e = debug();
    window->form().Explorer->projectActionBar->button("new")->click();
    QApplication::processEvents();
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    QAction* aNew = nullptr;
    // Looks through the menu's own actions only; entries of its submenus are not in this list.
    for (QAction* a : e.debugMenu()->actions())
        if (a->text() == "New") aNew = a;
    ASSERT_NE(aNew, nullptr);
    aNew->trigger();
    // New has to clear two things: the items of the first list, and the output name, which would
    // otherwise still point at the former workspace.
    EXPECT_TRUE(window->itemList().list()[0].list().empty());
    EXPECT_EQ(window->GFLpar()["outName"].toText(), QString());
}

TEST_F(EdgesTest, DebugMenuEntriesAndPrintSwitches) {
    DebugMode& e = debug();
    QStringList names;
    for (QAction* a : e.debugMenu()->actions())
        if (!a->isSeparator()) names << a->text();
    // Comparing whole lists checks the order of the entries too, and fails on an extra entry as
    // well as on a missing one.
    EXPECT_EQ(names, (QStringList{"New", "Save lastWorkspace.fluxa_cfg", "Delete lastWorkspace.fluxa_cfg",
                                  "Reload lastWorkspace.fluxa_cfg", "Print", "Exit debug mode"}));
    QMenu* print = e.debugMenu()->findChild<QMenu*>("menuPrint");
    ASSERT_NE(print, nullptr);
    QStringList channels;
    QAction* all = nullptr;
    for (QAction* a : print->actions()) {
        if (a->isSeparator()) continue;
        if (a->text() == "All printings") all = a;
        else channels << a->text();
    }
    // These two channels exist for printing but are kept out of the menu, so the switch for all
    // printings is checked on the listed ones only.
    EXPECT_FALSE(channels.contains("PlotTime"));
    EXPECT_FALSE(channels.contains("Coding"));
    EXPECT_TRUE(channels.contains("Info"));
    ASSERT_NE(all, nullptr);
    // The entry is a toggle: the first trigger switches the listed channels on, the second off and
    // the third on again. Each state is checked in two places, the stored printTypes switch and
    // the priority the print channel really has.
    all->trigger();
    for (const QString& c : channels) EXPECT_TRUE(window->GFLpar()["printTypes"].map().at(c).toBool()) << c.toStdString();
    EXPECT_EQ(pri.channel("Time")->prio(), PrintQZPriority::medium);
    all->trigger();
    EXPECT_FALSE(window->GFLpar()["printTypes"].map().at("Info").toBool());
    EXPECT_EQ(pri.channel("Info")->prio(), PrintQZPriority::never);
    all->trigger();
}

TEST_F(EdgesTest, WhatsNewOncePerTextAndAgainAfterChange) {
    QTemporaryDir dir;
    HelpAndNews& e = help();
    // The news and its record both go to the temporary folder before the first call, so neither
    // the shipped text nor a user's record plays a part.
    e.newsFile = writeFile(dir.filePath("whatsnew.txt"), "*one\n");
    // The user folder does not exist yet, so the record can only be kept if its folder is created
    // on the way.
    e.newsRecordFile = dir.filePath("user/whatwasnew.txt");
    e.whatsNew();
    ASSERT_NE(e.whatsnewWindow(), nullptr);
    QMainWindow* first = e.whatsnewWindow();
    // The asterisk that starts a line of the text is shown as a star image.
    EXPECT_TRUE(first->findChild<QLabel*>("info")->text().contains("star.png"));
    // Built from its form, and tall enough for the whole text.
    EXPECT_EQ(first->objectName(), "Whatsnew");
    ASSERT_NE(first->findChild<QPushButton*>("button_Ok"), nullptr);
    EXPECT_TRUE(first->findChild<QPushButton*>("button_Ok")->isDefault());
    EXPECT_EQ(first->findChild<QPushButton*>("button_changes")->text(), "More details");
    QLabel* info = first->findChild<QLabel*>("info");
    QApplication::processEvents();
    // The label wraps its text, so the height needed depends on the width it was given; a smaller
    // height would cut off the last lines.
    EXPECT_GE(info->height(), info->heightForWidth(info->width()));
    EXPECT_TRUE(QFile::exists(e.newsFile)); // the shipped file is left alone
    e.whatsNew();
    EXPECT_EQ(e.whatsnewWindow(), first); // same text: not shown again
    writeFile(e.newsFile, "*two\n");
    e.whatsNew();
    EXPECT_NE(e.whatsnewWindow(), first);
    // Only the record left: shown on request, nothing moved.
    QFile::remove(e.newsFile);
    QMainWindow* third = e.whatsnewWindow();
    e.whatsNew();
    EXPECT_NE(e.whatsnewWindow(), third);
}

TEST_F(EdgesTest, ShippedNewsAtTheFirstStartOnlyAndOnEveryRequest) {
    ASSERT_TRUE(QFile::exists(fileWhatsNew().value(0))) << "the news the program ships";
    // Runs one whole start of the program and reports whether the news was on screen. The two
    // calls below share what the first one recorded, which is why only the first returns true.
    const auto shownAtStart = [] {
        bool shown = false;
        launchAndQuit([&shown](gFluxa& w) {
            QMainWindow* news = w.help()->whatsnewWindow();
            shown = news && news->isVisible();
            // Closing is put off to the next turn of the event loop, so that the window doesn't
            // close inside the callback that is still looking at it.
            QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
        });
        return shown;
    };
    EXPECT_TRUE(shownAtStart());
    EXPECT_FALSE(shownAtStart());
    // On request, from the icon of the Changes window: every time.
    HelpAndNews& e = help();
    window->show();
    window->form().actionChanges->trigger();
    auto* changes = dynamic_cast<Log_Tab*>(e.logChanges());
    ASSERT_NE(changes, nullptr);
    // Two rounds show that a request ignores the record: the text is unchanged, yet each click
    // shows it. Closing the window after each round makes the next visible one the work of the
    // next click.
    for (int k = 0; k < 2; ++k) {
        QTest::mouseClick(changes->logUi().icon, Qt::LeftButton);
        QMainWindow* news = e.whatsnewWindow();
        ASSERT_NE(news, nullptr) << k;
        EXPECT_TRUE(news->isVisible()) << k;
        EXPECT_TRUE(news->findChild<QLabel*>("info")->text().contains("What's new in Fluxa-Tesvi")) << k;
        news->close();
    }
}

TEST_F(EdgesTest, ChangesWindowOnceWhileOpen) {
    QTemporaryDir dir;
    HelpAndNews& e = help();
    e.changesFile = writeFile(dir.filePath("Changes.txt"), "first");
    e.showChanges();
    QWidget* w = e.logChanges();
    ASSERT_NE(w, nullptr);
    e.showChanges();
    EXPECT_EQ(e.logChanges(), w);
    // While the window is open a further call keeps it, so it has to be closed before the new file
    // name can take effect.
    w->close();
    e.changesFile = dir.filePath("missing.txt");
    e.showChanges();
    ASSERT_NE(e.logChanges()->findChild<QTextEdit*>("log"), nullptr);
    EXPECT_TRUE(e.logChanges()->findChild<QTextEdit*>("log")->toPlainText().contains("No information about"));
    EXPECT_TRUE(e.logChanges()->isWindow());
    EXPECT_EQ(e.logChanges()->windowTitle(), " Changes");
}

TEST_F(EdgesTest, RelaunchStartsOwnExecutableWithArguments) {
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    // The stub writes the number of its arguments and then the arguments, which tells a start
    // without arguments from one with an empty argument. It appends, because two children write to
    // the same file.
    const QString stub = writeFile(dir.filePath("stub.sh"), QStringLiteral("#!/bin/sh\necho \"[$#] $*\" >> '%1'\n").arg(out).toUtf8());
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ReleaseAndRelaunch& e = release();
    e.executable = stub;
    QStringList questions;
    bool yes = false;
    e.askQuestion = [&](const QString& q) {
        questions << q;
        return yes;
    };
    // A refused question returns false and leaves no child behind.
    EXPECT_FALSE(e.runFluxa("-c"));
    EXPECT_TRUE(e.SecondaryThreads.isEmpty());
    EXPECT_EQ(questions.value(0), "Are you sure to launch a new istance of Fluxa (clean mode)?");
    yes = true;
    EXPECT_TRUE(e.runFluxa("-d"));
    EXPECT_TRUE(e.runFluxa());
    // Both children must have ended before the file is read, or a line could still be missing.
    EXPECT_TRUE(waitFor([&] { return e.runningChildren() == 0; }, 5000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // The children run side by side and may write in either order; sorting makes the comparison
    // independent of it.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"[0] ", "[1] -d"}));
    // A program that cannot start is told.
    e.executable = dir.filePath("none");
    // True says only that the launch was attempted. The failure is reported later through tell, so
    // it is awaited.
    EXPECT_TRUE(e.runFluxa({}, false));
    EXPECT_TRUE(waitFor([&] { return !told.isEmpty(); }, 5000));
    EXPECT_TRUE(told.last().first.startsWith("It was not possible to launch"));
}

TEST_F(EdgesTest, AboutBuiltOnceWithFourTabsAndPackages) {
    QTemporaryDir dir;
    HelpAndNews& e = help();
    // A line needs at least three words and no leading # to become a row. Qt and zlib qualify, and
    // the fourth word does no harm; "short 1" has too few, and "#x 1 2" is dropped although it has
    // three. With the header that makes 3 rows.
    e.packagesFile = writeFile(dir.filePath("p.txt"), "# comment\nQt 6.4 6.4.2 extra\nshort 1\n#x 1 2\nzlib 1.2 1.3\n");
    e.about();
    infoFluxa* a = e.aboutDialog();
    ASSERT_NE(a, nullptr);
    e.about();
    EXPECT_EQ(e.aboutDialog(), a);
    EXPECT_EQ(window->aboutDialog(), a);
    ASSERT_EQ(a->tabWidget->count(), 4);
    EXPECT_EQ(a->tabWidget->tabText(0), "About Fluxa");
    EXPECT_EQ(a->tabWidget->tabText(3), "Packages");
    const QString req = a->req->text();
    EXPECT_EQ(req.count("<tr>"), 3); // header and two packages
    EXPECT_TRUE(req.contains("6.4.2"));
    EXPECT_FALSE(req.contains("short"));
    EXPECT_FALSE(req.contains("#x"));
    a->close();
}

// The shipped list: every library the executable links, with the version
// this build found; Qt's is the one the program runs with.
TEST_F(EdgesTest, ThePackagesTabListsEveryLinkedLibraryWithItsVersion) {
    edges();
    window->form().actionAbout->trigger();
    infoFluxa* a = window->help()->aboutDialog();
    ASSERT_TRUE(a);
    a->tabWidget->setCurrentWidget(a->ui->requirements);
    EXPECT_EQ(a->tabWidget->tabText(a->tabWidget->currentIndex()), "Packages");
    const QString req = a->req->text();
    const QStringList libraries{"Qt",          "FFTW", "Eigen", "libtiff", "matio",       "RapidJSON",
                                "QCustomPlot", "Ceres", "OpenCV", "backward-cpp", "libdw"};
    // With 11 names this expects 12 rows, so a library listed in the table but not here fails the
    // test too.
    EXPECT_EQ(req.count("<tr>"), 1 + libraries.size());
    // At least two numeric parts joined by dots: 1.3 and 6.4.2 match, while a lone 7 or a word in
    // place of a version does not.
    const QRegularExpression version(QStringLiteral("^\\d+(\\.\\d+)+$"));
    for (const QString& name : libraries) {
        // Matches a complete row of two cells, whatever their attributes, and captures the second
        // one, so a name found elsewhere in the text does not count.
        const QRegularExpression row(QStringLiteral("<tr><td[^>]*>%1</td><td[^>]*>([^<]*)</td></tr>").arg(name));
        const QRegularExpressionMatch m = row.match(req);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        EXPECT_TRUE(version.match(m.captured(1)).hasMatch()) << name.toStdString() << ": " << m.captured(1).toStdString();
        if (name == "Qt") {
            EXPECT_EQ(m.captured(1), QString::fromLatin1(qVersion()));
        }
    }
    a->close();
}

TEST(About, PackagesTableAndHeader) {
    QTemporaryDir dir;
    // A missing list and an empty one differ: the first gives a message, the second a table with
    // its header row alone.
    EXPECT_TRUE(infoFluxa::distPackages(dir.filePath("missing.txt")).contains("list unavailable"));
    const QString empty = writeFile(dir.filePath("e.txt"), "");
    const QString t = infoFluxa::distPackages(empty);
    EXPECT_EQ(t.count("<tr>"), 1);
    // A second part of 0 adds nothing; any other used here is appended in brackets, so 0.2.6 with
    // 1 reads 0.2.6(.1).
    EXPECT_EQ(infoFluxa::versionText("0.2.6", "0"), "0.2.6");
    EXPECT_EQ(infoFluxa::versionText("0.2.6", "1"), "0.2.6(.1)");
    // A missing list still opens the window.
    infoFluxa w(nullptr, 14, dir.filePath("missing.txt"));
    EXPECT_EQ(w.tabWidget->count(), 4);
    // Every placeholder of the form's header is filled, the links included.
    for (const char* placeholder : {"#.#.#", "yyyy", "dddd/dd/dd", "mmmm", "wwww"})
        EXPECT_FALSE(w.info->text().contains(placeholder)) << placeholder;
    EXPECT_TRUE(w.info->text().contains("href=\"mailto:"));
    // The long texts scroll inside their tabs.
    for (QLabel* l : {w.req, w.list_ref}) {
        // The parent of a widget in a QScrollArea is the area's viewport, and the viewport's
        // parent is the area, hence the two steps up.
        auto* area = qobject_cast<QScrollArea*>(l->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr) << l->objectName().toStdString();
        EXPECT_EQ(area->widget(), l);
        EXPECT_TRUE(area->widgetResizable());
    }
    EXPECT_TRUE(w.info->text().contains("font-size:28px"));
    EXPECT_TRUE(w.info->text().contains("font-size:20px"));
    // The sizes follow the field only once setFontSizeText() runs. Going from 14 to 16 takes the
    // large text from 28 to 32 pixels and the smaller from 20 to 22, and the old size must be
    // gone, not left beside the new one.
    w.fontPixelSize = 16;
    w.setFontSizeText();
    EXPECT_TRUE(w.info->text().contains("font-size:32px"));
    EXPECT_TRUE(w.info->text().contains("font-size:22px"));
    EXPECT_FALSE(w.info->text().contains("font-size:20px"));
}

// ---------------------------------------------------------------- addresses

TEST_F(EdgesTest, GuideAndExampleDataOpenTheReadmeBesideTheProgram) {
    // The build puts the README beside the program, with its section on
    // making test images.
    QFile readme(QStringLiteral(FLUXA_PROGRAM_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readme.readAll().contains("\n## Test images\n"));

    // Here the program is the test, with no README beside it, as a program
    // copied elsewhere: the build's copy opens.
    ASSERT_FALSE(QFile::exists(exeFolder() + QStringLiteral("README.md")));
    const QString address = QUrl::fromLocalFile(QStringLiteral(FLUXA_PROGRAM_DIR "/README.md")).toString();
    // Created before any trigger, so that file addresses end up in desktop.opened instead of on
    // the desktop.
    UrlRecorder desktop({QStringLiteral("file")});
    edges();
    window->form().actionGuide->trigger();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0].toString(), address);
    for (QWidget* tab : {static_cast<QWidget*>(window->w_Input()), static_cast<QWidget*>(window->w_Input_Mivra())}) {
        SCOPED_TRACE(tab->objectName().toStdString());
        auto* data = tab->findChild<QAbstractButton*>(QStringLiteral("button_data"));
        ASSERT_NE(data, nullptr);
        const QStringList texts = boxesDuring([data] { data->click(); }, {QStringLiteral("Download data!")});
        EXPECT_EQ(texts, QStringList{QStringLiteral("Test data are available at the following link:\n") + address});
        // One address is left from the guide and one comes from this button. Taking the last one
        // off brings the list back to one, so the second tab can expect 2 as well.
        ASSERT_EQ(desktop.opened.size(), 2);
        EXPECT_EQ(desktop.opened.takeLast().toString(), address);
    }
}

// ? > Guide and both "Download test data" buttons from a program that has no
// README beside it and whose build folder is gone too: a box says where the
// README is, and no missing file is handed to the desktop.
TEST_F(EdgesTest, TheGuideAndExampleDataWithoutAnyReadmeSayWhereItIs) {
    QTemporaryDir gone;
    // The temporary folder exists, but nothing creates app/README.md in it, so the lookup of the
    // build's copy fails as well.
    const QString buildCopy = gone.filePath(QStringLiteral("app/README.md"));
    qputenv("FLUXA_BUILDREADME", buildCopy.toUtf8());
    // A guard rather than a call at the end, so that the variable is unset however the test is
    // left.
    const auto unset = qScopeGuard([] { qunsetenv("FLUXA_BUILDREADME"); });
    UrlRecorder desktop({QStringLiteral("file")});
    edges();
    const QString whereItIs = QStringLiteral("The guide, README.md, is neither beside the program nor in the "
                                             "folder it was built in:\n%1\n%2\nIt is at the top of Fluxa's "
                                             "source folder: put a copy of it beside the program to open it "
                                             "from here.")
                                  .arg(QDir::toNativeSeparators(exeFolder()),
                                       QDir::toNativeSeparators(gone.filePath(QStringLiteral("app/"))));
    auto dataButton = [](QWidget* tab) { return tab->findChild<QAbstractButton*>(QStringLiteral("button_data")); };
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"? > Guide", [this] { window->form().actionGuide->trigger(); }},
        {"the Input tab's button", [&] { dataButton(window->w_Input())->click(); }},
        {"the calibration tool's button", [&] { dataButton(window->w_Input_Mivra())->click(); }},
    };
    for (const auto& [what, act] : actions) {
        SCOPED_TRACE(what);
        // "Download data!" pressed if a box offers it.
        const QStringList texts = boxesDuring(act, {QStringLiteral("Download data!")});
        EXPECT_EQ(desktop.opened, QList<QUrl>());
        EXPECT_EQ(texts, QStringList{whereItIs});
    }
}

TEST_F(EdgesTest, AnAddressTheDesktopCannotOpenIsNamedInAWarning) {
    // No browser here (offscreen): the desktop refuses every address.
    edges();
    const QString address = QUrl::fromLocalFile(QStringLiteral(FLUXA_PROGRAM_DIR "/README.md")).toString();
    // No UrlRecorder is set up in this test, so the address really goes to the desktop and its
    // refusal is what brings up the box.
    const QStringList texts = boxesDuring([this] { window->form().actionGuide->trigger(); });
    EXPECT_EQ(texts, QStringList{QStringLiteral("It was not possible to open the address:\n%1\nPlease, open it in "
                                                "your browser.")
                                     .arg(address)});
}

TEST_F(EdgesTest, WithoutItsAddressTheReleaseCheckNeitherRunsNorWarnsAtQuit) {
    // Both are cleared first, as the environment the tests run in could define them and give the
    // check an address.
    qunsetenv("FLUXA_VERSIONCHECK");
    qunsetenv("FLUXA_JSONURL");
    ReleaseAndRelaunch& e = release();
    // A failure found by an earlier check, kept in the last workspace.
    window->GFLpar()["FlagOutDated"] = outDated::failed;
    e.checkLatestVersion();
    // A check in progress is a ReleaseChecker child of the service, so finding none shows that
    // none was started.
    EXPECT_TRUE(e.findChildren<ReleaseChecker*>().isEmpty()) << "nothing is asked of the network";
    // The failure stored above is reset as well, otherwise the button would go on showing it with
    // no check able to clear it.
    EXPECT_EQ(window->GFLpar()["FlagOutDated"].toInt(), outDated::upToDate);
    EXPECT_FALSE(window->form().button_Fluxa_download->isVisibleTo(window.get()));
    // The quit is the last point where a stored finding could bring up a warning, so the recorder
    // is read only after it.
    window->correctClose();
    EXPECT_TRUE(warned.isEmpty()) << warned.join("\n").toStdString();
}
