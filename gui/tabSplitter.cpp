/*
 * Lays tabs side by side in a strip of fixed-width panes inside a scroll area, with a filler pane
 * at the end that absorbs spare width. The scroll area wraps each tab in a frame and hands it to
 * the splitter, which keeps wanted, smallest and largest widths in three lists parallel to its
 * panes. Pressing a handle frees one pane, and releasing it stores the new width and fixes the
 * pane again. layoutStrip() then turns the stored widths into the strip's width and the splitter's
 * sizes. A frame whose widget points to itself holds no tab.
 */
#include "gui/tabSplitter.h"

#include "core/PrintQZ.h"
#include "core/TabTools.h"
#include "gui/gFluxa_Tab.h"
#include "gui/gFluxa_Tab_p.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString tabNameOf(QWidget* tab) {
    if (auto* t = qobject_cast<gFluxa_Tab*>(tab)) return t->TABname();
    return tab->objectName();
}

QString listText(const QList<int>& l) {
    QStringList parts;
    for (int v : l)
        parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// ================================================================ frames

QString paneStyle(const QString& selector, int radius) {
    return QStringLiteral("%1 { border: 1px solid rgba(128, 128, 128, 0.5); border-radius: %2px; "
                          "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                          "stop:0 rgba(128, 128, 128, 0), stop:1 rgba(224, 224, 224, 0.25)); }")
        .arg(selector)
        .arg(radius);
}

TabPaneFrame::TabPaneFrame(const QString& tabName, QWidget* parent) : QFrame(parent), widget(this), name(tabName) {
    setObjectName(name + QStringLiteral("_frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rule selects by object name, so the name has to be set before it is built.
    setStyleSheet(paneStyle(QStringLiteral("QFrame#") + objectName(), 15) +
                  QStringLiteral(" QWidget#scrollAreaWidgetContents { background: transparent; }"));
}

// Adding the tab to the layout moves it out of its former parent. The frame copies the tab's
// limits so that takePaneLimits() can read them from the pane. The filler has no layout and can't
// take a tab.
void TabPaneFrame::place(QWidget* tab) {
    widget = tab;
    setMinimumWidth(tab->minimumWidth());
    setMaximumWidth(tab->maximumWidth());
    layout()->addWidget(tab);
}

TabPaneFrame::TabPaneFrame() : widget(this), name(QStringLiteral("Empty frame")) {
    setObjectName(QStringLiteral("empty_frame"));
    setStyleSheet(QStringLiteral("QFrame#empty_frame { border: none; background: transparent; }"));
}

// ================================================================ splitter

Fluxa_QSplitter::Fluxa_QSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) { setOpaqueResize(false); }

// Goes through insertWidget() so that the three size lists grow with the panes.
void Fluxa_QSplitter::addWidget(QWidget* pane) { insertWidget(count(), pane); }

namespace {

// The splitter's sizes of pane `index` taken from the pane: it starts fixed
// at its minimum. Again when a tab moves into its pane later.
void takePaneLimits(Fluxa_QSplitter& s, int index, QWidget* pane) {
    const int min = pane->minimumWidth();
    s.splitterSizes[index] = min;
    s.minimumSizes[index] = min;
    // The largest width includes half the handle. With a handle of 6, a limit of 500 is stored as
    // 503, while an unlimited pane stays at QWIDGETSIZE_MAX instead of passing it.
    s.maximumSizes[index] = std::min(pane->maximumWidth(), QWIDGETSIZE_MAX - s.handleWidth() / 2) + s.handleWidth() / 2;
    // Must come after the maximum has been read, since it overwrites that limit to fix the pane at
    // its minimum.
    pane->setMaximumWidth(min);
}

} // namespace

void Fluxa_QSplitter::insertWidget(int index, QWidget* pane) {
    // The entries have to exist before takePaneLimits() writes to them by index.
    splitterSizes.insert(index, 0);
    minimumSizes.insert(index, 0);
    maximumSizes.insert(index, 0);
    takePaneLimits(*this, index, pane);
    QSplitter::insertWidget(index, pane);
}

void Fluxa_QSplitter::setHandleWidth(int width) {
    // Keeps the half handle inside the stored maxima up to date: going from 6 to 10 adds 5 - 3 =
    // 2. The old width is read here, so the base class is told afterwards.
    const int shift = width / 2 - handleWidth() / 2;
    for (int& m : maximumSizes)
        m += shift;
    QSplitter::setHandleWidth(width);
}

void Fluxa_QSplitter::splitterReleased(const QList<int>& indexes, const QList<int>& deltas, bool FlagReleased) {
    for (int k = 0; k < indexes.size() && k < deltas.size(); ++k) {
        const int i = indexes.at(k);
        if (i < 0 || i >= splitterSizes.size()) continue;
        QWidget* pane = widget(i);
        int size = splitterSizes.at(i) + deltas.at(k);
        // Uses the pane's present limits, so a fixed pane keeps its width and only one released by
        // freePane() can change. At width 200 and maximum 300, a delta of 150 gives 300. The
        // minimum wins if the two limits conflict.
        size = std::max(std::min(size, pane->maximumWidth()), pane->minimumWidth());
        splitterSizes[i] = size;
    }
    splitterResize(std::nullopt, FlagReleased);
    pri.Coding.white(QStringLiteral("Splitter released: indexes %1, deltas %2, sizes %3")
                         .arg(listText(indexes), listText(deltas), listText(splitterSizes)));
}

QList<int> Fluxa_QSplitter::splitterResize(const std::optional<QList<bool>>& FlagVisible, bool FlagReleased) {
    return splitterResize_override ? splitterResize_override(FlagVisible, FlagReleased)
                                   : layoutStrip(FlagVisible, FlagReleased);
}

QList<int> Fluxa_QSplitter::layoutStrip(const std::optional<QList<bool>>& FlagVisible, bool FlagReleased) {
    const int n = count();
    // While panes are being added the lists can be one entry ahead of the splitter, and no layout
    // is possible then.
    if (n == 0 || splitterSizes.size() != n) return splitterSizes;
    const int filler = n - 1;
    // After a release the filler is worked out afresh rather than added to its former width.
    if (FlagReleased) splitterSizes[filler] = 0;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        // Panes beyond the end of the given list fall back to their own hidden state, which
        // doesn't depend on whether the strip itself is on screen.
        const bool visible = FlagVisible && i < FlagVisible->size() ? FlagVisible->at(i) : !widget(i)->isHidden();
        if (visible) sum += splitterSizes.at(i) + handleWidth();
    }
    const int viewport = scrollArea ? scrollArea->viewport()->width() : width();
    int stripWidth = sum;
    // With a handle of 6, panes of 200 and 300 and an empty filler, the sum is 206 + 306 + 6 =
    // 518. A viewport of 800 gives the filler 282, and the strip becomes 806 wide because one of
    // the counted handles isn't shown.
    if (viewport > sum) {
        splitterSizes[filler] += viewport - sum;
        stripWidth = viewport + handleWidth();
    }
    setFixedWidth(stripWidth);
    // The first visible pane shows no handle: the width it leaves goes to
    // the filler, so that a freed pane never takes it.
    QList<int> applied = splitterSizes;
    applied[filler] += stripWidth - (sum - handleWidth());
    setSizes(applied);
    // Fixes every pane but the filler, so that the splitter can't spread width among them.
    if (FlagReleased)
        for (int i = 0; i < filler; ++i)
            fixPane(i, splitterSizes.at(i));
    return splitterSizes;
}

