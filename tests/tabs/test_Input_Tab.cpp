// The Input tab offscreen: its form, the folder field and dialog with the
// background scan, the import, readiness and warnings, the selection handed
// on, and the example list. Folders hold small 16-bit images or empty files
// (the scan reads names only).

#include "tabs/input/Input_Tab.h"
#include "core/ItemAddress.h"

#include "ui_Input_Tab.h"

#include "core/ImageSet.h"
#include "core/procTools.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tests/gui/TabBindingAudit.h"
#include "ImageFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {


// Version 0 of a step, stored and shown, as the explorer makes it.
void openStep(Input_Tab& tab, int step, int process = ProcessTypes::piv, int stepType = StepTypes::piv) {
    // The five numbers address one version of one step. The fourth is the step and the last the
    // version, so the first edit of step 1 is later read at (0, 0, 0, 1, 1).
    const Value ind = ItemAddress::of(0, 0, 0, step, 0);
    // The record has to be stored before it is shown, because the next call takes nothing but its
    // address.
    tab.gen_TABpar(ind, false, false, -1, process, stepType);
    tab.setTABpar_at(ind, true, false);
}

// Waits for the background part first, then serves events, because the end of a scan runs on the
// GUI thread and needs the event loop. Serving in several rounds gives events that post further
// events a chance to run too. Without this, an expectation could read the record from before the
// scan.
void settle(Input_Tab& tab) {
    tab.waitForSlowPart();
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
}

// Typed into the path field and confirmed with Return; the background scan
// and its end on the GUI thread have run when this returns.
void typePath(Input_Tab& tab, const QString& text) {
    // QLineEdit::setText does not emit returnPressed, so the signal is emitted by hand. That also
    // works offscreen, where the field need not have the keyboard focus.
    tab.inpUi().line_edit_path->setText(text);
    emit tab.inpUi().line_edit_path->returnPressed();
    settle(tab);
}

// Number of versions stored for a step, 0 when the tab has none at the address. The default
// address is step 1: opening it gives 1, and a scan with its import makes it 2.
int versions(Input_Tab& tab, const Value& ind = ItemAddress::of(0, 0, 0, 1, 0)) {
    const Value* v = tab.TABpar_prev_at(ind);
    return v ? int(v->size()) : 0;
}

// All three indices count from 0, while file numbers start at 1: nameAt(lists, 1, 1, 9) is the
// second camera's second frame in the tenth pair.
QString nameAt(const Value& imList, int cam, int frame, int pair) {
    return imList[std::size_t(cam)][std::size_t(frame)][std::size_t(pair)].toText();
}

// Counts the names in the lists themselves. The field npairs is a setting of the import tool and
// can be changed before the lists follow with the next import, so the tests look at both.
int pairsOf(const TABpar& r) { return inputImport::firstListLength(r["imList"]); }

// The three switches are application-wide: every test starts from the
// program's start state.
class InputTabTest : public ::testing::Test {
protected:
    // Tests change these statics by what they do: an import clears FlagExample, and a click on the
    // automatic list button clears FlagAutoList. Without the reset, a result would depend on which
    // test ran before.
    void SetUp() override {
        INPpar::FlagAutoList = true;
        INPpar::FlagAutoFrame = true;
        INPpar::FlagExample = true;
    }
    // Resets once more, so that tests of other suites in the same program do not inherit a changed
    // switch.
    void TearDown() override { SetUp(); }
};

} // namespace

// ---------------------------------------------------------------- form

