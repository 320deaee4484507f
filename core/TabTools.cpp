/*
 * Implements a record as an ordered list of named values plus an index from name to position.
 * setup() fills in the base fields, then stores in the record itself the name lists that steer
 * later work: what to copy, what to compare and what to leave out. Copying walks the "fields" list
 * minus the uncopied names, comparing walks it minus the unchecked ones, and the copy methods use
 * the comparison to leave an equal nested record in place. A mutex-guarded registry builds records
 * from a class name, and two helpers at the end turn a time into text.
 */
#include "core/TabTools.h"

#include "core/PrintQZ.h"
#include "core/procTools.h"

#include <QDateTime>
#include <QMap>
#include <QRandomGenerator>

#include <cmath>
#include <mutex>
#include <stdexcept>

bool TABpar::FlagSettingPar = false;

namespace {
// A 32-bit random number as hex, padded with zeros to eight digits: 255 gives "000000ff".
QString randomHex8() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

const QStringList kBaseFieldNames{QStringLiteral("name"),      QStringLiteral("surname"),
                                  QStringLiteral("ind"),       QStringLiteral("tip"),
                                  QStringLiteral("parentTab"), QStringLiteral("FlagNone"),
                                  QStringLiteral("flagRun"),   QStringLiteral("link")};

// Factories by class name; the mutex guards every access to the map. The base class is entered
// from the start, so create("TABpar") works without a registration.
struct Registry {
    std::mutex mutex;
    QMap<QString, TABpar::Factory> factories{{QStringLiteral("TABpar"), [] { return std::make_unique<TABpar>(); }}};
};
// Built on the first call, so a registration that runs during static initialisation of another
// source file still finds a constructed map.
Registry& registry() {
    static Registry r;
    return r;
}

// The first `limit` characters of the value's text, without writing out
// the rest of a long list (a pair list holds tens of thousands of names).
QString textUpTo(const Value& v, qsizetype limit) {
    if (!v.isList()) return v.str().left(limit);
    QString out = QStringLiteral("[");
    bool first = true;
    for (const Value& e : v.list()) {
        // Checked before each element, so the work is bounded by the limit and not by the length
        // of the list. A nested list gets only the room that is left.
        if (out.size() >= limit) break;
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += e.isText() ? e.repr() : textUpTo(e, limit - out.size());
    }
    // The closing bracket appears only when there is room, so a list that was cut has none: [1, 2]
    // with limit 4 gives "[1, ".
    if (out.size() < limit) out += QLatin1Char(']');
    // A separator or a quoted text can overshoot the limit, hence the final cut.
    return out.left(limit);
}

QString cut100(const Value& v) { return textUpTo(v, 100); }
} // namespace

// Drawn once per program run: every later call returns the same text.
QString TABpar::defaultName() {
    static const QString name = randomHex8();
    return name;
}

QString TABpar::defaultSurname() {
    static const QString surname = [] {
        // Draws again until it differs from the default name, so the two defaults are never equal
        // within a run.
        QString s;
        do s = randomHex8();
        while (s == defaultName());
        return s;
    }();
    return surname;
}

TABpar::TABpar(const QString& name, const QString& surname) { setup(name, surname); }

TABpar::~TABpar() = default;

// duplicate() passes the Process and Step values of the record, or two empty values; the base
// class needs neither.
std::unique_ptr<TABpar> TABpar::newInstance(const Value&, const Value&) const { return std::make_unique<TABpar>(); }

// ---------------------------------------------------------------- attributes

const Value* TABpar::find(const QString& name) const {
    auto it = index_.constFind(name);
    return it == index_.constEnd() ? nullptr : &attrs_[*it].second;
}

int TABpar::intOr(const QString& name, int fallback) const {
    // A missing field and one that holds no number both give the fallback; the other ...Or getters
    // follow the same rule.
    const Value* v = find(name);
    return v && v->isNumber() ? v->toInt() : fallback;
}

