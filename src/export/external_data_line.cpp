#include "export/external_data_line.h"

#include <array>

#include "collect/category_table.h"
#include "web/gbk_codec.h"

namespace {

// A GBK lead byte opens a two-byte character; 0x80 (the euro sign) and ASCII stand alone.
bool IsGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsGbkTrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Characters with the trail byte 0x7C that names and business texts use, by lead byte, and the
// simplified form TDX can show (every one in GB2312, so its trail byte is 0xA1 or more).
struct BarTrailCharacter {
    unsigned char lead;
    const char* simplified;
};
constexpr std::array<BarTrailCharacter, 31> kBarTrailCharacters{{
    {0x83, "\xD2\xDA"},  // 億
    {0x89, "\xB5\xE6"},  // 墊
    {0x91, "\xE3\xB4"},  // 憒
    {0x96, "\xB6\xAB"},  // 東
    {0x9E, "\xE4\xFE"},  // 瀨
    {0xAC, "\xE7\xE2"},  // 瑋
    {0xBE, "\xE7\xBD"},  // 緗
    {0xBF, "\xC2\xC6"},  // 縷
    {0xC0, "\xC0\xC2"},  // 纜
    {0xC3, "\xD0\xB2"},  // 脇
    {0xCA, "\xDC\xBF"},  // 蕓
    {0xCB, "\xDD\xA3"},  // 藎
    {0xCF, "\xF2\xC9"},  // 蟶
    {0xD3, "\xB4\xA5"},  // 觸
    {0xD6, "\xD2\xA5"},  // 謡
    {0xD9, "\xD6\xCA"},  // 質
    {0xDC, "\xC7\xFB"},  // 軀
    {0xDF, "\xC1\xC9"},  // 遼
    {0xE3, "\xEF\xA5"},  // 銃
    {0xE5, "\xEF\xC7"},  // 鍇
    {0xE6, "\xEF\xA1"},  // 鎩
    {0xE8, "\xEF\xE7"},  // 鑭
    {0xE9, "\xB9\xEB"},  // 閨
    {0xEE, "\xC8\xF9"},  // 顋
    {0xEF, "\xBC\xA2"},  // 飢
    {0xF2, "\xE6\xE3"},  // 騶
    {0xF4, "\xF7\xCA"},  // 魘
    {0xF7, "\xF6\xD4"},  // 鱸
    {0xF8, "\xF0\xB7"},  // 鴟
    {0xFB, "\xBC\xEE"},  // 鹼
    {0xFD, "\xEB\xF1"},  // 齶
}};

const char* BarTrailReplacement(unsigned char lead) {
    for (const BarTrailCharacter& known : kBarTrailCharacters) {
        if (known.lead == lead) return known.simplified;
    }
    return "?";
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
        const auto byte = static_cast<unsigned char>(c);
        if (IsGbkLeadByte(byte)) {
            const auto trail = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
            if (!IsGbkTrailByte(trail)) {
                // TDX would pair the lone lead byte with whatever follows, a separator included.
                escaped += '?';
            } else if (trail == '|') {
                escaped += BarTrailReplacement(byte);
                ++i;
            } else {
                escaped += c;
                escaped += gbk[++i];
            }
        } else if (c == '|') {
            escaped += kFullWidthBar;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            escaped += ' ';
        } else if (byte >= 0x20 && byte != 0x7F) {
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

std::string ExternalDataLine(const ResultList::Row& row, bool withDataNumber) {
    enum Field { Market, Code, DataNumber, Text, Number, kFields };
    std::array<std::string, kFields> fields = {EscapeExternalDataField(row[1]), EscapeExternalDataField(row[2]),
                                               withDataNumber ? EscapeExternalDataField(row[3]) : std::string(),
                                               EscapeExternalDataField(row[4]), EscapeExternalDataField(row[5])};
    size_t length = withDataNumber ? kFields - 1 : kFields - 2;  // the separators
    for (const std::string& field : fields) length += field.size();
    // The text is what a server makes long; the other fields give way only to a hostile answer.
    for (const Field shortened : {Text, Number, DataNumber, Code, Market}) {
        if (length <= kMaxExternalDataLineBytes) break;
        std::string& field = fields[shortened];
        const size_t excess = length - kMaxExternalDataLineBytes;
        const size_t kept = GbkPrefix(field, field.size() > excess ? field.size() - excess : 0).size();
        length -= field.size() - kept;
        field.resize(kept);
    }
    std::string line = fields[Market] + "|" + fields[Code] + "|";
    if (withDataNumber) line += fields[DataNumber] + "|";
    return line + fields[Text] + "|" + fields[Number];
}
