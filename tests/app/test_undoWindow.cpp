// Undo and redo through the tab area's buttons, as a user presses them: the
// step's row in the explorer and the calibration tool's controls follow the
// version shown.

#include "JourneyFixture.h"

#include "calibration/Calibration_Tab.h"
#include "explorer/TreeIcons.h"
#include "gui/TabAreaWidget.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>

namespace {

class UndoWindowTest : public JourneyTest {
protected:
    // The Input tab's undo and redo, which the window moved into the tab
    // area's bar for the whole step.
    QAbstractButton* undo() { return window->w_Input()->button_back(); }
    QAbstractButton* redo() { return window->w_Input()->button_forward(); }
    QTreeWidgetItem* stepRow(int c) { return explorer().processTree->topLevelItem(0)->child(c); }
    void press(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        b->click();
        QApplication::processEvents();
    }
    // The row shows the undone mark of the process trees.
    static bool showsUndone(QTreeWidgetItem* row) {
        if (row->icon(0).isNull()) return false;
        const QImage mark = TreeIcons::pixmap(QStringLiteral("undo.png"))
                                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        return row->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) == mark;
    }
};

} // namespace

TEST_F(UndoWindowTest, TheStepRowShowsTheVersionUndoneAndRedone) {
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    typeImageFolder(imgFolder());
    ASSERT_EQ(item(1)["label"].toText(), "running") << item(1)["warningMessage"].toText().toStdString();
    EXPECT_FALSE(showsUndone(stepRow(1)));

    press(undo());
    EXPECT_TRUE(showsUndone(stepRow(1)));
    EXPECT_EQ(input().TABpar()["path"].toText(), "./");
    // The status is that of the version shown: no images there.
    EXPECT_NE(item(1)["label"].toText(), "running");
    EXPECT_EQ(item(1)["OptionDone"].toInt(), 0);

    press(redo());
    EXPECT_FALSE(showsUndone(stepRow(1)));
    EXPECT_EQ(item(1)["label"].toText(), "running");
    EXPECT_EQ(item(1)["OptionDone"].toInt(), 1);
}

TEST_F(UndoWindowTest, UndoInACalibrationStepHidesTheToolsRunButtonAgain) {
    make();
    newProcess(ProcessTypes::cal);
    ProcessTree* tree = explorer().processTree;
    tree->setCurrentItem(stepRow(0));
    explorer().processTree_item_selection(tree);
    QApplication::processEvents();
    ASSERT_EQ(shownStep()[3].toInt(), 0);
    auto& calibration = *dynamic_cast<Calibration_Tab*>(window->w_Calibration());
    QAbstractButton* tool = calibration.findChild<QAbstractButton*>(QStringLiteral("button_Mivra"));
    ASSERT_TRUE(tool);
    ASSERT_FALSE(tool->isChecked());
    EXPECT_FALSE(form().button_Run_Mivra->isVisible());
    tool->click();
    QApplication::processEvents();
    ASSERT_TRUE(form().button_Run_Mivra->isVisible());
    ASSERT_TRUE(form().logo_Mivra->isVisible());

    press(undo());
    EXPECT_FALSE(calibration.TABpar()["FlagMivra"].toBool());
    EXPECT_FALSE(tool->isChecked());
    EXPECT_FALSE(form().button_Run_Mivra->isVisible());
    EXPECT_FALSE(form().logo_Mivra->isVisible());

    press(redo());
    EXPECT_TRUE(tool->isChecked());
    EXPECT_TRUE(form().button_Run_Mivra->isVisible());
    EXPECT_TRUE(form().logo_Mivra->isVisible());
}

namespace {

// The history menu that a right click on `button` opens: its entries; the
// entry at `choose` is chosen as a user does (arrow keys, then Enter).
QStringList historyMenu(QAbstractButton* button, int choose) {
    const QPoint pos = button->rect().center();
    QTest::mouseClick(button, Qt::RightButton, Qt::NoModifier, pos);
    auto texts = std::make_shared<QStringList>();
    QTimer::singleShot(0, [texts, choose] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QList<QAction*> entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries << a, *texts << a->text();
        if (choose < 0 || choose >= entries.size()) {
            menu->close();
            return;
        }
        menu->setActiveAction(entries[choose]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // What the platform sends after the press.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, button->mapToGlobal(pos));
    QApplication::sendEvent(button, &event);
    QApplication::processEvents();
    return *texts;
}

} // namespace

TEST_F(UndoWindowTest, TheHistoryMenusOfUndoAndRedoMoveTheWholeStep) {
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    QLineEdit* root = output().outUi().line_edit_root;
    for (const char* name : {"first", "second", "third"}) {
        root->setText(QString::fromLatin1(name));
        emit root->returnPressed();
        QApplication::processEvents();
    }
    ASSERT_EQ(output().TABpar()["root"].toText(), "third");
    const int newest = input().TABpar()["ind"][4].toInt();
    auto versionOfEveryTab = [this] {
        QList<int> versions;
        for (gFluxa_Tab* tab : window->tabWidgets().builtTabs())
            versions << tab->TABpar()["ind"][4].toInt();
        return versions;
    };

    // Two versions back: the root as it was after the first edit.
    const QStringList back = historyMenu(undo(), 1);
    ASSERT_GE(back.size(), 3) << back.join(" | ").toStdString();
    EXPECT_TRUE(back[1].startsWith("-2: ")) << back[1].toStdString();
    EXPECT_EQ(output().TABpar()["root"].toText(), "first");
    for (int v : versionOfEveryTab())
        EXPECT_EQ(v, newest - 2);
    EXPECT_EQ(root->text(), "first");

    // Closed without a choice: nothing moves.
    historyMenu(redo(), -1);
    EXPECT_EQ(output().TABpar()["root"].toText(), "first");

    // Forward to the newest, the last entry of the redo menu.
    const QStringList forward = historyMenu(redo(), 1);
    ASSERT_EQ(forward.size(), 2) << forward.join(" | ").toStdString();
    EXPECT_TRUE(forward[1].startsWith("+2: ") && forward[1].endsWith("(current)")) << forward[1].toStdString();
    EXPECT_EQ(output().TABpar()["root"].toText(), "third");
    for (int v : versionOfEveryTab())
        EXPECT_EQ(v, newest);
    EXPECT_FALSE(showsUndone(stepRow(1)));
}
