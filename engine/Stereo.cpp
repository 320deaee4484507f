/*
 * Turns pairs of images from two calibrated cameras into three-component displacements on the
 * plane z = p0 + p1 x + p2 y. The camera models and the common region give a resolution and a
 * dewarped size; from these come maps that tell where each dewarped pixel lies in each camera's
 * image. Stereo::run resamples the four images through the maps, runs the planar correlation once
 * per camera and solves a small least-squares system at each node. Calibration constants must be
 * set first, then initAlloc, then run. StereoDisp uses the same geometry to lay out its disparity
 * windows. A dewarped size of zero means that the geometry has to be worked out again.
 */
#include "engine/Stereo.h"

#include "engine/Interp.h"
#include "engine/ThreadTeam.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

namespace Fluxa_lib {

namespace {

// Marks dewarped pixels that a camera cannot project, so that the range test in dewarp rejects
// them.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();

// Six significant digits keep messages short: 12.3456789 becomes 12.3457, where std::to_string
// would write six decimals whatever the magnitude.
std::string num(double v) {
    std::ostringstream s;
    s.precision(6);
    s << v;
    return s.str();
}

// One problem of a set-up check, as the callers show it.
std::string framed(const std::string& reason) { return "********** Error " + reason + " **********"; }

// A count of zero or less asks for all hardware threads. hardware_concurrency may return 0 when
// the number is not known, hence the lower limit of 1.
int defaultThreads(int n) {
    if (n > 0) return n;
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

void Array4F::resize(int n_, int m_, int h_, int w_) {
    n = n_;
    m = m_;
    h = h_;
    w = w_;
    // Clears every element, so nothing survives a resize. The cast on the first factor makes the
    // whole product size_t, which an int product could overflow.
    data.assign(static_cast<size_t>(n) * m * h * w, 0.0f);
}

// ---------------------------------------------------------------- StereoBase

StereoBase::StereoBase() = default;
StereoBase::~StereoBase() = default;

// Replaces both cameras or neither: the models are built in a local array and moved into place
// once both have been accepted, so an exception leaves the earlier calibration and its geometry as
// they were.
void StereoBase::setCalConst(int flag, int count, const std::vector<std::vector<double>>& consts) {
    if (consts.size() != 2)
        throw EngineError("setCalConst", "Constants of two cameras are expected, " + std::to_string(consts.size()) +
                                             " given.");
    std::array<std::unique_ptr<CameraModel>, 2> cams;
    for (int c = 0; c < 2; ++c) {
        if (static_cast<int>(consts[c].size()) != count)
            throw EngineError("setCalConst", "Camera " + std::to_string(c) + " has " +
                                                 std::to_string(consts[c].size()) + " calibration constants, " +
                                                 std::to_string(count) + " expected.");
        try {
            cams[c] = makeCameraModel(flag, consts[c]);
        } catch (const EngineError& e) {
            // Caught and thrown again to tell the caller which of the two cameras was refused.
            throw EngineError("setCalConst", "Camera " + std::to_string(c) + ": " + e.reason());
        }
    }
    m_cams = std::move(cams);
    dataProc.FlagCal = flag;
    dataProc.NumCostCalib = count;
    // The old size and resolution belong to the old constants, and zero makes the next user call
    // evalGeometry. The dewarp maps are not dropped here: Stereo::run rebuilds them for the same
    // image size and plane only after initAlloc, so new constants need a new initAlloc.
    m_dwRows = m_dwCols = 0;
}

// Also called for its check alone, with the result ignored, where a method needs both cameras
// before it starts.
const CameraModel& StereoBase::camera(int c) const {
    if (c < 0 || c > 1 || !m_cams[c])
        throw EngineError(engineName(), "No calibration constants for camera " + std::to_string(c) + " (setCalConst).");
    return *m_cams[c];
}

// Coefficients of z = p0 + p1 x + p2 y. The returned values are also stored and compared later to
// notice that the plane has moved.
PlaneConst StereoBase::plane() const {
    return {vect.PianoLaser[0], vect.PianoLaser[1], vect.PianoLaser[2]};
}

// Derives the dewarped pixel size from the mean of the two cameras' mm per pixel at the centre of
// the region, then the number of rows and columns. RisxRadd and the sizes are written last, so a
// failed check leaves the former ones in place.
void StereoBase::evalGeometry() {
    camera(0);
    camera(1);
    const datiproc& d = dataProc;
    if (!(std::isfinite(d.xinfZC) && std::isfinite(d.xsupZC) && std::isfinite(d.yinfZC) && std::isfinite(d.ysupZC)) ||
        !(d.xsupZC > d.xinfZC) || !(d.ysupZC > d.yinfZC))
        throw EngineValueError("evalCommonZone",
                               framed("the common region (x from " + num(d.xinfZC) + " to " + num(d.xsupZC) +
                                      " mm, y from " + num(d.yinfZC) + " to " + num(d.ysupZC) + " mm) is empty"));
    const PlaneConst p = plane();
    const double xc = (d.xinfZC + d.xsupZC) / 2, yc = (d.yinfZC + d.ysupZC) / 2;
    const Eigen::Vector3d centre(xc, yc, p[0] + p[1] * xc + p[2] * yc);
    double mmPerPixel = 0;
    std::string problems;
    // Problems are gathered one per line, so that a single exception reports both cameras.
    auto add = [&problems](const std::string& part) {
        if (!problems.empty()) problems += '\n';
        problems += part;
    };
    for (int c = 0; c < 2; ++c) {
        const Eigen::Matrix<double, 2, 3> J = m_cams[c]->worldJacobian(centre);
        Eigen::Matrix2d Jp;
        // Chain rule along the plane: a step of 1 mm in x also changes z by p1 mm, so the z column
        // of the Jacobian contributes p1 times. The y column works likewise with p2.
        Jp.col(0) = J.col(0) + p[1] * J.col(2);
        Jp.col(1) = J.col(1) + p[2] * J.col(2);
        const double det = std::abs(Jp.determinant());
        // Written as a negated comparison so that a NaN determinant is refused as well.
        if (!(det > 0) || !std::isfinite(det)) {
            add(framed("camera " + std::to_string(c) + " does not see the centre of the common region"));
            continue;
        }
        // The determinant is an area ratio, in square pixels per square mm, so its root is pixels
        // per mm. With determinants of 100 and 400 the sum is 0.5/10 + 0.5/20 = 0.075 mm per
        // pixel.
        mmPerPixel += 0.5 / std::sqrt(det);
    }
    // Has to come before the resolution is used, because a skipped camera leaves its half out of
    // the mean.
    if (!problems.empty()) throw EngineValueError("evalCommonZone", problems);
    const double res = mmPerPixel;
    // Kept as doubles until the limits are checked, since a huge ratio would not fit an int. A
    // region 75 mm wide at 0.075 mm per pixel gives 1000 columns.
    const double cols = std::round((d.xsupZC - d.xinfZC) / res), rows = std::round((d.ysupZC - d.yinfZC) / res);
    // the dewarp maps hold 16 bytes per dewarped pixel
    if (cols > 20000 || rows > 20000 || cols * rows > 50e6)
        throw EngineValueError("evalCommonZone", framed("the common region is too large for the cameras' resolution (" +
                                                        num(cols) + " x " + num(rows) + " pixels)"));
    dataProc.RisxRadd = res;
    // A region narrower than half a pixel rounds to 0, and zero would read as geometry not yet
    // computed.
    m_dwCols = std::max(1, static_cast<int>(cols));
    m_dwRows = std::max(1, static_cast<int>(rows));
}

// Computes the geometry, then walks along the border of the common region and projects 64 points
// into each camera to see that they fall in the valid part of its image. The size and resolution
// are already stored when this second check throws.
void StereoBase::evalCommonZone() {
    evalGeometry();
    const ImageFrame f = imageFrame();
    if (f.validRows <= 0 || f.validCols <= 0) return; // image size not known: nothing more to check
    const datiproc& d = dataProc;
    const PlaneConst p = plane();
    std::string problems;
    auto add = [&problems](const std::string& part) {
        if (!problems.empty()) problems += '\n';
        problems += part;
    };
    const int n = 16;
    for (int c = 0; c < 2; ++c) {
        int outside = 0, unseen = 0;
        for (int side = 0; side < 4; ++side)
            for (int k = 0; k < n; ++k) {
                // t stops at 15/16, so each corner is tested once, as the first point of the
                // following side: side 0 ends short of xsupZC and side 1 starts there.
                const double t = static_cast<double>(k) / n;
                double x, y;
                switch (side) {
                case 0: x = d.xinfZC + t * (d.xsupZC - d.xinfZC), y = d.yinfZC; break;
                case 1: x = d.xsupZC, y = d.yinfZC + t * (d.ysupZC - d.yinfZC); break;
                case 2: x = d.xsupZC - t * (d.xsupZC - d.xinfZC), y = d.ysupZC; break;
                default: x = d.xinfZC, y = d.ysupZC - t * (d.ysupZC - d.yinfZC); break;
                }
                const Eigen::Vector2d img = m_cams[c]->worldToImg({x, y, p[0] + p[1] * x + p[2] * y});
                // Tested before the limits, because NaN makes all four comparisons below false and
                // the point would count as inside.
                if (!img.allFinite()) {
                    ++unseen;
                    continue;
                }
                // Pixel centres lie at +0.5, so n pixels from validCol0 cover the coordinates
                // validCol0 to validCol0 + n, both ends accepted. The message gives indices
                // instead, hence its - 1.
                if (img.x() < f.validCol0 || img.x() > f.validCol0 + f.validCols || img.y() < f.validRow0 ||
                    img.y() > f.validRow0 + f.validRows)
                    ++outside;
            }
        if (unseen)
            add(framed("camera " + std::to_string(c) + " does not see part of the common region"));
        else if (outside)
            add(framed("the common region is partly outside the image of camera " + std::to_string(c) +
                               " (rows " + std::to_string(f.validRow0) + " to " +
                               std::to_string(f.validRow0 + f.validRows - 1) + ", columns " +
                               std::to_string(f.validCol0) + " to " + std::to_string(f.validCol0 + f.validCols - 1) +
                               ")"));
    }
    if (!problems.empty()) throw EngineValueError("evalCommonZone", problems);
}

// Fills, for each camera, the array position that every dewarped pixel is read from. Each chunk of
// rows writes only its own elements, so the threads need no lock.
void StereoBase::buildDewarpMaps(ThreadTeam& team) {
    if (m_dwRows <= 0 || m_dwCols <= 0 || !(dataProc.RisxRadd > 0)) evalGeometry();
    const ImageFrame f = imageFrame();
    const PlaneConst p = plane();
    const size_t n = static_cast<size_t>(m_dwRows) * m_dwCols;
    const double res = dataProc.RisxRadd;
    for (int c = 0; c < 2; ++c) {
        m_mapX[c].resize(n);
        m_mapY[c].resize(n);
        const CameraModel& cam = *m_cams[c];
        const std::vector<double>& k = cam.constants();
        team.parallelFor(m_dwRows, 8, [&](int r0, int r1, int) {
            for (int r = r0; r < r1; ++r) {
                // Samples the centre of the dewarped pixel: with yinfZC = -37.5 and 0.075 mm per
                // pixel, row 0 lies at y = -37.4625.
                const double y = dataProc.yinfZC + (r + 0.5) * res;
                for (int col = 0; col < m_dwCols; ++col) {
                    const double x = dataProc.xinfZC + (col + 0.5) * res;
                    const double w[3] = {x, y, p[0] + p[1] * x + p[2] * y};
                    double img[2];
                    const size_t i = static_cast<size_t>(r) * m_dwCols + col;
                    if (!cam.project(k.data(), w, img)) {
                        m_mapX[c][i] = m_mapY[c][i] = fnan;
                        continue;
                    }
                    // pixel centres at +0.5; array index from the array's first pixel
                    m_mapX[c][i] = static_cast<float>(img[0] - 0.5 - f.col0);
                    // For example, image row coordinate 100.5 with row0 = 40 gives array row 60,
                    // exactly on a sample.
                    m_mapY[c][i] = static_cast<float>(img[1] - 0.5 - f.row0);
                }
            }
        }, {});
    }
}

void StereoBase::checkImage(const ImageView16& img, const char* what) const {
    if (!img.data || img.rows < 1 || img.cols < 1)
        throw EngineError(engineName(), std::string("The image of ") + what + " is missing or empty.");
}

// Resamples one image of camera c through its maps, which must already be built for the current
// geometry. m_src and m_coef are shared work buffers, so two calls on the same object must not
// overlap.
void StereoBase::dewarp(ThreadTeam& team, int c, const ImageView16& img, ImageF& out) {
    const ImageInterp ip = ImageInterp::fromCode(dataProc.FlagInt, "FlagInt");
    m_src.resize(img.rows, img.cols);
    // One running index serves both arrays, which requires the rows of img to follow each other
    // without padding.
    for (Eigen::Index i = 0; i < m_src.size(); ++i) m_src.data()[i] = img.data[i];
    // The result is held by reference, so m_src and m_coef must stay untouched until the sampling
    // below has finished. The inner lambda only drops the thread number that the team passes.
    const ImageF& samples = prepareSamples(m_src, ip, m_coef, [&](int n, const std::function<void(int, int)>& body) {
        team.parallelFor(n, 1, [&](int i0, int i1, int) { body(i0, i1); }, {});
    });
    out.resize(m_dwRows, m_dwCols);
    const SampleMap map{m_mapX[c].data(), m_mapY[c].data(), m_dwRows, m_dwCols, 1.0f, false};
    // The outer pixels count to their edges, half a pixel beyond their centres: 1024 columns
    // accept x from -0.5 to 1023.5.
    const float maxX = static_cast<float>(img.cols) - 0.5f, maxY = static_cast<float>(img.rows) - 0.5f;
    team.parallelFor(m_dwRows, 8, [&](int r0, int r1, int) {
        sampleRows(ip, samples, map, out, r0, r1);
        for (int r = r0; r < r1; ++r)
            for (int col = 0; col < m_dwCols; ++col) {
                const size_t i = static_cast<size_t>(r) * m_dwCols + col;
                const float x = m_mapX[c][i], y = m_mapY[c][i];
                // outside the array (or not seen: NaN fails both tests) is dark
                if (!(x >= -0.5f && x <= maxX && y >= -0.5f && y <= maxY)) out(r, col) = 0.0f;
            }
    }, {});
}

// ---------------------------------------------------------------- Stereo

Stereo::Stereo() = default;
Stereo::~Stereo() = default;

// The size of the images last seen wins over the calibrated one. The valid part runs from RigaPart
// and ColPart to the far edges: 1000 rows with RigaPart = 100 leave 900. With no size known the
// valid part is not positive, and evalCommonZone skips its border check.
StereoBase::ImageFrame Stereo::imageFrame() const {
    ImageFrame f;
    f.rows = m_rows > 0 ? m_rows : dataProc.ImgH;
    f.cols = m_cols > 0 ? m_cols : dataProc.ImgW;
    f.validRow0 = std::max(0, SPIVIn.RigaPart);
    f.validCol0 = std::max(0, SPIVIn.ColPart);
    f.validRows = f.rows - f.validRow0;
    f.validCols = f.cols - f.validCol0;
    return f;
}

// Checks the settings and drops what depends on earlier ones, so it must be called again after a
// change of constants. No maps are built yet, because the image size comes with the first run.
void Stereo::initAlloc(const FunOutHandle& fun) {
    camera(0);
    camera(1);
    // dt divides the result only when FlagRis is 0, so output in pixels accepts any value.
    if (!(SPIVIn.dt > 0) && SPIVIn.FlagRis == 0)
        throw EngineError("initAlloc", "The time between the frames (dt) must be positive.");
    // Called for its check alone; dewarp decodes the same code again when it needs it.
    ImageInterp::fromCode(dataProc.FlagInt, "FlagInt");
    if (m_dwRows <= 0 || !(dataProc.RisxRadd > 0)) evalGeometry();
    const int threads = std::max(1, Inp.FlagNumThreads);
    // The team is replaced only when the thread count changes, which avoids restarting threads at
    // each preparation.
    if (!m_team || m_team->size() != threads) m_team = std::make_unique<ThreadTeam>(threads);
    m_fun = fun;
    m_rows = m_cols = 0; // maps follow the first images
    // An empty grid fails the sameGrid test in reconstruct, which forces new node matrices for the
    // present cameras.
    m_gridX.resize(0, 0); // and so does the geometry of the nodes
}

// Processes one set of four images, indexed by camera and then by frame. Returns PIV_STOPPED as
// soon as the callback or a planar run asks to stop, and reconstruct is then not reached.
int Stereo::run(const StereoImages& images) {
    if (!m_team) throw EngineError("run", "The stereo object has not been prepared (initAlloc).");
    const char* names[2][2] = {{"camera 0, frame a", "camera 0, frame b"}, {"camera 1, frame a", "camera 1, frame b"}};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) checkImage(images[c][k], names[c][k]);
    const int rows = images[0][0].rows, cols = images[0][0].cols;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
            if (images[c][k].rows != rows || images[c][k].cols != cols)
                throw EngineError("run", "The four images must have the same size (" + std::string(names[c][k]) +
                                             " is " + std::to_string(images[c][k].rows) + "x" +
                                             std::to_string(images[c][k].cols) + ", camera 0, frame a " +
                                             std::to_string(rows) + "x" + std::to_string(cols) + ").");
    // A calibrated size of 0 means not given and matches any image.
    if ((dataProc.ImgH > 0 && dataProc.ImgH != rows) || (dataProc.ImgW > 0 && dataProc.ImgW != cols))
        throw EngineError("run", "The images are " + std::to_string(rows) + "x" + std::to_string(cols) +
                                     " but the calibrated images are " + std::to_string(dataProc.ImgH) + "x" +
                                     std::to_string(dataProc.ImgW) + ".");
    // Maps are kept from one set to the next and rebuilt on a new image size, a moved plane or the
    // first run after initAlloc.
    if (rows != m_rows || cols != m_cols || m_mapX[0].empty() || plane() != m_mapsPlane) {
        m_rows = rows;
        m_cols = cols;
        m_mapsPlane = plane();
        buildDewarpMaps(*m_team);
    }
    if (m_fun(-1, 0, nullptr)) return PIV_STOPPED;

    // The planar runs see dewarped images, whatever size the set-up gave.
    const int saveH = Inp.ImgH, saveW = Inp.ImgW;
    Inp.ImgH = Inp.ImgW = 0;
    // The destructor puts the sizes back on every way out: normal end, early stop or exception.
    struct Restore {
        PIV_Input& inp;
        int h, w;
        ~Restore() {
            inp.ImgH = h;
            inp.ImgW = w;
        }
    } restore{Inp, saveH, saveW};

    std::array<PIV_Output, 2> planar;
    for (int c = 0; c < 2; ++c) {
        ImageF a, b;
        dewarp(*m_team, c, images[c][0], a);
        dewarp(*m_team, c, images[c][1], b);
        SetImg(std::move(a), std::move(b));
        if (PIV_Run(m_fun) == PIV_STOPPED) return PIV_STOPPED;
        // PIV_Run leaves its results in this object's own PIV_Output part, so they are copied
        // before the second camera overwrites them.
        planar[c] = static_cast<const PIV_Output&>(*this);
        (c == 0 ? PD0 : PD1) = PD;
    }
    reconstruct(planar[0], planar[1]);
    return 0;
}

// Combines the two planar fields into three components. The apparent displacements go from pixels
// to mm, each node's 3x4 matrix turns the four values into one vector, and toVel gives the output
// unit. cam0 and cam1 must be copies, since this object's own fields are resized and overwritten
// here.
void Stereo::reconstruct(const PIV_Output& cam0, const PIV_Output& cam1) {
    const Eigen::Index R = cam0.x.rows(), C = cam0.x.cols();
    if (cam1.x.rows() != R || cam1.x.cols() != C)
        throw EngineError("run", "The two cameras' grids differ.");
    const double res = dataProc.RisxRadd;
    const PlaneConst p = plane();
    const bool pixels = SPIVIn.FlagRis != 0;
    // With res = 0.075, a displacement of 0.15 mm becomes 2 pixels; with dt = 100, 0.2 mm becomes
    // 2.
    const double toVel = pixels ? 1.0 / res : 1000.0 / SPIVIn.dt; // mm per pair to output units
    x.resize(R, C);
    y.resize(R, C);
    z.resize(R, C);
    u.resize(R, C);
    v.resize(R, C);
    w.resize(R, C);
    FCl.resize(R, C);
    sn.resize(R, C);
    Info.resize(R, C);
    // The geometry of every node depends only on the grid: solved once while the grid stays.
    const bool sameGrid = m_solvePlane == p && m_gridX.rows() == R && m_gridX.cols() == C &&
                          (m_gridX == cam0.x).all() && (m_gridY == cam0.y).all();
    // The sizes are compared before the elements because Eigen needs equal shapes for that. The
    // camera constants are not part of the test; initAlloc covers them by emptying m_gridX.
    if (!sameGrid) {
        m_solvePlane = p;
        m_gridX = cam0.x;
        m_gridY = cam0.y;
        m_solve.assign(static_cast<size_t>(R * C), NodeSolve{});
        m_team->parallelFor(static_cast<int>(R), 4, [&](int r0, int r1, int) {
            for (int r = r0; r < r1; ++r)
                for (Eigen::Index c = 0; c < C; ++c) {
                    const double X = worldX(cam0.x(r, c)), Y = worldY(cam0.y(r, c));
                    const double Z = p[0] + p[1] * X + p[2] * Y;
                    // Each camera's apparent displacement on the plane is A_c d, with
                    // A_c = (dImg/dPlane)^-1 dImg/dWorld; both cameras give 4 equations for d.
                    Eigen::Matrix<double, 4, 3> A;
                    NodeSolve& ns = m_solve[static_cast<size_t>(r * C + c)];
                    ns.ok = true;
                    // Stops at the first camera that fails, as a node needs both.
                    for (int k = 0; k < 2 && ns.ok; ++k) {
                        const Eigen::Matrix<double, 2, 3> J = m_cams[k]->worldJacobian({X, Y, Z});
                        Eigen::Matrix2d Jp;
                        Jp.col(0) = J.col(0) + p[1] * J.col(2);
                        Jp.col(1) = J.col(1) + p[2] * J.col(2);
                        ns.ok = J.allFinite() && std::abs(Jp.determinant()) > 0;
                        // Camera 0 fills rows 0 and 1, camera 1 rows 2 and 3, the order in which b
                        // is put together below. On a plane with p1 = p2 = 0, if the cameras see x
                        // displacements of dx + 0.5 dz and dx - 0.5 dz, then 0.3 and 0.1 mm give
                        // dx = 0.2 and dz = 0.2.
                        if (ns.ok) A.block<2, 3>(2 * k, 0) = Jp.inverse() * J;
                    }
                    if (ns.ok) {
                        // least squares d = (A^T A)^-1 A^T b, kept as one 3x4 matrix
                        ns.P = (A.transpose() * A).inverse() * A.transpose();
                        // Two cameras with the same viewing direction make A^T A singular, and its
                        // inverse can then hold infinities or NaN.
                        ns.ok = ns.P.allFinite();
                    }
                }
        }, {});
    }
    m_team->parallelFor(static_cast<int>(R), 4, [&](int r0, int r1, int) {
        for (int r = r0; r < r1; ++r)
            for (Eigen::Index c = 0; c < C; ++c) {
                const double X = worldX(cam0.x(r, c)), Y = worldY(cam0.y(r, c));
                const double Z = p[0] + p[1] * X + p[2] * Y;
                const NodeSolve& ns = m_solve[static_cast<size_t>(r * C + c)];
                bool ok = ns.ok;
                Eigen::Vector3d d = Eigen::Vector3d::Zero();
                if (ok) {
                    const Eigen::Vector4d b(cam0.u(r, c) * res, cam0.v(r, c) * res, cam1.u(r, c) * res,
                                            cam1.v(r, c) * res);
                    d = ns.P * b;
                    ok = d.allFinite();
                    // A node without a solution gets zeros instead of NaN, and its Info tells it
                    // apart from a true zero.
                    if (!ok) d.setZero();
                }
                if (pixels) {
                    x(r, c) = cam0.x(r, c);
                    y(r, c) = cam0.y(r, c);
                    // Brings the height to dewarped pixels, the unit x and y already have.
                    z(r, c) = Z / res;
                } else {
                    x(r, c) = X;
                    y(r, c) = Y;
                    z(r, c) = Z;
                }
                u(r, c) = d.x() * toVel;
                v(r, c) = d.y() * toVel;
                w(r, c) = d.z() * toVel;
                // The weaker camera decides, since the vector depends on both measurements.
                FCl(r, c) = std::min(cam0.FCl(r, c), cam1.FCl(r, c));
                sn(r, c) = std::min(cam0.sn(r, c), cam1.sn(r, c));
                // A node is good only if it was solved and both planar vectors are marked InfoSi.
                Info(r, c) = ok && cam0.Info(r, c) == Inp.InfoSi && cam1.Info(r, c) == Inp.InfoSi ? Inp.InfoSi
                                                                                                   : Inp.InfoNo;
            }
    }, {});
}

// ---------------------------------------------------------------- StereoDisp

StereoDisp::StereoDisp() = default;
StereoDisp::~StereoDisp() = default;

// Here the array itself starts at image pixel (RigaPart, ColPart) and is valid throughout, while
// Stereo skips a margin inside a larger array. With RigaPart = 40 and ImgH = 1000 it covers image
// rows 40 to 1039.
StereoBase::ImageFrame StereoDisp::imageFrame() const {
    ImageFrame f;
    f.row0 = SPIVIn.RigaPart;
    f.col0 = SPIVIn.ColPart;
    f.rows = dataProc.ImgH;
    f.cols = dataProc.ImgW;
    f.validRow0 = f.row0;
    f.validCol0 = f.col0;
    f.validRows = f.rows;
    f.validCols = f.cols;
    return f;
}

// Checks the settings, then spreads the correlation windows evenly over the dewarped region.
// m_ready is set at the very end, after every check has passed.
void StereoDisp::initAllocDisp() {
    camera(0);
    camera(1);
    const DispAvgCorr& a = dispAvCo;
    if (a.HCella < 4 || a.WCella < 4)
        throw EngineError("initAllocDisp", "The disparity windows must be at least 4x4 pixels (" +
                                               std::to_string(a.HCella) + "x" + std::to_string(a.WCella) + ").");
    if (a.HGrid < 1 || a.WGrid < 1) throw EngineError("initAllocDisp", "The window spacings must be positive.");
    if (a.N_NormEpi < 1) throw EngineError("initAllocDisp", "The half-width across the epipolar line must be positive.");
    // The negated comparisons refuse NaN too, and isfinite refuses an infinite numStd.
    if (a.RaggioFiltro < 0 || a.nIterMaxValid < 0 || !(a.numStd >= 0) || !std::isfinite(a.numStd) ||
        !(a.SogliaCor >= 0 && a.SogliaCor <= 1))
        throw EngineError("initAllocDisp", "The outlier settings are out of range.");
    if (dataProc.ImgH < 1 || dataProc.ImgW < 1)
        throw EngineError("initAllocDisp", "The size of the processed region is not set (ImgH, ImgW).");
    ImageInterp::fromCode(dataProc.FlagInt, "FlagInt");
    if (m_dwRows <= 0 || !(dataProc.RisxRadd > 0)) evalGeometry();
    // Ensures at least one window in each direction in the divisions below.
    if (a.HCella > m_dwRows || a.WCella > m_dwCols)
        throw EngineError("initAllocDisp", "The disparity window (" + std::to_string(a.HCella) + "x" +
                                               std::to_string(a.WCella) + ") is larger than the dewarped region (" +
                                               std::to_string(m_dwRows) + "x" + std::to_string(m_dwCols) + ").");
    // Unlike Stereo::initAlloc, where zero or less gives one thread, it means all hardware threads
    // here.
    const int threads = defaultThreads(dataProc.FlagNumThreads);
    if (!m_team || m_team->size() != threads) m_team = std::make_unique<ThreadTeam>(threads);
    // Counts the windows that fit completely: 1000 rows, windows of 64 and a spacing of 32 give 1
    // + 936 / 32 = 30, the division rounding down.
    m_nWinY = 1 + (m_dwRows - a.HCella) / a.HGrid;
    m_nWinX = 1 + (m_dwCols - a.WCella) / a.WGrid;
    // every window keeps its summed correlation map (doubles)
    const double bytes = 8.0 * m_nWinY * m_nWinX * a.HCella * a.WCella;
    // The product starts from a double, so it cannot overflow an int. 30 x 30 windows of 64 x 64
    // need about 29.5 MB.
    if (bytes > 2e9)
        throw EngineError("initAllocDisp", "The disparity windows would need " + num(bytes / 1e9) +
                                               " GB of correlation maps; use larger window spacings.");
    // Centres the windows: in the same example they span 29 * 32 + 64 = 992 rows, so 8 are left
    // and the first window starts at row 4. An odd remainder leaves the extra row at the end.
    const int offY = (m_dwRows - ((m_nWinY - 1) * a.HGrid + a.HCella)) / 2;
    const int offX = (m_dwCols - ((m_nWinX - 1) * a.WGrid + a.WCella)) / 2;
    // Fresh windows discard whatever the previous ones had gathered.
    m_win.assign(static_cast<size_t>(m_nWinY) * m_nWinX, Window{});
    for (int i = 0; i < m_nWinY; ++i)
        for (int j = 0; j < m_nWinX; ++j) {
            Window& w = m_win[static_cast<size_t>(i) * m_nWinX + j];
            w.r0 = offY + i * a.HGrid;
            w.c0 = offX + j * a.WGrid;
        }
    m_ready = true;
    // The region or the cameras may have changed since the maps were last built.
    m_mapsReady = false;
}

} // namespace Fluxa_lib
