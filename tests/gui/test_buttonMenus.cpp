// Context menus made from tool buttons: the entry texts and the separators
// left once hidden buttons are skipped.

#include "gui/buttonMenus.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// Puts each tooltip on a real QToolButton and expects buttonMenuText to return its first sentence
// with the tags removed; a second test builds menus from letter patterns and checks what
// finishButtonMenu keeps. The dots of an ellipsis do not end a sentence: "Save as...
// (Ctrl+Shift+S). Asks for a file" is cut at the stop after the bracket.
TEST(ButtonMenus, EntryTextIsTheFirstSentenceOfThePlainTooltip) {
    const struct {
        const char* tooltip;
        const char* text;
    } cases[] = {
        {"Import calibration files (Ctrl+I)", "Import calibration files (Ctrl+I)"},
        {"Browse and import the image files. Several may be chosen", "Browse and import the image files"},
        {"<b>Clean</b> the whole list.<br>It cannot be undone", "Clean the whole list"},
        {"Save as...", "Save as..."},
        {"Save as... (Ctrl+Shift+S). Asks for a file", "Save as... (Ctrl+Shift+S)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        QToolButton b;
        b.setToolTip(QString::fromUtf8(c.tooltip));
        EXPECT_EQ(buttonMenuText(b), QString::fromUtf8(c.text)) << c.tooltip;
    }
}

TEST(ButtonMenus, FinishingDropsStraySeparatorsAndEmptyMenus) {
    // "|" a separator, other letters entries.
    const struct {
        const char* layout;
        const char* kept;
    } cases[] = {
        {"a|b", "a|b"},   {"|a", "a"},     {"a|", "a"},     {"a||b", "a|b"},
        {"||a|||b||", "a|b"}, {"", ""},    {"|||", ""},
    };
    for (const auto& c : cases) {
        auto* menu = new QMenu;
        for (const char* p = c.layout; *p; ++p) {
            if (*p == '|') menu->addSeparator();
            else menu->addAction(QString(QLatin1Char(*p)));
        }
        // finishButtonMenu takes the menu over: it hands it back, or deletes it and returns null
        // when no entry is left, so menu must not be used after this call. "||a|||b||" comes back
        // as "a|b", "|||" as null.
        std::unique_ptr<QMenu> finished(finishButtonMenu(menu));
        QString kept;
        if (finished)
            for (QAction* a : finished->actions())
                kept += a->isSeparator() ? QStringLiteral("|") : a->text();
        EXPECT_EQ(kept, QString::fromLatin1(c.kept)) << c.layout;
        EXPECT_EQ(finished == nullptr, kept.isEmpty()) << c.layout << ": an empty menu is deleted";
    }
}
