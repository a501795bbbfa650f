// The host's error values, in a file that also includes the local backend's: the two sets of names must not clash.
#include "lib/error-or.h"

#include "../../../backend/local/util/result.h"

#include <gtest/gtest.h>

namespace {
kivoro::ErrorOr<int> positive(int value)
{
    if (value <= 0)
        return kivoro::make_error("not positive: " + std::to_string(value));
    return value;
}

// HOST_TRY hands on the value or returns the error from the enclosing function: 21 goes on to give
// 42, while -1 leaves before the multiplication with positive's message unchanged.
kivoro::ErrorOr<int> host_doubled(int value) { return HOST_TRY(positive(value)) * 2; }

kivoro::ErrorOr<void> host_checked(int value)
{
    // Only the failure matters here, so the value is dropped; the error still passes from an
    // ErrorOr<int> into an ErrorOr<void>.
    HOST_TRY(positive(value));
    return {};
}

kivoro::Result<int> backend_doubled(int value)
{
    // Hides the namespace's positive, which returns ErrorOr, so that TRY is given the backend's
    // own Result.
    auto positive = [](int v) -> kivoro::Result<int> {
        if (v <= 0)
            return kivoro::Error { "not positive" };
        return v;
    };
    return TRY(positive(value)) * 2;
}
}

TEST(ErrorOr, PropagatesTheFailureOrYieldsTheValue)
{
    EXPECT_EQ(host_doubled(21).value(), 42);
    ASSERT_TRUE(host_doubled(-1).is_error());
    EXPECT_EQ(host_doubled(-1).error().message, "not positive: -1");
    EXPECT_FALSE(host_checked(1).is_error());
    EXPECT_EQ(host_checked(0).error().message, "not positive: 0");

    EXPECT_EQ(backend_doubled(21).value(), 42);
    EXPECT_EQ(backend_doubled(0).error().message, "not positive");
}