int TABpar::finiteIntOr(const QString& name, int fallback) const {
    const Value* v = find(name);
    // NaN and infinity are turned away before the cast, because converting them to int is
    // undefined. The cast drops the fraction: 2.9 gives 2.
    return v && v->isNumber() && std::isfinite(v->toDouble()) ? int(v->toDouble()) : fallback;
}

double TABpar::realOr(const QString& name, double fallback) const {
    const Value* v = find(name);
    return v && v->isNumber() ? v->toDouble() : fallback;
}

bool TABpar::flagOr(const QString& name, bool fallback) const {
    const Value* v = find(name);
    return v && v->isNumber() ? v->toBool() : fallback;
}

QString TABpar::textOr(const QString& name) const {
    const Value* v = find(name);
    // A missing field, a non-text value and an empty text all look empty to the caller.
    return v && v->isText() ? v->toText() : QString();
}

Value* TABpar::find(const QString& name) {
    auto it = index_.constFind(name);
    return it == index_.constEnd() ? nullptr : &attrs_[*it].second;
}

const Value& TABpar::operator[](const QString& name) const {
    // Unlike a std::map, indexing never creates a field: an unknown name throws, and setAttr() is
    // the way to add one.
    if (const Value* v = find(name)) return *v;
    throw std::out_of_range(QStringLiteral("%1 has no field <%2>").arg(parClass(), name).toStdString());
}

Value& TABpar::operator[](const QString& name) {
    if (Value* v = find(name)) return *v;
    throw std::out_of_range(QStringLiteral("%1 has no field <%2>").arg(parClass(), name).toStdString());
}

void TABpar::setAttr(const QString& name, Value value) {
    // An existing field keeps its position, so the order of attrNames() is the order in which
    // fields were first added.
    if (Value* v = find(name)) {
        *v = std::move(value);
        return;
    }
    // The position is the size before the append, so the index entry must be made before
    // emplace_back.
    index_.insert(name, attrs_.size());
    attrs_.emplace_back(name, std::move(value));
}

QStringList TABpar::attrNames() const {
    QStringList out;
    out.reserve(static_cast<qsizetype>(attrs_.size()));
    for (const auto& a : attrs_) out << a.first;
    return out;
}

namespace {
QStringList textListField(const TABpar& r, const QString& name) {
    const Value* v = r.find(name);
    // A missing field or a value that is no list counts as an empty list, and elements that are
    // not text are passed over.
    if (!v || !v->isList()) return {};
    QStringList out;
    for (const auto& e : v->list())
        if (e.isText()) out << e.toText();
    return out;
}
} // namespace

QStringList TABpar::fieldNames() const { return textListField(*this, QStringLiteral("fields")); }
QStringList TABpar::uncopiedFields() const { return textListField(*this, QStringLiteral("uncopied_fields")); }
QStringList TABpar::uncheckedFields() const { return textListField(*this, QStringLiteral("unchecked_fields")); }

QString TABpar::nameText() const {
    const Value* v = find(QStringLiteral("name"));
    return v ? v->str() : QString();
}

// ---------------------------------------------------------------- set-up

thread_local DeclaredKinds* DeclaredKinds::recording = nullptr;

