// Process tab: construction, the adjust hook, the layout with its display
// modes, the box resets and the export of a configuration file.

#include "tabs/process/Process_Tab.h"

#include "ui_Process_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PrintQZ.h"
#include "core/dataTreePar.h"
#include "tabs/process/Custom_Top.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab_tools.h"
#include "tabs/process/Process_readiness.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QSet>

using namespace ProcessTools;

namespace {

using Pro = PROpar::F;

// Tips are keyed by widget name without the kind prefix, so final_it stands for spin_final_it. The
// same holds for the other tip tables below.
QHash<QString, QString> spin_tips() {
    return {{"final_iter", "Number of final iterations"},
            {"final_it", "Number of final iterations for different image interpolation"},
            {"KernMed", "Semi-kernel for median test"},
            {"SogliaMed", "Alpha threshold for median test"},
            {"ErroreMed", "Epsilon threshold for median test"},
            {"JumpMed", "Spacing of vectors for validation"},
            {"SogliaSN", "Threshold for S/N test"},
            {"SogliaCP", "Threshold for correlation peak test"},
            {"SogliaMedia", "Tolerance for Nogueira test"},
            {"SogliaNumVet", "Number of vectors for Nogueira test"},
            {"SogliaNoise", "Minimum allowed value for validation"},
            {"SogliaStd", "Minimum allowed st.d. value for validation"},
            {"Wind_halfwidth", "Weighting window half-width"},
            {"NItAdaptative", "Number of iterations for adaptative process"},
            {"MinC", "Minimum correlation value for adapatative process"},
            {"MaxC", "Maximum correlation value for adapatative process"},
            {"LarMax", "Maximum half-width for adapatative process"},
            {"LarMin", "Minimum half-width for adapatative process"},
            {"order", "Kernel width for image interpolation"},
            {"order_2", "Kernel width for image interpolation (final it.)"},
            {"VelInt_order", "Kernel width for velocity interpolation"},
            {"par_Gauss", "Alpha threshold for Gaussian window"},
            {"par_Gauss_2", "Half-width for Gaussian window"},
            {"MaxDisp_absolute", "Maximum displacement"}};
}

QHash<QString, QString> button_tips() {
    QHash<QString, QString> t{{"more_size", "Rectangular IW"},
                              {"more_iter", "Image interpolation (final it.)"},
                              {"edit_custom", "Custom type of process"},
                              {"add", "PIV process iterations"},
                              {"delete", "PIV process iterations"},
                              {"FinIt", "Final iteration  box"},
                              {"Interp", "Interpolation box"},
                              {"Validation", "Validation box"},
                              {"Windowing", "Windowing box"},
                              {"top", "Type of process box"},
                              {"save_custom", "Save custom process"},
                              {"mtf", "Plot MTF"},
                              {"save_cfg", "Save of .cfg file"}};
    // The tool buttons and boxes of the collapsible groups share one tip, so they are added in a
    // loop instead of one by one.
    for (const char* name : {"tool_CollapBox_IntWind", "CollapBox_IntWind", "tool_CollapBox_FinIt", "CollapBox_FinIt",
                             "tool_CollapBox_top", "CollapBox_top", "tool_CollapBox_Interp", "CollapBox_Interp",
                             "tool_Validation", "CollapBox_Validation", "tool_Windowing", "CollapBox_Windowing"})
        t.insert(QString::fromLatin1(name), QStringLiteral("Graphics"));
    return t;
}

QHash<QString, QString> check_tips() {
    return {{"Bordo", "First vector at IW spacing"},
            {"DC", "Direct correlation"},
            {"SecMax", "Second correlation peak correction"},
            {"CorrHart", "Harts correction"},
            {"DC_it", "DC for current iteration"}};
}

QHash<QString, QString> line_edit_tips() {
    return {{"size", "IW size"},
            {"size_2", "IW size"},
            {"spacing", "IW spacing"},
            {"spacing_2", "IW spacing"},
            {"IW", "IW sizes and/or spacings"}};
}

// The suffix _2 has two meanings here: the final iterations for the image interpolation combos,
// and the correlation map for the window type combos.
QHash<QString, QString> combo_tips() {
    return {{"mode", "Process mode"},
            {"top", "Type of process"},
            {"custom_top", "Custom type of process"},
            {"correlation", "Correlation map interpolation"},
            {"TypeMed", "Median test type"},
            {"FlagCorrezioneVel", "Correction type"},
            {"FlagSommaProd", "Type of DCs"},
            {"ImInt", "Image interpolation"},
            {"par_pol", "Polynomial interpolation"},
            {"par_imshift", "Moving window"},
            {"ImInt_2", "Image interpolation (final it.)"},
            {"par_pol_2", "Polynomial interpolation (final it.)"},
            {"par_imshift_2", "Moving window (final it.)"},
            {"int_vel", "Velocity field interpolation"},
            {"Wind_Vel_type", "Velocity weighting window"},
            {"par_tophat", "Top-hat window type (vel.)"},
            {"par_Nog", "Nogueira window type (vel.)"},
            {"par_Bla", "Blackman window type (vel.)"},
            {"par_Har", "Blackman-Harris window type (vel.)"},
            {"Wind_Corr_type", "Correlation map weighting window"},
            {"par_tophat_2", "Top-hat window type (corr.)"},
            {"par_Nog_2", "Nogueira window type (corr.)"},
            {"par_Bla_2", "Blackman window type (corr.)"},
            {"par_Har_2", "Blackman-Harris window type (corr.)"},
            {"MaxDisp_type", "Maximum displacement type"},
            {"MaxDisp_relative", "Maximum displacement"}};
}

QHash<QString, QString> radio_tips() {
    return {{"MedTest", "Median test"},
            {"SNTest", "S/N test"},
            {"CPTest", "Correlation peak test"},
            {"Nogueira", "Nogueira test"},
            {"Adaptative", "Adaptative process"}};
}

QList<int> toQList(const std::vector<int>& v) { return QList<int>(v.begin(), v.end()); }

// Fields that a custom type never brings: the record's own windows,
// identity, address, run state and links.
QStringList customExceptions(const TABpar& record) {
    // The window fields are named by the record itself, so the list is made for the record passed
    // in. custom_top_name is among the fixed names because selectedCustom finds the type by it;
    // copying it from a type could change the selection.
    QStringList ex = record[Pro::IW_fields].toTextList();
    ex << QStringList{Pro::ind, Pro::tip, Pro::Process, Pro::Step, Pro::flagRun, Pro::link, Pro::custom_top_name};
    return ex;
}

using ProcessTools::toInt;

} // namespace

