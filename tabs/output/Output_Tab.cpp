/*
 * Fills, checks and shows the output settings of a processing step: where results are written,
 * which image area and physical region are processed, how pictures are turned, and the resolution.
 * The base class enters through four hooks that work on an OUT record. adjustOUTpar normalises
 * that record and ends in checkOUTpar, which stores validity codes in it in a set order, since
 * later checks read earlier codes; setOUTlayout then carries the record to the widgets and checks
 * again. Checks take an ind: null is the record on show, another value a different step's record.
 * Results for the common region are cached under a key built from their inputs.
 */
#include "tabs/output/Output_Tab.h"

#include "ui_Output_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/PROpar.h"
#include "core/PrintQZ.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/stepLog.h"
#include "gui/gFluxaServices.h"
#include "processing/stereoDisparity.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cmath>

namespace {

using Base = ::TABpar::F;

using Out = OUTpar::F;
using Pro = PROpar::F;
using Run = dataTreePar::F;

// The keys of these tip tables are form widget names without their kind prefix: "xres" goes with
// spin_xres, "unit" with button_unit. Each table is a function static, built at the first call, so
// the reference returned stays valid afterwards.
const QHash<QString, QString>& outSpinTips() {
    static const QHash<QString, QString> t{
        {"x", "First column of image area to process"},
        {"y", "First row of image"},
        {"w", "Width of image area to process"},
        {"h", "Height of image area to process"},
        {"xres", "Image resolution along X"},
        {"pixAR", "Image resolution along Y"},
        {"dt", "Time delay between frames"},
        {"x_min", "Minimum x world coordinate"},
        {"x_max", "Maximum x world coordinate"},
        {"y_min", "Minimum y world coordinate"},
        {"y_max", "Maximum y world coordinate"},
        {"zconst", "Laser plane equation constant"},
        {"xterm", "Laser plane equation x-slope"},
        {"yterm", "Laser plane equation y-slope"},
    };
    return t;
}

const QHash<QString, QString>& outRadioTips() {
    static const QHash<QString, QString> t{
        {"Save", "Save results"},
        {"Same_as_input", "Output folder path same as input"},
        {"Subfold", "Create subfolder"},
    };
    return t;
}

const QHash<QString, QString>& outLineEditTips() {
    static const QHash<QString, QString> t{
        {"path", "Output folder path"},
        {"subfold", "Output subfolder path"},
        {"root", "Root of output files"},
    };
    return t;
}

const QHash<QString, QString>& outButtonTips() {
    static const QHash<QString, QString> t{
        {"path", "Output folder path"},
        {"resize", "Reset of image sizes"},
        {"automatic_reshape", "Automatic reshape"},
        {"rot_counter", "Counterclockwise rotation of image"},
        {"rot_clock", "Clockwise rotation of image"},
        {"mirror_y", "Horizontal mirroring of image"},
        {"mirror_x", "Vertical mirroring of image"},
        {"rotv_counter", "Counterclockwise rotation of velocity field"},
        {"rotv_clock", "Clockwise rotation of velocity field"},
        {"flip_u", "Flip of velocity vectors along X"},
        {"flip_v", "Flip of velocity vectors along Y"},
        {"reset_rot_flip", "Reset of rotations and mirroring/flip"},
        {"unit", "Type of resolution unit"},
        {"def_reg", "Default limits of area to process"},
        {"read_disp", "Read .clz file"},
    };
    return t;
}

const QHash<QString, QString>& outComboTips() {
    static const QHash<QString, QString> t{
        {"outType", "Type of output files"},
        {"process", "Select mode"},
    };
    return t;
}

// An empty file name counts as no text, so the callers treat it like a null value and do not try
// to read an image.
bool isText(const Value& v) {
    return v.isText() && !v.toText().isEmpty();
}

// The middle band of a square drawing, scaled to the preview size.
QImage band(const QString& file, double top, double height, QSize size) {
    // A picture that cannot be loaded gives a null image here, and so an empty preview.
    const QImage full(icons_path() + file);
    if (full.isNull()) return {};
    // Fractions of the height become rows: with top 0.15 and height 0.70, a picture 200 pixels
    // high gives 140 rows from row 30 on.
    const QRect r(0, int(std::lround(full.height() * top)), full.width(),
                  int(std::lround(full.height() * height)));
    // Stretching to the exact size does not distort, because the callers pair fraction and size:
    // 0.70 of a square goes to 100 by 70, two thirds to 90 by 60. Change one and the other must
    // follow.
    return full.copy(r).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Key of the engine's common-region result: the calibration files as they
// are on disk, the plane, the region and the image frame.
QByteArray zoneKey(const dataTreePar& data, bool isDisp) {
    // The prefix keeps disp and spiv results apart when files and region are the same.
    QByteArray k = isDisp ? "disp" : "spiv";
    const Value& cal = data[Run::calList];
    if (cal.isList())
        for (const Value& f : cal.list()) {
            const QString path = f.isText() ? f.toText() : f.str();
            const QFileInfo fi(path);
            // Size and modification time stand for the file's content, so a calibration file
            // rewritten under the same name gives a new key. A file that does not exist has size
            // -1.
            k += '|' + path.toUtf8() + '|' + QByteArray::number(fi.exists() ? fi.size() : -1) + '|' +
                 QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
        }
    const Value& out = data[Run::OUT_dict];
    // What the evaluator reads from the OUT record has to be in this list; a field left out could
    // change without changing the key, and commonZone would return the old result. An absent field
    // is written as "-", so the positions in the key do not shift.
    if (out.isMap())
        for (const QString& name : QStringList{Out::x_min, Out::x_max, Out::y_min, Out::y_max, Out::zconst, Out::xterm,
                                               Out::yterm, Out::x, Out::y, Out::w, Out::h, Out::W, Out::H}) {
            const Value* v = out.map().find(name);
            k += '|' + (v ? v->repr().toUtf8() : QByteArray("-"));
        }
    return k;
}

} // namespace

// ================================================================ construction

Output_Tab::Output_Tab(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_OutputTab>(), std::make_unique<::OUTpar>()) {
    replaceSignals<Export_Tab_signals>();
    setTABname(QStringLiteral("Output"));
    Ui_OutputTab& ui = outUi();
    hideFormUndoButtons();

    // The combo and the item table are filled from the same outType_items(), so that their entries
    // and order agree whatever the form held before.
    ui.combo_outType->clear();
    ui.combo_outType->addItems(outType_items());
    setItemTable(QStringLiteral("outType_items"), outType_items());
    setItemTable(QStringLiteral("process_items"), process_items());
    setTipTable(QStringLiteral("spin_tips"), outSpinTips());
    setTipTable(QStringLiteral("check_tips"), {});
    setTipTable(QStringLiteral("radio_tips"), outRadioTips());
    setTipTable(QStringLiteral("line_edit_tips"), outLineEditTips());
    setTipTable(QStringLiteral("button_tips"), outButtonTips());
    setTipTable(QStringLiteral("combo_tips"), outComboTips());

    pixmap_v = QPixmap(icons_path() + QStringLiteral("greenv.png"));
    pixmap_x = QPixmap(icons_path() + QStringLiteral("redx.png"));
    pixmap_warn = QPixmap(icons_path() + QStringLiteral("warning.png"));
    aim_qtim = band(QStringLiteral("axes.png"), 0.15, 0.70, QSize(100, 70));
    bim_qtim = band(QStringLiteral("background.png"), 1.0 / 6, 2.0 / 3, QSize(90, 60));
    vim_qtim = band(QStringLiteral("background_vectors.png"), 1.0 / 6, 2.0 / 3, QSize(90, 60));
    auto icon = [](const char* file) { return QImage(icons_path() + QString::fromLatin1(file)); };
    // Both icon tables are indexed by operation code. Slot 0 is a null image for "no operation",
    // and the clockwise rotation, code -1, sits in the last slot, where RotMirror_Pixmaps looks
    // for it.
    image_labels = {QImage(), icon("rotate_counter.png"), icon("mirror_x.png"), icon("mirror_y.png"),
                    icon("rotate_clock.png")};
    velocity_labels = {QImage(), icon("rotate_v_counter.png"), icon("mirror_u.png"), icon("mirror_v.png"),
                       icon("rotate_v_clock.png")};
    // Qt's y axis points down, so a positive angle turns clockwise on the screen and -90 is the
    // counterclockwise quarter turn.
    rotate_counter.rotate(-90);
    rotate_clock.rotate(90);
    mirror_x.scale(1, -1);
    mirror_y.scale(-1, 1);

    for (QLabel* a : {ui.aim, ui.aim_2, ui.aim_3})
        a->setPixmap(QPixmap::fromImage(aim_qtim));
    for (QLabel* b : {ui.bim, ui.bim_3})
        b->setPixmap(QPixmap::fromImage(vim_qtim));
    ui.bim_2->setPixmap(QPixmap::fromImage(bim_qtim));

    // The form's own heights are kept before a layout pass changes them. setOUTlayout subtracts
    // from these two values; starting from the widgets' current heights instead would shrink the
    // box again at each pass.
    CollapBox_Flip_height = ui.CollapBox_Flip->minimumHeight();
    w_Flip_Image_height = ui.w_Flip_Image->minimumHeight();
    ui.spin_x->addwid << ui.spin_w;
    ui.spin_y->addwid << ui.spin_h;

    // The two dialogs are held as replaceable functions. Their callers take an unset function and
    // an empty answer alike, as a cancelled choice.
    chooseOutputFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Choose an output folder"), start,
                                                 optionNativeDialog() | QFileDialog::ShowDirsOnly);
    };
    chooseLaserPlaneFile = [this](const QString& start) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Select a laser plane equation file"), start,
                                            QStringLiteral("*.clz"), nullptr, optionNativeDialog());
    };
    evaluator_ = &commonZoneOf;

    bindForm();
    // The casts give the three spin boxes one common type for the list. The speed texts are
    // refreshed at each change of value, straight from the spin boxes, without waiting for the
    // record.
    for (QDoubleSpinBox* s :
         {static_cast<QDoubleSpinBox*>(ui.spin_xres), static_cast<QDoubleSpinBox*>(ui.spin_pixAR),
          static_cast<QDoubleSpinBox*>(ui.spin_dt)})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { resLabelLayout(); });

    hooks().adjustTABpar = [this] { adjustOUTpar(); };
    hooks().setTABlayout = [this] { setOUTlayout(); };
    hooks().checkTABpar = [this](const Value& ind) { checkOUTpar(ind); };
    hooks().setTABwarn = [this](const Value& ind) { setOUTwarn(ind); };

    if (flagInit) initialize();
}

