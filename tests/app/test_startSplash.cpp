// The splash stays on top of every window while the start runs: a box or
// window that opens under it would hide its text and, when it waits for an
// answer, hold the start. Whatever opens while the splash is up finds it
// gone, and the header logo stands in its place.

#include "WindowFixture.h"

#include "LaunchTools.h"
#include "app/HelpAndNews.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

using StartSplashTest = WindowTest;

// A last workspace that cannot be read: the start tells it in a box.
TEST_F(StartSplashTest, TheLastWorkspaceWarningFindsTheSplashGone) {
    newsAlreadyShown();
    QDir().mkpath(userDataFolder());
    {
        QFile f(lastcfgname());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[not a workspace");
    }
    const StartSeen seen = startOnce();
    ASSERT_EQ(seen.boxes.size(), 1) << seen.boxes.join("\n---\n").toStdString();
    EXPECT_TRUE(seen.boxes[0].startsWith("Error with loading the last configuration file."))
        << seen.boxes[0].toStdString();
    EXPECT_EQ(seen.splashUnder, QList<bool>{false}) << "the splash was on screen under the box";
    EXPECT_FALSE(seen.splashAtTheEnd);
    EXPECT_TRUE(seen.logoAtTheEnd) << "the header logo stands where the splash would have landed";
}

// The first start of a version shows its news in a window of its own.
TEST_F(StartSplashTest, WhatsNewFindsTheSplashGone) {
    bool newsShown = false;
    const StartSeen seen = startOnce([&](gFluxa& w) {
        QMainWindow* news = w.help()->whatsnewWindow();
        newsShown = news && news->isVisible();
    });
    ASSERT_TRUE(newsShown);
    EXPECT_EQ(seen.boxes, QStringList());
    EXPECT_FALSE(seen.splashAtTheEnd) << "the splash was on screen over What's new";
    EXPECT_TRUE(seen.logoAtTheEnd);
}

// A start with nothing to ask keeps the splash flying onto the logo, the
// box that stands while the last workspace loads included.
TEST_F(StartSplashTest, AQuietStartKeepsTheSplashUntilItLands) {
    newsAlreadyShown();
    make().correctClose();
    window.reset();
    ASSERT_TRUE(QFile::exists(lastcfgname()));
    const StartSeen seen = startOnce();
    EXPECT_EQ(seen.boxes, QStringList());
    EXPECT_TRUE(seen.splashAtTheEnd);
    EXPECT_FALSE(seen.logoAtTheEnd) << "the logo shows once the splash has landed on it";
}

// What the box that stands while the last workspace is read showed: whether
// its text was painted while it was on screen, and a picture of it then.
class LoadingBoxWatch : public QObject {
public:
    bool shown = false;
    bool paintedWhileShown = false;
    QImage picture;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && label->objectName() == QLatin1String("qt_msgbox_label") &&
            label->text().startsWith(QLatin1String("Please, wait while retrieving previous workspace!"))) {
            box_ = qobject_cast<QMessageBox*>(label->window());
            if (event->type() == QEvent::Show) shown = true;
            if (event->type() == QEvent::Paint && label->isVisible() && label->width() > 0) painted_ = true;
        }
        // Closed once the workspace is read: what it showed until then.
        if (box_ && watched == box_ && event->type() == QEvent::Hide && picture.isNull()) {
            paintedWhileShown = painted_;
            picture = box_->grab().toImage();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMessageBox* box_ = nullptr;
    bool painted_ = false;
};

// The box that stands while the last workspace is read is drawn before the
// read begins, though the window is still being built: a box whose body is
// never drawn tells the user nothing while the start holds.
TEST_F(StartSplashTest, TheLoadingBoxIsDrawnBeforeTheLastWorkspaceIsRead) {
    newsAlreadyShown();
    make().correctClose();
    window.reset();
    ASSERT_TRUE(QFile::exists(lastcfgname()));
    LoadingBoxWatch watch;
    qApp->installEventFilter(&watch);
    const StartSeen seen = startOnce();
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(seen.boxes, QStringList());
    ASSERT_TRUE(watch.shown) << "the start showed no box while it read the last workspace";
    EXPECT_TRUE(watch.paintedWhileShown) << "the box's text was never painted while it stood";
    ASSERT_FALSE(watch.picture.isNull());
    if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
        watch.picture.save(qEnvironmentVariable("FLUXA_GRAB_DIR") + QStringLiteral("/loading_box.png"));
}
