/*
 * Displays the target images in a label and forms the user's side of the calibration handshake.
 * Starting a task queues a worker whose signals arrive here as slots that draw, ask a question or
 * arm point picking; clicks and answers go back as a value followed by its ready flag. The picture
 * is built in layers: preparePlot makes an 8-bit image, plotImg turns it into a pixmap, and the
 * drawing functions paint on a copy of that pixmap and put it back, so markers last until the next
 * plotImg. Mouse handlers convert positions to image pixels first, and edits of engine data
 * release the engine lock before they redraw.
 */
#include "calibration/calibView.h"

#include "calibration/CalibWorker.h"
#include "core/PrintQZ.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QSpinBox>
#include <QThreadPool>

#include <cmath>
#include <numbers>

using namespace Fluxa_lib;

// Colour and shape of the reference points share one index in the order of pointDesc: index 1, the
// point along x, is a magenta square.
const QStringList CalibView::mainInCircleColors = {QStringLiteral("#ff0000"), QStringLiteral("#ff00ff"),
                                                   QStringLiteral("#0000ff")};
const QList<CircleType> CalibView::mainInCircleType = {CircleType::circle, CircleType::square, CircleType::circle};
// About 0.144: half the width of an arrow head as a fraction of the arrow's length, used by
// drawArrow.
const double CalibView::tanFreccia = 0.25 * std::tan(30.0 * std::numbers::pi / 180.0);

CalibView::CalibView(QWidget* parent, TextCallback outFromCalibView, TextCallback outToStatusBarFromCalibView,
                     TextCallback textFromCalib, std::function<void(bool)> workerCompleted)
    : QLabel(parent), calib(std::make_unique<Calib>()), outToCaller_(std::move(outFromCalibView)),
      outToStatusBarCaller_(std::move(outToStatusBarFromCalibView)), textFromCalib_(std::move(textFromCalib)),
      workerCompleted_(std::move(workerCompleted)) {
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The label stretches the pixmap to its own size. The pixmap keeps image pixels, so markers
    // are drawn in image coordinates and pen widths are divided by scaleFactor.
    setScaledContents(true);
    // Delivers move events with no button held, which the status bar readout depends on.
    setMouseTracking(true);
    imageViewerThreadpool = new QThreadPool(this);
    imageViewerThreadpool->setMaxThreadCount(10);
    viewSignals = new SignalsImageViewer(this);
    connect(viewSignals, &SignalsImageViewer::pointFromView, this, &CalibView::pointFromView);
    connect(viewSignals, &SignalsImageViewer::replyFromView, this, &CalibView::replyFromView);
    // Kept as a replaceable function; askFromCalib treats a result of 1 as Yes.
    questionBox = [this](const QString& text) { return defaultQuestionBox(text); };
}

CalibView::~CalibView() {
    // A task still running is told to stop and is waited for: it uses the driver.
    calib->flagExitFromView = true;
    calib->flagAnsReady = true;
    imageViewerThreadpool->waitForDone();
}

// ================================================================ tasks

bool CalibView::executeCalibTask(CalibTasks task) {
    if ((calib->flagExitFromView && calib->cal.flagWorking != 0) ||
        (flagCurrentTask == CalibTasks::stop && task != CalibTasks::stop && workerAlive())) {
        // The stopped worker has not ended yet.
        priCal.Info.white(QStringLiteral("still working let us wait"));
        return false;
    }
    // The button of the running task doubles as its stop button. flagCurrentTask turns to stop at
    // once although the worker may run on; until it has ended, the check above refuses a new task.
    if (task == flagCurrentTask || task == CalibTasks::stop) {
        calib->flagExitFromView = true;
        flagCurrentTask = CalibTasks::stop;
        // A click made after the stop must not count as a picked point.
        flagGetPoint = 0;
        return true;
    }
    // Another task is running: it has to be stopped before a different one can start.
    if (flagCurrentTask != CalibTasks::stop) return false;
    flagCurrentTask = task;
    // Removes a stop request nobody consumed, for example from pressing Stop with nothing running;
    // the new worker would otherwise end at its first wait.
    calib->flagExitFromView = false;
    createWorker(task);
    return true;
}

