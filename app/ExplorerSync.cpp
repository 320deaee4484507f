// What keeps the window around the explorer in line with the workspace
// store and the selection: modified marks, the workspace and title headers,
// the File menu, the page of the work area, the queue switches and Run.

#include "app/ExplorerSync.h"

#include "app/ExplorerSlot.h"
#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessStore.h"
#include "explorer/TreeIcons.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

namespace {

using Base = TABpar::F;
using Gfl = GFLpar::F;
using Tre = TREpar::F;
using Ite = ITEpar::F;

// A Process field that holds no number counts as not a calibration.
bool isCalibration(const TABpar& process) {
    const Value& type = process.get(Ite::Process);
    return type.isNumber() && type.toInt() == ProcessTypes::cal;
}

// A missing link, a value that is not a list and an empty list all count as not linked.
bool isLinked(const TABpar& r) {
    const Value* l = r.find(Base::link);
    return l && l->isList() && l->size() > 0;
}

// A process that the next run would work on.
bool runnableProcess(const TABpar& process) { return !isCalibration(process) && process.intOr(Base::flagRun, 0) <= 0; }

// Looks for the label inside the widget in column 1 of the row. A negative row, a missing item,
// widget or label gives null, so callers test the result before using it.
template <class Label>
Label* rowLabel(QTreeWidget* tree, int row, const char* name) {
    QTreeWidgetItem* item = row >= 0 ? tree->topLevelItem(row) : nullptr;
    QWidget* w = item ? tree->itemWidget(item, 1) : nullptr;
    return w ? w->findChild<Label*>(QString::fromLatin1(name)) : nullptr;
}

// The tool tip would interpret markup in the text, so it is converted and shows the characters as
// written; the status tip takes the plain text.
void setTips(QWidget* w, const QString& info) {
    w->setToolTip(info.isEmpty() ? QString() : Qt::convertFromPlainText(info));
    w->setStatusTip(info);
}

// The caller holds only a base pointer, so the concrete type is found at run time. Null or another
// type gives an empty text, with which setTips clears both tips.
QString infoOf(const TABpar* r) {
    if (!r) return {};
    if (auto* t = dynamic_cast<const TREpar*>(r)) return t->InfoMessage();
    if (auto* i = dynamic_cast<const ITEpar*>(r)) return i->InfoMessage();
    return {};
}

} // namespace

ExplorerSync::ExplorerSync(Host host) : host_(std::move(host)) {}

ExplorerSync::~ExplorerSync() = default;

::TREpar& ExplorerSync::TREpar() { return host_.explorer->selection(); }

Value& ExplorerSync::itemList() { return host_.explorer->workspaceStore(); }

// Call this once, after the explorer has set its own hooks. A second call would connect the
// signals twice and wrap the editingFinished hooks a second time.
void ExplorerSync::installSync() {
    ExplorerSlot* ex = host_.explorer;
    ex->adjustProcessSelection = [this] { adjustProcessSelection(); };
    ex->projectTree->adjustSelection = [this] { adjustProjectSelection(); };
    ex->projectTree->editingFinished = [this] { adjustProcessSelection(); };
    for (ProcessTree* t : {ex->processTree, ex->binTree}) {
        // The explorer arranges the renamed process first.
        auto arrange = t->editingFinished;
        // The earlier hook was copied before being replaced here and is called without a test, so
        // it must already be set when installSync runs.
        t->editingFinished = [this, arrange] {
            arrange();
            adjustProcessSelection();
        };
        t->adjustSwitches = [this] { adjustSwitches(); };
    }
    ex->projectTree->adjustSwitches = [this] { adjustSwitches(); };
    QWidget* window = host_.window;
    connect(ex->projectTree->treeSignals, &ImageTree_signals::updateLists, this,
            [this, window] { tabDetail::guardedHandler(window, "workspace modified", [&] { updateWorkspace(); }); });
    // A change made only in the bin does not modify the project.
    connect(ex->processTree->treeSignals, &ImageTree_signals::updateLists, this, [this, window] {
        tabDetail::guardedHandler(window, "project modified", [&] { updateProjectItemWidget(); });
    });
    // Gives currITEpar() a record to return before the first title update.
    currITEpar_ = TREpar().clone();
}

