#pragma once
// The iterative multi-grid image-deformation scheme behind PIV::PIV_Run.

#include "engine/Correlator.h"
#include "engine/Fluxa_lib.h"
#include "engine/Interp.h"
#include "engine/ThreadTeam.h"
#include "engine/Validation.h"

#include <map>
#include <memory>
#include <vector>

namespace Fluxa_lib {

// Everything one iteration needs, checked before any work is done.
struct IterationSpec {
    int it = 0;               // number shown in the statistics: rows -(n-1)..0, then 1..
    int H = 0, W = 0, dy = 0, dx = 0;
    int winA = 0, winB = 0, semi = 0;
    double maxDispY = 0, maxDispX = 0;
    bool dc = false;
    bool adaptive = false;
    ImageInterp ip;
};

// Window positions and the grid they form in one iteration.
struct IterationGrid {
    std::vector<int> ys, xs; // first pixel of every window row and column
    GridGeom geom;           // centres, for the next iteration's predictor
    int size() const { return static_cast<int>(ys.size() * xs.size()); }
};

// Checks the parameters and builds the iteration plan; throws EngineError.
std::vector<IterationSpec> buildPlan(const PIV_Input& inp, const std::vector<IntVector>& vect,
                                     const std::vector<IntVector>& wind, int rows, int cols);

// Normalised correlations of the weighted H x W window of `fixed` at (r0, c0) with `moving`
// shifted by (iy + di, ix + dj), di, dj in -1..1, into out[di + 1][dj + 1] (sign = -1
// mirrors the shifts). w2d: the H x W weights; `flat` when all of them are 1. Pixels of the
// fixed window outside the image get no weight, samples of `moving` outside it are clamped.
void directMap(const ImageF& fixed, const ImageF& moving, int r0, int c0, int H, int W, const float* w2d, bool flat,
               int iy, int ix, int sign, double out[3][3], std::vector<float>& scratch);

class PivEngine {
public:
    explicit PivEngine(int nThreads);
    ~PivEngine();
    int threads() const { return m_team.size(); }

    // Returns 0 or PIV_STOPPED.
    int run(const PIV_Input& inp, const std::vector<IterationSpec>& plan, const ImageF& A, const ImageF& B,
            const FunOutHandle& fun, PIV_Output& out, ProcessingData& pd);

private:
    struct Stopped {};
    struct Window1D {
        std::vector<double> w; // weights
        std::vector<float> wf; // the same in float, for vectorised dot products
        int offset = 0;        // first sample relative to the window's first pixel
    };
    struct ThreadScratch;

    void parallel(int n, int chunk, const ThreadTeam::Body& body);
    // Correlates every window of the iteration into f; returns the direct-correlation fallbacks.
    int correlateWindows(const PIV_Input& inp, const IterationSpec& s, const IterationGrid& g,
                         const ImageF& defA, const ImageF& defB, const float* pu, const float* pv, GridField& f);
    // What frame `which` (0 a, 1 b) gives the interpolation: the image, or its coefficients
    // (computed once per pair and kind).
    const ImageF& samples(const ImageF& img, const ImageInterp& ip, int which);
    static Window1D velocityWindow(int L, int semi, int code);
    // Both predictor components averaged over the velocity window of the window at (r0, c0).
    void weightedAverage(const float* pu, const float* pv, int r0, int c0, const Window1D& wy, const Window1D& wx,
                         double& u, double& v) const;

    ThreadTeam m_team;
    std::vector<std::unique_ptr<ThreadScratch>> m_scratch;
    struct CoefficientImage {
        ImageF image;
        bool ready = false;
    };
    std::map<int, CoefficientImage> m_coef[2]; // coefficients by ImageInterp::coefficientKey, frames a and b
    // kept from pair to pair: no allocation per pair
    ImageF m_defA, m_defB;
    std::vector<float> m_pu, m_pv;
    GridField m_field, m_prevField; // this iteration's field, the previous one
    DensePredictor m_predictor;
    int m_rows = 0, m_cols = 0;

    // set during a run
    const FunOutHandle* m_fun = nullptr;
    const PIV_Output* m_out = nullptr;
    int m_iter = 0, m_nIter = 1;
};

} // namespace Fluxa_lib
