#pragma once
// Pieces the gallery windows share: drawn icons (the application's own
// pictures are not needed to look at the widgets) and a collapsible box.

#include "gui/gPalette.h"

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

class CollapsibleBox;
class QWidget;

QPixmap canvasPixmap(int size);
// A field of little arrows: the logo of a visualisation tab.
QPixmap logoPixmap(int size);
// A round status mark: an exclamation mark (warning) or a tick (done).
QPixmap statusPixmap(int size, bool warning);
// A triangle: the run button's icon.
QIcon runIcon();
// A box folded under a title button, optionally with a reset button.
CollapsibleBox* collapsibleBox(const QString& name, const QString& title, QWidget* content, bool withReset);

// A gallery window: its own palette target, and what it shows in a shot.
class GalleryWindow : public QMainWindow, public PaletteWindow {
public:
    QWidget* mainWindow() override { return this; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return nullptr; }
    void addPlotToolBar() override {}
    // Once shown: brings the layout to rest.
    virtual void settle() {}
    // Brings the window into the state its shot shows.
    virtual void prepareShot() {}
};
