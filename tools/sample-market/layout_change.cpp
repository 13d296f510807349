#include "layout_change.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "split_mix64.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

// Replaces every `from` by `to`. Each `from` begins with an ASCII byte that is never the second
// byte of a GBK character ('<', ' ', '"'), so the bytes of a GBK page cannot match inside one.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The fields that each report's reader needs, renamed in a new layout.
constexpr std::pair<std::string_view, std::string_view> kRenamedFields[] = {
    {"HOLD_NUM", "HOLD_NUMBER"},
    {"CURRENT_FREE_SHARES", "FREE_SHARES_NUM"},
    {"TOTAL_SHARES", "HOLD_SHARES"},
    {"HOLDER_NUM", "HOLDER_NUMBER"},
};

std::string RowCode(const Json& row) {
    for (const char* field : {"SECURITY_CODE", "SECUCODE"}) {
        const auto found = row.find(field);
        if (found != row.end() && found->is_string()) return found->get<std::string>().substr(0, 6);
    }
    return {};
}

}  // namespace

LayoutChange::LayoutChange(double share, std::vector<std::string> codes, unsigned long long seed,
                           std::vector<std::string> emptied)
    : m_share(share), m_codes(std::move(codes)), m_seed(seed), m_emptied(std::move(emptied)) {}

bool LayoutChange::emptied(const std::string& code) const {
    return std::find(m_emptied.begin(), m_emptied.end(), code) != m_emptied.end();
}

bool LayoutChange::changed(const std::string& code) const {
    if (std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end()) return true;
    if (m_share <= 0) return false;
    std::uint64_t hash = m_seed ^ 0x6c61796f7574ULL;
    for (const char c : code) hash = hash * 1099511628211ULL ^ static_cast<unsigned char>(c);
    return SplitMix64(hash).unit() < m_share;
}

std::string LayoutChange::currentCompanyPage(std::string page) {
    // The details box stays; only the caption the reader looks for is another now (in the page's
    // charset: a few pages are UTF-8).
    const std::string from = "<strong class=\"hltip\">主营业务：";
    const std::string to = "<strong class=\"hltip\">主营构成：";
    page = Replaced(std::move(page), Gbk(from), Gbk(to));
    return Replaced(std::move(page), from, to);
}

std::string LayoutChange::currentConceptPage(std::string page) {
    for (const auto& [from, to] :
         {std::pair<std::string_view, std::string_view>{" class=\"gnName\"", " class=\"gn-name\""},
          {" class=\"gnStockList\"", " class=\"gn-stock\""},
          {" class=\"gnContent\"", " class=\"gn-table\""},
          {" class=\"no_data\"", " class=\"gn-empty\""}})
        page = Replaced(std::move(page), from, to);
    return page;
}

std::string LayoutChange::legacyCompanyPage(std::string page) {
    page = Replaced(std::move(page), " id=\"detail\"", " id=\"profile\"");
    return Replaced(std::move(page), "<span>", "<span class=\"value\">");
}

std::string LayoutChange::legacyConceptPage(std::string page) {
    page = Replaced(std::move(page), "</a></li>", "</a> </li>");
    return Replaced(std::move(page), Gbk("<p class=\"no_data\">暂无概念题材数据"), Gbk("<p class=\"no_data\">暂无"));
}

std::string LayoutChange::shareholderResearch(const std::string& document) {
    Json doc = Json::parse(document, nullptr, false);
    if (!doc.is_object()) return document;
    // A field of every entry of every section the readers take.
    const std::pair<const char*, const char*> renamed[] = {{"xsjj", "jjsl"}, {"zlcc", "ccgs"}, {"gdrs", "gdrs"}};
    for (const auto& [section, field] : renamed) {
        const auto found = doc.find(section);
        if (found == doc.end() || !found->is_array()) continue;
        for (Json& entry : *found) {
            if (!entry.is_object() || !entry.contains(field)) continue;
            entry[std::string(field) + "_v2"] = entry[field];
            entry.erase(field);
        }
    }
    if (auto holders = doc.find("sdltgd"); holders != doc.end() && holders->is_array()) {
        for (Json& period : *holders) {
            if (!period.is_object() || !period.contains("sdltgd")) continue;
            for (Json& holder : period["sdltgd"]) {
                if (!holder.is_object() || !holder.contains("cgs")) continue;
                holder["cgs_v2"] = holder["cgs"];
                holder.erase("cgs");
            }
        }
    }
    return doc.dump();
}

std::string LayoutChange::datacenterAnswer(const std::string& answer) const {
    Json body = Json::parse(answer, nullptr, false);
    if (!body.is_object()) return answer;
    const auto result = body.find("result");
    if (result == body.end() || !result->is_object()) return answer;
    const auto data = result->find("data");
    if (data == result->end() || !data->is_array()) return answer;
    bool any = false;
    for (Json& row : *data) {
        if (!row.is_object() || !changed(RowCode(row))) continue;
        for (const auto& [from, to] : kRenamedFields) {
            const std::string name(from);
            if (!row.contains(name)) continue;
            row[std::string(to)] = row[name];
            row.erase(name);
            any = true;
        }
    }
    return any ? body.dump() : answer;
}
