#pragma once
// The Output tab of minimum, PIV, disparity and stereo-PIV steps: where the
// results go (folder, subfolder, root, file type), which part of the images
// is processed and how images and fields are turned and mirrored, the
// resolution and time delay, and for calibrated steps the physical region
// and the laser plane. It probes the disk and the engine so that a step
// whose output cannot work is marked as blocking before the run.

#include "core/OUTpar.h"
#include "gui/gFluxa_Tab.h"
#include "processing/commonZone.h"
#include "tabs/output/Output_Tab_tools.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTransform>

#include <functional>

class Ui_OutputTab;
class dataTreePar;

class Export_Tab_signals : public Tab_Signals {
    Q_OBJECT
public:
    using Tab_Signals::Tab_Signals;
};

class Output_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab starts on its own (initialize()); the main
    // window builds it without.
    explicit Output_Tab(QWidget* parent = nullptr, bool flagInit = false);
    ~Output_Tab() override;

    Ui_OutputTab& outUi();
    ::OUTpar& OUTpar() { return par<::OUTpar>(); }
    ::TABpar& OUTpar_old() { return TABpar_old(); }
    // Stand-alone start: adjusts and shows the record and stores it.
    void initialize();

    // ------------------------------------------------------------ hooks
    void adjustOUTpar();
    void setOUTlayout();
    // With a null `ind` on the current record, else on the stored one.
    void checkOUTpar(const Value& ind = {});
    void setOUTwarn(const Value& ind = {});

    // ------------------------------------------------------------ probes
    void setOptionValidPath(const Value& ind = {});
    void setOptionValidSubFold(const Value& ind = {});
    void setOptionValidRoot(const Value& ind = {});
    // The messages of the codes; on the current record they also set the
    // icon and tooltip of the label beside the field.
    QString setPathLabel(const Value& ind = {});
    QString setSubFoldLabel(const Value& ind = {});
    QString setRootLabel(const Value& ind = {});
    void checkMinCompatibility(const Value& ind = {});
    void checkCommonRegion(const Value& ind = {});

    // ------------------------------------------------------------ handlers
    Q_INVOKABLE void line_edit_root_preaction();
    Q_INVOKABLE void line_edit_path_preaction();
    Q_INVOKABLE void button_path_action();
    Q_INVOKABLE void radio_Same_as_input_action();
    Q_INVOKABLE void radio_Subfold_action();
    Q_INVOKABLE void line_edit_subfold_preaction();
    Q_INVOKABLE void line_edit_subfold_action();
    Q_INVOKABLE bool button_automatic_reshape_action();
    Q_INVOKABLE void button_automatic_reshape_set();

    // Turns and mirrors: [velocity op, image op].
    void RotMirror(const std::vector<int>& addop) { ::RotMirror(TABpar(), addop); }
    Q_INVOKABLE void button_rot_counter_action() { RotMirror({0, 1}); }
    Q_INVOKABLE void button_rot_clock_action() { RotMirror({0, -1}); }
    Q_INVOKABLE void button_mirror_x_action() { RotMirror({0, 3}); }
    Q_INVOKABLE void button_mirror_y_action() { RotMirror({0, 2}); }
    Q_INVOKABLE void button_rotv_counter_action() { RotMirror({1, 0}); }
    Q_INVOKABLE void button_rotv_clock_action() { RotMirror({-1, 0}); }
    Q_INVOKABLE void button_flip_v_action() { RotMirror({3, 0}); }
    Q_INVOKABLE void button_flip_u_action() { RotMirror({2, 0}); }
    Q_INVOKABLE void button_reset_rot_flip_action() { resetRotFlip(TABpar()); }

    Q_INVOKABLE void button_unit_action();
    Q_INVOKABLE void button_unit_set();
    Q_INVOKABLE void button_read_disp_action();

    // ------------------------------------------------------------ pictures
    // The previews and op icons of the current record.
    void RotMirror_Pixmaps();
    // The speed labels from the values the spins show.
    void resLabelLayout();
    // The untransformed preview pictures: axes, background, background with
    // vectors.
    std::array<QPixmap, 3> getQPixmap() const;

    // ------------------------------------------------------------ seams
    // Folder and file choices (tests replace them); an empty text is a
    // cancelled dialog.
    std::function<QString(const QString& start)> chooseOutputFolder;
    std::function<QString(const QString& start)> chooseLaserPlaneFile;
    // The engine's common-region evaluation of a filled run record, with the
    // laser plane of the record under check (commonZoneOf). Tests put a fake
    // in its place.
    using CommonZoneEvaluator = std::function<CommonZoneResult(const dataTreePar& data, bool isDisp)>;
    void setCommonZoneEvaluator(CommonZoneEvaluator evaluator);
    // Engine evaluations made so far (the cache's misses).
    int commonZoneEvaluations() const { return evaluations_; }

private:
    ::TABpar* recordAt(const Value& ind);
    void setCheckLabel(const char* label, const QPixmap& pixmap, const QString& message);
    // Whether the step of the record has run into the record's root and its
    // log there names that run: the files found there are its own results.
    bool rootHoldsOwnResults(const ::TABpar& OUT);
    CommonZoneResult commonZone(const dataTreePar& data, bool isDisp);
    void setWarnCR(::TABpar& OUT, const QString& text);
    // The root, folder and subfolder rows: shown while results are saved,
    // else only where the warning speaks of them.
    void showOutputFields();

    QPixmap pixmap_v, pixmap_x, pixmap_warn;
    QImage aim_qtim, bim_qtim, vim_qtim;
    std::vector<QImage> image_labels, velocity_labels;
    QTransform rotate_counter, rotate_clock, mirror_x, mirror_y;
    int CollapBox_Flip_height = 230;
    int w_Flip_Image_height = 210;

    CommonZoneEvaluator evaluator_;
    QHash<QByteArray, CommonZoneResult> zoneCache_;
    int evaluations_ = 0;
};
