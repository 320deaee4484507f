#include "engine/Validation.h"

#include "engine/Median.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Fluxa_lib {

void GridField::resize(int rows, int cols) {
    ny = rows;
    nx = cols;
    const size_t n = static_cast<size_t>(rows) * cols;
    for (auto* a : {&u, &v, &fcl, &sn, &u2, &v2}) a->assign(n, 0.0);
    hasSecond.assign(n, 0);
    reliable.assign(n, 0);
    valid.assign(n, 0);
}

namespace {

// Neighbour (rr, cc) of the vector at (r, c); outside the grid it is extrapolated
// linearly from two rows (columns) beyond the tested vector, so that a linear field
// passes the test at the borders too. False when the value is not available.
bool neighbourValue(const GridField& f, const std::vector<std::uint8_t>& valid, int r, int c, int rr, int cc,
                    double& u, double& v) {
    auto lin = [&](int ra, int ca, int rb, int cb, double t) {
        double ua, va, ub, vb;
        if (!neighbourValue(f, valid, r, c, ra, ca, ua, va) || !neighbourValue(f, valid, r, c, rb, cb, ub, vb))
            return false;
        u = ua + t * (ua - ub);
        v = va + t * (va - vb);
        return true;
    };
    if (rr < 0 || rr >= f.ny) {
        const int a = rr < 0 ? r + 1 : r - 1, b = rr < 0 ? r + 2 : r - 2;
        if (b < 0 || b >= f.ny) return false;
        return lin(a, cc, b, cc, std::abs(rr - a));
    }
    if (cc < 0 || cc >= f.nx) {
        const int a = cc < 0 ? c + 1 : c - 1, b = cc < 0 ? c + 2 : c - 2;
        if (b < 0 || b >= f.nx) return false;
        return lin(rr, a, rr, b, std::abs(cc - a));
    }
    const int j = rr * f.nx + cc;
    if (!valid[j]) return false;
    u = f.u[j];
    v = f.v[j];
    return true;
}

// True when the line at offset d from line p of n lines can be had: inside the grid, or
// extrapolated by neighbourValue from the two lines beyond p.
bool lineAvailable(int p, int d, int n) {
    const int q = p + d;
    if (q >= 0 && q < n) return true;
    return q < 0 ? p + 2 < n : p - 2 >= 0;
}

// Median residual of (uc, vc) at i against the valid neighbours; false when it cannot be tested.
// Only offsets available on both sides are used: a lopsided kernel (a grid of two rows, where
// nothing can be extrapolated) takes the gradient of a smooth field for an outlier.
bool medianOutlier(const GridField& f, const std::vector<std::uint8_t>& valid, int i, double uc, double vc,
                   const PIV_Input& inp, bool& outlier) {
    const int k = std::max(1, inp.SemiDimValid);
    const int r = i / f.nx, c = i % f.nx;
    std::vector<double> nu, nv;
    for (int dr = -k; dr <= k; ++dr)
        for (int dc = -k; dc <= k; ++dc) {
            if (!dr && !dc) continue;
            if (!lineAvailable(r, dr, f.ny) || !lineAvailable(r, -dr, f.ny) || !lineAvailable(c, dc, f.nx) ||
                !lineAvailable(c, -dc, f.nx))
                continue;
            double u, v;
            if (!neighbourValue(f, valid, r, c, r + dr, c + dc, u, v)) continue;
            nu.push_back(u);
            nv.push_back(v);
        }
    if (nu.size() < 2) return false;
    const double mu = median(nu), mv = median(nv);
    double su, sv;
    if (inp.FlagValid == 2) {
        std::vector<double> du(nu.size()), dv(nv.size());
        for (size_t q = 0; q < nu.size(); ++q) {
            du[q] = std::abs(nu[q] - mu);
            dv[q] = std::abs(nv[q] - mv);
        }
        su = median(du) + inp.ErroreMed;
        sv = median(dv) + inp.ErroreMed;
    } else {
        // classic test: threshold on the neighbours' standard deviation, not below 0.1 px
        auto stdev = [](const std::vector<double>& a) {
            const double m = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
            double s = 0;
            for (double x : a) s += (x - m) * (x - m);
            return std::sqrt(s / a.size());
        };
        su = std::max(stdev(nu), 0.1);
        sv = std::max(stdev(nv), 0.1);
    }
    outlier = std::abs(uc - mu) / su > inp.SogliaMed || std::abs(vc - mv) / sv > inp.SogliaMed;
    return true;
}

// Nogueira-style test: repeatedly discard the vectors that deviate most from the
// mean of their valid 8-neighbours relative to the neighbours' magnitude (tolerance
// SogliaMedia), at most a fraction SogliaNumVet of the remaining vectors per pass.
void nogueiraTest(const GridField& f, std::vector<std::uint8_t>& valid, const PIV_Input& inp) {
    const int n = static_cast<int>(f.size());
    for (int pass = 0; pass < 100; ++pass) {
        std::vector<std::pair<double, int>> bad;
        int nValid = 0;
        for (int i = 0; i < n; ++i) {
            if (!valid[i]) continue;
            ++nValid;
            const int r = i / f.nx, c = i % f.nx;
            double mu = 0, mv = 0;
            int cnt = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((!dr && !dc) || rr < 0 || rr >= f.ny || cc < 0 || cc >= f.nx) continue;
                    const int j = rr * f.nx + cc;
                    if (!valid[j]) continue;
                    mu += f.u[j];
                    mv += f.v[j];
                    ++cnt;
                }
            if (cnt < 2) continue;
            mu /= cnt;
            mv /= cnt;
            const double dev = std::hypot(f.u[i] - mu, f.v[i] - mv) / (std::hypot(mu, mv) + 1.0);
            if (dev > inp.SogliaMedia) bad.emplace_back(dev, i);
        }
        if (bad.empty()) return;
        std::sort(bad.begin(), bad.end(), [](auto& a, auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        // the fraction clamped before the conversion: a negative, huge or NaN one is no size
        const double fraction = inp.SogliaNumVet > 0 ? std::min(inp.SogliaNumVet, 1.0) : 0.0;
        const size_t maxOut = std::max<size_t>(1, static_cast<size_t>(fraction * nValid));
        for (size_t q = 0; q < std::min(maxOut, bad.size()); ++q) valid[bad[q].second] = 0;
    }
}

// Chebyshev distance of every vector to the nearest valid one (0 for a valid one); ny + nx,
// beyond any distance in the grid, when none is valid. Two raster passes over the
// 8-neighbours give the chessboard distance exactly.
std::vector<int> distanceToValid(int ny, int nx, const std::vector<std::uint8_t>& valid) {
    const int none = ny + nx;
    std::vector<int> d(valid.size());
    for (size_t i = 0; i < d.size(); ++i) d[i] = valid[i] ? 0 : none;
    // one pass: the neighbours of (r, c) on the previous row (dr) and the previous column (dc)
    auto pass = [&](int r, int c, int dr, int dc) {
        int& x = d[r * nx + c];
        if (!x) return;
        if (c - dc >= 0 && c - dc < nx) x = std::min(x, d[r * nx + c - dc] + 1);
        const int rr = r - dr;
        if (rr < 0 || rr >= ny) return;
        for (int cc = std::max(0, c - 1); cc <= std::min(nx - 1, c + 1); ++cc) x = std::min(x, d[rr * nx + cc] + 1);
    };
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) pass(r, c, 1, 1);
    for (int r = ny - 1; r >= 0; --r)
        for (int c = nx - 1; c >= 0; --c) pass(r, c, -1, -1);
    return d;
}

// Average of the valid vectors on the square ring of half-side `rad` around i, weighted by
// the inverse distance or not. The ring is walked in row order, the order in which a
// square grown from i meets the same vectors, so the sums are the same to the bit.
void ringAverage(const GridField& f, const std::vector<std::uint8_t>& valid, int i, int rad, bool weighted,
                 double& uo, double& vo) {
    const int r = i / f.nx, c = i % f.nx;
    double su = 0, sv = 0, sw = 0;
    auto add = [&](int dr, int dc) {
        const int rr = r + dr, cc = c + dc;
        if (cc < 0 || cc >= f.nx) return;
        const int j = rr * f.nx + cc;
        if (!valid[j]) return;
        const double w = weighted ? 1.0 / std::sqrt(double(dr * dr + dc * dc)) : 1.0;
        su += w * f.u[j];
        sv += w * f.v[j];
        sw += w;
    };
    for (int dr = std::max(-rad, -r); dr <= std::min(rad, f.ny - 1 - r); ++dr) {
        if (dr == -rad || dr == rad) {
            for (int dc = std::max(-rad, -c); dc <= std::min(rad, f.nx - 1 - c); ++dc) add(dr, dc);
        } else {
            add(dr, -rad);
            add(dr, rad);
        }
    }
    uo = su / sw;
    vo = sv / sw;
}

// Indices of the vectors that `pick` selects, in ascending order.
template <class Pick> std::vector<int> indicesWhere(int n, Pick&& pick) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        if (pick(i)) out.push_back(i);
    return out;
}

