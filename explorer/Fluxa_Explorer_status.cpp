// The status of each step (label, message, readiness) from its parent
// steps, its tab records and its run state; the row marks; the gears of the
// queue switches while a step runs.

#include "core/CALpar.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ModernSwitch.h"
#include "explorer/StepItemWidget.h"
#include "gui/gFluxa_Tab.h"

namespace {

using Ite = ITEpar::F;
using Tre = TREpar::F;
using Tab = TABpar::F;

// Callers pair addresses with different versions, such as -1 for the newest against a shown older
// one.
bool sameStep(const Value& a, const Value& b) { return ItemAddress::samePrefix(a, b, ItemAddress::Version); }

// The run state a step's status reads. An inactive step is stopped only by
// the start of a later step of its process (it cannot be switched off once
// it has run): it has not run itself, nobody stopped it, and it reads as
// never run.
int statusRunState(const ITEpar& item) {
    // Only the reading changes, the stored flagRun stays as it is. An active step that was stopped
    // still yields stopped and ends up as "paused" in setITElayout.
    const int flagRun = item.intOr(Ite::flagRun, 0);
    return flagRun == RunState::stopped && !item.get(Ite::active) ? RunState::notRun : flagRun;
}

} // namespace

// Fields are looked up with find, so an absent step number or address makes the answer false,
// while an absent FlagNone counts as a filled item.
bool Fluxa_Explorer::currentItemIsStep(const Value& ind) const {
    const Value* none = ITE.find(Ite::FlagNone);
    const Value* step = ITE.find(Ite::Step);
    const Value* own = ITE.find(Ite::ind);
    return !(none && none->toBool()) && step && step->isNumber() && own && sameStep(*own, ind);
}

