/*
 * Shows the custom types as rows of an editable tree and carries the edits to the disk on Save. A
 * row has two names: its text, which is the name wanted, and a stored name, which is the one the
 * library knows; where they differ a rename is pending, and marking a row for deletion empties the
 * stored one. The tree, queue and custom_list share one index, so a row is moved, added or removed
 * in all three. Changes made by code raise the same itemChanged signal as typing, so FlagAdjusting
 * is set around them to keep adjustText out. Save deletes first, then renames, then writes the
 * list.
 */
#include "tabs/process/Custom_Top.h"

#include "ui_Custom_Top.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/RecordSchema.h"
#include "core/plainFile.h"
#include "gui/gFluxa_Tab.h"
#include "gui/oneLineNameEdit.h"
#include "processing/Fluxa_PIV.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab_tools.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace {

// Item data under this role is not displayed, so the stored name stays put while the user edits
// the text.
constexpr int kStoredRole = Qt::UserRole;

QFont struckOut(QFont f, bool on) {
    f.setStrikeOut(on);
    return f;
}

const QString kImportFilter = QStringLiteral("*.cfg");

} // namespace

Custom_Top::Custom_Top(QWidget* parent) : QDialog(parent), ui_(new Ui_Custom_Top) {
    ui_->setupUi(this);
    setupWid(this);
    Ui_Custom_Top& u = *ui_;
    u.tree->FlagArrowKeysNormal = true;
    // Rows are reordered by the move buttons only: a drop would nest a row
    // under another, and Save writes the order of the buttons.
    u.tree->setDragEnabled(false);
    u.tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    u.tree->setItemDelegate(new WholeCharactersDelegate(u.tree));
    custom_list_file = CustomLibrary::custom_list_file();
    u.tree->clear();
    // The callback fills queue while the returned names become custom_list; a type is named in the
    // result right after its callback has run, so both start in the same order.
    custom_list = CustomLibrary::setCustomList(
        [this](std::unique_ptr<PROpar>, const QString& name) { createItemInTree(name, name); });

    // Connected after the rows are made, so filling the tree runs none of these handlers.
    connect(u.tree, &QTreeWidget::itemSelectionChanged, this, [this] { setButtons(); });
    connect(u.tree, &QTreeWidget::currentItemChanged, this, [this] { setButtons(); });
    connect(u.tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { adjustText(item); });
    connect(u.button_up, &QToolButton::clicked, this, [this] { moveupdown(-1); });
    connect(u.button_down, &QToolButton::clicked, this, [this] { moveupdown(+1); });
    connect(u.button_edit, &QToolButton::clicked, this, [this] { editItem(); });
    connect(u.button_undo, &QToolButton::clicked, this, [this] { undo(); });
    connect(u.button_restore, &QToolButton::clicked, this, [this] { restoreItem(); });
    connect(u.button_delete, &QToolButton::clicked, this, [this] { removeItem(); });
    connect(u.button_import, &QToolButton::clicked, this, [this] { loadPastProc(); });
    connect(u.button_done, &QPushButton::clicked, this, [this] { save_and_close(); });
    connect(u.button_cancel, &QPushButton::clicked, this, [this] { done(0); });
    FlagAdjusting = false;
    setButtons();
}

Custom_Top::~Custom_Top() {
    delete ui_;
}

// No item gives an empty string, the same value that a row marked for deletion holds.
QString Custom_Top::storedName(const QTreeWidgetItem* item) {
    return item ? item->data(0, kStoredRole).toString() : QString();
}

void Custom_Top::setStoredName(QTreeWidgetItem* item, const QString& name) {
    item->setData(0, kStoredRole, name);
}

QTreeWidgetItem* Custom_Top::currentRow() const {
    return ui_->tree->currentItem();
}

