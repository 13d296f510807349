#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "current_market.h"
#include "fault_plan.h"
#include "sample_market.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    SampleMarketOptions options;
    std::string settingsFile;
    CLI::App app{"A local stand-in for the EastMoney and THS sources Haldrun reads."};
    app.add_option("--profile", options.profile, "legacy: the request forms Haldrun was written for; current: today's")
        ->transform(CLI::CheckedTransformer(std::map<std::string, MarketProfile>{{"legacy", MarketProfile::Legacy},
                                                                                 {"current", MarketProfile::Current}}));
    app.add_option("--port", options.port, "port on 127.0.0.1; 0 picks a free one")->check(CLI::Range(0, 65535));
    app.add_option("--stocks", options.stocks, "number of stocks")->check(CLI::Range(0, 20000));
    app.add_option("--seed", options.seed, "seed of the generated market");
    app.add_option("--date", options.date,
                   "trade date YYYY-MM-DD every served date follows (a weekend: the Friday before); "
                   "default the latest weekday on or before today in Beijing")
        ->check([](const std::string& date) {
            return TodaysMarket::isDate(date) ? std::string() : "not a date YYYY-MM-DD: " + date;
        });
    app.add_option("--day", options.day,
                   "day of the market's schedule: 0 as generated, N the Nth weekday after the trade date, "
                   "with concepts, main business, holders, holder counts moved on")
        ->check(CLI::Range(0, 100000));
    app.add_option("--latency-ms", options.latencyMs, "delay of every answer")->check(CLI::NonNegativeNumber);
    app.add_option("--jitter-ms", options.jitterMs, "up to this much more delay per request")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fail-rate", options.failRate, "share of per-stock requests that fail")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--fail-kinds", options.failKinds, "error,reset,silence,truncate,garbage or all")
        ->check([](const std::string& text) {
            std::vector<FaultKind> kinds;
            return FaultPlan::parseKinds(text, &kinds) ? std::string() : "unknown fault kind in " + text;
        });
    app.add_option("--silence-ms", options.silenceMs, "how long a silent answer holds the connection")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--total-offset", options.totalOffset, "the quote-list total says this many more (or fewer)");
    app.add_option("--log", options.logFile, "write one line per request: target, status, bytes, fault");
    app.add_option("--ban-after", options.banAfter, "current profile: ban after this many rapid requests; 0 never")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--ban-length", options.banLength, "requests a ban refuses")->check(CLI::Range(1, 1000000));
    app.add_option("--ban-gap-ms", options.banGapMs, "requests closer together than this are rapid")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--ban-page", options.banPage,
                   "what a banned THS client gets: forbidden (403), captcha, unauthorized (401), too-many (429)")
        ->transform(CLI::CheckedTransformer(std::map<std::string, BanPage>{{"forbidden", BanPage::Forbidden},
                                                                           {"captcha", BanPage::Captcha},
                                                                           {"unauthorized", BanPage::Unauthorized},
                                                                           {"too-many", BanPage::TooMany}}));
    app.add_option("--ths-ban-at", options.thsBanAt,
                   "current profile: ban once, at the Nth THS request, for --ban-length requests; 0 never")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--eastmoney-ban-at", options.eastMoneyBanAt,
                   "current profile: ban once, at the Nth datacenter or push2 request, for --ban-length requests; 0 never")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--busy-rate", options.busyRate, "share of datacenter requests answered busy (9701)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--rate-limit-rate", options.rateLimitRate, "share of datacenter requests answered 请求过于频繁")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--flaky-page-rate", options.flakyPageRate,
                   "share of datacenter pages after the first that answer 9201 the first time")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--drop-column", options.dropColumns, "REPORT.COLUMN the report behaves as if it lacked");
    app.add_option("--new-layout", options.newLayoutShare, "share of stocks whose pages and rows come in a new layout")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--new-layout-code", options.newLayoutCodes, "a stock whose pages and rows come in a new layout");
    app.add_option("--push2-page-cap", options.push2PageCap, "most rows of a push2 page, whatever pz asks")
        ->check(CLI::Range(1, 100000));
    app.add_flag("--push2-true-markets", options.push2TrueMarkets,
                 "push2 f13 says 1 for Shanghai (else 0 on every row)");
    app.add_option("--push2-fail-rate", options.push2FailRate, "share of push2 requests answered 502")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--write-settings", settingsFile, "write an INI that points Haldrun at this market");
    app.add_option("--quote-list-token", options.quoteListToken, "token the quote list accepts");
    app.add_option("--data-api-token", options.dataApiToken, "token the data API accepts");
    CLI11_PARSE(app, argc, argv);

    // Block the stop signals before the server threads start, so only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SampleMarket market(options);
    if (!market.start()) {
        std::cerr << "cannot listen on 127.0.0.1:" << options.port
                  << (options.logFile.empty() ? "" : " or open the log " + options.logFile) << "\n";
        return 1;
    }
    if (!settingsFile.empty() &&
        !WriteFile(settingsFile,
                   market.settingsIni() + "StorePath=" +
                       (std::filesystem::absolute(settingsFile).parent_path() / "haldrun.sqlite").string() + "\n")) {
        std::cerr << "cannot write " << settingsFile << "\n";
        return 1;
    }
    std::cout << "listening on " << market.host() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    market.stop();
    return 0;
}
