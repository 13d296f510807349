#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "collect/watch_first.h"
#include "config/settings.h"

// The trader's watch list as TDX keeps it: the stocks of T0002/blocknew/ZXG.blk (自选股), then
// those of the user blocks named in `blockNames` (names as TDX shows them, UTF-8; their files
// from blocknew.cfg), each stock once, in that order.
struct TdxWatchList {
    std::vector<WatchStock> stocks;
    // UTF-8, one a line of the run's messages: files that are missing or cannot be read, names
    // no block has, lines that are no stock. None of them stops a run: it works without them.
    std::vector<std::string> messages;
};

TdxWatchList ReadTdxWatchList(const std::filesystem::path& tdxFolder, const std::vector<std::string>& blockNames);

// The names of a WatchBlocks value: separated by commas (ASCII or full-width), trimmed, each once.
std::vector<std::string> WatchBlockNames(const std::string& setting);

// What a run hands its walk under `settings`: with a TDX folder, its watch list and
// WatchRefreshDays; `messages` gets what ReadTdxWatchList says. None without a TDX folder.
WatchFirst WatchFirstOf(const Settings& settings, std::vector<std::string>& messages);