void CalibView::createWorker(CalibTasks task) {
    auto* worker = new CalibWorker;
    // The finished handler captures this number and compares it with the latest one, which tells a
    // late worker from the current one.
    const int serial = ++workerSerial_;
    SignalsCalibWorker* s = worker->workerSignals.get();
    // With this widget as receiver, signals emitted on the worker thread are queued and run on the
    // GUI thread, where painting is allowed.
    connect(s, &SignalsCalibWorker::drawSingleCircleFromCalib, this, &CalibView::drawSingleCircleFromCalib);
    connect(s, &SignalsCalibWorker::drawCirclesFromCalib, this, &CalibView::drawCirclesFromCalib);
    connect(s, &SignalsCalibWorker::flagGetPointFromCalib, this, &CalibView::flagGetPointFromCalib);
    connect(s, &SignalsCalibWorker::askFromCalib, this, &CalibView::askFromCalib);
    connect(s, &SignalsCalibWorker::plotImgFromCalib, this, [this](int p, bool r) { plotImg(p, r); });
    worker->setTask(calib.get(), task);
    connect(s, &SignalsCalibWorker::textFromCalib, this, [this](const QString& t) {
        if (textFromCalib_) textFromCalib_(t);
    });
    connect(s, &SignalsCalibWorker::finished, this, [this, serial](bool err) {
        // The end of an older worker never ends the task that runs now.
        if (serial == workerSerial_ && workerCompleted_) workerCompleted_(err);
        emit taskEnded();
    });
    // Counted before the pool gets the worker, so one that is still queued already counts as
    // alive. The connections are complete by then too, and no early signal is lost.
    liveWorkers_->fetch_add(1);
    worker->liveWorkers = liveWorkers_;
    imageViewerThreadpool->start(worker);
}

// ================================================================ handshake slots

void CalibView::flagGetPointFromCalib(int flag) {
    // Non-zero lets mouseReleaseEvent pass left clicks on; pointRequests counts just the arming
    // calls.
    flagGetPoint = flag;
    if (flag) ++pointRequests;
}

void CalibView::pointFromView(Punto point) {
    // The point must be stored before the flag: in the reverse order the worker could wake up and
    // take the previous click.
    calib->setPoint(point);
    calib->flagPointReady.store(true, std::memory_order_release);
}

void CalibView::replyFromView(int answer) {
    calib->ans.store(answer, std::memory_order_release);
    calib->flagAnsReady.store(true, std::memory_order_release);
}

// The box blocks this slot while the worker polls for the reply. Any result other than 1 is sent
// as No, so the worker always gets 0 or 1.
void CalibView::askFromCalib(const QString& text) { emit viewSignals->replyFromView(questionBox(text) == 1 ? 1 : 0); }

int CalibView::defaultQuestionBox(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Mivra"), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    // Shown before it is moved, because the box has its final size only then, and the position
    // below is computed from that size.
    box.show();
    if (QWidget* top = window()) {
        // Places the box in the lower right corner of the main window, 30 pixels above its bottom
        // edge: with a right edge at 1000 and a box 300 wide, x becomes 700.
        const QRect g = top->geometry();
        box.move(g.right() - box.width(), g.bottom() - box.height() - 30);
    }
    // The pointer is set on the Yes button for a quick answer and goes back to its old place
    // afterwards.
    const QPoint saved = QCursor::pos();
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        QCursor::setPos(yes->mapToGlobal(yes->rect().center()));
    const int r = box.exec();
    QCursor::setPos(saved);
    // Closing the box in any other way than by Yes counts as No.
    return r == QMessageBox::Yes ? 1 : 0;
}

// ================================================================ point functions

void CalibView::executeCalibFunction(CalibFunctions function) {
    Cal& cal = calib->cal;
    switch (function) {
    case CalibFunctions::removeMaxErrPoint: {
        // The largest error comes from a fit, so without one there is nothing to remove.
        if (!cal.flagCalibrated) return;
        int kMax;
        {
            auto lock = calib->engineLock();
            // The cast turns a negative index into a very large one, which the size checks below
            // then reject.
            const auto k = static_cast<size_t>(cal.data.kMax), j = static_cast<size_t>(cal.data.jMax);
            if (k < cal.vect.flag.size() && j < cal.vect.flag[k].size()) cal.vect.flag[k][j] = CalFlags::P_REMOVED;
            cal.removeMaxErrPoint();
            // Read after the removal, so that the plane plotted is the one the engine now names.
            kMax = cal.data.kMax;
        }
        const QString err = QString::fromStdString(calib->prettyPrintErrCalib());
        priCal.Process.white(err);
        if (textFromCalib_) textFromCalib_(err);
        plotPlane(kMax);
        break;
    }
    case CalibFunctions::findMaxErrPoint: {
        int kMax;
        {
            auto lock = calib->engineLock();
            kMax = cal.data.kMax;
        }
        plotPlane(kMax);
        break;
    }
    case CalibFunctions::RemovePoint: {
        // The menu entry acts on the spot where the right button was pressed, kept by
        // mousePressEvent, not on the present mouse position.
        const QPointF p = scaleToImg(QPointF(contextMenuPos));
        if (!insideImg(p)) return;
        {
            auto lock = calib->engineLock();
            cal.removePoint(Punto{p.x(), p.y()});
        }
        // Redrawn after the lock is released; plotPlane takes it again for itself.
        plotPlane(calib->plane);
        break;
    }
    }
}

