// Containers, labels and list widgets of the kit, and a Designer form that
// promotes every kit class.

#include "KitTestTools.h"

#include "gui/addwidgets_ps.h"
#include "gui/shownText.h"
#include "ui_kitform.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- the form

TEST(DesignerForm, PromotesEveryKitClass) {
    QWidget w;
    Ui::KitForm ui;
    ui.setupUi(&w);
    // qobject_cast gives null when the form built a plain base class instead of the promoted one,
    // so each check fails if a promotion is lost from the form.
    EXPECT_TRUE(qobject_cast<MyTabLabel*>(ui.logo_tab));
    EXPECT_TRUE(qobject_cast<MyQLineEditNumber*>(ui.line_edit_IW));
    EXPECT_TRUE(qobject_cast<MyQSpinXW*>(ui.spin_x));
    EXPECT_TRUE(qobject_cast<CollapsibleBox*>(ui.CollapBox_Windowing));
    EXPECT_TRUE(qobject_cast<myQTreeWidget*>(ui.tree));
    EXPECT_TRUE(qobject_cast<myQTableWidget*>(ui.table));
    // The form's tooltip went through the status label's own setter.
    EXPECT_EQ(ui.label_check_path->statusTip(), "Folder found");
    EXPECT_EQ(ui.label_check_path->cursor().shape(), Qt::PointingHandCursor);
    // The splitter makes its own handles.
    EXPECT_TRUE(qobject_cast<ToggleSplitterHandle*>(ui.splitter->handle(1)));

    // findChildren collects the widgets of the whole tree below w, so one call sets up nested ones
    // too. The checks after it need this call: it gives the spin boxes their texts, the box its
    // three parts and the path field its neighbouring label.
    kitSetupWidgets(w.findChildren<QWidget*>());
    EXPECT_EQ(ui.spin_Nit->text(), "1,500");
    EXPECT_EQ(ui.spin_dt->text(), "0.5");
    EXPECT_TRUE(ui.CollapBox_Windowing->initFlag);
    EXPECT_EQ(ui.CollapBox_Windowing->toggle_button, ui.tool_CollapBox_Windowing);
    EXPECT_EQ(ui.CollapBox_Windowing->push_button, ui.button_CollapBox_Windowing);
    EXPECT_EQ(ui.CollapBox_Windowing->content_area, ui.group_Windowing);
    EXPECT_TRUE(ui.line_edit_path->bros.contains(ui.label_check_path));
}

// ---------------------------------------------------------------- CollapsibleBox

struct BoxForm {
    // The form's widgets become children of w, which deletes them, so box is only valid while this
    // struct lives. setup() is called directly on the box, so these tests do not depend on
    // kitSetupWidgets.
    QWidget w;
    Ui::KitForm ui;
    CollapsibleBox* box;
    BoxForm() {
        ui.setupUi(&w);
        box = ui.CollapBox_Windowing;
        box->setup();
    }
};

