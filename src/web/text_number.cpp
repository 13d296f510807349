#include "text_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

unsigned char byteAt(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

bool isGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Byte length of the GBK character at `i`: a lead byte takes the byte after it along.
size_t charLength(std::string_view text, size_t i) {
    return isGbkLead(byteAt(text, i)) && i + 1 < text.size() ? 2 : 1;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

double TextToNumber(std::string_view gbk) {
    size_t i = 0;
    while (i < gbk.size()) {
        unsigned char c = byteAt(gbk, i);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == 0xA1 && i + 1 < gbk.size() && byteAt(gbk, i + 1) == 0xA1) {
            i += 2;  // the full-width space
        } else {
            break;
        }
    }
    // Fold the characters a number can be made of; full-width digits and signs are A3 B0..B9, A3 AB, A3 AD.
    std::string ascii;
    while (i < gbk.size()) {
        unsigned char c = byteAt(gbk, i);
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E') {
            ascii += static_cast<char>(c);
            ++i;
        } else if (c == 0xA3 && i + 1 < gbk.size()) {
            unsigned char t = byteAt(gbk, i + 1);
            if (t >= 0xB0 && t <= 0xB9) {
                ascii += static_cast<char>('0' + (t - 0xB0));
            } else if (t == 0xAB) {
                ascii += '+';
            } else if (t == 0xAD) {
                ascii += '-';
            } else {
                break;
            }
            i += 2;
        } else {
            break;
        }
    }
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    bool negative = false;
    if (first < last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return 0;
    double value = 0;
    // from_chars takes the longest prefix that is a number and ignores the locale.
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

double RoundHalfAway(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double magnitude = std::fabs(value) * scale + 0.000000000001;
    if (!std::isfinite(magnitude)) return value;
    double whole = std::floor(magnitude);
    if (magnitude - whole >= 0.5) whole += 1;
    double rounded = whole / scale;
    if (value < 0) rounded = -rounded;
    return rounded == 0 ? 0.0 : rounded;  // never a negative zero, which would print as "-0"
}

std::string NumberToText(double value) {
    if (value == 0) return "0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

namespace {

// Writes scientific text ("-1.2345e+02") in plain decimal notation, or in ECMAScript's
// exponent form for very large and very small magnitudes.
std::string decimalNotation(std::string_view text) {
    char out[64];
    size_t length = 0;
    if (text.front() == '-') {
        out[length++] = '-';
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    char mantissa[24];
    size_t digits = 0;
    for (char c : text.substr(0, e))
        if (c != '.' && digits < sizeof mantissa) mantissa[digits++] = c;
    while (digits > 1 && mantissa[digits - 1] == '0') --digits;
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    auto put = [&](char c) { out[length++] = c; };
    if (exponent >= 21 || exponent <= -7) {
        put(mantissa[0]);
        if (digits > 1) {
            put('.');
            for (size_t k = 1; k < digits; ++k) put(mantissa[k]);
        }
        put('e');
        put(exponent >= 0 ? '+' : '-');
        auto result = std::to_chars(out + length, out + sizeof out, exponent >= 0 ? exponent : -exponent);
        length = static_cast<size_t>(result.ptr - out);
    } else if (exponent >= 0) {
        const size_t wholeDigits = static_cast<size_t>(exponent) + 1;
        for (size_t k = 0; k < wholeDigits; ++k) put(k < digits ? mantissa[k] : '0');
        if (digits > wholeDigits) {
            put('.');
            for (size_t k = wholeDigits; k < digits; ++k) put(mantissa[k]);
        }
    } else {
        put('0');
        put('.');
        for (int k = -1; k > exponent; --k) put('0');
        for (size_t k = 0; k < digits; ++k) put(mantissa[k]);
    }
    return std::string(out, length);
}

size_t mantissaDigits(std::string_view scientific) {
    size_t digits = 0;
    for (char c : scientific) {
        if (c == 'e') break;
        digits += c >= '0' && c <= '9';
    }
    return digits;
}

}  // namespace

std::string SignificantText(double value, int digits) {
    if (value == 0) return "0";
    if (!std::isfinite(value)) return NumberToText(value);
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;
    char buffer[64];
    // Up to 15 digits the shortest text that reads back as a normal double is also the value
    // rounded, whenever it is no longer: the double is closer to it than half a grid step.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (digits > 15 || !std::isnormal(value) || mantissaDigits(text) > static_cast<size_t>(digits)) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
        text = std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
    }
    return decimalNotation(text);
}

std::string ShortestText(double value) {
    if (value == 0) return "0";
    if (!std::isfinite(value)) return NumberToText(value);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return decimalNotation(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

std::string FixedText(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    double rounded = RoundHalfAway(value, decimals);
    if (!std::isfinite(rounded)) return NumberToText(rounded);
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return NumberToText(rounded);
    return std::string(buffer, result.ptr);
}

namespace {

// Whether `search` is at byte `at` of `text`; with caseSensitive false single-byte ASCII
// letters compare folded, double-byte characters exactly.
bool matchesAt(std::string_view text, size_t at, std::string_view search, bool caseSensitive) {
    if (text.size() - at < search.size()) return false;
    size_t i = 0;
    while (i < search.size()) {
        size_t length = charLength(text, at + i);
        if (i + length > search.size()) return false;  // the match would end inside a character
        if (length == 1 && !caseSensitive) {
            if (asciiLower(text[at + i]) != asciiLower(search[i])) return false;
        } else if (text.compare(at + i, length, search, i, length) != 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string replaceOne(std::string_view text, const Replacement& pair, int count, size_t start, bool caseSensitive) {
    if (pair.search.empty() || count == 0) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // Only character boundaries are candidates: a GBK trail byte may equal an ASCII letter.
    while (i < start && i < text.size()) {
        size_t length = charLength(text, i);
        out.append(text, i, length);
        i += length;
    }
    int done = 0;
    while (i < text.size()) {
        if ((count < 0 || done < count) && matchesAt(text, i, pair.search, caseSensitive)) {
            out += pair.replacement;
            i += pair.search.size();
            ++done;
            continue;
        }
        size_t length = charLength(text, i);
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace

std::string MultiReplace(std::string text, std::initializer_list<Replacement> pairs, int count, int start,
                         bool caseSensitive) {
    const size_t from = start > 1 ? static_cast<size_t>(start) - 1 : 0;
    size_t used = 0;
    for (const Replacement& pair : pairs) {
        if (++used > 5) break;
        text = replaceOne(text, pair, count, from, caseSensitive);
    }
    return text;
}
