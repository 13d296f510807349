#include "platform/evening_task.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/environment.h"
#include "platform/read_file.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWeekdays = "<Monday/><Tuesday/><Wednesday/><Thursday/><Friday/>";

std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof(text), "%02d", n);
    return text;
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string ShellWord(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else if (c == '%') {
            quoted += "\\%";  // cron turns a bare % into a line end
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What a program printed and how it ended; nullopt when it could not be started.
struct Finished {
    int status = -1;
    std::string output;
};

#ifdef _WIN32
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// UTF-16LE bytes (after their mark, when there is one) as UTF-8.
std::string FromUtf16Le(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        bytes.remove_prefix(2);
    std::wstring wide(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return Utf8(wide);
}

// A console program's output to a pipe is in the OEM code page.
std::string XmlUnescaped(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            plain += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        const std::string_view entity = text.substr(i, end == std::string_view::npos ? 1 : end - i + 1);
        const char* const names[][2] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
        bool known = false;
        for (const auto& name : names) {
            if (entity == name[0]) {
                plain += name[1];
                i += entity.size() - 1;
                known = true;
                break;
            }
        }
        if (!known) plain += '&';
    }
    return plain;
}

// The text of the first <tag>…</tag> in `xml`; nullopt when there is none.
std::optional<std::string> ElementText(std::string_view xml, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const size_t start = xml.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t end = xml.find(close, start + open.size());
    if (end == std::string_view::npos) return std::nullopt;
    return XmlUnescaped(xml.substr(start + open.size(), end - start - open.size()));
}

std::string OemToUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return Utf8(wide);
}

fs::path SchtasksProgram(const Scheduler& scheduler) {
    if (!scheduler.program.empty()) return PathFromUtf8(scheduler.program);
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return fs::path(std::wstring(system, length)) / L"schtasks.exe";
}

// Starts `program` with `arguments` (no shell: the command line is built by QuoteWindowsArgument),
// without a window, and collects its output.
std::optional<Finished> RunProgram(const fs::path& program, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::nullopt;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring commandLine = Wide(QuoteWindowsArgument(Utf8FromPath(program)));
    for (const std::string& argument : arguments) commandLine += L" " + Wide(QuoteWindowsArgument(argument));
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return std::nullopt;
    }
    Finished finished;
    std::string raw;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) raw.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    finished.status = static_cast<int>(code);
    // Some system programs write UTF-16 into a pipe (schtasks /XML may); the rest write the OEM code page.
    const bool utf16 =
        (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) ||
        (raw.size() >= 2 && raw[0] != '\0' && raw[1] == '\0');
    finished.output = utf16 ? FromUtf16Le(raw) : OemToUtf8(raw);
    return finished;
}

std::string CurrentUserId() {
    const std::string user = EnvironmentValue("USERNAME").value_or(std::string{});
    const std::string domain = EnvironmentValue("USERDOMAIN").value_or(std::string{});
    return domain.empty() ? user : domain + "\\" + user;
}

// A task file as the system keeps it: UTF-16 with its mark, or UTF-8.
std::string DecodeTaskFile(const std::string& bytes) {
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                       static_cast<unsigned char>(bytes[1]) == 0xFE;
    return utf16 ? FromUtf16Le(bytes) : bytes;
}

// The registered definition. schtasks /Query /XML prints it; Wine's schtasks has no /Query (it
// prints nothing and says 0), so there the task store's file is read instead.
std::optional<std::string> RegisteredXml(const Scheduler& scheduler) {
    const std::optional<Finished> query =
        RunProgram(SchtasksProgram(scheduler), {"/Query", "/TN", EveningTaskName(), "/XML"});
    if (!query || query->status != 0) return std::nullopt;
    if (query->output.find("<Task") != std::string::npos) return query->output;
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const Expected<std::string> bytes =
        ReadWholeFile(fs::path(std::wstring(system, length)) / L"Tasks" / Wide(EveningTaskName()));
    if (!bytes) return std::nullopt;
    const std::string xml = DecodeTaskFile(*bytes);
    if (xml.find("<Task") == std::string::npos) return std::nullopt;
    return xml;
}

bool IsOurs(const std::string& xml) {
    return xml.find(kEveningMark) != std::string::npos;
}

