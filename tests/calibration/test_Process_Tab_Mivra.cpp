// Calibration process tab: option rules by procedure and camera model, the
// combos' lists, the dot colour and the lines-of-sight notice.

#include "calibration/Process_Tab_Mivra.h"

#include "tests/calibration/CalibrationTestTools.h"
#include "tests/gui/TabBindingAudit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include <gmock/gmock.h>

namespace {

// Returns the entries in list order, so a comparison checks their order as well as their texts.
QStringList itemsOf(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Each test gets a fresh tab opened on its first calibration step. The helpers play the user: they
// change a widget and then run the tab's edit for that widget by name, after which the test reads
// the record and the widgets' state.
class ProcessMivraTest : public ::testing::Test {
protected:
    void SetUp() override {
        tab.show();
        openStep(tab, 0, ProcessTypes_cal(), StepTypes_cal());
    }
    static Value ProcessTypes_cal() { return 10; }
    static Value StepTypes_cal() { return 10; }
    // Takes the option's index as the record stores it, not its position in the combo. The two can
    // differ, because a combo may list only part of its table, so the text is looked up first. An
    // option not on offer gives -1 from findText, which clears the selection.
    void choose(const char* field, int index) {
        auto* c = combo(field);
        c->setCurrentIndex(c->findText(Process_Tab_Mivra::optionTable(QString::fromLatin1(field)).at(index)));
        edit(tab, QStringLiteral("combo_") + field);
    }
    // The box is set before the edit runs, so that the edit finds the new state.
    void setCheck(const char* name, bool on) {
        child<QCheckBox>(tab, name)->setChecked(on);
        edit(tab, QString::fromLatin1(name));
    }
    // The joined name is a temporary that lives to the end of the whole expression, so its c_str()
    // stays valid during the lookup.
    QComboBox* combo(const char* field) { return child<QComboBox>(tab, (std::string("combo_") + field).c_str()); }
    // isVisibleTo ignores whether the tab itself is on screen, but a hidden parent inside the tab
    // still counts as hidden.
    bool shown(const char* name) { return child<QWidget>(tab, name)->isVisibleTo(&tab); }
    // isEnabled also takes in the parents: a widget on a disabled page reads as disabled even if
    // nobody disabled the widget itself.
    bool enabled(const char* name) { return child<QWidget>(tab, name)->isEnabled(); }
    int rec(const char* field) { return tab.pro()[field].toInt(); }

    Process_Tab_Mivra tab;
};

TEST_F(ProcessMivraTest, FormListsRangesAndBinding) {
    EXPECT_EQ(tab.TABname(), "Process_Mivra");
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
    // value(2) gives an empty string for a shorter list, so a missing entry shows up as a failed
    // comparison and not as an abort.
    EXPECT_EQ(itemsOf(combo("CorrMod_Cyl")).value(2), "c: b + refractive index (n) ratio");
    EXPECT_EQ(combo("CalibProcType")->count(), 4);
    EXPECT_EQ(child<QSpinBox>(tab, "spin_XDeg")->maximum(), 99);
    EXPECT_EQ(child<QDoubleSpinBox>(tab, "spin_DotThresh")->maximum(), 1.0);
    EXPECT_EQ(child<QDoubleSpinBox>(tab, "spin_DotThresh")->decimals(), 2);
    EXPECT_EQ(child<QSpinBox>(tab, "spin_DotDiam")->maximum(), 999999999);
    // nothing negative, and no zero where the engine divides by the value
    for (const char* name : {"spin_DotDx", "spin_DotDy", "spin_PixPitch", "spin_PixAR"})
        EXPECT_GT(child<QDoubleSpinBox>(tab, name)->minimum(), 0.0) << name;
    EXPECT_GT(child<QSpinBox>(tab, "spin_DotDiam")->minimum(), 0);
    // For these zero is a valid entry, so the minimum must be exactly 0: a higher one would shut
    // out a legal value, a lower one would let negatives in.
    for (const char* name : {"spin_OriginXShift", "spin_CylRad", "spin_CylThick", "spin_CylNRatio", "spin_DotThresh"})
        EXPECT_EQ(child<QDoubleSpinBox>(tab, name)->minimum(), 0.0) << name;
    EXPECT_FALSE(shown("button_back"));
    EXPECT_FALSE(shown("button_forward"));
    EXPECT_FALSE(shown("button_CollapBox_Target"));
    EXPECT_FALSE(shown("button_CollapBox_CalPar"));
}

// The starting point that the transition test below builds on: standard procedure, pinhole model,
// correction c. The pinhole check is ticked but locked here, and only the first three corrections
// are offered.
TEST_F(ProcessMivraTest, NewRecord) {
    EXPECT_EQ(itemsOf(combo("CamMod")).size(), 5);
    EXPECT_EQ(combo("CamMod")->currentText(), "pinhole");
    EXPECT_TRUE(enabled("combo_CamMod"));
    EXPECT_EQ(child<QCheckBox>(tab, "check_Plane")->text(), "Show plane const.");
    EXPECT_FALSE(child<QCheckBox>(tab, "check_Plane")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "check_Pinhole")->isChecked());
    EXPECT_FALSE(enabled("check_Pinhole"));
    EXPECT_EQ(child<QStackedWidget>(tab, "w_CamMod_par")->currentIndex(), 1);
    EXPECT_EQ(itemsOf(combo("CorrMod")),
              (QStringList{"a: no correction", "b: radial distortions", "c: b + tangential distortions"}));
    EXPECT_EQ(combo("CorrMod")->currentText(), "c: b + tangential distortions");
    EXPECT_EQ(child<QPushButton>(tab, "button_DotColor")->text(), "Black dot");
    EXPECT_FALSE(shown("w_DoublePlane"));
    EXPECT_FALSE(shown("w_CalibProc_Cyl"));
    EXPECT_FALSE(shown("w_CylPar"));
}

// Each step: an edit, then the record and what the user sees.
TEST_F(ProcessMivraTest, OptionRuleTransitions) {
    // One row of the walk. The four integers are record values, the rest is what the widgets must
    // show; corrItems of 0 stands for a hidden correction combo, whose content is then not
    // checked.
    struct Step {
        const char* what;
        std::function<void()> edit;
        int plane, pinhole, model, corr;
        int camItems;     // entries of the model combo
        int corrItems;    // entries of the correction combo, 0 when hidden
        bool cylValues;   // the cylinder values
        bool cylRow;      // the cylinder procedure row
        bool modelPage;   // the model parameters enabled
    };
    // The lambdas run only in the loop below, and each row starts from the state the row before
    // left, so rows can't be reordered or removed alone. For example, correction 6 chosen under
    // model 4 drops to 2 when model 3 offers just three entries, and stays 2 when model 4 comes
    // back. The last row returns to the standard procedure with FlagPlane 1, although the first
    // rows had 0 there: the outcome depends on the path, not only on the current choice.
    const std::vector<Step> steps = {
        {"model 4", [&] { choose("CamMod", 4); }, 0, 1, 4, 2, 5, 7, true, false, true},
        {"correction g", [&] { choose("CorrMod", 6); }, 0, 1, 4, 6, 5, 7, true, false, true},
        {"model 3 caps the correction", [&] { choose("CamMod", 3); }, 0, 1, 3, 2, 5, 3, false, false, true},
        {"polynomial", [&] { choose("CamMod", 0); }, 0, 1, 0, 2, 5, 0, false, false, true},
        {"unknown planes", [&] { choose("CalibProcType", 1); }, 1, 1, 3, 2, 1, 3, false, false, true},
        {"equation of the plane", [&] { choose("CalibProcType", 2); }, 1, 0, 3, 2, 1, 0, false, false, false},
        {"cylinder", [&] { choose("CalibProcType", 3); }, 0, 0, 4, 2, 1, 0, true, true, false},
        {"pinhole on", [&] { setCheck("check_Pinhole", true); }, 0, 1, 4, 2, 1, 3, true, true, true},
        {"back to standard", [&] { choose("CalibProcType", 0); }, 1, 1, 4, 2, 5, 7, true, false, true},
    };
    for (const Step& s : steps) {
        // The checks below are the same lines for each row, so a failure needs the row's name to
        // be traced.
        SCOPED_TRACE(s.what);
        s.edit();
        EXPECT_EQ(rec("FlagPlane"), s.plane);
        EXPECT_EQ(rec("FlagPinhole"), s.pinhole);
        EXPECT_EQ(rec("CamMod"), s.model);
        EXPECT_EQ(rec("CorrMod"), s.corr);
        EXPECT_EQ(combo("CamMod")->count(), s.camItems);
        // With a single entry on offer the combo's index is 0 whatever the model, so the text is
        // compared with the table and not the position.
        EXPECT_EQ(combo("CamMod")->currentText(), Process_Tab_Mivra::CamMod_items.at(s.model));
        // A procedure that dictates the model leaves one entry and locks the combo; the full list
        // of five goes with a free choice.
        EXPECT_EQ(enabled("combo_CamMod"), s.camItems == 5);
        EXPECT_EQ(shown("combo_CorrMod"), s.corrItems > 0);
        EXPECT_EQ(shown("label_CorrMod"), s.corrItems > 0);
        if (s.corrItems > 0) {
            EXPECT_EQ(combo("CorrMod")->count(), s.corrItems);
            EXPECT_EQ(combo("CorrMod")->currentText(), Process_Tab_Mivra::CorrMod_items.at(s.corr));
        }
        EXPECT_EQ(shown("w_CylPar"), s.cylValues);
        EXPECT_EQ(shown("w_CalibProc_Cyl"), s.cylRow);
        EXPECT_EQ(enabled("w_CamMod_par"), s.modelPage);
        // Models 0 to 2 share page 0, models 3 and 4 share page 1, and the plane check is shown
        // only along with page 1.
        EXPECT_EQ(child<QStackedWidget>(tab, "w_CamMod_par")->currentIndex(), s.model >= 3 ? 1 : 0);
        EXPECT_EQ(shown("check_Plane"), s.model >= 3);
    }
}

// The same check box changes its label and its lock with the procedure. Under procedure 1 it can't
// be edited, under procedure 3 both it and the pinhole check can, unlike the locked pinhole check
// of a new record.
TEST_F(ProcessMivraTest, PlaneCheckByProcedure) {
    choose("CalibProcType", 1);
    EXPECT_EQ(child<QCheckBox>(tab, "check_Plane")->text(), "Opt. plane const.");
    EXPECT_FALSE(enabled("check_Plane"));
    choose("CalibProcType", 3);
    EXPECT_TRUE(enabled("check_Plane"));
    EXPECT_TRUE(enabled("check_Pinhole"));
}

// Going back to a single plane hides the shifts but must not reset them, so a user who switches
// back finds 7.5 again.
TEST_F(ProcessMivraTest, DoublePlaneShowsTheShiftsAndKeepsThem) {
    choose("TargetType", 1);
    EXPECT_TRUE(shown("w_DoublePlane"));
    child<QDoubleSpinBox>(tab, "spin_OriginXShift")->setValue(7.5);
    edit(tab, "spin_OriginXShift");
    choose("TargetType", 0);
    EXPECT_FALSE(shown("w_DoublePlane"));
    EXPECT_DOUBLE_EQ(tab.pro()["OriginXShift"].toDouble(), 7.5);
}

// The button holds no state of its own: each edit flips DotColor between 0 (black) and 1 (white),
// and the label follows the record.
TEST_F(ProcessMivraTest, DotColourToggles) {
    auto* b = child<QPushButton>(tab, "button_DotColor");
    edit(tab, "button_DotColor");
    EXPECT_EQ(rec("DotColor"), 1);
    EXPECT_EQ(b->text(), "White dot");
    edit(tab, "button_DotColor");
    EXPECT_EQ(rec("DotColor"), 0);
    EXPECT_EQ(b->text(), "Black dot");
}

TEST_F(ProcessMivraTest, SaveLinesOfSightWarnsWhenSwitchedOn) {
    choose("CalibProcType", 3);
    // a check box runs its edit as soon as it toggles
    QString text;
    // Must be armed before the box is ticked, because the notice is modal and setChecked returns
    // only after it has been closed.
    whenModal([&text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            // Closes the notice from inside its own event loop; without this the test would hang.
            box->done(0);
        }
    });
    child<QCheckBox>(tab, "check_SaveLOS")->setChecked(true);
    EXPECT_EQ(text,
              "Please notice that the feature to save the lines-of-sight (LOS) data to the disk is not currently "
              "available!\n\nContact the authors via email if interested.");
    // The notice only informs: the flag is stored all the same.
    EXPECT_EQ(rec("FlagSaveLOS"), 1);
    setCheck("check_SaveLOS", false);
    EXPECT_EQ(rec("FlagSaveLOS"), 0);
}

} // namespace
