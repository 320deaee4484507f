// Process tab: the iteration table with its stability verdicts, the windowing
// of the selected row, and the library of custom process types.

#include "tabs/process/Process_Tab.h"

#include "ui_Process_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "engine/mtfPIV.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab_tools.h"
#include "tests/ModalTools.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <limits>

using namespace ProcessTools;

namespace {

// Last constructor argument of every PROpar built here, so the records differ only in preset
// number, window sizes and spacings.
const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

// Copies the record into the tab's own one and refreshes the tab. With adjust true the tab may
// correct what it was given, with false it shows the values as they stand: a maximum displacement
// of 40 on a 64-pixel window becomes 32 in the first case and stays 40 in the second.
void show(Process_Tab& tab, const TABpar& record, bool adjust = true) {
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(adjust, false);
}

// Runs the callback registered under a widget's object name, as leaving or clicking the widget
// would. Tests therefore set the widget's value first and call this afterwards.
void edit(Process_Tab& tab, const char* objectName) {
    const auto callback = tab.callbackOf(QString::fromLatin1(objectName));
    // The assertion leaves only this helper: an unknown name is recorded as a failure, the empty
    // callback is not called, and the calling test goes on.
    ASSERT_TRUE(callback) << objectName;
    callback();
}

QString cellText(Process_Tab& tab, int row, int col) {
    const QTableWidgetItem* item = tab.ui().table_iter->item(row, col);
    return item ? item->text() : QStringLiteral("<none>");
}

QString cellTip(Process_Tab& tab, int row, int col) {
    const QTableWidgetItem* item = tab.ui().table_iter->item(row, col);
    return item ? item->toolTip() : QStringLiteral("<none>");
}

// Moving the current cell is enough for the tab to store row and column in its record, so no
// edit() call is needed after it.
void selectRow(Process_Tab& tab, int row, int col = 0) {
    tab.ui().table_iter->setCurrentCell(row, col);
}

} // namespace

// ================================================================ table

TEST(ProcessTable, TextsOfTheRows) {
    Process_Tab tab(nullptr, true);
    PROpar rec(3, {128, 64, 32}, {64, 16, 8}, kPiv);
    // A negative entry is a fraction of the window and a positive one is in pixels, so -4 reads
    // "1/4 IW" in row 0 and 12 reads "12 pix" in row 1.
    rec["vMaxDisp"] = Value::listOf({-4, 12, -2});
    show(tab, rec);
    Ui_ProcessTab& u = tab.ui();
    ASSERT_EQ(u.table_iter->rowCount(), 3);
    // The rows count up to the last one, which holds the iterations from 0 to NIterazioni. Three
    // levels with a final iteration of 2 give -2, -1 and "0:2".
    EXPECT_EQ(cellText(tab, 0, 0), "-2");
    EXPECT_EQ(cellText(tab, 1, 0), "-1");
    EXPECT_EQ(cellText(tab, 2, 0), "0:2");
    EXPECT_EQ(cellTip(tab, 2, 0), "iterations from 0 to 2");
    // The star follows the verdict in the row of the finest level, which is why other tests
    // compare only the start of this cell.
    EXPECT_TRUE(cellText(tab, 2, 5).endsWith(QString::fromUtf8("⭐")));
    EXPECT_FALSE(cellText(tab, 1, 5).endsWith(QString::fromUtf8("⭐")));
    EXPECT_EQ(u.table_iter->RowInfo[0], "-2   Window size: 128 x 128,   grid distance: 64 x 64");
    EXPECT_EQ(cellText(tab, 0, 1), "TH128");
    EXPECT_EQ(cellTip(tab, 0, 1), "top-hat [full (no wind.)] window");
    EXPECT_EQ(cellText(tab, 0, 3), "1/4 IW");
    EXPECT_EQ(cellTip(tab, 0, 3), "Maximum allowed displacement = 1/4 of the interrogation window size");
    EXPECT_EQ(cellText(tab, 1, 3), "12 pix");
    EXPECT_EQ(cellText(tab, 2, 4), QString::fromUtf8("✅"));
    EXPECT_EQ(cellText(tab, 0, 4), QString::fromUtf8("❌"));
    EXPECT_EQ(cellTip(tab, 0, 4), "Direct correlations: disactivated");

    // With no further iterations the last row covers iteration 0 alone, so text and tip drop the
    // range.
    rec["NIterazioni"] = 0;
    show(tab, rec);
    EXPECT_EQ(cellText(tab, 2, 0), "0");
    EXPECT_EQ(cellTip(tab, 2, 0), "iteration 0");
}

