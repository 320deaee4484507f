// The context menu of a step row in the real window: a right click on the
// row, the menu the explorer opens, an entry chosen as a user does.

#include "JourneyFixture.h"
#include "app/StepCopyLink.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace {

class StepRowMenuTest : public JourneyTest {
protected:
    QTreeWidgetItem* stepRow(int process, int c) { return explorer().processTree->topLevelItem(process)->child(c); }
    // Right click on `row`: the entries of the menu that opens (separators
    // left out); the entry `choose` is chosen, any other click closes it.
    QStringList rightClick(QTreeWidgetItem* row, const QString& choose = {}) {
        ProcessTree* tree = explorer().processTree;
        QWidget* viewport = tree->viewport();
        const QPoint pos = tree->visualItemRect(row).center();
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, pos);
        QApplication::processEvents();
        auto texts = std::make_shared<QStringList>();
        QTimer::singleShot(0, [texts, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                *texts << a->text();
                if (a->text() == choose) chosen = a;
            }
            if (!chosen) {
                menu->close();
                return;
            }
            menu->setActiveAction(chosen);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        });
        // What the platform sends after the press.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
        QApplication::processEvents();
        return *texts;
    }
    static QStringList stepCommands(const QStringList& entries) {
        QStringList out;
        for (const QString& e : entries)
            if (QStringList{"Reset step", "Copy input/output data from...", "Copy step from...", "Link step to...",
                            "Unlink step"}
                    .contains(e))
                out << e;
        return out;
    }
};

} // namespace

TEST_F(StepRowMenuTest, StepCommandsFollowTheStepsButtons) {
    make();
    // A PIV step that has run.
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    typeImageFolder(imgFolder());
    choosePreset(QStringLiteral("preview"));
    pressRun();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    // A second PIV process, its pre-processing on, not run.
    explorer().addProcess(ProcessTypes::piv);
    QApplication::processEvents();
    StepButton* min = explorer().stepButtonBar->buttons.value(StepTypes::min);
    ASSERT_TRUE(min && min->isVisible());
    min->click();
    QApplication::processEvents();

    const QStringList notRun = rightClick(stepRow(1, 1));
    EXPECT_EQ(shownStep()[2].toInt(), 1) << "the right click selects the row";
    EXPECT_EQ(stepCommands(notRun),
              (QStringList{"Copy input/output data from...", "Copy step from...", "Link step to..."}))
        << notRun.join(" | ").toStdString();

    const QStringList run = rightClick(stepRow(0, 1));
    EXPECT_EQ(shownStep()[2].toInt(), 0);
    EXPECT_EQ(stepCommands(run), QStringList{"Reset step"}) << run.join(" | ").toStdString();

    // Chosen from the menu, the entry does what the button does (its
    // question answered Yes).
    boxes.clear();
    rightClick(stepRow(0, 1), QStringLiteral("Reset step"));
    ASSERT_TRUE(waitFor([this] { return item(1)["flagRun"].toInt() == RunState::notRun; }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Are you sure you want to reset the current process step?"));
    // Reset, the step is editable again and offers the copy and link commands.
    EXPECT_EQ(stepCommands(rightClick(stepRow(0, 1))), (QStringList{"Copy step from...", "Link step to..."}));

    // Linked from the menu, the step offers to unlink.
    window->stepCopyLink().chooseStep = [](const QString&, const QIcon&,
                                           const ValueMap& candidates) -> std::optional<QString> {
        for (const auto& [key, value] : candidates) return key.text();
        return std::nullopt;
    };
    rightClick(stepRow(1, 1), QStringLiteral("Link step to..."));
    ASSERT_TRUE(waitFor([this] { return window->w_Input()->TABpar()["link"].size() > 0; }));
    EXPECT_EQ(stepCommands(rightClick(stepRow(1, 1))), QStringList{"Unlink step"});
}
