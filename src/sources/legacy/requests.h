#pragma once

#include <string>

#include "config/settings.h"

// The original request addresses, byte for byte.

// The quote list asked for one record in a js template: only its "total:" is read.
std::string QuoteListTotalUrl(const Settings& settings);
// The quote list with a page size of the universe total.
std::string QuoteListRecordsUrl(const Settings& settings, const std::string& totalText);
// The data-API list QGQP_LB, page 1 with a page size of the universe total, so the whole
// list arrives in one response.
std::string DataApiListUrl(const Settings& settings, const std::string& totalText);
// The THS F10 page `page` ("company.html", "concept.html") of `code`.
std::string ThsPageUrl(const Settings& settings, const std::string& code, const char* page);
// The F10 shareholder research of `code` on the exchange `prefix`.
std::string ShareholderResearchUrl(const Settings& settings, const std::string& prefix, const std::string& code);
