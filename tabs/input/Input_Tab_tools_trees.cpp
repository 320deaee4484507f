/*
 * Shows lists of image names and their existence flags as tree rows, in two forms: one row per
 * pair with child rows for the cameras after the first, and a flat column for one frame of one
 * camera. In both, createItems makes rows from the lists for a range of indexes, and the selection
 * is exchanged as numbers counted from 1. The column takes its lists from the pair list in
 * bindToParent, which needs the parent, c and f set first. While it is bound, its edits go back
 * through pushToParent. Lists may be ragged, so reads of single entries go through helpers that
 * tolerate a missing one.
 */
#include "tabs/input/Input_Tab_tools_trees.h"

#include "core/ImageSet.h"
#include "core/listLib.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>

#include <algorithm>
#include <numeric>

namespace {

const QString kFilesMissing = QStringLiteral("Files (!) missing");
const QString kFileMissing = QStringLiteral("File missing");

// Entries of lists that a hand-edited record may hold ragged: a missing
// entry reads as an empty name or a false flag.
const Value* entryAt(const Value& lists, std::initializer_list<int> path) {
    // Walks one level per index and stops with null at a non-list or an index out of range: {0, 1,
    // 5} gives null when frame 2 of camera 1 holds three names. The pointer leads into the
    // caller's lists, so it must not be kept once they change.
    const Value* v = &lists;
    for (const int i : path) {
        if (!v->isList() || i < 0 || std::size_t(i) >= v->size()) return nullptr;
        v = &(*v)[std::size_t(i)];
    }
    return v;
}
QString nameAt(const Value& lists, std::initializer_list<int> path) {
    const Value* v = entryAt(lists, path);
    return v && v->isText() ? v->toText() : QString();
}
// A flag counts when it is stored as a number; text in its place reads as false, so the file shows
// as missing.
bool flagAt(const Value& lists, std::initializer_list<int> path) {
    const Value* v = entryAt(lists, path);
    return v && v->isNumber() && v->toBool();
}

void setTips(QTreeWidgetItem* row, int column, const QString& tip) {
    row->setToolTip(column, tip);
    row->setStatusTip(column, tip);
}

// Current cell of a spin selection [image, camera, frame]; shared by both
// kinds (a single column has no camera rows).
void applySpinSelection(AsynFluxaTree* tree, const QVariantList& selection) {
    // An empty selection drops the highlight but leaves the current cell, unlike clearAll below,
    // which drops both.
    if (selection.isEmpty()) {
        tree->clearSelection();
        return;
    }
    // The numbers count from 1, and a number left out reads as 0, so it becomes -1 here. [3, 2, 1]
    // gives r = 2, c = 1, f = 0: the third top row, its first child, column 1.
    const int r = selection.value(0).toInt() - 1;
    const int c = selection.value(1).toInt() - 1;
    const int f = selection.value(2).toInt() - 1;
    const auto clearAll = [tree] {
        tree->clearSelection();
        tree->selectionModel()->clearCurrentIndex();
    };
    if (r < 0) {
        clearAll();
        emit tree->treeSignals->updateTree();
        return;
    }
    // An image past the last row leaves the selection untouched, while a camera row that does not
    // exist clears it further down.
    QTreeWidgetItem* top = tree->topLevelItem(r);
    if (!top) return;
    // Camera 1 is the top row itself, so camera 2 is child 0. An absent camera number also falls
    // to the top row.
    QTreeWidgetItem* item = c <= 0 ? top : top->child(c - 1);
    if (!item) {
        clearAll();
        return;
    }
    // Frame 2 is column 2 in the pair list, but is held to column 1 in the single column, which
    // has two columns in all. A missing frame number gives column 1, so column 0 is never made
    // current.
    const int column = std::clamp(f + 1, 1, std::max(1, tree->columnCount() - 1));
    tree->setCurrentItem(item, column, QItemSelectionModel::ClearAndSelect);
    tree->scrollToItem(item);
}

} // namespace

