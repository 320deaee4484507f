#pragma once
// Line edits of a name or another stored text.

#include <QStyledItemDelegate>

class QLineEdit;

// Keeps `edit`'s text a name (recordSchema::oneLineName) whatever is typed
// or pasted: a pasted line break becomes a blank, a paste too long is cut
// before a character, never inside one.
void keepOneLineName(QLineEdit* edit);

// Keeps `edit`'s text whole characters (recordSchema::wholeCharacters): half
// of one, typed or pasted, is dropped. Every text field of a tab.
void keepWholeCharacters(QLineEdit* edit);

// Delegate of the editable text cells of a table or tree: their line-edit
// editors keep whole characters, as the tab's own line edits do, so that a
// cell never shows a half character that the files drop.
class WholeCharactersDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
