/*
 * Writes and reads two kinds of calibration file: a JSON array of three parameter records followed
 * by a folder, and a short text mapping of six plane parameters. On the way out JsonOut walks a
 * record and its nested values recursively; on the way back fromJson rebuilds the values and
 * recordFrom lays them over a record of defaults. Both writers compose the whole text in memory
 * before handing it to writeFileAtomically. The readers differ in how they fail: readMivraFile
 * reports through the state and error of its result, while readPlaneParFile throws. The remaining
 * functions build file names, bound their length and compare a stored input record with the
 * current one.
 */
#include "calibration/CalibFiles.h"

#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/atomicWrite.h"
#include "core/plainFile.h"
#include "core/procTools.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/stepFiles.h"
#include "engine/AtomicFile.h"
#include "engine/CalTypes.h"

#include <QFile>
#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// JSON written by hand: the record's fields in their own order, indented by 2.
class JsonOut {
public:
    // The output grows here across calls. It is public because writeMivraFile adds the brackets
    // and commas between the records itself.
    QByteArray text;
    void value(const Value& v, int depth);
    void record(const TABpar& r, int depth);
    void string(const QString& s);

private:
    void newline(int depth) {
        text += '\n';
        text += QByteArray(2 * depth, ' ');
    }
    void number(double d);
};

void JsonOut::string(const QString& s) {
    text += '"';
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            if (c.unicode() < 0x20) text += QByteArray("\\u") + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
            else text += QString(c).toUtf8();
        }
    }
    text += '"';
}

void JsonOut::number(double d) {
    // Plain JSON has no NaN or infinity: such a value reads back as null.
    if (!std::isfinite(d)) {
        text += "null";
        return;
    }
    char buf[64];
    // Without a format or precision, to_chars gives the shortest digits that read back as the same
    // double, whatever the locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    QByteArray n(buf, static_cast<qsizetype>(r.ptr - buf));
    // Keeps a whole real looking like a real in the file: 2 becomes 2.0, while 1e+20 already has
    // its exponent and is left alone.
    if (!n.contains('.') && !n.contains('e')) n += ".0";
    text += n;
}

// Since parClass always comes last, each field before it can end in a comma with no check for the
// final one. recordFrom relies on parClass to recognise the record.
void JsonOut::record(const TABpar& r, int depth) {
    text += '{';
    for (const QString& name : r.fieldNames()) {
        newline(depth + 1);
        string(name);
        text += ": ";
        value(r[name], depth + 1);
        text += ',';
    }
    newline(depth + 1);
    text += "\"parClass\": ";
    string(r.parClass());
    newline(depth);
    text += '}';
}

void JsonOut::value(const Value& v, int depth) {
    switch (v.type()) {
    case Value::Type::Bool: text += v.toBool() ? "true" : "false"; break;
    case Value::Type::Int: text += QByteArray::number(static_cast<qlonglong>(v.toInt64())); break;
    case Value::Type::Real: number(v.toDouble()); break;
    case Value::Type::Text: string(v.toText()); break;
    case Value::Type::List: {
        if (v.list().empty()) {
            text += "[]";
            break;
        }
        text += '[';
        bool first = true;
        for (const Value& e : v.list()) {
            if (!first) text += ',';
            first = false;
            newline(depth + 1);
            value(e, depth + 1);
        }
        newline(depth);
        text += ']';
        break;
    }
    case Value::Type::Map: {
        text += '{';
        bool first = true;
        for (const auto& [k, e] : v.map().entries()) {
            if (!first) text += ',';
            first = false;
            newline(depth + 1);
            // JSON keys must be strings, so an integer key 3 is written as "3".
            string(k.isText() ? k.text() : QString::number(k.toInt()));
            text += ": ";
            value(e, depth + 1);
        }
        // An empty map stays on one line as {}, as an empty list does as [].
        if (!first) newline(depth);
        text += '}';
        break;
    }
    case Value::Type::Record: record(v.record(), depth); break;
    default: text += "null"; break;
    }
}

