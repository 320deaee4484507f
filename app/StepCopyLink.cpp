// Step reset, copy and link: the four step buttons, the link bookkeeping
// and the copy of a master onto its slaves, on the window's store.

#include "app/StepCopyLink.h"

#include "app/ExplorerSlot.h"
#include "app/Inheritance.h"
#include "app/StepLinks.h"
#include "core/Fluxa_dialogs.h"
#include "core/ItemAddress.h"
#include "core/LOGpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "explorer/ProcessStore.h"
#include "explorer/TreeIcons.h"
#include "gui/TabAreaWidget.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/log/Log_Tab.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

using Base = TABpar::F;
using Log = LOGpar::F;
using Ite = ITEpar::F;

// The comparison stops before the version part by default, so two versions of one step count as
// the same step. With `parts` 3 it asks only for the same project, tree and process.
bool sameStep(const Value& a, const Value& b, std::size_t parts = ItemAddress::Version) {
    return ItemAddress::samePrefix(a, b, parts);
}

// Whether the file `path` lies in `folder` or below it, links followed
// where they exist.
bool folderHolds(const QString& folder, const QString& path) {
    const auto real = [](const QString& f) {
        const QFileInfo info(f);
        // canonicalFilePath() is empty for a path that does not exist, so a file already gone is
        // compared by its cleaned absolute path instead.
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    return real(path).startsWith(myStandardPath(real(folder)));
}

// A link is an address that reaches at least down to the step, so four parts or more. A null or a
// shorter list counts as not linked.
bool hasLink(const TABpar& r) {
    const Value* l = r.find(Base::link);
    return l && l->isList() && l->size() >= 4;
}

} // namespace

StepCopyLink::StepCopyLink(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    // The default popup blocks until the user picks or closes it. The disabled first entry only
    // serves as the title.
    chooseStep = [this](const QString& title, const QIcon& icon, const ValueMap& candidates) -> std::optional<QString> {
        QMenu menu(host_.window);
        QAction* head = menu.addAction(icon, title);
        head->setEnabled(false);
        menu.addSeparator();
        for (const auto& [key, value] : candidates) {
            const Value* iconName = value.isMap() ? value.map().find(Ite::icon.key()) : nullptr;
            QAction* a = menu.addAction(iconName ? TreeIcons::icon(iconName->toText()) : QIcon(),
                                        QStringLiteral(" ") + key.text());
            // The visible text has a leading space, so the bare key travels as the action's data;
            // copy_link_action() looks the candidate up by it.
            a->setData(key.text());
        }
        QAction* chosen = menu.exec(QCursor::pos());
        // exec() gives null when the menu is closed without a choice.
        if (!chosen || chosen == head) return std::nullopt;
        return chosen->data().toString();
    };
}

const Value& StepCopyLink::shownStepInd() const { return host_.tabArea->TABpar()[Base::ind]; }

// ================================================================ reset

void StepCopyLink::button_reset_step_action() {
    tabDetail::guardedAction(host_.window, "reset step", [&] {
        const Value ind = host_.explorer->ITE[Base::ind];
        if (!questionDialog(host_.window,
                            QStringLiteral("Are you sure you want to reset the current process step? This "
                                           "operation will affect all the subsequent steps in the process and it "
                                           "is irreversible!")))
            return;
        reset_step(ind);
    });
}

