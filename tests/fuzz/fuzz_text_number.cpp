// The number conventions over texts from pages and documents: the cost and share texts the
// collectors turn into numbers, the numbers they write back, and the replacements they make.
// Bytes 0 to 4 are the decimals, the digits, the count, the start and the flags; the rest is
// the text and up to two search/replacement pairs, separated by 0x01 bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/text_number.h"

namespace {

std::vector<std::string_view> Pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (pieces.size() < 4) {
        const size_t cut = text.find('\x01');
        pieces.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return pieces;
        text.remove_prefix(cut + 1);
    }
    pieces.push_back(text);
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int decimals = static_cast<int8_t>(data[0]);
    const int digits = static_cast<int8_t>(data[1]);
    const int count = static_cast<int8_t>(data[2]);
    const int start = static_cast<int8_t>(data[3]);
    const bool caseSensitive = (data[4] & 1) != 0;
    const std::vector<std::string_view> pieces =
        Pieces(std::string_view(reinterpret_cast<const char*>(data) + 5, size - 5));
    const std::string_view text = pieces[0];

    const double value = TextToNumber(text);
    FUZZ_CHECK(std::isfinite(value));
    // The shortest text reads back as the very same number.
    const std::string shortest = ShortestText(value);
    FUZZ_CHECK(TextToNumber(shortest) == value);
    FUZZ_CHECK(!NumberToText(value).empty());
    FUZZ_CHECK(!SignificantText(value, digits).empty());
    const double rounded = RoundHalfAway(value, decimals);
    FUZZ_CHECK(!std::isnan(rounded));
    FUZZ_CHECK(!FixedText(value, decimals).empty());
    FUZZ_CHECK(!FixedText(value * 1e280, decimals).empty());

    const std::string_view search1 = pieces.size() > 1 ? pieces[1] : std::string_view();
    const std::string_view replacement1 = pieces.size() > 2 ? pieces[2] : std::string_view();
    const std::string_view search2 = pieces.size() > 3 ? pieces[3] : std::string_view();
    const std::string_view replacement2 = pieces.size() > 4 ? pieces[4] : std::string_view();
    MultiReplace(std::string(text), {{search1, replacement1}, {search2, replacement2}}, count, start, caseSensitive);
    // Nothing changes when no replacement can apply, or when a text replaces itself exactly.
    FUZZ_CHECK(MultiReplace(std::string(text), {{search1, replacement1}}, 0, start) == text);
    FUZZ_CHECK(MultiReplace(std::string(text), {{search1, search1}}, count, start, true) == text);
    return 0;
}
