/*
 * Builds two bars of tool buttons from catalogue maps: a row of process types and a column of
 * steps. Both bars skip entries without an icon, a name and a numeric type, and keep their buttons
 * in a map by type, with the catalogue's order in a list beside it. A process button turns a press
 * and a long enough move into a drag that carries its type as MIME data, which the receiving side
 * reads back with processTypeFromMime; a double click runs the button's action instead. The menu
 * methods at the end offer the same buttons, in the same order, to a menu.
 */
#include "explorer/ProcessButtons.h"

#include "core/procTools.h"
#include "explorer/TreeIcons.h"
#include "gui/gFluxa_Tab_p.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kFlatStyle =
    QStringLiteral("QToolButton { border: none; background: none;} QToolButton::menu-indicator { image: none; }");
// A style sheet is replaced as a whole, so the hidden menu indicator has to be repeated here or
// the arrow would show while the button is held.
const QString kPressedStyle =
    QStringLiteral("QToolButton { border: none; background: #dcdcdc;} QToolButton::menu-indicator { image: none; }");

QString textOf(const ValueMap& m, const char* key) {
    const Value* v = m.find(QString::fromLatin1(key));
    return v && v->isText() ? v->toText() : QString();
}

// The bars use `type` as the key of their maps, so an entry without a number there cannot become a
// button.
bool hasEntry(const ValueMap& m) {
    const Value* type = m.find(QStringLiteral("type"));
    return m.contains(QStringLiteral("icon")) && m.contains(QStringLiteral("name")) && type && type->isNumber();
}

} // namespace

// Replaces any style sheet the button had. Press and release each set a whole sheet again, so a
// style given to the button later lasts only until the next press.
void makeFlatButton(QToolButton* button) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(kFlatStyle);
    QObject::connect(button, &QToolButton::pressed, button, [button] { button->setStyleSheet(kPressedStyle); });
    QObject::connect(button, &QToolButton::released, button, [button] { button->setStyleSheet(kFlatStyle); });
}

// A size of {24} gives {24, 24} and {24, 32} stays as it is; values after the second are ignored.
std::array<int, 2> buttonSizeOf(const QList<int>& size, std::array<int, 2> fallback) {
    if (size.isEmpty()) return fallback;
    if (size.size() == 1) return {size[0], size[0]};
    return {size[0], size[1]};
}

// The caller owns the result until it hands it on; startDrag gives it to the QDrag, which takes it
// over.
QMimeData* processTypeMimeData(int type, const QString& name) {
    auto* mime = new QMimeData;
    mime->setText(name);
    // A bare JSON number is its decimal text.
    mime->setData(processTypeMime, QByteArray::number(type));
    return mime;
}

std::optional<int> processTypeFromMime(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(processTypeMime)) return std::nullopt;
    // A bare JSON number: wrap it so that every Qt version parses it.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + mime->data(processTypeMime) + "]");
    // Type 7 arrives as "7" and is parsed as "[7]". Empty data becomes "[]" and "1,2" an array of
    // two, so the size test turns both away.
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array().at(0).isDouble()) return std::nullopt;
    return doc.array().at(0).toInt();
}

// ================================================================ process-type buttons

DraggableButton::DraggableButton(const ValueMap& data, const QList<int>& size, bool FlagInvisible, QWidget* parent)
    : QToolButton(parent), buttonData(data), FlagInvisible_(FlagInvisible) {
    button_text = textOf(data, "name");
    buttonSize = buttonSizeOf(size, explorerLayout::processButtonSize);
    buttonIcon = TreeIcons::icon(textOf(data, "icon"));
    setIcon(buttonIcon);
    setIconSize(QSize(buttonSize[0], buttonSize[0]));
    setFixedSize(buttonSize[1], buttonSize[1]);
    if (FlagInvisible) {
        setCursor(Qt::OpenHandCursor);
        setStyleSheet(kFlatStyle);
    }
    setToolTip(button_text + QStringLiteral(" (drag to process tree or double click to add)"));
    setStatusTip(toolTip());
    setObjectName(QStringLiteral("button_") + button_text);
}

