/*
 * Runs long row operations of the image trees in batches, so that the interface stays responsive
 * between them. A pool thread runs ItemWorker::run, which just sets the pace: it posts a request
 * for one batch to the tree's thread, waits until that batch has called keep_on, then posts the
 * next. Building, copying, cutting, wrapping, pasting and importing start with startWorker, hand a
 * batch function and an end function to setItemWorker, and close with finishWorker and freed
 * buttons; empty work goes straight to the end step. The number column beside the shown tree
 * mirrors its row count, scrolling and expansion.
 */
#include "tabs/input/Input_Tab_tools_asyn.h"

#include "core/Fluxa_pypacks.h"
#include "core/TabTools.h"
#include "core/listLib.h"
#include "gui/gFluxaServices.h"
#include "gui/gFluxa_Tab_p.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Rows of the image trees and of the number column are all one height, so
// that the rows of a tree and its numbers line up.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(FluxaTree::default_row_height);
        return size;
    }
};

// The delegate is a child of the tree because setItemDelegate does not take ownership.
void setFixedRowHeight(QTreeWidget* tree) {
    tree->setUniformRowHeights(true);
    tree->setItemDelegate(new RowHeightDelegate(tree));
}

// The worker's stop must be seen before a new worker of the same pool
// starts; it wakes at once, so this returns at once too.
constexpr int kWorkerEndWaitMs = 5000;

} // namespace

// ================================================================ ItemWorker

ItemWorker::ItemWorker(int batch_size_, int kin_, int nimg_, QVariantList selection_)
    : batch_size(std::max(1, batch_size_)), kin(kin_), nimg(nimg_),
      selection(selection_.isEmpty() ? QVariantList{kin_, QVariant(), QVariant()} : std::move(selection_)) {}

// The predicate is evaluated with mutex_ held and again after each wake-up, so a spurious wake-up
// does not end the wait.
template <class Predicate> void ItemWorker::waitUntil(Predicate done) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, done);
}

// Runs on the pool thread and must not touch the tree; batchItems is expected to post the request
// and return at once.
void ItemWorker::run(const Request& batchItems) {
    int k = kin;
    while (k < nimg) {
        if (!is_running) return;
        // Both ends are inclusive. With 10 rows and a batch size of 4 the requests are 0 to 3, 4
        // to 7 and 8 to 9.
        const int kfin = std::min(k + batch_size - 1, nimg - 1);
        // Busy before the request: a fast reply cannot be lost.
        is_busy = true;
        batchItems(k, kfin, selection);
        k = kfin + 1;
        // One batch is outstanding at a time, which leaves the tree's thread free to handle other
        // events between batches.
        waitUntil([this] { return !is_busy || !is_running; });
    }
    // After the last request the thread stays here until stopWorker is called, so an operation
    // that ends without finishWorker or stopRunning would hold its pool thread.
    waitUntil([this] { return !is_running; });
}

void ItemWorker::keep_on() {
    {
        // The flag changes under the mutex; otherwise the change could fall between the waiter's
        // test and its sleep, and the wake-up would be lost.
        std::lock_guard lock(mutex_);
        is_busy = false;
    }
    wake_.notify_all();
}

// A stop is final for this worker, since nothing sets is_running again; the next operation makes a
// new one.
void ItemWorker::stopWorker() {
    {
        std::lock_guard lock(mutex_);
        is_running = false;
    }
    wake_.notify_all();
}

// ================================================================ ImageNumberTree

