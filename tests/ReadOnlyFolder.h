#pragma once
// Makes a folder refuse writes for the life of the object, also for root
// (which ignores permissions) where the file system lets chattr lock it.

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
        locked_ = !probeWritable();
        if (!locked_ && geteuid() == 0) {
            immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder_}) == 0;
            locked_ = immutable_ && !probeWritable();
        }
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when this system offers no way to lock the folder (skip the test).
    bool locked() const { return locked_; }
    void release() {
        if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        immutable_ = false;
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    bool probeWritable() const {
        const QString probe = folder_ + QStringLiteral("/.probe");
        QFile f(probe);
        const bool ok = f.open(QIODevice::WriteOnly);
        f.close();
        QFile::remove(probe);
        return ok;
    }
    QString folder_;
    bool locked_ = false;
    bool immutable_ = false;
};
