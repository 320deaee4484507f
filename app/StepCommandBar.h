#pragma once
// The main window's four step commands (reset, copy input/output data,
// copy, link or unlink) as a further bar of the process list's context
// menu: the menu offers those the window shows, under their menu names.

#include "explorer/ActionButtonBar.h"

#include <QPointer>

#include <array>

class StepCommandBar : public MenuButtonSource {
public:
    // The buttons in menu order: reset, copy input/output data, copy, link.
    // `window` holds them; only buttons shown in it are offered.
    StepCommandBar(const std::array<QAbstractButton*, 4>& buttons, QWidget* window);

    QList<QAbstractButton*> menuButtons() const override;
    ValueMap menuButtonData(QAbstractButton* button) const override;
    // The link entry reads "Link step to..." or "Unlink step".
    void setLinkStepName(const QString& name);

private:
    std::array<QPointer<QAbstractButton>, 4> buttons;
    std::array<QString, 4> buttonData{QStringLiteral("Reset step"), QStringLiteral("Copy input/output data from..."),
                                      QStringLiteral("Copy step from..."), QStringLiteral("Link step to...")};
    QPointer<QWidget> window_;
};
