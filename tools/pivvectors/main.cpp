// Vectors of two builds of the engine side by side.
//
//   pivvectors dump FILE [--pairs N] [--size S] [--scale K] [--correction C] [--threads T]
//       runs the engine on the accuracy and modulation-transfer fixtures of the engine
//       tests, on N vortex pairs of S x S and on a 1280 x 1024 pair seeded only in a
//       160-px stripe at the left edge (standard process type, as a run sets it up), and
//       writes every iteration's field into FILE; --scale multiplies every image by K
//       first (the field does not change, its rounding does: K = 1.000001 shows how far
//       rounding alone moves the vectors of one build); --correction sets every case's
//       replacement of outliers (FlagCorrezioneVel 0, 1, 2) and --threads its engine
//       threads;
//   pivvectors compare OLD NEW [--tol T]
//       the share of the final vectors of NEW within T pixels of OLD (u and v), and,
//       for every vector beyond it, whether a validation flip explains it: a vector
//       within reach (the largest window plus two spacings) measured in one build and
//       replaced in the other at some iteration.
//
// Build the same source in two trees, dump with each, compare the files.

#include "tests/engine/EngineTestUtil.h"
#include "tools/pivvectors/PresetPiv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Fluxa_lib;

namespace {

constexpr const char* kUsage =
    "Usage: pivvectors dump FILE [--pairs N] [--size S] [--scale K] [--correction C] [--threads T]\n"
    "       pivvectors compare OLD NEW [--tol T]\n"
    "  dump     run the engine's accuracy and MTF fixtures, N (4) vortex pairs of S x S (1024) and a\n"
    "           1280 x 1024 pair seeded only in a 160-px stripe with the standard process type;\n"
    "           write every iteration's field into FILE; --scale K multiplies every image by K (1):\n"
    "           rounding alone, for comparison; --correction C replaces outliers with C (0 average,\n"
    "           1 weighted, 2 iterative; each case's own); --threads T engine threads (each case's own)\n"
    "  compare  share of NEW's final vectors within T (1e-4) px of OLD's; every other\n"
    "           difference is traced to a validation flip within reach, or listed\n";

// One iteration's field.
struct Snapshot {
    int rows = 0, cols = 0;
    std::vector<double> x, y, u, v;
    std::vector<int> info;
};

struct CaseResult {
    std::string name;
    double reach = 0; // pixels: how far a replaced vector can move others
    std::vector<Snapshot> iterations;
};

Snapshot snapshot(const PIV_Output& o) {
    Snapshot s;
    s.rows = static_cast<int>(o.u.rows());
    s.cols = static_cast<int>(o.u.cols());
    auto copy = [](const Field2D& f) { return std::vector<double>(f.data(), f.data() + f.size()); };
    s.x = copy(o.x);
    s.y = copy(o.y);
    s.u = copy(o.u);
    s.v = copy(o.v);
    s.info.assign(o.Info.data(), o.Info.data() + o.Info.size());
    return s;
}

int correction = -1; // FlagCorrezioneVel of every case; each case's own when negative
int threads = 0;     // engine threads of every case; each case's own when 0

// Runs the engine; the callback sees the previous iteration's field when an iteration starts.
CaseResult run(const std::string& name, PIV& piv) {
    CaseResult r;
    r.name = name;
    int largest = 0, spacing = 0;
    const auto vect = piv.GetVect();
    for (size_t k = 0; k < vect[0].size(); ++k) {
        largest = std::max({largest, vect[0][k], vect[2][k]});
        spacing = std::max({spacing, vect[1][k], vect[3][k]});
    }
    r.reach = largest + 2.0 * spacing;
    int seen = 0;
    const FunOutHandle fun([&](int it, int, const PIV_Output* o) {
        if (it > seen && o) {
            r.iterations.push_back(snapshot(*o));
            seen = it;
        }
        return 0;
    });
    if (correction >= 0) piv.Inp.FlagCorrezioneVel = correction;
    if (threads > 0) piv.Inp.FlagNumThreads = threads;
    if (piv.PIV_Run(fun) != 0) throw std::runtime_error("stopped: " + name);
    r.iterations.push_back(snapshot(piv));
    return r;
}

// ---------------------------------------------------------------- cases

double imageScale = 1.0; // every image is multiplied by it

void setImages(PIV& piv, ImageF a, ImageF b) {
    if (imageScale != 1.0) {
        a *= static_cast<float>(imageScale);
        b *= static_cast<float>(imageScale);
    }
    piv.SetImg(std::move(a), std::move(b));
}

void setPair(PIV& piv, const synthpiv::Params& p, const synthpiv::Field& f) {
    const synthpiv::Pair pair = synthpiv::generate(p, f);
    setImages(piv, enginetest::toImage(pair.a), enginetest::toImage(pair.b));
}

using enginetest::accurateSetup;
using enginetest::accuracyImages;
using enginetest::ProcessType;

// A process type on windows 64, 32 at spacings 16, 8 over a sinusoid (the modulation-transfer fixtures).
CaseResult mtfCase(const std::string& name, const ProcessType& t, double wavelength, double amplitude) {
    PIV piv;
    enginetest::setProcessType(piv, t, {64, 32}, {16, 8});
    synthpiv::Params sp = accuracyImages(21);
    sp.density = 0.08;
    sp.diameter = 3;
    setPair(piv, sp, synthpiv::Field::sinusoid(amplitude, wavelength));
    return run(name, piv);
}

void allCases(int pairs, int size, const std::function<void(const CaseResult&)>& out) {
    auto fixture = [&](const std::string& name, const std::function<void(PIV&)>& setUp, const synthpiv::Params& p,
                       const synthpiv::Field& f) {
        PIV piv;
        setUp(piv);
        setPair(piv, p, f);
        out(run(name, piv));
    };
    // accuracy: uniform shifts at every tenth of a pixel, shear, vortex
    for (int k = 0; k <= 9; ++k)
        fixture("accuracy uniform " + std::to_string(k), [](PIV& p) { accurateSetup(p); }, accuracyImages(11 + k),
                synthpiv::Field::uniform(3 + k / 10.0, -1 - k / 10.0));
    fixture("accuracy shear", [](PIV& p) { accurateSetup(p); }, accuracyImages(5), synthpiv::Field::shearFlow(0.03, 128));
    fixture("accuracy vortex", [](PIV& p) { accurateSetup(p); }, accuracyImages(6),
            synthpiv::Field::vortex(2000, 80, 128, 128));
    // every image and velocity interpolation on 128 x 128 at five fractions
    const int imageCodes[] = {0, 1, 3, 4, 5, 2, 7, 6, 10, 23, 24, 27, 30, 40, 41, 42, 45, 50, 52, 53, 55, 57, 70};
    const int velocityCodes[] = {1, 2, 3, 4, 5, 52, 53, 57, 70};
    for (int k = 0; k < 5; ++k) {
        const double f = k / 10.0;
        const synthpiv::Field field = synthpiv::Field::uniform(3 + f, -1 - (f + 0.5));
        for (int code : imageCodes)
            fixture("accuracy IntIniz " + std::to_string(code) + " fraction " + std::to_string(k),
                    [code](PIV& p) { accurateSetup(p, code, 53); }, accuracyImages(300 + k, 128), field);
        for (int code : velocityCodes)
            fixture("accuracy IntVel " + std::to_string(code) + " fraction " + std::to_string(k),
                    [code](PIV& p) { accurateSetup(p, 57, code); }, accuracyImages(300 + k, 128), field);
    }
    // modulation transfer: the process types, the fast type, every predictor; smooth large fields
    const std::pair<const char*, ProcessType> types[] = {{"standard", {0, 0, 53, 52, 2, 0}},
                                                     {"advanced", {2, 0, 57, 53, 2, 0}},
                                                     {"high resolution", {2, 3, 57, 53, 10, 0}},
                                                     {"adaptative", {2, 3, 57, 53, 20, 2}},
                                                     {"fast", {0, 0, 1, 1, 1, 0}}};
    for (const auto& [name, t] : types)
        for (double lam : {64.0, 128.0}) out(mtfCase(std::string("mtf ") + name + " " + std::to_string(int(lam)), t, lam, 0.3));
    for (int code : velocityCodes)
        for (double lam : {64.0, 128.0})
            out(mtfCase("mtf IntVel " + std::to_string(code) + " " + std::to_string(int(lam)), {2, 3, 57, code, 2, 0},
                        lam, 0.3));
    for (double lam : {64.0, 96.0}) {
        out(mtfCase("mtf validation standard " + std::to_string(int(lam)), types[0].second, lam, 2.0));
        out(mtfCase("mtf validation high resolution " + std::to_string(int(lam)), types[2].second, lam, 2.0));
    }
    // the standard process type as a run sets it up, on recordings of S x S
    for (int k = 0; k < pairs; ++k) {
        auto piv = presetpiv::presetEngine(3, size, 1);
        auto [a, b] = presetpiv::vortexPair(size, k);
        setImages(*piv, std::move(a), std::move(b));
        out(run("standard " + std::to_string(size) + " pair " + std::to_string(k), *piv));
    }
    // an unseeded region: most vectors replaced, far from any measured one
    auto piv = presetpiv::presetEngine(3, 1280, 1024, 1);
    auto [a, b] = presetpiv::stripePair(1280, 1024, 160);
    setImages(*piv, std::move(a), std::move(b));
    out(run("stripe 1280x1024", *piv));
}

// ---------------------------------------------------------------- file

template <class T> void put(std::ostream& s, const std::vector<T>& v) {
    s.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
}
template <class T> void get(std::istream& s, std::vector<T>& v, size_t n) {
    v.resize(n);
    s.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(T)));
}
template <class T> void putValue(std::ostream& s, T v) { s.write(reinterpret_cast<const char*>(&v), sizeof v); }
template <class T> T getValue(std::istream& s) {
    T v{};
    s.read(reinterpret_cast<char*>(&v), sizeof v);
    return v;
}

