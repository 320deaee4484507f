// A program whose modules are out of reach (copied without them, the build
// folder gone) tells the user, where a module is needed, which module could
// not be loaded, where it was looked for and why: one "Warning!" box per
// module per start, however often the tab is drawn again. Each test runs
// again in a child of this program for which the build's module folder is
// hidden, as a copy of the program run elsewhere would not find it.

#include "CalibrationWindow.h"
#include "JourneyFixture.h"
#include "LaunchTools.h"

#include "tabs/vis/Vis_Tab.h"
#include "tests/HiddenFolder.h"
#include "ui_Vis_Tab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace {

constexpr char kChildMark[] = "FLUXA_MODULES_OUT_OF_REACH";
// The home of a parent whose last workspace the child starts with.
constexpr char kParentHome[] = "FLUXA_PARENT_HOME";

bool inChild() { return qEnvironmentVariableIsSet(kChildMark); }

// Runs the current test again in a child of this program without the build's
// module folder; the child must pass it. With `shareHome` the child may
// take this test's home (startOnParentsHome). The child runs this program's
// file, or `program` when given.
void expectChildPasses(bool shareHome = false, const QString& program = {}) {
    if (!canHideFolder(FLUXA_MODULE_DIR)) GTEST_SKIP() << "this process cannot hide the build's module folder";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string self = (program.isEmpty() ? QCoreApplication::applicationFilePath() : program).toStdString();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    if (shareHome) env.insert(QString::fromLatin1(kParentHome), QString::fromLocal8Bit(qgetenv("HOME")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QString::fromStdString(commandWithoutFolder(
                                           FLUXA_MODULE_DIR, shellQuoted(self) + " " + shellQuoted(filter)))});
    const bool ended = child.waitForFinished(180000);
    if (!ended) child.kill(), child.waitForFinished();
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << out.right(6000).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.right(6000).toStdString();
}

// A link to this program in a new folder of the build, whose ../modules is
// then the build's module folder, as it is for the build's own program; a
// copy where no link can be made. The folder goes with the object.
struct ProgramInTheBuild {
    QString folder, program;
    ProgramInTheBuild() {
        folder = QDir::cleanPath(QStringLiteral(FLUXA_MODULE_DIR "/../linked_%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(folder);
        program = folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QByteArray from = QFile::encodeName(QCoreApplication::applicationFilePath());
        if (::link(from.constData(), QFile::encodeName(program).constData()) != 0)
            QFile::copy(QCoreApplication::applicationFilePath(), program);
    }
    ~ProgramInTheBuild() { QDir(folder).removeRecursively(); }
};

// What the loader says of a module that no place gives: every folder it was
// looked in (once, however many ways lead to it), then the loader's own
// search.
QString notFoundAnywhere(const QString& module) {
    const QString program = QCoreApplication::applicationDirPath();
    QStringList folders, seen;
    for (const QString& folder : {program, QDir::cleanPath(program + QStringLiteral("/../modules")),
                                  QStringLiteral(FLUXA_MODULE_DIR)}) {
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        if (!resolved.isEmpty() && seen.contains(resolved)) continue;
        seen << resolved;
        folders << QStringLiteral("- %1: no such file\n").arg(folder);
    }
    return QStringLiteral("The module %1 cannot be loaded. It was looked for in:\n").arg(module) + folders.join(QString()) +
           QStringLiteral("- the loader's library path: %1: cannot open shared object file: No such file or directory")
               .arg(module);
}

QStringList naming(const QStringList& boxes, const QString& module) {
    return boxes.filter(QStringLiteral("The module ") + module + QStringLiteral(" cannot be loaded"));
}

// In the child: the home of the parent, with its last workspace.
void startOnParentsHome() { qputenv("HOME", qgetenv(kParentHome)); }

} // namespace

// The PIV results a run wrote, shown in the Vis tab: the mean, then pairs,
// then the mean again, each a read of a MAT-file.
TEST_F(JourneyTest, AResultFileWhoseReaderCannotBeLoadedIsToldOnce) {
    if (!inChild()) return expectChildPasses();
    runTheFirstPivAndShowItsVisTab();
    ASSERT_FALSE(HasFatalFailure());
    Vis_Tab& vis = visTab();
    ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.vis()["img"].toInt() == 0; }));
    QSpinBox* pair = vis.visUi().spin_img;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(pair, key);
        QApplication::processEvents();
    }
    EXPECT_EQ(vis.vis()["img"].toInt(), 0) << "back at the mean";
    ASSERT_TRUE(waitFor([&] { return !naming(boxes, "libfluxa_matfile.so").isEmpty(); }))
        << boxes.join("\n---\n").toStdString();
    QApplication::processEvents();

    const QStringList told = naming(boxes, "libfluxa_matfile.so");
    ASSERT_EQ(told.size(), 1) << boxes.join("\n---\n").toStdString();
    EXPECT_EQ(told.front(), QStringLiteral("The result file %1.mat cannot be read.\n").arg(resultRoot()) +
                                notFoundAnywhere("libfluxa_matfile.so"));
}

