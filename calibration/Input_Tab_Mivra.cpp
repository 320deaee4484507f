/*
 * Runs the input tab of the calibration tool: the image list with its plane parameters, the camera
 * ids, the image area and the output names. Widget handlers write into the parameter record
 * returned by TABpar(). adjustINPpar then makes the record consistent, comparing it with
 * TABpar_old() to decide what to recompute, and setINPlayout shows the result. The layout reads
 * validity codes that the adjustment sets, so it has to come second. The table works on its own
 * copy of the parallel lists; after a row drop, copyListsFromTable brings the new order back into
 * the record.
 */
#include "calibration/Input_Tab_Mivra.h"

#include "ui_Input_Tab_Mivra.h"

#include "calibration/FluxaTable.h"
#include "calibration/CalibFiles.h"
#include "calibration/Input_Tab_Mivra_tools.h"
#include "core/Fluxa_dialogs.h"
#include "core/exampleDataDialog.h"
#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/plainFile.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "core/stepFiles.h"
#include "gui/buttonMenus.h"

#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QMenu>
#include <QStringListModel>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

using InM = INPpar_Mivra::F;

// Both context menus are built from this list. Each name apart from the bars is also a key of the
// button tips set in the constructor.
const QStringList listButtons = {QStringLiteral("import"), QStringLiteral("import_plane"), QStringLiteral("|"),
                                 QStringLiteral("down"),   QStringLiteral("up"),           QStringLiteral("|"),
                                 QStringLiteral("delete"), QStringLiteral("clean")};

// A non-text entry becomes an empty string instead of being skipped, so that index k still means
// the same row as in the source list. A value that is not a list gives an empty result.
QStringList textList(const Value& v) {
    QStringList out;
    if (v.isList())
        for (const Value& e : v.list()) out << (e.isText() ? e.toText() : QString());
    return out;
}

// A value that is not a list counts as empty, so the range checks built on this size also cover an
// unset field.
int listSize(const Value& v) { return v.isList() ? int(v.size()) : 0; }

// Rounds to three decimals: 1.23456 becomes 1234.56, then 1235, then 1.235.
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Width and height of an image; throws with the reason when it cannot be read.
std::pair<int, int> imageSize(const QString& file) {
    // The reader can often tell the size without decoding the pixels, so the full read below is
    // kept for files where it gives no usable size.
    QImageReader reader(file);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) return {size.width(), size.height()};
    const NdArray img = readImage(file);
    // The shape is in row, column order, so width is the second entry: a shape of 1024 by 1280
    // returns {1280, 1024}. Any other number of dimensions is refused, because the two indexes
    // would then not mean height and width.
    if (img.ndim() != 2) throw std::runtime_error("not a two-dimensional image");
    return {int(img.shape()[1]), int(img.shape()[0])};
}

} // namespace

const QString Input_Tab_Mivra::standardOneCameraWarning = QStringLiteral(
    "Standard calibration can be performed only one camera at once! The first camera identification number will be "
    "retained for the current configuration.");

