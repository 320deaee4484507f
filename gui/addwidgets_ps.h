#pragma once
// The widget kit every form is built from: input widgets with hook maps and
// the editing highlight, containers, labels and list widgets. Every class
// can be promoted in Qt Designer (header "gui/addwidgets_ps.h").
//
// Using any kit widget fixes the process-wide default locale to English
// first, so numbers always read and show with "." and ",".

#include "gui/HookMap.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;

// ================================================================ settings

// The default locale as fixed by the kit (English); its decimal point is the
// character that number texts drop at their end.
const QLocale& curr_locale();
// Fixes the English default locale once; every kit constructor calls it, so
// it has run before the first kit widget exists.
void ensureKitLocale();

inline constexpr bool font_italic = true;
inline constexpr QFont::Weight font_weight = QFont::DemiBold;
inline const QString backgroundcolor_changing = QStringLiteral(" background-color: rgb(255,230,230);");
inline const QString color_changing = QStringLiteral("color: rgb(33,33,255); ") + backgroundcolor_changing;
inline const QString color_changing_black = QStringLiteral("color: rgb(0,0,0); ") + backgroundcolor_changing;
// The same looks for a dark palette: the blue and the pink dimmed, so that
// an edited field neither glares nor loses its text.
inline const QString backgroundcolor_changing_dark = QStringLiteral(" background-color: rgb(92,52,60);");
inline const QString color_changing_dark = QStringLiteral("color: rgb(160,180,255); ") + backgroundcolor_changing_dark;
inline const QString color_changing_black_dark =
    QStringLiteral("color: rgb(235,235,235); ") + backgroundcolor_changing_dark;
// Collapsible boxes start open.
inline constexpr bool InitCheck = true;

// ================================================================ editing group

// What the set-up of an editing group records on each of its members. It is
// kept on the member itself (as dynamic properties), so every group that
// shares a member sees one record, and the palette change can give any
// widget its recorded style sheet back.
namespace MemberLook {
bool recorded(const QObject* member); // has an initialStyle
QString initialStyle(const QObject* member);
void setInitialStyle(QObject* member, const QString& style);
QFont initialFont(const QObject* member);
void setInitialFont(QObject* member, const QFont& font);
QFont font_changing(const QObject* member);
void setFont_changing(QObject* member, const QFont& font);
bool flagS(const QObject* member); // can carry a style sheet (line-edit groups)
void setFlagS(QObject* member, bool flag);
bool flagF(const QObject* member); // can carry a font (line-edit groups)
void setFlagF(QObject* member, bool flag);
bool hasMarks(const QObject* member); // a line-edit set-up has set flagS/flagF
} // namespace MemberLook

// The style text that confines `style` to widgets of the widget's own class;
// the second rule (after a literal backslash and "n") selects nothing, so
// pop-ups and tooltips keep their own look.
QString setSS(const QWidget* widget, const QString& style);

// The editing look under the widget's palette: of the edited field
// (color_changing) or of the rest of its group (color_changing_black), or
// their dark variants when the palette's base is dark.
QString editingLook(const QWidget* widget, bool field);
// `sheet` with `declarations` added. Qt drops a whole style sheet that mixes
// rule blocks and bare declarations, so to a sheet with rules they are
// added as a rule of the widget's own class.
QString withDeclarations(const QWidget* widget, const QString& sheet, const QString& declarations);

// Display text of an integer spin box: group separators, no fractional zeros.
QString formatNumber(const QWidget* widget, qlonglong value);
// Display text of a decimal spin box with `decimals` decimals.
QString formatDecimal(const QWidget* widget, double value, int decimals);

// Common part of the kit's line edits and spin boxes: the hook maps run on
// focus in, focus out and Return, and the editing group that lights up while
// the field has the keyboard focus.
class MyEditField {
public:
    virtual ~MyEditField();

    // Widgets that join the editing group beyond its natural members; filled
    // by the tab before the set-up.
    QList<QWidget*> addwid;
    bool initFlag = false;
    bool styleFlag = false;
    // The editing group, the field itself included.
    QList<QPointer<QObject>> bros;
    HookMap<void()> addfuncin;
    HookMap<void()> addfuncout;
    HookMap<void()> addfuncreturn;

    virtual void setup() = 0;
    virtual void focusInFun() = 0;  // highlight on
    virtual void focusOutFun() = 0; // highlight off

    // The field's own editing font (italic, DemiBold), made at set-up.
    const QFont& editingFont() const { return editFont_; }
    // The highlight is on exactly while the field shows its editing font.
    bool isHighlighted() const;

    virtual QWidget* fieldWidget() = 0;
    const QWidget* fieldWidget() const { return const_cast<MyEditField*>(this)->fieldWidget(); }

protected:
    QFont makeEditingFont() const;

    QFont editFont_;
};

// The spin boxes' set-up and highlight (one group: the spin box and addwid).
class MySpinField : public MyEditField {
public:
    // Every object inside the spin box that carries a font of its own.
    QList<QPointer<QWidget>> spinFontObj;