// ================================================================ construction

Process_Tab::Process_Tab(QWidget* parent, bool flagInit) : Process_Tab(parent, FormLater{}) {
    // The delegated constructor has already replaced the signals and set the tab name. The form
    // must exist before initialize runs; with flagInit false the tab is built but not initialized.
    buildForm();
    if (flagInit) initialize();
}

Process_Tab::Process_Tab(QWidget* parent, FormLater)
    : gFluxa_Tab(parent, FormLater{}, makeTabForm<Ui_ProcessTab>(), std::make_unique<::PROpar>()) {
    replaceSignals<Process_Tab_Signals>();
    setTABname(QStringLiteral("Process"));
}

// The order counts: setupIWWidgets fills Vect_widgets, which the connections below index, and
// setCustomTops loads the library before bindForm ties the widgets to the record. setTables
// registers the custom names as they stand before that loading, so setCustomTops registers them
// again.
void Process_Tab::setUpTab() {
    setUpForm();
    setupIWWidgets();
    setTables();

    icon_plus = QIcon(icons_path() + QStringLiteral("plus.png"));
    icon_minus = QIcon(icons_path() + QStringLiteral("minus.png"));
    Lab_greenv = QPixmap(icons_path() + QStringLiteral("greenv.png"));
    Lab_redx = QPixmap(icons_path() + QStringLiteral("redx.png"));
    Lab_warning = QPixmap(icons_path() + QStringLiteral("warning.png"));
    Ui_ProcessTab& u = ui();
    hideFormUndoButtons();
    // The icon is 6 pixels smaller than the button's maximum size in each direction, which leaves
    // a margin around it.
    for (QToolButton* b : {u.button_more_size, u.button_more_iter})
        b->setIconSize(b->maximumSize() - QSize(6, 6));

    setCustomTops();
    setupTable();

    // Options switched off in this version.
    u.label_type_of_DCs->setVisible(PROpar::Flag_type_of_DCs);
    u.combo_FlagSommaProd->setVisible(PROpar::Flag_type_of_DCs);
    u.check_CorrHart->setVisible(PROpar::Flag_Hart_corr);
    u.w_Nogueira->setVisible(PROpar::Flag_Nogueira);

    bindForm();

    // The index is captured by value, so each field reports its own place in Vect_widgets: 0 and 1
    // for the first size and spacing, 2 and 3 for the second pair.
    for (int i = 0; i < 4; ++i)
        connect(Vect_widgets[std::size_t(i)], &QLineEdit::textChanged, this,
                [this, i] { edit_Wind_vectors(i); });

    connect(u.spin_LarMin, &QSpinBox::valueChanged, this, [this] { spin_LarMin_changing(); });
    u.line_edit_IW->addfuncin.insert(QStringLiteral("hint"), [this] { line_edit_IW_addfuncin(); });
    u.line_edit_IW->addfuncout.insert(QStringLiteral("info"), [this] { ui().table_iter->resizeInfoLabel(); });

    // The table: its selection is an edit, its context menu adds and deletes.
    const Function selection =
        wrappedCallback(QStringLiteral("Iteration table selection"),
                        [this]() -> std::optional<bool> {
                            table_iter_action();
                            return std::nullopt;
                        },
                        {});
    connect(u.table_iter, &QTableWidget::currentCellChanged, this, [selection] { selection(); });
    u.table_iter->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this table Qt gives the position in viewport coordinates, so the
    // viewport maps it to the screen. Mapping it from the table itself would shift the menu by the
    // size of the headers.
    connect(u.table_iter, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { tableContextMenuEvent(ui().table_iter->viewport()->mapToGlobal(at)); });
    addTABsetting([this] { table_iter_set(); });

    // The base class reaches this tab's logic through these hooks. checkPROpar is given the index
    // of a record and may judge one that is not the current one, while the other two work on the
    // current record.
    hooks().checkTABpar = [this](const Value& ind) { checkPROpar(ind); };
    hooks().adjustTABpar = [this] { adjustPROpar(); };
    hooks().setTABlayout = [this] { setPROlayout(); };

    // The export's failure is a message box of its own.
    dataTreePar::setWarningHook([](const QString& message) { warningDialog(nullptr, message); });
}

