// The step bar, the step rows and the step page kept in line with the
// selected process; optional steps switched on and off; a selected step
// loaded into the tabs.

#include "core/CALpar.h"
#include "core/Fluxa_dialogs.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "explorer/Fluxa_Explorer.h"
#include "gui/gFluxa_Tab.h"
#include "gui/gFluxa_Tab_p.h"

#include <QPushButton>
#include <QSignalBlocker>

namespace {

using Ite = ITEpar::F;
using Tre = TREpar::F;
using Tab = TABpar::F;
using Cal = CALpar::F;
using Spl = SPLpar::F;

// Position 0 is the process itself, and step c sits at c + 1. The cast to a reference throws if
// the entry is no ITEpar.
ITEpar& itemAtPos(Value& its, std::size_t k) { return dynamic_cast<ITEpar&>(its[k].record()); }

// Step types of a process in row order.
QList<int> stepTypesOf(const ITEpar& process) {
    // The position of a type in this list is also the step's child index in the tree; its item is
    // one further on. A type found at 2 is child 2 and item 3.
    QList<int> out;
    const Value& children = process.get(Ite::children);
    if (children.isMap())
        for (const auto& [type, active] : children.map())
            out << int(type.toInt());
    return out;
}

bool isMandatory(const ITEpar& process, int type) {
    const Value& m = process.get(Ite::mandatory);
    if (!m.isList()) return false;
    for (const Value& v : m.list())
        if (v.isNumber() && v.toInt() == type) return true;
    return false;
}

// These tabs are shown according to the calibration record's FlagMivra, whether or not they have a
// record of their own.
const QStringList kMivraTabs{QStringLiteral("Input_Mivra"), QStringLiteral("Process_Mivra"),
                             QStringLiteral("Vis_Mivra")};

} // namespace

void Fluxa_Explorer::hideStepButtons() {
    for (StepButton* b : stepButtonBar->buttons) {
        b->hide();
        b->setChecked(false);
        b->setButtonIcon();
    }
    for (QLabel* l : stepButtonBar->labels)
        l->hide();
}

// Derives the process row's run state from its active steps alone, then borrows label and message
// from one of them. It works on the stored items, so steps must be up to date in the store before
// the call.
void Fluxa_Explorer::setProcessFlagRun(const Value& ind) {
    Value& its = itemsFromInd(ind);
    QList<int> states;
    for (std::size_t k = 1; k < its.size(); ++k) {
        const ITEpar& step = itemAtPos(its, k);
        if (step.get(Ite::active)) states << step.intOr(Ite::flagRun, 0);
    }
    // The tests run in order of precedence: one -2 wins over everything, then one -1. Otherwise
    // {2, 2} gives 2, {2, 1} gives 1, and {2, 0} gives 0, as does a process with no active step.
    int flag = 0;
    if (states.contains(-2)) flag = -2;
    else if (states.contains(-1)) flag = -1;
    else if (!states.isEmpty() && std::all_of(states.begin(), states.end(), [](int s) { return s == 2; })) flag = 2;
    else if (!states.isEmpty() && std::all_of(states.begin(), states.end(), [](int s) { return s > 0; })) flag = 1;
    ITEpar& row = itemAtPos(its, 0);
    row.set(Ite::flagRun, flag);
    // Its status is that of the first active step it takes its state from
    // (a step ended with errors leaves no process "stopped by user"), so
    // that a file keeps what a reopen shows.
    for (std::size_t k = 1; k < its.size(); ++k) {
        const ITEpar& step = itemAtPos(its, k);
        // If no active step has exactly this state, for instance because all are switched off, the
        // row keeps its former label and message.
        if (!step.get(Ite::active) || step.intOr(Ite::flagRun, 0) != flag) continue;
        row.set(Ite::label, step.get(Ite::label));
        row.set(Ite::warningMessage, step.get(Ite::warningMessage));
        break;
    }
}

