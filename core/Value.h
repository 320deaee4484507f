#pragma once
// Field values of parameter records: a small dynamic value type.
//
// Copying a Value copies deeply (lists, maps, nested records, accumulators);
// numeric arrays share their buffer and detach on write. Comparison is by
// value: 1, 1.0 and true are equal, NaN equals NaN (a record holding NaN must
// not look changed for ever).

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

class TABpar;
class Value;

// Running sums of a step (mean fields, minimum images). Concrete accumulators
// know how to copy themselves and expose their state as a field table (names
// in order, get and set by name) through which record files store and
// restore them.
class Accumulator {
public:
    virtual ~Accumulator();
    virtual QString className() const = 0;
    virtual std::unique_ptr<Accumulator> clone() const = 0;

    virtual QStringList fieldNames() const = 0;
    // Value of a field; throws std::out_of_range for an unknown name.
    virtual Value field(const QString& name) const = 0;
    // Sets a field; throws std::invalid_argument for an unknown name or a
    // value of the wrong kind (values may come from a hand-edited file).
    virtual void setField(const QString& name, const Value& value) = 0;
    // True while nothing has been added: such an accumulator is never
    // written over an existing file of its own.
    virtual bool isEmpty() const = 0;

    // Same class and equal fields.
    virtual bool equals(const Accumulator& other) const;
    virtual QString repr() const;

    // Set by the record-file reader when the accumulator's file could not be
    // read whole; an incomplete accumulator is never written back.
    bool FlagIncomplete = false;
};

namespace detail {
// Leaves the elements of a vector as they come from memory: large arrays
// that a reader fills whole are never zeroed first.
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = DefaultInitAllocator<U>; };
    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
} // namespace detail

// A dense n-d array in C order with a numpy-like dtype.
class NdArray {
public:
    enum class DType { Bool, UInt8, UInt16, Int16, Int32, Int64, Float32, Float64 };
    // Tag of the constructor whose elements are left unset, for a caller
    // that writes every one of them before any is read.
    struct Uninitialized {};

    NdArray() = default;
    NdArray(DType dtype, std::vector<std::int64_t> shape); // elements 0
    NdArray(DType dtype, std::vector<std::int64_t> shape, Uninitialized);
    template <class T>
    static NdArray fromVector(std::vector<std::int64_t> shape, std::span<const T> values);

    DType dtype() const { return dtype_; }
    const std::vector<std::int64_t>& shape() const { return shape_; }
    std::size_t ndim() const { return shape_.size(); }
    std::size_t size() const; // number of elements
    std::size_t itemSize() const { return itemSize(dtype_); }
    std::size_t byteSize() const { return size() * itemSize(); }

    const std::byte* bytes() const;
    std::byte* mutableBytes(); // detaches a shared buffer first
    template <class T> const T* data() const { return reinterpret_cast<const T*>(bytes()); }
    template <class T> T* mutableData() { return reinterpret_cast<T*>(mutableBytes()); }

    double at(std::size_t flatIndex) const; // element as a real number
    void set(std::size_t flatIndex, double value);

    static std::size_t itemSize(DType dtype);
    static QString dtypeName(DType dtype); // numpy names: "uint8", "float64", ...
    static std::optional<DType> dtypeFromName(const QString& name);
    template <class T> static constexpr DType dtypeOf();

    bool operator==(const NdArray& other) const;

private:
    DType dtype_ = DType::Float64;
    std::vector<std::int64_t> shape_;
    using Buffer = std::vector<std::byte, detail::DefaultInitAllocator<std::byte>>;
    std::shared_ptr<Buffer> buffer_;
};

// Map keys are texts or whole numbers.
class ValueKey {
public:
    ValueKey(const QString& text) : key_(text) {}
    ValueKey(const char* text) : key_(QString::fromUtf8(text)) {}
    ValueKey(std::int64_t number) : key_(number) {}
    ValueKey(int number) : key_(std::int64_t(number)) {}
    bool isText() const { return std::holds_alternative<QString>(key_); }
    bool isInt() const { return !isText(); }
    QString text() const { return isText() ? std::get<QString>(key_) : QString(); }
    std::int64_t toInt() const { return isText() ? 0 : std::get<std::int64_t>(key_); }
    QString repr() const;
    bool operator==(const ValueKey& other) const { return key_ == other.key_; }

private:
    std::variant<QString, std::int64_t> key_;
};

// Insertion-ordered map; equality ignores the order (as a dictionary would).
class ValueMap {
public:
    using Entry = std::pair<ValueKey, Value>;

    ValueMap();
    ValueMap(std::initializer_list<Entry> entries);
    ValueMap(const ValueMap&);
    ValueMap(ValueMap&&) noexcept;
    ValueMap& operator=(const ValueMap&);
    ValueMap& operator=(ValueMap&&) noexcept;
    ~ValueMap();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    bool contains(const ValueKey& key) const;
    const Value* find(const ValueKey& key) const;
    Value* find(const ValueKey& key);
    const Value& at(const ValueKey& key) const; // throws std::out_of_range
    Value& at(const ValueKey& key);
    void insert(const ValueKey& key, Value value); // replaces in place or appends
    bool remove(const ValueKey& key);
    std::vector<ValueKey> keys() const;

