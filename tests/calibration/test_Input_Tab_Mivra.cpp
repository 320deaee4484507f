// Calibration input tab: list rebuild, camera mode, crop clamps, the Info
// column, the issue text, the output root check, imports, typed values, row
// moves, folders and the context menu.

#include "calibration/FluxaTable.h"
#include "core/ItemAddress.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Input_Tab_Mivra_tools.h"

#include "ui_Input_Tab_Mivra.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "tests/calibration/CalibrationTestTools.h"
#include "tests/gui/TabBindingAudit.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <gmock/gmock.h>

namespace {

using mivra::RowInfo;

// The warning sign in text presentation, as the tooltips show it.
const QString warnTip = QStringLiteral("⚠") + QChar(0xFE0E);

Value texts(const QStringList& list) { return Value(list); }

QStringList listed(const Value& v) { return v.toTextList(); }

// Runs f and reports whether a modal window opened meanwhile (it is closed).
bool modalDuring(const std::function<void()>& f) {
    bool opened = false;
    // A modal dialog runs its own event loop inside f, and that loop is what lets this timer fire
    // while f is still waiting. Closing the dialog from the timer lets f return; without it the
    // test would hang.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            modal->done(0);
        }
    });
    poll.start(5);
    f();
    return opened;
}

// Small grey images in a temporary folder.
class ImageFolder {
public:
    QString make(const QString& name, int w = 64, int h = 48) {
        QImage image(w, h, QImage::Format_Grayscale8);
        image.fill(100);
        // The format is named, not taken from the file extension, so the helper can also write
        // files such as "zeZiz_cam1.cal", which the root tests use as existing output.
        image.save(dir.filePath(name), "PNG");
        return dir.filePath(name);
    }
    // Gives the path only and creates nothing, so it also serves for files that were made earlier
    // or written by other means.
    QString file(const QString& name) const { return dir.filePath(name); }
    // The path is brought to the form in which the record stores folders, with a closing slash, so
    // tests can append a file name to it.
    QString path() const { return myStandardPath(dir.path()); }
    // Hidden files are listed too, so a leftover whose name starts with a dot is not missed.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

private:
    QTemporaryDir dir;
};

// The tests drive the tab in two ways. Either a widget is changed and edit runs the callback for
// its object name, as a user would, or a field of the record is written and apply runs the
// callback of the whole record. A field written without apply is not yet reflected in the table,
// the labels or the issue text.
class InputMivraTest : public ::testing::Test {
protected:
    void SetUp() override {
        tab.resize(520, 700);
        tab.show();
        openStep(tab, 0, ProcessTypes::cal, StepTypes::cal);
    }
    Ui_InputTab_Mivra& u() { return tab.ui(); }
    ::TABpar& r() { return tab.INPpar(); }
    void type(QLineEdit* edit, const QString& text) {
        // setText does not emit editingFinished, so the callback has to be started by hand on the
        // next line.
        edit->setText(text);
        ::edit(tab, edit->objectName());
    }
    void importFiles(const QStringList& files) {
        // Takes the place of the file dialog. The answer stays in force for later imports until
        // another call replaces it.
        tab.askImageFiles = [files](const QString&) { return files; };
        edit(tab, "button_import");
    }
    QString importExpectingWarning(const QStringList& files) {
        tab.askImageFiles = [files](const QString&) { return files; };
        // For imports that must warn: the helper returns the warning's text, which the caller then
        // checks.
        return editExpectingWarning(tab, "button_import");
    }
    // The record's fields as after an edit of the whole record.
    void apply() { tab.fullCallback(); }
    void setProcedure(int proc) {
        r()["CalibProcType"] = proc;
        apply();
    }
    void select(const QList<int>& rows) {
        // Rows and columns are parallel lists with one entry per selected cell. Selecting {2, 4}
        // gives rows 2, 2, 2, 4, 4, 4 and columns 0, 1, 2, 0, 1, 2.
        Value::List rr, cc;
        for (int row : rows)
            for (int c = 0; c < 3; ++c) {
                rr.emplace_back(row);
                cc.emplace_back(c);
            }
        r()["rows"] = Value(rr);
        r()["cols"] = Value(cc);
        // The last row given becomes the current one, so the list must not be empty.
        r()["row"] = rows.last();
    }
    QString info(int row) { return tab.table()->item(row, 2)->text(); }

    Input_Tab_Mivra tab;
    ImageFolder images;
};

TEST_F(InputMivraTest, FormAndNewRecord) {
    EXPECT_EQ(tab.TABname(), "Input_Mivra");
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
    ImageTable* t = tab.table();
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Image filename");
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "Info");
    // The form's placeholder rows are gone with the first fill.
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_TRUE(u().label_info->isHidden());
    // -1 stands for no current row, which is also the value after the last row is deleted.
    EXPECT_EQ(r()["row"].toInt(), -1);
    EXPECT_TRUE(r()["errorMessage"].toText().startsWith(
        "Please check the following issues before starting calibration!\n\nSelect a valid set of target image files!"));
    // With no rows listed, only the import has something to work on; plane import, clean and
    // delete stay off until there are rows.
    EXPECT_FALSE(u().button_import_plane->isEnabled());
    EXPECT_FALSE(u().button_clean->isEnabled());
    EXPECT_FALSE(u().button_delete->isEnabled());
    EXPECT_TRUE(u().button_import->isEnabled());
    EXPECT_FALSE(u().w_SizeImg->isVisibleTo(&tab));
    EXPECT_FALSE(u().w_InputImg->isVisibleTo(&tab));
    // A new record writes its output next to the input, so the separate output folder cannot be
    // edited.
    EXPECT_FALSE(u().w_OutputFolder->isEnabled());
}