TEST(ProcessTable, AdaptiveRowAndVelocityWidths) {
    Process_Tab tab(nullptr, true);
    PROpar rec(6, {128, 64, 32}, {64, 16, 8}, kPiv); // NIterazioni 20, NItAdaptative 2
    show(tab, rec);
    // Three levels make three regular rows, and the adaptive process adds a fourth below them.
    ASSERT_EQ(tab.ui().table_iter->rowCount(), 4);
    // The adaptive iterations continue after the regular ones: 20 + 1 = 21 up to 20 + 2 = 22.
    EXPECT_EQ(cellText(tab, 3, 0), "21:22");
    EXPECT_TRUE(tab.ui().table_iter->RowInfo[3].endsWith(" (adaptative)"));
    // The adaptive row has no window size of its own and repeats that of the last level.
    EXPECT_TRUE(tab.ui().table_iter->RowInfo[3].contains("Window size: 32 x 32"));
    // LarMin 1 on the last regular row, LarMax 16 on the adaptive one.
    EXPECT_EQ(cellText(tab, 3, 2), "BL2-32");
    // The cell shows full sizes, 2 * 1 and 2 * 16, whereas the tip gives the half-widths
    // themselves.
    EXPECT_EQ(cellTip(tab, 3, 2), "Blackman window; half-width = 1-16");

    PROpar hr(5, {32, 16}, {16, 8}, kPiv); // half-width 3
    show(tab, hr);
    EXPECT_EQ(cellText(tab, 0, 2), "BL6");
    EXPECT_EQ(cellTip(tab, 0, 2), "Blackman window; size = 6");
    // The four lists are heights, their spacings, widths and their spacings. The first level gets
    // the odd sizes 33 and 31, which turns the velocity window from 2 * 3 = 6 into 2 * 3 + 1 = 7.
    hr["Vect"] = Value::listOf({Value::listOf({33, 16}), Value::listOf({16, 8}), Value::listOf({31, 16}),
                                Value::listOf({16, 8})});
    hr["flag_rect_wind"] = true;
    show(tab, hr);
    EXPECT_EQ(cellText(tab, 0, 2), "BL7");
    // A half-width of 0 stands for the interrogation window itself, so the cell shows the height
    // 33.
    hr["vSemiDimCalcVel"] = Value::listOf({0, 0});
    show(tab, hr);
    EXPECT_EQ(cellText(tab, 0, 2), "BL33");
}

TEST(ProcessTable, VerdictsFollowTheEngineModel) {
    Process_Tab tab(nullptr, true);
    const double inf = std::numeric_limits<double>::infinity();
    // Each preset brings its own windowing and iteration settings, so the same three levels are
    // judged under six set-ups.
    for (int top : {1, 2, 3, 4, 5, 6}) {
        PROpar rec(top, {64, 32, 16}, {32, 16, 4}, kPiv);
        show(tab, rec);
        // The model is fed from the tab's record after the adjustment, not from rec, so that both
        // verdicts rest on the same values.
        const PROpar& r = tab.pro();
        for (int k = 0; k < tab.ui().table_iter->rowCount(); ++k) {
            // An adaptive row, k = 3, lies past the three levels and takes the window and spacing
            // of the last one, level 2.
            const int level = std::min(k, 2);
            // Window size, weighting codes, half-width and spacing are those of the row being
            // judged. The closing pair holds the final iteration number and infinity.
            const auto model = Fluxa_lib::mtfPIV1(r["Vect"][0][level].toInt(), r["vFlagWindowing"][k].toInt(),
                                                  r["vSemiDimCalcVel"][k].toInt(), r["vFlagCalcVel"][k].toInt(),
                                                  r["Vect"][1][level].toInt(), r["IntVel"].toInt(), 0.5,
                                                  1.5 * r["Vect"][0][level].toInt(), 1000,
                                                  {double(r["NIterazioni"].toInt()), inf});
            const QString expected = model.flagUnstable ? QString::fromUtf8("⚠ unstable") : QStringLiteral("stable");
            EXPECT_TRUE(cellText(tab, k, 5).startsWith(expected)) << top << " row " << k;
        }
    }
}

