/*
 * Exercises the release check from its pure rules up to a whole background check. Version strings,
 * states and button faces are tested through tables. Fetching is first tried on JSON files in a
 * temporary folder, then over TLS against a server that runs in the test's own thread. For TLS, a
 * throwaway authority is made with the openssl command line tool, its server certificate
 * configures the local server, and its CA file is handed to the fetch. A fetch result carries
 * either a version or a text starting with "Error: ", so its flag has to be looked at before the
 * text is compared as a version.
 */
#include "app/ReleaseCheck.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ReleaseCheck, VersionComparison) {
    struct Case {
        const char* running;
        const char* latest;
        int expected;
    };
    const Case cases[] = {
        {"0.3.0", "0.2.6", outDated::beta},    {"0.2.6", "0.2.10", outDated::newer},
        {"0.2.6", "0.2.6", outDated::upToDate}, {"0.2.6.1", "0.2.6", outDated::beta},
        {"0.2.6", "0.2.6.1", outDated::upToDate}, {"1.0.0", "0.9.9", outDated::beta},
        {"0.2.6", "1.0.0", outDated::newer},   {"0.2.6", "0.3rc1", outDated::failed},
        {"0.2.6", "Error: host not found", outDated::failed},
        {"0.2.6", "0.2", outDated::failed},    {"0.2.6", "", outDated::failed},
        {"0.2.6", "0..6", outDated::failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.running, c.latest), c.expected) << c.running << " vs " << c.latest;
}

TEST(ReleaseCheck, RunningVersionAndStates) {
    EXPECT_EQ(runningVersion("0.2.6", "0"), "0.2.6");
    // A second argument of "0" adds nothing to the version, while another value becomes its fourth
    // component.
    EXPECT_EQ(runningVersion("0.2.6", "1"), "0.2.6.1");
    // outcome, before, after
    const int table[][3] = {{1, 0, 1},   {1, 2, 2},   {1, -1000, 1},    {-1, -2, -2}, {-1, 2, -1},
                            {-1000, 2, -1000}, {0, 2, 0}, {0, -1000, 0}};
    // In these rows a state of 2 or -2 survives an outcome of the same sign: outcome 1 on state 2
    // stays 2, and -1 on -2 stays -2. A different outcome replaces the state, so -1 on state 2
    // gives -1 and 0 on -1000 gives 0.
    for (const auto& r : table) EXPECT_EQ(nextOutDatedState(r[0], r[1]), r[2]) << r[0] << "," << r[1];
}

TEST(ReleaseCheck, DownloadButtonFaceAndGreeting) {
    EXPECT_FALSE(downloadButtonFace(0).visible);
    EXPECT_EQ(downloadButtonFace(2).icon, "flaticon_Fluxa_download.png");
    EXPECT_EQ(downloadButtonFace(-1000).tip, "Issue with verifying the latest release!");
    EXPECT_EQ(downloadButtonFace(-2).icon, "flaticon_Fluxa_beta.png");
    EXPECT_EQ(greetingOfDay(QDate(2026, 12, 25)), QString::fromUtf8("Merry Christmas! 🎄✨"));
    // The day after a feast must give an empty text, which shows that the greeting is tied to the
    // exact date.
    EXPECT_TRUE(greetingOfDay(QDate(2026, 12, 26)).isEmpty());
    EXPECT_EQ(greetingOfDay(QDate(2027, 1, 1)), QString::fromUtf8("Happy New Year! 🎊🧨"));
}

namespace {
// Writes body under dir and returns its file URL. The QFile is closed and flushed when the
// function returns, so the bytes are on disk before a fetch reads them. The folder goes away with
// dir, which must therefore outlive the use of the URL.
QUrl fileWith(QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(body);
    return QUrl::fromLocalFile(f.fileName());
}
} // namespace

TEST(ReleaseCheck, FetchOutcomes) {
    QTemporaryDir dir;
    const FetchResult good = fetchLatestRelease(fileWith(dir, "ok.json", R"({"info":{"version":"0.2.7"}})"), 2000, {});
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.text, "0.2.7");
    struct Case {
        QUrl url;
        const char* reasonHas;
    };
    // The last two rows differ only in their scheme. The http one has to be turned down for the
    // scheme itself, the https one gets as far as the closed port.
    const Case failures[] = {
        {fileWith(dir, "bad.json", "{not json"), "bad JSON"},
        {fileWith(dir, "noinfo.json", R"({"data":{}})"), "no info/version"},
        {QUrl::fromLocalFile(dir.filePath("missing.json")), ""},
        {QUrl("http://127.0.0.1:1/x.json"), "must use https"},
        {QUrl("https://127.0.0.1:1/x.json"), ""}, // refused
    };
    for (const Case& c : failures) {
        const FetchResult r = fetchLatestRelease(c.url, 2000, {});
        EXPECT_FALSE(r.ok) << c.url.toString().toStdString();
        EXPECT_TRUE(r.text.startsWith("Error: ")) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(c.reasonHas)) << r.text.toStdString();
    }
}

