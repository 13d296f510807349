#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "sample_stock.h"

// The EastMoney datacenter ("/api/data/v1/get") over the generated market: the whole-market
// reports in today's units, filtered, sorted and paged as the site does, in its envelope.
class DatacenterReports {
public:
    using Query = std::unordered_map<std::string, std::string>;

    DatacenterReports(const std::vector<SampleStock>& stocks, std::uint64_t seed);

    // The body for one request's query parameters; UTF-8 JSON.
    std::string answer(const Query& query) const;
    // The transient "busy" answer.
    std::string busyAnswer() const;

    // The day the market's reports stand at: unlocks from it on are upcoming.
    static const std::string& tradeDate();

private:
    struct Table {
        std::vector<std::string> columns;
        std::vector<std::vector<nlohmann::ordered_json>> rows;
    };
    const Table* table(const std::string& reportName) const;
    std::string failure(int code, const std::string& message) const;

    const std::vector<SampleStock>& m_stocks;
    std::string m_version;
    // Built on first use: a legacy run never asks, and tests ask for one or two reports.
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::string, std::unique_ptr<Table>> m_tables;
};