// ================================================================ modified marks

void ExplorerSync::updateWorkspace() {
    markUnsaved(*host_.workspace, currentTimeString());
    adjustWorkspaceHeader();
}

void ExplorerSync::updateProjectItemWidget() {
    const int p = (TREpar()).intOr(Tre::project, -1);
    Value::List& projects = itemList().list().at(storeLevel::projects).list();
    // Returns without marking anything when no project is selected, when the index lies past the
    // end of the list, or when the entry is not a record.
    if (p < 0 || p >= int(projects.size()) || !projects[std::size_t(p)].isRecord()) return;
    ::TABpar& project = projects[std::size_t(p)].record();
    // Taken once, so that project and workspace carry the same time.
    const QString now = currentTimeString();
    markUnsaved(project, now);
    // The selection record holds its own copy of the project's fields. It must be refreshed before
    // adjustItemWidgets, which reads the saved flag, the bullet and the date from it for the title
    // header and the Save button.
    TREpar().copyfrom(&project);
    markUnsaved(*host_.workspace, now);
    adjustItemWidgets();
    // Processes came or went: the project may have become (not) runnable.
    adjustSwitches();
}

// ================================================================ headers and File menu

void ExplorerSync::adjustWorkspaceHeader() {
    const QString outName = host_.workspace->get(Gfl::outName);
    // A workspace kept only in the last-workspace file counts as unnamed, so its title, subtitle
    // and icon are hidden.
    const bool named = !outName.isEmpty() && outName != lastcfgname();
    const QString bullet = host_.workspace->saveBullet();
    host_.workspaceTitle->bullet = bullet;
    if (named) {
        host_.workspaceTitle->setText(host_.workspace->get(Gfl::name));
        host_.workspaceSubtitle->setText(host_.workspace->get(Gfl::date));
    } else {
        host_.workspaceTitle->setText(QString());
        host_.workspaceSubtitle->setText(QString());
    }
    for (QWidget* w : {static_cast<QWidget*>(host_.workspaceTitle), static_cast<QWidget*>(host_.workspaceSubtitle),
                       static_cast<QWidget*>(host_.workspaceIcon)})
        w->setVisible(named);
    const QString info = host_.workspace->InfoMessage();
    setTips(host_.workspaceTitle, info);
    setTips(host_.workspaceSubtitle, info);
    adjustMenuFile();
    host_.setTitle();
}

void ExplorerSync::adjustMenuFile() {
    const QString outName = host_.workspace->get(Gfl::outName);
    host_.actionSave->setEnabled(!host_.workspace->get(Gfl::FlagSaved));
    host_.actionClose->setEnabled(!outName.isEmpty() && outName != lastcfgname());
}

