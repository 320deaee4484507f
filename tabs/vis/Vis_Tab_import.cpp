// Vis tab: which files are shown for the controls' settings, what is read
// again, and the layout of the controls that follows the data held.

#include "tabs/vis/Vis_Tab.h"
#include "core/ItemAddress.h"

#include "ui_Vis_Tab.h"

#include "core/PrintQZ.h"
#include "core/procTools.h"
#include "core/stepLog.h"
#include "core/transfTools.h"
#include "core/workspaceRecords.h"
#include "gui/gFluxaServices.h"
#include "gui/plot/MplCanvas.h"
#include "tabs/vis/Vis_Controls.h"
#include "tabs/vis/Vis_Tab_menus.h"

#include <QFileInfo>

#include <cmath>

using namespace VisTabTables;

namespace {

using Vis = VISpar::F;
using VisOut = VISpar::OUT::F;
using Names = NamesPIV::F;

// Compared with flagRun by isRunning and by setVISlayout: at this value item 0 shows the live
// arrays instead of stored files, and the iteration box is disabled.
constexpr int kRunning = -2;

// Items of the explorer as the log lookup wants them, from the records the
// main window lists for a process.
class ProcessItems : public ExplorerItems {
public:
    // Keeps only the pointers. The records stay owned by whoever listed them, so an instance is
    // meant for a single lookup and not for storing.
    explicit ProcessItems(QList<const TABpar*> items) : items_(std::move(items)) {}
    const ITEpar* ITEfromInd(const Value& ind) const override {
        // The process item comes first and carries the address of its first
        // step: a step is looked for among the step items only.
        if (ItemAddress::part(ind, ItemAddress::Step) < 0)
            return items_.isEmpty() ? nullptr : dynamic_cast<const ITEpar*>(items_.first());
        // Only the first four parts of an address are compared, the fourth being the step's
        // position. Thus [0,1,0,2,0] finds the item at [0,1,0,2,5], while addresses with fewer
        // than four parts match nothing.
        for (const TABpar* t : items_.mid(1)) {
            const Value* own = t->find(TABpar::F::ind);
            if (!own || own->size() < 4 || ind.size() < 4) continue;
            bool same = true;
            for (std::size_t k = 0; k < 4 && same; ++k) same = (*own)[k] == ind[k];
            if (same) return dynamic_cast<const ITEpar*>(t);
        }
        return nullptr;
    }

private:
    QList<const TABpar*> items_;
};

bool isDisparity(const TABpar& v) { return v[Vis::Step].toCode() == StepTypes::disp; }
bool isMinimumStep(const TABpar& v) { return v[Vis::Step].toCode() == StepTypes::min; }
bool isRunning(const TABpar& v) { return v.get(Vis::flagRun) == kRunning; }

// Applies the geometry of the record's output settings to one image. An array that is not a
// picture gives an empty one; if the transformation throws, the error is logged and the raw image
// is returned, so something can still be shown.
NdArray turnedLikeOutput(const TABpar& vis, const NdArray& raw) {
    if (!isPicture(raw)) return {};
    std::vector<NdArray> images{raw};
    try {
        transfIm(vis[Vis::Out].record(), 2, images);
    } catch (const std::exception& e) {
        pri.Error.red(QStringLiteral("Error while transforming the image: %1").arg(QString::fromUtf8(e.what())));
        return raw;
    }
    return images.front();
}

} // namespace

// Fixes the order of the variables in the combo box and also filters them: importFiles walks this
// list, so a result field whose name is missing here is not offered. The first match is also the
// fallback selection.
const QStringList& Vis_Tab::mapVariableOrder() {
    static const QStringList order{"img", "dispMap", "Mod",   "z",    "U",    "V",  "W",    "uu", "vv", "ww",
                                   "uv",  "uw",      "vw",    "ZVort", "dPar", "dOrt", "SN", "Info", "CC"};
    return order;
}

// Builds the address of the minimum step in the same process by replacing the fourth part with
// that step's position among the process's children. With children [a, min, b], [0,2,0,2,0]
// becomes [0,2,0,1,0]. Gives nothing if the process is unset or unknown, the address has fewer
// than five parts, or the process has no such child.
std::optional<Value> Vis_Tab::minimumStepInd() const {
    const Value& ind = TABpar()[Vis::ind];
    const TypeCode process = TABpar()[Vis::Process].toCode();
    if (!process || ind.size() < 5) return std::nullopt;
    const Value* row = processData().find(*process);
    if (!row) return std::nullopt;
    const Value& children = row->map().at("children");
    int position = 0;
    for (const auto& [key, flag] : children.map().entries()) {
        Q_UNUSED(flag);
        if (key.isInt() && key.toInt() == StepTypes::min) {
            Value out = ind.duplicated();
            out[3] = position;
            return out;
        }
        // Counts every child, whatever its key, because the address needs the place in the full
        // list.
        ++position;
    }
    return std::nullopt;
}

