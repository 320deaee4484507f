#pragma once
// For the reviewers' programs that open a window when no picture is asked
// for: on a platform without a screen (offscreen, minimal) the window could
// never be closed and the program would never end.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

// True when the arguments ask for help (--help or -h); the usage text is
// then printed on stdout.
inline bool answersHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

// True if a window can be shown; otherwise says so on stderr, naming the
// option that writes pictures instead.
inline bool canShowWindows(const char* program, const char* pictureOption) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) return true;
    std::fprintf(stderr, "%s: the %s platform has no screen to show the window on; use %s\n", program,
                 qPrintable(platform), pictureOption);
    return false;
}
