#include "gbk_codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

#include "web/gbk_table.inc"

constexpr char16_t kReplacement = 0xFFFD;
constexpr uint16_t kNothing = 0xFFFF;  // never a GBK code: 0xFF is no trail byte
constexpr size_t kLeads = 0xFE - 0x81 + 1;
constexpr size_t kTrails = 0xFE - 0x40 + 1;

unsigned char byteAt(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

bool isSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

bool isLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Reads one character of the generated rows (well-formed UTF-8 of the BMP).
char16_t nextRowUnit(const char8_t*& text) {
    const auto c = static_cast<unsigned char>(*text++);
    if (c < 0x80) return c;
    if (c < 0xE0) {
        const auto c1 = static_cast<unsigned char>(*text++);
        return static_cast<char16_t>((c & 0x1F) << 6 | (c1 & 0x3F));
    }
    const auto c1 = static_cast<unsigned char>(*text++);
    const auto c2 = static_cast<unsigned char>(*text++);
    return static_cast<char16_t>((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
}

// Code page 936 as ICU's windows-936 maps it, unpacked once from the generated table.
struct Tables {
    std::array<char16_t, kLeads * kTrails> pairs{};  // [lead - 0x81][trail - 0x40]
    std::array<char16_t, 128> singles{};             // bytes 0x80..0xFF standing alone
    std::array<uint16_t, 0x10000> encode{};          // BMP unit to one byte or lead << 8 | trail

    Tables() {
        const char8_t* single = kGbkSingles;
        for (char16_t& unit : singles) unit = nextRowUnit(single);
        for (size_t lead = 0; lead < kLeads; ++lead) {
            const char8_t* row = kGbkPairRows[lead];
            for (size_t trail = 0; trail < kTrails; ++trail) pairs[lead * kTrails + trail] = nextRowUnit(row);
        }
        // The first byte sequence that reads as a character is its encoding, with a few exceptions.
        encode.fill('?');
        for (uint16_t u = 0; u < 0x80; ++u) encode[u] = u;
        std::array<bool, 0x10000> taken{};
        for (uint16_t u = 0; u < 0x80; ++u) taken[u] = true;
        for (unsigned b = 0x80; b <= 0xFF; ++b) take(singles[b - 0x80], static_cast<uint16_t>(b), taken);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (!isTrail(static_cast<unsigned char>(trail))) continue;
                take(pairs[(lead - 0x81) * kTrails + (trail - 0x40)], static_cast<uint16_t>(lead << 8 | trail), taken);
            }
        }
        for (const GbkEncodeException& exception : kGbkEncodeExceptions) {
            encode[exception.unit] = exception.code == 0 ? kNothing : exception.code;
        }
    }

    void take(char16_t unit, uint16_t code, std::array<bool, 0x10000>& taken) {
        if (unit == kReplacement || taken[unit]) return;
        taken[unit] = true;
        encode[unit] = code;
    }

    // One GBK character at `i` as a UTF-16 unit; `i` moves past it.
    char16_t decode(std::string_view gbk, size_t& i) const {
        const unsigned char c = byteAt(gbk, i++);
        if (c < 0x80) return c;
        if (!isLead(c)) return singles[c - 0x80];
        if (i == gbk.size() || !isTrail(byteAt(gbk, i))) return kReplacement;  // the next byte starts afresh
        const unsigned char trail = byteAt(gbk, i++);
        return pairs[static_cast<size_t>(c - 0x81) * kTrails + (trail - 0x40)];
    }

    void encodeCodePoint(char32_t c, char*& target) const {
        if (c >= 0x10000) {
            for (const auto& range : kGbkDroppedBeyondBmp) {
                if (c >= range[0] && c <= range[1]) return;
            }
            *target++ = '?';
            return;
        }
        const uint16_t code = encode[c];
        if (code == kNothing) return;
        if (code > 0xFF) *target++ = static_cast<char>(code >> 8);
        *target++ = static_cast<char>(code & 0xFF);
    }
};

const Tables& tables() {
    static const auto instance = std::make_unique<Tables>();
    return *instance;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Pages and lists are mostly ASCII, which reads the same in all three encodings.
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

// One UTF-8 character at `i`; an ill-formed sequence gives one U+FFFD for its longest
// well-formed start, as ICU and the Unicode standard recommend.
char32_t decodeUtf8(std::string_view text, size_t& i) {
    const unsigned char c = byteAt(text, i++);
    if (c < 0x80) return c;
    // Most Chinese text: a three-byte form whose lead byte needs no range checks beyond these.
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 1 < text.size() && (byteAt(text, i) & 0xC0) == 0x80 &&
        (byteAt(text, i + 1) & 0xC0) == 0x80) {
        const char32_t code = (c & 0x0Fu) << 12 | (byteAt(text, i) & 0x3Fu) << 6 | (byteAt(text, i + 1) & 0x3Fu);
        i += 2;
        return code;
    }
    int more = 0;
    char32_t code = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2, code = c & 0x0F;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3, code = c & 0x07;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < more; ++k) {
        if (i == text.size()) return kReplacement;
        const unsigned char next = byteAt(text, i);
        if (next < low || next > high) return kReplacement;
        code = code << 6 | (next & 0x3F);
        ++i;
        low = 0x80;
        high = 0xBF;
    }
    return code;
}

