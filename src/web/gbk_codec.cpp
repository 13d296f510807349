#include "gbk_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

unsigned char byteAt(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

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

constexpr uint64_t kHighBits = 0x8080808080808080ull;

size_t asciiRunEnd(std::string_view text, size_t i) {
    for (uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if (word & kHighBits) break;
    }
    while (i < text.size() && byteAt(text, i) < 0x80) ++i;
    return i;
}

size_t highByteCount(std::string_view text) {
    size_t count = 0;
    size_t i = 0;
    for (uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        // Sums the high bits of the eight bytes without a population-count instruction.
        count += static_cast<size_t>((((word & kHighBits) >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; i < text.size(); ++i) count += byteAt(text, i) >= 0x80;
    return count;
}

size_t utf16AsciiEnd(std::u16string_view text, size_t i) {
    while (i < text.size() && text[i] < 0x80) ++i;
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

bool isSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Code page 936 as ICU maps it, read from the converter once, so that common characters
// convert without a call into ICU per run. A run holding anything the tables leave open
// (bytes that are not GBK, characters GBK lacks or beyond the BMP) goes to ICU whole, so
// the results are ICU's exactly.
struct Tables {
    static constexpr size_t kTrails = 0xFE - 0x40 + 1;
    std::array<char16_t, 126 * kTrails> pairs{};  // [lead - 0x81][trail - 0x40]; 0: ask ICU
    std::array<char16_t, 128> highSingles{};      // bytes 0x80..0xFF standing alone; 0: ask ICU
    std::array<uint16_t, 0x10000> encode{};       // BMP unit to one byte or lead << 8 | trail; 0: ask ICU

    Tables() {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr cnv(ucnv_open("windows-936", &status));
        if (U_FAILURE(status)) return;
        ucnv_setSubstChars(cnv.get(), "?", 1, &status);
        readPairs(cnv.get());
        readSingles(cnv.get());
        readEncoding(cnv.get());
    }

    void readPairs(UConverter* cnv) {
        std::string bytes;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                bytes += static_cast<char>(lead);
                bytes += static_cast<char>(trail);
            }
        }
        std::vector<UChar> units(bytes.size() + 1);
        std::vector<int32_t> offsets(units.size(), -1);
        UChar* target = units.data();
        const char* source = bytes.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv);
        ucnv_toUnicode(cnv, &target, units.data() + units.size(), &source, bytes.data() + bytes.size(), offsets.data(),
                       true, &status);
        if (U_FAILURE(status)) return;
        // A pair is taken when it gave exactly one ordinary unit and its trail byte gave none.
        std::vector<int> produced(pairs.size(), 0);
        std::vector<bool> split(pairs.size(), false);
        std::vector<char16_t> unit(pairs.size(), 0);
        for (size_t k = 0; k < static_cast<size_t>(target - units.data()); ++k) {
            if (offsets[k] < 0) continue;
            size_t pair = static_cast<size_t>(offsets[k]) / 2;
            if (pair >= pairs.size()) continue;
            if (offsets[k] % 2) {
                split[pair] = true;
            } else {
                ++produced[pair];
                unit[pair] = static_cast<char16_t>(units[k]);
            }
        }
        for (size_t pair = 0; pair < pairs.size(); ++pair) {
            char16_t u = unit[pair];
            if (produced[pair] == 1 && !split[pair] && u >= 0x80 && u != 0xFFFD && !isSurrogate(u)) pairs[pair] = u;
        }
    }

    void readSingles(UConverter* cnv) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char in = static_cast<char>(byte);
            UChar out[4];
            UErrorCode status = U_ZERO_ERROR;
            int32_t length = ucnv_toUChars(cnv, out, 4, &in, 1, &status);
            if (U_SUCCESS(status) && length == 1 && out[0] >= 0x80 && out[0] != 0xFFFD && !isSurrogate(out[0]))
                highSingles[static_cast<size_t>(byte - 0x80)] = static_cast<char16_t>(out[0]);
        }
    }

    void readEncoding(UConverter* cnv) {
        std::vector<UChar> units;
        for (uint32_t u = 0x80; u <= 0xFFFF; ++u)
            if (!isSurrogate(static_cast<char16_t>(u))) units.push_back(static_cast<UChar>(u));
        std::vector<char> bytes(units.size() * 2 + 1);
        std::vector<int32_t> offsets(bytes.size(), -1);
        char* target = bytes.data();
        const UChar* source = units.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(cnv);
        ucnv_fromUnicode(cnv, &target, bytes.data() + bytes.size(), &source, units.data() + units.size(),
                         offsets.data(), true, &status);
        if (U_FAILURE(status)) return;
        std::vector<uint8_t> count(units.size(), 0);
        std::vector<uint16_t> code(units.size(), 0);
        for (size_t k = 0; k < static_cast<size_t>(target - bytes.data()); ++k) {
            if (offsets[k] < 0 || static_cast<size_t>(offsets[k]) >= units.size()) continue;
            size_t at = static_cast<size_t>(offsets[k]);
            code[at] = static_cast<uint16_t>(code[at] << 8 | static_cast<unsigned char>(bytes[k]));
            ++count[at];
        }
        for (size_t at = 0; at < units.size(); ++at) {
            bool single = count[at] == 1 && code[at] != 0;
            bool pair = count[at] == 2 && (code[at] >> 8) >= 0x81;
            if (single || pair) encode[units[at]] = code[at];
        }
    }
};

