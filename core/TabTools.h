#pragma once
// Parameter record base: an ordered table of named fields plus the field
// lists that drive copying, comparison and saving of every record alike.

#include "core/Field.h"
#include "core/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Named constructor arguments of the records that carry process and step
// type codes: INPpar({.Process = ProcessTypes::piv, .Step = StepTypes::piv}).
struct ProcStep {
    Value Process;
    Value Step;
};

// The kinds fields are declared with, seen while records are built within
// its lifetime on this thread (a record's fields are stored by name; the
// record-file schema reads the declared kinds once per class).
class DeclaredKinds {
public:
    DeclaredKinds() : outer_(recording) { recording = this; }
    ~DeclaredKinds() { recording = outer_; }
    DeclaredKinds(const DeclaredKinds&) = delete;
    DeclaredKinds& operator=(const DeclaredKinds&) = delete;

    // The kind `record` declared `field` with, or Any when it added the
    // field untyped.
    FieldKind of(const TABpar* record, const QString& field) const {
        return seen_.value({record, field}, FieldKind::Any);
    }
    void note(const TABpar* record, const QString& field, FieldKind kind) { seen_.insert({record, field}, kind); }

    static thread_local DeclaredKinds* recording;

private:
    DeclaredKinds* outer_;
    QHash<std::pair<const TABpar*, QString>, FieldKind> seen_;
};

class TABpar {
public:
    explicit TABpar(const QString& name = defaultName(), const QString& surname = defaultSurname());
    TABpar(const TABpar&) = default;
    TABpar& operator=(const TABpar&) = default;
    virtual ~TABpar();

    // Handles of the base fields; each record class extends them with its own.
    struct F {
        static constexpr RecordField<Value::List> uiFields{"uiFields"};
        static constexpr RecordField<QString> name{"name"};
        static constexpr RecordField<QString> surname{"surname"};
        static constexpr RecordField<Value::List> ind{"ind"};
        static constexpr RecordField<QString> tip{"tip"};
        static constexpr RecordField<Value> parentTab{"parentTab"}; // text or null
        static constexpr RecordField<bool> FlagNone{"FlagNone"};
        static constexpr RecordField<int> flagRun{"flagRun"};
        static constexpr RecordField<Value::List> link{"link"};
        static constexpr RecordField<Value::List> parFields{"parFields"};
        static constexpr RecordField<Value::List> uncopied_fields{"uncopied_fields"};
        static constexpr RecordField<Value::List> unchecked_fields{"unchecked_fields"};
        static constexpr RecordField<int> OptionDone{"OptionDone"};
        static constexpr RecordField<QString> warningMessage{"warningMessage"};
        static constexpr RecordField<Value::List> fields{"fields"};
    };

    virtual QString parClass() const { return QStringLiteral("TABpar"); }
    // Exact copy of every attribute (fields and the rest).
    virtual std::unique_ptr<TABpar> clone() const { return std::make_unique<TABpar>(*this); }
    // A fresh record of the same class with default fields.
    virtual std::unique_ptr<TABpar> newInstance(const Value& Process, const Value& Step) const;

    // Random 8-hex-digit defaults, drawn once per process.
    static QString defaultName();
    static QString defaultSurname();

    // --- attribute table
    bool has(const QString& name) const { return index_.contains(name); }
    const Value& operator[](const QString& name) const; // throws std::out_of_range when missing
    Value& operator[](const QString& name);
    const Value* find(const QString& name) const;
    Value* find(const QString& name);
    // A numeric attribute as an int, or `fallback` when missing or not a number.
    int intOr(const QString& name, int fallback) const;
    // A numeric attribute read as a real and cut to an int, or `fallback`
    // when missing, not a number, NaN or infinite (a hand-edited file may
    // hold those where a whole number belongs).
    int finiteIntOr(const QString& name, int fallback) const;
    // A numeric attribute as a double, or `fallback` when missing or not a number.
    double realOr(const QString& name, double fallback) const;
    // A numeric attribute as a switch (any number but zero is on, NaN
    // included), or `fallback` when missing or not a number.
    bool flagOr(const QString& name, bool fallback) const;
    // A text attribute, or an empty text when missing or not a text.
    QString textOr(const QString& name) const;
    // Sets an attribute, creating it when missing; a created attribute is
    // not a field unless it is named in `fields`.
    void setAttr(const QString& name, Value value);
    QStringList attrNames() const;

    QStringList fieldNames() const;       // `fields`
    QStringList uncopiedFields() const;   // `uncopied_fields`
    QStringList uncheckedFields() const;  // `unchecked_fields`
    QString nameText() const;             // `name` as printable text

    // Typed access through a field handle: bool, int, double and QString
    // fields read as those types (with the conversions of Value), the other
    // kinds as the stored Value (a nested record as the record). Writes
    // take a value of the field's kind, or a Value as it is; a missing field
    // is created as setAttr does.
    template <class T> decltype(auto) get(const RecordField<T>& f) const;
    template <class T, class A>
        requires FieldAccepts<T, A>
    void set(const RecordField<T>& f, A&& value) {
        setAttr(f.key(), fieldValue<T>(std::forward<A>(value)));
    }

    // Nested record of a field.
    TABpar& rec(const QString& name) { return (*this)[name].record(); }
    const TABpar& rec(const QString& name) const { return (*this)[name].record(); }

