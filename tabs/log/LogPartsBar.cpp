/*
 * Offers buttons and a number box for moving through a long log, and turns their use into the
 * signals partAsked and endAsked. It does not move the view itself. showParts records the range on
 * display, from which Earlier and Later count, so it must be called whenever that range changes.
 */
#include "tabs/log/LogPartsBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace {
QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setStatusTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

LogPartsBar::LogPartsBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("w_logParts"));
    firstButton_ = button(this, "logParts_first", QStringLiteral("First"), QStringLiteral("The start of the log"));
    earlierButton_ = button(this, "logParts_earlier", QStringLiteral("Earlier"), QStringLiteral("The part before"));
    laterButton_ = button(this, "logParts_later", QStringLiteral("Later"), QStringLiteral("The part after"));
    lastButton_ = button(this, "logParts_last", QStringLiteral("Last"), QStringLiteral("The end of the log"));
    partBox_ = new QSpinBox(this);
    partBox_->setObjectName(QStringLiteral("logParts_part"));
    // The value is reported once typing is finished; otherwise typing 12 would ask for part 1 on
    // the way.
    partBox_->setKeyboardTracking(false);
    partBox_->setGroupSeparatorShown(true);
    partBox_->setToolTip(QStringLiteral("The part of the log shown"));
    partBox_->setStatusTip(partBox_->toolTip());
    partLabel_ = new QLabel(this);
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("logParts_count"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(firstButton_);
    layout->addWidget(earlierButton_);
    layout->addWidget(partLabel_);
    layout->addWidget(partBox_);
    layout->addWidget(countLabel_);
    layout->addWidget(laterButton_);
    layout->addWidget(lastButton_);
    layout->addStretch(1);

    connect(firstButton_, &QToolButton::clicked, this, [this] { emit partAsked(0, false); });
    // Asks for the end of the part before, so that reading backwards goes on where the shown text
    // begins.
    connect(earlierButton_, &QToolButton::clicked, this, [this] { emit partAsked(shownFirst_ - 1, true); });
    // Steps over all the parts shown: with first = 2 and two parts on display, the next one is 4.
    connect(laterButton_, &QToolButton::clicked, this, [this] { emit partAsked(shownFirst_ + shownParts_, false); });
    connect(lastButton_, &QToolButton::clicked, this, [this] { emit endAsked(); });
    // The box counts from 1, the signal from 0.
    connect(partBox_, &QSpinBox::valueChanged, this, [this](int number) { emit partAsked(number - 1, false); });
    hide();
}

void LogPartsBar::showParts(int first, int parts, int count) {
    shownFirst_ = first;
    shownParts_ = parts;
    const QLocale locale;
    {
        // Both setRange, which may clamp the old value, and setValue can emit valueChanged, which
        // would send out a request just for showing the state. The range comes first, as a value
        // above the old maximum would be cut.
        const QSignalBlocker quiet(partBox_);
        partBox_->setRange(1, count);
        partBox_->setValue(first + 1);
    }
    const QString total = locale.toString(count);
    partLabel_->setText(parts > 1 ? QStringLiteral("Parts") : QStringLiteral("Part"));
    // With first = 3, parts = 2 and count = 5 the row reads "Parts", 4 in the box, "to 5 of 5".
    countLabel_->setText(parts > 1 ? QStringLiteral("to %1 of %2").arg(locale.toString(first + parts), total)
                                   : QStringLiteral("of %1").arg(total));
    firstButton_->setEnabled(first > 0);
    earlierButton_->setEnabled(first > 0);
    const bool atEnd = first + parts >= count;
    laterButton_->setEnabled(!atEnd);
    lastButton_->setEnabled(!atEnd);
    // Hidden just when the range starts at part 0 and reaches the end, so a log that grows beyond
    // the view brings the row back at the next call.
    setVisible(!(first == 0 && atEnd));
}
