#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/tdx_merge.h"
#include "sample_market.h"
#include "store/durable_store.h"
#include "support/cli_run.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const StoreTime kDay0{std::chrono::seconds(1'766'000'000)};

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A temporary folder with an in-process sample market, its settings and a store of its own.
class StoreRunTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-store-runs");
        fs::create_directories(m_folder / "out");
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    void startMarket(int stocks, int latencyMs = 0) {
        SampleMarketOptions options;
        options.stocks = stocks;
        options.seed = 16;
        options.latencyMs = latencyMs;
        options.logFile = (m_folder / "requests.log").string();
        startMarket(options);
    }
    void startMarket(const SampleMarketOptions& options) {
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        writeIni("market.ini", "store.sqlite");
    }
    // The market's settings with a store file in the folder; returns the settings path.
    std::string writeIni(const std::string& name, const std::string& store) const {
        const fs::path ini = m_folder / name;
        std::ofstream(ini, std::ios::binary) << m_market->settingsIni() << "StorePath=" << (m_folder / store).string()
                                             << "\nTdxFolder=" << tdx().string() << "\n";
        return ini.string();
    }
    std::string ini() const { return (m_folder / "market.ini").string(); }
    fs::path out(const std::string& sub = "out") const {
        fs::create_directories(m_folder / sub);
        return m_folder / sub;
    }
    fs::path tdx() const { return m_folder / "tdx"; }
    size_t requests() const { return m_market->requests().size(); }

    CliResult cli(std::vector<std::string> args, StoreTime now = kDay0) const {
        if (args[0] != "status" && std::find(args.begin(), args.end(), "--settings") == args.end()) {
            args.insert(args.end(), {"--settings", ini()});
        }
        RunHooks hooks;
        hooks.now = [now] { return now; };
        return RunCliWords(std::move(args), hooks);
    }

    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
};

