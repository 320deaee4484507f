/*
 * Shows one step as a row: icon, name, status mark and, once there is something to count, a
 * progress bar. The constructor lays out the fixed parts and hands the record to setFromITE, which
 * can be called again whenever the record changes. That method reduces the record to one status
 * word, which picks both the mark's picture and the bar's colour, so the two maps must hold the
 * same keys. Font and widths are set separately, through stepTitleFont.
 */
#include "explorer/StepItemWidget.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ExplorerLayout.h"
#include "explorer/TreeIcons.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSpacerItem>

#include <algorithm>

namespace {

using Ite = ITEpar::F;
using Run = dataTreePar::F;

} // namespace

const QMap<QString, QString>& StepItemWidget::pixmaps() {
    static const QMap<QString, QString> m{
        {"error", "issue.png"},         {"done", "completed.png"},          {"running", "running.png"},
        {"warning", "warning_circle.png"}, {"running_warn", "running_warn.png"}, {"paused", "paused.png"},
        {"queue", "queue.png"},         {"uninitialized", "uninitialized.png"}};
    return m;
}

// A key found in pixmaps() but not here would pass the check in setFromITE and give the bar an
// empty colour.
const QMap<QString, QString>& StepItemWidget::colors() {
    static const QMap<QString, QString> m{
        {"error", "rgb(254, 61, 61)"},    {"done", "rgb( 46,204,113)"},   {"running", "rgb( 48,107,255)"},
        {"warning", "rgb(255,212, 42)"},  {"running_warn", "rgb( 48,107,255)"}, {"paused", "rgb(255,127, 42)"},
        {"queue", "rgb(181,170,255)"},    {"uninitialized", "rgb( 0,0,0)"}};
    return m;
}

StepItemWidget::StepItemWidget(const ITEpar& ITE, QWidget* parent) : QWidget(parent) {
    // Set before the first stepTitleFont call, because fontSize asks gui for the workspace's font
    // size.
    gui = tabDetail::resolveGui(parent, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(explorerLayout::secondLevelIndentation, 0, 0, 0);
    layout->setSpacing(explorerLayout::secondLevelSpacing);

    const int h = explorerLayout::secondLevelHeight;
    stepIcon = new QLabel(this);
    stepIcon->setScaledContents(true);
    stepIcon->setFixedSize(h - 2, h - 2);
    stepIcon->setPixmap(TreeIcons::pixmap(ITE.textOr(Ite::icon)));
    layout->addWidget(stepIcon);
    layout->addItem(new QSpacerItem(5, h, QSizePolicy::Fixed, QSizePolicy::Fixed));

    stepName = new QLabel(this);
    stepName->setObjectName(QStringLiteral("title_step"));
    stepName->setTextFormat(Qt::PlainText);
    stepName->setFixedSize(explorerLayout::stepNameWidth, h);
    stepName->setText(ITE.textOr(Ite::name));
    stepName->setToolTip(stepName->text().toHtmlEscaped());
    stepName->setStatusTip(stepName->text());
    stepTitleFont(stepName);
    layout->addWidget(stepName);

    label = new ClickableLabel(this);
    label->setScaledContents(true);
    label->setFixedSize(label_size, label_size);
    layout->addWidget(label);

    // The bar is made when the step first has something to count: most
    // rows never need one.
    layout->addItem(new QSpacerItem(40, h, QSizePolicy::Expanding, QSizePolicy::Minimum));

    setMinimumWidth(minimumWidthFor(stepName->width()));
    setFromITE(ITE);
}

// The bar's width is counted even while there is no bar, so the row needs no more room when one
// appears. With a row height of 24 and a name 150 wide: 22 + 150 + 20 + 64 + 40 + 9 = 305.
int StepItemWidget::minimumWidthFor(int nameWidth) {
    return explorerLayout::secondLevelHeight - 2 + nameWidth + label_size + bar_width + 4 * 10 + 9;
}

int StepItemWidget::fontSize() const {
    auto* main = mainWindowServices(gui);
    return main ? main->workspaceFontPixelSize() : fontPixelSize;
}

void StepItemWidget::stepTitleFont(QLabel* l, int size) {
    l->setFont(stepRowTitleFont(l->font(), fontName, size));
    // Long names and tall glyphs need room at the larger sizes.
    const int width = explorerLayout::stepNameWidthAt(fontName, size);
    l->setFixedSize(width, explorerLayout::secondLevelHeightAt(fontName, size));
    if (l == stepName) setMinimumWidth(minimumWidthFor(width));
}

void StepItemWidget::colorProgressBar(const QString& color) {
    // Setting a style sheet makes Qt restyle the widget, so an unchanged colour is skipped.
    if (!progressBar || color == barColor_) return;
    barColor_ = color;
    progressBar->setStyleSheet(QStringLiteral("QProgressBar { background-color: transparent; border: 1px solid gray; "
                                              "border-radius: 5px; text-align: center; }"
                                              "QProgressBar::chunk { background-color: %1; width: 1px; margin: 0px; }")
                                   .arg(color));
}

void StepItemWidget::setFromITE(const ITEpar& ITE) {
    QString status = ITE.textOr(Ite::label);
    if (!pixmaps().contains(status)) status = QStringLiteral("uninitialized");
    auto* main = mainWindowServices(gui);
    // The record must be the very one being run: addresses are compared, so a copy with equal
    // contents keeps the still picture.
    const bool animated = ITE.intOr(Ite::flagRun, 0) == RunState::running && status == QStringLiteral("running") && main &&
                          main->runningMovie() && main->runningProcdata() == &ITE.procdata();
    const QPixmap still = TreeIcons::pixmap(pixmaps().value(status));
    if (animated) {
        label->setMovie(main->runningMovie());
        label->moviePixmap = still;
    } else {
        label->setMovie(nullptr);
        label->setPixmap(still);
        label->moviePixmap = QPixmap();
    }
    label->setToolTip(ITE.textOr(Ite::warningMessage));

    const dataTreePar& data = ITE.procdata();
    const Value& step = ITE.get(Ite::Step);
    const auto isStep = [&step](int type) { return step.isNumber() && step.toInt() == type; };
    int maximum = 0;
    // What counts as full depends on the step: ncam for cal, Nit for disp, nimg for the others. A
    // missing value gives 0, which means no bar.
    if (isStep(StepTypes::cal)) maximum = ITE.intOr(Ite::ncam, 0);
    else if (isStep(StepTypes::disp)) maximum = data.intOr(Run::Nit, 0);
    else maximum = data.intOr(Run::nimg, 0);
    if (maximum > 0 && !progressBar) {
        progressBar = new QProgressBar(this);
        progressBar->setFixedSize(bar_width, label_size);
        // Index 4 is right after the status mark and before the stretching spacer, which moves to
        // 5. Adding an item earlier in the constructor's layout means changing this number.
        static_cast<QHBoxLayout*>(layout())->insertWidget(4, progressBar);
    }
    if (progressBar) progressBar->setVisible(maximum > 0);
    if (maximum > 0) {
        progressBar->setMaximum(maximum);
        // QProgressBar ignores values outside its range, so progress is clamped: 12 of 10 is drawn
        // as full.
        progressBar->setValue(std::clamp(ITE.intOr(Ite::progress, 0), 0, maximum));
        if (isStep(StepTypes::cal))
            progressBar->setFormat(QStringLiteral("%1/%2").arg(ITE.intOr(Ite::progress, 0)).arg(maximum));
        else progressBar->setFormat(QStringLiteral("%p%"));
        colorProgressBar(colors().value(status));
    }
}
