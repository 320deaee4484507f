// Vis tab: handlers of the plot-tool toggles, the map-variable combo, the
// level coupling, view limits, pans, pages, the focus on one window, the
// plot interaction and the context menu with the loading of files.

#include "tabs/vis/Vis_Tab.h"

#include "ui_Vis_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "core/PROpar.h"
#include "core/procTools.h"
#include "gui/gFluxaServices.h"
#include "gui/plot/MplCanvas.h"
#include "tabs/vis/Vis_Controls.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>

#include "tabs/vis/Vis_Tab_menus.h"
#include "tabs/vis/VisFields.h"

using namespace VisTabTables;
using namespace VisFields;

namespace {

// Reads the view limits kept for the shown data type, so pictures and maps each have their own.
// The first four slots are x from, x to, y from and y to, in units before the factors xres and
// yres. A list shorter than five leaves the remaining slots at 0.
VisNum::View storedView(const TABpar& v) {
    const Value& s = v[Vis::size][std::size_t(shownType(v))];
    VisNum::View out{};
    for (std::size_t k = 0; k < 5 && k < s.size(); ++k) out[k] = s[k].toDouble();
    return out;
}
// Takes the four limits from the view but not its fifth slot: the record's own fifth entry is
// carried over, or 1 is put there when the list was shorter.
void setStoredView(TABpar& v, const VisNum::View& view) {
    Value& s = v[Vis::size][std::size_t(shownType(v))];
    s = Value::listOf({view[0], view[1], view[2], view[3], s.size() > 4 ? s[4] : Value(1)});
}
} // namespace

// ---------------------------------------------------------------- toggles

void Vis_Tab::toggle(const char* button, const RecordField<bool>& field) {
    auto* b = qobject_cast<QAbstractButton*>(formWidget(QString::fromLatin1(button)));
    // A name that finds no widget, or one that is not a button, gives null here, and the record
    // then stays as it was.
    if (b) TABpar().set(field, b->isChecked());
}

void Vis_Tab::toggleSet(const char* button, const RecordField<bool>& field) {
    auto* b = qobject_cast<QAbstractButton*>(formWidget(QString::fromLatin1(button)));
    if (!b) return;
    // setChecked emits toggled on a change; blocked, filling the form from the record cannot come
    // back as if the user had clicked.
    const QSignalBlocker block(b);
    b->setChecked(TABpar().get(field));
}

void Vis_Tab::button_view_action() { toggle("button_view", Vis::FlagView); }
void Vis_Tab::button_view_set() { toggleSet("button_view", Vis::FlagView); }
void Vis_Tab::button_ShowIW_action() { toggle("button_ShowIW", Vis::FlagShowIW); }
void Vis_Tab::button_ShowIW_set() { toggleSet("button_ShowIW", Vis::FlagShowIW); }
void Vis_Tab::button_ShowCR_action() { toggle("button_ShowCR", Vis::FlagShowCR); }
void Vis_Tab::button_ShowCR_set() { toggleSet("button_ShowCR", Vis::FlagShowCR); }
void Vis_Tab::button_SubMIN_action() { toggle("button_SubMIN", Vis::FlagSubMIN); }
void Vis_Tab::button_SubMIN_set() { toggleSet("button_SubMIN", Vis::FlagSubMIN); }
void Vis_Tab::button_Contourf_action() { toggle("button_Contourf", Vis::FlagContourf); }
void Vis_Tab::button_Contourf_set() { toggleSet("button_Contourf", Vis::FlagContourf); }

// The unit is kept per data type, so switching it while a map is shown leaves the picture's choice
// alone. FlagYInvert below is split in the same way.
void Vis_Tab::button_unit_action() {
    vis()[Vis::unit][std::size_t(shownType(vis()))] = visUi().button_unit->isChecked();
}
void Vis_Tab::button_unit_set() {
    const QSignalBlocker block(visUi().button_unit);
    visUi().button_unit->setChecked(vis()[Vis::unit][std::size_t(shownType(vis()))].toBool());
}
void Vis_Tab::button_invert_y_action() {
    vis()[Vis::FlagYInvert][std::size_t(shownType(vis()))] = visUi().button_invert_y->isChecked();
}
void Vis_Tab::button_invert_y_set() {
    const QSignalBlocker block(visUi().button_invert_y);
    visUi().button_invert_y->setChecked(vis()[Vis::FlagYInvert][std::size_t(shownType(vis()))].toBool());
}

