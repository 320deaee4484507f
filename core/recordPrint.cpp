/*
 * Computes a 64-bit print of each record in a list, so that contents can be compared without
 * keeping the values. A Printer walks a record depth first and folds names, types and values into
 * one running hash, noting the ITEpar records it passes. listPrints returns prints and items as
 * pointers into the list, which must therefore outlive them; ReadRecords keeps only the prints and
 * the item count.
 */
#include "core/recordPrint.h"

#include "core/TabTools.h"

#include <QHash>

#include <bit>
#include <cstring>

namespace {

// The print of values, built as the writer walks them.
class Printer {
public:
    explicit Printer(std::vector<const TABpar*>& items) : items_(items) {}
    std::uint64_t print() const { return h_; }

    void record(const TABpar& r) {
        const QString cls = r.parClass();
        // Nested records come through here too, so items lists an outer record before those inside
        // it.
        if (cls == QLatin1String("ITEpar")) items_.push_back(&r);
        text(cls);
        for (const QString& f : r.fieldNames()) {
            const Value* v = r.find(f);
            if (!v || f == QLatin1String("fields")) continue;
            text(f);
            value(*v);
        }
    }

    void value(const Value& v) {
        // The type goes in first, so Int 1, Bool true and Real 1.0 give different input although
        // they compare alike as numbers.
        mix(std::uint64_t(v.type()));
        switch (v.type()) {
        case Value::Type::Null: return;
        case Value::Type::Bool: mix(v.toBool()); return;
        case Value::Type::Int: mix(std::uint64_t(v.toInt64())); return;
        // Takes the bit pattern, not the number: 0.0 and -0.0 differ, while a NaN matches itself.
        case Value::Type::Real: mix(std::bit_cast<std::uint64_t>(v.toDouble())); return;
        case Value::Type::Text: text(v.toText()); return;
        case Value::Type::List:
            mix(v.list().size());
            for (const Value& e : v.list()) value(e);
            return;
        case Value::Type::Map:
            mix(v.map().size());
            for (const auto& [k, e] : v.map()) {
                if (k.isText()) text(k.text());
                else mix(std::uint64_t(k.toInt()));
                value(e);
            }
            return;
        case Value::Type::Record: record(v.record()); return;
        case Value::Type::Accumulator: {
            const Accumulator& acc = v.accumulator();
            text(acc.className());
            for (const QString& n : acc.fieldNames()) {
                text(n);
                value(acc.field(n));
            }
            return;
        }
        case Value::Type::Array: {
            const NdArray& a = v.array();
            mix(std::uint64_t(a.dtype()));
            for (const std::int64_t s : a.shape()) mix(std::uint64_t(s));
            // The running print is the seed, which chains the bytes to everything before them.
            // qHashBits may differ between Qt builds and processors, so prints should not be
            // stored.
            h_ = qHashBits(a.bytes(), a.byteSize(), h_);
            return;
        }
        }
    }

private:
    void text(const QString& t) {
        // The length marks where a text ends: "ab","c" and "a","bc" feed different input.
        mix(std::uint64_t(t.size()));
        h_ = qHashBits(t.constData(), std::size_t(t.size()) * sizeof(QChar), h_);
    }
    // splitmix64's finaliser over the running print.
    void mix(std::uint64_t x) {
        // Unsigned arithmetic wraps by definition; the result depends on the order of the calls.
        std::uint64_t z = (h_ ^ x) + 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        h_ = z ^ (z >> 31);
    }

    std::vector<const TABpar*>& items_;
    std::uint64_t h_ = 0;
};

void collect(const Value& l, ListPrints& out) {
    if (l.isRecord()) {
        // A new Printer starts from 0, so a record's print does not depend on its place in the
        // list.
        Printer p(out.items);
        p.record(l.record());
        out.records.emplace_back(&l.record(), p.print());
    } else if (l.isList()) {
        for (const Value& e : l.list()) collect(e, out);
    }
}

} // namespace

ListPrints listPrints(const Value& list) {
    ListPrints out;
    collect(list, out);
    return out;
}

ReadRecords::ReadRecords(const Value& list) {
    const ListPrints read = listPrints(list);
    itemRecords_ = read.items.size();
    prints_.reserve(read.records.size());
    for (const auto& [record, print] : read.records) prints_.insert(print);
}
