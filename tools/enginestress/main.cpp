// enginestress: random inputs into the PIV engine and its configuration reader.
//   enginestress run CASES SEED   random images and settings through PIV_Run
//   enginestress cfg CASES SEED   mutated configuration files through readCfgProc
// Every case must end in a result (finite arrays, Info only InfoSi/InfoNo, equal for
// 1 and 3 threads), a stop (-1000) or an EngineError with the three-line header.
// Build it with FLUXA_BUILD_TYPE=Asan to catch memory faults as well.

#include "engine/Fluxa_lib.h"
#include "tools/synthpiv/SynthPiv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Fluxa_lib;

namespace {

// Draws random engine settings and images, or damaged configuration texts, runs the PIV engine on
// them and counts the outcomes that break its contract. One global generator feeds every draw, so
// the order of the pick and chance calls is part of what a seed reproduces; adding or moving one
// changes the cases after it. runCases builds a Setup and an image pair and hands them to runOnce,
// while cfgCases writes a text to disk and lets the engine read it. Both report through fail,
// whose global counter decides the exit status.
std::mt19937_64 rng;
// Both bounds are included, and lo must not exceed hi, which the distribution requires. Callers
// therefore guard computed upper bounds with std::max(1, ...) or test for an empty text first.
int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
// The length N is deduced from the array itself, so a code list can grow or shrink without any
// other edit. It takes real arrays only, not pointers.
template <class T, size_t N> T pickOf(const T (&a)[N]) { return a[pick(0, N - 1)]; }

int failures = 0;
// Records the failure and returns, so one case can report several broken rules and the remaining
// cases still run. The flush keeps the report visible even if a later case crashes the process.
void fail(const std::string& what, const std::string& caseText) {
    ++failures;
    std::printf("FAIL: %s\n  case: %s\n", what.c_str(), caseText.c_str());
    std::fflush(stdout);
}

void checkError(const EngineError& e, const std::string& c) {
    std::istringstream s(e.what());
    std::string l;
    int n = 0;
    while (std::getline(s, l)) ++n;
    // Three header lines plus at least one line of message make four. A what() of only "bad
    // window" counts as one line and fails.
    if (n < 4) fail(std::string("error without header: ") + e.what(), c);
}

// The image pair depends only on the arguments, so two calls that differ just in second return the
// two halves of the same pair. R is the height and C the width. Kind 0 keeps the synthetic
// particles; kinds 1 to 8 then overwrite or distort them.
ImageF makeImage(int kind, int R, int C, std::uint64_t seed, double u, double v, bool second) {
    synthpiv::Params p;
    p.width = C;
    p.height = R;
    p.seed = seed;
    p.bits = 16;
    const synthpiv::Pair pr = synthpiv::generate(p, synthpiv::Field::uniform(u, v));
    const synthpiv::Image& s = second ? pr.b : pr.a;
    ImageF img(R, C);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) img(r, c) = s.at(r, c);
    switch (kind) {
    case 1: img.setZero(); break;
    case 2: img.setConstant(1000); break;
    case 3: img.setConstant(65535); break;
    // Integer division keeps the index inside the smallest image: for R = C = 1 it is pixel (0,
    // 0).
    case 4: img(R / 2, C / 2) = std::numeric_limits<float>::quiet_NaN(); break;
    case 5: img(R / 3, C / 3) = std::numeric_limits<float>::infinity(); break;
    // A pixel of 1000 becomes about 1e33, still finite as a float, but its square is far beyond
    // the float range. This exercises sums of products in the correlation.
    case 6: img *= 1e30f; break;
    // Opposite corners get different non-finite values. In a 1x1 image both writes hit the same
    // pixel and the NaN, written last, remains.
    case 7: img(0, 0) = -std::numeric_limits<float>::infinity(); img(R - 1, C - 1) = std::numeric_limits<float>::quiet_NaN(); break;
    case 8: img = img - 40000.0f; break; // negative intensities
    default: break;
    }
    return img;
}

struct Setup {
    std::vector<IntVector> vect, wind;
    PIV_Input inp;
};

