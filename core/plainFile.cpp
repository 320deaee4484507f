#include "core/plainFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {
QString largerThanReason(qint64 limit) {
    return QStringLiteral("it is larger than the %1 MiB such a file may have").arg(limit >> 20);
}
} // namespace

QString notPlainFileReason(const QString& path) {
    // Built into the program: no FIFO nor device can take their place.
    if (path.startsWith(QLatin1Char(':')))
        return QFileInfo(path).isFile() ? QString() : QStringLiteral("it does not exist");
    std::error_code ec;
    // status() follows links: a link is judged by what it points at.
    const fs::file_status st = fs::status(fs::path(path.toStdU16String()), ec);
    switch (st.type()) {
    case fs::file_type::regular:
        return {};
    case fs::file_type::not_found:
        return QStringLiteral("it does not exist");
    case fs::file_type::directory:
        return QStringLiteral("it is a folder");
    case fs::file_type::fifo:
        return QStringLiteral("it is a FIFO (named pipe), not a regular file");
    case fs::file_type::character:
    case fs::file_type::block:
        return QStringLiteral("it is a device, not a regular file");
    case fs::file_type::socket:
        return QStringLiteral("it is a socket, not a regular file");
    default:
        return ec ? QString::fromStdString(ec.message()) : QStringLiteral("it is not a regular file");
    }
}

QString unreadableFileReason(const QString& path, qint64 limit) {
    const QString notPlain = notPlainFileReason(path);
    if (!notPlain.isEmpty()) return notPlain;
    return QFileInfo(path).size() > limit ? largerThanReason(limit) : QString();
}

bool openPlainFile(QFile& file, QIODevice::OpenMode mode, QString* why) {
    const QString notPlain = notPlainFileReason(file.fileName());
    if (!notPlain.isEmpty()) {
        if (why) *why = notPlain;
        return false;
    }
    if (file.open(mode)) return true;
    if (why) *why = file.errorString();
    return false;
}

QByteArray readPlainFile(const QString& path, qint64 limit, const std::function<void(double)>& read) {
    QFile f(path);
    QString why;
    if (!openPlainFile(f, QIODevice::ReadOnly, &why))
        throw std::runtime_error(QStringLiteral("The file cannot be opened: %1").arg(why).toStdString());
    const auto tooLarge = [limit] {
        return std::runtime_error((QStringLiteral("The file cannot be read: ") + largerThanReason(limit)).toStdString());
    };
    if (f.size() > limit) throw tooLarge();
    // The size only hints: the file may grow while it is read. The bytes go
    // straight into the buffer, one byte beyond the size, so that its end
    // is met without a copy.
    constexpr qint64 chunk = qint64(1) << 20;
    QByteArray b(qsizetype(std::min(f.size(), limit) + 1), Qt::Uninitialized);
    qint64 n = 0;
    for (;;) {
        if (n == b.size()) b.resize(qsizetype(std::min(limit + 1, n + std::max(n, chunk))));
        // A megabyte at a time: `read` is told as the file comes.
        const qint64 got = f.read(b.data() + n, std::min(chunk, b.size() - n));
        if (got <= 0) break;
        n += got;
        if (n > limit) throw tooLarge();
        if (read) read(std::min(1.0, double(n) / double(std::max<qint64>(1, f.size()))));
    }
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("The file cannot be read: %1").arg(f.errorString()).toStdString());
    b.truncate(qsizetype(n));
    return b;
}
