// The note of the steps a run started, beside the last workspace: what the
// next start reads back, and files in its place that must hold nothing.

#include "app/StartedRuns.h"
#include "core/Fluxa_pypacks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

class StartedRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(QFileInfo(startedRuns::fileName()).absolutePath());
        startedRuns::forget();
    }
    void TearDown() override { QFile::remove(startedRuns::fileName()); }
    static Value address(int process, int step) { return Value(Value::List{Value(0), Value(0), Value(process), Value(0), Value(step)}); }
};

} // namespace

// The latest start of a step is the one found; lines that do not read are
// passed over; a write of the last workspace forgets them all.
TEST_F(StartedRunsTest, EachStepsLatestStartIsFoundAndBrokenLinesArePassedOver) {
    startedRuns::note({address(0, 1), "run A", "/r/a.fluxa_piv"});
    {
        QFile f(startedRuns::fileName());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("{\"ind\": [0, 0, 0, 0, 1], \"run\": \"cut off");
        f.write("\nnot json at all\n{\"run\": \"no address\", \"file\": \"x\"}\n");
    }
    startedRuns::note({address(1, 2), "run B", "/r/b.fluxa_piv"});
    startedRuns::note({address(0, 1), "run C", "/r/c.fluxa_piv"});

    const QList<StartedRun> runs = startedRuns::read();
    ASSERT_EQ(runs.size(), 3);
    const StartedRun* first = startedRuns::find(runs, address(0, 1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->run, "run C");
    EXPECT_EQ(first->processFile, "/r/c.fluxa_piv");
    ASSERT_TRUE(startedRuns::find(runs, address(1, 2)));
    EXPECT_FALSE(startedRuns::find(runs, address(1, 1)));

    startedRuns::forget();
    EXPECT_TRUE(startedRuns::read().isEmpty());
}

// A FIFO or a folder in the note's place: neither the note of a start nor
// the next start's read waits or fails, and nothing is taken from it.
TEST_F(StartedRunsTest, AFifoOrAFolderInItsPlaceHoldsNothing) {
    const QString name = startedRuns::fileName();
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    startedRuns::note({address(0, 1), "run A", "/r/a.fluxa_piv"});
    EXPECT_TRUE(startedRuns::read().isEmpty());
    ASSERT_TRUE(QFile::remove(name));

    ASSERT_TRUE(QDir().mkdir(name));
    startedRuns::note({address(0, 1), "run A", "/r/a.fluxa_piv"});
    EXPECT_TRUE(startedRuns::read().isEmpty());
    ASSERT_TRUE(QDir(name).removeRecursively());
}
