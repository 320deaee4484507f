/*
 * Turns records, accumulators and plain values into JSON and back. In writing, writeListElement
 * hands each record to writeRecord, whose ListContext collects accumulators and array-bearing
 * values and leaves references in their place, while writeData puts everything inline. In reading,
 * parse bounds and parses the text, then Reader::record creates a record from its class name,
 * checks the members against the schema and fetches referenced values through hooks. A Reader
 * carries process names, step addresses, mends and reset steps from one record to the next, so the
 * order of the records matters.
 */
#include "core/recordJson_p.h"

#include "core/Accumulators.h"
#include "core/RecordSchema_p.h"
#include "core/TabTools.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"

#include <rapidjson/error/en.h>

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

// writeArray and readArray copy the memory of an array as it is, with no byte swapping, so a
// big-endian build would read every multi-byte number reversed.
static_assert(std::endian::native == std::endian::little, "array data are stored as little-endian bytes");
// The lengths are cast to SizeType when a text is written; a narrower type would cut a long length
// without notice.
static_assert(recordSchema::kMaxTextBytes <= std::numeric_limits<rapidjson::SizeType>::max(),
              "a text as long as a file may hold is written and read with its length");

namespace recordJson {

namespace {
// These names mark what an object stands for; an object with none of the marks is read as a map.
// An accumulator kept in a file of its own carries both varClass and __file_ref__, so readers have
// to test varClass before the file reference.
const char* const kParClass = "parClass";
const char* const kVarClass = "varClass";
const char* const kStepType = "stepType";
const char* const kFields = "__fields__";
const char* const kFileRef = "__file_ref__";
const char* const kSaveId = "__save_id__";
const char* const kNdArray = "__ndarray__";
const char* const kRunId = "name_proc";
const char* const kStoreTime = "storeTime";

// Largest array a file may hold (16 GiB): far above any field or image, and
// small enough that size arithmetic cannot overflow.
constexpr std::uint64_t kMaxArrayBytes = std::uint64_t(1) << 34;

// The JSON writer reports a refused value only by returning false, so the writing calls go through
// here; a result left unlooked at would leave a broken text behind.
void ok(bool written) {
    if (!written) throw std::runtime_error("a value could not be written as JSON");
}

void key(Writer& w, const QString& k) {
    const QByteArray b = k.toUtf8();
    ok(w.Key(b.constData(), static_cast<rapidjson::SizeType>(b.size())));
}

void key(Writer& w, const char* k) { ok(w.Key(k)); }

// Values with no plain JSON form.
bool hasSpecial(const Value& v) {
    // The answer covers the whole value: one array deep inside a list of numbers makes the list
    // special, and writeField then moves the entire field to the side values, not just the array.
    switch (v.type()) {
    case Value::Type::Array:
    case Value::Type::Record:
    case Value::Type::Accumulator: return true;
    case Value::Type::List:
        for (const Value& e : v.list())
            if (hasSpecial(e)) return true;
        return false;
    case Value::Type::Map:
        for (const auto& [k, e] : v.map())
            if (hasSpecial(e)) return true;
        return false;
    default: return false;
    }
}

// Writes {"__ndarray__": {dtype, shape, data}}, the form readArray takes back. A 2 x 3 array of
// 8-byte elements has 48 bytes, which become 64 base64 characters.
void writeArray(Writer& w, const NdArray& a) {
    ok(w.StartObject());
    key(w, kNdArray);
    ok(w.StartObject());
    key(w, "dtype");
    writeText(w, NdArray::dtypeName(a.dtype()));
    key(w, "shape");
    ok(w.StartArray());
    for (auto d : a.shape()) ok(w.Int64(d));
    ok(w.EndArray());
    key(w, "data");
    // fromRawData wraps the memory of the array without copying it; toBase64 then makes the copy
    // that is written.
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(a.bytes()),
                                                   static_cast<qsizetype>(a.byteSize()));
    // Base64 is plain ASCII: written raw, without per-character escaping.
    const QByteArray quoted = '"' + raw.toBase64() + '"';
    // RawValue puts the bytes out untouched, so the quotes have to be part of them already.
    ok(w.RawValue(quoted.constData(), static_cast<std::size_t>(quoted.size()), rapidjson::kStringType));
    ok(w.EndObject());
    ok(w.EndObject());
}

// Declared ahead because writeField and writeRecord call each other for nested records.
void writeRecord(Writer& w, const TABpar& r, ListContext* ctx);

// Without a context the value goes inline. With one, accumulators and special values are queued in
// the context as pointers into the record, and just a reference is written; the record therefore
// has to stay alive and unmoved until the caller has stored what was queued.
void writeField(Writer& w, const Value& v, const TABpar& owner, const QString& field, ListContext* ctx) {
    const QString cls = owner.parClass();
    if (!ctx) {
        writeData(w, v);
        return;
    }
    // Records and accumulators must be tested before hasSpecial, which is true for both: in the
    // other order a nested record would end up among the side values instead of in the text.
    if (v.isRecord()) {
        writeRecord(w, v.record(), ctx);
    } else if (v.isAccumulator()) {
        const Accumulator& acc = v.accumulator();
        ctx->accumulators.push_back({&acc, &owner, field});
        ok(w.StartObject());
        key(w, kFileRef);
        writeText(w, acc.field(QStringLiteral("outName")).toText());
        key(w, kVarClass);
        writeText(w, acc.className());
        // The step type travels with the reference because createAccumulator needs it to build the
        // object before the file with the sums is opened.
        if (acc.fieldNames().contains(QLatin1String(kStepType))) {
            key(w, kStepType);
            writeData(w, acc.field(QLatin1String(kStepType)));
        }
        ok(w.EndObject());
    } else if (hasSpecial(v)) {
        // The number is the count of values queued so far, so references are unique within one
        // context: the first is ref_0, the next ref_1. The save id written beside it goes to the
        // sideRef hook on reading, together with the reference.
        const QString ref = QStringLiteral("ref_%1").arg(ctx->sideValues.size());
        ctx->sideValues.emplace_back(ref, &v);
        ctx->notes << QStringLiteral("Element: %1 --> field: %2 --> value type: %3")
                          .arg(cls, field, Value::typeName(v.type()));
        ok(w.StartObject());
        key(w, kFileRef);
        writeText(w, ref);
        key(w, kSaveId);
        writeText(w, ctx->saveId);
        ok(w.EndObject());
    } else {
        writeData(w, v);
    }
}

void writeRecord(Writer& w, const TABpar& r, ListContext* ctx) {
    const QString cls = r.parClass();
    ok(w.StartObject());
    for (const QString& f : r.fieldNames()) {
        // "fields" is left out of the file, and checkMissingFields makes the same exception; the
        // two have to agree, or a record just written would be examined for a missing field.
        if (f == QLatin1String("fields")) continue;
        const Value* v = r.find(f);
        // A listed field without a value is left out as well; on reading it keeps the default of
        // the class.
        if (!v) continue;
        key(w, f);
        writeField(w, *v, r, f, ctx);
    }
    // The class comes last, yet readers look it up by name, so its position carries no meaning.
    key(w, kParClass);
    writeText(w, cls);
    ok(w.EndObject());
}

QString kindOf(const rapidjson::Value& j) {
    if (j.IsNull()) return QStringLiteral("null");
    if (j.IsBool()) return QStringLiteral("boolean");
    if (j.IsNumber()) return QStringLiteral("number");
    if (j.IsString()) return QStringLiteral("text");
    if (j.IsArray()) return QStringLiteral("list");
    return QStringLiteral("object");
}

// `what` names the size: "a list of %1 elements".
std::invalid_argument tooLong(const QString& field, const QString& what, std::size_t n) {
    return std::invalid_argument(QStringLiteral("The field \"%1\" holds %2, more than any file of the program holds")
                                     .arg(field, what.arg(n))
                                     .toStdString());
}

QString tooDeep() { return QStringLiteral("The file nests values deeper than %1 levels").arg(kMaxDepth); }

// Bounds the recursion of the reading methods, and with it the stack they use. A record nested in
// a field costs two levels here, one for value and one for record, so this limit is met at a
// shallower nesting than the one TextBounds counts by brackets.
void checkDepth(int depth) {
    if (depth > kMaxDepth) throw std::runtime_error(tooDeep().toStdString());
}

// The pointer leads into the parsed document and is valid as long as that is. Of a name given
// twice FindMember finds the first, while a loop over the members would keep the last;
// nameGivenTwice exists to refuse such objects.
const rapidjson::Value* member(const rapidjson::Value& obj, const char* name) {
    const auto it = obj.FindMember(name);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// A refusal that names the field and its record, as the schema's do.
std::invalid_argument fieldError(const QString& cls, const QString& field, const QString& what) {
    return std::invalid_argument(
        QStringLiteral("The field \"%1\" of a %2 record %3").arg(field, cls, what).toStdString());
}

// A name that an object gives twice (a reader would check one value and
// keep the other); none when each is given once.
std::optional<QString> nameGivenTwice(const rapidjson::Value& obj) {
    // The views point at the names inside the document, so nothing is copied. Sorting brings equal
    // names side by side, which spares comparing each name with all the others in a large map.
    std::vector<std::string_view> names;
    names.reserve(obj.MemberCount());
    for (const auto& m : obj.GetObject()) names.emplace_back(m.name.GetString(), m.name.GetStringLength());
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice == names.end()) return std::nullopt;
    return QString::fromUtf8(twice->data(), qsizetype(twice->size()));
}

// Whether a field's value holds, at any depth outside nested records, a
// reference into the side file or an inline array: such a value is checked
// once built, as what it stands for.
bool holdsElsewhere(const rapidjson::Value& j) {
    if (j.IsArray()) {
        for (const auto& e : j.GetArray())
            if (holdsElsewhere(e)) return true;
        return false;
    }
    // The search stops at records and accumulators, which are checked by their own reading. The
    // varClass test has to precede the one for a file reference, since a reference to a file of
    // sums carries both marks and would otherwise count as a side value.
    if (!j.IsObject() || member(j, kParClass) || member(j, kVarClass)) return false;
    if (member(j, kFileRef) || member(j, kNdArray)) return true;
    for (const auto& m : j.GetObject())
        if (holdsElsewhere(m.value)) return true;
    return false;
}

// `is` is the kind test to apply, such as &rapidjson::Value::IsString, and `what` is a description
// for the message. An absent member and one of the wrong kind are refused alike, so callers can
// use the result without a further test.
const rapidjson::Value& required(const rapidjson::Value& obj, const char* name, bool (rapidjson::Value::*is)() const,
                                 const char* what) {
    const rapidjson::Value* v = member(obj, name);
    if (!v || !((*v).*is)())
        throw std::invalid_argument(QStringLiteral("The member \"%1\" (%2) is missing or of the wrong kind")
                                        .arg(QLatin1String(name), QLatin1String(what))
                                        .toStdString());
    return *v;
}

// Element type, shape and the length of the data are compared before the array is allocated, so a
// short text that claims a huge shape is refused without reserving memory for it.
NdArray readArray(const rapidjson::Value& obj) {
    if (!obj.IsObject()) throw std::invalid_argument("An array entry is not an object");
    const QString dtype = text(required(obj, "dtype", &rapidjson::Value::IsString, "element type"));
    const auto type = NdArray::dtypeFromName(dtype);
    if (!type) throw std::invalid_argument(QStringLiteral("Unknown array element type \"%1\"").arg(dtype).toStdString());
    const rapidjson::Value& shapeJ = required(obj, "shape", &rapidjson::Value::IsArray, "shape");
    std::vector<std::int64_t> shape;
    std::uint64_t bytes = NdArray::itemSize(*type);
    for (const auto& d : shapeJ.GetArray()) {
        if (!d.IsInt64() || d.GetInt64() < 0) throw std::invalid_argument("An array dimension is not a whole number >= 0");
        const auto n = static_cast<std::uint64_t>(d.GetInt64());
        // Dividing the limit instead of multiplying first keeps the product from overflowing. With
        // 8-byte elements, n = 2^31 gives 8 > 8, false, and the array has exactly 16 GiB; n = 2^31
        // + 1 gives 8 > 7 and is refused. The test n != 0 keeps an empty dimension from dividing
        // by zero.
        if (n != 0 && bytes > kMaxArrayBytes / n) throw std::invalid_argument("An array is larger than a file may hold");
        bytes *= n;
        shape.push_back(d.GetInt64());
    }
    if (shape.size() > 32) throw std::invalid_argument("An array has more than 32 dimensions");
    const rapidjson::Value& dataJ = required(obj, "data", &rapidjson::Value::IsString, "base64 data");
    const std::size_t len = dataJ.GetStringLength();
    const char* s = dataJ.GetString();
    std::uint64_t decoded = 0;
    // Works out the decoded size from the length and the padding alone: 12 characters ending in
    // "==" give 9 - 2 = 7 bytes. A length that is no multiple of 4 leaves 0, which matches no
    // array that has data.
    if (len % 4 == 0 && len > 0) decoded = len / 4 * 3 - (s[len - 1] == '=') - (s[len - 2] == '=');
    if (decoded != bytes)
        throw std::invalid_argument(QStringLiteral("The data of a %1 array hold %2 bytes instead of %3")
                                        .arg(dtype)
                                        .arg(decoded)
                                        .arg(bytes)
                                        .toStdString());
    NdArray a(*type, shape);
    // An empty array is complete here; there is nothing to decode or copy.
    if (bytes == 0) return a;
    // With AbortOnBase64DecodingErrors a character outside the alphabet is an error; by default Qt
    // skips it, and the data would come out shifted. The size is compared again afterwards because
    // memcpy below relies on it.
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(s, static_cast<qsizetype>(len)),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result || static_cast<std::uint64_t>(result.decoded.size()) != bytes)
        throw std::invalid_argument("The data of an array are not valid base64");
    std::memcpy(a.mutableBytes(), result.decoded.constData(), bytes);
    return a;
}