void TABpar::setup(const QString& name, const QString& surname) {
    // The names present on entry, taken before anything is added; the lists built below depend on
    // this snapshot.
    const QStringList own = attrNames();
    const bool ownFields = own.contains(QStringLiteral("fields"));
    addField(F::uiFields, Value(own));

    addField(F::name, name);
    addField(F::surname, surname);
    addField(F::ind, Value::listOf({0, 0, 0, 0, 0}));
    addField(F::tip, "...");
    addField(F::parentTab, Value());
    addField(F::FlagNone, false);
    addField(F::flagRun, Value(RunState::notRun));
    addField(F::link, Value(Value::List{}));

    // Collects the names added since entry, the list of own names among them. parFields itself and
    // the fields after it are not included, since they are added later.
    QStringList par;
    for (const QString& n : attrNames())
        if (!own.contains(n)) par << n;
    addField(F::parFields, Value(par));
    // A copy keeps the tip of its target, and a comparison that is not strict ignores name,
    // surname, parentTab and tip.
    addField(F::uncopied_fields, Value(QStringList{QStringLiteral("tip")}));
    addField(F::unchecked_fields, Value(QStringList{QStringLiteral("name"), QStringLiteral("surname"),
                                                    QStringLiteral("parentTab"), QStringLiteral("tip")}));
    addField(F::OptionDone, 1);
    addField(F::warningMessage, "");

    // Taken last so that it covers the bookkeeping fields too. setAttr() does not extend this
    // list, so a field added afterwards takes no part in default copies or comparisons until its
    // name is put there.
    QStringList all = attrNames();
    if (!ownFields) all.removeAll(QStringLiteral("fields"));
    addField(F::fields, Value(all));
}

void TABpar::appendUnchecked(const QStringList& names) {
    // Needs setup() to have run: without the list field, the indexing throws.
    Value& l = (*this)[QStringLiteral("unchecked_fields")];
    for (const QString& n : names) l.append(n);
}

void TABpar::appendUncopied(const QStringList& names) {
    Value& l = (*this)[QStringLiteral("uncopied_fields")];
    for (const QString& n : names) l.append(n);
}

// ---------------------------------------------------------------- copies

std::unique_ptr<TABpar> TABpar::duplicate() const {
    const Value* P = find(QStringLiteral("Process"));
    const Value* S = find(QStringLiteral("Step"));
    // Both fields must exist for either to be passed on; a record with only one of them is built
    // from two empty values.
    std::unique_ptr<TABpar> out = (P && S) ? newInstance(*P, *S) : newInstance(Value(), Value());
    const QStringList skip = uncopiedFields();
    for (const QString& f : fieldNames()) {
        if (skip.contains(f)) continue;
        // setAttr() also adds fields that the fresh instance lacks, while uncopied fields keep the
        // values newInstance() gave them.
        if (const Value* v = find(f)) out->setAttr(f, v->duplicated());
    }
    // Called once, after the last field is in place, so it sees the complete record.
    out->fieldsUpdated();
    return out;
}

void TABpar::copyfrom(const TABpar* newist, const std::optional<QStringList>& exceptions) {
    // Without a source, the record is only flagged: its other fields keep their values and
    // fieldsUpdated() is not called.
    if (!newist) {
        setAttr(QStringLiteral("FlagNone"), true);
        return;
    }
    copyfromfields(newist, fieldNames(), exceptions);
}

void TABpar::copyfromfields(const TABpar* newist, const QStringList& fields,
                            const std::optional<QStringList>& exceptions) {
    if (!newist) return;
    // No exceptions given means the record's own uncopied list; an empty list given explicitly
    // means that nothing is skipped, not even the tip.
    const QStringList skip = exceptions ? *exceptions : uncopiedFields();
    for (const QString& f : fields) {
        if (skip.contains(f)) continue;
        Value* b = find(f);
        const Value* a = newist->find(f);
        // The field must exist on both sides: this method never adds one, unlike copyfromdiz().
        // The message names the record that lacks it, this one if both do.
        if (!b || !a) {
            pri.Error.red(QStringLiteral("copyfromdiz: field <%1> is missing in %2 par structure!")
                              .arg(f, b ? newist->nameText() : nameText()));
            continue;
        }
        if (a->isRecord()) {
            // The comparison is not strict, so a nested record that differs only in unchecked
            // fields, such as its name or tip, is left as it was.
            if (!b->isRecord() || a->record().isDifferentFrom(b->record(), {}, {}, false, false))
                *b = Value(a->record().duplicate());
        } else if (!b->sameData(*a)) {
            // A record shown again holds the same long lists (a run's
            // images): they are left, not copied anew.
            *b = a->duplicated();
        }
    }
    fieldsUpdated();
}

