/*
 * Builds a row of tool buttons from a table of actions and offers the same actions through
 * shortcuts and a tree's context menu. The table fixes order, texts, icons and keys, while the
 * code to run sits in the ActionTree's handlers, found by the action's key. A bar does nothing
 * until setTree has given it both the widget and the handlers. Clicks look the handler up at that
 * moment, shortcuts click the button, and the context menu calls a handler copied when the menu
 * was built. Key events have to be passed to treeKeyPressEvent for the shortcuts to work.
 */
#include "explorer/ActionButtonBar.h"

#include "core/TabTools.h"
#include "core/procTools.h"
#include "explorer/ProcessButtons.h"
#include "explorer/TreeIcons.h"
#include "gui/buttonMenus.h"
#include "gui/gFluxa_Tab_p.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSpacerItem>
#include <QTreeWidget>

namespace {

// A '-' anywhere in the key makes a spacer, so the key of a real action must not contain one;
// "paste_below" uses an underscore.
bool isSpacer(const QString& key) { return key.contains(QLatin1Char('-')); }
bool isSeparator(const QString& key) { return key.startsWith(QLatin1Char('|')); }

} // namespace

// Row order is the order on the bar and in the context menu of a top-level item. The keys must
// match those in the handler map, since an action without a handler does nothing when clicked and
// is left out of the menu.
const ActionTable& projectActionButtons() {
    static const ActionTable t{
        {"-", {}, {}, {}, {}},
        {"info", "Info", "Information", {"F1"}, "information"},
        {"rename", "Rename", "Rename the current project", {"F2"}, "editing"},
        {"|rename", {}, {}, {}, {}},
        {"new", "New", "Create a new project", {"Ctrl+N"}, "new"},
        {"open", "Open", "Open a previous project", {"Ctrl+B"}, "open"},
        {"|open", {}, {}, {}, {}},
        {"save", "Save", "Save the current project", {"Ctrl+S"}, "save"},
        {"saveas", "Save as...", "Save the current project to a specific path", {"Ctrl+Shift+S"}, "saveas"},
        {"|save", {}, {}, {}, {}},
        {"close", "Close", "Close the current project", {"Ctrl+X"}, "close_project"},
        {"|close", {}, {}, {}, {}},
        {"clean", "Clean", "Clean the whole project list", {"Ctrl+Shift+X"}, "clean"},
    };
    return t;
}

// Several shortcuts, such as Ctrl+B and F1, also occur in the project table. They do not clash,
// because a bar matches only the shortcuts of its own table.
const ActionTable& processActionButtons() {
    static const ActionTable t{
        {"-", {}, {}, {}, {}},
        {"import", "Import", "Import processes from disk", {"Ctrl+B"}, "open"},
        {"|import", {}, {}, {}, {}},
        {"saveas", "Save as...", "Save the current project to a specific path", {"Ctrl+Shift+S"}, "saveas"},
        {"|saveas", {}, {}, {}, {}},
        {"info", "Info", "Information", {"F1"}, "information"},
        {"rename", "Rename", "Rename the current process", {"F2"}, "editing"},
        {"|rename", {}, {}, {}, {}},
        {"copy", "Copy", "Copy process", {"Ctrl+C"}, "copy"},
        {"|paste", {}, {}, {}, {}},
        {"paste_below", "Paste below", "Paste below the current process", {"Ctrl+V"}, "paste_below"},
        {"paste_above", "Paste above", "Paste above the current process", {"Ctrl+Shift+V"}, "paste_above"},
        {"|process_loop", {}, {}, {}, {}},
        {"process_loop", "Copy for process loop", "Copy process to loop over folders", {"Ctrl+L"}, "process_loop"},
        {"|restore", {}, {}, {}, {}},
        {"restore", "Restore", "Restore the current process", {"Ctrl+R"}, "restore"},
        {"|delete", {}, {}, {}, {}},
        {"delete", "Delete", "Delete the current process", {"Del", "Backspace"}, "delete"},
        {"|clean", {}, {}, {}, {}},
        {"clean", "Clean", "Clean the whole list", {"Shift+Del", "Shift+Backspace"}, "clean"},
    };
    return t;
}

// Offered in the context menu when the click hits empty space or a child item, where no top-level
// item is addressed.
const QStringList& projectGlobalActionButtons() {
    static const QStringList k{"new", "open", "clean"};
    return k;
}

const QStringList& processGlobalActionButtons() {
    static const QStringList k{"import", "paste_below", "paste_above", "clean"};
    return k;
}