// Wires the form, the dialogs, the table and the hooks, in that order, and initializes last, when
// all of them are in place. With flagInit false that last step is left to the caller.
Input_Tab_Mivra::Input_Tab_Mivra(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_InputTab_Mivra>(), std::make_unique<::INPpar_Mivra>()) {
    setTABname(QStringLiteral("Input_Mivra"));
    Ui_InputTab_Mivra& u = ui();
    // Undo and redo live in the tab area's bar.
    u.button_back->hide();
    u.button_forward->hide();
    u.spin_x->addwid << u.spin_w;
    u.spin_y->addwid << u.spin_h;
    setTipTable(QStringLiteral("spin_tips"), {{"x", "First column of image area to process"},
                                              {"y", "First row of image"},
                                              {"w", "Width of image area to process"},
                                              {"h", "Height of image area to process"}});
    setTipTable(QStringLiteral("check_tips"), {});
    setTipTable(QStringLiteral("radio_tips"),
                {{"Cam", "_cam* in filename"}, {"Same_as_input", "Output folder path same as input"}});
    setTipTable(QStringLiteral("line_edit_tips"), {{"path", "Input folder path"},
                                                   {"cameras", "Input camera numbers"},
                                                   {"path_out", "Output folder path"},
                                                   {"root_out", "Root of output files"}});
    setTipTable(QStringLiteral("button_tips"), {{"data", "Download example data"},
                                                {"path", "Input folder path"},
                                                {"import", "Import of target images"},
                                                {"import_plane", "Import of plane parameters"},
                                                {"down", "Order of target images"},
                                                {"up", "Order of target images"},
                                                {"delete", "Deletion of target images"},
                                                {"clean", "Cleaning of the image list"},
                                                {"resize", "Reset of image sizes"},
                                                {"path_out", "Output folder path"}});
    setTipTable(QStringLiteral("combo_tips"), {});

    pixmap_x = QPixmap(icons_path() + QStringLiteral("redx.png"));
    pixmap_v = QPixmap(icons_path() + QStringLiteral("greenv.png"));
    pixmap_warn = QPixmap(icons_path() + QStringLiteral("warning.png"));

    ImageTable* t = table();
    // Column 0 has to stay Interactive: set_list_images_items sets its width, and Qt ignores a set
    // width on stretched or content-sized sections. Column 1 takes the space that is left.
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    t->InfoLabel = u.label_info;
    t->DeleteButton = u.button_delete;
    u.label_info->hide();
    t->setupRowBehaviour();

    // The file and folder choosers are replaceable function members. Their handlers treat an empty
    // result, which is what a cancelled dialog gives, and an unset function alike: nothing
    // changes.
    askImageFiles = [this](const QString& start) {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Select an image file of the sequence"), start,
                                             text_filter(), nullptr, optionNativeDialog());
    };
    askPlaneFile = [this](const QString& start) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Select a plane parameter file"), start,
                                            QStringLiteral("*") + outExt::pla, nullptr, optionNativeDialog());
    };
    askInputFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Choose an input folder"), start,
                                                 optionNativeDialog() | QFileDialog::ShowDirsOnly);
    };
    askOutputFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a folder"), start,
                                                 optionNativeDialog() | QFileDialog::ShowDirsOnly);
    };
    downloadExampleData = [this] {
        const QString url = readmeAddressOrSayWhere(this, QStringLiteral("calibrationExampleDataUrl"));
        if (!url.isEmpty()) ::downloadExampleData(this, url);
    };

    bindForm();

    // The table's own edits.
    connect(t, &QTableWidget::currentItemChanged, this,
            wrappedCallback(QStringLiteral("Item selection"),
                            [this]() -> std::optional<bool> {
                                list_selection();
                                return false;
                            },
                            {}));
    // The wrapped callback takes no arguments, so the cellChanged handler leaves the cell position
    // in editedRow_ and editedCol_ just before calling it.
    const Function planeEdit = wrappedCallback(QStringLiteral("Plane parameters"),
                                               [this]() -> std::optional<bool> {
                                                   updatePlanePar(editedRow_, editedCol_);
                                                   return false;
                                               },
                                               {});
    // This signal also comes when code changes a cell, not just when the user types. Code that
    // fills or corrects cells must therefore block the table's signals, or updatePlanePar would
    // run for its own output.
    connect(t, &QTableWidget::cellChanged, this, [this, planeEdit](int row, int col) {
        editedRow_ = row;
        editedCol_ = col;
        planeEdit();
    });
    connect(t->tableSignals, &ImageTable_signals::updateLists, this,
            wrappedCallback(QStringLiteral("Full Callback"),
                            [this]() -> std::optional<bool> {
                                copyListsFromTable();
                                return false;
                            },
                            {}));
    t->contextMenuHandler = [this](FluxaTable* table, QContextMenuEvent* event) { listContextMenuEvent(table, event); };
    connect(u.button_data, &QToolButton::clicked, this, [this] {
        // An exception must not leave a slot and pass through Qt's signal delivery, so a failure
        // ends here as a logged message.
        try {
            if (downloadExampleData) downloadExampleData();
        } catch (...) {
            pri.Error.red(QStringLiteral("Error with the example data: ") + exceptionMessage());
        }
    });

    // Set before initialize, so that the adjustment and layout steps are already reachable during
    // the first setup.
    hooks().adjustTABpar = [this] { adjustINPpar(); };
    hooks().setTABlayout = [this] { setINPlayout(); };
    if (flagInit) initialize();
}

Input_Tab_Mivra::~Input_Tab_Mivra() = default;

Ui_InputTab_Mivra& Input_Tab_Mivra::ui() { return form<Ui_InputTab_Mivra>(); }
ImageTable* Input_Tab_Mivra::table() { return ui().list_images; }

void Input_Tab_Mivra::initialize() {
    const QString stars(20, QLatin1Char('*'));
    pri.Info.yellow(stars + QStringLiteral("   INPUT MIVRA initialization   ") + stars);
    setTABpar(true, false);
    add_TABpar(QStringLiteral("initialization"));
    setFocus();
}

// ================================================================ adjustment

