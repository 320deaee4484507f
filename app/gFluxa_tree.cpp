// The window's side of the step commands: the Vis logo's copy of graphical
// settings and the folder loop's copy, link and change of folder (the
// commands themselves are StepCopyLink's).

#include "app/gFluxa.h"
#include "app/ExplorerSync.h"

#include "app/Inheritance.h"
#include "app/StepCopyLink.h"
#include "app/StepBridges.h"
#include "app/StepLinks.h"
#include "app/WorkspaceFiles.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "explorer/ProcessStore.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

#include <QDir>
#include <QFileInfo>

namespace {

using In = INPpar::F;

} // namespace

// ================================================================ set-up

void gFluxa::makeStepCopyLink() {
    StepCopyLink::Host host;
    host.window = this;
    host.explorer = ui->Explorer;
    host.tabArea = ui->tabAreaWidget;
    host.progress = ui->progress_Proc;
    host.buttonLink = ui->button_link_step;
    host.store = [this]() -> Value& { return itemList(); };
    host.tab = [this](const QString& name) { return tab(name); };
    host.logTab = [this] { return w_Log_; };
    host.visTab = [this]() -> gFluxa_Tab* { return w_Vis_; };
    host.showStep = [this](const Value& ind, bool FlagAdjustPar, bool FlagBridge, gFluxa_Tab* widget) {
        bridges_->setTABpars_at(ind, FlagAdjustPar, FlagBridge, widget);
    };
    host.inheritance = [this](const Value& ind) { bridges_->inheritance(ind); };
    host.refreshStepItem = [this](ITEpar* item) { bridges_->refreshStepItem(item); };
    host.adjustSwitches = [this] { sync().adjustSwitches(); };
    host.IOVheritableSteps = [this] { return IOVheritableSteps(); };
    host.IOVcopy = [this](const Value& s, const Value& m) { bridges_->IOVcopy(s, m); };
    host.placeOf = [this](const Value& ind) { return files_->placeOf(ItemAddress::part(ind, ItemAddress::Project)); };
    stepCopyLink_ = std::make_unique<StepCopyLink>(std::move(host), nullptr);
}

void gFluxa::installStepCommands() {
    installFolderLoopHooks();
    // The Vis tab's logo copies graphical settings, from when the tab is built.
    tabWidgets_.onEachTab([this](int, gFluxa_Tab* tab) {
        if (tab != w_Vis_) return;
        if (auto* logo = w_Vis_->findChild<MyTabLabel*>(QStringLiteral("icon"))) {
            logo->addfuncclick.insert(QStringLiteral("copy_VIS"), [this] {
                tabDetail::guardedHandler(this, "copy graphical settings", [&] {
                    stepCopyLink_->copy_link_action(
                        [this](const Value& s, const Value& m) { stepCopyLink_->copy_VIS(s, m); }, false,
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
    ex->copy_pars = [this](const Value& s, const Value& m, bool FlagNew) {
        return stepCopyLink_->copy_pars(s, m, FlagNew);
    };
    ex->link_pars = [this](const Value& s, const Value& m, bool FlagSet) {
        return stepCopyLink_->link_pars(s, m, FlagSet);
    };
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
    // The step's other tabs take what the Input record passes and follow
    // the new folder as they would on show (an Output "Same as input" writes
    // there), then every tab checks its record (the Input tab's check words
    // the warnings).
    bridges_->adjustStoredStep(ind, QStringLiteral("Input"));
    bridges_->checkProcesses(true, ind);
}

// ================================================================ step records

void gFluxa::reset_step(const Value& ind) { stepCopyLink_->reset_step(ind); }
void gFluxa::unlink_pars(const Value& ind_slave) { stepCopyLink_->unlink_pars(ind_slave); }
ValueMap gFluxa::linkableSteps(bool FlagExcludeLinked) const { return stepCopyLink_->linkableSteps(FlagExcludeLinked); }
