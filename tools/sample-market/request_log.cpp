#include "request_log.h"

bool RequestLog::open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    return m_file.is_open();
}

void RequestLog::add(SampleRequest request) {
    std::lock_guard lock(m_mutex);
    if (m_file.is_open()) {
        m_file << request.target << '\t' << request.status << '\t' << request.bytes << '\t' << request.fault << '\n';
        m_file.flush();
    }
    // A market left running for days keeps only its recent history in memory.
    constexpr std::size_t kKept = 1u << 20;
    if (m_entries.size() >= kKept) m_entries.erase(m_entries.begin(), m_entries.begin() + kKept / 2);
    m_entries.push_back(std::move(request));
}

std::vector<SampleRequest> RequestLog::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}