void ExplorerSync::adjustItemWidgets(const std::optional<Value>& indArg) {
    ::TREpar& T = TREpar();
    // Without an argument the address comes from the selection: project 2, tree 0, process 1 and
    // step 3 give the list 2, 0, 1, 3, -1. Only its project, tree and process parts are read
    // below.
    const Value ind = indArg ? *indArg
                             : Value::listOf({T[Tre::project], T[Tre::tree], T[Tre::process], T[Tre::step], Value(-1)});
    ExplorerSlot* ex = host_.explorer;
    const int p = ItemAddress::part(ind, ItemAddress::Project);
    if (::TREpar* project = ex->projectTree->storedProject(p)) {
        // As the eliding label: QLabel's own setText would lay out the whole name.
        if (auto* title = rowLabel<ResizingLabel>(ex->projectTree, p, "title_project"))
            title->setText(project->get(Tre::name).toHtmlEscaped() + project->saveBullet());
        if (auto* subtitle = rowLabel<ResizingLabel>(ex->projectTree, p, "subtitle_project"))
            subtitle->setText(project->get(Tre::date));
        for (const char* name : {"title_project", "subtitle_project"})
            if (auto* l = rowLabel<QLabel>(ex->projectTree, p, name)) setTips(l, project->InfoMessage());
    }
    const int process = T.intOr(Tre::process, -1);
    // The project's row above is updated for whichever project the address names. The title
    // header, Save button and process row follow only if the address lies in the selected project
    // and tree and a process is selected.
    if (T.intOr(Tre::project, -1) == p && T.intOr(Tre::tree, 0) == ItemAddress::part(ind, ItemAddress::Tree) && process >= 0) {
        adjustTitleHeader();
        if (QToolButton* save = ex->projectActionBar->button(QStringLiteral("save")))
            save->setEnabled(!T.get(Tre::FlagSaved));
        ProcessTree* tree = ItemAddress::part(ind, ItemAddress::Tree) == 1 ? ex->binTree : ex->processTree;
        const int row = ItemAddress::part(ind, ItemAddress::Process);
        const int step = T.intOr(Tre::step, 0);
        // The row shows its own process's date: a change elsewhere in the
        // project (a process added) does not make this process modified.
        if (const ITEpar* own = itemAt(itemList(), ItemAddress::of(p, ItemAddress::part(ind, ItemAddress::Tree), row, -1, 0)))
            if (auto* subtitle = rowLabel<ResizingLabel>(tree, row, "subtitle_process"))
                subtitle->setText(own->get(Ite::date));
        // The selection counts steps from 1 and uses 0 for the process itself, while the address
        // counts from 0 and uses -1 for the process: step 3 becomes 2, step 0 becomes -1.
        const ITEpar* selected = itemAt(itemList(), ItemAddress::of(p, ItemAddress::part(ind, ItemAddress::Tree), process, step > 0 ? step - 1 : -1, 0));
        const QString info = selected ? selected->InfoMessage() : QString();
        for (const char* name : {"title_process", "subtitle_process"})
            if (auto* l = rowLabel<QLabel>(tree, row, name)) setTips(l, info);
    }
    adjustWorkspaceHeader();
}

void ExplorerSync::adjustTitleHeader() {
    // Inside this class plain TREpar is the member function, so the record type needs the leading
    // colons.
    const ::TREpar& T = TREpar();
    const int p = T.intOr(Tre::project, -1);
    const int process = T.intOr(Tre::process, -1);
    const Value& stepValue = T.get(Tre::step);
    QString title, subtitle, icon;
    if (p < 0) {
        title = tr("Welcome to Fluxa");
        subtitle = tr("Particle Image Velocimetry, from image pairs to vector fields");
        // With no record, infoOf returns an empty text and the tips of the title header are
        // cleared.
        currITEpar_.reset();
    } else {
        title = T.get(Tre::name).toHtmlEscaped() + T.saveBullet();
        subtitle = T.get(Tre::date);
        // A step that is not a number becomes -1. No item is looked up then, and the header shows
        // the project even if a process is selected.
        const int step = stepValue.isNumber() ? stepValue.toInt() : -1;
        const ITEpar* processItem =
            process >= 0 ? itemAt(itemList(), ItemAddress::of(p, T.intOr(Tre::tree, 0), process, -1, 0)) : nullptr;
        const ITEpar* item = processItem && step >= 0
                                 ? itemAt(itemList(), ItemAddress::of(p, T.intOr(Tre::tree, 0), process, step - 1, 0))
                                 : nullptr;
        // The title names the process even when one of its steps is selected, while the icon and
        // the information come from the selected item. For project A, process B and step 2 it
        // reads A with its bullet, then ": B".
        if (item) {
            title += QStringLiteral(": ") + processItem->get(Ite::name).toHtmlEscaped();
            icon = item->get(Ite::icon);
            // A copy, so the record handed out by currITEpar() does not point into the store. The
            // next call replaces it, so that pointer must not be kept across an update.
            currITEpar_ = item->clone();
        } else {
            icon = T.get(Tre::icon);
            currITEpar_ = T.clone();
        }
    }
    host_.title->setText(title);
    host_.subtitle->setText(subtitle);
    const QString info = infoOf(currITEpar_.get());
    setTips(host_.title, info);
    setTips(host_.subtitle, info);
    host_.titleIcon->setVisible(!icon.isEmpty());
    host_.titleIcon->setIcon(icon.isEmpty() ? QIcon() : TreeIcons::icon(icon));
}

// ================================================================ pages

