#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/utf8_path.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

namespace {

TEST(ParseSettings, ReadsEveryKeyOverTheDefaults) {
    const SettingsResult result = ParseSettings(
        "\xEF\xBB\xBF# the sample market\r\n"
        "[haldrun]\r\n"
        "QuoteListHost=127.0.0.1:8080\r\n"
        "QuoteListToken = 0123456789abcdef0123456789abcdef\r\n"
        "\r\n"
        "; THS\n"
        "ThsF10Host=127.0.0.1:8080/ths\n"
        "DataApiHost=https://127.0.0.1:8443\n"
        "DataApiToken=fedcba9876543210fedcba9876543210\n"
        "F10Host=127.0.0.1:8080/PC_HSF10\n"
        "PauseMilliseconds=0");
    ASSERT_TRUE(result) << result.error().message;
    const Settings& s = result->settings;
    EXPECT_EQ(s.quoteListHost, "127.0.0.1:8080");
    EXPECT_EQ(s.quoteListToken, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(s.thsF10Host, "127.0.0.1:8080/ths");
    EXPECT_EQ(s.dataApiHost, "https://127.0.0.1:8443");
    EXPECT_EQ(s.dataApiToken, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(s.f10Host, "127.0.0.1:8080/PC_HSF10");
    EXPECT_EQ(s.pauseMilliseconds, 0);

    const SettingsResult partial = ParseSettings("ThsF10Host=ths.local\n");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->settings.thsF10Host, "ths.local");
    EXPECT_EQ(partial->settings.quoteListHost, Settings{}.quoteListHost);
    EXPECT_EQ(partial->settings.pauseMilliseconds, 5000);
    EXPECT_EQ(partial->settings.noDataRefreshDays, 1);
}

struct BadLine {
    const char* name;
    const char* text;
    const char* mentions;  // the error names the key (or the line)
};

class ParseSettingsError : public testing::TestWithParam<BadLine> {};

TEST_P(ParseSettingsError, NamesTheKeyAndTheLine) {
    const SettingsResult result = ParseSettings(std::string("QuoteListHost=a.b\n") + GetParam().text);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error().message.find(GetParam().mentions), std::string::npos) << result.error().message;
    EXPECT_NE(result.error().message.find("第 2 行"), std::string::npos) << result.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseSettingsError,
    testing::Values(BadLine{"UnknownKey", "QuoteHost=x", "QuoteHost"},
                    BadLine{"KeyInOtherCase", "quotelisthost=x", "quotelisthost"},
                    BadLine{"SpaceInValue", "ThsF10Host=a b", "ThsF10Host"},
                    BadLine{"TabInValue", "F10Host=a\tb", "F10Host"},
                    BadLine{"ControlCharacter", "DataApiToken=ab\x01", "DataApiToken"},
                    BadLine{"EmptyValue", "DataApiHost=", "DataApiHost"},
                    BadLine{"PauseNotANumber", "PauseMilliseconds=5s", "PauseMilliseconds"},
                    BadLine{"PauseNegative", "PauseMilliseconds=-1", "PauseMilliseconds"},
                    BadLine{"PauseTooLarge", "PauseMilliseconds=99999999999", "PauseMilliseconds"},
                    BadLine{"PauseOverADay", "PauseMilliseconds=86400001", "24 小时"},
                    BadLine{"BanPauseOverADay", "ThsBanPauseMilliseconds=2147483647", "ThsBanPauseMilliseconds"},
                    BadLine{"RetryPastLongLong", "EastMoneyRetryMilliseconds=99999999999999999999", "不能大于"},
                    BadLine{"NoDataDaysNegative", "NoDataRefreshDays=-1", "NoDataRefreshDays"},
                    BadLine{"ReplaceEveningsZero", "NoDataReplaceEvenings=0", "NoDataReplaceEvenings"},
                    BadLine{"ChangeNumbersOverCategory5", "ChangeFirstDataNumber=196", "201–232"},
                    BadLine{"ChangeNumbersOverCategory1", "ChangeFirstDataNumber=1", "ChangeFirstDataNumber"},
                    BadLine{"ChangeNumbersPastFourDigits", "ChangeFirstDataNumber=9995", "ChangeFirstDataNumber"},
                    BadLine{"ChangeDaysZero", "ChangeDays=0", "ChangeDays"},
                    BadLine{"SeriesOverTheSelectorsNumbers", "SeriesFirstNumber=48", "2–50"},
                    BadLine{"SeriesOverCategory5", "SeriesFirstNumber=230", "201–232"},
                    BadLine{"SeriesPastFourDigits", "SeriesFirstNumber=9998", "SeriesFirstNumber"},
                    BadLine{"SeriesOverTheChanges", "SeriesFirstNumber=236", "ChangeFirstDataNumber 的六个数据编号"},
                    BadLine{"BlockConceptsUnknown", "BlockConcepts=some", "all、min 或 none"},
                    BadLine{"BlockMinStocksZero", "BlockMinStocks=0", "BlockMinStocks"},
                    BadLine{"WatchDaysNegative", "WatchRefreshDays=-1", "WatchRefreshDays"},
                    BadLine{"WatchBlocksControl", "WatchBlocks=a\x01b", "WatchBlocks"},
                    BadLine{"NoEquals", "PauseMilliseconds", "="}),
    [](const testing::TestParamInfo<BadLine>& row) { return std::string(row.param.name); });

TEST(ApplySetting, OneOverrideAtATime) {
    Settings settings;
    EXPECT_TRUE(ApplySetting(settings, "PauseMilliseconds", "250"));
    EXPECT_EQ(settings.pauseMilliseconds, 250);
    EXPECT_TRUE(ApplySetting(settings, "EastMoneyCooldownMilliseconds", "86400000"));  // a day is allowed
    EXPECT_EQ(settings.eastMoneyCooldownMilliseconds, 86400000);
    // Category 9's six numbers may sit right beside the fixed ones.
    EXPECT_TRUE(ApplySetting(settings, "ChangeFirstDataNumber", "195"));
    EXPECT_TRUE(ApplySetting(settings, "ChangeFirstDataNumber", "233"));
    EXPECT_EQ(settings.changeFirstDataNumber, 233);
    // A file of before the series keeps loading with its category 9 numbers where the default
    // series would be; only a series number set beside them must keep clear of them.
    EXPECT_TRUE(ApplySetting(settings, "ChangeFirstDataNumber", "240"));
    EXPECT_FALSE(ApplySetting(settings, "SeriesFirstNumber", "244"));
    EXPECT_TRUE(ApplySetting(settings, "SeriesFirstNumber", "246"));
    EXPECT_FALSE(ApplySetting(settings, "ChangeFirstDataNumber", "241"));
    EXPECT_TRUE(ApplySetting(settings, "ChangeFirstDataNumber", "233"));
    const Expected<void> unknown = ApplySetting(settings, "Pause", "1");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("Pause"), std::string::npos);
    EXPECT_FALSE(ApplySetting(settings, "QuoteListHost", "a\nb"));
    EXPECT_EQ(settings.quoteListHost, Settings{}.quoteListHost);
    // TDX lets a block's name hold spaces.
    EXPECT_TRUE(ApplySetting(settings, "WatchBlocks", "短线 龙头，长线"));
    EXPECT_EQ(settings.watchBlocks, "短线 龙头，长线");
    EXPECT_EQ(Settings{}.watchRefreshDays, 1);
}

