#include "export/export_results.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/recording_run_view.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-export");
        view.setFolder(Utf8FromPath(m_folder));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string folder() const { return Utf8FromPath(m_folder); }
    std::string pathOf(const std::string& name) const { return DisplayPath(m_folder / PathFromUtf8(name)); }
    static std::string read(const std::string& path) {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(Utf8FromPath(entry.path().filename()));
        return names;
    }
    // Two rows as category 2 collects them with the data-number cell `number` (GBK).
    void collect(const std::string& number) {
        results.append("0", "000001", number, Gbk("银行业务|存贷款"), "0.000");
        results.append("1", "600000", number, Gbk("综合"), "0.000");
    }

    RecordingRunView view;
    ResultList results;

private:
    fs::path m_folder;
};

TEST_F(ExportTest, NoRowsAsksForNoFolder) {
    const ExportResult result = ExportResults(view, results);
    EXPECT_EQ(result.error().kind, ErrorKind::NoRows);
    EXPECT_EQ(view.calls(), std::vector<std::string>{"showMessage(请先采集数据,再导出数据！)"});
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(ExportTest, CancelledOrRelativeFolderWritesNothing) {
    collect(Gbk("空值"));
    for (const std::string chosen : {"", "out", "./out"}) {
        view.setFolder(chosen);
        const ExportResult result = ExportResults(view, results);
        EXPECT_EQ(result.error().kind, ErrorKind::NoFolder) << chosen;
        EXPECT_EQ(view.messages().back(), "没有导出数据！");
    }
    EXPECT_TRUE(folderEntries().empty());
    EXPECT_TRUE(view.callsNamed("setOutputPath").empty());
}

struct FormCase {
    const char* name;
    const char* collectedNumber;  // UTF-8
    int category;
    int exportItem;
    const char* fileName;
    const char* content;  // UTF-8, lines joined by CR LF
};

class ExportForms : public ExportTest, public testing::WithParamInterface<FormCase> {};

TEST_P(ExportForms, FileBytesAndName) {
    const FormCase& c = GetParam();
    collect(Gbk(c.collectedNumber));
    view.setCategoryItem(c.category);
    view.setDataNumberItem(c.exportItem);
    const ExportResult result = ExportResults(view, results);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->path, pathOf(c.fileName));
    EXPECT_EQ(view.outputPath(), pathOf(c.fileName));
    // The file written, under the message.
    EXPECT_EQ(view.messages(), std::vector<std::string>{"数据导出完成！\n" + pathOf(c.fileName)});
    EXPECT_EQ(read(pathOf(c.fileName)), Gbk(c.content));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{c.fileName});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportForms,
    testing::Values(FormCase{"Item5Item5", "5", 2, 5, "主营业务.txt",
                             "0|000001|5|银行业务｜存贷款|0.000\r\n1|600000|5|综合|0.000\r\n"},
                    FormCase{"Item5Item1", "5", 2, 1, "主营业务.txt",
                             "0|000001|银行业务｜存贷款|0.000\r\n1|600000|综合|0.000\r\n"},
                    FormCase{"Item1Item5", "空值", 2, 5, "主营业务.txt",
                             "0|000001|空值|银行业务｜存贷款|0.000\r\n1|600000|空值|综合|0.000\r\n"},
                    FormCase{"Category1Item1", "2", 1, 1, "主营业务＋概念题材.txt",
                             "0|000001|2|银行业务｜存贷款|0.000\r\n1|600000|2|综合|0.000\r\n"},
                    FormCase{"Category3Item1", "空值", 3, 1, "概念题材.txt",
                             "0|000001|银行业务｜存贷款|0.000\r\n1|600000|综合|0.000\r\n"},
                    FormCase{"Category2RowsAsCategory4", "空值", 4, 1, "主控成本.txt",
                             "0|000001|银行业务｜存贷款|0.000\r\n1|600000|综合|0.000\r\n"},
                    FormCase{"Category5", "201", 5, 1, "流通股东.txt",
                             "0|000001|201|银行业务｜存贷款|0.000\r\n1|600000|201|综合|0.000\r\n"},
                    FormCase{"Category6", "221", 6, 1, "限售解禁.txt",
                             "0|000001|221|银行业务｜存贷款|0.000\r\n1|600000|221|综合|0.000\r\n"},
                    FormCase{"Category7", "225", 7, 7, "机构持股.txt",
                             "0|000001|225|银行业务｜存贷款|0.000\r\n1|600000|225|综合|0.000\r\n"},
                    FormCase{"Category8", "229", 8, 1, "股东户数.txt",
                             "0|000001|229|银行业务｜存贷款|0.000\r\n1|600000|229|综合|0.000\r\n"}),
    [](const testing::TestParamInfo<FormCase>& row) { return std::string(row.param.name); });

