#include "ths_current_pages.h"

#include <string_view>
#include <vector>

#include "market_words.h"
#include "split_mix64.h"
#include "web/gbk_codec.h"

namespace {

std::string Head(const SampleStock& stock, std::string_view section) {
    const std::string charset = ThsCurrentPages::charset(stock);
    std::string h;
    h += "<!DOCTYPE html>\n<html>\n<head>\n";
    if (!charset.empty()) h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\" />\n";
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

// The page in the bytes its declaration promises.
std::string Encoded(const SampleStock& stock, const std::string& page) {
    return ThsCurrentPages::charset(stock) == "utf-8" ? page : Gbk(page);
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

std::string Clid(const std::string& name) {
    return std::to_string(300000 + HashText(name) % 900);
}

}  // namespace

std::string ThsCurrentPages::charset(const SampleStock& stock) {
    SplitMix64 rng(stock.detailSeed ^ 0x63686172736574ULL);
    const double roll = rng.unit();
    return roll < 0.82 ? "gbk" : roll < 0.92 ? "gb2312" : roll < 0.96 ? "" : "utf-8";
}

std::string ThsCurrentPages::contentType(const SampleStock& stock) {
    const std::string declared = charset(stock);
    return declared.empty() ? "text/html" : "text/html; charset=" + declared;
}

std::string ThsCurrentPages::companyPage(const SampleStock& stock) {
    const MarketWords& words = TheMarketWords();
    SplitMix64 rng(stock.detailSeed ^ 0x6e6f77636f6d70ULL);
    const City& city = rng.pick(words.cities);
    const std::string chairman = std::string(rng.pick(words.surnames)) + std::string(rng.pick(words.givenNames));
    std::string p = Head(stock, "公司资料");
    // The front page's summary marks the same caption up differently; it is not the field.
    p += "<div class=\"m_box\" id=\"intro\">\n  <p class=\"tip\"><span class=\"hltip\">主营业务：</span><span>" +
         stock.industry + "相关业务</span></p>\n  <p><strong>主营业务：</strong><em>见详细情况</em></p>\n</div>\n";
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
    p += "        </tr>\n        <tr>\n";
    p += Cell("经营范围：", "许可项目：" + stock.industry + "；一般项目：技术服务、技术开发。", "span",
              " colspan=\"3\"");
    p += "        </tr>\n      </tbody>\n    </table>\n  </div>\n</div>\n";
    p += Foot();
    return Encoded(stock, p);
}

std::string ThsCurrentPages::conceptPage(const SampleStock& stock) {
    SplitMix64 rng(stock.detailSeed ^ 0x6e6f77636f6e63ULL);
    const std::vector<std::string>& concepts = stock.concepts;
    const std::size_t n = concepts.size();
    // A theme listed twice stands once among the common concepts and again in a later section.
    std::size_t common = n;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (concepts[i] == concepts.back()) common = n - 1;
    if (common == n && n > 2 && rng.chance(0.5)) common = n - static_cast<std::size_t>(rng.between(1, 2));
    // Layouts: 0 common and other sections; 1 with a 新兴概念 table between; 2 the other concepts
    // as gnStockList cells inside the common table.
    const double roll = rng.unit();
    const int layout = common == n || common == 0 ? 0 : roll < 0.7 ? 0 : roll < 0.85 ? 1 : 2;
    std::size_t emerging = common;  // [common, emerging) in the 新兴概念 table
    if (layout == 1) emerging = common + 1;

    auto nameRows = [&](std::size_t first, std::size_t last) {
        std::string t;
        for (std::size_t i = first; i < last; ++i) {
            const std::string& name = concepts[i];
            const std::string clid = Clid(name);
            // Some names are laid out over several lines, as the site's templates do.
            const std::string shown = rng.chance(0.3) ? "\n              " + name + "\n            " : name;
            t += "        <tr class=\"gnTr\">\n          <td class=\"gnNum\">" + std::to_string(i - first + 1) +
                 "</td>\n          <td class=\"gnName\" clid=\"" + clid + "\">" + shown +
                 "</td>\n          <td class=\"gnIntro\"><a href=\"javascript:void(0)\" class=\"more\">展开</a>"
                 "</td>\n          <td><a href=\"http://q.10jqka.com.cn/gn/detail/code/" +
                 clid + "/\" target=\"_blank\">查看</a></td>\n        </tr>\n";
            const std::string why = "<p>" + stock.name + "涉及" + name + "相关业务。</p>";
            if (rng.chance(0.7))
                t += "        <tr class=\"extend_content none\">\n          <td colspan=\"4\">" + why +
                     "</td>\n        </tr>\n";
            else
                t += "        <tr>\n          <td class=\"wider\" colspan=\"4\">" + why + "</td>\n        </tr>\n";
        }
        return t;
    };
    auto listCells = [&](std::size_t first, std::size_t last, std::string_view kind) {
        std::string t = "        <tr>\n";
        for (std::size_t i = first; i < last; ++i) {
            const std::string& name = concepts[i];
            if (rng.chance(0.25))
                t += "          <td class=\"gnStockList\" tag=\"" + std::string(kind) + "-" + name + "\">" + name +
                     "</td>\n";
            else
                t += "          <td class=\"gnStockList\" cid=\"" + Clid(name) + "\"><a href=\"javascript:void(0)\">" +
                     name + "</a></td>\n";
        }
        return t + "        </tr>\n";
    };
    auto box = [](std::string_view id, std::string_view title, const std::string& rows, bool header) {
        std::string t = "<div class=\"m_box gntc\"" + (id.empty() ? std::string() : " id=\"" + std::string(id) + "\"") +
                        ">\n  <div class=\"hd\"><h2>" + std::string(title) +
                        "</h2></div>\n  <div class=\"bd\">\n"
                        "    <table class=\"gnContent\">\n";
        if (header)
            t += "      <thead><tr><th>序号</th><th>概念名称</th><th>概念解析</th><th>龙头股</th></tr></thead>\n";
        return t + "      <tbody>\n" + rows + "      </tbody>\n    </table>\n  </div>\n</div>\n";
    };

    std::string p = Head(stock, "概念题材");
    if (n == 0) {
        p += "<div class=\"m_box gntc\" id=\"concept\"><p class=\"no_data\">暂无概念题材数据</p></div>\n";
    } else if (layout == 2) {
        p += box("concept", "常规概念", nameRows(0, common) + listCells(common, n, "其他概念"), true);
    } else {
        p += box("concept", "常规概念", nameRows(0, common), true);
        if (emerging > common) p += box("", "新兴概念", listCells(common, emerging, "新兴概念"), false);
        if (emerging < n) p += box("other", "其他概念", listCells(emerging, n, "其他概念"), false);
    }
    p += Foot();
    return Encoded(stock, p);
}

std::string ThsCurrentPages::forbiddenPage() {
    return "<h1>Nginx forbidden.</h1>";
}

std::string ThsCurrentPages::statusPage(int status) {
    const std::string title = status == 401 ? "401 Authorization Required" : "429 Too Many Requests";
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
           "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

std::string ThsCurrentPages::captchaPage() {
    return Gbk(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
        "<title>同花顺安全验证</title>\n</head>\n<body>\n<div class=\"captcha\">\n<h2>访问过于频繁，请输入验证码</h2>\n"
        "<img src=\"/captcha/image?t=1\" alt=\"验证码\" /><input type=\"text\" name=\"captcha\" />"
        "<button>提交</button>\n</div>\n</body>\n</html>\n");
}
