// A finished job across a restart: what the window quits with comes back
// in a new process, as it does when a user starts the program again.

#include "JourneyFixture.h"

#include "LaunchTools.h"
#include "gui/plot/PlotQuiver.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_Vis_Tab.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

class RestartTest : public JourneyTest {
protected:
    // Starts the program again in a new process on this test's home; what
    // it printed, the boxes marked.
    QString startAgain() {
        const ChildStart child = startInChild(QString::fromUtf8(qgetenv("HOME")));
        EXPECT_TRUE(child.ended && child.code == 0) << child.out.right(3000).toStdString();
        EXPECT_TRUE(child.out.contains(QStringLiteral("Fluxa closed."))) << child.out.right(3000).toStdString();
        return child.out;
    }
};

} // namespace

// Two processes writing into one output folder and root (a copy of a done
// process): the step run last owns the sums on disk. Saved, one of them
// reset and run again, quit: every later start takes those sums back with
// their step; only the copy, whose sums the later run replaced, is told.
// The workspace saved before that run says what the user can do.
TEST_F(RestartTest, TheStepRunLastKeepsItsSumsAtEveryStart) {
    if (inChildStart()) return startAsChild();
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    ProcessTree* tree = explorer().processTree;
    tree->setCurrentItem(tree->topLevelItem(0));
    explorer().processTree_item_selection(tree);
    explorer().processActionBar->button("copy")->click();
    explorer().processActionBar->button("paste_below")->click();
    QApplication::processEvents();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    const QString saved = tmp.filePath("job");
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return saved;
    };
    form().actionSaveas->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(QFileInfo::exists(saved + ".fluxa_wksp"));
    // The copy goes to the bin: Run starts no step over the files of a listed one.
    tree->setCurrentItem(tree->topLevelItem(1));
    explorer().processTree_item_selection(tree);
    explorer().processActionBar->button("delete")->click();
    QApplication::processEvents();
    ASSERT_EQ(tree->topLevelItemCount(), 1);

    // The first process's PIV step reset from its own page and run again.
    clickStepRow(0, 1);
    ASSERT_EQ(shownStep()[2].toInt(), 0);
    ASSERT_EQ(shownStep()[3].toInt(), 1);
    boxes.clear();
    form().button_reset_step->click();
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Are you sure you want to reset the current process step?"));
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::notRun);
    runToTheImagesMean();
    const QString lastRun = item(1).procdata()["name_proc"].toText();
    const QString pivSums = resultRoot() + QStringLiteral("_data.fluxa_piv");
    ASSERT_TRUE(QFileInfo::exists(pivSums));

    quitAskedOnce();
    window.reset();

    const QString otherRun = QStringLiteral("holds the sums of another run (");
    for (int start : {1, 2}) {
        SCOPED_TRACE(start);
        const QString out = startAgain();
        // Only the copy is told, in one box: the sums are those of the last run.
        const QStringList shown = boxesShownIn(out);
        ASSERT_EQ(shown.size(), 1) << out.right(3000).toStdString();
        EXPECT_TRUE(shown[0].contains(otherRun + lastRun + ")")) << shown[0].toStdString();
        EXPECT_EQ(out.count(otherRun), out.count(otherRun + lastRun + ")")) << out.right(3000).toStdString();
        const LoadedList last = loadList(lastcfgname());
        ASSERT_TRUE(last.list);
        const auto& step = dynamic_cast<const ITEpar&>((*last.list)[2][storeLevel::processes][0][0][0][2].record());
        EXPECT_EQ(step["flagRun"].toInt(), RunState::finalized);
        EXPECT_EQ(step.procdata()["name_proc"].toText(), lastRun);
        EXPECT_FALSE(step.procdata().mediaPIV().isEmpty()) << "the sums of the last run came back";
    }

    // The workspace saved before the new run: its sums are gone, and it says
    // what the user can do (opened into an empty window).
    QFile::remove(lastcfgname());
    make();
    QApplication::processEvents();
    boxes.clear();
    answered.clear();
    collecting = false;
    collectBoxes();
    window->files().fileDialogs().openFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return saved + ".fluxa_wksp";
    };
    window->files().open_workspace();
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(pivSums + " (\"mediaPIV\" field of dataTreePar item) " + otherRun + lastRun + ")"))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Open the workspace saved after that run, or reset this step and run it again."))
        << boxes[0].toStdString();
}

namespace {

// What a window shows of the first PIV's Vis and Output tabs, after the
// start or before the quit.
struct ShownTabs {
    int img = -2;
    QString file, rep, spacing;
    QList<QPolygonF> arrows;
    QColor color;
    int rootCode = 0;
    QString rootTip, readyTip;
};

// The Vis tab brought into view with its button, once it has drawn.
Vis_Tab& showVis(gFluxa& w) {
    auto& vis = *dynamic_cast<Vis_Tab*>(w.w_Vis());
    QTest::mouseClick(vis.buttonTab(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.imgshow; }));
    QApplication::processEvents();
    QApplication::processEvents();
    return vis;
}

