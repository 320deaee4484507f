#pragma once
// The release side of the main window: the check of the latest release, the
// header's download button and the release warnings, and further instances
// of the program started from the application menu, watched until they end.

#include <QList>
#include <QObject>
#include <QRunnable>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class gFluxa;

// Watcher of one relaunched instance: waits on a pool thread for its child.
class SignalsinstFluxa : public QObject {
    Q_OBJECT
signals:
    void errorSignal();
};

class instFluxa : public QRunnable {
public:
    instFluxa(QString program, QStringList arguments, QString workingDir);
    void run() override;
    std::atomic<bool> isRunning{true};
    std::shared_ptr<SignalsinstFluxa> signals_ = std::make_shared<SignalsinstFluxa>();
    const QString program;
    const QStringList arguments;
    const QString workingDir;
};

// Instances started from the window whose child is still open, among the
// watchers handed over to `app`.
int runningChildrenOf(const QObject* app);

class ReleaseAndRelaunch : public QObject {
    Q_OBJECT
public:
    explicit ReleaseAndRelaunch(gFluxa* gui);

    // ------------------------------------------------------------ release
    void setButtonDownload();
    bool checkLatestVersion(int flagWarning = 1);
    void applyRelease(int outcome, const QString& current, const QString& latest);
    void warningLatestVersion(int flagExit = 0, int flagWarning = 0, int time_milliseconds = 0,
                              bool FlagStayOnTop = false);
    void button_download_Fluxa_action();
    // Warning boxes go through here (replaced in tests).
    std::function<void(const QString& message, const QString& picture, bool stayOnTop, int ms)> showWarning;

    // ------------------------------------------------------------ relaunch
    // Empty command: normal run; "-c" clean; "-d" debug. True when started.
    bool runFluxa(const QString& command = {}, bool flagQuestion = true);
    QString executable; // empty: this program
    std::function<bool(const QString&)> askQuestion;
    // Plain warnings (closing by themselves after ms when not 0); replaced in tests.
    std::function<void(const QString&, int ms)> tell;
    QList<std::shared_ptr<instFluxa>> SecondaryThreads;
    // Watchers whose child is still open.
    int runningChildren() const;
    // Gives the watchers to `app`, which outlives the window: the quit
    // waits for their children after the event loop (runningChildrenOf).
    void handOverSecondaryThreads(QObject* app);

private:
    void connectMenu();

    gFluxa* gui_;
};
