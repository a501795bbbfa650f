#include "server/connection_limits.h"

#include <algorithm>
#include <vector>

namespace kivoro::backend {

ConnectionLimits::Slot::~Slot()
{
    m_limits->release(*this);
}

void ConnectionLimits::Slot::on_evict(std::function<void()> evict)
{
    std::lock_guard lock(m_limits->m_mutex);
    m_evict = std::move(evict);
}

void ConnectionLimits::Slot::set_idle(bool idle)
{
    std::lock_guard lock(m_limits->m_mutex);
    if (m_evicted || m_user || idle == m_idle)
        return;
    m_idle = idle;
    if (idle)
        m_idle_position = m_limits->m_idle.insert(m_limits->m_idle.end(), this);
    else
        m_limits->m_idle.erase(m_idle_position);
}

bool ConnectionLimits::Slot::bind_to_user(std::string const& user_id)
{
    std::lock_guard lock(m_limits->m_mutex);
    if (m_evicted)
        return false;
    if (m_user == user_id)
        return true;
    auto& count = m_limits->m_per_user[user_id];
    if (count >= m_limits->m_caps.sockets_per_user) {
        if (count == 0)
            m_limits->m_per_user.erase(user_id);
        return false;
    }
    ++count;
    if (m_user) {
        // Another user signed in on the same page and socket: the socket moves to them.
        if (auto it = m_limits->m_per_user.find(*m_user); it != m_limits->m_per_user.end() && --it->second == 0)
            m_limits->m_per_user.erase(it);
    } else {
        m_limits->forget_idle_locked(*this);
        if (auto it = m_limits->m_per_address.find(m_address); it != m_limits->m_per_address.end() && --it->second == 0)
            m_limits->m_per_address.erase(it);
    }
    m_user = user_id;
    return true;
}

void ConnectionLimits::forget_idle_locked(Slot& slot)
{
    if (slot.m_idle) {
        m_idle.erase(slot.m_idle_position);
        slot.m_idle = false;
    }
}

std::function<void()> ConnectionLimits::evict_oldest_locked(std::optional<std::string> const& address)
{
    auto it = std::find_if(m_idle.begin(), m_idle.end(), [&](Slot* slot) { return !address || slot->m_address == *address; });
    if (it == m_idle.end())
        return {};
    Slot& victim = **it;
    m_idle.erase(it);
    victim.m_idle = false;
    victim.m_evicted = true;
    --m_total;
    if (auto count = m_per_address.find(victim.m_address); count != m_per_address.end() && --count->second == 0)
        m_per_address.erase(count);
    // A connection admitted this very moment may not have said how to close it yet: it is closed by its own timeouts.
    if (!victim.m_evict)
        return [] {};
    return std::move(victim.m_evict);
}

std::shared_ptr<ConnectionLimits::Slot> ConnectionLimits::admit(std::string const& address)
{
    std::vector<std::function<void()>> evictions;
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(m_mutex);
        if (m_per_address[address] >= m_caps.per_address) {
            auto evict = evict_oldest_locked(address);
            if (!evict) {
                if (m_per_address[address] == 0)
                    m_per_address.erase(address);
                return nullptr;
            }
            evictions.push_back(std::move(evict));
        }
        if (m_total >= m_caps.total) {
            auto evict = evict_oldest_locked(std::nullopt);
            if (!evict) {
                if (m_per_address[address] == 0)
                    m_per_address.erase(address);
                return nullptr;
            }
            evictions.push_back(std::move(evict));
        }
        ++m_per_address[address];
        ++m_total;
        slot = std::shared_ptr<Slot>(new Slot(shared_from_this(), address));
        slot->m_idle_position = m_idle.insert(m_idle.end(), slot.get());
    }
    for (auto& evict : evictions)
        evict();
    return slot;
}

void ConnectionLimits::release(Slot& slot)
{
    std::lock_guard lock(m_mutex);
    if (slot.m_evicted)
        return;
    forget_idle_locked(slot);
    --m_total;
    if (slot.m_user) {
        if (auto it = m_per_user.find(*slot.m_user); it != m_per_user.end() && --it->second == 0)
            m_per_user.erase(it);
    } else if (auto it = m_per_address.find(slot.m_address); it != m_per_address.end() && --it->second == 0) {
        m_per_address.erase(it);
    }
}

}