void Fluxa_QSplitter::freePane(int index) {
    // Frame and tab were both fixed by fixPane(), so both need their limits back. In an empty pane
    // the two are the same object. The cast requires each pane to be a TabPaneFrame.
    for (QWidget* w : {widget(index), static_cast<TabPaneFrame*>(widget(index))->widget}) {
        w->setMinimumWidth(minimumSizes.at(index));
        w->setMaximumWidth(maximumSizes.at(index));
    }
}

void Fluxa_QSplitter::fixPane(int index, int width) {
    QWidget* pane = widget(index);
    pane->setFixedWidth(width);
    if (auto* frame = qobject_cast<TabPaneFrame*>(pane); frame && frame->widget != frame)
        frame->widget->setFixedWidth(width);
}

QSplitterHandle* Fluxa_QSplitter::createHandle() {
    auto* handle = new Fluxa_ToggleSplitterHandle(orientation(), this);
    handle->setCursor(orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    return handle;
}

// The panes never move on their own: only the layout above places them.
void Fluxa_QSplitter::resizeEvent(QResizeEvent*) {}

// ================================================================ handle

Fluxa_ToggleSplitterHandle::Fluxa_ToggleSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {}

// The cast holds for handles made by Fluxa_QSplitter::createHandle().
Fluxa_QSplitter* Fluxa_ToggleSplitterHandle::strip() const { return static_cast<Fluxa_QSplitter*>(splitter()); }

// A handle resizes the visible pane to its left, which need not be the previous index. With panes
// 0, 2 and 3 visible, handle 2 belongs to pane 0 and handle 3 to pane 2. Returns -1 for a handle
// that isn't shown.
int Fluxa_ToggleSplitterHandle::paneOfHandle() const {
    Fluxa_QSplitter* s = strip();
    QList<int> visibleHandles, visiblePanes;
    for (int i = 0; i < s->count(); ++i) {
        if (s->widget(i)->isHidden()) continue;
        visiblePanes << i;
        if (visiblePanes.size() > 1) visibleHandles << i; // the first visible pane has no handle shown
    }
    for (int k = 0; k < visibleHandles.size(); ++k)
        if (s->handle(visibleHandles.at(k)) == this) return visiblePanes.at(k);
    return -1;
}

void Fluxa_ToggleSplitterHandle::mousePressEvent(QMouseEvent* event) {
    QSplitterHandle::mousePressEvent(event);
    // Held until mouseReleaseEvent() resets it, so it spans the whole drag.
    pressGuard_.emplace();
    tabDetail::guardedHandler(this, "handle press", [&] {
        Fluxa_QSplitter* s = strip();
        index = paneOfHandle();
        // The filler has no width of its own to set; -1 makes the release handler do nothing.
        if (index < 0 || index >= s->fillerIndex()) {
            index = -1;
            return;
        }
        s->freePane(index);
        // Room to grow: the filler takes what the pane may gain, beyond its
        // own minimum width (which it keeps while the pane grows).
        const int room = s->maximumSizes.at(index) - s->minimumSizes.at(index);
        s->splitterReleased({s->fillerIndex()}, {room + s->widget(s->fillerIndex())->minimumWidth()}, false);
        // Taken after the layout above, which may move the handle; the release measures its delta
        // from here.
        init_pos = pos().x();
        const int width = s->widget(index)->width();
        // How far the handle may travel each way. A pane 200 wide with limits 100 and 503 allows
        // -100 to 303.
        limits = std::pair{s->minimumSizes.at(index) - width, s->maximumSizes.at(index) - width};
    });
}

void Fluxa_ToggleSplitterHandle::mouseMoveEvent(QMouseEvent* event) {
    tabDetail::guardedHandler(this, "handle move", [&] {
        Fluxa_QSplitter* s = strip();
        s->setSizes(s->sizes());
        int x = int(event->position().x());
        if (limits && s->scrollArea && x != 0 && limits->first != 0 && limits->second != 0) {
            x = std::clamp(x, limits->first, limits->second);
            // Right edge of the handle in strip coordinates at the place the mouse asks for. The
            // scroll bar follows to keep it in view: with the area 800 wide and scrolled to 100,
            // an edge at 950 scrolls to 150.
            const int p = x + pos().x() + width();
            QScrollBar* bar = s->scrollArea->horizontalScrollBar();
            const int v = bar->value();
            const int a = s->scrollArea->width();
            if (p - v > a) bar->setValue(p - a);
            else if (p < v) bar->setValue(p);
        }
    });
    QSplitterHandle::mouseMoveEvent(event);
}

void Fluxa_ToggleSplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
    // Resizing isn't opaque, so the splitter moves the handle only in this call; the delta below
    // needs the final position.
    QSplitterHandle::mouseReleaseEvent(event);
    pressGuard_.reset();
    tabDetail::guardedHandler(this, "handle release", [&] {
        if (!init_pos || index < 0) return;
        Fluxa_QSplitter* s = strip();
        const int delta = pos().x() - *init_pos;
        QWidget* pane = s->widget(index);
        // Takes back the room the filler got at the press. The pane is still free here, so its
        // minimum width is the stored one and the delta is limited by its real range.
        s->splitterReleased({index, s->fillerIndex()},
                            {delta, -(s->maximumSizes.at(index) - pane->minimumWidth())});
        s->fixPane(index, s->splitterSizes.at(index));
    });
    // Outside the guarded block, so that an early return clears the drag state as well.
    init_pos.reset();
    limits.reset();
}

