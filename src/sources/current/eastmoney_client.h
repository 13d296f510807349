#pragma once

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sources/current/answer_cause.h"
#include "sources/current/paced_get.h"
#include "sources/stock_source.h"

// One whole-market datacenter report: its name, the fields read from it and how it is paged.
struct ReportForm {
    const char* name;
    std::vector<std::string> fields;  // needed
    const char* sortColumns;
    const char* sortTypes;
    int pageSize;
    // A report of one row (or a few) per stock: a row without a needed field is that stock's
    // unrecognised answer, for the run to weigh. Otherwise the first row is checked and a
    // missing field stops the run.
    bool fieldsPerRow{false};
};

// The rows of a report or quote list, or why there are none. `status` is Ok, NoData, Fatal or
// Stopped; `message` (UTF-8) names the report and the cause when Fatal.
struct Rows {
    SourceStatus status = SourceStatus::Fatal;
    std::vector<nlohmann::ordered_json> rows;
    long long count = 0;  // result.count of a datacenter report, data.total of a quote list
    std::string message;
    int pages = 0;      // the pages a datacenter report announced
    int pagesRead = 0;  // of which these rows hold the first ones
};

// EastMoney's datacenter reports and push2 quote list, paced one request at a time, with
// every answer judged by its cause: busy answers back off, a hang-up cools down once.
class EastMoneyClient {
public:
    EastMoneyClient(const Settings& settings, const std::atomic<bool>* stop);

    // The whole report for `filter` ("(A=\"x\")(B='2026-09-30')"), or only its first page.
    Rows report(const ReportForm& form, const std::string& filter, bool firstPageOnly = false, int pageSize = 0);
    // Each row of a page as it arrives; a whole-market report is too large to keep as JSON.
    using RowSink = std::function<void(const nlohmann::ordered_json&)>;

    // The rest of a report whose first page was asked at the report's own page size: a period
    // probe's page 1 is then the walk's page 1, not one request more. With `sink`, the rows of
    // the pages after the first go to it instead of into the rows returned.
    Rows rest(const ReportForm& form, const std::string& filter, Rows first, const RowSink& sink = {});
    // The push2 quote list of the group `fs`, every page, exactly data.total rows.
    Rows quoteList(const std::string& fs);

    std::string reportUrl(const ReportForm& form, const std::string& filter, int page, int pageSize) const;
    std::string quoteListUrl(const std::string& fs, int page, int pageSize) const;
    int requestCount() const { return m_get.requestCount(); }

    static constexpr int kMaxPages = 100;  // the datacenter answers no page beyond
    // The page size asked of push2: its cap is 100 or 200 by the reports, and page 1 tells which.
    static constexpr int kQuoteListAsk = 200;

private:
    // One request with the retries its cause allows; `where` names it in messages.
    Verdict ask(Site site, const std::string& url, const std::string& where, std::string& message);
    // Reads the pages after `rows.pagesRead` into `rows`.
    Rows walk(const ReportForm& form, const std::string& filter, bool firstPageOnly, int pageSize, Rows rows,
              const RowSink& sink = {});

    std::string m_datacenter;
    std::string m_push2;
    int m_retries;
    int m_retryMs;
    int m_cooldownMs;
    PacedGet m_get;
};