// The first `parts` parts of an item address (project, tree, process,
// step, version) as a key; empty when it has fewer whole numbers.
constexpr std::size_t kProcessParts = 3, kStepParts = 4;
// Each part ends in a comma, so that [1, 23] and [12, 3] differ. [1, 2, 13, 4] with three parts
// gives "1,2,13,". Both overloads below build their keys here, because a key stored from a built
// record is later looked up with one made from the JSON.
template <class Part> QString addressKey(std::size_t size, std::size_t parts, Part part) {
    if (size < parts) return {};
    QString key;
    for (std::size_t k = 0; k < parts; ++k) {
        const std::optional<qint64> n = part(k);
        if (!n) return {};
        key += QString::number(*n) + QLatin1Char(',');
    }
    return key;
}
// A null pointer, a value that is no list and a part that is no whole number all give the empty
// key.
QString addressKey(const Value* ind, std::size_t parts) {
    if (!ind || !ind->isList()) return {};
    return addressKey(ind->size(), parts, [ind](std::size_t k) -> std::optional<qint64> {
        const Value& e = (*ind)[k];
        return e.isInt() ? std::optional<qint64>(e.toInt64()) : std::nullopt;
    });
}
QString addressKey(const rapidjson::Value* ind, std::size_t parts) {
    if (!ind || !ind->IsArray()) return {};
    return addressKey(ind->Size(), parts, [ind](std::size_t k) -> std::optional<qint64> {
        // A part written as a real (1.0) is the whole number it holds.
        const rapidjson::Value& e = (*ind)[rapidjson::SizeType(k)];
        if (e.IsInt64()) return e.GetInt64();
        // 0.5 stands for a part that is no number: it differs from its truncation and so ends as
        // "no whole number". NaN fails the same comparison. The bound 1e15 keeps the cast to
        // qint64 in range and within the whole numbers a double holds exactly.
        const double x = e.IsNumber() ? e.GetDouble() : 0.5;
        return std::trunc(x) == x && std::abs(x) < 1e15 ? std::optional<qint64>(qint64(x)) : std::nullopt;
    });
}