TEST(ReleaseCheck, SilentServerTimesOut) {
    // Accepts the connection (the kernel does) and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/x.json").arg(silent.serverPort()));
    // The TLS handshake gets no reply, so only the 300 ms limit can end this fetch.
    const FetchResult r = fetchLatestRelease(url, 300, {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.startsWith("Error: "));
}

TEST(ReleaseCheck, BackgroundCheckReportsOnOwnerThread) {
    QTemporaryDir dir;
    struct Case {
        QByteArray body;
        int outcome;
    };
    // The last body is valid JSON but an array, so there is no info object to read a version from
    // and the check ends as failed.
    const Case cases[] = {{R"({"info":{"version":"0.2.7"}})", outDated::newer},
                          {R"({"info":{"version":"0.2.6"}})", outDated::upToDate},
                          {R"({"info":{"version":"0.2.5"}})", outDated::beta},
                          {"[]", outDated::failed}};
    int k = 0;
    for (const Case& c : cases) {
        ReleaseChecker checker;
        // The spy is attached before start, so the signal cannot slip past it. A new checker and
        // spy for each round make entry 0 the signal of that round.
        QSignalSpy spy(&checker, &ReleaseChecker::finished);
        checker.start(fileWith(dir, QString("r%1.json").arg(k++), c.body), "0.2.6", 2000);
        ASSERT_TRUE(spy.wait(5000));
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.outcome) << c.body.constData();
        EXPECT_EQ(spy.at(0).at(1).toString(), "0.2.6");
        // The checker must already count as idle once its finished signal has been received.
        EXPECT_FALSE(checker.running());
    }
}

// ---------------------------------------------------------------- over TLS

namespace {

// A certificate authority and a server certificate for 127.0.0.1, made at
// test time: no key is ever stored in the tree.
class TestAuthority {
public:
    // Three openssl runs build on each other: a self-signed authority, a server key with its
    // signing request, then the request signed by the authority. Each runs only if ok_ still
    // holds, so the first failure skips the rest and callers learn of it through ok().
    TestAuthority() {
        const QString ext = dir_.filePath("server.ext");
        QFile f(ext);
        ok_ = f.open(QIODevice::WriteOnly) &&
              f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") > 0;
        // Closing flushes the extension file before openssl, a separate process, reads it.
        f.close();
        // With -nodes the keys are written unencrypted, so openssl asks for no passphrase and
        // serverConfiguration() can load the key without one.
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        ok_ = ok_ && openssl(QStringList{"req", "-x509"} + ec +
                             QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                         "/CN=Fluxa test authority", "-addext",
                                         "basicConstraints=critical,CA:TRUE", "-addext",
                                         "keyUsage=critical,keyCertSign,cRLSign"});
        ok_ = ok_ && openssl(QStringList{"req"} + ec +
                             QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
        // The extensions come from the file because the signing request carries none of them.
        ok_ = ok_ && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                              "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", ext});
    }
    bool ok() const { return ok_; }
    QString caFile() const { return dir_.filePath("ca.pem"); }
    QSslConfiguration serverConfiguration() const {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(QSslCertificate::fromPath(dir_.filePath("server.pem")).value(0));
        QFile key(dir_.filePath("server.key"));
        // The algorithm given here must match the key type asked of openssl in the constructor.
        if (key.open(QIODevice::ReadOnly)) c.setPrivateKey(QSslKey(&key, QSsl::Ec));
        c.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
        return c;
    }

private:
    // Runs in the temporary folder, so the bare file names in args land there. A program that
    // cannot be started, runs past 20 seconds, crashes or exits with a nonzero code gives false.
    bool openssl(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Deletes the keys and certificates on destruction, so the object must outlive each fetch that
    // is given caFile().
    QTemporaryDir dir_;
    bool ok_ = false;
};

// A release server on this thread (the fetch's own event loop runs it):
// answers every request with `status` and `body`.
class ReleaseServer {
public:
    ReleaseServer(const QSslConfiguration& ssl, QByteArray status, QByteArray body)
        : status_(std::move(status)), body_(std::move(body)) {
        server_.setSslConfiguration(ssl);
        QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in pieces, so they are gathered until the blank line
                    // that ends the headers. The buffer is never cleared: a second request to the
                    // same object would be answered at its first bytes, which is why the tests
                    // make a new server for each fetch.
                    request_ += s->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    s->write("HTTP/1.1 " + status_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    // Closes only after the pending answer has been written out.
                    s->disconnectFromHost();
                });
            }
        });
        // Without a port the system picks a free one, which url() reads back.
        listening_ = server_.listen(QHostAddress::LocalHost);
    }
    bool listening() const { return listening_; }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/pypi/Fluxa/json").arg(server_.serverPort())); }
    const QByteArray& request() const { return request_; }

