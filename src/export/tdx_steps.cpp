#include "export/tdx_steps.h"

#include <algorithm>
#include <map>
#include <utility>

#include "collect/recent_changes.h"
#include "collect/recent_changes_run.h"
#include "platform/process_running.h"
#include "platform/utf8_path.h"
#include "sources/market_codes.h"
#include "store/durable_store.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

// Prefixed so that Haldrun's blocks sort together in TDX and never take a user's block name.
const std::string& ConceptPrefix() {
    static const std::string prefix = Gbk("概·");
    return prefix;
}

struct ChangeBlock {
    const char* name;  // UTF-8
    const char* fileName;
};
constexpr ChangeBlock kChangeBlockNames[kChangeBlocks] = {
    {"变·新进十大股东", "HLDRX1"},
    {"变·30日内解禁", "HLDRX2"},
    {"变·股东户数三期连降", "HLDRX3"},
};
constexpr int kFallingPeriods = 3;

char MarketDigit(const std::string& market, const std::string& code) {
    const std::string flag =
        market.size() == 1 && market[0] >= '0' && market[0] <= '2' ? market : MarketFlagOfCode(code);
    return flag.empty() ? '0' : flag[0];
}

bool IsCode(const std::string& code) {
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The newest stored concepts of a stock; none when its newest answer was no data.
const std::vector<std::string>* NewestConcepts(const StockValueHistory& stored) {
    const std::vector<HistoryRecord>& records = stored.kinds[static_cast<size_t>(ValueKind::Concepts)];
    if (records.empty() || records.back().status != SourceStatus::Ok) return nullptr;
    return std::get_if<std::vector<std::string>>(&records.back().value);
}

// Whether the holder count fell in each of the last kFallingPeriods periods, compared only
// within one source and reader.
bool HolderCountFalling(const History<HolderCount>& history) {
    if (history.empty()) return false;
    size_t start = history.size() - 1;
    while (start > 0 && !history[start].sourceChanged) --start;
    std::vector<double> periods;  // each period's latest reading, oldest period first
    std::string lastEnd;
    for (size_t i = start; i < history.size(); ++i) {
        const HolderCount& count = history[i].value;
        if (!count.holderNumber) continue;
        if (!periods.empty() && !count.periodEnd.empty() && count.periodEnd == lastEnd) {
            periods.back() = *count.holderNumber;
        } else {
            periods.push_back(*count.holderNumber);
        }
        lastEnd = count.periodEnd;
    }
    if (periods.size() < kFallingPeriods + 1) return false;
    for (size_t i = periods.size() - kFallingPeriods; i < periods.size(); ++i) {
        if (!(periods[i] < periods[i - 1])) return false;
    }
    return true;
}

bool Has(const RecentChanges& changes, ChangeKind kind) {
    for (const StockChanges& stock : changes.stocks) {
        for (const RecentChange& change : stock.changes) {
            if (change.kind == kind) return true;
        }
    }
    return false;
}

// "2026-09-30" as 20260930; 0 for anything else.
std::int32_t DateNumber(const std::string& day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return 0;
    std::int32_t number = 0;
    for (const size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (day[i] < '0' || day[i] > '9') return 0;
        number = number * 10 + (day[i] - '0');
    }
    return number;
}

std::int32_t DateNumber(std::int64_t beijingDay) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{beijingDay}}};
    return static_cast<std::int32_t>(static_cast<int>(date.year()) * 10000 +
                                     static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
                                     static_cast<int>(static_cast<unsigned>(date.day())));
}

// "1.23万" and "2.5亿" as the counts they abbreviate; none for a text without a number.
std::optional<double> Quantity(const std::string& gbk) {
    if (gbk.empty() || gbk.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    static const std::string tenThousand = Gbk("万");
    static const std::string hundredMillion = Gbk("亿");
    double value = TextToNumber(gbk);
    if (gbk.find(hundredMillion) != std::string::npos) {
        value *= 1e8;
    } else if (gbk.find(tenThousand) != std::string::npos) {
        value *= 1e4;
    }
    return value;
}

}  // namespace

Expected<std::vector<HaldrunBlock>> BlocksFromStore(DurableStore& store, const Settings& settings,
                                                    const std::string& today) {
    std::vector<HaldrunBlock> blocks;
    for (const ChangeBlock& change : kChangeBlockNames) blocks.push_back({Gbk(change.name), change.fileName, {}});
    std::map<std::string, std::vector<BlockStock>> concepts;  // by GBK name: the GBK order
    const ChangeOptions options{today, settings.changeDays};
    std::vector<StockHistory> one(1);
    store.visitHistories({ValueKind::Concepts, ValueKind::Holders, ValueKind::NextUnlock, ValueKind::HolderCount},
                         [&](StockValueHistory& stored) {
                             if (!IsCode(stored.code)) return;
                             const BlockStock stock{MarketDigit(stored.market, stored.code), stored.code};
                             if (const std::vector<std::string>* names = NewestConcepts(stored);
                                 names && settings.blockConcepts != "none") {
                                 for (const std::string& name : *names) {
                                     std::vector<BlockStock>& members = concepts[name];
                                     if (!name.empty() && (members.empty() || members.back().code != stock.code))
                                         members.push_back(stock);
                                 }
                             }
                             one.front() = ReadStockHistory(stored);
                             const RecentChanges changes = FindRecentChanges(one, options);
                             if (Has(changes, ChangeKind::NewHolders)) blocks[0].stocks.push_back(stock);
                             if (Has(changes, ChangeKind::UpcomingUnlock)) blocks[1].stocks.push_back(stock);
                             if (HolderCountFalling(one.front().holderCount)) blocks[2].stocks.push_back(stock);
                         });
    concepts.erase(std::string());
    if (settings.blockConcepts == "min") {
        const auto few = static_cast<size_t>(settings.blockMinStocks);
        std::erase_if(concepts, [few](const auto& entry) { return entry.second.size() < few; });
    }
    std::vector<std::string> names;
    names.reserve(concepts.size());
    for (const auto& entry : concepts) names.push_back(entry.first);
    const Expected<std::vector<int>> numbered = store.blockNumbers(names);
    if (!numbered) return Error{numbered.error().kind, "无法记下概念板块的编号：" + numbered.error().message};
    const std::vector<int>& numbers = *numbered;
    size_t i = 0;
    for (auto& [name, stocks] : concepts) {
        blocks.push_back({ConceptPrefix() + name, ConceptBlockFileName(numbers[i++]), std::move(stocks)});
    }
    return blocks;
}