// ================================================================ pair list

GlobalImageTree::GlobalImageTree(QWidget* parent, int listDim_, int listDepth_, bool FlagNum_)
    : AsynFluxaTree(parent, listDim_, listDepth_, FlagNum_) {
    setObjectName(QStringLiteral("GlobalImageTree"));
    type = FluxaTreeTypes::glob;
    columnLabels = {QStringLiteral("cam"), QStringLiteral("frame 1"), QStringLiteral("frame 2")};
    setColumnCount(3);
    setHeaderLabels(columnLabels);
    headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(1, QHeaderView::Interactive);
    header()->setSectionResizeMode(2, QHeaderView::Interactive);
    // Empty values are replaced by one camera of two empty frames, so the tree has that shape from
    // the start.
    setImListEx(Value(), Value());
    connect(this, &QTreeWidget::itemDoubleClicked, this, &GlobalImageTree::item_double_clicked);
}

QString GlobalImageTree::markedName(const QString& name, bool exists) {
    if (exists) return name;
    return name.isEmpty() ? QStringLiteral("(!)") : name + QStringLiteral(" (!)");
}

Value GlobalImageTree::emptyCamera(int n, const Value& fill) {
    const Value frame(Value::List(std::size_t(std::max(0, n)), fill));
    return Value::listOf({frame, frame});
}

void GlobalImageTree::setImListEx(Value imList_, Value imEx_) {
    // Names and flags are replaced independently, and just an absent or empty camera list is
    // caught. Lists that are ragged further down pass unchanged.
    if (!imList_.isList() || imList_.size() == 0) imList_ = Value::listOf({emptyCamera(0, Value(QString()))});
    if (!imEx_.isList() || imEx_.size() == 0) imEx_ = Value::listOf({emptyCamera(0, Value(false))});
    AsynFluxaTree::setImListEx(std::move(imList_), std::move(imEx_));
}

void GlobalImageTree::cleanImLists() {
    Value names(Value::List{});
    Value flags(Value::List{});
    // At least one camera is made even when ncam is 0, which keeps the [camera][frame] levels in
    // place.
    for (int c = 0; c < std::max(1, ncam); ++c) {
        names.append(emptyCamera(0, Value(QString())));
        flags.append(emptyCamera(0, Value(false)));
    }
    setImListEx(std::move(names), std::move(flags));
    nimg = 0;
}

int GlobalImageTree::listLength() const {
    // The first frame of the first camera sets the number of pairs. Entries beyond it in other
    // lists are not shown, and shorter lists are filled out by nameAt and flagAt.
    const Value* frame = entryAt(imList(), {0, 0});
    return frame && frame->isList() ? int(frame->size()) : 0;
}

void GlobalImageTree::setNameCell(QTreeWidgetItem* row, int column, const QString& name, bool exists) const {
    const QString text = markedName(name, exists);
    row->setText(column, text);
    setTips(row, column, text);
}

void GlobalImageTree::markTopRow(QTreeWidgetItem* row, bool allExist) const {
    // The icon and tips are also reset when all files exist, so that a new scan can take away an
    // earlier warning.
    row->setIcon(0, allExist ? QIcon() : icon_warning);
    setTips(row, 0, allExist ? QString() : kFilesMissing);
}