// Draws one set of engine settings for an image of R rows and C columns. Most values are
// plausible, and small chances add extremes, so that many cases get past the input checks and
// others land on their edges.
Setup randomSetup(int R, int C) {
    Setup s;
    const int rows = pick(1, 3);
    IntVector H, W, dy, dx, md, cv, wa, semi, dc;
    const int winCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 22, 23, 101, 150, 200};
    for (int k = 0; k < rows; ++k) {
        // One window in ten is tiny, 1 to 4 pixels. The others reach up to the image height, or in
        // a tenth of those draws up to 4 pixels more, so windows larger than the image occur too.
        const int h = chance(0.1) ? pick(1, 4) : pick(1, std::max(1, R + (chance(0.1) ? 4 : 0)));
        // Half of the windows are square whatever the image's shape: with R = 96 and C = 8 a
        // height of 90 also gives a width of 90, far wider than the image.
        const int w = chance(0.5) ? h : (chance(0.1) ? pick(1, 4) : pick(1, std::max(1, C + (chance(0.1) ? 4 : 0))));
        H.push_back(h);
        W.push_back(w);
        // The step normally stays within the window size; one time in five it may reach three
        // times that, which leaves gaps between windows. For h = 16 the limit is then 48 instead
        // of 16.
        dy.push_back(pick(1, std::max(1, chance(0.2) ? 3 * h : h)));
        dx.push_back(pick(1, std::max(1, chance(0.2) ? 3 * w : w)));
    }
    // The windowing lists usually have as many entries as the window lists, and otherwise a length
    // of their own from 1 to 4, so the engine also meets lists that are shorter or longer.
    const int nw = chance(0.7) ? rows : pick(1, 4);
    for (int k = 0; k < nw; ++k) {
        int m = chance(0.5) ? -pick(1, 8) : pick(1, 40);
        // The smallest int has no positive counterpart, so code that negates a negative entry
        // would overflow on it.
        if (chance(0.02)) m = std::numeric_limits<int>::min();
        md.push_back(m);
        cv.push_back(chance(0.5) ? 0 : pickOf(winCodes));
        wa.push_back(chance(0.5) ? 0 : pickOf(winCodes));
        semi.push_back(chance(0.6) ? 0 : pick(1, 20));
        dc.push_back(pick(0, 1));
    }
    // The order is height, row step, width, column step, which differs from the configuration text
    // below, where Height and Width come before dy and dx.
    s.vect = {H, dy, W, dx};
    s.wind = {md, cv, wa, semi, dc};
    PIV_Input& in = s.inp;
    const int imgCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 41, 44, 50, 52, 53, 55, 57, 60, 70};
    const int velCodes[] = {1, 52, 53, 55, 60, 70};
    in.FlagBordo = pick(0, 1);
    in.NIterazioni = pick(0, 3);
    in.IntIniz = pickOf(imgCodes);
    // The range runs one past the number of iterations, so the value just beyond the last
    // iteration is tried too.
    in.FlagInt = pick(0, in.NIterazioni + 1);
    in.IntFin = pickOf(imgCodes);
    in.IntCorr = pick(3, 5);
    in.IntVel = pickOf(velCodes);
    in.FlagValid = pick(0, 2);
    in.SemiDimValid = pick(1, 4);
    in.SogliaMed = chance(0.1) ? 0.0 : 2.0;
    in.ErroreMed = chance(0.1) ? 0.0 : 0.1;
    in.FlagAttivaValSN = pick(0, 3);
    in.FlagValidNog = pick(0, 1);
    in.SogliaNumVet = chance(0.1) ? -1.0 : (chance(0.1) ? 1e30 : 0.1);
    in.SogliaNoise = chance(0.2) ? 0.0 : (chance(0.1) ? -1e9 : 2.0);
    in.SogliaStd = chance(0.2) ? 0.0 : (chance(0.1) ? -1.0 : 3.0);
    in.FlagSecMax = pick(0, 1);
    in.FlagCorrezioneVel = pick(0, 2);
    // These two values must differ, as runOnce tells the two kinds of vector apart by them.
    in.InfoSi = 1;
    in.InfoNo = 0;
    in.FlagSommaProd = pick(0, 1);
    in.flagAdaptive = pick(0, in.NIterazioni);
    in.LarMin = pick(1, 4);
    // Built from LarMin plus a non-negative amount, so the range is never reversed, though it can
    // be a single value.
    in.LarMax = in.LarMin + pick(0, 20);
    in.MaxC = 0.75;
    // The rare value leaves only 0.0001 between MinC and MaxC, nearly a zero range for anything
    // that divides by their difference.
    in.MinC = chance(0.1) ? 0.7499 : 0.4;
    return s;
}

