#include "collect/recent_changes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "sources/beijing_today.h"
#include "web/gbk_codec.h"
#include "web/printable_text.h"
#include "web/text_number.h"

namespace {

// TDX reads at most this many bytes of an external-data line (CR LF not counted).
constexpr size_t kLineBytes = 254;
// The ten largest circulating holders, as category 5 lists them.
constexpr size_t kTopHolders = 10;

// Days since 1970-01-01 of a "YYYY-MM-DD" day; none for anything else.
std::optional<long> DayNumber(const std::string& day) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    char tail = 0;
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    // A day past the month's end (02-30) counts on into the next month.
    const std::chrono::sys_days date{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
    return static_cast<long>(date.time_since_epoch().count());
}

struct Words {
    std::string comma = ",";
    std::string ellipsis = Gbk("…");
    std::string businessBefore = Gbk("主营业务于 ");
    std::string businessAfter = Gbk(" 变更");
    std::string countBefore = Gbk("较上期 ");
    std::string countRun = Gbk("%，连续 ");
    std::string fewer = Gbk(" 期减少");
    std::string more = Gbk(" 期增加");
    std::string unlockWord = Gbk(" 解禁 ");
    std::string unlockUnit = Gbk(" 万股");
    std::string unlockShare = Gbk("，占流通 ");
};

const Words& TheWords() {
    static const Words words;
    return words;
}

std::string NumberCell(double value) {
    return NumberToText(RoundHalfAway(value, 2) + 0.0);
}

class Finder {
public:
    explicit Finder(const ChangeOptions& options) : m_options(options), m_today(DayNumber(options.today)) {}

    // Whether `day` is one of the last changeDays days, today included.
    bool recent(const std::string& day) const {
        const auto number = DayNumber(day);
        if (!number || !m_today) return false;
        const long age = *m_today - *number;
        return age >= 0 && age < m_options.changeDays;
    }

    // The first entry that can be compared with entry `last`: none before it carries another source.
    template <class T>
    static size_t ChainStart(const History<T>& history, size_t last) {
        size_t start = last;
        while (start > 0 && !history[start].sourceChanged) --start;
        return start;
    }

    // Whether the history says anything about the window: an earlier value to compare with, or
    // the value that holds now seen before the window began.
    template <class T>
    bool knows(const History<T>& history, size_t start, size_t since) const {
        return since > start || !recent(history[since].firstSeen);
    }

    // The entry the newest is compared with: the last one seen before the window, else the
    // first of the chain. None when the newest is not recent or has nothing before it.
    template <class T>
    std::optional<size_t> baseline(const History<T>& history, bool& compared) const {
        if (history.empty()) return std::nullopt;
        const size_t newest = history.size() - 1;
        const size_t start = ChainStart(history, newest);
        compared = compared || knows(history, start, newest);
        if (newest == start || !recent(history[newest].firstSeen)) return std::nullopt;
        size_t base = newest - 1;
        while (base > start && recent(history[base].firstSeen)) --base;
        return base;
    }

    void concepts(const History<std::vector<std::string>>& history, StockChanges& out, bool& compared) const {
        const auto base = baseline(history, compared);
        if (!base) return;
        const std::vector<std::string>& before = history[*base].value;
        const std::vector<std::string>& now = history.back().value;
        const std::string& day = history.back().firstSeen;
        addList(out, ChangeKind::AddedConcepts, day, Missing(now, before));
        addList(out, ChangeKind::RemovedConcepts, day, Missing(before, now));
    }

    void mainBusiness(const History<std::string>& history, StockChanges& out, bool& compared) const {
        const auto base = baseline(history, compared);
        if (!base || history[*base].value == history.back().value) return;
        const std::string& day = history.back().firstSeen;
        const Words& words = TheWords();
        out.changes.push_back({ChangeKind::MainBusiness, day, words.businessBefore + day + words.businessAfter,
                               static_cast<double>(*m_today - *DayNumber(day))});
    }

    // The names marked 新进 among the newest top ten that the list before the window lacked: a new
    // period's newcomers, or a list of the same period read again with a newcomer in it.
    void newHolders(const History<std::vector<Holder>>& history, StockChanges& out, bool& compared) const {
        const auto base = baseline(history, compared);
        if (!base) return;
        const std::vector<Holder>& before = history[*base].value;
        const auto listedBefore = [&](const std::string& name) {
            for (size_t i = 0; i < before.size() && i < kTopHolders; ++i) {
                if (before[i].name == name) return true;
            }
            return false;
        };
        std::vector<std::string> names;
        const std::vector<Holder>& holders = history.back().value;
        for (size_t i = 0; i < holders.size() && i < kTopHolders; ++i) {
            if (holders[i].change == HolderChangeKind::New && !listedBefore(holders[i].name))
                names.push_back(holders[i].name);
        }
        if (names.empty()) return;
        // The day the first of them appeared.
        size_t since = history.size() - 1;
        while (since > *base + 1 && Lists(history[since - 1].value, names.front())) --since;
        addList(out, ChangeKind::NewHolders, history[since].firstSeen, names);
    }

