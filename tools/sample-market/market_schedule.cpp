#include "market_schedule.h"

#include <algorithm>
#include <set>

#include "current_market.h"
#include "datacenter_reports.h"
#include "market_format.h"
#include "market_words.h"
#include "split_mix64.h"

namespace {

constexpr std::uint64_t kDaySalt = 0x6461797363686564ULL;
constexpr int kShowcaseStocks = 3;
constexpr int kShowcaseDays = 3;
constexpr int kRunLength = 3;
constexpr std::size_t kMostHolderCounts = 12;
constexpr int kUnlockWindow = 30;
constexpr int kCountLag = 31;  // days from a holder-count period's end to the day it appears

// The daily chances of a stock outside the showcase.
constexpr double kConceptAdded = 0.015;
constexpr double kConceptRemoved = 0.01;
constexpr double kMainBusinessRewritten = 0.004;
constexpr double kHolderEntering = 0.006;
constexpr double kHolderCountRun = 0.008;

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::vector<std::string> Distinct(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const std::string& item : items)
        if (!Contains(out, item)) out.push_back(item);
    return out;
}

const IndustryWords& IndustryOf(const SampleStock& stock) {
    const MarketWords& words = TheMarketWords();
    for (const IndustryWords& industry : words.industries)
        if (industry.name == stock.industry) return industry;
    return words.industries.front();
}

// The current-calendar date of a day, moved by `days`.
std::string DateAfter(int day, std::int64_t days) {
    return FormatDate(TodaysMarket::dayNumberOf(TodaysMarket::dateOfDay(day)) + days);
}

bool IsQuarterEnd(const std::string& date) {
    const std::string monthDay = date.substr(5, 5);
    return monthDay == "03-31" || monthDay == "06-30" || monthDay == "09-30" || monthDay == "12-31";
}

// A theme neither on the page nor on day 0's page, at a drawn place (or `at`).
void AddConcept(SampleStock& s, SplitMix64& rng, const std::vector<std::string>& original, std::size_t at) {
    std::vector<std::string> pool;
    for (std::string_view c : IndustryOf(s).concepts) pool.emplace_back(c);
    for (std::string_view c : TheMarketWords().generalConcepts) pool.emplace_back(c);
    std::vector<std::string> fresh;
    for (const std::string& c : pool)
        if (!Contains(s.concepts, c) && !Contains(original, c) && !Contains(fresh, c)) fresh.push_back(c);
    if (fresh.empty()) return;
    const std::string& theme = rng.pick(fresh);
    if (at == std::string::npos) at = static_cast<std::size_t>(rng.below(s.concepts.size() + 1));
    s.concepts.insert(s.concepts.begin() + static_cast<std::ptrdiff_t>(std::min(at, s.concepts.size())), theme);
}

// Every listing of one of day 0's concepts; the page keeps at least one theme.
void RemoveConcept(SampleStock& s, const std::string& theme) {
    if (Distinct(s.concepts).size() < 2) return;
    s.concepts.erase(std::remove(s.concepts.begin(), s.concepts.end(), theme), s.concepts.end());
}

void RemoveDrawnConcept(SampleStock& s, SplitMix64& rng, const std::vector<std::string>& original) {
    std::vector<std::string> candidates;
    for (const std::string& c : Distinct(s.concepts))
        if (Contains(original, c)) candidates.push_back(c);
    if (!candidates.empty()) RemoveConcept(s, rng.pick(candidates));
}

bool RewriteMainBusiness(SampleStock& s, SplitMix64& rng) {
    const IndustryWords& industry = IndustryOf(s);
    const std::string first(rng.pick(industry.products));
    std::string second(rng.pick(industry.products));
    if (second == first) second = "相关配套产品";
    const std::string text = "公司主营业务调整为" + first + "、" + second + "的研发、生产和销售，产品应用于" +
                             std::string(rng.pick(industry.applications)) + "等领域。";
    if (text == s.mainBusiness) return false;
    s.mainBusiness = text;
    return true;
}

bool TakesNewHolders(const SampleStock& s) {
    return !s.holders.empty() && !DatacenterReports::filesNewestHolders(s);
}

