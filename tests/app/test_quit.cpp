/*
 * Exercises the end of the main window: what a quit writes, what the next start reads back, and
 * whether threads, tasks or tabs outlive the window. A window comes from make() and ends through
 * correctClose(), through close() with its question answered, or by resetting the fixture's
 * pointer to it. The checks then look at the file lastcfgname(), the thread count and
 * FlagStopWorkers. That flag, the parPoolStart hook and the file are shared beyond a single
 * window, so the order of setting, clearing and removing them matters.
 */
#include "WindowFixture.h"

#include "LaunchTools.h"
#include "ModalTools.h"
#include "readText.h"
#include "app/ReleaseAndRelaunch.h"
#include "app/WorkerPool.h"
#include "core/Saving_tools.h"
#include "explorer/ActionButtonBar.h"
#include "gui/addwidgets_ps.h"
#include "processing/parForMulti.h"
#include "ui_gFluxa.h"

#include <QRunnable>
#include <QTest>
#include <QThreadPool>

namespace {

// A task that runs until the stop flag rises, as a step's pair task does.
void untilStopped(std::atomic<bool>& started) {
    // Raised before the wait, so a test that sees it knows the task holds a thread and is not
    // merely queued. The stop flag is the one way out of the loop below.
    started = true;
    while (FlagStopWorkers.load() == 0)
        QThread::msleep(1);
}

// Thread count once Qt's own lazily made threads exist.
int baselineThreads() {
    {
        // A hook left in place would hold the pool start of the window made here.
        testSeams::parPoolStart = nullptr;
        // This window lives only in the inner block: its own threads go with it, and the threads
        // Qt keeps are already there when the count is taken.
        gFluxa warm(false, qApp, captureSystemPalette());
        waitFor([&warm] { return warm.workerPool().FlagParPoolInit(); });
    }
    QApplication::processEvents();
    return threadCount();
}

} // namespace

using QuitTest = WindowTest;

