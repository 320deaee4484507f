#include "tabs/log/Log_Tab.h"

#include "tabs/log/LogParts.h"
#include "tabs/log/LogPartsBar.h"
#include "ui_Log_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "tests/gui/TabBindingAudit.h"
#include "tests/waitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QString shown(Log_Tab& tab) {
    return tab.logUi().log->toPlainText();
}

void show(Log_Tab& tab, const QString& text, bool toBottom = false) {
    tab.LOGpar()["text"] = text;
    tab.setLogText(toBottom);
}

// A paragraph of the view marked, so that a rewrite of the view shows: a
// rewritten view has lost the mark.
void mark(Log_Tab& tab) {
    tab.logUi().log->document()->firstBlock().setUserState(7);
}
bool marked(Log_Tab& tab) {
    return tab.logUi().log->document()->firstBlock().userState() == 7;
}

} // namespace

TEST(LogTab, BuildsTheFormAsAnEditlessTab) {
    Log_Tab tab;
    Ui_LogTab& ui = tab.logUi();
    EXPECT_EQ(tab.objectName(), "LogTab");
    EXPECT_EQ(tab.TABname(), "Log");
    EXPECT_EQ(tab.minimumSize(), QSize(500, 680));
    EXPECT_EQ(tab.maximumWidth(), 1000);
    EXPECT_TRUE(ui.log->isReadOnly());
    EXPECT_EQ(ui.log->lineWrapMode(), QTextEdit::FixedPixelWidth);
    EXPECT_EQ(ui.log->lineWrapColumnOrWidth(), 600);
    EXPECT_EQ(ui.button_close_tab->shortcut(), QKeySequence("Alt+L"));
    EXPECT_FALSE(tab.FlagDisplayControls());
    EXPECT_TRUE(shown(tab).isEmpty());
    // No widget shows a field: the close button is the only bound widget.
    ASSERT_EQ(tab.boundWidgets().size(), 1);
    EXPECT_EQ(tab.boundWidgets().front().widget, ui.button_close_tab);
    EXPECT_TRUE(auditTabBinding(tab).isEmpty()) << auditTabBinding(tab).join("\n").toStdString();
    // The log font is set by setLogFont only: the set-up's font pass gave
    // the view the application's font.
    tab.setLogFont(12);
    EXPECT_EQ(ui.log->font().family(), "Courier New");
    EXPECT_EQ(ui.log->font().pixelSize(), 12);
    EXPECT_NE(ui.name_tab->font().family(), "Courier New");
}

TEST(LogTab, WithFlagInitShowsTheNewRecordWithTheBarHidden) {
    Log_Tab tab(nullptr, true);
    EXPECT_EQ(shown(tab), logHeader("Welcome to Fluxa!\nEnjoy it!\n\n"));
    EXPECT_TRUE(tab.logUi().progress_Proc->isHidden());
}

// Each case: the view shows `before` (written whole), then the record
// holds `after`; the view then shows `expected`, appended when `appended`,
// else rewritten.
TEST(LogTab, SetLogTextAppendsTheTailOrRewritesTheView) {
    const QString header = "Header\nline 1\n";
    struct Case {
        const char* what;
        QString before, after, expected;
        bool appended;
    };
    const Case cases[] = {
        {"grows by an entry", header, header + "pair 2 done\n", header + "pair 2 done\n", true},
        {"unchanged", header, header, header, true},
        {"shrinks (a reset)", header + "pair 2 done\n", header, header, false},
        {"differs inside the shown part", header, "Header\nline X\nmore\n", "Header\nline X\nmore\n", false},
        {"becomes empty", header, "", "", false},
        {"from an empty view", "", header, header, true},
        {"markup is plain text", header, header + "<b>bold</b> &amp;\n", header + "<b>bold</b> &amp;\n", true},
        // Some characters are not given back as they were written: the
        // view then never begins a later text and every update rewrites.
        {"after a carriage return", "a\rb", "a\rbc", "a\nbc", false},
        {"after a no-break space", QString("a") + QChar(0xa0), QString("a") + QChar(0xa0) + "b", "a b", false},
        {"after a line separator", QString("a") + QChar(0x2028), QString("a") + QChar(0x2028) + "b", "a\nb", false},
    };
    for (const Case& c : cases) {
        Log_Tab tab;
        show(tab, c.before);
        mark(tab);
        show(tab, c.after);
        EXPECT_EQ(shown(tab), c.expected) << c.what;
        EXPECT_EQ(marked(tab), c.appended) << c.what;
        // The next growth appends whatever the case left.
        show(tab, shown(tab) + "next\n");
        mark(tab);
        show(tab, shown(tab) + "last\n");
        EXPECT_TRUE(marked(tab)) << c.what;
        EXPECT_EQ(shown(tab), c.expected + "next\nlast\n") << c.what;
    }
}

