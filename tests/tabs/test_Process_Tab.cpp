// Process tab: the form, the binding to the Process record, the rules of its
// boxes and what the engine set-up receives through the exported file.

#include "tabs/process/Process_Tab.h"

#include "ui_Process_Tab.h"

#include "core/dataTreePar.h"
#include "processing/Fluxa_PIV.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab_tools.h"
#include "tests/ModalTools.h"
#include "tests/ReadOnlyFolder.h"
#include "tests/gui/TabBindingAudit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

#include <functional>

using namespace ProcessTools;

namespace {

// ctest runs every case in a process of its own, in parallel: each process
// keeps its own per-user folder, where the Process tab reads and rewrites the
// library of custom process types.
class OwnHome : public ::testing::Environment {
public:
    // Google Test calls this once before the first test of the process, so HOME already points at
    // the temporary folder when a test builds its first tab. The old value is saved before it is
    // overwritten, because TearDown needs it to put the variable back.
    void SetUp() override {
        previous_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("HOME", previous_); }

private:
    // The folder exists from the construction of the environment object and is removed with it. It
    // therefore outlives each fixture and tab created inside a test, and the custom types they
    // write vanish at the end of the run.
    QTemporaryDir home_;
    QByteArray previous_;
};
// Registration has to happen before the tests start, so it is done while this namespace-scope
// variable is initialised. Google Test takes ownership of the object and deletes it, which is why
// there is a new without a delete. The pointer itself is never read again.
[[maybe_unused]] const ::testing::Environment* const ownHome = ::testing::AddGlobalTestEnvironment(new OwnHome);

const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

// Every widget of the form by class (the form's own classes, not the tab's).
const std::pair<const char*, const char*> kFormWidgets[] = {
    {"QLabel",
     "icon label_mode label_number label_size label_spacing label_size_2 label_spacing_2 label_final_iter "
     "label_top label_custom_top label_save_custom label_imint label_par_imshift label_par_pol "
     "label_par_order label_imint_2 label_max_it label_par_imshift_2 label_par_pol_2 label_par_order_2 "
     "label_correlation label_imint_vel label_VelInt_par_order label_MedTest_box label_MedTest_type "
     "label_MedTest_ker label_MedTest_alfa label_MedTest_eps label_MedTest_jump label_SNTest "
     "label_SNTest_thres label_CPTest label_CPTest_thres label_Nogueira label_Nog_tol label_Nog_numvec "
     "label_MinVal label_MinStD label_Correction_type label_MinVal_2 label_info label_Wind_Corr_type "
     "label_par_tophat_2 label_par_Nog_2 label_par_Bla_2 label_par_Har_2 label_par_Gauss_2 "
     "label_type_of_DCs label_Wind_Vel_type label_par_tophat label_par_Nog label_par_Bla label_par_Har "
     "label_par_Gauss label_Wind_halfwidth label_MaxDisp_type label_MaxDisp_relative "
     "label_MaxDisp_absolute label_adaptative_iter label_min_Corr label_max_Corr label_min_Lar "
     "label_max_Lar"},
    {"MyTabLabel",
     "name_tab"},
    {"QToolButton",
     "button_save_cfg button_back button_forward button_close_tab button_more_size tool_CollapBox_IntWind "
     "tool_CollapBox_FinIt button_edit_custom button_save_custom tool_CollapBox_top button_more_iter "
     "tool_CollapBox_Interp tool_Validation button_mtf button_add button_delete tool_Windowing"},
    {"MyQCombo",
     "combo_mode combo_top combo_custom_top combo_ImInt combo_par_imshift combo_par_pol combo_ImInt_2 "
     "combo_par_imshift_2 combo_par_pol_2 combo_correlation combo_int_vel combo_TypeMed "
     "combo_FlagCorrezioneVel combo_Wind_Corr_type combo_par_tophat_2 combo_par_Nog_2 combo_par_Bla_2 "
     "combo_par_Har_2 combo_FlagSommaProd combo_Wind_Vel_type combo_par_tophat combo_par_Nog "
     "combo_par_Bla combo_par_Har combo_MaxDisp_type combo_MaxDisp_relative"},
    {"QWidget",
     "w_button_close_tab w_Mode w_button_more_size edit_size w_Size w_Bordo edit_spacing w_Spacing "
     "w_IW_size w_label_size_2 edit_size_2 w_Size_2 w_spacing_2 edit_spacing_2 w_Spacing_2 w_IW_size_2 "
     "w_top w_edit_custom w_custom_top w_save_custom w_label_imint w_ImInt w_ImInt_par_none "
     "w_ImInt_par_imshift w_ImInt_par_pol w_ImInt_order w_label_imint_2 w_ImInt_2 w_ImInt_par_none_2 "
     "w_ImInt_par_imshift_2 w_ImInt_par_pol_2 w_ImInt_order_2 w_CorrInt w_VelInt w_VelInt_par_none "
     "w_VelInt_order w_MedTest_box w_MedTest_type w_MedTest_ker w_MedTest_alfa w_MedTest_eps "
     "w_MedTest_jump w_MedTest w_SN_box w_SNTest_thres w_SNTest w_CPTest_box w_CPTest_thres w_CPTest "
     "w_Nogueira_box w_Nog_tol w_Nog_numvec w_Nogueira w_MinVal w_MinStD w_further_val w_Correction_type "
     "w_Correction_opt w_Correction w_further_val_corr edit_IW w_table_buttons w_table_iter "
     "w_Wind_Corr_type w_Wind_par_none_2 w_Wind_par_tophat_2 w_Wind_par_Nog_2 w_Wind_par_Bla_2 "
     "w_Wind_par_Har_2 w_Wind_par_Gauss_2 w_type_of_DCs w_Wind_Corr w_Wind_Vel_type w_Wind_par_none "
     "w_Wind_par_tophat w_Wind_par_Nog w_Wind_par_Bla w_Wind_par_Har w_Wind_par_Gauss w_Wind_halfwidth "
     "w_Wind_Vel w_MaxDisp_type w_MaxDisp_relative w_MaxDisp_absolute w_DC_it w_MaxDisp_DC "
     "w_adaptative_iter w_Adaptative_box w_min_Corr w_max_Corr w_min_Lar w_max_Lar w_Adaptative "
     "scrollAreaWidgetContents"},
    {"QFrame",
     "separator"},
    {"MyQLineEditNumber",
     "line_edit_size line_edit_spacing line_edit_size_2 line_edit_spacing_2 line_edit_IW"},
    {"ClickableEditLabel",
     "check_edit_size check_edit_spacing check_edit_size_2 check_edit_spacing_2 check_edit_IW"},
    {"QCheckBox",
     "check_Bordo check_DC check_SecMax check_CorrHart check_DC_it"},
    {"MyToolButton",
     "button_CollapBox_IntWind button_CollapBox_FinIt button_CollapBox_top button_CollapBox_Interp "
     "button_CollapBox_Validation button_CollapBox_Windowing"},
    {"QGroupBox",
     "w_IW Final_iterations group_top group_int Validation Windowing"},
    {"CollapsibleBox",
     "CollapBox_IntWind CollapBox_FinIt CollapBox_top CollapBox_Interp CollapBox_Validation "
     "CollapBox_Windowing"},
    {"MyQSpin",
     "spin_final_iter spin_order spin_final_it spin_order_2 spin_VelInt_order spin_KernMed spin_JumpMed "
     "spin_Wind_halfwidth spin_MaxDisp_absolute spin_NItAdaptative spin_LarMin spin_LarMax"},
    {"QStackedWidget",
     "w_ImInt_par w_ImInt_par_2 w_VelInt_par w_Wind_par_2 w_Wind_par w_MaxDisp_par"},
    {"QRadioButton",
     "radio_MedTest radio_SNTest radio_CPTest radio_Nogueira radio_Adaptative"},
    {"MyQDoubleSpin",
     "spin_SogliaMed spin_ErroreMed spin_SogliaSN spin_SogliaCP spin_SogliaMedia spin_SogliaNumVet "
     "spin_SogliaNoise spin_SogliaStd spin_par_Gauss_2 spin_par_Gauss spin_MinC spin_MaxC"},
    {"myQTableWidget",
     "table_iter"},
    {"QScrollArea",
     "scrollArea"},
};

// A standalone tab showing `record` (with the tab's own address).
void show(Process_Tab& tab, const TABpar& record) {
    // The two listed fields are left out of the copy, so the tab keeps its own "ind". Tests later
    // use that value with TABpar_prev_at to count the versions of the step. The copy has to come
    // before setTABpar, which brings the widgets in line with the record and may also correct it,
    // as when FlagInt goes from 2 to 0 for a single row.
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
}

// A user's edit: the widget's wrapped callback.
void edit(Process_Tab& tab, const char* objectName) {
    // Setting a spin box, combo box or text in a test changes the widget only; for those the
    // record follows when the callback runs, so tests set the widget first and call this second. A
    // failed assertion returns from this helper but not from the calling test, whose later checks
    // then run against an unchanged record.
    const auto callback = tab.callbackOf(QString::fromLatin1(objectName));
    ASSERT_TRUE(callback) << objectName;
    callback();
}

void chooseText(QComboBox* combo, const QString& text) {
    // findText gives -1 for an unknown text, and setCurrentIndex(-1) would silently clear the
    // selection, so a misspelt item has to stop here. Choosing the item does not by itself count
    // as the user's edit; the tests follow it with edit() on the same combo box.
    const int at = combo->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    combo->setCurrentIndex(at);
}

struct ModeReset {
    // The display mode is static and shared by all tabs of the process. Restoring it in a
    // destructor also covers a test that leaves early through a failed ASSERT, so the next test in
    // the same process starts from the initial mode.
    ~ModeReset() { PROpar::mode = PROpar::mode_init; }
};

QByteArray readAll(const QString& path) {
    // A file that cannot be opened and an empty file both give an empty array. A caller that
    // compares two files must first check that one of them is not empty, or two absent files would
    // count as equal.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// ================================================================ form

TEST(ProcessTabForm, EveryWidgetOfTheFormHasItsNameAndClass) {
    Process_Tab tab;
    EXPECT_EQ(tab.objectName(), "ProcessTab");
    EXPECT_EQ(tab.windowTitle(), "Process");
    for (const auto& [cls, names] : kFormWidgets)
        for (const QString& name : QString::fromLatin1(names).split(' ')) {
            QWidget* w = tab.formWidget(name);
            // This must be an ASSERT, since the next line dereferences the pointer. The name in
            // the message tells which entry of the long table is absent from the form.
            ASSERT_NE(w, nullptr) << name.toStdString();
            // className() gives the most derived class that declares Q_OBJECT, so the comparison
            // is exact: a MyQSpin listed as QSpinBox would fail although it is one by inheritance.
            EXPECT_STREQ(w->metaObject()->className(), cls) << name.toStdString();
        }
}

TEST(ProcessTabForm, ItemsRangesAndHeaders) {
    Process_Tab tab;
    Ui_ProcessTab& u = tab.ui();
    // Collects the texts in index order, so the comparisons below check the order as well as the
    // words. The order matters because an index can end up in the record: choosing index 0 of
    // combo_TypeMed stores 0 in TypeMed.
    auto items = [](const QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    };
    // Refilled by the tab from its tables.
    EXPECT_EQ(items(u.combo_mode), PROpar::mode_items);
    EXPECT_EQ(items(u.combo_top), PROpar::top_items);
    EXPECT_EQ(items(u.combo_ImInt), PROpar::ImInt_items);
    EXPECT_EQ(items(u.combo_ImInt_2), PROpar::ImInt_items);
    // Both window combo boxes must offer the same seven names in the same order, so one list
    // serves for the velocity and the correlation side.
    const QStringList windows{"top-hat", "Blackman", "Gaussian", "Blackman-Harris", "Hann", "Nogueira", "triangular"};
    EXPECT_EQ(items(u.combo_Wind_Vel_type), windows);
    EXPECT_EQ(items(u.combo_Wind_Corr_type), windows);
    // The form's own.
    const struct {
        QComboBox* combo;
        QStringList items;
    } own[] = {{u.combo_int_vel, PROpar::VelInt_items},
               {u.combo_correlation, {"Gaussian (classic)", "Gaussian (reviewed)", "simplex"}},
               {u.combo_par_imshift, {"symmetric", "asymmetric"}},
               {u.combo_par_imshift_2, {"symmetric", "asymmetric"}},
               {u.combo_par_pol, {"bilinear", "biquadratic", "bicubic", "bicubic (spline)"}},
               {u.combo_par_pol_2, {"bilinear", "biquadratic", "bicubic", "bicubic (spline)"}},
               {u.combo_TypeMed, {"classic", "universal"}},
               {u.combo_FlagCorrezioneVel, {"average", "distance-weighted average", "iterative average"}},
               {u.combo_FlagSommaProd, {"sum", "product"}},
               {u.combo_par_tophat, {"full (no wind.)", "50%", "contoured"}},
               {u.combo_par_Nog_2, {"et al. 1999", "et al. 2005"}},
               {u.combo_par_Bla, {"classic", "reviewed (no 0s)", "exact"}},
               {u.combo_par_Har_2, {"3 term - 67", "3 term - 61", "4 term - 92", "4 term - 74"}},
               {u.combo_MaxDisp_type, {"relative", "absolute"}},
               {u.combo_MaxDisp_relative, {"1/2", "1/3", "1/4", "1/5"}}};
    for (const auto& c : own) EXPECT_EQ(items(c.combo), c.items) << c.combo->objectName().toStdString();
    // The list of custom types is empty because HOME leads to a fresh folder with no saved type in
    // it. A test that writes a type has to remove it again, or this check would depend on the
    // order of tests run in one process.
    EXPECT_EQ(u.combo_custom_top->count(), 0);

    // The limits are kept as double so that one table can hold integer and decimal spin boxes
    // together.
    const struct {
        QAbstractSpinBox* spin;
        double low, high;
    } ranges[] = {{u.spin_JumpMed, 1, 10},          {u.spin_SogliaCP, 0, 1},     {u.spin_SogliaMedia, 0, 1},
                  {u.spin_SogliaNumVet, 0, 1},      {u.spin_SogliaSN, 1, 99.99}, {u.spin_SogliaNoise, 0, 4294967296.0},
                  {u.spin_par_Gauss, 0.1, 10},      {u.spin_par_Gauss_2, 0.1, 10}, {u.spin_LarMin, 1, 10000},
                  {u.spin_LarMax, 1, 10000},        {u.spin_MinC, 0, 1},         {u.spin_MaxC, 0, 1},
                  {u.spin_MaxDisp_absolute, 1, 99}, {u.spin_KernMed, 0, 99}};
    for (const auto& r : ranges) {
        double low, high;
        // QAbstractSpinBox has no minimum() or maximum(), so the concrete type has to be found
        // first. Whatever is not a QDoubleSpinBox is taken to be a QSpinBox without a further
        // check; a new row in the table must therefore be one of these two.
        if (auto* d = qobject_cast<QDoubleSpinBox*>(r.spin)) low = d->minimum(), high = d->maximum();
        else low = qobject_cast<QSpinBox*>(r.spin)->minimum(), high = qobject_cast<QSpinBox*>(r.spin)->maximum();
        EXPECT_DOUBLE_EQ(low, r.low) << r.spin->objectName().toStdString();
        EXPECT_DOUBLE_EQ(high, r.high) << r.spin->objectName().toStdString();
    }
    EXPECT_EQ(u.spin_par_Gauss->decimals(), 1);
    EXPECT_EQ(u.spin_SogliaMed->singleStep(), 0.01);

    // The loop below dereferences the header item of columns 0 to 5, so the column count has to be
    // right before it starts.
    ASSERT_EQ(u.table_iter->columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c) headers << u.table_iter->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"it.", "Correlation", "Velocity", "Max. disp.", "DC", "Info"}));
    EXPECT_EQ(u.button_close_tab->shortcut(), QKeySequence(QStringLiteral("Alt+P")));
    EXPECT_EQ(u.name_tab->text(), " Process");
    EXPECT_EQ(u.check_Bordo->text(), QString::fromUtf8("First vector at ↓"));
    EXPECT_EQ(u.button_add->toolTip(), "Add new iteration to the PIV process");
    // The validation tests exclude each other through their fields only.
    for (QRadioButton* r : {u.radio_MedTest, u.radio_SNTest, u.radio_CPTest, u.radio_Nogueira, u.radio_Adaptative})
        EXPECT_FALSE(r->autoExclusive()) << r->objectName().toStdString();
    // Options switched off.
    EXPECT_TRUE(u.w_Nogueira->isHidden());
    EXPECT_TRUE(u.check_CorrHart->isHidden());
    EXPECT_TRUE(u.combo_FlagSommaProd->isHidden());
}

