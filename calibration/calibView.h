#pragma once
// The target view of the calibration tool: one target plane as an 8-bit
// picture with the engine's points, axes, errors and search window drawn
// into it, the place where the user picks reference points, drags search
// windows and removes points, and the starter of the driver's tasks.
//
// Coordinates: image pixels of the cropped target image (x the column, y
// the row); the view shows them times scaleFactor.

#include "calibration/calib.h"

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPainter;
class QPen;
class QSpinBox;
class QThreadPool;

using ImageU8 = Eigen::Array<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

enum class CircleType : int { circle = 1, square = 2, filledCircle = 3 };

struct Circle {
    double x = 0, y = 0, r = 15;
    QString col = QStringLiteral("#ff0000");
    CircleType type = CircleType::filledCircle;
    static Circle fromPunto(const Fluxa_lib::Punto& p, double r = 5, const QString& col = QStringLiteral("#ff0000"),
                            CircleType type = CircleType::circle) {
        return {p.x, p.y, r, col, type};
    }
};

class SignalsImageViewer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void pointFromView(Fluxa_lib::Punto point);
    void replyFromView(int answer);
};

class CalibView : public QLabel {
    Q_OBJECT
public:
    using TextCallback = std::function<void(const QString&)>;
    CalibView(QWidget* parent, TextCallback outFromCalibView, TextCallback outToStatusBarFromCalibView,
              TextCallback textFromCalib, std::function<void(bool)> workerCompleted);
    ~CalibView() override;

    // Drawing constants.
    static const QStringList mainInCircleColors;
    static const QList<CircleType> mainInCircleType;
    static inline const QString foundCircleColor = QStringLiteral("#ff0000");
    static inline const QString maxErrorCircleColor = QStringLiteral("#ffff00");
    static inline const QString OriginCircleColor = QStringLiteral("#00ff00");
    static constexpr double rFoundCircle = 5, rInpCircle = 15, penWidth = 2, lunFreccia = 100, percLunFreccia = 0.25;
    static const double tanFreccia;

    std::unique_ptr<Calib> calib;
    QThreadPool* imageViewerThreadpool = nullptr;
    CalibTasks flagCurrentTask = CalibTasks::stop;
    CalibTasks flagFirstTask = CalibTasks::stop;
    int flagGetPoint = 0;
    // Point requests received so far (a scripted user answers each once).
    int pointRequests = 0;
    SignalsImageViewer* viewSignals = nullptr;
    std::optional<QRectF> rectMask;
    Fluxa_lib::Punto puMiddleButton{-1, -1};
    bool flagSearchMaskZone = false;
    Fluxa_lib::Punto oldPos{0, 0};
    QPointer<QMenu> contextMenu;
    QList<QAction*> contextMenuActions;
    QPoint contextMenuPos;
    double scaleFactor = 1.0;
    ImageU8 imgPlot = ImageU8::Zero(1, 1);

    // The Yes/No box of a task's question; replaceable for tests (1 Yes, 0 No).
    std::function<int(const QString&)> questionBox;

    // ------------------------------------------------------------ tasks
    bool executeCalibTask(CalibTasks task);
    void createWorker(CalibTasks task);
    // A worker has not yet ended (it may be winding down after a stop).
    bool workerAlive() const { return liveWorkers_->load() > 0; }
    void executeCalibFunction(CalibFunctions function);
    void spinOriginChanged(int offset, QSpinBox* spin, bool flagX, bool flagPlot = true);
    void spinRemPoints(int offset, QSpinBox* spin, bool flagX, bool flagPos);
    void copyRemPoints();
    void spinImgChanged(int plane) { plotPlane(plane); }
    // A new correlation search window for the shown plane; throws on a
    // window below the engine's smallest.
    void setMaskZone();

    // ------------------------------------------------------------ drawing
    bool plotPlane(int plane);
    bool plotImg(int plane, bool flagDrawRect = false);
    std::pair<ImageU8, bool> preparePlot(int plane = 0);
    // Levels: absent takes the array's own extreme; a level of 0 is a level.
    static ImageU8 normalizeArray(const Fluxa_lib::ImageU16& a, std::optional<int> LMax = std::nullopt,
                                  std::optional<int> LMin = std::nullopt);
    static ImageU8 normalizeArray(const Fluxa_lib::MaskImage& a);
    void drawCircles(int plane);
    void drawSingleCircle(const Circle& c);
    void drawAxis(int plane, QPainter& painter, QPen& pen);
    static void drawArrow(QPainter& painter, double l, double x1, double y1, double x, double y);
    void drawRectangleCC(int plane);
    void resetScaleFactor(const QSize& size);
    // The fit factor for an area of that size; 0 when there is nothing to fit.
    double fitFactor(const QSize& size) const;
    QPointF scaleToImg(const QPointF& p) const { return p / scaleFactor; }
    QPointF scaleFromImg(const QPointF& p) const { return p * scaleFactor; }
    bool insideImg(const QPointF& p) const;

public slots:
    void drawSingleCircleFromCalib(Fluxa_lib::Punto point, int flag, int index);
    void drawCirclesFromCalib(int plane);
    void flagGetPointFromCalib(int flag);
    void askFromCalib(const QString& text);
    void pointFromView(Fluxa_lib::Punto point);
    void replyFromView(int answer);

signals:
    // A worker's end has been handled (the view is idle unless a new task started).
    void taskEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void markerOn(QPainter& painter, QPen& pen, const Circle& c) const;
    void setPixmapChecked(const QPixmap& pm);
    int defaultQuestionBox(const QString& text);

    TextCallback outToCaller_, outToStatusBarCaller_, textFromCalib_;
    std::function<void(bool)> workerCompleted_;
    std::shared_ptr<std::atomic<int>> liveWorkers_ = std::make_shared<std::atomic<int>>(0);
    int workerSerial_ = 0;
    QPixmap pixmap_;
};
