#pragma once
// A button's shortcut that the window also gives to something else: the
// button takes the key only while the focus is inside its panel, and
// elsewhere the window's own shortcut takes it. Two window-wide shortcuts
// of one key are ambiguous to Qt, and neither fires.

#include <QKeySequence>
#include <QObject>

class QAbstractButton;
class QWidget;

class FocusKey : public QObject {
    Q_OBJECT
public:
    // Moves `button`'s shortcut off the window onto `panel`: after the
    // set-up of the form, so that the tooltip keeps naming the key.
    FocusKey(QAbstractButton* button, QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
    QWidget* panel_;
    QKeySequence key_;
};