// ================================================================ adjust

void Vis_Tab::adjustVISpar() {
    ::VISpar& v = vis();
    // imList is indexed by camera, frame and image, each from 0, while cam, frame and img in the
    // record count from 1. The number of images is taken from the first frame of the first camera.
    // These counts must be set before adjustImport, which uses ncam as a bound.
    const Value& imList = v[Vis::imList];
    const int ncam = int(imList.size());
    v.set(Vis::ncam, ncam);
    if (ncam > 0 && v.get(Vis::cam) == 0) v[Vis::cam] = 1;
    const int nimg = (ncam > 0 && imList[0].size() > 0) ? int(imList[0][0].size()) : 0;
    v.set(Vis::nimg, nimg);
    // Without images only 0 (stored results) and -1 (a loaded file) make sense, so img = 3 falls
    // back to one of them. The file members tested here still describe the previous import, since
    // importFiles has not run yet.
    if (nimg == 0 && v.get(Vis::img) != 0) {
        const bool stored = !image_file_Min.isEmpty() || !result_file_Mean.isEmpty() || !image_file_Disp.isEmpty();
        v.set(Vis::img, stored ? 0 : -1);
    }
    const auto [newImage, newResult] = adjustImport();
    // An automatic reset covers everything and therefore also settles a pending single request.
    // Without one, the pending request is served once and its flag cleared. The sizes below follow
    // the same pattern.
    if (::VISpar::FlagAutoLevels && (newImage || newResult)) {
        resetAllLevels(v);
        FlagResetLevels = false;
    } else if (FlagResetLevels) {
        FlagResetLevels = false;
        resetLevels(v);
    }
    if (::VISpar::FlagAutoSizes && (newImage || newResult)) {
        resetAllXYLims(v);
        FlagResetSizes = false;
    } else if (FlagResetSizes) {
        FlagResetSizes = false;
        resetXYLims(v);
    }
    adjustFieldRep();
}

