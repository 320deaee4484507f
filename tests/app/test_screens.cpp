// The window comes back where the user can see it. These tests run on two
// screens side by side (twoScreens.json): a 1280 x 800 laptop, the primary,
// and a 2560 x 1440 monitor to its right.

#include "WindowFixture.h"

#include "app/HelpAndNews.h"
#include "app/WindowPlacement.h"
#include "app/infoFluxa.h"
#include "core/Saving_tools.h"
#include "ui_gFluxa.h"

#include <QDataStream>
#include <QScreen>
#include <QTest>

namespace {

using windowPlacement::fitOnScreens;

const QRect kLaptop(0, 0, 1280, 800);
const QRect kMonitor(1280, 0, 2560, 1440);
// A window manager's frame: a 30 px title bar, 4 px borders.
const QMargins kFrame(4, 30, 4, 4);

// Whether `frame` lies inside one of the screens' available areas.
bool onOneScreen(const QRect& frame) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(frame)) return true;
    return false;
}

std::string text(const QRect& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The bytes QWidget::saveGeometry writes for a window whose client area was
// `client` inside a frame of `frame`, on screen `screen` of width
// `screenWidth`: what a session under a window manager left in a workspace.
QByteArray savedGeometry(const QRect& client, const QMargins& frame, int screen, int screenWidth) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << client.marginsAdded(frame) << client << qint32(screen)
        << quint8(0) << quint8(0) << qint32(screenWidth) << client;
    return bytes;
}

struct Placement {
    const char* what;
    QRect client;  // as saved
    int screen;    // saved on
    int screenWidth;
};

// Off the top, off the right, on a larger screen that is gone, and a valid one.
const Placement kPlacements[] = {
    {"title bar above the top edge", QRect(100, 10, 1100, 600), 0, 1280},
    {"off the right edge of the monitor", QRect(3300, 200, 1200, 700), 1, 2560},
    {"on a larger second screen, gone now", QRect(4000, 100, 2400, 1300), 2, 2560},
    {"valid, on the monitor", QRect(1500, 200, 1800, 1000), 1, 2560},
};

} // namespace

TEST(WindowPlacement, TheFrameIsFittedInsideOneScreen) {
    const QList<QRect> areas{kLaptop, kMonitor};
    const struct {
        const char* what;
        QRect client, expected;
    } cases[] = {
        {"off the top", QRect(100, 10, 1100, 600), QRect(100, 30, 1100, 600)},
        {"off the left", QRect(-200, 100, 800, 600), QRect(4, 100, 800, 600)},
        {"off the right of the monitor", QRect(3300, 200, 1200, 700), QRect(2636, 200, 1200, 700)},
        {"off the bottom of the laptop", QRect(100, 500, 800, 600), QRect(100, 196, 800, 600)},
        {"larger than the laptop, on it", QRect(50, 50, 1600, 900), QRect(4, 30, 1272, 766)},
        {"on a screen that is gone", QRect(4000, 100, 2400, 1300), QRect(4, 30, 1272, 766)},
        {"mostly on the monitor", QRect(1100, 100, 1000, 600), QRect(1284, 100, 1000, 600)},
        {"valid on the laptop", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"valid on the monitor", QRect(1500, 200, 1800, 1000), QRect(1500, 200, 1800, 1000)},
    };
    for (const auto& c : cases) {
        const QRect fitted = fitOnScreens(c.client, kFrame, areas);
        EXPECT_EQ(fitted, c.expected) << c.what << ": " << text(fitted);
        EXPECT_TRUE(kLaptop.contains(fitted.marginsAdded(kFrame)) || kMonitor.contains(fitted.marginsAdded(kFrame)))
            << c.what;
    }
}

TEST(WindowPlacement, TheFrameMarginsAreReadFromTheSavedGeometry) {
    EXPECT_EQ(windowPlacement::savedFrameMargins(savedGeometry(QRect(10, 40, 500, 400), kFrame, 0, 1280)), kFrame);
    QWidget w;
    w.setGeometry(200, 150, 400, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect f = w.frameGeometry(), g = w.geometry();
    EXPECT_EQ(windowPlacement::savedFrameMargins(w.saveGeometry()),
              QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()));
    EXPECT_FALSE(windowPlacement::savedFrameMargins(QByteArray("not a geometry")));
    EXPECT_FALSE(windowPlacement::savedFrameMargins(QByteArray()));
}

