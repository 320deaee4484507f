// Editing mode of the image-list panel and its list files.

#include "tabs/input/Input_Tab_tools.h"

#include "core/Fluxa_dialogs.h"
#include "core/PrintQZ.h"
#include "core/listLib.h"
#include "core/plainFile.h"
#include "core/Saving_tools.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/input/Input_Tab_tools_listfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QToolButton>

#include <stdexcept>

namespace {

const QString kEditingStyle = QStringLiteral("QLabel{color:rgba(0, 116, 255, 1)}");

// Writes a whole file or leaves the old one as it was.
void saveWhole(const QString& filename, const QByteArray& content) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a throw
    // before that leaves the old list file in place.
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    if (file.write(content) != content.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(error.toStdString());
    }
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
}

} // namespace

// ================================================================ the toggle

void ImageTreeWidget::button_edit_list_action(bool FlagScan, bool FlagSignal) {
    // Serves both directions: editing() decides between the single columns and the pair list.
    // Repainting is held back until the new tree is attached, filled and shown, so an early return
    // added in between would leave the widget without updates.
    setUpdatesEnabled(false);
    const int previous = indTree;
    // A column has to be rebuilt the first time it is shown after a toggle; updateImList() clears
    // the flag of the column it builds.
    for (bool& init : initTree)
        init = true;
    GlobalImageTree* pair = pairList();
    int shown = 0;
    if (editing()) {
        if (FlagScan) pair->scanLists(false);
        disableTab(true);
        // Taken after the optional scan and before the columns are bound, these are the lists that
        // button_discard_changes_action() puts back.
        imList_old = pair->imList();
        imEx_old = pair->imEx();
        prepareSingleTrees(pair->ncam, pair->nimg);
        // Tree 0 is the pair list, followed by two columns per camera, one for each frame: camera
        // 2, frame 1 gives 1 + 2 * 1 + 0 = 3. An index without a tree falls back to 1.
        shown = 1 + 2 * (spin_cam->value() - 1) + (spin_frame->value() - 1);
        if (shown < 1 || shown >= imTrees.size()) shown = 1;
    } else {
        leaveEditing();
        disableTab(false);
    }
    AsynFluxaTree* before = imTree;
    indTree = shown;
    imTree = imTrees.value(shown, pair);
    attachTree(imTree);
    updateImList();
    setButtonLayout(FlagSignal);
    spins_action();
    if (FlagSignal && !signalsBlocked()) emit imTree->treeSignals->updateLists();
    if (indTree != previous || before != imTree) {
        if (before && before != imTree) before->hide();
        imTree->show();
    }
    setUpdatesEnabled(true);
}

void ImageTreeWidget::leaveEditing() {
    {
        // Unchecking in code would emit toggled() and could start the toggle again from inside
        // itself.
        const QSignalBlocker blocker(button(QStringLiteral("edit_list")));
        button(QStringLiteral("edit_list"))->setChecked(false);
    }
    // The columns write back into the pair list's lists only while it is
    // being edited.
    for (int k = 1; k < imTrees.size(); ++k) {
        auto* single = static_cast<SingleImageTree*>(imTrees.at(k));
        // The running batch operation is stopped before the column loses its link to the pair
        // list, so that no batch goes on with an unbound column.
        single->stopWorker();
        single->unbind();
    }
}

void ImageTreeWidget::updateImList() {
    GlobalImageTree* pair = pairList();
    for (int k = 1; k < imTrees.size(); ++k) {
        auto* single = static_cast<SingleImageTree*>(imTrees.at(k));
        if (single->c.value_or(0) >= pair->ncam) continue;
        if (!editing()) continue;
        single->bindToParent();
        single->ncam = pair->ncam;
        if (initTree.value(k)) single->nimg = single->listLength();
    }
    SingleImageTree* single = shownSingle();
    if (!single || !initTree.value(indTree)) return;
    initTree[indTree] = false;
    // The spin box may point past the end of a shorter column: image 12 in a column of 8 selects
    // 8, and an empty column gives 0.
    const int row = std::min(spin_img->value(), single->listLength());
    single->setLists({row, 1, 1});
}

void ImageTreeWidget::editingSpins() {
    const int c = spin_cam->value();
    const int f = spin_frame->value();
    label->setText(name + QStringLiteral(" (cam: ") + QString::number(c) + QStringLiteral(", frame: ") +
                   QString::number(f) + QStringLiteral(")"));
    label->setStyleSheet(kEditingStyle);
    icon_editing->show();
    const int index = 1 + 2 * (c - 1) + (f - 1);
    // Index 0, the pair list, is excluded. The new column becomes the current one before
    // updateImList(), which builds the column at indTree if its flag is still set.
    if (index != indTree && index >= 1 && index < imTrees.size()) {
        imTree->hide();
        indTree = index;
        imTree = imTrees.at(index);
        attachTree(imTree);
        updateImList();
        imTree->show();
        setButtonLayout_List();
        updateSpins();
    }
    const int row = spin_img->value() - 1;
    // The spin box counts from 1 and the rows from 0. Image 0 gives row -1, and topLevelItem()
    // returns null past the last row; both end with no current row.
    if (QTreeWidgetItem* item = row >= 0 ? imTree->topLevelItem(row) : nullptr) {
        imTree->setCurrentItem(item, 1, QItemSelectionModel::ClearAndSelect);
        imTree->scrollToItem(item);
    } else {
        imTree->selectionModel()->clearCurrentIndex();
    }
}