TEST(ProcessTabForm, EachBoxFindsItsOwnToggleResetAndContent) {
    Process_Tab tab;
    Ui_ProcessTab& u = tab.ui();
    // Each row names the four widgets that belong together. The toggle buttons of the last two
    // boxes do not follow the naming of the others (tool_Validation, tool_Windowing), so a box
    // that looked up its partners by one name pattern alone would miss them here.
    const struct {
        CollapsibleBox* box;
        QToolButton* toggle;
        MyToolButton* reset;
        QGroupBox* content;
    } boxes[] = {{u.CollapBox_IntWind, u.tool_CollapBox_IntWind, u.button_CollapBox_IntWind, u.w_IW},
                 {u.CollapBox_FinIt, u.tool_CollapBox_FinIt, u.button_CollapBox_FinIt, u.Final_iterations},
                 {u.CollapBox_top, u.tool_CollapBox_top, u.button_CollapBox_top, u.group_top},
                 {u.CollapBox_Interp, u.tool_CollapBox_Interp, u.button_CollapBox_Interp, u.group_int},
                 {u.CollapBox_Validation, u.tool_Validation, u.button_CollapBox_Validation, u.Validation},
                 {u.CollapBox_Windowing, u.tool_Windowing, u.button_CollapBox_Windowing, u.Windowing}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->toggle_button, b.toggle);
        EXPECT_EQ(b.box->push_button, b.reset);
        EXPECT_EQ(b.box->content_area, b.content);
        // The content is 20 lower than the opened box. For CollapBox_IntWind, whose opened height
        // is checked below to be 140, this gives a content height of 120.
        EXPECT_EQ(b.box->heightArea, b.box->heightOpened - 20);
    }
    EXPECT_EQ(u.CollapBox_IntWind->heightOpened, 140);
}

