#include "platform/evening_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/utf8_path.h"
#include "support/test_environment.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

TEST(EveningTask, DefaultIsSevenPmBeijingInLocalTime) {
    const struct {
        std::chrono::seconds offset;
        EveningTime expected;
    } cases[] = {
        {hours(8), {19, 0}},
        {hours(0), {11, 0}},
        {hours(9), {20, 0}},
        {hours(-5), {6, 0}},
        {hours(5) + minutes(30), {16, 30}},
        {hours(14), {1, 0}},
        {hours(-11), {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultEveningTime(c.offset), c.expected) << c.offset.count();
}

TEST(EveningTask, NextRunIsTheNextWeekdayAtTheTime) {
    const EveningTime seven{19, 0};
    const struct {
        int weekday, minute, days;
    } cases[] = {
        {1, 10 * 60, 0}, {1, 19 * 60, 1},      {1, 19 * 60 - 1, 0}, {5, 20 * 60, 3},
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
    EXPECT_EQ(WindowsArguments(command.arguments),
              "run --category all --tdx --log --settings \"D:\\我的 设置\\h.ini\"");
    EXPECT_EQ(WindowsArguments(MakeEveningCommand("x", std::nullopt).arguments), "run --category all --tdx --log");
}

TEST(EveningTask, TaskDefinitionEscapesWhatItNames) {
    const EveningCommand command = MakeEveningCommand("C:\\A&B <x>\\haldrun-cli.exe", "C:\\s'\\h.ini");
    const std::string xml = EveningTaskXml(command, {6, 5}, "2027-01-04", "PC\\李");
    EXPECT_NE(xml.find("<Command>&quot;C:\\A&amp;B &lt;x&gt;\\haldrun-cli.exe&quot;</Command>"), std::string::npos)
        << xml;
    EXPECT_NE(
        xml.find("<Arguments>run --category all --tdx --log --settings &quot;C:\\s&apos;\\h.ini&quot;</Arguments>"),
        std::string::npos);
    EXPECT_NE(xml.find("<StartBoundary>2027-01-04T06:05:00</StartBoundary>"), std::string::npos);
    EXPECT_NE(xml.find("<DaysOfWeek><Monday/><Tuesday/><Wednesday/><Thursday/><Friday/></DaysOfWeek>"),
              std::string::npos);
    EXPECT_NE(xml.find("<UserId>PC\\李</UserId>"), std::string::npos);
    EXPECT_NE(xml.find("<LogonType>InteractiveToken</LogonType>"), std::string::npos);
    EXPECT_NE(xml.find(kEveningMark), std::string::npos);
}

TEST(EveningTask, CrontabLineQuotesEveryWord) {
    EveningCommand command = MakeEveningCommand("/opt/my haldrun/haldrun-cli", "/home/li/it's 100%/h.ini");
    command.environment.clear();  // whatever this process has
    const Expected<std::string> line = CrontabLine(command, {19, 5});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "5 19 * * 1-5 '/opt/my haldrun/haldrun-cli' 'run' '--category' 'all' '--tdx' '--log' '--settings' "
              "'/home/li/it'\\''s 100\\%/h.ini' >/dev/null 2>&1 # haldrun-evening-run");
    EveningCommand withFolders{"/opt/h/haldrun-cli", {"run"}, {{"XDG_DATA_HOME", "/home/li/my data"}}};
    EXPECT_EQ(*CrontabLine(withFolders, {7, 0}),
              "0 7 * * 1-5 XDG_DATA_HOME='/home/li/my data' '/opt/h/haldrun-cli' 'run' >/dev/null 2>&1 # "
              "haldrun-evening-run");
    withFolders.environment = {{"X; rm", "1"}};
    EXPECT_FALSE(CrontabLine(withFolders, {7, 0}));
    EXPECT_FALSE(CrontabLine(MakeEveningCommand("/opt/a\nrm -rf ~", std::nullopt), {19, 0}));
    EXPECT_FALSE(CrontabLine(MakeEveningCommand("/opt/a", "/x\n* * * * * evil"), {19, 0}));
}

#ifdef _WIN32
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring Wide(const std::string& utf8) {
    return PathFromUtf8(utf8).wstring();
}

fs::path SystemFolder() {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return fs::path(std::wstring(system, length));
}

// Runs a command line as Task Scheduler starts a task's action: no shell, in System32.
int RunAsTheSchedulerWould(const std::string& commandLine) {
    std::wstring line = Wide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const std::wstring folder = SystemFolder().wstring();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 15 * 60 * 1000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

int Schtasks(const std::string& arguments) {
    return RunAsTheSchedulerWould("\"" + Utf8FromPath(SystemFolder() / L"schtasks.exe") + "\" " + arguments);
}

// The real Task Scheduler, where it cannot harm: under Wine (a throw-away prefix), or where asked.
// With HALDRUN_EVENING_CLI (haldrun-cli.exe), HALDRUN_EVENING_SETTINGS and HALDRUN_EVENING_LOG the
// registered command is also run as written, from System32, and must end 0 and write its log.
TEST(EveningTaskLive, CreatesShowsRunsAndRemovesItsOwnTask) {
    if (!UnderWine() && !EnvironmentValue("HALDRUN_LIVE_SCHEDULER")) GTEST_SKIP() << "changes the system's scheduler";
    const Scheduler scheduler;
    ASSERT_TRUE(RemoveEveningTask(scheduler));
    EXPECT_FALSE(QueryEveningTask(scheduler).exists);
    const std::string cli =
        EnvironmentValue("HALDRUN_EVENING_CLI").value_or("C:\\Program Files\\Haldrun\\haldrun-cli.exe");
    const std::string settings = EnvironmentValue("HALDRUN_EVENING_SETTINGS").value_or("C:\\我的 设置\\haldrun.ini");
    const EveningCommand command = MakeEveningCommand(cli, settings);
    const Expected<void> created = CreateEveningTask(scheduler, command, {18, 45}, "2027-01-04");
    ASSERT_TRUE(created) << created.error().message;

    // What was asked for: the definition's command line is the one the scheduler will start.
    const std::string line = QuoteWindowsArgument(cli) + " " + WindowsArguments(command.arguments);
    const std::string asked = EveningTaskXml(command, {18, 45}, "2027-01-04", "PC\\user");
    const auto escape = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&apos;";
                    break;
                default:
                    out += c;
            }
        }
        return out;
    };
    EXPECT_NE(asked.find("<Command>" + escape(QuoteWindowsArgument(cli)) + "</Command>"), std::string::npos);
    EXPECT_NE(asked.find("<Arguments>" + escape(WindowsArguments(command.arguments)) + "</Arguments>"),
              std::string::npos);
    EXPECT_NE(asked.find("<StartBoundary>2027-01-04T18:45:00</StartBoundary>"), std::string::npos);
    std::cout << "asked to register: " << line << "\n";

    const EveningTaskState state = QueryEveningTask(scheduler);
    ASSERT_TRUE(state.exists);
    if (state.time || !UnderWine()) {
        // Wine's Task Scheduler keeps the task and its description but drops triggers and actions.
        ASSERT_TRUE(state.time);
        EXPECT_EQ(*state.time, (EveningTime{18, 45}));
        EXPECT_EQ(state.command, line);
    }

    if (const auto log = EnvironmentValue("HALDRUN_EVENING_LOG"); log && EnvironmentValue("HALDRUN_EVENING_CLI")) {
        std::error_code ec;
        fs::remove(PathFromUtf8(*log), ec);
        EXPECT_EQ(RunAsTheSchedulerWould(state.command.empty() ? line : state.command), 0);
        EXPECT_GT(fs::file_size(PathFromUtf8(*log), ec), 0u) << *log;
    }

    ASSERT_TRUE(RemoveEveningTask(scheduler));
    EXPECT_FALSE(QueryEveningTask(scheduler).exists);
}

