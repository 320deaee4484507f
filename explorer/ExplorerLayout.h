#pragma once
// Sizes shared by the explorer's trees, rows, bars and pages (pixels unless
// stated), and the style of its scroll areas.

#include <QString>

#include <array>

namespace explorerLayout {
inline constexpr std::array<int, 2> projectActionButtonSize{20, 24}; // icon side, button side
inline constexpr std::array<int, 2> processActionButtonSize{20, 24};
inline constexpr int actionButtonSpacing = 3;
inline constexpr std::array<int, 2> processButtonSize{40, 40};
inline constexpr std::array<int, 2> stepButtonSize{32, 32};
inline constexpr int headerHeight = 24;
inline constexpr int titleHeight = 22;
inline constexpr int subtitleHeight = 14;
inline constexpr int firstLevelHeight = titleHeight + subtitleHeight;
inline constexpr int titleColumnMargin = 2; // the title column's top and bottom margins and spacing
inline constexpr int titleColumnPadding = 3 * titleColumnMargin;
inline constexpr int titleNameWidth = 150;
inline constexpr int secondLevelHeight = 24;
inline constexpr int secondLevelIconSize = 16;
inline constexpr int secondLevelIndentation = 9;
inline constexpr int secondLevelSpacing = 10;
inline constexpr int stepNameWidth = 230;
inline constexpr int processTreeIndentation = 10;
inline constexpr int column0Width = 30;
inline constexpr int dFontPixelSize_processTitle = 6; // font pixels
inline constexpr int dFontPixelSize_stepTitle = 3;    // font pixels
} // namespace explorerLayout

class QAbstractItemDelegate;
class QFont;
class QLabel;
class QObject;

// Fonts of the title and subtitle lines of the trees' top-level rows; the
// label's height follows the font.
void setRowTitleFont(QLabel* label, const QString& family, int fPixelSize);
void setRowSubTitleFont(QLabel* label, const QString& family, int fPixelSize);
QFont rowTitleFont(QFont base, const QString& family, int fPixelSize);
QFont rowSubTitleFont(QFont base, const QString& family, int fPixelSize);
QFont stepRowTitleFont(QFont base, const QString& family, int fPixelSize);

// Sizes at a workspace font size: the fixed sizes above at the default font,
// room for the lines' glyphs at larger fonts.
namespace explorerLayout {
int rowTitleHeight(const QString& family, int fPixelSize);
int rowSubtitleHeight(const QString& family, int fPixelSize);
int firstLevelHeightAt(const QString& family, int fPixelSize);
int secondLevelHeightAt(const QString& family, int fPixelSize);
int stepNameWidthAt(const QString& family, int fPixelSize);
} // namespace explorerLayout

// Row heights of the explorer's trees at the tree's font size: top-level rows
// title plus subtitle high, step rows one line.
QAbstractItemDelegate* newRowHeightDelegate(QObject* parent);

// The style sheet of the explorer's scroll areas and of the starting pages.
QString scrollAreaStyle();