// The flag is a static of VISpar and not a field of this tab's record, so the choice holds for the
// whole program and takes no part in comparing records. FlagAutoSizes works alike.
bool Vis_Tab::button_automatic_levels_action() {
    ::VISpar::FlagAutoLevels = visUi().button_automatic_levels->isChecked();
    return true;
}
void Vis_Tab::button_automatic_levels_set() {
    const QSignalBlocker block(visUi().button_automatic_levels);
    visUi().button_automatic_levels->setChecked(::VISpar::FlagAutoLevels);
}
bool Vis_Tab::button_automatic_sizes_action() {
    ::VISpar::FlagAutoSizes = visUi().button_automatic_sizes->isChecked();
    return true;
}
void Vis_Tab::button_automatic_sizes_set() {
    const QSignalBlocker block(visUi().button_automatic_sizes);
    visUi().button_automatic_sizes->setChecked(::VISpar::FlagAutoSizes);
}

void Vis_Tab::button_restore_action() { resetLevels(vis()); }
void Vis_Tab::button_resize_action() { resetXYLims(vis()); }

// ---------------------------------------------------------------- map variable

void Vis_Tab::combo_map_var_action() {
    ::VISpar& v = vis();
    const QString text = visUi().combo_map_var->currentText();
    v.set(Vis::variable, text);
    // The combo shows display names while the code works with keys; a name without an entry in the
    // dictionary falls back to the picture key.
    const Value* key = namesPIV[Names::combo_dict_keys].map().find(text);
    v.set(Vis::variableKey, key ? key->toText() : QStringLiteral("img"));
    // Type 0 is a picture and 1 a result map. It is derived from the key, so the key has to be
    // written first, and both have to stand before the levels are set for the new variable.
    v.set(Vis::type, v.get(Vis::variableKey) == QLatin1String("img") ? 0 : 1);
    setLevels(v);
}

void Vis_Tab::combo_map_var_set() {
    QComboBox* combo = visUi().combo_map_var;
    const QSignalBlocker block(combo);
    const int k = combo->findText(vis().get(Vis::variable));
    // When the record's variable is not among the entries, the combo keeps its present one instead
    // of going blank.
    if (k >= 0) combo->setCurrentIndex(k);
}

// ---------------------------------------------------------------- levels

void Vis_Tab::storeLevels() {
    ::VISpar& v = vis();
    // The four current levels are copied into the per-variable maps under this key, replacing an
    // earlier entry, so every variable can have levels of its own.
    const QString key = v.get(Vis::variableKey);
    const std::pair<RecordField<ValueMap>, RecordField<double>> levels[] = {
        {Vis::vmin, Vis::min}, {Vis::vmax, Vis::max}, {Vis::vmean, Vis::mean}, {Vis::vrange, Vis::range}};
    for (const auto& [perVariable, level] : levels) v[perVariable].map().insert(key, v[level]);
}

// Couples the four levels after one was edited. The starting values come from the record, so the
// edited level must be in it before the call; the spins supply just the allowed bounds. A name
// other than min, max or mean counts as range.
void Vis_Tab::spinLevels_action(const QString& name) {
    ::VISpar& v = vis();
    Ui_VisTab& ui = visUi();
    const VisNum::LevelEdit edit = name == "min"    ? VisNum::LevelEdit::min
                                   : name == "max"  ? VisNum::LevelEdit::max
                                   : name == "mean" ? VisNum::LevelEdit::mean
                                                    : VisNum::LevelEdit::range;
    VisNum::LevelBounds b;
    b.minLo = ui.spin_min->minimum();
    b.minHi = ui.spin_min->maximum();
    b.maxLo = ui.spin_max->minimum();
    b.maxHi = ui.spin_max->maximum();
    b.rangeLo = ui.spin_range->minimum();
    b.rangeHi = ui.spin_range->maximum();
    const VisNum::Levels shown{v.get(Vis::min), v.get(Vis::max), v.get(Vis::mean), v.get(Vis::range)};
    const VisNum::Levels l = VisNum::coupleLevels(shown, edit, b);
    // Each level's spin and slider are named after its field.
    const std::pair<RecordField<double>, double> values[] = {
        {Vis::min, l.min}, {Vis::max, l.max}, {Vis::mean, l.mean}, {Vis::range, l.range}};
    for (const auto& [field, value] : values) {
        const QString n = field;
        auto* spin = qobject_cast<QDoubleSpinBox*>(spinOf(n));
        // The edited spin is left as the user set it, and its slider follows after the loop.
        if (n == name) continue;
        // Without the block, setValue would emit valueChanged and could start another coupling
        // while some of the levels are still old.
        const QSignalBlocker block(spin);
        // The spin rounds to its number of decimals and clamps to its bounds: with two decimals
        // 0.126 becomes 0.13, and 0.13 is then read back.
        spin->setValue(value);
        // What the spin holds, at its precision, is what the record keeps.
        v.set(field, spin->value());
        slider_set(n);
    }
    slider_set(name);
    // Comes last, so the per-variable maps receive the coupled and rounded levels.
    storeLevels();
}

