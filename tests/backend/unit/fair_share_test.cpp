#include "server/fair_share.h"

#include <boost/asio/io_context.hpp>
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
