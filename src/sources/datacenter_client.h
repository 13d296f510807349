#pragma once

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "config/paced_fetcher.h"

// One whole-market datacenter report: what to ask for and how to page through it.
struct ReportQuery {
    std::string reportName;
    std::vector<std::string> columns;  // asked for by name and required in every row
    std::string filter;                // "(END_DATE='2026-09-30')", or empty
    std::string sortColumns;
    std::string sortTypes;
    int pageSize = 500;
    bool firstPageOnly = false;  // the newest rows of a sorted report are all that is wanted
};

// One page of a report as the envelope says.
struct ReportPage {
    enum class Kind { Rows, NoData, Busy, Unexpected };
    Kind kind = Kind::Unexpected;
    int pages = 0;
    std::vector<nlohmann::ordered_json> rows;
    std::string detail;  // why the page is Unexpected (UTF-8)
};

// Reads one datacenter envelope: code 0 with result.data rows, 9201 no data, 9701 busy;
// anything else (another code, no result, a missing column, not JSON) is Unexpected.
ReportPage ReadReportPage(std::string_view body, const std::vector<std::string>& columns);

struct ReportResult {
    enum class Status { Complete, Failed, Stopped };
    Status status = Status::Failed;
    std::vector<nlohmann::ordered_json> rows;  // every page, in order; only when Complete
    std::string message;                       // for the user when Failed (UTF-8)
};

// Fetches whole reports page by page, retrying busy answers, 5xx and time-outs with a
// growing backoff. A report comes back whole or not at all.
class DatacenterClient {
public:
    DatacenterClient(const Settings& settings, const std::atomic<bool>* stop, int timeoutSeconds = 0);

    ReportResult fetch(const ReportQuery& query);
    std::string pageUrl(const ReportQuery& query, int page) const;
    int requestCount() const { return m_fetcher.requestCount(); }

    // More pages than this means the query no longer fits the market: refused, not walked.
    static constexpr int kMaxPages = 40;

private:
    struct PageAttempt;
    PageAttempt fetchPage(const ReportQuery& query, int page);

    std::string m_base;
    int m_retries;
    int m_retryMs;
    int m_cooldownMs;
    PacedFetcher m_fetcher;
};
