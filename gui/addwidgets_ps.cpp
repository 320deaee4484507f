/*
 * Implements input fields that light up together with a group of neighbouring widgets while they
 * hold the keyboard focus, and that run hook maps on focus changes and Return. A set-up has to
 * come first: it stores the members' style sheets and fonts as dynamic properties on the members
 * themselves, and until then the highlight calls return at once. A focus event passes through the
 * Qt base class, then the hooks, then the highlight, and losing the focus gives the stored look
 * back. Spin boxes share one path in MySpinField; line edits have their own, with setup2 joining
 * groups afterwards. The number line edit also checks typed, pasted and dropped text against its
 * length limit before it is inserted.
 */
#include "gui/addwidgets_ps.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_p.h"
#include "gui/oneLineNameEdit.h"

#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringListModel>
#include <QToolTip>
#include <QWheelEvent>

// ================================================================ settings

void ensureKitLocale() {
    // The initialiser of a function-local static runs once, so later calls cost only a check and
    // cannot override a default locale set in between.
    static const bool fixed = [] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return true;
    }();
    (void)fixed;
}

const QLocale& curr_locale() {
    // The order matters: QLocale() copies the default locale when it is constructed, so the
    // default has to be fixed before the static below is created.
    ensureKitLocale();
    static const QLocale locale;
    return locale;
}

namespace {
// Loading the kit fixes the locale, before any window is built.
const bool kitLocaleAtLoad = (ensureKitLocale(), true);
} // namespace

void kit::reportHookFailure(const char* event, const QString& what) {
    // Both values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls, a "%1" or "%2" inside the event name could be taken for a marker.
    pri.Error.red(QStringLiteral("Error in the %1 hooks of a widget: %2").arg(QLatin1String(event), what));
}

// ================================================================ editing group

namespace MemberLook {
namespace {
const char* const kInitialStyle = "initialStyle";
const char* const kInitialFont = "initialFont";
const char* const kFontChanging = "font_changing";
const char* const kFlagS = "flagS";
const char* const kFlagF = "flagF";
} // namespace

// An empty style sheet still counts as recorded: the property then holds a valid QVariant with an
// empty string, while a property that was never set gives an invalid one.
bool recorded(const QObject* m) {
    return m->property(kInitialStyle).isValid();
}
QString initialStyle(const QObject* m) {
    return m->property(kInitialStyle).toString();
}
void setInitialStyle(QObject* m, const QString& style) {
    m->setProperty(kInitialStyle, style);
}
QFont initialFont(const QObject* m) {
    return m->property(kInitialFont).value<QFont>();
}
void setInitialFont(QObject* m, const QFont& font) {
    m->setProperty(kInitialFont, font);
}
// Without a record this gives a default-constructed font, as initialFont does, so callers rely on
// the set-up having run.
QFont font_changing(const QObject* m) {
    return m->property(kFontChanging).value<QFont>();
}
void setFont_changing(QObject* m, const QFont& font) {
    m->setProperty(kFontChanging, font);
}
// A missing mark reads as false, so a member that only a spin box has set up is skipped by the
// line edits' highlight until a line-edit set-up marks it.
bool flagS(const QObject* m) {
    return m->property(kFlagS).toBool();
}
void setFlagS(QObject* m, bool flag) {
    m->setProperty(kFlagS, flag);
}
bool flagF(const QObject* m) {
    return m->property(kFlagF).toBool();
}
void setFlagF(QObject* m, bool flag) {
    m->setProperty(kFlagF, flag);
}
// Tests whether the mark exists, not its value: a layout marked false has marks too.
bool hasMarks(const QObject* m) {
    return m->property(kFlagS).isValid();
}
} // namespace MemberLook

// The widget's initial style must be recorded before this is called, because the QToolTip block is
// filled from that record and not from the style passed in.
QString setSS(const QWidget* widget, const QString& style) {
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('{') + style +
           QStringLiteral("}\\nQToolTip{") + MemberLook::initialStyle(widget) + QLatin1Char('}');
}

