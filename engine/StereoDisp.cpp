// The disparity between the two cameras' dewarped images, correlated over every
// image of an iteration, gives how far the particles lie off the assumed laser
// plane; a plane fitted to those heights is the next iteration's plane.
//
// A particle Δz above the plane appears in camera c's dewarped image displaced by
// g_c Δz, g_c = (dImg/dPlane)^-1 dImg/dz. The disparity of camera 1 against camera 0
// is (g_1 - g_0) Δz: it lies along the epipolar direction e = (g_1 - g_0)/|g_1 - g_0|
// with the length (ta1 - ta0) Δz, ta_c = g_c . e. Across e only calibration
// errors remain.

#include "engine/Correlator.h"
#include "engine/DisparityPeak.h"
#include "engine/Stereo.h"
#include "engine/ThreadTeam.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Fluxa_lib {

// Linearises both cameras about each window's centre on the current plane, so that calcDisparity
// can turn a disparity into a height. It needs initAllocDisp first, and it must run again after
// each successful calcDisparity, because the new plane makes the maps and these directions stale.
void StereoDisp::evaldXdY() {
    if (!m_ready) throw EngineError("evaldXdY", "The disparity object has not been prepared (initAllocDisp).");
    buildDewarpMaps(*m_team);
    const PlaneConst p = plane();
    const int H = dispAvCo.HCella, W = dispAvCo.WCella;
    for (Window& w : m_win) {
        const double X = worldX(w.c0 + W / 2.0), Y = worldY(w.r0 + H / 2.0);
        const Eigen::Vector3d P(X, Y, p[0] + p[1] * X + p[2] * Y);
        Eigen::Vector2d g[2];
        w.seen = true;
        for (int c = 0; c < 2; ++c) {
            const Eigen::Matrix<double, 2, 3> J = m_cams[c]->worldJacobian(P);
            Eigen::Matrix2d Jp;
            // A step along x on the tilted plane also changes z by p[1] per mm, so the z column
            // enters through the chain rule; the next line does the same for y with p[2].
            Jp.col(0) = J.col(0) + p[1] * J.col(2);
            Jp.col(1) = J.col(1) + p[2] * J.col(2);
            // Written as a negated comparison so that a NaN determinant fails too. The window is
            // then marked unseen and calcDisparity passes over it, whatever direction the zeroed g
            // gives below.
            if (!J.allFinite() || !(std::abs(Jp.determinant()) > 0)) {
                w.seen = false;
                g[c].setZero();
                continue;
            }
            // The shift on the plane, in mm per mm of height, that moves the image as much as a
            // unit step in z does.
            g[c] = Jp.inverse() * J.col(2);
        }
        const Eigen::Vector2d d = g[1] - g[0];
        const double n = d.norm();
        // When both cameras view the window from the same direction, e has no meaning and x is
        // taken instead of dividing by zero; ta0 and ta1 then practically agree and calcDisparity
        // skips the window. Otherwise ta1 - ta0 equals n: g0 = (-0.5, 0) and g1 = (0.5, 0) give e
        // = (1, 0), ta0 = -0.5, ta1 = 0.5.
        w.ex = n > 1e-12 ? d.x() / n : 1.0;
        w.ey = n > 1e-12 ? d.y() / n : 0.0;
        w.ta0 = g[0].x() * w.ex + g[0].y() * w.ey;
        w.ta1 = g[1].x() * w.ex + g[1].y() * w.ey;
    }
    // Sums taken with the old maps would put the peaks in the wrong place for the new plane, so
    // every iteration starts from zero.
    m_cc.assign(m_win.size() * static_cast<size_t>(H) * W, 0.0);
    m_energy.assign(m_win.size() * 2, 0.0);
    m_nImages = 0;
    m_mapsReady = true;
}