// A real process killed with SIGKILL mid-run, then started again, exports what an uninterrupted
// run exports, and the two runs together ask for at most the stocks of the last second again.
TEST_F(StoreRunTest, KilledRunContinuesWhereItStopped) {
    constexpr int kStocks = 1500;
    startMarket(kStocks, 2);
    const std::string cliPath = (fs::path(HALDRUN_BIN_DIR) / "haldrun-cli").string();
    ASSERT_TRUE(fs::exists(cliPath)) << "build haldrun-cli first";
    std::vector<std::string> words{cliPath, "run", "--category", "2", "--settings", ini(), "--quiet"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(posix_spawn(&child, cliPath.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    while (requests() < kStocks * 2 / 3 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const size_t killed = requests();
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_LT(killed, kStocks + 2u) << "the run was over before the kill";
    // The killed run leaves nothing beside the store but its own files and the one lock file.
    std::vector<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("store.sqlite", 0) == 0) beside.push_back(name);
    }
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside,
              (std::vector<std::string>{"store.sqlite", "store.sqlite-shm", "store.sqlite-wal", "store.sqlite.lock"}));

    // The child kept the system clock's time.
    const StoreTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const CliResult continued = cli({"run", "--category", "2", "--export", out().string(), "--quiet"}, now);
    ASSERT_EQ(continued.status, kExitCompleted) << continued.out << continued.err;
    EXPECT_NE(continued.out.find("取自存储 "), std::string::npos) << continued.out;
    const size_t both = requests();

    const std::string fresh = writeIni("fresh.ini", "fresh.sqlite");
    const CliResult whole =
        cli({"run", "--category", "2", "--export", out("whole").string(), "--quiet", "--settings", fresh});
    ASSERT_EQ(whole.status, kExitCompleted) << whole.out;
    const size_t oneRun = requests() - both;
    EXPECT_EQ(oneRun, kStocks + 2u);
    EXPECT_EQ(ReadBytes(out() / "主营业务.txt"), ReadBytes(out("whole") / "主营业务.txt"));

    // Requests beyond one run: the second run's stock list, and the stocks of the last second.
    const double perSecond = static_cast<double>(killed) / seconds;
    EXPECT_LE(static_cast<double>(both - oneRun), 2 + perSecond + 5) << killed << " requests in " << seconds << " s";
}

// Stored values stay fresh for their refresh age; a new run the same day asks only for the
// stock list. (Which values a later day takes early is the spread's, tested with it.)
TEST_F(StoreRunTest, RefreshByAge) {
    startMarket(20);
    ASSERT_EQ(cli({"run", "--category", "2", "--quiet"}, kDay0).status, kExitCompleted);
    ASSERT_EQ(requests(), 22u);
    const struct {
        double days;
        std::vector<std::string> extra;
        size_t requests;
        const char* message;
    } cases[] = {
        // kDay0 is 03:33 in Beijing: an hour later is the same Beijing day.
        {0.05, {}, 2, "主营业务数据更新完毕！（新取 0 只，取自存储 20 只）\n"},
        {0.05, {"--refresh", "all"}, 22, "主营业务数据更新完毕！\n"},
        // Every value is due on the 30th Beijing day after its fetch.
        {30, {}, 22, "主营业务数据更新完毕！\n"},
        // The two stocks whose page had no main business are asked again the next day, and
        // their share of the day covers the spread.
        {31, {}, 4, "主营业务数据更新完毕！（新取 2 只，取自存储 18 只）\n"},
        {31.01, {"--set", "MainBusinessRefreshDays=0"}, 22, "主营业务数据更新完毕！\n"},
    };
    // Category 3 keeps its own values: the main business of category 2 does not serve it.
    const size_t before = requests();
    EXPECT_EQ(cli({"run", "--category", "3", "--quiet"}).status, kExitCompleted);
    EXPECT_EQ(requests() - before, 22u);
}

// A company page serves categories 1 and 2, a concept page 1 and 3, but only for the host that
// answered it.
TEST_F(StoreRunTest, StoredValuesServeEveryCategoryOfTheirKindAndSource) {
    startMarket(20);
    const auto pagesSince = [&](size_t first, const std::string& page) {
        const std::vector<SampleRequest> served = m_market->requests();
        return static_cast<size_t>(std::count_if(
            served.begin() + static_cast<std::ptrdiff_t>(first), served.end(),
            [&](const SampleRequest& r) { return r.target.find("/" + page + ".html") != std::string::npos; }));
    };
    ASSERT_EQ(cli({"run", "--category", "2", "--quiet"}).status, kExitCompleted);
    size_t before = requests();
    ASSERT_EQ(cli({"run", "--category", "1", "--quiet"}).status, kExitCompleted);
    EXPECT_EQ(pagesSince(before, "company"), 0u);
    EXPECT_EQ(pagesSince(before, "concept"), 20u);
    before = requests();
    const CliResult concepts = cli({"run", "--category", "3", "--quiet"});
    EXPECT_EQ(concepts.status, kExitCompleted);
    EXPECT_EQ(requests() - before, 2u) << "the stock list only";
    // (After the lines that say the TDX folder has no watch list yet.)
    EXPECT_TRUE(concepts.out.ends_with("\n概念题材数据更新完毕！（新取 0 只，取自存储 20 只）\n")) << concepts.out;

    // The same server under another name is another source: nothing of the first is fresh, and
    // export from the store says so instead of exporting it.
    const std::string otherHost = "ThsF10Host=localhost:" + m_market->host().substr(m_market->host().rfind(':') + 1);
    const CliResult exported = cli({"export", "--category", "2", "--export", out().string(), "--set", otherHost});
    EXPECT_NE(exported.out.find("类别 2 有 20 只股票的存储数据来自另一来源或旧版读取程序，未导出"), std::string::npos)
        << exported.out;
    EXPECT_FALSE(fs::exists(out() / "主营业务.txt"));
    before = requests();
    ASSERT_EQ(cli({"run", "--category", "2", "--quiet", "--set", otherHost}).status, kExitCompleted);
    EXPECT_EQ(pagesSince(before, "company"), 20u);
    // The first host's values were replaced, so asking it again fetches again too.
    before = requests();
    ASSERT_EQ(cli({"run", "--category", "1", "--quiet"}).status, kExitCompleted);
    EXPECT_EQ(pagesSince(before, "company"), 20u);
    EXPECT_EQ(pagesSince(before, "concept"), 0u);
}

TEST_F(StoreRunTest, SecondRunOfACategoryIsRefused) {
    startMarket(5);
    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_folder / "store.sqlite");
    ASSERT_TRUE(opened) << opened.error().message;
    std::unique_ptr<DurableStore> other = std::move(*opened);
    ASSERT_TRUE(other->beginRun(2, "legacy", kDay0));
    const CliResult refused = cli({"run", "--category", "2", "--quiet"});
    EXPECT_EQ(refused.status, kExitIncomplete);
    EXPECT_NE(refused.out.find("2"), std::string::npos);
    EXPECT_FALSE(refused.out.empty());
    EXPECT_EQ(requests(), 0u);
    // Another category runs beside it.
    EXPECT_EQ(cli({"run", "--category", "3", "--quiet"}).status, kExitCompleted);
}

