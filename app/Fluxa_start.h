#pragma once
// The application's outer frame: the command line, the launch (splash,
// debug password, main window, event loop) and the tail after the loop.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractAnimation;
class QApplication;
class QLabel;
class QWidget;
class gFluxa;

// ---------------------------------------------------------------- command line

struct StartChoice {
    enum class Mode { run, cleanRun, debugRun, exit };
    Mode mode = Mode::run;
    int exitCode = 0;  // with Mode::exit
    QString output;    // usage or error text to print, with Mode::exit
};
// `arguments` as main receives them, the program first. -c wins over -d.
StartChoice parseFluxaCommandLine(const QStringList& arguments);

// ---------------------------------------------------------------- launch

struct LaunchOptions {
    bool flagInputDebug = false;
    // Runs once the window is shown, just before the event loop (a
    // benchmark or a test ends the loop from there).
    std::function<void(gFluxa&)> whenShown;
};

// Builds everything, runs the event loop and returns once it has ended. The
// application object must exist.
void launchFluxa(QApplication& app, const LaunchOptions& options = {});
// The tail after the event loop.
void quitFluxa(QApplication& app, bool flagPrint = true);

// The asked debug password decides debug mode: a correct one, confirmed.
// Cancel means normal mode, whatever was typed. `ask` stands for the
// dialog (Ok pressed, text).
bool debugModeFromPassword(const std::pair<bool, QString>& answer);

QLabel* showSplash(const QString& file = {});
// Null when there is nothing to animate.
QAbstractAnimation* splashAnimation(QLabel* splash, QWidget* logo);

// FLUXA_QUIT_WHEN_SHOWN=1 in the environment: the program quits through its
// normal quit as soon as the window is shown, so that scripts can check
// that it starts (a box that asks something still waits for its answer).
bool quitWhenShownRequested();

// The whole start: parse, choose, launch, quit; returns the exit code.
int fluxaMain(int argc, char** argv);
