#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/expected.h"
#include "web/http_request.h"

// What one GET gave, the shape of an HTTP client's response: a failed request keeps the body
// that came with an error status, because the legacy readers read whatever page arrived.
// The run frame counts the stocks whose request failed.
struct FetchResult {
    std::string body;
    int status = 0;
    std::optional<Error> error;  // Network: no response; HttpStatus: an error status

    bool failed() const { return error.has_value(); }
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