TEST_F(StoreRunTest, UnusableStoreStopsTheRun) {
    startMarket(5);
    std::ofstream(m_folder / "damaged.sqlite", std::ios::binary) << "not a database, not at all.";
    const CliResult damaged =
        cli({"run", "--category", "2", "--set", "StorePath=" + (m_folder / "damaged.sqlite").string()});
    EXPECT_EQ(damaged.status, kExitIncomplete);
    EXPECT_NE(damaged.err.find("damaged.sqlite"), std::string::npos) << damaged.err;
    const CliResult folder = cli({"run", "--category", "2", "--set", "StorePath=" + m_folder.string()});
    EXPECT_EQ(folder.status, kExitIncomplete);
    EXPECT_EQ(requests(), 0u);
}

// Export from the store writes what the run exported, without a request, and with the data
// number of the export's selector.
TEST_F(StoreRunTest, ExportFromTheStoreEqualsTheRunsExport) {
    startMarket(12);
    for (const int category : {1, 2, 4, 6}) {
        const std::string c = std::to_string(category);
        ASSERT_EQ(
            cli({"run", "--category", c, "--data-number", "5", "--export", out("run" + c).string(), "--quiet"}).status,
            kExitCompleted);
    }
    m_market->stop();
    for (const char* file : {"主营业务＋概念题材.txt", "主营业务.txt", "主控成本.txt", "限售解禁.txt"}) {
        const std::string category = file == std::string("主营业务＋概念题材.txt") ? "1"
                                     : file == std::string("主营业务.txt")         ? "2"
                                     : file == std::string("主控成本.txt")         ? "4"
                                                                                   : "6";
        const CliResult exported =
            cli({"export", "--category", category, "--data-number", "5", "--export", out("store" + category).string()});
        EXPECT_EQ(exported.status, kExitCompleted) << exported.out << exported.err;
        const std::string run = ReadBytes(out("run" + category) / file);
        EXPECT_FALSE(run.empty());
        EXPECT_EQ(ReadBytes(out("store" + category) / file), run) << file;
    }
    // Item 1 of the selector: four fields.
    ASSERT_EQ(cli({"export", "--category", "2", "--export", out("item1").string()}).status, kExitCompleted);
    const std::string fourFields = ReadBytes(out("item1") / "主营业务.txt");
    EXPECT_EQ(LineCount(fourFields), 12u);
    EXPECT_EQ(std::count(fourFields.begin(), fourFields.begin() + static_cast<long>(fourFields.find('\n')), '|'), 3);
    // Nothing stored for category 3.
    EXPECT_EQ(cli({"export", "--category", "3", "--export", out().string()}).status, kExitIncomplete);
    EXPECT_EQ(cli({"export", "--category", "3"}).status, kExitBadUsage);
}

