// The compiled-in code page 936 against ICU's windows-936, which it was generated from.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

#include "web/gbk_codec.h"

namespace {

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
TEST(GbkIcu, EveryCharacterAndPairConvertsAsIcuDoes) {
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
TEST(GbkIcu, ShortcutsEqualOneConversionOfTheWhole) {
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

std::u16string IcuUtf8ToUtf16(const std::string& utf8) {
    std::u16string utf16(utf8.size() + 1, u'\0');
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &units,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    utf16.resize(static_cast<size_t>(units));
    return utf16;
}

std::string IcuUtf16ToUtf8(const std::u16string& utf16) {
    std::string utf8(utf16.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), 0xFFFD,
                       nullptr, &status);
    utf8.resize(static_cast<size_t>(length));
    return utf8;
}

std::string IcuUtf16ToGbk(const std::u16string& utf16) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-936", &status);
    ucnv_setSubstChars(cnv, "?", 1, &status);
    std::string gbk(utf16.size() * 2 + 1, '\0');
    const int32_t length =
        ucnv_fromUChars(cnv, gbk.data(), static_cast<int32_t>(gbk.size()), reinterpret_cast<const UChar*>(utf16.data()),
                        static_cast<int32_t>(utf16.size()), &status);
    ucnv_close(cnv);
    gbk.resize(static_cast<size_t>(length));
    return gbk;
}

// Where ICU says each unit came from.
std::vector<uint32_t> IcuByteOfUnit(const std::string& gbk) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-936", &status);
    std::u16string units(gbk.size() + 1, u'\0');
    std::vector<int32_t> offsets(units.size(), -1);
    UChar* target = reinterpret_cast<UChar*>(units.data());
    const char* source = gbk.data();
    ucnv_toUnicode(cnv, &target, target + units.size(), &source, gbk.data() + gbk.size(), offsets.data(), true,
                   &status);
    ucnv_close(cnv);
    const size_t produced = static_cast<size_t>(reinterpret_cast<char16_t*>(target) - units.data());
    return std::vector<uint32_t>(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(produced));
}

// Beyond the BMP nothing is GBK; ICU writes '?' for each, or drops a default-ignorable one.
TEST(GbkIcu, EveryCharacterBeyondTheBmpEncodesAsIcuDoes) {
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const std::u16string pair{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                  static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        ASSERT_EQ(Utf16ToGbk(pair), IcuUtf16ToGbk(pair)) << std::hex << static_cast<uint32_t>(c);
    }
}

// Random bytes and units through the UTF-8 conversions, lone surrogates and cut sequences included.
TEST(GbkIcu, UnicodeConversionsAndOffsetsEqualIcu) {
    std::mt19937 random(7);
    const std::string pieces[] = {"\xF0\x9F\x98\x80", "\xF0\x9F", "\xF4\x90\x80\x80",
                                  "\xE0\x80\x80",     "\xC2",     "\xED\xBF\xBF",
                                  "\xEF\xBF\xBF",     "a",        "\x80",
                                  "\xFE\xFE",         "\x81\x7F"};
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        std::u16string units;
        const int count = static_cast<int>(random() % 10);
        for (int k = 0; k < count; ++k) {
            if (random() % 2) {
                bytes += static_cast<char>(random() % 256);
            } else {
                bytes += pieces[random() % std::size(pieces)];
            }
            units += static_cast<char16_t>(random() % 3 ? 0xD700 + random() % 0x900 : random() % 0x10000);
        }
        ASSERT_EQ(Utf8ToUtf16(bytes), IcuUtf8ToUtf16(bytes)) << testing::PrintToString(bytes);
        ASSERT_EQ(Utf16ToUtf8(units), IcuUtf16ToUtf8(units));
        ASSERT_EQ(Utf16ToGbk(units), IcuUtf16ToGbk(units));
        std::vector<uint32_t> byteOfUnit;
        ASSERT_EQ(GbkToUtf16(bytes, byteOfUnit), WholeGbkToUtf16(bytes)) << testing::PrintToString(bytes);
        ASSERT_EQ(byteOfUnit, IcuByteOfUnit(bytes)) << testing::PrintToString(bytes);
    }
}

}  // namespace
