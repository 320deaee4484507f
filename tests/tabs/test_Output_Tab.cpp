/*
 * Drives an Output_Tab without a visible window: a test writes record fields or works the widgets,
 * has the tab show the record again, and reads back the fields, labels and icons that result. Most
 * tests open a step with openStep and give it an image folder with newInput, in that order,
 * because edits go to the record that is being shown. The region tests also need records of other
 * tabs, which a small main window hands out, and a replaceable evaluator for the common region of
 * the cameras. OUTpar::FlagAutoReshape is shared by all tabs in the process, so a test that
 * switches it off must switch it on again for the tests after it.
 */
#include "tabs/output/Output_Tab.h"
#include "core/ItemAddress.h"

#include "ui_Output_Tab.h"

#include "core/INPpar.h"
#include "core/PROpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "gui/gFluxaServices.h"
#include "processing/stereoDisparity.h"
#include "tests/ModalTools.h"
#include "tests/gui/TabBindingAudit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

using Ops = std::vector<int>;

// Folders with images of known sizes.
class ImageFolders {
public:
    // Folder "a" holds a 640 x 480 image and "b" a 320 x 200 one; the tests recognise these
    // numbers in W, H, w and h. In "bad" the file has an image's name but no image data. The
    // folder must exist before open(), which does not create it, and the text reaches the disk
    // when the QFile is destroyed at the end of the constructor.
    ImageFolders() {
        add("a", 640, 480);
        add("b", 320, 200);
        QFile bad(tmp.filePath("bad/img.png"));
        QDir(tmp.path()).mkpath("bad");
        bad.open(QIODevice::WriteOnly);
        bad.write("no image");
    }
    // Ends in a slash, because callers append file names directly and compare the result with the
    // record's path, which is kept with a trailing slash.
    QString folder(const char* name) const { return tmp.path() + "/" + name + "/"; }

private:
    // The folder is made first, since QImage::save does not create one. The format comes from the
    // .png suffix, and the uniform grey is arbitrary: the tests look at the size.
    void add(const char* name, int w, int h) {
        QDir(tmp.path()).mkpath(name);
        QImage img(w, h, QImage::Format_Grayscale8);
        img.fill(50);
        img.save(tmp.filePath(QString::fromLatin1(name) + "/img.png"));
    }
    // Deletes the folders when it is destroyed. Tests therefore declare their ImageFolders before
    // the tab, so that the tab goes first.
    QTemporaryDir tmp;
};

// Version 0 of a step, stored and shown, as the explorer makes it.
void openStep(Output_Tab& tab, int step, int process, int stepType) {
    // The fourth number of the address is the step and the last one the version. gen_TABpar must
    // come before setTABpar_at, which shows the record at that address.
    const Value ind = ItemAddress::of(0, 0, 0, step, 0);
    tab.gen_TABpar(ind, false, false, -1, process, stepType);
    tab.setTABpar_at(ind, true, false);
}

// An edit of the user: the fields set, then the record shown again.
void edit(Output_Tab& tab, std::initializer_list<std::pair<const char*, Value>> fields) {
    // The fields are written straight into the shown record, and the checks run once afterwards,
    // in setTABpar. Values that belong together, such as a folder and its image, are thus judged
    // together. No version is added here; a test that wants one calls add_TABpar itself.
    for (const auto& [name, value] : fields)
        tab.TABpar()[QString::fromLatin1(name)] = value;
    tab.setTABpar(true, false);
}

// What the Input bridge does: a new input folder and image, then a version.
void newInput(Output_Tab& tab, const QString& folder, const Value& image = QStringLiteral("img.png")) {
    // The edit comes first, so that the version added next holds the record with the new folder
    // and image already checked.
    edit(tab, {{"inputPath", folder}, {"imageFile", image}});
    tab.add_TABpar(QStringLiteral("Input"));
}

// Tests the widget's own hidden flag. isVisible() would be false for all of them, since the tabs
// here are never put on screen. A widget that is not hidden itself counts as shown even when its
// parent is hidden.
bool shown(QWidget* w) {
    return !w->isHidden();
}

// ---------------------------------------------------------------- form

TEST(OutputTabForm, BuildsTheFormWithItsChoicesAndRanges) {
    Output_Tab tab;
    Ui_OutputTab& ui = tab.outUi();
    EXPECT_EQ(tab.objectName(), "OutputTab");
    EXPECT_EQ(tab.TABname(), "Output");
    ASSERT_EQ(ui.combo_outType->count(), 2);
    EXPECT_EQ(ui.combo_outType->itemText(0), "binary (.mat)");
    EXPECT_EQ(ui.combo_outType->itemText(1), "tecplot (.plt)");
    EXPECT_EQ(ui.spin_xres->minimum(), 0);
    // The pixel ratio and the time step stay above zero, while the resolution may be 0, which the
    // speed labels show as "-".
    EXPECT_DOUBLE_EQ(ui.spin_pixAR->minimum(), 1e-6);
    EXPECT_DOUBLE_EQ(ui.spin_dt->minimum(), 1e-6);
    EXPECT_EQ(ui.spin_zconst->decimals(), 6);
    EXPECT_DOUBLE_EQ(ui.spin_zconst->minimum(), -1e23);
    EXPECT_EQ(ui.spin_x_min->decimals(), 2);
    EXPECT_DOUBLE_EQ(ui.spin_x_max->maximum(), 1e9);
    EXPECT_EQ(ui.spin_x->addwid, QList<QWidget*>{ui.spin_w});
    EXPECT_EQ(ui.spin_y->addwid, QList<QWidget*>{ui.spin_h});
    // Each radio button stands alone: switching one on leaves the others.
    ui.radio_Save->setChecked(true);
    ui.radio_Subfold->setChecked(true);
    EXPECT_TRUE(ui.radio_Save->isChecked());
}

