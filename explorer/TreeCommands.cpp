/*
 * Carries out the commands of a process tree: rename, information, copy, paste, delete, clean,
 * save and import. Commands arrive through the tree's actionHandlers, a double click or the key
 * filter, and change the records behind the tree's view as well as its row items, which must stay
 * in step. Selections are mostly changed with the tree's signals blocked, so the code then tells
 * the explorer itself or emits the signal by hand. An import can fail halfway, so it takes a
 * snapshot first and puts it back on an exception.
 */
#include "explorer/TreeCommands.h"
#include "explorer/MovedExperiment.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "explorer/ExplorerLayout.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessFile.h"
#include "explorer/ProcessTree.h"
#include "explorer/TreeIcons.h"
#include "explorer/WorkspaceFile.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

using Ite = ITEpar::F;
using Tre = TREpar::F;

QString defaultSave(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, start, filter, nullptr, optionNativeDialog());
}

QString defaultOpen(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, start, filter, nullptr, optionNativeDialog());
}

} // namespace

// The two dialogs are called through these static variables, so another function can be put in
// their place for all trees at once.
ProcessTreeCommands::FileDialog ProcessTreeCommands::saveFileDialog = defaultSave;
ProcessTreeCommands::FileDialog ProcessTreeCommands::openFileDialog = defaultOpen;

// One clipboard serves all trees, so rows copied in one can be pasted in another. It is created on
// first use.
ProcessTreeCommands::Clipboard& ProcessTreeCommands::clipboard() {
    static Clipboard c;
    return c;
}

// The tree is the QObject parent and deletes this object. The handlers stored in the tree capture
// this, so they must not be called after it is gone.
ProcessTreeCommands::ProcessTreeCommands(ProcessTree* tree, Fluxa_Explorer* explorer)
    : QObject(tree), tree_(tree), explorer_(explorer) {
    install();
    tree_->installEventFilter(this);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        tabDetail::guardedHandler(tree_, "rename", [&] { editItem(item, column); });
    });
}

void ProcessTreeCommands::install() {
    auto& h = tree_->actionHandlers;
    h["rename"] = [this] { button_rename_action(); };
    h["info"] = [this] { button_info_action(); };
    h["copy"] = [this] { button_copy_action(); };
    h["paste_below"] = [this] { button_paste_below_action(); };
    h["paste_above"] = [this] { button_paste_above_action(); };
    h["delete"] = [this] { button_delete_action(); };
    h["clean"] = [this] { button_clean_action(); };
    h["saveas"] = [this] { button_saveas_action(); };
    h["import"] = [this] { button_import_action(); };
}

// For a step the row of its process is returned, so callers get a top-level row or -1 when nothing
// is current.
int ProcessTreeCommands::currentRow() const {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return -1;
    if (item->parent()) item = item->parent();
    return tree_->indexOfTopLevelItem(item);
}

