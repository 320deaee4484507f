// Process tab: interrogation windows per pass and final iterations.

#include "tabs/process/Process_Tab.h"

#include "ui_Process_Tab.h"

#include "tabs/process/Process_Tab_tools.h"

using namespace ProcessTools;

namespace {
using Pro = PROpar::F;
}

// Passes the window lists, the final iterations and the direct-correlation switch between widgets
// and record. While the user types, a field is merely checked: its mark and its entry in VectFlag
// change, not the lists. Leaving the field parses the text again, stores Vect and Nit if it is
// valid, and in either case refills the four fields from the record, which then sets the marks
// from VectFlag.
void Process_Tab::edit_Wind_vectors(int i) {
    const WindowList typed = parseWindowList(Vect_widgets.at(std::size_t(i))->text(), holdsSizes(i));
    ClickableEditLabel* markLabel = Vect_Lab_widgets.at(std::size_t(i));
    if (typed.valid()) {
        markLabel->setPixmap(QPixmap());
    } else {
        markLabel->setPixmap(Lab_warning);
        markLabel->setToolTip(typed.error);
    }
    Value& flags = pro()[Pro::VectFlag];
    if (flags.isList() && flags.size() > std::size_t(i)) flags[std::size_t(i)] = typed.valid();
}

void Process_Tab::set_Wind_vectors(int i) {
    ::PROpar& r = pro();
    const WindowList typed = parseWindowList(Vect_widgets.at(std::size_t(i))->text(), holdsSizes(i));
    if (typed.valid()) {
        const WindowEdit edit =
            editWindows(vectLists(r[Pro::Vect]), r.get(Pro::Nit), i, typed.entries, r.get(Pro::flag_rect_wind));
        // The edit hands back the level count along with the lists; both are stored so that Nit
        // keeps matching the lengths in Vect.
        r.set(Pro::Nit, edit.Nit);
        r.set(Pro::Vect, vectValue(edit.Vect));
    }
    // An invalid text is dropped: the fields show the stored lists again.
    line_edit_size_set();
}

void Process_Tab::line_edit_size_set() {
    ::PROpar& r = pro();
    const auto lists = vectLists(r[Pro::Vect]);
    for (std::size_t i = 0; i < 4; ++i) {
        const QString text = joinList(lists[i]);
        // A changed text runs the live check first, which sets the flag.
        if (Vect_widgets[i]->text() != text) Vect_widgets[i]->setText(text);
        const bool ok = r[Pro::VectFlag].isList() && r[Pro::VectFlag].size() > i && r[Pro::VectFlag][i].toBool();
        Vect_Lab_widgets[i]->setPixmap(ok ? Lab_greenv : Lab_redx);
        // A failed list keeps its tip, so the reason left by the live check can still be read
        // beside the red mark.
        if (ok) Vect_Lab_widgets[i]->setToolTip(QString());
    }
    check_more_iter();
}

void Process_Tab::button_more_size_action() {
    ::PROpar& r = pro();
    const bool rect = !r.get(Pro::flag_rect_wind);
    r.set(Pro::flag_rect_wind, rect);
    if (!rect) {
        Value& V = r[Pro::Vect];
        // Back to square windows: the second direction takes the first one's sizes and spacings,
        // so sizes 64, 32 against 128, 64 become 64, 32 in both.
        V[2] = V[0];
        V[3] = V[1];
    }
}

void Process_Tab::check_Bordo_action() { pro().set(Pro::FlagBordo, ui().check_Bordo->isChecked() ? 1 : 0); }

void Process_Tab::spin_final_iter_preset() {
    MyQSpin* spin = ui().spin_final_iter;
    // The lower limit depends on FlagAdaptative, so this has to run before the value is set.
    spin->setRange(pro().get(Pro::FlagAdaptative) ? PROpar::minNIterAdaptative : 0, 99);
}

void Process_Tab::spin_final_iter_set() { ui().spin_final_iter->setValue(pro().get(Pro::NIterazioni)); }

void Process_Tab::spin_final_iter_action() {
    pro().set(Pro::NIterazioni, ui().spin_final_iter->value());
    check_more_iter();
}

void Process_Tab::check_DC_action() {
    ::PROpar& r = pro();
    const int on = ui().check_DC->isChecked() ? 1 : 0;
    r.set(Pro::FlagDirectCorr, on);
    // The general switch overwrites the per-row entries, so choices made for single rows are lost.
    for (Value& dc : r[Pro::vDC].list()) dc = on;
}

void Process_Tab::check_DC_set() { ui().check_DC->setChecked(pro().get(Pro::FlagDirectCorr) != 0); }