TEST_F(InputTabTest, FormNamesStatesAndBinding) {
    Input_Tab tab;
    Ui_InputTab& ui = tab.inpUi();
    EXPECT_EQ(tab.objectName(), "InputTab");
    EXPECT_EQ(tab.TABname(), "Input");
    for (const char* name : {"w_Mode",
                             "icon",
                             "name_tab",
                             "label_done",
                             "line",
                             "scrollArea",
                             "w_InputFold_Button",
                             "label_path",
                             "button_data",
                             "line_edit_path",
                             "label_check_path",
                             "button_path",
                             "button_scan_path",
                             "button_automatic_list",
                             "CollapBox_ImSet",
                             "tool_CollapBox_ImSet",
                             "button_CollapBox_ImSet",
                             "g_ImSet",
                             "combo_frame_a",
                             "combo_frame_b",
                             "button_automatic_frame",
                             "spin_inp_cam",
                             "spin_inp_ncam",
                             "spin_ind_in",
                             "spin_npairs",
                             "spin_step",
                             "check_TR_Import",
                             "button_example_list",
                             "button_import",
                             "imTreeWidget"})
        EXPECT_NE(tab.formWidget(QString::fromLatin1(name)), nullptr) << name;
    // The example list sits between the number row and the spacer.
    ASSERT_EQ(ui.g_ImSet_layout->count(), 4);
    // The assertion on the count comes first because itemAt returns null past the end, and the
    // widget() calls here would then go through a null pointer.
    EXPECT_EQ(ui.g_ImSet_layout->itemAt(0)->widget(), ui.w_frames);
    EXPECT_EQ(ui.g_ImSet_layout->itemAt(1)->widget(), ui.w_nimg);
    EXPECT_EQ(ui.g_ImSet_layout->itemAt(2)->widget(), tab.exImTree());
    EXPECT_NE(ui.g_ImSet_layout->itemAt(3)->spacerItem(), nullptr);
    // No step has been opened yet. The two automatic buttons agree with the switches from SetUp,
    // while the example button is unchecked although FlagExample is true.
    EXPECT_TRUE(ui.button_automatic_list->isChecked());
    EXPECT_TRUE(ui.button_automatic_frame->isChecked());
    EXPECT_FALSE(ui.button_example_list->isChecked());
    EXPECT_EQ(ui.spin_inp_ncam->maximum(), 99);
    EXPECT_TRUE(ui.button_import->toolTip().contains("Import the current set of images"));
    // The panel's own spins are the panel's; the process choice is a hidden
    // relic of the form without a field.
    QStringList problems;
    // The first word of each problem is a widget name. A name found anywhere below the image panel
    // is left out, as findChild searches the whole subtree.
    for (const QString& p : auditTabBinding(tab)) {
        const QString name = p.section(QLatin1Char(' '), 0, 0);
        if (!tab.imTreeWidget()->findChild<QWidget*>(name)) problems << p;
    }
    // Asserted, not just expected, since front() on an empty list would be undefined.
    ASSERT_EQ(problems.size(), 1) << problems.join("\n").toStdString();
    EXPECT_TRUE(problems.front().startsWith("combo_process")) << problems.front().toStdString();
}

TEST_F(InputTabTest, NewStepShowsNothingScanned) {
    Input_Tab tab;
    openStep(tab, 1);
    Ui_InputTab& ui = tab.inpUi();
    // The start folder is the working folder, yet it is not scanned: whatever files it holds, the
    // combo boxes and the lists stay empty until a path is confirmed or the scan button is
    // pressed.
    EXPECT_EQ(tab.TABpar()["path"].toText(), "./");
    EXPECT_EQ(ui.combo_frame_a->count(), 0);
    EXPECT_FALSE(ui.g_ImSet->isEnabled());
    EXPECT_EQ(pairsOf(tab.TABpar()), 0);
    EXPECT_EQ(tab.TABpar()["warningMessage"].toText(), "Image set empty!");
    EXPECT_EQ(tab.TABpar()["OptionDone"].toInt(), 0);
}

// ---------------------------------------------------------------- folder and scan

TEST_F(InputTabTest, TypedStereoFolderIsScannedAndImported) {
    ImageFolder folder(stereoNames());
    Input_Tab tab;
    // The stereo process brings two cameras by itself: the test sets no camera number, yet frame_1
    // and frame_2 each get two entries.
    openStep(tab, 1, ProcessTypes::spiv, StepTypes::spiv);
    typePath(tab, folder.path());
    const TABpar& INP = tab.TABpar();
    Ui_InputTab& ui = tab.inpUi();
    EXPECT_EQ(INP["path"].toText(), folder.path());
    // One entry per camera, counted from 0 in the list of name patterns: cam1_a is 0, cam1_b 1,
    // cam2_a 2 and cam2_b 3.
    EXPECT_EQ(INP["frame_1"], Value::listOf({0, 2}));
    // Entry 0 of the second combo box is "-", which moves each pattern up by one: cam1_b is 2 and
    // cam2_b is 4. The same pattern therefore has different numbers in frame_1 and frame_2.
    EXPECT_EQ(INP["frame_2"], Value::listOf({2, 4}));
    EXPECT_EQ(INP["ind_in"].toInt(), 1);
    EXPECT_EQ(INP["npairs"].toInt(), 10);
    EXPECT_EQ(INP["step"].toInt(), 1);
    ASSERT_EQ(pairsOf(INP), 10);
    EXPECT_EQ(nameAt(INP["imList"], 1, 1, 9), "cam2_b0010.png");
    EXPECT_EQ(INP["OptionDone"].toInt(), 1);
    EXPECT_EQ(INP["warningMessage"].toText(), "Input image files correctly identified!");
    EXPECT_EQ(INP["selection"], Value::listOf({1, 1, 1}));
    EXPECT_EQ(INP["pathCompleter"][0].toText(), folder.path());
    // The four-digit running number is folded into *{4}, so the ten files cam1_a0001.png to
    // cam1_a0010.png make one entry.
    EXPECT_EQ(ui.combo_frame_a->itemText(0), "cam1_a*{4}.png");
    EXPECT_EQ(ui.combo_frame_b->itemText(0), "-");
    EXPECT_EQ(ui.combo_frame_a->currentText(), "cam1_a*{4}.png");
    EXPECT_EQ(ui.combo_frame_b->currentText(), "cam1_b*{4}.png");
    EXPECT_TRUE(ui.g_ImSet->isEnabled());
    EXPECT_FALSE(ui.button_import->isEnabled()); // the settings are those of the import
    // SetUp had set the switch to true; the import that follows the scan cleared it.
    EXPECT_FALSE(INPpar::FlagExample);
    // Version 0 from opening the step and version 1 from the scan. The scan and its import
    // together add one version, not two.
    EXPECT_EQ(versions(tab), 2);
    EXPECT_EQ(tab.TABpar_at(ItemAddress::of(0, 0, 0, 1, 1))->operator[]("imList"), INP["imList"]);
    // The box was open: the import closed it.
    EXPECT_FALSE(ui.CollapBox_ImSet->isOpen());

    // Camera 2 current, its frame 1 chosen again: both cameras keep pairs.
    ui.spin_inp_cam->setValue(2);
    // The camera change has to be settled before the combo box is used, because the choice below
    // is meant for camera 2.
    settle(tab);
    // Index 2 is cam2_a, which camera 2 already has, so the frames must come out unchanged.
    // Setting the index from code does not emit activated, which Qt reserves for a user's choice;
    // hence the explicit signal.
    ui.combo_frame_a->setCurrentIndex(2);
    emit ui.combo_frame_a->activated(2);
    settle(tab);
    EXPECT_EQ(tab.TABpar()["frame_1"], Value::listOf({0, 2}));
    EXPECT_EQ(tab.TABpar()["frame_2"], Value::listOf({2, 4}));
}