TEST(ProcessTabForm, EveryBoundWidgetShowsAFieldAndEveryHandlerAWidget) {
    Process_Tab tab;
    // The audit walks the binding of the whole tab and returns one text per problem, so an empty
    // list means success and a failure prints all the problems at once.
    const QStringList problems = auditTabBinding(tab);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

// ================================================================ interrogation windows

TEST(ProcessTabIW, TypedListsAreCheckedForOrderAndRange) {
    // Sizes from the smallest window the correlation takes, spacings from 1;
    // at most 20 rows.
    const auto countDown = [](int n) {
        // Builds a strictly decreasing list starting at 100, so that the order is never the reason
        // for a refusal. For n = 20 it ends at 81 and for n = 21 at 80, both valid sizes. For n =
        // 5000 it runs far below zero, so that case also shows that too many rows are reported
        // ahead of values out of range.
        QStringList l;
        for (int k = 0; k < n; ++k) l << QString::number(100 - k);
        return l.join(QLatin1Char(' ')).toStdString();
    };
    // These strings must stay alive as long as the table of cases, which keeps only the pointers
    // returned by c_str().
    const std::string rows20 = countDown(20), rows21 = countDown(21), rows5000 = countDown(5000);
    std::vector<int> twenty;
    for (int k = 0; k < 20; ++k) twenty.push_back(100 - k);
    // An empty error marks an accepted list. The pairs around each limit fix the ranges: as a size
    // 3 is refused and 4 accepted, 65536 accepted and 65537 refused; as a spacing 0 is refused and
    // 1 accepted. The same text can give a different error depending on the flag, as "64, 0" and
    // "65537, 8" do. A number too large for an int, such as 99999999999, must be reported as out
    // of range and not wrap round to a valid one.
    const struct {
        const char* text;
        bool sizes;
        std::vector<int> entries;
        QString error;
    } cases[] = {{"128, 64, 64", true, {128, 64, 64}, {}},
                 {"128 64 32", true, {128, 64, 32}, {}},
                 {"64, 128", true, {64, 128}, kNotDecreasing},
                 {"", true, {}, kNoElement},
                 {" , ,", true, {}, kNoElement},
                 {"64, 0", false, {}, kOutOfRange},
                 {"64, 1", false, {64, 1}, {}},
                 {"64, 0", true, {}, kSizeOutOfRange},
                 {"64, 3", true, {}, kSizeOutOfRange},
                 {"2", true, {}, kSizeOutOfRange},
                 {"64, 4", true, {64, 4}, {}},
                 {"99999999999, 8", true, {}, kSizeOutOfRange},
                 {"2147483647, 8", false, {}, kOutOfRange},
                 {"65537, 8", true, {}, kSizeOutOfRange},
                 {"65537, 8", false, {}, kOutOfRange},
                 {"65536, 8", true, {65536, 8}, {}},
                 {rows20.c_str(), true, twenty, {}},
                 {rows21.c_str(), false, {}, kTooManyRows},
                 {rows5000.c_str(), true, {}, kTooManyRows}};
    for (const auto& c : cases) {
        // The text is cut to 40 characters because the list of 5000 numbers would otherwise fill
        // the failure message.
        const std::string what = std::string(c.text).substr(0, 40) + (c.sizes ? " (sizes)" : " (spacings)");
        const WindowList w = parseWindowList(QString::fromLatin1(c.text), c.sizes);
        EXPECT_EQ(w.error, c.error) << what;
        // Entries are compared for accepted lists only. What a refused list leaves in entries is
        // not part of the check, so the entries given beside kNotDecreasing in the table have no
        // effect.
        if (c.error.isEmpty()) {
            EXPECT_EQ(w.entries, c.entries) << what;
        }
    }
    EXPECT_EQ(kTooManyRows, "At most 20 iterations of windows: no process needs more!");
}

TEST(ProcessTabIW, StoringATypedListInSquareAndRectangularMode) {
    // The field index selects both the edit box and the row of "Vect" it belongs to: 0 heights, 1
    // vertical spacings, 2 widths, 3 horizontal spacings. Nit and the four lists are the whole
    // state expected afterwards, so a case also shows what an edit must leave alone.
    const struct {
        int field;
        const char* text;
        bool rect;
        int Nit;
        std::vector<int> heights, vspac, widths, hspac;
    } cases[] = {
        {0, "128, 64", false, 2, {128, 64}, {64, 16}, {128, 64}, {64, 16}},
        {0, "96, 48", false, 3, {96, 48, 48}, {64, 16, 8}, {96, 48, 48}, {64, 16, 8}},
        {0, "128, 64, 32, 16", false, 4, {128, 64, 32, 16}, {64, 16, 8, 8}, {128, 64, 32, 16}, {64, 16, 8, 8}},
        {0, "64, 128", false, 3, {128, 64, 32}, {64, 16, 8}, {128, 64, 32}, {64, 16, 8}},
        {1, "32, 8", false, 3, {128, 64, 32}, {32, 8, 8}, {128, 64, 32}, {32, 8, 8}},
        {0, "0, 0", false, 3, {128, 64, 32}, {64, 16, 8}, {128, 64, 32}, {64, 16, 8}},
        {2, "96, 48", true, 3, {128, 64, 32}, {64, 16, 8}, {96, 48, 48}, {64, 16, 8}},
        {3, "8", true, 3, {128, 64, 32}, {64, 16, 8}, {128, 64, 32}, {8, 8, 8}},
    };
    // Each case starts from sizes 128, 64, 32 and spacings 64, 16, 8. Typing "96, 48" keeps three
    // rows by repeating the 48, while "128, 64" cuts the process to two. Four sizes give four
    // rows, and the spacings are filled up with their last value, 8. The refused "64, 128" and "0,
    // 0" change nothing. In square mode the widths and horizontal spacings follow the vertical
    // ones; in rectangular mode only the edited list changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Process_Tab tab(nullptr, true);
        // A new tab for each case keeps the rows left by one list from influencing how the next
        // list is filled up.
        PROpar rec(3, {128, 64, 32}, {64, 16, 8}, kPiv);
        rec["flag_rect_wind"] = c.rect;
        show(tab, rec);
        tab.findChild<QLineEdit*>(QStringList{"line_edit_size", "line_edit_spacing", "line_edit_size_2",
                                                   "line_edit_spacing_2"}[c.field])
            ->setText(QString::fromLatin1(c.text));
        // The temporary byte array behind constData() lives until the end of the full expression,
        // so the pointer stays valid for the whole call of edit().
        edit(tab, QStringList{"line_edit_size", "line_edit_spacing", "line_edit_size_2", "line_edit_spacing_2"}
                      [c.field].toLatin1().constData());
        const PROpar& r = tab.pro();
        EXPECT_EQ(r["Nit"].toInt(), c.Nit);
        EXPECT_EQ(r["Vect"][0].toIntList(), c.heights);
        EXPECT_EQ(r["Vect"][1].toIntList(), c.vspac);
        EXPECT_EQ(r["Vect"][2].toIntList(), c.widths);
        EXPECT_EQ(r["Vect"][3].toIntList(), c.hspac);
        // The fields show the stored lists and green marks.
        EXPECT_EQ(tab.ui().line_edit_size->text(), joinList(c.heights));
        // The marks are true after a refused list too, because the field has gone back to showing
        // the stored list, which is valid.
        EXPECT_EQ(r["VectFlag"], Value::listOf({true, true, true, true}));
        // Per-row vectors follow the rows.
        EXPECT_EQ(r["vMaxDisp"].size(), std::size_t(c.Nit));
    }
}

