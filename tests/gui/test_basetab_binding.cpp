// Base tab: form widgets bound to record fields by their object names.

#include "KitTestTools.h"
#include "core/ItemAddress.h"
#include "TabBindingAudit.h"
#include "TestTab.h"
#include "core/PrintCapture.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A tab on its own with version 0 of its step in the store.
struct BoundTab : ::testing::Test {
    TestTab tab;
    void SetUp() override {
        tab.openStep();
    }
    // openStep() stores version 0, so the count starts at 1 and each commit adds one.
    int versions() { return int(tab.TABpar_prev_at(ItemAddress::of(0, 0, 0, 0, 0))->size()); }
    // The user picks the shown item at `index`.
    void choose(QComboBox* c, int index) {
        // Qt sends activated() only when the user picks an item, not from setCurrentIndex(), so
        // the signal is sent by hand.
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    // The record holds `value` in `field` and is shown.
    void show(const char* field, const Value& value) {
        // The record is written directly, past the widget callbacks; setTABpar() then brings the
        // widgets into line with it.
        tab.TABpar()[field] = value;
        tab.setTABpar(false, false);
    }
};

bool listed(const gFluxa_Tab& tab, const QString& type, QWidget* w) { return tab.boundWidgetsOf(type).contains(w); }

} // namespace

TEST(BaseTabNames, NameIsThePartAfterTheLastPrefix) {
    // The last two cases are the edges: a prefix that occurs twice is cut at its last place, and a
    // name without the exact prefix ("lineedit" has no underscore) comes back whole.
    const struct {
        const char* objectName;
        const char* type;
        const char* name;
    } cases[] = {{"spin_x", "spin", "x"},
                 {"line_edit_path", "line_edit", "path"},
                 {"combo_par_pol_2", "combo", "par_pol_2"},
                 {"spin_a_spin_b", "spin", "b"},
                 {"qt_spinbox_lineedit", "line_edit", "qt_spinbox_lineedit"}};
    for (const auto& c : cases)
        EXPECT_EQ(gFluxa_Tab::widgetName(c.objectName, c.type), c.name) << c.objectName;
    // Check and radio boxes get "Flag" before the name; the name of a spin is the field itself.
    EXPECT_EQ(gFluxa_Tab::fieldOf("Bordo", "check"), "FlagBordo");
    EXPECT_EQ(gFluxa_Tab::fieldOf("Fast", "radio"), "FlagFast");
    EXPECT_EQ(gFluxa_Tab::fieldOf("x", "spin"), "x");
}

TEST_F(BoundTab, WidgetsAreListedByTypeInSearchOrder) {
    QStringList kinds;
    // Each prefix is noted where it first appears, so the result is the order of the type lists.
    for (const gFluxa_Tab::BoundWidget& b : tab.boundWidgets())
        if (!kinds.contains(b.kind->prefix)) kinds << b.kind->prefix;
    EXPECT_EQ(kinds, QStringList({"spin", "check", "radio", "line_edit", "button", "combo"}));
    auto& f = tab.f();
    const QList<QWidget*> spins = tab.boundWidgetsOf("spin");
    // MyQSpin first (every one of them), then MyQDoubleSpin.
    EXPECT_LT(spins.indexOf(f.spin_h), spins.indexOf(f.spin_dt));
    EXPECT_LT(spins.indexOf(f.spin_Nit), spins.indexOf(f.spin_live));
    EXPECT_TRUE(listed(tab, "line_edit", f.line_edit_path));
    EXPECT_TRUE(listed(tab, "line_edit", f.line_edit_note));
    EXPECT_TRUE(listed(tab, "button", f.button_compute));
    // Each widget once per type, although MyQLineEdit is also a QLineEdit.
    EXPECT_EQ(tab.boundWidgetsOf("line_edit").count(f.line_edit_path), 1);
    // One setting per widget of every type list.
    EXPECT_EQ(tab.TABsettings().size(), tab.boundWidgets().size());
}

