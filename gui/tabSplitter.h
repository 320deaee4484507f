#pragma once
// The strip of the tab area: tabs side by side in panes of fixed widths in a
// horizontal splitter, a last filler pane that takes the width the open
// panes leave free in the viewport, inside a horizontal scroll area.
// Dragging a handle resizes the pane to its left within that pane's
// minimum and maximum width, scrolling the strip along.

#include "core/TabTools.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>

#include <functional>
#include <optional>
#include <utility>

class Fluxa_QScrollArea;
class QVBoxLayout;

// Style of the panes and of the tab-area buttons: a thin grey border with
// round corners over a faint diagonal gradient.
QString paneStyle(const QString& selector, int radius);

// The frame around one tab (its `widget`); the filler is a frame whose
// widget is itself.
class TabPaneFrame : public QFrame {
    Q_OBJECT
public:
    // A tab's pane; until its tab moves in (place), the frame stands for it.
    explicit TabPaneFrame(const QString& tabName, QWidget* parent = nullptr);
    TabPaneFrame(); // the filler
    void place(QWidget* tab);
    QWidget* widget = nullptr;
    QString name; // for messages: the tab's name, or "Empty frame"
};

class Fluxa_QSplitter : public QSplitter {
    Q_OBJECT
public:
    static constexpr int minimumResizeWidth = 0;

    explicit Fluxa_QSplitter(QWidget* parent = nullptr);

    // Per pane, the filler last.
    QList<int> splitterSizes;
    QList<int> minimumSizes;
    QList<int> maximumSizes;
    Fluxa_QScrollArea* scrollArea = nullptr;

    void addWidget(QWidget* pane);
    void insertWidget(int index, QWidget* pane);
    void setHandleWidth(int width);
    void splitterReleased(const QList<int>& indexes, const QList<int>& deltas, bool FlagReleased = true);

    using Layout = std::function<QList<int>(const std::optional<QList<bool>>& FlagVisible, bool FlagReleased)>;
    // The layout function; the tab area installs its own, which calls
    // layoutStrip and records the result.
    Layout splitterResize_override;
    QList<int> splitterResize(const std::optional<QList<bool>>& FlagVisible = std::nullopt, bool FlagReleased = true);
    // Lays the strip out: the filler takes the free width of the viewport,
    // the splitter's width is fixed, released panes are fixed at their sizes.
    QList<int> layoutStrip(const std::optional<QList<bool>>& FlagVisible, bool FlagReleased);

    int fillerIndex() const { return count() - 1; }
    // Frees a pane and its tab to their recorded minimum and maximum widths.
    void freePane(int index);
    // Fixes a pane and its tab to `width`.
    void fixPane(int index, int width);

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
};

class Fluxa_ToggleSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    Fluxa_ToggleSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

    int index = -1;                         // the pane it resizes
    std::optional<std::pair<int, int>> limits; // leftwards, rightwards
    std::optional<int> init_pos;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Fluxa_QSplitter* strip() const;
    // The visible pane to the left of this handle, or -1.
    int paneOfHandle() const;

    // No edit is taken while the layout moves: held from press to release.
    std::optional<FlagSettingParGuard> pressGuard_;
};

class Fluxa_QScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit Fluxa_QScrollArea(const QList<QWidget*>& widgets = {}, int handleWidth = 20, int margin = 0,
                               QWidget* parent = nullptr);

    int handleWidth;
    int margin;
    QWidget* container = nullptr;
    QVBoxLayout* containerLayout = nullptr;
    Fluxa_QSplitter* splitter = nullptr;
    QList<QWidget*> widgets;      // the tabs (null until placed)
    QList<TabPaneFrame*> frames;  // their panes, then the filler

    // One pane per entry of `tabs`; a null entry gets an empty pane named
    // by `names`, which its tab takes later (placeTab).
    void setupSplitter(const QList<QWidget*>& tabs, const QStringList& names = {});
    void placeTab(int index, QWidget* tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void equalHeights();
};
