#include "ths_pages.h"

#include <string_view>
#include <vector>

#include "market_words.h"
#include "split_mix64.h"
#include "web/gbk_codec.h"

namespace {

// The pages are written in UTF-8 here and served in GBK, as the site does.
std::string ToGbk(const std::string& utf8) {
    return Gbk(utf8);
}

std::string CoreName(std::string name) {
    for (std::string_view mark : {"*ST", "ST"})
        if (name.starts_with(mark)) name.erase(0, mark.size());
    for (std::string_view mark : {"-U", "-W"})
        if (name.ends_with(mark)) name.erase(name.size() - mark.size());
    return name;
}

std::string Head(const SampleStock& stock, std::string_view section, std::string_view file) {
    std::string h;
    h += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";
    h += "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n";
    h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n";
    h += "<title>" + stock.name + "(" + stock.code + ") " + std::string(section) + "_F10_同花顺金融服务网</title>\n";
    h += "<meta name=\"keywords\" content=\"" + stock.name + "," + stock.code + "," + std::string(section) +
         ",F10,同花顺\" />\n";
    h += "<link rel=\"stylesheet\" type=\"text/css\" href=\"//s.thsi.cn/css/basic/stockph_v2.css\" />\n";
    h += "<script type=\"text/javascript\">\n";
    h += "var stockInfo = {code: \"" + stock.code + "\", name: \"" + stock.name + "\", page: \"" + std::string(file) +
         "\"};\n";
    h += "if (window.top !== window.self) {\n    try { document.domain = \"10jqka.com.cn\"; } catch (e) {}\n}\n";
    h += "</script>\n</head>\n<body>\n";
    h += "<div class=\"wrapper\">\n";
    h += "  <div class=\"header clearfix\">\n";
    h += "    <div class=\"logo fl\"><a href=\"/\" title=\"同花顺F10\"><span "
         "class=\"logo_txt\">同花顺F10</span></a></div>\n";
    h += "    <div class=\"code fl\">\n      <h1 class=\"stock_name\">" + stock.name + "</h1>\n";
    h += "      <span class=\"stock_code\" id=\"stockCode\">" + stock.code + "</span>\n    </div>\n";
    h += "    <div class=\"search fr\"><input type=\"text\" class=\"search_input\" value=\"输入股票名称或代码\" />"
         "<span class=\"btn_search\" onclick=\"doSearch()\">搜索</span></div>\n";
    h += "  </div>\n  <ul class=\"subnav clearfix\">\n";
    const std::vector<std::pair<std::string_view, std::string_view>> nav = {{"", "最新动态"},
                                                                            {"company.html", "公司资料"},
                                                                            {"holder.html", "股东研究"},
                                                                            {"operate.html", "经营分析"},
                                                                            {"concept.html", "概念题材"},
                                                                            {"finance.html", "财务概况"}};
    for (const auto& [target, caption] : nav) {
        h += "    <li class=\"" + std::string(target == file ? "cur" : "") + "\"><a href=\"/" + stock.code + "/" +
             std::string(target) + "\">" + std::string(caption) + "</a></li>\n";
    }
    h += "  </ul>\n";
    return h;
}

std::string Foot(const SampleStock& stock) {
    std::string f;
    f += "  <div class=\"footer\">\n";
    f += "    <p><span class=\"copyright\">Copyright 同花顺(10jqka.com.cn) 版权所有</span> "
         "<span class=\"risk\">免责声明：本页数据仅供参考，不构成投资建议。</span></p>\n";
    f += "  </div>\n</div>\n";
    f += "<script type=\"text/javascript\" src=\"//s.thsi.cn/js/basic/stock/f10.min.js\"></script>\n";
    f += "<script type=\"text/javascript\">\n";
    f += "(function () {\n";
    f += "    var tip = '<span class=\"ths-tip\">' + stockInfo.name + '</span>';\n";
    f += "    if (typeof F10 !== \"undefined\") { F10.init(\"" + stock.code + "\", tip); }\n";
    f += "})();\n</script>\n</body>\n</html>\n";
    return f;
}

// One table cell with a caption and a plain span.
std::string Row(std::string_view caption, const std::string& value, std::string_view tag = "span") {
    return "          <td><strong class=\"hltip fl\">" + std::string(caption) + "</strong><" + std::string(tag) + ">" +
           value + "</" + std::string(tag) + "></td>\n";
}

// The same with a span that has attributes, which the main-business pattern does not count.
std::string AttributeRow(std::string_view caption, const std::string& value) {
    return "          <td><strong class=\"hltip fl\">" + std::string(caption) +
           "</strong><span class=\"tip\" title=\"" + value + "\">" + value + "</span></td>\n";
}

}  // namespace