// Gives -1 when the entry has no numeric type; the bars leave such entries out, but a button can
// also be built directly.
int DraggableButton::type() const {
    const Value* t = buttonData.find(QStringLiteral("type"));
    return t && t->isNumber() ? t->toInt() : -1;
}

void DraggableButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The point the move handler measures from; without it a drag would be judged against an
        // older press.
        drag_start_position = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QToolButton::mousePressEvent(event);
}

void DraggableButton::mouseReleaseEvent(QMouseEvent* event) {
    setCursor(Qt::OpenHandCursor);
    QToolButton::mouseReleaseEvent(event);
}

void DraggableButton::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a drag distance of 10, a move from (5, 5) to (12,
    // 9) counts 7 + 4 = 11 and starts the drag, while small jitters during a click do not.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - drag_start_position).manhattanLength() > QApplication::startDragDistance())
        startDrag();
    QToolButton::mouseMoveEvent(event);
}

// The base handler is left out because QWidget's own treats a double click as one more press.
// `buttonAction` is an empty function until it is set, so a button without an action does nothing.
void DraggableButton::mouseDoubleClickEvent(QMouseEvent* event) {
    tabDetail::guardedHandler(this, "double click", [&] { buttonAction(); });
    event->accept();
}

void DraggableButton::startDrag() {
    auto* drag = new QDrag(this);
    drag->setMimeData(processTypeMimeData(type(), button_text));
    drag->setPixmap(buttonIcon.pixmap(buttonSize[1], buttonSize[1]));
    drag->setHotSpot(QPoint(buttonSize[1] / 2, buttonSize[1] / 2));
    // Empties the button while its picture travels with the pointer; the size is put back once the
    // drag is over.
    setIconSize(QSize(0, 0));
    // Qt keeps override cursors on a stack, so this one needs exactly one restore. `exec` returns
    // only when the drag has ended, which puts the restore after the drop.
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    drag->exec(Qt::MoveAction);
    QApplication::restoreOverrideCursor();
    setCursor(Qt::OpenHandCursor);
    setIconSize(QSize(buttonSize[0], buttonSize[0]));
    // The drag took the press: the button must not stay down.
    setDown(false);
}

ProcessButtonBar::ProcessButtonBar(QWidget* parent) : ProcessButtonBar(processData(), {}, true, parent) {}