// ================================================================ confirm and discard

void ImageTreeWidget::button_confirm_changes_action() {
    // Columns may have been edited to different lengths, but a pair needs an entry in each.
    // Lengths 5 and 3 give n = 5, and the shorter column gains two empty names with false flags.
    GlobalImageTree* pair = pairList();
    const int ncam = pair->ncam;
    Value& names = pair->imList();
    Value& flags = pair->imEx();
    int n = 0;
    for (int c = 0; c < ncam; ++c)
        for (int f = 0; f < 2; ++f)
            n = std::max(n, int(names[c][f].size()));
    // The longest column sets the pairs; shorter ones end in empty entries.
    for (int c = 0; c < ncam; ++c)
        for (int f = 0; f < 2; ++f) {
            Value::List& frameNames = names[c][f].list();
            Value::List& frameFlags = flags[c][f].list();
            frameNames.resize(std::size_t(n), Value(QString()));
            frameFlags.resize(std::size_t(n), Value(false));
        }
    for (int k = 1; k < imTrees.size() && k <= 2 * ncam; ++k)
        imTrees.at(k)->nimg = n;
    pair->nimg = n;
    pair->scanLists(false);
    // The columns are unbound before the pair list is rebuilt from the evened-out lists; the last
    // call then brings the pair list back on screen.
    leaveEditing();
    pair->setLists();
    button_edit_list_action(false, true);
}

void ImageTreeWidget::button_discard_changes_action() {
    GlobalImageTree* pair = pairList();
    // Unbinding comes first, because a column still bound could write its entries over the
    // restored lists. The count is then taken from those lists, since editing may have changed the
    // number of rows.
    leaveEditing();
    pair->setImListEx(imList_old, imEx_old);
    pair->nimg = pair->listLength();
    pair->resetImNumber();
    pair->scanLists(true);
    button_edit_list_action(false, true);
}

// ================================================================ list files

std::pair<Value, Value> ImageTreeWidget::read_imFile(const QString& filename) {
    const QString folder = imTree->path;
    // A line of the file holds all cameras, so a single column takes their number from the pair
    // list.
    const int ncam = imTree->type == FluxaTreeTypes::glob ? imTree->ncam : pairList()->ncam;
    if (!QFileInfo::exists(filename)) {
        warningDialog(this, QStringLiteral("File '") + filename + QStringLiteral("' not found at path '") + folder +
                                QStringLiteral("'."));
        // A failure is reported here and the caller gets two default-constructed Values. An empty
        // file gives the same result without a dialog.
        return {};
    }
    QByteArray bytes;
    try {
        bytes = readPlainFile(filename, kMaxListFileBytes);
    } catch (const std::exception& e) {
        warningDialog(this, QStringLiteral("Error reading file '") + filename + QStringLiteral("': ") +
                                QString::fromUtf8(e.what()));
        return {};
    }
    ImageListParse parsed = parseImageList(bytes, ncam, folder);
    if (!parsed.error.isEmpty()) {
        warningDialog(this, QStringLiteral("Error: ") + parsed.error);
        return {};
    }
    return {std::move(parsed.imList), std::move(parsed.imEx)};
}

bool ImageTreeWidget::write_imFile(const QString& filename, const Value& imList) {
    // Checked before the file is opened, so a refused list leaves the existing file alone.
    const QStringList refused = unwritableNames(imList);
    if (!refused.isEmpty()) {
        // A name holding a separator would come back as other names.
        QStringList shown = refused.mid(0, 10);
        if (refused.size() > shown.size()) shown << QStringLiteral("...");
        warningDialog(this, QStringLiteral("The image list cannot be written to a list file: these names contain "
                                           "\",\", \";\" or a line break, which separate the names in the file:\n\n") +
                                shown.join(QLatin1Char('\n')));
        return false;
    }
    try {
        saveWhole(filename, imageListText(imList));
        return true;
    } catch (...) {
        const QString error = tabDetail::exceptionText(std::current_exception());
        pri.Error.red(QStringLiteral("Error writing to file: ") + error);
        const QString report = printException({}, std::nullopt, std::current_exception());
        if (!report.isEmpty()) pri.Error.red(report);
        warningDialog(this, QStringLiteral("Error writing to file: ") + error);
        return false;
    }
}
