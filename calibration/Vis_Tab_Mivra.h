#pragma once
// The Vis tab of the calibration tool: the target view of one plane and
// camera, zoom, levels and mask, and, while a calibration run is active, the
// command panel with the four tasks, the maximum-error functions, the
// origin offset and grid limits of the current plane and the run's log.
// Its edits overwrite the current version (no undo history).

#include "core/CALpar.h"
#include "gui/gFluxa_Tab.h"

#include <QList>

#include <functional>
#include <memory>

class CalibSetup;
class CalibView;
class QAbstractButton;
class QAction;
class QPushButton;
class QScrollArea;
class QWidget;
class Ui_VisTab_Mivra;
enum class CalibTasks : int;
enum class CalibFunctions : int;
namespace Fluxa_lib {
class LateModuleError;
}

// What the calibration tells of its module out of reach: once when its
// targets are shown, and at each Run, which then does not start.
QString calibrationModuleMissing(const Fluxa_lib::LateModuleError& e);

class Vis_Tab_Mivra : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit Vis_Tab_Mivra(QWidget* parent = nullptr, bool flagInit = false);
    ~Vis_Tab_Mivra() override;

    Ui_VisTab_Mivra& ui();
    ::VISpar_Mivra& VISpar() { return par<::VISpar_Mivra>(); }
    // During a run, the command panel on the tab's right: the tasks and the
    // log that says what to pick.
    QWidget* partInView() override;

    QScrollArea* scrollArea = nullptr;
    CalibView* calibView = nullptr;
    QList<QAbstractButton*> taskButtons;
    QList<QAbstractButton*> functionButtons;
    QList<QWidget*> buttonsToDisable;
    QList<QObject*> buttonsToDisableNotCalibrated;
    bool FlagInitVIS = false;
    // While set, the adjust hook does not set the engine up again (a run's
    // end writes values back into the records before it is done with the
    // calibration just made).
    bool FlagHoldSetup = false;
    std::unique_ptr<CalibSetup> setup;
    int& FlagResume();
    bool FlagInitData() const;

    // What the tab needs of its step's other tabs and of the main window;
    // set by the owner. Without them the tab works on its own records.
    std::function<const ::TABpar*()> inputRecord, processRecord;
    // The set-up pair with the handling of rejected images (the run control's).
    std::function<void(const ::TABpar& INP, const ::TABpar& PRO)> initDataAndSetImgFromGui;
    // The main window's Run/Save button; shown during a run once every plane is found.
    QPushButton* buttonRunMivra = nullptr;
    std::function<void()> setRunButtonText = [] {};

    void initialize();
    // Engine set-up from the two records (the pair of the run control).
    void initDataFromGui(const ::TABpar& INP, const ::TABpar& PRO);
    QList<int> setImgFromGui();

    void runMivra(bool flagMod);
    void stopMivra();
    void setLogFont(int pixelSize);
    void setTaskButtonsText();
    void setRunMivraButtonLayout();
    void taskButtonPressed(CalibTasks task, bool focus);
    void functionButtonPressed(CalibFunctions function, bool focus);

    void adjustVISpar();
    void setVISlayout();

    // View callbacks.
    void outFromCalibView(const QString& text);
    void outToStatusBarFromCalibView(const QString& text);
    void textFromCalib(const QString& text);
    void workerCompleted(bool flagError);

    // Zoom.
    void applyZoom(double f);
    void resetZoom();
    void setZoom();
    void fitView();
    // Plots the current plane of the record; false when none is shown.
    bool plotCurrentPlane();
    // The engine plane of the record's plane and camera.
    int enginePlane();

    Q_INVOKABLE void spin_xOriOff_action();
    Q_INVOKABLE void spin_yOriOff_action();
    Q_INVOKABLE void spin_xm_action();
    Q_INVOKABLE void spin_xp_action();
    Q_INVOKABLE void spin_ym_action();
    Q_INVOKABLE void spin_yp_action();
    Q_INVOKABLE void button_zoom_minus_action();
    Q_INVOKABLE void button_zoom_equal_action();
    Q_INVOKABLE void button_zoom_plus_action();
    Q_INVOKABLE void button_restore_action();
    Q_INVOKABLE void button_PlotMask_action();
    Q_INVOKABLE void button_PlotMask_set();
    Q_INVOKABLE void button_copyGrid_action();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void originSpin(const char* name, bool flagX);
    void limitSpin(const char* name, bool flagX, bool flagPos);
    bool imageExists();
    std::unique_ptr<::TABpar> ownINP_, ownPRO_;
    // The records of the last engine set-up.
    std::unique_ptr<::TABpar> setupINP_, setupPRO_;
};
