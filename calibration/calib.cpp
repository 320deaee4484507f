/*
 * Runs one interactive calibration as straight-line task methods on a worker thread: they emit
 * signals to show pictures and spots, then poll flags until the view has delivered a point or an
 * answer. Exceptions steer the flow: a CalibTaskError with the repeat code sends loopFun round
 * again, while the stop code unwinds the task. A plane search resets the plane, collects the
 * clicked reference points, lets the engine work out the angles and then locates the spots. The
 * fit builds on the planes found this way, and its report is formatted here too. Picked and found
 * points sit behind a small mutex of their own, apart from the engine lock.
 */
#include "calibration/calib.h"

#include "core/PrintQZ.h"

#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace Fluxa_lib;

const QStringList calibTasksText = {QStringLiteral("Stop"), QStringLiteral("Find all"), QStringLiteral("Find curr."),
                                    QStringLiteral("Calibrate"), QStringLiteral("Save coord.")};
const QStringList calibFunctionsText = {QStringLiteral("Stop"), QStringLiteral("Delete max."),
                                        QStringLiteral("Focus max."), QStringLiteral("Apply to all")};

namespace {

std::string fmt(const char* format, double v) {
    // Longer results are cut to 63 characters; snprintf still writes the terminating zero.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Tells the searches whether a failure is worth offering a retry. An exception_ptr can be examined
// just by rethrowing it. Value errors and task errors with a code other than stop give true, so
// the repeat code raised by findPlane counts as well; a stop or a foreign exception gives false
// and the callers pass it on.
bool isValueError(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const CalValueError&) {
        return true;
    } catch (const CalibTaskError& t) {
        return t.code() != TYPE_ERR_STOP;
    } catch (...) {
        return false;
    }
}

std::string messageOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown error";
    }
}

// Restores the engine's working flag (and more) however a task ends.
struct TaskEnd {
    std::function<void()> f;
    // Runs during stack unwinding too, so f must not throw: an exception leaving a destructor ends
    // the program.
    ~TaskEnd() { f(); }
};

} // namespace

std::string CalibTaskError::text() const { return "('" + std::string(what()) + "', " + std::to_string(code_) + ")"; }

Calib::Calib() {
    // Queued signals carry a Punto from the worker to the GUI thread, which Qt can do only with a
    // registered type.
    qRegisterMetaType<Fluxa_lib::Punto>();
    // taskCalibrate hands this handle to the fit, whose progress arrives in funOutCalib.
    funCalib = getPyFunCalib(*this);
    cal.data.piano = 0;
    cal.flagCalibrated = false;
    // Waits inside ask(), so it must be called without the engine lock. A stop request during the
    // question leaves by exception instead of returning false.
    confirmReplace = [this](const std::vector<std::string>& existing) {
        QString names;
        for (const std::string& f : existing) names += QStringLiteral("\n") + QString::fromStdString(f);
        return ask(QStringLiteral("The following calibration files already exist:%1\n\nDo you want to replace them?")
                       .arg(names)) == 1;
    };
}

Calib::~Calib() = default;

// Both coordinates change under one lock, so a reader never gets the x of one click with the y of
// another.
void Calib::setPoint(const Punto& p) {
    std::lock_guard g(pointsMutex_);
    pu_ = p;
}
Punto Calib::point() const {
    std::lock_guard g(pointsMutex_);
    return pu_;
}
std::array<Punto, 3> Calib::foundPointsCopy() const {
    std::lock_guard g(pointsMutex_);
    return foundPoints_;
}
std::array<bool, 3> Calib::flagFoundPointsCopy() const {
    std::lock_guard g(pointsMutex_);
    return flagFoundPoints_;
}
// Point and flag change together under the lock. The index must be 0 to 2; it is not checked here.
void Calib::setFoundPoint(int i, const Punto& p) {
    std::lock_guard g(pointsMutex_);
    foundPoints_[static_cast<size_t>(i)] = p;
    flagFoundPoints_[static_cast<size_t>(i)] = true;
}
// Clears the flags alone. The coordinates of an earlier search stay in the array, so a point
// counts as current only while its flag is set.
void Calib::clearFoundPoints() {
    std::lock_guard g(pointsMutex_);
    flagFoundPoints_ = {false, false, false};
}

