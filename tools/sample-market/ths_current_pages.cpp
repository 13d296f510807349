#include "ths_current_pages.h"

#include <string_view>
#include <vector>

#include "market_words.h"
#include "split_mix64.h"
#include "web/gbk_codec.h"

namespace {

std::string Head(const SampleStock& stock, std::string_view section) {
    std::string h;
    h += "<!DOCTYPE html>\n<html>\n<head>\n";
    h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n";
    h += "<title>" + stock.name + "(" + stock.code + ") " + std::string(section) + "_F10_同花顺金融服务网</title>\n";
    h += "<link rel=\"stylesheet\" type=\"text/css\" href=\"//s.thsi.cn/cb?css/basic/stock/20200604153837/"
         "header.min.css\" />\n";
    // The site's own script; a client must never need to run it.
    h += "<script type=\"text/javascript\" src=\"//s.thsi.cn/js/chameleon/chameleon.min.1763.js\"></script>\n";
    h += "</head>\n<body>\n<div class=\"header\"><div class=\"wrapper\">\n";
    h += "  <h1 class=\"stockname\"><span>" + stock.name + "</span> <span class=\"code\">" + stock.code +
         "</span></h1>\n";
    h += "  <ul class=\"subnav\"><li><a href=\"./\">最新动态</a></li><li><a href=\"./company.html\">公司资料</a>"
         "</li><li><a href=\"./concept.html\">概念题材</a></li></ul>\n";
    h += "</div></div>\n<div class=\"content page_event_content\">\n";
    return h;
}

std::string Foot() {
    return "</div>\n<div class=\"footer\"><p>免责声明：本页数据仅供参考。</p></div>\n"
           "<script type=\"text/javascript\">var hxc3_pageId = 'f10_company';</script>\n</body>\n</html>\n";
}

// One field cell; the value in a span, or now and then in an <a> or <p>.
std::string Cell(std::string_view caption, const std::string& value, std::string_view tag,
                 std::string_view extra = "") {
    return "            <td" + std::string(extra) + "><strong class=\"hltip\">" + std::string(caption) + "</strong><" +
           std::string(tag) + ">" + value + "</" + std::string(tag) + "></td>\n";
}

std::string_view ValueTag(SplitMix64& rng) {
    const double roll = rng.unit();
    return roll < 0.8 ? "span" : roll < 0.9 ? "a" : "p";
}

}  // namespace

std::string ThsCurrentPages::companyPage(const SampleStock& stock) {
    const MarketWords& words = TheMarketWords();
    SplitMix64 rng(stock.detailSeed ^ 0x6e6f77636f6d70ULL);
    const City& city = rng.pick(words.cities);
    const std::string chairman = std::string(rng.pick(words.surnames)) + std::string(rng.pick(words.givenNames));
    std::string p = Head(stock, "公司资料");
    p += "<div class=\"m_box company_overview\" id=\"detail\">\n  <div class=\"hd\"><h2>详细情况</h2></div>\n";
    p += "  <div class=\"bd\">\n    <table class=\"m_table\">\n      <tbody>\n        <tr>\n";
    p += Cell("公司名称：", stock.name + "股份有限公司", "span");
    p += Cell("所属地域：", std::string(city.region), ValueTag(rng));
    p += "        </tr>\n        <tr>\n";
    p += Cell("所属申万行业：", stock.industry, ValueTag(rng));
    p += Cell("董事长：", chairman, "a", " class=\"name\"");
    p += "        </tr>\n";
    if (!stock.mainBusiness.empty()) {
        p += "        <tr>\n";
        p += Cell("主营业务：", stock.mainBusiness, ValueTag(rng), " colspan=\"3\"");
        p += "        </tr>\n";
    }
    p += "        <tr>\n";
    p += Cell("产品名称：", stock.industry + "产品", "span", " colspan=\"3\"");
    p += "        </tr>\n      </tbody>\n    </table>\n  </div>\n</div>\n";
    p += Foot();
    return Gbk(p);
}

std::string ThsCurrentPages::conceptPage(const SampleStock& stock) {
    SplitMix64 rng(stock.detailSeed ^ 0x6e6f77636f6e63ULL);
    const std::vector<std::string>& concepts = stock.concepts;
    // A theme listed twice stands once among the common concepts and again among the others.
    std::size_t common = concepts.size();
    for (std::size_t i = 0; i + 1 < concepts.size(); ++i)
        if (concepts[i] == concepts.back()) common = concepts.size() - 1;

    auto table = [&](std::string_view title, std::size_t first, std::size_t last) {
        std::string t = "<div class=\"m_box gntc\">\n  <div class=\"hd\"><h2>" + std::string(title) + "</h2></div>\n";
        t += "  <div class=\"bd\">\n    <table class=\"gnContent\">\n      <thead><tr><th>序号</th><th>概念名称</th>"
             "<th>概念解析</th><th>龙头股</th></tr></thead>\n      <tbody>\n";
        for (std::size_t i = first; i < last; ++i) {
            const std::string& name = concepts[i];
            const std::uint64_t clid = 300000 + HashText(name) % 900;
            // Some names are laid out over several lines, as the site's templates do.
            const std::string shown = rng.chance(0.3) ? "\n              " + name + "\n            " : name;
            t += "        <tr class=\"gnTr\">\n          <td class=\"gnNum\">" + std::to_string(i - first + 1) +
                 "</td>\n          <td class=\"gnName\" clid=\"" + std::to_string(clid) + "\">" + shown +
                 "</td>\n          <td class=\"gnStockList\"><a href=\"javascript:void(0)\" class=\"more\">展开</a>"
                 "</td>\n          <td><a href=\"http://q.10jqka.com.cn/gn/detail/code/" +
                 std::to_string(clid) + "/\" target=\"_blank\">查看</a></td>\n        </tr>\n";
            t += "        <tr class=\"extend_content none\">\n          <td colspan=\"4\"><p>" + stock.name + "涉及" +
                 name + "相关业务。</p></td>\n        </tr>\n";
        }
        return t + "      </tbody>\n    </table>\n  </div>\n</div>\n";
    };

    std::string p = Head(stock, "概念题材");
    if (concepts.empty()) {
        p += "<div class=\"m_box gntc\"><p class=\"no_data\">暂无概念题材数据</p></div>\n";
    } else {
        p += table("常规概念", 0, common);
        if (common < concepts.size()) p += table("其他概念", common, concepts.size());
    }
    p += Foot();
    return Gbk(p);
}

std::string ThsCurrentPages::forbiddenPage() {
    return "<h1>Nginx forbidden.</h1>";
}

std::string ThsCurrentPages::captchaPage() {
    return Gbk(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
        "<title>同花顺安全验证</title>\n</head>\n<body>\n<div class=\"captcha\">\n<h2>访问过于频繁，请输入验证码</h2>\n"
        "<img src=\"/captcha/image?t=1\" alt=\"验证码\" /><input type=\"text\" name=\"captcha\" />"
        "<button>提交</button>\n</div>\n</body>\n</html>\n");
}
