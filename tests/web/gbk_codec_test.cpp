#include "web/gbk_codec.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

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

// One ICU conversion of the whole text, without the ASCII shortcuts of the codec.
std::string WholeUtf8ToGbk(const std::string& utf8) {
    std::u16string utf16(utf8.size() + 1, u'\0');
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &units,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    utf16.resize(static_cast<size_t>(units));
    UConverter* cnv = ucnv_open("windows-936", &status);
    ucnv_setSubstChars(cnv, "?", 1, &status);
    std::string gbk(utf16.size() * 2 + 1, '\0');
    int32_t length = ucnv_fromUChars(cnv, gbk.data(), static_cast<int32_t>(gbk.size()),
                                     reinterpret_cast<const UChar*>(utf16.data()), units, &status);
    ucnv_close(cnv);
    gbk.resize(static_cast<size_t>(length));
    return gbk.substr(0, gbk.find('\0'));
}

std::u16string WholeGbkToUtf16(const std::string& gbk) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-936", &status);
    std::u16string utf16(gbk.size() + 1, u'\0');
    int32_t length = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                                   gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    ucnv_close(cnv);
    utf16.resize(static_cast<size_t>(length));
    return utf16;
}

std::string Utf8Of(char32_t c) {
    std::u16string units;
    if (c >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units += static_cast<char16_t>(c);
    }
    return Utf16ToUtf8(units);
}

// Every character and every byte pair, one at a time, as ICU converts it.
TEST(GbkCodec, EveryCharacterConvertsAsIcuDoes) {
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string utf8 = Utf8Of(c);
        ASSERT_EQ(Utf8ToGbk(utf8), WholeUtf8ToGbk(utf8)) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(Utf16ToGbk(Utf8ToUtf16(utf8)), WholeUtf8ToGbk(utf8)) << std::hex << static_cast<uint32_t>(c);
    }
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(GbkToUtf16(gbk), WholeGbkToUtf16(gbk)) << std::hex << lead << " " << trail;
            ASSERT_EQ(GbkToUtf8(gbk), Utf16ToUtf8(WholeGbkToUtf16(gbk))) << std::hex << lead << " " << trail;
        }
    }
}

// Random texts where ASCII, GBK pairs, stray lead bytes and broken UTF-8 meet at every boundary.
TEST(GbkCodec, ShortcutsEqualOneConversionOfTheWhole) {
    std::mt19937 random(20240611);
    const std::string pieces[] = {"a",    "1",    "]",        "\\",   "@",    "平",   "€",
                                  "😀",    "é",    "\xE4\xBD", "\xFF", "\x80", "\xC0", "\xED\xA0\x80",
                                  "\x81", "\xA3", "\x7F",     "\r\n"};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int count = static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            switch (random() % 4) {
                case 0:
                    bytes += Utf8Of(static_cast<char32_t>(0x80 + random() % 0xD780));
                    break;
                case 1:
                    bytes += {static_cast<char>(0x81 + random() % 126), static_cast<char>(1 + random() % 255)};
                    break;
                default:
                    bytes += pieces[random() % std::size(pieces)];
            }
        }
        ASSERT_EQ(Utf8ToGbk(bytes), WholeUtf8ToGbk(bytes)) << testing::PrintToString(bytes);
        ASSERT_EQ(GbkToUtf16(bytes), WholeGbkToUtf16(bytes)) << testing::PrintToString(bytes);
        ASSERT_EQ(GbkToUtf8(bytes), Utf16ToUtf8(WholeGbkToUtf16(bytes))) << testing::PrintToString(bytes);
        const std::u16string utf16 = WholeGbkToUtf16(bytes);
        ASSERT_EQ(Utf16ToGbk(utf16), WholeUtf8ToGbk(Utf16ToUtf8(utf16))) << testing::PrintToString(bytes);
    }
}

}  // namespace
