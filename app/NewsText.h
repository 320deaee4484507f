#pragma once
// What's new: the news file of a release turned into the window's rich
// text, and the record of which news the user has already seen.

#include <QString>

// One bullet: picture, two blanks, text; empty for an empty text.
QString formatBullet(const QString& picture, const QString& text);
// The converted lines of a news file, joined with nothing between them.
QString newsLinesToHtml(const QString& newsText, int fontPixelSize, const QString& iconsFolder);
// The whole message: title with the version, the lines, the closing sentence.
QString whatsNewMessage(const QString& newsText, const QString& version, int fontPixelSize,
                        const QString& iconsFolder);

// The shipped news file is read only; the text last shown is kept in a
// per-user file. True when `newsText` differs from the recorded text (or
// nothing is recorded yet).
bool newsNotYetShown(const QString& newsText, const QString& recordPath);
// Records `newsText` as shown; false (and `error` set) when the write failed.
bool recordNewsShown(const QString& newsText, const QString& recordPath, QString* error = nullptr);
// A news file, or the record of one, is a few pages of text.
inline constexpr qint64 kMaxNewsFileBytes = qint64(1) << 20;
// Reads a UTF-8 regular file of at most kMaxNewsFileBytes; false when it
// cannot be read or is not valid UTF-8.
bool readUtf8File(const QString& path, QString* text, QString* error = nullptr);
