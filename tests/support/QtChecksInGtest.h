// QTest's checks (QVERIFY, QCOMPARE, QFAIL and the QTRY_ waits built on
// them) report a failure to QTest's own runner and return. The screen tests
// run under GoogleTest, which never hears of it: a failed QTRY_VERIFY would
// end its test early and the test would pass. This header, included before
// every source of the screen test programs, makes those checks GoogleTest
// assertions, so a wait that times out fails its test with the expression.
#pragma once

#include <gtest/gtest.h>

#include <QtTest/qtestcase.h>

#undef QVERIFY
#define QVERIFY(statement) ASSERT_TRUE(static_cast<bool>(statement)) << #statement

#undef QVERIFY2
#define QVERIFY2(statement, description)                                                                               \
    ASSERT_TRUE(static_cast<bool>(statement)) << #statement << ": " << (description)

#undef QCOMPARE
#define QCOMPARE(actual, expected) ASSERT_TRUE((actual) == (expected)) << #actual " == " #expected

#undef QFAIL
#define QFAIL(message) FAIL() << (message)
