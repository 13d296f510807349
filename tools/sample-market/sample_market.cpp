#include "sample_market.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "ban_gate.h"
#include "current_market.h"
#include "data_api_list.h"
#include "datacenter_reports.h"
#include "fault_plan.h"
#include "layout_change.h"
#include "market_generator.h"
#include "market_schedule.h"
#include "push2_quote_list.h"
#include "quote_list.h"
#include "shareholder_research.h"
#include "split_mix64.h"
#include "ths_current_pages.h"
#include "ths_pages.h"
#include "web/gbk_codec.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kJsType = "application/x-javascript; charset=utf-8";
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kGbkHtmlType = "text/html; charset=gbk";

// One answer before faults are applied.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType;
};

bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += length;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// The query parameters of a request target. cpp-httplib splits a parameter at its last '=',
// which would cut the quote list's js template ("js=var%20FypozwIg={rank:...}") short.
std::unordered_map<std::string, std::string> QueryOf(const std::string& target) {
    std::unordered_map<std::string, std::string> params;
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return params;
    std::string_view query(target);
    query.remove_prefix(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        const std::string key = PercentDecode(item.substr(0, equals));
        if (params.contains(key)) continue;
        params.emplace(key, equals == std::string_view::npos ? std::string() : PercentDecode(item.substr(equals + 1)));
    }
    return params;
}

std::string Param(const std::unordered_map<std::string, std::string>& params, const std::string& key) {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

int Port(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The server side's descriptor of the connection between the two ports, or -1. cpp-httplib
// keeps the socket to itself, so it is found among the process's descriptors.
int FindConnection(int localPort, int remotePort) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        if (Port(local) == localPort && Port(peer) == remotePort) return fd;
    }
    return -1;
}

// Disconnecting the socket (connect with AF_UNSPEC) sends a TCP reset and leaves the
// descriptor for cpp-httplib to close as usual.
void ResetConnection(int localPort, int remotePort) {
    const int fd = FindConnection(localPort, remotePort);
    if (fd < 0) return;
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(fd, &unspecified, sizeof unspecified);
}

// Closes the connection before a byte of the answer is sent, as a banning datacenter does. The
// socket is replaced by /dev/null under the same descriptor: the peer sees the close, and
// cpp-httplib's answer then fails on a descriptor that is no socket instead of raising SIGPIPE.
void DropConnection(int localPort, int remotePort) {
    const int fd = FindConnection(localPort, remotePort);
    if (fd < 0) return;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, fd);
    close(null);
}

std::string ErrorPage(int status, const char* reason) {
    const std::string title = std::to_string(status) + " " + reason;
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
           "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

// The stock as its THS pages show it: without main business and concepts when it lost them.
SampleStock Shown(const SampleStock& stock, const LayoutChange& layout) {
    SampleStock shown = stock;
    if (layout.emptied(stock.code)) {
        shown.mainBusiness.clear();
        shown.concepts.clear();
    }
    return shown;
}

}  // namespace

// The market of one day: its stocks and the sources that serve them.
struct DayMarket {
    DayMarket(const SampleMarketOptions& o, std::vector<SampleStock> dayStocks, const std::string& tradeDate)
        : stocks(std::move(dayStocks)),
          quoteList(stocks, o.totalOffset),
          dataApi(stocks, quoteList),
          datacenter(stocks, o.seed, std::set<std::string>(o.dropColumns.begin(), o.dropColumns.end()), tradeDate),
          push2(stocks, o.push2PageCap, o.push2TrueMarkets) {
        for (std::size_t i = 0; i < stocks.size(); ++i) index.emplace(stocks[i].code, i);
    }
    DayMarket(const DayMarket&) = delete;
    DayMarket& operator=(const DayMarket&) = delete;

    const SampleStock* find(const std::string& code) const {
        const auto it = index.find(code);
        return it == index.end() ? nullptr : &stocks[it->second];
    }

