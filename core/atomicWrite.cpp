#include "core/atomicWrite.h"

#include <QFile>

#include <stdexcept>

namespace {
[[noreturn]] void cannotWrite(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("The file %1 cannot be written: %2").arg(path, reason).toStdString());
}
} // namespace

qint64 CheckedSaveFile::writeData(const char* data, qint64 len) {
    qint64 done = 0;
    while (done < len) {
        const qint64 n = QSaveFile::writeData(data + done, len - done);
        if (n <= 0) {
            shortWrite_ = true;
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

bool CheckedSaveFile::flushChecked(QString* error) {
    if (isOpen() && !shortWrite_ && flush() && QSaveFile::error() == QFileDevice::NoError) return true;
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
    if (!f.open(QIODevice::WriteOnly)) cannotWrite(path, f.errorString());
    try {
        fill(f);
    } catch (...) {
        f.cancelWriting();
        throw;
    }
    QString error;
    if (!f.commitChecked(&error)) cannotWrite(path, error);
}

void writeFileAtomically(const QString& path, const QByteArray& content) {
    // A short write is caught by the commit.
    writeFileAtomically(path, [&content](QIODevice& d) { d.write(content); });
}

void appendToFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) cannotWrite(path, f.errorString());
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 n = f.write(content.constData() + done, content.size() - done);
        if (n <= 0) cannotWrite(path, f.errorString());
        done += n;
    }
    if (!f.flush() || f.error() != QFileDevice::NoError) cannotWrite(path, f.errorString());
    f.close();
}