TEST_F(InputMivraTest, ImportSetsFolderWholeCropAndCoincidentPlanes) {
    // Procedure 0 keeps one plane value per image, where procedure 1 works with six.
    setProcedure(0);
    // A leftover crop of x 5 and w 3 is set first, to show that an import into an empty list
    // resets it to the whole 64 x 48 image.
    r()["x"] = 5;
    r()["w"] = 3;
    apply();
    importFiles({images.make("t1.png"), images.make("t2.png")});
    EXPECT_EQ(listed(r()["filenames"]), (QStringList{"t1.png", "t2.png"}));
    EXPECT_EQ(r()["plapar"], Value::listOf({Value::listOf({0.0}), Value::listOf({0.0})}));
    EXPECT_EQ(r()["path"].toText(), images.path());
    EXPECT_EQ(r()["imageFile"].toText(), images.path() + "t1.png");
    EXPECT_EQ(r()["ext"].toText(), ".png");
    for (const auto& [field, value] : {std::pair{"x", 0}, {"y", 0}, {"w", 64}, {"h", 48}, {"W", 64}, {"H", 48}})
        EXPECT_EQ(r()[field].toInt(), value) << field;
    EXPECT_EQ(r()["row"].toInt(), 0);
    EXPECT_TRUE(u().w_SizeImg->isVisibleTo(&tab));
    EXPECT_EQ(u().spin_w->maximum(), 64);
    // Both new planes are 0.0. Only the later row of an equal pair is marked, so the first one
    // stays good.
    EXPECT_EQ(info(0), "✅");
    EXPECT_EQ(info(1), "⚠");
    // The Info column and this field carry the same result: 0 for no issue, 2 for a plane that
    // equals an earlier one.
    EXPECT_EQ(r()["FlagImages"], Value::listOf({0, 2}));
    EXPECT_EQ(tab.table()->item(1, 2)->toolTip(),
              warnTip + ": Plane parameters are coincident with those of plane # (0)!");
    EXPECT_EQ(r()["errorMessage"].toText(),
              "Please check the following issues before starting calibration!\n\n"
              "Define appropriately the plane parameters for the following images:\n   t2.png.\n\n");
    // Names already listed add nothing.
    importFiles({images.file("t2.png")});
    // Still two rows: names are compared with those already listed, and t2.png is one of them.
    EXPECT_EQ(r()["filenames"].size(), 2u);
    // A different plane clears the issue.
    tab.table()->item(1, 1)->setText("4");
    EXPECT_EQ(r()["plapar"][1], Value::listOf({4.0}));
    EXPECT_EQ(r()["errorMessage"].toText(), "");
    EXPECT_EQ(info(1), "✅");
}

TEST_F(InputMivraTest, ImportFromAnotherFolderIsRefusedWhileRowsAreListed) {
    importFiles({images.make("a.png")});
    ImageFolder other;
    // The list holds bare names and the record has a single folder for all of them, so a name from
    // a second folder could not be found again.
    const QString text = importExpectingWarning({other.make("b.png")});
    EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("Images of one folder only can be listed"));
    // The refusal leaves both the list and the folder as they were.
    EXPECT_EQ(listed(r()["filenames"]), QStringList{"a.png"});
    EXPECT_EQ(r()["path"].toText(), images.path());
    // With an empty list the import moves to the new folder.
    edit(tab, "button_clean");
    importFiles({other.file("b.png")});
    EXPECT_EQ(r()["path"].toText(), other.path());
}

TEST_F(InputMivraTest, CameraModeImportRewritesAndRefuses) {
    images.make("img_cam1.png");
    images.make("img_cam2.png");
    u().radio_Cam->setChecked(true);
    edit(tab, "radio_Cam");
    // With no names to read an id from, camera mode starts with id 0.
    EXPECT_EQ(r()["cams"], Value::listOf({0}));
    const QString text =
        importExpectingWarning({images.file("img_cam1.png"), images.file("img_cam2.png"), images.make("img.png")});
    EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("do not contain the pattern _cam*"));
    EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("img.png"));
    // The two camera files become the same pattern and are listed once. The name without a camera
    // part is left out and reported, and it does not stop the others from being added.
    EXPECT_EQ(listed(r()["filenames"]), QStringList{"img_cam*.png"});
    // Procedure 1 (the record's default) keeps every typed id.
    type(u().line_edit_cameras, "1, 2");
    EXPECT_EQ(r()["cams"], Value::listOf({1, 2}));
    // imList has one list per camera, in the order of the ids. Index 1 is therefore camera 2, and
    // the star in the pattern is replaced by that id.
    EXPECT_EQ(listed(r()["imList"][1]), QStringList{images.path() + "img_cam2.png"});
    // Camera 0 has no image: the size came with the typed ids, and the crop is the whole image.
    for (const auto& [field, value] : {std::pair{"x", 0}, {"y", 0}, {"w", 64}, {"h", 48}, {"W", 64}, {"H", 48}})
        EXPECT_EQ(r()[field].toInt(), value) << field;
    EXPECT_EQ(info(0), "✅");
}

