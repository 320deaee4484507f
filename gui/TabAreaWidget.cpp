/*
 * Arranges a step's tabs as panes side by side in a scrolling splitter, with a button above for
 * each, and mirrors that layout in the widget's own record. Drags, scrolling and clicks on boxes
 * are written into the record; setSPLlayout goes the other way and applies the record to the
 * panes, bars and boxes. Opening or closing a pane changes a flag in the record, and setSPLlayout
 * turns that flag into visibility. Tabs may be built after setup: a hook left in the tab list then
 * puts each into the place reserved for it.
 */
#include "gui/TabAreaWidget.h"

#include "core/Fluxa_pypacks.h"
#include "core/recordHelpers.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString kSizes = QStringLiteral("sizes");
const QString kVisible = QStringLiteral("FlagVisible");
const QString kHorizontal = QStringLiteral("horizontalBarValues");
const QString kVertical = QStringLiteral("verticalBarValues");
const QString kBoxes = QStringLiteral("FlagCollapsibleBoxes");

// A value that is no list gives no numbers, which setSPLlayout sees as a wrong count and so leaves
// the splitter's sizes alone.
QList<int> intsOf(const Value& v) {
    QList<int> out;
    if (v.isList())
        for (const Value& e : v.list())
            out << e.toInt();
    return out;
}

Value listOf(const QList<int>& l) { return intList(std::vector<int>(l.begin(), l.end())); }

} // namespace

