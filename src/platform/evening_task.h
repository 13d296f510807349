#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/expected.h"

// The evening run on the system's scheduler: on Windows a scheduled task of the current user,
// elsewhere one marked line in the user's crontab. Only Haldrun's own task or line is touched.

// A time of day in the machine's local time.
struct EveningTime {
    int hour = 19;
    int minute = 0;
    bool operator==(const EveningTime&) const = default;
};

// 19:00 Beijing time (UTC+8, no daylight saving) in a local time `localUtcOffset` ahead of UTC.
EveningTime DefaultEveningTime(std::chrono::seconds localUtcOffset);

// Days from a local weekday (0 Sunday … 6 Saturday) at minute `minuteOfDay` to the next weekday
// run at `time` (0: later today).
int DaysToNextEveningRun(int weekday, int minuteOfDay, EveningTime time);

// What the scheduler starts: haldrun-cli run --category all --tdx --log [--settings FILE].
struct EveningCommand {
    std::string program;  // haldrun-cli's full path (UTF-8)
    std::vector<std::string> arguments;
    // Variables the run needs as the window has them (cron starts programs with almost none):
    // the XDG folders that decide where the settings and the store are. Crontab only.
    std::vector<std::pair<std::string, std::string>> environment;
};

// `settingsFile`: the settings file the window runs on when it is not the one the CLI finds by
// itself (made absolute by the caller); nullopt otherwise. Elsewhere than on Windows the XDG
// folders set in this process (absolute ones) go into `environment`.
EveningCommand MakeEveningCommand(const std::string& cliPath, const std::optional<std::string>& settingsFile);

// One argument as Windows programs split their command line (CommandLineToArgvW): quoted
// unless it is plain letters, digits and dashes, with backslashes before quotes doubled.
std::string QuoteWindowsArgument(std::string_view argument);
// The arguments as one command-line string, each quoted as above.
std::string WindowsArguments(const std::vector<std::string>& arguments);

// The crontab line (without its line end): minute hour * * 1-5, the environment as NAME='value',
// every word in single quotes
// for the shell, "%" escaped for cron, output to /dev/null (the run logs itself), and the mark.
// Fails for a path with a control character, which would add a line.
Expected<std::string> CrontabLine(const EveningCommand& command, EveningTime time);
inline constexpr std::string_view kEveningMark = "haldrun-evening-run";

// The task definition schtasks.exe /XML takes (UTF-8 here; written as UTF-16): weekly on
// Monday to Friday at `time` from `startDate` (YYYY-MM-DD), for `userId`, logged-on token, no
// battery limits, started late when the machine was off, one at a time.
std::string EveningTaskXml(const EveningCommand& command, EveningTime time, const std::string& startDate,
                           const std::string& userId);

// The scheduler program: crontab on POSIX, schtasks.exe on Windows. Empty: the system's own
// (System32\schtasks.exe; crontab on PATH). Tests name a stand-in.
struct Scheduler {
    std::string program;
};

struct EveningTaskState {
    bool schedulerFound = true;  // false: no crontab to ask (the line is for the user to copy)
    bool exists = false;
    std::optional<EveningTime> time;  // when it exists and its time could be read
    std::string command;              // as registered, when it could be read
};

EveningTaskState QueryEveningTask(const Scheduler& scheduler);
// Creates or replaces Haldrun's task; `startDate` YYYY-MM-DD (today, local).
Expected<void> CreateEveningTask(const Scheduler& scheduler, const EveningCommand& command, EveningTime time,
                                 const std::string& startDate);
// Removes Haldrun's task (nothing when there is none); a task of that name Haldrun did not make stays.
Expected<void> RemoveEveningTask(const Scheduler& scheduler);

// The task's name in the Windows Task Scheduler.
std::string EveningTaskName();