Output_Tab::~Output_Tab() = default;

Ui_OutputTab& Output_Tab::outUi() {
    return form<Ui_OutputTab>();
}

void Output_Tab::initialize() {
    initializeTab(QStringLiteral("OUTPUT"), TabKind::data);
}

void Output_Tab::setCommonZoneEvaluator(CommonZoneEvaluator evaluator) {
    evaluator_ = std::move(evaluator);
    // Cached results came from the former evaluator, so they must not answer for the new one. An
    // empty evaluator is accepted: commonZone then yields a default CommonZoneResult.
    zoneCache_.clear();
}

::TABpar* Output_Tab::recordAt(const Value& ind) {
    // The address of the tab's own record is not null, but TABpar_at may find no record, so
    // callers that pass an ind on test the pointer.
    return ind.isNull() ? &TABpar() : TABpar_at(ind);
}

// ================================================================ adjustment

void Output_Tab::adjustOUTpar() {
    ::TABpar& OUT = TABpar();
    // Both flags are derived anew from Process at each adjustment; setOUTlayout reads them and
    // does not test the process again for them. FlagCalib is set for the processes outside
    // singleCamera.
    const TypeCode process = OUT[Out::Process].toCode();
    OUT.set(Out::FlagProc, process != ProcessTypes::min);
    OUT.set(Out::FlagCalib, !isIn(process, ProcessTypes::singleCamera));
    // This copy comes before the normalising below, so that a path taken from the input goes
    // through myStandardPath like one the user gave.
    if (OUT.flagOr(Out::FlagSame_as_input, false)) OUT[Out::path] = OUT[Out::inputPath];
    OUT.set(Out::path, myStandardPath(OUT.textOr(Out::path)));
    if (OUT.flagOr(Out::FlagSubfold, false)) {
        OUT.set(Out::subfold, myStandardPath(OUT.textOr(Out::subfold)));
        // The name is remembered while the option is on, because the other branch empties subfold.
        // radio_Subfold_action puts it back when the option is turned on again.
        OUT.set(Out::userSubfold, OUT[Out::subfold]);
    } else {
        OUT.set(Out::subfold, QString());
    }
    OUT.set(Out::root, myStandardRoot(OUT.textOr(Out::root)));

    if (isText(OUT[Out::imageFile])) {
        // imageFile is a name inside the input folder, so the folder is put in front of it. The
        // sizes stored here feed the tests on W and H below.
        const auto [W, H] =
            get_image_dimensions(myStandardPath(OUT.textOr(Out::inputPath)) + OUT[Out::imageFile].toText());
        OUT.set(Out::W, W);
        OUT.set(Out::H, H);
    }

    // After another step was shown the stored version equals the record, so
    // that step keeps its region.
    const ::TABpar* old = sameStepPrevious();
    const int W = OUT.finiteIntOr(Out::W, 0), H = OUT.finiteIntOr(Out::H, 0);
    const bool hasSize = W > 0 && H > 0;
    // First image means that this step has no previous version, or had one without an image. It
    // needs a readable size, so a first image that cannot be read does not trigger the reset.
    const bool firstImage = (!old || (*old)[Out::imageFile].isNull()) && hasSize;
    // An image that cannot be read (size 0) keeps the region the user had.
    const bool newInput = old && hasSize &&
                          ((*old)[Out::W] != OUT[Out::W] || (*old)[Out::H] != OUT[Out::H] ||
                           (*old)[Out::inputPath] != OUT[Out::inputPath]);
    // A first image resets region and rotations whatever the option says; a later change of size
    // or folder does so just when FlagAutoReshape is on. With the option off, going from 1280 by
    // 960 to 1600 by 1200 causes no reset here.
    if (firstImage || (newInput && ::OUTpar::FlagAutoReshape)) {
        button_resize_action();
        resetRotFlip(OUT);
    }

    const TypeCode step = OUT[Out::Step].toCode();
    // For these two steps the resolution is not the user's own entry: it is 1.0 in pixel units,
    // else the last res found. In physical units checkCommonRegion, called below, replaces it once
    // it has worked out a new res.
    if (step == StepTypes::disp || step == StepTypes::spiv)
        OUT.set(Out::xres, OUT.flagOr(Out::unit, false) ? 1.0 : OUT.realOr(Out::res, 0));
    // The checks come last because they read the paths, names and sizes normalised above.
    checkOUTpar();
}

