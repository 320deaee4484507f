/*
 * Converts between what the user types or selects and the values kept in the process record, and
 * keeps the record's per-row lists consistent. parseWindowList checks typed numbers, and
 * editWindows merges such a list into the four lists of sizes and spacings and settles the row
 * count. vectLists and vectValue carry those lists out of and into the record's Value form. After
 * a change of rows, fitToRows brings the other lists to the matching length and applies the
 * dependent limits. The remaining functions translate window codes and maximum displacements in
 * both directions.
 */
#include "tabs/process/Process_Tab_tools.h"

#include "core/PROpar.h"
#include "core/recordHelpers.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>

namespace ProcessTools {

namespace {
using Pro = PROpar::F;
}

// A bad number or too many rows returns an error and no entries. A list that rises returns its
// error together with the entries.
WindowList parseWindowList(const QString& text, bool sizes) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const ProcessLimit& bound = windowLimit(sizes);
    WindowList out;
    int count = 0;
    for (auto it = digits.globalMatch(text); it.hasNext();) {
        const QString number = it.next().captured();
        // Thousands of rows are refused before they are read.
        if (++count > kMaxWindowRows) {
            out.error = kTooManyRows;
            break;
        }
        bool ok = false;
        const qlonglong v = number.toLongLong(&ok);
        if (!ok || v < bound.lo || v > bound.hi) {
            out.error = outOfRange(sizes);
            // Reading goes on after a bad number, so that a list that is also too long ends with
            // the row-count message instead.
            continue;
        }
        out.entries.push_back(int(v));
    }
    if (!out.error.isEmpty()) {
        out.entries.clear();
        return out;
    }
    if (out.entries.empty()) {
        out.error = kNoElement;
        return out;
    }
    // Equal neighbours pass: 64, 32, 32 is accepted, while 32, 64 is not.
    for (std::size_t k = 1; k < out.entries.size(); ++k)
        if (out.entries[k] > out.entries[k - 1]) {
            out.error = kNotDecreasing;
            break;
        }
    return out;
}

QString joinList(const std::vector<int>& entries) {
    QStringList parts;
    for (int v : entries) parts << QString::number(v);
    return parts.join(QStringLiteral(", "));
}

// Cuts a long list and extends a short one with its last entry: 64, 32 fitted to 4 gives 64, 32,
// 32, 32. An empty list stays empty, having nothing to repeat.
std::vector<int> fitLength(std::vector<int> list, int n) {
    if (list.empty() || n < 0) return list;
    const int last = list.back();
    list.resize(std::size_t(n), last);
    return list;
}

Value fitLength(const Value& list, int n) {
    if (!list.isList() || list.size() == 0 || n < 0) return list;
    Value out = list;
    auto& items = out.list();
    const Value last = items.back();
    items.resize(std::size_t(n), last);
    return out;
}

// Expects a non-empty typed list. With 64, 32, 16 stored, typing 64, 32 drops the third row,
// whereas 48, 24 keeps three rows and becomes 48, 24, 24. A list longer than Nit adds rows.
WindowEdit editWindows(const std::vector<std::vector<int>>& Vect, int Nit, int i, const std::vector<int>& typed,
                       bool rectangular) {
    const int m = int(typed.size());
    const std::vector<int>& current = Vect.at(std::size_t(i));
    if (m > Nit) {
        Nit = m;
    } else if (int(current.size()) >= m && std::equal(typed.begin(), typed.end(), current.begin())) {
        Nit = m; // a prefix of the stored list removes the trailing rows
    }
    std::vector<std::vector<int>> lists = Vect;
    lists.at(std::size_t(i)) = typed;
    if (!rectangular) {
        // Lists 0 and 2 are the two sizes, 1 and 3 the two spacings. For i = 2 the typed list goes
        // to 0 and 2, and list 1 is copied to 3.
        const int pair = i % 2; // 0 sizes, 1 spacings
        lists[std::size_t(pair + 2)] = lists[std::size_t(pair)] = typed;
        // The other pair becomes square as well.
        lists[std::size_t(3 - pair)] = lists[std::size_t(1 - pair)];
    }
    for (auto& l : lists) l = fitLength(l, Nit);
    return {Nit, lists};
}

int iterationTotal(const TABpar& r) {
    const Value& V = r[Pro::Vect];
    const int rows = V.isList() && V.size() > 0 && V[0].isList() ? int(V[0].size()) : 0;
    return rows + r.intOr(Pro::NIterazioni, 0);
}

// With a single iteration in total, regular and additional ones together, the interpolation flag
// is cleared.
void limitFinalInterpolation(TABpar& r) {
    if (iterationTotal(r) <= 1) r[Pro::FlagInt] = 0;
}

void clampMaxDisp(TABpar& r) {
    const auto V = vectLists(r[Pro::Vect]);
    const int Nit = int(V[0].size());
    Value& list = r[Pro::vMaxDisp];
    if (!list.isList() || Nit == 0) return;
    for (std::size_t k = 0; k < list.size(); ++k) {
        // The adaptive entry beyond the last row is limited by the window of that last row.
        const auto level = std::min<std::size_t>(k, std::size_t(Nit - 1));
        // Half the smaller side, but at least 1: 32 by 48 allows 16. Relative values are negative
        // and so never exceed it.
        const int limit = std::max(1, std::min(V[0][level], V[2].size() > level ? V[2][level] : V[0][level]) / 2);
        if (list[k].isNumber() && list[k].toInt() > limit) list[k] = limit;
    }
}

