// The module's spot search on a target image (OpenCV), behind
// Fluxa_lib::DotSearch (engine/DotSearch.h), which checks the settings.
#include "engine/calfit/CalFitHost.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Fluxa_lib::calfit {

namespace {

// The kind is the absolute value of flagPos; its sign tells white dots from black. Interpolation
// and Centroid go through findByPeak, which smooths the image and takes local maxima. The other
// kinds go through findByMask, which correlates a mask with the image and refines the hit by least
// squares. makeSpotSearch measures the image and builds the mask once; a search then only reads
// that state.
enum Kind { CrossCorrelation = 1, Interpolation = 2, Centroid = 3, TopHatTight = 4, TopHatBroad = 5, Gaussian = 6 };

// Radial profile of a synthetic mask: a disc of radius R whose edge is a
// Gaussian step of width s, or a Gaussian of standard deviation s.
struct Profile {
    bool topHat = true;
    double R = 1, s = 1;

    // The top hat is 0.5 at r = R and about 0.001 at R + 3s; the Gaussian has fallen to about
    // 0.011 at 3s. Amplitude and background are not part of it, since the fits scale and shift the
    // profile.
    double f(double r) const {
        if (topHat) return 0.5 * std::erfc((r - R) / (std::numbers::sqrt2 * s));
        return std::exp(-r * r / (2 * s * s));
    }
    // Slope of f in r. fitProfile builds its Jacobian from it, so a change to f needs the matching
    // change here.
    double df(double r) const {
        if (topHat) {
            const double u = (r - R) / s;
            return -std::exp(-0.5 * u * u) / (std::sqrt(2 * std::numbers::pi) * s);
        }
        return -r / (s * s) * f(r);
    }
    // Radius beyond which the profile is background.
    double extent() const { return topHat ? R + 3 * s : 3 * s; }
};

// Offset of a peak from three samples at -1, 0, +1: Gaussian fit, or a parabola
// when a sample is not positive.
double peakOffset(double l, double c, double r) {
    double d = 0;
    if (l > 0 && c > 0 && r > 0) {
        const double ll = std::log(l), lc = std::log(c), lr = std::log(r);
        // The denominator is negative only where the samples curve downwards; otherwise the offset
        // stays 0. Logarithms 0, 2, 1 give den = -6 and an offset of -1 / -6 = 0.17 towards the
        // right.
        const double den = 2 * (ll - 2 * lc + lr);
        if (den < 0) d = (ll - lr) / den;
    } else {
        const double den = 2 * (l - 2 * c + r);
        if (den < 0) d = (l - r) / den;
    }
    // A peak that ties with its right neighbour, such as 0, 4, 4, lands on exactly 0.5. Anything
    // further would belong to the next pixel.
    return std::clamp(d, -0.5, 0.5);
}

// Cubic convolution (Keys, a = -1/2) of a float image at a continuous point
// (pixel centres at +0.5) with its gradient; false when the 4 x 4 support leaves it.
struct CubicSample {
    double v = 0, dx = 0, dy = 0;
};

// Weights w of the samples at -1, 0, 1 and 2 for a fraction t in [0, 1), and their derivatives d.
// The w sum to 1 and the d to 0, so a flat patch gives its own value and no gradient. At t = 0, w
// is 0, 1, 0, 0 and the sample is returned unchanged.
void keys(double t, double w[4], double d[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = -0.5 * t3 + t2 - 0.5 * t;
    w[1] = 1.5 * t3 - 2.5 * t2 + 1;
    w[2] = -1.5 * t3 + 2 * t2 + 0.5 * t;
    w[3] = 0.5 * t3 - 0.5 * t2;
    d[0] = -1.5 * t2 + 2 * t - 0.5;
    d[1] = 4.5 * t2 - 5 * t;
    d[2] = -4.5 * t2 + 4 * t + 0.5;
    d[3] = 1.5 * t2 - t;
}

bool sampleCubic(const cv::Mat& f, double x, double y, CubicSample& out) {
    const double u = x - 0.5, v = y - 0.5;
    const int i0 = static_cast<int>(std::floor(u)), j0 = static_cast<int>(std::floor(v));
    // In a row of 10 pixels x must satisfy 1.5 <= x < 8.5. The caller's sample is left untouched
    // on false.
    if (i0 - 1 < 0 || j0 - 1 < 0 || i0 + 2 >= f.cols || j0 + 2 >= f.rows) return false;
    double wx[4], dx[4], wy[4], dy[4];
    keys(u - i0, wx, dx);
    keys(v - j0, wy, dy);
    out = {};
    for (int a = 0; a < 4; ++a) {
        const float* row = f.ptr<float>(j0 - 1 + a);
        // Each row is reduced to a value and an x slope first; the y weights then combine the four
        // rows, so value and both slopes come from one pass.
        double s = 0, sd = 0;
        for (int b = 0; b < 4; ++b) {
            s += wx[b] * row[i0 - 1 + b];
            sd += dx[b] * row[i0 - 1 + b];
        }
        out.v += wy[a] * s;
        out.dx += wy[a] * sd;
        out.dy += dy[a] * s;
    }
    return true;
}

// One damped Gauss-Newton step of a model with parameters (a, b, cx, cy):
// accumulates the normal equations and solves them.
struct NormalEquations {
    Eigen::Matrix4d A = Eigen::Matrix4d::Zero();
    Eigen::Vector4d g = Eigen::Vector4d::Zero();
    int n = 0;
    // The residual is data minus model and J is the model's derivative, so the solved step is
    // added to the parameters. The order a, b, cx, cy in J must agree with takeStep.
    void add(double residual, const Eigen::Vector4d& J) {
        A.noalias() += J * J.transpose();
        g.noalias() += J * residual;
        ++n;
    }
    bool solve(Eigen::Vector4d& step) const {
        // Four unknowns need more than four samples; with fewer than six the fit is refused.
        if (n < 6) return false;
        Eigen::Matrix4d M = A;
        // The diagonal is raised by a relative amount, so the damping does not depend on the very
        // different scales of amplitude and pixels.
        for (int k = 0; k < 4; ++k) M(k, k) *= 1 + 1e-9;
        Eigen::LDLT<Eigen::Matrix4d> ldlt(M);
        if (ldlt.info() != Eigen::Success) return false;
        step = ldlt.solve(g);
        return step.allFinite();
    }
};

// Running out of iterations is not a failure: the fits go on with the last estimate.
constexpr int maxIterations = 12;
constexpr double converged = 2e-3; // pixels: a step this small ends a fit

enum class FitStep { failed, moving, converged };

// One Gauss-Newton step of amplitude, background and centre; the centre moves
// at most half a pixel, so a poor start cannot throw the fit off the dot.
FitStep takeStep(const NormalEquations& ne, double& a, double& b, Eigen::Vector2d& c) {
    Eigen::Vector4d step;
    // On failure amplitude, background and centre keep their old values.
    if (!ne.solve(step)) return FitStep::failed;
    a += step[0];
    b += step[1];
    Eigen::Vector2d dc(step[2], step[3]);
    // The direction is kept and only the length cut: a step of (0.6, 0.8) becomes (0.3, 0.4).
    // Amplitude and background still take their full step.
    if (dc.norm() > 0.5) dc *= 0.5 / dc.norm();
    c += dc;
    // Only the movement of the centre ends a fit. A shortened step is half a pixel long and so
    // counts as moving.
    return dc.norm() < converged ? FitStep::converged : FitStep::moving;
}

} // namespace

// Points are (x, y) in continuous coordinates with pixel centres at +0.5, while pixels are
// addressed as (row, column). Pixel (r, c) therefore has its centre at (c + 0.5, r + 0.5), and
// mixing the two orders swaps the axes.
struct SpotSearch final : SpotSearchCore {
    std::shared_ptr<const ImageU16> img;
    DotSearchSettings s;
    int kind = 0;
    bool white = false;
    double D = 0, R = 0;
    int h = 0;                  // half side of the neighbourhood a dot needs
    Profile profile;            // synthetic masks
    cv::Mat mask;               // CV_32F; the user's cut for kind 1 with a window
    bool userMask = false;
    Eigen::Vector2d maskCentre; // dot centre in mask coordinates
    MaskImage maskOut;
    double background = 0, noise = 1, contrast = 1;
    double smoothSigma = 1;
    double edge = 1.5;          // a dot's centre lies at least this far inside the image