TEST_F(BoundTab, CheckAndRadioBindToTheFlagField) {
    tab.f().check_Bordo->setChecked(true); // toggled commits
    EXPECT_EQ(tab.TABpar()["FlagBordo"], Value(true));
    tab.f().radio_Fast->setChecked(true);
    EXPECT_EQ(tab.TABpar()["FlagFast"], Value(true));
    // check_Bare: the record has Bare but no FlagBare.
    EXPECT_FALSE(tab.callbackOf("check_Bare"));
    // The box is now on while the record still says false: without a callback the click reaches no
    // field.
    tab.f().check_Bare->setChecked(true);
    EXPECT_EQ(tab.TABpar()["Bare"], Value(false));
}

TEST_F(BoundTab, ComboStoresTheItemTableIndexWhateverTheDisplayOrder) {
    QComboBox* c = tab.f().combo_outType;
    ASSERT_EQ(c->count(), 3);
    EXPECT_EQ(c->itemText(0), "text (.dat)");
    EXPECT_EQ(c->itemText(1), "binary (.mat)");
    EXPECT_EQ(c->itemText(2), "tecplot (.plt)");
    // The display order differs from the table: "text (.dat)" is shown first but has table index
    // 2, and "tecplot (.plt)" is shown last with index 1. The record keeps the table index, so
    // choosing position 0 stores 2.
    choose(c, 0);
    EXPECT_EQ(tab.TABpar()["outType"], Value(2));
    show("outType", 1);
    EXPECT_EQ(c->currentText(), "tecplot (.plt)");
    show("outType", 2);
    EXPECT_EQ(c->currentIndex(), 0);
}

TEST_F(BoundTab, ComboWithoutTableUsesItsOwnTexts) {
    QComboBox* c = tab.f().combo_kind;
    // With no table the position in the box is the stored value, in both directions.
    choose(c, 2);
    EXPECT_EQ(tab.TABpar()["kind"], Value(2));
    show("kind", 1);
    EXPECT_EQ(c->currentText(), "b");
}

TEST_F(BoundTab, EmptyComboStoresMinusOneAndMinusOneSelectsNothing) {
    QComboBox* e = tab.f().combo_empty;
    EXPECT_EQ(e->count(), 0);
    // A value other than -1 is put in first, so that the -1 below can only come from the callback.
    tab.TABpar()["empty"] = 5;
    emit e->activated(0);
    EXPECT_EQ(tab.TABpar()["empty"], Value(-1));

    QComboBox* k = tab.f().combo_kind;
    k->setCurrentIndex(1);
    show("kind", -1);
    // Showing -1 leaves the earlier choice standing; it does not clear the box.
    EXPECT_EQ(k->currentIndex(), 1);
}

TEST_F(BoundTab, HandlersRunAroundTheDefaultsInOrder) {
    // The new value waits in the widget until Return, so the preaction still logs 10 and the
    // action, run after the commit, logs 21.
    tab.f().spin_Nit->setValue(21);
    tab.f().spin_Nit->addfuncreturn.run(); // Return commits
    EXPECT_EQ(tab.TABpar()["Nit"], Value(21));
    // The preaction ran before the widget was read, the action after.
    ASSERT_GE(tab.log.size(), 2);
    EXPECT_EQ(tab.log.at(0), "preaction 10");
    EXPECT_EQ(tab.log.at(1), "action 21");

    tab.log.clear();
    tab.TABpar()["FlagBordo"] = true;
    {
        // Checking the box sends toggled, which would commit like a click of the user; the guard
        // marks the change as made by the program.
        FlagSettingParGuard guard; // as setTABpar runs the settings
        tab.settingOf("check_Bordo")();
    }
    EXPECT_EQ(tab.log, QStringList({"preset Border", "set on"}));
    EXPECT_TRUE(tab.f().check_Bordo->isChecked());
}

