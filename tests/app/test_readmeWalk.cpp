// "Your first PIV in five minutes" of the README, step by step through the
// real window: the same eight pairs as the README's commands make, real
// clicks and keys, and every sentence of the walk checked against what the
// window shows. With FLUXA_GRAB_DIR set, each step leaves a picture there.

#include "JourneyWindow.h"
#include "ReadmeText.h"

#include "tests/processing/PipelineFixture.h"
#include "tabs/vis/Vis_Tab.h"
#include "tools/synthpiv/SynthPiv.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include <cmath>

using namespace pipeline_test;

namespace {

constexpr int kReadmePairs = 8;

class ReadmeWalkTest : public JourneyWindowTest {
protected:
    void SetUp() override {
        JourneyWindowTest::SetUp();
        // As the README's loop: synthpiv --bits 16 --seed k imgNNNN, the
        // tool's default field (3.3, -1.7) px.
        QDir().mkpath(images());
        for (int k = 1; k <= kReadmePairs; ++k) {
            synthpiv::Params p;
            p.bits = 16;
            p.seed = std::uint64_t(k);
            const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::uniform(3.3, -1.7));
            const QString prefix = images() + QStringLiteral("img%1").arg(k, 4, 10, QLatin1Char('0'));
            synthpiv::writeTiff(pair.a, (prefix + "_a.tif").toStdString());
            synthpiv::writeTiff(pair.b, (prefix + "_b.tif").toStdString());
        }
    }
    QString images() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/fluxa-first/images/"); }
    void grab(const QString& name) {
        if (!qEnvironmentVariableIsSet("FLUXA_GRAB_DIR")) return;
        QApplication::processEvents();
        window->grab().save(qEnvironmentVariable("FLUXA_GRAB_DIR") + QStringLiteral("/readme_%1.png").arg(name));
    }
    QPoint centreOf(QTreeWidget* tree, QTreeWidgetItem* item) {
        return tree->visualItemRect(item).center();
    }
    // Whether `w` shows inside the tab area's visible part.
    bool inView(QWidget* w) {
        QScrollArea* area = form().tabAreaWidget->scrollArea;
        const QRect shown(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().intersects(shown);
    }
};

} // namespace