ImageNumberTree::ImageNumberTree(QWidget* parent) : FluxaTree(parent, 4, 3) {
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("#")});
    header()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    // A hidden scroll bar still keeps its value, and that value is what this column and the shown
    // tree pass to each other.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIndentation(0);
    setRootIsDecorated(false);
    setFixedRowHeight(this);
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
    // This is also the width resizeTree falls back to when there are no rows.
    setMinimumWidth(50);
    setFrameShape(QFrame::NoFrame);

    // The tree shown with the numbers follows their scrolling and expansion.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (mainTree) mainTree->verticalScrollBar()->setValue(value);
    });
    const auto mirror = [this](QTreeWidgetItem* item, bool expanded) {
        // Only top-level rows are mirrored. The shown tree's Expanding flag is shared by both
        // directions, so that one change does not bounce back and forth between the two trees.
        if (!mainTree || mainTree->Expanding || item->parent()) return;
        QTreeWidgetItem* row = mainTree->topLevelItem(indexOfTopLevelItem(item));
        if (!row) return;
        mainTree->Expanding = true;
        row->setExpanded(expanded);
        mainTree->Expanding = false;
    };
    connect(this, &QTreeWidget::itemExpanded, this, [mirror](QTreeWidgetItem* item) { mirror(item, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [mirror](QTreeWidgetItem* item) { mirror(item, false); });
}

// Adds or removes just the difference in rows at the end, which keeps the expansion of the rows
// that stay. A changed camera count clears the column first, because the number of child rows
// depends on it.
void ImageNumberTree::insertNumbers(int nItem_, int ncam_) {
    if (ncam_ != ncam) clear();
    nItem = nItem_;
    ncam = ncam_;
    const int current = topLevelItemCount();
    if (current < nItem) {
        QList<QTreeWidgetItem*> rows;
        rows.reserve(nItem - current);
        for (int i = current; i < nItem; ++i) {
            auto* row = new QTreeWidgetItem({QString::number(i + 1)});
            row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
            // Blank children keep the numbers level with an expanded row: three cameras give two
            // children under each number.
            for (int c = 1; c < ncam; ++c)
                new QTreeWidgetItem(row, {QString()});
            rows << row;
        }
        addTopLevelItems(rows);
    } else if (current > nItem) {
        const QSignalBlocker blocker(this);
        // Going from the end keeps the remaining indexes valid. A taken item belongs to the
        // caller, so it must be deleted here.
        for (int i = current - 1; i >= nItem; --i)
            delete takeTopLevelItem(i);
    }
    resizeTree();
}

// The last row has the largest number, so its text stands for the whole column and no other row is
// measured.
void ImageNumberTree::resizeTree() {
    const int before = maximumWidth();
    const int n = topLevelItemCount();
    if (n == 0) {
        setMaximumWidth(minimumWidth());
    } else {
        const int w = fontMetrics().horizontalAdvance(topLevelItem(n - 1)->text(0));
        // Differences up to margin are ignored, so the column does not change its width each time
        // a few rows come or go.
        if (std::abs(maximumWidth() - (w + margin)) > margin) setMaximumWidth(w + margin);
    }
    if (std::abs(maximumWidth() - before) > margin) resizeColumnToContents(0);
}

// ================================================================ AsynFluxaTree

AsynFluxaTree::AsynFluxaTree(QWidget* parent, int listDim_, int listDepth_, bool FlagNum_)
    : FluxaTree(parent, listDim_, listDepth_), FlagNum(FlagNum_) {
    // Entry 0 holds the image lists and entry 1 the imEx lists; both have one dimension less than
    // listDim.
    itemList = Value::listOf({create_empty_list_of_dimension(listDim - 1), create_empty_list_of_dimension(listDim - 1)});
    setFixedRowHeight(this);
    setFrameShape(QFrame::NoFrame);
}

AsynFluxaTree::~AsynFluxaTree() {
    // The pacing thread must end before the tree goes: it posts to it.
    if (itemWorker) itemWorker->stopWorker();
    // This wait has no time limit, unlike the one in stopRunning, because the pool's task still
    // holds a pointer to this tree.
    ThreadPool.waitForDone();
    restoreStepButton();
}

// Replaces the lists only; the rows and nimg stay as they were until buildAll reads the new lists.
void AsynFluxaTree::setImListEx(Value imList_, Value imEx_) {
    itemList = Value::listOf({std::move(imList_), std::move(imEx_)});
}

void AsynFluxaTree::cleanImLists() {
    itemList = Value::listOf({create_empty_list_of_dimension(listDim - 1), create_empty_list_of_dimension(listDim - 1)});
    nimg = 0;
}

// The last column is left out, so a tree with a single column is not resized at all.
void AsynFluxaTree::resizeHeader() {
    for (int c = 0; c + 1 < columnCount(); ++c)
        resizeColumnToContents(c);
}

void AsynFluxaTree::setVisible(bool visible) {
    FluxaTree::setVisible(visible);
    // One number column can serve several trees in turn; a tree that is not its current mainTree
    // must not hide or show it.
    if (numTree && numTree->mainTree == this) numTree->setVisible(visible);
}

// Makes this the tree that the number column follows. Trees bound earlier keep their connections,
// but their handlers do nothing while mainTree points elsewhere, so switching back needs no new
// connections.
void AsynFluxaTree::setNumTree(ImageNumberTree* numTree_) {
    // Worked out before numTree is overwritten; without it a repeated call would renew the
    // connections each time.
    const bool bound = numTree == numTree_ && !numConnections_.isEmpty();
    numTree = numTree_;
    if (!numTree) return;
    numTree->mainTree = this;
    numTree->insertNumbers(topLevelItemCount(), numberCams());
    numTree->verticalScrollBar()->setValue(verticalScrollBar()->value());
    if (bound) return;
    for (const auto& c : std::as_const(numConnections_))
        disconnect(c);
    numConnections_.clear();
    Expanding = false;
    // The handlers hold a guarded pointer, since the number column may be destroyed before this
    // tree.
    QPointer<ImageNumberTree> nt = numTree;
    numConnections_ << connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this, nt](int value) {
        if (nt && nt->mainTree == this) nt->verticalScrollBar()->setValue(value);
    });
    const auto mirror = [this, nt](QTreeWidgetItem* item, bool expanded) {
        if (!nt || nt->mainTree != this || Expanding || item->parent()) return;
        QTreeWidgetItem* row = nt->topLevelItem(indexOfTopLevelItem(item));
        if (!row) return;
        Expanding = true;
        row->setExpanded(expanded);
        Expanding = false;
    };
    numConnections_ << connect(this, &QTreeWidget::itemExpanded, this,
                               [mirror](QTreeWidgetItem* item) { mirror(item, true); });
    numConnections_ << connect(this, &QTreeWidget::itemCollapsed, this,
                               [mirror](QTreeWidgetItem* item) { mirror(item, false); });
}

