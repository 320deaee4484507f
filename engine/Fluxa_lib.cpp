/*
 * Holds the parameters, window vectors and frames of a PIV process, checks them and starts the
 * run. The setters validate before they store, so a call that throws leaves the earlier values in
 * place. PIV_Run needs frames set first; it turns Inp and the two vector tables into a plan and
 * hands it to PivEngine, with this object as the output and PD for the statistics. Failures found
 * here are thrown as EngineError.
 */
#include "engine/Fluxa_lib.h"

#include "engine/PivEngine.h"

#include <algorithm>

namespace Fluxa_lib {

namespace {
constexpr const char* engineVersion = "Fluxa_lib 1.0.0";
}

EngineError::EngineError(const std::string& function, const std::string& reason)
    : EngineError("PIV engine", function, reason) {}

// Builds the three header lines (version, module, function) ahead of the reason. The reason is
// also kept by itself, so reason() need not cut it out of what().
EngineError::EngineError(const std::string& module, const std::string& function, const std::string& reason)
    : std::runtime_error(std::string(engineVersion) + " error\n" + "Module: " + module + "\n" + "In: " + function +
                         "\n" + reason),
      m_reason(reason) {}

int SizeOfReal() { return static_cast<int>(sizeof(float)); }

std::string Version(int module) {
    std::string v = std::string(engineVersion) + "\n";
    if (module == MOD_PIV) v += "PIV: iterative multi-grid image deformation, FFTW3 single precision\n";
    return v;
}

// The handle captures the object by reference and does not own it.
FunOutHandle GetPyFunction(PyFunOutPIV& object) {
    return FunOutHandle([&object](int a, int b, const PIV_Output* o) { return object.FunOut(a, b, o); });
}

void ProcessingData::clear() {
    It.clear();
    WCella.clear();
    HCella.clear();
    W.clear();
    H.clear();
    NVect.clear();
    Fc.clear();
    FcMedia.clear();
    ContErorreDc.clear();
}

PIV::PIV() { DefaultValues(); }

PIV::~PIV() = default;

// Frames already set and the engine with its threads are kept; only the settings, the vector
// tables and the statistics are reset.
void PIV::DefaultValues() {
    Inp = PIV_Input{};
    PD.clear();
    // Rows are H, dy, W, dx: three square windows, 128, 64 and 32, at spacings 64, 16 and 8.
    m_vect = {{128, 64, 32}, {64, 16, 8}, {128, 64, 32}, {64, 16, 8}};
    // Rows are maximum displacement, predictor window, map window, filter half-width and direct
    // correlation. -4 allows a quarter of the window side, 32 pixels for 128, and only the last
    // entry turns direct correlation on.
    m_windowing = {{-4, -4, -4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    // PIV_Input starts this at 0; it has to match the three entries per row set above.
    Inp.numInitIt = 3;
}

namespace {

// -1 in a width or x spacing means "as the height" / "as the y spacing".
IntVector squareFill(const IntVector& v, const IntVector& ref) {
    // A lone -1 stands for the whole reference vector. Otherwise entries are replaced one by one:
    // {96, -1, 32} against {128, 64, 32} becomes {96, 64, 32}.
    if (v.size() == 1 && v[0] == -1) return ref;
    IntVector out(v);
    // Stops at the shorter vector; SetVect reports the difference in length afterwards.
    for (size_t k = 0; k < out.size() && k < ref.size(); ++k)
        if (out[k] == -1) out[k] = ref[k];
    return out;
}

} // namespace

void PIV::SetVect(const IntVector& H, const IntVector& dy, const IntVector& W, const IntVector& dx) {
    // The -1 entries are resolved before the checks, so the tests below see the real sizes. A -1
    // in H or dy has nothing to refer to and is refused as not positive.
    const IntVector w = squareFill(W, H), sx = squareFill(dx, dy);
    if (H.empty()) throw EngineError("SetVect", "The window vectors are empty.");
    if (dy.size() != H.size() || w.size() != H.size() || sx.size() != H.size())
        throw EngineError("SetVect", "The window vectors have different lengths (" + std::to_string(H.size()) + ", " +
                                         std::to_string(dy.size()) + ", " + std::to_string(W.size()) + ", " +
                                         std::to_string(dx.size()) + ").");
    for (size_t k = 0; k < H.size(); ++k) {
        if (H[k] < 1 || w[k] < 1) throw EngineError("SetVect", "Window sizes must be positive (row " + std::to_string(k) + ").");
        if (dy[k] < 1 || sx[k] < 1)
            throw EngineError("SetVect", "Grid spacings must be positive (row " + std::to_string(k) + ").");
    }
    m_vect = {H, dy, w, sx};
}

void PIV::SetVect(const std::vector<IntVector>& vect) {
    if (vect.size() != 4) throw EngineError("SetVect", "Four window vectors are expected (H, dy, W, dx).");
    SetVect(vect[0], vect[1], vect[2], vect[3]);
}

void PIV::SetWindowingVect(const IntVector& maxDisp, const IntVector& calcVel, const IntVector& windowing,
                           const IntVector& semiDim, const IntVector& dc) {
    const size_t n = maxDisp.size();
    if (n == 0) throw EngineError("SetWindowingVect", "The windowing vectors are empty.");
    if (calcVel.size() != n || windowing.size() != n || semiDim.size() != n || dc.size() != n)
        throw EngineError("SetWindowingVect", "The windowing vectors have different lengths.");
    for (size_t k = 0; k < n; ++k) {
        // Positive values are pixels and -n is 1/n of the window side, so 0 has no meaning in
        // either form.
        if (maxDisp[k] == 0) throw EngineError("SetWindowingVect", "The maximum displacement cannot be 0.");
        if (semiDim[k] < 0) throw EngineError("SetWindowingVect", "Filter half-widths cannot be negative.");
        if (dc[k] != 0 && dc[k] != 1) throw EngineError("SetWindowingVect", "Direct correlation flags must be 0 or 1.");
    }
    m_windowing = {maxDisp, calcVel, windowing, semiDim, dc};
}

void PIV::SetWindowingVect(const std::vector<IntVector>& vect) {
    if (vect.size() != 5) throw EngineError("SetWindowingVect", "Five windowing vectors are expected.");
    SetWindowingVect(vect[0], vect[1], vect[2], vect[3], vect[4]);
}

std::vector<IntVector> PIV::GetVect() const { return m_vect; }

std::vector<IntVector> PIV::GetWindowingVect() const { return m_windowing; }

void PIV::SetImg(const float* a, const float* b, int rows, int cols) {
    if (rows < 1 || cols < 1 || !a || !b) throw EngineError("SetImg", "The images are empty.");
    // Assigning from the map copies the pixels, so the caller's buffers are free again on return.
    m_imgA = Eigen::Map<const ImageF>(a, rows, cols);
    m_imgB = Eigen::Map<const ImageF>(b, rows, cols);
}

namespace {

// Shapes are compared first, so testing a alone for emptiness covers both frames.
void checkPair(const ImageF& a, const ImageF& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols())
        throw EngineError("SetImg", "The two images have different sizes (" + std::to_string(a.rows()) + "x" +
                                        std::to_string(a.cols()) + " and " + std::to_string(b.rows()) + "x" +
                                        std::to_string(b.cols()) + ").");
    if (a.size() == 0) throw EngineError("SetImg", "The images are empty.");
}

} // namespace

void PIV::SetImg(const ImageF& a, const ImageF& b) {
    checkPair(a, b);
    m_imgA = a;
    m_imgB = b;
}

void PIV::SetImg(ImageF&& a, ImageF&& b) {
    // Checked before anything is moved, so on an error the caller still holds both frames.
    checkPair(a, b);
    m_imgA = std::move(a);
    m_imgB = std::move(b);
}

void PIV::SwapImg(ImageF& a, ImageF& b) {
    checkPair(a, b);
    // Exchanges storage without copying pixels. On the first call the caller gets back empty
    // arrays, which it must size before filling.
    m_imgA.swap(a);
    m_imgB.swap(b);
}

void PIV::SetImg(const std::vector<ImageF>& images) {
    if (images.size() != 2) throw EngineError("SetImg", "Two images are expected.");
    SetImg(images[0], images[1]);
}

int PIV::PIV_Run(const FunOutHandle& fun) {
    // Testing frame a is enough, because the setters store both frames together and with equal
    // shapes.
    if (m_imgA.size() == 0) throw EngineError("PIV_Run", "No images have been set (SetImg).");
    const int rows = static_cast<int>(m_imgA.rows()), cols = static_cast<int>(m_imgA.cols());
    // A size of 0 or less in Inp accepts whatever the frames have; each dimension is checked
    // separately.
    if ((Inp.ImgH > 0 && Inp.ImgH != rows) || (Inp.ImgW > 0 && Inp.ImgW != cols))
        throw EngineError("PIV_Run", "The images are " + std::to_string(rows) + "x" + std::to_string(cols) +
                                         " but ImgH x ImgW is " + std::to_string(Inp.ImgH) + "x" +
                                         std::to_string(Inp.ImgW) + ".");
    const std::vector<IterationSpec> plan = buildPlan(Inp, m_vect, m_windowing, rows, cols);
    const int threads = std::max(1, Inp.FlagNumThreads);
    // The engine is kept from run to run and rebuilt only when the thread count changes; counts
    // below 1 are treated as 1.
    if (!m_engine || m_engine->threads() != threads) m_engine = std::make_unique<PivEngine>(threads);
    // PIV derives from PIV_Output, so passing *this makes the run fill this object's own x, y, u,
    // v and other result fields.
    return m_engine->run(Inp, plan, m_imgA, m_imgB, fun, *this, PD);
}

} // namespace Fluxa_lib
