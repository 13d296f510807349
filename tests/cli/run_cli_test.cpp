#include "cli/run_cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collect/result_list.h"
#include "export/external_data_line.h"
#include "sample_market.h"
#include "sources/market_codes.h"
#include "support/cli_run.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

CliResult Cli(std::initializer_list<std::string> args, bool terminal = false) {
    return RunCliWords(args, {}, terminal);
}

// The market cell of the THS categories: Beijing codes by the code, else the list's digit
// ("2" is Shenzhen).
std::string ThsFlag(const SampleStock& stock) {
    if (MarketFlagOfCode(stock.code) == "2") return "2";
    return stock.marketDigit == "2" ? "0" : stock.marketDigit;
}

// A temporary folder, an in-process sample market and its settings file.
class CliTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-cli");
        fs::create_directories(m_folder / "out");
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    // Seed 16: among 30 stocks are pages with five plain spans and pages without concepts.
    static SampleMarketOptions Market(int stocks = 30) {
        SampleMarketOptions options;
        options.stocks = stocks;
        options.seed = 16;
        return options;
    }
    void startMarket(const SampleMarketOptions& options = Market()) {
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        std::ofstream(ini(), std::ios::binary)
            << m_market->settingsIni() << "StorePath=" << storeFile().string() << "\n";
    }
    std::string ini() const { return (m_folder / "market.ini").string(); }
    fs::path storeFile() const { return m_folder / "store.sqlite"; }
    fs::path out() const { return m_folder / "out"; }
    const std::vector<SampleStock>& stocks() const { return m_market->stocks(); }

    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
};

TEST(CliUsage, BadUsageIsStatusTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"run"},
                                                                  {"collect", "--category", "2"},
                                                                  {"run", "--category", "10"},
                                                                  {"run", "--category", "0"},
                                                                  {"run", "--category", "x"},
                                                                  {"run", "--category", "2", "--data-number", "51"},
                                                                  {"run", "--category", "2", "--bogus"}}) {
        const CliResult result = RunCliWords(args);
        EXPECT_EQ(result.status, kExitBadUsage) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
    const CliResult help = Cli({"run", "--help"});
    EXPECT_EQ(help.status, kExitCompleted);
    EXPECT_NE(help.out.find("--category"), std::string::npos);
}