TEST_F(BoundTab, SettingsRunAfterTheHooksOfSetTABpar) {
    tab.setTABpar(true, true);
    // The hooks adjust the record and the layout before any setting reads them, and the bridge
    // comes after all settings.
    EXPECT_EQ(tab.log, QStringList({"adjust", "layout", "preset Border", "set off", "bridge"}));
    EXPECT_TRUE(tab.TABpar().FlagInit);
}

TEST_F(BoundTab, OnlyListedSpinsCommitOnEveryChange) {
    tab.f().spin_live->setValue(7); // listed: every change commits
    EXPECT_EQ(tab.TABpar()["live"], Value(7));
    // Version 0 and the one commit; the focus-out that follows must not add a third.
    EXPECT_EQ(versions(), 2);
    tab.f().spin_live->addfuncout.run(); // and focus-out does nothing more
    EXPECT_FALSE(tab.f().spin_live->addfuncout.contains("callback"));

    tab.f().spin_dt->setValue(0.75); // not listed: waits for focus-out or Return
    EXPECT_EQ(tab.TABpar()["dt"], Value(0.5));
    tab.f().spin_dt->addfuncout.run();
    EXPECT_EQ(tab.TABpar()["dt"], Value(0.75));
    // Only the focus-out of spin_dt has added a version since; its setValue() did not.
    EXPECT_EQ(versions(), 3);
}

TEST_F(BoundTab, CloseTabButtonNeverGetsACallback) {
    EXPECT_FALSE(tab.callbackOf("button_close_tab"));
    tab.f().button_close_tab->click();
    EXPECT_FALSE(tab.log.contains("close_tab"));
}

TEST_F(BoundTab, RefusedLineEditShowsTheRecordAgainAfterFocusOut) {
    // Focus events reach the widgets only in an active window, so the test stops here if the tab
    // cannot get one.
    ASSERT_TRUE(showActive(tab));
    MyQLineEdit* e = tab.f().line_edit_path;
    giveFocus(e);
    e->setText("C:/elsewhere/");
    {
        // The focus leaves the field while the guard is up, so the text is not committed. The
        // field then takes "./" from the record again, which keeps the two from disagreeing.
        FlagSettingParGuard guard; // the program is setting widgets
        giveFocus(tab.f().line_edit_note);
    }
    EXPECT_EQ(tab.TABpar()["path"], Value("./"));
    EXPECT_EQ(e->text(), "./");
    tab.hide();
}

TEST_F(BoundTab, LineEditCommitsOnFocusOut) {
    ASSERT_TRUE(showActive(tab));
    MyQLineEdit* e = tab.f().line_edit_path;
    giveFocus(e);
    e->setText("D:/run/");
    giveFocus(tab.f().spin_Nit);
    EXPECT_EQ(tab.TABpar()["path"], Value("D:/run/"));
    EXPECT_EQ(e->text(), "D:/run/");
    // The commit is stored as version 1, the last number of the address, and its tip names the
    // widget by type and name.
    EXPECT_EQ((*tab.TABpar_at(ItemAddress::of(0, 0, 0, 0, 1)))["tip"], Value("line_edit path"));
    tab.hide();
}

TEST(BaseTabTips, MissingTablesAndTipsAreReportedOnTheCodingChannel) {
    PrintCapture capture;
    const PrintQZPriority old = pri.Coding.prio();
    // The tips are checked while the tab is built, so the priority is raised before the
    // constructor and put back right after it; it is global and would affect other tests.
    pri.Coding.setPrio(PrintQZPriority::medium);
    TestTab tab;
    pri.Coding.setPrio(old);
    // The three outcomes: no table for the type, a table that lacks some widgets, and a complete
    // one.
    EXPECT_TRUE(capture.contains("*** [Test]  - radio_tips -  missing dictionary!"));
    EXPECT_TRUE(capture.contains("*** [Test]  - spin_tips -  missing tips:\n\t'live'"));
    EXPECT_TRUE(capture.contains("✔️ [Test]  - check_tips -  complete dictionary!"));
    // Inner editors of spin boxes and the back button are not reported.
    EXPECT_FALSE(capture.contains("'qt_spinbox_lineedit'"));
    EXPECT_FALSE(capture.contains("'back'"));
    EXPECT_EQ(tab.tipOf("spin", "Nit"), "Number of iterations");
    EXPECT_EQ(tab.tipOf("spin", "x"), "spin x");
}