Value fromJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool: return Value(j.toBool());
    case QJsonValue::Double: {
        // Below 2^53 a double holds whole numbers exactly, so the cast loses nothing: 3.0 becomes
        // the integer 3, while 2.5 and 1e300 stay real.
        const double d = j.toDouble();
        // Whole numbers come back as integers; records compare 1 and 1.0 as equal.
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0) return Value(static_cast<long long>(d));
        return Value(d);
    }
    case QJsonValue::String: return Value(j.toString());
    case QJsonValue::Array: {
        Value::List l;
        for (const QJsonValue& e : j.toArray()) l.push_back(fromJson(e));
        return Value(std::move(l));
    }
    case QJsonValue::Object: {
        ValueMap m;
        // The object is kept in a local because toObject() returns by value, and begin() and end()
        // must come from the same object.
        const QJsonObject o = j.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) m.insert(it.key(), fromJson(it.value()));
        return Value(std::move(m));
    }
    default: return Value();
    }
}

// Returns null for any other class name. recordFrom uses the result unchecked, so a class it is to
// read must be listed here.
std::unique_ptr<TABpar> makeRecord(const QString& cls) {
    if (cls == QLatin1String("INPpar_Mivra")) return std::make_unique<INPpar_Mivra>();
    if (cls == QLatin1String("PROpar_Mivra")) return std::make_unique<PROpar_Mivra>();
    if (cls == QLatin1String("VISpar_Mivra")) return std::make_unique<VISpar_Mivra>();
    return nullptr;
}

// A record object of the expected class, built from its defaults.
std::unique_ptr<TABpar> recordFrom(const QJsonValue& j, const QString& cls) {
    const QJsonObject o = j.toObject();
    if (!j.isObject() || o.value(QStringLiteral("parClass")).toString() != cls)
        throw std::runtime_error("element is not a record of class " + cls.toStdString());
    auto r = makeRecord(cls);
    // Only names that the default record has are taken over. An unknown key in the file is
    // ignored, and a field the file lacks keeps its default.
    const QStringList names = r->fieldNames();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != QLatin1String("parClass") && names.contains(it.key())) (*r)[it.key()] = fromJson(it.value());
    return r;
}

} // namespace

QString mivraFileName(const QString& out, const QString& root, const QString& camSuffix, const QString& add) {
    return out + root + camSuffix + add + outExt::mivra;
}

// The order input, process, vis is fixed, since readMivraFile picks the records by position. The
// folder of the file goes in as a fourth element, which the reader does not use.
void writeMivraFile(const QString& file, const TABpar& INP, const TABpar& PRO, const TABpar& VIS) {
    JsonOut out;
    out.text += "[\n  ";
    out.record(INP, 1);
    out.text += ",\n  ";
    out.record(PRO, 1);
    out.text += ",\n  ";
    out.record(VIS, 1);
    out.text += ",\n  ";
    out.string(myStandardPath(QFileInfo(file).absolutePath()));
    out.text += "\n]";
    writeFileAtomically(file, out.text);
}

MivraContent readMivraFile(const QString& file) {
    MivraContent out;
    if (!QFileInfo::exists(file)) return out;
    // Set before anything can fail, so that each early return below reports an unusable file. Only
    // the end of a successful read changes it to usable.
    out.state = MivraContent::State::unusable;
    QByteArray bytes;
    try {
        bytes = readPlainFile(file, kMaxMivraFileBytes);
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
        return out;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) return out; // not JSON: unusable, nothing to report
    try {
        const QJsonArray a = doc.array();
        // Extra elements are accepted, so the fourth one, the folder, does no harm. array() is
        // empty for a document that is an object.
        if (!doc.isArray() || a.size() < 3) throw std::runtime_error("the file does not hold the three records");
        out.INP = recordFrom(a[0], QStringLiteral("INPpar_Mivra"));
        out.VIS = recordFrom(a[2], QStringLiteral("VISpar_Mivra"));
        // The process record is optional: if it cannot be built, PRO is null and the file still
        // counts as usable. Callers must test PRO before using it.
        try {
            out.PRO = recordFrom(a[1], QStringLiteral("PROpar_Mivra"));
        } catch (const std::exception&) {
            out.PRO.reset();
        }
        out.state = MivraContent::State::usable;
    } catch (const std::exception& e) {
        // If the vis record fails after the input record was built, both are dropped, so an
        // unusable result never carries half of the data.
        out.INP.reset();
        out.VIS.reset();
        out.error = QString::fromStdString(e.what());
    }
    return out;
}

