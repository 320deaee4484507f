#pragma once
// The Vis tab: shows what a step reads and produces (input images, minimum
// background, disparity maps, result fields) on a plot canvas, with colour
// maps, levels, vectors and streamlines. Edits overwrite the step's current
// record version instead of adding undo versions.

#include "core/NamesPIV.h"
#include "core/VISpar.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/vis/Vis_Tab_tools.h"

#include <QCursor>
#include <QPointer>

#include <functional>
#include <optional>

class MplCanvas;
class PlotImage;
class PlotFilledContour;
class PlotQuiver;
class PlotStreamlines;
class QCPCurve;
class QCPLayerable;
class QContextMenuEvent;
class PlotNavigationBar;
class QMenu;
class QShortcut;
class QSlider;
class QTimer;
class Ui_VisTab;
class Vis_MapMaker;

class VIS_Tab_Signals : public Tab_Signals {
    Q_OBJECT
public:
    using Tab_Signals::Tab_Signals;
};

// Whether the step at `ind` has its own results on disk, asked of the
// explorer of the main window `gui`; false without one.
bool visStepResultsPresent(QWidget* gui, const Value& ind);

class Vis_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab starts on its own (initialize()); the main
    // window builds it without.
    explicit Vis_Tab(QWidget* parent = nullptr, bool flagInit = false);
    // Made ahead of its form (buildForm() sets it up).
    Vis_Tab(QWidget* parent, FormLater);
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
    // Live data of a running step, written by the main window: the running
    // minimum per camera and frame ((cam - 1) * 2 + frame - 1), the newest field.
    std::vector<NdArray> image_Current_raw;
    ResultMap result_Current;
    // Counts the live data written; new live data are shown even under the
    // name of the data shown before.
    int liveSerial = 0;
    // Set while a live result of a running step is drawn.
    bool liveDraw = false;
    // Fine maps (resampled fields) are made off the GUI thread and swapped in
    // when ready; until then the map shows the field's own points, or the
    // map of the same view shown before. The main window turns it on; a tab
    // of its own draws at once.
    bool asyncMaps = false;
    Vis_MapMaker* mapMaker() const { return maps_; }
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

    // ------------------------------------------------------------ import (what to show)
    // Whether the step at an address has its own results on disk (its log
    // names its run); by default asked of the explorer through the main
    // window. Tests replace it.
    std::function<bool(const Value& ind)> stepResultsPresent;
    // Address of the process's minimum step, when the process has one.
    std::optional<Value> minimumStepInd() const;

    void adjustVISpar();
    std::pair<bool, bool> adjustImport();
    struct ImportOutcome {
        bool newImage = false, newResult = false;
        QStringList labels;
    };
    ImportOutcome importFiles();
    void adjustFieldRep();
    // Stored names that the map-variable combo may offer, in its order.
    static const QStringList& mapVariableOrder();

    // ------------------------------------------------------------ layout
    void setVISlayout();
    void checkVISTab(const std::optional<Value>& ind = std::nullopt);
    void setVISwarn(const std::optional<Value>& ind = std::nullopt);
    bool vectorsPossible() const;
    int lastSettingsPage() const;

    // ------------------------------------------------------------ controls
    Q_INVOKABLE void button_view_action();
    Q_INVOKABLE void button_view_set();
    Q_INVOKABLE void button_ShowIW_action();
    Q_INVOKABLE void button_ShowIW_set();
    Q_INVOKABLE void button_ShowCR_action();
    Q_INVOKABLE void button_ShowCR_set();
    Q_INVOKABLE void button_SubMIN_action();
    Q_INVOKABLE void button_SubMIN_set();
    Q_INVOKABLE void button_unit_action();
    Q_INVOKABLE void button_unit_set();
    Q_INVOKABLE void button_Contourf_action();
    Q_INVOKABLE void button_Contourf_set();
    Q_INVOKABLE bool button_automatic_levels_action();
    Q_INVOKABLE void button_automatic_levels_set();
    Q_INVOKABLE bool button_automatic_sizes_action();
    Q_INVOKABLE void button_automatic_sizes_set();
    Q_INVOKABLE void button_invert_y_action();
    Q_INVOKABLE void button_invert_y_set();
    Q_INVOKABLE void button_restore_action();
    Q_INVOKABLE void button_resize_action();
    Q_INVOKABLE void combo_map_var_action();
    Q_INVOKABLE void combo_map_var_set();
    Q_INVOKABLE void button_left_action() { leftrightCallback(-1); }
    Q_INVOKABLE void button_right_action() { leftrightCallback(+1); }
    void leftrightCallback(int step);
    Q_INVOKABLE void spin_xmin_action() { spin_xy_action(0); }
    Q_INVOKABLE void spin_xmax_action() { spin_xy_action(1); }
    Q_INVOKABLE void spin_ymin_action() { spin_xy_action(2); }
    Q_INVOKABLE void spin_ymax_action() { spin_xy_action(3); }
    void spin_xy_action(int k);
    Q_INVOKABLE void button_dx_left_action() { panView(-1, 0); }
    Q_INVOKABLE void button_dx_right_action() { panView(+1, 0); }
    Q_INVOKABLE void button_dy_down_action() { panView(0, -1); }
    Q_INVOKABLE void button_dy_up_action() { panView(0, +1); }
    void panView(int xDir, int yDir);
    Q_INVOKABLE void button_FocusIW_action();
    // Semi-width of the epipolar band in the disparity tab's current record
    // (the height of a disparity map's window).
    int semiWidthEpipolar();
    // Left-button release on the canvas: the view shown becomes the stored one.
    void updatingPlot();

    // ------------------------------------------------------------ drawing
    void setMapVar();
    // Resampled map size (columns, rows) for a field of this extent.
    std::pair<std::size_t, std::size_t> mapTargetSize(const std::array<double, 4>& extent);
    void cleanAxes(bool FlagAxis = true);
    void cleanVecField();
    void showVecField();
    void setAxisLim();
    void setTitleLabels();
    void showRect();
    void cleanRect();
    void showCommonRegion();
    void cleanCommonRegion();
    void showReferenceFrame();
    void cleanReferenceFrame();
    QString custom_format_coord(double x, double y) const;
    static QString custom_format_cursor_data(double value);
    // The picture the image view draws (image, or image minus minimum).
    NdArray shownPicture() const;

    PlotImage* imgshow = nullptr;
    PlotFilledContour* contour = nullptr;
    PlotQuiver* qui = nullptr;
    PlotStreamlines* stream = nullptr;
    QList<QCPLayerable*> orect;
    QCPCurve* CR = nullptr;
    QList<QCPLayerable*> RF;
    // Grids of the filled-contour map shown: x per column, y per row, values.
    struct ContourMap {
        std::vector<double> x, y, v;
    };
    std::optional<ContourMap> map;

    // ------------------------------------------------------------ context menu and loading
    // Asks for a file to open: dialog title, filter; empty when cancelled.
    // Tests replace it.
    std::function<QString(const QString& title, const QString& filter)> askOpenFile;
    // The menu's entries as shown (separators as empty texts).
    QList<QAction*> contextMenuActions(QMenu* menu);
    // Both give whether a file was chosen.
    bool loadImg();
    bool loadRes();
    Function load_Img_callback, load_Res_callback;

    // ------------------------------------------------------------ live plot
    // A live field or image of the running step shown now; see Vis_LivePlot.
    int liveImageEntry() const;
    // Draws the live state (live) or the stored result (!live) of the step at
    // `ind`, written by the live plot into its record. A plot that is not on
    // screen is not drawn: the newest state is drawn once when it comes into
    // view (shown, or scrolled into the window), if the tab still shows the step.
    void drawLive(const Value& ind, bool live);
    // The canvas is shown and some of it lies in the window's view.
    bool plotOnScreen() const;
    bool liveDrawPending() const { return pendingLive_.has_value(); }

