// Containers, labels and list widgets of the kit.

#include "gui/addwidgets_ps.h"

#include "core/Fluxa_dialogs.h"
#include "core/RecordSchema.h"
#include "gui/addwidgets_p.h"
#include "gui/oneLineNameEdit.h"
#include "gui/shownText.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace {
// The label's message: its tooltip, with its picture, titled "Info".
void showInfoMessage(QWidget* parent, const QString& text, const QPixmap& picture) {
    WarningOptions options;
    options.title = QStringLiteral("Info");
    // With no picture the options keep their default, so the message opens without one.
    if (!picture.isNull()) options.pixmap = picture;
    warningDialog(parent, text, options);
}

// The first child of type T, looking at the direct children first.
template <class T> T* firstChild(QObject* parent) {
    // A direct child wins over a deeper one, so a box that holds another box finds its own parts
    // before those of the inner one. Gives null when there is no T at any depth.
    if (T* direct = parent->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return direct;
    return parent->findChild<T*>();
}
} // namespace

// ================================================================ CollapsibleBox

CollapsibleBox::CollapsibleBox(QWidget* parent) : QWidget(parent) {
    ensureKitLocale();
}

void CollapsibleBox::setup() {
    // Index -1 leaves the parent layout's stretch alone, see on_click().
    setup(-1, 0);
}

void CollapsibleBox::setup(int ind_, int stretch_) {
    // The first call decides: a later one, also through kitSetup(), changes nothing. A box that
    // needs an index and a stretch must therefore get setup(ind, stretch) before the general
    // set-up reaches it.
    if (initFlag) return;
    initFlag = true;
    ind = ind_;
    stretch = stretch_;
    // Parts assigned before the set-up are kept; the search fills in what is still null.
    if (!content_area) content_area = firstChild<QGroupBox>(this);
    if (content_area)
        content_area->setStyleSheet(QStringLiteral("QGroupBox{border: 1px solid gray; border-radius: 6px;}"));
    if (!toggle_button) {
        // A button found here is made checkable and connected. One assigned beforehand keeps its
        // own check state and connections.
        toggle_button = firstChild<QToolButton>(this);
        if (toggle_button) {
            toggle_button->setCheckable(true);
            toggle_button->setChecked(InitCheck);
            // clicked, not toggled: openBox() and closeBox() change the check state in code, which
            // emits no clicked, and then call on_click() themselves. With toggled the box would be
            // laid out twice.
            connect(toggle_button, &QToolButton::clicked, this, &CollapsibleBox::on_click);
        }
    }
    if (toggle_button) {
        toggle_button->setCursor(Qt::PointingHandCursor);
        toggle_button->setMinimumWidth(toolMinimumWidth);
    }
    if (!push_button) push_button = firstChild<MyToolButton>(this);
    OpenStyle = QStringLiteral("QToolButton { border: none; }\n"
                               "QToolButton::hover{color: rgba(0,0,255,200);}"
                               "QToolButton::focus{color: rgba(0,0,255,200);}");
    // A translucent grey border: light grey on a light window, a quiet grey
    // on a dark one (a fixed light grey glares there).
    ClosedStyle =
        QStringLiteral("QToolButton { border: 1px solid rgba(128,128,128,110); border-radius: 6px }\n"
                       "QToolButton::hover{ border: 1px solid rgba(0,0,255,200); border-radius: 6px; "
                       "color: rgba(0,0,255,200);}"
                       "QToolButton::focus{ border: 1px solid rgba(0,0,255,200); border-radius: 6px; "
                       "color: rgba(0,0,255,200);}");
    // The heights are read before the first on_click(), which overwrites the minimum heights. Read
    // later, they would be those of the folded or unfolded state. A minimum height of 200 and a
    // toolHeight of 20 give a content area of 180.
    heightToogle = toggle_button ? toggle_button->minimumHeight() : 0;
    heightOpened = minimumHeight();
    heightArea = heightOpened - toolHeight;
    // Brings the box into the state its button has now, so it starts folded or open without a
    // click.
    on_click();
}