TEST(CliUsage, ErrorsAreChineseAndFiltered) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "需要一个子命令"},
        {{"run"}, "缺少必需的选项 --category"},
        {{"run", "--category", "2", "--bogus\x1b]0;owned\x07"}, "无法识别的参数：--bogus\\x1b]0;owned\\x07"},
        {{"collect\x1b[2J"}, "需要一个子命令"},
        {{"run", "--category", "2", "--data-number", "51"}, "--data-number 的取值 51 不在 1 到 50 之间"},
        {{"run", "--category", "2", "--data-number", "x\x1b"}, "--data-number 的取值 x\\x1b 不在 1 到 50 之间"},
        {{"run", "--category", "2", "--data-number"}, "--data-number 缺少取值"},
        {{"run", "--category", "2", "--refresh", "some"}, "--refresh 的取值 some 无效，只能是 all"},
        {{"run", "--category", "x\x1b"}, "all：x\\x1b"},
        {{"probe", "--today", "2026-13-01"}, "--today 的取值无效：不是 YYYY-MM-DD 格式的日期"},
        {{"probe", "--bogus"}, "无法识别的参数：--bogus"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCliWords(c.args);
        EXPECT_EQ(result.status, kExitBadUsage) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Run with"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    }
    const CliResult help = Cli({"export", "--help"});
    EXPECT_EQ(help.status, kExitCompleted);
    EXPECT_NE(help.out.find("用法"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Options"), std::string::npos) << help.out;
}

TEST_F(CliTest, EveryCommandTakesQuiet) {
    std::ofstream(ini(), std::ios::binary) << "StorePath=" << storeFile().string() << "\n";
    const CliResult status = Cli({"status", "--settings", ini(), "--quiet"});
    EXPECT_EQ(status.status, kExitCompleted) << status.err;
    EXPECT_EQ(status.err, "");
    // Nothing stored yet: the export has nothing to write, but its words were understood.
    const CliResult exported =
        Cli({"export", "--category", "2", "--export", out().string(), "--settings", ini(), "--quiet"});
    EXPECT_EQ(exported.status, kExitIncomplete) << exported.err;
    EXPECT_EQ(exported.err, "");
}

TEST_F(CliTest, BadSettingsAreStatusTwoAndNameTheKey) {
    const struct {
        std::vector<std::string> extra;
        const char* mentions;
    } cases[] = {
        {{"--settings", (m_folder / "missing.ini").string()}, "missing.ini"},
        {{"--settings", ini(), "--set", "QuoteListHost=a b"}, "QuoteListHost"},
        {{"--settings", ini(), "--set", "PauseMs=0"}, "PauseMs"},
        {{"--settings", ini(), "--set", "PauseMilliseconds=later"}, "PauseMilliseconds"},
        {{"--settings", ini(), "--set", "PauseMilliseconds"}, "KEY=VALUE"},
        {{"--settings", (m_folder / "bad.ini").string()}, "DataApiToken"},
    };
    std::ofstream(ini()) << "ThsF10Host=127.0.0.1:1\n";
    std::ofstream(m_folder / "bad.ini") << "DataApiToken=a\x7f\n";
    for (const auto& c : cases) {
        std::vector<std::string> words{"run", "--category", "2"};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        const CliResult result = RunCliWords(std::move(words));
        EXPECT_EQ(result.status, kExitBadUsage) << c.mentions;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
    }
}

struct CategoryCase {
    int category;
    const char* fileName;
    const char* completion;
};

class CliCategories : public CliTest, public testing::WithParamInterface<CategoryCase> {};

// The exported file of each THS category, byte for byte, from the market's own stocks.
TEST_P(CliCategories, RunAndExportWriteTheCategorysFile) {
    startMarket();
    const CategoryCase& c = GetParam();
    const CliResult result = Cli(
        {"run", "--category", std::to_string(c.category), "--export", out().string(), "--settings", ini(), "--quiet"});
    EXPECT_EQ(result.status, kExitCompleted) << result.err;
    EXPECT_EQ(result.out, std::string(c.completion) + "\n数据导出完成！\n" + (out() / c.fileName).string() + "\n");
    EXPECT_EQ(result.err, "");

    std::vector<ResultList::Row> mainBusiness;
    std::vector<ResultList::Row> concepts;
    for (const SampleStock& stock : stocks()) {
        const std::string flag = ThsFlag(stock);
        std::string joined;
        for (const std::string& name : stock.concepts) joined += Gbk(name) + ",";
        mainBusiness.push_back({"", flag, stock.code, "2", Gbk(stock.mainBusiness), "0.000"});
        concepts.push_back({"", flag, stock.code, "3", joined, "0.000"});
    }
    std::string expected;
    if (c.category != 3) {
        for (const auto& row : mainBusiness) expected += ExternalDataLine(row, c.category == 1) + "\r\n";
    }
    if (c.category != 2) {
        for (const auto& row : concepts) expected += ExternalDataLine(row, c.category == 1) + "\r\n";
    }
    const std::string file = ReadBytes(out() / c.fileName);
    EXPECT_EQ(file, expected);
    // The first stock's line in full, as TDX will read it.
    const SampleStock& first = stocks().front();
    const std::string firstFlag = ThsFlag(first);
    EXPECT_TRUE(file.starts_with(firstFlag + "|" + first.code + "|" + (c.category == 1 ? "2|" : ""))) << file;
}

INSTANTIATE_TEST_SUITE_P(Ths, CliCategories,
                         testing::Values(CategoryCase{1, "主营业务＋概念题材.txt",
                                                      "［主营业务＋主题投资］数据更新完毕！"},
                                         CategoryCase{2, "主营业务.txt", "主营业务数据更新完毕！"},
                                         CategoryCase{3, "概念题材.txt", "概念题材数据更新完毕！"}));

TEST_F(CliTest, IncompleteRunIsStatusOneAndItsRowsStillExport) {
    SampleMarketOptions options = Market(10);
    options.totalOffset = 1;
    startMarket(options);
    const CliResult result = Cli(
        {"run", "--category", "3", "--data-number", "4", "--export", out().string(), "--settings", ini(), "--quiet"});
    EXPECT_EQ(result.status, kExitIncomplete);
    EXPECT_EQ(result.out, "数据采集未完成：已处理 10 只，共 11 只。已采集的数据仍可导出。\n数据导出完成！\n" +
                              (out() / "概念题材.txt").string() + "\n");
    const std::string file = ReadBytes(out() / "概念题材.txt");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 10);
    EXPECT_TRUE(file.starts_with((ThsFlag(stocks()[0]) + "|") + stocks()[0].code + "|4|"));
}

TEST_F(CliTest, UnreadableUniverseIsStatusOne) {
    startMarket();
    m_market->stop();
    const CliResult result =
        Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--quiet"});
    EXPECT_EQ(result.status, kExitIncomplete);
    EXPECT_EQ(result.out, "无法获取股票列表，请检查网络或设置后重试！\n本次采集没有取得数据，未导出。\n");
    EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(CliTest, MissingExportFolderIsRefusedBeforeTheRun) {
    startMarket(Market(3));
    const std::string missing = (m_folder / "missing").string();
    const CliResult result = Cli({"run", "--category", "2", "--export", missing, "--settings", ini(), "--set",
                                  "PauseMilliseconds=0", "--quiet"});
    EXPECT_EQ(result.status, kExitBadUsage);
    EXPECT_EQ(result.out, "") << "no run began";
    EXPECT_EQ(result.err, "导出文件夹不存在或不可写：" + missing + "\n");
    EXPECT_TRUE(m_market->requests().empty());
}

// A run that yields nothing is no success, and a fuller export from before survives it.
TEST_F(CliTest, FruitlessRunIsStatusOneAndKeepsTheFullerExport) {
    startMarket(Market(5));
    ASSERT_EQ(Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--quiet"}).status,
              kExitCompleted);
    const std::string before = ReadBytes(out() / "主营业务.txt");
    ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 5);

    // Every page request is refused.
    const CliResult failing = Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--set",
                                   "ThsF10Host=127.0.0.1:1", "--refresh", "all", "--quiet"});
    EXPECT_EQ(failing.status, kExitIncomplete);
    EXPECT_EQ(failing.out, "数据采集失败：没有任何股票取得数据。\n本次采集没有取得数据，未导出，原有文件保持不变：" +
                               (out() / "主营业务.txt").string() + "。\n");
    EXPECT_EQ(ReadBytes(out() / "主营业务.txt"), before);
}