// Puts the case on one line for the failure report. It is built from the Setup before the run, so
// it shows what was asked for and not what the engine may have made of it in piv.Inp.
std::string describe(const Setup& s, int R, int C, int kind, int threads) {
    std::ostringstream o;
    o << "img " << R << "x" << C << " kind " << kind << " thr " << threads << " vect";
    for (auto& v : s.vect) {
        o << " [";
        for (int x : v) o << x << " ";
        o << "]";
    }
    o << " wind";
    for (auto& v : s.wind) {
        o << " [";
        for (int x : v) o << x << " ";
        o << "]";
    }
    const PIV_Input& i = s.inp;
    o << " bordo " << i.FlagBordo << " nit " << i.NIterazioni << " iniz " << i.IntIniz << " flagint " << i.FlagInt
      << " fin " << i.IntFin << " corr " << i.IntCorr << " vel " << i.IntVel << " valid " << i.FlagValid << " semiV "
      << i.SemiDimValid << " sn " << i.FlagAttivaValSN << " nog " << i.FlagValidNog << " numvet " << i.SogliaNumVet
      << " noise " << i.SogliaNoise << " std " << i.SogliaStd << " secmax " << i.FlagSecMax << " corrvel "
      << i.FlagCorrezioneVel << " somma " << i.FlagSommaProd << " adapt " << i.flagAdaptive << " lar " << i.LarMin
      << ".." << i.LarMax << " minc " << i.MinC;
    return o.str();
}

// 0 ran, 1 stopped, 2 error
int runOnce(PIV& piv, const Setup& s, const ImageF& a, const ImageF& b, int threads, int stopAt,
            const std::string& c) {
    try {
        piv.Inp = s.inp;
        // Set after the whole Inp has been copied, because the copy would overwrite it.
        piv.Inp.FlagNumThreads = threads;
        piv.SetVect(s.vect);
        piv.SetWindowingVect(s.wind);
        piv.SetImg(a, b);
        int calls = 0;
        // The callback counts its calls and asks for a stop at call number stopAt. The count
        // starts at 1, so -1 never matches and the run goes to its end; a run with fewer calls
        // than stopAt also finishes normally.
        const int rc = piv.PIV_Run(FunOutHandle([&](int, int, const PIV_Output*) { return ++calls == stopAt ? 1 : 0; }));
        if (rc == PIV_STOPPED) return 1;
        if (rc != 0) fail("return value " + std::to_string(rc), c);
        // Every output must hold as many values as u, and an empty field is a failure too. A
        // failed check does not leave the function, so the later checks still run and the result
        // is still 0.
        const auto n = piv.u.size();
        if (piv.x.size() != n || piv.y.size() != n || piv.v.size() != n || piv.FCl.size() != n ||
            piv.Info.size() != n || piv.sn.size() != n || n == 0)
            fail("output shapes differ", c);
        for (const Field2D* f : {&piv.x, &piv.y, &piv.u, &piv.v, &piv.FCl, &piv.sn})
            if (!f->allFinite()) fail("non-finite output", c);
        // Compared with the settings held by the engine object, and every element must equal one
        // of the two values.
        if (!((piv.Info == piv.Inp.InfoSi) || (piv.Info == piv.Inp.InfoNo)).all()) fail("Info value", c);
        for (double x : piv.PD.Fc)
            if (!std::isfinite(x)) fail("non-finite PD.Fc", c);
        for (double x : piv.PD.FcMedia)
            if (!std::isfinite(x)) fail("non-finite PD.FcMedia", c);
        return 0;
    } catch (const EngineError& e) {
        // A refusal by the engine is an accepted outcome as long as its text has the header. It is
        // caught ahead of the general handler, which treats what reaches it as a failure.
        checkError(e, c);
        return 2;
    } catch (const std::exception& e) {
        fail(std::string("other exception: ") + e.what(), c);
        return 2;
    }
}