// As many pairs as cameras: the camera number is not taken for the pair number.
TEST_F(InputTabTest, TypedFolderWithAsManyPairsAsCamerasKeepsEachCameraApart) {
    // Two cameras, two frames and two numbers make eight files, in four patterns of two images
    // each.
    QStringList names;
    for (const char* cam : {"cam1_", "cam2_"})
        for (const char* frame : {"a", "b"})
            names += sequence(QString::fromLatin1(cam) + frame, 1, 2, 4, ".tif");
    ImageFolder folder(names);
    Input_Tab tab;
    openStep(tab, 1, ProcessTypes::spiv, StepTypes::spiv);
    typePath(tab, folder.path());
    const TABpar& INP = tab.TABpar();
    // With two cameras and two pairs, lists with camera and pair swapped would have the same
    // shape, so sizes cannot tell them apart and the names are compared. Camera 2, pair 1, frame 1
    // must be cam2_a0001.tif; swapped it would be cam1_a0002.tif.
    ASSERT_EQ(pairsOf(INP), 2);
    for (int cam = 0; cam < 2; ++cam)
        for (int pair = 0; pair < 2; ++pair) {
            const QString head = QStringLiteral("cam%1_").arg(cam + 1);
            // The fixed zeros give four digits only while the pair number has one digit, which
            // holds for the two pairs here.
            const QString number = QStringLiteral("000%1.tif").arg(pair + 1);
            EXPECT_EQ(nameAt(INP["imList"], cam, 0, pair), head + "a" + number);
            EXPECT_EQ(nameAt(INP["imList"], cam, 1, pair), head + "b" + number);
        }
    EXPECT_EQ(tab.inpUi().combo_frame_a->currentText(), "cam1_a*{4}.tif");
    EXPECT_EQ(INP["OptionDone"].toInt(), 1);
}

