// The GBK and UTF-8 conversions against ICU converting the whole text in one call: the codec's
// own tables and its splitting into ASCII and non-ASCII runs must not change any result.
// The input is read as GBK, as UTF-8 and (in byte pairs) as UTF-16.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/gbk_codec.h"

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

UConverter* Gbk936() {
    static const std::unique_ptr<UConverter, ConverterCloser> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("windows-936", &status));
        FUZZ_CHECK(U_SUCCESS(status));
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        FUZZ_CHECK(U_SUCCESS(status));
        return c;
    }();
    return converter.get();
}

std::u16string WholeGbkToUtf16(std::string_view gbk) {
    UConverter* cnv = Gbk936();
    ucnv_resetToUnicode(cnv);
    std::u16string out(2 * gbk.size() + 2, u'\0');
    auto* target = reinterpret_cast<UChar*>(out.data());
    auto* const start = target;
    const char* source = gbk.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, start + out.size(), &source, gbk.data() + gbk.size(), nullptr, true, &status);
    FUZZ_CHECK(U_SUCCESS(status));
    out.resize(static_cast<size_t>(target - start));
    return out;
}

std::string WholeUtf16ToGbk(std::u16string_view utf16) {
    UConverter* cnv = Gbk936();
    ucnv_resetFromUnicode(cnv);
    std::string out(4 * utf16.size() + 4, '\0');
    char* target = out.data();
    const auto* source = reinterpret_cast<const UChar*>(utf16.data());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, source + utf16.size(), nullptr, true, &status);
    FUZZ_CHECK(U_SUCCESS(status));
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::u16string WholeUtf8ToUtf16(std::string_view utf8) {
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    FUZZ_CHECK(U_SUCCESS(status));
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string WholeUtf16ToUtf8(std::u16string_view utf16) {
    std::string out(3 * utf16.size() + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), 0xFFFD,
                       nullptr, &status);
    FUZZ_CHECK(U_SUCCESS(status));
    out.resize(static_cast<size_t>(length));
    return out;
}

bool IsValidUtf8(std::string_view text) {
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // As GBK.
    const std::u16string decoded = GbkToUtf16(bytes);
    FUZZ_CHECK(decoded == WholeGbkToUtf16(bytes));
    FUZZ_CHECK(decoded.size() <= bytes.size());
    FUZZ_CHECK(GbkToUtf8(bytes) == WholeUtf16ToUtf8(decoded));
    // Valid GBK comes back byte for byte; anything else settles after one round.
    const std::string reencoded = Utf16ToGbk(decoded);
    FUZZ_CHECK(Utf16ToGbk(GbkToUtf16(reencoded)) == reencoded);

    // As UTF-8, the way every EastMoney body arrives.
    const std::string gbk = Utf8ToGbk(bytes);
    std::string_view untilZero = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    FUZZ_CHECK(gbk == WholeUtf16ToGbk(WholeUtf8ToUtf16(untilZero)));
    FUZZ_CHECK(gbk.find('\0') == std::string::npos);
    FUZZ_CHECK(gbk.size() <= untilZero.size());
    const std::u16string fromUtf8 = Utf8ToUtf16(bytes);
    FUZZ_CHECK(fromUtf8 == WholeUtf8ToUtf16(bytes));
    if (IsValidUtf8(bytes)) FUZZ_CHECK(Utf16ToUtf8(fromUtf8) == bytes);

    // As UTF-16, lone surrogates included.
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    const std::string encoded = Utf16ToGbk(units);
    FUZZ_CHECK(encoded == WholeUtf16ToGbk(units));
    FUZZ_CHECK(encoded.size() <= 2 * units.size());
    FUZZ_CHECK(Utf16ToUtf8(units) == WholeUtf16ToUtf8(units));
    return 0;
}
