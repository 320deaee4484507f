#pragma once
// Image and velocity interpolation choices, shared by every tab whose form
// holds the interpolation widgets (the Process tab, the disparity tab).
//
// A family combo and its stacked parameter pages give one integer code of
// the record; a stored code gives back the family, the page and the
// parameter. The codes are those the engine takes (IntIniz, IntFin, IntVel).
// The pure mappings are in InterpCodes; the group structs find the widgets of
// a form by name and apply a mapping to the record that the tab holds at the
// moment of the call, so that handlers follow record changes.

#include "core/TabTools.h"

#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QWidget;

namespace InterpCodes {

// Kernel parameter of the three families with a spin page, as remembered in
// the record's three-entry list (shift theorem, sinc, B-spline).
struct Kernel {
    int slot;      // entry of the remembered list
    int offset;    // code = offset + parameter
    int low, high; // parameter range
    const char* label;
};
// The kernel family of an image code; none outside 23..40, 41..50, 52..70.
std::optional<Kernel> imageKernel(int code);

// Image code of a family choice (an entry of PROpar::ImInt_items). The spin
// value counts only while the previous code is of the same kernel family;
// otherwise the family's remembered parameter comes back. Unknown family:
// the old code.
int imageCode(const QString& family, int oldCode, int imshiftIndex, int polIndex, int spinValue,
              const Value& remembered);

// How an image code is shown; none for a code outside the tables.
struct ImageDisplay {
    QString family;
    int page = 0;
    int pageIndex = -1; // index of the page's combo (pages 1 and 2)
    std::optional<Kernel> kernel;
    int parameter = 0; // spin value (page 3)
};
std::optional<ImageDisplay> imageDisplay(int code);

// Velocity code of a family choice (an entry of PROpar::VelInt_items).
int velocityCode(const QString& family, int oldCode, int spinValue);
// Family and B-spline order of a velocity code; none outside the tables.
struct VelocityDisplay {
    QString family;
    int page = 0;
    int order = 0;
};
std::optional<VelocityDisplay> velocityDisplay(int code);

} // namespace InterpCodes

// The image-interpolation widgets of a form: "combo_ImInt" + suffix with its
// stack "w_ImInt_par" + suffix and the page widgets of the same suffix.
struct ImageInterpGroup {
    QComboBox* combo = nullptr;
    QStackedWidget* stack = nullptr;
    QComboBox* imshift = nullptr;
    QComboBox* pol = nullptr;
    QSpinBox* order = nullptr;
    QLabel* orderLabel = nullptr;

    // Null members when the form lacks the group.
    static ImageInterpGroup find(const QWidget* form, const QString& suffix);
    bool exists() const { return combo && stack && imshift && pol && order; }

    // The code of the widgets into `field`, with the list `listField` of
    // remembered parameters.
    void action(TABpar& record, const RecordField<int>& field, const RecordField<Value::List>& listField) const;
    // The code of `field` on the widgets; the remembered parameter of its
    // family is written into `listField`. An unknown code changes nothing.
    void set(TABpar& record, const RecordField<int>& field, const RecordField<Value::List>& listField) const;
};

// The velocity-interpolation widgets: "combo_int_vel", its stack
// "w_VelInt_par" and "spin_VelInt_order".
struct VelocityInterpGroup {
    QComboBox* combo = nullptr;
    QStackedWidget* stack = nullptr;
    QSpinBox* order = nullptr;

    static VelocityInterpGroup find(const QWidget* form);
    bool exists() const { return combo && stack && order; }

    void action(TABpar& record, const RecordField<int>& field) const;
    void set(const TABpar& record, const RecordField<int>& field) const;
};
