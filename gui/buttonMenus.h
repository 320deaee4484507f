#pragma once
// Context menus that repeat a panel's tool buttons: one entry per shown and
// enabled button, with its icon and the first sentence of its tooltip.

#include <QPoint>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QMenu;
class gFluxa_Tab;

// The tooltip as plain text up to its first full stop; an ellipsis
// ("Save as...") is part of the text.
QString buttonMenuText(const QAbstractButton& button);

// Adds the button's entry: its icon and `buttonMenuText`.
QAction* addButtonEntry(QMenu& menu, const QAbstractButton& button);

// The menu ready to show: leading, doubled and trailing separators are
// dropped; a menu left without entries is deleted and nullptr returned.
QMenu* finishButtonMenu(QMenu* menu);

// A tab's menu of its buttons "button_<name>" in the order of `names`
// ("|" a separator, "-" a spacer): those shown, enabled and with a handler.
// Each entry's data is the button's object name. nullptr when none is.
QMenu* tabButtonMenu(gFluxa_Tab& tab, const QStringList& names);

// Shows that menu at `globalPos`; the chosen button's handler runs once the
// menu is closed, with the edit guard that the right-click raised lowered.
void execTabButtonMenu(gFluxa_Tab& tab, const QStringList& names, const QPoint& globalPos);
