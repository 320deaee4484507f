/*
 * Opens real message, question, input and example-data boxes and checks what the user would see
 * and what the caller gets back. A box that waits for an answer blocks its caller, so a test first
 * registers a callback with whenModal or boxesAnswered, then makes the blocking call. The callback
 * inspects the live box, copies what it finds into locals captured by reference and closes the
 * box. The expectations on those locals run once the call has returned. Timed boxes close on their
 * own and a box without buttons returns at once, so these need no callback. The last tests cover
 * two small widget helpers and the box that opens a web address.
 */
#include "ModalTools.h"
#include "PrintCapture.h"
#include "UrlRecorder.h"

#include "core/Fluxa_dialogs.h"
#include "core/exampleDataDialog.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Deletions requested with deleteLater wait for an event loop, and the test body runs outside one.
// Sending the DeferredDelete events here, for all receivers, destroys closed boxes at once, so a
// guarded pointer can be checked for null straight afterwards.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A main window with its Input tab and screen geometry as properties.
struct FakeMainWindow {
    // Declared before input because members are initialised in order of declaration and input
    // takes this window as its parent. The window owns input and deletes it.
    QWidget window;
    QWidget* input = new QWidget(&window);
    FakeMainWindow() {
        // Stored as a QObject pointer and not as a QWidget pointer, since a QVariant remembers the
        // exact type it was given.
        window.setProperty("w_Input", QVariant::fromValue<QObject*>(input));
        // The numbers set here come back in the expectations: this rectangle gives the screen
        // centre near (500, 400), the 17 pixel font must reach the box, and the width of 640
        // halves to the 320 expected of an input dialog.
        window.setProperty("maximumGeometry", QRect(0, 0, 1000, 800));
        QFont f = window.font();
        f.setPixelSize(17);
        window.setFont(f);
        window.resize(640, 480);
    }
};

} // namespace

TEST(WarningDialog, EmptyMessageOpensNothing) {
    // The count is compared with itself later, not with zero, because other top-level widgets may
    // exist already.
    const int before = QApplication::topLevelWidgets().size();
    EXPECT_TRUE(warningDialog(nullptr, "").isNull());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(WarningDialog, TimeOutClosesWithResultZero) {
    QElapsedTimer clock;
    clock.start();
    // Blocks until the 100 ms have passed, as nothing here presses a button. The returned pointer
    // is still valid after closing, so the result and title can be read until flushDeletes
    // destroys the box.
    auto box = warningDialog(nullptr, "closes itself", {.time_milliseconds = 100});
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(box->result(), 0);
    EXPECT_FALSE(box->isVisible());
    // The bound is below 100 because a coarse Qt timer may fire about 5% early, here at 95 ms.
    EXPECT_GE(clock.elapsed(), 90);
    EXPECT_EQ(box->windowTitle(), "Warning!");
    flushDeletes();
    EXPECT_TRUE(box.isNull());
}

TEST(WarningDialog, ExtraButtonRunsItsActionOnce) {
    // The same box is answered in two ways: through the extra button, which must run its action
    // once, and through OK, which must leave the action alone.
    for (const QString& press : {QString("Unlink step!"), QString("OK")}) {
        int runs = 0;
        QStringList buttons;
        whenModal([&](QWidget* box) {
            // Button texts may carry an ampersand that marks the keyboard shortcut, so "&OK" is
            // recorded as "OK" before the comparison.
            for (auto* b : box->findChildren<QPushButton*>())
                buttons << b->text().remove('&');
            buttonWithText(box, press)->click();
        });
        auto box = warningDialog(nullptr, "Linked step", {.addButton = {{"Unlink step!", [&] { ++runs; }}}});
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(buttons.contains("OK") && buttons.contains("Unlink step!"))
            << buttons.join(',').toStdString();
        if (press == "OK") {
            EXPECT_EQ(runs, 0);
        } else {
            EXPECT_EQ(runs, 1);
            // The extra button leaves the same result as a timeout, so a caller learns of the
            // press through the action and not through the result.
            EXPECT_EQ(box->result(), 0);
        }
    }
}

// Enter and Escape answer Ok, with one or two extra buttons; the extra
// buttons keep their Yes role and never run from a key.
TEST(WarningDialog, EnterAndEscapeAnswerOkNeverTheExtraButton) {
    // One set with a single extra button and one with two. By itself Qt takes Escape as a lone
    // button, a Cancel button or a single button of the Reject or No role. OK beside Yes-role
    // buttons is none of these, so the dialog has to tie Escape to OK explicitly.
    const std::vector<std::vector<QString>> extras{{"Reset step!"}, {"Unlink step", "Go to linked step"}};
    for (const auto& labels : extras)
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            int runs = 0;
            WarningOptions options;
            // All extra buttons of a box share one counter, so a run of any of them shows up in
            // the same check.
            for (const QString& l : labels) options.addButton.push_back({l, [&] { ++runs; }});
            QString clicked;
            bool yesRoles = true;
            whenModal([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_TRUE(box);
                for (const QString& l : labels)
                    yesRoles = yesRoles && box->buttonRole(buttonWithText(box, l)) == QMessageBox::YesRole;
                // Records which button Qt regards as pressed. A key that closed the box without
                // pressing a button would leave the text empty and fail the comparison with OK.
                QObject::connect(box, &QMessageBox::buttonClicked,
                                 [&](QAbstractButton* b) { clicked = b->text().remove('&'); });
                QTest::keyClick(box, key);
                // Lets the blocking call return even when the key did not close the box. done()
                // presses no button, so the recorded text stays empty and the test fails instead
                // of hanging.
                if (box->isVisible()) box->done(0);
            });
            warningDialog(nullptr, "Already executed", options);
            // Names the failing combination, for example "Reset step! / key 16777220" for Return.
            const std::string row = labels.front().toStdString() + " / key " + std::to_string(key);
            EXPECT_EQ(clicked, "OK") << row;
            EXPECT_EQ(runs, 0) << row;
            EXPECT_TRUE(yesRoles) << row;
        }
}

