// Today's readers on answers captured live from EastMoney (tests/data/eastmoney/README.md),
// served as they are by a loopback server.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "collect/main_force_cost.h"
#include "fake_sites.h"
#include "sources/current/answer_cause.h"
#include "sources/current/eastmoney_client.h"
#include "sources/current/paced_get.h"
#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Fixture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << path;
    return bytes.str();
}

// The envelope a whole answer of the datacenter has, around rows captured without one.
std::string Enveloped(const std::vector<Json>& rows) {
    return fake::RowsEnvelope(rows, 1, static_cast<long long>(rows.size()));
}

class RealAnswers : public testing::Test {
protected:
    // Every datacenter and push2 request gets `body`.
    void serve(std::string body) {
        std::lock_guard lock(sites.mutex);
        sites.datacenterHook = [body](const auto&) { return std::optional<std::string>(body); };
        sites.push2Hook = [body](const auto&) { return std::optional<std::string>(body); };
    }
    // The JSON `body` as it came over the wire.
    Json fetched(Site site, const char* path) {
        PacedGet get(0, nullptr, 5, {});
        const Verdict verdict = Classify(site, get.get(sites.server.url(path)));
        EXPECT_EQ(verdict.cause, Cause::Ok) << verdict.detail;
        return verdict.envelope;
    }

    fake::Sites sites;
    EastMoneyClient client{sites.settings(), nullptr};
};