void ExplorerSync::adjustProcessSelection() {
    const ::TREpar& T = TREpar();
    ExplorerSlot* ex = host_.explorer;
    // Each flag includes the one before it, so exactly one of the four pages below is visible. No
    // project shows the project page, a project alone the process page, a process with step 0 the
    // step page, and step 2 the tab area.
    const bool project = T.intOr(Tre::project, -1) >= 0;
    const bool process = project && T.intOr(Tre::process, -1) >= 0;
    const bool step = process && T.intOr(Tre::step, 0) > 0;
    if (!process) ex->hideStepButtons();
    // One page at a time; the step commands only with the tab area.
    host_.projectPage->setVisible(!project);
    host_.processPage->setVisible(project && !process);
    host_.stepPage->setVisible(process && !step);
    host_.tabArea->setVisible(step);
    if (step) host_.tabArea->display_controls();
    else if (QWidget* commands = host_.stepCommands()) commands->hide();
    adjustWorkspaceHeader();
    adjustTitleHeader();
    adjustSwitches();
    ex->cancelUndo();
}

void ExplorerSync::adjustProjectSelection() {
    // The same update runs before and after the rebuild, so nothing in it may rely on being called
    // once per change.
    adjustProcessSelection();
    // The explorer rebuilds the trees and selects the project's row again,
    // which runs the selection handling for it; a selection it drops (a
    // process that is gone) is shown here.
    host_.explorer->adjustProjectSelection();
    adjustProcessSelection();
}

// ================================================================ queue switches

void ExplorerSync::adjustSwitches() {
    ExplorerSlot* ex = host_.explorer;
    Value& store = itemList();
    // Outside idle the project switches keep the state they show; only their visibility and the
    // flags in the records are written again.
    const bool idle = host_.runControl() == RunControl::idle;
    const int current = (TREpar()).intOr(Tre::project, -1);
    for (int k = 0; k < ex->projectTree->projectCount(); ++k) {
        ModernSwitch* sw = ex->projectTree->projectSwitch(k);
        ::TREpar* project = ex->projectTree->storedProject(k);
        if (!sw || !project) continue;
        // Tree 0 is the process list. Processes in the bin, tree 1, do not make a project
        // runnable.
        ProcessView list(store, k, 0);
        const int n = list.count();
        bool runnable = false, anyQueued = false;
        for (int row = 0; row < n; ++row) {
            const ITEpar& process = list.item(row, 0);
            // Calibrations and processes with flagRun above 0 are left out. Of three other
            // processes with flagRun 1, 0 and none at all, the last two count, because a missing
            // value reads as 0.
            if (!runnableProcess(process)) continue;
            runnable = true;
            anyQueued = anyQueued || process.get(Ite::FlagQueue);
        }
        project->set(Tre::FlagRunnable, runnable);
        // While idle the project follows its processes: two runnable ones with neither queued turn
        // it off, and one queued turns it on. With nothing runnable it counts as queued, though
        // its switch is hidden.
        const bool queued = idle ? (n == 0 || !runnable || anyQueued) : sw->isChecked();
        sw->setVisible(runnable);
        sw->setSwitch(queued);
        project->set(Tre::FlagQueue, queued);
        // The selection record repeats these two fields of the current project, so both copies are
        // written together.
        if (k == current) {
            TREpar().set(Tre::FlagQueue, queued);
            TREpar().set(Tre::FlagRunnable, runnable);
        }
    }
    ProcessTree* tree = ex->processTree;
    if (tree->hasView()) {
        ProcessView view = tree->view();
        // Limited by both counts, since the store and the tree can differ in length; a row missing
        // on either side is left alone.
        for (int row = 0; row < view.count() && row < tree->topLevelItemCount(); ++row) {
            ModernSwitch* sw = tree->processSwitch(row);
            if (!sw) continue;
            Value& items = view.items(row);
            bool ownStep = false;
            // Item 0 is the process itself, so the search starts at 1. One active step without a
            // link is enough; a process whose active steps are all linked gets no visible switch.
            for (std::size_t c = 1; c < items.size() && !ownStep; ++c)
                if (items[c].isRecord())
                    ownStep = items[c].record().get(Ite::active) && !isLinked(items[c].record());
            sw->setVisible(runnableProcess(view.item(row, 0)) && ownStep);
        }
    }
    // Comes last, so that the records already hold the new queue and runnable flags when the
    // window updates Run.
    host_.setButtonRunVisible();
}
