/*
 * Crops, turns and mirrors 2-D arrays by composing the whole chain into one index map and then
 * copying each changed array once. transfIm builds that map per array from the record, and
 * transformed reduces it to a start offset and two steps for gather. transfVect sends the four
 * field arrays through transfIm, then rewrites their values with a second map, since moving the
 * samples alone would leave positions and components in the old frame. The size of that frame
 * comes from processedImageSize, which must clip by the same rules as transfIm.
 */
#include "core/transfTools.h"

#include "core/TabTools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

using i64 = std::int64_t;

// A missing field or one that is no list gives an empty chain; an entry that is no number becomes
// 0, a code without effect.
std::vector<int> opList(const TABpar& OUT, const char* name) {
    std::vector<int> ops;
    const Value* v = OUT.find(QLatin1String(name));
    if (!v || !v->isList()) return ops;
    for (const Value& e : v->list()) ops.push_back(e.isInt() || e.isReal() ? e.toInt() : 0);
    return ops;
}

// A positive whole number held by the record under `name`, or 0.
i64 positive(const TABpar& OUT, const char* name) {
    const Value* v = OUT.find(QLatin1String(name));
    if (!v || !(v->isInt() || v->isReal())) return 0;
    const i64 n = v->toInt64();
    return n > 0 ? n : 0;
}

i64 wholeOr0(const TABpar& OUT, const char* name) {
    const Value* v = OUT.find(QLatin1String(name));
    return v && (v->isInt() || v->isReal()) ? v->toInt64() : 0;
}

bool isPlaceholder(const TABpar& OUT) {
    const Value* v = OUT.find(QStringLiteral("FlagNone"));
    return v && v->isNumber() && v->toBool();
}

// Destination index (r, c) -> source index M (r, c) + t in the array before
// the crop, with the current size of the destination.
struct IndexMap {
    // Starts as the identity. For a 2 x 3 array, code -1 gives (r, c) -> (c, 2 - r) with 3 rows
    // and 2 columns, so result[0][1] is read from source[1][2].
    i64 m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    i64 t0 = 0, t1 = 0;
    i64 rows = 0, cols = 0;

    bool isIdentity() const { return m00 == 1 && m01 == 0 && m10 == 0 && m11 == 1 && t0 == 0 && t1 == 0; }

    // The new array B of this step reads the current array A at
    // G (r, c) + g; the chain then reads the source at M (G (r, c) + g) + t.
    void then(i64 g00, i64 g01, i64 g10, i64 g11, i64 g0, i64 g1, bool swapsSize) {
        // The offset goes through the old matrix, so t0 and t1 must be updated before the m values
        // are replaced.
        t0 += m00 * g0 + m01 * g1;
        t1 += m10 * g0 + m11 * g1;
        const i64 n00 = m00 * g00 + m01 * g10, n01 = m00 * g01 + m01 * g11;
        const i64 n10 = m10 * g00 + m11 * g10, n11 = m10 * g01 + m11 * g11;
        m00 = n00, m01 = n01, m10 = n10, m11 = n11;
        if (swapsSize) std::swap(rows, cols);
    }
    void turnCode1() { then(0, -1, 1, 0, rows - 1, 0, true); }        // B[r][c] = A[H-1-c][r]
    void turnCodeMinus1() { then(0, 1, -1, 0, 0, cols - 1, true); }   // B[r][c] = A[c][W-1-r]
    void mirrorLeftRight() { then(1, 0, 0, -1, 0, cols - 1, false); } // B[r][c] = A[r][W-1-c]
    void mirrorUpDown() { then(-1, 0, 0, 1, rows - 1, 0, false); }    // B[r][c] = A[H-1-r][c]

