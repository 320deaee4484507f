/*
 * Builds a toolbar that switches a plot canvas between pan and zoom, records the views the user
 * reaches and steps through them. Mouse signals of the canvas feed the history through pushView(),
 * while Home, Back and Forward move position_ within views_ and hand the entry to applyView(). The
 * canvas is held by a guarded pointer, so the methods that use it check for null first. The
 * buttons' enabled state follows position_ and is refreshed after each change of the history.
 */
#include "gui/plot/PlotNavigationBar.h"

#include "core/Fluxa_dialogs.h"
#include "core/PrintQZ.h"
#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotIcons.h"

#include <QFileDialog>
#include <QStandardPaths>

MplCanvas* PlotNavigationBar::canvas() const { return canvas_; }

PlotNavigationBar::PlotNavigationBar(MplCanvas* canvas, QWidget* parent) : QToolBar(parent), canvas_(canvas) {
    setIconSize(QSize(24, 24));
    const QColor ink = palette().color(QPalette::WindowText);
    // Connects to triggered, which setChecked() doesn't emit, so setMode() can update the check
    // marks without calling the slot again.
    auto make = [&](const QString& text, const char* icon, const QString& tip, auto slot) {
        QAction* a = addAction(QIcon(QPixmap::fromImage(PlotIcons::draw(QLatin1String(icon), ink))), text);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    home_ = make(QStringLiteral("Home"), "home", QStringLiteral("Reset original view"), &PlotNavigationBar::home);
    back_ = make(QStringLiteral("Back"), "back", QStringLiteral("Back to previous view"), &PlotNavigationBar::back);
    forward_ = make(QStringLiteral("Forward"), "forward", QStringLiteral("Forward to next view"),
                    &PlotNavigationBar::forward);
    addSeparator();
    pan_ = make(QStringLiteral("Pan"), "pan", QStringLiteral("Pan axes with the left mouse button"),
                &PlotNavigationBar::pan);
    zoom_ = make(QStringLiteral("Zoom"), "zoom", QStringLiteral("Zoom to rectangle"), &PlotNavigationBar::zoom);
    pan_->setCheckable(true);
    zoom_->setCheckable(true);
    addSeparator();
    save_ = make(QStringLiteral("Save"), "save", QStringLiteral("Save the figure"), &PlotNavigationBar::saveFigure);

    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    locLabel = new QLabel(this);
    locLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    locLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    addWidget(locLabel);

    if (canvas_) {
        canvas_->setMouseTracking(true);
        connect(canvas_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { updateReadout(e->position()); });
        // The first left press in a mode stores the view before the drag changes it; this becomes
        // the entry that Home returns to. Later presses add nothing, because the history is no
        // longer empty.
        connect(canvas_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
            if (mode_ != Mode::None && e->button() == Qt::LeftButton && views_.empty()) pushView();
        });
        // Stores the view a drag ended on; a click that changed nothing is dropped by the
        // comparison in pushView().
        connect(canvas_, &MplCanvas::released, this, [this](QMouseEvent* e) {
            if (mode_ != Mode::None && e->button() == Qt::LeftButton) pushView();
        });
    }
    updateHistoryButtons();
}

QAction* PlotNavigationBar::action(const QString& text) const {
    for (QAction* a : actions())
        if (a->text() == text) return a;
    return nullptr;
}

// A click on a checkable action has already flipped its own check mark, so both are set again from
// the one mode value. That keeps Pan and Zoom exclusive, and choosing one also switches off the
// other's canvas interaction.
void PlotNavigationBar::setMode(Mode m) {
    mode_ = m;
    pan_->setChecked(m == Mode::Pan);
    zoom_->setChecked(m == Mode::Zoom);
    if (!canvas_) return;
    canvas_->setInteraction(QCP::iRangeDrag, m == Mode::Pan);
    canvas_->setSelectionRectMode(m == Mode::Zoom ? QCP::srmZoom : QCP::srmNone);
    canvas_->setCursor(m == Mode::Pan ? Qt::OpenHandCursor : m == Mode::Zoom ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PlotNavigationBar::pan() { setMode(mode_ == Mode::Pan ? Mode::None : Mode::Pan); }
void PlotNavigationBar::zoom() { setMode(mode_ == Mode::Zoom ? Mode::None : Mode::Zoom); }

PlotNavigationBar::View PlotNavigationBar::currentView() const {
    if (!canvas_) return {0, 1, 0, 1};
    const auto [x0, x1] = canvas_->axes->xLim();
    const auto [y0, y1] = canvas_->axes->yLim();
    return {x0, x1, y0, y1};
}

// Cuts off the views ahead of the current one before adding. With views A, B, C and position 1
// after one step back, a new view D drops C and leaves A, B, D at position 2. With an empty
// history position_ is -1, so the resize is to 0.
void PlotNavigationBar::pushView() {
    const View v = currentView();
    if (position_ >= 0 && views_[position_] == v) return;
    views_.resize(position_ + 1);
    views_.push_back(v);
    position_ = static_cast<int>(views_.size()) - 1;
    updateHistoryButtons();
}

void PlotNavigationBar::clearViewHistory() {
    views_.clear();
    position_ = -1;
    updateHistoryButtons();
}

// Callers set position_ before they call this, as the button update at the end reads it.
void PlotNavigationBar::applyView(const View& v) {
    if (!canvas_) return;
    canvas_->axes->setLimits(v[0], v[1], v[2], v[3]);
    canvas_->draw_idle();
    updateHistoryButtons();
}

void PlotNavigationBar::home() {
    if (views_.empty()) return;
    // Later entries are kept, so Forward still works after Home.
    position_ = 0;
    applyView(views_.front());
}

void PlotNavigationBar::back() {
    if (position_ <= 0) return;
    applyView(views_[--position_]);
}

void PlotNavigationBar::forward() {
    if (position_ + 1 >= static_cast<int>(views_.size())) return;
    applyView(views_[++position_]);
}

// An empty history has position -1 and size 0, which disables both buttons.
void PlotNavigationBar::updateHistoryButtons() {
    back_->setEnabled(position_ > 0);
    forward_->setEnabled(position_ + 1 < static_cast<int>(views_.size()));
}

void PlotNavigationBar::updateReadout(QPointF pos) {
    if (!canvas_) return;
    locLabel->setText(canvas_->axes->cursorText(pos));
}

void PlotNavigationBar::saveFigure() {
    if (!canvas_) return;
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/image.png";
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save the figure"), start,
                                                      QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg);;"
                                                                     "PDF (*.pdf);;BMP (*.bmp)"));
    // A cancelled dialog returns an empty name.
    if (file.isEmpty()) return;
    // The exception has to stop here, since it must not travel through Qt's signal delivery; the
    // user gets its text instead.
    try {
        canvas_->saveFigure(file);
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("Error while saving the figure: "), e.what());
        warningDialog(this, QString::fromStdString(e.what()));
    }
}
