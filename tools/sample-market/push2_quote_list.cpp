#include "push2_quote_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "market_format.h"
#include "split_mix64.h"

namespace {

using Json = nlohmann::ordered_json;

struct Group {
    const char* fs;
    bool (*holds)(const std::string& code, const std::string& prefix);
};

bool Starts(const std::string& code, std::initializer_list<const char*> leads) {
    for (const char* lead : leads)
        if (code.starts_with(lead)) return true;
    return false;
}

constexpr Group kGroups[] = {
    {"m:1+t:2",
     [](const std::string& c, const std::string&) {
         return Starts(c, {"600", "601", "603", "605"});
     }},
    {"m:1+t:23",
     [](const std::string& c, const std::string&) {
         return Starts(c, {"688", "689"});
     }},
    {"m:0+t:6",
     [](const std::string& c, const std::string&) {
         return Starts(c, {"000", "001", "002", "003"});
     }},
    {"m:0+t:80",
     [](const std::string& c, const std::string&) {
         return Starts(c, {"300", "301"});
     }},
    {"m:0+t:81+s:2048", [](const std::string&, const std::string& p) { return p == "bj"; }},
};

std::string Param(const Push2QuoteList::Query& query, const char* key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

int Positive(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value > 0 ? value : 0;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string Refused() {
    return R"({"rc":102,"rt":4,"svr":181669437,"lt":1,"full":0,"dlmkts":"","data":null})";
}

}  // namespace

Push2QuoteList::Push2QuoteList(const std::vector<SampleStock>& stocks, int pageCap, bool trueMarkets)
    : m_stocks(stocks), m_pageCap(std::max(1, pageCap)), m_trueMarkets(trueMarkets) {}

std::string Push2QuoteList::answer(const Query& query, std::uint64_t request) const {
    const int page = Positive(Param(query, "pn"));
    const int asked = Positive(Param(query, "pz"));
    const std::string fields = Param(query, "fields");
    if (page == 0 || asked == 0 || fields.empty()) return Refused();
    std::vector<const Group*> groups;
    // A literal '+' in the query arrives decoded as a space.
    std::string groupList = Param(query, "fs");
    std::replace(groupList.begin(), groupList.end(), ' ', '+');
    for (const std::string& fs : Split(groupList)) {
        const auto it =
            std::find_if(std::begin(kGroups), std::end(kGroups), [&fs](const Group& g) { return fs == g.fs; });
        if (it == std::end(kGroups)) return Refused();
        groups.push_back(&*it);
    }
    if (groups.empty()) return Refused();
    std::vector<std::string> wanted = Split(fields);
    for (const std::string& f : wanted)
        if (f.size() < 2 || f[0] != 'f' || Positive(f.substr(1)) == 0) return Refused();

    struct Entry {
        const SampleStock* stock;
        double price;
        double change;  // percent; drifts from request to request like a live quote
    };
    std::vector<Entry> entries;
    for (const SampleStock& s : m_stocks) {
        if (std::none_of(groups.begin(), groups.end(),
                         [&s](const Group* g) { return g->holds(s.code, s.exchangePrefix); }))
            continue;
        SplitMix64 drift(MixSeeds(s.detailSeed, request));
        const std::string price = QuoteField(s.quoteRecord, 4);
        const std::string change = QuoteField(s.quoteRecord, 6);
        const double base = change == "-" ? 0.0 : std::atof(change.c_str());
        entries.push_back({&s, price == "-" ? 0.0 : std::atof(price.c_str()),
                           base + static_cast<double>(drift.between(-30, 30)) / 100.0});
    }
    const std::string fid = Param(query, "fid");
    const bool descending = Param(query, "po") != "0";
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        double x = 0;
        double y = 0;
        if (fid == "f3") {
            x = a.change;
            y = b.change;
        } else if (fid == "f2") {
            x = a.price;
            y = b.price;
        } else {
            return descending ? b.stock->code < a.stock->code : a.stock->code < b.stock->code;
        }
        return descending ? y < x : x < y;
    });

    const std::size_t size = static_cast<std::size_t>(std::min(asked, m_pageCap));
    const std::size_t first = static_cast<std::size_t>(page - 1) * size;
    Json body = {{"rc", 0}, {"rt", 6}, {"svr", 181669437}, {"lt", 1}, {"full", 1}, {"dlmkts", ""}};
    if (first >= entries.size()) {
        body["data"] = nullptr;
        return body.dump();
    }
    Json diff = Json::array();
    for (std::size_t i = first; i < std::min(entries.size(), first + size); ++i) {
        const Entry& e = entries[i];
        Json row = Json::object();
        for (const std::string& f : wanted) {
            if (f == "f12")
                row[f] = e.stock->code;
            else if (f == "f13")
                row[f] = m_trueMarkets && e.stock->exchangePrefix == "sh" ? 1 : 0;
            else if (f == "f14")
                row[f] = e.stock->name;
            else if (f == "f2")
                row[f] = e.price;
            else if (f == "f3")
                row[f] = std::round(e.change * 100.0) / 100.0;
            else
                row[f] = "-";
        }
        diff.push_back(std::move(row));
    }
    body["data"] = {{"total", entries.size()}, {"diff", std::move(diff)}};
    return body.dump();
}