// Empty when there is no TRE or its outName is not text or is empty; callers then choose their own
// starting place. An outName of /data/a/run gives /data/a.
QString ProcessTreeCommands::projectFolder() const {
    if (!tree_->TRE) return {};
    const Value* out = tree_->TRE->find(Tre::outName);
    const QString file = out && out->isText() ? out->toText() : QString();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

void ProcessTreeCommands::changed() {
    tree_->markModified();
    // treeSignals is an object of its own, so a QSignalBlocker on the tree would not hold this
    // signal back; hence the explicit test. Call changed() after a blocker's scope has ended, or
    // the lists are not updated.
    if (!tree_->signalsBlocked()) emit tree_->treeSignals->updateLists();
}

// ================================================================ rename

void ProcessTreeCommands::button_rename_action() {
    const auto [items, rows] = tree_->selectedTopLevel();
    if (!items.isEmpty()) editItem(items.first(), 1);
}

void ProcessTreeCommands::editItem(QTreeWidgetItem* item, int column) {
    // Only the title of a process row; a second call keeps the editor.
    if (!item || item->parent() || column != 1 || nameEditor_.editor()) return;
    ITEpar* process = tree_->itemOfRow(tree_->indexOfTopLevelItem(item));
    if (!process) return;
    const auto* main = mainWindowServices(tree_->gui);
    // The editor's font follows the workspace size plus the title's offset but stops at 23 pixels.
    const int pixelSize = std::min((main ? main->workspaceFontPixelSize() : fontPixelSize) +
                                       explorerLayout::dFontPixelSize_processTitle,
                                   23);
    nameEditor_.open(tree_, item, process->get(Ite::name), QStringLiteral("edit_process_name"),
                     pixelSize, [this] { finishEditing(); });
}

void ProcessTreeCommands::finishEditing() {
    // take() hands over the editor and its item; without an editor there is nothing to finish.
    const RowNameEditor::Closed closed = nameEditor_.take();
    if (!closed.edit) return;
    CustomLineEdit* edit = closed.edit;
    QTreeWidgetItem* item = closed.item;
    tabDetail::guardedHandler(tree_, "rename", [&] {
        // The row is looked up again from the item, since its number may have changed while the
        // editor was open.
        const int row = tree_->indexOfTopLevelItem(item);
        ITEpar* process = tree_->itemOfRow(row);
        if (!process) return;
        // The typed text as it stands, also after Escape.
        const QString text = edit->text();
        if (text != process->get(Ite::name)) {
            process->set(Ite::name, text);
            // Only the process row's item has the process row's address.
            if (tree_->ITE && tree_->ITE->get(Ite::ind) == process->get(Ite::ind)) tree_->ITE->set(Ite::name, text);
            changed();
        }
        // Done even when the text is unchanged, so the row gets its normal widget again after
        // every edit that still has a process.
        tree_->setProcessItemWidget(item, *process);
        tree_->editingFinished();
    });
    // Outside the guarded part, so the tree also gets the focus when the process was not found.
    tree_->setFocus();
}

// ================================================================ information

void ProcessTreeCommands::button_info_action() {
    const ITEpar* ITE = tree_->ITE;
    if (!ITE || ITE->get(Ite::FlagNone)) return;
    WarningOptions options;
    options.title = QStringLiteral("Process information");
    options.pixmap = TreeIcons::pixmap(ITE->get(Ite::icon));
    warningDialog(tree_, ITE->InfoMessage(), options);
}

// ================================================================ copy and paste

void ProcessTreeCommands::button_copy_action() {
    const auto [items, rows] = tree_->selectTopLevel();
    if (rows.isEmpty() || !tree_->hasView()) return;
    // The selection may come in any order, while the clipboard keeps tree order: rows selected as
    // 4, 1 are copied as 1, 4. The expanded list is filled in the same order, so entry i of both
    // belongs to the same process.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    Clipboard& c = clipboard();
    c.entries = tree_->view().copyRows(std::vector<int>(sorted.begin(), sorted.end()));
    c.expanded.clear();
    for (int row : sorted)
        c.expanded << tree_->topLevelItem(row)->isExpanded();
    tree_->setFocus();
    changed();
    if (explorer_) explorer_->setProcessActionButtonLayout(tree_);
}

// Inserts the clipboard's processes and returns their new rows, or an empty list when nothing may
// be pasted. An explicit row takes precedence over the selection.
QList<int> ProcessTreeCommands::paste_above_below_action(bool FlagAbove, std::optional<int> row) {
    const Clipboard& c = clipboard();
    if (c.empty() || !tree_->hasView()) return {};
    // No new rows under a running queue (its addresses must hold).
    if (auto* main = mainWindowServices(tree_->gui); main && main->FlagRun() != RunControl::idle) return {};
    QList<int> selected;
    {
        const QSignalBlocker block(tree_);
        selected = tree_->selectTopLevel().second;
    }
    std::sort(selected.begin(), selected.end());
    const int n = tree_->topLevelItemCount();
    int at = 0;
    // With five rows and rows 1 and 3 selected, pasting above gives 1 and below gives 4. With no
    // selection the ends are used, 0 and 5. The clamp then brings an explicit row that is out of
    // range back to an end.
    if (FlagAbove) at = row ? *row : (selected.isEmpty() ? 0 : selected.first());
    else at = row ? *row + 1 : (selected.isEmpty() ? n : selected.last() + 1);
    at = std::clamp(at, 0, n);

    // A fresh duplicate each time: every paste inserts records of its own.
    Value entries = c.entries;
    QList<QTreeWidgetItem*> pasted;
    {
        const QSignalBlocker block(tree_);
        ProcessView v = tree_->view();
        // The records go in before the items, because buildRow is asked for rows that must already
        // exist in the view. Going upwards from at puts each item at its final row.
        v.insertRows(at, std::move(entries));
        const int count = int(c.expanded.size());
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = tree_->buildRow(at + i);
            item->setExpanded(c.expanded.value(i, true));
            pasted << item;
        }
        tree_->resetImNumber(at);
        tree_->clearSelection();
        if (!pasted.isEmpty()) {
            // Making an item current can reset the selection, so the whole pasted group is
            // selected afterwards.
            tree_->setCurrentItem(pasted.last());
            tree_->setSelectedQuickly(pasted, true);
            tree_->scrollToItem(pasted.last());
        }
    }
    tree_->setFocus();
    // Must follow the blocked scope above: with the tree's signals blocked, changed() would not
    // emit updateLists.
    changed();
    QList<int> rows;
    for (int i = 0; i < int(pasted.size()); ++i)
        rows << at + i;
    return rows;
}

