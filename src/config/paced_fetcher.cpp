#include "config/paced_fetcher.h"

#include <algorithm>
#include <thread>

#include "web/saturating_number.h"

PacedFetcher::PacedFetcher(int intervalMs, const std::atomic<bool>* stop, int timeoutSeconds, size_t maxBodyBytes)
    : m_intervalMs(std::max(intervalMs, 0)),
      m_stop(stop),
      m_timeoutSeconds(timeoutSeconds),
      m_maxBodyBytes(maxBodyBytes),
      m_random(std::random_device{}()) {}

bool PacedFetcher::stopped() const {
    return m_stop != nullptr && m_stop->load(std::memory_order_relaxed);
}

bool PacedFetcher::wait(int ms) const {
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    while (!stopped()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
    return false;
}

FetchOutcome PacedFetcher::get(const std::string& url) {
    FetchOutcome outcome;
    if (m_last) {
        // A fixed rhythm is easy for a site to spot; a little jitter keeps it irregular.
        const int spread = SaturatingMultiply(m_intervalMs, 3) / 10;
        const int jitter = m_intervalMs > 0 ? static_cast<int>(m_random() % (static_cast<unsigned>(spread) + 1)) : 0;
        const auto due = *m_last + std::chrono::milliseconds(SaturatingAdd(m_intervalMs, jitter));
        const auto now = std::chrono::steady_clock::now();
        if (due > now && !wait(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()))) {
            outcome.kind = FetchOutcome::Kind::Stopped;
            return outcome;
        }
    }
    if (stopped()) {
        outcome.kind = FetchOutcome::Kind::Stopped;
        return outcome;
    }
    HttpOptions options;
    options.requestObject = &m_request;
    options.abort = m_stop;
    options.timeoutSeconds = m_timeoutSeconds;
    options.maxBodyBytes = m_maxBodyBytes;
    HttpExchange exchange;
    const auto started = std::chrono::steady_clock::now();
    outcome.body = HttpRequest(url, options, &exchange);
    m_last = std::chrono::steady_clock::now();
    ++m_requests;
    outcome.status = exchange.status;
    outcome.tooLarge = exchange.bodyTooLarge;
    if (exchange.status != 0) return outcome;
    if (stopped()) {
        outcome.kind = FetchOutcome::Kind::Stopped;
        return outcome;
    }
    // HttpRequest says only that nothing arrived; one that gave up near its phase limit timed
    // out, one that ended sooner was refused or cut off by the server.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(*m_last - started).count();
    const long phaseMs = TimeoutsFor(m_timeoutSeconds).idleSeconds * 1000;
    outcome.kind = elapsed >= phaseMs * 9 / 10 ? FetchOutcome::Kind::TimedOut : FetchOutcome::Kind::Closed;
    return outcome;
}
