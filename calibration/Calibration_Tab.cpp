/*
 * Keeps a calibration record and the file tree in agreement and derives the readiness state and
 * text from the record. User actions change the tree first; copyListsFromTree then writes its
 * lists to the record, cut to the number of cameras. In the other direction, the layout pass calls
 * calibration_list_set, which rebuilds the tree only when its lists differ from the record's.
 * Readiness must be computed before the warning text, because the text is chosen by the stored
 * result. Copy, cut and paste work on rows and lists side by side, through the tree's clipboard.
 */
#include "calibration/Calibration_Tab.h"

#include "ui_Calibration_Tab.h"

#include "calibration/CalibrationTree.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/procTools.h"
#include "gui/buttonMenus.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>

namespace {
using Cal = CALpar::F;
} // namespace

const QStringList Calibration_Tab::calibrationTreeButtons = {
    QStringLiteral("scan_list"), QStringLiteral("-"),     QStringLiteral("import"),
    QStringLiteral("|"),         QStringLiteral("copy"),  QStringLiteral("cut"),
    QStringLiteral("paste_below"), QStringLiteral("paste_above"), QStringLiteral("|"),
    QStringLiteral("clean")};

Calibration_Tab::Calibration_Tab(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_CalibrationTab>(), std::make_unique<::CALpar>()) {
    setTABname(QStringLiteral("Calibration"));
    setTipTable(QStringLiteral("spin_tips"), {{"ncam", "Number of cameras"}});
    setTipTable(QStringLiteral("button_tips"), {{"Mivra", "Open/Close Mivra"},
                                                {"import", "Calibration file import"},
                                                {"scan_list", "Re-scan list"},
                                                {"copy", "Copy items"},
                                                {"cut", "Cut items"},
                                                {"paste_below", "Paste items below"},
                                                {"paste_above", "Paste items above"},
                                                {"clean", "Clean list"}});
    askCalibrationFiles = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Select calibration files from the current directory"),
                                             QString(), QStringLiteral("*.cal"), nullptr, optionNativeDialog());
    };
    bindForm();
    // The switch is a logo without text: screen readers need its purpose.
    ui().button_Mivra->setAccessibleName(QStringLiteral("Open/Close Mivra, the calibration tool"));
    CalibrationTree* tree = calTree();
    connect(tree, &QTreeWidget::itemSelectionChanged, this,
            wrappedCallback(QStringLiteral("List selection"), [this]() -> std::optional<bool> {
                calibration_list_selection();
                return false;
            }, {}));
    // The tree has already re-ordered its own lists when this signal arrives, so only the record
    // has to follow.
    connect(tree->treeSignals, &ImageTree_signals::updateLists, this,
            wrappedCallback(QStringLiteral("Re-ordering items"), [this]() -> std::optional<bool> {
                copyListsFromTree();
                return false;
            }, {}));
    hooks().adjustTABpar = [this] { adjustCALpar(); };
    hooks().setTABlayout = [this] { setCALlayout(); };
    hooks().checkTABpar = [this](const Value& ind) { checkCALpar(ind); };
    hooks().setTABwarn = [this](const Value& ind) { setCALwarn(ind); };
    // Comes last, so that the hooks and connections above are in place when the tab is
    // initialised.
    if (flagInit) initialize();
}

Calibration_Tab::~Calibration_Tab() = default;

Ui_CalibrationTab& Calibration_Tab::ui() { return form<Ui_CalibrationTab>(); }
CalibrationTree* Calibration_Tab::calTree() { return ui().calTree; }

void Calibration_Tab::initialize() {
    initializeTab(QStringLiteral("CALIBRATION"));
}

// ================================================================ record rules

::TABpar& Calibration_Tab::recordAt(const Value& ind) {
    if (ind.isNull()) return TABpar();
    if (::TABpar* stored = TABpar_at(ind)) return *stored;
    return TABpar();
}

void Calibration_Tab::adjustCALpar() {
    ::CALpar& c = cal();
    // This process works with exactly two cameras, so the count is forced and FlagCam, which
    // enables the spin box in setCALlayout, is switched off.
    if (c[Cal::Process].toCode() == ProcessTypes::spiv) {
        c.set(Cal::ncam, 2);
        c.set(Cal::FlagCam, false);
    }
    // The tree keeps its own copy of the camera count, which setListButtons compares with nimg to
    // see whether there is room for more files.
    calTree()->ncam = c.get(Cal::ncam);
    checkCALpar();
}

void Calibration_Tab::checkCALpar(const Value& ind) {
    ::TABpar& c = recordAt(ind);
    // An empty list leaves this true, so the comparison of the count below is what keeps an empty
    // list from being ready. With ncam 2, two present files give 1, while one or three files give
    // 0.
    bool allPresent = true;
    for (const Value& ex : c[Cal::calEx].list()) allPresent = allPresent && ex.toBool();
    c.set(Cal::OptionDone, allPresent && int(c[Cal::calList].size()) == c.get(Cal::ncam) ? 1 : 0);
}

