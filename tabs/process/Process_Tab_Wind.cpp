// Process tab: weighting windows, maximum displacement, direct correlation
// and the IW sizes of the row selected in the iteration table, and the
// adaptive process.

#include "tabs/process/Process_Tab.h"

#include "ui_Process_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "tabs/process/Process_Tab_tools.h"

#include <QRegularExpression>

using namespace ProcessTools;

namespace {

using Pro = PROpar::F;

using ProcessTools::toInt;

// The widgets that edit one of the two window choices, so that windowAction and windowSet each
// serve both with a single body. The pointers refer to widgets of the form; the struct owns none
// of them.
struct WindowWidgets {
    QComboBox* family;
    QStackedWidget* stack;
    QComboBox* tophat;
    QComboBox* nog;
    QComboBox* har;
    QDoubleSpinBox* gauss;
};

// The initialiser order must follow the members of WindowWidgets. Three neighbouring members are
// combo boxes, so swapping two of them would still compile and then write the wrong code.
WindowWidgets windowWidgets(Ui_ProcessTab& u, bool correlation) {
    if (correlation)
        return {u.combo_Wind_Corr_type, u.w_Wind_par_2, u.combo_par_tophat_2, u.combo_par_Nog_2, u.combo_par_Har_2,
                u.spin_par_Gauss_2};
    return {u.combo_Wind_Vel_type, u.w_Wind_par, u.combo_par_tophat, u.combo_par_Nog, u.combo_par_Har,
            u.spin_par_Gauss};
}

// The row's four IW numbers in display order: height, width, vertical and
// horizontal spacing.
std::vector<int> rowNumbers(const std::vector<std::vector<int>>& V, int k) {
    // V must hold four lists, as vectLists returns. at() throws when a list has no entry k, and a
    // negative k turns into a huge index and throws too.
    const auto at = std::size_t(k);
    return {V[0].at(at), V[2].at(at), V[1].at(at), V[3].at(at)};
}

// No space after the comma, unlike joinList, to keep the hint in label_info short.
QString joinComma(const std::vector<int>& v) {
    QStringList parts;
    for (int x : v) parts << QString::number(x);
    return parts.join(QLatin1Char(','));
}

} // namespace

std::pair<QString, QString> Process_Tab::combo_Wind_Vel_acr_optionText(int code) {
    return windowAcrOptionText(code);
}

// In adaptive mode the table has one row beyond the regular ones, with index Nit. It is mapped to
// the last regular level: Nit 3 and row 3 give 2. An Nit of 0 counts as 1, so the bounds of the
// clamp cannot cross.
int Process_Tab::selectedLevel() {
    const int Nit = std::max(1, toInt(pro()[Pro::Nit]));
    return std::clamp(toInt(pro()[Pro::row]), 0, Nit - 1);
}

// List 0 holds heights and list 2 widths. A level without both gives 0, which the callers here
// raise to a limit of 1 pixel or convert without dividing by it.
int Process_Tab::smallerSide(int level) {
    const auto V = vectLists(pro()[Pro::Vect]);
    const auto at = std::size_t(level);
    if (V[0].size() <= at || V[2].size() <= at) return 0;
    return std::min(V[0][at], V[2][at]);
}

// ---------------------------------------------------------------- windows

void Process_Tab::windowAction(bool correlation) {
    const WindowWidgets w = windowWidgets(ui(), correlation);
    ::PROpar& r = pro();
    const RecordField<int> mirror = correlation ? Pro::FlagWindowing : Pro::FlagCalcVel;
    // The old code is passed along because windowCode returns it unchanged when the family text is
    // not a known item.
    const int code = windowCode(w.family->currentText(), toInt(r[mirror]), w.tophat->currentIndex(),
                                w.nog->currentIndex(), w.har->currentIndex(), w.gauss->value());
    r.set(mirror, code);
    Value& list = r[correlation ? Pro::vFlagWindowing : Pro::vFlagCalcVel];
    const auto row = std::size_t(toInt(r[Pro::row]));
    // The scalar field mirrors the selected row and the list holds one code per row, so both are
    // written to stay in step. A negative row becomes a huge unsigned number and fails the size
    // test.
    if (list.isList() && row < list.size()) list[row] = code;
    r.set(Pro::col, correlation ? 1 : 2);
}

