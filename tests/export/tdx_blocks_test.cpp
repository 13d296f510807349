#include "export/tdx_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "web/gbk_codec.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::chrono::sys_seconds kToday = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

std::string Record(const std::string& nameGbk, const std::string& file) {
    std::string bytes(kBlockRecordSize, '\0');
    bytes.replace(0, nameGbk.size(), nameGbk);
    bytes.replace(kBlockFileNameOffset, file.size(), file);
    return bytes;
}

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

HaldrunBlock Block(const std::string& nameUtf8, const std::string& file, std::vector<std::string> codes) {
    HaldrunBlock block{Gbk(nameUtf8), file, {}};
    for (const std::string& code : codes) block.stocks.push_back({code[0] == '6' ? '1' : '0', code});
    return block;
}

// A TDX folder as TDX leaves it: the user's list with the watch list and two blocks of their own
// (one whose file name starts like Haldrun's, one whose name does), their files, and a file of TDX's.
class TdxBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tdx = fs::temp_directory_path() /
                fs::path(u8"haldrun-通达信-blocks-" + fs::path(std::to_string(std::random_device{}())).u8string());
        m_blocks = BlockFolder(m_tdx);
        std::string odd = Record(Gbk("我的龙头"), "LT");
        odd[kBlockFileNameOffset + 20] = '\x7f';  // bytes past the name's NUL are TDX's: kept
        m_userList = Record(Gbk("自选股"), "ZXG") + odd + Record(Gbk("HLDR 其实是我的"), "HLDRMINE") +
                     Record(Gbk("概·人形机器人"), "MYROBOT");
        m_userFiles = {{"ZXG.blk", "1600000\r\n0000001\r\n"},
                       {"LT.blk", "0300750\r\n"},
                       {"HLDRMINE.blk", "1601318\r\n"},
                       {"MYROBOT.blk", "0002050\r\n"},
                       {"blocknew.dat", std::string("\x01\x02\x00\x03", 4)}};
        Write(list(), m_userList);
        for (const auto& [name, bytes] : m_userFiles) Write(m_blocks / name, bytes);
    }
    void TearDown() override { fs::remove_all(m_tdx); }

    fs::path list() const { return m_blocks / "blocknew.cfg"; }

    TdxBlocksResult write(std::vector<HaldrunBlock> blocks, bool remove = false,
                          std::chrono::sys_seconds now = kToday) const {
        return WriteTdxBlocks({m_tdx, std::move(blocks), now, remove, [] { return false; }});
    }

    // Every byte the user made is as it was.
    void expectUserUntouched() const {
        const std::string bytes = Read(list());
        ASSERT_GE(bytes.size(), m_userList.size());
        EXPECT_EQ(bytes.substr(0, m_userList.size()), m_userList);
        for (const auto& [name, content] : m_userFiles) EXPECT_EQ(Read(m_blocks / name), content) << name;
    }

    // Haldrun's records after the user's: file name, display name (GBK).
    std::vector<std::pair<std::string, std::string>> ours() const {
        std::vector<std::pair<std::string, std::string>> found;
        const auto records = ParseBlockList(Read(list()));
        EXPECT_TRUE(records);
        if (!records) return found;
        for (size_t i = 4; i < records->size(); ++i) found.push_back({(*records)[i].fileName, (*records)[i].name});
        return found;
    }

    std::set<std::string> ourFiles() const {
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(m_blocks)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("HLDR", 0) == 0 && name != "HLDRMINE.blk") files.insert(name);
        }
        return files;
    }

    fs::path m_tdx;
    fs::path m_blocks;
    std::string m_userList;
    std::vector<std::pair<std::string, std::string>> m_userFiles;
};

}  // namespace