namespace {
// Clamped to [-m, m] and truncated toward zero when not strictly inside.
int clampOffset(int offset, double m, QSpinBox* spin) {
    if (offset > -m && offset < m) return offset;
    // With m = 10.5 an offset of 12 becomes 10 and -12 becomes -10. An offset equal to a whole m
    // also comes here and keeps its value.
    const int v = static_cast<int>(std::trunc(std::clamp(double(offset), -m, m)));
    if (spin) {
        // Without the blocker, setValue would signal the change and call the slot again while it
        // is still running.
        const QSignalBlocker block(spin);
        spin->setValue(v);
    }
    return v;
}
} // namespace

void CalibView::spinOriginChanged(int offset, QSpinBox* spin, bool flagX, bool flagPlot) {
    const int p = calib->plane;
    {
        auto lock = calib->engineLock();
        CalVect& v = calib->cal.vect;
        const auto P = static_cast<size_t>(p);
        // The vectors are empty until planes are set up, and a spin box may change before that.
        if (P >= v.W.size()) return;
        // Half the plane's extent, W along x and H along y, so the shifted origin stays within
        // half the grid on either side.
        const double m = (flagX ? v.W[P] : v.H[P]) / 2.0;
        offset = clampOffset(offset, m, spin);
        (flagX ? v.xOrShift : v.yOrShift)[P] = offset;
    }
    if (flagPlot) plotPlane(calib->plane);
}

void CalibView::spinRemPoints(int offset, QSpinBox* spin, bool flagX, bool flagPos) {
    const int p = calib->plane;
    {
        auto lock = calib->engineLock();
        Cal& cal = calib->cal;
        CalVect& v = cal.vect;
        const auto P = static_cast<size_t>(p);
        if (P >= v.W.size()) return;
        // removeBulk takes no plane argument; piano names the plane it works on.
        cal.data.piano = p;
        const double m = (flagX ? v.W[P] : v.H[P]) / 2.0;
        offset = clampOffset(offset, m, spin);
        // The two flags select one of four limits: flagX true with flagPos false, for instance,
        // gives remPointsLe.
        auto& target = flagX ? (flagPos ? v.remPointsRi : v.remPointsLe) : (flagPos ? v.remPointsUp : v.remPointsDo);
        target[P] = offset;
        cal.removeBulk();
    }
    plotPlane(calib->plane);
}

void CalibView::copyRemPoints() {
    const int p = calib->plane;
    // nPlanesPerCam is 0 before set-up; the lower bound of 1 avoids a division by zero.
    const int perCam = std::max(calib->nPlanesPerCam, 1);
    // First plane of the same camera: with 3 planes per camera, plane 4 gives 3, so the limits go
    // to planes 3 and 5.
    const int c0 = (p / perCam) * perCam;
    auto lock = calib->engineLock();
    Cal& cal = calib->cal;
    CalVect& v = cal.vect;
    const auto P = static_cast<size_t>(p);
    if (P >= v.remPointsRi.size()) return;
    // The planes of the same camera, as the button's tooltip says.
    for (int q = c0; q < c0 + perCam && q < cal.data.Numpiani; ++q) {
        if (q == p) continue;
        const auto Q = static_cast<size_t>(q);
        cal.data.piano = q;
        v.remPointsRi[Q] = v.remPointsRi[P];
        v.remPointsLe[Q] = v.remPointsLe[P];
        v.remPointsUp[Q] = v.remPointsUp[P];
        v.remPointsDo[Q] = v.remPointsDo[P];
        cal.removeBulk();
    }
    // The loop left piano on another plane; the engine must point at the displayed one again.
    cal.data.piano = p;
}

void CalibView::setMaskZone() {
    // A middle click without a drag leaves no rectangle and changes nothing.
    if (!rectMask) return;
    const int p = calib->plane;
    const QRectF r = *rectMask;
    {
        auto lock = calib->engineLock();
        Cal& cal = calib->cal;
        // Checked before the first engine change, so a window smaller than DimWinCC leaves the
        // engine data as they were. mouseReleaseEvent catches the error and logs it.
        if (r.height() < cal.data.DimWinCC || r.width() < cal.data.DimWinCC)
            throw std::runtime_error("Error the selected window is to small");
        const std::array<double, 4> rect{r.left(), r.top(), r.width(), r.height()};
        cal.setPuTrovaCC(rect, p);
        // During the search of all planes, the window of plane 0 also serves the others. Their
        // status bits are set so that they are searched anew inside it.
        if (calib->flagFindAllPlanes && p == 0)
            for (int q = 1; q < calib->nPlanes; ++q) {
                cal.setPuTrovaCC(rect, q);
                cal.vect.flagPlane[static_cast<size_t>(q)] |=
                    CalFlags::PLANE_NOT_INIT_TROVA_PUNTO | CalFlags::PLANE_NOT_FOUND;
            }
    }
    // Must come before the plot: it refreshes ccMask, which plotPlane draws.
    calib->changeMask(p);
    plotPlane(p);
    flagSearchMaskZone = false;
    rectMask.reset();
}

