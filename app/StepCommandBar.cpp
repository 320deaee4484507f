/*
 * Offers the context menu those of four window buttons that are visible in the window, and pairs
 * each button with its menu text by its position in the array.
 */
#include "app/StepCommandBar.h"

StepCommandBar::StepCommandBar(const std::array<QAbstractButton*, 4>& b, QWidget* window) : window_(window) {
    for (std::size_t k = 0; k < b.size(); ++k) buttons[k] = b[k];
}

QList<QAbstractButton*> StepCommandBar::menuButtons() const {
    // The row of the buttons hides as a whole when no step is shown.
    QList<QAbstractButton*> out;
    for (const auto& b : buttons)
        if (b && window_ && b->isVisibleTo(window_)) out << b;
    return out;
}

ValueMap StepCommandBar::menuButtonData(QAbstractButton* button) const {
    ValueMap data;
    // A button that is not one of the four gets an empty map.
    for (std::size_t k = 0; k < buttons.size(); ++k)
        if (buttons[k] == button) data.insert(QStringLiteral("name"), buttonData[k]);
    return data;
}

void StepCommandBar::setLinkStepName(const QString& name) {
    buttonData[3] = name;
}
