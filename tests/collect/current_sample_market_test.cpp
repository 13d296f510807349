// Every category through today's sources (SourceProfile=current), end to end, over the sample
// market's current profile; the rows are checked against the market's own generated values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "collect/run_assembly.h"
#include "config/settings.h"
#include "current_market.h"
#include "sample_market.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

// More stocks than one 500-row page of the stock list, and some Beijing among them.
constexpr int kStocks = 600;

struct MarketRun {
    RunEnd end = RunEnd::None;
    std::vector<std::string> messages;
    std::string countLabel;
    // "code" → the lines of that stock, "market|code|data number|text|number", UTF-8, in order.
    std::map<std::string, std::vector<std::string>> lines;
    std::vector<std::string> codes;  // in row order, once each
    size_t rowCount = 0;
};

SampleMarketOptions Current(int stocks = kStocks) {
    SampleMarketOptions options;
    options.profile = MarketProfile::Current;
    options.stocks = stocks;
    options.seed = 23;
    return options;
}

MarketRun RunCategory(const SampleMarket& market, int category, int dataNumberItem = 1) {
    const SettingsResult settings = ParseSettings(market.settingsIni());
    EXPECT_TRUE(settings) << settings.error().message;
    RecordingRunView view;
    view.setRecordCalls(false);
    view.setCategoryItem(category);
    view.setDataNumberItem(dataNumberItem);
    ResultList results;
    RunHooks hooks;
    hooks.today = [] { return TodaysMarket::tradeDate(); };
    const RunSummary outcome = RunSelectedCategory(view, results, settings->settings, &view.stop, hooks);
    MarketRun run;
    run.end = outcome.end;
    run.messages = view.messages();
    run.countLabel = view.countLabel();
    for (const ResultList::Row& row : results.rows(1, results.rowCount())) {
        const std::string code = row[2];
        if (!run.lines.contains(code)) run.codes.push_back(code);
        run.lines[code].push_back(GbkToUtf8(row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4] + "|" + row[5]));
    }
    run.rowCount = results.rowCount();
    return run;
}

std::string Flag(const SampleStock& stock) {
    return stock.exchangePrefix == "sh" ? "1" : stock.exchangePrefix == "sz" ? "0" : "2";
}

bool IsBeijing(const SampleStock& stock) {
    return stock.exchangePrefix == "bj";
}

// The market's rows of one report for one stock (a filter without AND), in the report's order.
std::vector<Json> MarketRows(const SampleMarket& market, const std::string& report, const std::string& filter,
                             const std::string& sort = {}) {
    std::unordered_map<std::string, std::string> query{
        {"reportName", report}, {"columns", "ALL"}, {"filter", filter}, {"pageNumber", "1"}, {"pageSize", "500"}};
    if (!sort.empty()) {
        query["sortColumns"] = sort;
        query["sortTypes"] = "1";
    }
    const Json body = Json::parse(market.datacenterAnswer(query));
    if (body["code"] != 0) return {};
    return body["result"]["data"].get<std::vector<Json>>();
}

std::string CodeFilter(const std::string& code) {
    return "(SECURITY_CODE=\"" + code + "\")";
}

// A written quantity back to a number: "2.64亿", "45.65万", "4491", "12.31%".
double Quantity(std::string text) {
    double scale = 1;
    for (const auto& [unit, factor] : {std::pair<std::string, double>{"亿", 1e8}, {"万", 1e4}, {"%", 1}}) {
        if (text.ends_with(unit)) {
            text.erase(text.size() - unit.size());
            scale = factor;
        }
    }
    return std::stod(text) * scale;
}

