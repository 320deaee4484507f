#pragma once
// Seeded synthetic images of a dotted calibration target seen by a known camera.
//
// The target's dots lie on a grid: dot (i, j) of the first level at target point
// (j * pitchX, i * pitchY, 0); a second level (double-plane target) has its dots
// at (j * pitchX + dx, i * pitchY + dy, dz). A pose takes target points to world
// points (world = R * target + T) and the camera model maps those to pixels.
//
// Each dot is rendered by splitting its disc into small cells on the target,
// mapping every cell through the camera and adding its imaged area to the pixel
// it falls in (so perspective and distortion shape the dot exactly); the image
// is then blurred by a Gaussian, scaled between the background and the dot
// level, given Gaussian noise and rounded to 16 bits. The truth of a dot is the
// centre of its imaged area (the centroid of the imaged dot), which blur and
// noise do not move. Pixel (row r, column c) covers [c, c+1) x [r, r+1).

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

namespace calibtarget {

struct Target {
    double pitchX = 5, pitchY = 5; // mm
    double dotDiameter = 0.8;      // mm
    bool whiteDots = true;
    bool twoLevels = false;
    double dx = 2.5, dy = 2.5, dz = 2.5; // second level's origin dot, mm
    int iMin = -60, iMax = 60;            // grid rows drawn (where the camera sees them)
    int jMin = -60, jMax = 60;            // grid columns
};

struct Pose {
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d T = Eigen::Vector3d::Zero();
};

struct Params {
    int width = 512, height = 512;
    std::uint64_t seed = 1;
    int model = 10;              // camera-model code (engine/CameraModel.h)
    std::vector<double> camera;  // its constants
    Target target;
    Pose pose;                   // the target's position in the world
    double blur = 0.8;           // Gaussian blur, standard deviation in pixels (0: none)
    double dark = 0.2, bright = 0.8; // levels, fractions of full scale: white dots on a dark
                                     // surface take the bright level, black dots the dark one
    double noise = 0.01;         // Gaussian noise, standard deviation as a fraction of full scale
    int supersample = 8;         // target cells per pixel along each direction
};

struct Dot {
    int level = 0; // 0 first, 1 second level
    int i = 0, j = 0;
    double x = 0, y = 0; // centre of the imaged dot, pixels
    bool inside = false; // the whole dot (with a pixel of blur) lies inside the image
};

struct Image16 {
    int width = 0, height = 0;
    std::vector<std::uint16_t> data; // row-major
    std::uint16_t at(int r, int c) const { return data[static_cast<size_t>(r) * width + c]; }
};

struct Rendering {
    Image16 image;
    std::vector<Dot> dots; // every dot at least partly seen
    // The dot of a level and grid node, or null.
    const Dot* dot(int level, int i, int j) const;
};

// Throws std::invalid_argument for impossible parameters.
Rendering render(const Params& p);

// A pinhole camera (layout of engine/CameraModel.h, code 10, 12 or 14 by the
// distortion given) at `distance` mm on the world z axis looking at the origin,
// tilted about its x and y axes and rolled about its optical axis (degrees);
// the principal point at the image centre.
struct CameraSetup {
    int width = 512, height = 512;
    double distance = 500, focal = 50, pitch = 0.01, aspect = 1;
    double tiltXDeg = 0, tiltYDeg = 0, rollDeg = 0;
    double k1 = 0, k2 = 0, p1 = 0, p2 = 0;
};
std::vector<double> pinholeCamera(const CameraSetup& c);
int pinholeModel(const CameraSetup& c); // 10, 12 or 14

// Writes a 16-bit grey TIFF. Throws std::runtime_error on failure.
void writeTiff(const Image16& img, const std::string& path);

} // namespace calibtarget