QString editingLook(const QWidget* widget, bool field) {
    // Lightness runs from 0 to 255, so 128 splits the range in half: a white base (255) takes the
    // light look, a base of rgb(40,40,40) (lightness 40) the dark one.
    const bool dark = widget->palette().color(QPalette::Base).lightness() < 128;
    if (field) return dark ? color_changing_dark : color_changing;
    return dark ? color_changing_black_dark : color_changing_black;
}

QString withDeclarations(const QWidget* widget, const QString& sheet, const QString& declarations) {
    if (!sheet.contains(QLatin1Char('{'))) return sheet + QLatin1Char(' ') + declarations;
    return sheet + QLatin1Char(' ') + QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('{') +
           declarations + QLatin1Char('}');
}

namespace {
// Drops fractional zeros and then a bare decimal point; a text without a
// decimal point is left alone (its zeros are not fractional).
QString dropTrailingZeros(QString text) {
    // "2.500000" becomes "2.5"; "10.000000" loses its zeros down to "10." and then the point,
    // giving "10". The loop stops at the point, so the zero of the 10 survives.
    const QString point = curr_locale().decimalPoint();
    if (!text.contains(point)) return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
    return text;
}
} // namespace

// Formats with six decimals and then strips them: with group separators on, 1200 becomes
// "1,200.000000" under an English locale and is cut to "1,200".
QString formatNumber(const QWidget* widget, qlonglong value) {
    const QString text = Flag_GROUPSEPARATOR ? widget->locale().toString(double(value), 'f', 6)
                                             : QString::number(double(value), 'f', 6);
    return dropTrailingZeros(text);
}

// With group separators on, 2.5 at two decimals gives "2.50" and then "2.5". At zero decimals 100
// gives "100", which has no point and so keeps its zeros.
QString formatDecimal(const QWidget* widget, double value, int decimals) {
    const QString text = Flag_GROUPSEPARATOR ? widget->locale().toString(value, 'f', decimals)
                                             : QString::number(value, 'f', 6);
    return dropTrailingZeros(text);
}

MyEditField::~MyEditField() = default;

// The state is read from the font instead of a flag, so code that changes the field's font while
// it is lit also ends the highlighted state. initFlag is tested first because editFont_ means
// nothing before the set-up.
bool MyEditField::isHighlighted() const {
    return initFlag && fieldWidget()->font() == editFont_;
}

// Starts from the font the field has now, so family and size carry over. It has to be called while
// the field shows its normal look.
QFont MyEditField::makeEditingFont() const {
    QFont font = fieldWidget()->font();
    font.setItalic(font_italic);
    font.setWeight(font_weight);
    return font;
}

namespace {
// The kit field behind a group member, if it is one.
MyEditField* kitField(QObject* member) {
    // MyEditField is not a QObject, so this casts across to the other base class of the kit fields
    // at run time. Labels, layouts and a null member give null.
    return dynamic_cast<MyEditField*>(member);
}
} // namespace

// ---------------------------------------------------------------- spin boxes

void MySpinField::setup() {
    // The group is built once; widgets put into addwid after this point do not join it.
    if (initFlag) return;
    initFlag = true;
    QWidget* self = fieldWidget();
    editFont_ = makeEditingFont();
    bros = {self};
    for (QWidget* w : addwid)
        bros << w;
    for (const auto& member : bros) {
        if (!member) continue;
        MyEditField* kit = kitField(member);
        // A member recorded before (by its own or another set-up) keeps its record.
        if (kit ? kit->styleFlag : MemberLook::recorded(member)) continue;
        auto* w = qobject_cast<QWidget*>(member.data());
        if (!w) continue;
        MemberLook::setInitialStyle(w, w->styleSheet());
        MemberLook::setInitialFont(w, w->font());
        MemberLook::setFont_changing(w, editFont_);
        if (kit) kit->styleFlag = true;
    }
    // The search is recursive and finds the inner line edit that draws the number. These widgets
    // get their font set explicitly along with the spin box.
    spinFontObj.clear();
    for (QWidget* inner : self->findChildren<QWidget*>())
        spinFontObj << inner;
}