// ================================================================ probes

void Output_Tab::setOptionValidPath(const Value& ind) {
    if (::TABpar* r = recordAt(ind)) r->set(Out::OptionValidPath, validPathCode(r->textOr(Out::path)));
}

void Output_Tab::setOptionValidSubFold(const Value& ind) {
    // The stored path code is an input here, so setOptionValidPath has to run first; a record
    // without that code is judged with 0.
    if (::TABpar* r = recordAt(ind))
        r->set(Out::OptionValidSubFold, validSubFoldCode(r->textOr(Out::path), r->textOr(Out::subfold),
                                                         r->finiteIntOr(Out::OptionValidPath, 0), r->finiteIntOr(Out::flagRun, 0)));
}

void Output_Tab::setOptionValidRoot(const Value& ind) {
    ::TABpar* r = recordAt(ind);
    if (!r) return;
    // This may be asked twice. If the search for existing results gives -2 and those results are
    // the step's own, the second call leaves the search out, so the other tests on the root still
    // decide the code instead of it being set to valid outright.
    const auto code = [r](bool lookForResults) {
        return validRootCode(r->textOr(Out::path), r->textOr(Out::subfold), r->textOr(Out::root), probeExtension(*r),
                             maxRootNameBytes(*r), r->finiteIntOr(Out::OptionValidPath, 0), r->finiteIntOr(Out::OptionValidSubFold, 0),
                             lookForResults);
    };
    int valid = code(true);
    // A step's own results are no files that its run would write over.
    if (valid == -2 && rootHoldsOwnResults(*r)) valid = code(false);
    r->set(Out::OptionValidRoot, valid);
}