Process_Tab::~Process_Tab() = default;

Ui_ProcessTab& Process_Tab::ui() {
    return form<Ui_ProcessTab>();
}

void Process_Tab::setTables() {
    setItemTable(QStringLiteral("mode_items"), PROpar::mode_items);
    setItemTable(QStringLiteral("top_items"), PROpar::top_items);
    // The library may not be loaded yet at this point; setCustomTops registers the names again
    // whenever it has read the files.
    setItemTable(QStringLiteral("custom_top_items"), custom_top_items);
    setItemTable(QStringLiteral("ImInt_items"), PROpar::ImInt_items);
    setOrderTable(QStringLiteral("ImInt_order"), toQList(PROpar::ImInt_order));
    // The final iterations offer the same families.
    setItemTable(QStringLiteral("ImInt_2_items"), PROpar::ImInt_items);
    setOrderTable(QStringLiteral("ImInt_2_order"), toQList(PROpar::ImInt_order));
    setItemTable(QStringLiteral("VelInt_items"), PROpar::VelInt_items);
    setOrderTable(QStringLiteral("VelInt_order"), toQList(PROpar::VelInt_order));
    setItemTable(QStringLiteral("Wind_items"), PROpar::Wind_items);
    setOrderTable(QStringLiteral("Wind_order"), toQList(PROpar::Wind_order));
    // Both window combos offer the same families but are looked up by their own names, so each
    // needs its own pair of tables.
    for (const char* name : {"Wind_Vel_type", "Wind_Corr_type"}) {
        setItemTable(QString::fromLatin1(name) + QStringLiteral("_items"), PROpar::Wind_items);
        setOrderTable(QString::fromLatin1(name) + QStringLiteral("_order"), toQList(PROpar::Wind_order));
    }
    setTipTable(QStringLiteral("spin_tips"), spin_tips());
    setTipTable(QStringLiteral("button_tips"), button_tips());
    setTipTable(QStringLiteral("check_tips"), check_tips());
    setTipTable(QStringLiteral("line_edit_tips"), line_edit_tips());
    setTipTable(QStringLiteral("combo_tips"), combo_tips());
    setTipTable(QStringLiteral("radio_tips"), radio_tips());
}

void Process_Tab::setupIWWidgets() {
    Ui_ProcessTab& u = ui();
    Vect_widgets = {u.line_edit_size, u.line_edit_spacing, u.line_edit_size_2, u.line_edit_spacing_2};
    Vect_Lab_widgets = {u.check_edit_size, u.check_edit_spacing, u.check_edit_size_2, u.check_edit_spacing_2};
    // The four fields and the final iterations light up together.
    QList<QWidget*> group;
    // Every field gets the whole group, itself included, so whichever of the four is edited names
    // the same set of widgets.
    for (auto* w : Vect_widgets) group << w;
    group << u.spin_final_iter;
    for (auto* w : Vect_widgets) w->addwid = group;
    u.table_iter->addwid << u.line_edit_IW;
    addRowTip_ = u.button_add->toolTip();
}

void Process_Tab::setupTable() {
    Ui_ProcessTab& u = ui();
    QTableWidget* t = u.table_iter;
    tableHeaders.clear();
    // A column without a header item still adds an empty text, so that tableHeaders keeps one
    // entry per column and its indexes match the columns.
    for (int c = 0; c < t->columnCount(); ++c)
        tableHeaders << (t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString());
    QHeaderView* h = t->horizontalHeader();
    // Columns 0 and 4 are as wide as their contents, column 5 takes the space left over, and the
    // others can be resized by the user.
    for (int c = 0; c < tableHeaders.size(); ++c) {
        QHeaderView::ResizeMode mode = QHeaderView::Interactive;
        if (c == 0 || c == 4) mode = QHeaderView::ResizeToContents;
        if (c == 5) mode = QHeaderView::Stretch;
        h->setSectionResizeMode(c, mode);
    }
    t->setHorizontalHeaderLabels(tableHeaders);
    // The table is as tall as its rows (the windowing layout sets it).
    h->setFixedHeight(22);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    u.table_iter->InfoLabel = u.label_info;
    u.label_info->hide();
}

void Process_Tab::initialize() {
    initializeTab(QStringLiteral("PROCESS"));
}

// ================================================================ adjust hook

const ::PROpar* Process_Tab::selectedCustom() const {
    // Null means an empty library. Otherwise the index is always valid, because
    // combo_custom_top_ind falls back to 0. The pointer belongs to PROpar_customs and must not be
    // kept across setCustomTops or save_as_custom, which destroy records there.
    if (PROpar_customs.empty()) return nullptr;
    return PROpar_customs.at(std::size_t(combo_custom_top_ind())).get();
}

// The index comes from the name in the record, not from the combo, so it does not depend on what
// the widget shows. A missing or unknown name, such as that of a type removed from the library,
// gives 0, and the first type takes its place.
int Process_Tab::combo_custom_top_ind() const {
    const Value* name = TABpar().find(Pro::custom_top_name);
    const int at = name && name->isText() ? int(custom_top_items.indexOf(name->toText())) : -1;
    return at < 0 || at >= int(PROpar_customs.size()) ? 0 : at;
}

