#include "calibration/CalibFiles.h"

#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/atomicWrite.h"
#include "core/procTools.h"

#include <QFile>
#include <QFileInfo>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void writeValue(Writer& w, const Value& v);

void writeRecord(Writer& w, const TABpar& r) {
    w.StartObject();
    for (const QString& name : r.fieldNames()) {
        const QByteArray key = name.toUtf8();
        w.Key(key.constData(), static_cast<rapidjson::SizeType>(key.size()));
        writeValue(w, r[name]);
    }
    w.Key("parClass");
    const QByteArray cls = r.parClass().toUtf8();
    w.String(cls.constData(), static_cast<rapidjson::SizeType>(cls.size()));
    w.EndObject();
}

void writeValue(Writer& w, const Value& v) {
    switch (v.type()) {
    case Value::Type::Bool: w.Bool(v.toBool()); break;
    case Value::Type::Int: w.Int64(v.toInt64()); break;
    case Value::Type::Real:
        // Plain JSON has no NaN: such a value reads back as null.
        if (std::isfinite(v.toDouble())) w.Double(v.toDouble());
        else w.Null();
        break;
    case Value::Type::Text: {
        const QByteArray t = v.toText().toUtf8();
        w.String(t.constData(), static_cast<rapidjson::SizeType>(t.size()));
        break;
    }
    case Value::Type::List:
        w.StartArray();
        for (const Value& e : v.list()) writeValue(w, e);
        w.EndArray();
        break;
    case Value::Type::Map:
        w.StartObject();
        for (const auto& [k, e] : v.map().entries()) {
            const QByteArray key = k.isText() ? k.text().toUtf8() : QByteArray::number(k.toInt());
            w.Key(key.constData(), static_cast<rapidjson::SizeType>(key.size()));
            writeValue(w, e);
        }
        w.EndObject();
        break;
    case Value::Type::Record: writeRecord(w, v.record()); break;
    default: w.Null(); break;
    }
}

Value fromJson(const rapidjson::Value& j) {
    if (j.IsBool()) return Value(j.GetBool());
    if (j.IsInt64()) return Value(static_cast<long long>(j.GetInt64()));
    if (j.IsNumber()) return Value(j.GetDouble());
    if (j.IsString()) return Value(QString::fromUtf8(j.GetString(), static_cast<qsizetype>(j.GetStringLength())));
    if (j.IsArray()) {
        Value::List l;
        for (const auto& e : j.GetArray()) l.push_back(fromJson(e));
        return Value(std::move(l));
    }
    if (j.IsObject()) {
        ValueMap m;
        for (const auto& e : j.GetObject())
            m.insert(QString::fromUtf8(e.name.GetString(), static_cast<qsizetype>(e.name.GetStringLength())),
                     fromJson(e.value));
        return Value(std::move(m));
    }
    return Value();
}

std::unique_ptr<TABpar> makeRecord(const QString& cls) {
    if (cls == QLatin1String("INPpar_Mivra")) return std::make_unique<INPpar_Mivra>();
    if (cls == QLatin1String("PROpar_Mivra")) return std::make_unique<PROpar_Mivra>();
    if (cls == QLatin1String("VISpar_Mivra")) return std::make_unique<VISpar_Mivra>();
    return nullptr;
}

// A record object of the expected class, built from its defaults.
std::unique_ptr<TABpar> recordFrom(const rapidjson::Value& j, const QString& cls) {
    if (!j.IsObject() || !j.HasMember("parClass") || !j["parClass"].IsString() ||
        QString::fromUtf8(j["parClass"].GetString()) != cls)
        throw std::runtime_error("element is not a record of class " + cls.toStdString());
    auto r = makeRecord(cls);
    const QStringList names = r->fieldNames();
    for (const auto& e : j.GetObject()) {
        const QString key = QString::fromUtf8(e.name.GetString());
        if (key != QLatin1String("parClass") && names.contains(key)) (*r)[key] = fromJson(e.value);
    }
    return r;
}

} // namespace

QString mivraFileName(const QString& out, const QString& root, const QString& camSuffix, const QString& add) {
    return out + root + camSuffix + add + outExt::mivra;
}

void writeMivraFile(const QString& file, const TABpar& INP, const TABpar& PRO, const TABpar& VIS) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetIndent(' ', 2);
    w.StartArray();
    writeRecord(w, INP);
    writeRecord(w, PRO);
    writeRecord(w, VIS);
    const QByteArray folder = myStandardPath(QFileInfo(file).absolutePath()).toUtf8();
    w.String(folder.constData(), static_cast<rapidjson::SizeType>(folder.size()));
    w.EndArray();
    writeFileAtomically(file, QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize())));
}

MivraContent readMivraFile(const QString& file) {
    MivraContent out;
    QFile f(file);
    if (!f.exists()) return out;
    out.state = MivraContent::State::unusable;
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = f.errorString();
        return out;
    }
    QByteArray text = f.readAll();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseNanAndInfFlag>(text.constData(), static_cast<size_t>(text.size()));
    if (doc.HasParseError()) return out; // not JSON: unusable, nothing to report
    try {
        if (!doc.IsArray() || doc.Size() < 3) throw std::runtime_error("the file does not hold the three records");
        out.INP = recordFrom(doc[0], QStringLiteral("INPpar_Mivra"));
        out.VIS = recordFrom(doc[2], QStringLiteral("VISpar_Mivra"));
        try {
            out.PRO = recordFrom(doc[1], QStringLiteral("PROpar_Mivra"));
        } catch (const std::exception&) {
            out.PRO.reset();
        }
        out.state = MivraContent::State::usable;
    } catch (const std::exception& e) {
        out.INP.reset();
        out.VIS.reset();
        out.error = QString::fromStdString(e.what());
    }
    return out;
}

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

QString planeParFileName(const QString& out, const QString& root, const QString& camSuffix, int plane, double z) {
    return out + root + camSuffix + QStringLiteral("_plane") + QString::number(plane) + QStringLiteral("_z") +
           QString::number(z, 'f', 2) + outExt::pla;
}

QString planeNumber(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? QStringLiteral("nan") : (v > 0 ? "inf" : "-inf");
    char buf[64];
    const double a = std::fabs(v);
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

std::vector<std::pair<QString, double>> parsePlaneParText(const QString& text) {
    std::vector<std::pair<QString, double>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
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
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            skip();
            if (i < n && text[i] == QLatin1Char('}')) break;
            continue;
        }
        if (i < n && text[i] == QLatin1Char('}')) break;
        fail("entries not separated");
    }
    ++i;
    skip();
    if (i != n) fail("text after the closing brace");
    return out;
}

std::vector<std::pair<QString, double>> readPlaneParFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + file.toStdString());
    return parsePlaneParText(QString::fromUtf8(f.readAll()));
}
