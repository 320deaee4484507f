// Two windows on one home (a second start while the first runs): the one
// that does not keep the last workspace loses no finished step.

#include "RunQueueFixture.h"

#include "app/LastWorkspaceLock.h"

#include <QSignalSpy>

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