// ================================================================ scroll area

Fluxa_QScrollArea::Fluxa_QScrollArea(const QList<QWidget*>& widgets_, int handleWidth_, int margin_, QWidget* parent)
    : QScrollArea(parent), handleWidth(handleWidth_), margin(margin_) {
    setWidgetResizable(true);
    container = new QWidget;
    containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(margin, margin, margin, margin);
    setWidget(container);
    setupSplitter(widgets_);
}

// Rebuilds the strip for a list of tabs. A null entry makes an empty pane named from `names`,
// which placeTab() can fill later. An empty list leaves the present strip as it is.
void Fluxa_QScrollArea::setupSplitter(const QList<QWidget*>& tabs, const QStringList& names) {
    if (tabs.isEmpty()) return;
    Fluxa_QSplitter* previous = splitter;
    splitter = new Fluxa_QSplitter;
    splitter->setObjectName(QStringLiteral("tabArea_splitter"));
    widgets = QList<QWidget*>(tabs.size(), nullptr);
    frames.clear();
    // The strip goes into place first, so that each tab takes the look of
    // its pane once, when it moves in, and not again with its pane.
    if (previous) {
        containerLayout->removeWidget(previous);
        // Deletion waits for the event loop, and by then placeTab() has moved the listed tabs out.
        // A tab still in an old pane goes with it.
        previous->deleteLater(); // its tabs live in the new panes now
    }
    containerLayout->addWidget(splitter);

    for (int k = 0; k < tabs.size(); ++k) {
        auto* frame = new TabPaneFrame(tabs[k] ? tabNameOf(tabs[k]) : names.value(k));
        splitter->addWidget(frame);
        splitter->setCollapsible(splitter->count() - 1, false);
        // Hidden panes add nothing to the strip's width in layoutStrip() until they are shown.
        frame->hide();
        frames << frame;
    }
    auto* filler = new TabPaneFrame;
    filler->setMinimumWidth(50);
    splitter->addWidget(filler);
    frames << filler;
    // Runs after the filler has been appended, because placeTab() sets the maximum width of the
    // last frame.
    for (int k = 0; k < tabs.size(); ++k)
        if (tabs[k]) placeTab(k, tabs[k]);
    if (std::none_of(tabs.begin(), tabs.end(), [](QWidget* t) { return t; })) filler->setMaximumWidth(50);

    // Comes after the panes exist, as it corrects their stored maxima for the new handle width.
    splitter->setHandleWidth(handleWidth);
    splitter->scrollArea = this;
}

