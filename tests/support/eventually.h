#pragma once

#include <QTest>
#include <chrono>

#include <gtest/gtest.h>

namespace qv::test {

// Lets events run until `condition` holds, for up to `timeout`. In place of QTRY_VERIFY and
// QTRY_COMPARE, whose failures go to QtTest's log alone and never fail a GoogleTest test.
template <typename Condition>
::testing::AssertionResult eventually(Condition condition,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (QTest::qWaitFor(condition, static_cast<int>(timeout.count()))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "still not so after " << timeout.count() << " ms";
}

} // namespace qv::test
