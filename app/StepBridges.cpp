// The bridges between the tabs of the shown step: one version in every
// history, the cross-tab copies, the Log text and the modified marks; undo,
// redo and restore of the whole step; what a step passes on.

#include "app/StepBridges.h"

#include "app/ExplorerSlot.h"
#include "app/Inheritance.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/ItemAddress.h"
#include "core/LOGpar.h"
#include "explorer/ProcessStore.h"
#include "gui/StepTabs.h"
#include "gui/TabAreaWidget.h"
#include "tabs/vis/Vis_Tab.h"

#include <QApplication>

namespace {

using Base = TABpar::F;
using In = INPpar::F;
using Log = LOGpar::F;
using Gfl = GFLpar::F;
using Tre = TREpar::F;
using Ite = ITEpar::F;
using Spl = SPLpar::F;

bool hasRecord(gFluxa_Tab* tab) {
    const Value* none = tab->TABpar().find(Base::FlagNone);
    return !(none && none->toBool()) && tab->TABpar_at(tab->TABpar()[Base::ind]);
}

bool isNone(const TABpar& r) {
    const Value* none = r.find(Base::FlagNone);
    return none && none->isNumber() && none->toBool();
}

// The target keeps its bookkeeping fields and its types.
QStringList keptFields(const TABpar& target) {
    // Input, Output and Vis records name their types alike.
    QStringList keep{In::Process, In::Step};
    if (const Value* own = target.find(Base::parFields); own && own->isList())
        for (const Value& name : own->list())
            if (name.isText()) keep << name.toText();
    return keep;
}

} // namespace

StepBridges::StepBridges(Host host) : host_(std::move(host)) {}

StepBridges::~StepBridges() = default;

Value& StepBridges::store() const { return host_.explorer->workspaceStore(); }

gFluxa_Tab* StepBridges::tab(const QString& TABname) const { return host_.tabs[host_.tabs.indexOf(TABname)]; }

const Value& StepBridges::shownStepInd() const { return host_.tabArea->TABpar()[Base::ind]; }

void StepBridges::defineTABbridges() {
    stepTabs_ = std::make_unique<StepTabs>(host_.tabs);
    // Each tab gets its bridges when it is built, after the step's own.
    host_.tabs.onEachTab([this](int, gFluxa_Tab* tab) {
        // The step-wide version first, then the marks of a modified workspace.
        auto addToStep = tab->hooks().add_TABpar_bridge;
        tab->hooks().add_TABpar_bridge = [this, addToStep](const QString& tip, const Value& ind) {
            addToStep(tip, ind);
            markModified(ind);
            // The step's item follows the new version; then later steps and
            // untouched steps take what this one passes.
            const Value newInd = shownStepInd();
            if (ITEpar* item = itemAt(store(), newInd)) item->setInd(newInd);
            host_.adjustDependencies(newInd);
            passOn(newInd);
        };
        tab->hooks().setTABpar_bridge = [this, tab](bool FlagAdjustPar, bool FlagCallback) {
            setTABpar_bridge(tab, FlagAdjustPar, FlagCallback);
        };
    });
}

StepRecords StepBridges::currentRecords() const {
    StepRecords records;
    for (gFluxa_Tab* tab : host_.tabs)
        if (hasRecord(tab)) records.insert(tab->TABname(), &tab->TABpar());
    return records;
}

StepRecords StepBridges::storedRecords(const Value& ind) const {
    StepRecords records;
    for (gFluxa_Tab* tab : host_.tabs)
        if (::TABpar* r = tab->TABpar_at(ind); r && !isNone(*r)) records.insert(tab->TABname(), r);
    return records;
}

