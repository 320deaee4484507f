// Light and dark palettes and their application to every window.

#include "KitTestTools.h"

#include "core/PrintCapture.h"
#include "gui/addwidgets_ps.h"
#include "gui/gPalette.h"
#include "gui/plot/MplCanvas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Roles that sameColours compares. A role left out of this table can differ between two palettes
// without failing a test, so a role added to the application's palettes needs an entry here as
// well.
const QPalette::ColorRole tableRoles[] = {
    QPalette::Window,      QPalette::WindowText,  QPalette::Base,        QPalette::AlternateBase,
    QPalette::ToolTipBase, QPalette::ToolTipText, QPalette::Text,        QPalette::Button,
    QPalette::ButtonText,  QPalette::BrightText,  QPalette::Highlight,   QPalette::HighlightedText,
    QPalette::Dark,        QPalette::Mid,         QPalette::Shadow,      QPalette::Light,
    QPalette::Midlight,    QPalette::Link,        QPalette::LinkVisited, QPalette::PlaceholderText};

::testing::AssertionResult sameColours(const QPalette& actual, const QPalette& expected) {
    // Checks 20 roles in each of three groups and stops at the first difference, so a failure
    // names one group and role. QColor::name() prints red, green and blue without alpha: two
    // colours that differ in alpha alone, possible with the half-transparent placeholder text,
    // count as different but print the same name.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole role : tableRoles)
            if (actual.color(group, role) != expected.color(group, role))
                return ::testing::AssertionFailure()
                       << "group " << group << " role " << role << ": "
                       << actual.color(group, role).name().toStdString() << " instead of "
                       << expected.color(group, role).name().toStdString();
    return ::testing::AssertionSuccess();
}

TEST(PaletteTables, ColoursThatDifferBetweenGroups) {
    const QPalette light = lightPalette();
    const QPalette dark = darkPalette();
    EXPECT_EQ(light.color(QPalette::Inactive, QPalette::Highlight), QColor(240, 240, 240));
    EXPECT_EQ(light.color(QPalette::Inactive, QPalette::HighlightedText), QColor(0, 0, 0));
    EXPECT_EQ(light.color(QPalette::Active, QPalette::Highlight), QColor(0, 120, 215));
    EXPECT_EQ(light.color(QPalette::Disabled, QPalette::Link), QColor(48, 140, 198));
    EXPECT_EQ(light.color(QPalette::Disabled, QPalette::Shadow), QColor(0, 0, 0));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Dark), QColor(190, 190, 190));
    EXPECT_EQ(dark.color(QPalette::Active, QPalette::Dark), QColor(33, 33, 33));
    EXPECT_EQ(dark.color(QPalette::Inactive, QPalette::Base), QColor(36, 36, 36));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Highlight), QColor(145, 145, 145));
    EXPECT_EQ(dark.color(QPalette::Active, QPalette::PlaceholderText), QColor(240, 240, 240, 128));
    // Normal is Qt's second name for the Active group, so both lookups must give one colour.
    EXPECT_EQ(light.color(QPalette::Normal, QPalette::Window),
              light.color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(guiPalettes(QPalette(Qt::red)).size(), paletteNames.size());
}

// A main window with a form, a status bar, a plot canvas and a dialog.
struct PaletteHost : PaletteWindow {
    // Owns the widgets behind the raw pointers below: the central widget's layout hands them to
    // it, and the dialog takes it as parent. They are destroyed with it and must not be deleted
    // separately.
    QMainWindow main;
    QWidget* wrap;
    MyQLineEdit* field;
    ClickableEditLabel* status;
    MyQSpin* spin;
    QPushButton* other;
    MplCanvas* canvas;
    QDialog* dialog;
    MyQLineEdit* dialogField;
    QList<QWidget*> floating;
    // Stays null, as does the result of logChanges(), so these tests also run a palette switch
    // while those two windows do not exist.
    QWidget* about = nullptr;
    int toolbars = 0;
    bool failToolbar = false;
    // Near-black colours that mark the widgets a switch must skip. A QPalette built from one
    // colour uses it for Window too, which is the role the test reads back afterwards.
    const QPalette canvasPalette{QColor(1, 2, 3)};
    const QPalette statusBarPalette{QColor(4, 5, 6)};