TEST(OutputTabForm, EveryBoundWidgetShowsAFieldAndEveryHandlerAWidget) {
    Output_Tab tab;
    // The process choice is a hidden relic of the form without a field.
    const QStringList problems = auditTabBinding(tab);
    // The count is exact, so a newly added widget without a field fails here as well. The
    // assertion also guards front() below, which needs a non-empty list.
    ASSERT_EQ(problems.size(), 1) << problems.join("\n").toStdString();
    EXPECT_TRUE(problems.front().contains("combo_process")) << problems.front().toStdString();
}

TEST(OutputTabForm, TheResultTypeAndFlagsGoToTheRecord) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    Ui_OutputTab& ui = tab.outUi();
    ui.combo_outType->setCurrentIndex(1);
    // setCurrentIndex does not emit activated(), which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to reach the handler.
    emit ui.combo_outType->activated(1);
    EXPECT_EQ(tab.TABpar()["outType"], Value(1));
    // Saving is on at first, so one click turns it off. That works because the button is not
    // exclusive: a checked button in an exclusive group would stay checked.
    ui.radio_Save->click();
    EXPECT_EQ(tab.TABpar()["FlagSave"], Value(false));
    EXPECT_FALSE(shown(ui.w_SaveResults));
    EXPECT_FALSE(shown(ui.button_CollapBox_Flip));
    EXPECT_FALSE(shown(ui.button_def_reg));
    EXPECT_FALSE(shown(ui.combo_process));
    EXPECT_FALSE(shown(ui.label_process));
}

// ---------------------------------------------------------------- adjustment

TEST(OutputTabAdjust, TheFirstImageResetsRegionAndOpsEvenWithTheSwitchOff) {
    // The record has had no readable image yet, so the first one sets the region to the full 640 x
    // 480 and the turn {1} back to {0}, whatever the switch says. The shared switch is put back
    // before the expectations.
    ImageFolders f;
    Output_Tab tab;
    OUTpar::FlagAutoReshape = false;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    tab.TABpar()["bimop"] = Value::listOf({1});
    newInput(tab, f.folder("a"));
    OUTpar::FlagAutoReshape = true;
    const TABpar& r = tab.TABpar();
    EXPECT_EQ(r["W"], Value(640));
    EXPECT_EQ(r["H"], Value(480));
    EXPECT_EQ(r["w"], Value(640));
    EXPECT_EQ(r["h"], Value(480));
    EXPECT_EQ(opsOf(r["bimop"]), Ops{0});
}

// W follows the new image in both rounds; the switch decides about the rest. Off, the region x =
// 10, w = 300 and the turn {1} survive, and 10 + 300 = 310 still lies within the new width of 320.
// On, they become x = 0, w = 320 and {0}.
TEST(OutputTabAdjust, ANewFolderReshapesOnlyWithTheSwitchOn) {
    for (const bool autoReshape : {false, true}) {
        ImageFolders f;
        Output_Tab tab;
        openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
        newInput(tab, f.folder("a"));
        tab.outUi().button_rot_counter->click();
        edit(tab, {{"x", 10}, {"w", 300}});
        tab.add_TABpar("region");
        OUTpar::FlagAutoReshape = autoReshape;
        newInput(tab, f.folder("b"));
        OUTpar::FlagAutoReshape = true;
        const TABpar& r = tab.TABpar();
        EXPECT_EQ(r["W"], Value(320)) << autoReshape;
        EXPECT_EQ(r["w"], autoReshape ? Value(320) : Value(300)) << autoReshape;
        EXPECT_EQ(r["x"], autoReshape ? Value(0) : Value(10)) << autoReshape;
        EXPECT_EQ(opsOf(r["bimop"]), autoReshape ? Ops{0} : Ops{1}) << autoReshape;
    }
}

// Selecting a step changes the image size on display, here from 320 back to 640, just as a new
// folder does. The tab must tell the two apart: a reshape on return would lose y = 20, h = 100 and
// the mirror {3}.
TEST(OutputTabAdjust, SelectingAnotherStepKeepsEachStepsRegionAndOps) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("a"));
    tab.outUi().button_mirror_x->click();
    edit(tab, {{"y", 20}, {"h", 100}});
    // The returned address is kept to come back to exactly this version, since newInput has
    // already added one before it.
    const Value versionA = tab.add_TABpar("region");

    openStep(tab, 1, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("b"));
    EXPECT_EQ(tab.TABpar()["w"], Value(320));

    // Back to the first step, with the automatic reshape on: its own input
    // did not change.
    tab.setTABpar_at(versionA, true, false);
    const TABpar& r = tab.TABpar();
    EXPECT_EQ(r["y"], Value(20));
    EXPECT_EQ(r["h"], Value(100));
    EXPECT_EQ(opsOf(r["bimop"]), Ops{3});
    EXPECT_EQ(r["W"], Value(640));
}

// An image that cannot be read does not count as the first one: w keeps its initial 1, and the
// next readable image still sets it to 640. When the bad image comes later, the region stays at
// 640 although W falls back to 0.
TEST(OutputTabAdjust, AnUnreadableImageHasNoSizeAndKeepsTheRegion) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("bad"));
    EXPECT_EQ(tab.TABpar()["W"], Value(0));
    EXPECT_EQ(tab.TABpar()["w"], Value(1)); // no reshape through the first image

    // W is 0 at this point, as for a new step, so this folder gives the full region.
    newInput(tab, f.folder("a"));
    EXPECT_EQ(tab.TABpar()["w"], Value(640));
    newInput(tab, f.folder("bad"));
    EXPECT_EQ(tab.TABpar()["w"], Value(640));
}

