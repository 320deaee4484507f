#pragma once
// The plot canvas: one figure with one axes, drawn by the plotting library,
// plus a hook map run on every left-button release, the copy of the figure
// to the clipboard, and any number of still-picture copy windows that can
// be scaled, moved with the arrow keys, tiled on the screen, raised and
// closed together.
//
// The canvas is its own figure: the figure's size is the widget's, its face
// is transparent, and `renderFigure` gives it as a picture.

#include "gui/HookMap.h"
#include "gui/plot/PlotAxes.h"

#include <qcustomplot.h>

#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

class MplCanvas;

// A still picture of the figure in a window of its own.
class CopyWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr double scaleMin = 0.5;
    static constexpr double scaleMax = 1.5;
    static constexpr int moveStep = 10;

    CopyWindow(MplCanvas* canvas, const QPixmap& picture, const QString& text);

    double scaleFactor = 1.0;
    QLabel* lbl; // the picture

    // scaleFactor *= scale within [0.5, 1.5]; window and picture follow.
    void resizeFig2(double scale);
    // Fixes the window at its present size: its first size.
    void fixFirstSize();
    QSize firstSize() const { return firstSize_; }
    QPixmap picture() const { return picture_; }  // as rendered at opening
    QPixmap currentPicture() const;               // at the current scale
    // The window's actions, in menu order (separators included).
    QList<QAction*> menuActions() const { return actions_; }
    QAction* actionByKey(const QString& portableKey) const;
    // Moves the window by one step in a direction, kept on the screen.
    void step(int dx, int dy);

signals:
    void closed(CopyWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* addEntry(const QString& label, const QString& key, const QIcon& icon, std::function<void()> action);
    void copyToClipboard();
    QPointer<MplCanvas> canvas_;
    QPixmap picture_;
    QSize firstSize_;
    QRect screenGeometry_;
    QList<QAction*> actions_;
};

class MplCanvas : public QCustomPlot {
    Q_OBJECT
public:
    explicit MplCanvas(QWidget* parent = nullptr, double width = 8, double height = 8, double dpi = 100);
    ~MplCanvas() override;

    PlotAxes* axes;                  // the figure's axes
    QList<CopyWindow*> fig2;         // open copy windows, in opening order
    HookMap<void()> addfuncrelease;  // run after every left-button release

    QIcon copyIcon, openNewWindowIcon, scaleDownIcon, scaleUpIcon, scaleAllIcon, showAllIcon, alignAllIcon,
        closeAllIcon, loadImageIcon, loadResultIcon;

    double dpi() const { return dpi_; }
    QSize sizeHint() const override { return figureSize_; }

    // The figure as a picture at its own resolution (transparent face).
    QImage renderFigure();
    // Writes the figure; the format follows the suffix (png, jpg, bmp, pdf).
    // Throws std::runtime_error when it cannot be written.
    void saveFigure(const QString& fileName);

    void copy2clipboard();
    CopyWindow* copy2newfig(const QString& text = QStringLiteral("Vis"));
    void showAll();
    void alignAll();
    void closeAll();
    void scaleAll(double scale);
    void posWindow(int ind);
    // One repaint, queued on the event loop.
    void draw_idle();

    static void showTip(QWidget* widget, const QString& message);

signals:
    // After the library's own handling of a mouse release, before the hooks.
    void released(QMouseEvent* event);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double dpi_;
    QSize figureSize_;
};
