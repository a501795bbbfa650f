#include "server/connection_limits.h"

namespace kivoro::backend {

std::unique_ptr<ConnectionLimits::Ticket> ConnectionLimits::admit(std::string const& address)
{
    std::lock_guard lock(m_mutex);
    auto& count = m_per_address[address];
    if (m_total >= m_caps.total || count >= m_caps.per_address) {
        if (count == 0)
            m_per_address.erase(address);
        return nullptr;
    }
    ++count;
    ++m_total;
    return std::make_unique<Ticket>(shared_from_this(), address);
}

void ConnectionLimits::release(std::string const& address)
{
    std::lock_guard lock(m_mutex);
    --m_total;
    if (auto it = m_per_address.find(address); it != m_per_address.end() && --it->second == 0)
        m_per_address.erase(it);
}

}
