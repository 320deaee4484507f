#pragma once
// The tab area: a bar of small buttons, one per tab, above the horizontally
// scrolling strip of tab panes. A button opens its tab's pane and scrolls to
// it; a tab's close button closes its pane. The tab area is a tab itself:
// its record (SPLpar) holds the pane widths, which panes are open, the
// scroll values of the named scroll areas of the tabs and the state of
// their collapsible boxes, one record per step in the version store, so
// each step keeps its own layout. Opening and closing panes adds no version.

#include "core/workspaceRecords.h"
#include "gui/TabList.h"
#include "gui/gFluxa_Tab.h"
#include "gui/tabSplitter.h"

#include <array>

class CollapsibleBox;
class QAbstractScrollArea;
class QHBoxLayout;
class QVariantAnimation;
class RichTextPushButton;

class TabAreaWidget : public gFluxa_Tab {
    Q_OBJECT
public:
    static constexpr int margin = 10;
    static constexpr int buttonSpacing = 10;
    static constexpr std::array<int, 2> buttonSize{40, 30};
    static constexpr int iconSize = 20;
    static constexpr int widgetMinimumWidth = 550;
    static constexpr int widgetMaximumWidth = 1100;
    static constexpr int widgetMinimumHeight = 650;
    static constexpr int tabAreaMinimumHeight = 750;
    static constexpr int widgetMaximumHeight = 10000;
    static constexpr int widgetHorizontalMargin = 10;
    static constexpr int widgetVerticalMargin = 5;
    static constexpr int handleWidth = 20;

    // `icons`: one icon file stem per tab ("input_logo" for the Input tab).
    explicit TabAreaWidget(QWidget* parent = nullptr, const TabList& tabs = {}, const QStringList& icons = {});

    int tabAreaHeight = 0;
    QWidget* buttonBar = nullptr;
    QHBoxLayout* buttonBar_layout = nullptr;
    Fluxa_QScrollArea* scrollArea = nullptr;
    QList<RichTextPushButton*> buttons;
    // One pane and one button per tab; a tab not yet built takes its pane
    // when it is built.
    TabList tabWidgets;
    QList<QAbstractScrollArea*> scrollAreas;
    QList<CollapsibleBox*> collapBoxes;
    QVariantAnimation* animation = nullptr;
    bool FlagAnimationRunning = false;

    ::SPLpar& splPar() { return par<::SPLpar>(); }

    void setupTabArea(const TabList& tabs, const QStringList& icons);
    // Builds the tabs not built yet, so that the layout records made from
    // now on (SPLpar's class-level defaults) hold every pane and box. The
    // window calls it before it makes a new step's layout record.
    void completeLayoutDefaults();
    void buttonAction(RichTextPushButton* button, gFluxa_Tab* tab, int position);
    void openTabAction(RichTextPushButton* button);
    void closeTabAction(RichTextPushButton* button);
    void setSPLlayout();
    QList<int> splitterResize(const std::optional<QList<bool>>& FlagVisible = std::nullopt, bool FlagReleased = true);
    void updateScrollBarValue(QAbstractScrollArea* area, bool horizontal);
    void updateFlagCollapsibleBox(CollapsibleBox* box);
    void setScrollBarValues();
    void setFlagCollapsibleBox();
    void startAnimation(int value);
    void finishAnimation();
    void moveTo(int value);

private:
    void makeButton(int position, const QString& icon);
    // The tab moves into its pane: its button, sizes, scroll areas and boxes.
    void placeTab(int position, gFluxa_Tab* tab);
    // The layout record's entries and the defaults of every layout record,
    // from the tabs built so far, in tab order.
    void collectTabParts(bool FlagReset);
    QList<int> initialWidths_;
    bool settingUp_ = false;
    QList<QAbstractScrollArea*> followedAreas_;
    QList<CollapsibleBox*> followedBoxes_;
    void setPaneFlag(RichTextPushButton* button, bool open);
    // Writes one entry of a map field into the current record and into its
    // stored version.
    void recordEntry(const QString& field, const QString& name, const Value& value);
    QString buttonName(RichTextPushButton* button) const;
};
