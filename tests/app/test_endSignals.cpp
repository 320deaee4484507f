// Files and signals only the real program meets: a signal to end it (a
// desktop's logout sends SIGTERM, a closed terminal SIGHUP) takes the quit's
// path, a last workspace that is no regular file does not hold its start,
// and a lock of it that no running window holds does not keep it. The
// program runs in a home of its own.

#include "RealProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include "tests/waitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>

namespace {

class RealProgramTest : public ::testing::Test {
protected:
    // Starts the program; false when it did not come up (its window shown).
    bool start(bool quitWhenShown = false) { return fluxa.start(quitWhenShown); }
    bool waitForText(const QByteArray& text) { return fluxa.waitForText(text); }
    bool ended() { return fluxa.ended(); }
    // The last-workspace file the program keeps in this home.
    QString lastWorkspace() const {
        QDirIterator it(home.filePath(QStringLiteral("data")), {QStringLiteral("lastWorkSpace.fluxa_wksp")},
                        QDir::Files | QDir::System, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    std::string said() const { return fluxa.said(); }
    // Where the program keeps its last workspace in this home.
    QString lastWorkspacePlace() const {
        return home.filePath(QStringLiteral("data/Fluxa/lastWorkSpace.fluxa_wksp"));
    }

    QTemporaryDir home;
    RealProgram fluxa{{home.path(), home.filePath(QStringLiteral("data")), home.filePath(QStringLiteral("config"))}};
};

} // namespace

// The window idle: the signal writes the last workspace, as a quit does,
// with no question, and the program ends normally.
TEST_F(RealProgramTest, SigtermAndSighupQuitAsTheWindowDoes) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForText("Welcome to Fluxa!")) << said();
        ASSERT_TRUE(fluxa.signal(signal));
        ASSERT_TRUE(ended()) << said();
        EXPECT_EQ(fluxa.process().exitStatus(), QProcess::NormalExit) << said();
        EXPECT_EQ(fluxa.process().exitCode(), 0) << said();
        EXPECT_TRUE(fluxa.out().contains("Fluxa closed.")) << said();
        EXPECT_FALSE(lastWorkspace().isEmpty()) << "the quit wrote the last workspace\n" << said();
    }
}

// A FIFO in place of the last workspace: the start refuses it and tells
// why, instead of waiting for a writer for ever.
TEST_F(RealProgramTest, ALastWorkspaceThatIsAFifoDoesNotHoldTheStart) {
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(ended()) << said();
    const QString last = lastWorkspace();
    ASSERT_FALSE(last.isEmpty()) << said();
    ASSERT_TRUE(QFile::remove(last));
    ASSERT_EQ(::mkfifo(QFile::encodeName(last).constData(), 0600), 0);
    ASSERT_TRUE(start(true));
    // Set aside as a file the reader refuses is; its box then waits for an
    // answer that no one here gives.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(last + QStringLiteral(".bak")); }, 120000));
    fluxa.kill();
    EXPECT_FALSE(QFile::exists(last)) << "nothing took the FIFO's place";
}

namespace {

// What a lock of the last workspace may be left as when no window holds it.
struct LockForm {
    const char* name;
    std::function<bool(const QString& lock)> make;
};

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A lock as this test program makes one: it names a live program that is
// no Fluxa window.
QByteArray liveOtherProgramsLock() {
    QTemporaryDir dir;
    QLockFile lock(dir.filePath(QStringLiteral("other.lock")));
    if (!lock.tryLock(0)) return {};
    QFile f(dir.filePath(QStringLiteral("other.lock")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file as it stands: each write of the last workspace is a new file
// renamed into place.
using FileIdentity = std::pair<qulonglong, qlonglong>;
FileIdentity identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {qulonglong(st.st_ino), qlonglong(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

// A lock that no running Fluxa window holds, whatever it is (a crash or a
// full disk as it was made, bytes of something else, a folder, a FIFO, a
// huge file, a live program that is no window): every start takes it
// over, says so once, writes the last workspace and removes the lock at its
// quit; -c removes the last workspace.
TEST_F(RealProgramTest, ALockNoRunningWindowHoldsIsTakenOver) {
    const QByteArray takenOver = "names no running Fluxa window";
    const LockForm forms[] = {
        {"empty", [](const QString& lock) { return writeBytes(lock, {}); }},
        {"garbage", [](const QString& lock) { return writeBytes(lock, QByteArray::fromHex("00ff13") + "garbage\n\n"); }},
        {"folder", [](const QString& lock) { return QDir().mkpath(lock + QStringLiteral("/inside")); }},
        {"huge", [](const QString& lock) {
             QFile f(lock);
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 28);
         }},
        {"live other program", [](const QString& lock) {
             const QByteArray bytes = liveOtherProgramsLock();
             return !bytes.isEmpty() && writeBytes(lock, bytes);
         }},
        {"FIFO", [](const QString& lock) { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; }},
    };
    const QString lock = lastWorkspacePlace() + QStringLiteral(".lock");
    ASSERT_TRUE(start(true)); // a last workspace to keep
    ASSERT_TRUE(fluxa.endedWell()) << said();
    for (const LockForm& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_TRUE(form.make(lock));
        for (const int again : {0, 1}) {
            SCOPED_TRACE(again ? "second start" : "first start");
            const FileIdentity before = identityOf(lastWorkspacePlace());
            ASSERT_TRUE(start(true));
            ASSERT_TRUE(fluxa.endedWell()) << said();
            EXPECT_EQ(fluxa.out().count(takenOver), again ? 0 : 1) << said();
            EXPECT_NE(identityOf(lastWorkspacePlace()), before) << "the quit wrote the last workspace\n" << said();
            EXPECT_FALSE(QFileInfo::exists(lock)) << "the quit removed the lock";
        }
        ASSERT_TRUE(form.make(lock));
        ASSERT_TRUE(fluxa.start(true, {QStringLiteral("-c")}));
        ASSERT_TRUE(fluxa.endedWell()) << said();
        EXPECT_FALSE(fluxa.out().contains("The last workspace is kept")) << said();
        EXPECT_EQ(fluxa.out().count(takenOver), 1) << said();
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}