TabAreaWidget::TabAreaWidget(QWidget* parent, const TabList& tabs, const QStringList& icons)
    : gFluxa_Tab(parent, nullptr, std::make_unique<::SPLpar>()) {
    setTABname(QStringLiteral("TabArea"));
    setMinimumWidth(widgetMinimumWidth + 2 * margin + handleWidth);
    // With the constants of the header this is 30 + 10 + 750 + 40 = 830.
    tabAreaHeight = buttonSize[1] + margin + tabAreaMinimumHeight + 4 * margin;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(buttonSpacing);
    buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("buttonBar"));
    buttonBar->setFixedHeight(buttonSize[1]);
    buttonBar_layout = new QHBoxLayout(buttonBar);
    buttonBar_layout->setContentsMargins(0, 0, 0, 0);
    buttonBar_layout->setSpacing(buttonSpacing);
    buttonBar_layout->addItem(new QSpacerItem(40, buttonSize[1], QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(buttonBar);
    scrollArea = new Fluxa_QScrollArea({}, handleWidth, 0, this);
    scrollArea->setObjectName(QStringLiteral("scroll_area_tabArea"));
    layout->addWidget(scrollArea);

    animation = new QVariantAnimation(scrollArea);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { moveTo(v.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
    connect(scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { finishAnimation(); });

    hooks().setTABlayout = [this] { setSPLlayout(); };
    setFlagAddPrev(false);
    setFlagBridge(false);
    FlagAnimationRunning = false;
    setupWid();
    setFlagDisplayControls(false);
    setupTabArea(tabs, icons);
}

// ================================================================ set-up

void TabAreaWidget::setupTabArea(const TabList& tabs, const QStringList& icons) {
    tabWidgets = tabs;
    if (tabs.isEmpty()) return;
    for (RichTextPushButton* b : buttons)
        b->deleteLater();
    buttons.clear();
    delete buttonBar_layout->takeAt(buttonBar_layout->count() - 1); // the spacer goes back to the end below

    for (int i = 0; i < tabs.size(); ++i)
        makeButton(i, icons.value(i));
    buttonBar_layout->addItem(new QSpacerItem(40, buttonSize[1], QSizePolicy::Expanding, QSizePolicy::Minimum));

    QStringList names;
    for (int i = 0; i < tabs.size(); ++i)
        names << tabs.name(i);
    // The null widgets reserve one position per tab; placeTab fills a position once its tab
    // exists.
    scrollArea->setupSplitter(QList<QWidget*>(tabs.size(), nullptr), names);
    scrollArea->splitter->splitterResize_override = [this](const std::optional<QList<bool>>& visible, bool released) {
        return splitterResize(visible, released);
    };
    // A tab not yet built counts with 550, since collectTabParts needs a width for each position:
    // with only the first of three built at 700, the widths are 700, 550, 550.
    initialWidths_ = QList<int>(tabs.size(), widgetMinimumWidth);
    scrollAreas.clear();
    collapBoxes.clear();

    // Held weakly: the list keeps these hooks.
    const TabList::Weak placed = tabWidgets.weak();
    // onEachTab calls the hook at once for tabs already built. The flag keeps placeTab from
    // collecting after each of them; the one call below does it for the whole set.
    settingUp_ = true;
    tabWidgets.onEachTab([this, placed](int k, gFluxa_Tab* tab) {
        const std::optional<TabList> list = placed.lock();
        // The hook also runs for positions beyond a view made by first(), and it stays in its list
        // when setupTabArea later takes another one. Both cases are dropped here: with a view of
        // two tabs, k = 2 fails the size check.
        if (list && k < list->size() && tabWidgets.built(k) == tab) placeTab(k, tab);
    });
    settingUp_ = false;
    collectTabParts(true);
}

void TabAreaWidget::completeLayoutDefaults() {
    // Building is enough: for each new tab the list runs the hook from setupTabArea, and placeTab
    // then has collectTabParts renew the defaults.
    if (!tabWidgets.allBuilt()) tabWidgets.all();
}

void TabAreaWidget::placeTab(int position, gFluxa_Tab* tab) {
    RichTextPushButton* button = buttons.value(position);
    if (!button) return;
    QString tip = tab->TABname();
    // The title loses its white space, so "Cell size" becomes "Cellsize". buttonName reads the
    // tooltip back, which makes this the name in the open and close messages too.
    if (auto* title = qobject_cast<QLabel*>(tab->formWidget(QStringLiteral("name_tab"))))
        tip = title->text().remove(QRegularExpression(QStringLiteral("\\s")));
    button->setToolTip(tip);
    button->setStatusTip(tip);
    if (QWidget* inner = tab->formWidget(QStringLiteral("scrollArea")); inner && scrollArea->styleSheet().isEmpty())
        scrollArea->setStyleSheet(inner->styleSheet());
    tab->setButtonTab(button);
    tab->hooks().buttonAction = [this, button, tab, position] { buttonAction(button, tab, position); };
    if (auto* close = qobject_cast<QAbstractButton*>(tab->formWidget(QStringLiteral("button_close_tab"))))
        connect(close, &QAbstractButton::clicked, this, [this, button] {
            tabDetail::guardedHandler(this, "close tab", [&] { closeTabAction(button); });
        });

    tab->setContentsMargins(widgetHorizontalMargin, widgetVerticalMargin, widgetHorizontalMargin,
                            widgetVerticalMargin);
    tab->setMinimumWidth(std::max(widgetMinimumWidth, tab->minimumWidth()));
    // A tab without a maximum of its own gets the common one: an unbounded
    // pane would let a drag hand the filler any width.
    const int ownMaximum = tab->maximumWidth() >= QWIDGETSIZE_MAX ? 0 : tab->maximumWidth();
    // The common maximum is a floor for the tab's own: 800 becomes 1100, while 1300 stays.
    tab->setMaximumWidth(std::max(widgetMaximumWidth, ownMaximum));
    tab->setMinimumHeight(widgetMinimumHeight);
    tab->setMaximumHeight(widgetMaximumHeight);
    // Read once the limits have pulled the width into their range and before the pane can change
    // it.
    initialWidths_[position] = tab->width();
    scrollArea->placeTab(position, tab);
    if (!settingUp_) collectTabParts(false);
}

// Runs at the end of setup and again after each tab built later. With a reset the record is
// rewritten from the present state; without one, entries already there are kept and missing ones
// added, so a late tab does not disturb a recorded layout.
void TabAreaWidget::collectTabParts(bool FlagReset) {
    const TabList& tabs = tabWidgets;
    QList<int> sizes = initialWidths_;
    // One width more than there are tabs, for the filler behind the last pane: two tabs of 550
    // give 550, 550 and minimumResizeWidth. setSPLlayout ignores a list whose length differs from
    // the splitter's count.
    sizes << Fluxa_QSplitter::minimumResizeWidth;
    Value::List visible(std::size_t(sizes.size()), Value(true));
    ::TABpar& r = TABpar();
    // A step on show keeps its own layout; only what it lacks is added.
    const bool reset = FlagReset || !TABpar_at(r[QStringLiteral("ind")]);
    if (reset) {
        r[kSizes] = listOf(sizes);
        r[kVisible] = Value(visible);
        r[kHorizontal] = Value(ValueMap{});
        r[kVertical] = Value(ValueMap{});
        r[kBoxes] = Value(ValueMap{});
        scrollArea->splitter->splitterSizes = sizes;
    }
    for (const QString& field : {kHorizontal, kVertical, kBoxes})
        if (!r[field].isMap()) r[field] = Value(ValueMap{});

    // Every scroll area and box of the tabs built so far, in tab order;
    // those seen for the first time are followed from now on.
    QList<QAbstractScrollArea*> areas;
    QList<CollapsibleBox*> boxes;
    auto collect = [&areas](QAbstractScrollArea* a) {
        if (!areas.contains(a)) areas << a;
    };
    for (QScrollArea* a : findChildren<QScrollArea*>())
        collect(a);
    for (gFluxa_Tab* tab : tabs.builtTabs()) {
        for (QScrollArea* a : tab->findChildren<QScrollArea*>())
            collect(a);
        for (QTextEdit* a : tab->findChildren<QTextEdit*>())
            collect(a);
        for (QTableWidget* a : tab->findChildren<QTableWidget*>())
            collect(a);
        for (QTreeWidget* a : tab->findChildren<QTreeWidget*>())
            collect(a);
        for (CollapsibleBox* box : tab->findChildren<CollapsibleBox*>())
            if (!boxes.contains(box)) boxes << box;
    }
    scrollAreas = areas;
    collapBoxes = boxes;
    // The defaults for new records have the bars at 0 and the boxes open, whatever the widgets
    // show now; the record itself takes their present state.
    ValueMap hDefaults, vDefaults, boxDefaults;
    for (QAbstractScrollArea* a : scrollAreas) {
        const QString name = a->objectName();
        // Entries are keyed by object name, so an area without one is neither recorded nor
        // followed, and areas of the same name share an entry.
        if (name.isEmpty()) continue;
        if (reset || !r[kHorizontal].map().find(name)) r[kHorizontal].map().insert(name, a->horizontalScrollBar()->value());
        if (reset || !r[kVertical].map().find(name)) r[kVertical].map().insert(name, a->verticalScrollBar()->value());
        hDefaults.insert(name, 0);
        vDefaults.insert(name, 0);
        // Without this check an area would be connected again for each tab built later, and one
        // move of its bar would be recorded several times.
        if (followedAreas_.contains(a)) continue;
        followedAreas_ << a;
        connect(a->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this, a] { updateScrollBarValue(a, true); });
        connect(a->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, a] { updateScrollBarValue(a, false); });
    }
    for (CollapsibleBox* box : collapBoxes) {
        if (reset || !r[kBoxes].map().find(box->objectName())) r[kBoxes].map().insert(box->objectName(), box->isOpen());
        boxDefaults.insert(box->objectName(), true);
        if (followedBoxes_.contains(box)) continue;
        followedBoxes_ << box;
        if (box->toggle_button)
            connect(box->toggle_button, &QToolButton::clicked, this, [this, box] { updateFlagCollapsibleBox(box); });
    }

    // Every layout record made from now on starts from this layout.
    ::SPLpar::sizes_default = r[kSizes];
    ::SPLpar::FlagVisible_default = r[kVisible];
    ::SPLpar::horizontalBarValues_default = Value(hDefaults);
    ::SPLpar::verticalBarValues_default = Value(vDefaults);
    ::SPLpar::FlagCollapsibleBoxes_default = Value(boxDefaults);
}

void TabAreaWidget::makeButton(int position, const QString& icon) {
    auto* button = new RichTextPushButton(buttonBar);
    if (button->lyt) {
        button->lyt->setStretchFactor(button->lblIcon, 1);
        button->lyt->setStretchFactor(button->lbl, 0);
    }
    button->setFixedSize(buttonSize[0], buttonSize[1]);
    button->setStyleSheet(paneStyle(QStringLiteral("QPushButton"), 5));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tabWidgets.name(position));
    button->setStatusTip(tabWidgets.name(position));
    if (!icon.isEmpty()) button->setIcon(QIcon(icons_path() + icon + QStringLiteral(".png")));
    button->setIconSize(QSize(iconSize, iconSize));
    buttonBar_layout->addWidget(button);
    button->hide();
    buttons << button;
    // A click builds the tab when it is not built yet.
    connect(button, &QPushButton::clicked, this, [this, button, position] {
        tabDetail::guardedHandler(this, "tab button",
                                  [&] { buttonAction(button, tabWidgets[position], position); });
    });
}

