/*
 * Tests the canvas, its copy windows and its axes on real widgets, with simulated keys and mouse
 * buttons. The copy window tests share a canvas from SetUp, whose fig2 list holds the open
 * windows; they scale, tile, move and close these and compare sizes and positions in pixels. The
 * remaining tests build a canvas of their own and check release hooks, export, limits, clearing
 * and the cursor text. Where a check reads pixel positions or the axes box, a replot comes first,
 * because that is when the layout is worked out.
 */
#include "PlotTestTools.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// Copy windows are sized by the canvas's picture; 300 x 450 pixels on the
// 800 x 800 offscreen screen gives a grid of two columns and one row.
class CopyWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // 3 x 4.5 at 100 dots per unit gives the same 300 x 450 pixels as the resize that follows.
        canvas = std::make_unique<MplCanvas>(nullptr, 3, 4.5, 100);
        canvas->resize(300, 450);
        canvas->axes->setLimits(0, 1, 0, 1);
        canvas->replot();
    }
    void TearDown() override {
        canvas->closeAll();
        // Deferred deletions wait for an event loop, and these tests run none. Sending them by
        // hand removes windows marked for deletion before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QRect screenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    std::unique_ptr<MplCanvas> canvas;
};

} // namespace

TEST_F(CopyWindows, ScalingStepsAndLimits) {
    CopyWindow* w = canvas->copy2newfig("U");
    const QSize first = w->firstSize();
    ASSERT_TRUE(first.isValid());
    // Steps of 1.1 give 1.1, 1.21, 1.331 and 1.4641. The fifth would reach 1.61051 and is held at
    // 1.5, where the sixth stays too.
    const double up[] = {1.1, 1.21, 1.331, 1.4641, 1.5, 1.5};
    for (double want : up) {
        // The index counts the separator: copy is 0, the separator 1, scale down 2, scale up 3.
        w->menuActions()[3]->trigger(); // "Scale up"
        EXPECT_NEAR(w->scaleFactor, want, 1e-9);
    }
    EXPECT_EQ(w->size(), first * 1.5);
    const QSize pic = w->lbl->pixmap().size();
    EXPECT_EQ(pic, w->picture().size() * 1.5);
    // From 1.5 the eleventh step would already fall to about 0.47, so twenty steps surely meet the
    // lower limit of 0.5.
    for (int k = 0; k < 20; ++k) w->resizeFig2(0.9);
    EXPECT_DOUBLE_EQ(w->scaleFactor, 0.5);
    EXPECT_EQ(w->size(), first * 0.5);
    // The aspect ratio of the picture stays.
    const QSize half = w->lbl->pixmap().size();
    // The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(double(half.width()) / half.height(), double(pic.width()) / pic.height(), 0.01);
}

TEST_F(CopyWindows, ScaleAllGivesEveryWindowTheScale) {
    CopyWindow* a = canvas->copy2newfig("a");
    CopyWindow* b = canvas->copy2newfig("b");
    a->resizeFig2(0.8);
    // So far b has its first size, so its 0.8 can come only from this action.
    a->actionByKey("Ctrl+Return")->trigger();
    EXPECT_DOUBLE_EQ(b->scaleFactor, 0.8);
    EXPECT_EQ(b->size(), b->firstSize() * 0.8);
}

TEST_F(CopyWindows, TilingWrapsAndFollowsClosing) {
    CopyWindow* w0 = canvas->copy2newfig("0");
    CopyWindow* w1 = canvas->copy2newfig("1");
    // The frame is included because pos() also refers to the frame's corner; neighbouring cells
    // are one frame width apart.
    const int w = w0->frameGeometry().width(), h = w0->frameGeometry().height();
    // In whole numbers 800 / 300 = 2 and 800 / 450 = 1. Checked first, so another screen size
    // fails here with a clear message and not at the positions below.
    ASSERT_EQ(screenArea().width() / w, 2) << "fixture assumes a grid of two columns";
    ASSERT_EQ(screenArea().height() / h, 1) << "fixture assumes a grid of one row";
    EXPECT_EQ(w0->pos(), QPoint(0, 0));
    EXPECT_EQ(w1->pos(), QPoint(w, 0));
    CopyWindow* w2 = canvas->copy2newfig("2");
    EXPECT_EQ(w2->pos(), QPoint(0, 0)); // third window: first cell again
    ASSERT_EQ(canvas->fig2.size(), 3);

    w0->close();
    EXPECT_EQ(canvas->fig2, (QList<CopyWindow*>{w1, w2}));
    canvas->alignAll();
    // Cells follow the order of fig2: with w0 gone, w1 moves to the first cell and w2 to the
    // second, so the two change places.
    EXPECT_EQ(w1->pos(), QPoint(0, 0));
    EXPECT_EQ(w2->pos(), QPoint(w, 0));
}