void MySpinField::focusInFun() {
    if (!initFlag || isHighlighted()) return;
    QWidget* self = fieldWidget();
    for (const auto& member : bros) {
        auto* w = qobject_cast<QWidget*>(member.data());
        if (!w) continue;
        w->setStyleSheet(withDeclarations(w, MemberLook::initialStyle(w), editingLook(w, true)));
        // The field itself takes editFont_, not its recorded editing font: another group may have
        // recorded it first with a different font, and isHighlighted would then never match. Other
        // members show the font that was recorded for them.
        w->setFont(w == self ? editFont_ : MemberLook::font_changing(w));
    }
    for (const auto& inner : spinFontObj)
        if (inner) inner->setFont(editFont_);
}

void MySpinField::focusOutFun() {
    // Restoring the field's font below makes isHighlighted false, so a second call ends here and
    // leaves later style changes alone.
    if (!isHighlighted()) return;
    QWidget* self = fieldWidget();
    for (const auto& member : bros) {
        auto* w = qobject_cast<QWidget*>(member.data());
        if (!w) continue;
        w->setStyleSheet(MemberLook::initialStyle(w));
        w->setFont(MemberLook::initialFont(w));
    }
    for (const auto& inner : spinFontObj)
        if (inner) inner->setFont(MemberLook::initialFont(self));
}

// The hooks run before the highlight is switched. A hook that throws is caught inside callHooks,
// so the highlight is still applied.
void MySpinField::afterFocusIn() {
    kit::callHooks(addfuncin, "focus-in");
    focusInFun();
}

void MySpinField::afterFocusOut() {
    kit::callHooks(addfuncout, "focus-out");
    focusOutFun();
}

void MySpinField::afterKeyPress(const QKeyEvent* event) {
    const int key = event->key();
    // Handles both the main Return key and the keypad's Enter. The base class has already
    // processed the key, and if that moved the focus away the hooks do not run.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && fieldWidget()->hasFocus())
        kit::callHooks(addfuncreturn, "Return");
}

namespace {
// Shared construction of the kit's spin boxes: accelerated stepping, group
// separators, and no focus from the wheel (the wheel belongs to the panel).
void initSpin(QAbstractSpinBox* spin) {
    ensureKitLocale();
    spin->setAccelerated(true);
    spin->setGroupSeparatorShown(true);
    // StrongFocus accepts focus by Tab and by click but not by the wheel, so scrolling over the
    // box does not light up its group.
    spin->setFocusPolicy(Qt::StrongFocus);
}
} // namespace

MyQSpin::MyQSpin(QWidget* parent) : QSpinBox(parent) {
    initSpin(this);
}

void MyQSpin::setFocus() {
    setFocus(Qt::OtherFocusReason);
}

// QWidget::setFocus is not virtual: a call through a QWidget pointer bypasses this version and
// lights the group only when the focus event arrives.
void MyQSpin::setFocus(Qt::FocusReason reason) {
    QSpinBox::setFocus(reason);
    focusInFun();
}

QString MyQSpin::textFromValue(int value) const {
    return formatNumber(this, value);
}

void MyQSpin::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    afterFocusIn();
}

void MyQSpin::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    afterFocusOut();
}

void MyQSpin::keyPressEvent(QKeyEvent* event) {
    QSpinBox::keyPressEvent(event);
    afterKeyPress(event);
}

void MyQSpin::wheelEvent(QWheelEvent* event) {
    // The base class is not called, so the value stays as it is, and an ignored wheel event
    // travels on to the parent widget.
    event->ignore();
}