// ================================================================ mouse

void CalibView::mousePressEvent(QMouseEvent* event) {
    // Exceptions are caught in the handler itself, since they must not travel through Qt's event
    // loop.
    try {
        if (event->button() == Qt::RightButton) {
            if (contextMenu) {
                // Kept for RemovePoint, which runs once a menu entry has been chosen.
                contextMenuPos = event->position().toPoint();
                contextMenu->exec(event->globalPosition().toPoint());
            }
        } else if (event->button() == Qt::MiddleButton && !calib->flagPlotMask) {
            const QPointF p = scaleToImg(event->position());
            // Fixed corner of the drag, in image pixels; mouseMoveEvent supplies the opposite one.
            puMiddleButton = {p.x(), p.y()};
            flagSearchMaskZone = true;
        }
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Exception in mousePressEvent ") + QString::fromUtf8(e.what()));
    }
}

void CalibView::mouseMoveEvent(QMouseEvent* event) {
    try {
        // A single pixel is the placeholder preparePlot leaves when there is no picture.
        if (imgPlot.rows() == 1 && imgPlot.cols() == 1) return;
        const QPointF p = scaleToImg(event->position());
        if (p.x() == oldPos.x && p.y() == oldPos.y) return;
        oldPos = {p.x(), p.y()};
        const int col = static_cast<int>(p.x()), row = static_cast<int>(p.y());
        // The sign is tested on the unconverted position: the cast truncates toward zero, so -0.5
        // would pass as column 0.
        if (p.x() < 0 || p.y() < 0 || col >= imgPlot.cols() || row >= imgPlot.rows()) return;
        const int plane = calib->plane;
        QString value;
        // The level is read from the source data, not from imgPlot, whose values are scaled to 8
        // bits for display.
        if (calib->flagPlotMask) {
            if (plane >= static_cast<int>(calib->ccMask.size())) return;
            const auto& m = calib->ccMask[static_cast<size_t>(plane)];
            if (row >= m.rows() || col >= m.cols()) return;
            value = QString::number(m(row, col), 'f', 2);
        } else {
            if (plane >= static_cast<int>(calib->imgs.size())) return;
            const auto& im = calib->imgs[static_cast<size_t>(plane)];
            if (row >= im.rows() || col >= im.cols()) return;
            value = QString::number(im(row, col));
        }
        if (outToStatusBarCaller_)
            outToStatusBarCaller_(QStringLiteral("(x,y)=(%1,%2), Lev=%3").arg(col).arg(row).arg(value));
        if (event->buttons() == Qt::MiddleButton && !calib->flagPlotMask && flagSearchMaskZone) {
            // Minimum and absolute difference allow a drag in any direction: from (50,40) to
            // (20,60) gives left 20, top 40, width 30, height 20.
            rectMask = QRectF(std::min(puMiddleButton.x, p.x()), std::min(puMiddleButton.y, p.y()),
                              std::fabs(puMiddleButton.x - p.x()), std::fabs(puMiddleButton.y - p.y()));
            update();
        }
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Exception in mouseMoveEvent ") + QString::fromUtf8(e.what()));
    }
}

void CalibView::mouseReleaseEvent(QMouseEvent* event) {
    try {
        if (event->button() == Qt::LeftButton && flagGetPoint) {
            // A pick on the correlation mask would be taken as a pick on the target.
            if (calib->flagPlotMask) return;
            const QPointF p = scaleToImg(event->position());
            // Clicks outside the picture are ignored and the worker goes on waiting.
            if (insideImg(p)) emit viewSignals->pointFromView(Punto{p.x(), p.y()});
        } else if (event->button() == Qt::MiddleButton && !calib->flagPlotMask && flagSearchMaskZone) {
            setMaskZone();
        }
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Exception in mouseReleaseEvent ") + QString::fromUtf8(e.what()));
    }
}