TEST_F(InputTabTest, UnchangedPathStartsNoScanAndAddsNoVersion) {
    // A single pattern without a second frame: neighbouring images are paired, 1 with 2, 3 with 4
    // and so on, so ten images give 5 pairs.
    ImageFolder folder(sequence("img", 1, 10, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    ASSERT_EQ(versions(tab), 2);
    // A file added meanwhile would show up in a new scan.
    folder.add("img0011.tif");
    typePath(tab, folder.path());
    typePath(tab, folder.path().chopped(1)); // the same folder without its slash
    // The version count is what shows that no scan ran. The pair count below could not, since
    // eleven images also give 5 pairs.
    EXPECT_EQ(versions(tab), 2);
    EXPECT_EQ(tab.TABpar()["npairs"].toInt(), 5);
    // The re-scan button does scan.
    tab.inpUi().button_scan_path->click();
    settle(tab);
    EXPECT_EQ(versions(tab), 3);
    EXPECT_EQ(pairsOf(tab.TABpar()), 5); // 11 images, frame 2 "-": still 5 pairs
    // The last index does show that the new scan saw the added file: it is 11, although image 11
    // has no partner and enters no pair.
    EXPECT_EQ(tab.TABpar().rec("imSet")["ind_fin"][0].toInt(), 11);
}

TEST_F(InputTabTest, TypedRelativePathIsStoredAbsolute) {
    ImageFolder folder;
    const QString sub = folder.sub("run1");
    for (const QString& n : sequence("img", 1, 4, 4, ".tif")) {
        QFile f(sub + n);
        f.open(QIODevice::WriteOnly);
    }
    // The working folder belongs to the whole process, so it is put back as soon as the scan is
    // done. typePath returns only after settling, so the relative path is resolved while the
    // folder is still the test's own.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, QStringLiteral("./run1"));
    QDir::setCurrent(before);
    // ImageFolder builds its paths from the canonical temporary folder, so the comparison also
    // holds where that folder is reached through a symbolic link.
    EXPECT_EQ(tab.TABpar()["path"].toText(), sub);
    EXPECT_EQ(tab.inpUi().line_edit_path->text(), sub);
    // Checked from another working folder, the step still finds its files.
    tab.checkINPpar(ItemAddress::of(0, 0, 0, 1, 1), true);
    // The check and the warning are called as a pair, in this order, before the stored record's
    // OptionDone is read.
    tab.setINPwarn(ItemAddress::of(0, 0, 0, 1, 1));
    EXPECT_EQ(tab.TABpar_at(ItemAddress::of(0, 0, 0, 1, 1))->operator[]("OptionDone").toInt(), 1);

    // A new step's "./" re-scanned is kept as the folder it names.
    QDir::setCurrent(sub);
    // The working folder is now the image folder itself, so the "./" of the new step names a
    // folder with four images, hence the 2 pairs at the end.
    openStep(tab, 2);
    ASSERT_EQ(tab.TABpar()["path"].toText(), "./");
    tab.inpUi().button_scan_path->click();
    settle(tab);
    QDir::setCurrent(before);
    EXPECT_EQ(tab.TABpar()["path"].toText(), sub);
    EXPECT_EQ(tab.inpUi().line_edit_path->text(), sub);
    EXPECT_EQ(pairsOf(tab.TABpar()), 2);
}

TEST_F(InputTabTest, CancelledDialogChangesNothing) {
    ImageFolder a(sequence("img", 1, 6, 4, ".tif"));
    ImageFolder b(sequence("pic", 1, 8, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, a.path());
    const Value lists = tab.TABpar()["imList"];
    const int n = versions(tab);
    // Replaces the folder dialog, which would otherwise wait for a user. An empty answer stands
    // for Cancel.
    tab.chooseInputFolder = [](const QString&) { return QString(); };
    tab.inpUi().button_path->click();
    settle(tab);
    // Even the version count must stay: a cancelled dialog leaves no step to undo.
    EXPECT_EQ(versions(tab), n);
    EXPECT_EQ(tab.TABpar()["imList"], lists);
    EXPECT_EQ(tab.TABpar()["path"].toText(), a.path());

    // A chosen folder is scanned, also the present one.
    tab.chooseInputFolder = [&](const QString&) { return b.path(); };
    tab.inpUi().button_path->click();
    settle(tab);
    EXPECT_EQ(nameAt(tab.TABpar()["imList"], 0, 0, 0), "pic0001.tif");
    EXPECT_EQ(versions(tab), n + 1);
}

TEST_F(InputTabTest, EleventhRecentFolderDropsTheOldest) {
    // ImageFolder holds a QTemporaryDir, which cannot be copied into a QList, hence the pointers.
    // Keeping them also keeps the folders on disk, since each is removed when its QTemporaryDir is
    // destroyed.
    QList<std::shared_ptr<ImageFolder>> folders;
    Input_Tab tab;
    openStep(tab, 1);
    for (int k = 0; k < 11; ++k) {
        // One image makes no pair, but the folder exists, and that is enough to enter the recent
        // list.
        folders << std::make_shared<ImageFolder>(QStringList{"img0001.tif"});
        typePath(tab, folders.back()->path());
    }
    const Value& recent = tab.TABpar()["pathCompleter"];
    ASSERT_EQ(recent.size(), 10u);
    // Newest first: after eleven folders the list holds numbers 10 down to 1, and number 0 has
    // dropped out.
    EXPECT_EQ(recent[0].toText(), folders[10]->path());
    for (const Value& v : recent.list()) EXPECT_NE(v.toText(), folders[0]->path());
    // A folder that does not exist never enters the list.
    typePath(tab, folders[0]->path() + QStringLiteral("missing/"));
    EXPECT_EQ(tab.TABpar()["pathCompleter"][0].toText(), folders[10]->path());
    EXPECT_EQ(tab.TABpar()["warningMessage"].toText(), "Invalid input path!");
}

TEST_F(InputTabTest, ScanResultGoesToTheStepItWasStartedFor) {
    ImageFolder folder(sequence("img", 1, 20, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    openStep(tab, 2);
    // Opening step 2 left it shown, so step 1 has to be selected again before the path is typed.
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 1, 0), true, false);
    tab.inpUi().line_edit_path->setText(folder.path());
    // typePath is not used here because it would wait for the scan; the step has to change before
    // the end of the scan is served.
    emit tab.inpUi().line_edit_path->returnPressed();
    // The explorer does not wait for the scan: the user selects step 2.
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 2, 0), true, false);
    settle(tab);
    EXPECT_EQ(tab.TABpar()["ind"], ItemAddress::of(0, 0, 0, 2, 0));
    EXPECT_EQ(pairsOf(tab.TABpar()), 0);
    EXPECT_EQ(tab.TABpar()["path"].toText(), "./");
    EXPECT_EQ(pairsOf(*tab.TABpar_at(ItemAddress::of(0, 0, 0, 2, 0))), 0);
    // Read at version 0 of step 1, the address that was shown when Return was pressed. Twenty
    // images give 10 pairs there, while step 2 keeps its empty lists.
    const TABpar& first = *tab.TABpar_at(ItemAddress::of(0, 0, 0, 1, 0));
    EXPECT_EQ(pairsOf(first), 10);
    EXPECT_EQ(first["OptionDone"].toInt(), 1);
    EXPECT_EQ(first["warningMessage"].toText(), "Input image files correctly identified!");
}

TEST_F(InputTabTest, ShowingAnotherStepKeepsItsCounts) {
    ImageFolder folder(sequence("img", 1, 100, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    tab.inpUi().check_TR_Import->click();
    settle(tab);
    // Time-resolved import pairs each image with the next one, 1-2, 2-3 up to 99-100, so 100
    // images give 99 pairs instead of 50.
    EXPECT_EQ(tab.TABpar()["npairs"].toInt(), 99); // a new mode shows its maximum
    // Step 2: same folder, not time-resolved, 20 pairs chosen.
    openStep(tab, 2);
    typePath(tab, folder.path());
    tab.inpUi().spin_npairs->setValue(20);
    // callbackOf returns the function bound to the field, and the second pair of brackets runs it.
    // This makes the new value count as an edit, as if the user had finished typing.
    tab.callbackOf("spin_npairs")();
    settle(tab);
    ASSERT_EQ(tab.TABpar()["npairs"].toInt(), 20);
    // Back and forth between the steps: no count changes.
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 1, 2), true, false);
    // Version 2 is the one to show: version 0 came from opening the step, 1 from the scan and 2
    // from the click on the time-resolved box. Step 2 reaches its version 2 in the same way,
    // through the edit of the pair number.
    EXPECT_EQ(tab.TABpar()["npairs"].toInt(), 99);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 2, 2), true, false);
    EXPECT_EQ(tab.TABpar()["npairs"].toInt(), 20);
    EXPECT_FALSE(tab.TABpar()["FlagTR_Import"].toBool());
}