void Input_Tab_Mivra::adjustINPpar() {
    ::TABpar& r = TABpar();
    // The order of the steps below matters: a value is normalized or trimmed before it is compared
    // with the old record or checked, and a check that depends on another result comes after it.
    const ::TABpar& old = TABpar_old();
    // Put in standard form first, so that the folder check and the comparison further down see the
    // same spelling of the path.
    r.set(InM::path, myStandardPath(r.get(InM::path)));
    setOptionValidPath();
    // FlagOptPlane is derived, not chosen: a procedure type above 0 means six plane parameters per
    // image, type 0 means z alone. Setting the flag elsewhere would be overwritten at the next
    // adjustment.
    r.set(InM::FlagOptPlane, r.get(InM::CalibProcType) > 0);
    // A switch to the standard procedure drops the further camera ids: the
    // user is told first, as when typing them; a load or undo is silent.
    if (r.get(InM::CalibProcType) == 0 && old.get(InM::CalibProcType) != 0 && listSize(r[InM::cams]) > 1)
        warningDialog(this, standardOneCameraWarning);
    // Comes after the warning, which needs the untrimmed list, and before the comparison of the
    // camera ids, which should see the ids that are kept.
    check_cams();
    // Runs before the image lists are rebuilt, since both depend on the camera flag.
    if (r[InM::FlagCam] != old[InM::FlagCam]) adjustCam();
    if (r[InM::path] != old[InM::path] || r[InM::FlagCam] != old[InM::FlagCam] || r[InM::cams] != old[InM::cams] ||
        r[InM::filenames] != old[InM::filenames])
        adjust_list_images();
    // Finding the size means opening the image, so it is done when the shown file changes and not
    // at each edit.
    if (r[InM::imageFile] != old[InM::imageFile]) adjust_image_sizes();
    const int n = listSize(r[InM::filenames]);
    // The first images of this step, not those of a step shown after
    // another one without images, start with the whole image.
    const ::TABpar* previous = sameStepPrevious();
    if (n > 0 && (!previous || listSize((*previous)[InM::filenames]) == 0)) button_resize_action();
    if (n > 0) {
        // A non-empty list always ends up with a current row: with 5 images, row 7 becomes 4, and
        // the -1 left by a deletion becomes 0. The test on n is needed because the upper bound
        // would otherwise be -1, below the lower one.
        r.set(InM::row, std::clamp(r.get(InM::row), 0, n - 1));
        r.set(InM::col, std::max(r.get(InM::col), 0));
    }
    // The copy precedes the normalization and the folder check, so that both work on the folder
    // that will really be used.
    if (r.get(InM::FlagSame_as_input)) r[InM::path_out] = r[InM::path];
    r.set(InM::path_out, myStandardPath(r.get(InM::path_out)));
    setOptionValidPathOut();
    r.set(InM::root_out, myStandardRoot(r.get(InM::root_out)));
    // Needs the result of setOptionValidPathOut, because the root is not tried in a folder that
    // does not exist.
    setOptionValidRootOut();
    // While FlagInit is unset, the lists are rebuilt whether or not something differs from the old
    // record.
    if (!r.FlagInit) adjust_list_images();
}

void Input_Tab_Mivra::setOptionValidPath() {
    TABpar().set(InM::OptionValidPath, QFileInfo(TABpar().get(InM::path)).isDir() ? 1 : 0);
}

bool Input_Tab_Mivra::check_cams() {
    ::TABpar& r = TABpar();
    // Keeps the first id and drops the rest, but only for procedure type 0: ids 3, 5, 7 become 3.
    // The result is true when ids were dropped.
    if (r.get(InM::CalibProcType) != 0 || listSize(r[InM::cams]) <= 1) return false;
    // The edit that typed the ids has told the user; a load or undo is silent.
    r.set(InM::cams, Value::listOf({r[InM::cams][0]}));
    return true;
}

void Input_Tab_Mivra::adjustCam() { mivra::adjustCam(TABpar()); }

void Input_Tab_Mivra::adjust_list_images() { mivra::adjustListImages(TABpar()); }

void Input_Tab_Mivra::adjust_image_sizes() {
    ::TABpar& r = TABpar();
    const Value& image = r[InM::imageFile];
    // Without an existing file there is no size to check against, so the extension and the image
    // area keep their values.
    if (!image.isText() || image.toText().isEmpty() || !QFileInfo(image.toText()).isFile()) return;
    const QString file = image.toText();
    try {
        // An unreadable image makes this throw before the record is touched, so a failure leaves
        // the extension and the image area as they were.
        const auto [W, H] = imageSize(file);
        r.set(InM::ext, QLatin1Char('.') + QFileInfo(file).suffix());
        mivra::clampCrop(r, W, H);
    } catch (...) {
        pri.Error.red(QStringLiteral("Error opening image file: ") + file + QStringLiteral(".\n") + exceptionMessage());
    }
}

void Input_Tab_Mivra::setOptionValidPathOut() {
    TABpar().set(InM::OptionValidPathOut, QFileInfo(TABpar().get(InM::path_out)).isDir() ? 1 : 0);
}

// Sets one of three codes that setRootOutLabel turns into an icon: 1 for an admitted root, 0 for a
// refused one, -2 when calibration files with that root already exist. The write test comes last,
// once the name itself is accepted and no such files are found.
void Input_Tab_Mivra::setOptionValidRootOut() {
    ::TABpar& r = TABpar();
    // Without a valid output folder the root cannot be tried and nothing is
    // written anywhere else instead; the missing folder is the one problem
    // to tell.
    if (r.get(InM::OptionValidPathOut) != 1) {
        r.set(InM::OptionValidRootOut, 1);
        return;
    }
    const QString folder = r.get(InM::path_out);
    const QString root = r.get(InM::root_out);
    if (!rootNameProblem(root, calibrationRootNameBytesAllowed()).isEmpty()) {
        r.set(InM::OptionValidRootOut, 0);
        return;
    }
    // This result is not remembered, so calibration files that appear later under the same root
    // are noticed at the next adjustment.
    if (mivra::calFilesExist(folder, root)) {
        r.set(InM::OptionValidRootOut, -2);
        return;
    }
    // The folder is made absolute because a relative one would mean another place after a change
    // of working folder. The line break keeps folder and root apart: without it, "a/b" with "c"
    // and "a/" with "b/c" would share a key.
    const QString key = myAbsolutePath(folder) + QLatin1Char('\n') + root;
    // Adjustments are frequent and the write test goes to the disk, so its answer is reused until
    // the folder or the root changes. The first call has no stored answer and always tests, which
    // also makes the dereference below valid.
    if (!probedWritable_ || key != probedKey_) {
        ++rootProbes_;
        probedWritable_ = mivra::rootWritable(folder, root);
        probedKey_ = key;
    }
    r.set(InM::OptionValidRootOut, *probedWritable_ ? 1 : 0);
}

