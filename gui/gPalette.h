#pragma once
// The colour modes of the application: the built-in Light and Dark palettes,
// the System palette (the "Fusion" style's own, captured at start), and the
// pass that pushes a palette onto the application and every open window.

#include <QList>
#include <QPalette>
#include <QStringList>

class QWidget;

// A new palette each call: the 20 colour roles in the groups Active (=
// Normal), Inactive and Disabled; no other role is set.
QPalette lightPalette();
QPalette darkPalette();

// The current style's standard palette. Taken once at start-up, after the
// "Fusion" style is set and before the main window is built.
QPalette captureSystemPalette();

// The palettes indexed by the workspace's palette type (0 Light, 1 Dark,
// 2 System) and their names.
inline const QStringList paletteNames{QStringLiteral("Light"), QStringLiteral("Dark"),
                                      QStringLiteral("System")};
QList<QPalette> guiPalettes(const QPalette& systemPalette);

// What the palette change needs of the main window.
class PaletteWindow {
public:
    virtual ~PaletteWindow() = default;
    // The main window itself.
    virtual QWidget* mainWindow() = 0;
    // The windows undocked from the debug menu (none at start).
    virtual QList<QWidget*> FloatingWindows() const = 0;
    // The About and Changes windows once built, else null.
    virtual QWidget* aboutDialog() const = 0;
    virtual QWidget* logChanges() const = 0;
    // Rebuilds the Vis tab's plot toolbar so that it is drawn in the new
    // palette (w_Vis->addPlotToolBar()); nothing while there is no Vis tab.
    virtual void addPlotToolBar() = 0;
};

// Sets `palette` as the application palette and on every window of `window`
// (main window, floating windows, About, Changes, dialogs of the main
// window) and their widgets, plot canvases and status bars excepted; gives
// recorded style sheets back and sets the line edits' editing groups up
// again under the new palette. A failure stops the pass and is reported on
// the Error channel.
void setAppGuiPalette(PaletteWindow& window, const QPalette& palette);
// The palette pass of setAppGuiPalette on one widget and its descendants
// (a tab built after the window took its palette).
void repaintWidgets(QWidget* widget, const QPalette& palette);