TEST(ProcessTable, DegenerateWindowsAreUndefinedNeverStable) {
    // A window the engine's model refuses: the shortest length of a code whose
    // weights cannot be made.
    int size = 0, code = -1;
    // The outer condition on code ends the search as soon as the inner loop has found a pair,
    // because the break leaves only the inner loop.
    for (int H = 1; H <= 4 && code < 0; ++H)
        for (int c : {2, 5, 6, 7, 8, 9, 10, 22, 23, 1, 21}) {
            try {
                // The result is not used: all that matters is whether the call throws for this
                // length and code.
                Fluxa_lib::winLoc(H, c);
            } catch (const std::exception&) {
                size = H, code = c;
                break;
            }
        }
    // Without a refused window there is nothing to show in the table, so the test is skipped and
    // does not fail.
    if (code < 0) GTEST_SKIP() << "the engine models every short window";
    Process_Tab tab(nullptr, true);
    // One level of the refused size, with a code list of the same length, makes row 0 the only row
    // to be judged.
    PROpar rec(3, {size}, {1}, kPiv);
    rec["vFlagWindowing"] = Value::listOf({code});
    show(tab, rec);
    EXPECT_TRUE(cellText(tab, 0, 5).startsWith(QString::fromUtf8("⚠ undefined"))) << cellText(tab, 0, 5).toStdString();
}

TEST(ProcessTable, AddDeleteAndSelection) {
    Process_Tab tab(nullptr, true);
    PROpar rec(3, {64, 32, 16}, {32, 16, 8}, kPiv);
    show(tab, rec);
    selectRow(tab, 1, 2);
    EXPECT_EQ(tab.pro()["row"].toInt(), 1);
    EXPECT_EQ(tab.pro()["col"].toInt(), 2);
    // Adding repeats the selected level right below itself and selects the copy: {64, 32, 16} with
    // row 1 selected becomes {64, 32, 32, 16} with row 2 selected.
    edit(tab, "button_add");
    const PROpar& r = tab.pro();
    EXPECT_EQ(r["Nit"].toInt(), 4);
    EXPECT_EQ(r["Vect"][0].toIntList(), (std::vector<int>{64, 32, 32, 16}));
    EXPECT_EQ(r["row"].toInt(), 2);
    EXPECT_EQ(tab.ui().table_iter->currentRow(), 2);
    // Deleting moves the selection up by one row, from 2 to 1.
    edit(tab, "button_delete");
    EXPECT_EQ(tab.pro()["Nit"].toInt(), 3);
    EXPECT_EQ(tab.pro()["row"].toInt(), 1);
    // In the first row there is nothing above to move to, so the selection stays at 0 while the
    // 64-pixel level goes.
    selectRow(tab, 0);
    edit(tab, "button_delete");
    EXPECT_EQ(tab.pro()["Vect"][0].toIntList(), (std::vector<int>{32, 16}));
    EXPECT_EQ(tab.pro()["row"].toInt(), 0);

    // Deleting the adaptive row only switches the process off.
    show(tab, PROpar(6, {64, 32}, {32, 16}, kPiv));
    // Two levels occupy rows 0 and 1, so row 2 is the adaptive one.
    selectRow(tab, 2);
    EXPECT_TRUE(tab.ui().button_delete->isEnabled());
    EXPECT_FALSE(tab.ui().button_add->isEnabled());
    EXPECT_FALSE(tab.ui().spin_Wind_halfwidth->isEnabled());
    // The field lists height, width and then the two spacings, here those of the last level, which
    // the adaptive row shares.
    EXPECT_EQ(tab.ui().line_edit_IW->text(), "32, 32, 16, 16");
    edit(tab, "button_delete");
    EXPECT_EQ(tab.pro()["FlagAdaptative"].toInt(), 0);
    // Nit counts the regular levels only. It is 2 before and after, while the table loses a row.
    EXPECT_EQ(tab.pro()["Nit"].toInt(), 2);
    EXPECT_EQ(tab.ui().table_iter->rowCount(), 2);
}

