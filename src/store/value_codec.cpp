#include "store/value_codec.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

using nlohmann::json;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string Text(const json& value) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

// A number written after the fields of the first form, nil where unknown; absent in values
// stored before it was kept.
std::optional<double> OptionalNumber(const json& form, size_t index) {
    if (index >= form.size() || form.at(index).is_null()) return std::nullopt;
    return form.at(index).get<double>();
}

std::string OptionalText(const json& form, size_t index) {
    return index < form.size() ? Text(form.at(index)) : std::string{};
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
    holder.periodEnd = OptionalText(form, 6);
    return holder;
}

// Writes MessagePack directly, as json::to_msgpack would read it back: a run writes one value and
// its rows per stock, and a tree of json nodes per stock cost the run more than the store's insert.
class PackWriter {
public:
    void array(size_t count) {
        if (count < 16) {
            byte(0x90 | static_cast<unsigned>(count));
        } else if (count <= 0xFFFF) {
            byte(0xDC);
            big(count, 2);
        } else {
            byte(0xDD);
            big(count, 4);
        }
    }
    void bytes(const std::string& text) {
        const size_t size = text.size();
        if (size <= 0xFF) {
            byte(0xC4);
            big(size, 1);
        } else if (size <= 0xFFFF) {
            byte(0xC5);
            big(size, 2);
        } else {
            byte(0xC6);
            big(size, 4);
        }
        m_out += text;
    }
    void number(double value) {
        byte(0xCB);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        big(bits, 8);
    }
    void number(const std::optional<double>& value) {
        if (value) {
            number(*value);
        } else {
            byte(0xC0);
        }
    }
    void integer(std::uint64_t value) {
        if (value < 0x80) {
            byte(static_cast<unsigned>(value));
        } else {
            byte(0xCF);
            big(value, 8);
        }
    }
    std::string take() { return std::move(m_out); }

private:
    void byte(unsigned value) { m_out.push_back(static_cast<char>(value)); }
    void big(std::uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) byte(static_cast<unsigned>(value >> shift) & 0xFF);
    }

    std::string m_out;
};

void WriteHolder(PackWriter& out, const Holder& holder) {
    out.array(7);
    out.bytes(holder.name);
    out.number(holder.sharesWan);
    out.integer(static_cast<std::uint64_t>(holder.change));
    out.number(holder.changeWan);
    out.bytes(holder.changeRatio);
    out.bytes(holder.ratio);
    out.bytes(holder.periodEnd);
}

void WriteTexts(PackWriter& out, std::initializer_list<const std::string*> texts) {
    out.array(texts.size());
    for (const std::string* text : texts) out.bytes(*text);
}

void WriteValue(PackWriter& out, const StockValue& value) {
    out.array(2);
    out.integer(static_cast<std::uint64_t>(StorageTag(KindOf(value))));
    std::visit(
        Overloaded{
            [&](const std::string& text) { WriteTexts(out, {&text}); },
            [&](const std::vector<std::string>& names) {
                out.array(names.size());
                for (const std::string& name : names) out.bytes(name);
            },
            [&](const CostRecord& r) {
                out.array(6);
                out.bytes(r.totalScore);
                out.number(r.orgParticipation);
                out.bytes(r.controlClass);
                out.number(r.cost1);
                out.number(r.cost20);
                out.number(r.cost60);
            },
            [&](const std::vector<Holder>& holders) {
                out.array(holders.size());
                for (const Holder& holder : holders) WriteHolder(out, holder);
            },
            [&](const std::optional<Unlock>& unlock) {
                if (!unlock) return out.array(0);
                out.array(6);
                for (const std::string* text : {&unlock->date, &unlock->quantity, &unlock->ratio, &unlock->shareType}) {
                    out.bytes(*text);
                }
                out.number(unlock->quantityWan);
                out.number(unlock->ratioPercent);
            },
            [&](const Holdings& h) {
                WriteTexts(out, {&h.shares, &h.institutions, &h.circulatingRatio, &h.totalRatio});
            },
            [&](const HolderCount& c) {
                out.array(6);
                for (const std::string* text : {&c.holders, &c.sharesPerHolder, &c.price, &c.concentration}) {
                    out.bytes(*text);
                }
                out.bytes(c.periodEnd);
                out.number(c.holderNumber);
            },
        },
        value);
}

StockValue ValueFrom(const json& form) {
    const std::optional<ValueKind> kind = KindOfStorageTag(form.at(0).get<std::int64_t>());
    if (!kind) throw std::out_of_range("value kind");
    const json& body = form.at(1);
    switch (*kind) {
        case ValueKind::MainBusiness:
            return Text(body.at(0));
        case ValueKind::Concepts: {
            std::vector<std::string> names;
            for (const json& name : body) names.push_back(Text(name));
            return names;
        }
        case ValueKind::Cost:
            return CostRecord{Text(body.at(0)),         body.at(1).get<double>(), Text(body.at(2)),
                              body.at(3).get<double>(), body.at(4).get<double>(), body.at(5).get<double>()};
        case ValueKind::Holders: {
            std::vector<Holder> holders;
            for (const json& holder : body) holders.push_back(HolderFrom(holder));
            return holders;
        }
        case ValueKind::NextUnlock:
            if (body.empty()) return std::optional<Unlock>{};
            return std::optional<Unlock>{Unlock{Text(body.at(0)), Text(body.at(1)), Text(body.at(2)), Text(body.at(3)),
                                                OptionalNumber(body, 4), OptionalNumber(body, 5)}};
        case ValueKind::Holdings:
            return Holdings{Text(body.at(0)), Text(body.at(1)), Text(body.at(2)), Text(body.at(3))};
        case ValueKind::HolderCount:
            return HolderCount{Text(body.at(0)), Text(body.at(1)),      Text(body.at(2)),
                               Text(body.at(3)), OptionalText(body, 4), OptionalNumber(body, 5)};
    }
    throw std::out_of_range("value kind");
}

}  // namespace

std::string EncodeStockValue(const StockValue& value) {
    PackWriter out;
    WriteValue(out, value);
    return out.take();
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

std::string EncodeRows(const std::vector<ResultRow>& rows) {
    PackWriter out;
    out.array(rows.size());
    for (const ResultRow& row : rows) {
        out.array(row.size());
        for (const std::string& cell : row) out.bytes(cell);
    }
    return out.take();
}

std::optional<std::vector<ResultRow>> DecodeRows(const std::string& bytes) {
    try {
        const json list = json::from_msgpack(bytes);
        std::vector<ResultRow> rows;
        rows.reserve(list.size());
        for (const json& cells : list) {
            if (cells.size() != 6) return std::nullopt;
            ResultRow row;
            for (size_t i = 0; i < row.size(); ++i) row[i] = Text(cells.at(i));
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}
