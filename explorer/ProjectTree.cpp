/*
 * Shows the stored projects as top-level rows and keeps the selected one loaded in TRE. Projects
 * live in itemList[0] and their processes in itemList[1], both indexed by row number, so tree rows
 * and store rows must change together. TRE is a copy: tree_item_selection() writes it back to its
 * row before loading the newly selected project, so edits to a stored current project are repeated
 * in TRE, or the write-back would undo them. The new, close, clean and drop operations change rows
 * with signals blocked and then call tree_item_selection() themselves.
 */
#include "explorer/ProjectTree.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/listLib.h"
#include "core/procTools.h"
#include "explorer/ExplorerLayout.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "explorer/TreeIcons.h"
#include "gui/gFluxa_Tab.h"
#include "gui/gFluxa_Tab_p.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Tre = TREpar::F;

// A priority equal to the threshold prints too. Callers ask before they build a message, so a
// muted channel costs no text work.
bool printing(const ColorPrint& channel) { return int(channel.prio()) >= int(PrintQZ::threshold()); }

} // namespace

ProjectTree::ProjectTree(QWidget* parent, ActionButtonBar* bar, int tabCount)
    : FluxaTree(parent, 2, 1), actionBar(bar), tabCount_(tabCount) {
    setObjectName(QStringLiteral("projectTree"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(newRowHeightDelegate(this));
    setIconSize(QSize(explorerLayout::firstLevelHeight - 4, explorerLayout::firstLevelHeight - 4));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("#"), QStringLiteral("Projects")});
    header()->setFixedHeight(explorerLayout::headerHeight);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    setColumnWidth(0, explorerLayout::column0Width);
    setIndentation(0);
    headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    QFont hf = header()->font();
    hf.setItalic(true);
    hf.setPixelSize(fontPixelSize + explorerLayout::dFontPixelSize_stepTitle);
    header()->setFont(hf);
    initialStyleSheet = styleSheet();

    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        tabDetail::guardedHandler(this, "rename", [&] { startEditing(item); });
    });
    installHandlers();
    if (actionBar) actionBar->setTree(this, this);
    setupLevels(tabCount_);
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this] { tabDetail::guardedHandler(this, "selection", [&] { tree_item_selection(); }); });
    // No selection signal has come yet, so this first call loads the empty record into TRE and
    // sets the buttons for a tree without a current row.
    tree_item_selection();
    show();
}

// Fills the hooks the tree can serve by itself. Open, save and save as keep the defaults from
// their declarations until they are replaced; the default save returns false, which closeProject()
// takes as "not saved".
void ProjectTree::installHandlers() {
    button_info_action = [this] {
        if (!currentItem()) return;
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Project information"), TRE.InfoMessage(),
                        QMessageBox::Ok, this);
        // The name is the user's text, shown as typed (as in the row).
        box.setTextFormat(Qt::PlainText);
        box.setIconPixmap(TreeIcons::pixmap(QStringLiteral("project.png")).scaled(64, 64, Qt::KeepAspectRatio,
                                                                                  Qt::SmoothTransformation));
        box.exec();
    };
    button_rename_action = [this] {
        const auto [items, rows] = selectedTopLevel();
        if (!items.isEmpty()) startEditing(items.first());
    };
    button_new_action = [this] {
        QTreeWidgetItem* item = createProjectItem();
        {
            // With the signal blocked, the selection handler does not run here but once below,
            // after modifyWorkspace() has been told of the new project.
            const QSignalBlocker block(this);
            setCurrentItem(item);
        }
        modifyWorkspace();
        tree_item_selection();
    };
    button_close_action = [this] { closeProject(); };
    button_clean_action = [this] { cleanProjects(); };
    // The map calls the members as they are at the moment of the call.
    actionHandlers = {
        {"info", [this] { button_info_action(); }},   {"rename", [this] { button_rename_action(); }},
        {"new", [this] { button_new_action(); }},     {"open", [this] { button_open_action(); }},
        {"save", [this] { button_save_action(); }},   {"saveas", [this] { button_saveas_action(); }},
        {"close", [this] { button_close_action(); }}, {"clean", [this] { button_clean_action(); }},
    };
}

// ================================================================ store

int ProjectTree::projectCount() const {
    // A store that is not a list yet, or has no levels, counts as holding no projects, so callers
    // may ask before setupLevels() has run.
    return itemList.isList() && itemList.size() > 0 ? int(itemList[0].size()) : 0;
}