TEST(CollapsibleBoxTest, OpenAndClosedHeights) {
    BoxForm f;
    ASSERT_TRUE(f.box->isOpen());
    // The open heights follow from two numbers, 160 for the box and 20 for the toggle: the content
    // gets 160 - 20 = 140, and each maximum is one and a half times its minimum, 240 for the box
    // and 210 for the content.
    EXPECT_EQ(f.box->heightToogle, 20);
    EXPECT_EQ(f.box->minimumHeight(), 160);
    EXPECT_EQ(f.box->maximumHeight(), 240);
    EXPECT_EQ(f.box->content_area->minimumHeight(), 140);
    EXPECT_EQ(f.box->content_area->maximumHeight(), 210);
    EXPECT_EQ(f.box->toggle_button->arrowType(), Qt::DownArrow);
    EXPECT_EQ(f.box->toggle_button->styleSheet(), f.box->OpenStyle);

    f.box->closeBox();
    EXPECT_FALSE(f.box->isOpen());
    // When closed, minimum and maximum coincide, 25 for the toggle and 30 for the box, so a layout
    // can neither stretch nor squeeze the folded box.
    EXPECT_EQ(f.box->toggle_button->minimumHeight(), 25);
    EXPECT_EQ(f.box->toggle_button->maximumHeight(), 25);
    EXPECT_EQ(f.box->minimumHeight(), 30);
    EXPECT_EQ(f.box->maximumHeight(), 30);
    EXPECT_EQ(f.box->content_area->maximumHeight(), 0);
    // isVisibleTo asks whether the area would show if the box did. isVisible would be false in any
    // case here, because the form is never shown.
    EXPECT_FALSE(f.box->content_area->isVisibleTo(f.box));
    EXPECT_EQ(f.box->toggle_button->arrowType(), Qt::RightArrow);
    EXPECT_EQ(f.box->toggle_button->styleSheet(), f.box->ClosedStyle);

    f.box->openBox();
    // Opening again has to use the stored heights, since the widgets' current limits are by now
    // those of the closed box, 30 and 0.
    EXPECT_EQ(f.box->minimumHeight(), 160);
    EXPECT_EQ(f.box->content_area->minimumHeight(), 140);
    EXPECT_TRUE(f.box->content_area->isVisibleTo(f.box));
}

TEST(CollapsibleBoxTest, ClickOnTheToggleFolds) {
    BoxForm f;
    // The clicks go through the toggle's real signal connection. ASSERT ends the test at once if
    // the window does not become active.
    ASSERT_TRUE(showActive(f.w));
    QTest::mouseClick(f.box->toggle_button, Qt::LeftButton);
    EXPECT_FALSE(f.box->isOpen());
    EXPECT_EQ(f.box->maximumHeight(), 30);
    QTest::mouseClick(f.box->toggle_button, Qt::LeftButton);
    EXPECT_TRUE(f.box->isOpen());
    EXPECT_EQ(f.box->maximumHeight(), 240);
}

TEST(CollapsibleBoxTest, NewHeightsApplyWithoutChangingTheState) {
    BoxForm f;
    f.box->heightOpened = 200;
    f.box->heightArea = 180;
    // on_click applies the current state and does not toggle it, so it serves to refresh the box
    // after its height fields were changed. The two fields count separately: 200 gives a box
    // maximum of 300, and 180 gives a content maximum of 270.
    f.box->on_click();
    EXPECT_TRUE(f.box->isOpen());
    EXPECT_EQ(f.box->minimumHeight(), 200);
    EXPECT_EQ(f.box->maximumHeight(), 300);
    EXPECT_EQ(f.box->content_area->maximumHeight(), 270);
}

TEST(CollapsibleBoxTest, ResetButtonFollowsFlagPush) {
    BoxForm f;
    // The button is shown on purpose first, so that finding it hidden afterwards must be the work
    // of on_click with FlagPush still false. With the flag set it shows even while the box is
    // closed.
    f.box->push_button->show();
    f.box->on_click();
    EXPECT_FALSE(f.box->push_button->isVisibleTo(f.box));
    f.box->FlagPush = true;
    f.box->closeBox();
    EXPECT_TRUE(f.box->push_button->isVisibleTo(f.box));
}

TEST(CollapsibleBoxTest, SecondSetupChangesNothing) {
    BoxForm f;
    f.box->closeBox();
    // The second setup comes while the box is closed to 30. Were the heights measured again at
    // this point, the box would remember its folded size and could no longer open to 160.
    f.box->setup();
    EXPECT_FALSE(f.box->isOpen());
    EXPECT_EQ(f.box->heightOpened, 160);
    f.box->openBox();
    EXPECT_EQ(f.box->minimumHeight(), 160);
}