void Process_Tab::adjustPROpar() {
    // The record is fitted to its rows before it is measured against its
    // type: a type saved for other rows would otherwise differ by the length
    // of its lists alone.
    check_more_iter();
    adjustWindowVectors();
    // This comes last because it compares the values that the two steps before may still change.
    // Its flags drive the reset buttons in setPushCollapBoxes.
    adjustResetFlags();
}

// Builds a fresh record of the same type, window lists and process step, and compares the current
// record with it group by group. A group with any difference gets its reset flag, and one flagged
// group is enough to mark the whole record as modified.
void Process_Tab::adjustResetFlags() {
    ::PROpar& r = pro();
    const auto lists = vectLists(r[Pro::Vect]);
    ::PROpar reference(toInt(r[Pro::top]), lists[0], lists[1], ProcStep{r[Pro::Process], r[Pro::Step]});
    // A custom type is laid over the reference, whose own windows stay out of the copy through
    // customExceptions. With an empty library the reference keeps the values of its constructor.
    if (toInt(r[Pro::top]) == 0)
        if (const ::PROpar* custom = selectedCustom())
            reference.copyfromfields(custom, custom->fieldNames(), customExceptions(reference));
    // What the type gives this record: its values on the record's rows.
    fitToRows(reference);

    // Fields that the record names as unchecked cannot mark it as modified.
    const QStringList unchecked = r.uncheckedFields();
    bool any = false;
    const struct {
        RecordField<Value::List> group;
        RecordField<bool> flag;
    } groups[] = {{Pro::FinalIt_fields, Pro::FlagFinIt_reset},
                  {Pro::Int_fields, Pro::FlagInterp_reset},
                  {Pro::Validation_fields, Pro::FlagValidation_reset},
                  {Pro::Wind_fields, Pro::FlagWindowing_reset}};
    for (const auto& g : groups) {
        bool differs = false;
        for (const QString& f : r[g.group].toTextList()) {
            if (unchecked.contains(f)) continue;
            const Value* a = r.find(f);
            const Value* b = reference.find(f);
            // A field that is missing on either side counts as a difference, and one is enough, so
            // the search of the group stops there.
            if (!a || !b || *a != *b) {
                differs = true;
                break;
            }
        }
        // The flag is written in both cases, so a group set back by hand to the values of its type
        // loses its mark again.
        r.set(g.flag, differs);
        any = any || differs;
    }
    r.set(Pro::FlagCustom, any);
}

void Process_Tab::check_more_iter() {
    ::PROpar& r = pro();
    limitFinalInterpolation(r);
    const int total = iterationTotal(r);
    // With 5 iterations the spin box goes up to 4, which leaves at least one to the main
    // interpolation. With a single iteration the old maximum stays, and setPROlayout_Int hides the
    // button for this choice.
    if (total > 1) ui().spin_final_it->setMaximum(total - 1);
}

// Fits the per-iteration lists to the rows and then copies the entries of the selected row into
// the single fields FlagCalcVel, FlagWindowing, SemiDimCalcVel, MaxDisp and FlagDC_it. Those
// fields therefore follow the lists: a value written to one of them alone is replaced at the next
// adjustment.
void Process_Tab::adjustWindowVectors() {
    ::PROpar& r = pro();
    fitToRows(r);
    const int n = std::max(1, toInt(r[Pro::Nit]));
    const bool adaptive = toInt(r[Pro::FlagAdaptative]) != 0;
    const int rows = int(r[Pro::vFlagCalcVel].size());
    // After rows were deleted the stored row can lie past the end: row 4 with 3 rows left becomes
    // 2. The inner maximum is needed because std::clamp must not get an upper bound below its
    // lower one.
    const int row = std::clamp(toInt(r[Pro::row]), 0, std::max(0, rows - 1));
    r.set(Pro::row, row);
    const auto at = std::size_t(row);
    r.set(Pro::FlagCalcVel, r[Pro::vFlagCalcVel][at]);
    r.set(Pro::FlagWindowing, r[Pro::vFlagWindowing][at]);
    r.set(Pro::SemiDimCalcVel, r[Pro::vSemiDimCalcVel][at]);
    r.set(Pro::MaxDisp, r[Pro::vMaxDisp][at]);
    r.set(Pro::FlagDC_it, r[Pro::vDC][at]);
    // This is printed before the adaptive replacement below, so SemiDimCalcVel appears here as the
    // list holds it.
    pri.Callback.green(
        QStringLiteral("row %1: FlagCalcVel=%2 FlagWindowing=%3 SemiDimCalcVel=%4 MaxDisp=%5 FlagDC_it=%6")
            .arg(row)
            .arg(r.get(Pro::FlagCalcVel))
            .arg(r.get(Pro::FlagWindowing))
            .arg(r.get(Pro::SemiDimCalcVel))
            .arg(r.get(Pro::MaxDisp))
            .arg(r.get(Pro::FlagDC_it)));
    // In the last iteration of an adaptive process the half-width is LarMin, not the list entry.
    // With Nit = 3 this concerns row 2. It has to follow the copy above, which would overwrite it,
    // and it leaves the list itself unchanged.
    if (adaptive && row == n - 1) r[Pro::SemiDimCalcVel] = r[Pro::LarMin];
}

