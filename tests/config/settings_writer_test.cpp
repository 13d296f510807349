#include "config/settings_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/utf8_path.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct RoundTrip {
    const char* name;
    std::string before;
    std::vector<SettingChange> changes;
    std::string after;  // every byte the file must hold afterwards
};

std::ostream& operator<<(std::ostream& out, const RoundTrip& c) {
    return out << c.name;
}

const std::string kGbkNote = Gbk("; 通达信安装目录\r\n");

std::vector<RoundTrip> RoundTrips() {
    return {
        {"Utf8WithMarkCrLf",
         "\xEF\xBB\xBF; 设置\r\nThsIntervalMilliseconds=1500\r\n\r\n# comment\r\nChangeDays = 7\r\n",
         {{"ChangeDays", "10"}, {"ThsIntervalMilliseconds", "2000"}},
         "\xEF\xBB\xBF; 设置\r\nThsIntervalMilliseconds=2000\r\n\r\n# comment\r\nChangeDays = 10\r\n"},
        {"MarkBeforeTheKeyOnTheFirstLine",
         "\xEF\xBB\xBF"
         "ChangeDays=7\r\n",
         {{"ChangeDays", "3"}},
         "\xEF\xBB\xBF"
         "ChangeDays=3\r\n"},
        {"Utf8WithoutMarkLf",
         "ChangeDays=7\n; 注释\n\nNoDataRefreshDays=1\n",
         {{"NoDataRefreshDays", "2"}, {"TdxFolder", "/opt/通达信 新"}},
         "ChangeDays=7\n; 注释\n\nNoDataRefreshDays=2\nTdxFolder=/opt/通达信 新\n"},
        {"GbkCrLfKeepsItsBytesAndWritesGbk",
         kGbkNote + "# TdxFolder=C:\\new_tdx\r\nChangeDays=7\r\n",
         {{"TdxFolder", "D:\\通达信"}},
         kGbkNote + "# TdxFolder=C:\\new_tdx\r\n" + Gbk("TdxFolder=D:\\通达信\r\n") + "ChangeDays=7\r\n"},
        {"CommentedOutKeyGetsALineAfterItsLastComment",
         "; a\n# ChangeDays=7\n;ChangeDays = 9\nPauseMilliseconds=0\n",
         {{"ChangeDays", "5"}},
         "; a\n# ChangeDays=7\n;ChangeDays = 9\nChangeDays=5\nPauseMilliseconds=0\n"},
        {"ActiveKeyWinsOverItsComment",
         "# ChangeDays=7\nChangeDays=8\n",
         {{"ChangeDays", "9"}},
         "# ChangeDays=7\nChangeDays=9\n"},
        {"LastOfTwoLinesIsTheOneThatCounts",
         "ChangeDays=7\nChangeDays=8\n",
         {{"ChangeDays", "9"}},
         "ChangeDays=7\nChangeDays=9\n"},
        {"NewKeyAtTheEndOfAFileWithoutFinalLineEnd",
         "ChangeDays=7\r\n[x]\r\nPauseMilliseconds=0",
         {{"TdxMergeAfterRun", "1"}},
         "ChangeDays=7\r\n[x]\r\nPauseMilliseconds=0\r\nTdxMergeAfterRun=1\r\n"},
        {"SimilarKeysAreNotTouched", "# ChangeDaysOld=2\n; ChangeDay=3\n#ChangeDays2 = 4\n", {{"ChangeDays", "3"}}, ""},
        {"SpacesTabsAndTrailingBlanks", "  ChangeDays\t=\t 7   \n", {{"ChangeDays", "12"}}, "  ChangeDays\t=\t 12\n"},
        {"EmptyFile", "", {{"ChangeDays", "4"}}, ""},
    };
}

class SettingsRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// What the window writes keeps every other byte, and the CLI's reader takes the new values.
TEST_P(SettingsRoundTrip, KeepsEveryOtherByteAndReadsBack) {
    const RoundTrip& c = GetParam();
    const std::filesystem::path folder = FreshTestFolder("settings-writer");
    const std::filesystem::path file = folder / "haldrun.ini";
    WriteBytes(file, c.before);
    const Expected<void> written = WriteSettings(Utf8FromPath(file), c.changes);
    ASSERT_TRUE(written) << written.error().message;
    const std::string bytes = ReadBytes(file);
    if (!c.after.empty()) {
        EXPECT_EQ(bytes, c.after);
    } else {
        // No exact form given: the old bytes stay in front, one new line follows.
        ASSERT_TRUE(bytes.starts_with(c.before));
        const std::string added = bytes.substr(c.before.size());
        // An empty file has no line end of its own: the system's is taken.
#ifdef _WIN32
        const std::string end = c.before.empty() ? "\r\n" : "\n";
#else
        const std::string end = "\n";
#endif
        EXPECT_EQ(added, c.changes.front().key + "=" + c.changes.front().value + end);
    }
    const SettingsResult loaded = LoadSettings(Utf8FromPath(file), {});
    ASSERT_TRUE(loaded) << loaded.error().message;
    Settings expected;
    for (const SettingChange& change : c.changes) {
        ASSERT_TRUE(ApplySetting(expected, change.key, change.value));
    }
    EXPECT_EQ(loaded->settings.changeDays, expected.changeDays);
    EXPECT_EQ(loaded->settings.noDataRefreshDays, expected.noDataRefreshDays);
    EXPECT_EQ(loaded->settings.thsIntervalMilliseconds, expected.thsIntervalMilliseconds);
    // A relative folder (a drive-less one on Windows) lands beside the file.
    EXPECT_EQ(PathFromUtf8(loaded->settings.tdxFolder).filename(), PathFromUtf8(expected.tdxFolder).filename());
    EXPECT_EQ(loaded->settings.tdxMergeAfterRun, expected.tdxMergeAfterRun);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& row) { return std::string(row.param.name); });

