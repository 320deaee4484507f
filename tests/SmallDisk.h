#pragma once
// A small disk of its own over a folder: a tmpfs of a given size mounted
// there (root only), which a test fills to the last byte and frees again,
// while every other folder (the home, the images) keeps its room. The
// folder's own files are hidden while it is mounted; unmounted with the
// object.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : folder_(folder) {
        QDir().mkpath(folder_);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = ::mount("none", QFile::encodeName(folder_).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // False where this process may not mount one (not root).
    bool mounted() const { return mounted_; }
    // Takes every byte left, down to the last: the next write fails as on a
    // full disk.
    bool fill() {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(1 << 16, '\0');
        for (qint64 n = block.size(); n > 0; n /= 2)
            while (filler.write(block.constData(), n) == n) {
            }
        return true;
    }
    // Room again, as much as before the fill.
    void free() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return folder_ + QStringLiteral("/filler.bin"); }

    QString folder_;
    bool mounted_ = false;
};
