#include "send_allowance.h"

namespace kivoro::backend::realtime {

bool SendAllowances::try_send(std::string const& holder, size_t bytes, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_holders.size() > m_sweep_above) {
        // Holders whose buckets are full again are forgotten, so the table grows with active senders only.
        for (auto it = m_holders.begin(); it != m_holders.end();)
            it = it->second.full_at(now) ? m_holders.erase(it) : std::next(it);
        m_sweep_above = std::max<size_t>(1024, 2 * m_holders.size());
    }
    return m_holders.try_emplace(holder, now).first->second.try_send(bytes, now);
}

}