    const std::vector<Entry>& entries() const;
    std::vector<Entry>& entries();
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const ValueMap& other) const;

private:
    std::unique_ptr<std::vector<Entry>> entries_;
};

class Value {
public:
    enum class Type { Null, Bool, Int, Real, Text, List, Map, Record, Accumulator, Array };
    using List = std::vector<Value>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(unsigned long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(double(d)) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(const QString& s) : v_(s) {}
    Value(QString&& s) : v_(std::move(s)) {}
    Value(const QStringList& texts);
    Value(List list);
    static Value listOf(std::initializer_list<Value> items) { return Value(List(items)); }
    Value(ValueMap map);
    Value(const TABpar& record);                 // stores a clone
    Value(std::unique_ptr<TABpar> record);       // takes ownership
    Value(std::unique_ptr<::Accumulator> acc);   // takes ownership
    Value(NdArray array) : v_(Box<NdArray>{std::make_unique<NdArray>(std::move(array))}) {}
    Value(std::optional<int> code); // null when empty

    Value(const Value& other);
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept = default;
    ~Value();

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInt() || isReal(); }
    bool isText() const { return type() == Type::Text; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }
    bool isRecord() const { return type() == Type::Record; }
    bool isAccumulator() const { return type() == Type::Accumulator; }
    bool isArray() const { return type() == Type::Array; }

    // Conversions of scalar kinds; a wrong kind throws std::bad_variant_access
    // style errors (std::runtime_error) naming the kinds.
    bool toBool() const;
    std::int64_t toInt64() const;
    int toInt() const { return static_cast<int>(toInt64()); }
    double toDouble() const;
    const QString& toText() const;
    QStringList toTextList() const; // list of texts
    std::vector<int> toIntList() const;
    std::vector<double> toDoubleList() const;
    std::optional<int> toCode() const; // null or whole number

    const List& list() const;
    List& list();
    const ValueMap& map() const;
    ValueMap& map();
    const TABpar& record() const;
    TABpar& record();
    const ::Accumulator& accumulator() const;
    ::Accumulator& accumulator();
    const NdArray& array() const;
    NdArray& array();

    // List conveniences.
    std::size_t size() const; // list or map size, 0 otherwise
    // Checked: a list read from a file may be shorter than expected
    // (throws std::out_of_range).
    const Value& operator[](std::size_t i) const;
    Value& operator[](std::size_t i);
    void append(Value v) { list().push_back(std::move(v)); }

    // The copy used by record copies: nested records go through their own
    // duplicate() (so their uncopied fields keep defaults), the rest deeply.
    Value duplicated() const;
    // The same plain data, kind for kind (no record, map, accumulator or
    // array inside, which always count as different): a copy of `other`
    // would change nothing. Texts that share their characters, as copies
    // do, compare without reading them.
    bool sameData(const Value& other) const;

    // Printable text: texts as they are at the top level, quoted inside
    // containers; numbers, lists and maps as a Python console would show them.
    QString str() const;
    QString repr() const;
    static QString realText(double d); // shortest exact decimal, "1.0", "inf", "nan"
    static QString typeName(Type t);

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    // Boxes keep the variant small (a Value is a text's size and its kind:
    // a run's lists hold millions of them) and allow the recursive kinds.
    template <class T> struct Box {
        std::unique_ptr<T> p;
    };
    // TABpar is incomplete here: its deleter lives in Value.cpp.
    struct RecordDeleter {
        void operator()(TABpar* r) const;
    };
    struct RecordBox {
        std::unique_ptr<TABpar, RecordDeleter> p;
    };
    struct AccBox {
        std::unique_ptr<::Accumulator> p;
    };
    std::variant<std::monostate, bool, std::int64_t, double, QString, Box<List>, Box<ValueMap>, RecordBox, AccBox,
                 Box<NdArray>>
        v_;

    [[noreturn]] void kindError(const char* wanted) const;
};

// Element-wise comparison of array-like values (numbers, lists of numbers,
// arrays) by shape and elements; used for the `Vect` rule of records.
bool arrayLikeEqual(const Value& a, const Value& b);

template <class T> constexpr NdArray::DType NdArray::dtypeOf() {
    if constexpr (std::is_same_v<T, bool>) return DType::Bool;
    else if constexpr (std::is_same_v<T, std::uint8_t>) return DType::UInt8;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return DType::UInt16;
    else if constexpr (std::is_same_v<T, std::int16_t>) return DType::Int16;
    else if constexpr (std::is_same_v<T, std::int32_t>) return DType::Int32;
    else if constexpr (std::is_same_v<T, std::int64_t>) return DType::Int64;
    else if constexpr (std::is_same_v<T, float>) return DType::Float32;
    else {
        static_assert(std::is_same_v<T, double>, "unsupported array element type");
        return DType::Float64;
    }
}

template <class T>
NdArray NdArray::fromVector(std::vector<std::int64_t> shape, std::span<const T> values) {
    NdArray a(dtypeOf<T>(), std::move(shape));
    if (values.size() != a.size()) throw std::invalid_argument("NdArray: value count does not match the shape");
    std::copy(values.begin(), values.end(), a.mutableData<T>());
    return a;
}
