#include "core/recordChecks.h"

#include "core/Process_limits.h"
#include "core/TabTools.h"

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace recordChecks {

namespace {

[[noreturn]] void refuse(const TABpar& r, const QString& name, const QString& what) {
    throw std::invalid_argument(
        QStringLiteral("The field \"%1\" of a %2 record %3").arg(name, r.parClass(), what).toStdString());
}

QString kindName(const Value& v) {
    return v.isNumber() ? QStringLiteral("number") : v.isText() ? QStringLiteral("text") : Value::typeName(v.type());
}

bool isWholeNumber(const Value& v, long long lo, long long hi) {
    if (v.isBool()) return true;
    if (v.isInt()) return v.toInt64() >= lo && v.toInt64() <= hi;
    return v.isReal() && v.toDouble() >= double(lo) && v.toDouble() <= double(hi);
}

constexpr long long kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();

// The kind the class keeps in the field. Empty places, and fields whose
// class keeps nothing, take any kind; a list may come back as an array.
void checkKind(const TABpar& r, const QString& name, const Value& own, const Value& loaded) {
    if (own.isNull() || loaded.isNull()) return;
    bool same = true;
    if (own.isNumber())
        same = loaded.isNumber();
    else if (own.isText())
        same = loaded.isText();
    else if (own.isList())
        same = loaded.isList() || loaded.isArray();
    else if (own.isMap())
        same = loaded.isMap();
    else if (own.isRecord())
        same = loaded.isRecord() && loaded.record().parClass() == own.record().parClass();
    if (!same)
        refuse(r, name, QStringLiteral("holds a %1 where a %2 is expected").arg(kindName(loaded), kindName(own)));
    // A field whose class keeps a whole number is read as an int wherever
    // it is used; reals within the range pass (some hold times, levels).
    if (own.isInt() && !own.isBool() && !isWholeNumber(loaded, kIntMin, kIntMax))
        refuse(r, name,
               QStringLiteral("holds %1 where a whole number from %2 to %3 is expected")
                   .arg(loaded.repr())
                   .arg(kIntMin)
                   .arg(kIntMax));
    // A list of names (the field lists, the window's state fields) stays one.
    if (own.isList() && own.size() > 0 && loaded.isList()) {
        bool names = true;
        for (const Value& e : own.list()) names = names && e.isText();
        if (names)
            for (const Value& e : loaded.list())
                if (!e.isText())
                    refuse(r, name, QStringLiteral("holds a %1 where a list of names is expected").arg(kindName(e)));
    }
}

bool isAddress(const Value& v) {
    if (!v.isList() || v.size() > kAddressParts) return false;
    for (const Value& part : v.list())
        if (part.isBool() || !isWholeNumber(part, kIntMin, kIntMax)) return false;
    return true;
}

// The image set keeps, under the name "link", the parts of its file-name
// patterns: every other record keeps there the address of its master step.
bool holdsAddresses(const QString& parClass) { return parClass != QLatin1String("ImageSet"); }

void checkAddresses(const TABpar& r, const QString& name, const Value& loaded) {
    if (!holdsAddresses(r.parClass())) return;
    const QString address = QStringLiteral("an address (at most %1 whole numbers)").arg(kAddressParts);
    if (name == QLatin1String("ind")) {
        if (!loaded.isNull() && !isAddress(loaded)) refuse(r, name, QStringLiteral("is not ") + address);
    } else if (name == QLatin1String("link")) {
        if (!loaded.isNull() && !isAddress(loaded)) refuse(r, name, QStringLiteral("is neither empty nor ") + address);
    } else if (name == QLatin1String("dependencies") && loaded.isList()) {
        for (const Value& d : loaded.list())
            if (!isAddress(d)) refuse(r, name, QStringLiteral("holds something else than ") + address);
    }
}

// Pane sizes: the tab area's splitter and the window's splitters.
void checkPaneSizes(const TABpar& r, const QString& name, const Value& sizes) {
    if (!sizes.isList()) return;
    for (const Value& s : sizes.list())
        if (s.isBool() || !isWholeNumber(s, 0, kMaxPaneSize))
            refuse(r, name,
                   QStringLiteral("holds the size %1 where a size from 0 to %2 pixels is expected")
                       .arg(s.repr())
                       .arg(kMaxPaneSize));
}

void checkSizes(const TABpar& r, const QString& name, const Value& loaded) {
    if (name == QLatin1String("sizes") && r.parClass() == QLatin1String("SPLpar")) checkPaneSizes(r, name, loaded);
    if (name == QLatin1String("SplitterSizes") && loaded.isMap())
        for (const auto& [key, sizes] : loaded.map()) {
            Q_UNUSED(key);
            checkPaneSizes(r, name, sizes);
        }
}

} // namespace

std::size_t maxListLength(const QString& parClass, const QString& field, std::size_t itemRecords) {
    if (!holdsAddresses(parClass)) return kMaxListLength;
    if (field == QLatin1String("ind") || field == QLatin1String("link")) return kAddressParts;
    if (field == QLatin1String("dependencies")) return std::max(itemRecords, kMinDependencies);
    return kMaxListLength;
}

void checkField(const TABpar& r, const QString& name, const Value& loaded) {
    const Value* own = r.find(name);
    if (!own) return;
    checkKind(r, name, *own, loaded);
    checkAddresses(r, name, loaded);
    checkSizes(r, name, loaded);
}

void checkRecord(const TABpar& r) {
    QString why = recordValueOutOfRange(r);
    // The run record's copies of the processing records.
    for (const auto& [copyField, limits] : {std::pair{"PRO_dict", &processTabLimits()},
                                            std::pair{"PRO_Disp_dict", &processDispTabLimits()}})
        if (const Value* copy = r.find(QLatin1String(copyField)); why.isEmpty() && copy && copy->isMap())
            why = valueOutOfRange(*limits, copy->map());
    if (!why.isEmpty()) throw std::invalid_argument(why.toStdString());
}

} // namespace recordChecks