TEST(LogTab, AGrowingRunLogIsAppendedEntryByEntry) {
    Log_Tab tab(nullptr, true);
    QString text = tab.LOGpar()["text"].toText();
    mark(tab);
    for (int k = 0; k < 200; ++k) {
        text += QStringLiteral("pair %1: 1234 vectors, 0 replaced\n").arg(k);
        show(tab, text, k % 2 == 0);
    }
    EXPECT_TRUE(marked(tab));
    EXPECT_EQ(shown(tab), text);
}

// The main window asks after every pair; the view follows at most every
// kLogTextInterval ms, and always ends on the last text.
TEST(LogTab, RequestedUpdatesAreThrottledAndEndOnTheLastText) {
    Log_Tab tab;
    int updates = 0;
    QObject::connect(tab.logUi().log->document(), &QTextDocument::contentsChange, [&updates] { ++updates; });
    QString text = QStringLiteral("header\n");
    tab.LOGpar()["text"] = text;
    tab.requestLogText();
    EXPECT_EQ(shown(tab), text); // nothing shown lately: at once
    for (int k = 0; k < 100; ++k) {
        text += QStringLiteral("pair %1\n").arg(k);
        tab.LOGpar()["text"] = text;
        tab.requestLogText();
    }
    EXPECT_LT(updates, 10);
    QElapsedTimer waited;
    waited.start();
    while (tab.logTextPending() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(tab.logTextPending());
    EXPECT_EQ(shown(tab), text);

    // A long new tail goes in slices of whole lines, one per pass of the
    // event loop, until the view has caught up.
    QTest::qWait(2 * Log_Tab::kLogTextInterval);
    const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
    for (qsizetype n = 0; n < 3 * Log_Tab::kLogTextSlice; n += line.size()) text += line;
    tab.LOGpar()["text"] = text;
    tab.requestLogText();
    const QString first = shown(tab);
    EXPECT_TRUE(text.startsWith(first));
    EXPECT_LT(first.size(), text.size());
    EXPECT_TRUE(first.endsWith("\n"));
    EXPECT_TRUE(tab.logTextPending());
    waited.restart();
    while (tab.logTextPending() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shown(tab), text);

    // A direct update (a step selected, a run stored) drops the waiting one.
    tab.LOGpar()["text"] = text + "more\n";
    tab.requestLogText();
    tab.requestLogText();
    tab.LOGpar()["text"] = QStringLiteral("another step\n");
    tab.setLogText();
    EXPECT_FALSE(tab.logTextPending());
    EXPECT_EQ(shown(tab), "another step\n");
}

TEST(LogTab, AWriteDropsTheSelectionAndShowsTheEnd) {
    Log_Tab tab;
    tab.resize(500, 680);
    tab.show();
    QString text;
    for (int k = 0; k < 300; ++k) text += QStringLiteral("line %1\n").arg(k);
    show(tab, text);
    QTextEdit* log = tab.logUi().log;
    QScrollBar* bar = log->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // An unchanged text still moves the cursor to the end.
    tab.moveToTop();
    QTextCursor c = log->textCursor();
    c.setPosition(0);
    c.setPosition(10, QTextCursor::KeepAnchor);
    log->setTextCursor(c);
    tab.moveToTop();
    show(tab, text);
    EXPECT_FALSE(log->textCursor().hasSelection());
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
    EXPECT_GT(bar->value(), 0);

    show(tab, text, true);
    EXPECT_EQ(bar->value(), bar->maximum());
    tab.moveToTop();
    EXPECT_EQ(bar->value(), bar->minimum());
}

TEST(LogTab, ATextChangedBehindTheTabsBackIsReadBack) {
    Log_Tab tab;
    show(tab, "one\n");
    tab.logUi().log->setPlainText("other\n");
    show(tab, "other\nmore\n");
    EXPECT_EQ(shown(tab), "other\nmore\n");
    tab.logClear();
    EXPECT_TRUE(shown(tab).isEmpty());
    tab.logWrite("a");
    tab.logWrite("b\n");
    mark(tab);
    show(tab, "ab\nc");
    EXPECT_TRUE(marked(tab));
    EXPECT_EQ(shown(tab), "ab\nc");
}

namespace {

// A log of `lines` numbered lines of 100 characters after a header.
QString longLog(int lines) {
    QString text = QStringLiteral("Header\n");
    text.reserve(text.size() + qsizetype(lines) * 100);
    for (int k = 0; k < lines; ++k)
        text += QStringLiteral("line %1 ").arg(k, 9, 10, QLatin1Char('0')) + QString(84, QLatin1Char('.')) + "\n";
    return text;
}

int partCount(const QString& text) { return int(logParts::count(text)); }

} // namespace

// Each part of a long log starts at a line of the text itself: the first
// line that starts within the part, found here by walking the text; in a
// line longer than a part, at the part's own first character, never on the
// second half of a character of two units. The parts follow one another
// and hold the whole text.
TEST(LogParts, EachPartStartsAtALineOfTheText) {
    constexpr qsizetype P = logParts::kPartChars;
    QString text = QStringLiteral("Header\n");
    for (int k = 0; text.size() < 3 * P / 2; ++k)
        text += QString((k * 37) % 150, QLatin1Char('a' + k % 26)) + QLatin1Char('\n');
    text += QString(5 * P / 2, QLatin1Char('x')) + QLatin1Char('\n'); // holds a part whole
    if (text.size() % 2 == 0) text += QLatin1Char('\n');
    text += QStringLiteral("\U0001F4AA").repeated(3 * P / 2) + QLatin1Char('\n'); // starts at an odd place
    for (int k = 0; text.size() < 7 * P; ++k) text += QString((k * 53) % 400, QLatin1Char('b')) + QLatin1Char('\n');

    std::vector<qsizetype> lineStarts;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i == 0 || text[i - 1] == QLatin1Char('\n')) lineStarts.push_back(i);
    const qsizetype n = logParts::count(text);
    ASSERT_EQ(n, (text.size() + P - 1) / P);
    int inALongLine = 0, onAPair = 0;
    for (qsizetype k = 1; k < n; ++k) {
        const auto line = std::lower_bound(lineStarts.begin(), lineStarts.end(), k * P);
        qsizetype expected = k * P;
        if (line != lineStarts.end() && *line < std::min((k + 1) * P, text.size())) {
            expected = *line;
        } else {
            ++inALongLine;
            if (text[k * P].isLowSurrogate()) expected = k * P + 1, ++onAPair;
        }
        EXPECT_EQ(logParts::start(text, k), expected) << "part " << k;
    }
    EXPECT_GE(inALongLine, 2) << "the text has parts within a line";
    EXPECT_GE(onAPair, 1) << "and parts that start within a pair of units";

    QString whole;
    for (qsizetype k = 0; k < n - 2; ++k) {
        const logParts::Window w = logParts::part(text, k);
        EXPECT_EQ(w.from, whole.size()) << "part " << k;
        whole += text.mid(w.from, w.to - w.from);
    }
    const logParts::Window end = logParts::end(text);
    EXPECT_EQ(end.first, n - 2);
    EXPECT_EQ(end.from, whole.size());
    whole += text.mid(end.from);
    EXPECT_EQ(whole, text);
}