// Object keys made of decimal digits (with an optional minus) are whole numbers.
ValueKey mapKey(const QString& k) {
    // Undoes the key spelling of writeData: "-12" becomes the number -12, while "1.5" and "a1"
    // stay texts. Twenty nines match the pattern but do not fit 64 bits, so toLongLong fails and
    // the key stays a text too.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    if (digits.match(k).hasMatch()) {
        bool okNumber = false;
        const qlonglong n = k.toLongLong(&okNumber);
        if (okNumber) return ValueKey(static_cast<std::int64_t>(n));
    }
    return ValueKey(k);
}
} // namespace

// ---------------------------------------------------------------- writing

void DeviceStream::Flush() {
    // The failure is kept in failed_ because the writer's stream interface has no way to return
    // one; whoever writes has to ask for it at the end. The buffer is emptied even after a failed
    // write, so later characters still find room.
    if (size_ == 0) return;
    if (device_.write(buffer_.get(), static_cast<qint64>(size_)) != static_cast<qint64>(size_)) failed_ = true;
    size_ = 0;
}

void writeText(Writer& w, const QString& t) {
    // toUtf8 would write a half character as '?'.
    const QByteArray b = recordSchema::wholeCharacters(t).toUtf8();
    // The length is given explicitly, so a text with a null character in it is written whole.
    ok(w.String(b.constData(), static_cast<rapidjson::SizeType>(b.size())));
}

// Writes the nested item lists that Reader::listElement reads. Lists recurse, and records go out
// with the context, so their accumulators and arrays are queued rather than written inline.
void writeListElement(Writer& w, const Value& v, ListContext& ctx, const std::function<bool(const TABpar&)>& written) {
    switch (v.type()) {
    case Value::Type::Null: ok(w.Null()); return;
    case Value::Type::List:
        ok(w.StartArray());
        for (const Value& e : v.list()) writeListElement(w, e, ctx, written);
        ok(w.EndArray());
        return;
    case Value::Type::Record:
        // A record the filter declines leaves a null, not a gap: the elements after it keep their
        // index in the list. An empty filter lets every record through.
        if (written && !written(v.record())) ok(w.Null());
        else writeRecord(w, v.record(), &ctx);
        return;
    default:
        // Refused while saving, because listElement would refuse the same value when the file is
        // opened.
        throw std::invalid_argument(
            QStringLiteral("The list holds a %1 where a record, a list or an empty place is expected: %2")
                .arg(Value::typeName(v.type()), v.repr().left(100))
                .toStdString());
    }
}