TEST(ProcessTabIW, LiveCheckMarksTheFieldWithItsMessage) {
    Process_Tab tab(nullptr, true);
    // No callback is run here: changing the text is enough for the check, which sets the tooltip
    // and the flag of the field while the stored list stays as it was.
    tab.ui().line_edit_size->setText("64, 128");
    EXPECT_EQ(tab.ui().check_edit_size->toolTip(), kNotDecreasing);
    EXPECT_FALSE(tab.pro()["VectFlag"][0].toBool());
    tab.ui().line_edit_size->setText("");
    EXPECT_EQ(tab.ui().check_edit_size->toolTip(), kNoElement);
    // Committing the empty field stores nothing. The text returns to the list in the record, here
    // the default 128, 64, 32 of a new tab, and the mark turns valid again.
    edit(tab, "line_edit_size");
    EXPECT_EQ(tab.ui().line_edit_size->text(), "128, 64, 32");
    EXPECT_TRUE(tab.pro()["VectFlag"][0].toBool());
}

// The Paste of the field's context menu, as a user pastes into a list
// field (Ctrl+V never reaches one).
void pasteFromMenu(QLineEdit* field, const QString& text) {
    // The paste action reads the clipboard when it is triggered, so the text has to be there
    // first. Putting it there before the menu opens also matters because the line edit offers
    // Paste as enabled only when there is something to paste.
    QGuiApplication::clipboard()->setText(text);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers the event before it returns, so the menu is already open on the next line
    // and can be found as the active popup.
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QLatin1String("&Paste"))) paste = a;
    ASSERT_NE(paste, nullptr);
    // The menu is closed before the action runs, as it would be after a click, so no popup is
    // active when the refused paste opens its box. Deletion is left to deleteLater so that the
    // action still exists while it is triggered.
    menu->hide();
    paste->trigger();
    menu->deleteLater();
}

// A list longer than the field holds, pasted or typed, is refused in a box
// and the field keeps the list it held: cut, 6,554 sizes of 128 would end
// with a size of 12 and 10,000 sizes of 64 would become 8,192.
TEST(ProcessTabIW, AListLongerThanTheFieldIsRefusedWhole) {
    // Joins n equal sizes with a comma and a space. For 6,554 sizes of 128 this gives 6554 * 5 - 2
    // = 32,768 characters, a single one more than the field holds, and for 10,000 sizes of 64 it
    // gives 39,998.
    const auto sizes = [](int n, const char* size) {
        return QStringList(n, QString::fromLatin1(size)).join(QStringLiteral(", "));
    };
    // act does the user's part on the field. refusedInABox separates a paste, answered by a box,
    // from typing, answered by a tooltip, and from a list that fits, which gets no answer at all.
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> act;
        bool refusedInABox;
        QString shown; // empty: the list held before
    };
    // 8,191 repeats of four characters make 32,764, and the three digits at the end bring the text
    // to 32,767, the default maximum length of a QLineEdit. The check below guards this sum, since
    // a shorter text would let the typed digit in and test nothing.
    const QString atTheLimit = QStringLiteral("32, ").repeated(8191) + QStringLiteral("888");
    ASSERT_EQ(atTheLimit.size(), 32767);
    const Case cases[] = {
        {"6,554 sizes of 128 pasted", [&](QLineEdit* f) { pasteFromMenu(f, sizes(6554, "128")); }, true, {}},
        {"10,000 sizes of 64 pasted", [&](QLineEdit* f) { pasteFromMenu(f, sizes(10000, "64")); }, true, {}},
        {"a digit typed at the limit",
         [&](QLineEdit* f) {
             // The field arrives with its whole text selected. Setting the text and moving the
             // cursor to the end without selecting makes the typed digit an addition; with a
             // selection it would replace the text and fit.
             f->setText(atTheLimit);
             f->end(false);
             QTest::keyClicks(f, "8");
             // Told at the field: a box would take the focus from the list.
             EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("longer than this field holds")))
                 << QToolTip::text().toStdString();
         },
         false, atTheLimit},
        {"a list that fits pasted", [&](QLineEdit* f) { pasteFromMenu(f, QStringLiteral("64, 32")); }, false, "64, 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Process_Tab tab(nullptr, true);
        // The tab has to be visible for the field to take the focus and for its context menu to
        // open as a real popup.
        tab.show();
        QLineEdit* field = tab.ui().line_edit_size;
        const QString held = field->text();
        field->setFocus();
        // With everything selected the paste replaces the list instead of adding to it, so the
        // length that counts is that of the pasted text alone, and "64, 32" ends up as the whole
        // content.
        field->selectAll();
        const QStringList boxes = boxesDuring([&] { c.act(field); });
        EXPECT_EQ(field->text(), c.shown.isEmpty() ? held : c.shown);
        if (!c.refusedInABox) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
            continue;
        }
        // front() below needs at least one entry. Exactly one also shows that the user is not told
        // twice about the same paste.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.front().contains(QStringLiteral("longer than this field holds")))
            << boxes.front().toStdString();
        if (c.shown.isEmpty()) {
            // Confirming the field after the refusal must store the list it held before. This
            // would reveal a cut list that was kept somewhere behind the displayed text.
            QTest::keyClick(field, Qt::Key_Return);
            edit(tab, "line_edit_size");
            EXPECT_EQ(tab.pro()["Vect"][0].toIntList(), (std::vector<int>{128, 64, 32}));
        }
    }
}

