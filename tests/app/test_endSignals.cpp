// Files and signals only the real program meets: a signal to end it (a
// desktop's logout sends SIGTERM, a closed terminal SIGHUP) takes the quit's
// path, and a last workspace that is no regular file does not hold its
// start. The program runs in a home of its own.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/waitFor.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace {

class RealProgramTest : public ::testing::Test {
protected:
    // Starts the program; false when it did not come up (its window shown).
    bool start(bool quitWhenShown = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FLUXA_VERSIONCHECK"), QStringLiteral("false"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        if (quitWhenShown) env.insert(QStringLiteral("FLUXA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        else env.remove(QStringLiteral("FLUXA_QUIT_WHEN_SHOWN"));
        fluxa.setProcessEnvironment(env);
        fluxa.setProcessChannelMode(QProcess::MergedChannels);
        out.clear();
        fluxa.start(QStringLiteral(FLUXA_PROGRAM_DIR "/fluxa"), {});
        return fluxa.waitForStarted(30000);
    }
    // Reads what it prints until `text` came (true) or it ended.
    bool waitForText(const QByteArray& text) {
        while (!out.contains(text)) {
            if (!fluxa.waitForReadyRead(120000)) return false;
            out += fluxa.readAll();
        }
        return true;
    }
    // Waits for its end (killed after two minutes); true when it ended by itself.
    bool ended() {
        const bool done = fluxa.waitForFinished(120000);
        if (!done) fluxa.kill(), fluxa.waitForFinished();
        out += fluxa.readAll();
        return done;
    }
    // The last-workspace file the program keeps in this home.
    QString lastWorkspace() const {
        QDirIterator it(home.filePath(QStringLiteral("data")), {QStringLiteral("lastWorkSpace.fluxa_wksp")},
                        QDir::Files | QDir::System, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    std::string said() const { return out.right(3000).toStdString(); }

    QTemporaryDir home;
    QProcess fluxa;
    QByteArray out;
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
        ASSERT_EQ(::kill(pid_t(fluxa.processId()), signal), 0);
        ASSERT_TRUE(ended()) << said();
        EXPECT_EQ(fluxa.exitStatus(), QProcess::NormalExit) << said();
        EXPECT_EQ(fluxa.exitCode(), 0) << said();
        EXPECT_TRUE(out.contains("Fluxa closed.")) << said();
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
    fluxa.waitForFinished();
    EXPECT_FALSE(QFile::exists(last)) << "nothing took the FIFO's place";
}