// Returns the process row and the step, counted from 1 with 0 for the process itself. Both are
// empty without a selection; only the row is empty when the tree has no matching entry in its
// view.
std::pair<std::optional<int>, std::optional<int>> Fluxa_Explorer::arrangeCurrentProcess(ProcessTree* tree) {
    QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item) {
        ITE.set(Ite::FlagNone, true);
        hideStepButtons();
        return {std::nullopt, std::nullopt};
    }
    stepButtonBar->show();
    int step = 0;
    if (item->parent()) {
        // Child index to step number: the third child, index 2, is step 3.
        step = item->parent()->indexOfChild(item) + 1;
        item = item->parent();
    }
    const int row = tree->indexOfTopLevelItem(item);
    if (!tree->hasView() || row < 0 || row >= tree->view().count()) return {std::nullopt, step};
    Value& its = tree->view().items(row);
    const ITEpar& process = itemAtPos(its, 0);
    const QList<int> types = stepTypesOf(process);
    // Walks every type on the bar, not just those of this process, so that buttons left over from
    // the process shown before are hidden.
    for (int type : stepButtonBar->order) {
        // Brings the process's flagRun up to date before the switchable test below reads it.
        setProcessFlagRun(process.get(Ite::ind));
        StepButton* button = stepButtonBar->buttons[type];
        QLabel* label = stepButtonBar->labels[type];
        const int pos = int(types.indexOf(type));
        bool switchable = false;
        // One is added for the process at position 0; the bound keeps a type without a stored item
        // from being read past the end.
        if (pos >= 0 && std::size_t(pos + 1) < its.size()) {
            ITEpar& stepItem = itemAtPos(its, std::size_t(pos + 1));
            const bool mandatory = isMandatory(process, type);
            // Forced on each time, so a mandatory step stored as inactive is corrected before its
            // row is shown. It gets a label in place of a button, as there is nothing to switch.
            if (mandatory) stepItem.set(Ite::active, true);
            const bool active = stepItem.get(Ite::active);
            if (QTreeWidgetItem* child = item->child(pos)) tree->setStepRowShown(child, active);
            button->setVisible(!mandatory);
            label->setVisible(mandatory);
            // A step can be switched only while neither it nor any later step has a run state.
            // With states {2, 0, 0} the first is locked and the other two are free; with {0, 0, 2}
            // all three are locked. Inactive later steps count too.
            switchable = stepItem.intOr(Ite::flagRun, 0) == 0 && process.intOr(Ite::flagRun, 0) != -2;
            for (std::size_t k = std::size_t(pos + 2); k < its.size() && switchable; ++k)
                switchable = itemAtPos(its, k).intOr(Ite::flagRun, 0) == 0;
            button->setEnabled(switchable);
            label->setEnabled(switchable);
            button->setChecked(active);
        } else {
            button->hide();
            label->hide();
            button->setEnabled(false);
            label->setEnabled(false);
            button->setChecked(false);
        }
        button->setButtonIcon();
        if (stepPage)
            if (QWidget* pageRow = stepPage->item(type)) {
                // The step page follows the bar: rows of types this process lacks are hidden, and
                // a step that cannot be switched shows the "on" icon whatever its state.
                pageRow->setVisible(pos >= 0);
                if (QPushButton* icon = StartingPage::iconButton(pageRow))
                    icon->setIcon(switchable ? button->icon() : button->iconOn);
            }
    }
    return {row, step};
}

