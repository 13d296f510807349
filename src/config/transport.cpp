#include "config/transport.h"

HttpTransport::HttpTransport(const std::atomic<bool>* abort, int timeoutSeconds, size_t maxBodyBytes)
    : m_abort(abort), m_timeoutSeconds(timeoutSeconds), m_maxBodyBytes(maxBodyBytes) {}

FetchResult HttpTransport::get(const std::string& url) {
    HttpOptions options;
    options.requestObject = &m_request;
    options.abort = m_abort;
    options.maxBodyBytes = m_maxBodyBytes;
    options.timeoutSeconds = m_timeoutSeconds;
    HttpExchange exchange;
    FetchResult result;
    result.body = HttpRequest(url, options, &exchange);
    result.status = exchange.status;
    // Status 0 means no response arrived (refused, reset, timed out, cut short, aborted).
    result.failed = exchange.status == 0 || exchange.status >= 400;
    return result;
}
