// Whole CLI runs against servers that send what no honest site would: each run must end in
// bounded time with an honest status, print nothing that steers a terminal, keep a previous
// export it cannot better, and export only lines TDX can read.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "export/fuller_file.h"
#include "store/durable_store.h"
#include "support/cli_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

enum class Profile { Legacy, Current };

struct Answer {
    int status = 200;
    std::string body;
};

// Honest answers for `stocks` stocks 600000, 600001, …; a row replaces what it makes hostile.
struct Site {
    int stocks = 20;
    std::vector<std::string> codes;  // the stock list's codes; filled from `stocks` when empty
    std::string totalText;           // legacy quote-list total; the code count when empty
    std::function<Answer(const std::string& code)> company;
    std::function<Json(const std::string& code)> stockRow;  // current stock-list rows
    std::function<Answer(const Json& rows)> stockList;      // current stock-list answer
};

std::string Code(int i) {
    return std::to_string(600000 + i);
}

std::string LegacyCompanyPage(const std::string& text) {
    std::string page = "<html><body>";
    for (int i = 0; i < 5; ++i) page += "<span>x</span>";
    return page + "<span>" + text + "</span></body></html>";
}

std::string CurrentCompanyPage(const std::string& text) {
    return "<html><head><meta charset=\"utf-8\"></head><body><div id=\"detail\"><table><tr><td>"
           "<strong>主营业务：</strong><span>" +
           text + "</span></td></tr></table></div></body></html>";
}

Json HonestRow(const std::string& code) {
    return {{"SECURITY_CODE", code},      {"SECURITY_NAME_ABBR", "股" + code}, {"TOTALSCORE", 61.5},
            {"ORG_PARTICIPATE", 0.25},    {"PARTICIPATE_TYPE", "1"},           {"PRIME_COST", 10.5},
            {"PRIME_COST_20DAYS", 10.25}, {"PRIME_COST_60DAYS", 9.75},         {"TRADE_DATE", "2026-12-21 00:00:00"}};
}

Answer Report(const Json& rows, const Json& pages = 1) {
    Json result = {{"pages", pages}, {"data", rows}, {"count", rows.size()}};
    return {200, Json{{"version", "1"}, {"result", result}, {"success", true}, {"message", "ok"}, {"code", 0}}.dump()};
}