void AsynFluxaTree::syncNumbers(int rows) {
    if (numTree && numTree->mainTree == this) numTree->insertNumbers(rows, numberCams());
}

// Brings the number column in line with nimg and with the expansion of the rows, then renews the
// missing-row warnings. Both arguments are ignored.
void AsynFluxaTree::resetImNumber(std::optional<int>, std::optional<int>) {
    setUpdatesEnabled(false);
    if (numTree && numTree->mainTree == this) {
        numTree->insertNumbers(nimg, numberCams());
        const int n = std::min(topLevelItemCount(), numTree->topLevelItemCount());
        // Keeps the number column's own handlers from writing each change back into this tree.
        Expanding = true;
        // By model row: an item's own state looks its row up among all
        // top-level rows, which makes a long list quadratic.
        const QAbstractItemModel* rows = model();
        const QAbstractItemModel* numbers = numTree->model();
        for (int i = 0; i < n; ++i) {
            const bool expanded = isExpanded(rows->index(i, 0));
            const QModelIndex number = numbers->index(i, 0);
            if (numTree->isExpanded(number) != expanded) numTree->setExpanded(number, expanded);
        }
        Expanding = false;
    }
    warns = missingRows();
    // Column 0 is hidden only for a single camera without warnings; one missing row is enough to
    // bring it back.
    setColumnHidden(0, numberCams() == 1 && warns.isEmpty());
    setUpdatesEnabled(true);
}