TEST_F(RealAnswers, StockListRowIsReadAsThePageShowsIt) {
    serve(Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/rpt-dmsk-ts-stocknew-one-row-2026-09.json"));
    // 2598 pages at the capturer's page size: only a first page can be asked of it.
    const Rows rows = client.report(kStockListReport, {}, true);
    ASSERT_EQ(rows.status, SourceStatus::Ok) << rows.message;
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.count, 1);
    const std::optional<StockListRow> row = StockListRowOf(rows.rows[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->stock.code, "000001");
    EXPECT_EQ(row->stock.name, Gbk("平安银行"));
    EXPECT_EQ(row->stock.marketFlag, "0");
    EXPECT_EQ(row->tradeDate, "2026-09-01");
    EXPECT_EQ(row->cost.totalScore, "77.95");  // 77.94636268
    EXPECT_DOUBLE_EQ(row->cost.orgParticipation, 0.473204);
    EXPECT_EQ(row->cost.controlClass, Gbk("完全控盘"));  // code "3"
    EXPECT_DOUBLE_EQ(row->cost.cost1, 11.865129270441);
    EXPECT_DOUBLE_EQ(row->cost.cost20, 11.394420260429);
    EXPECT_DOUBLE_EQ(row->cost.cost60, 11.027562011798);
    EXPECT_EQ(CostSentence(row->cost),
              Gbk("行业内:77.95分, 机构参与度为:47.32%, 属于[完全控盘], 最近1日主力成本:11.87元, "
                  "最近20日成本11.39元, 最近60日成本11.03元"));
}

TEST(IndustryScore, IsRoundedToTwoPlacesWithoutTrailingZeros) {
    const struct {
        double score;
        const char* text;
    } cases[] = {{77.94636268, "77.95"}, {86.8, "86.8"}, {80, "80"},    {72.499, "72.5"}, {0.125, "0.13"},
                 {-0.125, "-0.13"},      {0.004, "0"},   {-0.004, "0"}, {99.995, "100"},  {12.3049, "12.3"}};
    for (const auto& c : cases) EXPECT_EQ(ScoreText(c.score), c.text) << c.score;
}

TEST_F(RealAnswers, QuoteListRowsTakeTheExchangeFromTheCode) {
    serve(Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/push2-clist-page-2026-09.json"));
    const Json page = fetched(Site::Push2, "/api/qt/clist/get");
    const Json& diff = page["data"]["diff"];
    ASSERT_EQ(diff.size(), 2u);
    const std::optional<UniverseStock> shanghai = QuoteListStockOf(diff[0]);
    const std::optional<UniverseStock> shenzhen = QuoteListStockOf(diff[1]);
    ASSERT_TRUE(shanghai && shenzhen);
    EXPECT_EQ(shanghai->code, "601123");
    EXPECT_EQ(shanghai->name, Gbk("N马矿"));
    EXPECT_EQ(shanghai->marketFlag, "1");
    EXPECT_EQ(shenzhen->code, "301697");
    EXPECT_EQ(shenzhen->name, Gbk("N贝特利"));
    EXPECT_EQ(shenzhen->marketFlag, "0");
    // The page the capturer cut to two rows of 5555 is no whole list.
    EXPECT_EQ(client.quoteList(kBeijingGroup).status, SourceStatus::Fatal);
}

TEST_F(RealAnswers, FreeHoldersAreReadFromTheClosedRows) {
    const Json capture =
        Json::parse(Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/rpt-f10-eh-freeholders-two-rows-2026-10.json"));
    // Every field read is one of the report's own columns.
    for (const std::string& field : kFreeHoldersReport.fields) {
        EXPECT_NE(std::find(capture["columns"].begin(), capture["columns"].end(), field), capture["columns"].end())
            << field;
    }
    serve(Enveloped(capture["rows"].get<std::vector<Json>>()));
    const Rows rows = client.report(kFreeHoldersReport, FreeHoldersFilter("2026-06-30"));
    ASSERT_EQ(rows.status, SourceStatus::Ok) << rows.message;
    ASSERT_EQ(rows.rows.size(), 2u);
    const Holder first = HolderOf(rows.rows[0]);
    EXPECT_EQ(first.name, Gbk("中国贵州茅台酒厂(集团)有限责任公司"));
    EXPECT_DOUBLE_EQ(first.sharesWan, 68128.29);  // 681282935 shares
    EXPECT_EQ(first.change, HolderChangeKind::Unchanged);
    EXPECT_EQ(first.changeRatio, "--");
    EXPECT_EQ(first.ratio, "54.50%");
    const Holder tenth = HolderOf(rows.rows[1]);
    EXPECT_EQ(tenth.name, Gbk("贵州金融控股集团有限责任公司(贵州贵民投资集团有限责任公司)"));
    EXPECT_DOUBLE_EQ(tenth.sharesWan, 348.72);
    EXPECT_EQ(tenth.change, HolderChangeKind::New);
    EXPECT_EQ(tenth.ratio, "0.28%");
}

TEST_F(RealAnswers, LiftStageRowInTenThousands) {
    const std::string body = Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/rpt-lift-stage-one-row-2026-09.json");
    serve(body);
    // The capturer asked for named columns, FREE_RATIO not among them: a field this program
    // reads is missing from the row, which makes it a row the reader cannot read.
    const Rows rows = client.report(kLiftStageReport, LiftStageFilter("2026-01-01"), true);
    ASSERT_EQ(rows.status, SourceStatus::Ok) << rows.message;
    EXPECT_EQ(MissingField(rows.rows.at(0), kLiftStageReport.fields), "FREE_RATIO");
    const Json page = fetched(Site::Datacenter, "/api/data/v1/get");
    const Unlock unlock = UnlockOf(page["result"]["data"][0]);
    EXPECT_EQ(unlock.date, "2026-01-05");
    EXPECT_EQ(unlock.quantity, Gbk("62.73万"));  // CURRENT_FREE_SHARES 62.7311 万股
    EXPECT_EQ(unlock.ratio, "");
    EXPECT_EQ(unlock.shareType, Gbk("首发机构配售股份"));
}

TEST_F(RealAnswers, HolderCountTakesTheRowsOwnPrice) {
    Json row = Json::parse(Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/rpt-holdernumlatest-row-2026-10.json"));
    serve(Enveloped({row}));
    const Rows rows = client.report(kHolderNumReport, {});
    ASSERT_EQ(rows.status, SourceStatus::Ok) << rows.message;
    const HolderCount count = HolderCountOf(rows.rows.at(0));
    EXPECT_EQ(count.holders, Gbk("29.64万"));  // 296404
    EXPECT_EQ(count.sharesPerHolder, "4217");
    EXPECT_EQ(count.price, "1185.49");
    EXPECT_EQ(count.concentration, "");

    // Without its price the row cannot be read.
    row.erase("CLOSE_PRICE");
    EXPECT_EQ(MissingField(row, kHolderNumReport.fields), "CLOSE_PRICE");
    EXPECT_EQ(MissingField(Json::array(), kHolderNumReport.fields), "SECURITY_CODE");
}

TEST_F(RealAnswers, ErrorEnvelopesAreReadByTheirCause) {
    PacedGet get(0, nullptr, 5, {});
    serve(Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/datacenter-9501-2026-09.json"));
    const Verdict missing = Classify(Site::Datacenter, get.get(sites.server.url("/api/data/v1/get")));
    EXPECT_EQ(missing.cause, Cause::ChangedReport);
    EXPECT_NE(missing.detail.find("报表配置不存在,RPT_IPO_INFO"), std::string::npos) << missing.detail;
    const Rows report = client.report(kStockListReport, {});
    EXPECT_EQ(report.status, SourceStatus::Fatal);
    EXPECT_NE(report.message.find("RPT_IPO_INFO"), std::string::npos) << report.message;

    serve(Fixture(HALDRUN_TEST_DATA_DIR "/eastmoney/push2-slist-rc102-2026-10.json"));
    const Verdict refused = Classify(Site::Push2, get.get(sites.server.url("/api/qt/clist/get")));
    EXPECT_EQ(refused.cause, Cause::Failed);
    EXPECT_NE(refused.detail.find("102"), std::string::npos) << refused.detail;
    const Rows list = client.quoteList(kBeijingGroup);
    EXPECT_EQ(list.status, SourceStatus::Fatal);
    EXPECT_NE(list.message.find("102"), std::string::npos) << list.message;
}

}  // namespace