// The run record is cleared for every step that resetOrder() returns, but only the steps from
// `ind` on are also pushed onto their linked slaves and into the later steps, and have their
// progress set to 0. The inactive steps before `ind` just lose their run record.
void StepCopyLink::reset_step(const Value& ind) {
    if (!itemAt(host_.store(), ind)) return;
    FlagSettingParGuard guard;
    Value& store = host_.store();
    const int p = ItemAddress::part(ind, ItemAddress::Step, 0);
    const std::vector<Value> steps = stepLinks::resetOrder(store, ind);
    // This has to come before the loop: the file names and run ids are read from the run records
    // that resetRunRecord() clears. The user's answer then holds for all the steps.
    const QStringList kept = sumsKeptAtReset(ind, steps);
    for (const Value& step : steps) {
        stepLinks::resetRunRecord(store, step, [&kept](const QString& file) { return !kept.contains(file); });
        ITEpar* item = itemAt(store, step);
        // Still inside the loop, so a step is passed on only after its own run record has been
        // reset.
        if (ItemAddress::part(step, ItemAddress::Step) >= p) {
            adjustDependencies(step);
            host_.inheritance(step);
            if (Value* logs = tabVersions(store, QStringLiteral("Log"), step))
                if (logs->isList() && logs->size() > 0 && (*logs)[logs->size() - 1].isRecord())
                    (*logs)[logs->size() - 1].record().set(Log::progress, 0);
            // The Log tab holds a record of its own beside the stored one, so the progress is set
            // in both when the tab shows this step; otherwise the tab would keep the old value.
            gFluxa_Tab* logTab = host_.logTab();
            if (logTab && sameStep(logTab->TABpar()[Base::ind], step)) {
                logTab->TABpar().set(Log::progress, 0);
                if (auto* log = dynamic_cast<Log_Tab*>(logTab)) log->setLOGlayout();
            }
        }
        if (item) host_.refreshStepItem(item);
    }
    host_.progress->setValue(0);
    ITEpar* item = itemAt(store, ind);
    // A calibration step is shown again in its Calibration tab, any other step in Vis. If the item
    // is gone, Vis is taken and the version falls back to -1, the newest.
    const bool calibration = item && item->get(Ite::Step).toCode() == StepTypes::cal;
    if (sameStep(shownStepInd(), ind))
        host_.showStep(
            ItemAddress::ofStep(ind, p, item ? ItemAddress::part((*item)[Base::ind], ItemAddress::Version) : -1), true,
            true, host_.tab(calibration ? QStringLiteral("Calibration") : QStringLiteral("Vis")));
    // Three parts are enough here: the rows are arranged again even when a different step of the
    // same process is on show.
    if (sameStep(shownStepInd(), ind, 3) && host_.explorer->currentTree)
        host_.explorer->arrangeCurrentProcess(host_.explorer->currentTree);
    host_.adjustSwitches();
}

// An empty result means that every file may be deleted. That is also the result, with no question
// asked, when the step has no folder or no file lies outside it. With the folder /a/ws and the
// files /a/ws/s1 and /b/s2, only /b/s2 is asked about and possibly returned.
QStringList StepCopyLink::sumsKeptAtReset(const Value& ind, const std::vector<Value>& steps) {
    const QString place = host_.placeOf ? host_.placeOf(ind) : QString();
    if (place.isEmpty()) return {};
    QStringList outside;
    for (const QString& file : stepLinks::sumsRemovedByReset(host_.store(), steps))
        if (!folderHolds(place, file)) outside << file;
    if (outside.isEmpty()) return {};
    // Keeping them is the answer by default.
    const bool remove = !questionDialog(
        host_.window,
        QStringLiteral("Resetting the step would delete these files of its earlier run, which lie outside the folder of "
                       "its workspace or project file (%1) and may belong to another copy of the workspace:\n%2\n\n"
                       "Do you want to keep them? (The step is reset either way; No deletes them.)")
            .arg(QDir::toNativeSeparators(place), boxItems(outside)));
    pri.Info.white(QStringLiteral("Reset of %1: the files outside %2 are %3: %4")
                       .arg(ind.str(), place, remove ? QStringLiteral("deleted") : QStringLiteral("kept"),
                            outside.join(QStringLiteral(", "))));
    return remove ? QStringList{} : outside;
}

// ================================================================ links

void StepCopyLink::setLinks(const Value& ind_slave, const Value& ind_master, bool FlagUnlink,
                            const Value& ind_slave_new, const Value& ind_master_new) {
    Value& store = host_.store();
    ::setLinks(store, ind_slave, ind_master, FlagUnlink, ind_slave_new, ind_master_new);
    // The clean-up below concerns unlinking only; making a link is left wholly to the free
    // function.
    if (!FlagUnlink) return;
    // The master may list the slave at another version: drop every entry
    // naming this step.
    ITEpar* master = itemAt(store, ind_master_new.isNull() ? ind_master : ind_master_new);
    // The master is looked up at its new address if the caller gave one. Without a master there is
    // no list to clean.
    if (!master) return;
    Value& deps = (*master)[Ite::dependencies];
    if (!deps.isList()) return;
    auto& l = deps.list();
    // The version is left out of the comparison: unlinking [0,0,1,2,6] also drops an entry
    // [0,0,1,2,5]. An entry left behind would let adjustDependencies() go on overwriting a step
    // that is no longer linked.
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Value& d) { return sameStep(d, ind_slave); }), l.end());
}

void StepCopyLink::unlink_pars(const Value& ind_slave) {
    ITEpar* item = itemAt(host_.store(), ind_slave);
    // A step without a link is left alone, so callers need not check first.
    if (!item || !hasLink(*item)) return;
    // Both addresses are copied out before setLinks(), which works on the links of this very item.
    // The item's own address is used because `ind_slave` may name another version.
    const Value own = (*item)[Base::ind];
    const Value master = (*item)[Base::link];
    setLinks(own, master, true);
    host_.refreshStepItem(item);
    if (sameStep(shownStepInd(), own)) host_.showStep(shownStepInd(), false, true, nullptr);
    host_.adjustSwitches();
}

