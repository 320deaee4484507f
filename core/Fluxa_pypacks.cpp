#include "core/Fluxa_pypacks.h"

#include "core/plainFile.h"
#include "core/homeProblems.h"
#include "core/procTools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#ifndef FLUXA_VERSION
#error "FLUXA_VERSION must be defined by the build"
#endif

// ---------------------------------------------------------------- package

QString currentVersion() {
    return QStringLiteral(FLUXA_VERSION);
}

int packageYear() {
    return 2025;
}

QString contactAddress() {
    return fluxaSetting(QStringLiteral("package/contact"), QStringLiteral("fluxa.support@example.org"))
        .toString();
}

namespace {
QSettings openSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Fluxa", "Fluxa");
}

// A few keys: a FIFO in the file's place held every start for ever, a file
// of hundreds of megabytes seconds.
constexpr qint64 kMaxSettingsFileBytes = qint64(1) << 20;

// False, told once, when the settings file is there but is no regular file
// of its bound: its values are taken as not given, and none is written over
// it (it is the user's to mend).
bool settingsReadable() {
    // Where QSettings keeps the file of openSettings(); naming it so does
    // not read it, as building the QSettings does.
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Fluxa/Fluxa.ini");
    if (!QFileInfo::exists(file)) return true;
    const QString why = unreadableFileReason(file, kMaxSettingsFileBytes);
    if (why.isEmpty()) return true;
    static std::atomic_flag told;
    if (!told.test_and_set()) {
        const QString problem =
            QStringLiteral("The settings file %1 is not read: %2. Fluxa goes on with its own settings.").arg(file, why);
        pri.Error.red(problem);
        noteHomeProblem(problem);
    }
    return false;
}

QByteArray environmentName(const QString& key) {
    QString name = QStringLiteral("FLUXA_") + key.toUpper();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name.toLatin1();
}
} // namespace

QVariant fluxaSetting(const QString& key, const QVariant& defaultValue) {
    const QByteArray env = environmentName(key);
    if (qEnvironmentVariableIsSet(env.constData())) return qEnvironmentVariable(env.constData());
    if (!settingsReadable()) return defaultValue;
    return openSettings().value(key, defaultValue);
}

void setFluxaSetting(const QString& key, const QVariant& value) {
    if (!settingsReadable()) return;
    QSettings s = openSettings();
    s.setValue(key, value);
    s.sync();
}

// ---------------------------------------------------------------- switches

ValueMap& printTypes() {
    static ValueMap types = printTypesOf(pri);
    return types;
}

QString pwddbgHash() {
    return fluxaSetting(QStringLiteral("pwddbg"),
                        QStringLiteral("1f6696fc46e41ae06c8a91d802635e57$"
                                       "47d41c9d7f7c90b6500e234b55b814bd7a29032fa1ace7c04a9cbcb3ab2d41dc"))
        .toString()
        .toLower();
}

bool checkDebugPassword(const QString& password) {
    // "salt$hash": hash = SHA-256 of the salt's bytes followed by the text.
    const QStringList parts = pwddbgHash().split(QLatin1Char('$'));
    if (parts.size() != 2 || parts[1].size() != 64) return false;
    const QByteArray salt = QByteArray::fromHex(parts[0].toLatin1());
    const QByteArray h = QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(h) == parts[1];
}

// ---------------------------------------------------------------- processing

int NUMTHREADS_MAX() {
    static const int n = std::max(1, QThread::idealThreadCount());
    return n;
}

// ---------------------------------------------------------------- folders

QString foldFluxa() {
    return QStringLiteral(":/");
}

QString exeFolder() {
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return myStandardPath(dir);
}

QString userDataFolder() {
    return myStandardPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Fluxa"));
}

