/*
 * Turns the text and file names of calibration input into checked values, and keeps the lists of a
 * parameter record consistent with each other. Names and plane parameters are parallel lists
 * matched by index, so code that drops or merges a name does the same to its plane. adjustCam
 * settles the camera ids, adjustListImages then rebuilds the rows, file paths and existence flags
 * from them, and rowInfos reads those flags to grade each row. issueText collects what blocks a
 * run from the record's stored flags. The parsers answer nullopt for refused input, and the output
 * root checks look at the disk directly.
 */
#include "calibration/Input_Tab_Mivra_tools.h"

#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/TabTools.h"
#include "gui/addwidgets_ps.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

namespace mivra {

namespace {

using InM = INPpar_Mivra::F;

const QRegularExpression& cameraPart() {
    static const QRegularExpression re(QStringLiteral("_cam(\\d+)"));
    return re;
}

// An element that is not text becomes an empty string instead of being skipped, so index k still
// points at the same row in the parallel plane list.
QStringList textsOf(const Value& v) {
    QStringList out;
    if (!v.isList()) return out;
    for (const Value& e : v.list()) out << (e.isText() ? e.toText() : QString());
    return out;
}

// Unlike textsOf, this drops elements of the wrong kind, so positions in the result can differ
// from those in the source list.
std::vector<int> idsOf(const Value& v) {
    std::vector<int> out;
    if (!v.isList()) return out;
    for (const Value& e : v.list())
        if (e.isNumber()) out.push_back(e.toInt());
    return out;
}

// The comparison is exact, without tolerance. Two empty lists count as equal, which is why
// rowInfos first asks for a plane that has values.
bool planeEqual(const Value& a, const Value& b) {
    if (!a.isList() || !b.isList() || a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!a[k].isNumber() || !b[k].isNumber() || a[k].toDouble() != b[k].toDouble()) return false;
    }
    return true;
}

#if defined(Q_OS_WIN)
constexpr Qt::CaseSensitivity kFileCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kFileCase = Qt::CaseSensitive;
#endif

// Folder of the files and the literal prefix of their names.
std::pair<QString, QString> splitStem(const QString& folder, const QString& root) {
    // The root may itself contain folders, so the split is made at the last slash of the joined
    // stem. Without a slash, lastIndexOf gives -1, the folder part is empty and the whole stem is
    // the prefix.
    const QString stem = myStandardRoot(myStandardPath(folder) + root);
    const qsizetype slash = stem.lastIndexOf(QLatin1Char('/'));
    return {stem.left(slash + 1), stem.mid(slash + 1)};
}

} // namespace

// ================================================================ names

bool hasCameraPart(const QString& name) { return name.contains(cameraPart()); }

// The last camera part wins: "a_cam1_cam12.png" gives 12. Digits too large for an int are passed
// over, leaving the id found before them, if there is one.
std::optional<int> lastCameraId(const QString& name) {
    std::optional<int> id;
    auto it = cameraPart().globalMatch(name);
    while (it.hasNext()) {
        bool ok = false;
        const int k = it.next().captured(1).toInt(&ok);
        if (ok) id = k;
    }
    return id;
}

// Camera parts are all removed and one pattern is put where the last stood: "p_cam1_z_cam2.tif"
// splits into "p", "_z" and ".tif" and becomes "p_z_cam*.tif". A name that already holds the
// pattern comes back unchanged, and one without a camera part gives nullopt.
std::optional<QString> camPatternName(const QString& name) {
    if (name.contains(camStar)) return name;
    if (!hasCameraPart(name)) return std::nullopt;
    QStringList pieces = name.split(cameraPart());
    const QString last = pieces.takeLast();
    return pieces.join(QString()) + camStar + last;
}

QString cameraFile(const QString& name, int cam) {
    QString out = name;
    return out.replace(QLatin1Char('*'), QString::number(cam));
}

// Empty text yields an empty list, not a refusal. Repeated ids keep their first position, so "3, 1
// 3" gives 3 and 1.
std::optional<Value> parseCameraIds(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    Value::List ids;
    QSet<int> seen;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        // Latin digits only: toInt would also take other scripts' digits.
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // The characters are known to be digits here, so this conversion fails only for a number
        // above the int range.
        bool ok = false;
        const int id = part.toInt(&ok);
        if (!ok) return std::nullopt;
        if (seen.contains(id)) continue;
        seen.insert(id);
        ids.emplace_back(id);
    }
    return Value(std::move(ids));
}

QString cameraIdsRefusal() {
    return QStringLiteral("Camera numbers must be whole numbers from 0 to %1, separated by commas or blanks!")
        .arg(std::numeric_limits<int>::max());
}

