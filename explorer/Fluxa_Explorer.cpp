/*
 * Builds the explorer panel and keeps its project tree, process list, bin and button bars in step.
 * The project tree owns the selection record and the item store; the list and the bin only point
 * to them. A click on a row runs processTree_item_selection, which writes tree, process and step
 * into that record, and adjustProjectSelection goes the other way, from the record back to the
 * rows. List and bin share a splitter, whose pane sizes decide which of the two is enabled.
 * Signals are blocked wherever a change made by the code must not count as a new selection.
 */
#include "explorer/Fluxa_Explorer.h"

#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "explorer/ExplorerLayout.h"
#include "explorer/ModernSwitch.h"
#include "explorer/FolderLoop.h"
#include "explorer/TreeCommands.h"
#include "gui/gFluxa_Tab.h"
#include "gui/gFluxa_Tab_p.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

using Ite = ITEpar::F;
using Tre = TREpar::F;

// The area takes ownership of `inside` and has no parent itself until the caller adds it to a
// layout or splitter. Being resizable, it stretches the tree to the viewport but not below the
// tree's minimum width, where it scrolls instead.
QScrollArea* newScrollArea(QWidget* inside, const QString& name) {
    auto* area = new QScrollArea;
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setMinimumWidth(0);
    area->setStyleSheet(scrollAreaStyle());
    area->setWidget(inside);
    return area;
}

} // namespace

// The order matters: the widgets must exist before the trees are linked, and the links must stand
// before wire() connects signals whose handlers follow them.
Fluxa_Explorer::Fluxa_Explorer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Explorer"));
    gui = tabDetail::resolveGui(parent, this);
    ITE.set(Ite::FlagNone, false);
    buildPanel();

    // These are addresses of members of this object and of projectTree, so both process trees see
    // a change at once and projectTree must not be replaced while they are in use.
    processTree->ITE = binTree->ITE = &ITE;
    processTree->TRE = binTree->TRE = &projectTree->TRE;
    processTree->store = binTree->store = &projectTree->itemList;
    projectTree->processTree = processTree;
    for (ProcessTree* t : {processTree, binTree})
        t->projectSwitch = [this](int p) { return projectTree->projectSwitch(p); };
    wire();
    setGui(gui);

    // The button starts unchecked, so this opens the list and closes the bin before any project is
    // shown.
    binButton_action();
    // The hook serves later changes of project; the direct call below brings the panel in line
    // with the present one.
    projectTree->adjustSelection = [this] { adjustProjectSelection(); };
    adjustProjectSelection();

    // Goes through the bar's buttons because click() does nothing on a disabled button, so the
    // page's rows obey the same state as the bar.
    projectPageActions = {{"new", [this] { projectActionBar->button("new")->click(); }},
                          {"open", [this] { projectActionBar->button("open")->click(); }}};
    for (int type : processButtonBar->order) {
        // One function serves both the page row and the bar button. The type is captured by value,
        // since the loop variable is gone when it runs.
        std::function<void()> add = [this, type] { addProcess(type); };
        processPageActions.emplace_back(type, add);
        processButtonBar->buttons[type]->buttonAction = add;
    }
    for (int type : stepButtonBar->order) {
        StepButton* b = stepButtonBar->buttons[type];
        connect(b, &QToolButton::clicked, this, [this, b, type] {
            tabDetail::guardedHandler(this, "step button", [&] { stepButton_action(b, type); });
        });
        stepPageActions.emplace_back(type, [this, type] { stepPageAction(type); });
    }
    for (ProcessTree* t : {processTree, binTree}) {
        t->editingFinished = [this, t] { arrangeCurrentProcess(t); };
        new ProcessTreeCommands(t, this);
    }
    // Set for the list here, in line with setProcessActionButtonLayout, which keeps this button
    // disabled for the bin.
    processTree->actionHandlers["process_loop"] = [this] { ProcessLoop(this).button_process_loop_action(); };
    // The bar was laid out before the trees had their handlers.
    setProcessActionButtonLayout(currentTree ? currentTree : processTree);
}