    void holderCount(const History<HolderCount>& history, StockChanges& out, bool& compared) const {
        if (history.empty()) return;
        const size_t newest = history.size() - 1;
        const size_t start = ChainStart(history, newest);
        // Each period's first entry (when it appeared) and its latest reading, oldest period first.
        struct Period {
            size_t first;
            size_t latest;
        };
        std::vector<Period> periods;
        for (size_t i = start; i <= newest; ++i) {
            const std::string& end = history[i].value.periodEnd;
            if (!periods.empty() && !end.empty() && history[periods.back().latest].value.periodEnd == end) {
                periods.back().latest = i;
            } else {
                periods.push_back({i, i});
            }
        }
        const auto number = [&](size_t period) { return history[periods[period].latest].value.holderNumber; };
        compared = compared || knows(history, start, periods.back().first);
        const size_t last = periods.size() - 1;
        if (last == 0 || !recent(history[periods[last].first].firstSeen)) return;
        const auto now = number(last);
        const auto before = number(last - 1);
        if (!now || !before || *before <= 0) return;
        const double percent = RoundHalfAway((*now - *before) / *before * 100, 2) + 0.0;
        if (percent == 0) return;
        const bool falling = *now < *before;
        int run = 1;
        for (size_t p = last - 1; p > 0; --p) {
            const auto newer = number(p);
            const auto older = number(p - 1);
            if (!newer || !older || *newer == *older || (*newer < *older) != falling) break;
            ++run;
        }
        const Words& words = TheWords();
        const std::string sign = percent > 0 ? "+" : "";
        out.changes.push_back({ChangeKind::HolderCount, history[periods[last].first].firstSeen,
                               words.countBefore + sign + FixedText(percent, 2) + words.countRun + std::to_string(run) +
                                   (falling ? words.fewer : words.more),
                               percent});
    }

    void unlock(const History<std::optional<Unlock>>& history, StockChanges& out) const {
        if (history.empty() || !history.back().value || !m_today) return;
        const Unlock& next = *history.back().value;
        const auto date = DayNumber(next.date);
        if (!date || !next.quantityWan) return;
        const long ahead = *date - *m_today;
        if (ahead < 0 || ahead > kUnlockAheadDays) return;
        const Words& words = TheWords();
        std::string text = next.date + words.unlockWord + NumberCell(*next.quantityWan) + words.unlockUnit;
        if (next.ratioPercent) text += words.unlockShare + FixedText(*next.ratioPercent, 2) + "%";
        const auto seen = DayNumber(history.back().firstSeen);
        const long reach = std::max(*date - kUnlockAheadDays, seen ? std::min(*seen, *m_today) : *m_today);
        out.changes.push_back({ChangeKind::UpcomingUnlock, DayText(std::chrono::sys_days{std::chrono::days{reach}}),
                               std::move(text), static_cast<double>(ahead)});
    }

private:
    static bool Lists(const std::vector<Holder>& holders, const std::string& name) {
        return std::any_of(holders.begin(), holders.end(), [&](const Holder& holder) { return holder.name == name; });
    }