TEST_F(TdxBlocksTest, WritesOurBlocksAfterTheUsersAndRemovesThemByteForByte) {
    const auto first = write({Block("概·人形机器人", "HLDR0001", {"000001", "600000", "300750"}),
                              Block("概·固态电池", "HLDR0002", {"002594"}), Block("变·30日内解禁", "HLDRX2", {})});
    ASSERT_TRUE(first) << first.error().message;
    expectUserUntouched();
    // The user's own 「概·人形机器人」 keeps its name: ours becomes another.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"HLDR0001", Gbk("概·人形机器人~2")}, {"HLDR0002", Gbk("概·固态电池")}, {"HLDRX2", Gbk("变·30日内解禁")}};
    EXPECT_EQ(ours(), expected);
    EXPECT_EQ(Read(m_blocks / "HLDR0001.blk"), "0000001\r\n1600000\r\n0300750\r\n");
    EXPECT_EQ(Read(m_blocks / "HLDRX2.blk"), "");
    EXPECT_EQ(first->written, 3);
    EXPECT_EQ(first->kept, 4);
    EXPECT_EQ(first->largest, 3);
    EXPECT_TRUE(first->backedUp);
    EXPECT_EQ(Read(m_blocks / "blocknew.cfg.bak"), m_userList);
    EXPECT_NE(first->message.find("3 个"), std::string::npos) << first->message;

    // The next evening: a concept gone, one new; the gone block loses record and file.
    const auto second =
        write({Block("概·人形机器人", "HLDR0001", {"000001"}), Block("概·低空经济", "HLDR0003", {"600000"})});
    ASSERT_TRUE(second) << second.error().message;
    expectUserUntouched();
    EXPECT_EQ(second->removed, 2);
    EXPECT_FALSE(second->backedUp);  // once a day
    EXPECT_EQ(Read(m_blocks / "blocknew.cfg.bak"), m_userList);
    EXPECT_EQ(ourFiles(), (std::set<std::string>{"HLDR0001.blk", "HLDR0003.blk"}));
    EXPECT_EQ(ours().size(), 2u);

    const auto removed = write({}, true);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(Read(list()), m_userList);
    expectUserUntouched();
    EXPECT_TRUE(ourFiles().empty());
    EXPECT_EQ(removed->removed, 2);
}