QString Calibration_Tab::warningText(const ::TABpar& c) {
    // Relies on OptionDone being up to date: checkCALpar has to run on the same record first.
    if (c.get(Cal::OptionDone) == 1) return QStringLiteral("Calibration files correctly identified!");
    const int ncam = c.get(Cal::ncam);
    const int nFiles = int(c[Cal::calList].size());
    int missing = 0;
    for (const Value& ex : c[Cal::calEx].list()) missing += ex.toBool() ? 0 : 1;
    QStringList lines;
    if (nFiles < ncam)
        lines << QStringLiteral("Number of calibration files (%1) lower than number of cameras specified (%2)!")
                     .arg(nFiles)
                     .arg(ncam);
    if (missing > 0) lines << QStringLiteral("%1 out of %2 calibration files missing!").arg(missing).arg(ncam);
    // Both lines apply when, for instance, ncam is 2 and the only listed file is missing; they are
    // then joined as a starred list. A single line is returned plain.
    if (lines.size() == 2) return QStringLiteral("*  ") + lines.join(QStringLiteral("\n*  "));
    // value(0) gives an empty string when there is no line, as with more files than cameras and
    // none missing.
    return lines.value(0);
}

void Calibration_Tab::setCALwarn(const Value& ind) {
    ::TABpar& c = recordAt(ind);
    c.set(Cal::warningMessage, warningText(c));
}

void Calibration_Tab::setCALlayout() {
    Ui_CalibrationTab& u = ui();
    const ::CALpar& c = cal();
    u.label_ncam->adjustSize();
    u.spin_ncam->setEnabled(c.get(Cal::FlagCam));
    // The list comes first: it may refresh the existence flags and the row count, which the
    // buttons, the readiness check and the warning below read.
    calibration_list_set();
    setListButtons();
    u.button_Mivra->setVisible(c.get(Cal::flagRun) == 0);
    checkCALpar();
    setCALwarn();
    setTABWarnLabel();
}

void Calibration_Tab::setListButtons() {
    Ui_CalibrationTab& u = ui();
    CalibrationTree* tree = calTree();
    const bool files = tree->nimg > 0;
    const bool selected = !tree->selectedItems().isEmpty();
    // Room is judged on the rows in the tree, not on the record, so importing and pasting are
    // closed once there is one file per camera.
    const bool room = tree->nimg < tree->ncam;
    const bool clipboard = !tree->clipboard().cutted_items.isEmpty();
    u.button_scan_list->setEnabled(files);
    u.button_clean->setEnabled(files);
    u.button_import->setEnabled(room);
    u.button_copy->setEnabled(selected);
    u.button_cut->setEnabled(selected);
    u.button_paste_below->setEnabled(room && clipboard);
    u.button_paste_above->setEnabled(room && clipboard);
}

// ================================================================ list and record

void Calibration_Tab::calibration_list_set() {
    ::CALpar& c = cal();
    CalibrationTree* tree = calTree();
    // The rebuild is skipped when both lists already match, which spares the rows and their
    // selection on an ordinary layout pass.
    if (c[Cal::calList] != tree->calList() || c[Cal::calEx] != tree->calEx()) {
        tree->bindLists(c[Cal::calList], c[Cal::calEx]);
        tree->setLists();
        // setLists has tested the files on disk again, so the record takes over the fresh flags
        // rather than those it was bound with.
        c.set(Cal::calEx, tree->calEx().duplicated());
    }
    const int row = c.get(Cal::row);
    // The stored row may be -1 or lie beyond a list that has since become shorter; then nothing is
    // selected.
    if (row >= 0 && row < int(c[Cal::calList].size()) && tree->topLevelItem(row))
        tree->topLevelItem(row)->setSelected(true);
}

void Calibration_Tab::calibration_list_selection() {
    const auto [items, rows] = calTree()->selectedTopLevel();
    // With several rows selected, the last one of the list is kept as the current row; -1 stands
    // for no selection.
    cal().set(Cal::row, rows.isEmpty() ? -1 : rows.last());
    // A selection or clipboard change alone is no new version, so no layout pass follows.
    setListButtons();
}

void Calibration_Tab::copyListsFromTree() {
    ::CALpar& c = cal();
    CalibrationTree* tree = calTree();
    const int ncam = c.get(Cal::ncam);
    // Only the record is shortened here. The extra rows stay in the tree until
    // calibration_list_set finds the lists different and rebuilds them.
    if (tree->nimg > ncam)
        warningDialog(this, QStringLiteral("A number of files exceeding the specified number of cameras has been "
                                           "selected!\nOnly the first %1 files will be retained in the list.")
                                .arg(ncam));
    // Takes at most ncam entries from the front: three files with ncam 2 leave entries 0 and 1.
    // The same cut is applied to paths and flags, so they stay parallel, and duplicates are stored
    // so that the record does not share entries with the tree.
    auto firstOf = [ncam](const Value& list) {
        Value::List kept;
        for (std::size_t k = 0; k < list.size() && int(k) < ncam; ++k)
            kept.push_back(list[k].duplicated());
        return Value(std::move(kept));
    };
    c.set(Cal::calList, firstOf(tree->calList()));
    c.set(Cal::calEx, firstOf(tree->calEx()));
    calibration_list_selection();
}

