#include "server/fair_share.h"

#include "db/query_priority.h"

#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kivoro::backend;

// The io_context stands in for the handler threads: each run_one() is one job running to its end on a thread.
struct Recorder {
    boost::asio::io_context threads;
    std::vector<std::string> started;

    void submit(FairShare& share, std::string const& key, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            share.run(key, [this, key] { started.push_back(key); });
    }
    std::string run(size_t jobs)
    {
        std::string order;
        for (size_t i = 0; i < jobs && threads.run_one(); ++i)
            order += started.back();
        return order;
    }
};

TEST(FairShare, ACallerOverItsShareLeavesThreadsToOthers)
{
    Recorder recorder;
    FairShare share(recorder.threads.get_executor(), 4, 2);
    recorder.submit(share, "a", 10);
    recorder.submit(share, "b");
    // a's two run and b's one, not a's four: b was on a thread before a's third began.
    EXPECT_EQ(recorder.run(3), "aab");
    EXPECT_EQ(recorder.run(100), "aaaaaaaa") << "a's waiting jobs run all the same";
}

TEST(FairShare, WaitingCallersTakeTurns)
{
    Recorder recorder;
    FairShare share(recorder.threads.get_executor(), 1, 1);
    recorder.submit(share, "a", 3);
    recorder.submit(share, "b", 3);
    recorder.submit(share, "c", 1);
    EXPECT_EQ(recorder.run(100), "abcabab");
}

TEST(FairShare, OnlyACallerKeepingSeveralHandlersBusyGetsBackgroundPriority)
{
    // The io_context holds jobs started but not yet run: they count as running until run_one() ends them.
    auto now = FairShare::Clock::time_point {} + std::chrono::hours(1);
    boost::asio::io_context threads;
    FairShare share(threads.get_executor(), 16, 4, [&] { return now; });
    std::vector<QueryPriority> seen;
    auto submit = [&](std::string const& key, int count) {
        for (int i = 0; i < count; ++i)
            share.run(key, [&] { seen.push_back(current_query_priority()); });
    };
    auto run_all = [&] {
        while (threads.run_one()) { }
        threads.restart(); // out of work stops the context until restarted
    };
    auto background = [&](size_t from) { return std::count(seen.begin() + static_cast<long>(from), seen.end(), QueryPriority::Background); };

    // One stream of requests back to back, each taking all of the time between them.
    for (int i = 0; i < 50; ++i) {
        submit("steady", 1);
        now += std::chrono::milliseconds(100);
        run_all();
    }
    EXPECT_EQ(background(0), 0) << "one stream never";

    submit("page", 4);
    now += std::chrono::milliseconds(50);
    run_all();
    submit("page", 1);
    run_all();
    EXPECT_EQ(background(50), 0) << "a page's burst of four never";

    submit("flood", 4);
    now += std::chrono::seconds(2);
    run_all();
    submit("flood", 1);
    submit("other", 1);
    run_all();
    ASSERT_EQ(seen.size(), 61u);
    EXPECT_EQ(seen[59], QueryPriority::Background) << "four at once for two seconds";
    EXPECT_EQ(seen[60], QueryPriority::Normal) << "another caller meanwhile";

    now += std::chrono::seconds(5);
    submit("flood", 1);
    run_all();
    EXPECT_EQ(seen.back(), QueryPriority::Normal) << "the flood's past fades";
    EXPECT_EQ(current_query_priority(), QueryPriority::Normal) << "a job's priority ends with it";
}
