#pragma once
// Line edits of a name or another stored text.

class QLineEdit;

// Keeps `edit`'s text a name (recordSchema::oneLineName) whatever is typed
// or pasted: a pasted line break becomes a blank, a paste too long is cut
// before a character, never inside one.
void keepOneLineName(QLineEdit* edit);

// Keeps `edit`'s text whole characters (recordSchema::wholeCharacters): half
// of one, typed or pasted, is dropped. Every text field of a tab.
void keepWholeCharacters(QLineEdit* edit);
