#include "platform/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/utf8_path.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;

class ReadWholeFileTest : public testing::Test {
protected:
    void SetUp() override { m_folder = FreshTestFolder("haldrun-read-file"); }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

TEST_F(ReadWholeFileTest, ReadsEveryByteUnderAChineseFolderName) {
    const fs::path folder = m_folder / PathFromUtf8("通达信 数据");
    fs::create_directories(folder);
    const fs::path file = folder / PathFromUtf8("主营业务.txt");
    // GBK bytes, a NUL, CR LF and no line end at the end: nothing is translated or cut.
    constexpr char kBytes[] = "\xd6\xf7\xd3\xaa\0|\r\n1|600000|\xff";
    const std::string bytes(kBytes, sizeof kBytes - 1);
    std::ofstream(file, std::ios::binary) << bytes;
    const Expected<std::string> read = ReadWholeFile(file);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, bytes);
}

TEST_F(ReadWholeFileTest, AMissingFileIsAFileErrorNamingIt) {
    const fs::path file = m_folder / PathFromUtf8("没有的文件.ini");
    const Expected<std::string> read = ReadWholeFile(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ErrorKind::File);
    EXPECT_EQ(read.error().message, "无法读取文件：" + DisplayPath(file));
}

}  // namespace