// ================================================================ layout

void Process_Tab::setPROlayout() {
    // The steps below take the record as already adjusted: setPushCollapBoxes, for one, shows the
    // flags that adjustResetFlags has written.
    setPROlayout_mode();
    setPROlayout_IW();
    setPROlayout_ToP();
    setPushCollapBoxes();
    setPROlayout_Int();
    setPROlayout_Valid();
    setPROlayout_Wind();
}

// Mode 0 hides all three boxes, mode 1 shows the interpolation box, and mode 2 shows the
// validation and windowing boxes as well. The mode is read from the static PROpar::mode, so the
// view does not change with the record.
void Process_Tab::setPROlayout_mode() {
    Ui_ProcessTab& u = ui();
    const int m = PROpar::mode;
    u.CollapBox_Interp->setVisible(m >= 1);
    u.CollapBox_Validation->setVisible(m >= 2);
    u.CollapBox_Windowing->setVisible(m >= 2);
}

void Process_Tab::setPushCollapBoxes() {
    Ui_ProcessTab& u = ui();
    ::PROpar& r = pro();
    const struct {
        CollapsibleBox* box;
        QToolButton* button;
        RecordField<bool> flag;
    } boxes[] = {{u.CollapBox_FinIt, u.button_CollapBox_FinIt, Pro::FlagFinIt_reset},
                 {u.CollapBox_Interp, u.button_CollapBox_Interp, Pro::FlagInterp_reset},
                 {u.CollapBox_Validation, u.button_CollapBox_Validation, Pro::FlagValidation_reset},
                 {u.CollapBox_Windowing, u.button_CollapBox_Windowing, Pro::FlagWindowing_reset}};
    // A reset button appears only where the group differs from its type, and FlagPush tells the
    // box the same.
    for (const auto& b : boxes) {
        const bool flag = r.get(b.flag);
        b.box->FlagPush = flag;
        b.button->setVisible(flag);
    }
    const bool custom = r.get(Pro::FlagCustom);
    u.button_save_custom->setVisible(custom);
    u.label_top->setText(custom ? QStringLiteral("Modified from ") : QStringLiteral("Current"));
    u.button_CollapBox_top->setVisible(custom);
    u.CollapBox_top->FlagPush = custom;
    // The window fields belong to the record and are not among the groups compared in
    // adjustResetFlags, so this box has nothing to reset to.
    u.button_CollapBox_IntWind->hide();
}

void Process_Tab::setPROlayout_IW() {
    Ui_ProcessTab& u = ui();
    const bool rect = pro().get(Pro::flag_rect_wind);
    u.button_more_size->setIcon(rect ? icon_minus : icon_plus);
    // For square windows one size and one spacing are enough. For rectangular ones the first pair
    // of fields takes the vertical direction, hence the changed labels, and the second pair
    // appears.
    u.w_IW_size_2->setVisible(rect);
    u.label_size->setText(rect ? QStringLiteral("Height") : QStringLiteral("Size"));
    u.label_spacing->setText(rect ? QStringLiteral("Vertical") : QStringLiteral("Spacing"));
}

void Process_Tab::setPROlayout_ToP() {
    Ui_ProcessTab& u = ui();
    u.w_custom_top->setVisible(toInt(pro()[Pro::top]) == 0);
    // With no types loaded the combo is disabled and the label tells why; it is still shown while
    // the record is of the custom type.
    const bool library = !custom_top_items.isEmpty();
    u.label_custom_top->setText(library ? QStringLiteral("Custom types") : QStringLiteral("No custom types available"));
    u.combo_custom_top->setEnabled(library);
}

void Process_Tab::setPROlayout_Int() {
    Ui_ProcessTab& u = ui();
    ::PROpar& r = pro();
    // The total is one iteration per entry of the first window list plus the final ones: 3 sizes
    // and 2 final iterations make 5. A single iteration cannot be split between two
    // interpolations, so the button goes away.
    const int total = int(r[Pro::Vect][0].size()) + toInt(r[Pro::NIterazioni]);
    if (total <= 1) {
        u.button_more_iter->hide();
    } else {
        u.label_max_it->setText(QStringLiteral("of %1 iterations").arg(total));
        u.button_more_iter->show();
    }
    // FlagInt is a count as well as a switch: 0 means no separate interpolation, and any other
    // value is the number of final iterations that use it.
    const bool second = toInt(r[Pro::FlagInt]) != 0;
    u.button_more_iter->setIcon(second ? icon_minus : icon_plus);
    u.w_ImInt_2->setVisible(second);
    u.w_ImInt_par_2->setVisible(second);
}

void Process_Tab::setPROlayout_Valid() {
    showMedTestwid();
    showSNTestwid();
    showCPTestwid();
    showNogTestwid();
}