TEST(ProcessTable, MtfOfTheFinestLevel) {
    Process_Tab tab(nullptr, true);
    // The pair is the resolution along x, 10, and the pixel aspect ratio, 2. Supplying it here
    // replaces the lookup in an output record.
    tab.outputResolution = [] { return std::pair<double, double>{10.0, 2.0}; };
    PROpar rec(3, {64, 32}, {32, 16}, kPiv);
    rec["Vect"][2] = Value::listOf({64, 64}); // wider than high at the finest level
    rec["Vect"][3] = Value::listOf({32, 8});
    rec["flag_rect_wind"] = true;
    show(tab, rec);
    // A final iteration of 2 means three passes, 0, 1 and 2.
    EXPECT_EQ(tab.MTF.iterations, 3); // the legend's "3 iterations"
    // At the finest level the width 64 exceeds the height 32, so the larger side and its spacing 8
    // are used, together with the x resolution as it stands.
    EXPECT_DOUBLE_EQ(tab.MTF.resolution, 10.0);
    EXPECT_TRUE(tab.MTF.title.startsWith("IW size-spacing: 64-8.   Vel.-correl. windowing: "));
    // Now the width 16 is below the height 32, so the height is taken and the resolution becomes
    // 10 * 2 = 20.
    rec["Vect"][2] = Value::listOf({64, 16});
    rec["Vect"][3] = Value::listOf({32, 16});
    show(tab, rec);
    EXPECT_DOUBLE_EQ(tab.MTF.resolution, 20.0); // height: xres times pixAR
    ASSERT_EQ(tab.MTF.curves.size(), 2u);
    // A curve needs one value for each entry of lam, against which it can then be plotted.
    EXPECT_EQ(tab.MTF.curves[0].size(), tab.MTF.lam.size());

    selectRow(tab, 1);
    // The tab was never shown, so isVisible() would be false for all its children. isHidden()
    // tells only whether the button itself was hidden.
    EXPECT_FALSE(tab.ui().button_mtf->isHidden());
    // The callback returns while the window is still open, which lets the test look into it
    // although it is modal to the application.
    edit(tab, "button_mtf");
    ASSERT_TRUE(tab.mtfWindow);
    EXPECT_EQ(tab.mtfWindow->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(tab.mtfWindow->windowTitle(), "Modulation Transfer Function");
    auto* plot = tab.mtfWindow->findChild<QCustomPlot*>("mtfPlot");
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->graphCount(), 2);
    EXPECT_EQ(plot->graph(0)->name(), "3 iterations");
    EXPECT_TRUE(plot->xAxis2->visible());
    // Left open, an application-modal window would block input to the windows of later tests.
    tab.mtfWindow->close();
}

// ================================================================ windowing of the selected row

TEST(ProcessWindowing, MaximumDisplacementConversions) {
    // Absolute: a fraction is worked out from m, 48 / 4 = 12 and 64 / 3 = 21, and pixels pass
    // unchanged. Relative: m / MaxDisp is rounded, with halves going to the even number (40 / 16 =
    // 2.5 gives -2, 56 / 16 = 3.5 gives -4), and it goes no further than 5 (64 / 10 = 6.4 gives
    // -5).
    const struct {
        int MaxDisp, m, absolute, relative;
    } cases[] = {{-4, 48, 12, -4}, {10, 64, 10, -5}, {25, 64, 25, -3}, {16, 40, 16, -2},
                 {16, 56, 16, -4}, {40, 64, 40, -2}, {-3, 64, 21, -3}};
    for (const auto& c : cases) {
        EXPECT_EQ(maxDispToAbsolute(c.MaxDisp, c.m), c.absolute) << c.MaxDisp << " " << c.m;
        EXPECT_EQ(maxDispToRelative(c.MaxDisp, c.m), c.relative) << c.MaxDisp << " " << c.m;
    }
}

TEST(ProcessWindowing, TypeChangeAndClampInTheAdjustHookOnly) {
    Process_Tab tab(nullptr, true);
    PROpar rec(3, {64}, {32}, kPiv);
    // The width is made smaller than the height 64 to show which side the conversion uses: 12 is a
    // quarter of 48, whereas a quarter of 64 would be 16.
    rec["Vect"][2] = Value::listOf({48});
    rec["flag_rect_wind"] = true;
    show(tab, rec);
    tab.ui().combo_MaxDisp_type->setCurrentIndex(1);
    edit(tab, "combo_MaxDisp_type");
    EXPECT_EQ(tab.pro()["MaxDisp"].toInt(), 12);
    EXPECT_EQ(tab.pro()["vMaxDisp"][0].toInt(), 12);
    // Editing a field also moves the selection to its column, here the one of the maximum
    // displacement.
    EXPECT_EQ(tab.pro()["col"].toInt(), 3);

    PROpar big(3, {64}, {32}, kPiv);
    // The displacement is held per row in vMaxDisp and once more in MaxDisp for the selected row,
    // so both are set to agree.
    big["vMaxDisp"] = Value::listOf({40});
    big["MaxDisp"] = 40;
    show(tab, big, false); // merely shown: the record keeps its value
    EXPECT_EQ(tab.pro()["vMaxDisp"][0].toInt(), 40);
    show(tab, big, true);
    // The limit is half the window, 64 / 2 = 32.
    EXPECT_EQ(tab.pro()["vMaxDisp"][0].toInt(), 32);
    EXPECT_EQ(tab.ui().spin_MaxDisp_absolute->value(), 32);
}