    int rows() const { return static_cast<int>(img->rows()); }
    int cols() const { return static_cast<int>(img->cols()); }

    // Dots bright in every kind: black dots are turned over.
    float value(int r, int c) const {
        // A black dot of 1000 reads as 64535, so the peak tests and the a > 0 checks serve both
        // colours. The index is not checked here; callers stay within the image or ask inside()
        // first.
        const std::uint16_t v = (*img)(r, c);
        return white ? static_cast<float>(v) : static_cast<float>(65535 - v);
    }
    bool inside(int r, int c) const { return r >= 0 && c >= 0 && r < rows() && c < cols(); }
    // A block of the image; pixels beyond its border read as the background.
    cv::Mat cut(int r0, int c0, int nr, int nc) const {
        // The corner may be negative or the block may overrun the image. Filling with the measured
        // background avoids an artificial step at the border that could compete with a dot, so
        // measureImage has to come first.
        cv::Mat m(nr, nc, CV_32F);
        for (int r = 0; r < nr; ++r) {
            float* out = m.ptr<float>(r);
            for (int c = 0; c < nc; ++c)
                out[c] = inside(r0 + r, c0 + c) ? value(r0 + r, c0 + c) : static_cast<float>(background);
        }
        return m;
    }
    // Range of dot centres (continuous) whose dot lies wholly inside the image.
    double lowEdge() const { return edge; }
    double highEdge(int n) const { return n - edge; }

