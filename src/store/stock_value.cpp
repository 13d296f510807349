#include "store/stock_value.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

json Bytes(const std::string& text) {
    return json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string Text(const json& value) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

json HolderForm(const Holder& holder) {
    return json::array({Bytes(holder.name), holder.sharesWan, static_cast<int>(holder.change), holder.changeWan,
                        Bytes(holder.changeRatio), Bytes(holder.ratio)});
}

Holder HolderFrom(const json& form) {
    Holder holder;
    holder.name = Text(form.at(0));
    holder.sharesWan = form.at(1).get<double>();
    const int change = form.at(2).get<int>();
    if (change < 0 || change > static_cast<int>(HolderChangeKind::Decrease)) throw std::out_of_range("change kind");
    holder.change = static_cast<HolderChangeKind>(change);
    holder.changeWan = form.at(3).get<double>();
    holder.changeRatio = Text(form.at(4));
    holder.ratio = Text(form.at(5));
    return holder;
}

json ValueForm(const StockValue& value) {
    json body = std::visit(Overloaded{
                               [](const std::string& text) { return json::array({Bytes(text)}); },
                               [](const std::vector<std::string>& names) {
                                   json list = json::array();
                                   for (const std::string& name : names) list.push_back(Bytes(name));
                                   return list;
                               },
                               [](const CostRecord& r) {
                                   return json::array({Bytes(r.totalScore), r.orgParticipation, Bytes(r.controlClass),
                                                       r.cost1, r.cost20, r.cost60});
                               },
                               [](const std::vector<Holder>& holders) {
                                   json list = json::array();
                                   for (const Holder& holder : holders) list.push_back(HolderForm(holder));
                                   return list;
                               },
                               [](const std::optional<Unlock>& unlock) {
                                   if (!unlock) return json::array();
                                   return json::array({Bytes(unlock->date), Bytes(unlock->quantity),
                                                       Bytes(unlock->ratio), Bytes(unlock->shareType)});
                               },
                               [](const Holdings& h) {
                                   return json::array({Bytes(h.shares), Bytes(h.institutions),
                                                       Bytes(h.circulatingRatio), Bytes(h.totalRatio)});
                               },
                               [](const HolderCount& c) {
                                   return json::array({Bytes(c.holders), Bytes(c.sharesPerHolder), Bytes(c.price),
                                                       Bytes(c.concentration)});
                               },
                           },
                           value);
    return json::array({value.index(), std::move(body)});
}

StockValue ValueFrom(const json& form) {
    const size_t kind = form.at(0).get<size_t>();
    const json& body = form.at(1);
    switch (kind) {
        case 0:
            return Text(body.at(0));
        case 1: {
            std::vector<std::string> names;
            for (const json& name : body) names.push_back(Text(name));
            return names;
        }
        case 2:
            return CostRecord{Text(body.at(0)),         body.at(1).get<double>(), Text(body.at(2)),
                              body.at(3).get<double>(), body.at(4).get<double>(), body.at(5).get<double>()};
        case 3: {
            std::vector<Holder> holders;
            for (const json& holder : body) holders.push_back(HolderFrom(holder));
            return holders;
        }
        case 4:
            if (body.empty()) return std::optional<Unlock>{};
            return std::optional<Unlock>{
                Unlock{Text(body.at(0)), Text(body.at(1)), Text(body.at(2)), Text(body.at(3))}};
        case 5:
            return Holdings{Text(body.at(0)), Text(body.at(1)), Text(body.at(2)), Text(body.at(3))};
        case 6:
            return HolderCount{Text(body.at(0)), Text(body.at(1)), Text(body.at(2)), Text(body.at(3))};
        default:
            throw std::out_of_range("value kind");
    }
}

std::string Pack(const json& form) {
    const std::vector<std::uint8_t> bytes = json::to_msgpack(form);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string EncodeStockValue(const StockValue& value) {
    return Pack(ValueForm(value));
}

std::optional<StockValue> DecodeStockValue(const std::string& bytes) {
    try {
        return ValueFrom(json::from_msgpack(bytes));
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::string EncodeRows(const std::vector<ResultStore::Row>& rows) {
    json list = json::array();
    for (const ResultStore::Row& row : rows) {
        json cells = json::array();
        for (const std::string& cell : row) cells.push_back(Bytes(cell));
        list.push_back(std::move(cells));
    }
    return Pack(list);
}

std::optional<std::vector<ResultStore::Row>> DecodeRows(const std::string& bytes) {
    try {
        const json list = json::from_msgpack(bytes);
        std::vector<ResultStore::Row> rows;
        rows.reserve(list.size());
        for (const json& cells : list) {
            if (cells.size() != 6) return std::nullopt;
            ResultStore::Row row;
            for (size_t i = 0; i < row.size(); ++i) row[i] = Text(cells.at(i));
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}
