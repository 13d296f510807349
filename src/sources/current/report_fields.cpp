#include "sources/current/report_fields.h"

#include "sources/legacy_text.h"
#include "web/gbk_codec.h"

namespace {

const nlohmann::ordered_json* Field(const nlohmann::ordered_json& row, const char* field) {
    if (!row.is_object()) return nullptr;
    const auto found = row.find(field);
    if (found == row.end() || found->is_null()) return nullptr;
    if (found->is_string() && (*found == "-" || *found == "")) return nullptr;
    return &*found;
}

}  // namespace

std::optional<double> FieldNumber(const nlohmann::ordered_json& row, const char* field) {
    const auto* value = Field(row, field);
    return value ? NumberOf(*value) : std::nullopt;
}

std::string FieldText(const nlohmann::ordered_json& row, const char* field) {
    const auto* value = Field(row, field);
    return value ? TextOf(*value) : std::string{};
}

std::string FieldGbk(const nlohmann::ordered_json& row, const char* field) {
    return Utf8ToGbk(FieldText(row, field));
}

std::string FieldDate(const nlohmann::ordered_json& row, const char* field) {
    return DatePart(FieldText(row, field));
}

std::string RowCode(const nlohmann::ordered_json& row) {
    const std::string code = FieldText(row, "SECURITY_CODE");
    if (!code.empty()) return code;
    const std::string secucode = FieldText(row, "SECUCODE");
    return secucode.substr(0, secucode.find('.'));
}

std::string QuantityText(double count) {
    return Utf8ToGbk(AbbreviatedCount(count));
}

std::string PercentGbk(double percent) {
    return PercentText(percent);
}
