#include "export/tdx_watch_list.h"

#include <algorithm>
#include <set>
#include <utility>

#include "export/tdx_block_read.h"
#include "platform/utf8_path.h"
#include "web/gbk_codec.h"

namespace {

constexpr const char* kWatchListFile = "ZXG";

std::string Trimmed(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    return std::string(first, text.end());
}

// Adds a block's stocks that are not yet in the list; counts the lines that are no stock.
void Take(const BlockStocks& block, std::set<std::pair<std::string, std::string>>& seen, TdxWatchList& list,
          int& skipped) {
    skipped += block.skipped;
    for (const BlockStock& stock : block.stocks) {
        WatchStock watched{std::string(1, stock.market), stock.code};
        if (seen.emplace(watched.market, watched.code).second) list.stocks.push_back(std::move(watched));
    }
}

}  // namespace

std::vector<std::string> WatchBlockNames(const std::string& setting) {
    std::vector<std::string> names;
    std::string text = setting;
    for (std::size_t at = text.find("，"); at != std::string::npos; at = text.find("，", at)) text.replace(at, 3, ",");
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string name = Trimmed(text.substr(start, end - start));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

TdxWatchList ReadTdxWatchList(const std::filesystem::path& tdxFolder, const std::vector<std::string>& blockNames) {
    TdxWatchList list;
    std::set<std::pair<std::string, std::string>> seen;
    int skipped = 0;
    bool unread = false;
    if (Expected<BlockStocks> own = ReadBlockStocks(tdxFolder, kWatchListFile)) {
        Take(*own, seen, list, skipped);
    } else {
        unread = true;
        list.messages.push_back("没有读到通达信的自选股（" + own.error().message + "）。");
    }
    if (!blockNames.empty()) {
        Expected<std::vector<BlockRecord>> blocks = ReadBlockList(tdxFolder);
        if (!blocks) {
            unread = true;
            list.messages.push_back("没有读到通达信的板块列表，设置 WatchBlocks 中的板块未先取（" +
                                    blocks.error().message + "）。");
        } else {
            for (const std::string& name : blockNames) {
                const auto block = std::find_if(blocks->begin(), blocks->end(), [&](const BlockRecord& record) {
                    return GbkToUtf8(record.name) == name;
                });
                if (block == blocks->end()) {
                    list.messages.push_back("通达信的板块列表中没有名为“" + name +
                                            "”的板块（设置 WatchBlocks），已略过。");
                    continue;
                }
                if (Expected<BlockStocks> stocks = ReadBlockStocks(tdxFolder, block->fileName)) {
                    Take(*stocks, seen, list, skipped);
                } else {
                    unread = true;
                    list.messages.push_back("没有读到板块“" + name + "”的股票（" + stocks.error().message + "）。");
                }
            }
        }
    }
    if (skipped > 0) {
        list.messages.push_back("通达信的自选股和板块文件中有 " + std::to_string(skipped) +
                                " 行不是“市场数字 + 六位代码”，已略过。");
    }
    if (list.stocks.empty() && unread) list.messages.push_back("本次采集没有自选股，按股票列表的顺序进行。");
    return list;
}

WatchFirst WatchFirstOf(const Settings& settings, std::vector<std::string>& messages) {
    WatchFirst watch;
    if (settings.tdxFolder.empty()) return watch;
    TdxWatchList list = ReadTdxWatchList(PathFromUtf8(settings.tdxFolder), WatchBlockNames(settings.watchBlocks));
    messages.insert(messages.end(), list.messages.begin(), list.messages.end());
    watch.stocks = std::move(list.stocks);
    watch.refreshDays = settings.watchRefreshDays;
    return watch;
}