bool CollapsibleBox::isOpen() const {
    return toggle_button && toggle_button->isChecked();
}

void CollapsibleBox::openBox() {
    // Setting the check state does not fold or unfold by itself; on_click() reads it and does the
    // layout. Opening an open box just sets the same sizes again.
    if (toggle_button) toggle_button->setChecked(true);
    on_click();
}

void CollapsibleBox::closeBox() {
    if (toggle_button) toggle_button->setChecked(false);
    on_click();
}

void CollapsibleBox::on_click() {
    if (!toggle_button) return; // not set up: there is nothing to fold
    // The button's check state is the one record of open or closed. A user's click has already
    // flipped it when this slot runs, so it is read here and not toggled.
    const bool open = toggle_button->isChecked();
    pri.Coding.yellow(QStringLiteral(">>>>> %1 %2")
                          .arg(objectName(), open ? QStringLiteral("opening") : QStringLiteral("closing")));
    if (push_button) push_button->setVisible(FlagPush);

    // Null for a parent without a box layout, or for no parent; the stretch is then left alone.
    auto* boxLayout = parentWidget() ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr;
    if (open) {
        if (content_area) content_area->show();
        toggle_button->setArrowType(Qt::DownArrow);
        toggle_button->setFixedHeight(heightToogle);
        // Folding fixes both height limits, so both are set again. The box may grow to one and a
        // half times its opened height: 200 gives a range of 200 to 300, and 75 gives a maximum of
        // 112, as the fraction is cut off.
        setMinimumHeight(heightOpened);
        setMaximumHeight(int(1.5 * heightOpened));
        toggle_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        if (content_area) {
            content_area->setMinimumHeight(heightArea);
            content_area->setMaximumHeight(int(1.5 * heightArea));
            content_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
        toggle_button->setStyleSheet(OpenStyle);
        // The stretch given to setup() applies while the box is open. Folding sets it to 0, so
        // that the neighbours in the layout take the space.
        if (ind > 0 && boxLayout) boxLayout->setStretch(ind, stretch);
    } else {
        if (content_area) content_area->hide();
        toggle_button->setArrowType(Qt::RightArrow);
        // The closed button has a border, so it gets dpix more height and the box around it twice
        // that. With a heightToogle of 20 and a dpix of 2 the button is 22 high and the box 24.
        toggle_button->setFixedHeight(heightToogle + dpix);
        setFixedHeight(heightToogle + 2 * dpix);
        toggle_button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (content_area) {
            // The hidden area is also held at height 0, which replaces the minimum that opening
            // gave it.
            content_area->setFixedHeight(0);
            content_area->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        }
        toggle_button->setStyleSheet(ClosedStyle);
        if (ind > 0 && boxLayout) boxLayout->setStretch(ind, 0);
    }
    updateGeometry();
    // The parent is asked to resize after the new limits are in place; earlier it would measure
    // the old ones.
    if (QWidget* parent = parentWidget()) {
        parent->updateGeometry();
        parent->adjustSize();
    }
}

// ================================================================ myQTreeWidget

myQTreeWidget::myQTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    ensureKitLocale();
}

void myQTreeWidget::focusInEvent(QFocusEvent* event) {
    // The tree handles the event first, so the hooks find it in its new state. The other event
    // handlers of the kit's widgets here keep the same order, except for the arrow keys below.
    QTreeWidget::focusInEvent(event);
    kit::callHooks(addfuncin, "focus-in");
}

void myQTreeWidget::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    kit::callHooks(addfuncout, "focus-out");
}

namespace {
bool isUpDown(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down;
}
} // namespace

void myQTreeWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (isUpDown(key) && !FlagArrowKeysNormal) {
        // The tree never sees the key: the arrow entries decide.
        event->accept();
        kit::callHooksWhileTrue(addfuncarrows_pressed, "arrow-press", key);
        return;
    }
    QTreeWidget::keyPressEvent(event);
    // Reached by an arrow key when FlagArrowKeysNormal is set: the tree has moved its current
    // item, and neither the arrow hooks nor the general key hooks run.
    if (isUpDown(key)) return;
    if (key == Qt::Key_Shift)
        kit::callHooks(addfuncshift_pressed, "Shift-press");
    else if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        kit::callHooks(addfuncdel_pressed, "Delete-press");
    else
        kit::callHooks(addfunckey_pressed, "key-press", key);
}

