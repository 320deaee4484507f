#pragma once
// The tab of the camera-calibration step: the list of calibration-constant
// files (one per camera) that later stereo steps use, its readiness, and the
// switch that opens the interactive calibration tool.

#include "core/CALpar.h"
#include "gui/gFluxa_Tab.h"

#include <QStringList>

#include <functional>

class CalibrationTree;
class Ui_CalibrationTab;
class QContextMenuEvent;
class QMenu;

class Calibration_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit Calibration_Tab(QWidget* parent = nullptr, bool flagInit = false);
    ~Calibration_Tab() override;

    Ui_CalibrationTab& ui();
    ::CALpar& cal() { return par<::CALpar>(); }
    CalibrationTree* calTree();

    // Context-menu entries: button names, "|" a separator, "-" nothing.
    static const QStringList calibrationTreeButtons;

    // The file dialog of the import; tests replace it.
    std::function<QStringList()> askCalibrationFiles;

    void initialize();

    void adjustCALpar();
    void setCALlayout();
    // The list buttons by rows, selection, room and clipboard.
    void setListButtons();
    // Readiness of the current record (null index) or of a stored version.
    void checkCALpar(const Value& ind = {});
    void setCALwarn(const Value& ind = {});
    // The readiness text of a record.
    static QString warningText(const ::TABpar& record);

    // Record to list and list to record.
    void calibration_list_set();
    void copyListsFromTree();
    void calibration_list_selection();

    Q_INVOKABLE void spin_ncam_action();
    Q_INVOKABLE void button_Mivra_action();
    Q_INVOKABLE void button_Mivra_set();
    Q_INVOKABLE void button_scan_list_action();
    Q_INVOKABLE void button_import_action();
    Q_INVOKABLE void button_copy_action();
    Q_INVOKABLE void button_cut_action();
    Q_INVOKABLE void button_paste_below_action();
    Q_INVOKABLE void button_paste_above_action();
    Q_INVOKABLE void button_clean_action();

    // The context menu as it would open now (null when empty); each entry
    // holds its button's object name as data.
    QMenu* buildContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void copyOrCut(bool cut);
    void paste(bool above);
    ::TABpar& recordAt(const Value& ind);
};