std::string ThsPages::companyPage(const SampleStock& stock) {
    const MarketWords& words = TheMarketWords();
    SplitMix64 rng(stock.detailSeed ^ 0x636f6d70616e79ULL);
    const City& city = rng.pick(words.cities);
    const IndustryWords* industry = &words.industries.front();
    for (const IndustryWords& i : words.industries)
        if (i.name == stock.industry) industry = &i;
    const std::string fullName = std::string(city.chinese) + CoreName(stock.name) + "股份有限公司";
    const std::string english = std::string(city.pinyin) + " " + std::string(industry->english) + " Co.,Ltd.";
    const std::string site = "www." + stock.code + (rng.chance(0.5) ? ".com.cn" : ".com");
    const std::string secretary = std::string(rng.pick(words.surnames)) + std::string(rng.pick(words.givenNames));
    const std::string chairman = std::string(rng.pick(words.surnames)) + std::string(rng.pick(words.givenNames));
    const bool upperCase = rng.chance(0.35);
    const bool hasMain = !stock.mainBusiness.empty();
    std::string products;
    for (std::string_view p : industry->products) {
        if (!rng.chance(0.4)) continue;
        if (!products.empty()) products += "、";
        products += p;
    }
    if (products.empty()) products = std::string(industry->products.front());

    std::string p = Head(stock, "公司资料", "company.html");
    p += "  <div class=\"m_box company_overview\" id=\"detail\">\n";
    p += "    <div class=\"hd\"><h2>详细情况</h2><span class=\"hd_more\" style=\"float:right\">"
         "<a href=\"#intro\">公司简介</a></span></div>\n";
    p += "    <div class=\"bd\">\n      <table class=\"m_table\">\n        <tbody>\n        <tr>\n";
    p += Row("公司名称：", fullName);                  // plain span 1
    p += Row("所属地域：", std::string(city.region));  // plain span 2
    p += "        </tr>\n        <tr>\n";
    p += AttributeRow("英文名称：", english);
    p += Row("所属申万行业：", std::string(industry->swIndustry), upperCase ? "SPAN" : "span");  // plain span 3
    p += "        </tr>\n        <tr>\n";
    p += AttributeRow("曾 用 名：", CoreName(stock.name) + "股份");
    p += Row("公司网址：", "<a href=\"http://" + site + "\" target=\"_blank\">" + site + "</a>");  // plain span 4
    p += "        </tr>\n        </tbody>\n      </table>\n";
    p += "      <div class=\"intro\" id=\"intro\">\n        <strong class=\"hltip\">公司简介：</strong>\n";
    // A span whose text runs over several lines is no match: the pattern stays on one line.
    p += "        <span>\n          " + fullName + "成立于" + std::to_string(1990 + rng.below(30)) + "年，注册地位于" +
         std::string(city.region) + std::string(city.chinese) + "市，是一家专注于" + std::string(industry->name) +
         "领域的企业。\n        </span>\n";
    p += "      </div>\n";
    p += "      <table class=\"m_table ggintro\">\n        <tbody>\n        <tr>\n";
    p += Row("董事会秘书：", secretary);  // plain span 5
    p += "          <td><strong class=\"hltip fl\">联系电话：</strong><span class=\"tel\">0" +
         std::to_string(10 + rng.below(890)) + "-" + std::to_string(50000000 + rng.below(40000000)) + "</span></td>\n";
    p += "        </tr>\n        <tr class=\"main_business\">\n";
    if (hasMain) {
        p += "          <td colspan=\"2\"><strong class=\"hltip fl\">主营业务：</strong><span>" + stock.mainBusiness +
             "</span></td>\n";  // plain span 6
        p += "        </tr>\n        <tr>\n";
        p += Row("产品名称：", products);
        p += Row("董事长：", chairman);
    } else {
        p += AttributeRow("产品名称：", products);
        p += AttributeRow("董事长：", chairman);
    }
    p += "        </tr>\n        </tbody>\n      </table>\n    </div>\n  </div>\n";
    p += Foot(stock);
    return ToGbk(p);
}