// A window larger than the screen has no whole cell: it goes to the first.
TEST_F(CopyWindows, WindowLargerThanTheScreenIsPlaced) {
    // A screen of 800 and a window of 1000 pixels give 800 / 1000 = 0 whole columns, so a
    // placement that divides by the column count must use at least one.
    canvas->resize(screenArea().width() + 200, screenArea().height() + 200);
    canvas->replot();
    CopyWindow* big = canvas->copy2newfig("big");
    CopyWindow* big2 = canvas->copy2newfig("big2");
    EXPECT_EQ(big->pos(), QPoint(0, 0));
    EXPECT_EQ(big2->pos(), QPoint(0, 0));
    canvas->alignAll();
    // Arrow keys keep it at the screen's top-left corner.
    big->step(10, 10);
    // The room to move is negative here, 800 - 1000 = -200, so the right and left limits
    // contradict each other; the left and top ones win.
    EXPECT_EQ(big->pos(), QPoint(0, 0));
}

TEST_F(CopyWindows, ArrowKeysMoveWithinTheScreen) {
    CopyWindow* w = canvas->copy2newfig("w");
    ASSERT_EQ(w->pos(), QPoint(0, 0));
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(w->pos(), QPoint(0, 0)); // at the edge: stays
    QTest::keyClick(w, Qt::Key_Right);
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Down);
    // One step right and two down, at 10 pixels each.
    EXPECT_EQ(w->pos(), QPoint(10, 20));
    // Movement is limited by the full screen geometry, while the tiling test measures its grid on
    // the available area.
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is left + width - 1, hence the + 1. The window stands 4 pixels from the edge,
    // so a step of 10 must be cut to 4.
    w->move(s.right() + 1 - w->width() - 4, 0);
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_EQ(w->pos().x(), s.right() + 1 - w->width());
}

TEST_F(CopyWindows, CloseAllEmptiesTheList) {
    CopyWindow* w = canvas->copy2newfig("only");
    // The spy has to be attached before the action runs, or the signal would be missed.
    QSignalSpy closed(w, &CopyWindow::closed);
    w->actionByKey("Ctrl+X")->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(canvas->fig2.isEmpty());
}

TEST_F(CopyWindows, MenuEntriesShortcutsAndCaption) {
    CopyWindow* w = canvas->copy2newfig("Velocity magnitude");
    EXPECT_EQ(w->windowTitle(), "Velocity magnitude");
    QStringList texts;
    // A null entry in menuActions stands for a separator and is written as "|" here.
    for (QAction* a : w->menuActions()) texts << (a ? a->text() : QString("|"));
    // Native text differs between platforms, so the expected captions are built with the same
    // conversion and not spelled out.
    auto key = [](const char* k) { return QKeySequence(k).toString(QKeySequence::NativeText); };
    EXPECT_EQ(texts, (QStringList{"Copy to clipboard (" + key("Ctrl+C") + ")", "|",
                                  "Scale down (" + key("Ctrl+Down") + ")", "Scale up (" + key("Ctrl+Up") + ")",
                                  "Scale all (" + key("Ctrl+Return") + ")", "|", "Show all (" + key("Ctrl+S") + ")",
                                  "Align all (" + key("Ctrl+A") + ")", "Close all (" + key("Ctrl+X") + ")"}));
    for (QAction* a : w->menuActions()) {
        if (!a) continue;
        // The action's data holds its key as a string, and the shortcut must agree with it.
        EXPECT_EQ(a->shortcut(), QKeySequence(a->data().toString()));
    }
}

TEST_F(CopyWindows, ClipboardPicturesFollowTheScale) {
    const QSize full = canvas->size();
    canvas->copy2clipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), full);
    CopyWindow* w = canvas->copy2newfig("c");
    // 0.9 to the seventh power is about 0.478, so ten steps reach the limit of 0.5 with some to
    // spare.
    for (int k = 0; k < 10; ++k) w->resizeFig2(0.9);
    ASSERT_DOUBLE_EQ(w->scaleFactor, 0.5);
    w->actionByKey("Ctrl+C")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), full / 2);
}

TEST(MplCanvas, ReleaseHooksRunAfterTheLibraryOnLeftButtonOnly) {
    MplCanvas canvas(nullptr, 3, 3, 100);
    canvas.resize(300, 300);
    canvas.replot();
    QStringList order;
    QObject::connect(&canvas, &QCustomPlot::mouseRelease, [&] { order << "library"; });
    // The keys come in the same order by name as by insertion, so the expected list does not tell
    // which of the two decides.
    canvas.addfuncrelease.insert("fPlotCallback", [&] { order << "hook"; });
    canvas.addfuncrelease.insert("second", [&] { order << "second"; });
    const QPoint at(150, 150);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at);
    EXPECT_EQ(order, (QStringList{"library", "hook", "second"}));
    order.clear();
    QTest::mousePress(&canvas, Qt::RightButton, {}, at);
    QTest::mouseRelease(&canvas, Qt::RightButton, {}, at);
    EXPECT_EQ(order, QStringList{"library"});
    // A failing hook is reported, never thrown out of the event handler.
    canvas.addfuncrelease.insert("second", [] { throw std::runtime_error("boom"); });
    QTest::mousePress(&canvas, Qt::LeftButton, {}, at);
    // Qt does not support exceptions passing through its event delivery, so the canvas has to
    // catch them itself.
    EXPECT_NO_THROW(QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at));
}

