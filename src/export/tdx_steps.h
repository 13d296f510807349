#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "export/tdx_blocks.h"
#include "export/tdx_series.h"

class DurableStore;

// The blocks and series steps of an evening, for every shell: each reads the store, writes into
// the TDX folder of the settings and says in one message what it did. A shell only shows the
// message and turns `ok` into its status.
struct TdxStepResult {
    bool ok = false;
    std::string message;      // UTF-8
    bool tdxRunning = false;  // the blocks were not written because TDX runs: the window may offer to write them later
};

// The blocks of recent changes, in the order TDX shows them: new top-ten holders within
// ChangeDays, an unlock within 30 days, the holder count down three periods in a row.
inline constexpr int kChangeBlocks = 3;

// Haldrun's blocks from the store: the change blocks first, then one block per THS concept of the
// stocks' newest stored concepts (as BlockConcepts and BlockMinStocks choose), in the GBK order of
// their names, each filed under its stable number (kept in the store), each block's stocks in code
// order. `today` is the Beijing day ("2027-01-04"). The error: the store cannot give the numbers.
Expected<std::vector<HaldrunBlock>> BlocksFromStore(DurableStore& store, const Settings& settings,
                                                    const std::string& today);

// The holder count and the shares per holder by the period's end, the main-force cost (1 day)
// by the days it was fetched: the series of SeriesFirstNumber and the two after it.
std::vector<SeriesNumber> SeriesFromStore(DurableStore& store, const Settings& settings);

// `export --blocks` and `run --blocks`: BlocksFromStore into T0002/blocknew (with `remove`: every
// block of Haldrun's taken out). `tdxRunning` empty: TdxW.exe in the process list.
TdxStepResult WriteBlocksStep(DurableStore& store, const Settings& settings, const std::string& today,
                              std::chrono::sys_seconds now, bool remove, std::function<bool()> tdxRunning = {});

// `export --series` and `run --series`: SeriesFromStore into T0002/signals (with `remove`: the
// files of the three series numbers removed).
TdxStepResult WriteSeriesStep(DurableStore& store, const Settings& settings, bool remove);
