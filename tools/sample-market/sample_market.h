#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One generated stock of the sample market. Texts are UTF-8.
struct SampleStock {
    std::string code;            // "600000"
    std::string marketDigit;     // quote-list field 1: "1" Shanghai, "2" Shenzhen (and Beijing)
    std::string name;            // "浦发银行"
    std::string mainBusiness;    // the sixth plain span of the company page; empty when it has fewer
    std::vector<std::string> concepts;  // the tag values of the concept page, in page order
};

struct SampleMarketOptions {
    int port = 0;            // 0 picks a free port
    int stocks = 5400;
    std::uint64_t seed = 1;
    int latencyMs = 0;
    int jitterMs = 0;
    double failRate = 0.0;   // share of per-stock requests that fail
    std::string failKinds = "all";  // comma list: error,reset,silence,truncate,garbage (or all)
    int silenceMs = 20000;   // how long a "silence" fault holds the connection
    int totalOffset = 0;     // the quote-list total says this many more (or fewer) than served
    std::string logFile;     // one line per request: path, status, bytes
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
    void stop();
    int port() const;

    // An INI that points Haldrun at this market, with PauseMilliseconds=0.
    std::string settingsIni() const;
    const std::vector<SampleStock>& stocks() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