void StepCopyLink::adjustDependencies(const Value& ind) {
    Value& store = host_.store();
    ITEpar* master = itemAt(store, ind);
    if (!master) return;
    const Value masterInd = (*master)[Base::ind];
    // The loop runs over a copy of the list, because linking a slave again in the loop can change
    // the master's own list.
    const Value deps = (*master)[Ite::dependencies];
    if (!deps.isList()) return;
    for (const Value& slave : deps.list()) {
        QString why;
        // FlagNew is false, so the slave's present version is overwritten and its history does not
        // grow. A slave that cannot follow is logged and skipped, and the others still get their
        // copy. The loop does not go on to the slaves of a slave.
        if (!stepLinks::copyPars(store, slave, masterInd, false, &why)) {
            pri.Error.red(QStringLiteral("The linked step %1 does not follow its master %2: %3")
                              .arg(slave.str(), masterInd.str(), why));
            continue;
        }
        ::setLinks(store, slave, masterInd);
        // The slave's row follows its changed item, and its tabs are reloaded only if it is the
        // step on show.
        if (ITEpar* s = itemAt(store, slave)) host_.refreshStepItem(s);
        if (sameStep(shownStepInd(), slave)) host_.showStep(shownStepInd(), false, true, nullptr);
    }
}

// ================================================================ copy

bool StepCopyLink::checkCamCompatibility(const Value& ind_slave, const Value& ind_master) {
    // No mismatch is also reported when a step or its record is missing, or when its type has no
    // camera count to compare; the copy then goes ahead.
    const auto mismatch = stepLinks::cameraMismatch(host_.store(), ind_slave, ind_master);
    if (!mismatch) return true;
    warningDialog(host_.window, stepLinks::cameraMessage(mismatch->first, mismatch->second));
    return false;
}

std::optional<Value> StepCopyLink::copy_pars(const Value& ind_slave, const Value& ind_master, bool FlagNew) {
    Value& store = host_.store();
    QString why;
    const std::optional<Value> newInd = stepLinks::copyPars(store, ind_slave, ind_master, FlagNew, &why);
    if (!newInd) {
        pri.Error.red(QStringLiteral("Step %1 not copied from %2: %3").arg(ind_slave.str(), ind_master.str(), why));
        return std::nullopt;
    }
    // The new version is completed first and only then pushed into the later steps, which would
    // otherwise take over an unfinished state.
    getInheritance(store, *newInd);
    host_.inheritance(*newInd);
    // Reached only after a successful copy, so a refused one leaves the undo mark as it was.
    host_.explorer->undoInd.reset();
    if (ITEpar* item = itemAt(store, *newInd)) host_.refreshStepItem(item);
    host_.adjustSwitches();
    return newInd;
}

std::optional<Value> StepCopyLink::copy_pars_proc(const Value& ind_slave, const Value& ind_master, bool FlagNew,
                                                  bool FlagSet) {
    return copyOrLink(ind_slave, ind_master, FlagNew, FlagSet, false);
}

std::optional<Value> StepCopyLink::link_pars(const Value& ind_slave, const Value& ind_master, bool FlagSet) {
    return copyOrLink(ind_slave, ind_master, true, FlagSet, true);
}

// Shared path of copy and link. It treats not just the given step but all steps up to it: for a
// slave at position 2, the steps 0, 1 and 2 in this order, each with the step of its type in the
// master's process. Returned is the new address of the given step, or nothing if that step itself
// got no copy, even if earlier ones did.
std::optional<Value> StepCopyLink::copyOrLink(const Value& ind_slave, const Value& ind_master, bool, bool FlagSet,
                                              bool link) {
    // Only the chosen pair is checked for cameras, and before anything is changed.
    if (!checkCamCompatibility(ind_slave, ind_master)) return std::nullopt;
    Value& store = host_.store();
    std::optional<Value> last;
    for (const auto& [slave, master] : stepLinks::pairsUpTo(store, ind_slave, ind_master)) {
        // An earlier step whose new master already follows it (the master
        // is linked to it, directly or through others) keeps driving it:
        // the two hold the same records, and the links stay free of loops.
        if (link && followsLinksTo(store, master, slave)) continue;
        // A step follows one master at a time. The old link is taken off first, so that the former
        // master no longer lists the step and cannot overwrite it at its next
        // adjustDependencies().
        if (link)
            if (ITEpar* item = itemAt(store, slave); item && hasLink(*item))
                setLinks((*item)[Base::ind], (*item)[Base::link], true);
        // Always a new version, so that the copy can be undone.
        std::optional<Value> newInd = copy_pars(slave, master, true);
        // copy_pars() has logged the reason already; the remaining pairs are still tried.
        if (!newInd) continue;
        // Linked only after the copy, since the link needs the address of the new version.
        if (link) setLinks(*newInd, master);
        // The new address differs from `ind_slave` in its version, which sameStep() leaves out.
        if (sameStep(*newInd, ind_slave)) last = newInd;
    }
    // The view is touched only if the process on show is the one that changed.
    if (FlagSet && last && sameStep(shownStepInd(), *last, 3)) {
        if (ProcessTree* tree = host_.explorer->currentTree) host_.explorer->arrangeCurrentProcess(tree);
        host_.explorer->selectStep();
    }
    return last;
}