void myQTreeWidget::keyReleaseEvent(QKeyEvent* event) {
    // Unlike the press, the release of an arrow key does reach the tree before the arrow hooks
    // run.
    QTreeWidget::keyReleaseEvent(event);
    const int key = event->key();
    if (key == Qt::Key_Shift)
        kit::callHooks(addfuncshift_released, "Shift-release");
    else if (isUpDown(key) && !FlagArrowKeysNormal)
        kit::callHooksWhileTrue(addfuncarrows_released, "arrow-release", key);
}

// ================================================================ myQSplitter

ToggleSplitterHandle::ToggleSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {}

void ToggleSplitterHandle::mousePressEvent(QMouseEvent* event) {
    QSplitterHandle::mousePressEvent(event);
    // The hooks belong to the splitter, so its handles share one list. In a splitter of another
    // class the cast gives null and the handle acts as a plain one.
    if (auto* s = qobject_cast<myQSplitter*>(splitter())) kit::callHooks(s->addfuncin, "handle-press");
}

void ToggleSplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
    QSplitterHandle::mouseReleaseEvent(event);
    if (auto* s = qobject_cast<myQSplitter*>(splitter())) kit::callHooks(s->addfuncout, "handle-release");
}

myQSplitter::myQSplitter(QWidget* parent) : QSplitter(parent) {
    ensureKitLocale();
}

myQSplitter::myQSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    ensureKitLocale();
}

QSplitterHandle* myQSplitter::createHandle() {
    // QSplitter calls this when it needs a handle for a widget; the splitter, as parent, owns the
    // result.
    return new ToggleSplitterHandle(orientation(), this);
}

// ================================================================ RichTextPushButton

RichTextPushButton::RichTextPushButton(QWidget* parent) : QPushButton(parent) {
    init(QString());
}

// The text is not passed to QPushButton, which would paint it itself, tags included, beneath the
// label.
RichTextPushButton::RichTextPushButton(const QString& text, QWidget* parent) : QPushButton(parent) {
    init(text);
}

void RichTextPushButton::init(const QString& text) {
    ensureKitLocale();
    // Shared by both constructors. The layout and both labels must exist before setText() at the
    // end, which uses lbl.
    lyt = new QHBoxLayout(this);
    lyt->setContentsMargins(margin, 0, margin, 0);
    lyt->setSpacing(spacing);

    lblIcon = new QLabel(this);
    lblIcon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    lblIcon->setAlignment(Qt::AlignCenter);
    // Both labels let the mouse through, so a press on the icon or the text reaches the button
    // below.
    lblIcon->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    lbl = new QLabel(this);
    lbl->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    lbl->setAttribute(Qt::WA_TranslucentBackground, true);
    lbl->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    lbl->setTextFormat(Qt::RichText);
    lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    lyt->addWidget(lblIcon, 1);
    lyt->addWidget(lbl, 2);
    setText(text);
}

void RichTextPushButton::setText(const QString& text) {
    lbl->setText(text);
    // A hidden label takes no room in the layout, which leaves the whole width to the icon.
    lbl->setVisible(!text.isEmpty());
    updateGeometry();
}

void RichTextPushButton::setIcon(const QIcon& icon) {
    // The icon is drawn at half the button's present height: 40 gives 20 by 20. The size is not
    // followed later, so an icon set before the layout has sized the button needs setIconSize().
    const int h = height() / 2;
    lblIcon->setPixmap(icon.pixmap(h, h));
    icn = icon;
    updateGeometry();
}

void RichTextPushButton::setIconSize(const QSize& size) {
    // Draws the stored icon again at the new size. Before the first setIcon() there is none, and
    // the size is not remembered.
    if (icn) lblIcon->setPixmap(icn->pixmap(size));
    updateGeometry();
}

