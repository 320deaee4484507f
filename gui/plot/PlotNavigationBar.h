#pragma once
// The navigation bar of a plot canvas: Home, Back and Forward through the
// views of the axes, Pan (drag with the left button), Zoom (to a rectangle
// drawn with the left button), Save the figure, and the cursor read-out.
// Its icons are drawn in the palette's text colour when it is built.

#include <QLabel>
#include <QPointer>
#include <QToolBar>

#include <array>
#include <vector>

class MplCanvas;

class PlotNavigationBar : public QToolBar {
    Q_OBJECT
public:
    enum class Mode { None, Pan, Zoom };
    using View = std::array<double, 4>; // x0, x1, y0, y1 as shown

    PlotNavigationBar(MplCanvas* canvas, QWidget* parent = nullptr);

    MplCanvas* canvas() const;
    Mode mode() const { return mode_; }
    QLabel* locLabel; // cursor read-out

    // The action with this text ("Home", "Back", "Forward", "Pan", "Zoom",
    // "Save"), or null.
    QAction* action(const QString& text) const;

    void home();
    void back();
    void forward();
    void pan();  // toggles pan mode
    void zoom(); // toggles zoom mode
    void saveFigure();

    // View history: the views reached by pan and zoom.
    void pushView();
    void clearViewHistory();
    int viewCount() const { return static_cast<int>(views_.size()); }
    View currentView() const;

private:
    void setMode(Mode m);
    void applyView(const View& v);
    void updateReadout(QPointF pos);
    void updateHistoryButtons();

    QPointer<MplCanvas> canvas_;
    Mode mode_ = Mode::None;
    std::vector<View> views_;
    int position_ = -1;
    QAction *home_, *back_, *forward_, *pan_, *zoom_, *save_;
};