TEST_F(InputTabTest, StepTwoNeverListsMissingNumbers) {
    ImageFolder folder(sequence("img", 1, 100, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    Ui_InputTab& ui = tab.inpUi();
    EXPECT_EQ(tab.TABpar()["npairs"].toInt(), 50);
    ui.spin_step->setValue(2);
    tab.callbackOf("spin_step")();
    settle(tab);
    // With step 2 the frames of a pair lie two numbers apart, and pair k, from 0, takes images 1 +
    // 4k and 3 + 4k. Pair 24 takes 97 and 99; pair 25 would need 101 and 103, which do not exist,
    // so 25 is the most.
    EXPECT_EQ(tab.TABpar()["npairs"].toInt(), 25);
    EXPECT_EQ(ui.spin_npairs->maximum(), 25);
    // The settings alone do not rewrite the lists; the import does, and only then can the names be
    // compared.
    ui.button_import->click();
    settle(tab);
    const TABpar& INP = tab.TABpar();
    ASSERT_EQ(pairsOf(INP), 25);
    // Pair 1 of the rule above: 1 + 4 = 5 and 3 + 4 = 7.
    EXPECT_EQ(nameAt(INP["imList"], 0, 0, 1), "img0005.tif");
    EXPECT_EQ(nameAt(INP["imList"], 0, 1, 1), "img0007.tif");
    EXPECT_EQ(nameAt(INP["imList"], 0, 1, 24), "img0099.tif");
    EXPECT_EQ(INP["OptionDone"].toInt(), 1);
}

TEST_F(InputTabTest, ImportButtonFollowsTheToolSettings) {
    ImageFolder folder(stereoNames());
    Input_Tab tab;
    openStep(tab, 1, ProcessTypes::spiv, StepTypes::spiv);
    typePath(tab, folder.path());
    Ui_InputTab& ui = tab.inpUi();
    ASSERT_FALSE(ui.button_import->isEnabled());
    ui.spin_inp_cam->setValue(2); // the current camera alone changes nothing
    settle(tab);
    EXPECT_FALSE(ui.button_import->isEnabled());
    // 4 differs from the 10 of the last import, so there is something new to import.
    ui.spin_npairs->setValue(4);
    tab.callbackOf("spin_npairs")();
    settle(tab);
    EXPECT_TRUE(ui.button_import->isEnabled());
    ui.spin_npairs->setValue(10);
    tab.callbackOf("spin_npairs")();
    settle(tab);
    // The button compares the settings with those of the import and does not remember that an edit
    // took place: going from 10 to 4 and back disables it again.
    EXPECT_FALSE(ui.button_import->isEnabled()); // the settings of the last import again
}

TEST_F(InputTabTest, WithoutAutomaticListANewFolderKeepsTheListAndMarksIt) {
    ImageFolder a(sequence("img", 1, 10, 4, ".tif"));
    ImageFolder b(sequence("img", 1, 4, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, a.path());
    const Value names = tab.TABpar()["imList"];
    // The click turns off the switch that SetUp turned on. From here a new folder changes only
    // where the listed names are looked for.
    tab.inpUi().button_automatic_list->click();
    ASSERT_FALSE(INPpar::FlagAutoList);
    typePath(tab, b.path());
    const TABpar& INP = tab.TABpar();
    EXPECT_EQ(INP["imList"], names);
    // Index 1 is the second pair, whose first frame is img0003. Folder b holds img0001 to img0004,
    // so this file is found.
    EXPECT_TRUE(INP["imEx"][0][0][1].toBool());
    EXPECT_FALSE(INP["imEx"][0][0][2].toBool()); // img0005 is not in b
    EXPECT_EQ(INP["warningMessage"].toText(), "Some image files missing!");
}

TEST_F(InputTabTest, FolderWithOneImageGivesNoPair) {
    ImageFolder folder({"img0001.tif"});
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    const TABpar& INP = tab.TABpar();
    // 0 is the entry "-" of the second combo box, so there is no second frame.
    EXPECT_EQ(INP["frame_2"], Value::listOf({0}));
    EXPECT_EQ(INP["npairs"].toInt(), 0);
    EXPECT_EQ(INP["step"].toInt(), 0);
    // The first index is 0 here, not 1 as in a folder that gives pairs: with no pair possible, all
    // three numbers fall to 0.
    EXPECT_EQ(INP["ind_in"].toInt(), 0);
    EXPECT_EQ(pairsOf(INP), 0);
    EXPECT_EQ(INP["warningMessage"].toText(), "Image set empty!");
}

// ---------------------------------------------------------------- readiness

TEST_F(InputTabTest, ReadinessFollowsTheFilesOnDisk) {
    // Real images this time. The file taken away below, img0137, is deep in the list, the first
    // frame of pair 69, so a check that stopped after the first few names would miss it.
    ImageFolder folder(sequence("img", 1, 200, 4, ".png"), true);
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    ASSERT_EQ(pairsOf(tab.TABpar()), 100);
    EXPECT_EQ(tab.TABpar()["OptionDone"].toInt(), 1);
    EXPECT_EQ(tab.inpUi().label_check_path->toolTip(), "The specified path of the input folder exists!");

    const struct {
        bool present;
        int done;
        const char* text;
    } steps[] = {
        {false, 0, "Some image files missing!"},
        {true, 1, "Input image files correctly identified!"},
    };
    for (const auto& s : steps) {
        if (s.present)
            folder.add("img0137.png", true);
        else
            folder.remove("img0137.png");
        // Any edit of the tab tests the files again.
        tab.inpUi().check_TR_Import->click();
        // The box is clicked once in each round, on and then off, so the import mode ends as it
        // began.
        settle(tab);
        EXPECT_EQ(tab.TABpar()["OptionDone"].toInt(), s.done);
        EXPECT_EQ(tab.TABpar()["warningMessage"].toText(), s.text);
        // So does the window's re-check of the stored record.
        const Value ind = tab.TABpar()["ind"];
        // 7 is neither of the expected values, so the result below can only come from the check
        // that follows and not from the edit above.
        tab.TABpar_at(ind)->operator[]("OptionDone") = 7;
        tab.checkINPpar(ind, true);
        tab.setINPwarn(ind);
        EXPECT_EQ(tab.TABpar_at(ind)->operator[]("OptionDone").toInt(), s.done);
        EXPECT_EQ(tab.TABpar_at(ind)->operator[]("warningMessage").toText(), s.text);
    }

    // This folder does not exist. The path is reported as invalid, which takes the place of the
    // message about missing files.
    typePath(tab, folder.path() + QStringLiteral("nowhere"));
    EXPECT_EQ(tab.TABpar()["OptionDone"].toInt(), 0);
    EXPECT_EQ(tab.TABpar()["warningMessage"].toText(), "Invalid input path!");
    EXPECT_EQ(tab.inpUi().label_check_path->toolTip(), "The specified path of the input folder does not exist!");
    EXPECT_FALSE(tab.inpUi().g_ImSet->isEnabled());
}

// ---------------------------------------------------------------- selection

TEST_F(InputTabTest, PanelSelectionGoesToTheStoredVersionAndTheBridge) {
    ImageFolder folder(sequence("img", 1, 20, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    int bridged = 0;
    // Installed after the scan has settled, so the calls made while the folder was read are not
    // counted.
    tab.hooks().setTABpar_bridge = [&](bool, bool) { ++bridged; };
    ImageTreeWidget* panel = tab.imTreeWidget();
    const int n = versions(tab);
    panel->spin_img->setValue(4);
    // The first entry of the selection is the pair number, counted from 1 as in the spin box; 4
    // lies within the 10 pairs of this folder.
    EXPECT_EQ(tab.TABpar()["selection"][0].toInt(), 4);
    const Value ind = tab.TABpar()["ind"];
    // The stored version must change together with the record shown; otherwise the selection would
    // be lost on the next switch of steps.
    EXPECT_EQ(tab.TABpar_at(ind)->operator[]("selection")[0].toInt(), 4);
    // At least once, because the number of calls for one change is not part of what is tested.
    EXPECT_GE(bridged, 1);
    // A selection is written into the present version. Unlike an edit of the import settings, it
    // adds none.
    EXPECT_EQ(versions(tab), n);
}

// ---------------------------------------------------------------- example list

TEST_F(InputTabTest, ExampleListShowsAtMostThreePairs) {
    ImageFolder folder(sequence("img", 1, 200, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    typePath(tab, folder.path());
    Ui_InputTab& ui = tab.inpUi();
    // The import in typePath has cleared the switch, so this click turns the list on, not off.
    ui.button_example_list->click();
    ASSERT_TRUE(INPpar::FlagExample);
    const struct {
        int npairs;
        int rows;
    } cases[] = {{100, 3}, {2, 2}, {0, 0}};
    for (const auto& c : cases) {
        ui.spin_npairs->setValue(c.npairs);
        tab.callbackOf("spin_npairs")();
        settle(tab);
        // The number of rows is the smaller of npairs and 3. With no pairs the tree is empty but
        // stays in place.
        EXPECT_EQ(tab.exImTree()->topLevelItemCount(), c.rows) << c.npairs;
        // isHidden asks whether the widget itself was hidden. isVisible would be false in any case
        // here, because the tab is never shown on the screen.
        EXPECT_FALSE(tab.exImTree()->isHidden());
    }
    EXPECT_EQ(tab.exImTree()->selectedItems().size(), 0);
    ui.spin_npairs->setValue(3);
    tab.callbackOf("spin_npairs")();
    settle(tab);
    EXPECT_EQ(tab.exImTree()->topLevelItem(0)->text(1), "img0001.tif");
    // Row 2 is the third pair, images 5 and 6; column 1 holds the first frame and column 2 the
    // second.
    EXPECT_EQ(tab.exImTree()->topLevelItem(2)->text(2), "img0006.tif");
    // One camera: the box is the rows, header, 5 and 110 high, 20 more open.
    EXPECT_EQ(ui.CollapBox_ImSet->heightOpened, ui.CollapBox_ImSet->heightArea + 20);
    EXPECT_EQ(ui.CollapBox_ImSet->heightArea, tab.exImTree()->maximumHeight() + 110);

    // An import hides it, for every step, until the button is pressed.
    ui.button_import->click();
    settle(tab);
    EXPECT_FALSE(INPpar::FlagExample);
    EXPECT_TRUE(tab.exImTree()->isHidden());
    // With the tree hidden its height no longer counts, and only the fixed 110 remain.
    EXPECT_EQ(ui.CollapBox_ImSet->heightArea, 110);
}

TEST_F(InputTabTest, ExampleListHighlightsTheCurrentCamera) {
    ImageFolder folder(stereoNames());
    Input_Tab tab;
    openStep(tab, 1, ProcessTypes::spiv, StepTypes::spiv);
    typePath(tab, folder.path());
    Ui_InputTab& ui = tab.inpUi();
    // The import closes the box, so it is opened again before the example list is used.
    if (!ui.CollapBox_ImSet->isOpen()) ui.CollapBox_ImSet->openBox();
    ui.button_example_list->click();
    ui.spin_inp_cam->setValue(2);
    settle(tab);
    QTreeWidget* ex = tab.exImTree();
    // Ten pairs, shown as three. Asserted because the lines below use the first row without
    // testing it for null.
    ASSERT_EQ(ex->topLevelItemCount(), 3);
    QList<QTreeWidgetItem*> selected = ex->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    // Camera 2 has a child row below the first pair, while camera 1 is the pair's own top-level
    // row, as the second half of the test shows.
    EXPECT_EQ(selected[0]->parent(), ex->topLevelItem(0));
    EXPECT_TRUE(ex->topLevelItem(0)->isExpanded());
    // The record keeps which rows are open, one flag per row, so opening the row for camera 2 must
    // show up there.
    EXPECT_TRUE(tab.TABpar()["exImTreeExp"][0].toBool());
    ui.spin_inp_cam->setValue(1);
    settle(tab);
    selected = ex->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], ex->topLevelItem(0));
    // Going back to camera 1 moves the highlight but does not close the row that was opened for
    // camera 2.
    EXPECT_TRUE(ex->topLevelItem(0)->isExpanded());
}

// ---------------------------------------------------------------- panel

TEST_F(InputTabTest, ThePanelEndsWithTheListsOfTheStepShown) {
    ImageFolder folder(sequence("img", 1, 40, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1);
    openStep(tab, 2);
    // Step 2 was opened last and is the one shown, so the scan adds version 1 to it and step 1
    // stays empty.
    typePath(tab, folder.path());
    const Value lists = tab.TABpar()["imList"];
    ASSERT_EQ(pairsOf(tab.TABpar()), 20);
    GlobalImageTree* pairs = tab.imTreeWidget()->pairList();
    EXPECT_EQ(pairs->imList(), lists);

    // Step 1 (empty) shown and at once step 2 again, before the panel's
    // load has run: the panel shows step 2, whose lists nothing changed.
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 1, 0), true, false);
    // No settle between the two switches: the load started for step 1 is still outstanding when
    // step 2 returns, and its empty lists must not end up in the panel or in the record of step 2.
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 2, 1), true, false);
    settle(tab);
    EXPECT_EQ(pairs->imList(), lists);
    EXPECT_EQ(tab.TABpar()["imList"], lists);
    tab.setTABpar_at(ItemAddress::of(0, 0, 0, 1, 0), true, false);
    settle(tab);
    EXPECT_EQ(pairsOf(tab.TABpar()), 0);
    // Here the load of the empty step is allowed to finish, so the panel must be emptied and not
    // keep the 20 pairs of step 2.
    EXPECT_EQ(inputImport::firstListLength(pairs->imList()), 0);
    // The end of that load changed no record.
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 2, 1)))["imList"], lists);
    // Still the version from opening the step: showing a step and loading its lists is not an
    // edit.
    EXPECT_EQ(versions(tab, ItemAddress::of(0, 0, 0, 1, 0)), 1);
}

