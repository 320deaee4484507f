/*
 * Binds one driver operation into a closure and runs it, turning whatever it throws into an error
 * text and a flag. setTask must come before run, because run calls mainFun without testing it.
 */
#include "calibration/CalibWorker.h"

#include "core/PrintQZ.h"

// The last owner may let go on the pool thread, so the deleter posts the deletion to the object's
// own thread instead of deleting in place.
CalibWorker::CalibWorker()
    : workerSignals(new SignalsCalibWorker, [](SignalsCalibWorker* s) { s->deleteLater(); }) {}

void CalibWorker::setTask(Calib* c, CalibTasks task) {
    calib = c;
    c->workerSignals = workerSignals;
    switch (task) {
    case CalibTasks::findAllPlanes: mainFun = [c] { c->taskFindAllPlanes(); }; break;
    case CalibTasks::findCurrentPlane: mainFun = [c] { c->taskFindCurrentPlane(); }; break;
    case CalibTasks::calibrate: mainFun = [c] { c->taskCalibrate(); }; break;
    case CalibTasks::findPlanesFromOrigin: mainFun = [c] { c->taskFindAllPlanesFromOrigin(); }; break;
    case CalibTasks::savePoints: mainFun = [c] { c->taskSavePoints(); }; break;
    case CalibTasks::stop: mainFun = [] {}; break;
    }
}

void CalibWorker::run() {
    bool flagErr = false;
    auto report = [&](const std::string& text) {
        emit workerSignals->textFromCalib(QStringLiteral("Calibration error:\n") + QString::fromStdString(text));
        priCal.Error.red(QString::fromStdString(text));
        flagErr = true;
    };
    try {
        mainFun();
    } catch (const CalibTaskError& e) {
        // A stop requested by the user is no error: nothing is reported and finished carries
        // false.
        if (e.code() != TYPE_ERR_STOP) report(e.text());
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown error");
    }
    // Lowered before finished is emitted, so a slot reading the counter no longer counts this
    // worker.
    if (liveWorkers) liveWorkers->fetch_sub(1);
    emit workerSignals->finished(flagErr);
}
