#include "cli/tonight_status.h"

#include <unordered_set>

#include "collect/category_table.h"
#include "sources/beijing_today.h"
#include "sources/source_profile.h"
#include "sources/value_kind.h"
#include "store/due_values.h"
#include "store/durable_store.h"
#include "store/tonight_cost.h"

namespace {

using namespace std::chrono;

constexpr int kReportRowsPerPage = 500;  // the rows of a datacenter report page (an estimate)

bool Weekday(sys_days day) {
    const weekday w{day};
    return w != Saturday && w != Sunday;
}

const char* Caption(ValueKind kind) {
    switch (kind) {
        case ValueKind::MainBusiness:
            return "主营业务（同花顺公司页）";
        case ValueKind::Concepts:
            return "概念题材（同花顺概念页）";
        case ValueKind::Cost:
            return "主控成本（东方财富）";
        case ValueKind::Holders:
            return "流通股东（东方财富）";
        case ValueKind::NextUnlock:
            return "限售解禁（东方财富）";
        case ValueKind::Holdings:
            return "机构持股（东方财富）";
        case ValueKind::HolderCount:
            return "股东户数（东方财富）";
    }
    return "";
}

}  // namespace

StoreTime NextRunTime(StoreTime now, const std::vector<RunRecord>& runsNewestFirst) {
    const sys_days today = BeijingDay(now);
    const bool ranToday = !runsNewestFirst.empty() && BeijingDay(runsNewestFirst.front().startedAt) >= today;
    if (Weekday(today) && !ranToday) return now;
    sys_days day = today + days(1);
    while (!Weekday(day)) day += days(1);
    return day + hours(11);  // 19:00 in Beijing
}

std::string TonightStatus(DurableStore& store, const Settings& settings, StoreTime next) {
    const Pacing pacing = PacingFor(settings);
    std::vector<KindCost> costs;
    for (int k = 0; k < kValueKinds; ++k) {
        const auto kind = static_cast<ValueKind>(k);
        KindHoldings holdings;
        holdings.caption = Caption(kind);
        holdings.site =
            kind == ValueKind::MainBusiness || kind == ValueKind::Concepts ? CostSite::Ths : CostSite::EastMoney;
        // The categories that read the kind: their lists, first seen first, and their rule.
        std::vector<std::string> codes;
        std::unordered_set<std::string> seen;
        int passes = 0;
        bool reads = false;
        for (const CategoryEntry& category : Categories()) {
            // The changes are written from the history: they ask no source for any value.
            if (category.input == CategoryInput::History) continue;
            int ownPasses = 0;
            for (int p = 0; p < category.passes; ++p) {
                const PassEntry& pass = category.pass[static_cast<size_t>(p)];
                if (pass.kind != kind) continue;
                ++ownPasses;
                holdings.ages.ageDays = pass.refreshDays ? settings.*pass.refreshDays : 0;
                if (category.input == CategoryInput::OneList) holdings.listRequests = -1;
            }
            if (ownPasses == 0) continue;
            reads = true;
            passes = std::max(passes, ownPasses);
            for (std::string& code : store.listedCodes(category.number)) {
                if (seen.insert(code).second) codes.push_back(std::move(code));
            }
        }
        if (!reads || codes.empty()) continue;
        holdings.ages.noDataAgeDays = settings.noDataRefreshDays;
        // Fetched every run, a kind read by two passes is asked twice. Under `current` the
        // EastMoney reports answer the whole list page by page (an estimate of their pages).
        holdings.asksPerStock = holdings.ages.ageDays > 0 ? 1 : passes;
        const int pages = (static_cast<int>(codes.size()) + kReportRowsPerPage - 1) / kReportRowsPerPage;
        if (holdings.listRequests < 0) {
            holdings.listRequests = LegacyProfile(settings) ? 2 : pages;
        } else if (holdings.site == CostSite::EastMoney && !LegacyProfile(settings)) {
            holdings.listRequests = pages * passes;
        }
        const ValueMark mark{ValueSource(settings, kind), ReaderVersion(kind)};
        holdings.stocks = HeldStocks(store.heldStates(kind, codes, mark.source), mark.readerVersion, next);
        costs.push_back(TonightCost(holdings, pacing, next));
    }
    if (costs.empty()) return {};
    return "\n下次运行（" + DayText(BeijingDay(next)) + "）各类数据：\n" + FormatTonightCost(costs);
}