// Works out which files the settings ask for and writes their names into the record; importFiles
// then compares them with what is held and reads the differences. An empty name means there is
// nothing to show.
std::pair<bool, bool> Vis_Tab::adjustImport() {
    ::VISpar& v = vis();
    const int img = v.get(Vis::img);
    const int cam = v.get(Vis::cam);
    const int frame = v.get(Vis::frame);
    const bool running = isRunning(v);
    const bool disp = isDisparity(v);
    const bool minStep = isMinimumStep(v);
    const bool view = v.get(Vis::FlagView);
    // A missing test function and one that throws both count as "no results", so a failed lookup
    // cannot interrupt the update.
    auto present = [this](const Value& ind) {
        try {
            return stepResultsPresent && stepResultsPresent(ind);
        } catch (...) {
            return false;
        }
    };
    const bool ownResults = present(v[Vis::ind]);

    // Cleared first, so that a name from an earlier step or iteration does not survive when a test
    // below fails.
    v.set(Vis::image_file, QString());
    v.set(Vis::image_file_Min, QString());
    v.set(Vis::image_file_Disp, QString());

    // Presence tests, afresh at every adjustment.
    const bool flagResult = !minStep && (ownResults || view);
    const QString itName = QStringLiteral("it%1").arg(v.get(Vis::it));
    if (disp && (ownResults || view)) {
        const QString name = v.resF(Value(itName), QStringLiteral("dispMap"));
        if (!name.isEmpty() && QFileInfo::exists(name)) v[Vis::image_file_Disp] = name;
    }
    bool minimum = false;
    if (v.get(Vis::FlagMIN) || minStep) {
        // A minimum step looks at its own address; another step looks at the minimum step of its
        // process, and only when FlagMIN is set.
        const std::optional<Value> minInd = minStep ? std::optional<Value>(v[Vis::ind]) : minimumStepInd();
        minimum = view || (minInd && present(*minInd));
    }
    const Value& imListMin = v[Vis::imListMin];
    const int ncam = v.get(Vis::ncam);
    // cam and frame are checked to be at least 1 before subtracting, since a 0 would turn into a
    // huge unsigned index. If a bound fails, the name stays empty.
    if (minimum && cam >= 1 && frame >= 1 && cam - 1 < ncam && std::size_t(cam - 1) < imListMin.size() &&
        std::size_t(frame - 1) < imListMin[cam - 1].size())
        v.set(Vis::image_file_Min, imListMin[cam - 1][frame - 1].toText());

    // This is the variable chosen before the import. importFiles may have to change it once it
    // knows what is available, and then corrects image_file itself.
    const bool dispShown = v.get(Vis::variableKey) == QLatin1String("dispMap");
    if (img > 0) {
        QString name;
        const Value& imList = v[Vis::imList];
        if (cam >= 1 && frame >= 1 && std::size_t(cam - 1) < imList.size() &&
            std::size_t(frame - 1) < imList[cam - 1].size() && std::size_t(img - 1) < imList[cam - 1][frame - 1].size())
            name = v.get(Vis::path) + imList[cam - 1][frame - 1][img - 1].toText();
        // Set even when the indices were out of range: the empty name makes the old image go away
        // instead of staying on screen.
        v.set(Vis::image_file, name);
    } else if (img == 0) {
        if (running && !dispShown)
            v.set(Vis::image_file, v.get(Vis::image_file_Current));
        else if (dispShown)
            v.set(Vis::image_file, v.get(Vis::image_file_Disp));
        else
            v.set(Vis::image_file, v.get(Vis::image_file_Min));
    } else {
        v.set(Vis::image_file, image_file_Load);
    }

    v.set(Vis::result_file, QString());
    v.set(Vis::result_file_Mean, QString());
    if (img == -1) {
        v.set(Vis::result_file, result_file_Load);
    } else if (img == 0 && running) {
        // A running disparity step offers its current result only when the iteration selected is
        // the last one, Nit. For other iterations the result name stays empty.
        if (!disp || v.get(Vis::it) == v.get(Vis::Nit)) v[Vis::result_file] = v.get(Vis::result_file_Current);
    } else {
        v.set(Vis::FlagResult, flagResult);
        if (flagResult) {
            QString mean;
            if (disp) {
                mean = v.resF(Value(itName));
            } else {
                // The name of the mean result is the per-image pattern without its wildcard: a
                // pattern like run_*.ext would give run.ext. "_*" must go first, as removing "*"
                // alone would leave the underscore behind.
                mean = v.resF(Value(QStringLiteral("*")));
                mean.replace(QStringLiteral("_*"), QString());
                mean.replace(QStringLiteral("*"), QString());
            }
            v.set(Vis::result_file_Mean, mean);
            // A disparity step has no result per image, so its result name is emptied for img > 0;
            // its result belongs to an iteration and is shown at img 0.
            if (img > 0)
                v.set(Vis::result_file, disp ? QString() : v.resF(Value(img)));
            else
                v.set(Vis::result_file, mean);
        }
    }
    const ImportOutcome out = importFiles();
    return {out.newImage, out.newResult};
}