TEST(ProcessWindowing, WindowCodesRoundTrip) {
    Process_Tab tab(nullptr, true);
    std::vector<int> codes{0, 3, 4, 1, 21, 2, 7, 8, 9, 10, 22, 23, 101, 120, 135, 200};
    for (int code : codes) {
        PROpar rec(3, {64}, {32}, kPiv);
        rec["vFlagWindowing"] = Value::listOf({code});
        rec["vFlagCalcVel"] = Value::listOf({code});
        show(tab, rec);
        // The two callbacks build the codes anew from the combo and parameter widgets that show()
        // has filled. A code that comes back unchanged was therefore displayed without loss.
        edit(tab, "combo_Wind_Corr_type");
        edit(tab, "combo_Wind_Vel_type");
        EXPECT_EQ(tab.pro()["vFlagWindowing"][0].toInt(), code);
        EXPECT_EQ(tab.pro()["vFlagCalcVel"][0].toInt(), code);
    }
    // Blackman variants show as Blackman; choosing it again stores 2.
    PROpar rec(3, {64}, {32}, kPiv);
    rec["vFlagWindowing"] = Value::listOf({5});
    show(tab, rec);
    EXPECT_EQ(tab.ui().combo_Wind_Corr_type->currentText(), "Blackman");
    EXPECT_TRUE(tab.ui().w_Wind_par_2->isHidden());
    edit(tab, "combo_Wind_Corr_type");
    EXPECT_EQ(tab.pro()["vFlagWindowing"][0].toInt(), 2);
    // Codes above 100 carry the Gaussian threshold in tenths: 135 - 100 = 35 gives 3.5.
    EXPECT_EQ(windowAcrOptionText(135), (std::pair<QString, QString>{"GS", QString::fromUtf8("Gaussian [α thresh.=3.5]")}));
    EXPECT_EQ(windowAcrOptionText(21).second, "Nogueira [et al. 2005]");
}

TEST(ProcessWindowing, RowEditorHintAndHeights) {
    Process_Tab tab(nullptr, true);
    PROpar rec(3, {64, 32, 16}, {32, 16, 8}, kPiv);
    rec["NIterazioni"] = 0;
    show(tab, rec);
    Ui_ProcessTab& u = tab.ui();
    // The frame width depends on the widget style, so it is read from the table and not fixed in
    // the expected height.
    EXPECT_EQ(u.table_iter->minimumHeight(), 88 + 2 * u.table_iter->frameWidth());
    EXPECT_EQ(u.CollapBox_Windowing->heightArea, 288);
    EXPECT_EQ(u.CollapBox_Windowing->heightOpened, 308);
    selectRow(tab, 1);
    tab.line_edit_IW_addfuncin();
    // Sizes may not grow from one row to the next, so the neighbours bound row 1: the row below
    // gives the minimum and the row above the maximum.
    EXPECT_TRUE(u.label_info->text().startsWith("min. = [16,16,8,8],   max. = [64,64,32,32]<br>"))
        << u.label_info->text().toStdString();
    // The cases build on each other, since the record is not reset between them. 80 exceeds the
    // maximum of 64 and leaves the 48 of the first case in place. The two-number entry is
    // incomplete and leaves the height 48 and width 40 of the third case, along with its
    // rectangular flag.
    const struct {
        const char* text;
        std::vector<int> heights, widths;
        bool rect;
    } cases[] = {{"48, 48, 24, 24", {64, 48, 16}, {64, 48, 16}, false},
                 {"80, 80, 16, 16", {64, 48, 16}, {64, 48, 16}, false},
                 {"48, 40, 24, 24", {64, 48, 16}, {64, 40, 16}, true},
                 {"48, 48", {64, 48, 16}, {64, 40, 16}, true}};
    for (const auto& c : cases) {
        u.line_edit_IW->setText(c.text);
        edit(tab, "line_edit_IW");
        EXPECT_EQ(tab.pro()["Vect"][0].toIntList(), c.heights) << c.text;
        EXPECT_EQ(tab.pro()["Vect"][2].toIntList(), c.widths) << c.text;
        EXPECT_EQ(tab.pro()["flag_rect_wind"].toBool(), c.rect) << c.text;
    }
    // A single row has no neighbours to bound it, so the hint names no limits.
    show(tab, PROpar(3, {64}, {32}, kPiv));
    tab.line_edit_IW_addfuncin();
    EXPECT_TRUE(u.label_info->text().startsWith("Select arbitrary sizes and spacings<br>"));
}