    // k quarter turns of code -1 (negative k: of code 1).
    void turns(int k) {
        // C++ keeps the sign in a remainder, so 4 is added to bring the count into 0 to 3: k = -1
        // becomes three turns of code -1, which equal one of code 1.
        for (int n = ((k % 4) + 4) % 4; n > 0; --n) turnCodeMinus1();
    }
    // Composes the codes in list order, which matters when turns and mirrors mix. flagRot scales
    // the turns but not the mirrors: with 2 both turn codes give a half turn, with 0 they vanish.
    void apply(const std::vector<int>& ops, int flagRot) {
        for (int op : ops) {
            switch (op) {
            case 1: turns(-flagRot); break;
            case -1: turns(flagRot); break;
            case 2: mirrorLeftRight(); break;
            case 3: mirrorUpDown(); break;
            default: break;
            }
        }
    }
};

// dst[r][c] = src[base + r dr + c dc]; tiles keep turned reads in cache.
template <class T> void gather(const T* src, T* dst, i64 rows, i64 cols, i64 base, i64 dr, i64 dc) {
    if (dc == 1) {
        for (i64 r = 0; r < rows; ++r)
            std::memcpy(dst + r * cols, src + base + r * dr, static_cast<std::size_t>(cols) * sizeof(T));
        return;
    }
    if (dc == -1) {
        for (i64 r = 0; r < rows; ++r) {
            const T* s = src + base + r * dr;
            // s is the source of the first output column and the right end of the run, so the
            // range begins cols - 1 elements before it.
            std::reverse_copy(s - (cols - 1), s + 1, dst + r * cols);
        }
        return;
    }
    constexpr i64 tile = 64;
    for (i64 r0 = 0; r0 < rows; r0 += tile) {
        const i64 r1 = std::min(rows, r0 + tile);
        for (i64 c0 = 0; c0 < cols; c0 += tile) {
            const i64 c1 = std::min(cols, c0 + tile);
            for (i64 r = r0; r < r1; ++r) {
                T* d = dst + r * cols;
                const T* s = src + base + r * dr;
                for (i64 c = c0; c < c1; ++c) d[c] = s[c * dc];
            }
        }
    }
}

NdArray transformed(const NdArray& a, const IndexMap& map) {
    const i64 stride = a.shape()[1];
    NdArray out(a.dtype(), {map.rows, map.cols});
    if (out.size() == 0) return out;
    // Flattens the map for row-major storage: for a 2 x 3 array, code -1 gives base 2, dr -1 and
    // dc 3, so the first output row reads elements 2 and 5.
    const i64 base = map.t0 * stride + map.t1;
    const i64 dr = map.m00 * stride + map.m10;
    const i64 dc = map.m01 * stride + map.m11;
    // Elements are moved, not computed with, so the item size alone picks the type and a float
    // travels as its bits.
    switch (a.itemSize()) {
    case 1: gather(a.data<std::uint8_t>(), out.mutableData<std::uint8_t>(), map.rows, map.cols, base, dr, dc); break;
    case 2: gather(a.data<std::uint16_t>(), out.mutableData<std::uint16_t>(), map.rows, map.cols, base, dr, dc); break;
    case 4: gather(a.data<std::uint32_t>(), out.mutableData<std::uint32_t>(), map.rows, map.cols, base, dr, dc); break;
    default: gather(a.data<std::uint64_t>(), out.mutableData<std::uint64_t>(), map.rows, map.cols, base, dr, dc);
    }
    return out;
}

void require2D(const NdArray& a) {
    if (a.ndim() != 2)
        throw std::invalid_argument(
            QStringLiteral("Only two-dimensional arrays can be cropped, turned or mirrored (this one has %1 "
                           "dimensions).")
                .arg(a.ndim())
                .toStdString());
}

} // namespace

