/*
 * Finds out whether a newer release exists and supplies the texts, pictures and button state for
 * the answer. ReleaseChecker runs fetchLatestRelease on a thread of its own, compares the fetched
 * version with the running one there, and posts the outcome to the application's thread, which
 * emits finished. nextOutDatedState then merges the outcome with the state before it, and the text
 * and icon functions read that state. The address and the switches come from settings, and without
 * an address the check is off.
 */
#include "app/ReleaseCheck.h"

#include "core/Fluxa_pypacks.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QPointer>
#include <QThread>
#include <QCoreApplication>
#include <QTimer>

namespace {
const QString packageName = QStringLiteral("Fluxa_Tesvi");

// Whole-number parts; empty when any part is not one.
QList<long long> versionParts(const QString& text) {
    // "1.4.2" gives {1, 4, 2}, while "1.4.2rc1" gives an empty list, because "2rc1" is not a
    // number. A leading plus is refused explicitly, since toLongLong would accept it.
    QList<long long> parts;
    for (const QString& p : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const long long v = p.trimmed().toLongLong(&ok);
        if (!ok || p.trimmed().isEmpty() || p.trimmed().startsWith(QLatin1Char('+'))) return {};
        parts.append(v);
    }
    return parts;
}
} // namespace

QString runningVersion(const QString& version, const QString& subversion) {
    bool ok = false;
    const int sub = subversion.trimmed().toInt(&ok);
    return (!ok || sub == 0) ? version : version + QLatin1Char('.') + subversion.trimmed();
}

QString programVersion() { return runningVersion(currentVersion(), QStringLiteral("0")); }

// The answer is seen from the running program: newer means the latest release is ahead of it, beta
// that the program is ahead. Parts compare as numbers, so 1.10.0 is ahead of 1.9.0, which a text
// comparison would turn round.
int compareVersions(const QString& running, const QString& latest) {
    const QList<long long> r = versionParts(running), l = versionParts(latest);
    if (r.isEmpty() || l.isEmpty()) return outDated::failed;
    // Major, minor and patch decide; a missing one of them fails the check.
    for (int k = 0; k < 3; ++k) {
        // Reached only while the parts before are equal: "1.2" against "1.3.0" is already decided
        // at the second part, but against "1.2.0" it fails at the third.
        if (k >= r.size() || k >= l.size()) return outDated::failed;
        if (r[k] < l[k]) return outDated::newer;
        if (r[k] > l[k]) return outDated::beta;
    }
    return r.size() > l.size() ? outDated::beta : outDated::upToDate;
}

// A "told" state survives only when the same outcome comes again. After newerTold, a failed check
// gives failed, and the next newer outcome is newer once more, so the user is warned again.
int nextOutDatedState(int outcome, int before) {
    switch (outcome) {
    case outDated::newer: return before == outDated::newerTold ? outDated::newerTold : outDated::newer;
    case outDated::beta: return before == outDated::betaTold ? outDated::betaTold : outDated::beta;
    case outDated::upToDate: return outDated::upToDate;
    default: return outDated::failed;
    }
}

namespace {
QString betaLines(const QString& current, const QString& latest, bool withMiddle) {
    QString t = QStringLiteral("The version of the current instance of %1 (%2) is newer than the latest official "
                               "releas (%3)!\n")
                    .arg(packageName, current, latest);
    if (withMiddle)
        t += QStringLiteral("If you changed the program yourself, please tell its authors what you changed.\n");
    return t + QStringLiteral("If you are a user, enjoy this beta version and please report any issue!");
}
} // namespace

// Takes a plain outcome of compareVersions. A repeated %1 is filled with the same name at both
// places.
QString outDatedSentence(int outcome, const QString& current, const QString& latest) {
    switch (outcome) {
    case outDated::newer:
        return QStringLiteral("%1 the current version (%2) of %1 is obsolete! Please, install the latest version: %3")
            .arg(packageName, current, latest);
    case outDated::beta: return betaLines(current, latest, false);
    case outDated::upToDate:
        return QStringLiteral("%1 The current version (%2) of %1 is up-to-date! Enjoy it!").arg(packageName, current);
    default:
        return QStringLiteral("%1 it was not possible to check for a new version of the %1 package!").arg(packageName);
    }
}

// The two newer states are tested first, then failed; what is left takes the beta text.
QString outDatedMessage(int state, const QString& current, const QString& latest, const QString& exeUrl,
                        const QString& indexUrl) {
    if (state == outDated::newer || state == outDated::newerTold)
        return QStringLiteral("A new version of the %1 package is available (current: %2, latest: %3).\n"
                              "Please, download it from the following link:\n%4")
            .arg(packageName, current, latest, exeUrl);
    if (state == outDated::failed)
        return QStringLiteral("Unable to check for the latest official release of %1. "
                              "Please, look for updates on the package page:\n%2")
            .arg(packageName, indexUrl);
    return betaLines(current, latest, true);
}

// The order matters: values above 0 go first, then failed, and the rest gets the beta picture.
QString outDatedIcon(int state) {
    if (state > 0) return QStringLiteral("flaticon_Fluxa_download.png");
    if (state == outDated::failed) return QStringLiteral("flaticon_Fluxa_download_warning.png");
    return QStringLiteral("flaticon_Fluxa_beta.png");
}

// Only upToDate hides the button; icon and tip are filled in all the same.
DownloadFace downloadButtonFace(int flag) {
    DownloadFace f;
    f.visible = flag != outDated::upToDate;
    f.icon = outDatedIcon(flag);
    if (flag > 0) f.tip = QStringLiteral("Download the latest version of Fluxa-Tesvi.");
    else if (flag == outDated::failed) f.tip = QStringLiteral("Issue with verifying the latest release!");
    else f.tip = QStringLiteral("A beta version is currently used!");
    return f;
}

