#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sample_stock.h"

// The EastMoney datacenter ("/api/data/v1/get") over the generated market: the whole-market
// reports with today's columns and units, filtered, sorted and paged as the site does, in its envelope.
class DatacenterReports {
public:
    using Query = std::unordered_map<std::string, std::string>;

    // `dropped` holds "REPORT.COLUMN" names the reports behave as if they lacked; `tradeDate`
    // ("YYYY-MM-DD") is the stock list's day, TodaysMarket::tradeDate() when empty.
    DatacenterReports(const std::vector<SampleStock>& stocks, std::uint64_t seed, std::set<std::string> dropped = {},
                      std::string tradeDate = {});

    // Whether the stock's circulating holders have a period newer than its legacy figures, made
    // from those figures; a holder new in the legacy list is no longer new there.
    static bool filesNewestHolders(const SampleStock& stock);

    // The body for one request's query parameters; UTF-8 JSON.
    std::string answer(const Query& query) const;
    // The transient answers: busy, rate limited, and the empty answer a later page sometimes gets.
    std::string busyAnswer() const;
    std::string rateLimitAnswer() const;
    std::string noDataAnswer() const;

private:
    struct Table {
        std::vector<std::string> columns;
        std::vector<std::vector<nlohmann::ordered_json>> rows;
    };
    const Table* table(const std::string& reportName) const;
    std::string failure(int code, const std::string& message) const;

    const std::vector<SampleStock>& m_stocks;
    std::uint64_t m_seed;
    std::set<std::string> m_dropped;
    std::string m_tradeDate;
    std::string m_version;
    // Built on first use: tests ask for one or two reports.
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::string, std::unique_ptr<Table>> m_tables;
};
