// Calibration input tab: undo and redo rebuild the table from the version,
// and a context-menu entry runs its edit although the right-click press
// raised the setting guard.

#include "calibration/FluxaTable.h"
#include "calibration/Input_Tab_Mivra.h"

#include "ui_Input_Tab_Mivra.h"

#include "core/procTools.h"
#include "tests/calibration/CalibrationTestTools.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives a shown input tab through its own handlers, with the file dialog replaced by a stub. The
// fixture opens the tab at step 0, writes small images into a temporary folder and reads the first
// table column back as the visible state. Tests compare that column with the record from INPpar(),
// so table and record must move together through import, undo, redo and clean.
class InputMivraHistory : public ::testing::Test {
protected:
    void SetUp() override {
        tab.resize(520, 700);
        tab.show();
        openStep(tab, 0, ProcessTypes::cal, StepTypes::cal);
    }
    QString image(const QString& name) {
        QImage im(32, 24, QImage::Format_Grayscale8);
        im.fill(50);
        im.save(dir.filePath(name), "PNG");
        return dir.filePath(name);
    }
    // The stub captures the list by value because it stays installed in the tab after this call
    // returns. Each call is expected to make one undo step, however many files it brings.
    void importFiles(const QStringList& files) {
        tab.askImageFiles = [files](const QString&) { return files; };
        edit(tab, "button_import");
    }
    QStringList rows() {
        QStringList out;
        for (int r = 0; r < tab.table()->rowCount(); ++r) out << tab.table()->item(r, 0)->text();
        return out;
    }

    Input_Tab_Mivra tab;
    QTemporaryDir dir;
};

TEST_F(InputMivraHistory, UndoAndRedoRebuildTheTable) {
    importFiles({image("a.png")});
    importFiles({image("b.png")});
    EXPECT_EQ(rows(), (QStringList{"a.png", "b.png"}));
    tab.button_back_action();
    EXPECT_EQ(rows(), QStringList{"a.png"});
    // The record must step back with the table: two imports less one undo leaves a single image.
    EXPECT_EQ(tab.INPpar()["imList"][0].size(), 1u);
    tab.button_back_action();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(tab.ui().w_SizeImg->isVisibleTo(&tab));
    tab.button_forward_action();
    tab.button_forward_action();
    EXPECT_EQ(rows(), (QStringList{"a.png", "b.png"}));
    // Both images have the same size and the same grey fill, so the second row's tooltip must
    // report the match.
    EXPECT_EQ(tab.table()->item(1, 2)->toolTip().contains("coincident"), true);
}

TEST_F(InputMivraHistory, ContextMenuEntryRunsAfterTheRightClickGuard) {
    importFiles({image("a.png"), image("b.png")});
    // The right-click press raised the process-wide guard; the menu lowers it.
    TABpar::FlagSettingPar = true;
    // Queued before the menu opens, so that it fires while the popup is active. The checks after
    // listContextMenuEvent need the entry to have run by the time that call returns.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String("button_clean")) menu->setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), tab.table()->mapToGlobal(QPoint(5, 5)));
    tab.listContextMenuEvent(tab.table(), &event);
    EXPECT_FALSE(TABpar::FlagSettingPar);
    EXPECT_EQ(tab.INPpar()["filenames"].size(), 0u);
    EXPECT_TRUE(rows().isEmpty());
}

} // namespace