    void measureImage();
    void buildMask();
    Eigen::Vector2d templateCentre() const;

    std::optional<Eigen::Vector2d> findByMask(const Eigen::Vector2d& near, double radius) const;
    std::optional<Eigen::Vector2d> findByPeak(const Eigen::Vector2d& near, double radius) const;

    const MaskImage& maskImage() const override { return maskOut; }
    std::optional<Eigen::Vector2d> find(const Eigen::Vector2d& near, double radius) const override {
        if (kind == Interpolation || kind == Centroid) return findByPeak(near, radius);
        return findByMask(near, radius);
    }
    bool fitProfile(Eigen::Vector2d& c) const;
    bool fitTemplate(Eigen::Vector2d& c) const;
    double ringMedian(int r, int c) const;
    double meanAround(int r, int c) const;
};

// Background (median), noise (scaled median absolute deviation) and dot contrast
// (99.5th percentile above the background) of the whole image.
void SpotSearch::measureImage() {
    // One bin for each 16-bit value gives exact quantiles without sorting the pixels.
    std::vector<int> hist(65536, 0);
    const int n = rows() * cols();
    for (int r = 0; r < rows(); ++r)
        for (int c = 0; c < cols(); ++c) ++hist[static_cast<int>(value(r, c))];
    auto quantile = [&](const std::vector<int>& hst, double q) {
        // Zero-based rank of the wanted pixel: for n = 1000 and q = 0.995 it is 994, and the first
        // value whose running count exceeds 994 is returned.
        const long long target = static_cast<long long>(q * (n - 1));
        long long acc = 0;
        for (int v = 0; v < static_cast<int>(hst.size()); ++v) {
            acc += hst[v];
            if (acc > target) return v;
        }
        return static_cast<int>(hst.size()) - 1;
    };
    const int med = quantile(hist, 0.5);
    // The deviations come from the histogram itself: the bins at med - d and med + d both add to
    // bin d, so the image is not read again.
    std::vector<int> dev(65536, 0);
    for (int v = 0; v < 65536; ++v)
        if (hist[v]) dev[std::abs(v - med)] += hist[v];
    background = med;
    // The factor 1.4826 turns the median absolute deviation into a standard deviation for normally
    // distributed noise; a deviation of 10 gives 14.8. The floor of 1 keeps the noise limit in
    // findByPeak above zero on a flat image.
    noise = std::max(1.0, 1.4826 * quantile(dev, 0.5));
    contrast = std::max(1.0, static_cast<double>(quantile(hist, 0.995) - med));
}

// Sets the neighbourhood size and border distance for each kind. The peak kinds return before a
// mask is made, so their mask image stays empty.
void SpotSearch::buildMask() {
    switch (kind) {
    case TopHatTight: profile = {true, R, 0.5}; break;
    case Gaussian: profile = {false, R, 0.5 * R}; break;
    default: profile = {true, R, std::max(0.75, 0.25 * R)}; break; // broad top hat, and kind 1 without a window
    }
    // The neighbourhood covers the whole profile and some background around it, which the fits
    // need to separate amplitude from offset. A broad top hat with R = 4 has s = 1 and extent 7,
    // so h = 9.
    h = static_cast<int>(std::ceil(std::max(profile.extent(), 1.5 * R) + 2));
    // The floor of 1.5 leaves a full pixel on each side of a candidate's pixel, which meanAround
    // relies on.
    edge = std::max(1.5, R + 0.5);
    if (kind == Interpolation || kind == Centroid) {
        smoothSigma = std::max(1.0, 0.5 * R);
        return;
    }
    const auto& rc = s.rect;
    // The rectangle is x, y, width, height; a height of 0 means that no window was given and a
    // synthetic mask is built. The window is clipped to the image before its size is tested.
    if (kind == CrossCorrelation && rc[3] != 0) {
        const int x0 = std::max(0, rc[0]), y0 = std::max(0, rc[1]);
        const int x1 = std::min(cols(), rc[0] + rc[2]), y1 = std::min(rows(), rc[1] + rc[3]);
        if (x1 - x0 < 3 || y1 - y0 < 3)
            valueError("initFindPoint", "The correlation window (" + std::to_string(rc[0]) + ", " +
                                                     std::to_string(rc[1]) + ", " + std::to_string(rc[2]) + ", " +
                                                     std::to_string(rc[3]) + ") does not lie on the image.");
        mask = cut(y0, x0, y1 - y0, x1 - x0);
        cv::Scalar mean, sd;
        cv::meanStdDev(mask, mean, sd);
        // A uniform mask has no variance, which normalised correlation divides by. The negated
        // test also catches NaN.
        if (!(sd[0] > 0)) valueError("initFindPoint", "The correlation window holds a uniform image.");
        userMask = true;
        // templateCentre reads the mask, so the cut has to be in place.
        maskCentre = templateCentre();
    } else {
        // The odd side puts the profile's centre on a pixel: h = 9 gives 19 pixels and a centre at
        // 9.5 in continuous coordinates.
        const int side = 2 * h + 1;
        mask.create(side, side, CV_32F);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) mask.at<float>(r, c) = static_cast<float>(profile.f(std::hypot(r - h, c - h)));
        maskCentre = {h + 0.5, h + 0.5};
    }
    maskOut.resize(mask.rows, mask.cols);
    for (int r = 0; r < mask.rows; ++r)
        for (int c = 0; c < mask.cols; ++c) maskOut(r, c) = mask.at<float>(r, c);
}