void ProcessTreeCommands::button_paste_below_action() {
    paste_above_below_action(false);
    // The paste changed the selection with signals blocked, so listeners are told here, once. This
    // also happens when the paste was refused.
    emit tree_->itemSelectionChanged();
}

void ProcessTreeCommands::button_paste_above_action() {
    paste_above_below_action(true);
    emit tree_->itemSelectionChanged();
}

// ================================================================ delete and clean

void ProcessTreeCommands::button_delete_action() {
    // Two ways to remove rows: without FlagBin they go through deleteProcesses with no question;
    // with it the user must confirm, since removeProcesses cannot be undone.
    if (!tree_->hasView()) return;
    QList<int> rows;
    {
        const QSignalBlocker block(tree_);
        // Selecting the top-level rows may alter the selection, so signals are blocked to keep
        // listeners from reacting before the delete.
        rows = tree_->selectTopLevel().second;
    }
    if (rows.isEmpty()) return;
    if (!tree_->FlagBin) {
        tree_->deleteProcesses(rows);
        {
            const QSignalBlocker block(tree_);
            tree_->setCurrentItem(nullptr);
            tree_->clearSelection();
        }
        tree_->setFocus();
        // Clearing the selection was silent, so the explorer is told directly that no process is
        // selected now.
        if (explorer_) explorer_->processTree_item_selection(tree_);
        return;
    }
    const QString question = QStringLiteral("Are you sure you want to remove the selected process") +
                             (rows.size() > 1 ? QStringLiteral("es") : QString()) +
                             QStringLiteral("? This operation is irreversible!");
    if (!questionDialog(tree_, question)) return;
    tree_->removeProcesses(rows);
    tree_->setFocus();
    if (explorer_) explorer_->processTree_item_selection(tree_);
}

// Selects every process and then runs the ordinary delete, so the same FlagBin rule and question
// apply.
void ProcessTreeCommands::button_clean_action() {
    if (tree_->topLevelItemCount() == 0) return;
    {
        const QSignalBlocker block(tree_);
        // The loop after selectAll marks each top-level row by itself, so the set does not rest on
        // selectAll alone.
        tree_->selectAll();
        for (int i = 0; i < tree_->topLevelItemCount(); ++i)
            tree_->topLevelItem(i)->setSelected(true);
    }
    button_delete_action();
    tree_->viewport()->update();
}

// ================================================================ process files

bool ProcessTreeCommands::save_current_process(const QString& filename) {
    try {
        // The process written is the one TRE names, not the tree's current item; -1 is passed on
        // when TRE names none.
        const int row = tree_->TRE ? tree_->TRE->intOr(Tre::process, -1) : -1;
        ProcessView v = tree_->view();
        saveProcessFile(v, row, filename);
        return true;
    } catch (...) {
        // Any exception ends here: the reason goes to a dialog and to the log, and the caller gets
        // false.
        const QString why = saveFailureReason();
        warningDialog(tree_, saveFailedText(QStringLiteral("Error while saving the configuration file %1!\nPlease, "
                                                           "retry.")
                                                .arg(filename),
                                            why));
        pri.Error.red(QStringLiteral("Error while saving the configuration file %1!\n%2").arg(filename, why));
        return false;
    }
}

