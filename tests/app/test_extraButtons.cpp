// Every warning that offers an extra action (reset, unlink, go elsewhere,
// open a page) answers Enter and Escape with "OK": a stray key never resets a
// finished step, unlinks one or leaves the window. Each box is opened the
// way a user opens it, and answered with a real key press.

#include "JourneyWindow.h"
#include "UrlRecorder.h"

#include "app/ReleaseAndRelaunch.h"
#include "explorer/ProcessStore.h"

#include <QTest>

namespace {

class ExtraButtonTest : public JourneyWindowTest {
protected:
    void TearDown() override {
        qunsetenv("FLUXA_VERSIONCHECK");
        JourneyWindowTest::TearDown();
    }
    // The child of process row `row` that holds step `type`.
    int childOf(int row, int type) {
        Value& items = explorer().processTree->view().items(row);
        for (std::size_t k = 1; k < items.size(); ++k)
            if (items[k].record()["Step"] == Value(type)) return int(k) - 1;
        throw std::runtime_error("no such step");
    }
    // Step `type` of process `row` shown, as a click on its row does.
    void showStepOf(int row, int type) { clickStepRow(row, childOf(row, type)); }
    // Two PIV processes, step `type` of the second linked to the first's;
    // the second's PIV step shown.
    void secondProcessLinkedAt(int type) {
        newProcess(ProcessTypes::piv);
        explorer().addProcess(ProcessTypes::piv);
        QApplication::processEvents();
        setLinks(window->itemList(), stepItem(1, type)["ind"], stepItem(0, type)["ind"]);
        showStepOf(1, StepTypes::piv);
    }
    ITEpar& stepItem(int row, int type) {
        Value& items = explorer().processTree->view().items(row);
        return static_cast<ITEpar&>(items[std::size_t(childOf(row, type)) + 1].record());
    }
};

// The box opened by `open`, answered with `key`: the text of the button
// that the key chose, and the extra buttons the box carried. A window
// still open after the answer (one that the key opened, a question say)
// fails the test and is closed at once, so that `open` returns.
struct Answer {
    QString chosen;
    QStringList extras;
};
Answer answerWithKey(Qt::Key key, const std::function<void()>& open) {
    Answer answer;
    QPointer<QMessageBox> first;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (first && modal && modal->isVisible() && (modal != first || answered)) {
            ADD_FAILURE() << "a window left open after the answer: "
                          << (box ? box->text() : modal->windowTitle()).toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(0);
            else
                modal->close();
            return;
        }
        if (first || !box || !box->isVisible()) return;
        first = box;
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::YesRole) answer.extras << b->text().remove('&');
        QObject::connect(box, &QMessageBox::buttonClicked,
                         [&](QAbstractButton* b) { answer.chosen = b->text().remove('&'); });
        // Pressed outside this poll, so that the poll sees what the key opens.
        QTimer::singleShot(0, box, [&, box] {
            QTest::keyClick(box, key);
            answered = true;
        });
    });
    poll.start(5);
    open();
    waitFor([&] { return answered && !QApplication::activeModalWidget(); });
    poll.stop();
    QApplication::processEvents();
    return answer;
}

} // namespace

TEST_F(ExtraButtonTest, EnterAndEscapeAnswerOkInEveryBoxWithAnExtraButton) {
    struct Row {
        const char* what;
        QStringList extras;
        std::function<void()> setUp;   // the window before the box
        std::function<void()> open;    // what the user does
        std::function<void()> expectUnchanged;
    };
    UrlRecorder urls({"http", "https"});
    const Row rows[] = {
        {"an edit of a finished step",
         {"Reset step!"},
         [&] {
             newProcess(ProcessTypes::piv);
             markFinished(*window, stepItem(0, StepTypes::piv));
             showStepOf(0, StepTypes::piv);
             ASSERT_EQ(stepItem(0, StepTypes::piv)["flagRun"].toInt(), RunState::finalized);
         },
         [&] { typeRoot(QStringLiteral("changed")); },
         [&] {
             EXPECT_EQ(stepItem(0, StepTypes::piv)["flagRun"].toInt(), RunState::finalized);
             EXPECT_NE(output().TABpar()["root"].toText(), QStringLiteral("changed"));
         }},
        {"an edit of a linked step",
         {"Unlink step!"},
         [&] { secondProcessLinkedAt(StepTypes::piv); },
         [&] { typeRoot(QStringLiteral("changed")); },
         [&] {
             EXPECT_TRUE(stepItem(1, StepTypes::piv)["link"].isList());
             EXPECT_FALSE(stepItem(1, StepTypes::piv)["link"].list().empty());
         }},
        {"the step button of a linked step",
         {"Unlink step", "Go to linked step"},
         [&] { secondProcessLinkedAt(StepTypes::min); },
         [&] { explorer().stepButtonBar->buttons.value(StepTypes::min)->click(); },
         [&] {
             EXPECT_FALSE(stepItem(1, StepTypes::min)["link"].list().empty());
             EXPECT_EQ(window->TREpar()["process"].toInt(), 1) << "the selection stays";
         }},
        {"the example data of the Input tab",
         {"Download data!"},
         [&] {
             newProcess(ProcessTypes::piv);
             showStepOf(0, StepTypes::piv);
         },
         [&] { input().inpUi().button_data->click(); },
         [&] { EXPECT_TRUE(urls.opened.isEmpty()); }},
        {"the download button of an older version",
         {"Go to the download page!"},
         [&] {
             qputenv("FLUXA_VERSIONCHECK", "false");
             window->show();
             ASSERT_TRUE(waitForPool());
             window->release()->applyRelease(1, QStringLiteral("0.2.6"), QStringLiteral("9.0.0"));
         },
         [&] { form().button_Fluxa_download->click(); },
         [&] { EXPECT_TRUE(urls.opened.isEmpty()); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        window.reset();
        make();
        r.setUp();
        ASSERT_FALSE(HasFatalFailure());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // The window active again, as a click on it makes it.
            activate();
            const Answer a = answerWithKey(key, r.open);
            EXPECT_EQ(a.extras, r.extras) << (key == Qt::Key_Return ? "Enter" : "Escape");
            EXPECT_EQ(a.chosen, QStringLiteral("OK")) << (key == Qt::Key_Return ? "Enter" : "Escape");
            r.expectUnchanged();
        }
    }
}
