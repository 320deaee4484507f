/*
 * Makes pairs of synthetic particle images from a known displacement field and writes the images
 * and the field to files. generate() scatters random particles over the image and a margin, asks
 * Field::at() for the displacement at each mid-time position, and lets render() add the particle
 * to one floating-point accumulator per frame. quantise() then turns the accumulators into integer
 * counts. One random generator serves the particles first, then the noise of frame a, then that of
 * frame b, so adding or reordering draws changes the images that a seed gives.
 */
#include "tools/synthpiv/SynthPiv.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace synthpiv {

Displacement Field::at(double x, double y) const {
    Displacement d{u0, v0};
    switch (kind) {
    case Uniform: break;
    // The line y = yc doesn't move. With a rate of 0.1, a point 20 pixels below it gets u = 2.
    case Shear: d.u += shear * (y - yc); break;
    case Sinusoid:
        if (alongX) d.v += amplitude * std::sin(2 * std::numbers::pi * x / wavelength);
        else d.u += amplitude * std::sin(2 * std::numbers::pi * y / wavelength);
        break;
    case Vortex: {
        const double dx = x - xc, dy = y - yc, r2 = dx * dx + dy * dy;
        // At the centre the formula would be 0 / 0. The speed tends to zero there, so adding
        // nothing is the right limit.
        if (r2 > 1e-12) {
            // Lamb-Oseen: u_theta = G / (2 pi r) (1 - exp(-r^2 / rc^2))
            const double k = circulation / (2 * std::numbers::pi * r2) * (1 - std::exp(-r2 / (coreRadius * coreRadius)));
            // k is the tangential speed divided by r, so multiplying by the offsets gives the
            // components without a square root. For positive circulation a point right of the
            // centre gets a positive v, which is down the image.
            d.u += -k * dy;
            d.v += k * dx;
        }
        break;
    }
    }
    return d;
}

Field Field::uniform(double u, double v) {
    Field f;
    f.u0 = u;
    f.v0 = v;
    return f;
}

Field Field::shearFlow(double rate, double yc) {
    Field f;
    f.kind = Shear;
    f.shear = rate;
    f.yc = yc;
    return f;
}

Field Field::sinusoid(double amplitude, double wavelength, bool alongX) {
    Field f;
    f.kind = Sinusoid;
    f.amplitude = amplitude;
    f.wavelength = wavelength;
    f.alongX = alongX;
    return f;
}

Field Field::vortex(double circulation, double coreRadius, double xc, double yc) {
    Field f;
    f.kind = Vortex;
    f.circulation = circulation;
    f.coreRadius = coreRadius;
    f.xc = xc;
    f.yc = yc;
    return f;
}

std::vector<float> Image::toFloat() const { return std::vector<float>(data.begin(), data.end()); }

namespace {

// Integral over pixels [k, k+1) of exp(-(t - c)^2 / (2 s^2)), for k in [k0, k0 + n).
void pixelIntegrals(double c, double s, int k0, int n, std::vector<double>& out) {
    out.resize(n);
    // The integral has the closed form s * sqrt(pi / 2) * erf((t - c) / (s * sqrt(2))).
    // Neighbouring pixels share an edge, so each erf value is used again as the next pixel's lower
    // bound.
    const double a = 1 / (std::sqrt(2.0) * s), scale = std::sqrt(std::numbers::pi / 2) * s;
    double prev = std::erf((k0 - c) * a);
    for (int i = 0; i < n; ++i) {
        const double next = std::erf((k0 + i + 1 - c) * a);
        out[i] = scale * (next - prev);
        prev = next;
    }
}

// Adds one Gaussian particle to the accumulator. The two-dimensional integral is the product of a
// column and a row integral, so only one short list per axis is needed. amp is the peak before
// integration over the pixels.
void render(std::vector<double>& acc, int W, int H, double x, double y, double amp, double sigma) {
    // Cuts the particle off beyond four sigma. A sigma of 0.625 gives ceil(2.5) + 1 = 4, a box of
    // 9 by 9 pixels.
    const int half = static_cast<int>(std::ceil(4 * sigma)) + 1;
    const int c0 = std::max(0, static_cast<int>(std::floor(x)) - half);
    const int c1 = std::min(W, static_cast<int>(std::floor(x)) + half + 1);
    const int r0 = std::max(0, static_cast<int>(std::floor(y)) - half);
    const int r1 = std::min(H, static_cast<int>(std::floor(y)) + half + 1);
    // A particle wholly outside the image ends here, before a negative length could reach
    // pixelIntegrals().
    if (c0 >= c1 || r0 >= r1) return;
    std::vector<double> ix, iy;
    pixelIntegrals(x, sigma, c0, c1 - c0, ix);
    pixelIntegrals(y, sigma, r0, r1 - r0, iy);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) acc[static_cast<size_t>(r) * W + c] += amp * iy[r - r0] * ix[c - c0];
}