TEST_F(TdxBlocksTest, NamesAreCutToFortyEightBytesAndStayUnique) {
    std::vector<std::string> taken = {Gbk("概·甲")};
    const std::string longName = Gbk("概·一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    const std::string cut = UniqueBlockName(longName, taken);
    EXPECT_LE(cut.size(), kBlockNameBytes);
    EXPECT_EQ(cut, longName.substr(0, 48));  // two-byte characters after the four bytes of 「概·」
    const std::string again = UniqueBlockName(longName + Gbk("另一个"), taken);
    EXPECT_NE(again, cut);
    EXPECT_LE(again.size(), kBlockNameBytes);
    EXPECT_EQ(again.substr(again.size() - 2), "~2");
    EXPECT_EQ(UniqueBlockName(Gbk("概·甲"), taken), Gbk("概·甲~2"));
    EXPECT_EQ(UniqueBlockName(Gbk("概·甲"), taken), Gbk("概·甲~3"));
    // An odd number of bytes left: the cut never splits a character.
    const std::string odd = "a" + Gbk("一二三四五六七八九十一二三四五六七八九十一二三四五");
    EXPECT_EQ(UniqueBlockName(odd, taken).size(), 47u);

    for (const char* ours : {"HLDR0001", "HLDR123456", "hldr0042", "HLDRX1"})
        EXPECT_TRUE(IsHaldrunBlockFile(ours)) << ours;
    for (const char* users : {"HLDR", "HLDR01", "HLDRMINE", "HLDR1234567", "HLDRX", "HLDRX12", "ZXG", "XHLDR0001"})
        EXPECT_FALSE(IsHaldrunBlockFile(users)) << users;
    EXPECT_EQ(ConceptBlockFileName(7), "HLDR0007");
    EXPECT_EQ(ConceptBlockFileName(12345), "HLDR12345");
}

// Lists TDX would not have written are left alone, every file with them; the others are handled.
TEST(TdxBlockListTable, OddListsAreHandledOrLeftAlone) {
    struct Case {
        const char* what;
        std::optional<std::string> list;  // none: no blocknew.cfg at all
        bool written;
        const char* words;  // in the refusal
    };
    const Case cases[] = {
        {"missing file", std::nullopt, true, ""},
        {"empty file", std::string(), true, ""},
        {"cut record", Record(Gbk("自选股"), "ZXG").substr(0, 119), false, "120"},
        {"a record and a half", Record("A", "A") + Record("B", "B").substr(0, 60), false, "120"},
        {"non-ASCII file name", Record(Gbk("自选股"), "ZXG") + Record("A", Gbk("概念")), false, "ASCII"},
        {"a user block named like ours", Record(Gbk("概·固态电池"), "HLDRFOO"), true, ""},
    };
    for (const Case& c : cases) {
        const fs::path tdx =
            fs::temp_directory_path() / ("haldrun-blocks-table-" + std::to_string(std::random_device{}()));
        fs::create_directories(BlockFolder(tdx));
        if (c.list) Write(BlockFolder(tdx) / "blocknew.cfg", *c.list);
        Write(BlockFolder(tdx) / "HLDRFOO.blk", "1600000\r\n");
        const auto result =
            WriteTdxBlocks({tdx, {Block("概·固态电池", "HLDR0001", {"600000"})}, kToday, false, [] { return false; }});
        EXPECT_EQ(result.has_value(), c.written) << c.what;
        EXPECT_EQ(Read(BlockFolder(tdx) / "HLDRFOO.blk"), "1600000\r\n") << c.what;
        if (c.written) {
            const auto records = ParseBlockList(Read(BlockFolder(tdx) / "blocknew.cfg"));
            ASSERT_TRUE(records) << c.what;
            ASSERT_FALSE(records->empty()) << c.what;
            EXPECT_EQ(records->back().fileName, "HLDR0001") << c.what;
            std::set<std::string> names;
            for (const BlockRecord& record : *records) EXPECT_TRUE(names.insert(record.name).second) << c.what;
            EXPECT_EQ(Read(BlockFolder(tdx) / "blocknew.cfg").substr(0, c.list ? c.list->size() : 0),
                      c.list.value_or(std::string()))
                << c.what;
        } else {
            EXPECT_EQ(result.error().kind, ErrorKind::Refused) << c.what;
            EXPECT_NE(result.error().message.find(c.words), std::string::npos)
                << c.what << ": " << result.error().message;
            EXPECT_NE(result.error().message.find("blocknew.cfg"), std::string::npos) << result.error().message;
            EXPECT_EQ(Read(BlockFolder(tdx) / "blocknew.cfg"), *c.list) << c.what;
            EXPECT_FALSE(fs::exists(BlockFolder(tdx) / "HLDR0001.blk")) << c.what;
            EXPECT_FALSE(fs::exists(BlockFolder(tdx) / "blocknew.cfg.bak")) << c.what;
        }
        fs::remove_all(tdx);
    }
}

TEST_F(TdxBlocksTest, NothingIsWrittenWhileTdxRuns) {
    for (const bool remove : {false, true}) {
        const auto result = WriteTdxBlocks(
            {m_tdx, {Block("概·固态电池", "HLDR0001", {"600000"})}, kToday, remove, [] { return true; }});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::Refused);
        EXPECT_NE(result.error().message.find("关闭通达信"), std::string::npos) << result.error().message;
        EXPECT_NE(result.error().message.find(remove ? "export --blocks --remove" : "export --blocks"),
                  std::string::npos);
        EXPECT_EQ(Read(list()), m_userList);
        EXPECT_TRUE(ourFiles().empty());
    }
    EXPECT_FALSE(WriteTdxBlocks({m_tdx / "nowhere", {}, kToday, false, [] { return false; }}));
    EXPECT_FALSE(WriteTdxBlocks({fs::path(), {}, kToday, false, [] { return false; }}));
}

