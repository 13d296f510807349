#include "sources/current/ths_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "fake_sites.h"
#include "sources/current/ths_client.h"
#include "web/gbk_codec.h"

namespace {

// A company page as THS serves it: GBK, declared in its head.
std::string DetailPage(const std::string& cell, const char* charset = "gbk") {
    return Gbk(std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset +
               "\"></head><body><div class=\"m_box\" id=\"detail\"><table class=\"m_table\"><tbody>"
               "<tr><td><strong class=\"hltip\">公司名称：</strong><span>某某银行股份有限公司</span></td></tr>"
               "<tr><td colspan=\"3\">" +
               cell + "</td></tr></tbody></table></div></body></html>");
}

struct MainBusinessCase {
    const char* name;
    std::string page;
    const char* expected;  // UTF-8
    SourceStatus status = SourceStatus::Ok;
};

class MainBusinessPages : public testing::TestWithParam<MainBusinessCase> {};

TEST_P(MainBusinessPages, GiveTheValueAfterItsCaption) {
    const CompanyPage read = ReadCompanyPage(GetParam().page);
    EXPECT_EQ(GbkToUtf8(read.mainBusiness), GetParam().expected);
    EXPECT_EQ(read.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Today, MainBusinessPages,
    testing::Values(
        MainBusinessCase{"Span",
                         DetailPage("<strong class=\"hltip\">主营业务：</strong><span>吸收公众存款；发放贷款</span>"),
                         "吸收公众存款；发放贷款"},
        MainBusinessCase{"InALink", DetailPage("<strong>主营业务：</strong><a href=\"#\">光伏组件</a>"), "光伏组件"},
        MainBusinessCase{"InAParagraph",
                         DetailPage("<strong>主营业务：</strong>\n<p>\n  银行业务，\r\n 证券 <b>投资</b>&nbsp;</p>"),
                         "银行业务， 证券 投资"},
        MainBusinessCase{"EntitiesDecoded", DetailPage("<strong>主营业务：</strong><span>A&amp;B</span>"), "A&B"},
        MainBusinessCase{"Utf8Declared",
                         "<meta charset=\"utf-8\"><div id=\"detail\"><table><tr><td><strong>主营业务：</strong>"
                         "<span>锂电池</span></td></tr></table></div>",
                         "锂电池"},
        MainBusinessCase{"NoCharsetIsGbk",
                         Gbk("<div id=\"detail\"><table><tr><td><strong>主营业务：</strong><span>锂电池</span>"
                             "</td></tr></table></div>"),
                         "锂电池"},
        // The details of a company that states no main business.
        MainBusinessCase{"NoCaption", DetailPage("<strong>办公地址：</strong><span>上海</span>"), "",
                         SourceStatus::NoData},
        MainBusinessCase{"EmptyValue", DetailPage("<strong>主营业务：</strong><span> </span>"), "",
                         SourceStatus::NoData},
        // The front page marks the same field up outside the #detail table: not the page read.
        MainBusinessCase{"OutsideDetail", Gbk("<div><strong>主营业务：</strong><span>别处</span></div>"), "",
                         SourceStatus::Unrecognised},
        // A caption with nothing after it does not take the next field's value, nor says "none".
        MainBusinessCase{"EmptyCell",
                         DetailPage("<strong>主营业务：</strong></td><td><strong>办公地址：</strong><span>上海</span>"),
                         "", SourceStatus::Unrecognised},
        MainBusinessCase{"NewLayout", Gbk("<div id=\"profile\"><dl><dt>主营业务：</dt><dd>锂电池</dd></dl></div>"), "",
                         SourceStatus::Unrecognised}),
    [](const auto& row) { return std::string(row.param.name); });

std::vector<std::string> Utf8(const std::vector<std::string>& gbk) {
    std::vector<std::string> names;
    for (const std::string& name : gbk) names.push_back(GbkToUtf8(name));
    return names;
}

const char* const kConceptHead = "<html><head><meta charset=\"gb2312\"></head><body>";

TEST(ConceptPages, NamesOfEverySectionInPageOrderWithDuplicates) {
    const std::string page = Gbk(
        std::string(kConceptHead) +
        "<div id=\"concept\"><table class=\"gnContent\"><thead><tr><th>序号</th><th>概念名称</th></tr></thead><tbody>"
        "<tr><td>1</td><td class=\"gnName\" clid=\"300800\">\n  锂电池\n</td><td>展开</td></tr>"
        "<tr class=\"extend_content\"><td colspan=\"4\"><p>公司涉及锂电池。</p></td></tr>"
        "<tr><td>2</td><td class=\"gnName\" clid=\"300900\"><a href=\"#\">储能</a></td></tr>"
        "<tr class=\"extend_content\"><td class=\"wider\" colspan=\"4\">说明</td></tr></tbody></table></div>"
        "<div id=\"other\"><h2>其他概念</h2><table class=\"gnContent\"><tr>"
        "<td class=\"gnStockList\" cid=\"1\">融资融券</td><td class=\"gnStockList\" tag=\"其他概念-沪股通\">沪股通</td>"
        "</tr><tr><td class=\"gnStockList\" cid=\"2\">锂电池</td></tr></table></div>"
        "<h2>新兴概念</h2><table class=\"m_table\"><tr><td class=\"gnStockList\">固态电池</td></tr></table>"
        "</body></html>");
    const ConceptPage read = ReadConceptPage(page);
    EXPECT_EQ(read.status, SourceStatus::Ok);
    EXPECT_EQ(Utf8(read.names),
              (std::vector<std::string>{"锂电池", "储能", "融资融券", "沪股通", "锂电池", "固态电池"}));
}

TEST(ConceptPages, OnlyTheOtherSectionTheNoteOfNoneOrUnrecognised) {
    const ConceptPage other = ReadConceptPage(Gbk(std::string(kConceptHead) +
                                                  "<div id=\"other\"><table><tr><td class=\"gnStockList x\" cid=\"7\">"
                                                  "<a>MSCI概念</a></td></tr></table></div>"));
    EXPECT_EQ(Utf8(other.names), (std::vector<std::string>{"MSCI概念"}));
    const ConceptPage none = ReadConceptPage(Gbk("<p class=\"no_data\">暂无概念题材数据</p>"));
    EXPECT_EQ(none.status, SourceStatus::NoData);
    EXPECT_TRUE(none.names.empty());
    // Sections without a name and without the note: a layout the reader does not know.
    for (const char* page : {"<div id=\"concept\"><table class=\"gnContent\"></table></div>",
                             "<div id=\"themes\"><td class=\"gn-name\">锂电池</td></div>", ""}) {
        const ConceptPage unread = ReadConceptPage(Gbk(std::string(kConceptHead) + page));
        EXPECT_EQ(unread.status, SourceStatus::Unrecognised) << page;
    }
}

TEST(ConceptPages, BrokenMarkupStillReadsAndHugePagesAreRefused) {
    const std::string broken = Gbk("<table class=gnContent><tr><td class=gnName>芯片<td class=gnName>算力</table");
    EXPECT_EQ(Utf8(ReadConceptPage(broken).names), (std::vector<std::string>{"芯片", "算力"}));
    std::string huge = broken;
    huge.append(kMaxThsPageBytes, ' ');
    EXPECT_TRUE(ReadConceptPage(huge).names.empty());
}

class ThsClientTest : public testing::Test {
protected:
    fake::Sites sites;
    std::atomic<bool> stop{false};
};

TEST_F(ThsClientTest, ReadsThePagesOfAStock) {
    sites.page("/600000/company.html", 200, DetailPage("<strong>主营业务：</strong><span>银行</span>"));
    sites.page("/600000/concept.html", 200,
               Gbk("<table class=\"gnContent\"><tr><td class=\"gnName\">银行</td></tr></table>"));
    ThsClient client(sites.settings(), &stop);
    EXPECT_EQ(client.mainBusiness("600000").value, Gbk("银行"));
    EXPECT_EQ(client.concepts("600000").value, (std::vector<std::string>{Gbk("银行")}));
    const auto sent = sites.server.requestsTo("/600000/company.html");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].header("User-Agent").find("Chrome/"), std::string::npos);
    EXPECT_FALSE(sent[0].hasHeader("Cookie"));
}