void runCases(int n) {
    int ran = 0, stopped = 0, errors = 0;
    for (int k = 0; k < n; ++k) {
        // One side in five is 1 to 12 pixels, drawn separately for each side, so thin strips such
        // as 3x90 occur.
        const int R = chance(0.2) ? pick(1, 12) : pick(8, 96), C = chance(0.2) ? pick(1, 12) : pick(8, 96);
        const int kind = chance(0.5) ? 0 : pick(1, 8);
        // The usual shifts are fractional, for example -8 + 0.3 = -7.7. One case in five takes a
        // whole-pixel u of up to 60, which can exceed the image width.
        const double u = chance(0.2) ? pick(-60, 60) : pick(-8, 8) + 0.3, v = pick(-5, 5) - 0.4;
        const std::uint64_t seed = rng();
        const ImageF a = makeImage(kind, R, C, seed, u, v, false), b = makeImage(kind, R, C, seed, u, v, true);
        const Setup s = randomSetup(R, C);
        const int threads = pick(1, 4);
        const int stopAt = chance(0.2) ? pick(1, 30) : -1;
        const std::string c = describe(s, R, C, kind, threads) + " stopAt " + std::to_string(stopAt);
        PIV piv;
        const int r = runOnce(piv, s, a, b, threads, stopAt, c);
        ran += r == 0;
        stopped += r == 1;
        errors += r == 2;
        // Only a finished run without a planned stop is compared, since a stopped one has no
        // complete field to hold against another.
        if (r == 0 && stopAt < 0) {
            PIV other;
            // One thread is compared with three, and 2, 3 or 4 threads with one, so one side of
            // the comparison is single-threaded.
            const int threads2 = threads == 1 ? 3 : 1;
            if (runOnce(other, s, a, b, threads2, -1, c) != 0) {
                fail("second thread count did not run", c);
            } else if (other.u.rows() != piv.u.rows() || other.u.cols() != piv.u.cols() ||
                       (other.u - piv.u).abs().maxCoeff() > 1e-5 || (other.v - piv.v).abs().maxCoeff() > 1e-5 ||
                       !(other.Info == piv.Info).all()) {
                fail("thread count changes the field", c);
            }
            // the same object again (state kept between runs)
            const Field2D u0 = piv.u;
            // The first field is copied beforehand because this run overwrites piv.u. With the
            // same thread count the tolerance is 1e-6, tighter than the 1e-5 allowed between
            // thread counts.
            if (runOnce(piv, s, a, b, threads, -1, c) != 0 || (piv.u - u0).abs().maxCoeff() > 1e-6)
                fail("a second run on the same object differs", c);
        }
    }
    std::printf("run: %d ran, %d stopped, %d errors, %d failures\n", ran, stopped, errors, failures);
}

// Case 0 reads this text unchanged. Each later case mutates a new copy of it, so damage does not
// build up from case to case.
const char* goodCfg =
    "%QZ000N5 Do not modify the previous string - It indicates the file version\n"
    "% PIV process configuration file\n"
    "[ 32 16 ],  Height\n"
    "[ -1 ],  Width\n"
    "[ 16 8 ],  dy\n"
    "[ -1 ],  dx\n"
    "0,  Pos flag\n"
    "2,  final iterations\n"
    "[ 57  1   53 ],  interp\n"
    "4,  peak\n"
    "53,  predictor\n"
    "[ 2 1 2 0.5],  median\n"
    "[ 3 1.5 0.2],  sn\n"
    "[ 1 0.25 0.1],  nog\n"
    "[ 2 3],  min\n"
    "0,  Hart\n"
    "1,  second max\n"
    "2,  correction\n"
    "[ 1 0],  info\n"
    "[ 2 2 2 ],  WW predictor\n"
    "[ 2 2 2 ],  WW corr\n"
    "[ 3 3 16 ],  half-width\n"
    "[ 0 0 1 ],  dc\n"
    "[ -4 -4 -4 ],  max disp\n"
    "0,  somma\n"
    "[ 1 0.75 0.4 1 16], adaptive\n"
    "0,  restart\n"
    "[ 0 0 0 0 0],  filter\n"
    "[ 0 0.01],  noise\n"
    "[0 1.05],  capping\n";