void Process_Tab::showMedTestwid() {
    Ui_ProcessTab& u = ui();
    const bool on = toInt(pro()[Pro::FlagMedTest]) != 0;
    // The cast gives the braced list a single element type; a label pointer next to plain widget
    // pointers would not let the compiler deduce one.
    for (QWidget* w : {static_cast<QWidget*>(u.label_MedTest_box), u.w_MedTest_type, u.w_MedTest_ker,
                       u.w_MedTest_alfa, u.w_MedTest_jump})
        w->setVisible(on);
    // The epsilon threshold applies to median test type 1 only, so it needs the test switched on
    // and that type chosen. combo_TypeMed_set repeats this condition and must stay in step with
    // it.
    u.w_MedTest_eps->setVisible(on && toInt(pro()[Pro::TypeMed]) == 1);
}

void Process_Tab::showSNTestwid() {
    Ui_ProcessTab& u = ui();
    const bool on = toInt(pro()[Pro::FlagSNTest]) != 0;
    u.label_SNTest->setVisible(on);
    u.w_SNTest_thres->setVisible(on);
}

void Process_Tab::showCPTestwid() {
    Ui_ProcessTab& u = ui();
    const bool on = toInt(pro()[Pro::FlagCPTest]) != 0;
    u.label_CPTest->setVisible(on);
    u.w_CPTest_thres->setVisible(on);
}

void Process_Tab::showNogTestwid() {
    Ui_ProcessTab& u = ui();
    const bool on = toInt(pro()[Pro::FlagNogTest]) != 0;
    u.label_Nogueira->setVisible(on);
    u.w_Nog_tol->setVisible(on);
    u.w_Nog_numvec->setVisible(on);
}

// ================================================================ display mode and type of process

void Process_Tab::combo_mode_action() {
    const int m = int(PROpar::mode_items.indexOf(ui().combo_mode->currentText()));
    if (m < 0) return;
    // The mode goes to the static member, which the layout reads, and to the record.
    // combo_mode_set shows the static one.
    PROpar::mode = m;
    pro().set(Pro::mode, m);
}

void Process_Tab::combo_mode_set() {
    QComboBox* c = ui().combo_mode;
    const int at = c->findText(PROpar::mode_items.value(PROpar::mode));
    if (at >= 0) c->setCurrentIndex(at);
}

// top is read from the record, which must already hold the new choice when this runs. prev_top is
// taken from the combo and kept for reset_field, which builds its reference from it.
void Process_Tab::combo_top_action() {
    ::PROpar& r = pro();
    r.set(Pro::prev_top, int(PROpar::top_items.indexOf(ui().combo_top->currentText())));
    const int top = toInt(r[Pro::top]);
    if (top != 0) r.change_top(top);
    else setPROpar_custom();
}

void Process_Tab::combo_custom_top_action() {
    ::PROpar& r = pro();
    // The name has to be in the record first, since setPROpar_custom finds the type to copy
    // through it.
    r.set(Pro::custom_top_name, ui().combo_custom_top->currentText());
    r.set(Pro::prev_top, 0);
    setPROpar_custom();
}

void Process_Tab::combo_custom_top_preset() {
    QComboBox* c = ui().combo_custom_top;
    QStringList shown;
    for (int i = 0; i < c->count(); ++i) shown << c->itemText(i);
    // Filling the combo again would drop its selection, so an unchanged list is left alone.
    if (shown == custom_top_items) return;
    c->clear();
    c->addItems(custom_top_items);
}

void Process_Tab::combo_custom_top_set() {
    // When the record's name is not in the library this shows the first type, the same one that
    // selectedCustom hands out.
    if (!custom_top_items.isEmpty()) ui().combo_custom_top->setCurrentIndex(combo_custom_top_ind());
}

// Reads the library anew. PROpar_customs and custom_top_items run in parallel, with index i
// meaning the same type in both; the callback appends one record per loaded type, so the old
// records must be cleared first.
void Process_Tab::setCustomTops() {
    PROpar_customs.clear();
    CustomLibrary::Mended mended;
    custom_top_items = CustomLibrary::setCustomList(
        [this](std::unique_ptr<::PROpar> record, const QString&) { PROpar_customs.push_back(std::move(record)); },
        &mended);
    setItemTable(QStringLiteral("custom_top_items"), custom_top_items);
    // Each type file's mend told once, however often the library is read.
    for (const auto& [file, lines] : mended)
        if (!toldMends_.contains(file)) {
            toldMends_.insert(file);
            tellValuesMended(this, file, lines);
        }
}

