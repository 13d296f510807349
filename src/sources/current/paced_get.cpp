#include "sources/current/paced_get.h"

#include <algorithm>
#include <thread>

PacedGet::PacedGet(int intervalMs, const std::atomic<bool>* stop, int timeoutSeconds, std::string headers)
    : m_intervalMs(std::max(intervalMs, 0)),
      m_stop(stop),
      m_timeoutSeconds(timeoutSeconds),
      m_headers(std::move(headers)),
      m_random(std::random_device{}()) {}

bool PacedGet::stopped() const {
    return m_stop != nullptr && m_stop->load(std::memory_order_relaxed);
}

bool PacedGet::wait(int ms) const {
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    while (!stopped()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
    return false;
}

Answer PacedGet::get(const std::string& url) {
    Answer answer;
    if (m_last) {
        // A fixed rhythm is easy for a site to spot; a little jitter keeps it irregular.
        const int jitter = m_intervalMs > 0 ? static_cast<int>(m_random() % (m_intervalMs / 10 * 3 + 1)) : 0;
        const auto due = *m_last + std::chrono::milliseconds(m_intervalMs) + std::chrono::milliseconds(jitter);
        const auto now = std::chrono::steady_clock::now();
        if (due > now && !wait(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()))) {
            answer.stopped = true;
            return answer;
        }
    }
    if (stopped()) {
        answer.stopped = true;
        return answer;
    }
    HttpOptions options;
    options.requestObject = &m_request;
    options.abort = m_stop;
    options.timeoutSeconds = m_timeoutSeconds;
    // No answer of these sites comes near 16 MiB; a bigger one would cost a JSON tree of 20 times its size.
    options.maxBodyBytes = kMaxPageBodyBytes;
    HttpExchange exchange;
    exchange.headers = m_headers;
    const auto started = std::chrono::steady_clock::now();
    answer.body = HttpRequest(url, options, &exchange);
    m_last = std::chrono::steady_clock::now();
    ++m_requests;
    answer.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(*m_last - started).count();
    answer.status = exchange.status;
    answer.error = exchange.error;
    answer.tooLarge = exchange.bodyTooLarge;
    answer.stopped = exchange.status == 0 && (exchange.error == HttpError::Aborted || stopped());
    return answer;
}
