#include "export/tdx_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/utf8_path.h"
#include "web/gbk_codec.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::chrono::sys_seconds kToday = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
const std::chrono::sys_seconds kTomorrow = kToday + std::chrono::hours(24);

ResultList::Row Row(const std::string& code, const std::string& number, const std::string& text) {
    return {"", code[0] == '6' ? "1" : "0", code, number, text, "0.000"};
}

class TdxMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A Chinese folder name, as TDX installs often have.
        m_tdx = fs::temp_directory_path() /
                fs::path(u8"haldrun-通达信-" + fs::path(std::to_string(std::random_device{}())).u8string());
        fs::create_directories(m_tdx / "T0002");
        m_file = ExternUserFile(m_tdx);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_file, fs::perms::owner_all, ec);
        fs::remove_all(m_tdx);
    }

    // Appended to the path, not to its narrow string: on Windows that string loses the Chinese.
    fs::path backupFile() const {
        fs::path backup = m_file;
        backup += ".bak";
        return backup;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void Write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    TdxMergeResult merge(std::vector<ResultList::Row> rows, std::vector<std::string> numbers = {},
                         std::chrono::sys_seconds now = kToday, std::optional<std::string> dataNumber = {}) {
        return MergeIntoExternUser({m_tdx, std::move(rows), std::move(dataNumber), std::move(numbers), now});
    }
    // Refused with a message naming the file; the file's bytes and the backup are as they were.
    void expectUntouched(const TdxMergeResult& result, const std::string& words, const std::string& before) {
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(words), std::string::npos) << result.error().message;
        EXPECT_NE(result.error().message.find("extern_user.txt"), std::string::npos) << result.error().message;
        EXPECT_EQ(Read(m_file), before);
        EXPECT_FALSE(fs::exists(backupFile()));
    }

    fs::path m_tdx;
    fs::path m_file;
};

}  // namespace

TEST_F(TdxMergeTest, NewFileHoldsFiveFieldLinesInGbkCrLf) {
    const std::string text = Gbk("主营业务：银行|证券");
    const TdxMergeResult result =
        merge({Row("000001", Gbk("空值"), text), Row("600000", Gbk("空值"), std::string(400, 'x'))}, {}, kToday, "5");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->written, 2);
    EXPECT_FALSE(result->backedUp);
    const std::string bytes = Read(m_file);
    const std::string first = "0|000001|5|" + Gbk("主营业务：银行｜证券") + "|0.000\r\n";
    ASSERT_EQ(bytes.substr(0, first.size()), first);
    const std::string second = bytes.substr(first.size());
    EXPECT_EQ(second.size(), 254u + 2u);
    EXPECT_EQ(second.substr(0, 11), "1|600000|5|");
    EXPECT_EQ(second.substr(second.size() - 8), "|0.000\r\n");
}

TEST_F(TdxMergeTest, ReplacesEveryLineOfItsNumbersAndKeepsTheRestInOrder) {
    const std::string foreignLine = "1|600000|7|" + Gbk("筹码集中") + "\x80|1.000\r\n";  // kept byte for byte
    Write(m_file, "0|000001|5|old main business|0.000\r\n" + foreignLine +
                      "0|000002|5|old of another stock|0.000\n"  // LF alone, as a hand edit may leave it
                      "0|000001|201|holder|12.5\r\n"
                      "0|000003|6|a number the category also writes|0.000\r\n"
                      "a note of the user\r\n"
                      "0|000003|5|last|0.000");  // no line end
    const TdxMergeResult result = merge({Row("000001", "5", "new"), Row("600000", "5", "new too")}, {"5", "6"});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->replaced, 4);
    EXPECT_EQ(result->kept, 3);
    EXPECT_TRUE(result->backedUp);
    EXPECT_EQ(Read(m_file), foreignLine +
                                "0|000001|201|holder|12.5\r\n"
                                "a note of the user\r\n"
                                "0|000001|5|new|0.000\r\n"
                                "1|600000|5|new too|0.000\r\n");
}