// Builds the row of pair k outside any tree, so the caller owns it until it is inserted. Camera 1
// fills the top item and the other cameras become its children. Camera numbers are shown when
// there are two or more.
QTreeWidgetItem* GlobalImageTree::makeRow(int k) const {
    const Value& names = imList();
    const Value& flags = imEx();
    const int cams = int(names.size());
    QTreeWidgetItem* top = new QTreeWidgetItem;
    bool allExist = true;
    QVariantList namesData;
    QVariantList flagsData;
    for (int c = 0; c < cams; ++c) {
        QTreeWidgetItem* row = c == 0 ? top : new QTreeWidgetItem(top);
        row->setText(0, c == 0 ? (cams > 1 ? QStringLiteral("1") : QString()) : QString::number(c + 1));
        row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        QVariantList camNames;
        QVariantList camFlags;
        for (int f = 0; f < 2; ++f) {
            const QString name = nameAt(names, {c, f, k});
            const bool exists = flagAt(flags, {c, f, k});
            setNameCell(row, f + 1, name, exists);
            allExist = allExist && exists;
            camNames << name;
            camFlags << exists;
        }
        // Wrapped in a QVariant, because streaming the bare list would append its two elements one
        // by one and lose the camera level.
        namesData << QVariant(camNames);
        flagsData << QVariant(camFlags);
    }
    if (!allExist) markTopRow(top, false);
    // The row carries its own entries as [all exist, names[camera][frame], flags[camera][frame]].
    // One camera with its second file missing gives [false, [[a, b]], [[true, false]]].
    top->setData(0, Qt::UserRole, QVariantList{allExist, namesData, flagsData});
    return top;
}

QList<QTreeWidgetItem*> GlobalImageTree::createItems(int kin, int kfin) {
    QList<QTreeWidgetItem*> rows;
    // kfin is inclusive and is cut to the list: with five pairs, createItems(3, 9) makes rows 3
    // and 4. An empty list gives last = -1 and no rows.
    const int last = std::min(kfin, listLength() - 1);
    for (int k = std::max(0, kin); k <= last; ++k)
        rows << makeRow(k);
    return rows;
}

// Flags in imEx and the warnings on the top rows are renewed in either case; FlagChange decides
// just whether the name cells are rewritten.
void GlobalImageTree::scanLists(bool FlagChange) {
    Value& names = imList();
    Value& flags = imEx();
    const int n = listLength();
    const int cams = int(names.size());
    // The tree may hold fewer rows than the lists have pairs, so flags are updated up to n but
    // cells up to rows.
    const int rows = std::min(n, topLevelItemCount());
    std::vector<char> allExist(std::size_t(n), 1);
    const FolderListing listing(path); // one listing, not one query per name
    for (int c = 0; c < cams; ++c) {
        for (int f = 0; f < 2; ++f) {
            // Null when the record has no flag list for this camera and frame. Flag lists are not
            // grown: a result without a slot is left out of imEx, though it still counts for the
            // row's warning.
            Value* frameFlags = c < int(flags.size()) && flags[c].isList() && f < int(flags[c].size())
                                    ? &flags[c][f]
                                    : nullptr;
            for (int k = 0; k < n; ++k) {
                const QString name = nameAt(names, {c, f, k});
                const bool exists = listing.contains(name);
                if (frameFlags && frameFlags->isList() && std::size_t(k) < frameFlags->size())
                    (*frameFlags)[k] = exists;
                if (!exists) allExist[k] = 0;
                if (FlagChange && k < rows) {
                    QTreeWidgetItem* top = topLevelItem(k);
                    QTreeWidgetItem* row = c == 0 ? top : top->child(c - 1);
                    if (row) setNameCell(row, f + 1, name, exists);
                }
            }
        }
    }
    // Done after the loops, since a top row's warning depends on all its cameras and frames.
    for (int k = 0; k < rows; ++k)
        markTopRow(topLevelItem(k), allExist[k]);
    resetImNumber();
}

QList<int> GlobalImageTree::missingRows() const {
    const Value& flags = imEx();
    const int n = listLength();
    QList<int> rows;
    for (int k = 0; k < n; ++k) {
        bool missing = false;
        // Both loops end at the first missing file. A flag list that is too short reads as false,
        // so its pair is reported.
        for (int c = 0; c < int(flags.size()) && !missing; ++c)
            for (int f = 0; f < 2 && !missing; ++f)
                missing = !flagAt(flags, {c, f, k});
        if (missing) rows << k;
    }
    return rows;
}