std::string ThsPages::conceptPage(const SampleStock& stock) {
    const MarketWords& words = TheMarketWords();
    SplitMix64 rng(stock.detailSeed ^ 0x636f6e63657074ULL);
    const std::vector<std::string>& concepts = stock.concepts;
    // The common concepts come first, the other concepts after them; a theme listed twice
    // appears again among the other concepts.
    std::size_t common = concepts.size();
    if (concepts.size() > 1) {
        bool repeated = false;
        for (std::size_t i = 0; i + 1 < concepts.size(); ++i) repeated = repeated || concepts[i] == concepts.back();
        const std::size_t others = repeated ? 1 + rng.below(std::min<std::size_t>(3, concepts.size() - 1))
                                            : rng.below(std::min<std::size_t>(3, concepts.size()));
        common = concepts.size() - others;
    }
    auto entry = [&](const std::string& name) {
        const std::uint64_t id = 300000 + HashText(name) % 900;
        std::string text = name;
        if (rng.chance(0.1)) text += "<em class=\"new\">新</em>";
        return "        <li class=\"gn_item\"><a href=\"http://q.10jqka.com.cn/gn/detail/code/" + std::to_string(id) +
               "/\" target=\"_blank\" tag=\"" + name + "\">" + text + "</a></li>\n";
    };

    std::string p = Head(stock, "概念题材", "concept.html");
    p += "  <div class=\"m_box gntc\" id=\"concept\">\n";
    p += "    <div class=\"hd\"><h2>常规概念</h2><span class=\"hd_tip\">共" + std::to_string(common) +
         "个</span></div>\n";
    p += "    <div class=\"bd\">\n";
    if (concepts.empty()) {
        p += "      <p class=\"no_data\">暂无概念题材数据</p>\n";
    } else {
        p += "      <ul class=\"gnlist clearfix\">\n";
        for (std::size_t i = 0; i < common; ++i) p += entry(concepts[i]);
        p += "      </ul>\n";
        p += "      <table class=\"gnContent\">\n        <tbody>\n";
        for (std::size_t i = 0; i < common; ++i) {
            p += "        <tr><td class=\"gnName\" data-tag=\"" + concepts[i] + "\">" + concepts[i] +
                 "</td><td class=\"gnIntro\">" + stock.name + "涉及" + concepts[i] + "相关业务。</td></tr>\n";
        }
        p += "        </tbody>\n      </table>\n";
    }
    p += "    </div>\n  </div>\n";
    if (common < concepts.size()) {
        p += "  <div class=\"m_box gntc\" id=\"other\">\n    <div class=\"hd\"><h2>其他概念</h2></div>\n";
        p += "    <div class=\"bd\">\n      <ul class=\"gnlist clearfix\">\n";
        for (std::size_t i = common; i < concepts.size(); ++i) p += entry(concepts[i]);
        p += "      </ul>\n    </div>\n  </div>\n";
    }
    // Themes the stock no longer carries, in markup the pattern must pass over: the tag value
    // broken over two lines, and the list item closed on the next line.
    const std::string_view expired = rng.pick(words.expiredConcepts);
    const std::string first(expired.substr(0, 6));  // two characters of UTF-8
    const std::string rest(expired.substr(6));
    p += "  <div class=\"m_box gn_expired\" style=\"display:none\">\n    <ul class=\"gnlist\">\n";
    p += "        <li class=\"gn_item expired\"><a href=\"javascript:void(0)\" tag=\"" + first + "\n" + rest + "\">" +
         std::string(expired) + "</a></li>\n";
    p += "        <li class=\"gn_item expired\"><a href=\"javascript:void(0)\" tag=\"" + std::string(expired) + "\">" +
         std::string(expired) + "</a>\n        </li>\n";
    p += "    </ul>\n  </div>\n";
    p += "  <div class=\"side hot_concepts\">\n    <h3>热门概念</h3>\n";
    for (std::string_view hot : {std::string_view("人工智能"), rng.pick(words.generalConcepts)}) {
        p += "    <div class=\"hot_tag\"><a href=\"http://q.10jqka.com.cn/gn/\" data-tag=\"" + std::string(hot) +
             "\">" + std::string(hot) + "</a><em>热</em></div>\n";
    }
    p += "  </div>\n";
    p += Foot(stock);
    return ToGbk(p);
}

std::string ThsPages::notFoundPage() {
    return ToGbk(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
        "<title>404 页面不存在_同花顺金融服务网</title>\n</head>\n<body>\n"
        "<div class=\"error_page\"><h1>抱歉，您访问的页面不存在！</h1>"
        "<p><a href=\"http://www.10jqka.com.cn/\">返回同花顺首页</a></p></div>\n</body>\n</html>\n");
}
