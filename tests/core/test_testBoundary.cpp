// The shared test main keeps one test's leftovers from the next: a
// modal-window handler that a test armed and never used fails that test and
// answers no box of the next one. Run on a copy of this program, as the
// two tests in a row that a whole test program runs.

#include "ModalTools.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

bool answeredByTheLeftHandler = false;

} // namespace

// Run only in the copy.
TEST(TestBoundaryChild, DISABLED_ArmsAHandlerAndEnds) {
    whenModal([](QWidget* w) {
        answeredByTheLeftHandler = true;
        if (auto* box = qobject_cast<QDialog*>(w)) box->done(0);
    });
}

TEST(TestBoundaryChild, DISABLED_OpensABox) {
    bool answeredByItsOwn = false;
    whenModal([&](QWidget* w) {
        answeredByItsOwn = true;
        if (auto* box = qobject_cast<QDialog*>(w)) box->done(0);
    });
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning!"), QStringLiteral("a box of the next test"));
    box.exec();
    EXPECT_FALSE(answeredByTheLeftHandler);
    EXPECT_TRUE(answeredByItsOwn);
}

TEST(TestBoundary, AModalHandlerLeftArmedFailsItsTestAndAnswersNoBoxOfTheNext) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_shuffle=0"),
                 QStringLiteral("--gtest_repeat=1"),
                 QStringLiteral("--gtest_filter=TestBoundaryChild.DISABLED_ArmsAHandlerAndEnds:"
                                "TestBoundaryChild.DISABLED_OpensABox")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  FAILED  ] TestBoundaryChild.DISABLED_ArmsAHandlerAndEnds")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("was never used"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] TestBoundaryChild.DISABLED_OpensABox"))) << out.toStdString();
}
