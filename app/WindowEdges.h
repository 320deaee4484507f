#pragma once
// The edges of the main window: header decorations (download button, logo
// of the day), Help menu (Changes, Guide, About), debug mode with its menu,
// What's new, the release check and the relaunch of further instances.

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class gFluxa;
class infoFluxa;
class QAction;
class QMainWindow;
class QMenu;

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

class WindowEdges : public QObject {
    Q_OBJECT
public:
    explicit WindowEdges(gFluxa* gui);
    ~WindowEdges() override;

    // ------------------------------------------------------------ header, help
    void setButtonDownload();
    void setupLogo(const QDate& today = QDate::currentDate());
    void guide();
    void about();
    infoFluxa* aboutDialog() const;
    QString packagesFile; // empty: the shipped list

    // ------------------------------------------------------------ news
    // At start-up only news not shown before; on request (FlagRequest) always.
    void whatsNew(bool FlagRequest = false);
    void showChanges();
    QMainWindow* whatsnewWindow() const;
    QWidget* logChanges() const;
    QString newsFile, newsRecordFile, changesFile; // paths (settable for tests)

    // ------------------------------------------------------------ debug
    void userDebugMode();
    void inputDebugMode();
    void setDebugMode(bool Flag);
    void addDebugMenu();
    QMenu* debugMenu() const { return debugMenu_; }
    // The password entry; returns (Ok pressed, text). Replaced in tests.
    std::function<std::pair<bool, QString>()> askPassword;

    // ------------------------------------------------------------ release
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
    void connectMenus();
    void installDebugKeys();

    gFluxa* gui_;
    QPointer<infoFluxa> about_;
    QPointer<QMainWindow> whatsnew_;
    QPointer<QWidget> changes_; // a Log_Tab made a free window
    int logoRunHeight_ = 0;      // the form's height of the logo row
    QMenu* debugMenu_ = nullptr;
    QAction* debugMenuAction_ = nullptr;
};