TEST(CollapsibleBoxTest, StretchInTheParentLayoutFollowsTheState) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    // The filler takes index 0, which puts the box at index 1 of the parent's layout. That index
    // is the first argument of setup below, the second is the stretch for the open state. Closed,
    // the stretch must drop to 0, so that the folded box claims no share of the spare height.
    layout->addWidget(new QWidget);
    auto* box = new CollapsibleBox;
    auto* boxLayout = new QVBoxLayout(box);
    auto* toggle = new QToolButton;
    toggle->setMinimumHeight(20);
    boxLayout->addWidget(toggle);
    boxLayout->addWidget(new QGroupBox);
    box->setMinimumHeight(100);
    layout->addWidget(box);
    box->setup(1, 3);
    EXPECT_EQ(layout->stretch(1), 3);
    box->closeBox();
    EXPECT_EQ(layout->stretch(1), 0);
}

// ---------------------------------------------------------------- myQTableWidget

struct InfoTable {
    // w is declared first, so it exists when the two child widgets are created with it as parent,
    // and it deletes them at the end. The info label's fixed width of 200 pixels is the limit that
    // the tip texts are fitted to.
    QWidget w;
    myQTableWidget* table = new myQTableWidget(&w);
    QLabel* info = new QLabel(&w);
    InfoTable() {
        table->setRowCount(2);
        table->setColumnCount(1);
        table->InfoLabel = info;
        info->setFixedWidth(200);
    }
    // Puts the tip on cell (0, 0) and makes that cell current, because resizeInfoLabel works from
    // the current item. The table owns the item and deletes the one it replaces. Call it before
    // resizeInfoLabel; the tests call that themselves.
    void setTip(const QString& tip) {
        auto* item = new QTableWidgetItem("x");
        item->setToolTip(tip);
        table->setItem(0, 0, item);
        table->setCurrentCell(0, 0);
    }
};

TEST(InfoLabel, TipThatFitsIsShownUnchanged) {
    InfoTable t;
    t.setTip("Window size");
    t.table->resizeInfoLabel();
    EXPECT_EQ(t.info->text(), "Window size");
    EXPECT_FALSE(t.info->isHidden());
}

TEST(InfoLabel, LongTipIsSplitIntoTwoLinesAndCut) {
    InfoTable t;
    const QString tip = QString("word ").repeated(200);
    t.setTip(tip);
    t.table->resizeInfoLabel();
    const QStringList lines = t.info->text().split("<br>");
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics metrics(t.info->font());
    EXPECT_LE(metrics.horizontalAdvance(lines[0]), 200);
    // Let k be the smallest number of characters that reaches 200 pixels. The first line then
    // holds k - 1 of them: it fits, and one character more would not.
    EXPECT_GE(metrics.horizontalAdvance(tip.left(lines[0].size() + 1)), 200);
    EXPECT_EQ(lines[1].size(), lines[0].size() + 2); // k + 1 characters after k - 1
    // The two lines are one unbroken piece from the start of the tip, with nothing lost at the
    // break. With k = 40 they hold 39 and 41 characters, and the other 920 of the 1000 are cut.
    EXPECT_TRUE(tip.startsWith(lines[0] + lines[1]));
}

TEST(InfoLabel, TipWithLineBreakIsWholeAndRowTextIsAFurtherLine) {
    InfoTable t;
    const QString tip = QString("word ").repeated(100) + "<br>end";
    t.setTip(tip);
    // RowInfo is indexed by the current row, here 0, so "Iteration 1" is appended. The tip is far
    // wider than 200 pixels, but a tip that brings its own line break is neither split nor cut.
    t.table->RowInfo = QStringList{"Iteration 1", "Iteration 2"};
    t.table->resizeInfoLabel();
    EXPECT_EQ(t.info->text(), tip + "<br>Iteration 1");
}