TEST_F(ExportTest, SelectorsAreReadAfreshForEveryLineButNotForTheName) {
    collect("5");
    results.append("0", "000002", "5", "x", "0.000");
    view.scriptCategoryItems({2, 2, 2, 4});  // name, line 1, line 2, line 3
    view.scriptDataNumberItems({5, 1});
    ASSERT_TRUE(ExportResults(view, results).has_value());
    EXPECT_EQ(read(pathOf("主营业务.txt")),
              Gbk("0|000001|5|银行业务｜存贷款|0.000\r\n1|600000|综合|0.000\r\n0|000002|x|0.000\r\n"));
    EXPECT_EQ(view.pumpCount(), 3);
}

TEST_F(ExportTest, ExportingAgainReplacesTheFile) {
    view.setCategoryItem(2);
    { std::ofstream(PathFromUtf8(pathOf("主营业务.txt")), std::ios::binary) << std::string(5000, 'x'); }
    results.append("1", "600000", Gbk("空值"), "a", "0.000");
    ASSERT_TRUE(ExportResults(view, results).has_value());
    ASSERT_TRUE(ExportResults(view, results).has_value());
    EXPECT_EQ(read(pathOf("主营业务.txt")), "1|600000|a|0.000\r\n");
    EXPECT_EQ(folderEntries().size(), 1u);
}

TEST_F(ExportTest, FileThatCannotBeWrittenSaysSoAndLeavesNothingBehind) {
    collect(Gbk("空值"));
    view.setCategoryItem(2);
    fs::create_directory(PathFromUtf8(pathOf("主营业务.txt")));  // a folder of that name
    ExportResult result = ExportResults(view, results);
    EXPECT_EQ(result.error().kind, ErrorKind::File);
    EXPECT_EQ(view.messages().back(), "数据导出失败：无法写入 " + pathOf("主营业务.txt"));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"主营业务.txt"});

    view.setFolder(folder() + "/missing");
    result = ExportResults(view, results);
    EXPECT_EQ(result.error().kind, ErrorKind::File);
    EXPECT_EQ(view.messages().back(), "数据导出失败：无法写入 " + pathOf("missing/主营业务.txt"));
}

#ifdef _WIN32
// TDX holds the file it imports open; the replacement is refused and the message says why.
TEST_F(ExportTest, FileHeldOpenByAnotherProgramSaysItIsInUse) {
    collect(Gbk("空值"));
    view.setCategoryItem(2);
    { std::ofstream(PathFromUtf8(pathOf("主营业务.txt")), std::ios::binary) << "old\r\n"; }
    const HANDLE held = CreateFileW(PathFromUtf8(pathOf("主营业务.txt")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ExportResult result = ExportResults(view, results);
    CloseHandle(held);
    EXPECT_EQ(result.error().kind, ErrorKind::File);
    EXPECT_NE(view.messages().back().find("正被其他程序（如通达信）使用"), std::string::npos) << view.messages().back();
    EXPECT_EQ(read(pathOf("主营业务.txt")), "old\r\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"主营业务.txt"});
}
#endif

#ifndef _WIN32  // a file-size limit is POSIX; Windows has its own case in the atomic writer test
// A file size limit makes the write itself fail, even for root.
TEST_F(ExportTest, FailedWriteKeepsTheOldFile) {
    view.setCategoryItem(3);
    { std::ofstream(PathFromUtf8(pathOf("概念题材.txt")), std::ios::binary) << "old"; }
    for (int i = 0; i < 200; ++i) results.append("1", "600000", "3", std::string(100, 'c'), "0.000");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportResult result = ExportResults(view, results);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.error().kind, ErrorKind::File);
    EXPECT_EQ(view.messages(), std::vector<std::string>{"数据导出失败：无法写入 " + pathOf("概念题材.txt")});
    EXPECT_EQ(read(pathOf("概念题材.txt")), "old");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"概念题材.txt"});
}
#endif

TEST_F(ExportTest, NewRunStartedDuringTheExportDoesNotMixItsRowsIn) {
    collect("5");
    view.setCategoryItem(2);
    view.setDataNumberItem(5);
    view.setPumpHook([this](int pump) {
        if (pump == 1) {
            results.clear();
            results.append("1", "688001", "5", "new", "0.000");
        }
    });
    ASSERT_TRUE(ExportResults(view, results).has_value());
    EXPECT_EQ(read(pathOf("主营业务.txt")), Gbk("0|000001|5|银行业务｜存贷款|0.000\r\n1|600000|5|综合|0.000\r\n"));
}

}  // namespace
