#include "app/ReleaseCheck.h"

#include <QDate>
#include <QFile>
#include <QSignalSpy>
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
    EXPECT_EQ(runningVersion("0.2.6", "1"), "0.2.6.1");
    // outcome, before, after
    const int table[][3] = {{1, 0, 1},   {1, 2, 2},   {1, -1000, 1},    {-1, -2, -2}, {-1, 2, -1},
                            {-1000, 2, -1000}, {0, 2, 0}, {0, -1000, 0}};
    for (const auto& r : table) EXPECT_EQ(nextOutDatedState(r[0], r[1]), r[2]) << r[0] << "," << r[1];
}

TEST(ReleaseCheck, DownloadButtonFaceAndGreeting) {
    EXPECT_FALSE(downloadButtonFace(0).visible);
    EXPECT_EQ(downloadButtonFace(2).icon, "flaticon_Fluxa_download.png");
    EXPECT_EQ(downloadButtonFace(-1000).tip, "Issue with verifying the latest release!");
    EXPECT_EQ(downloadButtonFace(-2).icon, "flaticon_Fluxa_beta.png");
    EXPECT_EQ(greetingOfDay(QDate(2026, 12, 25)), QString::fromUtf8("Merry Christmas! 🎄✨"));
    EXPECT_TRUE(greetingOfDay(QDate(2026, 12, 26)).isEmpty());
    EXPECT_EQ(greetingOfDay(QDate(2027, 1, 1)), QString::fromUtf8("Happy New Year! 🎊🧨"));
}

namespace {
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
    const Case cases[] = {{R"({"info":{"version":"0.2.7"}})", outDated::newer},
                          {R"({"info":{"version":"0.2.6"}})", outDated::upToDate},
                          {R"({"info":{"version":"0.2.5"}})", outDated::beta},
                          {"[]", outDated::failed}};
    int k = 0;
    for (const Case& c : cases) {
        ReleaseChecker checker;
        QSignalSpy spy(&checker, &ReleaseChecker::finished);
        checker.start(fileWith(dir, QString("r%1.json").arg(k++), c.body), "0.2.6", 2000);
        ASSERT_TRUE(spy.wait(5000));
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.outcome) << c.body.constData();
        EXPECT_EQ(spy.at(0).at(1).toString(), "0.2.6");
        EXPECT_FALSE(checker.running());
    }
}
