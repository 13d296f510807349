#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "web/http_request.h"

// A page of today's sites (a THS page, a datacenter page) is well under this; a longer body
// reads as a failed request, and no larger text is ever loaded as JSON.
inline constexpr size_t kMaxPageBodyBytes = 16u * 1024u * 1024u;

// What one GET gave: a status and body, or why nothing came.
struct Answer {
    int status = 0;
    HttpError error = HttpError::None;
    std::string body;
    bool stopped = false;   // the stop flag was raised before or during the request
    bool tooLarge = false;  // the body went past kMaxPageBodyBytes
    long long elapsedMs = 0;
};

// Sends GETs one at a time, each at least `intervalMs` (plus up to 30 % jitter) after the one
// before, with fixed extra header lines; every wait ends early when the stop flag is raised.
class PacedGet {
public:
    PacedGet(int intervalMs, const std::atomic<bool>* stop, int timeoutSeconds, std::string headers);

    Answer get(const std::string& url);
    // Waits `ms`; false when stopped first.
    bool wait(int ms) const;
    bool stopped() const;
    int requestCount() const { return m_requests; }

private:
    int m_intervalMs;
    const std::atomic<bool>* m_stop;
    int m_timeoutSeconds;
    std::string m_headers;
    std::optional<std::chrono::steady_clock::time_point> m_last;
    std::minstd_rand m_random;
    RequestObject m_request;
    int m_requests = 0;
};

// A current desktop browser, as the sites' own visitors send it.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";

// The extra header lines of every EastMoney request: the data site's Referer, as its pages send.
inline std::string EastMoneyHeaders() {
    return std::string("Referer: https://data.eastmoney.com/\r\nUser-Agent: ") + kBrowserUserAgent;
}
// THS's pages need no cookie; only a browser's User-Agent.
inline std::string ThsHeaders() {
    return std::string("User-Agent: ") + kBrowserUserAgent;
}
