#include "gui/focusKey.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

FocusKey::FocusKey(QAbstractButton* button, QWidget* panel)
    : QObject(panel), button_(button), key_(button->shortcut()) {
    button->setShortcut(QKeySequence());
    // Key events that the focused widget leaves pass up to its panel.
    panel->installEventFilter(this);
}

bool FocusKey::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A hidden or disabled button leaves its key to the window.
    if (key_.isEmpty() || QKeySequence(key->keyCombination()) != key_ || !button_->isVisible() || !button_->isEnabled())
        return QObject::eventFilter(watched, event);
    // The override keeps the window's shortcut of the same key from taking
    // it; the key then comes here as a plain key press.
    event->accept();
    if (press) button_->animateClick();
    return true;
}
