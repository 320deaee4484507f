/*
 * Builds the main window and checks its structure and its first states: the names in the form, the
 * tabs and the store levels behind them, the run button, the worker pool and the pages of the work
 * area. The tabs and the store are tied by position, the tab at index k using store level 2 + k,
 * and several tests rest on that offset. Pool tests install their replacement for the pool's start
 * before the window is made, because making the window begins the start. Tests that act through
 * the explorer process events before they look at the result.
 */
#include "WindowFixture.h"
#include "core/tabRegistry.h"

#include "ModalTools.h"
#include "processing/parForMulti.h"

#include <QMessageBox>
#include "explorer/ActionButtonBar.h"
#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>

namespace {

// Every object name the form defines: widgets, layouts, actions, menus.
QStringList formNames() {
    // The form is read from the source tree at run time, so the test needs that tree in place. A
    // file that cannot be opened gives an empty list, which the caller's count check turns into a
    // failure.
    QFile file(QStringLiteral(FLUXA_SOURCE_DIR "/forms/gFluxa.ui"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList names;
    // Two forms match: a widget or action with its class before its name, where group 2 holds the
    // name, and an action with the name alone, where group 3 holds it. An empty group 2 therefore
    // means the second form.
    static const QRegularExpression re(QStringLiteral("<(widget|action) class=\"[^\"]*\" name=\"([^\"]+)\"|<action name=\"([^\"]+)\""));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        names << (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2));
    }
    return names;
}

} // namespace

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, EveryObjectNameOfTheFormResolves) {
    gFluxa& w = make();
    const QStringList names = formNames();
    // Guards the loop below, which would pass without checking anything if the form were not found
    // or the pattern stopped matching.
    ASSERT_GT(names.size(), 60);
    for (const QString& name : names) {
        // findChild searches the descendants and not the object itself, so the window's own name
        // is skipped here and compared separately below.
        if (name == QLatin1String("gFluxa")) continue;
        EXPECT_TRUE(w.findChild<QObject*>(name)) << name.toStdString();
    }
    // Keys of stored data and wiring keys.
    for (const char* key : {"main_splitter", "Operating_Tabs_splitter", "actionNew", "actionOpen", "actionSave",
                            "actionSaveas", "actionClose", "aExit", "button_reset_step", "button_step_inherit",
                            "button_copy_step", "button_link_step"})
        EXPECT_TRUE(w.findChild<QObject*>(key)) << key;
    EXPECT_EQ(w.objectName(), "gFluxa");
    // The form's minimum, unless the screen is smaller.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Each side is limited on its own: a screen of 800 by 600 gives a minimum of 800 by 550.
    EXPECT_EQ(w.minimumSize(), QSize(std::min(1100, screen.width()), std::min(550, screen.height())));
    EXPECT_FALSE(w.form().menubar->isNativeMenuBar());
}

TEST_F(MainWindowTest, ElevenTabsInTabAreaOrderEachBoundToItsStoreLevel) {
    gFluxa& w = make();
    QStringList expected = tabWidgetNames();
    EXPECT_EQ(w.tabNames(), expected);
    // Twelve, not eleven: the tab area widget itself is counted as the last one, at index 11,
    // after the eleven tabs it holds.
    ASSERT_EQ(w.tabWidgets().size(), 12);
    EXPECT_EQ(w.tabWidgets().last(), w.form().tabAreaWidget);
    EXPECT_EQ(w.form().tabAreaWidget->tabWidgets.size(), 11);
    const QStringList classes{"CALpar", "INPpar", "INPpar_Mivra", "OUTpar", "PROpar", "PROpar_Min",
                              "PROpar_Disp", "PROpar_Mivra", "LOGpar", "VISpar", "VISpar_Mivra", "SPLpar"};
    for (int k = 0; k < 12; ++k) {
        gFluxa_Tab* tab = w.tabWidgets()[k];
        // Addresses are compared, so the tab must work on the very level in the store and not on
        // an equal one. The first two levels belong to no tab: tab 0 uses level 2 and tab 11 uses
        // level 13.
        EXPECT_EQ(&tab->TABpar_prev(), &w.itemList().list()[std::size_t(2 + k)]) << k;
        EXPECT_EQ(tab->ParClass().parClass(), classes[k]) << k;
        EXPECT_EQ(tab->FlagDisplayControls(), k == 11) << k;
    }
    // The real Vis tab, not a stand-in.
    EXPECT_TRUE(dynamic_cast<Vis_Tab*>(w.w_Vis()));
    EXPECT_EQ(w.tabWidgets()[9], static_cast<gFluxa_Tab*>(w.w_Vis()));
}

namespace {

// Calls f on every record inside a store level's nested lists.
void eachRecordIn(const Value& v, const std::function<void(const TABpar&)>& f) {
    // The walk stops at a record and does not look at what it contains; values that are neither
    // records nor lists are passed over.
    if (v.isRecord()) f(v.record());
    else if (v.isList())
        for (const Value& e : v.list())
            eachRecordIn(e, f);
}

} // namespace

