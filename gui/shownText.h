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
