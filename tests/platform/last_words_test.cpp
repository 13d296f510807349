#include "platform/last_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

TEST(ReportExceptions, AnyExceptionBecomesAMessageAndTheFailedStatus) {
    std::string said;
    const auto report = [&said](const std::string& message) { said = message; };
    EXPECT_EQ(ReportExceptions([] { return 3; }, report, 1), 3);
    EXPECT_EQ(said, "");

    // What the path conversion throws for bytes that are not UTF-8.
    EXPECT_EQ(ReportExceptions(
                  []() -> int {
                      throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                                              std::make_error_code(std::errc::illegal_byte_sequence));
                  },
                  report, 1),
              1);
    EXPECT_NE(said.find("程序出错："), std::string::npos) << said;
    EXPECT_NE(said.find("Cannot convert character sequence"), std::string::npos) << said;

    EXPECT_EQ(ReportExceptions([]() -> int { throw 42; }, report, 7), 7);
    EXPECT_EQ(said, "程序出错：未知的异常");
}

void ToStderr(const std::string& message) {
    std::cerr << message << std::endl;
}

TEST(ReportUncaughtExceptionsDeathTest, AnExceptionOnAnotherThreadIsSaidBeforeExitingWithOne) {
    EXPECT_EXIT(
        {
            ReportUncaughtExceptions(ToStderr);
            std::thread([] { throw std::runtime_error("writer thread broke"); }).join();
        },
        testing::ExitedWithCode(1), "程序出错：writer thread broke");
}

}  // namespace
