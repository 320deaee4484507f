#pragma once
// Units of the results a planar PIV step hands out. The engine, the Output
// transforms and the step's sums work in pixels and pixels per pair; a field
// leaving for a result file or the live plot is turned here into mm and m/s
// by the step's Output resolution and time delay. Sums stored by a paused
// run thus keep their meaning whatever the settings of the run that goes on.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

class dataTreePar;

// Factors from pixels to result units.
struct ResultScale {
    double x = 1.0, y = 1.0; // mm per pixel along x and y
    double u = 1.0, v = 1.0; // m/s per pixel per time delay along x and y
    bool identity() const { return x == 1.0 && y == 1.0 && u == 1.0 && v == 1.0; }
};

// The scale of a run record's results: x / xres, y / (xres pixAR),
// U 1000 / (xres dt), V 1000 / (xres pixAR dt) for a planar PIV step; the
// identity for every other step (stereo and disparity fields come in
// calibrated units) and when xres, pixAR or dt is not a positive number.
ResultScale resultScale(const dataTreePar& data);

// A planar PIV step whose resolution or time delay cannot turn pixels into
// mm and m/s: its results stay in pixels and pixels per pair.
bool keepsPixelUnits(const dataTreePar& data);

// The line of the step's log that says so.
QString pixelUnitsNote();

// The field's variables, by stored name, in the run record's result units:
// x, y in mm, U, V in m/s, uu, vv, uv in (m/s)^2; other variables stay.
void toResultUnits(const dataTreePar& data, std::vector<NdArray>& field, const QStringList& names);