std::string Utf16FileBytes(const std::string& utf8) {
    const std::wstring wide = Wide(utf8);
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}
#else
std::optional<Finished> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& input) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return std::nullopt;
    }
    // A child that stops reading must not end this program with SIGPIPE.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::string_view rest = input;
    while (!rest.empty()) {
        const ssize_t written = ::write(toChild[1], rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        rest.remove_prefix(static_cast<size_t>(written));
    }
    ::close(toChild[1]);
    sigaction(SIGPIPE, &old, nullptr);
    Finished finished;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fromChild[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        finished.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(fromChild[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // posix_spawnp reports a missing program through the child on glibc: exit status 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return std::nullopt;
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return finished;
}

std::string CrontabProgram(const Scheduler& scheduler) {
    return scheduler.program.empty() ? std::string("crontab") : scheduler.program;
}

struct CrontabLines {
    bool found = true;    // false: crontab cannot be started
    std::string problem;  // crontab -l failed otherwise than for an empty crontab
    std::vector<std::string> others;
    std::string ours;
};

// The user's crontab lines, Haldrun's apart from the others.
CrontabLines ReadCrontab(const Scheduler& scheduler) {
    CrontabLines result;
    const std::optional<Finished> listed = RunProgram(CrontabProgram(scheduler), {"-l"}, {});
    if (!listed) {
        result.found = false;
        return result;
    }
    if (listed->status != 0) {
        // Writing after a failed read would lose the user's lines: only "none yet" reads as empty.
        if (listed->output.find("no crontab") == std::string::npos)
            result.problem = "无法读取 crontab：" + listed->output;
        return result;
    }
    std::istringstream in(listed->output);
    for (std::string line; std::getline(in, line);) {
        if (line.find(kEveningMark) != std::string::npos) {
            result.ours = line;
        } else {
            result.others.push_back(line);
        }
    }
    return result;
}

Expected<void> InstallCrontab(const Scheduler& scheduler, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::optional<Finished> installed = RunProgram(CrontabProgram(scheduler), {"-"}, text);
    if (!installed) return Error{ErrorKind::File, "找不到 crontab 程序"};
    if (installed->status != 0) return Error{ErrorKind::File, "crontab 没有接受新的计划：" + installed->output};
    return {};
}
#endif

#ifndef _WIN32
// "MM HH * * 1-5 …": the time the line runs at.
std::optional<EveningTime> CrontabTime(const std::string& line) {
    int minute = -1;
    int hour = -1;
    if (std::sscanf(line.c_str(), "%d %d", &minute, &hour) != 2) return std::nullopt;
    if (minute < 0 || minute > 59 || hour < 0 || hour > 23) return std::nullopt;
    return EveningTime{hour, minute};
}
#endif

}  // namespace

EveningTime DefaultEveningTime(std::chrono::seconds localUtcOffset) {
    constexpr int kBeijingMinutes = 19 * 60 - 8 * 60;  // 19:00 at UTC+8 is 11:00 UTC
    const long long offsetMinutes = localUtcOffset.count() / 60;
    const int minutes = static_cast<int>(((kBeijingMinutes + offsetMinutes) % 1440 + 1440) % 1440);
    return EveningTime{minutes / 60, minutes % 60};
}

int DaysToNextEveningRun(int weekday, int minuteOfDay, EveningTime time) {
    const int runMinute = time.hour * 60 + time.minute;
    for (int days = 0; days < 8; ++days) {
        const int day = (weekday + days) % 7;
        if (day == 0 || day == 6) continue;
        if (days == 0 && minuteOfDay >= runMinute) continue;
        return days;
    }
    return 7;
}

EveningCommand MakeEveningCommand(const std::string& cliPath, const std::optional<std::string>& settingsFile) {
    EveningCommand command{cliPath, {"run", "--category", "all", "--tdx", "--log"}, {}};
    if (settingsFile) {
        command.arguments.push_back("--settings");
        command.arguments.push_back(*settingsFile);
    }
#ifndef _WIN32
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const std::optional<std::string> value = EnvironmentValue(name);
        if (value && value->starts_with('/')) command.environment.emplace_back(name, *value);
    }
#endif
    return command;
}

std::string QuoteWindowsArgument(std::string_view argument) {
    const bool plain = !argument.empty() && argument.find_first_not_of(
                                                "abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") == std::string_view::npos;
    if (plain) return std::string(argument);
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');  // before the closing quote
    return quoted + "\"";
}

std::string WindowsArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += QuoteWindowsArgument(argument);
    }
    return line;
}

