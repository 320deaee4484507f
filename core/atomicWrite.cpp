#include "core/atomicWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {
// When this program began (static initialisation, before any write).
const QDateTime kProgramStart = QDateTime::currentDateTimeUtc();

bool noRoomFor(int errorCode) { return errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG; }

QString whatOf(const QString& path, const QString& reason, int errorCode) {
    // Qt has no words of its own for a refusal met while it flushes its buffer.
    const QString why =
        noRoomFor(errorCode) ? QStringLiteral("the disk is full (%1)").arg(qt_error_string(errorCode)) : reason;
    return QStringLiteral("The file %1 cannot be written: %2").arg(path, why);
}

// errorCode is taken by the caller right after the failed call, before
// anything else may change errno.
[[noreturn]] void cannotWrite(const QString& path, const QString& reason, int errorCode) {
    throw FileWriteError(path, reason, errorCode);
}
} // namespace

FileWriteError::FileWriteError(const QString& path, const QString& reason, int errorCode)
    : std::runtime_error(whatOf(path, reason, errorCode).toStdString()), path_(path),
      noRoom_(noRoomFor(errorCode)) {}

qint64 CheckedSaveFile::writeData(const char* data, qint64 len) {
    qint64 done = 0;
    while (done < len) {
        errno = 0;
        const qint64 n = QSaveFile::writeData(data + done, len - done);
        // A short write may carry the refusal (Qt stops at it and keeps the
        // bytes written); the next call then fails without a system call.
        if (n < len - done && errno != 0) writeErrno_ = errno;
        if (n <= 0) {
            shortWrite_ = true;
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

bool CheckedSaveFile::flushChecked(QString* error) {
    errno = 0;
    const bool flushed = isOpen() && !shortWrite_ && flush() && QSaveFile::error() == QFileDevice::NoError;
    if (flushed) return true;
    // Qt writes what it buffered at the flush, and keeps no errno of its own.
    if (writeErrno_ == 0) writeErrno_ = errno;
    if (error)
        *error = QSaveFile::error() == QFileDevice::NoError
                     ? QStringLiteral("the disk took only part of the file")
                     : errorString();
    return false;
}

bool CheckedSaveFile::commitChecked(QString* error) {
    QString why;
    if (flushChecked(&why) && commit()) return true;
    if (error) *error = why.isEmpty() ? errorString() : why;
    cancelWriting(); // the temporary file goes with the object
    return false;
}

void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& fill) {
    CheckedSaveFile f(path);
    errno = 0;
    if (!f.open(QIODevice::WriteOnly)) {
        const int e = errno;
        cannotWrite(path, f.errorString(), e);
    }
    try {
        fill(f);
    } catch (...) {
        f.cancelWriting();
        throw;
    }
    QString error;
    if (!f.commitChecked(&error)) cannotWrite(path, error, f.writeErrno());
}

void writeFileAtomically(const QString& path, const QByteArray& content) {
    // A short write is caught by the commit.
    writeFileAtomically(path, [&content](QIODevice& d) { d.write(content); });
}

void appendToFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    errno = 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const int e = errno;
        cannotWrite(path, f.errorString(), e);
    }
    qint64 done = 0;
    while (done < content.size()) {
        errno = 0;
        const qint64 n = f.write(content.constData() + done, content.size() - done);
        const int e = errno;
        if (n <= 0) cannotWrite(path, f.errorString(), e);
        done += n;
    }
    errno = 0;
    const bool flushed = f.flush() && f.error() == QFileDevice::NoError;
    const int e = errno;
    if (!flushed) cannotWrite(path, f.errorString(), e);
    f.close();
}

void removeLeftTemporaries(const QString& path) {
    try {
        const QFileInfo target(path);
        const QString prefix = target.fileName() + QLatin1Char('.');
        constexpr qsizetype kRandomChars = 6; // QSaveFile's temporary name: "<name>.XXXXXX"
        const QDir folder = target.absoluteDir();
        // Only names of that form are looked at: the folder holds a file per
        // pair. The name's own wildcard characters match only themselves.
        QString pattern;
        for (QChar ch : prefix)
            pattern += ch == QLatin1Char('[') || ch == QLatin1Char('*') || ch == QLatin1Char('?')
                           ? QStringLiteral("[%1]").arg(ch)
                           : QString(ch);
        pattern += QString(kRandomChars, QLatin1Char('?'));
        for (const QFileInfo& f : folder.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
            const QString name = f.fileName();
            if (name.size() != prefix.size() + kRandomChars || !name.startsWith(prefix)) continue;
            bool random = true;
            for (QChar ch : QStringView(name).mid(prefix.size()))
                random = random && ch.isLetterOrNumber() && ch.unicode() < 128;
            if (random && f.lastModified().toUTC() < kProgramStart) QFile::remove(f.filePath());
        }
    } catch (...) {
        // Leftovers stay until the next write: never a reason to fail one.
    }
}