TEST(WarningDialog, WithoutButtonsReturnsTheOpenBox) {
    // With flagNoButtons the call returns while the box is still showing, so the caller has to
    // close it.
    auto box = warningDialog(nullptr, "working...", {.title = "Busy", .flagNoButtons = true});
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowTitle(), "Busy");
    EXPECT_TRUE(box->buttons().isEmpty());
    box->close(); // neither the user nor close() shuts a box without buttons
    EXPECT_TRUE(box->isVisible());
    // done() hides the box where close() did not. Its deletion is deferred again, hence the flush
    // before the pointer is checked.
    box->done(0);
    flushDeletes();
    EXPECT_TRUE(box.isNull());
}

TEST(WarningDialog, SharedLookOnTheMainWindow) {
    FakeMainWindow main;
    QWidget* parentSeen = nullptr;
    int pixelSize = 0;
    QStringList families;
    QPoint centre;
    QSize picture;
    // Everything is read inside the callback, while the box is on screen with its final font,
    // geometry and parent.
    whenModal([&](QWidget* box) {
        parentSeen = box->parentWidget();
        pixelSize = box->font().pixelSize();
        for (auto* label : box->findChildren<QLabel*>())
            families << label->font().family();
        // QRect::center() of the 1000 by 800 rectangle at the origin is (499, 399) in whole
        // pixels, and an odd box size can shift it once more. The checks therefore allow 2 pixels
        // around (500, 400).
        centre = box->geometry().center();
        for (auto* label : box->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) picture = label->pixmap().size();
        // Setting this variable to an existing folder saves a picture of the box for a look by
        // eye. The checks do not depend on it.
        if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
            box->grab().save(qEnvironmentVariable("FLUXA_GRAB_DIR") + "/warningDialog.png");
        buttonWithText(box, "OK")->click();
    });
    // Larger than the box shows and twice as wide as high: 200 x 100 must come out as 64 x 32,
    // which proves both the size limit and the kept proportions.
    QPixmap big(200, 100);
    big.fill(Qt::red);
    warningDialog(&main.window, "Centred on the screen\nwith a picture",
                  {.flagScreenCenter = true, .pixmap = big, .addButton = {{"Unlink step!", [] {}}}});
    // The box hangs on the widget found through the w_Input property, not on the window that was
    // passed in.
    EXPECT_EQ(parentSeen, main.input);
    EXPECT_EQ(pixelSize, 17);
    // Without this the loop below would pass on an empty list and check no font at all.
    ASSERT_FALSE(families.isEmpty());
    for (const QString& f : families)
        EXPECT_EQ(f, fontName);
    EXPECT_LE(std::abs(centre.x() - 500), 2);
    EXPECT_LE(std::abs(centre.y() - 400), 2);
    EXPECT_EQ(picture, QSize(64, 32));
}

TEST(WarningDialog, UnreadableIconFileIsReported) {
    // Has to exist before the box is opened, since the message about the icon is printed during
    // that call.
    PrintCapture cap;
    // The 1 ms limit closes the box without a callback. A missing icon file is reported on the
    // console and the box still opens.
    auto box = warningDialog(nullptr, "icon", {.time_milliseconds = 1, .icon = QString("/no/such/icon.png")});
    EXPECT_FALSE(box.isNull());
    EXPECT_TRUE(cap.contains("Error while reading the window icon from the file /no/such/icon.png:\n"));
}

