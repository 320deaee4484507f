#pragma once
// The real program started as a child process, offscreen, on a home given
// by its data and config folders, with what it prints captured. Files that
// use it get FLUXA_PROGRAM_DIR from their CMake file.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <string>

#include <sys/types.h>

class RealProgram {
public:
    // The home of the program: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME.
    struct Home {
        QString home, data, config;
    };
    explicit RealProgram(Home home) : home_(std::move(home)) {}
    ~RealProgram() {
        if (fluxa_.state() == QProcess::NotRunning) return;
        fluxa_.kill();
        fluxa_.waitForFinished();
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // Starts the program; false when it did not start. With quitWhenShown
    // it quits once its window is shown.
    bool start(bool quitWhenShown = false, const QStringList& arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FLUXA_VERSIONCHECK"), QStringLiteral("false"));
        env.insert(QStringLiteral("HOME"), home_.home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.config);
        if (quitWhenShown) env.insert(QStringLiteral("FLUXA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        else env.remove(QStringLiteral("FLUXA_QUIT_WHEN_SHOWN"));
        fluxa_.setProcessEnvironment(env);
        fluxa_.setProcessChannelMode(QProcess::MergedChannels);
        out_.clear();
        fluxa_.start(QStringLiteral(FLUXA_PROGRAM_DIR "/fluxa"), arguments);
        return fluxa_.waitForStarted(30000);
    }
    // Reads what it prints until `text` came (true) or it ended.
    bool waitForText(const QByteArray& text) {
        while (!out_.contains(text)) {
            if (!fluxa_.waitForReadyRead(120000)) return false;
            out_ += fluxa_.readAll();
        }
        return true;
    }
    // Its window shown.
    bool waitShown() { return waitForText("Welcome to Fluxa!"); }
    bool signal(int number) { return ::kill(pid_t(fluxa_.processId()), number) == 0; }
    // Waits for its end (killed after two minutes); true when it ended by itself.
    bool ended() {
        const bool done = fluxa_.waitForFinished(120000);
        if (!done) fluxa_.kill(), fluxa_.waitForFinished();
        out_ += fluxa_.readAll();
        return done;
    }
    // Ended by itself, normally, with code 0.
    bool endedWell() { return ended() && fluxa_.exitStatus() == QProcess::NormalExit && fluxa_.exitCode() == 0; }
    void kill() {
        fluxa_.kill();
        fluxa_.waitForFinished();
    }
    QProcess& process() { return fluxa_; }
    const QByteArray& out() const { return out_; }
    std::string said() const { return out_.right(3000).toStdString(); }

private:
    Home home_;
    QProcess fluxa_;
    QByteArray out_;
};