TEST_F(ReadmeWalkTest, YourFirstPivInFiveMinutesAsWritten) {
    make();
    gFluxa& w = *window;
    w.resize(1600, 900);
    w.show();
    ASSERT_TRUE(waitForPool());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    collectBoxes();

    // 1. The new-project button above the Projects list, then a double click
    //    on the PIV button between the two lists.
    QToolButton* newProject = explorer().projectActionBar->button("new");
    ASSERT_TRUE(newProject && newProject->isVisible());
    EXPECT_LT(newProject->mapTo(&w, QPoint(0, 0)).y(), explorer().projectTree->mapTo(&w, QPoint(0, 0)).y());
    QTest::mouseClick(newProject, Qt::LeftButton);
    ASSERT_EQ(w.itemList().list()[0].size(), 1u);
    DraggableButton* piv = nullptr;
    for (DraggableButton* b : explorer().findChildren<DraggableButton*>())
        if (b->type() == ProcessTypes::piv) piv = b;
    ASSERT_TRUE(piv && piv->isVisible());
    const int pivY = piv->mapTo(&w, QPoint(0, 0)).y();
    EXPECT_GT(pivY, explorer().projectTree->mapTo(&w, QPoint(0, 0)).y()) << "below the Projects list";
    EXPECT_LT(pivY, explorer().processTree->mapTo(&w, QPoint(0, 0)).y()) << "above the Processes list";
    QTest::mouseDClick(piv, Qt::LeftButton);
    QApplication::processEvents();
    ProcessTree* tree = explorer().processTree;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    //    The minimum-background step is optional: its step button, left of
    //    the Processes list, switches it on (it stays off here).
    StepButton* min = explorer().stepButtonBar->buttons.value(StepTypes::min);
    ASSERT_TRUE(min && min->isVisible());
    EXPECT_LT(min->mapTo(&w, QPoint(0, 0)).x(), tree->mapTo(&w, QPoint(0, 0)).x());
    //    Select the PIV step.
    QTreeWidgetItem* pivRow = nullptr;
    for (int k = 0; k < tree->topLevelItem(0)->childCount(); ++k)
        if (!tree->topLevelItem(0)->child(k)->isHidden()) pivRow = tree->topLevelItem(0)->child(k);
    ASSERT_TRUE(pivRow);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(tree, pivRow));
    QApplication::processEvents();
    ASSERT_EQ(item(shownStep()[3].toInt())["Step"].toInt(), StepTypes::piv);
    grab("1_explorer");

    // 2. The folder typed in the Input tab's folder box, Enter: frames a and
    //    b paired, the status mark beside the tab's title says so in its
    //    tooltip, eight pairs.
    QLineEdit* path = input().inpUi().line_edit_path;
    QTest::mouseClick(path, Qt::LeftButton);
    path->selectAll();
    QTest::keyClicks(path, images());
    QTest::keyClick(path, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !input().FlagAsyncCallEvaluation() && !input().imTreeWidget()->imTree->itemWorker; },
                        30000));
    QApplication::processEvents();
    auto* mark = input().findChild<QLabel*>(QStringLiteral("label_done"));
    auto* title = input().findChild<QLabel*>(QStringLiteral("name_tab"));
    ASSERT_TRUE(mark && title);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->mapTo(&input(), QPoint(0, 0)).y() / 10, title->mapTo(&input(), QPoint(0, 0)).y() / 10)
        << "beside the title";
    EXPECT_EQ(mark->toolTip(), "Input image files correctly identified!");
    EXPECT_EQ(input().TABpar()["OptionDone"].toInt(), 1);
    EXPECT_EQ(input().inpUi().spin_npairs->value(), kReadmePairs) << "# pairs";
    //    What the step quotes is what the tab shows.
    const QString walk = readme::section(QStringLiteral("Your first PIV in five minutes"));
    EXPECT_EQ(readme::quotedNotShown(readme::numberedItem(walk, 2), &input()), QStringList())
        << readme::numberedItem(walk, 2).toStdString();
    grab("2_input");

    // 3. Output tab: results in the subfolder "out_Fluxa" of the image
    //    folder, root "out"; "Same as input" can be switched off; MAT or
    //    Tecplot.
    Ui_OutputTab& out = output().outUi();
    EXPECT_TRUE(out.radio_Same_as_input->isChecked());
    EXPECT_EQ(out.radio_Same_as_input->text(), "Same as input");
    EXPECT_EQ(output().TABpar()["subfold"].toText(), "out_Fluxa/");
    EXPECT_EQ(out.line_edit_root->text(), "out");
    QStringList types;
    for (int k = 0; k < out.combo_outType->count(); ++k) types << out.combo_outType->itemText(k);
    EXPECT_EQ(types.size(), 2);
    EXPECT_TRUE(types.value(0).contains(".mat") && types.value(1).contains(".plt")) << types.join(", ").toStdString();
    grab("3_output");

    // 4. Process tab: the box "Type of process", "preview".
    QComboBox* top = process().ui().combo_top;
    auto* box = process().findChild<QToolButton*>(QStringLiteral("tool_CollapBox_top"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Type of process");
    EXPECT_TRUE(box->isVisible() && top->isVisible());
    const int preview = top->findText("preview");
    ASSERT_GE(preview, 0);
    top->setCurrentIndex(preview);
    emit top->activated(preview);
    QApplication::processEvents();
    EXPECT_EQ(readme::quotedNotShown(readme::numberedItem(walk, 4), &process()), QStringList())
        << readme::numberedItem(walk, 4).toStdString();
    grab("4_process");

    // 5. Run: the Log tab comes forward, its bar reaches 100 %; the Vis tab
    //    plots the result.
    QSignalSpy ended(w.runQueue(), &RunQueue::runFinished);
    QTest::mouseClick(form().button_Run, Qt::LeftButton);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
    ASSERT_TRUE(waitFor([&] { return w.FlagRun() == RunControl::idle; }));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    // The tab area scrolls to the Log tab over a short animation; a run
    // quicker than the scroll ends before the tab is in view.
    EXPECT_TRUE(waitFor([&] { return inView(w.w_Log()); })) << "the Log tab came forward";
    auto* bar = w.w_Log()->findChild<QProgressBar*>(QStringLiteral("progress_Proc"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
    // The Vis tab is open beside the Log tab; brought into view with its
    // button, it plots the mean field of the run.
    auto& vis = *dynamic_cast<Vis_Tab*>(w.w_Vis());
    EXPECT_TRUE(vis.isVisible()) << "the Vis tab is open";
    ASSERT_TRUE(vis.buttonTab());
    QTest::mouseClick(vis.buttonTab(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.imgshow; }));
    EXPECT_EQ(vis.vis()["result_file_Mean"].toText(), images() + QStringLiteral("out_Fluxa/out.mat"));
    EXPECT_TRUE(vis.result.find(QStringLiteral("U"))) << "the plotted field";
    grab("5_run");

    // 6. The subfolder "out_Fluxa" of the image folder: out.mat, the mean
    //    field (U close to 3.3, V to 1.7 in magnitude), out_1.mat ...
    //    out_8.mat.
    const QString root = images() + QStringLiteral("out_Fluxa/out");
    const auto mean = readMat(root + ".mat");
    ASSERT_TRUE(mean);
    auto meanOf = [](const MatVar& v) {
        double s = 0;
        int n = 0;
        for (double x : v.data)
            if (std::isfinite(x)) s += x, ++n;
        return n ? s / n : NAN;
    };
    EXPECT_NEAR(meanOf((*mean)["U"]), 3.3, 0.1);
    EXPECT_NEAR(std::abs(meanOf((*mean)["V"])), 1.7, 0.1);
    for (int n = 1; n <= kReadmePairs; ++n) EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("_%1.mat").arg(n))) << n;
    //    Every file there is one that "Where files go" names.
    EXPECT_EQ(readme::filesNotNamed(QDir(images() + QStringLiteral("out_Fluxa")).entryList(QDir::Files | QDir::Hidden)),
              QStringList());

    // 7. File > "Save workspace as..." writes a .fluxa_wksp.
    EXPECT_EQ(form().actionSaveas->text(), "Save workspace as...");
    EXPECT_EQ(form().menuFile->title(), "File");
    const QString file = tmp.filePath("first");
    w.files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return file; };
    form().actionSaveas->trigger();
    EXPECT_TRUE(QFileInfo::exists(file + ".fluxa_wksp"));
}

