#pragma once
// The row of small flat buttons above a tree of the explorer. Built from an
// ordered action table, it wires every button to the tree's handler of the
// same key (looked up at each use, so a replaced handler is the one that
// runs), dispatches the table's shortcuts for the tree, and gives the tree
// a context menu made of its own buttons and of further bars.

#include "core/Value.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QMenu;
class QTreeWidget;

// One entry of an action table. A key with "-" is a spacer, a key starting
// with "|" a separator; any other key a button.
struct ActionEntry {
    QString key;
    QString caption;
    QString tooltip;
    QStringList shortcuts; // Qt's portable notation
    QString icon;          // stem of the icon file; the key when empty
};
using ActionTable = std::vector<ActionEntry>;

const ActionTable& projectActionButtons();
const ActionTable& processActionButtons();
const QStringList& projectGlobalActionButtons();
const QStringList& processGlobalActionButtons();
// The project page's rows: new and open with caption, tooltip and icon.
const ValueMap& projectPageButtons();

// A tree that offers handlers by key (button_<key>_action).
class ActionTree {
public:
    virtual ~ActionTree() = default;
    std::map<QString, std::function<void()>> actionHandlers;
    bool hasHandler(const QString& key) const {
        auto it = actionHandlers.find(key);
        return it != actionHandlers.end() && it->second;
    }
    // Runs the handler installed now; false when there is none.
    bool runHandler(const QString& key);
};

// Further bars whose buttons the context menu offers (the process-type bar,
// the step bar, the main window's step commands).
class MenuButtonSource {
public:
    virtual ~MenuButtonSource() = default;
    // In bar order.
    virtual QList<QAbstractButton*> menuButtons() const = 0;
    // The button's record: 'name' and, for catalogue buttons, 'class'.
    virtual ValueMap menuButtonData(QAbstractButton* button) const = 0;
    // What choosing the entry does (by default a click).
    virtual void runMenuButton(QAbstractButton* button) { button->click(); }
};

class ActionButtonBar : public QWidget {
    Q_OBJECT
public:
    static inline bool FlagShortCuts = true;

    struct FurtherBars {
        QList<MenuButtonSource*> globals;
        QList<MenuButtonSource*> items;
    };

    ActionButtonBar(const ActionTable& buttonData, FurtherBars additionalButtonBars = {},
                    QStringList globalButtons = {}, std::array<int, 2> buttonSize = {20, 24},
                    bool FlagInvisible = true, QWidget* parent = nullptr);

    QHBoxLayout* buttonLayout = nullptr;
    ActionTable buttonData;
    FurtherBars additionalButtonBars;
    QStringList globalButtons;
    std::array<int, 2> buttonSize;
    bool FlagInvisible = true;
    QTreeWidget* treeWidget = nullptr;
    ActionTree* tree = nullptr;
    // Shortcut -> button key, in registration order.
    std::vector<std::pair<QKeySequence, QString>> bShortCuts;
    QMap<QString, QToolButton*> buttons; // button_<key>
    QMap<QString, QFrame*> separators;   // sep_<key without "|">

    QToolButton* button(const QString& key) const { return buttons.value(key); }

    // Binds the tree: buttons to its handlers, its context menu to the bar.
    void setTree(QTreeWidget* widget, ActionTree* handlers);
    void setButtonActions();
    // True when a shortcut of the bar matched (its button clicked only when
    // visible and enabled).
    bool treeKeyPressEvent(QKeyEvent* event);
    // The menu for a right click at `pos` (viewport coordinates of the tree);
    // null when it would be empty.
    QMenu* buildContextMenu(const QPoint& pos);
    void treeContextMenuEvent(const QPoint& pos);
};
