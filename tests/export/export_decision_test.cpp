#include "export/export_decision.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/utf8_path.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using Verdict = ExportDecision::Verdict;

constexpr int kNoFile = -1;

struct DecisionCase {
    const char* name;
    ExportShell shell;
    int category;
    int fileLines;  // lines of the file already there; kNoFile for none
    int rows;
    RunEnd end;
    Verdict verdict;
    bool nothingCollected;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.name;
}

class DecideExportTable : public testing::TestWithParam<DecisionCase> {
protected:
    void SetUp() override { m_folder = FreshTestFolder("haldrun-export-decision"); }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder;
};

TEST_P(DecideExportTable, VerdictAndWhatItWeighed) {
    const DecisionCase& c = GetParam();
    const fs::path file = m_folder / PathFromUtf8("主营业务.txt");
    if (c.fileLines != kNoFile) {
        std::ofstream out(file, std::ios::binary);
        // The last line without its line end still counts.
        for (int line = 0; line < c.fileLines; ++line)
            out << "0|000001|x|0.000" << (line + 1 < c.fileLines ? "\r\n" : "");
    }
    const ExportDecision decision = DecideExport(c.shell, *FindCategory(c.category), Utf8FromPath(file), c.rows, c.end);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.nothingCollected, c.nothingCollected);
    EXPECT_EQ(decision.fileThere, c.fileLines != kNoFile);
    EXPECT_EQ(decision.existingLines, c.fileLines == kNoFile ? 0 : c.fileLines);
}

constexpr ExportShell W = ExportShell::Window;
constexpr ExportShell C = ExportShell::Console;

INSTANTIATE_TEST_SUITE_P(
    Table, DecideExportTable,
    testing::Values(
        DecisionCase{"WindowNoFileWrites", W, 2, kNoFile, 5, RunEnd::Completed, Verdict::Write, false},
        DecisionCase{"WindowEqualFileWrites", W, 2, 5, 5, RunEnd::Completed, Verdict::Write, false},
        DecisionCase{"WindowFullerFileAsks", W, 2, 6, 5, RunEnd::Incomplete, Verdict::Ask, false},
        DecisionCase{"WindowNothingCollectedAsksOverAnyLines", W, 2, 1, 5, RunEnd::NothingCollected, Verdict::Ask,
                     true},
        DecisionCase{"WindowNothingCollectedWritesWhereNoLines", W, 2, 0, 5, RunEnd::NothingCollected, Verdict::Write,
                     true},
        DecisionCase{"WindowUnreadableListWeighsTheRows", W, 2, 3, 5, RunEnd::UniverseUnreadable, Verdict::Write,
                     false},
        DecisionCase{"ConsoleFullerFileAsks", C, 2, 6, 5, RunEnd::Completed, Verdict::Ask, false},
        DecisionCase{"ConsoleStoppedRunWrites", C, 2, 3, 5, RunEnd::Stopped, Verdict::Write, false},
        DecisionCase{"ConsoleNothingCollectedRefuses", C, 2, kNoFile, 5, RunEnd::NothingCollected, Verdict::Refuse,
                     true},
        DecisionCase{"ConsoleUnreadableListRefuses", C, 2, 0, 5, RunEnd::UniverseUnreadable, Verdict::Refuse, true},
        // Fewer changes than last time is a quiet day: never a question, no changes no file.
        DecisionCase{"ChangesFewerThanTheFileWrite", W, 9, 6, 2, RunEnd::Completed, Verdict::Write, false},
        DecisionCase{"ChangesNoneAreQuiet", C, 9, 6, 0, RunEnd::Completed, Verdict::Quiet, false},
        DecisionCase{"ChangesWithNothingStoredRefuse", C, 9, 6, 0, RunEnd::NothingCollected, Verdict::Refuse, true}),
    [](const testing::TestParamInfo<DecisionCase>& row) { return std::string(row.param.name); });

}  // namespace