void StepBridges::adjustStoredStep(const Value& ind, const QString& changed) {
    const ITEpar* item = itemAt(store(), ind);
    if (!item) return;
    const StepRecords records = storedRecords(ind);
    bridgeStep(changed, records, *item);
    // The tabs' adjustments set no widget value that an edit would take.
    const FlagSettingParGuard guard;
    for (gFluxa_Tab* tab : host_.tabs) {
        if (tab->TABname() == changed || !records.contains(tab->TABname())) continue;
        adjustStoredRecord(tab, ind);
        bridgeStep(tab->TABname(), records, *item);
    }
}

void StepBridges::adjustStoredRecord(gFluxa_Tab* tab, const Value& ind) {
    // The tab adjusts through its current record, which goes back to the
    // step on show afterwards, every field of it.
    const std::unique_ptr<::TABpar> shown = tab->TABpar().duplicate();
    tab->TABpar().copyfrom(tab->TABpar_at(ind), QStringList{});
    tab->TABpar()[Base::ind] = ind;
    tab->hooks().adjustTABpar();
    tab->adjustTABparInd();
    tab->TABpar().copyfrom(shown.get(), QStringList{});
}

const ITEpar* StepBridges::shownItem() {
    const Value& ind = shownStepInd();
    if (!ind.isList() || ind.size() < 4) return nullptr;
    return itemAt(store(), ind);
}

void StepBridges::bridge(const QString& TABname) {
    const ITEpar* item = shownItem();
    if (!item) return;
    const BridgeEffects fx = bridgeStep(TABname, currentRecords(), *item, &tab(QStringLiteral("Calibration"))->TABpar_old(),
                                        &tab(QStringLiteral("Input_Mivra"))->TABpar_old());
    if (fx.resetVisSizes) static_cast<Vis_Tab*>(tab(QStringLiteral("Vis")))->FlagResetSizes = true;
    if (fx.inputSelection) {
        // The selection is no edit: it goes into the stored version as is.
        gFluxa_Tab* input = tab(QStringLiteral("Input"));
        if (::TABpar* stored = input->TABpar_at(input->TABpar()[Base::ind]))
            stored->setAttr(In::selection, input->TABpar()[In::selection]);
    }
    if (fx.mivraShown) host_.showMivraControls(*fx.mivraShown);
    if (fx.mivraPanes) {
        TabAreaWidget* area = host_.tabArea;
        Value& visible = area->TABpar()[Spl::FlagVisible];
        QList<bool> flags;
        for (int k = 0; k < area->tabWidgets.size(); ++k) {
            const QString name = area->tabWidgets[k]->TABname();
            if (name == QLatin1String("Input_Mivra") || name == QLatin1String("Process_Mivra") ||
                name == QLatin1String("Vis_Mivra")) {
                if (visible.isList() && std::size_t(k) < visible.size()) visible[std::size_t(k)] = *fx.mivraPanes;
                area->buttons[k]->setVisible(*fx.mivraPanes);
            }
            flags << (visible.isList() && std::size_t(k) < visible.size() ? visible[std::size_t(k)].toBool() : true);
        }
        flags << true;
        area->splitterResize(flags, false);
    }
}

void StepBridges::logBridge() {
    const ITEpar* item = shownItem();
    gFluxa_Tab* log = tab(QStringLiteral("Log"));
    if (!item || !hasRecord(log)) return;
    QStringList order;
    for (int k = 0; k < host_.tabs.size(); ++k)
        order << host_.tabs.name(k);
    log->TABpar().set(Log::text, logBridgeText(currentRecords(), order, *item));
}