const char kMagic[8] = {'P', 'I', 'V', 'V', 'E', 'C', '1', '\n'};

void write(std::ostream& s, const CaseResult& c) {
    putValue<std::uint32_t>(s, static_cast<std::uint32_t>(c.name.size()));
    s.write(c.name.data(), static_cast<std::streamsize>(c.name.size()));
    putValue(s, c.reach);
    putValue<std::uint32_t>(s, static_cast<std::uint32_t>(c.iterations.size()));
    for (const Snapshot& it : c.iterations) {
        putValue<std::int32_t>(s, it.rows);
        putValue<std::int32_t>(s, it.cols);
        for (const auto* a : {&it.x, &it.y, &it.u, &it.v}) put(s, *a);
        put(s, it.info);
    }
}

std::map<std::string, CaseResult> readAll(const std::string& path, std::vector<std::string>& order) {
    std::ifstream s(path, std::ios::binary);
    char magic[8];
    if (!s.read(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) throw std::runtime_error("not a dump: " + path);
    std::map<std::string, CaseResult> cases;
    while (s.peek() != EOF) {
        CaseResult c;
        c.name.resize(getValue<std::uint32_t>(s));
        s.read(c.name.data(), static_cast<std::streamsize>(c.name.size()));
        c.reach = getValue<double>(s);
        c.iterations.resize(getValue<std::uint32_t>(s));
        for (Snapshot& it : c.iterations) {
            it.rows = getValue<std::int32_t>(s);
            it.cols = getValue<std::int32_t>(s);
            const size_t n = static_cast<size_t>(it.rows) * it.cols;
            for (auto* a : {&it.x, &it.y, &it.u, &it.v}) get(s, *a, n);
            get(s, it.info, n);
        }
        if (!s) throw std::runtime_error("truncated dump: " + path);
        order.push_back(c.name);
        cases[c.name] = std::move(c);
    }
    return cases;
}

// ---------------------------------------------------------------- comparison

struct Tally {
    long vectors = 0, within = 0, flips = 0, traced = 0, untraced = 0;
    double maxWithin = 0, maxBeyond = 0;
    void add(const Tally& t) {
        vectors += t.vectors;
        within += t.within;
        flips += t.flips;
        traced += t.traced;
        untraced += t.untraced;
        maxWithin = std::max(maxWithin, t.maxWithin);
        maxBeyond = std::max(maxBeyond, t.maxBeyond);
    }
};

// Positions of the vectors measured in one build and replaced in the other, any iteration.
std::vector<std::pair<double, double>> flipPositions(const CaseResult& a, const CaseResult& b) {
    std::vector<std::pair<double, double>> p;
    for (size_t k = 0; k < std::min(a.iterations.size(), b.iterations.size()); ++k) {
        const Snapshot &sa = a.iterations[k], &sb = b.iterations[k];
        if (sa.rows != sb.rows || sa.cols != sb.cols) continue;
        for (size_t q = 0; q < sa.info.size(); ++q)
            if (sa.info[q] != sb.info[q]) p.emplace_back(sa.x[q], sa.y[q]);
    }
    return p;
}

Tally compareCase(const CaseResult& a, const CaseResult& b, double tol, bool verbose) {
    Tally t;
    const Snapshot &fa = a.iterations.back(), &fb = b.iterations.back();
    if (fa.rows != fb.rows || fa.cols != fb.cols || a.iterations.size() != b.iterations.size())
        throw std::runtime_error("different grids or iteration counts: " + a.name);
    const auto flips = flipPositions(a, b);
    for (size_t q = 0; q < fa.info.size(); ++q) t.flips += fa.info[q] != fb.info[q];
    for (size_t q = 0; q < fa.u.size(); ++q) {
        ++t.vectors;
        const double d = std::max(std::abs(fa.u[q] - fb.u[q]), std::abs(fa.v[q] - fb.v[q]));
        if (d <= tol) {
            ++t.within;
            t.maxWithin = std::max(t.maxWithin, d);
            continue;
        }
        t.maxBeyond = std::max(t.maxBeyond, d);
        const bool near = std::any_of(flips.begin(), flips.end(), [&](const auto& p) {
            return std::hypot(p.first - fa.x[q], p.second - fa.y[q]) <= a.reach;
        });
        (near ? t.traced : t.untraced) += 1;
        if (!near && verbose)
            std::printf("    untraced: %s, vector at (%g, %g) differs by %.3g px\n", a.name.c_str(), fa.x[q], fa.y[q], d);
    }
    return t;
}

void printTally(const char* what, const Tally& t) {
    std::printf("%-26s %8ld vectors, %8ld within (%.4f %%, largest %.2e px), beyond: %ld traced to a validation "
                "flip, %ld not (largest %.3g px); final Info flips %ld\n",
                what, t.vectors, t.within, t.vectors ? 100.0 * t.within / t.vectors : 100.0, t.maxWithin, t.traced,
                t.untraced, t.maxBeyond, t.flips);
}

int compare(const std::string& oldPath, const std::string& newPath, double tol) {
    std::vector<std::string> order, unused;
    const auto a = readAll(oldPath, order);
    const auto b = readAll(newPath, unused);
    std::map<std::string, Tally> groups; // by the first word of the case name
    Tally all;
    for (const std::string& name : order) {
        const auto it = b.find(name);
        if (it == b.end()) {
            std::printf("missing in %s: %s\n", newPath.c_str(), name.c_str());
            return 1;
        }
        const Tally t = compareCase(a.at(name), it->second, tol, true);
        if (t.within != t.vectors) printTally(name.c_str(), t);
        groups[name.substr(0, name.find(' '))].add(t);
        all.add(t);
    }
    std::printf("tolerance %.1e px\n", tol);
    for (const auto& [g, t] : groups) printTally(g.c_str(), t);
    printTally("all", all);
    return all.untraced == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto option = [&](const char* name, double fallback) {
        for (size_t k = 0; k + 1 < args.size(); ++k)
            if (args[k] == name) return std::stod(args[k + 1]);
        return fallback;
    };
    try {
        if (args.size() >= 2 && args[0] == "dump") {
            imageScale = option("--scale", 1.0);
            correction = static_cast<int>(option("--correction", -1));
            threads = static_cast<int>(option("--threads", 0));
            std::ofstream s(args[1], std::ios::binary);
            s.write(kMagic, 8);
            int n = 0;
            allCases(static_cast<int>(option("--pairs", 4)), static_cast<int>(option("--size", 1024)),
                     [&](const CaseResult& c) {
                         write(s, c);
                         ++n;
                     });
            if (!s) throw std::runtime_error("cannot write " + args[1]);
            std::printf("%d cases written to %s\n", n, args[1].c_str());
            return 0;
        }
        if (args.size() >= 3 && args[0] == "compare") return compare(args[1], args[2], option("--tol", 1e-4));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pivvectors: %s\n", e.what());
        return 1;
    }
    std::fputs(kUsage, stdout);
    return args.empty() || args[0] == "--help" || args[0] == "-h" ? 0 : 1;
}
