#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "market_schedule.h"
#include "request_log.h"
#include "sample_stock.h"

// The shapes the market serves: the request forms Haldrun was written against, or today's
// datacenter reports and THS pages.
enum class MarketProfile { Legacy, Current };

// What a banned THS client gets: 403 "Nginx forbidden.", a verification page with 200, 401 or 429.
enum class BanPage { Forbidden, Captcha, Unauthorized, TooMany };

struct SampleMarketOptions {
    MarketProfile profile = MarketProfile::Legacy;
    int port = 0;  // 0 picks a free port
    int stocks = 5400;
    std::uint64_t seed = 1;
    // The trade date ("YYYY-MM-DD"; a weekend means the Friday before): empty for the latest
    // weekday on or before today in Beijing. Every date the market serves follows it; tests that
    // compare bytes pin it. It is the process's (TodaysMarket::setTradeDate), set when a market is made.
    std::string date;
    int day = 0;                    // the day of the market's schedule it stands at (see SampleMarket::setDay)
    int latencyMs = 0;              // added to every answer
    int jitterMs = 0;               // plus up to this much more, chosen per request
    double failRate = 0.0;          // share of per-stock requests (THS pages, F10) that fail
    std::string failKinds = "all";  // comma list: error,reset,silence,truncate,garbage (or all)
    int silenceMs = 20000;          // how long a "silence" fault holds the connection
    int totalOffset = 0;            // the quote-list total says this many more (or fewer) than served
    std::string logFile;            // one line per request: target, status, bytes, fault
    // Current profile: after banAfter requests to a source in a row, each less than banGapMs
    // after the previous one, the next banLength requests are refused (THS: banPage; the
    // datacenter closes the connection without an answer). 0 never bans.
    int banAfter = 0;
    int banLength = 3;
    int banGapMs = 500;
    BanPage banPage = BanPage::Forbidden;
    // One ban per source at a fixed point: the Nth request to THS (or to EastMoney, the datacenter
    // and push2 together) and the banLength - 1 after it are refused, once. 0 never.
    int thsBanAt = 0;
    int eastMoneyBanAt = 0;
    double busyRate = 0.0;       // share of datacenter requests answered with the transient code 9701
    double rateLimitRate = 0.0;  // share of datacenter requests answered 9701 "请求过于频繁"
    // Share of datacenter pages after the first that answer 9201 the first time they are asked.
    double flakyPageRate = 0.0;
    std::vector<std::string> dropColumns;  // "REPORT.COLUMN": the report behaves as if it lacked it
    // A new layout for this share of the stocks and for these codes: THS pages and report rows
    // the readers cannot read as before (LayoutChange).
    double newLayoutShare = 0.0;
    std::vector<std::string> newLayoutCodes;
    int push2PageCap = 100;         // push2 pages hold at most this many rows, whatever pz asks
    bool push2TrueMarkets = false;  // f13 1 for Shanghai; by default 0 on every row, as the mirror
    double push2FailRate = 0.0;     // share of push2 requests answered 502
    std::string quoteListToken = "e4a81f06b39d52c7a0e6f18b4d92c35a";
    std::string dataApiToken = "9c3e07ba51d84f26e0b7a93c15d6842f";
};

// A cpp-httplib server on 127.0.0.1 serving one market: in the legacy profile the quote list,
// the data-API list, the THS company and concept pages and the EastMoney F10 shareholder
// research; in the current profile the datacenter reports, the push2 quote list and today's THS
// pages, with the Beijing stocks under 920xxx codes.
class SampleMarket {
public:
    explicit SampleMarket(SampleMarketOptions options = {});
    ~SampleMarket();
    SampleMarket(const SampleMarket&) = delete;
    SampleMarket& operator=(const SampleMarket&) = delete;

    bool start();  // listens and serves on a background thread; false when it cannot bind
    void stop();   // returns promptly, also while faults hold connections silent
    int port() const;
    std::string host() const;  // "127.0.0.1:PORT"

    // An INI that points Haldrun at this market in its profile, with every pause at 0.
    std::string settingsIni() const;
    const std::vector<SampleStock>& stocks() const;  // in the profile's codes
    const SampleStock* findStock(const std::string& code) const;
    // What the quote list gives as its total (the stock count plus the total offset).
    int statedTotal() const;

    // The market moves from day to day (MarketSchedule): day 0 is the market as generated, day
    // N the Nth weekday after TodaysMarket::tradeDate() (the options' date), the date dateOfDay gives
    // (in the legacy profile, the legacy calendar's day of it). setDay serves that day's data
    // from the next request on; the current profile's stock list carries its date as
    // TRADE_DATE. References from stocks() and findStock() last until the next setDay.
    void setDay(int day);  // 0 or more; a negative day is day 0
    int day() const;
    std::string dateOfDay(int day) const;
    // The market's own changes between two days, in code order: see MarketSchedule::changes.
    std::vector<StockChange> changes(int fromDay, int toDay) const;
    // The stocks with every kind of change on days 1 to 3: see MarketSchedule::showcase.
    const std::vector<std::string>& showcase() const;

    // The bodies the market serves, without faults: THS pages in GBK, the rest UTF-8.
    std::string companyPage(const std::string& code) const;
    std::string conceptPage(const std::string& code) const;
    std::string shareholderResearch(const std::string& prefixedCode) const;  // "sh600000"
    // The current profile's bodies: THS pages in GBK, datacenter answers in UTF-8.
    std::string currentCompanyPage(const std::string& code) const;
    std::string currentConceptPage(const std::string& code) const;
    std::string datacenterAnswer(const std::unordered_map<std::string, std::string>& query) const;
    std::string push2Answer(const std::unordered_map<std::string, std::string>& query) const;

    // From the next request on, the new layout (SampleMarketOptions::newLayoutShare) for this
    // share of the stocks and these codes; 0 and none: every page as before. The THS pages of
    // the stocks of `emptied` state that they have no main business and no concepts.
    void setNewLayout(double share, std::vector<std::string> codes = {}, std::vector<std::string> emptied = {});

    // Every request answered so far, in the order answered.
    std::vector<SampleRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