// The watch list's lines before the rest of a run: only their stocks' lines of the numbers go;
// the numbers' lines of every other stock, and an index under the same digits in the other
// market, stay where they are.
TEST_F(TdxMergeTest, OnlyTheirStocksReplacesTheLinesOfTheRowsStocks) {
    const std::string before =
        "0|000001|2|old main business|0.000\r\n"
        "1|000001|2|an index's line|0.000\r\n"
        "0|000002|2|another stock's|0.000\r\n"
        "0|000001|3|old concepts|0.000\r\n"
        "0|000001|7|foreign|0.000\r\n"
        "0|000002|3|another stock's concepts|0.000\r\n";
    Write(m_file, before);
    TdxMergeRequest request{m_tdx, {Row("000001", "2", "new"), Row("000001", "3", "new,")}, {}, {"2", "3"}, kToday};
    request.onlyTheirStocks = true;
    const TdxMergeResult result = MergeIntoExternUser(request);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->replaced, 2);
    EXPECT_EQ(result->kept, 4);
    EXPECT_EQ(Read(m_file),
              "1|000001|2|an index's line|0.000\r\n"
              "0|000002|2|another stock's|0.000\r\n"
              "0|000001|7|foreign|0.000\r\n"
              "0|000002|3|another stock's concepts|0.000\r\n"
              "0|000001|2|new|0.000\r\n"
              "0|000001|3|new,|0.000\r\n");
    EXPECT_EQ(Read(backupFile()), before);

    // The whole category afterwards replaces every line of its numbers, as without the first merge.
    const TdxMergeResult whole = merge({Row("000001", "2", "new"), Row("000001", "3", "new,")}, {"2", "3"});
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(Read(m_file),
              "0|000001|7|foreign|0.000\r\n"
              "0|000001|2|new|0.000\r\n"
              "0|000001|3|new,|0.000\r\n");
    EXPECT_EQ(Read(backupFile()), before) << "backed up once a day";
}

// A file saved with old Mac line ends, or with its line ends mixed, is read line by line: the
// category's stale lines go, every other line is kept.
TEST_F(TdxMergeTest, CrOnlyAndMixedLineEndsAreLineEnds) {
    const std::string foreign = "0|000001|201|" + Gbk("筹码") + "|12.5";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // One CR-only line that begins like a category-2 line must not swallow the rest.
        {"CR only", "0|000001|2|stale|0.000\r" + foreign + "\r1|600000|9|kept|0.000\r"},
        {"mixed", "0|000001|2|stale|0.000\n" + foreign + "\r\n1|600000|9|kept|0.000\r0|000002|2|stale too|0.000"},
    };
    for (const auto& c : cases) {
        Write(m_file, c.bytes);
        const TdxMergeResult result = merge({Row("000001", "2", "new")});
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        EXPECT_EQ(Read(m_file), foreign + "\r\n1|600000|9|kept|0.000\r\n0|000001|2|new|0.000\r\n") << c.name;
        EXPECT_EQ(result->kept, 2) << c.name;
    }
}

TEST_F(TdxMergeTest, BacksUpOnceADay) {
    Write(m_file, "0|000001|3|morning|0.000\r\n");
    ASSERT_TRUE(merge({Row("000001", "3", "noon")}));
    const fs::path backup = backupFile();
    EXPECT_EQ(Read(backup), "0|000001|3|morning|0.000\r\n");

    const TdxMergeResult again = merge({Row("000001", "3", "evening")});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_FALSE(again->backedUp);
    EXPECT_EQ(Read(backup), "0|000001|3|morning|0.000\r\n");

    const TdxMergeResult nextDay = merge({Row("000001", "3", "next day")}, {}, kTomorrow);
    ASSERT_TRUE(nextDay) << nextDay.error().message;
    EXPECT_TRUE(nextDay->backedUp);
    EXPECT_EQ(Read(backup), "0|000001|3|evening|0.000\r\n");
    EXPECT_EQ(Read(m_file), "0|000001|3|next day|0.000\r\n");
}