void Process_Tab::windowSet(bool correlation) {
    const WindowWidgets w = windowWidgets(ui(), correlation);
    // Reverse of windowAction: code 21 selects family 1, page 2, index 1, and code 125 shows
    // family 6 with alpha 2.5. A code that windowDisplay does not know leaves the widgets as they
    // are.
    const std::optional<WindowDisplay> d =
        windowDisplay(toInt(pro()[correlation ? Pro::FlagWindowing : Pro::FlagCalcVel]));
    if (!d) return;
    // Family 0 covers codes 0, 3 and 4; the choice of DC type is shown for the other families
    // only.
    if (correlation && PROpar::Flag_type_of_DCs) ui().w_type_of_DCs->setVisible(d->family != 0);
    w.family->setCurrentIndex(w.family->findText(PROpar::Wind_items.at(d->family)));
    // Page 0 stands for a family without a parameter, so the whole stack is hidden.
    w.stack->setVisible(d->page != 0);
    w.stack->setCurrentIndex(d->page);
    if (d->page == 1) w.tophat->setCurrentIndex(d->index);
    if (d->page == 2) w.nog->setCurrentIndex(d->index);
    if (d->page == 4) w.har->setCurrentIndex(d->index);
    if (d->page == 5) w.gauss->setValue(d->alpha);
}

void Process_Tab::spin_Wind_halfwidth_action() {
    ::PROpar& r = pro();
    const int h = ui().spin_Wind_halfwidth->value();
    // As with the window codes, the scalar mirror and the entry of the selected row are written
    // together.
    r.set(Pro::SemiDimCalcVel, h);
    const auto row = std::size_t(toInt(r[Pro::row]));
    if (row < r[Pro::vSemiDimCalcVel].size()) r[Pro::vSemiDimCalcVel][row] = h;
    r.set(Pro::col, 2);
}

void Process_Tab::spin_Wind_halfwidth_set() { ui().spin_Wind_halfwidth->setValue(toInt(pro()[Pro::SemiDimCalcVel])); }

// ---------------------------------------------------------------- maximum displacement

void Process_Tab::combo_MaxDisp_type_action() {
    ::PROpar& r = pro();
    // The conversion depends on the window size of the row. With a 32 by 48 window, m is 32: a
    // relative -4 becomes 8 pixels, and switching back gives 32 / 8, hence -4 again.
    const int m = smallerSide(selectedLevel());
    const int MaxDisp = toInt(r[Pro::MaxDisp]);
    const bool absolute = ui().combo_MaxDisp_type->currentIndex() == 1;
    const int value = absolute ? maxDispToAbsolute(MaxDisp, m) : maxDispToRelative(MaxDisp, m);
    // An absolute value is at least one pixel.
    r.set(Pro::MaxDisp, absolute ? std::max(1, value) : value);
    const auto row = std::size_t(toInt(r[Pro::row]));
    if (row < r[Pro::vMaxDisp].size()) r[Pro::vMaxDisp][row] = r[Pro::MaxDisp];
    r.set(Pro::col, 3);
}

void Process_Tab::combo_MaxDisp_action() {
    Ui_ProcessTab& u = ui();
    ::PROpar& r = pro();
    // The sign tells the two kinds apart: positive values are pixels, negative ones a divisor of
    // the smaller side. Indices 0 to 3 store -2 to -5, so index 1 means one third. The clamp also
    // covers index -1, when nothing is selected.
    if (u.combo_MaxDisp_type->currentIndex() == 1)
        r[Pro::MaxDisp] = u.spin_MaxDisp_absolute->value();
    else
        r[Pro::MaxDisp] = -(2 + std::clamp(u.combo_MaxDisp_relative->currentIndex(), 0, 3));
    const auto row = std::size_t(toInt(r[Pro::row]));
    if (row < r[Pro::vMaxDisp].size()) r[Pro::vMaxDisp][row] = r[Pro::MaxDisp];
    r.set(Pro::col, 3);
}

void Process_Tab::combo_MaxDisp_type_set() {
    Ui_ProcessTab& u = ui();
    const int MaxDisp = toInt(pro()[Pro::MaxDisp]);
    // Zero counts as absolute, in line with maxDispToAbsolute, which divides only for negative
    // values.
    const bool relative = MaxDisp < 0;
    u.combo_MaxDisp_type->setCurrentIndex(relative ? 0 : 1);
    u.w_MaxDisp_par->setCurrentIndex(relative ? 0 : 1);
    if (relative) {
        // Inverse of the coding in combo_MaxDisp_action: -3 gives index 1. Divisors outside 2 to 5
        // show the nearest entry.
        u.combo_MaxDisp_relative->setCurrentIndex(std::clamp(-MaxDisp, 2, 5) - 2);
    } else {
        // The limit only: the adjust hook keeps the record within it.
        u.spin_MaxDisp_absolute->setMaximum(std::max(1, smallerSide(selectedLevel()) / 2));
        // Must follow setMaximum, since a spin box cuts a new value to the range in force at that
        // moment.
        u.spin_MaxDisp_absolute->setValue(MaxDisp);
    }
}