// Brings the arrays in line with the file names in the record. The members hold the names of the
// last import, and a file is read only if its name, a flag or the step has changed, or FlagReset
// asks for it. It runs from adjustImport and again from setVISlayout, so it must be cheap and
// harmless when nothing has changed.
Vis_Tab::ImportOutcome Vis_Tab::importFiles() {
    ::VISpar& v = vis();
    ImportOutcome out;
    const int img = v.get(Vis::img);
    const bool running = isRunning(v);
    const bool flagMIN = v.get(Vis::FlagMIN);
    const bool flagResult = v.get(Vis::FlagResult);
    const QString key = v.get(Vis::variableKey);
    const bool dispShown = key == QLatin1String("dispMap");

    // The switch is compared as well as the name, so turning FlagMIN off and on again reads the
    // file afresh. The mean result does the same with FlagResult.
    if (v.get(Vis::image_file_Min) != image_file_Min || flagMIN != lastFlagMIN_ || FlagReset) {
        image_file_Min = v.get(Vis::image_file_Min);
        image_Min_raw = readImageFile(image_file_Min);
    }
    if (v.get(Vis::image_file_Disp) != image_file_Disp || FlagReset) {
        image_file_Disp = v.get(Vis::image_file_Disp);
        image_Disp_raw = readImageFile(image_file_Disp);
    }
    if (v.get(Vis::result_file_Mean) != result_file_Mean || flagResult != lastFlagResult_ || FlagReset) {
        result_file_Mean = v.get(Vis::result_file_Mean);
        result_Mean = readResultFile(result_file_Mean);
    }
    lastFlagMIN_ = flagMIN;
    lastFlagResult_ = flagResult;

    // The version is left out, so a record that differs only in its version does not count as
    // another step and does not trigger the automatic resets.
    const Value address = ItemAddress::withoutVersion(v[Vis::ind]);
    const bool stepChanged = address != importedInd_;
    importedInd_ = address;

    // Live data change while their file name may stay the same, so the serial number is what
    // reveals a new pair. It matters only while img is 0 and the step is running.
    const bool newLive = img == 0 && running && liveSerial != importedLiveSerial_;
    importedLiveSerial_ = liveSerial;
    out.newImage = v.get(Vis::image_file) != image_file || stepChanged || newLive;
    // FlagReset forces a new read but leaves newImage as it is, so re-reading the same file does
    // not by itself reset levels and sizes.
    if (out.newImage || FlagReset) {
        image_file = v.get(Vis::image_file);
        if (img == 0 && running) {
            if (dispShown) {
                image_raw = image_Disp_raw;
            } else {
                // The entry may be -1 or lie beyond the arrays received so far; an empty image is
                // shown then.
                const int e = liveImageEntry();
                image_raw = (e >= 0 && std::size_t(e) < image_Current_raw.size()) ? image_Current_raw[std::size_t(e)] : NdArray();
            }
        } else if (img == 0) {
            // Item 0 reuses the arrays read above and does not go to the disk again.
            image_raw = dispShown ? image_Disp_raw : image_Min_raw;
        } else {
            image_raw = readImageFile(image_file);
        }
    }
    out.newResult = v.get(Vis::result_file) != result_file || stepChanged || newLive;
    // The same three sources as for the image: live data, the mean result already held, or the
    // file of a single image or a manual load.
    if (out.newResult || FlagReset) {
        result_file = v.get(Vis::result_file);
        if (img == 0 && running)
            result = result_Current;
        else if (img == 0)
            result = result_Mean;
        else
            result = readResultFile(result_file);
    }

    // The import runs twice per update: the same raw data under the same
    // geometry and variable are not turned and measured again.
    const QString geometry = v[Vis::Out].str();
    // Produces the displayed image from raw data and measures it, unless the same data,
    // orientation, geometry and variable are already on show. A change in the output geometry
    // alone is therefore enough to turn the image again without reading it.
    auto showImage = [&](const NdArray& raw, bool turned) {
        const ShownFrom from{raw.bytes(), turned, geometry, v.get(Vis::variableKey)};
        if (isPicture(raw) && isPicture(image) && from == shownFrom_) return;
        image = !isPicture(raw) ? NdArray() : (turned ? turnedLikeOutput(v, raw) : raw);
        if (isPicture(image)) ::getImageInfo(image, v);
        // Forgotten when no picture came out, so the next call tries again instead of taking the
        // empty image for an up-to-date one.
        shownFrom_ = isPicture(image) ? from : ShownFrom{};
    };
    // Input, live and minimum images are turned like the output. A file loaded by hand (img -1)
    // and the disparity map are shown as they were read.
    showImage(image_raw, img >= 0 && !dispShown);
    // The variable is left empty because the turned minimum image does not depend on what is
    // displayed, so switching variables does not redo it.
    const ShownFrom minFrom{image_Min_raw.bytes(), true, geometry, QString()};
    if (!(minFrom == minFrom_ && isPicture(image_Min_raw))) {
        image_Min = turnedLikeOutput(v, image_Min_raw);
        minFrom_ = minFrom;
    }
    image_Disp = image_Disp_raw;
    if (!result.empty()) ::getResultInfo(result, v);
    // Cleared only after all the reads above have seen it; the second import of the same update
    // then reads nothing again.
    FlagReset = false;

    // Variables offered.
    QStringList candidates;
    // The disparity map belongs to item 0 only. The image is offered for any other item even if
    // its file could not be read, but for item 0 only when there is a minimum image.
    if (isPicture(image_Disp) && img == 0) candidates << QStringLiteral("dispMap");
    if (img != 0 || isPicture(image_Min)) candidates << QStringLiteral("img");
    for (const QString& n : result.names()) candidates << n;
    const Value& comboDict = namesPIV[Names::combo_dict];
    for (const QString& k : mapVariableOrder())
        if (candidates.contains(k)) out.labels << comboDict.map().at(k).toText();
    // The list must not be empty, because its first entry replaces a variable that is no longer
    // offered.
    if (out.labels.isEmpty()) out.labels << comboDict.map().at("img").toText();
    if (!out.labels.contains(v.get(Vis::variable))) v[Vis::variable] = out.labels.front();
    const Value* k = namesPIV[Names::combo_dict_keys].map().find(v.get(Vis::variable));
    v.set(Vis::variableKey, k ? k->toText() : QStringLiteral("img"));

    const QString newKey = v.get(Vis::variableKey);
    // The variable may just have changed, which makes the file chosen in adjustImport the wrong
    // one. For example, if dispMap was selected and the new step has none, the key becomes img and
    // the minimum image has to take its place. A running step is left out here, as its image is
    // the live one.
    if (newKey == QLatin1String("img") && img == 0 && !running && v.get(Vis::image_file) != image_file_Min) {
        v.set(Vis::image_file, image_file_Min);
        image_file = image_file_Min;
        image_raw = image_Min_raw;
        showImage(image_raw, true);
    } else if (newKey == QLatin1String("dispMap") && img == 0 && v.get(Vis::image_file) != image_file_Disp) {
        v.set(Vis::image_file, image_file_Disp);
        image_file = image_file_Disp;
        image_raw = image_Disp_raw;
        showImage(image_raw, false);
    }
    // Type 0 is a picture and type 1 a result field. The layout, units, limits and level scale all
    // depend on it, so it is set after the variable is final.
    v.set(Vis::type, (newKey == QLatin1String("img") || newKey == QLatin1String("dispMap")) ? 0 : 1);
    return out;
}