// Goes through all eight fields even after a mismatch, so that differences names each one. A field
// missing on either side counts as different. Names are appended and the list is not cleared
// first; it may be null.
bool mivraInputMatches(const TABpar& stored, const TABpar& current, QStringList* differences) {
    bool same = true;
    for (const char* n : {"cams", "filenames", "x", "y", "w", "h", "W", "H"}) {
        const QString name = QString::fromLatin1(n);
        const Value* a = stored.find(name);
        const Value* b = current.find(name);
        if (!a || !b || !(*a == *b)) {
            same = false;
            if (differences) *differences << name;
        }
    }
    return same;
}

// Finds how many bytes a root name may take so that the names built from it still fit in NAME_MAX.
// It composes them with a one-letter root and the widest numbers, takes the longest, removes the
// root and adds room for a temporary suffix. With NAME_MAX 255, a longest name of 60 and a suffix
// of 10, the root may take 255 - (60 - 1 + 10) = 186 bytes.
qsizetype calibrationRootNameBytesAllowed() {
    const QString root = QStringLiteral("r");
    constexpr int kLargestCamera = std::numeric_limits<int>::max();
    const QString camera = QStringLiteral("_cam%1").arg(kLargestCamera);
    const QString modified = QStringLiteral("_Mod");
    const QString cal = QString::fromStdString(Fluxa_lib::calFileName({}, root.toStdString(), kLargestCamera));
    const QStringList names{cal,
                            cal.chopped(4) + QStringLiteral("_points.txt"),
                            root + camera + QStringLiteral(".cfg"),
                            mivraFileName({}, root, camera, modified),
                            sideFileName(root + camera + modified + outExt::cal),
                            planeParFileName({}, root, camera, int(recordSchema::kMaxListLength), -kMaxPlaneParameter)};
    qsizetype longest = 0;
    // The limit is on encoded bytes, not characters, and an accented letter can take more than
    // one.
    for (const QString& n : names) longest = std::max(longest, QFile::encodeName(n).size());
    // Two kinds of temporary name can be in use while a file is replaced, so the longer of the two
    // is reserved.
    const qsizetype temporary = std::max<qsizetype>(kTemporaryNameBytes, qsizetype(std::strlen(Fluxa_lib::kReplacingSuffix)));
    return NAME_MAX - (longest - QFile::encodeName(root).size() + temporary);
}

// Plane 2 at z = -1.5 ends in _plane2_z-1.50 before the extension; z is rounded to two decimals.
QString planeParFileName(const QString& out, const QString& root, const QString& camSuffix, int plane, double z) {
    return out + root + camSuffix + QStringLiteral("_plane") + QString::number(plane) + QStringLiteral("_z") +
           QString::number(z, 'f', 2) + outExt::pla;
}

QString planeNumber(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? QStringLiteral("nan") : (v > 0 ? "inf" : "-inf");
    char buf[64];
    const double a = std::fabs(v);
    // Magnitudes from 1e-4 up to but not including 1e16 are written in plain decimals, others with
    // an exponent: 2 gives 2.0 and 0.00005 gives 5e-05. Zero is excepted here so that it comes out
    // as 0.0.
    if (a != 0 && (a < 1e-4 || a >= 1e16)) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
}

