// What a hostile THS page costs the readers, and a server for the whole-run benchmark
// (bench/e2e_hostile.sh) that sends such pages to every stock.
// Usage: bench_hostile_pages                         times both readers over nested unclosed spans
//        bench_hostile_pages serve PORT_FILE MODE N  serves N stocks until killed; MODE is
//                                                    legacy-texts, current-texts or current-spans
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "sources/current/ths_pages.h"
#include "sources/legacy/regex_object.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Repeated(const std::string& part, size_t bytes) {
    std::string text;
    text.reserve(bytes + part.size());
    while (text.size() < bytes) text += part;
    return text;
}

std::string CurrentCompanyPage(const std::string& text) {
    return "<html><head><meta charset=\"utf-8\"></head><body><div id=\"detail\"><table><tr><td>"
           "<strong>主营业务：</strong><span>" +
           text + "</span></td></tr></table></div></body></html>";
}

std::string LegacyCompanyPage(const std::string& gbkText) {
    std::string page = "<html><body>";
    for (int i = 0; i < 5; ++i) page += "<span>x</span>";
    return page + "<span>" + gbkText + "</span></body></html>";
}

double MillisecondsOf(const auto& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// Both readers over pages of 150 KB to 4 MB: a linear reader takes twice as long for twice the page.
int TimeReaders() {
    for (const size_t kib : {150, 300, 600, 1200, 2400, 4000}) {
        const std::string page = CurrentCompanyPage(Repeated("<span>", kib * 1024) + "深度嵌套");
        std::string read;
        const double current = MillisecondsOf([&] { read = ReadCompanyPage(page).mainBusiness; });
        RegexObject regex;
        const double legacy = MillisecondsOf([&] { regex.Search("\\<span>(.*?)\\</span>", page); });
        std::printf(
            "nested unclosed spans, %5zu KiB page: current reader %8.1f ms (%zu bytes read), "
            "legacy pattern %8.1f ms (%d matches)\n",
            kib, current, read.size(), legacy, regex.MatchCount());
    }
    // The original pattern over spans none of which close: each try runs to the page's end.
    for (const size_t kib : {600, 4000, 60000}) {
        const std::string page = "<html><body>" + Repeated("<span>", kib * 1024);
        RegexObject regex;
        const double legacy = MillisecondsOf([&] { regex.Search("\\<span>(.*?)\\</span>", page); });
        std::printf("unclosed spans, %5zu KiB page: legacy pattern %8.1f ms (%d matches)\n", kib, legacy,
                    regex.MatchCount());
    }
    return 0;
}

int Serve(const std::string& portFile, const std::string& mode, int stocks) {
    std::string company;
    if (mode == "legacy-texts") company = LegacyCompanyPage(Gbk(Repeated("主营业务很长", 2 * 1024 * 1024)));
    if (mode == "current-texts") company = CurrentCompanyPage(Repeated("主营业务很长", 2 * 1024 * 1024));
    if (mode == "current-spans") company = CurrentCompanyPage(Repeated("<span>", 4'000'000) + "深度嵌套");
    if (company.empty()) return 2;
    Json rows = Json::array();
    std::string records = "var x={rank:[";
    for (int i = 0; i < stocks; ++i) {
        const std::string code = std::to_string(600000 + i);
        rows.push_back({{"SECURITY_CODE", code},
                        {"SECURITY_NAME_ABBR", "股"},
                        {"TOTALSCORE", 60},
                        {"ORG_PARTICIPATE", 0.2},
                        {"PARTICIPATE_TYPE", "1"},
                        {"PRIME_COST", 10},
                        {"PRIME_COST_20DAYS", 10},
                        {"PRIME_COST_60DAYS", 10},
                        {"TRADE_DATE", "2026-12-21 00:00:00"}});
        records += "\"1," + code + ",name";
        for (int field = 3; field < 26; ++field) records += ",0";
        records += "\",";
    }
    records += "]}";
    const std::string report =
        Json{{"result", {{"pages", 1}, {"data", rows}, {"count", stocks}}}, {"message", "ok"}, {"code", 0}}.dump();

    httplib::Server server;
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string& path = request.path;
        if (path.ends_with("/company.html")) return response.set_content(company, "text/html");
        if (path.ends_with("JS.aspx")) {
            if (request.target.find("js=") == std::string::npos) return response.set_content(records, "text/plain");
            return response.set_content("var x={rank:[],total:" + std::to_string(stocks) + "}", "text/plain");
        }
        if (path == "/api/data/v1/get") return response.set_content(report, "application/json");
        if (path == "/api/qt/clist/get") {
            return response.set_content(R"({"rc":0,"data":{"total":0,"diff":[]}})", "application/json");
        }
        response.status = 404;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::ofstream(portFile) << port << '\n';
    server.listen_after_bind();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "serve") return Serve(argv[2], argv[3], std::atoi(argv[4]));
    if (argc != 1) {
        std::fprintf(stderr, "usage: bench_hostile_pages [serve PORT_FILE MODE STOCKS]\n");
        return 2;
    }
    return TimeReaders();
}