TEST_F(MainWindowTest, TheTabsAndTheStoreLevelsFollowTheTabRegistry) {
    gFluxa& w = make();
    // A project with a process of every type, made through the explorer.
    w.form().Explorer->projectActionBar->button("new")->click();
    QApplication::processEvents();
    // One process of each known type is added so that the levels get records to compare; the
    // events are processed after each one before the next is added.
    for (const auto& [type, data] : processData()) {
        w.form().Explorer->addProcess(int(type.toInt()));
        QApplication::processEvents();
    }
    const std::span<const TabKind> registry = tabRegistry();
    ASSERT_EQ(w.tabWidgets().size(), int(registry.size()));
    ASSERT_EQ(w.itemList().size(), std::size_t(2) + registry.size());
    for (int k = 0; k < int(registry.size()); ++k) {
        const QString& name = registry[std::size_t(k)].name;
        // A record made from empty values is enough to learn the class the registry assigns to
        // this tab.
        const QString parClass = registry[std::size_t(k)].newRecord(Value(), Value())->parClass();
        EXPECT_EQ(w.tabWidgets().name(k), name);
        EXPECT_EQ(w.tabWidgets()[k]->TABname(), name);
        EXPECT_EQ(w.tabWidgets()[k]->ParClass().parClass(), parClass) << name.toStdString();
        int records = 0;
        eachRecordIn(w.itemList()[std::size_t(2 + k)], [&](const TABpar& r) {
            ++records;
            EXPECT_EQ(r.parClass(), parClass) << name.toStdString();
        });
        // Without this, a level that stayed empty would pass, as the comparison inside the walk
        // would never run.
        EXPECT_GT(records, 0) << name.toStdString();
    }
}

TEST_F(MainWindowTest, TheUndoBarAndTheStepCommandsAreMovedOutOfTheHeader) {
    gFluxa& w = make();
    Ui_gFluxa& f = w.form();
    TabAreaWidget* area = f.tabAreaWidget;
    // The casts give the buttons one common type, which the braced list needs.
    for (QWidget* b : {static_cast<QWidget*>(f.button_restore_undo), static_cast<QWidget*>(f.logo_Mivra),
                       static_cast<QWidget*>(f.button_Run_Mivra), static_cast<QWidget*>(f.button_Abort_Mivra),
                       static_cast<QWidget*>(w.w_Input()->button_back()),
                       static_cast<QWidget*>(w.w_Input()->button_forward())})
        EXPECT_EQ(b->parentWidget(), area->buttonBar) << b->objectName().toStdString();
    // The tab area hands out the same button objects as the Input tab, not a second set.
    EXPECT_EQ(area->button_back(), w.w_Input()->button_back());
    EXPECT_EQ(area->button_restore_undo(), f.button_restore_undo);
    for (QWidget* b : {static_cast<QWidget*>(f.button_reset_step), static_cast<QWidget*>(f.button_step_inherit),
                       static_cast<QWidget*>(f.button_copy_step), static_cast<QWidget*>(f.button_link_step)}) {
        EXPECT_EQ(b->parentWidget(), w.w_RCL()) << b->objectName().toStdString();
        EXPECT_EQ(b->size(), QSize(24, 24));
    }
    // The window is not shown in this test, so isVisible would be false whatever the state of the
    // buttons; isHidden reads the widget's own state.
    EXPECT_TRUE(f.logo_Mivra->isHidden());
    EXPECT_TRUE(f.button_Run_Mivra->isHidden());
}

TEST_F(MainWindowTest, RunIsHiddenWhileNothingIsRunnableAndTheProjectPageShows) {
    gFluxa& w = make();
    w.show();
    Ui_gFluxa& f = w.form();
    EXPECT_FALSE(f.button_Run->isVisible());
    EXPECT_FALSE(f.button_pause->isVisible());
    EXPECT_FALSE(f.w_progress_Proc->isVisible());
    EXPECT_EQ(f.time_stamp->text(), "Initializing...");
    EXPECT_TRUE(f.projectPage->isVisible());
    EXPECT_FALSE(f.tabAreaWidget->isVisible());

    // A queued, runnable project shows Run.
    TREpar project;
    // The project is put into the store directly, without the explorer, so the button's state has
    // to be recomputed by the explicit call. A project with default values already counts as
    // queued and runnable.
    w.itemList().list()[0].append(Value(project));
    w.setButtonRunVisible();
    EXPECT_TRUE(f.button_Run->isVisible());
    project["FlagQueue"] = false;
    // The changed project is written back to the list before the button is updated, since the
    // button's state is worked out from the store.
    w.itemList().list()[0].list()[0] = Value(project);
    w.setButtonRunVisible();
    EXPECT_FALSE(f.button_Run->isVisible());
}

