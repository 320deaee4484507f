/*
 * Renders the two frames that each of two cameras sees of particles in a light sheet, and writes
 * images and calibration files. cameraConstants() is the single source for both the camera models
 * and writeCal(), so rendered images and calibration agree. generate() moves each particle half
 * its displacement back and forward, lights it by its distance from the sheet plane, projects it
 * through both cameras and sums it into accumulators indexed by camera and then frame.
 * commonRegion() uses the same cameras to find the rectangle on the plane that both of them see.
 */
#include "tools/synthstereo/SynthStereo.h"

#include "tools/synthpiv/SynthPiv.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

namespace synthstereo {

namespace {

// The cumulative normal distribution. Its difference between two pixel edges is the share of a
// particle's light that falls between them.
double phi(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

std::unique_ptr<Fluxa_lib::CameraModel> model(const Params& p, int c) {
    return Fluxa_lib::makeCameraModel(p.camera.model, cameraConstants(p, c));
}

// Lifts the point on to the sheet plane and projects it. A projection that isn't finite counts as
// outside, and the image borders count as inside.
bool inside(const Params& p, const Fluxa_lib::CameraModel& m, double x, double y) {
    const double z = p.plane[0] + p.plane[1] * x + p.plane[2] * y;
    const Eigen::Vector2d i = m.worldToImg({x, y, z});
    return i.allFinite() && i.x() >= 0 && i.x() <= p.width && i.y() >= 0 && i.y() <= p.height;
}

void checkParams(const Params& p) {
    if (p.width < 8 || p.height < 8 || p.width > 8192 || p.height > 8192)
        throw std::invalid_argument("image sizes must be 8 to 8192 pixels");
    // The comparisons are negated so that NaN fails them. The thickness must not be zero because
    // generate() divides by its square.
    if (!(p.diameter > 0) || !(p.density > 0) || p.density > 1 || !(p.sheetThickness > 0))
        throw std::invalid_argument("diameter, density and sheet thickness must be positive (density at most 1)");
    if (p.camera.model != 10 && p.camera.model != 12 && p.camera.model != 14)
        throw std::invalid_argument("camera model must be 10, 12 or 14");
    if (!(std::abs(p.camera.angleDeg) < 80) || !(p.camera.distance > 0) || !(p.camera.focal > 0) ||
        !(p.camera.pitch > 0) || !(p.camera.aspect > 0))
        throw std::invalid_argument("impossible camera");
}

} // namespace

// Camera 0 gets the positive angle and camera 1 the same angle negated, so the two stand mirrored
// about x = 0.
std::vector<double> cameraConstants(const Params& p, int c) {
    // R = Ry(theta) Rx(pi): the camera sits at distance (sin theta, 0, cos theta) and looks at the origin.
    const double theta = (c == 0 ? 1 : -1) * p.camera.angleDeg * std::numbers::pi / 180;
    // Entries not set below stay zero. The positions are a layout shared with makeCameraModel()
    // and writeCalFile(), so an entry can't be moved here alone.
    std::vector<double> k(19, 0.0);
    k[1] = 1;
    k[2] = std::numbers::pi;
    k[3] = theta;
    k[7] = p.camera.distance;
    k[8] = p.camera.focal;
    k[9] = p.width / 2.0;
    k[10] = p.height / 2.0;
    k[13] = p.camera.k1;
    k[14] = p.camera.k2;
    k[15] = p.camera.p1;
    k[16] = p.camera.p2;
    k[17] = p.camera.aspect;
    k[18] = p.camera.pitch;
    return k;
}

std::array<double, 4> commonRegion(const Params& p, double margin) {
    checkParams(p);
    const auto m0 = model(p, 0), m1 = model(p, 1);
    // Start from the union of the footprints and pull in every edge that leaves an image.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    // Projects a 5 by 5 grid of image points on to the plane for each camera and keeps the box
    // around them all.
    for (const auto* m : {m0.get(), m1.get()})
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                const Eigen::Vector3d w =
                    m->imgToPlane({p.width * i / 4.0, p.height * j / 4.0}, {p.plane[0], p.plane[1], p.plane[2]});
                x0 = std::min(x0, w.x());
                x1 = std::max(x1, w.x());
                y0 = std::min(y0, w.y());
                y1 = std::max(y1, w.y());
            }
    // One step is 1/2000 of the longer side, so a box 200 wide shrinks by 0.1 at a time. This is
    // also how finely the result is resolved.
    const double step = std::max(x1 - x0, y1 - y0) / 2000;
    // Edges 0 and 1 are the low and high x sides, 2 and 3 the low and high y sides. Each is tested
    // at 33 points, corners included, and all of them must lie in both images.
    auto edgeOk = [&](int e) {
        for (int k = 0; k <= 32; ++k) {
            const double t = k / 32.0;
            const double x = e == 0 ? x0 : e == 1 ? x1 : x0 + t * (x1 - x0);
            const double y = e == 2 ? y0 : e == 3 ? y1 : y0 + t * (y1 - y0);
            if (!inside(p, *m0, x, y) || !inside(p, *m1, x, y)) return false;
        }
        return true;
    };
    // Every edge that fails moves inwards by one step per pass, and the next test already uses the
    // moved edge. The loop ends when all four hold, when the box has closed up, or at the pass
    // limit.
    for (int it = 0; it < 4000 && x1 > x0 && y1 > y0; ++it) {
        bool all = true;
        if (!edgeOk(0)) x0 += step, all = false;
        if (!edgeOk(1)) x1 -= step, all = false;
        if (!edgeOk(2)) y0 += step, all = false;
        if (!edgeOk(3)) y1 -= step, all = false;
        if (all) break;
    }
    // The margin comes off both sides, so a margin of 5 needs more than 10 in each direction. A
    // box that closed up fails here too.
    if (!(x1 - x0 > 2 * margin) || !(y1 - y0 > 2 * margin))
        throw std::invalid_argument("the two cameras share no region");
    return {x0 + margin, x1 - margin, y0 + margin, y1 - margin};
}

Scene generate(const Params& p, const Field3D& d, int pair) {
    checkParams(p);
    Scene s;
    s.model = p.camera.model;
    std::array<std::unique_ptr<Fluxa_lib::CameraModel>, 2> cams{model(p, 0), model(p, 1)};
    for (int c = 0; c < 2; ++c) s.constants[c] = cams[c]->constants();

    // Particles fill the union of both footprints, a little beyond.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& m : cams)
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                const Eigen::Vector3d w =
                    m->imgToPlane({p.width * i / 4.0, p.height * j / 4.0}, {p.plane[0], p.plane[1], p.plane[2]});
                x0 = std::min(x0, w.x());
                x1 = std::max(x1, w.x());
                y0 = std::min(y0, w.y());
                y1 = std::max(y1, w.y());
            }
    // Cameras at an angle see particles above or below the plane shifted sideways, so the filled
    // area must reach past the footprints.
    const double pad = 2 * p.sheetThickness + 1;
    x0 -= pad, x1 += pad, y0 -= pad, y1 += pad;
    // particles per mm^2 from the density per pixel at the centre of camera 0
    const Eigen::Matrix<double, 2, 3> J = cams[0]->worldJacobian({0, 0, p.plane[0]});
    // The determinant of the x and y columns is the image area per unit of plane area. At 10
    // pixels per mm both ways it is 100, and a density of 0.01 then means one particle per mm^2.
    const double pxPerMm2 = std::abs(J(0, 0) * J(1, 1) - J(0, 1) * J(1, 0));
    const auto n = static_cast<long>(p.density * pxPerMm2 * (x1 - x0) * (y1 - y0));
    if (n > 50'000'000) throw std::invalid_argument("too many particles");

