#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DisplayPath, UsesTheSystemsSeparatorThroughout) {
#ifdef _WIN32
    const std::string expected = "C:\\Haldrun\\导出\\主营业务.txt";
#else
    const std::string expected = "C:/Haldrun\\导出/主营业务.txt";  // a backslash is a name's own byte here
#endif
    EXPECT_EQ(DisplayPath(PathFromUtf8("C:/Haldrun\\导出") / PathFromUtf8("主营业务.txt")), expected);
    EXPECT_EQ(DisplayPathText("C:/Haldrun\\导出/主营业务.txt"), expected);
}

}  // namespace