// The spin has to take the slider's position first, because the coupling leaves the spin of this
// name alone and adjusts the other three to it.
void Vis_Tab::sliderLevels_changing(const QString& name) {
    setSpinFromSlider(name);
    spinLevels_action(name);
}

// ---------------------------------------------------------------- pages and view

void Vis_Tab::leftrightCallback(int step) {
    // Writes the wanted page into the record and does not turn the page widget itself.
    vis().set(Vis::setPage, VisNum::pageAfterArrow(visUi().image_levels->currentIndex(), step, lastSettingsPage()));
}

// The index k runs over xmin, xmax, ymin, ymax, the order of the stored view, so k below 2 means
// an x limit.
void Vis_Tab::spin_xy_action(int k) {
    ::VISpar& v = vis();
    static const RecordField<double> names[] = {Vis::xmin, Vis::xmax, Vis::ymin, Vis::ymax};
    const double f = k < 2 ? xres : yres;
    VisNum::View s = storedView(v);
    // Turns a limit in shown units into the stored one: 200 with a factor of 2 is kept as 100. A
    // factor of 0 counts as 1 to avoid the division by zero.
    s[std::size_t(k)] = v.get(names[k]) / (f != 0 ? f : 1.0);
    setStoredView(v, s);
}

void Vis_Tab::panView(int xDir, int yDir) {
    ::VISpar& v = vis();
    // The spans are divided by the factors because the stored view is free of them; mixing the two
    // units would make the pan step depend on the resolution.
    const double dx = (v.get(Vis::xmax) - v.get(Vis::xmin)) / xres;
    const double dy = (v.get(Vis::ymax) - v.get(Vis::ymin)) / yres;
    setStoredView(v, VisNum::panView(storedView(v), dx, dy, xDir, yDir));
}

int Vis_Tab::semiWidthEpipolar() {
    // Looks for the disparity record that belongs to the same step index as this tab; without
    // services or without such a record the default below is used.
    if (StepRecordServices* services = stepRecordServices(gui()))
        if (const ::TABpar* disp = services->stepTabRecord(QStringLiteral("Process_Disp"), vis()[Vis::ind], true))
            return disp->get(PROpar_Disp::F::SemiWidth_Epipolar);
    // A tab without a main window has no disparity tab: the record's default.
    return PROpar_Disp().get(PROpar_Disp::F::SemiWidth_Epipolar);
}

// Moves the stored view onto one interrogation window. Vect holds height, y spacing, width and x
// spacing in this order, and with fewer than four entries the view is left alone.
void Vis_Tab::button_FocusIW_action() {
    ::VISpar& v = vis();
    const Value& vect = v.get(Vis::Pro)[VisPro::Vect];
    if (vect.size() < 4) return;
    // Takes the value of the final iteration: a list 128, 64, 32 gives 32, a plain number gives
    // itself and an empty list gives 0.
    auto lastOf = [&vect](std::size_t k) {
        const Value& e = vect[k];
        return e.isList() ? (e.size() ? e[e.size() - 1].toDouble() : 0.0) : e.toDouble();
    };
    double H = lastOf(0), dy = lastOf(1), W = lastOf(2), dx = lastOf(3);
    const int type = shownType(v);
    // For a map in physical units the pixel lengths are converted, y with the pixel aspect ratio
    // as well. With xres 10 and pixAR 2, a window of 64 by 64 pixels becomes 6.4 wide and 3.2
    // high. Without positive factors the lengths stay in pixels.
    if (type == 1 && v[Vis::unit][1].toBool()) {
        const double xr = v.get(Vis::Out).get(VisOut::xres), ar = v.get(Vis::Out).get(VisOut::pixAR);
        if (xr > 0 && ar > 0) {
            W /= xr;
            dx /= xr;
            H /= xr * ar;
            dy /= xr * ar;
        }
    }
    double dW = dx, dH = dy;
    bool border = v.get(Vis::Pro).get(VisPro::FlagBordo);
    if (v.get(Vis::variableKey) == QLatin1String("dispMap")) {
        // The disparity map has its own window height: a semi-width of 3 gives 2 * 3 + 1 = 7.
        // Spacing equals window size here and the border option does not apply.
        H = 2 * semiWidthEpipolar() + 1;
        dW = W;
        dH = H;
        border = false;
    }
    setStoredView(v, VisNum::focusWindow(storedView(v), W, H, dW, dH, border));
}

