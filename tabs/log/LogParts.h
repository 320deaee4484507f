#pragma once
// A long log in parts, for a view that holds one or two of them: laying out
// a text costs time and memory for every character, and the log of a long
// run has hundreds of millions. Part k begins at the first line start at or
// after k * kPartChars (at that character itself when no line starts in the
// part, never between the halves of a surrogate pair), so a growing log
// keeps its parts and only adds new ones at its end.

#include <QStringView>

namespace logParts {

inline constexpr qsizetype kPartChars = qsizetype(1) << 18;

// Parts of `text`: at least one (an empty text is one empty part).
qsizetype count(QStringView text);
// Where part k begins: 0 for the first, the text's end from count() on.
qsizetype start(QStringView text, qsizetype k);

// The parts a view shows: `parts` parts from `first`, the characters
// [from, to) of the text.
struct Window {
    qsizetype first = 0;
    qsizetype parts = 1;
    qsizetype from = 0;
    qsizetype to = 0;
    bool isEnd = true; // the text's last parts, which a run makes grow
};
// The end of the text: its last two parts (all of it while it has no more).
Window end(QStringView text);
// Part k alone (the end once k is among the last two parts).
Window part(QStringView text, qsizetype k);

} // namespace logParts