TEST(MplCanvas, FigureDefaultsAndExport) {
    MplCanvas canvas;
    EXPECT_EQ(canvas.sizeHint(), QSize(800, 800));
    EXPECT_EQ(canvas.size(), QSize(800, 800));
    EXPECT_FALSE(canvas.copyIcon.isNull());
    EXPECT_FALSE(canvas.loadResultIcon.isNull());
    const QImage img = canvas.renderFigure();
    // A pixel near the corner lies outside the axes box and shows the figure's own background.
    EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0); // transparent face
    QTemporaryDir dir;
    for (const char* name : {"f.png", "f.jpg", "f.pdf"}) {
        canvas.saveFigure(dir.filePath(name));
        EXPECT_GT(QFileInfo(dir.filePath(name)).size(), 0) << name;
    }
    EXPECT_THROW(canvas.saveFigure(dir.filePath("missing/folder/f.png")), std::runtime_error);
}

TEST(PlotAxes, LimitsInvertedAxesAndEqualAspect) {
    MplCanvas canvas(nullptr, 6, 3, 100);
    canvas.resize(600, 300);
    PlotAxes& ax = *canvas.axes;
    // QCustomPlot keeps a range with its lower end first, so the turned order has to live in the
    // axis's reversed flag; yLim puts both together and returns (5, -5).
    ax.setLimits(0, 10, 5, -5); // y turned over
    EXPECT_EQ(ax.xLim(), std::make_pair(0.0, 10.0));
    EXPECT_EQ(ax.yLim(), std::make_pair(5.0, -5.0));
    EXPECT_TRUE(ax.yAxis()->rangeReversed());
    ax.setAspectEqual(true);
    canvas.replot();
    const QRect box = ax.rect()->rect();
    // One unit as long in x as in y: the box is as wide as it is tall.
    EXPECT_NEAR(double(box.width()) / box.height(), 1.0, 0.02);
    // Pixel rows count downwards, so the larger pixel value is the lower place.
    EXPECT_GT(ax.yAxis()->coordToPixel(5), ax.yAxis()->coordToPixel(-5)); // 5 at the bottom
    // Redrawing with wider limits re-shapes the box from the whole area.
    ax.setLimits(0, 20, -5, 5);
    canvas.replot();
    // 20 units by 10 give a ratio of 2. Fitting into the earlier square box, and not the whole 600
    // x 300 area, would leave the plot too small.
    EXPECT_NEAR(double(ax.rect()->rect().width()) / ax.rect()->rect().height(), 2.0, 0.02);
}

TEST(PlotAxes, ClearForgetsEverythingAndHidesTheFrame) {
    MplCanvas canvas(nullptr, 3, 3, 100);
    PlotAxes& ax = *canvas.axes;
    NdArray a(NdArray::DType::UInt8, {4, 4});
    auto* img = ax.imshow(a, 0, 4, 0, 4, 0, 255, ColorLookup::fromMap("gray"));
    ax.colorbar(ColorBarScale::forImage(*img), "I");
    // QPointer turns null when its object is destroyed, so the check after clear proves that the
    // item was deleted and not just hidden.
    QPointer<QCPItemRect> r = ax.addRectangle({0, 0, 1, 1}, QPen(Qt::red), QColor(255, 0, 0, 64));
    ax.addText({1, 1}, "0", Qt::white, canvas.font());
    ax.setTitle("Title");
    canvas.replot();
    ax.clear(false);
    EXPECT_EQ(canvas.plottableCount(), 0);
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(ax.colorBar(), nullptr);
    EXPECT_TRUE(ax.title().isEmpty());
    EXPECT_FALSE(ax.xAxis()->visible());
    ax.remove(r); // already gone: passed over
    // Drawing once more shows that no removed item is still in use.
    canvas.replot();
    ax.clear(true);
    EXPECT_TRUE(ax.xAxis()->visible());
}

TEST(PlotAxes, CursorReadout) {
    auto canvas = bareCanvas(200, 0, 20, 0, 10);
    NdArray a(NdArray::DType::Float64, {10, 20});
    // Element k holds k / 2, so row 6, column 12 is element 6 * 20 + 12 = 132 with the value 66.
    for (int k = 0; k < 200; ++k) a.set(k, k * 0.5);
    canvas->axes->imshow(a, 0, 20, 0, 10, 0, 100, ColorLookup::fromMap("jet"));
    canvas->replot();
    const QPointF px(canvas->axes->xAxis()->coordToPixel(12.5), canvas->axes->yAxis()->coordToPixel(6.25));
    canvas->axes->setFormatCoord([](double x, double y) { return QString("(x, y)=(%1, %2)").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2); });
    const QString text = canvas->axes->cursorText(px);
    // Only the start of the number is compared, since the pixel position may change later
    // decimals.
    EXPECT_TRUE(text.startsWith("(x, y)=(12.5")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n[66]")) << text.toStdString(); // row 6, column 12
    EXPECT_TRUE(canvas->axes->cursorText(QPointF(-5, -5)).isEmpty());
}
