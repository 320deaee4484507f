#pragma once
// The Input tab of minimum, PIV, disparity and stereo-PIV steps: the input
// folder with its recent list, the background scan into numbered
// sequences, the import tool (frames per camera, first number, pairs, step,
// time-resolved mode) with its example list, the image-list panel, the
// readiness of the step's input and the selected pair handed to the other
// tabs.

#include "core/INPpar.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/input/Input_Tab_import.h"

#include <QPixmap>
#include <QVariantList>

#include <functional>
#include <optional>

class QLabel;
class Ui_InputTab;
class ImageTreeWidget;
class GlobalImageTree;

class Import_Tab_Signals : public Tab_Signals {
    Q_OBJECT
public:
    using Tab_Signals::Tab_Signals;
};

class Input_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab starts on its own (initialize()); the main
    // window builds it without.
    explicit Input_Tab(QWidget* parent = nullptr, bool flagInit = false);
    ~Input_Tab() override;

    Ui_InputTab& inpUi();
    ImageTreeWidget* imTreeWidget();
    GlobalImageTree* exImTree() const { return exImTree_; }
    // Stand-alone start: adjusts and shows the record and stores it.
    void initialize();

    // ------------------------------------------------------------ hooks
    void adjustINPpar();
    void setINPlayout();
    void disableInputTab(bool flag);

    // ------------------------------------------------------------ readiness
    // With a null `ind` on the working record, else on the stored one.
    void setOptionValidPath(const Value& ind = {});
    void scanImList(const Value& ind = {});
    void checkINPpar(const Value& ind = {}, bool FlagRescan = false);
    void setINPwarn(const Value& ind = {});
    void setPathLabel();
    // The panel's pair, camera and frame become the selection, shown by the
    // other tabs of the step.
    void selection_action();
    void InputAdjustSelection();

    // ------------------------------------------------------------ import tool
    inputImport::Frames automaticFrames() const;
    inputImport::PairRange getIndNpairs() const;
    void setImageNumberSpinLimits();
    // Says when the folder's numbers give more pairs than a run holds.
    void showPairsLimit(const inputImport::PairRange& range);
    // Its red, for the look the tab has now; again when the look changes.
    void colourPairsLimit();
    void changeEvent(QEvent* event) override;
    int ncamMinimum() const;
    void image_list_set();
    void emptyImTreeInd();
    const Value& ImTreeInd() const { return ImTreeInd_; }

    // ------------------------------------------------------------ example list
    void adjustExampleImageList();
    void layoutExampleImageList();

    // ------------------------------------------------------------ handlers
    Q_INVOKABLE void line_edit_path_preaction();
    Q_INVOKABLE void line_edit_path_action_future(::TABpar* copy);
    Q_INVOKABLE bool button_path_action();
    Q_INVOKABLE void button_path_action_future(::TABpar* copy);
    Q_INVOKABLE void button_scan_path_action();
    Q_INVOKABLE bool button_automatic_list_action();
    Q_INVOKABLE void button_automatic_list_set();
    Q_INVOKABLE void combo_frame_a_action();
    Q_INVOKABLE void combo_frame_a_set();
    Q_INVOKABLE void combo_frame_b_action();
    Q_INVOKABLE void combo_frame_b_set();
    Q_INVOKABLE bool button_automatic_frame_action();
    Q_INVOKABLE void button_automatic_frame_set();
    Q_INVOKABLE void spin_inp_cam_action();
    Q_INVOKABLE bool button_example_list_action();
    Q_INVOKABLE void button_example_list_set();
    Q_INVOKABLE void button_import_action();

    // ------------------------------------------------------------ seams
    // The folder dialog (tests replace it); an empty text is a cancel.
    std::function<QString(const QString& start)> chooseInputFolder;
    // The example data of the download button.
    std::function<void()> downloadExampleData;

private:
    ::TABpar* recordAt(const Value& ind);
    // The record this display of the current step compares with: the
    // version it was taken from, never another step's record.
    const ::TABpar& sameStepReference();
    bool differsFromReference(const QStringList& fields);
    // The scan of the record's folder and, with autoList, the import, on a
    // record without widgets (the background part runs it on its copy).
    static void scanInto(::TABpar& r, bool autoList);
    static void importInto(::TABpar& r, const ::TABpar& before);
    void prepareScan(const QString& path);
    void scanEnded();
    bool image_list_action();
    bool panelShowsRecord();
    QVariantList recordSelection() const;
    void loadPanel();
    bool itemExpandedCollapsed();
    void toggleImportBox();

    GlobalImageTree* exImTree_ = nullptr;
    QLabel* pairsLimit_ = nullptr;
    QPixmap pixmap_v, pixmap_x, pixmap_wait;
    Value ImTreeInd_;
    bool FlagScanPath = false;
    bool scanAutoList_ = true;
    // The background scan started for this step address; its ending steps
    // on the GUI thread run only when the tab still shows that step.
    std::optional<Value> pendingScan_;
    Value pendingPath_, pendingCompleter_;
    bool toggleBoxAtLayout_ = false;
    bool panelLoadQueued_ = false;
    Function image_list_callback_;
    Function expanded_callback_;
};
