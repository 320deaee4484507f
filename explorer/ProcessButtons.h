#pragma once
// The process-type bar, whose buttons add a process by a drag onto the
// process list or by a double click, and the step bar: one on/off button
// per optional step and one label per mandatory step.

#include "core/Value.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ExplorerLayout.h"

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QMimeData;
class QVBoxLayout;

// The drag format of a process type: its code as a JSON number (UTF-8).
inline const QString processTypeMime = QStringLiteral("application/x-button");
// The drag data of a process type (also the type's name as plain text).
QMimeData* processTypeMimeData(int type, const QString& name);
// The process type a drag carries; none without the format or a number.
std::optional<int> processTypeFromMime(const QMimeData* mime);

// [icon side, button side]; one value: a square; none: the default.
std::array<int, 2> buttonSizeOf(const QList<int>& size, std::array<int, 2> fallback);

class DraggableButton : public QToolButton {
    Q_OBJECT
public:
    DraggableButton(const ValueMap& data, const QList<int>& buttonSize = {}, bool FlagInvisible = true,
                    QWidget* parent = nullptr);

    ValueMap buttonData;
    QString button_text;
    std::array<int, 2> buttonSize;
    QIcon buttonIcon;
    QPoint drag_start_position;
    // Run by a double click; the explorer adds a process of this type.
    std::function<void()> buttonAction = [] {};

    int type() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void startDrag();
    bool FlagInvisible_;
};

class ProcessButtonBar : public QWidget, public MenuButtonSource {
    Q_OBJECT
public:
    explicit ProcessButtonBar(const ValueMap& buttonData, const QList<int>& buttonSize = {},
                              bool FlagInvisible = true, QWidget* parent = nullptr);
    explicit ProcessButtonBar(QWidget* parent = nullptr);

    QHBoxLayout* buttonLayout = nullptr;
    ValueMap buttonData;
    std::array<int, 2> buttonSize;
    bool FlagInvisible = true;
    QMap<int, DraggableButton*> buttons; // by process type
    QList<int> order;                    // types in catalogue order

    QList<QAbstractButton*> menuButtons() const override;
    ValueMap menuButtonData(QAbstractButton* button) const override;
    // A menu entry adds a process as a double click does.
    void runMenuButton(QAbstractButton* button) override;
};

// A switchable step: shows its "on" icon when checked, its "_off" icon
// otherwise.
class StepButton : public QToolButton {
    Q_OBJECT
public:
    StepButton(const ValueMap& data, std::array<int, 2> size, bool FlagInvisible, QWidget* parent = nullptr);
    ValueMap buttonData;
    QIcon iconOn;
    QIcon iconOff;
    void setButtonIcon();
    int type() const;
};

class StepButtonBar : public QWidget, public MenuButtonSource {
    Q_OBJECT
public:
    explicit StepButtonBar(const ValueMap& buttonData, const QList<int>& buttonSize = {}, bool FlagInvisible = true,
                           QWidget* parent = nullptr);
    explicit StepButtonBar(QWidget* parent = nullptr);

    QVBoxLayout* buttonLayout = nullptr;
    ValueMap buttonData;
    std::array<int, 2> buttonSize;
    QMap<int, StepButton*> buttons; // by step type
    QMap<int, QLabel*> labels;      // mandatory-step labels by step type
    QList<int> order;

    static void setButtonIcon(StepButton* button) { button->setButtonIcon(); }

    QList<QAbstractButton*> menuButtons() const override;
    ValueMap menuButtonData(QAbstractButton* button) const override;
};

// Flat tool buttons: no border or background, grey while held.
void makeFlatButton(QToolButton* button);