TEST(SourceBase, HostGetsHttpUnlessItBringsAScheme) {
    EXPECT_EQ(SourceBase("basic.10jqka.com.cn"), "http://basic.10jqka.com.cn");
    EXPECT_EQ(SourceBase("127.0.0.1:80/PC_HSF10"), "http://127.0.0.1:80/PC_HSF10");
    EXPECT_EQ(SourceBase("https://example.org"), "https://example.org");
    EXPECT_EQ(SourceBase("http://example.org:81"), "http://example.org:81");
}

// Each test gets its own folders and its own user settings folder.
class LoadSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = FreshTestFolder("haldrun-settings");
        std::filesystem::create_directories(m_root / "bin");
        std::filesystem::create_directories(m_root / "config" / kUserConfigSubfolder);
        m_userConfig.emplace(kUserConfigVariable, Utf8FromPath(m_root / "config"));
    }
    void TearDown() override {
        m_userConfig.reset();
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& text) {
        std::ofstream(m_root / relative, std::ios::binary) << text;
        return m_root / relative;
    }
    // Where the user's settings file is looked for.
    static std::filesystem::path userIni() {
        return std::filesystem::path("config") / kUserConfigSubfolder / "haldrun.ini";
    }
    std::string binDir() const { return Utf8FromPath(m_root / "bin"); }

    std::filesystem::path m_root;
    std::optional<ScopedEnvironment> m_userConfig;
};