// ---------------------------------------------------------------- direct correlation and adaptive process

void Process_Tab::check_DC_it_action() {
    ::PROpar& r = pro();
    // Direct correlation has no scalar mirror here; only the row's entry changes. fitToRows sets
    // these entries to 0 while FlagDirectCorr is off.
    const auto row = std::size_t(toInt(r[Pro::row]));
    if (row < r[Pro::vDC].size()) r[Pro::vDC][row] = ui().check_DC_it->isChecked() ? 1 : 0;
    r.set(Pro::col, 4);
}

void Process_Tab::radio_Adaptative_action() {
    ::PROpar& r = pro();
    // Raises the iteration count to the adaptive minimum but never lowers a larger one. The flag
    // is read from the record, so it must be stored before this runs.
    if (toInt(r[Pro::FlagAdaptative]) && toInt(r[Pro::NIterazioni]) < PROpar::minNIterAdaptative)
        r.set(Pro::NIterazioni, PROpar::minNIterAdaptative);
}

// This and the next three presets keep each minimum strictly below its maximum, by 0.01 or by 1.
// The bound comes from the record, so it has to be set again whenever the partner value changes:
// LarMin 10 lets LarMax start at 11.
void Process_Tab::spin_MaxC_preset() { ui().spin_MaxC->setMinimum(pro().get(Pro::MinC) + 0.01); }

void Process_Tab::spin_MinC_preset() { ui().spin_MinC->setMaximum(pro().get(Pro::MaxC) - 0.01); }

void Process_Tab::spin_LarMax_preset() { ui().spin_LarMax->setMinimum(toInt(pro()[Pro::LarMin]) + 1); }

void Process_Tab::spin_LarMin_preset() { ui().spin_LarMin->setMaximum(toInt(pro()[Pro::LarMax]) - 1); }

void Process_Tab::spin_LarMin_changing() {
    ::PROpar& r = pro();
    // In adaptive mode the half-width of the last regular row equals LarMin, as fitToRows stores
    // it. Its own spin box is disabled there, so it follows the LarMin box while that is being
    // changed.
    if (toInt(r[Pro::FlagAdaptative]) && toInt(r[Pro::row]) == toInt(r[Pro::Nit]) - 1)
        ui().spin_Wind_halfwidth->setValue(ui().spin_LarMin->value());
}

// ---------------------------------------------------------------- IW of the selected row

void Process_Tab::line_edit_IW_set() {
    const auto V = vectLists(pro()[Pro::Vect]);
    if (V[0].empty()) return;
    ui().line_edit_IW->setText(joinList(rowNumbers(V, selectedLevel())));
}

void Process_Tab::line_edit_IW_action() {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    ::PROpar& r = pro();
    // Kept as long long so that a number too big for int meets the limits before it is narrowed.
    // Anything but digits separates, so "32x32 16,16" is read as four numbers.
    std::vector<long long> typed;
    for (auto it = digits.globalMatch(ui().line_edit_IW->text()); it.hasNext();)
        typed.push_back(it.next().captured().toLongLong());
    // Fewer than four numbers leave the record as it is; those after the fourth are ignored.
    if (typed.size() < 4) return;
    auto V = vectLists(r[Pro::Vect]);
    const int Nit = int(V[0].size());
    const int row = toInt(r[Pro::row]);
    // Nit is counted from the stored heights. The extra adaptive row has index Nit and no sizes of
    // its own, so it is turned away.
    if (row < 0 || row >= Nit) return;
    // Display order: height, width, vertical spacing, horizontal spacing.
    const std::size_t list[4] = {0, 2, 1, 3};
    bool consistent = true;
    const QString* refusal = nullptr;
    // Each of the four lists may stay equal or fall from row to row. With heights 64, 32, 16 the
    // middle row accepts 16 to 64. Nothing is written until all four numbers have passed.
    for (std::size_t j = 0; j < 4; ++j) {
        const long long v = typed[j];
        const auto& L = V[list[j]];
        const bool sizes = holdsSizes(int(list[j]));
        const ProcessLimit& bound = windowLimit(sizes);
        if (v < bound.lo || v > bound.hi) {
            // The first number out of range decides the message, which takes precedence over the
            // one for inconsistent rows. The pointer requires outOfRange to return a reference to
            // a string that outlives the loop.
            if (!refusal) refusal = &outOfRange(sizes);
        } else if (row > 0 && v > L[std::size_t(row - 1)]) consistent = false;
        else if (row < Nit - 1 && v < L[std::size_t(row + 1)]) consistent = false;
    }
    if (!refusal && consistent) {
        for (std::size_t j = 0; j < 4; ++j) V[list[j]][std::size_t(row)] = int(typed[j]);
        r.set(Pro::Vect, vectValue(V));
    } else {
        showTip(this, refusal ? *refusal
                              : QStringLiteral("IW sizes or spacings were assigned inconsistently! Please, retry!"));
        line_edit_IW_set(); // the row as kept, not the entry refused
    }
    // Worked out over all rows, since one row with unequal sides or spacings is enough: 32 by 32
    // with spacings 16 and 8 sets the flag. After a refusal V still holds the stored lists.
    bool rect = false;
    for (int k = 0; k < Nit; ++k)
        rect = rect || V[0][std::size_t(k)] != V[2][std::size_t(k)] || V[1][std::size_t(k)] != V[3][std::size_t(k)];
    r.set(Pro::flag_rect_wind, rect);
}