#ifndef _WIN32
namespace {

// Blocks of one writer: `count` blocks of its own file numbers, `stocks` stocks each.
std::vector<HaldrunBlock> WriterBlocks(int firstNumber, int count, int stocks, int round) {
    std::vector<HaldrunBlock> blocks;
    for (int i = 0; i < count; ++i) {
        HaldrunBlock block{Gbk("概·") + "w" + std::to_string(firstNumber) + "-" + std::to_string(i),
                           ConceptBlockFileName(firstNumber + i),
                           {}};
        for (int s = 0; s < stocks; ++s) block.stocks.push_back({'1', std::to_string(600000 + (s + round) % 4000)});
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace

// Two processes writing their own sets at once (a run and an export, say): after every round the
// list names exactly one writer's blocks, each with its file, and no other file of ours is left.
TEST_F(TdxBlocksTest, TwoWritersAtOnceLoseNoBlock) {
    constexpr int kRounds = 12;
    constexpr int kBlocks = 20;
    struct Child {
        pid_t pid = -1;
        int go = -1;
        int done = -1;
    };
    const auto start = [this](int firstNumber) {
        int go[2];
        int done[2];
        if (::pipe(go) != 0 || ::pipe(done) != 0) return Child{};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            ::close(done[0]);
            char byte = 0;
            for (int round = 0; ::read(go[0], &byte, 1) == 1; ++round) {
                const char answer = write(WriterBlocks(firstNumber, kBlocks, 200, round)) ? 'y' : 'n';
                if (::write(done[1], &answer, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(done[1]);
        return Child{pid, go[1], done[0]};
    };
    Child children[] = {start(1), start(101)};
    for (const Child& child : children) ASSERT_GT(child.pid, 0);
    for (int round = 0; round < kRounds; ++round) {
        for (const Child& child : children) ASSERT_EQ(::write(child.go, "r", 1), 1);
        for (const Child& child : children) {
            char answer = 0;
            ASSERT_EQ(::read(child.done, &answer, 1), 1);
            EXPECT_EQ(answer, 'y') << "round " << round;
        }
        expectUserUntouched();
        const auto listed = ours();
        ASSERT_EQ(listed.size(), static_cast<size_t>(kBlocks)) << "round " << round;
        const std::string first = listed.front().first;
        std::set<std::string> files;
        for (const auto& [file, name] : listed) {
            EXPECT_EQ(file.substr(0, 6), first.substr(0, 6)) << "round " << round << ": two writers' blocks mixed";
            files.insert(file + ".blk");
        }
        ASSERT_EQ(ourFiles(), files) << "round " << round;
    }
    for (const Child& child : children) {
        ::close(child.go);
        ::close(child.done);
    }
    for (const Child& child : children) {
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// A writer killed at any moment leaves the old list or the new, each listed block with its file.
TEST_F(TdxBlocksTest, KilledWriterLeavesTheOldListOrTheNew) {
    const std::vector<HaldrunBlock> a = WriterBlocks(1, 24, 100, 0);
    const std::vector<HaldrunBlock> b = WriterBlocks(201, 24, 100, 1);
    ASSERT_TRUE(write(b));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(write(a));
    // Kills fall anywhere in two writes: among the block files, at the list, among the removals.
    const auto span = std::max<long long>(
        2000,
        2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    std::mt19937 random(std::random_device{}());
    int sawNew = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int round = 0;; ++round) (void)write(round % 2 == 0 ? b : a);
        }
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        expectUserUntouched();
        const auto listed = ours();
        ASSERT_EQ(listed.size(), 24u) << "attempt " << attempt;
        const bool isNew = listed.front().first == ConceptBlockFileName(201);
        sawNew += isNew ? 1 : 0;
        for (const auto& [file, name] : listed) {
            ASSERT_TRUE(fs::exists(m_blocks / (file + ".blk"))) << file;
            EXPECT_EQ(file.substr(0, 6), listed.front().first.substr(0, 6));
        }
        // The next writer starts from what is there.
        ASSERT_TRUE(write(a));
    }
    RecordProperty("killedAfterTheNewList", sawNew);
}
#endif