MyQSpinXW::MyQSpinXW(QWidget* parent) : MyQSpin(parent) {}

MyQDoubleSpin::MyQDoubleSpin(QWidget* parent) : QDoubleSpinBox(parent) {
    initSpin(this);
}

QString MyQDoubleSpin::textFromValue(double value) const {
    return formatDecimal(this, value, decimals());
}

void MyQDoubleSpin::focusInEvent(QFocusEvent* event) {
    QDoubleSpinBox::focusInEvent(event);
    afterFocusIn();
}

void MyQDoubleSpin::focusOutEvent(QFocusEvent* event) {
    QDoubleSpinBox::focusOutEvent(event);
    afterFocusOut();
}

void MyQDoubleSpin::keyPressEvent(QKeyEvent* event) {
    QDoubleSpinBox::keyPressEvent(event);
    afterKeyPress(event);
}

void MyQDoubleSpin::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

// ---------------------------------------------------------------- line edits

MyQLineEdit::MyQLineEdit(QWidget* parent) : QLineEdit(parent) {
    init();
}

MyQLineEdit::MyQLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    init();
}

void MyQLineEdit::init() {
    ensureKitLocale();
    keepWholeCharacters(this);
}

void MyQLineEdit::setup() {
    if (initFlag) return;
    initFlag = true;
    editFont_ = makeEditingFont();
    bros.clear();
    if (QWidget* parent = parentWidget()) {
        // The children include the field itself and also objects that are not widgets, such as the
        // parent's layout, so the code walking the group has to check the type of each member.
        for (QObject* child : parent->children())
            bros << child;
    } else {
        bros << this;
    }
    for (QWidget* w : addwid)
        bros << w;

    for (const auto& member : bros) {
        if (!member) continue;
        MyEditField* kit = kitField(member);
        auto* w = qobject_cast<QWidget*>(member.data());
        if (kit && kit->styleFlag) {
            // Recorded before. A spin box's set-up records the snapshot
            // without the marks; the member still has a look to show and to
            // give back, whichever set-up ran first.
            if (!MemberLook::hasMarks(member)) {
                MemberLook::setFlagS(member, true);
                MemberLook::setFlagF(member, true);
            }
            continue;
        }
        // Objects that are not widgets get both marks as false, which records that they have been
        // seen but have no look to change.
        MemberLook::setFlagS(member, w != nullptr);
        MemberLook::setFlagF(member, w != nullptr);
        if (w) {
            // The plain sheet must be stored before the wrapped one is applied: setSS reads the
            // stored value for its tooltip block, and focusInFun builds the editing look from it.
            MemberLook::setInitialStyle(w, w->styleSheet());
            w->setStyleSheet(setSS(w, MemberLook::initialStyle(w)));
            MemberLook::setInitialFont(w, w->font());
            MemberLook::setFont_changing(w, editFont_);
        }
        if (kit) kit->styleFlag = true;
    }
}

void MyQLineEdit::setup2() {
    if (initFlag2) return;
    initFlag2 = true;
    // The list grows while it is walked: groups reached through a merged
    // member join as well.
    for (qsizetype i = 0; i < bros.size(); ++i) {
        // Walking by index stays valid while the list grows, where an iterator would not. If this
        // group holds field B and B's group holds field C, C is appended and its group is visited
        // in a later round. The contains test keeps out members already present, so fields that
        // refer to each other do not loop forever.
        MyEditField* other = bros[i] ? kitField(bros[i]) : nullptr;
        // Skipping the field itself also matters for the inner loop, which would otherwise append
        // to the list it is iterating over.
        if (!other || other == this) continue;
        for (const auto& member : other->bros)
            if (member && !bros.contains(member)) bros << member;
    }
}

