/*
 * Turns a set of equally sized two-dimensional arrays into a Tecplot binary file and back.
 * writePlt checks the arrays, builds the whole file in memory with Out and hands the bytes over in
 * one write; readPlt walks the same layout through In, which takes values from the open file in
 * order. What is read next depends on the file position alone, so the sequence of reads must
 * mirror the sequence of puts: a change on one side needs the same change on the other. Damage
 * found on the way ends in bad(), which throws with the file name.
 */
#include "core/plt_util.h"

#include "core/atomicWrite.h"
#include "core/plainFile.h"

#include <QFile>

#include <bit>
#include <cstring>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little, "Tecplot values are written in the machine's byte order");

namespace {
const char kMagic[] = "#!TDV71 ";
constexpr float kZoneMarker = 299.0f;
constexpr float kEndOfHeader = 357.0f;
// Met while reading: the 4097th byte of a string throws, so a string without its closing 0 cannot
// gather the rest of a large file in memory.
constexpr int kMaxStringBytes = 4096;
constexpr int kMaxVariables = 4096;

// ---------------------------------------------------------------- writing

class Out {
public:
    // Appends the bytes of v as they lie in memory, so the type decides the width: callers spell
    // out std::int32_t for integers, since a wider type would shift what follows.
    template <class T> void put(T v) { buf_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void putString(const QString& s) {
        // The cast keeps bytes above 127 positive; sign-extended they would be negative, which
        // In::string refuses. "é" becomes 195, 169, 0: twelve bytes.
        for (const char c : s.toUtf8()) put<std::int32_t>(static_cast<unsigned char>(c));
        put<std::int32_t>(0);
    }
    QByteArray& bytes() { return buf_; }

private:
    QByteArray buf_;
};

// ---------------------------------------------------------------- reading

[[noreturn]] void bad(const QString& file, const QString& what) {
    throw std::runtime_error(QStringLiteral("The Tecplot file %1 is damaged: %2").arg(file, what).toStdString());
}

class In {
public:
    In(QFile& f, const QString& name) : f_(f), name_(name) {}
    qint64 remaining() const { return f_.size() - f_.pos(); }
    qint64 pos() const { return f_.pos(); }
    // A value read from byte `at` that the file must not hold.
    [[noreturn]] void badAt(qint64 at, const QString& what) const {
        bad(name_, QStringLiteral("%1 (at byte %2)").arg(what).arg(at));
    }
    // An int32 that must have the one value this layout has.
    void expect(std::int32_t expected, const char* what) {
        // Taken before the read, so that the message points at the value's first byte, not past
        // it.
        const qint64 at = pos();
        const std::int32_t v = int32(what);
        if (v != expected)
            badAt(at, QStringLiteral("%1 %2 instead of %3").arg(QLatin1String(what)).arg(v).arg(expected));
    }
    void read(void* dst, qint64 n, const char* what) {
        if (n > remaining() || f_.read(static_cast<char*>(dst), n) != n)
            bad(name_, QStringLiteral("it ends before the %1").arg(QLatin1String(what)));
    }
    std::int32_t int32(const char* what) {
        std::int32_t v;
        read(&v, sizeof v, what);
        return v;
    }
    float float32(const char* what) {
        float v;
        read(&v, sizeof v, what);
        return v;
    }
    void marker(float expected, const char* what) {
        const qint64 at = pos();
        // Exact comparison works here: 299 and 357 have exact float forms, and a NaN differs from
        // both.
        if (float32(what) != expected) badAt(at, QStringLiteral("wrong %1").arg(QLatin1String(what)));
    }
    QString string(const char* what) {
        QByteArray utf8;
        for (;;) {
            const std::int32_t c = int32(what);
            if (c == 0) break;
            if (c < 0 || c > 255) bad(name_, QStringLiteral("a character code outside 0-255 in the %1").arg(QLatin1String(what)));
            if (utf8.size() >= kMaxStringBytes)
                bad(name_, QStringLiteral("the %1 is longer than %2 characters").arg(QLatin1String(what)).arg(kMaxStringBytes));
            utf8.append(static_cast<char>(c));
        }
        // Decoded once whole, because one character may be spread over several int32 values.
        return QString::fromUtf8(utf8);
    }
    const QString& name() const { return name_; }

private:
    QFile& f_;
    QString name_;
};
} // namespace

void writePlt(const QString& outFileName, const std::vector<NdArray>& mat, const QString& title,
              const QStringList& varNames, const QString& zoneTitle) {
    if (mat.empty()) throw std::invalid_argument("A Tecplot field needs at least one variable");
    if (static_cast<qsizetype>(mat.size()) != varNames.size())
        throw std::invalid_argument(QStringLiteral("%1 arrays for %2 variable names").arg(mat.size()).arg(varNames.size()).toStdString());
    const auto& shape = mat.front().shape();
    if (shape.size() != 2) throw std::invalid_argument("The arrays of a Tecplot field must have two dimensions");
    for (const NdArray& a : mat)
        if (a.shape() != shape) throw std::invalid_argument("The arrays of a Tecplot field must have the same size");
    const auto H = static_cast<std::size_t>(shape[0]);
    const auto W = static_cast<std::size_t>(shape[1]);
    const std::size_t N = mat.size();

    Out out;
    out.bytes().append(kMagic, 8);
    out.put<std::int32_t>(1);
    out.putString(title);
    out.put<std::int32_t>(static_cast<std::int32_t>(N));
    for (const QString& n : varNames) out.putString(n);
    out.put(kZoneMarker);
    out.putString(zoneTitle);
    out.put<std::int32_t>(1);  // point order
    out.put<std::int32_t>(-1); // zone colour left to the reader
    out.put<std::int32_t>(static_cast<std::int32_t>(W));
    out.put<std::int32_t>(static_cast<std::int32_t>(H));
    out.put<std::int32_t>(1);
    out.put(kEndOfHeader);
    out.put(kZoneMarker);
    out.put<std::int32_t>(0);
    for (std::size_t k = 0; k < N; ++k) out.put<std::int32_t>(1); // single precision

    const qsizetype header = out.bytes().size();
    out.bytes().resize(header + static_cast<qsizetype>(H * W * N * sizeof(float)));
    // Taken after the resize, which may move the buffer. The header is 8 bytes plus values of 4,
    // so its length is a multiple of 4.
    auto* data = reinterpret_cast<float*>(out.bytes().data() + header);
    // Interleaves the arrays: with N = 3, point 2 fills places 6, 7 and 8 with its three
    // variables. Wider values are narrowed to float here.
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t p = 0; p < H * W; ++p) data[p * N + k] = static_cast<float>(mat[k].at(p));