TEST(InfoLabel, NoCurrentItemHidesTheLabel) {
    InfoTable t;
    t.info->setText("old");
    // The table has no items at all here, so the call must cope with a missing current item.
    // Hiding alone is not enough: the old text has to go as well.
    t.table->resizeInfoLabel();
    EXPECT_TRUE(t.info->isHidden());
    EXPECT_EQ(t.info->text(), "");
}

TEST(InfoLabel, LeftAloneWhileTheCellEditorHasTheFocus) {
    InfoTable t;
    auto* editor = new QLineEdit(&t.w);
    (new QVBoxLayout(&t.w))->addWidget(editor);
    t.w.layout()->addWidget(t.table);
    // addwid names the editor as belonging to the table. While one of these widgets has the focus,
    // resizeInfoLabel must return without touching the label, or it would overwrite what is shown
    // during typing.
    t.table->addwid = {editor};
    t.setTip("Window size");
    ASSERT_TRUE(showActive(t.w));
    giveFocus(editor);
    t.info->setText("typing");
    t.table->resizeInfoLabel();
    EXPECT_EQ(t.info->text(), "typing");
}

TEST(TableHooks, ReturnAndFocusOut) {
    QWidget w;
    auto* table = new myQTableWidget(&w);
    auto* other = new QLineEdit(&w);
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(table);
    layout->addWidget(other);
    QStringList calls;
    table->addfuncreturn.insert("r", [&] { calls << "return"; });
    table->addfuncout.insert("o", [&] { calls << "out"; });
    // The key is sent before the window is shown, so the return hook does not depend on the table
    // having the focus.
    QTest::keyClick(table, Qt::Key_Enter);
    ASSERT_TRUE(showActive(w));
    // The table must get the focus first, since only a widget that holds it can lose it. Moving on
    // to the other field then sends the focus-out event that runs the hook.
    giveFocus(table);
    giveFocus(other);
    EXPECT_EQ(calls, (QStringList{"return", "out"}));
}

// ---------------------------------------------------------------- tree and splitter

struct TreeForm {
    QWidget w;
    myQTreeWidget* tree = new myQTreeWidget(&w);
    TreeForm() {
        (new QVBoxLayout(&w))->addWidget(tree);
        for (const char* name : {"a", "b", "c"})
            tree->addTopLevelItem(new QTreeWidgetItem({QString(name)}));
        // The middle row of three is current, so an arrow key has a row to go to in both
        // directions. A current row that stays put therefore shows that the key was held back, not
        // that the list had ended.
        tree->setCurrentItem(tree->topLevelItem(1));
    }
};

TEST(TreeKeys, ArrowsGoToTheirHooksUntilOneSaysNo) {
    TreeForm f;
    QStringList calls;
    QTest::keyClick(f.tree, Qt::Key_Down);
    EXPECT_EQ(f.tree->currentItem(), f.tree->topLevelItem(1)); // no entries: nothing happens

    f.tree->addfuncarrows_pressed.insert("first", [&](int key) {
        calls << QString("first %1").arg(key == Qt::Key_Up ? "up" : "down");
        // The hooks run in insertion order until one returns false, so "second" never gets its
        // turn. The release hooks are a separate map and still run when the key comes up.
        return false;
    });
    f.tree->addfuncarrows_pressed.insert("second", [&](int) {
        calls << "second";
        return true;
    });
    f.tree->addfuncarrows_released.insert("r", [&](int) {
        calls << "released";
        return true;
    });
    QTest::keyClick(f.tree, Qt::Key_Up);
    EXPECT_EQ(calls, (QStringList{"first up", "released"}));
    EXPECT_EQ(f.tree->currentItem(), f.tree->topLevelItem(1));
}

TEST(TreeKeys, NormalArrowsMoveTheCurrentRow) {
    TreeForm f;
    f.tree->FlagArrowKeysNormal = true;
    int arrowCalls = 0;
    // With FlagArrowKeysNormal set, Down goes to the tree's usual handling, from row 1 to row 2,
    // and the arrow hooks are passed over. The counter would become 1 if the hook ran even once.
    f.tree->addfuncarrows_pressed.insert("a", [&](int) { return ++arrowCalls > 0; });
    QTest::keyClick(f.tree, Qt::Key_Down);
    EXPECT_EQ(f.tree->currentItem(), f.tree->topLevelItem(2));
    EXPECT_EQ(arrowCalls, 0);
}