// One UTF-16 code point at `i`; a lone surrogate stays itself for the caller to judge.
char32_t decodeUtf16(std::u16string_view text, size_t& i) {
    const char16_t u = text[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    return u;
}

void appendUtf8(char32_t c, char*& target) {
    if (c < 0x80) {
        *target++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *target++ = static_cast<char>(0xC0 | c >> 6);
        *target++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *target++ = static_cast<char>(0xE0 | c >> 12);
        *target++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *target++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *target++ = static_cast<char>(0xF0 | c >> 18);
        *target++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *target++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *target++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) appendUtf16(decodeUtf8(utf8, i), out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out(utf16.size() * 3, '\0');
    char* target = out.data();
    for (size_t i = 0; i < utf16.size();) {
        const char32_t c = decodeUtf16(utf16, i);
        appendUtf8(isSurrogate(c) ? kReplacement : c, target);
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::string out(utf16.size() * 2, '\0');
    char* target = out.data();
    const Tables& t = tables();
    for (size_t i = 0; i < utf16.size();) {
        if (utf16[i] < 0x80) {
            *target++ = static_cast<char>(utf16[i++]);
            continue;
        }
        const char32_t c = decodeUtf16(utf16, i);
        if (isSurrogate(c)) {
            *target++ = '?';
        } else {
            t.encodeCodePoint(c, target);
        }
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    // Every GBK byte or pair gives one unit, an illegal byte one U+FFFD: never more units than bytes.
    std::u16string out(gbk.size(), u'\0');
    char16_t* target = out.data();
    const Tables& t = tables();
    for (size_t i = 0; i < gbk.size();) *target++ = t.decode(gbk, i);
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk, std::vector<uint32_t>& byteOfUnit) {
    std::u16string out;
    out.reserve(gbk.size());
    byteOfUnit.clear();
    byteOfUnit.reserve(gbk.size());
    const Tables& t = tables();
    for (size_t i = 0; i < gbk.size();) {
        byteOfUnit.push_back(static_cast<uint32_t>(i));
        out += t.decode(gbk, i);
    }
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
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t asciiEnd = asciiRunEnd(gbk, i);
        std::memcpy(target, gbk.data() + i, asciiEnd - i);
        target += asciiEnd - i;
        i = asciiEnd;
        while (i < gbk.size() && byteAt(gbk, i) >= 0x80) appendUtf8(t.decode(gbk, i), target);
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
    const Tables& t = tables();
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t asciiEnd = asciiRunEnd(utf8, i);
        std::memcpy(target, utf8.data() + i, asciiEnd - i);
        target += asciiEnd - i;
        i = asciiEnd;
        while (i < utf8.size() && byteAt(utf8, i) >= 0x80) t.encodeCodePoint(decodeUtf8(utf8, i), target);
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}