// Second-peak rescue: an outlier whose second peak agrees with its valid neighbours. Each
// candidate reads only vectors that were valid before the rescue, so the order is free.
void rescueWithSecondPeaks(GridField& f, std::vector<std::uint8_t>& valid, const PIV_Input& inp,
                           const ParallelRange& parallel) {
    const std::vector<std::uint8_t> base = valid;
    PIV_Input test = inp;
    if (test.FlagValid != 1 && test.FlagValid != 2) test.FlagValid = 2;
    const std::vector<int> candidates =
        indicesWhere(static_cast<int>(f.size()), [&](int i) { return !base[i] && f.hasSecond[i] && f.reliable[i]; });
    parallel(static_cast<int>(candidates.size()), [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const int i = candidates[k];
            bool outlier = true;
            if (medianOutlier(f, base, i, f.u2[i], f.v2[i], test, outlier) && !outlier) {
                f.u[i] = f.u2[i];
                f.v[i] = f.v2[i];
                valid[i] = 1;
            }
        }
    });
}

// Every invalid vector (`holes`) takes the average of the valid ones on the smallest square
// ring around it that holds any. Only valid vectors are read and only holes written, so
// the field is replaced in place and in any order.
void replaceHoles(GridField& f, const std::vector<std::uint8_t>& valid, const std::vector<int>& holes, bool weighted,
                  const ParallelRange& parallel) {
    const std::vector<int> dist = distanceToValid(f.ny, f.nx, valid);
    parallel(static_cast<int>(holes.size()), [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const int i = holes[k];
            ringAverage(f, valid, i, dist[i], weighted, f.u[i], f.v[i]);
        }
    });
}