// Centre of the dot in the user's window: the point about which the cut is most
// nearly point-symmetric, fitted from the centroid of its bright part.
Eigen::Vector2d SpotSearch::templateCentre() const {
    // nth_element reorders its input, so it works on a copy of the mask.
    std::vector<float> v(mask.begin<float>(), mask.end<float>());
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    const double med = v[v.size() / 2];
    double m0 = 0, mx = 0, my = 0;
    for (int r = 0; r < mask.rows; ++r)
        for (int c = 0; c < mask.cols; ++c) {
            // Only the excess over the median has weight, so background up to the median does not
            // draw the centroid to the middle of the window.
            const double w = std::max(0.0, mask.at<float>(r, c) - med);
            m0 += w;
            mx += w * (c + 0.5);
            my += w * (r + 0.5);
        }
    const Eigen::Vector2d middle(mask.cols / 2.0, mask.rows / 2.0);
    // If no pixel exceeds the median, there is no bright part to start from and the window's
    // middle serves as centre.
    if (!(m0 > 0)) return middle;
    Eigen::Vector2d c(mx / m0, my / m0);
    double a = 1, b = 0;
    for (int it = 0; it < maxIterations; ++it) {
        NormalEquations ne;
        for (int r = 0; r < mask.rows; ++r)
            for (int col = 0; col < mask.cols; ++col) {
                CubicSample q;
                // The mask is compared with itself turned by 180 degrees about c. With c.x = 5.2
                // the pixel centre 3.5 is matched with 2 * 5.2 - 3.5 = 6.9; points whose mirror
                // image lacks support are left out.
                if (!sampleCubic(mask, 2 * c.x() - (col + 0.5), 2 * c.y() - (r + 0.5), q)) continue;
                const double res = mask.at<float>(r, col) - (a * q.v + b);
                // The mirrored point moves twice as far as the centre, hence the factor 2 in the
                // derivatives.
                ne.add(res, {q.v, 1.0, 2 * a * q.dx, 2 * a * q.dy});
            }
        const FitStep done = takeStep(ne, a, b, c);
        if (done == FitStep::failed) return middle;
        if (done == FitStep::converged) break;
    }
    if (!(c.x() > 0 && c.y() > 0 && c.x() < mask.cols && c.y() < mask.rows)) return middle;
    return c;
}