TEST(QuestionDialog, AnswersAndClosing) {
    struct Case {
        const char* action;
        bool expected;
    };
    // Closing the box without choosing counts as a refusal, so "close" expects the same false as
    // "No".
    for (const Case c : {Case{"Yes", true}, Case{"No", false}, Case{"close", false}}) {
        QString title;
        bool yesIsDefault = false;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            // The default button is the one Enter presses, so Enter means Yes in this box.
            yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
            if (QString(c.action) == "close")
                box->close();
            else
                buttonWithText(box, c.action)->click();
        });
        EXPECT_EQ(questionDialog(nullptr, "Are you sure you want to proceed with quitting?"), c.expected)
            << c.action;
        EXPECT_EQ(title, "Warning!");
        EXPECT_TRUE(yesIsDefault);
    }
}

// The hook that the start sets while its splash is up runs once before each
// box that waits for an answer shows, and never for a box that asks nothing.
TEST(MessageBoxes, TheHookRunsBeforeEachBoxThatWaitsForAnAnswer) {
    struct Case {
        const char* box;
        std::function<void()> open;
        int runs;
    };
    // Registers the callback that closes the next box. The cases call it before the dialog
    // function, joined by a comma operator, which guarantees that order.
    const auto closeWhenOpen = [] { whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->done(0); }); };
    const Case cases[] = {
        {"warning", [&] { closeWhenOpen(), warningDialog(nullptr, "Told"); }, 1},
        {"timed warning", [] { warningDialog(nullptr, "Told for a while", {.time_milliseconds = 50}); }, 1},
        {"question", [&] { closeWhenOpen(), questionDialog(nullptr, "Asked?"); }, 1},
        {"input", [&] { closeWhenOpen(), inputDialog(nullptr, "Debug", "Typed:"); }, 1},
        {"without buttons",
         [] {
             // This box does not wait, so it is closed by hand. The hook must not run for it,
             // hence the expected count of 0.
             if (auto box = warningDialog(nullptr, "working...", {.flagNoButtons = true})) box->done(0);
         },
         0},
    };
    for (const Case& c : cases) {
        int runs = 0;
        QStringList shownAtRun;
        // Besides counting, the hook lists the dialogs visible at that moment. The list must stay
        // empty, which proves that the hook runs before the box appears and not just after.
        setBeforeBoxShown([&] {
            ++runs;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(w) && w->isVisible()) shownAtRun << w->windowTitle();
        });
        c.open();
        // The hook captures the locals of this loop pass by reference, so it has to be cleared
        // before they go out of scope.
        setBeforeBoxShown({});
        flushDeletes();
        EXPECT_EQ(runs, c.runs) << c.box;
        EXPECT_EQ(shownAtRun, QStringList()) << c.box << ": already on screen";
    }
}

namespace {

// A folder name wider than any box, as a program kept deep in a campaign's
// folders names it.
QString wideFolderMessage(const QString& campaign) {
    // The 43 characters of the cylinder campaign name repeated four times make 172. With "/data/"
    // and "run042" the folder has 184 characters without a space, so wrapping at spaces cannot fit
    // it into a box.
    const QString folder = "/data/" + campaign.repeated(4) + "run042";
    return "The module libfluxa_calfit.so cannot be loaded. It was looked for in:\n- " + folder + ": no such file";
}

// The warning and the question, each opened on `message`.
struct BoxKind {
    // Used as the trace label and in the name of a saved picture, so a failure tells which of the
    // two dialogs it belongs to.
    const char* box;
    std::function<void(const QString&)> open;
};
const BoxKind boxKinds[] = {
    {"warning", [](const QString& message) { warningDialog(nullptr, message); }},
    {"question", [](const QString& message) { questionDialog(nullptr, message); }},
};

// As the user sees a box: its events handled until it rests.
void settle() {
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
}

// The room a box's label has and the size its text is laid out in.
struct LabelLayout {
    QSize room, laidOut;
    QString text;
};
// Looks the text label up by the object name Qt gives it inside a message box. The document's
// sizes are fractional and are rounded up, so a line of 300.2 pixels counts as 301 and cannot pass
// as fitting into 300.
LabelLayout labelLayout(QWidget* box) {
    LabelLayout layout;
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    if (!label) return layout;
    layout.room = label->contentsRect().size();
    layout.text = label->text();
    // The label draws its text through a document of its own.
    if (auto* document = label->findChild<QTextDocument*>())
        layout.laidOut = QSize(int(std::ceil(document->idealWidth())), int(std::ceil(document->size().height())));
    return layout;
}

void expectAllShown(const LabelLayout& layout, const QString& message) {
    // A failed ASSERT leaves this helper and not the calling test, so the size comparisons are
    // skipped while the caller carries on.
    ASSERT_TRUE(layout.laidOut.isValid()) << "the label's text was found";
    EXPECT_LE(layout.laidOut.width(), layout.room.width()) << "no line runs off the box";
    EXPECT_LE(layout.laidOut.height(), layout.room.height()) << "every line is shown";
    // The line breaks must come from the layout alone. Characters inserted into the text to force
    // a break would show up here.
    EXPECT_EQ(layout.text, message) << "the text itself unchanged";
}

// The paint events `widget` gets while it lives.
class PaintCounter : public QObject {
public:
    // The widget does not own the counter. Qt removes an event filter when the filter object is
    // destroyed, so a counter on the stack stops listening at the end of its scope.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // The base class returns false, which lets the event go on to the widget. Counting
        // therefore does not suppress the painting it measures.
        return QObject::eventFilter(watched, event);
    }
};