TEST(BaseTabAudit, TheTestTabIsSoundButForItsUnboundCheck) {
    TestTab tab;
    // ElementsAre takes the list as a whole, so any further problem fails the test too.
    EXPECT_THAT(auditTabBinding(tab),
                ::testing::ElementsAre("check_Bare shows no field: the record has no FlagBare"));
}

namespace {

// The Process record stores FlagBordo and other flags as integers 0 and 1.
class IntegerFlagTab : public TestTab {
public:
    // The flags become integers before openStep(), so that version 0 already holds them in this
    // kind.
    IntegerFlagTab() {
        TABpar()["FlagBordo"] = 0;
        TABpar()["FlagFast"] = 1;
        openStep();
    }
};

} // namespace

TEST(BaseTabAudit, IntegerFlagsBindToCheckAndRadioBoxes) {
    IntegerFlagTab tab;
    EXPECT_THAT(auditTabBinding(tab),
                ::testing::ElementsAre("check_Bare shows no field: the record has no FlagBare"));
    EXPECT_TRUE(tab.f().radio_Fast->isChecked());
    tab.f().check_Bordo->setChecked(true);
    // The edit keeps the stored kind: an integer flag stays an integer.
    EXPECT_TRUE(tab.TABpar()["FlagBordo"].isInt());
    EXPECT_EQ(tab.TABpar()["FlagBordo"].toInt(), 1);
    tab.f().check_Bordo->setChecked(false);
    EXPECT_TRUE(tab.TABpar()["FlagBordo"].isInt());
    EXPECT_EQ(tab.TABpar()["FlagBordo"].toInt(), 0);
}

namespace {

// Wrong kinds and a handler without widget.
class BrokenTab : public TestTab {
    Q_OBJECT
public:
    // One wrong kind for each sort of widget: a real for a whole-number spin, a text for a flag
    // and a list for a line edit.
    BrokenTab() {
        TABpar()["Nit"] = 1.5;
        TABpar()["FlagFast"] = QStringLiteral("yes");
        TABpar()["path"] = Value::listOf({1, 2});
    }
    // Q_INVOKABLE enters the methods in the meta-object, where they can be found by name. Neither
    // name matches a widget of the tab.
    Q_INVOKABLE void spin_Nitt_action() {}
    Q_INVOKABLE void button_compute2_action_future() {}
};

} // namespace

TEST(BaseTabAudit, ReportsWrongKindsAndStrayHandlers) {
    BrokenTab tab;
    const QStringList problems = auditTabBinding(tab);
    // Joined into one text, the problems can be looked up without regard to their order.
    const QString all = problems.join('\n');
    EXPECT_TRUE(all.contains("spin_Nit shows Nit, which holds real instead of a whole number")) << all.toStdString();
    EXPECT_TRUE(all.contains("radio_Fast shows FlagFast")) << all.toStdString();
    EXPECT_TRUE(all.contains("line_edit_path shows path")) << all.toStdString();
    EXPECT_TRUE(all.contains("handler spin_Nitt_action names no widget")) << all.toStdString();
    EXPECT_TRUE(all.contains("handler button_compute2_action_future names no widget")) << all.toStdString();
    EXPECT_TRUE(all.contains("button_compute2_action_future takes other arguments")) << all.toStdString();
    // Three wrong kinds, two handlers without a widget, one handler with wrong arguments and the
    // unbound check_Bare make seven.
    EXPECT_EQ(problems.size(), 7) << all.toStdString(); // with check_Bare
}

#include "test_basetab_binding.moc"
