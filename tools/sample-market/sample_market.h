#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "request_log.h"
#include "sample_stock.h"

struct SampleMarketOptions {
    int port = 0;  // 0 picks a free port
    int stocks = 5400;
    std::uint64_t seed = 1;
    int latencyMs = 0;              // added to every answer
    int jitterMs = 0;               // plus up to this much more, chosen per request
    double failRate = 0.0;          // share of per-stock requests (THS pages, F10) that fail
    std::string failKinds = "all";  // comma list: error,reset,silence,truncate,garbage (or all)
    int silenceMs = 20000;          // how long a "silence" fault holds the connection
    int totalOffset = 0;            // the quote-list total says this many more (or fewer) than served
    std::string logFile;            // one line per request: target, status, bytes, fault
    std::string quoteListToken = "e4a81f06b39d52c7a0e6f18b4d92c35a";
    std::string dataApiToken = "9c3e07ba51d84f26e0b7a93c15d6842f";
};

// A cpp-httplib server on 127.0.0.1 serving the quote list, the data-API list, the THS
// company and concept pages and the EastMoney F10 shareholder research of one market.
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

    // An INI that points Haldrun at this market, with PauseMilliseconds=0.
    std::string settingsIni() const;
    const std::vector<SampleStock>& stocks() const;
    const SampleStock* findStock(const std::string& code) const;
    // What the quote list gives as its total (the stock count plus the total offset).
    int statedTotal() const;

    // The bodies the market serves, without faults: THS pages in GBK, the rest UTF-8.
    std::string companyPage(const std::string& code) const;
    std::string conceptPage(const std::string& code) const;
    std::string shareholderResearch(const std::string& prefixedCode) const;  // "sh600000"

    // Every request answered so far, in the order answered.
    std::vector<SampleRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
