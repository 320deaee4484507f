/*
 * Keeps a group of tabs on the same entry and version of their histories. Each tab's live record
 * holds its current address under Base::ind, with the version as element 4. The constructor
 * installs two hooks through which one tab reaches the others: to add a record to them, or to ask
 * whether they match their stored ones. The back and forward buttons and the history menu end in
 * moveVersions, which checks the tabs before it changes any, and then the tabs are refreshed.
 */
#include "gui/StepTabs.h"

#include "core/ItemAddress.h"
#include "gui/gFluxa_Tab_p.h"

namespace {

using Base = ::TABpar::F;


// Addresses with fewer than five elements carry no version and come back unchanged.
Value withVersion(Value ind, int version) {
    if (ind.isList() && ind.size() > 4) ind[4] = version;
    return ind;
}

} // namespace

// The hooks capture this object's raw pointer, so it must outlive any call a tab makes through
// them.
StepTabs::StepTabs(const TabList& tabs) : tabs_(tabs) {
    tabs_.onEachTab([this](int, gFluxa_Tab* tab) {
        tab->hooks().add_TABpar_bridge = [this, tab](const QString& tip, const Value& ind) { addToOthers(tab, tip, ind); };
        tab->hooks().newest_TABpar_bridge = [this, tab](const Value& ind) { return othersAtNewest(tab, ind); };
    });
}

QList<gFluxa_Tab*> StepTabs::tabs() const {
    QList<gFluxa_Tab*> out;
    for (gFluxa_Tab* t : tabs_.all())
        if (t) out << t;
    return out;
}

void StepTabs::createStep(const Value& ind, const Value& Process, const Value& Step) {
    for (gFluxa_Tab* tab : tabs()) {
        tab->gen_TABpar(withVersion(ind, 0), false, false, -1, Process, Step);
        tab->TABpar()[Base::ind] = withVersion(ind, 0);
        tab->setTABpar_at(withVersion(ind, 0));
    }
}

void StepTabs::addToOthers(gFluxa_Tab* caller, const QString& tip, const Value& ind) {
    caller->TABpar()[QStringLiteral("parentTab")] = caller->TABname();
    // The live record and the stored one are separate objects, so the mark is written to both.
    if (::TABpar* added = caller->TABpar_at(caller->TABpar()[Base::ind]))
        (*added)[QStringLiteral("parentTab")] = caller->TABname();
    for (gFluxa_Tab* tab : tabs()) {
        if (tab == caller) continue;
        tab->TABpar()[Base::ind] = ind;
        tab->add_TABpar_copy(tip, ind);
    }
}

bool StepTabs::othersAtNewest(gFluxa_Tab* caller, const Value& ind) {
    const QList<gFluxa_Tab*> others = [&] {
        QList<gFluxa_Tab*> o = tabs();
        o.removeAll(caller);
        return o;
    }();
    // Comparing comes first and changes nothing, so a false result leaves the tabs as they were. A
    // tab without a record at `ind` does not block.
    for (gFluxa_Tab* tab : others) {
        const ::TABpar* newest = tab->TABpar_at(ind);
        if (newest && tab->TABpar().isDifferentFrom(*newest, {Base::ind}, {}, false, false)) return false;
    }
    for (gFluxa_Tab* tab : others) {
        tab->TABpar()[Base::ind] = ind;
        tab->display_controls();
    }
    return true;
}

void StepTabs::button_back_forward_action(int step) {
    if (!moveVersions(step)) return;
    for (gFluxa_Tab* tab : tabs())
        tab->setTABpar(false, false);
}

bool StepTabs::moveVersions(int step) {
    const QList<gFluxa_Tab*> all = tabs();
    // The tabs that hold records of the step decide; a tab that the step
    // does not use (empty entries) follows them to the same version.
    std::optional<int> moved;
    for (gFluxa_Tab* tab : all) {
        if (!tab->TABpar_at(tab->TABpar()[Base::ind])) continue;
        const Value* versions = tab->TABpar_prev_at(tab->TABpar()[Base::ind]);
        const int n = versions ? int(versions->size()) : 0;
        int i = tab->TABpar()[Base::ind][4].toInt();
        // Negative versions count from the end: with 4 versions, -1 becomes 3, so step -1 leads to
        // 2 while step +1 gives 4 and is refused.
        if (i < 0) i += n;
        if (i + step < 0 || i + step >= n) return false; // no tab moves beyond its list
        if (!moved) moved = i + step;
    }
    if (!moved) return false;
    for (gFluxa_Tab* tab : all) {
        if (!tab->TABpar_at(tab->TABpar()[Base::ind])) {
            tab->TABpar()[Base::ind] = withVersion(tab->TABpar()[Base::ind], *moved);
            continue;
        }
        const int i = tab->TABpar()[Base::ind][4].toInt();
        // Cannot be null here: a missing list counts as n = 0, for which the first pass has
        // already returned false.
        const Value* versions = tab->TABpar_prev_at(tab->TABpar()[Base::ind]);
        const Value target = withVersion(tab->TABpar()[Base::ind], (i < 0 ? i + int(versions->size()) : i) + step);
        // A tab the step leaves empty at the target follows the others there.
        if (::TABpar* stored = tab->TABpar_at(target)) tab->TABpar().copyfrom(stored);
        else tab->TABpar()[Base::ind] = target;
    }
    return true;
}

// Loads the stored records into the tabs before refreshing the first one, so no refresh runs while
// another tab still holds its old record.
void StepTabs::setTABpars_at(const Value& ind) {
    for (gFluxa_Tab* tab : tabs())
        if (::TABpar* stored = tab->TABpar_at(ind)) tab->TABpar().copyfrom(stored);
    for (gFluxa_Tab* tab : tabs())
        tab->setTABpar(false, true);
}

void StepTabs::bfContextMenu(int direction, const QPoint& globalPos) {
    const QList<gFluxa_Tab*> all = tabs();
    if (all.isEmpty()) return;
    gFluxa_Tab* first = all.first();
    tabDetail::guardedHandler(first, "history menu", [&] {
        const std::optional<int> k = first->execHistoryMenu(direction, globalPos);
        // The menu returns a version but the move takes a step: picking 2 while at 5 gives -3,
        // applied to the whole group.
        if (k) button_back_forward_action(*k - first->TABpar()[Base::ind][4].toInt());
    });
}
