#pragma once
// The row above a long log that moves its view from part to part (see
// logParts): the first part, the one before, a part by its number, the one
// after, the end of the log. Hidden while the log fits in the view whole.

#include <QWidget>

class QLabel;
class QSpinBox;
class QToolButton;

class LogPartsBar : public QWidget {
    Q_OBJECT
public:
    explicit LogPartsBar(QWidget* parent = nullptr);

    // The view shows `parts` parts from `first` (from 0) of `count`; the row
    // is hidden when that is the whole log.
    void showParts(int first, int parts, int count);

    QToolButton* firstButton() const { return firstButton_; }
    QToolButton* earlierButton() const { return earlierButton_; }
    QToolButton* laterButton() const { return laterButton_; }
    QToolButton* lastButton() const { return lastButton_; }
    QSpinBox* partBox() const { return partBox_; }
    QLabel* countLabel() const { return countLabel_; }

signals:
    // Part k (from 0), with its end in view when `atEnd`.
    void partAsked(int k, bool atEnd);
    // The end of the log, which follows a run.
    void endAsked();

private:
    QToolButton *firstButton_, *earlierButton_, *laterButton_, *lastButton_;
    QSpinBox* partBox_;
    QLabel *partLabel_, *countLabel_;
    int shownFirst_ = 0, shownParts_ = 1;
};
