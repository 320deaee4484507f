#pragma once
// Process-wide settings: constants every module reads, the application's
// folders and files, the readable image extensions, the console header, the
// package metadata and the small path and identity helpers.
//
// Call loadFluxaPypacks() once per process, after the application object is
// built and before any window exists.

#include "core/PrintQZ.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <exception>
#include <optional>

// ---------------------------------------------------------------- package

// Package metadata; the contact address is a setting.
QString currentVersion(); // "0.2.6"
int packageYear();
QString contactAddress();

// Settings of the program (addresses, password hash). A value comes from the
// environment variable FLUXA_<KEY> (upper case, "/" as "_") when it is set,
// else from the user's settings file, else from the default.
QVariant fluxaSetting(const QString& key, const QVariant& defaultValue);
void setFluxaSetting(const QString& key, const QVariant& value);

// ---------------------------------------------------------------- switches

// Channel name -> on, built after the channels; the debug menu switches
// entries (GUI thread only).
ValueMap& printTypes();

// The debug-mode password is kept only as a salted SHA-256 hash in the
// setting "pwddbg": the salt in hex, "$", the hash of salt and password in hex.
QString pwddbgHash();
bool checkDebugPassword(const QString& password);

// ---------------------------------------------------------------- interface

#if defined(Q_OS_LINUX)
inline const QString fontName = QStringLiteral("sans-serif");
#else
inline const QString fontName = QStringLiteral("Arial");
#endif
inline constexpr int fontPixelSize = 14;
inline constexpr std::array<int, 2> fontPixelSize_lim{8, 20};
inline constexpr int dfontLog = 2;
inline constexpr bool Flag_SHOWSPLASH = false;
inline constexpr bool Flag_GRAPHICS = true;
inline constexpr bool Flag_NATIVEDIALOGS = true;
inline constexpr bool Flag_DISABLE_onUpdate = false;
inline constexpr bool Flag_GROUPSEPARATOR = true;
inline constexpr int time_ScrollBar = 250;        // ms
inline constexpr double time_callback2_async = 0; // s
inline constexpr int time_showSplashOnTop = 250;  // ms
inline constexpr double deltaTimePlot = 0.75;     // s

// ---------------------------------------------------------------- processing

int NUMTHREADS_MAX(); // logical processors, at least 1
inline constexpr int NUMTHREADS_gFluxa = 0;
inline constexpr double ParFor_sleepTime = 0.1;  // s
inline constexpr double SleepTime_Workers = 0.5; // s
// 1 while a stop of the running step is requested.
inline std::atomic<int> FlagStopWorkers{0};

// ---------------------------------------------------------------- folders

inline constexpr bool Flag_ISEXE = true;
// The application's own data files (icons, change history, news) are
// compiled in as Qt resources: read-only wherever the program is installed.
QString foldFluxa(); // ":/"
QString exeFolder(); // folder of the executable, ending in "/"
// Writable folder for what the program writes at run time, ending in "/".
QString userDataFolder();
QString icons_path();
QString fileChanges();
QStringList fileWhatsNew(); // [news file, name it gets once shown]
QString lastcfgname();
QString pro_path();
inline const QString custom_list_file = QStringLiteral("pro_list.txt");
QString EXEurl();
// Where the README is looked for: beside the program, where the build
// places it, then the build's own copy (the setting "buildReadme"), for a
// program copied elsewhere without it.
QStringList readmePlaces();
// The first of those that is there; empty when none is. The guide and both
// example-data buttons open it unless their settings say otherwise; its
// "Test images" section makes example data with the project's generators.
QString readmeFile();

// Display order of the process combos (names: process_items()).
inline const QList<int> process_ord{0, 1, 2, 3, 4, 5};

// ---------------------------------------------------------------- images

// Lower-case extensions with the dot of every format we can read: libtiff
// for TIFF, QImageReader for the rest; sorted.
const QStringList& supported_exts();
// Filter of image open dialogs.
const QString& text_filter();

// ---------------------------------------------------------------- header

QString Fluxa_Header();

// ---------------------------------------------------------------- helpers

// Folder path in normal form: forward slashes, exactly one trailing "/",
// "./" when empty. A leading "//" (network share) is kept.
QString myStandardPath(const QString& path);
// The same, absolute: a relative path is taken from the working folder.
// Saved records keep folders this way, so that a workspace opened from
// another working folder still finds them.
QString myAbsolutePath(const QString& path);
// File root in normal form: forward slashes, no trailing "/" added.
QString myStandardRoot(const QString& root);
// Paths matching a shell wildcard in their last component ("*", "?",
// "[...]"; names beginning with a dot only for a pattern that does), with
// "\" turned into "/", sorted by their lower-case form (stable). The folder
// part is taken literally. A missing or unreadable folder gives an empty list.
QStringList findFiles_sorted(const QString& pattern);

struct Identifier {
    QString id;      // identity text
    QString user;    // "<os>-<user>"
    QString version; // package version
};
// Identity text of a new workspace ("wksp"), project ("proj"), process or
// run ("proc").
Identifier identifierName(const QString& typeObject = QStringLiteral("proc"));
QString platformName(); // "Linux", "Windows", "Darwin", ...
QString userName();     // USER, else USERNAME, else empty

// Plain text of a rich text (GUI thread only).
QString toPlainText(const QString& text);

// ---------------------------------------------------------------- set-up

// Idempotent; see the header comment.
void loadFluxaPypacks();

// Qt message handler: drops painter noise, prints the rest on the console.
class QMessageLogContext;
void custom_qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Installs the handler that prints the call stack when the process dies of a
// fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, ...); idempotent.
void installFatalErrorHandler();

// ---------------------------------------------------------------- report

// Text report of an exception (the given one, or the one being handled),
// or an empty text when flagMessage is false (default: the debug flag). In
// debug mode the report is also printed. Never throws.
QString printException(const QString& stringa = {}, std::optional<bool> flagMessage = std::nullopt,
                       std::exception_ptr exception = nullptr);
// Message of an exception (the given one, or the one being handled): what()
// of a standard exception, else a generic text. Never throws.
QString exceptionMessage(std::exception_ptr exception = nullptr);
