#include "collect/watch_first.h"

#include <unordered_map>

namespace {

constexpr std::size_t kNamedAtMost = 20;

const char* MarketName(const std::string& market) {
    if (market == "1") return "沪";
    if (market == "2") return "北";
    return "深";
}

}  // namespace

bool AsksWatchListFirst(const CategoryEntry& category) {
    if (category.input != CategoryInput::PerStock) return false;
    for (int p = 0; p < category.passes; ++p) {
        if (KindEntry(category.pass[static_cast<std::size_t>(p)].kind).site != ValueSite::Ths) return false;
    }
    return true;
}

WatchMatch MatchWatchList(const Universe& list, const std::vector<WatchStock>& watch) {
    WatchMatch match;
    if (watch.empty()) return match;
    std::unordered_map<std::string, const UniverseStock*> listed;
    listed.reserve(list.stocks.size());
    for (const UniverseStock& stock : list.stocks) listed.emplace(stock.marketFlag + stock.code, &stock);
    for (const WatchStock& stock : watch) {
        const auto found = listed.find(stock.market + stock.code);
        if (found == listed.end()) {
            match.missing.push_back(stock);
        } else {
            match.stocks.push_back(*found->second);
        }
    }
    return match;
}

std::string MissingWatchStocksMessage(const std::vector<WatchStock>& missing) {
    std::string names;
    for (std::size_t i = 0; i < missing.size() && i < kNamedAtMost; ++i) {
        if (i > 0) names += "、";
        names += missing[i].code + "（" + MarketName(missing[i].market) + "）";
    }
    if (missing.size() > kNamedAtMost) names += " 等";
    return "自选股中有 " + std::to_string(missing.size()) +
           " 只不在本次的股票列表中（指数、已退市或代码已变更），未先取：" + names + "。";
}