TEST_F(InputMivraTest, CameraModeSwitchTakesAndGivesBackTheIds) {
    importFiles({images.make("t_cam3_a.png"), images.make("t_cam4_b.png")});
    u().radio_Cam->setChecked(true);
    edit(tab, "radio_Cam");
    // The id is read from the name in row 0; the 4 of the second name is lost when that name
    // becomes a pattern.
    EXPECT_EQ(r()["cams"], Value::listOf({3}));
    EXPECT_EQ(listed(r()["filenames"]), (QStringList{"t_cam*_a.png", "t_cam*_b.png"}));
    EXPECT_TRUE(u().w_InputImg->isVisibleTo(&tab));
    EXPECT_EQ(u().line_edit_cameras->text(), "3");
    // cam 3 exists only for the first row
    EXPECT_TRUE(info(1).endsWith("❌"));
    EXPECT_FALSE(info(0).contains("❌"));
    u().radio_Cam->setChecked(false);
    edit(tab, "radio_Cam");
    // Leaving camera mode puts the id 3 in place of every star. The second row becomes
    // t_cam3_b.png, not the t_cam4_b.png that was imported, and the ids are emptied.
    EXPECT_EQ(listed(r()["filenames"]), (QStringList{"t_cam3_a.png", "t_cam3_b.png"}));
    EXPECT_EQ(r()["cams"].size(), 0u);
}

TEST_F(InputMivraTest, StandardProcedureKeepsOneCameraAndWarnsWhenTypedOrSwitchedTo) {
    setProcedure(1);
    importFiles({images.make("p_cam1.png")});
    u().radio_Cam->setChecked(true);
    edit(tab, "radio_Cam");
    type(u().line_edit_cameras, "1, 2");
    EXPECT_EQ(r()["cams"], Value::listOf({1, 2}));
    // The tooltip gives camera ids, not positions, and only those whose file is not found. Camera
    // 1 has its image, so only 2 is named.
    EXPECT_EQ(tab.table()->item(0, 2)->toolTip(), "❌: Image files for cameras # (2) are missing!");

    // A switch to the standard procedure (written by the main window) warns
    // before it drops ids; a load truncates silently.
    EXPECT_TRUE(modalDuring([&] { setProcedure(0); }));
    EXPECT_EQ(r()["cams"], Value::listOf({1}));
    // Written to the record directly, with no callback, so that setTABpar is the first code to see
    // the two ids.
    r()["cams"] = Value::listOf({1, 2});
    EXPECT_FALSE(modalDuring([&] { tab.setTABpar(true, false); }));
    EXPECT_EQ(r()["cams"], Value::listOf({1}));

    // Typed ids warn.
    u().line_edit_cameras->setText("5, 6");
    EXPECT_EQ(editExpectingWarning(tab, "line_edit_cameras"), Input_Tab_Mivra::standardOneCameraWarning);
    // The first typed id is the one kept, as in the two cases above.
    EXPECT_EQ(r()["cams"], Value::listOf({5}));
}

TEST(MivraNames, CameraParts) {
    // Several camera parts shrink to one star at the place of the last part, and the earlier parts
    // are removed. The next case shows that the star stays in place and does not move to the end
    // of the name.
    EXPECT_EQ(mivra::camPatternName("a_cam1_b_cam2.png"), QString("a_b_cam*.png"));
    EXPECT_EQ(mivra::camPatternName("t_cam3_a.png"), QString("t_cam*_a.png"));
    // A name that is already a pattern comes back unchanged, so applying the function twice does
    // no harm.
    EXPECT_EQ(mivra::camPatternName("x_cam*.png"), QString("x_cam*.png"));
    // A camera part needs digits or a star; with neither, the result is empty, and not the name
    // itself.
    EXPECT_EQ(mivra::camPatternName("x_camA.png"), std::nullopt);
    // Of several ids the last one counts: 7 here, not 12.
    EXPECT_EQ(mivra::lastCameraId("a_cam12_b_cam7.tif"), 7);
    // Commas and blanks both separate ids, empty pieces are skipped, a repeated id keeps its first
    // place, and the typed order is not sorted.
    struct Case {
        QString text;
        Value ids;
    };
    const Case cases[] = {{"1, 2, 2, 5", Value::listOf({1, 2, 5})},
                          {" , ,, ", Value(Value::List{})},
                          {"3, 1, 3", Value::listOf({3, 1})},
                          {"10 2", Value::listOf({10, 2})}};
    for (const Case& c : cases) EXPECT_EQ(mivra::parseCameraIds(c.text), c.ids) << c.text.toStdString();
    EXPECT_EQ(mivra::cameraIdsText(Value::listOf({3, 1})), "3, 1");
}

