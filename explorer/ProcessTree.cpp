/*
 * Shows the processes of one project and their steps as a two-level tree and keeps rows and stored
 * entries matched while processes are created, moved, deleted, restored or queued. The same class
 * serves as process list and as bin, and the two instances reach each other through restoreTree.
 * Structural edits usually change the store first, through a fresh ProcessView, then the rows,
 * then the numbering in resetImNumber; for a move inside the tree the rows go first and dropLists
 * lets the store follow. Stored item 0 of a process is its top-level row, and stored item k is
 * child k - 1. Both store and TRE must be set before anything is shown.
 */
#include "explorer/ProcessTree.h"

#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "core/recordHelpers.h"
#include "explorer/ExplorerLayout.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessButtons.h"
#include "explorer/StepItemWidget.h"
#include "explorer/TreeIcons.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Ite = ITEpar::F;
using Tre = TREpar::F;

// Qt's item views offer dragged rows under this format, so rows of the list and of the bin look
// alike by format; eventSender tells them apart.
const QString kRowsMime = QStringLiteral("application/x-qabstractitemmodeldatalist");
const QString kDragTint = QStringLiteral("QTreeWidget { background-color: rgba(0, 116, 255, 0.2); }");

// Scales each picture once and keeps it by file name. A picture that cannot be loaded is kept as
// an empty icon, so it is not looked up again. The reference points into the hash and a later
// insertion may move its entries, so callers should copy the icon at once.
const QIcon& smallIcon(const QString& file) {
    static QHash<QString, QIcon> icons;
    auto it = icons.find(file);
    if (it == icons.end()) {
        const int s = explorerLayout::secondLevelIconSize;
        const QPixmap p = TreeIcons::pixmap(file);
        it = icons.insert(file, p.isNull() ? QIcon() : QIcon(p.scaled(s, s, Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation)));
    }
    return *it;
}

} // namespace

