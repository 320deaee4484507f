#pragma once
// The Process tab of a pre-processing step (the minimum background): whether
// the sequence is time-resolved, the laser set-up with a picture of its
// timing, and the two thresholds an image must pass to count.

#include "core/PROpar.h"
#include "gui/gFluxa_Tab.h"

#include <QPixmap>

#include <functional>

class Ui_ProcessTab_Min;

class Process_Tab_Min : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit Process_Tab_Min(QWidget* parent = nullptr, bool flagInit = false);
    // Made ahead of its form (buildForm() sets it up).
    Process_Tab_Min(QWidget* parent, FormLater);
    ~Process_Tab_Min() override;

    Ui_ProcessTab_Min& ui();
    ::PROpar_Min& pro() { return par<::PROpar_Min>(); }

    void initialize();

    // A sequence that is not time-resolved is taken with two lasers.
    void adjustPROpar();
    // The laser choice counts only for time-resolved sequences; the picture follows the set-up.
    void setPROlayout();

    // The picture the record's set-up shows: "laser_NTR.png", "laser_TR_single.png" or
    // "laser_TR_double.png".
    static QString exampleFile(bool timeResolved, int laserType);

    // The step's Input record at an address (the window installs it; a null
    // address stands for the record on show): its pairs tell how many images
    // of each frame the minimum rests on.
    std::function<const ::TABpar*(const Value& ind)> inputRecordAt;
    // The warning of the stored record at `ind` (and of the one on show when
    // it is that step's): ready, with a warning when the minimum would rest
    // on a single image per frame.
    void checkPROpar(const Value& ind);
    // The warning of a minimum over the pairs of `input` with the set-up of
    // `pro`; empty when it rests on more than one image per frame.
    static QString singleImageWarning(const ::TABpar& pro, const ::TABpar& input);

protected:
    void setUpTab() override;

private:
    QPixmap laser_NTR, laser_TR_single, laser_TR_double;
};