TEST_F(QuitTest, QuitWhenIdleWritesTheLastWorkspaceFile) {
    gFluxa& w = make();
    // Without this, a file already there would let the check after the close pass with nothing
    // written.
    ASSERT_FALSE(QFile::exists(lastcfgname()));
    w.GFLpar()["NumCores"] = 1;
    w.correctClose();
    ASSERT_TRUE(QFile::exists(lastcfgname()));
    EXPECT_TRUE(lastcfgname().startsWith(userDataFolder()));
    const LoadedList loaded = loadList(lastcfgname());
    ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
    const Value::List& entries = loaded.list->list();
    // An assertion rather than an expectation, since entries 0 to 2 are indexed below: the two
    // parameter records, then the item list.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].record().parClass(), "GFLpar");
    EXPECT_FALSE(entries[0].record()["FlagSaved"].toBool()) << "the last-workspace file does not make it saved";
    EXPECT_EQ(entries[0].record()["outName"].toText(), QString()) << "the last-workspace file names no workspace file";
    EXPECT_EQ(entries[1].record().parClass(), "TREpar");
    EXPECT_EQ(entries[2].size(), w.itemList().size());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(QuitTest, TheLastWorkspaceIsReopenedWithItsCoresClamped) {
    {
        gFluxa& w = make();
        w.GFLpar()["paletteType"] = 1;
        w.correctClose();
        // The first window has to be gone before the file is edited, so that the second make()
        // starts from the edited file.
        window.reset();
    }
    // A workspace saved on a bigger machine.
    LoadedList loaded = loadList(lastcfgname());
    ASSERT_TRUE(loaded.list);
    // With NUMTHREADS_MAX() at 8 the file asks for 16 cores, and both the spin box and the
    // parameter must come back as 8.
    loaded.list->list()[0].record()["NumCores"] = NUMTHREADS_MAX() + 8;
    saveList(*loaded.list, lastcfgname());

    gFluxa& w = make();
    EXPECT_EQ(w.GFLpar()["paletteType"].toInt(), 1);
    EXPECT_EQ(w.form().spin_nworkers->value(), NUMTHREADS_MAX());
    EXPECT_EQ(w.GFLpar()["NumCores"].toInt(), NUMTHREADS_MAX());
}

TEST_F(QuitTest, AnUnreadableLastWorkspaceFileIsDroppedAndTheWindowStartsEmpty) {
    // No window has run in this test yet, so the folder may not exist, and opening a file for
    // writing does not create it.
    QDir().mkpath(userDataFolder());
    {
        // The block closes the file, which flushes the text to disk before the window reads it.
        QFile f(lastcfgname());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[not a workspace");
    }
    int boxes = 0;
    std::function<void(QWidget*)> closeBox = [&boxes, &closeBox](QWidget* box) {
        ++boxes;
        qobject_cast<QDialog*>(box)->done(0);
    };
    // Set up before make(), because the box opens while the window is being made and nothing after
    // that call could answer it.
    whenModal(closeBox);
    gFluxa& w = make();
    EXPECT_GE(boxes, 1);
    EXPECT_TRUE(w.itemList().list()[0].list().empty());
}

TEST_F(QuitTest, QuitDuringThePoolStartLeavesNoWorkerThread) {
    // Has to come before the hook is set, since baselineThreads() clears it.
    const int before = baselineThreads();
    std::atomic<bool> held{false};
    // Keeps the pool in its starting state until the quit is announced, so the close is sure to
    // fall in the middle of the start.
    testSeams::parPoolStart = [&held](const std::atomic<bool>& quitting) {
        held = true;
        while (!quitting)
            QThread::msleep(1);
    };
    gFluxa& w = make();
    // Closing before the hook is entered would test a start that had not begun.
    ASSERT_TRUE(waitFor([&held] { return held.load(); }));
    EXPECT_TRUE(w.workerPool().parPoolStarting());
    w.correctClose();
    // The start must be over and no pool left behind by the time correctClose() returns, not at
    // some later moment.
    EXPECT_FALSE(w.workerPool().parPoolStarting());
    EXPECT_FALSE(w.workerPool().pfPool());
    window.reset();
    QApplication::processEvents();
    EXPECT_EQ(threadCount(), before);
}

TEST_F(QuitTest, QuitDuringARunStopsItsTasksAndLeavesNoWorkerThread) {
    const int before = baselineThreads();
    gFluxa& w = make();
    ASSERT_TRUE(waitForPool());
    ASSERT_TRUE(w.workerPool().pfPool());
    // One task on every pool thread and a step driver on the window's pool.
    const int n = w.workerPool().pfPool()->numCoresParPool();
    // With 4 pool threads there are 5 flags: 0 to 3 for the pool's tasks and 4 for the step
    // driver. The vector gets its full size at once because atomics can be neither copied nor
    // moved.
    std::vector<std::atomic<bool>> started(std::size_t(n + 1));
    for (int k = 0; k < n; ++k)
        ASSERT_TRUE(w.workerPool().pfPool()->submit([&started, k] { untilStopped(started[std::size_t(k)]); }));
    w.workerPool().Fluxa_threadpool()->start([&started, n] { untilStopped(started[std::size_t(n)]); });
    // A started task does not return, so all flags up means that n + 1 threads are busy at the
    // same time.
    ASSERT_TRUE(waitFor([&started] {
        for (const auto& s : started)
            if (!s) return false;
        return true;
    }));
    // Shows that the workers are in the count, which gives the equality at the end its meaning.
    EXPECT_GT(threadCount(), before);
    w.correctClose();
    // The flag is global: left raised, it would make the tasks of the next window return at once.
    EXPECT_EQ(FlagStopWorkers.load(), 0) << "the stop is lowered once everything has ended";
    window.reset();
    QApplication::processEvents();
    EXPECT_EQ(threadCount(), before);
}

TEST_F(QuitTest, EveryWayTheWindowGoesEndsTheRunningTasksAndClosesThePool) {
    // The user's close (title bar, Alt+F4, File > Exit) and a window that is
    // simply destroyed (the application ending under it) end the same way.
    struct Case {
        const char* name;
        bool throughClose;
    };
    for (const Case& c : {Case{"close event", true}, Case{"destroyed", false}}) {
        SCOPED_TRACE(c.name);
        gFluxa& w = make();
        w.show();
        ASSERT_TRUE(waitForPool());
        // One task on every pool thread and a step driver on the window's pool.
        const int n = w.workerPool().pfPool()->numCoresParPool();
        std::vector<std::atomic<bool>> started(std::size_t(n + 1)), ended(std::size_t(n + 1));
        // The tasks hold this lambda and both vectors by reference, so they must have ended before
        // the loop body does.
        const auto task = [&started, &ended](std::size_t k) {
            untilStopped(started[k]);
            ended[k] = true;
        };
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(w.workerPool().pfPool()->submit([&task, k] { task(std::size_t(k)); }));
        w.workerPool().Fluxa_threadpool()->start([&task, n] { task(std::size_t(n)); });
        ASSERT_TRUE(waitFor([&started] {
            for (const auto& s : started)
                if (!s) return false;
            return true;
        }));
        // A shared owner keeps the pool object alive past the window, so that it can still be
        // asked whether it runs.
        const std::shared_ptr<ParForPool> pool = w.workerPool().pfPool();
        if (c.throughClose) {
            boxesDuring([&w] { w.close(); }, {"Yes"});
            QApplication::processEvents();
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(QFile::exists(lastcfgname()));
        } else {
            window.reset();
        }
        // Ended and joined before the window goes.
        for (std::size_t k = 0; k < ended.size(); ++k)
            EXPECT_TRUE(ended[k]) << "task " << k;
        EXPECT_FALSE(pool->started());
        EXPECT_EQ(FlagStopWorkers.load(), 0) << "the stop is lowered once everything has ended";
        // Does nothing in the destroyed case, where the pointer is already empty.
        window.reset();
        // The close wrote this file; removing it lets the next case start without a workspace to
        // reopen.
        QFile::remove(lastcfgname());
    }
}

// A window destroyed while shown (the application ending under it), with a
// name being typed in the header's title or in a project's or a process's
// row: the editor loses its focus as the window goes, and the end of the
// edit must not reach the window's members, which are gone by then.
TEST_F(QuitTest, AWindowDestroyedWhileANameIsTypedGoesQuietly) {
    // The editor is found as the widget that takes the focus after the click. If that is no line
    // edit the cast gives null, which the test asserts against.
    const auto rename = [](ActionButtonBar* bar) {
        bar->button("rename")->click();
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    };
    const std::pair<const char*, std::function<QLineEdit*(Fluxa_Explorer&, EditableLabel*)>> editors[] = {
        {"workspace title",
         [](Fluxa_Explorer&, EditableLabel* title) {
             QTest::mouseDClick(title->label, Qt::LeftButton);
             return title->isEditing() ? title->edit : nullptr;
         }},
        {"project", [&](Fluxa_Explorer& explorer, EditableLabel*) { return rename(explorer.projectActionBar); }},
        {"process",
         [&](Fluxa_Explorer& explorer, EditableLabel*) {
             ProcessTree* tree = explorer.processTree;
             tree->setCurrentItem(tree->topLevelItem(0));
             explorer.processTree_item_selection(tree);
             return rename(explorer.processActionBar);
         }},
    };
    for (const auto& [what, editor] : editors) {
        SCOPED_TRACE(what);
        gFluxa& w = make();
        Fluxa_Explorer& explorer = *w.form().Explorer;
        explorer.projectActionBar->button("new")->click();
        explorer.addProcess(ProcessTypes::piv);
        w.show();
        // Keyboard focus exists only in an active window, and finding the editor through
        // focusWidget() depends on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QLineEdit* edit = editor(explorer, w.form().title_workspace);
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral("Half typed"));
        ASSERT_TRUE(edit->hasFocus());
        // Nothing is compared after this: the test passes if destroying the window with the edit
        // still open, and handling the events left over, does not crash.
        window.reset();
        QApplication::processEvents();
    }
}

TEST_F(QuitTest, QuittingThroughTheWindowsCloseAsksOnceAndYesClosesIt) {
    struct Case {
        QString answer;
        bool closed;
    };
    // "No" goes first: the file that "Yes" leaves behind would break the check that a refused quit
    // writes none.
    for (const Case& c : {Case{"No", false}, Case{"Yes", true}}) {
        SCOPED_TRACE(c.answer.toStdString());
        gFluxa& w = make();
        w.show();
        QApplication::processEvents();
        // The title bar's close button, Alt+F4 and File > Exit all raise
        // this event.
        const QStringList asked = boxesDuring([&w] { w.close(); }, {c.answer});
        // Comparing the whole list also proves that the question came once, as a second box would
        // add an entry.
        EXPECT_EQ(asked, QStringList{"Are you sure you want to proceed with quitting?"});
        QApplication::processEvents();
        EXPECT_EQ(w.isVisible(), !c.closed);
        EXPECT_EQ(QFile::exists(lastcfgname()), c.closed);
        window.reset();
    }
}

TEST_F(QuitTest, AClosedWindowFreesItsTabs) {
    struct Case {
        const char* label;
        bool everyTabBuilt;
    };
    for (const Case& c : {Case{"as started", false}, Case{"every tab built", true}}) {
        SCOPED_TRACE(c.label);
        gFluxa& w = make();
        w.show();
        QApplication::processEvents();
        if (c.everyTabBuilt) w.tabWidgets().all();
        // A weak handle watches the list without keeping it alive; a strong one would itself make
        // the last check fail.
        const TabList::Weak tabs = w.tabWidgets().weak();
        boxesDuring([&w] { w.close(); }, {"Yes"});
        QApplication::processEvents();
        ASSERT_FALSE(w.isVisible());
        window.reset();
        // processEvents() does not carry out deleteLater() requests made outside an event loop, so
        // they are delivered explicitly before the check.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(tabs.lock()) << "the window's tab list outlives it";
        QFile::remove(lastcfgname());
    }
}

TEST_F(QuitTest, TheFarewellIsPrintedBeforeWaitingForAFurtherInstance) {
    QTemporaryDir dir;
    const QString out = dir.filePath("stdout.txt");
    const QString mark = dir.filePath("mark.txt");
    // A further instance that stays open until the parent has said goodbye
    // (and gives up after 20 s).
    const QString child = dir.filePath("child.sh");
    {
        QFile f(child);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 400 tries of 0.05 s make the 20 s. Both paths go in through one arg() call, so a "%2"
        // inside the first path would not be replaced.
        f.write(QStringLiteral("#!/bin/sh\nfor i in $(seq 400); do\n"
                               "  if grep -q 'See you soon!' '%1'; then echo seen > '%2'; exit 0; fi\n"
                               "  sleep 0.05\ndone\necho timeout > '%2'\n")
                    .arg(out, mark)
                    .toUtf8());
    }
    QFile::setPermissions(child, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Starts as true so that the test fails if the timer's callback never runs.
    bool visibleAfterClose = true;
    {
        StdoutToFile capture(out);
        launchAndQuit([&](gFluxa& w) {
            w.release()->executable = child;
            EXPECT_TRUE(w.release()->runFluxa({}, false));
            // A zero timer fires once the event loop runs, so the close happens in a running
            // application and not during this setup.
            QTimer::singleShot(0, &w, [&w, &visibleAfterClose] {
                boxesDuring([&w] { w.close(); }, {"Yes"});
                visibleAfterClose = w.isVisible();
            });
        });
    }
    EXPECT_FALSE(visibleAfterClose);
    // A parent that waited for the child before printing would leave "timeout" here, as the child
    // would find no farewell in its 20 s.
    EXPECT_EQ(readText(mark), "seen\n");
    const QString printed = readText(out);
    EXPECT_LT(printed.indexOf("Closing Fluxa..."), printed.indexOf("Fluxa closed.\nSee you soon!"));
}