// A new name in place of the smallest of the ten largest, with its shares.
void EnterHolder(SampleStock& s, SplitMix64& rng) {
    const MarketWords& words = TheMarketWords();
    SampleHolder& h = s.holders[std::min<std::size_t>(s.holders.size(), 10) - 1];
    for (int attempt = 0; attempt < 16; ++attempt) {
        const bool person = rng.chance(0.5);
        const std::string name =
            person ? std::string(rng.pick(words.surnames)) + std::string(rng.pick(words.givenNames))
                   : std::string(rng.pick(words.cities).chinese) + std::string(rng.pick(words.prefixFirsts)) +
                         std::string(rng.pick(words.prefixSeconds)) + std::string(rng.pick(words.holderCompanyForms));
        const bool taken = std::any_of(s.holders.begin(), s.holders.end(),
                                       [&name](const SampleHolder& other) { return other.gdmc == name; });
        if (taken) continue;
        if (h.earlierName.empty()) h.earlierName = h.gdmc;
        h.gdmc = name;
        h.gdxz = person ? "境内自然人" : "境内一般法人";
        h.zj = "新进";
        h.bdbl = "--";
        return;
    }
}

// A holder-count period 31 days before `day` (so its notice, at most 30 days after its end, is
// out by then), a few percent below (or above) the newest one.
void AddHolderCount(SampleStock& s, SplitMix64& rng, int day, bool falling) {
    const SampleHolderCount front = s.holderCounts.front();
    const std::int64_t before = std::max<std::int64_t>(1, Unabbreviated(front.gdrs));
    const std::int64_t step = std::max<std::int64_t>(1, before * rng.between(100, 600) / 10000);
    std::int64_t holders = std::max<std::int64_t>(1, falling ? before - step : before + step);
    // The abbreviated text must still show the move.
    while (holders > 1 && (falling ? Unabbreviated(FormatAbbreviated(holders)) >= before
                                   : Unabbreviated(FormatAbbreviated(holders)) <= before))
        holders += falling ? -step : step;
    const std::string text = FormatAbbreviated(holders);
    holders = Unabbreviated(text);

    std::string date = TodaysMarket::legacyDayOf(DateAfter(day, -kCountLag));
    if (IsQuarterEnd(date)) date = FormatDate(TodaysMarket::dayNumberOf(date) - 1);
    SampleHolderCount c = front;
    c.rq = date;
    c.gdrs = text;
    c.gdrsJsqbh = FormatPercent((holders - before) * 10000 / before);
    const std::int64_t perHolder = std::max<std::int64_t>(1, s.floatShares / holders);
    const std::int64_t perHolderBefore = std::max<std::int64_t>(1, Unabbreviated(front.rjltg));
    c.rjltg = FormatAbbreviated(perHolder);
    c.rjltgJsqbh = FormatPercent((perHolder - perHolderBefore) * 10000 / perHolderBefore);
    c.rjcgje = FormatAbbreviated(perHolder * Hundredths(front.gj) / 100);
    s.holderCounts.insert(s.holderCounts.begin(), std::move(c));
    if (s.holderCounts.size() > kMostHolderCounts) s.holderCounts.pop_back();
}

void AnnounceUnlock(SampleStock& s, SplitMix64& rng, const std::string& currentDate) {
    const std::int64_t shares = std::max<std::int64_t>(100, s.floatShares * rng.between(300, 2000) / 10000);
    SampleUnlock u;
    u.jjsj = TodaysMarket::legacyDayOf(currentDate);
    u.jjsl = FormatAbbreviated(shares);
    u.jjgzltgbbl = FormatPercent(shares * 10000 / std::max<std::int64_t>(1, s.floatShares));
    u.gplx = std::string(rng.pick(TheMarketWords().unlockTypes));
    const auto at = std::find_if(s.unlocks.begin(), s.unlocks.end(),
                                 [&u](const SampleUnlock& other) { return other.jjsj > u.jjsj; });
    s.unlocks.insert(at, std::move(u));
}

}  // namespace

MarketSchedule::MarketSchedule(std::uint64_t seed, std::vector<SampleStock> dayZero, bool current)
    : m_seed(seed), m_dayZero(std::move(dayZero)), m_current(current) {
    for (const SampleStock& s : m_dayZero) {
        if (static_cast<int>(m_showcase.size()) == kShowcaseStocks) break;
        if (Distinct(s.concepts).size() >= 3 && !s.mainBusiness.empty() && s.holders.size() >= 3 &&
            TakesNewHolders(s) && s.holderCounts.size() >= 2 && s.unlocks.empty())
            m_showcase.push_back(s.code);
    }
}

std::string MarketSchedule::dateOf(int day) const {
    const std::string date = TodaysMarket::dateOfDay(day);
    return m_current ? date : TodaysMarket::legacyDayOf(date);
}