// The menu is already opened by mousePressEvent; accepting the event keeps it from reaching the
// parent widget.
void CalibView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CalibView::paintEvent(QPaintEvent* event) {
    // The base class paints the pixmap first and the rectangle goes on top. It is not drawn into
    // the pixmap, so a moving drag leaves no traces.
    QLabel::paintEvent(event);
    try {
        if (rectMask && !calib->flagPlotMask) {
            QPainter painter(this);
            painter.setPen(QPen(QColor(mainInCircleColors[2]), 2));
            const QRectF& r = *rectMask;
            // Painting here is in widget pixels, so image coordinates are scaled: at a factor of
            // 0.5, a left edge of 100 lands at 50.
            painter.drawRect(QRectF(r.left() * scaleFactor, r.top() * scaleFactor, r.width() * scaleFactor,
                                    r.height() * scaleFactor));
        }
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Exception in paintEvent ") + QString::fromUtf8(e.what()));
    }
}

// ================================================================ drawing

ImageU8 CalibView::normalizeArray(const ImageU16& a, std::optional<int> LMax, std::optional<int> LMin) {
    if (a.size() == 0) return ImageU8::Zero(a.rows(), a.cols());
    // Given limits win over the extremes of the image. The two lines after them keep lower at 0 or
    // above and upper at least one higher, so the scale never divides by zero.
    int upper = LMax ? *LMax : std::clamp<int>(a.maxCoeff(), -65535 + 1, 65535);
    int lower = LMin ? *LMin : std::clamp<int>(a.minCoeff(), -65535, upper - 1);
    lower = std::max(0, lower);
    upper = std::max(lower + 1, upper);
    const double scale = 255.0 / (upper - lower);
    return a.unaryExpr([&](std::uint16_t v) {
        // Levels outside the limits turn black or white. With limits 100 and 300 the scale is
        // 1.275, and level 200 becomes 127 after truncation.
        const int c = std::clamp<int>(v, lower, upper);
        return static_cast<std::uint8_t>((c - lower) * scale);
    });
}

ImageU8 CalibView::normalizeArray(const MaskImage& a) {
    if (a.size() == 0) return ImageU8::Zero(a.rows(), a.cols());
    const double upper0 = a.maxCoeff(), lower = a.minCoeff();
    // A mask of one constant value would divide by zero; with upper one higher it comes out black.
    const double upper = upper0 == lower ? lower + 1 : upper0;
    return a.unaryExpr([&](double v) { return static_cast<std::uint8_t>(255.0 * (v - lower) / (upper - lower)); });
}

std::pair<ImageU8, bool> CalibView::preparePlot(int plane) {
    // Remains in place when the plane has no picture, and mouseMoveEvent recognises it by its
    // size.
    imgPlot = ImageU8::Zero(1, 1);
    bool shown = false;
    const auto P = static_cast<size_t>(plane);
    ImageU8 mask;
    bool haveMask = false;
    if (!calib->ccMask.empty() && P < calib->ccMask.size() && calib->ccMask[P].size() > 0) {
        if (calib->flagPlotMask || calib->flagShowMask) {
            mask = normalizeArray(calib->ccMask[P]);
            haveMask = true;
        }
    }
    if (!calib->flagPlotMask) {
        if (P < calib->imgs.size()) {
            imgPlot = normalizeArray(calib->imgs[P], calib->LMax, calib->LMin);
            // A picture with a single grey level counts as not shown. This is tested before the
            // mask is laid over it, so the mask alone does not make it visible.
            shown = imgPlot.maxCoeff() != imgPlot.minCoeff();
            if (calib->flagShowMask && haveMask) {
                // Image and mask may differ in size; the copy is limited to the part they share,
                // starting from the top left corner.
                const auto r = std::min(mask.rows(), imgPlot.rows()), c = std::min(mask.cols(), imgPlot.cols());
                imgPlot.topLeftCorner(r, c) = mask.topLeftCorner(r, c);
            }
        }
    } else if (haveMask) {
        imgPlot = mask;
        shown = imgPlot.maxCoeff() != imgPlot.minCoeff();
    }
    return {imgPlot, shown};
}

void CalibView::setPixmapChecked(const QPixmap& pm) {
    // Kept as the base for the next marker: the drawing functions copy pixmap_, paint on the copy
    // and hand it back here.
    pixmap_ = pm;
    setPixmap(pixmap_);
}

