// The tabs' default records through the window, as a user meets them: a new
// step is not blamed on settings it cannot judge yet, custom types keep their
// "modified" marks honest, one missing folder gives one message, and the
// calibration tool tells before it drops camera ids.

#include "JourneyFixture.h"

#include "ModalTools.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Input_Tab_Mivra_tools.h"
#include "calibration/Process_Tab_Mivra.h"
#include "core/PROpar.h"
#include "tabs/process/Custom_Top.h"
#include "tabs/process/Custom_library.h"
#include "tabs/log/Log_Tab.h"
#include "tabs/output/Output_Tab_tools.h"
#include "ui_Calibration_Tab.h"
#include "ui_Custom_Top.h"
#include "ui_Input_Tab_Mivra.h"
#include "ui_Log_Tab.h"
#include "ui_Process_Tab_Mivra.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QTextEdit>
#include <QToolTip>

namespace {

// A typed text confirmed with Return.
void type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->returnPressed();
    QApplication::processEvents();
}

// A spin set to a value and confirmed.
void setSpin(MyQSpin* spin, int value) {
    spin->setValue(value);
    spin->addfuncreturn.run();
    QApplication::processEvents();
}

using TabDefaultsTest = JourneyWindowTest;

} // namespace

// ================================================================ a new PIV step

TEST_F(TabDefaultsTest, ANewPivStepNamesTheMissingInputNotItsProcessSettings) {
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    ASSERT_EQ(shownStep()[3].toInt(), 1);
    EXPECT_EQ(process().TABpar()["OptionDone"].toInt(), 1);
    EXPECT_EQ(process().TABpar()["warningMessage"].toText(), "");
    auto* log = dynamic_cast<Log_Tab*>(window->w_Log());
    ASSERT_TRUE(log);
    const QString shown = log->logUi().log->toPlainText();
    EXPECT_TRUE(shown.contains("--- Input ---")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("--- Process ---")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("The PIV engine refuses these settings")) << shown.toStdString();
}

// ================================================================ custom types

namespace {

// A custom type saved earlier from a step with these windows.
void saveType(const QString& name, int top, const std::vector<int>& sizes, const std::vector<int>& spacings) {
    PROpar r(top, sizes, spacings, ProcStep{ProcessTypes::piv, StepTypes::piv});
    r["top"] = 0;
    r["SogliaMed"] = 2.5; // differs from every preset
    CustomLibrary::writeType(r, name);
}

} // namespace

TEST_F(TabDefaultsTest, ATypeForOtherRowsIsMarkedModifiedOnlyWhileAnEditLasts) {
    // The library the Process tab reads when the window is built.
    QDir().mkpath(pro_path());
    saveType("one row", 3, {64}, {32});
    saveType("two rows", 3, {64, 32}, {32, 16});
    saveType("four rows", 3, {128, 64, 32, 16}, {64, 32, 16, 8});
    saveType("adaptive, two rows", 6, {64, 32}, {32, 16});
    CustomLibrary::rewriteCustomList({"one row", "two rows", "four rows", "adaptive, two rows"});
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    Ui_ProcessTab& u = process().ui();
    ASSERT_EQ(process().custom_top_items.size(), 4);
    ASSERT_EQ(process().TABpar()["Nit"].toInt(), 3) << "the step's default windows";

    const struct {
        const char* preset;
        const char* custom; // entry of the custom combo, or none
    } cases[] = {
        {"custom", "one row"},
        {"custom", "two rows"},
        {"custom", "four rows"},
        {"custom", "adaptive, two rows"},
        {"adaptative resolution", nullptr},
        {"high resolution", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.custom ? c.custom : c.preset);
        choose(u.combo_top, c.preset);
        if (c.custom) choose(u.combo_custom_top, c.custom);
        const TABpar& r = process().TABpar();
        ASSERT_EQ(r["Nit"].toInt(), 3) << "a type leaves the windows alone";
        EXPECT_FALSE(r["FlagCustom"].toBool());
        const int iterations = r["NIterazioni"].toInt();
        // An edit away from the type and back.
        setSpin(u.spin_final_iter, iterations + 1);
        EXPECT_TRUE(r["FlagCustom"].toBool());
        EXPECT_TRUE(r["FlagFinIt_reset"].toBool());
        setSpin(u.spin_final_iter, iterations);
        EXPECT_FALSE(r["FlagCustom"].toBool());
        EXPECT_FALSE(r["FlagWindowing_reset"].toBool());
        EXPECT_TRUE(u.button_save_custom->isHidden());
    }
}

