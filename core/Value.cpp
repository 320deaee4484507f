/*
 * Holds a value of one of ten kinds in a single small type, along with a numeric array whose
 * copies share their bytes and a map that keeps insertion order. Scalars and texts sit in the
 * variant itself; lists, maps, records, accumulators and arrays hang from owned pointers, which
 * the typed accessors follow after checking the kind. Copying, duplicating, printing and comparing
 * descend into nested values by recursion. Three comparisons differ in strictness: sameData wants
 * the same kind and the same bits, operator== lets equal numbers of different kinds match, and
 * arrayLikeEqual also matches lists with arrays.
 */
#include "core/Value.h"

#include "core/TabTools.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

Accumulator::~Accumulator() = default;

QString Accumulator::repr() const { return QStringLiteral("<%1>").arg(className()); }

// The field names are compared as ordered lists first, so the loop asks both sides just for names
// they share. FlagIncomplete takes no part in the result.
bool Accumulator::equals(const Accumulator& other) const {
    if (className() != other.className() || fieldNames() != other.fieldNames()) return false;
    for (const QString& name : fieldNames())
        if (field(name) != other.field(name)) return false;
    return true;
}

// ---------------------------------------------------------------- NdArray

NdArray::NdArray(DType dtype, std::vector<std::int64_t> shape)
    : NdArray(dtype, std::move(shape), Uninitialized{}) {
    // The delegated constructor leaves the bytes unset, so the zeros promised for this form are
    // written here.
    std::fill(buffer_->begin(), buffer_->end(), std::byte{0});
}

NdArray::NdArray(DType dtype, std::vector<std::int64_t> shape, Uninitialized)
    : dtype_(dtype), shape_(std::move(shape)) {
    // Runs the byte count up through the dimensions: Float32 with shape {2, 3} goes 4, 8, 24. The
    // sign test has to come before the cast, which would turn -1 into a huge unsigned number.
    std::size_t bytes = itemSize(dtype);
    for (auto n : shape_) {
        if (n < 0) throw std::invalid_argument("NdArray: negative dimension");
        // A wrapped size would leave a buffer smaller than the shape says.
        if (__builtin_mul_overflow(bytes, static_cast<std::size_t>(n), &bytes))
            throw std::invalid_argument("NdArray: the shape holds more bytes than memory can address");
    }
    // byteSize() reads dtype_ and shape_, so both must be set by now. The buffer's allocator
    // default-initialises the bytes, leaving them indeterminate until the caller writes them.
    buffer_ = std::make_shared<Buffer>(byteSize());
}

// An empty shape gives 1, the single element of a zero-dimensional array; a dimension of 0 gives
// 0.
std::size_t NdArray::size() const {
    std::size_t n = 1;
    for (auto d : shape_) n *= static_cast<std::size_t>(d);
    return n;
}

// Null for a default-constructed array until mutableBytes() has made its buffer.
const std::byte* NdArray::bytes() const { return buffer_ ? buffer_->data() : nullptr; }

// Copy on write: copies of an array share one buffer until one of them asks for write access.
// Fetch the pointer again after the array has been copied, because writes through an older one
// would show in both copies.
std::byte* NdArray::mutableBytes() {
    if (!buffer_)
        buffer_ = std::make_shared<Buffer>(byteSize(), std::byte{0});
    else if (buffer_.use_count() > 1)
        buffer_ = std::make_shared<Buffer>(*buffer_);
    return buffer_->data();
}

std::size_t NdArray::itemSize(DType dtype) {
    switch (dtype) {
    case DType::Bool:
    case DType::UInt8: return 1;
    case DType::UInt16:
    case DType::Int16: return 2;
    case DType::Int32:
    case DType::Float32: return 4;
    case DType::Int64:
    case DType::Float64: return 8;
    }
    // Reached just for a number outside the enumeration. A new dtype needs a case here and in at()
    // and set(), and a row in kDTypeNames.
    return 8;
}