// Can be called for any number of image pairs between evaldXdY and calcDisparity. Each frame of
// camera 0 is correlated with the same frame of camera 1, never a with b, so particle motion
// between the frames does not enter the disparity.
void StereoDisp::deWarpAndCalcCC(const StereoImages& images) {
    if (!m_mapsReady) throw EngineError("deWarpAndCalcCC", "The viewing directions have not been evaluated (evaldXdY).");
    const int H = dispAvCo.HCella, W = dispAvCo.WCella;
    const size_t N = static_cast<size_t>(H) * W;
    const FftPlanPair& plans = fftPlans(H, W);
    ImageF f, g;
    for (int k = 0; k < 2; ++k) {
        if (!images[0][k].data || !images[1][k].data) continue;
        checkImage(images[0][k], k ? "camera 0, frame b" : "camera 0, frame a");
        checkImage(images[1][k], k ? "camera 1, frame b" : "camera 1, frame a");
        dewarp(*m_team, 0, images[0][k], f);
        dewarp(*m_team, 1, images[1][k], g);
        // Each window adds only to its own slice of m_cc and m_energy, so the threads need no
        // lock. The FFT buffers belong to the chunk while the plans are shared, which FFTW allows
        // for its execute calls; fftwf_malloc gives the alignment that plans run on new arrays
        // rely on.
        m_team->parallelFor(static_cast<int>(m_win.size()), 1, [&](int w0, int w1, int) {
            FftwBuffer<fftwf_complex> z(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * N)));
            FftwBuffer<fftwf_complex> Z(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * N)));
            for (int wi = w0; wi < w1; ++wi) {
                const Window& win = m_win[wi];
                // The window means are removed first; otherwise the background would add a
                // constant pedestal to the map and inflate the energies.
                double mf = 0, mg = 0;
                for (int r = 0; r < H; ++r)
                    for (int c = 0; c < W; ++c) {
                        mf += f(win.r0 + r, win.c0 + c);
                        mg += g(win.r0 + r, win.c0 + c);
                    }
                mf /= static_cast<double>(N);
                mg /= static_cast<double>(N);
                double ef = 0, eg = 0;
                for (int r = 0; r < H; ++r)
                    for (int c = 0; c < W; ++c) {
                        const double a = f(win.r0 + r, win.c0 + c) - mf, b = g(win.r0 + r, win.c0 + c) - mg;
                        // Both windows are real, so f goes into the real part and g into the
                        // imaginary part, and one transform serves for two.
                        z[static_cast<size_t>(r) * W + c][0] = static_cast<float>(a);
                        z[static_cast<size_t>(r) * W + c][1] = static_cast<float>(b);
                        ef += a * a;
                        eg += b * b;
                    }
                // The energies are summed over the images just as the correlations are, so the
                // division in calcDisparity keeps the ensemble map between -1 and 1 up to
                // rounding.
                m_energy[2 * static_cast<size_t>(wi)] += ef;
                m_energy[2 * static_cast<size_t>(wi) + 1] += eg;
                fftwf_execute_dft(plans.forward, z.get(), Z.get());
                // F = (Z(k) + conj Z(-k)) / 2, G = (Z(k) - conj Z(-k)) / 2i; conj(F) G back.
                for (int ky = 0; ky < H; ++ky)
                    for (int kx = 0; kx < W; ++kx) {
                        const size_t i = static_cast<size_t>(ky) * W + kx;
                        // Index of the frequency -k on the periodic grid: with H = 256, ky = 1
                        // pairs with row 255 and ky = 0 with itself.
                        const size_t j = static_cast<size_t>((H - ky) % H) * W + (W - kx) % W;
                        const double zr = Z[i][0], zi = Z[i][1], wr = Z[j][0], wi2 = -Z[j][1];
                        const double Fr = 0.5 * (zr + wr), Fi = 0.5 * (zi + wi2);
                        const double Gr = 0.5 * (zi - wi2), Gi = -0.5 * (zr - wr);
                        // z is free again after the forward transform and takes the product
                        // spectrum. Conjugating F, not G, puts the peak at the displacement of
                        // camera 1 relative to camera 0, the sign that dz relies on.
                        z[i][0] = static_cast<float>(Fr * Gr + Fi * Gi);
                        z[i][1] = static_cast<float>(Fr * Gi - Fi * Gr);
                    }
                fftwf_execute_dft(plans.backward, z.get(), Z.get());
                double* acc = m_cc.data() + static_cast<size_t>(wi) * N;
                const double inv = 1.0 / static_cast<double>(N);
                // FFTW does not scale its transforms, so the round trip returns N times the
                // correlation. Dividing by N leaves plain sums of products, in the same units as
                // the energies.
                for (size_t i = 0; i < N; ++i) acc[i] += Z[i][0] * inv;
            }
        }, {});
        ++m_nImages;
    }
}

