#include "market_generator.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <tuple>

#include "market_format.h"
#include "market_words.h"
#include "split_mix64.h"

namespace {

// One block of codes of an exchange board, with its share of the real market.
struct CodeBlock {
    int first;   // first code of the block
    int size;    // codes the block may hold
    int weight;  // stocks of a 5,400-stock market
};

// Shanghai, Shenzhen and Beijing boards in code order (so the market comes out sorted).
constexpr std::array<CodeBlock, 15> kBlocks{{
    {1, 999, 460},        // 000 Shenzhen main board
    {1201, 200, 70},      // 001
    {2001, 999, 900},     // 002
    {3001, 99, 40},       // 003
    {300001, 999, 1000},  // 300 ChiNext
    {301001, 599, 300},   // 301
    {430017, 900, 10},    // 43 Beijing
    {600000, 1000, 880},  // 600 Shanghai main board
    {601001, 999, 250},   // 601
    {603000, 1000, 700},  // 603
    {605001, 599, 100},   // 605
    {688001, 799, 570},   // 688 STAR market
    {830799, 9000, 50},   // 83 Beijing
    {870199, 3800, 40},   // 87 Beijing
    {920000, 999, 30},    // 920 Beijing
}};

std::string CodeText(int code) {
    std::string text = std::to_string(code);
    return std::string(6 - text.size(), '0') + text;
}

// Stocks per block: every block gets one once the market is large enough, the rest by weight
// (largest remainders), never more than a block holds.
std::array<int, kBlocks.size()> BlockQuotas(int count) {
    std::array<int, kBlocks.size()> quota{};
    std::array<bool, kBlocks.size()> full{};
    int left = count;
    if (count >= static_cast<int>(kBlocks.size())) {
        quota.fill(1);
        left -= static_cast<int>(kBlocks.size());
    } else {
        std::array<std::size_t, kBlocks.size()> order{};
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [](std::size_t a, std::size_t b) { return kBlocks[a].weight > kBlocks[b].weight; });
        for (int i = 0; i < count; ++i) quota[order[static_cast<std::size_t>(i)]] = 1;
        return quota;
    }
    while (left > 0) {
        std::int64_t weightSum = 0;
        for (std::size_t i = 0; i < kBlocks.size(); ++i)
            if (!full[i]) weightSum += kBlocks[i].weight;
        if (weightSum == 0) break;
        std::array<std::int64_t, kBlocks.size()> remainder{};
        int given = 0;
        for (std::size_t i = 0; i < kBlocks.size(); ++i) {
            if (full[i]) continue;
            const std::int64_t share = static_cast<std::int64_t>(left) * kBlocks[i].weight;
            quota[i] += static_cast<int>(share / weightSum);
            given += static_cast<int>(share / weightSum);
            remainder[i] = share % weightSum;
        }
        for (int extra = left - given; extra > 0; --extra) {
            std::size_t best = kBlocks.size();
            for (std::size_t i = 0; i < kBlocks.size(); ++i)
                if (!full[i] && (best == kBlocks.size() || remainder[i] > remainder[best])) best = i;
            ++quota[best];
            remainder[best] = -1;
        }
        left = 0;
        for (std::size_t i = 0; i < kBlocks.size(); ++i) {
            if (quota[i] > kBlocks[i].size) {
                left += quota[i] - kBlocks[i].size;
                quota[i] = kBlocks[i].size;
                full[i] = true;
            }
        }
    }
    return quota;
}

std::string_view PickWeightedIndustry(SplitMix64& rng, const MarketWords& words) {
    // Banks and brokers are few; the other industries share the rest evenly.
    std::int64_t total = 0;
    for (const IndustryWords& industry : words.industries)
        total += industry.name == "银行" || industry.name == "证券" ? 1 : 4;
    std::int64_t roll = static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(total)));
    for (const IndustryWords& industry : words.industries) {
        roll -= industry.name == "银行" || industry.name == "证券" ? 1 : 4;
        if (roll < 0) return industry.name;
    }
    return words.industries.back().name;
}

const IndustryWords& IndustryNamed(const MarketWords& words, std::string_view name) {
    for (const IndustryWords& industry : words.industries)
        if (industry.name == name) return industry;
    return words.industries.front();
}

