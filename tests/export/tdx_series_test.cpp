/*
 * Covers the series files for TDX: eight-byte records of a date and a float, one file for each
 * market and code, in a folder for each data number. MergeSeries() and ParseSeries() are first
 * checked as a pair on bytes in memory. WriteTdxSeries() then runs on a temporary folder, where
 * the same points are written twice and removed again. Those steps build on each other's files, so
 * their order matters.
 */
#include "export/tdx_series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// An absent file gives an empty string, which is also a valid series without points, so absence
// has to be asked of fs::exists().
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

class TdxSeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tdx = fs::temp_directory_path() / ("haldrun-series-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_tdx / "T0002" / "signals");
    }
    void TearDown() override { fs::remove_all(m_tdx); }
    fs::path m_tdx;
};

}  // namespace

TEST(TdxSeriesFormat, RecordsAreLittleEndianDateAndFloatByAscendingDate) {
    // The points are given newest first, so finding the June record at the front shows the
    // sorting.
    const std::string bytes = MergeSeries({}, {{20260930, 456543.0f}, {20260630, 1.5f}});
    ASSERT_EQ(bytes.size(), 16u);
    // 20260630 = 0x01352716; 1.5f = 0x3FC00000.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x16\x27\x35\x01\x00\x00\xC0\x3F", 8));
    const auto points = ParseSeries(bytes);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 2u);
    EXPECT_EQ((*points)[1].date, 20260930);
    EXPECT_EQ((*points)[1].value, 456543.0f);
    // 12 bytes are one record and a half, which is an error; zero bytes are a series without
    // points.
    EXPECT_FALSE(ParseSeries(bytes.substr(0, 12)));
    EXPECT_TRUE(ParseSeries("")->empty());

    // A date already there takes the new value; every other date stays.
    const auto merged = ParseSeries(MergeSeries(*points, {{20260930, 7.0f}, {20261231, 8.0f}}));
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->size(), 3u);
    EXPECT_EQ((*merged)[0].date, 20260630);
    EXPECT_EQ((*merged)[0].value, 1.5f);
    EXPECT_EQ((*merged)[1].value, 7.0f);
    EXPECT_EQ((*merged)[2].date, 20261231);
}

TEST_F(TdxSeriesTest, KeepsEarlierDatesLeavesDamagedAndForeignFilesAlone) {
    const fs::path folder = SeriesFolder(m_tdx, 240);
    const std::string earlier = MergeSeries({}, {{20250331, 100.0f}});
    Write(folder / "1_600000.dat", earlier);
    Write(folder / "0_000001.dat", std::string(12, '\x01'));  // not whole records
    const std::string foreign = MergeSeries({}, {{20260101, 3.0f}});
    Write(SeriesFolder(m_tdx, 241) / "1_600000.dat", foreign);  // another data number
    Write(folder / "notes.txt", "mine");

    // A stock's file is named by market and code, so '1' and 600000 lead to 1_600000.dat. The
    // empty last member is the list of numbers to remove.
    TdxSeriesRequest request{m_tdx,
                             {{240,
                               {{'1', "600000", {{20260930, 5.0f}}},
                                {'0', "000001", {{20260930, 6.0f}}},
                                {'2', "920001", {{20260930, 7.0f}}}}}},
                             {}};
    const auto first = WriteTdxSeries(request);
    ASSERT_TRUE(first) << first.error().message;
    // 600000 is extended and 920001 gets a new file. 000001 meets the 12 damaged bytes, is counted
    // apart and does not stop the others.
    EXPECT_EQ(first->written, 2);
    EXPECT_EQ(first->damaged, 1);
    EXPECT_NE(first->message.find("1 个文件不是 8 字节记录的整数倍"), std::string::npos) << first->message;
    EXPECT_EQ(Read(folder / "1_600000.dat"), MergeSeries({{20250331, 100.0f}}, {{20260930, 5.0f}}));
    EXPECT_EQ(Read(folder / "0_000001.dat"), std::string(12, '\x01'));
    EXPECT_EQ(Read(folder / "2_920001.dat"), MergeSeries({}, {{20260930, 7.0f}}));
    EXPECT_EQ(Read(SeriesFolder(m_tdx, 241) / "1_600000.dat"), foreign);

    const auto again = WriteTdxSeries(request);
    ASSERT_TRUE(again);
    // Merging the same points again gives the same bytes, so neither of the two files is
    // rewritten.
    EXPECT_EQ(again->written, 0);
    EXPECT_EQ(again->unchanged, 2);

    // Removing takes the stocks' files of the number only.
    const auto removed = WriteTdxSeries({m_tdx, {}, {240}});
    ASSERT_TRUE(removed) << removed.error().message;
    // The damaged file goes as well, hence 3, while notes.txt keeps the folder in place.
    EXPECT_EQ(removed->removed, 3);
    EXPECT_FALSE(fs::exists(folder / "1_600000.dat"));
    EXPECT_EQ(Read(folder / "notes.txt"), "mine");
    EXPECT_EQ(Read(SeriesFolder(m_tdx, 241) / "1_600000.dat"), foreign);
    fs::remove(folder / "notes.txt");
    // 240 has no stock files left and 999 never had a folder; neither makes the request fail.
    ASSERT_TRUE(WriteTdxSeries({m_tdx, {}, {240, 999}}));
    EXPECT_FALSE(fs::exists(folder));  // nothing else in it: the folder goes too
}
