// Writes ICU's windows-936 mapping as a compiled-in table (src/web/gbk_table.inc), so GBK
// converts the same on every system without ICU. It checks first that ICU's behaviour has
// the shape the codec assumes, and fails loudly when it does not.
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Decoded {
    std::vector<char16_t> units;
    std::vector<int32_t> offsets;
};

UConverter* g_cnv = nullptr;

Decoded Decode(const std::string& bytes) {
    Decoded result;
    result.units.resize(bytes.size() * 2 + 2);
    result.offsets.resize(result.units.size(), -1);
    UChar* target = reinterpret_cast<UChar*>(result.units.data());
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(g_cnv);
    ucnv_toUnicode(g_cnv, &target, target + result.units.size(), &source, bytes.data() + bytes.size(),
                   result.offsets.data(), true, &status);
    const size_t count = static_cast<size_t>(reinterpret_cast<char16_t*>(target) - result.units.data());
    result.units.resize(count);
    result.offsets.resize(count);
    return result;
}

std::string Encode(const std::u16string& units) {
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    const auto* source = reinterpret_cast<const UChar*>(units.data());
    const int32_t length =
        ucnv_fromUChars(g_cnv, bytes, sizeof bytes, source, static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return {};
    return std::string(bytes, static_cast<size_t>(length));
}

bool IsTrail(int b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

int Fail(const char* what, int a, int b) {
    std::fprintf(stderr, "windows-936 has an unexpected shape: %s (%02X %02X)\n", what, a, b);
    return 1;
}

// One character as UTF-8 inside a u8 literal; invisible ones are escaped.
std::string Literal(char16_t u) {
    char text[16];
    if (u < 0xA0 || (u >= 0xE000 && u <= 0xF8FF) || u == 0xFFFD || (u >= 0x2000 && u <= 0x200F) || u == 0x3000) {
        std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(u));
        return text;
    }
    std::string out;
    if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
    } else {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.inc\n", argv[0]);
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    g_cnv = ucnv_open("windows-936", &status);
    if (U_FAILURE(status)) return Fail("no converter", 0, 0);
    ucnv_setSubstChars(g_cnv, "?", 1, &status);

    // A byte above ASCII standing alone (a lead byte at the end of the text).
    std::vector<char16_t> singles(128);
    for (int b = 0x80; b <= 0xFF; ++b) {
        const Decoded d = Decode(std::string(1, static_cast<char>(b)));
        if (d.units.size() != 1) return Fail("a single byte gives other than one unit", b, 0);
        singles[static_cast<size_t>(b - 0x80)] = d.units[0];
        if (b >= 0x81 && b <= 0xFE && d.units[0] != 0xFFFD) return Fail("a lone lead byte is not U+FFFD", b, 0);
    }
    std::vector<std::vector<char16_t>> rows(126, std::vector<char16_t>(0xFE - 0x40 + 1, 0xFFFD));
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 0; second <= 0xFF; ++second) {
            const Decoded d = Decode({static_cast<char>(lead), static_cast<char>(second)});
            const bool isLead = lead >= 0x81 && lead <= 0xFE;
            if (isLead && IsTrail(second)) {
                if (d.units.size() != 1 || d.offsets[0] != 0)
                    return Fail("a pair gives other than one unit", lead, second);
                if (d.units[0] >= 0xD800 && d.units[0] <= 0xDFFF) return Fail("a pair gives a surrogate", lead, second);
                rows[static_cast<size_t>(lead - 0x81)][static_cast<size_t>(second - 0x40)] = d.units[0];
                continue;
            }
            // Otherwise the first byte stands alone and the second starts afresh.
            const char16_t first = isLead ? char16_t{0xFFFD} : singles[static_cast<size_t>(lead - 0x80)];
            const char16_t next =
                second < 0x80 ? static_cast<char16_t>(second) : singles[static_cast<size_t>(second - 0x80)];
            if (d.units.size() != 2 || d.units[0] != first || d.units[1] != next || d.offsets[1] != 1)
                return Fail("a byte that is not a pair does not stand alone", lead, second);
        }
    }

    // The encoding the decoding implies: ASCII, the singles, then the pairs, first one wins.
    std::vector<uint16_t> implied(0x10000, 0x3F);
    std::vector<bool> taken(0x10000, false);
    for (unsigned u = 0; u < 0x80; ++u) implied[u] = static_cast<uint16_t>(u), taken[u] = true;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char16_t u = singles[static_cast<size_t>(b - 0x80)];
        if (u != 0xFFFD && !taken[u]) implied[u] = static_cast<uint16_t>(b), taken[u] = true;
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!IsTrail(trail)) continue;
            const char16_t u = rows[static_cast<size_t>(lead - 0x81)][static_cast<size_t>(trail - 0x40)];
            if (u != 0xFFFD && !taken[u]) implied[u] = static_cast<uint16_t>(lead << 8 | trail), taken[u] = true;
        }
    }
    std::map<unsigned, unsigned> exceptions;
    for (unsigned u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::string bytes = Encode(std::u16string(1, static_cast<char16_t>(u)));
        unsigned code = 0;  // nothing: ICU drops default-ignorable characters it cannot map
        if (bytes.empty()) {
            code = 0;
        } else if (bytes.size() == 1) {
            code = static_cast<unsigned char>(bytes[0]);
        } else if (bytes.size() == 2) {
            code =
                static_cast<unsigned>(static_cast<unsigned char>(bytes[0])) << 8 | static_cast<unsigned char>(bytes[1]);
        } else {
            return Fail("a character encodes to other than one or two bytes", static_cast<int>(u >> 8),
                        static_cast<int>(u & 0xFF));
        }
        if (code != implied[u]) exceptions[u] = code;
    }

    // Beyond the BMP nothing is GBK: each becomes '?' unless ICU drops it as default-ignorable.
    std::vector<std::pair<unsigned, unsigned>> dropped;
    for (unsigned c = 0x10000; c <= 0x10FFFF; ++c) {
        const std::u16string pair{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                  static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        const std::string bytes = Encode(pair);
        if (bytes == "?") continue;
        if (!bytes.empty()) return Fail("a character beyond the BMP encodes", static_cast<int>(c >> 16), 0);
        if (!dropped.empty() && dropped.back().second + 1 == c) {
            dropped.back().second = c;
        } else {
            dropped.emplace_back(c, c);
        }
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return Fail("cannot write the output", 0, 0);
    std::fprintf(out,
                 "// ICU's windows-936 (code page 936) as written by tools/gbk-table; regenerate, do not edit.\n"
                 "// Anything that is no GBK character reads as U+FFFD.\n\n"
                 "// Bytes 0x80..0xFF standing alone (a lead byte 0x81..0xFE alone is never a character).\n"
                 "constexpr const char8_t* kGbkSingles =\n    u8\"");
    for (char16_t u : singles) std::fputs(Literal(u).c_str(), out);
    std::fprintf(
        out,
        "\";\n\n// One row per lead byte 0x81..0xFE, one character per trail byte 0x40..0xFE (0x7F is no trail byte).\n"
        "constexpr const char8_t* kGbkPairRows[126] = {\n");
    for (const auto& row : rows) {
        std::fputs("    u8\"", out);
        for (char16_t u : row) std::fputs(Literal(u).c_str(), out);
        std::fputs("\",\n", out);
    }
    std::fprintf(
        out,
        "};\n\n// Characters whose encoding is not the first byte sequence that reads as them; 0x3F: '?', 0: nothing.\n"
        "struct GbkEncodeException {\n    char16_t unit;\n    uint16_t code;\n};\n"
        "constexpr GbkEncodeException kGbkEncodeExceptions[] = {\n");
    int column = 0;
    for (const auto& [unit, code] : exceptions) {
        std::fprintf(out, "%s{0x%04X, 0x%04X},", column == 0 ? "    " : " ", unit, code);
        if (++column == 6) std::fputs("\n", out), column = 0;
    }
    std::fprintf(out, "%s};\n", column ? "\n" : "");
    std::fprintf(out,
                 "\n// Characters beyond the BMP that encode to nothing; all others become '?'.\n"
                 "constexpr char32_t kGbkDroppedBeyondBmp[][2] = {");
    for (const auto& [first, last] : dropped) std::fprintf(out, "{0x%X, 0x%X}, ", first, last);
    std::fprintf(out, "};\n");
    std::fclose(out);
    std::fprintf(stderr, "%zu encoding exceptions\n", exceptions.size());
    ucnv_close(g_cnv);
    return 0;
}
