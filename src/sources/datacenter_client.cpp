#include "sources/datacenter_client.h"

#include <utility>

#include "sources/url_component.h"

namespace {

using Json = nlohmann::ordered_json;

ReportPage Unexpected(std::string detail) {
    ReportPage page;
    page.kind = ReportPage::Kind::Unexpected;
    page.detail = std::move(detail);
    return page;
}

// True when arrays and objects nest deeper than `limit` (brackets inside strings aside).
// A report row is flat; a hostile body nested a hundred thousand levels deep would overflow
// the stack when its values are copied or destroyed.
bool NestsDeeperThan(std::string_view body, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

ReportPage ReadReportPage(std::string_view body, const std::vector<std::string>& columns) {
    if (NestsDeeperThan(body, 64)) return Unexpected("回应嵌套过深");
    const Json envelope = Json::parse(body, nullptr, false);
    if (envelope.is_discarded()) return Unexpected("回应不是 JSON");
    if (!envelope.is_object() || !envelope.contains("code") || !envelope["code"].is_number_integer()) {
        return Unexpected("回应中没有 code");
    }
    const auto code = envelope["code"].get<long long>();
    if (code == 9201) {
        ReportPage page;
        page.kind = ReportPage::Kind::NoData;
        return page;
    }
    if (code == 9701) {
        ReportPage page;
        page.kind = ReportPage::Kind::Busy;
        return page;
    }
    if (code != 0) {
        std::string detail = "code " + std::to_string(code);
        if (envelope.contains("message") && envelope["message"].is_string()) {
            detail += "：" + envelope["message"].get<std::string>();
        }
        return Unexpected(detail);
    }
    const auto result = envelope.find("result");
    if (result == envelope.end() || !result->is_object()) return Unexpected("回应中没有 result");
    const auto data = result->find("data");
    const auto pages = result->find("pages");
    if (data == result->end() || !data->is_array()) return Unexpected("result 中没有 data");
    if (pages == result->end() || !pages->is_number_integer()) return Unexpected("result 中没有 pages");
    ReportPage page;
    page.kind = ReportPage::Kind::Rows;
    page.pages = pages->get<int>();
    page.rows.reserve(data->size());
    for (const Json& row : *data) {
        if (!row.is_object()) return Unexpected("data 中的记录不是对象");
        for (const std::string& column : columns) {
            if (!row.contains(column)) return Unexpected("记录中没有字段 " + column);
        }
        page.rows.push_back(row);
    }
    return page;
}

struct DatacenterClient::PageAttempt {
    ReportResult::Status status = ReportResult::Status::Failed;
    ReportPage page;
    std::string message;
};

DatacenterClient::DatacenterClient(const Settings& settings, const std::atomic<bool>* stop, int timeoutSeconds)
    : m_base(SourceBase(settings.datacenterHost)),
      m_retries(settings.eastMoneyRetries),
      m_retryMs(settings.eastMoneyRetryMilliseconds),
      m_cooldownMs(settings.eastMoneyCooldownMilliseconds),
      m_fetcher(settings.eastMoneyIntervalMilliseconds, stop, timeoutSeconds) {}

std::string DatacenterClient::pageUrl(const ReportQuery& query, int page) const {
    std::string columns;
    for (const std::string& column : query.columns) columns += (columns.empty() ? "" : ",") + column;
    std::string url = m_base + "/api/data/v1/get?reportName=" + EncodeUrlComponent(query.reportName) +
                      "&columns=" + EncodeUrlComponent(columns);
    if (!query.filter.empty()) url += "&filter=" + EncodeUrlComponent(query.filter);
    url += "&pageNumber=" + std::to_string(page) + "&pageSize=" + std::to_string(query.pageSize);
    if (!query.sortColumns.empty()) {
        url += "&sortColumns=" + EncodeUrlComponent(query.sortColumns) +
               "&sortTypes=" + EncodeUrlComponent(query.sortTypes);
    }
    return url + "&source=WEB&client=WEB";
}

DatacenterClient::PageAttempt DatacenterClient::fetchPage(const ReportQuery& query, int page) {
    const std::string url = pageUrl(query, page);
    const std::string where = "东方财富数据报表 " + query.reportName + " 第 " + std::to_string(page) + " 页";
    PageAttempt attempt;
    int retries = 0;
    bool cooledDown = false;
    for (;;) {
        const FetchOutcome outcome = m_fetcher.get(url);
        std::string transient;
        switch (outcome.kind) {
            case FetchOutcome::Kind::Stopped:
                attempt.status = ReportResult::Status::Stopped;
                return attempt;
            case FetchOutcome::Kind::Closed:
                // A closed connection is how the site bans an address: one slow retry, no more.
                if (!cooledDown) {
                    cooledDown = true;
                    if (!m_fetcher.wait(m_cooldownMs)) {
                        attempt.status = ReportResult::Status::Stopped;
                        return attempt;
                    }
                    continue;
                }
                attempt.message = where +
                                  "：服务器关闭了连接，本机可能已被东方财富暂时限制访问。"
                                  "请过一段时间（几分钟到几天）再试。";
                return attempt;
            case FetchOutcome::Kind::TimedOut:
                transient = "等待回应超时";
                break;
            case FetchOutcome::Kind::Answered:
                if (outcome.status >= 500) {
                    transient = "HTTP " + std::to_string(outcome.status);
                } else if (outcome.status >= 400) {
                    attempt.message = where + "：服务器回应 HTTP " + std::to_string(outcome.status) + "。";
                    return attempt;
                } else {
                    attempt.page = ReadReportPage(outcome.body, query.columns);
                    if (attempt.page.kind == ReportPage::Kind::Unexpected) {
                        attempt.message =
                            where + "的格式与预期不符（" + attempt.page.detail + "）。接口可能已更改，本次采集已停止。";
                        return attempt;
                    }
                    if (attempt.page.kind != ReportPage::Kind::Busy) {
                        attempt.status = ReportResult::Status::Complete;
                        return attempt;
                    }
                    transient = "服务器繁忙（code 9701）";
                }
                break;
        }
        if (retries >= m_retries) {
            attempt.message =
                where + "暂时无法获取（" + transient + "，已重试 " + std::to_string(retries) + " 次）。请稍后再试。";
            return attempt;
        }
        if (!m_fetcher.wait(m_retryMs << std::min(retries, 16))) {
            attempt.status = ReportResult::Status::Stopped;
            return attempt;
        }
        ++retries;
    }
}

ReportResult DatacenterClient::fetch(const ReportQuery& query) {
    ReportResult result;
    int pages = 1;
    for (int page = 1; page <= pages; ++page) {
        PageAttempt attempt = fetchPage(query, page);
        if (attempt.status != ReportResult::Status::Complete) {
            result.status = attempt.status;
            result.message = std::move(attempt.message);
            result.rows.clear();
            return result;
        }
        const bool empty = attempt.page.kind == ReportPage::Kind::NoData || attempt.page.rows.empty();
        if (empty && (page > 1 || attempt.page.kind == ReportPage::Kind::NoData)) {
            // No data on the first page is an empty report; on a later one the set is broken.
            if (page == 1) break;
            result.status = ReportResult::Status::Failed;
            result.message = "东方财富数据报表 " + query.reportName + " 第 " + std::to_string(page) + " 页（共 " +
                             std::to_string(pages) + " 页）没有数据，报表不完整，本次采集已停止。";
            result.rows.clear();
            return result;
        }
        if (page == 1 && !query.firstPageOnly) {
            pages = attempt.page.pages;
            if (pages > kMaxPages) {
                result.status = ReportResult::Status::Failed;
                result.message = "东方财富数据报表 " + query.reportName + " 有 " + std::to_string(pages) +
                                 " 页，超出预期（最多 " + std::to_string(kMaxPages) +
                                 " 页）。接口可能已更改，本次采集已停止。";
                return result;
            }
        }
        for (auto& row : attempt.page.rows) result.rows.push_back(std::move(row));
    }
    result.status = ReportResult::Status::Complete;
    return result;
}