TEST_F(CliTest, EmptyStockListIsStatusOneAndKeepsTheExport) {
    startMarket(Market(0));
    std::ofstream(out() / "主营业务.txt", std::ios::binary) << "1|600000|a|0.000\r\n";
    const CliResult result =
        Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--quiet"});
    EXPECT_EQ(result.status, kExitIncomplete);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "股票列表为空，采集未进行。");
    EXPECT_EQ(ReadBytes(out() / "主营业务.txt"), "1|600000|a|0.000\r\n");
}

TEST_F(CliTest, ShorterExportDoesNotReplaceAFullerFile) {
    SampleMarketOptions options = Market(4);
    options.totalOffset = 1;  // the run ends incomplete with 4 rows
    startMarket(options);
    const std::string path = (out() / "主营业务.txt").string();
    std::string fuller;
    for (int i = 0; i < 6; ++i) fuller += "1|60000" + std::to_string(i) + "|a|0.000\r\n";
    std::ofstream(path, std::ios::binary) << fuller;
    const CliResult result =
        Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--quiet"});
    EXPECT_EQ(result.status, kExitExportFailed);
    EXPECT_NE(result.out.find("未导出：" + path + " 已有 6 行，本次只有 4 行"), std::string::npos) << result.out;
    EXPECT_EQ(ReadBytes(path), fuller);
}

TEST_F(CliTest, RelativeExportFolderIsMadeAbsolute) {
    startMarket(Market(3));
    const std::string relative = fs::relative(out()).string() + "/";
    const CliResult result = Cli({"run", "--category", "2", "--export", relative, "--settings", ini(), "--quiet"});
    EXPECT_EQ(result.status, kExitCompleted);
    EXPECT_TRUE(fs::exists(out() / "主营业务.txt"));
}