Expected<std::string> CrontabLine(const EveningCommand& command, EveningTime time) {
    std::string line = std::to_string(time.minute) + " " + std::to_string(time.hour) + " * * 1-5 ";
    for (const auto& [name, value] : command.environment) {
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") != std::string::npos ||
            HasControlCharacter(value))
            return Error{ErrorKind::Refused, "环境变量无法写入 crontab：" + name};
        line += name + "=" + ShellWord(value) + " ";
    }
    if (HasControlCharacter(command.program))
        return Error{ErrorKind::Refused, "程序路径含有控制字符，无法写入 crontab：" + command.program};
    line += ShellWord(command.program);
    for (const std::string& argument : command.arguments) {
        if (HasControlCharacter(argument))
            return Error{ErrorKind::Refused, "参数含有控制字符，无法写入 crontab：" + argument};
        line += " " + ShellWord(argument);
    }
    return line + " >/dev/null 2>&1 # " + std::string(kEveningMark);
}

std::string EveningTaskXml(const EveningCommand& command, EveningTime time, const std::string& startDate,
                           const std::string& userId) {
    const std::string at = TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":00";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
        "  <RegistrationInfo>\r\n"
        "    <Author>Haldrun</Author>\r\n"
        "    <Description>Haldrun 每晚自动更新：采集全部类别并写入通达信 (" +
        std::string(kEveningMark) +
        ")</Description>\r\n"
        "  </RegistrationInfo>\r\n"
        "  <Triggers>\r\n"
        "    <CalendarTrigger>\r\n"
        "      <StartBoundary>" +
        XmlEscaped(startDate) + "T" + at +
        "</StartBoundary>\r\n"
        "      <Enabled>true</Enabled>\r\n"
        "      <ScheduleByWeek>\r\n"
        "        <DaysOfWeek>" +
        std::string(kWeekdays) +
        "</DaysOfWeek>\r\n"
        "        <WeeksInterval>1</WeeksInterval>\r\n"
        "      </ScheduleByWeek>\r\n"
        "    </CalendarTrigger>\r\n"
        "  </Triggers>\r\n"
        "  <Principals>\r\n"
        "    <Principal id=\"Author\">\r\n"
        "      <UserId>" +
        XmlEscaped(userId) +
        "</UserId>\r\n"
        "      <LogonType>InteractiveToken</LogonType>\r\n"
        "      <RunLevel>LeastPrivilege</RunLevel>\r\n"
        "    </Principal>\r\n"
        "  </Principals>\r\n"
        "  <Settings>\r\n"
        "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
        "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
        "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
        "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
        "    <ExecutionTimeLimit>PT20H</ExecutionTimeLimit>\r\n"
        "    <Enabled>true</Enabled>\r\n"
        "  </Settings>\r\n"
        "  <Actions Context=\"Author\">\r\n"
        "    <Exec>\r\n"
        "      <Command>" +
        XmlEscaped(QuoteWindowsArgument(command.program)) +
        "</Command>\r\n"
        "      <Arguments>" +
        XmlEscaped(WindowsArguments(command.arguments)) +
        "</Arguments>\r\n"
        "    </Exec>\r\n"
        "  </Actions>\r\n"
        "</Task>\r\n";
    return xml;
}

std::string EveningTaskName() {
    const std::string user = EnvironmentValue("USERNAME").value_or(EnvironmentValue("USER").value_or(std::string{}));
    return user.empty() ? std::string("Haldrun 每晚自动更新") : "Haldrun 每晚自动更新 (" + user + ")";
}

