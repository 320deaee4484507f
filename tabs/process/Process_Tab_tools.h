#pragma once
// Numerics of the Process tab that need no widget: the typed lists of
// interrogation windows and the per-row window vectors of a Process record.

#include "core/PROpar.h"
#include "core/ProcessRows.h"
#include "core/Process_limits.h"
#include "core/TabTools.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

#include <vector>

namespace ProcessTools {

// A stored number as an int, 0 for anything else: the tab's switches,
// choices and list elements read this way.
inline int toInt(const Value& v) { return v.isNumber() ? v.toInt() : 0; }

// A typed list of window sizes or spacings: its entries and, when the list
// cannot be used, the message shown beside the field.
struct WindowList {
    std::vector<int> entries;
    QString error; // empty when the list is valid
    bool valid() const { return error.isEmpty(); }
};

inline const QString kNoElement = QStringLiteral("Please, insert at least one element!");
inline const QString kNotDecreasing = QStringLiteral("Items must be inserted in decreasing order!");
// Spacings of 0 would make later stages divide by 0; no window or spacing
// is larger than the largest image, no window smaller than the correlation
// takes (core/Process_limits).
inline const QString kOutOfRange = QStringLiteral("Items must be whole numbers from %1 to %2, the largest side of an image!")
                                       .arg(windowSpacingLimit().lo)
                                       .arg(windowSpacingLimit().hi);
inline const QString kSizeOutOfRange =
    QStringLiteral("Items must be whole numbers from %1 to %2; correlation needs %1 pixels a side!")
        .arg(windowSizeLimit().lo)
        .arg(windowSizeLimit().hi);
inline const QString kTooManyRows =
    QStringLiteral("At most %1 iterations of windows: no process needs more!").arg(kMaxWindowRows);

// Field i of the four window lists (0 heights, 1 vertical spacings, 2
// widths, 3 horizontal spacings) holds sizes when i is even.
inline bool holdsSizes(int i) { return i % 2 == 0; }
inline const ProcessLimit& windowLimit(bool sizes) { return sizes ? windowSizeLimit() : windowSpacingLimit(); }
inline const QString& outOfRange(bool sizes) { return sizes ? kSizeOutOfRange : kOutOfRange; }

// The runs of decimal digits of the text, in order; every other character
// only separates them. Checked: from one to kMaxWindowRows of them, each
// within the bounds of sizes or of spacings, none larger than the one before.
WindowList parseWindowList(const QString& text, bool sizes);

// The entries joined by ", ".
QString joinList(const std::vector<int>& entries);

// The four window lists after a valid list was typed into field i (0 heights,
// 1 vertical spacings, 2 widths, 3 horizontal spacings): the new row count
// and lists, each cut or extended (repeating its last entry) to that count.
// Square windows make the other pair equal: lists 0 and 2 take the typed
// sizes, 1 and 3 the typed spacings.
struct WindowEdit {
    int Nit;
    std::vector<std::vector<int>> Vect;
};
WindowEdit editWindows(const std::vector<std::vector<int>>& Vect, int Nit, int i, const std::vector<int>& typed,
                       bool rectangular);

// Cut to n entries, or extended by repeating the last one (an empty list
// stays empty).
std::vector<int> fitLength(std::vector<int> list, int n);
// The same on a record's list value.
Value fitLength(const Value& list, int n);

// The four lists of a record's Vect (empty lists for a malformed value).
std::vector<std::vector<int>> vectLists(const Value& Vect);
Value vectValue(const std::vector<std::vector<int>>& lists);

// ---------------------------------------------------------------- a record fitted to its rows

// Window rows plus final iterations of a Process record.
int iterationTotal(const TABpar& r);
// With one iteration in all there is nothing to interpolate at the end.
void limitFinalInterpolation(TABpar& r);
// Each entry of vMaxDisp at most half the smaller side of its row's window.
void clampMaxDisp(TABpar& r);
// The fields that follow the record's window rows (Nit): the per-row vectors
// cut or extended to the rows, plus the adaptive row when FlagAdaptative is
// set; vDC emptied without FlagDirectCorr; the final-iteration
// interpolation and the maximum displacements within their limits. Run on a
// record and on the reference it is compared with, so that a type made for
// other rows compares by what it gives these rows.
void fitToRows(TABpar& r);

// ---------------------------------------------------------------- weighting windows

// Parameter texts of the window families, as the form's page combos list them.
inline const QStringList kTopHatTypes{QStringLiteral("full (no wind.)"), QStringLiteral("50%"),
                                      QStringLiteral("contoured")};
inline const QStringList kNogueiraTypes{QStringLiteral("et al. 1999"), QStringLiteral("et al. 2005")};
inline const QStringList kHarrisTypes{QStringLiteral("3 term - 67"), QStringLiteral("3 term - 61"),
                                      QStringLiteral("4 term - 92"), QStringLiteral("4 term - 74")};

// The window code of a family choice (an entry of PROpar::Wind_items) with
// the page widgets' values; the old code for an unknown family.
int windowCode(const QString& family, int oldCode, int tophatIndex, int nogIndex, int harIndex, double alpha);

// How a window code is shown: its family (index in Wind_items), its stack
// page (0 none: the stack is hidden) and the page's index or Gaussian alpha.
struct WindowDisplay {
    int family = 0;
    int page = 0;
    int index = 0;
    double alpha = 0;
};
std::optional<WindowDisplay> windowDisplay(int code);
// Acronym and description of a code ("TH", "top-hat [50%]"); empty for an
// unknown code.
std::pair<QString, QString> windowAcrOptionText(int code);

// ---------------------------------------------------------------- maximum displacement

// Relative (-n) to absolute: floor(m / n); absolute p to relative: the
// nearest n = m / p (ties to even) within 2..5. m is the smaller window side.
int maxDispToAbsolute(int MaxDisp, int m);
int maxDispToRelative(int MaxDisp, int m);

} // namespace ProcessTools
