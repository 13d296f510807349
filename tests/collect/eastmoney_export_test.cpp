#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "collect/circulating_shareholders.h"
#include "sample_market.h"
#include "sources/legacy/document_reader.h"
#include "support/holder_change_text.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

namespace fs = std::filesystem;

struct CliResult {
    int status = -1;
    std::string out;
};

// haldrun-cli as the user runs it: its own process, its own settings file.
CliResult RunCli(const std::string& arguments) {
    const std::string command = std::string(HALDRUN_BIN_DIR) + "/haldrun-cli " + arguments + " 2>/dev/null";
    CliResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExportedFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALDRUN_BIN_DIR) / "haldrun-cli")) << "build haldrun-cli first";
        SampleMarketOptions options;
        options.stocks = 12;
        options.seed = 7;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        m_dir = fs::temp_directory_path() / ("haldrun-eastmoney-export-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        std::ofstream(m_dir / "market.ini")
            << m_market->settingsIni() << "StorePath=" << (m_dir / "store.sqlite").string() << "\n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    CliResult Export(int category) {
        return RunCli("run --category " + std::to_string(category) + " --quiet --settings '" +
                      (m_dir / "market.ini").string() + "' --export '" + m_dir.string() + "'");
    }

    static std::string Head(const SampleStock& stock) {
        return (stock.exchangePrefix == "sh" ? "1|" : stock.exchangePrefix == "sz" ? "0|" : "2|") + stock.code + "|";
    }

    std::unique_ptr<SampleMarket> m_market;
    fs::path m_dir;
};

TEST_F(ExportedFile, CirculatingShareholdersByteForByte) {
    std::string expected;
    for (const int pass : {1, 2}) {
        for (const SampleStock& stock : m_market->stocks()) {
            int number = pass == 1 ? 200 : 210;
            for (size_t i = 0; i < stock.holders.size() && i < 10; ++i) {
                const SampleHolder& holder = stock.holders[i];
                const std::string tail =
                    pass == 1 ? Gbk(holder.gdmc) + "|" + NumberToText(SharesInWan(Gbk(holder.cgs)))
                              : HolderChangeText(Gbk(holder.zj), Gbk(holder.bdbl)) + "|" + Gbk(holder.zltgbcgbl);
                expected += Gbk(Head(stock)) + std::to_string(++number) + "|" + tail + "\r\n";
            }
        }
    }
    const CliResult cli = Export(5);
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(cli.out, "流通股东数据更新完毕！\n数据导出完成！\n" + (m_dir / "流通股东.txt").string() + "\n");
    EXPECT_EQ(ReadBytes(m_dir / "流通股东.txt"), expected);
}

TEST_F(ExportedFile, RestrictedUnlocksByteForByte) {
    std::string expected;
    for (const int pass : {1, 2}) {
        for (const SampleStock& stock : m_market->stocks()) {
            const SampleUnlock none;
            const SampleUnlock& unlock = stock.unlocks.empty() ? none : stock.unlocks.front();
            const std::string first = pass == 2             ? unlock.jjgzltgbbl
                                      : unlock.jjsl.empty() ? "该公司暂无限售解禁"
                                                            : unlock.jjsj;
            const std::string second = pass == 2 ? unlock.gplx : unlock.jjsl;
            const int number = pass == 1 ? 221 : 223;
            expected += Gbk(Head(stock) + std::to_string(number) + "|" + first + "|0.000\r\n");
            expected += Gbk(Head(stock) + std::to_string(number + 1) + "|" + second + "|0.000\r\n");
        }
    }
    const CliResult cli = Export(6);
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(cli.out, "限售解禁数据更新完毕！\n数据导出完成！\n" + (m_dir / "限售解禁.txt").string() + "\n");
    EXPECT_EQ(ReadBytes(m_dir / "限售解禁.txt"), expected);
}

TEST_F(ExportedFile, MainForceCostLinesHaveNoDataNumberOnItemOne) {
    const CliResult cli = Export(4);
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(cli.out, "主控成本数据更新完毕！\n数据导出完成！\n" + (m_dir / "主控成本.txt").string() + "\n");
    const std::string file = ReadBytes(m_dir / "主控成本.txt");
    size_t start = 0;
    for (const SampleStock& stock : m_market->stocks()) {
        const size_t end = file.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = GbkToUtf8(file.substr(start, end - start));
        EXPECT_TRUE(line.starts_with(Head(stock) + "行业内:")) << line;
        EXPECT_TRUE(line.ends_with("元|0.000")) << line;
        start = end + 2;
    }
    EXPECT_EQ(start, file.size());
}

}  // namespace
