#include "web/printable_text.h"

#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kHex[] = "0123456789abcdef";

unsigned char byteAt(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// The code point of the well-formed UTF-8 sequence at `i` and its length; length 0 when the
// bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
uint32_t decode(std::string_view text, size_t i, size_t& length) {
    length = 0;
    const unsigned char lead = byteAt(text, i);
    size_t count = 0;
    uint32_t point = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        point = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        point = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        point = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < count) return 0;
    for (size_t k = 1; k < count; ++k) {
        const unsigned char next = byteAt(text, i + k);
        if ((next & 0xC0) != 0x80) return 0;
        point = point << 6 | (next & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    length = count;
    return point;
}

// Controls that move the cursor, start an escape sequence or reorder what follows on screen.
bool isHidden(uint32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

void appendEscaped(uint32_t point, std::string& out) {
    if (point < 0x80) {
        out += "\\x";
    } else {
        out += "\\u";
        out += kHex[(point >> 12) & 0xF];
        out += kHex[(point >> 8) & 0xF];
    }
    out += kHex[(point >> 4) & 0xF];
    out += kHex[point & 0xF];
}

}  // namespace

std::string PrintableText(std::string_view utf8, LineBreaks lineBreaks) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 0;
        const uint32_t point = decode(utf8, i, length);
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (point == '\n' && lineBreaks == LineBreaks::Keep) {
            out += '\n';
        } else if (isHidden(point)) {
            appendEscaped(point, out);
        } else {
            out.append(utf8, i, length);
        }
        i += length;
    }
    return out;
}
