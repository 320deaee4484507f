#pragma once
// Files the user names (workspace, project and process files, their side
// and sums files, custom process types, image lists, cfg and calibration
// files) are read only when they are regular files, links followed to
// their target: the open of a FIFO waits for a writer for ever, and a
// device reports size 0 and never ends. What is read is bounded by the
// bytes read, never by the size the file reports.

#include <QIODevice>
#include <QString>

#include <functional>

class QFile;
class QByteArray;

// Why `path` is not a regular file ("it is a FIFO", "it is a folder", ...),
// empty when it is one. Never opens the file. A file of the program's own
// resources (":/...") is one.
QString notPlainFileReason(const QString& path);
// Why `path` is no regular file of at most `limit` bytes (by the size it
// reports), empty when it is one. Never opens the file.
QString unreadableFileReason(const QString& path, qint64 limit);

// Opens `file` (named already) with `mode` when it is a regular file; false
// otherwise, with the reason in `why` when given.
bool openPlainFile(QFile& file, QIODevice::OpenMode mode, QString* why = nullptr);

// The whole content of the regular file `path`. Throws std::runtime_error
// when it is no regular file, cannot be opened or read, or holds more than
// `limit` bytes. `read`, when given, is told the share of the file read
// (0 to 1) as the bytes come.
QByteArray readPlainFile(const QString& path, qint64 limit, const std::function<void(double)>& read = {});