// The reverse of applySpinSelection: numbers count from 1, and three zeros mean that no cell is
// current. Child 0 is camera 2, hence the + 2, and the camera column counts as frame 1.
std::array<int, 3> GlobalImageTree::indexSelection() const {
    QTreeWidgetItem* item = currentItem();
    if (!item) return {0, 0, 0};
    QTreeWidgetItem* top = item->parent() ? item->parent() : item;
    const int image = indexOfTopLevelItem(top) + 1;
    const int camera = item->parent() ? top->indexOfChild(item) + 2 : 1;
    const int frame = currentColumn() <= 1 ? 1 : 2;
    return {image, camera, frame};
}

void GlobalImageTree::spinSelection(const QVariantList& selection) { applySpinSelection(this, selection); }

void GlobalImageTree::item_double_clicked(QTreeWidgetItem* item, int) {
    if (!item) return;
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* selected : selectedItems())
        if (!rows.contains(selected)) rows << selected;
    // Added just when the selection lacks it, so that the row is not handed on twice.
    if (!rows.contains(item)) rows << item;
    setSelectedQuickly(rows, true);
}

void GlobalImageTree::adaptClipboard() {
    Clipboard& clip = clipboard();
    Value& entries = clip.cutted_itemList;
    // The entries are a names list followed by a flags list, each [camera][frame][pair]. Anything
    // of another shape is left alone, as are entries that already have this tree's number of
    // cameras.
    if (!entries.isList() || entries.size() < 2 || !entries[0].isList()) return;
    const int cams = int(entries[0].size());
    if (cams == ncam || cams == 0) return;
    // Every camera of a pair list keeps one length: cameras beyond this
    // tree's are dropped, missing ones get empty, missing entries.
    const int rows = measure_depth_length(entries, listDepth);
    // Branch 0 holds the names and branch 1 the flags; both are resized alike so that they still
    // match. Four rows cut from one camera and pasted into a tree of two gain a second camera with
    // four empty names and four false flags per frame.
    for (int branch = 0; branch < 2; ++branch) {
        Value::List& cameras = entries[branch].list();
        if (int(cameras.size()) > ncam) cameras.resize(std::size_t(ncam));
        while (int(cameras.size()) < ncam)
            cameras.push_back(emptyCamera(rows, branch == 0 ? Value(QString()) : Value(false)));
    }
    // The rows are made anew from the adapted entries.
    GlobalImageTree shape;
    // This temporary tree serves to run createItems on the adapted lists. The rows are never
    // inserted into it, so they outlive it.
    shape.setImListEx(entries[0], entries[1]);
    releaseClipboardRows();
    clip.cutted_items = shape.createItems(0, rows - 1);
}

// ================================================================ single column

SingleImageTree::SingleImageTree(QWidget* parent, int listDim_, int listDepth_)
    : AsynFluxaTree(parent, listDim_, listDepth_) {
    type = FluxaTreeTypes::single;
    setColumnCount(2);
    setHeaderLabels({QString(), QStringLiteral("filename")});
    headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
}

int SingleImageTree::listLength() const { return int(imList().size()); }

void SingleImageTree::bindToParent() {
    // Cleared first and set again at the end, so a failed binding leaves the column unbound with
    // its former lists, and a push made during loading would write nothing.
    FlagBound = false;
    if (!parentImTree || !c || !f) return;
    const Value* names = entryAt(parentImTree->imList(), {*c, *f});
    const Value* flags = entryAt(parentImTree->imEx(), {*c, *f});
    if (!names || !flags || !names->isList() || !flags->isList()) return;
    AsynFluxaTree::setImListEx(*names, *flags);
    FlagBound = true;
}

void SingleImageTree::pushToParent() {
    if (!FlagBound || !parentImTree || !c || !f) return;
    Value& names = parentImTree->imList();
    Value& flags = parentImTree->imEx();
    // The pair list may have been given fewer cameras since the binding, and the indexing below
    // needs both places to exist.
    if (!entryAt(names, {*c, *f}) || !entryAt(flags, {*c, *f})) return;
    // The whole column is replaced and the other cameras and frames stay as they are, so the pair
    // list's columns can differ in length after rows are added here.
    names[*c][*f] = imList();
    flags[*c][*f] = imEx();
}

