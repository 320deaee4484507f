#include "explorer/ExplorerLayout.h"

#include <QLabel>

#include <algorithm>

#include <QStyledItemDelegate>

namespace {

class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(index.parent().isValid() ? explorerLayout::secondLevelHeight : explorerLayout::firstLevelHeight);
        return s;
    }
};

} // namespace

QAbstractItemDelegate* newRowHeightDelegate(QObject* parent) { return new RowHeightDelegate(parent); }

QString scrollAreaStyle() {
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
    QFont font = label->font();
    font.setFamily(family);
    font.setBold(true);
    font.setItalic(false);
    font.setPixelSize(std::min(fPixelSize + explorerLayout::dFontPixelSize_processTitle, 23));
    label->setFont(font);
}

void setRowSubTitleFont(QLabel* label, const QString& family, int fPixelSize) {
    QFont font = label->font();
    font.setFamily(family);
    font.setBold(false);
    font.setItalic(true);
    font.setPixelSize(std::min(fPixelSize, 17));
    label->setFont(font);
}