QSize RichTextPushButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    // QPushButton knows nothing of the two labels, so the width is summed from them, the side
    // margins and the gap between them. The height follows the text alone.
    hint.setWidth(lbl->sizeHint().width() + lblIcon->sizeHint().width() + 2 * margin + spacing);
    hint.setHeight(lbl->sizeHint().height());
    return hint;
}

// ================================================================ myQTableWidget

myQTableWidget::myQTableWidget(QWidget* parent) : QTableWidget(parent) {
    ensureKitLocale();
}

void myQTableWidget::keyPressEvent(QKeyEvent* event) {
    QTableWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        kit::callHooks(addfuncreturn, "Return");
}

void myQTableWidget::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    kit::callHooks(addfuncout, "focus-out");
}

void myQTableWidget::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // The tip is broken to the label's width, so it is laid out again when the table changes size.
    resizeInfoLabel();
}

void myQTableWidget::resizeInfoLabel() {
    if (!InfoLabel) return;
    // While the first added widget has the focus, the label keeps what it shows.
    if (!addwid.isEmpty() && addwid.first() && addwid.first()->hasFocus()) return;
    const QTableWidgetItem* item = currentItem();
    if (!item) {
        InfoLabel->hide();
        InfoLabel->setText(QString());
        return;
    }
    InfoLabel->show();
    // A row without an entry gives an empty text and adds no line.
    const QString rowText = RowInfo.isEmpty() ? QString() : RowInfo.value(currentRow());
    QString tip = item->toolTip();
    const QFontMetrics metrics(InfoLabel->font());
    const int width = InfoLabel->width();
    if (!tip.contains(QLatin1String("<br>")) && metrics.horizontalAdvance(tip) > width) {
        // Two lines at most: the first as wide as the label, the second a
        // little longer, the rest dropped.
        qsizetype k = 0;
        // Stops at the first start of the tip that is not narrower than the label, so k - 1
        // characters fit. With characters 10 wide and a label of 100, k is 10: the first line gets
        // 9 characters, the second the next 11, and the rest of a longer tip is dropped.
        while (k < tip.size() && metrics.horizontalAdvance(tip.left(k)) < width)
            ++k;
        // In a label of width 0 the loop ends at k = 0, and left(-1) would return the whole tip.
        k = std::max<qsizetype>(k, 1);
        tip = tip.left(k - 1) + QStringLiteral("<br>") + tip.mid(k - 1, k + 1);
    }
    // Added after the cut, so a long tip never pushes the row's text out.
    if (!rowText.isEmpty()) tip += QStringLiteral("<br>") + rowText;
    InfoLabel->setTextFormat(Qt::RichText);
    InfoLabel->setText(tip);
}

// ================================================================ CustomLineEdit

CustomLineEdit::CustomLineEdit(QWidget* parent) : QLineEdit(parent) {
    ensureKitLocale();
}

CustomLineEdit::CustomLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    ensureKitLocale();
}

bool CustomLineEdit::cancelOnEscape(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    // Escape is accepted and kept from QLineEdit, so it does not travel on to a dialog, which
    // would close. Press and release both come here, so a slot on cancelEditing must bear more
    // than one call.
    event->accept();
    emit cancelEditing();
    return true;
}

void CustomLineEdit::keyPressEvent(QKeyEvent* event) {
    if (!cancelOnEscape(event)) QLineEdit::keyPressEvent(event);
}

void CustomLineEdit::keyReleaseEvent(QKeyEvent* event) {
    if (!cancelOnEscape(event)) QLineEdit::keyReleaseEvent(event);
}

void CustomLineEdit::focusOutEvent(QFocusEvent* event) {
    // Emitted before QLineEdit handles the event, so it precedes the editingFinished that losing
    // the focus may bring.
    emit cancelEditing();
    QLineEdit::focusOutEvent(event);
}

// ================================================================ ResizingLabel