void TABpar::copyfromdiz(const ValueMap& diz) {
    for (const auto& [key, value] : diz) {
        // An integer key becomes its decimal text, so key 3 sets the field "3".
        const QString f = key.isText() ? key.text() : QString::number(key.toInt());
        if (value.isRecord()) {
            const Value* b = find(f);
            // An equal nested record stays in place, by the same non-strict comparison as in
            // copyfromfields(). Otherwise the value is set, and the field is added if it is new.
            if (b && b->isRecord() && !value.record().isDifferentFrom(b->record(), {}, {}, false, false)) continue;
            setAttr(f, Value(value.record().duplicate()));
        } else {
            setAttr(f, value.duplicated());
        }
    }
    fieldsUpdated();
}

// ---------------------------------------------------------------- comparisons

void TABpar::comparisonPlan(const QStringList& exceptions, const QStringList& fields, bool FlagStrictDiff,
                            QStringList& skip, QStringList& names) const {
    skip = exceptions;
    if (!FlagStrictDiff)
        for (const QString& n : uncheckedFields())
            if (!skip.contains(n)) skip << n;
    if (fields.isEmpty()) {
        names = fieldNames();
    } else {
        names = fields;
        // Naming a field asks for it outright, which beats both the exceptions and the unchecked
        // list: with fields {name}, the name is compared even when the comparison is not strict.
        for (const QString& n : fields) skip.removeAll(n);
    }
}

namespace {
bool vectDiffers(const Value& a, const Value& b) {
    // Only the first four entries count, and an entry present on one side alone is a difference.
    // Lists of 3 and 4 entries differ at index 3, while two lists of 5 that differ only in the
    // last are equal. A value that is no list has no entries.
    for (std::size_t i = 0; i < 4; ++i) {
        const bool ha = a.isList() && i < a.list().size();
        const bool hb = b.isList() && i < b.list().size();
        if (ha != hb) return true;
        if (ha && !arrayLikeEqual(a.list()[i], b.list()[i])) return true;
    }
    return false;
}
} // namespace

bool TABpar::isDifferentFrom(const TABpar& v, const QStringList& exceptions, const QStringList& fields,
                             bool FlagStrictDiff, bool FlagPrint) const {
    QStringList skip, names;
    comparisonPlan(exceptions, fields, FlagStrictDiff, skip, names);
    bool differs = false;
    QString diffField;
    const Value* mine = nullptr;
    const Value* theirs = nullptr;
    for (const QString& f : names) {
        if (skip.contains(f)) continue;
        const Value* a = find(f);
        const Value* b = v.find(f);
        // A field missing on either side is reported but does not count as a difference.
        if (!a || !b) {
            pri.Error.red(QStringLiteral("isDifferentFrom: field <%1> is missing in %2 par structure!")
                              .arg(f, a ? v.nameText() : nameText()));
            continue;
        }
        // A nested record inherits the skipped names, so the outer exceptions and unchecked fields
        // hold at each depth. The loop ends at the first difference, so only that field is
        // printed.
        if (f == QLatin1String("Vect")) differs = vectDiffers(*a, *b);
        else if (a->isRecord())
            differs = !b->isRecord() || a->record().isDifferentFrom(b->record(), skip, {}, FlagStrictDiff, FlagPrint);
        else differs = *a != *b;
        if (differs) {
            diffField = f;
            mine = a;
            theirs = b;
            break;
        }
    }
    // The printed arrow runs from the value in v to the value in this record; printDifferences()
    // prints them the other way round.
    if (FlagPrint) {
        if (differs)
            pri.TABparDiff.red(
                QStringLiteral("%1 is different in %2:\t %3   -->   %4").arg(nameText(), diffField, theirs->str(), mine->str()));
        else pri.TABparDiff.green(QStringLiteral("%1 is unchanged").arg(nameText()));
    }
    return differs;
}

