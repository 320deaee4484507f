#include "app/Fluxa_start.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using Mode = StartChoice::Mode;

struct Case {
    QStringList args;
    Mode mode;
    int exitCode;
    QString outputHas;
};

} // namespace

TEST(CommandLine, Table) {
    const Case cases[] = {
        {{}, Mode::run, 0, {}},
        {{"-c"}, Mode::cleanRun, 0, {}},
        {{"--clean"}, Mode::cleanRun, 0, {}},
        {{"-d"}, Mode::debugRun, 0, {}},
        {{"--debug"}, Mode::debugRun, 0, {}},
        // Clean wins and asks no password.
        {{"-c", "-d"}, Mode::cleanRun, 0, {}},
        {{"-cd"}, Mode::cleanRun, 0, {}},
        {{"-h"}, Mode::exit, 0, "Clean the configuration file before starting"},
        {{"--help"}, Mode::exit, 0, "Launch in debug mode"},
        {{"-x"}, Mode::exit, 2, "error: Unknown option 'x'"},
        {{"--verbose"}, Mode::exit, 2, "error: Unknown option 'verbose'"},
        {{"extra"}, Mode::exit, 2, "error: unrecognized arguments: extra"},
    };
    for (const Case& c : cases) {
        const StartChoice choice = parseFluxaCommandLine(QStringList{"/opt/fluxa/fluxa"} + c.args);
        const QString label = c.args.join(' ');
        EXPECT_EQ(choice.mode, c.mode) << label.toStdString();
        EXPECT_EQ(choice.exitCode, c.exitCode) << label.toStdString();
        if (!c.outputHas.isEmpty()) {
            EXPECT_TRUE(choice.output.contains(c.outputHas)) << label.toStdString() << "\n" << choice.output.toStdString();
            // Help and errors both show the usage under the program's name.
            EXPECT_TRUE(choice.output.startsWith("Usage: Fluxa_Tesvi [options]")) << choice.output.toStdString();
        }
    }
}

TEST(DebugPassword, OnlyAConfirmedCorrectPasswordTurnsDebugOn) {
    const QByteArray salt = QByteArray::fromHex("a1b2c3");
    const QByteArray hash = QCryptographicHash::hash(salt + "Debug4Testing", QCryptographicHash::Sha256).toHex();
    qputenv("FLUXA_PWDDBG", "a1b2c3$" + hash);
    EXPECT_TRUE(debugModeFromPassword({true, "Debug4Testing"}));
    EXPECT_FALSE(debugModeFromPassword({false, "Debug4Testing"})) << "Cancel means normal mode";
    EXPECT_FALSE(debugModeFromPassword({true, "debug4testing"}));
    EXPECT_FALSE(debugModeFromPassword({true, QString()}));
    qunsetenv("FLUXA_PWDDBG");
}