// Live images are stored in pairs per camera: camera 1 frame 2 is entry 1, camera 2 frame 1 is
// entry (2 - 1) * 2 + 0 = 2. Returns -1 for a camera below 1 or a frame other than 1 or 2.
int Vis_Tab::liveImageEntry() const {
    const int cam = TABpar().get(Vis::cam), frame = TABpar().get(Vis::frame);
    if (cam < 1 || frame < 1 || frame > 2) return -1;
    return (cam - 1) * 2 + (frame - 1);
}

void Vis_Tab::adjustFieldRep() {
    ::VISpar& v = vis();
    // A representation chosen, not one that a record brings: the first
    // record the tab shows (the last workspace at a start), and a step shown
    // after another one, keep the look they were saved with.
    const ::TABpar* previous = sameStepPrevious();
    // Arrow settings are recomputed only when field_rep differs from the previous record of the
    // same step and there is a result to measure.
    if (!recordApplied() || !previous || v[Vis::field_rep] == (*previous)[Vis::field_rep] || result.empty()) return;
    auto [fx, fy] = std::pair{1.0, 1.0};
    // The factors stay 1 when physical units are shown. Otherwise they convert the grid's
    // coordinates into the pixel units of the plot.
    if (!v[Vis::unit][std::size_t(v.get(Vis::type) == 1 ? 1 : 0)].toBool()) std::tie(fx, fy) = getXYRes(1);
    const NdArray* X = result.find("x") ? result.find("x") : result.find("X");
    const NdArray* Y = result.find("y") ? result.find("y") : result.find("Y");
    if (!X || !Y) return;
    VisNum::Array2D gx, gy;
    try {
        gx = toArray2D(*X);
        gy = toArray2D(*Y);
    } catch (...) {
        return;
    }
    // The spacing below needs a neighbour in both directions, so a grid with a single row or
    // column keeps the record's arrow settings.
    if (gx.rows < 2 || gx.cols < 2 || !gx.sameShape(gy)) return;
    // The spacing is measured on the plot as shown; a plot off screen (a
    // window not shown yet, a closed tab) has no size of its own, and the
    // record keeps its spacing.
    MplCanvas* canvas = visUi().plot;
    if (canvas->isVisible()) {
        for (double& a : gx.v) a *= fx;
        for (double& a : gy.v) a *= fy;
        // The diagonal of one grid cell: steps of 8 in x and 6 in y give 10.
        const double dX = std::hypot(gx(0, 1) - gx(0, 0), gy(1, 0) - gy(0, 0));
        const auto [xlo, xhi] = std::minmax_element(gx.v.begin(), gx.v.end());
        const auto [ylo, yhi] = std::minmax_element(gy.v.begin(), gy.v.end());
        const QRect box = canvas->axes->rect()->rect();
        // Axes that have not been laid out yet report a tiny rectangle. Up to 10 pixels it is
        // ignored and 80% of the canvas is used, so 600 pixels of canvas count as 480.
        const double px = box.width() > 10 ? box.width() : canvas->width() * 0.8;
        const double py = box.height() > 10 ? box.height() : canvas->height() * 0.8;
        v.set(Vis::vecspac, VisNum::autoVectorSpacing(dX, *xhi - *xlo, *yhi - *ylo, px, py, nPixelsPerVector));
    }
    // Each arrow one spacing long: five spacings would cover the map.
    v.set(Vis::vecsize, 1);
    v.set(Vis::vecwid, 1);
}

// ================================================================ layout

