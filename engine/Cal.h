#pragma once
// Target calibration: images of a dotted target, one per plane, become lists
// of spots with their grid coordinates (i along the target's y, j along its x),
// from which the camera models are fitted. Pure C++, no Qt.
//
// Planes are numbered camera by camera: plane p = p1 + c * Numpiani_PerCam. A
// double-plane target (TipoTarget 1) gives two planes per image, the second
// level (2k + 1) at z + dz with its origin dot at (dx, dy) on the target.
//
// Set-up, in order: DefaultValues, the fields of `data`, allocAndinit(par, 0),
// per-plane values in `vect` and setImgRoot/setPuTrovaCC, allocAndinit(par, 1),
// camera constants into vect.cost, allocAndinit(par, 2), setImgs.
// Search of a plane p: initFindPoint(p); findPoint near the three picks (origin,
// along x, along y); evalAngles(p, 0, picks); cleanPlanes(); findPlane(p).
// Fit: calibrate(callback); checkCalibration(); saveCfg, saveConst, savePoints.
//
// World point of grid node (i, j) of plane p (camera c, plane p1 within it):
// target point tx = (j - xOrShift) pasX, ty = (i - yOrShift) pasY, plus (dx, dy)
// on the second level of a double-plane target; procedure 0 puts it at
// (tx, ty, z[p]), the others at R (tx, ty, 0) + T with the pose costPlanes[p1] =
// [beta, alpha, gamma, x, y, z] (degrees, mm; R = Rz(gamma) Ry(beta) Rx(alpha)).
//
// Procedures (type word): 0 parallel planes at known z, every model; 1 plane
// poses fitted, plane 0 held as the reference, pinhole; 2 cameras held (their
// constants read before), every plane's pose fitted, pinhole; 3 pinhole +
// cylinder with the cameras read before, fitting the cylinder set of the type
// word, the camera too with the pinhole flag and the planes with the plane flag.
//
// Coordinates: points of the cropped image in pixels (x the column, y the row,
// pixel centres at +0.5), except the origins XOr/YOr and the fitted positions
// Xc/Yc, which are pixels of the whole image (crop plus ColPart, RigaPart).
//
// Errors: CalValueError for arguments and input that cannot be used (no spot
// near a pick, picks that span no grid, values out of range), EngineError for
// failures of the work itself (a plane not found).
//
// The object may be read by one thread while another runs a search; the data
// a search changes are replaced in one step at its end.

#include "engine/CalTypes.h"
#include "engine/DotSearch.h"

#include <Eigen/Core>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Fluxa_lib {

// The calibration record.
struct CalData {
    double PercErrMax = 0.1;     // largest error accepted by the fit's check, pixels
    std::string percorso = "./"; // input folder
    std::string EstensioneIn;    // image extension with its dot
    int FlagCam = 1;             // 0 when the image names carry the camera pattern
    std::string percorsoOut = "./";
    std::string NomeFileOut;     // output root
    int NCam = 1;
    double pasX = 5, pasY = 5;   // dot spacing along x and y on the target (mm)
    double Threshold = 0.5;      // correlation (masks) or fraction of the dot contrast
    int FlagPos = -1;            // sign: +1 white, -1 black dots; magnitude: search kind 1..6
    int raggioInizialeRicerca = 25; // search radius around a pick, pixels (2.5 dot diameters)
    int TipoCal = 0;             // calibration type word
    int ImgW = 0, ImgH = 0;      // crop size
    int ColPart = 0, RigaPart = 0; // crop origin in the whole image
    int TipoTarget = 0;          // 0 single plane, 1 double plane
    double dx = 0, dy = 0, dz = 0; // second level's origin on the target (mm)
    int Numpiani_PerCam = 0;
    int Numpiani = 0;
    int piano = 0;               // current plane

    // Written by the engine.
    int NumCostCalib = 0;        // constants per camera
    int FlagCal = 0;             // camera-model code
    int DimWinCC = 5;            // smallest side of a correlation window, pixels
    // Results of the fit.
    int Npti = 0;
    double Errrms = 0, ErrMax = 0;
    double XMax = 0, YMax = 0, xMax = 0, yMax = 0, zMax = 0;
    int kMax = 0, jMax = 0;
};

// Per-camera, per-plane and per-point vectors.
struct CalVect {
    // per camera
    std::vector<int> cam;                   // camera ids
    std::vector<std::vector<double>> cost;  // camera constants, NumCostCalib each
    // per plane
    std::vector<double> z;
    std::vector<double> XOr, YOr;           // origin dot, whole-image pixels
    std::vector<double> angCol, angRow;     // image directions of the grid's x and y axes at the origin (rad)
    std::vector<int> xOrShift, yOrShift;    // world origin's grid node (j, i)
    std::vector<int> dColPix, dRigPix;      // grid steps along x and y at the origin, pixels (10000: unknown)
    std::vector<int> remPointsUp, remPointsDo, remPointsLe, remPointsRi; // border rows/columns left out
    std::vector<int> flagPlane;             // CalFlags::PLANE_* bits
    std::vector<int> W, H;                  // columns and rows of the plane's point grid
    // per plane within a camera: beta, alpha, gamma (deg), x, y, z (mm)
    std::vector<std::array<double, 6>> costPlanes;
    // per plane and point, point k of the grid at row k / W, column k % W
    std::vector<std::vector<int>> flag;     // CalFlags::P_*
    std::vector<std::vector<double>> X, Y;  // found spot, crop pixels
    std::vector<std::vector<double>> Xc, Yc; // spot predicted by the fit, whole-image pixels
};

class Cal {
public:
    Cal();
    ~Cal();
    Cal(const Cal&) = delete;
    Cal& operator=(const Cal&) = delete;