// Each tree holds its own copy of the pointer, so a new window must be set through here and not by
// assigning `gui` alone.
void Fluxa_Explorer::setGui(QWidget* window) {
    gui = window;
    for (FluxaTree* t : std::initializer_list<FluxaTree*>{projectTree, processTree, binTree})
        t->gui = window;
}

// Bars are made before the trees that take them in their constructors, and the process and step
// button bars before the action bars that offer their buttons in a menu.
void Fluxa_Explorer::buildPanel() {
    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(5, 5, 5, 5);
    Explorer_main_splitter = new QSplitter(Qt::Vertical, this);
    Explorer_main_splitter->setObjectName(QStringLiteral("Explorer_main_splitter"));
    Explorer_main_splitter->setHandleWidth(15);
    main_layout->addWidget(Explorer_main_splitter);

    // Projects.
    projectWidget = new QWidget;
    projectWidget->setMinimumHeight(150);
    projectTree_layout = new QVBoxLayout(projectWidget);
    projectTree_layout->setContentsMargins(0, 0, 0, 0);
    projectTree_layout->setSpacing(1);
    projectActionBar = new ActionButtonBar(projectActionButtons(), {}, projectGlobalActionButtons(),
                                           explorerLayout::projectActionButtonSize, true, projectWidget);
    projectTree_layout->addWidget(projectActionBar);
    projectTree = new ProjectTree(nullptr, projectActionBar);
    scroll_area_projectTree = newScrollArea(projectTree, QStringLiteral("scroll_area_projectTree"));
    projectTree_layout->addWidget(scroll_area_projectTree);

    // Processes.
    processWidget = new QWidget;
    processWidget->setMinimumHeight(300);
    processTree_layout = new QVBoxLayout(processWidget);
    processTree_layout->setContentsMargins(0, 10, 0, 0);
    processTree_layout->setSpacing(1);
    processButtonBar = new ProcessButtonBar(processData(), {40, 40}, true, processWidget);
    processTree_layout->addWidget(processButtonBar);
    processTree_layout->addItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    stepButtonBar = new StepButtonBar(stepData(), {32, 32}, true, processWidget);
    // The first inner list holds the global buttons of the context menu, the second those for
    // items. The bin's bar below has no globals, so its menu offers no buttons for new processes.
    processActionBar = new ActionButtonBar(processActionButtons(), {{processButtonBar}, {stepButtonBar}},
                                           processGlobalActionButtons(), explorerLayout::processActionButtonSize,
                                           true, processWidget);
    binActionBar = new ActionButtonBar(processActionButtons(), {{}, {stepButtonBar}}, processGlobalActionButtons(),
                                       explorerLayout::processActionButtonSize, true, processWidget);
    processTree_layout->addWidget(processActionBar);
    processTree_layout->addWidget(binActionBar);
    stepButton_layout = new QHBoxLayout;
    stepButton_layout->setContentsMargins(0, 0, 0, 0);
    stepButton_layout->setSpacing(8);
    stepButton_layout->addWidget(stepButtonBar);
    processTree = new ProcessTree(nullptr, nullptr, processActionBar);
    binTree = new ProcessTree(nullptr, processTree, binActionBar);
    // List and bin refer to each other: the bin takes the list in its constructor, so the link
    // back can only be set once the bin exists.
    processTree->restoreTree = binTree;
    Explorer_tree_splitter = new QSplitter(Qt::Horizontal);
    Explorer_tree_splitter->setObjectName(QStringLiteral("Explorer_tree_splitter"));
    Explorer_tree_splitter->setContentsMargins(0, 0, 0, 0);
    scroll_area_processTree = newScrollArea(processTree, QStringLiteral("scroll_area_processTree"));
    scroll_area_binTree = newScrollArea(binTree, QStringLiteral("scroll_area_binTree"));
    Explorer_tree_splitter->addWidget(scroll_area_processTree);
    Explorer_tree_splitter->addWidget(scroll_area_binTree);
    stepButton_layout->addWidget(Explorer_tree_splitter);
    processTree_layout->addLayout(stepButton_layout);
    // Only the last entry, the row with the trees, stretches; the bars above keep their height.
    // This must run after everything has been added, as it goes by position.
    for (int k = 0; k < processTree_layout->count(); ++k)
        processTree_layout->setStretch(k, k == processTree_layout->count() - 1 ? 1 : 0);

    Explorer_main_splitter->addWidget(projectWidget);
    Explorer_main_splitter->addWidget(processWidget);
    // Holds for projects against processes only. The splitter between list and bin keeps Qt's
    // default, since binButton_action closes a pane by giving it size 0.
    Explorer_main_splitter->setChildrenCollapsible(false);
    Explorer_main_splitter->setStretchFactor(1, 1);

    // The widest row is a step row; the trees leave room for their number column.
    const int widest = std::max(explorerLayout::titleNameWidth + ModernSwitch::switchWidth + 6,
                                explorerLayout::stepNameWidth + 20 + 64 + 3 * explorerLayout::secondLevelSpacing);
    // A step row asks for 230 + 20 + 64 + 30 = 344 pixels. With a number column of 30 the first
    // two trees get exactly `widest`, and a wider column adds its surplus; the bin gets 70 more at
    // the same column width.
    projectTree->setMinimumWidth(widest + projectTree->columnWidth(0) - 30);
    processTree->setMinimumWidth(widest + processTree->columnWidth(0) - 30);
    binTree->setMinimumWidth(widest + binTree->columnWidth(0) + 40);

    binButton = new QToolButton(processButtonBar);
    binButton->setObjectName(QStringLiteral("binButton"));
    binButton->setCheckable(true);
    binButton->setIconSize(QSize(40, 40));
    binButton->setFixedSize(40, 40);
    binButton->setToolTip(QStringLiteral("Deleted processes"));
    binButton->setStatusTip(binButton->toolTip());
    binButton->setIcon(TreeIcons::icon(QStringLiteral("bin_off.png")));
    if (processButtonBar->FlagInvisible) makeFlatButton(binButton);
    // The button sits in the bar's layout but is not entered in its `buttons` map, so it stays
    // usable when tree_splitter_action disables the process buttons and can open the list again.
    processButtonBar->buttonLayout->addWidget(binButton);
}

