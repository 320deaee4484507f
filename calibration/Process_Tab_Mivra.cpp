/*
 * Holds the option lists, tips and rules of the process step's form. The constructor registers the
 * tables and hands two callbacks to the base tab: adjustPROpar() forces the record into a
 * consistent state, and setPROlayout() shows or hides widgets from that record without changing
 * it. Most choices hang on CalibProcType and CamMod, which are stored as positions in the option
 * lists, so reordering a list changes the meaning of the numbers tested in the rules.
 */
#include "calibration/Process_Tab_Mivra.h"

#include "ui_Process_Tab_Mivra.h"

#include "core/Fluxa_dialogs.h"
#include "core/PrintQZ.h"

#include <numeric>

namespace {

using ProM = PROpar_Mivra::F;

// Gives 0, 1, 2 for n = 3, the order in which each option stands at its own place, and an empty
// list for 0.
QList<int> identity(qsizetype n) {
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Empties a combo and fills it with `items`, without signals.
void refill(QComboBox* combo, const QStringList& items) {
    // Clearing and filling would otherwise emit index changes, which handlers could take for a
    // choice by the user.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
}

} // namespace

// The position is the stored DotColor value: 0 for black, 1 for white. The button handlers below
// rely on it.
const QStringList Process_Tab_Mivra::DotColor_labels = {QStringLiteral("Black dot"), QStringLiteral("White dot")};
// Values of 3 and above are the pinhole models, and 4 is the one with a cylinder. The layout code
// tests these numbers directly.
const QStringList Process_Tab_Mivra::CamMod_items = {QStringLiteral("polynomial"), QStringLiteral("rational"),
                                                     QStringLiteral("tri-polynomial"), QStringLiteral("pinhole"),
                                                     QStringLiteral("pinhole + cylinder")};
// Each entry extends an earlier one, and the first three don't involve the cylinder. This is why
// the rules can cut the list after index 2.
const QStringList Process_Tab_Mivra::CorrMod_items = {QStringLiteral("a: no correction"),
                                                      QStringLiteral("b: radial distortions"),
                                                      QStringLiteral("c: b + tangential distortions"),
                                                      QStringLiteral("d: c + cylinder origin"),
                                                      QStringLiteral("e: d + cylinder rotation"),
                                                      QStringLiteral("f: e + cylinder radius and thickness"),
                                                      QStringLiteral("g: f + refractive index ratio")};

// Built once, on the first call, when the two static lists above are copied in. That call must
// therefore come after those lists have been constructed.
const QList<std::pair<QString, QStringList>>& Process_Tab_Mivra::optionTables() {
    static const QList<std::pair<QString, QStringList>> tables = {
        {QStringLiteral("DotTypeSearch"),
         {"cross-correlation mask", "top hat mask with tight tails", "top hat mask with broad tails", "Gaussian mask",
          "interpolation", "centroid"}},
        {QStringLiteral("TargetType"), {"single plane", "double plane"}},
        {QStringLiteral("CamMod"), CamMod_items},
        {QStringLiteral("CorrMod"), CorrMod_items},
        {QStringLiteral("CalibProcType"), {"standard", "unknown planes", "equation of the plane", "cylinder"}},
        {QStringLiteral("CorrMod_Cyl"),
         {"a: cylinder origin and rotation", "b: a + cylinder thickness", "c: b + refractive index (n) ratio",
          "d: b + internal radius", "e: a + internal radius and n ratio", "f: all cylinder parameters"}},
    };
    return tables;
}

// Takes the bare field name, such as "CamMod", without the "_items" ending used for the registered
// tables. An unknown name gives an empty list.
QStringList Process_Tab_Mivra::optionTable(const QString& field) {
    for (const auto& [name, items] : optionTables())
        if (name == field) return items;
    return {};
}

Process_Tab_Mivra::Process_Tab_Mivra(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_ProcessTab_Mivra>(), std::make_unique<::PROpar_Mivra>()) {
    setTABname(QStringLiteral("Process_Mivra"));
    // Each field gets two tables, for example "CamMod_items" and "CamMod_order", the second being
    // the plain order 0 to n - 1.
    for (const auto& [name, items] : optionTables()) {
        setItemTable(name + QStringLiteral("_items"), items);
        setOrderTable(name + QStringLiteral("_order"), identity(items.size()));
    }
    setTipTable(QStringLiteral("spin_tips"),
                {{"DotThresh", "Threshold on maximum/minimum value for search of control points"},
                 {"DotDiam", "Dot diameter in pixels (search radius is 2.5 times this value)"},
                 {"DotDx", "Spacing of dots along x on each level of the target"},
                 {"DotDy", "Spacing of dots along y on each level of the target"},
                 {"OriginXShift", "Shift of the origin along x on the second level of the target"},
                 {"OriginYShift", "Shift of the origin along y on the second level of the target"},
                 {"OriginZShift", "Shift of the origin along z on the second level of the target"},
                 {"XDeg", "Degree of polynomial along x"},
                 {"YDeg", "Degree of polynomial along y"},
                 {"ZDeg", "Degree of polynomial along z"},
                 {"PixAR", "Pixel aspect ratio (y/x)"},
                 {"PixPitch", "Pixel pitch in millimeter units"},
                 {"CylRad", "Initial value for cylinder internal radius in mm"},
                 {"CylThick", "Initial value for cylinder wall thickness in mm"},
                 {"CylNRatio", "Refractive index ratio (fluid/solid wall)"}});
    setTipTable(QStringLiteral("check_tips"),
                {{"Plane", "Optimize the plane constants"},
                 {"Pinhole", "Optimize the pinhole parameters"},
                 {"SaveLOS", "Save physical coordinates of the intersections of the lines of sight with the cylinder"}});
    setTipTable(QStringLiteral("button_tips"), {{"DotColor", "White/black dot in the image"},
                                                {"tool_CollapBox_Target", "Graphics"},
                                                {"CollapBox_Target", "Graphics"},
                                                {"tool_CollapBox_CalPar", "Graphics"},
                                                {"CollapBox_CalPar", "Graphics"}});
    setTipTable(QStringLiteral("combo_tips"),
                {{"DotTypeSearch", "Type of search for control points"},
                 {"TargetType", "Type of target (single or double plane)"},
                 {"CalibProcType", "Type of calibration procedure"},
                 {"CamMod", "Type of mapping function"},
                 {"CorrMod", "Parameters of the correction to be optimized"},
                 {"CorrMod_Cyl", "Cylinder parameters of the correction to be optimized"}});
    bindProcessForm([this] { adjustPROpar(); }, [this] { setPROlayout(); });
    // With flagInit false the caller has to call initialize() itself.
    if (flagInit) initialize();
}

Process_Tab_Mivra::~Process_Tab_Mivra() = default;

// The type must be the one given to makeTabForm() in the constructor.
Ui_ProcessTab_Mivra& Process_Tab_Mivra::ui() { return form<Ui_ProcessTab_Mivra>(); }

void Process_Tab_Mivra::initialize() {
    initializeTab(QStringLiteral("PROCESS MIVRA"));
}

// ================================================================ rules

void Process_Tab_Mivra::adjustPROpar() {
    ::PROpar_Mivra& p = pro();
    const int proc = p.get(ProM::CalibProcType);
    // Only the user's change of the procedure resets the flags it governs:
    // the step's own previous version, never another step's record, tells it.
    const ::TABpar* previous = sameStepPrevious();
    // Without a previous version nothing is reset. The test for a change matters because procedure
    // 3 lets the user set both flags: resetting them on every pass would undo each tick at once.
    if (previous && proc != previous->get(ProM::CalibProcType)) {
        if (proc == 0) {
            p[ProM::FlagPlane] = true;
        } else if (proc == 3) {
            p[ProM::FlagPlane] = false;
            p[ProM::FlagPinhole] = false;
        }
    }
    adjustCalibProcType();
    adjustCorrMod();
}

// Fixes what the procedure dictates. Procedure 0 turns the pinhole flag on and leaves CamMod free.
// Procedures 1 and 2 turn the plane flag on and set CamMod 3, with the pinhole flag on for 1 and
// off for 2. Procedure 3 sets CamMod 4 and leaves both flags to the user.
void Process_Tab_Mivra::adjustCalibProcType() {
    ::PROpar_Mivra& p = pro();
    const int proc = p.get(ProM::CalibProcType);
    if (proc == 1 || proc == 2) {
        p[ProM::FlagPlane] = true;
        p.set(ProM::CamMod, 3);
    }
    if (proc != 3)
        p[ProM::FlagPinhole] = proc < 2;
    else
        p[ProM::CamMod] = 4;
}

void Process_Tab_Mivra::adjustCorrMod() {
    ::PROpar_Mivra& p = pro();
    // The cylinder corrections, 3 to 6, are allowed only for the standard procedure with the
    // cylinder model. Elsewhere a stored 5 becomes 2, the last entry of the shortened list that
    // setPROlayout() offers.
    const bool allModels = p.get(ProM::CalibProcType) == 0 && p.get(ProM::CamMod) == 4;
    if (!allModels && p.get(ProM::CorrMod) > 2) p[ProM::CorrMod] = 2;
}

void Process_Tab_Mivra::setPROlayout() {
    Ui_ProcessTab_Mivra& u = ui();
    const ::PROpar_Mivra& p = pro();
    const int proc = p.get(ProM::CalibProcType);
    const int model = p.get(ProM::CamMod);
    const bool pinhole = p[ProM::FlagPinhole].toBool();

    u.w_DoublePlane->setVisible(p.get(ProM::TargetType) != 0);
    u.check_Plane->setText(proc == 0 ? QStringLiteral("Show plane const.") : QStringLiteral("Opt. plane const."));
    // Procedures 1 and 2 force the plane flag on, so the box is locked there. The pinhole box is
    // open only for procedure 3, the one case where the rules don't set its flag.
    u.check_Plane->setEnabled(proc != 1 && proc != 2);
    u.check_Pinhole->setEnabled(proc == 3);

    // In the full list, row and CamMod value agree. In the one-entry list, row 0 stands for 4 with
    // procedure 3 and for 3 with procedures 1 and 2.
    if (proc == 0) refill(u.combo_CamMod, CamMod_items);
    else refill(u.combo_CamMod, {CamMod_items.at(proc == 3 ? 4 : 3)});
    u.combo_CamMod->setEnabled(proc == 0);

    // Page 0 serves the models below 3 and page 1 the pinhole models. Page 1 is enabled only while
    // the pinhole parameters are being optimised.
    u.w_CamMod_par->setCurrentIndex(model >= 3 ? 1 : 0);
    u.check_Plane->setVisible(model >= 3);
    u.check_Pinhole->setVisible(model >= 3);
    u.w_CamMod_par->setEnabled(model < 3 || pinhole);
    u.w_CylPar->setVisible(model == 4);

    const bool correction = model >= 3 && pinhole;
    u.combo_CorrMod->setVisible(correction);
    u.label_CorrMod->setVisible(correction);
    // The list offered matches the limit in adjustCorrMod(): all seven entries for procedure 0
    // with model 4, otherwise the first three.
    if (correction) refill(u.combo_CorrMod, proc == 0 && model == 4 ? CorrMod_items : CorrMod_items.mid(0, 3));
    u.w_CalibProc_Cyl->setVisible(proc == 3);
}

// ================================================================ handlers

void Process_Tab_Mivra::button_DotColor_action() {
    // The button's text serves as the current state: "Black dot" showing means the click selects
    // 1, any other text selects 0.
    pro().set(ProM::DotColor, ui().button_DotColor->text() == DotColor_labels.at(0) ? 1 : 0);
}

void Process_Tab_Mivra::button_DotColor_set() {
    // A stored value outside 0 and 1 is shown as "Black dot".
    ui().button_DotColor->setText(DotColor_labels.value(pro().get(ProM::DotColor), DotColor_labels.at(0)));
}

void Process_Tab_Mivra::check_SaveLOS_action() {
    // Unticking the box needs no notice, so only switching it on opens the dialog.
    if (!ui().check_SaveLOS->isChecked()) return;
    warningDialog(this, QStringLiteral("Please notice that the feature to save the lines-of-sight (LOS) data to the "
                                       "disk is not currently available!\n\nContact the authors via email if "
                                       "interested."));
}
