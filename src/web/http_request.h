#pragma once

#include <atomic>
#include <memory>
#include <string>

// A reusable request handle a caller may keep across calls: it keeps connections
// alive, but never cookies or credentials (those pass only through the arguments).
class RequestObject {
public:
    RequestObject();
    ~RequestObject();
    RequestObject(const RequestObject&) = delete;
    RequestObject& operator=(const RequestObject&) = delete;

    void* handle() const;  // the CURL easy handle

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The in/out arguments of HttpRequest, texts in GBK.
struct HttpExchange {
    std::string cookies;          // in/out: the CookieJar, "a=1;b=2;"
    std::string newCookies;       // out: "a=1; b=2"
    std::string headers;          // in/out: the HeaderBlock, CR LF separated
    std::string responseHeaders;  // out: all response header lines
    int status = 0;               // out: 0 when no response arrived
};

// The in arguments after the URL, in the order and with the defaults of the call.
struct HttpOptions {
    int method = 0;  // 0 GET, 1 POST, 2 HEAD; anything else is GET
    std::string body;
    bool noRedirect = false;
    std::string bodyBytes;
    std::string proxy;
    int timeoutSeconds = 0;  // -1 libcurl's own, >= 1 that many seconds, else 15
    std::string proxyUser;
    std::string proxyPassword;
    int credentialFlags = 1;
    RequestObject* requestObject = nullptr;
    // Set from another thread to abort the transfer at once (the program is ending).
    const std::atomic<bool>* abort = nullptr;
};

// A synchronous request. Returns the body bytes; empty on every failure.
std::string HttpRequest(const std::string& url, const HttpOptions& options = {}, HttpExchange* exchange = nullptr);

// The largest response body accepted; a longer one reads as a failed request.
inline constexpr size_t kMaxResponseBytes = 64u * 1024u * 1024u;

// The cookie merge of HttpRequest, exposed for tests and fuzzing.
std::string MergeCookies(const std::string& jar, const std::string& newCookies);
// newCookies from a response header block (after the Set-Cookie spelling is fixed).
std::string NewCookiesFromHeaders(const std::string& responseHeaders);
// Every "Set-Cookie" in any letter case spelled exactly "Set-Cookie".
std::string NormaliseSetCookieSpelling(std::string responseHeaders);
// The header block completed with the five default lines.
std::string CompleteHeaderBlock(std::string headers, const std::string& url);