QTreeWidgetItem* Custom_Top::createItemInTree(const QString& name, const QString& stored) {
    // The earlier value is put back instead of false, so a caller that already holds the guard
    // keeps it.
    const bool adjusting = FlagAdjusting;
    FlagAdjusting = true;
    auto* item = new QTreeWidgetItem(ui_->tree);
    item->setText(0, name);
    item->setSizeHint(0, itemSize);
    item->setToolTip(0, name);
    item->setStatusTip(0, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    setStoredName(item, stored);
    // Queued before the row becomes current: that change calls setButtons, which looks the row up
    // in queue.
    queue << item;
    FlagAdjusting = adjusting;
    ui_->tree->setCurrentItem(item);
    return item;
}

void Custom_Top::setButtons() {
    Ui_Custom_Top& u = *ui_;
    QTreeWidgetItem* item = currentRow();
    if (!item) {
        u.button_down->setEnabled(false);
        u.button_up->setEnabled(false);
        for (QWidget* w : {u.button_undo, u.button_delete, u.button_edit, u.button_restore}) w->hide();
        return;
    }
    // The position in queue decides the moves: with 3 rows, p = 0 allows only down and p = 2 only
    // up.
    const int p = int(queue.indexOf(item));
    u.button_down->setEnabled(p < queue.size() - 1);
    u.button_up->setEnabled(p > 0);
    const bool marked = isMarked(item);
    // Undo is offered for a pending rename only; a marked row, whose stored name is empty, would
    // otherwise always seem renamed.
    u.button_undo->setVisible(!marked && storedName(item) != item->text(0));
    u.button_delete->setVisible(!marked);
    u.button_edit->setVisible(!marked);
    u.button_restore->setVisible(marked);
}

// Moves the current row by d places, d being -1 or +1 from the buttons; a step past either end
// does nothing. From p = 2 with d = -1 the row lands at 1 and the one there shifts to 2.
void Custom_Top::moveupdown(int d) {
    QTreeWidgetItem* item = currentRow();
    if (!item) return;
    const int p = int(queue.indexOf(item));
    const int to = p + d;
    if (p < 0 || to < 0 || to >= queue.size()) return;
    const bool adjusting = FlagAdjusting;
    FlagAdjusting = true;
    QTreeWidget* tree = ui_->tree;
    // Taking the item detaches it without deleting it, so the same pointer goes back in and the
    // entries in queue and deleted stay valid. The selection is lost on the way and is set again
    // below.
    tree->takeTopLevelItem(p);
    tree->insertTopLevelItem(to, item);
    queue.move(p, to);
    custom_list.move(p, to);
    tree->setCurrentItem(item);
    FlagAdjusting = adjusting;
    setButtons();
}

void Custom_Top::editItem() {
    if (QTreeWidgetItem* item = currentRow(); item && !isMarked(item)) ui_->tree->editItem(item, 0);
}

// Checks a name the user has just typed and puts the stored one back when it is refused. Nothing
// is renamed on disk here; an accepted name waits in the row's text until Save.
void Custom_Top::adjustText(QTreeWidgetItem* item) {
    if (FlagAdjusting || !item) return;
    FlagAdjusting = true;
    const QString name = item->text(0);
    bool taken = false;
    // The comparison is with the stored names of the other rows, not their texts. Marked rows have
    // an empty one and never match, so the name of a type about to be deleted can be taken over.
    for (QTreeWidgetItem* other : queue)
        if (other != item && storedName(other) == name && !name.isEmpty()) {
            warningDialog(this, QStringLiteral("The chosen name \"%1\" is already associated with a custom process. "
                                               "Please, indicate a different name!")
                                    .arg(name));
            item->setText(0, storedName(item));
            taken = true;
            break;
        }
    // Refused here, where the user sees it: Save would keep the old name without a word.
    const QString problem = taken || name == storedName(item) ? QString() : CustomLibrary::nameProblem(name);
    // An empty name passes the loop above and is refused here; a name already turned down as
    // taken, or left unchanged, gives no second message.
    if (!problem.isEmpty()) {
        warningDialog(this, CustomLibrary::refusal(problem));
        item->setText(0, storedName(item));
    }
    const QString stored = storedName(item);
    // The edit icon marks a row whose rename is pending; typing the stored name again clears it.
    item->setIcon(0, !stored.isEmpty() && stored != item->text(0) ? ui_->button_edit->icon() : QIcon());
    FlagAdjusting = false;
    setButtons();
}

void Custom_Top::undo() {
    QTreeWidgetItem* item = currentRow();
    if (!item) return;
    FlagAdjusting = true;
    item->setText(0, storedName(item));
    item->setIcon(0, QIcon());
    FlagAdjusting = false;
    setButtons();
}

// Marks the row and leaves its file alone until Save. A pending rename is dropped.
void Custom_Top::removeItem() {
    QTreeWidgetItem* item = currentRow();
    if (!item || isMarked(item)) return;
    FlagAdjusting = true;
    item->setFont(0, struckOut(item->font(0), true));
    // The text must take the stored name before that is emptied: deleteItem finds the file by the
    // text, and restoreItem gets the stored name back from it.
    item->setText(0, storedName(item));
    setStoredName(item, QString());
    item->setIcon(0, QIcon());
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    deleted << item;
    FlagAdjusting = false;
    setButtons();
}

// Reverses removeItem: the text still holds the stored name, so copying it back is enough.
void Custom_Top::restoreItem() {
    QTreeWidgetItem* item = currentRow();
    if (!item || !isMarked(item)) return;
    FlagAdjusting = true;
    item->setFont(0, struckOut(item->font(0), false));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    deleted.removeAll(item);
    setStoredName(item, item->text(0));
    item->setIcon(0, QIcon());
    FlagAdjusting = false;
    setButtons();
}

// Removes the type's file and the row. A row outside the list, such as -1 from a failed lookup,
// gives a null item and does nothing. A file that is missing already is no error.
void Custom_Top::deleteItem(int row) {
    QTreeWidgetItem* item = queue.value(row);
    if (!item) return;
    const QString path = CustomLibrary::typeFile(item->text(0));
    if (QFile::exists(path) && !QFile::remove(path))
        pri.Error.red(QStringLiteral("Error while removing the custom process file %1:\nthe file could not be removed")
                          .arg(path));
    // Out of queue before the item is deleted: the deletion can change the current row and so call
    // setButtons, which must not find a dangling pointer there.
    queue.removeAt(row);
    custom_list.removeAt(row);
    delete item;
}

// Carries out a pending rename. The stored name changes only once the file has been renamed, so on
// any refusal or failure the row keeps the name its file still has.
void Custom_Top::renameItem(int row) {
    QTreeWidgetItem* item = queue.value(row);
    if (!item) return;
    const QString name = item->text(0);
    const QString stored = storedName(item);
    // A file already bearing the new name is never overwritten; the row then keeps its stored
    // name.
    if (name != stored && CustomLibrary::isValidName(name) && !QFile::exists(CustomLibrary::typeFile(name))) {
        const QString from = CustomLibrary::typeFile(stored);
        if (QFile::exists(from)) {
            if (QFile::rename(from, CustomLibrary::typeFile(name))) setStoredName(item, name);
            else
                pri.Error.red(QStringLiteral("Error while renaming the custom process file %1 to %2").arg(
                    from, CustomLibrary::typeFile(name)));
        }
    }
    // The list takes the stored name, not the text, so a rename that did not happen is not written
    // to it.
    custom_list[row] = storedName(item);
}

void Custom_Top::saveCustomList() {
    // QSaveFile writes to a temporary file and replaces the list on commit, so a failed write
    // leaves the former list whole.
    QSaveFile f(custom_list_file);
    QByteArray text;
    for (const QString& n : custom_list) text += n.toUtf8() + '\n';
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        pri.Error.red(QStringLiteral("Error while trying to save the custom process list: %1.\n%2")
                          .arg(custom_list_file, f.errorString()));
}

// Answering no to the question returns with the dialog open and the marks kept. The dialog's
// result is 1 after Save and 0 after Cancel.
void Custom_Top::save_and_close() {
    if (!deleted.isEmpty() &&
        !questionDialog(this, QStringLiteral("Some items were deleted from the list. The corresponding files will be "
                                             "removed from the disk. This operation is irreversible.\nDo you want to "
                                             "continue?")))
        return;
    FlagAdjusting = true;
    // Deletions come before renames so that their names are free: with A marked and B renamed to
    // A, the file of A must be gone before renameItem tests for it. Rows are looked up afresh
    // because each deletion shifts those below.
    for (QTreeWidgetItem* item : QList<QTreeWidgetItem*>(deleted)) deleteItem(int(queue.indexOf(item)));
    deleted.clear();
    for (int row = 0; row < queue.size(); ++row) renameItem(row);
    saveCustomList();
    FlagAdjusting = false;
    done(1);
}

void Custom_Top::loadPastProc() {
    const QString path = importFileDialog
                             ? importFileDialog(this)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Select an image file of the sequence"),
                                                            QStringLiteral("./"), kImportFilter, nullptr,
                                                            optionNativeDialog());
    if (path.isEmpty()) return;
    importFile(path);
}