// The Vis tab, then the Output tab, each brought into view.
ShownTabs lookAtTabs(gFluxa& w) {
    ShownTabs s;
    Vis_Tab& vis = showVis(w);
    s.img = vis.visUi().spin_img->value();
    s.file = vis.visUi().name_var->toolTip();
    s.rep = vis.visUi().combo_field_rep->currentText();
    s.spacing = vis.visUi().spin_vecspac->text();
    if (vis.qui) {
        for (int k = 0; k < vis.qui->arrowCount(); ++k) s.arrows << vis.qui->arrow(k);
        s.color = vis.qui->color();
    }
    auto& out = *dynamic_cast<Output_Tab*>(w.w_Output());
    QTest::mouseClick(out.buttonTab(), Qt::LeftButton);
    QApplication::processEvents();
    s.rootCode = out.TABpar()["OptionValidRoot"].toInt();
    s.rootTip = out.outUi().label_check_root->toolTip();
    s.readyTip = out.outUi().label_done->toolTip();
    return s;
}

class RestartTabsTest : public RestartTest {
protected:
    // README "Your first PIV" on a laptop screen, run.
    void runTheFirstPiv() {
        make().resize(1366, 768);
        newProcess(ProcessTypes::piv);
        showStep(StepTypes::piv);
        typeImageFolder(imgFolder());
        choosePreset(QStringLiteral("preview"));
        ASSERT_FALSE(HasFatalFailure());
        pressRun();
        ASSERT_EQ(boxes, QStringList());
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    }
    // File > Exit, and the program started again: what it shows. With
    // FLUXA_GRAB_DIR set, pictures of its Vis and Log tabs go there as
    // restart_{shot}_{vis,log}.png.
    ShownTabs quitAndStartAgain(const QString& shot) {
        quitAskedOnce([this] { form().aExit->trigger(); });
        window.reset();
        newsAlreadyShown();
        ShownTabs after;
        launchAndQuit([&](gFluxa& w) {
            after = lookAtTabs(w);
            if (const QString dir = qEnvironmentVariable("FLUXA_GRAB_DIR"); !dir.isEmpty()) {
                const QString name = dir + QStringLiteral("/restart_") + shot;
                showVis(w).grab().save(name + QStringLiteral("_vis.png"));
                QTest::mouseClick(w.w_Log()->buttonTab(), Qt::LeftButton);
                QApplication::processEvents();
                w.w_Log()->grab().save(name + QStringLiteral("_log.png"));
            }
            QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
        });
        return after;
    }
};

} // namespace

// The first PIV run and its mean field left on screen, File > Exit, the
// program started again: the Vis tab shows that mean, not pair 1.
TEST_F(RestartTabsTest, TheMeanLeftOnScreenComesBackAtTheNextStart) {
    runTheFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    const ShownTabs before = lookAtTabs(*window);
    ASSERT_EQ(before.img, 0) << "the run ends on the mean";
    ASSERT_TRUE(before.file.endsWith("/out_Fluxa/out.mat")) << before.file.toStdString();
    const ShownTabs after = quitAndStartAgain(QStringLiteral("mean"));
    EXPECT_EQ(after.img, 0) << "the mean left on screen";
    EXPECT_EQ(after.file, before.file);
}

// The Output tab of the finished first PIV does not take the step's own
// results for files that already exist, before File > Exit or after the
// next start.
TEST_F(RestartTabsTest, TheOutputTabOfAFinishedStepDoesNotWarnOfItsOwnResults) {
    runTheFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    const ShownTabs before = lookAtTabs(*window);
    const ShownTabs after = quitAndStartAgain(QStringLiteral("output"));
    for (const ShownTabs& s : {before, after}) {
        EXPECT_EQ(s.rootCode, 1);
        EXPECT_EQ(s.rootTip, "The root of the output filenames is admitted!");
        EXPECT_EQ(s.readyTip, "Output paths correctly identified!");
    }
}

// README "Your first PIV" on a laptop screen: vectors chosen in the Vis tab,
// File > Exit, the program started again. The last workspace's Vis tab reads
// "vectors" and, shown, draws the arrows it drew before the quit: the same
// outlines (size, width, heads) in the same colour.
TEST_F(RestartTabsTest, TheVectorsChosenBeforeQuittingAreDrawnAtTheNextStart) {
    runTheFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    Vis_Tab& vis = showVis(*window);
    QComboBox* rep = vis.visUi().combo_field_rep;
    rep->setCurrentIndex(rep->findText("vectors"));
    emit rep->activated(rep->currentIndex());
    ASSERT_TRUE(waitFor([&] { return vis.qui && vis.qui->arrowCount() > 1; }));
    const ShownTabs before = lookAtTabs(*window);
    const ShownTabs after = quitAndStartAgain(QStringLiteral("vectors"));
    EXPECT_EQ(after.rep, "vectors");
    EXPECT_EQ(after.spacing, before.spacing);
    EXPECT_EQ(after.color, before.color);
    ASSERT_EQ(after.arrows.size(), before.arrows.size()) << "the restored representation draws its arrows";
    for (qsizetype k = 0; k < before.arrows.size(); ++k) {
        ASSERT_EQ(after.arrows[k].size(), before.arrows[k].size()) << "arrow " << k;
        for (qsizetype p = 0; p < before.arrows[k].size(); ++p)
            ASSERT_NEAR(QLineF(after.arrows[k][p], before.arrows[k][p]).length(), 0.0, 1e-9)
                << "arrow " << k << ", point " << p;
    }
}
