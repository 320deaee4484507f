#pragma once
// The Process tab of planar and stereo PIV steps: interrogation windows per
// pass, final iterations, type of process, interpolation, validation and
// windowing of the step's Process record. Every value shown here reaches the
// engine set-up through the run record.
//
// The display mode ("simple", "advanced", "expert") is PROpar::mode, one
// value for every step and every start at "simple".

#include "core/PROpar.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/process/Interp_handlers.h"

#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QStringList>

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QCustomPlot;
class QDialog;

class ClickableEditLabel;
class MyQLineEditNumber;
class Ui_ProcessTab;

class Process_Tab_Signals : public Tab_Signals {
    Q_OBJECT
public:
    using Tab_Signals::Tab_Signals;
};

class Process_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab starts on its own (initialize()); the main
    // window builds it without.
    explicit Process_Tab(QWidget* parent = nullptr, bool flagInit = false);
    // Made ahead of its form (buildForm() sets it up).
    Process_Tab(QWidget* parent, FormLater);
    ~Process_Tab() override;

    Ui_ProcessTab& ui();
    ::PROpar& pro() { return par<::PROpar>(); }

    void initialize();

    // ------------------------------------------------------------ hooks
    void adjustPROpar();
    void setPROlayout();
    // Resets one box: the fields of the group list `groupName` from the type
    // of process the record was made from.
    void reset_field(const RecordField<Value::List>& group);
    // Shows the reset buttons of the modified boxes.
    void setPushCollapBoxes();

    // ------------------------------------------------------------ custom types
    // The custom type that stands for "custom" when the library is empty.
    ::PROpar PROpar_custom{0};
    // The library: names and records, in list order.
    QStringList custom_top_items;
    std::vector<std::unique_ptr<::PROpar>> PROpar_customs;
    // Position of custom_top_name in the library, 0 when absent.
    int combo_custom_top_ind() const;
    // Applies the selected custom type (or PROpar_custom) to the record,
    // keeping its windows, identity, address, run state and links.
    void setPROpar_custom();

    // Loads the library into the tab (names and records).
    void setCustomTops();
    // Asks for a name and saves the record as a custom type; the name, or
    // empty when nothing was saved.
    QString save_as_custom();
    // Asks for the name of a custom type; replaceable (tests).
    std::function<std::pair<bool, QString>(QWidget* parent)> askCustomName;
    // Runs the dialog of the library; replaceable (tests).
    std::function<void(QWidget* parent)> runCustomDialog;
    Q_INVOKABLE bool button_save_custom_action();
    Q_INVOKABLE void button_edit_custom_action();

    // ------------------------------------------------------------ iteration table
    // The Output record's resolution (xres, pixels per mm along x) and pixel
    // aspect ratio (pixAR, y/x), for the MTF figure; the main window sets it.
    std::function<std::pair<double, double>()> outputResolution;
    // The data of the MTF figure of the finest level, refilled with the table.
    struct MtfData {
        std::vector<double> lam;
        std::vector<std::vector<double>> curves; // N iterations, then infinite
        QString title;
        double resolution = 0; // pixels per mm along the plotted direction
        int iterations = 0;    // the iterations of the first curve
        bool valid = false;
    } MTF;
    QPointer<QDialog> mtfWindow; // the last figure opened
    void table_iter_set();
    void table_iter_action();
    std::pair<QString, QString> calcStability(int k, const QString& VelWin, const QString& CorrWin);
    void tableContextMenuEvent(const QPoint& globalPos);
    Q_INVOKABLE void button_add_action();
    Q_INVOKABLE void button_delete_action();
    Q_INVOKABLE bool button_mtf_action();
    void drawMtf(QCustomPlot* plot) const;

    // ------------------------------------------------------------ readiness
    // The step's Output record at an address, for the readiness check; the
    // main window sets it (without it the check has nothing to test against).
    std::function<const ::TABpar*(const Value& ind)> outputRecordAt;
    // The engine's set-up check of the record at `ind` on the Output record's
    // image size: OptionDone 0 with the engine's reason when refused.
    void checkPROpar(const Value& ind);

    // ------------------------------------------------------------ configuration file
    // Asks for the file name of the export; replaceable (tests). Empty: cancelled.
    std::function<QString(QWidget* parent)> cfgFileDialog;
    // Writes the record as a PIV process configuration file; failures are
    // shown in a warning and printed, never raised.
    void exportCfg(const QString& fileName);

    // ------------------------------------------------------------ handlers
    Q_INVOKABLE void combo_mode_action();
    Q_INVOKABLE void combo_mode_set();
    Q_INVOKABLE bool button_save_cfg_action();
    Q_INVOKABLE void combo_top_action();
    Q_INVOKABLE void button_CollapBox_top_action() { combo_top_action(); }
    Q_INVOKABLE void combo_custom_top_action();
    Q_INVOKABLE void combo_custom_top_preset();
    Q_INVOKABLE void combo_custom_top_set();
    Q_INVOKABLE void button_CollapBox_FinIt_action() { reset_field(::PROpar::F::FinalIt_fields); }
    Q_INVOKABLE void button_CollapBox_Interp_action() { reset_field(::PROpar::F::Int_fields); }
    Q_INVOKABLE void button_CollapBox_Validation_action() { reset_field(::PROpar::F::Validation_fields); }
    Q_INVOKABLE void button_CollapBox_Windowing_action() { reset_field(::PROpar::F::Wind_fields); }

    // Interrogation windows and final iterations.
    // Live check of the typed list of field i (not wrapped, no version).
    void edit_Wind_vectors(int i);
    // Stores the list of field i in Vect (on leaving the field or on Return).
    void set_Wind_vectors(int i);
    // The limit of the final-iteration interpolation.
    void check_more_iter();
    Q_INVOKABLE void line_edit_size_action() { set_Wind_vectors(0); }
    Q_INVOKABLE void line_edit_spacing_action() { set_Wind_vectors(1); }
    Q_INVOKABLE void line_edit_size_2_action() { set_Wind_vectors(2); }
    Q_INVOKABLE void line_edit_spacing_2_action() { set_Wind_vectors(3); }
    Q_INVOKABLE void line_edit_size_set();
    Q_INVOKABLE void button_more_size_action();
    Q_INVOKABLE void check_Bordo_action();
    Q_INVOKABLE void spin_final_iter_preset();
    Q_INVOKABLE void spin_final_iter_set();
    Q_INVOKABLE void spin_final_iter_action();
    Q_INVOKABLE void check_DC_action();
    Q_INVOKABLE void check_DC_set();

    // Interpolation.
    Q_INVOKABLE void combo_ImInt_action() {
        imageGroup(false).action(pro(), ::PROpar::F::IntIniz, ::PROpar::F::IntIniz_ind_list);
    }
    Q_INVOKABLE void combo_par_imshift_action() { combo_ImInt_action(); }
    Q_INVOKABLE void combo_par_pol_action() { combo_ImInt_action(); }
    Q_INVOKABLE void spin_order_action() { combo_ImInt_action(); }
    Q_INVOKABLE void combo_ImInt_2_action() {
        imageGroup(true).action(pro(), ::PROpar::F::IntFin, ::PROpar::F::IntFin_ind_list);
    }
    Q_INVOKABLE void combo_par_imshift_2_action() { combo_ImInt_2_action(); }
    Q_INVOKABLE void combo_par_pol_2_action() { combo_ImInt_2_action(); }
    Q_INVOKABLE void spin_order_2_action() { combo_ImInt_2_action(); }
    Q_INVOKABLE void combo_int_vel_action() { VelocityInterpGroup::find(this).action(pro(), ::PROpar::F::IntVel); }
    Q_INVOKABLE void spin_VelInt_order_action() { combo_int_vel_action(); }
    Q_INVOKABLE void combo_ImInt_set() {
        imageGroup(false).set(pro(), ::PROpar::F::IntIniz, ::PROpar::F::IntIniz_ind_list);
    }
    Q_INVOKABLE void combo_ImInt_2_set() {
        imageGroup(true).set(pro(), ::PROpar::F::IntFin, ::PROpar::F::IntFin_ind_list);
    }
    Q_INVOKABLE void combo_int_vel_set() { VelocityInterpGroup::find(this).set(pro(), ::PROpar::F::IntVel); }
    Q_INVOKABLE void combo_correlation_action();
    Q_INVOKABLE void combo_correlation_set();
    Q_INVOKABLE void button_more_iter_action();
    Q_INVOKABLE void spin_final_it_action();
    Q_INVOKABLE void spin_final_it_set();

    // Validation.
    Q_INVOKABLE void radio_MedTest_action();
    Q_INVOKABLE void radio_SNTest_action();
    Q_INVOKABLE void radio_CPTest_action();
    Q_INVOKABLE void radio_Nogueira_action();
    Q_INVOKABLE void radio_Nogueira_set();
    Q_INVOKABLE void combo_TypeMed_set();

    // Windowing of the selected row.
    Q_INVOKABLE void combo_Wind_Corr_type_action() { windowAction(true); }
    Q_INVOKABLE void combo_par_tophat_2_action() { windowAction(true); }
    Q_INVOKABLE void combo_par_Nog_2_action() { windowAction(true); }
    Q_INVOKABLE void combo_par_Bla_2_action() { windowAction(true); }
    Q_INVOKABLE void combo_par_Har_2_action() { windowAction(true); }
    Q_INVOKABLE void spin_par_Gauss_2_action() { windowAction(true); }
    Q_INVOKABLE void combo_Wind_Vel_type_action() { windowAction(false); }
    Q_INVOKABLE void combo_par_tophat_action() { windowAction(false); }
    Q_INVOKABLE void combo_par_Nog_action() { windowAction(false); }
    Q_INVOKABLE void combo_par_Bla_action() { windowAction(false); }
    Q_INVOKABLE void combo_par_Har_action() { windowAction(false); }
    Q_INVOKABLE void spin_par_Gauss_action() { windowAction(false); }
    Q_INVOKABLE void combo_Wind_Corr_type_set() { windowSet(true); }
    Q_INVOKABLE void combo_Wind_Vel_type_set() { windowSet(false); }
    Q_INVOKABLE void spin_Wind_halfwidth_action();
    Q_INVOKABLE void spin_Wind_halfwidth_set();
    Q_INVOKABLE void combo_MaxDisp_type_action();
    Q_INVOKABLE void combo_MaxDisp_type_set();
    Q_INVOKABLE void combo_MaxDisp_relative_action() { combo_MaxDisp_action(); }
    Q_INVOKABLE void spin_MaxDisp_absolute_action() { combo_MaxDisp_action(); }
    void combo_MaxDisp_action();
    Q_INVOKABLE void check_DC_it_action();
    Q_INVOKABLE void radio_Adaptative_action();
    Q_INVOKABLE void spin_MaxC_preset();
    Q_INVOKABLE void spin_MinC_preset();
    Q_INVOKABLE void spin_LarMax_preset();
    Q_INVOKABLE void spin_LarMin_preset();
    void spin_LarMin_changing();
    Q_INVOKABLE void line_edit_IW_action();
    Q_INVOKABLE void line_edit_IW_set();
    void line_edit_IW_addfuncin();
    // Acronym and description of a window code, for the iteration table.
    static std::pair<QString, QString> combo_Wind_Vel_acr_optionText(int code);