bool CalibView::plotImg(int plane, bool flagDrawRect) {
    const auto [image, shown] = preparePlot(plane);
    if (!shown) {
        // The empty pixmap also switches off the drawing functions, which return at once when it
        // is null.
        setPixmapChecked(QPixmap());
        return false;
    }
    const int perCam = std::max(calib->nPlanesPerCam, 1);
    const int cur = calib->plane;
    QString name;
    {
        auto lock = calib->engineLock();
        // The file name is put together from the plane number: with 3 planes per camera, plane 4
        // is image 1 of the camera at index 1.
        name = QString::fromStdString(calib->cal.getImgRoot(cur % perCam));
        if (calib->cal.data.FlagCam == 0 && static_cast<size_t>(cur / perCam) < calib->cams.size())
            name += QStringLiteral("_cam") + QString::number(calib->cams[static_cast<size_t>(cur / perCam)]);
        name += QString::fromStdString(calib->cal.data.EstensioneIn);
    }
    // QImage uses the array's memory without copying it, so image has to outlive gray; the
    // conversion below makes an independent copy. The row length is passed because the rows are
    // packed, while QImage would otherwise expect them aligned to 4 bytes.
    QImage gray(image.data(), static_cast<int>(image.cols()), static_cast<int>(image.rows()),
                static_cast<int>(image.cols()), QImage::Format_Grayscale8);
    setPixmapChecked(QPixmap::fromImage(gray.convertToFormat(QImage::Format_RGB32)));
    if (outToCaller_) outToCaller_(name);
    if (flagDrawRect) drawRectangleCC(plane);
    return true;
}

bool CalibView::plotPlane(int plane) {
    // Returns false for a plane that does not exist, as it does for a picture that cannot be
    // shown.
    if (plane < 0 || plane >= calib->nPlanes) return false;
    try {
        calib->setCurrentPlane(plane);
        {
            auto lock = calib->engineLock();
            calib->cal.initFindPoint(plane);
        }
        const bool shown = plotImg(plane);
        // Spots are positions in the target image and are not drawn over the mask view.
        if (shown && !calib->flagPlotMask) drawCircles(plane);
        return shown;
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("plotePlane call: error while plotting image\n") + QString::fromUtf8(e.what()));
        return false;
    }
}

void CalibView::markerOn(QPainter& painter, QPen& pen, const Circle& c) const {
    pen.setColor(QColor(c.col));
    painter.setPen(pen);
    const QRectF r(c.x - c.r, c.y - c.r, 2 * c.r, 2 * c.r);
    switch (c.type) {
    case CircleType::square:
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        break;
    case CircleType::filledCircle:
        painter.setBrush(QColor(c.col));
        painter.drawRoundedRect(r, c.r, c.r);
        break;
    case CircleType::circle:
        painter.setBrush(Qt::NoBrush);
        // Corner radii of half the side length turn the rectangle into a circle.
        painter.drawRoundedRect(r, c.r, c.r);
        break;
    }
}

void CalibView::drawSingleCircle(const Circle& c) {
    if (pixmap_.isNull()) return;
    // The inner scope ends the painter before the canvas is handed on; a pixmap should not be used
    // elsewhere while a painter is active on it.
    QPixmap canvas = pixmap_;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The label scales the pixmap, so the width is divided by the factor: a width of 2 at a
        // factor of 0.5 is drawn 4 wide and looks 2 wide on the screen.
        QPen pen(QColor(c.col), penWidth / scaleFactor);
        markerOn(painter, pen, c);
    }
    setPixmapChecked(canvas);
}

void CalibView::drawSingleCircleFromCalib(Punto point, int flag, int index) {
    // A non-zero flag draws the mark of a found spot and ignores index. Zero draws the larger
    // scheme of the reference points, with index limited to the three defined styles.
    if (flag != 0) {
        drawSingleCircle(Circle::fromPunto(point, rFoundCircle, foundCircleColor, CircleType::circle));
    } else {
        const int i = std::clamp(index, 0, 2);
        drawSingleCircle(Circle::fromPunto(point, rInpCircle, mainInCircleColors[i], mainInCircleType[i]));
    }
}

void CalibView::drawCirclesFromCalib(int plane) {
    // A slot of the worker's signals: nothing may escape into the event loop.
    try {
        drawCircles(plane);
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Error while drawing the points: ") + QString::fromUtf8(e.what()));
    }
}

void CalibView::drawArrow(QPainter& painter, double l, double x1, double y1, double x, double y) {
    double dx = (x - x1) * l, dy = (y - y1) * l;
    // A wild target, such as the result of a poor fit, gets a fixed vector of 1000 by 1000 instead
    // of coordinates far outside the picture.
    if (std::fabs(dx) > 1e6 || std::fabs(dy) > 1e6) dx = dy = 1000;
    const double x2 = x1 + dx, y2 = y1 + dy;
    painter.drawLine(QLineF(x1, y1, x2, y2));
    const double t = tanFreccia;
    // The head is two strokes from the tip, back along the shaft and t times its length to either
    // side. For an arrow from (0,0) to (100,0) with l = 1 they end at y of about -14.4 and +14.4.
    painter.drawLine(QLineF(x2, y2, x2 - percLunFreccia * dx + t * dy, y2 - percLunFreccia * dy - t * dx));
    painter.drawLine(QLineF(x2, y2, x2 - percLunFreccia * dx - t * dy, y2 - percLunFreccia * dy + t * dx));
}