TEST(MivraLists, RebuildByMode) {
    struct Case {
        const char* what;
        bool cam;
        Value cams;
        QStringList names;
        int row;
        QStringList kept;
        std::vector<double> z;
        int rowAfter;
    };
    // In the first case plain.png is dropped, so the current row 2 becomes 1 and the planes 0 and
    // 2 remain. In the third, the pattern name goes and the current row 2 is the repeat of b.png,
    // so the current row becomes that of the first b.png, now row 0 with plane 1.
    const Case cases[] = {
        {"camera mode drops names without a camera part",
         true,
         Value::listOf({1}),
         {"a_cam1.png", "plain.png", "b_cam*.png"},
         2,
         {"a_cam*.png", "b_cam*.png"},
         {0, 2},
         1},
        {"camera parts become one pattern; repeats keep the first",
         true,
         Value::listOf({1}),
         {"a_cam1_b_cam2.png", "a_b_cam3.png", "c_cam2.png"},
         0,
         {"a_b_cam*.png", "c_cam*.png"},
         {0, 2},
         0},
        {"other modes drop pattern names",
         false,
         Value(Value::List{}),
         {"a_cam*.png", "b.png", "b.png"},
         2,
         {"b.png"},
         {1},
         0},
        {"an emptied list has no current row", false, Value(Value::List{}), {"a_cam*.png"}, 0, {}, {}, -1},
    };
    for (const Case& c : cases) {
        INPpar_Mivra INP;
        // A folder that does not exist: the rebuild works on names alone and keeps entries whose
        // files are not there.
        INP["path"] = "/nowhere/";
        INP["FlagCam"] = c.cam;
        INP["cams"] = c.cams;
        INP["filenames"] = texts(c.names);
        Value::List planes;
        // Each plane holds its original row number, so the planes left after the rebuild tell
        // which rows were kept.
        for (int k = 0; k < c.names.size(); ++k) planes.push_back(Value::listOf({double(k)}));
        INP["plapar"] = Value(planes);
        INP["row"] = c.row;
        mivra::adjustListImages(INP);
        EXPECT_EQ(listed(INP["filenames"]), c.kept) << c.what;
        std::vector<double> z;
        for (const Value& p : INP["plapar"].list()) z.push_back(p[0].toDouble());
        EXPECT_EQ(z, c.z) << c.what;
        EXPECT_EQ(INP["row"].toInt(), c.rowAfter) << c.what;
        // Camera mode has one list per id. The other modes have exactly one list, even when no
        // names are left, so imList[0] can be read.
        const std::size_t lists = c.cam ? c.cams.size() : 1;
        ASSERT_EQ(INP["imList"].size(), lists) << c.what;
        EXPECT_EQ(INP["imList"][0].size(), std::size_t(c.kept.size())) << c.what;
        // The shown image follows the first row, not the current one. In the first case the
        // current row ends at 1, yet the file is a_cam1.png: the first name with its star replaced
        // by the first id.
        EXPECT_EQ(INP["imageFile"].toText(),
                  c.kept.isEmpty() ? QString() : "/nowhere/" + QString(c.kept[0]).replace("*", "1"))
            << c.what;
    }
}

TEST(MivraCrop, ClampsToTheImage) {
    // The width is settled before x, as x is limited by the room that is left. For x 100 and w
    // 1000 in an image 1024 wide, x becomes 1024 - 1000 = 24. A width or height of 0 takes the
    // full size, and a negative x becomes 0.
    struct Case {
        int x, w, h;
        int xAfter, wAfter, hAfter;
    };
    // The record's own size is 1 x 1 (no image yet): its whole crop becomes the whole image.
    const Case cases[] = {{0, 1, 1, 0, 1024, 768},
                          {100, 2000, 0, 0, 1024, 768},
                          {100, 1000, 1000, 24, 1000, 768},
                          {-3, 10, 768, 0, 10, 768},
                          {50, 0, 700, 0, 1024, 700}};
    for (const Case& c : cases) {
        INPpar_Mivra INP;
        INP["x"] = c.x;
        INP["w"] = c.w;
        INP["h"] = c.h;
        mivra::clampCrop(INP, 1024, 768);
        EXPECT_EQ(INP["x"].toInt(), c.xAfter) << c.x << " " << c.w;
        EXPECT_EQ(INP["w"].toInt(), c.wAfter);
        EXPECT_EQ(INP["h"].toInt(), c.hAfter);
    }
}

TEST(MivraInfo, MarksTipsAndIssueText) {
    INPpar_Mivra INP;
    INP["filenames"] = texts({"a.png", "b.png", "c.png", "d.png"});
    // Row 1 has no plane, row 2 repeats the plane of row 0, and row 3 has one of its own.
    INP["plapar"] =
        Value::listOf({Value::listOf({1.0}), Value(Value::List{}), Value::listOf({1.0}), Value::listOf({2.0})});
    // One inner list, as there is a single image per row; rows 2 and 3 are marked as having no
    // file.
    INP["imEx"] = Value::listOf({Value::listOf({true, true, false, false})});
    const std::vector<RowInfo> infos = mivra::rowInfos(INP);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[0].mark, "✅");
    // The bits add up: 1 for a plane that is not defined, 2 for one equal to an earlier row's, 4
    // for a missing file.
    EXPECT_EQ(infos[1].bits, 1);
    EXPECT_EQ(infos[1].tip, warnTip + ": Corresponding plane parameters are not defined!");
    EXPECT_EQ(infos[2].mark, "⚠❌");
    // Two issues in one row: 2 + 4 = 6. The marks are joined and the tips are separated by a line
    // break.
    EXPECT_EQ(infos[2].bits, 6);
    EXPECT_EQ(infos[2].tip,
              warnTip + ": Plane parameters are coincident with those of plane # (0)!<br>❌: Image files is missing!");
    EXPECT_EQ(infos[3].bits, 4);

    Value::List flags;
    for (const RowInfo& i : infos) flags.emplace_back(i.bits);
    // The issue text reads the bits from this field, so the results of rowInfos have to be stored
    // before it is asked for.
    INP["FlagImages"] = Value(flags);
    INP["OptionValidPathOut"] = 0;
    // -2 means that files with this root already exist. The label shows that, but it is no reason
    // to hold back the calibration, so the text below has no line for it.
    INP["OptionValidRootOut"] = -2;
    // c.png has both issues but appears only under the planes. The list of missing files names
    // just the rows with no plane issue, here d.png.
    EXPECT_EQ(mivra::issueText(INP).toStdString(),
              "Please check the following issues before starting calibration!\n\n"
              "Choose a valid path for the output folder!\n\n"
              "Define appropriately the plane parameters for the following images:\n   b.png;\n   c.png.\n\n"
              "Check for missing files related to the following images:\n   d.png.");

    // Camera mode without ids: no per-camera list, so nothing is missing.
    INP["cams"] = Value(Value::List{});
    INP["imEx"] = Value(Value::List{});
    // Row 3 has a plane of its own, so without the missing-file bit nothing is left to report.
    EXPECT_EQ(mivra::rowInfos(INP)[3].bits, 0);
}

