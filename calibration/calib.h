#pragma once
// The calibration task driver: one interactive calibration of the target
// images held by the engine's calibration object. Its tasks run on a worker
// thread (CalibWorker); they reach the view only through the worker's signals
// and read the view's answers, picked points and stop requests from the
// handshake fields below, which they poll.
//
// The engine object is shared by the worker and the GUI thread: every engine
// call of either goes through engineLock(), which a task never holds while it
// waits for a point or an answer.

#include "engine/Cal.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <set>
#include <string>
#include <tuple>
#include <vector>

Q_DECLARE_METATYPE(Fluxa_lib::Punto)

inline constexpr int TYPE_ERR_REPEAT = -101;
inline constexpr int TYPE_ERR_STOP = 0;
// Poll period of the waits for an answer or a point, and of a busy fit.
inline constexpr int SleepTime_Workers_ms = 100;
inline constexpr int sleepTimeWorkers_ms = 200;

enum class CalibTasks : int {
    findPlanesFromOrigin = -1,
    stop = 0,
    findAllPlanes = 1,
    findCurrentPlane = 2,
    calibrate = 3,
    savePoints = 4,
};
// Button texts by task value (0..4).
extern const QStringList calibTasksText;

enum class CalibFunctions : int {
    RemovePoint = -3,
    removeMaxErrPoint = 1,
    findMaxErrPoint = 2,
};
// Texts by the function's absolute value (0..3).
extern const QStringList calibFunctionsText;

// The log line of a fit whose constant files the user kept as they were.
inline const QString kCalibrationNotSaved =
    QStringLiteral("The existing calibration files were kept: this calibration is not saved.");

// The error a task raises to steer the handshake: the repeat code runs the
// search again, the stop code ends the task quietly.
class CalibTaskError : public std::runtime_error {
public:
    CalibTaskError(const std::string& message, int code, std::exception_ptr cause = nullptr, bool exitRequest = false)
        : std::runtime_error(message), code_(code), cause_(std::move(cause)), exitRequest_(exitRequest) {}
    int code() const { return code_; }
    std::exception_ptr cause() const { return cause_; }
    // Raised by a stop request of the view (not by an answer).
    bool exitRequest() const { return exitRequest_; }
    // ('message', code), as the log shows it.
    std::string text() const;

private:
    int code_;
    std::exception_ptr cause_;
    bool exitRequest_;
};

// The signals of one task; each worker makes its own on the GUI thread.
class SignalsCalibWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void drawSingleCircleFromCalib(Fluxa_lib::Punto point, int flag, int index);
    void drawCirclesFromCalib(int plane);
    void flagGetPointFromCalib(int flag);
    void askFromCalib(const QString& question);
    void plotImgFromCalib(int plane, bool flagDrawRect);
    void textFromCalib(const QString& text);
    void finished(bool flagError);
};

class Calib : public Fluxa_lib::PyFunOutCalib {
public:
    Calib();
    ~Calib() override;
    Calib(const Calib&) = delete;
    Calib& operator=(const Calib&) = delete;

    Fluxa_lib::FunOutCalibHandle funCalib;
    const QStringList pointDesc = {QStringLiteral("origin "), QStringLiteral("right (along x)"),
                                   QStringLiteral("upper (along y)")};
    Fluxa_lib::Cal cal;
    std::vector<Fluxa_lib::ImageU16> imgs;  // GUI thread (set-up)
    std::vector<Fluxa_lib::MaskImage> ccMask; // GUI thread
    std::atomic<int> flagRicerca{0};
    std::atomic<int> plane{0};
    int nCams = 0;
    std::vector<int> cams;
    int nPlanesPerCam = 0;
    int nPlanes = 0;
    // The signal set of the task that runs now (kept until the next task).
    std::shared_ptr<SignalsCalibWorker> workerSignals;

    // Handshake: the value is written before its ready flag.
    std::atomic<int> ans{0};
    std::atomic<bool> flagAnsReady{false};
    std::atomic<bool> flagPointReady{false};
    std::atomic<bool> flagExitFromView{false};
    std::atomic<bool> flagFindAllPlanes{false};
    void setPoint(const Fluxa_lib::Punto& p);
    Fluxa_lib::Punto point() const;

    std::string cfgName;
    bool flagShowMask = true;
    bool flagPlotMask = false;
    std::string strOut;
    int LLim = 1, LMax = 1, LMin = 0;
    std::atomic<bool> FlagCalibration{false};
    // Constant files this run has written: a later fit replaces them without
    // asking. Emptied with every set-up (under the engine lock).
    std::set<std::string> writtenConstFiles;

    // The reference points of the plane under search (copies; GUI and worker).
    std::array<Fluxa_lib::Punto, 3> foundPointsCopy() const;
    std::array<bool, 3> flagFoundPointsCopy() const;

    std::unique_lock<std::recursive_mutex> engineLock() const { return std::unique_lock(engineMutex_); }

    // ---------------------------------------------------------- tasks (worker)
    void taskFindAllPlanes();
    void taskFindAllPlanesFromOrigin();
    void taskFindCurrentPlane();
    void taskCalibrate();
    void taskSavePoints();

    Fluxa_lib::Punto findPoint();
    void findPlaneFrom3Points(int plane = 0, int op = 0);
    void findPlaneFromOrigin(int plane = 1, int op = 1);
    void findPlaneAutomatic(int plane, int op);
    void evalAnglesFindPlanes(int op = 0);
    void resetFindPlane(int plane);
    void findPlane(int p);

    // ---------------------------------------------------------- GUI thread
    int tryFindPlane(int p);
    void changeMask(int p);
    void setLMinMax(int p = 0);
    std::tuple<int, int, int> calcLMinMax(int p, bool flagPlotMask) const;

    int funOutCalib(int flag, const std::string& s) override;
    std::string prettyPrintErrCalib() const;
    std::string prettyPrintCalib() const;

    // ---------------------------------------------------------- handshake
    int waitAnsFromView();
    Fluxa_lib::Punto waitPointFromView();
    void checkExitFromView();
    void askToRetry(const std::string& name);
    [[noreturn]] void exceptAskRetry(std::exception_ptr error, const std::string& question, const std::string& name);
    int ask(const QString& question);
    void text(const QString& s);

    // Question before the constant files replace existing ones; set by the
    // host, default: ask through the view.
    std::function<bool(const std::vector<std::string>& existing)> confirmReplace;

    void setCurrentPlane(int p);
    int procedureCode() const;

private:
    mutable std::recursive_mutex engineMutex_;
    mutable std::mutex pointsMutex_;
    Fluxa_lib::Punto pu_;
    std::array<Fluxa_lib::Punto, 3> foundPoints_{};
    std::array<bool, 3> flagFoundPoints_{false, false, false};
    void setFoundPoint(int i, const Fluxa_lib::Punto& p);
    void clearFoundPoints();
};

// Runs `search` again as long as it raises the repeat code.
template <class F> auto loopFun(F&& search) -> decltype(search()) {
    for (;;) {
        try {
            return search();
        } catch (const CalibTaskError& e) {
            if (e.code() != TYPE_ERR_REPEAT) throw;
        }
    }
}
