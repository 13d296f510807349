#pragma once

#include <string>

#include "sample_stock.h"

// Today's THS F10 company and concept pages of a stock, and the pages THS answers a fast
// walker with; GBK as the site serves them.
class ThsCurrentPages {
public:
    // The fields sit in "#detail table td" cells as <strong>主营业务：</strong><span>…</span>;
    // some values are wrapped in <a> or <p> instead. No main-business cell when the stock has none.
    static std::string companyPage(const SampleStock& stock);
    // "table.gnContent" tables (common, then other concepts), rows in pairs: the first row's second
    // cell holds the concept name and a clid attribute, the next row the explanation.
    static std::string conceptPage(const SampleStock& stock);
    // The body of a 403 ban answer.
    static std::string forbiddenPage();
    // The verification page THS sometimes shows a banned client instead, with status 200.
    static std::string captchaPage();
};
