// The workspace of a long run through the window: kept at the quit as the
// last workspace, the window started again with it the next day, and the
// run's log read in the Log tab, its end first, a part at a time.

#include "LongRunStep.h"
#include "WindowFixture.h"

#include "tabs/log/LogParts.h"
#include "tabs/log/LogPartsBar.h"
#include "tabs/log/Log_Tab.h"
#include "tests/ModalTools.h"
#include "ui_Log_Tab.h"

#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>

namespace {

using LongRunTest = WindowTest;

// 6,000 pairs of three iterations: a log of some two million characters,
// eight parts of the Log tab's view.
constexpr int kPairs = 6000;

} // namespace

TEST_F(LongRunTest, TheNextDayTheLogTabShowsTheRunsLogFromItsEndAndReadsItWhole) {
    QTemporaryDir folder;
    gFluxa& w = make();
    w.show();
    ITEpar* step = longRun::makeLongRunStep(w, folder.path(), kPairs);
    ASSERT_TRUE(step);
    const QString log = step->procdata()["Log"].toText();
    const Value ind = (*step)["ind"];
    const qsizetype parts = logParts::count(log);
    ASSERT_GT(parts, 4);
    EXPECT_TRUE(boxesDuring([&] { w.correctClose(); }).isEmpty());
    window.reset();

    const QStringList boxes = boxesDuring([&] {
        make().show();
        QApplication::processEvents();
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(window->itemList()[storeLevel::projects].size(), 1u) << "the last workspace is open";
    const ITEpar* opened = itemAt(window->itemList(), ind);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->procdata()["Log"].toText() == log) << "the log comes back whole";

    // The user brings the Log tab into view: the end of the log, at its
    // bottom, and the parts row.
    auto& tab = dynamic_cast<Log_Tab&>(*window->w_Log());
    ASSERT_TRUE(tab.buttonTab());
    tab.buttonTab()->click();
    QApplication::processEvents();
    QTextEdit* view = tab.logUi().log;
    EXPECT_EQ(view->toPlainText(), log.mid(logParts::start(log, parts - 2)));
    EXPECT_LE(view->document()->characterCount(), 3 * logParts::kPartChars);
    EXPECT_TRUE(view->toPlainText().endsWith(log.right(200)));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    LogPartsBar& bar = tab.partsBar();
    ASSERT_TRUE(bar.isVisible());

    // Its start, with the header and the first pairs, one click away.
    bar.firstButton()->click();
    EXPECT_EQ(view->toPlainText(), log.left(logParts::start(log, 1)));
    EXPECT_TRUE(view->toPlainText().startsWith(logHeader(QString())));
    EXPECT_TRUE(view->toPlainText().contains("img_0a.tif-img_0b.tif\nIt    IW"));
    bar.lastButton()->click();
    EXPECT_EQ(view->toPlainText(), log.mid(logParts::start(log, parts - 2)));
}