TEST(ProcessWindowing, AdaptiveProcessLimits) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    // Checking the button is enough to switch the process on, and no edit() call follows.
    u.radio_Adaptative->setChecked(true);
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 5);
    // One entry more than the three regular rows, for the adaptive row.
    EXPECT_EQ(tab.pro()["vFlagCalcVel"].size(), 4u);
    EXPECT_DOUBLE_EQ(u.spin_MaxC->minimum(), 0.41);
    // One below a LarMax of 16, the value AdaptiveRowAndVelocityWidths shows, so the minimum
    // cannot reach the maximum.
    EXPECT_EQ(u.spin_LarMin->maximum(), 15);
    selectRow(tab, 2);
    // Row 2 is the last regular row, whose half-width is LarMin, so the other spin box follows the
    // change at once.
    u.spin_LarMin->setValue(7);
    EXPECT_EQ(u.spin_Wind_halfwidth->value(), 7);
    EXPECT_EQ(tab.pro()["LarMin"].toInt(), 1); // committed only on leaving the field
}

// ================================================================ custom library

class CustomLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Deletes everything under pro_path(), so tests must run with a path whose contents may be
        // lost. The folder itself goes too, which is why it is created again.
        QDir(pro_path()).removeRecursively();
        QDir().mkpath(pro_path());
    }
    // Types left behind would show up in the list of the next Process_Tab to be built.
    void TearDown() override { QDir(pro_path()).removeRecursively(); }
    // Writes the type's file without adding the name to the list file. NIterazioni serves as a
    // mark by which tests recognise the record they read back.
    static void writeType(const QString& name, int NIterazioni) {
        PROpar r(3, {64}, {32}, kPiv);
        r["NIterazioni"] = NIterazioni;
        CustomLibrary::writeType(r, name);
    }
    // Writes raw bytes past the library, for list files with odd lines and type files that cannot
    // be read.
    static void writeText(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(CustomLibraryTest, ListRepairMissingUnlistedAndUnreadable) {
    writeType("a", 3);
    writeType("c", 4);
    writeType("d", 5); // on disk, not listed
    writeText(CustomLibrary::typeFile("bad"), "{ not json");
    // The lines cover a good entry, a name with no file, an empty line, another good entry and a
    // file that cannot be parsed.
    writeText(CustomLibrary::custom_list_file(), "a\n  b  \n\nc\nbad\n");
    QList<int> its;
    // The callback receives each record that could be read, in the order of the returned names.
    const QStringList names = CustomLibrary::setCustomList(
        [&](std::unique_ptr<PROpar> r, const QString&) { its << (*r)["NIterazioni"].toInt(); });
    // Listed names keep their order, b and bad drop out, and the unlisted d is added at the end.
    EXPECT_EQ(names, (QStringList{"a", "c", "d"}));
    EXPECT_EQ(its, (QList<int>{3, 4, 5}));
    // The repaired list is written back, so the next load starts from it.
    EXPECT_EQ(CustomLibrary::readCustomListFile(), names);
    EXPECT_TRUE(QFile::exists(CustomLibrary::typeFile("bad"))); // never deleted
}

TEST_F(CustomLibraryTest, NamesAndFreeNames) {
    EXPECT_FALSE(CustomLibrary::isValidName(""));
    EXPECT_FALSE(CustomLibrary::isValidName("a/b"));
    EXPECT_FALSE(CustomLibrary::isValidName("a\\b"));
    EXPECT_FALSE(CustomLibrary::isValidName(QStringLiteral("a\tb")));
    EXPECT_TRUE(CustomLibrary::isValidName("run"));
    EXPECT_TRUE(QDir(pro_path()).entryList(QDir::Files).isEmpty()); // the probe is gone
    // A free name is returned as it is. Once taken, it gets the first unused number, counted from
    // 0.
    EXPECT_EQ(CustomLibrary::freeName("run"), "run");
    writeType("run", 1);
    EXPECT_EQ(CustomLibrary::freeName("run"), "run_0");
    writeType("run_0", 1);
    EXPECT_EQ(CustomLibrary::freeName("run"), "run_1");
    EXPECT_EQ(CustomLibrary::freeName(""), "imported");
}

TEST_F(CustomLibraryTest, SaveAsCustomFromTheTab) {
    Process_Tab tab(nullptr, true);
    QString answer;
    bool accept = true;
    // Stands in for the name dialog. It captures by reference, so later assignments to accept and
    // answer decide what the next save gets.
    tab.askCustomName = [&](QWidget*) { return std::pair<bool, QString>{accept, answer}; };
    Ui_ProcessTab& u = tab.ui();
    // The change makes the record differ from its preset, and only then is the save button
    // offered.
    u.spin_final_iter->setValue(7);
    edit(tab, "spin_final_iter");
    EXPECT_FALSE(u.button_save_custom->isHidden());

    // Cancel, and a slash: nothing saved.
    accept = false;
    answer = "mine";
    edit(tab, "button_save_custom");
    accept = true;
    answer = "my/type";
    // Set up before the call, because edit() does not return until the box has been closed.
    whenModal([](QWidget* box) { qobject_cast<QDialog*>(box)->done(0); });
    edit(tab, "button_save_custom");
    EXPECT_TRUE(QDir(pro_path()).entryList({"*.fluxa_pro"}, QDir::Files).isEmpty());

    answer = "mine";
    edit(tab, "button_save_custom");
    EXPECT_TRUE(QFile::exists(CustomLibrary::typeFile("mine")));
    EXPECT_EQ(tab.custom_top_items, QStringList{"mine"});
    // The record now refers to a library type: top is 0, the entry for custom types, and
    // custom_top_name says which one.
    EXPECT_EQ(tab.pro()["top"].toInt(), 0);
    EXPECT_EQ(tab.pro()["custom_top_name"].toText(), "mine");
    // The record equals the type just saved, so it no longer counts as modified and the save
    // button hides again.
    EXPECT_FALSE(tab.pro()["FlagCustom"].toBool());
    EXPECT_TRUE(u.button_save_custom->isHidden());
    EXPECT_EQ(u.combo_custom_top->currentText(), "mine");
    EXPECT_EQ((*CustomLibrary::readType(CustomLibrary::typeFile("mine")))["NIterazioni"].toInt(), 7);

    // An existing name: No keeps the file, Yes replaces it.
    u.spin_final_iter->setValue(9);
    edit(tab, "spin_final_iter");
    whenModal([](QWidget* box) { buttonWithText(box, "No")->click(); });
    edit(tab, "button_save_custom");
    EXPECT_EQ((*CustomLibrary::readType(CustomLibrary::typeFile("mine")))["NIterazioni"].toInt(), 7);
    whenModal([](QWidget* box) { buttonWithText(box, "Yes")->click(); });
    edit(tab, "button_save_custom");
    EXPECT_EQ((*CustomLibrary::readType(CustomLibrary::typeFile("mine")))["NIterazioni"].toInt(), 9);
    // Replacing a type must not list its name a second time.
    EXPECT_EQ(CustomLibrary::readCustomListFile(), QStringList{"mine"});
}

// Names typed key by key into the box of the "Save custom type of process"
// button, then Enter: a name is kept as typed, its blanks too, and listed
// as typed at the next load; a name no file can take is refused with a box
// that says why (a custom type's file name adds ".fluxa_pro" to it, and a
// file name holds 255 bytes).
TEST_F(CustomLibraryTest, TypedNamesAreKeptAsTypedOrRefusedSayingWhy) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    // The test clicks the real button and checks isVisible(), and both need a tab that is shown.
    tab.show();
    int iterations = 3;
    const auto saveAs = [&](const QString& typed) {
        // A record that differs from every type saved so far.
        u.spin_final_iter->setValue(++iterations);
        edit(tab, "spin_final_iter");
        EXPECT_TRUE(u.button_save_custom->isVisible());
        whenModal([typed](QWidget* box) {
            auto* field = box->findChild<QLineEdit*>();
            ASSERT_TRUE(field);
            // Every character, also one no key of a Latin layout gives.
            for (const QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, field,
                                    c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            QTest::keyClick(field, Qt::Key_Return);
        });
        // Collects the texts of the boxes that appear during the click, so an empty list means the
        // name was accepted without complaint.
        return boxesDuring([&] { QTest::mouseClick(u.button_save_custom, Qt::LeftButton); });
    };
    const QString refused = QStringLiteral("Invalid root name! Please, retry.\n");
    // 123 * 2 = 246 bytes, one too many, although there are far fewer than 245 characters. The
    // limit is 255 - 10 for the ending, counted in bytes.
    const QString accented = QString(123, QChar(0xE9)); // 2 bytes each
    const struct {
        const char* what;
        QString typed;
        QStringList told;
    } cases[] = {
        {"blanks around and inside", QStringLiteral("  my run "), {}},
        {"a blank at the end", QStringLiteral("run "), {}},
        {"245 bytes", QString(245, QLatin1Char('n')), {}},
        {"246 bytes", QString(246, QLatin1Char('n')),
         {refused + QStringLiteral("The name is 246 bytes long, more than a file name holds (245).")}},
        {"123 two-byte characters", accented,
         {refused + QStringLiteral("The name is 246 bytes long, more than a file name holds (245).")}},
        {"a slash", QStringLiteral("my/run"),
         {refused + QStringLiteral("The name holds \"/\" or \"\\\", which a custom type's name may not.")}},
        {"blanks only", QStringLiteral("   "), {refused + QStringLiteral("The name is blanks only.")}},
    };
    QStringList saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saveAs(c.typed), c.told);
        EXPECT_EQ(QFile::exists(CustomLibrary::typeFile(c.typed)), c.told.isEmpty());
        if (!c.told.isEmpty()) continue;
        // The newest type goes to the top of the list, so the expected names are built from the
        // front.
        saved.prepend(c.typed);
        EXPECT_EQ(tab.custom_top_items, saved);
        EXPECT_EQ(u.combo_custom_top->currentText(), c.typed);
    }
    EXPECT_EQ(CustomLibrary::readCustomListFile(), saved);
    // Loading again must neither trim the blanks nor change the order.
    EXPECT_EQ(CustomLibrary::setCustomList([](std::unique_ptr<PROpar>, const QString&) {}), saved);
}