TEST_F(InputTabTest, MoreCamerasInTheToolWaitForTheNextImport) {
    // Two patterns of six images each. This process starts with one camera and lets the user
    // change the number, unlike the stereo tests, where two cameras come with the process.
    ImageFolder folder(sequence("cam1_", 1, 6, 4, ".tif") + sequence("cam2_", 1, 6, 4, ".tif"));
    Input_Tab tab;
    openStep(tab, 1, ProcessTypes::min, StepTypes::min);
    typePath(tab, folder.path());
    Ui_InputTab& ui = tab.inpUi();
    ASSERT_TRUE(ui.spin_inp_ncam->isEnabled());
    ASSERT_EQ(tab.TABpar()["imList"].size(), 1u);
    ui.spin_inp_ncam->setValue(2);
    tab.callbackOf("spin_inp_ncam")();
    settle(tab);
    const TABpar& INP = tab.TABpar();
    EXPECT_EQ(INP["ncam"].toInt(), 2);
    EXPECT_EQ(INP["imList"].size(), 1u); // the lists keep their cameras
    // The tool's frame settings do grow at once, one entry per camera, so the second camera can be
    // set up before the import.
    EXPECT_EQ(INP["frame_1"].size(), 2u);
    EXPECT_TRUE(ui.button_import->isEnabled());
    EXPECT_TRUE(ui.spin_inp_cam->isEnabled());
    // Only this click brings the lists in line with the camera number.
    ui.button_import->click();
    settle(tab);
    EXPECT_EQ(tab.TABpar()["imList"].size(), 2u);
}