// Iterative average: the holes relax, in place and in row order, towards the mean of all
// their neighbours.
void relaxHoles(GridField& f, const std::vector<int>& holes) {
    for (int pass = 0; pass < 20; ++pass) {
        for (int i : holes) {
            const int r = i / f.nx, c = i % f.nx;
            double su = 0, sv = 0;
            int cnt = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((!dr && !dc) || rr < 0 || rr >= f.ny || cc < 0 || cc >= f.nx) continue;
                    su += f.u[rr * f.nx + cc];
                    sv += f.v[rr * f.nx + cc];
                    ++cnt;
                }
            if (cnt) {
                f.u[i] = su / cnt;
                f.v[i] = sv / cnt;
            }
        }
    }
}

} // namespace

void validateAndReplace(GridField& f, const PIV_Input& inp, const ParallelRange& parallel) {
    const int n = static_cast<int>(f.size());
    std::vector<std::uint8_t> valid(n);
    for (int i = 0; i < n; ++i) {
        bool ok = f.reliable[i] && std::isfinite(f.u[i]) && std::isfinite(f.v[i]);
        if (ok && (inp.FlagAttivaValSN & 1)) ok = f.sn[i] >= inp.SogliaSN;
        if (ok && (inp.FlagAttivaValSN & 2)) ok = f.fcl[i] >= inp.SogliaFcl;
        valid[i] = ok;
    }
    // Median test against the vectors that passed the tests above.
    if (inp.FlagValid == 1 || inp.FlagValid == 2) {
        const std::vector<std::uint8_t> base = valid;
        parallel(n, [&](int i0, int i1) {
            for (int i = i0; i < i1; ++i) {
                if (!base[i]) continue;
                bool outlier = false;
                if (medianOutlier(f, base, i, f.u[i], f.v[i], inp, outlier) && outlier) valid[i] = 0;
            }
        });
    }
    if (inp.FlagValidNog) nogueiraTest(f, valid, inp);

    if (inp.FlagSecMax) rescueWithSecondPeaks(f, valid, inp, parallel);

    // Replacement
    const std::vector<int> holes = indicesWhere(n, [&](int i) { return !valid[i]; });
    if (static_cast<int>(holes.size()) == n) {
        for (int i : holes) f.u[i] = f.v[i] = 0;
    } else if (!holes.empty()) {
        replaceHoles(f, valid, holes, inp.FlagCorrezioneVel == 1, parallel);
        if (inp.FlagCorrezioneVel == 2) relaxHoles(f, holes);
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(f.u[i])) f.u[i] = 0;
        if (!std::isfinite(f.v[i])) f.v[i] = 0;
        if (!std::isfinite(f.fcl[i])) f.fcl[i] = 0;
        if (!std::isfinite(f.sn[i])) f.sn[i] = 0;
    }
    f.valid = std::move(valid);
}

} // namespace Fluxa_lib