TEST_F(MainWindowTest, TheHeaderFollowsThePoolAndRunIsEnabledOnceItHasStarted) {
    // Holds the pool in its starting state while the labels are checked. It is atomic because the
    // start waits on it while this test goes on and sets it.
    std::atomic<bool> release{false};
    // The loop also watches the quitting flag, so a test that stops early, before the release, can
    // still close its window instead of waiting for ever.
    testSeams::parPoolStart = [&release](const std::atomic<bool>& quitting) {
        while (!release && !quitting)
            QThread::msleep(1);
    };
    gFluxa& w = make();
    Ui_gFluxa& f = w.form();
    EXPECT_EQ(f.label_loading->text(), "Starting parallel pool with");
    EXPECT_EQ(f.label_loading_2->text(), "workers...");
    EXPECT_FALSE(f.spin_nworkers->isEnabled());
    EXPECT_FALSE(f.button_Run->isEnabled());
    EXPECT_TRUE(f.label_gif->movie());

    release = true;
    ASSERT_TRUE(waitForPool());
    EXPECT_TRUE(w.workerPool().FlagParPoolInit());
    EXPECT_EQ(f.label_loading->text(), "Parallel pool with");
    EXPECT_EQ(f.label_loading_2->text(), "workers started!");
    EXPECT_TRUE(f.spin_nworkers->isEnabled());
    EXPECT_TRUE(f.button_Run->isEnabled());
    EXPECT_FALSE(f.label_gif->movie());
    ASSERT_TRUE(w.workerPool().parForMul());
    // The two numbers differ in meaning: the work uses as many cores as the box asks for, while
    // the pool itself holds threads for the whole machine.
    EXPECT_EQ(w.workerPool().parForMul()->numUsedCores(), w.workerPool().numMaxProcs());
    EXPECT_EQ(w.workerPool().pfPool()->numCoresParPool(), NUMTHREADS_MAX());
}

TEST_F(MainWindowTest, APoolThatFailsToStartSaysSoAndKeepsRunDisabled) {
    // The message of the exception is the thread to follow: it must come out in both the warning
    // box and the tool tip of the run button.
    testSeams::parPoolStart = [](const std::atomic<bool>&) { throw std::runtime_error("no threads left"); };
    // The failure reaches the window through the event loop, so the box
    // opens only once the window is built: the watch starts after it.
    gFluxa& w = make();
    QString warning;
    whenModal([&warning](QWidget* box) {
        warning = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text() : QString();
        qobject_cast<QDialog*>(box)->done(0);
    });
    ASSERT_TRUE(waitForPool());
    // The end of the pool's start and the opening of the box are separate events, so the text is
    // waited for on its own.
    ASSERT_TRUE(waitFor([&warning] { return !warning.isEmpty(); }));
    Ui_gFluxa& f = w.form();
    EXPECT_TRUE(w.workerPool().FlagParPoolFailed());
    EXPECT_FALSE(w.workerPool().pfPool());
    EXPECT_EQ(f.label_loading_2->text(), "workers failed!");
    EXPECT_FALSE(f.button_Run->isEnabled());
    EXPECT_TRUE(f.button_Run->toolTip().contains("no threads left"));
    EXPECT_TRUE(warning.contains("no threads left")) << warning.toStdString();
}

TEST_F(MainWindowTest, TheCoresBoxClamps) {
    gFluxa& w = make();
    const int N = NUMTHREADS_MAX();
    MyQSpin* spin = w.form().spin_nworkers;
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), N);
    EXPECT_EQ(spin->value(), N);
    EXPECT_EQ(w.GFLpar()["NumCores"].toInt(), N);
    // With 8 threads, 9 and 87 both become 8, 0 and -4 become 1, and 4, the middle value, stays.
    // The box, the pool and the record must agree after each.
    const std::pair<int, int> cases[] = {{0, 1}, {-4, 1}, {1, 1}, {N, N}, {N + 1, N}, {10 * N + 7, N}, {(N + 1) / 2, (N + 1) / 2}};
    for (const auto& [asked, shown] : cases) {
        w.workerPool().setNumCores(asked);
        EXPECT_EQ(spin->value(), shown) << asked;
        EXPECT_EQ(w.workerPool().numMaxProcs(), shown) << asked;
        EXPECT_EQ(w.GFLpar()["NumCores"].toInt(), shown) << asked;
    }
    // Typed beyond the range, the box keeps to it.
    spin->setValue(N + 3);
    EXPECT_EQ(w.workerPool().numMaxProcs(), N);
}

TEST_F(MainWindowTest, TheExplorerDrivesTheWorkAreaPage) {
    gFluxa& w = make();
    w.show();
    Ui_gFluxa& f = w.form();
    ASSERT_TRUE(f.projectPage->isVisible());
    // A new project: the process page; a process of the PIV type: the step page.
    f.Explorer->projectActionBar->button("new")->click();
    QApplication::processEvents();
    EXPECT_EQ(w.itemList().list()[0].size(), 1u);
    EXPECT_TRUE(f.processPage->isVisible());
    EXPECT_FALSE(f.projectPage->isVisible());
    f.Explorer->addProcess(ProcessTypes::piv);
    QApplication::processEvents();
    // Either page is accepted, since both belong to a selected step: the step's own page or its
    // tabs.
    EXPECT_TRUE(f.stepPage->isVisible() || f.tabAreaWidget->isVisible());
    EXPECT_EQ(w.w_RCL()->parentWidget(), f.Explorer->processWidget);
}
