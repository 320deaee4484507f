#pragma once
// Seeded synthetic PIV image pairs with a known displacement field.
//
// Coordinates follow the engine: pixel (row r, column c) covers [c, c+1) x [r, r+1).
// Every particle has a mid-time position X; frame a shows it at X - d(X)/2 and
// frame b at X + d(X)/2, so the true displacement at X is exactly d(X).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace synthpiv {

struct Displacement {
    double u = 0, v = 0;
};

// Displacement field (u along x, v along y) in pixels.
struct Field {
    enum Kind { Uniform, Shear, Sinusoid, Vortex };
    Kind kind = Uniform;
    double u0 = 0, v0 = 0;     // uniform part (every kind adds it)
    double shear = 0;          // Shear: u += shear * (y - yc)
    double amplitude = 0;      // Sinusoid amplitude, pixels
    double wavelength = 64;    // Sinusoid wavelength, pixels
    bool alongX = false;       // Sinusoid: false u = A sin(2 pi y / L); true v = A sin(2 pi x / L)
    double circulation = 0;    // Vortex (Lamb-Oseen) circulation, px^2 per frame interval
    double coreRadius = 10;    // Vortex core radius, pixels
    double xc = 0, yc = 0;     // centre of shear and vortex

    Displacement at(double x, double y) const;

    static Field uniform(double u, double v);
    static Field shearFlow(double rate, double yc);
    static Field sinusoid(double amplitude, double wavelength, bool alongX = false);
    static Field vortex(double circulation, double coreRadius, double xc, double yc);
};

struct Params {
    int width = 256, height = 256;
    std::uint64_t seed = 1;
    double diameter = 2.5;       // e^-2 particle image diameter, pixels
    double density = 0.05;       // particles per pixel
    double peak = 0.8;           // peak of the particle's Gaussian (before pixel integration), fraction of full scale
    int bits = 8;                // 8, 12 or 16
    double noise = 0;            // Gaussian noise standard deviation, fraction of full scale
    double background = 0;       // constant background, fraction of full scale
    double sheetThickness = 0;   // e^-2 laser-sheet thickness, pixels (0: uniform illumination)
    double outOfPlane = 0;       // out-of-plane displacement between the frames, pixels
};

// An image kept in memory as integer counts.
struct Image {
    int width = 0, height = 0;
    int bits = 8;
    std::vector<std::uint16_t> data; // row-major
    std::vector<float> toFloat() const;
    std::uint16_t at(int r, int c) const { return data[static_cast<size_t>(r) * width + c]; }
};

struct Pair {
    Image a, b;
};

// Throws std::invalid_argument for impossible parameters.
Pair generate(const Params& p, const Field& f);

// File output (program and tests that ask for it). Throw std::runtime_error on failure
// and std::invalid_argument for a spacing below 1.
void writeTiff(const Image& img, const std::string& path);
// Text file "x y u v" of the true field on a grid of the given spacing (centres of spacing cells).
void writeField(const Field& f, int width, int height, int spacing, const std::string& path);

} // namespace synthpiv
