#pragma once
// Line edits of a name.

class QLineEdit;

// Keeps `edit`'s text a name (recordSchema::oneLineName) whatever is typed
// or pasted: a pasted line break becomes a blank, a paste too long is cut
// before a character, never inside one.
void keepOneLineName(QLineEdit* edit);
