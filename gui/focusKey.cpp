#include "gui/focusKey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

FocusKey::FocusKey(QAbstractButton* button, QWidget* panel)
    : QObject(panel), button_(button), panel_(panel), key_(button->shortcut()) {
    button->setShortcut(QKeySequence());
    // Seen before the focused widget sees it: a combo box would take the
    // key as the start of a search.
    qApp->installEventFilter(this);
}

bool FocusKey::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::ShortcutOverride) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || (target != panel_ && !panel_->isAncestorOf(target))) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A hidden or disabled button leaves its key to the window.
    if (key_.isEmpty() || QKeySequence(key->keyCombination()) != key_ || !button_->isVisible() || !button_->isEnabled())
        return false;
    // The override keeps the window's shortcut of the same key from taking
    // it; the key then comes here as a plain key press.
    event->accept();
    if (press) button_->animateClick();
    return true;
}
