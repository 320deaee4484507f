// Ctrl+R, the calibration list's import as its tooltip names it, pressed
// as a user presses it: it imports wherever the focus is, except in the
// explorer's trees, whose own keys take it first (Ctrl+R is their Restore,
// which does nothing outside the bin).

#include "WindowCommands.h"

#include "calibration/Calibration_Tab.h"
#include "ui_Calibration_Tab.h"

namespace {

class CalibrationKeysTest : public WindowCommandsTest {
protected:
    Calibration_Tab& calibration() { return *static_cast<Calibration_Tab*>(window->w_Calibration()); }
    // Ctrl+R pressed on the widget that has the focus; whether the import
    // asked for files.
    bool ctrlRImports() {
        bool asked = false;
        calibration().askCalibrationFiles = [&asked] {
            asked = true;
            return QStringList();
        };
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_R, Qt::ControlModifier);
        // A button's shortcut clicks it as an animated click, a moment later.
        waitFor([&asked] { return asked; }, 1000);
        return asked;
    }
    void focusOn(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
};

} // namespace

TEST_F(CalibrationKeysTest, CtrlRImportsCalibrationFilesUnlessAnExplorerTreeHasTheFocus) {
    start(QStringLiteral("keys"));
    activate();
    did(addProcess(ProcessTypes::cal));
    ASSERT_TRUE(clickStep(0, 0));
    ASSERT_TRUE(calibration().ui().button_import->toolTip().contains(QStringLiteral("Ctrl+R")));
    ASSERT_EQ(QApplication::focusWidget(), explorer().processTree) << "the step row just clicked";
    EXPECT_FALSE(ctrlRImports()) << "the list's own key";
    for (QWidget* w : {static_cast<QWidget*>(calibration().ui().spin_ncam), static_cast<QWidget*>(window.get())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        focusOn(w);
        EXPECT_TRUE(ctrlRImports());
    }
    focusOn(explorer().projectTree);
    EXPECT_FALSE(ctrlRImports()) << "the project tree's own key";
}
