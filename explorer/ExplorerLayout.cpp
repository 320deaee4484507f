/*
 * Works out the fonts, row heights and name width of the explorer's trees for a given font size.
 * Up to the default size the fixed heights hold; above it they are measured with the same font
 * builders that dress the labels, so a row and its text grow together. RowHeightDelegate brings
 * the heights to the trees, and setRowTitleFont and setRowSubTitleFont bring them to the labels.
 */
#include "explorer/ExplorerLayout.h"

#include "core/Fluxa_pypacks.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

// Replaces only the height of the size hint and leaves the width to Qt. A row whose index has no
// valid parent counts as top-level.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // pixelSize() is -1 for a font set in points; such a tree gets the heights of the default
        // size.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The tree carries the workspace font size, as the row widgets do.
        const int px = option.font.pixelSize() > 0 ? option.font.pixelSize() : fontPixelSize;
        s.setHeight(index.parent().isValid() ? explorerLayout::secondLevelHeightAt(fontName, px)
                                             : explorerLayout::firstLevelHeightAt(fontName, px));
        return s;
    }
};

// What a font's line needs beyond the same line at the default font size.
int extraHeight(const QFont& font, const QFont& atDefault) {
    // Held at 0 or more, so a font smaller than the default does not shrink the row.
    return std::max(0, QFontMetrics(font).height() - QFontMetrics(atDefault).height());
}

} // namespace

QAbstractItemDelegate* newRowHeightDelegate(QObject* parent) { return new RowHeightDelegate(parent); }

QFont rowTitleFont(QFont font, const QString& family, int fPixelSize) {
    font.setFamily(family);
    font.setBold(true);
    font.setItalic(false);
    // The title is 6 pixels above the workspace size and stops at 23, which it reaches at size 17.
    // The subtitle (17) and the step title (17 + 3 = 20) stop growing at the same size.
    font.setPixelSize(std::min(fPixelSize + explorerLayout::dFontPixelSize_processTitle, 23));
    return font;
}

QFont rowSubTitleFont(QFont font, const QString& family, int fPixelSize) {
    font.setFamily(family);
    font.setBold(false);
    font.setItalic(true);
    font.setPixelSize(std::min(fPixelSize, 17));
    return font;
}

// Unlike the two builders above, this one leaves weight and slant as the given font has them.
QFont stepRowTitleFont(QFont font, const QString& family, int fPixelSize) {
    font.setFamily(family);
    font.setPixelSize(std::min(fPixelSize + explorerLayout::dFontPixelSize_stepTitle, 20));
    return font;
}

namespace explorerLayout {

// Up to the default size the rows keep their fixed look; above it each line
// gets its whole font height and the column its margins and spacing back.
int rowTitleHeight(const QString& family, int fPixelSize) {
    // The early return keeps the fixed height even where the default font measures taller.
    if (fPixelSize <= fontPixelSize) return titleHeight;
    return std::max(titleHeight, QFontMetrics(rowTitleFont({}, family, fPixelSize)).height());
}

int rowSubtitleHeight(const QString& family, int fPixelSize) {
    if (fPixelSize <= fontPixelSize) return subtitleHeight;
    return std::max(subtitleHeight, QFontMetrics(rowSubTitleFont({}, family, fPixelSize)).height());
}

int firstLevelHeightAt(const QString& family, int fPixelSize) {
    if (fPixelSize <= fontPixelSize) return firstLevelHeight;
    // Just above the default size the row is at least 22 + 14 + 6 = 42 pixels high, against 36 at
    // or below it.
    return rowTitleHeight(family, fPixelSize) + rowSubtitleHeight(family, fPixelSize) + titleColumnPadding;
}

int secondLevelHeightAt(const QString& family, int fPixelSize) {
    // Only the growth is added: a line of 19 pixels at the default and 23 now makes the row 24 + 4
    // = 28.
    return secondLevelHeight +
           extraHeight(stepRowTitleFont({}, family, fPixelSize), stepRowTitleFont({}, family, fontPixelSize));
}

int stepNameWidthAt(const QString& family, int fPixelSize) {
    // Widen in step with the glyphs so the longest default names still fit.
    const QFontMetricsF at(stepRowTitleFont({}, family, fPixelSize));
    const QFontMetricsF atDefault(stepRowTitleFont({}, family, fontPixelSize));
    // The lower bound of 1.0 keeps a font that reports no width from dividing by zero. A ratio of
    // 1.25 turns 230 into 287.5, rounded up to 288; a ratio below 1 leaves 230.
    const double ratio = at.averageCharWidth() / std::max(1.0, atDefault.averageCharWidth());
    return std::max(stepNameWidth, int(std::ceil(stepNameWidth * ratio)));
}

} // namespace explorerLayout

QString scrollAreaStyle() {
    // The last rule blanks the arrow buttons at the ends of the scroll bars, leaving the handle
    // alone.
    return QStringLiteral(
        "QScrollArea { border: 1pix solid gray; background: transparent; }"
        "QScrollBar:horizontal { height: 15px; margin: 3px 10px 3px 10px; border: 1px transparent #2A2929; "
        "border-radius: 4px; background-color: rgba(200,200,200,50); }"
        "QScrollBar::handle:horizontal { background-color: rgba(180,180,180,180); min-width: 5px; border-radius: 4px; }"
        "QScrollBar:vertical { background-color: rgba(200,200,200,50); width: 15px; margin: 10px 3px 10px 3px; "
        "border: 1px transparent #2A2929; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background-color: rgba(180,180,180,180); min-height: 5px; border-radius: 4px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal, QScrollBar::add-line:vertical, "
        "QScrollBar::sub-line:vertical { border: none; background: none; }");
}

void setRowTitleFont(QLabel* label, const QString& family, int fPixelSize) {
    // Starts from the label's own font, so what the builder does not set is kept. The height is
    // fixed anew with each font, or larger glyphs would be cut off.
    label->setFont(rowTitleFont(label->font(), family, fPixelSize));
    label->setFixedHeight(explorerLayout::rowTitleHeight(family, fPixelSize));
}

void setRowSubTitleFont(QLabel* label, const QString& family, int fPixelSize) {
    label->setFont(rowSubTitleFont(label->font(), family, fPixelSize));
    label->setFixedHeight(explorerLayout::rowSubtitleHeight(family, fPixelSize));
}
