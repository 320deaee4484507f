#pragma once
// A page of the work area shown when there is no step to set up: a bold
// title over a rounded frame with one row per entry of a table (a large
// icon button, a bold name, a read-only caption). A click on a row's icon
// runs the row's action.

#include "core/Value.h"

#include <QLabel>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

class StartingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int ICON_SIZE = 65;
    static constexpr int LAYOUT_SPACING = 20;
    static constexpr int LAYOUT_MARGIN = 20;
    static constexpr int NAME_LABEL_HEIGHT = 32;
    static constexpr int TEXT_LAYOUT_SPACING = 1;
    static constexpr int BUTTON_LAYOUT_TOP_MARGIN = 0;
    static constexpr int dFontPixelSize_title = 11;
    static constexpr int TITLE_FONT_SIZE = 14 + dFontPixelSize_title;
    static constexpr int NAME_FONT_SIZE = TITLE_FONT_SIZE - 2;
    static constexpr int CAPTION_FONT_SIZE = NAME_FONT_SIZE - 2;

    // Row key -> action; rows are keyed like the table.
    using Actions = std::vector<std::pair<ValueKey, std::function<void()>>>;

    explicit StartingPage(const QString& title = {}, const ValueMap& table = {}, const Actions& actions = {},
                          QWidget* parent = nullptr);

    // Height of a row; the project page uses 80.
    int ITEM_HEIGHT = 100;
    QScrollArea* scroll_area = nullptr;
    QFrame* container = nullptr;
    QVBoxLayout* main_layout = nullptr;
    QLabel* title = nullptr;
    // Row widgets by key, in table order.
    std::vector<std::pair<ValueKey, QWidget*>> items;

    void setObjectName(const QString& name);
    void setupPage(const ValueMap& table, const Actions& actions);
    void setFontPixelSize(int size);
    // The row of a key; null when there is none.
    QWidget* item(const ValueKey& key) const;
    // Its icon button, name label and caption box.
    static class QPushButton* iconButton(QWidget* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A caption's height at `width`: the row's, or what its text needs.
    void fitCaption(QTextEdit* caption, int width);
    Actions actions_;
    int captionHeight_ = 0;
};
