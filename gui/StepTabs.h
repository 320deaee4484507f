#pragma once
// The tabs of one step kept in step: every version that one tab adds is
// added to the others at the same position, and undo and redo move all of
// them together. This is the least of the main window's bridges
// (add_TABpar_bridge, the global back and forward, setTABpars_at); the main
// window builds its own on top of the same tab operations.

#include "gui/TabList.h"
#include "gui/gFluxa_Tab.h"

#include <QList>
#include <QPointer>

class StepTabs {
public:
    // Installs add_TABpar_bridge and newest_TABpar_bridge in every tab, a
    // tab built later when it is built; the step's operations need every tab.
    explicit StepTabs(const TabList& tabs);

    QList<gFluxa_Tab*> tabs() const;

    // A new step slot with version 0 in every tab (records of the given
    // process and step types), shown in every tab.
    void createStep(const Value& ind, const Value& Process = {}, const Value& Step = {});
    // Every tab moves its version index by `step` and shows that version.
    void button_back_forward_action(int step);
    // The move alone: every tab's record takes the version `step` away;
    // false when some tab has no such version (nothing moves then).
    bool moveVersions(int step);
    // Every tab loads the version at `ind` and shows it.
    void setTABpars_at(const Value& ind);
    // The history menu of the first tab; the chosen version moves them all.
    void bfContextMenu(int direction, const QPoint& globalPos);

private:
    void addToOthers(gFluxa_Tab* caller, const QString& tip, const Value& ind);
    bool othersAtNewest(gFluxa_Tab* caller, const Value& ind);

    TabList tabs_;
};
