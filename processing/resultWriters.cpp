/*
 * Turns named 2-D arrays into result files and reads them back, with the record's extension
 * choosing between the two formats. On the way out a field is scaled to result units, its file
 * name is derived from the item key, and a MAT-file is assembled completely in memory before one
 * atomic write. Reading returns the stored values as they are, without converting them back to
 * pixels. Minimum images take a separate path, one PNG per camera and frame.
 */
#include "processing/resultWriters.h"

#include "core/PrintQZ.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/plt_util.h"
#include "engine/MatFile.h"
#include "processing/resultUnits.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using DType = NdArray::DType;

// MAT-file version 5 codes (MATLAB's "MAT-File Format").
enum MiType : std::uint32_t {
    miINT8 = 1,
    miUINT8 = 2,
    miINT16 = 3,
    miUINT16 = 4,
    miINT32 = 5,
    miUINT32 = 6,
    miSINGLE = 7,
    miDOUBLE = 9,
    miINT64 = 12,
    miMATRIX = 14
};
// Array classes are numbered apart from the storage types above, so the two must not be swapped: 9
// is mxUINT8 here but miDOUBLE there.
enum MxClass : std::uint32_t {
    mxDOUBLE = 6,
    mxSINGLE = 7,
    mxINT16 = 10,
    mxUINT8 = 9,
    mxUINT16 = 11,
    mxINT32 = 12,
    mxINT64 = 14
};
// Lies in the second byte of the array-flags word, above the class code. A Bool array is stored as
// bytes with this bit, giving 9 | 0x0200 = 0x0209, and loads as logical.
constexpr std::uint32_t kLogicalFlag = 0x0200;

struct MatType {
    MxClass cls;
    MiType type;
    std::uint32_t flags;
};

MatType matTypeOf(DType d) {
    switch (d) {
    case DType::Bool:
        return {mxUINT8, miUINT8, kLogicalFlag};
    case DType::UInt8:
        return {mxUINT8, miUINT8, 0};
    case DType::UInt16:
        return {mxUINT16, miUINT16, 0};
    case DType::Int16:
        return {mxINT16, miINT16, 0};
    case DType::Int32:
        return {mxINT32, miINT32, 0};
    case DType::Int64:
        return {mxINT64, miINT64, 0};
    case DType::Float32:
        return {mxSINGLE, miSINGLE, 0};
    case DType::Float64:
        return {mxDOUBLE, miDOUBLE, 0};
    }
    return {mxDOUBLE, miDOUBLE, 0};
}

// A whole MAT-file built in memory, little-endian, uncompressed, so that it
// reaches the disk through the checked atomic write.
class MatBuffer {
public:
    MatBuffer() {
        QByteArray text = QByteArrayLiteral("MATLAB 5.0 MAT-file, Platform: GLNXA64, Created by: Fluxa");
        // The header must be exactly 128 bytes: 116 of text, 8 for the subsystem offset, 2 of
        // version and 2 of byte-order mark. The first variable's tag is expected right after it.
        text.resize(116, ' ');
        bytes_ = text;
        bytes_.append(8, '\0');     // no subsystem data
        put<std::uint16_t>(0x0100); // version
        bytes_.append("IM", 2);     // written little-endian
    }