// Asks for a name, writes the current record as a type file and puts the type first in the
// library. Returns the name, or an empty text when the user cancels, the name is refused or the
// file cannot be written.
QString Process_Tab::save_as_custom() {
    InputOptions options;
    options.completer_list = custom_top_items;
    // When askCustomName is set it is used instead of the input dialog.
    const auto [ok, name] =
        askCustomName ? askCustomName(this)
                      : inputDialog(this, QStringLiteral("Save custom type of process"),
                                    QStringLiteral("Enter the name of the custom type of process:"), options);
    if (!ok || name.isEmpty()) return {};
    const QString path = CustomLibrary::typeFile(name);
    // A name with a slash would point to a path outside the plain file name, so it is not tested
    // for an existing file. It goes on to nameProblem, which gives the reason for refusing it.
    const bool plain = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    if (plain && QFile::exists(path)) {
        if (!questionDialog(this, QStringLiteral("Process \"%1\" already exists.\nDo you want to overwrite it?").arg(name)))
            return {};
    } else if (const QString problem = CustomLibrary::nameProblem(name); !problem.isEmpty()) {
        warningDialog(this, CustomLibrary::refusal(problem));
        return {};
    }
    ::PROpar& r = pro();
    try {
        // The file is written before anything in memory changes, so after a failure the library
        // and the record are still as they were.
        CustomLibrary::writeType(r, name);
        pri.Info.blue(QStringLiteral("Saving custom process file ") + path);
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while saving custom process file %1:\n%2\n\n%3")
                          .arg(path, printException(), exceptionMessage()));
        return {};
    }
    // When an existing type is overwritten its old entry is taken out of both lists at the same
    // index. The name then moves to the front instead of appearing twice.
    const int at = int(custom_top_items.indexOf(name));
    if (at >= 0) {
        custom_top_items.removeAt(at);
        PROpar_customs.erase(PROpar_customs.begin() + at);
    }
    // The copy in memory gets the marks of a stored type: top 0, not modified, and its own name.
    // The current record is changed separately further down.
    auto saved = std::make_unique<::PROpar>(r);
    saved->set(Pro::top, 0);
    saved->set(Pro::FlagCustom, false);
    saved->set(Pro::name, name);
    // This copy is the source that setPROpar_custom uses while the library is empty. It must be
    // made before the pointer is moved into the list.
    PROpar_custom = *saved;
    custom_top_items.prepend(name);
    // Both lists gain their new entry at index 0, which keeps them parallel.
    PROpar_customs.insert(PROpar_customs.begin(), std::move(saved));
    setItemTable(QStringLiteral("custom_top_items"), custom_top_items);
    // The list file keeps the new order, so the type is also first when the library is next read.
    CustomLibrary::rewriteCustomList(custom_top_items);
    // The current record now is the saved type without changes. With custom_top_name set,
    // combo_custom_top_ind finds it at index 0.
    r.set(Pro::top, 0);
    r.set(Pro::FlagCustom, false);
    r.set(Pro::name, name);
    r.set(Pro::custom_top_name, name);
    return name;
}

bool Process_Tab::button_save_custom_action() {
    save_as_custom();
    // The result is the same whether the type was saved or the user cancelled; save_as_custom has
    // already told of any failure.
    return true;
}

void Process_Tab::button_edit_custom_action() {
    // When runCustomDialog is set it replaces the modal dialog; the steps after it are the same
    // for both.
    if (runCustomDialog) {
        runCustomDialog(this);
    } else {
        Custom_Top dialog(this);
        dialog.exec();
    }
    // The dialog can change the type files, so the library is read again first. The combo is
    // filled from the new names next, and at the end the record takes the values of its type
    // again, since that type may have been edited.
    setCustomTops();
    combo_custom_top_preset();
    combo_top_action();
}

void Process_Tab::setPROpar_custom() {
    const ::PROpar* source = selectedCustom();
    // With an empty library the last type saved in this tab serves as the source.
    if (!source) source = &PROpar_custom;
    ::PROpar& r = pro();
    // The exceptions are taken from the receiving record, so its windows, address, run state and
    // links survive the change of type.
    r.copyfromfields(source, source->fieldNames(), customExceptions(r));
}

void Process_Tab::reset_field(const RecordField<Value::List>& group) {
    ::PROpar& r = pro();
    const auto lists = vectLists(r[Pro::Vect]);
    // The reference is built on the record's own window lists and process step, so only the type
    // decides how its values differ. prev_top holds the type chosen last and is 0 for a custom
    // one.
    const ::PROpar reference(toInt(r[Pro::prev_top]), lists[0], lists[1], ProcStep{r[Pro::Process], r[Pro::Step]});
    r.copyfromfields(&reference, r[group].toTextList(), QStringList{});
    if (toInt(r[Pro::top]) == 0) setPROpar_custom();
}

// ================================================================ readiness

void Process_Tab::checkPROpar(const Value& ind) {
    ::TABpar* record = TABpar_at(ind);
    // Without the outputRecordAt hook there is no output record to check against, and the function
    // leaves the state of the record alone.
    const ::TABpar* output = outputRecordAt ? outputRecordAt(ind) : nullptr;
    if (!record || !output) return;
    // The setup can be checked only once the image size is known. Until then no problem is
    // reported and the record counts as done.
    const QString problem = imageSizeKnown(*output) ? processSetupProblem(*record, *output) : QString();
    // The result goes to the stored record and to the current one, which may be a separate copy of
    // it; otherwise the tab would go on showing the old state.
    for (::TABpar* r : {record, &TABpar()}) {
        // The current record is left out when it carries another index, because the result is not
        // about it.
        if (r != record && r->find(Pro::ind) && (*r)[Pro::ind] != ind) continue;
        r->set(Pro::OptionDone, problem.isEmpty() ? 1 : 0);
        r->set(Pro::warningMessage,
               problem.isEmpty() ? QString() : QStringLiteral("The PIV engine refuses these settings: ") + problem);
    }
}

// ================================================================ configuration file

