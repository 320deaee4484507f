/*
 * Keeps the record's turns and mirrors in a short canonical form, turns resolution and time delay
 * into speed texts, tests whether output can be written, and words the resulting codes. The probes
 * build on one another: the folder code feeds the subfolder test, and both feed the root test, so
 * run them in that order. They work on the real disk, making a trial folder or file and removing
 * it again. The readiness and warning functions read only the codes stored in the record, so these
 * must be refreshed first. The remaining helpers judge whether a region holds enough vectors and
 * find image sizes.
 */
#include "tabs/output/Output_Tab_tools.h"

#include "core/Fluxa_pypacks.h"
#include "core/OUTpar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "core/stepFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------- turns and mirrors

namespace {

using Out = OUTpar::F;

OpMatrix times(const OpMatrix& A, const OpMatrix& B) {
    OpMatrix C{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            C[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j];
    return C;
}

} // namespace

// The quarter turn is multiplied on the right, so operations take effect in list order: each new
// one acts after those already in M. Starting from the identity, a plain turn gives {{0, 1}, {-1,
// 0}}, the matrix that imTransf_I2op reads back as {1}.
OpMatrix matRot90(const OpMatrix& M, bool inverse) {
    static constexpr OpMatrix R{{{0, 1}, {-1, 0}}};
    static constexpr OpMatrix Rinv{{{0, -1}, {1, 0}}};
    return times(M, inverse ? Rinv : R);
}

// Negating column k equals multiplying on the right by a diagonal matrix, which keeps the same
// order convention as matRot90. Any k other than 0 or 1 returns M unchanged.
OpMatrix matMirror(const OpMatrix& M, int k) {
    OpMatrix out = M;
    if (k == 0 || k == 1) {
        out[0][k] = -out[0][k];
        out[1][k] = -out[1][k];
    }
    return out;
}

// Codes 1 and -1 are opposite quarter turns, 2 and 3 negate column 0 and column 1; 0 and unknown
// codes are skipped. The inverse flag only swaps the direction of the turns, since a mirror undoes
// itself, and the list is still walked front to back.
OpMatrix imTransf_op2I(const OpMatrix& M, const std::vector<int>& ops, bool inverse) {
    OpMatrix out = M;
    for (int op : ops) {
        if (op == 1)
            out = matRot90(out, inverse);
        else if (op == -1)
            out = matRot90(out, !inverse);
        else if (op == 2 || op == 3)
            out = matMirror(out, op - 2);
    }
    return out;
}

// Expects one of the eight matrices that quarter turns and mirrors can produce, and returns at
// most two codes. Other matrices are not detected and would fall through to some answer.
std::vector<int> imTransf_I2op(const OpMatrix& M) {
    // This pattern holds for pure rotations; what passes beyond this block contains a mirror. The
    // two results {1, 2} and {1, 3} are the mirrors combined with a quarter turn, told apart by
    // the sign of M[0][1].
    if (M[0][0] == M[1][1] && M[1][0] == -M[0][1]) {
        if (M[0][0] == 1) return {0};
        if (M[0][0] == -1) return {1, 1};
        if (M[0][1] == 1) return {1};
        return {-1};
    }
    if (M[0][0] == 1) return {3};
    if (M[0][0] == -1) return {2};
    if (M[0][1] == 1) return {1, 2};
    return {1, 3};
}

// Collapses any sequence to its shortest stored form through the matrix: {1, 2, 1} becomes {{-1,
// 0}, {0, 1}} and so {2}, while four equal turns become {0}. An empty list also gives {0}.
std::vector<int> canonicalOps(const std::vector<int>& ops) {
    return imTransf_I2op(imTransf_op2I(identityOp, ops));
}

// A value that is not a list gives no operations, which acts as the identity.
std::vector<int> opsOf(const Value& list) {
    std::vector<int> ops;
    if (!list.isList()) return ops;
    for (const Value& v : list.list()) {
        if (v.isInt())
            ops.push_back(v.toInt());
        else if (v.isReal() && v.toDouble() == std::floor(v.toDouble()) && std::abs(v.toDouble()) < 8)
            ops.push_back(int(v.toDouble()));
    }
    return ops;
}

Value opsValue(const std::vector<int>& ops) {
    Value::List l;
    for (int op : ops)
        l.emplace_back(op);
    return Value(std::move(l));
}

// Adds one velocity operation (addop[0]) and one image operation (addop[1]) to the record; a
// missing or zero entry leaves its list as it was. Reducing after each addition keeps the stored
// lists from growing with repeated clicks.
void RotMirror(TABpar& OUT, const std::vector<int>& addop) {
    const int vop = addop.size() > 0 ? addop[0] : 0;
    const int iop = addop.size() > 1 ? addop[1] : 0;
    std::vector<int> aimop = opsOf(OUT[Out::aimop]);
    std::vector<int> bimop = opsOf(OUT[Out::bimop]);
    if (vop != 0) {
        aimop.push_back(vop);
        aimop = canonicalOps(aimop);
        OUT.set(Out::aimop, opsValue(aimop));
    }
    if (iop != 0) {
        bimop.push_back(iop);
        bimop = canonicalOps(bimop);
        OUT.set(Out::bimop, opsValue(bimop));
    }
    // The combined list is rebuilt on every call, image operations first and velocity operations
    // after them. The order matters because turns and mirrors do not commute: image {1} with
    // velocity {2} gives {1, 2}, whereas the reverse order gives {1, 3}.
    std::vector<int> both = bimop;
    both.insert(both.end(), aimop.begin(), aimop.end());
    OUT.set(Out::vecop, opsValue(canonicalOps(both)));
}

void resetRotFlip(TABpar& OUT) {
    for (const auto& f : {Out::aimop, Out::bimop, Out::vecop}) OUT.set(f, Value::listOf({0}));
}

// ---------------------------------------------------------------- resolution

QString formatG6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return QString::fromLatin1(buf);
}

