#include "gbk_codec.h"

#include <cstring>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Opening a converter is costly; each thread keeps its own (converters are not thread-safe).
UConverter* gbkConverter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("windows-936", &status));
        if (U_SUCCESS(status)) {
            // What GBK cannot hold becomes a question mark, as code page 936 writes it.
            UErrorCode subStatus = U_ZERO_ERROR;
            ucnv_setSubstChars(c.get(), "?", 1, &subStatus);
        }
        return c;
    }();
    return converter.get();
}

unsigned char byteAt(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

// Pages and lists are mostly ASCII, which reads the same in all three encodings. The
// converters below copy ASCII runs themselves and hand ICU only the runs between them;
// each run ends on a character boundary, so the result equals one conversion of the whole.

// End of the GBK run starting at `i`: up to the next ASCII byte that is not a trail byte.
size_t gbkRunEnd(std::string_view gbk, size_t i) {
    const size_t n = gbk.size();
    while (i < n) {
        unsigned char c = byteAt(gbk, i);
        if (c < 0x80) break;
        i += (c >= 0x81 && c <= 0xFE && i + 1 < n) ? 2 : 1;
    }
    return i;
}

size_t asciiRunEnd(std::string_view text, size_t i) {
    while (i < text.size() && byteAt(text, i) < 0x80) ++i;
    return i;
}

// Decodes one GBK run into `target`, which has room for at least run.size() units.
bool decodeGbkRun(UConverter* cnv, std::string_view run, char16_t*& target, char16_t* limit) {
    ucnv_resetToUnicode(cnv);
    UErrorCode status = U_ZERO_ERROR;
    auto* out = reinterpret_cast<UChar*>(target);
    const char* source = run.data();
    ucnv_toUnicode(cnv, &out, reinterpret_cast<UChar*>(limit), &source, run.data() + run.size(), nullptr, true,
                   &status);
    target = reinterpret_cast<char16_t*>(out);
    return U_SUCCESS(status);
}

// Encodes one UTF-16 run into `target`, which has room for at least 2 * run.size() bytes.
bool encodeGbkRun(UConverter* cnv, std::u16string_view run, char*& target, char* limit) {
    ucnv_resetFromUnicode(cnv);
    UErrorCode status = U_ZERO_ERROR;
    const auto* source = reinterpret_cast<const UChar*>(run.data());
    ucnv_fromUnicode(cnv, &target, limit, &source, source + run.size(), nullptr, true, &status);
    return U_SUCCESS(status);
}

size_t utf16NonAsciiEnd(std::u16string_view text, size_t i) {
    while (i < text.size() && text[i] >= 0x80) ++i;
    return i;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    std::string out(utf16.size() * 2, '\0');
    char* target = out.data();
    char* const limit = target + out.size();
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < utf16.size()) {
        while (i < utf16.size() && utf16[i] < 0x80) *target++ = static_cast<char>(utf16[i++]);
        if (i == utf16.size()) break;
        size_t end = utf16NonAsciiEnd(utf16, i);
        if (!cnv && !(cnv = gbkConverter())) return {};
        if (!encodeGbkRun(cnv, utf16.substr(i, end - i), target, limit)) return {};
        i = end;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) return {};
    // Every GBK byte or pair gives one unit, an illegal byte one U+FFFD: never more units than bytes.
    std::u16string out(gbk.size(), u'\0');
    char16_t* target = out.data();
    char16_t* const limit = target + out.size();
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < gbk.size()) {
        while (i < gbk.size() && byteAt(gbk, i) < 0x80) *target++ = byteAt(gbk, i++);
        if (i == gbk.size()) break;
        size_t end = gbkRunEnd(gbk, i);
        if (!cnv && !(cnv = gbkConverter())) return {};
        if (!decodeGbkRun(cnv, gbk.substr(i, end - i), target, limit)) return {};
        i = end;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    // Each byte above ASCII grows into at most three UTF-8 bytes (a pair with an ASCII trail
    // byte, or an illegal byte that becomes U+FFFD).
    size_t high = 0;
    for (char c : gbk) high += static_cast<unsigned char>(c) >= 0x80;
    if (high == 0) return std::string(gbk);
    std::string out(gbk.size() + 2 * high, '\0');
    char* target = out.data();
    thread_local std::u16string scratch;
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < gbk.size()) {
        size_t asciiEnd = asciiRunEnd(gbk, i);
        std::memcpy(target, gbk.data() + i, asciiEnd - i);
        target += asciiEnd - i;
        i = asciiEnd;
        if (i == gbk.size()) break;
        size_t end = gbkRunEnd(gbk, i);
        if (scratch.size() < end - i) scratch.resize(end - i);
        char16_t* units = scratch.data();
        if (!cnv && !(cnv = gbkConverter())) return {};
        if (!decodeGbkRun(cnv, gbk.substr(i, end - i), units, scratch.data() + scratch.size())) return {};
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        const auto room = static_cast<int32_t>(out.data() + out.size() - target);
        u_strToUTF8WithSub(target, room, &length, reinterpret_cast<const UChar*>(scratch.data()),
                           static_cast<int32_t>(units - scratch.data()), 0xFFFD, nullptr, &status);
        if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
        if (U_FAILURE(status)) return {};
        target += length;
        i = end;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    // GBK writes a zero byte only for U+0000, so cutting the input there cuts the result there.
    if (const void* zero = std::memchr(utf8.data(), 0, utf8.size()))
        utf8 = utf8.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - utf8.data()));
    if (utf8.empty()) return {};
    // A UTF-8 sequence of k bytes never needs more than k GBK bytes.
    std::string out(utf8.size(), '\0');
    char* target = out.data();
    char* const limit = target + out.size();
    thread_local std::u16string scratch;
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t asciiEnd = asciiRunEnd(utf8, i);
        std::memcpy(target, utf8.data() + i, asciiEnd - i);
        target += asciiEnd - i;
        i = asciiEnd;
        if (i == utf8.size()) break;
        size_t end = i;
        while (end < utf8.size() && byteAt(utf8, end) >= 0x80) ++end;
        const std::string_view run = utf8.substr(i, end - i);
        if (scratch.size() < run.size()) scratch.resize(run.size());
        int32_t units = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(scratch.data()), static_cast<int32_t>(scratch.size()), &units,
                             run.data(), static_cast<int32_t>(run.size()), 0xFFFD, nullptr, &status);
        if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
        if (U_FAILURE(status)) return {};
        if (!cnv && !(cnv = gbkConverter())) return {};
        if (!encodeGbkRun(cnv, std::u16string_view(scratch.data(), static_cast<size_t>(units)), target, limit))
            return {};
        i = end;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}
