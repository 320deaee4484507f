/*
 * Builds a context menu from a panel's buttons, shows it and runs the handler of the chosen entry.
 * An entry carries just its button's object name, and the handler is looked up by that name after
 * the menu closes. Building ends in a tidying step that may delete the menu, so a caller must go
 * on with the returned pointer.
 */
#include "gui/buttonMenus.h"

#include "core/Fluxa_pypacks.h"
#include "gui/gFluxa_Tab.h"

#include <QAbstractButton>
#include <QMenu>

QString buttonMenuText(const QAbstractButton& button) {
    QString text = toPlainText(button.toolTip());
    // The search resumes three characters on, past a whole ellipsis: "Save as... Writes it. Slow"
    // becomes "Save as... Writes it".
    for (qsizetype stop = text.indexOf(QLatin1Char('.')); stop >= 0; stop = text.indexOf(QLatin1Char('.'), stop + 3)) {
        if (!QStringView(text).mid(stop).startsWith(QStringLiteral("..."))) {
            text.truncate(stop);
            break;
        }
    }
    return text;
}

QAction* addButtonEntry(QMenu& menu, const QAbstractButton& button) {
    return menu.addAction(button.icon(), buttonMenuText(button));
}

QMenu* finishButtonMenu(QMenu* menu) {
    if (!menu) return nullptr;
    bool afterEntry = false;
    // `actions()` returns a copy, so removing from the menu is harmless to the loop. With | A | |
    // B | the first and third separators go here, the last one below.
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            afterEntry = true;
            continue;
        }
        if (afterEntry) afterEntry = false;
        else menu->removeAction(a);
    }
    while (!menu->actions().isEmpty() && menu->actions().last()->isSeparator())
        menu->removeAction(menu->actions().last());
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QMenu* tabButtonMenu(gFluxa_Tab& tab, const QStringList& names) {
    auto* menu = new QMenu(&tab);
    for (const QString& name : names) {
        if (name == QLatin1String("-")) continue;
        if (name == QLatin1String("|")) {
            menu->addSeparator();
            continue;
        }
        const QString objectName = QStringLiteral("button_") + name;
        auto* b = tab.findChild<QAbstractButton*>(objectName);
        // `isVisibleTo` asks about the button relative to the tab, so a tab that is itself hidden
        // still gets its entries.
        if (!b || !b->isVisibleTo(&tab) || !b->isEnabled() || !tab.callbackOf(objectName)) continue;
        addButtonEntry(*menu, *b)->setData(objectName);
    }
    return finishButtonMenu(menu);
}

void execTabButtonMenu(gFluxa_Tab& tab, const QStringList& names, const QPoint& globalPos) {
    QMenu* menu = tabButtonMenu(tab, names);
    QAction* chosen = menu ? menu->exec(globalPos) : nullptr;
    TABpar::FlagSettingPar = false;
    const QString button = chosen ? chosen->data().toString() : QString();
    if (menu) menu->deleteLater();
    if (const gFluxa_Tab::Function callback = tab.callbackOf(button)) callback();
}