// ================================================================ open, close, scroll

QString TabAreaWidget::buttonName(RichTextPushButton* button) const { return button->toolTip(); }

// Changes the record and not the pane itself, which is shown or hidden when setSPLlayout next
// applies the flags. An unknown button or a missing flag changes nothing and sends no message.
void TabAreaWidget::setPaneFlag(RichTextPushButton* button, bool open) {
    const int i = buttons.indexOf(button);
    Value& flags = TABpar()[kVisible];
    if (i < 0 || !flags.isList() || i >= int(flags.size())) return;
    flags[std::size_t(i)] = open;
    nullCallback((open ? QStringLiteral("Open %1 tab") : QStringLiteral("Close %1 tab")).arg(buttonName(button)));
}

void TabAreaWidget::openTabAction(RichTextPushButton* button) { setPaneFlag(button, true); }
void TabAreaWidget::closeTabAction(RichTextPushButton* button) { setPaneFlag(button, false); }

void TabAreaWidget::buttonAction(RichTextPushButton* button, gFluxa_Tab* tab, int position) {
    openTabAction(button);
    const Fluxa_QSplitter* s = scrollArea->splitter;
    // Starts half a handle to the left, then adds each open pane before this one with its handle.
    // Open panes of 600 and 700 give -10 + 620 + 720 = 1330; with the first one closed it is 710.
    // For position 0 the target stays -10, which the bar clamps to its minimum.
    int target = -handleWidth / 2;
    for (int j = 0; j < position && j < s->count(); ++j)
        if (!s->widget(j)->isHidden()) target += s->splitterSizes.value(j) + handleWidth;
    // The tab's left edge first, unless that leaves the part it needs now
    // beyond the right edge of the area.
    if (QWidget* part = tab ? tab->partInView() : nullptr; part && part->isVisible()) {
        const int partLeft = part->mapTo(scrollArea->widget(), QPoint(0, 0)).x();
        const int partRight = partLeft + part->width();
        const int shown = scrollArea->viewport()->width();
        // With target 600, a part from 900 to 1500 and 800 shown, the part would end 100 too far
        // right, so the target becomes 700. A part wider than the area is aligned at its left edge
        // instead.
        if (partRight - target > shown) target = std::min(partRight - shown, partLeft);
    }
    // A bar already at the target would send no change, so its value is recorded directly.
    if (target != scrollArea->horizontalScrollBar()->value()) startAnimation(target);
    else finishAnimation();
}

