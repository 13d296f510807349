#pragma once

// haldrun-cli run in this process, as the CLI tests (and a few window tests) drive it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// haldrun-cli with `words` after the program's name; `hooks` and `errIsTerminal` as RunCli takes them.
inline CliResult RunCliWords(std::vector<std::string> words, const RunHooks& hooks = {}, bool errIsTerminal = false) {
    words.insert(words.begin(), "haldrun-cli");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out;
    std::ostringstream err;
    CliResult result;
    result.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal, hooks);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hooks of an evening run on the market's day `today` ("2026-12-22"): that day, and 18:30 in
// Beijing (10:30 UTC) on it.
inline RunHooks EveningOf(const std::string& today) {
    const std::chrono::year_month_day day{std::chrono::year{std::stoi(today.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(std::stoi(today.substr(5, 2)))},
                                          std::chrono::day{static_cast<unsigned>(std::stoi(today.substr(8, 2)))}};
    const StoreTime evening{std::chrono::sys_days{day} + std::chrono::hours(10) + std::chrono::minutes(30)};
    RunHooks hooks;
    hooks.today = [today] { return today; };
    hooks.now = [evening] { return evening; };
    return hooks;
}
