#include "export/after_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/utf8_path.h"
#include "store/durable_store.h"
#include "support/recording_run_view.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using Verdict = TdxAfterRun::Verdict;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A category-2 run's rows, a TDX install laid out as TDX's, and an export folder holding a fuller
// file than the run brings.
class AfterRunTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-after-run");
        fs::create_directories(m_folder / "tdx" / "T0002" / "signals");
        fs::create_directories(m_folder / "out");
        std::ofstream(m_folder / "out" / PathFromUtf8("主营业务.txt"), std::ios::binary)
            << "0|000001|a|0.000\r\n0|000002|b|0.000\r\n0|000003|c|0.000\r\n";
        m_settings.tdxFolder = Utf8FromPath(m_folder / "tdx");
        m_rows.append("0", "000001", "", "x", "0.000");
        m_view.setCategoryItem(2);
        m_view.setDataNumberItem(1);
        m_view.setFolder(Utf8FromPath(m_folder / "out"));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    AfterRunRequest request(RunEnd end) {
        AfterRunRequest r;
        r.category = FindCategory(2);
        r.end = end;
        r.results = &m_rows;
        r.settings = &m_settings;
        r.now = std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2026} / 12 / 22}};
        r.mergeTdx = true;
        return r;
    }
    fs::path externUser() const { return m_folder / "tdx" / "T0002" / "signals" / "extern_user.txt"; }
    fs::path exported() const { return m_folder / "out" / PathFromUtf8("主营业务.txt"); }

    fs::path m_folder;
    Settings m_settings;
    ResultList m_rows;
    RecordingRunView m_view;
};

// Only a completed run reaches TDX: an unfinished one would replace every line of the category.
TEST_F(AfterRunTest, MergesOnlyAfterACompletedRun) {
    for (const RunEnd end :
         {RunEnd::Incomplete, RunEnd::Stopped, RunEnd::NothingCollected, RunEnd::UniverseUnreadable}) {
        const AfterRunOutcome outcome = RunAfterRun(request(end), AfterRunAnswers{&m_view, {}});
        ASSERT_TRUE(outcome.tdx);
        EXPECT_EQ(outcome.tdx->verdict, Verdict::NotCompleted);
        EXPECT_EQ(outcome.tdx->message, "采集未完成，未写入通达信。");
        EXPECT_FALSE(fs::exists(externUser()));
    }
    const AfterRunOutcome outcome = RunAfterRun(request(RunEnd::Completed), AfterRunAnswers{&m_view, {}});
    ASSERT_TRUE(outcome.tdx);
    EXPECT_EQ(outcome.tdx->verdict, Verdict::Merged);
    EXPECT_EQ(outcome.tdx->merge.written, 1);
    EXPECT_NE(Read(externUser()).find("0|000001|2|x|0.000\r\n"), std::string::npos);
    EXPECT_FALSE(outcome.exportVerdict);  // no export was asked
}

// A fuller file is replaced only when the shell answers yes; without anyone to ask it stays.
TEST_F(AfterRunTest, FullerFileWaitsForTheShellsAnswer) {
    const std::string before = Read(exported());
    AfterRunRequest asked = request(RunEnd::Completed);
    asked.mergeTdx = false;
    asked.exportFolder = Utf8FromPath(m_folder / "out");
    asked.shell = ExportShell::Window;

    const AfterRunOutcome unanswered = RunAfterRun(asked, AfterRunAnswers{&m_view, {}});
    ASSERT_TRUE(unanswered.exportVerdict);
    EXPECT_EQ(unanswered.exportVerdict->decision.verdict, ExportDecision::Verdict::Ask);
    EXPECT_FALSE(unanswered.exported);
    EXPECT_EQ(Read(exported()), before);

    std::string question;
    const AfterRunOutcome declined = RunAfterRun(asked, AfterRunAnswers{&m_view, [&](const ExportVerdict& v) {
                                                                            question = ReplaceQuestion(v);
                                                                            return false;
                                                                        }});
    EXPECT_FALSE(declined.exported);
    EXPECT_EQ(question, Utf8FromPath(exported()) + " 已有 3 行，本次只有 1 行。要替换它吗？");
    EXPECT_EQ(Read(exported()), before);

    const AfterRunOutcome accepted =
        RunAfterRun(asked, AfterRunAnswers{&m_view, [](const ExportVerdict&) { return true; }});
    ASSERT_TRUE(accepted.exported);
    ASSERT_TRUE(*accepted.exported);
    EXPECT_EQ(Read(exported()), "0|000001|x|0.000\r\n");
}

// The blocks and series come from the store after a completed run alone, TDX's state passed on.
TEST_F(AfterRunTest, BlocksAndSeriesOnlyAfterACompletedRun) {
    auto store = DurableStore::open(m_folder / "store.sqlite");
    ASSERT_TRUE(store) << store.error().message;
    AfterRunRequest asked = request(RunEnd::Incomplete);
    asked.mergeTdx = false;
    asked.blocks = true;
    asked.series = true;
    asked.store = store->get();
    asked.today = "2026-12-22";
    asked.tdxRunning = [] { return false; };
    const AfterRunOutcome unfinished = RunAfterRun(asked, AfterRunAnswers{&m_view, {}});
    ASSERT_TRUE(unfinished.blocks && unfinished.series);
    EXPECT_FALSE(unfinished.tdx);
    EXPECT_EQ(unfinished.blocks->message, "采集未完成，未写入通达信板块。");
    EXPECT_EQ(unfinished.series->message, "采集未完成，未写入通达信序列数据。");
    asked.end = RunEnd::SiteChanged;
    EXPECT_EQ(RunAfterRun(asked, AfterRunAnswers{&m_view, {}}).blocks->message,
              "网站的页面可能已改版，未写入通达信板块。");
    EXPECT_FALSE(fs::exists(m_folder / "tdx" / "T0002" / "blocknew"));

    // Completed: each step reads the store (empty here) and says so.
    asked.end = RunEnd::Completed;
    const AfterRunOutcome completed = RunAfterRun(asked, AfterRunAnswers{&m_view, {}});
    EXPECT_EQ(completed.blocks->message, "数据库中还没有任何股票数据，没有写入通达信板块；请先采集类别 1 或 3。");
    EXPECT_EQ(completed.series->message, "数据库中还没有任何股票数据，没有写入通达信序列数据；请先采集类别 4、8。");
    EXPECT_FALSE(completed.blocks->tdxRunning);
    asked.tdxRunning = [] { return true; };
    const AfterRunOutcome running = RunAfterRun(asked, AfterRunAnswers{&m_view, {}});
    EXPECT_FALSE(running.blocks->ok);
    EXPECT_TRUE(running.blocks->tdxRunning);
}

TEST_F(AfterRunTest, TdxFolderMustExist) {
    EXPECT_TRUE(CheckTdxFolder(m_settings));
    Settings none;
    EXPECT_EQ(CheckTdxFolder(none).error().message, "需要设置 TdxFolder 为通达信的安装文件夹");
    Settings gone;
    gone.tdxFolder = Utf8FromPath(m_folder / "nowhere");
    EXPECT_EQ(CheckTdxFolder(gone).error().message,
              "需要设置 TdxFolder 为通达信的安装文件夹：" + DisplayPathText(gone.tdxFolder));
}

}  // namespace