// Writes a value complete in itself, with nested accumulators and arrays in place. It serves
// fields without special values, and everything below a record written without a context.
void writeData(Writer& w, const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: ok(w.Null()); return;
    case Value::Type::Bool: ok(w.Bool(v.toBool())); return;
    case Value::Type::Int: ok(w.Int64(v.toInt64())); return;
    case Value::Type::Real: ok(w.Double(v.toDouble())); return;
    case Value::Type::Text: writeText(w, v.toText()); return;
    case Value::Type::List:
        ok(w.StartArray());
        for (const Value& e : v.list()) writeData(w, e);
        ok(w.EndArray());
        return;
    case Value::Type::Map:
        ok(w.StartObject());
        for (const auto& [k, e] : v.map()) {
            // JSON keys are texts, so a whole-number key becomes its digits; mapKey turns them
            // back.
            key(w, k.isText() ? k.text() : QString::number(k.toInt()));
            writeData(w, e);
        }
        ok(w.EndObject());
        return;
    // The null context passes down through writeField, so nothing inside this record is replaced
    // by a reference.
    case Value::Type::Record: writeRecord(w, v.record(), nullptr); return;
    case Value::Type::Accumulator: writeAccumulator(w, v.accumulator()); return;
    case Value::Type::Array: writeArray(w, v.array()); return;
    }
}

// The stamp goes beside __fields__, not into it, so storedRunStamp can tell which run the sums
// belong to without reading them. No stamp writes the sums alone, as for an accumulator inside
// another value.
void writeAccumulator(Writer& w, const Accumulator& acc, const RunStamp* stamp) {
    ok(w.StartObject());
    key(w, kVarClass);
    writeText(w, acc.className());
    const QStringList names = acc.fieldNames();
    // The step type is written here although it is also among the fields: a reader has to know it
    // before it can create the object that the fields go into.
    if (names.contains(QLatin1String(kStepType))) {
        key(w, kStepType);
        writeData(w, acc.field(QLatin1String(kStepType)));
    }
    if (stamp) {
        key(w, kRunId);
        writeText(w, stamp->runId);
        if (stamp->storeTime) {
            key(w, kStoreTime);
            ok(w.Double(*stamp->storeTime));
        }
    }
    key(w, kFields);
    ok(w.StartObject());
    for (const QString& n : names) {
        key(w, n);
        writeData(w, acc.field(n));
    }
    ok(w.EndObject());
    ok(w.EndObject());
}

// ---------------------------------------------------------------- reading

QString text(const rapidjson::Value& j) {
    // fromUtf8 drops a leading byte order mark, which a stored text keeps.
    const char* s = j.GetString();
    qsizetype n = qsizetype(j.GetStringLength());
    qsizetype marks = 0;
    // Takes off all leading marks and puts back as many characters U+FEFF. For two marks followed
    // by "a", 7 bytes, marks ends as 2 and n as 1, and the result has three characters.
    while (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) {
        s += 3;
        n -= 3;
        ++marks;
    }
    if (marks == 0) return QString::fromUtf8(s, n);
    return QString(marks, QChar(0xfeff)) + QString::fromUtf8(s, n);
}

// A missing member or one of another kind leaves that part of the stamp at its default. Nothing is
// thrown, so the caller decides what an incomplete stamp means.
RunStamp storedRunStamp(const rapidjson::Value& j) {
    RunStamp stamp;
    if (!j.IsObject()) return stamp;
    if (const rapidjson::Value* id = member(j, kRunId); id && id->IsString()) stamp.runId = text(*id);
    if (const rapidjson::Value* t = member(j, kStoreTime); t && t->IsNumber()) stamp.storeTime = t->GetDouble();
    return stamp;
}