TEST(MivraTexts, PlaneTextsAndTypedValues) {
    // Whole numbers keep one decimal, so a plane reads as a list of real numbers even when every
    // value is 0.
    EXPECT_EQ(mivra::planeText(Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 0.0})), "0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
    EXPECT_EQ(mivra::planeText(Value::listOf({2, 0.5, 0.00001, 12.346})), "2.0, 0.5, 1e-05, 12.346");
    // The flag asks for exactly six values; without it exactly one is accepted. A wrong count or a
    // piece that is no number refuses the whole text and gives no partial result.
    struct Case {
        QString text;
        bool six;
        std::optional<Value> values;
    };
    const Case cases[] = {
        {"1, 2, 3", true, std::nullopt},
        {"0, 0, 0, 0, 0, 5", true, Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 5.0})},
        {" 2.5 ", false, Value::listOf({2.5})},
        {"2.5, 1", false, std::nullopt},
        {"0, 0, x, 0, 0, 5", true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(mivra::parsePlaneText(c.text, c.six), c.values) << c.text.toStdString();
}

TEST(MivraPlaneFile, LiteralMappingOnly) {
    // Both kinds of quotes are accepted around keys, and a number may stand inside
    // np.float64(...). The entries keep the order of the file, which the import relies on.
    const auto wrapped =
        mivra::parsePlaneFile("{\n 'x (mm)': 1.5,\n \"beta  (°)\": -2,\n 'z (mm)': np.float64(12.34567)\n}");
    ASSERT_TRUE(wrapped);
    ASSERT_EQ(wrapped->size(), 3u);
    EXPECT_EQ((*wrapped)[0].key, "x (mm)");
    EXPECT_EQ((*wrapped)[1].value, -2.0);
    EXPECT_EQ((*wrapped)[2].key, "z (mm)");
    EXPECT_DOUBLE_EQ((*wrapped)[2].value, 12.34567);
    // A call, a list in place of a mapping, a key with no value, an unclosed bracket and a key
    // without quotes: each refuses the whole text, even where the entries before it are good.
    for (const char* bad : {"{'a': __import__('os')}", "['a', 1]", "{'a': 1, 'b'}", "{'a': f(1}", "{a: 1}"})
        EXPECT_FALSE(mivra::parsePlaneFile(QString::fromUtf8(bad))) << bad;
}

TEST_F(InputMivraTest, PlaneFileImportIntoTheCurrentRow) {
    setProcedure(0);
    importFiles({images.make("a.png"), images.make("b.png")});
    auto planeFile = [&](const QString& name, const QByteArray& text) {
        QFile f(images.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        // The file is closed as f goes out of scope, so its text is on disk before the caller uses
        // the path.
        return f.fileName();
    };
    // The keys are in an order of their own and z comes last; the two imports below depend on that
    // order and on the rounding.
    const QString six = planeFile("six.fluxa_pla", "{\n 'gamma (°)': 3.0,\n 'beta  (°)': 1.23456,\n 'alpha (°)': 2,\n"
                                                   " 'x (mm)': 4,\n 'y (mm)': 5,\n 'z (mm)': np.float64(12.34567)\n}");
    // It parses well but has one entry too few for a plane, so it fails later than the next file,
    // which does not parse at all.
    const QString five = planeFile("five.fluxa_pla", "{'a': 1, 'b': 2, 'c': 3, 'd': 4, 'z (mm)': 5}");
    const QString broken = planeFile("broken.fluxa_pla", "{'a': os.system('x')}");
    // Two rows are selected but row 1 is current, to show that the import writes to the current
    // row only.
    select({0, 1});
    r()["row"] = 1;
    tab.askPlaneFile = [six](const QString&) { return six; };
    edit(tab, "button_import_plane");
    // Procedure 0 takes only z from the file, rounded to three decimals: 12.34567 becomes 12.346.
    EXPECT_EQ(r()["plapar"][1], Value::listOf({12.346}));
    // After the import the selection shrinks to the one plane cell that changed, row 1 and column
    // 1.
    EXPECT_EQ(r()["rows"], Value::listOf({1}));
    EXPECT_EQ(r()["cols"], Value::listOf({1}));

    setProcedure(1);
    // Both rows get six values that differ in z, so neither is marked as equal to the other and
    // the later checks start from known planes.
    tab.INPpar()["plapar"] =
        Value::listOf({Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 0.0}), Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 1.0})});
    apply();
    EXPECT_EQ(tab.table()->item(0, 1)->text(), "0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
    r()["row"] = 0;
    edit(tab, "button_import_plane");
    // All six values are taken in the order of the file, each rounded to three decimals, so
    // 1.23456 becomes 1.235.
    EXPECT_EQ(r()["plapar"][0], Value::listOf({3.0, 1.235, 2.0, 4.0, 5.0, 12.346}));

    tab.askPlaneFile = [five](const QString&) { return five; };
    // Two different warnings: "setting" for a file that parses but gives no usable plane, and
    // "loading" for one that does not parse.
    EXPECT_THAT(editExpectingWarning(tab, "button_import_plane").toStdString(),
                ::testing::StartsWith("Error with setting the plane parameters read from file: "));
    // A z the table would refuse sets no plane from a file either.
    const QString far = planeFile("far.fluxa_pla", "{'a': 0, 'b': 0, 'c': 0, 'x (mm)': 0, 'y (mm)': 0, 'z (mm)': 1e308}");
    tab.askPlaneFile = [far](const QString&) { return far; };
    EXPECT_THAT(editExpectingWarning(tab, "button_import_plane").toStdString(),
                ::testing::StartsWith("Error with setting the plane parameters read from file: "));
    // Neither failed import touched the row: it still holds the values of the last good file.
    EXPECT_EQ(r()["plapar"][0], Value::listOf({3.0, 1.235, 2.0, 4.0, 5.0, 12.346}));
    tab.askPlaneFile = [broken](const QString&) { return broken; };
    EXPECT_THAT(editExpectingWarning(tab, "button_import_plane").toStdString(),
                ::testing::StartsWith("Error with loading the file: "));
    EXPECT_EQ(r()["plapar"][0], Value::listOf({3.0, 1.235, 2.0, 4.0, 5.0, 12.346}));

    // Typed six values.
    tab.table()->item(1, 1)->setText("1, 2, 3");
    // Three values are refused and the row keeps the plane it had, z 1.0 included.
    EXPECT_EQ(r()["plapar"][1], Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 1.0}));
    tab.table()->item(1, 1)->setText("0, 0, 0, 0, 0, 5");
    EXPECT_EQ(r()["plapar"][1], Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 5.0}));
}