    // A THS page of one stock, or the site's page for an unknown code.
    std::string page(const std::string& code, std::string (*render)(const SampleStock&)) const {
        const SampleStock* stock = find(code);
        return stock ? render(*stock) : ThsPages::notFoundPage();
    }

    std::vector<SampleStock> stocks;
    std::unordered_map<std::string, std::size_t> index;
    QuoteList quoteList;
    DataApiList dataApi;
    DatacenterReports datacenter;
    Push2QuoteList push2;
};

struct SampleMarket::Impl {
    explicit Impl(SampleMarketOptions o)
        : options(Dated(std::move(o))),
          schedule(options.seed, Generate(options), options.profile == MarketProfile::Current),
          thsGate(options.banAfter, options.banLength, std::chrono::milliseconds(options.banGapMs), options.thsBanAt),
          datacenterGate(options.banAfter, options.banLength, std::chrono::milliseconds(options.banGapMs),
                         options.eastMoneyBanAt) {
        moveTo(options.day);
        std::vector<FaultKind> kinds;
        FaultPlan::parseKinds(options.failKinds, &kinds);
        faults = FaultPlan(options.seed, options.failRate, kinds);
        setLayout(options.newLayoutShare, options.newLayoutCodes, {});
    }

    void setLayout(double share, std::vector<std::string> codes, std::vector<std::string> emptied) {
        auto next = std::make_shared<const LayoutChange>(share, std::move(codes), options.seed, std::move(emptied));
        std::lock_guard lock(dayMutex);
        layoutNow = std::move(next);
    }

    std::shared_ptr<const LayoutChange> layout() const {
        std::lock_guard lock(dayMutex);
        return layoutNow;
    }

    // Sets the process's calendar before anything dated is made.
    static SampleMarketOptions Dated(SampleMarketOptions o) {
        TodaysMarket::setTradeDate(o.date);
        return o;
    }

    static std::vector<SampleStock> Generate(const SampleMarketOptions& o) {
        std::vector<SampleStock> generated = MarketGenerator(o.seed).generate(o.stocks);
        return o.profile == MarketProfile::Current ? TodaysMarket::stocks(std::move(generated)) : generated;
    }

    void moveTo(int newDay) {
        newDay = std::max(0, newDay);
        // Day 0's stock list keeps the report's own date, so its bytes stay as they always were.
        auto next = std::make_shared<const DayMarket>(options, schedule.stocksOn(newDay),
                                                      newDay == 0 ? std::string() : TodaysMarket::dateOfDay(newDay));
        std::lock_guard lock(dayMutex);
        day = newDay;
        today = std::move(next);
    }

    std::shared_ptr<const DayMarket> market() const {
        std::lock_guard lock(dayMutex);
        return today;
    }

    // Waits up to ms; false when the market is stopping.
    bool pause(int ms) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    std::uint64_t nextOccurrence(const std::string& target) {
        std::lock_guard lock(mutex);
        return occurrences[target]++;
    }

    // A per-stock answer may meet a fault; `mark` names an answer that stands in for one
    // ("ban", "busy") and is logged as such.
    void serve(const httplib::Request& req, httplib::Response& res, Reply reply, bool perStock,
               std::string_view mark = {});
    void addRoutes();
    void addLegacyRoutes();
    void addCurrentRoutes();
    bool busy(const std::string& target);
    bool drawn(double rate, std::uint64_t salt, const std::string& target);
    bool flakyPage(const std::string& target, const std::string& pageNumber);
    void serveThsBan(const httplib::Request& req, httplib::Response& res);

    SampleMarketOptions options;
    MarketSchedule schedule;
    mutable std::mutex dayMutex;
    int day = 0;
    std::shared_ptr<const DayMarket> today;
    BanGate thsGate;
    BanGate datacenterGate;
    FaultPlan faults;
    std::shared_ptr<const LayoutChange> layoutNow;
    RequestLog log;

    httplib::Server server;
    std::thread thread;
    int port = 0;
    bool started = false;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::unordered_map<std::string, std::uint64_t> occurrences;
};