std::optional<Eigen::Vector2d> SpotSearch::findByMask(const Eigen::Vector2d& near, double radius) const {
    const int mw = mask.cols, mh = mask.rows;
    // mask placements (top-left corners) whose centre lies near the point, one more on each side
    const double xlo = std::max(near.x() - radius, lowEdge()), xhi = std::min(near.x() + radius, highEdge(cols()));
    const double ylo = std::max(near.y() - radius, lowEdge()), yhi = std::min(near.y() + radius, highEdge(rows()));
    if (xhi < xlo || yhi < ylo) return std::nullopt;
    // The extra placement on each side gives candidates at the edge of the range all eight
    // neighbours. For near.x = 50, radius 5 and a mask centre at 8.5, u0 is 35 and u1 is 48, and
    // the loop below tests 36 to 47.
    const int u0 = static_cast<int>(std::floor(xlo - maskCentre.x())) - 1;
    const int u1 = static_cast<int>(std::ceil(xhi - maskCentre.x())) + 1;
    const int v0 = static_cast<int>(std::floor(ylo - maskCentre.y())) - 1;
    const int v1 = static_cast<int>(std::ceil(yhi - maskCentre.y())) + 1;
    const cv::Mat win = cut(v0, u0, v1 - v0 + mh, u1 - u0 + mw);
    cv::Mat ncc;
    // The score ignores brightness offset and contrast, so the threshold applies to the shape
    // alone. Element (r, c) belongs to the mask placed with its corner at (v0 + r, u0 + c).
    cv::matchTemplate(win, mask, ncc, cv::TM_CCOEFF_NORMED);
    int best_r = -1, best_c = -1;
    double bestDist = 0;
    for (int r = 1; r + 1 < ncc.rows; ++r)
        for (int c = 1; c + 1 < ncc.cols; ++c) {
            const float v = ncc.at<float>(r, c);
            // Written in the negative so that a NaN score is rejected as well.
            if (!(v >= s.threshold)) continue;
            // a local maximum; ties broken towards the top-left so that a plateau gives one peak
            if (!(v > ncc.at<float>(r - 1, c - 1) && v > ncc.at<float>(r - 1, c) && v > ncc.at<float>(r - 1, c + 1) &&
                  v > ncc.at<float>(r, c - 1) && v >= ncc.at<float>(r, c + 1) && v >= ncc.at<float>(r + 1, c - 1) &&
                  v >= ncc.at<float>(r + 1, c) && v >= ncc.at<float>(r + 1, c + 1)))
                continue;
            const Eigen::Vector2d pos(u0 + c + maskCentre.x(), v0 + r + maskCentre.y());
            const double dist = (pos - near).norm();
            // The placements form a rounded-out square, so the circle and the image border are
            // tested again for each candidate.
            if (dist > radius || pos.x() < lowEdge() || pos.y() < lowEdge() || pos.x() > highEdge(cols()) ||
                pos.y() > highEdge(rows()))
                continue;
            // The nearest acceptable peak wins, not the one with the highest score; at equal
            // distance the first in row order stays.
            if (best_r < 0 || dist < bestDist) {
                best_r = r;
                best_c = c;
                bestDist = dist;
            }
        }
    if (best_r < 0) return std::nullopt;
    const Eigen::Vector2d whole(u0 + best_c + maskCentre.x(), v0 + best_r + maskCentre.y());
    const Eigen::Vector2d start =
        whole + Eigen::Vector2d(peakOffset(ncc.at<float>(best_r, best_c - 1), ncc.at<float>(best_r, best_c),
                                           ncc.at<float>(best_r, best_c + 1)),
                                peakOffset(ncc.at<float>(best_r - 1, best_c), ncc.at<float>(best_r, best_c),
                                           ncc.at<float>(best_r + 1, best_c)));
    Eigen::Vector2d c = start;
    const bool fitted = userMask ? fitTemplate(c) : fitProfile(c);
    // A fit that fails or wanders more than a pixel has probably locked on to something else, so
    // the interpolated correlation peak is returned instead.
    if (!fitted || (c - start).norm() > 1.0) return start;
    return c;
}

