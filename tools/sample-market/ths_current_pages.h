#pragma once

#include <string>

#include "sample_stock.h"

// Today's THS F10 company and concept pages of a stock, and the pages THS answers a fast
// walker with. Most pages are GBK declaring "gbk", some declare "gb2312", a few declare
// nothing, and a few are UTF-8 declaring "utf-8".
class ThsCurrentPages {
public:
    // The charset the stock's pages declare ("gbk", "gb2312", "utf-8"), empty when none.
    static std::string charset(const SampleStock& stock);
    // The Content-Type header that goes with it.
    static std::string contentType(const SampleStock& stock);

    // The fields sit in "#detail table td" cells as <strong>主营业务：</strong><span>…</span>;
    // some values are wrapped in <a> or <p> instead; a look-alike summary outside #detail comes
    // first. No main-business cell when the stock has none.
    static std::string companyPage(const SampleStock& stock);
    // Section #concept: table.gnContent rows with td.gnName (clid) and the explanation in the next
    // tr.extend_content or td.wider; section #other (其他概念): td.gnStockList cells with cid or
    // tag="其他概念-…"; on some stocks a 新兴概念 table of td.gnStockList cells, or both kinds in one
    // table. The stock's concepts appear in page order.
    static std::string conceptPage(const SampleStock& stock);
    // The body of a 403 ban answer.
    static std::string forbiddenPage();
    // The verification page THS sometimes shows a banned client instead, with status 200.
    static std::string captchaPage();
    // The bodies of 401 and 429 answers.
    static std::string statusPage(int status);
};
