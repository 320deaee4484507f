/*
 * Lets the user say whether the images of a minimum-background step are a time-resolved sequence
 * and which laser setup took them, and shows a matching example picture. adjustPROpar brings the
 * two fields into agreement, and setPROlayout draws the form from the record alone.
 */
#include "tabs/Process_Tab_Min.h"

#include "ui_Process_Tab_Min.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"

Process_Tab_Min::Process_Tab_Min(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_ProcessTab_Min>(), std::make_unique<::PROpar_Min>()) {
    setTABname(QStringLiteral("Process_Min"));
    setTipTable(QStringLiteral("radio_tips"), {{"TR", "Time-resolved sequence"}});
    setTipTable(QStringLiteral("combo_tips"), {{"LaserType", "Laser setup"}});
    setTipTable(QStringLiteral("spin_tips"), {{"SogliaNoise", "Minimum allowed value for validation"},
                                              {"SogliaStd", "Minimum allowed st.d. value for validation"}});
    // The three pictures are loaded once here, so setPROlayout only swaps pixmaps.
    laser_NTR = QPixmap(icons_path() + exampleFile(false, 1));
    laser_TR_single = QPixmap(icons_path() + exampleFile(true, 0));
    laser_TR_double = QPixmap(icons_path() + exampleFile(true, 1));
    bindProcessForm([this] { adjustPROpar(); }, [this] { setPROlayout(); });
    if (flagInit) initialize();
}

Process_Tab_Min::~Process_Tab_Min() = default;

Ui_ProcessTab_Min& Process_Tab_Min::ui() { return form<Ui_ProcessTab_Min>(); }

void Process_Tab_Min::initialize() {
    initializeTab(QStringLiteral("PROCESS MINIMUM"));
}

// The laser type counts only for a time-resolved sequence; without one, either type gives the same
// picture.
QString Process_Tab_Min::exampleFile(bool timeResolved, int laserType) {
    if (!timeResolved) return QStringLiteral("laser_NTR.png");
    return laserType == 0 ? QStringLiteral("laser_TR_single.png") : QStringLiteral("laser_TR_double.png");
}

void Process_Tab_Min::adjustPROpar() {
    // Keeps a type chosen earlier from staying in the record once the sequence is no longer
    // time-resolved and the choice is disabled.
    if (!pro()["FlagTR"].toBool()) pro()["LaserType"] = 1;
}

void Process_Tab_Min::setPROlayout() {
    const bool tr = pro()["FlagTR"].toBool();
    const int laser = pro()["LaserType"].toInt();
    Ui_ProcessTab_Min& u = ui();
    u.w_LaserType->setEnabled(tr);
    u.example_label->setPixmap(!tr ? laser_NTR : laser == 0 ? laser_TR_single : laser_TR_double);
}