void TabAreaWidget::startAnimation(int value) {
    FlagAnimationRunning = true;
    // start() does nothing on a running animation, so a second click needs this stop to redirect
    // the scroll, which then goes on from the bar's present value.
    animation->stop();
    animation->setStartValue(scrollArea->horizontalScrollBar()->value());
    animation->setEndValue(value);
    animation->setDuration(time_ScrollBar);
    animation->start();
}

void TabAreaWidget::finishAnimation() {
    // Cleared first, since updateScrollBarValue returns early while the flag is set.
    FlagAnimationRunning = false;
    updateScrollBarValue(scrollArea, true);
}

void TabAreaWidget::moveTo(int value) { scrollArea->horizontalScrollBar()->setValue(value); }

// ================================================================ recording

void TabAreaWidget::recordEntry(const QString& field, const QString& name, const Value& value) {
    Value& current = TABpar()[field];
    if (!current.isMap()) current = Value(ValueMap{});
    current.map().insert(name, value);
    // The stored version can be an object of its own. Without this second write, loading that
    // version again would bring back the old value. When both are the same object, the write above
    // was enough.
    if (::TABpar* stored = TABpar_at(TABpar()[QStringLiteral("ind")]); stored && stored != &TABpar()) {
        Value& kept = (*stored)[field];
        if (!kept.isMap()) kept = Value(ValueMap{});
        kept.map().insert(name, value);
    }
}

