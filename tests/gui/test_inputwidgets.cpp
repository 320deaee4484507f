// Input widgets of the kit: hook maps, the editing highlight, number texts,
// the number-list keys and the refused mouse wheel.

#include "KitTestTools.h"

#include "gui/addwidgets_ps.h"
#include "gui/gPalette.h"

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(HookMap, RunsInInsertionOrderAndReplacesInPlace) {
    HookMap<void()> hooks;
    QStringList calls;
    hooks.insert("callback", [&] { calls << "callback"; });
    hooks.insert("setting", [&] { calls << "setting"; });
    // Inserting under an existing key swaps the function but keeps the key's first position, so
    // "callback 2" still runs before "setting".
    hooks.insert("callback", [&] { calls << "callback 2"; });
    hooks.run();
    EXPECT_EQ(calls, (QStringList{"callback 2", "setting"}));
    EXPECT_EQ(hooks.keys(), (QStringList{"callback", "setting"}));
}

TEST(HookMap, TruthValuedMapStopsAtFirstFalse) {
    HookMap<bool(int)> hooks;
    QList<int> seen;
    hooks.insert("a", [&](int k) {
        seen << k;
        return true;
    });
    hooks.insert("b", [&](int k) {
        seen << -k;
        return false;
    });
    hooks.insert("c", [&](int k) {
        seen << 1000 * k;
        return true;
    });
    // Each hook leaves its own trace of the argument 3: "a" notes 3, "b" notes -3 and "c" would
    // note 3000. As "b" returns false, 3000 never appears and the whole run returns false.
    EXPECT_FALSE(hooks.runWhileTrue(3));
    EXPECT_EQ(seen, (QList<int>{3, -3}));
}

// A window shaped like the Process tab's window sizes: two line edits, each in
// a wrapper with its status label, and a spin box, all sharing one addwid list.
struct EditingGroupForm {
    // window is declared first and owns the other widgets as their parent. Each wrapper keeps a
    // line edit and its status label together as siblings.
    QWidget window;
    QWidget* wrapA = new QWidget(&window);
    QWidget* wrapB = new QWidget(&window);
    MyQLineEdit* a = new MyQLineEdit("64", wrapA);
    ClickableEditLabel* labelA = new ClickableEditLabel(wrapA);
    MyQLineEdit* b = new MyQLineEdit("32", wrapB);
    ClickableEditLabel* labelB = new ClickableEditLabel(wrapB);
    MyQSpin* spin = new MyQSpin(&window);
    QPushButton* other = new QPushButton("other", &window);

    explicit EditingGroupForm(bool spinFirst) {
        auto* la = new QHBoxLayout(wrapA);
        la->addWidget(a);
        la->addWidget(labelA);
        auto* lb = new QHBoxLayout(wrapB);
        lb->addWidget(b);
        lb->addWidget(labelB);
        auto* v = new QVBoxLayout(&window);
        v->addWidget(wrapA);
        v->addWidget(wrapB);
        v->addWidget(spin);
        v->addWidget(other);
        // The sheets are set before any setup call, because setup records them as the widgets' own
        // look. The labelA sheet becomes the start of its default style, and the border of b is
        // what MemberLook::initialStyle later returns.
        labelA->setStyleSheet("color: red;");
        b->setStyleSheet("border: 1px solid gray;");
        const QList<QWidget*> shared{a, b, spin};
        // Each field lists the other two but not itself: a gets b and spin. The status labels are
        // left out, so the highlight can reach them only through the fields' bros.
        for (MyEditField* f : std::initializer_list<MyEditField*>{a, b, spin})
            for (QWidget* w : shared)
                if (w != f->fieldWidget()) f->addwid << w;
        labelA->setup();
        labelB->setup();
        // Setting up a field can involve the others in its group, so the result must not depend on
        // which comes first. The tests run with both orders.
        if (spinFirst)
            kitSetupWidgets({spin, a, b});
        else
            kitSetupWidgets({a, b, spin});
    }

    QList<QWidget*> members() const { return {a, labelA, b, labelB, spin}; }
};

struct Look {
    QString styleSheet;
    QFont font;
};

// Takes a snapshot of sheets and fonts to compare with later. The keys are plain pointers, so a
// snapshot is only of use while the form it came from is alive.
std::map<QWidget*, Look> looks(const QList<QWidget*>& widgets) {
    std::map<QWidget*, Look> m;
    for (QWidget* w : widgets)
        m[w] = {w->styleSheet(), w->font()};
    return m;
}