bool Output_Tab::rootHoldsOwnResults(const ::TABpar& OUT) {
    StepRecordServices* services = stepRecordServices(gui());
    const dataTreePar* run = services ? services->stepRunRecord(OUT[Base::ind]) : nullptr;
    // The results can be the step's own just when it has been run and was run to the root now set.
    // A step run to root "a" and then changed to "b" does not own what lies at "b".
    if (!run || run->get(Run::flagRun) == RunState::notRun || run->get(Run::outPathRoot) != outputRootOf(OUT))
        return false;
    try {
        return logNamesItsRun(*run);
    } catch (...) {
        // A failed check counts as "not its own", so the -2 code stands and the user is still
        // warned.
        pri.Error.red(printException(QStringLiteral("Output root check"), true));
        return false;
    }
}

void Output_Tab::setCheckLabel(const char* label, const QPixmap& pixmap, const QString& message) {
    auto* l = qobject_cast<ClickableLabel*>(formWidget(QString::fromLatin1(label)));
    if (!l) return;
    l->setPixmap(pixmap);
    l->setToolTip(message);
}

QString Output_Tab::setPathLabel(const Value& ind) {
    const ::TABpar* r = recordAt(ind);
    const int code = r ? r->finiteIntOr(Out::OptionValidPath, 0) : 0;
    const QString message = pathMessage(code);
    // The message is returned for whichever record was asked about, but the form shows the current
    // one, so the label changes only for a null ind. A record that is not found reads as code 0.
    if (ind.isNull()) setCheckLabel("label_check_path", code == 1 ? pixmap_v : pixmap_x, message);
    return message;
}

QString Output_Tab::setSubFoldLabel(const Value& ind) {
    const ::TABpar* r = recordAt(ind);
    const int code = r ? r->finiteIntOr(Out::OptionValidSubFold, 0) : 0;
    const QString message = subFoldMessage(code);
    // Here code 0 is the sole failure and other codes get the tick, unlike the path label, where 1
    // alone does.
    if (ind.isNull()) setCheckLabel("label_check_path_subfold", code == 0 ? pixmap_x : pixmap_v, message);
    return message;
}

QString Output_Tab::setRootLabel(const Value& ind) {
    const ::TABpar* r = recordAt(ind);
    const int code = r ? r->finiteIntOr(Out::OptionValidRoot, 0) : 0;
    const QString message = r ? rootMessageOf(*r) : rootMessage(code);
    // The root has three outcomes: 1 gives the tick, 0 the cross, and other codes, such as -2 for
    // existing results, the warning picture.
    if (ind.isNull())
        setCheckLabel("label_check_root", code == 1 ? pixmap_v : code == 0 ? pixmap_x : pixmap_warn, message);
    return message;
}

void Output_Tab::checkMinCompatibility(const Value& ind) {
    ::TABpar* r = recordAt(ind);
    if (!r) return;
    // The answer is 1 unless a comparison fails, so a min step, or a record without an image or a
    // minimum image, passes as compatible.
    int valid = 1;
    if ((*r)[Out::Step].toCode() != StepTypes::min && isText((*r)[Out::imageFile]) && isText((*r)[Out::imageFileMin])) {
        const auto image = get_image_dimensions(myStandardPath(r->textOr(Out::inputPath)) + r->textOr(Out::imageFile));
        // imageFileMin is read as it stands, with no input folder put in front, unlike imageFile
        // above. Width and height must both agree: 1280 by 960 against 1280 by 1024 gives 0.
        const auto minimum = get_image_dimensions(r->textOr(Out::imageFileMin));
        if (image != minimum) valid = 0;
    }
    r->set(Out::OptionValidMin, valid);
}

void Output_Tab::setWarnCR(::TABpar& OUT, const QString& text) {
    pri.Callback.yellow(text);
    OUT.set(Out::FlagWarnCR, true);
    OUT.set(Out::warnCR, text);
}

