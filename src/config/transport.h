#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "web/http_request.h"

// What one GET gave. Collectors see only `body` (empty on failure); the run frame
// uses `failed` to count the stocks whose request failed.
struct FetchResult {
    std::string body;
    int status = 0;
    bool failed = false;  // no response, a transport error, or an HTTP error status
};

// Every request a collector makes goes through a Transport.
class Transport {
public:
    virtual ~Transport() = default;
    virtual FetchResult get(const std::string& url) = 0;
};

// HttpRequest with the default arguments, on one kept-alive handle; a body longer than
// maxBodyBytes reads as a failed request.
class HttpTransport : public Transport {
public:
    explicit HttpTransport(const std::atomic<bool>* abort = nullptr, int timeoutSeconds = 0,
                           size_t maxBodyBytes = kMaxResponseBytes);
    FetchResult get(const std::string& url) override;

private:
    const std::atomic<bool>* m_abort;
    int m_timeoutSeconds;
    size_t m_maxBodyBytes;
    RequestObject m_request;
};
