/*
 * Builds a scrollable page with a title and one row for each table entry: an icon button, a name
 * and a caption. The rows are kept by key, and a click on an icon looks up the action stored under
 * the same key. Captions have no scroll bars, so their height is fitted again whenever the font or
 * the width changes: setFontPixelSize() handles the first case and an event filter on each caption
 * the second.
 */
#include "explorer/StartingPage.h"

#include "core/Fluxa_pypacks.h"
#include "explorer/ExplorerLayout.h"
#include "explorer/TreeIcons.h"
#include "gui/gFluxa_Tab_p.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The selectors match the object name given to the frame in the constructor; if one changes, the
// other must follow or the style is lost.
const QString kContainerStyle = QStringLiteral(
    "QFrame#container { border: 1px solid rgba(128, 128, 128, 0.5); border-radius: 15px; "
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(128, 128, 128, 0), "
    "stop:1 rgba(224, 224, 224, 0.25)); }"
    "QFrame#container QWidget { background: transparent; }");
const QString kIconStyle = QStringLiteral("border: none; background: none;");
const QString kIconPressedStyle = QStringLiteral("border: none; background: #dcdcdc;");

void setPixelSize(QWidget* w, int size, bool bold) {
    QFont f = w->font();
    f.setPixelSize(size);
    f.setBold(bold);
    w->setFont(f);
}

// A label of fixed height: at least `height`, and the height of its font.
void fitLabelHeight(QLabel* label, int height) {
    // The label's font must be set before this call, because its height is what gets measured.
    label->setFixedHeight(std::max(height, QFontMetrics(label->font()).height()));
}

QString textOf(const Value& entry, const char* key) {
    // An entry that is not a map, a missing key and a value that is not text all give an empty
    // string, so an incomplete entry still makes a row.
    if (!entry.isMap()) return {};
    const Value* v = entry.map().find(QString::fromLatin1(key));
    return v && v->isText() ? v->toText() : QString();
}

} // namespace

StartingPage::StartingPage(const QString& titleText, const ValueMap& table, const Actions& actions, QWidget* parent)
    : QWidget(parent) {
    scroll_area = new QScrollArea(this);
    // Lets the container follow the width of the page, which is what makes the captions wrap anew
    // when the page gets narrower.
    scroll_area->setWidgetResizable(true);
    container = new QFrame;
    container->setObjectName(QStringLiteral("container"));
    container->setStyleSheet(kContainerStyle);
    main_layout = new QVBoxLayout(container);
    main_layout->setSpacing(LAYOUT_SPACING);
    main_layout->setContentsMargins(LAYOUT_MARGIN, LAYOUT_MARGIN, LAYOUT_MARGIN, LAYOUT_MARGIN);
    title = new QLabel(titleText, container);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setFixedHeight(NAME_LABEL_HEIGHT);
    main_layout->addWidget(title);
    scroll_area->setWidget(container);
    scroll_area->setStyleSheet(scrollAreaStyle());
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(scroll_area);
    // Comes last because the rows need the container and its layout.
    setupPage(table, actions);
}

// Names the scroll area along with the page: "home" gives "scroll_area_home". QObject's method is
// not virtual, so a call through a base pointer leaves the scroll area's name unchanged.
void StartingPage::setObjectName(const QString& name) {
    QWidget::setObjectName(name);
    scroll_area->setObjectName(QStringLiteral("scroll_area_") + name);
}

// Returns the first row with this key, or null for an unknown one.
QWidget* StartingPage::item(const ValueKey& key) const {
    for (const auto& [k, w] : items)
        if (k == key) return w;
    return nullptr;
}

QPushButton* StartingPage::iconButton(QWidget* row) {
    // Finds the button by the object name that setupPage() gives it, so the two strings must stay
    // equal.
    return row ? row->findChild<QPushButton*>(QStringLiteral("icon_button")) : nullptr;
}