std::string mutate(std::string t) {
    const char* tokens[] = {"0", "-1", "1e300", "-1e300", "nan", "inf", "-inf", "2147483647", "-2147483648",
                            "99999999999", "[", "]", ";", "%", "\n", "\r", " ", "+", "-", "1e-300", "0x10",
                            "[ ]", "[]", "\0", "3.5", "1000000"};
    // The edits are applied one after another, and each position is drawn from the text as the
    // previous edit left it.
    const int n = pick(1, 6);
    for (int k = 0; k < n; ++k) {
        const int op = pick(0, 5);
        // A truncation can leave the text empty, and the range 0 to -1 would then be invalid, so
        // the position falls back to 0, where an insertion still works.
        const size_t pos = t.empty() ? 0 : static_cast<size_t>(pick(0, static_cast<int>(t.size()) - 1));
        switch (op) {
        case 0: t = t.substr(0, pos); break;
        case 1: if (!t.empty()) t[pos] = static_cast<char>(pick(0, 255)); break;
        case 2: t.insert(pos, pickOf(tokens)); break;
        case 3: if (!t.empty()) t.erase(pos, pick(1, 10)); break;
        // Covers op 4 and 5, so a number is hit in a third of the edits.
        default: {
            // replace a number by a token
            const size_t d = t.find_first_of("0123456789", pos);
            // Only one digit is exchanged: with "1e300", the 3 of "32" gives "1e3002". If no digit
            // follows the position, the text stays as it is.
            if (d != std::string::npos) t.replace(d, 1, pickOf(tokens));
        }
        }
    }
    return t;
}

void cfgCases(int n) {
    // The process id in the name keeps parallel runs from overwriting each other's file.
    const std::string path = (std::filesystem::temp_directory_path() / ("enginestress_" + std::to_string(getpid()) + ".cfg")).string();
    int read = 0, errors = 0;
    synthpiv::Params p;
    p.width = p.height = 64;
    const synthpiv::Pair pr = synthpiv::generate(p, synthpiv::Field::uniform(1.2, -0.7));
    ImageF a(64, 64), b(64, 64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            a(r, c) = pr.a.at(r, c);
            b(r, c) = pr.b.at(r, c);
        }
    for (int k = 0; k < n; ++k) {
        const std::string text = k == 0 ? std::string(goodCfg) : mutate(goodCfg);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the engine opens it. Binary mode writes the mutated bytes without
        // newline translation.
        std::ofstream(path, std::ios::binary) << text;
        PIV piv;
        std::string c = "cfg text:\n" + text;
        try {
            piv.readCfgProc(path);
            ++read;
        } catch (const EngineError& e) {
            checkError(e, c);
            ++errors;
            // A rejected file leaves nothing worth running, so the case ends here.
            continue;
        } catch (const std::exception& e) {
            fail(std::string("other exception: ") + e.what(), c);
            continue;
        }
        // run what was read, stopped after a while so huge settings cannot hang
        try {
            piv.SetImg(a, b);
            int calls = 0;
            // From the 51st call on the callback asks for a stop. Finished and stopped runs are
            // both accepted here; only exceptions are examined.
            piv.PIV_Run(FunOutHandle([&](int, int, const PIV_Output*) { return ++calls > 50 ? 1 : 0; }));
        } catch (const EngineError& e) {
            checkError(e, c);
        } catch (const std::exception& e) {
            fail(std::string("other exception in run: ") + e.what(), c);
        }
    }
    std::filesystem::remove(path);
    std::printf("cfg: %d read, %d rejected, %d failures\n", read, errors, failures);
}

} // namespace

constexpr const char* kHelp =
    "usage: enginestress run|cfg CASES SEED\n"
    "  run  random images and settings through PIV_Run\n"
    "  cfg  mutated configuration files through readCfgProc\n"
    "Every case must end in a result, a stop or an error with the three-line header;\n"
    "the exit status is 1 if any did not. Best run in the Asan build.\n"
    "  --help  this text\n";

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Any argument count other than three after the program name leaves the mode empty, which
    // leads to the usage text and status 2.
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "run" && mode != "cfg") {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const int n = std::atoi(argv[2]);
    // Must come before the first draw. Cases are drawn in sequence, so a larger CASES with the
    // same SEED repeats the earlier cases and adds new ones.
    rng.seed(std::strtoull(argv[3], nullptr, 10));
    if (mode == "run") runCases(n);
    else cfgCases(n);
    return failures ? 1 : 0;
}
