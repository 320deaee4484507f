// Step reset, copy and link of the main window: the four step buttons under
// the process tree, the Vis logo's copy of graphical settings, the link
// bookkeeping and the copy of a master onto its slaves (see StepLinks.h for
// the store side).

#include "app/gFluxa.h"

#include "app/Inheritance.h"
#include "app/StepLinks.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/ItemAddress.h"
#include "core/LOGpar.h"
#include "core/procTools.h"
#include "explorer/ProcessStore.h"
#include "explorer/TreeIcons.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/log/Log_Tab.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

#include <QCursor>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

using Base = TABpar::F;
using In = INPpar::F;
using Log = LOGpar::F;
using Ite = ITEpar::F;

bool sameStep(const Value& a, const Value& b, std::size_t parts = ItemAddress::Version) {
    return ItemAddress::samePrefix(a, b, parts);
}

bool hasLink(const TABpar& r) {
    const Value* l = r.find(Base::link);
    return l && l->isList() && l->size() >= 4;
}

} // namespace

// ================================================================ set-up

void gFluxa::installStepCommands() {
    installFolderLoopHooks();
    chooseStep = [this](const QString& title, const QIcon& icon, const ValueMap& candidates) -> std::optional<QString> {
        QMenu menu(this);
        QAction* head = menu.addAction(icon, title);
        head->setEnabled(false);
        menu.addSeparator();
        for (const auto& [key, value] : candidates) {
            const Value* iconName = value.isMap() ? value.map().find(Ite::icon.key()) : nullptr;
            QAction* a = menu.addAction(iconName ? TreeIcons::icon(iconName->toText()) : QIcon(),
                                        QStringLiteral(" ") + key.text());
            a->setData(key.text());
        }
        QAction* chosen = menu.exec(QCursor::pos());
        if (!chosen || chosen == head) return std::nullopt;
        return chosen->data().toString();
    };
    // The Vis tab's logo copies graphical settings, from when the tab is built.
    tabWidgets_.onEachTab([this](int, gFluxa_Tab* tab) {
        if (tab != w_Vis_) return;
        if (auto* logo = w_Vis_->findChild<MyTabLabel*>(QStringLiteral("icon"))) {
            logo->addfuncclick.insert(QStringLiteral("copy_VIS"), [this] {
                tabDetail::guardedHandler(this, "copy graphical settings", [&] {
                    copy_link_action([this](const Value& s, const Value& m) { copy_VIS(s, m); }, false,
                                     QStringLiteral("Copy graphical settings from..."),
                                     QIcon(icons_path() + QStringLiteral("brush_cursor.png")));
                });
            });
            logo->setCustomCursor();
        }
    });
}

void gFluxa::installFolderLoopHooks() {
    ExplorerSlot* ex = ui->Explorer;
    ex->copy_pars = [this](const Value& s, const Value& m, bool FlagNew) { return copy_pars(s, m, FlagNew); };
    ex->link_pars = [this](const Value& s, const Value& m, bool FlagSet) { return link_pars(s, m, FlagSet); };
    ex->changeFolder = [this](const Value& ind, const QString& folder) { changeInputFolder(ind, folder); };
    ex->resetRunRecord = [this](const Value& ind) { stepLinks::resetRunRecord(itemList(), ind); };
}

void gFluxa::changeInputFolder(const Value& ind, const QString& folder) {
    Value& store = itemList();
    ITEpar* item = itemAt(store, ind);
    ::TABpar* INP = w_Input_->TABpar_at(ind);
    if (!item || !INP) return;
    const QString path = myStandardPath(folder);
    INP->set(In::path, path);
    // The image list stays as copied; which of its files the new folder
    // holds is found again.
    Value& imList = (*INP)[In::imList];
    Value& imEx = (*INP)[In::imEx];
    if (imList.isList() && imEx.isList())
        for (std::size_t c = 0; c < imList.size() && c < imEx.size(); ++c)
            for (std::size_t f = 0; f < imList[c].size() && f < imEx[c].size(); ++f)
                for (std::size_t i = 0; i < imList[c][f].size() && i < imEx[c][f].size(); ++i)
                    imEx[c][f][i] = QFileInfo::exists(path + imList[c][f][i].toText());
    INP->set(In::OptionValidPath, QDir(path).exists() ? 1 : 0);
    // The step's other tabs take what the Input record passes, then every
    // tab checks its record (the Input tab's check words the warnings).
    StepRecords records;
    for (gFluxa_Tab* tab : tabWidgets_)
        if (::TABpar* r = tab->TABpar_at(ind)) {
            const Value* none = r->find(Base::FlagNone);
            if (!(none && none->toBool())) records.insert(tab->TABname(), r);
        }
    bridgeStep(QStringLiteral("Input"), records, *item);
    checkProcesses(true, ind);
}

void gFluxa::refreshStepItem(ITEpar* item) {
    if (!item) return;
    // The explorer's copy of the selected item follows the stored one, or
    // its next status pass would write the old state back.
    ExplorerSlot* ex = ui->Explorer;
    if (ex->currentItemIsStep((*item)[Base::ind])) ex->ITE.copyfrom(item);
    ex->setITElayout(item);
}