TEST_F(TdxMergeTest, WritesThroughASymbolicLinkAndKeepsTheMode) {
    const fs::path real = m_tdx / "shared" / "extern_user.txt";
    Write(real, "0|000001|2|old|0.000\r\n0|000001|9|kept|0.000\r\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(m_file.parent_path());
    std::error_code ec;
    fs::create_symlink("../../shared/extern_user.txt", m_file, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

    const TdxMergeResult result = merge({Row("000001", "2", "new")});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(Read(real), "0|000001|9|kept|0.000\r\n0|000001|2|new|0.000\r\n");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary is left beside either name.
    for (const fs::path& folder : {real.parent_path(), m_file.parent_path()}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const fs::path extension = entry.path().extension();
            EXPECT_TRUE(extension == ".txt" || extension == ".bak" || extension == ".lock") << entry.path();
        }
    }
}

TEST_F(TdxMergeTest, ReadOnlyFileIsLeftUntouched) {
    const std::string before = "0|000001|2|old|0.000\r\n";
    Write(m_file, before);
    fs::permissions(m_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    expectUntouched(merge({Row("000001", "2", "new")}), "只读", before);
}

TEST_F(TdxMergeTest, FileThatIsNotGbkTextIsLeftUntouched) {
    const std::u16string utf16 = u"\uFEFF0|000001|2|主营|0.000\r\n";
    const std::string utf16Bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    const std::string cases[] = {
        utf16Bytes,
        "0|000001|2|\xE4\xB8\xAD\r\n",  // UTF-8: the character's last byte pairs with CR
        "\xEF\xBB\xBF"
        "0|000001|2|x|0.000\r\n",  // a UTF-8 byte-order mark
        "0|000001|2|broken \xFF|0.000\r\n",
        "0|000001|2|cut off \xD6",
    };
    for (const std::string& before : cases) {
        Write(m_file, before);
        expectUntouched(merge({Row("000001", "2", "new")}), "不是 GBK 文本", before);
    }
}

TEST_F(TdxMergeTest, RefusesWithoutATdxFolderRowsOrANumber) {
    Write(m_file, "0|000001|2|old|0.000\r\n");
    expectUntouched(merge({}, {"2"}), "没有可合并的数据", "0|000001|2|old|0.000\r\n");
    expectUntouched(merge({Row("000001", Gbk("空值"), "new")}), "不是数字", "0|000001|2|old|0.000\r\n");
    // The lock beside the file cannot be made: the merge says where, and touches nothing.
    fs::path lock = m_file;
    lock += ".lock";
    fs::remove(lock);
    fs::create_directories(lock);
    const std::u8string folder = m_file.parent_path().u8string();
    expectUntouched(merge({Row("000001", "2", "new")}),
                    "无法在 " + std::string(folder.begin(), folder.end()) + " 建立锁文件", "0|000001|2|old|0.000\r\n");
    fs::remove(lock);
    fs::remove_all(m_tdx / "T0002");
    const TdxMergeResult result = merge({Row("000001", "2", "new")});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("不是通达信目录"), std::string::npos) << result.error().message;
    EXPECT_FALSE(fs::exists(m_file));
}

// The changes category's quiet day: no rows clear its numbers, so yesterday's changes do not
// linger in TDX; the other lines stay.
TEST_F(TdxMergeTest, EmptyChangesClearTheirNumbers) {
    Write(m_file, "0|000001|233|old concepts|2\r\n0|000001|2|main business|0.000\r\n0|000002|238|old unlock|10\r\n");
    const TdxMergeRequest request = [this] {
        Settings settings;
        settings.tdxFolder = Utf8FromPath(m_tdx);
        return MergeRequestFor(*FindCategory(9), 1, settings, {}, kToday);
    }();
    const TdxMergeResult result = MergeIntoExternUser(request);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->written, 0);
    EXPECT_EQ(result->replaced, 2);
    EXPECT_EQ(Read(m_file), "0|000001|2|main business|0.000\r\n");
}

