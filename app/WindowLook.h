#pragma once
// The window's look: its geometry, splitters and scroll positions kept in
// the workspace record, the font size and its passes over the window, the
// colour mode and the default size.

#include "core/workspaceRecords.h"

#include <QList>
#include <QPalette>
#include <QRect>

#include <functional>
#include <memory>

class PaletteWindow;
class QLabel;
class QMainWindow;
class QMenu;
class QWidget;
class Ui_gFluxa;
class gFluxa_Tab;
class infoFluxa;
namespace windowPlacement {
class FramedWatch;
}

class WindowLook {
public:
    // What the look uses of the window it dresses.
    struct Host {
        QMainWindow* window = nullptr;
        // The window's form: its splitters, titles, pages and layout.
        Ui_gFluxa* form = nullptr;
        // The window the palette pass reaches.
        PaletteWindow* paletteWindow = nullptr;
        // The workspace record that keeps the look.
        std::function<::GFLpar&()> record;
        std::function<QLabel*()> onlyReadLabel;
        std::function<QList<gFluxa_Tab*>()> builtTabs;
        // The Log tab and the calibration tool's Vis tab, as they are (null
        // while not built).
        std::function<gFluxa_Tab*()> logTab;
        std::function<gFluxa_Tab*()> calibrationVisTab;
        // The About and Changes windows and the debug menu once built, else null.
        std::function<infoFluxa*()> aboutDialog;
        std::function<QWidget*()> logChanges;
        std::function<QMenu*()> debugMenu;
        std::function<void(int)> setNumCores;
        // The window has been built.
        std::function<bool()> guiInit;
    };

    WindowLook(Host host, const QPalette& standardPalette);
    ~WindowLook();

    void updateGFLparGeometry();
    void setGFLlayout();
    void setFontPixelSize();
    void setFurtherFontPixelSizes(int size);
    void setTabFontPixelSize(int size);
    void setTabTitleFonts(gFluxa_Tab* tab, int size);
    // The log views of the Log tab and the calibration tool, after a font pass.
    void setLogFonts();
    bool falseShow();
    void setDefaultSizes();
    void setGFluxaPalette(int paletteType);

    // The font size the window was last given.
    int fontPixelSize() const { return fontPixelSize_; }
    // The primary screen's geometry at start.
    const QRect& maximumGeometry() const { return maximumGeometry_; }
    const QList<QPalette>& palettes() const { return palettes_; }

private:
    // The default size and place, frame included, on the primary screen's
    // available area.
    void placeDefault();

    Host host_;
    // Places the default window again once its real frame is known.
    std::unique_ptr<windowPlacement::FramedWatch> framedWatch_;
    QList<QPalette> palettes_;
    int fontPixelSize_;
    QRect maximumGeometry_;
};