// Up to count distinct items, in the order drawn.
std::vector<std::string_view> PickDistinct(SplitMix64& rng, const Words& items, std::size_t count) {
    std::vector<std::string_view> pool(items.begin(), items.end());
    std::vector<std::string_view> chosen;
    while (!pool.empty() && chosen.size() < count) {
        const std::size_t at = static_cast<std::size_t>(rng.below(pool.size()));
        chosen.push_back(pool[at]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return chosen;
}

std::string JoinChinese(const std::vector<std::string_view>& items) {
    // "甲、乙和丙"
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) text += i + 1 == items.size() ? "和" : "、";
        text += items[i];
    }
    return text;
}

std::string MainBusinessText(SplitMix64& rng, const IndustryWords& industry) {
    if (industry.name == "银行") {
        std::string text =
            "吸收公众存款；发放短期、中期和长期贷款；办理国内外结算；办理票据承兑与贴现；发行金融债券；"
            "代理发行、代理兑付、承销政府债券；买卖政府债券、金融债券；从事同业拆借";
        if (rng.chance(0.5)) text += "；提供信用证服务及担保；代理收付款项及代理保险业务；提供保管箱服务";
        return text + "。";
    }
    const auto products = PickDistinct(rng, industry.products, static_cast<std::size_t>(rng.between(1, 4)));
    const auto uses = PickDistinct(rng, industry.applications, static_cast<std::size_t>(rng.between(1, 3)));
    std::string text;
    switch (rng.below(4)) {
        case 0:
            text = "公司主要从事" + JoinChinese(products) + "的研发、生产和销售。";
            break;
        case 1:
            text = JoinChinese(products) + "等产品的研发、生产、销售及相关技术服务。";
            break;
        case 2:
            text = "主要业务为" + JoinChinese(products) + "，产品广泛应用于" + JoinChinese(uses) + "等领域。";
            break;
        default:
            text = JoinChinese(products);
            break;
    }
    // Some companies describe themselves at length; the line then outgrows what TDX reads.
    if (rng.chance(0.1)) {
        text +=
            "公司是国家高新技术企业，拥有省级企业技术中心、博士后科研工作站和CNAS认证实验室，"
            "产品远销欧洲、北美、东南亚等五十多个国家和地区，与" +
            JoinChinese(uses) + "领域的众多知名客户建立了长期稳定的合作关系。";
    }
    return text;
}

std::string NamePrefix(SplitMix64& rng, const MarketWords& words) {
    if (rng.chance(0.3)) return std::string(rng.pick(words.namePrefixes));
    return std::string(rng.pick(words.prefixFirsts)) + std::string(rng.pick(words.prefixSeconds));
}

std::string StockName(SplitMix64& rng, const MarketWords& words, const IndustryWords& industry,
                      const std::string& code) {
    std::string name = NamePrefix(rng, words) + std::string(rng.pick(industry.nameSuffixes));
    if (code.starts_with("688") && rng.chance(0.04)) name += rng.chance(0.5) ? "-U" : "-W";
    if (rng.chance(0.03)) name = (rng.chance(0.5) ? "*ST" : "ST") + name;
    return name;
}

std::vector<std::string> Concepts(SplitMix64& rng, const MarketWords& words, const IndustryWords& industry,
                                  const SampleStock& stock) {
    std::vector<std::string> concepts;
    if (rng.chance(0.05)) return concepts;
    for (std::string_view c : PickDistinct(rng, industry.concepts, static_cast<std::size_t>(rng.between(1, 5))))
        concepts.emplace_back(c);
    if (rng.chance(0.6)) concepts.emplace_back("融资融券");
    if (stock.exchangePrefix == "sh" && rng.chance(0.4)) concepts.emplace_back("沪股通");
    if (stock.exchangePrefix == "sz" && rng.chance(0.4)) concepts.emplace_back("深股通");
    if (stock.exchangePrefix == "bj") concepts.emplace_back(rng.chance(0.4) ? "北证50" : "北交所概念");
    if (stock.name.find("ST") != std::string::npos) concepts.emplace_back("ST板块");
    if ((stock.code.starts_with("688") || stock.code.starts_with("301")) && rng.chance(0.15))
        concepts.emplace_back("注册制次新股");
    for (std::string_view c : PickDistinct(rng, words.generalConcepts, static_cast<std::size_t>(rng.between(0, 3))))
        if (std::find(concepts.begin(), concepts.end(), c) == concepts.end()) concepts.emplace_back(c);
    // The page lists some themes twice, once among the common and again among the other concepts.
    if (rng.chance(0.03)) concepts.push_back(concepts[static_cast<std::size_t>(rng.below(concepts.size()))]);
    return concepts;
}

