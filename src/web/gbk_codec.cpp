#include "gbk_codec.h"

#include <memory>
#include <mutex>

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
    UConverter* cnv = gbkConverter();
    if (!cnv) return {};
    ucnv_resetFromUnicode(cnv);
    std::string out(utf16.size() * 2 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                     reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                                     &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) return {};
    UConverter* cnv = gbkConverter();
    if (!cnv) return {};
    ucnv_resetToUnicode(cnv);
    std::u16string out(gbk.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                   gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string GbkToUtf8(std::string_view gbk) { return Utf16ToUtf8(GbkToUtf16(gbk)); }

std::string Utf8ToGbk(std::string_view utf8) {
    std::string gbk = Utf16ToGbk(Utf8ToUtf16(utf8));
    if (auto zero = gbk.find('\0'); zero != std::string::npos) gbk.resize(zero);
    return gbk;
}
