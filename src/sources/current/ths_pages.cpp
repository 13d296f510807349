#include "sources/current/ths_pages.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "web/gbk_codec.h"

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The charset of <meta charset=…> or of a content="…; charset=…" in the page's head.
std::string DeclaredCharset(std::string_view bytes) {
    const std::string head = Lower(bytes.substr(0, 4096));
    const size_t at = head.find("charset=");
    if (at == std::string::npos) return {};
    size_t begin = at + 8;
    while (begin < head.size() && (head[begin] == '"' || head[begin] == '\'' || head[begin] == ' ')) ++begin;
    size_t end = begin;
    while (end < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_')) {
        ++end;
    }
    return head.substr(begin, end - begin);
}

Doc Parse(std::string_view bytes) {
    if (bytes.size() > kMaxThsPageBytes) return nullptr;
    const std::string utf8 = ThsPageUtf8(bytes);
    // The text is UTF-8 by now: the parser is told so, and a declared charset cannot switch it.
    return Doc(htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                              HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

// The text of a node on one line: runs of white space and control bytes become one space.
std::string NodeText(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return {};
    const std::string_view raw(reinterpret_cast<const char*>(content));
    std::string text;
    bool space = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // U+00A0, the &nbsp; of the pages, counts as white space.
        const bool nbsp = c == 0xC2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) == 0xA0;
        if (c <= 0x20 || c == 0x7F || nbsp) {
            if (nbsp) ++i;
            space = !text.empty();
            continue;
        }
        if (space) text += ' ';
        space = false;
        text += static_cast<char>(c);
    }
    xmlFree(content);
    return text;
}

// The nodes `xpath` selects, in document order.
std::vector<xmlNode*> Select(xmlDoc* doc, const char* xpath) {
    std::vector<xmlNode*> nodes;
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc));
    if (!context) return nodes;
    std::unique_ptr<xmlXPathObject, ObjectFree> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context.get()));
    if (!result || !result->nodesetval) return nodes;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
    return nodes;
}

#define HAS_CLASS(name) "contains(concat(' ', normalize-space(@class), ' '), ' " name " ')"

}  // namespace

std::string ThsPageUtf8(std::string_view bytes) {
    const std::string charset = DeclaredCharset(bytes);
    if (charset == "utf-8" || charset == "utf8") return std::string(bytes);
    // THS pages arrive as GBK; GB2312 and GB18030's two-byte part read the same.
    return GbkToUtf8(bytes);
}

CompanyPage ReadCompanyPage(std::string_view bytes) {
    CompanyPage page;
    const Doc doc = Parse(bytes);
    if (!doc) return page;
    const char* const captions = "//*[@id='detail']//table//td/strong";
    if (Select(doc.get(), captions).empty()) return page;
    const auto caption =
        Select(doc.get(), "//*[@id='detail']//table//td/strong[starts-with(normalize-space(.), '主营业务')]");
    if (caption.empty()) {
        page.status = SourceStatus::NoData;
        return page;
    }
    const auto values = Select(doc.get(),
                               "//*[@id='detail']//table//td/strong[starts-with(normalize-space(.), '主营业务')]"
                               "/following-sibling::*[1][self::span or self::a or self::p]");
    // The caption without its value element is markup of another kind, not an empty field.
    if (values.empty()) return page;
    page.mainBusiness = Utf8ToGbk(NodeText(values.front()));
    page.status = page.mainBusiness.empty() ? SourceStatus::NoData : SourceStatus::Ok;
    return page;
}

ConceptPage ReadConceptPage(std::string_view bytes) {
    ConceptPage page;
    const Doc doc = Parse(bytes);
    if (!doc) return page;
    // One union keeps the sections in page order: the parser returns it sorted by position.
    for (xmlNode* cell : Select(doc.get(), "//table[" HAS_CLASS("gnContent") "]//td[" HAS_CLASS(
                                               "gnName") "]"
                                                         " | //td[" HAS_CLASS("gnStockList") "]")) {
        std::string name = NodeText(cell);
        if (!name.empty()) page.names.push_back(Utf8ToGbk(name));
    }
    if (!page.names.empty()) {
        page.status = SourceStatus::Ok;
        return page;
    }
    // Only the site's own note says "none"; a page without names and without it is not read.
    if (!Select(doc.get(), "//*[" HAS_CLASS("no_data") "][contains(., '暂无概念')]").empty())
        page.status = SourceStatus::NoData;
    return page;
}
