#include "export/export_decision.h"

#include <optional>

#include "export/fuller_file.h"

ExportDecision DecideExport(ExportShell shell, const CategoryEntry& category, const std::string& path, int rows,
                            RunEnd end) {
    ExportDecision decision;
    const std::optional<int> lines = FileLineCount(path);
    decision.fileThere = lines.has_value();
    decision.existingLines = lines.value_or(0);
    decision.siteChanged = end == RunEnd::SiteChanged;
    if (shell == ExportShell::Console) {
        decision.nothingCollected = end == RunEnd::NothingCollected || end == RunEnd::UniverseUnreadable;
        if (decision.nothingCollected || decision.siteChanged) {
            decision.verdict = ExportDecision::Verdict::Refuse;
            return decision;
        }
    } else {
        // The rows of a run stopped for a changed site show what could not be read: the window
        // weighs them as no lines at all.
        decision.nothingCollected = end == RunEnd::NothingCollected || decision.siteChanged;
    }
    if (category.input == CategoryInput::History) {
        decision.verdict = rows == 0 ? ExportDecision::Verdict::Quiet : ExportDecision::Verdict::Write;
        return decision;
    }
    const bool fuller = decision.existingLines > (decision.nothingCollected ? 0 : rows);
    decision.verdict = fuller ? ExportDecision::Verdict::Ask : ExportDecision::Verdict::Write;
    return decision;
}
