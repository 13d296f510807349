#include "collect/stock_rows.h"

#include <utility>

#include "collect/circulating_shareholders.h"
#include "collect/institutional_holdings.h"
#include "collect/main_force_cost.h"
#include "collect/restricted_unlocks.h"
#include "collect/shareholder_count.h"

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

const std::string kNoNumber = "0.000";

}  // namespace

std::vector<CategoryRow> RowsOfValue(const StockValue& value, int pass, int nextRowIndex, int firstDataNumber) {
    return std::visit(
        Overloaded{
            [](const std::string& text) {
                return std::vector<CategoryRow>{{{}, text, kNoNumber}};
            },
            [](const std::vector<std::string>& names) {
                // Every concept name followed by a comma.
                std::string text;
                for (const std::string& name : names) {
                    text += name;
                    text += ',';
                }
                return std::vector<CategoryRow>{{{}, std::move(text), kNoNumber}};
            },
            [](const CostRecord& record) {
                return std::vector<CategoryRow>{{{}, CostSentence(record), kNoNumber}};
            },
            [&](const std::vector<Holder>& holders) {
                return CirculatingShareholderRows(holders, pass, firstDataNumber);
            },
            [&](const std::optional<Unlock>& unlock) {
                return RestrictedUnlockRows(unlock, pass, nextRowIndex, firstDataNumber);
            },
            [&](const Holdings& holdings) {
                return InstitutionalHoldingRows(holdings, pass, nextRowIndex, firstDataNumber);
            },
            [&](const HolderCount& count) { return ShareholderCountRows(count, pass, nextRowIndex, firstDataNumber); },
        },
        value);
}