std::vector<SeriesNumber> SeriesFromStore(DurableStore& store, const Settings& settings) {
    std::vector<SeriesNumber> series(kSeriesNumbers);
    for (int i = 0; i < kSeriesNumbers; ++i) series[static_cast<size_t>(i)].number = settings.seriesFirstNumber + i;
    store.visitHistories({ValueKind::HolderCount, ValueKind::Cost}, [&](StockValueHistory& stored) {
        if (!IsCode(stored.code)) return;
        const char market = MarketDigit(stored.market, stored.code);
        StockSeries holders{market, stored.code, {}};
        StockSeries perHolder{market, stored.code, {}};
        StockSeries cost{market, stored.code, {}};
        for (const HistoryRecord& record : stored.kinds[static_cast<size_t>(ValueKind::HolderCount)]) {
            const HolderCount* count = std::get_if<HolderCount>(&record.value);
            if (record.status != SourceStatus::Ok || !count) continue;
            const std::int32_t date = DateNumber(count->periodEnd);
            if (date == 0) continue;
            if (count->holderNumber) holders.points.push_back({date, static_cast<float>(*count->holderNumber)});
            if (const auto shares = Quantity(count->sharesPerHolder))
                perHolder.points.push_back({date, static_cast<float>(*shares)});
        }
        for (const HistoryRecord& record : stored.kinds[static_cast<size_t>(ValueKind::Cost)]) {
            const CostRecord* value = std::get_if<CostRecord>(&record.value);
            if (record.status != SourceStatus::Ok || !value || value->cost1 <= 0) continue;
            // The same cost seen from its first to its last day: both days are known to hold it.
            cost.points.push_back({DateNumber(record.firstDay), static_cast<float>(value->cost1)});
            if (record.lastDay != record.firstDay)
                cost.points.push_back({DateNumber(record.lastDay), static_cast<float>(value->cost1)});
        }
        for (int i = 0; StockSeries * one : {&holders, &perHolder, &cost}) {
            if (!one->points.empty()) series[static_cast<size_t>(i)].stocks.push_back(std::move(*one));
            ++i;
        }
    });
    return series;
}

TdxStepResult WriteBlocksStep(DurableStore& store, const Settings& settings, const std::string& today,
                              std::chrono::sys_seconds now, bool remove, std::function<bool()> tdxRunning) {
    TdxBlocksRequest request;
    request.tdxFolder = PathFromUtf8(settings.tdxFolder);
    request.now = now;
    request.remove = remove;
    // Asked once, so the verdict and the reason agree.
    const bool running = tdxRunning ? tdxRunning() : ProcessRunning(kTdxProgram);
    request.tdxRunning = [running] { return running; };
    if (!remove && !running) {
        if (!store.holdsValues())
            return {false, "数据库中还没有任何股票数据，没有写入通达信板块；请先采集类别 1 或 3。"};
        Expected<std::vector<HaldrunBlock>> blocks = BlocksFromStore(store, settings, today);
        if (!blocks) return {false, blocks.error().message};
        request.blocks = std::move(*blocks);
    }
    const TdxBlocksResult written = WriteTdxBlocks(request);
    if (!written) return {false, written.error().message, running};
    return {true, written->message};
}

TdxStepResult WriteSeriesStep(DurableStore& store, const Settings& settings, bool remove) {
    TdxSeriesRequest request;
    request.tdxFolder = PathFromUtf8(settings.tdxFolder);
    if (const Expected<void> apart = remove ? Expected<void>{} : SeriesNumbersApart(settings); !apart) {
        return {false, apart.error().message + "，序列数据没有写入。"};
    }
    if (remove) {
        for (int i = 0; i < kSeriesNumbers; ++i) request.removeNumbers.push_back(settings.seriesFirstNumber + i);
    } else {
        if (!store.holdsValues())
            return {false, "数据库中还没有任何股票数据，没有写入通达信序列数据；请先采集类别 4、8。"};
        request.series = SeriesFromStore(store, settings);
    }
    const TdxSeriesResult written = WriteTdxSeries(request);
    return written ? TdxStepResult{true, written->message} : TdxStepResult{false, written.error().message};
}
