#include "export/tdx_block_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "web/gbk_codec.h"

namespace fs = std::filesystem;

namespace {

std::string Record(const std::string& nameGbk, const std::string& file) {
    std::string bytes(kBlockRecordSize, '\0');
    bytes.replace(0, nameGbk.size(), nameGbk);
    bytes.replace(kBlockFileNameOffset, file.size(), file);
    return bytes;
}

TEST(TdxBlockRead, RecordsKeepNameFileAndBytes) {
    std::string cfg = Record(Gbk("自选股"), "ZXG") + Record(Gbk("我的龙头"), "LT");
    cfg[kBlockFileNameOffset + 10] = '\x7f';  // bytes after the name's NUL are TDX's own: kept, not read
    cfg[kBlockFileNameOffset + 3] = '\0';
    const auto records = ParseBlockList(cfg);
    ASSERT_TRUE(records) << records.error().message;
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].name, Gbk("自选股"));
    EXPECT_EQ((*records)[0].fileName, "ZXG");
    EXPECT_EQ((*records)[0].bytes, cfg.substr(0, kBlockRecordSize));
    EXPECT_EQ((*records)[1].fileName, "LT");
    EXPECT_TRUE(ParseBlockList("")->empty());
}

TEST(TdxBlockRead, RefusesWhatDoesNotParseAsDescribed) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut record", Record("A", "A").substr(0, 119)},
        {"one record and a half", Record("A", "A") + Record("B", "B").substr(0, 60)},
        {"empty file name", Record("A", "")},
        {"non-ASCII file name", Record("A", Gbk("概念"))},
        {"path in the file name", Record("A", "..\\x")},
    };
    for (const auto& c : cases) {
        const auto records = ParseBlockList(c.bytes);
        ASSERT_FALSE(records) << c.what;
        EXPECT_EQ(records.error().kind, ErrorKind::Refused) << c.what;
    }
}

TEST(TdxBlockRead, StocksOfAnyLineEnd) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> stocks;  // market digit + code
        int skipped;
    };
    const Case cases[] = {
        {"CR LF", "1600000\r\n0000001\r\n", {"1600000", "0000001"}, 0},
        {"LF, no last end", "1600000\n2920001", {"1600000", "2920001"}, 0},
        {"CR only", "1600000\r0000001\r", {"1600000", "0000001"}, 0},
        {"blank lines and a repeat", "\r\n1600000\r\n\r\n1600000\r\n", {"1600000"}, 0},
        {"junk lines", "1600000\r\n9600000\r\n160000\r\nabcdefg\r\n", {"1600000"}, 3},
        {"empty", "", {}, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseBlockStocks(c.bytes);
        std::vector<std::string> got;
        for (const auto& s : parsed.stocks) got.push_back(std::string(1, s.market) + s.code);
        EXPECT_EQ(got, c.stocks) << c.what;
        EXPECT_EQ(parsed.skipped, c.skipped) << c.what;
    }
}

TEST(TdxBlockRead, FilesInTheTdxFolder) {
    const fs::path tdx = fs::path(::testing::TempDir()) / "tdx_block_read";
    fs::remove_all(tdx);
    EXPECT_TRUE(ReadBlockList(tdx)->empty()) << "a missing block list is an empty one";
    EXPECT_FALSE(ReadBlockStocks(tdx, "ZXG"));
    fs::create_directories(BlockFolder(tdx));
    std::ofstream(BlockFolder(tdx) / "blocknew.cfg", std::ios::binary) << Record(Gbk("自选股"), "ZXG");
    std::ofstream(BlockFolder(tdx) / "ZXG.blk", std::ios::binary) << "1600519\r\n";
    const auto records = ReadBlockList(tdx);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    const auto stocks = ReadBlockStocks(tdx, (*records)[0].fileName);
    ASSERT_TRUE(stocks);
    ASSERT_EQ(stocks->stocks.size(), 1u);
    EXPECT_EQ(stocks->stocks[0].code, "600519");
    std::ofstream(BlockFolder(tdx) / "blocknew.cfg", std::ios::binary) << "short";
    EXPECT_EQ(ReadBlockList(tdx).error().kind, ErrorKind::Refused);
    fs::remove_all(tdx);
}

}  // namespace