bool TABpar::isEqualTo(const TABpar& v, const QStringList& exceptions, const QStringList& fields, bool FlagStrictDiff,
                       bool FlagPrint) const {
    return !isDifferentFrom(v, exceptions, fields, FlagStrictDiff, FlagPrint);
}

QStringList TABpar::printDifferences(const TABpar& v, const QStringList& exceptions, const QStringList& fields,
                                     bool FlagStrictDiff) const {
    QStringList skip, names;
    comparisonPlan(exceptions, fields, FlagStrictDiff, skip, names);
    QStringList differing;
    QString text = QStringLiteral("%1 differences in:").arg(nameText());
    for (const QString& f : names) {
        if (skip.contains(f)) continue;
        const Value* a = find(f);
        const Value* b = v.find(f);
        if (!a || !b) {
            pri.Error.red(QStringLiteral("printDifferences: field <%1> is missing in %2 par structure!")
                              .arg(f, a ? v.nameText() : nameText()));
            continue;
        }
        bool differs;
        if (f == QLatin1String("Vect")) differs = vectDiffers(*a, *b);
        else if (a->isRecord() && b->isRecord()) {
            // Passing the field names explicitly cancels the unchecked list, so a nested record
            // that differs only in its name is listed here, though isDifferentFrom() would ignore
            // it. Its own differences are printed before the text of the outer record.
            const TABpar& ra = a->record();
            differs = ra.isDifferentFrom(b->record(), {}, ra.fieldNames(), FlagStrictDiff, false);
            if (differs) ra.printDifferences(b->record(), {}, ra.fieldNames(), FlagStrictDiff);
        } else differs = *a != *b;
        if (differs) {
            differing << f;
            text += QStringLiteral("\n*\t%1:\t %2   -->   %3").arg(f, cut100(*a), cut100(*b));
        }
    }
    if (differing.isEmpty()) text = QStringLiteral("%1 no differences!").arg(nameText());
    pri.Info.magenta(text);
    return differing;
}

bool TABpar::hasIndexOf(const TABpar& d) const {
    const Value* a = find(QStringLiteral("ind"));
    const Value* b = d.find(QStringLiteral("ind"));
    // A record without an index matches nothing, not even another record without one.
    return a && b && *a == *b;
}

// ---------------------------------------------------------------- registry

void TABpar::registerClass(const QString& parClass, Factory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its factory.
    r.factories.insert(parClass, std::move(factory));
}

std::unique_ptr<TABpar> TABpar::create(const QString& parClass) {
    auto& r = registry();
    Factory f;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.factories.constFind(parClass);
        if (it == r.factories.constEnd()) return nullptr;
        // The factory is copied under the lock and called after its release, because one that
        // itself used the registry would otherwise lock the same mutex twice. An unknown class
        // gives a null pointer.
        f = *it;
    }
    return f();
}

bool TABpar::isRegistered(const QString& parClass) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.contains(parClass);
}

// ---------------------------------------------------------------- dates

QString timeString(const QDateTime& t) {
    // Fixed English names keep the text independent of the system language.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = t.date();
    const QTime tm = t.time();
    // Hours 0 and 12 are both shown as 12: 00:07:09 gives "12:07:09 AM" and 13:05:00 gives
    // "01:05:00 PM".
    int h12 = tm.hour() % 12;
    if (h12 == 0) h12 = 12;
    // Needs a valid date, since the month number less one is the index into the table.
    return QStringLiteral("%1 %2, %3, %4:%5:%6 %7")
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(h12, 2, 10, QLatin1Char('0'))
        .arg(tm.minute(), 2, 10, QLatin1Char('0'))
        .arg(tm.second(), 2, 10, QLatin1Char('0'))
        .arg(tm.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

QString currentTimeString() { return timeString(QDateTime::currentDateTime()); }
