/*
 * Takes the program from its command line to the event loop and out again. The arguments are
 * parsed before a QApplication exists, so help and usage errors end the process without a window.
 * Otherwise fluxaMain sets up Qt, removes the last workspace file if asked to, and calls
 * launchFluxa, which shows the splash, builds the main window and blocks in the event loop.
 * quitFluxa must follow launchFluxa, because it puts back the window icon that launchFluxa stored
 * in pyicon.
 */
#include "app/Fluxa_start.h"
#include "app/LastWorkspaceLock.h"
#include "app/QuitSignals.h"
#include "app/StartSplash.h"

#include "app/gFluxa.h"
#include "app/HelpAndNews.h"
#include "app/ReleaseAndRelaunch.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/homeProblems.h"
#include "gui/AppLook.h"
#include "gui/gPalette.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int splashMaxSize = 360;
constexpr int splashMargin = 23;
constexpr int passwordDialogWidth = 300;
constexpr int wrongPasswordMs = 5000;

QIcon pyicon;

// Flushed at once, so the text also appears promptly when stdout is a buffered pipe.
void out(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

// ================================================================ command line

StartChoice parseFluxaCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption clean({QStringLiteral("c"), QStringLiteral("clean")},
                                   QStringLiteral("Clean the configuration file before starting"));
    const QCommandLineOption debug({QStringLiteral("d"), QStringLiteral("debug")}, QStringLiteral("Launch in debug mode"));
    parser.addOption(clean);
    parser.addOption(debug);

    // The usage names the program as its users know it.
    QString usage = parser.helpText();
    const qsizetype eol = usage.indexOf(QLatin1Char('\n'));
    // Replaces only the first line, which holds Qt's own program name; the list of options after
    // it is kept.
    usage = QStringLiteral("Usage: Fluxa_Tesvi [options]") + usage.mid(eol);

    StartChoice choice;
    // The parser takes the first entry as the program name, so an empty list is given one.
    if (!parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("fluxa")} : arguments)) {
        choice.mode = StartChoice::Mode::exit;
        choice.exitCode = 2;
        choice.output = usage + QStringLiteral("\nFluxa_Tesvi: error: ") + parser.errorText() + QLatin1Char('\n');
        return choice;
    }
    if (!parser.positionalArguments().isEmpty()) {
        choice.mode = StartChoice::Mode::exit;
        choice.exitCode = 2;
        choice.output = usage + QStringLiteral("\nFluxa_Tesvi: error: unrecognized arguments: ") +
                        parser.positionalArguments().join(QLatin1Char(' ')) + QLatin1Char('\n');
        return choice;
    }
    // Tested after the errors: -h together with a stray argument reports the argument and exits
    // with 2.
    if (parser.isSet(help)) {
        choice.mode = StartChoice::Mode::exit;
        choice.output = usage;
        return choice;
    }
    // Clean wins over debug: -cd is read as -c and -d and gives cleanRun, so no password is asked.
    if (parser.isSet(clean)) choice.mode = StartChoice::Mode::cleanRun;
    else if (parser.isSet(debug)) choice.mode = StartChoice::Mode::debugRun;
    return choice;
}

// ================================================================ splash