// Both signs together mark the field being edited; a font that is merely italic does not count.
bool italicDemiBold(const QFont& f) {
    return f.italic() && f.weight() == QFont::DemiBold;
}

// A member back in its own look: its recorded style sheet (confined to its
// class or not), a status label its default style sheet.
bool showsOwnStyle(const QWidget* w) {
    if (auto* label = qobject_cast<const ClickableLabel*>(w))
        return w->styleSheet() == label->default_stylesheet;
    const QString initial = MemberLook::initialStyle(w);
    return w->styleSheet() == initial || w->styleSheet() == setSS(w, initial);
}

// The colour painted at the widget's right end, inside its frame and away
// from its text.
QColor painted(QWidget* w) {
    // Reads what is really on screen, as a style sheet that Qt refuses would still be returned by
    // styleSheet(). Five pixels from the right edge keeps clear of the frame.
    return w->grab().toImage().pixelColor(w->width() - 5, w->height() / 2);
}

// The parameter is handed to EditingGroupForm as spinFirst.
class EditingHighlight : public ::testing::TestWithParam<bool> {};

TEST_P(EditingHighlight, FocusLightsTheGroupAndFocusOutRestoresIt) {
    EditingGroupForm form(GetParam());
    ASSERT_TRUE(showActive(form.window));
    // Showing a window may already give the focus to its first field. Moving it to the button
    // makes sure that the snapshot below is of the group at rest.
    giveFocus(form.other);
    const auto before = looks(form.members());

    giveFocus(form.a);
    ASSERT_TRUE(form.a->hasFocus());
    EXPECT_TRUE(form.a->isHighlighted());
    EXPECT_TRUE(italicDemiBold(form.a->font()));
    // The focused field combines its own declarations with color_changing and confines the result
    // to its class by setSS. The other members get color_changing_black through withDeclarations,
    // which the loop below checks.
    EXPECT_EQ(form.a->styleSheet(), setSS(form.a, MemberLook::initialStyle(form.a) + " " + color_changing));
    EXPECT_EQ(painted(form.a), QColor(255, 230, 230));
    // The rest of the group: black on pale pink, own fonts; the status
    // labels too, as painted (Qt drops a sheet it cannot read whole).
    for (QWidget* w : {static_cast<QWidget*>(form.labelA), static_cast<QWidget*>(form.b),
                       static_cast<QWidget*>(form.labelB), static_cast<QWidget*>(form.spin)}) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(w->styleSheet(), withDeclarations(w, MemberLook::initialStyle(w), color_changing_black));
        EXPECT_FALSE(w->font().italic());
    }
    for (QWidget* label : {static_cast<QWidget*>(form.labelA), static_cast<QWidget*>(form.labelB)})
        EXPECT_EQ(painted(label), QColor(255, 230, 230));

    giveFocus(form.other);
    EXPECT_FALSE(form.a->isHighlighted());
    for (QWidget* w : form.members()) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_TRUE(showsOwnStyle(w)) << w->styleSheet().toStdString();
        // The font must return as well as the sheet, since the highlight had made that of the
        // focused field italic and demi-bold.
        EXPECT_EQ(w->font(), before.at(w).font);
    }
    EXPECT_EQ(MemberLook::initialStyle(form.b), "border: 1px solid gray;");
    // The status label's own rule survives the round trip.
    EXPECT_TRUE(form.labelA->styleSheet().startsWith("color: red;"));
    EXPECT_EQ(painted(form.labelA), form.a->palette().color(QPalette::Base));
}

TEST(EditingHighlightDark, UnderADarkPaletteTheGroupIsDimmedPink) {
    // The application started in dark mode.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkPalette());
    // The guard puts the old palette back even when an ASSERT leaves the test early, so later
    // tests do not run in dark mode. It is declared before the form, so the form is destroyed
    // first.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    // The form is built only after the palette is set, because setup takes the label background
    // from the palette of that moment.
    EditingGroupForm form(false);
    ASSERT_TRUE(showActive(form.window));
    giveFocus(form.a);
    ASSERT_TRUE(form.a->isHighlighted());
    EXPECT_EQ(painted(form.a), QColor(92, 52, 60));
    EXPECT_EQ(painted(form.labelA), QColor(92, 52, 60));
    EXPECT_EQ(form.labelA->styleSheet(),
              withDeclarations(form.labelA, MemberLook::initialStyle(form.labelA), color_changing_black_dark));
    giveFocus(form.other);
    EXPECT_EQ(painted(form.labelA), form.a->palette().color(QPalette::Base));
}

