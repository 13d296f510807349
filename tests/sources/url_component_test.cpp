#include "sources/url_component.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(EncodeUrlComponent, KeepsUnreservedAndEncodesTheRest) {
    const std::array<std::array<std::string, 2>, 5> cases = {{
        {"600000", "600000"},
        {"aZ09-._~", "aZ09-._~"},
        {"1&code=sh600000#x", "1%26code%3Dsh600000%23x"},
        {"../a b/?", "..%2Fa%20b%2F%3F"},
        {"\xB2\xE2", "%B2%E2"},
    }};
    for (const auto& [text, encoded] : cases) EXPECT_EQ(EncodeUrlComponent(text), encoded) << text;
}

}  // namespace
