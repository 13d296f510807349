// Fills a store for the blocks and series benchmark (bench/e2e_blocks.sh): STOCKS stocks of the
// real market's code mix, each with a few of CONCEPTS concept names (a handful of them as wide as
// the real "融资融券"), eight holder-count periods and twenty days of main-force costs.
// Usage: e2e_blocks_store STORE_FILE [STOCKS] [CONCEPTS]
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sources/market_codes.h"
#include "store/durable_store.h"
#include "web/gbk_codec.h"

namespace {

std::string Code(int i) {
    char code[16];
    if (i < 2000) {
        std::snprintf(code, sizeof code, "%06d", 600000 + i);
    } else if (i < 4000) {
        std::snprintf(code, sizeof code, "%06d", i - 2000 + 1);
    } else if (i < 5100) {
        std::snprintf(code, sizeof code, "%06d", 300000 + i - 4000);
    } else {
        std::snprintf(code, sizeof code, "%06d", 920000 + i - 5100);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_blocks_store STORE_FILE [STOCKS] [CONCEPTS]\n");
        return 2;
    }
    const int stocks = argc > 2 ? std::stoi(argv[2]) : 5400;
    const int conceptCount = argc > 3 ? std::stoi(argv[3]) : 400;
    auto opened = DurableStore::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    DurableStore& store = **opened;
    std::vector<std::string> concepts;
    for (int i = 0; i < conceptCount; ++i) concepts.push_back(Gbk("概念题材") + std::to_string(i));
    std::vector<std::string> codes;
    std::vector<std::string> markets;
    for (int i = 0; i < stocks; ++i) {
        codes.push_back(Code(i));
        markets.push_back(MarketFlagOfCode(codes.back()));
    }
    store.recordUniverse(3, codes, markets);
    std::mt19937 random(28);
    const ValueMark mark{"bench", 1};
    const auto day = [](int n) {
        return StoreTime{std::chrono::sys_days{std::chrono::year{2026} / 6 / 1} + std::chrono::days{n} +
                         std::chrono::hours(10)};
    };
    const char* periods[] = {"2025-06-30", "2025-09-30", "2025-12-31", "2026-03-31",
                             "2026-04-30", "2026-05-31", "2026-06-10", "2026-06-20"};
    for (int i = 0; i < stocks; ++i) {
        std::vector<std::string> names;
        // A few concepts hold most stocks, as 融资融券 and 沪股通 do; most hold a few dozen.
        if (random() % 10 < 6) names.push_back(concepts[0]);
        if (random() % 10 < 3) names.push_back(concepts[1]);
        const int more = 2 + static_cast<int>(random() % 6);
        for (int k = 0; k < more; ++k) names.push_back(concepts[2 + random() % (concepts.size() - 2)]);
        store.recordValue(codes[i], SourceStatus::Ok, StockValue{names}, mark, day(19));
        double holders = 20000 + static_cast<double>(random() % 80000);
        for (int p = 0; p < 8; ++p) {
            HolderCount count;
            count.periodEnd = periods[p];
            holders *= 0.9 + static_cast<double>(random() % 200) / 1000;
            count.holderNumber = static_cast<double>(static_cast<long>(holders));
            count.sharesPerHolder = Gbk("1.2") + std::to_string(p) + Gbk("万");
            store.recordValue(codes[i], SourceStatus::Ok, StockValue{count}, mark, day(p));
        }
        CostRecord cost;
        for (int d = 0; d < 20; ++d) {
            cost.cost1 = 5 + static_cast<double>(random() % 5000) / 100;
            store.recordValue(codes[i], SourceStatus::Ok, StockValue{cost}, mark, day(d));
        }
    }
    if (const Expected<void> committed = store.commit(); !committed) {
        std::fprintf(stderr, "%s\n", committed.error().message.c_str());
        return 1;
    }
    return 0;
}