bool Vis_Tab::vectorsPossible() const {
    // Arrows need both U and V. They can be drawn on a result map, or over the image of a PIV
    // step; the images of other steps get none.
    const ::TABpar& v = TABpar();
    return !result.empty() && result.contains("U") && result.contains("V") &&
           (v.get(Vis::type) == 1 || v[Vis::Step].toCode() == StepTypes::piv);
}

int Vis_Tab::lastSettingsPage() const {
    return VisNum::lastSettingsPage(vectorsPossible(), TABpar().get(Vis::type), TABpar().get(Vis::field_rep));
}

void Vis_Tab::setLevelSpinBounds() {
    ::VISpar& v = vis();
    Ui_VisTab& ui = visUi();
    const QString key = v.get(Vis::variableKey);
    // A variable without a stored limit, or with one that is not positive, is scaled as if the
    // limit were 1, so the bounds do not collapse.
    const Value* limV = v[Vis::vLim].map().find(key);
    const double lim = limV ? limV->toDouble() : 1.0;
    const bool signedScale = v.get(Vis::type) == 1 || key == QLatin1String("dispMap");
    const VisNum::LevelBounds b = VisNum::levelBounds(lim > 0 ? lim : 1.0, signedScale, nStepsSlider);
    const int decimals = VisNum::decimalsForStep(b.step);
    struct Spin {
        QDoubleSpinBox* spin;
        double lo, hi;
    };
    for (const Spin& s : {Spin{ui.spin_min, b.minLo, b.minHi}, Spin{ui.spin_max, b.maxLo, b.maxHi},
                          Spin{ui.spin_mean, b.meanLo, b.meanHi}, Spin{ui.spin_range, b.rangeLo, b.rangeHi}}) {
        // Changing decimals or range can round or clamp the current value, which would emit
        // valueChanged as if the user had edited it.
        const QSignalBlocker block(s.spin);
        // Must come before setRange, because the spin box rounds its bounds to the decimals in
        // force at that moment.
        s.spin->setDecimals(decimals);
        s.spin->setRange(s.lo, s.hi);
        s.spin->setSingleStep(b.step * 1000);
    }
}