TEST_F(TabDefaultsTest, ImportingACfgFileTellsWhichSettingsAreNotCarriedOver) {
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    // The step's own settings, exported as a user does, then edited by hand.
    const QString exported = tmp.filePath("exported.cfg");
    process().cfgFileDialog = [&](QWidget*) { return exported; };
    process().ui().button_save_cfg->click();
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();

    const struct {
        const char* name;
        std::pair<const char*, const char*> edit; // none: the file as exported
        QStringList dropped;
    } cases[] = {
        {"plain", {nullptr, nullptr}, {}},
        {"hart", {"0,                  Hart correction", "4,                  Hart correction"},
         {"Hart's correction (4)"}},
        {"capped", {"[0 1.05],           Noise reduction capping", "[1 1.05],           Noise reduction capping"},
         {"intensity capping (1.05)"}},
    };
    Ui_ProcessTab& u = process().ui();
    choose(u.combo_top, "custom");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content = text;
        if (c.edit.first) {
            ASSERT_TRUE(content.contains(c.edit.first));
            content.replace(c.edit.first, c.edit.second);
        }
        const QString path = tmp.filePath(QString::fromLatin1(c.name) + ".cfg");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();

        // The edit button's dialog: import, then Save.
        QStringList shown;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<Custom_Top*>(modal);
            ASSERT_TRUE(dialog);
            dialog->importFileDialog = [&](QWidget*) { return path; };
            shown = boxesDuring([&] { dialog->ui().button_import->click(); });
            dialog->ui().button_done->click();
        });
        u.button_edit_custom->click();
        QApplication::processEvents();
        EXPECT_TRUE(process().custom_top_items.contains(QString::fromLatin1(c.name)));
        if (c.dropped.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The custom type \"%1\" was imported from %2 without these "
                                                           "settings of the file")
                                                .arg(QString::fromLatin1(c.name), path)))
                << shown[0].toStdString();
            for (const QString& d : c.dropped) EXPECT_TRUE(shown[0].contains("\n- " + d)) << d.toStdString();
        }
    }
}

// ================================================================ one missing folder, one message

// With images, so that the region check has nothing to say.
class OutputDefaultsTest : public JourneyTest {
protected:
    // A PIV step shown, its images typed in, and a folder "out" to write in.
    void showPivStepWithImages() {
        make();
        newProcess(ProcessTypes::piv);
        showStep(StepTypes::piv);
        typeImageFolder(imgFolder());
        QDir().mkpath(tmp.filePath("out"));
    }
};

TEST_F(OutputDefaultsTest, AMissingOutputFolderIsTheOnlyOutputMessage) {
    showPivStepWithImages();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char* what;
        QString folder;
        const char* subfolder; // none: subfolder off
        QString message;
    } cases[] = {
        {"missing folder", tmp.filePath("nowhere"), nullptr, pathMessage(0)},
        {"missing folder with a subfolder", tmp.filePath("nowhere"), "sub", pathMessage(0)},
        {"subfolder two levels deep", tmp.filePath("out"), "a/b", subFoldMessage(0)},
        {"writable", tmp.filePath("out"), "sub", QStringLiteral("Output paths correctly identified!")},
    };
    Ui_OutputTab& u = output().outUi();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chooseOutputFolder(c.folder, "out");
        if (u.radio_Subfold->isChecked() != bool(c.subfolder)) u.radio_Subfold->click();
        if (c.subfolder) type(u.line_edit_subfold, QString::fromLatin1(c.subfolder));
        QApplication::processEvents();
        EXPECT_EQ(output().TABpar()["warningMessage"].toText(), c.message);
        if (c.message == pathMessage(0)) {
            EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 0);
            EXPECT_EQ(u.label_check_path_subfold->toolTip(), subFoldMessage(1));
            EXPECT_EQ(u.label_check_root->toolTip(), rootMessage(1));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("nowhere")));
}

