#pragma once
// Windowed cross-correlation of two interrogation windows: FFT (real-to-complex,
// plans cached per size) and peak analysis with sub-pixel fit.

#include <fftw3.h>

#include <memory>
#include <vector>

namespace Fluxa_lib {

// Plans per window size, created under one lock; executed with the new-array
// interface on per-thread buffers allocated by fftwf_malloc.
struct FftPlanPair {
    fftwf_plan forward = nullptr;  // r2c H x W
    fftwf_plan backward = nullptr; // c2r H x W
};
const FftPlanPair& fftPlans(int H, int W);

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

class CorrWorkspace {
public:
    void ensure(int H, int W);
    int H() const { return m_H; }
    int W() const { return m_W; }
    float* a() { return m_a.get(); }
    float* b() { return m_b.get(); }
    // Correlates a() and b() (already mean-free and weighted) and analyses the
    // peak within |d| <= maxDisp. norm = sqrt(sum a^2 * sum b^2).
    PeakResult correlate(double maxDispY, double maxDispX, double norm, int fitCode);
    const float* map() const { return m_corr.get(); } // cyclic, shift 0 at index 0

private:
    int m_H = 0, m_W = 0;
    FftwBuffer<float> m_a, m_b, m_corr;
    FftwBuffer<fftwf_complex> m_fa, m_fb;
};

// Sub-pixel offsets (within [-1, 1]) of the peak of a 3x3 neighbourhood v[row][col]
// centred on the integer maximum.
void subPixelFit(const double v[3][3], int fitCode, double& oy, double& ox);

} // namespace Fluxa_lib
