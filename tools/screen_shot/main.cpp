// The whole screen for reviewers: what a user sees of the program started
// on a desktop (Xvfb with a window manager), frames, boxes and panels
// included, which a grab of one widget leaves out.
//
//   screen_shot FILE.png   writes the primary screen's picture to FILE.png

#include "tools/toolWindows.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {
const char kUsage[] =
    "usage: screen_shot FILE.png\n  writes the primary screen's picture (run it on the desktop to grab)\n";
}

int main(int argc, char** argv) {
    if (answersHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    // The offscreen platform draws no screen of its own, only windows.
    if (!canShowWindows("screen_shot", "a desktop's DISPLAY")) return 1;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (picture.isNull() || !picture.save(file)) {
        std::fprintf(stderr, "screen_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