// Adds the rows to the selection without clearing what is selected. Rows at 3, 4, 5 and 9 become
// two ranges, 3 to 5 and 9 alone; rows outside the top level are skipped.
void AsynFluxaTree::selectRows(const QList<QTreeWidgetItem*>& rows) {
    if (rows.isEmpty()) return;
    // Rows of one batch lie next to each other: one range each run of
    // neighbours keeps the selection model small on long lists.
    QItemSelection selection;
    const int last = std::max(0, columnCount() - 1);
    QTreeWidgetItem* first = nullptr;
    QTreeWidgetItem* previous = nullptr;
    // Must not be -1: row 0 would then look like the neighbour of a previous row, first would stay
    // null and the run would be lost.
    int previousRow = -2;
    const auto flush = [&] {
        if (first) selection.append(QItemSelectionRange(indexFromItem(first, 0), indexFromItem(previous, last)));
    };
    for (QTreeWidgetItem* row : rows) {
        const int at = indexOfTopLevelItem(row);
        if (at < 0) continue;
        if (at != previousRow + 1) {
            flush();
            first = row;
        }
        previous = row;
        previousRow = at;
    }
    flush();
    // Silences the tree's own signals; the selection model is a separate object, so the view is
    // still repainted.
    const QSignalBlocker blocker(this);
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

// ================================================================ starting and stopping

void AsynFluxaTree::startWorker() {
    // The owner is not freed here, because the operation that replaces the old one needs its
    // buttons locked again.
    stopRunning(false);
    stepButton = nullptr;
    if (ExplorerServices* explorer = explorerServices(gui)) {
        if (QAbstractButton* button = explorer->currentStepButton()) {
            stepButton = button;
            // The state is remembered so that a button that was already disabled does not come
            // back enabled.
            stepButtonEnabled = button->isEnabled();
            button->setEnabled(false);
        }
    }
}

void AsynFluxaTree::stopWorker() { stopRunning(true); }

// The pointer is cleared, so a second call does nothing; finishWorker, stopRunning and the
// destructor can each call it.
void AsynFluxaTree::restoreStepButton() {
    if (stepButton) stepButton->setEnabled(stepButtonEnabled);
    stepButton = nullptr;
}

// Drops the pointers without deleting the rows, which belong to the tree or the clipboard by then.
void AsynFluxaTree::resetWorkerFields() {
    workerItems.clear();
    workerIndexes.clear();
    workerFlagCut.reset();
    workerFlagWrap.reset();
    workerInd.reset();
    workerNimg = 0;
    workerCollected_ = Value();
    pastedSelection_.clear();
}

// Ends an operation before its time; without a worker it does nothing, not even free the owner.
// FlagFree tells whether the buttons are given back or another operation follows.
void AsynFluxaTree::stopRunning(bool FlagFree) {
    if (!itemWorker) return;
    // itemWorker is emptied before anything else, so a batch still in the event queue no longer
    // matches it and is dropped by runBatch. The local copy keeps the worker alive meanwhile.
    const std::shared_ptr<ItemWorker> worker = std::move(itemWorker);
    itemWorker.reset();
    worker->stopWorker();
    emit treeSignals->stopWorker();
    Clipboard& clip = clipboard();
    // A copy fills its places from the end. Stopped after one batch of 4 out of 10 rows, it has
    // places 6 to 9 filled and the six empty ones removed, which matches the entries collected so
    // far.
    if (workerFlagCut) {
        // The places of the rows the copy or cut did not reach are dropped.
        clip.cutted_items.removeAll(nullptr);
    }
    if (workerInd) {
        // Rows of a stopped paste that went into the tree stay there: the
        // clipboard keeps copies of them.
        for (QTreeWidgetItem*& row : clip.cutted_items)
            if (row && row->treeWidget()) row = duplicateItem(row);
    }
    resetWorkerFields();
    FlagCutEnd_ = false;
    workerBatch_ = nullptr;
    workerEnd_ = nullptr;
    ThreadPool.waitForDone(kWorkerEndWaitMs);
    restoreStepButton();
    if (FlagFree) disableButtons(false);
}

void AsynFluxaTree::setItemWorker(int n, const QVariantList& selection, Batch batch, std::function<void()> end,
                                  const QString& pixmap) {
    disableButtons(true);
    // The busy panel may have been shown again on the way and started
    // another operation (a record's lists loaded): this one replaces it, and
    // its pacing thread is let go, or it would wait for ever.
    if (itemWorker) itemWorker->stopWorker();
    auto worker = std::make_shared<ItemWorker>(batch_size, 0, n, selection);
    workerBatch_ = std::move(batch);
    workerEnd_ = std::move(end);
    if (progressBar) {
        // The bar shows the last row index of a finished batch, so it is full at n - 1.
        progressBar->setRange(0, std::max(0, n - 1));
        progressBar->setValue(0);
    }
    if (infoLabel) infoLabel->setPixmap(QPixmap(icons_path() + pixmap));
    itemWorker = worker;
    // The pool thread only posts; the queued call runs the batch in the tree's own thread, where
    // its items may be touched. The shared pointer identifies the operation that the batch belongs
    // to.
    ThreadPool.start([this, worker] {
        worker->run([this, worker](int kin, int kfin, const QVariantList& sel) {
            QMetaObject::invokeMethod(
                this, [this, worker, kin, kfin, sel] { runBatch(worker, kin, kfin, sel); }, Qt::QueuedConnection);
        });
    });
}

// Runs one batch, then lets the pacing thread go on, and after the last batch calls the end
// function. An exception in either place ends the operation through failOperation instead of
// leaving the buttons locked.
void AsynFluxaTree::runBatch(const std::shared_ptr<ItemWorker>& worker, int kin, int kfin,
                             const QVariantList& selection) {
    // A batch of a stopped or ended operation is dropped.
    if (worker != itemWorker || !worker->is_running) return;
    bool ok = true;
    {
        // The guard covers the batch only and is released before the end steps run.
        const FlagSettingParGuard guard;
        const Batch batch = workerBatch_; // the batch may start another operation
        try {
            batch(kin, kfin, selection);
        } catch (...) {
            tabDetail::reportError(QStringLiteral("Error in a batch of %1:").arg(objectName()), std::current_exception());
            ok = false;
        }
        // The batch may have started another operation; progress and keep_on would then belong to
        // a worker that is no longer current.
        if (ok && worker == itemWorker) {
            if (progressBar) progressBar->setValue(kfin);
            worker->keep_on();
        }
    }
    if (!ok) {
        failOperation(worker);
        return;
    }
    if (worker != itemWorker || kfin != worker->nimg - 1) return;
    // A copy is needed because the end steps call finishWorker or startWorker, which clear
    // workerEnd_ while the function is still running.
    const std::function<void()> end = workerEnd_;
    try {
        if (end) end();
    } catch (...) {
        tabDetail::reportError(QStringLiteral("Error at the end of an operation of %1:").arg(objectName()),
                               std::current_exception());
        failOperation(worker);
    }
}

void AsynFluxaTree::failOperation(const std::shared_ptr<ItemWorker>& worker) {
    if (worker != itemWorker) {
        // The end steps had already let the tree go: free the owner anyway.
        disableButtons(false);
        return;
    }
    stopRunning(true);
}

// ================================================================ building

void AsynFluxaTree::setLists(const QVariantList& selection, bool) { buildAll(selection, false); }

// Rebuilds the rows from itemList. An empty list ends at once, a FlagNum tree is filled in one go,
// and the others are filled in batches. FlagCutEnd marks the rebuild that closes a large cut, so
// that it ends as a cut.
void AsynFluxaTree::buildAll(const QVariantList& selection, bool FlagCutEnd) {
    startWorker();
    // Set after startWorker, which clears it when it stops a running operation.
    FlagCutEnd_ = FlagCutEnd;
    nimg = listLength();
    // A single column keeps the camera count its owner gives it: the
    // panel's camera spin reads it in editing mode.
    if (type == FluxaTreeTypes::glob) ncam = int(imList().size());
    if (numberCams() == 1) setColumnHidden(0, true);
    QStringList labels = columnLabels;
    if (numberCams() == 1 && labels.size() > 1) labels[0] = QString();
    if (!labels.isEmpty()) setHeaderLabels(labels);
    clear();
    syncNumbers(0);
    if (nimg == 0) {
        endOfCreation();
        return;
    }
    if (FlagNum) {
        {
            const FlagSettingParGuard guard;
            // Without a selection, row 0 becomes current.
            createChuncks(0, nimg - 1, selection.isEmpty() ? QVariantList{0, QVariant(), QVariant()} : selection);
        }
        endOfCreation();
        return;
    }
    setItemWorker(
        nimg, selection, [this](int kin, int kfin, const QVariantList& sel) { createChuncks(kin, kfin, sel); },
        [this] { endOfCreation(); }, QStringLiteral("edit_list.png"));
}

void AsynFluxaTree::createChuncks(int kin, int kfin, const QVariantList& selection) {
    QList<QTreeWidgetItem*> rows = createItems(kin, kfin);
    // Rows that are already in this tree are left out, so that they are not added twice.
    rows.removeIf([this](QTreeWidgetItem* row) { return row->treeWidget() == this; });
    addTopLevelItems(rows);
    syncNumbers(topLevelItemCount());
    // Fitting the columns reads the size of many rows: once for the first
    // batch (what the user sees at once) and once at the end, not per batch.
    if (kin == 0) resizeHeader();
    if (selection.size() < 1) return;
    // Two forms are accepted: [pair, camera, frame] with the pair counted from 1, or a row counted
    // from 0 with a null second entry or none. Both [5, 1, 2] and [4] mean row 4, which the batch
    // 4 to 7 selects and the batch 0 to 3 passes over.
    const bool spinForm = selection.size() >= 3 && !selection.at(1).isNull();
    const int row = spinForm ? selection.at(0).toInt() - 1 : selection.at(0).toInt();
    if (row < kin || row > kfin) return;
    if (spinForm) {
        spinSelection(selection);
    } else if (QTreeWidgetItem* item = topLevelItem(row)) {
        setCurrentItem(item, 1, QItemSelectionModel::NoUpdate);
        setSelectedQuickly({item}, true);
    }
}

void AsynFluxaTree::endOfCreation() {
    // Read and cleared together, so that the next ordinary build does not end as a cut.
    const bool cutEnd = std::exchange(FlagCutEnd_, false);
    finishWorker();
    resizeHeader();
    if (cutEnd) endOfCut();
    else resetImNumber();
    emit treeSignals->updateTree();
    disableTab(false);
    disableButtons(false);
    if (!treeSignals->signalsBlocked()) emit treeSignals->updateLists();
}

// The regular end of an operation. Unlike stopRunning it neither waits for the pool nor touches
// the clipboard or the worker fields, which the end steps may still need.
void AsynFluxaTree::finishWorker() {
    if (itemWorker) itemWorker->stopWorker();
    itemWorker.reset();
    workerBatch_ = nullptr;
    workerEnd_ = nullptr;
    emit treeSignals->stopWorker();
    restoreStepButton();
}

// ================================================================ copy and cut

void AsynFluxaTree::releaseClipboardRows() {
    Clipboard& clip = clipboard();
    Clipboard::releaseRows(clip.cutted_items);
    clip.items_expanded.clear();
}

// Sorts the rows by index and copies them to the clipboard in batches, from the last row to the
// first. A cut also takes them out of the lists; the rows themselves go one by one or, in a large
// cut, through one rebuild.
void AsynFluxaTree::copyCutItems(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes, bool FlagCut) {
    startWorker();
    QList<std::pair<int, QTreeWidgetItem*>> order;
    for (int k = 0; k < std::min(items.size(), indexes.size()); ++k)
        order << std::pair{indexes.at(k), items.at(k)};
    // Compares the indexes only; ordering by item pointers would mean nothing.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, item] : order) {
        workerIndexes << index;
        workerItems << item;
    }
    workerFlagCut = FlagCut;
    // The count at the start is kept, so that the test for a large cut gives the same answer in
    // each batch and at the end.
    workerNimg = nimg;
    releaseClipboardRows();
    Clipboard& clip = clipboard();
    const int n = int(workerItems.size());
    // All places exist from the start, because the batches fill them by position from the end.
    clip.cutted_items = QList<QTreeWidgetItem*>(n, nullptr);
    clip.cutted_itemList = Value(Value::List{});
    workerCollected_ = Value();

    const auto finish = [this] {
        const int m = int(workerItems.size()) - 1;
        // With 10 rows, cutting 4 gives m = 3, below 5, and the batches delete the rows; cutting 6
        // gives m = 5 and leads to the rebuild. This must stay the exact opposite of the test in
        // copyCutChunks.
        if (workerFlagCut.value_or(false) && m >= 0 && m >= 0.5 * workerNimg) {
            // The rows are still in the tree: one rebuild from the cut lists.
            buildAll({}, true);
            return;
        }
        endOfCut();
        if (!treeSignals->signalsBlocked()) emit treeSignals->updateLists();
    };
    if (n == 0) {
        finish();
        return;
    }
    setItemWorker(
        n, {}, [this](int kin, int kfin, const QVariantList&) { copyCutChunks(kin, kfin); }, finish,
        FlagCut ? QStringLiteral("cut.png") : QStringLiteral("copy.png"));
}