void StepBridges::setTABpar_bridge(gFluxa_Tab* T, bool FlagAdjustPar, bool FlagCallback) {
    gFluxa_Tab* const log = tab(QStringLiteral("Log"));
    QPointer<QWidget> focus = QApplication::focusWidget();
    bridge(T->TABname());
    if (FlagAdjustPar)
        for (gFluxa_Tab* tab : host_.tabs)
            if (tab != T && hasRecord(tab)) {
                tab->hooks().adjustTABpar();
                bridge(tab->TABname());
            }
    // Only the tabs whose record really changed are drawn again.
    for (gFluxa_Tab* tab : host_.tabs) {
        if (tab == log || !hasRecord(tab)) continue;
        if (tab->TABpar_old().isDifferentFrom(tab->TABpar(), {Base::ind}, {}, true, false))
            tab->setTABpar(false, false, FlagCallback, false);
        else tab->TABpar_old().copyfrom(&tab->TABpar(), QStringList{Base::ind});
        if (!FlagCallback) tab->adjustTABparInd();
    }
    // The step's row follows the records now shown.
    ExplorerSlot* ex = host_.explorer;
    if (!ex->ITE.get(Ite::FlagNone) && shownItem()) {
        ex->ITE.FlagInit = false;
        ex->setITElayout();
    }
    if (hasRecord(log)) {
        if (log->TABpar().get(Base::flagRun) != RunState::running) {
            logBridge();
            if (log->TABpar_old().isDifferentFrom(log->TABpar(), {}, {}, true, false))
                log->setTABpar(false, false, FlagCallback, false);
            else log->TABpar_old().copyfrom(&log->TABpar(), QStringList{Base::ind});
            if (!FlagCallback) log->adjustTABparInd();
        } else {
            log->setTABpar(false, false, FlagCallback, false);
        }
    }
    if (!FlagCallback) {
        inheritance(T->TABpar()[Base::ind]);
        host_.adjustDependencies(T->TABpar()[Base::ind]);
    }
    host_.tabArea->display_controls();
    if (focus) {
        QApplication::processEvents();
        if (focus) focus->setFocus();
    }
}

void StepBridges::setTABpars_at(const Value& ind, bool FlagAdjustPar, bool FlagBridge, gFluxa_Tab* widget) {
    for (gFluxa_Tab* tab : host_.tabs)
        if (::TABpar* stored = tab->TABpar_at(ind)) {
            tab->TABpar().copyfrom(stored);
            tab->TABpar()[Base::ind] = stored->find(Base::ind) ? (*stored)[Base::ind] : ind;
        }
    (widget ? widget : host_.tabArea)->setTABpar(FlagAdjustPar, FlagBridge);
    host_.tabArea->display_controls();
}

void StepBridges::markModified(const Value& ind) {
    // The step's process, its project and the workspace are now unsaved.
    const QString now = currentTimeString();
    const QString date = QStringLiteral("Modified: ") + now;
    Value& store = this->store();
    if (ITEpar* process = itemAt(store, Value::listOf({ind[0], ind[1], ind[2], -1, 0}))) {
        process->set(Ite::modifiedDate, now);
        process->set(Ite::date, date);
    }
    Value::List& projects = store.list().at(storeLevel::projects).list();
    const int p = ind[0].toInt();
    if (p >= 0 && p < int(projects.size()) && projects[std::size_t(p)].isRecord()) {
        markUnsaved(projects[std::size_t(p)].record(), now);
    }
    markUnsaved(*host_.workspace, now);
    // The step's item and the explorer's copy of it take the new version;
    // the selection follows its stored project.
    const Value newInd = shownStepInd();
    if (ITEpar* item = itemAt(store, newInd)) {
        item->setInd(newInd);
        ITEpar& shown = host_.explorer->ITE;
        const Value& shownInd = shown[Base::ind];
        bool same = shownInd.isList() && shownInd.size() >= 4;
        for (std::size_t k = 0; k < 4 && same; ++k)
            same = shownInd[k].toInt() == newInd[k].toInt();
        if (same) shown.copyfrom(item);
    }
    ::TREpar& selection = host_.explorer->selection();
    const Value& current = selection.get(Tre::project);
    if (p >= 0 && p < int(projects.size()) && current.isNumber() && current.toInt() == p)
        selection.copyfrom(&projects[std::size_t(p)].record());
    host_.adjustItemWidgets(ind);
}

