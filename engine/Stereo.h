#pragma once
// Stereo PIV and the self-calibration of the laser plane from the disparity
// between two calibrated cameras.
//
// Geometry shared by both:
// - World coordinates in mm; the laser plane is z = c0 + c1 x + c2 y (vect.PianoLaser).
// - The common region is the rectangle xinfZC..xsupZC, yinfZC..ysupZC of the plane.
//   Both cameras' images are dewarped onto one grid over it with square pixels of
//   dataProc.RisxRadd mm (set by evalCommonZone: the mean of the two cameras' scales at
//   the region's centre). Dewarped pixel (row r, column c) covers world
//   [xinf + c*res, xinf + (c+1)*res) x [yinf + r*res, yinf + (r+1)*res): rows are y
//   (increasing), columns are x, as in every result array.
// - Image arrays: rows are y, columns are x, sizes come from the arrays. Stereo::run takes
//   whole camera images; SPIVIn.RigaPart (first row) and SPIVIn.ColPart (first column)
//   bound the part of them the region must lie in. StereoDisp takes crops whose first
//   pixel is row RigaPart, column ColPart of the camera image.
// - Dewarping samples with the image interpolation code dataProc.FlagInt.

#include "engine/CameraModel.h"
#include "engine/Fluxa_lib.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Fluxa_lib {

class ThreadTeam;

// An invalid value (a region the cameras do not see, an empty region): the
// caller may report it and go on.
class EngineValueError : public EngineError {
public:
    using EngineError::EngineError;
};

// A 16-bit image handed to the engine (not owned); data null: no image.
struct ImageView16 {
    const std::uint16_t* data = nullptr;
    int rows = 0, cols = 0;
};
// [camera][frame a, b]
using StereoImages = std::array<std::array<ImageView16, 2>, 2>;

struct SPIVinput {
    std::string nomecal, percorsocal, ImgRoot, InDir, InExt, OutRoot, OutDir, OutExt, nomecfgPiv;
    int FlagParallel = 0, salvarad = 0, FirstImg = 0, LastImg = 0, Digit = 0, OutFlag = 0, StatFlag = 0;
    int FlagRotImg = 0, WrtFlag = 1, Sfas = 3;
    int FlagRis = 0;     // 0: mm and m/s, 1: dewarped pixels and pixels per pair
    double dt = 1000.0;  // time between the frames, microseconds
    int RigaPart = 0;    // first row (y) of the processed part of the camera images
    int ColPart = 0;     // first column (x)
    int FlagImgTau = 0;  // disparity: 0 both frames, 1 frame a only, 2 frame b only
    int Niter = 1;       // disparity iterations (the caller runs them)
};

struct datiproc {
    int FlagInt = 53;      // image interpolation code of the dewarping
    int FlagCoordRad = 0;  // kept for callers
    int FlagZonaCom = 0;   // kept for callers (the region is the one given)
    int ImgH = 0, ImgW = 0; // image (stereo) or crop (disparity) size; 0: from the arrays
    double xinfZC = -50, yinfZC = -50, xsupZC = 50, ysupZC = 50; // common region, mm
    int FlagCal = 0, NumCostCalib = 0; // camera model code and constant count
    double RisxRadd = 0;   // mm per dewarped pixel (evalCommonZone)
    int FlagNumThreads = 0; // threads of the disparity object; 0: every logical processor
};

// Tiles of n x m correlation maps of h x w values each.
struct Array4F {
    int n = 0, m = 0, h = 0, w = 0;
    std::vector<float> data;
    void resize(int n_, int m_, int h_, int w_);
    float& operator()(int i, int j, int r, int c) {
        return data[((static_cast<size_t>(i) * m + j) * h + r) * w + c];
    }
    float operator()(int i, int j, int r, int c) const {
        return data[((static_cast<size_t>(i) * m + j) * h + r) * w + c];
    }
};

struct DatiProcVect {
    std::array<float, 3> PianoLaser{0.f, 0.f, 0.f}; // c0 (mm), c1, c2
    // disparity results, one entry per window: position (mm), the z measured
    // there, disparity along and across the epipolar direction (dewarped pixels)
    Field2D x, y, z, dPar, dOrt;
    // per window: the ensemble correlation map turned so that its columns run
    // along the epipolar direction (s = c - w/2) and its rows across it (t = r - N_NormEpi)
    Array4F CCrot;
};

struct DispAvgCorr {
    int HCella = 256, WCella = 256; // window height, width (dewarped pixels)
    int HGrid = 128, WGrid = 128;   // window spacing along y, x
    int N_NormEpi = 40;     // half-width of the search across the epipolar direction
    // The peak of a window's map (engine/DisparityPeak.h): its maximum is found
    // on the map smoothed over a half-width of RaggioFiltro pixels, and its
    // position is the barycentre of the map's points around it at least
    // SogliaCor (0 to 1) times its height. A window counts when its peak
    // stands out of the map's noise and lies inside the band.
    int RaggioFiltro = 10;
    double SogliaCor = 0.5;
    int nIterMaxValid = 5;  // rounds of the median test on the disparity vectors (3 x 3 windows)
    double numStd = 3;      // its threshold in standard deviations of the distances to the medians
    int NImg = 0;           // images expected per iteration (informative)
    // statistics of the last calcDisparity
    double dOrtMean = 0;    // mean |disparity across the epipolar direction|, pixels
    double dParMean = 0;    // mean |disparity along it| before the update, pixels
    double DeltaZ = 0;      // e^-2 thickness of the sheet seen in the disparity, pixels
    double ta0Mean = 0, ta1Mean = 0; // mean viewing tangents of cameras 0 and 1 along the epipolar direction
    double percOutlier = 0; // fraction of windows rejected
    int nValid = 0;         // windows used for the plane
    int nWindows = 0;       // windows of the grid
    // 1 when the slopes were fitted; 0 when fewer than 3 windows, or windows on
    // one line, were valid and the plane only moved along z
    int FlagSlopes = 0;
};

