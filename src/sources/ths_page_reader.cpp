#include "sources/ths_page_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// ASCII-only case folding: multi-byte UTF-8 never contains ASCII bytes, so offsets match.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Tags removed, every run of white space (line breaks too) one space, trimmed: the collectors
// read a value on one line.
std::string PlainText(std::string_view html) {
    std::string text;
    bool inTag = false;
    bool space = false;
    for (const char c : html) {
        if (inTag) {
            if (c == '>') inTag = false;
            continue;
        }
        if (c == '<') {
            inTag = true;
            space = true;
            continue;
        }
        // Control bytes (a zero byte would cut the page short on its way to GBK) count as space.
        if (c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            space = true;
            continue;
        }
        if (space && !text.empty()) text += ' ';
        space = false;
        text += c;
    }
    return text;
}

struct Element {
    std::string_view openTag;  // "<td class=... clid=...>"
    std::string_view inner;
};

// The element `name` that begins at or after `from` in `page` (whose lower-case copy is
// `lower`), up to its matching close tag at the same depth.
std::optional<Element> NextElement(std::string_view page, const std::string& lower, std::string_view name,
                                   size_t& from) {
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name);
    for (size_t start = lower.find(open, from); start != std::string::npos; start = lower.find(open, start + 1)) {
        const size_t after = start + open.size();
        if (after < lower.size() && std::isalnum(static_cast<unsigned char>(lower[after]))) continue;  // <tdx
        const size_t openEnd = lower.find('>', after);
        if (openEnd == std::string::npos) return std::nullopt;
        int depth = 1;
        size_t at = openEnd + 1;
        while (depth > 0) {
            const size_t nextOpen = lower.find(open, at);
            const size_t nextClose = lower.find(close, at);
            if (nextClose == std::string::npos) return std::nullopt;
            if (nextOpen != std::string::npos && nextOpen < nextClose) {
                ++depth;
                at = nextOpen + open.size();
            } else {
                --depth;
                at = nextClose + close.size();
            }
        }
        const size_t innerEnd = at - close.size();
        from = lower.find('>', at);
        from = from == std::string::npos ? lower.size() : from + 1;
        return Element{page.substr(start, openEnd + 1 - start), page.substr(openEnd + 1, innerEnd - openEnd - 1)};
    }
    return std::nullopt;
}

}  // namespace

std::string ReadMainBusiness(std::string_view page) {
    const std::string_view caption = "主营业务：";
    const size_t at = page.find(caption);
    if (at == std::string_view::npos) return {};
    // The caption's own element ends first; the value is the next span, a or p.
    size_t from = page.find('>', at + caption.size());
    if (from == std::string_view::npos) return {};
    const std::string_view rest = page.substr(from + 1);
    const std::string lower = Lower(rest);
    std::optional<Element> best;
    size_t bestStart = std::string::npos;
    for (const std::string_view name : {"span", "a", "p"}) {
        size_t cursor = 0;
        const std::optional<Element> element = NextElement(rest, lower, name, cursor);
        if (!element) continue;
        const size_t start = static_cast<size_t>(element->openTag.data() - rest.data());
        if (start < bestStart) {
            bestStart = start;
            best = element;
        }
    }
    // A value far from its caption belongs to another field.
    if (!best || lower.find("</td", 0) < bestStart) return {};
    return PlainText(best->inner);
}

namespace {

// The concept names of one "gnContent" table body. Rows come in pairs: the concept (its name
// in the second cell, marked with a clid) and its explanation.
void ReadConceptTable(std::string_view rows, std::vector<std::string>& names) {
    const std::string rowsLower = Lower(rows);
    size_t rowCursor = 0;
    std::vector<std::vector<Element>> cells;
    while (const std::optional<Element> row = NextElement(rows, rowsLower, "tr", rowCursor)) {
        const std::string cellLower = Lower(row->inner);
        size_t cellCursor = 0;
        std::vector<Element> rowCells;
        while (const std::optional<Element> cell = NextElement(row->inner, cellLower, "td", cellCursor)) {
            rowCells.push_back(*cell);
        }
        // Header rows hold th cells only.
        if (!rowCells.empty()) cells.push_back(std::move(rowCells));
    }
    const auto hasClid = [](const std::vector<Element>& row) {
        return row.size() >= 2 && Lower(row[1].openTag).find("clid") != std::string::npos;
    };
    const bool marked = std::any_of(cells.begin(), cells.end(), hasClid);
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool isConcept = marked ? hasClid(cells[i]) : cells[i].size() >= 2 && i % 2 == 0;
        if (!isConcept) continue;
        std::string name = PlainText(cells[i][1].inner);
        if (!name.empty()) names.push_back(std::move(name));
    }
}

}  // namespace

std::vector<std::string> ReadConceptNames(std::string_view page) {
    std::vector<std::string> names;
    const std::string lower = Lower(page);
    // The common concepts and the others come in tables of their own, in page order.
    // Every table is read once: a page with many marks inside one (unclosed) table would
    // otherwise cost a scan to its end per mark.
    size_t lastTableStart = std::string::npos;
    for (size_t mark = lower.find("gncontent"); mark != std::string::npos; mark = lower.find("gncontent", mark + 1)) {
        size_t cursor = lower.rfind("<table", mark);
        if (cursor == std::string::npos || cursor == lastTableStart) continue;
        const size_t tableStart = cursor;
        lastTableStart = tableStart;
        const std::optional<Element> table = NextElement(page, lower, "table", cursor);
        if (!table) continue;
        ReadConceptTable(table->inner, names);
        mark = std::max(mark, cursor == 0 ? tableStart : cursor - 1);
    }
    return names;
}

std::string LegacyCompanyPage(const std::string& mainBusiness) {
    std::string page = "<html><body><table>\n";
    // Five plain spans before the one the collector takes.
    for (int i = 0; i < 5; ++i) page += "<tr><td><span></span></td></tr>\n";
    if (!mainBusiness.empty())
        page += "<tr><td><strong>主营业务：</strong><span>" + mainBusiness + "</span></td></tr>\n";
    return page + "</table></body></html>\n";
}

std::string LegacyConceptPage(const std::vector<std::string>& names) {
    std::string page = "<html><body><ul>\n";
    for (const std::string& name : names) page += "<li><a tag=\"" + name + "\">" + name + "</a></li>\n";
    return page + "</ul></body></html>\n";
}

bool IsForbiddenPage(int status, std::string_view page) {
    return status == 403 || Lower(page.substr(0, 64 * 1024)).find("nginx forbidden") != std::string::npos;
}

bool MentionsCaptcha(std::string_view page) {
    return Lower(page.substr(0, 256 * 1024)).find("captcha") != std::string::npos ||
           page.find("验证码") != std::string_view::npos;
}