// Matches day and month in any year; other days give an empty string.
QString greetingOfDay(const QDate& day) {
    struct Row {
        int d, m;
        const char* text;
    };
    static const Row rows[] = {{1, 1, "Happy New Year! 🎊🧨"},
                               {25, 12, "Merry Christmas! 🎄✨"},
                               {31, 10, "Happy Halloween! 🎃👻"},
                               {22, 6, "Hello, Summer! 🌞🌊"}};
    for (const Row& r : rows)
        if (day.day() == r.d && day.month() == r.m) return QString::fromUtf8(r.text);
    return {};
}

// Built once and kept for the whole run, so the reference stays valid.
const QStringList& releaseStateFields() {
    static const QStringList fields{QStringLiteral("FlagOutDated"), QStringLiteral("currentVersion"),
                                    QStringLiteral("latestVersion")};
    return fields;
}

QUrl releaseJsonUrl() {
    // No package index publishes the program yet: no address until one is set.
    return QUrl(fluxaSetting(QStringLiteral("JSONurl"), QString()).toString());
}
QString releaseIndexUrl() {
    return fluxaSetting(QStringLiteral("INDEXurl"), QStringLiteral("https://pypi.org/project/Fluxa_Tesvi/"))
        .toString();
}
QString releaseCaFile() {
    return fluxaSetting(QStringLiteral("versionCheckCA"), QString()).toString();
}
// Both are needed: versionCheck is on by default, but the address is empty by default, so the
// check stays off until one is set.
bool releaseCheckEnabled() {
    return fluxaSetting(QStringLiteral("versionCheck"), true).toBool() && !releaseJsonUrl().isEmpty();
}

// Blocks the calling thread in a local event loop until the answer, an error or the time-out. The
// returned text is the version when ok is true, otherwise a message starting with "Error: ".
FetchResult fetchLatestRelease(const QUrl& url, int timeoutMs, const QString& caFile) {
    const auto fail = [](const QString& why) { return FetchResult{false, QStringLiteral("Error: ") + why}; };
    if (!url.isValid() || url.isEmpty()) return fail(QStringLiteral("no address for the release check"));
    // Only HTTPS reaches the network; a local file serves tests and offline set-ups.
    if (url.scheme() != QLatin1String("https") && !url.isLocalFile())
        return fail(QStringLiteral("the release address must use https: ") + url.toString());
    // Created here because a network manager must be used on the thread it belongs to.
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // A redirect from https to http is refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!caFile.isEmpty() && url.scheme() == QLatin1String("https")) {
        // These certificates are added to the default ones. An unreadable file fails the check
        // rather than going on without them.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile);
        if (extra.isEmpty()) return fail(QStringLiteral("cannot read the certificate authority ") + caFile);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extra);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A second guard: the transfer time-out does not cover every stall.
    QTimer guard;
    guard.setSingleShot(true);
    // abort makes the reply emit finished, which ends the loop below.
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    // With a time-out of 10000 ms the guard fires at 10500, so the transfer time-out goes first.
    guard.start(timeoutMs + 500);
    // A quit sent before exec would be lost, so a reply that has already finished must skip the
    // loop.
    if (!reply->isFinished()) loop.exec();
    // Declared after nam and so destroyed before it, while the manager still exists.
    std::unique_ptr<QNetworkReply> owner(reply);
    if (reply->error() != QNetworkReply::NoError) {
        // Both the transfer time-out and the guard's abort end up here.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            return fail(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        return fail(reply->errorString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A local file has no HTTP status, so the attribute is invalid and the test is passed over.
    if (status.isValid() && status.toInt() != 200) return fail(QStringLiteral("HTTP status %1").arg(status.toInt()));
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &perr);
    if (perr.error != QJsonParseError::NoError) return fail(QStringLiteral("bad JSON: ") + perr.errorString());
    // Missing keys give empty values instead of errors, so one test at the end covers them:
    // {"info":{"version":"1.2.3"}} gives "1.2.3".
    const QJsonValue version = doc.object().value(QStringLiteral("info")).toObject().value(QStringLiteral("version"));
    if (!version.isString()) return fail(QStringLiteral("no info/version in the answer"));
    return {true, version.toString()};
}

ReleaseChecker::ReleaseChecker(QObject* parent) : QObject(parent) {}

// A QThread must not be deleted while it runs, hence the wait.
ReleaseChecker::~ReleaseChecker() {
    // The fetch ends within its time-out; its result is then dropped.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void ReleaseChecker::start(const QUrl& url, const QString& running, int timeoutMs, const QString& caFile) {
    if (thread_) return; // one at a time per checker
    // The checker may be gone when the result arrives; the pointer is then null.
    QPointer<ReleaseChecker> self(this);
    thread_ = QThread::create([self, url, running, timeoutMs, caFile] {
        FetchResult r;
        try {
            r = fetchLatestRelease(url, timeoutMs, caFile);
        } catch (...) {
            r = {false, QStringLiteral("Error: ") + exceptionMessage()};
        }
        const int outcome = r.ok ? compareVersions(running, r.text) : outDated::failed;
        if (outcome == outDated::failed)
            pri.Error.red(QStringLiteral("Release check failed: ") + (r.ok ? QStringLiteral("version ") : QString()) +
                          r.text);
        // Posted to the application object, which outlives the checker, so that the null test and
        // the signal run on its thread and not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome, running, latest = r.text] {
                if (!self) return;
                // The worker posts this as its last step, so the wait is short. Clearing thread_
                // lets start be called again and leaves the destructor nothing to delete.
                if (self->thread_) {
                    self->thread_->wait();
                    self->thread_->deleteLater();
                    self->thread_ = nullptr;
                }
                emit self->finished(outcome, running, latest);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}
