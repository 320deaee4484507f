#include "app/LastWorkspaceLock.h"

#include "core/Saving_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

LastWorkspaceLock::LastWorkspaceLock(const QString& file) : file_(file) { tryTake(); }

LastWorkspaceLock::~LastWorkspaceLock() = default;

bool LastWorkspaceLock::held() const { return lock_ && lock_->isLocked(); }

bool LastWorkspaceLock::tryTake() {
    if (held()) return true;
    QDir().mkpath(QFileInfo(file_).absolutePath());
    lock_ = std::make_unique<QLockFile>(lockFileName(file_));
    // A lock is stale only when its program is gone, however old it is.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) lock_.reset();
    return held();
}

bool LastWorkspaceLock::removeFile() const {
    if (!held()) return false;
    QFile::remove(sideFileName(file_));
    return !QFile::exists(file_) || QFile::remove(file_);
}

QString LastWorkspaceLock::setAside() const {
    if (!held() || !QFile::exists(file_)) return {};
    QString bak = file_ + QStringLiteral(".bak");
    for (int k = 1; QFile::exists(bak) || QFile::exists(sideFileName(bak)); ++k)
        bak = file_ + QStringLiteral(".%1.bak").arg(k);
    if (!QFile::rename(file_, bak)) return {};
    if (QFile::exists(sideFileName(file_))) QFile::rename(sideFileName(file_), sideFileName(bak));
    return bak;
}
