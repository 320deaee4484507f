#pragma once
// Typed handles of record fields. Each record class names its fields once,
// as constants of its nested struct F (INPpar::F::path), and its constructor
// adds them through those constants; code elsewhere reads and writes fields
// through the same constants, so a misspelt or missing field does not
// compile. A handle is only the key and the kind of value the field holds:
// the record still stores its fields by name, so copying, comparison and
// record files are untouched.
//
// Kinds: bool, int, double (a whole or real number), QString, Value::List,
// ValueMap, TABpar (a nested record) and Value (a field that holds more than
// one kind, such as a type code or null).

#include "core/Value.h"

#include <QLatin1String>
#include <QString>

#include <concepts>
#include <memory>
#include <type_traits>

class TABpar;

// The kind a field is declared with: what a record file may give it,
// whatever the literal its default is written with.
enum class FieldKind { Bool, Int, Double, Text, List, Map, Record, Any };

template <class T> class RecordField {
public:
    static constexpr FieldKind kind = std::is_same_v<T, bool>           ? FieldKind::Bool
                                      : std::is_same_v<T, int>          ? FieldKind::Int
                                      : std::is_same_v<T, double>       ? FieldKind::Double
                                      : std::is_same_v<T, QString>      ? FieldKind::Text
                                      : std::is_same_v<T, Value::List>  ? FieldKind::List
                                      : std::is_same_v<T, ValueMap>     ? FieldKind::Map
                                      : std::is_same_v<T, TABpar>       ? FieldKind::Record
                                                                        : FieldKind::Any;

    consteval explicit RecordField(const char* key) : key_(key) {}

    QString key() const { return QString(key_); }
    // Handles go wherever a field name does (lists of names, find, has).
    operator QString() const { return key(); }

    // Whether a stored value is of this field's kind. A double field also
    // holds whole numbers (their stored form is kept as it is).
    static bool holds(const Value& v) {
        if constexpr (std::is_same_v<T, bool>) return v.isBool();
        else if constexpr (std::is_same_v<T, int>) return v.isInt();
        else if constexpr (std::is_same_v<T, double>) return v.isInt() || v.isReal();
        else if constexpr (std::is_same_v<T, QString>) return v.isText();
        else if constexpr (std::is_same_v<T, Value::List>) return v.isList();
        else if constexpr (std::is_same_v<T, ValueMap>) return v.isMap();
        else if constexpr (std::is_same_v<T, TABpar>) return v.isRecord();
        else {
            static_assert(std::is_same_v<T, Value>, "unsupported field kind");
            return true;
        }
    }

private:
    QLatin1String key_;
};

namespace fieldDetail {
template <class T> struct IsUniqueRecord : std::false_type {};
template <class R> struct IsUniqueRecord<std::unique_ptr<R>> : std::is_base_of<TABpar, R> {};
} // namespace fieldDetail

// What a field of kind T accepts on writes. A Value passes as it is: it is
// already a stored value (copied from another record or built as a list).
template <class T, class A>
concept FieldAccepts =
    std::same_as<std::decay_t<A>, Value> ||
    (std::same_as<T, bool> && std::same_as<std::decay_t<A>, bool>) ||
    (std::same_as<T, int> && std::integral<std::decay_t<A>> && !std::same_as<std::decay_t<A>, bool>) ||
    (std::same_as<T, double> && std::is_arithmetic_v<std::decay_t<A>> && !std::same_as<std::decay_t<A>, bool>) ||
    (std::same_as<T, QString> && std::convertible_to<A, QString>) ||
    (std::same_as<T, Value::List> &&
     (std::same_as<std::decay_t<A>, Value::List> || std::same_as<std::decay_t<A>, QStringList>)) ||
    (std::same_as<T, ValueMap> && std::same_as<std::decay_t<A>, ValueMap>) ||
    (std::same_as<T, TABpar> && (std::is_base_of_v<TABpar, std::decay_t<A>> ||
                                 fieldDetail::IsUniqueRecord<std::decay_t<A>>::value)) ||
    (std::same_as<T, Value> && std::constructible_from<Value, A>);