// Derived from the action table so that the texts stay in step with it. The tooltip becomes the
// caption: "new" gives name "New", caption "Create a new project" and icon "new.png". The icon
// name comes from the key, not from the row's icon field.
const ValueMap& projectPageButtons() {
    static const ValueMap m = [] {
        ValueMap out;
        for (const ActionEntry& e : projectActionButtons())
            if (e.key == QStringLiteral("new") || e.key == QStringLiteral("open"))
                out.insert(e.key, ValueMap{{"name", e.caption}, {"caption", e.tooltip}, {"icon", e.key + ".png"}});
        return out;
    }();
    return m;
}

// Returns false when the key is unknown or its function is empty. True means only that a handler
// was called, not that it succeeded.
bool ActionTree::runHandler(const QString& key) {
    auto it = actionHandlers.find(key);
    if (it == actionHandlers.end() || !it->second) return false;
    // Copied: the handler may replace itself.
    const std::function<void()> handler = it->second;
    handler();
    return true;
}

// In size, the first number is the icon's edge and the second the button's, both in pixels. The
// buttons are created unconnected; setTree wires them.
ActionButtonBar::ActionButtonBar(const ActionTable& data, FurtherBars further, QStringList globals,
                                 std::array<int, 2> size, bool invisible, QWidget* parent)
    : QWidget(parent), buttonData(data), additionalButtonBars(std::move(further)), globalButtons(std::move(globals)),
      buttonSize(size), FlagInvisible(invisible) {
    buttonLayout = new QHBoxLayout(this);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(3);
    for (const ActionEntry& e : buttonData) {
        if (isSpacer(e.key)) {
            // The expanding policy takes up the spare width, so a leading "-" row pushes the
            // buttons after it to the right.
            buttonLayout->addItem(new QSpacerItem(size[1], size[1], QSizePolicy::Expanding, QSizePolicy::Minimum));
            continue;
        }
        if (isSeparator(e.key)) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setObjectName(QStringLiteral("sep_") + e.key.mid(1));
            buttonLayout->addWidget(line);
            // Stored without the '|', so "|rename" is found as "rename". Button and separator may
            // share that name because they live in separate maps.
            separators.insert(e.key.mid(1), line);
            continue;
        }
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("button_") + e.key);
        b->setCursor(Qt::PointingHandCursor);
        if (FlagInvisible) makeFlatButton(b);
        b->setIcon(TreeIcons::icon((e.icon.isEmpty() ? e.key : e.icon) + QStringLiteral(".png")));
        b->setIconSize(QSize(size[0], size[0]));
        b->setFixedSize(size[1], size[1]);
        QStringList texts;
        if (FlagShortCuts)
            for (const QString& s : e.shortcuts) {
                const QKeySequence seq(s);
                // No QShortcut is created, so Qt itself does not react to these keys;
                // treeKeyPressEvent searches this list. An action with two shortcuts gets two
                // entries.
                bShortCuts.emplace_back(seq, e.key);
                texts << seq.toString(QKeySequence::NativeText);
            }
        // Two shortcuts are joined by "or", as in "Delete the current process (Del or Backspace)",
        // with key names in the platform's own style.
        const QString tip = texts.isEmpty() ? e.tooltip
                                            : e.tooltip + QStringLiteral(" (") + texts.join(QStringLiteral(" or ")) +
                                                  QLatin1Char(')');
        b->setToolTip(tip);
        b->setStatusTip(tip);
        buttonLayout->addWidget(b);
        buttons.insert(e.key, b);
    }
}

void ActionButtonBar::setTree(QTreeWidget* widget, ActionTree* handlers) {
    treeWidget = widget;
    tree = handlers;
    setButtonActions();
}

void ActionButtonBar::setButtonActions() {
    if (!treeWidget || !tree) return;
    for (auto it = buttons.begin(); it != buttons.end(); ++it) {
        const QString key = it.key();
        QToolButton* b = it.value();
        // Drops every connection of the signal, whoever made it, so that a repeated call does not
        // run the handler twice per click. Other code that listens to clicked has to connect again
        // afterwards.
        disconnect(b, &QToolButton::clicked, nullptr, nullptr);
        // Wired whatever is installed now; the handler is looked up at each click.
        connect(b, &QToolButton::clicked, this,
                [this, key] { tabDetail::guardedAction(this, "button", [&] { tree->runHandler(key); }); });
    }
    // Under this policy Qt emits customContextMenuRequested instead of handling the menu itself;
    // the connection below depends on it.
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // Limited to this receiver, so other listeners to the tree's signal stay connected.
    disconnect(treeWidget, &QWidget::customContextMenuRequested, this, nullptr);
    connect(treeWidget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { treeContextMenuEvent(pos); });
}