    CalData data;
    CalVect vect;
    std::atomic<bool> flagCalibrated{false};
    std::atomic<int> flagWorking{0}; // 0 idle, 1 a task runs, 2 busy in a fit

    // Resets the record to the defaults and forgets vectors, images and searches.
    void DefaultValues();

    // par = [camera-model code, model parameters...]: polynomial families the
    // degrees along x, y, z; pinhole the pixel aspect ratio and pitch.
    // Stage 0 checks the record and sizes the vectors; stage 1 (after the
    // per-plane set-up) gives each camera its starting constants; stage 2
    // (after the constants were read) checks them. CalValueError.
    void allocAndinit(const std::vector<double>& par, int stage);

    void setImgRoot(int p, const std::string& name);
    std::string getImgRoot(int p) const;
    std::vector<int> getCams() const { return vect.cam; }

    // One cropped image per plane, ImgH x ImgW, in plane order. CalValueError
    // for a wrong count or size; nothing changes then.
    void setImgs(const std::vector<ImageU16>& images);
    void setImgs(std::vector<ImageU16>&& images);
    // The correlation mask of each plane (empty for interpolation and centroid).
    std::vector<MaskImage> getMask();

    // Correlation window x, y, w, h of plane p (crop pixels); h 0: none.
    void setPuTrovaCC(const std::array<double, 4>& rect, int p);
    std::array<int, 4> getPuTrovaCC(int p) const;

    // Prepares the spot search of plane p (mask, image statistics).
    void initFindPoint(int p);
    // The spot of the current plane nearest to pt within the search radius.
    // CalValueError "Point not found" when there is none.
    Punto findPoint(const Punto& pt);

    void setOriginFound(int p, bool found);
    bool originFound(int p) const;

    // Grid origin and axes of plane p. op 0: from the origin, x and y points;
    // 1: from the origin and the camera's previous plane; 2: from the camera's
    // two previous planes; 3: double-plane target, from the planes already found.
    void evalAngles(int p, int op, const std::vector<Punto>& points);
    // Clears the found points of the current plane before a new search.
    void cleanPlanes();
    // Grows the grid of plane p from its origin. EngineError when fewer than 3 x 3
    // points are found.
    void findPlane(int p);
    // Border rows and columns of the current plane left out by its four limits.
    void removeBulk();
    // Removes the found point of the current plane nearest to pt.
    void removePoint(const Punto& pt);
    // Index of grid node (i, j) of plane p, -1 outside the grid.
    int indFromCoord(int i, int j, int p) const;
    // Grid node (i, j) of point k of plane p.
    std::array<int, 2> coordFromInd(int k, int p) const;
    // World point (mm) of point k of plane p, by the procedure's rule above.
    Eigen::Vector3d worldPoint(int p, int k) const;

    // Fits the camera model to the found points (state P_FOUND) of every plane
    // by the procedure of the type word; flagWorking reads 2 meanwhile. The
    // callback gets progress (flag 0 a new block, 1 a continuation); when it
    // returns -1 the fit stops and calibrate returns false with nothing changed.
    // On success: vect.cost, costPlanes, Xc/Yc and the error fields of data,
    // flagCalibrated true. EngineError when the fit cannot run or fails.
    bool calibrate(const FunOutCalibHandle& fun = {});
    // EngineError unless the last calibrate succeeded with finite constants, every
    // point seen and an RMS error within PercErrMax of the mean dot spacing in
    // the images.
    void checkCalibration() const;
    // Statistics only: point jMax of plane kMax is removed (P_REMOVED) and the
    // error fields describe the remaining points; the model stays.
    void removeMaxErrPoint();
    // Standard deviations of the last fit's camera constants (0 where held).
    std::vector<std::vector<double>> costSigma() const { return m_sigma; }

    // The files saveConst writes, camera by camera.
    std::vector<std::string> constFileNames() const;
    // One calibration-constant file per camera (calFileName of percorsoOut,
    // NomeFileOut and the camera id); EngineError unless a fit succeeded.
    void saveConst() const;
    // The calibration configuration file: set-up, model and error summary;
    // flag 1 adds the fitted plane constants.
    void saveCfg(int flag, const std::string& name) const;
    // The points of each camera with their grid nodes, world points, found and
    // fitted image points: percorsoOut + NomeFileOut + |id| + "_points.txt".
    void savePoints() const;

private:
    enum class FitState { none, fitted, cancelled };
    void errorStatistics();
    std::string cfgText(int flag) const;

    FitState m_fit = FitState::none;
    std::vector<std::vector<double>> m_sigma;

    struct Basis {
        Eigen::Vector2d origin, eCol, eRow; // crop pixels
    };

    int checkPlane(int p, const char* function) const;
    // Plane p - back of the same camera, which must be found.
    int previousPlane(int p, int back) const;
    std::shared_ptr<const DotSearch> search(int p);
    DotSearchSettings searchSettings(int p) const;
    Basis basisOf(int p) const;    // from XOr, YOr, the angles and the steps
    Basis localBasis(int p) const; // fitted to the found grid near the origin
    double maxGrowthRadius(const Basis& b) const;
    void setBasis(int p, const Basis& b);
    void clearPoints(int p);
    void applyLimits(int p);

    std::vector<std::shared_ptr<const ImageU16>> m_images;
    std::vector<std::shared_ptr<const DotSearch>> m_searches;
    std::vector<std::array<int, 2>> m_gridMin; // grid node (i, j) of point 0
    std::vector<std::string> m_roots;
    std::vector<std::array<int, 4>> m_rects;
    mutable std::mutex m_mutex; // guards the images' and searches' pointers
};

} // namespace Fluxa_lib
