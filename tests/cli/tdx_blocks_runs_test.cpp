/*
 * Drives the command line on a sample market held in memory and compares the block and series
 * files it leaves in a TDX folder with what its store holds. A test runs one or more simulated
 * evenings; each fills the store and, when asked, writes files from it. Helpers then open the
 * store again, work out the expected contents on their own and parse the written files for
 * comparison. The market's day also sets the command's clock, so moving the day comes before the
 * run that should see it. User blocks planted beforehand must come through with their bytes
 * unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export/tdx_block_read.h"
#include "export/tdx_series.h"
#include "market_format.h"
#include "sample_market.h"
#include "sources/market_codes.h"
#include "store/durable_store.h"
#include "support/cli_run.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Declared at global scope because inside the unnamed namespace it would name a different
// variable. posix_spawn gets it so that the children inherit this process's environment.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of its statement, so the bytes can be read back as
// soon as this returns. Binary mode keeps the \r\n of the block files as given.
void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Each replace swaps as many bytes as it writes, so the record keeps its fixed size and the rest
// stays zero. The name must end before kBlockFileNameOffset, or the file name would overwrite its
// tail.
std::string Record(const std::string& nameGbk, const std::string& file) {
    std::string bytes(kBlockRecordSize, '\0');
    bytes.replace(0, nameGbk.size(), nameGbk);
    bytes.replace(kBlockFileNameOffset, file.size(), file);
    return bytes;
}

// Expects year-month-day text with dashes. The result is handed to DateNumber, so both must count
// days from the same epoch, 1970-01-01.
std::int64_t DaysOf(const std::string& date) {
    int y = 0;
    int m = 0;
    int d = 0;
    std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d);
    return DayNumber(y, m, d);
}

// Packs a day into decimal digits: 2026-01-09 becomes 2026 * 10000 + 1 * 100 + 9 = 20260109.
// Numeric order is therefore date order, which the ascending check in seriesFile relies on.
std::int32_t DateNumber(std::int64_t day) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    return static_cast<int>(date.year()) * 10000 + static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(date.day()));
}

// Evenings on an in-process sample market over a store of its own and a TDX folder laid out as
// TDX leaves it: the user's block list with the watch list and blocks of their own, their files.
class TdxBlockRunsTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-tdx-blocks");
        fs::create_directories(m_folder / "out");
        const fs::path blocks = BlockFolder(tdx());
        // The third block is a decoy: its name has the prefix of the concept blocks and its file
        // starts with HLDR, yet it belongs to the user. Code that told blocks apart by prefix
        // alone would change or delete it.
        m_userList = Record(Gbk("自选股"), "ZXG") + Record(Gbk("我的龙头"), "LT") + Record(Gbk("概·我的"), "HLDRME");
        m_userFiles = {{"ZXG.blk", "1600000\r\n0000001\r\n"}, {"LT.blk", "0300750\r\n"}, {"HLDRME.blk", "1601318\r\n"}};
        Write(blocks / "blocknew.cfg", m_userList);
        for (const auto& [name, bytes] : m_userFiles) Write(blocks / name, bytes);
        fs::create_directories(tdx() / "T0002" / "signals");

        SampleMarketOptions options;
        options.stocks = 40;
        options.seed = 22;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        // With refresh ages of 0 days a later evening asks the market again instead of serving
        // stored values. The tests that move the market's day need this to see its changes.
        std::ofstream(ini(), std::ios::binary)
            << m_market->settingsIni() << "StorePath=" << store().string() << "\nTdxFolder=" << tdx().string()
            << "\nMainBusinessRefreshDays=0\nConceptRefreshDays=0\n";
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    fs::path tdx() const { return m_folder / "tdx"; }
    fs::path store() const { return m_folder / "store.sqlite"; }
    std::string ini() const { return (m_folder / "market.ini").string(); }
    fs::path list() const { return BlockFolder(tdx()) / "blocknew.cfg"; }

    // Takes the clock from the market's current day, so setDay moves both the answers and the time
    // of the next command. The tdxRunning hook replaces a look at real processes, which keeps the
    // result independent of the machine. Children started with posix_spawn do not get these hooks.
    CliResult cli(std::vector<std::string> args, bool tdxRunning = false) const {
        args.insert(args.end(), {"--settings", ini()});
        RunHooks hooks = EveningOf(m_market->dateOfDay(m_market->day()));
        hooks.tdxRunning = [tdxRunning] { return tdxRunning; };
        return RunCliWords(std::move(args), hooks);
    }

    // The user's records must still be the first bytes of the list; records added after them are
    // allowed. A failed ASSERT leaves only this helper, and the calling test goes on.
    void expectUserUntouched() const {
        const std::string bytes = ReadBytes(list());
        ASSERT_GE(bytes.size(), m_userList.size());
        EXPECT_EQ(bytes.substr(0, m_userList.size()), m_userList);
        for (const auto& [name, content] : m_userFiles)
            EXPECT_EQ(ReadBytes(BlockFolder(tdx()) / name), content) << name;
    }

    // Checks every concept block against the store's newest concepts and returns the file of each
    // concept (GBK name).
    std::map<std::string, std::string> expectBlocksOfTheStore() const {
        std::map<std::string, std::vector<std::string>> expected;  // concept: lines, code order
        {
            auto opened = DurableStore::open(store());
            EXPECT_TRUE(opened);
            // ASSERT macros need a function that returns void, so helpers with a result record the
            // failure with EXPECT and return by hand.
            if (!opened) return {};
            std::vector<ListedValue> values = (*opened)->listedValues(3, ValueKind::Concepts);
            // Code order is the order expected within a block file, and it also brings repeated
            // entries of one stock next to each other for the check below.
            std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
            for (const ListedValue& value : values) {
                if (value.status != SourceStatus::Ok) continue;
                const std::string market = value.market.empty() ? MarketFlagOfCode(value.code) : value.market;
                for (const std::string& name : std::get<std::vector<std::string>>(value.value)) {
                    std::vector<std::string>& lines = expected[name];
                    // Looking at the last line is enough to drop duplicates, because the values
                    // are sorted by code. If a stock names a concept twice, the second time finds
                    // its own line, such as 1600000, at the back.
                    if (lines.empty() || lines.back() != market + value.code) lines.push_back(market + value.code);
                }
            }
        }
        // Guards against an empty store, with which the comparisons below would prove nothing.
        EXPECT_GT(expected.size(), 5u);
        const auto records = ParseBlockList(ReadBytes(list()));
        EXPECT_TRUE(records);
        if (!records) return {};
        std::map<std::string, std::string> files;
        const std::string prefix = Gbk("概·");
        // Starts behind the user's three records, since the third has the concept prefix too and
        // would be taken for a stored concept.
        for (size_t i = 3; i < records->size(); ++i) {
            const BlockRecord& record = (*records)[i];
            if (record.name.rfind(prefix, 0) != 0) continue;  // the blocks of recent changes
            const std::string concept_ = record.name.substr(prefix.size());
            // Has to come before the lookup with [] below, which adds an unknown concept to the
            // map and would hide it from this check.
            EXPECT_TRUE(expected.count(concept_)) << GbkToUtf8(record.name) << " names no stored concept";
            files[concept_] = record.fileName;
            std::vector<std::string> lines;
            const BlockStocks stocks = ParseBlockStocks(ReadBytes(BlockFolder(tdx()) / (record.fileName + ".blk")));
            EXPECT_EQ(stocks.skipped, 0);
            for (const BlockStock& stock : stocks.stocks) lines.push_back(stock.market + stock.code);
            EXPECT_EQ(lines, expected[concept_]) << GbkToUtf8(record.name);
        }
        // The concepts found are by now a subset of the expected ones, so equal sizes mean that no
        // stored concept lacks its block.
        EXPECT_EQ(files.size(), expected.size());
        return files;
    }

    // Counts the concept blocks and the blocks of recent changes alike; only the user's HLDRME.blk
    // is left out.
    std::set<std::string> ourFiles() const {
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(BlockFolder(tdx()))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("HLDR", 0) == 0 && name != "HLDRME.blk") files.insert(name);
        }
        return files;
    }

    // What the store's histories give as each stock's series: the file name, then date: value.
    std::map<std::string, std::map<std::int32_t, float>> seriesOfTheStore(int offset) const {
        // The offset is added to 240 to get the folder compared: 0 gives holder counts by period
        // end, 2 gives costs by day. Another offset yields an empty map.
        std::map<std::string, std::map<std::int32_t, float>> series;
        auto opened = DurableStore::open(store());
        EXPECT_TRUE(opened);
        if (!opened) return series;
        (*opened)->visitHistories({ValueKind::HolderCount, ValueKind::Cost}, [&](StockValueHistory& stock) {
            const std::string file =
                (stock.market.empty() ? MarketFlagOfCode(stock.code) : stock.market) + "_" + stock.code + ".dat";
            for (const HistoryRecord& record : stock.kinds[static_cast<size_t>(ValueKind::HolderCount)]) {
                const auto* count = std::get_if<HolderCount>(&record.value);
                if (offset == 0 && count && count->holderNumber && !count->periodEnd.empty()) {
                    // Narrowed to float as the file's values are, so the tests can compare
                    // exactly. A count of 16777217 becomes 16777216 on both sides. A later record
                    // for the same period replaces the earlier one.
                    series[file][DateNumber(DaysOf(count->periodEnd))] = static_cast<float>(*count->holderNumber);
                }
            }
            for (const HistoryRecord& record : stock.kinds[static_cast<size_t>(ValueKind::Cost)]) {
                const auto* cost = std::get_if<CostRecord>(&record.value);
                if (offset == 2 && cost && cost->cost1 > 0) {
                    // A cost record spans the days from firstDay to lastDay and gives a point at
                    // both ends. When the two are the same day, the second assignment hits the
                    // same key and one point remains.
                    series[file][DateNumber(record.firstDay)] = static_cast<float>(cost->cost1);
                    series[file][DateNumber(record.lastDay)] = static_cast<float>(cost->cost1);
                }
            }
        });
        return series;
    }

    std::map<std::int32_t, float> seriesFile(int number, const std::string& file) const {
        std::map<std::int32_t, float> points;
        const auto parsed = ParseSeries(ReadBytes(SeriesFolder(tdx(), number) / file));
        EXPECT_TRUE(parsed) << file;
        if (!parsed) return points;
        std::int32_t last = 0;
        for (const SeriesPoint& point : *parsed) {
            // Strictly greater, so a repeated date fails here too; the map would otherwise
            // silently merge the two points.
            EXPECT_GT(point.date, last) << file << ": dates not ascending";
            last = point.date;
            points[point.date] = point.value;
        }
        return points;
    }

    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
    std::string m_userList;
    // File names and contents exactly as SetUp wrote them, kept as the reference for
    // expectUserUntouched.
    std::vector<std::pair<std::string, std::string>> m_userFiles;
};

}  // namespace

TEST_F(TdxBlockRunsTest, ConceptBlocksFollowTheStoreAndKeepTheirFilesAcrossEvenings) {
    const CliResult first = cli({"run", "--category", "3", "--blocks", "--quiet"});
    ASSERT_EQ(first.status, kExitCompleted) << first.out << first.err;
    EXPECT_NE(first.out.find("已写入通达信板块"), std::string::npos) << first.out;
    expectUserUntouched();
    const std::map<std::string, std::string> before = expectBlocksOfTheStore();
    // The three blocks of recent changes come first, under their fixed files.
    const auto records = ParseBlockList(ReadBytes(list()));
    // More than six means the user's three, the three change blocks and at least one concept. It
    // also makes the indexes 3 and 5 below valid.
    ASSERT_TRUE(records && records->size() > 6);
    EXPECT_EQ((*records)[3].fileName, "HLDRX1");
    EXPECT_EQ((*records)[5].fileName, "HLDRX3");
    EXPECT_TRUE(fs::exists(BlockFolder(tdx()) / "blocknew.cfg.bak"));

    // Three weekdays later concepts came and went; each concept keeps its file.
    m_market->setDay(3);
    const CliResult later = cli({"run", "--category", "3", "--blocks", "--quiet"});
    ASSERT_EQ(later.status, kExitCompleted) << later.out << later.err;
    expectUserUntouched();
    std::map<std::string, std::string> after = expectBlocksOfTheStore();
    int kept = 0;
    for (const auto& [concept_, file] : before) {
        // Uses count because [] would insert the missing concept and inflate after.size(), which
        // is compared below.
        if (!after.count(concept_)) {
            // The old file must be gone altogether, so its name may not pass to a new concept on
            // the same evening.
            EXPECT_FALSE(fs::exists(BlockFolder(tdx()) / (file + ".blk"))) << GbkToUtf8(concept_);
            continue;
        }
        EXPECT_EQ(after[concept_], file) << GbkToUtf8(concept_);
        ++kept;
    }
    // The market's days both add concepts and take one away from every stock that had it.
    EXPECT_GT(kept, 0);
    // Fewer kept than before means some concepts went; more now than kept means some came. With 10
    // before, 8 kept and 11 now, 2 went and 3 came.
    EXPECT_LT(static_cast<size_t>(kept), before.size());
    EXPECT_GT(after.size(), static_cast<size_t>(kept));

    // A concept that no stock has any longer loses its block: shown with fewer concepts chosen.
    const CliResult fewer = cli({"export", "--blocks", "--set", "BlockConcepts=min", "--set", "BlockMinStocks=3"});
    ASSERT_EQ(fewer.status, kExitCompleted) << fewer.out << fewer.err;
    const auto few = ParseBlockList(ReadBytes(list()));
    ASSERT_TRUE(few);
    // The comparison is with the first evening's list, read before the market moved on.
    EXPECT_LT(few->size(), records->size());
    for (const BlockRecord& record : *few) {
        // Only concept blocks are held to the minimum of 3 stocks; the user's records and the
        // HLDRX blocks may be shorter.
        if (record.fileName.rfind("HLDR0", 0) != 0) continue;
        EXPECT_GE(ParseBlockStocks(ReadBytes(BlockFolder(tdx()) / (record.fileName + ".blk"))).stocks.size(), 3u);
    }
    // Every record beyond the user's three has exactly one file on disk, so a dropped concept left
    // no orphan behind.
    EXPECT_EQ(ourFiles().size(), few->size() - 3);

    const CliResult removed = cli({"export", "--blocks", "--remove"});
    ASSERT_EQ(removed.status, kExitCompleted) << removed.out << removed.err;
    // Equality of the whole list, not just its beginning: removal takes out every added record and
    // nothing else.
    EXPECT_EQ(ReadBytes(list()), m_userList);
    expectUserUntouched();
    EXPECT_TRUE(ourFiles().empty());
}

// The blocks of recent changes list the stocks whose market gave them a newcomer among the top
// ten holders, or an unlock within 30 days, in the days the changes count.
TEST_F(TdxBlockRunsTest, ChangeBlocksListTheMarketsNewHoldersAndUnlocks) {
    // The days run upwards over one store, which thus gathers four evenings of history. Only the
    // files left by the last run are examined.
    for (int day = 0; day <= 3; ++day) {
        m_market->setDay(day);
        const CliResult run = cli({"run", "--category", "5,6,8", "--quiet", "--blocks"});
        ASSERT_EQ(run.status, kExitCompleted) << run.out << run.err;
    }
    std::vector<std::string> newHolders;
    std::vector<std::string> unlocks;
    for (const StockChange& c : m_market->changes(0, 3)) {
        const std::string line = MarketFlagOfCode(c.code) + c.code;
        if (!c.newHolders.empty()) newHolders.push_back(line);
        // The original F10 form names the first unlock of the document's list.
        const SampleStock* stock = m_market->findStock(c.code);
        // The unlock list is tested for being empty before front(), which is undefined on an empty
        // vector.
        if (c.nextUnlock && !c.nextUnlock->shares.empty() && stock && !stock->unlocks.empty() &&
            stock->unlocks.front().jjsj == c.nextUnlock->date) {
            unlocks.push_back(line);
        }
    }
    const auto lines = [&](const char* file) {
        std::vector<std::string> found;
        for (const BlockStock& stock : ParseBlockStocks(ReadBytes(BlockFolder(tdx()) / file)).stocks)
            found.push_back(stock.market + stock.code);
        return found;
    };
    // Two empty lists would compare equal, so the market must have produced both kinds of change
    // for the test to mean anything.
    ASSERT_FALSE(newHolders.empty());
    ASSERT_FALSE(unlocks.empty());
    // Vectors compare element by element, so the file must list the stocks in the same order as
    // the market's changes, not merely the same stocks.
    EXPECT_EQ(lines("HLDRX1.blk"), newHolders);
    EXPECT_EQ(lines("HLDRX2.blk"), unlocks);
    const auto records = ParseBlockList(ReadBytes(list()));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 6u);  // the user's three and the change blocks: no concept was collected
    EXPECT_EQ((*records)[3].name, Gbk("变·新进十大股东"));
}

TEST_F(TdxBlockRunsTest, AStepThatCannotWriteFailsAloneWithAMessage) {
    // Fills the store without --blocks or --series, so that whatever is found in the TDX folder
    // later comes from the commands below.
    ASSERT_EQ(cli({"run", "--category", "3,8", "--quiet"}).status, kExitCompleted);
    // TDX runs: no block is written; the series are.
    const CliResult running = cli({"export", "--blocks", "--series"}, true);
    EXPECT_EQ(running.status, kExitIncomplete) << running.out;
    EXPECT_NE(running.out.find("请关闭通达信后运行 haldrun-cli export --blocks"), std::string::npos) << running.out;
    EXPECT_NE(running.out.find("已写入通达信序列数据"), std::string::npos) << running.out;
    EXPECT_EQ(ReadBytes(list()), m_userList);
    EXPECT_TRUE(fs::is_directory(SeriesFolder(tdx(), 240)));

    // A list TDX would not have written is left alone; the run and its export go on.
    const std::string cut = m_userList.substr(0, m_userList.size() - 1);
    // One byte short of three whole records, so the last record is incomplete.
    Write(list(), cut);
    const CliResult damaged = cli({"run", "--category", "3", "--export", (m_folder / "out").string(), "--blocks"});
    EXPECT_EQ(damaged.status, kExitIncomplete) << damaged.out;
    EXPECT_NE(damaged.out.find("概念题材数据更新完毕"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("已保持原样"), std::string::npos) << damaged.out;
    EXPECT_TRUE(fs::exists(m_folder / "out" / "概念题材.txt"));
    EXPECT_EQ(ReadBytes(list()), cut);
    // A refused list must leave no block files either, as no record would name them.
    EXPECT_TRUE(ourFiles().empty());

    const CliResult usage = cli({"export", "--remove", "--category", "3", "--tdx"});
    EXPECT_EQ(usage.status, kExitBadUsage);
    EXPECT_EQ(cli({"export"}).status, kExitBadUsage);
    EXPECT_EQ(cli({"export", "--blocks", "--tdx"}).status, kExitBadUsage);  // the merge needs its category
}

TEST_F(TdxBlockRunsTest, SeriesHoldTheStoresValuesByDateAndGrowEveryEvening) {
    ASSERT_EQ(cli({"run", "--category", "4,8", "--series", "--quiet"}).status, kExitCompleted);
    const auto counts = seriesOfTheStore(0);
    const auto costs = seriesOfTheStore(2);
    ASSERT_GT(counts.size(), 20u);
    ASSERT_GT(costs.size(), 20u);
    // After a first evening there is nothing older to merge, so the files must hold the store's
    // points and no others.
    for (const auto& [file, points] : counts) EXPECT_EQ(seriesFile(240, file), points) << file;
    for (const auto& [file, points] : costs) EXPECT_EQ(seriesFile(242, file), points) << file;
    // The shares per holder beside the count, at the same dates.
    const std::string one = counts.begin()->first;
    // Only the number of points is compared, because seriesOfTheStore does not work out the values
    // for this folder.
    EXPECT_EQ(seriesFile(241, one).size(), counts.begin()->second.size());

    // A date the store no longer holds stays in the file; another data number is never touched.
    const fs::path planted = SeriesFolder(tdx(), 240) / one;
    std::map<std::int32_t, float> grown = seriesFile(240, one);
    grown[20200331] = 12345.0f;
    std::vector<SeriesPoint> points;
    for (const auto& [date, value] : grown) points.push_back({date, value});
    // Merging into an empty series turns the points into valid file bytes. They come out of a map,
    // hence already in ascending date order.
    Write(planted, MergeSeries({}, points));
    const std::string foreign = MergeSeries({}, {{20260101, 1.0f}});
    Write(SeriesFolder(tdx(), 243) / one, foreign);

    m_market->setDay(3);
    ASSERT_EQ(cli({"run", "--category", "4,8", "--series", "--quiet"}).status, kExitCompleted);
    const auto laterCosts = seriesOfTheStore(2);
    for (const auto& [file, later] : laterCosts) {
        const std::map<std::int32_t, float> file240 = seriesFile(242, file);
        EXPECT_EQ(file240, later) << file;
        EXPECT_TRUE(file240.count(DateNumber(DaysOf(m_market->dateOfDay(3))))) << file << ": the evening's date";
        // A stock may have its first cost only on the later evening, and at() would throw for one
        // missing from the earlier map.
        if (costs.count(file)) {
            for (const auto& [date, value] : costs.at(file)) EXPECT_TRUE(file240.count(date)) << file << " " << date;
        }
    }
    std::map<std::int32_t, float> laterPlanted = seriesFile(240, one);
    EXPECT_EQ(laterPlanted.count(20200331), 1u);
    const auto laterCounts = seriesOfTheStore(0);
    // Goes over the store's dates only, since the planted date makes the file larger than the
    // store's series. A date missing from the file reads as 0 and fails against a nonzero count.
    for (const auto& [date, value] : laterCounts.at(one)) EXPECT_EQ(laterPlanted[date], value);
    EXPECT_EQ(ReadBytes(SeriesFolder(tdx(), 243) / one), foreign);

    const CliResult removed = cli({"export", "--series", "--remove"});
    ASSERT_EQ(removed.status, kExitCompleted) << removed.out;
    for (int number : {240, 241, 242}) EXPECT_FALSE(fs::exists(SeriesFolder(tdx(), number))) << number;
    EXPECT_EQ(ReadBytes(SeriesFolder(tdx(), 243) / one), foreign);
}

#ifndef _WIN32
// A run and exports in other processes write the blocks at once: none fails, none loses a block.
TEST_F(TdxBlockRunsTest, ARunAndExportsAtOnceLoseNoBlock) {
    // Puts the concepts in the store first, so that each child has something to export however
    // early it starts.
    ASSERT_EQ(cli({"run", "--category", "3", "--quiet"}).status, kExitCompleted);
    const std::string cliPath = (fs::path(HALDRUN_BIN_DIR) / "haldrun-cli").string();
    ASSERT_TRUE(fs::exists(cliPath)) << "build haldrun-cli first";
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> words{cliPath, "export", "--blocks", "--settings", ini()};
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must stay alive and unmoved until
        // posix_spawn has returned.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, cliPath.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(child);
    }
    // Not preceded by a wait, so this process may write the same list and files while the children
    // do.
    const CliResult run = cli({"run", "--category", "3", "--blocks", "--quiet"});
    EXPECT_EQ(run.status, kExitCompleted) << run.out << run.err;
    // All children are reaped before the files are examined; one still writing could change them
    // during the comparison.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectUserUntouched();
    const std::map<std::string, std::string> files = expectBlocksOfTheStore();
    // One file for each concept plus the three blocks of recent changes: a lost block or a
    // leftover file would upset the sum.
    EXPECT_EQ(ourFiles().size(), files.size() + 3);
}
#endif
