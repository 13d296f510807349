#include "quote_list.h"

#include <algorithm>

namespace {

// A decimal count; -1 when the text is not one.
long long ParseCount(const std::string& text) {
    if (text.empty() || text.size() > 9) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

QuoteList::QuoteList(const std::vector<SampleStock>& stocks, int totalOffset)
    : m_stocks(stocks), m_statedTotal(std::max(0, static_cast<int>(stocks.size()) + totalOffset)) {}

std::pair<std::size_t, std::size_t> QuoteList::pageRange(const std::string& page, const std::string& pageSize,
                                                         std::size_t defaultSize) const {
    long long size = ParseCount(pageSize);
    if (size < 0) size = static_cast<long long>(defaultSize);
    const std::size_t count = m_stocks.size();
    const std::size_t perPage = size >= m_statedTotal ? count : static_cast<std::size_t>(size);
    const long long pageNumber = std::max(1LL, ParseCount(page));
    if (perPage == 0) return {0, 0};
    const std::size_t first = std::min(count, static_cast<std::size_t>(pageNumber - 1) * perPage);
    return {first, std::min(count, first + perPage)};
}

std::string QuoteList::answer(const std::string& page, const std::string& pageSize,
                              const std::string& jsTemplate) const {
    const auto [first, last] = pageRange(page, pageSize, 20);
    std::string records;
    for (std::size_t i = first; i < last; ++i) {
        if (i != first) records += ',';
        records += '"' + m_stocks[i].quoteRecord + '"';
    }
    const std::string total = std::to_string(m_statedTotal);
    if (!jsTemplate.empty()) {
        std::string body = jsTemplate;
        ReplaceAll(body, "(x)", records);
        ReplaceAll(body, "(tot)", total);
        return body;
    }
    const std::size_t perPage = last - first;
    const std::size_t pages = perPage == 0 ? 0 : (m_stocks.size() + perPage - 1) / perPage;
    return "var x={rank:[" + records + "],pages:" + std::to_string(pages) + "}";
}