// ================================================================ layout

void Input_Tab_Mivra::setINPlayout() {
    Ui_InputTab_Mivra& u = ui();
    ::TABpar& r = TABpar();
    const ::TABpar& old = TABpar_old();
    ImageTable* t = table();
    setPathLabel();
    setPathCompleter();
    u.w_InputImg->setVisible(r.get(InM::FlagCam));
    const int n = listSize(r[InM::filenames]);
    // The adjustment keeps the row inside a non-empty list, so testing for -1 is enough to know
    // that there is a row to move or delete.
    const bool current = r.get(InM::row) > -1;
    u.button_down->setEnabled(current);
    u.button_up->setEnabled(current);
    u.button_delete->setEnabled(current);
    u.button_import_plane->setEnabled(n > 0);
    u.button_clean->setEnabled(n > 0);

    // Refilling replaces all cells, so it is done when FlagInit is unset or one of the five lists
    // behind the rows differs from the old record. A mere change of selection leaves the cells
    // alone.
    bool refill = !r.FlagInit;
    for (const QString& f :
         {InM::filenames.key(), InM::imList.key(), InM::imEx.key(), InM::plapar.key(), InM::FlagImages.key()})
        refill = refill || r[f] != old[f];
    if (refill) set_list_images_items();

    {
        // Without the blocker, setting the current cell would emit currentItemChanged, and
        // list_selection would overwrite the stored selection while it is being restored.
        const QSignalBlocker block(t);
        const int row = r.get(InM::row), col = r.get(InM::col);
        if (row >= 0 && row < t->rowCount() && col >= 0 && col < t->columnCount())
            t->setCurrentCell(row, col, QItemSelectionModel::ClearAndSelect);
        else
            t->clearSelection();
        // The two lists are parallel, and entry k of both names one selected cell: rows 1, 1, 1
        // with columns 0, 1, 2 select the first three cells of row 1.
        const Value& rows = r[InM::rows];
        const Value& cols = r[InM::cols];
        for (std::size_t k = 0; k < std::min(rows.size(), cols.size()); ++k) {
            const int rr = rows[k].toInt(), cc = cols[k].toInt();
            // list_selection stores -1 when nothing is selected, and the stored rows can lie
            // beyond a shortened list. Both cases give a null cell here and are skipped.
            if (QTableWidgetItem* cell = rr >= 0 && cc >= 0 ? t->item(rr, cc) : nullptr) cell->setSelected(true);
        }
    }
    // Built after the possible refill, which rewrites FlagImages in this same record.
    r.set(InM::errorMessage, mivra::issueText(r));
    // The label shows the tooltip of the current cell, so it is updated once the cells and the
    // current cell are in place.
    t->resizeInfoLabel();

    u.w_SizeImg->setVisible(n > 0);
    setMinMaxSpinxywh();
    setPathOutLabel();
    setRootOutLabel();
    const bool own = !r.get(InM::FlagSame_as_input);
    u.w_OutputFolder->setEnabled(own);
    u.w_button_path_out->setEnabled(own);
    if (setRunMivraButtonText) setRunMivraButtonText();
    // The table moves the entries of all five lists with its rows.
    t->itemList = Value::listOf({r[InM::filenames].duplicated(), r[InM::imList].duplicated(), r[InM::imEx].duplicated(),
                                 r[InM::plapar].duplicated(), r[InM::FlagImages].duplicated()});
    t->nimg = n;
}