TEST(TreeKeys, ShiftDeleteAndOtherKeys) {
    TreeForm f;
    QStringList calls;
    f.tree->addfuncshift_pressed.insert("s", [&] { calls << "shift"; });
    f.tree->addfuncshift_released.insert("s", [&] { calls << "shift up"; });
    f.tree->addfuncdel_pressed.insert("d", [&] { calls << "del"; });
    // This map is for the keys left over. The expected list shows it: Shift has its own press and
    // release hooks, Backspace and Delete share the "del" hooks, and only F2 arrives here, with
    // its key code.
    f.tree->addfunckey_pressed.insert("k", [&](int key) { calls << QKeySequence(key).toString(); });
    QTest::keyClick(f.tree, Qt::Key_Shift);
    QTest::keyClick(f.tree, Qt::Key_Backspace);
    QTest::keyClick(f.tree, Qt::Key_Delete);
    QTest::keyClick(f.tree, Qt::Key_F2);
    EXPECT_EQ(calls, (QStringList{"shift", "shift up", "del", "del", "F2"}));
}

TEST(SplitterHooks, HandlePressAndRelease) {
    myQSplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(400, 100);
    QStringList calls;
    splitter.addfuncin.insert("in", [&] { calls << "pressed"; });
    splitter.addfuncout.insert("out", [&] { calls << "released"; });
    ASSERT_TRUE(showActive(splitter));
    // Qt numbers a splitter's handles by the widget they stand before, and the one at index 0
    // stays hidden. Index 1 is the handle between the two widgets.
    QSplitterHandle* handle = splitter.handle(1);
    QTest::mousePress(handle, Qt::LeftButton);
    QTest::mouseRelease(handle, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"pressed", "released"}));
}

// ---------------------------------------------------------------- buttons and labels

TEST(RichTextButton, TextLabelAndSizeHint) {
    RichTextPushButton button;
    EXPECT_TRUE(button.lbl->isHidden());
    button.setText("<b>Run</b> all");
    EXPECT_FALSE(button.lbl->isHidden());
    EXPECT_TRUE(button.text().isEmpty()); // the button's own text is never set
    // The width adds up the text label and the icon label, while the height comes from the text
    // label alone. The hint has to come from these inner labels, since the button's own text is
    // empty and would give a size unrelated to what is shown.
    EXPECT_EQ(button.sizeHint().width(), button.lbl->sizeHint().width() + button.lblIcon->sizeHint().width());
    EXPECT_EQ(button.sizeHint().height(), button.lbl->sizeHint().height());
    button.setText("");
    EXPECT_TRUE(button.lbl->isHidden());

    button.resize(120, 40);
    QPixmap square(64, 64);
    square.fill(Qt::blue);
    button.setIcon(QIcon(square));
    EXPECT_EQ(button.lblIcon->pixmap().size(), QSize(20, 20));
    // As with the text, the picture lives in the inner label and the button's own icon stays null,
    // so Qt does not paint it a second time.
    EXPECT_TRUE(button.icon().isNull());
    // A new icon size takes effect at once, without another setIcon call.
    button.setIconSize(QSize(32, 32));
    EXPECT_EQ(button.lblIcon->pixmap().size(), QSize(32, 32));
}

