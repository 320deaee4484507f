/*
 * Checks the non-graphical base of the program: path and file-name helpers, settings, identifiers,
 * exception reports and the handler for fatal signals. Tests that depend on the environment change
 * it through EnvGuard, which puts the old value back at the end of its scope. State shared by the
 * whole process, such as the working folder, a stored setting or the debug flag, is reset by hand,
 * because later tests read it. Reports are produced inside a catch block or from a saved exception
 * pointer. The crash test cannot run in its own process, so it starts this same program as a
 * child, lets the child crash and examines its error output.
 */
#include "PrintCapture.h"

#include "core/Fluxa_pypacks.h"
#include "core/Fluxa_trace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Creates an empty file, or empties an existing one. The folder must exist already, as opening the
// file does not create it.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Sets or unsets an environment variable for the life of the object.
class EnvGuard {
public:
    // The initialisers read the old state before the body changes it. had_ is kept beside old_ so
    // that a variable that was set but empty is restored as empty and not removed.
    EnvGuard(const char* name, const std::optional<QByteArray>& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Guards on the stack are destroyed in reverse order, so two of them on the same variable
    // unwind correctly: the later one restores what the earlier one had set.
    ~EnvGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Holds the pointer and does not copy the name, so the string must outlive the guard. The
    // callers pass literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(PathHelpers, StandardPath) {
    // Backslashes become slashes, repeats shrink to one and a single slash ends the path. Exactly
    // two leading slashes stay, as they mark a network share, while "///x" becomes "/x/". Blanks
    // are cut at the end but kept at the front, and a path with nothing left becomes "./".
    const std::vector<std::pair<QString, QString>> cases{
        {"C:\\data\\run1", "C:/data/run1/"},
        {"a//b///", "a/b/"},
        {"", "./"},
        {"   ", "./"},
        {"/", "/"},
        {"./", "./"},
        {"data", "data/"},
        {"data\\", "data/"},
        {"a\\\\b", "a/b/"},
        {"  lead", "  lead/"},
        {"//server/share", "//server/share/"},
        {"\\\\server\\share\\", "//server/share/"},
        {"//server//share//", "//server/share/"},
        {"///x", "/x/"},
        {"dir/Ünïcode \t", "dir/Ünïcode/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(myStandardPath(in), out) << in.toStdString();
}

TEST(PathHelpers, AbsolutePathResolvesAgainstTheWorkingFolder) {
    QTemporaryDir tmp;
    // The working folder belongs to the whole process, so it is remembered here and set back on
    // the last line.
    const QString before = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    // The temporary folder may be reached through a symbolic link, while the system reports the
    // working folder with links resolved. The canonical path makes both sides comparable.
    const QString expected = QDir(tmp.path()).canonicalPath() + QStringLiteral("/images/");
    EXPECT_EQ(myAbsolutePath(QStringLiteral("./images")), expected);
    EXPECT_EQ(myAbsolutePath(QStringLiteral("images\\")), expected);
    EXPECT_EQ(myAbsolutePath(QStringLiteral("./")), QDir(tmp.path()).canonicalPath() + QStringLiteral("/"));
    // An absolute path ignores the working folder and just gets its closing slash, even though
    // this folder need not exist.
    EXPECT_EQ(myAbsolutePath(QStringLiteral("/abs/x")), QStringLiteral("/abs/x/"));
    QDir::setCurrent(before);
}

TEST(PathHelpers, StandardRoot) {
    // A root is the beginning of file names, so no slash is added: "out\\run_" becomes "out/run_",
    // ready for a number to follow. An empty root stays empty, where myStandardPath would return
    // "./".
    const std::vector<std::pair<QString, QString>> cases{
        {"out\\run_", "out/run_"}, {"out/", "out/"},          {"out ", "out"}, {"", ""},
        {"a//b//c_", "a/b/c_"},    {"//srv//a_", "//srv/a_"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(myStandardRoot(in), out) << in.toStdString();
}

TEST(PathHelpers, FindFilesSortedIgnoresCaseAndHiddenNames) {
    QTemporaryDir tmp;
    const QString d = tmp.path() + "/";
    for (const char* n : {"B.png", "a.png", "C.png", ".hidden.png", "x.txt", "noext", "b1.png", "b2.png"})
        touch(d + n);
    // A folder whose name matches the pattern is listed like a file.
    QDir(d).mkdir("sub.png");

    // Checks that the results carry the folder exactly as it was given, then cuts it off so that
    // the lists below show bare names.
    auto names = [&](const QString& pattern) {
        QStringList out;
        for (const QString& p : findFiles_sorted(d + pattern)) {
            EXPECT_TRUE(p.startsWith(d));
            out << p.mid(d.size());
        }
        return out;
    };
    // Plain character order would put the capitals B and C before a. Ignoring case gives a, B, b1,
    // b2, C.
    EXPECT_EQ(names("*.png"), QStringList({"a.png", "B.png", "b1.png", "b2.png", "C.png", "sub.png"}));
    // The pattern demands a dot, so "noext" is left out. The hidden file is left out too, as it
    // takes a pattern that itself begins with a dot.
    EXPECT_EQ(names("*.*"), QStringList({"a.png", "B.png", "b1.png", "b2.png", "C.png", "sub.png", "x.txt"}));
    EXPECT_EQ(names(".*"), QStringList({".hidden.png"}));
    EXPECT_EQ(names("b?.png"), QStringList({"b1.png", "b2.png"}));
    // An exclamation mark inside the brackets negates the set, so b1.png drops out.
    EXPECT_EQ(names("b[!1].png"), QStringList({"b2.png"}));
    EXPECT_EQ(names("x.txt"), QStringList({"x.txt"}));
    EXPECT_TRUE(names("missing.txt").isEmpty());
    // A missing folder gives an empty list and not an error.
    EXPECT_TRUE(findFiles_sorted(d + "no such folder/*.*").isEmpty());
}

TEST(PathHelpers, FindFilesSortedTakesTheFolderLiterally) {
    QTemporaryDir tmp;
    // Brackets are wildcards in a file pattern, and "[1]" would match just the character 1. The
    // folder part must be taken as it stands for the file to be found. The backslash at its end
    // returns as a slash.
    const QString d = tmp.path() + "/run[1] (a)\\";
    ASSERT_TRUE(QDir(tmp.path()).mkdir("run[1] (a)"));
    touch(tmp.path() + "/run[1] (a)/img1.png");
    EXPECT_EQ(findFiles_sorted(d + "*.png"), QStringList{tmp.path() + "/run[1] (a)/img1.png"});
}

TEST(Settings, ImageExtensionsAndFilter) {
    // The list must be sorted, in lower case and with a leading dot, and the filter text below is
    // expected to hold one entry for each extension.
    const QStringList& exts = supported_exts();
    for (const char* e : {".tif", ".tiff", ".png", ".jpg", ".bmp"})
        EXPECT_TRUE(exts.contains(e)) << e;
    QStringList sorted = exts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(exts, sorted);
    for (const QString& e : exts) {
        EXPECT_TRUE(e.startsWith('.'));
        EXPECT_EQ(e, e.toLower());
    }
    const QString& f = text_filter();
    const QString common = "Common image files (*.bmp *.gif *.ico *.jpeg *.jpg *.png *.tif *.tiff *.webp);;";
    ASSERT_TRUE(f.startsWith(common));
    // The entries are separated by a blank and two semicolons. A separator after the last one
    // would add an empty entry and break the comparison of the counts.
    const QStringList entries = f.mid(common.size()).split(" ;;");
    ASSERT_EQ(entries.size(), exts.size());
    EXPECT_TRUE(entries.contains("png (*.png)"));
}

TEST(Settings, HeaderAndPackage) {
    EXPECT_EQ(currentVersion(), "0.2.6");
    const QString h = Fluxa_Header();
    EXPECT_TRUE(h.startsWith("Fluxa - version 0.2.6\n"));
    EXPECT_TRUE(h.contains("\nemail: " + contactAddress() + "\n"));
    EXPECT_TRUE(h.endsWith("\n" + QString(40, '*') + "\n"));
}

TEST(Settings, EnvironmentOverridesStoredValueOverridesDefault) {
    // A value set on the machine running the tests would hide both the default and the stored one,
    // so the variable is removed first.
    EnvGuard noEnv("FLUXA_PACKAGE_CONTACT", std::nullopt);
    const QString builtIn = contactAddress();
    EXPECT_FALSE(builtIn.isEmpty());
    // Outlives the test unless it is overwritten. The default was read beforehand so that the last
    // line can store it again for the tests that compare with contactAddress().
    setFluxaSetting("package/contact", "stored@example.org");
    EXPECT_EQ(contactAddress(), "stored@example.org");
    {
        // The variable name follows from the setting: "package/contact" is looked up as
        // FLUXA_PACKAGE_CONTACT. Once this scope ends the stored value applies again.
        EnvGuard env("FLUXA_PACKAGE_CONTACT", QByteArray("env@example.org"));
        EXPECT_EQ(contactAddress(), "env@example.org");
    }
    setFluxaSetting("package/contact", builtIn);
}

TEST(Settings, DebugPasswordIsCheckedAgainstItsSaltedHash) {
    // Salt in hexadecimal, a dollar sign, then the 64 hexadecimal digits of a SHA-256 value, which
    // has 32 bytes.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]+\\$[0-9a-f]{64}$").match(pwddbgHash()).hasMatch());
    const QByteArray salt = QByteArray::fromHex("00ff10");
    // The salt enters the hash as the three bytes 00 ff 10 placed before the password, not as the
    // six characters that spell them.
    const QByteArray hash = QCryptographicHash::hash(salt + "s3cret", QCryptographicHash::Sha256).toHex();
    {
        // Salt and hash are given in capitals here, so the check must not depend on the case of
        // the hexadecimal digits. The case of the password does count.
        EnvGuard env("FLUXA_PWDDBG", "00FF10$" + hash.toUpper());
        EXPECT_TRUE(checkDebugPassword("s3cret"));
        EXPECT_FALSE(checkDebugPassword("S3cret"));
        EXPECT_FALSE(checkDebugPassword(""));
    }
    {
        // The bare hash of the password (no salt) is not accepted.
        const QByteArray bare = QCryptographicHash::hash("s3cret", QCryptographicHash::Sha256).toHex();
        EnvGuard env("FLUXA_PWDDBG", bare);
        EXPECT_FALSE(checkDebugPassword("s3cret"));
    }
}

TEST(Settings, PrintTypesFollowTheStartPriorities) {
    const ValueMap& t = printTypes();
    for (const char* on : {"Info", "Error"})
        EXPECT_TRUE(t.at(on).toBool()) << on;
    for (const char* off : {"Time", "IOError", "Process", "Callback", "TABparDiff", "PlotTime", "Coding"})
        EXPECT_FALSE(t.at(off).toBool()) << off;
}

TEST(Settings, RunTimeFilesLiveInTheUserDataFolder) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_TRUE(lastcfgname().startsWith(data)) << lastcfgname().toStdString();
    EXPECT_TRUE(lastcfgname().endsWith("/lastWorkSpace.fluxa_wksp"));
    EXPECT_TRUE(pro_path().startsWith(data));
    EXPECT_TRUE(pro_path().endsWith("/pro/"));
    EXPECT_TRUE(fileWhatsNew().at(1).startsWith(data));
    // Paths that start with ":/" lead into the resources compiled into the program, so the icons
    // need no folder on disk.
    EXPECT_TRUE(icons_path().startsWith(":/"));
    // Must come before the next check: after this call the folder has to exist, while pro_path()
    // by itself is just a name.
    loadFluxaPypacks();
    EXPECT_TRUE(QDir(pro_path()).exists());
    EXPECT_GE(NUMTHREADS_MAX(), 1);
}

TEST(Identity, IdentifierName) {
    // Fixes the user name to one without an underscore, because the underscores in the identifier
    // are counted below.
    EnvGuard user("USER", QByteArray("tester"));
    const Identifier a = identifierName();
    EXPECT_EQ(a.version, "0.2.6");
    EXPECT_EQ(a.user, platformName() + "-tester");
    EXPECT_TRUE(a.id.startsWith("Fluxa-v0.2.6_" + platformName() + "-tester_"));
    // The parts are the version, the platform with the user, the time, the word proc, the process
    // numbers and a 36-character unique id. Six parts are joined by five underscores.
    EXPECT_EQ(a.id.count('_'), 5);
    EXPECT_TRUE(QRegularExpression("_\\d{4}/\\d\\d/\\d\\d-\\d\\d:\\d\\d:\\d\\d_proc_\\d+-\\d+_[0-9a-f-]{36}$")
                    .match(a.id)
                    .hasMatch())
        << a.id.toStdString();
    // Two calls within the same second share the version, user and time, so the unique id at the
    // end has to tell them apart.
    EXPECT_NE(identifierName().id, a.id);
    EXPECT_TRUE(identifierName("wksp").id.contains("_wksp_"));
}

TEST(Identity, MissingUserNameGivesAnEmptyName) {
    EnvGuard user("USER", std::nullopt);
    EnvGuard username("USERNAME", std::nullopt);
    EXPECT_EQ(identifierName().user, platformName() + "-");
    // A second guard on the same variable. It is destroyed first and unsets the variable, then the
    // earlier guard brings back the original state. With USER missing, the name now comes from
    // USERNAME.
    EnvGuard windows("USERNAME", QByteArray("win"));
    EXPECT_EQ(userName(), "win");
}

TEST(Settings, PlainTextOfRichText) {
    EXPECT_EQ(toPlainText("<b>bold</b> and <i>it</i>"), "bold and it");
}

// ---------------------------------------------------------------- report

TEST(ExceptionReport, EmptyAndSilentWithDefaultsOutsideDebug) {
    // The silence checked here holds outside debug mode alone, so a flag left on by another test
    // must stop this one.
    ASSERT_FALSE(flagDebug());
    PrintCapture cap;
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        EXPECT_TRUE(printException().isEmpty());
    }
    EXPECT_TRUE(cap.lines().empty());
}

namespace {
// Kept out of line so that the throw happens one call below the test, as it would in real code.
[[gnu::noinline]] void failDeep() {
    throw std::runtime_error("boom");
}
} // namespace

TEST(ExceptionReport, TextOfTheHandledException) {
    QString r;
    try {
        failDeep();
    } catch (...) {
        // The first argument is copied into the report ahead of the stack. The second asks for a
        // report even though debug mode is off.
        r = printException("while testing\n", true);
    }
    const QString contact = "Please send this report to " + contactAddress();
    EXPECT_TRUE(r.startsWith(contact)) << r.toStdString();
    EXPECT_TRUE(r.contains(".\n\n***** Fluxa Exception *****  time=")) << r.toStdString();
    EXPECT_TRUE(r.contains("\nwhile testing\n***** ")) << r.toStdString();
    EXPECT_TRUE(r.contains("std::runtime_error: boom\n")) << r.toStdString();
    EXPECT_TRUE(r.contains("test_Fluxa_pypacks.cpp\", line ")) << r.toStdString();
    // The functions that collect the stack are themselves on it, and their frames must not appear
    // in the report.
    EXPECT_FALSE(r.contains("Fluxa_trace.cpp")) << r.toStdString();
    EXPECT_TRUE(r.endsWith("***** Fluxa Exception -> End *****\n"));
}

// A frame's source as its object records it, wherever the object was
// compiled (the compiler cache serves objects compiled in other folders),
// is found in these sources; a file of no folder of ours is not.
TEST(ExceptionReport, FramesNameTheirOwnSourceWhereverTheObjectWasCompiled) {
    // The expected full name for the accepted cases, whatever folder the recorded name starts
    // from. An empty result means that the frame is not one of the program's own, and the report's
    // own source is treated that way too.
    const std::string own = FLUXA_SOURCE_DIR "tests/core/test_Fluxa_pypacks.cpp";
    const struct {
        const char* where;
        std::string recorded;
        std::string expected;
    } cases[] = {
        {"a build folder in the sources", "../tests/core/test_Fluxa_pypacks.cpp", own},
        {"a build folder two levels down", "../../tests/core/test_Fluxa_pypacks.cpp", own},
        {"a build folder beside the sources", "../fluxa/tests/core/test_Fluxa_pypacks.cpp", own},
        {"a build folder elsewhere", "../../../work/other/tests/core/test_Fluxa_pypacks.cpp", own},
        {"the full name", own, own},
        {"through another clone's build folder", "/work/other/build-asan/../tests/core/test_Fluxa_pypacks.cpp", own},
        {"this report's own file", FLUXA_SOURCE_DIR "core/Fluxa_trace.cpp", ""},
        {"a system header", "/usr/include/c++/12/bits/basic_string.h", ""},
        {"a library's source", "../sysdeps/nptl/libc_start_call_main.h", ""},
        {"no name", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ownSourceFile(c.recorded), c.expected) << c.where;
}

TEST(ExceptionReport, GivenNestedAndMissingExceptions) {
    std::exception_ptr given;
    try {
        try {
            throw std::invalid_argument("inner");
        } catch (...) {
            // Throws the outer exception with the inner one stored inside, so the report has to
            // follow that link to show both messages.
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        given = std::current_exception();
    }
    // The catch blocks have ended by now, so there is no current exception, and the report must
    // work from the pointer passed in.
    const QString r = printException({}, true, given);
    EXPECT_TRUE(r.contains("outer\n")) << r.toStdString();
    EXPECT_TRUE(r.contains("std::invalid_argument: inner\n")) << r.toStdString();

    // With neither a pointer nor a current exception the report is still complete, and says so
    // between its usual first and last lines.
    const QString none = printException({}, true);
    EXPECT_TRUE(none.contains("No exception is being handled.\n"));
    EXPECT_TRUE(none.endsWith("***** Fluxa Exception -> End *****\n"));
}

TEST(ExceptionReport, PrintedInDebugMode) {
    PrintCapture cap;
    // The flag holds for the whole process. It is switched off again before the checks, as
    // EmptyAndSilentWithDefaultsOutsideDebug requires it to be off.
    activateFlagDebug(true);
    QString r;
    try {
        throw std::logic_error("debug boom");
    } catch (...) {
        r = printException();
    }
    activateFlagDebug(false);
    EXPECT_TRUE(r.contains("std::logic_error: debug boom"));
    EXPECT_TRUE(cap.contains("debug boom"));
}

// ---------------------------------------------------------------- crash

namespace {
// Volatile, so the compiler cannot assume that it stays false and conclude that the recursion
// never returns.
volatile bool stopRecursion = false;

// Recursion that no optimiser turns into a loop: it ends on the guard page.
[[gnu::noinline]] int overflowStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (stopRecursion) return frame[0];
    return overflowStack(depth + 1) + frame[0];
}

// Real faults, not caught on the way by the undefined-behaviour checker.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void crashNow(const QByteArray& how) {
    installFatalErrorHandler();
    if (how == "SIGSEGV") {
        volatile int* p = nullptr;
        *p = 42;
    } else if (how == "SIGFPE") {
        // Volatile operands make the division happen at run time, where it raises the signal,
        // instead of being worked out or dropped by the compiler.
        volatile int one = 1, zero = 0;
        volatile int x = one / zero;
        (void)x;
    } else if (how == "SIGABRT") {
        std::abort();
    } else if (how == "SIGILL") {
        __builtin_trap();
    } else if (how == "SIGBUS") {
        std::raise(SIGBUS);
    } else if (how == "overflow on a thread") {
        // An overflowing thread has no room left for a signal handler, which therefore needs an
        // alternate stack. That stack is set per thread, so a plain thread and a pool thread are
        // tried separately.
        std::thread([] { overflowStack(0); }).join();
    } else if (how == "overflow on a pool thread") {
        QThreadPool pool;
        pool.start([] { overflowStack(0); });
        pool.waitForDone();
    }
    // Reached when the request is unknown or the fault did not end the process. It leaves at once
    // with status 0, which the parent counts as a failure.
    std::_Exit(0); // unknown request: a clean exit the parent reports
}
} // namespace

// The test starts itself again as a child that crashes on purpose.
TEST(FatalErrorHandler, CrashPrintsTheStackAndFails) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer the sanitizer owns the fatal signals (the handler is not installed)";
#endif
    // Comes before the loop because the child runs this same test. It crashes or exits here and so
    // never starts children of its own.
    if (qEnvironmentVariableIsSet("FLUXA_CRASH_CHILD")) crashNow(qgetenv("FLUXA_CRASH_CHILD"));
    for (const char* how : {"SIGSEGV", "SIGFPE", "SIGABRT", "SIGILL", "SIGBUS", "overflow on a thread",
                            "overflow on a pool thread"}) {
        // Chooses the function name to look for: overflowStack for the two thread cases, crashNow
        // for the others.
        const bool overflow = QByteArray(how).startsWith("overflow");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FLUXA_CRASH_CHILD", how);
        // Address Sanitizer would otherwise take these signals itself, and the program's own
        // handler would not be the one under test.
        env.insert("ASAN_OPTIONS",
                   "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0");
        child.setProcessEnvironment(env);
        // The filter limits the child to this one test, so its error output comes from the crash
        // and not from other tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=FatalErrorHandler.CrashPrintsTheStackAndFails"});
        ASSERT_TRUE(child.waitForFinished(60000)) << how;
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        // The child may die by the signal or leave with an error code after printing, and both
        // count as failing. Only a normal exit with status 0 is wrong.
        EXPECT_TRUE(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0) << how;
        EXPECT_TRUE(err.contains("Stack trace")) << how << "\n" << err.toStdString();
        // A stack overflow shows its innermost frames only.
        EXPECT_TRUE(
            err.contains(QRegularExpression(QStringLiteral("test_Fluxa_pypacks\\.cpp\", line \\d+, in .*%1")
                                                .arg(overflow ? "overflowStack" : "crashNow"))))
            << how << "\n"
            << err.toStdString();
    }
}

TEST(Settings, QtMessageFilterDropsPainterNoise) {
    // The handler writes to standard output, which is held back here. The final comparison is
    // exact, so a single character from either dropped message would fail it.
    testing::internal::CaptureStdout();
    custom_qt_message_handler(QtWarningMsg, QMessageLogContext(),
                              "QPainter::begin: Paint device returned engine == 0");
    custom_qt_message_handler(QtWarningMsg, QMessageLogContext(),
                              "QWidget::paintEngine: Should no longer be called");
    custom_qt_message_handler(QtWarningMsg, QMessageLogContext(), "a real warning");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a real warning\n");
}