void AsynFluxaTree::copyCutChunks(int kin, int kfin) {
    Clipboard& clip = clipboard();
    const int m = int(workerItems.size()) - 1;
    // Counts the batch back from the end: for 10 rows in batches of 4 the positions are 6 to 9,
    // then 2 to 5, then 0 to 1. Cutting the later entries first keeps the smaller indexes of the
    // coming batches valid.
    const int first = m - kfin; // positions in ascending row order
    const int last = m - kin;
    QList<int> indexes;
    for (int pos = first; pos <= last; ++pos) {
        // The copy must be made before the cut below deletes the row.
        if (QTreeWidgetItem* row = workerItems.at(pos)) clip.cutted_items[pos] = duplicateItem(row);
        indexes << workerIndexes.at(pos);
    }
    const bool cut = workerFlagCut.value_or(false);
    {
        const QSignalBlocker blocker(this);
        setUpdatesEnabled(false);
        if (cut) {
            if (m < 0.5 * workerNimg) {
                for (int pos = last; pos >= first; --pos) {
                    QTreeWidgetItem* row = workerItems.at(pos);
                    const int at = row ? indexOfTopLevelItem(row) : -1;
                    if (at >= 0) delete takeTopLevelItem(at);
                    // The row is gone, so its pointer must not stay behind in workerItems.
                    workerItems[pos] = nullptr;
                }
            }
            cutLists(indexes);
        } else {
            copyLists(indexes);
        }
        // This batch's entries come before those of the earlier batches,
        // which held later rows.
        Value entries = clip.cutted_itemList;
        // After the second of those batches, the entries of positions 6 to 9 stand behind those of
        // 2 to 5, in the same order as the rows in cutted_items.
        if (!workerCollected_.isNull())
            insert_at_depth(entries, listDepth, Value(measure_depth_length(entries, listDepth)), workerCollected_);
        workerCollected_ = entries;
        clip.cutted_itemList = std::move(entries);
        setUpdatesEnabled(true);
    }
    // In a large cut the rows stay in the tree until the rebuild, so their count cannot serve for
    // the numbers.
    syncNumbers(cut ? nimg : topLevelItemCount());
    resizeHeader();
    if (cut && kin == 0 && topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0), 1, QItemSelectionModel::NoUpdate);
        setSelectedQuickly({topLevelItem(0)}, true);
    }
}

