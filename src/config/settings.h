#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/expected.h"

// Where the web sources are, read once at the start of every run.
struct Settings {
    std::string quoteListHost = "nufm.dfcfw.com";
    std::string quoteListToken = "e4a81f06b39d52c7a0e6f18b4d92c35a";
    std::string thsF10Host = "basic.10jqka.com.cn";
    std::string dataApiHost = "dcfm.eastmoney.com";
    std::string dataApiToken = "9c3e07ba51d84f26e0b7a93c15d6842f";
    std::string f10Host = "emweb.securities.eastmoney.com/PC_HSF10";
    int pauseMilliseconds = 5000;

    // Which form of the sources a run talks to: the request forms above as they are
    // ("legacy"), or today's endpoints answering those forms ("current").
    std::string sourceProfile = "current";
    std::string datacenterHost = "https://datacenter-web.eastmoney.com";
    // EastMoney bans an address after a few hundred rapid requests.
    int eastMoneyIntervalMilliseconds = 500;
    int eastMoneyRetries = 3;                   // for busy answers, 5xx and time-outs
    int eastMoneyRetryMilliseconds = 2000;      // first backoff; doubles with every retry
    int eastMoneyCooldownMilliseconds = 60000;  // after the server closed the connection
    // THS answers a fast walker with "Nginx forbidden".
    int thsIntervalMilliseconds = 1500;
    int thsBanPauseMilliseconds = 30000;  // first pause after a ban page; doubles with every ban in a row
    int thsBanLimit = 3;                  // bans in a row that stop the run

    // EastMoney's push2 quote list: the Beijing stocks the datacenter stock list lacks.
    std::string push2Host = "https://push2.eastmoney.com";
    int requestTimeoutSeconds = 15;  // per phase of every request, both profiles

    // The durable store; empty: the user data folder.
    std::string storePath;
    // A stored value older than this many days is fetched again (0: every run).
    int mainBusinessRefreshDays = 30;
    int conceptRefreshDays = 7;
    int eastMoneyRefreshDays = 0;
    // A stored "no data" answer (a page or row that states nothing for the stock) is asked again this soon.
    int noDataRefreshDays = 1;
    // A stored value with data gives way to "no data" only after this many evenings in a row of it.
    int noDataReplaceEvenings = 3;
    // Category 9: its six data numbers begin here; a change counts this many days.
    int changeFirstDataNumber = 233;
    int changeDays = 7;
    // The TDX install folder; empty: none.
    std::string tdxFolder;
    // Which THS concepts become TDX blocks: "all", "min" (those of at least BlockMinStocks
    // stocks) or "none".
    std::string blockConcepts = "all";
    int blockMinStocks = 3;
    // TDX series: the holder count, the shares per holder and the main-force cost, numbered from here.
    int seriesFirstNumber = 240;
    // The window's remembered choice: merge every completed run into TDX (1) or not (0).
    int tdxMergeAfterRun = 0;
    // The window's remembered choices: write the blocks (1) and the series (1) from the store after
    // every completed run, or not (0).
    int tdxBlocksAfterRun = 0;
    int tdxSeriesAfterRun = 0;
    // With a TDX folder: the user blocks (names as TDX shows them, comma-separated, UTF-8) whose
    // stocks join the watch list (ZXG.blk) in being fetched first; empty: the watch list alone.
    std::string watchBlocks;
    // The watch list's stocks are never older than this many days in the per-stock kinds.
    int watchRefreshDays = 1;
};

// How many series numbers follow SeriesFirstNumber.
inline constexpr int kSeriesNumbers = 3;

struct LoadedSettings {
    Settings settings;
    std::string path;  // the file read, empty for the built-in defaults
};

// Errors are ErrorKind::Setting, the message (UTF-8) naming the bad line and key or the unreadable file.
using SettingsResult = Expected<LoadedSettings>;

// Whether the series numbers stay clear of category 9's six; the error names both settings.
Expected<void> SeriesNumbersApart(const Settings& settings);

// Parses INI text ("Key=Value" lines, '#' or ';' comments, blank lines) over `base`.
SettingsResult ParseSettings(std::string_view text, Settings base = {});

// Applies one KEY=VALUE pair (the CLI's --set); the error names the key.
Expected<void> ApplySetting(Settings& settings, std::string_view key, std::string_view value);

// Lookup order: explicitPath; else haldrun.ini in executableDir; else the user config
// folder ($XDG_CONFIG_HOME/haldrun/haldrun.ini or ~/.config/haldrun/haldrun.ini); else defaults.
// A file that is not valid UTF-8 is read as GBK; a relative StorePath or TdxFolder in it means
// a place beside the file.
SettingsResult LoadSettings(const std::optional<std::string>& explicitPath, const std::string& executableDir);

// Whether `text` is well-formed UTF-8: how the reader tells a UTF-8 file from a GBK one.
bool IsUtf8Text(std::string_view text);

// The user's own settings file (%APPDATA%\Haldrun\haldrun.ini, ~/.config/haldrun/haldrun.ini),
// whether or not it exists; nullopt when the environment names no such folder.
std::optional<std::string> UserSettingsFile();

// The file LoadSettings would read (UTF-8), whether or not it parses; empty: none, the defaults.
std::string SettingsFileInUse(const std::optional<std::string>& explicitPath, const std::string& executableDir);

// "http://" + host, unless the host value brings its own scheme.
std::string SourceBase(const std::string& hostValue);
