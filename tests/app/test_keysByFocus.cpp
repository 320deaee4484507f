// Keys two parts of the window share, pressed as a user presses them: the
// part that holds the focus takes the key, and the other one stays quiet.

#include "JourneyFixture.h"

#include "tests/UrlRecorder.h"
#include "ui_Vis_Tab.h"

#include <QDoubleSpinBox>
#include <QTest>

namespace {

// The messages Qt prints on the console while it lives (they still reach
// the console too).
class ConsoleMessages {
public:
    ConsoleMessages() {
        self_ = this;
        previous_ = qInstallMessageHandler(&take);
    }
    ~ConsoleMessages() {
        qInstallMessageHandler(previous_);
        self_ = nullptr;
    }
    QStringList lines;

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!self_) return;
        self_->lines << text;
        if (self_->previous_) self_->previous_(type, context, text);
    }
    static inline ConsoleMessages* self_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

class KeysByFocusTest : public JourneyTest {
protected:
    // A PIV step whose Vis tab shows its first image, brought into view
    // with its button.
    void showAnImageInTheVisTab() {
        make();
        newProcess(ProcessTypes::piv);
        ASSERT_FALSE(HasFatalFailure());
        showStep(StepTypes::piv);
        typeImageFolder(imgFolder());
        ASSERT_FALSE(HasFatalFailure());
        Vis_Tab& vis = visTab();
        ASSERT_TRUE(vis.buttonTab());
        vis.buttonTab()->click();
        ASSERT_TRUE(waitFor([&] { return vis.formBuilt() && !vis.liveDrawPending() && vis.imgshow; }));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    double shownMax() { return visTab().vis()["max"].toDouble(); }
    // The top level typed into its spin, key by key, and Enter.
    void typeMax(double value) {
        QDoubleSpinBox* spin = visTab().visUi().spin_max;
        focusOn(spin);
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        QTest::keyClick(spin, Qt::Key_Return);
        QApplication::processEvents();
    }
    void focusOn(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
    // Ctrl+G pressed where the focus is, until `acted`: a button's shortcut
    // clicks it as an animated click, a moment later.
    void pressCtrlG(const std::function<bool()>& acted) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_G, Qt::ControlModifier);
        waitFor(acted, 1000);
        QApplication::processEvents();
    }
};

} // namespace

// Ctrl+G is the Guide ("?" > "Guide") and the Vis tab's "Restore default
// levels for the colormap": inside the Vis tab it restores the levels,
// anywhere else it opens the Guide, and Qt never finds the key ambiguous.
TEST_F(KeysByFocusTest, CtrlGRestoresTheLevelsInTheVisTabAndOpensTheGuideElsewhere) {
    showAnImageInTheVisTab();
    ASSERT_FALSE(HasFatalFailure());
    Vis_Tab& vis = visTab();
    const double byDefault = shownMax();
    ASSERT_GT(byDefault, 2);
    ASSERT_TRUE(vis.visUi().button_restore->toolTip().contains(QStringLiteral("Ctrl+G")));
    UrlRecorder desktop({QStringLiteral("file")});
    ConsoleMessages console;

    const struct {
        const char* where;
        QWidget* focus;
        bool inVis;
    } cases[] = {
        {"the Vis tab's level spin", vis.visUi().spin_min, true},
        {"the Vis tab's plot", vis.visUi().plot, true},
        {"the Vis tab's map variable", vis.visUi().combo_map_var, true},
        {"the Input tab's folder", input().inpUi().line_edit_path, false},
        {"the Output tab's root", output().outUi().line_edit_root, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        desktop.opened.clear();
        typeMax(byDefault / 2);
        ASSERT_EQ(shownMax(), byDefault / 2);
        focusOn(c.focus);
        ASSERT_FALSE(HasFatalFailure());
        pressCtrlG([&] { return shownMax() == byDefault || !desktop.opened.isEmpty(); });
        if (c.inVis) {
            EXPECT_EQ(shownMax(), byDefault) << "the levels restored";
            EXPECT_EQ(desktop.opened, QList<QUrl>()) << "no Guide";
        } else {
            EXPECT_EQ(shownMax(), byDefault / 2) << "the levels kept";
            EXPECT_EQ(desktop.opened.size(), 1) << "the Guide";
        }
    }
    EXPECT_EQ(console.lines.filter(QStringLiteral("Ambiguous")), QStringList());
}