void Vis_Tab::setVISlayout() {
    ::VISpar& v = vis();
    Ui_VisTab& ui = visUi();
    // Called again for the list of labels and to settle variable, key and type against the data
    // held. The values read from the record below are valid only after this call.
    const ImportOutcome imported = importFiles();
    checkResVariables(v);

    const int type = v.get(Vis::type);
    const QString key = v.get(Vis::variableKey);
    const TypeCode step = v[Vis::Step].toCode();
    const bool dispShown = key == QLatin1String("dispMap");
    const bool fileLoaded = !image_file_Load.isEmpty() || !result_file_Load.isEmpty();
    const bool storedHeld = !image_file_Min.isEmpty() || !result_file_Mean.isEmpty() || !image_file_Disp.isEmpty();
    const int nimg = v.get(Vis::nimg), ncam = v.get(Vis::ncam), img = v.get(Vis::img);
    const bool imageSpins = nimg > 0 || fileLoaded;
    const bool vectors = vectorsPossible();
    const int fieldRep = v.get(Vis::field_rep);

    auto tip = [](QAbstractButton* b, const QString& text) {
        b->setToolTip(text);
        b->setStatusTip(text);
    };
    const bool showIW =
        type == 0 && isIn(step, {StepTypes::piv, StepTypes::disp, StepTypes::spiv}) && !dispShown;
    ui.button_ShowIW->setVisible(showIW);
    if (showIW)
        tip(ui.button_ShowIW, QStringLiteral("%1 Interrogation Window scheme")
                                  .arg(ui.button_ShowIW->isChecked() ? "Hide" : "Show"));
    const bool showCR = type == 0 && isIn(step, {StepTypes::disp, StepTypes::spiv}) && !dispShown;
    ui.button_ShowCR->setVisible(showCR);
    if (showCR)
        tip(ui.button_ShowCR,
            QStringLiteral("%1 common region").arg(ui.button_ShowCR->isChecked() ? "Hide" : "Show"));
    // Subtracting the minimum makes sense for a single input image only; item 0 is the minimum
    // image itself.
    const bool subMin = type == 0 && isPicture(image_Min) && img > 0;
    ui.button_SubMIN->setVisible(subMin);
    if (subMin)
        tip(ui.button_SubMIN, QStringLiteral("%1 historical minimum background")
                                  .arg(ui.button_SubMIN->isChecked() ? "Add" : "Subtract"));
    ui.line_img->setVisible(showIW || subMin);
    const ::TABpar& out = v[Vis::Out].record();
    const bool unitButton = v[Vis::Process].toCode() == ProcessTypes::piv &&
                            (out.get(VisOut::xres) != 1.0 || out.get(VisOut::pixAR) != 1.0);
    ui.button_unit->setVisible(unitButton);
    ui.line_unit->setVisible(unitButton);
    if (unitButton)
        tip(ui.button_unit, QStringLiteral("Set %1 units").arg(ui.button_unit->isChecked() ? "pixel" : "physical"));
    ui.button_Contourf->setVisible(type == 1);
    ui.line_Contourf->setVisible(type == 1);
    ui.button_cvec->setVisible(vectors && fieldRep != 0);
    ui.label_field_rep->setVisible(vectors);
    ui.combo_field_rep->setVisible(vectors);

    {
        // Clearing and refilling the combo box changes its current index, which must not look like
        // a choice made by the user.
        const QSignalBlocker block(ui.combo_map_var);
        ui.combo_map_var->clear();
        ui.combo_map_var->addItems(imported.labels);
    }

    const int last = VisNum::lastSettingsPage(vectors, type, fieldRep);
    // The stored page may not exist for the current variable, so it is fitted to the last
    // available one. Pages count from 0 and the title from 1: page 0 with last page 2 reads
    // "Settings (1/3)".
    const int page = VisNum::shownSettingsPage(v.get(Vis::setPage), last);
    ui.image_levels->setCurrentIndex(page);
    ui.label_title->setText(QStringLiteral("Settings (%1/%2)").arg(page + 1).arg(last + 1));

    setLevelSpinBounds();

    {
        const QSignalBlocker block(ui.spin_vecspac);
        // At least 1, so that the maximum stays a usable spacing even if the default holds 0.
        ui.spin_vecspac->setMaximum(std::max(1, v[Vis::size_default][1][4].toInt()));
    }
    for (QWidget* w : {static_cast<QWidget*>(ui.label_vecspac), static_cast<QWidget*>(ui.slider_vecspac),
                       static_cast<QWidget*>(ui.spin_vecspac), static_cast<QWidget*>(ui.label_vecsize),
                       static_cast<QWidget*>(ui.slider_vecsize), static_cast<QWidget*>(ui.spin_vecsize),
                       static_cast<QWidget*>(ui.label_vecwid), static_cast<QWidget*>(ui.slider_vecwid),
                       static_cast<QWidget*>(ui.spin_vecwid)})
        w->setVisible(fieldRep == 1);
    for (QWidget* w : {static_cast<QWidget*>(ui.label_streamdens), static_cast<QWidget*>(ui.slider_streamdens),
                       static_cast<QWidget*>(ui.spin_streamdens)})
        w->setVisible(fieldRep == 2);

    {
        const QSignalBlocker b1(ui.spin_img), b2(ui.spin_cam), b3(ui.spin_it);
        ui.spin_img->setMinimum(-1);
        // Follows the rule of adjustVISpar: up to nimg with images, 0 if only stored results are
        // held, and -1 if a loaded file is all there can be.
        ui.spin_img->setMaximum(nimg > 0 ? nimg : (storedHeld ? 0 : -1));
        ui.spin_frame->setEnabled(imageSpins);
        ui.spin_cam->setMaximum(std::max(1, ncam));
        ui.spin_cam->setEnabled(imageSpins && ncam > 1);
        // Camera and frame select among pictures, so they are hidden for result fields, the
        // disparity map and a file loaded by hand.
        const bool frameVisible = img > -1 && type == 0 && !dispShown;
        for (QWidget* w : {static_cast<QWidget*>(ui.label_frame), static_cast<QWidget*>(ui.spin_frame),
                           static_cast<QWidget*>(ui.label_cam), static_cast<QWidget*>(ui.spin_cam)})
            w->setVisible(frameVisible);
        const bool itVisible = img == 0 && step == StepTypes::disp;
        ui.label_it->setVisible(itVisible);
        ui.spin_it->setVisible(itVisible);
        ui.spin_it->setRange(1, std::max(1, v.get(Vis::Nit)));
        ui.spin_it->setEnabled(v.get(Vis::flagRun) != kRunning);
    }

    const QString kind = type == 0 ? QStringLiteral("Input") : QStringLiteral("Output");
    // A name is shown only if its data were really read; a file that is named but unreadable is
    // reported as not available.
    const QString file = type == 0 ? (isPicture(image) ? image_file : QString())
                                   : (!result.empty() ? result_file : QString());
    ui.name_var->setText(file.isEmpty() ? QStringLiteral("%1 file not available!").arg(kind)
                                        : QStringLiteral("%1 file: %2").arg(kind, QFileInfo(file).fileName()));
    const QString fileTip = QStringLiteral("%1 file: %2").arg(kind, file.isEmpty() ? QStringLiteral("none") : file);
    ui.name_var->setToolTip(fileTip);
    ui.name_var->setStatusTip(fileTip);

    // Colours are remembered per variable. A variable without an entry keeps the colours currently
    // in the record.
    if (const Value* c = v[Vis::vcolorMap].map().find(key)) v[Vis::colorMap] = c->toText();
    if (const Value* c = v[Vis::vvectorColor].map().find(key)) v[Vis::vectorColor] = c->toText();
    ui.button_cmap->setIcon(colormapIcon(v.get(Vis::colorMap)));
    ui.button_cvec->setIcon(vectorColorIcon(v.get(Vis::vectorColor)));

    setLevels(v);

    // Images have their coordinates in pixels and results in physical units, so factors are needed
    // only when the unit shown is the other one. In the natural unit both are 1.
    const bool physicalImage = type == 0 && v[Vis::unit][0].toBool();
    const bool pixelResult = type == 1 && !v[Vis::unit][1].toBool();
    if (physicalImage || pixelResult)
        std::tie(xres, yres) = getXYRes();
    else
        xres = yres = 1.0;
    const Value& size = v[Vis::size][std::size_t(type == 1 ? 1 : 0)];
    // The stored limits stay in the natural unit and only the displayed ones are scaled: limits 0
    // and 100 with xres 0.5 are shown as 0 and 50.
    v.set(Vis::xmin, size[0].toDouble() * xres);
    v.set(Vis::xmax, size[1].toDouble() * xres);
    v.set(Vis::ymin, size[2].toDouble() * yres);
    v.set(Vis::ymax, size[3].toDouble() * yres);

    // The order matters: setVISwarn chooses its message from the OptionDone that checkVISTab sets.
    checkVISTab();
    setVISwarn();
}

