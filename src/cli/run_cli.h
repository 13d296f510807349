#pragma once

#include <ostream>

#include "cli/exit_status.h"
#include "collect/run_assembly.h"

// haldrun-cli run --category CATEGORIES [--data-number K] [--export DIR] [--tdx] [--blocks] [--series]
//                 [--refresh all] [--settings FILE] [--set KEY=VALUE]... [--quiet]
// haldrun-cli export [--category CATEGORIES] [--data-number K] [--export DIR] [--tdx] [--blocks]
//                    [--series] [--remove] ...
// haldrun-cli status [--runs N] ...
// haldrun-cli changes [--days N] [--code C] ...
// haldrun-cli probe [--save DIR] [--today YYYY-MM-DD] ...
// CATEGORIES is N, a list with ranges ("1,4-9") or "all"; the categories run one after another over
// the durable store and the status is the worst of them. Messages the window would show go to
// `out`, one per line; progress and errors to `err` (a live bar when `errIsTerminal`). SIGINT and
// SIGTERM stop the run at the next stock. `hooks` lets a test set what the run would otherwise
// take from the world (today's date, the store's clock).
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal,
           const RunHooks& hooks = {});

// The same on the process's own streams.
int RunCli(int argc, const char* const* argv);