TEST_F(InputMivraTest, RowMovesDeleteAndClean) {
    QStringList files;
    for (int k = 0; k < 5; ++k) files << images.make(QStringLiteral("p%1.png").arg(k));
    importFiles(files);
    // Each plane carries the number of its image, so a plane that did not move along with its name
    // would be noticed.
    for (int k = 0; k < 5; ++k) r()["plapar"][std::size_t(k)] = Value::listOf({double(k)});
    apply();
    select({2, 4});
    edit(tab, "button_up");
    // Each selected row changes places with the one above it: p2 passes p1 and p4 passes p3. The
    // current row was 4 and goes along to 3.
    EXPECT_EQ(listed(r()["filenames"]), (QStringList{"p0.png", "p2.png", "p1.png", "p4.png", "p3.png"}));
    EXPECT_EQ(r()["plapar"][3], Value::listOf({4.0}));
    EXPECT_EQ(r()["row"].toInt(), 3);
    QList<int> selected;
    for (const QTableWidgetItem* cell : tab.table()->selectedItems()) selected << cell->row();
    std::sort(selected.begin(), selected.end());
    // The selection follows the moved rows, so another click on the button would move the same
    // images again.
    EXPECT_EQ(selected, (QList<int>{1, 1, 1, 3, 3, 3}));
    // Up with the first row among the selected moves nothing.
    select({0, 3});
    // The buttons move all the selected rows or none. Row 3 could go up, but row 0 cannot, so
    // nothing moves; the same holds for rows 3 and 4 at the bottom.
    const Value before = r()["filenames"];
    edit(tab, "button_up");
    EXPECT_EQ(r()["filenames"], before);
    select({3, 4});
    edit(tab, "button_down");
    EXPECT_EQ(r()["filenames"], before);

    select({1, 3});
    edit(tab, "button_delete");
    // The list was p0, p2, p1, p4, p3, so rows 1 and 3 are p2 and p4. The current row was one of
    // the deleted ones and goes back to 0.
    EXPECT_EQ(listed(r()["filenames"]), (QStringList{"p0.png", "p1.png", "p3.png"}));
    EXPECT_EQ(r()["row"].toInt(), 0);
    select({0, 1, 2});
    edit(tab, "button_delete");
    EXPECT_EQ(r()["row"].toInt(), -1);

    // A size other than the usual 64 x 48, so that values left from the earlier images cannot pass
    // for the new ones.
    importFiles({images.make("big.png", 80, 60)});
    r()["x"] = 10;
    r()["w"] = 20;
    apply();
    edit(tab, "button_clean");
    // Cleaning puts the crop and the image size back to 1 x 1, the state of a new record. That is
    // why the next import takes the whole 80 x 60 image and not the old crop.
    for (const auto& [field, value] : {std::pair{"x", 0}, {"w", 1}, {"h", 1}, {"W", 1}, {"H", 1}})
        EXPECT_EQ(r()[field].toInt(), value) << field;
    EXPECT_EQ(r()["filenames"].size(), 0u);
    importFiles({images.file("big.png")});
    EXPECT_EQ(r()["w"].toInt(), 80);
    EXPECT_EQ(r()["h"].toInt(), 60);
}

