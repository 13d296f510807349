#include "sources/current/report_fields.h"

#include "sources/current/retired_text_forms.h"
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
    if (!value) return std::nullopt;
    if (!value->is_string()) return NumberOf(*value);
    // Counts written as text may carry a plus sign or thousands separators: "+1,234,567".
    std::string text;
    for (const char c : value->get_ref<const std::string&>()) {
        if (c != ',') text += c;
    }
    if (text.starts_with('+')) text.erase(0, 1);
    return NumberOf(nlohmann::ordered_json(text));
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

std::string MissingField(const nlohmann::ordered_json& row, const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        if (!row.is_object() || !row.contains(field)) return field;
    }
    return {};
}

std::string QuantityText(double count) {
    return Utf8ToGbk(AbbreviatedCount(count));
}

std::string PercentGbk(double percent) {
    return PercentText(percent);
}