void MyQLineEdit::focusInFun() {
    if (!initFlag || isHighlighted()) return;
    setStyleSheet(setSS(this, MemberLook::initialStyle(this) + QLatin1Char(' ') + editingLook(this, true)));
    // Only the edited field changes its font; the rest of the group gets colours alone. This font
    // is also what isHighlighted compares, so setting it marks the highlight as on.
    QLineEdit::setFont(editFont_);
    for (const auto& member : bros) {
        auto* w = qobject_cast<QWidget*>(member.data());
        if (!w || w == this || !MemberLook::flagS(w)) continue;
        w->setStyleSheet(withDeclarations(w, MemberLook::initialStyle(w), editingLook(w, false)));
    }
}

void MyQLineEdit::focusOutFun() {
    if (!isHighlighted()) return;
    for (const auto& member : bros) {
        auto* w = qobject_cast<QWidget*>(member.data());
        if (!w) continue;
        if (MemberLook::flagS(w)) {
            auto* label = qobject_cast<ClickableLabel*>(w);
            // A ClickableLabel goes back to its own default_stylesheet, not to the sheet recorded
            // at set-up. Other members return to the wrapped form that the set-up gave them.
            w->setStyleSheet(label ? label->default_stylesheet : setSS(w, MemberLook::initialStyle(w)));
        }
        if (MemberLook::flagF(w)) w->setFont(MemberLook::initialFont(w));
    }
}

void MyQLineEdit::setFocus() {
    setFocus(Qt::OtherFocusReason);
}

void MyQLineEdit::setFocus(Qt::FocusReason reason) {
    QLineEdit::setFocus(reason);
    // If the base call already delivered a focus event, the group is lit and this returns early.
    // If no event came, the look changes here but the focus-in hooks do not run.
    focusInFun();
}

void MyQLineEdit::clearFocus() {
    QLineEdit::clearFocus();
    focusOutFun();
}

void MyQLineEdit::setCompleterList(const QStringList& list) {
    // A completer that already works on a string list keeps its object and settings and only gets
    // new entries. The completer created below is of that kind, so later calls take this branch.
    if (auto* model = completer() ? qobject_cast<QStringListModel*>(completer()->model()) : nullptr) {
        model->setStringList(list);
        return;
    }
    auto* c = new QCompleter(list, this);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(c);
}

void MyQLineEdit::showCompleter() {
    if (!completer()) return;
    // An empty prefix matches each entry, so the whole list is offered whatever text the field
    // holds.
    completer()->setCompletionPrefix(QString());
    completer()->complete();
}

void MyQLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    kit::callHooks(addfuncin, "focus-in");
    focusInFun();
}

void MyQLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    kit::callHooks(addfuncout, "focus-out");
    focusOutFun();
}

void MyQLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (completer()) showCompleter();
}

namespace {
// Whether `inserted` units in place of the selection keep the list of
// `field` within what it holds (maxLength); else the refusal is told, in a
// box or, for a typed key, in a tip at the field (a box would take the focus
// and the tab would put the stored list back over the one being typed). A
// cut list would end inside a number.
bool fitsWhole(QLineEdit* field, qsizetype inserted, bool typed = false) {
    // Inserted text replaces the selection, so the selected part is subtracted: 10 characters with
    // 4 selected and 6 inserted make 12, which is refused if the field holds 11.
    const qsizetype length = field->text().size() - field->selectedText().size() + inserted;
    if (length <= field->maxLength()) return true;
    const QString refusal = QStringLiteral("A list of %1 characters is longer than this field holds (%2 characters): "
                                           "the field keeps the list it held.")
                                .arg(length)
                                .arg(field->maxLength());
    kit::guarded("list-refused", [&] {
        if (typed) QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), refusal, field);
        else warningDialog(field, refusal);
    });
    return false;
}