// Reads the file into a PIV object, turns that into a Process record, checks it and writes it as a
// new type. The row is added only after the write, so a failure at any step leaves the list as it
// was.
void Custom_Top::importFile(const QString& path) {
    const QString fileName = QFileInfo(path).fileName();
    // Without a dot, section returns the whole path, hence the separate test for one. The
    // comparison is case-sensitive: "run.CFG" is refused.
    const QString ext = QStringLiteral(".") + path.section(QLatin1Char('.'), -1);
    if (!path.contains(QLatin1Char('.')) || ext != QLatin1String(".cfg")) {
        warningDialog(this, QStringLiteral("Invalid selected file format (%1)! Please select one of the following "
                                           "extentions:\n%2")
                                .arg(path.contains(QLatin1Char('.')) ? ext : QString(), kImportFilter));
        return;
    }
    std::unique_ptr<PROpar> record;
    QStringList dropped;
    {
        Fluxa_lib::PIV piv;
        try {
            // The engine's reader opens what it is given: no FIFO or device.
            if (const QString why = notPlainFileReason(path); !why.isEmpty())
                throw std::runtime_error(
                    QStringLiteral("The file %1 cannot be read: %2").arg(path, why).toStdString());
            piv.readCfgProc(path.toStdString());
        } catch (...) {
            const QString message = exceptionMessage();
            pri.Error.red(QStringLiteral("Error while loading the cfg file %1:\n%2\n\n%3")
                              .arg(path, printException(), message));
            // The engine's messages begin with a header of three lines.
            warningDialog(this, QStringLiteral("Error while importing %1:\n%2").arg(path, message.section(QLatin1Char('\n'), 3)));
            return;
        }
        // Declared outside the try so that the handler can add the named field to its message; it
        // stays empty when the failure came from elsewhere.
        QString outOfRange;
        try {
            record = PIV2Pro(piv);
            // A file may give fewer or more windowing rows than windows;
            // the type keeps one per window row, as the Process tab does.
            ProcessTools::fitToRows(*record);
            dropped = cfgSettingsNotCarriedOver(piv);
            for (const QString& f : record->fieldNames()) {
                Value& v = (*record)[f];
                // Real values are kept to 4 decimals: 0.123456 becomes 1234.56, then 1235, then
                // 0.1235. This precedes the check below, which therefore sees the values that will
                // be saved.
                if (v.isReal()) v = std::round(v.toDouble() * 1e4) / 1e4;
            }
            // A value no file of the program may hold (a billion final
            // iterations) is refused here, with the field named, instead of
            // becoming a custom type that runs for ever.
            outOfRange = recordSchema::recordProblem(*record);
            if (!outOfRange.isEmpty()) throw std::invalid_argument(outOfRange.toStdString());
        } catch (...) {
            pri.Error.red(QStringLiteral("Error while loading the cfg file %1:\n%2\n\n%3")
                              .arg(path, printException(), exceptionMessage()));
            warningDialog(this, QStringLiteral("Error while importing %1. Perhaps, the .cfg file does not correspond "
                                               "to a valid PIV process or the file is corrupted.")
                                        .arg(path) +
                                    (outOfRange.isEmpty() ? QString() : QLatin1Char('\n') + outOfRange));
            return;
        }
    }
    // The name is the file name up to its first dot: "run.v2.cfg" gives "run", or "run_0" when a
    // type file "run" exists. A part that cannot be a name, as the empty one of ".cfg", becomes
    // "imported".
    const QString name = CustomLibrary::freeName(fileName.section(QLatin1Char('.'), 0, 0));
    const QString target = CustomLibrary::typeFile(name);
    try {
        CustomLibrary::writeType(*record, name);
        pri.Info.blue(QStringLiteral("Saving custom process file ") + target);
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while saving custom process file %1:\n%2\n\n%3")
                          .arg(target, printException(), exceptionMessage()));
        return;
    }
    // Row and name both go at the end, which keeps queue and custom_list in step. Cancel does not
    // take the import back, since its type is already written.
    createItemInTree(name, name);
    custom_list << name;
    setButtons();
    // Told last, once the type exists, as the settings left out do not stop the import.
    if (!dropped.isEmpty())
        warningDialog(this, QStringLiteral("The custom type \"%1\" was imported from %2 without these settings of the "
                                           "file, which a custom type cannot hold:\n- %3")
                                .arg(name, path, dropped.join(QStringLiteral("\n- "))));
}