std::string QuoteRecord(SplitMix64& rng, const SampleStock& stock, std::int64_t priceCents, std::int64_t floatShares,
                        std::int64_t totalShares) {
    std::vector<std::string> f;
    f.push_back(stock.marketDigit);
    f.push_back(stock.code);
    f.push_back(stock.name);
    const bool suspended = rng.chance(0.02);
    const std::int64_t changeBp = rng.between(-1000, 1000);
    const std::int64_t prevClose = priceCents * 10000 / (10000 + changeBp);
    const std::int64_t high = priceCents + priceCents * rng.between(0, 300) / 10000;
    const std::int64_t low = priceCents - priceCents * rng.between(0, 300) / 10000;
    const std::int64_t open = low + static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(high - low + 1)));
    const std::int64_t turnoverBp = rng.between(5, 1500);
    const std::int64_t volumeHands = std::max<std::int64_t>(1, floatShares / 100 * turnoverBp / 10000);
    auto cents = [](std::int64_t v) { return FormatFixed(v, 2); };
    if (suspended) {
        // A suspended stock keeps only its last close (field 13).
        for (int i = 4; i < 13; ++i) f.emplace_back("-");
        f.push_back(cents(priceCents));
        for (int i = 14; i < 18; ++i) f.emplace_back("-");
    } else {
        f.push_back(cents(priceCents));                                                                   // 4 latest
        f.push_back(cents(priceCents - prevClose));                                                       // 5 change
        f.push_back(FormatPercent((priceCents - prevClose) * 10000 / (prevClose == 0 ? 1 : prevClose)));  // 6
        f.push_back(std::to_string(volumeHands));                                             // 7 volume in hands
        f.push_back(std::to_string(volumeHands * priceCents));                                // 8 amount in yuan
        f.push_back(FormatPercent((high - low) * 10000 / (prevClose == 0 ? 1 : prevClose)));  // 9 amplitude
        f.push_back(cents(high));                                                             // 10
        f.push_back(cents(low));                                                              // 11
        f.push_back(cents(open));                                                             // 12
        f.push_back(cents(prevClose));                                                        // 13
        f.push_back(FormatFixed(rng.between(30, 350), 2));                                    // 14 volume ratio
        f.push_back(FormatPercent(turnoverBp));                                               // 15 turnover
        f.push_back(rng.chance(0.15) ? "-" : FormatFixed(rng.between(300, 15000), 2));        // 16 P/E
        f.push_back(FormatFixed(rng.between(40, 1500), 2));                                   // 17 P/B
    }
    f.push_back(std::to_string(totalShares / 100 * priceCents));             // 18 market value
    f.push_back(std::to_string(floatShares / 100 * priceCents));             // 19 circulating value
    f.push_back(FormatPercent(rng.between(-3000, 5000)));                    // 20 sixty-day change
    f.push_back(FormatPercent(rng.between(-4000, 8000)));                    // 21 change this year
    f.push_back(FormatPercent(suspended ? 0 : rng.between(-150, 150)));      // 22 speed
    f.push_back(FormatDate(DayNumber(1991, 1, 1) + rng.between(0, 11000)));  // 23 listing date
    f.emplace_back("2018-01-31 15:00:00");                                   // 24 quote time
    f.emplace_back(suspended ? "1" : "0");                                   // 25 suspension flag
    f.emplace_back("-");                                                     // 26
    std::string record;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i != 0) record += ',';
        record += f[i];
    }
    return record;
}

// A number field of the data API: mostly a JSON number, now and then missing or empty.
SampleField NumberField(SplitMix64& rng, std::int64_t value, int decimals) {
    SampleField field;
    const double roll = rng.unit();
    if (roll < 0.03) return field;
    if (roll < 0.05) {
        field.form = SampleField::Form::Text;
        return field;
    }
    field.form = SampleField::Form::Number;
    // The shortest text that reads back as the same double, which is how the list writes it.
    std::string text = FormatFixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    field.text = text;
    return field;
}