// Closes copies as well as cuts. The worker fields are cleared here, after the finish step has
// read them, and copyCutItems is emitted last, when the buttons are free again.
void AsynFluxaTree::endOfCut() {
    finishWorker();
    resetImNumber();
    resetWorkerFields();
    disableButtons(false);
    emit treeSignals->copyCutItems();
}

// ================================================================ collapse and expand

void AsynFluxaTree::wrapUnWrapItems(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes, bool FlagWrap) {
    startWorker();
    workerItems = items;
    workerIndexes = indexes;
    workerFlagWrap = FlagWrap;
    if (items.isEmpty()) {
        endOfWrap();
        return;
    }
    setItemWorker(
        int(items.size()), {}, [this](int kin, int kfin, const QVariantList&) { wrapUnWrapChuncks(kin, kfin); },
        [this] { endOfWrap(); }, FlagWrap ? QStringLiteral("wrap_items.png") : QStringLiteral("unwrap_items.png"));
}

void AsynFluxaTree::wrapUnWrapChuncks(int kin, int kfin) {
    const QSignalBlocker blocker(this);
    setUpdatesEnabled(false);
    // Wrapping collapses the rows, so the flag is inverted; without a flag the rows are collapsed.
    const bool expand = !workerFlagWrap.value_or(true);
    // A row that has left the tree since the start is skipped.
    for (int k = kin; k <= kfin && k < workerItems.size(); ++k)
        if (QTreeWidgetItem* row = workerItems.at(k); row && row->treeWidget() == this) row->setExpanded(expand);
    setUpdatesEnabled(true);
}