    // The names of `from` that `other` lacks, in the order of `from`, each once.
    static std::vector<std::string> Missing(const std::vector<std::string>& from,
                                            const std::vector<std::string>& other) {
        std::vector<std::string> names;
        for (const std::string& name : from) {
            if (std::find(other.begin(), other.end(), name) == other.end() &&
                std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        return names;
    }

    static void addList(StockChanges& out, ChangeKind kind, const std::string& day,
                        const std::vector<std::string>& names) {
        if (names.empty()) return;
        out.changes.push_back({kind, day, {}, static_cast<double>(names.size())});
        out.changes.back().text = names.size() == 1 ? names.front() : JoinNames(names);
    }

    static std::string JoinNames(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) {
            if (!text.empty()) text += TheWords().comma;
            text += name;
        }
        return text;
    }

    const ChangeOptions& m_options;
    std::optional<long> m_today;
};

// A "|" becomes a two-byte full-width bar in the file.
size_t ExportedBytes(const std::string& gbk) {
    return gbk.size() + static_cast<size_t>(std::count(gbk.begin(), gbk.end(), '|'));
}

// A list of names cut after the last whole name that lets the line fit, marked with an ellipsis.
std::string FitList(const std::string& text, size_t budget) {
    if (ExportedBytes(text) <= budget) return text;
    const Words& words = TheWords();
    std::string kept;
    size_t from = 0;
    while (from < text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        const std::string next = (kept.empty() ? "" : words.comma) + text.substr(from, comma - from);
        if (ExportedBytes(kept + next) + words.comma.size() + words.ellipsis.size() > budget) break;
        kept += next;
        from = comma + 1;
    }
    // A first name longer than the line is left whole: export cuts it on a character boundary.
    return kept.empty() ? text : kept + words.comma + words.ellipsis;
}

}  // namespace

RecentChanges FindRecentChanges(const std::vector<StockHistory>& histories, const ChangeOptions& options) {
    const Finder finder(options);
    RecentChanges found;
    for (const StockHistory& history : histories) {
        StockChanges stock{history.stock, {}};
        bool compared = false;
        finder.concepts(history.concepts, stock, compared);
        finder.mainBusiness(history.mainBusiness, stock, compared);
        finder.newHolders(history.holders, stock, compared);
        finder.holderCount(history.holderCount, stock, compared);
        finder.unlock(history.unlock, stock);
        if (compared) ++found.comparedStocks;
        if (!stock.changes.empty()) found.stocks.push_back(std::move(stock));
    }
    return found;
}

std::vector<ResultList::Row> RecentChangeRows(const RecentChanges& changes, int firstDataNumber) {
    std::vector<ResultList::Row> rows;
    for (const StockChanges& stock : changes.stocks) {
        for (const RecentChange& change : stock.changes) {
            ResultList::Row row;
            row[1] = stock.stock.marketFlag;
            row[2] = stock.stock.code;
            row[3] = std::to_string(firstDataNumber + static_cast<int>(change.kind));
            row[5] = NumberCell(change.number);
            const size_t fixed = row[1].size() + row[2].size() + row[3].size() + row[5].size() + 4;
            const bool list = change.kind == ChangeKind::AddedConcepts || change.kind == ChangeKind::RemovedConcepts ||
                              change.kind == ChangeKind::NewHolders;
            row[4] = list && fixed < kLineBytes ? FitList(change.text, kLineBytes - fixed) : change.text;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

const char* ChangeKindLabel(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::AddedConcepts:
            return "新增概念";
        case ChangeKind::RemovedConcepts:
            return "移除概念";
        case ChangeKind::MainBusiness:
            return "主营变更";
        case ChangeKind::NewHolders:
            return "新进股东";
        case ChangeKind::HolderCount:
            return "股东户数";
        case ChangeKind::UpcomingUnlock:
            return "解禁临近";
    }
    return "";
}

std::vector<RecentChangeLine> RecentChangeLines(const RecentChanges& changes, const std::string& code) {
    std::vector<RecentChangeLine> lines;
    for (const StockChanges& stock : changes.stocks) {
        if (!code.empty() && stock.stock.code != code) continue;
        for (const RecentChange& change : stock.changes) lines.push_back({&stock, &change});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const RecentChangeLine& a, const RecentChangeLine& b) {
        return a.change->day > b.change->day;
    });
    return lines;
}

std::vector<std::string> RecentChangeTable(const RecentChanges& changes, const std::string& code) {
    const std::vector<RecentChangeLine> lines = RecentChangeLines(changes, code);
    size_t nameWidth = Gbk("名称").size();
    for (const StockChanges& stock : changes.stocks) {
        if (!code.empty() && stock.stock.code != code) continue;
        // A GBK character takes as many columns on a terminal as it has bytes.
        nameWidth = std::max(nameWidth, stock.stock.name.size());
    }
    const auto padded = [&](std::string gbk) {
        gbk.resize(std::max(gbk.size(), nameWidth), ' ');
        return gbk;
    };
    std::vector<std::string> table;
    table.push_back(GbkToUtf8(Gbk("日期        代码    ") + padded(Gbk("名称")) + Gbk("  变化")));
    for (const RecentChangeLine& line : lines) {
        std::string day = line.change->day;
        day.resize(std::max<size_t>(day.size(), 10), ' ');
        const std::string row = day + "  " + line.stock->stock.code + "  " + padded(line.stock->stock.name) + "  " +
                                Gbk(ChangeKindLabel(line.change->kind)) + " " + line.change->text;
        table.push_back(PrintableText(GbkToUtf8(row)));
    }
    return table;
}