TEST_F(CliTest, ProgressGoesToStderrByFivePercentOrAsALiveBar) {
    startMarket(Market(40));
    CliResult lines = Cli({"run", "--category", "2", "--settings", ini()});
    EXPECT_EQ(lines.status, kExitCompleted);
    EXPECT_EQ(lines.out, "主营业务数据更新完毕！\n");
    std::vector<std::string> progress;
    std::istringstream err(lines.err);
    for (std::string line; std::getline(err, line);) progress.push_back(line);
    // 40 stocks move the bar 2.5 % at a time (the first shows 3 + 1): a line per 5 % step reached.
    ASSERT_EQ(progress.size(), 21u) << lines.err;
    EXPECT_TRUE(progress.front().starts_with("[1/40] 已完成：4%  ")) << progress.front();
    EXPECT_TRUE(progress[1].starts_with("[2/40] 已完成：6%  ")) << progress[1];
    EXPECT_TRUE(progress.back().starts_with("[40/40] 已完成：100%  ")) << progress.back();
    EXPECT_NE(progress.back().find(" 只/秒  剩余 0:00"), std::string::npos) << progress.back();

    const CliResult bar = Cli({"run", "--category", "2", "--settings", ini(), "--refresh", "all"}, true);
    EXPECT_EQ(bar.status, kExitCompleted);
    EXPECT_TRUE(bar.err.starts_with("\r[")) << bar.err;
    EXPECT_NE(bar.err.find("[##############################] [40/40] 已完成：100%"), std::string::npos) << bar.err;
    EXPECT_TRUE(bar.err.ends_with("\n"));
}

// SIGINT stops the run at the next stock: no message, no export, status 1. Pages slow enough that
// the signal lands in a request: the request it cuts short is the stop, not a failed stock.
TEST_F(CliTest, InterruptStopsTheRun) {
    SampleMarketOptions options = Market(400);
    options.latencyMs = 150;
    options.logFile = (m_folder / "requests.log").string();
    startMarket(options);
    std::thread interrupter([&] {
        // Requests only arrive once the CLI has its handlers; wait for a few pages.
        for (int i = 0; i < 20000; ++i) {
            const std::string log = ReadBytes(options.logFile);
            if (std::count(log.begin(), log.end(), '\n') >= 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(::getpid(), SIGINT);
    });
    const CliResult result = Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini()});
    interrupter.join();
    EXPECT_EQ(result.status, kExitIncomplete);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("已停止：已处理 "), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(out()));
    const CliResult status = Cli({"status", "--settings", ini()});
    EXPECT_NE(status.out.find("已停止"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("没有失败的股票"), std::string::npos) << status.out;
}

// A site that keeps refusing us stops the run; unlike an interrupt, the rows so far still export.
TEST_F(CliTest, RunStoppedByABanStillExportsItsRows) {
    SampleMarketOptions options = Market(12);
    options.profile = MarketProfile::Current;
    options.banAfter = 5;
    options.banLength = 100;
    options.banGapMs = 60000;  // every request of the run comes "too soon"
    startMarket(options);
    const CliResult result = Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--set",
                                  "ThsBanPauseMilliseconds=1", "--set", "ThsBanLimit=2", "--quiet"});
    EXPECT_EQ(result.status, kExitIncomplete);
    EXPECT_NE(result.out.find("同花顺"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("数据导出完成！"), std::string::npos) << result.out;
    const std::string file = ReadBytes(out() / "主营业务.txt");
    EXPECT_GE(std::count(file.begin(), file.end(), '\n'), 4) << file;
}

}  // namespace

namespace {

// A scheduled run prints to no one: --log appends what it said beside the store, run after run.
TEST_F(CliTest, LogBesideTheStoreKeepsWhatEachRunSaid) {
    startMarket(Market(5));
    const auto run = [this] {
        return Cli({"run", "--category", "2", "--export", out().string(), "--settings", ini(), "--quiet", "--log"});
    };
    ASSERT_EQ(run().status, kExitCompleted);
    fs::remove_all(out());  // the second run cannot export: its complaint lands in the log too
    EXPECT_EQ(run().status, kExitBadUsage);

    const std::string log = ReadBytes(m_folder / "haldrun-cli.log");
    const size_t first = log.find("== ");
    const size_t second = log.find("== ", first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find(" haldrun-cli run --category 2 --export "), std::string::npos) << log;
    const std::string firstRun = log.substr(first, second - first);
    EXPECT_NE(firstRun.find("主营业务数据更新完毕！\n数据导出完成！\n" + (out() / "主营业务.txt").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("导出文件夹不存在或不可写", second), std::string::npos) << log;
}

}  // namespace
