#include "datacenter_filter.h"

#include <cctype>
#include <charconv>

namespace {

using Json = nlohmann::ordered_json;

bool IsFieldChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

void SkipSpaces(const std::string& text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
}

// "2026-09-30", optionally with a time: the only thing the site takes in single quotes.
bool IsDate(const std::string& text) {
    if (text.size() != 10 && text.size() != 19) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    }
    return text.size() == 10 || text[10] == ' ';
}

// The server reads an AND between conditions and ignores everything after it.
bool AtAnd(const std::string& text, std::size_t at) {
    if (at + 3 > text.size()) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != "AND"[i]) return false;
    return true;
}

// A single-quoted string or an unquoted date is refused, as the site does.
bool Acceptable(const std::string& value, char quote) {
    if (quote == '\'') return IsDate(value);
    if (quote == 0) return !IsDate(value);
    return true;
}

// A quoted or bare value at `at`; false when it is not closed.
bool ReadValue(const std::string& text, std::size_t& at, std::string& value, bool& quoted) {
    SkipSpaces(text, at);
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at];
        const std::size_t end = text.find(quote, at + 1);
        if (end == std::string::npos) return false;
        value = text.substr(at + 1, end - at - 1);
        at = end + 1;
        quoted = true;
        return Acceptable(value, quote);
    }
    const std::size_t begin = at;
    while (at < text.size() && text[at] != ')' && text[at] != ',' && text[at] != ' ') ++at;
    value = text.substr(begin, at - begin);
    quoted = false;
    return !value.empty() && Acceptable(value, 0);
}

bool ToNumber(const std::string& text, double& number) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc{} && end == text.data() + text.size();
}

// -1, 0 or 1 as the cell compares with the value; 2 when they cannot be compared.
int Compare(const Json& cell, const std::string& value, bool quoted) {
    if (cell.is_number() && !quoted) {
        double wanted = 0;
        if (!ToNumber(value, wanted)) return 2;
        const double have = cell.get<double>();
        return have < wanted ? -1 : have > wanted ? 1 : 0;
    }
    std::string have;
    if (cell.is_string())
        have = cell.get<std::string>();
    else if (cell.is_number())
        have = cell.dump();
    else
        return 2;
    // Dates are stored with a time ("2024-09-30 00:00:00") and asked for without one.
    if (value.size() == 10 && value[4] == '-' && value[7] == '-' && have.size() > 10 && have[10] == ' ')
        have.resize(10);
    const int order = have.compare(value);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool Holds(const DatacenterFilter::Condition& c, const Json& cell) {
    if (c.op == "in") {
        for (const std::string& v : c.values)
            if (Compare(cell, v, c.quoted) == 0) return true;
        return false;
    }
    const int order = Compare(cell, c.values.front(), c.quoted);
    if (order == 2) return c.op == "<>" || c.op == "!=";
    if (c.op == "=") return order == 0;
    if (c.op == "<>" || c.op == "!=") return order != 0;
    if (c.op == ">") return order > 0;
    if (c.op == ">=") return order >= 0;
    if (c.op == "<") return order < 0;
    return order <= 0;
}

}  // namespace

bool DatacenterFilter::parse(const std::string& text, std::string& error) {
    m_conditions.clear();
    std::size_t at = 0;
    while (true) {
        SkipSpaces(text, at);
        if (at == text.size() || AtAnd(text, at)) return true;
        if (text[at] != '(') {
            error = "filter: '(' expected at " + std::to_string(at);
            return false;
        }
        ++at;
        SkipSpaces(text, at);
        Condition c;
        const std::size_t fieldStart = at;
        while (at < text.size() && IsFieldChar(text[at])) ++at;
        c.field = text.substr(fieldStart, at - fieldStart);
        if (c.field.empty()) {
            error = "filter: field expected at " + std::to_string(fieldStart);
            return false;
        }
        SkipSpaces(text, at);
        if (text.compare(at, 2, "in") == 0 || text.compare(at, 2, "IN") == 0) {
            c.op = "in";
            at += 2;
            SkipSpaces(text, at);
            if (at >= text.size() || text[at] != '(') {
                error = "filter: '(' expected after in";
                return false;
            }
            ++at;
            while (true) {
                std::string value;
                bool quoted = false;
                if (!ReadValue(text, at, value, quoted)) {
                    error = "filter: value expected in the list of " + c.field;
                    return false;
                }
                c.values.push_back(std::move(value));
                c.quoted = quoted;
                SkipSpaces(text, at);
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == ')') {
                    ++at;
                    break;
                }
                error = "filter: unclosed list of " + c.field;
                return false;
            }
        } else {
            for (const char* op : {">=", "<=", "<>", "!=", "=", ">", "<"}) {
                if (text.compare(at, std::char_traits<char>::length(op), op) == 0) {
                    c.op = op;
                    break;
                }
            }
            if (c.op.empty()) {
                error = "filter: operator expected after " + c.field;
                return false;
            }
            at += c.op.size();
            std::string value;
            if (!ReadValue(text, at, value, c.quoted)) {
                error = "filter: value expected for " + c.field;
                return false;
            }
            c.values.push_back(std::move(value));
        }
        SkipSpaces(text, at);
        if (at >= text.size() || text[at] != ')') {
            error = "filter: ')' expected after " + c.field;
            return false;
        }
        ++at;
        m_conditions.push_back(std::move(c));
    }
}

bool DatacenterFilter::matches(const std::vector<Json>& row, const std::vector<std::size_t>& columnOf) const {
    for (std::size_t i = 0; i < m_conditions.size(); ++i)
        if (!Holds(m_conditions[i], row[columnOf[i]])) return false;
    return true;
}

bool DatacenterFilter::matches(const Json& row) const {
    static const Json kNone = nullptr;
    for (const Condition& c : m_conditions) {
        const auto it = row.find(c.field);
        if (!Holds(c, it == row.end() ? kNone : *it)) return false;
    }
    return true;
}