// Handles three cases in turn: a mandatory step is just selected, a linked one asks what to do and
// changes nothing by itself, and any other is switched together with its dependencies.
void Fluxa_Explorer::stepButton_action(StepButton* button, int type) {
    ProcessTree* tree = currentTree ? currentTree : processTree;
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) return;
    if (item->parent()) item = item->parent();
    const int row = tree->indexOfTopLevelItem(item);
    Value& its = tree->view().items(row);
    const ITEpar& process = itemAtPos(its, 0);
    const int c = int(stepTypesOf(process).indexOf(type));
    if (c < 0) return;
    ITEpar& stepItem = itemAtPos(its, std::size_t(c + 1));
    QTreeWidgetItem* stepRow = item->child(c);

    if (isMandatory(process, type)) {
        if (stepRow) tree->setCurrentItem(stepRow);
        processTree_item_selection(tree);
        return;
    }
    const Value link = stepItem.get(Ite::link);
    // The step follows another process's step, so its state is not switched here. The button may
    // already show the requested state, which is why the paths below put it back to the stored
    // one.
    if (link.isList() && link.size() > 0) {
        const bool active = stepItem.get(Ite::active);
        const int masterRow = ItemAddress::part(link, ItemAddress::Process);
        QString masterName;
        try {
            // Step part -1: the master's process item.
            masterName = ITEfromInd(Value::listOf({ItemAddress::part(link, ItemAddress::Project), ItemAddress::part(link, ItemAddress::Tree), masterRow, -1, 0}))
                             .get(Ite::name);
        } catch (const std::exception&) {
            masterName = QStringLiteral("?");
        }
        const QString text = QStringLiteral("The current ") + stepItem.get(Ite::name) +
                             QStringLiteral(" step is linked to that of the process:\n\n") +
                             QString::number(masterRow + 1) + QStringLiteral(": ") + masterName +
                             QStringLiteral(".\n\nYou should either modify the step of the above process or unlink "
                                            "the current step from it.");
        // Set by either dialog button; if it is still false afterwards, the dialog was left
        // without a choice and the button is restored.
        bool acted = false;
        WarningOptions options;
        const Value ind = stepItem.get(Ite::ind);
        options.addButton.emplace_back(QStringLiteral("Unlink step"), [this, button, ind, active, &acted] {
            acted = true;
            // Back to the stored state first, so that the click() below toggles to the state the
            // user asked for rather than away from it.
            button->setChecked(active);
            if (auto* main = mainWindowServices(gui)) main->unlink_pars(ind);
            else setLinks(store(), ind, ITEfromInd(ind).get(Ite::link), true);
            button->click();
        });
        options.addButton.emplace_back(QStringLiteral("Go to linked step"), [this, link, active, masterRow, &acted] {
            acted = true;
            TRE().set(Tre::process, masterRow);
            // The link's step part counts from 0 and the selection from 1, so part 1 selects step
            // 2. For an inactive step the process row, 0, is selected, since the step's own row is
            // hidden.
            TRE().set(Tre::step, active ? ItemAddress::part(link, ItemAddress::Step) + 1 : 0);
            projectTree->adjustSelection();
        });
        warningDialog(this, text, options);
        if (!acted) {
            button->setChecked(active);
            button->setButtonIcon();
        }
        return;
    }

    // The button already carries the new state here; item, row and dependencies all take it over.
    const bool on = button->isChecked();
    if (stepRow) tree->setStepRowShown(stepRow, on);
    stepItem.set(Ite::active, on);
    // Called once the new state is stored, so that the hook finds it there.
    inheritance(stepItem.get(Ite::ind));
    const Value deps = stepItem.get(Ite::dependencies);
    if (deps.isList())
        for (const Value& d : deps.list()) {
            // Each dependency has its own try: one bad address is logged and the remaining ones
            // are still switched.
            try {
                ITEfromInd(d).set(Ite::active, on);
                if (QTreeWidgetItem* other = tree->topLevelItem(ItemAddress::part(d, ItemAddress::Process)))
                    if (QTreeWidgetItem* child = other->child(ItemAddress::part(d, ItemAddress::Step))) tree->setStepRowShown(child, on);
                inheritance(d);
            } catch (const std::exception& e) {
                pri.Error.red(QStringLiteral("Switching a linked step: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    {
        // The guard covers only the clearing. It ends with this block, so the selection set below
        // is made without it.
        const FlagSettingParGuard guard;
        tree->clearSelection();
    }
    // A step just switched off has a hidden row, so the selection falls back to its process.
    QTreeWidgetItem* target = on && stepRow ? stepRow : item;
    tree->setCurrentItem(target);
    target->setSelected(true);
}

// A click on the step page goes through the bar's button when the step is off but can be switched,
// so both routes run the same code. An active step is selected, and a locked inactive one only
// brings up a tip.
void Fluxa_Explorer::stepPageAction(int type) {
    ProcessTree* tree = treeOf(TRE().intOr(Tre::tree, 0));
    const int row = TRE().intOr(Tre::process, -1);
    QTreeWidgetItem* item = tree->topLevelItem(row);
    if (!item) return;
    Value& its = tree->view().items(row);
    const int c = int(stepTypesOf(itemAtPos(its, 0)).indexOf(type));
    if (c < 0) return;
    const bool active = itemAtPos(its, std::size_t(c + 1)).get(Ite::active);
    StepButton* button = stepButtonBar->buttons.value(type);
    if (button && !button->isHidden() && button->isEnabled() && !active) {
        button->click();
    } else if (active && item->child(c)) {
        tree->setCurrentItem(item->child(c));
        processTree_item_selection(tree);
    } else {
        showTip(this, QStringLiteral("Current step is disabled! Please, reset the subsequemt step in the process to "
                                     "access it."));
    }
}

// Here c counts from 0, one less than the selection's step. A record marked FlagNone is treated as
// absent, and an index outside the store may throw, which selectStep catches for each tab.
TABpar* Fluxa_Explorer::newestRecord(int k, int t, int row, int c) {
    Value& slot = store()[std::size_t(storeLevel::firstTab + k)][std::size_t(currentProject())][std::size_t(t)]
                         [std::size_t(row)][std::size_t(c)];
    if (!slot.isList() || slot.size() == 0) return nullptr;
    Value& last = slot.list().back();
    return last.isRecord() && !last.record().get(Tab::FlagNone) ? &last.record() : nullptr;
}

// Loads the selected step's newest records into the tabs, and does nothing for a process row. All
// records are copied before any tab is told to display them.
void Fluxa_Explorer::selectStep() {
    const int t = TRE().intOr(Tre::tree, 0);
    const int row = TRE().intOr(Tre::process, -1);
    const int k = TRE().intOr(Tre::step, 0);
    if (row < 0 || k <= 0) return;
    // A copy, so later changes to ITE reach the store only when setITElayout writes them back.
    ITE.copyfrom(&ITEfromTRE(TRE()));
    if (widgets.isEmpty()) return;

    const int n = int(widgets.size());
    QList<bool> visible;
    // Set when the loop passes the calibration tab and read by the Mivra tabs, so the calibration
    // tab has to come before them in the widget order.
    bool FlagMivra = false;
    gFluxa_Tab* first = nullptr;
    for (int j = 0; j < n; ++j) {
        gFluxa_Tab* tab = widgets[j];
        if (!tab) {
            // Missing tabs get an entry as well, which keeps the list's indices equal to the tab
            // indices the pane flags are matched by.
            visible << false;
            continue;
        }
        TABpar* record = nullptr;
        try {
            record = newestRecord(j, t, row, k - 1);
        } catch (const std::exception& e) {
            pri.Error.red(QStringLiteral("[selectStep] Error while accessing the prev queues:\n") +
                          QString::fromUtf8(e.what()));
        }
        const QString name = tab->TABname();
        // The last widget is the tab area, which has no tab button to show or hide and is handled
        // apart.
        if (j < n - 1) {
            bool shown = record != nullptr;
            if (name == QStringLiteral("Calibration")) {
                const Value* mivra = record ? record->find(Cal::FlagMivra) : nullptr;
                FlagMivra = mivra && mivra->isNumber() && mivra->toBool();
                showMivraControls(FlagMivra);
            } else if (kMivraTabs.contains(name)) {
                shown = FlagMivra;
            }
            visible << shown;
            if (QPushButton* b = tab->buttonTab()) b->setVisible(shown);
        } else if (record) {
            // The tab area: panes of hidden tabs are closed.
            Value& flags = (*record)[Spl::FlagVisible];
            // Panes are only closed here, never opened. The flags are changed in the stored record
            // itself, before it is copied into the tab area below.
            if (flags.isList())
                for (int i = 0; i < int(visible.size()) && i < int(flags.size()); ++i)
                    if (!visible[i]) flags.list()[std::size_t(i)] = false;
        }
        if (record) {
            tab->TABpar().copyfrom(record);
            tab->TABpar().set(Tab::FlagNone, false);
            if (!first) first = tab;
        } else {
            // Marks the tab as empty, so that readiness skips it instead of judging the previous
            // step's values.
            tab->TABpar().set(Tab::FlagNone, true);
        }
    }
    // One call, on the first tab that has a record, after all tabs are filled; a step without
    // records triggers none.
    if (first) first->setTABpar(true, true);
}
