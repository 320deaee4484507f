#pragma once
// Starts the program as its start script does (splash, window, event loop)
// inside a test, and captures what it prints.

#include "ModalTools.h"

#include "app/Fluxa_start.h"
#include "app/NewsText.h"
#include "app/gFluxa.h"
#include "ui_gFluxa.h"

#include "core/Fluxa_pypacks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Standard output goes to `path` while this lives.
class StdoutToFile {
public:
    explicit StdoutToFile(const QString& path) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

private:
    int saved_ = -1;
};

// One start of the program: `whenShown` runs once the window is shown and
// must end the event loop (by default the loop ends at once through the
// normal quit); then the tail after the loop.
inline void launchAndQuit(std::function<void(gFluxa&)> whenShown = {}) {
    // No release check leaves the machine in a test.
    qputenv("FLUXA_VERSIONCHECK", "false");
    LaunchOptions options;
    options.whenShown = [&whenShown](gFluxa& w) {
        if (whenShown) whenShown(w);
        else QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
    };
    launchFluxa(*qApp, options);
    quitFluxa(*qApp);
    qunsetenv("FLUXA_VERSIONCHECK");
}

// The start's splash, when it is on screen.
inline QWidget* shownSplash() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::SplashScreen && w->isVisible()) return w;
    return nullptr;
}

// What a start showed: each box that waited for an answer, with whether
// the splash was on screen as it showed, and the splash and the header logo
// once the window is shown.
struct StartSeen {
    QStringList boxes;
    QList<bool> splashUnder;
    bool splashAtTheEnd = true;
    bool logoAtTheEnd = false;
};

// One start through the program's own launch; every box is closed once
// looked at, and `whenShown` runs with the window shown (the start then
// quits).
inline StartSeen startOnce(const std::function<void(gFluxa&)>& whenShown = {}) {
    StartSeen seen;
    seen.boxes = boxesHandled(
        [&] {
            launchAndQuit([&](gFluxa& w) {
                if (whenShown) whenShown(w);
                seen.splashAtTheEnd = shownSplash() != nullptr;
                seen.logoAtTheEnd = w.form().logo->isVisible();
                QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
            });
        },
        [&](QMessageBox* box) {
            seen.splashUnder << (shownSplash() != nullptr);
            box->done(0);
        });
    return seen;
}

// This version's news counted as shown to the user of the test: What's new
// stays closed at the start.
inline void newsAlreadyShown() {
    QString text, error;
    ASSERT_TRUE(readUtf8File(fileWhatsNew().value(0), &text, &error)) << error.toStdString();
    ASSERT_TRUE(recordNewsShown(text, fileWhatsNew().value(1)));
}

// The program started again in a new process, as a user starts it: this
// test program runs the current test alone, which finds itself a child
// (inChildStart) and starts the program (startAsChild) in the home given.
namespace childStartDetail {
inline const char* const kHome = "FLUXA_CHILD_HOME";
inline const QString kBoxMark = QStringLiteral("\n<box>");
inline const QString kBoxEnd = QStringLiteral("</box>\n");
} // namespace childStartDetail

inline bool inChildStart() {
    return qEnvironmentVariableIsSet(childStartDetail::kHome);
}

// The child: the program's own start in its home; every box it shows is
// written out (marked) and answered with its default; `whenShown` runs
// with the window shown, before the quit.
inline void startAsChild(const std::function<void(gFluxa&)>& whenShown = {}) {
    using namespace childStartDetail;
    qputenv("HOME", qgetenv(kHome));
    loadFluxaPypacks();
    QTimer poll;
    QList<QPointer<QWidget>> seen;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || seen.contains(box)) return;
        seen << QPointer<QWidget>(box);
        // With FLUXA_GRAB_DIR set, each box is saved there as a picture.
        if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
            box->grab().save(QStringLiteral("%1/box%2.png").arg(grabs).arg(seen.size()));
        std::printf("%s%s%s", qPrintable(kBoxMark), qPrintable(box->text()), qPrintable(kBoxEnd));
        std::fflush(stdout);
        if (QAbstractButton* b = box->defaultButton()) b->click();
        if (box->isVisible()) box->done(0);
    });
    poll.start(5);
    launchAndQuit(whenShown ? [&](gFluxa& w) {
        whenShown(w);
        QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
    } : std::function<void(gFluxa&)>{});
}

struct ChildStart {
    bool ended = false; // by itself, within the bound
    int code = -1;
    QString out;        // what it printed, boxes marked
};

// Starts the child in `home`; one that has not ended after `boundMs` is
// killed.
inline ChildStart startInChild(const QString& home, int boundMs = 120000) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childStartDetail::kHome), home);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') +
                 QString::fromLatin1(test->name())});
    ChildStart done;
    done.ended = child.waitForFinished(boundMs);
    if (!done.ended) child.kill(), child.waitForFinished();
    done.code = child.exitCode();
    done.out = QString::fromLocal8Bit(child.readAll());
    return done;
}

// The texts of the boxes a child showed, in order.
inline QStringList boxesShownIn(const QString& out) {
    using namespace childStartDetail;
    QStringList found;
    for (const QString& part : out.split(kBoxMark).mid(1)) found << part.section(kBoxEnd, 0, 0);
    return found;
}