// The context menu's Paste and a drop go through fitsWhole (typed keys do in
// the field's own key handling).
class WholeListFilter : public QObject {
public:
    // The field is the filter's parent and deletes it, so field_ cannot outlive its target.
    explicit WholeListFilter(QLineEdit* field) : QObject(field), field_(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_) return false;
        if (event->type() == QEvent::ContextMenu) {
            showMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            // Returning true stops the event here; otherwise the field would open its standard
            // menu as well.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData();
            // A refused drop is swallowed before the field sees it, while one that fits, or one
            // without text, is left to the field's own handling.
            return data && data->hasText() && !fitsWhole(field_, data->text().size());
        }
        return false;
    }

private:
    void showMenu(const QPoint& at) {
        QMenu* menu = field_->createStandardContextMenu();
        // The caller owns the menu that createStandardContextMenu returns, and popup() below does
        // not wait for it to close, so the menu has to delete itself.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu's Paste is the one action tied to paste() (by name in
        // Qt's own menu).
        QLineEdit* field = field_;
        const auto tiedToPaste = [field](QAction* action) {
            // disconnect() returns true only if it removed a connection, so one call both
            // recognises the Paste action and detaches it. The two forms cover connections made by
            // name and by function pointer.
            return QObject::disconnect(action, SIGNAL(triggered()), field, SLOT(paste())) ||
                   QObject::disconnect(action, &QAction::triggered, field, &QLineEdit::paste);
        };
        for (QAction* action : menu->actions())
            if (tiedToPaste(action))
                QObject::connect(action, &QAction::triggered, field, [field] {
                    // The clipboard is read when the action is triggered, not when the menu opens,
                    // so the length checked belongs to the text about to be pasted.
                    if (fitsWhole(field, QGuiApplication::clipboard()->text().size())) field->paste();
                });
        menu->popup(at);
    }

    QLineEdit* field_;
};
} // namespace

MyQLineEditNumber::MyQLineEditNumber(QWidget* parent) : MyQLineEdit(parent) {
    installEventFilter(new WholeListFilter(this));
}

MyQLineEditNumber::MyQLineEditNumber(const QString& text, QWidget* parent) : MyQLineEdit(text, parent) {
    installEventFilter(new WholeListFilter(this));
}

// Tab need not be listed: QWidget::event uses it to move the focus before keyPressEvent is
// reached. Keys left out, such as Home, End and letters, do nothing in the field.
bool MyQLineEditNumber::keyAccepted(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return true;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Comma:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

void MyQLineEditNumber::keyPressEvent(QKeyEvent* event) {
    // Swallowed keys include the shortcuts: Ctrl+V arrives as the key V.
    if (!keyAccepted(event->key())) {
        // Accepting the event keeps a swallowed key from travelling on to the parent widget.
        event->accept();
        return;
    }
    // Only printable text makes the list longer. Backspace and Return carry control characters and
    // the arrow keys carry no text, so they skip the length check and a full field can still be
    // edited.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && !fitsWhole(this, event->text().size(), true)) {
        event->accept();
        return;
    }
    MyQLineEdit::keyPressEvent(event);
    // The base class handles the key first, so the hooks run after the line edit's own reaction to
    // Return.
    if (event->key() == Qt::Key_Return) kit::callHooks(addfuncreturn, "Return");
}

// ---------------------------------------------------------------- other input widgets

MyQCombo::MyQCombo(QWidget* parent) : QComboBox(parent) {
    ensureKitLocale();
    setFocusPolicy(Qt::StrongFocus);
}

void MyQCombo::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

MyTabLabel::MyTabLabel(QWidget* parent) : QLabel(parent) {
    ensureKitLocale();
}

void MyTabLabel::setCustomCursor() {
    // The hook map is looked at only during this call, so it has to be called again after click
    // hooks are added or removed.
    setCursor(addfuncclick.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void MyTabLabel::mousePressEvent(QMouseEvent* event) {
    // A failing hook is caught and reported inside callHooks, so the label's own press handling
    // below still runs.
    kit::callHooks(addfuncclick, "click");
    QLabel::mousePressEvent(event);
}

MyToolButton::MyToolButton(QWidget* parent) : QToolButton(parent) {
    ensureKitLocale();
}