CommonZoneResult Output_Tab::commonZone(const dataTreePar& data, bool isDisp) {
    // The key is computed at each call, so a changed file or region is noticed here without anyone
    // having to clear the cache.
    const QByteArray key = zoneKey(data, isDisp);
    const auto hit = zoneCache_.constFind(key);
    if (hit != zoneCache_.constEnd()) return *hit;
    // Counts cache misses, not calls.
    ++evaluations_;
    CommonZoneResult r;
    try {
        r = evaluator_ ? evaluator_(data, isDisp) : CommonZoneResult{};
    } catch (...) {
        // An exception is turned into a calibration failure and cached like other results, so a
        // bad setup is not evaluated again until something in its key changes.
        r.stage = CommonZoneResult::calibration;
        r.failure = exceptionMessage();
    }
    // This bounds the cache: it grows to 65 entries at most, and the next miss empties it. Results
    // are returned by value, so callers are not affected by the clearing.
    if (zoneCache_.size() > 64) zoneCache_.clear();
    zoneCache_.insert(key, r);
    return r;
}

void Output_Tab::checkCommonRegion(const Value& ind) {
    ::TABpar* rp = recordAt(ind);
    if (!rp) return;
    ::TABpar& OUT = *rp;
    const TypeCode step = OUT[Out::Step].toCode();
    const bool isDisp = step == StepTypes::disp;
    StepRecordServices* services = stepRecordServices(gui());
    const bool shown = ind.isNull();
    const Value stepInd = OUT[Base::ind];
    const ::TABpar* PRO = nullptr;
    // A disp step keeps its interrogation windows in Process_Disp, the other steps in Process. PRO
    // stays null when there are no services or no such record, and the branches below test for
    // that.
    if (services)
        PRO = services->stepTabRecord(isDisp ? QStringLiteral("Process_Disp") : QStringLiteral("Process"),
                                      stepInd, shown);
    // The old warning is cleared before the early returns below, so a step that no longer needs
    // this check does not keep it.
    OUT.set(Out::FlagWarnCR, false);
    OUT.set(Out::warnCR, QString());

    // A piv step needs no calibration: its windows are counted directly on the image area w by h.
    // Settings that give no grid are warned about like a grid with too few vectors.
    if (step == StepTypes::piv) {
        if (!PRO) return;
        const auto grid = windowGridOf((*PRO)[Pro::Vect]);
        const int nMin = 2;
        if (!grid || tooFewVectors(OUT.finiteIntOr(Out::w, 0), OUT.finiteIntOr(Out::h, 0), *grid, PRO->flagOr(Pro::FlagBordo, false), nMin))
            setWarnCR(OUT, processingRegionWarning(nMin));
        return;
    }
    if (!isDisp && step != StepTypes::spiv) return;
    if (!services || !explorerServices(gui())) return;
    const ::TABpar* INP = services->stepTabRecord(QStringLiteral("Input"), stepInd, shown);
    if (!INP) return;

    // res is cleared before the evaluation, so a failure before the resolution is known leaves 0
    // rather than the value of an earlier region.
    OUT.set(Out::res, 0.0);
    const QString calibrationStage =
        QStringLiteral("Error while setting camera calibration parameters! Check if calibration files are "
                       "not correctly specified or "
                       "are missing.");
    const QString planeStage = QStringLiteral("Error while setting the laser plane equation constants!");
    const QString windowsStage =
        QStringLiteral("Common region incompatible with selected interrogation windows!");
    // stage holds the text the catch block will show, so it has to be set before the code whose
    // failure it describes. It starts with the calibration text, which therefore also covers
    // building the data below.
    QString stage = calibrationStage;
    try {
        std::unique_ptr<dataTreePar> data;
        if (const dataTreePar* run = services->stepRunRecord(stepInd)) {
            // The run record is duplicated, so that setProc below fills a private copy and not the
            // record the services hold.
            std::unique_ptr<::TABpar> copy = run->duplicate();
            if (auto* d = dynamic_cast<dataTreePar*>(copy.get())) {
                // Ownership moves from the base pointer to the derived one. If the cast fails,
                // copy still owns the duplicate and frees it, and a fresh dataTreePar is made
                // below.
                copy.release();
                data.reset(d);
            }
        }
        if (!data) data = std::make_unique<dataTreePar>(ProcStep{OUT[Out::Process], OUT[Out::Step]});
        // PRO goes into the slot of its kind: the last argument for a disp step, the third for
        // spiv. A disp step passes null as the third.
        data->setProc(INP, &OUT, isDisp ? nullptr : PRO,
                      services->stepTabRecord("Process_Min", stepInd, shown),
                      isDisp ? PRO : services->stepTabRecord("Process_Disp", stepInd, shown));

        const CommonZoneResult zone = commonZone(*data, isDisp);
        if (zone.stage == CommonZoneResult::calibration) throw std::runtime_error(zone.failure.toStdString());
        if (zone.stage == CommonZoneResult::plane) {
            stage = planeStage;
            throw std::runtime_error(zone.failure.toStdString());
        }
        if (zone.stage == CommonZoneResult::region) {
            // The region's failure text is built into the message itself, while the two stages
            // above show a fixed sentence.
            stage = invalidCommonRegionText(zone.failure);
            throw std::runtime_error(zone.failure.toStdString());
        }
        stage = windowsStage;
        // Written as a negated comparison so that NaN is refused as well as zero and negative
        // values; the second test refuses infinity. Both the reciprocal and the divisions below
        // depend on this.
        if (!(zone.RisxRadd > 0) || !std::isfinite(zone.RisxRadd))
            throw std::runtime_error("the engine found no resolution for the common region");
        OUT.set(Out::res, 1.0 / zone.RisxRadd);

        const std::optional<WindowGrid> grid = PRO ? windowGridOf((*PRO)[Pro::Vect]) : std::nullopt;
        if (!grid) throw std::runtime_error("the step has no interrogation windows");
        const int nMin = isDisp ? 4 : 2;
        const bool bordo = !isDisp && PRO->flagOr(Pro::FlagBordo, false);
        // Dividing the physical extent by RisxRadd gives the size to set against the window grid,
        // as w and h are in the piv branch. An extent of 100 with RisxRadd 0.05 gives 2000, and
        // res is then 20.
        const double Wp = (OUT.realOr(Out::x_max, 0) - OUT.realOr(Out::x_min, 0)) / zone.RisxRadd;
        const double Hp = (OUT.realOr(Out::y_max, 0) - OUT.realOr(Out::y_min, 0)) / zone.RisxRadd;
        if (tooFewVectors(Wp, Hp, *grid, bordo, nMin)) {
            // stage is replaced before throwing, so the warning names the small region and the
            // catch block does not take it for an unexpected windows failure.
            stage = commonRegionTooSmall(isDisp ? 3 : 2);
            throw std::runtime_error(stage.toStdString());
        }
    } catch (...) {
        // The exception's own text is printed in red just while stage is still the general windows
        // text. In the other cases setWarnCR reports the stage text alone.
        if (stage == windowsStage)
            pri.Error.red(stage + QLatin1Char('\n') + printException(QString(), true) +
                          QStringLiteral("\n\n"));
        setWarnCR(OUT, QStringLiteral("Issue with physical region! ") + stage);
    }
    // Reached after success and failure alike, so in physical units xres follows res, even when
    // res is 0. In pixel units it keeps the 1.0 set in adjustOUTpar.
    if (!OUT.flagOr(Out::unit, false)) OUT[Out::xres] = OUT[Out::res];
}

