// Micro benchmarks of the web layer on inputs shaped like the sites' responses.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "sources/legacy/json_document.h"
#include "sources/legacy/regex_object.h"
#include "web/gbk_codec.h"

namespace {

constexpr int kStocks = 5400;

const char* const kNames[] = {"浦发银行", "平安银行", "万科Ａ",   "贵州茅台", "宁德时代", "中国平安", "招商银行",
                              "五粮液",   "比亚迪",   "隆基绿能", "东方财富", "中信证券", "海天味业", "美的集团"};

std::string codeOf(int i) {
    static const char* const prefixes[] = {"600", "601", "603", "000", "002", "300", "688"};
    std::string number = std::to_string(100 + i % 900);
    return std::string(prefixes[i % 7]) + number;
}

// The second quote-list response after Utf8ToGbk: 26 comma-separated fields per quoted record.
std::string QuoteList() {
    std::mt19937 random(7);
    std::string utf8 = "var FypozwIg={rank:[";
    for (int i = 0; i < kStocks; ++i) {
        if (i) utf8 += ',';
        std::string code = codeOf(i);
        utf8 += '"';
        utf8 += code[0] == '6' ? "1," : "2,";
        utf8 += code + "," + kNames[i % std::size(kNames)];
        for (int f = 3; f < 26; ++f) {
            utf8 += ',';
            if (f % 5 == 0)
                utf8 += "-";
            else
                utf8 += std::to_string(random() % 100000) + "." + std::to_string(random() % 100);
        }
        utf8 += '"';
    }
    utf8 += "],total:" + std::to_string(kStocks) + "}";
    return Utf8ToGbk(utf8);
}

std::string RecordPattern() {
    std::string pattern = "\"";
    for (int g = 0; g < 26; ++g) pattern += g ? ",(.*?)" : "(.*?)";
    return pattern + "\"";
}

// A THS company page: GBK markup, Chinese text, a few dozen plain spans among other tags.
std::string ThsPage() {
    std::string utf8 =
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"gbk\"><title>平安银行(000001) 公司资料 同花顺金融服务网"
        "</title>\r\n<link rel=\"stylesheet\" href=\"//s.thsi.cn/css/basic/company.css\"></head>\r\n<body>\r\n";
    int row = 0;
    while (Utf8ToGbk(utf8).size() < 60 * 1024) {
        ++row;
        utf8 += "<div class=\"m_box company_overview\" id=\"row" + std::to_string(row) +
                "\">\r\n  <table class=\"m_table\">\r\n    <tr><td class=\"tl\"><strong class=\"hltip\">所属地域："
                "</strong><span>广东省</span></td>\r\n      <td><strong>涉及概念：</strong><span class=\"tip\">"
                "金融科技，跨境支付，数字货币，深圳国企改革</span></td></tr>\r\n"
                "    <tr><td colspan=\"3\"><strong>主营业务：</strong><span>经有关监管机构批准的各项商业银行业务"
                "</span></td></tr>\r\n    <tr><td><a href=\"http://basic.10jqka.com.cn/000001/\" target=\"_blank\">"
                "详情</a> <em>2024-03-15</em> <span>办公地址：广东省深圳市罗湖区深南东路5047号</span></td></tr>\r\n"
                "  </table>\r\n</div>\r\n<script type=\"text/javascript\">var stockcode = '000001';</script>\r\n";
    }
    utf8 += "</body></html>\r\n";
    return Utf8ToGbk(utf8);
}

// The data-API list QGQP_LB after Utf8ToGbk: an array of records of some twenty fields.
std::string DataApiList() {
    std::mt19937 random(11);
    auto decimal = [&random](int whole) {
        return std::to_string(random() % static_cast<unsigned>(whole)) + "." + std::to_string(random() % 10000);
    };
    std::string utf8 = "[";
    for (int i = 0; i < kStocks; ++i) {
        if (i) utf8 += ',';
        utf8 += "{\"Code\":\"" + codeOf(i) + "\",\"Name\":\"" + kNames[i % std::size(kNames)] +
                "\",\"New\":" + decimal(300) + ",\"ChangePercent\":" + decimal(10) + ",\"PERation\":" + decimal(80) +
                ",\"TurnoverRate\":" + decimal(20) + ",\"ZLJLR\":" + std::to_string(random() % 100000000) +
                ",\"JGCYD\":0." + std::to_string(random() % 10000) + ",\"JGCYDType\":\"" +
                (i % 3 ? "中度控盘" : "轻度控盘") + "\",\"TotalScore\":" + decimal(100) +
                ",\"Ranking\":" + std::to_string(random() % 5400) + ",\"RankingUp\":" + std::to_string(random() % 500) +
                ",\"FocusScore\":" + decimal(100) + ",\"ZLCB\":" + decimal(200) + ",\"ZLCB20R\":" + decimal(200) +
                ",\"ZLCB60R\":" + decimal(200) + ",\"ZLJZ\":\"" + (i % 2 ? "增仓" : "减仓") +
                "\",\"MarketCode\":" + (codeOf(i)[0] == '6' ? "1" : "0") +
                ",\"UpdateDate\":\"2024-06-07T00:00:00\",\"LeadingIndustry\":\"银行\"}";
    }
    utf8 += "]";
    return Utf8ToGbk(utf8);
}

void BM_RegexQuoteListRecords(benchmark::State& state) {
    const std::string list = QuoteList();
    const std::string pattern = RecordPattern();
    RegexObject regex;
    for (auto _ : state) {
        regex.Search(pattern, list);
        const int count = regex.MatchCount();
        size_t bytes = 0;
        for (int i = 1; i <= count; ++i) bytes += regex.SubMatchText(i, 1).size() + regex.SubMatchText(i, 2).size();
        benchmark::DoNotOptimize(bytes);
        if (count != kStocks) state.SkipWithError("the record pattern missed records");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
    state.counters["records"] = static_cast<double>(regex.MatchCount());
}
BENCHMARK(BM_RegexQuoteListRecords)->Unit(benchmark::kMillisecond);

void BM_RegexThsSpans(benchmark::State& state) {
    const std::string page = ThsPage();
    const std::string pattern = "\\<span>(.*?)\\</span>";
    RegexObject regex;
    for (auto _ : state) {
        regex.Search(pattern, page);
        benchmark::DoNotOptimize(regex.SubMatchText(6, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
    state.counters["spans"] = static_cast<double>(regex.MatchCount());
}
BENCHMARK(BM_RegexThsSpans)->Unit(benchmark::kMicrosecond);

const char* const kCostFields[] = {".Code", ".TotalScore", ".JGCYD", ".JGCYDType", ".ZLCB", ".ZLCB20R", ".ZLCB60R"};

// The calling pattern of the main-force cost collector: member names, then seven fields a record.
size_t ReadCostFields(const JsonDocument& document, std::vector<std::string>& names) {
    const int count = document.MemberNames("", names);
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string prefix = "['" + names[static_cast<size_t>(i)] + "']";
        for (const char* field : kCostFields) bytes += document.GetText(prefix + field).size();
    }
    return bytes;
}

void BM_JsonDataApiList(benchmark::State& state) {
    const std::string list = DataApiList();
    JsonDocument document;
    std::vector<std::string> names;
    for (auto _ : state) {
        document.Load(list);
        benchmark::DoNotOptimize(ReadCostFields(document, names));
        if (names.size() != kStocks) state.SkipWithError("the list did not load");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
    state.counters["list_bytes"] = static_cast<double>(list.size());
}
BENCHMARK(BM_JsonDataApiList)->Unit(benchmark::kMillisecond);

// The two halves of the above.
void BM_JsonDataApiLoad(benchmark::State& state) {
    const std::string list = DataApiList();
    JsonDocument document;
    for (auto _ : state) benchmark::DoNotOptimize(document.Load(list));
}
BENCHMARK(BM_JsonDataApiLoad)->Unit(benchmark::kMillisecond);

void BM_JsonDataApiReads(benchmark::State& state) {
    JsonDocument document;
    document.Load(DataApiList());
    std::vector<std::string> names;
    for (auto _ : state) benchmark::DoNotOptimize(ReadCostFields(document, names));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStocks * 7);
}
BENCHMARK(BM_JsonDataApiReads)->Unit(benchmark::kMillisecond);

// Mixed Chinese text as the EastMoney F10 documents carry it.
void BM_Utf8ToGbk(benchmark::State& state) {
    std::mt19937 random(3);
    const char* const pieces[] = {"中国平安保险（集团）股份有限公司",
                                  "香港中央结算有限公司",
                                  "-",
                                  "\"gdmc\":\"",
                                  "\",\"cgs\":\"1,234,567\",",
                                  "流通A股",
                                  "2024-03-31",
                                  "全国社保基金一零三组合",
                                  " 0.12%",
                                  "€",
                                  "增加",
                                  "不变"};
    std::string utf8;
    while (utf8.size() < 2 * 1024 * 1024) utf8 += pieces[random() % std::size(pieces)];
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToGbk(utf8));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Unit(benchmark::kMillisecond);

// The decoding every JSON load and every search starts with.
void BM_GbkToUtf8(benchmark::State& state) {
    const std::string list = DataApiList();
    for (auto _ : state) benchmark::DoNotOptimize(GbkToUtf8(list));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_GbkToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
