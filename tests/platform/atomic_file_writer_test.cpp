#include "platform/atomic_file_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/test_environment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

class AtomicFileWriterTest : public testing::Test {
protected:
    void SetUp() override { m_folder = FreshTestFolder("haldrun-atomic"); }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path pathOf(const std::string& name) const { return m_folder / PathFromUtf8(name); }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(Utf8FromPath(entry.path().filename()));
        return names;
    }

    fs::path m_folder;
};

TEST_F(AtomicFileWriterTest, ReplacesTheFileWithExactlyTheBytesWritten) {
    const fs::path target = pathOf("主营业务.txt");
    write(target, "old contents that are longer");
    AtomicFileWriter writer(target);
    EXPECT_TRUE(writer.write("1|600000|\xD7\xDB\xBA\xCF|0.000\r\n"));
    EXPECT_TRUE(writer.write(std::string(1, '\0') + "\n"));
    const Expected<void> result = writer.commit();
    EXPECT_TRUE(result) << result.error().message;
    EXPECT_EQ(read(target), std::string("1|600000|\xD7\xDB\xBA\xCF|0.000\r\n") + '\0' + "\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"主营业务.txt"});  // the Chinese name, and no temporary left
}

TEST_F(AtomicFileWriterTest, AbandonedOrFailedWritesLeaveTheOldFileAndNothingElse) {
    const fs::path target = pathOf("a.txt");
    write(target, "old");
    {
        AtomicFileWriter abandoned(target);
        abandoned.write("new");
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.txt"});

    const fs::path missing = pathOf("missing/b.txt");
    AtomicFileWriter writer(missing);
    EXPECT_FALSE(writer.write("x"));
    const Expected<void> result = writer.commit();
    EXPECT_FALSE(result);
    EXPECT_NE(result.error().message.find(Utf8FromPath(missing.parent_path())), std::string::npos)
        << result.error().message;

    fs::create_directory(pathOf("c.txt"));  // a folder cannot be replaced by a file
    AtomicFileWriter overFolder(pathOf("c.txt"));
    overFolder.write("x");
    const Expected<void> refused = overFolder.commit();
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error().message.find(Utf8FromPath(pathOf("c.txt"))), std::string::npos)
        << refused.error().message;
    EXPECT_EQ(entries().size(), 2u);  // a.txt and the folder
}

// A killed merge or export leaves its temporary beside the target; the next writer of that
// target removes it once it is a minute old, and leaves alone what may still be written: a
// young temporary, one a live writer holds, and the temporaries of other targets.
TEST_F(AtomicFileWriterTest, RemovesTheStaleTemporariesOfItsTarget) {
    const fs::path target = pathOf("extern_user.txt");
    write(target, "old");
    const auto age = [](const fs::path& path, int seconds) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    };
    // A writer still at work, whose temporary has not been touched for two minutes.
    AtomicFileWriter live(target);
    ASSERT_TRUE(live.write("live"));
    ASSERT_EQ(entries().size(), 2u);
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        if (entry.path() != target) age(entry.path(), 120);
    }
    const fs::path killed = pathOf(".extern_user.txt.haldrun-123456.tmp");
    const fs::path young = pathOf(".extern_user.txt.haldrun-42.tmp");
    const fs::path otherTarget = pathOf(".主营业务.txt.haldrun-7.tmp");
    const fs::path notOurs = pathOf(".extern_user.txt.123.tmp");
    for (const fs::path& path : {killed, young, otherTarget, notOurs}) write(path, "left over");
    for (const fs::path& path : {killed, otherTarget, notOurs}) age(path, 120);
    age(young, 20);

    AtomicFileWriter next(target);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(otherTarget));
    EXPECT_TRUE(fs::exists(notOurs));
    // The target, the three kept, the live writer's temporary and the next one's.
    EXPECT_EQ(entries().size(), 6u);
    EXPECT_TRUE(live.commit());
    EXPECT_EQ(read(target), "live");
    EXPECT_TRUE(next.write("next"));
    EXPECT_TRUE(next.commit());
    EXPECT_EQ(read(target), "next");
}

#ifdef _WIN32
// The importing program may hold the file open without letting it be replaced: the write
// must fail with the file's name and keep the old contents.
TEST_F(AtomicFileWriterTest, AFileHeldOpenIsNotReplaced) {
    const fs::path target = pathOf("held.txt");
    write(target, "old");
    const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    AtomicFileWriter writer(target);
    EXPECT_TRUE(writer.write("new"));
    const Expected<void> result = writer.commit();
    CloseHandle(held);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error().message.find(Utf8FromPath(target)), std::string::npos) << result.error().message;
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"held.txt"});
}
#else
TEST_F(AtomicFileWriterTest, KeepsTheModeAndWritesThroughASymbolicLink) {
    const fs::path real = pathOf("real.txt");
    write(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const fs::path link = pathOf("link.txt");
    fs::create_symlink("real.txt", link);  // relative, as a user would make it

    AtomicFileWriter writer(link);
    writer.write("new");
    EXPECT_TRUE(writer.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
    struct stat status {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}
#endif

TEST(Utf8Path, ChineseNamesSurviveTheRoundTrip) {
    const std::string name = "流通股东 ＋ é.txt";
    EXPECT_EQ(Utf8FromPath(PathFromUtf8(name)), name);
    EXPECT_EQ(Utf8FromPath(PathFromUtf8("D/导出目录") / PathFromUtf8(name)).size(), 2 + 13 + name.size());
}

}  // namespace