void Fluxa_Explorer::wire() {
    // Connected to clicked and not to toggled: the code itself calls setChecked to show the state,
    // and that must not run the action.
    connect(binButton, &QToolButton::clicked, this,
            [this] { tabDetail::guardedHandler(this, "bin button", [&] { binButton_action(true); }); });
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+B")), this);
    shortcut->setContext(Qt::WindowShortcut);
    // Goes through click() so that the checked state flips before the action reads it.
    connect(shortcut, &QShortcut::activated, binButton, &QToolButton::click);
    connect(Explorer_tree_splitter, &QSplitter::splitterMoved, this,
            [this] { tabDetail::guardedHandler(this, "splitter", [&] { tree_splitter_action(true); }); });
    for (QWidget* w : std::initializer_list<QWidget*>{projectTree, projectActionBar, processTree, binTree})
        w->installEventFilter(this);
    // Both trees share one handler; the captured tree tells it which of them reported.
    for (ProcessTree* t : {processTree, binTree})
        connect(t, &QTreeWidget::itemSelectionChanged, this, [this, t] {
            tabDetail::guardedHandler(this, "selection", [&] { processTree_item_selection(t); });
        });
}

void Fluxa_Explorer::setWidgets(const TabList& tabs) {
    widgets = tabs;
    projectTree->setupWidgets(tabs);
}

void Fluxa_Explorer::setStoreTabs(const StoreTabs& tabs) { processTree->storeTabs = binTree->storeTabs = tabs; }

// ================================================================ accessors

int Fluxa_Explorer::currentProject() { return TRE().intOr(Tre::project, -1); }

// Walks project, tree and process in that order. The parts are cast to unsigned, so a part of -1
// turns into a huge index: callers must pass the address of an existing process.
Value& Fluxa_Explorer::itemsFromInd(const Value& ind) {
    return store()[storeLevel::processes][std::size_t(ItemAddress::part(ind, ItemAddress::Project))][std::size_t(ItemAddress::part(ind, ItemAddress::Tree))]
                  [std::size_t(ItemAddress::part(ind, ItemAddress::Process))];
}

