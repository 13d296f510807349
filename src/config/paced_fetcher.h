#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "web/http_request.h"

// What one GET to today's sites gave, with the failures told apart: the sites answer a
// disliked client by closing the connection, which must not be retried like a time-out.
struct FetchOutcome {
    enum class Kind { Answered, Closed, TimedOut, Stopped };
    Kind kind = Kind::Answered;
    int status = 0;  // when answered
    std::string body;
    // The body went past the fetcher's cap: the server answered, but too much (kind Closed).
    bool tooLarge = false;
};

// A page of today's sites (a THS page, a datacenter page) is well under this; a longer body
// reads as a failed request, and no larger text is ever loaded as JSON.
inline constexpr size_t kMaxPageBodyBytes = 16u * 1024u * 1024u;

// Sends GETs one at a time, each at least `intervalMs` (plus up to 30 % jitter) after the
// one before; every wait ends early when the stop flag is raised.
class PacedFetcher {
public:
    PacedFetcher(int intervalMs, const std::atomic<bool>* stop, int timeoutSeconds = 0,
                 size_t maxBodyBytes = kMaxPageBodyBytes);

    FetchOutcome get(const std::string& url);
    // Waits `ms`; false when stopped first.
    bool wait(int ms) const;
    bool stopped() const;
    int requestCount() const { return m_requests; }

private:
    int m_intervalMs;
    const std::atomic<bool>* m_stop;
    int m_timeoutSeconds;
    size_t m_maxBodyBytes;
    std::optional<std::chrono::steady_clock::time_point> m_last;
    std::minstd_rand m_random;
    RequestObject m_request;
    int m_requests = 0;
};
