#pragma once
// Image trees that build and restructure their rows in batches: a list of
// tens of thousands of pairs never blocks the window for longer than one
// batch. A pacing worker on the tree's own thread pool asks the GUI thread
// for one batch at a time and waits until the tree has done it; the event
// loop runs between two batches.
//
// ImageNumberTree is the row-number column shown beside an image tree,
// scrolled and expanded together with it.

#include "gui/FluxaTree.h"

#include <QAbstractButton>
#include <QItemSelection>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QLabel;
class QProgressBar;

enum class FluxaTreeTypes { single = 0, glob = 1 };

// Paces one batched operation. run() executes on a pool thread and only
// waits and asks; the tree does every change on the GUI thread. The flags
// are written by the GUI thread and read by the pool thread.
class ItemWorker {
public:
    using Request = std::function<void(int kin, int kfin, const QVariantList& selection)>;

    explicit ItemWorker(int batch_size = 200, int kin = 0, int nimg = 0, QVariantList selection = {});

    const int batch_size;
    const int kin;
    const int nimg;
    const QVariantList selection;
    std::atomic<bool> is_running{true};
    std::atomic<bool> is_busy{false};

    // Asks for the batches one after the other through batchItems (rows kin
    // to kfin, both inclusive); after the last one waits for the stop.
    void run(const Request& batchItems);
    // The tree is done with the batch last asked for.
    void keep_on();
    // Ends the run at its next wake-up, which is at once.
    void stopWorker();

private:
    // Sleeps until the predicate holds; the flags' setters wake it.
    template <class Predicate> void waitUntil(Predicate done);
    std::mutex mutex_;
    std::condition_variable wake_;
};

class AsynFluxaTree;

class ImageNumberTree : public FluxaTree {
    Q_OBJECT
public:
    static constexpr int minimum_width = 20;
    static constexpr int margin = 30;

    explicit ImageNumberTree(QWidget* parent = nullptr);

    int nItem = 0;
    int ncam = 1;
    QPointer<AsynFluxaTree> mainTree;

    // Rows 1 .. nItem, each with ncam - 1 empty camera rows.
    void insertNumbers(int nItem, int ncam);
    void resizeTree();
};

class AsynFluxaTree : public FluxaTree {
    Q_OBJECT
public:
    static constexpr int batch_size_image_creation = 200;

    AsynFluxaTree(QWidget* parent = nullptr, int listDim = 2, int listDepth = 1, bool FlagNum = false);
    ~AsynFluxaTree() override;

    FluxaTreeTypes type = FluxaTreeTypes::glob;
    int ncam = 1;
    QString path; // input folder, ending in "/"
    QStringList columnLabels;
    bool FlagNum = false;
    int batch_size = batch_size_image_creation;
    QThreadPool ThreadPool;
    QPointer<ImageNumberTree> numTree;
    std::function<void(bool)> disableButtons = [](bool) {};
    QPointer<QProgressBar> progressBar;
    QPointer<QLabel> infoLabel;

    // The operation in progress; null while the tree is idle.
    std::shared_ptr<ItemWorker> itemWorker;
    QList<QTreeWidgetItem*> workerItems;
    QList<int> workerIndexes;
    std::optional<bool> workerFlagCut;
    std::optional<bool> workerFlagWrap;
    std::optional<int> workerInd;
    int workerNimg = 0;
    QPointer<QAbstractButton> stepButton;
    bool stepButtonEnabled = true;
    bool Expanding = false;

    // The two lists shown: names and existence flags (branches 0 and 1 of
    // itemList, so that every row operation moves both).
    Value& imList() { return itemList[0]; }
    Value& imEx() { return itemList[1]; }
    const Value& imList() const { return itemList[0]; }
    const Value& imEx() const { return itemList[1]; }
    void setImListEx(Value imList, Value imEx);
    // Empty lists of the tree's shape (same number of cameras); no rows
    // are touched.
    virtual void cleanImLists();
    // Camera rows under each number of the number column: a single column
    // has none.
    int numberCams() const { return type == FluxaTreeTypes::single ? 1 : ncam; }

    // Builds every row anew from the lists; selection is [row, none, none]
    // (0-based) or a spin selection [image, camera, frame] (1-based).
    void setLists(const QVariantList& selection = {}, bool FlagAsync = true);
    void copyCutItems(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes, bool FlagCut);
    void wrapUnWrapItems(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes, bool FlagWrap);
    void pasteItems(const QList<QTreeWidgetItem*>& items, int i, bool FlagAbove);
    // The caller has already appended the rows' entries to the lists.
    void importItems(const QList<QTreeWidgetItem*>& items);
    void stopWorker();

    void resetImNumber(std::optional<int> kin = std::nullopt, std::optional<int> kfin = std::nullopt) override;
    void setNumTree(ImageNumberTree* numTree);
    void setVisible(bool visible) override;
    void resizeHeader();

    // Hooks of every kind of image tree.
    virtual QList<QTreeWidgetItem*> createItems(int kin, int kfin) = 0;
    // Current (image, camera, frame), 1-based; image 0 for none.
    virtual std::array<int, 3> indexSelection() const = 0;

    // Rows whose names and flags hold a missing file (ascending).
    virtual QList<int> missingRows() const = 0;
    // Number of entries of the lists.
    virtual int listLength() const = 0;

protected:
    // A paste of rows copied from a tree with other list shapes: the
    // clipboard is brought to this tree's shape first.
    virtual void adaptClipboard() {}

    // Deletes the clipboard rows that no tree holds and empties them.
    void releaseClipboardRows();

private:
    using Batch = std::function<void(int, int, const QVariantList&)>;

    void startWorker();
    void stopRunning(bool FlagFree);
    void setItemWorker(int n, const QVariantList& selection, Batch batch, std::function<void()> end,
                       const QString& pixmap);
    void runBatch(const std::shared_ptr<ItemWorker>& worker, int kin, int kfin, const QVariantList& selection);
    void failOperation(const std::shared_ptr<ItemWorker>& worker);
    void restoreStepButton();
    // First of every end step: the worker ends and the step button returns.
    void finishWorker();
    void resetWorkerFields();
    void syncNumbers(int rows);
    void selectRows(const QList<QTreeWidgetItem*>& rows);

    void buildAll(const QVariantList& selection, bool FlagCutEnd);
    void createChuncks(int kin, int kfin, const QVariantList& selection);
    void endOfCreation();
    void copyCutChunks(int kin, int kfin);
    void endOfCut();
    void wrapUnWrapChuncks(int kin, int kfin);
    void endOfWrap();
    void pasteChuncks(int kin, int kfin);
    void endOfPaste();
    void importChuncks(int kin, int kfin);
    void endOfImport();
    // Common tail of the paste and import end steps.
    void endOfInsertion();

    Batch workerBatch_;
    std::function<void()> workerEnd_;
    bool FlagCutEnd_ = false;   // the running build finishes a cut
    Value workerCollected_;     // clipboard entries the copy or cut has taken so far
    QItemSelection pastedSelection_;
    QList<QMetaObject::Connection> numConnections_;
};
