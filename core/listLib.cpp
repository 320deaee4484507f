#include "core/listLib.h"

#include "core/PrintQZ.h"
#include "core/TabTools.h"

#include <algorithm>

namespace {

// Message limiting within one call.
struct Messages {
    QString operation;
    bool flag = false;

    void error(const QString& text) {
        if (flag) return;
        pri.Coding.red(QStringLiteral("Error [%1]: %2").arg(operation, text));
        flag = true;
    }
    void cannotGoDeeper(int depth) {
        error(QStringLiteral("Cannot go deeper into list structure at depth %1.").arg(depth));
    }
};

// The out-of-range warnings of one list at the target depth: they print only
// when the list was entered with the flag cleared; leaving the list sets the
// flag when it had an out-of-range index and clears it otherwise.
class RangeWarnings {
public:
    RangeWarnings(Messages& m, int depth) : m_(m), depth_(depth), print_(!m.flag) {}
    ~RangeWarnings() { m_.flag = bad_; }
    RangeWarnings(const RangeWarnings&) = delete;
    RangeWarnings& operator=(const RangeWarnings&) = delete;
    void outOfRange(long long index) {
        bad_ = true;
        if (print_)
            pri.Coding.yellow(QStringLiteral("Warning [%1]: Index %2 out of range for list at depth %3.")
                                  .arg(m_.operation)
                                  .arg(index)
                                  .arg(depth_));
    }

private:
    Messages& m_;
    int depth_;
    bool print_;
    bool bad_ = false;
};

bool anyList(const Value::List& l) {
    return std::any_of(l.begin(), l.end(), [](const Value& v) { return v.isList(); });
}

// Resolves an insert position against a list of length n.
long long insertPosition(long long i, long long n) {
    if (i < 0) return std::max(0LL, n + i);
    return i;
}

// Resolves an element index; -1 when out of range.
long long elementIndex(long long i, long long n) {
    if (i < 0) i += n;
    return (i < 0 || i >= n) ? -1 : i;
}

// Runs atTarget(list, depth, branch) on every list at depth `target`; above
// it every element is descended into, with element k of `branch` (values
// nested like lst) going along, and the results keep the nesting. A branch
// that cannot go deeper gives null and an error.
template <class V, class AtTarget>
Value walkToDepth(V& lst, int target, int depth, const Value& branch, Messages& m, const AtTarget& atTarget) {
    if (!lst.isList()) {
        m.cannotGoDeeper(depth);
        return Value();
    }
    auto& l = lst.list();
    if (depth == target) return atTarget(l, depth, branch);
    if (!anyList(l)) {
        m.cannotGoDeeper(depth);
        return Value();
    }
    static const Value noBranch{Value::List{}};
    Value::List out;
    out.reserve(l.size());
    for (std::size_t k = 0; k < l.size(); ++k) {
        // A reference: a copy of each branch would deep-copy what it holds.
        const Value& sub = (branch.isList() && k < branch.list().size()) ? branch.list()[k] : noBranch;
        out.push_back(walkToDepth(l[k], target, depth + 1, sub, m, atTarget));
    }
    return Value(std::move(out));
}

Value copyHere(const Value::List& l, int depth, const std::vector<long long>& idx, Messages& m) {
    RangeWarnings warnings(m, depth);
    Value::List out;
    const auto n = static_cast<long long>(l.size());
    for (long long i : idx) {
        const long long k = elementIndex(i, n);
        if (k < 0)
            warnings.outOfRange(i);
        else
            out.push_back(deep_duplicate(l[static_cast<std::size_t>(k)]));
    }
    return Value(std::move(out));
}

Value popHere(Value::List& l, int depth, const std::vector<int>& idx, Messages& m) {
    RangeWarnings warnings(m, depth);
    const auto n = static_cast<long long>(l.size());
    // Resolve against the list before the call, then remove from the end.
    std::vector<std::pair<long long, long long>> order; // (resolved, given)
    for (int i : idx)
        order.emplace_back(i < 0 ? i + n : i, i);
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    Value::List removed;
    for (const auto& [k, given] : order) {
        if (k < 0 || k >= static_cast<long long>(l.size())) {
            warnings.outOfRange(given);
            continue;
        }
        removed.push_back(std::move(l[static_cast<std::size_t>(k)]));
        l.erase(l.begin() + k);
    }
    std::reverse(removed.begin(), removed.end());
    return Value(std::move(removed));
}

// The values are the caller's own copy: they are moved into the list.
void insertHere(Value::List& l, int depth, const Value& indexes, Value values, Messages& m) {
    RangeWarnings warnings(m, depth);
    Value::List vals;
    if (values.isList()) vals = std::move(values.list());
    else vals.push_back(std::move(values));
    if (indexes.isList()) {
        const auto n = static_cast<long long>(l.size());
        std::vector<std::pair<long long, std::size_t>> order; // (position, value index)
        const auto& idx = indexes.list();
        for (std::size_t k = 0; k < idx.size() && k < vals.size(); ++k)
            order.emplace_back(insertPosition(idx[k].toInt64(), n), k);
        std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
        for (const auto& [pos, k] : order) {
            if (pos <= static_cast<long long>(l.size())) {
                l.insert(l.begin() + pos, std::move(vals[k]));
            } else {
                warnings.outOfRange(idx[k].toInt64());
                l.push_back(std::move(vals[k]));
            }
        }
    } else {
        // One position, resolved once, so the values keep their order.
        // Inserted as one block: one at a time costs a shift of the tail per
        // value, quadratic on long lists.
        const long long pos = insertPosition(indexes.toInt64(), static_cast<long long>(l.size()));
        const auto size = static_cast<long long>(l.size());
        if (pos > size) {
            // Past the end every value is appended; one warning per value
            // that still lay beyond the growing end.
            for (long long k = 0; k < std::min(static_cast<long long>(vals.size()), pos - size); ++k)
                warnings.outOfRange(indexes.toInt64());
            l.insert(l.end(), std::make_move_iterator(vals.begin()), std::make_move_iterator(vals.end()));
        } else {
            l.insert(l.begin() + pos, std::make_move_iterator(vals.begin()), std::make_move_iterator(vals.end()));
        }
    }
}

struct ExpandState {
    bool printed = false;
    void warn(const QString& text) {
        if (printed) return;
        pri.Coding.yellow(text);
        printed = true;
    }
};

void expandRec(Value& v, int remaining, int level, int target_length, ExpandState& st) {
    if (!v.isList()) return;
    auto& l = v.list();
    if (remaining > 0) {
        for (auto& e : l)
            if (e.isList()) expandRec(e, remaining - 1, level, target_length, st);
        return;
    }
    const auto n = static_cast<int>(l.size());
    if (n >= target_length) {
        st.warn(
            QStringLiteral("Warning [expand_to_length]: Target length (%1) is lower than or equal to current "
                           "length (%2) of the list at the target level (%3).")
                .arg(target_length)
                .arg(n)
                .arg(level));
        return;
    }
    if (n == 0) {
        st.warn(QStringLiteral(
                    "Warning [expand_to_length]: Cannot expand an empty list at the target level (%1).")
                    .arg(level));
        return;
    }
    while (static_cast<int>(l.size()) < target_length)
        l.push_back(deep_duplicate(l.back()));
}

void measureRec(const Value& v, int remaining, int& best) {
    if (!v.isList()) return;
    if (remaining == 0) {
        best = std::max(best, static_cast<int>(v.list().size()));
        return;
    }
    for (const auto& e : v.list())
        measureRec(e, remaining - 1, best);
}

std::vector<long long> indexList(const Value& indexes) {
    std::vector<long long> out;
    if (indexes.isList())
        for (const auto& v : indexes.list())
            out.push_back(v.toInt64());
    else
        out.push_back(indexes.toInt64());
    return out;
}
} // namespace