TEST(OutputTabAdjust, FoldersFollowTheirSwitches) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    tab.TABpar()["subfold"] = "mine";
    // Replaced below by the input folder, because the "same as input" switch is still on.
    tab.TABpar()["path"] = "typed/";
    newInput(tab, f.folder("a"));
    EXPECT_EQ(tab.TABpar()["path"], Value(f.folder("a"))); // same as input
    EXPECT_EQ(tab.TABpar()["userSubfold"], Value("mine/"));

    // Switching the subfolder off empties subfold, while userSubfold remembers "mine/", with the
    // slash added. The second click brings the name back from there.
    tab.outUi().radio_Subfold->click();
    EXPECT_EQ(tab.TABpar()["subfold"], Value(""));
    EXPECT_EQ(tab.TABpar()["userSubfold"], Value("mine/"));
    tab.outUi().radio_Subfold->click();
    EXPECT_EQ(tab.TABpar()["subfold"], Value("mine/"));
}

// With unit on, the shown record gets xres = 1.0 and not the 12.5 in res. With unit off xres takes
// the value of res, which the stereo region tests below check.
TEST(OutputTabAdjust, CalibratedStepsTakeTheirResolutionFromTheEngine) {
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::spiv, StepTypes::spiv);
    edit(tab, {{"res", 12.5}, {"unit", true}});
    EXPECT_EQ(tab.TABpar()["xres"], Value(1.0));
    EXPECT_TRUE(tab.TABpar()["FlagCalib"].toBool());
}

// ---------------------------------------------------------------- handlers

TEST(OutputTabHandlers, PathsAreNormalisedAndKeptAbsolute) {
    QTemporaryDir tmp;
    const QString cwd = QDir::currentPath();
    // The working folder belongs to the whole process, so it is restored at the end, before the
    // temporary folder is deleted.
    QDir::setCurrent(tmp.path());
    QDir().mkpath("res/run");
    // Read back from QDir and not built from tmp.path(): the system may report the folder with
    // symbolic links resolved, and relative entries are completed from that form.
    const QString run = QDir::currentPath() + "/res/run/";
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    edit(tab, {{"FlagSame_as_input", false}});
    // From the folder dialog, and typed inside the working folder.
    tab.chooseOutputFolder = [&](const QString&) { return QDir::currentPath() + "/res\\run"; };
    // The chooser answers with a backslash and without a final slash; the record must hold forward
    // slashes and end in one.
    tab.outUi().button_path->click();
    EXPECT_EQ(tab.TABpar()["path"], Value(run));
    EXPECT_EQ(tab.TABpar()["OptionValidPath"], Value(1));
    // An empty answer, as from a cancelled dialog, leaves the path alone.
    tab.chooseOutputFolder = [](const QString&) { return QString(); };
    tab.outUi().button_path->click();
    EXPECT_EQ(tab.TABpar()["path"], Value(run));
    for (const QString& typed : {QStringLiteral("./res//run"), QStringLiteral("res/run/ "), run}) {
        // Another path is entered before each form, so that the expected path must come from the
        // text typed next and cannot be left over from the round before.
        tab.outUi().line_edit_path->setText(QStringLiteral("/elsewhere"));
        emit tab.outUi().line_edit_path->returnPressed();
        tab.outUi().line_edit_path->setText(typed);
        emit tab.outUi().line_edit_path->returnPressed();
        EXPECT_EQ(tab.TABpar()["path"], Value(run)) << typed.toStdString();
        EXPECT_EQ(tab.outUi().line_edit_path->text(), run);
    }
    QDir::setCurrent(cwd);
}

// A root, a folder or a subfolder longer than a file system takes, typed and
// entered: refused in a box naming the field, and the record and the field
// keep what they held (the reader refuses a file that holds it).
TEST(OutputTabHandlers, AFolderOrRootLongerThanAPathIsRefusedNamingTheField) {
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    edit(tab, {{"FlagSame_as_input", false}});
    for (const QString& field : {QStringLiteral("root"), QStringLiteral("path"), QStringLiteral("subfold")}) {
        SCOPED_TRACE(field.toStdString());
        // The field's name also completes the widget's name, so a renamed line edit stops at the
        // assertion below instead of crashing.
        auto* line = tab.findChild<QLineEdit*>(QStringLiteral("line_edit_") + field);
        ASSERT_NE(line, nullptr);
        const Value held = tab.TABpar()[field];
        const QString shown = line->text();
        // 5000 characters exceed the 4096 bytes Linux allows for a path. setText alone enters
        // nothing; the Return key does, inside boxesDuring, which gathers the texts of the boxes
        // raised meanwhile.
        line->setText(QString(5000, QLatin1Char('r')));
        const QStringList boxes = boxesDuring([&] { QTest::keyClick(line, Qt::Key_Return); });
        const QString all = boxes.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QLatin1Char('"') + field + QLatin1Char('"'))) << all.left(300).toStdString();
        EXPECT_TRUE(tab.TABpar()[field] == held);
        EXPECT_EQ(line->text(), shown);
    }
}

// The longest root each step type's files leave room for, by the names it
// writes: a file name holds 255 bytes, and a save writes a file first under
// its name and a dot and six characters (7 bytes).
struct RootBound {
    // Also the suffix of the test's name and part of the picture's file name. GoogleTest wants
    // such suffixes unique and made of letters and digits.
    const char* what;
    int process, step;
    int longest; // bytes of the root's name part
};

