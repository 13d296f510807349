#include "platform/evening_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

TEST(EveningTask, DefaultIsSevenPmBeijingInLocalTime) {
    const struct {
        std::chrono::seconds offset;
        EveningTime expected;
    } cases[] = {
        {hours(8), {19, 0}},  {hours(0), {11, 0}},   {hours(9), {20, 0}},  {hours(-5), {6, 0}},
        {hours(5) + minutes(30), {16, 30}}, {hours(14), {1, 0}}, {hours(-11), {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultEveningTime(c.offset), c.expected) << c.offset.count();
}

TEST(EveningTask, NextRunIsTheNextWeekdayAtTheTime) {
    const EveningTime seven{19, 0};
    const struct {
        int weekday, minute, days;
    } cases[] = {
        {1, 10 * 60, 0}, {1, 19 * 60, 1}, {1, 19 * 60 - 1, 0}, {5, 20 * 60, 3},
        {6, 0, 2},       {0, 23 * 60 + 59, 1}, {4, 23 * 60, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysToNextEveningRun(c.weekday, c.minute, seven), c.days) << c.weekday << " " << c.minute;
}

// Each argument comes back whole from CommandLineToArgvW's rules: spaces, Chinese, quotes and
// backslashes before them.
TEST(EveningTask, QuotesWindowsArguments) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"run", "run"},
        {"--category", "--category"},
        {"all", "all"},
        {"C:\\Program Files\\Haldrun\\haldrun-cli.exe", "\"C:\\Program Files\\Haldrun\\haldrun-cli.exe\""},
        {"D:\\通达信 设置\\haldrun.ini", "\"D:\\通达信 设置\\haldrun.ini\""},
        {"C:\\trailing\\", "\"C:\\trailing\\\\\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a\\b", "\"a\\b\""},
        {"", "\"\""},
        {"x & y | z", "\"x & y | z\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted) << c.argument;
    const EveningCommand command = MakeEveningCommand("C:\\H\\haldrun-cli.exe", "D:\\我的 设置\\h.ini");
    EXPECT_EQ(WindowsArguments(command.arguments), "run --category all --tdx --log --settings \"D:\\我的 设置\\h.ini\"");
    EXPECT_EQ(WindowsArguments(MakeEveningCommand("x", std::nullopt).arguments), "run --category all --tdx --log");
}

TEST(EveningTask, TaskDefinitionEscapesWhatItNames) {
    const EveningCommand command = MakeEveningCommand("C:\\A&B <x>\\haldrun-cli.exe", "C:\\s'\\h.ini");
    const std::string xml = EveningTaskXml(command, {6, 5}, "2027-01-04", "PC\\李");
    EXPECT_NE(xml.find("<Command>&quot;C:\\A&amp;B &lt;x&gt;\\haldrun-cli.exe&quot;</Command>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Arguments>run --category all --tdx --log --settings &quot;C:\\s&apos;\\h.ini&quot;</Arguments>"),
              std::string::npos);
    EXPECT_NE(xml.find("<StartBoundary>2027-01-04T06:05:00</StartBoundary>"), std::string::npos);
    EXPECT_NE(xml.find("<DaysOfWeek><Monday/><Tuesday/><Wednesday/><Thursday/><Friday/></DaysOfWeek>"),
              std::string::npos);
    EXPECT_NE(xml.find("<UserId>PC\\李</UserId>"), std::string::npos);
    EXPECT_NE(xml.find("<LogonType>InteractiveToken</LogonType>"), std::string::npos);
    EXPECT_NE(xml.find(kEveningMark), std::string::npos);
}

TEST(EveningTask, CrontabLineQuotesEveryWord) {
    const EveningCommand command = MakeEveningCommand("/opt/my haldrun/haldrun-cli", "/home/li/it's 100%/h.ini");
    const Expected<std::string> line = CrontabLine(command, {19, 5});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "5 19 * * 1-5 '/opt/my haldrun/haldrun-cli' 'run' '--category' 'all' '--tdx' '--log' '--settings' "
              "'/home/li/it'\\''s 100\\%/h.ini' >/dev/null 2>&1 # haldrun-evening-run");
    EXPECT_FALSE(CrontabLine(MakeEveningCommand("/opt/a\nrm -rf ~", std::nullopt), {19, 0}));
    EXPECT_FALSE(CrontabLine(MakeEveningCommand("/opt/a", "/x\n* * * * * evil"), {19, 0}));
}

#ifndef _WIN32
// A stand-in crontab over a file (the user's real one stays untouched): -l prints it, - replaces it.
class CrontabStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("evening-crontab");
        m_table = m_folder / "table";
        m_program = m_folder / "crontab";
        std::ofstream(m_program) << "#!/bin/sh\n"
                                    "t='" << m_table.string() << "'\n"
                                    "if [ -f \"$t.broken\" ]; then echo 'crontab: cannot read' >&2; exit 1; fi\n"
                                    "case \"$1\" in\n"
                                    "  -l) if [ -f \"$t\" ]; then cat \"$t\"; else echo 'no crontab for li' >&2; exit 1; fi ;;\n"
                                    "  -) cat >\"$t\" ;;\n"
                                    "esac\n";
        fs::permissions(m_program, fs::perms::owner_all);
        m_scheduler.program = m_program.string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string table() const {
        std::ifstream in(m_table);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_folder, m_table, m_program;
    Scheduler m_scheduler;
};

TEST_F(CrontabStandIn, CreatesShowsReplacesAndRemovesOnlyItsOwnLine) {
    EXPECT_FALSE(QueryEveningTask(m_scheduler).exists);  // no crontab at all yet
    const EveningCommand command = MakeEveningCommand("/opt/h/haldrun-cli", std::nullopt);
    ASSERT_TRUE(CreateEveningTask(m_scheduler, command, {19, 0}, "2027-01-04"));
    EXPECT_EQ(table(), *CrontabLine(command, {19, 0}) + "\n");

    const std::string others = "MAILTO=li\n# backups\n0 3 * * * /usr/bin/backup --all\n";
    std::ofstream(m_table) << others << *CrontabLine(command, {19, 0}) << "\n";
    ASSERT_TRUE(CreateEveningTask(m_scheduler, command, {20, 30}, "2027-01-04"));
    EXPECT_EQ(table(), others + *CrontabLine(command, {20, 30}) + "\n");
    const EveningTaskState state = QueryEveningTask(m_scheduler);
    EXPECT_TRUE(state.schedulerFound);
    EXPECT_TRUE(state.exists);
    ASSERT_TRUE(state.time);
    EXPECT_EQ(*state.time, (EveningTime{20, 30}));

    ASSERT_TRUE(RemoveEveningTask(m_scheduler));
    EXPECT_EQ(table(), others);
    EXPECT_FALSE(QueryEveningTask(m_scheduler).exists);
    ASSERT_TRUE(RemoveEveningTask(m_scheduler));  // nothing to remove
    EXPECT_EQ(table(), others);
}

TEST_F(CrontabStandIn, AnUnreadableCrontabIsNotOverwritten) {
    std::ofstream(m_table) << "0 3 * * * /usr/bin/backup\n";
    std::ofstream(m_table.string() + ".broken") << "";
    const Expected<void> created =
        CreateEveningTask(m_scheduler, MakeEveningCommand("/opt/h/haldrun-cli", std::nullopt), {19, 0}, "2027-01-04");
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().message.find("cannot read"), std::string::npos);
    EXPECT_EQ(table(), "0 3 * * * /usr/bin/backup\n");
}

TEST_F(CrontabStandIn, WithoutCrontabTheLineIsGivenToCopy) {
    m_scheduler.program = (m_folder / "no-such-crontab").string();
    EXPECT_FALSE(QueryEveningTask(m_scheduler).schedulerFound);
    const EveningCommand command = MakeEveningCommand("/opt/h/haldrun-cli", std::nullopt);
    const Expected<void> created = CreateEveningTask(m_scheduler, command, {19, 0}, "2027-01-04");
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().message.find(*CrontabLine(command, {19, 0})), std::string::npos);
}
#endif

}  // namespace
