/*
 * Renders a dotted target through a camera model and records where each drawn dot's centre falls
 * in the image. render() checks its parameters, then takes each grid dot through the pose and the
 * camera, cell by cell, and adds the imaged cell areas to a per-pixel coverage map. Only after the
 * last dot is that map blurred, turned into grey levels, given noise and rounded, so the recorded
 * centres come from geometry alone. The pinhole helpers build the constants and the model code
 * that render() takes; both must come from the same set-up.
 */
#include "tools/calibtarget/CalibTarget.h"

#include "engine/CameraModel.h"
#include "tools/synthpiv/SynthPiv.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <memory>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace calibtarget {

namespace {

// The comparisons are written as !(x > 0) rather than x <= 0 so that NaN, for which every
// comparison is false, is rejected too.
void checkParams(const Params& p) {
    if (p.width < 8 || p.height < 8 || p.width > 16384 || p.height > 16384)
        throw std::invalid_argument("image sizes must be 8 to 16384 pixels");
    const Target& t = p.target;
    if (!(t.pitchX > 0) || !(t.pitchY > 0) || !(t.dotDiameter > 0))
        throw std::invalid_argument("pitches and dot diameter must be positive");
    // A range with equal ends is valid and gives one row or column; a difference of 2000, thus
    // 2001 rows, is the largest accepted.
    if (t.iMax < t.iMin || t.jMax < t.jMin || t.iMax - t.iMin > 2000 || t.jMax - t.jMin > 2000)
        throw std::invalid_argument("impossible grid range");
    if (!(p.blur >= 0) || p.blur > 20 || !(p.noise >= 0) || p.supersample < 1 || p.supersample > 64)
        throw std::invalid_argument("blur 0 to 20, noise not negative, supersampling 1 to 64");
    if (!(p.dark >= 0 && p.dark <= 1) || !(p.bright >= 0 && p.bright <= 1))
        throw std::invalid_argument("levels must be fractions of full scale");
}

// Cuts the Gaussian at four sigma and scales the weights to sum to 1, so blurring keeps total
// coverage away from the borders. For sigma 0.8 the half width is ceil(3.2) = 4, giving 9 weights.
// Sigma must be above zero, as it is a divisor.
std::vector<double> gaussianKernel(double sigma) {
    const int r = static_cast<int>(std::ceil(4 * sigma));
    std::vector<double> k(static_cast<size_t>(2 * r + 1));
    double s = 0;
    for (int i = -r; i <= r; ++i) s += k[static_cast<size_t>(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k) v /= s;
    return k;
}

// Separable blur; what would come from beyond the image counts as zero coverage.
void blur(std::vector<double>& img, int w, int h, double sigma) {
    // Zero means no blur and must not reach the kernel, where the middle weight would become 0/0.
    if (sigma <= 0) return;
    const std::vector<double> k = gaussianKernel(sigma);
    const int r = static_cast<int>(k.size() / 2);
    // The row pass writes here and the column pass reads from here, so neither pass reads values
    // it has already replaced.
    std::vector<double> tmp(img.size(), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int d = -r; d <= r; ++d)
                if (x + d >= 0 && x + d < w) s += k[static_cast<size_t>(d + r)] * img[static_cast<size_t>(y) * w + x + d];
            tmp[static_cast<size_t>(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int d = -r; d <= r; ++d)
                if (y + d >= 0 && y + d < h) s += k[static_cast<size_t>(d + r)] * tmp[static_cast<size_t>(y + d) * w + x];
            img[static_cast<size_t>(y) * w + x] = s;
        }
}

} // namespace

// Linear search. The pointer refers into dots, so it holds only while this Rendering lives and its
// dots are left unchanged. Null means that no such dot was drawn, for example because it was out
// of view or mirrored.
const Dot* Rendering::dot(int level, int i, int j) const {
    for (const Dot& d : dots)
        if (d.level == level && d.i == i && d.j == j) return &d;
    return nullptr;
}

Rendering render(const Params& p) {
    checkParams(p);
    const auto cam = Fluxa_lib::makeCameraModel(p.model, p.camera);
    const Target& t = p.target;
    const int W = p.width, H = p.height;
    std::vector<double> cover(static_cast<size_t>(W) * H, 0.0);
    Rendering out;
    const double r = t.dotDiameter / 2;
    // A lens model driven beyond the camera's field folds far dots back into the
    // image: a pinhole camera draws only what its lens without distortion would
    // show near the image, and no model draws a dot mirrored.
    double orientation = 0;
    std::unique_ptr<Fluxa_lib::CameraModel> ideal;
    if (Fluxa_lib::cameraModelFamily(p.model) == 10) {
        std::vector<double> k = p.camera;
        // Clears entries 13 to 16, where pinholeCamera puts k1, k2, p1 and p2; the end iterator is
        // exclusive, so the aspect in entry 17 stays.
        std::fill(k.begin() + 13, k.begin() + 17, 0.0);
        ideal = Fluxa_lib::makeCameraModel(10, k);
    }
    // Allows a quarter of the image beyond each side: for a width of 512, x from -128 to 640.
    // Models without an ideal camera pass unchecked.
    auto inField = [&](const Eigen::Vector3d& target) {
        if (!ideal) return true;
        const Eigen::Vector2d q = ideal->worldToImg(p.pose.R * target + p.pose.T);
        return q.allFinite() && q.x() > -0.25 * W && q.y() > -0.25 * H && q.x() < 1.25 * W && q.y() < 1.25 * H;
    };
    auto project = [&](const Eigen::Vector3d& target) {
        const Eigen::Vector3d w = p.pose.R * target + p.pose.T;
        double world[3] = {w.x(), w.y(), w.z()}, img[2];
        // A failed projection becomes NaN, which callers detect with allFinite() instead of a
        // separate flag.
        if (!cam->project(cam->constants().data(), world, img)) return Eigen::Vector2d(NAN, NAN);
        return Eigen::Vector2d(img[0], img[1]);
    };
    {
        // The cross product of the imaged x and y grid steps; its sign tells which way round the
        // target appears. With a = (50, 0) and b = (0, -50) it is -2500, so every properly seen
        // cell must have a negative area as well.
        const Eigen::Vector2d o = project({0, 0, 0}), ox = project({t.pitchX, 0, 0}), oy = project({0, t.pitchY, 0});
        const Eigen::Vector2d a = ox - o, b = oy - o;
        orientation = a.x() * b.y() - a.y() * b.x();
        // The origin must project even when the grid range leaves out dot (0, 0), since the
        // reference sign is taken there. It need not fall inside the image.
        if (!std::isfinite(orientation) || orientation == 0)
            throw std::invalid_argument("the camera does not see the target's origin");
    }
    for (int level = 0; level <= (t.twoLevels ? 1 : 0); ++level)
        for (int i = t.iMin; i <= t.iMax; ++i)
            for (int j = t.jMin; j <= t.jMax; ++j) {
                // i counts along y and j along x. With the default 5 mm pitches and 2.5 mm
                // offsets, i = 2, j = 3 lies at (15, 10, 0) on the first level and (17.5, 12.5,
                // 2.5) on the second.
                const Eigen::Vector3d c(j * t.pitchX + (level ? t.dx : 0), i * t.pitchY + (level ? t.dy : 0),
                                        level ? t.dz : 0);
                const Eigen::Vector2d c0 = project(c);
                if (!c0.allFinite()) continue;
                if (!inField(c)) continue;
                // Pixels per millimetre near the dot, measured from its centre to its rim along
                // each target axis.
                const Eigen::Vector2d ax = (project(c + Eigen::Vector3d(r, 0, 0)) - c0) / r;
                const Eigen::Vector2d ay = (project(c + Eigen::Vector3d(0, r, 0)) - c0) / r;
                const double scale = std::max(ax.norm(), ay.norm());
                if (!std::isfinite(scale)) continue;
                // The imaged diameter plus two pixels. Dots farther out than this are dropped
                // before the costly cell grid is built: 10 pixels per mm and a radius of 0.4 mm
                // give 10 pixels.
                const double reach = 2 * r * scale + 2;
                if (c0.x() < -reach || c0.y() < -reach || c0.x() > W + reach || c0.y() > H + reach) continue;
                // Cells per side of the square around the dot; the added 1 keeps n at least 1. A
                // dot 8 pixels wide at supersample 8 gets about 65.
                const int n = static_cast<int>(std::ceil(2 * r * scale * p.supersample)) + 1;
                if (n > 4096) throw std::invalid_argument("a dot is too large in the image");
                const double h = 2 * r / n;
                // cell corners mapped to the image
                std::vector<Eigen::Vector2d> node(static_cast<size_t>((n + 1) * (n + 1)));
                // Neighbouring cells share these corners, so each is projected once and the imaged
                // cells meet without gaps.
                for (int a = 0; a <= n; ++a)
                    for (int b = 0; b <= n; ++b)
                        node[static_cast<size_t>(a * (n + 1) + b)] = project(c + Eigen::Vector3d(-r + b * h, -r + a * h, 0));
                Dot dot{level, i, j, 0, 0, true};
                double area = 0;
                bool mirrored = false;
                // Held back until the whole dot is accepted; adding to cover at once would leave
                // part of a dot that later proves mirrored.
                std::vector<std::pair<size_t, double>> cells; // pixel and imaged area
                for (int a = 0; a < n && !mirrored; ++a)
                    for (int b = 0; b < n; ++b) {
                        const double u = -r + (b + 0.5) * h, v = -r + (a + 0.5) * h;
                        if (u * u + v * v > r * r) continue;
                        const Eigen::Vector2d& q0 = node[static_cast<size_t>(a * (n + 1) + b)];
                        const Eigen::Vector2d& q1 = node[static_cast<size_t>(a * (n + 1) + b + 1)];
                        const Eigen::Vector2d& q2 = node[static_cast<size_t>((a + 1) * (n + 1) + b + 1)];
                        const Eigen::Vector2d& q3 = node[static_cast<size_t>((a + 1) * (n + 1) + b)];
                        if (!(q0.allFinite() && q1.allFinite() && q2.allFinite() && q3.allFinite())) continue;
                        // Shoelace formula, with the corners taken in the same turning sense as
                        // the x and y steps behind orientation, so the signs can be compared.
                        const double signedArea = 0.5 * ((q0.x() * q1.y() - q1.x() * q0.y()) +
                                                         (q1.x() * q2.y() - q2.x() * q1.y()) +
                                                         (q2.x() * q3.y() - q3.x() * q2.y()) +
                                                         (q3.x() * q0.y() - q0.x() * q3.y()));
                        if (signedArea * orientation <= 0) {
                            mirrored = true;
                            break;
                        }
                        const double cellArea = std::abs(signedArea);
                        const Eigen::Vector2d m = 0.25 * (q0 + q1 + q2 + q3);
                        const int px = static_cast<int>(std::floor(m.x())), py = static_cast<int>(std::floor(m.y()));
                        if (px < 1 || py < 1 || px >= W - 1 || py >= H - 1) dot.inside = false;
                        // Cells beyond the border add no coverage but still count in the area and
                        // centre sums, so a dot cut by the edge keeps the centre of its full disc.
                        if (px >= 0 && py >= 0 && px < W && py < H)
                            cells.emplace_back(static_cast<size_t>(py) * W + px, cellArea);
                        area += cellArea;
                        dot.x += cellArea * m.x();
                        dot.y += cellArea * m.y();
                    }
                if (mirrored) continue;
                for (const auto& [k, ar] : cells) cover[k] += ar;
                if (!(area > 0)) continue;
                dot.x /= area;
                dot.y /= area;
                out.dots.push_back(dot);
            }
    // Coverage is blurred, not grey values: the zeros beyond the border then mean bare surface and
    // do not darken a bright target's edges.
    blur(cover, W, H, p.blur);
    const double dotLevel = t.whiteDots ? p.bright : p.dark, surface = t.whiteDots ? p.dark : p.bright;
    std::mt19937_64 rng(p.seed);
    std::normal_distribution<double> gauss(0.0, p.noise * 65535);
    out.image.width = W;
    out.image.height = H;
    out.image.data.resize(cover.size());
    for (size_t k = 0; k < cover.size(); ++k) {
        // Coverage can exceed 1 where dots overlap, hence the limit. For white dots at the default
        // levels, a coverage of 0.25 gives 0.2 + 0.6 * 0.25 = 0.35 of full scale, or 22937 before
        // noise.
        const double f = std::min(1.0, cover[k]);
        const double v = 65535 * (surface + (dotLevel - surface) * f) + (p.noise > 0 ? gauss(rng) : 0.0);
        // Noise can push a value past either end; without the clamp the cast to 16 bits would wrap
        // it round.
        out.image.data[k] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
    }
    return out;
}

// p1 and p2 are tested first because they need code 14 whatever k1 and k2 are.
int pinholeModel(const CameraSetup& c) {
    if (c.p1 != 0 || c.p2 != 0) return 14;
    if (c.k1 != 0 || c.k2 != 0) return 12;
    return 10;
}

std::vector<double> pinholeCamera(const CameraSetup& c) {
    constexpr double deg = std::numbers::pi / 180;
    std::vector<double> k(19, 0.0);
    k[1] = 1;
    k[2] = std::numbers::pi + c.tiltXDeg * deg; // Rx(pi): image y against world y, the target faces the camera
    k[3] = c.tiltYDeg * deg;
    k[4] = c.rollDeg * deg;
    k[7] = c.distance;
    k[8] = c.focal;
    // With pixel c covering [c, c+1), half the width is the exact centre: 256 for 512 pixels, the
    // border between pixels 255 and 256.
    k[9] = c.width / 2.0;
    k[10] = c.height / 2.0;
    k[13] = c.k1;
    k[14] = c.k2;
    k[15] = c.p1;
    k[16] = c.p2;
    k[17] = c.aspect;
    k[18] = c.pitch;
    return k;
}

void writeTiff(const Image16& img, const std::string& path) {
    synthpiv::Image s;
    s.width = img.width;
    s.height = img.height;
    s.bits = 16;
    s.data = img.data;
    synthpiv::writeTiff(s, path);
}

} // namespace calibtarget
