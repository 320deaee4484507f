// Row sizes of the explorer's trees follow the workspace font size.

#include "core/Fluxa_pypacks.h"
#include "explorer/ExplorerLayout.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

int lineHeight(const QFont& f) { return QFontMetrics(f).height(); }

} // namespace

TEST(ExplorerLayout, RowsKeepTheirDefaultSizesAtTheDefaultFont) {
    // The sizes computed from the font must reproduce the fixed constants exactly here, so that
    // scaling changes nothing for a user who keeps the default font.
    EXPECT_EQ(explorerLayout::firstLevelHeightAt(fontName, fontPixelSize), explorerLayout::firstLevelHeight);
    EXPECT_EQ(explorerLayout::secondLevelHeightAt(fontName, fontPixelSize), explorerLayout::secondLevelHeight);
    EXPECT_EQ(explorerLayout::stepNameWidthAt(fontName, fontPixelSize), explorerLayout::stepNameWidth);
}

TEST(ExplorerLayout, RowsHoldTheirLinesAtTheLargestFont) {
    // Index 1 of the limits is the upper end, the size at which text is most likely to be cut.
    const int px = fontPixelSize_lim[1];
    const QFont title = rowTitleFont({}, fontName, px);
    const QFont subtitle = rowSubTitleFont({}, fontName, px);
    const QFont step = stepRowTitleFont({}, fontName, px);
    EXPECT_GE(explorerLayout::rowTitleHeight(fontName, px), lineHeight(title));
    EXPECT_GE(explorerLayout::rowSubtitleHeight(fontName, px), lineHeight(subtitle));
    // A first-level row stacks title and subtitle, so it needs the sum of both line heights, not
    // the larger one.
    EXPECT_GE(explorerLayout::firstLevelHeightAt(fontName, px), lineHeight(title) + lineHeight(subtitle));
    EXPECT_GE(explorerLayout::secondLevelHeightAt(fontName, px), lineHeight(step));
    // The width is measured on a long step name in the step font, since a height check would not
    // notice a name cut at its end.
    EXPECT_GE(explorerLayout::stepNameWidthAt(fontName, px),
              QFontMetrics(step).horizontalAdvance(QStringLiteral("Stereoscopic PIV analysis")));
}
