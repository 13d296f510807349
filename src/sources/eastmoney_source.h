#pragma once

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sources/datacenter_client.h"

// A body in a retired request's shape, or why there is none.
struct SourceAnswer {
    enum class Status { Ok, Failed, Stopped };
    Status status = Status::Failed;
    std::string body;     // UTF-8, as the retired EastMoney sources answered
    std::string message;  // for the user when Failed (UTF-8)
};

// The outcome of one report load, kept so that a failed report is never asked for again.
struct ReportLoad {
    bool done = false;
    SourceAnswer::Status status = SourceAnswer::Status::Failed;
    std::string message;
};

// The EastMoney side of today's sources: a few whole-market datacenter reports, each fetched
// once on first need and kept for the run, answering the retired per-request forms.
class EastMoneySource {
public:
    // `today` ("2026-12-22") decides which unlocks are upcoming; empty: the newest trading day
    // of the stock list (today in Beijing when the list has none).
    EastMoneySource(const Settings& settings, const std::atomic<bool>* stop, std::string today, int timeoutSeconds = 0);

    // The quote list's first answer: "total:N}".
    SourceAnswer quoteListTotal();
    // The quote list's second answer: the first `pageSize` records, 26 fields each.
    SourceAnswer quoteListRecords(int pageSize);
    // The data-API list QGQP_LB: a JSON array of the first `pageSize` records.
    SourceAnswer dataApiList(int pageSize);
    // The F10 shareholder research of one stock; only the sections `category` (5 to 8) reads
    // are filled, so only their reports are fetched. Any other category fills all four.
    SourceAnswer shareholderResearch(const std::string& code, int category);

    int requestCount() const { return m_client.requestCount(); }

    // Periods of the institutional holdings looked at, newest first, for a complete one.
    static constexpr int kHoldingPeriodProbes = 4;

private:
    struct Stock {
        std::string code;
        std::string marketDigit;  // "1" Shanghai, "2" Shenzhen and Beijing
        std::string name;
        nlohmann::ordered_json record;  // the data-API record
    };
    using Load = ReportLoad;
    using Sections = std::map<std::string, nlohmann::ordered_json>;  // code to section array

    bool ensureUniverse(SourceAnswer& failure);
    bool ensureSection(const std::string& section, SourceAnswer& failure);
    Load loadSection(const std::string& section);
    Load loadHolders();
    Load loadUnlocks();
    Load loadHoldings();
    Load loadHolderCounts();
    std::optional<std::string> latestCompleteHoldingPeriod(Load& load);

    DatacenterClient m_client;
    std::string m_today;
    Load m_universeLoad;
    std::vector<Stock> m_stocks;
    std::map<std::string, Load> m_sectionLoads;
    std::map<std::string, Sections> m_sections;  // "sdltgd", "xsjj", "zlcc", "gdrs"
};

// Today's date in Beijing, where the sites keep their calendar.
std::string BeijingToday();
