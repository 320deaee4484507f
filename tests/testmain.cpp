#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ModalTools.h"

#include <optional>

// ThreadSanitizer suppressions for Debian's Qt 6, which is not built with the
// sanitizer: the hand-over of queued-signal arguments between threads and
// QWaitCondition's own locking use futexes that the sanitizer cannot see,
// and show up as races. Races in Fluxa's own code are not covered here.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaCallEvent\n"
           "race:QMetaType::create\n"
           "race:QMetaType::destroy\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QWaitCondition\n"
           "mutex:QWaitCondition\n";
}
#endif

namespace {

// What one test leaves behind must not reach the next: a modal-window
// handler it armed and never used would answer the next test's box.
class TestBoundary : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        EXPECT_EQ(disarmModalPolls(), 0) << "a modal-window handler armed by this test was never used: no modal "
                                            "window opened before the test's end";
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and standard locations of tests never touch the user's own.
    // A copy of this program that a test starts (one that crashes on
    // purpose) shares its parent's folder: it ends without cleaning up.
    std::optional<QTemporaryDir> ownHome;
    QString home = qEnvironmentVariable("FLUXA_TEST_HOME");
    if (home.isEmpty()) {
        home = ownHome.emplace().path();
        qputenv("FLUXA_TEST_HOME", home.toUtf8());
    }
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // A working folder of its own: the Output tab probes its default folder
    // (the working one) by making and removing a subfolder there, which a
    // test running beside it in a shared folder would see come and go.
    const QString work = home + "/work";
    QDir().mkpath(work);
    QDir::setCurrent(work);
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestBoundary);
    return RUN_ALL_TESTS();
}