// The paints the label of `box` gets over a run of the event loop in
// which nothing changes.
int restingPaints(QWidget* box) {
    PaintCounter counter(box->findChild<QLabel*>("qt_msgbox_label"));
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    return counter.paints;
}

} // namespace

// The box breaks the name inside, so that none of it runs off the box, and
// shows every line.
TEST(MessageBoxes, AFolderNameWiderThanTheBoxBreaksInsideIt) {
    const QString message = wideFolderMessage("cylinder_wake_Re3900_stereo_PIV_plane_z05D_");
    for (const BoxKind& b : boxKinds) {
        SCOPED_TRACE(b.box);
        LabelLayout shown;
        whenModal([&](QWidget* box) {
            settle();
            // The picture is thrown away. Rendering the box makes the label lay out and paint its
            // text, so the sizes read next are those of a drawn box.
            box->grab();
            shown = labelLayout(box);
            static_cast<QDialog*>(box)->done(0);
        });
        b.open(message);
        expectAllShown(shown, message);
    }
}

// A box waiting for its answer, drawn once, rests until something changes
// (it used to draw itself again and again, a core busy while it waited),
// and a new text is laid out with its long words broken again.
TEST(MessageBoxes, AShownBoxRestsUntilItsTextChanges) {
    const QString message = wideFolderMessage("cylinder_wake_Re3900_stereo_PIV_plane_z05D_");
    const QString changed = wideFolderMessage("jet_in_crossflow_tomographic_volume_slice_");
    for (const BoxKind& b : boxKinds) {
        SCOPED_TRACE(b.box);
        // Starts at -1, so the checks for 0 fail if the callback never ran.
        int paintsAtRest = -1, paintsAfterChange = -1;
        LabelLayout shown;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            settle();
            // Makes sure of at least one paint before counting begins. The settle that follows
            // absorbs whatever that paint sets off.
            box->grab();
            settle();
            paintsAtRest = restingPaints(box);
            // Changing the text of the open box requires a new layout. Its sizes are read after
            // settling, and a second count shows that the box comes to rest again.
            box->setText(changed);
            settle();
            shown = labelLayout(box);
            paintsAfterChange = restingPaints(box);
            if (qEnvironmentVariableIsSet("FLUXA_GRAB_DIR"))
                box->grab().save(qEnvironmentVariable("FLUXA_GRAB_DIR") + "/restingBox_" + b.box + ".png");
            box->done(0);
        });
        b.open(message);
        EXPECT_EQ(paintsAtRest, 0);
        EXPECT_EQ(paintsAfterChange, 0);
        expectAllShown(shown, changed);
    }
}

TEST(InputDialog, AcceptedCancelledAndMasked) {
    FakeMainWindow main;
    // The dialog is closed both ways with the same text typed, so the two passes can differ in the
    // ok flag alone.
    for (const bool accept : {true, false}) {
        int width = 0;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        bool completer = false;
        // The edit field lives inside the dialog, so its echo mode and completer are copied here,
        // before the dialog closes.
        whenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(dialog);
            auto* edit = dialog->findChild<QLineEdit*>();
            width = dialog->width();
            echo = edit->echoMode();
            completer = edit->completer() != nullptr;
            edit->setText("typed");
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        const auto [ok, text] = inputDialog(&main.window, "Debug", "Insert password for debug mode:",
                                            {.completer_list = {"alpha", "beta"}, .flagPassword = true});
        EXPECT_EQ(ok, accept);
        // The typed text comes back after a cancel too, so a caller must test ok before using it.
        EXPECT_EQ(text, "typed");
        EXPECT_EQ(width, 320); // half the parent's width
        EXPECT_EQ(echo, QLineEdit::Password);
        EXPECT_TRUE(completer);
    }
}