TEST_P(EditingHighlight, SpinBoxLightsItsGroupBlue) {
    EditingGroupForm form(GetParam());
    ASSERT_TRUE(showActive(form.window));
    giveFocus(form.other);
    const auto before = looks({form.spin, form.a, form.b});
    giveFocus(form.spin);
    EXPECT_TRUE(form.spin->isHighlighted());
    // Unlike the line edit's case, the spin box gives itself and its partners the same
    // declarations, color_changing, and not the black variant.
    for (QWidget* w :
         {static_cast<QWidget*>(form.spin), static_cast<QWidget*>(form.a), static_cast<QWidget*>(form.b)})
        EXPECT_EQ(w->styleSheet(), withDeclarations(w, MemberLook::initialStyle(w), color_changing));
    // The italic font goes to the inner widgets listed in spinFontObj, so these are checked one by
    // one, both when lit and after the focus has left.
    for (const auto& inner : form.spin->spinFontObj)
        EXPECT_TRUE(italicDemiBold(inner->font()));

    giveFocus(form.other);
    EXPECT_FALSE(form.spin->isHighlighted());
    EXPECT_EQ(form.spin->styleSheet(), MemberLook::initialStyle(form.spin));
    for (QWidget* w :
         {static_cast<QWidget*>(form.spin), static_cast<QWidget*>(form.a), static_cast<QWidget*>(form.b)})
        EXPECT_EQ(w->font(), before.at(w).font);
    for (const auto& inner : form.spin->spinFontObj)
        EXPECT_FALSE(inner->font().italic());
}

// Both TEST_P bodies run once per value, which makes four tests. The lambda names them after the
// order instead of a bare index.
INSTANTIATE_TEST_SUITE_P(SetUpOrder, EditingHighlight, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SpinFirst" : "LineEditsFirst"; });

// One kit line edit in its wrapper with a status label, and a button to
// take the focus away.
struct SingleField {
    // No setup is called here: the tests call it on the field themselves, after preparing fonts or
    // hooks. The label shares the wrapper with the field, which makes it part of the field's
    // group.
    QWidget window;
    QWidget* wrap = new QWidget(&window);
    MyQLineEdit* field = new MyQLineEdit(wrap);
    ClickableLabel* label = new ClickableLabel(wrap);
    QPushButton* other = new QPushButton(&window);
    SingleField() {
        auto* row = new QHBoxLayout(wrap);
        row->addWidget(field);
        row->addWidget(label);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(wrap);
        column->addWidget(other);
    }
};

TEST(EditingHighlightEdge, FieldAlreadyItalicCountsAsHighlighted) {
    SingleField f;
    QFont font = f.field->font();
    font.setItalic(true);
    font.setWeight(QFont::DemiBold);
    // isHighlighted goes by the font, so a field that is italic and demi-bold from the start
    // counts as lit before it ever has the focus.
    f.field->setFont(font);
    f.field->setup();
    EXPECT_TRUE(f.field->isHighlighted());
    ASSERT_TRUE(showActive(f.window));
    const QString afterSetup = f.field->styleSheet();
    giveFocus(f.field);
    EXPECT_EQ(f.field->styleSheet(), afterSetup); // focus-in changes nothing
    // A foreign sheet on the label makes the restoring visible: it can only vanish if focus-out
    // resets the group, even though focus-in had nothing to do.
    f.label->setStyleSheet("background: yellow;");
    giveFocus(f.other);
    EXPECT_EQ(f.label->styleSheet(), f.label->default_stylesheet); // focus-out still restores the group
}

TEST(EditingHighlightEdge, SecondSetupChangesNothing) {
    EditingGroupForm form(false);
    const auto bros = form.a->bros;
    const auto before = looks(form.members());
    // Both steps were already run by kitSetupWidgets. Running them again must neither add members
    // to bros twice nor take a changed sheet for the widget's own.
    form.a->setup();
    form.a->setup2();
    EXPECT_EQ(form.a->bros, bros);
    for (QWidget* w : form.members())
        EXPECT_EQ(w->styleSheet(), before.at(w).styleSheet);
}

TEST(EditingHighlightEdge, GroupMergeReachesTheOtherFieldsLabels) {
    EditingGroupForm form(false);
    // labelB sits in the other wrapper, so a does not find it beside itself. It arrives through b,
    // which a lists in addwid, and labelA reaches b the same way.
    EXPECT_TRUE(form.a->bros.contains(form.labelB));
    EXPECT_TRUE(form.b->bros.contains(form.labelA));
}

TEST(EditingHighlightEdge, SetSSConfinesTheStyleToTheClass) {
    MyQLineEdit field;
    field.setStyleSheet("color: green;");
    field.setup();
    EXPECT_EQ(field.styleSheet(), "MyQLineEdit{color: green;}\\nQToolTip{color: green;}");
    // The sheet parses and its first rule applies.
    field.ensurePolished();
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor(0, 128, 0));
}