// ================================================================ handlers

void Calibration_Tab::spin_ncam_action() { copyListsFromTree(); }

void Calibration_Tab::button_Mivra_action() { cal()[Cal::FlagMivra] = ui().button_Mivra->isChecked(); }

void Calibration_Tab::button_Mivra_set() { ui().button_Mivra->setChecked(cal().get(Cal::FlagMivra)); }

void Calibration_Tab::button_scan_list_action() {
    CalibrationTree* tree = calTree();
    tree->setLists();
    // A file deleted or restored since the last scan changes its flag here without any change to
    // its path.
    cal().set(Cal::calEx, tree->calEx().duplicated());
}

void Calibration_Tab::button_import_action() {
    CalibrationTree* tree = calTree();
    const QStringList files = askCalibrationFiles ? askCalibrationFiles() : QStringList();
    if (!files.isEmpty()) {
        tree->hide();
        tree->importLists(files);
    }
    // Also runs after a cancelled dialog, where it writes back the unchanged lists. More files
    // than there is room for may be chosen; the surplus is cut here.
    copyListsFromTree();
    tree->show();
}

void Calibration_Tab::copyOrCut(bool cut) {
    CalibrationTree* tree = calTree();
    tree->hide();
    const auto [items, rows] = tree->selectTopLevel();
    FluxaTree::Clipboard& clip = tree->clipboard();
    // Rows left from an earlier copy or cut are released before the new duplicates are added,
    // because the clipboard owns its rows while they are outside a tree.
    FluxaTree::Clipboard::releaseRows(clip.cutted_items);
    for (QTreeWidgetItem* item : items)
        clip.cutted_items << tree->duplicateItem(item);
    if (cut) {
        // takeTopLevelItem hands ownership to the caller, hence the delete. The index is looked up
        // anew for each item because every removal shifts the rows after it.
        for (QTreeWidgetItem* item : items)
            delete tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
        // rows still holds the positions from before the removal, which is right for the lists:
        // they have not been changed yet.
        tree->cutLists(rows);
    } else {
        tree->copyLists(rows);
    }
    tree->show();
    tree->setFocus();
    copyListsFromTree();
}

void Calibration_Tab::button_copy_action() { copyOrCut(false); }
void Calibration_Tab::button_cut_action() { copyOrCut(true); }

void Calibration_Tab::paste(bool above) {
    CalibrationTree* tree = calTree();
    FluxaTree::Clipboard& clip = tree->clipboard();
    if (clip.cutted_items.isEmpty()) return;
    tree->hide();
    const bool wasEmpty = tree->topLevelItemCount() == 0;
    const auto [items, rows] = tree->selectTopLevel();
    int row = 0;
    // With rows 1 and 2 selected, pasting above inserts at 1 and pasting below at 3. Without a
    // selection the rows go to the top or to the end.
    if (above) row = rows.isEmpty() ? 0 : rows.first();
    else row = rows.isEmpty() ? tree->topLevelItemCount() : rows.last() + 1;
    // The clipboard rows themselves go in; a copy keeps fresh duplicates.
    const QList<QTreeWidgetItem*> pasted = clip.cutted_items;
    tree->insertItems2List(row, pasted, true, {}, false);
    if (tree->FlagCutted) {
        // The list is cleared without deleting anything: the rows now belong to the tree.
        clip.cutted_items.clear();
    } else {
        // After a copy the clipboard is refilled with duplicates, so the same rows can be pasted
        // again.
        clip.cutted_items.clear();
        for (QTreeWidgetItem* item : pasted)
            clip.cutted_items << tree->duplicateItem(item);
    }
    tree->pasteLists(row);
    if (!pasted.isEmpty()) {
        // Scrolling to both ends shows the whole block if it fits; otherwise the second call
        // decides which end stays visible.
        tree->scrollToItem(above ? pasted.first() : pasted.last());
        tree->scrollToItem(above ? pasted.last() : pasted.first());
    }
    if (wasEmpty) tree->resizeColumnToContents(0);
    tree->show();
    tree->setFocus();
    copyListsFromTree();
}

void Calibration_Tab::button_paste_below_action() { paste(false); }
void Calibration_Tab::button_paste_above_action() { paste(true); }

void Calibration_Tab::button_clean_action() {
    CalibrationTree* tree = calTree();
    tree->hide();
    tree->nimg = 0;
    // The empty lists must be bound before setLists, which rebuilds the rows from whatever the
    // tree holds.
    tree->bindLists(Value(Value::List{}), Value(Value::List{}));
    tree->setLists();
    copyListsFromTree();
    tree->show();
}

// ================================================================ context menu

QMenu* Calibration_Tab::buildContextMenu() { return tabButtonMenu(*this, calibrationTreeButtons); }

void Calibration_Tab::contextMenuEvent(QContextMenuEvent* event) {
    execTabButtonMenu(*this, calibrationTreeButtons, event->globalPos());
}
