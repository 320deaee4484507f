#include "tabs/log/BlockText.h"

#include <gtest/gtest.h>

namespace {

// A text of n characters that differs at every position from its
// neighbours' pattern, so that a misplaced block shows.
QString pattern(qsizetype n) {
    QString text(n, Qt::Uninitialized);
    for (qsizetype k = 0; k < n; ++k) text[k] = QChar(char16_t(u'a' + (k * 7 + k / 26) % 26));
    return text;
}

} // namespace

// The text appended in pieces of every size around the block size is
// stored whole and in order, and only texts that begin with all of it match.
TEST(BlockText, KeepsTheWholeTextAcrossBlocks) {
    constexpr qsizetype B = BlockText::kBlock;
    const QString full = pattern(3 * B + 17);
    for (const qsizetype piece : {qsizetype(1), qsizetype(150), B - 1, B, B + 1, 2 * B + 5}) {
        BlockText text;
        for (qsizetype at = 0; at < full.size(); at += piece) text.append(QStringView(full).mid(at, piece));
        ASSERT_EQ(text.size(), full.size()) << piece;
        EXPECT_TRUE(text.isPrefixOf(full)) << piece;
        EXPECT_TRUE(text.isPrefixOf(full + "more")) << piece;
        EXPECT_FALSE(text.isPrefixOf(full.first(full.size() - 1))) << piece;
        // One character changed in the first, a middle and the last block.
        for (const qsizetype at : {qsizetype(0), B - 1, B, 2 * B + 3, full.size() - 1}) {
            QString other = full;
            other[at] = QLatin1Char('#');
            EXPECT_FALSE(text.isPrefixOf(other)) << piece << " at " << at;
        }
    }
}

TEST(BlockText, EmptyBeginsEveryTextAndAssignReplaces) {
    BlockText text;
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(text.isPrefixOf(u""));
    EXPECT_TRUE(text.isPrefixOf(u"anything"));
    text.append(pattern(BlockText::kBlock + 3));
    text.assign(u"log\n");
    EXPECT_EQ(text.size(), 4);
    EXPECT_TRUE(text.isPrefixOf(u"log\nnext\n"));
    EXPECT_FALSE(text.isPrefixOf(u"Log\n"));
    text.clear();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(text.isPrefixOf(u"Log\n"));
}
