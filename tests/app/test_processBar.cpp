// The process bar of the real window: Import stays at hand on an empty
// process list, through its button, Ctrl+B and the list's context menu.

#include "JourneyWindow.h"

#include "explorer/ActionButtonBar.h"
#include "explorer/TreeCommands.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

class ProcessBarTest : public JourneyWindowTest {
protected:
    void SetUp() override {
        JourneyWindowTest::SetUp();
        ProcessTreeCommands::openFileDialog = [this](QWidget*, const QString& title, const QString&, const QString&) {
            asked << title;
            return QString(); // cancelled: nothing is imported
        };
    }
    void TearDown() override {
        ProcessTreeCommands::openFileDialog = saved_;
        JourneyWindowTest::TearDown();
    }
    // A new project whose process list is empty, as the window shows it.
    ProcessTree* emptyList() {
        window->show();
        explorer().projectActionBar->button("new")->click();
        QApplication::processEvents();
        ProcessTree* list = explorer().processTree;
        EXPECT_EQ(list->topLevelItemCount(), 0);
        return list;
    }
    // The texts of the menu a right click on empty space of the list opens;
    // the entry `choose` (when given) is chosen.
    QStringList contextMenuEntries(ProcessTree* list, const QString& choose = {}) {
        QStringList texts;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll.stop();
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                texts << a->text();
                if (!choose.isEmpty() && a->text().startsWith(choose)) chosen = a;
            }
            menu->close();
            if (chosen) chosen->trigger();
        });
        poll.start(5);
        const QPoint empty(40, list->viewport()->height() - 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, empty, list->viewport()->mapToGlobal(empty));
        QApplication::sendEvent(list->viewport(), &event);
        QApplication::processEvents();
        return texts;
    }

    QStringList asked;
    ProcessTreeCommands::FileDialog saved_ = ProcessTreeCommands::openFileDialog;
};

const QString kImportDialog = QStringLiteral("Select a Fluxa process file");

} // namespace

TEST_F(ProcessBarTest, ImportIsEnabledOnAnEmptyProcessList) {
    make();
    ProcessTree* list = emptyList();
    QToolButton* import = explorer().processActionBar->button("import");
    ASSERT_TRUE(import);
    EXPECT_TRUE(import->isVisible());
    EXPECT_TRUE(import->isEnabled());
    import->click();
    EXPECT_EQ(asked, QStringList{kImportDialog});

    asked.clear();
    list->setFocus();
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringList{kImportDialog}) << "Ctrl+B";

    asked.clear();
    const QStringList entries = contextMenuEntries(list, QStringLiteral("Import"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Import processes from disk (Ctrl+B)"))) << entries.join(", ").toStdString();
    EXPECT_EQ(asked, QStringList{kImportDialog}) << "context menu";
}

// A project left with its bin on show, then a new project: its empty list
// gets its own bar, Import in it.
TEST_F(ProcessBarTest, ANewProjectAfterTheBinShowsTheListsBarWithImport) {
    make();
    ProcessTree* list = emptyList();
    explorer().addProcess(ProcessTypes::piv);
    QApplication::processEvents();
    list->setCurrentItem(list->topLevelItem(0));
    explorer().processActionBar->button("delete")->click();
    QApplication::processEvents();
    ProcessTree* bin = explorer().binTree;
    ASSERT_EQ(bin->topLevelItemCount(), 1);
    // The deleted process clicked in the bin.
    bin->setCurrentItem(bin->topLevelItem(0));
    explorer().processTree_item_selection(bin);
    QApplication::processEvents();
    ASSERT_TRUE(explorer().binActionBar->isVisible());

    explorer().projectActionBar->button("new")->click();
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), 0);
    QToolButton* import = explorer().processActionBar->button("import");
    EXPECT_TRUE(import->isVisible());
    EXPECT_TRUE(import->isEnabled());
    asked.clear();
    list->setFocus();
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringList{kImportDialog});
}
