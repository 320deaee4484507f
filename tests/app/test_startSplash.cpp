// The splash stays on top of every window while the start runs: a box or
// window that opens under it would hide its text and, when it waits for an
// answer, hold the start. Whatever opens while the splash is up finds it
// gone, and the header logo stands in its place.

#include "WindowFixture.h"

#include "LaunchTools.h"
#include "app/HelpAndNews.h"

#include <QLabel>
#include <QMainWindow>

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
