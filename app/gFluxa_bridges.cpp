// The bridges between the tabs of the shown step: one version in every
// history, the cross-tab copies, the Log text and the modified marks.

#include "app/gFluxa.h"

#include "app/Inheritance.h"
#include "app/StepCopyLink.h"
#include "app/TabBridge.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/ItemAddress.h"
#include "core/LOGpar.h"
#include "explorer/ProcessStore.h"
#include "gui/StepTabs.h"
#include "gui/TabAreaWidget.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

#include <QApplication>

namespace {

using Base = TABpar::F;
using In = INPpar::F;
using Log = LOGpar::F;
using Gfl = GFLpar::F;
using Tre = TREpar::F;
using Ite = ITEpar::F;
using Spl = SPLpar::F;

// A tab takes part in the bridges only when its record isn't flagged FlagNone (a missing flag
// counts as unset) and its history holds a version at the record's own address.
bool hasRecord(gFluxa_Tab* tab) {
    const Value* none = tab->TABpar().find(Base::FlagNone);
    return !(none && none->toBool()) && tab->TABpar_at(tab->TABpar()[Base::ind]);
}

} // namespace

// Installs the hooks that tie the tabs into one step. The callback runs for a tab when that tab is
// built, so a tab built late gets the same wrappers.
void gFluxa::defineTABbridges() {
    stepTabs_ = std::make_unique<StepTabs>(tabWidgets_);
    // Each tab gets its bridges when it is built, after the step's own.
    tabWidgets_.onEachTab([this](int, gFluxa_Tab* tab) {
        // The step-wide version first, then the marks of a modified workspace.
        auto addToStep = tab->hooks().add_TABpar_bridge;
        // addToStep is the hook as it stood before, captured by value, so the wrapper extends it
        // instead of calling itself. It has to run first: markModified and the lines below read
        // the new version's address from the tab area.
        tab->hooks().add_TABpar_bridge = [this, addToStep](const QString& tip, const Value& ind) {
            addToStep(tip, ind);
            markModified(ind);
            // The step's item follows the new version; then later steps and
            // untouched steps take what this one passes.
            const Value newInd = ui->tabAreaWidget->TABpar()[Base::ind];
            if (ITEpar* item = itemAt(itemList(), newInd)) item->setInd(newInd);
            // Linked steps are brought in line first, then the process's other steps take what
            // this one passes, and its Input, Output and Vis settings go last.
            stepCopyLink_->adjustDependencies(newInd);
            inheritance(newInd);
            IOVinheritance(newInd);
        };
        tab->hooks().setTABpar_bridge = [this, tab](bool FlagAdjustPar, bool FlagCallback) {
            setTABpar_bridge(tab, FlagAdjustPar, FlagCallback);
        };
    });
}

// The map holds pointers to the tabs' working records, not copies. It is built afresh for every
// bridge, so a tab that has no record at that moment is simply absent.
StepRecords gFluxa::currentRecords() const {
    StepRecords records;
    for (gFluxa_Tab* tab : tabWidgets_)
        if (hasRecord(tab)) records.insert(tab->TABname(), &tab->TABpar());
    return records;
}

// An address reads project, tree, process, step and version. The first four name the step, so a
// shorter one, or a value that is no list, gives null, and callers skip their work.
const ITEpar* gFluxa::shownItem() {
    const Value& ind = ui->tabAreaWidget->TABpar()[Base::ind];
    if (!ind.isList() || ind.size() < 4) return nullptr;
    return itemAt(itemList(), ind);
}

