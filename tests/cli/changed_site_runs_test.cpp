#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/tdx_merge.h"
#include "sample_market.h"
#include "sources/beijing_today.h"
#include "support/cli_run.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

// Evening n of the test, 18:00 in Beijing. The market's trade date is evening 0's, so the report
// periods a run chooses (categories 5 and 7) and the unlocks still ahead (6) are the market's.
StoreTime Evening(int n) {
    return StoreTime{std::chrono::seconds(1'766'052'000 + n * 86'400)};
}
constexpr const char* kFirstEvening = "2025-12-18";

// The one export file in `folder`, read.
std::string ExportIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") return ReadBytes(entry.path());
    }
    return {};
}

// The line of `code` with data number `number` in an export (GBK, "market|code|number|text|value").
std::string LineOf(const std::string& file, const std::string& code, const std::string& number) {
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("|" + code + "|" + number + "|") != std::string::npos) return line;
    }
    return {};
}

using Pick = std::function<bool(const SampleStock&)>;

// A category and the stocks whose value of it has data.
struct Kind {
    int category;
    Pick hasData;
};

const Kind kMainBusiness{2, [](const SampleStock& s) { return !s.mainBusiness.empty(); }};
const Kind kConcepts{3, [](const SampleStock& s) { return !s.concepts.empty(); }};
const Kind kHolders{5, [](const SampleStock& s) { return !s.holders.empty(); }};
const Kind kUnlocks{6, [](const SampleStock& s) { return !s.unlocks.empty(); }};
const Kind kHoldings{7, [](const SampleStock& s) { return !s.holdings.empty(); }};
const Kind kHolderCount{8, [](const SampleStock& s) { return !s.holderCounts.empty(); }};

// The market answers a second evening in a new layout: for every stock, for a share of them, for a
// few below the threshold, or for one stock's report row.
enum class Spread { All, Most, Few, One };

struct ChangedSiteCase {
    const char* name;
    MarketProfile profile;
    Kind kind;
    Spread spread;
};

class ChangedSite : public testing::TestWithParam<ChangedSiteCase> {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-changed-site");
        fs::create_directories(tdx() / "T0002");
        SampleMarketOptions options;
        options.profile = GetParam().profile;
        options.stocks = 120;
        options.seed = 29;
        options.date = kFirstEvening;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        std::ofstream(ini(), std::ios::binary)
            << m_market->settingsIni() << "StorePath=" << store().string() << "\nTdxFolder=" << tdx().string() << "\n";
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    fs::path ini() const { return m_folder / "market.ini"; }
    fs::path store() const { return m_folder / "store.sqlite"; }
    fs::path tdx() const { return m_folder / "tdx"; }
    fs::path folder(const std::string& name) const {
        fs::create_directories(m_folder / name);
        return m_folder / name;
    }
    std::string externUser() const { return ReadBytes(ExternUserFile(tdx())); }

    CliResult cli(std::vector<std::string> args, StoreTime now) const {
        args.insert(args.end(), {"--settings", ini().string()});
        RunHooks hooks;
        hooks.now = [now] { return now; };
        hooks.today = [now] { return DayText(BeijingDay(now)); };
        return RunCliWords(std::move(args), hooks);
    }
    // An evening's run of the category, exported and merged into TDX, every stock asked afresh;
    // categories 2 and 3 under data number 5.
    CliResult run(int evening, const std::string& exportFolder) const {
        return cli({"run", "--category", std::to_string(GetParam().kind.category), "--data-number", "5", "--refresh",
                    "all", "--export", folder(exportFolder).string(), "--tdx", "--quiet"},
                   Evening(evening));
    }
    // `export` of the category from the store alone.
    std::string storeExport(int evening, const std::string& name) const {
        const fs::path out = folder(name);
        const CliResult exported = cli({"export", "--category", std::to_string(GetParam().kind.category),
                                        "--data-number", "5", "--export", out.string()},
                                       Evening(evening));
        EXPECT_EQ(exported.status, 0) << exported.out;
        return ExportIn(out);
    }
    // Codes of stocks with data of the kind, spread over the list.
    std::vector<std::string> withData(size_t count) const {
        std::vector<std::string> codes;
        const std::vector<SampleStock>& stocks = m_market->stocks();
        for (size_t i = 7; i < stocks.size() && codes.size() < count; i += 31) {
            size_t at = i;
            while (at < stocks.size() && !GetParam().kind.hasData(stocks[at])) ++at;
            if (at < stocks.size()) codes.push_back(stocks[at].code);
        }
        return codes;
    }

    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
};