std::vector<NdArray>& transfIm(const TABpar& OUT, int flagTransf, std::vector<NdArray>& Images, int flagRot) {
    if (Images.empty() || isPlaceholder(OUT)) return Images;
    // Every array is checked before the first is changed, so a throw leaves the whole set as it
    // was.
    for (const NdArray& a : Images) require2D(a);

    const bool crop = flagTransf != 1 && positive(OUT, "w") > 0 && positive(OUT, "h") > 0;
    const std::vector<int> ops = opList(OUT, flagTransf == 0 ? "bimop" : flagTransf == 1 ? "aimop" : "vecop");

    for (NdArray& a : Images) {
        const i64 H = a.shape()[0], W = a.shape()[1];
        IndexMap map;
        map.rows = H;
        map.cols = W;
        if (crop) {
            // Clipped to the array, as a slice would be.
            const i64 r0 = std::clamp(wholeOr0(OUT, "y"), i64(0), H);
            const i64 c0 = std::clamp(wholeOr0(OUT, "x"), i64(0), W);
            map.t0 = r0;
            map.t1 = c0;
            // With H = 100, y = 90 and h = 20 this gives min(100, 110) - 90 = 10 rows; a start at
            // or past the border gives 0.
            map.rows = std::min(H, r0 + positive(OUT, "h")) - r0;
            map.cols = std::min(W, c0 + positive(OUT, "w")) - c0;
        }
        map.apply(ops, flagRot);
        // A crop at the top-left corner leaves the index map an identity, so the sizes must be
        // compared too.
        const bool unchanged = map.isIdentity() && map.rows == H && map.cols == W;
        if (!unchanged) a = transformed(a, map);
    }
    return Images;
}

namespace {
// Position p -> A p + b and component q -> A q of one operation code.
struct VectorMap {
    double a00 = 1, a01 = 0, a10 = 0, a11 = 1, b0 = 0, b1 = 0;

    // Applies the new step after those already held, so its matrix multiplies from the left and
    // also carries the old offset. IndexMap multiplies from the right because it runs from result
    // to source.
    void then(double c00, double c01, double c10, double c11, double d0, double d1) {
        const double n00 = c00 * a00 + c01 * a10, n01 = c00 * a01 + c01 * a11;
        const double n10 = c10 * a00 + c11 * a10, n11 = c10 * a01 + c11 * a11;
        const double m0 = c00 * b0 + c01 * b1 + d0, m1 = c10 * b0 + c11 * b1 + d1;
        a00 = n00, a01 = n01, a10 = n10, a11 = n11, b0 = m0, b1 = m1;
    }
};

// Each new value needs both old ones of its pair, so all four are read before any is written.
// Positions take the offset, components do not, as a direction has no origin. The arrays must
// match x in size and type, which transfVect checks.
template <class T>
void mapField(NdArray& x, NdArray& y, NdArray& u, NdArray& v, const VectorMap& m) {
    T* px = x.mutableData<T>();
    T* py = y.mutableData<T>();
    T* pu = u.mutableData<T>();
    T* pv = v.mutableData<T>();
    for (std::size_t k = 0, n = x.size(); k < n; ++k) {
        const double X = px[k], Y = py[k], U = pu[k], V = pv[k];
        px[k] = static_cast<T>(m.a00 * X + m.a01 * Y + m.b0);
        py[k] = static_cast<T>(m.a10 * X + m.a11 * Y + m.b1);
        pu[k] = static_cast<T>(m.a00 * U + m.a01 * V);
        pv[k] = static_cast<T>(m.a10 * U + m.a11 * V);
    }
}

void mapFieldAnyType(NdArray& x, NdArray& y, NdArray& u, NdArray& v, const VectorMap& m) {
    for (std::size_t k = 0, n = x.size(); k < n; ++k) {
        const double X = x.at(k), Y = y.at(k), U = u.at(k), V = v.at(k);
        x.set(k, m.a00 * X + m.a01 * Y + m.b0);
        y.set(k, m.a10 * X + m.a11 * Y + m.b1);
        u.set(k, m.a00 * U + m.a01 * V);
        v.set(k, m.a10 * U + m.a11 * V);
    }
}
} // namespace

