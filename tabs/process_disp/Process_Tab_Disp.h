#pragma once
// The Process tab of a disparity-correction step: disparity iterations and
// frames, image interpolation (the Process tab's handlers), window sizes and
// spacings, correlation across the epipolar line and the outlier test of the
// disparity vectors, on the step's PROpar_Disp record.

#include "core/PROpar.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/process/Interp_handlers.h"

#include <optional>
#include <vector>

class Ui_ProcessTab_Disp;

class Process_Tab_Disp : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab starts on its own (initialize()); the main window
    // builds it without.
    explicit Process_Tab_Disp(QWidget* parent = nullptr, bool flagInit = false);
    ~Process_Tab_Disp() override;

    Ui_ProcessTab_Disp& ui();
    ::PROpar_Disp& pro() { return par<::PROpar_Disp>(); }

    void initialize();

    // The epipolar and filter half-widths stay within a quarter of the smaller window side.
    void adjustPROpar();
    // The standard-deviation threshold is shown while the outlier test runs.
    void setPROlayout();

    // The numbers of an IW text as Vect (height, vertical spacing, width, horizontal
    // spacing): fewer than four are completed with the last, more are ignored; none when
    // the text holds no number, or a window side under 4 or a spacing under 1.
    static std::optional<std::vector<int>> parseIW(const QString& text);
    static inline const QString IWRefused =
        QStringLiteral("IW sizes or spacings were assigned inconsistently! Please, retry!");

    // ------------------------------------------------------------ handlers
    Q_INVOKABLE bool line_edit_IW_action();
    Q_INVOKABLE void line_edit_IW_set();
    // Image interpolation, as on the Process tab.
    Q_INVOKABLE void combo_ImInt_action() {
        imageGroup().action(pro(), ::PROpar_Disp::F::IntIniz, ::PROpar_Disp::F::IntIniz_ind_list);
    }
    Q_INVOKABLE void combo_par_imshift_action() { combo_ImInt_action(); }
    Q_INVOKABLE void combo_par_pol_action() { combo_ImInt_action(); }
    Q_INVOKABLE void spin_order_action() { combo_ImInt_action(); }
    Q_INVOKABLE void combo_ImInt_set() {
        imageGroup().set(pro(), ::PROpar_Disp::F::IntIniz, ::PROpar_Disp::F::IntIniz_ind_list);
    }

private:
    ImageInterpGroup imageGroup() const { return ImageInterpGroup::find(this, QString()); }
};