// Hands out a pointer into the store, not a copy, so writing through it changes the stored record.
// Null stands for an empty slot, a version out of range, an entry that is no record, or an address
// that throws on the way down; callers have to test for it.
TABpar* Fluxa_Explorer::recordAtInd(int k, const Value& ind) {
    try {
        Value& slot = store()[std::size_t(storeLevel::firstTab + k)][std::size_t(ItemAddress::part(ind, ItemAddress::Project))]
                             [std::size_t(ItemAddress::part(ind, ItemAddress::Tree))][std::size_t(ItemAddress::part(ind, ItemAddress::Process))][std::size_t(ItemAddress::part(ind, ItemAddress::Step))];
        if (!slot.isList() || slot.size() == 0) return nullptr;
        int v = ItemAddress::part(ind, ItemAddress::Version);
        // Negative versions count from the end: with three versions, -1 becomes 2, the newest,
        // while -4 becomes -1 and is refused by the next test.
        if (v < 0) v += int(slot.size());
        if (v < 0 || v >= int(slot.size())) return nullptr;
        Value& r = slot[std::size_t(v)];
        return r.isRecord() ? &r.record() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Not a pure query: for a step with a calibration record, readiness also writes ncam and progress
// into the item passed in.
QString Fluxa_Explorer::readinessMessages(ITEpar& stored) {
    return readiness(stored, true).messages.join(QStringLiteral("\n\n"));
}

// Two sources can hold a step back: earlier steps that are not done, and its own tab records.
// Messages may come back although ready stays true, which setITElayout turns into the
// "running_warn" status.
Fluxa_Explorer::Readiness Fluxa_Explorer::readiness(ITEpar& item, bool stored) {
    const Value ind = item.get(Ite::ind);
    bool ready = true;
    QStringList messages;
    // Earlier active steps this one needs.
    try {
        Value& its = itemsFromInd(ind);
        const Value& own = item.get(Ite::Step);
        const Value& parents = item.get(Ite::parents);
        // Entry 0 is the process row, so steps start at 1. The loop ends at the step's own number,
        // which keeps later steps from ever blocking it.
        for (std::size_t k = 1; k < its.size(); ++k) {
            const ITEpar& earlier = dynamic_cast<const ITEpar&>(its[k].record());
            if (earlier.get(Ite::Step) == own) break;
            bool isParent = false;
            if (parents.isList())
                for (const Value& p : parents.list())
                    isParent = isParent || p == earlier.get(Ite::Step);
            // Only an OptionDone of 0 blocks. A parent with -1 (ready with warnings) or 1 lets
            // this step go ahead, and a parent that is switched off is not waited for.
            if (earlier.get(Ite::active) && earlier.intOr(Ite::OptionDone, 0) == 0 && isParent) {
                ready = false;
                const QString name = earlier.textOr(Ite::name);
                messages << QStringLiteral("--- %1 ---\nThe completion of the step \"%1\" is needed for \"%2\"")
                                .arg(name, item.textOr(Ite::name));
            }
        }
    } catch (const std::exception&) {
        // A step outside the store has no parents to wait for.
    }

    // The tab records of the step.
    const QStringList& names = tabWidgetNames();
    // The index k names the same tab in three places: the name list, the widgets and the store
    // levels. Their orders have to agree.
    for (int k = 0; k < names.size(); ++k) {
        const TABpar* record = nullptr;
        // The live tab may hold edits that are not in the store yet, so it is preferred for the
        // current item. The stored record serves for stored items and where the tab is missing.
        if (!stored && k < widgets.size() && widgets[k]) record = &widgets[k]->TABpar();
        else record = recordAtInd(k, ind);
        if (!record || record->get(Tab::FlagNone)) continue;
        if (names[k] == QStringLiteral("Calibration")) {
            // The calibration counts are refreshed on the item in passing; a missing or malformed
            // list gives a progress of 0.
            item.set(Ite::ncam, record->intOr(CALpar::F::ncam, 0));
            const Value* list = record->find(CALpar::F::calList);
            item.set(Ite::progress, list && list->isList() ? int(list->size()) : 0);
        }
        // A record without OptionDone counts as done. With 0 it blocks the step; with another
        // value than 1, such as -1, its warning is reported but the step stays ready.
        const int done = record->intOr(Tab::OptionDone, 1);
        if (done == 0) ready = false;
        const QString warning = record->textOr(Tab::warningMessage);
        if (done != 1 && !warning.isEmpty()) messages << QStringLiteral("--- %1 ---\n%2").arg(names[k], warning);
    }

    return {ready, messages};
}

// Without an argument the current item is worked out from the live tabs and then copied into the
// store; with one, the stored item is changed in place. The order matters: the status fields have
// to be set before the copy, and the copy made before the process row derives its own state from
// the stored steps.
void Fluxa_Explorer::setITElayout(ITEpar* stored) {
    // A selected process row has no step status, and its address would
    // write it over its first step.
    if (!stored && !currentItemIsStep(ITE.get(Ite::ind))) return;
    ITEpar& item = stored ? *stored : ITE;
    if (item.get(Ite::FlagNone)) return;
    const Value ind = item.get(Ite::ind);
    // Can re-enter this method for another step whose older version was on show. The nested call
    // finds undoInd already reset and goes no deeper.
    cancelUndo(ind);

    const auto [ready, messages] = readiness(item, stored != nullptr);
    const int flagRun = statusRunState(item);
    const QString collected = messages.join(QStringLiteral("\n\n"));
    const Value& step = item.get(Ite::Step);
    const bool calibration = step.isNumber() && step.toInt() == StepTypes::cal;
    QString label;
    QString message;
    // Stays empty for a step that is running, queued, stopped, failed or completed with its
    // records in order, so that its stored OptionDone is kept.
    std::optional<int> optionDone;
    // A step that has not run is judged by readiness alone. For example, ready with one warning
    // gives -1, which does not block later steps, while not ready gives 0, which does.
    if (flagRun == 0) {
        if (ready && !messages.isEmpty()) {
            label = "running_warn", message = collected, optionDone = -1;
        } else if (ready && !calibration) {
            label = "running", message = "Process step ready for running!", optionDone = 1;
        } else if (ready) {
            label = "done", message = "Calibration files correctly identified!", optionDone = 1;
        } else if (!messages.isEmpty()) {
            label = "warning", message = collected, optionDone = 0;
        } else {
            label = "uninitialized", message = "Process step not yet initialized!", optionDone = 0;
        }
    } else if (flagRun == RunState::running) {
        // Tested before readiness, so a running step is not turned into an error when its records
        // or parents are not ready.
        label = "running", message = "Process step currently running.";
    } else if (!ready) {
        label = "error";
        message = QStringLiteral("The following issues are detected with the present step:\n") + collected +
                  QStringLiteral("\n\nPlease, check if it is out-of-date!");
        optionDone = 0;
        dataTreePar& data = item.procdata();
        Value& warnings = data[dataTreePar::F::warnings];
        // Both entries are written just below, so the list must hold at least two; anything
        // shorter is replaced by two empty texts.
        if (!warnings.isList() || warnings.size() < 2) warnings = Value::listOf({QString(), QString()});
        warnings.list()[0] = dataTreePar::headerSection(QStringLiteral("CRITICAL ERROR"), message, QStringLiteral("X"));
        warnings.list()[1] = QString();
        data.setCompleteLog();
    } else if (item.procdata()[dataTreePar::F::FlagErr].isNumber() &&
               item.procdata()[dataTreePar::F::FlagErr].toBool()) {
        label = "error", message = "Some errors occured in this process step! See Log for more information.";
    } else if (flagRun == RunState::stopped) {
        label = "paused", message = "Process step stopped by user.";
    } else if (flagRun == RunState::queued) {
        label = "queue", message = "Process step in the queue for execution.";
    } else {
        label = "done", message = QStringLiteral("Process step correctly completed! \U0001F4AA\U0001F3FB");
    }
    item.set(Ite::label, label);
    item.set(Ite::warningMessage, message);
    if (optionDone) item.set(Ite::OptionDone, *optionDone);

    // Where the result lives in the store: the argument itself, or the stored twin of the current
    // item.
    ITEpar* target = stored;
    if (!stored) {
        try {
            target = &ITEfromInd(ind);
            // The stored step keeps its own procdata: that field is left out of the copy along
            // with those the record itself excludes.
            QStringList except = ITE.uncopiedFields();
            except << Ite::procdata;
            target->copyfrom(&ITE, except);
        } catch (const std::exception&) {
            // With no stored twin the process row is left alone, and the step's row is still drawn
            // from the current item.
            target = nullptr;
        }
    }
    // The process row's run state follows its steps, so that what a file
    // keeps of it never depends on which process was selected last.
    if (target) setProcessFlagRun(ind);
    updateItemWidget(target ? *target : item);
}

// The trees hold rows for the current project only, so items of other projects return early; their
// stored status is already set.
void Fluxa_Explorer::updateItemWidget(const ITEpar& item) {
    const Value& ind = item.get(Ite::ind);
    if (ItemAddress::part(ind, ItemAddress::Project) != currentProject()) return;
    ProcessTree* tree = treeOf(ItemAddress::part(ind, ItemAddress::Tree));
    QTreeWidgetItem* processRow = tree->topLevelItem(ItemAddress::part(ind, ItemAddress::Process));
    QTreeWidgetItem* row = processRow ? processRow->child(ItemAddress::part(ind, ItemAddress::Step)) : nullptr;
    if (!row) return;
    const TREpar& T = TRE();
    bool undone = false;
    // The selection record counts steps from 1 and uses 0 for the process row, while addresses
    // count from 0: a selected step 3 matches address part 2, and 0 gives -1, which matches no
    // row.
    const bool selected = T.intOr(Tre::project, -1) == ItemAddress::part(ind, ItemAddress::Project) && T.intOr(Tre::tree, 0) == ItemAddress::part(ind, ItemAddress::Tree) &&
                          T.intOr(Tre::process, -1) == ItemAddress::part(ind, ItemAddress::Process) && T.intOr(Tre::step, 0) - 1 == ItemAddress::part(ind, ItemAddress::Step);
    if (selected && widgets.size() >= 12 && widgets[11] && widgets[1]) {
        const Value& shown = widgets[11]->TABpar()[Tab::ind];
        const Value* versions = widgets[1]->TABpar_prev_at(ind);
        // With four versions, 0 to 2 are older ones and mark the row as undone; 3 and the negative
        // -1 both mean the newest.
        if (versions && ItemAddress::part(shown, ItemAddress::Version) >= 0 && ItemAddress::part(shown, ItemAddress::Version) < int(versions->size()) - 1) {
            undone = true;
            undoInd = shown;
        }
    }
    tree->setStepMarker(row, item, undone);
    if (auto* w = qobject_cast<StepItemWidget*>(tree->itemWidget(row, 1))) w->setFromITE(item);
}

// Leaves the older version on show when the user moves to another step. While the address is still
// that of the undone step nothing happens, so refreshing its status does not end the undo.
void Fluxa_Explorer::cancelUndo(std::optional<Value> ind) {
    if (!ind) {
        const TREpar& T = TRE();
        const int step = T.intOr(Tre::step, 0);
        // Same shift from the 1-based step to the address: step 2 becomes 1, the process row
        // becomes -1. The version part is -1.
        ind = Value::listOf({T.intOr(Tre::project, -1), T.intOr(Tre::tree, 0), T.intOr(Tre::process, -1),
                             step > 0 ? step - 1 : -1, -1});
    }
    if (!undoInd || sameStep(*undoInd, *ind)) return;
    Value newest = *undoInd;
    // Part 4 is the version; -1 stands for the newest.
    newest.list()[4] = -1;
    if (widgets.size() >= 12 && widgets[11]) widgets[11]->TABpar()[Tab::ind] = newest;
    // Has to be cleared before setITElayout below, which calls this method again.
    undoInd.reset();
    if (checkProcesses(newest)) {
        try {
            setITElayout(&ITEfromInd(newest));
        } catch (const std::exception&) {
        }
    }
}

void Fluxa_Explorer::updateSwitchMovies(const Value& ind, bool FlagStart) {
    updateProjectSwitchMovie(ind, FlagStart);
    updateProcessSwitchMovie(ind, FlagStart);
}

// A project without a switch is skipped, so callers need not check whether its row exists.
void Fluxa_Explorer::updateProjectSwitchMovie(const Value& ind, bool FlagStart) {
    if (!ind.isList()) return;
    if (ModernSwitch* sw = projectTree->projectSwitch(ItemAddress::part(ind, ItemAddress::Project))) FlagStart ? sw->startTimer() : sw->stopTimer();
}

// Process switches exist for the project on show only. Without the project test, a run in another
// project would turn the gear of whichever process has the same row number here.
void Fluxa_Explorer::updateProcessSwitchMovie(const Value& ind, bool FlagStart) {
    if (!ind.isList() || ItemAddress::part(ind, ItemAddress::Project) != currentProject()) return;
    if (ModernSwitch* sw = processTree->processSwitch(ItemAddress::part(ind, ItemAddress::Process))) FlagStart ? sw->startTimer() : sw->stopTimer();
}
