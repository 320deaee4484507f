#pragma once
// The release check: compares the running version with the latest published
// one, keeps the release state of the workspace record, and fetches the
// latest number in the background. Nothing here touches a widget.

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// Release-state codes of `FlagOutDated`.
namespace outDated {
inline constexpr int upToDate = 0;
inline constexpr int newer = 1, newerTold = 2;
inline constexpr int beta = -1, betaTold = -2;
inline constexpr int failed = -1000;
} // namespace outDated

// The workspace record's fields that hold the release state.
const QStringList& releaseStateFields();

// "0.2.6" when the subversion is 0 as a whole number, else "0.2.6.<sub>".
QString runningVersion(const QString& version, const QString& subversion);
// The version of this program, as the release check and the news name it.
QString programVersion();
// 1 a newer release exists, -1 the running one is newer, 0 equal, -1000
// when either text is not made of whole numbers or a needed part is missing.
int compareVersions(const QString& running, const QString& latest);
// The new `FlagOutDated` from a check's outcome and the state before it.
int nextOutDatedState(int outcome, int before);
// The sentence of the console line for an outcome.
QString outDatedSentence(int outcome, const QString& current, const QString& latest);
// The warning text shown for a state.
QString outDatedMessage(int state, const QString& current, const QString& latest, const QString& exeUrl,
                        const QString& indexUrl);
// Picture of the warning and of the header button for a state.
QString outDatedIcon(int state);

// Face of the header's download button for a state.
struct DownloadFace {
    bool visible = false;
    QString icon;
    QString tip;
};
DownloadFace downloadButtonFace(int flagOutDated);

// Greeting of the header for a day; empty when the day has none.
QString greetingOfDay(const QDate& day);

// Addresses of the check (settings).
QUrl releaseJsonUrl();
QString releaseIndexUrl();
// Extra certificate authority file trusted by the check (empty: system CAs).
QString releaseCaFile();
// The check runs only when its address (setting "JSONurl") is set; the
// setting "versionCheck" switches it off.
bool releaseCheckEnabled();

// One background check. `start` returns at once; `finished` is emitted on
// the thread of the checker's owner (the GUI thread) with the outcome, the
// running version and the latest version ("Error: ..." when the request
// failed). The request runs on a thread of its own, with a time-out; TLS
// verification stays on (an extra CA may be trusted, never verification off).
class ReleaseChecker : public QObject {
    Q_OBJECT
public:
    explicit ReleaseChecker(QObject* parent = nullptr);
    ~ReleaseChecker() override;
    void start(const QUrl& url, const QString& running, int timeoutMs = 10000, const QString& caFile = {});
    bool running() const { return thread_ != nullptr; }
signals:
    void finished(int outcome, const QString& currentVersion, const QString& latestVersion);

private:
    class QThread* thread_ = nullptr;
};

// The fetch itself, run on the check's thread (blocks it, never the GUI):
// (true, latest version) or (false, "Error: " and the reason).
struct FetchResult {
    bool ok = false;
    QString text;
};
FetchResult fetchLatestRelease(const QUrl& url, int timeoutMs, const QString& caFile);