namespace {
struct DTypeName {
    NdArray::DType dtype;
    const char* name;
};
// Read in both directions, by dtype and by name, so neither may appear twice.
constexpr DTypeName kDTypeNames[] = {
    {NdArray::DType::Bool, "bool"},       {NdArray::DType::UInt8, "uint8"},     {NdArray::DType::UInt16, "uint16"},
    {NdArray::DType::Int16, "int16"},     {NdArray::DType::Int32, "int32"},     {NdArray::DType::Int64, "int64"},
    {NdArray::DType::Float32, "float32"}, {NdArray::DType::Float64, "float64"},
};

// Copying the bytes out avoids the alignment and aliasing rules that a cast pointer into a byte
// buffer would have to meet.
template <class T> T loadAs(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> void storeAs(std::byte* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// NaN matches NaN here, which plain == denies; 0.0 and -0.0 still match.
bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
} // namespace

QString NdArray::dtypeName(DType dtype) {
    for (const auto& e : kDTypeNames)
        if (e.dtype == dtype) return QString::fromLatin1(e.name);
    return QStringLiteral("float64");
}

std::optional<NdArray::DType> NdArray::dtypeFromName(const QString& name) {
    for (const auto& e : kDTypeNames)
        if (name == QLatin1String(e.name)) return e.dtype;
    return std::nullopt;
}

// The index is flat, in C order, and not checked against size(). An Int64 beyond 2^53 is rounded
// to the nearest double: 9007199254740993 reads as 9007199254740992.
double NdArray::at(std::size_t i) const {
    const std::byte* p = bytes() + i * itemSize();
    switch (dtype_) {
    case DType::Bool: return loadAs<std::uint8_t>(p) ? 1.0 : 0.0;
    case DType::UInt8: return loadAs<std::uint8_t>(p);
    case DType::UInt16: return loadAs<std::uint16_t>(p);
    case DType::Int16: return loadAs<std::int16_t>(p);
    case DType::Int32: return loadAs<std::int32_t>(p);
    case DType::Int64: return static_cast<double>(loadAs<std::int64_t>(p));
    case DType::Float32: return loadAs<float>(p);
    case DType::Float64: return loadAs<double>(p);
    }
    return 0.0;
}

// Goes through mutableBytes(), so the first write to a shared array copies its buffer. Integer
// kinds drop the fraction (2.9 is stored as 2), and the result must fit the dtype, since C++
// leaves other conversions undefined. Bool stores 1 for whatever is not zero, NaN included.
void NdArray::set(std::size_t i, double v) {
    std::byte* p = mutableBytes() + i * itemSize();
    switch (dtype_) {
    case DType::Bool: storeAs<std::uint8_t>(p, v != 0.0); break;
    case DType::UInt8: storeAs<std::uint8_t>(p, static_cast<std::uint8_t>(v)); break;
    case DType::UInt16: storeAs<std::uint16_t>(p, static_cast<std::uint16_t>(v)); break;
    case DType::Int16: storeAs<std::int16_t>(p, static_cast<std::int16_t>(v)); break;
    case DType::Int32: storeAs<std::int32_t>(p, static_cast<std::int32_t>(v)); break;
    case DType::Int64: storeAs<std::int64_t>(p, static_cast<std::int64_t>(v)); break;
    case DType::Float32: storeAs<float>(p, static_cast<float>(v)); break;
    case DType::Float64: storeAs<double>(p, v); break;
    }
}

// Elements are compared as doubles, so a UInt8 array {1, 2} equals a Float64 array {1.0, 2.0} of
// the same shape.
bool NdArray::operator==(const NdArray& other) const {
    if (shape_ != other.shape_) return false;
    // Sharing a buffer proves equality just when both sides read its bytes as the same dtype.
    if (buffer_ == other.buffer_ && dtype_ == other.dtype_) return true;
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i)
        if (!sameReal(at(i), other.at(i))) return false;
    return true;
}

// ---------------------------------------------------------------- ValueKey / ValueMap

QString ValueKey::repr() const {
    // The quotes keep the text key '1' apart from the number key 1 in printed maps and error
    // messages.
    return isText() ? QStringLiteral("'%1'").arg(text()) : QString::number(toInt());
}

// entries_ must never be null: the other methods dereference it without a test.
ValueMap::ValueMap() : entries_(std::make_unique<std::vector<Entry>>()) {}
ValueMap::ValueMap(std::initializer_list<Entry> entries) : ValueMap() {
    // Going through insert() keeps keys unique: a repeated key keeps its first position and takes
    // the last value.
    for (const auto& e : entries) insert(e.first, e.second);
}
ValueMap::ValueMap(const ValueMap& o) : entries_(std::make_unique<std::vector<Entry>>(*o.entries_)) {}
ValueMap::ValueMap(ValueMap&& o) noexcept : entries_(std::move(o.entries_)) {
    // Gives the source a fresh empty vector, so a moved-from map can still be used.
    o.entries_ = std::make_unique<std::vector<Entry>>();
}
ValueMap& ValueMap::operator=(const ValueMap& o) {
    if (this != &o) entries_ = std::make_unique<std::vector<Entry>>(*o.entries_);
    return *this;
}
ValueMap& ValueMap::operator=(ValueMap&& o) noexcept {
    // After the swap the source holds this map's former entries rather than none, and moving a map
    // onto itself changes nothing.
    std::swap(entries_, o.entries_);
    return *this;
}
ValueMap::~ValueMap() = default;

std::size_t ValueMap::size() const { return entries_->size(); }
const std::vector<ValueMap::Entry>& ValueMap::entries() const { return *entries_; }
// Gives write access to the keys too; callers must keep them unique, because find() stops at the
// first match and operator== relies on it.
std::vector<ValueMap::Entry>& ValueMap::entries() { return *entries_; }
std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_->begin(); }
std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_->end(); }

