// Engine accuracy figures on synthetic images (a program that prints tables; not a test).
//   bench_accuracy bias [size] [codes...]    uniform-shift bias and random error per image interpolation
//   bench_accuracy predictor [size]          the same per velocity interpolation
//   bench_accuracy mtf [size]                response to a sinusoid per preset and per predictor, and the model
//   bench_accuracy validation [size]         vectors replaced and response on smooth sinusoids with validation on
// Sizes default to 512 (1024 for mtf and validation); every figure averages several seeds.

#include "engine/Fluxa_lib.h"
#include "engine/mtfPIV.h"
#include "tests/engine/EngineTestUtil.h"
#include "tools/synthpiv/SynthPiv.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace Fluxa_lib;

namespace {

using enginetest::setPair;
using enginetest::setRows;

// The bias keeps its sign, so worst cases must be compared by absolute value; random is a standard
// deviation and cannot be negative. Both are in pixels.
struct Stats {
    double bias = 0, random = 0;
};

// Bias at the fraction of a shift (u, v) = (n + f, -m - f): u and v see the same fraction in
// opposite directions, so the bias is the mean of the u error and of minus the v error;
// the random error is the larger standard deviation. Interior vectors only.
Stats uniformErrors(const PIV& piv, double u, double v, int size, double margin) {
    std::vector<double> eu, ev;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            const double x = piv.x(i, j), y = piv.y(i, j);
            // Vectors closer than margin to one of the four borders are left out, so edge effects
            // do not enter the figures.
            if (x < margin || y < margin || x > size - margin || y > size - margin) continue;
            eu.push_back(piv.u(i, j) - u);
            ev.push_back(piv.v(i, j) - v);
        }
    // Population mean and standard deviation (divided by n, not n - 1). An empty list skips both
    // loops and leaves m and s at 0.
    auto meanStd = [](const std::vector<double>& e, double& m, double& s) {
        m = 0;
        for (double x : e) m += x / e.size();
        s = 0;
        for (double x : e) s += (x - m) * (x - m) / e.size();
        s = std::sqrt(s);
    };
    double mu, su, mv, sv;
    meanStd(eu, mu, su);
    meanStd(ev, mv, sv);
    Stats st;
    // Example with f = 0.3, so u = 3.3 and v = -1.3: if both displacements come out 0.02 short in
    // magnitude, mu = -0.02 and mv = +0.02, and the bias is 0.5 * (-0.02 - 0.02) = -0.02. An
    // offset common to u and v cancels here.
    st.bias = 0.5 * (mu - mv);
    st.random = std::max(su, sv);
    return st;
}

// Windows 64 then 32 at half overlap, two final iterations, direct correlation at the end.
void accurateRows(PIV& piv) {
    setRows(piv, {64, 32}, {32, 16}, 0, 0, 0, 1);
    piv.Inp.NIterazioni = 2;
    piv.Inp.FlagNumThreads = 8;
}

// Worst |bias| and random error over the fractions 0 .. 0.9 of a shift of 3 + f and -1 - f pixels.
Stats shiftTable(int intIniz, int intVel, int size, bool print) {
    Stats worst;
    if (print) std::printf("%5d %5d ", intIniz, intVel);
    for (int k = 0; k <= 9; ++k) {
        const double fr = k / 10.0;
        Stats mean;
        const int seeds = 3;
        for (int s = 0; s < seeds; ++s) {
            // A new engine for each run, so nothing carries over from the previous seed or
            // fraction.
            PIV piv;
            accurateRows(piv);
            piv.Inp.IntIniz = piv.Inp.IntFin = intIniz;
            piv.Inp.IntVel = intVel;
            const double u = 3 + fr, v = -1 - fr;
            // The seeds are 100 to 102 for f = 0, 117 to 119 for f = 0.1 and so on up to 253 to
            // 255, so no two fractions share one. They do not depend on the interpolation codes,
            // which are therefore compared on the same images.
            setPair(piv, enginetest::accuracyImages(100 + 17 * k + s, size), synthpiv::Field::uniform(u, v));
            // A stopped run ends the whole program, since the averages divide by the fixed number
            // of seeds.
            if (piv.PIV_Run() != 0) std::exit(1);
            const Stats e = uniformErrors(piv, u, v, size, 24);
            // The bias is averaged with its sign, so scatter between seeds partly cancels; the
            // random error is the mean of the per-seed deviations, not a pooled one.
            mean.bias += e.bias / seeds;
            mean.random += e.random / seeds;
        }
        if (print) std::printf(" %+7.4f/%6.4f", mean.bias, mean.random);
        // The worst bias and the worst random error are tracked separately and may come from
        // different fractions.
        if (std::abs(mean.bias) > std::abs(worst.bias)) worst.bias = mean.bias;
        worst.random = std::max(worst.random, mean.random);
    }
    if (print) std::printf("   worst %+7.4f %6.4f\n", worst.bias, worst.random);
    return worst;
}

