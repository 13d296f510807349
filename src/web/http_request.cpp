#include "http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "http_text.h"

namespace {

// The time-outs WinHttp applies when the caller keeps them: connect 60 s, send and receive 30 s.
constexpr long kBuiltInConnectSeconds = 60;
constexpr long kBuiltInIdleSeconds = 30;
constexpr long kBuiltInTotalSeconds = 60 + 30 + 30;
constexpr int kDefaultPhaseSeconds = 15;
// Keeps the millisecond figures inside a 32-bit long.
constexpr int kLongestPhaseSeconds = 100000;
constexpr long kMaxRedirects = 10;
// How long the transfer loop sleeps before it looks at the abort flag again.
constexpr int kAbortPollMs = 50;

void initCurlOnce() {
    // curl_global_init is not safe to race; a function-local static runs it exactly once.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    static_cast<void>(initialised);
}

struct Transfer {
    std::string body;
    std::string headers;  // header lines of the latest response, each ended by CR LF
    size_t limit = kMaxResponseBytes;
    bool overflow = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length > transfer->limit - transfer->body.size()) {
        transfer->overflow = true;
        return 0;  // makes libcurl fail the transfer
    }
    transfer->body.append(data, length);
    return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Every response (a redirect, an authentication challenge, the final answer) opens
    // with a status line; only the last response's headers are kept.
    if (line.starts_with("HTTP/")) {
        transfer->headers.clear();
    } else if (!line.empty()) {
        transfer->headers.append(line);
        transfer->headers.append("\r\n");
    }
    return length;
}

bool isTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A header WinHttp would refuse: an empty or malformed name, or a value that could end the line.
bool isSendableHeader(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); })) {
        return false;
    }
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct HeaderList {
    curl_slist* head = nullptr;
    bool ok = true;
    ~HeaderList() { curl_slist_free_all(head); }
    void add(const std::string& line) {
        curl_slist* next = curl_slist_append(head, line.c_str());
        if (next) {
            head = next;
        } else {
            ok = false;
        }
    }
    void add(std::string_view name, std::string_view value) {
        if (!isSendableHeader(name, value)) {
            ok = false;
            return;
        }
        // "Name:" with nothing after it tells libcurl to send no such header, as an empty
        // value removes the header in WinHttp.
        std::string line(name);
        line += ':';
        if (!value.empty()) {
            line += ' ';
            line += value;
        }
        add(line);
    }
};

// The Cookie header, then the block line by line, then the removal of what libcurl adds
// by itself: its own Accept, the Expect: 100-continue of large bodies and the
// Proxy-Connection of requests through a proxy.
void buildHeaderList(HeaderList& list, const HttpExchange& io) {
    if (!io.cookies.empty()) list.add("Cookie", io.cookies);
    for (const auto& [name, value] : SplitHeaderBlock(io.headers)) list.add(name, value);
    list.add(std::string("Accept:"));
    list.add(std::string("Expect:"));
    list.add(std::string("Proxy-Connection:"));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

class Options {
public:
    explicit Options(CURL* curl) : m_curl(curl) {}
    template <typename T>
    void set(CURLoption option, T value) {
        if (m_result == CURLE_OK) m_result = curl_easy_setopt(m_curl, option, value);
    }
    bool ok() const { return m_result == CURLE_OK; }

private:
    CURL* m_curl;
    CURLcode m_result = CURLE_OK;
};

bool configure(CURL* curl, const std::string& url, int method, const HttpOptions& options, curl_slist* headers,
               Transfer& transfer) {
    Options set(curl);
    const std::string wireUrl = WireUrl(url);
    set.set(CURLOPT_URL, wireUrl.c_str());
    set.set(CURLOPT_PROTOCOLS_STR, "http,https");
    // WinHttp never follows a redirect from https down to http.
    set.set(CURLOPT_REDIR_PROTOCOLS_STR, startsWithNoCase(url, "https:") ? "https" : "http,https");
    set.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set.set(CURLOPT_NOSIGNAL, 1L);
    set.set(CURLOPT_HTTPHEADER, headers);
    set.set(CURLOPT_WRITEFUNCTION, &onBody);
    set.set(CURLOPT_WRITEDATA, &transfer);
    set.set(CURLOPT_HEADERFUNCTION, &onHeader);
    set.set(CURLOPT_HEADERDATA, &transfer);

    const HttpTimeouts timeouts = TimeoutsFor(options.timeoutSeconds);
    set.set(CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    set.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set.set(CURLOPT_LOW_SPEED_TIME, timeouts.idleSeconds);
    set.set(CURLOPT_TIMEOUT_MS, timeouts.totalMs);

    // An empty proxy also keeps libcurl from taking one from the environment.
    set.set(CURLOPT_PROXY, options.proxy.c_str());
    set.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!options.proxy.empty() && !options.proxyUser.empty()) {
        // Credentials go out only when challenged, and in the strongest scheme offered.
        if (options.credentialFlags == 1) {
            set.set(CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
            set.set(CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
            set.set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        } else if (options.credentialFlags == 0) {
            set.set(CURLOPT_USERNAME, options.proxyUser.c_str());
            set.set(CURLOPT_PASSWORD, options.proxyPassword.c_str());
            set.set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        }
    }

    set.set(CURLOPT_FOLLOWLOCATION, options.noRedirect ? 0L : 1L);
    set.set(CURLOPT_MAXREDIRS, kMaxRedirects);

    if (method == 1) {
        const std::string& body = options.bodyBytes.empty() ? options.body : options.bodyBytes;
        set.set(CURLOPT_POST, 1L);
        set.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set.set(CURLOPT_POSTFIELDS, body.data());
    } else if (method == 2) {
        set.set(CURLOPT_NOBODY, 1L);
    } else {
        set.set(CURLOPT_HTTPGET, 1L);
    }
    // A body announced as too long fails at once; a HEAD answer announces a body it never sends.
    if (method != 2) set.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
    return set.ok();
}

bool aborted(const std::atomic<bool>* abort) {
    return abort && abort->load(std::memory_order_relaxed);
}

// Drives the transfer through the multi handle, so an abort is seen within kAbortPollMs
// even while the server is silent.
bool perform(CURLM* multi, CURL* curl, const std::atomic<bool>* abort, CURLcode& result) {
    result = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return false;
    bool finished = false;
    while (!aborted(abort)) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                finished = true;
                result = message->data.result;
            }
        }
        if (finished || running == 0) break;
        if (curl_multi_poll(multi, nullptr, 0, kAbortPollMs, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi, curl);
    if (!finished && aborted(abort)) result = CURLE_ABORTED_BY_CALLBACK;
    return finished && result == CURLE_OK;
}

HttpError errorOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HttpError::None;
        case CURLE_COULDNT_CONNECT:
            return HttpError::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::Resolve;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
            return HttpError::Tls;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::TimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return HttpError::Closed;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::Aborted;
        default:
            return HttpError::Other;
    }
}

}  // namespace