const Tables& tables() {
    static const auto instance = std::make_unique<Tables>();
    return *instance;
}

// Decodes a GBK run (every character starts with a byte of 0x80 or more) by the tables.
bool decodeByTables(const Tables& t, std::string_view run, char16_t*& target) {
    char16_t* out = target;
    for (size_t i = 0; i < run.size();) {
        unsigned char c = byteAt(run, i);
        char16_t u = 0;
        if (c >= 0x81 && c <= 0xFE) {
            if (i + 1 >= run.size()) return false;
            unsigned char trail = byteAt(run, i + 1);
            if (trail < 0x40 || trail > 0xFE) return false;
            u = t.pairs[static_cast<size_t>(c - 0x81) * Tables::kTrails + (trail - 0x40)];
            i += 2;
        } else if (c >= 0x80) {
            u = t.highSingles[c - 0x80];
            i += 1;
        }
        if (!u) return false;
        *out++ = u;
    }
    target = out;
    return true;
}

bool encodeByTables(const Tables& t, std::u16string_view run, char*& target) {
    char* out = target;
    for (char16_t u : run) {
        uint16_t code = t.encode[u];
        if (!code) return false;
        if (code > 0xFF) *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    target = out;
    return true;
}

// Decodes well-formed UTF-8 of the BMP into `units`; false for anything else, which ICU
// then substitutes as it does.
bool decodeUtf8Bmp(std::string_view run, char16_t* units, size_t& count) {
    size_t n = 0;
    for (size_t i = 0; i < run.size();) {
        unsigned char c = byteAt(run, i);
        auto continuation = [&](size_t k) { return i + k < run.size() && (byteAt(run, i + k) & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF && continuation(1)) {
            units[n++] = static_cast<char16_t>((c & 0x1F) << 6 | (byteAt(run, i + 1) & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && continuation(1) && continuation(2)) {
            char16_t u = static_cast<char16_t>((c & 0x0F) << 12 | (byteAt(run, i + 1) & 0x3F) << 6 |
                                               (byteAt(run, i + 2) & 0x3F));
            if (u < 0x800 || isSurrogate(u)) return false;
            units[n++] = u;
            i += 3;
        } else {
            return false;
        }
    }
    count = n;
    return true;
}

void appendUtf8(char16_t u, char*& target) {
    if (u < 0x800) {
        *target++ = static_cast<char>(0xC0 | u >> 6);
    } else {
        *target++ = static_cast<char>(0xE0 | u >> 12);
        *target++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    *target++ = static_cast<char>(0x80 | (u & 0x3F));
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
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
    const Tables& t = tables();
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < utf16.size()) {
        const size_t asciiEnd = utf16AsciiEnd(utf16, i);
        for (; i < asciiEnd; ++i) *target++ = static_cast<char>(utf16[i]);
        if (i == utf16.size()) break;
        const size_t end = utf16NonAsciiEnd(utf16, i);
        const std::u16string_view run = utf16.substr(i, end - i);
        if (!encodeByTables(t, run, target)) {
            if (!cnv && !(cnv = gbkConverter())) return {};
            if (!encodeGbkRun(cnv, run, target, limit)) return {};
        }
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
    const Tables& t = tables();
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t asciiEnd = asciiRunEnd(gbk, i);
        for (; i < asciiEnd; ++i) *target++ = byteAt(gbk, i);
        if (i == gbk.size()) break;
        const size_t end = gbkRunEnd(gbk, i);
        const std::string_view run = gbk.substr(i, end - i);
        if (!decodeByTables(t, run, target)) {
            if (!cnv && !(cnv = gbkConverter())) return {};
            if (!decodeGbkRun(cnv, run, target, limit)) return {};
        }
        i = end;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    // Each byte above ASCII grows into at most three UTF-8 bytes (a pair with an ASCII trail
    // byte, or an illegal byte that becomes U+FFFD).
    const size_t high = highByteCount(gbk);
    if (high == 0) return std::string(gbk);
    std::string out(gbk.size() + 2 * high, '\0');
    char* target = out.data();
    const Tables& t = tables();
    thread_local std::u16string scratch;
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t asciiEnd = asciiRunEnd(gbk, i);
        std::memcpy(target, gbk.data() + i, asciiEnd - i);
        target += asciiEnd - i;
        i = asciiEnd;
        if (i == gbk.size()) break;
        const size_t end = gbkRunEnd(gbk, i);
        const std::string_view run = gbk.substr(i, end - i);
        if (scratch.size() < run.size()) scratch.resize(run.size());
        char16_t* units = scratch.data();
        if (decodeByTables(t, run, units)) {
            for (const char16_t* u = scratch.data(); u < units; ++u) appendUtf8(*u, target);
        } else {
            units = scratch.data();
            if (!cnv && !(cnv = gbkConverter())) return {};
            if (!decodeGbkRun(cnv, run, units, scratch.data() + scratch.size())) return {};
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            const auto room = static_cast<int32_t>(out.data() + out.size() - target);
            u_strToUTF8WithSub(target, room, &length, reinterpret_cast<const UChar*>(scratch.data()),
                               static_cast<int32_t>(units - scratch.data()), 0xFFFD, nullptr, &status);
            if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
            if (U_FAILURE(status)) return {};
            target += length;
        }
        i = end;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    // GBK writes a zero byte only for U+0000, so cutting the input there cuts the result there.
    if (const void* zero = std::memchr(utf8.data(), 0, utf8.size()))
        utf8 = utf8.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - utf8.data()));
    if (asciiRunEnd(utf8, 0) == utf8.size()) return std::string(utf8);
    // A UTF-8 sequence of k bytes never needs more than k GBK bytes.
    std::string out(utf8.size(), '\0');
    char* target = out.data();
    char* const limit = target + out.size();
    const Tables& t = tables();
    thread_local std::u16string scratch;
    UConverter* cnv = nullptr;
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t asciiEnd = asciiRunEnd(utf8, i);
        std::memcpy(target, utf8.data() + i, asciiEnd - i);
        target += asciiEnd - i;
        i = asciiEnd;
        if (i == utf8.size()) break;
        size_t end = i;
        while (end < utf8.size() && byteAt(utf8, end) >= 0x80) ++end;
        const std::string_view run = utf8.substr(i, end - i);
        i = end;
        if (scratch.size() < run.size()) scratch.resize(run.size());
        size_t units = 0;
        if (decodeUtf8Bmp(run, scratch.data(), units) &&
            encodeByTables(t, std::u16string_view(scratch.data(), units), target))
            continue;
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(scratch.data()), static_cast<int32_t>(scratch.size()), &length,
                             run.data(), static_cast<int32_t>(run.size()), 0xFFFD, nullptr, &status);
        if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
        if (U_FAILURE(status)) return {};
        if (!cnv && !(cnv = gbkConverter())) return {};
        if (!encodeGbkRun(cnv, std::u16string_view(scratch.data(), static_cast<size_t>(length)), target, limit))
            return {};
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}
