#include "app/LastWorkspaceLock.h"

#include "core/PrintQZ.h"
#include "core/Saving_tools.h"
#include "core/plainFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>

#include <cerrno>
#include <functional>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock names its program in a few short lines; more is no lock.
constexpr qint64 kLockBytes = 4096;

LastWorkspaceLock::Stamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Whether a running program holds the lock file open as `fd`: QLockFile
// keeps a flock on the file it made for as long as it holds it, and the
// flock ends with its program. Held when that cannot be told.
bool heldByRunningProgram(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return true;
    ::flock(fd, LOCK_UN);
    return false;
}

// Why the lock file open as `fd`, held by no running program, is not left
// by a program that ended (the usual stale lock, taken over unsaid).
QString ownerProblem(int fd) {
    QByteArray head(kLockBytes + 1, '\0');
    const ssize_t n = ::read(fd, head.data(), head.size());
    if (n < 0) return QStringLiteral("it cannot be read");
    if (n == 0) return QStringLiteral("it is empty");
    if (n > kLockBytes) return QStringLiteral("it is larger than a lock");
    head.truncate(n);
    bool number = false;
    const qint64 pid = head.left(head.indexOf('\n')).toLongLong(&number);
    if (!number || pid <= 0) return QStringLiteral("it names no program");
    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        return QStringLiteral("the running program %1 that it names does not hold it").arg(pid);
    return {};
}

// `path` with ".bak", or ".N.bak" with the first N, that `taken` does not
// refuse.
QString freeBakName(const QString& path, const std::function<bool(const QString&)>& taken) {
    QString bak = path + QStringLiteral(".bak");
    for (int k = 1; taken(bak); ++k)
        bak = path + QStringLiteral(".%1.bak").arg(k);
    return bak;
}

// Removes what stands at the lock's place; a folder with something in it
// is moved aside under a free name.
bool removeLockPlace(const QString& path, bool folder) {
    if (!folder) return QFile::remove(path) || !QFileInfo::exists(path);
    return QDir().rmdir(path) || QDir().rename(path, freeBakName(path, [](const QString& bak) {
               return QFileInfo::exists(bak) || QFileInfo(bak).isSymLink();
           }));
}

// Removes the lock at `path` when no running program holds it, before
// QLockFile looks at it: QLockFile keeps a lock whose owner it cannot read
// (empty, garbled), waits for ever on a FIFO, reads a huge file whole, and
// keeps a lock naming a live program that does not hold it. Said on the
// console, but for a lock whose program has ended.
void takeOverUnheld(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) return;
    QString why;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return; // QLockFile judges it
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        if (heldByRunningProgram(fd)) return;
        why = ownerProblem(fd);
    } else {
        why = S_ISLNK(st.st_mode) ? QStringLiteral("it is a link") : notPlainFileReason(path);
    }
    if (!removeLockPlace(path, S_ISDIR(st.st_mode))) {
        printPlainLine(QStringLiteral("The lock of the last workspace %1 names no running Fluxa window (%2), but it "
                                      "could not be removed.")
                           .arg(path, why));
        return;
    }
    if (!why.isEmpty())
        printPlainLine(QStringLiteral("The lock of the last workspace %1 names no running Fluxa window (%2): this "
                                      "window takes it over.")
                           .arg(path, why));
}

} // namespace

LastWorkspaceLock::LastWorkspaceLock(const QString& file) : file_(file) {
    tryTake();
    noteSeen();
}

LastWorkspaceLock::~LastWorkspaceLock() = default;

bool LastWorkspaceLock::held() const { return lock_ && lock_->isLocked(); }

bool LastWorkspaceLock::tryTake() {
    if (held()) return true;
    QDir().mkpath(QFileInfo(file_).absolutePath());
    takeOverUnheld(lockFileName(file_));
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
    const QString bak =
        freeBakName(file_, [](const QString& b) { return QFile::exists(b) || QFile::exists(sideFileName(b)); });
    if (!QFile::rename(file_, bak)) return {};
    if (QFile::exists(sideFileName(file_))) QFile::rename(sideFileName(file_), sideFileName(bak));
    return bak;
}

void LastWorkspaceLock::noteSeen() { seen_ = stampOf(file_); }

bool LastWorkspaceLock::changedSinceSeen() const {
    const Stamp now = stampOf(file_);
    // A file gone holds no work to keep.
    return now.exists && !(now == seen_);
}