// A cpp-httplib server on 127.0.0.1 and a free port, answering both profiles' requests.
class HostileServer {
public:
    HostileServer(Site site, Profile profile) : m_site(std::move(site)), m_profile(profile) {
        if (m_site.codes.empty()) {
            for (int i = 0; i < m_site.stocks; ++i) m_site.codes.push_back(Code(i));
        }
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const Answer answer = serve(request);
            response.status = answer.status;
            response.set_content(answer.body, "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~HostileServer() {
        m_server.stop();
        m_thread.join();
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string settings() const {
        const std::string host = "127.0.0.1:" + std::to_string(m_port);
        if (m_profile == Profile::Legacy) {
            return "SourceProfile=legacy\nQuoteListHost=" + host + "\nThsF10Host=" + host + "\nDataApiHost=" + host +
                   "\nF10Host=" + host + "\nPauseMilliseconds=0\n";
        }
        return "SourceProfile=current\nDatacenterHost=" + host + "\nPush2Host=" + host + "\nThsF10Host=" + host +
               "\nPauseMilliseconds=0\nEastMoneyIntervalMilliseconds=0\nEastMoneyRetryMilliseconds=0"
               "\nEastMoneyCooldownMilliseconds=0\nThsIntervalMilliseconds=0\nThsBanPauseMilliseconds=0\n";
    }

private:
    Answer serve(const httplib::Request& request) const {
        const std::string& path = request.path;
        if (path.ends_with("JS.aspx")) return quoteList(request.target.find("js=") != std::string::npos);
        if (path.ends_with("/company.html")) {
            const std::string code = path.substr(1, path.find('/', 1) - 1);
            if (m_site.company) return m_site.company(code);
            const std::string text = "主营" + code;
            return {200, m_profile == Profile::Legacy ? LegacyCompanyPage(text) : CurrentCompanyPage(text)};
        }
        if (path == "/api/data/v1/get") {
            Json rows = Json::array();
            for (const std::string& code : m_site.codes)
                rows.push_back(m_site.stockRow ? m_site.stockRow(code) : HonestRow(code));
            return m_site.stockList ? m_site.stockList(rows) : Report(rows);
        }
        if (path == "/api/qt/clist/get") return {200, R"({"rc":0,"data":{"total":0,"diff":[]}})"};
        return {404, "not found"};
    }

    // The total alone, or every record: 26 comma-separated fields in quotes.
    Answer quoteList(bool totalOnly) const {
        const std::string total = m_site.totalText.empty() ? std::to_string(m_site.codes.size()) : m_site.totalText;
        if (totalOnly) return {200, "var FypozwIg={rank:[],total:" + total + "}"};
        std::string body = "var x={rank:[";
        for (const std::string& code : m_site.codes) {
            body += "\"1," + code + ",name";
            for (int field = 3; field < 26; ++field) body += ",0";
            body += "\",";
        }
        return {200, body + "]}"};
    }

    Site m_site;
    Profile m_profile;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

struct HostileRow {
    const char* name;
    Profile profile;
    int category;
    std::function<Site()> site;
    int status;
    const char* says;    // a part of stdout
    bool keepsPrevious;  // the run yields less than the previous export
};

std::ostream& operator<<(std::ostream& out, const HostileRow& row) {
    return out << row.name;
}

// A control byte other than the line feed, which would steer a terminal.
bool HasControlByte(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    }
    return false;
}

StoreTime StoreNowForTest() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string Repeated(const std::string& part, size_t bytes) {
    std::string text;
    text.reserve(bytes + part.size());
    while (text.size() < bytes) text += part;
    return text;
}

constexpr const char* kEscapes = "\x1b[2J\x1b]0;owned\x07\x1b[31m";

// A 600 KB page of spans that are opened and never closed.
std::string NestedSpans(Profile profile) {
    const std::string spans = Repeated("<span>", 600 * 1024);
    return profile == Profile::Legacy ? "<html><body>" + spans : CurrentCompanyPage(spans + "深度嵌套");
}

Site EveryCompanyPage(std::function<Answer(const std::string&)> page, int stocks = 20) {
    Site site;
    site.stocks = stocks;
    site.company = std::move(page);
    return site;
}

Site FailingPages() {
    return EveryCompanyPage([](const std::string&) { return Answer{500, "<html>服务器错误</html>"}; });
}

Site Pages(Json pages) {
    Site site;
    site.stockList = [pages](const Json& rows) { return Report(rows, pages); };
    return site;
}

const HostileRow kRows[] = {
    // Neither reader finds a main business among spans that never close.
    {"LegacyNestedSpans", Profile::Legacy, 2,
     [] {
         return EveryCompanyPage([](const std::string&) { return Answer{200, NestedSpans(Profile::Legacy)}; }, 5);
     },
     kExitIncomplete, "没有任何股票取得数据", true},
    {"CurrentNestedSpans", Profile::Current, 2,
     [] {
         return EveryCompanyPage([](const std::string&) { return Answer{200, NestedSpans(Profile::Current)}; }, 5);
     },
     kExitIncomplete, "没有任何股票取得数据", true},
    {"LegacySixtyMegabytePage", Profile::Legacy, 2,
     [] {
         return EveryCompanyPage(
             [](const std::string& code) {
                 return Answer{200, LegacyCompanyPage("主营" + code) + std::string(60'000'000, ' ')};
             },
             2);
     },
     kExitCompleted, "主营业务数据更新完毕！", false},
    {"CurrentSixtyMegabyteStockList", Profile::Current, 2,
     [] {
         Site site;
         site.stockList = [](const Json& rows) {
             Answer answer = Report(rows);
             answer.body += std::string(60'000'000, ' ');
             return answer;
         };
         return site;
     },
     kExitIncomplete, "无法获取股票列表", true},
    {"EscapesInTheQuoteListTotal", Profile::Legacy, 2,
     [] {
         Site site;
         site.totalText = std::string("20") + kEscapes;
         return site;
     },
     kExitCompleted, "主营业务数据更新完毕！", false},
    // A total beyond any market is a broken answer, not a count to walk towards.
    {"LegacyHugeTotal", Profile::Legacy, 2,
     [] {
         Site site;
         site.totalText = "1e300";
         return site;
     },
     kExitIncomplete, "股票总数（1e300）超过任何市场的股票数：网站的回答已更改或已损坏", true},
    {"LegacyHugeTotalOfTheCostList", Profile::Legacy, 4,
     [] {
         Site site;
         site.totalText = "1e30";
         return site;
     },
     kExitIncomplete, "股票总数（1e30）超过任何市场的股票数", true},
    {"EscapesInADatacenterMessage", Profile::Current, 2,
     [] {
         Site site;
         site.stockList = [](const Json&) {
             return Answer{200, Json{{"code", 9501}, {"message", std::string("报表") + kEscapes}}.dump()};
         };
         return site;
     },
     kExitIncomplete, "\\x1b]0;owned\\x07", true},
    {"LegacyCarriageReturnInACode", Profile::Legacy, 2,
     [] {
         Site site;
         for (int i = 0; i < 20; ++i) site.codes.push_back(i == 3 ? "600\r003" : Code(i));
         return site;
     },
     kExitCompleted, "另有 1 条代码无效的记录被跳过", false},
    {"CurrentCarriageReturnInACode", Profile::Current, 2,
     [] {
         Site site;
         for (int i = 0; i < 20; ++i) site.codes.push_back(i == 3 ? "60\r003" : Code(i));
         return site;
     },
     kExitCompleted, "另有 1 条代码无效的记录被跳过", false},
    {"LegacyLongCode", Profile::Legacy, 2,
     [] {
         Site site;
         for (int i = 0; i < 20; ++i) site.codes.push_back(i == 5 ? Repeated("6", 400) : Code(i));
         return site;
     },
     kExitCompleted, "另有 1 条代码无效的记录被跳过", false},
    {"CurrentLongCodeAndNumbers", Profile::Current, 4,
     [] {
         Site site;
         for (int i = 0; i < 20; ++i) site.codes.push_back(i == 5 ? Repeated("6", 400) : Code(i));
         site.stockRow = [](const std::string& code) {
             Json row = HonestRow(code);
             row["TOTALSCORE"] = Repeated("9", 3000);
             row["PRIME_COST"] = 1e300;
             row["PRIME_COST_20DAYS"] = -1e300;
             row["ORG_PARTICIPATE"] = 1e300;
             return row;
         };
         return site;
     },
     kExitCompleted, "主控成本数据更新完毕！（另有 1 条代码无效的记录被跳过）", false},
    {"PagesMinusOne", Profile::Current, 2, [] { return Pages(-1); }, kExitIncomplete, "pages", true},
    {"PagesZero", Profile::Current, 2, [] { return Pages(0); }, kExitIncomplete, "pages", true},
    {"PagesPastTwoToThe32", Profile::Current, 2, [] { return Pages(4294967297LL); }, kExitIncomplete, "pages", true},
    {"LegacyEmptyUniverse", Profile::Legacy, 2,
     [] {
         Site site;
         site.codes = {"x"};  // not a stock: the list holds none
         site.totalText = "0";
         return site;
     },
     kExitIncomplete, "股票列表为空", true},
    {"CurrentEmptyUniverse", Profile::Current, 2,
     [] {
         Site site;
         site.codes = {"x"};
         site.stockList = [](const Json&) { return Report(Json::array()); };
         return site;
     },
     kExitIncomplete, "没有返回任何股票", true},
    {"LegacyEveryRequestFails", Profile::Legacy, 2, FailingPages, kExitIncomplete, "没有任何股票取得数据", true},
    {"CurrentEveryRequestFails", Profile::Current, 2, FailingPages, kExitIncomplete, "没有任何股票取得数据", true},
    {"LegacyControlBytesInTexts", Profile::Legacy, 2,
     [] {
         return EveryCompanyPage([](const std::string&) {
             return Answer{200, LegacyCompanyPage(std::string("主营\0业务\x1b[2J\x7f\x01\t|完", 24))};
         });
     },
     kExitCompleted, "主营业务数据更新完毕！", false},
    {"LegacyTwoMegabyteTexts", Profile::Legacy, 2,
     [] {
         return EveryCompanyPage([](const std::string&) {
             return Answer{200, LegacyCompanyPage(Repeated("主营业务很长", 2 * 1024 * 1024))};
         });
     },
     kExitCompleted, "个单元格超过 4096 字节，已截断", false},
    {"CurrentTwoMegabyteTexts", Profile::Current, 2,
     [] {
         return EveryCompanyPage([](const std::string&) {
             return Answer{200, CurrentCompanyPage(Repeated("主营业务很长", 2 * 1024 * 1024))};
         });
     },
     kExitCompleted, "个单元格超过 4096 字节，已截断", false},
};

class HostileRuns : public testing::TestWithParam<HostileRow> {
protected:
    void SetUp() override {
        m_folder =
            fs::temp_directory_path() / ("haldrun-hostile-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "out");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

TEST_P(HostileRuns, EndHonestlyAndKeepTheirOutputSafe) {
    const HostileRow& row = GetParam();
    HostileServer server(row.site(), row.profile);
    const std::string ini = (m_folder / "hostile.ini").string();
    // A store of its own: every row starts from nothing, and no user's store is touched.
    std::ofstream(ini, std::ios::binary) << server.settings() << "\nStorePath=" << (m_folder / "store.sqlite").string()
                                         << "\n";
    // A previous export of two stocks, fewer than an honest run gives.
    const std::string exported = ExportPath((m_folder / "out").string(), row.category);
    std::string previous;
    for (int i = 0; i < 2; ++i) previous += "1|" + Code(i) + "|old|0.000\r\n";
    std::ofstream(exported, std::ios::binary) << previous;

    const auto started = std::chrono::steady_clock::now();
    const CliResult ran = RunCliWords({"run", "--category", std::to_string(row.category), "--export",
                                       (m_folder / "out").string(), "--settings", ini});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(ran.status, row.status) << ran.out << ran.err;
    EXPECT_NE(ran.out.find(row.says), std::string::npos) << ran.out;
    EXPECT_FALSE(HasControlByte(ran.out)) << ran.out;
    EXPECT_FALSE(HasControlByte(ran.err)) << ran.err;
    EXPECT_LT(seconds, 60) << "bounded, not timed";

    const std::string file = ReadBytes(exported);
    if (row.keepsPrevious) {
        EXPECT_EQ(file, previous);
    } else {
        EXPECT_NE(file, previous);
    }
    std::istringstream lines(file);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(line.ends_with('\r')) << count;
        line.pop_back();
        EXPECT_LE(line.size(), 254u) << count;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "line " << count << ": " << line;
        }
        // market|code|…: a code is six ASCII digits, whatever the list held.
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        const std::string code = line.substr(bar + 1, line.find('|', bar + 1) - bar - 1);
        EXPECT_TRUE(code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileRuns, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<HostileRow>& rowInfo) { return rowInfo.param.name; });

// A value is cut to the cell bound before it is stored: 2 MB texts leave kilobytes per stock.
TEST(HostileStore, TwoMegabyteTextsAreStoredCut) {
    const fs::path folder = fs::temp_directory_path() / ("haldrun-hostile-store-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    constexpr int kStocks = 8;
    HostileServer server(EveryCompanyPage(
                             [](const std::string&) {
                                 return Answer{200, CurrentCompanyPage(Repeated("主营业务很长", 2 * 1024 * 1024))};
                             },
                             kStocks),
                         Profile::Current);
    const fs::path store = folder / "store.sqlite";
    const std::string ini = (folder / "hostile.ini").string();
    std::ofstream(ini, std::ios::binary) << server.settings() << "\nStorePath=" << store.string() << "\n";
    const CliResult ran = RunCliWords({"run", "--category", "2", "--settings", ini, "--quiet"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;

    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(store);
    ASSERT_TRUE(opened) << opened.error().message;
    std::unique_ptr<DurableStore> durable = std::move(*opened);
    std::vector<std::string> codes;
    for (int i = 0; i < kStocks; ++i) codes.push_back(Code(i));
    const SettingsResult settings = ParseSettings(ReadBytes(ini));
    ASSERT_TRUE(settings) << settings.error().message;
    const ValueMark mark = CurrentValueMarks(settings->settings)[static_cast<size_t>(ValueKind::MainBusiness)];
    const RefreshPlan plan = durable->dueValues(ValueKind::MainBusiness, codes,
                                                DueRule{30, 1, mark.source, mark.readerVersion}, StoreNowForTest());
    ASSERT_EQ(plan.fresh.size(), codes.size());
    for (const StoredStock& stock : plan.fresh) EXPECT_LE(std::get<std::string>(stock.value).size(), 4096u);
    // The value, 4 KB (its rows are made again from it), and SQLite's pages around it: a full
    // market of 5,400 stocks stays within a few tens of megabytes, where whole texts took 11 GB.
    EXPECT_LE(durable->fileBytes(), 200u * 1024) << durable->fileBytes();
    durable.reset();
    fs::remove_all(folder);
}

}  // namespace
