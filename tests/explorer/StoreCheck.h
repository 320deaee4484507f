/*
 * Walks both trees of one project and collects, as readable text, the places where an item
 * disagrees with its position, its run record, its tab records or the other end of a link.
 * faults() drives the walk through a ProcessView, asks namesStep() about addresses and leaves the
 * wording of values to text(). An empty result means that no check failed. processNames() stands
 * apart from this and just reads the titles in the first column of a view.
 */
#pragma once
// Consistency of a workspace store: addresses that name their own place and
// links that both ends agree on.

#include "core/ItemAddress.h"
#include "explorer/ProcessStore.h"

#include <QString>
#include <QStringList>

// The names of the processes of a view, top to bottom.
inline QStringList processNames(ProcessView view) {
    QStringList out;
    for (int i = 0; i < view.count(); ++i)
        out << view.item(i, 0)["name"].toText();
    return out;
}

namespace storecheck {

// Whether `ind` names step `step` of row `row` of tree `t` of `project`.
inline bool namesStep(const Value& ind, int project, int t, int row, int step) {
    // The version is passed as 0, yet the same check is applied to tab records of other versions,
    // so it relies on sameStep() comparing the place and leaving the version out.
    return ItemAddress::sameStep(ind, ItemAddress::of(project, t, row, step, 0));
}

inline QString text(const Value& v) { return v.str(); }

// Every fault found in project `project` (both trees); empty when sound.
inline QStringList faults(Value& store, int project) {
    QStringList out;
    for (int t = 0; t < 2; ++t) {
        ProcessView view(store, project, t);
        for (int row = 0; row < view.count(); ++row) {
            Value& its = view.items(row);
            for (std::size_t k = 0; k < its.size(); ++k) {
                // The cast to a reference throws std::bad_cast when a record is not an ITEpar, so
                // a wrong record type ends the walk instead of being listed as a fault.
                auto& item = dynamic_cast<ITEpar&>(its.list()[k].record());
                const Value& ind = item["ind"];
                // Entry 0 is the process row and shares step 0 with the first real step: k = 0 and
                // k = 1 both give 0, k = 3 gives 2.
                const int step = k == 0 ? 0 : int(k) - 1;
                if (!namesStep(ind, project, t, row, step))
                    out << QStringLiteral("item %1/%2/%3 has address %4").arg(t).arg(row).arg(k).arg(text(ind));
                if (item.procdata()["ind"] != ind)
                    out << QStringLiteral("run record of %1 has address %2").arg(text(ind), text(item.procdata()["ind"]));
                if (item.procdata()["link"] != item["link"])
                    out << QStringLiteral("run record of %1 has link %2").arg(text(ind), text(item.procdata()["link"]));
                // Tab records of the step at the item's version.
                if (k > 0)
                    for (int level = 0; level < view.tabCount(); ++level) {
                        // Tab records are nested as level, row, step and version; the process row
                        // has no slot of its own, hence the k > 0 above.
                        const Value& slot = view.tabLevel(level).list().at(std::size_t(row)).list().at(std::size_t(step));
                        for (std::size_t v = 0; v < slot.size(); ++v) {
                            if (!slot.list()[v].isRecord()) continue;
                            const TABpar& r = slot.list()[v].record();
                            const Value& rind = r["ind"];
                            if (!namesStep(rind, project, t, row, step))
                                out << QStringLiteral("tab %1 record of %2 has address %3")
                                           .arg(level)
                                           .arg(text(ind), text(rind));
                            // Only the record at the item's own version must carry the item's
                            // link; records of other versions may differ.
                            if (int(v) == ItemAddress::part(ind, ItemAddress::Version) && r["link"] != item["link"])
                                out << QStringLiteral("tab %1 record of %2 has link %3, item %4")
                                           .arg(level)
                                           .arg(text(ind), text(r["link"]), text(item["link"]));
                        }
                    }
                // Both ends of every link.
                const Value& link = item["link"];
                // An item without a link holds something other than a list, or an empty list.
                if (link.isList() && link.size() > 0) {
                    if (t == 1) out << QStringLiteral("%1 in the bin is linked").arg(text(ind));
                    ITEpar* master = itemAt(store, link);
                    if (!master) {
                        out << QStringLiteral("%1 is linked to nothing at %2").arg(text(ind), text(link));
                    } else {
                        int listed = 0;
                        for (const Value& d : (*master)["dependencies"].list())
                            if (d == ind) ++listed;
                        // Exactly one entry is right: 0 is a link known to one end, 2 a duplicate.
                        if (listed != 1)
                            out << QStringLiteral("master %1 lists %2 %3 times").arg(text(link), text(ind)).arg(listed);
                    }
                }
                for (const Value& d : item["dependencies"].list()) {
                    ITEpar* slave = itemAt(store, d);
                    // The opposite direction finds entries left behind after the other item went
                    // away or was linked elsewhere. The null check must come first, as it guards
                    // the dereference.
                    if (!slave || (*slave)["link"] != ind)
                        out << QStringLiteral("%1 lists %2, which is not linked to it").arg(text(ind), text(d));
                }
            }
        }
    }
    return out;
}

} // namespace storecheck