// A bad value is refused with the reader's own message, and the file is not touched.
TEST(WriteSettings, RefusesWhatTheReaderRefuses) {
    const std::filesystem::path folder = FreshTestFolder("settings-writer-bad");
    const std::filesystem::path file = folder / "haldrun.ini";
    const std::string before = "ChangeDays=7\r\n";
    WriteBytes(file, before);
    const std::vector<SettingChange> cases[] = {
        {{"ChangeDays", "0"}},
        {{"ChangeDays", "400"}},
        {{"ChangeFirstDataNumber", "230"}},
        {{"NoDataRefreshDays", "一"}},
        {{"TdxFolder", "C:\\a\nChangeDays=1"}},  // a line end cannot add a line
        {{"ThsIntervalMilliseconds", ""}},
        {{"NoSuchKey", "1"}},
        {{"ChangeDays", "3"}, {"EastMoneyIntervalMilliseconds", "-1"}},  // one bad value stops all
    };
    for (const std::vector<SettingChange>& changes : cases) {
        Settings probe;
        Expected<void> expected;
        for (const SettingChange& change : changes) {
            expected = ApplySetting(probe, change.key, change.value);
            if (!expected) break;
        }
        ASSERT_FALSE(expected);
        const Expected<void> written = WriteSettings(Utf8FromPath(file), changes);
        ASSERT_FALSE(written) << changes.back().key;
        EXPECT_EQ(written.error().message, expected.error().message);
        EXPECT_EQ(ReadBytes(file), before);
    }
    std::filesystem::remove_all(folder);
}

TEST(WriteSettings, RefusesAFileWhoseOtherLinesDoNotRead) {
    const std::filesystem::path folder = FreshTestFolder("settings-writer-broken");
    const std::filesystem::path file = folder / "haldrun.ini";
    WriteBytes(file, "ChangeDays=7\nno equals here\n");
    const Expected<void> written = WriteSettings(Utf8FromPath(file), {{"ChangeDays", "3"}});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("第 2 行"), std::string::npos) << written.error().message;
    EXPECT_EQ(ReadBytes(file), "ChangeDays=7\nno equals here\n");
    std::filesystem::remove_all(folder);
}

TEST(WriteSettings, GbkFileRefusesWhatGbkCannotHold) {
    const std::filesystem::path folder = FreshTestFolder("settings-writer-gbk");
    const std::filesystem::path file = folder / "haldrun.ini";
    const std::string before = Gbk("; 中文\r\n");
    WriteBytes(file, before);
    const Expected<void> written = WriteSettings(Utf8FromPath(file), {{"TdxFolder", "C:\\\xF0\x9F\x98\x80"}});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("GBK"), std::string::npos);
    EXPECT_EQ(ReadBytes(file), before);
    std::filesystem::remove_all(folder);
}

// No settings file in use: the user's own is made, folder and all, and the lookup then finds it.
TEST(WriteSettings, CreatesTheUserSettingsFile) {
    const std::filesystem::path folder = FreshTestFolder("settings-writer-user");
    const ScopedEnvironment config(kUserConfigVariable, Utf8FromPath(folder / "config"));
#ifndef _WIN32
    const ScopedEnvironment home("HOME", Utf8FromPath(folder));
#endif
    const std::string file = SettingsFileToWrite({});
    EXPECT_EQ(PathFromUtf8(file), folder / "config" / kUserConfigSubfolder / "haldrun.ini");
    ASSERT_TRUE(RememberTdxMergeAfterRun({}, true));
    ASSERT_TRUE(WriteSettings(file, {{"ChangeDays", "5"}}));
    const SettingsResult loaded = LoadSettings(std::nullopt, Utf8FromPath(folder / "no-program-here"));
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(PathFromUtf8(loaded->path), PathFromUtf8(file));
    EXPECT_EQ(loaded->settings.tdxMergeAfterRun, 1);
    EXPECT_EQ(loaded->settings.changeDays, 5);
    ASSERT_TRUE(RememberTdxMergeAfterRun(loaded->path, false));
    EXPECT_EQ(LoadSettings(loaded->path, {})->settings.tdxMergeAfterRun, 0);
    EXPECT_EQ(SettingsFileToWrite("/elsewhere/haldrun.ini"), "/elsewhere/haldrun.ini");
    std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// A place that refuses new files (even to root): the settings file is a link into /proc, so the
// temporary beside its target cannot be made. The error names the file; the link stays.
TEST(WriteSettings, SaysWhenTheFileCannotBeWritten) {
    const std::filesystem::path folder = FreshTestFolder("settings-writer-refused");
    const std::filesystem::path file = folder / "haldrun.ini";
    std::filesystem::create_symlink("/proc/self/haldrun.ini", file);
    const Expected<void> written = WriteSettings(Utf8FromPath(file), {{"ChangeDays", "3"}});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.starts_with("无法写入设置文件 " + Utf8FromPath(file)))
        << written.error().message;
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(Utf8FromPath(entry.path().filename()));
    EXPECT_EQ(left, std::vector<std::string>{"haldrun.ini"});
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
