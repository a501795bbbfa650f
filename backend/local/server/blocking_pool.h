#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <thread>
#include <vector>

namespace kivoro::backend {

// Threads for work that blocks (database round trips, password hashing). They run at a lower scheduling priority
// than the threads serving sockets, so on a busy machine a heartbeat is answered before anyone's heavy request.
class BlockingPool {
public:
    BlockingPool(size_t threads, int nice_increment);
    ~BlockingPool();
    BlockingPool(BlockingPool const&) = delete;
    BlockingPool& operator=(BlockingPool const&) = delete;

    boost::asio::io_context::executor_type executor() { return m_io.get_executor(); }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
};

}
