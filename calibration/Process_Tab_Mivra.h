#pragma once
// The Process tab of the calibration tool: how the target's dots are found,
// the target geometry, the procedure, the camera model and the corrections
// to optimise. The procedure forces some flags and the model; the tab shows
// only the options that apply.

#include "core/CALpar.h"
#include "gui/gFluxa_Tab.h"

#include <QList>
#include <QStringList>

#include <utility>

class Ui_ProcessTab_Mivra;

class Process_Tab_Mivra : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit Process_Tab_Mivra(QWidget* parent = nullptr, bool flagInit = false);
    ~Process_Tab_Mivra() override;

    Ui_ProcessTab_Mivra& ui();
    ::PROpar_Mivra& pro() { return par<::PROpar_Mivra>(); }

    static const QStringList DotColor_labels;
    static const QStringList CamMod_items;
    static const QStringList CorrMod_items;
    // The option list of every combo, by field, in the order it is shown.
    static const QList<std::pair<QString, QStringList>>& optionTables();
    static QStringList optionTable(const QString& field);

    void initialize();

    void adjustPROpar();
    void setPROlayout();
    // Flags and model the procedure imposes.
    void adjustCalibProcType();
    // Corrections beyond c only for the standard procedure with model 4.
    void adjustCorrMod();

    Q_INVOKABLE void button_DotColor_action();
    Q_INVOKABLE void button_DotColor_set();
    Q_INVOKABLE void check_SaveLOS_action();
};