TEST_F(CustomLibraryTest, ChoosingACustomTypeAndResettingToIt) {
    writeType("first", 4);
    writeType("second", 6);
    // Written before the tab is built, because the tab reads the list in its constructor. It also
    // fixes which type comes first.
    CustomLibrary::rewriteCustomList({"first", "second"});
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    ASSERT_EQ(tab.custom_top_items, (QStringList{"first", "second"}));
    // Choosing "custom" loads the first listed type straight away, recognised by its 4 iterations.
    u.combo_top->setCurrentIndex(u.combo_top->findText("custom"));
    edit(tab, "combo_top");
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 4);
    EXPECT_EQ(u.label_custom_top->text(), "Custom types");
    u.combo_custom_top->setCurrentIndex(1);
    edit(tab, "combo_custom_top");
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 6);
    EXPECT_EQ(u.combo_custom_top->currentText(), "second");
    EXPECT_FALSE(tab.pro()["FlagCustom"].toBool());
    // A reset restores the chosen custom type.
    u.spin_SogliaMed->setValue(4.5);
    edit(tab, "spin_SogliaMed");
    u.spin_final_iter->setValue(8);
    edit(tab, "spin_final_iter");
    // The reset goes back to the whole chosen type: the iterations return from 8 to 6 as well as
    // the median threshold from 4.5 to 2.
    edit(tab, "button_CollapBox_Validation");
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 6);
    EXPECT_DOUBLE_EQ(tab.pro()["SogliaMed"].toDouble(), 2.0);
    // A preset afterwards empties the custom name.
    u.combo_top->setCurrentIndex(u.combo_top->findText("fast"));
    edit(tab, "combo_top");
    EXPECT_EQ(tab.pro()["custom_top_name"].toText(), "");
}
