#pragma once
// Helpers of the calibration tests: rendered targets into a calibration object
// and the comparison of its grids with the truth.

#include "engine/Cal.h"
#include "tools/calibtarget/CalibTarget.h"

#include <cmath>
#include <vector>

namespace caltest {

inline Fluxa_lib::ImageU16 toImage(const calibtarget::Image16& im) {
    Fluxa_lib::ImageU16 out(im.height, im.width);
    for (int r = 0; r < im.height; ++r)
        for (int c = 0; c < im.width; ++c) out(r, c) = im.at(r, c);
    return out;
}

// A camera 500 mm from the target, 10 pixels per mm at the centre.
struct View {
    const char* name = "";
    double tiltX = 0, tiltY = 0, roll = 0, k1 = 0;
};

inline calibtarget::Params targetParams(const View& v, bool white, int size = 512, std::uint64_t seed = 1) {
    calibtarget::CameraSetup cam;
    cam.width = cam.height = size;
    cam.tiltXDeg = v.tiltX;
    cam.tiltYDeg = v.tiltY;
    cam.rollDeg = v.roll;
    cam.k1 = v.k1;
    calibtarget::Params p;
    p.width = p.height = size;
    p.seed = seed;
    p.camera = calibtarget::pinholeCamera(cam);
    p.model = calibtarget::pinholeModel(cam);
    p.target.whiteDots = white;
    return p;
}

// One camera, planes of equal crop, the polynomial model as a placeholder.
struct PlaneSetup {
    int planes = 1;
    int flagPos = 4;
    double dotDiameterPx = 8;
    int targetType = 0;
    double dx = 0, dy = 0, dz = 0;
    double pitch = 5;
    std::vector<double> z;
};

inline void setUpCal(Fluxa_lib::Cal& cal, const PlaneSetup& s, std::vector<Fluxa_lib::ImageU16> images) {
    cal.DefaultValues();
    auto& d = cal.data;
    d.NCam = 1;
    d.Numpiani_PerCam = s.planes;
    d.Numpiani = s.planes;
    d.ImgH = static_cast<int>(images.front().rows());
    d.ImgW = static_cast<int>(images.front().cols());
    d.pasX = d.pasY = s.pitch;
    d.FlagPos = s.flagPos;
    d.raggioInizialeRicerca = static_cast<int>(s.dotDiameterPx * 2.5);
    d.TipoTarget = s.targetType;
    d.dx = s.dx;
    d.dy = s.dy;
    d.dz = s.dz;
    const std::vector<double> par{3, 2, 2, 2};
    cal.allocAndinit(par, 0);
    for (int p = 0; p < s.planes; ++p) cal.vect.z[static_cast<size_t>(p)] = p < static_cast<int>(s.z.size()) ? s.z[p] : 0.0;
    cal.allocAndinit(par, 1);
    cal.allocAndinit(par, 2);
    cal.setImgs(std::move(images));
}

inline Fluxa_lib::Punto truthPoint(const calibtarget::Rendering& r, int level, int i, int j, double ox = 0, double oy = 0) {
    const calibtarget::Dot* d = r.dot(level, i, j);
    return d ? Fluxa_lib::Punto{d->x + ox, d->y + oy} : Fluxa_lib::Punto{-1, -1};
}

struct Outcome {
    int counted = 0; // dots wholly inside the image
    int correct = 0; // found at the right node, within half a pixel
    int wrong = 0;   // found points that sit on no dot of their node
    double rms = 0;  // position error of the correct ones
};

// Plane p of the object against the dots of one level of the rendering.
inline Outcome compare(const Fluxa_lib::Cal& cal, int p, const calibtarget::Rendering& r, int level) {
    using Fluxa_lib::CalFlags::P_FOUND;
    Outcome o;
    double sum = 0;
    for (const calibtarget::Dot& d : r.dots) {
        if (d.level != level || !d.inside) continue;
        ++o.counted;
        const int k = cal.indFromCoord(d.i, d.j, p);
        if (k < 0 || cal.vect.flag[p][k] != P_FOUND) continue;
        const double e2 = std::pow(cal.vect.X[p][k] - d.x, 2) + std::pow(cal.vect.Y[p][k] - d.y, 2);
        if (e2 > 0.25) continue;
        ++o.correct;
        sum += e2;
    }
    for (size_t k = 0; k < cal.vect.flag[p].size(); ++k) {
        if (cal.vect.flag[p][k] != P_FOUND) continue;
        const auto ij = cal.coordFromInd(static_cast<int>(k), p);
        const calibtarget::Dot* d = r.dot(level, ij[0], ij[1]);
        if (!d || std::hypot(cal.vect.X[p][k] - d->x, cal.vect.Y[p][k] - d->y) > 0.5) ++o.wrong;
    }
    o.rms = o.correct ? std::sqrt(sum / o.correct) : 0;
    return o;
}

// The user's three picks on a plane (a pixel or so off the dots), the angles and the grid.
inline void pickAndFind(Fluxa_lib::Cal& cal, int p, const calibtarget::Rendering& r, int level = 0) {
    cal.data.piano = p;
    cal.initFindPoint(p);
    std::vector<Fluxa_lib::Punto> picks;
    picks.push_back(cal.findPoint(truthPoint(r, level, 0, 0, 1.2, -0.8)));
    picks.push_back(cal.findPoint(truthPoint(r, level, 0, 1, -0.7, 1.1)));
    picks.push_back(cal.findPoint(truthPoint(r, level, 1, 0, 0.9, 0.6)));
    cal.evalAngles(p, 0, picks);
    cal.cleanPlanes();
    cal.findPlane(p);
}

} // namespace caltest
