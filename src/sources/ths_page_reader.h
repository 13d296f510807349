#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reading today's THS F10 pages and writing what the collectors read. Texts are UTF-8 here;
// the pages travel as GBK.

// The main business of a company page: the value after "主营业务：" in its own element
// (span, a or p), tags removed, on one line; empty when the page has none.
std::string ReadMainBusiness(std::string_view page);
// The concept names of a concept page's "gnContent" table, in page order.
std::vector<std::string> ReadConceptNames(std::string_view page);

// A page in the shape the main-business collector reads: the text in the sixth plain span.
std::string LegacyCompanyPage(const std::string& mainBusiness);
// A page in the shape the concept collector reads: one <li><a tag="NAME">NAME</a></li> per name.
std::string LegacyConceptPage(const std::vector<std::string>& names);

// THS turns a client away with 403 and "Nginx forbidden".
bool IsForbiddenPage(int status, std::string_view page);
// A captcha page, or a page that asks for one; told apart from a real page only by what the
// real page holds.
bool MentionsCaptcha(std::string_view page);