// Reads engine data without locking, so the caller must hold the engine lock, and p must be a
// valid plane, as drawCircles ensures.
void CalibView::drawAxis(int p, QPainter& painter, QPen& pen) {
    const Cal& cal = calib->cal;
    const auto P = static_cast<size_t>(p);
    painter.setFont(QFont(QStringLiteral("Arial"), 40));
    painter.setBrush(Qt::NoBrush);
    // Also rejects an index outside the plane's list, so pos is called just for points that exist.
    auto found = [&](int k) { return k >= 0 && static_cast<size_t>(k) < cal.vect.flag[P].size() && cal.vect.flag[P][static_cast<size_t>(k)] == CalFlags::P_FOUND; };
    auto pos = [&](int k) { return QPointF(cal.vect.X[P][static_cast<size_t>(k)], cal.vect.Y[P][static_cast<size_t>(k)]); };
    auto circle = [&](const QPointF& c, double r, const QString& col) {
        pen.setColor(QColor(col));
        painter.setPen(pen);
        painter.drawEllipse(c, r, r);
    };
    const int k0 = cal.indFromCoord(0, 0, p);
    // The axes start at the origin; without it nothing is drawn.
    if (!found(k0)) return;
    // The origin is kept in whole-image pixels; the picture is the crop.
    const QPointF O(cal.vect.XOr[P] - cal.data.ColPart, cal.vect.YOr[P] - cal.data.RigaPart);
    circle(O, rInpCircle, mainInCircleColors[0]);
    auto axis = [&](int k, const QString& letter, const QString& col) {
        if (!found(k)) return;
        const QPointF Pt = pos(k);
        pen.setColor(QColor(col));
        painter.setPen(pen);
        // The arrow covers the middle half of the way to the neighbour and leaves both circles
        // free: from x 100 to 200 it runs from 125 to 175.
        const QPointF a = O + (Pt - O) * 0.25, b = O + (Pt - O) * 0.75;
        drawArrow(painter, 1, a.x(), a.y(), b.x(), b.y());
        const double ax = Pt.x() > O.x() ? 0.25 : 0.75, by = O.y() > Pt.y() ? 0.25 : 0.75;
        painter.drawText(QPointF(O.x() + (Pt.x() - O.x()) * ax + 4, O.y() + (Pt.y() - O.y()) * by - 4), letter);
        circle(Pt, rInpCircle, col);
    };
    // The first argument of indFromCoord counts along Y and the second along X, which is why the
    // shifted origin below is looked up with ys before xs.
    axis(cal.indFromCoord(1, 0, p), QStringLiteral("Y"), mainInCircleColors[2]);
    axis(cal.indFromCoord(0, 1, p), QStringLiteral("X"), mainInCircleColors[1]);
    const int xs = cal.vect.xOrShift[P], ys = cal.vect.yOrShift[P];
    // With both shifts at zero the shifted origin is the origin already marked above.
    if (xs != 0 || ys != 0) {
        const int k = cal.indFromCoord(ys, xs, p);
        if (found(k)) {
            circle(pos(k), 2 * rInpCircle, OriginCircleColor);
            circle(pos(k), rInpCircle, OriginCircleColor);
        }
    }
}