SampleCost Cost(SplitMix64& rng, const MarketWords& words, std::int64_t priceCents) {
    SampleCost cost;
    std::int64_t scoreTenths = rng.between(300, 950);
    if (rng.chance(0.2)) scoreTenths = scoreTenths / 10 * 10;
    cost.totalScore = NumberField(rng, scoreTenths, 1);
    // The list writes the score as a number for some stocks and as a string for others.
    if (cost.totalScore.form == SampleField::Form::Number && rng.chance(0.5))
        cost.totalScore.form = SampleField::Form::Text;
    const std::int64_t participationBp = rng.between(300, 8000);
    cost.jgcyd = NumberField(rng, participationBp, 4);
    const std::size_t classIndex = std::min<std::size_t>(static_cast<std::size_t>(participationBp / 1500), 4);
    cost.jgcydType.form = SampleField::Form::Text;
    cost.jgcydType.text = std::string(words.controlClasses[classIndex]);
    if (rng.chance(0.03)) cost.jgcydType = {};
    auto costOf = [&](int spread) {
        const std::int64_t mills = priceCents * 10 * (10000 + rng.between(-spread, spread)) / 10000;
        const bool cents = rng.chance(0.5);
        return NumberField(rng, cents ? mills / 10 : mills, cents ? 2 : 3);
    };
    cost.zlcb = costOf(500);
    cost.zlcb20r = costOf(1000);
    cost.zlcb60r = costOf(1800);
    return cost;
}

std::string PersonName(SplitMix64& rng, const MarketWords& words) {
    return std::string(rng.pick(words.surnames)) + std::string(rng.pick(words.givenNames));
}

std::string CompanyHolder(SplitMix64& rng, const MarketWords& words) {
    return std::string(rng.pick(words.cities).chinese) + NamePrefix(rng, words) +
           std::string(rng.pick(words.holderCompanyForms));
}

// A holder's name and kind.
std::pair<std::string, std::string> Holder(SplitMix64& rng, const MarketWords& words, int rank) {
    const double roll = rng.unit();
    if (rank == 0 && roll < 0.7) return {CompanyHolder(rng, words), rng.chance(0.5) ? "国有法人" : "境内一般法人"};
    if (roll < 0.3) {
        std::string name(rng.pick(words.fixedHolders));
        return {name, name.starts_with("香港") ? "境外法人" : name.starts_with("全国社保") ? "社保基金" : "其他"};
    }
    if (roll < 0.55)
        return {std::string(rng.pick(words.custodianBanks)) + "－" + std::string(rng.pick(words.fundHouses)) +
                    std::string(rng.pick(words.fundProducts)),
                "证券投资基金"};
    if (roll < 0.8) return {PersonName(rng, words), "境内自然人"};
    return {CompanyHolder(rng, words), "境内一般法人"};
}

std::vector<SampleHolder> Holders(SplitMix64& rng, const MarketWords& words, std::int64_t floatShares) {
    const double roll = rng.unit();
    const int count = roll < 0.05 ? 0 : roll < 0.10 ? 3 : roll < 0.15 ? 12 : 10;
    std::vector<SampleHolder> holders;
    std::set<std::string> names;
    std::int64_t shares = floatShares * rng.between(500, 4500) / 10000;
    for (int rank = 0; rank < count; ++rank) {
        SampleHolder h;
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::tie(h.gdmc, h.gdxz) = Holder(rng, words, rank);
            if (!names.contains(h.gdmc)) break;
        }
        names.insert(h.gdmc);
        h.gflx = rng.chance(0.9) ? "A股" : "流通A股";
        shares = std::max<std::int64_t>(shares, 100 + rng.between(0, 5000));
        h.cgs = GroupDigits(shares);
        h.zltgbcgbl = FormatPercent(shares * 10000 / floatShares);
        const double change = rng.unit();
        if (change < 0.40) {
            h.zj = "不变";
            h.bdbl = "--";
        } else if (change < 0.55) {
            h.zj = "新进";
            h.bdbl = "--";
        } else {
            const std::int64_t before = shares * rng.between(55, 98) / 100;
            std::int64_t delta = change < 0.80 ? shares - before : -(shares - before) / 2;
            // Small holders move by a few hundred shares now and then.
            if (rng.chance(0.05)) delta = delta < 0 ? -rng.between(100, 900) : rng.between(100, 900);
            if (delta == 0) delta = 100;
            h.zj = GroupDigits(delta);
            const std::int64_t previous = shares - delta;
            h.bdbl = FormatPercent(delta * 10000 / (previous == 0 ? 1 : previous));
        }
        holders.push_back(std::move(h));
        shares = shares * rng.between(30, 95) / 100;
    }
    return holders;
}

