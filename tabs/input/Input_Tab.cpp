/*
 * Turns a folder of images into the lists of image pairs that a step works on, and keeps the form,
 * the record and the pair panel in agreement. A new folder goes through prepareScan on the GUI
 * thread and scanInto on a copy of the record; adjustINPpar or scanEnded then finishes the job,
 * depending on which step is on show by then. adjustINPpar settles the record, setINPlayout draws
 * it, and image_list_set hands its lists to the panel, whose edits come back through
 * image_list_action. The example, automatic-list and automatic-frame flags are static members of
 * INPpar, so they hold for all steps and not for one record.
 */
#include "tabs/input/Input_Tab.h"

#include "core/ItemAddress.h"
#include "ui_Input_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "core/exampleDataDialog.h"
#include "core/Fluxa_pypacks.h"
#include "core/ImageSet.h"
#include "core/PrintQZ.h"
#include "core/procTools.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/input/Input_Tab_tools.h"

#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <limits>

namespace {

using Base = ::TABpar::F;

using In = INPpar::F;
using Imp = ImportPar::F;
using Set = ImageSet::F;

// The keys are the spins' object names without their prefix: inp_cam is the tip of spin_inp_cam.
const QHash<QString, QString>& inpSpinTips() {
    static const QHash<QString, QString> t{
        {"inp_cam", "Current camera number (import tool)"},
        {"inp_ncam", "Number of cameras (import tool)"},
        {"ind_in", "First image number"},
        {"npairs", "Number of image pairs"},
        {"step", "Step of image pairs"},
    };
    return t;
}

const QHash<QString, QString>& inpButtonTips() {
    static const QHash<QString, QString> t{
        {"path", "Input folder path"},
        {"scan_path", "Re-scan path"},
        {"automatic_list", "Automatic list setting"},
        {"automatic_frame", "Automatic frame setting"},
        {"example_list", "Example list setting"},
        {"import", "Image set import"},
    };
    return t;
}

// A value that is not a list gives an empty vector, so callers must check the size before they
// index it by camera.
std::vector<int> intList(const Value& v) {
    std::vector<int> out;
    if (v.isList())
        for (const Value& e : v.list()) out.push_back(e.toInt());
    return out;
}

Value intValue(const std::vector<int>& v) {
    Value::List out;
    for (int e : v) out.emplace_back(e);
    return Value(std::move(out));
}

// Puts an empty set into the record when the field holds a record of another type. The reference
// points into the record, so it must not be used after the field has been set again.
ImageSet& imageSetOf(TABpar& r) {
    if (auto* s = dynamic_cast<ImageSet*>(&r.rec(In::imSet))) return *s;
    r.set(In::imSet, Value(std::make_unique<ImageSet>()));
    return static_cast<ImageSet&>(r.rec(In::imSet));
}

// The read-only counterpart of imageSetOf: it leaves the record as it is and returns null when
// there is no set, for which callers put in an empty one.
const ImageSet* findImageSet(const TABpar& r) {
    const Value* v = r.find(In::imSet);
    return v && v->isRecord() ? dynamic_cast<const ImageSet*>(&v->record()) : nullptr;
}

int patternCount(const TABpar& r) {
    const ImageSet* s = findImageSet(r);
    return s ? std::max(0, s->count()) : 0;
}

inputImport::Frames framesOf(const TABpar& r) { return {intList(r[In::frame_1]), intList(r[In::frame_2])}; }

void setFrames(TABpar& r, const inputImport::Frames& f) {
    r.set(In::frame_1, intValue(f.frame_1));
    r.set(In::frame_2, intValue(f.frame_2));
}

// The result depends on the image set, both frame lists, the time-resolved flag, the first number
// and the step. After a change to one of these the range has to be asked for again;
// setImageNumberSpinLimits does so several times.
inputImport::PairRange rangeOf(const TABpar& r) {
    static const ImageSet none;
    const ImageSet* s = findImageSet(r);
    return inputImport::pairRange(s ? *s : none, framesOf(r), r.get(In::FlagTR_Import), r[In::ind_in].toInt64(),
                                  r[In::step].toInt64());
}

// The fields whose values are compared with the snapshot of the last import to tell whether the
// list is up to date. The current camera is left out, because it only selects what the tool shows
// and does not alter the pairs.
const QStringList kImportFields{In::frame_1, In::frame_2, In::inp_ncam,     In::ind_in,
                                In::npairs,  In::step,    In::FlagTR_Import};

} // namespace

// ================================================================ construction