void Input_Tab_Mivra::set_list_images_items() {
    ::TABpar& r = TABpar();
    ImageTable* t = table();
    // Each setItem below would otherwise emit cellChanged and send the freshly written plane text
    // back through updatePlanePar.
    const QSignalBlocker block(t);
    const QStringList names = textList(r[InM::filenames]);
    const Value planes = r[InM::plapar];
    const int n = int(names.size());
    // Gives the flags one entry per image before rowInfos receives the record. The zeros are
    // replaced at the end by the bits found for each row.
    r.set(InM::FlagImages, Value(Value::List(std::size_t(n), Value(0))));
    // The loop takes one entry per file name without a further check, so the result must hold at
    // least n of them.
    const std::vector<mivra::RowInfo> infos = mivra::rowInfos(r);
    const QString planeTip = r.get(InM::FlagOptPlane)
                                 ? QStringLiteral("Plane parameters: β (°), α (°), γ (°), x (mm), y (mm), z (mm)")
                                 : QStringLiteral("Plane parameters: z (mm)");
    t->clearContents();
    t->setRowCount(n);
    QStringList numbers;
    Value::List flags;
    for (int k = 0; k < n; ++k) {
        numbers << QString::number(k);
        // The tip is set twice so that it appears both on hovering and in a status bar. Cells are
        // editable by default, so the flag is removed except for the plane column.
        auto cell = [](const QString& text, const QString& tip, bool editable) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(tip);
            item->setStatusTip(tip);
            if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            return item;
        };
        t->setItem(k, 0, cell(names[k], names[k], false));
        // The plane list can be shorter than the names; such a row shows the text of an empty
        // plane instead of reading past the end.
        const Value plane = planes.isList() && std::size_t(k) < planes.size() ? planes[k] : Value(Value::List{});
        t->setItem(k, 1, cell(mivra::planeText(plane), planeTip, true));
        const mivra::RowInfo& info = infos[std::size_t(k)];
        t->setItem(k, 2, cell(info.mark, info.tip, false));
        flags.emplace_back(info.bits);
    }
    // Replaces the table's own numbering, which starts at 1: three images are labelled 0, 1 and 2,
    // as their indexes in the lists.
    t->setVerticalHeaderLabels(numbers);
    // Names readable at once; the user can still resize the column.
    t->resizeColumnToContents(0);
    // The width follows the longest name up to a cap of half the viewport, but the cap is never
    // below 240. A viewport of 1000 caps it at 500, one of 400 caps it at 240.
    t->setColumnWidth(0, std::min(t->columnWidth(0), std::max(240, t->viewport()->width() / 2)));
    r.set(InM::FlagImages, Value(std::move(flags)));
}

void Input_Tab_Mivra::setPathLabel() {
    const bool ok = TABpar().get(InM::OptionValidPath) == 1;
    ui().label_check_path->setPixmap(ok ? pixmap_v : pixmap_x);
    ui().label_check_path->setToolTip(ok ? QStringLiteral("The specified path of the input folder exists!")
                                         : QStringLiteral("The specified path of the input folder does not exist!"));
}

void Input_Tab_Mivra::setPathOutLabel() {
    const bool ok = TABpar().get(InM::OptionValidPathOut) == 1;
    ui().label_check_path_out->setPixmap(ok ? pixmap_v : pixmap_x);
    ui().label_check_path_out->setToolTip(
        ok ? QStringLiteral("The specified path of the output folder exists!")
           : QStringLiteral("The specified path of the output folder does not exist!"));
}

void Input_Tab_Mivra::setRootOutLabel() {
    const ::TABpar& r = TABpar();
    const int code = r.get(InM::OptionValidRootOut);
    ClickableEditLabel* label = ui().label_check_root;
    // Existing files are no obstacle when FlagReadCalib is set, so -2 then shows the same mark as
    // an admitted root.
    if (code == 1 || (code == -2 && r.get(InM::FlagReadCalib))) {
        label->setPixmap(pixmap_v);
        label->setToolTip(QStringLiteral("The root of the output filenames is admitted!"));
    } else if (code == -2) {
        label->setPixmap(pixmap_warn);
        label->setToolTip(QStringLiteral("Files with the same root name already exist in the selected output folder!"));
    } else {
        label->setPixmap(pixmap_x);
        // The code 0 has two causes, so the name is checked again here. An empty answer means that
        // the write test refused the root, and the tooltip then gives no further detail.
        const QString tooLong = rootNameProblem(r.get(InM::root_out), calibrationRootNameBytesAllowed());
        label->setToolTip(QStringLiteral("The root of the output filenames is not admitted!") +
                          (tooLong.isEmpty() ? QString() : QLatin1Char('\n') + tooLong));
    }
}

void Input_Tab_Mivra::setPathCompleter() {
    MyQLineEdit* edit = ui().line_edit_path;
    QStringList folders = textList(TABpar()[InM::pathCompleter]);
    // The completer is told below that its model is sorted without regard to case, and it searches
    // on that assumption, so the order has to match. This sorts a copy; the record keeps the most
    // recent folder first.
    folders.sort(Qt::CaseInsensitive);
    edit->setCompleterList(folders);
    QCompleter* completer = edit->completer();
    if (!completer) return;
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    // A path missing from the recent folders gives -1, and the completer then keeps its own
    // current row.
    if (const qsizetype k = folders.indexOf(TABpar().get(InM::path)); k >= 0) completer->setCurrentRow(int(k));
}

// ================================================================ handlers

QString Input_Tab_Mivra::relativeFolder(const QString& folder) {
    // With /work/ as working folder, /work/img/ becomes ./img/ and /data/img/ stays as it is. The
    // prefix test relies on the standard form ending in a slash; otherwise /work2/ would also
    // match.
    QString path = myStandardPath(folder);
    const QString cwd = myStandardPath(QDir::currentPath());
    // Only a leading working folder: a folder of that name deeper in the path stays.
    if (path.startsWith(cwd)) path = QStringLiteral("./") + path.mid(cwd.size());
    return path;
}

