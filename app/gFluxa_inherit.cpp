// "Copy input/output data from...": the shown step takes the Input, Output
// and Vis records of another step of its process, as one new version.

#include "app/gFluxa.h"

#include "core/INPpar.h"
#include "core/ItemAddress.h"
#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

namespace {

using Base = TABpar::F;
using In = INPpar::F;
using Ite = ITEpar::F;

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

QList<gFluxa_Tab*> gFluxa::IOVtabs() const { return {w_Input_, w_Output_, tab(QStringLiteral("Vis"))}; }

ValueMap gFluxa::IOVheritableSteps() const {
    ValueMap out;
    const Value& shown = ui->tabAreaWidget->TABpar().get(Base::ind);
    const int row = ItemAddress::part(shown, ItemAddress::Process);
    Value& store = const_cast<gFluxa*>(this)->explorer_->workspaceStore();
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

void gFluxa::IOVcopy(const Value& ind_slave, const Value& ind_master) {
    // The target is always the step on show.
    Q_UNUSED(ind_slave);
    const ITEpar* master = itemAt(itemList(), ind_master);
    if (!master || isNone(*master)) return;
    for (gFluxa_Tab* tab : IOVtabs()) {
        const ::TABpar* source = tab->TABpar_at(ind_master);
        if (!source || isNone(*source) || isNone(tab->TABpar())) continue;
        tab->TABpar().copyfrom(source, keptFields(tab->TABpar()));
    }
    // What the checks derive (warnings of the source's own step type) is
    // derived again for this step before the newest version is compared.
    for (gFluxa_Tab* tab : {w_Input_, w_Output_}) {
        if (isNone(tab->TABpar())) continue;
        tab->hooks().adjustTABpar();
        tab->hooks().checkTABpar(Value());
        tab->hooks().setTABwarn(Value());
    }
    const bool FlagNewPar = w_Input_->isNewPar() || w_Output_->isNewPar();
    const Value ind = w_Input_->add_TABpar(QStringLiteral("Copy input/output data from step"), FlagNewPar);
    setTABpars_at(ind, true, true, w_Input_);
    ExplorerSlot* ex = ui->Explorer;
    if (!ex->ITE.get(Ite::FlagNone)) ex->setITElayout();
}
