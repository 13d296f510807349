#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "collect/category_table.h"
#include "collect/collection_run.h"
#include "collect/result_list.h"
#include "collect/run_view.h"
#include "config/settings.h"
#include "export/export_decision.h"
#include "export/export_results.h"
#include "export/tdx_merge.h"
#include "export/tdx_steps.h"
#include "platform/expected.h"

// What follows a run, for both shells: the export of the category's file, the merge into TDX's
// extern_user.txt, and TDX's blocks and series from the store. Each is decided here; a shell only
// turns the verdicts into a question, a message or an exit status.

// Whether the category's file in `folder` may be written after a run that ended `end`.
struct ExportVerdict {
    ExportDecision decision;
    std::string path;  // UTF-8, the category's file in the folder
    int rows = 0;      // the lines the export brings
};

ExportVerdict WeighExport(ExportShell shell, const CategoryEntry& category, const std::string& folder, int rows,
                          RunEnd end);

// The window's question before it replaces a fuller file (verdict Ask).
std::string ReplaceQuestion(const ExportVerdict& verdict);

// The TDX folder a merge needs: an existing folder named by TdxFolder. The error says what is
// missing ("需要设置 TdxFolder 为通达信的安装文件夹：…").
Expected<void> CheckTdxFolder(const Settings& settings);

// What the step did with TDX's extern_user.txt.
struct TdxAfterRun {
    enum class Verdict {
        Merged,        // merge holds the counts
        NotCompleted,  // the run did not complete: its lines would replace every line of the category
        Failed,        // the merge was refused or could not write; the file is untouched
    };
    Verdict verdict = Verdict::Merged;
    TdxMerge merge;
    std::string message;  // UTF-8, for the user
};

// What the shell asks of the step.
struct AfterRunRequest {
    const CategoryEntry* category = nullptr;
    int dataNumberItem = 1;     // the data-number selector's item of the run
    RunEnd end = RunEnd::None;  // how the run ended
    const ResultList* results = nullptr;
    const Settings* settings = nullptr;
    std::chrono::sys_seconds now{};  // the day of the merge's once-a-day backup
    ExportShell shell = ExportShell::Console;
    std::optional<std::string> exportFolder;  // export the category's file into this folder
    bool mergeTdx = false;                    // merge into TDX's extern_user.txt
    // TDX's blocks (blocknew.cfg and its .blk files) and series (signals_user_N) from `store`,
    // after a completed run. A list of categories asks them of its last run alone.
    bool blocks = false;
    bool series = false;
    DurableStore* store = nullptr;
    std::string today;                 // the Beijing day ("2026-12-22") the change blocks count from
    std::function<bool()> tdxRunning;  // whether TDX runs; unset: TdxW.exe in the process list
};

// What the shell answers when the step asks.
struct AfterRunAnswers {
    RunView* view = nullptr;  // the export writes through it and shows its message there
    // A fuller file would be replaced: true to go on. Unset: the file stays (the console has
    // nobody to ask).
    std::function<bool(const ExportVerdict&)> replaceFuller;
};

struct AfterRunOutcome {
    std::optional<ExportVerdict> exportVerdict;  // set when an export was asked
    std::optional<ExportResult> exported;        // set when the export was written (or tried)
    std::optional<TdxAfterRun> tdx;              // set when a merge was asked
    std::optional<TdxStepResult> blocks;         // set when the blocks were asked
    std::optional<TdxStepResult> series;         // set when the series were asked
};

// Decides and performs what follows a run: the export when asked (refused, quiet, asked about or
// written as the verdict says), then the merge, the blocks and the series when asked, each only
// after a completed run (else its result says why not).
AfterRunOutcome RunAfterRun(const AfterRunRequest& request, const AfterRunAnswers& answers);

// The console's line for an export verdict it does not write (Refuse, Quiet, Ask); empty for Write.
std::string NoExportText(const ExportVerdict& verdict);