// The program started again on a last workspace whose Vis tab shows the
// mean result: the start reads the result file and tells why it cannot,
// in a box that opens once the splash has gone (over it the box was half
// hidden, and the window waited for its Ok).
TEST_F(JourneyTest, TheStartsResultFileWarningFindsTheSplashGone) {
    if (inChild()) {
        startOnParentsHome();
        const StartSeen seen = startOnce();
        const QStringList told = naming(seen.boxes, "libfluxa_matfile.so");
        ASSERT_EQ(told.size(), 1) << seen.boxes.join("\n---\n").toStdString();
        EXPECT_TRUE(told.front().contains(QStringLiteral("/results/out_Fluxa/first.mat cannot be read.\n")))
            << told.front().toStdString();
        EXPECT_FALSE(seen.splashUnder.value(int(seen.boxes.indexOf(told.front())), true))
            << "the splash was on screen under the box";
        EXPECT_FALSE(seen.splashAtTheEnd);
        EXPECT_TRUE(seen.logoAtTheEnd);
        return;
    }
    newsAlreadyShown();
    runTheFirstPivAndShowItsVisTab();
    ASSERT_FALSE(HasFatalFailure());
    Vis_Tab& vis = visTab();
    ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.imgshow; }));
    quitAskedOnce();
    window.reset();
    ASSERT_TRUE(QFile::exists(lastcfgname()));
    expectChildPasses(true);
}

// The calibration tool on target images: shown, then run twice. Shown, it
// tells once why it can do nothing with the targets; each Run, which then
// does not start, tells it again in the same words, without the engine's
// header.
TEST_F(CalibrationWindowTest, TheCalibrationWhoseModuleCannotBeLoadedIsToldOnceShownAndAtEachRun) {
    if (!inChild()) {
        // This program as built, then from a folder of the build, where its
        // ../modules is the build's module folder: the box names it once.
        expectChildPasses();
        const ProgramInTheBuild linked;
        ASSERT_TRUE(QFileInfo(linked.program).isExecutable()) << linked.program.toStdString();
        SCOPED_TRACE("run from " + linked.program.toStdString());
        return expectChildPasses(false, linked.program);
    }
    QStringList boxes;
    const auto handled = [&](const std::function<void()>& act) {
        boxes << boxesDuring(act);
        QApplication::processEvents();
    };
    window->show();
    // The step shown, drawn again as its tool's tab comes into view.
    handled([&] {
        clickStepRow(0, step[3].toInt());
        vis().buttonTab()->click();
        QApplication::processEvents();
    });
    const QString told = QStringLiteral("The calibration cannot look for the target's dots or fit the cameras.\n") +
                         notFoundAnywhere("libfluxa_calfit.so");
    EXPECT_EQ(boxes, QStringList{told});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        boxes.clear();
        handled([&] { window->form().button_Run_Mivra->click(); });
        EXPECT_FALSE(running()) << "a calibration that cannot search for dots does not start";
        EXPECT_EQ(boxes, QStringList{told});
    }
}