// Empty on purpose: it gives TEST_P a fixture that carries a RootBound.
class OutputRootBound : public ::testing::TestWithParam<RootBound> {};

// Typed and entered: the longest root is admitted, one byte more is not and
// the check mark says why.
TEST_P(OutputRootBound, TheRootLeavesRoomForTheLongestNameTheStepWrites) {
    const RootBound& c = GetParam();
    QTemporaryDir out;
    Output_Tab tab;
    openStep(tab, 0, c.process, c.step);
    edit(tab, {{"FlagSame_as_input", false}, {"path", out.path() + "/"}});
    QLineEdit* line = tab.outUi().line_edit_root;
    // The letter is ASCII, so characters and bytes count the same. Unlike the 5000 characters
    // above, a root one byte too long raises no box and is stored; OptionValidRoot becomes 0 and
    // the tool tip states the length.
    for (const int bytes : {c.longest, c.longest + 1}) {
        SCOPED_TRACE(bytes);
        line->setText(QString(bytes, QLatin1Char('r')));
        const QStringList boxes = boxesDuring([&] { QTest::keyClick(line, Qt::Key_Return); });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        ASSERT_EQ(tab.TABpar()["root"].toText().size(), bytes);
        const bool admitted = bytes == c.longest;
        EXPECT_EQ(tab.TABpar()["OptionValidRoot"].toInt(), admitted ? 1 : 0);
        const QString why = tab.outUi().label_check_root->toolTip();
        EXPECT_EQ(why.contains(QStringLiteral("%1 bytes long").arg(bytes)), !admitted) << why.toStdString();
    }
    // FLUXA_GRAB_DIR=<folder> keeps a picture of the tab with the root refused.
    if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty()) {
        // The loop ends on the longer root, which is therefore the one in the picture; grab()
        // draws the tab without showing it.
        tab.resize(550, 760);
        tab.grab().save(QStringLiteral("%1/output_long_root_%2.png").arg(grabs, QLatin1String(c.what)));
    }
}

// Each bound is 255 less the longest addition with its temporary name: 255 - 28 = 227 and 255 - 29
// = 226. In the stereo cases the side file with its 22 bytes decides, not the map image with 21. A
// step that starts to write a longer name needs a smaller bound here.
INSTANTIATE_TEST_SUITE_P(
    OutputTabHandlers, OutputRootBound,
    ::testing::Values(
        // The process file's side file, ".fluxa_min.fluxa_data": 21 bytes,
        // with the temporary name's 28.
        RootBound{"minimum", ProcessTypes::min, StepTypes::min, 227},
        RootBound{"minimumOfPiv", ProcessTypes::piv, StepTypes::min, 227},
        RootBound{"planar", ProcessTypes::piv, StepTypes::piv, 227},
        // ".fluxa_spiv.fluxa_data": 22 bytes, 29; "dispMap_rot_" + root +
        // "_it99.png" adds 21, 28.
        RootBound{"stereo", ProcessTypes::spiv, StepTypes::spiv, 226},
        RootBound{"disparity", ProcessTypes::spiv, StepTypes::disp, 226}),
    [](const ::testing::TestParamInfo<RootBound>& info) { return std::string(info.param.what); });

// The widgets ending in _2 follow the image turns in bimop, while those in _3 keep their own
// state: after one image turn lab_op0_2 gives way to an icon and lab_op0_3 stays.
TEST(OutputTabHandlers, TurnButtonsDrawThePreviewsAndIcons) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("a"));
    Ui_OutputTab& ui = tab.outUi();
    EXPECT_TRUE(shown(ui.lab_op0_2));
    EXPECT_TRUE(shown(ui.lab_op0_3));
    const QSize flat = ui.bim_2->size();
    ui.button_rot_counter->click();
    EXPECT_EQ(opsOf(tab.TABpar()["bimop"]), Ops{1});
    // A quarter turn swaps the preview's width and height. Its lower edge must then lie 5 pixels
    // above the bottom of its holder, so the position is recomputed along with the size.
    EXPECT_EQ(ui.bim_2->size(), flat.transposed());
    EXPECT_EQ(ui.bim_2->y() + ui.bim_2->height(), ui.w_Im_example_2->maximumHeight() - 5);
    EXPECT_FALSE(shown(ui.lab_op0_2));
    EXPECT_FALSE(ui.lab_op1_2->pixmap().isNull());
    // A single turn fills the first icon; the second place stays empty.
    EXPECT_TRUE(ui.lab_op2_2->pixmap().isNull());
    EXPECT_TRUE(shown(ui.lab_op0_3));
    ui.button_reset_rot_flip->click();
    EXPECT_EQ(opsOf(tab.TABpar()["vecop"]), Ops{0});
    EXPECT_TRUE(shown(ui.lab_op0_2));
    EXPECT_EQ(ui.bim_2->size(), flat);
}

TEST(OutputTabHandlers, SpeedLabelsFollowTheSpins) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("a"));
    Ui_OutputTab& ui = tab.outUi();
    EXPECT_EQ(ui.label_Res_x->text(), "X: 1 m/s");
    ui.spin_xres->setValue(0);
    EXPECT_EQ(ui.label_Res_x->text(), "X: -");
    EXPECT_EQ(ui.label_Res_y->text(), "Y: -");
    ui.spin_xres->setValue(2);
    ui.spin_pixAR->setValue(0.5);
    EXPECT_EQ(ui.label_Res_x->text(), "X: 0.5 m/s");
    EXPECT_EQ(ui.label_Res_y->text(), "Y: 1 m/s");
}