SpeedTexts speedTexts(double xres, double pixAR, double dt, bool planar) {
    const bool known = xres > 0 && dt > 0 && std::isfinite(xres) && std::isfinite(dt);
    const double v = known ? 1000.0 / (xres * dt) : 0.0;
    if (planar) {
        SpeedTexts t;
        t.x = known ? QStringLiteral("X: %1 m/s").arg(formatG6(v)) : QStringLiteral("X: -");
        const bool yKnown = known && pixAR > 0 && std::isfinite(pixAR);
        t.y = yKnown ? QStringLiteral("Y: %1 m/s").arg(formatG6(v / pixAR)) : QStringLiteral("Y: -");
        return t;
    }
    return {known ? QStringLiteral("   %1 m/s").arg(formatG6(v)) : QStringLiteral("   -"), QString()};
}

// ---------------------------------------------------------------- disk probes

QString probeExtension(const TABpar& OUT) {
    if (OUT[Out::Step].toCode() == StepTypes::min) return QStringLiteral("_min.png");
    try {
        return outTypeExt(OUT[Out::outType]);
    } catch (const std::exception&) {
        // An output type that has no extension must not stop the probe, so the first entry of the
        // type table stands in.
        return outType_dict().front().first;
    }
}

int validPathCode(const QString& path) {
    return QFileInfo(path).isDir() ? 1 : 0;
}

// Returns -1 when the subfolder exists, 1 when it can be made and 0 when it is not admitted. With
// flagRun above 0 a missing subfolder is refused without a trial.
int validSubFoldCode(const QString& path, const QString& subfold, int OptionValidPath, int flagRun) {
    // Nothing is made in the working folder on behalf of a folder that does
    // not exist, and the missing folder is the one problem to tell.
    if (OptionValidPath != 1) return 1;
    const QString folder = myStandardPath(myStandardPath(path) + subfold);
    if (QFileInfo(folder).isDir()) return -1;
    if (flagRun > 0) return 0;
    if (QFileInfo::exists(folder)) return 0; // a file in the way
    QDir dir;
    // mkdir makes one level only, so a nested subfolder whose parent is missing is refused. The
    // trial folder is removed at once, and rmdir takes away only an empty folder.
    if (!dir.mkdir(folder)) return 0;
    dir.rmdir(folder);
    return 1;
}