bool SampleMarket::Impl::busy(const std::string& target) {
    return drawn(options.busyRate, 0x62757379ULL, target);
}

// A fault drawn afresh for every request of a target.
bool SampleMarket::Impl::drawn(double rate, std::uint64_t salt, const std::string& target) {
    if (rate <= 0.0) return false;
    SplitMix64 rng(
        MixSeeds(options.seed ^ salt, HashText(target), nextOccurrence(std::to_string(salt) + " " + target)));
    return rng.chance(rate);
}

// A later page that answers "no data" the first time only, as the site now and then does.
bool SampleMarket::Impl::flakyPage(const std::string& target, const std::string& pageNumber) {
    if (options.flakyPageRate <= 0.0 || pageNumber.empty() || pageNumber == "1") return false;
    if (nextOccurrence("flaky " + target) != 0) return false;
    SplitMix64 rng(MixSeeds(options.seed ^ 0x666c616b79ULL, HashText(target)));
    return rng.chance(options.flakyPageRate);
}

void SampleMarket::Impl::serveThsBan(const httplib::Request& req, httplib::Response& res) {
    switch (options.banPage) {
        case BanPage::Captcha:
            serve(req, res, Reply{200, ThsCurrentPages::captchaPage(), kGbkHtmlType}, false, "ban");
            return;
        case BanPage::Unauthorized:
            serve(req, res, Reply{401, ThsCurrentPages::statusPage(401), "text/html"}, false, "ban");
            return;
        case BanPage::TooMany:
            serve(req, res, Reply{429, ThsCurrentPages::statusPage(429), "text/html"}, false, "ban");
            return;
        case BanPage::Forbidden:
            break;
    }
    serve(req, res, Reply{403, ThsCurrentPages::forbiddenPage(), "text/html"}, false, "ban");
}

void SampleMarket::Impl::serve(const httplib::Request& req, httplib::Response& res, Reply reply, bool perStock,
                               std::string_view mark) {
    const std::string& target = req.target;
    const std::uint64_t occurrence = nextOccurrence(target);
    SplitMix64 rng(MixSeeds(options.seed, HashText(target), occurrence));
    const int delay =
        options.latencyMs + static_cast<int>(rng.below(static_cast<std::uint64_t>(std::max(0, options.jitterMs)) + 1));
    const FaultKind fault = perStock && mark.empty() ? faults.decide(target, occurrence) : FaultKind::None;
    SampleRequest entry{target, reply.status, reply.body.size(), std::string(mark.empty() ? FaultName(fault) : mark)};
    res.set_header("Server", "nginx");

    if (delay > 0 && !pause(delay)) {
        res.status = 503;
        entry.status = 503;
        entry.bytes = 0;
        log.add(std::move(entry));
        return;
    }
    switch (fault) {
        case FaultKind::None:
            break;
        case FaultKind::Error:
            reply = {500, ErrorPage(500, "Internal Server Error"), "text/html"};
            entry.status = 500;
            entry.bytes = reply.body.size();
            break;
        case FaultKind::Garbage: {
            std::string bytes(static_cast<std::size_t>(rng.between(64, 4096)), '\0');
            for (char& c : bytes) c = static_cast<char>(rng.next() & 0xFF);
            reply.status = 200;
            reply.body = std::move(bytes);
            entry.status = 200;
            entry.bytes = reply.body.size();
            break;
        }
        case FaultKind::Silence:
            // Long enough for the client to give up; the answer then goes to a closed connection.
            if (!pause(options.silenceMs)) {
                res.status = 503;
                entry.status = 503;
                entry.bytes = 0;
                log.add(std::move(entry));
                return;
            }
            break;
        case FaultKind::Truncate:
        case FaultKind::Reset: {
            // The header promises the whole body; part of it is sent, then the connection ends:
            // closed in order (truncate) or reset.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            const std::size_t sent = fault == FaultKind::Truncate ? body->size() / 2 : body->size() / 4;
            const bool reset = fault == FaultKind::Reset;
            const int localPort = req.local_port;
            const int remotePort = req.remote_port;
            res.status = 200;
            res.set_content_provider(
                body->size(), reply.contentType,
                [body, sent, reset, localPort, remotePort](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0 && sent > 0) return sink.write(body->data(), sent);
                    if (reset) ResetConnection(localPort, remotePort);
                    return false;
                });
            entry.status = 200;
            entry.bytes = sent;
            log.add(std::move(entry));
            return;
        }
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
    log.add(std::move(entry));
}