// The text changes with the unit field: "Physical units" while it is off, "Pixel units" once it is
// on, when xres also becomes 1.0.
TEST(OutputTabHandlers, TheUnitButtonNamesTheUnits) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::spiv, StepTypes::spiv);
    newInput(tab, f.folder("a"));
    Ui_OutputTab& ui = tab.outUi();
    EXPECT_EQ(ui.button_unit->text(), "Physical units");
    ui.button_unit->click();
    EXPECT_EQ(tab.TABpar()["unit"], Value(true));
    EXPECT_EQ(ui.button_unit->text(), "Pixel units");
    EXPECT_EQ(tab.TABpar()["xres"], Value(1.0));
}

// The switch is a setting of the program and not a field of the record, so there is nothing to
// store as a version. The test expects it on at the start, and the second click leaves it on for
// later tests.
TEST(OutputTabHandlers, TheAutomaticSwitchMakesNoVersion) {
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    const std::size_t versions = tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size();
    tab.outUi().button_automatic_reshape->click();
    EXPECT_FALSE(OUTpar::FlagAutoReshape);
    EXPECT_EQ(tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size(), versions);
    tab.outUi().button_automatic_reshape->click();
    EXPECT_TRUE(OUTpar::FlagAutoReshape);
}

TEST(OutputTabHandlers, ALaserPlaneFileIsReadOrRefused) {
    QTemporaryDir tmp;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::spiv, StepTypes::disp);
    const QString good = tmp.filePath("good.clz");
    // An empty return means the file was written. The three constants are exact binary fractions,
    // so they can be compared for equality after the trip through the file.
    ASSERT_TRUE(writeLaserPlaneConst(good, {1.5, 0.25, -0.125}, 0.1).isEmpty());
    tab.chooseLaserPlaneFile = [&](const QString&) { return good; };
    tab.outUi().button_read_disp->click();
    EXPECT_EQ(tab.TABpar()["zconst"], Value(1.5));
    EXPECT_EQ(tab.TABpar()["xterm"], Value(0.25));
    EXPECT_EQ(tab.TABpar()["yterm"], Value(-0.125));
    EXPECT_EQ(tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->list().back().record()["tip"], Value("Read .clz file"));

    const QString bad = tmp.filePath("bad.clz");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("%SP00007\n%\n%\n2,\n");
    b.close();
    tab.chooseLaserPlaneFile = [&](const QString&) { return bad; };
    QString text;
    // Set up before the click, because a modal box holds click() until it is closed; done(0)
    // closes it from inside the callback.
    whenModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            box->done(0);
        }
    });
    tab.outUi().button_read_disp->click();
    EXPECT_TRUE(text.contains("line 5")) << text.toStdString();
    // A refused file changes none of the constants; those of the good file remain.
    EXPECT_EQ(tab.TABpar()["zconst"], Value(1.5));
    EXPECT_EQ(tab.TABpar()["yterm"], Value(-0.125));
}

// ---------------------------------------------------------------- probes through the tab

TEST(OutputTabProbes, IconsAndTextsOfAnUnusableFolder) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("a"));
    // In these tests OptionDone is 1 when the step is ready, -1 when there is a warning that does
    // not block, and 0 when something does.
    EXPECT_EQ(tab.TABpar()["OptionDone"], Value(1));
    EXPECT_EQ(tab.TABpar()["warningMessage"], Value("Output paths correctly identified!"));
    EXPECT_FALSE(QFileInfo::exists(f.folder("a") + "out_Fluxa")); // the probe left nothing

    // The switch goes off together with the new path; left on, it would put the input folder back
    // in its place.
    edit(tab, {{"FlagSame_as_input", false}, {"path", f.folder("a") + "missing/"}});
    const TABpar& r = tab.TABpar();
    EXPECT_EQ(r["OptionValidPath"], Value(0));
    EXPECT_EQ(r["OptionDone"], Value(0));
    EXPECT_EQ(tab.outUi().label_check_path->toolTip(),
              "The specified path of the output folder does not exist!");
    // The folder is the one problem: its subfolder and root are not judged.
    EXPECT_EQ(tab.outUi().label_check_root->toolTip(), "The root of the output filenames is admitted!");
    EXPECT_EQ(r["warningMessage"].toText(), "The specified path of the output folder does not exist!");
}

TEST(OutputTabProbes, ExistingResultsWarnWithoutBlocking) {
    ImageFolders f;
    QDir(f.folder("a")).mkpath("out_Fluxa");
    // The name is what counts, so an empty file will do: it lies in the default subfolder and
    // begins with the default root.
    QFile res(f.folder("a") + "out_Fluxa/out0001.mat");
    ASSERT_TRUE(res.open(QIODevice::WriteOnly));
    res.close();
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(tab, f.folder("a"));
    EXPECT_EQ(tab.TABpar()["OptionValidRoot"], Value(-2));
    EXPECT_EQ(tab.TABpar()["OptionDone"], Value(-1));
    EXPECT_EQ(tab.TABpar()["warningMessage"],
              Value("Files with the same root name already exist in the selected output folder!"));
}

TEST(OutputTabProbes, MinimumImagesOfAnotherSizeBlock) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::piv, StepTypes::piv);
    // Written before the input arrives, so that the two sizes meet in the same check: 320 x 200
    // against 640 x 480.
    tab.TABpar()["imageFileMin"] = f.folder("b") + "img.png";
    newInput(tab, f.folder("a"));
    EXPECT_EQ(tab.TABpar()["OptionValidMin"], Value(0));
    EXPECT_EQ(tab.TABpar()["OptionDone"], Value(0));
}