Value& Fluxa_Explorer::itemsFromTRE(const TREpar& T) {
    return itemsFromInd(Value::listOf({T.intOr(Tre::project, -1), T.intOr(Tre::tree, 0), T.intOr(Tre::process, -1)}));
}

// Slot 0 holds the record of the process itself and its steps follow from slot 1. The selection
// record counts the same way, with 0 or nothing for the process, so its step is used as it stands.
ITEpar& Fluxa_Explorer::ITEfromTRE(const TREpar& T) {
    return dynamic_cast<ITEpar&>(itemsFromTRE(T)[std::size_t(T.intOr(Tre::step, 0))].record());
}

// Steps in an address count from 0, hence the + 1: address step 0 is slot 1, the same record that
// step 1 of the selection record names.
ITEpar& Fluxa_Explorer::ITEfromInd(const Value& ind) {
    return dynamic_cast<ITEpar&>(itemsFromInd(ind)[std::size_t(ItemAddress::part(ind, ItemAddress::Step) + 1)].record());
}

// The const_cast is needed because itemsFromInd returns a writable reference; nothing is written
// here. If the address leads nowhere the list comes back empty, not half filled. The pointers
// refer into the store and own nothing.
QList<const TABpar*> Fluxa_Explorer::ITEsfromInd(const Value& ind) const {
    QList<const TABpar*> out;
    try {
        Value& its = const_cast<Fluxa_Explorer*>(this)->itemsFromInd(ind);
        for (const Value& v : its.list())
            if (v.isRecord()) out << &v.record();
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

// Separates "no step" from step 0: an absent or non-numeric field gives nullopt.
std::optional<int> Fluxa_Explorer::selectedStep() const {
    const Value* step = projectTree->TRE.find(Tre::step);
    return step && step->isNumber() ? std::optional<int>(step->toInt()) : std::nullopt;
}

bool Fluxa_Explorer::currentTreeIsProcessTree() const { return currentTree == processTree; }

// Null when there is no current record, no numeric step, no button of that type, or a hidden one.
// isHidden looks at the button's own state, whereas isVisible would also be false whenever the
// window is not shown.
QAbstractButton* Fluxa_Explorer::currentStepButton() {
    if (ITE.get(Ite::FlagNone)) return nullptr;
    const Value& step = ITE[Ite::Step];
    // A mandatory step shows a label in place of its button.
    StepButton* b = step.isNumber() ? stepButtonBar->buttons.value(step.toInt()) : nullptr;
    return b && !b->isHidden() ? b : nullptr;
}

// ================================================================ bin

void Fluxa_Explorer::binButton_action(bool FlagTreeSelection) {
    // Before the first layout the width may be 0; the size hint, at least 1, then stands in,
    // because sizes of 0 and 0 would not tell which pane is open.
    int w = Explorer_tree_splitter->width();
    if (w <= 0) w = std::max(1, Explorer_tree_splitter->sizeHint().width());
    Explorer_tree_splitter->setSizes(binButton->isChecked() ? QList<int>{0, w} : QList<int>{w, 0});
    // setSizes does not emit splitterMoved, so the follow-up has to be called directly.
    tree_splitter_action(FlagTreeSelection);
}

void Fluxa_Explorer::tree_splitter_action(bool FlagTreeSelection) {
    // Reads the sizes back from the splitter, so a drag of the handle and a click on the button
    // end in the same state. With the handle in between, both panes are open and both trees
    // enabled.
    const QList<int> sizes = Explorer_tree_splitter->sizes();
    const bool listOpen = sizes.value(0) > 0;
    processTree->setEnabled(listOpen);
    // New processes go into the list, so their buttons are off while it is closed.
    for (DraggableButton* b : processButtonBar->buttons)
        b->setEnabled(listOpen);
    if (!listOpen && FlagTreeSelection) {
        {
            // Without the block, clearing the closed tree would report a selection change and make
            // that tree the current one. The block ends before the other tree takes over below.
            const QSignalBlocker block(processTree);
            processTree->setCurrentItem(nullptr);
            processTree->clearSelection();
        }
        processTree_item_selection(binTree);
    }
    const bool binOpen = sizes.value(1) > 0;
    binTree->setEnabled(binOpen);
    // Needed after a drag, which moves the panes without touching the button.
    binButton->setChecked(binOpen);
    binButton->setIcon(TreeIcons::icon(binOpen ? QStringLiteral("bin_on.png") : QStringLiteral("bin_off.png")));
    if (!binOpen && FlagTreeSelection) {
        {
            const QSignalBlocker block(binTree);
            binTree->setCurrentItem(nullptr);
            binTree->clearSelection();
        }
        processTree_item_selection(processTree);
    }
}

// ================================================================ selection

void Fluxa_Explorer::setProcessActionButtonLayout(ProcessTree* tree) {
    // List and bin have a bar each, of which one is shown at a time.
    ActionButtonBar* bar = tree == binTree ? binActionBar : processActionBar;
    (tree == binTree ? processActionBar : binActionBar)->hide();
    bar->show();
    QTreeWidgetItem* item = tree->currentItem();
    // Process rows are top-level; a step row has its process as parent and fails this test.
    const bool processRow = item && !item->parent();
    for (auto it = bar->buttons.begin(); it != bar->buttons.end(); ++it) {
        const QString& key = it.key();
        // A button needs a handler first; the tests below can only narrow that, not enable a key
        // without one.
        bool enabled = tree->hasHandler(key);
        if (key == QStringLiteral("info") || key == QStringLiteral("rename") || key == QStringLiteral("delete") ||
            key == QStringLiteral("restore") || key == QStringLiteral("copy") || key == QStringLiteral("saveas") ||
            key == QStringLiteral("process_loop"))
            enabled = enabled && processRow;
        if (key == QStringLiteral("clean")) enabled = enabled && tree->topLevelItemCount() > 0;
        if (key == QStringLiteral("paste_below") || key == QStringLiteral("paste_above")) {
            auto* main = mainWindowServices(gui);
            // Pasting needs something on the clipboard and no run under way. Without a main window
            // there is no run state to ask, and the clipboard alone decides.
            enabled = enabled && !ProcessTreeCommands::clipboard().empty() &&
                      (!main || main->FlagRun() == RunControl::idle);
        }
        if (key == QStringLiteral("process_loop")) enabled = enabled && tree == processTree;
        if (key == QStringLiteral("restore")) it.value()->setVisible(tree == binTree);
        it.value()->setEnabled(enabled);
    }
    // The separator goes with the restore button, or the list's bar would show a divider with
    // nothing behind it.
    if (QFrame* sep = bar->separators.value(QStringLiteral("restore"))) sep->setVisible(tree == binTree);
}

// Makes `tree` the current one. It runs from the selection signal and is also called directly
// where signals were blocked.
void Fluxa_Explorer::processTree_item_selection(ProcessTree* tree) {
    currentTree = tree;
    for (ProcessTree* t : {processTree, binTree}) {
        if (t != tree) {
            (t == binTree ? binActionBar : processActionBar)->hide();
            // Clearing the other tree would otherwise call this function again for that tree and
            // take the selection away from the one just chosen.
            const QSignalBlocker block(t);
            t->clearSelection();
            continue;
        }
        const auto [process, step] = arrangeCurrentProcess(t);
        if (QTreeWidgetItem* item = t->currentItem()) {
            const QSignalBlocker block(t);
            item->setSelected(true);
        }
        TREpar& T = TRE();
        T.set(Tre::tree, t == binTree ? 1 : 0);
        // Nothing chosen is stored as an empty Value, which readers such as intOr replace by their
        // own default.
        T.set(Tre::process, process ? Value(*process) : Value());
        T.set(Tre::step, step ? Value(*step) : Value());
        // The project's stored record gets the selection as well, but only these fields; the rest
        // of it stays untouched.
        if (TREpar* stored = projectTree->storedProject(currentProject()))
            stored->copyfromfields(&T, {Tre::tree, Tre::process, Tre::step});
        setProcessActionButtonLayout(t);
        adjustProcessSelection();
        // A selection made in the list while its pane is closed opens the pane. The call passes
        // false because true would clear the bin and enter this function a second time.
        if (t == processTree && Explorer_tree_splitter->sizes().value(0) == 0) {
            binButton->setChecked(false);
            binButton_action(false);
        }
        if (process && *process >= 0) {
            // A step row is left to selectStep; for a process row its own record is copied into
            // the shared ITE.
            if (step && *step > 0) selectStep();
            else if (ITEpar* stored = t->itemOfRow(*process)) ITE.copyfrom(stored);
        }
    }
}

void Fluxa_Explorer::adjustProjectSelection() {
    const int p = currentProject();
    // Without a project both trees are emptied, with signals blocked so that the clearing does not
    // write to the selection record.
    if (p < 0) {
        processWidget->setEnabled(false);
        for (ProcessTree* t : {processTree, binTree}) {
            const QSignalBlocker block(t);
            t->clearSelection();
            t->clear();
        }
        hideStepButtons();
        return;
    }
    processWidget->setEnabled(true);
    TREpar& T = TRE();
    bool missing = false;
    for (int k = 0; k < 2; ++k) {
        ProcessTree* t = treeOf(k);
        // Both trees are filled again, but only the one named by the record goes on to restore its
        // selection.
        t->showProcesses();
        if (T.intOr(Tre::tree, 0) != k) continue;
        {
            // Blocked so that putting the project row back does not look like the choice of
            // another project.
            const QSignalBlocker block(projectTree);
            if (QTreeWidgetItem* row = projectTree->topLevelItem(p)) {
                projectTree->setCurrentItem(row);
                row->setSelected(true);
            }
            projectTree->setButtonLayout();
        }
        binButton->setChecked(k == 1);
        binButton_action(false);
        const int process = T.intOr(Tre::process, -1);
        if (process < 0) continue;
        QTreeWidgetItem* item = t->topLevelItem(process);
        // The record can name a row that is no longer there; process and step are then emptied so
        // that later readers do not follow them.
        if (!item) {
            T.set(Tre::process, Value());
            T.set(Tre::step, Value());
            missing = true;
            continue;
        }
        const int step = T.intOr(Tre::step, 0);
        // The record counts steps from 1 and child() from 0, so step 3 is child(2). If that step
        // is missing, the process row is selected instead.
        if (step > 0 && item->child(step - 1)) item = item->child(step - 1);
        // Signals of this tree stay on here: the change runs processTree_item_selection, which
        // arranges the row and lays out the bar.
        t->setCurrentItem(item);
        item->setSelected(true);
    }
    if (missing) hideStepButtons();
    // An empty list selects no row, which would lay out its bar: done here.
    setProcessActionButtonLayout(treeOf(T.intOr(Tre::tree, 0)));
}

void Fluxa_Explorer::addProcess(int type) {
    if (currentProject() < 0) return;
    QTreeWidgetItem* item = processTree->createProcessItem(type);
    if (!item) return;
    // The steps below would each report a change; blocked, they lead to the single call at the
    // end, made when the row is both current and selected.
    const QSignalBlocker block(processTree);
    processTree->setCurrentItem(item);
    processTree->setSelectedQuickly({item}, true);
    processTree_item_selection(processTree);
}

// ================================================================ keys

bool Fluxa_Explorer::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks with this event before it runs a shortcut; once accepted, the key arrives as an
    // ordinary key press instead. This applies to every key while a widget watched through wire()
    // has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        // The focused tree's own key table takes the key, not the window.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Fluxa_Explorer::keyPressEvent(QKeyEvent* event) {
    // tree_splitter_action disables the list when its pane is closed, so the focus then goes to
    // the bin. The event is still passed on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        (processTree->isEnabled() ? processTree : binTree)->setFocus();
    QWidget::keyPressEvent(event);
}