// A linear search, so its cost grows with the map. The pointer lasts until an insertion or
// removal, which may move the entries.
const Value* ValueMap::find(const ValueKey& key) const {
    for (const auto& e : *entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}
Value* ValueMap::find(const ValueKey& key) {
    for (auto& e : *entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}
bool ValueMap::contains(const ValueKey& key) const { return find(key) != nullptr; }

const Value& ValueMap::at(const ValueKey& key) const {
    if (const Value* v = find(key)) return *v;
    throw std::out_of_range("map has no key " + key.repr().toStdString());
}
Value& ValueMap::at(const ValueKey& key) {
    if (Value* v = find(key)) return *v;
    throw std::out_of_range("map has no key " + key.repr().toStdString());
}

// The value is taken by copy, so one that came from this same map is already detached when the
// vector grows.
void ValueMap::insert(const ValueKey& key, Value value) {
    if (Value* v = find(key)) *v = std::move(value);
    else entries_->emplace_back(key, std::move(value));
}

bool ValueMap::remove(const ValueKey& key) {
    for (auto it = entries_->begin(); it != entries_->end(); ++it)
        if (it->first == key) {
            // Later entries move up one place, which preserves the order. The loop must end here,
            // as the iterator is no longer valid.
            entries_->erase(it);
            return true;
        }
    return false;
}

// The keys are copies, so a caller can loop over them while removing entries from the map.
std::vector<ValueKey> ValueMap::keys() const {
    std::vector<ValueKey> k;
    k.reserve(entries_->size());
    for (const auto& e : *entries_) k.push_back(e.first);
    return k;
}

// With unique keys on both sides, equal sizes and a match for each entry here leave no room for an
// extra key in the other map. Thus {'a': 1, 'b': 2} equals {'b': 2, 'a': 1}.
bool ValueMap::operator==(const ValueMap& other) const {
    if (size() != other.size()) return false;
    for (const auto& e : *entries_) {
        const Value* v = other.find(e.first);
        if (!v || *v != e.second) return false;
    }
    return true;
}

// ---------------------------------------------------------------- Value

// The lists of a long run hold millions of values.
static_assert(sizeof(Value) <= 32, "a Value holds a text or a pointer and its kind");

Value::Value(const QStringList& texts) : Value(List(texts.begin(), texts.end())) {}
Value::Value(List list) : v_(Box<List>{std::make_unique<List>(std::move(list))}) {}
Value::Value(ValueMap map) : v_(Box<ValueMap>{std::make_unique<ValueMap>(std::move(map))}) {}
void Value::RecordDeleter::operator()(TABpar* r) const { delete r; }

// The clone is released from its own smart pointer and taken over by the box, whose deleter is
// RecordDeleter.
Value::Value(const TABpar& record) : v_(RecordBox{{record.clone().release(), {}}}) {}
Value::Value(std::unique_ptr<TABpar> record) {
    // A null pointer leaves the value Null, so a value built as a Record has a record behind it.
    if (record) v_ = RecordBox{{record.release(), {}}};
}
Value::Value(std::unique_ptr<::Accumulator> acc) {
    if (acc) v_ = AccBox{std::move(acc)};
}
Value::Value(std::optional<int> code) {
    if (code) v_ = std::int64_t(*code);
}

Value::~Value() = default;

// v_ starts out Null and the assignment below then does the deep copy.
Value::Value(const Value& other) { *this = other; }

// Written out by kind because the boxes hold unique pointers, which cannot be copied. type() is
// the variant's index cast to Type, so the enumeration and the variant's alternatives must stay in
// the same order.
Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    switch (other.type()) {
    case Type::List: v_ = Box<List>{std::make_unique<List>(other.list())}; break;
    case Type::Map: v_ = Box<ValueMap>{std::make_unique<ValueMap>(other.map())}; break;
    case Type::Record: v_ = RecordBox{{other.record().clone().release(), {}}}; break;
    case Type::Accumulator: v_ = AccBox{other.accumulator().clone()}; break;
    case Type::Null: v_ = std::monostate{}; break;
    case Type::Bool: v_ = std::get<bool>(other.v_); break;
    case Type::Int: v_ = std::get<std::int64_t>(other.v_); break;
    case Type::Real: v_ = std::get<double>(other.v_); break;
    case Type::Text: v_ = std::get<QString>(other.v_); break;
    // Copies the dtype, the shape and a reference to the buffer; the elements are not copied until
    // one side writes.
    case Type::Array: v_ = Box<NdArray>{std::make_unique<NdArray>(other.array())}; break;
    }
    return *this;
}

QString Value::typeName(Type t) {
    switch (t) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return QStringLiteral("bool");
    case Type::Int: return QStringLiteral("int");
    case Type::Real: return QStringLiteral("real");
    case Type::Text: return QStringLiteral("text");
    case Type::List: return QStringLiteral("list");
    case Type::Map: return QStringLiteral("map");
    case Type::Record: return QStringLiteral("record");
    case Type::Accumulator: return QStringLiteral("accumulator");
    case Type::Array: return QStringLiteral("array");
    }
    return {};
}

