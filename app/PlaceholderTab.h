#pragma once
// A tab whose own form is not in the build yet: its title row (icon, name,
// close button) over a note, its record class, the undo bar the window
// takes over, and readiness: every record it checks is ready, so that a
// step never waits on a tab that cannot be set up.

#include "gui/gFluxa_Tab.h"

class PlaceholderTab : public gFluxa_Tab {
    Q_OBJECT
public:
    // `title` the shown name, `icon` the tab picture's file stem.
    PlaceholderTab(QWidget* parent, const QString& TABname, std::unique_ptr<::TABpar> parClass,
                   const QString& title, const QString& icon);
};
