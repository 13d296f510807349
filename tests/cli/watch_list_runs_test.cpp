// The trader's watch list (T0002/blocknew/ZXG.blk) in whole CLI runs against the sample market:
// its stocks first, their lines in TDX before the walk over the market goes on, and at the end
// the same file as a run without a watch list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/tdx_block_read.h"
#include "export/tdx_merge.h"
#include "sample_market.h"
#include "support/cli_run.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int kStocks = 600;
constexpr int kWatched = 200;
// Monday 2026-01-05, 19:00 in Beijing.
const StoreTime kEvening = sys_days{year{2026} / January / 5} + hours(11);

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// TDX's market digit of a code of the current profile's market.
std::string MarketOf(const std::string& code) {
    if (code.starts_with("92") || code[0] == '4' || code[0] == '8') return "2";
    return code[0] == '6' || code[0] == '9' ? "1" : "0";
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class WatchListRunTest : public testing::Test {
protected:
    void SetUp() override { m_folder = FreshTestFolder("haldrun-watch-runs"); }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    void startMarket(int banAfter) {
        SampleMarketOptions options;
        options.profile = MarketProfile::Current;
        options.stocks = kStocks;
        options.seed = 16;
        options.banAfter = banAfter;
        options.banLength = 1'000'000;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        std::ofstream(m_folder / "market.ini", std::ios::binary) << m_market->settingsIni();
        // The first stocks, every Beijing one of the market among them, and an index the stock
        // list does not have.
        m_watch.clear();
        for (const SampleStock& stock : m_market->stocks()) {
            if (static_cast<int>(m_watch.size()) < kWatched - 2 || MarketOf(stock.code) == "2")
                m_watch.push_back(MarketOf(stock.code) + stock.code);
            if (static_cast<int>(m_watch.size()) == kWatched) break;
        }
        ASSERT_EQ(static_cast<int>(m_watch.size()), kWatched);
        ASSERT_NE(std::find_if(m_watch.begin(), m_watch.end(), [](const std::string& s) { return s[0] == '2'; }),
                  m_watch.end());
    }

    // A TDX folder whose extern_user.txt holds lines of another stock and another number; with
    // `watched`, ZXG.blk lists the watch list.
    fs::path tdx(const std::string& name, bool watched) const {
        const fs::path folder = m_folder / name;
        Write(ExternUserFile(folder),
              "0|999998|2|kept until the whole category|0.000\r\n0|000001|77|foreign|1.000\r\n");
        if (watched) {
            std::string blk = "1000001\r\n";
            for (const std::string& stock : m_watch) blk += stock + "\r\n";
            Write(BlockFolder(folder) / "ZXG.blk", blk);
        } else {
            fs::create_directories(BlockFolder(folder));
        }
        return folder;
    }

    struct Run {
        int status = -1;
        std::string out;
    };
    Run cli(const fs::path& tdxFolder, const std::string& store, const std::string& categories,
            std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"run",
                                      "--category",
                                      categories,
                                      "--settings",
                                      (m_folder / "market.ini").string(),
                                      "--set",
                                      "TdxFolder=" + tdxFolder.string(),
                                      "--set",
                                      "StorePath=" + (m_folder / store).string(),
                                      "--tdx",
                                      "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunHooks hooks;
        hooks.now = [] { return kEvening; };
        const CliResult ran = RunCliWords(std::move(args), hooks);
        Run run;
        run.status = ran.status;
        run.out = ran.out + ran.err;
        return run;
    }

    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
    std::vector<std::string> m_watch;  // market digit + code
};

// THS refuses every page after the 400th: the watch list's 200 company and 200 concept pages are
// all the run gets, and they are in TDX although the run ends incomplete.
TEST_F(WatchListRunTest, FirstMergeHoldsTheWatchListAfterItsOwnPages) {
    startMarket(2 * kWatched);
    const fs::path folder = tdx("tdx", true);
    const Run run = cli(folder, "store.sqlite", "1", {"--set", "ThsBanLimit=1"});
    EXPECT_EQ(run.status, kExitIncomplete) << run.out;
    EXPECT_EQ(Count(run.out, "类别 1 的自选股 200 只已先写入通达信（"), 1u) << run.out;
    EXPECT_NE(run.out.find("采集未完成，未写入通达信"), std::string::npos) << run.out;

    const std::string file = ReadBytes(ExternUserFile(folder));
    EXPECT_NE(file.find("0|999998|2|kept until the whole category|0.000\r\n"), std::string::npos) << "another stock's";
    EXPECT_NE(file.find("0|000001|77|foreign|1.000\r\n"), std::string::npos);
    for (const std::string& stock : m_watch) {
        const std::string head = stock.substr(0, 1) + "|" + stock.substr(1);
        EXPECT_EQ(Count(file, "\n" + head + "|2|"), 1u) << stock;
        EXPECT_EQ(Count(file, "\n" + head + "|3|"), 1u) << stock;
    }
    EXPECT_EQ(Count(file, "\r\n"), 2u + 2 * kWatched);
}

// Without a ban the end of the run writes what a run without a watch list writes, byte for byte;
// a stock the stock list lacks is named once over the categories.
TEST_F(WatchListRunTest, EndOfTheRunEqualsARunWithoutAWatchList) {
    startMarket(0);
    const fs::path watched = tdx("watched", true);
    const fs::path plain = tdx("plain", false);
    const size_t before = m_market->requests().size();
    const Run first = cli(watched, "watched.sqlite", "1-3");
    const size_t between = m_market->requests().size();
    const Run without = cli(plain, "plain.sqlite", "1-3");
    EXPECT_EQ(between - before, m_market->requests().size() - between) << "every page once, watched or not";
    ASSERT_EQ(first.status, kExitCompleted) << first.out;
    ASSERT_EQ(without.status, kExitCompleted) << without.out;
    EXPECT_EQ(ReadBytes(ExternUserFile(watched)), ReadBytes(ExternUserFile(plain)));
    // The same counts: a watch-list stock is fetched once, not once more by the walk.
    const auto completions = [](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.find("数据更新完毕") != std::string::npos) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(completions(first.out), completions(without.out));
    EXPECT_EQ(completions(first.out).size(), 3u) << first.out;
    EXPECT_EQ(Count(first.out, "自选股中有 1 只不在本次的股票列表中"), 1u) << first.out;
    EXPECT_NE(first.out.find("000001（沪）"), std::string::npos) << first.out;
    for (int category = 1; category <= 3; ++category)
        EXPECT_EQ(Count(first.out, "类别 " + std::to_string(category) + " 的自选股 200 只已先写入通达信"), 1u);

    // The next evening's cost shows the watch list's part: both pages of each of its stocks.
    RunHooks hooks;
    hooks.now = [] { return kEvening + hours(1); };
    const CliResult status =
        RunCliWords({"status", "--settings", (m_folder / "market.ini").string(), "--set",
                     "TdxFolder=" + watched.string(), "--set", "StorePath=" + (m_folder / "watched.sqlite").string()},
                    hooks);
    ASSERT_EQ(status.status, kExitCompleted) << status.err;
    EXPECT_NE(status.out.find("自选股 200 只  同花顺 400 页"), std::string::npos) << status.out;
    // No ZXG.blk: said once, and the run goes on in the list's order.
    EXPECT_EQ(Count(without.out, "没有读到通达信的自选股"), 1u) << without.out;
    EXPECT_EQ(without.out.find("已先写入"), std::string::npos) << without.out;
}

}  // namespace
