/*
 * Checks how news text becomes HTML and how a record file decides whether the news is still to be
 * shown. The first two tests compare strings only; the last takes one record file through absent,
 * written and unreadable, so its steps depend on their order.
 */
#include "app/NewsText.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(News, LinesToHtml) {
    const QString icons = QStringLiteral(":/icons/");
    struct Case {
        QString text;
        QString html;
    };
    // Line ends vanish rather than become breaks, so "a\r\nb" joins up and a break needs its own
    // <br>. The literal before "d" is split because \x0bd would read as one hex escape.
    const Case cases[] = {
        {"# a comment\n\n", ""},
        {"plain<br>\nnext", "plain<br>next"},
        {"a\r\nb\rc\x0b" "d", "abcd"},
        {QString("x") + QChar(0x2028) + "y", "xy"},
        {"!", ""},                                     // bullet prefix alone
        {QString(QChar(0x00A3)), "<br><span style=\"font-weight:600; font-size:18px;\"></span><br>"},
        {" !not a bullet", " !not a bullet"},
        {"*star", formatBullet(icons + "star.png", "star")},
        {"%fix", formatBullet(icons + "bugfix.png", "fix")},
        {QString(QChar(0x00A7)) + "log", formatBullet(icons + "pylog.png", "log")},
    };
    for (const Case& c : cases) EXPECT_EQ(newsLinesToHtml(c.text, 14, icons), c.html) << c.text.toStdString();
    EXPECT_TRUE(formatBullet("p.png", "").isEmpty());
    EXPECT_TRUE(formatBullet("p.png", "t").contains("width=\"48\""));
}

TEST(News, MessageHasTitleAndClosing) {
    const QString m = whatsNewMessage("# only comments\n", "0.2.6", 14, ":/icons/");
    EXPECT_TRUE(m.startsWith("<span style=\"font-weight:600; font-size:24px;\">What's new in Fluxa-Tesvi 0.2.6</span>"));
    EXPECT_TRUE(m.endsWith("<br>Go to the menu \"? -> Changes\" for further information."));
}

TEST(News, ShownOncePerTextAndAgainAfterChange) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so recording has to create it, and an absent record
    // must count as not shown.
    const QString record = dir.filePath("sub/whatwasnew.txt");
    EXPECT_TRUE(newsNotYetShown("news A", record));
    ASSERT_TRUE(recordNewsShown("news A", record));
    EXPECT_FALSE(newsNotYetShown("news A", record));
    EXPECT_TRUE(newsNotYetShown("news B", record));
    // A record that is not UTF-8 counts as nothing shown.
    QFile f(record);
    f.open(QIODevice::WriteOnly);
    // The byte 0xFF can occur nowhere in UTF-8, so decoding must fail.
    f.write("\xff\xfe\xfa");
    f.close();
    EXPECT_TRUE(newsNotYetShown("news A", record));
    QString text, error;
    EXPECT_FALSE(readUtf8File(record, &text, &error));
    EXPECT_EQ(error, "not valid UTF-8");
}