Value StepCopyLink::copy_VIS(const Value& ind_slave, const Value& ind_master) {
    // A Vis tab not built yet shows nothing to refresh.
    gFluxa_Tab* vis = host_.visTab();
    // The stored record is changed first; the tab then reads it again, provided it shows the
    // slave. The slave's address is returned whether or not something was copied.
    if (stepLinks::copyVIS(host_.store(), ind_slave, ind_master) && vis && vis->formBuilt() &&
        sameStep(vis->TABpar()[Base::ind], ind_slave))
        vis->setTABpar_at(vis->TABpar()[Base::ind], true, true);
    return ind_slave;
}

// ================================================================ candidates and popups

ValueMap StepCopyLink::linkableSteps(bool FlagExcludeLinked) const {
    const Value shown = shownStepInd();
    // Fewer than four parts name no step, so there is nothing to offer.
    if (!shown.isList() || shown.size() < 4) return {};
    return stepLinks::linkableSteps(host_.store(), shown, FlagExcludeLinked);
}

// Runs the whole choice: collect candidates, ask, then call `fun` with the selected step as slave
// and the chosen one as master. The result is empty when there was no candidate or no choice,
// which button_link_step_action() relies on. A returned key tells that a step was picked, not what
// `fun` made of it.
std::optional<QString> StepCopyLink::copy_link_action(const std::function<void(const Value&, const Value&)>& fun,
                                                bool FlagExcludeLinked, const QString& menuTitle, const QIcon& icon,
                                                const QString& message, int stepListType) {
    // List type 1 takes the steps that can give input/output data and ignores FlagExcludeLinked;
    // any other value takes the linkable steps.
    const ValueMap candidates = stepListType == 1 ? host_.IOVheritableSteps() : linkableSteps(FlagExcludeLinked);
    if (candidates.empty()) {
        showTip(host_.window, message);
        return std::nullopt;
    }
    const std::optional<QString> chosen = chooseStep ? chooseStep(menuTitle, icon, candidates) : std::nullopt;
    if (!chosen) return std::nullopt;
    const Value* entry = candidates.find(*chosen);
    if (!entry || !entry->isMap()) return std::nullopt;
    const Value* ind = entry->map().find(Base::ind.key());
    if (ind) fun(host_.explorer->ITE[Base::ind], *ind);
    return chosen;
}

void StepCopyLink::button_step_inherit_action() {
    tabDetail::guardedAction(host_.window, "copy input/output data", [&] {
        copy_link_action([this](const Value& s, const Value& m) { host_.IOVcopy(s, m); }, false,
                         QStringLiteral("Copy input/output data from..."), QIcon(),
                         QStringLiteral("No process step available!"), 1);
    });
}

void StepCopyLink::button_copy_step_action() {
    tabDetail::guardedAction(host_.window, "copy step", [&] {
        copy_link_action([this](const Value& s, const Value& m) { copy_pars_proc(s, m, true); }, false,
                         QStringLiteral("Copy step from..."));
    });
}

void StepCopyLink::button_link_step_action() {
    tabDetail::guardedAction(host_.window, "link step", [&] {
        QPushButton* button = host_.buttonLink;
        const Value current = host_.explorer->ITE[Base::ind];
        std::optional<QString> chosen;
        // A checkable button has already toggled when its click arrives, so checked means the user
        // wants a link and unchecked means the link is to go.
        if (button->isChecked())
            chosen = copy_link_action([this](const Value& s, const Value& m) { link_pars(s, m); }, true,
                                      QStringLiteral("Link step to..."));
        // Reached by unchecking the button and also by a popup without a choice. In both cases the
        // step ends unlinked and the button unchecked, so the two agree.
        if (!chosen) {
            unlink_pars(current);
            button->setChecked(false);
        }
        host_.tabArea->display_controls();
    });
}