// Qt hands a mouse press that a child ignores on to its parent. Counting presses here shows
// whether the label kept the click for itself.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(ClickableLabelTest, WithoutTooltipAClickIsConsumedAndShowsNothing) {
    PressCounter parent;
    auto* label = new ClickableLabel("status", &parent);
    // With an empty tooltip there is nothing to show, hence the plain arrow cursor. The click is
    // still kept: neither button's press reaches the parent.
    label->setToolTip("");
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(label, Qt::RightButton);
    EXPECT_EQ(parent.presses, 0);
    label->setToolTip("Folder not found");
    EXPECT_EQ(label->statusTip(), "Folder not found");
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ClickableLabelTest, ClickOpensTheTooltipAsAMessage) {
    QWidget w;
    auto* label = new ClickableLabel("status", &w);
    label->setToolTip("Folder not found");
    QString text, title, sheetWhileOpen;
    // The timer must be started before the click, because the message box runs its own event loop
    // and mouseClick does not return until it is closed. The callback fires inside that loop,
    // notes what is on show and accepts the box. If no box is open, the texts stay empty and the
    // checks below fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            title = box->windowTitle();
            sheetWhileOpen = label->styleSheet();
            box->accept();
        }
    });
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(text, "Folder not found");
    EXPECT_EQ(title, "Info");
    // The label wears its highlight style only while the box is open and is back in its default
    // one when the click returns.
    EXPECT_EQ(sheetWhileOpen, label->highlight_stylesheet);
    EXPECT_EQ(label->styleSheet(), label->default_stylesheet);
}

TEST(ClickableLabelTest, EditLabelTakesTheLineEditBackground) {
    ClickableEditLabel label;
    label.setStyleSheet("color: red;");
    QPalette palette = label.palette();
    palette.setColor(QPalette::Base, QColor(10, 20, 30));
    label.setPalette(palette);
    label.resize(20, 20);
    // What Qt paints counts: it drops a style sheet it cannot read whole.
    const auto background = [&label] { return label.grab().toImage().pixelColor(2, 2); };
    // setup takes the Base colour of the label's palette, the one line edits use as background,
    // and joins it to the label's own sheet. The label has no text, so the pixel at (2, 2) shows
    // the background only.
    label.setup();
    EXPECT_EQ(label.styleSheet(), label.default_stylesheet);
    EXPECT_EQ(background(), QColor(10, 20, 30));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    label.setPalette(palette);
    label.setup(); // again, under a new palette: the colour is replaced, not added
    EXPECT_EQ(background(), QColor(255, 255, 255));
    EXPECT_EQ(label.default_stylesheet.count("background-color"), 1);
    // A label whose own sheet is a rule gets the colour as a rule as well.
    ClickableEditLabel ruled;
    // A bare declaration added after a complete rule would make the sheet unreadable for Qt, which
    // would then drop the colour too. That is why setup must tell the two forms of sheet apart.
    ruled.setStyleSheet("QLabel{color: red;}");
    ruled.resize(20, 20);
    ruled.setPalette(palette);
    ruled.setup();
    EXPECT_EQ(ruled.grab().toImage().pixelColor(2, 2), QColor(255, 255, 255));
}

TEST(CustomLineEditTest, EscapeAndFocusLossCancel) {
    QWidget w;
    auto* edit = new CustomLineEdit("name", &w);
    auto* other = new QLineEdit(&w);
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(edit);
    layout->addWidget(other);
    QSignalSpy cancel(edit, &CustomLineEdit::cancelEditing);
    QTest::keyClick(edit, Qt::Key_Escape);
    // One Escape emits the signal twice, so whatever is connected to it must put up with repeated
    // cancels. The line edit itself does not change its text.
    EXPECT_EQ(cancel.count(), 2); // press and release
    ASSERT_TRUE(showActive(w));
    giveFocus(edit);
    giveFocus(other);
    EXPECT_EQ(cancel.count(), 3);
    EXPECT_EQ(edit->text(), "name");
}

// ---------------------------------------------------------------- ResizingLabel

const QString mark = "<span style=\"color: red\">*</span>";