bool StepBridges::checkProcesses(bool FlagInit, const std::optional<Value>& ind) {
    auto visit = [this, FlagInit](ITEpar& item) {
        item.FlagInit = FlagInit;
        const Value address = item[Base::ind];
        for (gFluxa_Tab* tab : host_.tabs) {
            ::TABpar* r = tab->TABpar_at(address);
            if (!r) continue;
            if (FlagInit) {
                tab->hooks().checkTABpar(address);
                tab->hooks().setTABwarn(address);
            }
            r->FlagInit = FlagInit;
        }
    };
    Value& store = this->store();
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

void StepBridges::button_back_forward_action(int step) {
    {
        // A field being edited in the Input tab must not write into the
        // version being left.
        const FlagSettingParGuard guard;
        host_.window->setFocus();
    }
    if (!stepTabs_->moveVersions(step)) return;
    // A version never adjusted, and every calibration version (the tool's
    // controls follow its switch), is adjusted and bridged before it shows.
    TabAreaWidget* area = host_.tabArea;
    const Value& process = area->TABpar().get(Spl::Process);
    const bool calibration = process.isNumber() && process.toInt() == ProcessTypes::cal;
    const ::TABpar* version = area->TABpar_at(area->TABpar()[Base::ind]);
    const bool adjust = (version && !version->FlagInit) || calibration;
    if (adjust)
        for (gFluxa_Tab* tab : host_.tabs) {
            if (!hasRecord(tab)) continue;
            tab->hooks().adjustTABpar();
            if (calibration) bridge(tab->TABname());
        }
    for (gFluxa_Tab* tab : host_.tabs)
        if (hasRecord(tab)) tab->setTABpar(false, false);
    // The step's row: status of the version shown, and its undone mark.
    ExplorerSlot* ex = host_.explorer;
    if (!ex->ITE.get(Ite::FlagNone) && shownItem()) ex->setITElayout();
}

QList<gFluxa_Tab::HistoryEntry> StepBridges::historyMenuEntries(int direction) const {
    return host_.tabArea->historyMenuEntries(direction);
}

void StepBridges::bfContextMenu(int direction, const QPoint& globalPos) {
    TabAreaWidget* area = host_.tabArea;
    const std::optional<int> k = area->execHistoryMenu(direction, globalPos);
    if (!k) return;
    const Value& ind = area->TABpar()[Base::ind];
    const Value* versions = area->TABpar_prev_at(ind);
    int i = ind[4].toInt();
    if (i < 0 && versions) i += int(versions->size());
    if (*k != i) button_back_forward_action(*k - i);
}

void StepBridges::inheritance(const Value& ind) {
    if (!ind.isList() || ind.size() < 5) return;
    const bool passed = ::inheritance(store(), ind);
    refreshProcessRows(ind);
    if (passed) reloadShownStep(ind);
}

void StepBridges::refreshProcessRows(const Value& ind) {
    // Every item of the process is validated again and its row redrawn: a
    // change upstream shows in the state of the later steps. Redrawing
    // another step's row must not end the undo of the step on show.
    ExplorerSlot* ex = host_.explorer;
    const std::optional<Value> undone = ex->undoInd;
    for (int c = -1;; ++c) {
        ITEpar* item = itemAt(store(), Value::listOf({ind[0], ind[1], ind[2], c, 0}));
        if (!item) break;
        const Value address = (*item)[Base::ind];
        if (!checkProcesses(true, address)) continue;
        ex->undoInd.reset();
        ex->setITElayout(item);
    }
    ex->undoInd = undone;
}

void StepBridges::passOn(const Value& ind) {
    if (!ind.isList() || ind.size() < 5) return;
    const bool passed = ::inheritance(store(), ind);
    const bool recordsPassed = !::IOVinheritance(store(), ind).empty();
    // The steps that took this one's settings or records are checked again
    // once, so that their rows show what they now hold without being selected.
    refreshProcessRows(ind);
    if (passed || recordsPassed) reloadShownStep(ind);
}

void StepBridges::reloadShownStep(const Value& ind) {
    // A later step of the same process on show takes what was pushed into
    // its stored records.
    const Value& shown = shownStepInd();
    if (!shown.isList() || shown.size() < 5) return;
    for (int k = 0; k < 3; ++k)
        if (shown[std::size_t(k)].toInt() != ind[std::size_t(k)].toInt()) return;
    if (shown[3].toInt() == ind[3].toInt()) return;
    reloadShownRecords();
}

void StepBridges::reloadShownRecords() {
    for (gFluxa_Tab* tab : host_.tabs)
        if (::TABpar* stored = tab->TABpar_at(tab->TABpar()[Base::ind])) {
            const Value keep = tab->TABpar()[Base::ind];
            tab->TABpar().copyfrom(stored);
            tab->TABpar()[Base::ind] = keep;
            if (tab->TABpar_old().isDifferentFrom(tab->TABpar(), {Base::ind}, {}, true, false))
                tab->setTABpar(false, false, true, false);
        }
}

bool StepBridges::recheckStep(const Value& ind) {
    if (!checkProcesses(true, ind)) return false;
    const Value& shown = shownStepInd();
    bool same = shown.isList() && shown.size() >= 4 && ind.isList() && ind.size() >= 4;
    for (std::size_t k = 0; k < 4 && same; ++k)
        same = shown[k].toInt() == ind[k].toInt();
    if (same) reloadShownRecords();
    return true;
}

void StepBridges::showNewestOfUndoneStep() {
    ExplorerSlot* ex = host_.explorer;
    const Value shown = shownStepInd();
    if (!shown.isList() || shown.size() != 5 || !shown[4].isNumber()) return;
    const Value* versions = tab(QStringLiteral("Input"))->TABpar_prev_at(shown);
    const int i = shown[4].toInt();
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

void StepBridges::restoreCurrentSettings() {
    // The first tab whose shown record is not its newest version appends it,
    // under one label, to every history of the step.
    for (gFluxa_Tab* tab : host_.tabs) {
        if (!hasRecord(tab)) continue;
        const Value ind = tab->TABpar()[Base::ind];
        const Value newestInd = Value::listOf({ind[0], ind[1], ind[2], ind[3], -1});
        const ::TABpar* newest = tab->TABpar_at(newestInd);
        if (!newest || !tab->TABpar().isDifferentFrom(*newest, {Base::ind}, {}, false, false)) continue;
        const Value* versions = tab->TABpar_prev_at(ind);
        tab->TABpar()[Base::ind] = Value::listOf({ind[0], ind[1], ind[2], ind[3], int(versions->size()) - 1});
        tab->fullCallback(QStringLiteral("Restored configuration"));
        break;
    }
    const Value ind = shownStepInd();
    if (ind.isList() && ind.size() == 5) setTABpars_at(Value::listOf({ind[0], ind[1], ind[2], ind[3], -1}));
}

// ================================================================ input/output copy

QList<gFluxa_Tab*> StepBridges::IOVtabs() const {
    return {tab(QStringLiteral("Input")), tab(QStringLiteral("Output")), tab(QStringLiteral("Vis"))};
}

ValueMap StepBridges::IOVheritableSteps() const {
    ValueMap out;
    const Value& shown = host_.tabArea->TABpar().get(Base::ind);
    const int row = ItemAddress::part(shown, ItemAddress::Process);
    Value& store = this->store();
    ProcessView view(store, ItemAddress::part(shown, ItemAddress::Project), ItemAddress::part(shown, ItemAddress::Tree));
    if (row < 0 || row >= view.count()) return out;
    Value& items = view.items(row);
    for (std::size_t k = 1; k < items.size(); ++k) {
        if (!items[k].isRecord()) continue;
        const ::TABpar& step = items[k].record();
        const Value& ind = step.get(Ite::ind);
        if (!step.get(Ite::active) || ItemAddress::part(ind, ItemAddress::Step) == ItemAddress::part(shown, ItemAddress::Step)) continue;
        bool complete = true;
        for (gFluxa_Tab* tab : IOVtabs()) {
            const ::TABpar* r = tab->TABpar_at(ind);
            complete = complete && r && !isNone(*r);
        }
        if (!complete) continue;
        ValueMap entry;
        entry.insert(Base::ind.key(), ind);
        entry.insert(Ite::icon.key(), step[Ite::icon]);
        out.insert(step.get(Ite::name), Value(std::move(entry)));
    }
    return out;
}

void StepBridges::IOVcopy(const Value& ind_slave, const Value& ind_master) {
    // The target is always the step on show.
    Q_UNUSED(ind_slave);
    const ITEpar* master = itemAt(store(), ind_master);
    if (!master || isNone(*master)) return;
    for (gFluxa_Tab* tab : IOVtabs()) {
        const ::TABpar* source = tab->TABpar_at(ind_master);
        if (!source || isNone(*source) || isNone(tab->TABpar())) continue;
        tab->TABpar().copyfrom(source, keptFields(tab->TABpar()));
    }
    // What the checks derive (warnings of the source's own step type) is
    // derived again for this step before the newest version is compared.
    gFluxa_Tab* const input = tab(QStringLiteral("Input"));
    gFluxa_Tab* const output = tab(QStringLiteral("Output"));
    for (gFluxa_Tab* tab : {input, output}) {
        if (isNone(tab->TABpar())) continue;
        tab->hooks().adjustTABpar();
        tab->hooks().checkTABpar(Value());
        tab->hooks().setTABwarn(Value());
    }
    const bool FlagNewPar = input->isNewPar() || output->isNewPar();
    const Value ind = input->add_TABpar(QStringLiteral("Copy input/output data from step"), FlagNewPar);
    setTABpars_at(ind, true, true, input);
    ExplorerSlot* ex = host_.explorer;
    if (!ex->ITE.get(Ite::FlagNone)) ex->setITElayout();
}

// ================================================================ records of a step

void StepBridges::refreshStepItem(ITEpar* item) {
    if (!item) return;
    // The explorer's copy of the selected item follows the stored one, or
    // its next status pass would write the old state back.
    ExplorerSlot* ex = host_.explorer;
    if (ex->currentItemIsStep((*item)[Base::ind])) ex->ITE.copyfrom(item);
    ex->setITElayout(item);
}

const ::TABpar* StepBridges::stepTabRecord(const QString& tabName, const Value& ind, bool shown) const {
    for (gFluxa_Tab* tab : host_.tabs) {
        if (tab->TABname() != tabName) continue;
        ::TABpar* stored = tab->TABpar_at(ind);
        if (!stored || !shown) return stored;
        // While a newly selected step is being shown, the tabs set after the
        // asking one still show the previous step: read its stored version.
        const Value& shownInd = tab->TABpar().get(::TABpar::F::ind);
        for (std::size_t k = 0; k < 4; ++k)
            if (!shownInd.isList() || !ind.isList() || shownInd.size() <= k || ind.size() <= k || shownInd[k] != ind[k])
                return stored;
        return &tab->TABpar();
    }
    return nullptr;
}

const dataTreePar* StepBridges::stepRunRecord(const Value& ind) const {
    const ITEpar* item = itemAt(store(), ind);
    return item ? &item->procdata() : nullptr;
}

void StepBridges::visSelectionToInput(const Value& ind) {
    const ITEpar* item = itemAt(store(), ind);
    if (!item) return;
    const StepRecords records = storedRecords(ind);
    if (!bridgeStep(QStringLiteral("Vis"), records, *item).inputSelection) return;
    gFluxa_Tab* input = tab(QStringLiteral("Input"));
    if (ItemAddress::sameStep(input->TABpar()[Base::ind], ind))
        input->TABpar().setAttr(In::selection, (*stepRecord(records, QStringLiteral("Input")))[In::selection]);
}