    // A 2-D array variable; MAT-files hold arrays column by column.
    void addVariable(const QByteArray& name, const NdArray& a) {
        const MatType t = matTypeOf(a.dtype());
        const auto rows = static_cast<std::size_t>(a.shape()[0]),
                   cols = static_cast<std::size_t>(a.shape()[1]);
        const std::size_t dataBytes = a.byteSize();
        // Tags hold 32-bit byte counts. The 1024 bytes held back leave room for the sub-element
        // headers, the name and the padding that body adds to the data.
        if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 1024)
            throw std::invalid_argument("An array is too large for a MAT-file of version 5");
        // The outer tag needs the length before the contents are written, so this sum must match
        // the puts below: flags 16, dimensions 16, then name and data, each with an 8-byte tag and
        // padding. A 3 by 4 Float64 array named U gives 16 + 16 + 8 + 8 + 8 + 96 = 152.
        const std::size_t body =
            16 + 16 + 8 + padded(static_cast<std::size_t>(name.size())) + 8 + padded(dataBytes);
        putTag(miMATRIX, body);
        putTag(miUINT32, 8);
        put<std::uint32_t>(t.cls | t.flags);
        // The second flags word counts nonzero elements of sparse arrays and stays zero for a full
        // one.
        put<std::uint32_t>(0);
        putTag(miINT32, 8);
        put<std::int32_t>(static_cast<std::int32_t>(rows));
        put<std::int32_t>(static_cast<std::int32_t>(cols));
        putTag(miINT8, static_cast<std::size_t>(name.size()));
        bytes_.append(name);
        pad();
        // The tag carries the unpadded length; the padding is counted only in the outer element's
        // size.
        putTag(t.type, dataBytes);
        const std::size_t px = a.itemSize();
        const qsizetype at = bytes_.size();
        bytes_.resize(at + static_cast<qsizetype>(dataBytes));
        // Taken after the resize, which may move the buffer.
        char* out = bytes_.data() + at;
        const std::byte* in = a.bytes();
        // Transposes from row order to column order by copying raw elements, so one loop serves
        // every element type. In a 2 by 3 array, element (0, 1) moves from position 1 to position
        // 2.
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c)
                std::memcpy(out + (c * rows + r) * px, in + (r * cols + c) * px, px);
        pad();
    }

    const QByteArray& bytes() const { return bytes_; }

private:
    // Rounds up to a multiple of 8: 0 stays 0, 1 becomes 8 and 8 stays 8.
    static std::size_t padded(std::size_t n) { return (n + 7) / 8 * 8; }
    // Copies the value's bytes in the machine's own order, which agrees with the header's mark on
    // a little-endian host.
    template <class T> void put(T v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void putTag(std::uint32_t type, std::size_t n) {
        put<std::uint32_t>(type);
        put<std::uint32_t>(static_cast<std::uint32_t>(n));
    }
    // Can measure from the start of the buffer because the 128-byte header and each finished
    // element are multiples of 8.
    void pad() { bytes_.append(static_cast<qsizetype>(padded(bytes_.size()) - bytes_.size()), '\0'); }

    QByteArray bytes_;
};

// Runs before the buffer is built, so a mismatch leaves an existing file as it was. addVariable
// relies on it when it reads shape()[0] and shape()[1].
void checkFields(const std::vector<NdArray>& Var, const QStringList& nameVar) {
    if (Var.size() != static_cast<std::size_t>(nameVar.size()))
        throw std::invalid_argument(QStringLiteral("%1 arrays for %2 variable names")
                                        .arg(Var.size())
                                        .arg(nameVar.size())
                                        .toStdString());
    for (std::size_t j = 0; j < Var.size(); ++j)
        if (Var[j].ndim() != 2)
            throw std::invalid_argument(QStringLiteral("The variable %1 is not a 2-D array")
                                            .arg(nameVar[qsizetype(j)])
                                            .toStdString());
}

QString resultFileName(const dataTreePar& data, const Value& i) {
    // A negative whole number is handled before resF is asked, and gives the name without any item
    // part.
    if (i.isInt() && i.toInt64() < 0) return data["outPathRoot"].toText() + data["outExt"].toText();
    const QString name = data.resF(i);
    if (name.isEmpty())
        throw std::invalid_argument(QStringLiteral("No result-file name for the item %1 of this run record")
                                        .arg(i.repr())
                                        .toStdString());
    return name;
}

} // namespace

void writeMat(const QString& fileName, const std::vector<NdArray>& Var, const QStringList& nameVar) {
    checkFields(Var, nameVar);
    MatBuffer mat;
    for (std::size_t j = 0; j < Var.size(); ++j)
        mat.addVariable(nameVar[static_cast<qsizetype>(j)].toUtf8(), Var[j]);
    writeFileAtomically(fileName, mat.bytes());
}

void saveResults(const dataTreePar& data, const Value& i, const std::vector<NdArray>& Var,
                 const QStringList& nameVar) {
    // Copies share the arrays until one is scaled: the caller's stay in pixels.
    std::vector<NdArray> field = Var;
    toResultUnits(data, field, nameVar);
    writeResults(data, i, field, nameVar);
}