    // --- generic operations
    std::unique_ptr<TABpar> duplicate() const;
    void copyfrom(const TABpar* newist, const std::optional<QStringList>& exceptions = std::nullopt);
    void copyfromfields(const TABpar* newist, const QStringList& fields,
                        const std::optional<QStringList>& exceptions = std::nullopt);
    void copyfromdiz(const ValueMap& diz);
    bool isDifferentFrom(const TABpar& v, const QStringList& exceptions = {}, const QStringList& fields = {},
                         bool FlagStrictDiff = false, bool FlagPrint = true) const;
    bool isEqualTo(const TABpar& v, const QStringList& exceptions = {}, const QStringList& fields = {},
                   bool FlagStrictDiff = false, bool FlagPrint = false) const;
    QStringList printDifferences(const TABpar& v, const QStringList& exceptions = {}, const QStringList& fields = {},
                                 bool FlagStrictDiff = false) const;
    bool hasIndexOf(const TABpar& d) const;

    // Runs after duplicate, the copy operations and the record-file reader
    // have set fields, so that a record can keep state that depends on
    // several fields consistent (an item keeps its run record's address).
    virtual void fieldsUpdated() {}

    // One process-wide edit guard, raised while the program sets widget
    // values (GUI thread only). Use FlagSettingParGuard to raise it.
    static bool FlagSettingPar;
    // Set once a tab has adjusted and shown this record; not a field.
    bool FlagInit = false;

    // --- registry of record classes (record files build records by name)
    using Factory = std::function<std::unique_ptr<TABpar>()>;
    static void registerClass(const QString& parClass, Factory factory);
    static std::unique_ptr<TABpar> create(const QString& parClass); // null when unknown
    static bool isRegistered(const QString& parClass);

protected:
    struct DeferSetup {};
    // Derived classes add their own fields with addField, then call setup.
    explicit TABpar(DeferSetup) {}
    void addField(const QString& name, Value value) { setAttr(name, std::move(value)); }
    template <class T, class A>
        requires FieldAccepts<T, A>
    void addField(const RecordField<T>& f, A&& value) {
        setAttr(f.key(), fieldValue<T>(std::forward<A>(value)));
        if (DeclaredKinds* seen = DeclaredKinds::recording) seen->note(this, f.key(), RecordField<T>::kind);
    }
    void setup(const QString& name, const QString& surname);
    void appendUnchecked(const QStringList& names);
    void appendUncopied(const QStringList& names);

private:
    template <class T, class A> static Value fieldValue(A&& value) {
        using D = std::decay_t<A>;
        if constexpr (std::is_same_v<D, Value>) return Value(std::forward<A>(value));
        else if constexpr (std::is_same_v<T, QString>) return Value(QString(std::forward<A>(value)));
        else if constexpr (fieldDetail::IsUniqueRecord<D>::value)
            return Value(std::unique_ptr<TABpar>(std::forward<A>(value)));
        else return Value(std::forward<A>(value));
    }

    // Skip set and names to compare of a comparison.
    void comparisonPlan(const QStringList& exceptions, const QStringList& fields, bool FlagStrictDiff,
                        QStringList& skip, QStringList& names) const;

    std::vector<std::pair<QString, Value>> attrs_;
    QHash<QString, std::size_t> index_;
};

// Raises TABpar::FlagSettingPar and restores its previous value. A guard
// that spans several events (a drag) lives in a std::optional member.
class FlagSettingParGuard {
public:
    FlagSettingParGuard() : previous_(TABpar::FlagSettingPar) { TABpar::FlagSettingPar = true; }
    ~FlagSettingParGuard() { TABpar::FlagSettingPar = previous_; }
    // The value the guard leaves behind instead of the one it found.
    void restoreTo(bool value) { previous_ = value; }
    FlagSettingParGuard(const FlagSettingParGuard&) = delete;
    FlagSettingParGuard& operator=(const FlagSettingParGuard&) = delete;

private:
    bool previous_;
};

template <class T> decltype(auto) TABpar::get(const RecordField<T>& f) const {
    const Value& v = (*this)[f.key()];
    if constexpr (std::is_same_v<T, bool>) return v.toBool();
    else if constexpr (std::is_same_v<T, int>) return v.toInt();
    else if constexpr (std::is_same_v<T, double>) return v.toDouble();
    else if constexpr (std::is_same_v<T, QString>) return QString(v.toText());
    else if constexpr (std::is_same_v<T, TABpar>) return static_cast<const TABpar&>(v.record());
    else return static_cast<const Value&>(v);
}

template <class T> std::unique_ptr<TABpar> makeRecordOf(const Value& Process, const Value& Step) {
    if constexpr (std::is_constructible_v<T, ProcStep>) return std::make_unique<T>(ProcStep{Process, Step});
    else return std::make_unique<T>();
}

// Declares the class name, the exact copy and the fresh instance of a record
// class. Classes with Process and Step fields take a ProcStep constructor.
#define FLUXA_RECORD(Class)                                                                                   \
public:                                                                                                      \
    static QString className() { return QStringLiteral(#Class); }                                            \
    QString parClass() const override { return className(); }                                                \
    std::unique_ptr<TABpar> clone() const override { return std::make_unique<Class>(*this); }                  \
    std::unique_ptr<TABpar> newInstance(const Value& Process, const Value& Step) const override {              \
        return makeRecordOf<Class>(Process, Step);                                                             \
    }                                                                                                        \
                                                                                                             \
private:

// Date text of created, modified and saved dates, in English whatever the
// system's language: "Sep 06, 2025, 03:07:09 PM".
QString currentTimeString();
class QDateTime;
QString timeString(const QDateTime& t);