void SampleMarket::Impl::addRoutes() {
    if (options.profile == MarketProfile::Current)
        addCurrentRoutes();
    else
        addLegacyRoutes();
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            // Answers of the routes above arrive here too when their status is 400 or more.
            if (!res.body.empty() || res.status != 404) return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(ErrorPage(404, "Not Found"), "text/html");
            log.add({req.target, 404, res.body.size(), "-"});
            return httplib::Server::HandlerResponse::Handled;
        }));
}

void SampleMarket::Impl::addCurrentRoutes() {
    server.Get(R"(/+api/data/v1/get)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!datacenterGate.admit(BanGate::Clock::now())) {
            DropConnection(req.local_port, req.remote_port);
            log.add({req.target, 0, 0, "ban"});
            return;
        }
        if (busy(req.target)) {
            serve(req, res, Reply{200, market()->datacenter.busyAnswer(), kJsonType}, false, "busy");
            return;
        }
        if (drawn(options.rateLimitRate, 0x6672657175656e74ULL, req.target)) {
            serve(req, res, Reply{200, market()->datacenter.rateLimitAnswer(), kJsonType}, false, "limit");
            return;
        }
        const auto query = QueryOf(req.target);
        if (flakyPage(req.target, Param(query, "pageNumber"))) {
            serve(req, res, Reply{200, market()->datacenter.noDataAnswer(), kJsonType}, false, "empty");
            return;
        }
        std::string body = market()->datacenter.answer(query);
        if (const auto changed = layout(); changed->any()) body = changed->datacenterAnswer(body);
        serve(req, res, Reply{200, std::move(body), kJsonType}, false);
    });
    // The same address ban covers every EastMoney host.
    server.Get(R"(/+api/qt/clist/get)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!datacenterGate.admit(BanGate::Clock::now())) {
            DropConnection(req.local_port, req.remote_port);
            log.add({req.target, 0, 0, "ban"});
            return;
        }
        if (drawn(options.push2FailRate, 0x707573683235ULL, req.target)) {
            serve(req, res, Reply{502, ErrorPage(502, "Bad Gateway"), "text/html"}, false, "error");
            return;
        }
        const std::uint64_t request = nextOccurrence("push2");
        serve(req, res, Reply{200, market()->push2.answer(QueryOf(req.target), request), kJsonType}, false);
    });
    server.Get(R"(/+([^/]+)/(company|concept)\.html)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!thsGate.admit(BanGate::Clock::now())) {
            serveThsBan(req, res);
            return;
        }
        const auto served = market();
        const SampleStock* stock = served->find(req.matches[1].str());
        Reply reply{200, {}, kGbkHtmlType};
        if (stock == nullptr) {
            reply.status = 404;
            reply.body = ThsPages::notFoundPage();
        } else {
            reply.contentType = ThsCurrentPages::contentType(*stock);
            const bool company = req.matches[2] == "company";
            const SampleStock shown = Shown(*stock, *layout());
            reply.body = company ? ThsCurrentPages::companyPage(shown) : ThsCurrentPages::conceptPage(shown);
            if (layout()->changed(stock->code)) {
                reply.body = company ? LayoutChange::currentCompanyPage(std::move(reply.body))
                                     : LayoutChange::currentConceptPage(std::move(reply.body));
            }
        }
        serve(req, res, std::move(reply), true);
    });
}

