/*
 * Shows one figure in a plot widget and hands out still copies of it as a clipboard image, a file
 * or a window. Clipboard, copy windows and image files take their picture from renderFigure(),
 * while PDF goes straight through the plotting library. The canvas lists its open copy windows in
 * fig2 and each window holds a guarded pointer back, so either side may go first: a window reports
 * its end through closed(), and the canvas destructor cuts that link. A window scales itself from
 * the picture it was opened with; its group actions go back to the canvas, which loops over fig2.
 */
#include "gui/plot/MplCanvas.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/atomicWrite.h"
#include "gui/plot/PlotIcons.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {
const QString copiedTip = QStringLiteral("Image copied to clipboard!");

void putOnClipboard(const QImage& img) { QGuiApplication::clipboard()->setImage(img); }
} // namespace

// ---------------------------------------------------------------- copy window

CopyWindow::CopyWindow(MplCanvas* canvas, const QPixmap& picture, const QString& text)
    : canvas_(canvas), picture_(picture) {
    // The window has no parent and frees itself after an accepted close, so fig2 must drop its
    // pointer when closed() is emitted.
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(canvas->palette());
    setWindowTitle(text);
    setStyleSheet(QStringLiteral("background-color: white;"));
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setSpacing(0);
    lbl = new QLabel(central);
    lbl->setAlignment(Qt::AlignCenter);
    lbl->setPixmap(picture_);
    auto* caption = new QLabel(text, central);
    caption->setWordWrap(true);
    caption->setStyleSheet(QStringLiteral("color: black;"));
    lay->addWidget(lbl);
    lay->addWidget(caption);
    setCentralWidget(central);
    // Read once here; step() later keeps the window inside this rectangle.
    if (QScreen* s = QGuiApplication::primaryScreen()) screenGeometry_ = s->geometry();

    // Wraps a canvas method as an action. canvas_ turns null when the canvas is destroyed, so in a
    // window that outlives it these entries do nothing.
    auto all = [this](void (MplCanvas::*op)()) {
        return [this, op] {
            if (canvas_) (canvas_->*op)();
        };
    };
    addEntry(QStringLiteral("Copy to clipboard"), QStringLiteral("Ctrl+C"), canvas->copyIcon,
             [this] { copyToClipboard(); });
    // A null entry stands for a separator; code that walks actions_ must test for it.
    actions_ << nullptr;
    // The factors multiply, so one step down and one up give 0.9 * 1.1 = 0.99, not the first size
    // again.
    addEntry(QStringLiteral("Scale down"), QStringLiteral("Ctrl+Down"), canvas->scaleDownIcon,
             [this] { resizeFig2(0.9); });
    addEntry(QStringLiteral("Scale up"), QStringLiteral("Ctrl+Up"), canvas->scaleUpIcon, [this] { resizeFig2(1.1); });
    // Hands this window's own factor to the canvas, so the other copy windows take on the same
    // scale.
    addEntry(QStringLiteral("Scale all"), QStringLiteral("Ctrl+Return"), canvas->scaleAllIcon, [this] {
        if (canvas_) canvas_->scaleAll(scaleFactor);
    });
    actions_ << nullptr;
    addEntry(QStringLiteral("Show all"), QStringLiteral("Ctrl+S"), canvas->showAllIcon, all(&MplCanvas::showAll));
    addEntry(QStringLiteral("Align all"), QStringLiteral("Ctrl+A"), canvas->alignAllIcon, all(&MplCanvas::alignAll));
    addEntry(QStringLiteral("Close all"), QStringLiteral("Ctrl+X"), canvas->closeAllIcon, all(&MplCanvas::closeAll));
}

// Builds one action and registers it twice: addAction() on the window makes the shortcut work
// without the menu open, and actions_ gives the menu its order. The key is stored as data in its
// portable spelling, which actionByKey() compares, while the label shows the platform's own
// spelling.
QAction* CopyWindow::addEntry(const QString& label, const QString& key, const QIcon& icon,
                              std::function<void()> action) {
    const QKeySequence seq(key);
    auto* a = new QAction(icon, label + QStringLiteral(" (") + seq.toString(QKeySequence::NativeText) + QLatin1Char(')'),
                          this);
    a->setShortcut(seq);
    a->setShortcutContext(Qt::WindowShortcut);
    // The label already names the key, so the menu must not print it a second time.
    a->setShortcutVisibleInContextMenu(false);
    a->setData(key);
    connect(a, &QAction::triggered, this, [action = std::move(action)] {
        // An exception must not travel through Qt's signal delivery, so it is logged here.
        try {
            action();
        } catch (const std::exception& e) {
            pri.Error.red(QStringLiteral("Error in the copy window: "), e.what());
        }
    });
    addAction(a);
    actions_ << a;
    return a;
}

