/*
 * Converts between the interpolation widgets of a form and the integer codes kept in a record. The
 * InterpCodes functions are pure: imageCode and velocityCode build a code from a widget state,
 * imageDisplay and velocityDisplay take a code apart again. The group structs hold the widget
 * pointers; their action goes from widgets to record and their set from record to widgets. Only
 * the image set writes the remembered kernel parameters, and imageCode reads them when the family
 * changes, so a spin value is remembered once a set has followed its action.
 */
#include "tabs/process/Interp_handlers.h"

#include "core/PROpar.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>

namespace InterpCodes {

namespace {

const QString& imageFamily(int k) { return PROpar::ImInt_items.at(k); }
const QString& velocityFamily(int k) { return PROpar::VelInt_items.at(k); }

// Polynomial codes by entry of the page combo: bilinear, biquadratic,
// bicubic, bicubic spline.
constexpr int polCodes[] = {5, 2, 7, 6};

// Rows are in slot order, and offset plus range must agree with the intervals in imageKernel: 20 +
// 3..20 gives 23..40, 40 + 1..10 gives 41..50, 50 + 2..20 gives 52..70.
constexpr Kernel kernels[] = {{0, 20, 3, 20, "Kernel width"},
                              {1, 40, 1, 10, "Kernel half-width"},
                              {2, 50, 2, 20, "Order (=Kernel width-1)"}};

// A list that is too short, or an entry that is not a number, falls back to the defaults too. The
// result is not clamped here; imageCode does that.
int rememberedAt(const Value& remembered, int slot) {
    if (remembered.isList() && remembered.size() > std::size_t(slot) && remembered[std::size_t(slot)].isNumber())
        return remembered[std::size_t(slot)].toInt();
    // A record without its list takes the default parameters.
    constexpr int defaults[] = {3, 1, 2};
    return defaults[slot];
}

} // namespace

std::optional<Kernel> imageKernel(int code) {
    if (code >= 23 && code <= 40) return kernels[0];
    if (code >= 41 && code <= 50) return kernels[1];
    if (code >= 52 && code <= 70) return kernels[2];
    return std::nullopt;
}

int imageCode(const QString& family, int oldCode, int imshiftIndex, int polIndex, int spinValue,
              const Value& remembered) {
    // An unknown family gives -1 and so reaches the default branch, which keeps the old code.
    const int k = int(PROpar::ImInt_items.indexOf(family));
    switch (k) {
    case 0: return 0;
    // The clamp also covers index -1, which a combo without a selection reports; it then counts as
    // the first entry.
    case 1: return 3 + std::clamp(imshiftIndex, 0, 1);
    case 2: return 10;
    case 3: return polCodes[std::clamp(polIndex, 0, 3)];
    case 4: return 1;
    case 5:
    case 6:
    case 7: {
        const Kernel& kernel = kernels[k - 5];
        const std::optional<Kernel> old = imageKernel(oldCode);
        const bool sameFamily = old && old->slot == kernel.slot;
        // After a change of family the spin box still shows the parameter of the family before.
        // With old code 45 and a remembered 4 in slot 2, choosing entry 7 gives 50 + 4 = 54 and
        // ignores the 5 on the spin box.
        const int parameter = sameFamily ? spinValue : rememberedAt(remembered, kernel.slot);
        // Without the clamp a parameter could slip into the next family: 20 + 25 = 45 would be
        // read back as slot 1.
        return kernel.offset + std::clamp(parameter, kernel.low, kernel.high);
    }
    default: return oldCode;
    }
}

std::optional<ImageDisplay> imageDisplay(int code) {
    ImageDisplay d;
    switch (code) {
    case 0: d.family = imageFamily(0); return d;
    case 1: d.family = imageFamily(4); return d;
    case 10: d.family = imageFamily(2); return d;
    case 3:
    case 4:
        d.family = imageFamily(1);
        d.page = 1;
        d.pageIndex = code - 3;
        return d;
    case 2:
    case 5:
    case 6:
    case 7:
        d.family = imageFamily(3);
        d.page = 2;
        // The case labels are exactly the values of polCodes, so the search finds its entry: code
        // 7 gives index 2.
        d.pageIndex = int(std::find(std::begin(polCodes), std::end(polCodes), code) - std::begin(polCodes));
        return d;
    default: break;
    }
    if (const std::optional<Kernel> kernel = imageKernel(code)) {
        d.family = imageFamily(5 + kernel->slot);
        d.page = 3;
        d.kernel = kernel;
        // Code 45 has slot 1 and offset 40, which gives family entry 6 and parameter 5.
        d.parameter = code - kernel->offset;
        return d;
    }
    return std::nullopt;
}

// There is one family with a spin page and no remembered list, so the spin value counts whatever
// the old code was. The table here and entryOfCode in velocityDisplay are inverses and must change
// together: entry 1 gives code 5, and code 5 gives entry 1.
int velocityCode(const QString& family, int oldCode, int spinValue) {
    constexpr int codes[] = {1, 5, 2, 3, 4};
    const int k = int(PROpar::VelInt_items.indexOf(family));
    if (k >= 0 && k < 5) return codes[k];
    if (k == 5) return 50 + std::clamp(spinValue, 2, 20);
    return oldCode;
}

std::optional<VelocityDisplay> velocityDisplay(int code) {
    // Codes 1..5 by family entry: bilinear, simplex, shift, extrapolation, revitalized.
    constexpr int entryOfCode[] = {-1, 0, 2, 3, 4, 1};
    if (code >= 1 && code <= 5) return VelocityDisplay{velocityFamily(entryOfCode[code]), 0, 0};
    if (code >= 52 && code <= 70) return VelocityDisplay{velocityFamily(5), 1, code - 50};
    return std::nullopt;
}

} // namespace InterpCodes