void SingleImageTree::resetImNumber(std::optional<int> kin, std::optional<int> kfin) {
    // The base runs first, so that the push carries the lists as it leaves them.
    AsynFluxaTree::resetImNumber(kin, kfin);
    pushToParent();
}

QTreeWidgetItem* SingleImageTree::makeRow(const QString& name, bool exists) const {
    auto* row = new QTreeWidgetItem({QString(), name});
    row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    setTips(row, 1, name);
    if (!exists) {
        row->setIcon(0, icon_warning);
        setTips(row, 0, kFileMissing);
    }
    // The same three places as in a pair row, with a bare name and flag because there is one
    // camera and one frame.
    row->setData(0, Qt::UserRole, QVariantList{exists, name, exists});
    return row;
}

QList<QTreeWidgetItem*> SingleImageTree::createItems(int kin, int kfin) {
    QList<QTreeWidgetItem*> rows;
    const int last = std::min(kfin, listLength() - 1);
    for (int k = std::max(0, kin); k <= last; ++k)
        rows << makeRow(nameAt(imList(), {k}), flagAt(imEx(), {k}));
    return rows;
}

QList<int> SingleImageTree::missingRows() const {
    QList<int> rows;
    // Counted by the names, so a name without a flag is reported as missing.
    const int n = listLength();
    for (int k = 0; k < n; ++k)
        if (!flagAt(imEx(), {k})) rows << k;
    return rows;
}

std::array<int, 3> SingleImageTree::indexSelection() const {
    QTreeWidgetItem* item = currentItem();
    while (item && item->parent())
        item = item->parent();
    // Without a current row the image is 0, while an unset camera or frame still reads as 1.
    return {item ? indexOfTopLevelItem(item) + 1 : 0, c.value_or(0) + 1, f.value_or(0) + 1};
}

void SingleImageTree::spinSelection(const QVariantList& selection) { applySpinSelection(this, selection); }

void SingleImageTree::sortLists(bool reverse) {
    const int n = listLength();
    if (n == 0) return;
    // Keys are made once per name, not at each comparison. Comparing the UTF-16 units of QString
    // instead would put characters beyond U+FFFF before those from U+E000 on.
    std::vector<QList<uint>> keys(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        keys[std::size_t(k)] = nameAt(imList(), {k}).toUcs4();
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Plain code points: upper case before lower case, "a10" before "a9".
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& ka = keys[std::size_t(a)];
        const auto& kb = keys[std::size_t(b)];
        // Descending order swaps the operands instead of reversing the result, so equal names keep
        // their order in both directions.
        return reverse ? std::lexicographical_compare(kb.begin(), kb.end(), ka.begin(), ka.end())
                       : std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
    });
    Value::List names;
    Value::List flags;
    names.reserve(std::size_t(n));
    flags.reserve(std::size_t(n));
    // Names and flags are moved by the same order: b, c, a gives the order 2, 0, 1 and so a, b, c.
    // Reading through the helpers makes both lists n long even if the flags were shorter.
    for (const int k : order) {
        names.push_back(Value(nameAt(imList(), {k})));
        flags.push_back(Value(flagAt(imEx(), {k})));
    }
    imList() = Value(std::move(names));
    imEx() = Value(std::move(flags));
    pushToParent();
    setLists();
}

void SingleImageTree::importLists(const QStringList& filenames) {
    QList<QTreeWidgetItem*> rows;
    const FolderListing listing(path);
    for (const QString& file : filenames) {
        // Looked for in the input folder, whatever folder it was chosen in.
        const QString name = QFileInfo(file).fileName();
        const bool exists = listing.contains(name);
        // The count, the row and both lists grow together, one entry per chosen file. A name
        // already in the list is added again.
        ++nimg;
        rows << makeRow(name, exists);
        imList().append(Value(name));
        imEx().append(Value(exists));
    }
    pushToParent();
    importItems(rows);
}
