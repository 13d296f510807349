/*
 * Covers WatchFirstOf(), which collects the stocks of the TDX watch list and of the blocks named
 * in the settings. Each case of the table puts its bytes into a fresh folder and compares the
 * stocks in order and the messages one by one. blocknew.cfg leads from a block's name to the .blk
 * file with its stocks. A part that is missing or cannot be read gives a message, and the rest is
 * still used.
 */
#include "export/tdx_watch_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "export/tdx_block_read.h"
#include "web/gbk_codec.h"

namespace fs = std::filesystem;

namespace {

// One record of blocknew.cfg: the GBK name at the start, the file name without .blk at its offset,
// zeros elsewhere. Each replace() puts in as many bytes as it takes out, so the size stays
// kBlockRecordSize. The name has to end before the offset of the file name.
std::string Record(const std::string& nameUtf8, const std::string& file) {
    std::string bytes(kBlockRecordSize, '\0');
    const std::string name = Utf8ToGbk(nameUtf8);
    bytes.replace(0, name.size(), name);
    bytes.replace(kBlockFileNameOffset, file.size(), file);
    return bytes;
}

struct WatchCase {
    const char* name;
    // An empty string is a file without stocks and gives no message, unlike a file that is not
    // there.
    std::optional<std::string> zxg;          // ZXG.blk's bytes; none: no file
    std::optional<std::string> blockList;    // blocknew.cfg's bytes; none: no file
    std::map<std::string, std::string> blk;  // other .blk files by name
    std::string watchBlocks;                 // the setting
    std::vector<std::string> stocks;         // market digit + code, in order
    std::vector<std::string> said;           // words each message must have, in order
};

class TdxWatchListTable : public testing::TestWithParam<WatchCase> {};

TEST_P(TdxWatchListTable, ReadsWhatThereIsAndSaysWhatIsNot) {
    const WatchCase& c = GetParam();
    const fs::path tdx = fs::temp_directory_path() / ("haldrun-watch-" + std::to_string(std::random_device{}()));
    fs::create_directories(BlockFolder(tdx));
    const auto write = [&](const std::string& file, const std::string& bytes) {
        std::ofstream(BlockFolder(tdx) / file, std::ios::binary) << bytes;
    };
    if (c.zxg) write("ZXG.blk", *c.zxg);
    if (c.blockList) write("blocknew.cfg", *c.blockList);
    for (const auto& [file, bytes] : c.blk) write(file + ".blk", bytes);

    Settings settings;
    settings.tdxFolder = tdx.string();
    settings.watchBlocks = c.watchBlocks;
    settings.watchRefreshDays = 2;
    std::vector<std::string> messages;
    const WatchFirst watch = WatchFirstOf(settings, messages);
    std::vector<std::string> stocks;
    // With the market digit in front, the index 1000001 and the stock 0000001 stay apart.
    for (const WatchStock& stock : watch.stocks) stocks.push_back(stock.market + stock.code);
    EXPECT_EQ(stocks, c.stocks);
    EXPECT_EQ(watch.refreshDays, 2);
    // The count comes first: an extra message fails the case, and the loop below cannot run past
    // the expected words.
    ASSERT_EQ(messages.size(), c.said.size()) << (messages.empty() ? "" : messages.front());
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_NE(messages[i].find(c.said[i]), std::string::npos) << messages[i];
    fs::remove_all(tdx);
}

// In BlocksFollowEachStockOnce the setting is split at the full-width comma but not at the space
// inside 短线 龙头. Its order counts, not that of the block list: 长线 gives 2920002, then 短线 龙头 gives
// 0000001, as 1600000 is already there from the watch list. In LfAndAJunkLine the line SH600001 is
// left out and counted in the message, and the lines around it are still read.
INSTANTIATE_TEST_SUITE_P(
    Lists, TdxWatchListTable,
    testing::Values(
        WatchCase{
            "MissingWatchList", std::nullopt, std::nullopt, {}, "", {}, {"没有读到通达信的自选股", "按股票列表的顺序"}},
        WatchCase{"Empty", "", std::nullopt, {}, "", {}, {}},
        WatchCase{"CrOnly", "1600000\r0000001\r", std::nullopt, {}, "", {"1600000", "0000001"}, {}},
        WatchCase{
            "LfAndAJunkLine", "1600000\nSH600001\n0300750", std::nullopt, {}, "", {"1600000", "0300750"}, {"1 行不是"}},
        WatchCase{"BeijingAndTheIndexOfTheSameDigits",
                  "2920001\r\n1000001\r\n0000001\r\n",
                  std::nullopt,
                  {},
                  "",
                  {"2920001", "1000001", "0000001"},
                  {}},
        WatchCase{"BlocksFollowEachStockOnce",
                  "1600000\r\n",
                  Record("自选股", "ZXG") + Record("短线 龙头", "DX") + Record("长线", "CX"),
                  {{"DX", "0000001\r\n1600000\r\n"}, {"CX", "2920002\r\n"}},
                  "长线，短线 龙头",
                  {"1600000", "2920002", "0000001"},
                  {}},
        WatchCase{"ABlockNameNoBlockHas",
                  "1600000\r\n",
                  Record("短线", "DX"),
                  {{"DX", "0000001\r\n"}},
                  "长线,短线",
                  {"1600000", "0000001"},
                  {"没有名为“长线”的板块"}},
        WatchCase{"ABlockWithoutItsFile",
                  std::nullopt,
                  Record("短线", "DX"),
                  {},
                  "短线",
                  {},
                  {"没有读到通达信的自选股", "没有读到板块“短线”", "按股票列表的顺序"}},
        WatchCase{"ABlockListThatDoesNotParse",
                  "1600000\r\n",
                  std::string(119, 'x'),
                  {},
                  "短线",
                  {"1600000"},
                  {"没有读到通达信的板块列表"}}),
    [](const testing::TestParamInfo<WatchCase>& row) { return std::string(row.param.name); });

TEST(TdxWatchList, NoTdxFolderNoWatchList) {
    std::vector<std::string> messages;
    // Without a folder in the settings there is no message either, unlike a folder that lacks its
    // watch list.
    EXPECT_TRUE(WatchFirstOf(Settings{}, messages).stocks.empty());
    EXPECT_TRUE(messages.empty());
    // Both kinds of comma separate, spaces around a name go, and empty or repeated names are
    // dropped, so these five pieces leave two.
    EXPECT_EQ(WatchBlockNames(" 短线 , 龙头，短线,, "), (std::vector<std::string>{"短线", "龙头"}));
}

}  // namespace