void writeResults(const dataTreePar& data, const Value& i, const std::vector<NdArray>& field,
                  const QStringList& nameVar) {
    const QString ext = data["outExt"].toText();
    const bool plt = ext.contains(QLatin1String(".plt"));
    const bool mat = ext.contains(QLatin1String(".mat"));
    // Refused before a name is derived or anything is written. An extension that contains both
    // texts is written as .plt.
    if (!plt && !mat)
        throw std::invalid_argument(
            QStringLiteral("Unknown result-file extension \"%1\": results are written as "
                           ".mat or .plt files")
                .arg(ext)
                .toStdString());
    const QString name = resultFileName(data, i);
    if (plt)
        writePlt(name, field, QStringLiteral("Fluxa - 2D PIV"), nameVar, name);
    else
        writeMat(name, field, nameVar);
}

Value minImageFileNames(const QString& outPathRoot, int ncam) {
    Value::List names;
    for (int c = 0; c < ncam; ++c)
        names.push_back(Value::listOf({minImageFileName(outPathRoot, c, 0), minImageFileName(outPathRoot, c, 1)}));
    return Value(std::move(names));
}

void saveMin(const dataTreePar& data, const std::vector<NdArray>& Imin) {
    pri.Time.blue(QStringLiteral("saveMin Init "));
    // At least one frame and one camera, since both are divisors below.
    const int nframe = std::max(1, data["nframe"].toInt());
    const int ncam = std::max(1, data["ncam"].toInt());
    const QString root = data["outPathRoot"].toText();
    for (std::size_t j = 0; j < Imin.size(); ++j) {
        const int k = static_cast<int>(j);
        // With two frames and two cameras, image 3 goes to camera (3 / 2) % 2 = 1, frame 3 % 2 =
        // 1, the same slot order in which procMIN fills its accumulator.
        writePngImage(minImageFileName(root, (k / nframe) % ncam, k % nframe), Imin[j]);
    }
    pri.Time.blue(QStringLiteral("saveMin End"));
}

// ---------------------------------------------------------------- reading back

namespace {
// The engine's outlier codes are whole numbers in a result file, as the
// step writes them; every other variable is a real.
DType resultVariableType(const dataTreePar& data, const QString& name) {
    const TABpar& names = data["namesPIV"].record();
    // instVel and instVelFields are parallel lists: the position of the stored name in the first
    // selects the field in the second. A name that is not listed is read as a real.
    const qsizetype k = names["instVel"].toTextList().indexOf(name);
    const QStringList fields = names["instVelFields"].toTextList();
    return k >= 0 && k < fields.size() && fields[k] == QLatin1String("Info") ? DType::Int32 : DType::Float64;
}
} // namespace

// Names are appended to nameVar, so it must arrive empty for names and arrays to pair up by index.
std::vector<NdArray> readResults(const dataTreePar& data, const QString& file, QStringList& nameVar) {
    std::vector<NdArray> field;
    if (file.endsWith(QLatin1String(".plt"))) {
        const PltField f = readPlt(file);
        if (f.data.ndim() != 3) throw std::runtime_error("the file holds no grid of variables");
        const std::size_t H = std::size_t(f.data.shape()[0]), W = std::size_t(f.data.shape()[1]),
                          N = std::size_t(f.data.shape()[2]);
        for (std::size_t j = 0; j < N && j < std::size_t(f.varNames.size()); ++j) {
            NdArray a(f.data.dtype(), {std::int64_t(H), std::int64_t(W)});
            // The values of one grid point lie side by side, so variable j is every N-th value
            // starting at j: with N = 4, point 2 of variable 1 is value 9.
            for (std::size_t p = 0; p < H * W; ++p) a.set(p, f.data.at(p * N + j));
            field.push_back(std::move(a));
            nameVar << f.varNames[qsizetype(j)];
        }
        return field;
    }
    std::vector<Fluxa_lib::MatVariable> variables;
    std::string reason;
    // The filter accepts every variable in the file. encodeName gives the path in the byte form
    // the system's file calls expect.
    if (!Fluxa_lib::readMatVariables(QFile::encodeName(file).toStdString(), [](const std::string&) { return true; },
                                     variables, reason))
        throw std::runtime_error(reason);
    for (const Fluxa_lib::MatVariable& v : variables) {
        const QString name = QString::fromStdString(v.name);
        NdArray a(resultVariableType(data, name), {std::int64_t(v.rows), std::int64_t(v.cols)});
        // Values are copied index for index; unlike addVariable, nothing is transposed here.
        for (std::size_t p = 0; p < v.values.size(); ++p) a.set(p, v.values[p]);
        field.push_back(std::move(a));
        nameVar << name;
    }
    return field;
}
