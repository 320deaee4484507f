// The window's look in the workspace record, the font sizes and their keys,
// the default size, the menus and keys, the header's information buttons.

#include "WindowFixture.h"
#include "app/WindowLook.h"

#include "ModalTools.h"
#include "app/ExplorerSync.h"
#include "app/HelpAndNews.h"
#include "app/WindowPlacement.h"
#include "app/infoFluxa.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessTree.h"
#include "gui/TabAreaWidget.h"
#include "ui_gFluxa.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>

namespace {

// QFont reports -1 here when a font was set in points, so a widget whose size was given that way
// fails a comparison with a pixel count instead of passing by chance.
int pixelSize(const QWidget* w) { return w->font().pixelSize(); }

// Whether something listens to the entry. QObject::receivers is protected: a
// pointer to it, taken inside a subclass, reads it on any action without
// pretending the action is of that subclass.
struct ListenedAction : QAction {
    static int receiversOf(const QAction* a, const char* signal) { return (a->*&ListenedAction::receivers)(signal); }
};
// The count covers whatever is connected to the signal, so a true answer shows that there is a
// listener but not that it is the right one.
bool isConnected(QAction* a) { return ListenedAction::receiversOf(a, SIGNAL(triggered(bool))) > 0; }

// Tests here change the font of the whole application, which outlives the window of a single test.
// The fixture puts it back and gives the tests a way to send keys straight to the window's filter.
class LayoutTest : public WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        QFont f = QApplication::font();
        // The global fontPixelSize is the starting value, not the size last set in the look.
        // Without this reset, a test that ends at 20 px would hand that font to the next window
        // built in the process.
        f.setPixelSize(::fontPixelSize);
        QApplication::setFont(f);
    }
    // Presses the key on a widget inside the window, through the window's
    // filter; true when the filter took it.
    bool press(gFluxa& w, int key, Qt::KeyboardModifiers mods) {
        // The filter is called directly because its return value is what the tests need: sending
        // the event through the application would not tell whether the filter or the widget took
        // the key. The call is synchronous, so the event can live on the stack.
        QKeyEvent e(QEvent::KeyPress, key, mods);
        return w.eventFilter(w.form().Explorer, &e);
    }
};

} // namespace

// ================================================================ fonts

TEST_F(LayoutTest, FontSizesOfTheHeaderTabsReadOnlyLabelAndLogs) {
    gFluxa& w = make();
    // The Log tab's and the calibration tool's log views.
    auto expectLogFonts = [&w](const std::string& when) {
        // An ASSERT inside the lambda leaves the lambda, not the test, so a missing log view is
        // reported and the remaining checks still run.
        for (gFluxa_Tab* tab : {w.w_Log(), w.w_Vis_Mivra()}) {
            auto* log = tab->findChild<QTextEdit*>(QStringLiteral("log"));
            ASSERT_TRUE(log) << tab->TABname().toStdString();
            EXPECT_EQ(pixelSize(log), 12) << when << ": logs keep 12 px whatever the size, "
                                          << tab->TABname().toStdString();
            EXPECT_EQ(log->font().family(), "Courier New") << when << " " << tab->TABname().toStdString();
        }
    };
    expectLogFonts("at the start");
    // The expected numbers fit simple rules: the title is twice the size but at most 30 (8 gives
    // 16, 14 gives 28, 16 gives 30 and not 32), the subtitle is the size plus 4, the read-only
    // label the size plus 1. Neighbouring rows differ in size because setting the same size again
    // changes nothing.
    const struct {
        int size, title, subtitle, readOnly;
    } cases[] = {{16, 30, 20, 17}, {8, 16, 12, 9}, {14, 28, 18, 15}};
    for (const auto& c : cases) {
        // The workspace record is the input: setFontPixelSize takes no argument, so the size has
        // to be in the record before the call.
        w.GFLpar()["fontPixelSize"] = c.size;
        w.look().setFontPixelSize();
        const Ui_gFluxa& f = w.form();
        EXPECT_EQ(w.look().fontPixelSize(), c.size);
        EXPECT_EQ(QApplication::font().pixelSize(), c.size);
        EXPECT_EQ(pixelSize(f.title), c.title) << c.size;
        EXPECT_EQ(pixelSize(f.title_workspace->label), c.title) << c.size;
        EXPECT_EQ(pixelSize(f.subtitle), c.subtitle) << c.size;
        EXPECT_EQ(pixelSize(f.subtitle_workspace), c.subtitle) << c.size;
        EXPECT_EQ(pixelSize(w.onlyReadLabel()), c.readOnly) << c.size;
        expectLogFonts("size " + std::to_string(c.size));
        // Every tab: its title and a widget inside it.
        for (gFluxa_Tab* tab : w.tabWidgets()) {
            // The search goes through all descendants and filters by name, so a tab without a
            // name_tab widget passes with no title check.
            for (QWidget* name : tab->findChildren<QWidget*>())
                if (name->objectName() == QLatin1String("name_tab")) {
                    EXPECT_EQ(pixelSize(name), c.title) << tab->TABname().toStdString();
                }
        }
        // The spin box stands for the ordinary widgets of a tab, which take the size as it is,
        // with nothing added.
        EXPECT_EQ(pixelSize(w.w_Output()->findChild<QSpinBox*>()), c.size);
    }
}