void Fluxa_QScrollArea::placeTab(int index, QWidget* tab) {
    if (index < 0 || index >= widgets.size() || !tab) return;
    const QSignalBlocker block(tab);
    widgets[index] = tab;
    frames[index]->place(tab);
    // place() has just put the tab's limits on the frame, which replaces the fixed width of the
    // empty pane before the lists are read from it.
    if (splitter && splitter->indexOf(frames[index]) == index) takePaneLimits(*splitter, index, frames[index]);
    auto* formTab = qobject_cast<gFluxa_Tab*>(tab);
    QWidget* inner = formTab ? formTab->formWidget(QStringLiteral("scrollArea"))
                             : tab->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (inner) inner->setObjectName(QStringLiteral("scroll_area_") + tabNameOf(tab));
    // The filler may take what the tabs' panes can give up together.
    int dw = 0;
    // Each tab adds the larger of its own range and the total so far. Ranges of 100, 200 and 50
    // give 100, 300 and 600, never less than their sum. The 64-bit sum can't overflow before it is
    // capped at QWIDGETSIZE_MAX.
    for (QWidget* t : std::as_const(widgets))
        if (t) dw = int(std::min<qint64>(QWIDGETSIZE_MAX, qint64(dw) + std::max(dw, t->maximumWidth() - t->minimumWidth())));
    frames.last()->setMaximumWidth(std::max(dw, 50));
}

void Fluxa_QScrollArea::resizeEvent(QResizeEvent* event) {
    // Set before the base class handles the resize, so that it works with the new minimum heights.
    equalHeights();
    QScrollArea::resizeEvent(event);
}

void Fluxa_QScrollArea::equalHeights() {
    QScrollBar* bar = horizontalScrollBar();
    const int barHeight = bar->isVisible() ? bar->height() : 0;
    int height = viewport()->height() - barHeight;
    // The tallest minimum among the tabs sets the height for all panes, so a low window scrolls
    // vertically instead of squeezing one tab.
    for (QWidget* tab : widgets)
        if (tab) height = std::max(height, tab->minimumHeight());
    // Empty panes and the filler get no minimum of their own; the splitter's minimum height covers
    // them.
    for (TabPaneFrame* frame : frames)
        if (frame->widget != frame) frame->setMinimumHeight(height);
    if (splitter) splitter->setMinimumHeight(height);
    container->setMinimumHeight(height + barHeight);
}