const Value& gFluxa::shownStepInd() const { return ui->tabAreaWidget->TABpar()[Base::ind]; }

// ================================================================ reset

void gFluxa::button_reset_step_action() {
    tabDetail::guardedHandler(this, "reset step", [&] {
        const Value ind = ui->Explorer->ITE[Base::ind];
        if (!questionDialog(this, QStringLiteral("Are you sure you want to reset the current process step? This "
                                                 "operation will affect all the subsequent steps in the process and it "
                                                 "is irreversible!")))
            return;
        reset_step(ind);
    });
}

void gFluxa::reset_step(const Value& ind) {
    if (!itemAt(itemList(), ind)) return;
    FlagSettingParGuard guard;
    Value& store = itemList();
    const int p = ItemAddress::part(ind, ItemAddress::Step, 0);
    for (const Value& step : stepLinks::resetOrder(store, ind)) {
        stepLinks::resetRunRecord(store, step);
        ITEpar* item = itemAt(store, step);
        if (ItemAddress::part(step, ItemAddress::Step) >= p) {
            adjustDependencies(step);
            inheritance(step);
            if (Value* logs = tabVersions(store, QStringLiteral("Log"), step))
                if (logs->isList() && logs->size() > 0 && (*logs)[logs->size() - 1].isRecord())
                    (*logs)[logs->size() - 1].record().set(Log::progress, 0);
            if (w_Log_ && sameStep(w_Log_->TABpar()[Base::ind], step)) {
                w_Log_->TABpar().set(Log::progress, 0);
                if (auto* log = dynamic_cast<Log_Tab*>(w_Log_)) log->setLOGlayout();
            }
        }
        if (item) refreshStepItem(item);
    }
    ui->progress_Proc->setValue(0);
    ITEpar* item = itemAt(store, ind);
    const bool calibration = item && item->get(Ite::Step).toCode() == StepTypes::cal;
    if (sameStep(shownStepInd(), ind))
        setTABpars_at(ItemAddress::ofStep(ind, p, item ? ItemAddress::part((*item)[Base::ind], ItemAddress::Version) : -1), true, true,
                      tab(calibration ? QStringLiteral("Calibration") : QStringLiteral("Vis")));
    if (sameStep(shownStepInd(), ind, 3) && ui->Explorer->currentTree)
        ui->Explorer->arrangeCurrentProcess(ui->Explorer->currentTree);
    adjustSwitches();
}

// ================================================================ links

void gFluxa::setLinks(const Value& ind_slave, const Value& ind_master, bool FlagUnlink, const Value& ind_slave_new,
                      const Value& ind_master_new) {
    Value& store = itemList();
    ::setLinks(store, ind_slave, ind_master, FlagUnlink, ind_slave_new, ind_master_new);
    if (!FlagUnlink) return;
    // The master may list the slave at another version: drop every entry
    // naming this step.
    ITEpar* master = itemAt(store, ind_master_new.isNull() ? ind_master : ind_master_new);
    if (!master) return;
    Value& deps = (*master)[Ite::dependencies];
    if (!deps.isList()) return;
    auto& l = deps.list();
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Value& d) { return sameStep(d, ind_slave); }), l.end());
}

void gFluxa::unlink_pars(const Value& ind_slave) {
    ITEpar* item = itemAt(itemList(), ind_slave);
    if (!item || !hasLink(*item)) return;
    const Value own = (*item)[Base::ind];
    const Value master = (*item)[Base::link];
    setLinks(own, master, true);
    refreshStepItem(item);
    if (sameStep(shownStepInd(), own)) setTABpars_at(shownStepInd(), false, true);
    adjustSwitches();
}

void gFluxa::adjustDependencies(const Value& ind) {
    Value& store = itemList();
    ITEpar* master = itemAt(store, ind);
    if (!master) return;
    const Value masterInd = (*master)[Base::ind];
    const Value deps = (*master)[Ite::dependencies];
    if (!deps.isList()) return;
    for (const Value& slave : deps.list()) {
        QString why;
        if (!stepLinks::copyPars(store, slave, masterInd, false, &why)) {
            pri.Error.red(QStringLiteral("The linked step %1 does not follow its master %2: %3")
                              .arg(slave.str(), masterInd.str(), why));
            continue;
        }
        ::setLinks(store, slave, masterInd);
        if (ITEpar* s = itemAt(store, slave)) refreshStepItem(s);
        if (sameStep(shownStepInd(), slave)) setTABpars_at(shownStepInd(), false, true);
    }
}

// ================================================================ copy

bool gFluxa::checkCamCompatibility(const Value& ind_slave, const Value& ind_master) {
    const auto mismatch = stepLinks::cameraMismatch(itemList(), ind_slave, ind_master);
    if (!mismatch) return true;
    warningDialog(this, stepLinks::cameraMessage(mismatch->first, mismatch->second));
    return false;
}