TEST(ProcessTabIW, RectangularToggleAndLabels) {
    Process_Tab tab(nullptr, true);
    // The widths and horizontal spacings set below differ from the heights and vertical spacings
    // on purpose, so that the copy made on leaving rectangular mode can be seen.
    PROpar rec(3, {128, 64}, {64, 32}, kPiv);
    rec["flag_rect_wind"] = true;
    rec["Vect"][2] = Value::listOf({96, 48});
    rec["Vect"][3] = Value::listOf({48, 24});
    show(tab, rec);
    EXPECT_FALSE(tab.ui().w_IW_size_2->isHidden());
    EXPECT_EQ(tab.ui().label_size->text(), "Height");
    EXPECT_EQ(tab.ui().label_spacing->text(), "Vertical");
    // Leaving rectangular mode makes the windows square by overwriting the horizontal lists with
    // the vertical ones: widths 96, 48 become 128, 64 and spacings 48, 24 become 64, 32. The old
    // values do not come back when the mode is entered again.
    edit(tab, "button_more_size");
    EXPECT_FALSE(tab.pro()["flag_rect_wind"].toBool());
    EXPECT_EQ(tab.pro()["Vect"][2].toIntList(), (std::vector<int>{128, 64}));
    EXPECT_EQ(tab.pro()["Vect"][3].toIntList(), (std::vector<int>{64, 32}));
    EXPECT_TRUE(tab.ui().w_IW_size_2->isHidden());
    EXPECT_EQ(tab.ui().label_size->text(), "Size");
    // Entering rectangular mode changes no value.
    edit(tab, "button_more_size");
    EXPECT_TRUE(tab.pro()["flag_rect_wind"].toBool());
    EXPECT_EQ(tab.pro()["Vect"][2].toIntList(), (std::vector<int>{128, 64}));
}

TEST(ProcessTabIW, FinalIterationsBordoAndDirectCorrelations) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    u.spin_final_iter->setValue(4);
    edit(tab, "spin_final_iter");
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 4);
    EXPECT_EQ(u.spin_final_it->maximum(), 6); // 3 rows + 4 final iterations - 1

    // A check box stores its state as soon as it changes, so no edit() follows here, unlike the
    // spin box above.
    u.check_Bordo->setChecked(false);
    EXPECT_EQ(tab.pro()["FlagBordo"], Value(0));
    // The flag must stay an integer in the record, not become a bool, even though it comes from a
    // check box.
    EXPECT_TRUE(tab.pro()["FlagBordo"].isInt());

    // Off clears every row, on sets every row (not only the last).
    u.check_DC->setChecked(false);
    EXPECT_EQ(tab.pro()["vDC"].toIntList(), (std::vector<int>{0, 0, 0}));
    u.check_DC->setChecked(true);
    EXPECT_EQ(tab.pro()["vDC"].toIntList(), (std::vector<int>{1, 1, 1}));

    // In the adaptive process the final iterations are at least 5.
    PROpar adaptive(6, {64, 32}, {32, 16}, kPiv);
    show(tab, adaptive);
    // The value is limited by the minimum of the spin box itself, so 2 turns into 5 at once,
    // before any callback could store it.
    u.spin_final_iter->setValue(2);
    EXPECT_EQ(u.spin_final_iter->value(), 5);
}

TEST(ProcessTabIW, ASingleRowWithoutFinalIterationsHasNoSecondInterpolation) {
    Process_Tab tab(nullptr, true);
    PROpar rec(1, {64}, {32}, kPiv); // preview: no final iteration
    // The record is inconsistent on purpose. The last iteration that can start a second
    // interpolation is rows + final iterations - 1, here 1 + 0 - 1 = 0, so a stored 2 has to fall
    // back to 0 on display and the button that would add one is hidden.
    rec["FlagInt"] = 2;
    show(tab, rec);
    EXPECT_EQ(tab.pro()["FlagInt"].toInt(), 0);
    EXPECT_TRUE(tab.ui().button_more_iter->isHidden());
}

TEST(ProcessTabIW, FlagDirectCorrOffKeepsEveryRowOff) {
    Process_Tab tab(nullptr, true);
    PROpar rec(3, {128, 64, 32}, {64, 16, 8}, kPiv);
    rec["FlagDirectCorr"] = 0;
    // The rows contradict the general flag set above. Displaying the record settles this in favour
    // of the flag and writes the zeros into the record, not just into the widgets.
    rec["vDC"] = Value::listOf({1, 1, 1});
    show(tab, rec);
    EXPECT_EQ(tab.pro()["vDC"].toIntList(), (std::vector<int>{0, 0, 0}));
}

// ================================================================ display modes and resets

TEST(ProcessTabMode, OneModeForEveryStepStartingSimple) {
    ModeReset reset;
    // This relies on no earlier test having left another mode behind, which is what ModeReset
    // provides. As the object is declared before the tabs, it is destroyed after them.
    EXPECT_EQ(PROpar::mode, 0);
    Process_Tab a(nullptr, true), b(nullptr, true);
    EXPECT_TRUE(a.ui().CollapBox_Interp->isHidden());
    EXPECT_TRUE(a.ui().CollapBox_Windowing->isHidden());
    chooseText(a.ui().combo_mode, "expert");
    edit(a, "combo_mode");
    EXPECT_EQ(PROpar::mode, 2);
    EXPECT_FALSE(a.ui().CollapBox_Validation->isHidden());
    // Another step shown in another tab: the same mode, whatever its record says.
    PROpar other(3, {64}, {32}, kPiv);
    // A record carries a mode of its own, but showing it must not pull the shared mode back to
    // simple. The check after show() would then find another text than "expert".
    other["mode"] = 0;
    show(b, other);
    EXPECT_EQ(b.ui().combo_mode->currentText(), "expert");
    EXPECT_FALSE(b.ui().CollapBox_Windowing->isHidden());
    chooseText(b.ui().combo_mode, "advanced");
    edit(b, "combo_mode");
    EXPECT_FALSE(b.ui().CollapBox_Interp->isHidden());
    EXPECT_TRUE(b.ui().CollapBox_Validation->isHidden());
    // A mode change adds no version.
    EXPECT_EQ(b.TABpar_prev_at(b.pro()["ind"])->size(), 1u);
}

