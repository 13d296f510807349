// What the console shows of text that came from a server.
#include "cli/console_run_view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(ConsoleRunView, ServerTextCannotSteerTheTerminal) {
    std::ostringstream out;
    std::ostringstream err;
    ConsoleRunView view(out, err, ConsoleRunView::Progress::Lines, 2, 1, "");
    view.setRunningDisplay(true);
    view.setProgressPosition(50);
    // A quote-list total with a clear-screen and a window-title sequence, C1 CSI and NUL.
    view.setCountLabel(std::string("[1/5400\x1b[2J\x1b]0;x\x07\xC2\x9B\0]", 21));
    view.setPercentLabel("已完成：50%");
    view.showMessage("数据中心报告 RPT_X 返回：\x1b[31m系统繁忙\r\n\x9b");
    view.setRunningDisplay(false);

    EXPECT_EQ(out.str(), "数据中心报告 RPT_X 返回：\\x1b[31m系统繁忙\\x0d\\x0a\xEF\xBF\xBD\n");
    EXPECT_EQ(err.str().find('\x1b'), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('\x07'), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('\0'), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("[1/5400\\x1b[2J\\x1b]0;x\\x07\\u009b\\x00]"), std::string::npos) << err.str();
}

TEST(ConsoleRunView, AHugeLabelIsCutAndAHugeTotalGivesAFiniteTimeLeft) {
    std::ostringstream out;
    std::ostringstream err;
    ConsoleRunView view(out, err, ConsoleRunView::Progress::Lines, 2, 1, "");
    view.setRunningDisplay(true);
    view.setProgressPosition(5);
    view.setCountLabel("[1/" + std::string(100000, '9') + "]");
    view.setPercentLabel("已完成：5%");
    EXPECT_LT(err.str().size(), 400u);

    // 1e300 stocks left at one a second: the time left saturates instead of overflowing.
    const std::string text = ConsoleRunView::ProgressText("[1/1e300]", "", 1.0);
    EXPECT_NE(text.find("剩余 2562047788015215:30:07"), std::string::npos) << text;
}

}  // namespace