void Input_Tab_Mivra::line_edit_path_preaction() {
    MyQLineEdit* edit = ui().line_edit_path;
    const QString path = relativeFolder(edit->text());
    // Only existing folders enter the recent list, but the field gets the shortened path in either
    // case.
    if (QFileInfo(path).isDir()) {
        QStringList recent = textList(TABpar()[InM::pathCompleter]);
        // Removing before prepending moves a known folder to the front instead of listing it
        // twice: choosing A from B, A, C gives A, B, C. The list is then cut to ten entries.
        recent.removeAll(path);
        recent.prepend(path);
        TABpar().set(InM::pathCompleter, Value(recent.mid(0, 10)));
    }
    edit->setText(path);
}

void Input_Tab_Mivra::button_path_action() {
    const QString chosen = askInputFolder ? askInputFolder(TABpar().get(InM::path)) : QString();
    if (chosen.isEmpty()) return;
    const QString folder = myStandardPath(chosen);
    ui().line_edit_path->setText(folder);
    TABpar().set(InM::path, folder);
    line_edit_path_preaction();
}

void Input_Tab_Mivra::line_edit_cameras_action() {
    ::TABpar& r = TABpar();
    // An unreadable text gives no value, and the record is left untouched, so the field can be
    // restored from it.
    const std::optional<Value> ids = mivra::parseCameraIds(ui().line_edit_cameras->text());
    if (!ids) {
        // Refused as the plane cells refuse: the field shows what it keeps.
        line_edit_cameras_set();
        showTip(ui().line_edit_cameras, mivra::cameraIdsRefusal());
        return;
    }
    r.set(InM::cams, *ids);
    // The warning and the trimming happen here, right after the edit. adjustINPpar then finds a
    // single id and does not warn again.
    if (r.get(InM::CalibProcType) == 0 && listSize(r[InM::cams]) > 1) {
        warningDialog(this, standardOneCameraWarning);
        check_cams();
    }
}

void Input_Tab_Mivra::line_edit_cameras_set() {
    ui().line_edit_cameras->setText(mivra::cameraIdsText(TABpar()[InM::cams]));
}

void Input_Tab_Mivra::button_import_action() {
    ::TABpar& r = TABpar();
    const QString path = r.get(InM::path);
    const QStringList files = askImageFiles ? askImageFiles(path) : QStringList();
    if (files.isEmpty()) return;
    // The first file stands for the whole choice. The comparison below uses absolute paths, so
    // that ./img/ and its full spelling count as the same folder.
    const QString folder = myStandardPath(QFileInfo(files.first()).path());
    QStringList names = textList(r[InM::filenames]);
    // The listed names are relative to one folder: files of another folder
    // would make every row point at a file it was not chosen for.
    if (!names.isEmpty() && myAbsolutePath(folder) != myAbsolutePath(path)) {
        warningDialog(this, QStringLiteral("The selected files are located in the path %1, while the images already "
                                           "listed are located in the path %2.\nImages of one folder only can be "
                                           "listed: clean the list or choose images of the same folder.")
                                .arg(folder, path));
        return;
    }
    const bool cam = r.get(InM::FlagCam);
    QStringList added, refused;
    for (const QString& file : files) {
        QString name = QFileInfo(file).fileName();
        if (cam) {
            const auto pattern = mivra::camPatternName(name);
            if (!pattern) {
                refused << name;
                continue;
            }
            // From here on the pattern replaces the file name. Files of several cameras that give
            // the same pattern thus end up as one row, because the duplicate test below sees equal
            // names.
            name = *pattern;
        }
        // Both lists are searched: names holds what was listed before this import, added what this
        // loop has accepted so far.
        if (names.contains(name) || added.contains(name)) continue;
        added << name;
    }
    if (!added.isEmpty()) {
        // Names and planes grow together, one plane per name, so that equal indexes keep meaning
        // the same image. A new plane starts with six zeros or a single one, matching what the
        // current procedure expects.
        const bool six = r.get(InM::FlagOptPlane);
        Value& list = r[InM::filenames];
        Value& planes = r[InM::plapar];
        for (const QString& name : added) {
            list.append(name);
            planes.append(six ? Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 0.0}) : Value::listOf({0.0}));
        }
        // The path follows the files only when at least one was added; an import in which all were
        // refused or already listed leaves it alone.
        r.set(InM::path, folder);
    }
    if (!refused.isEmpty())
        warningDialog(this, QStringLiteral("The following files located in the path %1 do not contain the pattern "
                                           "_cam* in their name and will not be included in the list of image files "
                                           "for the calibration process:\n%2.")
                                .arg(path, refused.join(QStringLiteral(";\n"))));
}

