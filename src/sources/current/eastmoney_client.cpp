#include "sources/current/eastmoney_client.h"

#include <algorithm>
#include <utility>

#include "sources/current/backoff.h"
#include "sources/url_component.h"

namespace {

using Json = nlohmann::ordered_json;

std::string ChangedSite(const std::string& where, const std::string& detail) {
    return where + "的格式与预期不符（" + detail + "）：网站已更改，本次采集已停止。";
}

Rows Fatal(std::string message) {
    Rows rows;
    rows.status = SourceStatus::Fatal;
    rows.message = std::move(message);
    return rows;
}

Rows StoppedRows() {
    Rows rows;
    rows.status = SourceStatus::Stopped;
    return rows;
}

// The value of `key` in `object` when it is an integer.
bool IntegerAt(const Json& object, const char* key, long long& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return false;
    value = found->get<long long>();
    return true;
}

// push2 gives diff as an array, or as an object keyed "0", "1", … when np is not 1.
bool DiffRows(const Json& data, std::vector<Json>& rows) {
    const auto diff = data.find("diff");
    if (diff == data.end()) return false;
    if (!diff->is_array() && !diff->is_object()) return false;
    for (const Json& row : *diff) {
        if (!row.is_object()) return false;
        rows.push_back(row);
    }
    return true;
}

}  // namespace

EastMoneyClient::EastMoneyClient(const Settings& settings, const std::atomic<bool>* stop)
    : m_datacenter(SourceBase(settings.datacenterHost)),
      m_push2(SourceBase(settings.push2Host)),
      m_retries(std::max(settings.eastMoneyRetries, 0)),
      m_retryMs(settings.eastMoneyRetryMilliseconds),
      m_cooldownMs(settings.eastMoneyCooldownMilliseconds),
      m_get(settings.eastMoneyIntervalMilliseconds, stop, settings.requestTimeoutSeconds, EastMoneyHeaders()) {}

std::string EastMoneyClient::reportUrl(const ReportForm& form, const std::string& filter, int page,
                                       int pageSize) const {
    std::string url = m_datacenter + "/api/data/v1/get?reportName=" + EncodeUrlComponent(form.name) + "&columns=ALL";
    if (!filter.empty()) url += "&filter=" + EncodeUrlComponent(filter);
    url +=
        "&pageNumber=" + std::to_string(page) + "&pageSize=" + std::to_string(pageSize > 0 ? pageSize : form.pageSize);
    url += std::string("&sortColumns=") + EncodeUrlComponent(form.sortColumns) +
           "&sortTypes=" + EncodeUrlComponent(form.sortTypes);
    return url + "&source=WEB&client=WEB";
}

std::string EastMoneyClient::quoteListUrl(const std::string& fs, int page, int pageSize) const {
    // fid=f12 sorts by code: any other order drifts between pages.
    return m_push2 + "/api/qt/clist/get?pn=" + std::to_string(page) + "&pz=" + std::to_string(pageSize) +
           "&po=1&np=1&fltt=2&invt=2&fid=f12&fs=" + fs + "&fields=f12,f13,f14";
}

Verdict EastMoneyClient::ask(Site site, const std::string& url, const std::string& where, std::string& message) {
    int retries = 0;
    bool cooledDown = false;
    for (;;) {
        Verdict verdict = Classify(site, m_get.get(url));
        switch (verdict.cause) {
            case Cause::Ok:
            case Cause::NoData:
            case Cause::Stopped:
                return verdict;
            case Cause::Backoff:
                if (retries >= m_retries) {
                    message = where + "暂时无法获取（" + verdict.detail + "，已重试 " + std::to_string(retries) +
                              " 次）。请稍后再试。";
                    verdict.cause = Cause::Failed;
                    return verdict;
                }
                if (!m_get.wait(DoubledWait(m_retryMs, retries))) return Verdict{Cause::Stopped, {}, {}};
                ++retries;
                continue;
            case Cause::Ban:
                // The site bans an address by hanging up: one slow retry, no more.
                if (!cooledDown) {
                    cooledDown = true;
                    if (!m_get.wait(m_cooldownMs)) return Verdict{Cause::Stopped, {}, {}};
                    continue;
                }
                message = where + "：" + verdict.detail +
                          "，冷却后重试仍然如此，本机地址可能已被东方财富封禁。请过一段时间（几分钟到几天）再试。";
                return verdict;
            case Cause::Unreachable:
                message = where + "：网络不可达（" + verdict.detail + "）。请检查网络连接或设置后重试。";
                return verdict;
            case Cause::ChangedReport:
                message = where + "已更改（" + verdict.detail + "）：网站已更改，本次采集已停止。";
                return verdict;
            case Cause::Failed:
                message = ChangedSite(where, verdict.detail);
                return verdict;
        }
    }
}

Rows EastMoneyClient::report(const ReportForm& form, const std::string& filter, bool firstPageOnly, int pageSize) {
    return walk(form, filter, firstPageOnly, pageSize, Rows{});
}

Rows EastMoneyClient::rest(const ReportForm& form, const std::string& filter, Rows first, const RowSink& sink) {
    if (first.status != SourceStatus::Ok || first.pagesRead >= first.pages) return first;
    if (first.pages > kMaxPages) {
        return Fatal(
            ChangedSite(std::string("东方财富数据报表 ") + form.name + " 第 1 页", "pages 不在 1 到 100 之间"));
    }
    return walk(form, filter, false, 0, std::move(first), sink);
}