void SampleMarket::Impl::addLegacyRoutes() {
    // The quote list is asked for with a doubled slash after the host: "//EM_Finance2014...".
    server.Get(R"(/+EM_Finance2014NumericApplication/JS\.aspx)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const auto query = QueryOf(req.target);
                   Reply reply{200, {}, kJsType};
                   if (Param(query, "token") != options.quoteListToken) {
                       reply.body = R"({"rc":102,"msg":"token错误"})";
                   } else {
                       // The js template carries a full-width comma, which a client may send in GBK.
                       std::string js = Param(query, "js");
                       if (!IsUtf8(js)) js = GbkToUtf8(js);
                       reply.body = market()->quoteList.answer(Param(query, "page"), Param(query, "pageSize"), js);
                   }
                   serve(req, res, std::move(reply), false);
               });
    server.Get(R"(/+em_mutisvcexpandinterface/api/js/get)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const auto query = QueryOf(req.target);
                   Reply reply{200, {}, kJsonType};
                   if (Param(query, "token") != options.dataApiToken) {
                       reply.body = R"({"rc":102,"msg":"token错误"})";
                   } else if (Param(query, "type") != "QGQP_LB") {
                       reply.body = "[]";
                   } else {
                       reply.body = market()->dataApi.answer(Param(query, "p"), Param(query, "ps"));
                   }
                   serve(req, res, std::move(reply), false);
               });
    server.Get(R"(/+([^/]+)/(company|concept)\.html)", [this](const httplib::Request& req, httplib::Response& res) {
        const auto served = market();
        const SampleStock* stock = served->find(req.matches[1].str());
        Reply reply{200, {}, kGbkHtmlType};
        if (stock == nullptr) {
            reply.status = 404;
            reply.body = ThsPages::notFoundPage();
        } else {
            const bool company = req.matches[2] == "company";
            const SampleStock shown = Shown(*stock, *layout());
            reply.body = company ? ThsPages::companyPage(shown) : ThsPages::conceptPage(shown);
            if (layout()->changed(stock->code)) {
                reply.body = company ? LayoutChange::legacyCompanyPage(std::move(reply.body))
                                     : LayoutChange::legacyConceptPage(std::move(reply.body));
            }
        }
        serve(req, res, std::move(reply), true);
    });
    server.Get(R"(/+(PC_HSF10/+)?ShareholderResearch/ShareholderResearchAjax)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const std::string code = Param(QueryOf(req.target), "code");
                   const auto served = market();
                   const SampleStock* stock = code.size() > 2 ? served->find(code.substr(2)) : nullptr;
                   Reply reply{200, {}, kJsonType};
                   if (stock != nullptr && code.compare(0, 2, stock->exchangePrefix) == 0) {
                       reply.body = ShareholderResearch::document(*stock);
                       if (layout()->changed(stock->code)) reply.body = LayoutChange::shareholderResearch(reply.body);
                   } else
                       reply.body = ShareholderResearch::unknownCode();
                   serve(req, res, std::move(reply), true);
               });
}