// Whether a written figure stands for `value` to the digits it shows (relative for 万 and 亿).
::testing::AssertionResult Writes(const std::string& written, double value, double tolerance = 0.011) {
    const double read = Quantity(written);
    // "1.72亿" stands for anything from 1.715亿 to 1.725亿.
    const double unit = written.ends_with("亿") ? 1e8 : written.ends_with("万") ? 1e4 : 0;
    const double allowed = unit > 0 ? 0.0051 * unit : tolerance;
    if (std::abs(read - value) <= allowed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << written << "\" does not write " << value;
}

// The fields of a line: market, code, data number, text, number.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
        fields.push_back(line.substr(start, bar - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The rows of the holders' report for one stock and period, in rank order.
std::vector<Json> HolderRows(const SampleMarket& market, const std::string& code, const std::string& period) {
    return MarketRows(market, "RPT_F10_EH_FREEHOLDERS", CodeFilter(code) + "(END_DATE='" + period + "')",
                      "HOLDER_RANK");
}

class CurrentOnSampleMarket : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_market = new SampleMarket(Current());
        ASSERT_TRUE(s_market->start());
    }
    static void TearDownTestSuite() {
        delete s_market;
        s_market = nullptr;
    }

    // A clean run of each category, made once.
    static const MarketRun& Clean(int category) {
        static std::map<int, MarketRun> runs;
        if (!runs.contains(category)) runs[category] = RunCategory(*s_market, category, category <= 4 ? 3 : 1);
        return runs[category];
    }
    static const std::vector<SampleStock>& Stocks() { return s_market->stocks(); }

    static SampleMarket* s_market;
};

SampleMarket* CurrentOnSampleMarket::s_market = nullptr;

std::string ConceptsText(const SampleStock& stock) {
    std::string text;
    for (const std::string& name : stock.concepts) text += name + ",";
    return text;
}

TEST_F(CurrentOnSampleMarket, ThsCategoriesWriteEveryStockBeijingIncluded) {
    int beijing = 0;
    const MarketRun& mainBusiness = Clean(2);
    const MarketRun& concepts = Clean(3);
    const MarketRun& both = Clean(1);
    for (const MarketRun* run : {&mainBusiness, &concepts, &both}) {
        EXPECT_EQ(run->end, RunEnd::Completed) << testing::PrintToString(run->messages);
        EXPECT_EQ(run->codes.size(), Stocks().size());
        // Category 1 counts its two passes.
        const std::string visits = std::to_string(run == &both ? 2 * kStocks : kStocks);
        EXPECT_EQ(run->countLabel, "[" + visits + "/" + visits + "]");
    }
    for (const SampleStock& stock : Stocks()) {
        beijing += IsBeijing(stock);
        const std::string head = Flag(stock) + "|" + stock.code + "|";
        if (!stock.mainBusiness.empty()) {
            EXPECT_EQ(mainBusiness.lines.at(stock.code),
                      std::vector<std::string>{head + "3|" + stock.mainBusiness + "|0.000"});
            EXPECT_EQ(both.lines.at(stock.code).front(), head + "2|" + stock.mainBusiness + "|0.000");
        }
        if (!stock.concepts.empty()) {
            EXPECT_EQ(concepts.lines.at(stock.code),
                      std::vector<std::string>{head + "3|" + ConceptsText(stock) + "|0.000"});
            EXPECT_EQ(both.lines.at(stock.code).back(), head + "3|" + ConceptsText(stock) + "|0.000");
        }
    }
    EXPECT_GT(beijing, 5);
    EXPECT_EQ(mainBusiness.messages, std::vector<std::string>{"主营业务数据更新完毕！"});
}

// The site's labels in the order the evidence guesses (only "2" is tied to its code).
std::string ControlClass(const Json& code) {
    static const std::map<std::string, std::string> kLabels = {
        {"0", "不控盘"}, {"1", "轻度控盘"}, {"2", "中度控盘"}, {"3", "完全控盘"}};
    if (code.is_null()) return {};
    const auto label = kLabels.find(code.get<std::string>());
    return label == kLabels.end() ? code.get<std::string>() : label->second;
}

double NumberOr0(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string() && value != "-") return std::stod(value.get<std::string>());
    return 0;
}