// bridgeStep works on the records and returns what has to happen outside them; the rest of this
// method applies those effects to widgets and stored versions. Nothing happens when no step is on
// show.
void gFluxa::bridge(const QString& TABname) {
    const ITEpar* item = shownItem();
    if (!item) return;
    const BridgeEffects fx = bridgeStep(TABname, currentRecords(), *item, &tab(QStringLiteral("Calibration"))->TABpar_old(),
                                        &w_Input_Mivra_->TABpar_old());
    if (fx.resetVisSizes) static_cast<Vis_Tab*>(tab(QStringLiteral("Vis")))->FlagResetSizes = true;
    if (fx.inputSelection) {
        // The selection is no edit: it goes into the stored version as is.
        if (::TABpar* stored = w_Input_->TABpar_at(w_Input_->TABpar()[Base::ind]))
            stored->setAttr(In::selection, w_Input_->TABpar()[In::selection]);
    }
    // The effect is optional: when it is empty the logo and the run button stay as they are, which
    // is not the same as false, which hides them.
    if (fx.mivraShown) {
        ui->logo_Mivra->setVisible(*fx.mivraShown);
        ui->button_Run_Mivra->setVisible(*fx.mivraShown);
    }
    if (fx.mivraPanes) {
        TabAreaWidget* area = ui->tabAreaWidget;
        // A reference, so the flags changed in the loop go straight into the tab area's own
        // record.
        Value& visible = area->TABpar()[Spl::FlagVisible];
        QList<bool> flags;
        for (int k = 0; k < area->tabWidgets.size(); ++k) {
            const QString name = area->tabWidgets[k]->TABname();
            if (name == QLatin1String("Input_Mivra") || name == QLatin1String("Process_Mivra") ||
                name == QLatin1String("Vis_Mivra")) {
                if (visible.isList() && std::size_t(k) < visible.size()) visible[std::size_t(k)] = *fx.mivraPanes;
                area->buttons[k]->setVisible(*fx.mivraPanes);
            }
            // The index is checked against the list's length, and a tab without a stored flag
            // counts as visible. With flags for 8 tabs, the tabs at k = 8 and above give true.
            flags << (visible.isList() && std::size_t(k) < visible.size() ? visible[std::size_t(k)].toBool() : true);
        }
        // The splitter gets one flag more than there are tabs, and this last one is always true.
        flags << true;
        area->splitterResize(flags, false);
    }
}

// Only the working text changes here; drawing the Log tab is left to the caller, which compares it
// with TABpar_old first.
void gFluxa::logBridge() {
    const ITEpar* item = shownItem();
    if (!item || !hasRecord(w_Log_)) return;
    w_Log_->TABpar().set(Log::text, logBridgeText(currentRecords(), tabNames_, *item));
}

// Settles the records before drawing: T is bridged, the other tabs are adjusted and bridged on
// request, the changed tabs are drawn, and then come the step's row, the Log, the later steps and
// the controls. Drawing earlier would show values that a later bridge still changes.
void gFluxa::setTABpar_bridge(gFluxa_Tab* T, bool FlagAdjustPar, bool FlagCallback) {
    // A QPointer, because redrawing and the event processing at the end can delete the widget; it
    // then reads as null.
    QPointer<QWidget> focus = QApplication::focusWidget();
    bridge(T->TABname());
    if (FlagAdjustPar)
        for (gFluxa_Tab* tab : tabWidgets_)
            if (tab != T && hasRecord(tab)) {
                // Each tab is bridged right after its own adjustment, so the tabs further on in
                // the loop are adjusted with its values already passed on.
                tab->hooks().adjustTABpar();
                bridge(tab->TABname());
            }
    // Only the tabs whose record really changed are drawn again.
    for (gFluxa_Tab* tab : tabWidgets_) {
        // The Log waits for its own block below, since its text is composed from the records of
        // the other tabs.
        if (tab == w_Log_ || !hasRecord(tab)) continue;
        // The address is left out of the comparison: moving to another version with equal settings
        // causes no redraw, only a quiet update of the old record.
        if (tab->TABpar_old().isDifferentFrom(tab->TABpar(), {Base::ind}, {}, true, false))
            tab->setTABpar(false, false, FlagCallback, false);
        else tab->TABpar_old().copyfrom(&tab->TABpar(), QStringList{Base::ind});
        if (!FlagCallback) tab->adjustTABparInd();
    }
    // The step's row follows the records now shown.
    ExplorerSlot* ex = ui->Explorer;
    if (!ex->ITE.get(Ite::FlagNone) && shownItem()) {
        ex->ITE.FlagInit = false;
        ex->setITElayout();
    }
    if (hasRecord(w_Log_)) {
        // While the step runs, logBridge is not called, so the text in the Log record is not
        // replaced by a composed one, and the tab is drawn without a comparison.
        if (w_Log_->TABpar().get(Base::flagRun) != RunState::running) {
            logBridge();
            if (w_Log_->TABpar_old().isDifferentFrom(w_Log_->TABpar(), {}, {}, true, false))
                w_Log_->setTABpar(false, false, FlagCallback, false);
            else w_Log_->TABpar_old().copyfrom(&w_Log_->TABpar(), QStringList{Base::ind});
            if (!FlagCallback) w_Log_->adjustTABparInd();
        } else {
            w_Log_->setTABpar(false, false, FlagCallback, false);
        }
    }
    // With the callback on, a new version passes its values on through add_TABpar_bridge. Without
    // it that hook isn't relied on, so the later and linked steps are updated here.
    if (!FlagCallback) {
        inheritance(T->TABpar()[Base::ind]);
        stepCopyLink_->adjustDependencies(T->TABpar()[Base::ind]);
    }
    ui->tabAreaWidget->display_controls();
    if (focus) {
        // Pending events are handled before the focus goes back, and they may delete the widget,
        // hence the second test.
        QApplication::processEvents();
        if (focus) focus->setFocus();
    }
}

