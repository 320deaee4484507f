// Two windows on one home (a second start while the first runs): the one
// that does not keep the last workspace loses no finished step, and one
// that quits after another wrote the last workspace never writes its older
// state over it.

#include "RealProgram.h"
#include "RunQueueFixture.h"

#include "app/LastWorkspaceLock.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

// Another window keeps the last workspace before this test's window starts.
class SecondWindowTest : public RunQueueTest {
protected:
    void SetUp() override {
        qputenv("HOME", home_.path().toUtf8());
        loadFluxaPypacks();
        holder = std::make_unique<LastWorkspaceLock>(lastcfgname());
        ASSERT_TRUE(holder->held());
        RunQueueTest::SetUp();
    }
    void TearDown() override {
        RunQueueTest::TearDown();
        holder.reset();
    }
    std::unique_ptr<LastWorkspaceLock> holder;
};

} // namespace

// Before the run the window says that nothing of it comes back at the next
// start; the stored step makes the workspace unsaved, so the quit offers to
// save it; once the holder has quit, this window keeps the last workspace
// and its quit writes it with the step.
TEST_F(SecondWindowTest, ARunIsKeptByASaveOfferAndByTheLockOnceTheHolderHasQuit) {
    gFluxa& w = *window;
    ASSERT_FALSE(w.files().keepsLastWorkspace());
    addPivProcess(0, "second", false);
    w.GFLpar()["FlagSaved"] = true; // as it came from the last-workspace file

    const QStringList beforeRun = boxesDuring([this] { runAll(); }, {"No"});
    ASSERT_EQ(beforeRun.size(), 1) << beforeRun.join(" | ").toStdString();
    EXPECT_TRUE(beforeRun[0].startsWith("Another Fluxa window keeps the last workspace")) << beforeRun[0].toStdString();
    ASSERT_EQ(item(0, 1).procdata()["numFinalized"].toInt(), kPairs);
    EXPECT_FALSE(w.GFLpar()["FlagSaved"].toBool()) << "a stored step leaves the workspace unsaved";
    EXPECT_FALSE(w.itemList()[0][0].record()["FlagSaved"].toBool()) << "and its project";

    // The quit offers to save it elsewhere; No, then stay.
    const QStringList atQuit = boxesDuring([&w] { w.close(); }, {"No", "No"});
    ASSERT_EQ(atQuit.size(), 2) << atQuit.join(" | ").toStdString();
    EXPECT_TRUE(atQuit[0].contains("Another Fluxa window keeps the last workspace")) << atQuit[0].toStdString();
    EXPECT_TRUE(atQuit[1].startsWith("Are you sure")) << atQuit[1].toStdString();
    ASSERT_FALSE(w.FlagClosing());

    // The holder quits: the next quit writes the last workspace, unasked.
    holder.reset();
    const QStringList lastQuit = boxesDuring([&w] { w.close(); }, {"Yes"});
    ASSERT_EQ(lastQuit.size(), 1) << lastQuit.join(" | ").toStdString();
    EXPECT_TRUE(lastQuit[0].startsWith("Are you sure")) << lastQuit[0].toStdString();
    EXPECT_TRUE(w.files().lastWorkspaceLock()->held());
    const LoadedList last = loadList(lastcfgname());
    ASSERT_TRUE(last.list) << last.error.toStdString();
    const auto& stored = dynamic_cast<const ITEpar&>((*last.list)[2][1][0][0][0][2].record());
    EXPECT_EQ(stored.procdata()["numFinalized"].toInt(), kPairs);
}

// The holder writes the last workspace as it quits, after this window read
// it; this window's run then stores a step: the store leaves the newer file
// as it is and says so on the console, and the quit asks before replacing it.
TEST_F(SecondWindowTest, AStoreAfterTheHolderWroteTheLastWorkspaceLeavesItsNewerFile) {
    gFluxa& w = *window;
    addPivProcess(0, "second", false);
    const QByteArray newer = "the holder's workspace, written at its quit";
    {
        QFile f(lastcfgname());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(newer) == newer.size());
    }
    holder.reset();

    testing::internal::CaptureStdout();
    boxesDuring([this] { runAll(); }, {"No"});
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_EQ(item(0, 1).procdata()["numFinalized"].toInt(), kPairs);
    QFile f(lastcfgname());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), newer.toStdString()) << "the store wrote this window's older state over the holder's";
    EXPECT_TRUE(printed.contains("Another Fluxa window wrote the last workspace after this one read it"))
        << printed.toStdString();

    const QStringList atQuit = boxesDuring([&w] { w.close(); }, {"Replace", "Yes"});
    ASSERT_GE(atQuit.size(), 1);
    EXPECT_TRUE(atQuit[0].startsWith("Another Fluxa window wrote the last workspace after this one read it"))
        << atQuit.join(" | ").toStdString();
}