// Declared noreturn, which lets the conversions below end their switches with it and return
// nothing there.
void Value::kindError(const char* wanted) const {
    throw std::runtime_error(std::string("Value: expected ") + wanted + ", found " +
                             typeName(type()).toStdString());
}

// Null counts as false and NaN as true. Texts and containers throw, even empty ones, instead of
// being judged by their length.
bool Value::toBool() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Int: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0.0;
    case Type::Null: return false;
    default: kindError("bool");
    }
}

std::int64_t Value::toInt64() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return std::get<std::int64_t>(v_);
    case Type::Real: {
        // Truncated like int(); NaN, infinities and reals beyond the range
        // (a hand-edited file may hold them) have no whole number.
        const double d = std::get<double>(v_);
        // NaN fails both comparisons, so the negated test catches it as well. The bounds are -2^63
        // and 2^63, and both are themselves refused; the largest int64 is no double and would
        // round up to 2^63.
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
            throw std::runtime_error("Value: the real " + realText(d).toStdString() + " has no whole-number value");
        return static_cast<std::int64_t>(d);
    }
    default: kindError("whole number");
    }
}

double Value::toDouble() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Int: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    default: kindError("number");
    }
}

// The reference points into this value and must not outlive it or a new assignment to it.
const QString& Value::toText() const {
    if (!isText()) kindError("text");
    return std::get<QString>(v_);
}

QStringList Value::toTextList() const {
    QStringList out;
    for (const auto& v : list()) out << v.toText();
    return out;
}

// Elements convert one by one, so [True, 2.9] gives 1 and 2, and an element that is no number
// throws.
std::vector<int> Value::toIntList() const {
    std::vector<int> out;
    for (const auto& v : list()) out.push_back(v.toInt());
    return out;
}

std::vector<double> Value::toDoubleList() const {
    std::vector<double> out;
    for (const auto& v : list()) out.push_back(v.toDouble());
    return out;
}

// Mirrors the constructor from an optional int: an empty code is stored as Null and comes back
// empty.
std::optional<int> Value::toCode() const {
    if (isNull()) return std::nullopt;
    return toInt();
}