// Loads the stored records at ind into the working records, then draws through one widget: the
// given one, or the tab area by default. A tab with no version at ind keeps its working record.
void gFluxa::setTABpars_at(const Value& ind, bool FlagAdjustPar, bool FlagBridge, gFluxa_Tab* widget) {
    for (gFluxa_Tab* tab : tabWidgets_)
        if (::TABpar* stored = tab->TABpar_at(ind)) {
            tab->TABpar().copyfrom(stored);
            // The stored record's own address wins over the one asked for. A request with version
            // -1, the newest, thus ends with the address the record carries.
            tab->TABpar()[Base::ind] = stored->find(Base::ind) ? (*stored)[Base::ind] : ind;
        }
    (widget ? widget : ui->tabAreaWidget)->setTABpar(FlagAdjustPar, FlagBridge);
    ui->tabAreaWidget->display_controls();
}

// Marks everything that contains the step, from the inside out: process, project, workspace. The
// copies held by the explorer and the selection are refreshed last, from the records already
// changed.
void gFluxa::markModified(const Value& ind) {
    // The step's process, its project and the workspace are now unsaved.
    const QString now = currentTimeString();
    const QString date = QStringLiteral("Modified: ") + now;
    Value& store = itemList();
    // Step -1 is the process's own item. For a step at {0, 1, 2, 3, 4} the process is found at {0,
    // 1, 2, -1, 0}.
    if (ITEpar* process = itemAt(store, Value::listOf({ind[0], ind[1], ind[2], -1, 0}))) {
        process->set(Ite::modifiedDate, now);
        process->set(Ite::date, date);
    }
    Value::List& projects = store.list().at(storeLevel::projects).list();
    const int p = ind[0].toInt();
    // The project entry is touched only when the index is in range and the entry is a record.
    if (p >= 0 && p < int(projects.size()) && projects[std::size_t(p)].isRecord()) {
        ::TABpar& project = projects[std::size_t(p)].record();
        project.set(Tre::modifiedDate, now);
        project.set(Tre::date, date);
        project.set(Tre::FlagSaved, false);
    }
    GFLpar_.set(Gfl::modifiedDate, now);
    GFLpar_.set(Gfl::date, date);
    GFLpar_.set(Gfl::FlagSaved, false);
    // The step's item and the explorer's copy of it take the new version;
    // the selection follows its stored project.
    const Value newInd = ui->tabAreaWidget->TABpar()[Base::ind];
    if (ITEpar* item = itemAt(store, newInd)) {
        item->setInd(newInd);
        ITEpar& shown = ui->Explorer->ITE;
        const Value& shownInd = shown[Base::ind];
        // Only the first four entries are compared, so {0, 1, 2, 3, 4} and {0, 1, 2, 3, 5} count
        // as the same step in two versions.
        bool same = shownInd.isList() && shownInd.size() >= 4;
        for (std::size_t k = 0; k < 4 && same; ++k)
            same = shownInd[k].toInt() == newInd[k].toInt();
        if (same) shown.copyfrom(item);
    }
    const Value& current = TREpar().get(Tre::project);
    // The selection is a copy of one stored project. It is refreshed only if that project is the
    // one just marked; otherwise it would turn into another project's record.
    if (p >= 0 && p < int(projects.size()) && current.isNumber() && current.toInt() == p)
        TREpar().copyfrom(&projects[std::size_t(p)].record());
    adjustItemWidgets(ind);
}

// With FlagInit true the records are checked and their warnings set; with false only the marks are
// cleared, so that a later pass can check them. Without ind the whole store is visited. False is
// returned only when a given address leads to no item.
bool gFluxa::checkProcesses(bool FlagInit, const std::optional<Value>& ind) {
    auto visit = [this, FlagInit](ITEpar& item) {
        item.FlagInit = FlagInit;
        const Value address = item[Base::ind];
        for (gFluxa_Tab* tab : tabWidgets_) {
            ::TABpar* r = tab->TABpar_at(address);
            if (!r) continue;
            if (FlagInit) {
                // The check comes before the warning, and the record's own mark is set after both.
                tab->hooks().checkTABpar(address);
                tab->hooks().setTABwarn(address);
            }
            r->FlagInit = FlagInit;
        }
    };
    Value& store = itemList();
    // Four entries are enough to find the item; a version as fifth entry is optional.
    if (ind) {
        ITEpar* item = ind->isList() && ind->size() >= 4 ? itemAt(store, *ind) : nullptr;
        if (!item) return false;
        visit(*item);
        return true;
    }
    for (Value& project : store.list().at(storeLevel::processes).list())
        for (Value& tree : project.list())
            for (Value& process : tree.list())
                for (Value& item : process.list())
                    if (item.isRecord())
                        if (auto* ite = dynamic_cast<ITEpar*>(&item.record())) visit(*ite);
    return true;
}

