#pragma once
// The run-queue switch of project and process rows: a track that slides
// between "run " (queued) and "skip" (excluded), with a gear as handle that
// turns while the project or process runs.

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMovie;
class QPropertyAnimation;
class QTimer;
class TABpar;

class ModernSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int handle_position READ handlePosition WRITE setHandlePosition)
public:
    static constexpr int handleMargin = 3;
    static constexpr int switchHeight = 25;
    static constexpr int switchWidth = 2 * (switchHeight + handleMargin);
    static constexpr int timerTime = 50; // ms
    static constexpr int slideTime = 200; // ms

    // `par` is the bound record (a project or process record) whose
    // `FlagQueue` mirrors the switch; it may be null.
    ModernSwitch(QWidget* parent = nullptr, const QString& name = {}, TABpar* par = nullptr);

    QWidget* gui = nullptr;
    QString name;
    TABpar* par = nullptr;
    bool _checked = true;
    int _handle_position = handleMargin;
    QColor _bg_color;
    QPixmap handle_image;
    QString text_label = QStringLiteral("run ");
    QPropertyAnimation* animation = nullptr; // made at the first slide
    bool FlagAnimation = false;
    bool FlagRunning = false;
    QPointer<QMovie> gearMovie;
    QTimer* timer = nullptr; // made when the gear first turns

    bool isChecked() const { return _checked; }
    // The same flip as a press: new state, written to the record, signal,
    // then the slide.
    void toggle();
    // Takes `state` at once: no slide, no signal, the record untouched.
    void setSwitch(bool state);
    void startTimer();
    void stopTimer();

    int handlePosition() const { return _handle_position; }
    void setHandlePosition(int x);
    // Where the handle rests in a state.
    int restingPosition(bool state) const;
    QSize sizeHint() const override { return {switchWidth, switchHeight}; }
    // The word of the state ("run " or "skip"), where it starts, and the
    // font it is drawn in: the widget's, light, smaller where it would not fit.
    QString word() const;
    int wordLeft() const;
    int wordRoom() const;
    QFont wordFont() const;

signals:
    void toggled(bool state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Colour, tooltip and handle of the current state.
    void applyLayout();
    QPropertyAnimation* slide();
    bool holdsRunningStep() const;
};