TEST_F(InputMivraTest, RowDragMovesNamesAndPlanesTogether) {
    importFiles({images.make("a.png"), images.make("b.png"), images.make("c.png")});
    for (int k = 0; k < 3; ++k) r()["plapar"][std::size_t(k)] = Value::listOf({double(k)});
    apply();
    ImageTable* t = tab.table();
    t->clearSelection();
    t->item(0, 0)->setSelected(true);
    const QRect last = t->visualRect(t->model()->index(2, 1));
    // One pixel above the bottom of the last row, which counts as a drop below it; the middle of
    // the cell would be refused.
    const QPoint pos(last.center().x(), last.bottom() - 1);
    t->beginRowDrag();
    EXPECT_TRUE(t->dropRows(pos));
    EXPECT_EQ(listed(r()["filenames"]), (QStringList{"b.png", "c.png", "a.png"}));
    // The planes 0, 1, 2 become 1, 2, 0, in step with the names.
    EXPECT_EQ(r()["plapar"], Value::listOf({Value::listOf({1.0}), Value::listOf({2.0}), Value::listOf({0.0})}));
    EXPECT_EQ(listed(r()["imList"][0]),
              (QStringList{images.path() + "b.png", images.path() + "c.png", images.path() + "a.png"}));
    // b.png is now in the first row, so it becomes the shown image.
    EXPECT_EQ(r()["imageFile"].toText(), images.path() + "b.png");
    // The rows are rebuilt with their tooltips.
    EXPECT_EQ(t->item(2, 0)->toolTip(), "a.png");
    // The drop is stored among the tab's earlier states as an edit of the whole record, under that
    // callback's tip.
    EXPECT_EQ(tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->list().back().record()["tip"].toText(), "Full Callback");
}

TEST_F(InputMivraTest, ContextMenuFollowsTheButtons) {
    auto entries = [&] {
        QStringList out;
        // The caller owns the menu, and there may be none, so the pointer is checked before the
        // actions are read.
        std::unique_ptr<QMenu> menu(tab.buildContextMenu());
        if (!menu) return out;
        // Each action carries the object name of its button as data, and separators are written as
        // "|" so that the grouping is compared too.
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("|") : a->data().toString());
        return out;
    };
    // Entries of disabled buttons are left out, and no separator is left behind for groups that
    // are empty.
    EXPECT_EQ(entries(), QStringList{"button_import"});
    importFiles({images.make("a.png")});
    EXPECT_EQ(entries(), (QStringList{"button_import", "button_import_plane", "|", "button_down", "button_up", "|",
                                      "button_delete", "button_clean"}));
    std::unique_ptr<QMenu> menu(tab.buildContextMenu());
    EXPECT_TRUE(menu->actions().first()->text().startsWith("Browse and import the image files"));
}

TEST_F(InputMivraTest, FoldersTypedAndRecent) {
    // The working folder belongs to the whole process, so it is put back at the end; the tests
    // that follow would otherwise run in a deleted folder.
    const QString cwd = QDir::currentPath();
    QTemporaryDir work;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    QDir(work.path()).mkpath("sub");
    // Taken from currentPath and not from work.path(), since the system may spell the same folder
    // differently once links are resolved.
    const QString base = myStandardPath(QDir::currentPath());
    struct Case {
        QString typed, stored;
    };
    // Only a leading working folder becomes "./".
    const Case cases[] = {{base + "sub", "./sub/"},
                          {base, "./"},
                          {"/elsewhere" + base + "x", myStandardPath("/elsewhere" + base + "x")},
                          {"sub//deep\\", "sub/deep/"}};
    // A path with the working folder in the middle is left alone. Double slashes and backslashes
    // become single slashes, and a closing slash is added.
    for (const Case& c : cases) EXPECT_EQ(Input_Tab_Mivra::relativeFolder(c.typed), c.stored) << c.typed.toStdString();

    type(u().line_edit_path, base + "sub");
    EXPECT_EQ(r()["path"].toText(), "./sub/");
    EXPECT_EQ(r()["OptionValidPath"].toInt(), 1);
    type(u().line_edit_path, base + "missing");
    EXPECT_EQ(r()["OptionValidPath"].toInt(), 0);
    EXPECT_EQ(u().label_check_path->toolTip(), "The specified path of the input folder does not exist!");
    // A folder that does not exist is stored and marked with 0 but does not join the recent ones.
    EXPECT_EQ(listed(r()["pathCompleter"]), QStringList{"./sub/"});
    // Twelve more folders after ./sub/ make thirteen, more than the list holds. Each is created
    // before it is typed, as only existing folders are remembered.
    for (int k = 0; k < 12; ++k) {
        QDir(work.path()).mkpath(QStringLiteral("f%1").arg(k));
        type(u().line_edit_path, QStringLiteral("f%1").arg(k));
    }
    // After the loop the list holds f11 down to f2. f3 is already in it, so it moves to the front,
    // and the length stays at 10.
    type(u().line_edit_path, "f3");
    const QStringList recent = listed(r()["pathCompleter"]);
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), "f3/");
    EXPECT_EQ(recent.count("f3/"), 1);
    QDir::setCurrent(cwd);
}

class RootCheck : public InputMivraTest {
protected:
    void SetUp() override {
        // The tab must be open before its output widgets are used, so the base set-up runs first.
        InputMivraTest::SetUp();
        // While the output follows the input the folder cannot be chosen, so this is switched off
        // before the separate folder is typed.
        u().radio_Same_as_input->setChecked(false);
        edit(tab, "radio_Same_as_input");
        type(u().line_edit_path_out, out.path());
    }
    // 1 means the root can be used, -2 that files with this root already exist, and 0 that no file
    // can be written under it.
    int code() { return r()["OptionValidRootOut"].toInt(); }
    ImageFolder out;
};