QByteArray planeParText(const std::array<double, 6>& values) {
    QString s = QStringLiteral("{\n");
    // The values must come in the order of planeParKeys, as they are paired by index alone. The
    // last entry gets no comma.
    for (size_t i = 0; i < 6; ++i) {
        s += QStringLiteral(" '") + planeParKeys[i] + QStringLiteral("': ") + planeNumber(values[i]);
        s += i < 5 ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    s += QStringLiteral("}");
    return s.toUtf8();
}

void writePlaneParFile(const QString& file, const std::array<double, 6>& values) {
    writeFileAtomically(file, planeParText(values));
}

// Reads the mapping in one pass with a single position i that the lambdas share. Pairs come back
// in file order with repeated keys kept, and key names are not checked, so that is left to the
// caller. A malformed mapping throws.
std::vector<std::pair<QString, double>> parsePlaneParText(const QString& text) {
    std::vector<std::pair<QString, double>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // It always throws, so the code after a failed check can use text[i] without testing the bound
    // again.
    auto fail = [](const char* why) { throw std::runtime_error(std::string("not a plane-parameter mapping: ") + why); };
    auto skip = [&] {
        while (i < n && text[i].isSpace()) ++i;
    };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'); };
    auto number = [&]() -> double {
        skip();
        const qsizetype start = i;
        while (i < n && (text[i].isDigit() || QStringLiteral("+-.eE").contains(text[i]))) ++i;
        bool ok = false;
        const double v = text.mid(start, i - start).toDouble(&ok);
        if (!ok) fail("bad number");
        return v;
    };
    skip();
    if (i >= n || text[i] != QLatin1Char('{')) fail("no opening brace");
    ++i;
    skip();
    if (i < n && text[i] == QLatin1Char('}')) return out;
    for (;;) {
        skip();
        if (i >= n || (text[i] != QLatin1Char('\'') && text[i] != QLatin1Char('"'))) fail("key without quotes");
        // The key ends at the next quote of the same kind as the opening one; backslashes have no
        // special meaning.
        const QChar q = text[i++];
        const qsizetype ks = i;
        while (i < n && text[i] != q) ++i;
        if (i >= n) fail("unterminated key");
        const QString key = text.mid(ks, i - ks);
        ++i;
        skip();
        if (i >= n || text[i] != QLatin1Char(':')) fail("no colon");
        ++i;
        skip();
        double v;
        // The name itself is skipped unchecked. As isNameChar admits dots, np.float64(1.5) gives
        // 1.5 as well.
        if (i < n && (text[i].isLetter() || text[i] == QLatin1Char('_'))) {
            // A number inside a wrapper such as float64(1.5).
            while (i < n && isNameChar(text[i])) ++i;
            skip();
            if (i >= n || text[i] != QLatin1Char('(')) fail("wrapper without parenthesis");
            ++i;
            v = number();
            skip();
            if (i >= n || text[i] != QLatin1Char(')')) fail("wrapper not closed");
            ++i;
        } else {
            v = number();
        }
        out.emplace_back(key, v);
        skip();
        // A comma may be followed by another entry or directly by the closing brace, so {'a': 1,}
        // is accepted.
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            skip();
            if (i < n && text[i] == QLatin1Char('}')) break;
            continue;
        }
        if (i < n && text[i] == QLatin1Char('}')) break;
        fail("entries not separated");
    }
    // Both ways out of the loop leave i on the closing brace, which is stepped over here before
    // the rest is required to be blank.
    ++i;
    skip();
    if (i != n) fail("text after the closing brace");
    return out;
}

std::vector<std::pair<QString, double>> readPlaneParFile(const QString& file) {
    try {
        return parsePlaneParText(QString::fromUtf8(readPlainFile(file, kMaxPlaneFileBytes)));
    } catch (const std::exception& e) {
        // Failures to read and to parse end up here alike, so the message names the file in both
        // cases.
        throw std::runtime_error("cannot open " + file.toStdString() + ": " + e.what());
    }
}