#ifdef _WIN32
EveningTaskState QueryEveningTask(const Scheduler& scheduler) {
    EveningTaskState state;
    const std::optional<std::string> xml = RegisteredXml(scheduler);
    if (!xml || !IsOurs(*xml)) return state;
    state.exists = true;
    if (const auto start = ElementText(*xml, "StartBoundary"); start && start->size() >= 16) {
        const size_t t = start->find('T');
        if (t != std::string::npos && t + 6 <= start->size()) {
            state.time =
                EveningTime{std::atoi(start->substr(t + 1, 2).c_str()), std::atoi(start->substr(t + 4, 2).c_str())};
        }
    }
    const std::string program = ElementText(*xml, "Command").value_or(std::string{});
    const std::string arguments = ElementText(*xml, "Arguments").value_or(std::string{});
    state.command = Trimmed(program + " " + arguments);
    return state;
}

Expected<void> CreateEveningTask(const Scheduler& scheduler, const EveningCommand& command, EveningTime time,
                                 const std::string& startDate) {
    if (const std::optional<std::string> existing = RegisteredXml(scheduler); existing && !IsOurs(*existing))
        return Error{ErrorKind::Refused,
                     "已有一个不是 Haldrun 建立的同名计划任务「" + EveningTaskName() + "」，未改动它"};
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    const fs::path file = fs::path(std::wstring(folder, length)) /
                          (L"haldrun-evening-" + std::to_wstring(GetCurrentProcessId()) + L".xml");
    {
        std::ofstream out(file, std::ios::binary);
        out << Utf16FileBytes(EveningTaskXml(command, time, startDate, CurrentUserId()));
        if (!out.flush()) return Error{ErrorKind::File, "无法写入临时文件 " + DisplayPath(file)};
    }
    const std::optional<Finished> created =
        RunProgram(SchtasksProgram(scheduler), {"/Create", "/TN", EveningTaskName(), "/XML", Utf8FromPath(file), "/F"});
    std::error_code ec;
    fs::remove(file, ec);
    if (!created) return Error{ErrorKind::File, "无法启动 " + DisplayPath(SchtasksProgram(scheduler))};
    if (created->status != 0)
        return Error{ErrorKind::File, "计划任务没有建立（schtasks 退出码 " + std::to_string(created->status) + "）：" +
                                          Trimmed(created->output)};
    return {};
}

Expected<void> RemoveEveningTask(const Scheduler& scheduler) {
    const std::optional<std::string> existing = RegisteredXml(scheduler);
    if (!existing) return {};
    if (!IsOurs(*existing))
        return Error{ErrorKind::Refused, "计划任务「" + EveningTaskName() + "」不是 Haldrun 建立的，未删除"};
    const std::optional<Finished> removed =
        RunProgram(SchtasksProgram(scheduler), {"/Delete", "/TN", EveningTaskName(), "/F"});
    if (!removed) return Error{ErrorKind::File, "无法启动 " + DisplayPath(SchtasksProgram(scheduler))};
    if (removed->status != 0)
        return Error{ErrorKind::File, "计划任务没有删除（schtasks 退出码 " + std::to_string(removed->status) + "）：" +
                                          Trimmed(removed->output)};
    return {};
}
#else
EveningTaskState QueryEveningTask(const Scheduler& scheduler) {
    EveningTaskState state;
    const CrontabLines crontab = ReadCrontab(scheduler);
    state.schedulerFound = crontab.found;
    if (crontab.ours.empty()) return state;
    state.exists = true;
    state.time = CrontabTime(crontab.ours);
    state.command = crontab.ours;
    return state;
}

Expected<void> CreateEveningTask(const Scheduler& scheduler, const EveningCommand& command, EveningTime time,
                                 const std::string&) {
    const Expected<std::string> line = CrontabLine(command, time);
    if (!line) return line.error();
    CrontabLines crontab = ReadCrontab(scheduler);
    if (!crontab.found) return Error{ErrorKind::NoFolder, "找不到 crontab 程序；请把这一行加入计划任务：\n" + *line};
    if (!crontab.problem.empty()) return Error{ErrorKind::File, crontab.problem};
    crontab.others.push_back(*line);
    return InstallCrontab(scheduler, crontab.others);
}

Expected<void> RemoveEveningTask(const Scheduler& scheduler) {
    const CrontabLines crontab = ReadCrontab(scheduler);
    if (!crontab.found) return Error{ErrorKind::NoFolder, "找不到 crontab 程序"};
    if (!crontab.problem.empty()) return Error{ErrorKind::File, crontab.problem};
    if (crontab.ours.empty()) return {};
    return InstallCrontab(scheduler, crontab.others);
}
#endif