// A log longer than two parts is shown from its end, its last two parts
// only: the view lays out a fixed amount whatever the log's length, and
// the parts row says where it is.
TEST(LogTab, ALongLogIsShownFromItsEndAPartAtATime) {
    Log_Tab tab;
    tab.resize(500, 680);
    tab.show();
    const QString text = longLog(15000); // 1.5 million characters
    const int n = partCount(text);
    ASSERT_GT(n, 4);
    show(tab, text, true);
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 2)));
    EXPECT_LE(tab.logUi().log->document()->characterCount(), 3 * logParts::kPartChars);
    LogPartsBar& bar = tab.partsBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.partBox()->value(), n - 1);
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("to %1 of %1").arg(n));
    EXPECT_FALSE(bar.laterButton()->isEnabled());
    EXPECT_TRUE(bar.earlierButton()->isEnabled());
    QScrollBar* scroll = tab.logUi().log->verticalScrollBar();
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // A log of two parts at most is shown whole, without the row.
    show(tab, longLog(4000));
    EXPECT_EQ(shown(tab), longLog(4000));
    EXPECT_FALSE(bar.isVisible());
}

// The parts row reads the whole log: Earlier from the end down to the
// first part gives every character once, in order; First, Later, Last and a
// part number typed in go where they say.
TEST(LogTab, EveryPartOfALongLogCanBeRead) {
    Log_Tab tab;
    tab.resize(500, 680);
    tab.show();
    const QString text = longLog(15000);
    const int n = partCount(text);
    show(tab, text, true);
    LogPartsBar& bar = tab.partsBar();
    QString read = shown(tab);
    QScrollBar* scroll = tab.logUi().log->verticalScrollBar();
    while (bar.earlierButton()->isEnabled()) {
        bar.earlierButton()->click();
        read.prepend(shown(tab));
        EXPECT_EQ(scroll->value(), scroll->maximum()) << "the part before ends where the reader was";
    }
    EXPECT_EQ(read, text);
    EXPECT_EQ(bar.partBox()->value(), 1);
    EXPECT_FALSE(bar.firstButton()->isEnabled());

    bar.laterButton()->click();
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, 1), logParts::start(text, 2) - logParts::start(text, 1)));
    EXPECT_EQ(scroll->value(), scroll->minimum()) << "the part after starts at its top";
    bar.partBox()->setValue(3);
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, 2), logParts::start(text, 3) - logParts::start(text, 2)));
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("of %1").arg(n));
    bar.lastButton()->click();
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 2)));
    // The end is the last two parts (README): Later from the part before
    // them shows them together.
    bar.partBox()->setValue(n - 2);
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("of %1").arg(n));
    bar.laterButton()->click();
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 2)));
    EXPECT_EQ(bar.partBox()->value(), n - 1);
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("to %1 of %1").arg(n));
    bar.firstButton()->click();
    EXPECT_TRUE(shown(tab).startsWith("Header\nline 000000000 "));
    EXPECT_EQ(shown(tab).size(), logParts::start(text, 1));
}