void Process_Tab::line_edit_IW_addfuncin() {
    const auto V = vectLists(pro()[Pro::Vect]);
    const int Nit = int(V[0].size());
    const int k = toInt(pro()[Pro::row]);
    QStringList parts;
    // The limits shown are those line_edit_IW_action enforces: the next row is the minimum and the
    // previous row the maximum. The first row has no maximum and the last no minimum. The extra
    // adaptive row, k equal to Nit, shows the last regular row as its maximum.
    if (k < Nit - 1 && k >= 0) parts << QStringLiteral("min. = [") + joinComma(rowNumbers(V, k + 1)) + QLatin1Char(']');
    if (k > 0 && k - 1 < Nit) parts << QStringLiteral("max. = [") + joinComma(rowNumbers(V, k - 1)) + QLatin1Char(']');
    const QString hint = parts.isEmpty() ? QStringLiteral("Select arbitrary sizes and spacings")
                                         : parts.join(QStringLiteral(",   "));
    myQTableWidget* table = ui().table_iter;
    const QString info = k >= 0 && k < table->RowInfo.size() ? table->RowInfo.at(k) : QString();
    ui().label_info->setText(hint + QStringLiteral("<br>") + info);
    ui().label_info->show();
}

// ---------------------------------------------------------------- layout

void Process_Tab::setPROlayout_Wind() {
    Ui_ProcessTab& u = ui();
    ::PROpar& r = pro();
    const int Nit = toInt(r[Pro::Nit]);
    const int row = toInt(r[Pro::row]);
    const bool adaptive = toInt(r[Pro::FlagAdaptative]) != 0;
    u.w_adaptative_iter->setVisible(adaptive);
    u.w_Adaptative->setVisible(adaptive);
    u.table_iter->resizeInfoLabel();
    u.button_mtf->setVisible(row == Nit - 1);
    // False on the extra adaptive row, whose index is Nit; the editors of row values are then
    // disabled.
    const bool regular = row < Nit;
    const QList<QWidget*> rowEditors{u.edit_IW,           u.button_add,         u.combo_Wind_Vel_type,
                                     u.w_Wind_par,        u.combo_Wind_Corr_type, u.w_Wind_par_2,
                                     u.combo_MaxDisp_type, u.combo_MaxDisp_relative, u.spin_MaxDisp_absolute};
    for (QWidget* w : rowEditors)
        w->setEnabled(regular);
    // At the bound of rows the add button says why it adds none.
    const bool full = Nit >= kMaxWindowRows;
    u.button_add->setEnabled(regular && !full);
    u.button_add->setToolTip(full ? kTooManyRows : addRowTip_);
    // One regular row must remain, so deletion needs Nit above 1. The extra adaptive row can be
    // deleted even when Nit is 1.
    u.button_delete->setEnabled((regular && Nit > 1) || (adaptive && row == Nit));
    // On the last regular row of an adaptive process the half-width is tied to LarMin and is not
    // edited here.
    u.spin_Wind_halfwidth->setEnabled(regular && !(adaptive && row == Nit - 1));
    u.check_DC_it->setEnabled(regular && toInt(r[Pro::FlagDirectCorr]) != 0);
    // Taken from the list rather than from Nit, because fitToRows appends an entry for the
    // adaptive row. Three regular rows plus that one give n = 4 and a table of 110 pixels plus the
    // frame.
    const int n = int(r[Pro::vFlagCalcVel].size());
    // Header and rows, 22 pixels each, inside the frame: every row shows.
    const int tableHeight = (n + 1) * 22 + 2 * u.table_iter->frameWidth();
    u.table_iter->setMinimumHeight(tableHeight);
    u.table_iter->setMaximumHeight(tableHeight);
    CollapsibleBox* box = u.CollapBox_Windowing;
    // Grows with the table: n = 4 gives 310, and 330 for the opened height. Both are set before
    // on_click runs.
    box->heightArea = (n + 1) * 22 + 200;
    box->heightOpened = box->heightArea + 20;
    box->on_click();
}
