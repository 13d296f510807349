#pragma once

#include <chrono>
#include <mutex>

// Bans a source's fast walker the way the sites do: after `limit` requests in a row, each
// less than `gap` after the one before, the next `length` requests are refused. A request that
// comes a gap or more after the previous one starts the count afresh.
class BanGate {
public:
    using Clock = std::chrono::steady_clock;

    BanGate() = default;
    BanGate(int limit, int length, std::chrono::milliseconds gap) : m_limit(limit), m_length(length), m_gap(gap) {}

    // False when the request at `now` is refused. A limit of 0 never bans.
    bool admit(Clock::time_point now);

private:
    int m_limit = 0;
    int m_length = 0;
    std::chrono::milliseconds m_gap{0};
    std::mutex m_mutex;
    bool m_seen = false;
    Clock::time_point m_last;
    int m_rapid = 0;
    int m_banned = 0;  // refusals still to come
};
