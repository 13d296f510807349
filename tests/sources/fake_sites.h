#pragma once

// Today's EastMoney datacenter, push2 quote list and THS pages, as small loopback sites that
// page, filter and answer in the envelopes the public record shows.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "datacenter_filter.h"
#include "support/loopback_server.h"

namespace fake {

using Json = nlohmann::ordered_json;

inline std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoded query values of a request target.
inline std::map<std::string, std::string> QueryOf(const std::string& target) {
    std::map<std::string, std::string> query;
    const size_t mark = target.find('?');
    if (mark == std::string::npos) return query;
    std::string_view rest = std::string_view(target).substr(mark + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        query[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return query;
}

inline std::string Envelope(int code, const char* message, const Json& result = nullptr) {
    return Json{{"version", "f3e1"}, {"result", result}, {"success", code == 0}, {"message", message}, {"code", code}}
        .dump();
}

inline std::string RowsEnvelope(const std::vector<Json>& rows, long long pages, long long count) {
    return Envelope(0, "ok", Json{{"pages", pages}, {"data", rows}, {"count", count}});
}

class Sites {
public:
    // reportName → rows in the order the report serves them.
    std::map<std::string, std::vector<Json>> reports;
    std::vector<Json> beijing;                                 // push2 rows
    size_t push2Cap = 100;                                     // the most rows push2 gives a page, whatever was asked
    std::map<std::string, std::pair<int, std::string>> pages;  // THS path → status, GBK body
    // Answers a datacenter request before the reports do, when it returns a body.
    std::function<std::optional<std::string>(const std::map<std::string, std::string>&)> datacenterHook;
    std::function<std::optional<std::string>(const std::map<std::string, std::string>&)> push2Hook;

    Sites() {
        server.route("/api/data/v1/get", [this](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            const auto query = QueryOf(request.target);
            std::optional<std::string> body;
            {
                std::lock_guard lock(mutex);
                if (datacenterHook) body = datacenterHook(query);
                if (!body) body = report(query);
            }
            if (body->empty()) return;  // hangs up without an answer
            reply.send(LoopbackServer::response(200, *body, {"Content-Type: application/json"}));
        });
        server.route("/api/qt/clist/get", [this](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            const auto query = QueryOf(request.target);
            std::optional<std::string> body;
            {
                std::lock_guard lock(mutex);
                if (push2Hook) body = push2Hook(query);
                if (!body) body = quoteList(query);
            }
            reply.send(LoopbackServer::response(200, *body, {"Content-Type: application/json"}));
        });
    }

    void page(const std::string& path, int status, const std::string& gbk) {
        pages[path] = {status, gbk};
        server.route(path, [this, path](const RecordedRequest&, LoopbackServer::Reply& reply) {
            std::pair<int, std::string> answer;
            {
                std::lock_guard lock(mutex);
                answer = pages[path];
            }
            reply.send(LoopbackServer::response(answer.first, answer.second, {"Content-Type: text/html"}));
        });
    }

    // The answers of `path` in turn, one per request; the last one repeats.
    void pageInTurn(const std::string& path, std::vector<std::pair<int, std::string>> answers) {
        // The server copies a handler per connection: the count lives outside it.
        auto served = std::make_shared<size_t>(0);
        server.route(
            path, [this, answers = std::move(answers), served](const RecordedRequest&, LoopbackServer::Reply& reply) {
                std::pair<int, std::string> answer;
                {
                    std::lock_guard lock(mutex);
                    answer = answers[std::min((*served)++, answers.size() - 1)];
                }
                reply.send(LoopbackServer::response(answer.first, answer.second, {"Content-Type: text/html"}));
            });
    }

    Settings settings() const {
        Settings settings;
        settings.datacenterHost = server.url("");
        settings.push2Host = server.url("");
        settings.thsF10Host = server.url("");
        settings.eastMoneyIntervalMilliseconds = 0;
        settings.eastMoneyRetries = 3;
        settings.eastMoneyRetryMilliseconds = 1;
        settings.eastMoneyCooldownMilliseconds = 1;
        settings.thsIntervalMilliseconds = 0;
        settings.thsBanPauseMilliseconds = 1;
        settings.thsBanLimit = 3;
        settings.requestTimeoutSeconds = 5;
        return settings;
    }

    std::vector<std::map<std::string, std::string>> datacenterQueries() const {
        std::vector<std::map<std::string, std::string>> queries;
        for (const RecordedRequest& request : server.requestsTo("/api/data/v1/get")) {
            queries.push_back(QueryOf(request.target));
        }
        return queries;
    }

    LoopbackServer server;
    std::mutex mutex;

private:
    std::string report(const std::map<std::string, std::string>& query) {
        const auto found = reports.find(query.at("reportName"));
        if (found == reports.end()) return Envelope(9501, "报表配置不存在");
        // The sample market's reading of the filter, so both stand-ins take the same queries.
        DatacenterFilter filter;
        std::string error;
        if (!filter.parse(query.contains("filter") ? query.at("filter") : std::string{}, error)) {
            return Envelope(9501, "参数预处理错误");
        }
        std::vector<Json> rows;
        for (const Json& row : found->second) {
            if (filter.matches(row)) rows.push_back(row);
        }
        const long long size = std::stoll(query.at("pageSize"));
        const long long number = std::stoll(query.at("pageNumber"));
        const long long count = static_cast<long long>(rows.size());
        const long long pagesTotal = (count + size - 1) / size;
        if (count == 0 || number > pagesTotal) return Envelope(9201, "返回数据为空");
        const auto begin = rows.begin() + (number - 1) * size;
        const auto end = rows.begin() + std::min(count, number * size);
        return RowsEnvelope(std::vector<Json>(begin, end), pagesTotal, count);
    }

    std::string quoteList(const std::map<std::string, std::string>& query) {
        const size_t size = std::min<size_t>(std::stoul(query.at("pz")), push2Cap);
        const size_t number = std::stoul(query.at("pn"));
        Json diff = Json::array();
        for (size_t i = (number - 1) * size; i < beijing.size() && i < number * size; ++i) diff.push_back(beijing[i]);
        return Json{{"rc", 0}, {"rt", 6}, {"data", {{"total", beijing.size()}, {"diff", diff}}}}.dump();
    }
};

// One STOCKNEW row as the report gives it.
inline Json StockNewRow(const std::string& code, const std::string& name, const std::string& type) {
    const std::string suffix = code[0] == '6' ? ".SH" : ".SZ";
    return Json{{"SECURITY_CODE", code},      {"SECUCODE", code + suffix},
                {"SECURITY_NAME_ABBR", name}, {"TRADE_DATE", "2026-12-21 00:00:00"},
                {"CLOSE_PRICE", 10.5},        {"PRIME_COST", 8.0866},
                {"PRIME_COST_20DAYS", 8.38},  {"PRIME_COST_60DAYS", 8.29},
                {"ORG_PARTICIPATE", 0.3662},  {"PARTICIPATE_TYPE", type},
                {"TOTALSCORE", 86.8},         {"RANK", 12}};
}

inline Json BeijingRow(const std::string& code, const std::string& name) {
    return Json{{"f12", code}, {"f13", 0}, {"f14", name}};
}

}  // namespace fake