class StereoBase {
public:
    StereoBase();
    virtual ~StereoBase();
    StereoBase(const StereoBase&) = delete;
    StereoBase& operator=(const StereoBase&) = delete;

    SPIVinput SPIVIn;
    datiproc dataProc;
    DatiProcVect vect;

    // Constants of both cameras (camera 0 first), of model `flag` with `count`
    // constants each. Throws EngineError when a camera's list is not `count`
    // long or does not fit the model.
    void setCalConst(int flag, int count, const std::vector<std::vector<double>>& consts);
    bool hasCalibration() const { return m_cams[0] && m_cams[1]; }
    const CameraModel& camera(int c) const;

    // Checks that both cameras see the whole common region within their
    // images and sets dataProc.RisxRadd. Throws EngineValueError (each problem
    // framed by asterisks, cameras from 0; RisxRadd is set when it could be) or
    // EngineError.
    void evalCommonZone();

    PlaneConst plane() const;
    int dewarpRows() const { return m_dwRows; }
    int dewarpCols() const { return m_dwCols; }
    // World (x, y) of a dewarped position in pixel units (edges at whole numbers).
    double worldX(double col) const { return dataProc.xinfZC + col * dataProc.RisxRadd; }
    double worldY(double row) const { return dataProc.yinfZC + row * dataProc.RisxRadd; }

protected:
    // Where the image arrays lie in the camera images and which part the
    // region must fall in.
    struct ImageFrame {
        int row0 = 0, col0 = 0;         // camera pixel of the array's first element
        int rows = 0, cols = 0;         // array size (0: not known yet)
        int validRow0 = 0, validCol0 = 0, validRows = 0, validCols = 0;
    };
    virtual ImageFrame imageFrame() const = 0;
    virtual const char* engineName() const = 0;

    // RisxRadd and the dewarped grid size from the region; throws EngineValueError.
    void evalGeometry();
    // Sampling positions (array indices) in every camera for the current plane.
    void buildDewarpMaps(ThreadTeam& team);
    // One image dewarped for camera c (NaN positions give 0).
    void dewarp(ThreadTeam& team, int c, const ImageView16& img, ImageF& out);
    void checkImage(const ImageView16& img, const char* what) const;

    std::array<std::unique_ptr<CameraModel>, 2> m_cams;
    int m_dwRows = 0, m_dwCols = 0;
    std::array<std::vector<float>, 2> m_mapX, m_mapY;
    ImageF m_src, m_coef; // scratch of dewarp
};

class Stereo : public StereoBase, public PIV {
public:
    Stereo();
    ~Stereo() override;

    // Statistics of the planar runs of cameras 0 and 1 (the last run).
    ProcessingData PD0, PD1;
    // Out-of-plane results besides PIV_Output's x, y, u, v, FCl, Info, sn.
    Field2D z, w;

    // Prepares the maps and the threads; keeps fun for every run. Runs
    // evalCommonZone's geometry when it has not run (without its checks).
    void initAlloc(const FunOutHandle& fun = {});
    // One pair of both cameras: [camera][frame], whole images of equal size.
    // Returns 0, or PIV_STOPPED when the callback stopped it.
    int run(const StereoImages& images);

protected:
    ImageFrame imageFrame() const override;
    const char* engineName() const override { return "Stereo"; }

private:
    void reconstruct(const PIV_Output& cam0, const PIV_Output& cam1);

    FunOutHandle m_fun;
    std::unique_ptr<ThreadTeam> m_team;
    int m_rows = 0, m_cols = 0; // camera image size of the maps
    // per node of the last grid and plane: d = P b (b the two cameras' plane displacements)
    struct NodeSolve {
        Eigen::Matrix<double, 3, 4> P;
        bool ok = false;
    };
    Field2D m_gridX, m_gridY;
    PlaneConst m_solvePlane{}, m_mapsPlane{};
    std::vector<NodeSolve> m_solve;
};

class StereoDisp : public StereoBase {
public:
    StereoDisp();
    ~StereoDisp() override;

    DispAvgCorr dispAvCo;

    // Checks the settings and prepares the threads and the window grid.
    void initAllocDisp();
    // Maps and viewing directions for the current plane; clears the sums.
    void evaldXdY();
    // Adds the correlation of the two cameras' dewarped frames: [camera][frame a, b];
    // a frame missing in either camera is skipped.
    void deWarpAndCalcCC(const StereoImages& images);
    // Disparity per window, the median test, the new plane into vect.PianoLaser,
    // the statistics into dispAvCo. Throws EngineError when no window is valid.
    void calcDisparity();

protected:
    ImageFrame imageFrame() const override;
    const char* engineName() const override { return "StereoDisp"; }

private:
    struct Window {
        int r0 = 0, c0 = 0;                 // first dewarped pixel
        double ex = 1, ey = 0;              // epipolar direction
        double ta0 = 0, ta1 = 0;            // viewing tangents along it
        bool seen = false;
    };
    std::unique_ptr<ThreadTeam> m_team;
    std::vector<Window> m_win;
    int m_nWinY = 0, m_nWinX = 0;
    std::vector<double> m_cc;     // per window H*W summed correlation
    std::vector<double> m_energy; // per window: sum f^2, sum g^2
    int m_nImages = 0;
    bool m_ready = false, m_mapsReady = false;
};

} // namespace Fluxa_lib