void AsynFluxaTree::endOfWrap() {
    // The number rows take the rows' new expansion, which the blocked
    // signals did not carry.
    finishWorker();
    resetImNumber();
    resetWorkerFields();
    disableButtons(false);
}

// ================================================================ paste and import

void AsynFluxaTree::pasteItems(const QList<QTreeWidgetItem*>& items, int i, bool FlagAbove) {
    startWorker();
    // Must come before cutted_items is read, because it may replace the rows there.
    adaptClipboard();
    // The clipboard's own rows go into the tree (adapted rows when the
    // clipboard came from another shape).
    const Clipboard& clip = clipboard();
    // The clipboard's rows win whenever it has some; the given items count only when it is empty.
    workerItems = items == clip.cutted_items || clip.cutted_items.isEmpty() ? items : clip.cutted_items;
    // The position is fixed for the whole paste. In a tree of 10 rows, 12 becomes 10 and appends,
    // and -1 becomes 0. FlagAbove just picks the picture, so the caller must already have turned
    // above or below into i.
    workerInd = std::clamp(i, 0, topLevelItemCount());
    clearSelection();
    if (workerItems.isEmpty()) {
        endOfPaste();
        return;
    }
    setItemWorker(
        int(workerItems.size()), {}, [this](int kin, int kfin, const QVariantList&) { pasteChuncks(kin, kfin); },
        [this] { endOfPaste(); }, FlagAbove ? QStringLiteral("paste_above.png") : QStringLiteral("paste_below.png"));
}

