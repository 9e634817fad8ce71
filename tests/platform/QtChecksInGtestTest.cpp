// The screen tests wait with QTest's QTRY_ macros; a wait that times out, or a
// QVERIFY / QCOMPARE that does not hold, must fail the GoogleTest test it is
// in (tests/support/QtChecksInGtest.h), not end it quietly as a pass.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QTimer>

namespace {

TEST(QtChecksInGtest, FailedChecksFailTheTest)
{
    EXPECT_FATAL_FAILURE(QTRY_VERIFY_WITH_TIMEOUT(false, 20), "false");
    EXPECT_FATAL_FAILURE(QTRY_COMPARE_WITH_TIMEOUT(QString("a"), QString("b"), 20), "QString(\"a\") == QString(\"b\")");
    EXPECT_FATAL_FAILURE(QVERIFY(1 + 1 == 3), "1 + 1 == 3");
    EXPECT_FATAL_FAILURE(QVERIFY2(false, "the reason"), "the reason");
    EXPECT_FATAL_FAILURE(QCOMPARE(2, 3), "2 == 3");
    EXPECT_FATAL_FAILURE(QFAIL("failed on purpose"), "failed on purpose");
}

TEST(QtChecksInGtest, WaitsThatComeTruePass)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
    timer.stop();
    const int seen = ticks;
    QTRY_COMPARE_WITH_TIMEOUT(ticks, seen, 1000);
    QCOMPARE(QString("a"), QString("a"));
}

} // namespace
