#pragma once

// Waiting for a condition in a GoogleTest body. QtTest's QTRY_ macros report
// a failure to QtTest's own log, which a GoogleTest run never reads: a wait
// that timed out there returned quietly and the test passed.

#include <QTest>

#include <gtest/gtest.h>

// Processes events until `condition` holds; fails the test after
// `timeoutMs` milliseconds.
#define ASSERT_EVENTUALLY(condition, timeoutMs)                                 \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) \
        << "still false after " << (timeoutMs) << " ms: " #condition

// The same for a comparison; a failure shows both values.
#define ASSERT_EVENTUALLY_EQ(actual, expected, timeoutMs)                          \
    do {                                                                           \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, timeoutMs); \
        ASSERT_EQ(actual, expected) << "after " << (timeoutMs) << " ms";          \
    } while (false)