namespace {
bool isMark(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    // Format characters, such as the zero-width joiner, count as marks: they too can pile up
    // without taking room of their own.
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// `text` with every run of marks beyond kShownMarkRun dropped.
QString withShortMarkRuns(QStringView text) {
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (qsizetype k = 0; k < text.size();) {
        // A surrogate pair is handled as one character, since its halves alone have no useful
        // category; an unpaired half counts as a character by itself.
        const bool pair = text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[k], text[k + 1]) : text[k].unicode();
        const qsizetype units = pair ? 2 : 1;
        // Any other character starts the count again. With a limit of 3, a letter followed by five
        // marks keeps the first three, and the next letter may have three of its own.
        run = isMark(c) ? run + 1 : 0;
        if (run <= kShownMarkRun) out += text.mid(k, units);
        k += units;
    }
    return out;
}
} // namespace

QString shownPart(QStringView text, bool keepEnd) {
    // Short texts keep their length but still lose overlong runs of marks. The limit counts UTF-16
    // units and bounds what a label has to lay out.
    if (text.size() <= kShownUnits) return withShortMarkRuns(text);
    const QChar ellipsis(0x2026);
    if (keepEnd) {
        qsizetype from = text.size() - kShownUnits;
        // The cut would fall inside a surrogate pair, so the half is left out and one unit fewer
        // is kept. The cut at the other end below does the same.
        if (text[from].isLowSurrogate()) ++from;
        return ellipsis + withShortMarkRuns(text.mid(from));
    }
    qsizetype to = kShownUnits;
    if (text[to - 1].isHighSurrogate()) --to;
    return withShortMarkRuns(text.left(to)) + ellipsis;
}

QString quotedStart(QStringView text, qsizetype units) {
    if (text.size() <= units) return text.toString();
    // Only the start is looked at: whether a character ends at a place
    // depends on what comes before it and the unit at it.
    const QStringView head = text.first(units + 1);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    characters.setPosition(units);
    // Steps back to the last whole character. With units = 4 and "abce" followed by a combining
    // accent, place 4 lies inside the accented e, so the result is "abc" and the ellipsis.
    qsizetype end = characters.isAtBoundary() ? units : characters.toPreviousBoundary();
    // The whole start is one character, so it has to be cut within, though still not between the
    // halves of a surrogate pair.
    if (end <= 0) end = head[units].isLowSurrogate() && head[units - 1].isHighSurrogate() ? units - 1 : units;
    return text.first(end).toString() + QChar(0x2026);
}

namespace {
// The unsaved mark of a label's text: its first "<span" up to the nearest
// "</span>", on one line; empty without one.
QString markOf(const QString& text) {
    const qsizetype p = text.indexOf(QLatin1String("<span"));
    const qsizetype end = p < 0 ? -1 : text.indexOf(QLatin1String("</span>"), p);
    // Covers a missing opening tag and a missing closing one.
    if (end < 0) return {};
    const QString span = text.mid(p, end + 7 - p);
    return span.contains(QLatin1Char('\n')) ? QString() : span;
}

// `text` as one line shows it (shownPart) without its mark; `markAt` gets
// where the mark stood in it (-1: no mark). Each side of the mark is cut
// apart, so the mark keeps its place.
QString shownPlain(const QString& text, bool keepEnd, qsizetype* markAt = nullptr) {
    const QString span = markOf(text);
    if (markAt) *markAt = -1;
    if (span.isEmpty()) return shownPart(text, keepEnd);
    const qsizetype p = text.indexOf(span);
    QString after = text.mid(p + span.size());
    // Further copies of the same mark are dropped, so that none is measured or shown as text.
    after.remove(span);
    const QString shown = shownPart(QStringView(text).left(p), keepEnd);
    // Counted in the shortened text, not the given one, because elidedText() inserts the mark
    // there. "Name" followed by a mark gives "Name" and 4.
    if (markAt) *markAt = shown.size();
    return shown + shownPart(after, keepEnd);
}

// The largest pixel size from `font`'s down to `smallest` at which `plain`
// (and the mark's room) fits `width`. A text's width grows about as its
// font: one layout guesses the size, the next few correct the guess.
int fittedPixelSize(QFont font, int smallest, const QString& plain, bool mark, int width) {
    const int largest = font.pixelSize();
    const auto room = [&](int size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        // The mark is taken to be about as wide as the font is high, as its tags cannot be
        // measured as plain text.
        return metrics.horizontalAdvance(plain) + (mark ? metrics.height() : 0);
    };
    const int whole = room(largest);
    // Also ends here when the font is no larger than the smallest size, which keeps the clamp
    // below in a valid range.
    if (whole <= width || largest <= smallest) return largest;
    // A text 300 wide at 20 pixels in a label of 200 is guessed at 13, and the loop goes down from
    // there while it is too wide. At the smallest size it may still not fit; the caller then
    // elides it.
    int size = std::clamp(int(std::floor(double(largest) * width / std::max(whole, 1))), smallest, largest - 1);
    while (size > smallest && room(size) > width)
        --size;
    return size;
}
} // namespace