bool resultFilesExist(const QString& folder, const QString& prefix, const QString& ext) {
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists()) return false;
    // Names are compared by hand rather than through a name filter, so wildcard characters in a
    // root count literally. Hidden and system files are listed too, as they would otherwise be
    // missed.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
#if defined(Q_OS_WIN)
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    for (const QString& name : names)
        if (name.size() >= prefix.size() + ext.size() && name.startsWith(prefix, cs) &&
            name.endsWith(ext, cs))
            return true;
    return false;
}

namespace {

QString probeName(const QString& prefix, const QString& ext) {
    return prefix + QStringLiteral("a0") + ext + QStringLiteral(".delmeplease");
}

} // namespace

// Leaves room for the probe's own tail, counted in encoded bytes because the file system limits
// bytes, not characters. For "_min.png" the tail takes 2 + 8 + 12 = 22 bytes, so a NAME_MAX of 255
// leaves 233. The tighter of this and the step's own limit wins.
qsizetype maxRootNameBytes(const TABpar& OUT) {
    const qsizetype probe = NAME_MAX - QFile::encodeName(probeName(QString(), probeExtension(OUT))).size();
    return std::min(probe, rootNameBytesAllowed(OUT[Out::Process].toCode(), OUT[Out::Step].toCode()));
}

QString rootLengthProblem(const TABpar& OUT) { return rootNameProblem(OUT.textOr(Out::root), maxRootNameBytes(OUT)); }

namespace {

// Makes a probe file in `folder`: the named file when no file has that name,
// else a uniquely named one beside it. Removes what it made.
bool canWriteFile(const QString& folder, const QString& name) {
    {
        QFile probe(folder + name);
        // NewOnly makes the open fail on an existing file instead of truncating it. If it fails
        // and no such file exists, the folder itself cannot be written.
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            probe.close();
            probe.remove();
            return true;
        }
        if (!probe.exists()) return false;
    }
    // A file of the probe's name is someone's: leave it and try another name.
    QTemporaryFile other(folder + name + QStringLiteral(".XXXXXX"));
    return other.open(); // removed by its destructor
}

} // namespace

// Returns 1 when the root is admitted, 0 when not, -1 when the subfolder could not be made and -2
// when results of that root are already there. With an invalid folder it returns 1, so that only
// the folder is reported.
int validRootCode(const QString& path, const QString& subfold, const QString& root, const QString& ext,
                  qsizetype maxNameBytes, int OptionValidPath, int OptionValidSubFold, bool lookForResults) {
    if (OptionValidPath != 1) return 1;
    QString target = myStandardPath(path);
    bool mustMake = false, mustLook = false;
    // With a refused subfolder the root is still tested, but in the output folder itself.
    if (OptionValidSubFold != 0) {
        target = myStandardPath(target + subfold);
        // The folder is checked again because it may have appeared since its code was set; only a
        // folder made here may be removed below.
        mustMake = OptionValidSubFold == 1 && !QFileInfo(target).isDir();
        mustLook = lookForResults && OptionValidSubFold == -1;
    }
    // The root may hold folders of its own: the files lie in the last one.
    const QString stem = myStandardRoot(target + root);
    // A root such as "runs/test" splits into the folder part ending in "runs/" and the prefix
    // "test". Folders inside the root are not created here, so a missing one makes the write test
    // fail.
    const qsizetype slash = stem.lastIndexOf(QLatin1Char('/'));
    const QString fileFolder = stem.left(slash + 1);
    const QString prefix = stem.mid(slash + 1);
    // No file-name part: the results would be hidden files (".mat", "_1.mat").
    if (prefix.isEmpty() || !rootNameProblem(prefix, maxNameBytes).isEmpty()) return 0;

    // This comes before the write test, so existing results are reported even in a folder that
    // cannot be written.
    if (mustLook && resultFilesExist(fileFolder, prefix, ext)) return -2;

    QDir dir;
    bool made = false;
    if (mustMake) {
        if (!dir.mkdir(target)) return -1;
        made = true;
    }
    const bool ok = canWriteFile(fileFolder, probeName(prefix, ext));
    // The probe file must be gone by now, since rmdir fails on a folder with content.
    if (made) dir.rmdir(target);
    return ok ? 1 : 0;
}