// A given partner tree makes this one the bin. The process list is built without a partner, and
// its restoreTree has to be set afterwards: until then deleteProcesses returns without doing
// anything.
ProcessTree::ProcessTree(QWidget* parent, ProcessTree* restore, ActionButtonBar* bar)
    : FluxaTree(parent, 2, 1), restoreTree(restore), actionBar(bar) {
    FlagBin = restore != nullptr;
    name = FlagBin ? QStringLiteral("Bin") : QStringLiteral("Process");
    setObjectName(FlagBin ? QStringLiteral("binTree") : QStringLiteral("processTree"));
    setAcceptDrops(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(newRowHeightDelegate(this));
    setIconSize(QSize(explorerLayout::firstLevelHeight - 4, explorerLayout::firstLevelHeight - 4));

    setColumnCount(2);
    setHeaderLabels({QStringLiteral("#"), FlagBin ? QStringLiteral("Deleted processes") : QStringLiteral("Processes")});
    if (FlagBin) setStyleSheet(styleSheet() + QStringLiteral("QHeaderView::section { color: red; }"));
    header()->setFixedHeight(explorerLayout::headerHeight);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setStretchLastSection(true);
    setIndentation(explorerLayout::processTreeIndentation);
    // The tree takes its indentation out of column 0, so it is added here to leave the full
    // column0Width for the number.
    setColumnWidth(0, explorerLayout::column0Width + explorerLayout::processTreeIndentation);
    headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    QFont hf = header()->font();
    hf.setItalic(true);
    hf.setPixelSize(fontPixelSize + explorerLayout::dFontPixelSize_stepTitle);
    header()->setFont(hf);

    // Taken after the bin's red header has been appended, so that resetting the style after a drag
    // keeps it.
    initialStyleSheet = styleSheet();
    if (FlagBin) actionHandlers["restore"] = [this] { restoreSelected(); };
    else actionHandlers["delete"] = [this] { deleteSelected(); };
    if (actionBar) actionBar->setTree(this, this);
    // Reads store when called, not now, because store is still null during construction. While it
    // is null, link changes are dropped.
    setLinks = [this](const Value& s, const Value& m, bool unlink, const Value& sn, const Value& mn) {
        if (store) ::setLinks(*store, s, m, unlink, sn, mn);
    };
    show();
}

// ================================================================ the view

int ProcessTree::project() const {
    // A missing record, a missing entry and an entry that is not a number all give -1, which
    // hasView takes as "no project".
    if (!TRE) return -1;
    const Value* p = TRE->find(Tre::project);
    return p && p->isNumber() ? p->toInt() : -1;
}

bool ProcessTree::hasView() const { return store && project() >= 0; }

// Makes a new view at each call, so a changed store, project or storeTabs counts at once. It
// throws without a project; callers check hasView first.
ProcessView ProcessTree::view() {
    if (!hasView()) throw std::logic_error("The process tree shows no project");
    return ProcessView(*store, project(), treeIndex(), storeTabs);
}

// Turns a failed lookup, such as a row that is not stored, into null, so callers can test the
// pointer instead of catching exceptions. With k = 2 it gives the second step, which is child 1 of
// the row.
ITEpar* ProcessTree::itemOfRow(int row, int k) {
    if (!hasView()) return nullptr;
    try {
        return &view().item(row, k);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Null also for a row number outside the tree, since topLevelItem gives null there.
ModernSwitch* ProcessTree::processSwitch(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    QWidget* w = item ? itemWidget(item, 1) : nullptr;
    return w ? w->findChild<ModernSwitch*>() : nullptr;
}

// The position in storeTabs wins over the one in tabWidgetNames, because view() reads the store by
// storeTabs.
int ProcessTree::tabAreaLevel() const {
    for (int k = 0; k < storeTabs.size(); ++k)
        if (storeTabs[k].name == QStringLiteral("TabArea")) return k;
    return int(tabWidgetNames().indexOf(QStringLiteral("TabArea")));
}

int ProcessTree::fontSize() const {
    auto* main = mainWindowServices(gui);
    return main ? main->workspaceFontPixelSize() : fontPixelSize;
}

void ProcessTree::titleFont(QLabel* label, int f) { setRowTitleFont(label, fontName, f); }

void ProcessTree::subTitleFont(QLabel* label, int f) { setRowSubTitleFont(label, fontName, f); }

// ================================================================ rows

QTreeWidgetItem* ProcessTree::createProcessItem(int type, std::optional<int> ind, bool FlagNewItem,
                                                const QString& processName) {
    if (!hasView()) return nullptr;
    QTreeWidgetItem* item = nullptr;
    {
        // Signals stay blocked while store and rows disagree. The block ends before updateLists is
        // emitted below; inside it the signal would be lost.
        const QSignalBlocker blockTree(this);
        const QSignalBlocker blockSignals(treeSignals);
        ProcessView v = view();
        // A new process may go behind the last row, a stored one may not. With 3 processes and ind
        // 7, a new process gets row 3 and a stored one row 2.
        int row = std::clamp(ind.value_or(v.count()), 0, std::max(0, v.count() - (FlagNewItem ? 0 : 1)));
        if (FlagNewItem) {
            // A project without a numeric queue flag counts as queued, so its new process starts
            // queued too.
            const Value* queue = TRE->find(Tre::FlagQueue);
            row = v.createProcess(type, row, processName, !queue || !queue->isNumber() || queue->toBool());
        } else {
            v.createMissingSteps(row);
        }
        // Needs the entry and its steps in the store already, because the number of child rows is
        // read from there.
        item = buildRow(row);
        resetImNumber(row);
        restoreStyleAfterDrag();
    }
    if (FlagNewItem) {
        markModified();
        emit treeSignals->updateLists();
    }
    return item;
}

// Also the way back to a consistent tree after bulk edits: rows are made only from the store, so
// the store must be final before the call. Without a project the tree is left empty.
void ProcessTree::showProcesses() {
    const QSignalBlocker blockTree(this);
    const QSignalBlocker blockSignals(treeSignals);
    clearSelection();
    clear();
    if (!hasView()) return;
    ProcessView v = view();
    // Rows go in at once and get their widgets while the tree is hidden: a
    // shown tree lays its rows out again for every row and widget.
    const bool shown = isVisible();
    if (shown) hide();
    QList<QTreeWidgetItem*> rows;
    for (int row = 0; row < v.count(); ++row) {
        // Must come before newRowItem, which makes one child for each step it finds stored.
        v.createMissingSteps(row);
        rows << newRowItem(row);
    }
    // Widgets can be set only on items that belong to the tree, hence the second loop after this
    // insertion.
    addTopLevelItems(rows);
    for (int row = 0; row < int(rows.size()); ++row) {
        decorateRow(rows[row], row);
        // Stored rows carry the addresses of their last numbering.
        rows[row]->setData(0, numberedRole, true);
    }
    expandAll();
    // Runs after the rows are marked as numbered, so their stored addresses count as the old ones
    // from which links are followed.
    resetImNumber();
    if (shown) show();
}

// Stored item 0 is the process itself, so 5 stored items give 4 children. The numbered mark is
// left unset, which makes resetImNumber treat the row as new.
QTreeWidgetItem* ProcessTree::newRowItem(int row) {
    ProcessView v = view();
    ITEpar& process = v.item(row, 0);
    auto* item = new QTreeWidgetItem;
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setIcon(1, TreeIcons::icon(process.get(Ite::icon)));
    item->setData(0, Qt::UserRole, QVariantList{false});
    for (int c = 1; c < int(v.items(row).size()); ++c)
        new QTreeWidgetItem(item);
    return item;
}

// The item must be in the tree already, or the widgets would not be attached.
void ProcessTree::decorateRow(QTreeWidgetItem* item, int row) {
    setProcessItemWidget(item, view().item(row, 0));
    setStepItemWidgets(item, row);
}

// Qt ignores an insertion beyond the current row count, so several rows have to be built in
// ascending order. Expanding comes last because it has no effect on an item outside a tree.
QTreeWidgetItem* ProcessTree::buildRow(int row) {
    QTreeWidgetItem* item = newRowItem(row);
    insertTopLevelItem(std::max(0, row), item);
    decorateRow(item, row);
    item->setExpanded(true);
    return item;
}

void ProcessTree::setProcessItemWidget(QTreeWidgetItem* item, ITEpar& ITE) {
    auto* w = new QWidget;
    w->setProperty("gui", QVariant::fromValue(gui));
    // Tool tips interpret text that looks like markup, so the message is escaped for them; the
    // status tip below gets it unescaped.
    const QString info = Qt::convertFromPlainText(ITE.InfoMessage());

    auto* title = new ResizingLabel(w);
    title->setObjectName(QStringLiteral("title_process"));
    title->setTextFormat(Qt::PlainText);
    title->setMinimumWidth(explorerLayout::titleNameWidth);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleFont(title);
    title->setText(ITE.get(Ite::name));

    // A reference into the record: when the date is missing or empty, the text made here is stored
    // with the process and not just displayed.
    Value& date = ITE[Ite::date];
    if (!date.isText() || date.toText().isEmpty()) date = QStringLiteral("Created: ") + currentTimeString();
    auto* subtitle = new ResizingLabel(w);
    subtitle->setObjectName(QStringLiteral("subtitle_process"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setMinimumWidth(explorerLayout::titleNameWidth);
    subTitleFont(subtitle);
    subtitle->setText(date.toText());
    for (QLabel* l : {static_cast<QLabel*>(title), static_cast<QLabel*>(subtitle)}) {
        l->setToolTip(info);
        l->setStatusTip(ITE.InfoMessage());
    }

    auto* column = new QVBoxLayout;
    column->setContentsMargins(10, explorerLayout::titleColumnMargin, 0, explorerLayout::titleColumnMargin);
    column->setSpacing(explorerLayout::titleColumnMargin);
    column->addWidget(title);
    column->addWidget(subtitle);

    auto* sw = new ModernSwitch(w, QStringLiteral("Process"), &ITE);
    sw->setObjectName(QStringLiteral("switch_process"));
    const Value& type = ITE[Ite::Process];
    const bool calibration = type.isNumber() && type.toInt() == ProcessTypes::cal;
    // The queue switch is offered only where queueing has a meaning: flagRun 0 or below, no
    // calibration, not in the bin. With flagRun 1 it is created but hidden.
    sw->setVisible(ITE.intOr(Ite::flagRun, 0) <= 0 && !calibration && !FlagBin);
    // The handler keeps the record's address instead of a row number, so moving the row does not
    // make it point to another process. The record must outlive this widget.
    TABpar* record = &ITE;
    connect(sw, &ModernSwitch::toggled, this,
            [this, record] { tabDetail::guardedHandler(this, "queue switch", [&] { toogleProject(record); }); });

    auto* rowLayout = new QHBoxLayout(w);
    // The cell keeps the row's icon left of the widget; the titles take the
    // width the switch leaves.
    rowLayout->setContentsMargins(0, 0, 10, 0);
    rowLayout->setSpacing(6);
    rowLayout->addLayout(column, 1);
    rowLayout->addWidget(sw, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Leaves room for the title, the switch and the layout spacing of 6 between them.
    w->setMinimumWidth(explorerLayout::titleNameWidth + ModernSwitch::switchWidth + 6);
    // The tree takes ownership of the widget and drops the one set before, so calling this method
    // again refreshes the row.
    setItemWidget(item, 1, w);
}

// Child c shows stored item c + 1: with 4 stored items, c runs over 0, 1 and 2. The loop condition
// is written as c + 1 < size so that an empty list gives no pass.
void ProcessTree::setStepItemWidgets(QTreeWidgetItem* parentItem, int row) {
    ProcessView v = view();
    Value& its = v.items(row);
    for (int c = 0; c + 1 < int(its.size()); ++c) {
        auto* step = dynamic_cast<ITEpar*>(&its.list()[std::size_t(c + 1)].record());
        if (!step) continue;
        // Rows built by newRowItem have their children already; a step stored since then gets a
        // child appended here.
        QTreeWidgetItem* child = c < parentItem->childCount() ? parentItem->child(c) : new QTreeWidgetItem(parentItem);
        const Value& active = (*step)[Ite::active];
        const bool shown = active.isNumber() && active.toBool();
        // Rows of inactive steps get their widget when first shown.
        if (shown) setItemWidget(child, 1, new StepItemWidget(*step, this));
        else removeItemWidget(child, 1);
        setStepMarker(child, *step);
        child->setHidden(!shown);
    }
}

// Null and top-level items are ignored. The child's index plus 1 is its place in the store. If no
// record is found there, the row is still shown, but without a widget.
void ProcessTree::setStepRowShown(QTreeWidgetItem* stepItem, bool shown) {
    if (!stepItem || !stepItem->parent()) return;
    if (shown && !itemWidget(stepItem, 1))
        if (ITEpar* step = itemOfRow(indexOfTopLevelItem(stepItem->parent()),
                                     stepItem->parent()->indexOfChild(stepItem) + 1))
            setItemWidget(stepItem, 1, new StepItemWidget(*step, this));
    stepItem->setHidden(!shown);
}

// One mark at most, in fixed order: linked beats unedited, and unedited beats undone. A step with
// a non-zero flagRun and no links therefore shows a mark only when undone is set.
void ProcessTree::setStepMarker(QTreeWidgetItem* stepItem, const ITEpar& step, bool undone) {
    const Value& link = step[Ite::link];
    QString file;
    if (link.isList() && link.size() > 0) {
        file = QStringLiteral("linked.png");
    } else if (step.intOr(Ite::flagRun, 0) == 0) {
        // Unedited: the tab area holds at most one version of the step.
        const Value& ind = step[Ite::ind];
        // A failed lookup counts as no version, so such a step is marked unedited.
        int versions = 0;
        if (hasView()) {
            try {
                // The process and step parts of the step's own address pick its list of versions
                // in the tab area. A list of 2 or more means the step was edited and gets no
                // unedited mark.
                Value& level = view().tabLevel(tabAreaLevel());
                versions = int(level[std::size_t(ItemAddress::part(ind, ItemAddress::Process))][std::size_t(ItemAddress::part(ind, ItemAddress::Step))].size());
            } catch (const std::exception&) {
                versions = 0;
            }
        }
        if (versions <= 1) file = QStringLiteral("unedited.png");
    }
    if (file.isEmpty() && undone) file = QStringLiteral("undo.png");
    stepItem->setIcon(0, file.isEmpty() ? QIcon() : smallIcon(file));
}

// ================================================================ numbering

void ProcessTree::resetImNumber(std::optional<int> kin, std::optional<int> kfin) {
    // The base numbers the rows; the rest brings the stored addresses and links into line with
    // them.
    FluxaTree::resetImNumber(kin, kfin);
    if (!hasView()) return;
    ProcessView v = view();
    const int n = topLevelItemCount();
    // Rows and entries are matched by position alone, so with differing counts, say 4 rows for 5
    // processes, addresses would land on the wrong process. The store is then left as it is.
    if (v.count() != n) {
        pri.Error.red(QStringLiteral("%1 tree: %2 rows for %3 stored processes").arg(name).arg(n).arg(v.count()));
        return;
    }
    // Tells renumber which rows hold addresses from an earlier numbering. Freshly built rows have
    // no mark and come in as false; after the call each row is marked.
    std::vector<bool> trusted(std::size_t(n), false);
    for (int i = 0; i < n; ++i)
        trusted[std::size_t(i)] = topLevelItem(i)->data(0, numberedRole).toBool();
    v.renumber(trusted, kin, kfin, setLinks);
    for (int i = 0; i < n; ++i)
        topLevelItem(i)->setData(0, numberedRole, true);
}

// The items already stand at their new rows, while indexes holds the old ones. Moving rows 3 and 4
// to row 1 pops entries 3 and 4, finds newFirst = 1, inserts both there and renumbers from row 0.
// The entries go back as one block in their old order, so the moved rows must lie side by side in
// that order too.
void ProcessTree::dropLists(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes) {
    if (indexes.isEmpty() || !hasView()) return;
    std::vector<int> old(indexes.begin(), indexes.end());
    std::sort(old.begin(), old.end());
    ProcessView v = view();
    Value moved = v.popRows(old);
    int newFirst = topLevelItemCount();
    for (QTreeWidgetItem* item : items)
        newFirst = std::min(newFirst, indexOfTopLevelItem(item));
    v.insertRows(newFirst, std::move(moved));
    // Starts one row before the first affected one, but never below 0.
    resetImNumber(std::max(0, std::min(old.front(), newFirst) - 1));
    // Reordering the bin leaves the project as saved.
    if (!FlagBin) markModified();
}

// The flag is kept in two places, the project record in the store and the current record TRE, and
// both are cleared. A failed lookup is logged and does not stop the edit that called this.
void ProcessTree::markModified() {
    if (!store || project() < 0) return;
    try {
        TABpar& stored = (*store)[storeLevel::projects][std::size_t(project())].record();
        stored.set(Tre::FlagSaved, false);
        TRE->set(Tre::FlagSaved, false);
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("No project record to mark modified: %1").arg(QString::fromUtf8(e.what())));
    }
}

// ================================================================ bin

void ProcessTree::deleteProcesses(QList<int> rows) {
    // Works on the process list only and needs the bin. Sorting and removing duplicates turns rows
    // 4, 1, 4 into 1, 4, as the index-based steps below expect.
    if (FlagBin || !restoreTree || !hasView() || rows.isEmpty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int> list(rows.begin(), rows.end());
    ProcessView v = view();
    // Links are cut while the entries still stand at the given rows; after popRows the same
    // numbers would mean other processes.
    v.deleteDependencies(list, setLinks);
    Value entries = v.popRows(list);
    // Comes after popRows, since takeRows renumbers and compares the rows with what is left in the
    // store.
    takeRows(rows);
    ProcessTree* bin = restoreTree;
    {
        const QSignalBlocker block(bin);
        ProcessView bv = bin->view();
        bv.insertRows(0, std::move(entries));
        // showProcesses reads the entries just inserted and numbers the rows itself. The other
        // branch builds only the new rows 0 to n - 1, which push the older bin rows down.
        if (rows.size() >= bulkRows) {
            bin->showProcesses();
        } else {
            for (int i = 0; i < int(rows.size()); ++i)
                bin->buildRow(i);
            bin->resetImNumber();
        }
    }
    markModified();
    emit treeSignals->updateLists();
    // treeSignals is not covered by the blocker on the bin; both trees report once their rows and
    // entries agree again.
    emit bin->treeSignals->updateLists();
}

void ProcessTree::restoreProcesses(QList<int> rows) {
    // The counterpart of deleteProcesses, run on the bin, with restoreTree being the process list.
    // Links cut on deletion are not made again here.
    if (!FlagBin || !restoreTree || !hasView() || rows.isEmpty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    ProcessView v = view();
    Value entries = v.popRows(std::vector<int>(rows.begin(), rows.end()));
    takeRows(rows);
    ProcessTree* list = restoreTree;
    QList<QTreeWidgetItem*> restored;
    {
        const QSignalBlocker block(list);
        ProcessView lv = list->view();
        // Counted before the insertion, so it is the row of the first restored process: with 5
        // processes in the list, two restored ones get rows 5 and 6.
        const int at = lv.count();
        lv.insertRows(at, std::move(entries));
        if (rows.size() >= bulkRows) {
            list->showProcesses();
            for (int i = at; i < lv.count(); ++i)
                restored << list->topLevelItem(i);
        } else {
            for (int i = at; i < lv.count(); ++i)
                restored << list->buildRow(i);
            list->resetImNumber(at);
        }
    }
    // Done after the block, so the list's selection signals go out. The current item is set first,
    // as that may change the selection, and then all restored rows are selected.
    if (!restored.isEmpty()) {
        list->setCurrentItem(restored.last());
        list->setSelectedQuickly(restored, true);
    }
    markModified();
    emit treeSignals->updateLists();
    emit list->treeSignals->updateLists();
}

void ProcessTree::removeProcesses(QList<int> rows) {
    if (!hasView() || rows.isEmpty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The popped entries are not kept, so nothing can be restored from them. Links are not touched
    // here; deleteProcesses cut them on the way to the bin.
    view().popRows(std::vector<int>(rows.begin(), rows.end()));
    takeRows(rows);
    markModified();
    // A caller can block this tree's signals to suppress the list update, for example around
    // several removals.
    if (!signalsBlocked()) emit treeSignals->updateLists();
}

// Expects rows that are sorted, without duplicates and not empty.
void ProcessTree::takeRows(const QList<int>& rows) {
    const QSignalBlocker block(this);
    if (rows.size() >= bulkRows) {
        showProcesses();
        return;
    }
    // Goes from the last row to the first, so that each removal leaves the remaining row numbers
    // valid. takeTopLevelItem gives up ownership, hence the delete.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete takeTopLevelItem(*it);
    // If the last rows went, the first removed row no longer exists: removing rows 3 and 4 of 5
    // leaves 3 rows, and min(3, 2) starts the numbering at row 2.
    if (topLevelItemCount() > 0) resetImNumber(std::min(rows.front(), topLevelItemCount() - 1));
}

void ProcessTree::deleteSelected() { deleteProcesses(selectTopLevel().second); }
void ProcessTree::restoreSelected() { restoreProcesses(selectTopLevel().second); }

// ================================================================ queue switch

void ProcessTree::toogleProject(TABpar* record) {
    // Lets the project's queue state follow its processes: queueing one turns the project on, and
    // taking out the last queued one turns it off. In other cases the project stays as it is.
    if (!record || !hasView()) return;
    const int p = project();
    TABpar& stored = (*store)[storeLevel::projects][std::size_t(p)].record();
    ModernSwitch* projectSw = projectSwitch ? projectSwitch(p) : nullptr;
    // The visible switch decides if there is one; otherwise the stored flag does.
    const bool projectOn = projectSw ? projectSw->_checked : stored.get(Tre::FlagQueue);
    const bool queued = record->get(Ite::FlagQueue);
    bool turn = false;
    if (queued) {
        turn = !projectOn;
    } else if (projectOn) {
        // Queued processes are looked for in the process list even when this tree is the bin.
        ProcessTree* list = FlagBin ? restoreTree : this;
        ProcessView lv = list->view();
        bool any = false;
        for (int row = 0; row < lv.count() && !any; ++row) {
            const ITEpar& process = lv.item(row, 0);
            const Value& type = process[Ite::Process];
            const bool calibration = type.isNumber() && type.toInt() == ProcessTypes::cal;
            // Counts only processes that could show a queue switch. If one process has flagRun 1
            // and is still flagged as queued while the others are off, none counts and the project
            // is turned off.
            any = process.intOr(Ite::flagRun, 0) <= 0 && !calibration && process.get(Ite::FlagQueue);
        }
        turn = !any;
    }
    if (turn) {
        if (projectSw) {
            // Keeps the project switch from announcing this change, which could set off its own
            // handler.
            const QSignalBlocker block(projectSw);
            projectSw->toggle();
        } else {
            stored.set(Tre::FlagQueue, !projectOn);
        }
    }
    // Copies the stored flag to the current record, so it has to follow the change above.
    TRE->set(Tre::FlagQueue, stored[Tre::FlagQueue]);
    adjustSwitches();
}

// ================================================================ drag and drop

QTreeWidgetItem* ProcessTree::topLevelUnder(const QPoint& pos) const {
    // Step rows give null, so a process dropped on a step counts as dropped on no row.
    QTreeWidgetItem* item = itemAt(pos);
    return item && !item->parent() ? item : nullptr;
}

bool ProcessTree::rowsFromOtherTree(const QMimeData* mime) const {
    // Both trees must name each other as partner; rows dragged within this tree fail the
    // eventSender test and take the base's path.
    return mime && mime->hasFormat(kRowsMime) && eventSender && eventSender != this && eventSender == restoreTree;
}

void ProcessTree::restoreStyleAfterDrag() {
    // Runs after each kind of drag end, often more than once. The flag makes repeated calls cheap
    // and leaves the style alone when no outside drag had changed it.
    if (!FlagExternalDrag) return;
    FlagExternalDrag = false;
    dragged_marker.clear();
    dragged_items.clear();
    hovered_item = nullptr;
    setStyleSheet(initialStyleSheet);
    if (parentWidget()) setPalette(parentWidget()->palette());
    viewport()->update();
}

void ProcessTree::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!eventSender && mime && mime->hasFormat(kRowsMime)) eventSender = this;
    const bool type = mime && mime->hasFormat(processTypeMime);
    if (rowsFromOtherTree(mime) || (type && !FlagBin)) {
        FlagExternalDrag = true;
        // Built from the initial sheet, not the current one, so entering repeatedly does not pile
        // up tints.
        setStyleSheet(initialStyleSheet + kDragTint);
        if (type) dragged_marker = externalItem;
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (type) {
        // The bin takes no process type.
        event->ignore();
        return;
    }
    FluxaTree::dragEnterEvent(event);
}

void ProcessTree::dragMoveEvent(QDragMoveEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (rowsFromOtherTree(mime)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (mime && mime->hasFormat(processTypeMime)) {
        if (FlagBin) {
            event->ignore();
            return;
        }
        FluxaTree::dragMoveEvent(event);
        hovered_item = topLevelUnder(event->position().toPoint());
        viewport()->update();
        // Set after the base call, so the base's own decision on the event does not stand.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    FluxaTree::dragMoveEvent(event);
}

void ProcessTree::dragLeaveEvent(QDragLeaveEvent* event) {
    restoreStyleAfterDrag();
    FluxaTree::dragLeaveEvent(event);
}

void ProcessTree::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (rowsFromOtherTree(mime)) {
        tabDetail::guardedHandler(this, "drop", [&] {
            // The receiving tree asks the source to move its selected processes, so the selection
            // there, not the dropped data, decides what moves.
            if (FlagBin) restoreTree->deleteSelected();
            else restoreTree->restoreSelected();
        });
        restoreStyleAfterDrag();
        // The rows have moved already: the source must not remove any.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        endDrag();
        return;
    }
    if (mime && mime->hasFormat(processTypeMime)) {
        if (FlagBin) {
            event->ignore();
            return;
        }
        tabDetail::guardedHandler(this, "drop", [&] {
            const std::optional<int> type = processTypeFromMime(mime);
            if (!type) return;
            QTreeWidgetItem* under = topLevelUnder(event->position().toPoint());
            auto* main = mainWindowServices(gui);
            const bool idle = !main || main->FlagRun() == RunControl::idle;
            std::optional<int> row;
            // Inserts below the row under the cursor: a drop on row 2 gives row 3. While a run is
            // going on, or on empty space, row stays unset and the process goes to the end.
            // Without a main window the state counts as idle.
            if (under && idle) row = indexOfTopLevelItem(under) + 1;
            if (QTreeWidgetItem* item = createProcessItem(*type, row)) {
                setCurrentItem(item);
                setSelectedQuickly({item}, true);
            }
        });
        restoreStyleAfterDrag();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        endDrag();
        return;
    }
    // Moves inside the tree: the base moves rows and entries; moved rows
    // lose their widgets.
    FluxaTree::dropEvent(event);
    tabDetail::guardedHandler(this, "drop", [&] {
        if (!hasView()) return;
        // Moved rows are taken to be the selected ones. Their widgets are rebuilt from the store,
        // which has to hold the new order by now.
        for (QTreeWidgetItem* item : selectedItems()) {
            if (item->parent()) continue;
            const int row = indexOfTopLevelItem(item);
            if (ITEpar* process = itemOfRow(row)) {
                setProcessItemWidget(item, *process);
                setStepItemWidgets(item, row);
            }
        }
    });
    restoreStyleAfterDrag();
}

void ProcessTree::startDrag(Qt::DropActions supportedActions) {
    // Must be set before the drag starts, because startDrag returns only when the drag has ended
    // and the drag events of both trees read it meanwhile.
    eventSender = this;
    QTreeWidget::startDrag(supportedActions);
    // Ended with or without a drop, here or elsewhere.
    eventSender = nullptr;
    restoreStyleAfterDrag();
    endDrag();
    // The partner may have been entered and tinted during the drag, so its state is reset as well.
    if (restoreTree) {
        restoreTree->restoreStyleAfterDrag();
        restoreTree->endDrag();
    }
}

void ProcessTree::keyPressEvent(QKeyEvent* event) {
    // The action bar sees the key first; the base class gets it afterwards in either case.
    tabDetail::guardedHandler(this, "key", [&] {
        if (actionBar) actionBar->treeKeyPressEvent(event);
    });
    FluxaTree::keyPressEvent(event);
}
