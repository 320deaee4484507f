/*
 * Turns two constant tables into the name and label maps of a record and picks the variable lists
 * for its step type. The step selects attribute names, and storedNames translates them through
 * kQuantities, so both forms of a list come from one source. Labels are keyed by stored name
 * instead. Setup comes last, once every field is in place.
 */
#include "core/NamesPIV.h"

#include "core/procTools.h"

namespace {
// Pairs the two spellings of one quantity, which may differ: u is stored as U, up as uu and FCl as
// CC. Case matters, as X and x are separate entries.
struct Quantity {
    const char* attribute;
    const char* stored;
};
// Attribute name and stored name of every quantity, in field order.
constexpr Quantity kQuantities[] = {
    {"img", "img"},     {"dispMap", "dispMap"}, {"X", "X"},       {"Y", "Y"},         {"Z", "Z"},
    {"x", "x"},         {"y", "y"},             {"z", "z"},       {"u", "U"},         {"v", "V"},
    {"w", "W"},         {"Mod", "Mod"},         {"up", "uu"},     {"vp", "vv"},       {"wp", "ww"},
    {"uvp", "uv"},      {"uwp", "uw"},          {"vwp", "vw"},    {"ZVort", "ZVort"}, {"dPar", "dPar"},
    {"dOrt", "dOrt"},   {"sn", "SN"},           {"FCl", "CC"},    {"Info", "Info"}};

// Texts for one stored name. Each combo text must be unique, because the constructor also builds
// the reverse map from it. X, Y, Z, x and y have no entry and so no label.
struct Label {
    const char* stored;
    const char* combo;
    const char* title;
    const char* colourBar;
};
// Labels of the Vis tab, in the order of its variable list.
const Label kLabels[] = {
    {"img", "image intesity", "intensity", ""},
    {"dispMap", "disparity maps", "disparity maps", ""},
    {"Mod", "magnitude", "velocity magnitude", "|Vel|"},
    {"z", "z", "z coordinate", "z"},
    {"U", "U", "x-velocity component", "U"},
    {"V", "V", "y-velocity component", "V"},
    {"W", "W", "z-velocity component", "W"},
    {"uu", "<u'u'>", "x normal Reynolds stress", "<u'u'>"},
    {"vv", "<v'v'>", "y normal Reynolds stress", "<v'v'>"},
    {"ww", "<w'w'>", "z normal Reynolds stress", "<w'w'>"},
    {"uv", "<u'v'>", "xy tangential Reynolds stress", "<u'v'>"},
    {"uw", "<u'w'>", "xz tangential Reynolds stress", "<u'w'>"},
    {"vw", "<v'w'>", "yz tangential Reynolds stress", "<v'w'>"},
    {"ZVort", "z-vorticity", "z-vorticity component", "\u03C9z"},
    {"dPar", "epipolar || disp.", "epipolar parallel displacement", "d par."},
    {"dOrt", "epipolar \u22A5 disp.", "epipolar orthogonal displacement", "d ort."},
    {"SN", "S/N", "signal-to-noise ratio", "S/N"},
    {"Info", "Info", "outlier info", "i"},
    {"CC", "CC", "Correlation coefficient", "CC"},
};

// Variables of a field as attribute names; the stored names follow from them.
QStringList instAttributes(TypeCode step) {
    if (step == StepTypes::disp) return {"x", "y", "z", "dPar", "dOrt"};
    if (step == StepTypes::spiv) return {"x", "y", "z", "u", "v", "w", "FCl", "Info", "sn"};
    // Every step code other than disp and spiv ends here, without z and w.
    return {"x", "y", "u", "v", "FCl", "Info", "sn"};
}

// Differs from instAttributes by the Reynolds stresses placed before FCl: six for spiv, three for
// the planar case. A disparity step has none and reuses the per-pair list.
QStringList avgAttributes(TypeCode step) {
    if (step == StepTypes::disp) return instAttributes(step);
    if (step == StepTypes::spiv)
        return {"x", "y", "z", "u", "v", "w", "up", "vp", "wp", "uvp", "uwp", "vwp", "FCl", "Info", "sn"};
    return {"x", "y", "u", "v", "up", "vp", "uvp", "FCl", "Info", "sn"};
}

// Keeps the input order, so entry k of the result belongs to attribute k. An attribute missing
// from kQuantities is dropped without an error, which would shift the later entries. For example
// {x, u, FCl, sn} gives {x, U, CC, SN}.
QStringList storedNames(const QStringList& attributes) {
    QStringList out;
    for (const QString& a : attributes)
        for (const Quantity& q : kQuantities)
            if (a == QLatin1String(q.attribute)) out << QString::fromUtf8(q.stored);
    return out;
}
} // namespace

NamesPIV::NamesPIV(ProcStep ps) : TABpar(DeferSetup{}) {
    const TypeCode step = ps.Step.toCode();
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);

    ValueMap allFields;
    for (const Quantity& q : kQuantities) {
        // One field per quantity, named by the attribute and holding the stored name; allFields is
        // the inverse map.
        addField(QString::fromUtf8(q.attribute), QString::fromUtf8(q.stored));
        allFields.insert(QString::fromUtf8(q.stored), QString::fromUtf8(q.attribute));
    }
    addField(F::allFields, std::move(allFields));

    ValueMap combo, comboKeys, titles, titlesCb;
    for (const Label& l : kLabels) {
        const QString stored = QString::fromUtf8(l.stored);
        combo.insert(stored, QString::fromUtf8(l.combo));
        comboKeys.insert(QString::fromUtf8(l.combo), stored);
        titles.insert(stored, QString::fromUtf8(l.title));
        titlesCb.insert(stored, QString::fromUtf8(l.colourBar));
    }
    addField(F::combo_dict, std::move(combo));
    addField(F::combo_dict_keys, std::move(comboKeys));
    addField(F::titles_dict, std::move(titles));
    addField(F::titles_cb_dict, std::move(titlesCb));

    const QStringList inst = instAttributes(step);
    const QStringList avg = avgAttributes(step);
    addField(F::instVel, Value(storedNames(inst)));
    addField(F::instVelFields, Value(inst));
    addField(F::avgVel, Value(storedNames(avg)));
    addField(F::avgVelFields, Value(avg));
    setup("NamesPIV", "Vis");
}
