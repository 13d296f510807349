#include "sources/legacy/requests.h"

#include "sources/url_component.h"
#include "web/gbk_codec.h"

std::string QuoteListTotalUrl(const Settings& settings) {
    // The doubled slash, the empty parameter and the full-width comma are what the quote list
    // was always asked with; the address is GBK text like every other.
    return SourceBase(settings.quoteListHost) +
           "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)"
           "&sortRule=1&page=1&pageSize=1&&js=var%20FypozwIg={rank:[(x)]" +
           Gbk("，") + "total:(tot)}&token=" + settings.quoteListToken +
           "&jsName=quote_123&_g=0.628606915911589&_=1517381191240";
}

std::string QuoteListRecordsUrl(const Settings& settings, const std::string& totalText) {
    return SourceBase(settings.quoteListHost) +
           "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)"
           "&sortRule=1&page=1&pageSize=" +
           EncodeUrlComponent(totalText) + "&token=" + settings.quoteListToken;
}

std::string DataApiListUrl(const Settings& settings, const std::string& totalText) {
    return SourceBase(settings.dataApiHost) +
           "/em_mutisvcexpandinterface/api/js/get?type=QGQP_LB&token=" + settings.dataApiToken +
           "&cmd=&st=Code&sr=1&p=1&ps=" + EncodeUrlComponent(totalText) + "&filter=&rt=52791469";
}

std::string ThsPageUrl(const Settings& settings, const std::string& code, const char* page) {
    return SourceBase(settings.thsF10Host) + "/" + EncodeUrlComponent(code) + "/" + page;
}

std::string ShareholderResearchUrl(const Settings& settings, const std::string& prefix, const std::string& code) {
    return SourceBase(settings.f10Host) +
           "/ShareholderResearch/ShareholderResearchAjax?code=" + EncodeUrlComponent(prefix + code);
}