protected:
    void setUpTab() override;

private:
    // The custom type files whose mended values this tab has told.
    QSet<QString> toldMends_;
    enum class Verdict { stable, unstable, undefined };
    // Inputs of the model of one direction of one row.
    struct StabilityKey {
        int size, corr, halfWidth, vel, spacing, IntVel, NIterazioni;
        bool operator<(const StabilityKey& o) const {
            return std::tie(size, corr, halfWidth, vel, spacing, IntVel, NIterazioni) <
                   std::tie(o.size, o.corr, o.halfWidth, o.vel, o.spacing, o.IntVel, o.NIterazioni);
        }
    };
    struct StabilityModel {
        Verdict verdict = Verdict::undefined;
        std::vector<double> lam;
        std::vector<std::vector<double>> curves;
    };
    std::shared_ptr<const StabilityModel> stabilityModel(const StabilityKey& key);
    // The models of the tables shown lately, in two generations: a model
    // used again moves to the newer, and the older goes when the newer is
    // full, so that an edit pays only for the rows it changed.
    using ModelCache = std::map<StabilityKey, std::shared_ptr<const StabilityModel>>;
    ModelCache modelCache_, olderModels_;
    // The form's tip of the add button, shown again below the bound of rows.
    QString addRowTip_;

    ImageInterpGroup imageGroup(bool final) const;
    void windowAction(bool correlation);
    void windowSet(bool correlation);
    void setPROlayout_Wind();
    // Level of the selected row (the adaptive row uses the finest) and the
    // smaller side of its window.
    int selectedLevel();
    int smallerSide(int level);
    void setTables();
    void setupIWWidgets();
    void setupTable();
    void setPROlayout_mode();
    void setPROlayout_IW();
    void setPROlayout_ToP();
    void setPROlayout_Int();
    void setPROlayout_Valid();
    void showMedTestwid();
    void showSNTestwid();
    void showCPTestwid();
    void showNogTestwid();
    void adjustResetFlags();
    void adjustWindowVectors();
    const ::PROpar* selectedCustom() const;

    std::vector<MyQLineEditNumber*> Vect_widgets;
    std::vector<ClickableEditLabel*> Vect_Lab_widgets;
    QIcon icon_plus, icon_minus;
    QPixmap Lab_greenv, Lab_redx, Lab_warning;
    QStringList tableHeaders;
};