QString cameraIdsText(const Value& cams) {
    QStringList parts;
    for (const int id : idsOf(cams)) parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

// ================================================================ lists

void adjustCam(TABpar& INP) {
    // Handles a switch of camera mode in either direction and does nothing when mode and ids
    // already agree. It has to run before adjustListImages, which outside camera mode discards
    // names still holding the pattern.
    const bool cam = INP.get(InM::FlagCam);
    const std::vector<int> ids = idsOf(INP[InM::cams]);
    const QStringList names = textsOf(INP[InM::filenames]);
    if (cam && ids.empty()) {
        // The first name with a readable camera number supplies the starting id; 0 stands when
        // none has one.
        int k = 0;
        for (const QString& name : names)
            if (const auto id = lastCameraId(name)) {
                k = *id;
                break;
            }
        INP.set(InM::cams, Value::listOf({k}));
    } else if (!cam && !ids.empty()) {
        // Leaving camera mode turns each pattern into the real file of the first camera: with ids
        // 2 and 5, "a_cam*.png" becomes "a_cam2.png". The names must be filled in before the ids
        // are cleared.
        Value::List renamed;
        for (const QString& name : names) renamed.emplace_back(cameraFile(name, ids.front()));
        INP.set(InM::filenames, Value(std::move(renamed)));
        INP.set(InM::cams, Value(Value::List{}));
    }
}

void adjustListImages(TABpar& INP) {
    const bool cam = INP.get(InM::FlagCam);
    const QStringList names = textsOf(INP[InM::filenames]);
    const Value planes = INP[InM::plapar];
    Value::List keptNames, keptPlanes;
    QSet<QString> seen;
    for (int k = 0; k < names.size(); ++k) {
        QString name = names[k];
        if (cam) {
            const auto pattern = camPatternName(name);
            if (!pattern) continue;
            name = *pattern;
        } else if (name.contains(camStar)) {
            continue;
        }
        // Checked after the conversion to a pattern, so in camera mode "a_cam0.png" and
        // "a_cam1.png" collapse into one row, which keeps the plane of the first.
        if (seen.contains(name)) continue;
        seen.insert(name);
        keptNames.emplace_back(name);
        // A name beyond the end of the plane list gets an empty plane, which keeps both lists
        // equally long and lets rowInfos report it as undefined.
        keptPlanes.push_back(planes.isList() && std::size_t(k) < planes.size() ? planes[k] : Value(Value::List{}));
    }
    // Counted before the list is moved away. With no rows left, the selected row below becomes -1.
    const int n = int(keptNames.size());
    INP.set(InM::filenames, Value(std::move(keptNames)));
    INP.set(InM::plapar, Value(std::move(keptPlanes)));
    INP.set(InM::row, std::min(INP.get(InM::row), n - 1));

    const QString path = INP.get(InM::path);
    Value::List imList, imEx;
    // Adds one file list and one matching list of existence flags, so imEx[c][k] belongs to camera
    // c and row k. Outside camera mode there is a single such list; in camera mode without ids
    // there are none.
    auto addCamera = [&](std::optional<int> id) {
        Value::List files, exist;
        for (const QString& name : textsOf(INP[InM::filenames])) {
            const QString file = path + (id ? cameraFile(name, *id) : name);
            files.emplace_back(file);
            exist.emplace_back(QFileInfo(file).isFile());
        }
        imList.emplace_back(std::move(files));
        imEx.emplace_back(std::move(exist));
    };
    if (cam)
        for (const int id : idsOf(INP[InM::cams])) addCamera(id);
    else
        addCamera(std::nullopt);
    // Read before imList is moved into the record; it is empty when there is no camera or no row.
    const QString first = !imList.empty() && imList.front().size() > 0 ? imList.front()[0].toText() : QString();
    INP.set(InM::imList, Value(std::move(imList)));
    INP.set(InM::imEx, Value(std::move(imEx)));
    INP.set(InM::imageFile, first);
}

void clampCrop(TABpar& INP, int W, int H) {
    int w = INP.get(InM::w), h = INP.get(InM::h);
    // A crop that was the whole of the size known so far stays the whole
    // image: an import whose first image is only found later (camera mode,
    // the camera id typed after the import) still starts with the whole image.
    if (INP.get(InM::x) == 0 && INP.get(InM::y) == 0 && w == INP.get(InM::W) && h == INP.get(InM::H)) {
        w = W;
        h = H;
    }
    // Size is settled before the offset, because the offset limit depends on it: with W = 200, w =
    // 100 and x = 150, x is pulled back to 100. A size out of range falls back to the full image
    // side, which forces the offset to 0.
    if (w < 1 || w > W) w = W;
    if (h < 1 || h > H) h = H;
    int x = INP.get(InM::x), y = INP.get(InM::y);
    x = x < 0 ? 0 : std::min(x, W - w);
    y = y < 0 ? 0 : std::min(y, H - h);
    INP.set(InM::W, W);
    INP.set(InM::H, H);
    INP.set(InM::w, w);
    INP.set(InM::h, h);
    INP.set(InM::x, x);
    INP.set(InM::y, y);
}

// ================================================================ texts

QString planeText(const Value& plane) {
    QStringList parts;
    if (plane.isList())
        for (const Value& v : plane.list()) parts << (v.isNumber() ? Value::realText(v.toDouble()) : v.str());
    return parts.join(QStringLiteral(", "));
}

std::optional<Value> parsePlaneText(const QString& text, bool sixValues) {
    // Empty parts are kept, so "1,2,3,4,5,6," counts seven parts and is refused.
    const QStringList parts = sixValues ? text.split(QLatin1Char(',')) : QStringList{text};
    if (parts.size() != (sixValues ? 6 : 1)) return std::nullopt;
    Value::List values;
    for (const QString& part : parts) {
        if (!isfloat(part)) return std::nullopt;
        const double v = part.trimmed().toDouble();
        if (!planeParameterHeld(v)) return std::nullopt;
        values.emplace_back(v);
    }
    return Value(std::move(values));
}

// NaN fails this comparison and is therefore refused too.
bool planeParameterHeld(double v) { return std::abs(v) <= kMaxPlaneParameter; }

QString planeRefusal(bool sixValues) {
    const QString range = QStringLiteral("from -%1 to %1").arg(QString::number(kMaxPlaneParameter, 'f', 0));
    return sixValues ? QStringLiteral("Plane parameters must be six numbers, separated by commas, %1!").arg(range)
                     : QStringLiteral("The plane's z must be a number %1 (mm)!").arg(range);
}

// The bits are 1 for an undefined plane, 2 for one equal to an earlier row's and 4 for missing
// files; issueText tests the flags with the same values. Marks and tip lines accumulate, so one
// row can show several problems.
std::vector<RowInfo> rowInfos(const TABpar& INP) {
    const QStringList names = textsOf(INP[InM::filenames]);
    const Value& planes = INP[InM::plapar];
    const Value& imEx = INP[InM::imEx];
    const std::vector<int> ids = idsOf(INP[InM::cams]);
    const QString warn = QStringLiteral("⚠");
    const QString warnText = warn + QChar(0xFE0E);
    std::vector<RowInfo> out;
    for (int k = 0; k < names.size(); ++k) {
        RowInfo info;
        QStringList lines;
        const Value plane = planes.isList() && std::size_t(k) < planes.size() ? planes[k] : Value(Value::List{});
        if (!plane.isList() || plane.size() == 0) {
            info.mark += warn;
            lines << warnText + QStringLiteral(": Corresponding plane parameters are not defined!");
            info.bits |= 1;
        }
        // Only earlier rows are compared, so the first of several equal planes stays unmarked. The
        // search stops at the first match, giving at most one such line per row; the row number
        // shown counts from 0.
        for (int q = 0; q < k; ++q) {
            if (std::size_t(q) < planes.size() && plane.isList() && plane.size() > 0 && planeEqual(planes[q], plane)) {
                info.mark += warn;
                lines << warnText +
                             QStringLiteral(": Plane parameters are coincident with those of plane # (%1)!").arg(q);
                info.bits |= 2;
                break;
            }
        }
        QStringList missing;
        bool anyMissing = false;
        if (imEx.isList())
            for (std::size_t c = 0; c < imEx.size(); ++c) {
                const Value& ex = imEx[c];
                if (ex.isList() && std::size_t(k) < ex.size() && !ex[k].toBool()) {
                    anyMissing = true;
                    // Camera c of imEx corresponds to ids[c], since adjustListImages builds its
                    // lists in id order. Outside camera mode there are no ids, and the tip uses
                    // the wording without numbers.
                    if (c < ids.size()) missing << QString::number(ids[c]);
                }
            }
        if (anyMissing) {
            info.mark += QStringLiteral("❌");
            lines << (!ids.empty() ? QStringLiteral("❌: Image files for cameras # (%1) are missing!")
                                         .arg(missing.join(QLatin1Char(',')))
                                   : QStringLiteral("❌: Image files is missing!"));
            info.bits |= 4;
        }
        if (lines.isEmpty()) {
            info.mark = QStringLiteral("✅");
            info.tip = QStringLiteral("✅: Check if the values of the plane parameters are correct!");
        } else {
            info.tip = lines.join(QStringLiteral("<br>"));
        }
        out.push_back(info);
    }
    return out;
}

// An empty result means that nothing was found to report. Only a value of 0 counts against the
// output root, so -2, existing calibration files, adds no issue.
QString issueText(const TABpar& INP) {
    const QString gap = QStringLiteral("\n\n");
    QString text;
    const Value& flags = INP[InM::FlagImages];
    if (!flags.isList() || flags.size() == 0) text += QStringLiteral("Select a valid set of target image files!") + gap;
    if (INP.get(InM::OptionValidPathOut) == 0)
        text += QStringLiteral("Choose a valid path for the output folder!") + gap;
    if (INP.get(InM::OptionValidRootOut) == 0)
        text += QStringLiteral("Specify a valid root for the name of the output files!") + gap;
    const QStringList names = textsOf(INP[InM::filenames]);
    QStringList planeRows, missingRows;
    if (flags.isList())
        for (std::size_t k = 0; k < flags.size() && int(k) < names.size(); ++k) {
            const int bits = flags[k].isNumber() ? flags[k].toInt() : 0;
            // Plane problems take precedence: a row with bits 5 is listed under the plane
            // parameters only, not again under missing files.
            if (bits & 3)
                planeRows << names[int(k)];
            else if (bits & 4)
                missingRows << names[int(k)];
        }
    const QString sep = QStringLiteral(";\n   ");
    if (!planeRows.isEmpty())
        text += QStringLiteral("Define appropriately the plane parameters for the following images:\n   ") +
                planeRows.join(sep) + QStringLiteral(".") + gap;
    if (!missingRows.isEmpty())
        text += QStringLiteral("Check for missing files related to the following images:\n   ") +
                missingRows.join(sep) + QStringLiteral(".");
    if (!text.isEmpty())
        text = QStringLiteral("Please check the following issues before starting calibration!") + gap + text;
    return text;
}

// ================================================================ output root

bool calFilesExist(const QString& folder, const QString& root) {
    const auto [dirPath, prefix] = splitStem(folder, root);
    const QDir dir(dirPath.isEmpty() ? QStringLiteral(".") : dirPath);
    if (!dir.exists()) return false;
    const QString ext = QStringLiteral(".cal");
    // Names are compared as plain text, so a "*" or "[" in the prefix is not taken as a wildcard.
    // The length test keeps prefix and extension from overlapping: with prefix "run.cal", the file
    // "run.cal" does not match, while "run.cal.cal" does.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        if (name.size() >= prefix.size() + ext.size() && name.startsWith(prefix, kFileCase) &&
            name.endsWith(ext, kFileCase))
            return true;
    return false;
}