// While a run makes a long log grow, its end follows it: new entries are
// appended, and the view moves on a part when a new one begins. A part the
// user went back to stays until the run's next update asks for the end;
// another step's log is shown from its end.
TEST(LogTab, TheEndOfALongLogFollowsItsGrowth) {
    Log_Tab tab;
    QString text = longLog(15000);
    show(tab, text, true);
    mark(tab);
    const int n = partCount(text);
    while (partCount(text) == n) {
        text += QStringLiteral("new entry ") + QString(89, QLatin1Char(',')) + "\n";
        show(tab, text, true);
    }
    EXPECT_FALSE(marked(tab)) << "a new part moved the view on";
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 1)));
    mark(tab);
    text += QStringLiteral("one more\n");
    show(tab, text, true);
    EXPECT_TRUE(marked(tab)) << "appended";
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 1)));

    tab.showLogPart(2);
    const QString part = shown(tab);
    text += QStringLiteral("and more\n");
    show(tab, text); // the tab shown again, as an edit elsewhere does
    EXPECT_EQ(shown(tab), part);
    show(tab, text, true); // the run's next update
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 1)));

    tab.showLogPart(2);
    const QString other = QStringLiteral("Another step\n") + longLog(15000);
    show(tab, other);
    EXPECT_EQ(shown(tab), other.mid(logParts::start(other, partCount(other) - 2)));
}