// A task of Haldrun's name that Haldrun did not make is neither replaced nor removed.
TEST(EveningTaskLive, LeavesAForeignTaskOfItsNameAlone) {
    if (!UnderWine() && !EnvironmentValue("HALDRUN_LIVE_SCHEDULER")) GTEST_SKIP() << "changes the system's scheduler";
    const fs::path folder = FreshTestFolder("evening-foreign");
    const fs::path file = folder / "foreign.xml";
    std::string xml = EveningTaskXml(MakeEveningCommand("C:\\other.exe", std::nullopt), {8, 0}, "2027-01-04",
                                     EnvironmentValue("USERNAME").value_or("user"));
    const size_t mark = xml.find(kEveningMark);
    xml.replace(mark, kEveningMark.size(), "someone-else");
    const std::wstring wide = Wide(xml);
    std::ofstream out(file, std::ios::binary);
    out << "\xFF\xFE";
    for (const wchar_t c : wide) out << static_cast<char>(c & 0xFF) << static_cast<char>((c >> 8) & 0xFF);
    out.close();
    ASSERT_EQ(Schtasks("/Create /TN " + QuoteWindowsArgument(EveningTaskName()) + " /XML " +
                       QuoteWindowsArgument(Utf8FromPath(file)) + " /F"),
              0);
    const Scheduler scheduler;
    EXPECT_FALSE(QueryEveningTask(scheduler).exists);
    EXPECT_FALSE(RemoveEveningTask(scheduler));
    EXPECT_FALSE(CreateEveningTask(scheduler, MakeEveningCommand("C:\\h.exe", std::nullopt), {19, 0}, "2027-01-04"));
    EXPECT_EQ(Schtasks("/Delete /TN " + QuoteWindowsArgument(EveningTaskName()) + " /F"), 0);
    fs::remove_all(folder);
}
#endif

#ifndef _WIN32
// A stand-in crontab over a file (the user's real one stays untouched): -l prints it, - replaces it.
class CrontabStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("evening-crontab");
        m_table = m_folder / "table";
        m_program = m_folder / "crontab";
        std::ofstream(m_program)
            << "#!/bin/sh\n"
               "t='"
            << m_table.string()
            << "'\n"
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
