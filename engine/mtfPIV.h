#pragma once
// Weighting windows by code and the modulation-transfer model of one level of
// the iterative multi-grid scheme. Stateless; shared by the engine (which
// applies these very windows) and the Process tab (which models them).

#include <string>
#include <vector>

namespace Fluxa_lib {

struct WindowShape {
    std::vector<double> w; // weights, length H
    std::string name;      // e.g. "Blackman"
    std::string sCut;      // e.g. "BL"
};

// Window of length H for a window code. Throws EngineError for a code without
// a window and for lengths too short for the window's formula (all-zero or
// undefined weights).
WindowShape winLoc(int H, int winType);

// True when winType names a window (whatever the length).
bool isWindowCode(int winType);

// Transfer function of cardinal B-spline interpolation of order n (>= 2) at
// frequencies o in cycles per grid spacing.
std::vector<double> mtfSpline(const std::vector<double>& o, int n);

// Windows up to this length are summed sample by sample; longer ones by
// blocks of samples, about this many, so that the model costs the same
// whatever the length.
inline constexpr int kMtfSummedLength = 128;

struct MtfResult {
    // Normalised weights; empty for a window summed by blocks.
    std::vector<double> WinA;
    std::string nameA, sCutA;
    int Wa = 0;
    std::vector<double> WinB;
    std::string nameB, sCutB;
    int Wb = 0;
    int order = -1;        // 1 bilinear, n B-spline, -1 ideal predictor
    int flagUnstable = 0;  // 1 when |c (b - a)| > 1 somewhere
    std::vector<double> lam;               // wavelengths, pixels
    std::vector<std::vector<double>> MTF;  // one row per entry of Niter
    std::vector<double> a, b, c;           // transfer functions at the samples
};

// Velocity-window length for a half-width (0: the window length Wa).
int velocityWindowLength(int Wa, int hWb);

// Niter entries may be std::numeric_limits<double>::infinity().
MtfResult mtfPIV1(int Wa, int FlagWindowing, int hWb, int FlagCalcVel, int Wc, int IntVel, double oMaxC,
                  double WBase, int nPointPlot, const std::vector<double>& Niter);

} // namespace Fluxa_lib