// Nothing that had data goes blank: not in the store, not in `export` from it, not in TDX.
TEST_P(ChangedSite, NothingThatHadDataGoesBlank) {
    const CliResult first = run(0, "out");
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string exported = ExportIn(folder("out"));
    const std::string merged = externUser();
    const std::string stored = storeExport(0, "stored-before");
    ASSERT_FALSE(exported.empty());
    ASSERT_FALSE(merged.empty());

    const Spread spread = GetParam().spread;
    const std::vector<std::string> few = withData(spread == Spread::One ? 1 : 3);
    ASSERT_EQ(few.size(), spread == Spread::One ? 1u : 3u);
    if (spread == Spread::All || spread == Spread::Most) {
        m_market->setNewLayout(spread == Spread::All ? 1.0 : 0.6);
    } else {
        m_market->setNewLayout(0, few);
    }
    const CliResult second = run(1, "out");
    if (spread == Spread::All || spread == Spread::Most) {
        // The category stops: the message names the page kind, one address and the kept answer.
        EXPECT_EQ(second.status, 1) << second.out;
        EXPECT_NE(second.out.find("网站的页面可能已改版："), std::string::npos) << second.out;
        EXPECT_NE(second.out.find("http://127.0.0.1:"), std::string::npos) << second.out;
        const fs::path kept =
            fs::path(store().string() + ".changed-site-" + std::to_string(GetParam().kind.category) + ".txt");
        EXPECT_NE(second.out.find(kept.string()), std::string::npos) << second.out;
        const std::string answer = ReadBytes(kept);
        EXPECT_EQ(answer.rfind("http://127.0.0.1:", 0), 0u) << answer.substr(0, 200);
        EXPECT_GT(answer.size(), 100u);
        EXPECT_NE(second.out.find("未导出"), std::string::npos) << second.out;
        EXPECT_NE(second.out.find("未写入通达信"), std::string::npos) << second.out;
    } else {
        // Below the threshold the run completes; the stocks that failed or came back empty keep
        // their values, and the messages say so.
        EXPECT_EQ(second.status, 0) << second.out;
        const bool stated = GetParam().profile == MarketProfile::Current && GetParam().kind.category == 2;
        const std::string said =
            stated ? std::to_string(few.size()) + " 只股票这次没有数据，保留原有数据：" + few.front()
                   : "（其中 " + std::to_string(few.size() * (GetParam().kind.category >= 5 ? 2 : 1)) +
                         " 只股票数据获取失败）";
        EXPECT_NE(second.out.find(said), std::string::npos) << second.out;
        // The store names each stock that failed, with the cause and the address.
        if (!stated) {
            const CliResult status = cli({"status"}, Evening(1));
            EXPECT_NE(status.out.find(few.front()), std::string::npos) << status.out;
            EXPECT_NE(status.out.find("页面结构无法识别"), std::string::npos) << status.out;
        }
    }
    EXPECT_EQ(ExportIn(folder("out")), exported);
    EXPECT_EQ(externUser(), merged);
    EXPECT_EQ(storeExport(1, "stored-after"), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ChangedSite,
    testing::Values(ChangedSiteCase{"LegacyCompanyAll", MarketProfile::Legacy, kMainBusiness, Spread::All},
                    ChangedSiteCase{"LegacyConceptsMost", MarketProfile::Legacy, kConcepts, Spread::Most},
                    ChangedSiteCase{"LegacyConceptsFew", MarketProfile::Legacy, kConcepts, Spread::Few},
                    ChangedSiteCase{"LegacyHolderCountAll", MarketProfile::Legacy, kHolderCount, Spread::All},
                    ChangedSiteCase{"LegacyHolderCountOneRow", MarketProfile::Legacy, kHolderCount, Spread::One},
                    ChangedSiteCase{"LegacyHoldersOneRow", MarketProfile::Legacy, kHolders, Spread::One},
                    ChangedSiteCase{"CurrentCompanyAll", MarketProfile::Current, kMainBusiness, Spread::All},
                    ChangedSiteCase{"CurrentCompanyMost", MarketProfile::Current, kMainBusiness, Spread::Most},
                    ChangedSiteCase{"CurrentCompanyFew", MarketProfile::Current, kMainBusiness, Spread::Few},
                    ChangedSiteCase{"CurrentConceptsMost", MarketProfile::Current, kConcepts, Spread::Most},
                    ChangedSiteCase{"CurrentConceptsFew", MarketProfile::Current, kConcepts, Spread::Few},
                    ChangedSiteCase{"CurrentHoldersMost", MarketProfile::Current, kHolders, Spread::Most},
                    ChangedSiteCase{"CurrentHoldersOneRow", MarketProfile::Current, kHolders, Spread::One},
                    ChangedSiteCase{"CurrentUnlocksMost", MarketProfile::Current, kUnlocks, Spread::Most},
                    ChangedSiteCase{"CurrentHoldingsMost", MarketProfile::Current, kHoldings, Spread::Most},
                    ChangedSiteCase{"CurrentHoldingsOneRow", MarketProfile::Current, kHoldings, Spread::One},
                    ChangedSiteCase{"CurrentHolderCountMost", MarketProfile::Current, kHolderCount, Spread::Most},
                    ChangedSiteCase{"CurrentHolderCountOneRow", MarketProfile::Current, kHolderCount, Spread::One}),
    [](const auto& row) { return std::string(row.param.name); });

class LostConcepts : public ChangedSite {};

// A stock that really lost its concepts keeps them for two evenings and loses them on the third;
// when it lists concepts again a week later, category 9 reports them as added.
TEST_P(LostConcepts, GiveWayOnTheThirdEveningAndComeBackAsAdded) {
    ASSERT_EQ(run(0, "out").status, 0);
    const std::string code = withData(1).front();
    const std::string before = LineOf(ExportIn(folder("out")), code, "5");
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before.find(","), std::string::npos) << before;

    m_market->setNewLayout(0, {}, {code});
    for (int evening = 1; evening <= 2; ++evening) {
        const CliResult kept = run(evening, "out");
        EXPECT_EQ(kept.status, 0) << kept.out;
        EXPECT_NE(kept.out.find("1 只股票这次没有数据，保留原有数据：" + code), std::string::npos) << kept.out;
        EXPECT_EQ(LineOf(ExportIn(folder("out")), code, "5"), before);
        EXPECT_EQ(LineOf(externUser(), code, "5"), before);
        EXPECT_EQ(LineOf(storeExport(evening, "stored"), code, "5"), before);
    }
    const CliResult replaced = run(3, "out");
    EXPECT_EQ(replaced.status, 0) << replaced.out;
    EXPECT_EQ(replaced.out.find("保留原有数据"), std::string::npos) << replaced.out;
    const std::string empty = before.substr(0, before.find("|5|") + 3) + "|0.000";
    EXPECT_EQ(LineOf(ExportIn(folder("out")), code, "5"), empty);
    EXPECT_EQ(LineOf(storeExport(3, "stored"), code, "5"), empty);

    // Beyond the week category 9 looks back on, the page that said 「暂无概念题材数据」 is what the
    // concepts listed again are compared with.
    m_market->setNewLayout(0);
    ASSERT_EQ(run(12, "out").status, 0);
    const CliResult changes =
        cli({"run", "--category", "9", "--export", folder("changes").string(), "--quiet"}, Evening(12));
    EXPECT_EQ(changes.status, 0) << changes.out;

    // 233: the concepts added.
    EXPECT_FALSE(LineOf(ExportIn(folder("changes")), code, "233").empty()) << ExportIn(folder("changes"));
}

INSTANTIATE_TEST_SUITE_P(Runs, LostConcepts,
                         testing::Values(ChangedSiteCase{"Legacy", MarketProfile::Legacy, kConcepts, Spread::One},
                                         ChangedSiteCase{"Current", MarketProfile::Current, kConcepts, Spread::One}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