ResizingLabel::ResizingLabel(QWidget* parent) : QLabel(parent), givenFont_(font()) {
    ensureKitLocale();
}

// The first text is bounded but not yet elided, as the final width is unknown until the layout.
// The show and resize events fit it.
ResizingLabel::ResizingLabel(const QString& text, QWidget* parent)
    : QLabel(shownPart(text), parent), complete_text(text), givenFont_(font()) {
    ensureKitLocale();
}

void ResizingLabel::setText(const QString& text) {
    // The whole text is kept, so a label that grows wider can show again what was cut.
    complete_text = text;
    showFitted();
}

QString ResizingLabel::plainText() const {
    return shownPlain(complete_text, false);
}

int ResizingLabel::markRoom(const QFontMetrics& metrics) const {
    return markOf(complete_text).isEmpty() ? 0 : metrics.height();
}

QString ResizingLabel::elidedText() const {
    // A right-aligned label keeps the end of its text and puts the ellipsis in front.
    const bool right = alignment() & Qt::AlignRight;
    const Qt::TextElideMode mode = right ? Qt::ElideLeft : Qt::ElideRight;
    const QFontMetrics metrics(font());
    qsizetype p = -1;
    const QString plain = shownPlain(complete_text, right, &p);
    if (p < 0) return metrics.elidedText(plain, mode, width());

    const QString span = markOf(complete_text);
    QString elided = metrics.elidedText(plain, mode, width() - 5);
    if (right) {
        // Counted from the end, since the start was cut. With 20 characters, the mark at 15 and 8
        // left after eliding, it goes in at 3, before the last 5. At 0 or below its place was cut
        // away and it is left out.
        const qsizetype at = elided.size() - (plain.size() - p);
        if (at > 0) elided.insert(at, span);
    } else {
        // If the text was cut before the mark's place, the mark follows the ellipsis and stays
        // visible.
        elided.insert(std::min(p, elided.size()), span);
    }
    return elided;
}

QSize ResizingLabel::minimumSizeHint() const {
    // The label may become as narrow as its ellipsis; the text follows.
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + 10));
    return hint;
}

QSize ResizingLabel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    // A fitting label asks for its whole text in the font it was given: what
    // it shows now may be smaller or elided.
    if (smallestPixelSize_ > 0) {
        const QFontMetrics metrics(givenFont_);
        hint.setWidth(metrics.horizontalAdvance(plainText()) + markRoom(metrics) + 2 * margin() + 2);
    }
    return hint;
}

void ResizingLabel::setSmallestPixelSize(int pixelSize) {
    // 0 turns fitting off, and a negative size counts as 0.
    smallestPixelSize_ = std::max(0, pixelSize);
    showFitted();
    updateGeometry();
}

void ResizingLabel::showFitted() {
    // A font sized in points reports -1 here; such a label is elided but not fitted.
    const int largest = givenFont_.pixelSize();
    // Hidden, the width is not the one the layout will give: fitted when shown.
    if (smallestPixelSize_ > 0 && largest > 0 && isVisible()) {
        QFont fitted = givenFont_;
        const int size = fittedPixelSize(givenFont_, smallestPixelSize_,
                                         shownPlain(complete_text, alignment() & Qt::AlignRight),
                                         !markOf(complete_text).isEmpty(), width());
        // Never above the given size: a font of 10 with a smallest size of 12 stays at 10.
        fitted.setPixelSize(std::max(size, std::min(smallestPixelSize_, largest)));
        if (fitted != font()) {
            // setFont() sends a FontChange at once. Without the flag changeEvent() would take the
            // shrunken font for the given one, and the label could not grow back.
            fitting_ = true;
            QLabel::setFont(fitted);
            fitting_ = false;
        }
    }
    // Comes after the font is set, because elidedText() measures with the current one.
    QLabel::setText(elidedText());
}

void ResizingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitted();
}

void ResizingLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    showFitted();
}

void ResizingLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !fitting_) {
        // A font change from outside becomes the new upper size, and the text is fitted again from
        // there.
        givenFont_ = font();
        showFitted();
        updateGeometry();
    }
}

// ================================================================ names

namespace {
// Keeps a line edit's text as `rule` makes it, the cursor after what the
// rule kept of the text before it.
class TextRuleValidator : public QValidator {
public:
    TextRuleValidator(QString (*rule)(const QString&), QObject* parent) : QValidator(parent), rule_(rule) {}
    State validate(QString& input, int& pos) const override {
        const QString kept = rule_(input);
        if (kept != input) {
            // Found before input is replaced: the rule is applied to the part before the cursor,
            // and its length is the new place. If the rule drops one of five characters there, the
            // cursor goes to 4.
            pos = int(rule_(input.left(pos)).size());
            input = kept;
        }
        // The text is corrected, never refused, so the validator does not hold back Return or the
        // end of an edit.
        return Acceptable;
    }

private:
    QString (*rule_)(const QString&);
};
} // namespace

void keepOneLineName(QLineEdit* edit) {
    // The edit is the validator's parent and deletes it.
    edit->setValidator(new TextRuleValidator(&recordSchema::oneLineName, edit));
}

void keepWholeCharacters(QLineEdit* edit) {
    edit->setValidator(new TextRuleValidator(&recordSchema::wholeCharacters, edit));
}

QWidget* WholeCharactersDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Number cells get a spin box and keep it as it is.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) keepWholeCharacters(edit);
    return editor;
}

// ================================================================ EditableLabel

EditableLabel::EditableLabel(QWidget* parent) : QWidget(parent) {
    ensureKitLocale();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label = new ResizingLabel(this);
    label->setTextFormat(Qt::RichText); // the unsaved mark
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit = new CustomLineEdit(this);
    // Titles are held to one line as they are typed or pasted.
    keepOneLineName(edit);
    edit->setAlignment(Qt::AlignLeft);
    edit->hide();
    layout->addWidget(label);
    layout->addWidget(edit);
    label->installEventFilter(this);
    connect(edit, &QLineEdit::editingFinished, this, &EditableLabel::disable_editing);
    connect(edit, &CustomLineEdit::cancelEditing, this, &EditableLabel::disable_editing);
}

void EditableLabel::setText(const QString& plain) {
    text_ = plain;
    // A line edit lays its whole text out as it takes it: the hidden editor
    // gets the text when an edit starts.
    if (isEditing()) edit->setText(plain);
    // A title set from code gets the mark; the end of an edit shows it without one.
    showTitle(bullet);
}

void EditableLabel::showTitle(const QString& mark) {
    // Blanks shown as typed: rich text would fold a run of them into one
    // and drop them at the ends.
    QString shown = text_.toHtmlEscaped();
    // The first and last blank, and any that follows another, become no-break spaces, which count
    // as blanks themselves. In "a  b " the second and the third blank change, and the first stays,
    // so a long title can still break there.
    for (qsizetype k = 0; k < shown.size(); ++k)
        if (shown[k] == QLatin1Char(' ') && (k == 0 || k + 1 == shown.size() || shown[k - 1].isSpace()))
            shown[k] = QChar(0x00A0);
    label->setText(shown + mark);
}

void EditableLabel::setFont(const QFont& font) {
    label->setFont(font);
    edit->setFont(font);
}

bool EditableLabel::isEditing() const {
    // Asks whether the editor is hidden within this widget, so the answer also holds while the
    // window itself is not shown.
    return edit->isVisibleTo(this);
}

