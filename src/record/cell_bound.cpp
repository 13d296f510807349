#include "record/cell_bound.h"

#include <utility>

namespace {

// A row shows at most ten holders; the rest of a list only costs the store.
constexpr size_t kMaxListedHolders = 10;

void Bound(std::string& text, int& cut) {
    if (text.size() > kMaxCellBytes) text = BoundCell(std::move(text), cut);
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string BoundCell(std::string gbk, int& cut) {
    if (gbk.size() <= kMaxCellBytes) return gbk;
    size_t end = 0;
    while (end < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[end]);
        const size_t width = lead >= 0x81 && lead <= 0xFE && end + 1 < gbk.size() ? 2 : 1;
        if (end + width > kMaxCellBytes) break;
        end += width;
    }
    ++cut;
    // A copy, not a resize: a resized string keeps the whole page's capacity in the store.
    return gbk.substr(0, end);
}

void BoundValue(StockValue& value, int& cut) {
    std::visit(Overloaded{
                   [&](std::string& text) { Bound(text, cut); },
                   [&](std::vector<std::string>& names) {
                       // The concept cell joins the names with commas and keeps its first
                       // kMaxCellBytes: names past them never reach a row. That cell's own cut
                       // is what the run counts, so these cuts are not counted twice.
                       int uncounted = 0;
                       size_t total = 0;
                       size_t kept = 0;
                       for (; kept < names.size() && total < kMaxCellBytes; ++kept) {
                           Bound(names[kept], uncounted);
                           total += names[kept].size() + 1;
                       }
                       names.resize(kept);
                   },
                   [&](CostRecord& record) {
                       Bound(record.totalScore, cut);
                       Bound(record.controlClass, cut);
                   },
                   [&](std::vector<Holder>& holders) {
                       if (holders.size() > kMaxListedHolders) holders.resize(kMaxListedHolders);
                       for (Holder& holder : holders) {
                           Bound(holder.name, cut);
                           Bound(holder.changeRatio, cut);
                           Bound(holder.ratio, cut);
                       }
                   },
                   [&](std::optional<Unlock>& unlock) {
                       if (!unlock) return;
                       Bound(unlock->date, cut);
                       Bound(unlock->quantity, cut);
                       Bound(unlock->ratio, cut);
                       Bound(unlock->shareType, cut);
                   },
                   [&](Holdings& holdings) {
                       Bound(holdings.shares, cut);
                       Bound(holdings.institutions, cut);
                       Bound(holdings.circulatingRatio, cut);
                       Bound(holdings.totalRatio, cut);
                   },
                   [&](HolderCount& count) {
                       Bound(count.holders, cut);
                       Bound(count.sharesPerHolder, cut);
                       Bound(count.price, cut);
                       Bound(count.concentration, cut);
                   },
               },
               value);
}