    // Gives each pair number its own repeatable sequence under one seed: seed 1 and pair 2 start
    // the generator at 1000005.
    std::mt19937_64 rng(p.seed * 1000003ULL + static_cast<std::uint64_t>(pair));
    // Particles reach 1.5 thicknesses from the plane, where the light is only exp(-18), so the cut
    // can't be seen.
    std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1), uz(-1.5 * p.sheetThickness, 1.5 * p.sheetThickness);
    std::array<std::array<std::vector<double>, 2>, 2> acc;
    for (auto& cam : acc)
        for (auto& f : cam) f.assign(static_cast<size_t>(p.width) * p.height, 0.0);
    // The pixel shares of a whole particle sum to one, so amp is its total light: the peak times
    // the Gaussian's area 2 pi sigma^2.
    const double sigma = p.diameter / 4, amp = p.peak * 65535 * 2 * std::numbers::pi * sigma * sigma;
    // A diameter of 2.5 gives a sigma of 0.625 and a reach of 2 + 1 = 3, a block of 7 by 7 pixels.
    const int reach = static_cast<int>(std::ceil(3 * sigma)) + 1;
    for (long i = 0; i < n; ++i) {
        const double x = ux(rng), y = uy(rng), zeta = uz(rng);
        const double z = p.plane[0] + p.plane[1] * x + p.plane[2] * y + zeta;
        const auto dd = d(x, y, z);
        for (int f = 0; f < 2; ++f) {
            const double sgn = f == 0 ? -0.5 : 0.5;
            const Eigen::Vector3d w(x + sgn * dd[0], y + sgn * dd[1], z + sgn * dd[2]);
            // the sheet stays where it is: particles moving through it change their light
            const double off = w.z() - (p.plane[0] + p.plane[1] * w.x() + p.plane[2] * w.y());
            const double light = std::exp(-8 * off * off / (p.sheetThickness * p.sheetThickness));
            for (int c = 0; c < 2; ++c) {
                const Eigen::Vector2d im = cams[c]->worldToImg(w);
                // Must come before the casts, since converting NaN or infinity to int is
                // undefined.
                if (!im.allFinite()) continue;
                const int cx = static_cast<int>(std::floor(im.x())), cy = static_cast<int>(std::floor(im.y()));
                if (cx < -reach || cy < -reach || cx > p.width + reach || cy > p.height + reach) continue;
                // The limits are clipped to the image, so a particle centred just outside still
                // adds its visible part.
                for (int r = std::max(0, cy - reach); r <= std::min(p.height - 1, cy + reach); ++r) {
                    const double ey = phi((r + 1 - im.y()) / sigma) - phi((r - im.y()) / sigma);
                    for (int col = std::max(0, cx - reach); col <= std::min(p.width - 1, cx + reach); ++col) {
                        const double ex = phi((col + 1 - im.x()) / sigma) - phi((col - im.x()) / sigma);
                        acc[c][f][static_cast<size_t>(r) * p.width + col] += amp * light * ex * ey;
                    }
                }
            }
        }
    }
    std::normal_distribution<double> noise(0, p.noise * 65535);
    // Noise continues the particle generator, camera by camera and frame by frame, so changing
    // this order changes the noise for a seed.
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f) {
            Image16& img = s.images[c][f];
            img.width = p.width;
            img.height = p.height;
            img.data.resize(acc[c][f].size());
            for (size_t i = 0; i < img.data.size(); ++i) {
                const double v = acc[c][f][i] + (p.noise > 0 ? noise(rng) : 0.0);
                img.data[i] = static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0, 65535.0));
            }
        }
    return s;
}

// Goes through the single-camera image type to reuse its TIFF writer. Setting 16 bits selects
// two-byte samples, so the counts pass unchanged.
void writeImage(const Image16& img, const std::string& path) {
    synthpiv::Image out;
    out.width = img.width;
    out.height = img.height;
    out.bits = 16;
    out.data = img.data;
    synthpiv::writeTiff(out, path);
}

void writeCal(const Params& p, int c, const std::string& path) {
    try {
        Fluxa_lib::writeCalFile(path, p.camera.model, cameraConstants(p, c));
    } catch (const std::exception& e) {
        // Callers see one exception type whatever the library throws, and the message is kept.
        throw std::runtime_error(e.what());
    }
}

} // namespace synthstereo