    writeFileAtomically(outFileName, out.bytes());
}

PltField readPlt(const QString& inFileName) {
    QFile f(inFileName);
    QString why;
    if (!openPlainFile(f, QIODevice::ReadOnly, &why))
        throw std::runtime_error(QStringLiteral("The file %1 cannot be opened: %2").arg(inFileName, why).toStdString());
    In in(f, inFileName);
    char magic[8];
    in.read(magic, 8, "magic number");
    if (std::memcmp(magic, kMagic, 8) != 0) bad(inFileName, QStringLiteral("it is not a Tecplot binary file of version 7.1"));
    // A file in the other byte order gives 16777216 here and is refused.
    if (in.int32("byte-order integer") != 1) bad(inFileName, QStringLiteral("wrong byte-order integer"));
    in.string("title");
    const std::int32_t N = in.int32("number of variables");
    // Even an empty name takes 4 bytes for its closing 0, so N names need at least N * 4 bytes.
    if (N < 1 || N > kMaxVariables || std::int64_t(N) * 4 > in.remaining())
        bad(inFileName, QStringLiteral("it claims %1 variables").arg(N));
    PltField out;
    for (std::int32_t k = 0; k < N; ++k) out.varNames << in.string("variable names");
    in.marker(kZoneMarker, "zone marker");
    in.string("zone title");
    in.expect(1, "zone format"); // point order: the data below is read as such
    in.int32("zone colour");
    const std::int32_t W = in.int32("zone size I");
    const std::int32_t H = in.int32("zone size J");
    if (W < 0 || H < 0) in.badAt(in.pos() - 8, QStringLiteral("negative zone sizes"));
    in.expect(1, "zone size K");
    in.marker(kEndOfHeader, "end-of-header marker");
    in.marker(kZoneMarker, "zone marker");
    in.expect(0, "repeated-variable flag"); // every variable's values follow
    std::int32_t format = 0;
    for (std::int32_t k = 0; k < N; ++k) {
        const qint64 at = in.pos();
        const std::int32_t fk = in.int32("data formats");
        if (fk != 1 && fk != 2) in.badAt(at, QStringLiteral("unsupported data format %1").arg(fk));
        if (k > 0 && fk != format) in.badAt(at, QStringLiteral("variables of mixed data formats"));
        format = fk;
    }
    const auto dtype = format == 1 ? NdArray::DType::Float32 : NdArray::DType::Float64;
    // Points times bytes per point, compared by division so that no product wraps.
    const std::uint64_t points = std::uint64_t(W) * std::uint64_t(H);
    // At least 4, since N is at least 1, so the division below has no zero divisor. W and H are
    // under 2^31, which keeps points under 2^62; the further factor pointBytes could wrap.
    const std::uint64_t pointBytes = std::uint64_t(N) * NdArray::itemSize(dtype);
    if (points > static_cast<std::uint64_t>(in.remaining()) / pointBytes)
        bad(inFileName,
            QStringLiteral("its header claims %1 x %2 points of %3 variables, more than the file holds")
                .arg(W)
                .arg(H)
                .arg(N));
    const std::uint64_t bytes = points * pointBytes;
    // The check above leaves at least this many bytes, so the difference in the message cannot go
    // below zero.
    if (static_cast<std::uint64_t>(in.remaining()) != bytes)
        in.badAt(in.pos() + static_cast<qint64>(bytes),
                 QStringLiteral("%1 bytes follow the data")
                     .arg(static_cast<std::uint64_t>(in.remaining()) - bytes));
    // Left unfilled because the read below overwrites the whole block; a zone with W or H of 0 has
    // no bytes and skips it. The shape follows the file order, variable index fastest.
    out.data = NdArray(dtype, {H, W, N}, NdArray::Uninitialized{});
    if (bytes > 0) in.read(out.data.mutableBytes(), static_cast<qint64>(bytes), "data");
    return out;
}