void ProcessTreeCommands::button_saveas_action() {
    const ITEpar* ITE = tree_->ITE;
    if (!ITE || ITE->get(Ite::FlagNone) || currentRow() < 0) return;
    const QString ext = processExt(ITE->get(Ite::Process).toCode());
    const QString stem = processFileStem(ITE->get(Ite::name));
    const QString folder = projectFolder();
    const QString start = folder.isEmpty() ? stem : QDir(folder).filePath(stem);
    // The dialog starts in the project's folder with a name made from the process name, or with
    // the bare name when there is no folder. Cancelling returns an empty string, and nothing is
    // written.
    const QString chosen = saveFileDialog(tree_, QStringLiteral("Select location and name of the process file to save"),
                                          start, QStringLiteral("*") + ext);
    if (chosen.isEmpty()) return;
    save_current_process(processFileTarget(chosen, ext));
}

// Takes the snapshot and so must be built before the first change: a copy of the selection, the
// number of tree rows and a copy of the current project's record. The project copy stays null when
// the project index is out of range.
ProcessTreeCommands::ImportUndo::ImportUndo(ProcessTree& tree)
    : selection(tree.TRE ? tree.TRE->duplicate() : nullptr), items(tree.topLevelItemCount()) {
    const Value& projects = tree.view().store()[std::size_t(storeLevel::projects)];
    const int p = tree.view().project();
    if (p >= 0 && std::size_t(p) < projects.size() && projects[std::size_t(p)].isRecord())
        project = projects[std::size_t(p)].record().duplicate();
}

// Undoes a failed import: first the inserted record, then surplus items at the tree's end, then
// the project and the selection, and last the explorer, which must see the restored state. With
// five rows before and six now, one item is deleted.
void ProcessTreeCommands::ImportUndo::putBack(ProcessTree& tree, Fluxa_Explorer* explorer) {
    try {
        ProcessView v = tree.view();
        if (row >= 0 && row < v.count()) v.popRows({row});
        {
            const QSignalBlocker block(&tree);
            while (tree.topLevelItemCount() > items) delete tree.takeTopLevelItem(tree.topLevelItemCount() - 1);
        }
        // copyfrom fills the existing record rather than replacing it, so references to that
        // record stay valid.
        Value& projects = v.store()[std::size_t(storeLevel::projects)];
        if (project && std::size_t(v.project()) < projects.size())
            projects[std::size_t(v.project())].record().copyfrom(project.get());
        if (selection && tree.TRE) tree.TRE->copyfrom(selection.get());
        if (explorer) explorer->processTree_item_selection(&tree);
    } catch (...) {
        // Nothing may escape from here: the caller is already handling an exception and still has
        // to report it and return.
        pri.Error.red(QStringLiteral("Error while showing the process list again: ") + exceptionMessage());
    }
}