// A run that the view follows moves the view on by a part now and then: the
// new window is written as a long tail is, a slice per pass of the event
// loop, so that no pass lays out two parts at once and holds the window.
TEST(LogTab, ARunLogMovingOnByAPartIsWrittenASliceAtATime) {
    Log_Tab tab;
    QString text = longLog(15000);
    tab.followRunLog(tab.LOGpar()["ind"], [&text]() -> const QString& { return text; });
    tab.requestLogText(true);
    auto waitForTheView = [&tab] { ASSERT_TRUE(waitFor([&tab] { return !tab.logTextPending(); })); };
    waitForTheView();
    qsizetype largest = 0;
    QObject::connect(tab.logUi().log->document(), &QTextDocument::contentsChange,
                     [&largest](int, int, int added) { largest = std::max<qsizetype>(largest, added); });
    const int n = partCount(text);
    while (partCount(text) == n) text += QStringLiteral("new entry ") + QString(89, QLatin1Char(',')) + "\n";
    QTest::qWait(2 * Log_Tab::kLogTextInterval);
    tab.requestLogText(true);
    waitForTheView();
    EXPECT_EQ(shown(tab), text.mid(logParts::start(text, n - 1)));
    EXPECT_LE(largest, Log_Tab::kLogTextSlice + 1) << "characters laid out in one pass";
    EXPECT_EQ(tab.partsBar().partBox()->value(), n);
    EXPECT_EQ(tab.partsBar().countLabel()->text(), QStringLiteral("to %1 of %1").arg(n + 1));
}

TEST(LogTab, TheBarShowsProgressOnceThereIsAny) {
    struct Case {
        int progress, nimg;
        bool visible;
    };
    Log_Tab tab;
    tab.show();
    for (const Case c : {Case{0, 10, false}, Case{1, 10, true}, Case{10, 10, true}, Case{0, 0, false}}) {
        tab.LOGpar()["progress"] = c.progress;
        tab.LOGpar()["nimg"] = c.nimg;
        tab.setLOGlayout();
        QProgressBar* bar = tab.logUi().progress_Proc;
        EXPECT_EQ(bar->isVisible(), c.visible) << c.progress << "/" << c.nimg;
        EXPECT_EQ(bar->minimum(), 0);
        if (c.visible) {
            EXPECT_EQ(bar->maximum(), c.nimg);
            EXPECT_EQ(bar->value(), c.progress);
        }
    }
}

TEST(LogTab, ChangesWindowShowsTheHistoryWithoutBarOrCloseButton) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Changes.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("Version 0.2\n - faster \xc3\xa9valuation\n");
    out.close();

    QWidget main;
    Log_Tab window(&main, true);
    int whatsNew = 0;
    window.becomeChangesWindow(" Changes", [&whatsNew] { ++whatsNew; });
    window.resize(720, 720);
    window.show();
    Ui_LogTab& ui = window.logUi();
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowTitle(), " Changes");
    EXPECT_EQ(ui.name_tab->text(), " Changes");
    EXPECT_FALSE(ui.progress_Proc->isVisible());
    EXPECT_FALSE(ui.button_close_tab->isVisible());
    EXPECT_TRUE(ui.log->styleSheet().isEmpty());
    EXPECT_EQ(ui.log->lineWrapColumnOrWidth(), ui.log->width() - 20);
    EXPECT_EQ(ui.icon->cursor().shape(), Qt::PointingHandCursor);
    ui.icon->addfuncclick.run();
    EXPECT_EQ(whatsNew, 1);

    EXPECT_TRUE(window.showChangesFile(file, "fallback"));
    EXPECT_EQ(shown(window), QString::fromUtf8("Version 0.2\n - faster \xc3\xa9valuation\n"));
    EXPECT_FALSE(window.showChangesFile(dir.filePath("missing.txt"), "No information"));
    EXPECT_EQ(shown(window), "No information");
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not \xff utf-8");
    bad.close();
    EXPECT_FALSE(window.showChangesFile(file, "No information"));

    QFont mainFont;
    window.setFontPixelSize(mainFont, 14);
    EXPECT_EQ(ui.log->font().pixelSize(), 16);
    EXPECT_EQ(ui.name_tab->font().pixelSize(), 28);
    window.setFontPixelSize(mainFont, 20);
    EXPECT_EQ(ui.name_tab->font().pixelSize(), 30);
}