Rows EastMoneyClient::walk(const ReportForm& form, const std::string& filter, bool firstPageOnly, int pageSize,
                           Rows rows, const RowSink& sink) {
    bool anyRow = !rows.rows.empty();
    const std::string report = std::string("东方财富数据报表 ") + form.name;
    int pages = std::max(rows.pages, 1);
    for (int page = rows.pagesRead + 1; page <= pages; ++page) {
        const std::string where = report + " 第 " + std::to_string(page) + " 页";
        const std::string url = reportUrl(form, filter, page, pageSize);
        std::string message;
        Verdict verdict = ask(Site::Datacenter, url, where, message);
        // 9201 now and then answers a later page of a report that has data: ask once more.
        if (verdict.cause == Cause::NoData && page > 1) verdict = ask(Site::Datacenter, url, where, message);
        if (verdict.cause == Cause::Stopped) return StoppedRows();
        if (verdict.cause == Cause::NoData) {
            if (page == 1) {
                rows.status = SourceStatus::NoData;
                return rows;
            }
            return Fatal(where + "（共 " + std::to_string(pages) + " 页）没有数据，报表不完整，本次采集已停止。");
        }
        if (verdict.cause != Cause::Ok) return Fatal(message);
        const auto result = verdict.envelope.find("result");
        if (result == verdict.envelope.end() || !result->is_object()) return Fatal(ChangedSite(where, "没有 result"));
        const auto data = result->find("data");
        if (data == result->end() || !data->is_array()) return Fatal(ChangedSite(where, "result 中没有 data"));
        long long pagesHere = 0;
        // A first page asked with pageSize 1 for its count may well say thousands of pages;
        // a walk cannot go past page 100.
        if (!IntegerAt(*result, "pages", pagesHere) || pagesHere < 1 || (!firstPageOnly && pagesHere > kMaxPages)) {
            return Fatal(ChangedSite(where, "pages 不在 1 到 100 之间"));
        }
        if (page == 1) {
            rows.pages = static_cast<int>(std::min<long long>(pagesHere, kMaxPages + 1));
            pages = firstPageOnly ? 1 : rows.pages;
            if (!IntegerAt(*result, "count", rows.count)) rows.count = static_cast<long long>(data->size());
            if (!data->empty() && !form.fieldsPerRow) {
                const Json& first = data->front();
                if (!first.is_object()) return Fatal(ChangedSite(where, "data 中的记录不是对象"));
                for (const std::string& field : form.fields) {
                    if (!first.contains(field)) {
                        return Fatal(report + " 的记录中缺少字段 " + field + "：网站已更改，本次采集已停止。");
                    }
                }
            }
        }
        if (data->empty() && page > 1) {
            return Fatal(where + "（共 " + std::to_string(pages) + " 页）没有数据，报表不完整，本次采集已停止。");
        }
        for (const Json& row : *data) {
            if (!row.is_object()) return Fatal(ChangedSite(where, "data 中的记录不是对象"));
        }
        anyRow = anyRow || !data->empty();
        for (Json& row : *data) {
            if (sink) {
                sink(row);
            } else {
                rows.rows.push_back(std::move(row));
            }
        }
        rows.pagesRead = page;
    }
    rows.status = anyRow ? SourceStatus::Ok : SourceStatus::NoData;
    return rows;
}

Rows EastMoneyClient::quoteList(const std::string& fs) {
    const std::string list = "东方财富行情列表 " + fs;
    Rows rows;
    size_t pageSize = kQuoteListAsk;
    long long pages = 1;
    for (long long page = 1; page <= pages; ++page) {
        const std::string where = list + " 第 " + std::to_string(page) + " 页";
        std::string message;
        Verdict verdict = ask(Site::Push2, quoteListUrl(fs, static_cast<int>(page), kQuoteListAsk), where, message);
        if (verdict.cause == Cause::Stopped) return StoppedRows();
        if (verdict.cause != Cause::Ok) return Fatal(message);
        const auto data = verdict.envelope.find("data");
        if (data == verdict.envelope.end() || !data->is_object()) return Fatal(ChangedSite(where, "没有 data"));
        std::vector<Json> diff;
        if (!DiffRows(*data, diff)) return Fatal(ChangedSite(where, "data 中没有 diff"));
        long long total = 0;
        if (page == 1) {
            if (!IntegerAt(*data, "total", total) || total < 0) return Fatal(ChangedSite(where, "data 中没有 total"));
            rows.count = total;
            if (total == 0) break;
            // The page cap is the site's, not ours: page 1 tells it.
            pageSize = diff.size();
            if (pageSize == 0) return Fatal(ChangedSite(where, "第 1 页没有记录"));
            // Rounded up without adding first: a total near the range's end must not wrap.
            const auto perPage = static_cast<long long>(pageSize);
            pages = total / perPage + (total % perPage != 0 ? 1 : 0);
            if (pages > kMaxPages) return Fatal(ChangedSite(where, "页数超过 100"));
        }
        const auto remaining = static_cast<size_t>(rows.count) - rows.rows.size();
        if (diff.size() < std::min(pageSize, remaining)) {
            return Fatal(where + "只有 " + std::to_string(diff.size()) + " 条记录，列表不完整，本次采集已停止。");
        }
        for (size_t i = 0; i < diff.size() && i < remaining; ++i) rows.rows.push_back(std::move(diff[i]));
    }
    rows.status = rows.rows.empty() ? SourceStatus::NoData : SourceStatus::Ok;
    return rows;
}