TEST_F(LoadSettingsTest, ExplicitThenBesideTheExecutableThenUserConfigThenDefaults) {
    EXPECT_EQ(LoadSettings(std::nullopt, binDir())->path, "");
    EXPECT_EQ(LoadSettings(std::nullopt, binDir())->settings.thsF10Host, Settings{}.thsF10Host);

    const auto user = write(userIni(), "ThsF10Host=user\n");
    EXPECT_EQ(LoadSettings(std::nullopt, binDir())->settings.thsF10Host, "user");
    EXPECT_EQ(LoadSettings(std::nullopt, binDir())->path, Utf8FromPath(user));

    write("bin/haldrun.ini", "ThsF10Host=beside\n");
    EXPECT_EQ(LoadSettings(std::nullopt, binDir())->settings.thsF10Host, "beside");

    const auto explicitFile = write("mine.ini", "ThsF10Host=explicit\n");
    const SettingsResult result = LoadSettings(Utf8FromPath(explicitFile), binDir());
    EXPECT_TRUE(result);
    EXPECT_EQ(result->settings.thsF10Host, "explicit");
    EXPECT_EQ(result->path, Utf8FromPath(explicitFile));
}

TEST_F(LoadSettingsTest, UnreadableOrBadFileIsAnErrorNamingIt) {
    const std::string missing = Utf8FromPath(m_root / "missing.ini");
    SettingsResult result = LoadSettings(missing, binDir());
    EXPECT_FALSE(result);
    EXPECT_NE(result.error().message.find(missing), std::string::npos) << result.error().message;

    result = LoadSettings(Utf8FromPath(m_root), binDir());  // a folder
    EXPECT_FALSE(result);

    const auto bad = write(userIni(), "PauseMilliseconds=soon\n");
    result = LoadSettings(std::nullopt, binDir());
    EXPECT_FALSE(result);
    EXPECT_NE(result.error().message.find(Utf8FromPath(bad)), std::string::npos) << result.error().message;
    EXPECT_NE(result.error().message.find("PauseMilliseconds"), std::string::npos) << result.error().message;
}

// Paths as Windows users write them: saved by Notepad as GBK, copied from Explorer in
// quotes, or relative to the settings file.
TEST_F(LoadSettingsTest, PathValuesAsUsersWriteThem) {
    std::filesystem::create_directories(m_root / "sub");
    const std::string chinese = Utf8FromPath(m_root / PathFromUtf8("数据") / PathFromUtf8("库.sqlite"));
    const auto gbk = write("sub/gbk.ini", Gbk("; 设置\r\nStorePath=" + chinese + "\r\nTdxFolder=\"tdx 目录\"\r\n"));
    SettingsResult result = LoadSettings(Utf8FromPath(gbk), binDir());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->settings.storePath, chinese);
    EXPECT_EQ(result->settings.tdxFolder, Utf8FromPath(m_root / "sub" / PathFromUtf8("tdx 目录")));

    const auto relative = write("sub/relative.ini", "StorePath=data/h.sqlite\nTdxFolder=../tdx\n");
    result = LoadSettings(Utf8FromPath(relative), binDir());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->settings.storePath, Utf8FromPath(m_root / "sub" / "data" / "h.sqlite"));
    EXPECT_EQ(result->settings.tdxFolder, Utf8FromPath(m_root / "tdx"));

    // UTF-8 stays UTF-8, and an absolute path stays as written.
    const auto utf8 = write("sub/utf8.ini", "StorePath=\"" + chinese + "\"\n");
    result = LoadSettings(Utf8FromPath(utf8), binDir());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->settings.storePath, chinese);
}

TEST(ApplySetting, OnePairOfQuotesAroundAPathOnly) {
    Settings s;
    ASSERT_TRUE(ApplySetting(s, "TdxFolder", "\"C:\\Program Files\\new_tdx\""));
    EXPECT_EQ(s.tdxFolder, "C:\\Program Files\\new_tdx");
    ASSERT_TRUE(ApplySetting(s, "StorePath", "\"\"x\"\""));
    EXPECT_EQ(s.storePath, "\"x\"");
    const Expected<void> empty = ApplySetting(s, "StorePath", "\"\"");
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().message.find("StorePath"), std::string::npos) << empty.error().message;
}

}  // namespace
