#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sources/stock_source.h"

// Reading today's THS F10 pages with an HTML parser. Pages come as bytes in the charset they
// declare (GBK when they declare none); the texts found are GBK, on one line.

// Bigger pages are refused unread: a real company or concept page is well under 1 MiB.
inline constexpr size_t kMaxThsPageBytes = 4u * 1024u * 1024u;

// The page as UTF-8, from the charset its head declares.
std::string ThsPageUtf8(std::string_view bytes);

// What a page said: Ok (the value), NoData (a page of the known shape that has nothing for the
// stock) or Unrecognised (not the structure the reader looks for: a new layout, another page).
struct CompanyPage {
    SourceStatus status = SourceStatus::Unrecognised;
    std::string mainBusiness;
};
// company.html: the value after <strong>主营业务：</strong> in the #detail table, in a span,
// a or p. A #detail table of captions without that one is a company that states none.
CompanyPage ReadCompanyPage(std::string_view bytes);

struct ConceptPage {
    SourceStatus status = SourceStatus::Unrecognised;
    std::vector<std::string> names;  // page order across every section, duplicates kept
};
// concept.html: td.gnName of the gnContent tables and td.gnStockList of the other sections;
// the note 「暂无概念题材数据」 (p.no_data) is a stock without concepts.
ConceptPage ReadConceptPage(std::string_view bytes);
