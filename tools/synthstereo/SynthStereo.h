#pragma once
// Seeded synthetic stereo PIV scenes: two calibrated pinhole cameras looking at a
// laser sheet from either side, particles in the sheet moved by a known 3-D
// displacement field, 16-bit images of both frames in both cameras.
//
// World coordinates in mm. The sheet is centred on the plane z = c0 + c1 x + c2 y
// with a Gaussian intensity profile across it (e^-2 thickness `sheetThickness`),
// fixed in space: a particle's light in each frame follows its place in that frame.
// A particle has a mid-time position X; frame a shows it at X - d(X)/2 and frame b
// at X + d(X)/2, so the true displacement at X is exactly d(X).

#include "engine/CameraModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace synthstereo {

// Displacement (mm per frame interval) at a world point.
using Field3D = std::function<std::array<double, 3>(double x, double y, double z)>;

struct Camera {
    double angleDeg = 30;    // rotation about the world y axis; the two cameras take +angle and -angle
    double distance = 600;   // from the origin, mm
    double focal = 60;       // mm
    double pitch = 0.0065;   // mm per pixel
    double aspect = 1.0;     // pixel aspect ratio (y/x)
    double k1 = 0, k2 = 0, p1 = 0, p2 = 0; // distortion (model 14)
    int model = 14;          // 10, 12 or 14
};

struct Params {
    int width = 384, height = 384; // pixels of each camera
    std::uint64_t seed = 1;
    Camera camera;
    std::array<double, 3> plane{0, 0, 0}; // true laser plane c0, c1, c2
    double sheetThickness = 1.0;          // mm, e^-2 of the intensity
    double diameter = 2.5;                // particle image e^-2 diameter, pixels
    double density = 0.03;                // particles per pixel of a camera image
    double peak = 0.7;                    // peak intensity, fraction of 65535
    double noise = 0;                     // Gaussian noise, fraction of 65535
};

struct Image16 {
    int width = 0, height = 0;
    std::vector<std::uint16_t> data; // row-major
    std::uint16_t at(int r, int c) const { return data[static_cast<size_t>(r) * width + c]; }
};

struct Scene {
    // calibration constants (model code Params.camera.model) of cameras 0 and 1
    std::array<std::vector<double>, 2> constants;
    int model = 14;
    // images[camera][frame]
    std::array<std::array<Image16, 2>, 2> images;
};

// Constants of camera c (0: at +angle, 1: at -angle) under the layout of engine/CameraModel.h.
std::vector<double> cameraConstants(const Params& p, int c);

// A scene of one image pair per camera; pair numbers give independent particles.
// Throws std::invalid_argument for impossible parameters.
Scene generate(const Params& p, const Field3D& d, int pair = 0);

// The world rectangle (x0, x1, y0, y1) on the plane seen by both cameras, shrunk by `margin` mm.
std::array<double, 4> commonRegion(const Params& p, double margin = 1.0);

// Files: 16-bit PNG or TIFF by the name's extension (".png" or ".tif"); ".cal" constants.
// Throw std::runtime_error on failure.
void writeImage(const Image16& img, const std::string& path);
void writeCal(const Params& p, int c, const std::string& path);

} // namespace synthstereo
