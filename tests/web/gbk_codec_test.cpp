#include "web/gbk_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Utf8ToGbk, ConvertsAsCodePage936) {
    const std::pair<std::string, std::string> cases[] = {
        {"平安银行", "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0"},
        {"€", "\x80"},
        {"😀", "?"},
        {"ab", "ab"},
        {"", ""},
        {"é", "\xA8\xA6"},
        {"\xE4\xBD"
         "a",
         "?a"},         // a sequence cut short
        {"\xFF", "?"},  // never UTF-8
        {"a\xC0\xAF"
         "b",
         "a??b"},                 // an overlong form
        {"\xED\xA0\x80", "???"},  // an encoded surrogate
        {"ab\0cd", "ab"},         // an embedded zero cuts
        {"平\0安", "\xC6\xBD"},
        {"\xE4\0"
         "a",
         "?"},
    };
    for (const auto& [utf8, gbk] : cases) EXPECT_EQ(Utf8ToGbk(utf8), gbk) << utf8;
}

TEST(GbkCodec, DecodesGbkAndMarksWhatIsNot) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"\xC6\xBD\xB0\xB2", u"平安"},
        {"\x80", u"€"},
        {"\x81\x5D", u"乚"},    // trail byte "]"
        {"a\x81", u"a\xFFFD"},  // a lead byte at the end
        {"\x81\x30",
         u"\xFFFD"
         u"0"},  // a lead byte before a digit
        {"\xFF"
         "a",
         u"\xF8F5"
         u"a"},  // as code page 936 maps it
        {"", u""},
    };
    for (const auto& [gbk, utf16] : cases) EXPECT_EQ(GbkToUtf16(gbk), utf16) << gbk;
    EXPECT_EQ(Utf16ToGbk(u"\xD800"
                         u"a平"),
              "?a\xC6\xBD");  // a lone surrogate
    EXPECT_EQ(Utf16ToGbk(u"a\xDC00"), "a?");
    EXPECT_EQ(GbkToUtf8("\xC6\xBD"
                        "a"),
              "平a");
    EXPECT_EQ(Gbk("平安"), "\xC6\xBD\xB0\xB2");
}

}  // namespace
