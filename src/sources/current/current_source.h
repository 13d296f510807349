#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sources/current/eastmoney_client.h"
#include "sources/current/ths_client.h"
#include "sources/stock_source.h"

// Today's sites: whole-market EastMoney reports, each fetched once on first need and kept for
// the run (a failed one is not asked again), and THS's pages one stock at a time.
class CurrentSource : public StockSource {
public:
    // `today` ("2026-12-22") decides the upcoming unlocks and the report periods looked at.
    CurrentSource(const Settings& settings, const std::atomic<bool>* stop, std::string today);
    CurrentSource(const Settings& settings, const std::atomic<bool>* stop);

    Sourced<Universe> universe(UniverseKind kind) override;
    Sourced<StockValue> ask(ValueKind kind, const UniverseStock& stock) override;
    Sourced<CostList> costList() override;
    int requestCount() const override;

    // The report periods chosen, once their reports are loaded ("2026-09-30").
    const std::string& holdersPeriod() const { return m_holdersPeriod; }
    const std::string& holdingsPeriod() const { return m_holdingsPeriod; }

private:
    // One per kind, for ask.
    Sourced<std::string> mainBusiness(const UniverseStock& stock);
    Sourced<std::vector<std::string>> concepts(const UniverseStock& stock);
    Sourced<std::vector<Holder>> holders(const UniverseStock& stock);
    Sourced<std::optional<Unlock>> nextUnlock(const UniverseStock& stock);
    Sourced<Holdings> holdings(const UniverseStock& stock);
    Sourced<HolderCount> holderCount(const UniverseStock& stock);
    // How loading one report went; a load is done once it did not stop.
    struct Load {
        bool done = false;
        SourceStatus status = SourceStatus::Fatal;
        std::string message;
    };
    // Runs `load` once; later calls repeat its outcome.
    bool ensure(Load& state, const std::function<Load()>& load);
    template <class T>
    Sourced<T> failure(const Load& state) const;

    Load loadStockList();
    Load loadUniverse();
    Load loadHolders();
    Load loadUnlocks();
    Load loadHoldings();
    Load loadHolderCounts();
    // Page 1 of a report for one period, keyed by filter: its result.count judges the period,
    // and the walk of the period chosen goes on from it.
    using FirstPages = std::map<std::string, Rows>;
    // result.count of a report for one period; -1 when the ask failed.
    long long periodCount(const ReportForm& form, const std::string& filter, FirstPages& firsts, Load& failed);

    // A report row of a stock that lacks a needed field: the stock's answer is unrecognised.
    struct BadRow {
        std::string message;  // names the report, the field and the address
        std::string url;
        std::string row;  // the row as JSON
    };
    using BadRows = std::map<std::string, BadRow>;
    // Whether `row` has every field of `form`; if not, its stock goes into `bad` (the first row seen).
    bool checkRow(const ReportForm& form, const std::string& filter, const nlohmann::ordered_json& row, BadRows& bad);
    template <class T>
    static Sourced<T> Unread(const BadRow& bad);

    EastMoneyClient m_eastMoney;
    ThsClient m_ths;
    std::string m_today;

    Load m_stockListLoad, m_universeLoad, m_holdersLoad, m_unlocksLoad, m_holdingsLoad, m_holderCountsLoad;
    Universe m_universe;  // every stock: the stock list and the Beijing quote list
    CostList m_costList;  // the stock list's stocks with their records
    std::string m_holdersPeriod, m_holdingsPeriod;
    std::map<std::string, std::vector<Holder>> m_holders;
    std::map<std::string, Unlock> m_unlocks;
    std::map<std::string, Holdings> m_holdings;
    std::map<std::string, HolderCount> m_holderCounts;
    BadRows m_badHolders, m_badUnlocks, m_badHoldings, m_badHolderCounts;
    bool m_noUnlockRows = false;  // the unlock report had no row at all (9201)
};