void CalibView::drawCircles(int p) {
    if (pixmap_.isNull()) return;
    // While a pick is pending, the points accepted so far are painted again, as a replot has
    // removed them. This goes through pixmap_, so it must come before the canvas is copied from it
    // below.
    if (flagGetPoint) {
        const auto pts = calib->foundPointsCopy();
        const auto flags = calib->flagFoundPointsCopy();
        for (int i = 0; i < std::min(calib->flagRicerca.load(), 3); ++i)
            if (flags[static_cast<size_t>(i)]) {
                drawSingleCircleFromCalib(pts[static_cast<size_t>(i)], 0, i);
                drawSingleCircleFromCalib(pts[static_cast<size_t>(i)], 1, 0);
            }
    }
    std::array<int, 4> rect{};
    {
        auto lock = calib->engineLock();
        if (p < 0 || p >= calib->cal.data.Numpiani) return;
        rect = calib->cal.getPuTrovaCC(p);
    }
    // May run the search for this plane right here. It has to precede the reading of the flags and
    // positions, which a search can change.
    const int err = calib->tryFindPlane(p);
    // Neither spots nor a search window to draw; a height of zero stands for no window.
    if (err != 0 && rect[3] == 0) return;
    QPixmap canvas = pixmap_;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(foundCircleColor), penWidth / scaleFactor);
        // Held for the whole painting, because the vectors are read in place while a worker could
        // change them.
        auto lock = calib->engineLock();
        const Cal& cal = calib->cal;
        const auto P = static_cast<size_t>(p);
        if (err == 0 && P < cal.vect.flag.size()) {
            const auto& flag = cal.vect.flag[P];
            pen.setColor(QColor(foundCircleColor));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            for (size_t i = 0; i < flag.size(); ++i)
                if (flag[i] == CalFlags::P_FOUND)
                    painter.drawEllipse(QPointF(cal.vect.X[P][i], cal.vect.Y[P][i]), rFoundCircle, rFoundCircle);
            // After a fit, an arrow leads from the measured spot toward the computed position,
            // lengthened by lunFreccia so that small errors can be seen. Computed positions refer
            // to the whole image, hence the subtraction of the crop's offset.
            if (cal.flagCalibrated) {
                for (size_t i = 0; i < flag.size(); ++i)
                    if (flag[i] == CalFlags::P_FOUND && i < cal.vect.Xc[P].size())
                        drawArrow(painter, lunFreccia, cal.vect.X[P][i], cal.vect.Y[P][i],
                                  cal.vect.Xc[P][i] - cal.data.ColPart, cal.vect.Yc[P][i] - cal.data.RigaPart);
                // Marks the point with the largest error when it lies on this plane. A negative
                // jMax becomes a huge number in the cast and fails the test.
                if (p == cal.data.kMax && static_cast<size_t>(cal.data.jMax) < flag.size()) {
                    const auto j = static_cast<size_t>(cal.data.jMax);
                    const QPointF c(cal.vect.X[P][j], cal.vect.Y[P][j]);
                    pen.setColor(QColor(maxErrorCircleColor));
                    painter.setPen(pen);
                    painter.drawRect(QRectF(c.x() - rInpCircle, c.y() - rInpCircle, 2 * rInpCircle, 2 * rInpCircle));
                    painter.drawEllipse(c, 2 * rInpCircle, 2 * rInpCircle);
                }
            }
            drawAxis(p, painter, pen);
        }
        if (rect[3] != 0) {
            pen.setColor(QColor(mainInCircleColors[2]));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(rect[0], rect[1], rect[2], rect[3]));
        }
    }
    setPixmapChecked(canvas);
}

void CalibView::drawRectangleCC(int p) {
    if (pixmap_.isNull()) return;
    std::array<int, 4> rect{};
    {
        auto lock = calib->engineLock();
        if (p < 0 || p >= calib->cal.data.Numpiani) return;
        // Copied out under the lock, so the painting below can do without it.
        rect = calib->cal.getPuTrovaCC(p);
    }
    if (rect[3] == 0) return;
    QPixmap canvas = pixmap_;
    {
        QPainter painter(&canvas);
        painter.setPen(QPen(QColor(mainInCircleColors[2]), penWidth / scaleFactor));
        painter.drawRect(QRectF(rect[0], rect[1], rect[2], rect[3]));
    }
    setPixmapChecked(canvas);
}

// Returns the factor at which the whole picture fits, or 0 when there is none. The size of the
// first picture stands for the others.
double CalibView::fitFactor(const QSize& size) const {
    double h, w;
    if (calib->flagPlotMask) {
        if (calib->ccMask.empty()) return 0;
        h = double(calib->ccMask[0].rows());
        w = double(calib->ccMask[0].cols());
    } else {
        if (calib->imgs.empty()) return 0;
        h = double(calib->imgs[0].rows());
        w = double(calib->imgs[0].cols());
    }
    // The smaller ratio wins, with a margin of 4 pixels: a picture 1280 wide and 1024 high in an
    // area of 963 by 514 gives 0.75 and 0.5, so 0.5 is returned.
    return std::min(size.height() / (h + 4), size.width() / (w + 4));
}

void CalibView::resetScaleFactor(const QSize& size) {
    const double f = fitFactor(size);
    // The old factor is kept when there is no picture, since pen widths are divided by it and zero
    // must not get in.
    if (f > 0) scaleFactor = f;
}

bool CalibView::insideImg(const QPointF& p) const {
    // The upper limits are exclusive, as pixel indexes end at width - 1. An empty pixmap has width
    // 0, so no position is inside it.
    return p.x() >= 0 && p.y() >= 0 && p.x() < pixmap_.width() && p.y() < pixmap_.height();
}
