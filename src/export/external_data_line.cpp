#include "export/external_data_line.h"

#include "collect/category_table.h"
#include "web/gbk_codec.h"

namespace {

// A GBK lead byte opens a two-byte character; 0x80 (the euro sign) and ASCII stand alone.
bool IsGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

}  // namespace

bool LineHasDataNumber(int category, int dataNumberItem) {
    return !UsesDataNumberSelector(category) || dataNumberItem != 1;
}

std::string EscapeExternalDataField(std::string_view gbk) {
    static const std::string kFullWidthBar = Gbk("｜");
    std::string escaped;
    escaped.reserve(gbk.size());
    for (size_t i = 0; i < gbk.size(); ++i) {
        const char c = gbk[i];
        if (IsGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < gbk.size()) {
            escaped += c;
            escaped += gbk[++i];
        } else if (c == '|') {
            escaped += kFullWidthBar;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            escaped += ' ';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string_view GbkPrefix(std::string_view gbk, size_t maxBytes) {
    size_t end = 0;
    while (end < gbk.size()) {
        const size_t width = IsGbkLeadByte(static_cast<unsigned char>(gbk[end])) && end + 1 < gbk.size() ? 2 : 1;
        if (end + width > maxBytes) break;
        end += width;
    }
    return gbk.substr(0, end);
}

std::string ExternalDataLine(const ResultStore::Row& row, bool withDataNumber) {
    std::string head = EscapeExternalDataField(row[1]) + "|" + EscapeExternalDataField(row[2]) + "|";
    if (withDataNumber) head += EscapeExternalDataField(row[3]) + "|";
    const std::string tail = "|" + EscapeExternalDataField(row[5]);
    const std::string text = EscapeExternalDataField(row[4]);
    const size_t fixed = head.size() + tail.size();
    if (fixed + text.size() <= kMaxExternalDataLineBytes) return head + text + tail;
    const size_t room = fixed < kMaxExternalDataLineBytes ? kMaxExternalDataLineBytes - fixed : 0;
    return head + std::string(GbkPrefix(text, room)) + tail;
}