class ScreensTest : public WindowTest {
protected:
    // The last workspace written with the window's geometry as `saved`.
    void writeLastWorkspaceWith(const QByteArray& saved) {
        LoadedList last = loadList(lastcfgname());
        ASSERT_TRUE(last.list) << last.error.toStdString();
        last.list->list()[0].record()["Geometry"] = QString::fromLatin1(saved.toBase64());
        saveList(*last.list, lastcfgname());
    }
};

// The window quit on one layout and started again here: its frame comes
// back whole on one screen.
TEST_F(ScreensTest, TheWindowStartsOnOneScreenWhateverGeometryWasSaved) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kLaptop);
    make().show();
    ASSERT_TRUE(waitForPool());
    window->correctClose();
    window.reset();
    for (const Placement& p : kPlacements) {
        writeLastWorkspaceWith(savedGeometry(p.client, kFrame, p.screen, p.screenWidth));
        gFluxa& w = make();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << p.what;
        const QRect client = w.geometry();
        const QRect frame = client.marginsAdded(kFrame);
        EXPECT_TRUE(onOneScreen(frame)) << p.what << ": " << text(frame);
        EXPECT_TRUE(onOneScreen(w.frameGeometry())) << p.what << ": " << text(w.frameGeometry());
        if (QLatin1String(p.what).startsWith(QLatin1String("valid"))) {
            EXPECT_EQ(client, p.client) << p.what << ": a geometry on a screen is kept";
        }
        ASSERT_TRUE(waitForPool());
        window.reset();
    }
}

// The default window, frame included, lies in the primary screen's
// available area, centred there; taller than that area, it takes its whole
// height. At the first start and on Ctrl+Shift+F, wherever the window was
// and however large.
TEST_F(ScreensTest, TheDefaultWindowIsCentredInThePrimaryScreensAreaFrameIncluded) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    gFluxa& w = make();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int defaultWidth = w.frameGeometry().width();
    const struct {
        const char* what;
        QRect before; // the window's place before Ctrl+Shift+F; none at the first start
    } cases[] = {
        {"the first start", QRect()},
        {"Ctrl+Shift+F on the monitor", QRect(1500, 200, 1800, 1000)},
        {"Ctrl+Shift+F of a small window", QRect(100, 100, 600, 400)},
        {"Ctrl+Shift+F of a window off the top", QRect(200, -100, 900, 700)},
    };
    for (const auto& c : cases) {
        if (c.before.isValid()) {
            w.setGeometry(c.before);
            QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        }
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << c.what << ": " << text(frame);
        EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 1)
            << c.what << ": centred across, " << text(frame);
        EXPECT_EQ(frame.height(), area.height()) << c.what << ": " << text(frame);
        EXPECT_EQ(frame.width(), defaultWidth) << c.what << ": " << text(frame);
        EXPECT_EQ(QByteArray::fromBase64(w.GFLpar()["Geometry"].toText().toLatin1()), w.saveGeometry())
            << c.what << ": stored in the workspace record";
    }
    ASSERT_TRUE(waitForPool());
}

// About and Changes open centred over the main window, wherever it is.
TEST_F(ScreensTest, AboutAndChangesOpenCentredOverTheWindow) {
    gFluxa& w = make();
    w.setGeometry(1500, 200, 1800, 1000);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint centre = w.frameGeometry().center();
    w.form().actionAbout->trigger();
    infoFluxa* about = w.help()->aboutDialog();
    ASSERT_TRUE(about && about->isVisible());
    w.form().actionChanges->trigger();
    QWidget* changes = w.help()->logChanges();
    ASSERT_TRUE(changes && changes->isVisible());
    for (QWidget* shown : {static_cast<QWidget*>(about), changes}) {
        const QPoint c = shown->frameGeometry().center();
        EXPECT_LE((c - centre).manhattanLength(), 2) << shown->windowTitle().toStdString();
        EXPECT_TRUE(onOneScreen(shown->frameGeometry())) << shown->windowTitle().toStdString();
    }
    // Escape closes About.
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about->tabWidget, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
}