    PaletteHost() {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        wrap = new QWidget;
        auto* row = new QHBoxLayout(wrap);
        field = new MyQLineEdit("./data/");
        // Set before kitSetupWidgets() runs, so that this is the style the kit finds. After five
        // switches MemberLook::initialStyle() must still return exactly this text.
        field->setStyleSheet("border: 1px solid gray;");
        status = new ClickableEditLabel;
        row->addWidget(field);
        row->addWidget(status);
        spin = new MyQSpin;
        spin->setStyleSheet("font-size: 12px;");
        other = new QPushButton("other");
        canvas = new MplCanvas(nullptr, 2, 2, 50);
        layout->addWidget(wrap);
        layout->addWidget(spin);
        layout->addWidget(other);
        layout->addWidget(canvas);
        main.setCentralWidget(central);
        canvas->setPalette(canvasPalette);
        main.statusBar()->setPalette(statusBarPalette);

        dialog = new QDialog(&main);
        // The field sits one level below the dialog, so a switch that recoloured just the dialog
        // and its direct children would fail the test.
        auto* dialogWrap = new QWidget(dialog);
        dialogField = new MyQLineEdit(dialogWrap);

        status->setup();
        kitSetupWidgets({field, spin, dialogField});
    }

    QWidget* mainWindow() override { return &main; }
    QList<QWidget*> FloatingWindows() const override { return floating; }
    QWidget* aboutDialog() const override { return about; }
    QWidget* logChanges() const override { return nullptr; }
    void addPlotToolBar() override {
        // Counted before the throw, so a failed call is included in the count.
        ++toolbars;
        if (failToolbar) throw std::runtime_error("toolbar");
    }
};

class PaletteSwitch : public ::testing::Test {
protected:
    // The application palette belongs to the whole process. Without this reset, a test that ends
    // in dark would hand its colours to the tests that run after it.
    void TearDown() override { QApplication::setPalette(captureSystemPalette()); }
};

TEST_F(PaletteSwitch, ReachesEveryWindowButCanvasesAndStatusBars) {
    PaletteHost host;
    // Has no parent, so walking down from the main window cannot find it. The switch can learn of
    // it through FloatingWindows() alone, and must then go on to its child label.
    QWidget floatingWindow;
    auto* floatingChild = new QLabel(&floatingWindow);
    host.floating << &floatingWindow;

    setAppGuiPalette(host, darkPalette());
    EXPECT_TRUE(sameColours(QApplication::palette(), darkPalette()));
    const QList<QWidget*> reached{&host.main,       host.field,      host.spin,    host.dialog,
                                  host.dialogField, &floatingWindow, floatingChild};
    for (QWidget* w : reached) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_TRUE(sameColours(w->palette(), darkPalette()));
    }
    EXPECT_EQ(host.canvas->palette().color(QPalette::Window), host.canvasPalette.color(QPalette::Window));
    EXPECT_EQ(host.main.statusBar()->palette().color(QPalette::Window),
              host.statusBarPalette.color(QPalette::Window));
    EXPECT_EQ(host.toolbars, 1);
    // The status label takes the dark line-edit background.
    EXPECT_TRUE(host.status->default_stylesheet.contains("#242424"))
        << host.status->default_stylesheet.toStdString();
}