private:
    QSslServer server_;
    QByteArray status_, body_, request_;
    bool listening_ = false;
};

} // namespace

// Verification stays on: the server's authority is trusted only because the
// test names it, and without it the same server is refused.
TEST(ReleaseCheckTls, AnswersOfALocalHttpsServer) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const TestAuthority ca;
    ASSERT_TRUE(ca.ok()) << "openssl could not make the test certificates";
    struct Case {
        const char* what;
        QByteArray status, body;
        int outcome;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"newer", "200 OK", R"({"info":{"version":"0.2.7"}})", outDated::newer, ""},
        {"equal", "200 OK", R"({"info":{"version":"0.2.6"}})", outDated::upToDate, ""},
        {"older", "200 OK", R"({"info":{"version":"0.2.5"}})", outDated::beta, ""},
        {"bad JSON", "200 OK", "{\"info\": ", outDated::failed, "bad JSON"},
        {"not found", "404 Not Found", "{}", outDated::failed, ""},
    };
    for (const Case& c : cases) {
        ReleaseServer server(ca.serverConfiguration(), c.status, c.body);
        ASSERT_TRUE(server.listening());
        const FetchResult r = fetchLatestRelease(server.url(), 5000, ca.caFile());
        // On failure the text is an error message, so it is not passed on to the version
        // comparison.
        const int outcome = r.ok ? compareVersions("0.2.6", r.text) : outDated::failed;
        EXPECT_EQ(outcome, c.outcome) << c.what << ": " << r.text.toStdString();
        EXPECT_TRUE(server.request().startsWith("GET /pypi/Fluxa/json ")) << c.what;
        if (!r.ok) {
            EXPECT_TRUE(r.text.startsWith("Error: ")) << c.what;
            EXPECT_TRUE(r.text.contains(c.reasonHas)) << c.what << ": " << r.text.toStdString();
        }
    }
    ReleaseServer untrusted(ca.serverConfiguration(), "200 OK", R"({"info":{"version":"0.2.7"}})");
    const FetchResult refused = fetchLatestRelease(untrusted.url(), 5000, {});
    EXPECT_FALSE(refused.ok) << "a server of an unknown authority was believed";
    // No request arrived, so the client gave up during the handshake, before it sent its GET.
    EXPECT_TRUE(untrusted.request().isEmpty());
}

TEST(ReleaseCheckTls, RefusedAndSilentServers) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const TestAuthority ca;
    ASSERT_TRUE(ca.ok());
    QTcpServer closed; // a port that was free a moment ago and is closed now
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read before close(), after which the server no longer reports it.
    const QUrl refusedUrl(QStringLiteral("https://127.0.0.1:%1/x.json").arg(closed.serverPort()));
    closed.close();
    const FetchResult refused = fetchLatestRelease(refusedUrl, 2000, ca.caFile());
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.text.startsWith("Error: ")) << refused.text.toStdString();

    // Takes the connection and never says a word: the handshake never ends.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer waited;
    waited.start();
    const FetchResult r =
        fetchLatestRelease(QUrl(QStringLiteral("https://127.0.0.1:%1/x.json").arg(silent.serverPort())), 300,
                           ca.caFile());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.startsWith("Error: ")) << r.text.toStdString();
    // The bound lies far above the 300 ms limit to leave room for a slow machine, yet still
    // catches a fetch that ignores its limit.
    EXPECT_LT(waited.elapsed(), 5000);
}

// The whole check as the application runs it: address and authority from the
// settings, the result delivered on the owner's thread.
TEST(ReleaseCheckTls, AuthorityPassedBySetting) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const TestAuthority ca;
    ASSERT_TRUE(ca.ok());
    ReleaseServer server(ca.serverConfiguration(), "200 OK", R"({"info":{"version":"9.0.0"}})");
    ASSERT_TRUE(server.listening());
    qputenv("FLUXA_JSONURL", server.url().toString().toUtf8());
    qputenv("FLUXA_VERSIONCHECKCA", ca.caFile().toUtf8());
    ReleaseChecker checker;
    QSignalSpy spy(&checker, &ReleaseChecker::finished);
    checker.start(releaseJsonUrl(), "0.2.6", 5000, releaseCaFile());
    // Waits twice as long as the fetch may take, so a timeout inside the check is still reported
    // as a result.
    const bool answered = spy.wait(10000);
    // The variables are removed before the assertion, because a failing ASSERT leaves the function
    // at once and would let them leak into later tests of the same process.
    qunsetenv("FLUXA_JSONURL");
    qunsetenv("FLUXA_VERSIONCHECKCA");
    ASSERT_TRUE(answered);
    EXPECT_EQ(spy.at(0).at(0).toInt(), outDated::newer);
    EXPECT_EQ(spy.at(0).at(2).toString(), "9.0.0");
}
