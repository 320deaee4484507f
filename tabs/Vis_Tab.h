#pragma once
// The Vis tab: shows what a step reads and produces (input images, minimum
// background, disparity maps, result fields) on a plot canvas, with colour
// maps, levels, vectors and streamlines. Edits overwrite the step's current
// record version instead of adding undo versions.

#include "core/NamesPIV.h"
#include "core/VISpar.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/Vis_Tab_tools.h"

#include <QCursor>

class MplCanvas;
class PlotNavigationBar;
class QMenu;
class QShortcut;
class QSlider;
class QTimer;
class Ui_VisTab;

class VIS_Tab_Signals : public Tab_Signals {
    Q_OBJECT
public:
    using Tab_Signals::Tab_Signals;
};

class Vis_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab starts on its own (initialize()); the main
    // window builds it without.
    explicit Vis_Tab(QWidget* parent = nullptr, bool flagInit = false);
    ~Vis_Tab() override;

    Ui_VisTab& visUi();
    ::VISpar& vis() { return par<::VISpar>(); }

    // (Re)builds the navigation bar under the canvas, in the present palette.
    void addPlotToolBar();
    // Stand-alone start: adjusts and shows the record and stores it.
    void initialize();

    // ------------------------------------------------------------ data (not saved)
    QString image_file, image_file_Min, image_file_Disp;
    NdArray image_raw, image, image_Min_raw, image_Min, image_Disp_raw, image_Disp;
    int nbits = 0; // bit length of the largest pixel of the last image read
    QString result_file, result_file_Mean;
    ResultMap result, result_Mean;
    QString image_file_Load, result_file_Load;
    NdArray image_Current_raw; // live data of a running step, written by the main window
    ResultMap result_Current;
    bool FlagReset = true;       // re-read every file at the next import
    bool FlagResetLevels = true; // reset the shown variable's levels at the next adjustment
    bool FlagResetSizes = true;  // reset the view limits at the next adjustment
    double xres = 1.0, yres = 1.0;
    NamesPIV namesPIV;

    QMenu* colorMapMenu = nullptr;
    QMenu* vectorColorMenu = nullptr;
    PlotNavigationBar* Ptoolbar = nullptr;
    QCursor brush_cursor;
    bool FlagNormalCursor = true;
    QTimer* CursorTimer = nullptr;
    QShortcut* QS_copy2clipboard = nullptr;
    QShortcut* QS_copy2newfig = nullptr;

    // ------------------------------------------------------------ readers
    // Through the tab: the files shown so far in the messages, nbits kept.
    NdArray readImageFile(const QString& fileName);
    ResultMap readResultFile(const QString& fileName);
    void getImageInfo() { ::getImageInfo(image, vis()); }
    void getResultInfo() { ::getResultInfo(result, vis()); }
    std::pair<double, double> getXYRes(int t = -1) const;

    // ------------------------------------------------------------ cursor
    // The brush while drawing, for at least 250 ms from the start.
    void brushCursor();
    void forceRestoreArrowCursor();

    // ------------------------------------------------------------ sliders
    // Names of the spins that have a slider: four levels, then five values
    // of the field representation.
    static const QStringList& levelNames();
    static const QStringList& fieldRepNames();
    QAbstractSpinBox* spinOf(const QString& name) const;
    QSlider* sliderOf(const QString& name) const;
    // Slider position from the record value within the spin's bounds.
    void slider_set(const QString& name);
    // Spin value and record field from the slider position.
    void setSpinFromSlider(const QString& name);
    void sliderLevels_changing(const QString& name);
    void sliderFieldRep_changing(const QString& name);
    void spinLevels_action(const QString& name);
    void spinFieldRep_action(const QString& name);

    Q_INVOKABLE void spin_min_action() { spinLevels_action("min"); }
    Q_INVOKABLE void spin_max_action() { spinLevels_action("max"); }
    Q_INVOKABLE void spin_mean_action() { spinLevels_action("mean"); }
    Q_INVOKABLE void spin_range_action() { spinLevels_action("range"); }
    Q_INVOKABLE void spin_nclev_action() { spinFieldRep_action("nclev"); }
    Q_INVOKABLE void spin_vecsize_action() { spinFieldRep_action("vecsize"); }
    Q_INVOKABLE void spin_vecwid_action() { spinFieldRep_action("vecwid"); }
    Q_INVOKABLE void spin_vecspac_action() { spinFieldRep_action("vecspac"); }
    Q_INVOKABLE void spin_streamdens_action() { spinFieldRep_action("streamdens"); }
    Q_INVOKABLE void spin_min_set() { slider_set("min"); }
    Q_INVOKABLE void spin_max_set() { slider_set("max"); }
    Q_INVOKABLE void spin_mean_set() { slider_set("mean"); }
    Q_INVOKABLE void spin_range_set() { slider_set("range"); }
    Q_INVOKABLE void spin_nclev_set() { slider_set("nclev"); }
    Q_INVOKABLE void spin_vecsize_set() { slider_set("vecsize"); }
    Q_INVOKABLE void spin_vecwid_set() { slider_set("vecwid"); }
    Q_INVOKABLE void spin_vecspac_set() { slider_set("vecspac"); }
    Q_INVOKABLE void spin_streamdens_set() { slider_set("streamdens"); }

    // ------------------------------------------------------------ colour menus
    // A choice of the menus: the name under the shown variable and as the
    // shown one.
    void chooseColorMap(const QString& name);
    void chooseVectorColor(const QString& name);
    // The buttons pop their menu up below themselves and wait for the choice.
    Q_INVOKABLE void button_cmap_action();
    Q_INVOKABLE void button_cvec_action();

private:
    void wireSliders();
    void popMenuBelow(QMenu* menu, QWidget* button);
};