void TabAreaWidget::updateScrollBarValue(QAbstractScrollArea* area, bool horizontal) {
    // Nothing is recorded while FlagSettingPar() holds, so that values being applied to the bars
    // are not written back as if the user had scrolled.
    if (FlagAnimationRunning || FlagSettingPar() || !area || area->objectName().isEmpty()) return;
    const int value = horizontal ? area->horizontalScrollBar()->value() : area->verticalScrollBar()->value();
    recordEntry(horizontal ? kHorizontal : kVertical, area->objectName(), value);
    pri.Coding.white(QStringLiteral("%1 %2 ScrollBar value: %3")
                         .arg(area->objectName(), horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical"))
                         .arg(value));
}

void TabAreaWidget::updateFlagCollapsibleBox(CollapsibleBox* box) {
    if (FlagSettingPar() || !box) return;
    recordEntry(kBoxes, box->objectName(), box->isOpen());
}

QList<int> TabAreaWidget::splitterResize(const std::optional<QList<bool>>& FlagVisible, bool FlagReleased) {
    const QList<int> sizes = scrollArea->splitter->layoutStrip(FlagVisible, FlagReleased);
    // During a drag the strip is laid out but the record stays; the sizes and the bar's value are
    // recorded at the release.
    if (FlagReleased) {
        TABpar()[kSizes] = listOf(sizes);
        finishAnimation();
    }
    return sizes;
}

// ================================================================ applying

void TabAreaWidget::setSPLlayout() {
    // The order matters: sizes and visibility go in before the splitter lays out the strip, the
    // strip's width then gives the scroll range, and the bar values come after the range because a
    // bar clamps what it is given.
    Fluxa_QSplitter* s = scrollArea->splitter;
    if (!s) return;
    const ::TABpar& r = TABpar();
    const QList<int> sizes = intsOf(r[kSizes]);
    if (sizes.size() == s->count()) s->splitterSizes = sizes;
    QList<bool> visible;
    const Value& flags = r[kVisible];
    // A pane without a flag keeps its state. isHidden() is asked rather than isVisible(), which is
    // also false for an open pane while the window itself is not shown.
    for (int i = 0; i < s->count(); ++i)
        visible << (flags.isList() && i < int(flags.size()) ? flags[std::size_t(i)].toBool() : !s->widget(i)->isHidden());

    for (int i = 0; i < s->count(); ++i)
        s->widget(i)->setVisible(visible.at(i));
    s->splitterResize(visible, true);
    for (int i = 0; i < buttons.size(); ++i) {
        RichTextPushButton* b = buttons.at(i);
        const int px = b->font().pixelSize() > 0 ? b->font().pixelSize() : fontPixelSize;
        b->setText(visible.value(i, true)
                       ? QString()
                       : QStringLiteral("<span style=\"font-size:%1px\"><sup> &#128274;</sup></span>").arg(px - 2));
    }
    // A strip of 1700 in a viewport of 1000 gives a maximum of 700; a strip that fits gives 0. Set
    // by hand, so that the recorded value is not cut to an older, smaller range.
    scrollArea->horizontalScrollBar()->setMaximum(std::max(0, s->width() - scrollArea->viewport()->width()));
    setScrollBarValues();
    setFlagCollapsibleBox();
    updateGeometry();
    if (parentWidget()) parentWidget()->updateGeometry();
}

void TabAreaWidget::setScrollBarValues() {
    const ::TABpar& r = TABpar();
    for (QAbstractScrollArea* a : scrollAreas) {
        const QString name = a->objectName();
        if (name.isEmpty()) continue;
        const struct {
            const QString& field;
            QScrollBar* bar;
        } parts[] = {{kHorizontal, a->horizontalScrollBar()}, {kVertical, a->verticalScrollBar()}};
        for (const auto& part : parts) {
            // An area without an entry keeps its position, as after loading a record made before
            // its tab was built.
            const Value* v = r[part.field].isMap() ? r[part.field].map().find(name) : nullptr;
            if (v && v->toInt() != part.bar->value()) part.bar->setValue(v->toInt());
        }
    }
}

void TabAreaWidget::setFlagCollapsibleBox() {
    const Value& boxes = TABpar()[kBoxes];
    if (!boxes.isMap()) return;
    for (CollapsibleBox* box : collapBoxes) {
        const Value* open = boxes.map().find(box->objectName());
        // Boxes without an entry and boxes already in the recorded state are left alone, so
        // neither openBox nor closeBox runs needlessly.
        if (!open || open->toBool() == box->isOpen()) continue;
        if (open->toBool()) box->openBox();
        else box->closeBox();
    }
}