protected:
    void setUpTab() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireSliders();
    void popMenuBelow(QMenu* menu, QWidget* button);
    void setLevelSpinBounds();
    void storeLevels();
    bool showImg(const QStringList& fields, const std::optional<std::array<double, 4>>& extent,
                 const NdArray& picture);
    std::optional<bool> showMap(const QStringList& fields);
    std::array<double, 4> imgExtent(const std::optional<std::array<double, 4>>& size = std::nullopt) const;
    void toggle(const char* button, const RecordField<bool>& field);
    void toggleSet(const char* button, const RecordField<bool>& field);

    // A live draw held back while the plot was off screen.
    struct PendingLive {
        Value ind;
        bool live = true;
        bool reset = false; // some state held back was the stored result: files read again
    };
    std::optional<PendingLive> pendingLive_;
    Vis_MapMaker* maps_ = nullptr;
    // What the picture shown by the async path was asked for: the variable,
    // the step and the field's extent (a map of the same view may stay until
    // the next one is ready).
    QString asyncView_;
    void showReadyMap();
    bool pendingQueued_ = false;
    void drawLiveNow(const Value& ind, bool live, bool reset);
    void drawPendingLive();

    // The arrows' shaft width: the field's own width, at least one pixel
    // times the width factor squared on the axes as they are laid out now.
    double shaftWidth(double fieldWidth, double widthFactor);
    // What the arrows drawn were sized with; a layout of the plot that
    // makes another width (the plot laid out on screen after a draw off
    // it, a zoom) draws them again.
    struct ArrowSizing {
        double fieldWidth = 0, widthFactor = 0, width = 0;
    };
    ArrowSizing arrowSizing_;
    bool arrowsRedrawQueued_ = false;
    void redrawArrowsIfResized();

    // Import memory: address of the last import and the flags seen then.
    Value importedInd_;
    bool lastFlagMIN_ = false;
    bool lastFlagResult_ = false;
    int importedLiveSerial_ = 0;
    // What the shown image and the shown minimum were made from.
    struct ShownFrom {
        const void* raw = nullptr;
        bool turned = false;
        QString geometry, key;
        bool operator==(const ShownFrom&) const = default;
    };
    ShownFrom shownFrom_, minFrom_;
    bool contourMode_ = true; // mode of the picture or map drawn now
    int axesClears_ = 0;      // counts the clearings of the axes
    // The common region and the world axes as image points, kept with what
    // they were computed from.
    struct ProjectionCache {
        QString key;
        std::vector<std::array<double, 2>> region, frame;
        QString error;
    };
    ProjectionCache projection_;
    bool computeProjection();
};