bool Process_Tab::button_save_cfg_action() {
    // When cfgFileDialog is set it supplies the file name instead of the system dialog.
    const QString chosen = cfgFileDialog ? cfgFileDialog(this)
                                         : QFileDialog::getSaveFileName(
                                               this, QStringLiteral("Select location and name of the configuration file to save"),
                                               QString(), QStringLiteral("*.cfg"), nullptr, optionNativeDialog());
    QString name = myStandardRoot(chosen);
    // An empty name, as after a cancelled dialog, is not an error: nothing is written and no
    // message appears.
    if (name.isEmpty()) return true;
    // Dialogs on some systems add no extension, and only ".cfg" files can be
    // imported back.
    if (!name.endsWith(QLatin1String(".cfg"))) name += QStringLiteral(".cfg");
    exportCfg(name);
    return true;
}

void Process_Tab::exportCfg(const QString& fileName) {
    try {
        const ::PROpar& r = pro();
        const ProcStep ps{r[Pro::Process], r[Pro::Step]};
        // The run record needs more than this tab holds, so the input, output, Min and Disp
        // records are made here with the defaults for the same process and step. Only the process
        // settings in the file come from the tab.
        dataTreePar data(ps);
        const INPpar inp(ps);
        const OUTpar out(ps);
        const PROpar_Min min(ps);
        const PROpar_Disp disp(ps);
        // setProc is given a duplicate, so nothing done while the file is prepared can reach the
        // record that the tab is editing.
        const std::unique_ptr<::TABpar> copy = r.duplicate();
        data.setProc(&inp, &out, copy.get(), &min, &disp);
        data.writeCfgProcPiv(fileName, true);
    } catch (...) {
        // The run record could not be made: reported like a failed write.
        const QString message = QStringLiteral("Error while writing PIV configuration file to location \"%1\":\n%2")
                                    .arg(fileName, exceptionMessage());
        // The user sees the short message, while the log also gets the details from
        // printException. The exception ends here and does not reach the caller.
        warningDialog(this, message);
        pri.Error.red(message + QLatin1Char('\n') + printException());
    }
}

// ================================================================ interpolation

ImageInterpGroup Process_Tab::imageGroup(bool final) const {
    // The widgets are looked up at each call, by the suffix _2 for the final iterations and
    // without a suffix for the main ones.
    return ImageInterpGroup::find(this, final ? QStringLiteral("_2") : QString());
}

// The code stored in IntCorr is the position in the combo, so the order of the entries in the form
// is part of the record's meaning.
void Process_Tab::combo_correlation_action() { pro().set(Pro::IntCorr, ui().combo_correlation->currentIndex()); }

void Process_Tab::combo_correlation_set() {
    const int code = toInt(pro()[Pro::IntCorr]);
    QComboBox* c = ui().combo_correlation;
    // A code without entry shows none rather than a wrong one.
    c->setCurrentIndex(code >= 0 && code < c->count() ? code : -1);
}

void Process_Tab::button_more_iter_action() {
    Value& f = pro()[Pro::FlagInt];
    // Switching on starts with one final iteration, and switching off stores 0, so an earlier
    // count such as 3 is not brought back.
    f = toInt(f) == 0 ? 1 : 0;
}

void Process_Tab::spin_final_it_action() { pro().set(Pro::FlagInt, ui().spin_final_it->value()); }

void Process_Tab::spin_final_it_set() {
    ::PROpar& r = pro();
    const int total = int(r[Pro::Vect][0].size()) + toInt(r[Pro::NIterazioni]);
    // The maximum has to be raised before the value is set, since the spin box would cut the value
    // to its old limit. With 5 iterations in all the limit is 4.
    if (total > 1) ui().spin_final_it->setMaximum(total - 1);
    ui().spin_final_it->setValue(toInt(r[Pro::FlagInt]));
}

// ================================================================ validation

void Process_Tab::radio_MedTest_action() {
    // The Nogueira test excludes the other three. Switching on the median, S/N or correlation peak
    // test clears it, while those three can be on together; switching one off changes no other
    // test.
    if (toInt(pro()[Pro::FlagMedTest])) pro().set(Pro::FlagNogTest, 0);
}

void Process_Tab::radio_SNTest_action() {
    if (toInt(pro()[Pro::FlagSNTest])) pro().set(Pro::FlagNogTest, 0);
}

void Process_Tab::radio_CPTest_action() {
    if (toInt(pro()[Pro::FlagCPTest])) pro().set(Pro::FlagNogTest, 0);
}

void Process_Tab::radio_Nogueira_action() {
    // The widget's name is not its field's.
    pro().set(Pro::FlagNogTest, ui().radio_Nogueira->isChecked() ? 1 : 0);
    if (!toInt(pro()[Pro::FlagNogTest])) return;
    // This is the other half of the exclusion. It runs only when the Nogueira test is switched on;
    // switching it off does not bring the other tests back.
    for (const auto& f : {Pro::FlagMedTest, Pro::FlagSNTest, Pro::FlagCPTest}) pro().set(f, 0);
}

// The name of the button does not lead to FlagNogTest, so this direction is written out by hand as
// well.
void Process_Tab::radio_Nogueira_set() { ui().radio_Nogueira->setChecked(toInt(pro()[Pro::FlagNogTest]) != 0); }

void Process_Tab::combo_TypeMed_set() {
    // Only the epsilon field depends on the type of median test, so the rest of the group is left
    // to showMedTestwid.
    ui().w_MedTest_eps->setVisible(toInt(pro()[Pro::FlagMedTest]) != 0 && toInt(pro()[Pro::TypeMed]) == 1);
}