// ---------------------------------------------------------------- layout by step type

TEST(OutputTabLayout, EachStepShowsWhatItNeeds) {
    // One row per kind of step, each with a fresh tab, so that no layout is left over from the row
    // before. Without an image a PIV step offers the result type but no further options.
    ImageFolders f;
    struct Case {
        const char* what;
        int process, step;
        bool image, type, further, flip, dt, pixAR, region, laser, unitShown, unitEnabled;
    };
    const Case cases[] = {
        {"minimum", ProcessTypes::piv, StepTypes::min, true, false, false, false, false, false, false, false,
         false, false},
        {"PIV without image", ProcessTypes::piv, StepTypes::piv, false, true, false, false, false, false,
         false, false, false, false},
        {"PIV", ProcessTypes::piv, StepTypes::piv, true, true, true, true, true, true, false, false, false,
         true},
        {"disparity", ProcessTypes::spiv, StepTypes::disp, true, true, true, false, false, false, true, true,
         true, false},
        {"stereo PIV", ProcessTypes::spiv, StepTypes::spiv, true, true, true, false, true, false, true, true,
         true, true},
    };
    for (const Case& c : cases) {
        Output_Tab tab;
        openStep(tab, 0, c.process, c.step);
        if (c.image) newInput(tab, f.folder("a"));
        Ui_OutputTab& ui = tab.outUi();
        EXPECT_EQ(shown(ui.w_combo_outType), c.type) << c.what;
        EXPECT_EQ(shown(ui.w_FurtherOptions), c.further) << c.what;
        // The widgets below belong to the further options. Where those are hidden the remaining
        // columns are not compared, and their false values in the table say nothing.
        if (!c.further) continue;
        EXPECT_EQ(shown(ui.w_Flip_Mirror), c.flip) << c.what;
        EXPECT_EQ(shown(ui.w_dt), c.dt) << c.what;
        EXPECT_EQ(shown(ui.w_y_Resolution), c.pixAR) << c.what;
        EXPECT_EQ(shown(ui.g_CommonRegion), c.region) << c.what;
        EXPECT_EQ(shown(ui.g_laser_plane_eq), c.laser) << c.what;
        EXPECT_EQ(shown(ui.button_unit), c.unitShown) << c.what;
        EXPECT_EQ(ui.button_unit->isEnabled(), c.unitEnabled) << c.what;
        // A step with a physical region gets its resolution from the engine, so the field is
        // locked exactly where the region is shown, and the label names one resolution for both
        // directions.
        EXPECT_EQ(ui.spin_xres->isEnabled(), !c.region) << c.what;
        EXPECT_EQ(ui.label_x_res->text(), c.region ? "Resolution" : "X resolution") << c.what;
        // The content's minimum height, the box's area and its opened height go together: 210, 210
        // and 230 with the flip buttons, 60, 60 and 80 without. Changing one alone would cut off
        // the content or leave a gap.
        EXPECT_EQ(ui.w_Flip_Image->minimumHeight(), c.flip ? 210 : 60) << c.what;
        EXPECT_EQ(ui.CollapBox_Flip->heightOpened, c.flip ? 230 : 80) << c.what;
        EXPECT_EQ(ui.CollapBox_Flip->heightArea, c.flip ? 210 : 60) << c.what;
    }
}

// While FlagDISP is set the plane's constants are not the user's to edit, so the group is
// disabled; clearing the flag gives it back.
TEST(OutputTabLayout, TheLaserPlaneOfAStereoStepComesFromAnActiveDisparityStep) {
    ImageFolders f;
    Output_Tab tab;
    openStep(tab, 0, ProcessTypes::spiv, StepTypes::spiv);
    tab.TABpar()["FlagDISP"] = true;
    newInput(tab, f.folder("a"));
    EXPECT_FALSE(tab.outUi().g_laser_plane_eq->isEnabled());
    edit(tab, {{"FlagDISP", false}});
    EXPECT_TRUE(tab.outUi().g_laser_plane_eq->isEnabled());
}

// ---------------------------------------------------------------- region checks

// A main window that hands out the step's other records.
class RecordsMain : public QWidget,
                    public MainWindowServices,
                    public ExplorerServices,
                    public StepRecordServices {
public:
    // One object plays all three services, so the tab's request for the explorer leads back here
    // and on to stepTabRecord.
    ExplorerServices* explorer() override { return this; }
    // Looks at the tab's name and ignores the address and the flag, so each step gets the same
    // record. The pointer stays owned by the map, and a name without a record gives nullptr.
    const TABpar* stepTabRecord(const QString& tabName, const Value&, bool) const override {
        const auto it = records.find(tabName);
        return it == records.end() ? nullptr : it->second.get();
    }
    std::map<QString, std::unique_ptr<TABpar>> records;
};

// Window size and spacing for one direction, then for the other, each as a list of one number. The
// disparity record further down takes the same four values as a flat list.
Value windows(int size, int spacing) {
    return Value::listOf(
        {Value::listOf({size}), Value::listOf({spacing}), Value::listOf({size}), Value::listOf({spacing})});
}