void fitToRows(TABpar& r) {
    limitFinalInterpolation(r);
    const int n = std::max(1, r.intOr(Pro::Nit, 0));
    // Cutting to n first also drops an adaptive entry appended by an earlier call, so repeated
    // calls do not lengthen the lists.
    for (const auto& v : kRowLists) r[v.list] = fitLength(r[v.list], n);
    if (r.intOr(Pro::FlagAdaptative, 0) != 0) {
        // The last regular row takes LarMin and the appended one LarMax; the other lists repeat
        // their last entry for it.
        r[Pro::vSemiDimCalcVel][std::size_t(n - 1)] = r[Pro::LarMin];
        for (const auto& v : {Pro::vFlagCalcVel, Pro::vFlagWindowing, Pro::vMaxDisp, Pro::vDC}) {
            Value& list = r[v];
            list.append(list.list().back());
        }
        r[Pro::vSemiDimCalcVel].append(r[Pro::LarMax]);
    }
    // Runs after the append, so that the adaptive entry is cleared as well.
    if (r.intOr(Pro::FlagDirectCorr, 0) == 0)
        for (Value& dc : r[Pro::vDC].list()) dc = 0;
    clampMaxDisp(r);
}

// Always returns four lists, empty where the record has none, so callers may index 0 to 3 without
// a check.
std::vector<std::vector<int>> vectLists(const Value& Vect) {
    std::vector<std::vector<int>> out(4);
    if (!Vect.isList()) return out;
    for (std::size_t k = 0; k < 4 && k < Vect.size(); ++k)
        if (Vect[k].isList())
            for (const Value& v : Vect[k].list())
                if (v.isNumber()) out[k].push_back(v.toInt());
    return out;
}

Value vectValue(const std::vector<std::vector<int>>& lists) {
    Value::List out;
    for (const auto& l : lists) out.push_back(intList(l));
    return Value(std::move(out));
}

// ---------------------------------------------------------------- weighting windows

int windowCode(const QString& family, int oldCode, int tophatIndex, int nogIndex, int harIndex, double alpha) {
    // An unknown family gives index -1 and falls to the default, which keeps the old code.
    switch (PROpar::Wind_items.indexOf(family)) {
    case 0: return std::array{0, 3, 4}[std::size_t(std::clamp(tophatIndex, 0, 2))];
    case 1: return nogIndex == 1 ? 21 : 1;
    case 2: return 2;
    case 3: return 7 + std::clamp(harIndex, 0, 3);
    case 4: return 22;
    case 5: return 23;
    // One decimal of alpha is packed into codes 101 to 200: 2.5 gives 125. The tiny addend stops a
    // product just below a whole number from being truncated one too low.
    case 6: return int(10 * std::clamp(alpha, 0.1, 10.0) + 100 + 1e-9);
    default: return oldCode;
    }
}

// Reverse of windowCode, giving family, page, index and alpha. Codes 5 and 6 look the same as 2,
// so storing the choice again writes 2.
std::optional<WindowDisplay> windowDisplay(int code) {
    switch (code) {
    case 0: return WindowDisplay{0, 1, 0, 0};
    case 3: return WindowDisplay{0, 1, 1, 0};
    case 4: return WindowDisplay{0, 1, 2, 0};
    case 1: return WindowDisplay{1, 2, 0, 0};
    case 21: return WindowDisplay{1, 2, 1, 0};
    case 2:
    case 5:
    case 6: return WindowDisplay{2, 0, 0, 0};
    case 22: return WindowDisplay{4, 0, 0, 0};
    case 23: return WindowDisplay{5, 0, 0, 0};
    default: break;
    }
    if (code >= 7 && code <= 10) return WindowDisplay{3, 4, code - 7, 0};
    // Division by 10.0 keeps the decimal: 125 gives 2.5.
    if (code >= 101 && code <= 200) return WindowDisplay{6, 5, 0, (code - 100) / 10.0};
    return std::nullopt;
}

// An unknown code yields two empty strings. Code 125 appends "[α thresh.=2.5]" to the family name.
std::pair<QString, QString> windowAcrOptionText(int code) {
    const std::optional<WindowDisplay> d = windowDisplay(code);
    if (!d) return {};
    const QString acr = PROpar::Wind_abbrev.at(d->family);
    QString text = PROpar::Wind_items.at(d->family);
    switch (d->page) {
    case 1: text += QStringLiteral(" [%1]").arg(kTopHatTypes.at(d->index)); break;
    case 2: text += QStringLiteral(" [%1]").arg(kNogueiraTypes.at(d->index)); break;
    case 4: text += QStringLiteral(" [%1]").arg(kHarrisTypes.at(d->index)); break;
    case 5: text += QStringLiteral(" [α thresh.=%1]").arg(d->alpha, 0, 'f', 1); break;
    default: break;
    }
    return {acr, text};
}

// ---------------------------------------------------------------- maximum displacement

int maxDispToAbsolute(int MaxDisp, int m) {
    // Whole-number division rounds down: -4 with m = 50 gives 12.
    return MaxDisp < 0 ? m / -MaxDisp : MaxDisp;
}

int maxDispToRelative(int MaxDisp, int m) {
    if (MaxDisp <= 0) return MaxDisp;
    // The quotient is rounded, then held to the divisors 2 to 5: m = 50 and 20 pixels give 2.5,
    // hence -2, while 1 pixel gives -5.
    const int q = int(std::nearbyint(double(m) / MaxDisp)); // ties to even
    return -std::clamp(q, 2, 5);
}

} // namespace ProcessTools