std::optional<Value> gFluxa::copy_pars(const Value& ind_slave, const Value& ind_master, bool FlagNew) {
    Value& store = itemList();
    QString why;
    const std::optional<Value> newInd = stepLinks::copyPars(store, ind_slave, ind_master, FlagNew, &why);
    if (!newInd) {
        pri.Error.red(QStringLiteral("Step %1 not copied from %2: %3").arg(ind_slave.str(), ind_master.str(), why));
        return std::nullopt;
    }
    getInheritance(store, *newInd);
    inheritance(*newInd);
    ui->Explorer->undoInd.reset();
    if (ITEpar* item = itemAt(store, *newInd)) refreshStepItem(item);
    adjustSwitches();
    return newInd;
}

std::optional<Value> gFluxa::copy_pars_proc(const Value& ind_slave, const Value& ind_master, bool FlagNew, bool FlagSet) {
    return copyOrLink(ind_slave, ind_master, FlagNew, FlagSet, false);
}

std::optional<Value> gFluxa::link_pars(const Value& ind_slave, const Value& ind_master, bool FlagSet) {
    return copyOrLink(ind_slave, ind_master, true, FlagSet, true);
}

std::optional<Value> gFluxa::copyOrLink(const Value& ind_slave, const Value& ind_master, bool, bool FlagSet, bool link) {
    if (!checkCamCompatibility(ind_slave, ind_master)) return std::nullopt;
    Value& store = itemList();
    std::optional<Value> last;
    for (const auto& [slave, master] : stepLinks::pairsUpTo(store, ind_slave, ind_master)) {
        if (link)
            if (ITEpar* item = itemAt(store, slave); item && hasLink(*item)) setLinks((*item)[Base::ind], (*item)[Base::link], true);
        // Always a new version, so that the copy can be undone.
        std::optional<Value> newInd = copy_pars(slave, master, true);
        if (!newInd) continue;
        if (link) setLinks(*newInd, master);
        if (sameStep(*newInd, ind_slave)) last = newInd;
    }
    if (FlagSet && last && sameStep(shownStepInd(), *last, 3)) {
        if (ProcessTree* tree = ui->Explorer->currentTree) ui->Explorer->arrangeCurrentProcess(tree);
        ui->Explorer->selectStep();
    }
    return last;
}

Value gFluxa::copy_VIS(const Value& ind_slave, const Value& ind_master) {
    // A Vis tab not built yet shows nothing to refresh.
    if (stepLinks::copyVIS(itemList(), ind_slave, ind_master) && w_Vis_ && w_Vis_->formBuilt() &&
        sameStep(w_Vis_->TABpar()[Base::ind], ind_slave))
        w_Vis_->setTABpar_at(w_Vis_->TABpar()[Base::ind], true, true);
    return ind_slave;
}

// ================================================================ candidates and popups

ValueMap gFluxa::linkableSteps(bool FlagExcludeLinked) const {
    const Value shown = shownStepInd();
    if (!shown.isList() || shown.size() < 4) return {};
    return stepLinks::linkableSteps(const_cast<gFluxa*>(this)->itemList(), shown, FlagExcludeLinked);
}

std::optional<QString> gFluxa::copy_link_action(const std::function<void(const Value&, const Value&)>& fun,
                                                bool FlagExcludeLinked, const QString& menuTitle, const QIcon& icon,
                                                const QString& message, int stepListType) {
    const ValueMap candidates = stepListType == 1 ? IOVheritableSteps() : linkableSteps(FlagExcludeLinked);
    if (candidates.empty()) {
        showTip(this, message);
        return std::nullopt;
    }
    const std::optional<QString> chosen = chooseStep ? chooseStep(menuTitle, icon, candidates) : std::nullopt;
    if (!chosen) return std::nullopt;
    const Value* entry = candidates.find(*chosen);
    if (!entry || !entry->isMap()) return std::nullopt;
    const Value* ind = entry->map().find(Base::ind.key());
    if (ind) fun(ui->Explorer->ITE[Base::ind], *ind);
    return chosen;
}

void gFluxa::button_step_inherit_action() {
    tabDetail::guardedHandler(this, "copy input/output data", [&] {
        copy_link_action([this](const Value& s, const Value& m) { IOVcopy(s, m); }, false,
                         QStringLiteral("Copy input/output data from..."), QIcon(),
                         QStringLiteral("No process step available!"), 1);
    });
}

void gFluxa::button_copy_step_action() {
    tabDetail::guardedHandler(this, "copy step", [&] {
        copy_link_action([this](const Value& s, const Value& m) { copy_pars_proc(s, m, true); }, false,
                         QStringLiteral("Copy step from..."));
    });
}

void gFluxa::button_link_step_action() {
    tabDetail::guardedHandler(this, "link step", [&] {
        QPushButton* button = ui->button_link_step;
        const Value current = ui->Explorer->ITE[Base::ind];
        std::optional<QString> chosen;
        if (button->isChecked())
            chosen = copy_link_action([this](const Value& s, const Value& m) { link_pars(s, m); }, true,
                                      QStringLiteral("Link step to..."));
        if (!chosen) {
            unlink_pars(current);
            button->setChecked(false);
        }
        ui->tabAreaWidget->display_controls();
    });
}