Input_Tab::Input_Tab(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_InputTab>(), std::make_unique<::INPpar>()) {
    // Has to come before tabSignals() is connected further down, so that the connection is made to
    // the object that stays in use.
    replaceSignals<Import_Tab_Signals>();
    setTABname(QStringLiteral("Input"));
    Ui_InputTab& ui = inpUi();
    // Undo and redo live in the tab area's bar, as for every tab.
    ui.button_back->hide();
    ui.button_forward->hide();

    // The example list: rows made at once, between the number row and the
    // spacer of the import tool.
    exImTree_ = new GlobalImageTree(ui.g_ImSet, 4, 3, true);
    exImTree_->setObjectName(QStringLiteral("exImTree"));
    exImTree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    exImTree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    exImTree_->setHeaderHidden(true);
    ui.g_ImSet_layout->insertWidget(2, exImTree_);

    // Above the image-list panel: why its list stops short of the folder's numbers.
    pairsLimit_ = new QLabel(ui.scrollAreaWidgetContents);
    pairsLimit_->setObjectName(QStringLiteral("label_pairs_limit"));
    pairsLimit_->setWordWrap(true);
    pairsLimit_->hide();
    ui.verticalLayout_8->insertWidget(ui.verticalLayout_8->indexOf(ui.imTreeWidget), pairsLimit_);

    setTipTable(QStringLiteral("spin_tips"), inpSpinTips());
    setTipTable(QStringLiteral("check_tips"), {{"TR_Import", "Time-resolved sequence"}});
    setTipTable(QStringLiteral("radio_tips"), {});
    setTipTable(QStringLiteral("line_edit_tips"), {{"path", "Input folder path"}});
    setTipTable(QStringLiteral("button_tips"), inpButtonTips());
    setTipTable(QStringLiteral("combo_tips"),
                {{"frame_a", "Pattern of pattern 1"}, {"frame_b", "Pattern of pattern 2"}});

    pixmap_v = QPixmap(icons_path() + QStringLiteral("greenv.png"));
    pixmap_x = QPixmap(icons_path() + QStringLiteral("redx.png"));
    pixmap_wait = QPixmap(icons_path() + QStringLiteral("sandglass.png"));

    // Kept as a callable so that the choice of a folder can be replaced. The dialog returns an
    // empty string when it is cancelled, and button_path_action then leaves the path alone.
    chooseInputFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Choose an input folder"), start,
                                                 optionNativeDialog() | QFileDialog::ShowDirsOnly);
    };
    downloadExampleData = [this] {
        const QString url = readmeAddressOrSayWhere(this, QStringLiteral("exampleDataUrl"));
        if (!url.isEmpty()) ::downloadExampleData(this, url);
    };

    ImageTreeWidget* panel = ui.imTreeWidget;
    {
        // The panel's own spins and buttons carry names of the binding
        // convention (spin_ncam would show the record's ncam): they are out
        // of sight of the binding while it runs.
        QList<std::pair<QWidget*, QString>> renamed;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            for (const char* prefix : {"spin_", "check_", "radio_", "line_edit_", "button_", "combo_"})
                if (name.startsWith(QLatin1String(prefix))) {
                    renamed.append({w, name});
                    w->setObjectName(QStringLiteral("panel.") + name);
                    break;
                }
        }
        bindForm([&] { addSpin_valueChanged(ui.spin_inp_cam); });
        for (const auto& [w, name] : renamed) w->setObjectName(name);
    }

    panel->FlagInGui = true;
    GlobalImageTree* pairs = panel->pairList();
    image_list_callback_ = wrappedCallback(QStringLiteral("Image list change"),
                                           [this]() -> std::optional<bool> { return image_list_action(); }, {});
    connect(pairs->treeSignals, &ImageTree_signals::updateLists, this, [this] { image_list_callback_(); });
    connect(pairs->treeSignals, &ImageTree_signals::stopWorker, this, [this] { emptyImTreeInd(); });
    for (MyQSpin* spin : {panel->spin_img, panel->spin_cam, panel->spin_frame})
        connect(spin, &QSpinBox::valueChanged, this,
                [this] { tabDetail::guardedHandler(this, "selection", [this] { selection_action(); }); });
    connect(panel->panelSignals, &ImageTreeWidget_signals::selection, this,
            [this] { tabDetail::guardedHandler(this, "selection", [this] { selection_action(); }); });

    expanded_callback_ = wrappedCallback(QStringLiteral("Item expanded/collapsed"),
                                         [this]() -> std::optional<bool> { return itemExpandedCollapsed(); }, {});
    connect(exImTree_, &QTreeWidget::itemExpanded, this, [this] { expanded_callback_(); });
    connect(exImTree_, &QTreeWidget::itemCollapsed, this, [this] { expanded_callback_(); });

    connect(ui.button_data, &QToolButton::clicked, this, [this] {
        try {
            if (downloadExampleData) downloadExampleData();
        } catch (const std::exception& e) {
            pri.Error.red(QStringLiteral("Example data: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    // After the framework has merged a background scan and shown the record.
    connect(tabSignals(), &Tab_Signals::callback2_end, this, [this] { scanEnded(); });

    addTABsetting([this] { image_list_set(); });
    // A check asked for through the hook looks for the files again, whereas adjustINPpar and
    // setINPlayout call checkINPpar themselves and decide whether that is needed.
    hooks().adjustTABpar = [this] { adjustINPpar(); };
    hooks().setTABlayout = [this] { setINPlayout(); };
    hooks().checkTABpar = [this](const Value& ind) { checkINPpar(ind, true); };
    hooks().setTABwarn = [this](const Value& ind) { setINPwarn(ind); };
    hooks().disableTab = [this](bool flag) { disableInputTab(flag); };

    // Comes last because showing the record needs the bindings, connections and hooks set above.
    if (flagInit) initialize();
}

Input_Tab::~Input_Tab() {
    // The trees end their work and signal it while they die: they go while
    // the tab that listens is still whole.
    waitForSlowPart();
    delete inpUi().imTreeWidget;
    delete exImTree_;
}

Ui_InputTab& Input_Tab::inpUi() { return form<Ui_InputTab>(); }

ImageTreeWidget* Input_Tab::imTreeWidget() { return inpUi().imTreeWidget; }

void Input_Tab::initialize() {
    const QString stars(20, QLatin1Char('*'));
    pri.Info.white(stars + QStringLiteral("   INPUT initialization   ") + stars);
    setTABpar(true, false);
    add_TABpar(QStringLiteral("initialization"));
}

void Input_Tab::disableInputTab(bool flag) { setEnabled(!flag); }

int Input_Tab::ncamMinimum() const { return ::INPpar::minimumCameras(TABpar()[In::Process].toCode()); }

::TABpar* Input_Tab::recordAt(const Value& ind) { return ind.isNull() ? &TABpar() : TABpar_at(ind); }

const ::TABpar& Input_Tab::sameStepReference() {
    // A step just shown equals its stored version, so showing a step never
    // counts as a change of its fields.
    const ::TABpar* previous = sameStepPrevious();
    // With no earlier version the record is its own reference, so none of the fields it holds
    // counts as changed.
    return previous ? *previous : TABpar();
}

bool Input_Tab::differsFromReference(const QStringList& fields) {
    const ::TABpar& ref = sameStepReference();
    const ::TABpar& INP = TABpar();
    for (const QString& f : fields) {
        const Value* a = INP.find(f);
        const Value* b = ref.find(f);
        // A field missing on either side counts as a difference, so its dependants are worked out
        // again rather than left stale.
        if (!a || !b || *a != *b) return true;
    }
    return false;
}

// ================================================================ folder and scan

void Input_Tab::prepareScan(const QString& path) {
    ::TABpar& INP = TABpar();
    // The step, folder and recent list are copied here because another step may be on show when
    // the scan ends; scanEnded then uses them to complete the right stored version.
    pendingScan_ = INP[Base::ind];
    pendingPath_ = path;
    pendingCompleter_ = INP[In::pathCompleter];
    // The flag is copied for the length of the scan: the user can toggle the button meanwhile, and
    // the slow part and its ending must both act on the same choice.
    scanAutoList_ = ::INPpar::FlagAutoList;
    if (scanAutoList_) ::INPpar::FlagExample = false;
    // Without a pool the slow part has already ended within the callback.
    if (!FlagAsyncCallbacks) QTimer::singleShot(0, this, [this] { scanEnded(); });
}

void Input_Tab::line_edit_path_preaction() {
    Ui_InputTab& ui = inpUi();
    ::TABpar& INP = TABpar();
    const QString present = INP.get(In::path);
    // Folders are kept absolute: a project opened from another working
    // folder still finds its images.
    const QString p = myAbsolutePath(ui.line_edit_path->text());
    // Both sides are made absolute before they are compared, so a relative spelling of the present
    // folder does not start a new scan.
    FlagScanPath = p != myAbsolutePath(present);
    if (!FlagScanPath) {
        // Puts the record's own spelling back into the edit. FlagScanPath is false by now, so the
        // slow part that follows does nothing.
        ui.line_edit_path->setText(present);
        return;
    }
    // Only a folder that exists enters the recent list. One that does not is still taken as the
    // new path, and its scan goes ahead.
    if (QFileInfo::exists(p)) inputImport::pushRecent(INP[In::pathCompleter], p);
    ui.line_edit_path->setText(p);
    prepareScan(p);
}

// The slow part works on the copy it is handed and touches no widget, as it may run away from the
// GUI thread. It reads scanAutoList_, the choice frozen by prepareScan, and not the static flag.
void Input_Tab::line_edit_path_action_future(::TABpar* copy) {
    if (FlagScanPath && copy) scanInto(*copy, scanAutoList_);
}

// Returns true when the dialog was cancelled and nothing changed, and false when a folder was
// stored and its scan is due. Unlike the line edit, choosing the present folder again does start a
// scan.
bool Input_Tab::button_path_action() {
    ::TABpar& INP = TABpar();
    const QString chosen = chooseInputFolder ? chooseInputFolder(INP.get(In::path)) : QString();
    if (chosen.isEmpty()) {
        FlagScanPath = false;
        return true;
    }
    const QString p = myAbsolutePath(chosen);
    INP.set(In::path, p);
    inpUi().line_edit_path->setText(p);
    if (QFileInfo::exists(p)) inputImport::pushRecent(INP[In::pathCompleter], p);
    FlagScanPath = true;
    // Called after the recent list has been extended, because prepareScan takes its copy of that
    // list now.
    prepareScan(p);
    return false;
}

void Input_Tab::button_path_action_future(::TABpar* copy) {
    if (FlagScanPath && copy) scanInto(*copy, scanAutoList_);
}

// Scans within this call, directly on the record on show. The pending scan is dropped first, so
// that neither adjustINPpar nor scanEnded takes up an earlier one and toggles the import box a
// second time.
void Input_Tab::button_scan_path_action() {
    FlagScanPath = false;
    pendingScan_.reset();
    // The folder scanned is kept absolute, the default "./" too.
    TABpar().set(In::path, myAbsolutePath(TABpar().get(In::path)));
    const bool autoList = ::INPpar::FlagAutoList;
    if (autoList) ::INPpar::FlagExample = false;
    scanInto(TABpar(), autoList);
    // scanInto has already made the lists in this case, so only the steps that follow an import in
    // button_import_action are left to do.
    if (autoList) {
        InputAdjustSelection();
        toggleImportBox();
        imTreeWidget()->setFocus();
    }
}

// Fills the record in order of dependence: image set, patterns per camera, first number, pair
// count and step, and last the lists. It uses only the record it is given, so it serves both the
// copy of the slow part and the record on show.
void Input_Tab::scanInto(::TABpar& r, bool autoList) {
    ImageSet& s = imageSetOf(r);
    s.scanPath(r.get(In::path));
    const int m = std::max(1, r.get(In::inp_ncam));
    inputImport::Frames frames;
    if (s.count() > 0) {
        // The scan seeds camera 1 with the most numerous pattern over the pairs.
        inputImport::Frames seed = framesOf(r);
        // Brings both lists to one entry per camera, with -1 for a camera that had none. As m is
        // at least 1, the entry of camera 1 written below exists.
        seed.frame_1.resize(std::size_t(m), -1);
        seed.frame_2.resize(std::size_t(m), -1);
        seed.frame_1[0] = inputImport::firstFramePattern(s);
        frames = inputImport::automaticFrames(s, seed, 1, m);
    } else {
        frames = {std::vector<int>(std::size_t(m), -1), std::vector<int>(std::size_t(m), -1)};
    }
    setFrames(r, frames);
    // The lowest possible first number and a step of 1 are passed to get the folder's full extent:
    // the first number and the largest pair count are then taken from the answer.
    const inputImport::PairRange range =
        inputImport::pairRange(s, frames, r.get(In::FlagTR_Import), std::numeric_limits<qint64>::min(), 1);
    r.set(In::ind_in, range.first);
    r.set(In::npairs, range.maximum);
    r.set(In::step, range.pairs != 0 ? 1 : 0);

    if (autoList) {
        // Source and target are the same record here; importInto allows this because it takes the
        // old lists out first.
        importInto(r, r);
    } else {
        // The list stays; its files are looked for in the new folder.
        const Value& imList = r[In::imList];
        r[In::imEx] = inputImport::existenceFlags(s.get(Set::path), imList, inputImport::firstListLength(imList));
    }
}

// Makes the pair lists from the patterns, first number, count and step in r, and records an import
// only when the lists differ from those in `before`. The settings used go into the snapshot
// importPar, which adjustINPpar later compares with the form.
void Input_Tab::importInto(::TABpar& r, const ::TABpar& before) {
    // `before` may be r itself, so its lists have to be taken before the new ones are set below;
    // otherwise the comparison would find no change.
    const Value previousList = before[In::imList];
    const Value previousEx = before[In::imEx];
    const ImageSet& s = imageSetOf(r);
    const inputImport::Frames frames = framesOf(r);
    // Never more pairs than the files allow from this first number and step.
    const int npairs = std::clamp(r.get(In::npairs), 0, rangeOf(r).maximum);
    r.set(In::npairs, npairs);
    ImageSet::PairLists lists = s.genListsFromFrame(frames.frame_1, frames.frame_2, r[In::ind_in].toInt64(), npairs,
                                                    r[In::step].toInt64(), r.get(In::FlagTR_Import));
    const bool changed = lists.imList != previousList || lists.imEx != previousEx;
    r.set(In::imList, std::move(lists.imList));
    r.set(In::imEx, std::move(lists.imEx));
    // The order is pair, camera, frame, counted from 1, as selection_action writes it. A pair
    // number of 0 stands for an empty list.
    r.set(In::selection, Value::listOf({npairs > 0 ? 1 : 0, 1, 1}));
    if (changed) {
        r.set(In::FlagImport, true);
        ::TABpar& snapshot = r.rec(In::importPar);
        snapshot.copyfromfields(&r, kImportFields + QStringList{In::inp_cam});
        // adjustINPpar starts its comparison from this flag, so without it the settings would
        // never count as imported.
        snapshot.set(Imp::FlagImport, true);
    }
}

void Input_Tab::scanEnded() {
    // An empty pendingScan_ means that adjustINPpar has already finished this scan. While the
    // evaluation still runs the entry stays, so that a later call can deal with it.
    if (!pendingScan_ || FlagAsyncCallEvaluation()) return;
    const Value ind = *pendingScan_;
    pendingScan_.reset();
    if (ItemAddress::sameStep(ind, TABpar()[Base::ind])) {
        // The record did not change (the same folder scanned again): the
        // import still closes or opens the tool as any import does.
        if (scanAutoList_) {
            toggleImportBox();
            imTreeWidget()->setFocus();
        }
        return;
    }
    // The user moved to another step meanwhile: the result went into the
    // stored version of the scanned step, with the folder it was made for,
    // and that step's readiness follows it.
    if (::TABpar* stored = TABpar_at(ind)) {
        stored->set(In::path, pendingPath_);
        stored->set(In::pathCompleter, pendingCompleter_);
        // The check comes before the warning, which is made from the readiness and path options
        // that the check sets.
        checkINPpar(ind, true);
        setINPwarn(ind);
    }
}

// A click reverses the state of the box rather than closing it, so each import must get here just
// once. pendingScan_ and toggleBoxAtLayout_ are therefore cleared as they are used.
void Input_Tab::toggleImportBox() {
    if (QToolButton* toggle = inpUi().CollapBox_ImSet->toggle_button) toggle->click();
}

// ================================================================ import tool

inputImport::Frames Input_Tab::automaticFrames() const {
    // Starts from the camera now selected in the tool, whereas a scan starts from camera 1.
    const ::TABpar& INP = TABpar();
    static const ImageSet none;
    const ImageSet* s = findImageSet(INP);
    return inputImport::automaticFrames(s ? *s : none, framesOf(INP), INP.get(In::inp_cam), INP.get(In::inp_ncam));
}

inputImport::PairRange Input_Tab::getIndNpairs() const { return rangeOf(TABpar()); }

bool Input_Tab::button_automatic_list_action() {
    ::INPpar::FlagAutoList = inpUi().button_automatic_list->isChecked();
    // The choice sits in a static flag and not in the record, so the action returns true, as
    // button_path_action does when nothing has changed.
    return true;
}

void Input_Tab::button_automatic_list_set() { inpUi().button_automatic_list->setChecked(::INPpar::FlagAutoList); }

bool Input_Tab::button_automatic_frame_action() {
    ::INPpar::FlagAutoFrame = inpUi().button_automatic_frame->isChecked();
    return true;
}

void Input_Tab::button_automatic_frame_set() { inpUi().button_automatic_frame->setChecked(::INPpar::FlagAutoFrame); }

void Input_Tab::combo_frame_a_action() {
    ::TABpar& INP = TABpar();
    // Cameras count from 1 and the lists from 0: camera 2 is entry 1. A camera beyond the list is
    // ignored by the size test below.
    const std::size_t c = std::size_t(std::max(0, INP.get(In::inp_cam) - 1));
    inputImport::Frames frames = framesOf(INP);
    if (c >= frames.frame_1.size()) return;
    frames.frame_1[c] = inpUi().combo_frame_a->currentIndex();
    setFrames(INP, frames);
    if (!::INPpar::FlagAutoFrame) return;
    // The pattern just chosen for this camera decides those of the others, so it has to be in the
    // record before automaticFrames reads it.
    setFrames(INP, automaticFrames());
    INP.set(In::ind_in, getIndNpairs().first);
    // The range is asked for a second time on purpose: the largest pair count depends on the first
    // number set in the line above.
    INP.set(In::npairs, getIndNpairs().maximum);
}

void Input_Tab::combo_frame_a_set() {
    const ::TABpar& INP = TABpar();
    const std::vector<int> f1 = intList(INP[In::frame_1]);
    const std::size_t c = std::size_t(std::max(0, INP.get(In::inp_cam) - 1));
    inpUi().combo_frame_a->setCurrentIndex(c < f1.size() ? f1[c] : -1);
}

void Input_Tab::combo_frame_b_action() {
    ::TABpar& INP = TABpar();
    const std::size_t c = std::size_t(std::max(0, INP.get(In::inp_cam) - 1));
    inputImport::Frames frames = framesOf(INP);
    if (c >= frames.frame_2.size()) return;
    // The box has "-" at index 0 ahead of the patterns, so frame_2 is one higher than the
    // pattern's place in the image set: its first pattern is stored as 1, while frame_1 stores the
    // same one as 0.
    frames.frame_2[c] = inpUi().combo_frame_b->currentIndex();
    setFrames(INP, frames);
}

void Input_Tab::combo_frame_b_set() {
    const ::TABpar& INP = TABpar();
    const std::vector<int> f2 = intList(INP[In::frame_2]);
    const std::size_t c = std::size_t(std::max(0, INP.get(In::inp_cam) - 1));
    inpUi().combo_frame_b->setCurrentIndex(c < f2.size() ? f2[c] : -1);
}

void Input_Tab::button_import_action() {
    ::INPpar::FlagExample = false;
    importInto(TABpar(), TABpar());
    InputAdjustSelection();
    toggleImportBox();
    imTreeWidget()->setFocus();
}

// Brings first number, pair count and step within what the files allow, then sets the spins'
// limits from the result. The record is corrected only when a field that affects the range differs
// from the reference; the limits are set at each call.
void Input_Tab::setImageNumberSpinLimits() {
    Ui_InputTab& ui = inpUi();
    ::TABpar& INP = TABpar();
    inputImport::PairRange range = getIndNpairs();
    if (differsFromReference(
            {In::imSet, In::frame_1, In::frame_2, In::inp_ncam, In::FlagTR_Import, In::ind_in, In::step})) {
        // The first number is corrected before the others because the range of the rest depends on
        // it. With numbers 1 to 100, a first number of 150 becomes 100, and the range is then
        // worked out again from there.
        INP[In::ind_in] = std::clamp<qint64>(INP[In::ind_in].toInt64(), range.first, range.last);
        range = getIndNpairs();
        const bool trChanged = differsFromReference({In::FlagTR_Import});
        const int npairs = INP.get(In::npairs);
        // A switch of the time-resolved flag changes how images form pairs, so the count goes to
        // the new maximum. Otherwise it is only lowered: 80 pairs with a maximum of 50 become 50,
        // while 30 stay 30.
        INP.set(In::npairs, trChanged ? range.maximum : std::min(npairs, range.maximum));
        qint64 step = std::min<qint64>(INP[In::step].toInt64(), range.pairs);
        // The step may be 0 after a scan that found no pairs, and it returns to 1 once there are
        // some. Without pairs it stays at 0 or below.
        if (range.pairs > 0 && step < 1) step = 1;
        INP.set(In::step, step);
        range = getIndNpairs();
    }
    // The ranges always follow the record shown (another step may have
    // shown other ones).
    const QSignalBlocker b1(ui.spin_ind_in), b2(ui.spin_npairs), b3(ui.spin_step);
    // Image numbers are 64-bit but a spin box holds an int, so the limits are cut to its range. A
    // new range can move the spin's value, and the blockers above keep that from being taken as an
    // edit.
    ui.spin_ind_in->setRange(int(std::clamp<qint64>(range.first, INT_MIN, INT_MAX)),
                             int(std::clamp<qint64>(range.last, INT_MIN, INT_MAX)));
    const QString inTip = QStringLiteral("Number of the first image in the sequence to process. Min.: %1, max: %2")
                              .arg(formatNumber(ui.spin_ind_in, range.first), formatNumber(ui.spin_ind_in, range.last));
    ui.spin_ind_in->setToolTip(inTip);
    ui.spin_ind_in->setStatusTip(inTip);
    ui.spin_npairs->setRange(0, range.maximum);
    const QString nTip = QStringLiteral("Number of image pairs to process. Max: %1").arg(range.maximum);
    ui.spin_npairs->setToolTip(nTip);
    ui.spin_npairs->setStatusTip(nTip);
    // The upper limit is held at 1 or more so that the range stays valid when there are no pairs.
    ui.spin_step->setRange(1, std::max(1, range.pairs));
    showPairsLimit(range);
}

void Input_Tab::colourPairsLimit() {
    // A red that reads on the dark look as on the light one.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    pairsLimit_->setStyleSheet(dark ? QStringLiteral("QLabel{color: rgb(255, 125, 125)}")
                                    : QStringLiteral("QLabel{color: rgb(200, 0, 0)}"));
}

void Input_Tab::changeEvent(QEvent* event) {
    gFluxa_Tab::changeEvent(event);
    // The label's colour is fixed in a style sheet and would not follow a new palette by itself.
    // The pointer is tested because an event may arrive before the constructor has made the label.
    if (event->type() == QEvent::PaletteChange && pairsLimit_) colourPairsLimit();
}

void Input_Tab::showPairsLimit(const inputImport::PairRange& range) {
    // Outside the import tool, which closes after an import: the pair
    // list below is what stops short.
    pairsLimit_->setVisible(range.limited());
    if (!range.limited()) return;
    colourPairsLimit();
    pairsLimit_->setText(inputImport::pairLimitText(QStringLiteral("The image numbers give"), range.given) +
                         QStringLiteral(" The pair list stops there."));
}

// ================================================================ adjust and layout

void Input_Tab::adjustINPpar() {
    ::TABpar& INP = TABpar();
    bool freshScan = false;
    if (pendingScan_ && !FlagAsyncCallEvaluation() && ItemAddress::sameStep(*pendingScan_, INP[Base::ind])) {
        // The background scan of this step has been merged: the rest of its
        // import happens here, on the GUI thread. Its existence flags were
        // found a moment ago from the folder's listing.
        pendingScan_.reset();
        // Remembered so that checkINPpar below does not look for all the files a second time.
        freshScan = true;
        if (scanAutoList_) {
            InputAdjustSelection();
            // The click is left to setINPlayout, which performs it after layoutExampleImageList
            // has set the box's height.
            toggleBoxAtLayout_ = true;
        }
    }
    const ::TABpar& ref = sameStepReference();
    const TypeCode process = INP[In::Process].toCode();
    const bool FlagCam = isIn(process, ProcessTypes::threeCameras);
    INP.set(In::FlagCam, FlagCam);
    // The reader takes only records whose cameras are these already.
    const int ncam = ::INPpar::cameras(process, INP.get(In::inp_ncam));
    INP.set(In::inp_ncam, ncam);
    INP.set(In::ncam, ncam);
    INP.set(In::inp_cam, std::clamp(INP.get(In::inp_cam), 1, ncam));

    inputImport::Frames frames = framesOf(INP);
    // The reference tells whether cameras were removed or added. Going from 4 to 2 cuts both lists
    // to two entries; going from 2 to 4 adds automatic patterns for the third and fourth camera
    // only and leaves the first two as chosen.
    const int oldCount = ref.get(In::inp_ncam);
    if (ncam < oldCount) {
        frames.frame_1.resize(std::min(frames.frame_1.size(), std::size_t(ncam)));
        frames.frame_2.resize(std::min(frames.frame_2.size(), std::size_t(ncam)));
    } else if (ncam > oldCount) {
        const inputImport::Frames automatic = automaticFrames();
        for (int c = std::max(0, oldCount); c < ncam; ++c) {
            if (std::size_t(c) < frames.frame_1.size()) continue;
            frames.frame_1.push_back(std::size_t(c) < automatic.frame_1.size() ? automatic.frame_1[std::size_t(c)]
                                                                               : -1);
            frames.frame_2.push_back(std::size_t(c) < automatic.frame_2.size() ? automatic.frame_2[std::size_t(c)]
                                                                               : -1);
        }
    }
    // Whatever the record held, each camera has an entry in both lists from here on. The two loops
    // repeat the first entry, so there must be at least one.
    if (frames.frame_1.empty()) frames.frame_1.push_back(-1);
    if (frames.frame_2.empty()) frames.frame_2.push_back(-1);
    while (frames.frame_1.size() < std::size_t(ncam)) frames.frame_1.push_back(frames.frame_1.front());
    while (frames.frame_2.size() < frames.frame_1.size()) frames.frame_2.push_back(frames.frame_2.front());
    setFrames(INP, frames);

    // The path is brought to its standard form before checkINPpar tests it and before it is
    // compared with the reference.
    INP.set(In::path, myStandardPath(INP.get(In::path)));
    INP.set(In::nimg, inputImport::firstListLength(INP[In::imList]));
    checkINPpar({}, !freshScan);
    // Without a folder or a pattern there is nothing to show as an example, so the example list is
    // switched off before it is worked out.
    if (INP.get(In::OptionValidPath) == 0 || patternCount(INP) == 0) ::INPpar::FlagExample = false;
    adjustExampleImageList();

    const ::TABpar& snapshot = INP.rec(In::importPar);
    // True only if an import took place and its settings still equal those of the form, which
    // disables the import button. An edit that is taken back by hand makes it true again.
    bool same = snapshot.get(Imp::FlagImport);
    for (const QString& f : kImportFields)
        if (same && snapshot[f] != INP[f]) same = false;
    INP.set(In::FlagImport, same);
}

void Input_Tab::setINPlayout() {
    Ui_InputTab& ui = inpUi();
    ::TABpar& INP = TABpar();
    ui.label_process->hide();
    ui.combo_process->hide();

    setPathLabel();
    QStringList recent;
    if (INP[In::pathCompleter].isList())
        for (const Value& v : INP[In::pathCompleter].list()) recent << v.toText();
    ui.line_edit_path->setCompleterList(recent);
    if (QCompleter* c = ui.line_edit_path->completer()) {
        // The popup shows the whole recent list and not just the entries that match the text, so
        // the present folder is marked as its current row below.
        c->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        c->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
        const int row = int(recent.indexOf(INP.get(In::path)));
        if (row >= 0) c->setCurrentRow(row);
    }

    const int count = patternCount(INP);
    ui.g_ImSet->setEnabled(INP.get(In::OptionValidPath) != 0 && count > 0);
    {
        // Clearing and filling a box moves its current index, which would otherwise reach the
        // actions as a choice of the user and overwrite the record's patterns.
        const QSignalBlocker ba(ui.combo_frame_a), bb(ui.combo_frame_b);
        QStringList patterns;
        if (const ImageSet* s = findImageSet(INP))
            for (int k = 0; k < count; ++k) patterns << (*s)[Set::pattern][std::size_t(k)].toText();
        ui.combo_frame_a->clear();
        ui.combo_frame_a->addItems(patterns);
        ui.combo_frame_b->clear();
        ui.combo_frame_b->addItems(QStringList{QStringLiteral("-")} + patterns);
    }

    const bool FlagCam = INP.get(In::FlagCam);
    const int ncam = INP.get(In::inp_ncam);
    ui.spin_inp_ncam->setEnabled(FlagCam);
    ui.spin_inp_ncam->setMinimum(ncamMinimum());
    ImageTreeWidget* panel = ui.imTreeWidget;
    panel->spin_ncam->setEnabled(false);
    panel->spin_ncam->setMinimum(ncamMinimum());
    {
        const QSignalBlocker block(panel->spin_ncam);
        // The panel shows the lists of the last import, so its camera count comes from the
        // snapshot and not from the tool, where the count may have been edited since.
        panel->spin_ncam->setValue(INP.rec(In::importPar).get(Imp::inp_ncam));
    }
    panel->FlagCam = FlagCam;
    ui.spin_inp_cam->setEnabled(ncam > 1);
    ui.spin_inp_cam->setMaximum(ncam);

    setImageNumberSpinLimits();
    exImTree_->setVisible(::INPpar::FlagExample);
    layoutExampleImageList();
    ui.button_import->setEnabled(!INP.get(In::FlagImport));

    // The flag is cleared as it is read, so showing the record again does not click the box back.
    if (std::exchange(toggleBoxAtLayout_, false)) {
        toggleImportBox();
        panel->setFocus();
    }
    // The spin limits above may have changed the record, so the readiness is worked out once more,
    // without a search for the files. The warning and its label follow because they depend on it.
    checkINPpar({}, false);
    setINPwarn();
    setTABWarnLabel();
}

// ================================================================ lists and panel

void Input_Tab::image_list_set() {
    // When the panel already holds these lists, only the selection is moved; the costly load is
    // kept for lists, flags or a path that differ.
    if (panelShowsRecord()) {
        imTreeWidget()->imTree->spinSelection(recordSelection());
        return;
    }
    // Handing tens of thousands of pairs to the panel takes a while: it
    // happens in the next turn of the event loop, not in the one that has
    // just shown the record. The lists are read then, from the record shown.
    if (std::exchange(panelLoadQueued_, true)) return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the load, so that a request arriving during the load can queue another
        // one, and so that image_list_action takes the panel's edits again.
        panelLoadQueued_ = false;
        tabDetail::guardedHandler(this, "image list", [this] { loadPanel(); });
    });
}

// The path is compared too: two folders can give equal lists and flags, yet the panel has to read
// its images from the right one.
bool Input_Tab::panelShowsRecord() {
    const ::TABpar& INP = TABpar();
    GlobalImageTree* pairs = imTreeWidget()->pairList();
    return INP[In::imList] == pairs->imList() && INP[In::imEx] == pairs->imEx() && pairs->path == INP.get(In::path);
}

QVariantList Input_Tab::recordSelection() const {
    QVariantList selection;
    const Value& s = TABpar()[In::selection];
    if (s.isList())
        for (const Value& v : s.list()) selection << v.toInt();
    return selection;
}

void Input_Tab::loadPanel() {
    ImageTreeWidget* panel = imTreeWidget();
    const QVariantList selection = recordSelection();
    // A load of other lists is replaced at once, also while it runs: the
    // panel always ends with the shown record's lists.
    if (!panelShowsRecord()) {
        const ::TABpar& INP = TABpar();
        ImTreeInd_ = INP[Base::ind];
        // Changes to the panel made by the load must not be taken for edits, so both the tab's
        // flag and the records' shared flag are raised. The tab's flag goes back to its former
        // value and not simply to false, as a caller may have raised it already.
        const bool tabGuard = FlagSettingPar();
        setFlagSettingPar(true);
        const FlagSettingParGuard guard;
        panel->setLists(INP.get(In::path), INP[In::imList], INP[In::imEx], selection, false);
        setFlagSettingPar(tabGuard);
    }
    panel->imTree->spinSelection(selection);
}

void Input_Tab::emptyImTreeInd() { ImTreeInd_ = Value(); }

// Takes the lists edited in the panel into the record. It returns true when there is nothing to
// take or when the image list equals the reference, so a change in the existence flags alone does
// not count as an edit.
bool Input_Tab::image_list_action() {
    ::TABpar& INP = TABpar();
    GlobalImageTree* pairs = imTreeWidget()->pairList();
    // The end of a load shows the record's own lists, and a load still to
    // come replaces what the panel shows: nothing to take.
    if (panelLoadQueued_) return true;
    if (INP[In::imList] == pairs->imList() && INP[In::imEx] == pairs->imEx()) return true;
    INP.set(In::imList, pairs->imList());
    INP.set(In::imEx, pairs->imEx());
    return INP[In::imList] == sameStepReference()[In::imList];
}

// ================================================================ readiness

void Input_Tab::setOptionValidPath(const Value& ind) {
    ::TABpar* INP = recordAt(ind);
    if (!INP) return;
    const QString path = INP->get(In::path);
    // An empty path is ruled out explicitly, so a record without a folder is never taken as valid.
    INP->set(In::OptionValidPath, !path.isEmpty() && QFileInfo::exists(path) ? 1 : 0);
}

// Looks up the files of the whole list again, which can take a while for a long one; checkINPpar
// therefore does it only on request or for a record that is not initialised.
void Input_Tab::scanImList(const Value& ind) {
    ::TABpar* INP = recordAt(ind);
    if (!INP) return;
    const Value& imList = (*INP)[In::imList];
    (*INP)[In::imEx] =
        inputImport::existenceFlags(myStandardPath(INP->get(In::path)), imList, inputImport::firstListLength(imList));
}

// Sets the readiness of the step at `ind`, or of the record on show when `ind` is null. The order
// matters: the path option first, then the existence flags, and last the verdict made from both.
// Ten pairs in an existing folder with one file missing give 0, and so does an empty list.
void Input_Tab::checkINPpar(const Value& ind, bool FlagRescan) {
    ::TABpar* INP = recordAt(ind);
    if (!INP) return;
    setOptionValidPath(ind);
    const bool valid = INP->get(In::OptionValidPath) != 0;
    if (!INP->FlagInit || FlagRescan) scanImList(ind);
    const bool missing = valid && inputImport::anyMissing((*INP)[In::imEx]);
    const bool hasPairs = inputImport::firstListLength((*INP)[In::imList]) > 0;
    INP->set(In::OptionDone, hasPairs && valid && !missing ? 1 : 0);
}

// Reads the options set by checkINPpar, so it has to be called after it for the same step.
void Input_Tab::setINPwarn(const Value& ind) {
    ::TABpar* INP = recordAt(ind);
    if (!INP) return;
    (*INP)[In::warningMessage] =
        inputImport::warningText(INP->get(In::OptionDone), INP->get(In::OptionValidPath) != 0,
                                 inputImport::firstListLength((*INP)[In::imList]), (*INP)[In::imEx]);
}

void Input_Tab::setPathLabel() {
    ClickableEditLabel* label = inpUi().label_check_path;
    if (TABpar().get(In::OptionValidPath) != 0) {
        label->setPixmap(pixmap_v);
        label->setToolTip(QStringLiteral("The specified path of the input folder exists!"));
    } else {
        label->setPixmap(pixmap_x);
        label->setToolTip(QStringLiteral("The specified path of the input folder does not exist!"));
    }
    label->setStatusTip(label->toolTip());
}

void Input_Tab::selection_action() {
    // With a modifier key held, as when several rows are being selected, the record keeps its
    // selection and is not shown again.
    if (QGuiApplication::queryKeyboardModifiers() != Qt::NoModifier) return;
    ImageTreeWidget* panel = imTreeWidget();
    // The panel is being set by the program here, so its spins may not yet agree with one another.
    if (panel->imTree && panel->imTree->FlagSetting) return;
    TABpar()[In::selection] =
        Value::listOf({panel->spin_img->value(), panel->spin_cam->value(), panel->spin_frame->value()});
    InputAdjustSelection();
    // An edit of the pair list that the record has not taken yet (a cut
    // that rebuilds the rows moves the selection before it ends) is not
    // undone by showing the record again: its own end shows it.
    if (!panelShowsRecord()) return;
    if (!FlagSettingPar() && !::TABpar::FlagSettingPar) hooks().setTABpar_bridge(true, true);
}

// Writes the selection into the stored version as well, so that moving through the list leaves no
// difference between that version and the record.
void Input_Tab::InputAdjustSelection() {
    const ::TABpar& INP = TABpar();
    if (::TABpar* stored = TABpar_at(INP[Base::ind])) stored->set(In::selection, INP[In::selection]);
}

// ================================================================ example list

void Input_Tab::adjustExampleImageList() {
    ::TABpar& INP = TABpar();
    // The list is made again when a setting that affects it has changed, or when it is still empty
    // although there are pairs to show.
    const bool changed = differsFromReference(kImportFields + QStringList{In::path, In::imSet});
    const bool empty = inputImport::firstListLength(INP[In::exImList]) == 0;
    if (!changed && !(empty && INP.get(In::npairs) > 0)) return;
    const inputImport::Frames frames = framesOf(INP);
    // At most nExImTree pairs are made, so the cost does not grow with the folder. They come from
    // the same generator as an import and thus show the pairs an import would start with.
    const int n = std::min(INP.get(In::npairs), INP.get(In::nExImTree));
    static const ImageSet none;
    const ImageSet* s = findImageSet(INP);
    ImageSet::PairLists lists =
        (s ? *s : none)
            .genListsFromFrame(frames.frame_1, frames.frame_2, INP[In::ind_in].toInt64(), std::max(0, n),
                               INP[In::step].toInt64(), INP.get(In::FlagTR_Import));
    INP.set(In::exImList, std::move(lists.imList));
    INP.set(In::exImEx, std::move(lists.imEx));
}

void Input_Tab::layoutExampleImageList() {
    ::TABpar& INP = TABpar();
    const Value& exList = INP[In::exImList];
    const Value& exEx = INP[In::exImEx];
    const int ncam = INP.get(In::inp_ncam);
    if (exImTree_->imList() != exList || exImTree_->imEx() != exEx) {
        const QSignalBlocker block(exImTree_);
        exImTree_->path = INP.get(In::path);
        exImTree_->ncam = ncam;
        exImTree_->setImListEx(exList, exEx);
        exImTree_->setLists({}, false);
        exImTree_->resizeColumnToContents(2);
        // With one camera the rows have no further cameras to open, so open states left from a
        // record with more cameras are reset.
        if (ncam == 1) INP[In::exImTreeExp] = Value::listOf({false, false, false});
    }
    const Value& expanded = INP[In::exImTreeExp];
    // Stands in for rows that have no visible rectangle yet. With a font height of 15 it is 19, so
    // three closed rows without a header give 5 + 3 * 19 = 62.
    const int rowHeight = std::max(exImTree_->fontMetrics().height() + 4, 18);
    int height = (exImTree_->isHeaderHidden() ? 0 : exImTree_->header()->height()) + 5;
    {
        // Opening a row emits itemExpanded, whose handler calls this method again; the blocker
        // prevents that loop.
        const QSignalBlocker block(exImTree_);
        for (int k = 0; k < std::min(3, exImTree_->topLevelItemCount()); ++k) {
            QTreeWidgetItem* row = exImTree_->topLevelItem(k);
            const bool open =
                expanded.isList() && std::size_t(k) < expanded.size() && expanded[std::size_t(k)].toBool();
            row->setExpanded(open);
            const int h = exImTree_->visualItemRect(row).height();
            height += h > 0 ? h : rowHeight;
            if (!open) continue;
            for (int j = 0; j < row->childCount(); ++j) {
                if (row->child(j)->isHidden()) continue;
                const int hc = exImTree_->visualItemRect(row->child(j)).height();
                height += hc > 0 ? hc : rowHeight;
            }
        }
    }
    // Equal minimum and maximum fix the list at the height of its open rows, which is needed
    // because its vertical scroll bar is switched off.
    exImTree_->setMinimumHeight(height);
    exImTree_->setMaximumHeight(height);
    exImTree_->verticalScrollBar()->setMinimum(0);

    CollapsibleBox* box = inpUi().CollapBox_ImSet;
    // The box makes room for the list only while the list is shown: a list height of 62 gives an
    // area of 172 and an opened height of 192, and without the list they are 110 and 130.
    box->heightArea = ::INPpar::FlagExample ? height + 110 : 110;
    box->heightOpened = box->heightArea + 20;
    box->on_click();
}

bool Input_Tab::itemExpandedCollapsed() {
    ::TABpar& INP = TABpar();
    Value::List states;
    for (int k = 0; k < 3; ++k) {
        QTreeWidgetItem* row = exImTree_->topLevelItem(k);
        // A row that does not exist counts as closed, so the record always gets three states.
        states.emplace_back(row && row->isExpanded());
    }
    INP.set(In::exImTreeExp, Value(std::move(states)));
    // Comes after the states are stored, because the layout opens and measures the rows from the
    // record.
    layoutExampleImageList();
    return true;
}

// Moves the selection of the example list to the newly chosen camera, keeping the same pairs. When
// nothing is selected, the first pair is used.
void Input_Tab::spin_inp_cam_action() {
    if (!::INPpar::FlagExample || exImTree_->topLevelItemCount() == 0) return;
    ::TABpar& INP = TABpar();
    QList<QTreeWidgetItem*> rows = exImTree_->selectedItems();
    if (rows.isEmpty()) rows << exImTree_->topLevelItem(0);
    const QSignalBlocker block(exImTree_);
    exImTree_->clearSelection();
    const int cam = INP.get(In::inp_cam);
    Value expanded = INP[In::exImTreeExp];
    QList<QTreeWidgetItem*> chosen;
    for (QTreeWidgetItem* row : rows) {
        while (row->parent()) row = row->parent();
        if (cam > 1) {
            const int k = exImTree_->indexOfTopLevelItem(row);
            // A camera other than the first sits in a child row, so its pair has to be marked as
            // open to be seen.
            if (k >= 0 && k < 3 && expanded.isList() && std::size_t(k) < expanded.size())
                expanded[std::size_t(k)] = true;
            // Camera 1 is the pair's own row and the others are its children, so camera 3 is child
            // 1. If there is no such child, the pair's row is selected instead.
            if (cam - 2 < row->childCount()) row = row->child(cam - 2);
        }
        chosen << row;
    }
    INP.set(In::exImTreeExp, expanded);
    for (QTreeWidgetItem* row : chosen) row->setSelected(true);
}

bool Input_Tab::button_example_list_action() {
    ::INPpar::FlagExample = inpUi().button_example_list->isChecked();
    exImTree_->setVisible(::INPpar::FlagExample);
    return true;
}

void Input_Tab::button_example_list_set() { inpUi().button_example_list->setChecked(::INPpar::FlagExample); }