TEST_F(CurrentOnSampleMarket, MainForceCostWritesTheStockListWithoutBeijing) {
    const MarketRun& run = Clean(4);
    EXPECT_EQ(run.end, RunEnd::Completed) << testing::PrintToString(run.messages);
    size_t listed = 0;
    const std::regex sentence(
        R"(行业内:(.*)分, 机构参与度为:(.*)%, 属于\[(.*)\], 最近1日主力成本:(.*)元, 最近20日成本(.*)元, 最近60日成本(.*)元)");
    int checked = 0;
    for (const SampleStock& stock : Stocks()) {
        if (IsBeijing(stock)) {
            EXPECT_FALSE(run.lines.contains(stock.code)) << stock.code;
            continue;
        }
        ++listed;
        const std::vector<Json> rows = MarketRows(*s_market, "RPT_DMSK_TS_STOCKNEW", CodeFilter(stock.code));
        ASSERT_EQ(rows.size(), 1u) << stock.code;
        const Json& row = rows[0];
        ASSERT_EQ(run.lines.at(stock.code).size(), 1u);
        const std::vector<std::string> fields = Fields(run.lines.at(stock.code)[0]);
        ASSERT_EQ(fields.size(), 5u);
        EXPECT_EQ(fields[0] + "|" + fields[1] + "|" + fields[2], Flag(stock) + "|" + stock.code + "|3");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(fields[3], parts, sentence)) << fields[3];
        if (row["TOTALSCORE"].is_number()) {
            EXPECT_TRUE(Writes(parts[1], row["TOTALSCORE"].get<double>(), 1e-9));
        }
        EXPECT_TRUE(Writes(parts[2], NumberOr0(row["ORG_PARTICIPATE"]) * 100, 0.006));  // a fraction in the report
        EXPECT_EQ(parts[3], ControlClass(row["PARTICIPATE_TYPE"]));
        EXPECT_TRUE(Writes(parts[4], NumberOr0(row["PRIME_COST"]), 0.006));
        EXPECT_TRUE(Writes(parts[5], NumberOr0(row["PRIME_COST_20DAYS"]), 0.006));
        EXPECT_TRUE(Writes(parts[6], NumberOr0(row["PRIME_COST_60DAYS"]), 0.006));
        ++checked;
    }
    EXPECT_EQ(run.codes.size(), listed);
    EXPECT_EQ(checked, static_cast<int>(listed));
    EXPECT_EQ(run.countLabel, "[" + std::to_string(listed) + "/" + std::to_string(listed) + "]");
}