void Output_Tab::checkOUTpar(const Value& ind) {
    // The order matters: the subfolder check reads the path code, the root check reads both, and
    // outputReadiness is given the record once the codes and the region warning are in it.
    setOptionValidPath(ind);
    setOptionValidSubFold(ind);
    setOptionValidRoot(ind);
    checkMinCompatibility(ind);
    checkCommonRegion(ind);
    if (::TABpar* r = recordAt(ind)) r->set(Out::OptionDone, outputReadiness(*r));
}

void Output_Tab::setOUTwarn(const Value& ind) {
    if (::TABpar* r = recordAt(ind)) r->set(Out::warningMessage, outputWarning(*r));
}

// ================================================================ handlers

void Output_Tab::line_edit_root_preaction() {
    QLineEdit* edit = outUi().line_edit_root;
    edit->setText(myStandardRoot(edit->text()));
}

void Output_Tab::line_edit_path_preaction() {
    QLineEdit* edit = outUi().line_edit_path;
    // Kept absolute: a workspace opened from another working folder still
    // writes where it did.
    edit->setText(myAbsolutePath(edit->text()));
}

void Output_Tab::button_path_action() {
    const QString folder = chooseOutputFolder ? chooseOutputFolder(TABpar().textOr(Out::path)) : QString();
    // A cancelled dialog leaves both the field and the record as they were.
    if (folder.isEmpty()) return;
    outUi().line_edit_path->setText(folder);
    // Called by hand so that a chosen folder is made absolute just as the field's text is; the
    // record then takes the result from the field.
    line_edit_path_preaction();
    TABpar().set(Out::path, outUi().line_edit_path->text());
}

// adjustOUTpar repeats this copy while the option is on, so the path follows a later change of the
// input folder. The path the user had before is not kept.
void Output_Tab::radio_Same_as_input_action() { TABpar().set(Out::path, TABpar()[Out::inputPath]); }

void Output_Tab::radio_Subfold_action() {
    ::TABpar& OUT = TABpar();
    // A subfolder name already in the record wins; the remembered one just fills an empty field.
    if (OUT.flagOr(Out::FlagSubfold, false) && OUT.textOr(Out::subfold).isEmpty()) OUT[Out::subfold] = OUT[Out::userSubfold];
}

void Output_Tab::line_edit_subfold_preaction() {
    QLineEdit* edit = outUi().line_edit_subfold;
    edit->setText(myStandardPath(edit->text()));
}

void Output_Tab::line_edit_subfold_action() {
    setOptionValidSubFold();
}

// The option is a static of OUTpar and not a field of the record, so it is shared by the steps;
// button_automatic_reshape_set brings the button back in line with it.
bool Output_Tab::button_automatic_reshape_action() {
    ::OUTpar::FlagAutoReshape = outUi().button_automatic_reshape->isChecked();
    return true;
}