// ---------------------------------------------------------------- widget groups

namespace {

template <class T> T* child(const QWidget* form, const QString& name) {
    return form ? form->findChild<T*>(name) : nullptr;
}

// A text that the combo does not offer leaves its selection as it is.
void selectText(QComboBox* combo, const QString& text) {
    const int at = combo->findText(text);
    if (at >= 0) combo->setCurrentIndex(at);
}

} // namespace

ImageInterpGroup ImageInterpGroup::find(const QWidget* form, const QString& suffix) {
    ImageInterpGroup g;
    g.combo = child<QComboBox>(form, QStringLiteral("combo_ImInt") + suffix);
    g.stack = child<QStackedWidget>(form, QStringLiteral("w_ImInt_par") + suffix);
    g.imshift = child<QComboBox>(form, QStringLiteral("combo_par_imshift") + suffix);
    g.pol = child<QComboBox>(form, QStringLiteral("combo_par_pol") + suffix);
    g.order = child<QSpinBox>(form, QStringLiteral("spin_order") + suffix);
    g.orderLabel = child<QLabel>(form, QStringLiteral("label_par_order") + suffix);
    return g;
}

void ImageInterpGroup::action(TABpar& record, const RecordField<int>& field,
                              const RecordField<Value::List>& listField) const {
    if (!exists()) return;
    Value& code = record[field];
    // The old code is read from the field before it is overwritten, since imageCode needs it to
    // tell whether the spin value belongs to the chosen family.
    code = InterpCodes::imageCode(combo->currentText(), code.toInt(), imshift->currentIndex(), pol->currentIndex(),
                                  order->value(), record[listField]);
}

void ImageInterpGroup::set(TABpar& record, const RecordField<int>& field,
                           const RecordField<Value::List>& listField) const {
    if (!exists()) return;
    const std::optional<InterpCodes::ImageDisplay> d = InterpCodes::imageDisplay(record.get(field));
    if (!d) return;
    selectText(combo, d->family);
    stack->setCurrentIndex(d->page);
    if (d->page == 1) imshift->setCurrentIndex(d->pageIndex);
    if (d->page == 2) pol->setCurrentIndex(d->pageIndex);
    if (d->kernel) {
        if (orderLabel) orderLabel->setText(QString::fromLatin1(d->kernel->label));
        // The range comes before the value because a spin box cuts a value to its current range:
        // 15 would become 10 while the range is still 1..10.
        order->setRange(d->kernel->low, d->kernel->high);
        order->setValue(d->parameter);
        Value& remembered = record[listField];
        // The list is not lengthened here; a missing or short one stays so, and rememberedAt then
        // supplies the default.
        if (remembered.isList() && remembered.size() > std::size_t(d->kernel->slot))
            remembered[std::size_t(d->kernel->slot)] = d->parameter;
    }
}

VelocityInterpGroup VelocityInterpGroup::find(const QWidget* form) {
    VelocityInterpGroup g;
    g.combo = child<QComboBox>(form, QStringLiteral("combo_int_vel"));
    g.stack = child<QStackedWidget>(form, QStringLiteral("w_VelInt_par"));
    g.order = child<QSpinBox>(form, QStringLiteral("spin_VelInt_order"));
    return g;
}

void VelocityInterpGroup::action(TABpar& record, const RecordField<int>& field) const {
    if (!exists()) return;
    Value& code = record[field];
    code = InterpCodes::velocityCode(combo->currentText(), code.toInt(), order->value());
}

void VelocityInterpGroup::set(const TABpar& record, const RecordField<int>& field) const {
    if (!exists()) return;
    const std::optional<InterpCodes::VelocityDisplay> d = InterpCodes::velocityDisplay(record.get(field));
    if (!d) return;
    selectText(combo, d->family);
    stack->setCurrentIndex(d->page);
    if (d->page == 1) {
        order->setRange(2, 20);
        order->setValue(d->order);
    }
}