TEST_F(StoreRunTest, SeveralCategoriesInOneRun) {
    const struct {
        const char* categories;
        int status;
    } usage[] = {{"0", kExitBadUsage}, {"10", kExitBadUsage},   {"1-", kExitBadUsage}, {"3-2", kExitBadUsage},
                 {"a", kExitBadUsage}, {"1,,2", kExitBadUsage}, {"2,", kExitBadUsage}, {"1-10", kExitBadUsage}};
    startMarket(10);
    for (const auto& u : usage)
        EXPECT_EQ(cli({"run", "--category", u.categories, "--quiet"}).status, u.status) << u.categories;
    EXPECT_EQ(requests(), 0u);

    const CliResult some = cli({"run", "--category", "2,4-5", "--export", out().string(), "--quiet"});
    EXPECT_EQ(some.status, kExitCompleted) << some.out;
    for (const char* file : {"主营业务.txt", "主控成本.txt", "流通股东.txt"})
        EXPECT_TRUE(fs::exists(out() / file)) << file;
    EXPECT_FALSE(fs::exists(out() / "概念题材.txt"));

    const CliResult all =
        cli({"run", "--category", "all", "--refresh", "all", "--export", out("all").string(), "--quiet"});
    EXPECT_EQ(all.status, kExitCompleted) << all.out;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out("all"))) ++files;
    EXPECT_EQ(files, 8u);

    // One category that fails makes the status of the whole.
    const CliResult worst =
        cli({"run", "--category", "2-3", "--refresh", "all", "--set", "ThsF10Host=127.0.0.1:1", "--quiet"});
    EXPECT_EQ(worst.status, kExitIncomplete);
}

// --tdx merges the run's lines into TDX's one user-data file; export --tdx does so from the store.
TEST_F(StoreRunTest, TdxMerge) {
    startMarket(6);
    EXPECT_EQ(cli({"run", "--category", "2", "--tdx", "--quiet"}).status, kExitBadUsage) << "no TDX folder yet";
    fs::create_directories(tdx() / "T0002");
    const CliResult merged2 = cli({"run", "--category", "2", "--tdx", "--quiet"});
    ASSERT_EQ(merged2.status, kExitCompleted) << merged2.out;
    ASSERT_EQ(cli({"run", "--category", "8", "--tdx", "--quiet"}).status, kExitCompleted);
    const fs::path file = ExternUserFile(tdx());
    const std::string merged = ReadBytes(file);
    EXPECT_EQ(LineCount(merged), 6u + 6u * 4);
    const SampleStock& first = m_market->stocks().front();
    // Item 1 of the selector files category 2 under 2, the number of category 1's main business.
    EXPECT_NE(merged.find("|" + first.code + "|2|" + Gbk(first.mainBusiness) + "|0.000\r\n"), std::string::npos)
        << merged;
    EXPECT_NE(merged.find("|" + first.code + "|229|"), std::string::npos);

    // From the store under another number: the old lines of 2 stay, 7 joins them.
    m_market->stop();
    const CliResult exported = cli({"export", "--category", "2", "--data-number", "7", "--tdx"});
    EXPECT_EQ(exported.status, kExitCompleted) << exported.out;
    const std::string again = ReadBytes(file);
    EXPECT_EQ(LineCount(again), 6u * 6);
    EXPECT_NE(again.find("|" + first.code + "|7|" + Gbk(first.mainBusiness) + "|0.000\r\n"), std::string::npos);
}