std::vector<SampleUnlock> Unlocks(SplitMix64& rng, const MarketWords& words, std::int64_t floatShares) {
    std::vector<SampleUnlock> unlocks;
    if (rng.chance(0.3)) return unlocks;
    const int count = static_cast<int>(rng.between(1, 3));
    std::int64_t day = DayNumber(2024, 10, 8) + rng.between(0, 120);
    const bool noQuantity = rng.chance(0.1);
    for (int i = 0; i < count; ++i) {
        SampleUnlock u;
        u.jjsj = FormatDate(day);
        const std::int64_t shares = floatShares * rng.between(50, 6000) / 10000;
        u.jjsl = noQuantity ? "" : FormatAbbreviated(shares);
        u.jjgzltgbbl = FormatPercent(shares * 10000 / floatShares);
        u.gplx = std::string(rng.pick(words.unlockTypes));
        unlocks.push_back(std::move(u));
        day += rng.between(30, 400);
    }
    return unlocks;
}

std::vector<SampleHolding> Holdings(SplitMix64& rng, const MarketWords& words, std::int64_t floatShares,
                                    std::int64_t totalShares) {
    std::vector<SampleHolding> holdings;
    if (rng.chance(0.1)) return holdings;
    const std::size_t kinds = static_cast<std::size_t>(rng.between(2, 7));
    std::int64_t sumShares = 0;
    std::int64_t sumCount = 0;
    for (std::size_t i = 0; i < kinds; ++i) {
        SampleHolding h;
        h.rq = MarketGenerator::reportDates().front();
        h.jglx = std::string(words.institutionKinds[i]);
        const std::int64_t count = i == 0 ? rng.between(1, 900) : rng.between(1, 30);
        const std::int64_t shares = floatShares * rng.between(10, i == 0 ? 3000 : 500) / 10000;
        sumShares += shares;
        sumCount += count;
        h.ccjs = std::to_string(count);
        h.ccgs = FormatAbbreviated(shares);
        h.zltgbbl = FormatPercent(shares * 10000 / floatShares);
        h.zltgbl = FormatPercent(shares * 10000 / totalShares);
        holdings.push_back(std::move(h));
    }
    SampleHolding total;
    total.rq = MarketGenerator::reportDates().front();
    total.jglx = "合计";
    total.ccjs = std::to_string(sumCount);
    total.ccgs = FormatAbbreviated(sumShares);
    total.zltgbbl = FormatPercent(sumShares * 10000 / floatShares);
    total.zltgbl = FormatPercent(sumShares * 10000 / totalShares);
    holdings.push_back(std::move(total));
    return holdings;
}

std::vector<SampleHolderCount> HolderCounts(SplitMix64& rng, const MarketWords& words, std::int64_t floatShares,
                                            std::int64_t priceCents) {
    std::vector<SampleHolderCount> counts;
    if (rng.chance(0.05)) return counts;
    const std::size_t periods = static_cast<std::size_t>(rng.between(4, 8));
    std::int64_t holders = rng.between(3000, 600000);
    std::int64_t price = priceCents;
    for (std::size_t i = 0; i < periods; ++i) {
        const std::int64_t earlier = holders * rng.between(85, 118) / 100 + 1;
        SampleHolderCount c;
        c.rq = MarketGenerator::reportDates()[i];
        c.gdrs = FormatAbbreviated(holders);
        c.gdrsJsqbh = FormatPercent((holders - earlier) * 10000 / earlier);
        const std::int64_t perHolder = floatShares / holders;
        const std::int64_t perHolderEarlier = floatShares / earlier;
        c.rjltg = FormatAbbreviated(perHolder);
        c.rjltgJsqbh =
            FormatPercent((perHolder - perHolderEarlier) * 10000 / (perHolderEarlier == 0 ? 1 : perHolderEarlier));
        const std::size_t level = perHolder > 60000   ? 4
                                  : perHolder > 30000 ? 3
                                  : perHolder > 15000 ? 2
                                  : perHolder > 6000  ? 1
                                                      : 0;
        c.cmjzd = std::string(words.concentrations[level]);
        c.gj = FormatFixed(price, 2);
        c.rjcgje = FormatAbbreviated(perHolder * price / 100);
        c.qsdgdcghj = FormatPercent(rng.between(1500, 8500));
        c.qsdltgdcghj = FormatPercent(rng.between(800, 7500));
        counts.push_back(std::move(c));
        holders = earlier;
        price = price * rng.between(80, 125) / 100;
    }
    return counts;
}

}  // namespace

const std::vector<std::string>& MarketGenerator::reportDates() {
    static const std::vector<std::string> dates = {"2024-09-30", "2024-06-30", "2024-03-31", "2023-12-31",
                                                   "2023-09-30", "2023-06-30", "2023-03-31", "2022-12-31"};
    return dates;
}

