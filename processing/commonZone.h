#pragma once
// The common region of a stereo or disparity step as the engine sees it,
// for the Output tab's check before a run.

#include <QString>

class dataTreePar;

// What the engine says of a common region: the resolution (mm per
// dewarped pixel) or the stage that failed and the failure's text.
struct CommonZoneResult {
    enum Stage { ok, calibration, plane, region };
    Stage stage = ok;
    double RisxRadd = 0;
    QString failure;
};

// Sets up the stereo engine of a filled run record (isDisp: the disparity
// step's engine) with the laser plane of its Output copy (OUT_dict) and
// evaluates the common region. Never throws: a failure names its stage.
CommonZoneResult commonZoneOf(const dataTreePar& data, bool isDisp);