// A root typed key by key, then Enter, whose name part (after its last "/")
// leaves no room in a file name for what the results add to it ("a0", the
// extension and ".delmeplease" of the probe: 18 bytes for ".mat", of the
// 255 a file name holds): not admitted, and the box of its check mark says
// why, naming the bound; one byte less is admitted.
TEST_F(OutputDefaultsTest, ARootTooLongForAFileNameSaysWhy) {
    showPivStepWithImages();
    ASSERT_FALSE(HasFatalFailure());
    chooseOutputFolder(tmp.filePath("out"), "out");
    Ui_OutputTab& u = output().outUi();
    ASSERT_EQ(output().TABpar()["outType"].toInt(), 0) << ".mat";
    const auto typeRoot = [&](const QString& root) {
        u.line_edit_root->setFocus(Qt::MouseFocusReason);
        u.line_edit_root->selectAll();
        QTest::keyClicks(u.line_edit_root, root);
        QTest::keyClick(u.line_edit_root, Qt::Key_Return);
        QApplication::processEvents();
    };
    const QString tooLong = QStringLiteral(
        "The root of the output filenames is not admitted!\nThe root's name part (after its last \"/\") is 228 bytes "
        "long, more than the names of the output files leave for it (227): a file name holds at most 255 bytes, and "
        "the longest name this step writes, under the temporary name a save gives it first, adds 28 to the root's.");
    const struct {
        const char* what;
        QString root;
        int code;
        QString told;
    } cases[] = {
        {"228 bytes", QString(228, QLatin1Char('r')), 0, tooLong},
        {"228 bytes in a subfolder", QStringLiteral("sub/") + QString(228, QLatin1Char('r')), 0, tooLong},
        {"227 bytes", QString(227, QLatin1Char('r')), 1, rootMessage(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typeRoot(c.root);
        ASSERT_EQ(output().TABpar()["root"].toText(), c.root);
        EXPECT_EQ(output().TABpar()["OptionValidRoot"].toInt(), c.code);
        EXPECT_EQ(boxesDuring([&] { QTest::mouseClick(u.label_check_root, Qt::LeftButton); }), QStringList{c.told});
        if (c.code == 0) EXPECT_EQ(output().TABpar()["warningMessage"].toText(), c.told);
    }
}

// "Save results" switched off with a click: the step still writes its
// process file, logs and sums at the output root, so the root and folders
// are still checked; a field the warning is about stays in view to be mended,
// and the fields with nothing to say are put away.
TEST_F(OutputDefaultsTest, WithSaveResultsOffAFieldTheWarningIsAboutStaysInView) {
    showPivStepWithImages();
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(tmp.filePath("used/out_Fluxa"));
    QFile earlier(tmp.filePath("used/out_Fluxa/out_1.mat"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    Ui_OutputTab& u = output().outUi();
    enum Shown { none = 0, root = 1, folder = 2, subfolder = 4 };
    const struct {
        const char* what;
        QString folder;
        const char* subfolder;
        QString root;
        QString warned; // begins the warning
        int shown;
    } cases[] = {
        {"all admitted", tmp.filePath("out"), "out_Fluxa", "out", "Output paths correctly identified!", none},
        {"root too long", tmp.filePath("out"), "out_Fluxa", QString(228, QLatin1Char('r')), rootMessage(0), root},
        {"results at the root", tmp.filePath("used"), "out_Fluxa", "out", rootMessage(-2), root},
        {"missing folder", tmp.filePath("nowhere"), "out_Fluxa", "out", pathMessage(0), folder},
        {"subfolder two levels deep", tmp.filePath("out"), "a/b", "out", subFoldMessage(0), subfolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The switch pressed with the space bar: two clicks in a row would
        // make a double click.
        if (!u.radio_Save->isChecked()) QTest::keyClick(u.radio_Save, Qt::Key_Space);
        ASSERT_TRUE(output().TABpar()["FlagSave"].toBool());
        chooseOutputFolder(c.folder, c.root);
        type(u.line_edit_subfold, QString::fromLatin1(c.subfolder));
        QTest::keyClick(u.radio_Save, Qt::Key_Space);
        QApplication::processEvents();
        ASSERT_FALSE(output().TABpar()["FlagSave"].toBool());
        const QString warning = output().TABpar()["warningMessage"].toText();
        EXPECT_TRUE(warning.startsWith(c.warned)) << warning.toStdString();
        EXPECT_EQ(u.line_edit_root->isVisibleTo(&output()), bool(c.shown & root));
        EXPECT_EQ(u.label_check_root->isVisibleTo(&output()), bool(c.shown & root));
        EXPECT_EQ(u.line_edit_path->isVisibleTo(&output()), bool(c.shown & folder));
        EXPECT_EQ(u.line_edit_subfold->isVisibleTo(&output()), bool(c.shown & subfolder));
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("nowhere")));
}

// ================================================================ the calibration tool

namespace {

class CalibrationToolTest : public TabDefaultsTest {
protected:
    void SetUp() override {
        TabDefaultsTest::SetUp();
        make();
        newProcess(ProcessTypes::cal);
        showStep(StepTypes::cal);
        // The tool switched on in the Calibration tab.
        auto* cal = dynamic_cast<Calibration_Tab*>(window->w_Calibration());
        ASSERT_TRUE(cal);
        cal->ui().button_Mivra->click();
        QApplication::processEvents();
        ASSERT_TRUE(window->w_Calibration()->TABpar()["FlagMivra"].toBool());
    }
    Input_Tab_Mivra& input() { return *dynamic_cast<Input_Tab_Mivra*>(window->w_Input_Mivra()); }
    Process_Tab_Mivra& process() { return *dynamic_cast<Process_Tab_Mivra*>(window->w_Process_Mivra()); }
    QStringList chooseProcedure(const QString& procedure) {
        return boxesDuring([&] { choose(process().ui().combo_CalibProcType, procedure); });
    }
};

} // namespace

// Half a character (a surrogate without its pair) pasted into the tool's
// output root is dropped as it is pasted: the root is stored whole.
TEST_F(CalibrationToolTest, AHalfCharacterPastedIntoTheOutputRootIsDropped) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QLineEdit* root = input().ui().line_edit_root_out;
    QGuiApplication::clipboard()->setText(QStringLiteral("ca") + QChar(0xdc00) + QStringLiteral("l"));
    root->setFocus();
    root->selectAll();
    QTest::keyClick(root, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(root, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(root->text(), "cal");
    EXPECT_EQ(input().TABpar()["root_out"].toText(), "cal");
}

TEST_F(CalibrationToolTest, AMissingOutputFolderIsTheOnlyIssueOfTheOutput) {
    Ui_InputTab_Mivra& u = input().ui();
    if (u.radio_Same_as_input->isChecked()) u.radio_Same_as_input->click();
    QDir().mkpath(tmp.filePath("out"));
    const struct {
        const char* what;
        QString folder, root;
        bool folderIssue, rootIssue;
    } cases[] = {
        {"missing folder", tmp.filePath("nowhere"), "zeZiz", true, false},
        {"root in a missing subfolder", tmp.filePath("out"), "nosuch/zeZiz", false, true},
        {"writable", tmp.filePath("out"), "zeZiz", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        type(u.line_edit_path_out, c.folder);
        type(u.line_edit_root_out, c.root);
        const QString issues = input().TABpar()["errorMessage"].toText();
        EXPECT_EQ(issues.contains("Choose a valid path for the output folder!"), c.folderIssue) << issues.toStdString();
        EXPECT_EQ(issues.contains("Specify a valid root for the name of the output files!"), c.rootIssue)
            << issues.toStdString();
    }
}

// Camera numbers typed into the tool's field, then Enter. What the keys give
// (digits, blanks, commas) beyond the largest number, and what an input
// method or a paste gives that no key of the field does (a full-width
// digit, "nan", "1e400"), is refused: a tip at the field says what a camera
// number may be, as the plane cells do, and the field shows the numbers it
// keeps; nothing is emptied, nor read as two numbers.
TEST_F(CalibrationToolTest, TheCameraFieldRefusesWhatIsNoListOfCameraNumbers) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Ui_InputTab_Mivra& u = input().ui();
    EXPECT_TRUE(chooseProcedure("unknown planes").isEmpty()); // several cameras at once
    if (!u.radio_Cam->isChecked()) u.radio_Cam->click();
    QApplication::processEvents();
    QLineEdit* field = u.line_edit_cameras;
    ASSERT_TRUE(field->isVisible());
    // Key by key, or as an input method commits what no key gives.
    const auto enter = [&](const QString& text, bool keys) {
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        if (keys) {
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, text);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(field, &commit);
        }
        ASSERT_EQ(field->text(), text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    };
    // A tip hides a moment after it is told to.
    const auto hideTip = [] {
        QToolTip::hideText();
        ASSERT_TRUE(waitFor([] { return !QToolTip::isVisible(); }));
    };
    enter(QStringLiteral("2, 5"), true);
    ASSERT_EQ(input().TABpar()["cams"], Value::listOf({2, 5}));
    const QString refusal =
        QStringLiteral("Camera numbers must be whole numbers from 0 to 2147483647, separated by commas or blanks!");
    const struct {
        QString text;
        bool keys;
    } refused[] = {
        {QStringLiteral("9999999999"), true},
        {QStringLiteral("2147483648"), true},
        {QString(QChar(0xFF11)), false},
        {QStringLiteral("nan"), false},
        {QStringLiteral("1e400"), false},
        {QStringLiteral("3, -1"), false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        hideTip();
        enter(c.text, c.keys);
        EXPECT_EQ(input().TABpar()["cams"], Value::listOf({2, 5}));
        EXPECT_EQ(field->text(), QStringLiteral("2, 5"));
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), refusal);
    }
    const struct {
        QString text;
        Value cams;
        QString shown;
    } taken[] = {
        {QStringLiteral("2147483647 0"), Value::listOf({2147483647, 0}), QStringLiteral("2147483647, 0")},
        {QStringLiteral(" 7,,3 7 "), Value::listOf({7, 3}), QStringLiteral("7, 3")},
        {QString(), Value(Value::List{}), QString()},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.text.toStdString());
        hideTip();
        enter(c.text, true);
        EXPECT_EQ(input().TABpar()["cams"], c.cams);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_FALSE(QToolTip::isVisible());
    }
}

TEST_F(CalibrationToolTest, TheStandardProcedureTellsOnceBeforeItDropsCameraIds) {
    Ui_InputTab_Mivra& u = input().ui();
    const struct {
        const char* from;
        QString ids;
        QString kept; // what the field shows after the switch
        bool told;
    } cases[] = {
        {"unknown planes", "1, 2", "1", true},
        {"equation of the plane", "3, 5, 7", "3", true},
        {"unknown planes", "4", "4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.toStdString());
        EXPECT_TRUE(chooseProcedure(c.from).isEmpty());
        if (!u.radio_Cam->isChecked()) u.radio_Cam->click();
        QApplication::processEvents();
        ASSERT_EQ(process().TABpar()["CalibProcType"].toInt(), process().ui().combo_CalibProcType->currentIndex());
        ASSERT_EQ(input().TABpar()["CalibProcType"], process().TABpar()["CalibProcType"]);
        const QStringList typed = boxesDuring([&] { type(u.line_edit_cameras, c.ids); });
        EXPECT_TRUE(typed.isEmpty()) << typed.join("\n").toStdString();
        ASSERT_EQ(u.line_edit_cameras->text(), c.ids);

        const QStringList boxes = chooseProcedure("standard");
        EXPECT_EQ(boxes, c.told ? QStringList{Input_Tab_Mivra::standardOneCameraWarning} : QStringList{});
        EXPECT_EQ(u.line_edit_cameras->text(), c.kept);
        EXPECT_EQ(mivra::cameraIdsText(input().TABpar()["cams"]), c.kept);
        EXPECT_EQ(mivra::cameraIdsText((*input().TABpar_at(input().TABpar()["ind"]))["cams"]), c.kept);
    }
}