SampleMarket::SampleMarket(SampleMarketOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

SampleMarket::~SampleMarket() {
    stop();
}

bool SampleMarket::start() {
    Impl& d = *m_impl;
    if (d.started) return true;
    if (!d.options.logFile.empty() && !d.log.open(d.options.logFile)) return false;
    // Silent requests hold a worker each; enough workers keep the others flowing.
    d.server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    d.server.set_keep_alive_max_count(100000);
    // Headers and body leave in separate writes; without this a kept-alive connection waits
    // for the client's delayed acknowledgement on every answer.
    d.server.set_tcp_nodelay(true);
    // An idle keep-alive connection holds its worker this long, and stop() waits for it.
    d.server.set_keep_alive_timeout(1);
    d.addRoutes();
    if (d.options.port == 0) {
        d.port = d.server.bind_to_any_port(kLoopback);
    } else {
        d.port = d.server.bind_to_port(kLoopback, d.options.port) ? d.options.port : -1;
    }
    if (d.port <= 0) {
        d.port = 0;
        return false;
    }
    d.thread = std::thread([&d] { d.server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !d.server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.started = true;
    return true;
}

void SampleMarket::stop() {
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.wake.notify_all();
    d.server.stop();
    if (d.thread.joinable()) d.thread.join();
}

int SampleMarket::port() const {
    return m_impl->port;
}

std::string SampleMarket::host() const {
    return std::string(kLoopback) + ":" + std::to_string(m_impl->port);
}

std::string SampleMarket::settingsIni() const {
    const std::string h = host();
    if (m_impl->options.profile == MarketProfile::Current) {
        // Every pause at its shortest, so runs against the market are quick; bans still come
        // as the options say.
        return "SourceProfile=current\nDatacenterHost=" + h + "\nPush2Host=" + h + "\nThsF10Host=" + h +
               "\nPauseMilliseconds=0\nEastMoneyIntervalMilliseconds=0\nEastMoneyRetryMilliseconds=0"
               "\nEastMoneyCooldownMilliseconds=0\nThsIntervalMilliseconds=0\nThsBanPauseMilliseconds=0\n";
    }
    return "SourceProfile=legacy\nQuoteListHost=" + h + "\nQuoteListToken=" + m_impl->options.quoteListToken +
           "\nThsF10Host=" + h + "\nDataApiHost=" + h + "\nDataApiToken=" + m_impl->options.dataApiToken +
           "\nF10Host=" + h + "\nPauseMilliseconds=0\n";
}

const std::vector<SampleStock>& SampleMarket::stocks() const {
    return m_impl->market()->stocks;
}

const SampleStock* SampleMarket::findStock(const std::string& code) const {
    return m_impl->market()->find(code);
}

int SampleMarket::statedTotal() const {
    return m_impl->market()->quoteList.statedTotal();
}

void SampleMarket::setDay(int day) {
    m_impl->moveTo(day);
}

int SampleMarket::day() const {
    std::lock_guard lock(m_impl->dayMutex);
    return m_impl->day;
}

std::string SampleMarket::dateOfDay(int day) const {
    return m_impl->schedule.dateOf(day);
}

std::vector<StockChange> SampleMarket::changes(int fromDay, int toDay) const {
    return m_impl->schedule.changes(fromDay, toDay);
}

const std::vector<std::string>& SampleMarket::showcase() const {
    return m_impl->schedule.showcase();
}

std::string SampleMarket::companyPage(const std::string& code) const {
    return m_impl->market()->page(code, ThsPages::companyPage);
}

std::string SampleMarket::conceptPage(const std::string& code) const {
    return m_impl->market()->page(code, ThsPages::conceptPage);
}

std::string SampleMarket::shareholderResearch(const std::string& prefixedCode) const {
    const auto served = m_impl->market();
    const SampleStock* stock = prefixedCode.size() > 2 ? served->find(prefixedCode.substr(2)) : nullptr;
    if (stock == nullptr || prefixedCode.compare(0, 2, stock->exchangePrefix) != 0)
        return ShareholderResearch::unknownCode();
    return ShareholderResearch::document(*stock);
}

std::string SampleMarket::currentCompanyPage(const std::string& code) const {
    return m_impl->market()->page(code, ThsCurrentPages::companyPage);
}

std::string SampleMarket::currentConceptPage(const std::string& code) const {
    return m_impl->market()->page(code, ThsCurrentPages::conceptPage);
}

std::string SampleMarket::datacenterAnswer(const std::unordered_map<std::string, std::string>& query) const {
    return m_impl->market()->datacenter.answer(query);
}

std::string SampleMarket::push2Answer(const std::unordered_map<std::string, std::string>& query) const {
    return m_impl->market()->push2.answer(query, 0);
}

void SampleMarket::setNewLayout(double share, std::vector<std::string> codes, std::vector<std::string> emptied) {
    m_impl->setLayout(share, std::move(codes), std::move(emptied));
}

std::vector<SampleRequest> SampleMarket::requests() const {
    return m_impl->log.entries();
}
