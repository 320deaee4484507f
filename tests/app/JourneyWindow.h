#pragma once
// The window driven as a user drives it, for the journey tests: the
// explorer's buttons, the tabs' own widgets, Run, and every message box
// shown on the way collected (answered with its default button).

#include "ModalTools.h"
#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "app/RunQueue.h"
#include "app/WorkerPool.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/FolderLoop.h"
#include "explorer/ProcessButtons.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tabs/output/Output_Tab.h"
#include "tabs/process/Process_Tab.h"
#include "ui_Input_Tab.h"
#include "ui_Output_Tab.h"
#include "ui_Process_Tab.h"
#include "ui_gFluxa.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

class JourneyWindowTest : public WindowTest {
protected:
    Ui_gFluxa& form() { return window->form(); }
    Fluxa_Explorer& explorer() { return *form().Explorer; }
    Input_Tab& input() { return *dynamic_cast<Input_Tab*>(window->w_Input()); }
    Output_Tab& output() { return *dynamic_cast<Output_Tab*>(window->w_Output()); }
    Process_Tab& process() { return *dynamic_cast<Process_Tab*>(window->w_Process()); }
    Value shownStep() { return window->form().tabAreaWidget->TABpar()["ind"]; }
    ITEpar& item(int step) { return *itemAt(window->itemList(), ItemAddress::of(0, 0, 0, step, 0)); }

    // Shows the window, waits for its pool and makes a new project holding
    // a new process of `type`.
    void newProcess(int type) {
        gFluxa& w = *window;
        w.show();
        ASSERT_TRUE(waitForPool());
        ASSERT_TRUE(w.workerPool().FlagParPoolInit());
        explorer().projectActionBar->button("new")->click();
        QApplication::processEvents();
        ASSERT_EQ(w.itemList().list()[0].size(), 1u);
        explorer().addProcess(type);
        QApplication::processEvents();
    }
    // How the collected boxes are answered: a click on the default button,
    // or a real Enter key press on the box.
    enum class BoxAnswer { defaultButton, enterKey };
    // Every message box shown until the test ends: its text, answered as
    // `how` says (No to a question that starts as one of `answerNo`); a box
    // that the answer does not close is closed. The collecting ends with
    // `owner` (by default the window).
    void collectBoxes(BoxAnswer how = BoxAnswer::defaultButton, QObject* owner = nullptr) {
        collecting = true;
        auto* poll = new QTimer(owner ? owner : window.get());
        QObject::connect(poll, &QTimer::timeout, [this, how] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || answered.contains(box)) return;
            answered << QPointer<QWidget>(box);
            boxes << box->text();
            QAbstractButton* no = box->button(QMessageBox::No);
            if (no && std::any_of(answerNo.begin(), answerNo.end(),
                                  [&](const QString& start) { return box->text().startsWith(start); }))
                no->click();
            else if (how == BoxAnswer::enterKey)
                QTest::keyClick(box, Qt::Key_Return);
            else if (QAbstractButton* b = box->defaultButton())
                b->click();
            if (box->isVisible()) box->done(0);
        });
        poll->start(5);
    }
    // The window made active, as a click on it makes it.
    void activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The Output root typed into its field with real keys and committed
    // with Enter.
    void typeRoot(const QString& root) {
        QLineEdit* field = output().outUi().line_edit_root;
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
        field->selectAll();
        QTest::keyClicks(field, root);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // "Copy for process loop" as a user gives it: a click on process row
    // `row`, Ctrl+L, `folders` chosen, Proceed with the codes the dialog
    // starts with; returns once the dialog has closed.
    void copyForProcessLoop(int row, const QStringList& folders) {
        ProcessTree* tree = explorer().processTree;
        tree->setCurrentItem(tree->topLevelItem(row));
        explorer().processTree_item_selection(tree);
        QApplication::processEvents();
        ProcessLoop::chooseDirectories = [folders](QWidget*) { return folders; };
        const auto reset = qScopeGuard([] { ProcessLoop::chooseDirectories = nullptr; });
        bool proceeded = false;
        whenModal([&proceeded](QWidget* dialog) {
            if (!qobject_cast<FolderLoopDialog*>(dialog)) return;
            if (QAbstractButton* proceed = buttonWithText(dialog, QStringLiteral("Proceed"))) {
                proceed->click();
                proceeded = true;
            }
        });
        QTest::keyClick(tree, Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(proceeded) << "the loop dialog opened and went on";
    }
    // Shows a step as its step button does.
    void showStep(int type) {
        explorer().stepButtonBar->buttons.value(type)->click();
        QApplication::processEvents();
    }
    // Types a folder into the Input tab and waits for the scan and import;
    // `withKeys`: key by key and Enter, into the field clicked on.
    void typeImageFolder(const QString& folder, bool withKeys = false) {
        QLineEdit* path = input().inpUi().line_edit_path;
        if (withKeys) {
            QTest::mouseClick(path, Qt::LeftButton);
            path->selectAll();
            QTest::keyClicks(path, folder);
            QTest::keyClick(path, Qt::Key_Return);
        } else {
            path->setText(folder);
            emit path->returnPressed();
        }
        // The scan and the import run in the background.
        ASSERT_TRUE(
            waitFor([&] { return !input().FlagAsyncCallEvaluation() && !input().imTreeWidget()->imTree->itemWorker; }));
        QApplication::processEvents();
    }
    // Output folder and root through the Output tab ("Same as input" off).
    void chooseOutputFolder(const QString& folder, const QString& root) {
        Ui_OutputTab& ui = output().outUi();
        if (ui.radio_Same_as_input->isChecked()) ui.radio_Same_as_input->click();
        ASSERT_FALSE(output().TABpar()["FlagSame_as_input"].toBool());
        ui.line_edit_path->setText(folder);
        emit ui.line_edit_path->returnPressed();
        ui.line_edit_root->setText(root);
        emit ui.line_edit_root->returnPressed();
        QApplication::processEvents();
        EXPECT_EQ(output().TABpar()["root"].toText(), root);
    }
    // A combo entry chosen by its text, as a user picks it.
    static void choose(QComboBox* combo, const QString& text) {
        const int k = combo->findText(text);
        ASSERT_GE(k, 0) << text.toStdString();
        combo->setCurrentIndex(k);
        emit combo->activated(k);
        QApplication::processEvents();
    }
    void choosePreset(const QString& preset) { choose(process().ui().combo_top, preset); }
    // Presses Run and waits for the queue to end.
    void pressRun(int timeoutMs = 50000) {
        if (!collecting) collectBoxes();
        collecting = true;
        QSignalSpy ended(window->runQueue(), &RunQueue::runFinished);
        form().button_Run->click();
        // A refused queue ends at once, without a run.
        ASSERT_TRUE(ended.count() > 0 || !boxes.isEmpty() || ended.wait(timeoutMs));
        ASSERT_TRUE(waitFor([this] { return window->FlagRun() == RunControl::idle; }));
    }

    // Quits with `how` (the window's close by default): the quitting
    // question is the only box, answered as the collected boxes are, and the
    // window closes.
    void quitAskedOnce(const std::function<void()>& how = {}) {
        boxes.clear();
        if (how)
            how();
        else
            window->close();
        QApplication::processEvents();
        EXPECT_EQ(boxes, QStringList{"Are you sure you want to proceed with quitting?"});
        ASSERT_TRUE(window->FlagClosing());
    }

    QTemporaryDir tmp;
    QStringList boxes;
    QStringList answerNo;
    QList<QPointer<QWidget>> answered;
    bool collecting = false;
};
