// Server text on its way out: a row's cells into an export line, a message onto a terminal, a
// wire number into an integer. Byte 0 picks the line form; the rest is five cells separated by
// 0x01 bytes, also read whole as a message and as a double.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "export/external_data_line.h"
#include "fuzz_check.h"
#include "web/printable_text.h"
#include "web/saturating_number.h"

namespace {

bool IsLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// TDX's reading of a line: every 0x7C byte a separator, a lead byte taking the next byte along.
void CheckLine(const std::string& line, bool withDataNumber) {
    FUZZ_CHECK(line.size() <= kMaxExternalDataLineBytes);
    size_t bars = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
        if (IsLead(byte)) {
            FUZZ_CHECK(i + 1 < line.size());
            const auto trail = static_cast<unsigned char>(line[++i]);
            FUZZ_CHECK(trail != '|' && trail >= 0x40 && trail != 0x7F && trail != 0xFF);
        } else if (byte == '|') {
            ++bars;
        }
    }
    FUZZ_CHECK(bars == (withDataNumber ? 4u : 3u));
}

void CheckPrintable(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
        // A C1 control in UTF-8 is C2 80 to C2 9F.
        if (byte == 0xC2) FUZZ_CHECK(i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0);
    }
    // What is printable already stays as it is.
    FUZZ_CHECK(PrintableText(text) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool withDataNumber = (data[0] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    ResultList::Row row;
    std::string_view cells = rest;
    for (size_t k = 1; k < row.size(); ++k) {
        const size_t cut = cells.find('\x01');
        row[k] = std::string(cells.substr(0, cut));
        cells = cut == std::string_view::npos ? std::string_view() : cells.substr(cut + 1);
    }
    CheckLine(ExternalDataLine(row, withDataNumber), withDataNumber);
    CheckPrintable(PrintableText(rest));

    if (rest.size() >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, rest.data(), sizeof value);
        const long long rounded = SaturatingRound(value);
        if (std::isfinite(value) && std::fabs(value) < 9e18) {
            FUZZ_CHECK(std::fabs(static_cast<double>(rounded) - value) <= 0.5 + std::fabs(value) * 1e-15);
        }
        int a = 0;
        int b = 0;
        std::memcpy(&a, rest.data(), sizeof a);
        std::memcpy(&b, rest.data() + sizeof a, sizeof b);
        const long long sum = static_cast<long long>(a) + b;
        FUZZ_CHECK(SaturatingAdd(a, b) == (sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum));
        if (a > 0) {
            const long long doubled = static_cast<long long>(a) << (b & 31);
            FUZZ_CHECK(SaturatingDoubling(a, b & 31) == (doubled > INT32_MAX ? INT32_MAX : doubled));
        }
    }
    return 0;
}