// Keeps the driver's plane, an atomic the GUI reads without the lock, in step with the engine's
// piano. The index is not checked against the number of planes.
void Calib::setCurrentPlane(int p) {
    plane = p;
    auto lock = engineLock();
    cal.data.piano = p;
}

int Calib::procedureCode() const {
    auto lock = engineLock();
    // The procedure is a bit field inside TipoCal: shift it down, then mask off the bits above it.
    return (cal.data.TipoCal >> CalFlags::SHIFT) & CalFlags::MASK;
}

void Calib::text(const QString& s) {
    // Without a signal set the text is dropped, so callers need no check of their own.
    if (workerSignals) emit workerSignals->textFromCalib(s);
}

// ================================================================ handshake

int Calib::ask(const QString& question) {
    // The answer comes back through ans: 1 for Yes, 0 for No, as askFromCalib sends it.
    if (workerSignals) emit workerSignals->askFromCalib(question);
    return waitAnsFromView();
}

int Calib::waitAnsFromView() {
    // The acquire load pairs with the release store in replyFromView: once the flag is seen, the
    // new answer is visible too.
    while (!flagAnsReady.load(std::memory_order_acquire)) {
        // A stop request also ends a wait for an answer.
        checkExitFromView();
        QThread::msleep(SleepTime_Workers_ms);
    }
    // Used up here, otherwise the next question would return at once with this answer.
    flagAnsReady.store(false);
    return ans.load(std::memory_order_acquire);
}

Punto Calib::waitPointFromView() {
    while (!flagPointReady.load(std::memory_order_acquire) && !flagExitFromView.load(std::memory_order_acquire))
        QThread::msleep(SleepTime_Workers_ms);
    // Cleared before the stop check throws, so a click that arrived together with a stop request
    // is not taken as the first point of the next task.
    flagPointReady.store(false);
    checkExitFromView();
    return point();
}

void Calib::checkExitFromView() {
    if (flagExitFromView.load()) {
        // The request is consumed here, so one request raises one exception. The last constructor
        // argument marks it as a request of the view, which findPlaneAutomatic tells apart from a
        // No.
        flagExitFromView = false;
        text(QStringLiteral("stopped by user"));
        throw CalibTaskError("Exit from view ", TYPE_ERR_STOP, nullptr, true);
    }
}

// Called after a successful search: Yes returns normally, No raises the repeat code, which makes
// the enclosing loopFun start the search again.
void Calib::askToRetry(const std::string& name) {
    if (ask(QStringLiteral("Press Yes to continue No to repeat")) == 0)
        throw CalibTaskError("Repeat in " + name, TYPE_ERR_REPEAT);
}

// Never returns. Here Yes means repeat, the reverse of askToRetry, because the question follows a
// failure. The original error travels along as the cause.
void Calib::exceptAskRetry(std::exception_ptr error, const std::string& question, const std::string& name) {
    try {
        std::rethrow_exception(error);
    } catch (const CalibTaskError& e) {
        // A stop is passed on unchanged and without a question; rethrowing the same object keeps
        // its exitRequest mark.
        if (e.code() == TYPE_ERR_STOP) throw;
    } catch (...) {
    }
    if (ask(QString::fromStdString(question)) == 1) throw CalibTaskError("Repeat in " + name, TYPE_ERR_REPEAT, error);
    throw CalibTaskError("Search stopped in " + name, TYPE_ERR_STOP, error);
}

// ================================================================ searches