#ifndef _WIN32
// Two processes merge different categories into one file at the same moment, round after round
// (a window and a CLI run, say): after every round the file holds the new lines of both and every
// foreign line. The file is big enough that an unserialised merge reads it before the other's
// replace lands.
TEST_F(TdxMergeTest, MergesOfTwoProcessesAtOnceKeepEveryLine) {
    constexpr int kRounds = 50;
    constexpr int kStocks = 200;
    constexpr int kForeign = 5000;
    std::string foreign;
    for (int i = 0; i < kForeign; ++i) foreign += "0|" + std::to_string(300000 + i) + "|201|foreign line|1.000\r\n";
    Write(m_file, foreign);

    struct Child {
        pid_t pid = -1;
        int go = -1;    // a byte starts a round
        int done = -1;  // 'y' or 'n' ends it
    };
    const auto start = [this](const std::string& number) {
        int go[2];
        int done[2];
        if (::pipe(go) != 0 || ::pipe(done) != 0) return Child{};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            ::close(done[0]);
            char byte = 0;
            for (int round = 0; ::read(go[0], &byte, 1) == 1; ++round) {
                std::vector<ResultList::Row> rows;
                for (int i = 0; i < kStocks; ++i) {
                    rows.push_back(Row(std::to_string(600000 + i), number, "round " + std::to_string(round)));
                }
                const bool ok = MergeIntoExternUser({m_tdx, std::move(rows), {}, {number}, kToday}).has_value();
                const char answer = ok ? 'y' : 'n';
                if (::write(done[1], &answer, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(done[1]);
        return Child{pid, go[1], done[0]};
    };
    Child children[] = {start("2"), start("5")};
    for (const Child& child : children) ASSERT_GT(child.pid, 0);

    for (int round = 0; round < kRounds; ++round) {
        for (const Child& child : children) ASSERT_EQ(::write(child.go, "r", 1), 1);
        for (const Child& child : children) {
            char answer = 0;
            ASSERT_EQ(::read(child.done, &answer, 1), 1);
            EXPECT_EQ(answer, 'y') << "round " << round;
        }
        const std::string bytes = Read(m_file);
        ASSERT_EQ(bytes.compare(0, foreign.size(), foreign), 0) << "round " << round << ": foreign lines lost";
        for (const char* number : {"2", "5"}) {
            const std::string mark = std::string("|") + number + "|round " + std::to_string(round) + "|";
            size_t found = 0;
            for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) ++found;
            ASSERT_EQ(found, static_cast<size_t>(kStocks)) << "round " << round << ", data number " << number;
        }
        ASSERT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), kForeign + 2 * kStocks) << "round " << round;
    }
    // All closed first: the second child holds the first one's pipe ends too.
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
#endif

namespace {

struct RequestCase {
    const char* name;
    int category;
    int dataNumberItem;
    std::optional<std::string> dataNumber;
    std::vector<std::string> dataNumbers;
};

class MergeRequestForTable : public testing::TestWithParam<RequestCase> {};

TEST_P(MergeRequestForTable, DataNumbersFollowTheEntrysRule) {
    const RequestCase& c = GetParam();
    const std::vector<ResultList::Row> rows{Row("600000", "9", "x")};
    Settings settings;
    settings.tdxFolder = "tdx";
    const TdxMergeRequest request =
        MergeRequestFor(*FindCategory(c.category), c.dataNumberItem, settings, rows, kToday);
    EXPECT_EQ(request.dataNumber, c.dataNumber);
    EXPECT_EQ(request.dataNumbers, c.dataNumbers);
    EXPECT_EQ(request.rows, rows);
    EXPECT_EQ(request.tdxFolder, fs::path("tdx"));
    EXPECT_EQ(request.now, kToday);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergeRequestForTable,
    testing::Values(RequestCase{"PassNumbersIgnoreTheSelector", 1, 4, std::nullopt, {"2", "3"}},
                    RequestCase{"SelectorItemOneIsTheCategorysNumber", 2, 1, "2", {"2"}},
                    RequestCase{"SelectorItemOneOfCost", 4, 1, "4", {"4"}},
                    RequestCase{"SelectorItem", 3, 7, "7", {"7"}},
                    RequestCase{"RowsKeepTheirOwnOverTheRange", 8, 3, std::nullopt, {"229", "230", "231", "232"}},
                    RequestCase{
                        "ChangesFromTheirSetting", 9, 3, std::nullopt, {"233", "234", "235", "236", "237", "238"}}),
    [](const testing::TestParamInfo<RequestCase>& row) { return std::string(row.param.name); });

}  // namespace
