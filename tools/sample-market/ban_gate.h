#pragma once

#include <chrono>
#include <mutex>

// Bans a source's fast walker the way the sites do: after `limit` requests in a row, each
// less than `gap` after the one before, the next `length` requests are refused. A request that
// comes a gap or more after the previous one starts the count afresh.
//
// A gate may also ban once, at a fixed point: the `at`-th request it sees (counting from 1) and
// the `length` - 1 after it are refused, whatever their pace, and that ban never comes again, as a
// site that blocks a client for a moment in the middle of an evening.
class BanGate {
public:
    using Clock = std::chrono::steady_clock;

    BanGate() = default;
    BanGate(int limit, int length, std::chrono::milliseconds gap, int at = 0)
        : m_limit(limit), m_length(length), m_gap(gap), m_at(at) {}

    // False when the request at `now` is refused. A limit of 0 never bans for pace; an `at` of 0
    // never bans once.
    bool admit(Clock::time_point now);

private:
    int m_limit = 0;
    int m_length = 0;
    std::chrono::milliseconds m_gap{0};
    int m_at = 0;
    std::mutex m_mutex;
    bool m_seen = false;
    Clock::time_point m_last;
    long long m_count = 0;  // requests seen
    int m_rapid = 0;
    int m_banned = 0;  // refusals still to come
};
