#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

// A reusable request handle a caller may keep across calls: it keeps connections
// alive, but never cookies or credentials (those pass only through the arguments).
// One handle serves one call at a time.
class RequestObject {
public:
    RequestObject();
    ~RequestObject();
    RequestObject(const RequestObject&) = delete;
    RequestObject& operator=(const RequestObject&) = delete;

    void* handle() const;       // the CURL easy handle; null when libcurl could not make one
    void* multiHandle() const;  // the CURLM handle that drives it and holds the connection cache

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Why no response arrived: a refused or unresolvable address is not a server that hung up.
enum class HttpError { None, Refused, Resolve, Tls, TimedOut, Closed, Aborted, Other };

// The in/out arguments of HttpRequest, texts in GBK.
struct HttpExchange {
    std::string cookies;                // in/out: the CookieJar, "a=1;b=2;"
    std::string newCookies;             // out: "a=1; b=2"
    std::string headers;                // in/out: the HeaderBlock, CR LF separated
    std::string responseHeaders;        // out: the final response's header lines, each ended by CR LF
    int status = 0;                     // out: 0 when no response arrived
    bool bodyTooLarge = false;          // out: the body went past HttpOptions::maxBodyBytes (status is 0)
    HttpError error = HttpError::None;  // out: why, when status is 0
};

// The largest response body accepted; a longer one reads as a failed request.
inline constexpr size_t kMaxResponseBytes = 64u * 1024u * 1024u;

// The in arguments after the URL, in the order and with the defaults of the call.
struct HttpOptions {
    int method = 0;  // 0 GET, 1 POST, 2 HEAD; anything else is GET
    std::string body;
    bool noRedirect = false;
    std::string bodyBytes;
    std::string proxy;
    int timeoutSeconds = 0;  // -1 the built-in defaults, >= 1 that many seconds, else 15
    std::string proxyUser;
    std::string proxyPassword;
    int credentialFlags = 1;  // 1 the credentials are for the proxy, 0 for the server
    RequestObject* requestObject = nullptr;
    // Set from another thread to abort the transfer at once (the program is ending).
    const std::atomic<bool>* abort = nullptr;
    // A longer body reads as a failed request; never more than kMaxResponseBytes. A caller
    // that knows its answers are small asks for less, so a hostile server costs less memory.
    size_t maxBodyBytes = kMaxResponseBytes;
};

// A synchronous request. Returns the body bytes; empty on every failure, and then
// responseHeaders and newCookies are empty and status is 0.
std::string HttpRequest(const std::string& url, const HttpOptions& options = {}, HttpExchange* exchange = nullptr);

// How long each stage of a transfer may take. A phase limit alone lets a server that
// trickles one byte at a time hold the call for ever, hence the cap on the whole call.
struct HttpTimeouts {
    long connectMs;    // name resolution and connecting together
    long idleSeconds;  // no progress in either direction for this long ends the call
    long totalMs;      // the whole call, the sum of the four phases
};
HttpTimeouts TimeoutsFor(int timeoutSeconds);

// The cookie merge of HttpRequest, exposed for tests and fuzzing.
std::string MergeCookies(const std::string& jar, const std::string& newCookies);
// newCookies from a response header block (after the Set-Cookie spelling is fixed).
std::string NewCookiesFromHeaders(const std::string& responseHeaders);
// Every "Set-Cookie" in any letter case spelled exactly "Set-Cookie".
std::string NormaliseSetCookieSpelling(std::string responseHeaders);
// The header block completed with the five default lines.
std::string CompleteHeaderBlock(std::string headers, const std::string& url);