bool EditableLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label && event->type() == QEvent::MouseButtonDblClick) {
        enable_editing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EditableLabel::enable_editing() {
    // The editor starts from the whole title, not its elided form, so a
    // narrow header never cuts the name the user edits.
    label->hide();
    // The hidden label keeps its last geometry, so the editor opens in the same place.
    edit->setGeometry(label->geometry());
    edit->setText(text_);
    edit->selectAll();
    edit->show();
    window()->setFocus();
    edit->setFocus();
}

void EditableLabel::disable_editing() {
    edit->hide();
    // Title, text and label are in their final state before updateLabel() runs, so it can read the
    // new title.
    text_ = edit->text();
    showTitle(QString());
    label->show();
    kit::guarded("end-of-edit", [this] { updateLabel(); });
}

// ================================================================ isfloat

bool isfloat(const QString& text) {
    // Takes "1.", ".5" and "-2e3"; refuses ".", "inf", "nan" and a decimal comma.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch()) return false;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // "1e999" passes the pattern but is too large for a double, so it is refused here.
    return ok && std::isfinite(value);
}

// ================================================================ set-up helpers

bool kitSetup(QWidget* widget) {
    // The first matching class decides. False means that there was nothing to set up, as for a
    // null widget.
    if (auto* box = qobject_cast<CollapsibleBox*>(widget)) {
        box->setup();
        return true;
    }
    if (auto* label = qobject_cast<ClickableEditLabel*>(widget)) {
        label->setup();
        return true;
    }
    if (auto* field = dynamic_cast<MyEditField*>(widget)) {
        field->setup();
        return true;
    }
    return false;
}

void kitSetupWidgets(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets)
        kitSetup(w);
    // A second pass, so that setup2() runs when the widgets later in the list have been set up
    // too.
    for (QWidget* w : widgets)
        if (auto* lineEdit = qobject_cast<MyQLineEdit*>(w)) lineEdit->setup2();
}

// ================================================================ ClickableLabel

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    ensureKitLocale();
    default_stylesheet = styleSheet();
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    ensureKitLocale();
    default_stylesheet = styleSheet();
}

void ClickableLabel::setToolTip(const QString& text) {
    QLabel::setToolTip(text);
    setStatusTip(text);
    // The hand shows that a click opens the message; without a tooltip mousePressEvent() does
    // nothing on a click.
    setCursor(text.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    event->accept(); // every press stays with the label
    if (event->button() != Qt::LeftButton || toolTip().isEmpty()) return;
    // The label may be deleted while the message is open; the pointer is then null and the style
    // is not restored.
    QPointer<ClickableLabel> self(this);
    setStyleSheet(highlight_stylesheet);
    // Paints the highlight at once, not after the message has closed.
    repaint();
    const QPixmap picture = !moviePixmap.isNull() ? moviePixmap : pixmap();
    kit::guarded("click", [&] { showInfoMessage(window(), toolTip(), picture); });
    if (self) setStyleSheet(default_stylesheet);
}

ClickableEditLabel::ClickableEditLabel(QWidget* parent) : ClickableLabel(parent) {}

void ClickableEditLabel::setup() {
    // The label's own sheet is saved once. A repeated set-up starts from it again, so backgrounds
    // do not pile up and a changed palette is picked up.
    if (!ownStyle_) ownStyle_ = styleSheet();
    // A line edit with this label's palette tells which background an input field has, so that the
    // label looks like one.
    QLineEdit probe;
    probe.setPalette(palette());
    const QString base = probe.palette().color(QPalette::Base).name();
    // Added as a declaration to a sheet of declarations: a sheet that mixes
    // them with a rule is dropped whole.
    default_stylesheet = ownStyle_->isEmpty() ? QStringLiteral("background-color: %1;").arg(base)
                                              : withDeclarations(this, *ownStyle_,
                                                                 QStringLiteral("background-color: %1;").arg(base));
    // Also kept as the default sheet, which mousePressEvent() puts back after the highlight.
    setStyleSheet(default_stylesheet);
}
