#pragma once
// The range a processing tab's widgets give a limited field, as its form
// builds them (before the tab narrows a pair of them to the record it
// shows): the smallest minimum and the largest maximum of its spin boxes,
// or the entry indices of its combo box.

#include "core/Process_limits.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

// None when a spin box of the limit is missing from `form`.
inline std::optional<std::pair<double, double>> spinRange(const QWidget& form, const ProcessLimit& l) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const char* name : {l.spin, l.otherSpin}) {
        if (!name) continue;
        if (auto* combo = form.findChild<QComboBox*>(QString::fromLatin1(name))) {
            lo = std::min(lo, 0.0);
            hi = std::max(hi, double(combo->count() - 1));
            continue;
        }
        auto* spin = form.findChild<QAbstractSpinBox*>(QString::fromLatin1(name));
        if (!spin) return std::nullopt;
        if (auto* i = qobject_cast<QSpinBox*>(spin)) {
            lo = std::min(lo, double(i->minimum()));
            hi = std::max(hi, double(i->maximum()));
        } else if (auto* d = qobject_cast<QDoubleSpinBox*>(spin)) {
            lo = std::min(lo, d->minimum());
            hi = std::max(hi, d->maximum());
        }
    }
    return std::pair{lo, hi};
}

// A tab's form as it builds it, bound to nothing.
template <class Ui>
struct BuiltForm {
    QWidget host;
    Ui ui;
    BuiltForm() { ui.setupUi(&host); }
};
