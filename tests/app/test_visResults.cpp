// What the Vis tab says of a step's result files and how it draws them, on
// steps run through the window: the files the run wrote, the tab's own
// record and the plot's data.

#include "JourneyFixture.h"

#include "gui/plot/PlotQuiver.h"
#include "gui/plot/PlotStreamlines.h"
#include "ui_Vis_Tab.h"

#include <QTest>

#include <numbers>

namespace {

const QString kIdentified = QStringLiteral("Result files correctly identified!");
const QString kMissing =
    QStringLiteral("Result files corresponding to the current step appear to be missing from the specified output path.");

class VisResultsTest : public JourneyTest {
protected:
    // Step c of the first process shown with its row, the Vis tab in view.
    void showVis(int c) {
        clickStepRow(0, c);
        ASSERT_EQ(shownStep()[3].toInt(), c);
        ASSERT_TRUE(visTab().buttonTab());
        visTab().buttonTab()->click();
        QApplication::processEvents();
    }
    QString visWarning() { return visTab().TABpar()["warningMessage"].toText(); }
    // The window saved as `name`.png where FLUXA_GRAB_DIR says.
    void grab(const QString& name) {
        if (const QString dir = qEnvironmentVariable("FLUXA_GRAB_DIR"); !dir.isEmpty())
            window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QString stepMark(int c) { return item(c)["warningMessage"].toText(); }
};

// The angle of a direction in degrees.
double degrees(QPointF d) { return std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi; }

} // namespace

// A paused step has written its log and pair files: with its output folder
// gone, its Vis tab says they are missing, as its Input and Output do.
TEST_F(VisResultsTest, APausedStepWhoseOutputFolderIsGoneIsToldMissing) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runPausedAfterPivPairs(2);
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::stopped);
    showVis(1);
    EXPECT_EQ(visWarning(), kIdentified);

    ASSERT_TRUE(QDir(outFolder()).removeRecursively());
    showVis(0);
    showVis(1);
    EXPECT_EQ(visWarning(), kMissing);
    EXPECT_NE(stepMark(1).indexOf(kMissing), -1) << stepMark(1).toStdString();
    grab(QStringLiteral("vis_paused_folder_gone"));
}

// A done minimum step keeps its files and its log: its Vis tab finds them,
// after its own run and after a later run of its process.
TEST_F(VisResultsTest, ADoneMinimumStepFindsItsFilesAfterEveryRunOfItsProcess) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    ASSERT_EQ(item(0)["flagRun"].toInt(), RunState::finalized);
    showVis(0);
    EXPECT_EQ(visWarning(), kIdentified);

    window->reset_step(item(1)["ind"]);
    runToTheImagesMean();
    showVis(0);
    EXPECT_EQ(visWarning(), kIdentified);
    EXPECT_EQ(item(0)["label"].toText(), QStringLiteral("done")) << stepMark(0).toStdString();
    grab(QStringLiteral("vis_minimum_done"));
}

// With a pixel aspect ratio other than 1, the view in pixel units draws the
// particles' displacement in pixels: arrows and streamlines point where the
// particles of the synthetic pairs moved, as they do with square pixels.
TEST_F(VisResultsTest, PixelUnitsDrawTheDisplacementInPixels) {
    const double moved = degrees({kU, kV});
    for (const double pixAR : {1.0, 2.0}) {
        SCOPED_TRACE(pixAR);
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        Ui_OutputTab& ui = output().outUi();
        for (auto [spin, value] : {std::pair{ui.spin_xres, 20.0}, std::pair{ui.spin_pixAR, pixAR}}) {
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, QString::number(value));
            QTest::keyClick(spin, Qt::Key_Return);
            QApplication::processEvents();
        }
        ASSERT_EQ(output().TABpar()["pixAR"].toDouble(), pixAR);
        pressRun();
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
        Vis_Tab& vis = visTab();
        ASSERT_TRUE(vis.buttonTab());
        vis.buttonTab()->click();
        ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.vis()["img"].toInt() == 0; }));
        QAbstractButton* unit = vis.visUi().button_unit;
        ASSERT_FALSE(unit->isHidden());
        ASSERT_TRUE(vis.vis()["unit"][1].toBool()) << "physical units first";
        unit->click();
        QApplication::processEvents();
        ASSERT_FALSE(vis.vis()["unit"][1].toBool()) << "pixel units";

        QComboBox* rep = vis.visUi().combo_field_rep;
        choose(rep, QStringLiteral("vectors"));
        ASSERT_NE(vis.qui, nullptr);
        ASSERT_GT(vis.qui->arrowCount(), 0);
        const QPolygonF arrow = vis.qui->arrow(vis.qui->arrowCount() / 2);
        const QPointF tail = (arrow[0] + arrow[6]) / 2;
        EXPECT_NEAR(degrees(arrow[3] - tail), moved, 1.5);
        grab(QStringLiteral("vis_pixels_vectors_%1").arg(pixAR));

        choose(rep, QStringLiteral("streamlines"));
        ASSERT_NE(vis.stream, nullptr);
        ASSERT_FALSE(vis.stream->lines().empty());
        const auto& line = vis.stream->lines()[vis.stream->lines().size() / 2];
        ASSERT_GE(line.points.size(), 2u);
        EXPECT_NEAR(degrees(line.points.back() - line.points.front()), moved, 1.5);
        window.reset();
        // Each store keeps the last workspace: the next ratio starts empty.
        QFile::remove(lastcfgname());
        ASSERT_TRUE(QDir(outFolder()).removeRecursively() && QDir().mkpath(outFolder()));
    }
}
