#pragma once
// What the reviewers' shot tools share: the prelude that gives them the
// application's look, the palette host over their windows, the "--shot X"
// option, writing a grab, the light and dark pass and the two pictures side
// by side.

#include "core/Fluxa_pypacks.h"
#include "gui/AppLook.h"
#include "gui/gPalette.h"
#include "tools/toolWindows.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

// A home of its own, made before the application: the window writes the
// last workspace at quit and must leave the reviewer's alone; no version
// check goes out either.
class ShotHome {
public:
    ShotHome() {
        qputenv("HOME", dir_.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("FLUXA_VERSIONCHECK", "false");
    }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Every shot tool's prelude, right after its application object: the
// process-wide set-up, style and font as fluxa makes them at start, so that
// the pictures look like the program.
inline void useFluxaLookAndFont() {
    loadFluxaPypacks();
    setFluxaStyleAndFont();
}

// The palette host of a tool: its first window stands for the main window,
// the others float; `changes` is its Changes window, `plotToolBar` rebuilds
// a Vis tab's toolbar.
class ShotHost : public PaletteWindow {
public:
    explicit ShotHost(QList<QWidget*> windows, QWidget* changes = nullptr, std::function<void()> plotToolBar = {})
        : windows_(std::move(windows)), changes_(changes), plotToolBar_(std::move(plotToolBar)) {}
    QWidget* mainWindow() override { return windows_.value(0); }
    QList<QWidget*> FloatingWindows() const override { return windows_.mid(1); }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return changes_; }
    void addPlotToolBar() override {
        if (plotToolBar_) plotToolBar_();
    }

private:
    QList<QWidget*> windows_;
    QWidget* changes_;
    std::function<void()> plotToolBar_;
};

// The arguments "[--shot X]" ("--shot X" when `required`): `target` is X,
// empty without the option. Any other argument prints `usage` (on stdout
// for --help) and sets the exit code the tool returns at once.
struct ShotArgs {
    QString target;
    int exitCode = -1;
    bool done() const { return exitCode >= 0; }
};
inline ShotArgs readShotArgs(int argc, char** argv, const char* usage, bool required = false) {
    ShotArgs args;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--shot" && i + 1 < argc && args.target.isEmpty()) {
            args.target = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        const bool help = a == "--help" || a == "-h";
        std::fputs(usage, help ? stdout : stderr);
        args.exitCode = help ? 0 : 2;
        return args;
    }
    if (required && args.target.isEmpty()) {
        std::fputs(usage, stderr);
        args.exitCode = 2;
    }
    return args;
}

// Writes `image` to `path` and prints the path; false, said on stderr, when
// it cannot be written.
inline bool saveShot(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A grab of `w` once the pending events have run.
inline bool saveGrab(QWidget& w, const QString& path) {
    QApplication::processEvents();
    return saveShot(w.grab().toImage(), path);
}

// `shoot(mode)` in the light and then the dark palette, applied to `host`;
// mode is "light" or "dark". True when every pass succeeded.
inline bool inLightAndDark(PaletteWindow& host, const std::function<bool(const QString& mode)>& shoot) {
    bool ok = true;
    for (const auto& [mode, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        setAppGuiPalette(host, palette);
        ok = shoot(QLatin1String(mode)) && ok;
    }
    return ok;
}

// The light and the dark picture side by side, each under its name.
inline QImage sideBySide(const QImage& light, const QImage& dark) {
    const int band = 28;
    QImage shot(light.width() + dark.width() + 12, std::max(light.height(), dark.height()) + band,
                QImage::Format_ARGB32);
    shot.fill(QColor(128, 128, 128));
    QPainter p(&shot);
    QFont font(fontName);
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, light.width(), band), Qt::AlignCenter, QStringLiteral("Light"));
    p.drawText(QRect(light.width() + 12, 0, dark.width(), band), Qt::AlignCenter, QStringLiteral("Dark"));
    p.drawImage(0, band, light);
    p.drawImage(light.width() + 12, band, dark);
    return shot;
}