ProcessButtonBar::ProcessButtonBar(const ValueMap& data, const QList<int>& size, bool FlagInvisible_,
                                   QWidget* parent)
    : QWidget(parent), buttonData(data), FlagInvisible(FlagInvisible_) {
    buttonSize = buttonSizeOf(size, explorerLayout::processButtonSize);
    buttonLayout = new QHBoxLayout(this);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(buttonSize[0] / 2);
    for (const auto& [key, entry] : data) {
        if (!entry.isMap() || !hasEntry(entry.map())) continue;
        auto* button = new DraggableButton(entry.map(), {buttonSize[0], buttonSize[1]}, FlagInvisible, this);
        buttonLayout->addWidget(button);
        // Types must be unique within the catalogue: the map holds one button per type, and a
        // second one would take the place of the first.
        buttons.insert(button->type(), button);
        // QMap sorts by key, so types listed as 3, 1 would come back as 1, 3; this list keeps them
        // as 3, 1.
        order << button->type();
    }
    // Takes up the spare width, so that the buttons stay packed together instead of spreading out.
    buttonLayout->addItem(new QSpacerItem(0, buttonSize[0], QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// ================================================================ step buttons

StepButton::StepButton(const ValueMap& data, std::array<int, 2> size, bool FlagInvisible, QWidget* parent)
    : QToolButton(parent), buttonData(data) {
    setCheckable(true);
    setIconSize(QSize(size[0], size[0]));
    setFixedSize(size[1], size[1]);
    if (FlagInvisible) makeFlatButton(this);
    const QString name = textOf(data, "name");
    setToolTip(name);
    setStatusTip(name);
    const QString icon = textOf(data, "icon");
    iconOn = TreeIcons::icon(icon);
    QString off = icon;
    // "a.png" gives "a_off.png". A name without ".png" stays unchanged, and both states then show
    // the same icon.
    off.replace(QStringLiteral(".png"), QStringLiteral("_off.png"));
    iconOff = TreeIcons::icon(off);
    setChecked(false);
    setButtonIcon();
    // `clicked` comes only from a user's click or click(), not from setChecked(): code that
    // changes the state itself must call setButtonIcon afterwards.
    connect(this, &QToolButton::clicked, this, [this] { setButtonIcon(); });
}

void StepButton::setButtonIcon() { setIcon(isChecked() ? iconOn : iconOff); }

int StepButton::type() const {
    const Value* t = buttonData.find(QStringLiteral("type"));
    return t && t->isNumber() ? t->toInt() : -1;
}

StepButtonBar::StepButtonBar(QWidget* parent) : StepButtonBar(stepData(), {}, true, parent) {}

StepButtonBar::StepButtonBar(const ValueMap& data, const QList<int>& size, bool FlagInvisible, QWidget* parent)
    : QWidget(parent), buttonData(data) {
    buttonSize = buttonSizeOf(size, explorerLayout::stepButtonSize);
    buttonLayout = new QVBoxLayout(this);
    buttonLayout->setContentsMargins(10, explorerLayout::headerHeight + 5, 0, 10);
    buttonLayout->setSpacing(buttonSize[0] / 2);
    for (const auto& [key, entry] : data) {
        if (!entry.isMap() || !hasEntry(entry.map())) continue;
        const ValueMap& m = entry.map();
        auto* button = new StepButton(m, buttonSize, FlagInvisible, this);
        buttonLayout->addWidget(button);
        // Each accepted entry gets both a switch and a label under the same type. Nothing here
        // hides either of them; which one is shown is up to the user of `buttons` and `labels`.
        auto* label = new QLabel(this);
        label->setFixedSize(buttonSize[1], buttonSize[1]);
        label->setPixmap(TreeIcons::pixmap(textOf(m, "icon"))
                             .scaled(buttonSize[1], buttonSize[1], Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        label->setToolTip(textOf(m, "name") + QStringLiteral(" (mandatory step)"));
        label->setStatusTip(label->toolTip());
        buttonLayout->addWidget(label);
        buttons.insert(button->type(), button);
        labels.insert(button->type(), label);
        order << button->type();
    }
    buttonLayout->addItem(new QSpacerItem(buttonSize[0], 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// ================================================================ menu entries

QList<QAbstractButton*> ProcessButtonBar::menuButtons() const {
    QList<QAbstractButton*> out;
    for (int type : order)
        out << buttons.value(type);
    return out;
}

// A null button or one of another class fails the cast and gives an empty map.
ValueMap ProcessButtonBar::menuButtonData(QAbstractButton* button) const {
    auto* b = qobject_cast<DraggableButton*>(button);
    return b ? b->buttonData : ValueMap{};
}

void ProcessButtonBar::runMenuButton(QAbstractButton* button) {
    if (auto* b = qobject_cast<DraggableButton*>(button)) b->buttonAction();
}

QList<QAbstractButton*> StepButtonBar::menuButtons() const {
    QList<QAbstractButton*> out;
    for (int type : order)
        out << buttons.value(type);
    return out;
}

ValueMap StepButtonBar::menuButtonData(QAbstractButton* button) const {
    auto* b = qobject_cast<StepButton*>(button);
    return b ? b->buttonData : ValueMap{};
}