TEST_F(CurrentOnSampleMarket, HoldersAreTheNewestCompletePeriodNotTheOneBeingFiled) {
    const MarketRun& run = Clean(5);
    EXPECT_EQ(run.end, RunEnd::Completed) << testing::PrintToString(run.messages);
    // The legacy figures are the newest complete period, whatever the trade date.
    const std::string complete = TodaysMarket::periodOf("2024-09-30");
    const std::string filing = TodaysMarket::quarterAfter(complete, 1);
    int filedNewer = 0;
    int beijing = 0;
    for (const SampleStock& stock : Stocks()) {
        const std::vector<Json> holders = HolderRows(*s_market, stock.code, complete);
        if (holders.empty()) {
            EXPECT_FALSE(run.lines.contains(stock.code)) << stock.code;
            continue;
        }
        filedNewer += !HolderRows(*s_market, stock.code, filing).empty();
        beijing += IsBeijing(stock);
        const std::vector<std::string>& lines = run.lines.at(stock.code);
        const size_t count = std::min<size_t>(holders.size(), 10);
        ASSERT_EQ(lines.size(), 2 * count) << stock.code;
        for (size_t i = 0; i < count; ++i) {
            const SampleHolder& legacy = stock.holders[i];
            const std::vector<std::string> first = Fields(lines[i]);
            const std::vector<std::string> second = Fields(lines[count + i]);
            EXPECT_EQ(first[0] + "|" + first[1] + "|" + first[2],
                      Flag(stock) + "|" + stock.code + "|" + std::to_string(201 + i));
            EXPECT_EQ(first[3], legacy.gdmc);
            EXPECT_TRUE(Writes(first[4], holders[i]["HOLD_NUM"].get<double>() / 1e4, 0.006)) << stock.code;
            EXPECT_EQ(second[2], std::to_string(211 + i));
            if (legacy.zj == "不变" || legacy.zj == "新进") {
                EXPECT_EQ(second[3], legacy.zj) << stock.code;
            } else {
                // "增加 123.46万股 100.00%": the change and the ratio against the holding before.
                const bool more = legacy.zj.front() != '-';
                const std::smatch parts = [&] {
                    std::smatch m;
                    EXPECT_TRUE(std::regex_match(second[3], m, std::regex(R"((增加|减少) (.*)万股 (.*%))")))
                        << second[3];
                    return m;
                }();
                if (parts.size() != 4) continue;
                EXPECT_EQ(parts[1], more ? "增加" : "减少");
                std::string delta = legacy.zj;
                delta.erase(std::remove(delta.begin(), delta.end(), ','), delta.end());
                EXPECT_TRUE(Writes(parts[2], std::stod(delta) / 1e4, 0.006)) << second[3];
                EXPECT_TRUE(Writes(parts[3], Quantity(legacy.bdbl), 0.011)) << second[3] << " " << legacy.bdbl;
            }
            EXPECT_TRUE(Writes(second[4], holders[i]["FREE_HOLDNUM_RATIO"].get<double>())) << stock.code;
        }
    }
    EXPECT_GT(filedNewer, 20) << "the market should be filing the newest period";
    EXPECT_GT(beijing, 0);
}

TEST_F(CurrentOnSampleMarket, UnlocksAreTheFirstStageFromToday) {
    const MarketRun& run = Clean(6);
    EXPECT_EQ(run.end, RunEnd::Completed) << testing::PrintToString(run.messages);
    const std::string today = TodaysMarket::tradeDate();
    int upcoming = 0;
    int passedOver = 0;
    for (const SampleStock& stock : Stocks()) {
        const std::vector<Json> stages = MarketRows(*s_market, "RPT_LIFT_STAGE", CodeFilter(stock.code), "FREE_DATE");
        const auto next = std::find_if(stages.begin(), stages.end(), [&](const Json& stage) {
            return stage["FREE_DATE"].get<std::string>().substr(0, 10) >= today;
        });
        passedOver += next != stages.begin();
        const std::vector<std::string>& lines = run.lines.at(stock.code);
        ASSERT_EQ(lines.size(), 4u) << stock.code;
        const std::string head = Flag(stock) + "|" + stock.code + "|";
        if (next == stages.end() || (*next)["CURRENT_FREE_SHARES"].is_null()) {
            EXPECT_TRUE(lines[0].starts_with(head + "221|该公司暂无限售解禁|")) << lines[0];
            continue;
        }
        ++upcoming;
        const Json& stage = *next;
        EXPECT_EQ(lines[0], head + "221|" + stage["FREE_DATE"].get<std::string>().substr(0, 10) + "|0.000");
        const std::vector<std::string> quantity = Fields(lines[1]);
        EXPECT_EQ(quantity[2], "222");
        EXPECT_TRUE(Writes(quantity[3], stage["CURRENT_FREE_SHARES"].get<double>() * 1e4)) << lines[1];  // 万股
        const std::vector<std::string> ratio = Fields(lines[2]);
        EXPECT_EQ(ratio[2], "223");
        EXPECT_TRUE(Writes(ratio[3], stage["FREE_RATIO"].get<double>() * 100)) << lines[2];  // a fraction
        EXPECT_EQ(lines[3], head + "224|" + stage["FREE_SHARES_TYPE"].get<std::string>() + "|0.000");
    }
    EXPECT_GT(upcoming, 100);
    EXPECT_GT(passedOver, 50) << "the market should keep past unlocks";
}

