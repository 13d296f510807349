#include "config/transport.h"

#include <string>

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
    if (exchange.status == 0) {
        result.error = Error{ErrorKind::Network, "没有收到回答"};
    } else if (exchange.status >= 400) {
        result.error = Error{ErrorKind::HttpStatus, "HTTP " + std::to_string(exchange.status)};
    }
    return result;
}