void Input_Tab_Mivra::button_import_plane_action() {
    ::TABpar& r = TABpar();
    const int row = r.get(InM::row);
    if (row < 0 || row >= listSize(r[InM::plapar])) return;
    // One file holds the parameters of one image, so a multiple selection is first reduced to the
    // plane cell of the current row. This stays so even if the file dialog is then cancelled.
    if (listSize(r[InM::rows]) > 1) {
        r.set(InM::rows, Value::listOf({row}));
        r.set(InM::cols, Value::listOf({1}));
        r.set(InM::col, 1);
    }
    const QString file = askPlaneFile ? askPlaneFile(r.get(InM::path)) : QString();
    if (file.isEmpty()) return;
    std::optional<std::vector<mivra::PlaneEntry>> entries;
    try {
        // A read that throws leaves entries empty, exactly like a text that cannot be parsed, so
        // both end in the warning below.
        entries = mivra::parsePlaneFile(QString::fromUtf8(readPlainFile(file, kMaxPlaneFileBytes)));
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("Error with loading the file %1: %2").arg(file, QString::fromUtf8(e.what())));
    }
    if (!entries) {
        warningDialog(this, QStringLiteral("Error with loading the file: ") + file + QLatin1Char('\n'));
        return;
    }
    Value& plane = r[InM::plapar][std::size_t(row)];
    std::optional<Value> values;
    // The row's present number of parameters decides what is taken. A row with one takes the entry
    // named z (mm) and ignores the others.
    if (listSize(plane) == 1) {
        for (const mivra::PlaneEntry& e : *entries)
            if (e.key == QStringLiteral("z (mm)")) values = Value::listOf({round3(e.value)});
    } else if (listSize(plane) == 6 && entries->size() == 6) {
        // A row with six needs exactly six entries and takes them in file order. A file with four
        // entries gives no values and is refused.
        Value::List six;
        for (const mivra::PlaneEntry& e : *entries) six.emplace_back(round3(e.value));
        values = Value(std::move(six));
    }
    // A value beyond the bound is refused as the table refuses it.
    if (values && !std::all_of(values->list().begin(), values->list().end(),
                               [](const Value& v) { return mivra::planeParameterHeld(v.toDouble()); }))
        values.reset();
    if (!values) {
        warningDialog(this, QStringLiteral("Error with setting the plane parameters read from file: ") + file +
                                QLatin1Char('\n'));
        return;
    }
    // Written only after all checks have passed, so a refused file leaves the row's parameters as
    // they were.
    plane = *values;
}

void Input_Tab_Mivra::updatePlanePar(int row, int col) {
    ::TABpar& r = TABpar();
    // cellChanged comes for any column, but only column 1 holds something the user can edit.
    if (col != 1 || row < 0 || row >= listSize(r[InM::plapar])) return;
    const QTableWidgetItem* cell = table()->item(row, col);
    if (!cell) return;
    const QString held = mivra::planeText(r[InM::plapar][std::size_t(row)]);
    // An unchanged text is left alone, so the stored numbers are not replaced by ones parsed back
    // from their own display.
    if (cell->text() == held) return;
    const bool six = r.get(InM::FlagOptPlane);
    if (const auto values = mivra::parsePlaneText(cell->text(), six)) {
        r[InM::plapar][std::size_t(row)] = *values;
        return;
    }
    // Refused: the cell shows the parameters the row keeps.
    {
        // Writing the old text back would emit cellChanged and enter this method again.
        const QSignalBlocker block(table());
        table()->item(row, col)->setText(held);
    }
    showTip(table(), mivra::planeRefusal(six));
}

// The stored rows have one entry per selected cell, so a fully selected row appears several times:
// 2, 2, 2, 4 gives 2, 4. Entries outside the list are dropped, and if none is left the current row
// is used. The order is that of the selection, so callers sort as they need.
QList<int> Input_Tab_Mivra::selectedRows() const {
    const ::TABpar& r = TABpar();
    const int n = listSize(r[InM::filenames]);
    QList<int> rows;
    if (r[InM::rows].isList())
        for (const Value& v : r[InM::rows].list())
            if (v.isNumber() && v.toInt() >= 0 && v.toInt() < n && !rows.contains(v.toInt())) rows << v.toInt();
    if (rows.isEmpty() && r.get(InM::row) >= 0 && r.get(InM::row) < n) rows << r.get(InM::row);
    return rows;
}

void Input_Tab_Mivra::button_updown_action(int d) {
    ::TABpar& r = TABpar();
    const int n = listSize(r[InM::filenames]);
    QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    // The move is all or nothing: if one row would leave the list, no row moves and the selected
    // block keeps its shape.
    for (const int row : rows)
        if (row + d < 0 || row + d >= n) return;
    std::sort(rows.begin(), rows.end());
    // Rows moving down are taken from the bottom up. With A, B, C, D and rows 1 and 2 moving by 1,
    // swapping 2 with 3 and then 1 with 2 gives A, D, B, C. The other order would carry B down
    // twice and give A, C, D, B.
    if (d > 0) std::reverse(rows.begin(), rows.end());
    // Only names and planes are swapped here; the changed names make adjustINPpar rebuild the
    // lists that depend on them.
    Value::List& names = r[InM::filenames].list();
    Value::List& planes = r[InM::plapar].list();
    Value::List newRows, newCols;
    for (const int row : rows) {
        std::swap(names[std::size_t(row)], names[std::size_t(row + d)]);
        if (std::size_t(row + d) < planes.size()) std::swap(planes[std::size_t(row)], planes[std::size_t(row + d)]);
    }
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        for (int c = 0; c < table()->columnCount(); ++c) {
            // The new selection covers each column of the moved rows. setINPlayout selects these
            // cells, so pressing the button again moves the same images.
            newRows.emplace_back(row + d);
            newCols.emplace_back(c);
        }
    r.set(InM::rows, Value(std::move(newRows)));
    r.set(InM::cols, Value(std::move(newCols)));
    r.set(InM::row, r.get(InM::row) + d);
    table()->setFocus();
}