// A title font of 5 px, which no size in use gives, serves as a marker. If the second call applied
// the fonts again, the title would go back to 30 px; that the 5 survives shows the call returned
// without touching the widgets.
TEST_F(LayoutTest, TheSameSizeTwiceDoesNothing) {
    gFluxa& w = make();
    w.GFLpar()["fontPixelSize"] = 16;
    w.look().setFontPixelSize();
    QFont odd = w.form().title->font();
    odd.setPixelSize(5);
    w.form().title->setFont(odd);
    w.look().setFontPixelSize();
    EXPECT_EQ(pixelSize(w.form().title), 5);
}

TEST_F(LayoutTest, FontKeys) {
    gFluxa& w = make();
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ControlModifier | Qt::ShiftModifier;
    // With Ctrl, 0 goes back to 14, 1 and Minus go down by one, 9 and Plus go up by one; with
    // Shift added, the same keys jump to the limits 8 and 20. A key that would change nothing,
    // such as Ctrl+1 at 8, is not consumed and stays free for other widgets. Shift+1 may arrive as
    // an exclamation mark, hence the Key_Exclam row.
    const struct {
        int from;
        int key;
        Qt::KeyboardModifiers mods;
        int to;
        bool consumed;
    } cases[] = {
        {16, Qt::Key_0, ctrl, 14, true},        {14, Qt::Key_0, ctrl, 14, false},
        {14, Qt::Key_1, ctrl, 13, true},        {14, Qt::Key_Minus, ctrl, 13, true},
        {8, Qt::Key_1, ctrl, 8, false},         {14, Qt::Key_1, shift, 8, true},
        {14, Qt::Key_Exclam, shift, 8, true},   {8, Qt::Key_Minus, shift, 8, false},
        {14, Qt::Key_9, ctrl, 15, true},        {14, Qt::Key_Plus, ctrl, 15, true},
        {20, Qt::Key_9, ctrl, 20, false},       {14, Qt::Key_9, shift, 20, true},
        {20, Qt::Key_9, shift, 20, false},      {14, Qt::Key_Plus, shift, 20, true},
        {14, Qt::Key_5, ctrl, 14, false},       {14, Qt::Key_1, Qt::NoModifier, 14, false},
    };
    for (const auto& c : cases) {
        // Each row sets its own starting size, since the row before may have left another one
        // behind.
        w.GFLpar()["fontPixelSize"] = c.from;
        w.look().setFontPixelSize();
        EXPECT_EQ(press(w, c.key, c.mods), c.consumed) << c.from << " key " << c.key;
        // The record and the look are checked separately: a key that changed the fonts but not the
        // record would lose the size when the workspace is stored.
        EXPECT_EQ(w.GFLpar()["fontPixelSize"].toInt(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(w.look().fontPixelSize(), c.to) << c.from << " key " << c.key;
    }
    // Through the application, from a widget deep in a tab.
    w.GFLpar()["fontPixelSize"] = 14;
    w.look().setFontPixelSize();
    // Unlike press, which calls the filter by hand, this sends the key to a spin box by the normal
    // route. The size goes from 14 to 15 only if the window's filter is really reached from there.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_9, Qt::ControlModifier);
    QApplication::sendEvent(w.w_Output()->findChild<QSpinBox*>(), &e);
    EXPECT_EQ(w.look().fontPixelSize(), 15);
}

TEST_F(LayoutTest, TheAboutAndChangesWindowsFollowTheFontKeys) {
    gFluxa& w = make();
    // Both windows are opened before a key is pressed, so the checks below concern windows already
    // on screen, not ones built with the new size.
    w.help()->about();
    w.help()->showChanges();
    infoFluxa* about = w.help()->aboutDialog();
    QWidget* changes = w.help()->logChanges();
    ASSERT_TRUE(about && changes);
    auto* view = changes->findChild<QTextEdit*>(QStringLiteral("log"));
    auto* name = changes->findChild<QLabel*>(QStringLiteral("name_tab"));
    ASSERT_TRUE(view && name);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ControlModifier | Qt::ShiftModifier;
    // The tab name follows the title rule with its limit of 30, while the version text is twice
    // the size without a limit: at 20 px they are 30 and 40, at 8 px both are 16.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        int size, name, version;
    } cases[] = {{Qt::Key_9, shift, 20, 30, 40}, {Qt::Key_1, shift, 8, 16, 16}, {Qt::Key_0, ctrl, 14, 28, 28}};
    for (const auto& c : cases) {
        // A key that leaves the size as it was is not taken, so the rows must each change it: up
        // to 20, down to 8, then back to 14.
        ASSERT_TRUE(press(w, c.key, c.mods)) << c.size;
        EXPECT_EQ(about->fontPixelSize, c.size);
        // The version's size is written into the label's rich text, so it has to be looked for in
        // the text; the label's own font would not show it.
        EXPECT_TRUE(about->info->text().contains(QStringLiteral("font-size:%1px").arg(c.version))) << c.size;
        EXPECT_EQ(pixelSize(about->info_org), c.size + 4);
        // This view is also named "log", but it is not held at 12 px Courier New like the logs of
        // the tabs: it uses the application's font family, two pixels above the base size.
        EXPECT_EQ(pixelSize(view), c.size + 2);
        EXPECT_EQ(view->font().family(), fontName);
        EXPECT_EQ(pixelSize(name), c.name);
    }
    about->close();
    changes->close();
}

// ================================================================ geometry

TEST_F(LayoutTest, SplittersAndScrollPositionsAreStoredAndRestoredByName) {
    gFluxa& w = make();
    // Splitters have meaningful pane sizes only after the window was shown and its layout has run,
    // hence the event processing before the first sizes are set.
    w.show();
    QApplication::processEvents();
    Ui_gFluxa& f = w.form();
    f.main_splitter->setSizes({300, 500});
    // QSplitter spreads the requested 300 and 500 over the room it really has, so the sizes are
    // read back and the later comparison uses these, not the request.
    const QList<int> sizes = f.main_splitter->sizes();
    // This call takes the state of the window into the record; setGFLlayout below goes the other
    // way, from the record to the window.
    w.look().updateGFLparGeometry();
    const ValueMap& stored = w.GFLpar()["SplitterSizes"].map();
    for (const char* name : {"main_splitter", "Operating_Tabs_splitter", "Explorer_main_splitter", "Explorer_tree_splitter"})
        EXPECT_TRUE(stored.find(QString::fromLatin1(name))) << name;
    const ValueMap& scrolls = w.GFLpar()["ScrollAreaValues"].map();
    for (const char* name : {"scroll_area_projectTree", "scroll_area_processTree", "scroll_area_binTree"})
        EXPECT_TRUE(scrolls.find(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(w.GFLpar()["Geometry"].toText().isEmpty());

    // The window's placement is left out here (this test's screen is
    // smaller than the window, which would be fitted inside): the splitters
    // alone.
    w.GFLpar()["Geometry"] = QString();

    // A splitter gone from the window is ignored; one with the wrong pane
    // count keeps its sizes.
    w.GFLpar()["SplitterSizes"].map().insert(QStringLiteral("gone_splitter"), Value(Value::List{Value(1), Value(2)}));
    w.GFLpar()["SplitterSizes"].map().insert(QStringLiteral("Operating_Tabs_splitter"), Value(Value::List{Value(1)}));
    // Taken just before the restore, as the reference for a splitter whose stored list has a
    // single number and must therefore be left alone.
    const QList<int> operating = f.Operating_Tabs_splitter->sizes();
    // The main splitter is moved away from its stored sizes first; otherwise the comparison would
    // hold even if nothing was restored.
    f.main_splitter->setSizes({500, 300});
    w.look().setGFLlayout();
    EXPECT_EQ(f.main_splitter->sizes(), sizes);
    EXPECT_EQ(f.Operating_Tabs_splitter->sizes(), operating);
}

TEST_F(LayoutTest, TheDefaultSizeFitsTheScreenCentredAndIsStored) {
    gFluxa& w = make();
    w.show();
    QApplication::processEvents();
    // Starting from the smallest size in the corner, with an empty stored placement, the key has
    // to resize, move and store the window for the checks below to pass.
    w.resize(w.minimumSize());
    w.move(0, 0);
    w.GFLpar()["Geometry"] = QString();
    QKeyEvent e(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.eventFilter(w.form().Explorer, &e));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The form's minimum may be larger than a small screen; otherwise the
    // window fits it.
    EXPECT_LE(w.width(), std::max(screen.width(), w.minimumSizeHint().width()));
    EXPECT_LE(w.height(), std::max(screen.height(), w.minimumSizeHint().height()));
    // The minimum is checked as well as the size, because a minimum wider than the screen would
    // force the window past its edge.
    EXPECT_LE(w.minimumWidth(), std::max(screen.width(), w.minimumSizeHint().width()));
    // Centred with its frame: the window manager's, or a guess of it before
    // the window is framed (never, on this platform).
    const QRect frame = w.geometry().marginsAdded(windowPlacement::frameMargins(&w));
    // Half of the free width goes to the left: a frame of 1000 on a screen of 1920 starts at 460.
    // A frame of 2000 would start at -40, so the maximum keeps it at the screen's edge and its
    // title bar within reach. One pixel is allowed for rounding.
    EXPECT_NEAR(frame.x(), std::max(screen.x(), screen.x() + (screen.width() - frame.width()) / 2), 1);
    EXPECT_NEAR(frame.y(), std::max(screen.y(), screen.y() + (screen.height() - frame.height()) / 2), 1);
    EXPECT_TRUE(w.isVisible()) << "a shown window stays shown";
    EXPECT_FALSE(w.GFLpar()["Geometry"].toText().isEmpty()) << "stored at once";
    // Comparing with the live window's geometry shows that the record was written after the resize
    // and the move, not before them.
    EXPECT_EQ(w.GFLpar()["Geometry"].toText(), QString::fromLatin1(w.saveGeometry().toBase64()));
}

TEST_F(LayoutTest, AWorkspaceFromABiggerMachineGetsThisMachinesCores) {
    gFluxa& w = make();
    // On a machine with 8 threads this stores 24. Applying the layout must bring both the box and
    // the record down to 8, so that the too large number is not stored again.
    w.GFLpar()["NumCores"] = NUMTHREADS_MAX() + 16;
    w.look().setGFLlayout();
    EXPECT_EQ(w.form().spin_nworkers->value(), NUMTHREADS_MAX());
    EXPECT_EQ(w.GFLpar()["NumCores"].toInt(), NUMTHREADS_MAX());
}

// ================================================================ menus and keys

TEST_F(LayoutTest, EveryMenuEntryAndKeyOfTheWindowIsWired) {
    gFluxa& w = make();
    Ui_gFluxa& f = w.form();
    // An empty shortcut in the table is a check too: it gives an empty key sequence, so the entry
    // must have no key at all.
    const struct {
        QAction* action;
        const char* text;
        const char* shortcut;
    } entries[] = {
        {f.actionFluxa_Run, "Normal run", ""},   {f.actionFluxa_Clean_run, "Clean run", ""},
        {f.actionFluxa_Debug_run, "Debug run", ""}, {f.actionNew, "New workspace", ""},
        {f.actionOpen, "Load workspace", ""},     {f.actionSave, "Save workspace", ""},
        {f.actionSaveas, "Save workspace as...", ""}, {f.actionClose, "Close workspace", ""},
        {f.aExit, "Exit", "Alt+F4"},              {f.actionChanges, "Changes", ""},
        {f.actionGuide, "Guide", "Ctrl+G"},       {f.actionAbout, "About Fluxa", "Ctrl+H"},
    };
    for (const auto& e : entries) {
        EXPECT_EQ(e.action->text(), QString::fromLatin1(e.text));
        EXPECT_EQ(e.action->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut))) << e.text;
        EXPECT_TRUE(isConnected(e.action)) << e.text;
    }
    EXPECT_FALSE(f.actionDownload->isVisible()) << "not in the packaged build";
    // File entries reach their operations by name.
    for (const char* name : {"menu_new_action()", "menu_open_action()", "menu_save_action()", "menu_saveas_action()",
                             "menu_close_action()"})
        EXPECT_GE(w.files().metaObject()->indexOfMethod(name), 0) << name;

    // Run and pause share Ctrl+Return. Qt treats a key that matches two active shortcuts as
    // ambiguous, so the pair depends on the two buttons not being visible and enabled together.
    const struct {
        QAbstractButton* button;
        const char* shortcut;
    } keys[] = {
        {f.button_Run, "Ctrl+Return"},
        {f.button_pause, "Ctrl+Return"},
        {f.button_Run_Mivra, "Ctrl+Shift+Return"},
        {f.button_Abort_Mivra, "Ctrl+Del"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(k.button->shortcut(), QKeySequence(QString::fromLatin1(k.shortcut))) << k.shortcut;
    // This key belongs to a QShortcut object and to no menu entry or button, so it is looked up
    // among the window's child objects.
    QList<QKeySequence> windowKeys;
    for (QShortcut* s : w.findChildren<QShortcut*>())
        windowKeys << s->key();
    EXPECT_TRUE(windowKeys.contains(QKeySequence(QStringLiteral("Shift+Alt+D"))));
}

TEST_F(LayoutTest, SaveAndCloseAreEnabledByTheWorkspacesState) {
    gFluxa& w = make();
    Ui_gFluxa& f = w.form();
    // A fresh workspace has something to save but no file to close. After the save below both
    // states swap without another call here, so saving itself refreshes the header.
    w.sync().adjustWorkspaceHeader();
    EXPECT_TRUE(f.actionSave->isEnabled());
    EXPECT_FALSE(f.actionClose->isEnabled());
    QTemporaryDir dir;
    ASSERT_TRUE(w.files().save_current_workspace(dir.filePath(QStringLiteral("w.fluxa_wksp"))));
    EXPECT_FALSE(f.actionSave->isEnabled());
    EXPECT_TRUE(f.actionClose->isEnabled());
    // The last-workspace file is no file of the workspace's own.
    w.GFLpar()["outName"] = lastcfgname();
    // The name was changed directly in the record, which does not refresh the header, so the
    // update is asked for by hand.
    w.sync().adjustWorkspaceHeader();
    EXPECT_FALSE(f.actionClose->isEnabled());
}

TEST_F(LayoutTest, ExitAsksTheQuitQuestion) {
    gFluxa& w = make();
    QString text;
    // The watch has to be set before the action is triggered: the question is modal, and trigger
    // returns only once the box has been answered.
    whenModal([&text](QWidget* box) {
        text = qobject_cast<QMessageBox*>(box)->text();
        buttonWithText(box, QStringLiteral("No"))->click();
    });
    w.form().aExit->trigger();
    EXPECT_EQ(text, "Are you sure you want to proceed with quitting?");
    // Answering No must leave the closing flag down, or the window would go on as if it were
    // quitting.
    EXPECT_FALSE(w.FlagClosing());
}

// ================================================================ header

TEST_F(LayoutTest, TheInformationButtonsShowTheWorkspaceAndTheProject) {
    gFluxa& w = make();
    QString title;
    whenModal([&title](QWidget* box) {
        title = box->windowTitle();
        qobject_cast<QDialog*>(box)->done(0);
    });
    w.form().workspace_icon->click();
    EXPECT_EQ(title, "Workspace information");

    // The project button needs a project to describe, so one is made and the events are processed
    // before it is clicked.
    w.form().Explorer->projectActionBar->button("new")->click();
    QApplication::processEvents();
    // Cleared so that a second box that does not open shows up as an empty title, not as the title
    // of the first one.
    title.clear();
    whenModal([&title](QWidget* box) {
        title = box->windowTitle();
        qobject_cast<QDialog*>(box)->done(0);
    });
    w.form().title_icon->click();
    EXPECT_EQ(title, "Project information");
}

// ================================================================ header

// The longest titles the header shows, a stereo step of a new project, are
// whole at 1600 px and at the window's smallest size: a smaller font, never
// an ellipsis.
TEST_F(LayoutTest, TheHeaderTitlesOfAStereoStepAreWholeFrom1600PxToTheSmallestWindow) {
    gFluxa& w = make();
    w.show();
    ASSERT_TRUE(waitForPool());
    ExplorerSlot* ex = w.form().Explorer;
    QTest::mouseClick(ex->projectActionBar->button(QStringLiteral("new")), Qt::LeftButton);
    ex->addProcess(ProcessTypes::spiv);
    QApplication::processEvents();
    ProcessTree* tree = ex->processTree;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* process = tree->topLevelItem(0);
    // The stereo step is the last child of the new process, whatever number of steps comes before
    // it.
    QTreeWidgetItem* stereo = process->child(process->childCount() - 1);
    ASSERT_TRUE(stereo);
    // The item must be scrolled into view first, since the click goes to its place in the viewport
    // and would miss a row that lies outside it.
    tree->scrollToItem(stereo);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(stereo).center());
    QApplication::processEvents();
    ResizingLabel* title = w.form().title;
    // complete_text holds the whole title, while text() may be a shortened one, so the step is
    // recognised by the former and the ellipsis is looked for in the latter.
    ASSERT_TRUE(title->complete_text.contains(QStringLiteral("Stereo"))) << title->complete_text.toStdString();
    // The limit for shrinking equals the subtitle's size: at a base size of 14 the title is
    // normally 28 px and may go down to 18.
    const int smallest = w.look().fontPixelSize() + 4;
    for (const QSize& size : {QSize(1600, 900), w.minimumSize()}) {
        w.resize(size);
        QApplication::processEvents();
        // If the window refused the requested width, the label checks would pass for a size that
        // was never tried.
        ASSERT_EQ(w.width(), size.width());
        for (ResizingLabel* label : {title, w.form().title_workspace->label}) {
            EXPECT_FALSE(label->text().contains(QChar(0x2026)))
                << size.width() << ": " << label->text().toStdString() << " in " << label->width() << " px";
            EXPECT_GE(label->font().pixelSize(), smallest) << size.width();
        }
    }
}
