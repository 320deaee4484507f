#pragma once
// Helpers shared by the engine tests: synthetic pairs into the engine and error statistics.

#include "engine/Fluxa_lib.h"
#include "tools/synthpiv/SynthPiv.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace enginetest {

inline Fluxa_lib::ImageF toImage(const synthpiv::Image& img) {
    Fluxa_lib::ImageF out(img.height, img.width);
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c) out(r, c) = img.at(r, c);
    return out;
}

inline void setPair(Fluxa_lib::PIV& piv, const synthpiv::Params& p, const synthpiv::Field& f) {
    const synthpiv::Pair pair = synthpiv::generate(p, f);
    piv.SetImg(toImage(pair.a), toImage(pair.b));
}

// Square windows and spacings, one entry per row; windowing vectors of the same length.
inline void setRows(Fluxa_lib::PIV& piv, const std::vector<int>& sizes, const std::vector<int>& spacings,
                    int winA = 0, int winB = 0, int semi = 0, int dcLast = 0) {
    const Fluxa_lib::IntVector s(sizes.begin(), sizes.end()), d(spacings.begin(), spacings.end());
    piv.SetVect(s, d, s, d);
    const size_t n = sizes.size();
    Fluxa_lib::IntVector dc(n, 0);
    dc.back() = dcLast;
    piv.SetWindowingVect(Fluxa_lib::IntVector(n, -4), Fluxa_lib::IntVector(n, winB), Fluxa_lib::IntVector(n, winA),
                         Fluxa_lib::IntVector(n, semi), dc);
}

// The accuracy fixtures: size x size 16-bit images of 2.5-pixel particles, 0.05 per pixel.
inline synthpiv::Params accuracyImages(std::uint64_t seed, int size = 256) {
    synthpiv::Params p;
    p.width = p.height = size;
    p.diameter = 2.5;
    p.density = 0.05;
    p.bits = 16;
    p.seed = seed;
    return p;
}

// Their process: windows 64 then 32, top hats, B-spline images, direct correlation at the
// end, two final iterations.
inline void accurateSetup(Fluxa_lib::PIV& piv, int intIniz = 57, int intVel = 53) {
    setRows(piv, {64, 32}, {32, 16}, 0, 0, 0, 1);
    piv.Inp.IntIniz = piv.Inp.IntFin = intIniz;
    piv.Inp.IntVel = intVel;
    piv.Inp.NIterazioni = 2;
}

// A process type as the engine set-up gives it: correlation and predictor window code,
// velocity half-width, image and velocity interpolation, final and adaptive iterations.
struct ProcessType {
    int win = 0, semi = 0, intIniz = 53, intVel = 52, nFinal = 2, adaptive = 0;
};

// Its rows on square windows `sizes` at `spacings`: direct correlation in the last row, as
// the Process tab sets it; in the adaptive process the last regular row at half-width 1
// (LarMin) and one more row at 16 (LarMax); the Process record's ErroreMed.
inline void setProcessType(Fluxa_lib::PIV& piv, const ProcessType& t, const std::vector<int>& sizes,
                           const std::vector<int>& spacings) {
    using Fluxa_lib::IntVector;
    const size_t rows = sizes.size() + (t.adaptive ? 1 : 0);
    const IntVector s(sizes.begin(), sizes.end()), d(spacings.begin(), spacings.end());
    piv.SetVect(s, d, s, d);
    IntVector semi(rows, t.semi), dc(rows, 0);
    dc[sizes.size() - 1] = 1;
    if (t.adaptive) {
        semi[sizes.size() - 1] = 1;
        semi.back() = 16;
        dc.back() = 1;
    }
    piv.SetWindowingVect(IntVector(rows, -4), IntVector(rows, t.win), IntVector(rows, t.win), semi, dc);
    piv.Inp.IntIniz = piv.Inp.IntFin = t.intIniz;
    piv.Inp.IntVel = t.intVel;
    piv.Inp.NIterazioni = t.nFinal + t.adaptive;
    piv.Inp.flagAdaptive = t.adaptive;
    piv.Inp.LarMin = 1;
    piv.Inp.LarMax = 16;
    piv.Inp.ErroreMed = 0.5; // the Process record's default (the engine's own is 0.1)
}

struct ErrorStats {
    double meanU = 0, meanV = 0, stdU = 0, stdV = 0, rms = 0;
    int n = 0;
};

// Errors of the vectors whose window centre lies at least `margin` pixels inside the image.
inline ErrorStats errors(const Fluxa_lib::PIV& piv, const synthpiv::Field& f, int width, int height, double margin) {
    ErrorStats s;
    std::vector<double> eu, ev;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            const double x = piv.x(i, j), y = piv.y(i, j);
            if (x < margin || y < margin || x > width - margin || y > height - margin) continue;
            const synthpiv::Displacement d = f.at(x, y);
            eu.push_back(piv.u(i, j) - d.u);
            ev.push_back(piv.v(i, j) - d.v);
        }
    s.n = static_cast<int>(eu.size());
    if (!s.n) return s;
    for (size_t k = 0; k < eu.size(); ++k) {
        s.meanU += eu[k] / s.n;
        s.meanV += ev[k] / s.n;
        s.rms += (eu[k] * eu[k] + ev[k] * ev[k]) / s.n;
    }
    for (size_t k = 0; k < eu.size(); ++k) {
        s.stdU += (eu[k] - s.meanU) * (eu[k] - s.meanU) / s.n;
        s.stdV += (ev[k] - s.meanV) * (ev[k] - s.meanV) / s.n;
    }
    s.stdU = std::sqrt(s.stdU);
    s.stdV = std::sqrt(s.stdV);
    s.rms = std::sqrt(s.rms);
    return s;
}

} // namespace enginetest
