#include "ban_gate.h"

bool BanGate::admit(Clock::time_point now) {
    if (m_limit <= 0 && m_at <= 0) return true;
    std::lock_guard lock(m_mutex);
    const bool rapid = m_seen && now - m_last < m_gap;
    m_seen = true;
    m_last = now;
    ++m_count;
    if (m_banned > 0) {
        --m_banned;
        return false;
    }
    if (m_at > 0 && m_count == m_at) {
        m_rapid = 0;
        m_banned = m_length > 1 ? m_length - 1 : 0;
        return false;
    }
    if (m_limit <= 0) return true;
    m_rapid = rapid ? m_rapid + 1 : 1;
    if (m_rapid <= m_limit) return true;
    m_rapid = 0;
    m_banned = m_length > 1 ? m_length - 1 : 0;
    return false;
}