QString icons_path() {
    return foldFluxa() + QStringLiteral("icons/");
}
QString fileChanges() {
    return foldFluxa() + QStringLiteral("Changes.txt");
}
QStringList fileWhatsNew() {
    return {foldFluxa() + QStringLiteral("whatsnew.txt"),
            userDataFolder() + QStringLiteral("whatwasnew.txt")};
}
QString lastcfgname() {
    return userDataFolder() + QStringLiteral("lastWorkSpace") + outExt::wksp;
}
QString pro_path() {
    return userDataFolder() + QStringLiteral("pro/");
}

QStringList readmePlaces() {
    return {exeFolder() + QStringLiteral("README.md"),
            fluxaSetting(QStringLiteral("buildReadme"), QStringLiteral(FLUXA_BUILD_README)).toString()};
}

QString readmeFile() {
    for (const QString& place : readmePlaces())
        if (QFileInfo(place).isFile()) return place;
    return {};
}

QString EXEurl() {
    return fluxaSetting(QStringLiteral("EXEurl"), QStringLiteral("https://example.org/fluxa/download"))
        .toString();
}

// ---------------------------------------------------------------- images

const QStringList& supported_exts() {
    static const QStringList exts = [] {
        QStringList out{QStringLiteral(".tif"), QStringLiteral(".tiff")}; // libtiff
        for (const QByteArray& f : QImageReader::supportedImageFormats())
            out << QLatin1Char('.') + QString::fromLatin1(f).toLower();
        out.removeDuplicates();
        std::sort(out.begin(), out.end());
        return out;
    }();
    return exts;
}

const QString& text_filter() {
    static const QString filter = [] {
        QStringList entries;
        for (const QString& e : supported_exts())
            entries << e.mid(1) + QStringLiteral(" (*") + e + QLatin1Char(')');
        return QStringLiteral(
                   "Common image files (*.bmp *.gif *.ico *.jpeg *.jpg *.png *.tif *.tiff *.webp);;") +
               entries.join(QStringLiteral(" ;;"));
    }();
    return filter;
}

// ---------------------------------------------------------------- header

QString Fluxa_Header() {
    return QStringLiteral("Fluxa - version ") + currentVersion() + QLatin1Char('\n') +
           QStringLiteral("Fluxa: particle image velocimetry for one and two cameras\n") +
           QStringLiteral(
               "Copyright (C) %1 the Fluxa developers. Free software under the GNU GPL v3 or later,\n")
               .arg(packageYear()) +
           QStringLiteral("with ABSOLUTELY NO WARRANTY.\n") + QStringLiteral("email: ") + contactAddress() +
           QLatin1Char('\n') + QString(40, QLatin1Char('*')) + QLatin1Char('\n');
}

// ---------------------------------------------------------------- helpers

namespace {
QString cutTrailingSpace(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    return s.left(end);
}

// Every run of "/" becomes one, except exactly two at the start: a network
// share (//server/share) must keep them.
QString collapseSlashes(const QString& s) {
    const bool share = s.startsWith(QStringLiteral("//")) && (s.size() == 2 || s.at(2) != QLatin1Char('/'));
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c != QLatin1Char('/') || !out.endsWith(QLatin1Char('/'))) out += c;
    if (share && out.size() > 1) out.prepend(QLatin1Char('/'));
    return out;
}
} // namespace

QString myStandardPath(const QString& path) {
    QString s = cutTrailingSpace(path);
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.isEmpty()) return QStringLiteral("./");
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    if (s.isEmpty()) return QStringLiteral("/");
    return collapseSlashes(s + QLatin1Char('/'));
}

QString myAbsolutePath(const QString& path) {
    return myStandardPath(QDir::cleanPath(QDir::current().absoluteFilePath(myStandardPath(path))));
}

QString myStandardRoot(const QString& root) {
    QString s = cutTrailingSpace(root);
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return collapseSlashes(s);
}

QStringList findFiles_sorted(const QString& pattern) {
    static const QRegularExpression backslashes(QStringLiteral("\\\\+"));
    QString p = pattern;
    p.replace(backslashes, QStringLiteral("/"));
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString folder = p.left(slash + 1);
    const QString namePattern = p.mid(slash + 1);
    if (namePattern.isEmpty()) return {};

    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!namePattern.contains(QRegularExpression(QStringLiteral("[*?\\[]"))))
        return dir.exists(namePattern) ? QStringList{p} : QStringList{};

