#pragma once
// The part of a text that one line of a label can show.

#include <QString>
#include <QStringView>

// The part of `text` one line of a label can show, laid out in place of the
// whole: at most kShownUnits UTF-16 units from its start (from its end with
// `keepEnd`), never half a character, and no run of more than
// kShownMarkRun marks (combining or format characters stack on one letter).
// A cut text gets an ellipsis where its rest was, so the eliding that
// follows shows that more exists. What a label lays out so stays bounded
// whatever the text's length.
inline constexpr qsizetype kShownUnits = 4096;
inline constexpr int kShownMarkRun = 30;
QString shownPart(QStringView text, bool keepEnd = false);

// The start of `text` a message quotes in place of the whole: at most
// `units` UTF-16 units, cut where a character (a grapheme cluster: a letter
// with its accents, a surrogate pair) ends, with an ellipsis when cut. A
// first character longer than that (a letter under thousands of accents) is
// cut between code points, so that the letter shows with its first accents.
inline constexpr qsizetype kQuotedUnits = 200;
QString quotedStart(QStringView text, qsizetype units = kQuotedUnits);