bool rootWritable(const QString& folder, const QString& root) {
    const auto [dirPath, prefix] = splitStem(folder, root);
    // A unique new name: an existing file is never opened, so never truncated.
    QTemporaryFile probe(dirPath + prefix + QStringLiteral("a0XXXXXX.cal.delmeplease"));
    // Opening creates the file, and the destructor removes it on return. Its name does not end in
    // ".cal", so calFilesExist would not count it.
    probe.setAutoRemove(true);
    return probe.open();
}

// ================================================================ plane files

std::optional<std::vector<PlaneEntry>> parsePlaneFile(const QString& text) {
    // One entry is a quoted name, a colon and one number, optionally wrapped in a call: both
    // 'a.png': 1.5 and 'a.png': np.float64(1.5) give 1.5. A single entry that does not fit refuses
    // the whole text, so no partial result is returned.
    static const QRegularExpression entry(QString::fromUtf8(
        R"re(^\s*(?:'([^']*)'|"([^"]*)")\s*:\s*(?:([A-Za-z0-9_.]+)\s*\(\s*)?([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(\))?\s*$)re"));
    const QString body = text.trimmed();
    if (!body.startsWith(QLatin1Char('{')) || !body.endsWith(QLatin1Char('}'))) return std::nullopt;
    const QString inner = body.mid(1, body.size() - 2);
    std::vector<PlaneEntry> out;
    if (inner.trimmed().isEmpty()) return out;
    QStringList parts = inner.split(QLatin1Char(','));
    // One trailing comma is allowed, as in a literal mapping.
    if (parts.size() > 1 && parts.last().trimmed().isEmpty()) parts.removeLast();
    for (const QString& part : parts) {
        const QRegularExpressionMatch m = entry.match(part);
        if (!m.hasMatch()) return std::nullopt;
        const bool wrapped = !m.captured(3).isEmpty();
        // The pattern makes the opening and closing parts optional independently, so "f(2" and
        // "2)" would match; both are refused here.
        if (wrapped != !m.captured(5).isEmpty()) return std::nullopt;
        bool ok = false;
        const double v = m.captured(4).toDouble(&ok);
        // Catches numbers that fit the pattern but not a double, such as 1e999.
        if (!ok) return std::nullopt;
        // The start position tells which quote style matched, even for an empty name, where the
        // captured text alone could not. Entries keep their order, and repeated names are all
        // passed on.
        out.push_back({m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2), v});
    }
    return out;
}

} // namespace mivra