// Least squares of a * profile(|x - c|) + b over the dot's neighbourhood.
bool SpotSearch::fitProfile(Eigen::Vector2d& c) const {
    // The pixel block is fixed by the starting centre and does not follow the fit. The index k
    // therefore runs through vals in the same order in each loop.
    const int pr = static_cast<int>(std::floor(c.y())), pc = static_cast<int>(std::floor(c.x()));
    const int r0 = std::max(0, pr - h), r1 = std::min(rows() - 1, pr + h);
    const int c0 = std::max(0, pc - h), c1 = std::min(cols() - 1, pc + h);
    std::vector<double> vals;
    vals.reserve(static_cast<size_t>((r1 - r0 + 1) * (c1 - c0 + 1)));
    for (int r = r0; r <= r1; ++r)
        for (int col = c0; col <= c1; ++col) vals.push_back(value(r, col));
    // amplitude and background for the starting centre
    double a = 0, b = 0;
    {
        double sf = 0, sff = 0, sv = 0, sfv = 0;
        size_t k = 0;
        for (int r = r0; r <= r1; ++r)
            for (int col = c0; col <= c1; ++col, ++k) {
                const double f = profile.f(std::hypot(col + 0.5 - c.x(), r + 0.5 - c.y()));
                sf += f;
                sff += f * f;
                sv += vals[k];
                sfv += f * vals[k];
            }
        const double n = static_cast<double>(vals.size());
        // With the centre fixed, a and b follow from a straight-line fit of the values against f.
        // Two pixels with f = 1, 0 and values 30, 10 give det = 1, a = 20 and b = 10. A zero
        // determinant means that f does not vary over the block.
        const double det = n * sff - sf * sf;
        if (!(std::abs(det) > 0)) return false;
        a = (n * sfv - sf * sv) / det;
        b = (sv - a * sf) / n;
    }
    for (int it = 0; it < maxIterations; ++it) {
        NormalEquations ne;
        size_t k = 0;
        for (int r = r0; r <= r1; ++r)
            for (int col = c0; col <= c1; ++col, ++k) {
                const double dx = col + 0.5 - c.x(), dy = r + 0.5 - c.y();
                const double rr = std::hypot(dx, dy);
                const double f = profile.f(rr), g = profile.df(rr);
                // At the exact centre the direction is undefined; zero keeps NaN out of the
                // equations.
                const double ux = rr > 0 ? dx / rr : 0, uy = rr > 0 ? dy / rr : 0;
                // Moving the centre towards a pixel shortens its radius, hence the minus signs.
                ne.add(vals[k] - (a * f + b), {f, 1.0, -a * g * ux, -a * g * uy});
            }
        const FitStep done = takeStep(ne, a, b, c);
        if (done == FitStep::failed) return false;
        if (done == FitStep::converged) break;
    }
    // A negative amplitude would describe a dip instead of a dot; the caller then keeps its
    // starting point.
    return a > 0 && c.allFinite();
}

