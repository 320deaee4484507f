// Calibration spot search on a 2-megapixel target image with about 500 dots, one
// thread: the plane's search set up (image statistics, mask), the three picks, the
// grid axes and the grid grown from the origin. The target is rendered once.

#include "engine/Cal.h"
#include "tools/calibtarget/CalibTarget.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace Fluxa_lib;

struct Scene {
    calibtarget::Rendering r;
    ImageU16 image;
    Scene() {
        calibtarget::CameraSetup cam;
        cam.width = 1632;
        cam.height = 1232;
        cam.distance = 700;
        cam.tiltXDeg = 20;
        cam.tiltYDeg = 10;
        cam.rollDeg = 5;
        cam.k1 = -1;
        calibtarget::Params p;
        p.width = cam.width;
        p.height = cam.height;
        p.camera = calibtarget::pinholeCamera(cam);
        p.model = calibtarget::pinholeModel(cam);
        p.target.dotDiameter = 1.6;
        p.target.pitchX = p.target.pitchY = 9;
        r = calibtarget::render(p);
        image.resize(p.height, p.width);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) image(y, x) = r.image.at(y, x);
    }
    Punto dot(int i, int j) const {
        const calibtarget::Dot* d = r.dot(0, i, j);
        return {d->x + 1, d->y - 1};
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

void BM_FindPlane(benchmark::State& state) {
    const Scene& s = scene();
    const int kind = static_cast<int>(state.range(0));
    Cal cal;
    auto& d = cal.data;
    d.Numpiani = d.Numpiani_PerCam = 1;
    d.ImgW = static_cast<int>(s.image.cols());
    d.ImgH = static_cast<int>(s.image.rows());
    d.pasX = d.pasY = 9;
    d.FlagPos = kind;
    d.raggioInizialeRicerca = 28; // dots of 11 pixels
    const std::vector<double> par{3, 2, 2, 2};
    cal.allocAndinit(par, 0);
    cal.allocAndinit(par, 1);
    cal.allocAndinit(par, 2);
    if (kind == 1) {
        const Punto o = s.dot(0, 0);
        cal.setPuTrovaCC({o.x - 14, o.y - 14, 28, 28}, 0);
    }
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cal.setImgs({s.image}); // drops the prepared search
        state.ResumeTiming();
        cal.initFindPoint(0);
        cal.evalAngles(0, 0, {cal.findPoint(s.dot(0, 0)), cal.findPoint(s.dot(0, 1)), cal.findPoint(s.dot(1, 0))});
        cal.cleanPlanes();
        cal.findPlane(0);
        found = static_cast<int>(std::count(cal.vect.flag[0].begin(), cal.vect.flag[0].end(), CalFlags::P_FOUND));
    }
    state.counters["dots"] = found;
}

} // namespace

// 1 cross-correlation with a window, 4 tight top hat, 5 broad top hat, 6 Gaussian,
// 2 interpolation, 3 centroid.
BENCHMARK(BM_FindPlane)->Arg(1)->Arg(4)->Arg(5)->Arg(6)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_MAIN();
