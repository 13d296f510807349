// Micro benchmarks of the durable store over a whole market: what a run pays for keeping its work.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/durable_store.h"
#include "web/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStocks = 5400;
const StoreTime kNow{std::chrono::seconds(1'750'000'000)};

std::string CodeOf(int i) {
    static const char* const prefixes[] = {"600", "601", "603", "000", "002", "300", "688"};
    return std::string(prefixes[i % 7]) + std::to_string(100 + i);
}

// Category 5's pass 1: ten holders, ten rows, the largest value a stock brings.
StoredStock HoldersStock(int i) {
    static const std::string name = Gbk("宁波明阳投资有限公司");
    StoredStock stock;
    stock.code = CodeOf(i);
    stock.fetchedAt = kNow;
    std::vector<Holder> holders;
    for (int h = 0; h < 10; ++h) {
        holders.push_back({name, 12845.49 + h, HolderChangeKind::Increase, 12.5, "12.31%", "3.20%"});
        stock.rows.push_back({"", "0", stock.code, std::to_string(201 + h), name, "12845.49"});
    }
    stock.value = std::move(holders);
    return stock;
}

// Category 2: one main-business text of about a hundred characters.
StoredStock MainBusinessStock(int i) {
    static const std::string text = Gbk(
        "吸收公众存款；发放短期、中期和长期贷款；办理国内外结算；办理票据承兑与贴现；发行金融债券；代理发行、代理兑付、"
        "承销政府债券；买卖政府债券、金融债券；从事同业拆借；买卖、代理买卖外汇；");
    StoredStock stock;
    stock.code = CodeOf(i);
    stock.fetchedAt = kNow;
    stock.value = text;
    stock.rows.push_back({"", "0", stock.code, "2", text, "0.000"});
    return stock;
}

// The encoding alone: what a write costs before SQLite sees it.
void EncodeHolders(benchmark::State& state) {
    std::vector<StoredStock> stocks;
    for (int i = 0; i < kStocks; ++i) stocks.push_back(HoldersStock(i));
    for (auto _ : state) {
        for (const StoredStock& stock : stocks) {
            benchmark::DoNotOptimize(EncodeStockValue(stock.value));
            benchmark::DoNotOptimize(EncodeRows(stock.rows));
        }
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK(EncodeHolders)->Unit(benchmark::kMillisecond);

class StoreFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        m_folder = fs::temp_directory_path() / ("haldrun-bench-store-" + std::to_string(std::random_device{}()));
        Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_folder / "haldrun.sqlite");
        if (!opened) std::abort();
        m_store = std::move(*opened);
        m_store->setCommitInterval(std::chrono::hours(1));
    }
    void TearDown(const benchmark::State&) override {
        m_store.reset();
        fs::remove_all(m_folder);
    }

protected:
    void writeRun(int category, StoredStock (*make)(int), int stocksPerCommit) {
        for (int i = 0; i < kStocks; ++i) {
            m_store->recordStock(category, 1, make(i));
            if ((i + 1) % stocksPerCommit == 0) m_store->commit();
        }
        m_store->commit();
    }

    fs::path m_folder;
    std::unique_ptr<DurableStore> m_store;
};

// A whole run's values and rows; the argument is stocks per commit (1: THS, one page per 1.5 s;
// 2: EastMoney at 0.5 s; 64 and the whole run: a local market without pauses). Per-stock time is the store's share of a
// stock.
BENCHMARK_DEFINE_F(StoreFixture, RecordHoldersRun)(benchmark::State& state) {
    for (auto _ : state) writeRun(5, HoldersStock, static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK_REGISTER_F(StoreFixture, RecordHoldersRun)
    ->Arg(1)
    ->Arg(2)
    ->Arg(64)
    ->Arg(kStocks)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(StoreFixture, RecordMainBusinessRun)(benchmark::State& state) {
    for (auto _ : state) writeRun(2, MainBusinessStock, static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK_REGISTER_F(StoreFixture, RecordMainBusinessRun)->Arg(1)->Arg(64)->Arg(kStocks)->Unit(benchmark::kMillisecond);

// The start of a run that finds every stock fresh, and export from the store.
BENCHMARK_DEFINE_F(StoreFixture, PlanAndExportHolders)(benchmark::State& state) {
    writeRun(5, HoldersStock, 512);
    std::vector<std::string> codes;
    for (int i = 0; i < kStocks; ++i) codes.push_back(CodeOf(i));
    m_store->recordUniverse(5, codes);
    for (auto _ : state) {
        RefreshPlan plan = m_store->dueValues(ValueKind::Holders, codes, DueRule{30, 1, "", 0}, kNow);
        benchmark::DoNotOptimize(plan);
        std::vector<ResultRow> rows = m_store->storedRows(5);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK_REGISTER_F(StoreFixture, PlanAndExportHolders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