TEST(ResizingLabelTest, LeftAlignedKeepsTheStartAndTheMark) {
    ResizingLabel label;
    label.show(); // resize events reach visible labels at once
    label.setText("Workspace of the wind tunnel campaign" + mark);
    // The width is measured with the label's own font, so the test holds for any font: there is
    // room for about "Workspace of", less the ellipsis. The mark is put back after the ellipsis,
    // and complete_text keeps the uncut text.
    label.resize(label.fontMetrics().horizontalAdvance("Workspace of") + 5, 20);
    const QString shown = label.text();
    EXPECT_TRUE(shown.startsWith("Work")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith(mark)) << shown.toStdString();
    EXPECT_EQ(label.complete_text, "Workspace of the wind tunnel campaign" + mark);
}

TEST(ResizingLabelTest, RightAlignedShowsTheMarkUntilTheElisionPassesIt) {
    ResizingLabel label;
    label.show();
    // Aligned right, the text loses its start instead of its end.
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.setText("Project A" + mark + ": Process 1");
    const QFontMetrics m = label.fontMetrics();
    // With room for about "ct A: Process 1" the ellipsis falls before the mark, which keeps its
    // place in the text. With room for only "cess 1" the cut has passed that place, and the mark
    // goes with the text around it.
    label.resize(m.horizontalAdvance("ct A: Process 1") + 5, 20);
    QString shown = label.text();
    EXPECT_TRUE(shown.endsWith(mark + ": Process 1")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QChar(0x2026)));
    label.resize(m.horizontalAdvance("cess 1") + 5, 20);
    shown = label.text();
    EXPECT_FALSE(shown.contains("<span")) << shown.toStdString();
}

TEST(ResizingLabelTest, PlainTextElidedAndWholeWhenItFits) {
    ResizingLabel label("short");
    EXPECT_EQ(label.text(), "short");
    label.show();
    label.resize(400, 20);
    label.setText("a name that fits");
    EXPECT_EQ(label.text(), "a name that fits");
    label.resize(40, 20);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.complete_text, "a name that fits");
}

// A text costly to lay out, fitted and elided: the label lays out only what
// a line shows of it, and asks for no more room than that.
TEST(ResizingLabelTest, LaysOutOnlyWhatALineShows) {
    // One letter carrying 32766 combining accents: a single visible character that is very costly
    // to lay out. The second text is costly by its length alone, a million letters.
    const QString accents = QLatin1Char('a') + QString(32766, QChar(0x0301));
    const QString letters(1000000, QLatin1Char('x'));
    struct Case {
        const char* what;
        QString text;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {"accents", accents, Qt::AlignLeft},
        {"accents and the mark, aligned right", accents + mark + ": Process 1", Qt::AlignRight},
        {"letters", letters, Qt::AlignLeft},
        {"letters, aligned right", letters, Qt::AlignRight},
        {"letters and the mark", letters + mark, Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResizingLabel label;
        QFont font = label.font();
        font.setPixelSize(16);
        label.setFont(font);
        label.setAlignment(c.alignment | Qt::AlignVCenter);
        label.show();
        label.resize(300, 22);
        label.setSmallestPixelSize(10);
        label.setText(c.text);
        // EXPECT_TRUE on the comparison rather than EXPECT_EQ, which would print both texts in
        // full on a failure, up to a million characters each.
        EXPECT_TRUE(label.complete_text == c.text);
        const QString shown = label.text();
        // The limit does not depend on the length of the text, so what the label hands to Qt must
        // stay just as short for a million letters.
        EXPECT_LE(shown.size(), 2 * kShownUnits + mark.size() + 20);
        EXPECT_LE(shown.count(QChar(0x0301)), kShownMarkRun);
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.left(80).toStdString();
        EXPECT_LE(label.sizeHint().width(), QFontMetrics(font).horizontalAdvance(QString(kShownUnits + 1, 'x')) + 100);
        // The cut must not part the letter from its first accent. This holds for left alignment
        // only, since aligned right it is the start of the text that is cut away.
        if (c.text.startsWith(QLatin1Char('a')) && c.alignment == Qt::AlignLeft) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("a\u0301"))) << shown.left(10).toStdString();
        }
        if (c.text.contains(mark)) {
            EXPECT_TRUE(shown.contains(mark)) << shown.right(80).toStdString();
        }
    }
}