// Brings limits changed on the plot itself back into the stored view, undoing the factors that
// shown limits carry. On an inverted axis y0 is the larger one and the pair is stored in that
// order; setAxisLim sorts the record's limits before use.
void Vis_Tab::updatingPlot() {
    PlotAxes* axes = visUi().plot->axes;
    ::VISpar& v = vis();
    const auto [x0, x1] = axes->xLim();
    const auto [y0, y1] = axes->yLim();
    VisNum::View s = storedView(v);
    s[0] = x0 / xres;
    s[1] = x1 / xres;
    // Bottom first, as the axes report them.
    s[2] = y0 / yres;
    s[3] = y1 / yres;
    setStoredView(v, s);
}

// ---------------------------------------------------------------- context menu

QList<QAction*> Vis_Tab::contextMenuActions(QMenu* menu) {
    MplCanvas* canvas = visUi().plot;
    // The key texts are read from the shortcuts themselves, so the menu shows whatever keys are
    // assigned.
    const QString copyKey = QS_copy2clipboard->key().toString(QKeySequence::NativeText);
    const QString figKey = QS_copy2newfig->key().toString(QKeySequence::NativeText);
    menu->addAction(canvas->copyIcon, QStringLiteral("Copy to clipboard (%1)").arg(copyKey), canvas,
                    [canvas] { canvas->copy2clipboard(); });
    // The tooltip is read when the entry is chosen, not when the menu is built.
    menu->addAction(canvas->openNewWindowIcon, QStringLiteral("Open in new figure (%1)").arg(figKey), canvas,
                    [this, canvas] { canvas->copy2newfig(visUi().name_var->toolTip()); });
    menu->addSeparator();
    // These entries act on the figures opened apart, so they are left out while there are none.
    if (!canvas->fig2.isEmpty()) {
        menu->addAction(canvas->showAllIcon, QStringLiteral("Show all"), canvas, [canvas] { canvas->showAll(); });
        menu->addAction(canvas->alignAllIcon, QStringLiteral("Align all"), canvas, [canvas] { canvas->alignAll(); });
        menu->addAction(canvas->closeAllIcon, QStringLiteral("Close all"), canvas, [canvas] { canvas->closeAll(); });
        menu->addSeparator();
    }
    menu->addAction(canvas->loadImageIcon, QStringLiteral("Load image"), this, [this] { load_Img_callback(); });
    menu->addAction(canvas->loadResultIcon, QStringLiteral("Load result"), this, [this] { load_Res_callback(); });
    return menu->actions();
}

void Vis_Tab::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    contextMenuActions(&menu);
    // exec returns once the menu has closed, so the menu may live on the stack.
    menu.exec(event->globalPos());
}

// A cancelled dialog returns false before anything is changed. Otherwise the old pictures are
// dropped and the record is set to a picture with image number -1, which stands for a file loaded
// by hand and not one of the sequence.
bool Vis_Tab::loadImg() {
    const QString file = askOpenFile(QStringLiteral("Select an image file of the sequence"), text_filter());
    if (file.isEmpty()) return false;
    image_file_Load = file;
    image_raw = NdArray();
    image = NdArray();
    image_file.clear(); // read again even when it is the file shown
    ::VISpar& v = vis();
    // A spin box clamps to its minimum, so this must be lowered before -1 can be shown.
    visUi().spin_img->setMinimum(-1);
    v.set(Vis::image_file, QString());
    v.set(Vis::img, -1);
    v.set(Vis::type, 0);
    v.set(Vis::variable, namesPIV[Names::combo_dict].map().at("img").toText());
    v.set(Vis::variableKey, QStringLiteral("img"));
    FlagResetLevels = FlagResetSizes = true;
    cleanAxes();
    return true;
}

// The counterpart of loadImg for results: it empties the result map, selects the variable Mod and
// sets type 1. Here too a cancelled dialog leaves everything as it was.
bool Vis_Tab::loadRes() {
    const QString file = askOpenFile(QStringLiteral("Select a result file"),
                                      QStringLiteral("All files (*.mat *.plt);; .mat (*.mat);; .plt (*.plt)"));
    if (file.isEmpty()) return false;
    result_file_Load = file;
    result = ResultMap();
    result_file.clear();
    ::VISpar& v = vis();
    visUi().spin_img->setMinimum(-1);
    v.set(Vis::result_file, QString());
    v.set(Vis::img, -1);
    v.set(Vis::variable, namesPIV[Names::combo_dict].map().at("Mod").toText());
    v.set(Vis::variableKey, QStringLiteral("Mod"));
    v.set(Vis::type, 1);
    FlagResetLevels = FlagResetSizes = true;
    // The items on the axes belong to the data just dropped, so they and the pointers to them go
    // as well.
    cleanAxes();
    return true;
}
