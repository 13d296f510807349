#include "sources/current/probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_sites.h"
#include "sources/current/current_source.h"
#include "sources/current/reports.h"
#include "support/typed_ask.h"
#include "web/gbk_codec.h"

namespace {

using fake::Json;

// One row of every report with exactly the fields this program reads.
void FillSites(fake::Sites& sites) {
    for (const ReportForm* form :
         {&kStockListReport, &kFreeHoldersReport, &kLiftStageReport, &kOrgHoldReport, &kHolderNumReport}) {
        Json row = Json::object();
        for (const std::string& field : form->fields) row[field] = "1";
        row["END_DATE"] = "2026-06-30 00:00:00";
        row["REPORT_DATE"] = "2026-06-30 00:00:00";
        row["ORG_TYPE"] = "00";
        row["FREE_DATE"] = "2027-01-01 00:00:00";
        sites.reports[form->name] = {row};
    }
    sites.beijing = {fake::BeijingRow("920001", "北证")};
    sites.page(
        "/600000/company.html", 200,
        Gbk("<div id=\"detail\"><table><tr><td><strong>主营业务：</strong><span>银行</span></td></tr></table></div>"));
    sites.page("/600000/concept.html", 200,
               Gbk("<table class=\"gnContent\"><tr><td class=\"gnName\">银行</td></tr></table>"));
}

TEST(Probe, EverySourceOkExitsZero) {
    fake::Sites sites;
    FillSites(sites);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "haldrun-probe-ok";
    std::filesystem::remove_all(dir);
    const ProbeResult result = RunProbe(sites.settings(), nullptr, dir.string(), "2026-12-22");
    std::ostringstream table;
    EXPECT_EQ(PrintProbe(result, table), 0) << table.str();
    EXPECT_EQ(result.lines.size(), 8u);
    // One request per report, and one per period judged: 2026-09-30 has no rows, 2026-06-30 is
    // judged against the quarter before (holders) or the year before (holdings).
    EXPECT_EQ(sites.datacenterQueries().size(), 9u);
    for (const auto& query : sites.datacenterQueries()) EXPECT_EQ(query.at("pageSize"), "1");
    std::stringstream content;
    {
        // Closed before the folder goes: Windows will not remove an open file.
        std::ifstream saved(dir / "RPT_LIFT_STAGE.txt");
        content << saved.rdbuf();
    }
    EXPECT_NE(content.str().find("\"code\":0"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "THS_company_600000.txt"));
    std::filesystem::remove_all(dir);
}

TEST(Probe, AMissingColumnIsNamedAndExitsOne) {
    fake::Sites sites;
    FillSites(sites);
    sites.reports["RPT_MAIN_ORGHOLD"][0].erase("HOULD_NUM");
    sites.page("/600000/concept.html", 403, "<h1>Nginx forbidden.</h1>");
    const ProbeResult result = RunProbe(sites.settings(), nullptr, std::nullopt, "2026-12-22");
    std::ostringstream table;
    EXPECT_EQ(PrintProbe(result, table), 1);
    const std::string text = table.str();
    EXPECT_NE(text.find("RPT_MAIN_ORGHOLD"), std::string::npos) << text;
    EXPECT_NE(text.find("missing fields HOULD_NUM"), std::string::npos) << text;
    EXPECT_NE(text.find("ban (HTTP 403)"), std::string::npos) << text;
    EXPECT_NE(text.find("RPT_LIFT_STAGE"), std::string::npos);
}

// The probe asks for the period a run reads, newest first: a period counts once 60 % of the
// stocks of the one it is judged against have filed it.
TEST(Probe, AsksForThePeriodARunChooses) {
    struct Case {
        int newerRows;
        const char* period;
    } cases[] = {{5, "2026-06-30"}, {6, "2026-09-30"}};
    for (const Case& c : cases) {
        fake::Sites sites;
        FillSites(sites);
        std::vector<Json>& rows = sites.reports["RPT_F10_EH_FREEHOLDERS"];
        const Json row = rows.front();
        rows.clear();
        for (int i = 0; i < 10; ++i) {
            Json older = row;
            older["SECURITY_CODE"] = older["SECUCODE"] = std::to_string(600000 + i);
            rows.push_back(older);
            if (i >= c.newerRows) continue;
            older["END_DATE"] = "2026-09-30 00:00:00";
            rows.push_back(older);
        }
        const ProbeResult result = RunProbe(sites.settings(), nullptr, std::nullopt, "2026-12-22");
        ASSERT_EQ(result.lines.size(), 8u);
        EXPECT_EQ(result.lines[2].source, std::string("RPT_F10_EH_FREEHOLDERS ") + c.period) << c.newerRows;
        EXPECT_TRUE(result.lines[2].ok) << result.lines[2].outcome;

        std::atomic<bool> stop{false};
        CurrentSource source{sites.settings(), &stop, "2026-12-22"};
        ASSERT_TRUE(TypedAsk<std::vector<Holder>>(source, UniverseStock{"600000", {}, {}}).ok());
        EXPECT_EQ(source.holdersPeriod(), c.period) << c.newerRows;
    }
}

TEST(Probe, AnUnreachableHostSaysSo) {
    Settings settings;
    settings.datacenterHost = settings.push2Host = settings.thsF10Host = "http://127.0.0.1:1";
    settings.eastMoneyIntervalMilliseconds = settings.thsIntervalMilliseconds = 0;
    const ProbeResult result = RunProbe(settings, nullptr, std::nullopt, "2026-12-22");
    EXPECT_FALSE(result.ok());
    for (const ProbeLine& line : result.lines) EXPECT_EQ(line.outcome.rfind("unreachable", 0), 0u) << line.outcome;
}

}  // namespace