struct RequestObject::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};

RequestObject::RequestObject() : m_impl(std::make_unique<Impl>()) {
    initCurlOnce();
    m_impl->easy = curl_easy_init();
    m_impl->multi = curl_multi_init();
}

RequestObject::~RequestObject() {
    if (m_impl->easy) curl_easy_cleanup(m_impl->easy);
    if (m_impl->multi) curl_multi_cleanup(m_impl->multi);
}

void* RequestObject::handle() const {
    return m_impl->multi ? m_impl->easy : nullptr;
}

void* RequestObject::multiHandle() const {
    return m_impl->easy ? m_impl->multi : nullptr;
}

HttpTimeouts TimeoutsFor(int timeoutSeconds) {
    if (timeoutSeconds == -1) {
        return {kBuiltInConnectSeconds * 1000, kBuiltInIdleSeconds, kBuiltInTotalSeconds * 1000};
    }
    const long phase = timeoutSeconds >= 1 ? std::min(timeoutSeconds, kLongestPhaseSeconds) : kDefaultPhaseSeconds;
    return {phase * 1000, phase, 4 * phase * 1000};
}

std::string HttpRequest(const std::string& url, const HttpOptions& options, HttpExchange* exchange) {
    HttpExchange scratch;
    HttpExchange& io = exchange ? *exchange : scratch;
    const int method = (options.method < 0 || options.method > 2) ? 0 : options.method;

    std::optional<RequestObject> ownObject;
    RequestObject* object = options.requestObject ? options.requestObject : &ownObject.emplace();
    auto* curl = static_cast<CURL*>(object->handle());
    auto* multi = static_cast<CURLM*>(object->multiHandle());
    if (!curl || !multi) {
        io.status = 0;
        io.error = HttpError::Other;
        return {};
    }

    // Nothing of an earlier call on a kept handle may steer this one; the connection cache
    // lives in the multi handle and survives.
    curl_easy_reset(curl);
    io.headers = CompleteHeaderBlock(io.headers, url);

    Transfer transfer;
    CURLcode result = CURLE_OK;
    transfer.limit = std::min(options.maxBodyBytes, kMaxResponseBytes);
    bool ok = false;
    {
        HeaderList headers;
        buildHeaderList(headers, io);
        ok = headers.ok && configure(curl, url, method, options, headers.head, transfer) &&
             perform(multi, curl, options.abort, result) && !transfer.overflow;
        long status = 0;
        if (ok) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        io.status = ok ? static_cast<int>(status) : 0;
        io.bodyTooLarge = transfer.overflow || result == CURLE_FILESIZE_EXCEEDED;
        io.error = ok ? HttpError::None : transfer.overflow || result == CURLE_OK ? HttpError::Other : errorOf(result);
        // Drop the header list and the credentials from the handle before they go out of scope.
        curl_easy_reset(curl);
    }

    if (ok) {
        io.responseHeaders = NormaliseSetCookieSpelling(std::move(transfer.headers));
        io.newCookies = NewCookiesFromHeaders(io.responseHeaders);
    } else {
        io.responseHeaders.clear();
        io.newCookies.clear();
        transfer.body.clear();
    }
    io.cookies = MergeCookies(io.cookies, io.newCookies);
    return std::move(transfer.body);
}