QAction* CopyWindow::actionByKey(const QString& portableKey) const {
    for (QAction* a : actions_)
        if (a && a->data().toString() == portableKey) return a;
    return nullptr;
}

// Call this after show(), when the layout has settled the size. Later scaling multiplies
// firstSize_ and not the current size, so rounding does not build up.
void CopyWindow::fixFirstSize() {
    firstSize_ = size();
    setFixedSize(firstSize_);
}

QPixmap CopyWindow::currentPicture() const {
    // Scaling starts from the picture as opened, so repeated steps do not blur it further. An 800
    // by 800 picture at 0.9 becomes 720 by 720.
    return picture_.scaled(picture_.size() * scaleFactor, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void CopyWindow::resizeFig2(double scale) {
    // The running factor is clamped, not the step: 1.45 * 1.1 = 1.595 is stored as 1.5. A scale of
    // 1.0 just applies a scaleFactor set from outside, as scaleAll() does.
    scaleFactor = std::clamp(scaleFactor * scale, scaleMin, scaleMax);
    // firstSize_ is invalid until fixFirstSize() has run; before that only the picture changes.
    if (firstSize_.isValid()) setFixedSize(firstSize_ * scaleFactor);
    lbl->setPixmap(currentPicture());
}

void CopyWindow::copyToClipboard() {
    putOnClipboard(currentPicture().toImage());
    MplCanvas::showTip(this, copiedTip);
}

void CopyWindow::step(int dx, int dy) {
    const QRect g = screenGeometry_;
    // max-then-min keeps a window wider or taller than the screen at its
    // left or top edge instead of failing.
    const int x = std::max(g.left(), std::min(pos().x() + dx, g.left() + g.width() - width()));
    const int y = std::max(g.top(), std::min(pos().y() + dy, g.top() + g.height() - height()));
    move(x, y);
}

void CopyWindow::keyPressEvent(QKeyEvent* event) {
    // Arrow keys carry the keypad modifier on macOS, so it counts as no modifier. With Ctrl held
    // the arrows belong to the scaling shortcuts.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Up: step(0, -moveStep); return;
        case Qt::Key_Down: step(0, moveStep); return;
        case Qt::Key_Left: step(-moveStep, 0); return;
        case Qt::Key_Right: step(moveStep, 0); return;
        default: break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void CopyWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The menu lives on the stack but does not own the actions; they stay with the window.
    QMenu menu(this);
    for (QAction* a : actions_) {
        if (a) menu.addAction(a);
        else menu.addSeparator();
    }
    menu.exec(event->globalPos());
}

void CopyWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Emitted while the window is still whole, since Qt deletes it only after this handler. A
    // refused close leaves it in fig2.
    if (event->isAccepted()) emit closed(this);
}

// ---------------------------------------------------------------- canvas

MplCanvas::MplCanvas(QWidget* parent, double width, double height, double dpi)
    : QCustomPlot(parent), dpi_(dpi), figureSize_(qRound(width * dpi), qRound(height * dpi)) {
    // Fast drawing: simplified polylines, cached tick labels.
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    setBackground(QColor::fromRgbF(0.95, 0.95, 0.95, 0.0));
    // The face is transparent: the parent's background must be painted
    // under it, or the uncovered parts of the canvas show black.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The font must be set before PlotAxes is created, because the axes derive the title font from
    // it. At 100 dpi the size is 13.9, rounded to 14 pixels.
    QFont f(fontName);
    f.setPixelSize(qRound(10.0 / 72.0 * dpi)); // 10 points at the figure's resolution
    setFont(f);
    axes = new PlotAxes(this, dpi);
    resize(figureSize_);

    const QString folder = icons_path();
    const QStringList files = PlotIcons::canvasIconFiles();
    // The order must match the file list from canvasIconFiles(), which may hold no more names than
    // this array has entries.
    QIcon* icons[] = {&copyIcon,     &openNewWindowIcon, &scaleDownIcon, &scaleUpIcon,   &scaleAllIcon,
                      &showAllIcon,  &alignAllIcon,      &closeAllIcon,  &loadImageIcon, &loadResultIcon};
    for (int k = 0; k < files.size(); ++k) *icons[k] = PlotIcons::load(folder, files[k]);
}

MplCanvas::~MplCanvas() {
    // Copy windows may stay open after the canvas; without this their closed() handler could still
    // reach fig2 while it is being torn down.
    for (CopyWindow* w : fig2) disconnect(w, nullptr, this, nullptr);
    // The axes remove their items from the plot, so they go while it is whole.
    delete axes;
    axes = nullptr;
}

QImage MplCanvas::renderFigure() {
    // A widget with no area falls back to the size worked out from inches and dpi, 800 by 800 with
    // the defaults.
    const QSize s = size().isEmpty() ? figureSize_ : size();
    return toPixmap(s.width(), s.height(), 1.0).toImage();
}

void MplCanvas::saveFigure(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    bool ok = false;
    if (suffix == QLatin1String("pdf")) ok = savePdf(fileName);
    else {
        const QImage img = renderFigure();
        // Any other suffix, or none, is written as PNG data under the given name.
        const char* format = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPG"
                             : suffix == QLatin1String("bmp")                                   ? "BMP"
                                                                                                : "PNG";
        // Formats without transparency get a white face.
        QImage out = img;
        if (qstrcmp(format, "PNG") != 0) {
            out = QImage(img.size(), QImage::Format_RGB32);
            out.fill(Qt::white);
            QPainter p(&out);
            p.drawImage(0, 0, img);
        }
        try {
            writeFileAtomically(fileName, [&](QIODevice& file) {
                // save() only returns false on failure, so it is turned into an exception that
                // leaves the writer; the catch below adds the file name.
                if (!out.save(&file, format)) throw std::runtime_error("the image cannot be encoded");
            });
            ok = true;
        } catch (const std::exception& e) {
            throw std::runtime_error("Cannot write the figure to " + fileName.toStdString() + ": " +
                                     e.what());
        }
    }
    // Only the PDF branch can arrive here with ok false, because the image branch either sets it
    // or throws.
    if (!ok) throw std::runtime_error("Cannot write the figure to " + fileName.toStdString());
}

void MplCanvas::copy2clipboard() {
    putOnClipboard(renderFigure());
    showTip(this, copiedTip);
}

// Opens a copy window and returns it; the pointer is good until the window closes. The order
// matters: the window must be in fig2 for posWindow() to find its index, and it is shown and fixed
// in size first so that its frame can be measured.
CopyWindow* MplCanvas::copy2newfig(const QString& text) {
    auto* w = new CopyWindow(this, QPixmap::fromImage(renderFigure()), text);
    fig2.append(w);
    connect(w, &CopyWindow::closed, this, [this](CopyWindow* closed) { fig2.removeAll(closed); });
    w->show();
    w->fixFirstSize();
    posWindow(static_cast<int>(fig2.indexOf(w)));
    return w;
}

void MplCanvas::showAll() {
    for (CopyWindow* w : fig2) {
        // show() alone does nothing to a window that is already visible, so it is hidden first to
        // be brought up again.
        w->hide();
        w->show();
    }
}

void MplCanvas::alignAll() {
    posWindow(-1);
    showAll();
}

void MplCanvas::closeAll() {
    // Each accepted close() removes its window from fig2 through closed(), so the loop runs over a
    // copy.
    for (CopyWindow* w : QList<CopyWindow*>(fig2)) w->close();
    fig2.clear();
}

void MplCanvas::scaleAll(double scale) {
    for (CopyWindow* w : fig2) {
        // Sets the factor outright instead of multiplying; resizeFig2(1.0) then clamps and applies
        // it, so 2.0 ends as 1.5.
        w->scaleFactor = scale;
        w->resizeFig2(1.0);
    }
}

// Tiles the copy windows row by row; ind picks one window by its index in fig2, and a negative ind
// places them all. The cell is as large as the widest and the tallest frame, so differing windows
// do not overlap within one round.
void MplCanvas::posWindow(int ind) {
    if (fig2.isEmpty()) return;
    int w = 1, h = 1;
    for (const CopyWindow* win : fig2) {
        w = std::max(w, win->frameGeometry().width());
        h = std::max(h, win->frameGeometry().height());
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, w, h);
    // A window larger than the screen still gets one column and one row.
    const int ncol = std::max(1, area.width() / w);
    const int nrow = std::max(1, area.height() / h);
    const int cells = ncol * nrow;
    for (int k = 0; k < fig2.size(); ++k) {
        if (ind >= 0 && k != ind) continue;
        // Windows beyond the last cell start again at the first. With 1920 by 1080 free and 800 by
        // 800 frames there are two columns and one row: index 1 goes to (800, 0) and index 2 back
        // to (0, 0).
        const int cell = k % cells;
        fig2[k]->move((cell % ncol) * w, (cell / ncol) * h);
    }
}

// Several calls before the event loop runs again end in a single replot.
void MplCanvas::draw_idle() { replot(rpQueuedReplot); }

void MplCanvas::showTip(QWidget* widget, const QString& message) {
    QToolTip::showText(QCursor::pos(), message, widget, QRect(), 3000);
}

void MplCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // The library goes first so that listeners find its drag or selection handling finished.
    // released() is emitted for any button, the hooks run for the left one only.
    QCustomPlot::mouseReleaseEvent(event);
    emit released(event);
    if (event->button() != Qt::LeftButton) return;
    try {
        addfuncrelease.run();
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("Error after a mouse release on the plot: "), e.what());
    }
}