// Levels are only ever added: with 12 tabs the store grows to 14 levels, two for projects and
// processes and one for each tab. A smaller count later leaves the extra levels and their content
// in place.
void ProjectTree::setupLevels(int tabCount) {
    tabCount_ = tabCount;
    if (!itemList.isList()) itemList = Value(Value::List{});
    while (int(itemList.size()) < storeLevel::firstTab + tabCount)
        itemList.append(Value(Value::List{}));
}

void ProjectTree::setupWidgets(const TabList& widgets) {
    // The levels must exist before the loop below, because each tab is handed the address of its
    // own level inside itemList.
    setupLevels(int(widgets.size()));
    // The levels are never replaced from now on: the tabs keep them.
    const int count = widgets.size();
    widgets.onEachTab([this, count](int k, gFluxa_Tab* tab) {
        if (k < count && tab) tab->bindStore(&itemList.list()[std::size_t(storeLevel::firstTab + k)]);
    });
}

// The number of entries follows the current number of levels, so the levels should be grown before
// the first project is created; a level appended later starts as an empty list without a row for
// it.
Value ProjectTree::createProject(const TREpar& project) const {
    return projectEntries(project, int(itemList.size()));
}

// The pointer leads into the store itself, so changes through it are permanent and it must not be
// kept past the removal of the row. It is null for a row out of range, such as the -1 of an item
// that is not top-level, and for a record of another type.
TREpar* ProjectTree::storedProject(int row) {
    if (row < 0 || row >= projectCount()) return nullptr;
    return dynamic_cast<TREpar*>(&itemList[0][std::size_t(row)].record());
}

// Adds a project to the store and then its row, in that order because buildRow() reads the record
// back from the store. With FlagNewItem false the project must be stored already: just its row is
// built, and no list signal is sent.
QTreeWidgetItem* ProjectTree::createProjectItem(std::optional<int> ind, bool FlagNewItem) {
    QTreeWidgetItem* item = nullptr;
    {
        const QSignalBlocker blockTree(this);
        const QSignalBlocker blockSignals(treeSignals);
        const int n = projectCount();
        // With three projects, a new one may go to rows 0 to 3, where 3 appends, and the row of a
        // stored one to 0 to 2. Without an index the result is 3 or 2 respectively.
        int row = std::clamp(ind.value_or(n), 0, FlagNewItem ? n : std::max(0, n - 1));
        if (FlagNewItem) {
            TREpar project;
            QStringList taken;
            for (int p = 0; p < n; ++p)
                taken << storedProject(p)->get(Tre::name);
            const QString base = project.get(Tre::basename);
            // Takes the lowest free number: if the names ending in 1 and 3 are taken, the new
            // project gets 2.
            int number = 1;
            while (taken.contains(base + QLatin1Char(' ') + QString::number(number)))
                ++number;
            project.set(Tre::name, base + QLatin1Char(' ') + QString::number(number));
            project.set(Tre::project, row);
            const Value entries = createProject(project);
            // One entry comes back for each store level and is wrapped in a list of one; the
            // single insertion at `row` then gives the levels the same project index.
            Value values(Value::List{});
            for (const Value& e : entries.list())
                values.append(Value::listOf({e}));
            insert_at_depth(itemList, 1, Value(row), values);
        }
        item = buildRow(row);
        resetImNumber(row);
    }
    // Sent once the blockers above have ended. A blocker restores the earlier state, so a caller
    // that had blocked treeSignals itself still causes no signal.
    if (FlagNewItem) emit treeSignals->updateLists();
    return item;
}

void ProjectTree::showProjects() {
    // Blocking covers the clearing too, so the selection handler does not run and TRE stays as it
    // was; a caller that needs the new state must call tree_item_selection().
    const QSignalBlocker blockTree(this);
    clearSelection();
    clear();
    for (int p = 0; p < projectCount(); ++p)
        buildRow(p);
    resetImNumber();
}

QTreeWidgetItem* ProjectTree::buildRow(int row) {
    auto* item = new QTreeWidgetItem;
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setIcon(1, TreeIcons::icon(QStringLiteral("project.png")));
    // The item has to be in the tree before its widget is set, since an item widget is attached
    // through the item's index in the view.
    insertTopLevelItem(std::max(0, row), item);
    if (TREpar* project = storedProject(row)) setProjectItemWidget(item, *project);
    item->setData(0, Qt::UserRole, QVariantList{false});
    return item;
}