// Least squares of a * cut(x - c + centre) + b, the user's cut interpolated.
bool SpotSearch::fitTemplate(Eigen::Vector2d& c) const {
    const Eigen::Vector2d corner = c - maskCentre; // image point of the cut's top-left corner
    // The margin keeps samples inside the cubic support with about a pixel to spare as the centre
    // moves. A corner at x = 20 and a cut 15 wide use columns 22 to 32, which are 2.5 to 12.5 in
    // the cut.
    const int r0 = std::max(0, static_cast<int>(std::ceil(corner.y())) + 2);
    const int r1 = std::min(rows() - 1, static_cast<int>(std::floor(corner.y())) + mask.rows - 3);
    const int c0 = std::max(0, static_cast<int>(std::ceil(corner.x())) + 2);
    const int c1 = std::min(cols() - 1, static_cast<int>(std::floor(corner.x())) + mask.cols - 3);
    if (r1 - r0 < 2 || c1 - c0 < 2) return false;
    double a = 1, b = 0;
    bool first = true;
    for (int it = 0; it < maxIterations; ++it) {
        NormalEquations ne;
        double sq = 0, sqq = 0, sv = 0, sqv = 0;
        int n = 0;
        for (int r = r0; r <= r1; ++r)
            for (int col = c0; col <= c1; ++col) {
                CubicSample q;
                if (!sampleCubic(mask, col + 0.5 - c.x() + maskCentre.x(), r + 0.5 - c.y() + maskCentre.y(), q))
                    continue;
                const double v = value(r, col);
                if (first) {
                    sq += q.v;
                    sqq += q.v * q.v;
                    sv += v;
                    sqv += q.v * v;
                    ++n;
                }
                ne.add(v - (a * q.v + b), {q.v, 1.0, -a * q.dx, -a * q.dy});
            }
        // The first pass only collects sums for a and b. Its normal equations were built with a =
        // 1 and b = 0 and are dropped, which leaves at most 11 steps for the centre.
        if (first) {
            // start from the amplitude and background of the cut as it stands
            const double det = n * sqq - sq * sq;
            if (!(std::abs(det) > 0)) return false;
            a = (n * sqv - sq * sv) / det;
            b = (sv - a * sq) / n;
            first = false;
            continue;
        }
        const FitStep done = takeStep(ne, a, b, c);
        if (done == FitStep::failed) return false;
        if (done == FitStep::converged) break;
    }
    return a > 0 && c.allFinite();
}

// Median of the border of the dot's neighbourhood (the part inside the image).
double SpotSearch::ringMedian(int r, int c) const {
    std::vector<float> ring;
    ring.reserve(static_cast<size_t>(8 * h));
    auto add = [&](int rr, int cc) {
        if (inside(rr, cc)) ring.push_back(value(rr, cc));
    };
    for (int k = -h; k <= h; ++k) {
        add(r - h, c + k);
        add(r + h, c + k);
        // The two rows already hold the corners, so the columns skip them and each pixel counts
        // once: h = 8 gives 64 pixels.
        if (k != -h && k != h) {
            add(r + k, c - h);
            add(r + k, c + h);
        }
    }
    if (ring.empty()) return background;
    std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
    return ring[ring.size() / 2];
}

double SpotSearch::meanAround(int r, int c) const {
    double s = 0;
    // There is no border check: candidates from findByPeak lie at least one pixel inside the
    // image.
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) s += value(r + dr, c + dc);
    return s / 9;
}

