#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reading today's THS F10 pages with an HTML parser. Pages come as bytes in the charset they
// declare (GBK when they declare none); the texts found are GBK, on one line.

// Bigger pages are refused unread: a real company or concept page is well under 1 MiB.
inline constexpr size_t kMaxThsPageBytes = 4u * 1024u * 1024u;

// The page as UTF-8, from the charset its head declares.
std::string ThsPageUtf8(std::string_view bytes);

// company.html: the value after <strong>主营业务：</strong> in the #detail table, in a span,
// a or p; empty when the page has none.
std::string ReadCompanyPage(std::string_view bytes);

struct ConceptPage {
    bool recognised = false;         // the page has a concept section at all
    std::vector<std::string> names;  // page order across every section, duplicates kept
};
// concept.html: td.gnName of the gnContent tables and td.gnStockList of the other sections.
ConceptPage ReadConceptPage(std::string_view bytes);