#if defined(Q_OS_WIN)
    const auto cs = QRegularExpression::CaseInsensitiveOption;
#else
    const auto cs = QRegularExpression::NoPatternOption;
#endif
    const QRegularExpression rx(QRegularExpression::wildcardToRegularExpression(namePattern), cs);
    const bool dotPattern = namePattern.startsWith(QLatin1Char('.'));
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);

    std::vector<std::pair<QString, QString>> hits; // lower-case key, path
    hits.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')) && !dotPattern) continue;
        if (!rx.match(name).hasMatch()) continue;
        QString path = folder + name;
        hits.emplace_back(path.toLower(), std::move(path));
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    out.reserve(static_cast<qsizetype>(hits.size()));
    for (auto& h : hits)
        out << std::move(h.second);
    return out;
}

QString platformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Darwin");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    QString k = QSysInfo::kernelType();
    if (!k.isEmpty()) k[0] = k[0].toUpper();
    return k;
#endif
}

QString userName() {
    if (qEnvironmentVariableIsSet("USER")) return qEnvironmentVariable("USER");
    if (qEnvironmentVariableIsSet("USERNAME")) return qEnvironmentVariable("USERNAME");
    return {};
}

Identifier identifierName(const QString& typeObject) {
    const QString version = currentVersion();
    const QString user = platformName() + QLatin1Char('-') + userName();
    const QDateTime now = QDateTime::currentDateTime();
#if defined(Q_OS_UNIX)
    const qint64 parentPid = static_cast<qint64>(getppid());
#else
    const qint64 parentPid = 0;
#endif
    const QString id = QStringLiteral("Fluxa-v") + version + QLatin1Char('_') + user + QLatin1Char('_') +
                       now.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('-') +
                       now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('_') + typeObject +
                       QLatin1Char('_') + QString::number(parentPid) + QLatin1Char('-') +
                       QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
                       QUuid::createUuid().toString(QUuid::WithoutBraces);
    return {id, user, version};
}

QString toPlainText(const QString& text) {
    static QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// ---------------------------------------------------------------- set-up

void custom_qt_message_handler(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QStringLiteral("QPainter")) || text.contains(QStringLiteral("paintEngine"))) return;
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

namespace {
QString& proPathFailure() {
    static QString message;
    return message;
}

void makeProPath() {
    const QString folder = pro_path();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), ec);
    if (!ec) return;
    proPathFailure() = QStringLiteral("It was not possible to make the directory %1:\n").arg(folder) +
                       QStringLiteral("std::filesystem::create_directories(\"%1\") failed").arg(folder) +
                       QStringLiteral("\n\n") + QString::fromStdString(ec.message());
    pri.Error.red(proPathFailure());
    noteHomeProblem(proPathFailure() +
                    QStringLiteral("\n\nThe custom types of process saved now are kept until Fluxa is closed."));
}

QMutex& homeProblemsMutex() {
    static QMutex m;
    return m;
}
QStringList& homeProblemsNoted() {
    static QStringList problems;
    return problems;
}
} // namespace

QString proPathProblem() {
    return proPathFailure();
}

void noteHomeProblem(const QString& problem) {
    const QMutexLocker lock(&homeProblemsMutex());
    homeProblemsNoted() << problem;
}

QStringList takeHomeProblems() {
    const QMutexLocker lock(&homeProblemsMutex());
    return std::exchange(homeProblemsNoted(), {});
}

void loadFluxaPypacks() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Menus show their actions' icons on every platform.
        QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
        printTypes();
        installFatalErrorHandler();
        makeProPath();
        supported_exts();
        text_filter();
        qInstallMessageHandler(custom_qt_message_handler);
    });
}
