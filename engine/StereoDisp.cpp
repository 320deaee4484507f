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
#include "engine/Stereo.h"
#include "engine/ThreadTeam.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Fluxa_lib {

namespace {

// Sub-pixel offset and variance of a peak from three samples (Gaussian where
// all are positive, else parabolic; the variance is then 0).
void peakFit3(double cm, double c0, double cp, double& off, double& var) {
    off = 0;
    var = 0;
    if (cm > 0 && c0 > 0 && cp > 0) {
        const double lm = std::log(cm), l0 = std::log(c0), lp = std::log(cp);
        const double den = lm + lp - 2 * l0;
        if (den < 0) {
            off = 0.5 * (lm - lp) / den;
            var = -1.0 / den;
        }
    } else {
        const double den = cm + cp - 2 * c0;
        if (den < 0) off = 0.5 * (cm - cp) / den;
    }
    off = std::clamp(off, -1.0, 1.0);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + m, v.end());
    return v[m];
}

} // namespace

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
            Jp.col(0) = J.col(0) + p[1] * J.col(2);
            Jp.col(1) = J.col(1) + p[2] * J.col(2);
            if (!J.allFinite() || !(std::abs(Jp.determinant()) > 0)) {
                w.seen = false;
                g[c].setZero();
                continue;
            }
            g[c] = Jp.inverse() * J.col(2);
        }
        const Eigen::Vector2d d = g[1] - g[0];
        const double n = d.norm();
        w.ex = n > 1e-12 ? d.x() / n : 1.0;
        w.ey = n > 1e-12 ? d.y() / n : 0.0;
        w.ta0 = g[0].x() * w.ex + g[0].y() * w.ey;
        w.ta1 = g[1].x() * w.ex + g[1].y() * w.ey;
    }
    m_cc.assign(m_win.size() * static_cast<size_t>(H) * W, 0.0);
    m_energy.assign(m_win.size() * 2, 0.0);
    m_nImages = 0;
    m_mapsReady = true;
}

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
        m_team->parallelFor(static_cast<int>(m_win.size()), 1, [&](int w0, int w1, int) {
            FftwBuffer<fftwf_complex> z(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * N)));
            FftwBuffer<fftwf_complex> Z(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * N)));
            for (int wi = w0; wi < w1; ++wi) {
                const Window& win = m_win[wi];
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
                        z[static_cast<size_t>(r) * W + c][0] = static_cast<float>(a);
                        z[static_cast<size_t>(r) * W + c][1] = static_cast<float>(b);
                        ef += a * a;
                        eg += b * b;
                    }
                m_energy[2 * static_cast<size_t>(wi)] += ef;
                m_energy[2 * static_cast<size_t>(wi) + 1] += eg;
                fftwf_execute_dft(plans.forward, z.get(), Z.get());
                // F = (Z(k) + conj Z(-k)) / 2, G = (Z(k) - conj Z(-k)) / 2i; conj(F) G back.
                for (int ky = 0; ky < H; ++ky)
                    for (int kx = 0; kx < W; ++kx) {
                        const size_t i = static_cast<size_t>(ky) * W + kx;
                        const size_t j = static_cast<size_t>((H - ky) % H) * W + (W - kx) % W;
                        const double zr = Z[i][0], zi = Z[i][1], wr = Z[j][0], wi2 = -Z[j][1];
                        const double Fr = 0.5 * (zr + wr), Fi = 0.5 * (zi + wi2);
                        const double Gr = 0.5 * (zi - wi2), Gi = -0.5 * (zr - wr);
                        z[i][0] = static_cast<float>(Fr * Gr + Fi * Gi);
                        z[i][1] = static_cast<float>(Fr * Gi - Fi * Gr);
                    }
                fftwf_execute_dft(plans.backward, z.get(), Z.get());
                double* acc = m_cc.data() + static_cast<size_t>(wi) * N;
                const double inv = 1.0 / static_cast<double>(N);
                for (size_t i = 0; i < N; ++i) acc[i] += Z[i][0] * inv;
            }
        }, {});
        ++m_nImages;
    }
}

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

    struct Node {
        double X = 0, Y = 0, zPlane = 0, dz = 0, dPar = 0, dOrt = 0, width = 0;
        bool valid = false;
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
                const double fx = std::floor(dx), fy = std::floor(dy);
                const double ux = dx - fx, uy = dy - fy;
                auto v = [&](int yy, int xx) {
                    return cc[static_cast<size_t>(((yy % H) + H) % H) * W + ((xx % W) + W) % W];
                };
                const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                return (1 - uy) * ((1 - ux) * v(y0, x0) + ux * v(y0, x0 + 1)) +
                       uy * ((1 - ux) * v(y0 + 1, x0) + ux * v(y0 + 1, x0 + 1));
            };
            double best = -2;
            int bt = 0, bs = 0;
            for (int r = 0; r < ht; ++r)
                for (int c = 0; c < W; ++c) {
                    const double t = r - Nt, s = c - W / 2;
                    const double val = norm > 0 ? at(s * win.ex - t * win.ey, s * win.ey + t * win.ex) / norm : 0.0;
                    vect.CCrot(ti, tj, r, c) = static_cast<float>(val);
                    if (r > 0 && r < ht - 1 && c > 0 && c < W - 1 && val > best) {
                        best = val;
                        bt = r;
                        bs = c;
                    }
                }
            if (!(norm > 0) || !win.seen || best < a.SogliaCor || !(std::abs(win.ta1 - win.ta0) > 1e-6)) continue;
            double os, vs, ot, vt;
            peakFit3(vect.CCrot(ti, tj, bt, bs - 1), best, vect.CCrot(ti, tj, bt, bs + 1), os, vs);
            peakFit3(vect.CCrot(ti, tj, bt - 1, bs), best, vect.CCrot(ti, tj, bt + 1, bs), ot, vt);
            nd.dPar = bs - W / 2 + os;
            nd.dOrt = bt - Nt + ot;
            nd.width = 4 * std::sqrt(std::max(0.0, vs - vt));
            nd.dz = nd.dPar * res / (win.ta1 - win.ta0);
            nd.valid = true;
        }
    }, {});

    // Median test among the neighbours within RaggioFiltro windows.
    std::vector<double> resid(nWin, 0.0);
    std::vector<double> absRes;
    for (int wi = 0; wi < nWin; ++wi) {
        if (!nodes[wi].valid) continue;
        const int i = wi / m_nWinX, j = wi % m_nWinX, R = a.RaggioFiltro;
        std::vector<double> nb;
        for (int di = -R; di <= R; ++di)
            for (int dj = -R; dj <= R; ++dj) {
                const int ii = i + di, jj = j + dj;
                if ((di || dj) && ii >= 0 && ii < m_nWinY && jj >= 0 && jj < m_nWinX && nodes[ii * m_nWinX + jj].valid)
                    nb.push_back(nodes[ii * m_nWinX + jj].dz);
            }
        if (nb.empty()) continue;
        resid[wi] = nodes[wi].dz - median(nb);
        absRes.push_back(std::abs(resid[wi]));
    }
    const double scale = std::max(1.4826 * median(absRes), res);
    std::vector<char> inlier(nWin, 0);
    for (int wi = 0; wi < nWin; ++wi)
        inlier[wi] = nodes[wi].valid && std::abs(resid[wi]) <= a.numStd * scale;

    // Plane through the measured heights, outliers about it removed round by round.
    Eigen::Vector3d plane(p[0], p[1], p[2]);
    auto count = [&] { return static_cast<int>(std::count(inlier.begin(), inlier.end(), 1)); };
    auto fit = [&] {
        Eigen::Matrix3d M = Eigen::Matrix3d::Zero();
        Eigen::Vector3d b = Eigen::Vector3d::Zero();
        for (int wi = 0; wi < nWin; ++wi) {
            if (!inlier[wi]) continue;
            const Eigen::Vector3d row(1, nodes[wi].X, nodes[wi].Y);
            M += row * row.transpose();
            b += row * (nodes[wi].zPlane + nodes[wi].dz);
        }
        if (count() >= 3 && std::abs(M.determinant()) > 1e-12 * std::pow(M.trace(), 3)) {
            plane = M.ldlt().solve(b);
        } else {
            // too few windows, or all on a line: move the plane only along z
            double s = 0;
            for (int wi = 0; wi < nWin; ++wi)
                if (inlier[wi]) s += nodes[wi].dz;
            plane = Eigen::Vector3d(p[0] + s / std::max(1, count()), p[1], p[2]);
        }
    };
    if (count() == 0)
        throw EngineError("calcDisparity", "No valid disparity window (the correlation peaks are below " +
                                               std::to_string(a.SogliaCor) + " or the cameras do not see the windows).");
    fit();
    for (int round = 0; round < a.nIterMaxValid; ++round) {
        double s2 = 0;
        int n = 0;
        for (int wi = 0; wi < nWin; ++wi) {
            if (!inlier[wi]) continue;
            const double r = nodes[wi].zPlane + nodes[wi].dz - (plane[0] + plane[1] * nodes[wi].X + plane[2] * nodes[wi].Y);
            s2 += r * r;
            ++n;
        }
        const double sd = std::sqrt(s2 / std::max(1, n));
        bool changed = false;
        for (int wi = 0; wi < nWin && sd > 0; ++wi) {
            if (!inlier[wi]) continue;
            const double r = nodes[wi].zPlane + nodes[wi].dz - (plane[0] + plane[1] * nodes[wi].X + plane[2] * nodes[wi].Y);
            if (std::abs(r) > a.numStd * sd && count() > 3) {
                inlier[wi] = 0;
                changed = true;
            }
        }
        if (!changed) break;
        fit();
    }

    vect.x.resize(m_nWinY, m_nWinX);
    vect.y.resize(m_nWinY, m_nWinX);
    vect.z.resize(m_nWinY, m_nWinX);
    vect.dPar.resize(m_nWinY, m_nWinX);
    vect.dOrt.resize(m_nWinY, m_nWinX);
    double sPar = 0, sOrt = 0, sW = 0, sT0 = 0, sT1 = 0;
    const int nIn = count();
    for (int wi = 0; wi < nWin; ++wi) {
        const int i = wi / m_nWinX, j = wi % m_nWinX;
        const Node& nd = nodes[wi];
        vect.x(i, j) = nd.X;
        vect.y(i, j) = nd.Y;
        vect.z(i, j) = nd.zPlane + (nd.valid ? nd.dz : 0.0);
        vect.dPar(i, j) = nd.valid ? nd.dPar : 0.0;
        vect.dOrt(i, j) = nd.valid ? nd.dOrt : 0.0;
        if (!inlier[wi]) continue;
        sPar += std::abs(nd.dPar);
        sOrt += std::abs(nd.dOrt);
        sW += nd.width;
        sT0 += m_win[wi].ta0;
        sT1 += m_win[wi].ta1;
    }
    DispAvgCorr& o = dispAvCo;
    o.nValid = nIn;
    o.dParMean = sPar / nIn;
    o.dOrtMean = sOrt / nIn;
    o.DeltaZ = sW / nIn;
    o.ta0Mean = sT0 / nIn;
    o.ta1Mean = sT1 / nIn;
    o.percOutlier = 1.0 - static_cast<double>(nIn) / nWin;
    vect.PianoLaser = {static_cast<float>(plane[0]), static_cast<float>(plane[1]), static_cast<float>(plane[2])};
    m_mapsReady = false; // the maps belong to the old plane
}

} // namespace Fluxa_lib