void Output_Tab::button_automatic_reshape_set() {
    outUi().button_automatic_reshape->setChecked(::OUTpar::FlagAutoReshape);
}

void Output_Tab::button_unit_action() { TABpar().set(Out::unit, outUi().button_unit->isChecked()); }

void Output_Tab::button_unit_set() {
    const bool pixels = TABpar().flagOr(Out::unit, false);
    outUi().button_unit->setChecked(pixels);
    outUi().button_unit->setText(pixels ? QStringLiteral("Pixel units") : QStringLiteral("Physical units"));
}

void Output_Tab::button_read_disp_action() {
    const QString file = chooseLaserPlaneFile ? chooseLaserPlaneFile(TABpar().textOr(Out::inputPath)) : QString();
    // A cancelled choice, or a name that is not an existing file, changes nothing and gives no
    // message.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    try {
        // The three constants are read before the first is stored, so a file that fails to read
        // cannot leave a mixture of old and new values.
        const std::array<double, 3> c = readLaserPlaneConst(file);
        ::TABpar& OUT = TABpar();
        OUT.set(Out::zconst, c[0]);
        OUT.set(Out::xterm, c[1]);
        OUT.set(Out::yterm, c[2]);
    } catch (const std::exception& e) {
        // The plane stays as it was: a damaged file is never read as zeros.
        const QString message = QString::fromUtf8(e.what());
        pri.Error.red(message);
        warningDialog(this, message + QStringLiteral("\nThe laser plane equation was not changed."));
    }
}

// ================================================================ pictures

std::array<QPixmap, 3> Output_Tab::getQPixmap() const {
    // The order is relied on by index in RotMirror_Pixmaps: 0 the axes, 1 the plain picture, 2 the
    // one with vectors.
    return {QPixmap::fromImage(aim_qtim), QPixmap::fromImage(bim_qtim), QPixmap::fromImage(vim_qtim)};
}

void Output_Tab::RotMirror_Pixmaps() {
    Ui_OutputTab& ui = outUi();
    const ::TABpar& OUT = TABpar();
    const auto transformOf = [this](int op) -> const QTransform* {
        switch (op) {
        case 1:
            return &rotate_counter;
        case -1:
            return &rotate_clock;
        case 2:
            return &mirror_y;
        case 3:
            return &mirror_x;
        default:
            return nullptr;
        }
    };
    const auto apply = [&](QPixmap pix, const std::vector<int>& ops) {
        // Operations are applied in list order, which matters because a rotation and a mirroring
        // do not commute. They start from the unturned preview each time, so repeated layouts do
        // not add up; codes without a transform are skipped.
        for (int op : ops)
            if (const QTransform* t = transformOf(op)) pix = pix.transformed(*t);
        return pix;
    };
    const auto place = [](QLabel* label, const QPixmap& pix, const QWidget* box) {
        // A quarter turn swaps the sides, 90 by 60 becoming 60 by 90, so the label is resized and
        // placed again. In a box 120 wide the turned picture starts at (120 - 60) / 2 = 30, and
        // its lower edge lies 5 pixels above the box's maximum height.
        label->setFixedSize(pix.size());
        label->move((box->width() - pix.width()) / 2, box->maximumHeight() - pix.height() - 5);
        label->setPixmap(pix);
    };
    const auto pics = getQPixmap();
    place(ui.bim_2, apply(pics[1], opsOf(OUT[Out::bimop])), ui.w_Im_example_2);
    place(ui.bim_3, apply(pics[2], opsOf(OUT[Out::vecop])), ui.w_Im_example_3);
    // The axes stay over the pictures.
    ui.aim_2->raise();
    ui.aim_3->raise();

    const auto icons = [this](const std::vector<int>& ops, const std::vector<QImage>& table,
                              const QString& suffix) {
        int shown = 0;
        for (int k = 1; k <= 3; ++k) {
            auto* label = findChild<QLabel*>(QStringLiteral("lab_op%1%2").arg(k).arg(suffix));
            if (!label) continue;
            // Three icon slots are filled from a list that may be shorter; a slot beyond its end
            // counts as operation 0 and is cleared.
            const int op = k - 1 < int(ops.size()) ? ops[std::size_t(k - 1)] : 0;
            // Code -1 cannot be an index, so it is sent to the last slot: with five icons, slot 4.
            // Other codes index directly, and the range test below drops those that do not fit.
            const int index = op == -1 ? int(table.size()) - 1 : op;
            if (op != 0 && index > 0 && index < int(table.size()) && !table[std::size_t(index)].isNull()) {
                label->setPixmap(QPixmap::fromImage(table[std::size_t(index)]));
                ++shown;
            } else {
                label->clear();
            }
        }
        // The "no operation" label appears when no icon was actually set, which includes
        // operations whose icon could not be loaded.
        if (auto* none = findChild<QLabel*>(QStringLiteral("lab_op0%1").arg(suffix)))
            none->setVisible(shown == 0);
    };
    icons(opsOf(OUT[Out::bimop]), image_labels, QStringLiteral("_2"));
    icons(opsOf(OUT[Out::aimop]), velocity_labels, QStringLiteral("_3"));
}

