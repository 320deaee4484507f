/*
 * Runs the form of the minimum-background step and decides whether its record carries a warning.
 * adjustPROpar keeps the laser choice consistent with FlagTR and refreshes the warning of the
 * record on show, while checkPROpar does so for a stored record by its address. Both reach the
 * pairs through inputRecordAt and, without an Input record, leave the warning as it was.
 */
#include "tabs/process_min/Process_Tab_Min.h"

#include "ui_Process_Tab_Min.h"

#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/PrintQZ.h"
#include "tabs/input/Input_Tab_import.h"

// The delegated constructor leaves the form unbuilt; buildForm() completes it, so initialize() has
// to come after.
Process_Tab_Min::Process_Tab_Min(QWidget* parent, bool flagInit) : Process_Tab_Min(parent, FormLater{}) {
    buildForm();
    if (flagInit) initialize();
}

Process_Tab_Min::Process_Tab_Min(QWidget* parent, FormLater)
    : gFluxa_Tab(parent, FormLater{}, makeTabForm<Ui_ProcessTab_Min>(), std::make_unique<::PROpar_Min>()) {
    setTABname(QStringLiteral("Process_Min"));
}

void Process_Tab_Min::setUpTab() {
    setUpForm();
    setTipTable(QStringLiteral("radio_tips"), {{"TR", "Time-resolved sequence"}});
    setTipTable(QStringLiteral("combo_tips"), {{"LaserType", "Laser setup"}});
    setTipTable(QStringLiteral("spin_tips"), {{"SogliaNoise", "Minimum allowed value for validation"},
                                              {"SogliaStd", "Minimum allowed st.d. value for validation"}});
    // The three pictures are loaded once here, so that setPROlayout can swap them without reading
    // files again.
    laser_NTR = QPixmap(icons_path() + exampleFile(false, 1));
    laser_TR_single = QPixmap(icons_path() + exampleFile(true, 0));
    laser_TR_double = QPixmap(icons_path() + exampleFile(true, 1));
    bindProcessForm([this] { adjustPROpar(); }, [this] { setPROlayout(); });
    hooks().checkTABpar = [this](const Value& ind) { checkPROpar(ind); };
}

Process_Tab_Min::~Process_Tab_Min() = default;

Ui_ProcessTab_Min& Process_Tab_Min::ui() { return form<Ui_ProcessTab_Min>(); }

void Process_Tab_Min::initialize() {
    initializeTab(QStringLiteral("PROCESS MINIMUM"));
}

QString Process_Tab_Min::exampleFile(bool timeResolved, int laserType) {
    if (!timeResolved) return QStringLiteral("laser_NTR.png");
    return laserType == 0 ? QStringLiteral("laser_TR_single.png") : QStringLiteral("laser_TR_double.png");
}

namespace {
using ProMin = PROpar_Min::F;
using In = INPpar::F;

// Ready, with the warning when there is one.
void setWarning(::TABpar& r, const QString& warning) {
    // 1 stands for no warning and -1 for one. The message is written in both cases, so an old
    // warning is cleared.
    r.set(ProMin::OptionDone, warning.isEmpty() ? 1 : -1);
    r.set(ProMin::warningMessage, warning);
}
} // namespace

void Process_Tab_Min::adjustPROpar() {
    if (!pro().get(ProMin::FlagTR)) pro().set(ProMin::LaserType, 1);
    if (const ::TABpar* input = inputRecordAt ? inputRecordAt(Value()) : nullptr)
        setWarning(pro(), singleImageWarning(pro(), *input));
}

QString Process_Tab_Min::singleImageWarning(const ::TABpar& pro, const ::TABpar& input) {
    // Time-resolved, item i takes the images of pairs 2i and 2i + 1, and a
    // single laser pools the two frames of a camera.
    const bool tr = pro.get(ProMin::FlagTR);
    const int pairs = inputImport::firstListLength(input[In::imList]);
    // Rounded up, so an odd last pair still makes an item: time-resolved, 2 pairs give (2 + 1) / 2
    // = 1 item and 3 pairs give 2.
    const int items = tr ? (pairs + 1) / 2 : pairs;
    const bool pooled = tr && pro.get(ProMin::LaserType) == 0;
    // No pairs give 0 items and no warning. With a single laser, even one pair supplies two images
    // once its frames are pooled.
    if (items != 1 || pooled) return {};
    return QStringLiteral("The minimum background will rest on a single image per frame: subtracting it from the "
                          "images it is made of leaves them blank, so that their vectors are all 0. Use more pairs "
                          "for the minimum.");
}

void Process_Tab_Min::checkPROpar(const Value& ind) {
    ::TABpar* record = TABpar_at(ind);
    const ::TABpar* input = inputRecordAt ? inputRecordAt(ind) : nullptr;
    if (!record || !input) return;
    const QString warning = singleImageWarning(*record, *input);
    setWarning(*record, warning);
    // The record on show gets the same warning when its ind matches, so that it does not disagree
    // with the stored one.
    if (TABpar().find(ProMin::ind) && TABpar()[ProMin::ind] == ind) setWarning(TABpar(), warning);
}

void Process_Tab_Min::setPROlayout() {
    const bool tr = pro().get(ProMin::FlagTR);
    const int laser = pro().get(ProMin::LaserType);
    Ui_ProcessTab_Min& u = ui();
    u.w_LaserType->setEnabled(tr);
    u.example_label->setPixmap(!tr ? laser_NTR : laser == 0 ? laser_TR_single : laser_TR_double);
    setTABWarnLabel();
}
