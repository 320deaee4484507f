#pragma once
// Rigs of the calibration-fit tests and benchmarks: known cameras see target
// planes at known poses; the planes are rendered, found by the calibration
// object as a user would (three picks), and left ready for calibrate().

#include "CalTestUtil.h"

#include "engine/CalFit.h"
#include "engine/CameraModel.h"

#include <numbers>
#include <string>
#include <vector>

namespace caltest {

struct RigCamera {
    int id = 1;
    int model = 12;
    std::vector<double> k; // true constants (render model)
};

struct Rig {
    int width = 1024, height = 1024;
    std::vector<RigCamera> cams;
    std::vector<Fluxa_lib::PlanePose> planes; // true poses [beta, alpha, gamma, x, y, z]
    double dotMm = 1.2, pitchMm = 5, blur = 0.8, noise = 0.004;
    int targetHalf = 40; // dots drawn from -targetHalf to targetHalf
    int targetRows = 0;  // rows drawn from -targetRows to targetRows (0: targetHalf)
    int supersample = 8;
    bool twoLevels = false; // double-plane target: each image gives two planes
    double dx = 2.5, dy = 2.5, dz = 2.5;
};

// What the calibration is asked to do.
struct Job {
    int procedure = 0;
    int model = 12;
    std::vector<double> params{1, 0.01}; // after the model code in allocAndinit's par
    int fPh = 1, fPl = 0, pCyl = 0;
    std::vector<Fluxa_lib::PlanePose> rows;          // plane rows (procedures 1-3)
    std::vector<std::vector<double>> knownCams;      // constants read before (procedures 2, 3)
    std::string outDir = "./", root = "fit";
};

inline calibtarget::Pose poseOf(const Fluxa_lib::PlanePose& p) {
    calibtarget::Pose o;
    o.R = Fluxa_lib::planeRotation(p);
    o.T = Eigen::Vector3d(p[3], p[4], p[5]);
    return o;
}

inline std::vector<calibtarget::Rendering> renderRig(const Rig& rig) {
    std::vector<calibtarget::Rendering> out;
    std::uint64_t seed = 11;
    for (const RigCamera& c : rig.cams)
        for (const auto& pl : rig.planes) {
            calibtarget::Params p;
            p.width = rig.width;
            p.height = rig.height;
            p.seed = seed++;
            p.model = c.model;
            p.camera = c.k;
            p.target.pitchX = p.target.pitchY = rig.pitchMm;
            p.target.dotDiameter = rig.dotMm;
            const int rows = rig.targetRows > 0 ? rig.targetRows : rig.targetHalf;
            p.target.jMin = -rig.targetHalf;
            p.target.jMax = rig.targetHalf;
            p.target.iMin = -rows;
            p.target.iMax = rows;
            p.supersample = rig.supersample;
            p.target.twoLevels = rig.twoLevels;
            p.target.dx = rig.dx;
            p.target.dy = rig.dy;
            p.target.dz = rig.dz;
            p.pose = poseOf(pl);
            p.blur = rig.blur;
            p.noise = rig.noise;
            out.push_back(calibtarget::render(p));
        }
    return out;
}

// Sets the object up as the calibration tool does and finds every plane.
inline void setUpFit(Fluxa_lib::Cal& cal, const Rig& rig, const Job& job,
                     const std::vector<calibtarget::Rendering>& renders) {
    using namespace Fluxa_lib;
    const int levels = rig.twoLevels ? 2 : 1;
    const int nCam = static_cast<int>(rig.cams.size()), npc = levels * static_cast<int>(rig.planes.size());
    cal.DefaultValues();
    auto& d = cal.data;
    d.NCam = nCam;
    d.Numpiani_PerCam = npc;
    d.Numpiani = nCam * npc;
    d.ImgW = rig.width;
    d.ImgH = rig.height;
    d.pasX = d.pasY = rig.pitchMm;
    d.FlagPos = 4;
    // the engine's image scale near the centre: about 10 px/mm for these rigs
    d.raggioInizialeRicerca = static_cast<int>(rig.dotMm * 10 * 2.5);
    d.TipoCal = toTipoCal(job.procedure, job.fPh, job.fPl, 0, job.pCyl, 0);
    d.TipoTarget = levels - 1;
    if (rig.twoLevels) {
        d.dx = rig.dx;
        d.dy = rig.dy;
        d.dz = rig.dz;
    }
    d.percorsoOut = job.outDir;
    d.NomeFileOut = job.root;
    std::vector<double> par{static_cast<double>(job.model)};
    par.insert(par.end(), job.params.begin(), job.params.end());
    cal.allocAndinit(par, 0);
    for (int c = 0; c < nCam; ++c) cal.vect.cam[static_cast<size_t>(c)] = rig.cams[static_cast<size_t>(c)].id;
    for (int c = 0; c < nCam; ++c)
        for (int p1 = 0; p1 < npc; ++p1) {
            const auto p = static_cast<size_t>(p1 + c * npc);
            cal.vect.z[p] = job.procedure == 0 ? rig.planes[static_cast<size_t>(p1 / levels)][5] + (p1 % 2) * d.dz : 0.0;
        }
    if (job.procedure > 0)
        for (int p1 = 0; p1 < npc; ++p1) cal.vect.costPlanes[static_cast<size_t>(p1)] = job.rows[static_cast<size_t>(p1)];
    cal.allocAndinit(par, 1);
    if (!job.knownCams.empty()) {
        cal.vect.cost = job.knownCams;
        cal.data.NumCostCalib = static_cast<int>(job.knownCams[0].size());
    }
    cal.allocAndinit(par, 2);
    std::vector<ImageU16> imgs;
    for (const auto& r : renders)
        for (int l = 0; l < levels; ++l) imgs.push_back(toImage(r.image));
    cal.setImgs(std::move(imgs));
    for (int p = 0; p < d.Numpiani; ++p)
        pickAndFind(cal, p, renders[static_cast<size_t>(p / levels)], rig.twoLevels ? p % 2 : 0);
}

// A pinhole camera 500 mm from the origin looking at it, 10 pixels per mm
// there, turned by yaw about y and pitch about x, radial distortion k1.
inline std::vector<double> viewCamera(double yawDeg, double pitchDeg, double rollDeg, double k1, int size = 1024) {
    calibtarget::CameraSetup cs;
    cs.width = cs.height = size;
    cs.tiltYDeg = yawDeg;
    cs.tiltXDeg = pitchDeg;
    cs.rollDeg = rollDeg;
    cs.k1 = k1;
    return calibtarget::pinholeCamera(cs);
}

} // namespace caltest
