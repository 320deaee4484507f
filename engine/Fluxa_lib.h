#pragma once
// Fluxa's PIV engine: planar cross-correlation with iterative multi-grid image
// deformation. Pure C++20 (FFTW3 single precision, Eigen), no Qt.
//
// Conventions used throughout:
// - Images are row-major float32 arrays, rows are y (downwards), columns are x.
// - Coordinates are in pixels measured from the image's top-left corner:
//   pixel (row r, column c) covers [c, c+1) x [r, r+1), its centre is (c+0.5, r+0.5).
//   Mirroring a region of width w maps x to w - x exactly.
// - Displacements u (along x) and v (along y) are in pixels from frame a to
//   frame b, measured at mid-time (both images are deformed by half the predictor).
// - Result fields are double arrays of (vectors down) x (vectors across).
// - Errors are thrown as Fluxa_lib::EngineError; its text has a three-line
//   header, the fourth line on says what went wrong.
// - One PIV object per worker; it owns its thread team of Inp.FlagNumThreads
//   threads. The only state shared between objects is the FFT plan cache.
//
// Iterations: every row of the window vectors once (coarse to fine), then
// Inp.NIterazioni more at the last row; the last Inp.flagAdaptive of those use
// the adaptive row of the windowing vectors (its index is the number of rows)
// and a velocity half-width between LarMin (peak >= MaxC) and LarMax (peak <= MinC).
// Per iteration: dense predictor from the previous field (IntVel), both images
// deformed by half of it each (IntIniz, or IntFin for the last FlagInt
// iterations), windows weighted by the correlation window (code of the
// correlation-map vector, applied as its square root to each frame so that the
// product carries the window once), FFT correlation within the maximum
// displacement, optional symmetric direct correlation (3x3 around the FFT peak,
// maps combined by FlagSommaProd), sub-pixel fit (IntCorr), velocity = the
// predictor averaged over the velocity window + the correlation residual,
// validation and replacement.
//
// Codes available (anything else raises EngineError before any work; no code stands
// in for another):
//   IntIniz/IntFin: 0 none (whole-pixel displacements: the predictor rounded),
//     1 simplex (linear on the two triangles of a pixel square), 2 biquadratic
//     (continuous piecewise quadratic on three samples), 3/4 moving window
//     (symmetric/asymmetric, integer window offsets, no deformation), 5 bilinear,
//     6 bicubic spline (cubic B-spline), 7 bicubic (cubic convolution),
//     10 linear revitalized (shifted linear on prefiltered coefficients),
//     23..40 shift theorem over code-20 samples, 41..50 Lanczos sinc of half-width
//     code-40, 52..70 B-spline of order code-50.
//   IntVel: 1 bilinear, 2 simplex, 3 shift theorem (trigonometric interpolation of
//     the mirrored grid), 4 the same extended linearly beyond the outer vectors,
//     5 linear revitalized, 52..70 B-spline of order code-50.
//   IntCorr: 3, 4, 5. Window codes: those of winLoc (engine/mtfPIV.h).
//   FlagValid 0/1/2, FlagAttivaValSN 0..3, FlagValidNog 0/1, FlagCorrezioneVel 0/1/2.
//   Hart's correction, the additional filter, noise removal and capping are not part
//   of this engine: readCfgProc reads their settings, PIV_Run refuses them unless off
//   (FlagCorrHart, FlagFilt, FlagRemNoise 0 and PercCap negative).

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Fluxa_lib {

using Field2D = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using InfoField = Eigen::Array<int, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ImageF = Eigen::Array<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using IntVector = std::vector<std::int32_t>;

// Error raised by the engine. what() = three header lines + the reason.
class EngineError : public std::runtime_error {
public:
    EngineError(const std::string& function, const std::string& reason);
    // The same for another module of the engine (the header's "Module:" line).
    EngineError(const std::string& module, const std::string& function, const std::string& reason);
    // The reason alone (the text from the fourth line on).
    const std::string& reason() const { return m_reason; }

private:
    std::string m_reason;
};

// Size in bytes of the engine's real type: images go to SetImg as float32.
int SizeOfReal();

inline constexpr int MOD_PIV = 0;
// Line 1 is the engine version.
std::string Version(int module = MOD_PIV);

// Processing parameters. Names are the engine's vocabulary (partly Italian).
struct PIV_Input {
    int FlagNumThreads = 1; // engine threads (values < 1 mean 1)

    // Grid and iterations
    int FlagBordo = 1;   // 1: first vector one grid spacing from the border; 0: half a window
    int NIterazioni = 2; // iterations after the window rows (adaptive ones included)
    int numInitIt = 0;   // number of rows of the per-iteration vectors

    // Interpolation codes
    int IntIniz = 53; // image interpolation of every iteration but the last FlagInt
    int FlagInt = 0;  // number of final iterations using IntFin
    int IntFin = 53;  // image interpolation of the last FlagInt iterations
    int IntCorr = 3;  // correlation peak: 3 Gaussian 3-point, 4 Gaussian 9-point, 5 simplex
    int IntVel = 52;  // dense predictor (codes above)

    // Validation
    int FlagValid = 2;     // 0 no median test, 1 median test, 2 normalised (universal) median test
    int SemiDimValid = 1;  // half-size of the median kernel (vectors)
    double SogliaMed = 2.0;
    double ErroreMed = 0.1;
    int FlagAttivaValSN = 0; // bit 1: S/N test, bit 2: correlation-peak test
    double SogliaSN = 1.5;
    double SogliaFcl = 0.3;
    int FlagValidNog = 0;
    double SogliaMedia = 0.25;
    double SogliaNumVet = 0.1;
    double SogliaNoise = 2.0; // a window is reliable when its mean is above this...
    double SogliaStd = 3.0;   // ...and its standard deviation above this
    int FlagCorrHart = 0;     // accepted only as 0
    int FlagSecMax = 1;       // rescue an outlier with the second correlation peak
    int FlagCorrezioneVel = 1; // replacement: 0 average, 1 distance-weighted average, 2 iterative average
    int InfoSi = 1;           // Info of a valid vector
    int InfoNo = 0;           // Info of a replaced vector

    // Windowing (scalar defaults; the per-iteration vectors rule)
    int FlagWindowing = 0;
    int FlagCalcVel = 0;
    int SemiDimCalcVel = 0; // negative after readCfgProc: minus the number of adaptive iterations
    int FlagDirectCorr = 1;
    int FlagSommaProd = 0; // direct correlation maps combined by 0 product, 1 sum

    // Adaptive process
    int flagAdaptive = 0; // number of adaptive iterations (the last ones)
    double MaxC = 0.75;
    double MinC = 0.4;
    int LarMin = 1;
    int LarMax = 16;
    int ItAtt = -1000;

    // Physical data, kept for callers (fields are returned in pixels)
    double RisX = 1.0;
    double RisY = 1.0;
    double dt = 1.0;

    // Filter and noise settings (accepted only at their defaults)
    int FlagFilt = 0;
    double CutOffH = 0.0;
    double VelCutH = 0.0;
    double CutOffW = 0.0;
    double VelCutW = 0.0;
    int FlagRemNoise = 0;
    double PercFc = 0.01;
    double PercCap = -1.05;

    // Image size: 0 takes the size from SetImg; otherwise it must match.
    int ImgH = 0;
    int ImgW = 0;
    int FlagLog = 0;
};

// Per-iteration statistics of the last run, one entry per iteration.
struct ProcessingData {
    std::vector<int> It;      // iteration number: rows are -(nRows-1)..0, final ones 1..
    std::vector<int> WCella;  // window width
    std::vector<int> HCella;  // window height
    std::vector<int> W;       // vectors across
    std::vector<int> H;       // vectors down
    std::vector<int> NVect;   // valid vectors (not replaced)
    std::vector<double> Fc;   // median of the correlation peaks
    std::vector<double> FcMedia; // mean of the correlation peaks
    std::vector<int> ContErorreDc; // windows where the direct correlation had to fall back
    void clear();
};

// Result arrays of a run; all of equal shape (vectors down x vectors across).
struct PIV_Output {
    Field2D x, y;   // vector positions, pixels
    Field2D u, v;   // displacements, pixels
    Field2D FCl;    // normalised correlation peak
    InfoField Info; // Inp.InfoSi for a measured vector, Inp.InfoNo for a replaced one
    Field2D sn;     // ratio of first to second correlation peak
};

// Stop callback. FunOut is called on the thread that runs PIV_Run, between
// chunks of work: a non-zero answer stops the run, which returns -1000.
// a = iteration (from 0), b = progress in percent of the iterations, o = the output so far.
class PyFunOutPIV {
public:
    virtual ~PyFunOutPIV() = default;
    virtual int FunOut(int a, int b, const PIV_Output* o) = 0;
};

// Callable handle given to PIV_Run. Empty: never stops.
class FunOutHandle {
public:
    using Function = std::function<int(int, int, const PIV_Output*)>;
    FunOutHandle() = default;
    explicit FunOutHandle(Function f) : m_fun(std::move(f)) {}
    int operator()(int a, int b, const PIV_Output* o) const { return m_fun ? m_fun(a, b, o) : 0; }
    explicit operator bool() const { return static_cast<bool>(m_fun); }

private:
    Function m_fun;
};

// The handle for a callback object; the object must outlive the handle's use.
FunOutHandle GetPyFunction(PyFunOutPIV& object);

inline constexpr int PIV_STOPPED = -1000;

class PivEngine;

class PIV : public PIV_Output {
public:
    PIV();
    virtual ~PIV();
    PIV(const PIV&) = delete;
    PIV& operator=(const PIV&) = delete;

    PIV_Input Inp;
    ProcessingData PD;

    // Resets Inp and the vectors to the engine defaults.
    void DefaultValues();
    // Window heights, y spacings, widths, x spacings: one entry per row.
    void SetVect(const IntVector& H, const IntVector& dy, const IntVector& W, const IntVector& dx);
    void SetVect(const std::vector<IntVector>& vect);
    // Max displacement (-n: 1/n of the smaller window side, >0 pixels), predictor
    // weighting window, correlation-map weighting window, filter half-width, direct correlation.
    void SetWindowingVect(const IntVector& maxDisp, const IntVector& calcVel, const IntVector& windowing,
                          const IntVector& semiDim, const IntVector& dc);
    void SetWindowingVect(const std::vector<IntVector>& vect);
    std::vector<IntVector> GetVect() const;
    std::vector<IntVector> GetWindowingVect() const;

    // Reads Inp and the vectors from a PIV process configuration file.
    void readCfgProc(const std::string& path);

    // The two frames, row-major float32 of equal shape; copied (or moved from rvalues).
    void SetImg(const float* a, const float* b, int rows, int cols);
    void SetImg(const ImageF& a, const ImageF& b);
    void SetImg(ImageF&& a, ImageF&& b);
    void SetImg(const std::vector<ImageF>& images);
    // The two frames by exchange: the engine takes a and b and hands back the storage
    // of the frames it held, for the caller to fill with the next pair without
    // allocating. Throws like SetImg, leaving both sides as they were.
    void SwapImg(ImageF& a, ImageF& b);

    // Runs the process on the images set. Returns 0 when the results are
    // ready, PIV_STOPPED (-1000) when the callback stopped it.
    int PIV_Run(const FunOutHandle& fun = {});

private:
    std::vector<IntVector> m_vect;      // 4 rows
    std::vector<IntVector> m_windowing; // 5 rows
    ImageF m_imgA, m_imgB;
    std::unique_ptr<PivEngine> m_engine;
};

} // namespace Fluxa_lib