void Input_Tab_Mivra::button_delete_action() {
    ::TABpar& r = TABpar();
    QList<int> rows = selectedRows();
    // Deleting from the highest row down keeps the remaining indexes valid: for rows 1 and 3,
    // erasing 1 first would shift the old row 3 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    Value::List& names = r[InM::filenames].list();
    Value::List& planes = r[InM::plapar].list();
    for (const int row : rows) {
        names.erase(names.begin() + row);
        if (std::size_t(row) < planes.size()) planes.erase(planes.begin() + row);
    }
    // The stored positions refer to the list before the deletion, so they are dropped. If images
    // remain, adjustINPpar turns the row -1 into 0.
    r.set(InM::rows, Value(Value::List{}));
    r.set(InM::cols, Value(Value::List{}));
    r.set(InM::row, -1);
    r.set(InM::col, -1);
}

void Input_Tab_Mivra::button_clean_action() {
    ::TABpar& r = TABpar();
    r.set(InM::filenames, Value(Value::List{}));
    r.set(InM::plapar, Value(Value::List{}));
    // The image area shrinks to 1 by 1 at the origin. When images are listed again after an empty
    // state of this step, adjustINPpar calls button_resize_action.
    r.set(InM::x, 0);
    r.set(InM::y, 0);
    for (const auto& f : {InM::w, InM::h, InM::W, InM::H}) r.set(f, 1);
    r.set(InM::row, -1);
    r.set(InM::col, -1);
}

void Input_Tab_Mivra::list_selection() {
    ::TABpar& r = TABpar();
    Value::List rows, cols;
    for (const QModelIndex& index : table()->selectionModel()->selectedIndexes()) {
        rows.emplace_back(index.row());
        cols.emplace_back(index.column());
    }
    // The pair of -1 marks an empty selection and also guarantees a last entry, which the lines
    // below read.
    if (rows.empty()) {
        rows.emplace_back(-1);
        cols.emplace_back(-1);
    }
    // The last selected cell counts as the current one. It has to be read before the lists are
    // moved into the record.
    r.set(InM::row, rows.back());
    r.set(InM::col, cols.back());
    r.set(InM::rows, Value(std::move(rows)));
    r.set(InM::cols, Value(std::move(cols)));
}

void Input_Tab_Mivra::copyListsFromTable() {
    ::TABpar& r = TABpar();
    const Value& lists = table()->itemList;
    // The positions are those set in setINPlayout: 0 for the names, 3 for the planes, 4 for the
    // flags. A table that has not yet received its five lists has nothing to give back.
    if (listSize(lists) < 5) return;
    // The per-camera lists are rebuilt from the reordered names.
    r.set(InM::filenames, lists[0].duplicated());
    r.set(InM::plapar, lists[3].duplicated());
    r.set(InM::FlagImages, lists[4].duplicated());
    // Read after the lists, so that the stored rows describe the selection as it stands after the
    // drop.
    list_selection();
}

void Input_Tab_Mivra::radio_Same_as_input_action() { TABpar()[InM::path_out] = TABpar()[InM::path]; }

void Input_Tab_Mivra::line_edit_path_out_preaction() {
    MyQLineEdit* edit = ui().line_edit_path_out;
    edit->setText(relativeFolder(edit->text()));
}

void Input_Tab_Mivra::button_path_out_action() {
    const QString chosen = askOutputFolder ? askOutputFolder(TABpar().get(InM::path_out)) : QString();
    if (chosen.isEmpty()) return;
    ui().line_edit_path_out->setText(chosen);
    line_edit_path_out_preaction();
    // The record takes the text of the field and not the chosen folder, because the preaction has
    // just shortened a path below the working folder.
    TABpar().set(InM::path_out, ui().line_edit_path_out->text());
}

void Input_Tab_Mivra::line_edit_root_out_preaction() {
    MyQLineEdit* edit = ui().line_edit_root_out;
    // The same normalization as in adjustINPpar, applied to the field so that it shows the root
    // that will be kept.
    edit->setText(myStandardRoot(edit->text()));
}

// ================================================================ context menu

QMenu* Input_Tab_Mivra::buildContextMenu() { return tabButtonMenu(*this, listButtons); }

void Input_Tab_Mivra::listContextMenuEvent(FluxaTable*, QContextMenuEvent* event) {
    // The menu opens at a screen position, so the global coordinates are passed. Its entries act
    // on this tab, which is why the table argument is not needed.
    execTabButtonMenu(*this, listButtons, event->globalPos());
}