TEST_F(CurrentOnSampleMarket, HoldingsAreTheAllInstitutionsTotalOfTheNewestCompletePeriod) {
    const MarketRun& run = Clean(7);
    EXPECT_EQ(run.end, RunEnd::Completed) << testing::PrintToString(run.messages);
    int checked = 0;
    int beijing = 0;
    for (const SampleStock& stock : Stocks()) {
        const std::string head = Flag(stock) + "|" + stock.code + "|";
        if (stock.holdings.empty()) {
            // No data writes the four numbers with nothing, as the original forms did.
            EXPECT_EQ(run.lines.at(stock.code), (std::vector<std::string>{head + "225||0.000", head + "226||0.000",
                                                                          head + "227||0.000", head + "228||0.000"}));
            continue;
        }
        // The legacy figures are the complete period's; the newest quarter has barely begun.
        const SampleHolding& total = stock.holdings.back();
        ASSERT_EQ(total.jglx, "合计");
        const std::vector<std::string>& lines = run.lines.at(stock.code);
        ASSERT_EQ(lines.size(), 4u) << stock.code;
        EXPECT_TRUE(Writes(Fields(lines[0])[3], Quantity(total.ccgs))) << lines[0] << " " << total.ccgs;
        EXPECT_EQ(lines[1], head + "226|" + total.ccjs + "|0.000");
        EXPECT_TRUE(Writes(Fields(lines[2])[3], Quantity(total.zltgbbl))) << lines[2];
        EXPECT_TRUE(Writes(Fields(lines[3])[3], Quantity(total.zltgbl))) << lines[3];
        ++checked;
        beijing += IsBeijing(stock);
    }
    EXPECT_GT(checked, 400);
    EXPECT_GT(beijing, 0);
}

TEST_F(CurrentOnSampleMarket, HolderCountsAreTheLatestNotice) {
    const MarketRun& run = Clean(8);
    EXPECT_EQ(run.end, RunEnd::Completed) << testing::PrintToString(run.messages);
    int beijing = 0;
    for (const SampleStock& stock : Stocks()) {
        const std::string head = Flag(stock) + "|" + stock.code + "|";
        if (stock.holderCounts.empty()) {
            EXPECT_EQ(run.lines.at(stock.code), (std::vector<std::string>{head + "229||0.000", head + "230||0.000",
                                                                          head + "231||0.000", head + "232||0.000"}));
            continue;
        }
        const SampleHolderCount& latest = stock.holderCounts.front();
        const std::vector<std::string>& lines = run.lines.at(stock.code);
        ASSERT_EQ(lines.size(), 4u) << stock.code;
        EXPECT_TRUE(Writes(Fields(lines[0])[3], Quantity(latest.gdrs))) << lines[0] << " " << latest.gdrs;
        EXPECT_TRUE(Writes(Fields(lines[1])[3], Quantity(latest.rjltg), 0.6)) << lines[1] << " " << latest.rjltg;
        // Derived from the holding per holder over the shares per holder: near the price.
        const double price = Quantity(Fields(lines[2])[3]);
        EXPECT_NEAR(price, Quantity(latest.gj), Quantity(latest.gj) * 0.02 + 0.01) << lines[2];
        EXPECT_EQ(lines[3], head + "232||0.000");  // no concentration today
        beijing += IsBeijing(stock);
    }
    EXPECT_GT(beijing, 0);
}

// A faulty market: how the run ends, what it says, and the rows it keeps.
struct FaultCase {
    const char* name;
    void (*setUp)(SampleMarketOptions&);
    int category;
    RunEnd end;
    std::vector<std::string> messages;  // each a part of the message at its place
    int rows;                           // -1: as a clean run's
    const char* fault = nullptr;        // a mark the market's log must show: the fault did happen
};