// Amplitude of u at the given wavelength (least squares on interior vectors).
double amplitudeOf(const PIV& piv, double wavelength, double margin, int size) {
    std::vector<double> ys, us;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            const double y = piv.y(i, j), x = piv.x(i, j);
            if (y < margin || y > size - margin || x < margin || x > size - margin) continue;
            ys.push_back(y);
            us.push_back(piv.u(i, j));
        }
    // Fits u = a sin(ph) + b cos(ph) + c. The sine and cosine together absorb a phase shift of the
    // response, and the column of ones absorbs a mean offset, so neither distorts the amplitude.
    Eigen::MatrixXd A(ys.size(), 3);
    Eigen::VectorXd b(ys.size());
    for (size_t k = 0; k < ys.size(); ++k) {
        const double ph = 2 * std::numbers::pi * ys[k] / wavelength;
        A(k, 0) = std::sin(ph);
        A(k, 1) = std::cos(ph);
        A(k, 2) = 1;
        b(k) = us[k];
    }
    const Eigen::VectorXd s = A.colPivHouseholderQr().solve(b);
    // The amplitude is free of phase and never negative: coefficients 0.18 and 0.24 give 0.3.
    return std::hypot(s(0), s(1));
}

// The table below fills these fields by position, so their order must match its rows. The last
// entries of sizes and spacings describe the final window row, which is what modelMtf reads.
struct Preset {
    const char* name;
    std::vector<int> sizes, spacings;
    int win, semi, intIniz, intVel, nFinal, adaptive;
};

// The process types as the engine set-up gives them (windows 64, 32 for speed; spacing 8).
const Preset presets[] = {
    {"fast", {64, 32}, {16, 8}, 0, 0, 1, 1, 1, 0},
    {"standard", {64, 32}, {16, 8}, 0, 0, 53, 52, 2, 0},
    {"advanced", {64, 32}, {16, 8}, 2, 0, 57, 53, 2, 0},
    {"high resolution", {64, 32}, {16, 8}, 2, 3, 57, 53, 10, 0},
    {"adaptative", {64, 32}, {16, 8}, 2, 3, 57, 53, 20, 2},
};

void setPreset(PIV& piv, const Preset& p) {
    enginetest::setProcessType(piv, {p.win, p.semi, p.intIniz, p.intVel, p.nFinal, p.adaptive}, p.sizes, p.spacings);
    piv.Inp.FlagNumThreads = 8;
}

// Predicted response at wavelength lam, from the last window row only. For the standard preset at
// lam = 64, Wc / lam = 8 / 64 = 0.125, lam / 4 = 16 and n = 1 + 2 = 3. Neither intIniz nor
// adaptive is passed, so cases that differ only in these get the same model figure.
double modelMtf(const Preset& p, double lam) {
    const int Wa = p.sizes.back(), Wc = p.spacings.back();
    const double n = 1 + p.nFinal;
    return mtfPIV1(Wa, p.win, p.semi, p.win, Wc, p.intVel, Wc / lam, lam / 4, 1, {n}).MTF[0][0];
}

// Fitted amplitude over imposed amplitude, averaged over two seeds: 1 means the sinusoid is fully
// recovered. If replaced is given, it receives the mean fraction of replaced vectors.
double measuredMtf(const Preset& p, double lam, int size, bool validation, double amplitude, double* replaced = nullptr) {
    double sum = 0, rep = 0;
    const int seeds = 2;
    for (int s = 0; s < seeds; ++s) {
        PIV piv;
        setPreset(piv, p);
        // With validation on, both flags stay as setPreset leaves them.
        if (!validation) {
            piv.Inp.FlagValid = 0;
            piv.Inp.FlagSecMax = 0;
        }
        synthpiv::Params sp;
        sp.width = sp.height = size;
        sp.bits = 16;
        // Seeds 40 and 41 serve every case, so presets, and runs with validation on and off, are
        // compared on the same particle seeds.
        sp.seed = 40 + s;
        sp.density = 0.08;
        sp.diameter = 3;
        setPair(piv, sp, synthpiv::Field::sinusoid(amplitude, lam));
        if (piv.PIV_Run() != 0) std::exit(1);
        sum += amplitudeOf(piv, lam, 32, size) / amplitude / seeds;
        // With 950 vectors counted out of 1000 the replaced fraction is 0.05. The cast to double
        // keeps the division from being an integer one.
        rep += (1.0 - double(piv.PD.NVect.back()) / piv.u.size()) / seeds;
    }
    if (replaced) *replaced = rep;
    return sum;
}