    void setup() override;
    void focusInFun() override;
    void focusOutFun() override;

protected:
    // Shared event handling of the two spin classes.
    void afterFocusIn();
    void afterFocusOut();
    void afterKeyPress(const QKeyEvent* event);
};

// ================================================================ input widgets

// Logo label of a tab; a click runs addfuncclick before the label's own handling.
class MyTabLabel : public QLabel {
    Q_OBJECT
public:
    explicit MyTabLabel(QWidget* parent = nullptr);

    HookMap<void()> addfuncclick;
    // Pointing hand when a click does something, arrow otherwise.
    void setCustomCursor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class MyQLineEdit : public QLineEdit, public MyEditField {
    Q_OBJECT
public:
    explicit MyQLineEdit(QWidget* parent = nullptr);
    explicit MyQLineEdit(const QString& text, QWidget* parent = nullptr);

    bool initFlag2 = false;

    // Builds the group: the children of the field's parent, then addwid.
    void setup() override;
    // Merges the groups of members that have their own (after every field
    // of the window has run setup).
    void setup2();
    void focusInFun() override;
    void focusOutFun() override;
    QWidget* fieldWidget() override { return this; }

    // The focus requests also switch the highlight at once, even while the
    // window is inactive and no focus event comes.
    void setFocus();
    void setFocus(Qt::FocusReason reason);
    void clearFocus();

    // Completion list offered on every click into the field.
    void setCompleterList(const QStringList& list);
    void showCompleter();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void init();
};

// A line edit for lists of whole numbers ("32, 16 8"): only digits, blank,
// comma and the editing keys reach it; Return runs addfuncreturn.
class MyQLineEditNumber : public MyQLineEdit {
    Q_OBJECT
public:
    explicit MyQLineEditNumber(QWidget* parent = nullptr);
    explicit MyQLineEditNumber(const QString& text, QWidget* parent = nullptr);