TEST(OutputTabRegion, APivRegionMustHoldTwoVectorsEachWay) {
    ImageFolders f;
    RecordsMain main;
    auto pro = std::make_unique<PROpar>();
    (*pro)["Vect"] = windows(128, 64);
    (*pro)["FlagBordo"] = 0;
    main.records["Process"] = std::move(pro);
    // The main window is the parent and deletes the tab, hence the plain new.
    auto* tab = new Output_Tab(&main);
    openStep(*tab, 0, ProcessTypes::piv, StepTypes::piv);
    newInput(*tab, f.folder("a"));
    EXPECT_EQ(tab->TABpar()["FlagWarnCR"], Value(false));

    // Two windows of 128 pixels, 64 apart, span 128 + 64 = 192 pixels. A width of 191 is one short
    // and blocks the step, and 192 is just enough.
    for (const auto& [w, warned] : {std::pair{191, true}, std::pair{192, false}}) {
        edit(*tab, {{"w", w}});
        EXPECT_EQ(tab->TABpar()["FlagWarnCR"], Value(warned)) << w;
        EXPECT_EQ(tab->TABpar()["OptionDone"], Value(warned ? 0 : 1)) << w;
        if (warned) {
            EXPECT_TRUE(tab->TABpar()["warningMessage"].toText().startsWith("Issue with processing region!"));
        }
    }
}

class StereoRegion : public ::testing::Test {
protected:
    // The records and the evaluator must be in place before the step is opened, since showing it
    // already runs the region check. The calibration files have to exist, but their content is
    // arbitrary, because the evaluator below answers instead of the engine.
    void SetUp() override {
        for (const char* cam : {"cam1.cal", "cam2.cal"}) {
            QFile c(tmp.filePath(cam));
            ASSERT_TRUE(c.open(QIODevice::WriteOnly));
            c.write("constants");
        }
        auto inp = std::make_unique<INPpar>(ProcStep{ProcessTypes::spiv, StepTypes::disp});
        (*inp)["calList"] = QStringList{tmp.filePath("cam1.cal"), tmp.filePath("cam2.cal")};
        main.records["Input"] = std::move(inp);
        auto disp = std::make_unique<PROpar_Disp>();
        (*disp)["Vect"] = Value::listOf({256, 128, 256, 128});
        main.records["Process_Disp"] = std::move(disp);
        tab = new Output_Tab(&main);
        // Returns whatever zone holds at the time of the call, so a test can change the answer
        // later, and counts the calls to reveal when a cached result was used.
        tab->setCommonZoneEvaluator([this](const dataTreePar& data, bool isDisp) {
            ++calls;
            EXPECT_TRUE(isDisp);
            EXPECT_EQ(data["calList"].size(), 2u);
            return zone;
        });
        openStep(*tab, 0, ProcessTypes::spiv, StepTypes::disp);
        newInput(*tab, folders.folder("a"));
    }
    QTemporaryDir tmp;
    // Declared before main, and so destroyed after it and after the tab that main owns.
    ImageFolders folders;
    RecordsMain main;
    Output_Tab* tab = nullptr;
    // A good result of 0.1 mm per pixel, which the tab turns into 1 / 0.1 = 10 pixels per mm.
    CommonZoneResult zone{CommonZoneResult::ok, 0.1, {}};
    int calls = 0;
};