void Output_Tab::resLabelLayout() {
    Ui_OutputTab& ui = outUi();
    const bool planar = isIn(TABpar()[Out::Process].toCode(), ProcessTypes::singleCamera);
    // The values come from the spin boxes and not from the record, since this also runs from
    // valueChanged, when the record may not hold the new value yet.
    const SpeedTexts t =
        speedTexts(ui.spin_xres->value(), ui.spin_pixAR->value(), ui.spin_dt->value(), planar);
    ui.label_Res_x->setText(t.x);
    ui.label_Res_y->setText(t.y);
    adjustFont(ui.label_Res_x);
    adjustFont(ui.label_Res_y);
}

// ================================================================ layout

void Output_Tab::setOUTlayout() {
    Ui_OutputTab& ui = outUi();
    const ::TABpar& OUT = TABpar();
    const bool FlagProc = OUT.flagOr(Out::FlagProc, false);
    const bool FlagCalib = OUT.flagOr(Out::FlagCalib, false);
    const TypeCode step = OUT[Out::Step].toCode();
    const bool minStep = step == StepTypes::min;
    const bool dispStep = step == StepTypes::disp;
    const bool validImages = FlagProc && isText(OUT[Out::imageFile]);

    ui.label_process->hide();
    ui.combo_process->hide();
    ui.w_combo_outType->setVisible(FlagProc && !minStep);
    ui.w_FurtherOptions->setVisible(validImages && !minStep);
    if (validImages) {
        ui.w_Flip_Mirror->setVisible(!FlagCalib);
        // With calibration the mirroring controls are hidden, and the box gives up their height: a
        // form height of 240 and controls of 60 leave 180. The same amount comes off the opened
        // height of the collapsible box, so the two stay in step.
        const int lower = FlagCalib ? ui.w_Flip_Mirror->minimumHeight() : 0;
        const int content = w_Flip_Image_height - lower;
        ui.w_Flip_Image->setMinimumHeight(content);
        ui.w_Flip_Image->setMaximumHeight(content);
        CollapsibleBox* box = ui.CollapBox_Flip;
        box->heightOpened = CollapBox_Flip_height - lower;
        box->heightArea = box->heightOpened - box->toolHeight;
        box->on_click();
        setMinMaxSpinxywh();
        RotMirror_Pixmaps();
        resLabelLayout();
    }
    ui.w_Resolution->show();
    ui.w_dt->setVisible(!dispStep);
    ui.w_Res_eff->setVisible(!dispStep);
    ui.button_unit->setVisible(FlagCalib);
    ui.button_unit->setEnabled(!dispStep);
    // With calibration the resolution is derived, by adjustOUTpar and checkCommonRegion, so it is
    // shown but cannot be edited.
    ui.spin_xres->setEnabled(!FlagCalib);
    ui.w_y_Resolution->setVisible(!FlagCalib);
    ui.label_x_res->setText(FlagCalib ? QStringLiteral("Resolution") : QStringLiteral("X resolution"));
    ui.g_CommonRegion->setVisible(FlagCalib);
    ui.button_def_reg->hide();
    ui.label_WarnCR->setVisible(OUT.flagOr(Out::FlagWarnCR, false));
    ui.g_laser_plane_eq->setVisible(dispStep || step == StepTypes::spiv);
    // A disp step can edit the plane. A spiv step sees it too, but locked while FlagDISP is set.
    ui.g_laser_plane_eq->setEnabled(!OUT.flagOr(Out::FlagDISP, false) || dispStep);

    const bool ownPath = !OUT.flagOr(Out::FlagSame_as_input, false);
    ui.label_path->setEnabled(ownPath);
    ui.w_edit_path->setEnabled(ownPath);
    ui.w_button_path->setEnabled(ownPath);
    ui.w_OutputSubfold_name->setVisible(OUT.flagOr(Out::FlagSubfold, false));

    setRootLabel();
    setPathLabel();
    setSubFoldLabel();
    // The checks run ahead of the three calls below, because the warning and the choice of visible
    // fields are worked out from the codes they store.
    checkOUTpar();
    setOUTwarn();
    setTABWarnLabel();
    showOutputFields();
    // Read again after checkOUTpar, which may have set or cleared the region warning since the
    // label was first shown or hidden above.
    const QString warn = TABpar().textOr(Out::warnCR);
    ui.label_WarnCR->setToolTip(warn);
    ui.label_WarnCR->setStatusTip(warn);
    ui.label_WarnCR->setVisible(TABpar().flagOr(Out::FlagWarnCR, false));
}

void Output_Tab::showOutputFields() {
    // With results not saved the step still writes its process file, logs
    // and sums at the output root: a field the warning is about stays in
    // view, so that it can be mended.
    Ui_OutputTab& ui = outUi();
    const bool save = TABpar().flagOr(Out::FlagSave, false);
    const OutputFieldsWarned warned = outputFieldsWarned(TABpar());
    // Each group is judged by itself: with saving off and a warning about the root alone,
    // w_SaveResults stays in view while the folder and subfolder groups are hidden.
    ui.w_SaveResults->setVisible(save || warned.root);
    ui.w_OutputFold_Button->setVisible(save || warned.folder);
    ui.w_OutputSubfold->setVisible(save || warned.subfolder);
}