void StartingPage::setupPage(const ValueMap& table, const Actions& actions) {
    // An empty table adds nothing and leaves the stored actions as they are.
    if (table.empty()) return;
    actions_ = actions;
    // Both sums come to ITEM_HEIGHT: top margin, icon and bottom margin on the left, and name,
    // spacing and caption on the right. The two halves of a row are thus equally tall until a
    // caption grows.
    const int bottom = ITEM_HEIGHT - ICON_SIZE - BUTTON_LAYOUT_TOP_MARGIN;
    const int captionHeight = ITEM_HEIGHT - NAME_LABEL_HEIGHT - TEXT_LAYOUT_SPACING;
    captionHeight_ = captionHeight;
    items.clear();
    for (const auto& [key, entry] : table) {
        auto* row = new QWidget(container);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setSpacing(LAYOUT_SPACING);
        rowLayout->setContentsMargins(0, 0, 0, 0);

        auto* button = new QPushButton(row);
        button->setObjectName(QStringLiteral("icon_button"));
        // From the icon cache: a missing picture shows empty, with one warning.
        const QPixmap pixmap = TreeIcons::pixmap(textOf(entry, "icon"))
                                   .scaled(ICON_SIZE, ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        button->setIcon(QIcon(pixmap));
        // A null pixmap has the size 0 x 0, so the nominal icon size is used for it.
        button->setIconSize(pixmap.isNull() ? QSize(ICON_SIZE, ICON_SIZE) : pixmap.size());
        button->setFixedSize(ICON_SIZE, ICON_SIZE);
        button->setStyleSheet(kIconStyle);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::pressed, button, [button] { button->setStyleSheet(kIconPressedStyle); });
        connect(button, &QPushButton::released, button, [button] { button->setStyleSheet(kIconStyle); });
        if (!actions.empty()) {
            // The click comes long after this loop, so the handler holds its own copy of the key
            // instead of a reference into the table. A key without an action makes the click do
            // nothing.
            const ValueKey k = key;
            connect(button, &QPushButton::clicked, this, [this, k] {
                // Looked up at the click: the map may have been refilled.
                for (const auto& [ak, action] : actions_)
                    if (ak == k && action) {
                        tabDetail::guardedHandler(this, "page action", [&] { action(); });
                        return;
                    }
            });
        }
        auto* buttonLayout = new QVBoxLayout;
        buttonLayout->setSpacing(0);
        buttonLayout->setContentsMargins(0, BUTTON_LAYOUT_TOP_MARGIN, 0, bottom);
        buttonLayout->addWidget(button);
        rowLayout->addLayout(buttonLayout);

        auto* textLayout = new QVBoxLayout;
        textLayout->setSpacing(TEXT_LAYOUT_SPACING);
        textLayout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(textOf(entry, "name"), row);
        name->setObjectName(QStringLiteral("name_label"));
        name->setTextFormat(Qt::PlainText);
        setPixelSize(name, NAME_FONT_SIZE, true);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setFixedHeight(NAME_LABEL_HEIGHT);
        textLayout->addWidget(name);
        auto* caption = new QTextEdit(row);
        caption->setObjectName(QStringLiteral("caption_text_edit"));
        // No margin of its own: the caption's lines fill the fixed height.
        caption->document()->setDocumentMargin(0);
        QTextOption justified = caption->document()->defaultTextOption();
        justified.setAlignment(Qt::AlignJustify);
        caption->document()->setDefaultTextOption(justified);
        caption->setHtml(textOf(entry, "caption"));
        caption->setReadOnly(true);
        setPixelSize(caption, CAPTION_FONT_SIZE, false);
        // Without scroll bars, text below the edge would be out of reach; fitCaption() therefore
        // raises the height set below when it is not enough.
        caption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        caption->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        caption->setFrameStyle(QFrame::NoFrame);
        caption->setStyleSheet(QStringLiteral("background: transparent;"));
        caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        caption->document()->setTextWidth(caption->viewport()->width());
        caption->setFixedHeight(captionHeight);
        // Needed for eventFilter() to see the caption's resizes.
        caption->installEventFilter(this);
        textLayout->addWidget(caption);
        rowLayout->addLayout(textLayout);

        main_layout->addWidget(row);
        items.emplace_back(key, row);
    }
    // Takes up the spare height, so the rows stay together at the top of a tall page.
    main_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Derives all sizes from the title's, which stops at 30: there the names get 28 and the captions
// 24. Rows and their parts are found by the object names from setupPage().
void StartingPage::setFontPixelSize(int size) {
    const int titleSize = std::min(size + dFontPixelSize_title, 30);
    setPixelSize(title, titleSize, true);
    fitLabelHeight(title, NAME_LABEL_HEIGHT);
    const int nameSize = titleSize - 2;
    for (const auto& [key, row] : items) {
        for (QLabel* name : row->findChildren<QLabel*>(QStringLiteral("name_label"))) {
            setPixelSize(name, nameSize, true);
            fitLabelHeight(name, NAME_LABEL_HEIGHT);
        }
        for (QTextEdit* caption : row->findChildren<QTextEdit*>(QStringLiteral("caption_text_edit"))) {
            setPixelSize(caption, nameSize - 4, false);
            // A new font does not change the caption's width, so no resize event can be relied on
            // and the height is fitted here.
            fitCaption(caption, caption->width());
        }
    }
}

void StartingPage::fitCaption(QTextEdit* caption, int width) {
    // The rows keep their height while the caption fits in it; a larger
    // font or a narrow page makes the row grow instead of cutting the text.
    std::unique_ptr<QTextDocument> doc(caption->document()->clone());
    // Measured on a copy, so trying out a width does not disturb the document on screen. The width
    // stays at least 1, as a negative one would turn wrapping off.
    doc->setDefaultFont(caption->font());
    doc->setTextWidth(std::max(1, width));
    // Rounded up, since a height of 40.2 cut to 40 could clip the last line. captionHeight_
    // remains the minimum, so a caption shrinks back when the text fits again.
    const int needed = int(std::ceil(doc->size().height()));
    caption->setFixedHeight(std::max(captionHeight_, needed));
}

bool StartingPage::eventFilter(QObject* watched, QEvent* event) {
    // Fitting changes the height and so causes another resize, but with the same width it gives
    // the same height and the chain ends. The event is passed on, so the caption still lays itself
    // out.
    if (event->type() == QEvent::Resize)
        if (auto* caption = qobject_cast<QTextEdit*>(watched))
            fitCaption(caption, static_cast<QResizeEvent*>(event)->size().width());
    return QWidget::eventFilter(watched, event);
}
