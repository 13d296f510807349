#include "collect/data_api_universe.h"

#include "collect/run_frame.h"
#include "web/gbk_codec.h"

std::string DataApiListUrl(const Settings& settings, const std::string& totalText) {
    return SourceBase(settings.dataApiHost) +
           "/em_mutisvcexpandinterface/api/js/get?type=QGQP_LB&token=" + settings.dataApiToken +
           "&cmd=&st=Code&sr=1&p=1&ps=" + EncodeUrlComponent(totalText) + "&filter=&rt=52791469";
}

std::optional<std::vector<std::string>> FetchDataApiUniverse(CollectionRun& run, const std::string& totalText) {
    const FetchResult result = run.transport.get(DataApiListUrl(run.settings, totalText));
    JsonDocument& document = run.shared.dataApiDocument;
    // EastMoney answers in UTF-8; every text inside the program is GBK.
    const bool loaded = document.Load(Utf8ToGbk(result.body));
    if (result.failed || !loaded) return std::nullopt;
    std::vector<std::string> names;
    document.MemberNames({}, names);
    return names;
}

std::string DataApiRecordPath(const std::string& name) {
    return "['" + name + "']";
}