    static bool keyAccepted(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A combo box the mouse wheel never changes: the wheel scrolls the panel.
class MyQCombo : public QComboBox {
    Q_OBJECT
public:
    explicit MyQCombo(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class MyQSpin : public QSpinBox, public MySpinField {
    Q_OBJECT
public:
    explicit MyQSpin(QWidget* parent = nullptr);

    QWidget* fieldWidget() override { return this; }
    // The focus request also switches the highlight on at once.
    void setFocus();
    void setFocus(Qt::FocusReason reason);

protected:
    QString textFromValue(int value) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// The x and y spin boxes of an image region; each carries the matching width
// or height spin box in addwid.
class MyQSpinXW : public MyQSpin {
    Q_OBJECT
public:
    explicit MyQSpinXW(QWidget* parent = nullptr);
};

class MyQDoubleSpin : public QDoubleSpinBox, public MySpinField {
    Q_OBJECT
public:
    explicit MyQDoubleSpin(QWidget* parent = nullptr);

    QWidget* fieldWidget() override { return this; }

protected:
    QString textFromValue(double value) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// A tool button class of its own: the reset button of a collapsible box.
class MyToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit MyToolButton(QWidget* parent = nullptr);
};

// ================================================================ containers

// A group of settings folded under a checkable title button (the toggle),
// with an optional reset button beside it.
class CollapsibleBox : public QWidget {
    Q_OBJECT
public:
    explicit CollapsibleBox(QWidget* parent = nullptr);

    bool initFlag = false;
    bool FlagPush = false; // the reset button is shown
    int dpix = 5;
    int toolMinimumWidth = 400;
    int toolHeight = 20;
    QGroupBox* content_area = nullptr;
    QToolButton* toggle_button = nullptr;
    MyToolButton* push_button = nullptr;
    int ind = -1;
    int stretch = 0;
    QString OpenStyle;
    QString ClosedStyle;
    int heightToogle = 0;
    int heightOpened = 0;
    int heightArea = 0;

    // Once: finds the toggle, the reset button and the content, records the
    // heights and applies the toggle's state.
    void setup();
    void setup(int ind, int stretch);
    // Applies the toggle's state (open or closed) and the recorded heights.
    void on_click();
    void openBox();
    void closeBox();
    bool isOpen() const;
};

// A tree with hook maps on focus and keys; Up and Down go to the arrow maps
// unless FlagArrowKeysNormal.
class myQTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit myQTreeWidget(QWidget* parent = nullptr);

    bool FlagArrowKeysNormal = false;
    HookMap<void()> addfuncin;
    HookMap<void()> addfuncout;
    HookMap<void()> addfuncshift_pressed;
    HookMap<void()> addfuncshift_released;
    HookMap<void()> addfuncdel_pressed;
    HookMap<bool(int)> addfuncarrows_pressed;
    HookMap<bool(int)> addfuncarrows_released;
    HookMap<void(int)> addfunckey_pressed;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Handle of myQSplitter: press and release run the splitter's hook maps.
class ToggleSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    ToggleSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class myQSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit myQSplitter(QWidget* parent = nullptr);
    explicit myQSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    HookMap<void()> addfuncin;  // a handle is pressed
    HookMap<void()> addfuncout; // a handle is released

protected:
    QSplitterHandle* createHandle() override;
};

// A push button that shows rich text beside an icon.
class RichTextPushButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int margin = 0;
    static constexpr int spacing = 0;

    explicit RichTextPushButton(QWidget* parent = nullptr);
    explicit RichTextPushButton(const QString& text, QWidget* parent = nullptr);

    QHBoxLayout* lyt = nullptr;
    QLabel* lbl = nullptr;     // the rich text
    QLabel* lblIcon = nullptr; // the icon's picture
    std::optional<QIcon> icn;  // the icon last given; none at first

    void setText(const QString& text);
    void setIcon(const QIcon& icon);
    void setIconSize(const QSize& size);
    QSize sizeHint() const override;

private:
    void init(const QString& text);
};

// A table that explains its current cell in an information label.
class myQTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit myQTableWidget(QWidget* parent = nullptr);

    QStringList RowInfo; // per row, shown under the current cell's tip
    QLabel* InfoLabel = nullptr;
    QList<QWidget*> addwid; // editors of the current cell
    HookMap<void()> addfuncreturn;
    HookMap<void()> addfuncout;

    void resizeInfoLabel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// ================================================================ labels

// A label whose tooltip opens as a message on a click. Every press is
// consumed, with or without a tooltip.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

    QString default_stylesheet;
    QString highlight_stylesheet = QStringLiteral("background-color: #dcdcdc; border-radius: 3px;");
    // Still picture shown in the message in place of a running animation.
    QPixmap moviePixmap;

    // Sets the tooltip and the status tip; pointing hand when not empty.
    void setToolTip(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The status label at the end of a line edit, with the line edit's
// background under its own palette.
class ClickableEditLabel : public ClickableLabel {
    Q_OBJECT
public:
    explicit ClickableEditLabel(QWidget* parent = nullptr);
    // Takes the base colour of a line edit under the label's palette. Run
    // again after a palette change, it replaces the colour it added before.
    void setup();

private:
    std::optional<QString> ownStyle_; // the style sheet before the first setup
};

// A line edit that reports the end of an in-place edit: Escape and the loss
// of focus emit cancelEditing (users keep the typed text).
class CustomLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget* parent = nullptr);
    explicit CustomLineEdit(const QString& text, QWidget* parent = nullptr);

signals:
    void cancelEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Escape, pressed or released, ends the edit and goes no further.
    bool cancelOnEscape(QKeyEvent* event);
};

// A label that elides its text to its width; a "<span...>...</span>" part
// (the unsaved mark) is kept visible. With a smallest pixel size set, a text
// too wide first takes a smaller font, down to that size, and is elided only
// beyond it.
class ResizingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ResizingLabel(QWidget* parent = nullptr);
    explicit ResizingLabel(const QString& text, QWidget* parent = nullptr);

    QString complete_text;

    void setText(const QString& text);
    // The elided form of complete_text for the label's width and alignment.
    QString elidedText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // 0 (the default): the font stays as set.
    void setSmallestPixelSize(int pixelSize);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // complete_text without the unsaved mark, and the room the mark takes.
    QString plainText() const;
    int markRoom(const QFontMetrics& metrics) const;
    // The font fitted to the width, then the elided text.
    void showFitted();
    int smallestPixelSize_ = 0;
    QFont givenFont_;   // the font given from outside, before any fitting
    bool fitting_ = false;
};

// A title edited in place by a double click. The title is plain text, kept
// as typed: the label shows it as such, followed by the unsaved mark.
class EditableLabel : public QWidget {
    Q_OBJECT
public:
    explicit EditableLabel(QWidget* parent = nullptr);

    ResizingLabel* label = nullptr;
    CustomLineEdit* edit = nullptr;
    // The unsaved mark (rich text) the label shows after the title.
    QString bullet;
    // Runs after every end of an edit; must give the same result repeated.
    std::function<void()> updateLabel = [] {};

    // The title, shown with the bullet; text() is the title as last given
    // or typed.
    void setText(const QString& plain);
    const QString& text() const { return text_; }
    void setFont(const QFont& font);
    void enable_editing();
    void disable_editing();
    bool isEditing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTitle(const QString& mark);
    QString text_;
};

// ================================================================ helpers

// True for a decimal floating-point text (blanks around it ignored).
// Infinity and not-a-number are refused, and so is a number too large to
// hold: they would become plane parameters.
bool isfloat(const QString& text);

// Runs the kit's own set-up of one widget (collapsible boxes, status
// labels, line edits and spin boxes); returns false for a widget without one.
bool kitSetup(QWidget* widget);
// The set-up of a window's widgets: kitSetup on each, then the group merge
// (setup2) of every line edit once all groups exist.
void kitSetupWidgets(const QList<QWidget*>& widgets);