// Finds the peaks window by window in parallel, rejects outliers, fits the plane through the
// remaining heights and then publishes results and statistics. If no window survives it throws
// before the plane, the sums or m_mapsReady change, though vect.CCrot has been overwritten by
// then.
void StereoDisp::calcDisparity() {
    if (!m_mapsReady) throw EngineError("calcDisparity", "The viewing directions have not been evaluated (evaldXdY).");
    if (m_nImages == 0) throw EngineError("calcDisparity", "No image pair of both cameras was correlated.");
    const DispAvgCorr& a = dispAvCo;
    const int H = a.HCella, W = a.WCella, Nt = a.N_NormEpi, ht = 2 * Nt + 1;
    const size_t N = static_cast<size_t>(H) * W;
    const double res = dataProc.RisxRadd;
    const PlaneConst p = plane();
    const int nWin = static_cast<int>(m_win.size());
    vect.CCrot.resize(m_nWinY, m_nWinX, ht, W);

    // Why a window gave no disparity, for the message when none did.
    enum class Miss { none, unseen, noise, border };
    struct Node {
        double X = 0, Y = 0, zPlane = 0, dz = 0, dPar = 0, dOrt = 0, width = 0;
        // Starting as unseen lets the early exit in the loop below leave a window without setting
        // a reason.
        Miss miss = Miss::unseen;
        bool valid() const { return miss == Miss::none; }
    };
    std::vector<Node> nodes(nWin);
    m_team->parallelFor(nWin, 1, [&](int w0, int w1, int) {
        for (int wi = w0; wi < w1; ++wi) {
            const Window& win = m_win[wi];
            Node& nd = nodes[wi];
            nd.X = worldX(win.c0 + W / 2.0);
            nd.Y = worldY(win.r0 + H / 2.0);
            nd.zPlane = p[0] + p[1] * nd.X + p[2] * nd.Y;
            const double norm = std::sqrt(m_energy[2 * static_cast<size_t>(wi)] * m_energy[2 * static_cast<size_t>(wi) + 1]);
            const double* cc = m_cc.data() + static_cast<size_t>(wi) * N;
            const int ti = wi / m_nWinX, tj = wi % m_nWinX;
            // the map along (s) and across (t) the epipolar direction, bilinear on the circular plane
            auto at = [&](double dx, double dy) {
                // floor, not truncation, keeps the weights ux and uy within 0 to 1 for negative
                // shifts as well.
                const double fx = std::floor(dx), fy = std::floor(dy);
                const double ux = dx - fx, uy = dy - fy;
                auto v = [&](int yy, int xx) {
                    // Zero shift is at index 0 and negative shifts wrap to the end. The remainder
                    // of a negative number is negative or zero in C++, hence the added H: row -3
                    // of 256 becomes 253.
                    return cc[static_cast<size_t>(((yy % H) + H) % H) * W + ((xx % W) + W) % W];
                };
                const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                return (1 - uy) * ((1 - ux) * v(y0, x0) + ux * v(y0, x0 + 1)) +
                       uy * ((1 - ux) * v(y0 + 1, x0) + ux * v(y0 + 1, x0 + 1));
            };
            for (int r = 0; r < ht; ++r)
                for (int c = 0; c < W; ++c) {
                    // The sampled shift is s e + t (-ey, ex). With W = 256 and Nt = 40, row 45 and
                    // column 138 give t = 5 and s = 10; for e = (0, 1) that reads the map at dx =
                    // -5, dy = 10.
                    const double t = r - Nt, s = c - W / 2;
                    const double val = norm > 0 ? at(s * win.ex - t * win.ey, s * win.ey + t * win.ex) / norm : 0.0;
                    vect.CCrot(ti, tj, r, c) = static_cast<float>(val);
                }
            // The rotated map is already stored, so skipped windows can still be inspected in
            // vect.CCrot. The tangent limit protects the division that gives dz.
            if (!(norm > 0) || !win.seen || !(std::abs(win.ta1 - win.ta0) > 1e-6)) continue;
            const DispPeak pk = findDispPeak(&vect.CCrot(ti, tj, 0, 0), ht, W, a.RaggioFiltro, a.SogliaCor);
            if (!pk.accepted()) {
                nd.miss = pk.snr < kDispMinPeakSnr ? Miss::noise : Miss::border;
                continue;
            }
            nd.miss = Miss::none;
            nd.dPar = pk.s;
            nd.dOrt = pk.t;
            // Along the epipolar direction the peak is as wide as a particle
            // and the spread of the disparities, across it as a particle; the
            // disparities spread as the product of the sheet's light in both
            // cameras, a profile sqrt(2) narrower than the sheet.
            const double varShare = truncatedVarianceShare(pk.level);
            // Noise can make the peak narrower along e than across it; the difference is then
            // clamped to zero before the root. A difference of 4 with a share of 0.5 gives 4 *
            // 1.414 * sqrt(8) = 16 pixels.
            nd.width =
                4 * std::sqrt(2.0) * (varShare > 0 ? std::sqrt(std::max(0.0, pk.varS - pk.varT) / varShare) : 0.0);
            // Pixels to mm, then to height: 10 pixels at 0.05 mm with ta1 - ta0 = 1 is 0.5 mm off
            // the plane.
            nd.dz = nd.dPar * res / (win.ta1 - win.ta0);
        }
    }, {});

    std::vector<char> inlier(nWin, 0);
    std::vector<std::array<double, 2>> disparity(nWin);
    for (int wi = 0; wi < nWin; ++wi) {
        // Kept apart from the nodes' own validity: the median test works on these flags, and a
        // window it rejects still has its measured values in vect.
        inlier[wi] = nodes[wi].valid();
        disparity[wi] = {nodes[wi].dPar, nodes[wi].dOrt};
    }
    const int nFound = static_cast<int>(std::count(inlier.begin(), inlier.end(), 1));
    if (nFound == 0) {
        const auto missed = [&](Miss m) {
            return std::to_string(std::count_if(nodes.begin(), nodes.end(), [m](const Node& n) { return n.miss == m; }));
        };
        throw EngineError("calcDisparity",
                          "No valid disparity window: of " + std::to_string(nWin) + " windows, " +
                              missed(Miss::noise) + " hold no correlation peak standing out of the noise, " +
                              missed(Miss::border) + " a peak whose points above the threshold reach the border of "
                                                     "the band across the epipolar line, and " +
                              missed(Miss::unseen) + " are not seen by both cameras.");
    }
    dispMedianTest(inlier, disparity, m_nWinY, m_nWinX, a.nIterMaxValid, a.numStd);
    const int nIn = static_cast<int>(std::count(inlier.begin(), inlier.end(), 1));
    if (nIn == 0)
        throw EngineError("calcDisparity", "The median test rejected every disparity window (" +
                                               std::to_string(nFound) +
                                               " found); raise its threshold in standard deviations.");

    // The plane through the measured heights; the slopes need three windows
    // not on one line, else the plane only moves along z.
    Eigen::Matrix3d M = Eigen::Matrix3d::Zero();
    Eigen::Vector3d b = Eigen::Vector3d::Zero();
    double sdz = 0;
    for (int wi = 0; wi < nWin; ++wi) {
        if (!inlier[wi]) continue;
        const Eigen::Vector3d row(1, nodes[wi].X, nodes[wi].Y);
        M += row * row.transpose();
        // Absolute heights are fitted, not corrections, so the solution replaces the old plane
        // instead of being added to it.
        b += row * (nodes[wi].zPlane + nodes[wi].dz);
        sdz += nodes[wi].dz;
    }
    Eigen::Vector3d fitted;
    // Determinant and cubed trace both grow with the third power of the matrix entries, which
    // makes the limit relative. Windows on one line give a determinant of zero up to rounding.
    const bool slopes = nIn >= 3 && std::abs(M.determinant()) > 1e-12 * std::pow(M.trace(), 3);
    if (slopes)
        fitted = M.ldlt().solve(b);
    else
        fitted = Eigen::Vector3d(p[0] + sdz / nIn, p[1], p[2]);

    vect.x.resize(m_nWinY, m_nWinX);
    vect.y.resize(m_nWinY, m_nWinX);
    vect.z.resize(m_nWinY, m_nWinX);
    vect.dPar.resize(m_nWinY, m_nWinX);
    vect.dOrt.resize(m_nWinY, m_nWinX);
    double sPar = 0, sOrt = 0, sW = 0, sT0 = 0, sT1 = 0;
    for (int wi = 0; wi < nWin; ++wi) {
        const int i = wi / m_nWinX, j = wi % m_nWinX;
        const Node& nd = nodes[wi];
        vect.x(i, j) = nd.X;
        vect.y(i, j) = nd.Y;
        vect.z(i, j) = nd.zPlane + (nd.valid() ? nd.dz : 0.0);
        vect.dPar(i, j) = nd.valid() ? nd.dPar : 0.0;
        vect.dOrt(i, j) = nd.valid() ? nd.dOrt : 0.0;
        // The plane and the means use the same windows; nIn is above zero here, so the divisions
        // below are defined.
        if (!inlier[wi]) continue;
        sPar += std::abs(nd.dPar);
        sOrt += std::abs(nd.dOrt);
        sW += nd.width;
        sT0 += m_win[wi].ta0;
        sT1 += m_win[wi].ta1;
    }
    DispAvgCorr& o = dispAvCo;
    o.nValid = nIn;
    o.nWindows = nWin;
    o.FlagSlopes = slopes ? 1 : 0;
    o.dParMean = sPar / nIn;
    o.dOrtMean = sOrt / nIn;
    o.DeltaZ = sW / nIn;
    o.ta0Mean = sT0 / nIn;
    o.ta1Mean = sT1 / nIn;
    // Counts windows without an accepted peak as well as those the median test rejected: 90 used
    // out of 100 gives 0.1.
    o.percOutlier = 1.0 - static_cast<double>(nIn) / nWin;
    vect.PianoLaser = {static_cast<float>(fitted[0]), static_cast<float>(fitted[1]), static_cast<float>(fitted[2])};
    m_mapsReady = false; // the maps belong to the old plane
}

} // namespace Fluxa_lib