// A value that is not a list throws std::runtime_error from list() before the index is looked at.
// A negative index arrives as a huge unsigned number and fails the range test.
const Value& Value::operator[](std::size_t i) const {
    const List& l = list();
    if (i >= l.size())
        throw std::out_of_range(
            QStringLiteral("Index %1 is outside a list of %2 elements").arg(i).arg(l.size()).toStdString());
    return l[i];
}
// as_const picks the checked const version; without it this operator would call itself without
// end. Casting const away is allowed because *this is not const here.
Value& Value::operator[](std::size_t i) { return const_cast<Value&>(std::as_const(*this)[i]); }

// The box is filled for a list unless the value has been moved from. Such a value still reports
// its old kind and must be assigned anew before it is read.
const Value::List& Value::list() const {
    if (!isList()) kindError("list");
    return *std::get<Box<List>>(v_).p;
}
Value::List& Value::list() {
    if (!isList()) kindError("list");
    return *std::get<Box<List>>(v_).p;
}
const ValueMap& Value::map() const {
    if (!isMap()) kindError("map");
    return *std::get<Box<ValueMap>>(v_).p;
}
ValueMap& Value::map() {
    if (!isMap()) kindError("map");
    return *std::get<Box<ValueMap>>(v_).p;
}
const TABpar& Value::record() const {
    if (!isRecord()) kindError("record");
    return *std::get<RecordBox>(v_).p;
}
TABpar& Value::record() {
    if (!isRecord()) kindError("record");
    return *std::get<RecordBox>(v_).p;
}
const ::Accumulator& Value::accumulator() const {
    if (!isAccumulator()) kindError("accumulator");
    return *std::get<AccBox>(v_).p;
}
::Accumulator& Value::accumulator() {
    if (!isAccumulator()) kindError("accumulator");
    return *std::get<AccBox>(v_).p;
}
const NdArray& Value::array() const {
    if (!isArray()) kindError("array");
    return *std::get<Box<NdArray>>(v_).p;
}
NdArray& Value::array() {
    if (!isArray()) kindError("array");
    return *std::get<Box<NdArray>>(v_).p;
}

// Texts, arrays and scalars give 0 as well, so a 0 does not prove that the value is an empty list.
std::size_t Value::size() const {
    if (isList()) return list().size();
    if (isMap()) return map().size();
    return 0;
}

Value Value::duplicated() const {
    switch (type()) {
    case Type::Record: return Value(record().duplicate());
    // Built element by element, since a plain copy of the list would clone() the records inside it
    // instead of calling their duplicate().
    case Type::List: {
        List out;
        out.reserve(list().size());
        for (const auto& v : list()) out.push_back(v.duplicated());
        return Value(std::move(out));
    }
    case Type::Map: {
        ValueMap out;
        for (const auto& [k, v] : map()) out.insert(k, v.duplicated());
        return Value(std::move(out));
    }
    default: return *this;
    }
}

// Stricter than operator==: 1 and 1.0 differ here.
bool Value::sameData(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return std::get<bool>(v_) == std::get<bool>(other.v_);
    case Type::Int: return std::get<std::int64_t>(v_) == std::get<std::int64_t>(other.v_);
    // Comparing bits keeps 0.0 apart from -0.0 and lets a NaN match one with the same bits.
    case Type::Real:
        return std::bit_cast<std::uint64_t>(std::get<double>(v_)) ==
               std::bit_cast<std::uint64_t>(std::get<double>(other.v_));
    case Type::Text: {
        const QString& x = toText();
        const QString& y = other.toText();
        // Qt's == takes a null string and an empty one as equal, so the null state is compared
        // separately.
        if (x.size() != y.size() || x.isNull() != y.isNull()) return false;
        return x.constData() == y.constData() || x == y;
    }
    case Type::List: {
        const List& a = list();
        const List& b = other.list();
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!a[k].sameData(b[k])) return false;
        return true;
    }
    // False can therefore mean undecided: a list holding a map is not even the same as itself.
    default: return false;
    }
}

QString Value::realText(double d) {
    if (std::isnan(d)) return QStringLiteral("nan");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buf[64];
    // Without a precision to_chars writes the shortest text that reads back as the same double, at
    // most 24 characters. It adds no terminating zero, so the string ends at res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    // Marks whole numbers as reals: 3.0 comes out as "3" and becomes "3.0", while 100000.0 comes
    // out as "1e+05" and stays so.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return QString::fromStdString(s);
}

QString Value::repr() const {
    if (isText()) return QStringLiteral("'%1'").arg(toText());
    return str();
}