// Returns true when the key belongs to this bar and needs no further handling, false when the
// caller should treat it as usual.
bool ActionButtonBar::treeKeyPressEvent(QKeyEvent* event) {
    // Keys typed into a text field (an in-place rename) are text.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
        qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return false;
    // Leaves out the keypad modifier, which would otherwise stop keys on the numeric pad from
    // matching.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const auto& [seq, key] : bShortCuts) {
        if (seq.isEmpty()) continue;
        // Only the first chord of a sequence is compared, so multi-step shortcuts are not
        // supported. Modifiers must match exactly: Ctrl+Shift+V does not trigger the Ctrl+V entry.
        const QKeyCombination c = seq[0];
        if (c.key() != Qt::Key(event->key()) || c.keyboardModifiers() != mods) continue;
        QToolButton* b = buttons.value(key);
        // A hidden or disabled button blocks its action, yet the key still counts as handled.
        // isHidden reports only an explicit hide, so the shortcut works even while the bar's
        // parent is not on screen.
        if (b && !b->isHidden() && b->isEnabled()) b->click();
        return true;
    }
    return false;
}

// Expects pos in the viewport's coordinates, as itemAt does. Entries from the additional bars come
// first, with the item bars only when an item was hit, followed by this bar's own actions. Returns
// null without a tree or when there is nothing to draw entries from; otherwise the caller disposes
// of the menu.
QMenu* ActionButtonBar::buildContextMenu(const QPoint& pos) {
    if (!treeWidget) return nullptr;
    QTreeWidgetItem* item = treeWidget->itemAt(pos);
    QList<MenuButtonSource*> bars;
    if (item) bars << additionalButtonBars.items;
    bars << additionalButtonBars.globals;
    QStringList keys;
    // Only a top-level item gets the full table; a child item gets the global actions, like empty
    // space.
    if (item && !item->parent()) {
        for (const ActionEntry& e : buttonData)
            keys << e.key;
    } else {
        keys = globalButtons;
    }
    if (keys.isEmpty() && bars.isEmpty()) return nullptr;

    // Separators wherever a group ends; the empty ones go at the end.
    auto* menu = new QMenu(treeWidget);
    for (MenuButtonSource* bar : bars) {
        for (QAbstractButton* b : bar->menuButtons()) {
            if (!b || b->isHidden() || !b->isEnabled()) continue;
            const ValueMap data = bar->menuButtonData(b);
            const Value* name = data.find(QStringLiteral("name"));
            QString label = name && name->isText() ? name->toText() : b->toolTip();
            // Entries with a "class" are phrased as commands: "Filter" becomes "Add filter", or
            // "Activate filter" and "De-activate filter" for a checkable button. A label starting
            // with "PIV" keeps its capitals.
            if (data.contains(QStringLiteral("class"))) {
                if (!label.startsWith(QStringLiteral("PIV")) && !label.isEmpty()) label[0] = label[0].toLower();
                if (b->isCheckable())
                    label = (b->isChecked() ? QStringLiteral("De-activate ") : QStringLiteral("Activate ")) + label;
                else label = QStringLiteral("Add ") + label;
            }
            QAction* a = menu->addAction(b->icon(), label);
            // The button may be destroyed while the menu is open; the QPointer then turns null and
            // the entry does nothing. The bar is held by plain pointer and must outlive the menu.
            QPointer<QAbstractButton> target(b);
            connect(a, &QAction::triggered, this, [this, bar, target] {
                if (target) tabDetail::guardedAction(this, "menu", [&] { bar->runMenuButton(target); });
            });
        }
        menu->addSeparator();
    }
    for (const QString& key : keys) {
        if (isSeparator(key)) {
            menu->addSeparator();
            continue;
        }
        if (isSpacer(key)) continue;
        QToolButton* b = buttons.value(key);
        if (!b || b->isHidden() || !b->isEnabled() || !tree || !tree->hasHandler(key)) continue;
        QAction* a = addButtonEntry(*menu, *b);
        // Copied now, so replacing the handler while the menu is open does not affect this entry,
        // unlike a button click, which looks it up afresh.
        const std::function<void()> handler = tree->actionHandlers[key];
        connect(a, &QAction::triggered, this,
                [this, handler] { tabDetail::guardedAction(this, "menu", [&] { handler(); }); });
    }
    return finishButtonMenu(menu);
}

void ActionButtonBar::treeContextMenuEvent(const QPoint& pos) {
    tabDetail::guardedHandler(this, "context menu", [&] {
        QMenu* menu = buildContextMenu(pos);
        if (!menu) return;
        // exec blocks until the menu closes, so the menu can be released right after it.
        // deleteLater defers the deletion to the event loop, when no menu code is still running.
        menu->exec(treeWidget->viewport()->mapToGlobal(pos));
        menu->deleteLater();
    });
}