TEST_F(StoreRunTest, StatusListsRunsAndTheLastRunsFailures) {
    EXPECT_EQ(cli({"status", "--set", "StorePath=" + (m_folder / "empty.sqlite").string()}).out,
              "数据存储中还没有采集记录。\n");
    SampleMarketOptions options;
    options.stocks = 30;
    options.seed = 16;
    options.failRate = 0.2;
    options.failKinds = "error";
    startMarket(options);
    ASSERT_EQ(cli({"run", "--category", "5", "--quiet"}).status, kExitCompleted);
    std::vector<std::string> failed;
    for (const SampleRequest& request : m_market->requests()) {
        if (request.fault == "-") continue;
        const size_t code = request.target.find("code=");
        ASSERT_NE(code, std::string::npos) << request.target;
        failed.push_back(request.target.substr(code + 7, 6));
    }
    ASSERT_FALSE(failed.empty());
    // A stock that failed in both passes is one failed stock.
    std::sort(failed.begin(), failed.end());
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    const CliResult status = cli({"status", "--settings", ini()});
    EXPECT_EQ(status.status, kExitCompleted);
    std::istringstream lines(status.out);
    std::string head;
    std::string row;
    std::getline(lines, head);
    std::getline(lines, row);
    EXPECT_TRUE(head.starts_with("类别")) << status.out;
    EXPECT_TRUE(row.starts_with("5 ")) << status.out;
    EXPECT_NE(row.find("完成"), std::string::npos) << row;
    // Stocks, each once over both passes: fetched (the failed ones are not), from the store, failed.
    std::istringstream cells(row);
    std::vector<std::string> columns;
    for (std::string cell; cells >> cell;) columns.push_back(cell);
    ASSERT_GE(columns.size(), 3u) << row;
    EXPECT_EQ(columns[columns.size() - 3], std::to_string(30 - failed.size())) << row;
    EXPECT_EQ(columns[columns.size() - 2], "0") << row;
    EXPECT_EQ(columns[columns.size() - 1], std::to_string(failed.size())) << row;
    EXPECT_NE(status.out.find("失败的股票（" + std::to_string(failed.size()) + " 只）"), std::string::npos)
        << status.out;
    for (const std::string& code : failed) EXPECT_NE(status.out.find("  " + code + "  "), std::string::npos) << code;
}

}  // namespace

// Beneath the runs, status says per value kind what the next evening's run asks, and the run
// then asks that.
TEST_F(StoreRunTest, StatusSaysWhatTheNextRunCosts) {
    startMarket(20);
    const auto thsPages = [&] {
        const std::vector<SampleRequest> served = m_market->requests();
        return std::count_if(served.begin(), served.end(), [](const SampleRequest& r) {
            return r.target.find("/company.html") != std::string::npos ||
                   r.target.find("/concept.html") != std::string::npos;
        });
    };
    // Friday 2026-01-09, 19:00 in Beijing: after its run, the next is Monday's.
    const StoreTime friday = std::chrono::sys_days{std::chrono::year{2026} / 1 / 9} + std::chrono::hours(11);
    ASSERT_EQ(cli({"run", "--category", "1", "--quiet"}, friday).status, kExitCompleted);
    const CliResult status = cli({"status", "--settings", ini()}, friday + std::chrono::hours(1));
    EXPECT_EQ(status.status, kExitCompleted);
    const std::string expected =
        "\n下次运行（2026-01-12）各类数据：\n"
        "主营业务（同花顺公司页）  新鲜 18  下次需取 2  最旧 3 天  约 0.0 小时\n"
        "概念题材（同花顺概念页）  新鲜 15  下次需取 5  最旧 3 天  约 0.0 小时\n"
        "下次运行：同花顺 7 页，东方财富 0 次请求，约 0.0 小时\n";
    EXPECT_TRUE(status.out.ends_with(expected)) << status.out;

    const auto before = thsPages();
    ASSERT_EQ(cli({"run", "--category", "1", "--quiet"}, friday + std::chrono::days(3)).status, kExitCompleted);
    EXPECT_EQ(thsPages() - before, 7);
    // On a weekday before its run, the next run is now.
    const CliResult tuesday =
        cli({"status", "--settings", ini()}, friday + std::chrono::days(4) - std::chrono::hours(2));
    EXPECT_NE(tuesday.out.find("下次运行（2026-01-13）"), std::string::npos) << tuesday.out;
}