TEST(ProcessTabReset, EditsBackToThePresetShowNoReset) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    chooseText(u.combo_ImInt, "shift theorem");
    edit(tab, "combo_ImInt");
    // An image code combines the family with its parameter. The shift theorem counts from 20, so
    // the parameter 3 gives 23 and, after the spin box is set to 5, 25. B-spline counts from 50,
    // so the preset 53 is order 3.
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 23);
    EXPECT_TRUE(tab.pro()["FlagInterp_reset"].toBool());
    EXPECT_FALSE(u.button_CollapBox_Interp->isHidden());
    u.spin_order->setValue(5);
    edit(tab, "spin_order");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 25);
    chooseText(u.combo_ImInt, "B-spline");
    edit(tab, "combo_ImInt");
    // B-spline comes back with its own order 3, not with the 5 just typed for the shift theorem.
    // The record equals the preset again, which is why the reset button and the custom mark
    // disappear without a reset.
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 53);
    EXPECT_FALSE(tab.pro()["FlagCustom"].toBool());
    EXPECT_TRUE(u.button_CollapBox_Interp->isHidden());
    EXPECT_EQ(u.label_top->text(), "Current");
    EXPECT_TRUE(u.button_save_custom->isHidden());
}

TEST(ProcessTabReset, FinalIterationsResetRestoresThePreset) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    // The preset of this type has 2 final iterations, so 3 is the smallest step away from it. The
    // difference must show in two places: at the box that holds the value and at the box of the
    // process type.
    u.spin_final_iter->setValue(3);
    edit(tab, "spin_final_iter");
    EXPECT_FALSE(u.button_CollapBox_FinIt->isHidden());
    EXPECT_TRUE(u.CollapBox_FinIt->FlagPush);
    EXPECT_EQ(u.label_top->text(), "Modified from ");
    EXPECT_FALSE(u.button_save_custom->isHidden());
    EXPECT_FALSE(u.button_CollapBox_top->isHidden());
    edit(tab, "button_CollapBox_FinIt");
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 2);
    EXPECT_TRUE(u.button_CollapBox_FinIt->isHidden());
    EXPECT_TRUE(u.button_save_custom->isHidden());
    EXPECT_EQ(u.label_top->text(), "Current");
    EXPECT_TRUE(u.button_CollapBox_IntWind->isHidden());
}

TEST(ProcessTabReset, MoreRowsMarkTheWindowingBoxAndEachResetKeepsTheWindows) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    u.line_edit_size->setText("128, 64, 32, 16");
    edit(tab, "line_edit_size");
    // The new row copies the last row's DC flag, the preset has it only in the last.
    EXPECT_EQ(tab.pro()["vDC"].toIntList(), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_TRUE(tab.pro()["FlagWindowing_reset"].toBool());
    // A modified interpolation is seen in simple mode too.
    EXPECT_TRUE(u.CollapBox_Interp->isHidden());
    // The reset rebuilds the per-row vectors from the preset for the current number of rows. With
    // four rows the direct correlation is on in the fourth only, and the typed sizes are not part
    // of what is restored, so Nit stays 4.
    edit(tab, "button_CollapBox_Windowing");
    EXPECT_EQ(tab.pro()["vDC"].toIntList(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_FALSE(tab.pro()["FlagCustom"].toBool());
    EXPECT_EQ(tab.pro()["Nit"].toInt(), 4);

    // Validation reset: the eighteen fields of the preset.
    PROpar rec(4, {64, 32}, {32, 16}, kPiv);
    // Two fields of the validation box and one of the interpolation box are changed together.
    // Resetting the boxes one after the other then shows that each restores its own fields and
    // leaves the others as they are.
    rec["SogliaMed"] = 3.5;
    rec["FlagSNTest"] = 1;
    rec["IntVel"] = 1;
    show(tab, rec);
    edit(tab, "button_CollapBox_Validation");
    EXPECT_EQ(tab.pro()["SogliaMed"].toDouble(), 2.0);
    EXPECT_EQ(tab.pro()["FlagSNTest"].toInt(), 0);
    EXPECT_EQ(tab.pro()["IntVel"].toInt(), 1); // another box
    edit(tab, "button_CollapBox_Interp");
    EXPECT_EQ(tab.pro()["IntVel"].toInt(), 53);
    EXPECT_EQ(tab.pro()["Vect"][0].toIntList(), (std::vector<int>{64, 32}));
}

TEST(ProcessTabReset, TypeOfProcessKeepsTheWindows) {
    Process_Tab tab(nullptr, true);
    PROpar rec(5, {96, 48}, {48, 24}, kPiv);
    // The preset windows and border flag are replaced here, so that a change of type which reset
    // them by mistake would show.
    rec["FlagBordo"] = 0;
    show(tab, rec);
    chooseText(tab.ui().combo_top, "preview");
    edit(tab, "combo_top");
    const PROpar& r = tab.pro();
    EXPECT_EQ(r["top"].toInt(), 1);
    EXPECT_EQ(r["prev_top"].toInt(), 1);
    EXPECT_EQ(r["NIterazioni"].toInt(), 0);
    EXPECT_EQ(r["IntIniz"].toInt(), 3);
    // The vector gets the preview's value for each of the two rows kept, so its length follows the
    // windows and not the preset.
    EXPECT_EQ(r["vSemiDimCalcVel"].toIntList(), (std::vector<int>{0, 0}));
    EXPECT_EQ(r["Vect"][0].toIntList(), (std::vector<int>{96, 48}));
    EXPECT_EQ(r["FlagBordo"].toInt(), 0);
    // Custom without a library: the values of the standard type.
    chooseText(tab.ui().combo_top, "custom");
    edit(tab, "combo_top");
    // With no saved type to load, the record cannot keep the preview values 3 and 0. It takes the
    // standard 53 and 2 instead, and the combo box of custom types is shown but disabled.
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 53);
    EXPECT_EQ(tab.pro()["NIterazioni"].toInt(), 2);
    EXPECT_FALSE(tab.ui().w_custom_top->isHidden());
    EXPECT_EQ(tab.ui().label_custom_top->text(), "No custom types available");
    EXPECT_FALSE(tab.ui().combo_custom_top->isEnabled());
}

// ================================================================ interpolation

TEST(ProcessTabInterp, EveryImageCodeRoundTripsThroughTheWidgets) {
    Process_Tab tab(nullptr, true);
    // Lists the codes that the widgets can show. The gaps are left out because they have no
    // display: 8 and 9, 11 to 22, and 51, which would be a B-spline of order 1, below the minimum
    // of 2.
    std::vector<int> codes{0, 1, 2, 3, 4, 5, 6, 7, 10};
    for (int c = 23; c <= 70; ++c)
        if (c != 51) codes.push_back(c);
    // The suffix selects the widgets and the field together: none for the first interpolation in
    // IntIniz, "_2" for that of the final iterations in IntFin.
    for (const char* suffix : {"", "_2"}) {
        const QString field = *suffix ? "IntFin" : "IntIniz";
        for (int code : codes) {
            SCOPED_TRACE(code);
            PROpar rec(3, {64, 32}, {32, 16}, kPiv);
            rec[field] = code;
            // A second interpolation has to be switched on for the final iterations to have a code
            // of their own; it is harmless for the first field.
            rec["FlagInt"] = 1;
            show(tab, rec);
            // Writing back what the widgets show gives the same code.
            edit(tab, (QStringLiteral("combo_ImInt") + suffix).toLatin1().constData());
            EXPECT_EQ(tab.pro()[field].toInt(), code);
        }
    }
}

TEST(ProcessTabInterp, EveryVelocityCodeRoundTrips) {
    Process_Tab tab(nullptr, true);
    std::vector<int> codes{1, 2, 3, 4, 5};
    // The velocity B-splines start at 52 for the same reason as the image ones: order 2 is the
    // lowest.
    for (int c = 52; c <= 70; ++c) codes.push_back(c);
    for (int code : codes) {
        PROpar rec(3, {64}, {32}, kPiv);
        rec["IntVel"] = code;
        show(tab, rec);
        edit(tab, "combo_int_vel");
        EXPECT_EQ(tab.pro()["IntVel"].toInt(), code) << code;
    }
}

TEST(ProcessTabInterp, KernelParametersAreRememberedPerFamily) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    PROpar rec(4, {64, 32}, {32, 16}, kPiv); // IntIniz 57
    show(tab, rec);
    // The list holds one remembered parameter per family, and the steps below use each in turn: 3
    // gives 23 for the shift theorem, 1 gives 41 for sinc, and 7 gives 57 for B-spline. Only the
    // last comes from the code shown; the other two are starting values.
    EXPECT_EQ(tab.pro()["IntIniz_ind_list"].toIntList(), (std::vector<int>{3, 1, 7}));
    EXPECT_EQ(u.label_par_order->text(), "Order (=Kernel width-1)");
    EXPECT_EQ(u.spin_order->minimum(), 2);
    chooseText(u.combo_ImInt, "shift theorem");
    edit(tab, "combo_ImInt");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 23);
    EXPECT_EQ(u.label_par_order->text(), "Kernel width");
    u.spin_order->setValue(9);
    edit(tab, "spin_order");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 29);
    chooseText(u.combo_ImInt, "sinc (Whittaker-Shannon)");
    edit(tab, "combo_ImInt");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 41);
    // The spin box changes its range with the family. Sinc codes start at 41 and ten values lead
    // to 50, so a larger parameter would run into the B-spline codes.
    EXPECT_EQ(u.spin_order->maximum(), 10);
    chooseText(u.combo_ImInt, "B-spline");
    edit(tab, "combo_ImInt");
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 57);
    chooseText(u.combo_ImInt, "shift theorem");
    edit(tab, "combo_ImInt");
    // The width 9 typed before the two other families were visited is still there: 20 + 9 = 29,
    // not the starting 23.
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 29);

    // The final iterations: the same families, their own codes.
    u.combo_par_imshift_2->setCurrentIndex(1);
    // The parameter box was set to "asymmetric" beforehand, so choosing the family yields 4
    // directly. The parameter is read from the widget of this family and not from the order spin
    // box.
    chooseText(u.combo_ImInt_2, "moving window");
    edit(tab, "combo_ImInt_2");
    EXPECT_EQ(tab.pro()["IntFin"].toInt(), 4);
    rec["IntFin"] = 6;
    show(tab, rec);
    EXPECT_EQ(u.combo_ImInt_2->currentText(), "bilinear/biquadratic/bicubic");
    EXPECT_EQ(u.combo_par_pol_2->currentText(), "bicubic (spline)");

    // Velocity: the families and the B-spline order.
    chooseText(u.combo_int_vel, "shift theorem (extrapolation)");
    edit(tab, "combo_int_vel");
    EXPECT_EQ(tab.pro()["IntVel"].toInt(), 4);
    chooseText(u.combo_int_vel, "linear revitalized");
    edit(tab, "combo_int_vel");
    EXPECT_EQ(tab.pro()["IntVel"].toInt(), 5);
    // 52 is family 50 with order 2, so the display has to choose the family, set the order and
    // turn the parameter pages to the one with the order.
    rec["IntVel"] = 52;
    show(tab, rec);
    EXPECT_EQ(u.combo_int_vel->currentText(), "B-spline");
    EXPECT_EQ(u.spin_VelInt_order->value(), 2);
    EXPECT_EQ(u.w_VelInt_par->currentIndex(), 1);

    // Correlation map.
    chooseText(u.combo_correlation, "simplex");
    edit(tab, "combo_correlation");
    EXPECT_EQ(tab.pro()["IntCorr"].toInt(), 2);
    rec["IntCorr"] = 1;
    show(tab, rec);
    EXPECT_EQ(u.combo_correlation->currentText(), "Gaussian (reviewed)");
}