Image quantise(const std::vector<double>& acc, const Params& p, std::mt19937_64& rng) {
    Image img;
    img.width = p.width;
    img.height = p.height;
    img.bits = p.bits;
    img.data.resize(acc.size());
    // The largest count, for example 255 for 8 bits and 4095 for 12. Brightness, noise and
    // background are all fractions of it.
    const double full = std::ldexp(1.0, p.bits) - 1;
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (size_t k = 0; k < acc.size(); ++k) {
        double v = (acc[k] + p.background) * full;
        if (p.noise > 0) v += p.noise * full * gauss(rng);
        // Clamping comes before the cast, so bright overlaps saturate at full scale and negative
        // noise ends at 0 instead of wrapping round. A value of 0.5 at 8 bits is 127.5 and becomes
        // 128.
        img.data[k] = static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0, full));
    }
    return img;
}

} // namespace

Pair generate(const Params& p, const Field& f) {
    if (p.width < 1 || p.height < 1) throw std::invalid_argument("image size must be positive");
    if (p.bits != 8 && p.bits != 12 && p.bits != 16) throw std::invalid_argument("bits must be 8, 12 or 16");
    // Written as a negated comparison so that NaN is refused too. Infinity is caught by the loop
    // below.
    if (!(p.diameter > 0)) throw std::invalid_argument("particle diameter must be positive");
    if (!(p.density >= 0)) throw std::invalid_argument("density cannot be negative");
    for (double v : {p.diameter, p.density, p.peak, p.noise, p.background, p.sheetThickness, p.outOfPlane})
        if (!std::isfinite(v)) throw std::invalid_argument("particle and image settings must be finite");
    // A Gaussian falls to e^-2 at two sigma from its centre, so the e^-2 diameter is four sigma.
    const double sigma = p.diameter / 4;
    auto displacement = [&f](double x, double y) {
        const Displacement d = f.at(x, y);
        if (!std::isfinite(d.u) || !std::isfinite(d.v))
            throw std::invalid_argument("the displacement field is not finite at (" + std::to_string(x) + ", " +
                                        std::to_string(y) + ")");
        return d;
    };
    // Particles over the image plus a margin, so no border is left empty.
    double maxD = 0;
    // Takes the largest displacement component on a 9 by 9 grid of points that includes the image
    // edges.
    for (int r = 0; r <= 8; ++r)
        for (int c = 0; c <= 8; ++c) {
            const Displacement d = displacement(p.width * c / 8.0, p.height * r / 8.0);
            maxD = std::max({maxD, std::abs(d.u), std::abs(d.v)});
        }
    // the margin (and the particle count) grows with the displacement
    if (maxD > 100.0 * std::max(p.width, p.height))
        throw std::invalid_argument("displacements far beyond the image size");
    // For a diameter of 2.5 and the displacement (3.3, -1.7) the margin is 3.3 + 2.5 + 2 = 7.8. A
    // 256 by 256 image then becomes an area 271.6 on a side, and a density of 0.05 gives 3688
    // particles.
    const double margin = maxD + 4 * sigma + 2;
    const double X0 = -margin, Y0 = -margin, LX = p.width + 2 * margin, LY = p.height + 2 * margin;
    const auto n = static_cast<long long>(std::llround(p.density * LX * LY));
    std::mt19937_64 rng(p.seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::vector<double> accA(static_cast<size_t>(p.width) * p.height, 0.0), accB(accA.size(), 0.0);
    const double dz = p.sheetThickness;
    for (long long k = 0; k < n; ++k) {
        // Separate initialisers fix the order of the draws. As arguments of one call their order
        // would be unspecified.
        const double x = X0 + LX * uni(rng), y = Y0 + LY * uni(rng);
        // Without a sheet no number is drawn for z, so turning the sheet on changes all later
        // draws for the same seed.
        const double z = dz > 0 ? dz * (2 * uni(rng) - 1) : 0.0;
        const double amp = p.peak * (0.9 + 0.2 * uni(rng)); // slight spread of particle brightness
        const Displacement d = displacement(x, y);
        // The light falls to e^-2 at half the sheet thickness from the middle.
        auto sheet = [&](double zz) { return dz > 0 ? std::exp(-8 * zz * zz / (dz * dz)) : 1.0; };
        // A particle at z = dz / 2 with an out-of-plane shift of dz is fully lit in frame a and
        // has only e^-8 of the light in frame b.
        const double ampA = amp * sheet(z - p.outOfPlane / 2), ampB = amp * sheet(z + p.outOfPlane / 2);
        render(accA, p.width, p.height, x - d.u / 2, y - d.v / 2, ampA, sigma);
        render(accB, p.width, p.height, x + d.u / 2, y + d.v / 2, ampB, sigma);
    }
    Pair pair;
    pair.a = quantise(accA, p, rng);
    pair.b = quantise(accB, p, rng);
    return pair;
}

void writeTiff(const Image& img, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot open " + path + " for writing");
    // Counts of 12 bits go into 16-bit samples unscaled, so their largest value in the file is
    // 4095.
    const int bps = img.bits == 8 ? 8 : 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, img.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, img.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, img.height);
    bool ok = true;
    std::vector<std::uint8_t> row8(img.width);
    for (int r = 0; r < img.height && ok; ++r) {
        if (bps == 8) {
            for (int c = 0; c < img.width; ++c) row8[c] = static_cast<std::uint8_t>(img.at(r, c));
            ok = TIFFWriteScanline(tif, row8.data(), r, 0) >= 0;
        } else {
            // TIFFWriteScanline() takes a non-const buffer, so it gets a copy of the row and the
            // image stays untouched.
            std::vector<std::uint16_t> row(img.data.begin() + static_cast<long>(r) * img.width,
                                           img.data.begin() + static_cast<long>(r + 1) * img.width);
            ok = TIFFWriteScanline(tif, row.data(), r, 0) >= 0;
        }
    }
    // Closed before the throw, so the handle is released on failure as well.
    TIFFClose(tif);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

void writeField(const Field& f, int width, int height, int spacing, const std::string& path) {
    if (spacing < 1) throw std::invalid_argument("the grid spacing must be positive");
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot open " + path + " for writing");
    out << "# x y u v (pixels)\n";
    char buf[128];
    // Points lie at cell centres: a spacing of 16 on a width of 256 gives 8, 24, up to 248, which
    // is 16 points per line.
    for (double y = spacing / 2.0; y < height; y += spacing)
        for (double x = spacing / 2.0; x < width; x += spacing) {
            const Displacement d = f.at(x, y);
            std::snprintf(buf, sizeof buf, "%.3f %.3f %.6f %.6f\n", x, y, d.u, d.v);
            out << buf;
        }
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace synthpiv