QString pathMessage(int code) {
    return code == 1 ? QStringLiteral("The specified path of the output folder exists!")
                     : QStringLiteral("The specified path of the output folder does not exist!");
}

QString subFoldMessage(int code) {
    return code == -1 || code == 1
               ? QStringLiteral("The specified path of the output subfolder is admitted!")
               : QStringLiteral("The specified path of the output subfolder is not admitted!");
}

QString rootMessage(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("The root of the output filenames is admitted!");
    case -1:
        return QStringLiteral("It was not possible to create the specified output folder!");
    case -2:
        return QStringLiteral("Files with the same root name already exist in the selected output folder!");
    default:
        return QStringLiteral("The root of the output filenames is not admitted!");
    }
}

// ---------------------------------------------------------------- readiness

namespace {

// A missing or non-numeric code reads as 0, which the readiness test treats as blocking, so an
// unprobed record does not pass as ready.
int code(const TABpar& OUT, const RecordField<int>& field) {
    const Value* v = OUT.find(field);
    if (!v || !v->isNumber()) return 0;
    return int(v->toDouble());
}

bool regionWarning(const TABpar& OUT) {
    const Value* v = OUT.find(Out::FlagWarnCR);
    return v && v->isNumber() && v->toDouble() != 0;
}

} // namespace

// The detail about the name is added only for code 0; the other codes have causes unrelated to the
// length or form of the name.
QString rootMessageOf(const TABpar& OUT) {
    const int valid = code(OUT, Out::OptionValidRoot);
    const QString problem = valid == 0 ? rootLengthProblem(OUT) : QString();
    return problem.isEmpty() ? rootMessage(valid) : rootMessage(valid) + QLatin1Char('\n') + problem;
}

// Returns 1 for ready, 0 for blocking and -1 for a state that deserves a warning but does not
// block. Root code -2 with everything else valid gives -1: the files already there are reported,
// yet the step may run.
int outputReadiness(const TABpar& OUT) {
    const int path = code(OUT, Out::OptionValidPath), sub = code(OUT, Out::OptionValidSubFold),
              root = code(OUT, Out::OptionValidRoot), min = code(OUT, Out::OptionValidMin);
    const bool warn = regionWarning(OUT);
    if (path == 1 && (sub == 1 || sub == -1) && root == 1 && min == 1 && !warn) return 1;
    if (path == 0 || sub == 0 || root == 0 || root == -1 || min == 0 || warn) return 0;
    return -1;
}

OutputFieldsWarned outputFieldsWarned(const TABpar& OUT) {
    // The root row is warned about for -2 as well, although that code does not block.
    return {code(OUT, Out::OptionValidPath) == 0, code(OUT, Out::OptionValidSubFold) == 0,
            code(OUT, Out::OptionValidRoot) != 1};
}

QString outputWarning(const TABpar& OUT) {
    if (code(OUT, Out::OptionDone) == 1) return QStringLiteral("Output paths correctly identified!");
    QStringList items;
    const OutputFieldsWarned warned = outputFieldsWarned(OUT);
    if (warned.folder) items << pathMessage(0);
    if (warned.subfolder) items << subFoldMessage(0);
    if (warned.root) items << rootMessageOf(OUT);
    if (code(OUT, Out::OptionValidMin) != 1)
        items << QStringLiteral(
            "Sizes of historical minimum background image incompatible with current image set!");
    if (regionWarning(OUT)) items << OUT[Out::warnCR].str();
    QString text = items.join(QStringLiteral("\n*  "));
    // The separator puts a bullet before every item but the first, so the first gets its own here;
    // a single message stays without one.
    if (items.size() > 1) text.prepend(QStringLiteral("*  "));
    return text;
}

