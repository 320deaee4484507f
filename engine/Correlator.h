#pragma once
// Windowed cross-correlation of two interrogation windows: FFT (real-to-complex,
// plans cached per size) and peak analysis with sub-pixel fit.

#include <fftw3.h>

#include <memory>
#include <vector>

namespace Fluxa_lib {

// Complex plans per window size, created under one lock; executed with the
// new-array interface on per-thread buffers allocated by fftwf_malloc. Plans come
// from FFTW's estimate: a measured plan depends on the timing of the moment, and with
// it the last bits of every result.
struct FftPlanPair {
    fftwf_plan forward = nullptr;  // c2c H x W
    fftwf_plan backward = nullptr; // c2c H x W
};
const FftPlanPair& fftPlans(int H, int W);
// Two-dimensional cosine transform of ny x nx reals: the forward one (DCT-II) or its
// inverse up to a factor 4 ny nx (DCT-III). Cached like the complex plans.
fftwf_plan cosinePlan(int ny, int nx, bool inverse);

template <class T> struct FftwDeleter {
    void operator()(T* p) const { fftwf_free(p); }
};
template <class T> using FftwBuffer = std::unique_ptr<T[], FftwDeleter<T>>;

// Result of the peak analysis of one correlation map.
struct PeakResult {
    double dx = 0, dy = 0;   // sub-pixel displacement of the highest peak
    double fcl = 0;          // normalised height of the highest peak
    double sn = 0;           // ratio of the highest to the second peak
    bool hasSecond = false;
    double dx2 = 0, dy2 = 0; // sub-pixel displacement of the second peak
    bool ok = false;         // a peak was found
};

// Sub-pixel fit codes: 3 Gaussian 3-point per axis, 4 Gaussian 9-point 2-D, 5 simplex (Nelder-Mead Gaussian fit).
void checkPeakFitCode(int code);

// Correlates two window pairs at a time: each pair is packed as a + i b into one
// complex transform, and both cross-spectra go back through one inverse transform
// (real and imaginary part), which costs far less than real transforms per window.
class CorrWorkspace {
public:
    void ensure(int H, int W);
    int H() const { return m_H; }
    int W() const { return m_W; }
    // Windows of slot 0 or 1, H x W with a stride of 2 floats: a and b interleaved as the
    // real and imaginary parts of the packed transform input; filled by the caller
    // (mean-free and weighted).
    float* a(int slot) { return &m_z[slot][0][0]; }
    float* b(int slot) { return &m_z[slot][0][1]; }
    // Packs the H x W windows a and b (row-major) into slot.
    void setWindows(int slot, const float* a, const float* b);
    // Correlates the slots in use.
    void correlate(bool use0, bool use1);
    // Peak of slot's map within |d| <= maxDisp; norm = sqrt(sum a^2 * sum b^2).
    PeakResult analyse(int slot, double maxDispY, double maxDispX, double norm, int fitCode) const;

private:
    int m_H = 0, m_W = 0;
    const FftPlanPair* m_plans = nullptr;
    FftwBuffer<fftwf_complex> m_z[2], m_Z[2], m_Y, m_y;
    mutable std::vector<float> m_region;     // peak search region, unwrapped
    mutable std::vector<float> m_candidates; // second-peak candidates of the search box
};

// Sub-pixel offsets (within [-1, 1]) of the peak of a 3x3 neighbourhood v[row][col]
// centred on the integer maximum.
void subPixelFit(const double v[3][3], int fitCode, double& oy, double& ox);

} // namespace Fluxa_lib