TEST(ProcessTabInterp, UnknownCodesChangeNothingOnDisplay) {
    Process_Tab tab(nullptr, true);
    PROpar rec(3, {64}, {32}, kPiv);
    rec["IntIniz"] = 51;
    show(tab, rec);
    // A code without a display must survive being shown. If the tab wrote back whatever the
    // widgets happened to hold, merely opening such a record would alter it.
    EXPECT_EQ(tab.pro()["IntIniz"].toInt(), 51);
    EXPECT_FALSE(InterpCodes::imageDisplay(8));
    EXPECT_FALSE(InterpCodes::imageDisplay(71));
    EXPECT_FALSE(InterpCodes::velocityDisplay(51));
}

TEST(ProcessTabInterp, SecondInterpolationToggleAndCount) {
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    // The total is 3 rows plus 2 final iterations. The first of them cannot start a second
    // interpolation, so the spin box checked below stops at 4.
    EXPECT_EQ(u.label_max_it->text(), "of 5 iterations");
    EXPECT_TRUE(u.w_ImInt_2->isHidden());
    edit(tab, "button_more_iter");
    EXPECT_EQ(tab.pro()["FlagInt"].toInt(), 1);
    EXPECT_FALSE(u.w_ImInt_2->isHidden());
    EXPECT_EQ(u.spin_final_it->maximum(), 4);
    u.spin_final_it->setValue(3);
    edit(tab, "spin_final_it");
    EXPECT_EQ(tab.pro()["FlagInt"].toInt(), 3);
    // The same button removes the second interpolation again and sets FlagInt to 0, whatever
    // iteration had been chosen, here 3.
    edit(tab, "button_more_iter");
    EXPECT_EQ(tab.pro()["FlagInt"].toInt(), 0);
    EXPECT_TRUE(u.w_ImInt_2->isHidden());
}

// ================================================================ validation

TEST(ProcessTabValidation, NogueiraExcludesTheOtherTests) {
    ModeReset reset;
    // The mode is set before the tab is built, since the validation box is hidden in the simpler
    // modes. The guard is declared first so that the change is undone in any case.
    PROpar::mode = 2;
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    u.radio_SNTest->setChecked(true);
    u.radio_CPTest->setChecked(true);
    EXPECT_EQ(tab.pro()["FlagSNTest"].toInt(), 1);
    EXPECT_EQ(tab.pro()["FlagCPTest"].toInt(), 1);
    EXPECT_EQ(tab.pro()["FlagMedTest"].toInt(), 1);
    EXPECT_FALSE(u.w_SNTest_thres->isHidden());
    // The exclusion acts on the fields of the record, as the radio buttons are not exclusive in
    // Qt's sense. The median, signal and correlation tests may be on together; Nogueira clears all
    // three and their buttons follow.
    u.radio_Nogueira->setChecked(true);
    for (const char* f : {"FlagMedTest", "FlagSNTest", "FlagCPTest"}) EXPECT_EQ(tab.pro()[f].toInt(), 0) << f;
    EXPECT_EQ(tab.pro()["FlagNogTest"].toInt(), 1);
    EXPECT_FALSE(u.radio_MedTest->isChecked());
    EXPECT_TRUE(u.w_MedTest_type->isHidden());
    u.radio_SNTest->setChecked(true);
    EXPECT_EQ(tab.pro()["FlagNogTest"].toInt(), 0);
    // Turning Nogueira off by choosing another test does not bring back the median test it had
    // cleared: only the test just chosen is on.
    EXPECT_EQ(tab.pro()["FlagMedTest"].toInt(), 0);
    // Switching a test off touches no other.
    u.radio_SNTest->setChecked(false);
    EXPECT_EQ(tab.pro()["FlagNogTest"].toInt(), 0);
    EXPECT_EQ(tab.pro()["FlagSNTest"].toInt(), 0);
}