// ---------------------------------------------------------------- EditableLabel

struct TitleForm {
    QWidget w;
    EditableLabel* title = new EditableLabel(&w);
    QLineEdit* other = new QLineEdit(&w);
    int updates = 0;
    TitleForm() {
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(title);
        layout->addWidget(other);
        title->bullet = mark;
        title->setText("Campaign");
        // Assigned after setText, so the counter is still 0 when a test begins, whatever setText
        // does. The callback holds this, so the form must stay where it was built.
        title->updateLabel = [this] { ++updates; };
    }
    void startEdit() { QTest::mouseDClick(title->label, Qt::LeftButton); }
};

TEST(EditableLabelTest, DoubleClickEditsTheNameWithoutTheMark) {
    TitleForm f;
    ASSERT_TRUE(showActive(f.w));
    f.startEdit();
    EXPECT_TRUE(f.title->isEditing());
    EXPECT_TRUE(f.title->label->isHidden());
    EXPECT_EQ(f.title->edit->text(), "Campaign");
    // The whole name is selected, so the first typed key replaces it. The next test relies on this
    // when it expects "Run 7" and not "CampaignRun 7".
    EXPECT_EQ(f.title->edit->selectedText(), "Campaign");
    EXPECT_TRUE(f.title->edit->hasFocus());
}

TEST(EditableLabelTest, EndsOfTheEditKeepTheTypedText) {
    // Escape is in the list on purpose: it ends the edit but does not bring back the old name.
    // Each key gets a fresh form, so no earlier edit can influence the result.
    const Qt::Key keys[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter};
    for (Qt::Key key : keys) {
        TitleForm f;
        ASSERT_TRUE(showActive(f.w));
        f.startEdit();
        QTest::keyClicks(f.title->edit, "Run 7");
        QTest::keyClick(f.title->edit, key);
        EXPECT_FALSE(f.title->isEditing()) << key;
        EXPECT_EQ(f.title->label->complete_text, "Run 7") << key;
        // A lower bound, because ending one edit may call updateLabel more than once.
        EXPECT_GE(f.updates, 1) << key;
    }
}

TEST(EditableLabelTest, FocusLossAndEmptyText) {
    TitleForm f;
    ASSERT_TRUE(showActive(f.w));
    f.startEdit();
    // An empty name is accepted when the focus leaves: the old one does not return, and the label
    // shows neither mark nor ellipsis.
    f.title->edit->clear();
    giveFocus(f.other);
    EXPECT_FALSE(f.title->isEditing());
    EXPECT_EQ(f.title->label->complete_text, "");
    EXPECT_EQ(f.title->label->text(), "");
}

// ---------------------------------------------------------------- isfloat

TEST(IsFloat, Table) {
    // Blanks around the number are allowed, but at least one digit is needed and a comma is
    // refused. The words for infinity and NaN, and hexadecimal digits, are refused although common
    // C parsers take them. "1e999" is well formed but exceeds the range of a double, about
    // 1.8e308.
    const std::pair<const char*, bool> cases[] = {
        {"  12.5", true}, {"-1.5e-3", true}, {"42", true},    {"+.5", true},        {"3.", true},
        {"1E+2 ", true},  {"", false},       {"   ", false},  {"1,5", false},       {"1.2.3", false},
        {".", false},     {"e5", false},     {"inf", false},  {"-Infinity", false}, {"nan", false},
        {"NaN", false},   {"1e999", false},  {"0x1A", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isfloat(text), expected) << '"' << text << '"';
}

} // namespace