Value deep_duplicate(const Value& lst) {
    if (lst.isRecord()) return Value(lst.record().duplicate());
    if (!lst.isList()) return lst;
    Value::List out;
    out.reserve(lst.list().size());
    for (const auto& e : lst.list())
        out.push_back(deep_duplicate(e));
    return Value(std::move(out));
}

Value copy_at_depth(const Value& lst, int depth, const Value& indexes) {
    Messages m{QStringLiteral("copy_at_depth")};
    if (depth < 0) {
        m.error(QStringLiteral("Depth cannot be negative."));
        return Value();
    }
    const std::vector<long long> idx = indexList(indexes);
    return walkToDepth(lst, depth, 0, Value(), m,
                       [&](const Value::List& l, int d, const Value&) { return copyHere(l, d, idx, m); });
}

Value pop_at_depth(Value& lst, int depth, const std::vector<int>& indexes) {
    Messages m{QStringLiteral("pop_at_depth")};
    if (depth < 0) {
        m.error(QStringLiteral("Depth cannot be negative."));
        return Value();
    }
    return walkToDepth(lst, depth, 0, Value(), m,
                       [&](Value::List& l, int d, const Value&) { return popHere(l, d, indexes, m); });
}

void insert_at_depth(Value& lst, int depth, const Value& indexes, Value values) {
    Messages m{QStringLiteral("insert_at_depth")};
    if (depth < 0) {
        m.error(QStringLiteral("Depth cannot be negative."));
        return;
    }
    if (depth == 0 && lst.isList()) {
        insertHere(lst.list(), 0, indexes, std::move(values), m);
        return;
    }
    walkToDepth(lst, depth, 0, values, m, [&](Value::List& l, int d, const Value& branch) {
        insertHere(l, d, indexes, branch, m);
        return Value();
    });
}

int list_dimension(const Value& v) {
    if (!v.isList()) return 0;
    int best = 0;
    for (const auto& e : v.list())
        best = std::max(best, list_dimension(e));
    return 1 + best;
}

void expand_level(Value& lst, int level, int target_length) {
    ExpandState st;
    if (level >= list_dimension(lst)) {
        st.warn(QStringLiteral("Warning [expand_level]: Target level exceeds current depth of the list."));
        return;
    }
    expandRec(lst, level, level, target_length, st);
}

Value create_empty_list_of_dimension(int dimension) {
    if (dimension < 1) {
        pri.Coding.red(QStringLiteral("Error [create_empty_list]: Dimension cannot be zero or negative."));
        return Value();
    }
    Value v{Value::List{}};
    for (int d = 1; d < dimension; ++d)
        v = Value(Value::List{std::move(v)});
    return v;
}

int measure_depth_length(const Value& lst, int depth) {
    int best = 0;
    if (depth >= 0) measureRec(lst, depth, best);
    return best;
}