std::optional<Eigen::Vector2d> SpotSearch::findByPeak(const Eigen::Vector2d& near, double radius) const {
    // candidate peak pixels: centres within the radius, the dot inside the image
    const int lo = static_cast<int>(std::ceil(lowEdge() - 0.5));
    const int cmin = std::max(lo, static_cast<int>(std::floor(near.x() - radius - 1)));
    const int cmax = std::min(static_cast<int>(std::floor(highEdge(cols()) - 0.5)), static_cast<int>(std::ceil(near.x() + radius)));
    const int rmin = std::max(lo, static_cast<int>(std::floor(near.y() - radius - 1)));
    const int rmax = std::min(static_cast<int>(std::floor(highEdge(rows()) - 0.5)), static_cast<int>(std::ceil(near.y() + radius)));
    if (cmax < cmin || rmax < rmin) return std::nullopt;
    // The margin of h gives the blur real surroundings and lets the maximum test read neighbours
    // at the edge of the candidate range.
    const int wr0 = rmin - h, wc0 = cmin - h;
    const cv::Mat win = cut(wr0, wc0, rmax - rmin + 1 + 2 * h, cmax - cmin + 1 + 2 * h);
    cv::Mat sm;
    cv::GaussianBlur(win, sm, cv::Size(), smoothSigma, smoothSigma, cv::BORDER_REPLICATE);
    struct Candidate {
        double dist;
        int r, c;
    };
    std::vector<Candidate> cands;
    for (int r = rmin; r <= rmax; ++r)
        for (int c = cmin; c <= cmax; ++c) {
            const int wr = r - wr0, wc = c - wc0;
            const float v = sm.at<float>(wr, wc);
            // Strict against the neighbours scanned earlier and not against the later ones, so
            // equal adjacent pixels do not each become a candidate.
            if (!(v > sm.at<float>(wr - 1, wc - 1) && v > sm.at<float>(wr - 1, wc) && v > sm.at<float>(wr - 1, wc + 1) &&
                  v > sm.at<float>(wr, wc - 1) && v >= sm.at<float>(wr, wc + 1) && v >= sm.at<float>(wr + 1, wc - 1) &&
                  v >= sm.at<float>(wr + 1, wc) && v >= sm.at<float>(wr + 1, wc + 1)))
                continue;
            const double dist = (Eigen::Vector2d(c + 0.5, r + 0.5) - near).norm();
            if (dist <= radius) cands.push_back({dist, r, c});
        }
    // Sorted by distance so that the first candidate to pass the checks below is the nearest one.
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.dist < b.dist; });
    for (const Candidate& k : cands) {
        const double bg = ringMedian(k.r, k.c);
        const double amp = meanAround(k.r, k.c) - bg;
        // The peak must stand out against the image's contrast and against its noise. With
        // threshold 0.4, contrast 5000 and noise 300 the limits are 2000 and 1200, so an amplitude
        // of 1500 is rejected.
        if (amp < s.threshold * contrast || amp < 4 * noise) continue;
        if (kind == Interpolation) {
            const int wr = k.r - wr0, wc = k.c - wc0;
            // The background is taken off first because the logarithmic fit in peakOffset would
            // otherwise be flattened by it; samples that become negative lead to the parabola.
            auto at = [&](int dr, int dc) { return sm.at<float>(wr + dr, wc + dc) - bg; };
            return Eigen::Vector2d(k.c + 0.5 + peakOffset(at(0, -1), at(0, 0), at(0, 1)),
                                   k.r + 0.5 + peakOffset(at(-1, 0), at(0, 0), at(1, 0)));
        }
        // centroid of the connected pixels above the threshold, weighted by their excess
        const double t = bg + s.threshold * amp;
        // The visited flags cover only the neighbourhood, with the peak at (h, h).
        const int side = 2 * h + 1;
        std::vector<char> seen(static_cast<size_t>(side * side), 0);
        std::vector<std::pair<int, int>> stack{{k.r, k.c}};
        seen[static_cast<size_t>(h * side + h)] = 1;
        double m0 = 0, mx = 0, my = 0;
        while (!stack.empty()) {
            const auto [r, c] = stack.back();
            stack.pop_back();
            const double w = value(r, c) - t;
            // The peak was found in the smoothed image, so its raw pixel may lie at or below t.
            // The sum then stays empty and the next candidate is tried.
            if (w <= 0) continue;
            m0 += w;
            mx += w * (c + 0.5);
            my += w * (r + 0.5);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    // The limit of h stops the fill from running into neighbouring dots without
                    // end and keeps the index into seen valid.
                    if (std::abs(rr - k.r) > h || std::abs(cc - k.c) > h || !inside(rr, cc)) continue;
                    char& s = seen[static_cast<size_t>((rr - k.r + h) * side + (cc - k.c + h))];
                    if (s) continue;
                    // Marked when first reached, not when taken from the stack, so a pixel touched
                    // from several sides is weighed once.
                    s = 1;
                    if (value(rr, cc) > t) stack.push_back({rr, cc});
                }
        }
        if (m0 > 0) return Eigen::Vector2d(mx / m0, my / m0);
    }
    return std::nullopt;
}

std::unique_ptr<SpotSearchCore> makeSpotSearch(std::shared_ptr<const ImageU16> image, const DotSearchSettings& s) {
    auto d = std::make_unique<SpotSearch>();
    const int kind = std::abs(s.flagPos);
    d->img = std::move(image);
    d->s = s;
    d->kind = kind;
    d->white = s.flagPos > 0;
    // A searchRadius of 10 gives D = 4 and R = 2; mask, smoothing and border distance follow from
    // R.
    d->D = s.searchRadius / 2.5;
    d->R = d->D / 2;
    // measureImage needs the image and the colour, and buildMask needs the kind, the radius and
    // the background, so this order has to stay.
    d->measureImage();
    d->buildMask();
    return d;
}

} // namespace Fluxa_lib::calfit