TEST_F(PaletteSwitch, SwitchedAroundAndBackLeavesOneConsistentState) {
    PaletteHost host;
    // Read after set-up, so these are the sheets the kit left on the widgets and not necessarily
    // the plain text given in PaletteHost. The plain text is checked separately through
    // initialStyle().
    const QString fieldSheet = host.field->styleSheet();
    const QString spinSheet = host.spin->styleSheet();
    const auto bros = host.field->bros;

    setAppGuiPalette(host, lightPalette());
    // The label's sheet contains palette colours, so it can be compared only with the sheet from
    // another light switch. The sequence light, dark, system, dark, light enters dark from two
    // different palettes and ends where it began; colours piled up on the way would make the last
    // sheet differ from this one.
    const QString lightStatus = host.status->default_stylesheet;
    setAppGuiPalette(host, darkPalette());
    setAppGuiPalette(host, captureSystemPalette());
    setAppGuiPalette(host, darkPalette());
    setAppGuiPalette(host, lightPalette());

    EXPECT_TRUE(sameColours(QApplication::palette(), lightPalette()));
    EXPECT_TRUE(sameColours(host.field->palette(), lightPalette()));
    EXPECT_EQ(MemberLook::initialStyle(host.field), "border: 1px solid gray;");
    EXPECT_EQ(host.field->styleSheet(), fieldSheet);
    EXPECT_EQ(host.spin->styleSheet(), spinSheet);
    EXPECT_EQ(host.status->default_stylesheet, lightStatus);
    EXPECT_EQ(host.status->styleSheet(), setSS(host.status, lightStatus));
    EXPECT_EQ(host.field->bros, bros);

    // The group still lights up and goes out as before.
    ASSERT_TRUE(showActive(host.main));
    // Equal sheets do not prove that the highlight still works after so many switches, so it is
    // turned on and off once more. The plain button takes the focus to end it.
    giveFocus(host.field);
    EXPECT_TRUE(host.field->isHighlighted());
    giveFocus(host.other);
    EXPECT_FALSE(host.field->isHighlighted());
    EXPECT_EQ(host.field->styleSheet(), fieldSheet);
}

TEST_F(PaletteSwitch, EndsTheEditingHighlight) {
    PaletteHost host;
    const QString fieldSheet = host.field->styleSheet();
    // Taken before the field gets the focus, since editing has a font of its own. The switch
    // records the initial font anew, and if the highlight were still on at that moment, the
    // editing font would become the field's normal one.
    const QFont fieldFont = host.field->font();
    ASSERT_TRUE(showActive(host.main));
    giveFocus(host.field);
    ASSERT_TRUE(host.field->isHighlighted());

    setAppGuiPalette(host, darkPalette());
    EXPECT_FALSE(host.field->hasFocus());
    EXPECT_FALSE(host.field->isHighlighted());
    EXPECT_EQ(host.field->styleSheet(), fieldSheet);
    EXPECT_EQ(host.field->font(), fieldFont);
    EXPECT_EQ(MemberLook::initialFont(host.field), fieldFont); // recorded again without the editing font
}

TEST_F(PaletteSwitch, EndsTheHighlightOfAnInactiveWindowToo) {
    PaletteHost host; // never shown: no focus event will come
    const QFont fieldFont = host.field->font();
    host.field->setFocus();
    ASSERT_TRUE(host.field->isHighlighted());
    // Clearing the focus is not enough here, because the window never became active and no
    // focus-out handler will run. The switch has to end the highlight itself before it records the
    // font.
    setAppGuiPalette(host, darkPalette());
    EXPECT_FALSE(host.field->isHighlighted());
    EXPECT_EQ(MemberLook::initialFont(host.field), fieldFont);
}

TEST_F(PaletteSwitch, FailureIsReportedAndTheApplicationKeepsThePalette) {
    PaletteHost host;
    host.failToolbar = true;
    PrintCapture capture;
    // The error printer's priority is shared by the whole process, so it is raised just for this
    // call and put back before the checks. That works because the switch reports the toolbar's
    // exception instead of passing it on.
    const PrintQZPriority old = pri.Error.prio();
    pri.Error.setPrio(PrintQZPriority::medium);
    setAppGuiPalette(host, darkPalette());
    pri.Error.setPrio(old);
    EXPECT_TRUE(capture.contains("***** Error while setting the application palette! *****"));
    // The failing toolbar step must not undo the colours: application and widgets stay dark
    // together rather than in a mixture.
    EXPECT_TRUE(sameColours(QApplication::palette(), darkPalette()));
    EXPECT_TRUE(sameColours(host.field->palette(), darkPalette()));
}

} // namespace