namespace {

// A first pass over the text that builds nothing: no list longer than any
// field's, no record or map of more entries than any has, and no more
// values than the file's size gives a file of the program, so that the
// parsed document stays a few times the file's size. Long texts (a long
// run's logs) make a file large but hold few values: its values are those
// of its other bytes at most.
class TextBounds : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TextBounds> {
public:
    // One value per 4 bytes, plus 65536 so that small files are not held to a tight count: 400000
    // bytes, when below kMaxRestBytes, allow 100000 + 65536 = 165536 values.
    explicit TextBounds(std::size_t bytes)
        : maxValues_(std::min(bytes, recordSchema::kMaxRestBytes) / kMinBytesPerValue + (std::size_t(1) << 16)) {}
    // The base handler sends every scalar event here, and open() calls it for lists and objects,
    // so each value is counted once. Inside a list it also counts as an element; entries of an
    // object are counted in Key instead. Returning false stops the reader.
    bool Default() {
        if (!open_.empty() && !open_.back().object && ++open_.back().entries > maxLength_)
            return fail(QStringLiteral("The file holds a list of more than %1 elements, more than any field holds")
                            .arg(maxLength_));
        if (++values_ > maxValues_)
            return fail(
                QStringLiteral("The file holds more than %1 values, more than a file of its size written by the "
                               "program holds")
                    .arg(maxValues_));
        return true;
    }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool Key(const char*, rapidjson::SizeType, bool) {
        // A key occurs just inside an open object, so open_ is not empty here.
        if (++open_.back().entries > recordSchema::kMaxMapEntries)
            return fail(QStringLiteral("The file holds a record or map of more than %1 entries, more than any has")
                            .arg(recordSchema::kMaxMapEntries));
        return true;
    }
    const QString& why() const { return why_; }

private:
    // The program writes one value a line, indented: a value takes more
    // bytes than this even in a file written without blanks.
    static constexpr std::size_t kMinBytesPerValue = 4;
    // The message doubles as the signal to parse that this class stopped the reader, as opposed to
    // a syntax error, which leaves it empty.
    bool fail(const QString& why) {
        why_ = why;
        return false;
    }
    // The new container is first counted as an element of the one around it, then pushed; in the
    // other order it would count itself as its own first element.
    bool open(bool object) {
        if (!Default()) return false;
        if (open_.size() >= std::size_t(kMaxDepth)) return fail(tooDeep());
        open_.push_back({0, object});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    struct Open {
        std::size_t entries;
        bool object;
    };
    const std::size_t maxLength_ = recordSchema::maxImageListLength();
    std::vector<Open> open_;
    std::size_t values_ = 0;
    std::size_t maxValues_;
    QString why_;
};

// The UTF-16 unit a JSON escape at `p` stands for (a backslash, "u" and
// four hex digits); -1 when none begins there.
int escapedUnit(const char* p, const char* end) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
    int unit = 0;
    for (int k = 2; k < 6; ++k) {
        const char c = p[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

} // namespace

std::size_t dropHalfCharacters(QByteArray& json) {
    const char* const begin = json.constData();
    const char* const end = begin + json.size();
    std::vector<qsizetype> halves; // where each escape of a lone half begins
    const char* p = begin;
    while (p < end && (p = static_cast<const char*>(std::memchr(p, '\\', std::size_t(end - p))))) {
        const int unit = escapedUnit(p, end);
        if (unit < 0) { // another escape (an escaped backslash among them): both its bytes
            // Stepping by one byte would land on the second of two backslashes and, with "ud800"
            // behind it, take plain text for an escape. The min keeps p inside the text when a
            // backslash is its last byte.
            p = std::min(p + 2, end);
            continue;
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const int next = high ? escapedUnit(p + 6, end) : -1;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            p += 12;
            continue;
        }
        if (high || (unit >= 0xDC00 && unit <= 0xDFFF)) halves.push_back(p - begin);
        // Only the escape just examined is passed over, so the next is judged by itself: of high,
        // high, low the first is dropped and the other two remain a pair.
        p += 6;
    }
    if (halves.empty()) return 0;
    // data() may detach the array and move its bytes, which is why the places are kept as offsets;
    // begin, end and p must not be used from here on.
    char* const data = json.data();
    qsizetype kept = halves.front();
    for (std::size_t k = 0; k < halves.size(); ++k) {
        const qsizetype from = halves[k] + 6;
        const qsizetype to = k + 1 < halves.size() ? halves[k + 1] : json.size();
        // Closes the gaps from front to back, with memmove as the ranges may overlap. With halves
        // at 10 and 30 in 50 bytes, bytes 16 to 29 move to 10 and bytes 36 to 49 to 24; kept ends
        // at 38, which is 50 - 12.
        std::memmove(data + kept, data + from, std::size_t(to - from));
        kept += to - from;
    }
    json.truncate(kept);
    return halves.size();
}

// Drops half characters, measures the text, then builds the document, reporting 0.1, 0.5 and 1 to
// passDone. The document is parsed in place and its texts point into `buffer`, so the buffer must
// outlive `doc` and stay unchanged. Returns the number of escapes dropped.
std::size_t parse(QByteArray& buffer, rapidjson::Document& doc, const std::function<void(double)>& passDone) {
    const auto done = [&passDone](double share) {
        if (passDone) passDone(share);
    };
    const std::size_t halves = dropHalfCharacters(buffer);
    done(0.1);
    {
        TextBounds bounds(std::size_t(buffer.size()));
        rapidjson::Reader reader;
        rapidjson::StringStream text(buffer.constData());
        // The iterative parser keeps its state on the heap, so deep nesting cannot exhaust the
        // call stack before TextBounds refuses it.
        reader.Parse<rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag>(text, bounds);
        // A syntax error is passed over here, as it leaves why() empty; the second parse meets it
        // again and reports it with its position.
        if (!bounds.why().isEmpty()) throw std::invalid_argument(bounds.why().toStdString());
    }
    done(0.5);
    // Full precision: the default parse may be 3 ulp off, and a real must come back as it was saved.
    doc.ParseInsitu<rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(
        buffer.data());
    // The offset counts bytes of the text after dropHalfCharacters, so behind a dropped escape it
    // is smaller than the position in the file.
    if (doc.HasParseError())
        throw std::runtime_error(QStringLiteral("%1 (at byte %2)")
                                     .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                                     .arg(doc.GetErrorOffset())
                                     .toStdString());
    done(1);
    return halves;
}

// The messages begin with a verb because storedAccumulator puts "The field ... of a ... record" in
// front of them; a new message has to read on from there.
std::unique_ptr<Accumulator> createAccumulator(const QString& varClass, const Value& stepType) {
    if (varClass == QLatin1String("MediaPIV")) {
        if (!stepType.isNull() && !stepType.isInt())
            throw std::invalid_argument(
                QStringLiteral("holds sums of the step type %1, which is no type code").arg(stepType.repr()).toStdString());
        return std::make_unique<MediaPIV>(stepType.toCode());
    }
    if (varClass == QLatin1String("CompMin")) return std::make_unique<CompMin>();
    throw std::invalid_argument(
        QStringLiteral("holds sums of the class \"%1\", which no accumulator has").arg(varClass).toStdString());
}

// Accepts exactly what writeListElement writes: null, lists and records. Nulls are kept as empty
// places, so indices agree with the list that was saved.
Value Reader::listElement(const rapidjson::Value& j, int depth) const {
    checkDepth(depth);
    if (j.IsNull()) return Value();
    if (j.IsArray()) {
        Value::List out;
        out.reserve(j.Size());
        for (const auto& e : j.GetArray()) out.push_back(listElement(e, depth + 1));
        return Value(std::move(out));
    }
    if (j.IsObject()) {
        Value r(record(j, depth + 1));
        // Called once the record has been built and checked, with its JSON. Records nested in
        // fields do not come this way, so the hook counts list records alone.
        if (listRecordRead) listRecordRead(j);
        return r;
    }
    throw std::invalid_argument(
        QStringLiteral("The list holds a %1 where a record, a list or an empty place is expected").arg(kindOf(j)).toStdString());
}

namespace {
// Checks a member as the file holds it. A layout value the schema refuses
// (a hand edit, a crash amid a write) is left out, told, for the record's
// default: false then.
bool memberTaken(const TABpar& r, const QString& name, const rapidjson::Value& v,
                 const recordSchema::Context& context) {
    // Mending is limited to layout values, and to a context that collects mends; for any other
    // field the exception goes on and refuses the whole record.
    if (!context.mended || !recordSchema::holdsLayout(r, name)) {
        recordSchema::checkField(r, name, v, context);
        return true;
    }
    try {
        recordSchema::checkField(r, name, v, context);
        return true;
    } catch (const std::invalid_argument& e) {
        QString why = QString::fromUtf8(e.what());
        // The full stop goes so that the sentence can continue with what was done about it.
        if (why.endsWith(QLatin1Char('.'))) why.chop(1);
        recordSchema::noteMend(context, why + QStringLiteral(": it was set to its default."));
        return false;
    }
}
} // namespace

// Starts from the defaults of the class and overwrites them with the members of the file. The
// steps after the loop depend on their order: missing fields are checked and the record mended
// once all its members are in, sums kept in files follow, and addresses and run state are settled
// on the finished record. Any refusal drops the half-built record.
std::unique_ptr<TABpar> Reader::record(const rapidjson::Value& j, int depth) const {
    checkDepth(depth);
    const QString cls = text(required(j, kParClass, &rapidjson::Value::IsString, "record class"));
    // The name has to be in the registry, so registerRecordClasses must have run; an unregistered
    // name gives null.
    std::unique_ptr<TABpar> r = TABpar::create(cls);
    if (!r) throw std::invalid_argument(QStringLiteral("Unknown record class \"%1\"").arg(cls).toStdString());
    if (const std::optional<QString> twice = nameGivenTwice(j))
        throw std::invalid_argument(
            QStringLiteral("The %1 record names the field \"%2\" twice").arg(cls, *twice).toStdString());
    const QStringList fields = r->fieldNames();
    // The counts a list's length follows, as the file gives them.
    recordSchema::Context context;
    context.itemRecords = itemRecords;
    context.mended = &mendedValues_;
    context.mends = &valueMends_;
    // Finds the process name that settleRun stored under the first three address parts, so it is
    // empty unless the process row was read before this record. Both lambdas refer to locals of
    // this call, and the context must not outlive it.
    context.process = [this, &j] { return processNames_.value(addressKey(member(j, "ind"), kProcessParts)); };
    // Looks in the file first, not in the record: members come in any order, and a list may stand
    // before the count it has to match. A count that is given but not whole yields none; one left
    // out falls back to the default.
    context.count = [&j, &r](const QString& field) -> std::optional<long long> {
        const QByteArray name = field.toUtf8();
        if (const rapidjson::Value* v = member(j, name.constData())) {
            if (v->IsInt64()) return v->GetInt64();
            return std::nullopt;
        }
        const Value* own = r->find(field);
        return own && own->isInt() ? std::optional<long long>(own->toInt64()) : std::nullopt;
    };
    // Accumulators kept in files of their own are read last, so that the
    // hook can check them against the rest of their record.
    std::vector<std::pair<QString, const rapidjson::Value*>> inFiles;
    bool runMended = false; // a nested run record holds a mended value
    QSet<QString> given;
    given.reserve(qsizetype(j.MemberCount()));
    for (const auto& m : j.GetObject()) {
        const QString name = text(m.name);
        if (name == QLatin1String(kParClass)) continue;
        // Noted ahead of the check, so a member that is refused and mended still counts as given
        // and checkMissingFields does not examine it again.
        given.insert(name);
        // Checked as the file holds it, before anything is built from it;
        // a value from the side file or an inline array once built. A
        // member that is no field is read and dropped.
        if (!memberTaken(*r, name, m.value, context)) continue;
        // An accumulator written in place has __fields__ and goes on to value(); without them it
        // is a reference to a file.
        if (m.value.IsObject() && member(m.value, kVarClass) && !member(m.value, kFields)) {
            inFiles.emplace_back(name, &m.value);
            continue;
        }
        // The counter is compared before and after reading, so a mend at any depth inside the
        // value is noticed.
        const std::size_t mendsBefore = valueMends_;
        Value v = value(m.value, cls, name, depth + 1);
        if (!fields.contains(name)) continue;
        v = holdsElsewhere(m.value) ? recordSchema::checkedValue(*r, name, std::move(v), context)
                                    : recordSchema::takenValue(*r, name, std::move(v), context);
        if (v.isText() && recordSchema::holdsName(*r, name)) v = mendedName(*r, std::move(v));
        runMended = runMended || (valueMends_ != mendsBefore && v.isRecord() &&
                                  v.record().parClass() == QLatin1String("dataTreePar"));
        r->setAttr(name, std::move(v));
    }
    checkMissingFields(*r, given, context);
    recordSchema::mendRecord(*r, context);
    for (const auto& [name, ref] : inFiles) {
        Value v = fileAccumulatorValue(*ref, *r, name, depth + 1);
        if (fields.contains(name)) r->setAttr(name, std::move(v));
    }
    // Comes after the last setAttr, so that the record sees its final fields, sums included.
    r->fieldsUpdated();
    noteItemAddress(*r);
    settleRun(*r, runMended, context);
    return r;
}

void Reader::checkMissingFields(const TABpar& r, const QSet<QString>& given,
                                const recordSchema::Context& context) const {
    // A field the file leaves out keeps the class's default: taken where
    // the default is a value the field may hold, else the record is
    // refused (the window would write the default, and refuse it).
    if (qsizetype(given.size()) >= r.fieldNames().size()) return;
    for (const QString& f : r.fieldNames()) {
        // writeRecord leaves "fields" out of every record, so its absence says nothing.
        if (given.contains(f) || f == QLatin1String("fields")) continue;
        const Value* own = r.find(f);
        if (!own) continue;
        try {
            recordSchema::checkField(r, f, *own, context);
        } catch (const std::invalid_argument& e) {
            // The schema's reason alone would speak of a value that stands nowhere in the file, so
            // the message first says that the field is missing.
            throw std::invalid_argument(QStringLiteral("The %1 record does not give the field \"%2\", whose default "
                                                       "it cannot keep: %3")
                                            .arg(r.parClass(), f, QString::fromUtf8(e.what()))
                                            .toStdString());
        }
    }
}

Value Reader::mendedName(const TABpar& r, Value name) const {
    const QString mended = recordSchema::oneLineName(name.toText());
    // A name that is already one line comes back as it is and leaves no note.
    if (mended == name.toText()) return name;
    const QString cls = r.parClass();
    const Value* step = r.find(QStringLiteral("Step"));
    const QString owner = cls == QLatin1String("GFLpar")   ? QStringLiteral("workspace")
                          : cls == QLatin1String("TREpar") ? QStringLiteral("project")
                          : cls == QLatin1String("ITEpar") && step && step->isNull() ? QStringLiteral("process")
                                                                                     : QStringLiteral("step");
    const QString line = QStringLiteral("The %1 name \"%2\".").arg(owner, mended);
    // A history repeats its step's name in every version.
    if (!mendedNames_.contains(line)) mendedNames_ << line;
    return Value(mended);
}

void Reader::noteItemAddress(const TABpar& r) const {
    // A new process row keeps the address of its first step: steps only.
    if (r.parClass() != QLatin1String("ITEpar")) return;
    const Value* step = r.find(QStringLiteral("Step"));
    const Value* ind = r.find(QStringLiteral("ind"));
    if (!ind || !step || step->isNull()) return;
    // The whole address is compared, unlike the four-part keys of resetSteps_, so two steps that
    // differ in their version alone are both accepted.
    const QString address = ind->repr();
    if (itemAddresses_.contains(address))
        throw std::invalid_argument(
            QStringLiteral("Two steps of the file hold the same address %1: no window makes two such steps")
                .arg(address)
                .toStdString());
    itemAddresses_.insert(address);
}

// Process rows leave their name for later records. A step paused with mended settings is set back
// to not run and its address noted; records read afterwards that share this address are set back
// too. A step therefore has to be read before the records of its tabs.
void Reader::settleRun(TABpar& r, bool runMended, const recordSchema::Context& context) const {
    const Value* ind = r.find(QStringLiteral("ind"));
    if (auto* item = dynamic_cast<ITEpar*>(&r)) {
        if (item->get(ITEpar::F::Step).isNull()) {
            processNames_.insert(addressKey(ind, kProcessParts), item->get(ITEpar::F::name));
            return;
        }
        // Run would go on from the sums of the settings the file held, with
        // those mended: one mean of two settings.
        if (!runMended || item->intOr(ITEpar::F::flagRun, RunState::notRun) >= RunState::notRun) return;
        // Reached just with a run code below RunState::notRun, which is what the message calls
        // paused.
        item->resetRun();
        // Four parts leave the version out, so a tab record matches its step whatever version its
        // address names.
        resetSteps_.insert(addressKey(ind, kStepParts));
        recordSchema::noteMend(context, QStringLiteral("The step \"%1\" was paused with settings mended above: it "
                                                       "was set back to not run, and Run computes it again from its "
                                                       "first pair with the mended settings.")
                                            .arg(item->get(ITEpar::F::name)));
        return;
    }
    // The records of the tabs of a step set back to not run follow it.
    if (resetSteps_.isEmpty() || !resetSteps_.contains(addressKey(ind, kStepParts))) return;
    if (Value* run = r.find(QStringLiteral("flagRun"))) *run = Value(RunState::notRun);
}

// Builds a value from its JSON kind and, for objects, from the marks, tried in the order record,
// accumulator, array, side reference; what has none is a map. `cls` and `field` name the place in
// messages and for the sideRef hook.
Value Reader::value(const rapidjson::Value& j, const QString& cls, const QString& field, int depth) const {
    checkDepth(depth);
    switch (j.GetType()) {
    case rapidjson::kNullType: return Value();
    case rapidjson::kFalseType: return false;
    case rapidjson::kTrueType: return true;
    case rapidjson::kStringType:
        if (j.GetStringLength() > recordSchema::kMaxTextBytes)
            throw tooLong(field, QStringLiteral("a text of %1 bytes"), j.GetStringLength());
        // The movedText hook sees text values, not the keys of maps.
        return movedText ? movedText(sharedText(j)) : sharedText(j);
    case rapidjson::kNumberType:
        // Keeps whole numbers apart from reals: 3 becomes an Int, while 3.0, and a number too
        // large for 64 signed bits, become a Real.
        if (j.IsInt64()) return Value(static_cast<long long>(j.GetInt64()));
        return j.GetDouble();
    case rapidjson::kArrayType: {
        // Refused before reserve, so the limit also bounds the memory requested for the list.
        if (j.Size() > recordSchema::maxImageListLength())
            throw tooLong(field, QStringLiteral("a list of %1 elements"), j.Size());
        Value::List out;
        out.reserve(j.Size());
        for (const auto& e : j.GetArray()) out.push_back(value(e, cls, field, depth + 1));
        return Value(std::move(out));
    }
    case rapidjson::kObjectType: break;
    }
    if (member(j, kParClass)) return Value(record(j, depth + 1));
    if (member(j, kVarClass)) {
        auto acc = storedAccumulator(j, cls, field, depth);
        // Only a record's field may refer to a file: elsewhere the reference stays empty.
        if (member(j, kFields)) fillAccumulator(*acc, j, {}, depth + 1);
        return Value(std::move(acc));
    }
    if (const rapidjson::Value* nd = member(j, kNdArray)) {
        try {
            return Value(readArray(*nd));
        } catch (const std::invalid_argument& e) {
            throw fieldError(cls, field, QStringLiteral("holds an array that cannot be read: %1").arg(e.what()));
        }
    }
    if (const rapidjson::Value* ref = member(j, kFileRef)) {
        if (!sideRef) throw fieldError(cls, field, QStringLiteral("refers to a side file, which such a file has none of"));
        if (!ref->IsString()) throw fieldError(cls, field, QStringLiteral("refers to the side file by no name of a value"));
        const rapidjson::Value* id = member(j, kSaveId);
        return sideRef(SideRef{text(*ref), id && id->IsString() ? text(*id) : QString()}, cls, field);
    }
    if (const std::optional<QString> twice = nameGivenTwice(j))
        throw fieldError(cls, field, QStringLiteral("holds a map that names \"%1\" twice").arg(*twice));
    ValueMap map;
    for (const auto& m : j.GetObject()) map.insert(mapKey(text(m.name)), value(m.value, cls, field, depth + 1));
    return Value(std::move(map));
}

// A long text equal to one read before returns the same QString, and implicit sharing keeps a
// single copy in memory. Texts below 65536 bytes are not worth the lookup.
QString Reader::sharedText(const rapidjson::Value& j) const {
    constexpr rapidjson::SizeType kLongText = 1 << 16;
    if (j.GetStringLength() < kLongText) return text(j);
    // Found by a hash with this run's seed: a file of many long texts costs
    // one pass over each, however they are made.
    const QByteArrayView bytes(j.GetString(), j.GetStringLength());
    const std::size_t key = qHash(bytes, QHashSeed::globalSeed());
    // Different texts may share a hash, so the bytes decide among the entries found. The entries
    // point into the parsed document, which has to stay in place while this Reader is used.
    const auto [from, to] = longTexts_.equal_range(key);
    for (auto it = from; it != to; ++it)
        if (QByteArrayView(it->second.first->GetString(), it->second.first->GetStringLength()) == bytes)
            return it->second.second;
    return longTexts_.emplace(key, std::pair{&j, text(j)})->second.second;
}

// Creates the accumulator with the stored class and step type but without its sums;
// fillAccumulator or the fileAccumulator hook supplies those.
std::unique_ptr<Accumulator> Reader::storedAccumulator(const rapidjson::Value& j, const QString& cls,
                                                       const QString& field, int depth) const {
    if (const std::optional<QString> twice = nameGivenTwice(j))
        throw fieldError(cls, field, QStringLiteral("holds sums that name \"%1\" twice").arg(*twice));
    const rapidjson::Value* vc = member(j, kVarClass);
    if (!vc || !vc->IsString()) throw fieldError(cls, field, QStringLiteral("holds sums whose class is no name"));
    const rapidjson::Value* st = member(j, kStepType);
    const Value stepType = st ? value(*st, cls, field, depth + 1) : Value();
    try {
        return createAccumulator(text(*vc), stepType);
    } catch (const std::invalid_argument& e) {
        throw fieldError(cls, field, QString::fromStdString(e.what()));
    }
}

Value Reader::fileAccumulatorValue(const rapidjson::Value& j, const TABpar& owner, const QString& field,
                                   int depth) const {
    auto acc = storedAccumulator(j, owner.parClass(), field, depth);
    const rapidjson::Value* ref = member(j, kFileRef);
    if (!ref || !ref->IsString())
        throw fieldError(owner.parClass(), field, QStringLiteral("refers to its sums without naming their file"));
    // Without a hook the field gets an accumulator that holds no sums yet. With one, the hook
    // takes ownership, and whatever it returns becomes the value of the field.
    if (!fileAccumulator) return Value(std::move(acc));
    return fileAccumulator(std::move(acc), movedText ? movedText(text(*ref)) : text(*ref), owner, field);
}

// Fills an existing accumulator. Class and step type are compared before the first field is set,
// so a mismatch leaves it untouched; a field that fails later leaves those before it already
// replaced, and the object should then be discarded.
void Reader::fillAccumulator(Accumulator& acc, const rapidjson::Value& j, const QStringList& skip, int depth) const {
    checkDepth(depth);
    if (!j.IsObject()) throw std::invalid_argument("An accumulator is not stored as an object");
    const QString cls = text(required(j, kVarClass, &rapidjson::Value::IsString, "accumulator class"));
    if (cls != acc.className())
        throw std::invalid_argument(
            QStringLiteral("The file holds a %1 where a %2 is expected").arg(cls, acc.className()).toStdString());
    if (acc.fieldNames().contains(QLatin1String(kStepType))) {
        const rapidjson::Value* st = member(j, kStepType);
        // A file without a step type compares as null, so it is refused unless the accumulator has
        // none either.
        const Value stored = st ? value(*st, cls, QLatin1String(kStepType), depth + 1) : Value();
        if (stored != acc.field(QLatin1String(kStepType)))
            throw std::invalid_argument("The file holds an accumulator of another step type");
    }
    const rapidjson::Value& fields = required(j, kFields, &rapidjson::Value::IsObject, "accumulator fields");
    if (const std::optional<QString> twice = nameGivenTwice(fields))
        throw std::invalid_argument(
            QStringLiteral("The %1 accumulator names the field \"%2\" twice").arg(cls, *twice).toStdString());
    for (const auto& m : fields.GetObject()) {
        const QString name = text(m.name);
        // Skipped fields are not even converted, which spares decoding large arrays the caller
        // does not want.
        if (skip.contains(name)) continue;
        acc.setField(name, value(m.value, cls, name, depth + 1));
    }
}

// Counts records of the class at any depth, those inside other records included. The pending list
// replaces recursion, so deep nesting takes heap instead of stack; the order of the visits does
// not affect the count.
std::size_t countRecords(const rapidjson::Value& root, const char* parClass) {
    std::size_t n = 0;
    std::vector<const rapidjson::Value*> pending{&root};
    while (!pending.empty()) {
        const rapidjson::Value& j = *pending.back();
        pending.pop_back();
        if (j.IsArray()) {
            for (const auto& e : j.GetArray()) pending.push_back(&e);
        } else if (j.IsObject()) {
            const rapidjson::Value* cls = member(j, kParClass);
            if (cls && cls->IsString() && std::strcmp(cls->GetString(), parClass) == 0) ++n;
            for (const auto& m : j.GetObject()) pending.push_back(&m.value);
        }
    }
    return n;
}

} // namespace recordJson
