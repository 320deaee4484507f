// The synthetic image generator the engine tests and benchmarks rely on.

#include "tools/synthpiv/SynthPiv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Builds synthetic image pairs from a parameter set and a displacement field, then checks pixel
// content, refused settings, field formulas and files on disk. The pair tests pass through
// generate, whose two frames hold the samples in data, while the field formulas are read directly
// with at. Rejected settings are expected as std::invalid_argument and a failed file write as
// std::runtime_error. Parameters are changed step by step within a test, so later checks inherit
// earlier settings.
TEST(SynthPiv, SeededAndBitDepthBounded) {
    synthpiv::Params p;
    p.width = 96;
    p.height = 64;
    p.seed = 5;
    p.noise = 0.02;
    const auto f = synthpiv::Field::uniform(1.5, -0.5);
    const synthpiv::Pair one = synthpiv::generate(p, f), again = synthpiv::generate(p, f);
    EXPECT_EQ(one.a.data, again.a.data);
    EXPECT_EQ(one.b.data, again.b.data);
    p.seed = 6;
    EXPECT_NE(synthpiv::generate(p, f).a.data, one.a.data);
    for (int bits : {8, 12, 16}) {
        p.bits = bits;
        p.peak = 3.0; // saturating particles are clipped, not wrapped
        const synthpiv::Pair s = synthpiv::generate(p, f);
        const int maxv = *std::max_element(s.a.data.begin(), s.a.data.end());
        // The maximum must hit full scale exactly, for example 4095 at 12 bits, so clipping has to
        // follow the bit depth and not the storage type.
        EXPECT_EQ(maxv, (1 << bits) - 1) << bits;
    }
    p.bits = 10;
    EXPECT_THROW(synthpiv::generate(p, f), std::invalid_argument);
}

TEST(SynthPiv, ImpossibleSettingsRaise) {
    synthpiv::Params p;
    p.width = p.height = 32;
    // fields without a finite displacement somewhere in the image
    for (const synthpiv::Field& f : {synthpiv::Field::sinusoid(1, 0), synthpiv::Field::uniform(std::nan(""), 0),
                                     synthpiv::Field::shearFlow(std::numeric_limits<double>::infinity(), 0)})
        EXPECT_THROW(synthpiv::generate(p, f), std::invalid_argument);
    // The field passed below is finite, so the noise level alone must cause the refusal.
    p.noise = std::nan("");
    EXPECT_THROW(synthpiv::generate(p, synthpiv::Field::uniform(1, 1)), std::invalid_argument);
    QTemporaryDir dir;
    for (int spacing : {0, -4}) // the grid loop would never end
        EXPECT_THROW(synthpiv::writeField(synthpiv::Field::uniform(1, 1), 32, 32, spacing,
                                          dir.filePath("true.txt").toStdString()),
                     std::invalid_argument);
}

TEST(SynthPiv, FieldsAreSymmetricAboutMidTime) {
    const auto vortex = synthpiv::Field::vortex(500, 20, 50, 40);
    const auto d = vortex.at(70, 40); // right of the centre, moving down: positive circulation turns clockwise on screen
    EXPECT_NEAR(d.u, 0, 1e-12);
    EXPECT_GT(d.v, 0);
    // With wavelength 40, y = 10 is a quarter period, where the sine is 1 and u equals the
    // amplitude 2.
    const auto s = synthpiv::Field::sinusoid(2, 40).at(0, 10);
    EXPECT_NEAR(s.u, 2, 1e-12);
    // Shear grows from the reference line: 0.1 * (30 - 20) = 1.0, whatever x is.
    EXPECT_NEAR(synthpiv::Field::shearFlow(0.1, 20).at(3, 30).u, 1.0, 1e-12);
    // out-of-plane motion through a thin sheet loses particle intensity in one frame
    synthpiv::Params p;
    p.width = p.height = 64;
    p.sheetThickness = 4;
    p.outOfPlane = 4;
    const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::uniform(0, 0));
    // The in-plane displacement is zero, so a difference between the frames must come from the
    // out-of-plane motion.
    long diff = 0;
    for (size_t k = 0; k < pair.a.data.size(); ++k) diff += std::abs(int(pair.a.data[k]) - int(pair.b.data[k]));
    EXPECT_GT(diff, 0);
}

TEST(SynthPiv, WritesTiffThatReadsBack) {
    QTemporaryDir dir;
    synthpiv::Params p;
    p.width = 40;
    p.height = 30;
    p.bits = 16;
    const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::uniform(1, 1));
    const std::string path = dir.filePath("a.tif").toStdString();
    synthpiv::writeTiff(pair.a, path);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // TIFFGetField writes through untyped pointers, so these widths must match the tags: 32 bits
    // for the image sides, 16 for the bits per sample.
    uint32_t w = 0, h = 0;
    uint16_t bps = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 30u);
    EXPECT_EQ(bps, 16);
    std::vector<uint16_t> row(w);
    ASSERT_GE(TIFFReadScanline(tif, row.data(), 7, 0), 0);
    for (uint32_t c = 0; c < w; ++c) EXPECT_EQ(row[c], pair.a.at(7, c));
    TIFFClose(tif);
    // The directory "missing" does not exist, so the file cannot be created.
    EXPECT_THROW(synthpiv::writeTiff(pair.a, dir.filePath("missing/x.tif").toStdString()), std::runtime_error);
}