// Moves the whole step by `step` versions, negative for back. Nothing is drawn when moveVersions
// refuses the move.
void gFluxa::button_back_forward_action(int step) {
    {
        // A field being edited in the Input tab must not write into the
        // version being left.
        const FlagSettingParGuard guard;
        // Taking the focus away ends a running edit while the guard is alive. The inner block ends
        // the guard before the versions move.
        setFocus();
    }
    if (!stepTabs_->moveVersions(step)) return;
    // A version never adjusted, and every calibration version (the tool's
    // controls follow its switch), is adjusted and bridged before it shows.
    TabAreaWidget* area = ui->tabAreaWidget;
    const Value& process = area->TABpar().get(Spl::Process);
    const bool calibration = process.isNumber() && process.toInt() == ProcessTypes::cal;
    const ::TABpar* version = area->TABpar_at(area->TABpar()[Base::ind]);
    // A missing version doesn't ask for an adjustment by itself; only a version with FlagInit
    // unset or a calibration process does.
    const bool adjust = (version && !version->FlagInit) || calibration;
    if (adjust)
        for (gFluxa_Tab* tab : tabWidgets_) {
            if (!hasRecord(tab)) continue;
            tab->hooks().adjustTABpar();
            if (calibration) bridge(tab->TABname());
        }
    // Drawing has a loop of its own, after the adjustments, because a calibration bridge may
    // change the record of a tab already passed.
    for (gFluxa_Tab* tab : tabWidgets_)
        if (hasRecord(tab)) tab->setTABpar(false, false);
    // The step's row: status of the version shown, and its undone mark.
    ExplorerSlot* ex = ui->Explorer;
    if (!ex->ITE.get(Ite::FlagNone) && shownItem()) ex->setITElayout();
}

QList<gFluxa_Tab::HistoryEntry> gFluxa::historyMenuEntries(int direction) const {
    return ui->tabAreaWidget->historyMenuEntries(direction);
}

void gFluxa::bfContextMenu(int direction, const QPoint& globalPos) {
    TabAreaWidget* area = ui->tabAreaWidget;
    const std::optional<int> k = area->execHistoryMenu(direction, globalPos);
    if (!k) return;
    const Value& ind = area->TABpar()[Base::ind];
    const Value* versions = area->TABpar_prev_at(ind);
    // A negative version counts from the end. With 6 versions -1 becomes 5, so choosing entry 2
    // moves by 2 - 5 = -3.
    int i = ind[4].toInt();
    if (i < 0 && versions) i += int(versions->size());
    if (*k != i) button_back_forward_action(*k - i);
}

// The `::` calls the free function on the store; without it the method would call itself. The rows
// are refreshed even if nothing was passed, the shown step only if something was.
void gFluxa::inheritance(const Value& ind) {
    if (!ind.isList() || ind.size() < 5) return;
    const bool passed = ::inheritance(itemList(), ind);
    refreshProcessRows(ind);
    if (passed) reloadShownStep(ind);
}

void gFluxa::refreshProcessRows(const Value& ind) {
    // Every item of the process is validated again and its row redrawn: a
    // change upstream shows in the state of the later steps. Redrawing
    // another step's row must not end the undo of the step on show.
    ExplorerSlot* ex = ui->Explorer;
    const std::optional<Value> undone = ex->undoInd;
    // c = -1 is the process's own item, then come steps 0, 1, 2 and so on until no item is found.
    for (int c = -1;; ++c) {
        ITEpar* item = itemAt(itemList(), Value::listOf({ind[0], ind[1], ind[2], c, 0}));
        if (!item) break;
        const Value address = (*item)[Base::ind];
        if (!checkProcesses(true, address)) continue;
        // Cleared before every row, since drawing one may set it again; the value kept above is
        // put back after the loop.
        ex->undoInd.reset();
        ex->setITElayout(item);
    }
    ex->undoInd = undone;
}

