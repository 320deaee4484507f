#pragma once
// The Input tab of the calibration tool: the target images (one per plane,
// or one per camera and plane with "_cam*" in the listed name), their plane
// parameters, the crop of the images, and the output folder and root of the
// calibration. After every edit it rebuilds the per-camera image lists, the
// Info column and the pre-run issue text `errorMessage`, which the
// calibration run shows and which must be empty for a run to start.

#include "core/CALpar.h"
#include "gui/gFluxa_Tab.h"

#include <QPixmap>
#include <QStringList>

#include <functional>
#include <optional>

class FluxaTable;
class ImageTable;
class QContextMenuEvent;
class QMenu;
class Ui_InputTab_Mivra;

class Input_Tab_Mivra : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit Input_Tab_Mivra(QWidget* parent = nullptr, bool flagInit = false);
    ~Input_Tab_Mivra() override;

    Ui_InputTab_Mivra& ui();
    ImageTable* table();
    // The current record and the record as it stood after the last layout.
    ::TABpar& INPpar() { return TABpar(); }
    ::TABpar& INPpar_old() { return TABpar_old(); }

    // Refresh of the main window's calibration Run button; the main window
    // installs it, called at the end of every layout pass.
    std::function<void()> setRunMivraButtonText = [] {};

    // Dialogs (tests replace them); an empty answer is a cancelled dialog.
    std::function<QStringList(const QString& start)> askImageFiles;
    std::function<QString(const QString& start)> askPlaneFile;
    std::function<QString(const QString& start)> askInputFolder;
    std::function<QString(const QString& start)> askOutputFolder;
    std::function<void()> downloadExampleData;

    static const QString standardOneCameraWarning;

    void initialize();

    // ------------------------------------------------------------ hooks
    void adjustINPpar();
    void setINPlayout();

    // ------------------------------------------------------------ adjustment
    void setOptionValidPath();
    // Keeps one camera id for the standard procedure; true when ids went.
    bool check_cams();
    void adjustCam();
    // Rows that fit the camera mode, the per-camera image lists and the
    // first image; the calibration run calls it after dropping rows.
    void adjust_list_images();
    void adjust_image_sizes();
    void setOptionValidPathOut();
    // 1 writable, 0 not, -2 calibration files of the root exist. The search
    // runs at every check; the write probe only for a new folder or root.
    void setOptionValidRootOut();
    // Write probes made so far.
    int rootProbes() const { return rootProbes_; }

    // ------------------------------------------------------------ layout
    void set_list_images_items();
    void setPathLabel();
    void setPathOutLabel();
    void setRootOutLabel();
    void setPathCompleter();

    // ------------------------------------------------------------ handlers
    Q_INVOKABLE void line_edit_path_preaction();
    Q_INVOKABLE void button_path_action();
    Q_INVOKABLE void line_edit_cameras_action();
    Q_INVOKABLE void line_edit_cameras_set();
    Q_INVOKABLE void button_import_action();
    Q_INVOKABLE void button_import_plane_action();
    Q_INVOKABLE void button_down_action() { button_updown_action(+1); }
    Q_INVOKABLE void button_up_action() { button_updown_action(-1); }
    Q_INVOKABLE void button_delete_action();
    Q_INVOKABLE void button_clean_action();
    Q_INVOKABLE void radio_Same_as_input_action();
    Q_INVOKABLE void line_edit_path_out_preaction();
    Q_INVOKABLE void button_path_out_action();
    Q_INVOKABLE void line_edit_root_out_preaction();
    void button_updown_action(int d);
    void list_selection();
    // The typed text of a plane-parameter cell.
    void updatePlanePar(int row, int col);
    // The lists the table reordered by a row drag.
    void copyListsFromTable();

    // ------------------------------------------------------------ context menu
    // The menu as it would open now (null when empty); each entry holds its
    // button's object name as data.
    QMenu* buildContextMenu();
    void listContextMenuEvent(FluxaTable* table, QContextMenuEvent* event);

    // A folder in folder normal form with a leading working folder as "./".
    static QString relativeFolder(const QString& folder);

private:
    QList<int> selectedRows() const;
    QPixmap pixmap_x, pixmap_v, pixmap_warn;
    int rootProbes_ = 0;
    // The folder and root of the last write probe and its result.
    QString probedKey_;
    std::optional<bool> probedWritable_;
    // The cell whose edit runs updatePlanePar.
    int editedRow_ = -1, editedCol_ = -1;
};