// Containers print their elements through repr(), which quotes texts and otherwise returns here. A
// list of the text 1 and the number 1 shows as ['1', 1].
QString Value::str() const {
    switch (type()) {
    case Type::Null: return QStringLiteral("None");
    case Type::Bool: return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int: return QString::number(std::get<std::int64_t>(v_));
    case Type::Real: return realText(std::get<double>(v_));
    case Type::Text: return std::get<QString>(v_);
    case Type::List: {
        QStringList parts;
        for (const auto& v : list()) parts << v.repr();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
        QStringList parts;
        for (const auto& [k, v] : map()) parts << k.repr() + QStringLiteral(": ") + v.repr();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Both texts go into a single arg() call, so a "%2" inside the first is not taken for a place
    // marker.
    case Type::Record: return QStringLiteral("<%1 %2>").arg(record().parClass(), record().nameText());
    case Type::Accumulator: return accumulator().repr();
    case Type::Array: {
        const NdArray& a = array();
        QStringList dims;
        for (auto d : a.shape()) dims << QString::number(d);
        return QStringLiteral("array(shape=(%1), dtype=%2)").arg(dims.join(QStringLiteral(", ")), NdArray::dtypeName(a.dtype()));
    }
    }
    return {};
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        // Whole numbers are compared as int64, because as doubles 9007199254740993 and
        // 9007199254740992 would look equal.
        if ((isInt() || isBool()) && (other.isInt() || other.isBool())) return toInt64() == other.toInt64();
        return sameReal(toDouble(), other.toDouble());
    }
    // From here on the kinds must match, so a list never equals an array; arrayLikeEqual() is for
    // that.
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Null: return true;
    case Type::Text: return toText() == other.toText();
    // Elements are compared with this same operator, so [1, 2] equals [1.0, 2.0].
    case Type::List: return list() == other.list();
    case Type::Map: return map() == other.map();
    case Type::Record: return !record().isDifferentFrom(other.record(), {}, {}, true, false);
    case Type::Accumulator: return accumulator().equals(other.accumulator());
    case Type::Array: return array() == other.array();
    default: return false;
    }
}

namespace {
// Flattens a number, a (nested) list of numbers or an array into a shape and
// its elements; false when the value is not array-like.
bool flattenArrayLike(const Value& v, std::vector<std::int64_t>& shape, std::vector<double>& elems, std::size_t depth) {
    // A lone number adds an element but no dimension, so 5 has an empty shape and differs from
    // [5], whose shape is {1}.
    if (v.isNumber()) {
        elems.push_back(v.toDouble());
        return true;
    }
    if (v.isArray()) {
        const NdArray& a = v.array();
        // The first array met at the end of the known shape adds its dimensions: one of shape {3}
        // inside a list of two gives {2, 3}.
        if (depth == shape.size()) shape.insert(shape.end(), a.shape().begin(), a.shape().end());
        for (std::size_t i = 0; i < a.size(); ++i) elems.push_back(a.at(i));
        return true;
    }
    if (v.isList()) {
        // The first list at a depth sets that dimension and its later siblings must have the same
        // length. [[1, 2], [3, 4]] gives shape {2, 2} and elements 1, 2, 3, 4, while [[1, 2], [3]]
        // fails at the second row.
        if (depth == shape.size()) shape.push_back(static_cast<std::int64_t>(v.list().size()));
        else if (depth > shape.size() || shape[depth] != static_cast<std::int64_t>(v.list().size())) return false;
        for (const auto& e : v.list())
            if (!flattenArrayLike(e, shape, elems, depth + 1)) return false;
        return true;
    }
    return false;
}
} // namespace

bool arrayLikeEqual(const Value& a, const Value& b) {
    std::vector<std::int64_t> sa, sb;
    std::vector<double> ea, eb;
    // If either side is not array-like, what was collected so far is dropped and the ordinary
    // comparison decides; two Nulls are equal this way.
    if (!flattenArrayLike(a, sa, ea, 0) || !flattenArrayLike(b, sb, eb, 0)) return a == b;
    // Shape alone does not fix the element count: [1, [2, 3]] flattens to shape {2, 2} with three
    // elements. Without the count test the loop could read past the end of eb.
    if (sa != sb || ea.size() != eb.size()) return false;
    for (std::size_t i = 0; i < ea.size(); ++i)
        if (!sameReal(ea[i], eb[i])) return false;
    return true;
}