QLabel* showSplash(const QString& file) {
    const QString path = file.isEmpty() ? icons_path() + QStringLiteral("logo_Fluxa_completo.png") : file;
    QPixmap picture(path);
    // Only shrinks: a picture of 720 by 360 becomes 360 by 180, while one of 200 by 100 keeps its
    // size.
    if (picture.width() > splashMaxSize || picture.height() > splashMaxSize)
        picture = picture.scaled(splashMaxSize, splashMaxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* splash = new QLabel;
    splash->setWindowFlags(Qt::FramelessWindowHint | Qt::SplashScreen);
    splash->setAttribute(Qt::WA_NoSystemBackground);
    splash->setAttribute(Qt::WA_TranslucentBackground);
    // Closing the label also deletes it, so a holder of the returned pointer must not use it after
    // close().
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->setPixmap(picture);
    splash->setScaledContents(true);
    splash->resize(picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->geometry().center() - QPoint(picture.width() / 2, picture.height() / 2));
    splash->show();
    return splash;
}

// Moves and resizes the splash until its picture covers the logo in the window, then shows the
// logo in its place. Returns null, with nothing started, when either widget is missing or the
// splash has no width.
QAbstractAnimation* splashAnimation(QLabel* splash, QWidget* logo) {
    if (!splash || !logo) return nullptr;
    const double Ws = splash->width(), Hs = splash->height(), Wl = logo->width();
    if (Ws <= 0) return nullptr;
    // The splash picture has a margin that shrinks with it. For a splash of 360 by 180 and a logo
    // 180 wide, ml is 11.5, wl is 203 and hl is 101.5, so the final size is 203 by 101 and the
    // left edge lies 11 pixels left of the logo.
    const double ml = Wl / Ws * splashMargin;
    const double wl = Wl + 2 * ml;
    const double hl = wl / Ws * Hs;
    // The splash is a window of its own and needs screen coordinates, which are right only once
    // the main window has its place.
    const QPoint target = logo->mapToGlobal(QPoint(0, 0)) - QPoint(int(ml), 0);

    // As a child of the splash, the group is deleted with it if the splash goes first.
    auto* group = new QParallelAnimationGroup(splash);
    auto* pos = new QPropertyAnimation(splash, "pos", group);
    pos->setEndValue(target);
    pos->setDuration(time_showSplashOnTop);
    auto* size = new QPropertyAnimation(splash, "size", group);
    size->setEndValue(QSize(int(wl), int(hl)));
    size->setDuration(time_showSplashOnTop);
    group->addAnimation(pos);
    group->addAnimation(size);
    // The window, and its logo, may be gone before the animation ends.
    QObject::connect(group, &QParallelAnimationGroup::finished, splash, [splash, logo = QPointer<QWidget>(logo)] {
        splash->hide();
        if (logo) logo->show();
        splash->close();
    });
    // The group deletes itself when it stops, so the returned pointer is valid only while the
    // animation runs.
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}

// ================================================================ launch

bool debugModeFromPassword(const std::pair<bool, QString>& answer) {
    // After Cancel the text is not checked at all.
    return answer.first && checkDebugPassword(answer.second);
}

namespace {
// Printed as they were met, and told in the window once: the user does not
// see the console.
void tellHomeProblems(QWidget& window) {
    const QStringList problems = takeHomeProblems();
    if (!problems.isEmpty()) warningDialog(&window, problems.join(QStringLiteral("\n\n")));
}
} // namespace

void launchFluxa(QApplication& app, const LaunchOptions& options) {
    out(QStringLiteral("\n") + Fluxa_Header() + QStringLiteral("Starting the interface...\n"));
    setFluxaStyleAndFont();
    pyicon = QApplication::windowIcon();
    const QIcon appIcon(icons_path() + QStringLiteral("icon_Fluxa.png"));
    QApplication::setWindowIcon(appIcon);

    StartSplash splash;
    // The event loop is not running yet, so pending events are handled here to let the splash
    // appear before the window is built.
    QApplication::processEvents();

    const QPalette standardPalette = captureSystemPalette();
    // Full debug channels are silenced for the whole run as far as the Debug menu goes, since
    // DebugMode gives them no switch.
    for (const QString& name : pri.channelNames())
        if (ColorPrint* c = pri.channel(name); c && c->flagFullDebug()) c->setPrio(PrintQZPriority::never);

    bool flagDebug = false;
    if (options.flagInputDebug) {
        InputOptions ask;
        ask.icon = appIcon;
        ask.palette = standardPalette;
        ask.width = passwordDialogWidth;
        ask.flagPassword = true;
        const auto answer =
            inputDialog(nullptr, QStringLiteral("Debug"), QStringLiteral("Insert password for debug mode:"), ask);
        flagDebug = debugModeFromPassword(answer);
        // Cancel chooses normal mode; only a wrong password confirmed is told.
        if (answer.first && !flagDebug) {
            WarningOptions w;
            w.time_milliseconds = wrongPasswordMs;
            w.icon = appIcon;
            warningDialog(nullptr, QStringLiteral("Password for debug mode is wrong!\nFluxa will be started in normal mode."), w);
        }
    }

    // The password stands over the splash; any later box closes it first.
    splash.giveWayToBoxes();
    gFluxa window(flagDebug, &app, standardPalette);
    // Declared after window and therefore destroyed before it: the handler refers to window and
    // must not outlive it.
    const QuitSignals signalsToEnd([&window](int signal) { window.quitOnSignal(signal); });
    // A finding of the last run is told before the window shows; the new
    // check runs in the background and never holds the start.
    window.release()->checkLatestVersion();
    window.setSplash(splash.label());
    splash.stayOnTopOf(window.form().logo);

    window.show();
    splash.land();
    out(QStringLiteral("\nWelcome to Fluxa!\nEnjoy it!\n"));
    window.form().button_packissue->hide();
    if (QFile::exists(fileWhatsNew().value(0))) window.help()->whatsNew();
    tellHomeProblems(window);
    if (options.whenShown) options.whenShown(window);
    // A signal met in a box of the start (What's new) has quit already: a
    // loop started now would wait for ever.
    if (!window.FlagClosing()) QApplication::exec();
}

void quitFluxa(QApplication& app, bool flagPrint) {
    QApplication::setWindowIcon(pyicon);
    app.quit();
    // Printed before the wait below, so the farewell does not hang on instances that are still
    // running.
    if (flagPrint) out(QStringLiteral("\nFluxa closed.\nSee you soon!\n"));
    // Instances started from this one keep it alive until they end.
    while (runningChildrenOf(&app) > 0) QThread::msleep(100);
}

bool quitWhenShownRequested() {
    // An unset variable or text that is no number reads as 0, so neither requests the automatic
    // close.
    return qEnvironmentVariableIntValue("FLUXA_QUIT_WHEN_SHOWN") == 1;
}

int fluxaMain(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartChoice choice = parseFluxaCommandLine(arguments);
    if (choice.mode == StartChoice::Mode::exit) {
        // Usage errors go to stderr and help to stdout, so redirected help output is not mixed
        // with errors.
        std::FILE* stream = choice.exitCode == 0 ? stdout : stderr;
        std::fputs(choice.output.toLocal8Bit().constData(), stream);
        return choice.exitCode;
    }
    try {
        // Installed before QApplication is built, so that messages from its construction reach the
        // handler too.
        qInstallMessageHandler(custom_qt_message_handler);
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Fluxa"));
        loadFluxaPypacks();
        // The lock object lives only for the removal, so it is gone before launchFluxa builds the
        // window.
        if (choice.mode == StartChoice::Mode::cleanRun && QFile::exists(lastcfgname())) {
            // Only a file no other running window keeps is removed.
            if (!LastWorkspaceLock(lastcfgname()).removeFile())
                out(QStringLiteral("The last workspace is kept: another Fluxa window uses it.\n"));
        }
        LaunchOptions options;
        options.flagInputDebug = choice.mode == StartChoice::Mode::debugRun;
        if (quitWhenShownRequested())
            options.whenShown = [](gFluxa& window) {
                // whenShown runs before exec, where a quit would have no effect. The zero timer
                // moves the close into the running event loop, and passing window as context drops
                // the call if the window is destroyed first.
                QTimer::singleShot(0, &window, [&window] { window.correctClose(); });
            };
        launchFluxa(app, options);
        quitFluxa(app);
    } catch (...) {
        // The window and the application are already destroyed at this point, so the error goes to
        // the console. Code 1 tells it apart from 2, a bad command line.
        out(QStringLiteral("Error:\n") + printException(QString(), true) + QStringLiteral("\n\n\nPlease close this window\n"));
        return 1;
    }
    return 0;
}