void AsynFluxaTree::pasteChuncks(int kin, int kfin) {
    QList<QTreeWidgetItem*> rows = workerItems.mid(kin, kfin - kin + 1);
    // Empty places and rows that already sit in a tree cannot be inserted and are left out.
    rows.removeIf([](QTreeWidgetItem* row) { return !row || row->treeWidget(); });
    // Earlier batches have pushed the place down: pasting at 3 in batches of 4 inserts at 3, 7 and
    // 11. The limit applies when rows were left out and the tree is shorter than expected.
    insertTopLevelItems(std::min(*workerInd + kin, topLevelItemCount()), rows);
    selectRows(rows);
    syncNumbers(topLevelItemCount());
    resizeHeader();
}

// The lists change here in one step, after the last row is in; until then the tree shows rows that
// itemList does not hold yet.
void AsynFluxaTree::endOfPaste() {
    // A clipboard is pasted once: its rows are now this tree's.
    FlagCutted = true;
    const int at = workerInd.value_or(0);
    // With the position cleared, a later stop no longer takes this for an unfinished paste and
    // makes no copies for the clipboard.
    workerInd.reset();
    pasteLists(at);
    endOfInsertion();
}

void AsynFluxaTree::importItems(const QList<QTreeWidgetItem*>& items) {
    startWorker();
    workerItems = items;
    clearSelection();
    if (items.isEmpty()) {
        endOfImport();
        return;
    }
    setItemWorker(
        int(items.size()), {}, [this](int kin, int kfin, const QVariantList&) { importChuncks(kin, kfin); },
        [this] { endOfImport(); }, QStringLiteral("read.png"));
}

// Takes the rows as they come, without the filter of pasteChuncks, so they must not be null or
// belong to a tree.
void AsynFluxaTree::importChuncks(int kin, int kfin) {
    const QList<QTreeWidgetItem*> rows = workerItems.mid(kin, kfin - kin + 1);
    addTopLevelItems(rows);
    selectRows(rows);
    syncNumbers(topLevelItemCount());
    resizeHeader();
}

void AsynFluxaTree::endOfImport() {
    // This sets the number column to nimg rows, so nimg must count the imported rows by now, or
    // their numbers are removed again.
    resetImNumber();
    endOfInsertion();
}

// Shared end of paste and import. The tree and its owner are unlocked before pastedItems and
// updateLists go out, so their receivers find the operation finished.
void AsynFluxaTree::endOfInsertion() {
    finishWorker();
    resetWorkerFields();
    emit treeSignals->updateTree();
    disableTab(false);
    disableButtons(false);
    emit treeSignals->pastedItems();
    if (!treeSignals->signalsBlocked()) emit treeSignals->updateLists();
}