// Each menu path the README gives (Menu > "Entry") is a menu of the menu bar
// holding that entry, and each tab it names by its title is a tab whose
// title reads so.
TEST_F(ReadmeWalkTest, TheReadmeNamesMenusAndTabsAsTheWindowTitlesThem) {
    gFluxa& w = make();
    w.show();
    ASSERT_TRUE(waitForPool());
    const auto paths = readme::menuPaths();
    EXPECT_FALSE(paths.isEmpty());
    for (const auto& [menuTitle, entry] : paths) {
        QStringList entries;
        for (QAction* a : w.menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == menuTitle)
                for (QAction* e : a->menu()->actions()) entries << e->text();
        EXPECT_TRUE(entries.contains(entry)) << menuTitle.toStdString() << " > \"" << entry.toStdString()
                                             << "\": the menu holds " << entries.join(", ").toStdString();
    }
    QStringList titles;
    for (const QString& name : w.tabNames())
        if (gFluxa_Tab* tab = w.tab(name))
            if (auto* title = tab->findChild<QLabel*>(QStringLiteral("name_tab"))) titles << title->text().trimmed();
    for (const QString& named : readme::tabTitles())
        EXPECT_TRUE(titles.contains(named))
            << "the " << named.toStdString() << " tab; the titles are " << titles.join(", ").toStdString();
}
