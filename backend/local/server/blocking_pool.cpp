#include "server/blocking_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kivoro::backend {

BlockingPool::BlockingPool(size_t threads, int nice_increment)
    : m_work(m_io.get_executor())
{
    for (size_t i = 0; i < threads; ++i) {
        m_threads.emplace_back([this, nice_increment] {
            // On Linux a thread's nice value is its own; a failure only leaves it at the default.
            (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice_increment);
            m_io.run();
        });
    }
}

BlockingPool::~BlockingPool()
{
    m_io.stop();
    for (auto& thread : m_threads)
        thread.join();
}

}