SampleStock MarketSchedule::simulate(const SampleStock& stock, int day, std::vector<int>* rewriteDays) const {
    SampleStock s = stock;
    const bool showcase = Contains(m_showcase, s.code);
    int runLeft = 0;
    bool falling = true;
    for (int d = 1; d <= day; ++d) {
        SplitMix64 rng(MixSeeds(m_seed ^ kDaySalt, HashText(s.code), static_cast<std::uint64_t>(d)));
        bool rewritten = false;
        if (showcase && d <= kShowcaseDays) {
            if (d == 1) {
                AddConcept(s, rng, stock.concepts, 1);
                RemoveConcept(s, stock.concepts.back());
                runLeft = kRunLength;
                falling = true;
            } else if (d == 2) {
                EnterHolder(s, rng);
                AnnounceUnlock(s, rng, DateAfter(kShowcaseDays, 10));
            } else {
                rewritten = RewriteMainBusiness(s, rng);
                AddConcept(s, rng, stock.concepts, 0);
            }
        } else {
            if (rng.chance(kConceptAdded)) AddConcept(s, rng, stock.concepts, std::string::npos);
            if (rng.chance(kConceptRemoved)) RemoveDrawnConcept(s, rng, stock.concepts);
            if (rng.chance(kMainBusinessRewritten) && !s.mainBusiness.empty()) rewritten = RewriteMainBusiness(s, rng);
            if (rng.chance(kHolderEntering) && TakesNewHolders(s)) EnterHolder(s, rng);
            if (rng.chance(kHolderCountRun) && runLeft == 0 && !s.holderCounts.empty()) {
                runLeft = kRunLength;
                falling = rng.chance(0.7);
            }
        }
        if (runLeft > 0) {
            AddHolderCount(s, rng, d, falling);
            --runLeft;
        }
        if (rewritten && rewriteDays != nullptr) rewriteDays->push_back(d);
    }
    return s;
}

std::vector<SampleStock> MarketSchedule::stocksOn(int day) const {
    if (day <= 0) return m_dayZero;
    std::vector<SampleStock> stocks;
    stocks.reserve(m_dayZero.size());
    for (const SampleStock& s : m_dayZero) stocks.push_back(simulate(s, day));
    return stocks;
}

std::vector<StockChange> MarketSchedule::changes(int fromDay, int toDay) const {
    std::vector<StockChange> changes;
    const std::int64_t today = TodaysMarket::dayNumberOf(dateOf(toDay));
    for (const SampleStock& base : m_dayZero) {
        std::vector<int> rewriteDays;
        const SampleStock before = simulate(base, fromDay);
        const SampleStock after = simulate(base, toDay, &rewriteDays);
        StockChange c;
        c.code = after.code;
        c.name = after.name;
        for (const std::string& theme : Distinct(after.concepts))
            if (!Contains(before.concepts, theme)) c.conceptsAdded.push_back(theme);
        for (const std::string& theme : Distinct(before.concepts))
            if (!Contains(after.concepts, theme)) c.conceptsRemoved.push_back(theme);
        if (after.mainBusiness != before.mainBusiness && !rewriteDays.empty()) {
            c.mainBusinessChangedOn = dateOf(rewriteDays.back());
            c.mainBusiness = after.mainBusiness;
        }
        for (std::size_t i = 0; i < after.holders.size() && i < 10; ++i) {
            const SampleHolder& h = after.holders[i];
            const bool known = std::any_of(before.holders.begin(), before.holders.end(),
                                           [&h](const SampleHolder& other) { return other.gdmc == h.gdmc; });
            if (h.zj == "新进" && !known) c.newHolders.push_back(h.gdmc);
        }
        for (auto it = after.holderCounts.rbegin(); it != after.holderCounts.rend(); ++it) {
            const bool known = std::any_of(before.holderCounts.begin(), before.holderCounts.end(),
                                           [&it](const SampleHolderCount& other) { return other.rq == it->rq; });
            if (known) continue;
            c.holderCountPeriods.push_back({m_current ? TodaysMarket::periodOf(it->rq) : it->rq,
                                            Unabbreviated(it->gdrs), Hundredths(it->gdrsJsqbh)});
        }
        if (!c.holderCountPeriods.empty() && !before.holderCounts.empty())
            c.holdersBefore = Unabbreviated(before.holderCounts.front().gdrs);
        for (const SampleUnlock& u : after.unlocks) {
            const std::string date = m_current ? TodaysMarket::dayOf(u.jjsj) : u.jjsj;
            const std::int64_t ahead = TodaysMarket::dayNumberOf(date) - today;
            if (ahead < 0 || ahead > kUnlockWindow) continue;
            if (!c.nextUnlock || ahead < c.nextUnlock->daysAhead)
                c.nextUnlock = UnlockAhead{date, static_cast<int>(ahead), u.jjsl, u.jjgzltgbbl};
        }
        if (!c.empty()) changes.push_back(std::move(c));
    }
    return changes;
}