class FaultyMarket : public CurrentOnSampleMarket, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyMarket, EndsAsItShould) {
    const FaultCase& c = GetParam();
    SampleMarketOptions options = Current();
    c.setUp(options);
    SampleMarket market(options);
    ASSERT_TRUE(market.start());
    const MarketRun run = RunCategory(market, c.category, c.category <= 4 ? 3 : 1);
    EXPECT_EQ(run.end, c.end) << testing::PrintToString(run.messages);
    ASSERT_EQ(run.messages.size(), c.messages.size()) << testing::PrintToString(run.messages);
    for (size_t i = 0; i < c.messages.size(); ++i) {
        EXPECT_NE(run.messages[i].find(c.messages[i]), std::string::npos) << run.messages[i];
    }
    if (c.fault != nullptr) {
        const std::vector<SampleRequest> requests = market.requests();
        EXPECT_TRUE(
            std::any_of(requests.begin(), requests.end(), [&c](const SampleRequest& r) { return r.fault == c.fault; }));
    }
    if (c.rows < 0) {
        EXPECT_EQ(run.lines, Clean(c.category).lines);
    } else {
        EXPECT_EQ(run.rowCount, static_cast<size_t>(c.rows));
    }
}

// Bans THS after five rapid pages, with one kind of refusal; EastMoney's few requests pass.
template <BanPage kind>
void ThsBan(SampleMarketOptions& options) {
    options.banAfter = 5;
    options.banLength = 1000;
    options.banGapMs = 60000;
    options.banPage = kind;
}

INSTANTIATE_TEST_SUITE_P(Current, FaultyMarket,
                         testing::Values(
                             // A later page answers 9201 the first time: asked once more, the run is whole.
                             FaultCase{"EmptyLaterPagesAreAskedAgain",
                                       [](SampleMarketOptions& o) { o.flakyPageRate = 1.0; },
                                       5,
                                       RunEnd::Completed,
                                       {"流通股东数据更新完毕！"},
                                       -1,
                                       "empty"},
                             FaultCase{"EmptyLaterPagesOfTheStockList",
                                       [](SampleMarketOptions& o) { o.flakyPageRate = 1.0; },
                                       4,
                                       RunEnd::Completed,
                                       {"主控成本数据更新完毕！"},
                                       -1,
                                       "empty"},
                             // push2 pages far smaller than asked: the walk still yields every Beijing stock.
                             FaultCase{"Push2CapsItsPagesLow",
                                       [](SampleMarketOptions& o) { o.push2PageCap = 4; },
                                       8,
                                       RunEnd::Completed,
                                       {"股东人数数据更新完毕！"},
                                       -1},
                             FaultCase{"ThsForbids",
                                       ThsBan<BanPage::Forbidden>,
                                       2,
                                       RunEnd::Stopped,
                                       {"同花顺连续 3 次拒绝访问（HTTP 403），采集已停止，已采集的数据仍可导出。"},
                                       5},
                             FaultCase{"ThsAsksToVerify",
                                       ThsBan<BanPage::Captcha>,
                                       2,
                                       RunEnd::Stopped,
                                       {"同花顺连续 3 次拒绝访问（验证页面），采集已停止，已采集的数据仍可导出。"},
                                       5},
                             FaultCase{"ThsUnauthorized",
                                       ThsBan<BanPage::Unauthorized>,
                                       3,
                                       RunEnd::Stopped,
                                       {"同花顺连续 3 次拒绝访问（HTTP 401），采集已停止，已采集的数据仍可导出。"},
                                       5},
                             FaultCase{"ThsTooMany",
                                       ThsBan<BanPage::TooMany>,
                                       1,
                                       RunEnd::Stopped,
                                       {"同花顺连续 3 次拒绝访问（HTTP 429），采集已停止，已采集的数据仍可导出。"},
                                       5},
                             FaultCase{
                                 "EastMoneyRateLimits",
                                 [](SampleMarketOptions& o) { o.rateLimitRate = 1.0; },
                                 6,
                                 RunEnd::UniverseUnreadable,
                                 {"RPT_DMSK_TS_STOCKNEW 第 1 页暂时无法获取（code 9701：请求过于频繁，已重试 3 次）",
                                  "无法获取股票列表，请检查网络或设置后重试！"},
                                 0}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
