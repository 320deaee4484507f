/*
 * Renders synthetic calibration images to disk and drives a calibration task on them without a
 * user. A test fills a TargetSet with renderTargets, which must come before inputRecord because
 * that function looks for the files on disk. The two record functions describe the same images and
 * procedure to the calibration. ScriptedView then runs a task on a pool thread and answers its
 * signals, taking picks from the renderings kept in the TargetSet, so that set has to stay alive
 * and unchanged through the run.
 */
#pragma once
// Rendered calibration targets on disk, the records of the calibration tool
// that list them, and a scripted stand-in for the target view that answers a
// running task: picks from the rendering's truth, Yes/No from a script.

#include "calibration/CalibSetup.h"
#include "calibration/CalibWorker.h"
#include "core/CALpar.h"
#include "tools/calibtarget/CalibTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <deque>

#include <gtest/gtest.h>

namespace calrun {

// The temporary folder goes with the set, and the images with it. A size other than the default
// must be set before renderTargets, since the records repeat it.
struct TargetSet {
    QTemporaryDir dir;
    std::vector<calibtarget::Rendering> renderings; // camera-major
    QStringList names;                               // as listed in the input record
    std::vector<double> z;
    std::vector<int> cams;                           // empty: no camera pattern
    int size = 384;
    QString path() const { return QDir(dir.path()).absolutePath() + QLatin1Char('/'); }
};

// Planes at the given z seen by cameras tilted by the given angles; white
// dots 0.8 mm wide, 5 mm apart, about 8 and 50 pixels.
inline void renderTargets(TargetSet& t, const std::vector<double>& z, const std::vector<double>& tilts = {15},
                          std::vector<int> cams = {}) {
    t.z = z;
    t.cams = cams;
    const int nCam = static_cast<int>(tilts.size());
    // The camera is the outer loop because truth() relies on that order: with 3 planes, plane 2 of
    // camera 1 is rendering 1 * 3 + 2 = 5.
    for (int c = 0; c < nCam; ++c)
        for (size_t k = 0; k < z.size(); ++k) {
            calibtarget::CameraSetup cs;
            cs.width = cs.height = t.size;
            cs.tiltXDeg = tilts[static_cast<size_t>(c)];
            cs.tiltYDeg = 5;
            calibtarget::Params p;
            p.width = p.height = t.size;
            // Each image gets its own noise seed while a camera has at most 100 planes: plane 2 of
            // camera 1 uses 7 + 2 + 100 = 109.
            p.seed = 7 + k + 100 * static_cast<size_t>(c);
            p.camera = calibtarget::pinholeCamera(cs);
            p.model = calibtarget::pinholeModel(cs);
            p.target.whiteDots = true;
            p.target.iMin = p.target.jMin = -12;
            p.target.iMax = p.target.jMax = 12;
            p.pose.T = Eigen::Vector3d(0, 0, z[k]);
            p.noise = 0.004;
            t.renderings.push_back(calibtarget::render(p));
            const QString name = cams.empty() ? QStringLiteral("tgt_%1.tif").arg(k)
                                              : QStringLiteral("tgt_%1_cam%2.tif").arg(k).arg(cams[static_cast<size_t>(c)]);
            calibtarget::writeTiff(t.renderings.back().image, (t.path() + name).toStdString());
            // One name serves all cameras, so only the first camera adds it; the asterisk holds
            // the place of the camera number.
            if (c == 0)
                t.names << (cams.empty() ? name : QStringLiteral("tgt_%1_cam*.tif").arg(k));
        }
}

inline INPpar_Mivra inputRecord(const TargetSet& t, int procedure = 0) {
    INPpar_Mivra r;
    r["path"] = t.path();
    r["ext"] = QStringLiteral(".tif");
    r["FlagCam"] = !t.cams.empty();
    Value::List cams;
    for (int c : t.cams) cams.push_back(c);
    r["cams"] = Value(cams);
    r["filenames"] = Value(t.names);
    Value::List rows, imList, imEx;
    // Procedure 0 takes a row of z alone, the others a row of six values with z last.
    for (double z : t.z) rows.push_back(procedure == 0 ? Value::listOf({z}) : Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, z}));
    // Without cameras the single id -1 gives one pass; the names then hold no asterisk, so the
    // number never enters a path.
    const std::vector<int> ids = t.cams.empty() ? std::vector<int>{-1} : t.cams;
    for (int id : ids) {
        Value::List l, e;
        for (const QString& n : t.names) {
            QString f = n;
            f.replace(QLatin1Char('*'), QString::number(id));
            l.push_back(t.path() + f);
            e.push_back(QFileInfo::exists(t.path() + f));
        }
        imList.push_back(Value(l));
        imEx.push_back(Value(e));
    }
    r["plapar"] = Value(rows);
    r["imList"] = Value(imList);
    r["imEx"] = Value(imEx);
    r["x"] = 0;
    r["y"] = 0;
    r["w"] = t.size;
    r["h"] = t.size;
    r["W"] = t.size;
    r["H"] = t.size;
    r["path_out"] = t.path();
    r["root_out"] = QStringLiteral("run");
    r["CalibProcType"] = procedure;
    return r;
}

