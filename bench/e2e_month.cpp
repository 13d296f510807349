// A month of evening runs: 22 weekday evenings of `run --category all` against the in-process
// sample market with the store's clock moved from evening to evening, every pause at 0 but the
// requests counted from the market's log. Prints per evening the THS pages and the EastMoney
// requests, the minutes they take at the default pacing, their maximum and median, and the
// store's size after the month.
// Usage: e2e_month [STOCKS] [PROFILE]   (default 5400 stocks, profile current)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "config/settings.h"
#include "sample_market.h"
#include "store/durable_store.h"
#include "store/tonight_cost.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

struct Evening {
    std::string date;
    long ths = 0;
    long eastMoney = 0;
    double minutes = 0;
    double seconds = 0;  // wall time here, at pacing 0
    int status = 0;
};

bool IsThsPage(const SampleRequest& request) {
    return request.target.find("/company.html") != std::string::npos ||
           request.target.find("/concept.html") != std::string::npos;
}

template <class T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int stocks = argc > 1 ? std::stoi(argv[1]) : 5400;
    const bool legacy = argc > 2 && std::string(argv[2]) == "legacy";
    const fs::path folder =
        fs::temp_directory_path() / ("haldrun-month-" + std::to_string(steady_clock::now().time_since_epoch().count()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    SampleMarketOptions options;
    options.stocks = stocks;
    options.seed = 18;
    options.profile = legacy ? MarketProfile::Legacy : MarketProfile::Current;
    SampleMarket market(options);
    if (!market.start()) {
        std::fprintf(stderr, "the sample market did not start\n");
        return 1;
    }
    const std::string ini = (folder / "market.ini").string();
    std::ofstream(ini, std::ios::binary) << market.settingsIni() << "StorePath=" << (folder / "store.sqlite").string()
                                         << "\n";
    // The default pacing of the default profile: what the evening costs on the real sites.
    const Pacing pacing = PacingFor(Settings{});

    std::vector<Evening> evenings;
    for (sys_days day = sys_days{year{2026} / January / 5}; evenings.size() < 22; day += days(1)) {
        const weekday w{day};
        if (w == Saturday || w == Sunday) continue;
        const StoreTime now = day + hours(11);  // 19:00 in Beijing
        const size_t before = market.requests().size();
        std::vector<std::string> args{"haldrun-cli", "run", "--category", "all", "--settings", ini, "--quiet"};
        std::vector<const char*> words;
        for (const std::string& word : args) words.push_back(word.c_str());
        std::ostringstream out;
        std::ostringstream err;
        RunHooks hooks;
        hooks.now = [now] { return now; };
        const auto started = steady_clock::now();
        Evening evening;
        evening.status = RunCli(static_cast<int>(words.size()), words.data(), out, err, false, hooks);
        evening.seconds = duration<double>(steady_clock::now() - started).count();
        const std::vector<SampleRequest> served = market.requests();
        for (size_t i = before; i < served.size(); ++i) ++(IsThsPage(served[i]) ? evening.ths : evening.eastMoney);
        // The pauses at every 1000th stock of a walk (5 s each, at most 18 an evening at 5,400
        // stocks) are left out.
        evening.minutes =
            (evening.ths * pacing.thsPageSeconds + evening.eastMoney * pacing.eastMoneyRequestSeconds) / 60;
        const year_month_day date(day);
        char text[16];
        std::snprintf(text, sizeof text, "%02u-%02u", static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()));
        evening.date = text;
        evenings.push_back(evening);
        std::fprintf(stderr, "evening %zu: %ld THS pages, %ld EastMoney requests, status %d, %.1f s\n", evenings.size(),
                     evening.ths, evening.eastMoney, evening.status, evening.seconds);
    }

    std::printf(
        "%d stocks, %s profile, 22 weekday evenings of run --category all (pacing 0; minutes at the "
        "default pacing: %.3f s a THS page, %.3f s an EastMoney request, without the pauses)\n\n",
        stocks, legacy ? "legacy" : "current", pacing.thsPageSeconds, pacing.eastMoneyRequestSeconds);
    std::printf("| Evening | Date | THS pages | EastMoney requests | Minutes at default pacing |\n");
    std::printf("|---:|---|---:|---:|---:|\n");
    for (size_t i = 0; i < evenings.size(); ++i) {
        std::printf("| %zu | %s | %ld | %ld | %.0f |\n", i + 1, evenings[i].date.c_str(), evenings[i].ths,
                    evenings[i].eastMoney, evenings[i].minutes);
    }
    std::vector<long> ths;
    std::vector<long> eastMoney;
    std::vector<double> minutes;
    for (size_t i = 1; i < evenings.size(); ++i) {
        ths.push_back(evenings[i].ths);
        eastMoney.push_back(evenings[i].eastMoney);
        minutes.push_back(evenings[i].minutes);
    }
    std::printf("| max of 2–22 | | %ld | %ld | %.0f |\n", *std::max_element(ths.begin(), ths.end()),
                *std::max_element(eastMoney.begin(), eastMoney.end()),
                *std::max_element(minutes.begin(), minutes.end()));
    std::printf("| median of 2–22 | | %ld | %ld | %.0f |\n", Median(ths), Median(eastMoney), Median(minutes));

    // What status says the evening after the month.
    {
        const StoreTime now = sys_days{year{2026} / February / 3} + hours(13);
        // At the default pacing, not the market's.
        std::vector<std::string> args{"haldrun-cli", "status",
                                      "--runs",      "3",
                                      "--settings",  ini,
                                      "--set",       "ThsIntervalMilliseconds=1500",
                                      "--set",       "EastMoneyIntervalMilliseconds=500",
                                      "--set",       "PauseMilliseconds=5000"};
        std::vector<const char*> words;
        for (const std::string& word : args) words.push_back(word.c_str());
        std::ostringstream out;
        std::ostringstream err;
        RunHooks hooks;
        hooks.now = [now] { return now; };
        RunCli(static_cast<int>(words.size()), words.data(), out, err, false, hooks);
        std::printf("\nhaldrun-cli status --runs 3 after the month:\n%s", out.str().c_str());
    }

    std::uintmax_t bytes = 0;
    if (Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(folder / "store.sqlite")) {
        bytes = (*store)->fileBytes();
    }
    std::printf("\nstore after the month: %.1f MiB\n", static_cast<double>(bytes) / (1024 * 1024));
    fs::remove_all(folder);
    for (const Evening& evening : evenings) {
        if (evening.status != 0) return 1;
    }
    return 0;
}
