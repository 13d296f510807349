#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The filter of a datacenter query: "(SECURITY_CODE=\"600000\")(END_DATE='2024-09-30')
// (FREE_DATE>='2024-10-01')(SECURITY_CODE in (\"600000\",\"000001\"))", every condition must hold.
// Strings come in double quotes, dates in single quotes, numbers bare; a single-quoted string or
// a bare date does not parse. An AND ends the filter: what follows it is ignored, as on the site.
class DatacenterFilter {
public:
    struct Condition {
        std::string field;
        std::string op;                   // "=", "<>", "!=", ">", ">=", "<", "<=", "in"
        std::vector<std::string> values;  // one, or the members of an "in" list
        bool quoted = false;              // a quoted value compares as text, a bare one as a number
    };

    // False, with `error` saying where, when the text is not a list of conditions.
    bool parse(const std::string& text, std::string& error);
    const std::vector<Condition>& conditions() const { return m_conditions; }

    // Whether a row holds every condition; `columnOf` gives each condition's column in the row.
    bool matches(const std::vector<nlohmann::ordered_json>& row, const std::vector<std::size_t>& columnOf) const;
    // The same for a row kept as an object; a field the row lacks holds no value.
    bool matches(const nlohmann::ordered_json& row) const;

private:
    std::vector<Condition> m_conditions;
};