TEST_F(StereoRegion, TheEngineResolutionAndTheVectorCount) {
    // 100 mm at 0.1 mm per pixel: 1000 pixels hold enough windows.
    const TABpar& r = tab->TABpar();
    // r refers to the tab's record and does not copy it, so it also shows the outcome of the edit
    // below.
    EXPECT_EQ(r["FlagWarnCR"], Value(false)) << r["warnCR"].str().toStdString();
    EXPECT_DOUBLE_EQ(r["res"].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(r["xres"].toDouble(), 10.0);
    EXPECT_EQ(r["OptionDone"], Value(1));

    // 63.9 mm are 639 pixels: three vectors do not fit.
    edit(*tab, {{"x_max", 13.9}});
    EXPECT_EQ(r["FlagWarnCR"], Value(true));
    EXPECT_TRUE(
        r["warnCR"].toText().startsWith("Issue with physical region! Common region is too small to contain "
                                        "at least 3 vectors"));
    EXPECT_EQ(r["OptionDone"], Value(0));
    EXPECT_TRUE(shown(tab->outUi().label_WarnCR));
    EXPECT_EQ(tab->outUi().label_WarnCR->toolTip(), r["warnCR"].toText());
}

TEST_F(StereoRegion, OnlyTheEngineResultIsCachedNeverTheVectorCount) {
    // Setting up may ask the evaluator more than once, so the test counts from here instead of
    // expecting a fixed number.
    const int first = calls;
    EXPECT_GE(first, 1);
    tab->setTABpar(true, false);
    EXPECT_EQ(calls, first); // same files, plane and region: no new evaluation

    // Larger windows: judged at once, without asking the engine again.
    (*main.records["Process_Disp"])["Vect"] = Value::listOf({512, 256, 512, 256});
    // The cached resolution still gives 1000 pixels, too few for windows twice as large. Had the
    // verdict been cached with the resolution, the old "no warning" would remain.
    tab->setTABpar(true, false);
    EXPECT_EQ(calls, first);
    EXPECT_EQ(tab->TABpar()["FlagWarnCR"], Value(true));

    // A changed calibration file is evaluated again.
    QFile c(tmp.filePath("cam2.cal"));
    ASSERT_TRUE(c.open(QIODevice::Append));
    c.write(" more");
    // Closed before the check, so that the longer file is on disk when the tab looks at it.
    c.close();
    tab->setTABpar(true, false);
    EXPECT_EQ(calls, first + 1);

    // So are another plane and another region.
    edit(*tab, {{"zconst", 1.0}});
    EXPECT_EQ(calls, first + 2);
    edit(*tab, {{"y_min", -40.0}});
    EXPECT_EQ(calls, first + 3);
}

// Each stage at which the engine can fail has its own warning. A region failure in the engine's
// framed form loses its stars and "Error", and its camera number goes from counting from 0 to
// counting from 1: "camera 0" is shown as "camera 1". A text in another form adds no detail.
TEST_F(StereoRegion, EngineFailuresBecomeTheRegionWarning) {
    struct Case {
        CommonZoneResult zone;
        const char* warning;
    };
    const Case cases[] = {
        {{CommonZoneResult::region, 0.1, "*** Error camera 0 sees only part of the region ***"},
         "Issue with physical region! Invalid common region:\n- camera 1 sees only part of the region"},
        {{CommonZoneResult::region, 0.1, "the region is empty"},
         "Issue with physical region! Invalid common region"},
        {{CommonZoneResult::calibration, 0, "no such file"},
         "Issue with physical region! Error while setting camera calibration parameters! Check if "
         "calibration files "
         "are not correctly specified or are missing."},
        {{CommonZoneResult::plane, 0, "bad"},
         "Issue with physical region! Error while setting the laser plane equation constants!"},
        {{CommonZoneResult::ok, 0, {}},
         "Issue with physical region! Common region incompatible with selected interrogation windows!"},
    };
    double plane = 0;
    for (const Case& c : cases) {
        zone = c.zone;
        // Without a new plane the cached result of the case before would be used, and the changed
        // zone never read.
        tab->TABpar()["zconst"] = (plane += 1); // a new key for every case
        tab->setTABpar(true, false);
        const TABpar& r = tab->TABpar();
        EXPECT_EQ(r["warnCR"], Value(QString::fromUtf8(c.warning)));
        EXPECT_EQ(r["OptionDone"], Value(0));
        // A failure clears both resolutions, so no earlier value stays in the record, and the
        // speed label falls back to a dash. This holds for the last case too, where the engine
        // reports success but a resolution of 0.
        EXPECT_EQ(r["res"], Value(0.0));
        EXPECT_EQ(r["xres"], Value(0.0));
        EXPECT_EQ(tab->outUi().label_Res_x->text(), "   -") << c.warning;
    }
}

TEST_F(StereoRegion, AStoredStepIsCheckedByItsOwnUnit) {
    const Value ind = tab->TABpar()["ind"];
    // The stored record is changed directly and the one on display is left alone. The shown step
    // has unit off, so a check that looked there would overwrite the 7.0.
    TABpar* stored = tab->TABpar_at(ind);
    ASSERT_NE(stored, nullptr);
    (*stored)["unit"] = true;
    (*stored)["xres"] = 7.0;
    // The check sets the record's states and setTABwarn then words the message from them, so the
    // order matters.
    tab->hooks().checkTABpar(ind);
    tab->hooks().setTABwarn(ind);
    EXPECT_EQ((*stored)["xres"], Value(7.0));
    EXPECT_DOUBLE_EQ((*stored)["res"].toDouble(), 10.0);
    EXPECT_EQ((*stored)["warningMessage"], Value("Output paths correctly identified!"));
    (*stored)["unit"] = false;
    // With unit off the same check copies the engine's 10.0 into xres; with unit on it updated res
    // alone.
    tab->hooks().checkTABpar(ind);
    EXPECT_DOUBLE_EQ((*stored)["xres"].toDouble(), 10.0);
}

// Calibration files and windows come from records that the main window hands out. Without one the
// evaluator is not called and no warning is raised, so the tab can also be used on its own.
TEST(OutputTabRegion, WithoutAMainWindowThePhysicalRegionIsNotChecked) {
    ImageFolders f;
    Output_Tab tab;
    int calls = 0;
    tab.setCommonZoneEvaluator([&](const dataTreePar&, bool) {
        ++calls;
        return CommonZoneResult{};
    });
    openStep(tab, 0, ProcessTypes::spiv, StepTypes::spiv);
    newInput(tab, f.folder("a"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tab.TABpar()["FlagWarnCR"], Value(false));
}

} // namespace

namespace {

TEST(OutputTabRegion, TheEngineRefusesMissingCalibrationFiles) {
    QTemporaryDir tmp;
    ImageFolders f;
    RecordsMain main;
    // No evaluator is set in this test, so the engine's own one runs and meets two files that do
    // not exist.
    auto inp = std::make_unique<INPpar>(ProcStep{ProcessTypes::spiv, StepTypes::spiv});
    (*inp)["calList"] = QStringList{tmp.filePath("none1.cal"), tmp.filePath("none2.cal")};
    main.records["Input"] = std::move(inp);
    auto pro = std::make_unique<PROpar>();
    (*pro)["Vect"] = windows(64, 32);
    main.records["Process"] = std::move(pro);
    auto* tab = new Output_Tab(&main);
    openStep(*tab, 0, ProcessTypes::spiv, StepTypes::spiv);
    newInput(*tab, f.folder("a"));
    const TABpar& r = tab->TABpar();
    EXPECT_EQ(r["warnCR"],
              Value("Issue with physical region! Error while setting camera calibration parameters! Check "
                    "if calibration files are not correctly specified or are missing."));
    EXPECT_EQ(r["OptionDone"], Value(0));
    EXPECT_EQ(r["xres"], Value(0.0));
    EXPECT_TRUE(r["warningMessage"].toText().contains("Issue with physical region!"));

    // The same failure without a tab: data with no calibration files set must come back with the
    // calibration stage and a text, not with a zone.
    dataTreePar data(ProcStep{ProcessTypes::spiv, StepTypes::disp});
    const CommonZoneResult direct = commonZoneOf(data, true);
    EXPECT_EQ(direct.stage, CommonZoneResult::calibration);
    EXPECT_FALSE(direct.failure.isEmpty());
}

} // namespace
