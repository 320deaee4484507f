#pragma once
// The "Warning!" box for a module of the program that cannot be loaded
// (engine/LateModule.h). Every place that needs the module may meet the
// failure, and meets it again at each redraw: the box is shown once per
// module per start. GUI thread only.

#include <QString>

class QWidget;

// Shows `message` in a "Warning!" box over `parent` unless one was shown
// for `module` since the start; true when this call shows it. The box opens
// at the next turn of the event loop, once the caller has finished what it
// was doing (a tab's update, a drawing).
bool warnModuleUnavailable(QWidget* parent, const QString& module, const QString& message);