TEST(ProcessTabValidation, EpsilonShowsForTheUniversalTestOnly) {
    ModeReset reset;
    PROpar::mode = 2;
    Process_Tab tab(nullptr, true);
    Ui_ProcessTab& u = tab.ui();
    EXPECT_FALSE(u.w_MedTest_eps->isHidden());
    u.combo_TypeMed->setCurrentIndex(0);
    // The callback both stores the type and updates the visibility, so the epsilon row is expected
    // to vanish only after it has run.
    edit(tab, "combo_TypeMed");
    EXPECT_EQ(tab.pro()["TypeMed"].toInt(), 0);
    EXPECT_TRUE(u.w_MedTest_eps->isHidden());
    u.spin_SogliaMed->setValue(3.25);
    edit(tab, "spin_SogliaMed");
    EXPECT_DOUBLE_EQ(tab.pro()["SogliaMed"].toDouble(), 3.25);
    EXPECT_TRUE(tab.pro()["FlagValidation_reset"].toBool());
}

// ================================================================ configuration file

class ProcessTabExport : public ::testing::Test {
protected:
    void SetUp() override {
        installCfgWriter();
        // Stands in for the file dialog, which would block the test waiting for a user. It counts
        // its calls and returns the name prepared in answer; an empty name plays the part of a
        // cancelled dialog.
        tab.cfgFileDialog = [this](QWidget*) {
            ++dialogs;
            return answer;
        };
        // The hook is shared by the process and its lambda refers to this fixture. TearDown has to
        // clear it, or a warning raised in a later test would write into a destroyed object.
        dataTreePar::setWarningHook([this](const QString& m) { warnings << m; });
    }
    void TearDown() override { dataTreePar::setWarningHook({}); }

    // answer must be set before the button's callback runs, because the callback asks for the file
    // name right away.
    QString exportAs(const QString& name) {
        answer = name;
        edit(tab, "button_save_cfg");
        return name;
    }

    Process_Tab tab{nullptr, true};
    QTemporaryDir dir;
    QString answer;
    int dialogs = 0;
    QStringList warnings;
};

TEST_F(ProcessTabExport, StandardRecordGivesTheReferenceFile) {
    show(tab, PROpar(3, {128, 64, 32}, {64, 16, 8}, kPiv));
    // The number of versions is taken before the export and compared afterwards: writing a file
    // must not count as an edit of the step.
    const int versions = int(tab.TABpar_prev_at(tab.pro()["ind"])->size());
    exportAs(dir.filePath("standard.cfg"));
    EXPECT_EQ(dialogs, 1);
    const QByteArray golden = readAll(QStringLiteral(FLUXA_PROCESSING_DATA "/standard.cfg"));
    // Without this check an absent reference file and a failed export would both read as empty and
    // the comparison would pass.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readAll(dir.filePath("standard.cfg")).toStdString(), golden.toStdString());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(int(tab.TABpar_prev_at(tab.pro()["ind"])->size()), versions);
}

TEST_F(ProcessTabExport, MedianTestOffWritesAZeroValidation) {
    PROpar rec(3, {64, 32}, {32, 16}, kPiv);
    rec["FlagMedTest"] = 0;
    show(tab, rec);
    exportAs(dir.filePath("off.cfg"));
    const QList<QByteArray> lines = readAll(dir.filePath("off.cfg")).split('\n');
    // The fifteenth line is read below, so the file needs to have more than 15 pieces after the
    // split before it is indexed.
    ASSERT_GT(lines.size(), 15);
    EXPECT_TRUE(lines[14].startsWith("[ 0 ")) << lines[14].toStdString();
    EXPECT_TRUE(lines[14].contains("Median test"));
}

TEST_F(ProcessTabExport, CancelledNamelessAndUnwritable) {
    // The cancelled case comes first, while the folder is still empty, so that any file at all
    // would show that something was written.
    exportAs(QString());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(warnings.isEmpty());

    // Without its extension the file could never be imported back.
    exportAs(dir.filePath("run"));
    EXPECT_TRUE(QFile::exists(dir.filePath("run.cfg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("run")));

    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ReadOnlyFolder readOnly(locked);
    // Some systems or users can write into a folder in spite of its permissions, and the failure
    // cannot be provoked there. The skip leaves the test at this point, after the checks above
    // have already run.
    if (!readOnly.locked()) GTEST_SKIP() << "this system cannot lock a folder";
    exportAs(locked + "/x.cfg");
    EXPECT_FALSE(QFile::exists(locked + "/x.cfg"));
    // The successful exports before this one added no warning, so the single entry belongs to the
    // failed write, and indexing it below is valid.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Error while writing PIV configuration file to location \"" + locked +
                                       "/x.cfg\":\n"))
        << warnings[0].toStdString();
}

// A custom type an earlier release saved with a window size beyond the
// largest image is set to the bound and written back so: the Process tab
// that reads it first tells it once, however often it reads the type list
// again (the dialog of the custom types closes), and a later window has
// nothing to tell.
TEST(ProcessTabCustomTypes, ATypeSetToTheBoundIsToldOnce) {
    PROpar wide(3, {64}, {32}, kPiv);
    // One size above the bound of 65536 is enough. The type is written to the library before any
    // tab exists, so the first tab built is the one that meets it.
    wide["Vect"][0][0] = 70000;
    CustomLibrary::writeType(wide, QStringLiteral("old size"));
    const QString told = QStringLiteral("The value 70000 of \"Vect\" is out of the range 4 to 65536");
    for (const char* window : {"first window", "second window"}) {
        SCOPED_TRACE(window);
        std::unique_ptr<Process_Tab> tab;
        const QStringList built = boxesDuring([&tab] { tab = std::make_unique<Process_Tab>(nullptr, true); });
        // The window name is compared as a string_view, since == on two char pointers would
        // compare addresses. The first tab must report the value exactly once; the second finds
        // the corrected file and stays silent.
        EXPECT_EQ(built.filter(told).size(), window == std::string_view("first window") ? 1 : 0)
            << built.join(" | ").toStdString();
        // The dialog is replaced by one that returns at once, so the action goes straight on to
        // reading the type list again, which is the step that could repeat the message.
        tab->runCustomDialog = [](QWidget*) {};
        const QStringList again = boxesDuring([&tab] { tab->button_edit_custom_action(); });
        EXPECT_TRUE(again.filter(told).isEmpty()) << again.join(" | ").toStdString();
    }
    QStringList mended;
    // Reads the file directly, without a tab. The value 65536 together with an empty list of
    // corrections proves that the bound was saved on disk and is not applied anew at each reading.
    const auto type = CustomLibrary::readType(CustomLibrary::typeFile(QStringLiteral("old size")), &mended);
    EXPECT_EQ((*type)["Vect"][0][0], Value(65536));
    EXPECT_TRUE(mended.isEmpty()) << mended.join("\n").toStdString();
    // Removes the type so that tests which expect an empty library still find one when they run
    // later in the same process.
    QFile::remove(CustomLibrary::typeFile(QStringLiteral("old size")));
}
