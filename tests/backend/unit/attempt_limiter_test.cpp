#include "auth/attempt_limiter.h"

#include <gtest/gtest.h>

using namespace kivoro::backend;
using namespace std::chrono_literals;

TEST(AttemptLimiter, LocksAtTheLimitUntilTheWindowEnds)
{
    AttemptLimiter limiter(3, 60s);
    auto start = AttemptLimiter::Clock::time_point {} + 1h;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.is_blocked("ana@example.test", start)) << i;
        limiter.record_failure("ana@example.test", start + 1s * i);
    }
    EXPECT_TRUE(limiter.is_blocked("ana@example.test", start + 59s));
    EXPECT_FALSE(limiter.is_blocked("bia@example.test", start + 59s)) << "keys are counted apart";
    EXPECT_FALSE(limiter.is_blocked("ana@example.test", start + 60s));

    // A failure after the window starts a fresh count.
    limiter.record_failure("ana@example.test", start + 61s);
    EXPECT_FALSE(limiter.is_blocked("ana@example.test", start + 61s));
}