TEST_F(ThsClientTest, AnUnrecognisedPageFailsTheStockAndIsKept) {
    const std::string page = Gbk("<div id=\"profile\"><b>主营业务：</b><i>银行</i></div>");
    sites.page("/600000/company.html", 200, page);
    sites.page("/600000/concept.html", 200, Gbk("<p class=\"no_data\">暂无概念题材数据</p>"));
    ThsClient client(sites.settings(), &stop);
    const Sourced<std::string> company = client.mainBusiness("600000");
    EXPECT_EQ(company.status, SourceStatus::Unrecognised);
    EXPECT_TRUE(company.value.empty());
    EXPECT_EQ(company.url, client.pageUrl("600000", "company.html"));
    EXPECT_EQ(company.message, "同花顺 " + company.url + "：页面结构无法识别");
    EXPECT_EQ(company.answer, page);
    EXPECT_EQ(client.concepts("600000").status, SourceStatus::NoData);
}

TEST_F(ThsClientTest, BansInARowStopTheRunWithTheirCount) {
    for (const int status : {401, 403, 429}) {
        fake::Sites banning;
        banning.page("/600000/company.html", status, "<h1>Nginx forbidden.</h1>");
        ThsClient client(banning.settings(), &stop);
        const Sourced<std::string> page = client.mainBusiness("600000");
        EXPECT_EQ(page.status, SourceStatus::Fatal) << status;
        EXPECT_EQ(page.message,
                  "同花顺连续 3 次拒绝访问（HTTP " + std::to_string(status) + "），采集已停止，已采集的数据仍可导出。");
        EXPECT_EQ(banning.server.requestsTo("/600000/company.html").size(), 3u);
        // Given up: no further page is asked for.
        EXPECT_EQ(client.concepts("600001").status, SourceStatus::Fatal);
        EXPECT_EQ(client.requestCount(), 3);
    }
}

TEST_F(ThsClientTest, TheSamePageIsAskedAgainUntilTheBanLifts) {
    // The verification page turns into the real one at the third ask.
    const std::pair<int, std::string> verification{200, Gbk("<html><body>请输入验证码</body></html>")};
    sites.pageInTurn("/600000/company.html",
                     {verification, verification, {200, DetailPage("<strong>主营业务：</strong><span>证券</span>")}});
    Settings settings = sites.settings();
    settings.thsBanPauseMilliseconds = 100;
    ThsClient client(settings, &stop);
    const Sourced<std::string> page = client.mainBusiness("600000");
    EXPECT_EQ(page.value, Gbk("证券"));
    EXPECT_EQ(client.requestCount(), 3);
}

TEST(ThsClient, AnUnreachableSiteIsNotABan) {
    Settings settings;
    settings.thsF10Host = "http://127.0.0.1:1";
    settings.thsBanPauseMilliseconds = 60000;
    std::atomic<bool> stop{false};
    ThsClient client(settings, &stop);
    const Sourced<std::string> page = client.mainBusiness("600000");
    EXPECT_EQ(page.status, SourceStatus::Fatal);
    EXPECT_NE(page.message.find("网络不可达"), std::string::npos) << page.message;
    EXPECT_EQ(client.requestCount(), 1);
}

}  // namespace