// Returns the new process's row, or nothing when the file was refused or the import failed.
// Reading and checking leave the tree alone; changes begin only after the snapshot.
std::optional<int> ProcessTreeCommands::importProcessFile(const QString& filename) {
    QStringList mendedNames, mendedValues;
    QString moved;
    // As a workspace or a project: a list read with a warning (sums that
    // could not be read) is taken, the warning told. A file of a copied or
    // moved experiment names the folders where it lies now.
    auto read = [&mendedNames, &mendedValues, &moved](const QString& f, QString& error) -> std::optional<Value> {
        LoadedList loaded = loadList(f, &mendedNames, &mendedValues);
        if (loaded.list) {
            QString now;
            const QString saved = savedFolderOfProcess(*loaded.list, QFileInfo(f).absolutePath(), &now);
            moved = repointMovedList(loaded, f, saved, now, &mendedNames, &mendedValues);
        }
        error = loaded.error;
        // A missing list always comes with a reason, so the messages below are never without one.
        if (!loaded.list && error.isEmpty()) error = QStringLiteral("The file cannot be read");
        return std::move(loaded.list);
    };
    QString file = filename;
    QString error;
    std::optional<Value> list = read(file, error);
    // The user may have picked a data file instead of the process file. If a process file can be
    // derived from its name, that one is read instead.
    if (!list) {
        const QString processFile = processFileOfDataFile(filename);
        if (!processFile.isEmpty()) {
            QString second;
            list = read(processFile, second);
            if (!list) {
                warningDialog(tree_, QStringLiteral("It was not possible to determine which process the selected data "
                                                    "file belongs to.\nPlease, try again by loading the process output "
                                                    "file directly."));
                return std::nullopt;
            }
            // From here on the messages name the file that was really read, and its own warning
            // replaces the first file's error.
            file = processFile;
            error = second;
        } else {
            // The reason is told, as for workspaces and projects: it names
            // the record field that could not be taken.
            warningDialog(tree_, QStringLiteral("Error with loading the file: %1\n%2").arg(filename, error));
            pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(filename, error));
            return std::nullopt;
        }
    }

    // The list was read, so this text is only a warning and the import goes on.
    if (!error.isEmpty()) {
        warningDialog(tree_, QStringLiteral("Error with loading the file: %1\n%2").arg(file, error));
        pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(file, error));
    }

    const QString name = processFileName(*list);
    // Declared outside the try so the catch can reach it. It is still empty if something throws
    // before the snapshot, and then nothing needs putting back.
    std::optional<ImportUndo> undo;
    try {
        ProcessView v = tree_->view();
        // Checked before the snapshot, so a file refused here returns without any undo.
        const QString problem = processFileProblem(v, *list);
        if (!problem.isEmpty()) {
            warningDialog(tree_, QStringLiteral("The file %1 is not a Fluxa process file: %2.").arg(file, problem));
            pri.Error.red(QStringLiteral("The file %1 is not a Fluxa process file: %2.").arg(file, problem));
            return std::nullopt;
        }
        undo.emplace(*tree_);
        const int row = insertProcessFile(v, *list);
        // Noted at once, so that a failure in any later step can remove the inserted row. The
        // throw below relies on this to reach the same undo.
        undo->row = row;
        // Taken only if its project, as the window saves it, opens again.
        if (const QString again = projectRereadProblem(v.store(), v.project()); !again.isEmpty())
            throw std::invalid_argument(again.toStdString());
        const int type = v.item(row, 0).get(Ite::Process).toInt();
        QTreeWidgetItem* item = tree_->createProcessItem(type, row, false);
        if (explorer_)
            for (Value& it : v.items(row).list())
                if (auto* r = it.isRecord() ? dynamic_cast<ITEpar*>(&it.record()) : nullptr)
                    if (r->intOr(Ite::Step, -1) >= 0) explorer_->setITElayout(r);
        if (item) {
            // The new item is selected silently; the explorer is told once below, after changed()
            // has run with signals free again.
            const QSignalBlocker block(tree_);
            tree_->clearSelection();
            tree_->setCurrentItem(item);
            item->setSelected(true);
        }
        changed();
        if (explorer_) explorer_->processTree_item_selection(tree_);
        // Notes on moved folders and mended names or values come last, when the import has
        // succeeded.
        tellMovedList(tree_, moved);
        tellNamesMended(tree_, file, mendedNames);
        tellValuesMended(tree_, file, mendedValues);
        return row;
    } catch (...) {
        const QString e = exceptionMessage();
        // The list is restored before the dialog opens, so the message appears over the old state.
        if (undo) undo->putBack(*tree_, explorer_);
        const QString message =
            QStringLiteral("Error while retrieving the process \"%1\" from the file: %2\n").arg(name, file);
        warningDialog(tree_, message + e);
        pri.Error.red(message + e);
        return std::nullopt;
    }
}

void ProcessTreeCommands::button_import_action() {
    if (!tree_->hasView()) return;
    const QString folder = projectFolder();
    const QString filter = QStringLiteral("*") + outExt::min + QStringLiteral(" *") + outExt::piv + QStringLiteral(" *") +
                           outExt::cal + QStringLiteral(" *") + outExt::spiv;
    // Starts in the project's folder, or in the current directory when the project has none.
    const QString chosen = openFileDialog(tree_, QStringLiteral("Select a Fluxa process file"),
                                          folder.isEmpty() ? QDir::currentPath() : folder, filter);
    if (chosen.isEmpty()) return;
    importProcessFile(chosen);
}

// ================================================================ keys

bool ProcessTreeCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched != tree_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The mask drops the keypad modifier, which Qt sets for Enter on the number pad; without it
    // that key would not count as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        tabDetail::guardedHandler(tree_, "key", [&] {
            {
                const QSignalBlocker block(tree_);
                // Escape clears the selection silently and then tells the explorer once, instead
                // of once for each of the two calls.
                tree_->setCurrentItem(nullptr);
                tree_->clearSelection();
            }
            if (explorer_) explorer_->processTree_item_selection(tree_);
        });
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        // Enter expands and Shift+Enter collapses; neither toggles. The key is consumed even with
        // no current item, while Enter with Ctrl or Alt goes on to the tree.
        if (QTreeWidgetItem* item = tree_->currentItem()) item->setExpanded(mods == Qt::NoModifier);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