TEST(InputDialog, GivenWidthWithoutParent) {
    int width = 0;
    whenModal([&](QWidget* w) {
        width = w->width();
        static_cast<QDialog*>(w)->reject();
    });
    // Nothing was typed and the dialog was rejected, so the pair holds false and an empty text.
    EXPECT_EQ(inputDialog(nullptr, "Name", "New name:", {.width = 300}), std::make_pair(false, QString()));
    EXPECT_EQ(width, 300);
}

// A non-default duration is set first, because a helper that changed it and did not put it back
// would otherwise go unnoticed.
TEST(WidgetChores, ShowTipKeepsTheWidgetsDuration) {
    QWidget w;
    w.setToolTipDuration(1234);
    showTip(&w, "copied");
    EXPECT_EQ(w.toolTipDuration(), 1234);
}

TEST(WidgetChores, CleanTreeDestroysEveryItem) {
    QTreeWidget tree;
    int alive = 0;
    // Counts live items through its constructor and destructor. An item that was taken out of the
    // tree but not deleted would leave the counter above 0.
    struct Item : QTreeWidgetItem {
        int* alive;
        explicit Item(int* a) : alive(a) { ++*alive; }
        ~Item() override { --*alive; }
    };
    // Three branches of top item, child and grandchild give 3 x 3 = 9 items, so the deeper levels
    // are covered and not just the top one.
    for (int i = 0; i < 3; ++i) {
        auto* top = new Item(&alive);
        tree.addTopLevelItem(top);
        auto* child = new Item(&alive);
        top->addChild(child);
        child->addChild(new Item(&alive));
    }
    ASSERT_EQ(alive, 9);
    clean_tree(&tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(alive, 0);
}

// The example-data box opens its address only on its button, and only web
// addresses and documents; a refused address is named in a warning.
TEST(ExampleDataDialog, OpensTheAddressOnlyOnItsButton) {
    // Holds a real document for the local-file case. The folder and its content are removed when
    // the test ends.
    QTemporaryDir dir;
    const QString document = dir.filePath("README.md");
    {
        // The inner scope closes the file, which writes its content to disk before any box refers
        // to it.
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Test images\n");
    }
    const QString documentUrl = QUrl::fromLocalFile(document).toString();
    struct Case {
        QString url;
        QString press;
        bool opened;
    };
    // Two addresses are opened, the web archive and the local document. The same web address stays
    // closed after OK, and a file that is no document and a script address are turned down despite
    // the button.
    const Case cases[] = {
        {"https://example.org/data/piv.zip", "Download data!", true},
        {"https://example.org/data/piv.zip", "OK", false},
        {documentUrl, "Download data!", true},
        {"file:///bin/sh", "Download data!", false},
        {"javascript:alert(1)", "Download data!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " / " + c.press.toStdString());
        // Takes the schemes of the refused cases too, so an address wrongly let through would
        // appear in its list.
        UrlRecorder desktop({"https", "http", "file", "javascript"});
        PrintCapture console;
        QWidget tab;
        QStringList titles;
        QWidget* owner = nullptr;
        const QStringList texts = boxesAnswered(
            [&] { downloadExampleData(&tab, c.url); },
            [&](const QString&) {
                // The owner is taken from the first box, which must belong to the tab. The first
                // box gets the button of the case, and a warning that follows gets an empty
                // answer.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                titles << box->windowTitle();
                if (titles.size() == 1) owner = box->parentWidget();
                return titles.size() == 1 ? c.press : QString();
            });
        flushDeletes();
        const bool refused = !c.opened && c.press != "OK";
        // Stops the test before titles and texts are indexed, since a missing warning would put
        // index 1 out of range.
        ASSERT_EQ(texts.size(), refused ? 2 : 1);
        EXPECT_EQ(titles[0], "Download test data");
        EXPECT_EQ(texts[0], "Test data are available at the following link:\n" + c.url);
        EXPECT_EQ(owner, &tab);
        if (refused) {
            EXPECT_EQ(titles[1], "Warning!");
            EXPECT_EQ(texts[1], "It was not possible to open the address:\n" + c.url + "\nPlease, open it in your browser.");
            EXPECT_TRUE(console.contains("was not opened"));
        }
        EXPECT_EQ(desktop.opened.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(desktop.opened.front(), QUrl(c.url));
        }
    }
}