// The procedure must be the one given to inputRecord, as both records carry it.
inline PROpar_Mivra processRecord(int procedure = 0) {
    PROpar_Mivra r;
    r["DotColor"] = 1;
    r["DotTypeSearch"] = 1;
    r["DotDiam"] = 8;
    r["DotDx"] = 5;
    r["DotDy"] = 5;
    r["CalibProcType"] = procedure;
    r["CamMod"] = 3;
    r["CorrMod"] = 0;
    r["PixAR"] = 1;
    r["PixPitch"] = 0.01;
    r["FlagPinhole"] = 1;
    r["FlagPlane"] = procedure > 0 ? 1 : 0;
    return r;
}

// Answers a running task as a user would.
class ScriptedView {
public:
    Calib& calib;
    const TargetSet& targets;
    std::deque<int> answers;      // next answers (default Yes)
    std::deque<Fluxa_lib::Punto> extraPicks; // picks made before the scripted ones
    // Log of what the task asked: "text:...", "ask:...", "pick:plane".
    QStringList log;
    // The count runs on over successive runs of the same view, since run() does not reset picks.
    int stopAtPick = -1; // request a stop instead of this pick (0-based count)
    bool finished = false, error = false;
    int picks = 0;
    double cropX = 0, cropY = 0; // crop origin: picks are in crop pixels

    ScriptedView(Calib& c, const TargetSet& t) : calib(c), targets(t) {}

    // The truth of the reference point the task asks for now.
    Fluxa_lib::Punto truth() const {
        // Planes are numbered through all cameras, and a two-level target has two per image. With
        // 4 planes per camera and two levels, plane 7 is camera 1, image 1, level 1, in rendering
        // 1 * 2 + 1 = 3.
        const int p = calib.plane;
        const int perCam = calib.nPlanesPerCam;
        const int c = p / perCam, p1 = p % perCam;
        const int twoLevels = calib.cal.data.TipoTarget;
        const int image = p1 / (1 + twoLevels), level = p1 % (1 + twoLevels);
        const auto& r = targets.renderings[static_cast<size_t>(c * (perCam / (1 + twoLevels)) + image)];
        static const int ij[3][2] = {{0, 0}, {0, 1}, {1, 0}};
        // flagRicerca must be 1 to 3 here: the origin dot, then its neighbour in j, then the one
        // in i.
        const int k = calib.flagRicerca - 1;
        const calibtarget::Dot* d = r.dot(level, ij[k][0], ij[k][1]);
        return {d->x - cropX, d->y - cropY};
    }

    bool run(CalibTasks task, int timeoutMs = 60000) {
        auto* worker = new CalibWorker;
        worker->setTask(&calib, task);
        SignalsCalibWorker* s = worker->workerSignals.get();
        QEventLoop loop;
        // These connections name no receiver, so each handler runs at once in the emitting thread,
        // and they are made before the start so that no early question is missed.
        QObject::connect(s, &SignalsCalibWorker::textFromCalib, [this](const QString& t) { log << "text:" + t; });
        QObject::connect(s, &SignalsCalibWorker::askFromCalib, [this](const QString& q) {
            log << "ask:" + q;
            int a = 1;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            calib.ans = a;
            // The ready flag is set last, so a task that sees it finds the answer already there.
            calib.flagAnsReady = true;
        });
        QObject::connect(s, &SignalsCalibWorker::flagGetPointFromCalib, [this](int flag) {
            if (!flag) return;
            log << QStringLiteral("pick:%1").arg(calib.plane.load());
            if (picks++ == stopAtPick) {
                calib.flagExitFromView = true;
                return;
            }
            if (!extraPicks.empty()) {
                calib.setPoint(extraPicks.front());
                extraPicks.pop_front();
            } else {
                calib.setPoint(truth());
            }
            calib.flagPointReady = true;
        });
        QObject::connect(s, &SignalsCalibWorker::finished, [this, &loop](bool err) {
            finished = true;
            error = err;
            loop.quit();
        });
        finished = false;
        calib.flagExitFromView = false;
        QThreadPool::globalInstance()->start(worker);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The timeout ends only the event loop. The worker is still waited for, because its
        // handlers use the local loop and this view.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        return finished;
    }
};

} // namespace calrun