// Codes are read from argument index first onwards; with none there, the fallback list is used.
// The bias mode passes 3, so a size must be given before the codes.
std::vector<int> codesFrom(int argc, char** argv, int first, std::vector<int> fallback) {
    if (argc <= first) return fallback;
    std::vector<int> out;
    for (int k = first; k < argc; ++k) out.push_back(std::atoi(argv[k]));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "bias";
    if (what == "bias") {
        const int size = argc > 2 ? std::atoi(argv[2]) : 512;
        const auto codes = codesFrom(argc, argv, 3, {0, 1, 3, 4, 5, 2, 7, 6, 10, 23, 24, 25, 28, 30, 35, 40, 41, 42, 43,
                                                      45, 50, 52, 53, 55, 57, 60, 70});
        std::printf("Uniform shifts 3+f, -1-f on %dx%d, windows 64/32, 2 final iterations, DC; IntVel 53.\n", size, size);
        std::printf("IntIniz IntVel  bias/random at f = 0 ... 0.9\n");
        for (int code : codes) shiftTable(code, 53, size, true);
    } else if (what == "predictor") {
        const int size = argc > 2 ? std::atoi(argv[2]) : 512;
        std::printf("Uniform shifts 3+f, -1-f on %dx%d, IntIniz 57, per IntVel.\n", size, size);
        // The image code stays at 57, so differences between rows come from the velocity
        // interpolation alone.
        for (int code : {1, 2, 3, 4, 5, 52, 53, 55, 57, 60, 70}) shiftTable(57, code, size, true);
    } else if (what == "mtf") {
        const int size = argc > 2 ? std::atoi(argv[2]) : 1024;
        std::printf("Response to u = 0.3 sin(2 pi y / L) on %dx%d (final windows 32, spacing 8), validation on.\n", size,
                    size);
        std::printf("%-18s %6s  %8s %8s %8s\n", "preset", "L", "measured", "model", "diff");
        for (const Preset& p : presets)
            for (double windows : {2.0, 4.0}) {
                // The presets all end with 32-pixel windows, so the wavelengths are 64 and 128
                // pixels.
                const double lam = windows * 32;
                const double m = measuredMtf(p, lam, size, true, 0.3), e = modelMtf(p, lam);
                std::printf("%-18s %6.0f  %8.4f %8.4f %+8.4f\n", p.name, lam, m, e, m - e);
            }
        std::printf("Per predictor (standard windows, IntIniz 57):\n");
        for (int code : {1, 2, 3, 4, 5, 52, 53, 57, 70}) {
            // A copy of the standard preset: only the two interpolation codes change, and the
            // table itself stays untouched for later rows.
            Preset p = presets[1];
            p.intIniz = 57;
            p.intVel = code;
            for (double windows : {2.0, 4.0}) {
                const double lam = windows * 32;
                const double m = measuredMtf(p, lam, size, true, 0.3), e = modelMtf(p, lam);
                std::printf("IntVel %-11d %6.0f  %8.4f %8.4f %+8.4f\n", code, lam, m, e, m - e);
            }
        }
    } else if (what == "mtfcase" && argc >= 6) {
        // one standard-window case: mtfcase IntIniz IntVel nFinal [size]
        Preset p = presets[1];
        p.intIniz = std::atoi(argv[2]);
        p.intVel = std::atoi(argv[3]);
        p.nFinal = std::atoi(argv[4]);
        const int size = argc > 5 ? std::atoi(argv[5]) : 512;
        for (double windows : {2.0, 4.0}) {
            const double lam = windows * 32;
            const double m = measuredMtf(p, lam, size, true, 0.3), e = modelMtf(p, lam);
            std::printf("IntIniz %d IntVel %d final %d  L %4.0f  %8.4f %8.4f %+8.4f\n", p.intIniz, p.intVel, p.nFinal, lam, m,
                        e, m - e);
        }
    } else if (what == "validation") {
        const int size = argc > 2 ? std::atoi(argv[2]) : 1024;
        std::printf("u = 2 sin(2 pi y / L) on %dx%d, final windows 32, spacing 16 or 8: vectors replaced and response.\n",
                    size, size);
        std::printf("%-18s %6s %6s  %9s %8s %8s %8s\n", "preset", "L", "L/dx", "replaced", "on", "off", "model");
        // The standard and the high resolution types; the loop works on copies.
        for (const Preset& base : {presets[1], presets[3]})
            for (int spacing : {16, 8})
                for (double perSpacing : {4.0, 8.0, 12.0}) {
                    Preset p = base;
                    // Only the spacings change: {32, 16} or {16, 8}, with the windows still 64 and
                    // 32. The final overlap is thus 50 % or 75 %.
                    p.spacings = {spacing * 2, spacing};
                    // The wavelength scales with the spacing: 64, 128 and 192 pixels at spacing
                    // 16, but 32, 64 and 96 at spacing 8, where the shortest is no longer than the
                    // final window.
                    const double lam = perSpacing * spacing;
                    double replaced = 0;
                    // The replaced fraction is taken from the run with validation on; the second
                    // run gives only the response.
                    const double on = measuredMtf(p, lam, size, true, 2.0, &replaced);
                    const double off = measuredMtf(p, lam, size, false, 2.0);
                    std::printf("%-18s %6.0f %6.0f  %8.2f%% %8.4f %8.4f %8.4f\n", p.name, lam, perSpacing,
                                100 * replaced, on, off, modelMtf(p, lam));
                }
    } else {
        // The message goes to stderr, so it does not mix with tables redirected to a file.
        std::fprintf(stderr, "usage: bench_accuracy bias|predictor|mtf|validation [size] [codes...]\n");
        return 2;
    }
    return 0;
}