int MarketGenerator::capacity() {
    int total = 0;
    for (const CodeBlock& block : kBlocks) total += block.size;
    return total;
}

std::vector<SampleStock> MarketGenerator::generate(int count) const {
    count = std::clamp(count, 0, capacity());
    const auto quota = BlockQuotas(count);
    std::vector<std::string> codes;
    codes.reserve(static_cast<std::size_t>(count));
    for (std::size_t b = 0; b < kBlocks.size(); ++b) {
        // Selection sampling walks the block in order, so the codes come out sorted; the block's
        // first code is always listed (600000 and 000001 are everyone's examples).
        SplitMix64 rng(MixSeeds(m_seed, 0xc0de, b));
        int needed = quota[b];
        for (int i = 0; i < kBlocks[b].size && needed > 0; ++i) {
            const int remaining = kBlocks[b].size - i;
            if (i == 0 || static_cast<int>(rng.below(static_cast<std::uint64_t>(remaining))) < needed) {
                codes.push_back(CodeText(kBlocks[b].first + i));
                --needed;
            }
        }
    }
    std::vector<SampleStock> stocks;
    stocks.reserve(codes.size());
    for (const std::string& code : codes) stocks.push_back(makeStock(code));
    // Names are made unique across the market afterwards (in code order), so each stock's other
    // data stays independent of which other codes were drawn.
    const MarketWords& words = TheMarketWords();
    std::set<std::string> seen;
    for (SampleStock& stock : stocks) {
        std::string name = stock.name;
        SplitMix64 rng(MixSeeds(m_seed, HashText(stock.code), 0x4e414d45));
        for (int attempt = 0; seen.contains(name); ++attempt) {
            name = NamePrefix(rng, words) + std::string(rng.pick(IndustryNamed(words, stock.industry).nameSuffixes));
            if (attempt > 20) name += std::string(rng.pick(words.prefixSeconds));
        }
        if (name != stock.name) {
            const std::size_t at = stock.quoteRecord.find(',' + stock.name + ',');
            stock.quoteRecord.replace(at + 1, stock.name.size(), name);
            stock.name = name;
        }
        seen.insert(name);
    }
    return stocks;
}

SampleStock MarketGenerator::makeStock(const std::string& code) const {
    const MarketWords& words = TheMarketWords();
    SplitMix64 rng(MixSeeds(m_seed, HashText(code)));
    SampleStock stock;
    stock.code = code;
    const char lead = code[0];
    stock.exchangePrefix = lead == '6' ? "sh" : (lead == '0' || lead == '2' || lead == '3') ? "sz" : "bj";
    stock.marketDigit = stock.exchangePrefix == "sh" ? "1" : "2";
    std::string_view industryName = PickWeightedIndustry(rng, words);
    if (code == "600000" || code == "000001") industryName = "银行";
    const IndustryWords& industry = IndustryNamed(words, industryName);
    stock.industry = std::string(industry.name);
    stock.name = StockName(rng, words, industry, code);
    if (code == "600000") stock.name = "浦发银行";
    if (code == "000001") stock.name = "平安银行";
    // A few company pages lack the main-business row and hold only five plain spans.
    const bool noMainBusiness = rng.chance(0.03);
    stock.mainBusiness = MainBusinessText(rng, industry);
    if (noMainBusiness) stock.mainBusiness.clear();
    stock.concepts = Concepts(rng, words, industry, stock);

    const std::int64_t priceCents = rng.chance(0.7) ? rng.between(200, 3000) : rng.between(3000, 20000);
    std::int64_t floatShares = rng.between(1000, 9999) * (rng.chance(0.5) ? 10000 : rng.chance(0.7) ? 100000 : 1000000);
    if (industry.name == "银行") floatShares *= 5;
    const std::int64_t totalShares = floatShares * rng.between(100, 160) / 100;
    stock.quoteRecord = QuoteRecord(rng, stock, priceCents, floatShares, totalShares);
    stock.floatShares = floatShares;
    stock.cost = Cost(rng, words, priceCents);
    stock.holders = Holders(rng, words, floatShares);
    stock.unlocks = Unlocks(rng, words, floatShares);
    stock.holdings = Holdings(rng, words, floatShares, totalShares);
    stock.holderCounts = HolderCounts(rng, words, floatShares, priceCents);
    stock.detailSeed = rng.next();
    return stock;
}
