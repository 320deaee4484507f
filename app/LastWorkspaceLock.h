#pragma once
// Two running windows share one last-workspace file. Only the window that
// holds its lock writes or removes it; the others read it at start and
// leave it alone. A lock that no running program holds is taken over (its
// program died, or it was left empty, garbled or as no file at all), and a
// window that could not take it takes it once its holder has quit.

#include <QString>

#include <memory>

class QLockFile;

class LastWorkspaceLock {
public:
    // Tries to take the lock of `file` at once.
    explicit LastWorkspaceLock(const QString& file);
    ~LastWorkspaceLock();
    LastWorkspaceLock(const LastWorkspaceLock&) = delete;
    LastWorkspaceLock& operator=(const LastWorkspaceLock&) = delete;

    bool held() const;
    // Held, or taken now when the window that held it has quit since.
    bool tryTake();
    const QString& file() const { return file_; }
    static QString lockFileName(const QString& file) { return file + QStringLiteral(".lock"); }

    // Removes the file when the lock is held; false otherwise or on failure.
    bool removeFile() const;
    // Moves a file that could not be read out of the way, with its side
    // file, under a free name ending in ".bak"; returns that name, or empty
    // when the lock is not held or the move failed.
    QString setAside() const;

    // The file as this window is about to read it, or has just written it.
    void noteSeen();
    // Whether the file is another than the one noted: a window that took
    // the lock after this one read the file wrote it, with newer work.
    bool changedSinceSeen() const;

    // A file's identity: written whole under a new name and renamed into
    // place, each write of it is a new file.
    struct Stamp {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

private:
    QString file_;
    std::unique_ptr<QLockFile> lock_;
    Stamp seen_;
};
