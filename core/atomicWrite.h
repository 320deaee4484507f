#pragma once
// Every file the program writes is replaced whole or not at all: the content
// goes to a temporary file beside the target (QSaveFile), which is renamed
// over the target only once every byte has reached it.
//
// QSaveFile::commit() alone is not enough: Qt 6.4 does not check the flush
// of its own write buffer at commit, so a small file (up to 16 KiB, still
// buffered) that the disk refused would be committed short or empty. The
// functions here flush and check before they commit.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

// A file that could not be written whole. Its text names the file and the
// reason, "The file {path} cannot be written: {reason}", the reason saying
// "the disk is full" when the disk (the quota, the file-size limit) had no
// room for it: the user's to mend, no fault of the program.
class FileWriteError : public std::runtime_error {
public:
    // errorCode: the errno of the failed call, 0 when unknown.
    FileWriteError(const QString& path, const QString& reason, int errorCode);
    const QString& path() const { return path_; }
    bool noRoom() const { return noRoom_; }

private:
    QString path_;
    bool noRoom_;
};

// A QSaveFile that never takes part of a write for the whole: a write the
// disk cut short is written on until the disk refuses it, so that the
// failure stays on the file. Qt passes large blocks straight to the disk
// and reports only the bytes written, without an error.
class CheckedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    // Flushes the buffer, checks that every byte reached the file, and
    // commits. On failure the temporary file is dropped, the target stays
    // as it was, and the reason goes to *error.
    bool commitChecked(QString* error = nullptr);
    // Flushes the buffer and checks that every byte reached the temporary
    // file, without committing, so that several files can be written whole
    // before any of them takes its place. On failure the reason goes to
    // *error; the file stays open for the caller to cancel.
    bool flushChecked(QString* error = nullptr);
    // The errno of the write the disk refused; 0 when none was.
    int writeErrno() const { return writeErrno_; }

protected:
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool shortWrite_ = false;
    int writeErrno_ = 0;
};

// Writes the file `path` with what `fill` writes into the device. Throws
// FileWriteError when the file cannot be written whole; an exception from fill propagates. Either
// way the previous file stays as it was.
void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& fill);
void writeFileAtomically(const QString& path, const QByteArray& content);

// Appends content to `path` (created when missing), checking every byte.
// Throws FileWriteError as above; a failed append may leave part of the
// content at the end of the file.
void appendToFile(const QString& path, const QByteArray& content);

// Removes what a write of `path` cut off by a kill left beside it: the
// temporary files named as CheckedSaveFile names them (the file's name, a
// dot and six characters) and older than this program, so that a write of
// this program under way is never one of them. Never throws.
void removeLeftTemporaries(const QString& path);