TEST(LineEditHooks, FocusHooksRunInOrderAroundTheHighlight) {
    SingleField f;
    MyQLineEdit* field = f.field;
    field->setup();
    QStringList calls;
    field->addfuncin.insert("in", [&] { calls << (field->isHighlighted() ? "in lit" : "in dark"); });
    field->addfuncout.insert("callback", [&] { calls << "callback"; });
    field->addfuncout.insert("setting", [&] { calls << "setting"; });
    // Same key as two lines above, so it takes the place of the first "callback" and still runs
    // before "setting".
    field->addfuncout.insert("callback",
                             [&] { calls << (field->isHighlighted() ? "callback2 lit" : "callback2 dark"); });
    ASSERT_TRUE(showActive(f.window));
    giveFocus(field);
    giveFocus(f.other);
    // Hooks run after the normal handling and before the highlight changes.
    EXPECT_EQ(calls, (QStringList{"in dark", "callback2 lit", "setting"}));
}

TEST(LineEditHooks, FailingHookIsReportedAndTheHighlightStillEnds) {
    SingleField f;
    f.field->setup();
    // The field has to catch this itself: Qt does not support exceptions passing through its event
    // delivery. The handling must then go on, or the field would stay lit after losing the focus.
    f.field->addfuncout.insert("callback", [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(showActive(f.window));
    giveFocus(f.field);
    giveFocus(f.other);
    EXPECT_FALSE(f.field->isHighlighted());
}

TEST(LineEditHooks, ProgrammaticFocusRequestsSwitchTheHighlight) {
    SingleField f; // never shown: no focus events arrive
    f.field->setup();
    // With no focus event to rely on, the call itself has to switch the highlight, and clearFocus
    // has to switch it back.
    f.field->setFocus();
    EXPECT_TRUE(f.field->isHighlighted());
    f.field->clearFocus();
    EXPECT_FALSE(f.field->isHighlighted());
}

TEST(LineEditHooks, ClickOpensTheCompletionList) {
    QWidget window;
    auto* field = new MyQLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    field->setCompleterList({"C:/data/run1/", "C:/data/run2/"});
    ASSERT_TRUE(showActive(window));
    QTest::mouseClick(field, Qt::LeftButton);
    // The field is empty, so nothing narrows the list and both paths are offered.
    EXPECT_TRUE(field->completer()->popup()->isVisible());
    EXPECT_EQ(field->completer()->completionCount(), 2);
}

TEST(NumberListField, OnlyDigitsBlanksAndCommasReachIt) {
    MyQLineEditNumber field;
    field.setText("64, 32");
    QTest::keyClicks(&field, "a-.");
    // Home is swallowed too, which the unchanged text cannot show. The proof comes later: ", 16 8"
    // lands at the end, so the cursor never moved to the start.
    QTest::keyClick(&field, Qt::Key_Home);
    EXPECT_EQ(field.text(), "64, 32");
    // The clipboard holds digits, which the field would take if typed. The text stays the same
    // only because the paste shortcut itself is refused.
    QApplication::clipboard()->setText("99");
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), "64, 32");
    QTest::keyClicks(&field, ", 16 8");
    EXPECT_EQ(field.text(), "64, 32, 16 8");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "64, 32, 16 ");
}

TEST(NumberListField, ReturnRunsTheHookAfterTheSignalEnterDoesNot) {
    MyQLineEditNumber field;
    QStringList calls;
    QObject::connect(&field, &QLineEdit::returnPressed, [&] { calls << "signal"; });
    field.addfuncreturn.insert("callback", [&] { calls << "hook"; });
    // The main Return key emits Qt's signal first and runs the hook afterwards. The keypad's Enter
    // emits the signal but skips the hook, unlike in the spin box, where Enter runs it.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(calls, (QStringList{"signal", "hook"}));
    calls.clear();
    QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(calls, (QStringList{"signal"}));
}

TEST(SpinNumbers, IntegerTexts) {
    MyQSpin spin;
    // Set before the values, because a spin box clamps to its range, which is 0 to 99 by default.
    spin.setRange(-10'000'000, 10'000'000);
    const std::pair<int, QString> cases[] = {{0, "0"},        {100, "100"},           {-25, "-25"},
                                             {1500, "1,500"}, {1234567, "1,234,567"}, {-1000, "-1,000"}};
    for (const auto& [value, text] : cases) {
        spin.setValue(value);
        EXPECT_EQ(spin.text(), text) << value;
    }
}