// ---------------------------------------------------------------- regions

std::optional<WindowGrid> windowGridOf(const Value& Vect) {
    if (!Vect.isList() || Vect.size() < 4) return std::nullopt;
    int v[4];
    for (std::size_t k = 0; k < 4; ++k) {
        const Value* e = &Vect[k];
        if (e->isList()) {
            if (e->size() == 0) return std::nullopt;
            e = &(*e)[0];
        }
        if (!e->isNumber() || !std::isfinite(e->toDouble())) return std::nullopt;
        v[k] = int(e->toDouble());
    }
    return WindowGrid{v[0], v[1], v[2], v[3]};
}

// The vectors along a side number trunc((side - margin) / spacing) + 1, the margin being the
// window size or, with FlagBordo, twice the spacing. A width of 128 with window 64 and spacing 16
// gives 5 vectors, or 7 with FlagBordo.
bool tooFewVectors(double w, double h, const WindowGrid& g, bool FlagBordo, int nMin) {
    if (g.sx <= 0 || g.sy <= 0) return true;
    const double ex = FlagBordo ? 2.0 * g.sx : g.Ww;
    const double ey = FlagBordo ? 2.0 * g.sy : g.Hw;
    const double nx = std::trunc((w - ex) / g.sx), ny = std::trunc((h - ey) / g.sy);
    // The comparisons are negated so that a NaN size counts as too few.
    return !(nx >= nMin - 1) || !(ny >= nMin - 1);
}

QString processingRegionWarning(int nMin) {
    return QStringLiteral(
               "Issue with processing region! Processing image region is too small to contain at least %1 "
               "vectors in "
               "the x and/or y direction! Expand the processing image region or decrease the spacing of the "
               "interrogation windows! Please also notice that the \"First vector at \u2193\" flag in the "
               "Interrogation window box of the Process tab determines the number of vectors in the computed "
               "fields.")
        .arg(nMin);
}

QString commonRegionTooSmall(int n) {
    return QStringLiteral("Common region is too small to contain at least %1 vectors in the x and/or y "
                          "direction! Expand the "
                          "common region or decrease the spacing of the interrogation windows. Please also "
                          "notice that the "
                          "\"First vector at \u2193\" flag in the Interrogation window box of the Process "
                          "tab determines the "
                          "number of vectors in the computed fields.")
        .arg(n);
}

QString invalidCommonRegionText(const QString& failure) {
    // The lazy group ends at the first closing run of asterisks, so several framed errors in one
    // text are captured separately. The dot does not match a line break, so a frame must lie on
    // one line.
    static const QRegularExpression framed(QStringLiteral("\\*+ Error(.*?) \\*+"));
    QStringList captures;
    auto it = framed.globalMatch(failure);
    while (it.hasNext()) {
        QString c = it.next().captured(1);
        // The engine counts cameras from 0, the user from 1.
        c.replace(QStringLiteral("camera 1"), QStringLiteral("camera 2"));
        // This replacement must come second: done first, it would turn camera 0 into camera 1 and
        // the other would then make it camera 2.
        c.replace(QStringLiteral("camera 0"), QStringLiteral("camera 1"));
        captures << c;
    }
    const QString stage = QStringLiteral("Invalid common region");
    if (captures.isEmpty()) return stage;
    return stage + QStringLiteral(":\n-") + captures.join(QStringLiteral("\n-"));
}

// Returns width and height, or {0, 0} when the file is missing or its size cannot be found. The
// header is tried first because it avoids decoding the whole image.
std::pair<int, int> get_image_dimensions(const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile()) return {0, 0};
    QImageReader reader(file);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) return {size.width(), size.height()};
    // Formats whose header Qt cannot read (some TIFF): read the image.
    try {
        const NdArray img = readImage(file);
        // The array is stored rows first, so the width is shape()[1]. Arrays that are not
        // two-dimensional fall through to {0, 0}.
        if (img.ndim() == 2) return {int(img.shape()[1]), int(img.shape()[0])};
    } catch (const std::exception&) {
    }
    return {0, 0};
}