void gFluxa::IOVinheritance(const Value& ind) {
    if (!ind.isList() || ind.size() < 5) return;
    if (!::IOVinheritance(itemList(), ind).empty()) reloadShownStep(ind);
}

// Reloads only when the shown step is in the same process but is not the step at ind. For ind {0,
// 0, 1, 2, 5} a shown {0, 0, 1, 4, 3} is reloaded; {0, 0, 1, 2, 5} and {0, 0, 2, 4, 3} are not.
void gFluxa::reloadShownStep(const Value& ind) {
    // A later step of the same process on show takes what was pushed into
    // its stored records.
    const Value& shown = ui->tabAreaWidget->TABpar()[Base::ind];
    if (!shown.isList() || shown.size() < 5) return;
    for (int k = 0; k < 3; ++k)
        if (shown[std::size_t(k)].toInt() != ind[std::size_t(k)].toInt()) return;
    if (shown[3].toInt() == ind[3].toInt()) return;
    reloadShownRecords();
}

void gFluxa::reloadShownRecords() {
    for (gFluxa_Tab* tab : tabWidgets_)
        if (::TABpar* stored = tab->TABpar_at(tab->TABpar()[Base::ind])) {
            // The address is kept across the copy, so the tab stays on the version it was showing.
            const Value keep = tab->TABpar()[Base::ind];
            tab->TABpar().copyfrom(stored);
            tab->TABpar()[Base::ind] = keep;
            if (tab->TABpar_old().isDifferentFrom(tab->TABpar(), {Base::ind}, {}, true, false))
                tab->setTABpar(false, false, true, false);
        }
}

// Checks the stored records of one step again. Since the tabs work on copies, they are reloaded if
// that step is on show, whatever its version. False means that the address leads to no item.
bool gFluxa::recheckStep(const Value& ind) {
    if (!checkProcesses(true, ind)) return false;
    const Value& shown = ui->tabAreaWidget->TABpar()[Base::ind];
    bool same = shown.isList() && shown.size() >= 4 && ind.isList() && ind.size() >= 4;
    for (std::size_t k = 0; k < 4 && same; ++k)
        same = shown[k].toInt() == ind[k].toInt();
    if (same) reloadShownRecords();
    return true;
}

void gFluxa::showNewestOfUndoneStep() {
    ExplorerSlot* ex = ui->Explorer;
    const Value shown = ui->tabAreaWidget->TABpar()[Base::ind];
    if (!shown.isList() || shown.size() != 5 || !shown[4].isNumber()) return;
    // Histories move together across the step, so the Input tab's history tells how many versions
    // there are.
    const Value* versions = w_Input_->TABpar_prev_at(shown);
    const int i = shown[4].toInt();
    // Only an older version goes on. With 5 versions, index 4 is already the newest and returns,
    // as does -1, while index 2 moves on to the newest.
    if (!versions || i < 0 || i >= int(versions->size()) - 1) return;
    ex->undoInd.reset();
    Value newest = shown;
    newest[4] = -1;
    setTABpars_at(newest);
    if (!ex->ITE.get(Ite::FlagNone)) {
        ex->ITE.FlagInit = false;
        ex->setITElayout();
    }
}

void gFluxa::restoreCurrentSettings() {
    // The first tab whose shown record is not its newest version appends it,
    // under one label, to every history of the step.
    for (gFluxa_Tab* tab : tabWidgets_) {
        if (!hasRecord(tab)) continue;
        const Value ind = tab->TABpar()[Base::ind];
        const Value newestInd = Value::listOf({ind[0], ind[1], ind[2], ind[3], -1});
        const ::TABpar* newest = tab->TABpar_at(newestInd);
        // The address is ignored here: an older version with the same settings as the newest one
        // needs no restoring.
        if (!newest || !tab->TABpar().isDifferentFrom(*newest, {Base::ind}, {}, false, false)) continue;
        const Value* versions = tab->TABpar_prev_at(ind);
        // The record is addressed as the newest version, index 4 of 5, before the callback, so
        // that the restored settings are added at the end of the history.
        tab->TABpar()[Base::ind] = Value::listOf({ind[0], ind[1], ind[2], ind[3], int(versions->size()) - 1});
        tab->fullCallback(QStringLiteral("Restored configuration"));
        // One callback is enough, as the new version goes into every history of the step; going on
        // would add a second one.
        break;
    }
    // The shown records are loaded again from the newest version, also when nothing had to be
    // restored.
    const Value ind = ui->tabAreaWidget->TABpar()[Base::ind];
    if (ind.isList() && ind.size() == 5) setTABpars_at(Value::listOf({ind[0], ind[1], ind[2], ind[3], -1}));
}