TEST(SpinNumbers, DecimalTexts) {
    struct Case {
        int decimals;
        double value;
        QString text;
    };
    const Case cases[] = {{3, 0.5, "0.5"},        {2, 2.5, "2.5"}, {2, 2.0, "2"},      {3, 0.125, "0.125"},
                          {1, 1234.5, "1,234.5"}, {0, 100, "100"}, {2, -0.25, "-0.25"}};
    for (const Case& c : cases) {
        MyQDoubleSpin spin;
        spin.setRange(-1e6, 1e6);
        // The number of decimals is an upper limit for the text: with two of them, 2.0 reads "2"
        // and 2.5 reads "2.5". It has to be set before the value, since setValue rounds to the
        // decimals in force, and 0.125 would not survive the default of two.
        spin.setDecimals(c.decimals);
        spin.setValue(c.value);
        EXPECT_EQ(spin.text(), c.text) << c.value << " with " << c.decimals << " decimals";
    }
}

TEST(SpinNumbers, TypedGroupSeparatorsAreRead) {
    MyQSpin spin;
    spin.setRange(0, 100000);
    // Selecting everything lets the typed text replace the current one. Each key is validated on
    // its way, so the unfinished "2," has to be acceptable as well.
    spin.selectAll();
    QTest::keyClicks(&spin, "2,500");
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(spin.value(), 2500);
    EXPECT_EQ(spin.text(), "2,500");
}

TEST(SpinReturn, RunsTheHookOnlyWithTheFocus) {
    QWidget window;
    auto* spin = new MyQSpin(&window);
    auto* other = new QPushButton(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(spin);
    layout->addWidget(other);
    spin->setRange(0, 100000);
    // -1 lies outside the range of the spin box, so it can only mean that the hook has not run.
    int committed = -1;
    spin->addfuncreturn.insert("callback", [&] { committed = spin->value(); });
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(committed, -1);
    ASSERT_TRUE(showActive(window));
    giveFocus(spin);
    spin->selectAll();
    QTest::keyClicks(spin, "1500");
    // The hook reads value() and already finds 1500, so the typed text is taken over before the
    // hook runs.
    QTest::keyClick(spin, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(committed, 1500);
    EXPECT_EQ(spin->text(), "1,500");
}

// The kit refuses the wheel (the event stays unaccepted, so Qt hands it on
// to the scroll area around the widget); neither value nor focus changes.
TEST(MouseWheel, IsRefusedAndLeavesValuesAndFocusAlone) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new MyQCombo;
    combo->addItems({"one", "two", "three"});
    // The middle entry is chosen so that a wheel step in either direction would change the index.
    combo->setCurrentIndex(1);
    auto* spin = new MyQSpin;
    spin->setValue(5);
    auto* dspin = new MyQDoubleSpin;
    dspin->setValue(0.5);
    auto* other = new QPushButton("other");
    layout->addWidget(combo);
    layout->addWidget(spin);
    layout->addWidget(dspin);
    layout->addWidget(other);
    ASSERT_TRUE(showActive(window));
    giveFocus(other);

    for (QWidget* target :
         {static_cast<QWidget*>(combo), static_cast<QWidget*>(spin), static_cast<QWidget*>(dspin)}) {
        SCOPED_TRACE(target->metaObject()->className());
        // False means that the event came back unaccepted, which is what lets a surrounding scroll
        // area move instead.
        EXPECT_FALSE(turnWheel(target));
        // StrongFocus covers Tab and click but not the wheel. Qt's own spin boxes start with
        // WheelFocus, under which turning the wheel would take the focus from the button.
        EXPECT_EQ(target->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_DOUBLE_EQ(dspin->value(), 0.5);
    EXPECT_TRUE(other->hasFocus());
}

TEST(TabLabel, CursorFollowsTheClickEntries) {
    MyTabLabel logo;
    // The cursor is chosen from the click entries present at the time of this call, so it is
    // called again after one is added.
    logo.setCustomCursor();
    EXPECT_EQ(logo.cursor().shape(), Qt::ArrowCursor);
    int clicks = 0;
    logo.addfuncclick.insert("copy_VIS", [&] { ++clicks; });
    logo.setCustomCursor();
    EXPECT_EQ(logo.cursor().shape(), Qt::PointingHandCursor);
    // The click entries are not limited to the left button.
    QTest::mouseClick(&logo, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