namespace {

// This test's home, for the real program started beside its window.
RealProgram::Home sharedHome() {
    return {QString::fromUtf8(qgetenv("HOME")), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

QByteArray lastWorkspaceBytes() {
    QFile f(lastcfgname());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct IdleWindows {
    const char* name;
    int count;            // idle windows, started before the run ends, quit in order
    bool startedDuringRun; // started once Run was pressed, not before
};
void PrintTo(const IdleWindows& c, std::ostream* os) { *os << c.name; }

class IdleWindowsTest : public RunQueueTest, public ::testing::WithParamInterface<IdleWindows> {
protected:
    // The pairs the PIV step of the last-workspace file says are done.
    static int finalizedInLastWorkspace() {
        const LoadedList last = loadList(lastcfgname());
        if (!last.list) return -1;
        return dynamic_cast<const ITEpar&>((*last.list)[2][1][0][0][0][2].record()).procdata()["numFinalized"].toInt();
    }
};

} // namespace

// This window keeps the last workspace and runs; the others, the real
// program on the same home, read it before the run and stay idle. This one
// quits first, then the idle ones, each on a signal (no one to ask): the
// last workspace still holds the run, and each idle one says why it did not
// write it.
TEST_P(IdleWindowsTest, AnIdleWindowQuittingAfterTheOneThatRanKeepsItsRun) {
    const IdleWindows c = GetParam();
    addPivProcess(0, "run", false);
    ASSERT_TRUE(window->files().save_last_workspace());

    std::vector<std::unique_ptr<RealProgram>> idle;
    const auto startIdle = [&idle] {
        idle.push_back(std::make_unique<RealProgram>(sharedHome()));
        return idle.back()->start();
    };
    if (c.startedDuringRun)
        QTimer::singleShot(0, window.get(), [&] {
            for (int k = 0; k < c.count; ++k) EXPECT_TRUE(startIdle());
        });
    else
        for (int k = 0; k < c.count; ++k) ASSERT_TRUE(startIdle());
    runAll();
    ASSERT_EQ(int(idle.size()), c.count);
    for (auto& other : idle) ASSERT_TRUE(other->waitShown()) << other->said();
    ASSERT_EQ(item(0, 1).procdata()["numFinalized"].toInt(), kPairs);

    boxesDuring([this] { window->close(); }, {"Yes"});
    ASSERT_TRUE(window->FlagClosing());
    window.reset(); // its program ends: the lock is free
    ASSERT_EQ(finalizedInLastWorkspace(), kPairs);

    for (auto& other : idle) {
        ASSERT_TRUE(other->signal(SIGTERM));
        ASSERT_TRUE(other->endedWell()) << other->said();
        EXPECT_EQ(finalizedInLastWorkspace(), kPairs) << "an idle window wrote its older state\n" << other->said();
        EXPECT_TRUE(other->out().contains("Another Fluxa window wrote the last workspace after this one read it"))
            << other->said();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, IdleWindowsTest,
                         ::testing::Values(IdleWindows{"OneIdle", 1, false}, IdleWindows{"TwoIdle", 2, false},
                                           IdleWindows{"StartedDuringRun", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The real program keeps the last workspace; this window starts beside it.
class NewerLastWorkspaceTest : public WindowTest {};

} // namespace

// The other window quits first and writes the last workspace; this one's
// quit then asks before it writes over it. Enter keeps the newer file;
// Replace writes this window's; kept, an unsaved workspace is offered a
// save of its own first.
TEST_F(NewerLastWorkspaceTest, AQuitAfterAnotherWindowWroteTheLastWorkspaceAsksAndKeepsItByDefault) {
    struct Case {
        const char* name;
        bool replace;
        bool saved;
        QStringList heads; // the boxes of the quit, by their first words
    };
    const QString newer = QStringLiteral("Another Fluxa window wrote the last workspace after this one read it");
    const QString offer = QStringLiteral("The last workspace keeps another window's work");
    const QString sure = QStringLiteral("Are you sure");
    const Case cases[] = {{"Enter keeps the newer file", false, true, {newer, sure}},
                          {"Replace writes this window's", true, true, {newer, sure}},
                          {"kept, an unsaved workspace is offered a save", false, false, {newer, offer, sure}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lastcfgname());
        RealProgram other(sharedHome());
        ASSERT_TRUE(other.start());
        ASSERT_TRUE(other.waitShown()) << other.said();
        gFluxa& w = make();
        ASSERT_FALSE(w.files().keepsLastWorkspace());
        ASSERT_TRUE(other.signal(SIGTERM));
        ASSERT_TRUE(other.endedWell()) << other.said();
        const QByteArray written = lastWorkspaceBytes();
        ASSERT_FALSE(written.isEmpty()) << other.said();
        w.GFLpar()["FlagSaved"] = c.saved;

        const QStringList boxes = boxesHandled([&w] { w.close(); }, [&](QMessageBox* box) {
            QAbstractButton* answer = nullptr;
            if (box->text().startsWith(newer) && c.replace) answer = buttonWithText(box, "Replace");
            else if (box->text().startsWith(newer)) return QTest::keyClick(box, Qt::Key_Return);
            else answer = buttonWithText(box, box->text().startsWith(sure) ? "Yes" : "No");
            ASSERT_TRUE(answer) << box->text().toStdString();
            QMetaObject::invokeMethod(answer, &QAbstractButton::click, Qt::QueuedConnection);
        });
        ASSERT_EQ(boxes.size(), c.heads.size()) << boxes.join(" | ").toStdString();
        for (int k = 0; k < boxes.size(); ++k)
            EXPECT_TRUE(boxes[k].startsWith(c.heads[k])) << boxes[k].toStdString();
        ASSERT_TRUE(w.FlagClosing());
        if (c.replace) EXPECT_NE(lastWorkspaceBytes(), written) << "Replace wrote this window's workspace";
        else EXPECT_EQ(lastWorkspaceBytes(), written) << "the newer file was kept";
        window.reset();
    }
}