namespace {
// The explorer's items of the process of the step at `ind`; none without
// an explorer.
std::optional<ProcessItems> processItemsOf(QWidget* gui, const Value& ind) {
    // The explorer may be absent, and callers then treat the step as having no item, so it counts
    // as neither paused nor present.
    ExplorerServices* explorer = explorerServices(gui);
    if (!explorer) return std::nullopt;
    return ProcessItems(explorer->ITEsfromInd(ind));
}

// Whether the step at `ind` was stopped after it finished a pair (a step
// stopped before, or marked so as an earlier step of a run, wrote nothing).
bool visStepPaused(QWidget* gui, const Value& ind) {
    const std::optional<ProcessItems> items = processItemsOf(gui, ind);
    const ITEpar* item = items ? items->ITEfromInd(ind) : nullptr;
    return item && item->intOr(ITEpar::F::flagRun, 0) == RunState::stopped && item->intOr(ITEpar::F::progress, 0) > 0;
}
} // namespace

// Sets OptionDone for the step at ind, or for the current one without an address. The files are
// tested only for a positive flagRun or a paused step; for the others OptionDone is 1 without a
// test. An address without a record changes nothing.
void Vis_Tab::checkVISTab(const std::optional<Value>& ind) {
    ::TABpar* rec = ind ? TABpar_at(*ind) : &TABpar();
    if (!rec) return;
    const int flagRun = rec->get(Vis::flagRun);
    // A paused step has written its log and files as a done one has.
    bool done = flagRun <= 0 && !(flagRun == RunState::stopped && visStepPaused(gui(), (*rec)[Vis::ind]));
    if (!done) {
        try {
            done = stepResultsPresent && stepResultsPresent((*rec)[Vis::ind]);
        } catch (...) {
            done = false;
        }
    }
    rec->set(Vis::OptionDone, done ? 1 : 0);
}

// Relies on OptionDone being up to date, so checkVISTab has to run first for the same address.
void Vis_Tab::setVISwarn(const std::optional<Value>& ind) {
    ::TABpar* rec = ind ? TABpar_at(*ind) : &TABpar();
    if (!rec) return;
    (*rec)[Vis::warningMessage] =
        rec->get(Vis::OptionDone) == 1
            ? QStringLiteral("Result files correctly identified!")
            : QStringLiteral("Result files corresponding to the current step appear to be missing from the specified "
                             "output path.");
}

// The default presence test: the explorer's item of the step and its log.
bool visStepResultsPresent(QWidget* gui, const Value& ind) {
    const std::optional<ProcessItems> items = processItemsOf(gui, ind);
    const ITEpar* item = items ? items->ITEfromInd(ind) : nullptr;
    // The items are passed along with the step's own, since the log check may look up other steps
    // of the process through them. Without an item the answer is false.
    return item && resultCheck(*items, *item, ind);
}