int ProjectTree::fontSize() const {
    auto* main = mainWindowServices(gui);
    // Without a main window to ask, the tree falls back on the general font size.
    return main ? main->workspaceFontPixelSize() : fontPixelSize;
}

void ProjectTree::titleFont(QLabel* label, int f) { setRowTitleFont(label, fontName, f); }

void ProjectTree::subTitleFont(QLabel* label, int f) { setRowSubTitleFont(label, fontName, f); }

// Builds the row's cell from the record and replaces any widget already there, the name editor
// included. Callers use it again whenever the name, the saved state or the row's place has
// changed. `project` must be the stored record, not a copy, because the switch works on its
// address.
void ProjectTree::setProjectItemWidget(QTreeWidgetItem* item, TREpar& project) {
    auto* w = new QWidget;
    w->setProperty("gui", QVariant::fromValue(gui));
    const QString name = project.get(Tre::name);
    auto* title = new ResizingLabel(w);
    title->setObjectName(QStringLiteral("title_project"));
    title->setTextFormat(Qt::RichText);
    title->setMinimumWidth(explorerLayout::titleNameWidth);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleFont(title, fontSize());
    // The name is text, the unsaved mark rich text.
    title->setText(name.toHtmlEscaped() + project.saveBullet());
    // A tooltip guesses whether its text is rich, so the message is converted first; a name such
    // as <b>x</b> then appears as typed.
    title->setToolTip(Qt::convertFromPlainText(project.InfoMessage()));
    title->setStatusTip(name);

    auto* subtitle = new ResizingLabel(w);
    subtitle->setObjectName(QStringLiteral("subtitle_project"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setMinimumWidth(explorerLayout::titleNameWidth);
    subTitleFont(subtitle, fontSize());
    subtitle->setText(project.get(Tre::date));
    subtitle->setToolTip(Qt::convertFromPlainText(subtitle->complete_text));
    subtitle->setStatusTip(subtitle->complete_text);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(10, explorerLayout::titleColumnMargin, 0, explorerLayout::titleColumnMargin);
    column->setSpacing(explorerLayout::titleColumnMargin);
    column->addWidget(title);
    column->addWidget(subtitle);

    auto* sw = new ModernSwitch(w, QStringLiteral("Project"), &project);
    sw->setObjectName(QStringLiteral("switch_project"));
    const int row = project.intOr(Tre::project, -1);
    bool hasProcesses = false;
    // The switch is shown only when the project has at least one process. A record without a
    // number gives row -1, which becomes a huge index; a lookup that throws leaves the switch
    // hidden.
    try {
        hasProcesses = itemList[1][std::size_t(row)][0].size() > 0;
    } catch (const std::exception&) {
        hasProcesses = false;
    }
    sw->setVisible(hasProcesses);
    // The connection keeps this address for as long as the switch lives, so the record has to
    // outlive it. The project's row is read from the record at each toggle, so renumbering needs
    // no new connection.
    TABpar* record = &project;
    connect(sw, &ModernSwitch::toggled, this, [this, record] {
        tabDetail::guardedHandler(this, "queue switch", [&] { toogleProcesses(record); });
    });

    auto* rowLayout = new QHBoxLayout(w);
    // The cell keeps the row's icon left of the widget; the titles take the
    // width the switch leaves.
    rowLayout->setContentsMargins(0, 0, 10, 0);
    rowLayout->setSpacing(6);
    rowLayout->addLayout(column, 1);
    rowLayout->addWidget(sw, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The 6 repeats the spacing of the row layout and must change with it.
    w->setMinimumWidth(explorerLayout::titleNameWidth + ModernSwitch::switchWidth + 6);
    setItemWidget(item, 1, w);
}

// Null when the row does not exist or has no cell widget, for example while the name editor takes
// its place.
ModernSwitch* ProjectTree::projectSwitch(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    QWidget* w = item ? itemWidget(item, 1) : nullptr;
    return w ? w->findChild<ModernSwitch*>() : nullptr;
}

// Brings the processes of a project to the project's own queue flag, which must already hold the
// new state. For the current project it goes through the switches on screen; a process without a
// switch has its record set directly.
void ProjectTree::toogleProcesses(TABpar* project) {
    if (!project) return;
    const int row = project->intOr(Tre::project, -1);
    const bool queued = project->get(Tre::FlagQueue);
    const bool current = row >= 0 && row == TRE.intOr(Tre::project, -1);
    try {
        Value& processes = itemList[1][std::size_t(row)][0];
        for (std::size_t i = 0; i < processes.size(); ++i) {
            TABpar& process = processes[i][0].record();
            ModernSwitch* sw = current && processTree ? processTree->processSwitch(int(i)) : nullptr;
            if (sw) {
                if (sw->_checked != queued) {
                    // Blocked, so that a process switch moved from here does not report back as if
                    // the user had clicked it.
                    const QSignalBlocker block(sw);
                    sw->toggle();
                }
            } else {
                process.set(ITEpar::F::FlagQueue, queued);
            }
        }
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("Queue switch of project %1: %2").arg(row).arg(QString::fromUtf8(e.what())));
    }
    // TRE needs the flag as well, because the next tree_item_selection() copies TRE over the
    // stored record and would bring the old value back. If another project was toggled, this
    // merely repeats the current project's own flag.
    if (TREpar* stored = storedProject(TRE.intOr(Tre::project, -1)))
        TRE.set(Tre::FlagQueue, (*stored)[Tre::FlagQueue]);
    adjustSwitches();
}

// ================================================================ numbering

void ProjectTree::resetImNumber(std::optional<int> kin, std::optional<int> kfin) {
    FluxaTree::resetImNumber(kin, kfin);
    const int n = projectCount();
    const int first = kin.value_or(0);
    // A last row of 0 means the same as none given: number to the end. With five projects and kin
    // 2, rows 2 to 4 get their numbers.
    const int last = kfin && *kfin != 0 ? *kfin : n - 1;
    for (int p = std::max(0, first); p <= last && p < n; ++p)
        storedProject(p)->set(Tre::project, p);
    // Goes from the first row to the end even when kfin stops the numbering earlier.
    readdressProjects(std::max(0, first));
}

// Renumbers both process lists of each project in turn. The link callback lets the renumbering
// rewrite links in the whole store, not just in the list at hand.
void ProjectTree::readdressProjects(int from) {
    const SetLinks link = [this](const Value& s, const Value& m, bool unlink, const Value& sn, const Value& mn) {
        setLinks(itemList, s, m, unlink, sn, mn);
    };
    for (int p = std::max(0, from); p < projectCount(); ++p)
        for (int t = 0; t < 2; ++t) {
            ProcessView v(itemList, p, t);
            const int n = v.count();
            if (n == 0) continue;
            // Every row still carries the address of its last numbering.
            v.renumber(std::vector<bool>(std::size_t(n), true), std::nullopt, std::nullopt, link);
        }
}

// ================================================================ selection

void ProjectTree::tree_item_selection() {
    // First saves TRE to its old row, then loads the selected project. The row is written only if
    // number and name both match: after an insertion or removal another project may stand at that
    // number, and it must not be overwritten. A cleared number reads as -1 and skips the step.
    const int current = TRE.intOr(Tre::project, -1);
    if (TREpar* stored = storedProject(current))
        if ((*stored)[Tre::name] == TRE[Tre::name] &&
            stored->intOr(Tre::project, -1) == current)
            stored->copyfrom(&TRE);
    QTreeWidgetItem* item = currentItem();
    TREpar* now = item ? storedProject(indexOfTopLevelItem(item)) : nullptr;
    // TRE must be loaded before the calls below, since setButtonLayout() reads its saved flag.
    // With no current row it becomes a copy of the empty record.
    TRE.copyfrom(now ? static_cast<const TABpar*>(now) : &TREpar_None);
    setButtonLayout();
    adjustSelection();
    printProjects();
}

// Reads TRE for the saved state, so it belongs after TRE has been updated. Save needs a current
// project with unsaved changes; clean needs just one row, selected or not.
void ProjectTree::setButtonLayout() {
    if (!actionBar) return;
    const bool has = currentItem() != nullptr;
    for (const char* key : {"info", "rename", "saveas", "close"})
        if (QToolButton* b = actionBar->button(QString::fromLatin1(key))) b->setEnabled(has);
    if (QToolButton* b = actionBar->button(QStringLiteral("save")))
        b->setEnabled(has && !TRE.get(Tre::FlagSaved));
    if (QToolButton* b = actionBar->button(QStringLiteral("clean"))) b->setEnabled(topLevelItemCount() > 0);
}

void ProjectTree::printProjects() {
    if (!printing(pri.Coding)) return;
    QStringList lines{QString(50, QLatin1Char('*')), QStringLiteral("Project list (process tree):")};
    for (int p = 0; p < projectCount(); ++p) {
        lines << QStringLiteral("%1) %2").arg(p + 1).arg(storedProject(p)->get(Tre::name));
        // Within a process, entry 0 is the process itself, indented by 5, and the entries after it
        // are indented by 9.
        const Value& processes = itemList[1][std::size_t(p)][0];
        for (const Value& process : processes.list())
            for (std::size_t k = 0; k < process.size(); ++k)
                lines << QString(k == 0 ? 5 : 9, QLatin1Char(' ')) + process[k].record().get(TABpar::F::name);
    }
    lines << QString(50, QLatin1Char('*'));
    pri.Coding.white(lines.join(QLatin1Char('\n')));
}

// ================================================================ rename

void ProjectTree::startEditing(QTreeWidgetItem* item) {
    // Only a top-level row can be renamed, and a second request is ignored while an editor is
    // open.
    if (!item || item->parent() || nameEditor_.editor()) return;
    TREpar* project = storedProject(indexOfTopLevelItem(item));
    if (!project) return;
    nameEditor_.open(this, item, project->get(Tre::name), QStringLiteral("edit_project_name"),
                     std::min(fontSize() + explorerLayout::dFontPixelSize_processTitle, 23),
                     [this] { finishEditing(); });
}

void ProjectTree::finishEditing() {
    // Several signals can announce the same end of editing. The first call takes the editor and
    // the later ones get null and leave.
    const RowNameEditor::Closed closed = nameEditor_.take();
    if (!closed.edit) return;
    CustomLineEdit* edit = closed.edit;
    QTreeWidgetItem* item = closed.item;
    tabDetail::guardedHandler(this, "rename", [&] {
        const int row = indexOfTopLevelItem(item);
        TREpar* project = storedProject(row);
        if (!project) return;
        const QString text = edit->text();
        // A blank name is refused: the project keeps its own.
        if (!text.trimmed().isEmpty() && text != project->get(Tre::name)) {
            const bool current = row == TRE.intOr(Tre::project, -1);
            // The store and TRE change together. If only the store did, the name check in
            // tree_item_selection() would fail and TRE would not be written back. The text is
            // stored untrimmed; just the test for a blank name trims it.
            project->set(Tre::name, text);
            project->set(Tre::FlagSaved, false);
            if (current) {
                TRE.set(Tre::name, text);
                TRE.set(Tre::FlagSaved, false);
            }
        }
        // Runs for an unchanged or refused name too, as this is what removes the editor from the
        // cell. The text has to be read before it.
        setProjectItemWidget(item, *project);
        editingFinished();
    });
    setFocus();
}

// ================================================================ removal

void ProjectTree::copy_cut_delete_action(bool, bool FlagDelete) {
    // Only deletion has an effect here; a cut or copy request leaves projects alone. The deleted
    // rows are duplicated to the clipboard, in place of the ones deleted before.
    if (!FlagDelete) return;
    auto [items, rows] = selectedTopLevel();
    if (rows.isEmpty()) return;
    Clipboard& c = clipboard();
    Clipboard::releaseRows(c.deleted_items);
    for (QTreeWidgetItem* item : items)
        c.deleted_items << duplicateItem(item);
    // Sorted so that the loop can remove from the bottom up. For rows 1 and 3, taking 1 first
    // would move 3 to 2 and the second step would hit the wrong project. The pointers in `items`
    // are dead after the loop.
    std::sort(rows.begin(), rows.end());
    {
        const QSignalBlocker block(this);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            delete takeTopLevelItem(*it);
    }
    cutLists(rows, true);
    {
        const QSignalBlocker block(this);
        clearSelection();
        setCurrentItem(nullptr);
    }
    setFocus();
    if (!treeSignals->signalsBlocked()) emit treeSignals->updateLists();
}

// Asks up to two questions. An unsaved project is first offered for saving; a successful save
// counts as consent and skips the second question. If the user declines or the save returns false,
// removal still has to be confirmed.
bool ProjectTree::closeProject() {
    TREpar* project = currentItem() ? storedProject(indexOfTopLevelItem(currentItem())) : nullptr;
    if (!project) return false;
    bool saved = project->get(Tre::FlagSaved);
    bool ask = true;
    if (!saved &&
        questionDialog(this, QStringLiteral("The current project is unsaved. Do you want to save it before closing?"))) {
        if (button_save_action()) ask = false;
        // The save handler may have changed the store or the selection, so the record is looked up
        // again instead of using the old pointer.
        project = currentItem() ? storedProject(indexOfTopLevelItem(currentItem())) : nullptr;
        if (!project) return false;
        saved = project->get(Tre::FlagSaved);
    }
    if (ask && !questionDialog(this, QStringLiteral("Are you sure you want to remove the selected project") +
                                         (saved ? QString() : QStringLiteral(" without saving")) +
                                         QStringLiteral("?")))
        return false;
    {
        const QSignalBlocker block(treeSignals);
        copy_cut_delete_action(false, true);
    }
    // Clears the number so that tree_item_selection() writes nothing back. After closing row 1 of
    // three, the former row 2 stands there, and the name check alone would not protect it if both
    // had the same name.
    TRE.set(Tre::project, Value());
    modifyWorkspace();
    tree_item_selection();
    return true;
}

void ProjectTree::cleanProjects() {
    // A single project goes through closeProject(), which offers to save it. Several get one
    // question that mentions unsaved ones but offers no saving.
    if (projectCount() == 1) {
        closeProject();
        return;
    }
    bool unsaved = false;
    for (int p = 0; p < projectCount(); ++p)
        unsaved = unsaved || !storedProject(p)->get(Tre::FlagSaved);
    const QString question =
        (unsaved ? QStringLiteral("There are some unsaved projects in the current workspace. ") : QString()) +
        QStringLiteral("Are you sure you want to remove the selected projects?");
    if (!questionDialog(this, question)) return;
    clean_workspace();
}

void ProjectTree::clean_action() {
    // Single selection would not let selectAll() take every row, so the mode is widened for the
    // deletion and then put back. Callers should block the tree's signals, or the selection
    // handler runs in between.
    setSelectionMode(QAbstractItemView::MultiSelection);
    selectAll();
    copy_cut_delete_action(false, true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Removes all projects without asking; the question belongs to cleanProjects(). With both signal
// sources blocked, the workspace hook and the selection update each run here once, at the end.
void ProjectTree::clean_workspace() {
    {
        const QSignalBlocker block(this);
        const QSignalBlocker blockSignals(treeSignals);
        clean_action();
    }
    TRE.set(Tre::project, Value());
    modifyWorkspace();
    tree_item_selection();
}

// ================================================================ keys and moves

void ProjectTree::keyPressEvent(QKeyEvent* event) {
    // The action bar sees each key before the tree does. Escape stops here: it drops the current
    // row and the selection, and the base class does not get it.
    tabDetail::guardedHandler(this, "key", [&] {
        if (actionBar) actionBar->treeKeyPressEvent(event);
    });
    if (event->key() == Qt::Key_Escape) {
        setCurrentItem(nullptr);
        clearSelection();
        return;
    }
    FluxaTree::keyPressEvent(event);
}

void ProjectTree::dropEvent(QDropEvent* event) {
    {
        const QSignalBlocker blockTree(this);
        const int before = topLevelItemCount();
        QList<QTreeWidgetItem*> moved;
        {
            // A move changes the workspace only: no list signal.
            const QSignalBlocker blockSignals(treeSignals);
            // Collected before the base class moves anything, because the rows are found
            // afterwards by item and not by their old numbers.
            moved = selectTopLevel().first;
            FluxaTree::dropEvent(event);
        }
        // A changed row count means the drop was not a plain move, so the rows are left as they
        // are.
        if (event->isAccepted() && topLevelItemCount() == before) {
            for (QTreeWidgetItem* item : moved) {
                const int row = indexOfTopLevelItem(item);
                if (TREpar* project = storedProject(row)) {
                    // Taking an item out of a tree widget destroys its cell widget, so a moved row
                    // needs a new one.
                    setProjectItemWidget(item, *project);
                    if (printing(pri.Coding))
                        pri.Coding.white(QStringLiteral("Dropping %1 --> %2")
                                             .arg(project->get(Tre::name))
                                             .arg(row));
                }
            }
            if (!moved.isEmpty())
                if (TREpar* project = storedProject(indexOfTopLevelItem(moved.first()))) {
                    // TRE still carries the row from before the move. For a project dragged from
                    // row 2 to row 0, the write-back in tree_item_selection() would otherwise look
                    // at row 2, where another project now stands.
                    TRE.copyfrom(project);
                    setCurrentItem(moved.first());
                }
        }
        viewport()->update();
    }
    // Called by hand because the tree's signals were blocked during the whole move.
    tabDetail::guardedHandler(this, "selection", [&] { tree_item_selection(); });
}