void Calib::resetFindPlane(int p) {
    // Counts the reference point being picked from 1; findPoint turns it into a marker index.
    flagRicerca = 1;
    setCurrentPlane(p);
    {
        auto lock = engineLock();
        cal.setOriginFound(p, false);
    }
    // Done before the plot signal below, so that a redraw does not show the reference points of
    // the previous plane.
    clearFoundPoints();
    {
        auto lock = engineLock();
        cal.initFindPoint(p);
    }
    if (workerSignals) emit workerSignals->plotImgFromCalib(p, true);
}

// The engine mutex is recursive, so tryFindPlane and changeMask may call this while they hold it.
// Value errors keep their type, and other engine errors become a repeat code with the cause
// attached; isValueError accepts both.
void Calib::findPlane(int p) {
    auto lock = engineLock();
    try {
        cal.findPlane(p);
    } catch (const CalValueError&) {
        throw;
    } catch (const EngineError&) {
        throw CalibTaskError("Plane not found in findPlane", TYPE_ERR_REPEAT, std::current_exception());
    }
    // Reached only on success. Status 0 means found, and tryFindPlane then returns without
    // searching again.
    cal.vect.flagPlane[static_cast<size_t>(p)] = 0;
}

// Variant for drawing that reports by value: 0 when the plane is or has just been found, -1 for an
// index out of range, a missing origin or a failed search.
int Calib::tryFindPlane(int p) {
    auto lock = engineLock();
    if (p < 0 || p >= static_cast<int>(cal.vect.flagPlane.size())) return -1;
    const int s = cal.vect.flagPlane[static_cast<size_t>(p)];
    if (s == 0) return 0;
    // Without an origin a search has nothing to start from, so it is not tried.
    if (s & CalFlags::PLANE_ORIGIN_NOT_FOUND) return -1;
    try {
        findPlane(p);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// The searches pass op by what the user supplied: 0 after three clicks, 1 after the origin alone,
// 2 or 3 after no click.
void Calib::evalAnglesFindPlanes(int op) {
    const int p = plane;
    {
        // Copied before the engine lock is taken, so the two mutexes are not nested. The three
        // stored points are passed whatever their flags say; after a search from the origin just
        // the first is fresh.
        const auto pts = foundPointsCopy();
        auto lock = engineLock();
        cal.evalAngles(p, op, std::vector<Punto>(pts.begin(), pts.end()));
        cal.cleanPlanes();
    }
    findPlane(p);
    if (workerSignals) emit workerSignals->drawCirclesFromCalib(p);
}

// Repeats a single pick until the engine finds a spot near it; the points accepted earlier are
// kept. No after a failure ends the search with the stop code.
Punto Calib::findPoint() {
    return loopFun([this] {
        // Arms the left mouse button in the view; the 0 sent after the wait disarms it.
        if (workerSignals) emit workerSignals->flagGetPointFromCalib(1);
        const Punto picked = waitPointFromView();
        if (workerSignals) emit workerSignals->flagGetPointFromCalib(0);
        QThread::yieldCurrentThread();
        Punto spot;
        try {
            auto lock = engineLock();
            spot = cal.findPoint(picked);
        } catch (const CalValueError&) {
            // The lock was released when the try block unwound, so the GUI can use the engine
            // while the question is open. This call does not return, so spot is set whenever the
            // lines below run.
            exceptAskRetry(std::current_exception(), "Point not found Yes to repeat No to stop", "findPoint");
        }
        // With flagRicerca at 2, the second point, the index is 1 and the marker is the one for
        // the point along x.
        if (workerSignals) emit workerSignals->drawSingleCircleFromCalib(spot, 0, flagRicerca - 1);
        return spot;
    });
}

// Two loops are nested: findPoint repeats one click, this one the whole search from the reset on.
void Calib::findPlaneFrom3Points(int p, int op) {
    loopFun([&] {
        try {
            resetFindPlane(p);
            for (int i = 0; i < 3; ++i) {
                text(QStringLiteral("Select the %1 point").arg(pointDesc[i]));
                flagRicerca = i + 1;
                const Punto spot = findPoint();
                setFoundPoint(i, spot);
                if (workerSignals) emit workerSignals->drawSingleCircleFromCalib(spot, 1, 0);
            }
            evalAnglesFindPlanes(op);
        } catch (...) {
            const auto e = std::current_exception();
            // A stop, from the view or from a No in findPoint, goes straight out without another
            // question.
            if (!isValueError(e)) throw;
            exceptAskRetry(e, "Plane not found Yes to repeat No to stop", "findPlane");
        }
        // Stands outside the try block on purpose: its repeat code must reach loopFun directly,
        // not be caught above and reported as a plane that was not found.
        askToRetry("findPlane");
        return 0;
    });
}

// Same flow as findPlaneFrom3Points with the origin as the single click; op tells the engine how
// to get the angles without the other two points.
void Calib::findPlaneFromOrigin(int p, int op) {
    loopFun([&] {
        try {
            resetFindPlane(p);
            text(QStringLiteral("Select the %1 point").arg(pointDesc[0]));
            flagRicerca = 1;
            const Punto spot = findPoint();
            setFoundPoint(0, spot);
            if (workerSignals) emit workerSignals->drawSingleCircleFromCalib(spot, 1, 0);
            evalAnglesFindPlanes(op);
        } catch (...) {
            const auto e = std::current_exception();
            if (!isValueError(e)) throw;
            exceptAskRetry(e, "Plane not found Yes to repeat No to stop", "findPlaneFromOrigin");
        }
        askToRetry("findPlaneFromOrigin");
        return 0;
    });
}

// Needs no click. When it fails, Yes leads to the manual search; when it succeeds, No does. The
// manual search uses op 0, whatever op was given here.
void Calib::findPlaneAutomatic(int p, int op) {
    text(QStringLiteral("Automatic selection of the origin"));
    try {
        resetFindPlane(p);
        evalAnglesFindPlanes(op);
    } catch (...) {
        const auto e = std::current_exception();
        if (!isValueError(e)) throw;
        text(QString::fromStdString(messageOf(e)));
        try {
            exceptAskRetry(e, "Plane not found Yes for manual search No to exit", "findPlaneAutomatic");
        } catch (const CalibTaskError& r) {
            if (r.code() == TYPE_ERR_REPEAT) {
                findPlaneFrom3Points(p, 0);
                return;
            }
            // A stop request ends the task; a No leaves this plane without
            // its spots and the search goes on with the next one.
            if (r.exitRequest()) throw;
            return;
        }
    }
    if (ask(QStringLiteral("Press Yes to continue No for manual search")) == 0) findPlaneFrom3Points(p, 0);
}

// ================================================================ tasks

void Calib::taskFindAllPlanes() {
    cal.flagCalibrated = false;
    cal.flagWorking = 1;
    // While this is set, a window drawn on plane 0 is copied to the other planes by setMaskZone.
    flagFindAllPlanes = true;
    TaskEnd end{[this] {
        flagFindAllPlanes = false;
        cal.flagWorking = 0;
    }};
    const int t = procedureCode();
    int targetType;
    {
        auto lock = engineLock();
        targetType = cal.data.TipoTarget;
    }
    for (int c = 0; c < nCams; ++c) {
        // Planes are numbered camera by camera: with 3 planes per camera, camera 1 owns planes 3
        // to 5 and p0 is 3. The first plane of a camera is always found by three clicks; target
        // type and procedure decide how much the user does for the rest.
        const int p0 = c * nPlanesPerCam;
        findPlaneFrom3Points(p0, 0);
        if (targetType == 1) {
            for (int p = p0 + 1; p < p0 + nPlanesPerCam; ++p) findPlaneAutomatic(p, 3);
        } else if (t == 0) {
            // With a single plane per camera, p0 + 1 would already belong to the next camera.
            if (nPlanesPerCam > 1) findPlaneFromOrigin(p0 + 1, 1);
            for (int p = p0 + 2; p < p0 + nPlanesPerCam; ++p) findPlaneAutomatic(p, 2);
        } else {
            for (int p = p0 + 1; p < p0 + nPlanesPerCam; ++p) findPlaneFrom3Points(p, 0);
        }
    }
}

void Calib::taskFindAllPlanesFromOrigin() {
    cal.flagWorking = 1;
    TaskEnd end{[this] { cal.flagWorking = 0; }};
    // No questions and no retry: the first plane that fails ends the task with its exception.
    for (int p = 0; p < nPlanes; ++p) findPlane(p);
    if (workerSignals) emit workerSignals->drawCirclesFromCalib(plane);
}

void Calib::taskFindCurrentPlane() {
    cal.flagWorking = 1;
    // The view draws error arrows while this is set; they would belong to the fit made before the
    // spots changed.
    cal.flagCalibrated = false;
    TaskEnd end{[this] { cal.flagWorking = 0; }};
    findPlaneFrom3Points(plane, 0);
}

void Calib::taskCalibrate() {
    cal.flagWorking = 1;
    const int t = procedureCode();
    bool fitted = false, notSaved = false;
    {
        // The inner scope covers the saving, so flagWorking stays set until the files are written.
        // It also has to close before the result is shown, because its end sends an empty text
        // that would wipe the report.
        TaskEnd end{[this] {
            text(QString());
            cal.flagWorking = 0;
        }};
        text(QStringLiteral("calibrating "));
        priCal.Process.white(QStringLiteral("calibrating "));
        // Each fit starts its own progress text.
        strOut.clear();
        bool done;
        {
            auto lock = engineLock();
            done = cal.calibrate(funCalib);
        }
        while (cal.flagWorking == 2) QThread::msleep(sleepTimeWorkers_ms);
        if (done) {
            std::vector<std::string> existing;
            {
                // Lists the files that exist on disk and were not written by this run. The lock
                // ends with this block, since the question below may wait for the user.
                auto lock = engineLock();
                cal.checkCalibration();
                for (const std::string& f : cal.constFileNames())
                    if (!writtenConstFiles.count(f) && QFileInfo::exists(QString::fromStdString(f)))
                        existing.push_back(f);
            }
            FlagCalibration = true;
            fitted = true;
            if (existing.empty() || confirmReplace(existing)) {
                auto lock = engineLock();
                cal.saveCfg(0, cfgName);
                cal.saveConst();
                // The second configuration is written for procedure 1 and from 3 upward, not for 0
                // or 2.
                if (t > 0 && t != 2) cal.saveCfg(1, cfgName);
                // From now on these files belong to this run, and the next fit replaces them
                // without a question.
                for (const std::string& f : cal.constFileNames()) writtenConstFiles.insert(f);
            } else {
                // Files kept as they were: the fit is not the saved calibration,
                // so Save must neither append nor build on it.
                FlagCalibration = false;
                notSaved = true;
            }
        }
    }
    // A fit stopped by the user changed nothing: no result to show.
    if (!fitted) return;
    const std::string err = prettyPrintErrCalib();
    priCal.Process.white(QString::fromStdString(err));
    QString result = QString::fromStdString(err + "\n" + prettyPrintCalib());
    if (notSaved) {
        priCal.Process.white(kCalibrationNotSaved);
        result = kCalibrationNotSaved + QStringLiteral("\n\n") + result;
    }
    text(result);
    setCurrentPlane(0);
    if (workerSignals) {
        emit workerSignals->plotImgFromCalib(0, false);
        emit workerSignals->drawCirclesFromCalib(0);
    }
}

void Calib::taskSavePoints() {
    cal.flagWorking = 1;
    // Declared before the lock and therefore destroyed after it: the text signal goes out with the
    // engine already released.
    TaskEnd end{[this] {
        text(QString());
        cal.flagWorking = 0;
    }};
    auto lock = engineLock();
    cal.savePoints();
}

// Progress callback of the fit. Flag 0 shows the block collected so far and begins a new one, flag
// 1 appends: after (0, a), (1, b), (0, c) the view has received ab, and c waits in strOut. A stop
// request returns -1 and stays set, as it is only read here.
int Calib::funOutCalib(int flag, const std::string& s) {
    if (flagExitFromView.load()) return -1;
    if (flag == 0) {
        text(QString::fromStdString(strOut));
        strOut = s;
    } else if (flag == 1) {
        strOut += s;
    }
    return 0;
}

// ================================================================ texts

std::string Calib::prettyPrintErrCalib() const {
    // Held while formatting, so the figures belong to one state of the engine.
    auto lock = engineLock();
    const CalData& d = cal.data;
    return "#Points = " + std::to_string(d.Npti) + "\n" + "ErrRms=" + fmt("%.3f", d.Errrms) + " ErrMax=" +
           fmt("%.3f", d.ErrMax) + " \n" + "Img (" + fmt("%.2f", d.XMax) + ", " + fmt("%.2f", d.YMax) + ") Space(" +
           fmt("%.2f", d.xMax) + ", " + fmt("%.2f", d.yMax) + ", " + fmt("%.2f", d.zMax) + ")";
}

std::string Calib::prettyPrintCalib() const {
    auto lock = engineLock();
    const CalData& d = cal.data;
    const auto& cost = cal.vect.cost;
    const int fc = d.FlagCal;
    const int t = (d.TipoCal >> CalFlags::SHIFT) & CalFlags::MASK;
    std::string s;
    // Reads a constant by index and gives 0 for one the vector does not hold, so a short vector
    // still prints.
    auto c = [&](const std::vector<double>& k, size_t i) { return i < k.size() ? k[i] : 0.0; };
    // For these values the report is just the constants of camera 0 from index 4 on, without
    // headings.
    if (fc >= 1 && fc <= 3) {
        if (!cost.empty())
            for (int i = 4; i < d.NumCostCalib; ++i) s += fmt("%+.4g", c(cost[0], static_cast<size_t>(i))) + "  ";
        return s;
    }
    const std::string nl = "\r\n";
    if (t > 0 || (fc >= 10 && fc <= 43 && (d.TipoCal & CalFlags::Flag_PIANI))) {
        s += "Planes ******************" + nl;
        for (int i = 0; i < d.Numpiani_PerCam && i < static_cast<int>(cal.vect.costPlanes.size()); ++i) {
            const auto& a = cal.vect.costPlanes[static_cast<size_t>(i)];
            s += "Plane " + std::to_string(i) + ": Ang(°)=[" + fmt("%+.2f", a[0]) + "," + fmt("%+.2f", a[1]) + "," +
                 fmt("%+.2f", a[2]) + "] T=[" + fmt("%+.2f", a[3]) + "," + fmt("%+.2f", a[4]) + "," +
                 fmt("%+.2f", a[5]) + "]" + nl;
        }
    }
    if (fc >= 30 && !cost.empty()) {
        const auto& c0 = cost[0];
        s += "Cylinder ****************" + nl;
        s += "Distortion s1=" + fmt("%.2e", c(c0, 24)) + " s2=" + fmt("%.2e", c(c0, 25)) + nl;
        s += "T(Cyl)=[" + fmt("%+.2f", c(c0, 17)) + "," + fmt("%+.2f", c(c0, 18)) + "] Ang(°)=[" +
             fmt("%+.2f", c(c0, 19)) + "," + fmt("%+.2f", c(c0, 20)) + "]" + nl;
        // The second radius is a sum: constants 21 and 22 of 10 and 2 print as [+10.00,+12.00].
        s += "r(Cyl)=[" + fmt("%+.2f", c(c0, 21)) + "," + fmt("%+.2f", c(c0, 21) + c(c0, 22)) + "] rho=" +
             fmt("%+.2f", c(c0, 23)) + "  " + nl;
    }
    s += "Cameras  ***************" + nl;
    // Camera angles are kept in radians and converted for printing; the plane angles above are
    // printed as stored.
    const double g = 180.0 / std::numbers::pi;
    for (int ci = 0; ci < d.NCam && ci < static_cast<int>(cost.size()); ++ci) {
        const auto& k = cost[static_cast<size_t>(ci)];
        if (c(k, 1) < 0)
            s += nl + " " + nl + " *******  The coordinate system is not right-handed ******* " + nl + " " + nl;
        s += "** c=" + std::to_string(ci) + " Ang(°)=[" + fmt("%+.2f", c(k, 2) * g) + "," + fmt("%+.2f", c(k, 3) * g) +
             "," + fmt("%+.2f", c(k, 4) * g) + "] T=[" + fmt("%+.2f", c(k, 5)) + "," + fmt("%+.2f", c(k, 6)) + "," +
             fmt("%+.2f", c(k, 7)) + "] " + nl;
        s += "   f=" + fmt("%+.2f", c(k, 8)) + " T(Img) [" + fmt("%+6.4g", c(k, 9)) + "," + fmt("%+6.4g", c(k, 10)) +
             "] b=[" + fmt("%.2e", c(k, 11)) + "," + fmt("%.2e", c(k, 12)) + "]  " + nl;
        s += "   k=[" + fmt("%.2e", c(k, 13)) + "," + fmt("%.2e", c(k, 14)) + "]  p=[" + fmt("%.2e", c(k, 15)) + "," +
             fmt("%.2e", c(k, 16)) + "]" + nl;
        // From 30 on, indexes 17 to 25 hold the cylinder values printed above, so the pixel
        // constants move from 17 and 18 to 26 and 27.
        const double r = fc >= 30 ? c(k, 26) : c(k, 17);
        const double dd = fc >= 30 ? c(k, 27) : c(k, 18);
        s += "   Pixel Ratio=" + fmt("%+.4g", r) + " xdim pixel=" + fmt("%+.4g", dd) + "  " + nl;
    }
    return s;
}

// ================================================================ GUI side

void Calib::changeMask(int p) {
    setCurrentPlane(p);
    auto lock = engineLock();
    // Marks the plane as not found. With a known origin findPlane searches at once and clears the
    // status; otherwise the plane is only prepared for a new pick.
    cal.vect.flagPlane[static_cast<size_t>(p)] |= CalFlags::PLANE_NOT_INIT_TROVA_PUNTO | CalFlags::PLANE_NOT_FOUND;
    if (cal.originFound(p))
        findPlane(p);
    else
        cal.initFindPoint(p);
    cal.removeBulk();
    // A copy for the GUI thread, which draws from it without the engine lock.
    ccMask = cal.getMask();
}

// Returns limit, maximum and minimum, in the order setLMinMax unpacks them. Without a picture the
// result is (65535, 65535, -65535).
std::tuple<int, int, int> Calib::calcLMinMax(int p, bool maskFlag) const {
    int limit = 65535;
    auto extremes = [&](const auto& a) -> std::tuple<int, int, int> {
        if (a.size() == 0) return {limit, limit, -limit};
        return {limit, static_cast<int>(a.maxCoeff()), static_cast<int>(a.minCoeff())};
    };
    // Indexes outside the range fall on the nearest picture: with 3 images, plane 7 uses image 2
    // and plane -1 uses image 0.
    const auto idx = static_cast<size_t>(std::max(p, 0));
    if (maskFlag && !ccMask.empty()) return extremes(ccMask[std::min(idx, ccMask.size() - 1)]);
    if (!imgs.empty()) return extremes(imgs[std::min(idx, imgs.size() - 1)]);
    return {limit, limit, -limit};
}

void Calib::setLMinMax(int p) { std::tie(LLim, LMax, LMin) = calcLMinMax(p, flagPlotMask); }