std::pair<std::int64_t, std::int64_t> processedImageSize(const TABpar& OUT) {
    const i64 H = positive(OUT, "H"), W = positive(OUT, "W");
    i64 rows = H, cols = W;
    if (positive(OUT, "w") > 0 && positive(OUT, "h") > 0) {
        const i64 r0 = std::max(wholeOr0(OUT, "y"), i64(0)), c0 = std::max(wholeOr0(OUT, "x"), i64(0));
        rows = positive(OUT, "h");
        cols = positive(OUT, "w");
        // An H or W the record does not hold counts as 0 and leaves that side unclipped. With H =
        // 100, y = 150 and h = 20 both minima are 100, so rows is 0.
        if (H > 0) rows = std::max(i64(0), std::min(H, r0 + rows) - std::min(H, r0));
        if (W > 0) cols = std::max(i64(0), std::min(W, c0 + cols) - std::min(W, c0));
    }
    // One swap per turn code matches transfIm at its default flagRot of 1; mirrors keep the size.
    for (int op : opList(OUT, "bimop"))
        if (op == 1 || op == -1) std::swap(rows, cols);
    return {rows, cols};
}

std::array<NdArray, 4> transfVect(const TABpar& OUT, const NdArray& x, const NdArray& y, const NdArray& u,
                                  const NdArray& v) {
    for (const NdArray* a : {&y, &u, &v})
        if (a->shape() != x.shape() || a->dtype() != x.dtype())
            throw std::invalid_argument("The arrays x, y, u and v of a vector field must share one shape and type.");
    if (isPlaceholder(OUT)) return {x, y, u, v};

    std::vector<NdArray> arrays{x, y, u, v};
    transfIm(OUT, 1, arrays);

    const std::vector<int> aimop = opList(OUT, "aimop");
    // Codes without effect do not count, so a field that needs no turn or mirror passes even when
    // the record holds no image size.
    const bool moves = std::any_of(aimop.begin(), aimop.end(), [](int op) { return op >= -1 && op <= 3 && op != 0; });
    if (!moves) return {std::move(arrays[0]), std::move(arrays[1]), std::move(arrays[2]), std::move(arrays[3])};

    // The frame of the engine's field: the region as the images were cut
    // (clipped at their border), after the turns of bimop.
    const auto [rows, cols] = processedImageSize(OUT);
    double w = static_cast<double>(cols), h = static_cast<double>(rows);
    if (w <= 0 || h <= 0)
        throw std::invalid_argument(
            "The vector field cannot be turned: the output record holds no image size.");

    VectorMap m;
    // Each offset must use the size before the swap, an order the comma operator guarantees. In a
    // frame 640 wide and 480 high, code -1 takes position (10, 20) to (20, 630) and component (1,
    // 0) to (0, -1); a following code 2 uses the new width 480 and gives x = 460.
    for (int op : aimop) {
        switch (op) {
        case -1: m.then(0, 1, -1, 0, 0, w), std::swap(w, h); break; // (x, y) -> (y, w - x)
        case 1: m.then(0, -1, 1, 0, h, 0), std::swap(w, h); break;  // (x, y) -> (h - y, x)
        case 2: m.then(-1, 0, 0, 1, w, 0); break;                   // x -> w - x
        case 3: m.then(1, 0, 0, -1, 0, h); break;                   // y -> h - y
        default: break;
        }
    }

    std::array<NdArray, 4> out{std::move(arrays[0]), std::move(arrays[1]), std::move(arrays[2]),
                               std::move(arrays[3])};
    switch (x.dtype()) {
    case NdArray::DType::Float64: mapField<double>(out[0], out[1], out[2], out[3], m); break;
    case NdArray::DType::Float32: mapField<float>(out[0], out[1], out[2], out[3], m); break;
    default: mapFieldAnyType(out[0], out[1], out[2], out[3], m);
    }
    return out;
}
