// Exports whose writing fails part of the way through. A file size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored) makes the write fail at a chosen byte, even for root; each export runs in a
// forked child so the limit never touches the test runner.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_results.h"
#include "support/recording_run_view.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

// A message may hold line breaks; the child reports one message a line.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\x1f');
    return text;
}
std::string Lines(std::string text) {
    std::replace(text.begin(), text.end(), '\x1f', '\n');
    return text;
}

constexpr int kCategory = 2;
constexpr const char* kFileName = "主营业务.txt";
// More rows than the export reads from the result list at once.
constexpr int kRows = 1500;
const std::string kPreviousFile = "1|600000|上次导出的内容|0.000\r\n";

// 0 written, else 1 + the error's kind.
int OutcomeCode(const ExportResult& result) {
    return result ? 0 : 1 + static_cast<int>(result.error().kind);
}

struct ChildExport {
    int outcome = -1;  // OutcomeCode of the result, -1 when the child did not report
    std::string message;
    std::vector<std::string> shown;  // the messages the view showed
};

class ExportFailureTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-export-failure");
        for (int i = 0; i < kRows; ++i) {
            m_results.append(i % 2 ? "1" : "0", std::to_string(600000 + i), Gbk("空值"),
                             Gbk("银行业务：吸收公众存款、发放短期中期和长期贷款、办理国内外结算") + std::to_string(i),
                             "0.000");
        }
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string path() const { return (m_folder / kFileName).string(); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The bytes a complete export of the result list writes.
    std::string completeFile() const {
        const fs::path elsewhere = m_folder / "complete";
        fs::create_directories(elsewhere);
        RecordingRunView view;
        view.setCategoryItem(kCategory);
        view.setFolder(elsewhere.string());
        EXPECT_TRUE(ExportResults(view, m_results));
        std::string bytes = read((elsewhere / kFileName).string());
        fs::remove_all(elsewhere);
        return bytes;
    }

    // Runs the export in a child process that may write at most `limit` bytes to any file.
    ChildExport exportWithFileSizeLimit(rlim_t limit) const {
        int channel[2];
        if (::pipe(channel) != 0) return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            rlimit small{limit, limit};
            std::string report = "-1\n";
            if (::setrlimit(RLIMIT_FSIZE, &small) == 0) {
                RecordingRunView view;
                view.setCategoryItem(kCategory);
                view.setFolder(m_folder.string());
                const ExportResult result = ExportResults(view, m_results);
                report = std::to_string(OutcomeCode(result)) + "\n" +
                         OneLine(result ? result->message : result.error().message) + "\n";
                for (const std::string& shown : view.messages()) report += OneLine(shown) + "\n";
            }
            const ssize_t written = ::write(channel[1], report.data(), report.size());
            ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        ::close(channel[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<size_t>(got));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the exporting child died";

        ChildExport result;
        std::istringstream lines(report);
        std::string line;
        if (std::getline(lines, line)) result.outcome = std::stoi(line);
        std::getline(lines, result.message);
        result.message = Lines(result.message);
        while (std::getline(lines, line)) result.shown.push_back(Lines(line));
        return result;
    }

    ResultList m_results;
    fs::path m_folder;
};

// Where the write gives out, as a share of the complete file.
struct FailurePoint {
    const char* name;
    double share;       // of the complete file's size
    long extraBytes;    // added to that
    bool previousFile;  // whether an earlier export left a file to keep
};

void PrintTo(const FailurePoint& p, std::ostream* os) {
    *os << p.name;
}

class WriteGivesOut : public ExportFailureTest, public testing::WithParamInterface<FailurePoint> {};

TEST_P(WriteGivesOut, KeepsThePreviousFileAndSaysSo) {
    const FailurePoint& point = GetParam();
    const std::string complete = completeFile();
    if (point.previousFile) std::ofstream(path(), std::ios::binary) << kPreviousFile;
    const auto limit = static_cast<rlim_t>(static_cast<double>(complete.size()) * point.share + point.extraBytes);
    ASSERT_LT(limit, complete.size());

    const ChildExport failed = exportWithFileSizeLimit(limit);

    EXPECT_EQ(failed.outcome, OutcomeCode(Error{ErrorKind::File, {}}));
    EXPECT_EQ(failed.message, "数据导出失败：无法写入 " + path());
    EXPECT_EQ(failed.shown, std::vector<std::string>{failed.message});  // one message, never "数据导出完成！"
    // The old file as it was, or none at all; no half-written file beside it.
    if (point.previousFile) {
        EXPECT_EQ(read(path()), kPreviousFile);
        EXPECT_EQ(entries(), std::vector<std::string>{kFileName});
    } else {
        EXPECT_TRUE(entries().empty());
    }

    // Nothing of the failure is left to spoil the next export.
    RecordingRunView view;
    view.setCategoryItem(kCategory);
    view.setFolder(m_folder.string());
    const ExportResult next = ExportResults(view, m_results);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->lines, kRows);
    EXPECT_EQ(view.messages(), std::vector<std::string>{"数据导出完成！\n" + path()});
    EXPECT_EQ(read(path()), complete);
    EXPECT_EQ(entries(), std::vector<std::string>{kFileName});
}

INSTANTIATE_TEST_SUITE_P(Table, WriteGivesOut,
                         testing::Values(FailurePoint{"AtTheFirstByte", 0.0, 0, true},
                                         FailurePoint{"InsideTheFirstLine", 0.0, 40, true},
                                         FailurePoint{"HalfWay", 0.5, 0, true},
                                         FailurePoint{"HalfWayWithNoEarlierFile", 0.5, 0, false},
                                         FailurePoint{"AtTheLastByte", 1.0, -1, true}),
                         [](const testing::TestParamInfo<FailurePoint>& row) { return std::string(row.param.name); });

// The same child with room for the whole file: the limit alone makes the difference above.
TEST_F(ExportFailureTest, LimitWithRoomForTheFileWritesIt) {
    const std::string complete = completeFile();
    std::ofstream(path(), std::ios::binary) << kPreviousFile;
    const ChildExport done = exportWithFileSizeLimit(complete.size());
    EXPECT_EQ(done.outcome, OutcomeCode(ExportedFile{}));
    EXPECT_EQ(done.shown, (std::vector<std::string>{"数据导出完成！\n" + path()}));
    EXPECT_EQ(read(path()), complete);
    EXPECT_EQ(entries(), std::vector<std::string>{kFileName});
}

}  // namespace