TEST_F(RootCheck, ThreeCodesAndTheirLabels) {
    EXPECT_EQ(code(), 1);
    // The check tries out the root in the folder and must leave nothing behind.
    EXPECT_TRUE(out.entries().isEmpty());
    out.make("zeZiz_cam1.cal");
    type(u().line_edit_root_out, "zeZiz_");
    EXPECT_EQ(code(), -2);
    EXPECT_EQ(u().label_check_root->toolTip(),
              "Files with the same root name already exist in the selected output folder!");
    // Existing files only show on the label; the issue text does not mention the root for code -2.
    EXPECT_EQ(r()["errorMessage"].toText().indexOf("root"), -1);
    // With this flag set, existing files of that root are no longer an objection, and the label
    // says the root is admitted.
    r()["FlagReadCalib"] = true;
    apply();
    EXPECT_EQ(u().label_check_root->toolTip(), "The root of the output filenames is admitted!");
    // A root in a subfolder that is not there cannot be written.
    type(u().line_edit_root_out, "nosuch/zeZiz");
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(u().label_check_root->toolTip(), "The root of the output filenames is not admitted!");
    EXPECT_THAT(r()["errorMessage"].toText().toStdString(),
                ::testing::HasSubstr("Specify a valid root for the name of the output files!"));
}

// The longest name the tool writes: a plane file of the largest plane number
// (7 digits) and z (-1000000.00) with a camera suffix of the largest id
// ("_cam2147483647"), 50 bytes after the root, under the engine's temporary
// name (".writing~", 9): 196 bytes are left for the root's name part.
TEST_F(RootCheck, TheRootLeavesRoomForTheLongestNameTheToolWrites) {
    // 196 + 50 + 9 = 255, the usual limit in bytes for one file name. One byte more must be
    // refused.
    for (const int bytes : {196, 197}) {
        SCOPED_TRACE(bytes);
        type(u().line_edit_root_out, QString(bytes, QLatin1Char('r')));
        // Makes sure that the line edit did not shorten the text, or the longer case would prove
        // nothing.
        ASSERT_EQ(r()["root_out"].toText().size(), bytes);
        const bool admitted = bytes == 196;
        EXPECT_EQ(code(), admitted ? 1 : 0);
        const QString why = u().label_check_root->toolTip();
        // The reason with the length in bytes is shown just for the refused root.
        EXPECT_EQ(why.contains(QStringLiteral("%1 bytes long").arg(bytes)), !admitted) << why.toStdString();
    }
    EXPECT_TRUE(out.entries().isEmpty());
}

TEST_F(RootCheck, ProbeOnlyForANewFolderOrRootAndNeverOverAFile) {
    // Counted after the set-up, which has already typed a folder, so only the probes of this test
    // matter.
    const int probes = tab.rootProbes();
    setProcedure(0);
    importFiles({images.make("a.png")});
    tab.table()->item(0, 1)->setText("3");
    // A new procedure, an import and a typed plane all run the check, but neither the output
    // folder nor the root changed, so no new probe is made.
    EXPECT_EQ(tab.rootProbes(), probes);
    // The search runs at every check.
    out.make("zeZiz2.cal");
    tab.table()->item(0, 1)->setText("4");
    // The file was added behind the tab's back. The next edit finds it, and once it is removed the
    // code returns to 1, again with no probe.
    EXPECT_EQ(code(), -2);
    QFile::remove(out.file("zeZiz2.cal"));
    tab.table()->item(0, 1)->setText("5");
    EXPECT_EQ(code(), 1);
    EXPECT_EQ(tab.rootProbes(), probes);
    // A user's file with the old probe name is left as it is.
    QFile user(out.file("rootXa0.cal.delmeplease"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("keep");
    user.close();
    type(u().line_edit_root_out, "rootX");
    // A new root costs exactly one probe.
    EXPECT_EQ(tab.rootProbes(), probes + 1);
    EXPECT_EQ(code(), 1);
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), "keep");
    // The user's file is the only entry, so the probe used another name and removed what it wrote.
    EXPECT_EQ(out.entries(), (QStringList{"rootXa0.cal.delmeplease"}));
}

TEST_F(RootCheck, NothingWrittenInTheWorkingFolderWhileTheOutputFolderIsMissing) {
    const QString cwd = QDir::currentPath();
    QTemporaryDir work;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    type(u().line_edit_path_out, out.path() + "missing");
    EXPECT_EQ(r()["OptionValidPathOut"].toInt(), 0);
    EXPECT_EQ(u().label_check_path_out->toolTip(), "The specified path of the output folder does not exist!");
    EXPECT_THAT(r()["errorMessage"].toText().toStdString(),
                ::testing::HasSubstr("Choose a valid path for the output folder!"));
    // A bare file name would end up in the working folder when the output folder is missing, so
    // that folder is the one to watch.
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QDir::setCurrent(cwd);
    // Same as input copies the input folder.
    u().radio_Same_as_input->setChecked(true);
    edit(tab, "radio_Same_as_input");
    // Switching back replaces the missing folder by the input folder, so no separate path is left
    // in the record.
    EXPECT_EQ(r()["path_out"], r()["path"]);
    EXPECT_FALSE(u().w_OutputFolder->isEnabled());
}

} // namespace
