#pragma once
// The widget of a step row: the step's icon and name, its status mark
// (a click shows the message) and a progress bar coloured by the status.

#include "gui/gFluxaServices.h"

#include <QMap>
#include <QString>
#include <QWidget>

class ClickableLabel;
class ITEpar;
class QLabel;
class QProgressBar;

class StepItemWidget : public QWidget, public StepTitleFonts {
    Q_OBJECT
public:
    static constexpr int label_size = 24 - 4;
    static constexpr int bar_width = 3 * label_size + 4;

    // Icon file and bar colour of every status label.
    static const QMap<QString, QString>& pixmaps();
    static const QMap<QString, QString>& colors();

    explicit StepItemWidget(const ITEpar& ITE, QWidget* parent = nullptr);

    QWidget* gui = nullptr;
    QLabel* stepIcon = nullptr;
    QLabel* stepName = nullptr;
    ClickableLabel* label = nullptr;
    QProgressBar* progressBar = nullptr; // none until the step has pairs

    void setFromITE(const ITEpar& ITE);
    void stepTitleFont(QLabel* label, int size) override;
    void stepTitleFont(QLabel* label) { stepTitleFont(label, fontSize()); }
    void colorProgressBar(const QString& color);

private:
    static int minimumWidthFor(int nameWidth);
    int fontSize() const;
    QString barColor_;
};
